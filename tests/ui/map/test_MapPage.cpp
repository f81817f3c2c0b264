// The map page in the real browser engine: what it drew, read back from the page (markers,
// lines and their end points, colour and width, info boxes, the view), the bundled base map
// with no network, and database text that tries to inject markup and script.
#include "FixtureGrid.h"
#include "MbTilesFixture.h"
#include "PgTestServer.h"
#include "data/uDMQueries.h"
#include "ui/map/MapLayerStations.h"
#include "ui/map/MapMessage.h"
#include "ui/map/MapOverlays.h"
#include "ui/map/MbTilesLayer.h"
#include "ui/map/StationColors.h"
#include "ui/map/WebMapView.h"

#include <QColor>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The page tests read the JavaScript heap after a collection: the engine is started with
// the collector callable and exact heap figures (set before the first page exists).
const bool GcFlags = [] {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags += " --js-flags=--expose-gc --enable-precise-memory-info";
    return qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
}();

// Records the warnings the program logs (the map view's refused messages among them).
class TWarnings {
public:
    TWarnings() {
        Current = this;
        FPrevious = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext&, const QString& text) {
                if (type == QtWarningMsg && Current) {
                    Current->Texts << text;
                }
            });
    }
    ~TWarnings() {
        qInstallMessageHandler(FPrevious);
        Current = nullptr;
    }
    bool Has(const QString& part) const {
        return std::any_of(Texts.begin(), Texts.end(),
                           [&part](const QString& t) { return t.contains(part); });
    }
    QStringList Texts;

private:
    static inline TWarnings* Current = nullptr;
    QtMessageHandler FPrevious;
};

// Bounded wait for the page: synchronisation, not timing.
bool WaitFor(const std::function<bool()>& done, int milliseconds = 30000) {
    const QDeadlineTimer deadline(milliseconds);
    QTimer wake; // the page answers with events; this one wakes the loop for the deadline
    wake.start(50);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return done();
}

QVariantMap LodvarRow(double lat, double lng, int bearing, const QString& arm,
                      const QString& note) {
    return {{QStringLiteral("unit_x_coord"), lat},
            {QStringLiteral("unit_y_coord"), lng},
            {QStringLiteral("lodvar"), bearing},
            {QStringLiteral("arm_name"), arm},
            {QStringLiteral("note"), note}};
}

class MapPage : public testing::Test {
protected:
    void SetUp() override { Open(QString()); }

    void Open(const QString& tiles) {
        FView = std::make_unique<TWebMapView>(FMap, tiles);
        FView->resize(1000, 700);
        FView->show();
        ASSERT_TRUE(WaitFor([this] { return FMap.PageLoaded(); })) << "page did not load";
        ASSERT_TRUE(Drawn());
    }

    // Waits until the page has drawn everything the map has sent.
    bool Drawn() {
        const int seq = FMap.LastBatch();
        return WaitFor([this, seq] { return FView->DrawnBatch() >= seq; });
    }

    // The value of a script expression (JSON-able) in the page.
    QJsonValue Eval(const QString& expression) {
        auto result = std::make_shared<std::optional<QVariant>>();
        FView->page()->runJavaScript(QStringLiteral("JSON.stringify((() => %1)())").arg(expression),
                                     [result](const QVariant& v) { *result = v; });
        EXPECT_TRUE(WaitFor([result] { return result->has_value(); })) << expression.toStdString();
        const QByteArray json = "[" + result->value_or(QVariant()).toString().toUtf8() + "]";
        return QJsonDocument::fromJson(json).array().at(0);
    }

    TWebMap FMap;
    std::unique_ptr<TWebMapView> FView;
    TDMQueries FDm; // its units query is never opened here: the unit toggle stays off
    TFixtureGrid FLodvars;
    TFixtureGrid FIntersections;
    bool FShowInfo = true;
    TMapOverlays FOverlays{FMap,           *FDm.qUnits,          FLodvars,
                           FIntersections, [] { return false; }, [this] { return FShowInfo; }};
};

const QString Page = QStringLiteral("window.lodvarPage");

// "#rrggbb" of a colour in the platform's form $00BBGGRR.
QString Css(TColor c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)).name();
}

} // namespace

TEST_F(MapPage, ShowsTheBundledBaseMapOfflineAtTheDefaultView) {
    const QJsonObject state =
        Eval(QStringLiteral("({countries: %1.countries.getLayers().length,"
                            " centre: %1.map.getCenter(), zoom: %1.map.getZoom(),"
                            " background: getComputedStyle(document.getElementById('map'))"
                            ".backgroundColor, tiles: %1.tiles !== null})")
                 .arg(Page))
            .toObject();
    EXPECT_GT(state[QStringLiteral("countries")].toInt(), 200) << "the whole world, offline";
    EXPECT_NEAR(state[QStringLiteral("centre")][QStringLiteral("lat")].toDouble(), 51.507833, 1e-6);
    EXPECT_NEAR(state[QStringLiteral("centre")][QStringLiteral("lng")].toDouble(), 27.509642, 1e-6);
    EXPECT_EQ(state[QStringLiteral("zoom")].toDouble(), 12);
    EXPECT_EQ(state[QStringLiteral("background")].toString(), QStringLiteral("rgb(0, 0, 0)"));
    EXPECT_FALSE(state[QStringLiteral("tiles")].toBool());

    // Unreachable tiles leave the base map in place.
    Open(QStringLiteral("https://127.0.0.1:9/{z}/{x}/{y}.png"));
    const QJsonObject online =
        Eval(QStringLiteral(
                 "({countries: %1.countries.getLayers().length, tiles: %1.tiles !== null})")
                 .arg(Page))
            .toObject();
    EXPECT_GT(online[QStringLiteral("countries")].toInt(), 200);
    EXPECT_TRUE(online[QStringLiteral("tiles")].toBool());
}

TEST_F(MapPage, DrawsSelectedBearingsAndIntersectionsWithIconsOffline) {
    FOverlays.edLodvarDistPropertiesEditValueChanged(2000000);
    FLodvars.Rows = {LodvarRow(50, 30, 90, QStringLiteral("АРМ-Alpha"), QStringLiteral("a")),
                     LodvarRow(49, 31, 0, QStringLiteral("АРМ-Gamma"), QStringLiteral("g"))};
    FLodvars.Selected = {0, 1};
    FOverlays.tvLodvarsSelectionChanged();
    ASSERT_TRUE(Drawn());
    // The icons are answered from the bundle: wait until both images have decoded.
    ASSERT_TRUE(WaitFor([this] {
        return Eval(QStringLiteral("[...%1.markers.values()].every(m => m._icon.complete && "
                                   "m._icon.naturalWidth > 0)")
                        .arg(Page))
            .toBool();
    }));
    const QJsonObject drawn =
        Eval(QStringLiteral(
                 "({markers: %1.markers.size, lines: [...%1.lines.values()].map(l => ({"
                 " first: l.getLatLngs()[0], last: l.getLatLngs()[l.getLatLngs().length - 1],"
                 " points: l.getLatLngs().length, color: l.options.color,"
                 " weight: l.options.weight, onMap: %1.map.hasLayer(l)})),"
                 " boxes: [...%1.markers.keys()].map(id => %1.map.hasLayer(%1.infos.get(id))),"
                 " titles: [...%1.markers.values()].map(m => m._icon.title),"
                 " centre: %1.map.getCenter()})")
                 .arg(Page))
            .toObject();
    EXPECT_EQ(drawn[QStringLiteral("markers")].toInt(), 2);
    const QJsonArray lines = drawn[QStringLiteral("lines")].toArray();
    ASSERT_EQ(lines.size(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject line = lines[i].toObject();
        const TMapPolyline& model = FMap.Polylines[i];
        EXPECT_EQ(line[QStringLiteral("color")].toString(), QStringLiteral("#0000ff"));
        EXPECT_EQ(line[QStringLiteral("weight")].toInt(), 3);
        EXPECT_TRUE(line[QStringLiteral("onMap")].toBool());
        EXPECT_GT(line[QStringLiteral("points")].toInt(), 10) << "drawn along the great circle";
        for (const auto& [end, point] :
             {std::pair{QStringLiteral("first"), model.Coordinates()[0]},
              std::pair{QStringLiteral("last"), model.Coordinates()[1]}}) {
            EXPECT_NEAR(line[end][QStringLiteral("lat")].toDouble(), point.Latitude, 1e-9);
            EXPECT_NEAR(line[end][QStringLiteral("lng")].toDouble(), point.Longitude, 1e-9);
        }
    }
    EXPECT_EQ(drawn[QStringLiteral("boxes")].toArray(), (QJsonArray{true, true}));
    EXPECT_EQ(drawn[QStringLiteral("titles")].toArray()[1].toString(),
              QStringLiteral("АРМ-Gamma | Пеленг:0 | g"));
    EXPECT_NEAR(drawn[QStringLiteral("centre")][QStringLiteral("lat")].toDouble(), 49, 1e-6)
        << "centred on the lowest selected row";

    FShowInfo = false;
    FOverlays.cbShowIntersectionInfoPropertiesEditValueChanged();
    ASSERT_TRUE(Drawn());
    EXPECT_EQ(Eval(QStringLiteral("[...%1.markers.keys()].map(id => %1.map.hasLayer("
                                  "%1.infos.get(id)))")
                       .arg(Page)),
              (QJsonArray{false, false}));

    QVariantMap fix = {{QStringLiteral("i_x"), 50.5},    {QStringLiteral("i_y"), 31.0},
                       {QStringLiteral("_u1_x"), 50.0},  {QStringLiteral("_u1_y"), 30.0},
                       {QStringLiteral("_u2_x"), 50.0},  {QStringLiteral("_u2_y"), 32.0},
                       {QStringLiteral("_lodvar1"), 45}, {QStringLiteral("_lodvar2"), 315}};
    for (const char* field : {"_arm1_name", "_arm2_name", "_unit1_name", "_unit2_name",
                              "_lodvar1_note", "_lodvar2_note"}) {
        fix[QString::fromLatin1(field)] = QString::fromLatin1(field);
    }
    FIntersections.Rows = {fix};
    FIntersections.Selected = {0};
    FOverlays.tvIntersectionsSelectionChanged();
    ASSERT_TRUE(Drawn());
    const QJsonObject after =
        Eval(QStringLiteral("({markers: %1.markers.size, lines: %1.lines.size,"
                            " title: [...%1.markers.values()][0]._icon.title,"
                            " icon: [...%1.markers.values()][0]._icon.src})")
                 .arg(Page))
            .toObject();
    EXPECT_EQ(after[QStringLiteral("markers")].toInt(), 1) << "the bearings are gone";
    EXPECT_EQ(after[QStringLiteral("lines")].toInt(), 2);
    EXPECT_TRUE(after[QStringLiteral("title")].toString().contains(QStringLiteral("\r\n")))
        << "a two-line title keeps its line break";
    EXPECT_EQ(after[QStringLiteral("icon")].toString(),
              QStringLiteral("lodvar://map/icons/plane.svg"))
        << "the plane icon's URL is answered from the bundle";
}

// Lines keep their longitudes continuous across ±180° (the east line runs on past 180 from
// its station instead of reappearing 360° away); only a line over a pole is cut.
TEST_F(MapPage, GreatCirclesStayContinuousAcrossTheAntimeridianAndSplitOverThePole) {
    FOverlays.edLodvarDistPropertiesEditValueChanged(2000000);
    FLodvars.Rows = {LodvarRow(0, 179.9, 90, QStringLiteral("east"), QString()),
                     LodvarRow(80, 10, 0, QStringLiteral("north"), QString()),
                     LodvarRow(-10, -175, 270, QStringLiteral("west"), QString())};
    FLodvars.Selected = {0, 1, 2};
    FOverlays.tvLodvarsSelectionChanged();
    ASSERT_TRUE(Drawn());
    // Each line as its parts, each part as [first lat, first lng, last lat, last lng, max |lng|
    // step].
    const QJsonArray lines =
        Eval(QStringLiteral(
                 "[...%1.lines.values()].map(l => { const ll = l.getLatLngs();"
                 " const parts = Array.isArray(ll[0]) ? ll : [ll];"
                 " return parts.map(p => { let step = 0; for (let i = 1; i < p.length; ++i)"
                 " step = Math.max(step, Math.abs(p[i].lng - p[i - 1].lng));"
                 " return [p[0].lat, p[0].lng, p[p.length - 1].lat, p[p.length - 1].lng, step]; });"
                 " })")
                 .arg(Page))
            .toArray();
    ASSERT_EQ(lines.size(), 3);
    struct {
        const char* name;
        int parts;
        double poleLng, nextLng; // over a pole: where the first part ends and the second begins
    } const cases[] = {
        {"across the antimeridian eastwards", 1, 0, 0},
        {"over the north pole", 2, 10, 190},
        {"across the antimeridian westwards", 1, 0, 0},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].name);
        const QJsonArray parts = lines[i].toArray();
        ASSERT_EQ(parts.size(), cases[i].parts);
        const QJsonArray first = parts.first().toArray();
        const QJsonArray last = parts.last().toArray();
        const TCoordinate start = FMap.Polylines[i].Coordinates()[0];
        const TCoordinate end = FMap.Polylines[i].Coordinates()[1];
        EXPECT_NEAR(first[0].toDouble(), start.Latitude, 1e-9);
        EXPECT_NEAR(first[1].toDouble(), start.Longitude, 1e-9);
        EXPECT_NEAR(last[2].toDouble(), end.Latitude, 1e-9);
        EXPECT_NEAR(last[3].toDouble(), end.Longitude, 1e-9) << "where the bearing points";
        for (const auto& part : parts) {
            EXPECT_LT(part.toArray()[4].toDouble(), 5) << "no part jumps across the world";
        }
        if (cases[i].parts == 2) {
            EXPECT_NEAR(first[2].toDouble(), 90, 1e-9);
            EXPECT_NEAR(first[3].toDouble(), cases[i].poleLng, 1e-9);
            EXPECT_NEAR(last[0].toDouble(), 90, 1e-9);
            EXPECT_NEAR(last[1].toDouble(), cases[i].nextLng, 1e-9);
        }
    }
    EXPECT_GT(FMap.Polylines[0].Coordinates()[1].Longitude, 180) << "the case crosses 180";
    EXPECT_LT(FMap.Polylines[2].Coordinates()[1].Longitude, -180) << "the case crosses -180";
}

TEST_F(MapPage, FitOperatingAreaShowsTheWholeArea) {
    FOverlays.actCenterMapExecute();
    ASSERT_TRUE(Drawn());
    const QJsonObject b =
        Eval(QStringLiteral("(() => { const b = %1.map.getBounds(); return {n: b.getNorth(),"
                            " e: b.getEast(), s: b.getSouth(), w: b.getWest()}; })()")
                 .arg(Page))
            .toObject();
    const TCoordinate ne = TMapOverlays::OperatingAreaNorthEast;
    const TCoordinate sw = TMapOverlays::OperatingAreaSouthWest;
    EXPECT_GE(b[QStringLiteral("n")].toDouble(), ne.Latitude);
    EXPECT_GE(b[QStringLiteral("e")].toDouble(), ne.Longitude);
    EXPECT_LE(b[QStringLiteral("s")].toDouble(), sw.Latitude);
    EXPECT_LE(b[QStringLiteral("w")].toDouble(), sw.Longitude);
    // Fitted, not merely contained: one side of the area spans most of the view.
    const double widthShare = (ne.Longitude - sw.Longitude) / (b[QStringLiteral("e")].toDouble() -
                                                               b[QStringLiteral("w")].toDouble());
    const double heightShare = (ne.Latitude - sw.Latitude) / (b[QStringLiteral("n")].toDouble() -
                                                              b[QStringLiteral("s")].toDouble());
    EXPECT_GT(std::max(widthShare, heightShare), 0.75);
}

TEST_F(MapPage, InjectedMarkupShowsLiterallyAndNoScriptRuns) {
    const QString note = QStringLiteral("<img src=x onerror=\"window.lodvarInjected=1\">"
                                        "</b><script>window.lodvarInjected=2</script>");
    FLodvars.Rows = {LodvarRow(50, 30, 45, QStringLiteral("АРМ <i>x</i>"), note)};
    FLodvars.Selected = {0};
    FOverlays.tvLodvarsSelectionChanged();
    // Markup that is not escaped (the design's own, here with a handler) cannot run either:
    // the page's security policy runs no inline script.
    FMap.AddMarker({49, 31}, QStringLiteral("raw"), AntennaIconURL())
        .AddOverlayView(QStringLiteral("<img id=raw src=x onerror=\"window.lodvarInjected=3\">"));
    ASSERT_TRUE(Drawn());
    ASSERT_TRUE(WaitFor([this] {
        return Eval(QStringLiteral("document.getElementById('raw') !== null")).toBool();
    }));
    ASSERT_TRUE(Drawn()); // a further frame for any error handler of the images
    const QJsonObject box =
        Eval(QStringLiteral("(() => { const e = [...%1.infos.values()][0]"
                            ".getElement(); return {text: e.textContent,"
                            " elements: e.querySelectorAll('img, script, i').length,"
                            " injected: window.lodvarInjected === undefined ? 0 :"
                            " window.lodvarInjected}; })()")
                 .arg(Page))
            .toObject();
    EXPECT_EQ(box[QStringLiteral("text")].toString(),
              QStringLiteral("АРМ <i>x</i> Пеленг:45|") + note);
    EXPECT_EQ(box[QStringLiteral("elements")].toInt(), 0);
    EXPECT_EQ(box[QStringLiteral("injected")].toInt(), 0) << "no script ran";
    EXPECT_EQ(Eval(QStringLiteral("[...%1.markers.values()][0]._icon.title").arg(Page)).toString(),
              QStringLiteral("АРМ <i>x</i> | Пеленг:45 | ") + note);
}

// The additions on the page: the fix estimate's ellipse and marker, station colours on the
// lines and rings, the legend and the station labels (text, never markup), and each going
// away with its toggle.
TEST_F(MapPage, DrawsTheFixEllipseStationColoursLegendAndLabels) {
    FOverlays.edLodvarDistPropertiesEditValueChanged(300000);
    const QString hostile = QStringLiteral("<img src=x onerror=\"window.hit=1\">");
    FLodvars.Rows = {LodvarRow(50, 30, 52, hostile, QStringLiteral("a")),
                     LodvarRow(50, 32, 308, QStringLiteral("Beta"), QStringLiteral("b")),
                     LodvarRow(49.5, 31, 0, QStringLiteral("Gamma"), QStringLiteral("c"))};
    for (int i = 0; i < 3; ++i) {
        FLodvars.Rows[i][QStringLiteral("id")] = i + 1;
        FLodvars.Selected << i;
    }
    FOverlays.SetStationColorsEnabled(true);
    FOverlays.SetFixEnabled(true);
    FOverlays.tvLodvarsSelectionChanged();
    ASSERT_TRUE(Drawn());
    ASSERT_TRUE(FOverlays.FixModel().Estimate().IsFix());
    ASSERT_TRUE(WaitFor([this] {
        return Eval(QStringLiteral("[...%1.markers.values()].every(m => m._icon.complete && "
                                   "m._icon.naturalWidth > 0)")
                        .arg(Page))
            .toBool();
    })) << "the estimate's inline icon shows too";
    const QJsonObject drawn =
        Eval(QStringLiteral(
                 "({polygons: [...%1.polygons.values()].map(p => ({points: p.getLatLngs()[0],"
                 " color: p.options.color, fill: p.options.fillColor,"
                 " opacity: p.options.fillOpacity, onMap: %1.map.hasLayer(p)})),"
                 " lines: [...%1.lines.values()].map(l => l.options.color),"
                 " rings: [...%1.rings.values()].map(r => r.options.color),"
                 " labels: [...document.querySelectorAll('.lodvar-label')].map(e => e.textContent),"
                 " legend: [...document.querySelectorAll('.lodvar-legend-row')].map(e =>"
                 " [e.textContent, e.firstChild.style.backgroundColor]),"
                 " images: document.querySelectorAll('.lodvar-legend img, .lodvar-label img')"
                 ".length, hit: window.hit === 1})")
                 .arg(Page))
            .toObject();
    const QJsonArray polygons = drawn[QStringLiteral("polygons")].toArray();
    ASSERT_EQ(polygons.size(), 1);
    const QJsonObject ellipse = polygons[0].toObject();
    const QJsonArray points = ellipse[QStringLiteral("points")].toArray();
    ASSERT_EQ(points.size(), TMapOverlays::FixEllipseVertices);
    const TCoordinate first = FMap.Polygons[0].Coordinates()[0];
    EXPECT_NEAR(points[0][QStringLiteral("lat")].toDouble(), first.Latitude, 1e-9);
    EXPECT_NEAR(points[0][QStringLiteral("lng")].toDouble(), first.Longitude, 1e-9);
    EXPECT_EQ(ellipse[QStringLiteral("color")].toString(), QStringLiteral("#ffffff"));
    EXPECT_DOUBLE_EQ(ellipse[QStringLiteral("opacity")].toDouble(), 0.15);
    EXPECT_TRUE(ellipse[QStringLiteral("onMap")].toBool());

    const QString alpha = Css(StationColor(StationKey({50, 30})));
    const QJsonArray lines = drawn[QStringLiteral("lines")].toArray();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].toString(), alpha);
    EXPECT_NE(lines[0].toString(), QStringLiteral("#0000ff"));
    EXPECT_EQ(drawn[QStringLiteral("rings")].toArray().size(), 3) << "not the estimate";
    EXPECT_EQ(drawn[QStringLiteral("rings")].toArray()[0].toString(), alpha);
    EXPECT_EQ(drawn[QStringLiteral("labels")].toArray(),
              (QJsonArray{hostile, QStringLiteral("Beta"), QStringLiteral("Gamma")}))
        << QJsonDocument(drawn[QStringLiteral("labels")].toArray()).toJson().toStdString();
    const QJsonArray legend = drawn[QStringLiteral("legend")].toArray();
    ASSERT_EQ(legend.size(), 3);
    EXPECT_EQ(legend[0][0].toString(), hostile) << "names are text";
    EXPECT_FALSE(legend[0][1].toString().isEmpty());
    EXPECT_EQ(drawn[QStringLiteral("images")].toInt(), 0);
    EXPECT_FALSE(drawn[QStringLiteral("hit")].toBool());

    // The labels go with the info boxes; the legend, rings and ellipse with their toggles.
    FShowInfo = false;
    FOverlays.cbShowIntersectionInfoPropertiesEditValueChanged();
    ASSERT_TRUE(Drawn());
    EXPECT_EQ(Eval(QStringLiteral("%1.labels.size").arg(Page)).toInt(), 0);
    // Leaflet fades a closing label out before it leaves the document.
    EXPECT_TRUE(WaitFor([this] {
        return Eval(QStringLiteral("document.querySelectorAll('.lodvar-label').length")).toInt() ==
               0;
    }));
    FOverlays.SetStationColorsEnabled(false);
    FOverlays.SetFixEnabled(false);
    ASSERT_TRUE(Drawn());
    const QJsonObject off =
        Eval(QStringLiteral("({legend: document.querySelector('.lodvar-legend') !== null,"
                            " rings: %1.rings.size, polygons: %1.polygons.size,"
                            " lines: [...%1.lines.values()].map(l => l.options.color)})")
                 .arg(Page))
            .toObject();
    EXPECT_FALSE(off[QStringLiteral("legend")].toBool());
    EXPECT_EQ(off[QStringLiteral("rings")].toInt(), 0);
    EXPECT_EQ(off[QStringLiteral("polygons")].toInt(), 0);
    EXPECT_EQ(off[QStringLiteral("lines")].toArray(),
              (QJsonArray{QStringLiteral("#0000ff"), QStringLiteral("#0000ff"),
                          QStringLiteral("#0000ff")}));
}

// A line's edge contrasts with its colour: a dark station colour gets a light edge (a
// dark one would vanish on dark tiles), a light colour a dark edge.
TEST_F(MapPage, LineEdgesContrastWithTheirColours) {
    const struct {
        const char* Colour;
        const char* Edge;
    } cases[] = {
        {"#1b5e20", "#fff"}, {"#000075", "#fff"}, {"#ffe119", "#000"}, {"#a9a9a9", "#000"}};
    QJsonArray lines;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        lines.append(QJsonArray{1000 + i, QJsonArray{QJsonArray{50, 30, 51, 30 + i}},
                                QString::fromLatin1(cases[i].Colour), 3, 1});
    }
    const QJsonObject message{
        {QStringLiteral("version"), MapProtocolVersion},
        {QStringLiteral("parts"),
         QJsonArray{QJsonObject{{QStringLiteral("kind"), QStringLiteral("overlay")},
                                {QStringLiteral("l"), lines}}}}};
    Eval(QStringLiteral("(%1.receive(JSON.stringify(%2)), 0)")
             .arg(Page, QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact))));
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].Colour);
        EXPECT_EQ(Eval(QStringLiteral("%1.lines.get(%2).options.color").arg(Page).arg(1000 + i))
                      .toString(),
                  QString::fromLatin1(cases[i].Colour));
        EXPECT_EQ(Eval(QStringLiteral("%1.edges.get(%2).options.color").arg(Page).arg(1000 + i))
                      .toString(),
                  QString::fromLatin1(cases[i].Edge));
    }
}

// A local archive's tiles on the page: over the base map and under online tiles, zoom
// bounded by the archive while it is the only tile layer, a tile it lacks or cannot decode
// left empty (no broken image), its name in the layer control as text, and the control
// switching it off.
TEST_F(MapPage, ArchiveTilesShowBetweenBaseMapAndOnlineTilesWithALayerControl) {
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("area.mbtiles"));
    const QString hostile = QStringLiteral("<img src=x onerror=\"window.hit=1\">Мапа");
    {
        TMbTilesFixture db(file);
        db.Meta(QStringLiteral("name"), hostile);
        db.Meta(QStringLiteral("minzoom"), QStringLiteral("5"));
        db.Meta(QStringLiteral("maxzoom"), QStringLiteral("6"));
        const QByteArray magenta = SolidImage(Qt::magenta, "PNG");
        for (int x = 14; x <= 23; ++x)
            for (int y = 7; y <= 14; ++y) {
                if (x == 19 && y == 10)
                    continue; // a tile the archive lacks
                const QByteArray data = x == 17 && y == 10
                                            ? SolidImage(Qt::magenta, "JPEG").left(300) // broken
                                            : magenta;
                db.Tile(5, x, 31 - y, data);
            }
    }
    TMbTilesLayer layer(std::make_unique<TMbTiles>(file));
    FMap.SetTileArchive(layer.MapLayer());
    ASSERT_TRUE(Drawn());
    Eval(QStringLiteral("(%1.map.setView([50.45, 30.52], 5, {animate: false}), 0)").arg(Page));
    ASSERT_TRUE(WaitFor([this] {
        return Eval(QStringLiteral("%1.archive() !== null && !%1.archive().isLoading()").arg(Page))
            .toBool();
    }));
    const QJsonObject state =
        Eval(QStringLiteral(
                 "(() => { const m = %1.map, tiles = [...m.getPane('archive')"
                 ".querySelectorAll('img')], z = (p) => +getComputedStyle(m.getPane(p)).zIndex;"
                 " return {tiles: tiles.length,"
                 " broken: tiles.filter((t) => !t.complete || t.naturalWidth === 0).length,"
                 " empty: tiles.filter((t) => t.naturalWidth === 1).length,"
                 " base: z('basemap'), archive: z('archive'), online: z('tilePane'),"
                 " minZoom: m.getMinZoom(), maxZoom: m.getMaxZoom(),"
                 " names: [...m.getContainer().querySelectorAll("
                 "'.leaflet-control-layers-overlays label')].map((l) => l.textContent.trim()),"
                 " images: m.getContainer().querySelectorAll('.leaflet-control-layers img')"
                 ".length, hit: window.hit === undefined ? 0 : 1}; })()")
                 .arg(Page))
            .toObject();
    EXPECT_GE(state[QStringLiteral("tiles")].toInt(), 12) << "the view is covered with tiles";
    EXPECT_EQ(state[QStringLiteral("broken")].toInt(), 0) << "no broken image";
    EXPECT_EQ(state[QStringLiteral("empty")].toInt(), 2) << "the missing and the broken tile";
    EXPECT_LT(state[QStringLiteral("base")].toInt(), state[QStringLiteral("archive")].toInt());
    EXPECT_LT(state[QStringLiteral("archive")].toInt(), state[QStringLiteral("online")].toInt());
    EXPECT_EQ(state[QStringLiteral("minZoom")].toInt(), 5);
    EXPECT_EQ(state[QStringLiteral("maxZoom")].toInt(), 6);
    EXPECT_EQ(state[QStringLiteral("names")].toArray(),
              QJsonArray({QStringLiteral("Базова мапа"), hostile}));
    EXPECT_EQ(state[QStringLiteral("images")].toInt(), 0) << "the name is text, never markup";
    EXPECT_EQ(state[QStringLiteral("hit")].toInt(), 0);

    // Drawn on screen: magenta tiles over most of the view.
    const auto magentaShare = [](const QImage& image) {
        qint64 hits = 0;
        for (int y = 0; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 4) {
                const QRgb c = image.pixel(x, y);
                hits += qRed(c) > 200 && qBlue(c) > 200 && qGreen(c) < 60;
            }
        return double(hits) / ((image.height() / 4) * (image.width() / 4));
    };
    EXPECT_TRUE(WaitFor([&] { return magentaShare(FView->grab().toImage()) > 0.5; }));

    // The control switches the archive off; the view's zoom is no longer bounded by it.
    Eval(QStringLiteral("[...%1.map.getContainer().querySelectorAll("
                        "'.leaflet-control-layers-overlays input')][1].click()")
             .arg(Page));
    const QJsonObject off =
        Eval(QStringLiteral("({on: %1.map.hasLayer(%1.archive()), maxZoom: %1.map.getMaxZoom()})")
                 .arg(Page))
            .toObject();
    EXPECT_FALSE(off[QStringLiteral("on")].toBool());
    EXPECT_FALSE(off[QStringLiteral("maxZoom")].toInt() == 6);

    // With online tiles too: three layers, the online ones last; removing the archive leaves
    // the base map and the online tiles.
    Open(QStringLiteral("https://127.0.0.1:9/{z}/{x}/{y}.png"));
    const QString names = QStringLiteral(
        "[...%1.map.getContainer().querySelectorAll('.leaflet-control-layers-overlays label')]"
        ".map((l) => l.textContent.trim())");
    EXPECT_EQ(Eval(names.arg(Page)).toArray(),
              QJsonArray({QStringLiteral("Базова мапа"), hostile, QStringLiteral("Онлайн-мапа")}));
    EXPECT_EQ(Eval(QStringLiteral("%1.map.getMaxZoom()").arg(Page)).toInt(), 19);
    // An archive named like another layer is an entry of its own.
    TMapTileLayer namesake = layer.MapLayer();
    namesake.Name = QStringLiteral("Онлайн-мапа");
    FMap.SetTileArchive(namesake);
    ASSERT_TRUE(Drawn());
    EXPECT_EQ(Eval(names.arg(Page)).toArray(),
              QJsonArray({QStringLiteral("Базова мапа"), QStringLiteral("Онлайн-мапа"),
                          QStringLiteral("Онлайн-мапа")}));
    FMap.SetTileArchive(std::nullopt);
    ASSERT_TRUE(Drawn());
    EXPECT_TRUE(Eval(QStringLiteral("%1.archive() === null").arg(Page)).toBool());
    EXPECT_EQ(Eval(names.arg(Page)).toArray(),
              QJsonArray({QStringLiteral("Базова мапа"), QStringLiteral("Онлайн-мапа")}));
}

// The seam of layer kinds, both ways: a part of a kind the page lacks is refused (and the
// program told) while the message's other parts apply; a message of another version is
// refused whole; the program logs and ignores a page message it does not understand; a
// kind another script registers gets its state from the program.
TEST_F(MapPage, LayerKindsUnknownToEitherSideAreRefusedWithAClearError) {
    TWarnings warnings;
    Eval(QStringLiteral(
             "(%1.receive(JSON.stringify({version: 2, parts: [{kind: 'nonesuch', clear: 1},"
             " {kind: 'overlay', clear: 0, icons: ['x'], m: [[9001, 50, 30, 't', 0, 1, null, "
             "0]]}]})),"
             " 0)")
             .arg(Page));
    Eval(QStringLiteral("(%1.receive(JSON.stringify({version: 3, parts: [{kind: 'overlay',"
                        " clear: 0, icons: ['x'], m: [[9002, 50, 30, 't', 0, 1, null, 0]]}]})),"
                        " %1.receive('not json'), 0)")
             .arg(Page));
    EXPECT_TRUE(WaitFor([&] {
        return warnings.Has(QStringLiteral("layer kind \"nonesuch\" not understood")) &&
               warnings.Has(QStringLiteral("protocol version 3 refused")) &&
               warnings.Has(QStringLiteral("not JSON"));
    })) << warnings.Texts.join(u'\n').toStdString();
    EXPECT_EQ(Eval(QStringLiteral("[%1.markers.has(9001), %1.markers.has(9002)]").arg(Page)),
              (QJsonArray{true, false}))
        << "the known part of the first message applies; nothing of the second";

    const int drawn = FView->DrawnBatch();
    Eval(QStringLiteral("(%1.post({kind: 'drawn', seq: 99999, version: 1}),"
                        " %1.post({kind: 'bogus'}), 0)")
             .arg(Page));
    EXPECT_TRUE(WaitFor([&] {
        return warnings.Has(QStringLiteral("not of protocol version 2")) &&
               warnings.Has(QStringLiteral("message of unknown kind ignored"));
    })) << warnings.Texts.join(u'\n').toStdString();
    EXPECT_EQ(FView->DrawnBatch(), drawn) << "a refused message changes nothing";

    // A new kind: one entry in the page's table, its state from the program.
    static constexpr TMapLayerKind Probe("probe");
    Eval(QStringLiteral("(%1.registerLayerKind('probe', {apply: (p) => { window.probe ="
                        " p.clear ? (p.value || 'cleared') : 'kept'; }, clear: () => {"
                        " window.probe = 'cleared'; }}), 0)")
             .arg(Page));
    FMap.SetLayerState(Probe, "\"value\":\"x<b>\"");
    ASSERT_TRUE(Drawn());
    EXPECT_EQ(Eval(QStringLiteral("window.probe")).toString(), QStringLiteral("x<b>"));
    FMap.SetLayerState(Probe, {});
    ASSERT_TRUE(Drawn());
    EXPECT_EQ(Eval(QStringLiteral("window.probe")).toString(), QStringLiteral("cleared"));
}

// The page's words come from the program, in its language, and again on a change of it.
TEST_F(MapPage, PageWordsComeFromTheProgram) {
    const QJsonObject texts = Eval(QStringLiteral("%1.texts()").arg(Page)).toObject();
    const QHash<QString, QString> expected = TWebMapView::PageTexts();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        EXPECT_EQ(texts[it.key()].toString(), it.value()) << it.key().toStdString();
    }
    EXPECT_EQ(expected.value(QStringLiteral("baseMap")), QStringLiteral("Базова мапа"));
    Eval(QStringLiteral("(%1.texts().baseMap = 'stale', 0)").arg(Page));
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(FView.get(), &change);
    EXPECT_TRUE(WaitFor([this] {
        return Eval(QStringLiteral("%1.texts().baseMap").arg(Page)).toString() ==
               QStringLiteral("Базова мапа");
    })) << "sent again on a change of language";
}

// Many redraws of a 46-bearing command with info boxes, station colours and labels leave
// the page's JavaScript heap and its document where they were (base-map tiles come and go
// with the network, so they are not counted). The page gets the program's
// own two redraws (all 46 rows, then 2 of them) in turn, a frame drawn after every ten.
TEST_F(MapPage, RedrawsLeaveTheHeapWhereItWas) {
    FOverlays.edLodvarDistPropertiesEditValueChanged(150000);
    for (int i = 0; i < 46; ++i) {
        FLodvars.Rows << LodvarRow(46 + (i % 9), 24 + (i * 7) % 23, (i * 37) % 360,
                                   QStringLiteral("АРМ-%1").arg(i % 12),
                                   QStringLiteral("примітка %1 ").arg(i).repeated(3));
        FLodvars.Rows.last()[QStringLiteral("id")] = i + 1;
        FLodvars.Selected << i;
    }
    FOverlays.SetStationColorsEnabled(true);
    QByteArray last;
    QObject::connect(&FMap, &TWebMap::BatchReady, &FMap,
                     [&last](const QByteArray& batch) { last = batch; });
    FOverlays.tvLodvarsSelectionChanged();
    ASSERT_TRUE(Drawn());
    const QByteArray all = last;
    FLodvars.Selected = {0, 1};
    FOverlays.tvLodvarsSelectionChanged();
    ASSERT_TRUE(Drawn());
    const QByteArray two = last;
    ASSERT_EQ(Eval(QStringLiteral("%1.markers.size").arg(Page)).toInt(), 2);
    Eval(QStringLiteral("(window.redraws = [%1, %2], 0)")
             .arg(QString::fromUtf8(all), QString::fromUtf8(two)));

    // n redraws, then window.redrawn is n; each message once more without its number.
    const QString run = QStringLiteral(
        "(window.redrawn = -1, (async () => { const texts = window.redraws.map((m) =>"
        " { const c = Object.assign({}, m); delete c.seq; return JSON.stringify(c); });"
        " for (let i = 0; i < COUNT; ++i) { window.lodvarPage.receive(texts[i % 2]);"
        " if (i % 10 === 9) await new Promise((r) => requestAnimationFrame(r)); }"
        " window.redrawn = COUNT; })(),"
        " 0)");
    const QString measure =
        QStringLiteral("(() => { gc(); return {heap: performance.memory.usedJSHeapSize,"
                       " nodes: document.querySelectorAll('*:not(.leaflet-tile-pane *)')"
                       ".length}; })()");
    const auto redraw = [&](int n) {
        Eval(QString(run).replace(QStringLiteral("COUNT"), QString::number(n)));
        return WaitFor([&] { return Eval(QStringLiteral("window.redrawn")).toInt() == n; }, 600000);
    };
    // A thousand take a quarter of an hour on a loaded machine; the growth per redraw this
    // bounds is what a thousand would multiply.
    constexpr int Redraws = 200;
    ASSERT_TRUE(redraw(20)); // the page's own caches warm up
    // Leaflet takes a closed label out of the document 200 ms after it fades.
    const auto settled = [&] {
        const QDeadlineTimer fade(400);
        WaitFor([&fade] { return fade.hasExpired(); });
        return Eval(measure).toObject();
    };
    const QJsonObject before = settled();
    ASSERT_GT(before[QStringLiteral("heap")].toDouble(), 0) << "the heap figures are there";
    ASSERT_TRUE(redraw(Redraws));
    const QJsonObject after = settled();
    const double grown =
        after[QStringLiteral("heap")].toDouble() - before[QStringLiteral("heap")].toDouble();
    EXPECT_LT(grown, 0.3 * 1024 * 1024) << "bytes: a thousand redraws would stay within 1.5 MB";
    EXPECT_EQ(after[QStringLiteral("nodes")].toInt(), before[QStringLiteral("nodes")].toInt())
        << "no element left behind";
    EXPECT_EQ(Eval(QStringLiteral("%1.markers.size").arg(Page)).toInt(), 2);
    EXPECT_EQ(Eval(QStringLiteral("%1.labels.size").arg(Page)).toInt(), 2);
}

// An intersection at the point with its two bearings from fixed stations, and its notes.
QVariantMap IntersectionRow(double lat, double lng, const QString& note) {
    QVariantMap row = {{QStringLiteral("i_x"), lat},           {QStringLiteral("i_y"), lng},
                       {QStringLiteral("_u1_x"), 50.0},        {QStringLiteral("_u1_y"), 30.0},
                       {QStringLiteral("_u2_x"), 50.0},        {QStringLiteral("_u2_y"), 32.0},
                       {QStringLiteral("_lodvar1"), 45},       {QStringLiteral("_lodvar2"), 315},
                       {QStringLiteral("_lodvar1_note"), note}};
    for (const char* field :
         {"_arm1_name", "_arm2_name", "_unit1_name", "_unit2_name", "_lodvar2_note"}) {
        row[QString::fromLatin1(field)] = QString::fromLatin1(field);
    }
    return row;
}

// [left, top, right, bottom] of every info box on screen; a folded box is not on screen.
const QString ShownBoxes = QStringLiteral(
    "[...document.querySelectorAll('.lodvar-info')].filter(e => e.offsetParent !== null)"
    ".map(e => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; "
    "})");

// Opens every folded pile of info boxes.
const QString OpenEveryFold =
    QStringLiteral("(() => { for (let e; (e = document.querySelector('.lodvar-fold'));) e.click(); "
                   "return 0; })()");

// Pairs of boxes that cover one another.
int Overlaps(const QJsonArray& boxes) {
    int overlaps = 0;
    for (int i = 0; i < boxes.size(); ++i) {
        for (int j = i + 1; j < boxes.size(); ++j) {
            const QJsonArray a = boxes[i].toArray();
            const QJsonArray b = boxes[j].toArray();
            overlaps += a[0].toDouble() < b[2].toDouble() && b[0].toDouble() < a[2].toDouble() &&
                        a[1].toDouble() < b[3].toDouble() && b[1].toDouble() < a[3].toDouble();
        }
    }
    return overlaps;
}

// Long notes wrap at a reading width, and the intersections' info boxes, drawn close
// together, do not cover one another.
TEST_F(MapPage, InfoBoxesWrapAndIntersectionBoxesDoNotOverlap) {
    FOverlays.edLodvarDistPropertiesEditValueChanged(100000);
    const QString longNote = QStringLiteral("довга примітка оператора ").repeated(12);
    for (int i = 0; i < 6; ++i) {
        FIntersections.Rows << IntersectionRow(50.5 + i * 0.002, 31.0 + i * 0.002,
                                               i == 0 ? longNote : QStringLiteral("коротко"));
        FIntersections.Selected << i;
    }
    FOverlays.tvIntersectionsSelectionChanged();
    ASSERT_TRUE(Drawn());
    Eval(QStringLiteral("(%1.map.setView([50.505, 31.005], 9, {animate: false}), 0)").arg(Page));
    ASSERT_TRUE(Drawn());
    // Boxes pushed far from their markers fold; open every count to see them all.
    Eval(OpenEveryFold);
    const QJsonArray boxes =
        Eval(QStringLiteral("[...document.querySelectorAll('.lodvar-info')].map(e => {"
                            " const r = e.getBoundingClientRect();"
                            " return [r.left, r.top, r.right, r.bottom]; })"))
            .toArray();
    ASSERT_EQ(boxes.size(), 6);
    const double em = 12; // the boxes' font size, pixels
    const QJsonArray first = boxes[0].toArray();
    EXPECT_LE(first[2].toDouble() - first[0].toDouble(), 22 * em + 12) << "wrapped, not a line";
    EXPECT_GT(first[3].toDouble() - first[1].toDouble(), 4 * em) << "over several lines";
    EXPECT_EQ(Overlaps(boxes), 0);
}

// Thirty intersections on one spot: the boxes that would be pushed far from their markers
// fold into a count on the box they met; the counts and the shown boxes add up to thirty,
// and a click on a count opens its pile, still without covering one another. A new
// drawing folds them again.
TEST_F(MapPage, ClusteredInfoBoxesFoldIntoACountThatOpensOnClick) {
    FOverlays.edLodvarDistPropertiesEditValueChanged(100000);
    for (int i = 0; i < 30; ++i) {
        FIntersections.Rows << IntersectionRow(50.5, 31.0 + (i % 2) * 0.0005,
                                               QStringLiteral("засічка %1").arg(i));
        FIntersections.Selected << i;
    }
    FOverlays.tvIntersectionsSelectionChanged();
    ASSERT_TRUE(Drawn());
    Eval(QStringLiteral("(%1.map.setView([50.5, 31.0], 9, {animate: false}), 0)").arg(Page));
    ASSERT_TRUE(Drawn());
    const auto shownAndFolded = [this] {
        const QJsonArray counts =
            Eval(QStringLiteral("[...document.querySelectorAll('.lodvar-fold')]"
                                ".map(e => Number(e.textContent.slice(1)))"))
                .toArray();
        int folded = 0;
        for (const QJsonValue& c : counts) {
            folded += c.toInt();
        }
        return std::pair{Eval(ShownBoxes).toArray(), folded};
    };
    const auto [shown, folded] = shownAndFolded();
    EXPECT_GT(folded, 0) << "a pile of thirty does not fit within reach of the spot";
    EXPECT_GE(shown.size(), 2);
    EXPECT_EQ(shown.size() + folded, 30);
    EXPECT_EQ(Overlaps(shown), 0);

    Eval(QStringLiteral("(document.querySelector('.lodvar-fold').click(), 0)"));
    const auto [opened, left] = shownAndFolded();
    EXPECT_GT(opened.size(), shown.size()) << "the pile opened";
    EXPECT_EQ(opened.size() + left, 30);
    EXPECT_EQ(Overlaps(opened), 0);

    FOverlays.tvIntersectionsSelectionChanged();
    ASSERT_TRUE(Drawn());
    EXPECT_EQ(Eval(ShownBoxes).toArray().size(), shown.size()) << "folded again";
}

// Stations' own info boxes are placed first, and the intersections' boxes drawn among
// them move around them as around each other: no box covers another, whatever its layer,
// and a station box that covers no other station's box stays by its station, unfolded.
TEST_F(MapPage, IntersectionBoxesKeepClearOfStationBoxes) {
    FOverlays.edLodvarDistPropertiesEditValueChanged(100000);
    for (int i = 0; i < 6; ++i) {
        FIntersections.Rows << IntersectionRow(50.5 + (i % 3) * 0.1, 31.0 + (i / 3) * 0.002,
                                               QStringLiteral("засічка %1").arg(i));
        FIntersections.Selected << i;
    }
    FOverlays.tvIntersectionsSelectionChanged();
    // Stations drawn after the intersections, as the window's station markers come.
    for (int i = 0; i < 3; ++i) {
        TMapMarker& station = FMap.AddMarker({50.5 + i * 0.1, 31.0}, QStringLiteral("Пост"),
                                             AntennaIconURL(), StationsLayer());
        station.AddOverlayView(QStringLiteral("Пост-0%1 Бор").arg(i + 1));
    }
    ASSERT_TRUE(Drawn());
    for (const int zoom : {9, 11}) {
        SCOPED_TRACE(zoom);
        Eval(QStringLiteral("(%1.map.setView([50.6, 31.0], %2, {animate: false}), 0)")
                 .arg(Page)
                 .arg(zoom));
        ASSERT_TRUE(Drawn());
        Eval(OpenEveryFold);
        const QJsonArray shown = Eval(ShownBoxes).toArray();
        EXPECT_EQ(shown.size(), 9) << "three stations and six intersections, none folded";
        EXPECT_EQ(Overlaps(shown), 0);
        const QJsonArray stationShifts =
            Eval(QStringLiteral("[...document.querySelectorAll('.lodvar-info')]"
                                ".filter(e => e.textContent.startsWith('Пост'))"
                                ".map(e => e.style.marginTop || '0px')"))
                .toArray();
        ASSERT_EQ(stationShifts.size(), 3);
        for (const QJsonValue& shift : stationShifts) {
            EXPECT_EQ(shift.toString(), QStringLiteral("0px"))
                << "a station box stays by its station";
        }
    }
}

// The map opens on the operating area with every station in view, at a zoom within the
// archive's range (3 to 10), though the window's own fit came before the page had loaded,
// with online tiles and offline (where the archive alone limits the zoom, and bringing the
// zoom into its range must not undo the first view); outside the archive's range its
// layer shows nothing, not the tiles of an earlier zoom.
class MapPageFirstView : public testing::TestWithParam<bool> {};

TEST_P(MapPageFirstView, OpensOnEveryStationWithinTheArchiveZoomRange) {
    const bool online = GetParam();
    TPgTestServer::Instance().ExecAsSuperuser(QStringLiteral(
        "INSERT INTO lodvar.units (name, x_coord, y_coord) VALUES ('North-east', 56.5, 49.0)"));
    TDMQueries dm;
    TPgTestServer::Instance().PointAt(*dm.cnn);
    TFixtureGrid lodvars, intersections;
    TWebMap map;
    TMapOverlays overlays(
        map, *dm.qUnits, lodvars, intersections, [] { return true; }, [] { return false; });
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("corner.mbtiles"));
    {
        TMbTilesFixture db(file);
        db.Meta(QStringLiteral("minzoom"), QStringLiteral("3"));
        db.Meta(QStringLiteral("maxzoom"), QStringLiteral("10"));
        db.Tile(10, 1000, 700, SolidImage(Qt::magenta, "PNG")); // a corner with no station
    }
    TMbTilesLayer layer(std::make_unique<TMbTiles>(file));
    map.SetTileArchive(layer.MapLayer());
    overlays.FormShow(100000);
    TPgTestServer::Instance().ReloadFixtures();
    QList<TCoordinate> stations;
    for (const auto& marker : map.Markers) {
        stations << marker->Coordinate();
    }
    ASSERT_EQ(stations.size(), 4);

    TWebMapView view(map,
                     online ? QStringLiteral("https://127.0.0.1:9/{z}/{x}/{y}.png") : QString());
    view.resize(1280, 800);
    view.show();
    ASSERT_TRUE(WaitFor([&] { return map.PageLoaded(); }));
    const int seq = map.LastBatch();
    ASSERT_TRUE(WaitFor([&] { return view.DrawnBatch() >= seq; }));
    // A zoom animation would end some frames later: let it.
    {
        QEventLoop settle;
        QTimer::singleShot(500, &settle, &QEventLoop::quit);
        settle.exec();
    }
    const auto eval = [&view](const QString& expression) {
        auto result = std::make_shared<std::optional<QVariant>>();
        view.page()->runJavaScript(QStringLiteral("JSON.stringify((() => %1)())").arg(expression),
                                   [result](const QVariant& v) { *result = v; });
        EXPECT_TRUE(WaitFor([result] { return result->has_value(); }));
        return QJsonDocument::fromJson("[" + result->value_or(QVariant()).toString().toUtf8() + "]")
            .array()
            .at(0);
    };
    ASSERT_TRUE(WaitFor(
        [&] { return eval(QStringLiteral("window.lodvarPage.map.getSize().x")).toDouble() > 0; }));
    const QJsonObject shown =
        eval(QStringLiteral("(() => { const m = window.lodvarPage.map, b = m.getBounds();"
                            " return {zoom: m.getZoom(), n: b.getNorth(), e: b.getEast(),"
                            " s: b.getSouth(), w: b.getWest()}; })()"))
            .toObject();
    const double zoom = shown[QStringLiteral("zoom")].toDouble();
    EXPECT_GE(zoom, 3);
    EXPECT_LE(zoom, 10);
    for (const TCoordinate& c : stations) {
        EXPECT_LE(c.Latitude, shown[QStringLiteral("n")].toDouble());
        EXPECT_GE(c.Latitude, shown[QStringLiteral("s")].toDouble());
        EXPECT_LE(c.Longitude, shown[QStringLiteral("e")].toDouble());
        EXPECT_GE(c.Longitude, shown[QStringLiteral("w")].toDouble());
    }

    if (!online) {
        return;
    }
    // With the online tiles the view may leave the archive's range: then it shows nothing.
    const QString opacityAt = QStringLiteral("(window.lodvarPage.map.setZoom(%1, {animate: false}),"
                                             " window.lodvarPage.archive().options.opacity)");
    EXPECT_EQ(eval(opacityAt.arg(2)).toDouble(), 0) << "zoomed out below the range";
    EXPECT_EQ(eval(opacityAt.arg(5)).toDouble(), 1);
    EXPECT_EQ(eval(opacityAt.arg(12)).toDouble(), 0) << "zoomed in above the range";
}

INSTANTIATE_TEST_SUITE_P(Tiles, MapPageFirstView, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "Online" : "Offline";
                         });
