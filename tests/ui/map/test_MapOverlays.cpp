// The window's map operations over a map model (no browser), fixture grids and the real
// units query on the test server (stations Alpha (50, 30), Beta (50, 32), Gamma (49, 31)).
#include "BatchRecorder.h"
#include "FixtureGrid.h"
#include "PgTestServer.h"
#include "data/uDMQueries.h"
#include "platform/MessageBox.h"
#include "ui/map/MapOverlays.h"
#include "ui/map/StationColors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Gamma is the third station of the fixture rows. An empty intersections redraw with units shown
// is expected to centre the view here, where the last unit marker (Gamma, as the first test
// checks) is placed.
const TCoordinate Gamma{49, 31};

// Builds one bearings-grid row under the column names the overlays read: station latitude and
// longitude, bearing in degrees, workstation name and note. Passing a null QVariant, NaN or a
// non-number string lets tests reach the skip and error paths. The id is always 1, so tests that
// need rows told apart (the fix model) overwrite it.
QVariantMap LodvarRow(QVariant lat, QVariant lng, QVariant bearing, const QString& arm,
                      QVariant note = QStringLiteral("n")) {
    return {{QStringLiteral("unit_x_coord"), lat}, {QStringLiteral("unit_y_coord"), lng},
            {QStringLiteral("lodvar"), bearing},   {QStringLiteral("arm_name"), arm},
            {QStringLiteral("note"), note},        {QStringLiteral("id"), 1}};
}

// Builds one intersection row: the crossing point, both stations with their bearings, and fixed
// workstation names, unit names and notes. The title and info-box expectations spell out these
// literals, so changing one means changing those strings too. The unit names stay "Alpha" and
// "Beta" whatever positions are passed.
QVariantMap IntersectionRow(TCoordinate at, TCoordinate s1, int b1, TCoordinate s2, int b2) {
    return {{QStringLiteral("i_x"), at.Latitude},
            {QStringLiteral("i_y"), at.Longitude},
            {QStringLiteral("_u1_x"), s1.Latitude},
            {QStringLiteral("_u1_y"), s1.Longitude},
            {QStringLiteral("_u2_x"), s2.Latitude},
            {QStringLiteral("_u2_y"), s2.Longitude},
            {QStringLiteral("_lodvar1"), b1},
            {QStringLiteral("_lodvar2"), b2},
            {QStringLiteral("_arm1_name"), QStringLiteral("АРМ-1")},
            {QStringLiteral("_arm2_name"), QStringLiteral("АРМ-2")},
            {QStringLiteral("_unit1_name"), QStringLiteral("Alpha")},
            {QStringLiteral("_unit2_name"), QStringLiteral("Beta")},
            {QStringLiteral("_lodvar1_note"), QStringLiteral("note1")},
            {QStringLiteral("_lodvar2_note"), QStringLiteral("n2")}};
}

// Wires a TMapOverlays to an in-memory TWebMap with no browser, the test server's units query and
// two fixture grids. The two lambdas read FShowUnits and FShowInfo at call time. A test therefore
// flips the member first and then calls the matching handler, as a checkbox change would.
class MapOverlays : public testing::Test {
protected:
    // Starts the shared test server once for the whole suite; each SetUp then only points a fresh
    // connection at it.
    static void SetUpTestSuite() { TPgTestServer::Instance(); }

    void SetUp() override {
        // Must run before anything reads qUnits: FOverlays was built with that query and its
        // connection has no server until this line.
        TPgTestServer::Instance().PointAt(*FDm.cnn);
        // With the page marked loaded, batches and view operations are recorded at once.
        // BeforeTheLoadViewCallsAreDroppedAndUnitsAppearAtIt builds its own unloaded map for the
        // other case.
        FMap.SetPageLoaded();
        // Rows 0 and 3 are both Alpha's (45° and 90°). This lets tests check two markers at one
        // place, one legend entry per station and two bearings under one station marker.
        FLodvars.Rows = {LodvarRow(50.0, 30.0, 45, QStringLiteral("АРМ-Alpha")),
                         LodvarRow(50.0, 32.0, 315, QStringLiteral("АРМ-Beta")),
                         LodvarRow(49.0, 31.0, 0, QStringLiteral("АРМ-Gamma")),
                         LodvarRow(50.0, 30.0, 90, QStringLiteral("АРМ-Alpha"))};
        // Intersection 0 crosses Alpha 45° with Beta 315°. Intersection 1 crosses Gamma (49, 31)
        // at 30° with Beta at 200°, although its unit names still read Alpha and Beta.
        FIntersections.Rows = {IntersectionRow({50.5, 31}, {50, 30}, 45, {50, 32}, 315),
                               IntersectionRow({49.5, 31.5}, {49, 31}, 30, {50, 32}, 200)};
    }

    // Counts the markers with the given tag, optionally only the visible ones; each bool condition
    // adds 0 or 1. For example, after two unit sets of which the first is hidden, Count(555) is 6
    // and Count(555, true) is 3.
    int Count(int tag, bool visibleOnly = false) const {
        int n = 0;
        for (const auto& m : FMap.Markers) {
            n += m->DataInteger() == tag && (!visibleOnly || m->Visible());
        }
        return n;
    }
    // A drawn bearing has two coordinates, the station first. Index 1 is therefore the end that
    // the distance setting places.
    static TCoordinate End(const TMapPolyline& line) { return line.Coordinates().at(1); }

    TDMQueries FDm;
    TWebMap FMap;
    // Records each batch the map sends to the page. The tests read ViewOps as "b" for a fit to
    // four bounds, "c" for a centre on one point and "h" for the map's first view.
    TBatchRecorder FPage{FMap};
    TFixtureGrid FLodvars;
    TFixtureGrid FIntersections;
    // Both flags start true; a test sets one false before calling the handler that reads it.
    bool FShowUnits = true;
    bool FShowInfo = true;
    // Collects the message boxes shown; most tests end by expecting it empty unless they provoke
    // an error.
    MessageRecorder FMessages;
    // Declared after every member it refers to, so those members are built before it and destroyed
    // after it.
    TMapOverlays FOverlays{FMap,
                           *FDm.qUnits,
                           FLodvars,
                           FIntersections,
                           [this] { return FShowUnits; },
                           [this] { return FShowInfo; }};
};

} // namespace

// 2000 km is kept as the bearing length for later redraws. The three stations get unit markers,
// the last being Gamma with the antenna icon and its name in the box. The four bounds read north,
// east, south, west, as FirstViewHoldEveryStationAndDrawnItem shows when the station at (58.5,
// 61.25) replaces the first two.
TEST_F(MapOverlays, FormShowPutsUnitsFitsTheAreaAndTakesTheDistance) {
    FOverlays.FormShow(2000000);
    EXPECT_EQ(Count(TMapOverlays::UnitMarkerTag), 3);
    EXPECT_EQ(FMap.Markers.Last().Title(), QStringLiteral("Gamma"));
    EXPECT_EQ(FMap.Markers.Last().IconURL(), AntennaIconURL());
    EXPECT_EQ(FMap.Markers.Last().OverlayView()->Text(), QStringLiteral("Gamma"));
    EXPECT_EQ(FPage.ViewOps().last().toArray(),
              (QJsonArray{QStringLiteral("b"), 55.15242200298276, 47.00449557216678,
                          45.3473299028322, 23.950354756230258}));
    EXPECT_EQ(FOverlays.LodvarDistance(), 2000000);
    EXPECT_TRUE(FMessages.Messages().isEmpty());
}

// Before SetPageLoaded nothing reaches the page, and the fit asked for by actCenterMapExecute is
// dropped, not queued. At the load one batch carries the three unit markers and a single "h" view
// with the same four bounds.
TEST_F(MapOverlays, BeforeTheLoadViewCallsAreDroppedAndUnitsAppearAtIt) {
    TWebMap fresh;
    TBatchRecorder page(fresh);
    TMapOverlays overlays(
        fresh, *FDm.qUnits, FLodvars, FIntersections, [] { return true; }, [] { return false; });
    overlays.FormShow(2000000);
    overlays.actCenterMapExecute();
    EXPECT_TRUE(page.Batches.isEmpty());
    fresh.SetPageLoaded();
    ASSERT_EQ(page.Batches.size(), 1);
    EXPECT_EQ(TBatchRecorder::Items(page.Last(), "m").size(), 3);
    EXPECT_EQ(page.ViewOps(),
              (QJsonArray{QJsonArray{QStringLiteral("h"), 55.15242200298276, 47.00449557216678,
                                     45.3473299028322, 23.950354756230258}}))
        << "the window's fit was dropped; the map's own first view is the operating area";
    overlays.actCenterMapExecute();
    EXPECT_EQ(page.ViewOps().size(), 2) << "after the load the centre action fits the area";
    EXPECT_EQ(page.ViewOps().last().toArray().first().toString(), QStringLiteral("b"));
}

// The operating area widens to hold every station shown, and the centre action to hold
// what is drawn too; the map's first view is that area.
TEST_F(MapOverlays, FirstViewAndCentreHoldEveryStationAndDrawnItem) {
    // Adds a fourth station in the table itself. ReloadFixtures runs only after FormShow has read
    // the units, so this test sees the new station and later tests do not.
    auto& server = TPgTestServer::Instance();
    server.ExecAsSuperuser(QStringLiteral(
        "INSERT INTO lodvar.units (name, x_coord, y_coord) VALUES ('Far', 58.5, 61.25)"));
    TWebMap fresh;
    TBatchRecorder page(fresh);
    TMapOverlays overlays(
        fresh, *FDm.qUnits, FLodvars, FIntersections, [] { return true; }, [] { return false; });
    // Lines of 300 km keep Gamma's later bearing inside the area.
    overlays.FormShow(300000);
    fresh.SetPageLoaded();
    server.ReloadFixtures();
    const QJsonArray first = page.ViewOps().first().toArray();
    // The station at (58.5, 61.25) widens only the north and east bounds; the south and west
    // bounds stay at the fixture area's.
    EXPECT_EQ(first,
              (QJsonArray{QStringLiteral("h"), 58.5, 61.25, 45.3473299028322, 23.950354756230258}));

    // The bearings redraw removes the unit markers, so the fit no longer holds the station in the
    // north-east. Gamma's line ends about 2.7° north of 49°, near 51.7°, which is inside the north
    // bound 55.15, so the fit is the plain area.
    FLodvars.Selected = {2}; // Gamma, bearing 0: the line ends 300 km north of it
    overlays.tvLodvarsSelectionChanged();
    overlays.actCenterMapExecute();
    const QJsonArray fit = page.ViewOps().last().toArray();
    ASSERT_EQ(fit.first().toString(), QStringLiteral("b"));
    const TCoordinate end = fresh.Polylines[0].Coordinates()[1];
    EXPECT_EQ(fit[1].toDouble(), 55.15242200298276) << "the bearings replaced the stations";
    EXPECT_EQ(fit[3].toDouble(), 45.3473299028322);
    EXPECT_LT(end.Latitude, fit[1].toDouble());

    // At 2500 km the line reaches about 49 + 1.25 × 17.966 ≈ 71.5°, past the area's north edge.
    // The fit's north bound becomes exactly the end's latitude. The distance takes effect only at
    // the redraw that follows it.
    overlays.edLodvarDistPropertiesEditValueChanged(2500000);
    overlays.tvLodvarsSelectionChanged();
    overlays.actCenterMapExecute();
    const TCoordinate far = fresh.Polylines[0].Coordinates()[1];
    EXPECT_EQ(page.ViewOps().last().toArray()[1].toDouble(), far.Latitude)
        << "a line beyond the area widens the fit to its end";
}

// Rows are drawn in grid order whatever the selection order: Alpha 45°, Gamma 0°, Alpha 90°; row 1
// is left out. The view centres on the last drawn row's station, row 3 at Alpha (50, 30). An
// UpdateCount of zero means each update bracket was closed.
TEST_F(MapOverlays, BearingsRedrawDrawsSelectedRowsTopToBottomAndCentresOnTheLowest) {
    FOverlays.FormShow(2000000);
    FLodvars.Selected = {2, 0, 3}; // picked out of order; 1 is not selected
    FOverlays.tvLodvarsSelectionChanged();

    EXPECT_EQ(Count(TMapOverlays::UnitMarkerTag), 0) << "units are not put back";
    ASSERT_EQ(FMap.Markers.Count(), 3);
    ASSERT_EQ(FMap.Polylines.Count(), 3);
    EXPECT_EQ(FMap.Markers[0].Title(), QStringLiteral("АРМ-Alpha | Пеленг:45 | n"));
    EXPECT_EQ(FMap.Markers[1].Title(), QStringLiteral("АРМ-Gamma | Пеленг:0 | n"));
    EXPECT_EQ(FMap.Markers[2].Coordinate().Latitude, FMap.Markers[0].Coordinate().Latitude)
        << "two bearings of one station give two markers at one place";
    EXPECT_EQ(FMap.Markers[2].Coordinate().Longitude, FMap.Markers[0].Coordinate().Longitude);
    EXPECT_EQ(FPage.ViewOps().last().toArray(), (QJsonArray{QStringLiteral("c"), 50.0, 30.0}));
    // Polylines[1] is Gamma's due-north line. 2000 km along the meridian adds 17.966306° to 49°.
    EXPECT_NEAR(End(FMap.Polylines[1]).Latitude, 49 + 17.966306, 1e-6);
    // The info box puts the workstation name in red bold, the bearing in bold and the note after
    // "|", and ends with <br>.
    EXPECT_EQ(FMap.Markers[0].OverlayView()->Text(),
              QStringLiteral("<b><font color=\"red\">АРМ-Alpha</font></b> "
                             "Пеленг:<b>45</b>|n<br>"));
    EXPECT_EQ(FMap.UpdateCount(), 0);
}

// With 1000 m lines, the bearings of rows 0 and 1 are drawn first. Selecting intersection 0
// replaces them with the intersection's two lines, each starting at its own station. The markers
// are the three unit markers, put back because FShowUnits is true, and the crossing marker, which
// has tag 0 and the plane icon.
TEST_F(MapOverlays, EveryItemHasItsTagIconColourWidthAndGeodesicFlag) {
    FLodvars.Selected = {0, 1};
    FOverlays.edLodvarDistPropertiesEditValueChanged(1000);
    FOverlays.tvLodvarsSelectionChanged();
    FIntersections.Selected = {0};
    FOverlays.tvIntersectionsSelectionChanged();
    ASSERT_EQ(FMap.Markers.Count(), 4) << "three units and one intersection";
    ASSERT_EQ(FMap.Polylines.Count(), 2) << "two lines per intersection";
    for (const auto& line : FMap.Polylines) {
        EXPECT_EQ(line->DataInteger(), TMapOverlays::LodvarLineTag);
        EXPECT_EQ(line->StrokeColor(), 0x00FF0000u);
        EXPECT_EQ(line->StrokeWidth(), 3);
        EXPECT_TRUE(line->Geodesic());
        EXPECT_FALSE(line->Closed());
        EXPECT_EQ(line->Coordinates().size(), 2);
    }
    // The first three markers are the unit markers and carry tag 555; the crossing marker comes
    // last.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(FMap.Markers[i].DataInteger(), 555);
    }
    const TMapMarker& fix = FMap.Markers.Last();
    EXPECT_EQ(fix.DataInteger(), 0);
    EXPECT_EQ(fix.IconURL(), PlaneIconURL());
    // The view centres on the crossing point (50.5, 31).
    EXPECT_EQ(FPage.ViewOps().last().toArray(), (QJsonArray{QStringLiteral("c"), 50.5, 31.0}));
    // The title joins the two stations' lines with \r\n. The info box joins them with <br> and
    // shows unit names in green before the red workstation names.
    EXPECT_EQ(fix.Title(), QStringLiteral("Alpha | АРМ-1 | Пеленг:45 | note1\r\n"
                                          "Beta | АРМ-2 | Пеленг:315 | n2"));
    EXPECT_EQ(fix.OverlayView()->Text(),
              QStringLiteral("<b><font color=\"Green\">Alpha</font></b> <b><font "
                             "color=\"red\">АРМ-1</font></b> Пеленг:<b>45</b>|note1<br>"
                             "<b><font color=\"Green\">Beta</font></b> <b><font "
                             "color=\"red\">АРМ-2</font></b> Пеленг:<b>315</b>|n2"));
    EXPECT_EQ(FMap.Polylines[0].Coordinates()[0].Longitude, 30.0) << "from station 1";
    EXPECT_EQ(FMap.Polylines[1].Coordinates()[0].Longitude, 32.0) << "from station 2";
}

// An empty bearings selection still clears the unit markers and draws nothing, and it sends no
// view operation.
TEST_F(MapOverlays, EmptySelections) {
    FOverlays.FormShow(2000000);
    const int viewOps = FPage.ViewOps().size();
    FOverlays.tvLodvarsSelectionChanged();
    EXPECT_TRUE(FMap.Markers.IsEmpty());
    EXPECT_TRUE(FMap.Polylines.IsEmpty());
    EXPECT_EQ(FPage.ViewOps().size(), viewOps) << "the view stays where it was";

    // An empty intersections selection puts the unit markers back and centres on the last one,
    // Gamma.
    FOverlays.tvIntersectionsSelectionChanged();
    EXPECT_EQ(FMap.Markers.Count(), 3) << "only the unit markers";
    EXPECT_EQ(FPage.ViewOps().last().toArray(),
              (QJsonArray{QStringLiteral("c"), Gamma.Latitude, Gamma.Longitude}));

    // With units hidden, the same empty redraw leaves the map without markers.
    FShowUnits = false;
    FOverlays.tvIntersectionsSelectionChanged();
    EXPECT_TRUE(FMap.Markers.IsEmpty());
}

// The bearings redraw with no selection removes the unit markers. Each toggle to shown then adds a
// fresh set of three without removing any hidden set.
TEST_F(MapOverlays, ShowUnitsToggleHidesAndPilesUpSets) {
    FOverlays.FormShow(2000000);
    FOverlays.tvLodvarsSelectionChanged();
    EXPECT_EQ(Count(555), 0);

    FShowUnits = false;
    FOverlays.cbShowUnitsPropertiesEditValueChanged();
    FShowUnits = true;
    FOverlays.cbShowUnitsPropertiesEditValueChanged();
    EXPECT_EQ(Count(555), 3) << "toggle brings them back";

    // Hiding reaches the markers and their info boxes. Showing again then adds a new set: six
    // markers tagged 555, three of them visible, and exactly one batch for the toggle.
    FShowUnits = false;
    FOverlays.cbShowUnitsPropertiesEditValueChanged();
    EXPECT_EQ(Count(555, true), 0);
    for (const auto& m : FMap.Markers) {
        EXPECT_FALSE(m->OverlayView()->Visible()) << "their boxes hide too";
    }
    FShowUnits = true;
    const int batches = FPage.Batches.size();
    FOverlays.cbShowUnitsPropertiesEditValueChanged();
    EXPECT_EQ(FPage.Batches.size(), batches + 1) << "one page update per toggle";
    EXPECT_EQ(Count(555), 6) << "the hidden set stays in the list";
    EXPECT_EQ(Count(555, true), 3);
}

// The redraw with info off creates no boxes, so turning info on has nothing to show until the next
// redraw builds them. Once boxes exist, the toggle only flips their visibility.
TEST_F(MapOverlays, InfoToggleActsOnExistingBoxesOnly) {
    FLodvars.Selected = {0, 1};
    FShowInfo = false;
    FOverlays.tvLodvarsSelectionChanged();
    FShowInfo = true;
    FOverlays.cbShowIntersectionInfoPropertiesEditValueChanged();
    for (const auto& m : FMap.Markers) {
        EXPECT_EQ(m->OverlayView(), nullptr) << "no box until the next redraw";
    }
    FOverlays.tvLodvarsSelectionChanged();
    FShowInfo = false;
    FOverlays.cbShowIntersectionInfoPropertiesEditValueChanged();
    for (const auto& m : FMap.Markers) {
        ASSERT_NE(m->OverlayView(), nullptr);
        EXPECT_FALSE(m->OverlayView()->Visible());
    }
    FShowInfo = true;
    FOverlays.cbShowIntersectionInfoPropertiesEditValueChanged();
    for (const auto& m : FMap.Markers) {
        EXPECT_TRUE(m->OverlayView()->Visible());
    }
}

// Each case first changes the distance and checks that the end has not moved, then redraws. A
// negative distance draws the reverse bearing, 45 + 180 = 225°, for 500 km; zero puts the end on
// the station itself. DestinationPoint gives the expected ends.
TEST_F(MapOverlays, DistanceAppliesToLaterRedrawsOnly) {
    struct {
        const char* name;
        double metres;
        TCoordinate end; // of the bearing 45 from Alpha (50, 30)
    } const cases[] = {
        {"2000 km", 2000000, DestinationPoint({50, 30}, 45, 2000000)},
        {"negative goes the opposite way", -500000, DestinationPoint({50, 30}, 225, 500000)},
        {"zero", 0, {50, 30}},
    };
    FLodvars.Selected = {0};
    // 1000 m first, so each case's distance differs from the length currently drawn.
    FOverlays.edLodvarDistPropertiesEditValueChanged(1000);
    FOverlays.tvLodvarsSelectionChanged();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TCoordinate before = End(FMap.Polylines[0]);
        FOverlays.edLodvarDistPropertiesEditValueChanged(c.metres);
        EXPECT_EQ(End(FMap.Polylines[0]).Latitude, before.Latitude) << "nothing redrawn";
        FOverlays.tvLodvarsSelectionChanged();
        EXPECT_NEAR(End(FMap.Polylines[0]).Latitude, c.end.Latitude, 1e-9);
        EXPECT_NEAR(End(FMap.Polylines[0]).Longitude, c.end.Longitude, 1e-9);
    }
}

// The centre action sends one batch holding only a fit "b": no markers, no lines and no clears.
// The map keeps its single bearing marker, with no unit markers put back.
TEST_F(MapOverlays, CentreActionFitsTheAreaAndChangesNothingElse) {
    FLodvars.Selected = {0};
    FOverlays.tvLodvarsSelectionChanged();
    const int batches = FPage.Batches.size();
    FOverlays.actCenterMapExecute();
    ASSERT_EQ(FPage.Batches.size(), batches + 1);
    const QJsonObject& b = FPage.Last();
    EXPECT_TRUE(TBatchRecorder::Items(b, "m").isEmpty());
    EXPECT_TRUE(TBatchRecorder::Items(b, "l").isEmpty());
    EXPECT_TRUE(TBatchRecorder::Cleared(b).isEmpty());
    EXPECT_EQ(b[QStringLiteral("view")].toArray()[0].toArray()[0].toString(), QStringLiteral("b"));
    EXPECT_EQ(FMap.Markers.Count(), 1);
}

// Markup in database text must appear in the info box as text: <, > and & are escaped in both the
// workstation name and the note. The marker title, shown as plain text, keeps them as they are.
TEST_F(MapOverlays, DatabaseTextIsEscapedInInfoAndPlainInTitles) {
    const QString note = QStringLiteral("<img src=x onerror=alert(1)></b><script>x()</script>&");
    FLodvars.Rows = {LodvarRow(50.0, 30.0, 45, QStringLiteral("<i>arm</i>"), note)};
    FLodvars.Selected = {0};
    FOverlays.tvLodvarsSelectionChanged();
    const TMapMarker& m = FMap.Markers[0];
    EXPECT_EQ(m.OverlayView()->Text(),
              QStringLiteral("<b><font color=\"red\">&lt;i&gt;arm&lt;/i&gt;</font></b> "
                             "Пеленг:<b>45</b>|&lt;img src=x onerror=alert(1)&gt;&lt;/b&gt;"
                             "&lt;script&gt;x()&lt;/script&gt;&amp;<br>"));
    EXPECT_EQ(m.Title(), QStringLiteral("<i>arm</i> | Пеленг:45 | ") + note);
}

// A null latitude, a null bearing or a NaN longitude skips the row, and the status text counts the
// skipped rows. A null note is still drawn, with an empty note after the last separator.
TEST_F(MapOverlays, RowsWithoutPositionOrBearingAreSkippedAndCounted) {
    QStringList status;
    QObject::connect(&FOverlays, &TMapOverlays::StatusTextChanged,
                     [&](const QString& t) { status << t; });
    FLodvars.Rows = {LodvarRow(QVariant(), 30.0, 45, QStringLiteral("no latitude")),
                     LodvarRow(50.0, 30.0, QVariant(), QStringLiteral("no bearing")),
                     LodvarRow(50.0, 31.0, 10, QStringLiteral("null note"), QVariant()),
                     LodvarRow(50.0, qQNaN(), 10, QStringLiteral("NaN longitude"))};
    FLodvars.Selected = {0, 1, 2, 3};
    FOverlays.tvLodvarsSelectionChanged();
    ASSERT_EQ(FMap.Markers.Count(), 1);
    EXPECT_EQ(FMap.Markers[0].Title(), QStringLiteral("null note | Пеленг:10 | "));
    EXPECT_EQ(status, QStringList{QStringLiteral(
                          "3 selected rows could not be drawn: no position or bearing.")});

    // Removing station 2's longitude skips intersection 0 only. Intersection 1 still gives one
    // marker and two lines, and the status uses the singular "row".
    QVariantMap row = IntersectionRow({50.5, 31}, {50, 30}, 45, {50, 32}, 315);
    row[QStringLiteral("_u2_y")] = QVariant();
    FIntersections.Rows = {row, IntersectionRow({49.5, 31.5}, {49, 31}, 30, {50, 32}, 200)};
    FIntersections.Selected = {0, 1};
    FShowUnits = false;
    FOverlays.tvIntersectionsSelectionChanged();
    EXPECT_EQ(FMap.Markers.Count(), 1);
    EXPECT_EQ(FMap.Polylines.Count(), 2);
    EXPECT_EQ(status.last(),
              QStringLiteral("1 selected row could not be drawn: no position or bearing."));
    // When every selected row is drawn, the status is set to an empty string rather than left at
    // the old count.
    FIntersections.Selected = {1};
    FOverlays.tvIntersectionsSelectionChanged();
    EXPECT_TRUE(status.last().isEmpty()) << "all drawn clears the text";
}

// A latitude that is not a number throws EConvertError from the redraw. The row before it stays
// drawn and the row after it is never reached. The update bracket is still closed and the page
// receives a batch with that one marker.
TEST_F(MapOverlays, ValueThatIsNoNumberEndsTheRedrawWithDrawnRowsKept) {
    FLodvars.Rows = {LodvarRow(50.0, 30.0, 45, QStringLiteral("ok")),
                     LodvarRow(QStringLiteral("north"), 30.0, 45, QStringLiteral("bad")),
                     LodvarRow(50.0, 31.0, 10, QStringLiteral("after"))};
    FLodvars.Selected = {0, 1, 2};
    EXPECT_THROW(FOverlays.tvLodvarsSelectionChanged(), EConvertError);
    EXPECT_EQ(FMap.Markers.Count(), 1);
    EXPECT_EQ(FMap.UpdateCount(), 0) << "the bracket is closed";
    EXPECT_EQ(TBatchRecorder::Items(FPage.Last(), "m").size(), 1) << "and the page updated";
}

// The units query is read once. Delta, inserted between the two calls, never appears: the second
// set has the same three markers.
TEST_F(MapOverlays, UnitsQueryIsReadOnceAndItsErrorsAreShown) {
    FOverlays.ShowUnitMarkers();
    TPgTestServer::Instance().ExecAsSuperuser(QStringLiteral(
        "INSERT INTO lodvar.units (name, x_coord, y_coord) VALUES ('Delta', 48, 33)"));
    FOverlays.ShowUnitMarkers();
    TPgTestServer::Instance().ReloadFixtures();
    EXPECT_EQ(Count(555), 6) << "the second set walks the same three rows";

    TDMQueries broken;
    broken.cnn->SetServer(QStringLiteral("127.0.0.1"));
    broken.cnn->SetPortNumber(1);
    TMapOverlays overlays(
        FMap, *broken.qUnits, FLodvars, FIntersections, [] { return true; }, [] { return true; });
    // The failure shows one message: the fixed prefix, a \r, then the error's own text. The
    // markers already on the shared map stay, and the update bracket is closed.
    overlays.ShowUnitMarkers();
    ASSERT_EQ(FMessages.Messages().size(), 1);
    EXPECT_TRUE(FMessages.Messages()[0].startsWith(
        QStringLiteral("Error while creating Units' markers: \r")));
    EXPECT_GT(FMessages.Messages()[0].size(), 40) << "followed by the error's own message";
    EXPECT_EQ(Count(555), 6) << "the markers already added stay";
    EXPECT_EQ(FMap.UpdateCount(), 0);
}

// ReloadFixtures has to remove the row with the NULL coordinate before NOT NULL can be set again.
// This order keeps the schema as other tests expect it.
TEST_F(MapOverlays, StationWithoutPositionGetsNoMarker) {
    // The contract allows a NULL position although the test schema does not.
    auto& server = TPgTestServer::Instance();
    server.ExecAsSuperuser(QStringLiteral(
        "ALTER TABLE lodvar.units ALTER COLUMN x_coord DROP NOT NULL;"
        "INSERT INTO lodvar.units (name, x_coord, y_coord) VALUES ('Nowhere', NULL, 33)"));
    FOverlays.ShowUnitMarkers();
    server.ReloadFixtures();
    server.ExecAsSuperuser(
        QStringLiteral("ALTER TABLE lodvar.units ALTER COLUMN x_coord SET NOT NULL"));
    // A station with no latitude gets no marker at all rather than one at (0, 0), and no message
    // is shown.
    EXPECT_EQ(Count(555), 3) << "not drawn at (0, 0)";
    for (const auto& m : FMap.Markers) {
        EXPECT_NE(m->Title(), QStringLiteral("Nowhere"));
    }
    EXPECT_TRUE(FMessages.Messages().isEmpty());
}

// The fix estimate, off by default: with it on, the bearings redraw draws the estimate and its
// ellipse in the same batch as the lines; a bearing left out in the panel moves the estimate
// without being unselected, and stays out when it is selected again.
TEST_F(MapOverlays, FixIsDrawnWithTheBearingsAndRedoneWhenOneIsLeftOut) {
    // Gives the rows distinct ids 100 to 103, since LodvarRow sets every id to 1 and the fix model
    // has to tell the rows apart.
    for (int i = 0; i < FLodvars.Rows.size(); ++i) {
        FLodvars.Rows[i][QStringLiteral("id")] = 100 + i;
    }
    // Gamma's bearing becomes 5°, so the three lines do not meet at one point and leaving one out
    // moves the estimate.
    FLodvars.Rows[2][QStringLiteral("lodvar")] = 5; // Gamma's bearing misses the others' crossing
    FLodvars.Selected = {0, 1, 2};
    FOverlays.tvLodvarsSelectionChanged();
    EXPECT_EQ(Count(TMapOverlays::FixMarkerTag), 0) << "off by default";
    EXPECT_TRUE(FMap.Polygons.IsEmpty());

    // Turning the fix on redraws the bearings already shown. The model lists the three selected
    // rows and uses all three. One marker and an ellipse polygon with FixEllipseVertices vertices
    // are added, and the marker's title is the model's summary.
    FOverlays.SetFixEnabled(true); // redraws the bearings shown
    TFixModel& model = FOverlays.FixModel();
    ASSERT_EQ(model.rowCount(), 3);
    ASSERT_TRUE(model.Estimate().IsFix()) << model.SummaryText().toStdString();
    EXPECT_EQ(model.Estimate().Used, 3);
    ASSERT_EQ(Count(TMapOverlays::FixMarkerTag), 1);
    ASSERT_EQ(FMap.Polygons.Count(), 1);
    EXPECT_EQ(FMap.Polygons[0].Coordinates().size(), TMapOverlays::FixEllipseVertices);
    const TMapMarker& fix = FMap.Markers.Last();
    EXPECT_EQ(fix.DataInteger(), TMapOverlays::FixMarkerTag);
    EXPECT_EQ(fix.IconURL(), TMapOverlays::FixIconURL());
    EXPECT_EQ(fix.Title(), model.SummaryText());
    const TCoordinate all = fix.Coordinate();
    EXPECT_GT(all.Latitude, 50.4);
    EXPECT_LT(all.Latitude, 50.8);
    EXPECT_GT(all.Longitude, 30.8);
    EXPECT_LT(all.Longitude, 31.3);
    // The estimate, its ellipse and the lines go to the page in one batch: three bearing markers
    // plus the fix marker, three lines and one polygon. The view then centres on the estimate.
    const QJsonObject& batch = FPage.Last();
    EXPECT_EQ(TBatchRecorder::Items(batch, "l").size(), 3) << "one batch: lines...";
    EXPECT_EQ(TBatchRecorder::Items(batch, "p").size(), 1) << "...and the ellipse";
    EXPECT_EQ(TBatchRecorder::Items(batch, "m").size(), 4);
    EXPECT_EQ(FPage.ViewOps().last().toArray(),
              (QJsonArray{QStringLiteral("c"), all.Latitude, all.Longitude}));

    // Leave Gamma out: Alpha 45° and Beta 315° cross on the meridian 31°.
    ASSERT_TRUE(
        model.setData(model.index(2, TFixModel::ColBearing), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(model.rowCount(), 3) << "still listed, with its residual";
    EXPECT_FALSE(model.data(model.index(2, TFixModel::ColResidual), Qt::DisplayRole).isNull());
    EXPECT_EQ(model.Estimate().Used, 2);
    EXPECT_EQ(FMap.Polylines.Count(), 3) << "and still drawn";
    ASSERT_EQ(Count(TMapOverlays::FixMarkerTag), 1);
    const TCoordinate two = FMap.Markers.Last().Coordinate();
    EXPECT_NEAR(two.Longitude, 31.0, 1e-6);
    EXPECT_GT(std::abs(two.Longitude - all.Longitude), 0.01) << "the estimate moved";

    // A redraw of the same selected rows keeps row 2 left out, and the estimate still uses two
    // bearings.
    FOverlays.tvLodvarsSelectionChanged(); // selected again: still out
    EXPECT_TRUE(model.IsLeftOut(2));
    EXPECT_EQ(model.Estimate().Used, 2);

    // Turning the fix off removes its marker and polygon and empties the model. The bearing lines
    // stay.
    FOverlays.SetFixEnabled(false);
    EXPECT_EQ(Count(TMapOverlays::FixMarkerTag), 0);
    EXPECT_TRUE(FMap.Polygons.IsEmpty());
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(FMap.Polylines.Count(), 3);
    EXPECT_TRUE(FMessages.Messages().isEmpty());
}

// Without a fix the panel says why and the map shows bearings only, never a guessed position.
TEST_F(MapOverlays, NoFixShowsItsReasonAndDrawsNoEstimate) {
    // One bearing, or two bearings from one position, count as too few stations. Two lines due
    // north are near parallel. From 30° and 32° longitude, bearings 225° and 135° run away from
    // each other, so they could only cross behind the stations.
    const struct {
        const char* name;
        QList<QVariantMap> rows;
        TFixFailure failure;
    } cases[] = {
        {"one bearing",
         {LodvarRow(50.0, 30.0, 45, QStringLiteral("A"))},
         TFixFailure::TooFewStations},
        {"one station twice",
         {LodvarRow(50.0, 30.0, 45, QStringLiteral("A")),
          LodvarRow(50.0, 30.0, 80, QStringLiteral("A"))},
         TFixFailure::TooFewStations},
        {"both due north",
         {LodvarRow(50.0, 30.0, 0, QStringLiteral("A")),
          LodvarRow(50.0, 32.0, 0, QStringLiteral("B"))},
         TFixFailure::NearParallel},
        {"pointing apart",
         {LodvarRow(50.0, 30.0, 225, QStringLiteral("A")),
          LodvarRow(50.0, 32.0, 135, QStringLiteral("B"))},
         TFixFailure::BehindStations},
    };
    // Each case resets the rows' ids and rebuilds the selection, so every case starts from its own
    // rows alone.
    FOverlays.SetFixEnabled(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FLodvars.Rows = c.rows;
        FLodvars.Selected.clear();
        for (int i = 0; i < c.rows.size(); ++i) {
            FLodvars.Rows[i][QStringLiteral("id")] = i;
            FLodvars.Selected << i;
        }
        FOverlays.tvLodvarsSelectionChanged();
        const TFixModel& model = FOverlays.FixModel();
        EXPECT_EQ(model.Estimate().Failure, c.failure);
        // The summary is the fixed "no estimate" prefix followed by the failure's text. The
        // residual column stays empty, no fix is drawn and only the bearing lines are on the map.
        EXPECT_EQ(model.SummaryText(),
                  QStringLiteral("Немає оцінки: ") + TFixModel::FailureText(c.failure));
        EXPECT_TRUE(model.data(model.index(0, TFixModel::ColResidual), Qt::DisplayRole).isNull());
        EXPECT_EQ(Count(TMapOverlays::FixMarkerTag), 0);
        EXPECT_TRUE(FMap.Polygons.IsEmpty());
        EXPECT_EQ(FMap.Polylines.Count(), c.rows.size());
    }
}

// Station colours, off by default: lines, rings, labels and the legend by station, with the
// names of the units list; intersection lines in the colours of their two stations.
TEST_F(MapOverlays, StationColoursLinesRingsLabelsAndLegend) {
    // A fresh TStationColors asked in the order the bearings draw the stations (Alpha, Beta,
    // Gamma) is expected to give the same colours the overlays give. The assertion below requires
    // the three colours to differ.
    TStationColors drawnInTurn; // the stations as the bearings draw them
    const TColor alpha = drawnInTurn.ColorOf(StationKey({50, 30}));
    const TColor beta = drawnInTurn.ColorOf(StationKey({50, 32}));
    const TColor gamma = drawnInTurn.ColorOf(StationKey({49, 31}));
    ASSERT_EQ(QSet<TColor>({alpha, beta, gamma}).size(), 3);
    // Reads the units list, whose names the legend uses.
    FOverlays.FormShow(2000000); // reads the units list, whose names the legend uses
    FLodvars.Selected = {0, 1, 2, 3};
    FOverlays.tvLodvarsSelectionChanged();
    for (const auto& line : FMap.Polylines) {
        EXPECT_EQ(line->StrokeColor(), TMapOverlays::LodvarLineColor) << "off by default";
    }
    EXPECT_FALSE(FMap.Markers[0].RingColor().has_value());
    EXPECT_TRUE(FMap.Legend().isEmpty());

    // Turning colours on redraws what is shown. Each line and marker ring takes its station's
    // colour; row 3 is Alpha's again and repeats Alpha's colour. Only a station's first marker
    // carries its name as a label. The legend lists each station once, in drawing order, and the
    // batch carries a legend part.
    FOverlays.SetStationColorsEnabled(true); // redraws what is shown
    ASSERT_EQ(FMap.Polylines.Count(), 4);
    const TColor expected[] = {alpha, beta, gamma, alpha};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(FMap.Polylines[i].StrokeColor(), expected[i]) << i;
        EXPECT_EQ(FMap.Markers[i].RingColor(), expected[i]) << i;
    }
    EXPECT_EQ(FMap.Markers[1].Label(), QStringLiteral("Beta")) << "the units list names it";
    EXPECT_EQ(FMap.Markers[0].Label(), QStringLiteral("Alpha"));
    EXPECT_TRUE(FMap.Markers[3].Label().isEmpty()) << "Alpha's second marker: one name a station";
    EXPECT_TRUE(FMap.Polylines[0].Outlined()) << "edged to read on light tiles";
    EXPECT_EQ(FMap.Legend(), (QVector<TMapLegendEntry>{{QStringLiteral("Alpha"), alpha},
                                                       {QStringLiteral("Beta"), beta},
                                                       {QStringLiteral("Gamma"), gamma}}))
        << "each station once, in the order drawn";
    EXPECT_FALSE(TBatchRecorder::Part(FPage.Last(), "legend").isEmpty());

    // Intersection 1 lies at Gamma's and Beta's positions, while its unit names read Alpha and
    // Beta. The lines come out Gamma's and Beta's colours, so colour follows the station's
    // position, not the name in the row.
    FIntersections.Selected = {1}; // Gamma and Beta
    FShowUnits = false;
    FOverlays.tvIntersectionsSelectionChanged();
    ASSERT_EQ(FMap.Polylines.Count(), 2);
    EXPECT_EQ(FMap.Polylines[0].StrokeColor(), gamma);
    EXPECT_EQ(FMap.Polylines[1].StrokeColor(), beta);
    EXPECT_EQ(FMap.Legend().size(), 2);

    // Turning colours off restores LodvarLineColor, empties the legend and sends a legend part
    // with clear set and no entries.
    FOverlays.SetStationColorsEnabled(false);
    EXPECT_EQ(FMap.Polylines[0].StrokeColor(), TMapOverlays::LodvarLineColor);
    EXPECT_TRUE(FMap.Legend().isEmpty());
    const QJsonObject legend = TBatchRecorder::Part(FPage.Last(), "legend");
    EXPECT_EQ(legend[QStringLiteral("clear")].toInt(), 1) << "legend removed";
    EXPECT_FALSE(legend.contains(QStringLiteral("entries")));
    EXPECT_TRUE(FMessages.Messages().isEmpty());
}

// Two stations whose first choices of colour are the same do not look alike: the first drawn
// keeps its colour, the second takes another, and keeps it in every later view, alone or
// not, bearings or intersections.
TEST_F(MapOverlays, AStationKeepsItsColourInEveryView) {
    // A station at (41, 29) whose first choice of colour is Alpha's. Selection {0, 4, 3} draws
    // rows 0, 3 and 4, so the new station comes last, on Polylines[2] and Markers[2], as the
    // second legend entry.
    const TCoordinate other{41, 29};
    ASSERT_EQ(StationColor(StationKey(other)), StationColor(StationKey({50, 30})))
        << "the case needs two stations with one first choice";
    FLodvars.Rows << LodvarRow(other.Latitude, other.Longitude, 200, QStringLiteral("АРМ-Other"));
    FLodvars.Selected = {0, 4, 3};
    FOverlays.SetStationColorsEnabled(true);
    FOverlays.tvLodvarsSelectionChanged();
    ASSERT_EQ(FMap.Polylines.Count(), 3);
    const TColor alpha = FMap.Polylines[0].StrokeColor();
    const TColor moved = FMap.Polylines[2].StrokeColor();
    EXPECT_EQ(alpha, StationColor(StationKey({50, 30})));
    EXPECT_NE(moved, alpha) << "drawn after Alpha, so it moves";
    EXPECT_EQ(FMap.Polylines[1].StrokeColor(), alpha) << "Alpha's second bearing";
    ASSERT_EQ(FMap.Legend().size(), 2);
    EXPECT_EQ(FMap.Legend()[1].Color, moved);
    EXPECT_EQ(FMap.Markers[2].RingColor(), moved);

    // Alone in its own view, the station keeps the colour it was moved to; the colour given to a
    // station carries across redraws.
    FLodvars.Selected = {4}; // alone in its view: still the colour it was given
    FOverlays.tvLodvarsSelectionChanged();
    EXPECT_EQ(FMap.Polylines[0].StrokeColor(), moved);

    // The new intersection row, index 2, runs from the moved station to Alpha. Its two lines keep
    // those stations' colours.
    FIntersections.Rows << IntersectionRow({45, 30}, other, 10, {50, 30}, 200);
    FIntersections.Selected = {2};
    FOverlays.tvIntersectionsSelectionChanged();
    ASSERT_EQ(FMap.Polylines.Count(), 2);
    EXPECT_EQ(FMap.Polylines[0].StrokeColor(), moved);
    EXPECT_EQ(FMap.Polylines[1].StrokeColor(), alpha);
}

// The threshold is 3, and only a count above it goes raster. Four bearings give a raster and one
// marker per station, three in all. Three bearings, with Alpha twice, stay vector with two station
// markers. With the option off each bearing has its own marker and line, whatever the count.
TEST_F(MapOverlays, LargeSelectionsGoRasterAboveTheThresholdAndBackBelowIt) {
    FOverlays.FormShow(500000);
    FOverlays.SetRasterThreshold(3);
    const QString rasterText = QStringLiteral("Пеленгів на мапі: 4 — показано растром");
    const struct {
        const char* Name;
        bool On;
        QList<int> Selected;
        bool Raster;
        int Markers, Lines;
        QString Status;
    } cases[] = {
        {"off: a marker and a line per bearing, however many",
         false,
         {0, 1, 2, 3},
         false,
         4,
         4,
         {}},
        {"on, above the threshold: raster, a marker per station",
         true,
         {0, 1, 2, 3},
         true,
         3,
         0,
         rasterText},
        {"on, at the threshold: vector lines, a marker per station",
         true,
         {0, 1, 3},
         false,
         2,
         3,
         {}},
        {"on, above it again", true, {0, 1, 2, 3}, true, 3, 0, rasterText},
        {"turned off: the designed path at once", false, {0, 1, 2, 3}, false, 4, 4, {}},
    };
    // Records each status text emitted. Every case must emit one: the raster text, or an empty
    // string on the vector paths.
    QStringList statuses;
    QObject::connect(&FOverlays, &TMapOverlays::StatusTextChanged,
                     [&statuses](const QString& text) { statuses << text; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FLodvars.Selected = c.Selected;
        FOverlays.SetRasterForLargeSelections(c.On);
        FOverlays.tvLodvarsSelectionChanged();
        EXPECT_EQ(FOverlays.SelectionRaster().Shown(), c.Raster);
        EXPECT_EQ(FMap.Markers.Count(), c.Markers);
        EXPECT_EQ(FMap.Polylines.Count(), c.Lines);
        ASSERT_FALSE(statuses.isEmpty());
        EXPECT_EQ(statuses.last(), c.Status);
        // The raster layer's state JSON holds one layer only while the raster is shown, and none
        // otherwise.
        const QJsonArray layers = QJsonDocument::fromJson(FOverlays.SelectionRaster().StateJson())
                                      .object()
                                      .value(QStringLiteral("layers"))
                                      .toArray();
        EXPECT_EQ(layers.size(), c.Raster ? 1 : 0) << "the page is told";
    }

    // Under the vector path with a marker per station, each drawn row keeps its own title
    // for the exports, and its marker is its station's.
    FOverlays.SetRasterForLargeSelections(true);
    // Three bearings at threshold 3 stay vector. Each drawn row keeps its own title and line
    // count, while rows 0 and 2, both Alpha's, share one station marker.
    FLodvars.Selected = {0, 1, 3};
    FOverlays.tvLodvarsSelectionChanged();
    const auto& rows = FOverlays.DrawnRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].Marker, rows[0].Marker) << "both Alpha's";
    EXPECT_NE(rows[1].Marker, rows[0].Marker);
    EXPECT_EQ(rows[2].Title, QStringLiteral("АРМ-Alpha | Пеленг:90 | n"));
    EXPECT_EQ(rows[2].LineCount, 1);
}

// Four bearings above the threshold go raster. The layer holds all four from three stations at the
// 500 km length, and no bearing markers are made: each station marker's box counts its bearings
// instead, two for Alpha.
TEST_F(MapOverlays, TheRasterDrawsTheVectorLinesAndAnswersClicksWithTheirInfo) {
    FOverlays.FormShow(500000);
    FOverlays.SetRasterThreshold(3);
    FOverlays.SetRasterForLargeSelections(true);
    FLodvars.Selected = {0, 1, 2, 3};
    FOverlays.tvLodvarsSelectionChanged();
    ASSERT_TRUE(FOverlays.SelectionRaster().Shown());
    const TBearingLayer& layer = *FOverlays.SelectionRaster().Layer();
    EXPECT_EQ(layer.Set().Count(), 4u);
    EXPECT_EQ(layer.Set().Stations().size(), 3u);
    EXPECT_EQ(layer.Lines()->LengthMetres(), 500000);
    EXPECT_EQ(layer.Summary().Shown, 4);

    // The stations' markers: one each, its info box counting its bearings.
    ASSERT_EQ(FMap.Markers.Count(), 3);
    EXPECT_EQ(FMap.Markers[0].Title(), QStringLiteral("АРМ-Alpha"));
    EXPECT_EQ(FMap.Markers[0].OverlayView()->Text(),
              QStringLiteral("<b><font color=\"red\">АРМ-Alpha</font></b> Пеленгів: 2"));

    // Hit returns the info box of the bearing at a point. Points 200 and 300 km along a line hit
    // it. A point 700 km along lies past the 500 km lines and hits nothing, as does a point far
    // from every line.
    const struct {
        const char* Name;
        TCoordinate At;
        QString Info; // empty: nothing there
    } clicks[] = {
        {"on Alpha's 90° line", DestinationPoint({50, 30}, 90, 200000),
         QStringLiteral("<b><font color=\"red\">АРМ-Alpha</font></b> Пеленг:<b>90</b>|n<br>")},
        {"on Beta's 315° line", DestinationPoint({50, 32}, 315, 300000),
         QStringLiteral("<b><font color=\"red\">АРМ-Beta</font></b> Пеленг:<b>315</b>|n<br>")},
        {"beyond the lines' length", DestinationPoint({50, 30}, 90, 700000), {}},
        {"far from every line", {46, 40}, {}},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FOverlays.SelectionRaster().Hit(c.At, 9), c.Info);
    }
    // The box is read from the row at the click: a row changed since the drawing answers
    // nothing rather than another bearing's box.
    FLodvars.Rows[3][QStringLiteral("lodvar")] = 91;
    EXPECT_EQ(FOverlays.SelectionRaster().Hit(clicks[0].At, 9), QString());
    FLodvars.Rows[3][QStringLiteral("lodvar")] = 90;

    // Colours on: the raster's lines take the stations' colours, as the vector lines do.
    FOverlays.SetStationColorsEnabled(true);
    ASSERT_TRUE(FOverlays.SelectionRaster().Shown());
    const TCoordinate on = DestinationPoint({50, 30}, 90, 100000);
    const TWorldPoint world = WorldOf(on.Latitude, on.Longitude);
    // The point's world coordinates are multiplied by 512, which is 2 to the 9th, to give the
    // column and row of the zoom 9 tile that holds it.
    const TTileId tile{9, int(world.X * 512), int(world.Y * 512)};
    const QImage image = FOverlays.SelectionRaster().Layer()->Render(tile).Image.convertToFormat(
        QImage::Format_ARGB32);
    const TColor alpha = FOverlays.StationColorSource().ColorOf(StationKey({50, 30}));
    bool found = false;
    for (int y = 0; y < image.height() && !found; ++y)
        for (int x = 0; x < image.width() && !found; ++x) {
            // The pixel must be opaque and match Alpha's colour, read as red in the low byte,
            // green in the next and blue in the third.
            const QRgb pixel = image.pixel(x, y);
            found = qAlpha(pixel) == 255 && qRed(pixel) == int(alpha & 0xFF) &&
                    qGreen(pixel) == int((alpha >> 8) & 0xFF) &&
                    qBlue(pixel) == int((alpha >> 16) & 0xFF);
        }
    EXPECT_TRUE(found) << "a pixel of Alpha's colour on its line's tile";
}
