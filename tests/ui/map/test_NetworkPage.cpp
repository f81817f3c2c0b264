// The network picture on the map page in the real browser engine: the page shows the
// program's raster layers and legend, and a tile asked for through the program's URL
// scheme comes back as a PNG drawn where a bearing passes and empty elsewhere; the scheme's
// paths of any other form are not taken. A large selection of bearings of the ordinary
// view goes on the page as a raster of its own, and a click on it shows a bearing's info.
#include "EventWait.h"
#include "FixtureGrid.h"
#include "PgTestServer.h"
#include "data/uDMQueries.h"
#include "geo/DestinationPoint.h"
#include "platform/MessageBox.h"
#include "tiles/NetworkPicture.h"
#include "ui/map/MapOverlays.h"
#include "ui/map/NetworkPage.h"
#include "ui/map/NetworkTiles.h"
#include "ui/map/WebMap.h"
#include "ui/map/WebMapView.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebChannel>
#include <QWebEnginePage>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr double LineMetres = 200000;
const TCoordinate Station{50, 30};
constexpr int Degrees = 60;
constexpr int Zoom = 9;

TEST(NetworkTilesPaths, OnlyItsOwnPathsAreTaken) {
    const struct {
        const char* Name;
        const char* Path;
    } cases[] = {
        {"another layer kind", "/tiles/1/2/3/4"},
        {"no extension", "/network/0000000000000001/1/0/0"},
        {"short key", "/network/01/1/0/0.png"},
        {"key not hex", "/network/000000000000000g/1/0/0.png"},
        {"negative column", "/network/0000000000000001/1/-1/0.png"},
        {"a part too many", "/network/0000000000000001/1/0/0/0.png"},
        {"a number with a sign", "/network/0000000000000001/+1/0/0.png"},
    };
    for (const auto& c : cases) {
        bool answered = false;
        EXPECT_FALSE(TNetworkTiles::Serve(QString::fromLatin1(c.Path), nullptr,
                                          [&](const QByteArray&) { answered = true; }))
            << c.Name;
        EXPECT_FALSE(answered) << c.Name;
    }
}

class NetworkPage : public testing::Test {
protected:
    void SetUp() override {
        TBearingSetBuilder builder;
        builder.AddStation(1, QStringLiteral("Alpha"), Station.Latitude, Station.Longitude);
        builder.AddBearing(1, 1, 0, Degrees, 0, 0);
        FData = MakeNetworkData(builder.Finish(), LineMetres, 10);
        FLayers = MakeNetworkLayers(FData, {}, {});
        FTiles.Offer({FLayers.Bearings});

        QObject::connect(&FPage, &TNetworkPage::Ready, [this] { FReady = true; });
        FView = std::make_unique<TWebMapView>(FMap, QString());
        FView->page()->webChannel()->registerObject(QStringLiteral("lodvarNetwork"), &FPage);
        FView->resize(800, 600);
        FView->show();
        ASSERT_TRUE(WaitFor([this] { return FMap.PageLoaded(); })) << "page did not load";
        // The page listens to the state from its report on.
        ASSERT_TRUE(WaitFor([this] { return FReady; })) << "the network script did not start";
    }

    QJsonValue Eval(const QString& expression) { return EvalInPage(*FView->page(), expression); }

    // The greatest opacity in the 5 x 5 pixels around (x, y) of the image at the URL, as the
    // page loads it; -1 when it does not load.
    int AlphaAround(const QString& url, int x, int y) {
        Eval(QStringLiteral("(window.lodvarProbe = undefined, (() => {"
                            " const img = new Image();"
                            " img.onload = () => { const c = document.createElement('canvas');"
                            "  c.width = 256; c.height = 256; const g = c.getContext('2d');"
                            "  g.drawImage(img, 0, 0);"
                            "  const d = g.getImageData(%2 - 2, %3 - 2, 5, 5).data; let a = 0;"
                            "  for (let i = 3; i < d.length; i += 4) a = Math.max(a, d[i]);"
                            "  window.lodvarProbe = a; };"
                            " img.onerror = () => { window.lodvarProbe = -1; };"
                            " img.src = '%1'; })(), 0)")
                 .arg(url)
                 .arg(x)
                 .arg(y));
        int alpha = -2;
        EXPECT_TRUE(WaitFor([&] {
            const QJsonValue v = Eval(QStringLiteral("window.lodvarProbe"));
            alpha = v.isDouble() ? v.toInt() : -2;
            return v.isDouble();
        }));
        return alpha;
    }

    TWebMap FMap;
    TNetworkTiles FTiles;
    TNetworkPage FPage;
    TNetworkData FData;
    TNetworkLayers FLayers;
    std::unique_ptr<TWebMapView> FView;
    bool FReady = false;
};

// A tile through the scheme: drawn where the bearing passes, empty beside it and for a key
// no longer offered.
TEST_F(NetworkPage, TilesComeThroughTheScheme) {
    const TCoordinate along = DestinationPoint(Station, Degrees, LineMetres / 2);
    const TWorldPoint world = WorldOf(along.Latitude, along.Longitude);
    const double px = world.X * WorldPixels(Zoom), py = world.Y * WorldPixels(Zoom);
    const int tx = int(px / 256), ty = int(py / 256);
    const int x = int(px) - tx * 256, y = int(py) - ty * 256;
    const auto urlOf = [&](quint64 key) {
        return TNetworkTiles::UrlTemplate(key)
            .replace(QStringLiteral("{z}"), QString::number(Zoom))
            .replace(QStringLiteral("{x}"), QString::number(tx))
            .replace(QStringLiteral("{y}"), QString::number(ty));
    };
    const quint64 key = FLayers.Bearings->Key();
    const struct {
        const char* Name;
        QString Url;
        int X, Y;
        bool Drawn;
    } cases[] = {
        {"on the line", urlOf(key), x, y, true},
        {"beside the line", urlOf(key), (x + 128) % 256, (y + 128) % 256, false},
        {"a key no longer offered", urlOf(key + 1), x, y, false},
    };
    for (const auto& c : cases) {
        const int alpha = AlphaAround(c.Url, c.X, c.Y);
        ASSERT_GE(alpha, 0) << c.Name << ": the tile did not load";
        EXPECT_EQ(alpha > 0, c.Drawn) << c.Name << ": alpha " << alpha;
    }
}

// The program's state puts the layers on the page and its legend's texts in the legend;
// an empty state takes both away.
TEST_F(NetworkPage, ShowsTheLayersAndTheLegend) {
    const QString url = TNetworkTiles::UrlTemplate(FLayers.Bearings->Key());
    const QJsonObject state{
        {QStringLiteral("layers"), QJsonArray{QJsonArray{url, 1.0}}},
        {QStringLiteral("legend"),
         QJsonObject{{QStringLiteral("title"), QStringLiteral("Щільність <b>")},
                     {QStringLiteral("rows"),
                      QJsonArray{QJsonArray{QStringLiteral("0.5"), QStringLiteral("#44015480")}}},
                     {QStringLiteral("note"), QStringLiteral("01.11.2026")}}}};
    emit FPage.state(QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact)));
    ASSERT_TRUE(WaitFor([&] {
        return Eval(QStringLiteral("window.lodvarPage.network.layers()")).toArray() ==
               QJsonArray{url};
    }));
    const QString legend =
        Eval(QStringLiteral("document.querySelector('.leaflet-bottom.leaflet-left .lodvar-legend')"
                            ".textContent"))
            .toString();
    EXPECT_TRUE(legend.contains(QStringLiteral("Щільність <b>"))) << legend.toStdString();
    EXPECT_TRUE(legend.contains(QStringLiteral("01.11.2026"))) << legend.toStdString();
    EXPECT_EQ(Eval(QStringLiteral("document.querySelectorAll('.leaflet-pane.leaflet-network-pane "
                                  "img.leaflet-tile').length > 0"))
                  .toBool(),
              true);
    // The page reports its view.
    EXPECT_TRUE(WaitFor([this] { return FPage.View().Valid(); }));

    emit FPage.state(QStringLiteral("{\"layers\":[],\"legend\":null}"));
    ASSERT_TRUE(WaitFor([&] {
        return Eval(QStringLiteral("window.lodvarPage.network.layers()")).toArray().isEmpty();
    }));
    EXPECT_EQ(Eval(QStringLiteral("document.querySelector('.leaflet-bottom.leaflet-left "
                                  ".lodvar-legend') === null"))
                  .toBool(),
              true);
}

// The window's map operations with the raster addition on, over the real units query: a
// selection above the threshold shows its raster on the page and no bearing lines, a click
// on a line answers with its bearing's info box, and a small selection takes the raster
// away again.
class SelectionRasterPage : public testing::Test {
protected:
    static void SetUpTestSuite() { TPgTestServer::Instance(); }

    void SetUp() override {
        TPgTestServer::Instance().PointAt(*FDm.cnn);
        for (const int degrees : {Degrees, 120, 200, 300})
            FLodvars.Rows.append({{QStringLiteral("unit_x_coord"), Station.Latitude},
                                  {QStringLiteral("unit_y_coord"), Station.Longitude},
                                  {QStringLiteral("lodvar"), degrees},
                                  {QStringLiteral("arm_name"), QStringLiteral("АРМ-1")},
                                  {QStringLiteral("note"), QStringLiteral("n")},
                                  {QStringLiteral("id"), degrees}});
        QObject::connect(&FOverlays.SelectionRaster().Page(), &TNetworkPage::Ready,
                         [this] { FReady = true; });
        FView = std::make_unique<TWebMapView>(FMap, QString());
        FView->page()->webChannel()->registerObject(QStringLiteral("lodvarSelection"),
                                                    &FOverlays.SelectionRaster().Page());
        FView->resize(800, 600);
        FView->show();
        ASSERT_TRUE(WaitFor([this] { return FMap.PageLoaded(); })) << "page did not load";
        ASSERT_TRUE(WaitFor([this] { return FReady; })) << "the raster script did not start";
        FOverlays.FormShow(LineMetres);
        FOverlays.SetRasterThreshold(3);
        FOverlays.SetRasterForLargeSelections(true);
    }

    QJsonValue Eval(const QString& expression) { return EvalInPage(*FView->page(), expression); }
    QJsonArray ShownLayers() {
        return Eval(QStringLiteral("window.lodvarPage.selection.layers()")).toArray();
    }

    TDMQueries FDm;
    TWebMap FMap;
    TFixtureGrid FLodvars;
    TFixtureGrid FIntersections;
    MessageRecorder FMessages;
    TMapOverlays FOverlays{FMap,           *FDm.qUnits,          FLodvars,
                           FIntersections, [] { return false; }, [] { return true; }};
    std::unique_ptr<TWebMapView> FView;
    bool FReady = false;
};

TEST_F(SelectionRasterPage, ALargeSelectionIsShownAsARasterAndAnswersClicks) {
    FLodvars.Selected = {0, 1, 2, 3};
    FOverlays.tvLodvarsSelectionChanged();
    ASSERT_TRUE(FOverlays.SelectionRaster().Shown());
    const QString url = TNetworkTiles::UrlTemplate(FOverlays.SelectionRaster().Layer()->Key());
    ASSERT_TRUE(WaitFor([&] { return ShownLayers() == QJsonArray{url}; }));
    EXPECT_TRUE(WaitFor([&] {
        return Eval(QStringLiteral("document.querySelectorAll('.leaflet-selection-pane "
                                   "img.leaflet-tile-loaded').length > 0"))
            .toBool();
    })) << "its tiles load";
    EXPECT_TRUE(WaitFor([&] {
        return FOverlays.SelectionRaster().Page().LoadedLayers() == QStringList{url};
    })) << "the page reports them loaded";
    // Shown at once: no tile is held back by a fade.
    EXPECT_EQ(Eval(QStringLiteral("[...document.querySelectorAll('.leaflet-selection-pane "
                                  "img.leaflet-tile')].every((t) => t.style.opacity === '')"))
                  .toBool(),
              true);
    EXPECT_EQ(FMap.Polylines.Count(), 0) << "no bearing line drawn as a vector";

    const TCoordinate along = DestinationPoint(Station, Degrees, LineMetres / 2);
    Eval(QStringLiteral("(window.lodvarPage.map.setView([%1, %2], %3, {animate: false}),"
                        " window.lodvarPage.map.fire('click', {latlng: L.latLng(%1, %2)}), 0)")
             .arg(along.Latitude, 0, 'f', 8)
             .arg(along.Longitude, 0, 'f', 8)
             .arg(Zoom));
    QString popup;
    EXPECT_TRUE(WaitFor([&] {
        popup = Eval(QStringLiteral("(document.querySelector('.leaflet-popup-content') || "
                                    "{innerHTML: ''}).innerHTML"))
                    .toString();
        return !popup.isEmpty();
    })) << "no info box";
    EXPECT_TRUE(popup.contains(QStringLiteral("Пеленг:<b>%1</b>").arg(Degrees)))
        << popup.toStdString();

    FLodvars.Selected = {0, 1};
    FOverlays.tvLodvarsSelectionChanged();
    EXPECT_TRUE(WaitFor([&] { return ShownLayers().isEmpty(); })) << "back to vector lines";
    EXPECT_FALSE(FOverlays.SelectionRaster().Shown());
}

} // namespace
