// The main window on the test database: the first run, restored dates, toggles and panel
// heights, the query mode across refreshes and restarts, the loads of a focused command,
// the colouring of commands, the grouping toggles, the bearing distance and every failure
// message, each with what remains after it.
#include "../map/MbTilesFixture.h"
#include "../ribbon/RibbonLayout.h"
#include "CurrentFolder.h"
#include "PgTestServer.h"
#include "config/SettingsFiles.h"
#include "data/uDMQueries.h"
#include "platform/MessageBox.h"
#include "ui/forms/TileArchiveControl.h"
#include "ui/forms/uPropertiesStore.h"
#include "ui/forms/ufrmMain.h"
#include "ui/grid/Grid.h"
#include "ui/grid/GroupByBox.h"
#include "ui/map/MapOverlays.h"
#include "ui/map/MbTilesLayer.h"
#include "ui/map/StationColors.h"
#include "ui/map/WebMap.h"
#include "ui/ribbon/Ribbon.h"
#include "ui/ribbon/RibbonEdits.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

// Polls the event loop in slices of at most 20 ms until the condition holds or the deadline
// passes, with 30 seconds by default. Archives open in the background and their boxes arrive
// later, so the tests wait this way rather than reading the messages at once.
bool WaitFor(const std::function<bool()>& done, int milliseconds = 30000) {
    const QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The condition is asked once more after the loop, so a condition that turns true in the last
    // slice, just as the deadline expires, still counts as success.
    return done();
}

// StateWithDates writes the same two values. The command lists the tests expect, such as {4, 3, 2,
// 1, 5}, hold only for this range, whether it was set by SetDates or restored from the state file.
const QDate RangeBegin(2026, 10, 1);
const QDate RangeEnd(2026, 11, 30);

// Each case runs in a folder of its own, which the state files are written into, with its own
// queries and its own window on the shared test server. The boxes the window raises are read back
// from FMessages, so a case can compare their exact text.
class frmMain : public testing::Test {
protected:
    // Calling Instance() once here makes the shared server before the first case's SetUp, so no
    // single case bears the cost of starting it.
    static void SetUpTestSuite() { TPgTestServer::Instance(); }

    // The folder is checked first: if it is missing, NewSession would write and read state files
    // in some other folder.
    void SetUp() override {
        ASSERT_TRUE(FFolder.isValid());
        NewSession();
    }

    // The window goes before the queries because it was built on a reference to *FDm. Freeing FDm
    // first would leave the window, as it is torn down, holding that reference to freed queries.
    void TearDown() override {
        FWindow.reset();
        FDm.reset();
    }

    // A new process as far as the window can tell: new queries, a new window; the state
    // file, when given, replaces the one the former window wrote.
    void NewSession(const std::optional<QString>& state = std::nullopt) {
        // The former window goes first and writes its state file as it goes. Only after that can a
        // given text replace the file; written any earlier, the text would be overwritten.
        FWindow.reset();
        if (state)
            WriteState(*state);
        // New queries for each session, so no open data set or parameter of the former session
        // carries over, the query mode among them.
        FDm = std::make_unique<TDMQueries>();
        // The connection is pointed at the server before the window is built on the queries.
        TPgTestServer::Instance().PointAt(*FDm->cnn);
        FWindow = std::make_unique<TfrmMain>(*FDm);
        // This is the design size; the ribbon test also names a width of 1229 "design".
        FWindow->resize(1229, 912);
    }

    // This is the state file the window restores from and writes on its way out. An ASSERT inside
    // this helper ends only the helper, not the test that called it.
    void WriteState(const QString& text) {
        QFile file(QDir::current().filePath(QStringLiteral("cxPropertiesStore1")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    // A missing file gives empty bytes, so a case that expects content fails on a comparison and
    // does not crash.
    QByteArray ReadStateBytes() const {
        QFile file(QDir::current().filePath(QStringLiteral("cxPropertiesStore1")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString ReadState() const { return QString::fromUtf8(ReadStateBytes()); }

    // The text has plain "\n" line endings and no byte-order mark, unlike the file the window
    // writes (CRLF and a mark). Restoring from it still works, so the reading side accepts both
    // forms.
    static QString StateWithDates() {
        return QStringLiteral("[Main]\nVersion=2\n[edDateBegin: TNullableDateEdit]\n"
                              "EditValue=2026-10-01 00:00:00\n"
                              "[edDateEnd: TNullableDateEdit]\nEditValue=2026-11-30 00:00:00\n");
    }

    void SetDates() {
        FWindow->edDateBegin->SetEditValue(QDateTime(RangeBegin, QTime(0, 0)));
        FWindow->edDateEnd->SetEditValue(QDateTime(RangeEnd, QTime(0, 0)));
    }

    // The "_id" of the commands in the grid's order.
    QList<int> CommandIds() const {
        QList<int> ids;
        TGridView& view = *FWindow->tvCommands;
        for (int r = 0; r < view.model()->rowCount(); ++r)
            ids << view.Columns()
                       .FieldValue(view.SourceRow(view.model()->index(r, 0)), QStringLiteral("_id"))
                       .toInt();
        return ids;
    }

    // Searches the source rows, not the shown rows, so a command is found whatever the view's
    // sorting, and then focuses it through the view.
    void FocusCommand(int id) {
        TGridView& view = *FWindow->tvCommands;
        for (int r = 0; r < view.Columns().rowCount(); ++r)
            if (view.Columns().FieldValue(r, QStringLiteral("_id")).toInt() == id) {
                view.FocusSourceRow(r);
                return;
            }
        // This is reached only when no row has the id. FAIL records a fatal failure but returns
        // only from this helper, so the calling test goes on and its own checks then fail.
        FAIL() << "command " << id << " is not in the grid";
    }

    // The connection is closed and its port is moved to 1, where the test expects no server to
    // answer. The queries' next attempt to connect then fails, which gives the failure messages
    // the tests look for.
    void BreakConnection() {
        FDm->cnn->SetConnected(false);
        FDm->cnn->SetPortNumber(1);
    }

    // Declared first, so it is built before the queries and the window and is destroyed after
    // them. Anything the window writes on its way out still lands in this folder.
    TCurrentFolder FFolder; // the window's state files stay in it
    std::unique_ptr<TDMQueries> FDm;
    std::unique_ptr<TfrmMain> FWindow;
    MessageRecorder FMessages;
};

TEST_F(frmMain, ComponentsCarryTheirDesignNamesCaptionsAndInitialValues) {
    EXPECT_EQ(FWindow->objectName(), QStringLiteral("frmMain"));
    EXPECT_EQ(FWindow->windowTitle(), QStringLiteral("Lodvar"));
    for (const char* name : {"dxRibbon1",
                             "pnlPageControl",
                             "pageCntrl",
                             "pageInterception",
                             "cxSplitter2",
                             "dxPanel1",
                             "pnlCommandsAndLodvars",
                             "pnlCommands",
                             "cxSplitter4",
                             "pnlLodvars",
                             "cxSplitter1",
                             "pnlIntersections",
                             "cxLabel1",
                             "cxLabel2",
                             "cxLabel3",
                             "gridCommands",
                             "tvCommands",
                             "gridLodvars",
                             "tvLodvars",
                             "gridInterceptions",
                             "tvIntersections",
                             "edDateBegin",
                             "edDateEnd",
                             "actRefreshCommands",
                             "cbGroupCommands",
                             "cbGroupLodvars",
                             "cbGroupIntersections",
                             "rbgComandsQueryMode",
                             "edLodvarDist",
                             "cbShowUnits",
                             "cbShowIntersectionInfo",
                             "actCenterMap",
                             "alMain",
                             "cxPropertiesStore1"})
        EXPECT_NE(FWindow->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    // The ribbon has exactly one tab, and the tests read its caption at index 0.
    EXPECT_EQ(FWindow->dxRibbon1->count(), 1);
    EXPECT_EQ(FWindow->dxRibbon1->tabText(0), QStringLiteral("Команди-Пеленги-Засічки"));
    QStringList groups;
    // Groups are read in the order findChildren returns them. Only the first four are compared,
    // because the additions' groups come after the designed ones.
    for (const TRibbonGroup* group : FWindow->dxRibbon1->widget(0)->findChildren<TRibbonGroup*>())
        groups << group->Caption();
    // The designed groups first; groups of additions (export) follow them.
    EXPECT_EQ(groups.mid(0, 4),
              (QStringList{QStringLiteral("Налаштування"), QStringLiteral("Команди"),
                           QStringLiteral("Пеленги"), QStringLiteral("Засічки")}));
    EXPECT_EQ(FWindow->actRefreshCommands->text(), QStringLiteral("Оновити"));
    EXPECT_EQ(FWindow->actCenterMap->text(), QStringLiteral("Центрувати мапу"));
    EXPECT_FALSE(FWindow->actRefreshCommands->icon().isNull());
    EXPECT_EQ(FWindow->cbShowUnits->text(), QStringLiteral("Показати МРПК"));
    EXPECT_EQ(FWindow->edDateBegin->toolTip(), QStringLiteral("Початкова дата"));
    // Before any value is set, the distance edit shows the designed initial value of two million.
    EXPECT_EQ(FWindow->edLodvarDist->text(), QStringLiteral("2000000"));
    // The query mode starts as an invalid value, meaning no mode is chosen, not mode 0.
    EXPECT_FALSE(FWindow->rbgComandsQueryMode->EditValue().isValid());
    EXPECT_EQ(FWindow->pageCntrl->currentWidget(), FWindow->pageInterception);
    // The distance edit shows negative numbers in parentheses, and reads them back.
    FWindow->edLodvarDist->setValue(-1500);
    EXPECT_EQ(FWindow->edLodvarDist->text(), QStringLiteral("(1500)"));
    // Typing the parenthesised form into the inner line edit and calling interpretText reads
    // "(250)" back as -250.
    FWindow->edLodvarDist->findChild<QLineEdit*>()->setText(QStringLiteral("(250)"));
    FWindow->edLodvarDist->interpretText();
    EXPECT_EQ(FWindow->edLodvarDist->value(), -250);

    // Columns as designed: order, captions, shown or hidden.
    const TGridColumnsModel& commands = FWindow->tvCommands->Columns();
    // The commands grid has 12 columns. Column 1 holds the bearing count, and column 2 is hidden.
    ASSERT_EQ(commands.columnCount(), 12);
    EXPECT_EQ(commands.Column(1).FieldName, QStringLiteral("_lodvar_cnt"));
    EXPECT_EQ(commands.Column(1).Caption, QStringLiteral("Пеленгів:"));
    EXPECT_FALSE(commands.Column(2).Visible);
    EXPECT_EQ(FWindow->tvLodvars->Columns().columnCount(), 14);
    EXPECT_EQ(FWindow->tvIntersections->Columns().columnCount(), 29);
    EXPECT_EQ(FWindow->tvIntersections->Columns().Column(6).MinWidth, 90);
}

// The ribbon at the design width and beside it: every group and item whole, the last group
// within reach of the arrows, the height as designed.
TEST_F(frmMain, RibbonKeepsEveryItemWholeAtAnyWidth) {
    const struct {
        const char* name;
        int width; // pixels, of the window
    } widths[] = {{"design", 1229}, {"narrow", 800}, {"wide", 1600}};
    // The window is shown once before the loop, so each resize lays out a visible ribbon.
    FWindow->show();
    for (const auto& w : widths) {
        SCOPED_TRACE(w.name);
        FWindow->resize(w.width, 912);
        // The pending layout events run here, so that the sizes and the arrows' visibility checked
        // below are settled.
        QApplication::processEvents();
        const TRibbon& ribbon = *FWindow->dxRibbon1;
        EXPECT_EQ(RibbonLayout::Squeezed(ribbon), "");
        EXPECT_EQ(ribbon.height(), TRibbon::DesignHeight);
        const QList<TRibbonGroup*> groups = RibbonLayout::Groups(ribbon);
        ASSERT_FALSE(groups.isEmpty());
        QToolButton& right = *RibbonLayout::Arrow(ribbon, "btnRibbonScrollRight");
        // Below 1000 pixels the groups cannot all fit, so the right arrow must be shown.
        if (w.width < 1000) {
            EXPECT_TRUE(right.isVisible()) << "the groups are wider than the window";
        }
        // When the arrow is shown, clicking it until the end must move the groups at least once.
        if (right.isVisible()) {
            EXPECT_GT(RibbonLayout::ClickToTheEnd(right), 0);
        }
        EXPECT_TRUE(RibbonLayout::InView(*groups.back()));
        // The ribbon is scrolled back to its start, so the next width begins from the first group.
        RibbonLayout::ClickToTheEnd(*RibbonLayout::Arrow(ribbon, "btnRibbonScrollLeft"));
    }
}

// Wide enough for every group, then narrow again (1920, then 1280 pixels on an operator's
// screen, the fix panel and colours on): the arrows come back with the groups that no
// longer fit, and the last group is within their reach.
TEST_F(frmMain, RibbonArrowsComeBackWhenTheWindowNarrowsAgain) {
    FWindow->cbFixEstimate->setChecked(true);
    FWindow->cbStationColors->setChecked(true);
    FWindow->show();
    const TRibbon& ribbon = *FWindow->dxRibbon1;
    // The minimum width of the groups' parent is the width all groups need. Adding 100 pixels
    // gives the "wide" steps room, so they need no arrows.
    const int groupsWidth =
        RibbonLayout::Groups(ribbon).front()->parentWidget()->minimumSizeHint().width();
    const struct {
        const char* name;
        int width; // pixels, of the window
        int height;
        bool arrows;
    } steps[] = {{"wide", groupsWidth + 100, 1080, false},
                 {"narrow", 1280, 800, true},
                 {"wide again", groupsWidth + 100, 1080, false},
                 {"narrow again", 1280, 800, true}};
    // The steps alternate wide and narrow twice, so the arrows must hide and then come back again,
    // not merely appear once.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        FWindow->resize(step.width, step.height);
        QApplication::processEvents();
        QToolButton& right = *RibbonLayout::Arrow(ribbon, "btnRibbonScrollRight");
        EXPECT_EQ(right.isVisible(), step.arrows);
        const QList<TRibbonGroup*> groups = RibbonLayout::Groups(ribbon);
        EXPECT_TRUE(RibbonLayout::InView(*groups.front()));
        if (step.arrows) {
            // The arrow must lie inside the current tab page's rectangle, not outside the ribbon.
            EXPECT_TRUE(ribbon.currentWidget()->rect().contains(right.geometry()))
                << "the arrow stands inside the tab, at its right end";
            EXPECT_TRUE(right.isEnabled());
            // Before any click the last group is out of view; scrolling it into view with the
            // arrow must take at least one click.
            EXPECT_FALSE(RibbonLayout::InView(*groups.back()));
            EXPECT_GT(RibbonLayout::ClickToTheEnd(right), 0);
            EXPECT_TRUE(RibbonLayout::InView(*groups.back()));
        } else {
            EXPECT_TRUE(RibbonLayout::InView(*groups.back()));
        }
    }
}

// A fresh folder with no state file: both dates are empty and all five toggles are checked.
TEST_F(frmMain, FirstRunFailsWithEmptyDatesThenLoadsWithoutAMode) {
    EXPECT_TRUE(FWindow->edDateBegin->IsEmpty());
    EXPECT_EQ(FWindow->edDateBegin->text(), TNullableDateEdit::EmptyText);
    for (QCheckBox* box :
         {FWindow->cbGroupCommands, FWindow->cbGroupLodvars, FWindow->cbGroupIntersections,
          FWindow->cbShowUnits, FWindow->cbShowIntersectionInfo})
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
    // Showing the window runs the first refresh. The empty start date makes it fail with exactly
    // one box, in which "\r" separates the label from the cause.
    FWindow->show();
    EXPECT_EQ(FMessages.Messages(),
              QStringList{QStringLiteral("Error while fetching \"commands\":\r"
                                         "\"Початкова дата\" is empty: enter a date")});
    // After the failure the query stays closed, and the grid shows no rows but its empty text.
    EXPECT_FALSE(FDm->qCommands->Active());
    EXPECT_EQ(FWindow->tvCommands->model()->rowCount(), 0);
    EXPECT_EQ(FWindow->tvCommands->EmptyText(), QStringLiteral("<Немає даних>"));
    // Controls and views are back in every case.
    EXPECT_FALSE(FDm->qCommands->ControlsDisabled());
    EXPECT_FALSE(FDm->qLodvarsByCommand->ControlsDisabled());
    EXPECT_FALSE(FWindow->tvCommands->IsUpdating());
    EXPECT_FALSE(FWindow->tvLodvars->IsUpdating());

    // The box is cleared and dates are set, so the same refresh now succeeds without any box.
    FMessages.Clear();
    SetDates();
    FWindow->actRefreshCommands->trigger();
    EXPECT_TRUE(FMessages.Messages().isEmpty());
    // A null mode parameter means the commands are not filtered by mode, and all five in the range
    // are listed.
    EXPECT_TRUE(FDm->qCommands->ParamByName(QStringLiteral("CommandsQueryMode")).IsNull());
    EXPECT_EQ(CommandIds(), (QList<int>{4, 3, 2, 1, 5}));
    // The first command (id 4, two bearings) is focused and its details are loaded.
    EXPECT_EQ(FWindow->tvCommands->FocusedSourceRow(), 0);
    EXPECT_EQ(FWindow->tvLodvars->model()->rowCount(), 2);
    EXPECT_EQ(FWindow->tvIntersections->model()->rowCount(), 1);
}

// The state file gives both dates before the window is shown, so the refresh run by showing it
// succeeds without a box.
TEST_F(frmMain, RestoredDatesAreUsedByTheFirstRefresh) {
    NewSession(StateWithDates());
    EXPECT_EQ(FWindow->edDateBegin->EditValue(), QVariant(QDateTime(RangeBegin, QTime(0, 0))));
    FWindow->show();
    EXPECT_TRUE(FMessages.Messages().isEmpty()) << FMessages.Messages().join(u'|').toStdString();
    EXPECT_EQ(CommandIds(), (QList<int>{4, 3, 2, 1, 5}));
    // With no saved distance, the distance in use is the initial two million.
    EXPECT_EQ(FWindow->LodvarDistance(), 2000000.0);
}

TEST_F(frmMain, QueryModeIsKeptAcrossRefreshesAndForgottenOnRestart) {
    NewSession(StateWithDates());
    FWindow->show();
    // Choosing a mode refreshes by itself, with no trigger needed. Mode 3 gives {2, 5}, the two
    // commands that the focusing and colour tests show to have no bearings.
    FWindow->rbgComandsQueryMode->SetEditValue(3); // "Команди без пеленгів"
    EXPECT_EQ(FWindow->CommandsQueryMode(), 3);
    EXPECT_EQ(CommandIds(), (QList<int>{2, 5}));
    // Changing a date alone does not refresh. The trigger that follows does, and the later start
    // date leaves only command 2 in mode 3.
    FWindow->edDateBegin->SetEditValue(QDateTime(QDate(2026, 11, 1), QTime(0, 0)));
    FWindow->actRefreshCommands->trigger();
    EXPECT_EQ(CommandIds(), QList<int>{2});
    // Mode 2 over the same range gives the other commands, {4, 3, 1}. Command 5 is outside the
    // narrowed range in both modes.
    FWindow->rbgComandsQueryMode->SetEditValue(2);
    EXPECT_EQ(CommandIds(), (QList<int>{4, 3, 1}));

    // No state text is given, so the former window's file is kept and its later start date comes
    // back. Command 5 falls out of the range, which makes the list {4, 3, 2, 1}, while the mode
    // starts empty again.
    NewSession();
    FWindow->show();
    EXPECT_EQ(FWindow->CommandsQueryMode(), 0);
    EXPECT_FALSE(FWindow->rbgComandsQueryMode->EditValue().isValid());
    EXPECT_TRUE(FDm->qCommands->ParamByName(QStringLiteral("CommandsQueryMode")).IsNull());
    // The dates of the last run came back, the mode did not.
    EXPECT_EQ(CommandIds(), (QList<int>{4, 3, 2, 1}));
    EXPECT_TRUE(FMessages.Messages().isEmpty()) << FMessages.Messages().join(u'|').toStdString();
}

TEST_F(frmMain, FocusingACommandLoadsItsIntersectionsThenItsBearings) {
    NewSession(StateWithDates());
    FWindow->show();
    // Which query opened, in order, with how many rows.
    QStringList opened;
    const QObject scope; // ends the logging before `opened` goes
    // Each query's DataSetChanged is logged with the scope object as the receiver, so the
    // connections are dropped together with the scope. Only opens that are active and bound to a
    // command id are recorded, as the query name and its row count.
    const auto log = [&opened, &scope](const char* name, TDbQuery* q) {
        QObject::connect(q, &TDbQuery::DataSetChanged, &scope, [&opened, name, q] {
            if (q->Active() && !q->ParamByName(QStringLiteral("command_id")).IsNull())
                opened << QStringLiteral("%1 %2").arg(QLatin1String(name)).arg(q->RecordCount());
        });
    };
    log("intersections", FDm->qIntersections);
    log("bearings", FDm->qLodvarsByCommand);

    struct TCase {
        int Command;
        std::string Opened;
        int Bearings;
        int Intersections;
    };
    // The bearings follow the focused command first (its master link leaves none), then
    // the handler loads the intersections and the bearings of the command, in that order.
    const TCase cases[] = {
        {1, "bearings 0|intersections 3|bearings 3", 3, 3},
        // No bearings: nothing is loaded, both grids are empty.
        {2, "bearings 0", 0, 0},
        {4, "bearings 0|intersections 1|bearings 2", 2, 1},
    };
    // The log is cleared for each case, so each case compares only the opens its own focus change
    // caused.
    for (const TCase& c : cases) {
        opened.clear();
        FocusCommand(c.Command);
        EXPECT_EQ(opened.join(u'|').toStdString(), c.Opened) << c.Command;
        EXPECT_EQ(FWindow->tvLodvars->model()->rowCount(), c.Bearings) << c.Command;
        EXPECT_EQ(FWindow->tvIntersections->model()->rowCount(), c.Intersections) << c.Command;
        // The intersections query is left closed when the command has none to show. Command 2 has
        // no bearings, so it stays closed there.
        EXPECT_EQ(FDm->qIntersections->Active(), c.Intersections > 0) << c.Command;
    }
    EXPECT_TRUE(FMessages.Messages().isEmpty());
}

// Commands with bearings are painted green, commands without them keep the grid's own colours, and
// the selected row takes the palette's highlight with a white font, whether or not it has
// bearings.
TEST_F(frmMain, CommandsWithBearingsAreGreenAndTheSelectedRowIsHighlighted) {
    NewSession(StateWithDates());
    FWindow->show();
    FocusCommand(2);
    TGridView& view = *FWindow->tvCommands;
    const QColor highlight = FWindow->palette().color(QPalette::Highlight);
    struct TCase {
        int Command;
        QColor Brush;
        QColor Font;
    };
    const TCase cases[] = {
        {1, QColor(0, 128, 0), QColor()},      // three bearings
        {3, QColor(0, 128, 0), QColor()},      // two bearings
        {5, QColor(), QColor()},               // none: the grid's colours
        {2, highlight, QColor(255, 255, 255)}, // the selected row, without bearings
    };
    for (const TCase& c : cases) {
        QModelIndex index;
        // The command is found among the source rows and mapped to the index the view shows, so
        // the colours are read where the operator sees them.
        for (int r = 0; r < view.Columns().rowCount(); ++r)
            if (view.Columns().FieldValue(r, QStringLiteral("_id")).toInt() == c.Command)
                index = view.IndexOfSourceRow(r);
        // Three columns spread across the row are checked, so the colouring holds for the whole
        // row, not for a single cell.
        for (int column : {0, 3, 8}) {
            const TGridView::TCellColours colours = view.CellColours(index.siblingAtColumn(column));
            EXPECT_EQ(colours.Brush, c.Brush) << c.Command << " column " << column;
            EXPECT_EQ(colours.Font, c.Font) << c.Command << " column " << column;
        }
    }
    // The selected row with bearings shows the highlight too, not green.
    FocusCommand(1);
    const QModelIndex selected = view.currentIndex();
    EXPECT_EQ(view.CellColours(selected).Brush, highlight);
    EXPECT_EQ(view.CellColours(selected).Font, QColor(255, 255, 255));
}

// The state file restores cbGroupCommands as unchecked, yet the grid's group-by box stays shown.
// Restoring the value does not apply the toggle's effect; only a later change by the operator
// does.
TEST_F(frmMain, UncheckedGroupingToggleComesBackWithItsBoxStillShown) {
    NewSession(QStringLiteral("[cbGroupCommands: QCheckBox]\nEditValue=\"False\"\n"
                              "[cbGroupLodvars: QCheckBox]\nEditValue=\"True\"\n"));
    FWindow->show();
    EXPECT_FALSE(FWindow->cbGroupCommands->isChecked());
    EXPECT_TRUE(FWindow->tvCommands->GroupByBox());
    EXPECT_FALSE(FWindow->gridCommands->GroupByBoxWidget().isHidden());
    // Going to checked changes nothing, because the box is already there. The next click, back to
    // unchecked, is the one that hides it.
    FWindow->cbGroupCommands->click(); // to checked: nothing changes
    EXPECT_TRUE(FWindow->tvCommands->GroupByBox());
    FWindow->cbGroupCommands->click(); // to unchecked: the box goes
    EXPECT_FALSE(FWindow->tvCommands->GroupByBox());
    EXPECT_TRUE(FWindow->gridCommands->GroupByBoxWidget().isHidden());
    // Each toggle acts on its own grid.
    FWindow->cbGroupIntersections->click();
    EXPECT_FALSE(FWindow->tvIntersections->GroupByBox());
    EXPECT_TRUE(FWindow->tvLodvars->GroupByBox());
    FWindow->cbGroupLodvars->click();
    EXPECT_FALSE(FWindow->tvLodvars->GroupByBox());
}

// A distance changed in one session is not carried to the next: the new window starts from the
// initial value, and the state file has no section for the distance edit.
TEST_F(frmMain, BearingDistanceIsTwoMillionAtEveryStart) {
    FWindow->edLodvarDist->setValue(5000);
    NewSession();
    EXPECT_EQ(FWindow->edLodvarDist->value(), TfrmMain::InitialLodvarDistance);
    FWindow->show();
    EXPECT_EQ(FWindow->LodvarDistance(), 2000000.0);
    EXPECT_FALSE(ReadState().contains(QStringLiteral("edLodvarDist")));
}

TEST_F(frmMain, SelectionsAndMapControlsReachTheMap) {
    NewSession(StateWithDates());
    FWindow->show();
    const TWebMap& map = *FWindow->tmsMap;
    // Shown with "Показати МРПК" on: the three fixture stations.
    const auto tags = [&map] {
        QList<int> list;
        for (const auto& marker : map.Markers)
            list << marker->DataInteger();
        return list;
    };
    // With unit markers shown, the map holds three markers tagged 555, and these are the markers
    // cbShowUnits hides later.
    EXPECT_EQ(tags(), QList<int>({555, 555, 555}));

    FocusCommand(1);
    // The distance is set before the bearings are selected, so the lines drawn for the selection
    // use it.
    FWindow->edLodvarDist->setValue(1000);
    EXPECT_EQ(FWindow->LodvarDistance(), 1000.0);
    FWindow->tvLodvars->selectAll();
    // Selecting bearings replaces the unit markers with one marker per bearing, all tagged 0, and
    // draws one line per bearing.
    EXPECT_EQ(tags(), QList<int>({0, 0, 0})); // a station marker a bearing, units gone
    ASSERT_EQ(map.Polylines.Count(), 3);
    EXPECT_EQ(map.Polylines[0].DataInteger(), 6);

    FWindow->tvIntersections->selectAll();
    // Selecting the intersections brings the three unit markers back, followed by three fix
    // markers, and adds three more lines, which makes six.
    EXPECT_EQ(tags(), QList<int>({555, 555, 555, 0, 0, 0})); // units, then three fixes
    EXPECT_EQ(map.Polylines.Count(), 6);

    FWindow->cbShowUnits->setChecked(false);
    // Unchecking cbShowUnits hides exactly the markers tagged 555 and leaves the others visible.
    for (const auto& marker : map.Markers)
        EXPECT_EQ(marker->Visible(), marker->DataInteger() != 555);
    // Centring the map moves the view only: the number of markers stays at six.
    FWindow->actCenterMap->trigger();
    EXPECT_EQ(map.Markers.Count(), 6);
    EXPECT_TRUE(FMessages.Messages().isEmpty());
}

TEST_F(frmMain, StateFileRoundTripsTogglesDatesAndPanelHeights) {
    FWindow->show();
    SetDates();
    FWindow->cbShowUnits->setChecked(false);
    FWindow->cbGroupLodvars->setChecked(false);
    // Splitter sizes are set directly, and the panel heights they give are read back as the values
    // a restart must restore.
    FWindow->splitPage->setSizes({450, 300});
    FWindow->splitCommandsAndLodvars->setSizes({220, 200});
    const int commandsAndLodvars = FWindow->pnlCommandsAndLodvars->height();
    const int commands = FWindow->pnlCommands->height();
    // Starting a new session destroys the old window, and the window writes the state file as it
    // goes, so the file can be read here.
    NewSession();

    const QString state = ReadState();
    // UTF-8 with its byte-order mark, so that the INI service reads it as UTF-8 anywhere.
    EXPECT_TRUE(ReadStateBytes().startsWith("\xEF\xBB\xBF[Main]\r\nVersion=2\r\n"));
    // Each section header is followed by its value on a CRLF line. Only the prefix up to "Height="
    // is compared for the panels, because their exact pixels depend on the layout.
    for (const char* line :
         {"[cbGroupCommands: QCheckBox]\r\nEditValue=\"True\"\r\n",
          "[cbGroupLodvars: QCheckBox]\r\nEditValue=\"False\"\r\n",
          "[cbShowUnits: QCheckBox]\r\nEditValue=\"False\"\r\n",
          "[edDateBegin: TNullableDateEdit]\r\nEditValue=2026-10-01 00:00:00\r\n",
          "[edDateEnd: TNullableDateEdit]\r\nEditValue=2026-11-30 00:00:00\r\n",
          "[pnlCommands: QWidget]\r\nHeight=", "[gridCommands: TGrid]\r\nHeight=",
          "[pnlLodvars: QWidget]\r\nHeight=", "[pnlIntersections: QWidget]\r\nHeight="})
        EXPECT_TRUE(state.contains(QString::fromUtf8(line))) << line;
    // The twelve properties, in their order.
    QStringList sections;
    // The section name is the text before the first ':' with both square brackets removed:
    // "[cbShowUnits: QCheckBox]" becomes "cbShowUnits", and "[Main]" becomes "Main".
    for (const QString& l : state.split(QStringLiteral("\r\n")))
        if (l.startsWith(u'['))
            sections << l.section(u':', 0, 0).mid(1).remove(u']');
    // The list has thirteen entries: Main first, then the twelve properties in alphabetical order.
    EXPECT_EQ(sections,
              (QStringList{QStringLiteral("Main"), QStringLiteral("cbGroupCommands"),
                           QStringLiteral("cbGroupIntersections"), QStringLiteral("cbGroupLodvars"),
                           QStringLiteral("cbShowIntersectionInfo"), QStringLiteral("cbShowUnits"),
                           QStringLiteral("edDateBegin"), QStringLiteral("edDateEnd"),
                           QStringLiteral("gridCommands"), QStringLiteral("pnlCommands"),
                           QStringLiteral("pnlCommandsAndLodvars"),
                           QStringLiteral("pnlIntersections"), QStringLiteral("pnlLodvars")}));

    // The toggles are restored when the window is built, before it is shown.
    EXPECT_FALSE(FWindow->cbShowUnits->isChecked());
    EXPECT_FALSE(FWindow->cbGroupLodvars->isChecked());
    // Panel heights are compared only after the window is shown, because before that the layout
    // has not given them their sizes.
    FWindow->show();
    EXPECT_EQ(FWindow->pnlCommandsAndLodvars->height(), commandsAndLodvars);
    EXPECT_EQ(FWindow->pnlCommands->height(), commands);
    EXPECT_EQ(CommandIds(), (QList<int>{4, 3, 2, 1, 5}));
}

// Every damaged file must leave the defaults of a fresh start: both toggles checked, both dates
// empty, and the two panels at the heights the test expects, 368 and 160.
TEST_F(frmMain, DamagedStateFileRestoresWhatItCan) {
    struct TCase {
        const char* Name;
        const char* Text;
    };
    // The cases cover bytes that are not INI text, values that cannot be read (a word where a
    // boolean belongs, a day its month lacks, a negative height, a height too large for an int),
    // and an unknown version together with a class name that does not match. The last case shows
    // that a section of the wrong class is not applied even when its value is valid.
    const TCase cases[] = {
        {"garbage", "\x01\x02 not an ini file\n[[[\n=\n\xff\xfe"},
        {"impossible values",
         "[Main]\nVersion=2\n[cbGroupCommands: QCheckBox]\nEditValue=\"maybe\"\n"
         "[edDateBegin: TNullableDateEdit]\nEditValue=2026-02-31 00:00:00\n"
         "[edDateEnd: TNullableDateEdit]\nEditValue=yesterday\n"
         "[pnlCommands: QWidget]\nHeight=-160\n"
         "[pnlCommandsAndLodvars: QWidget]\nHeight=99999999999\n"},
        {"other version and classes",
         "[Main]\nVersion=7\n[cbShowUnits: TSomething]\nEditValue=\"False\"\n"},
    };
    for (const TCase& c : cases) {
        NewSession(QString::fromUtf8(c.Text));
        EXPECT_TRUE(FWindow->cbGroupCommands->isChecked()) << c.Name;
        EXPECT_TRUE(FWindow->cbShowUnits->isChecked()) << c.Name;
        EXPECT_TRUE(FWindow->edDateBegin->IsEmpty()) << c.Name;
        EXPECT_TRUE(FWindow->edDateEnd->IsEmpty()) << c.Name;
        FWindow->show();
        EXPECT_EQ(FWindow->pnlCommandsAndLodvars->height(), 368) << c.Name;
        EXPECT_EQ(FWindow->pnlCommands->height(), 160) << c.Name;
    }
    // Good values beside bad ones still come back.
    NewSession(QStringLiteral("[edDateBegin: TNullableDateEdit]\nEditValue=2026-10-01T00:00:00\n"
                              "[edDateEnd: TNullableDateEdit]\nEditValue=31.11.2026\n"
                              "[pnlCommands: QWidget]\nHeight=200\n"));
    EXPECT_EQ(FWindow->edDateBegin->EditValue(), QVariant(QDateTime(RangeBegin, QTime(0, 0))));
    EXPECT_TRUE(FWindow->edDateEnd->IsEmpty());
    FWindow->show();
    EXPECT_EQ(FWindow->pnlCommands->height(), 200);
}

TEST_F(frmMain, EachFailureShowsItsLabelAndLeavesTheWindowWorking) {
    NewSession(StateWithDates());
    FWindow->show();
    ASSERT_EQ(CommandIds().size(), 5);
    // The window has loaded five commands before the connection is broken, so the check that the
    // grids empty afterwards means something.
    BreakConnection();

    FMessages.Clear();
    FWindow->actRefreshCommands->trigger();
    // A failed refresh gives exactly one box, and it leaves the grids empty with controls and
    // views usable again.
    ASSERT_EQ(FMessages.Messages().size(), 1);
    EXPECT_TRUE(
        FMessages.Messages()[0].startsWith(QStringLiteral("Error while fetching \"commands\":\r")));
    // The label with its "\r" is 33 characters long. More than 36 therefore demands at least four
    // characters of the error's own message after it.
    EXPECT_GT(FMessages.Messages()[0].size(), 36) << "the error's own message follows";
    EXPECT_EQ(FWindow->tvCommands->model()->rowCount(), 0);
    EXPECT_EQ(FWindow->tvLodvars->model()->rowCount(), 0);
    EXPECT_FALSE(FDm->qIntersections->Active());
    EXPECT_FALSE(FDm->qCommands->ControlsDisabled());
    EXPECT_FALSE(FWindow->tvCommands->IsUpdating());

    FMessages.Clear();
    // A failure on a change of mode is labelled differently from a failure on a refresh: it says
    // Commands, without quotes.
    FWindow->rbgComandsQueryMode->SetEditValue(1);
    ASSERT_EQ(FMessages.Messages().size(), 1);
    EXPECT_TRUE(
        FMessages.Messages()[0].startsWith(QStringLiteral("Error while fetching Commands:\r")));
    EXPECT_EQ(FWindow->tvCommands->model()->rowCount(), 0);

    // The server back: the commands load; away again while moving through them.
    FDm->cnn->SetPortNumber(TPgTestServer::Instance().Port());
    FWindow->actRefreshCommands->trigger();
    ASSERT_EQ(CommandIds().size(), 5);
    BreakConnection();
    FMessages.Clear();
    // With the connection gone again, focusing a command gives two boxes, first for the
    // intersections and then for the bearings, the same order in which the focusing test sees them
    // load.
    FocusCommand(1);
    ASSERT_EQ(FMessages.Messages().size(), 2);
    EXPECT_TRUE(FMessages.Messages()[0].startsWith(
        QStringLiteral("Error while fetching \"intersections\":\r")));
    EXPECT_TRUE(
        FMessages.Messages()[1].startsWith(QStringLiteral("Error while fetching Lodvars:\r")));
    EXPECT_EQ(FWindow->tvIntersections->model()->rowCount(), 0);
    EXPECT_EQ(FWindow->tvLodvars->model()->rowCount(), 0);

    // And the window goes on: back again, the next command loads.
    FDm->cnn->SetPortNumber(TPgTestServer::Instance().Port());
    FMessages.Clear();
    FocusCommand(4);
    EXPECT_TRUE(FMessages.Messages().isEmpty());
    EXPECT_EQ(FWindow->tvLodvars->model()->rowCount(), 2);
}

} // namespace

// The additions in the bearings' group: off at start; the fix toggle shows its panel over the
// estimate of the selected bearings, the panel's check box and the standard deviation reach
// the estimate, and the colour toggle recolours the lines shown.
TEST_F(frmMain, FixAndStationColourTogglesReachTheMapAndThePanel) {
    // At start the additions are off, the standard deviation edit shows 2, and the fix panel is
    // hidden.
    NewSession(StateWithDates());
    FWindow->show();
    EXPECT_FALSE(FWindow->cbFixEstimate->isChecked());
    EXPECT_FALSE(FWindow->cbStationColors->isChecked());
    EXPECT_EQ(FWindow->edBearingSigma->value(), 2.0);
    EXPECT_FALSE(FWindow->pnlFix->isVisible());
    EXPECT_EQ(FWindow->cbFixEstimate->text(), QStringLiteral("Оцінка місця"));
    EXPECT_EQ(FWindow->cbStationColors->text(), QStringLiteral("Кольори станцій"));

    FocusCommand(1);
    FWindow->tvLodvars->selectAll();
    const TWebMap& map = *FWindow->tmsMap;
    ASSERT_EQ(map.Polylines.Count(), 3);
    // Before the colour toggle is turned on, each bearing line is drawn in the common line colour.
    EXPECT_EQ(map.Polylines[0].StrokeColor(), TMapOverlays::LodvarLineColor);
    EXPECT_TRUE(map.Polygons.IsEmpty());

    FWindow->cbFixEstimate->setChecked(true);
    EXPECT_TRUE(FWindow->pnlFix->isVisible());
    // The panel lists one row per selected bearing, three here, and its summary label shows the
    // same text as the fix model.
    QAbstractItemModel& panel = *FWindow->tvFix->model();
    EXPECT_EQ(panel.rowCount(), 3);
    const TFixModel& fix = FWindow->FMapOverlays->FixModel();
    EXPECT_FALSE(FWindow->lblFix->text().isEmpty());
    EXPECT_EQ(FWindow->lblFix->text(), fix.SummaryText());
    // Unchecking the bearing column of row 0 leaves that bearing out of the estimate. Its line
    // stays on the map, because the selection is unchanged.
    panel.setData(panel.index(0, TFixModel::ColBearing), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_TRUE(fix.IsLeftOut(0));
    EXPECT_EQ(FWindow->lblFix->text(), fix.SummaryText()) << "the panel follows";
    EXPECT_EQ(map.Polylines.Count(), 3) << "left out, still selected and drawn";
    // The value of the deviation edit goes straight into the fix model in degrees.
    FWindow->edBearingSigma->setValue(4);
    EXPECT_EQ(fix.SigmaDegrees(), 4.0);

    // Each line takes the colour of its station, keyed by the line's first coordinate, and a
    // legend appears. Turning the toggle off restores the common colour and empties the legend.
    FWindow->cbStationColors->setChecked(true);
    ASSERT_EQ(map.Polylines.Count(), 3);
    EXPECT_EQ(map.Polylines[0].StrokeColor(),
              StationColor(StationKey(map.Polylines[0].Coordinates()[0])));
    EXPECT_FALSE(map.Legend().isEmpty());
    FWindow->cbStationColors->setChecked(false);
    EXPECT_EQ(map.Polylines[0].StrokeColor(), TMapOverlays::LodvarLineColor);
    EXPECT_TRUE(map.Legend().isEmpty());

    // Turning the estimate off hides the panel and removes everything it drew: no polygons and no
    // marker carrying the fix tag.
    FWindow->cbFixEstimate->setChecked(false);
    EXPECT_FALSE(FWindow->pnlFix->isVisible());
    EXPECT_TRUE(map.Polygons.IsEmpty());
    for (const auto& marker : map.Markers)
        EXPECT_NE(marker->DataInteger(), TMapOverlays::FixMarkerTag);
    EXPECT_TRUE(FMessages.Messages().isEmpty());
}

// "Растр для великих виборок": with it on, a selection of the focused command's bearings
// above the threshold goes raster and the status bar says so; back under it, vector lines
// with one marker per station; with it off, the designed lines and markers.
TEST_F(frmMain, RasterCheckSwitchesLargeSelectionsAndTheStatusBarSaysSo) {
    NewSession(StateWithDates());
    FWindow->show();
    auto* check = FWindow->findChild<QCheckBox*>(QStringLiteral("cbNetworkRasterLarge"));
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->text(), QStringLiteral("Растр для великих виборок"));
    // With the threshold at 2, selecting three bearings is above it and selecting two is at it,
    // which gives both sides of the switch with the fixture's three bearings.
    FWindow->FMapOverlays->SetRasterThreshold(2);
    FocusCommand(1);
    const TWebMap& map = *FWindow->tmsMap;
    // The first rows as the grid shows them, in one selection change.
    const auto selectRows = [this](int count) {
        TGridView& grid = *FWindow->tvLodvars;
        QItemSelection rows;
        for (int r = 0; r < count; ++r)
            rows.select(grid.model()->index(r, 0), grid.model()->index(r, 0));
        grid.selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
    };
    const struct {
        const char* Name;
        bool On;
        int Rows;
        bool Raster;
        int Lines;
        QString Status;
    } cases[] = {
        {"off", false, 3, false, 3, {}},
        {"on, above", true, 3, true, 0, QStringLiteral("Пеленгів на мапі: 3 — показано растром")},
        {"on, at the threshold", true, 2, false, 2, {}},
        {"on, above again", true, 3, true, 0,
         QStringLiteral("Пеленгів на мапі: 3 — показано растром")},
        {"off again", false, 3, false, 3, {}},
    };
    // Command 1 has exactly three bearings, so selecting three rows selects them all.
    ASSERT_EQ(FWindow->tvLodvars->model()->rowCount(), 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The check is set before each selection, so every case's drawing follows a selection
        // change made under the check's new state.
        check->setChecked(c.On);
        selectRows(c.Rows);
        EXPECT_EQ(FWindow->FMapOverlays->SelectionRaster().Shown(), c.Raster);
        EXPECT_EQ(map.Polylines.Count(), c.Lines);
        EXPECT_EQ(FWindow->statusBar()->currentMessage(), c.Status);
    }
    EXPECT_TRUE(FMessages.Messages().isEmpty());
}

// The additions' choices come back at the next start, in force (the panel shows the
// deviation in use), from a file of their own: the design's state file keeps only its
// twelve properties.
TEST_F(frmMain, AdditionsChoicesSurviveARestartOutsideTheDesignsStateFile) {
    NewSession(StateWithDates());
    FWindow->show();
    FWindow->cbFixEstimate->setChecked(true);
    FWindow->edBearingSigma->setValue(3.5);
    FWindow->cbStationColors->setChecked(true);
    FWindow->cbLiveUpdate->setChecked(true);
    const auto rasterCheck = [this] {
        return FWindow->findChild<QCheckBox*>(QStringLiteral("cbNetworkRasterLarge"));
    };
    ASSERT_NE(rasterCheck(), nullptr);
    // The raster choice is off at the first start, both on the check box and in the overlays.
    EXPECT_FALSE(rasterCheck()->isChecked()) << "off at the first start";
    EXPECT_FALSE(FWindow->FMapOverlays->RasterForLargeSelections());
    rasterCheck()->setChecked(true);
    // No state text is given, so the files of the former session stay and the new window reads the
    // choices from them.
    NewSession();
    FWindow->show();

    EXPECT_TRUE(rasterCheck()->isChecked());
    EXPECT_TRUE(FWindow->FMapOverlays->RasterForLargeSelections()) << "in force";
    EXPECT_TRUE(FWindow->cbFixEstimate->isChecked());
    EXPECT_EQ(FWindow->edBearingSigma->value(), 3.5);
    EXPECT_TRUE(FWindow->cbStationColors->isChecked());
    EXPECT_TRUE(FWindow->cbLiveUpdate->isChecked());
    EXPECT_TRUE(FWindow->pnlFix->isVisible());
    EXPECT_EQ(FWindow->FMapOverlays->FixModel().SigmaDegrees(), 3.5);
    // The panel's label shows the deviation in use, so the restored 3.5 must appear in its text.
    EXPECT_TRUE(FWindow->lblFixSigma->text().contains(QStringLiteral("3.5")))
        << FWindow->lblFixSigma->text().toStdString();
    FocusCommand(1);
    FWindow->tvLodvars->selectAll();
    const TWebMap& map = *FWindow->tmsMap;
    ASSERT_FALSE(map.Polylines.IsEmpty());
    EXPECT_EQ(map.Polylines[0].StrokeColor(),
              StationColor(StationKey(map.Polylines[0].Coordinates()[0])));

    QStringList sections;
    for (const QString& l : ReadState().split(QStringLiteral("\r\n")))
        if (l.startsWith(u'['))
            sections << l.section(u':', 0, 0).mid(1).remove(u']');
    // The state file still has exactly thirteen sections, Main and the twelve properties, and none
    // is named after an addition.
    EXPECT_EQ(sections.size(), 13) << sections.join(u' ').toStdString(); // [Main] and twelve
    for (const char* name : {"cbFixEstimate", "edBearingSigma", "cbStationColors", "cbLiveUpdate",
                             "cbNetworkRasterLarge"})
        EXPECT_FALSE(sections.contains(QString::fromLatin1(name))) << name;

    // Turned off again, they stay off.
    FWindow->cbFixEstimate->setChecked(false);
    FWindow->cbStationColors->setChecked(false);
    FWindow->cbLiveUpdate->setChecked(false);
    rasterCheck()->setChecked(false);
    // The window is not shown here: the restored choices are checked right after construction.
    NewSession();
    EXPECT_FALSE(rasterCheck()->isChecked());
    EXPECT_FALSE(FWindow->FMapOverlays->RasterForLargeSelections());
    EXPECT_FALSE(FWindow->cbFixEstimate->isChecked());
    EXPECT_FALSE(FWindow->cbStationColors->isChecked());
    EXPECT_FALSE(FWindow->cbLiveUpdate->isChecked());
    // The deviation was not changed in this round, so the 3.5 saved before comes back.
    EXPECT_EQ(FWindow->edBearingSigma->value(), 3.5);
    EXPECT_TRUE(FMessages.Messages().isEmpty()) << FMessages.Messages().join(u'\n').toStdString();
}

// "Офлайн-мапа": an archive chosen is shown and remembered in the main settings file, the
// next start opens it again (names of the environment expanded); one that cannot be opened
// is named in a box, is not remembered and leaves the window working; one that goes while
// it is shown is named in a box and leaves the map. Archives open in the background: the
// window is shown before, and the archive shown before stays until the new one is there.
TEST_F(frmMain, TileArchiveIsShownRememberedReopenedAndDroppedWhenItGoes) {
    const QString good = QDir::current().filePath(QStringLiteral("area.mbtiles"));
    const QString bad = QDir::current().filePath(QStringLiteral("notes.mbtiles"));
    {
        TMbTilesFixture db(good);
        db.Meta(QStringLiteral("name"), QStringLiteral("Район"));
        db.Tile(5, 18, 21, SolidImage(Qt::magenta, "PNG", 8));
    }
    {
        QFile file(bad);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Fifty lines of plain text make a file that is not an SQLite database, and opening it
        // must fail with a box.
        file.write(QByteArray("these are notes, not tiles\n").repeated(50));
    }
    const TIniFile ini(QDir::current().filePath(MainSettings::FileName));
    const auto remembered = [&ini] { return ReadKey(ini, MainSettings::MbTiles); };
    const auto shownName = [this] {
        return FWindow->tmsMap->TileArchive() ? FWindow->tmsMap->TileArchive()->Name : QString();
    };
    // The wait is for exactly this many boxes, because opening happens in the background and the
    // box arrives after the call returns.
    const auto boxes = [this](int count) {
        return WaitFor([this, count] { return FMessages.Messages().size() == count; });
    };

    NewSession(StateWithDates());
    FWindow->show();
    EXPECT_EQ(FWindow->actTileArchive->text(), QStringLiteral("Офлайн-мапа"));
    EXPECT_FALSE(FWindow->tmsMap->TileArchive()) << "none unless one is named";
    EXPECT_TRUE(FMessages.Messages().isEmpty());

    FWindow->ChooseTileArchive(bad);
    ASSERT_TRUE(boxes(1));
    EXPECT_EQ(FMessages.Messages(),
              QStringList({QStringLiteral("Error while opening the tile archive:\r") +
                           QDir::toNativeSeparators(bad) +
                           QStringLiteral(" is not an MBTiles archive (not an SQLite database)")}));
    // A failed choice writes nothing to the main settings file.
    EXPECT_EQ(remembered(), QString());
    EXPECT_FALSE(FWindow->tmsMap->TileArchive());

    FMessages.Clear();
    FWindow->ChooseTileArchive(good);
    ASSERT_TRUE(WaitFor([&] { return shownName() == QStringLiteral("Район"); }));
    EXPECT_EQ(remembered(), QDir::toNativeSeparators(good));
    // A failed choice keeps the archive shown and the one remembered.
    FWindow->ChooseTileArchive(bad);
    ASSERT_TRUE(boxes(1));
    EXPECT_EQ(shownName(), QStringLiteral("Район"));
    EXPECT_EQ(remembered(), QDir::toNativeSeparators(good));

    // A settings file that cannot be written: the archive is shown all the same, and the box
    // says it will not come back at the next start.
    const QString iniName = QDir::current().filePath(MainSettings::FileName);
    // The settings file is moved aside and a folder is made under its name, so writing the
    // settings fails. The original file is put back after the check.
    ASSERT_TRUE(QFile::rename(iniName, iniName + QStringLiteral(".kept")));
    ASSERT_TRUE(QDir().mkdir(iniName));
    FMessages.Clear();
    FWindow->ChooseTileArchive(good);
    ASSERT_TRUE(boxes(1));
    EXPECT_EQ(FMessages.Messages(),
              QStringList({QStringLiteral("The tile archive is shown, but it cannot be remembered "
                                          "for the next start:\rUnable to write to ") +
                           iniName}));
    EXPECT_TRUE(FWindow->tmsMap->TileArchive());
    ASSERT_TRUE(QDir().rmdir(iniName));
    ASSERT_TRUE(QFile::rename(iniName + QStringLiteral(".kept"), iniName));

    // The next start, from a name with an environment reference.
    qputenv("LODVAR_TEST_TILES", QDir::currentPath().toUtf8());
    WriteKey(ini, MainSettings::MbTiles, QStringLiteral("%LODVAR_TEST_TILES%/area.mbtiles"));
    FMessages.Clear();
    NewSession();
    // The archive is not opened while the window is built; it is opened only once the window is
    // shown.
    EXPECT_FALSE(FWindow->tmsMap->TileArchive()) << "opened when the window is shown";
    FWindow->show();
    ASSERT_TRUE(WaitFor([&] { return shownName() == QStringLiteral("Район"); }));
    EXPECT_TRUE(FMessages.Messages().isEmpty());

    // The archive goes: the next tile the page asks for finds it gone.
    const QString url = FWindow->tmsMap->TileArchive()->UrlTemplate;
    ASSERT_TRUE(QFile::rename(good, good + QStringLiteral(".old")));
    // The QObject acts as the job's context for the tile request, and the reply callback ignores
    // the reply.
    QObject job;
    TMbTilesLayer::Serve(url.mid(12).chopped(12) + QStringLiteral("/5/18/10"), &job,
                         [](const TMbTilesLayer::TReply&) {});
    ASSERT_TRUE(boxes(1));
    EXPECT_TRUE(FMessages.Messages()[0].startsWith(
        QStringLiteral("The tile archive is no longer available:\r")));
    EXPECT_TRUE(FMessages.Messages()[0].endsWith(QStringLiteral("\rThe map goes on without it.")));
    EXPECT_FALSE(FWindow->tmsMap->TileArchive());
    EXPECT_EQ(FWindow->FTileArchive->Shown(), nullptr);

    // A start with the named archive missing: the window as ever, then the box.
    FMessages.Clear();
    // The remembered archive is still missing at this start. The commands load first, and the box
    // naming the missing file comes afterwards.
    NewSession();
    FWindow->show();
    EXPECT_GT(FWindow->tvCommands->model()->rowCount(), 0) << "the commands load meanwhile";
    ASSERT_TRUE(boxes(1));
    EXPECT_TRUE(FMessages.Messages()[0].endsWith(QStringLiteral("area.mbtiles does not exist")));
    EXPECT_FALSE(FWindow->tmsMap->TileArchive());
    // The variable is removed so that it does not reach later cases in the same process.
    qunsetenv("LODVAR_TEST_TILES");
}

// A remembered archive that never answers does not keep the window from showing and
// working: the refusal arrives as a box once the open's time is up.
TEST_F(frmMain, RememberedArchiveThatHangsDoesNotHoldUpTheWindow) {
    const QString endless = QDir::current().filePath(QStringLiteral("endless.mbtiles"));
    {
        TMbTilesFixture db(endless, false);
        // The view's recursion has no end, and its filter passes no row, so any read of tiles
        // never returns. This is what makes an archive that does not answer.
        db.Exec(QStringLiteral("CREATE VIEW tiles AS WITH RECURSIVE r(n) AS (SELECT 0 UNION ALL "
                               "SELECT n + 1 FROM r) SELECT 0 AS zoom_level, 0 AS tile_column, 0 "
                               "AS tile_row, x'00' AS tile_data FROM r WHERE n < 0"));
    }
    // The endless archive is remembered before the session starts, so showing the window begins
    // opening it.
    WriteKey(TIniFile(QDir::current().filePath(MainSettings::FileName)), MainSettings::MbTiles,
             endless);
    NewSession(StateWithDates());
    int painted = 0;
    FWindow->show();
    // A zero-delay timer runs only once the event loop turns after the window is shown. Its firing
    // shows that the window is not blocked by the open.
    QTimer::singleShot(0, [&painted] { ++painted; });
    ASSERT_TRUE(WaitFor([&painted] { return painted > 0; }));
    // While the open is still running there is no box, and the commands have already loaded.
    EXPECT_TRUE(FMessages.Messages().isEmpty()) << "still opening";
    EXPECT_GT(FWindow->tvCommands->model()->rowCount(), 0);
    ASSERT_TRUE(WaitFor([this] { return !FMessages.Messages().isEmpty(); }));
    // The open is given up after its time limit, which produces a single box naming the file, and
    // the map is left without an archive.
    EXPECT_EQ(FMessages.Messages(),
              QStringList({QStringLiteral("Error while opening the tile archive:\r") + endless +
                           QStringLiteral(" cannot be read: no answer within 5 s")}));
    EXPECT_FALSE(FWindow->tmsMap->TileArchive());
}
