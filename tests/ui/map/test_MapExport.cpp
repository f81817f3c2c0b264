// Export of what the map shows, from the main window on the test database: each format
// read back (QJsonDocument, QXmlStreamReader with the KML structure checked, a small CSV
// reader, and ogrinfo of GDAL) and compared with what the map drew; lines across the
// antimeridian and over a pole; text that tries to break each format; files that cannot be
// written; an empty map; and the map view as PNG, its lines compared with the page's own.
#include "CurrentFolder.h"
#include "PgTestServer.h"
#include "ZipReader.h"
#include "data/uDMQueries.h"
#include "platform/Exceptions.h"
#include "platform/MessageBox.h"
#include "ui/forms/ufrmMain.h"
#include "ui/grid/Grid.h"
#include "ui/map/MapExport.h"
#include "ui/map/MapOverlays.h"
#include "ui/map/MapSnapshot.h"
#include "ui/map/StationColors.h"
#include "ui/map/WebMapView.h"
#include "ui/ribbon/Ribbon.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <optional>

namespace {

// A note with quotation marks, a comma and a line feed, so the CSV has to quote the field and
// double its quotes. SetUp stores it as the note of bearing row 1, and several tests expect it
// back unchanged.
const QString NoteWithQuotes = QStringLiteral("\"Ковель\", 5\nрядок");
// Holds a tag, an ampersand, both quote kinds, the CDATA terminator and control character 1. SetUp
// stores it as the post name of bearing row 2. GeoJSON must return it exactly, while KML and CSV
// are expected to drop the control character.
const QString MarkupName = QStringLiteral("<b>&\"' ]]>\x01");
// A note that begins with '=', which a spreadsheet would run as a formula. The CSV tests expect it
// written with an apostrophe in front.
const QString FormulaNote = QStringLiteral("=HYPERLINK(\"x\")");

// Pumps the event loop in slices of up to 20 ms until the condition holds or the deadline passes.
// It then asks the condition once more, so a condition that turns true on the last pass still
// counts as done.
bool WaitFor(const std::function<bool()>& done, int milliseconds = 30000) {
    const QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Gives an empty array when the file cannot be opened, so a missing export fails later as an empty
// or unparsable document instead of throwing.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a viewer shows of HTML text: entities read, line breaks as line feeds; nothing
// else may be markup.
QString HtmlToText(QString html) {
    // The line breaks are turned back into line feeds before the check, so the check only catches
    // any other '<', which would be live markup in the text.
    html.replace(QStringLiteral("<br>"), QStringLiteral("\n"));
    EXPECT_FALSE(html.contains(u'<')) << html.toStdString();
    // The ampersand entity is replaced last. Replacing it first would read "&amp;lt;" twice and
    // yield "<" instead of the literal "&lt;" that the already-escaped test text expects.
    return html.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
        .replace(QStringLiteral("&#39;"), QStringLiteral("'"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

// A line as its parts, each a list of (longitude, latitude).
using TParts = QVector<QVector<QPointF>>;

// Reads each [longitude, latitude] array into x = longitude, y = latitude. Any third element, such
// as an altitude, is ignored.
QVector<QPointF> JsonPositions(const QJsonArray& positions) {
    QVector<QPointF> points;
    for (const QJsonValue& p : positions)
        points.append({p.toArray()[0].toDouble(), p.toArray()[1].toDouble()});
    return points;
}

// RFC 4180: fields split by commas, records by CRLF, quoted fields with "" for a quote.
QList<QStringList> ReadCsv(const QString& text) {
    // Starts with one empty record so the first field has a record to go into.
    QList<QStringList> records{{}};
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes, a doubled quote stands for one literal quote. The index skips the
            // second quote so it does not close the field.
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            // A quote outside quoting opens a quoted section wherever it appears, not only at the
            // start of a field.
            quoted = true;
        } else if (c == u',') {
            records.back() << field;
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            records.back() << field;
            field.clear();
            records.append(QStringList());
            ++i;
        } else {
            field += c;
        }
    }
    // After a final CRLF the last record is empty and nothing has been read into it, so it is
    // dropped. "h\r\n" therefore gives a single record.
    if (records.back().isEmpty() && field.isEmpty())
        records.removeLast();
    return records;
}

// The KML parts of every line Placemark, in document order, with their style's colour.
struct TKmlLine {
    // One entry per coordinates element of the Placemark, in document order.
    TParts Parts;
    QString Color; // aabbggrr of its style
};

// The input is every coordinates text of one Placemark, joined with '|' by ReadKml. For example,
// "30,50 31,51|32,52" gives two parts: two points, then one point.
TParts KmlParts(const QString& coordinatesTexts) {
    TParts parts;
    for (const QString& text : coordinatesTexts.split(u'|', Qt::SkipEmptyParts)) {
        QVector<QPointF> points;
        for (const QString& tuple :
             text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
            const QStringList lonLat = tuple.split(u',');
            points.append({lonLat.value(0).toDouble(), lonLat.value(1).toDouble()});
        }
        parts.append(points);
    }
    return parts;
}

// Reads a KML 2.2 file, checking its structure on the way: kml > Document > (name, Style*,
// Folder* > (name, Placemark*)), each Placemark with a name and a styleUrl that names a
// Style of the Document, then one geometry.
struct TKml {
    // Each Style is entered with an empty colour as soon as it opens. A style without a colour
    // still counts as a valid styleUrl target.
    QMap<QString, QString> StyleColors; // id -> LineStyle or IconStyle colour ("" for none)
    QStringList PlacemarkNames;
    QStringList Descriptions;
    QList<TKmlLine> Lines;
    QList<QPointF> Points;
    // Indexed like Points, so PointColors[i] belongs to Points[i].
    QStringList PointColors; // per point, its style's colour
    int Polygons = 0;
    // Collects every structural problem, one per line. An empty string means the file passed.
    QString Error;
};

// Streams the document while keeping the stack of open element names in path. Leaf elements are
// read with readElementText, which consumes their end tag, so those branches pop path themselves.
TKml ReadKml(const QByteArray& bytes) {
    TKml kml;
    QXmlStreamReader xml(bytes);
    const QString ns = QStringLiteral("http://www.opengis.net/kml/2.2");
    QStringList path;
    QString style, styleUrl, coordinates, geometry;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // With the KML namespace as the default xmlns, every element must resolve to it. A
            // missing or different namespace is reported for each element it affects.
            if (xml.namespaceUri() != ns)
                kml.Error += QStringLiteral("element outside the KML namespace: ") +
                             xml.name().toString() + u'\n';
            const QString name = xml.name().toString();
            // For the root, path is empty and value() gives an empty string. The empty string is
            // the parent allowed only for kml, so any other root is reported.
            const QString parent = path.value(path.size() - 1);
            // Elements not listed here, such as name, LineStyle, coordinates or outerBoundaryIs,
            // may appear under any parent.
            static const QMap<QString, QStringList> allowedParents = {
                {QStringLiteral("kml"), {QString()}},
                {QStringLiteral("Document"), {QStringLiteral("kml")}},
                {QStringLiteral("Style"), {QStringLiteral("Document")}},
                {QStringLiteral("Folder"), {QStringLiteral("Document")}},
                {QStringLiteral("Placemark"), {QStringLiteral("Folder")}},
                {QStringLiteral("LineString"),
                 {QStringLiteral("Placemark"), QStringLiteral("MultiGeometry")}},
                {QStringLiteral("MultiGeometry"), {QStringLiteral("Placemark")}},
                {QStringLiteral("Point"), {QStringLiteral("Placemark")}},
                {QStringLiteral("Polygon"), {QStringLiteral("Placemark")}},
                {QStringLiteral("LinearRing"), {QStringLiteral("outerBoundaryIs")}},
            };
            if (allowedParents.contains(name) && !allowedParents[name].contains(parent))
                kml.Error += name + QStringLiteral(" inside ") + parent + u'\n';
            path << name;
            // Remembers the Style's id so the color read inside its LineStyle or IconStyle is
            // stored under that id.
            if (name == QLatin1String("Style")) {
                style = xml.attributes().value(QStringLiteral("id")).toString();
                kml.StyleColors.insert(style, QString());
            } else if (name == QLatin1String("Placemark")) {
                styleUrl.clear();
                coordinates.clear();
                geometry.clear();
            } else if (name == QLatin1String("LineString") || name == QLatin1String("Point") ||
                       name == QLatin1String("Polygon")) {
                // MultiGeometry is not listed here, so its LineStrings set the geometry to
                // LineString. A cut line then reads as one line with several parts.
                geometry = name;
            } else if (name == QLatin1String("color") &&
                       (path.contains(QLatin1String("LineStyle")) ||
                        path.contains(QLatin1String("IconStyle")))) {
                kml.StyleColors[style] = xml.readElementText();
                path.removeLast();
            } else if (name == QLatin1String("name") && parent == QLatin1String("Placemark")) {
                kml.PlacemarkNames << xml.readElementText();
                path.removeLast();
            } else if (name == QLatin1String("description")) {
                kml.Descriptions << xml.readElementText();
                path.removeLast();
            } else if (name == QLatin1String("styleUrl")) {
                styleUrl = xml.readElementText();
                path.removeLast();
            } else if (name == QLatin1String("coordinates")) {
                coordinates += xml.readElementText() + u'|';
                path.removeLast();
            }
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("Placemark")) {
                // The style must be a local reference "#id" to a Style already seen. The structure
                // puts Styles under the Document before the Folders, so valid references resolve
                // here.
                if (!styleUrl.startsWith(u'#') || !kml.StyleColors.contains(styleUrl.mid(1)))
                    kml.Error += QStringLiteral("Placemark with style ") + styleUrl + u'\n';
                const TParts parts = KmlParts(coordinates);
                if (geometry == QLatin1String("LineString"))
                    kml.Lines.append({parts, kml.StyleColors.value(styleUrl.mid(1))});
                else if (geometry == QLatin1String("Point") && !parts.isEmpty()) {
                    kml.Points.append(parts.front().value(0));
                    kml.PointColors.append(kml.StyleColors.value(styleUrl.mid(1)));
                } else if (geometry == QLatin1String("Polygon"))
                    ++kml.Polygons;
            }
            // Pops every end element that reaches this branch. Leaf elements have already been
            // popped where their text was read.
            path.removeLast();
        }
    }
    // Malformed XML, or a character XML does not allow, stops the reader. The reader's own message
    // is appended to the other problems.
    if (xml.hasError())
        kml.Error += xml.errorString();
    return kml;
}

// The line parts of a GeoJSON or KML export, in the file's order.
QList<TParts> LinesOf(TExportFormat format, const QByteArray& bytes) {
    // For KML, the lines come from ReadKml. For GeoJSON, a LineString gives one part and a
    // MultiLineString gives one part per member. Other geometry types are skipped, so the list
    // holds lines only.
    QList<TParts> lines;
    if (format == TExportFormat::Kml) {
        for (const TKmlLine& line : ReadKml(bytes).Lines)
            lines.append(line.Parts);
        return lines;
    }
    for (const QJsonValue& f :
         QJsonDocument::fromJson(bytes)[QStringLiteral("features")].toArray()) {
        const QJsonObject geometry = f[QStringLiteral("geometry")].toObject();
        const QString type = geometry[QStringLiteral("type")].toString();
        const QJsonArray coordinates = geometry[QStringLiteral("coordinates")].toArray();
        if (type == QLatin1String("LineString")) {
            lines.append({JsonPositions(coordinates)});
        } else if (type == QLatin1String("MultiLineString")) {
            TParts parts;
            for (const QJsonValue& part : coordinates)
                parts.append(JsonPositions(part.toArray()));
            lines.append(parts);
        }
    }
    return lines;
}

// Multiply by this to turn degrees into radians.
constexpr double Rad = std::numbers::pi / 180;

struct TVector3 {
    double X, Y, Z;
};
// Unit vector of a (longitude, latitude) point on a sphere. x points to latitude 0, longitude 0; z
// points to the north pole. For example, (90, 0) gives (0, 1, 0).
TVector3 Unit(const QPointF& lonLat) {
    const double phi = lonLat.y() * Rad, lambda = lonLat.x() * Rad;
    return {std::cos(phi) * std::cos(lambda), std::cos(phi) * std::sin(lambda), std::sin(phi)};
}
double Dot(const TVector3& a, const TVector3& b) {
    return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
}
// Perpendicular to both arguments. For two points this is the normal of their great circle's
// plane.
TVector3 Cross(const TVector3& a, const TVector3& b) {
    return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}

// A bearing line as drawn: from the station to the end point along their great circle, in
// steps of at most a degree of arc, cut only where it crosses the antimeridian or a pole.
void ExpectDrawnLine(const TParts& parts, const TCoordinate& station, const TCoordinate& end) {
    // The first point must be the station, and the last must be the end point. The end's longitude
    // is folded into [-180, 180] first, so a drawn 181 is expected as -179.
    ASSERT_FALSE(parts.isEmpty());
    const QPointF first = parts.front().front();
    const QPointF last = parts.back().back();
    EXPECT_NEAR(first.x(), station.Longitude, 1e-6) << "longitude first";
    EXPECT_NEAR(first.y(), station.Latitude, 1e-6);
    EXPECT_NEAR(last.x(), std::remainder(end.Longitude, 360.0), 1e-6);
    EXPECT_NEAR(last.y(), end.Latitude, 1e-6);
    // The normal of the plane through station and end. If the two points are equal or antipodal,
    // its length is zero and the normalised vector holds no direction.
    TVector3 normal = Cross(Unit(first), Unit(last));
    const double length = std::sqrt(Dot(normal, normal));
    normal = {normal.X / length, normal.Y / length, normal.Z / length};
    for (qsizetype p = 0; p < parts.size(); ++p) {
        const QVector<QPointF>& part = parts[p];
        for (qsizetype i = 0; i < part.size(); ++i) {
            // A file never writes a longitude past ±180, even where the map keeps longitudes
            // continuous.
            EXPECT_LE(std::abs(part[i].x()), 180.0);
            // A cut lies where the chord across it meets ±180, a hair off the circle.
            const bool cut = (i == 0 && p > 0) || (i == part.size() - 1 && p < parts.size() - 1);
            EXPECT_NEAR(Dot(Unit(part[i]), normal), 0, cut ? 1e-4 : 1e-6) << "off the circle";
            if (i > 0) {
                // Consecutive points may be at most one degree of arc apart. The min keeps acos
                // inside its domain when rounding pushes the dot just above 1.
                EXPECT_LE(std::acos(std::min(1.0, Dot(Unit(part[i - 1]), Unit(part[i])))) / Rad,
                          1.0 + 1e-6);
            }
        }
        // Both sides of a cut share the latitude. Away from a pole, one side sits at +180 and the
        // other at -180, for example 180 then -180.
        if (p > 0) { // a cut: at a pole, or at the same latitude on both sides of ±180
            const QPointF before = parts[p - 1].back();
            const QPointF after = part.front();
            EXPECT_NEAR(before.y(), after.y(), 1e-6);
            // At a pole every longitude is the same point, so only the latitude is compared there.
            if (std::abs(before.y()) < 90 - 1e-6) {
                EXPECT_EQ(std::abs(before.x()), 180.0);
                EXPECT_EQ(after.x(), -before.x());
            }
        }
    }
}

class MapExport : public testing::Test {
protected:
    // Starts the shared database server once, before the first test of the suite.
    static void SetUpTestSuite() { TPgTestServer::Instance(); }

    // Writes the window's saved state first, so the window opens with a date range from the start
    // of October to the end of November that includes the fixture rows. Next come the awkward
    // texts, and only then the data module and window that read them.
    void SetUp() override {
        ASSERT_TRUE(FFolder.isValid());
        QFile state(QDir::current().filePath(QStringLiteral("cxPropertiesStore1")));
        ASSERT_TRUE(state.open(QIODevice::WriteOnly));
        state.write("[Main]\nVersion=2\n[edDateBegin: TNullableDateEdit]\n"
                    "EditValue=2026-10-01 00:00:00\n[edDateEnd: TNullableDateEdit]\n"
                    "EditValue=2026-11-30 00:00:00\n");
        state.close();
        // Builds a PostgreSQL E'...' literal. Backslashes are doubled first so that the escapes
        // added afterwards are not doubled again; control character 1 becomes the \x01 escape.
        const auto quoted = [](QString text) {
            return QStringLiteral("E'") +
                   text.replace(u'\\', QStringLiteral("\\\\"))
                       .replace(u'\'', QStringLiteral("\\'"))
                       .replace(u'\n', QStringLiteral("\\n"))
                       .replace(QChar(1), QStringLiteral("\\x01")) +
                   u'\'';
        };
        TPgTestServer::Instance().ExecAsSuperuser(
            QStringLiteral("UPDATE lodvar.lodset SET note = %1 WHERE id = 1;"
                           "UPDATE lodvar.lodset SET arm_name = %2 WHERE id = 2;"
                           "UPDATE lodvar.lodset SET note = %3 WHERE id = 3;")
                .arg(quoted(NoteWithQuotes), quoted(MarkupName), quoted(FormulaNote)));
        // The data module is pointed at the test server before the window is built over it.
        FDm = std::make_unique<TDMQueries>();
        TPgTestServer::Instance().PointAt(*FDm->cnn);
        FWindow = std::make_unique<TfrmMain>(*FDm);
        FWindow->resize(1229, 912);
    }

    // The window is destroyed before the data module it was built over. Reloading the fixtures
    // undoes each test's UPDATEs, so the next test starts from the same rows.
    void TearDown() override {
        FWindow.reset();
        FDm.reset();
        TPgTestServer::Instance().ReloadFixtures();
    }

    // The window shown with the bearings of command 1 selected (units off).
    void ShowBearings(bool fix = false) {
        // With units off, the map holds only what the selected rows draw. Selecting all three
        // bearing rows of command 1 must give three lines.
        FWindow->cbShowUnits->setChecked(false);
        FWindow->show();
        FocusCommand(1);
        FWindow->cbFixEstimate->setChecked(fix);
        FWindow->tvLodvars->selectAll();
        ASSERT_EQ(FWindow->tmsMap->Polylines.Count(), 3);
    }

    // Finds the grid row whose _id matches and focuses it. FAIL only returns from this helper, so
    // the caller goes on, and its later assertions on the map report the failure.
    void FocusCommand(int id) {
        TGridView& view = *FWindow->tvCommands;
        for (int r = 0; r < view.Columns().rowCount(); ++r)
            if (view.Columns().FieldValue(r, QStringLiteral("_id")).toInt() == id) {
                view.FocusSourceRow(r);
                return;
            }
        FAIL() << "command " << id << " is not in the grid";
    }

    // Returns the path even when the export fails. Any messages recorded are printed with the
    // failed expectation.
    QString Export(const QString& name) {
        const QString path = FFolder.filePath(name);
        EXPECT_TRUE(FWindow->ExportMap(path)) << FMessages.Messages().join(u'\n').toStdString();
        return path;
    }

    // Declared first, so it is constructed before the window and destroyed after it.
    TCurrentFolder FFolder; // the window's state files stay in it
    std::unique_ptr<TDMQueries> FDm;
    std::unique_ptr<TfrmMain> FWindow;
    // Collects the messages the window reports. Tests read them with Messages() and reset them
    // with Clear().
    MessageRecorder FMessages;
};

} // namespace

TEST_F(MapExport, GeoJsonHoldsWhatTheMapDrewLongitudeFirst) {
    // Turns on the fix estimate, which adds the fix marker and its ellipse to the map and the
    // file.
    ShowBearings(true);
    const TWebMap& map = *FWindow->tmsMap;
    const QJsonDocument doc = QJsonDocument::fromJson(ReadAll(Export(QStringLiteral("a.geojson"))));
    ASSERT_TRUE(doc.isObject());
    EXPECT_EQ(doc[QStringLiteral("type")].toString(), QStringLiteral("FeatureCollection"));
    const QJsonArray features = doc[QStringLiteral("features")].toArray();

    // Features grouped by their kind property. QMap keeps keys sorted, so the expected kind list
    // is alphabetical rather than in file order.
    QMap<QString, QList<QJsonObject>> byKind;
    for (const QJsonValue& f : features) {
        EXPECT_EQ(f[QStringLiteral("type")].toString(), QStringLiteral("Feature"));
        byKind[f[QStringLiteral("properties")][QStringLiteral("kind")].toString()] << f.toObject();
    }
    EXPECT_EQ(byKind.keys(),
              QStringList({QStringLiteral("bearing"), QStringLiteral("bearing_station"),
                           QStringLiteral("fix"), QStringLiteral("fix_ellipse")}));
    ASSERT_EQ(byKind[QStringLiteral("bearing")].size(), 3);
    ASSERT_EQ(byKind[QStringLiteral("bearing_station")].size(), 3);

    // The parsed document is serialised again and read by the same line reader that the other
    // formats use.
    const QList<TParts> lines = LinesOf(TExportFormat::GeoJson, doc.toJson());
    ASSERT_EQ(lines.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const TMapPolyline& drawn = map.Polylines[i];
        // Line i of the file must match polyline i of the map, so the file keeps the map's drawing
        // order.
        ExpectDrawnLine(lines[i], drawn.Coordinates().front(), drawn.Coordinates().back());
        const QJsonObject line =
            byKind[QStringLiteral("bearing")][i][QStringLiteral("properties")].toObject();
        // Without station colours every bearing line is plain blue.
        EXPECT_EQ(line[QStringLiteral("stroke")].toString(), QStringLiteral("#0000ff"));
        EXPECT_EQ(line[QStringLiteral("stroke-width")].toInt(), TMapOverlays::LodvarLineWidth);
        const QJsonArray at = byKind[QStringLiteral("bearing_station")][i]
                                    [QStringLiteral("geometry")][QStringLiteral("coordinates")]
                                        .toArray();
        // The station marker sits exactly at the drawn line's first point, with no rounding
        // allowed.
        EXPECT_EQ(at[0].toDouble(), drawn.Coordinates().front().Longitude);
        EXPECT_EQ(at[1].toDouble(), drawn.Coordinates().front().Latitude);
    }
    // The rows' values, text exactly as stored, numbers as numbers.
    const QJsonObject first =
        byKind[QStringLiteral("bearing")][0][QStringLiteral("properties")].toObject();
    EXPECT_EQ(first[QStringLiteral("note")].toString(), NoteWithQuotes);
    // A bearing is a JSON number, not a string. isDouble() is true for every JSON number.
    EXPECT_EQ(first[QStringLiteral("lodvar")].toInt(), 45);
    EXPECT_TRUE(first[QStringLiteral("lodvar")].isDouble());
    // The date is written in ISO form, while the CSV keeps the grid's day.month.year text.
    EXPECT_EQ(first[QStringLiteral("date")].toString(), QStringLiteral("2026-11-01"));
    EXPECT_EQ(byKind[QStringLiteral("bearing_station")][1][QStringLiteral("properties")]
                    [QStringLiteral("arm_name")]
                        .toString(),
              MarkupName);

    // The estimate at its marker; its ellipse closed and counterclockwise.
    const TMapPolygon& ellipse = map.Polygons[0];
    const QJsonArray fixAt =
        byKind[QStringLiteral("fix")][0][QStringLiteral("geometry")][QStringLiteral("coordinates")]
            .toArray();
    // Only the latitude of the fix marker is compared with the model's estimate.
    EXPECT_NEAR(fixAt[1].toDouble(), FWindow->FMapOverlays->FixModel().Estimate().Position.Latitude,
                1e-7);
    const QVector<QPointF> ring =
        JsonPositions(byKind[QStringLiteral("fix_ellipse")][0][QStringLiteral("geometry")]
                            [QStringLiteral("coordinates")]
                                .toArray()[0]
                                .toArray());
    // The file closes the ring by repeating its first point, so it holds one point more than the
    // drawn polygon.
    ASSERT_EQ(ring.size(), ellipse.Coordinates().size() + 1);
    EXPECT_EQ(ring.front(), ring.back());
    // The shoelace sum gives twice the signed area in longitude/latitude axes. For example, (0,0),
    // (1,0), (1,1), (0,1), (0,0) gives +2, so a positive sum means counterclockwise.
    double twiceArea = 0;
    for (qsizetype i = 1; i < ring.size(); ++i)
        twiceArea += ring[i - 1].x() * ring[i].y() - ring[i].x() * ring[i - 1].y();
    EXPECT_GT(twiceArea, 0);
    EXPECT_TRUE(FMessages.Messages().isEmpty());
}

TEST_F(MapExport, LinesAcrossTheAntimeridianAndOverAPoleAreCutAsDrawn) {
    // Gamma far east, looking east over the antimeridian; Beta far north, looking over the pole.
    TPgTestServer::Instance().ExecAsSuperuser(
        QStringLiteral("UPDATE lodvar.units SET x_coord = 60, y_coord = 179.5 WHERE id = 3;"
                       "UPDATE lodvar.units SET x_coord = 85, y_coord = 10 WHERE id = 2;"
                       "UPDATE lodvar.lodset SET lodvar = 90 WHERE id = 3;"
                       "UPDATE lodvar.lodset SET lodvar = 0 WHERE id = 2;"));
    // Gamma at latitude 60, longitude 179.5 with bearing 90 runs east across ±180. Beta at
    // latitude 85 with bearing 0 runs north over the pole.
    ShowBearings();
    const TWebMap& map = *FWindow->tmsMap;
    struct {
        const char* name;
        TExportFormat format;
    } const cases[] = {{"a.geojson", TExportFormat::GeoJson}, {"a.kml", TExportFormat::Kml}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same check runs on GeoJSON and KML, each read back into parts.
        const QList<TParts> lines = LinesOf(c.format, ReadAll(Export(QString::fromLatin1(c.name))));
        ASSERT_EQ(lines.size(), 3);
        QList<int> partCounts;
        for (int i = 0; i < 3; ++i) {
            partCounts << int(lines[i].size());
            ExpectDrawnLine(lines[i], map.Polylines[i].Coordinates().front(),
                            map.Polylines[i].Coordinates().back());
        }
        // Alpha's line stays whole, while Beta's (at the pole) and Gamma's (at ±180) are each cut
        // in two.
        EXPECT_EQ(partCounts, QList<int>({1, 2, 2})) << "Alpha whole; Beta and Gamma cut";
    }
    // In KML a cut line is one Placemark with a MultiGeometry of LineStrings.
    const QByteArray kml = ReadAll(FFolder.filePath(QStringLiteral("a.kml")));
    // Counts raw tags in the bytes: one MultiGeometry for each cut line.
    EXPECT_EQ(kml.count("<MultiGeometry>"), 2);
    EXPECT_TRUE(ReadKml(kml).Error.isEmpty()) << ReadKml(kml).Error.toStdString();
}

TEST_F(MapExport, KmlHasTheStructureStylesAndEscapedText) {
    ShowBearings(true);
    // With station colours on, each of the three lines has its own colour.
    FWindow->cbStationColors->setChecked(true); // three colours, as drawn
    const TWebMap& map = *FWindow->tmsMap;
    const QByteArray bytes = ReadAll(Export(QStringLiteral("a.kml")));
    const TKml kml = ReadKml(bytes);
    EXPECT_TRUE(kml.Error.isEmpty()) << kml.Error.toStdString();
    EXPECT_TRUE(bytes.contains("xmlns=\"http://www.opengis.net/kml/2.2\""));

    ASSERT_EQ(kml.Lines.size(), 3);
    QSet<QString> colours;
    for (int i = 0; i < 3; ++i) {
        // TColor keeps red in the low byte and blue in the high one, so red 0x0000FF is written
        // "ff0000ff" in KML's aabbggrr order.
        const TColor drawn = map.Polylines[i].StrokeColor();
        // aabbggrr: opaque, then blue, green, red.
        EXPECT_EQ(kml.Lines[i].Color, QStringLiteral("ff%1%2%3")
                                          .arg((drawn >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
                                          .arg((drawn >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                                          .arg(drawn & 0xFF, 2, 16, QLatin1Char('0')));
        colours << kml.Lines[i].Color;
        ExpectDrawnLine(kml.Lines[i].Parts, map.Polylines[i].Coordinates().front(),
                        map.Polylines[i].Coordinates().back());
    }
    // The three stations' colours stay distinct in the file.
    EXPECT_EQ(colours.size(), 3);
    EXPECT_EQ(kml.Polygons, 1) << "the ellipse";
    EXPECT_EQ(kml.Points.size(), 4) << "three stations and the estimate";
    // The first Point is station Alpha at latitude 50, longitude 30, written longitude first.
    EXPECT_EQ(kml.Points[0], QPointF(30, 50)) << "longitude, latitude";

    // Names and descriptions are HTML, as viewers show them: they come back as the database
    // holds them once the HTML is read; a control character that XML cannot carry is left
    // out rather than breaking the file.
    const QString markupTitle = map.Markers[1].Title();
    ASSERT_TRUE(markupTitle.contains(MarkupName));
    // The expected name is the marker's title without control character 1, HTML-escaped. The
    // QString copy leaves markupTitle itself unchanged.
    EXPECT_TRUE(kml.PlacemarkNames.contains(QString(markupTitle).remove(QChar(1)).toHtmlEscaped()));
    // A raw "<b>" in the bytes would mean the name reached the XML unescaped.
    EXPECT_FALSE(bytes.contains("<b>")) << "markup escaped";
    EXPECT_TRUE(
        std::any_of(kml.Descriptions.cbegin(), kml.Descriptions.cend(), [](const QString& d) {
            // HtmlToText turns <br> back into a line feed, so the note's two lines compare equal
            // to the stored note.
            return HtmlToText(d).contains(QStringLiteral("Приміткі: ") + NoteWithQuotes);
        }));
}

TEST_F(MapExport, CsvHasEveryShownColumnInTheGridsOrder) {
    ShowBearings();
    // Each CSV must start with the UTF-8 byte order mark. Its three bytes are dropped before
    // parsing.
    const auto readCsv = [this](const QString& name) {
        const QByteArray bytes = ReadAll(Export(name));
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "byte order mark";
        return ReadCsv(QString::fromUtf8(bytes.mid(3)));
    };
    // These columns follow the grid's shown columns in every bearing row.
    const QStringList ends = {QStringLiteral("station_lat"), QStringLiteral("station_lon"),
                              QStringLiteral("end_lat"), QStringLiteral("end_lon"),
                              QStringLiteral("colour")};
    QList<QStringList> csv = readCsv(QStringLiteral("a.csv"));
    // The header plus one record for each of the three drawn bearing rows.
    ASSERT_EQ(csv.size(), 4);
    EXPECT_EQ(csv[0],
              QStringList({QStringLiteral("kind"), QStringLiteral("Дата"), QStringLiteral("Час"),
                           QStringLiteral("АРМ"), QStringLiteral("Пеленг"),
                           QStringLiteral("Приміткі"), QStringLiteral("Кількість З-к по П1"),
                           QStringLiteral("Кількість З-к по П2")}) +
                  ends);
    EXPECT_EQ(csv[1].mid(0, 6),
              QStringList({QStringLiteral("bearing"), QStringLiteral("01.11.2026"),
                           QStringLiteral("08:01:00"), QStringLiteral("АРМ-Alpha"),
                           QStringLiteral("45"), NoteWithQuotes}));
    // The post name keeps its markup characters, but control character 1 is removed.
    EXPECT_EQ(csv[2][3], QString(MarkupName).remove(QChar(1))) << "control codes left out";
    // A note starting with '=' is written with a leading apostrophe, so a spreadsheet shows it as
    // text.
    EXPECT_EQ(csv[3][5], QLatin1Char('\'') + FormulaNote) << "no formula for a spreadsheet";
    const TMapPolyline& line = FWindow->tmsMap->Polylines[0];
    // Field 8 onward starts after the kind and the seven grid columns. The station latitude must
    // match exactly; the end longitude must be within 1e-7.
    EXPECT_EQ(csv[1].mid(8).value(0).toDouble(), line.Coordinates().front().Latitude);
    EXPECT_NEAR(csv[1].mid(8).value(3).toDouble(), line.Coordinates().back().Longitude, 1e-7);

    // The operator hides "Час" and drags "Пеленг" to the front: the file follows the grid.
    TGridView& view = *FWindow->tvLodvars;
    // Hides the time column and moves the bearing column to the first visual place. The export
    // must follow the header's visual order, not the model's.
    view.SetColumnVisible(view.Columns().ColumnOfField(QStringLiteral("time")), false);
    const int bearing = view.Columns().ColumnOfField(QStringLiteral("lodvar"));
    view.header()->moveSection(view.header()->visualIndex(bearing), 0);
    csv = readCsv(QStringLiteral("b.csv"));
    ASSERT_EQ(csv.size(), 4);
    EXPECT_EQ(csv[0].mid(0, 4), QStringList({QStringLiteral("kind"), QStringLiteral("Пеленг"),
                                             QStringLiteral("Дата"), QStringLiteral("АРМ")}));
    EXPECT_EQ(csv[1].mid(0, 4),
              QStringList({QStringLiteral("bearing"), QStringLiteral("45"),
                           QStringLiteral("01.11.2026"), QStringLiteral("АРМ-Alpha")}));

    // Intersections: one row each with both lines' ends.
    FWindow->tvIntersections->selectAll();
    csv = readCsv(QStringLiteral("c.csv"));
    ASSERT_EQ(csv.size(), 1 + FWindow->tmsMap->Polylines.Count() / 2);
    EXPECT_EQ(csv[0].mid(0, 3), QStringList({QStringLiteral("kind"), QStringLiteral("Широта"),
                                             QStringLiteral("Довгота")}));
    EXPECT_EQ(csv[0].size(), 1 + 7 + 10);
    EXPECT_EQ(csv[1][0], QStringLiteral("intersection"));
    // Every record must be as wide as the header, even where a value is empty.
    for (const QStringList& record : csv)
        EXPECT_EQ(record.size(), csv[0].size());
}

TEST_F(MapExport, ARowTheMapLeftOutIsLeftOutOfTheFileToo) {
    // Beta's post has no station, so no position: its bearing (the second row) is not drawn.
    TPgTestServer::Instance().ExecAsSuperuser(
        QStringLiteral("UPDATE lodvar.arms SET id_unit = NULL WHERE id = 2;"));
    FWindow->cbShowUnits->setChecked(false);
    FWindow->show();
    FocusCommand(1);
    FWindow->tvLodvars->selectAll();
    const TWebMap& map = *FWindow->tmsMap;
    ASSERT_EQ(map.Polylines.Count(), 2);
    const QList<QStringList> csv =
        ReadCsv(QString::fromUtf8(ReadAll(Export(QStringLiteral("a.csv"))).mid(3)));
    // The header, then Alpha and Gamma. Beta's row is not written, just as it is not drawn.
    ASSERT_EQ(csv.size(), 3);
    EXPECT_EQ(csv[1][5], NoteWithQuotes);
    EXPECT_EQ(csv[2][5], QLatin1Char('\'') + FormulaNote);
    // Each row with its own line: Gamma's bearing 0 runs due north from (49, 31).
    EXPECT_EQ(csv[2].mid(8, 2), QStringList({QStringLiteral("49"), QStringLiteral("31")}));
    EXPECT_NEAR(csv[2][11].toDouble(), 31, 1e-7);
}

namespace {

// What a file says of the stations' colours: for each line and each coloured marker, the
// station's key and the colour as "#rrggbb".
using TStationColours = QList<QPair<QString, QString>>;

// StationKey takes latitude first, so the (longitude, latitude) point is swapped.
QString KeyOf(const QPointF& lonLat) {
    return StationKey({lonLat.y(), lonLat.x()});
}

// aabbggrr to #rrggbb
QString FromKmlColor(const QString& kml) {
    // For example, "ff0000ff" becomes "#ff0000": the alpha is dropped and the red, green and blue
    // pairs are put back in order.
    return QLatin1Char('#') + kml.mid(6, 2) + kml.mid(4, 2) + kml.mid(2, 2);
}

// Each line is keyed by its first point, its station. A Point is counted only when its style
// carries a colour.
TStationColours ColoursOfKml(const TKml& kml) {
    TStationColours out;
    for (const TKmlLine& line : kml.Lines)
        out.append({KeyOf(line.Parts.front().front()), FromKmlColor(line.Color)});
    for (qsizetype i = 0; i < kml.Points.size(); ++i)
        if (!kml.PointColors[i].isEmpty())
            out.append({KeyOf(kml.Points[i]), FromKmlColor(kml.PointColors[i])});
    return out;
}

// Picks the reader by the file's suffix. For KMZ, the first archive entry is read as the KML,
// after the ZIP checks.
TStationColours ColoursOf(const QString& path) {
    const QByteArray bytes = ReadAll(path);
    TStationColours out;
    if (path.endsWith(QLatin1String(".kml")))
        return ColoursOfKml(ReadKml(bytes));
    if (path.endsWith(QLatin1String(".kmz"))) {
        const TReadZip zip = ReadZip(bytes);
        EXPECT_TRUE(zip.Error.isEmpty()) << zip.Error.toStdString();
        return zip.Entries.isEmpty() ? out : ColoursOfKml(ReadKml(zip.Entries.front().Data));
    }
    if (path.endsWith(QLatin1String(".csv"))) {
        const QList<QStringList> csv = ReadCsv(QString::fromUtf8(bytes.mid(3)));
        // Bearing rows name their columns station_lat, station_lon and colour. Intersection rows
        // add suffixes 1 and 2 for their two lines. Groups missing from the header are skipped,
        // and each record gives one pair per group present.
        for (const QString& n : {QString(), QStringLiteral("1"), QStringLiteral("2")}) {
            const qsizetype lat = csv[0].indexOf(QStringLiteral("station_lat") + n);
            const qsizetype lon = csv[0].indexOf(QStringLiteral("station_lon") + n);
            const qsizetype colour = csv[0].indexOf(QStringLiteral("colour") + n);
            if (lat < 0 || lon < 0 || colour < 0)
                continue;
            for (const QStringList& record : csv.mid(1))
                out.append(
                    {StationKey({record[lat].toDouble(), record[lon].toDouble()}), record[colour]});
        }
        return out;
    }
    // In GeoJSON, a line carries its colour in stroke and its station in station_lat/station_lon.
    // A coloured marker carries marker-color at its own coordinates.
    for (const QJsonValue& f :
         QJsonDocument::fromJson(bytes)[QStringLiteral("features")].toArray()) {
        const QJsonObject p = f[QStringLiteral("properties")].toObject();
        if (p.contains(QStringLiteral("stroke")) && p.contains(QStringLiteral("station_lat")))
            out.append({StationKey({p[QStringLiteral("station_lat")].toDouble(),
                                    p[QStringLiteral("station_lon")].toDouble()}),
                        p[QStringLiteral("stroke")].toString()});
        if (p.contains(QStringLiteral("marker-color"))) {
            const QJsonArray at =
                f[QStringLiteral("geometry")][QStringLiteral("coordinates")].toArray();
            out.append({KeyOf({at[0].toDouble(), at[1].toDouble()}),
                        p[QStringLiteral("marker-color")].toString()});
        }
    }
    return out;
}

// TColor holds red in the low byte, then green, then blue. QColor::name gives "#rrggbb", so
// 0x0000FF becomes "#ff0000".
QString Css(TColor c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)).name();
}

} // namespace

// Station colours on: a station has one colour on the map in the bearings view and in the
// intersections view, and every format writes that colour for each of its lines and its
// coloured markers; a new window over the same settings folder (a restart) draws the same.
TEST_F(MapExport, OneStationOneColourInBothViewsAndEveryExport) {
    FWindow->show();
    FWindow->cbStationColors->setChecked(true);
    FocusCommand(1);
    QHash<QString, TColor> colours; // station key -> its colour on the map
    // Records the first colour seen for each station key and expects every later line or ringed
    // marker at that key to match. The hash outlives each call, so colours must agree across views
    // and after the restart too.
    const auto readMap = [&](const char* view) {
        SCOPED_TRACE(view);
        int coloured = 0;
        const auto seen = [&](const TCoordinate& at, TColor colour) {
            ++coloured;
            const QString key = StationKey(at);
            if (!colours.contains(key))
                colours.insert(key, colour);
            EXPECT_EQ(colour, colours.value(key)) << key.toStdString();
        };
        // A line's first coordinate is its station. Only markers with a ring colour are counted.
        for (const auto& line : FWindow->tmsMap->Polylines)
            seen(line->Coordinates().front(), line->StrokeColor());
        for (const auto& marker : FWindow->tmsMap->Markers)
            if (marker->RingColor())
                seen(marker->Coordinate(), *marker->RingColor());
        return coloured;
    };
    const struct {
        const char* name;
        std::function<void()> show;
    } views[] = {
        {"bearings", [this] { FWindow->tvLodvars->selectAll(); }},
        {"intersections", [this] { FWindow->tvIntersections->selectAll(); }},
    };
    for (const auto& view : views) {
        SCOPED_TRACE(view.name);
        view.show();
        // More than two coloured items, so the three-station comparison below has something to
        // check.
        const int coloured = readMap(view.name);
        ASSERT_GT(coloured, 2);
        for (const char* suffix : {".geojson", ".kml", ".kmz", ".csv"}) {
            SCOPED_TRACE(suffix);
            // Each view's files are named after the view, so none overwrites another.
            const TStationColours written =
                ColoursOf(Export(QLatin1String(view.name) + QLatin1String(suffix)));
            // The CSV has no markers: a line per row's station.
            if (QLatin1String(suffix) == QLatin1String(".csv"))
                EXPECT_EQ(written.size(), FWindow->tmsMap->Polylines.Count());
            else
                EXPECT_EQ(written.size(), coloured);
            // Every colour written must be one the map drew for that station, in "#rrggbb" form.
            for (const auto& [key, colour] : written) {
                ASSERT_TRUE(colours.contains(key)) << key.toStdString();
                EXPECT_EQ(colour, Css(colours.value(key))) << key.toStdString();
            }
        }
    }
    // One colour per station and no two alike: the number of distinct colours equals the number of
    // station keys.
    QSet<TColor> distinct;
    for (const TColor c : std::as_const(colours))
        distinct << c;
    EXPECT_EQ(distinct.size(), colours.size()) << "three stations, three colours";

    ASSERT_TRUE(QFile::exists(QLatin1String(TStationColors::FileName)));
    // A new window over the same data module and folder replaces the old one. Its colours must
    // come from the saved file and fill the same hash without a mismatch.
    FWindow = std::make_unique<TfrmMain>(*FDm);
    FWindow->show();
    FWindow->cbStationColors->setChecked(true);
    FocusCommand(1);
    FWindow->tvLodvars->selectAll();
    ASSERT_GT(readMap("after a restart"), 2);
    EXPECT_TRUE(FMessages.Messages().isEmpty()) << FMessages.Messages().join(u'\n').toStdString();
}

// A selection above the raster's threshold is drawn as one raster layer, not as lines;
// its files still hold every bearing's line, exactly as the vector path writes them.
TEST_F(MapExport, ASelectionDrawnAsARasterExportsTheSameAsItsVectorLines) {
    FWindow->cbStationColors->setChecked(true);
    ShowBearings(true);
    TMapOverlays& overlays = *FWindow->FMapOverlays;
    // The writers are called on snapshots directly, so no file is involved. KMZ is compared
    // through its entries' names and data only, so the archive's time and date fields do not enter
    // the comparison.
    const struct {
        const char* Name;
        std::function<QByteArray(const TMapSnapshot&)> Write;
    } formats[] = {
        {"GeoJSON", [](const TMapSnapshot& s) { return GeoJsonOf(s); }},
        {"KML", [](const TMapSnapshot& s) { return KmlOf(s); }},
        {"KMZ's entries",
         [](const TMapSnapshot& s) {
             QByteArray entries;
             for (const TReadEntry& entry : ReadZip(KmzOf(s)).Entries)
                 entries += entry.Name.toUtf8() + '\n' + entry.Data;
             return entries;
         }},
        {"CSV", [](const TMapSnapshot& s) { return CsvOf(s); }},
    };
    // Taken while the rows are still drawn as vector lines.
    const TMapSnapshot vector = FWindow->MapSnapshot();
    ASSERT_EQ(vector.Rows.size(), 3);

    // With a threshold of 2, the three selected rows exceed it and are drawn as a raster.
    overlays.SetRasterThreshold(2);
    overlays.SetRasterForLargeSelections(true);
    ASSERT_TRUE(overlays.SelectionRaster().Shown());
    ASSERT_EQ(FWindow->tmsMap->Polylines.Count(), 0) << "no vector line on the map";
    const TMapSnapshot raster = FWindow->MapSnapshot();
    ASSERT_EQ(raster.Rows.size(), 3);
    for (const auto& format : formats) {
        SCOPED_TRACE(format.Name);
        const QByteArray expected = format.Write(vector);
        // More than 100 bytes, so two empty outputs cannot pass as equal.
        ASSERT_GT(expected.size(), 100);
        EXPECT_EQ(format.Write(raster), expected);
    }
    EXPECT_TRUE(FMessages.Messages().isEmpty()) << FMessages.Messages().join(u'\n').toStdString();
}

// The suffix is matched without regard to case, and ".json" counts as GeoJSON. Only the last
// suffix of the file name counts, so "a.kml.txt" and a folder named "dir.kml" give no format.
TEST(MapExportFormat, FollowsTheSuffixOfTheFileOrOfTheChosenType) {
    const struct {
        const char* name;
        std::optional<TExportFormat> format;
    } files[] = {
        {"a.geojson", TExportFormat::GeoJson}, {"A.GeoJSON", TExportFormat::GeoJson},
        {"a.json", TExportFormat::GeoJson},    {"a.kml", TExportFormat::Kml},
        {"a.KML", TExportFormat::Kml},         {"a.kmz", TExportFormat::Kmz},
        {"A.Kmz", TExportFormat::Kmz},         {"a.csv", TExportFormat::Csv},
        {"a.kml.txt", std::nullopt},           {"a", std::nullopt},
        {"dir.kml/a", std::nullopt},
    };
    for (const auto& f : files)
        EXPECT_EQ(ExportFormatOfFile(QString::fromLatin1(f.name)), f.format) << f.name;
    // The filter string uses Qt's ";;" separator between file types. Their order must be GeoJSON,
    // KML, KMZ, CSV.
    const QStringList filters = ExportFileFilter().split(QStringLiteral(";;"));
    QStringList suffixes;
    for (const QString& filter : filters)
        suffixes << SuffixOfFilter(filter);
    EXPECT_EQ(suffixes, QStringList({QStringLiteral(".geojson"), QStringLiteral(".kml"),
                                     QStringLiteral(".kmz"), QStringLiteral(".csv")}));
    EXPECT_EQ(SuffixOfFilter(QStringLiteral("PNG (*.png)")), QStringLiteral(".png"));
}

// A snapshot of one bearing row per text, the text in its one column and in its title.
TMapSnapshot SnapshotOfTexts(const QVector<QVariant>& texts) {
    // Each row is a station at (50, 30) with a straight line north to (51, 30). The one column is
    // "note", titled "Note", and the row's value and title are both the given text.
    TMapSnapshot snapshot;
    snapshot.Kind = TMapSnapshot::TKind::Bearings;
    snapshot.Columns = {{QStringLiteral("note"), QStringLiteral("Note")}};
    for (const QVariant& text : texts) {
        TExportLine line;
        line.Station = {50, 30};
        line.End = {51, 30};
        line.Path = {TPath{line.Station, line.End}};
        snapshot.Rows.append({{50, 30}, text.toString(), {line}, {text}, std::nullopt});
    }
    return snapshot;
}

TEST(MapExportText, KmlNamesAndDescriptionsCarryNoLiveMarkup) {
    // Tags that would run in an HTML viewer, text already escaped once, and a CRLF line break.
    const QStringList texts = {
        QStringLiteral("<img src=x onerror=alert(1)>"),
        QStringLiteral("<script>alert(1)</script> & \"quotes\" 'too'"),
        QStringLiteral("&lt;already escaped&gt;"),
        QStringLiteral("two\r\nlines"),
    };
    QVector<QVariant> values;
    for (const QString& text : texts)
        values << text;
    const TKml kml = ReadKml(KmlOf(SnapshotOfTexts(values)));
    ASSERT_TRUE(kml.Error.isEmpty()) << kml.Error.toStdString();
    // Each row: its marker and its line, both named and described by the row.
    ASSERT_EQ(kml.PlacemarkNames.size(), 2 * texts.size());
    ASSERT_EQ(kml.Descriptions.size(), 2 * texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i].toStdString());
        // XML reads a carriage return and line feed as one line feed.
        const QString text =
            QString(texts[i]).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        EXPECT_EQ(HtmlToText(kml.PlacemarkNames[2 * i]).toStdString(), text.toStdString());
        // The description labels the value with its column title, "Note".
        EXPECT_EQ(HtmlToText(kml.Descriptions[2 * i]).toStdString(),
                  (QStringLiteral("Note: ") + text).toStdString());
    }
}

// The formula guard is applied wherever a cell could begin: after a semicolon, tab, comma or line
// feed inside a quoted field, and after stripped control codes. A leading minus is guarded for
// text but not for a number; DEL is kept, and a lone surrogate becomes U+FFFD.
TEST(MapExportText, CsvQuotesAndGuardsEveryPieceAFormulaCouldHideIn) {
    const struct {
        const char* name;
        QVariant value;
        QString written; // the field as the file holds it
    } cases[] = {
        {"formula after a semicolon", QStringLiteral("x;=cmd|' /C calc'!A0"),
         QStringLiteral("\"x;'=cmd|' /C calc'!A0\"")},
        {"formula after a tab", QStringLiteral("a\t=1+1"), QStringLiteral("\"a\t'=1+1\"")},
        {"formula after a comma", QStringLiteral("a,@SUM(1)"), QStringLiteral("\"a,'@SUM(1)\"")},
        {"formula on a second line", QStringLiteral("a\n+1"), QStringLiteral("\"a\n'+1\"")},
        {"formula first", QStringLiteral("=1"), QStringLiteral("'=1")},
        {"minus first", QStringLiteral("-5"), QStringLiteral("'-5")},
        {"formula behind a control code", QStringLiteral("\x01=1"), QStringLiteral("'=1")},
        {"control codes",
         QStringLiteral("a\x1b\x07"
                        "b\x7f"),
         QStringLiteral("ab\x7f")},
        {"lone surrogate", QStringLiteral("a") + QChar(0xD800), QStringLiteral("a\uFFFD")},
        {"plain text", QStringLiteral("Ковель 5"), QStringLiteral("Ковель 5")},
        {"a number is no formula", QVariant(-5), QStringLiteral("-5")},
    };
    QVector<QVariant> values;
    for (const auto& c : cases)
        values << c.value;
    // Split on CRLF only, so quoted fields holding a bare LF stay in one record.
    const QStringList records =
        QString::fromUtf8(CsvOf(SnapshotOfTexts(values)).mid(3)).split(QStringLiteral("\r\n"));
    // The header, one record per case, and the empty string after the final CRLF.
    ASSERT_EQ(records.size(), 1 + std::size(cases) + 1); // the header; the last line ends
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(
            records[qsizetype(i) + 1].toStdString(),
            (QStringLiteral("bearing,") + cases[i].written + QStringLiteral(",50,30,51,30,#0000ff"))
                .toStdString());
    }
}

// Coordinates and bearings that round to zero are written "0", never "-0", in every text
// format; a value that does not round to zero keeps its sign.
TEST(MapExportText, NothingIsWrittenAsMinusZero) {
    // Puts the same tiny value into the station latitude and longitude, the end longitude, the
    // bearing, the row's position and a unit marker. The end latitude is 1.
    const auto snapshotAt = [](double tiny) {
        TMapSnapshot snapshot = SnapshotOfTexts({QStringLiteral("n")});
        TExportLine& line = snapshot.Rows[0].Lines[0];
        line.Station = {tiny, tiny};
        line.End = {tiny, 1};
        line.BearingDegrees = tiny;
        line.Path = {TPath{line.Station, line.End}};
        snapshot.Rows[0].At = line.Station;
        snapshot.Units = {{{tiny, tiny}, QStringLiteral("u"), std::nullopt}};
        return snapshot;
    };
    const struct {
        const char* name;
        QByteArray (*write)(const TMapSnapshot&);
    } formats[] = {{"GeoJSON", GeoJsonOf},
                   {"KML", [](const TMapSnapshot& s) { return KmlOf(s); }},
                   {"CSV", CsvOf}};
    // A zero with a sign: "-0", "-0.000", but not "-0.5" or the exponent of "-4e-08".
    static const QRegularExpression minusZero(QStringLiteral("(?<![eE\\d])-0(?![.]?\\d*[1-9])"));
    // Checks that the pattern itself catches signed zeros in a JSON array, a CSV field and XML
    // text.
    for (const char* signedZero : {"[-0,1]", "-0.0000000,50", ">-0<"})
        EXPECT_TRUE(QString::fromLatin1(signedZero).contains(minusZero)) << signedZero;
    for (const auto& f : formats) {
        SCOPED_TRACE(f.name);
        // Negative zero, a value far below any precision, and one that rounds to zero at seven
        // decimals.
        for (const double tiny : {-0.0, -1e-300, -4e-8}) {
            const QByteArray bytes = f.write(snapshotAt(tiny));
            EXPECT_FALSE(QString::fromUtf8(bytes).contains(minusZero)) << tiny << "\n"
                                                                       << bytes.toStdString();
        }
        // A value that does not round to zero must keep its minus sign.
        EXPECT_TRUE(f.write(snapshotAt(-0.5)).contains("-0.5"));
    }
}

TEST(MapExportText, GeoJsonReplacesLoneSurrogates) {
    // A character outside the 16-bit range, so it is held as two UTF-16 units.
    const QString pair = QString::fromUtf8("\xF0\x9F\x93\xA1"); // a character beyond 16 bits
    // A lone high surrogate, a lone low one, a sound pair, then a low unit followed by a high
    // unit, each of which stands alone.
    const QString broken = QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") +
                           QChar(0xDC00) + pair + pair.back() + pair.front();
    // Each lone surrogate becomes U+FFFD, while the sound pair is kept.
    const QString sound = QStringLiteral("a\uFFFDb\uFFFD") + pair + QStringLiteral("\uFFFD\uFFFD");
    TMapSnapshot snapshot = SnapshotOfTexts({broken});
    snapshot.Units = {{{49, 31}, broken, std::nullopt}};
    const QByteArray bytes = GeoJsonOf(snapshot);
    // The JSON text must hold no escaped surrogate half. Lowercasing catches both hex cases.
    EXPECT_FALSE(bytes.toLower().contains("\\ud8")) << bytes.toStdString();
    EXPECT_FALSE(bytes.toLower().contains("\\udc")) << bytes.toStdString();
    QJsonParseError error;
    const QJsonArray features =
        QJsonDocument::fromJson(bytes, &error)[QStringLiteral("features")].toArray();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    // Every feature's name is the repaired text, and feature 1 also carries the repaired note.
    ASSERT_EQ(features.size(), 3);
    for (const QJsonValue& feature : features)
        EXPECT_EQ(feature[QStringLiteral("properties")][QStringLiteral("name")].toString(), sound);
    EXPECT_EQ(features[1][QStringLiteral("properties")][QStringLiteral("note")].toString(), sound);
}

// A full disk says so in the system's words; the file is left as it was (an existing one
// keeps its content) and nothing is left beside it.
TEST(MapExportFile, FullDiskSaysSoAndLeavesEverythingAsItWas) {
    QTemporaryDir dir;
    // Mounts a 64 KiB tmpfs so that a write of 1 MiB runs out of space. This needs the right to
    // mount, so the test is skipped otherwise.
    const QString mount = dir.filePath(QStringLiteral("full"));
    ASSERT_TRUE(QDir().mkpath(mount));
    if (QProcess::execute(QStringLiteral("mount"),
                          {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                           QStringLiteral("size=64k"), QStringLiteral("tmpfs"), mount}) != 0)
        GTEST_SKIP() << "no file system can be mounted here";
    // An existing file whose "{}" content must survive a failed overwrite.
    const QString kept = mount + QStringLiteral("/kept.geojson");
    {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{}");
    }
    for (const QString& target : {kept, mount + QStringLiteral("/new.geojson")}) {
        SCOPED_TRACE(target.toStdString());
        try {
            // The write is expected to throw an Exception whose message names the target and the
            // system's text for the error.
            SaveFileWhole(target, QByteArray(1 << 20, ' '));
            ADD_FAILURE() << "written";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message().toStdString(),
                      QStringLiteral("Cannot write \"%1\": No space left on device")
                          .arg(target)
                          .toStdString());
        }
        // After each attempt only the kept file is present: no new file and no hidden or temporary
        // one.
        EXPECT_EQ(QDir(mount).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("kept.geojson")});
        EXPECT_EQ(ReadAll(kept), QByteArray("{}"));
    }
    QProcess::execute(QStringLiteral("umount"), {mount});
}

// Stations at a position no reader can place (NaN, a latitude of 91) are left out of the
// file, and the operator is told how many.
TEST_F(MapExport, ImpossibleStationPositionsAreLeftOutAndCounted) {
    // The demo schema refuses such positions; a site's database may not (this suite's
    // server is its own, and the test puts the rule back).
    TPgTestServer::Instance().ExecAsSuperuser(
        QStringLiteral("ALTER TABLE lodvar.units DROP CONSTRAINT units_x_coord_check;"
                       "UPDATE lodvar.units SET x_coord = 'NaN' WHERE id = 1;"
                       "UPDATE lodvar.units SET x_coord = 91 WHERE id = 2;"));
    FWindow->show();
    // All three markers reach the map, including the two whose positions no reader can place.
    ASSERT_EQ(FWindow->tmsMap->Markers.Count(), 3) << "the map was sent all three";
    const auto features = [this](const QString& name) {
        return QJsonDocument::fromJson(ReadAll(Export(name)))[QStringLiteral("features")].toArray();
    };
    QJsonArray written = features(QStringLiteral("units.geojson"));
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written[0][QStringLiteral("properties")][QStringLiteral("name")].toString(),
              QStringLiteral("Gamma"));
    // One message, reporting that two markers were left out of the file.
    EXPECT_EQ(FMessages.Messages(), QStringList{LeftOutMarkersText(2)});
    EXPECT_TRUE(LeftOutMarkersText(2).startsWith(
        QStringLiteral("The file is written without 2 station marker")));

    // Beta's bearing is drawn from latitude 91; Alpha's, without a position, is not drawn.
    FMessages.Clear();
    FocusCommand(1);
    FWindow->tvLodvars->selectAll();
    // Beta's line is drawn from latitude 91. Alpha's, with a NaN latitude, is not drawn.
    ASSERT_EQ(FWindow->tmsMap->Polylines.Count(), 2);
    written = features(QStringLiteral("bearings.geojson"));
    // Only Gamma's station and line are written. The single message now counts Beta's station
    // marker.
    ASSERT_EQ(written.size(), 2) << "Gamma's station and line";
    EXPECT_EQ(FMessages.Messages(), QStringList{LeftOutMarkersText(1)});
    const TKml kml = ReadKml(ReadAll(Export(QStringLiteral("bearings.kml"))));
    // Gamma's station at latitude 49, longitude 31 is the only Point written.
    EXPECT_EQ(kml.Points, QList<QPointF>({QPointF(31, 49)}));

    // The positions are set back before the check is added again, since adding it would fail while
    // latitude 91 is still stored.
    TPgTestServer::Instance().ExecAsSuperuser(
        QStringLiteral("UPDATE lodvar.units SET x_coord = 50 WHERE id IN (1, 2);"
                       "ALTER TABLE lodvar.units ADD CONSTRAINT units_x_coord_check "
                       "CHECK (x_coord BETWEEN -90 AND 90);"));
}

TEST_F(MapExport, OgrinfoReadsEachFormatWithItsFeatureCount) {
    // The test needs GDAL's command-line reader on the PATH.
    if (QStandardPaths::findExecutable(QStringLiteral("ogrinfo")).isEmpty())
        GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
    ShowBearings(true);
    const int bearings = FWindow->tmsMap->Polylines.Count();
    struct {
        const char* name;
        int features; // over all layers
    } const cases[] = {
        {"a.geojson", 2 * bearings + 2}, // markers, lines, the estimate and its ellipse
        {"a.kml", 2 * bearings + 2},
        {"a.kmz", 2 * bearings + 2}, // its doc.kml, read through GDAL's ZIP file system
        {"a.csv", bearings},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString path = Export(QString::fromLatin1(c.name));
        // GDAL reads the KMZ through its ZIP path prefix, naming the doc.kml entry inside it.
        if (path.endsWith(QLatin1String(".kmz")))
            path = QStringLiteral("/vsizip/") + path + QStringLiteral("/doc.kml");
        QProcess ogr;
        // -ro opens read-only, -al lists every layer, and -so prints only each layer's summary,
        // which includes its feature count.
        ogr.start(QStringLiteral("ogrinfo"),
                  {QStringLiteral("-ro"), QStringLiteral("-al"), QStringLiteral("-so"), path});
        ASSERT_TRUE(ogr.waitForFinished(60000));
        const QString out = QString::fromUtf8(ogr.readAllStandardOutput());
        EXPECT_EQ(ogr.exitCode(), 0) << ogr.readAllStandardError().toStdString();
        int total = 0;
        QRegularExpressionMatchIterator counts =
            QRegularExpression(QStringLiteral("Feature Count: (\\d+)")).globalMatch(out);
        while (counts.hasNext())
            total += counts.next().captured(1).toInt();
        EXPECT_EQ(total, c.features) << out.toStdString();
    }
}

TEST_F(MapExport, UnwritableTargetsGiveTheirMessageAndLeaveNoFile) {
    ShowBearings();
    // An ordinary file, used below as if it were a folder.
    QFile plain(FFolder.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    struct {
        const char* name;
        QString path;
        bool image;
    } const cases[] = {
        {"missing folder", FFolder.filePath(QStringLiteral("no/such/a.geojson")), false},
        {"a file for a folder", FFolder.filePath(QStringLiteral("plain/a.kml")), false},
        {"read-only file system", QStringLiteral("/proc/lodvar-export.csv"), false},
        {"unknown type", FFolder.filePath(QStringLiteral("a.txt")), false},
        {"image that cannot be written", FFolder.filePath(QStringLiteral("no/a.png")), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FMessages.Clear();
        // The image case goes through the image saver, the others through the export.
        const bool written = c.image ? FWindow->SaveMapImage(c.path) : FWindow->ExportMap(c.path);
        EXPECT_FALSE(written);
        ASSERT_EQ(FMessages.Messages().size(), 1);
        // Each message starts with the action's heading, then a carriage return, then the target
        // shown with native separators.
        const QString prefix = c.image ? QStringLiteral("Error while saving the map image:\r")
                                       : QStringLiteral("Error while exporting the map:\r");
        const QString message = FMessages.Messages()[0];
        EXPECT_TRUE(message.startsWith(
            prefix + QStringLiteral("Cannot write \"%1\": ").arg(QDir::toNativeSeparators(c.path))))
            << message.toStdString();
        // At least 20 characters beyond the heading and the path, so the message includes the
        // system's reason.
        EXPECT_GT(message.size(), prefix.size() + c.path.size() + 20) << "with the reason";
        EXPECT_FALSE(QFile::exists(c.path));
    }
    // Only the saved state and the plain file remain: no partial or temporary file.
    EXPECT_EQ(QDir(FFolder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("cxPropertiesStore1"), QStringLiteral("plain")}))
        << "no temporary file left behind";
}

TEST_F(MapExport, AnEmptyMapSaysThereIsNothingToExport) {
    // With units off and nothing selected, the map has nothing to export.
    FWindow->cbShowUnits->setChecked(false);
    FWindow->show();
    const QString path = FFolder.filePath(QStringLiteral("a.geojson"));
    EXPECT_FALSE(FWindow->ExportMap(path));
    EXPECT_EQ(FMessages.Messages(),
              QStringList({QStringLiteral("Nothing to export: the map shows no stations, "
                                          "bearings or intersections.")}));
    EXPECT_FALSE(QFile::exists(path));

    // The station markers alone are something to export.
    FMessages.Clear();
    // Once the station markers are shown, the export holds exactly those three, in the map's
    // marker order.
    FWindow->cbShowUnits->setChecked(true);
    const QJsonArray features = QJsonDocument::fromJson(ReadAll(
        Export(QStringLiteral("a.geojson"))))[QStringLiteral("features")]
                                    .toArray();
    ASSERT_EQ(features.size(), 3);
    EXPECT_EQ(features[0][QStringLiteral("properties")][QStringLiteral("kind")].toString(),
              QStringLiteral("unit"));
    EXPECT_EQ(features[0][QStringLiteral("properties")][QStringLiteral("name")].toString(),
              FWindow->tmsMap->Markers[0].Title());
}

TEST_F(MapExport, RibbonGroupHoldsBothButtons) {
    const QList<TRibbonGroup*> groups = FWindow->dxRibbon1->findChildren<TRibbonGroup*>();
    // Finds the ribbon group by its caption, "Експорт".
    const auto group = std::find_if(groups.cbegin(), groups.cend(), [](TRibbonGroup* g) {
        return g->Caption() == QStringLiteral("Експорт");
    });
    ASSERT_NE(group, groups.cend());
    QStringList captions;
    for (const QToolButton* button : (*group)->findChildren<QToolButton*>())
        captions << button->defaultAction()->text();
    // Both buttons, in this order: export, then save the map image.
    EXPECT_EQ(captions,
              QStringList({QStringLiteral("Експорт"), QStringLiteral("Зберегти зображення")}));
}

// In the browser engine: the exported lines are the page's lines point for point (the page
// keeps longitudes continuous across the antimeridian where a file cuts the line there), and
// the picture shows the map with its blue bearing lines at the view's pixel size.
TEST_F(MapExport, LinesMatchThePageAndThePictureShowsTheMap) {
    // Gamma at latitude 60, longitude 179.5, looking east, so its line crosses the antimeridian.
    TPgTestServer::Instance().ExecAsSuperuser(
        QStringLiteral("UPDATE lodvar.units SET x_coord = 60, y_coord = 179.5 WHERE id = 3;"
                       "UPDATE lodvar.lodset SET lodvar = 90 WHERE id = 3;"));
    ShowBearings();
    TWebMapView& view = *FWindow->tmsMapView;
    // Waits for the page to load, then for the view to report having drawn the map's last batch.
    // Until then the page's lines may be stale.
    ASSERT_TRUE(WaitFor([this] { return FWindow->tmsMap->PageLoaded(); })) << "page did not load";
    const int seq = FWindow->tmsMap->LastBatch();
    ASSERT_TRUE(WaitFor([&] { return view.DrawnBatch() >= seq; }));

    // Shared ownership keeps the result alive for the callback even if the wait below gives up
    // first.
    auto result = std::make_shared<std::optional<QVariant>>();
    // Leaflet's getLatLngs gives either a list of points or a list of parts. Both shapes are
    // brought to parts of [lng, lat].
    view.page()->runJavaScript(
        QStringLiteral("JSON.stringify([...window.lodvarPage.lines.values()].map(l => {"
                       " const ll = l.getLatLngs(); const parts = Array.isArray(ll[0]) ? ll : [ll];"
                       " return parts.map(p => p.map(q => [q.lng, q.lat])); }))"),
        [result](const QVariant& v) { *result = v; });
    ASSERT_TRUE(WaitFor([result] { return result->has_value(); }));
    const QJsonArray page = QJsonDocument::fromJson(result->value().toString().toUtf8()).array();
    const QList<TParts> exported =
        LinesOf(TExportFormat::GeoJson, ReadAll(Export(QStringLiteral("a.geojson"))));
    ASSERT_EQ(exported.size(), page.size());
    bool cut = false;
    for (qsizetype i = 0; i < page.size(); ++i) {
        // The page's points with longitudes folded; the file's without the points it adds
        // where it cuts the line at ±180.
        QVector<QPointF> drawn;
        // The page keeps longitudes continuous, so 181 is folded to -179 to compare with the file.
        for (const auto part : page[i].toArray()) {
            for (QPointF p : JsonPositions(part.toArray())) {
                p.setX(std::remainder(p.x(), 360.0));
                drawn << p;
            }
        }
        QVector<QPointF> written;
        for (const QVector<QPointF>& part : exported[i]) {
            for (const QPointF& p : part) {
                // The file's points at exactly ±180 are the ones it adds where it cuts the line.
                // They are skipped, and they show that a cut happened.
                if (std::abs(p.x()) == 180) {
                    cut = true;
                } else {
                    written << p;
                }
            }
        }
        ASSERT_EQ(written.size(), drawn.size()) << "line " << i;
        for (qsizetype k = 0; k < drawn.size(); ++k) {
            EXPECT_NEAR(written[k].x(), drawn[k].x(), 1e-6);
            EXPECT_NEAR(written[k].y(), drawn[k].y(), 1e-6);
        }
    }
    EXPECT_TRUE(cut) << "the case crosses the antimeridian";

    // The operating area holds Alpha's and Beta's lines; wait until the page shows them.
    FWindow->actCenterMap->trigger();
    // Counts strongly blue pixels: blue above 200, red and green below 60.
    const auto bluePixels = [](const QImage& image) {
        int blue = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                blue += qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60;
            }
        return blue;
    };
    // Waits until the view's own picture shows more than 100 blue pixels before saving it.
    ASSERT_TRUE(WaitFor([&] { return bluePixels(view.grab().toImage()) > 100; }));

    const QString png = FFolder.filePath(QStringLiteral("map.png"));
    ASSERT_TRUE(FWindow->SaveMapImage(png)) << FMessages.Messages().join(u'\n').toStdString();
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    // The image is the view's size in device pixels.
    EXPECT_EQ(image.size(), view.size() * view.devicePixelRatio());
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours << image.pixel(x, y);
    // More than 50 distinct colours, which a blank or single-colour view would not give.
    EXPECT_GT(colours.size(), 50) << "a drawn map, not a blank view";
    EXPECT_GT(bluePixels(image), 100) << "the bearing lines";
}
