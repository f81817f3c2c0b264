/*
 * Writes a map snapshot as a KML 2.2 document through one QXmlStreamWriter held by TKmlWriter.
 * Every style is written first, with icon and line styles each gathered in an ordered std::map so
 * that equal styles appear once and in a fixed order. Folders of placemarks for units, rows and
 * the fix follow and refer to those styles by id. Icon hrefs name bundled files only when
 * TKmlIcons::Bundled is asked for; otherwise the styles carry no Icon. Each Start call on the
 * writer opens an element that a matching End must close.
 */
#include "ui/map/MapExport.h"
#include "ui/map/MapExportText.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QXmlStreamWriter>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

using namespace MapExportText;

namespace {

// Viewers show a placemark's name and description as HTML (the description is its balloon),
// so database text goes in escaped, as the map page puts it; a description's lines stay
// lines.
QString HtmlLines(const QString& text) {
    // CRLF is listed first so that a Windows line break becomes one <br>, not two.
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\r|\\n"));
    // Escaping comes before the replacement; the other way round, the inserted <br> would itself
    // be escaped into text.
    return text.toHtmlEscaped().replace(lineBreak, QStringLiteral("<br>"));
}

// aabbggrr: the platform's $00BBGGRR is already in blue-green-red order.
QString KmlColor(TColor color, int opacityPercent = 100) {
    // Opacity is clamped to 0..100 and scaled to a byte: 50 gives lround(127.5) = 128, written
    // "80". The colour keeps its low three bytes, so $000000FF at full opacity becomes "ff0000ff".
    const int alpha = int(std::lround(std::clamp(opacityPercent, 0, 100) * 255 / 100.0));
    return QStringLiteral("%1%2")
        .arg(alpha, 2, 16, QLatin1Char('0'))
        .arg(uint(color & 0xFFFFFF), 6, 16, QLatin1Char('0'));
}

QString LineStyleId(const TExportLine& line) {
    // Lines share a style when their colour and width match, for example "line-ff0000ff-2".
    return QStringLiteral("line-%1-%2").arg(KmlColor(line.Color)).arg(line.WidthPixels);
}

// KML coordinates are "longitude,latitude" tuples joined by spaces, with longitude wrapped into
// -180..180.
QString Coordinates(const TPath& path) {
    QStringList points;
    for (const TCoordinate& c : path)
        points << DegreesText(std::remainder(c.Longitude, 360.0)) + QLatin1Char(',') +
                      DegreesText(c.Latitude);
    return points.join(QLatin1Char(' '));
}

class TKmlWriter {
public:
    // The writer appends to out, which must outlive it; auto-formatting indents the output.
    explicit TKmlWriter(QByteArray& out) : FXml(&out) { FXml.setAutoFormatting(true); }

    QXmlStreamWriter& Xml() { return FXml; }

    // Characters XML 1.0 forbids cannot be escaped: a reader would refuse the whole file,
    // so they are left out.
    void Text(const QString& element, const QString& text) {
        FXml.writeTextElement(element, PlainText(text));
    }

    // An icon style: the icon in the file (href), else the viewer's own pin; tinted in the
    // station's colour (viewers multiply the icon's pixels by it).
    void IconStyle(const QString& id, const QString& href, const std::optional<TColor>& color) {
        // Opens Style and IconStyle and closes both before returning; color is left out when there
        // is no colour, and Icon is left out when there is no href.
        FXml.writeStartElement(QStringLiteral("Style"));
        FXml.writeAttribute(QStringLiteral("id"), id);
        FXml.writeStartElement(QStringLiteral("IconStyle"));
        if (color)
            Text(QStringLiteral("color"), KmlColor(*color));
        if (!href.isEmpty()) {
            FXml.writeStartElement(QStringLiteral("Icon"));
            Text(QStringLiteral("href"), href);
            FXml.writeEndElement();
        }
        FXml.writeEndElement();
        FXml.writeEndElement();
    }

    void LineStyle(const QString& id, TColor color, int width) {
        FXml.writeStartElement(QStringLiteral("Style"));
        FXml.writeAttribute(QStringLiteral("id"), id);
        FXml.writeStartElement(QStringLiteral("LineStyle"));
        // Line colours are always written fully opaque.
        Text(QStringLiteral("color"), KmlColor(color));
        Text(QStringLiteral("width"), QString::number(width));
        FXml.writeEndElement();
        FXml.writeEndElement();
    }

    void StartPlacemark(const QString& name, const QString& description, const QString& style) {
        FXml.writeStartElement(QStringLiteral("Placemark"));
        // The name is HTML-escaped here and XML-escaped again by the writer. "&" becomes
        // "&amp;amp;" in the file, which a reader turns back into "&amp;" and the HTML view shows
        // as "&".
        Text(QStringLiteral("name"), name.toHtmlEscaped());
        if (!description.isEmpty())
            Text(QStringLiteral("description"), HtmlLines(description));
        // styleUrl refers by id to a Style written earlier in the document, hence the leading '#'.
        Text(QStringLiteral("styleUrl"), QLatin1Char('#') + style);
    }

    void Point(const TCoordinate& at) {
        FXml.writeStartElement(QStringLiteral("Point"));
        // A point is a one-element path, so it gets the same longitude wrapping and digits as
        // lines.
        Text(QStringLiteral("coordinates"), Coordinates({at}));
        FXml.writeEndElement();
    }

    // Parts cut at the antimeridian go into one MultiGeometry.
    void Line(const QVector<TPath>& parts) {
        // A single part is written as a bare LineString, with no MultiGeometry around it.
        if (parts.size() > 1)
            FXml.writeStartElement(QStringLiteral("MultiGeometry"));
        for (const TPath& part : parts) {
            FXml.writeStartElement(QStringLiteral("LineString"));
            // tessellate 1 asks the viewer to drape each segment over the terrain.
            Text(QStringLiteral("tessellate"), QStringLiteral("1"));
            Text(QStringLiteral("coordinates"), Coordinates(part));
            FXml.writeEndElement();
        }
        if (parts.size() > 1)
            FXml.writeEndElement();
    }

    void Polygon(TPath ring) {
        // The ring is closed here by repeating its first point, and the caller's three-point check
        // keeps front() valid. The orientation is kept as given.
        ring.append(ring.front());
        FXml.writeStartElement(QStringLiteral("Polygon"));
        FXml.writeStartElement(QStringLiteral("outerBoundaryIs"));
        FXml.writeStartElement(QStringLiteral("LinearRing"));
        Text(QStringLiteral("coordinates"), Coordinates(ring));
        FXml.writeEndElement();
        FXml.writeEndElement();
        FXml.writeEndElement();
    }

    void StartFolder(const QString& name) {
        FXml.writeStartElement(QStringLiteral("Folder"));
        Text(QStringLiteral("name"), name);
    }

    // Closes whichever element was opened last, whether a placemark or a folder.
    void End() { FXml.writeEndElement(); }

private:
    QXmlStreamWriter FXml;
};

// A marker's style: its kind, and its colour when it has one.
QString IconStyleId(const QString& kind, const std::optional<TColor>& color) {
    // The colour's "#rrggbb" is used without its '#', so a red unit gets "unit-ff0000" and one
    // without a colour gets just "unit".
    return color ? kind + QLatin1Char('-') + CssColor(*color).mid(1) : kind;
}

struct TIconStyle {
    QString Href;
    std::optional<TColor> Color;
};

// The row's shown columns, one "caption: value" a line.
QString Description(const TMapSnapshot& snapshot, const TExportRow& row) {
    QStringList lines;
    // Columns and values are paired by index up to the shorter list; the line breaks that join
    // them become <br> later in HtmlLines.
    for (qsizetype c = 0; c < snapshot.Columns.size() && c < row.Values.size(); ++c)
        lines << snapshot.Columns[c].Caption + QStringLiteral(": ") + CellText(row.Values[c]);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QByteArray KmlOf(const TMapSnapshot& snapshot, TKmlIcons icons) {
    QByteArray out;
    TKmlWriter kml(out);
    QXmlStreamWriter& xml = kml.Xml();
    xml.writeStartDocument();
    // KML elements live in the default namespace, so none of them needs a prefix.
    xml.writeDefaultNamespace(QStringLiteral("http://www.opengis.net/kml/2.2"));
    xml.writeStartElement(QStringLiteral("kml"));
    xml.writeStartElement(QStringLiteral("Document"));
    kml.Text(QStringLiteral("name"), QStringLiteral("Lodvar"));

    const bool bearings = snapshot.Kind == TMapSnapshot::TKind::Bearings;
    const QString rowKind = RowKind(snapshot);
    const bool bundled = icons == TKmlIcons::Bundled;
    // With bundled icons each style points at a file packed alongside the document; otherwise the
    // empty href leaves the Icon element out.
    const auto href = [bundled](const char* file) {
        return bundled ? QString::fromLatin1(file) : QString();
    };
    // emplace keeps the first entry for an id. For rows the href depends only on the snapshot
    // kind, so a later duplicate would carry the same style anyway.
    std::map<QString, TIconStyle> iconStyles;
    for (const TExportMarker& unit : snapshot.Units)
        iconStyles.emplace(IconStyleId(QStringLiteral("unit"), unit.Color),
                           TIconStyle{href(KmzIcons::Station), unit.Color});
    for (const TExportRow& row : snapshot.Rows)
        iconStyles.emplace(IconStyleId(rowKind, row.MarkerColor),
                           TIconStyle{href(bearings ? KmzIcons::Station : KmzIcons::Intersection),
                                      row.MarkerColor});
    // The fix style has no tint, so its id is the plain "fix".
    if (snapshot.Fix)
        iconStyles.emplace(QStringLiteral("fix"), TIconStyle{href(KmzIcons::Fix), std::nullopt});
    for (const auto& [id, style] : iconStyles)
        kml.IconStyle(id, style.Href, style.Color);
    // These pointers address lines inside snapshot, which stays alive for the whole call.
    std::map<QString, const TExportLine*> lineStyles;
    for (const TExportRow& row : snapshot.Rows)
        for (const TExportLine& line : row.Lines)
            lineStyles.emplace(LineStyleId(line), &line);
    for (const auto& [id, line] : lineStyles)
        kml.LineStyle(id, line->Color, line->WidthPixels);
    if (snapshot.Fix) {
        const TExportFix& fix = *snapshot.Fix;
        // The ellipse style sets both the outline and the fill, and only the fill takes the
        // opacity.
        xml.writeStartElement(QStringLiteral("Style"));
        xml.writeAttribute(QStringLiteral("id"), QStringLiteral("fix_ellipse"));
        xml.writeStartElement(QStringLiteral("LineStyle"));
        kml.Text(QStringLiteral("color"), KmlColor(fix.StrokeColor));
        xml.writeEndElement();
        xml.writeStartElement(QStringLiteral("PolyStyle"));
        kml.Text(QStringLiteral("color"), KmlColor(fix.FillColor, fix.FillOpacityPercent));
        xml.writeEndElement();
        xml.writeEndElement();
    }

    // Folders are written only for the parts the snapshot has, and their names go through the
    // translator.
    if (!snapshot.Units.isEmpty()) {
        kml.StartFolder(QCoreApplication::translate("MapExportKml", "Станції"));
        for (const TExportMarker& unit : snapshot.Units) {
            kml.StartPlacemark(unit.Title, {}, IconStyleId(QStringLiteral("unit"), unit.Color));
            kml.Point(unit.At);
            kml.End();
        }
        kml.End();
    }
    if (!snapshot.Rows.isEmpty()) {
        kml.StartFolder(bearings ? QCoreApplication::translate("MapExportKml", "Пеленги")
                                 : QCoreApplication::translate("MapExportKml", "Засічки"));
        for (const TExportRow& row : snapshot.Rows) {
            // One description serves the row's marker and each of its lines.
            const QString description = Description(snapshot, row);
            kml.StartPlacemark(row.Title, description, IconStyleId(rowKind, row.MarkerColor));
            kml.Point(row.At);
            kml.End();
            for (qsizetype k = 0; k < row.Lines.size(); ++k) {
                const TExportLine& line = row.Lines[k];
                // An intersection's title has a line per side: each line is named by its own.
                const QString name =
                    bearings ? row.Title : row.Title.section(u'\n', int(k), int(k)).trimmed();
                // For intersections, line k takes the k-th line of the title, trimmed, so the
                // second line of "A\n B" is named "B".
                kml.StartPlacemark(name, description, LineStyleId(line));
                kml.Line(line.Path);
                kml.End();
            }
        }
        kml.End();
    }
    if (snapshot.Fix) {
        const TExportFix& fix = *snapshot.Fix;
        kml.StartFolder(QCoreApplication::translate("MapExportKml", "Оцінка місця"));
        kml.StartPlacemark(fix.Summary, {}, QStringLiteral("fix"));
        kml.Point(fix.Position);
        kml.End();
        // The same three-point rule as for the ring applies: with fewer points only the fix marker
        // is written.
        if (fix.Ellipse.size() >= 3) {
            kml.StartPlacemark(fix.Summary, {}, QStringLiteral("fix_ellipse"));
            kml.Polygon(fix.Ellipse);
            kml.End();
        }
        kml.End();
    }
    // kml and Document are still open at this point, and writeEndDocument closes them.
    xml.writeEndDocument();
    return out;
}
