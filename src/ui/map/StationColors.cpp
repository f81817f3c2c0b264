/*
 * Derives station identities from positions rounded to micro-degrees, converts palette colours to
 * CIELAB and measures CIEDE2000 differences between them. TStationColors holds the map from
 * station key to colour: KeepIn loads it from a text file and remembers the file name. ColorOf
 * returns a known colour, or calls Assign and then Save, which rewrites the whole file through
 * QSaveFile. Assign balances palette use first and visual distance second, and its search starts
 * from StationColor's hash choice.
 */
#include "ui/map/StationColors.h"

#include "ui/map/MapExportText.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QtDebug>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <numbers>

// For example, latitude 50.45 and longitude 30.5234567 give (50450000, 30523457).
std::pair<qint64, qint64> StationMicroDegrees(const TCoordinate& station) {
    // Rounded, not truncated: equal positions give one key.
    return {std::llround(station.Latitude * 1e6), std::llround(station.Longitude * 1e6)};
}

QString StationKey(const TCoordinate& station) {
    const auto [latitude, longitude] = StationMicroDegrees(station);
    // This gives a key such as "50450000,30523457", which is the form that KeepIn's pattern
    // accepts.
    return QString::number(latitude) + QLatin1Char(',') + QString::number(longitude);
}

TLab LabOf(TColor color) {
    // Decodes one sRGB channel to linear light.
    const auto linear = [](unsigned byte) {
        const double v = byte / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    // TColor keeps red in the low byte and blue in bits 16 to 23, as the palette shows: 0x00FFA0F0
    // is #F0A0FF.
    const double r = linear(color & 0xFF);
    const double g = linear((color >> 8) & 0xFF);
    const double b = linear((color >> 16) & 0xFF);
    // XYZ relative to the D65 white point.
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    const auto f = [](double t) {
        // The cube root, with CIE's linear segment below 216/24389, keeps f continuous near black.
        return t > 216.0 / 24389 ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
    };
    // Pure white gives about L = 100, a = 0 and b = 0, since X, Y and Z are each divided by the
    // white point.
    return {116 * f(y) - 16, 500 * (f(x) - f(y)), 200 * (f(y) - f(z))};
}

double DeltaE2000(const TLab& p, const TLab& q) {
    constexpr double deg = std::numbers::pi / 180;
    const double pow25to7 = std::pow(25.0, 7);
    // The seventh power of the mean chroma sets g, which stretches a* most for pairs of low
    // chroma.
    const double cMean7 = std::pow((std::hypot(p.a, p.b) + std::hypot(q.a, q.b)) / 2, 7);
    const double g = 0.5 * (1 - std::sqrt(cMean7 / (cMean7 + pow25to7)));
    const double a1 = (1 + g) * p.a, a2 = (1 + g) * q.a;
    const double c1 = std::hypot(a1, p.b), c2 = std::hypot(a2, q.b);
    // Hue angles in degrees, 0 for a grey.
    const auto hue = [](double b, double a) {
        return a == 0 && b == 0 ? 0.0 : std::fmod(std::atan2(b, a) / deg + 360, 360);
    };
    const double h1 = hue(p.b, a1), h2 = hue(q.b, a2);
    // When either chroma is zero, the hue difference is taken as 0 and the mean hue as the plain
    // sum.
    const bool grey = c1 * c2 == 0;
    double dh = grey ? 0 : h2 - h1;
    // Wraps the hue difference into [-180, 180]: h1 = 350 and h2 = 10 give dh = -340, which
    // becomes 20.
    dh += dh > 180 ? -360 : dh < -180 ? 360 : 0;
    const double dL = q.L - p.L, dC = c2 - c1;
    const double dH = 2 * std::sqrt(c1 * c2) * std::sin(dh / 2 * deg);
    const double lMean = (p.L + q.L) / 2, cMean = (c1 + c2) / 2;
    double hMean = h1 + h2;
    if (!grey)
        hMean = std::abs(h1 - h2) <= 180 ? (h1 + h2) / 2
                : h1 + h2 < 360          ? (h1 + h2 + 360) / 2
                                         : (h1 + h2 - 360) / 2;
    const double t = 1 - 0.17 * std::cos((hMean - 30) * deg) + 0.24 * std::cos(2 * hMean * deg) +
                     0.32 * std::cos((3 * hMean + 6) * deg) -
                     0.20 * std::cos((4 * hMean - 63) * deg);
    const double dTheta = 30 * std::exp(-std::pow((hMean - 275) / 25, 2));
    const double c7 = std::pow(cMean, 7);
    const double rC = 2 * std::sqrt(c7 / (c7 + pow25to7));
    const double l50 = (lMean - 50) * (lMean - 50);
    const double sL = 1 + 0.015 * l50 / std::sqrt(20 + l50);
    const double sC = 1 + 0.045 * cMean, sH = 1 + 0.015 * cMean * t;
    const double rT = -std::sin(2 * dTheta * deg) * rC;
    return std::sqrt(std::pow(dL / sL, 2) + std::pow(dC / sC, 2) + std::pow(dH / sH, 2) +
                     rT * (dC / sC) * (dH / sH));
}

TColor StationColor(const QString& stationKey) {
    // Hashing the UTF-8 bytes with fixed constants makes the choice the same in every run and on
    // every machine.
    std::uint32_t hash = 2166136261u; // FNV-1a, 32 bits
    for (const char c : stationKey.toUtf8()) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    // The hash is reduced modulo the palette's 20 entries.
    return StationPalette[hash % StationPalette.size()];
}

// One station a line: its key, "=", its colour as "#rrggbb".
void TStationColors::KeepIn(const QString& fileName) {
    FFileName = fileName;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    // The key must be two signed integers and the colour six lower-case hex digits; any other line
    // is skipped.
    static const QRegularExpression line(QStringLiteral("^(-?\\d+,-?\\d+)=(#[0-9a-f]{6})$"));
    while (!file.atEnd()) {
        const QRegularExpressionMatch match =
            line.match(QString::fromUtf8(file.readLine()).trimmed());
        if (!match.hasMatch())
            continue;
        // A colour the palette no longer has is given anew.
        const auto entry =
            std::find_if(StationPalette.begin(), StationPalette.end(), [&match](TColor c) {
                return MapExportText::CssColor(c) == match.captured(2);
            });
        // Matching by CssColor text maps the file's colour back to the palette's exact TColor; a
        // key that appears twice keeps the colour from its last line, because insert replaces.
        if (entry != StationPalette.end())
            FColors.insert(match.captured(1), *entry);
    }
}

TColor TStationColors::ColorOf(const QString& stationKey) {
    const auto known = FColors.constFind(stationKey);
    if (known != FColors.cend())
        return *known;
    const TColor color = Assign(stationKey);
    // Only a new assignment writes the file, and each one rewrites it whole; a known key never
    // causes a write.
    FColors.insert(stationKey, color);
    if (!FFileName.isEmpty())
        Save();
    return color;
}

TColor TStationColors::Assign(const QString& stationKey) const {
    constexpr size_t n = StationPalette.size();
    // users[k] counts the stations that hold palette entry k. Every value in FColors is a palette
    // entry, since KeepIn keeps only palette matches and Assign returns only entries, so find
    // never runs past the end.
    std::array<int, n> users{};
    for (const TColor color : FColors)
        ++users[size_t(std::find(StationPalette.begin(), StationPalette.end(), color) -
                       StationPalette.begin())];
    const int fewest = *std::min_element(users.begin(), users.end());
    // How unlike the colours given more often a candidate looks; alike for the first
    // station, where its first choice decides.
    const auto spread = [&users, fewest](size_t candidate) {
        double nearest = std::numeric_limits<double>::infinity();
        for (size_t k = 0; k < n; ++k)
            if (users[k] > fewest)
                nearest = std::min(nearest, DeltaE2000(LabOf(StationPalette[candidate]),
                                                       LabOf(StationPalette[k])));
        return nearest;
    };
    const size_t first =
        size_t(std::find(StationPalette.begin(), StationPalette.end(), StationColor(stationKey)) -
               StationPalette.begin());
    size_t best = n;
    double bestSpread = -1;
    for (size_t step = 0; step < n; ++step) { // from the first choice on: it wins ties
        const size_t k = (first + step) % n;
        if (users[k] != fewest)
            continue;
        const double s = spread(k);
        // The strict comparison keeps the earliest candidate in the walk when two are tied.
        if (s > bestSpread) {
            best = k;
            bestSpread = s;
        }
    }
    return StationPalette[best];
}

void TStationColors::Save() const {
    // In key order, so that the file reads the same whatever order the stations came in.
    const std::map<QString, TColor> sorted(FColors.keyValueBegin(), FColors.keyValueEnd());
    QByteArray text;
    for (const auto& [key, color] : sorted)
        text +=
            (key + QLatin1Char('=') + MapExportText::CssColor(color) + QLatin1Char('\n')).toUtf8();
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file in place.
    QSaveFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        qWarning().noquote() << "Station colours not kept in" << QDir::toNativeSeparators(FFileName)
                             << ":" << file.errorString();
}
