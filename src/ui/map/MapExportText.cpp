/*
 * Shared text helpers for the export writers. They give colours as CSS hex, degrees as trimmed
 * decimals and cell values as text. They also clean text of lone surrogates and forbidden codes,
 * and supply the row kind and line column names the formats use for their records.
 */
#include "ui/map/MapExportText.h"

#include "platform/ValueText.h"
#include "ui/map/AngleText.h"

#include <cmath>

namespace MapExportText {

QString CssColor(TColor color) {
    // Red sits in the low byte, so $000000FF gives "#ff0000".
    const int r = int(color & 0xFF);
    const int g = int((color >> 8) & 0xFF);
    const int b = int((color >> 16) & 0xFF);
    return QStringLiteral("#%1%2%3")
        .arg(r, 2, 16, QLatin1Char('0'))
        .arg(g, 2, 16, QLatin1Char('0'))
        .arg(b, 2, 16, QLatin1Char('0'));
}

QString DegreesText(double degrees) {
    QString text = FixedDegreesText(degrees, 7);
    // Trailing zeros and then a bare decimal point are dropped: "30.5000000" becomes "30.5" and
    // "12.0000000" becomes "12".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString CellText(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return {};
    // Strings are returned as stored so their line breaks survive; other types take their grid
    // text.
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return ValueDisplayText(value);
}

QString WithoutLoneSurrogates(const QString& text) {
    QString sound;
    sound.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A valid pair is copied whole and i skips its low half; a high surrogate at the end, or
        // any other unpaired half, becomes U+FFFD.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            sound += c;
            sound += text[++i];
        } else {
            sound += c.isSurrogate() ? QChar(QChar::ReplacementCharacter) : c;
        }
    }
    return sound;
}

QString PlainText(const QString& text) {
    QString plain = WithoutLoneSurrogates(text);
    // This runs after the surrogate pass, so the result holds neither lone surrogates nor the
    // removed codes.
    plain.removeIf([](QChar c) {
        return c == QChar(0xFFFE) || c == QChar(0xFFFF) ||
               (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r');
    });
    return plain;
}

QString RowKind(const TMapSnapshot& snapshot) {
    return snapshot.Kind == TMapSnapshot::TKind::Intersections ? QStringLiteral("intersection")
                                                               : QStringLiteral("bearing");
}

QStringList LineColumns(const TMapSnapshot& snapshot) {
    const QStringList one = {QStringLiteral("station_lat"), QStringLiteral("station_lon"),
                             QStringLiteral("end_lat"), QStringLiteral("end_lon"),
                             QStringLiteral("colour")};
    // Only intersections take two sets of names, suffixed 1 and 2: "station_lat1" to "colour1",
    // then "station_lat2" to "colour2".
    if (snapshot.Kind != TMapSnapshot::TKind::Intersections)
        return one;
    QStringList both;
    for (const QString& n : {QStringLiteral("1"), QStringLiteral("2")})
        for (const QString& name : one)
            both << name + n;
    return both;
}

QStringList LineValues(const TExportRow& row) {
    QStringList values;
    // Each line gives five values, in the order of LineColumns' names.
    for (const TExportLine& line : row.Lines)
        values << DegreesText(line.Station.Latitude) << DegreesText(line.Station.Longitude)
               << DegreesText(line.End.Latitude) << DegreesText(line.End.Longitude)
               << CssColor(line.Color);
    return values;
}

} // namespace MapExportText
