// The map model without a browser: its lists and items, and what it sends to the page and
// when (one batch per outermost update, nothing before the load, view requests dropped
// before it).
#include "BatchRecorder.h"
#include "ui/map/WebMap.h"

#include <QStringList>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

const TCoordinate Kyiv{50.45, 30.52};
const TCoordinate Lviv{49.84, 24.03};

} // namespace

// Each item kind keeps its own list, indexable in the order of adding, and hands back a reference
// to the item it adds. Ids are unique across kinds, as the line's id differing from the first
// marker's shows.
TEST(WebMap, ItemsKeepOrderAndProperties) {
    TWebMap map;
    TMapMarker& first = map.AddMarker(Kyiv, QStringLiteral("a"), QStringLiteral("u1"));
    TMapMarker& second = map.AddMarker(Lviv, QStringLiteral("b"), QStringLiteral("u2"));
    EXPECT_EQ(&map.Markers.Last(), &second);
    EXPECT_EQ(&map.Markers[0], &first);
    // A fresh marker starts with data integer 0, visible and without an info box.
    EXPECT_EQ(first.DataInteger(), 0);
    EXPECT_TRUE(first.Visible());
    EXPECT_EQ(first.OverlayView(), nullptr);

    TMapOverlayView& info = second.AddOverlayView(QStringLiteral("<b>x</b>"));
    EXPECT_EQ(second.OverlayView(), &info);
    EXPECT_TRUE(info.Visible());
    // A second AddOverlayView gives back the box the marker already has and replaces its text
    // rather than adding another.
    EXPECT_EQ(&second.AddOverlayView(QStringLiteral("y")), &info) << "at most one info box";
    EXPECT_EQ(info.Text(), QStringLiteral("y"));

    TMapPolyline& line = map.AddPolyline({Kyiv, Lviv}, false);
    EXPECT_EQ(line.Coordinates().size(), 2);
    EXPECT_FALSE(line.Closed());
    EXPECT_FALSE(line.Geodesic());
    EXPECT_NE(line.Id(), first.Id());

    // Clearing one list leaves the other kinds alone: the polyline is still counted after the
    // markers go.
    map.Markers.Clear();
    EXPECT_TRUE(map.Markers.IsEmpty());
    EXPECT_EQ(map.Polylines.Count(), 1) << "markers and lines clear apart";
}

// Before SetPageLoaded every change, view calls included, is held and nothing goes out. The load
// then sends one batch with everything at once.
TEST(WebMap, NothingGoesBeforeTheLoadAndEverythingAtIt) {
    TWebMap map;
    TBatchRecorder page(map);
    map.AddMarker(Kyiv, QStringLiteral("a"), QStringLiteral("u1"));
    map.AddPolyline({Kyiv, Lviv}, false).SetGeodesic(true);
    map.SetCenterCoordinate(Lviv);
    map.ZoomToBounds(Kyiv, Lviv);
    EXPECT_TRUE(page.Batches.isEmpty());

    int loaded = 0;
    // Connected just before the load, so the count sees exactly the one SetPageLoaded call.
    QObject::connect(&map, &TWebMap::Loaded, [&] { ++loaded; });
    map.SetPageLoaded();
    EXPECT_EQ(loaded, 1);
    ASSERT_EQ(page.Batches.size(), 1);
    const QJsonObject& b = page.Last();
    EXPECT_EQ(b[QStringLiteral("reset")].toInt(), 1) << "a fresh page is cleared first";
    EXPECT_EQ(b[QStringLiteral("version")].toInt(), MapProtocolVersion);
    EXPECT_EQ(TBatchRecorder::Items(b, "m").size(), 1);
    EXPECT_EQ(TBatchRecorder::Items(b, "l").size(), 1);
    // The centre and zoom calls made before the load are not replayed, so the load batch carries
    // no view operations.
    EXPECT_TRUE(b[QStringLiteral("view")].toArray().isEmpty()) << "view calls before load dropped";

    map.SetCenterCoordinate(Lviv);
    ASSERT_EQ(page.Batches.size(), 2) << "a change outside a bracket goes at once";
    // A centre operation travels as the letter "c" followed by latitude and longitude.
    const QJsonArray centre = page.Last()[QStringLiteral("view")].toArray()[0].toArray();
    EXPECT_EQ(centre, (QJsonArray{QStringLiteral("c"), Lviv.Latitude, Lviv.Longitude}));
    // A batch made only of a view change carries no item parts.
    EXPECT_TRUE(TBatchRecorder::Parts(page.Last()).isEmpty()) << "only what changed";
    EXPECT_TRUE(page.Parsed);
}

// TMapUpdate brackets nest by a depth count. Only the end of the outermost one sends, and it sends
// one batch for everything inside.
TEST(WebMap, OneBatchAtTheOutermostEndUpdate) {
    TWebMap map;
    map.SetPageLoaded();
    // The recorder is attached after the load, so the load batch is not in Batches and the count
    // below sees only the bracket's batch.
    TBatchRecorder page(map);
    {
        const TMapUpdate outer(map);
        map.Markers.Clear();
        {
            const TMapUpdate inner(map);
            map.AddMarker(Kyiv, QStringLiteral("a"), QStringLiteral("u1"));
            map.AddPolyline({Kyiv, Lviv}, false);
        }
        EXPECT_TRUE(page.Batches.isEmpty());
        // The inner bracket has ended, but the depth is still 1, so nothing has been sent yet.
        EXPECT_EQ(map.UpdateCount(), 1);
    }
    ASSERT_EQ(page.Batches.size(), 1);
    EXPECT_EQ(map.UpdateCount(), 0);

    { const TMapUpdate nothing(map); }
    EXPECT_EQ(page.Batches.size(), 1) << "an update without a change sends nothing";
    // EndUpdate with no open bracket keeps the depth at 0 instead of going below it.
    map.EndUpdate();
    EXPECT_EQ(map.UpdateCount(), 0) << "an unmatched EndUpdate is harmless";
}

// A batch describes the items as they are when the bracket closes, not the steps taken inside it.
TEST(WebMap, BatchCarriesItemsAsTheyStandAtTheEnd) {
    TWebMap map;
    map.SetPageLoaded();
    TBatchRecorder page(map);
    const QString title = QStringLiteral("Alpha | \"Пеленг\":45 \\ x\r\nsecond line");
    {
        const TMapUpdate update(map);
        map.AddMarker(Lviv, QStringLiteral("gone"), QStringLiteral("u0"));
        map.Markers.Clear();
        TMapMarker& m = map.AddMarker(Kyiv, title, QStringLiteral("https://h/p.png"));
        m.AddOverlayView(QStringLiteral("<b>i</b>")).SetVisible(false);
        m.SetVisible(false);
        map.AddMarker(Lviv, QStringLiteral("t2"), QStringLiteral("https://h/p.png"));
        TMapPolyline& l = map.AddPolyline({Kyiv, Lviv}, false);
        l.SetStrokeColor(clBlue);
        l.SetStrokeWidth(3);
        l.SetGeodesic(true);
    }
    ASSERT_EQ(page.Batches.size(), 1);
    ASSERT_TRUE(page.Parsed);
    const QJsonObject& b = page.Last();
    // The marker added and then cleared inside the bracket is never sent. The clear itself still
    // goes out, telling the page to empty the default "overlay" kind before the new items are
    // drawn.
    EXPECT_EQ(TBatchRecorder::Cleared(b), QStringList{QStringLiteral("overlay")});
    EXPECT_EQ(TBatchRecorder::Part(b, "overlay")[QStringLiteral("icons")].toArray(),
              QJsonArray{QStringLiteral("https://h/p.png")});
    const QJsonArray markers = TBatchRecorder::Items(b, "m");
    ASSERT_EQ(markers.size(), 2) << "a marker cleared within the batch is not sent";
    // A marker travels as an array: index 1 and 2 latitude and longitude, 3 the title, 5 its
    // visibility, 6 the info text or null, 7 the info box's visibility.
    const QJsonArray m = markers[0].toArray();
    EXPECT_EQ(m[1].toDouble(), Kyiv.Latitude);
    EXPECT_EQ(m[2].toDouble(), Kyiv.Longitude);
    EXPECT_EQ(m[3].toString(), title) << "text survives quotes, backslashes and line breaks";
    EXPECT_EQ(m[4].toInt(), 0);
    EXPECT_EQ(m[5].toInt(), 0) << "hidden";
    EXPECT_EQ(m[6].toString(), QStringLiteral("<b>i</b>"));
    EXPECT_EQ(m[7].toInt(), 0) << "info hidden";
    EXPECT_TRUE(markers[1].toArray()[6].isNull()) << "no info box";

    const QJsonArray line = TBatchRecorder::Items(b, "l")[0].toArray();
    // Index 1 of a line is its list of parts. Each part is a flat run of latitude, longitude
    // pairs.
    ASSERT_EQ(line[1].toArray().size(), 1) << "one part";
    const QJsonArray path = line[1].toArray()[0].toArray();
    // With geodesic on, the two given points are filled in along the great circle. More than 8
    // numbers means more than four points.
    EXPECT_GT(path.size(), 4 * 2) << "densified along the great circle";
    EXPECT_EQ(path.first().toDouble(), Kyiv.Latitude);
    EXPECT_EQ(path[1].toDouble(), Kyiv.Longitude);
    EXPECT_EQ(path[path.size() - 2].toDouble(), Lviv.Latitude);
    EXPECT_EQ(path.last().toDouble(), Lviv.Longitude);
    // TColor keeps red in the low byte, so clBlue, 0x00FF0000, comes out as #0000ff.
    EXPECT_EQ(line[2].toString(), QStringLiteral("#0000ff")) << "$00FF0000 is blue";
    EXPECT_EQ(line[3].toInt(), 3);
    EXPECT_EQ(line[4].toInt(), 0) << "not outlined";

    // Outside a bracket a change is sent at once, and only the item it touched is in the batch.
    map.Markers[0].OverlayView()->SetVisible(true);
    ASSERT_EQ(page.Batches.size(), 2);
    const QJsonArray changed = TBatchRecorder::Items(page.Last(), "m");
    ASSERT_EQ(changed.size(), 1) << "only the marker whose box changed";
    EXPECT_EQ(changed[0].toArray()[7].toInt(), 1);
}

// Each byte of the TColor is read from the low end as red, green, blue. For example, 0x00123456
// gives red 56, green 34, blue 12, hence "#563412".
TEST(WebMap, PlatformColoursBecomeCssColours) {
    struct {
        const char* name;
        TColor color;
        const char* css;
    } const cases[] = {
        {"blue", clBlue, "#0000ff"},
        {"red", clRed, "#ff0000"},
        {"green 008000", 0x00008000, "#008000"},
        {"mixed", 0x00123456, "#563412"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh map for each case, so the last batch holds only that case's single line.
        TWebMap map;
        map.SetPageLoaded();
        TBatchRecorder page(map);
        map.AddPolyline({Kyiv, Lviv}, false).SetStrokeColor(c.color);
        EXPECT_EQ(TBatchRecorder::Items(page.Last(), "l")[0].toArray()[2].toString(),
                  QString::fromLatin1(c.css));
    }
}

// After SetPageUnloaded changes are held, as before a first load. The next load sends one reset
// batch with every item, those added before and after the unload alike.
TEST(WebMap, ReloadedPageGetsEverythingAgain) {
    TWebMap map;
    map.SetPageLoaded();
    map.AddMarker(Kyiv, QStringLiteral("a"), QStringLiteral("u"));
    map.AddPolyline({Kyiv, Lviv}, false);
    map.SetPageUnloaded();
    TBatchRecorder page(map);
    map.AddMarker(Lviv, QStringLiteral("b"), QStringLiteral("u"));
    map.SetCenterCoordinate(Lviv);
    EXPECT_TRUE(page.Batches.isEmpty());
    map.SetPageLoaded();
    ASSERT_EQ(page.Batches.size(), 1);
    EXPECT_EQ(TBatchRecorder::Items(page.Last(), "m").size(), 2);
    EXPECT_EQ(TBatchRecorder::Items(page.Last(), "l").size(), 1);
    EXPECT_EQ(page.Last()[QStringLiteral("reset")].toInt(), 1);
}

// Polygons, marker rings and labels and the legend ride in the same batches as the rest,
// and only when there is something of theirs: a map that never uses them sends what it
// always sent.
TEST(WebMap, PolygonsRingsLabelsAndLegendOnlyWhenUsed) {
    // A map with only markers and lines sends no polygon list, no legend part, and marker arrays
    // of just 8 entries.
    TWebMap map;
    TBatchRecorder page(map);
    map.SetPageLoaded();
    {
        const TMapUpdate update(map);
        map.AddMarker(Kyiv, QStringLiteral("a"), QStringLiteral("u1"));
        map.AddPolyline({Kyiv, Lviv}, false);
    }
    const QJsonObject plain = page.Last();
    EXPECT_FALSE(TBatchRecorder::Part(plain, "overlay").contains(QStringLiteral("p")));
    EXPECT_TRUE(TBatchRecorder::Part(plain, "legend").isEmpty());
    const QJsonArray markers = TBatchRecorder::Items(plain, "m");
    ASSERT_EQ(markers.size(), 1);
    EXPECT_EQ(markers.at(0).toArray().size(), 8) << "no ring or label";

    {
        const TMapUpdate update(map);
        TMapPolygon& area = map.AddPolygon({Kyiv, Lviv, {49.0, 28.0}});
        area.SetStrokeColor(0x00FFFFFF);
        area.SetFillColor(0x00B27200);
        // An opacity above 100 percent reaches the page as 100, as checked at index 5 below.
        area.SetFillOpacityPercent(150); // clamped
        TMapMarker& station = map.AddMarker(Lviv, QStringLiteral("b"), QStringLiteral("u1"));
        station.SetRingColor(0x00009FE6);
        station.SetLabel(QStringLiteral("Львів \"1\""));
        map.SetLegend({{QStringLiteral("Львів \"1\""), 0x00009FE6}, {QStringLiteral("K"), clRed}});
    }
    ASSERT_TRUE(page.Parsed);
    const QJsonObject b = page.Last();
    // The legend is sent whole: the page clears it and then gets all its entries. No other kind is
    // cleared, because nothing was removed.
    EXPECT_TRUE(TBatchRecorder::Cleared(b).endsWith(QStringLiteral("legend")))
        << "a state is sent whole";
    EXPECT_EQ(TBatchRecorder::Cleared(b).size(), 1);
    const QJsonArray polygon = TBatchRecorder::Items(b, "p").at(0).toArray();
    // Three corners give 6 numbers; the polygon is not closed by repeating its first point.
    EXPECT_EQ(polygon.at(1).toArray().size(), 6);
    EXPECT_EQ(polygon.at(1).toArray().at(2).toDouble(), Lviv.Latitude);
    EXPECT_EQ(polygon.at(2).toString(), QStringLiteral("#ffffff"));
    // 0x00B27200 read from the low byte as red gives #0072b2.
    EXPECT_EQ(polygon.at(4).toString(), QStringLiteral("#0072b2"));
    EXPECT_EQ(polygon.at(5).toInt(), 100);
    const QJsonArray marker = TBatchRecorder::Items(b, "m").at(0).toArray();
    // Ring colour and label extend the marker array to indexes 8 and 9.
    EXPECT_EQ(marker.at(8).toString(), QStringLiteral("#e69f00"));
    EXPECT_EQ(marker.at(9).toString(), QStringLiteral("Львів \"1\""));
    const QJsonArray legend =
        TBatchRecorder::Part(b, "legend")[QStringLiteral("entries")].toArray();
    ASSERT_EQ(legend.size(), 2);
    EXPECT_EQ(legend.at(1).toArray().at(1).toString(), QStringLiteral("#ff0000"));

    const int sent = page.Batches.size();
    // Setting the legend to what it already is produces no batch.
    map.SetLegend(map.Legend());
    EXPECT_EQ(page.Batches.size(), sent) << "an unchanged legend sends nothing";
    map.Polygons.Clear();
    EXPECT_EQ(TBatchRecorder::Cleared(page.Last()), QStringList{QStringLiteral("overlay")});
    EXPECT_TRUE(TBatchRecorder::Items(page.Last(), "p").isEmpty());
    // Clearing polygons clears the whole overlay kind on the page. Both markers belong to that
    // kind, so they are sent again to restore them.
    EXPECT_EQ(TBatchRecorder::Items(page.Last(), "m").size(), 2)
        << "the kind's markers, cleared with it on the page, are sent again";
    // An empty legend goes out as a clear with no entries, which removes the legend from the page.
    map.SetLegend({});
    const QJsonObject noLegend = TBatchRecorder::Part(page.Last(), "legend");
    EXPECT_EQ(noLegend[QStringLiteral("clear")].toInt(), 1) << "empty removes it";
    EXPECT_FALSE(noLegend.contains(QStringLiteral("entries")));

    // A reloaded page gets the polygons and the legend again.
    map.AddPolygon({Kyiv, Lviv, {49.0, 28.0}});
    map.SetLegend({{QStringLiteral("K"), clRed}});
    // A reload sends the polygon, the legend and the markers that are current at that moment.
    map.SetPageLoaded();
    EXPECT_EQ(TBatchRecorder::Items(page.Last(), "p").size(), 1);
    EXPECT_EQ(
        TBatchRecorder::Part(page.Last(), "legend")[QStringLiteral("entries")].toArray().size(), 1);
    EXPECT_EQ(TBatchRecorder::Items(page.Last(), "m").size(), 2);
}

// The tile archive's layer goes with the next batch when it changes, whole, and again to a
// reloaded page; a map without one never names it.
TEST(WebMap, TileArchiveGoesWhenItChangesAndToAReloadedPage) {
    // A map that has never been given an archive layer sends no archive part, not even at its
    // load.
    TWebMap map;
    TBatchRecorder page(map);
    map.SetPageLoaded();
    EXPECT_TRUE(TBatchRecorder::Part(page.Last(), "archive").isEmpty());

    const TMapTileLayer layer{QStringLiteral("Мапа \"1\""),
                              QStringLiteral("lodvar://map/tiles/7/{z}/{x}/{y}"), 3, 10,
                              TTileBounds{23.95, 45.34, 47.0, 55.15}};
    map.SetTileArchive(layer);
    ASSERT_TRUE(page.Parsed);
    const QJsonObject ta =
        TBatchRecorder::Part(page.Last(), "archive")[QStringLiteral("layer")].toObject();
    EXPECT_EQ(ta[QStringLiteral("u")].toString(), layer.UrlTemplate);
    EXPECT_EQ(ta[QStringLiteral("n")].toString(), layer.Name);
    EXPECT_EQ(ta[QStringLiteral("z0")].toInt(), 3);
    EXPECT_EQ(ta[QStringLiteral("z1")].toInt(), 10);
    // TTileBounds is given as west, south, east, north. The page gets south, west, north, east:
    // {23.95, 45.34, 47.0, 55.15} becomes [45.34, 23.95, 55.15, 47.0].
    EXPECT_EQ(ta[QStringLiteral("b")].toArray(), QJsonArray({45.34, 23.95, 55.15, 47.0}))
        << "south, west, north, east";

    const int sent = page.Batches.size();
    // The same layer set again is not sent. A later batch about other items leaves the archive
    // out.
    map.SetTileArchive(layer);
    EXPECT_EQ(page.Batches.size(), sent) << "an unchanged layer sends nothing";
    map.AddMarker(Kyiv, QStringLiteral("a"), QStringLiteral("u"));
    EXPECT_TRUE(TBatchRecorder::Part(page.Last(), "archive").isEmpty());

    const auto layerOf = [&page] {
        return TBatchRecorder::Part(page.Last(), "archive")[QStringLiteral("layer")].toObject();
    };
    TMapTileLayer unbounded = layer;
    // A layer without bounds goes with "b" set to null.
    unbounded.Bounds.reset();
    map.SetTileArchive(unbounded);
    EXPECT_TRUE(layerOf()[QStringLiteral("b")].isNull());

    // A reload sends the current layer again. The unbounded copy shares the template, so "u" still
    // matches.
    map.SetPageLoaded();
    EXPECT_EQ(layerOf()[QStringLiteral("u")].toString(), layer.UrlTemplate);
    EXPECT_EQ(TBatchRecorder::Items(page.Last(), "m").size(), 1);

    // std::nullopt removes the layer with a clear. After that, a reloaded page hears nothing of an
    // archive.
    map.SetTileArchive(std::nullopt);
    const QJsonObject removed = TBatchRecorder::Part(page.Last(), "archive");
    EXPECT_EQ(removed[QStringLiteral("clear")].toInt(), 1) << "no layer removes it";
    EXPECT_FALSE(removed.contains(QStringLiteral("layer")));
    map.SetPageLoaded();
    EXPECT_TRUE(TBatchRecorder::Part(page.Last(), "archive").isEmpty()) << "a fresh page has none";
}

// Each item goes in the part of its layer kind. Clearing a list clears, on the page, the
// kinds that had items in it (and only those), and sends their other items again.
TEST(WebMap, ItemsGoUnderTheirLayerKindAndClearsClearOnlyTheirKinds) {
    // Each layer kind gets its own part in a batch, and a part can carry both markers and lines.
    static constexpr TMapLayerKind Stations("stations-test");
    static constexpr TMapLayerKind Lines("lines-test");
    TWebMap map;
    map.SetPageLoaded();
    TBatchRecorder page(map);
    {
        const TMapUpdate update(map);
        map.AddMarker(Kyiv, QStringLiteral("s"), QStringLiteral("u"), Stations);
        map.AddPolyline({Kyiv, Lviv}, false, Lines);
        map.AddMarker(Lviv, QStringLiteral("l"), QStringLiteral("u"), Lines);
        map.AddPolyline({Lviv, Kyiv}, false);
    }
    const QJsonObject b = page.Last();
    QStringList kinds;
    for (const QJsonObject& part : TBatchRecorder::Parts(b)) {
        kinds << part[QStringLiteral("kind")].toString();
    }
    // Parts appear in the order of each kind's first change inside the bracket. The unnamed
    // polyline falls to "overlay".
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("stations-test"), QStringLiteral("lines-test"),
                                  QStringLiteral("overlay")}))
        << "in the order of their first change";
    EXPECT_EQ(TBatchRecorder::Part(b, "lines-test")[QStringLiteral("m")].toArray().size(), 1);
    EXPECT_EQ(TBatchRecorder::Part(b, "lines-test")[QStringLiteral("l")].toArray().size(), 1);
    EXPECT_TRUE(TBatchRecorder::Cleared(b).isEmpty());

    // The cases run one after another on the same map, so each starts from what the one before
    // left.
    struct {
        const char* name;
        std::function<void()> clear;
        QStringList cleared;
        int markers, lines; // sent again
    } const cases[] = {
        {"markers", [&] { map.Markers.Clear(); },
         QStringList{QStringLiteral("stations-test"), QStringLiteral("lines-test")}, 0, 1},
        {"lines", [&] { map.Polylines.Clear(); },
         QStringList{QStringLiteral("lines-test"), QStringLiteral("overlay")}, 0, 0},
        {"nothing left", [&] { map.Polylines.Clear(); }, QStringList{}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.clear();
        EXPECT_EQ(TBatchRecorder::Cleared(page.Last()), c.cleared);
        EXPECT_EQ(TBatchRecorder::Items(page.Last(), "m").size(), c.markers);
        EXPECT_EQ(TBatchRecorder::Items(page.Last(), "l").size(), c.lines);
    }
    EXPECT_TRUE(page.Parsed);
}

// The map's own first view goes first in the batch a loaded page gets, and with every later
// load; a home area set after the load waits for the next one.
TEST(WebMap, HomeAreaIsTheFirstViewOfEveryLoad) {
    // The home area is the first view of every load. It replaces the ZoomToBounds call made before
    // the load, which is dropped.
    TWebMap map;
    TBatchRecorder page(map);
    map.SetHomeArea(Kyiv, Lviv);
    map.ZoomToBounds(Lviv, Kyiv); // the window's own call before the load: dropped
    map.SetPageLoaded();
    // A home operation is "h" followed by the two corners' latitudes and longitudes.
    const QJsonArray home{QStringLiteral("h"), Kyiv.Latitude, Kyiv.Longitude, Lviv.Latitude,
                          Lviv.Longitude};
    EXPECT_EQ(page.ViewOps(), QJsonArray{home});
    map.SetHomeArea(Lviv, Kyiv);
    // A new home area on a page that is already loaded sends nothing. It waits for the next load,
    // checked below by its first corner's latitude.
    EXPECT_EQ(page.Batches.size(), 1) << "no view change of a loaded page";
    map.SetPageLoaded();
    EXPECT_EQ(page.Last()[QStringLiteral("view")].toArray().first().toArray()[1].toDouble(),
              Lviv.Latitude);
}

// Geodesic lines reach the page densified, their longitudes continuous across ±180°, cut
// only over a pole; each leg ends at its end point as given.
TEST(WebMap, GeodesicLinesAreContinuousAcrossTheAntimeridian) {
    // Each case draws a 2000 km geodesic. A leg over the pole arrives as two parts; every other
    // leg stays one part, even across ±180°.
    struct {
        const char* name;
        TCoordinate from;
        double bearing;
        int parts;
    } const cases[] = {
        {"east from 179.9", {50, 179.9}, 90, 1},
        {"west from -179.9", {-10, -179.9}, 270, 1},
        {"over the north pole", {80, 10}, 0, 2},
        {"along the equator", {0, 0}, 90, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TWebMap map;
        map.SetPageLoaded();
        TBatchRecorder page(map);
        const TCoordinate end = DestinationPoint(c.from, c.bearing, 2000000);
        map.AddPolyline({c.from, end}, false).SetGeodesic(true);
        const QJsonArray parts = TBatchRecorder::Items(page.Last(), "l")[0].toArray()[1].toArray();
        ASSERT_EQ(parts.size(), c.parts);
        const QJsonArray first = parts.first().toArray();
        const QJsonArray last = parts.last().toArray();
        // The first point is exact. The last point only needs to be within 1e-9 of the computed
        // end.
        EXPECT_EQ(first[0].toDouble(), c.from.Latitude);
        EXPECT_EQ(first[1].toDouble(), c.from.Longitude);
        EXPECT_NEAR(last[last.size() - 2].toDouble(), end.Latitude, 1e-9);
        EXPECT_NEAR(last.last().toDouble(), end.Longitude, 1e-9) << "not folded by 360";
        for (const auto& part : parts) {
            const QJsonArray p = part.toArray();
            // k walks the longitudes from the second point on (index 3 against index 1). A step of
            // 10° or more between neighbouring points would mean a jump across the world, and k /
            // 2 names the offending point.
            for (qsizetype k = 3; k < p.size(); k += 2) {
                EXPECT_LT(std::abs(p[k].toDouble() - p[k - 2].toDouble()), 10)
                    << "no jump across the world at point " << k / 2;
            }
        }
    }
}
