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
#include <map>

QString StationKey(const TCoordinate& station) {
    // Rounded, not truncated, and -0 written as 0: equal positions give one key.
    const auto micro = [](double degrees) {
        const double r = std::round(degrees * 1e6);
        return QString::number(static_cast<long long>(r == 0 ? 0 : r));
    };
    return micro(station.Latitude) + QLatin1Char(',') + micro(station.Longitude);
}

TColor StationColor(const QString& stationKey) {
    std::uint32_t hash = 2166136261u; // FNV-1a, 32 bits
    for (const char c : stationKey.toUtf8()) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return StationPalette[hash % StationPalette.size()];
}

// One station a line: its key, "=", its colour as "#rrggbb".
void TStationColors::KeepIn(const QString& fileName) {
    FFileName = fileName;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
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
        if (entry != StationPalette.end())
            FColors.insert(match.captured(1), *entry);
    }
}

TColor TStationColors::ColorOf(const QString& stationKey) {
    const auto known = FColors.constFind(stationKey);
    if (known != FColors.cend())
        return *known;
    const TColor color = Assign(stationKey);
    FColors.insert(stationKey, color);
    if (!FFileName.isEmpty())
        Save();
    return color;
}

TColor TStationColors::Assign(const QString& stationKey) const {
    std::array<int, StationPalette.size()> users{};
    for (const TColor color : FColors) {
        const auto at = std::find(StationPalette.begin(), StationPalette.end(), color);
        ++users[size_t(at - StationPalette.begin())];
    }
    const int fewest = *std::min_element(users.begin(), users.end());
    const size_t first =
        size_t(std::find(StationPalette.begin(), StationPalette.end(), StationColor(stationKey)) -
               StationPalette.begin());
    for (size_t step = 0;; ++step) {
        const size_t k = (first + step) % StationPalette.size();
        if (users[k] == fewest)
            return StationPalette[k];
    }
}

void TStationColors::Save() const {
    // In key order, so that the file reads the same whatever order the stations came in.
    const std::map<QString, TColor> sorted(FColors.keyValueBegin(), FColors.keyValueEnd());
    QByteArray text;
    for (const auto& [key, color] : sorted)
        text +=
            (key + QLatin1Char('=') + MapExportText::CssColor(color) + QLatin1Char('\n')).toUtf8();
    QSaveFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        qWarning().noquote() << "Station colours not kept in" << QDir::toNativeSeparators(FFileName)
                             << ":" << file.errorString();
}
