/*
 * Turns a map snapshot into one compact GeoJSON FeatureCollection. Unit markers come first, then
 * each row's marker followed by its lines, then the fix point and its ellipse. Every coordinate
 * goes through Position, which wraps longitude and rounds both axes, and the small Geometry
 * helpers build each shape. Row properties start from the row number, the title and the snapshot's
 * columns paired by index. Each line feature copies that set before adding its own keys, so a
 * line's keys replace any column of the same name.
 */
#include "ui/map/MapExport.h"
#include "ui/map/MapExportText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

using namespace MapExportText;

namespace {

// About a centimetre: more digits say nothing about a bearing line. Adding +0 turns a -0
// into 0, which a file would show as "-0".
double Rounded(double degrees) {
    // Seven decimals: 30.123456789 becomes 301234567.89, rounds to 301234568 and divides back to
    // 30.1234568.
    return std::round(degrees * 1e7) / 1e7 + 0.0;
}

QJsonArray Position(const TCoordinate& c) {
    // GeoJSON puts longitude before latitude; std::remainder brings any longitude into -180..180,
    // so 190 is written as -170.
    return {Rounded(std::remainder(c.Longitude, 360.0)), Rounded(c.Latitude)};
}

QJsonArray Positions(const TPath& path) {
    QJsonArray positions;
    for (const TCoordinate& c : path)
        positions.append(Position(c));
    return positions;
}

QJsonObject Geometry(const QString& type, const QJsonArray& coordinates) {
    return {{QStringLiteral("type"), type}, {QStringLiteral("coordinates"), coordinates}};
}

QJsonObject PointGeometry(const TCoordinate& at) {
    return Geometry(QStringLiteral("Point"), Position(at));
}

// One part: a LineString; parts cut at the antimeridian: a MultiLineString.
QJsonObject LineGeometry(const QVector<TPath>& parts) {
    if (parts.size() == 1)
        return Geometry(QStringLiteral("LineString"), Positions(parts.front()));
    QJsonArray lines;
    for (const TPath& part : parts)
        lines.append(Positions(part));
    return Geometry(QStringLiteral("MultiLineString"), lines);
}

// The exterior ring closed and counterclockwise, as the format asks.
QJsonObject PolygonGeometry(QVector<TCoordinate> ring) {
    // Shoelace sum over the unclosed ring, where a positive sum means counterclockwise in the
    // longitude-latitude plane. The unit square (0,0),(1,0),(1,1),(0,1) sums to 2 and is kept;
    // listed the other way round it sums to -2 and is reversed.
    double twiceArea = 0;
    for (qsizetype i = 0; i < ring.size(); ++i) {
        const TCoordinate& a = ring[i];
        const TCoordinate& b = ring[(i + 1) % ring.size()];
        twiceArea += a.Longitude * b.Latitude - b.Longitude * a.Latitude;
    }
    if (twiceArea < 0)
        std::reverse(ring.begin(), ring.end());
    // The closing copy is taken after any reversal, so it matches the ring's new first point;
    // front() needs a non-empty ring, which the caller's three-point test guarantees.
    ring.append(ring.front());
    // Appended, not braced: QJsonArray{positions} is a copy of them for some compilers.
    QJsonArray rings;
    rings.append(Positions(ring));
    return Geometry(QStringLiteral("Polygon"), rings);
}

QJsonValue JsonValue(const QVariant& value) {
    // Invalid and null variants both become JSON null rather than an empty string.
    if (!value.isValid() || value.isNull())
        return QJsonValue::Null;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: {
        // Every numeric type goes through double; JSON has no NaN or infinity, so those become
        // null.
        const double number = value.toDouble();
        return std::isfinite(number) ? QJsonValue(number) : QJsonValue(QJsonValue::Null);
    }
    case QMetaType::QDate:
        // Dates and times are written as ISO 8601 text, the date-time with milliseconds.
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return value.toTime().toString(Qt::ISODate);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(Qt::ISODateWithMs);
    default:
        // Any other type is written as its string form, with lone surrogates replaced so that
        // strict JSON readers accept it.
        return WithoutLoneSurrogates(value.toString());
    }
}

QJsonObject Feature(const QJsonObject& geometry, const QJsonObject& properties) {
    return {{QStringLiteral("type"), QStringLiteral("Feature")},
            {QStringLiteral("geometry"), geometry},
            {QStringLiteral("properties"), properties}};
}

QJsonObject LineProperties(QJsonObject properties, const TExportLine& line) {
    // bearing_deg is written unrounded; only the coordinate properties go through Rounded.
    properties.insert(QStringLiteral("bearing_deg"), line.BearingDegrees + 0.0); // no -0
    properties.insert(QStringLiteral("station_lat"), Rounded(line.Station.Latitude));
    properties.insert(QStringLiteral("station_lon"), Rounded(line.Station.Longitude));
    properties.insert(QStringLiteral("end_lat"), Rounded(line.End.Latitude));
    properties.insert(QStringLiteral("end_lon"), Rounded(line.End.Longitude));
    properties.insert(QStringLiteral("stroke"), CssColor(line.Color));
    properties.insert(QStringLiteral("stroke-width"), line.WidthPixels);
    return properties;
}

// A station's marker in its colour, under simplestyle's name.
QJsonObject MarkerProperties(QJsonObject properties, const std::optional<TColor>& color) {
    // Without a colour the key is left out entirely rather than written empty.
    if (color)
        properties.insert(QStringLiteral("marker-color"), CssColor(*color));
    return properties;
}

} // namespace

QByteArray GeoJsonOf(const TMapSnapshot& snapshot) {
    QJsonArray features;
    for (const TExportMarker& unit : snapshot.Units)
        features.append(
            Feature(PointGeometry(unit.At),
                    MarkerProperties({{QStringLiteral("kind"), QStringLiteral("unit")},
                                      {QStringLiteral("name"), WithoutLoneSurrogates(unit.Title)}},
                                     unit.Color)));

    const QString kind = RowKind(snapshot);
    const bool bearings = snapshot.Kind == TMapSnapshot::TKind::Bearings;
    // Rows are numbered from 1 in snapshot order.
    int number = 0;
    for (const TExportRow& row : snapshot.Rows) {
        QJsonObject properties{{QStringLiteral("row"), ++number},
                               {QStringLiteral("name"), WithoutLoneSurrogates(row.Title)}};
        // Columns and values are paired by index and stop at the shorter list, so a short row just
        // lacks the trailing fields.
        for (qsizetype c = 0; c < snapshot.Columns.size() && c < row.Values.size(); ++c)
            properties.insert(snapshot.Columns[c].FieldName, JsonValue(row.Values[c]));
        // The marker gets its own copy so that its kind does not reach the line features built
        // from properties below.
        QJsonObject marker = properties;
        // For bearings the station point is "bearing_station" and each line is "bearing". For
        // intersections the point is "intersection" and its lines are "intersection_line",
        // numbered from 1 under "line".
        marker.insert(QStringLiteral("kind"), bearings ? QStringLiteral("bearing_station") : kind);
        features.append(Feature(PointGeometry(row.At), MarkerProperties(marker, row.MarkerColor)));
        for (qsizetype k = 0; k < row.Lines.size(); ++k) {
            QJsonObject line = LineProperties(properties, row.Lines[k]);
            line.insert(QStringLiteral("kind"), bearings ? kind : kind + QStringLiteral("_line"));
            if (!bearings)
                line.insert(QStringLiteral("line"), int(k + 1));
            features.append(Feature(LineGeometry(row.Lines[k].Path), line));
        }
    }

    if (snapshot.Fix) {
        const TExportFix& fix = *snapshot.Fix;
        features.append(Feature(PointGeometry(fix.Position),
                                {{QStringLiteral("kind"), QStringLiteral("fix")},
                                 {QStringLiteral("name"), WithoutLoneSurrogates(fix.Summary)}}));
        // An ellipse of fewer than three points cannot form a ring, so only the fix point is
        // written. fill-opacity is the percentage as a fraction, so 40 becomes 0.4.
        if (fix.Ellipse.size() >= 3)
            features.append(
                Feature(PolygonGeometry(fix.Ellipse),
                        {{QStringLiteral("kind"), QStringLiteral("fix_ellipse")},
                         {QStringLiteral("name"), WithoutLoneSurrogates(fix.Summary)},
                         {QStringLiteral("stroke"), CssColor(fix.StrokeColor)},
                         {QStringLiteral("fill"), CssColor(fix.FillColor)},
                         {QStringLiteral("fill-opacity"), fix.FillOpacityPercent / 100.0}}));
    }
    const QJsonObject collection{{QStringLiteral("type"), QStringLiteral("FeatureCollection")},
                                 {QStringLiteral("features"), features}};
    // Compact output, with no indentation or line breaks.
    return QJsonDocument(collection).toJson(QJsonDocument::Compact);
}
