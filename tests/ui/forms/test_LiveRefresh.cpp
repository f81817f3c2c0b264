// The main window's live mode on the test database (with the site script): what arrives
// is shown without the operator's doing and without the window's thread waiting for the
// server; every arrived row is marked for its own time, a changed bearing count is
// highlighted, rows out of sight show a badge, "+N" stands in the status bar; what the
// operator does is kept; the map hears only of changed selected rows; a stopped or lost
// server is waited for in the status bar, never in message boxes; the operator's own
// waits say what they wait for before they block.
#include "CurrentFolder.h"
#include "PgTestServer.h"
#include "StoppedBackend.h"
#include "TimerLateness.h"
#include "data/uDMQueries.h"
#include "data/uLiveQueries.h"
#include "platform/MessageBox.h"
#include "ui/forms/LiveBadge.h"
#include "ui/forms/LiveRefresh.h"
#include "ui/forms/ufrmMain.h"
#include "ui/grid/Grid.h"
#include "ui/grid/GroupingModel.h"
#include "ui/ribbon/RibbonEdits.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

using namespace std::chrono_literals;

// Bounds on the wait for an event, never measured times.
constexpr int SeenWithinMs = 5000;
constexpr int SettleMs = 700; // time in which a wrong take-over would show up

QString InsertBearing(int id, int command, const QString& time) {
    return QStringLiteral("INSERT INTO lodvar.lodset (id, id_comset, id_arm, date, time, "
                          "arm_name, lodvar, note) VALUES (%1, %2, 1, '2026-11-01', '%3', "
                          "'АРМ-Alpha', 12, 'live')")
        .arg(id)
        .arg(command)
        .arg(time);
}

bool WaitFor(const std::function<bool()>& condition, int ms = SeenWithinMs) {
    return QTest::qWaitFor(condition, ms);
}

class LiveRefresh : public testing::Test {
protected:
    static void SetUpTestSuite() { TPgTestServer::Instance(); }

    void SetUp() override {
        TPgTestServer& server = TPgTestServer::Instance();
        server.ReloadFixtures();
        server.ExecFileAsSuperuser(TPgTestServer::DbFile(QStringLiteral("notify.sql")));
        ASSERT_TRUE(FFolder.isValid());
        FDm = std::make_unique<TDMQueries>();
        server.PointAt(*FDm->cnn);
        FDm->cnn->SetLocalFailover(true);
        FWindow = std::make_unique<TfrmMain>(*FDm);
        FWindow->edDateBegin->SetEditValue(QDateTime(QDate(2026, 10, 1), QTime(0, 0)));
        FWindow->edDateEnd->SetEditValue(QDateTime(QDate(2026, 11, 30), QTime(0, 0)));
        FWindow->actRefreshCommandsExecute();
        FocusCommand(1);
        ASSERT_EQ(Lodvars().model()->rowCount(), 3);
    }

    void TearDown() override {
        Exec(QStringLiteral("ALTER ROLE lodvar LOGIN"));
        FWindow.reset();
        FDm.reset();
        TPgTestServer::Instance().ReloadFixtures();
    }

    TLiveRefresh& Live() const { return *FWindow->FLiveRefresh; }
    TGridView& Commands() const { return *FWindow->tvCommands; }
    TGridView& Lodvars() const { return *FWindow->tvLodvars; }
    TGridView& Intersections() const { return *FWindow->tvIntersections; }
    QString LiveText() const { return FWindow->lblLive->text(); }

    // Shows the window as the operator has it: the refresh of showing it focuses the
    // first command again.
    void Show() {
        FWindow->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FWindow.get()));
        FocusCommand(1);
    }

    void FocusCommand(int id) {
        const int row = RowOf(Commands(), "_id", id);
        ASSERT_GE(row, 0) << "command " << id << " is not in the grid";
        Commands().FocusSourceRow(row);
    }

    // Switches the live mode on and waits until its first look has been read back.
    void SwitchOn() {
        FWindow->cbLiveUpdate->setChecked(true);
        ASSERT_TRUE(Live().Enabled());
        ASSERT_NE(Live().Queries(), nullptr);
        QSignalSpy taken(Live().Queries(), &TLiveQueries::TakenOver);
        ASSERT_TRUE(WaitFor([&] { return taken.count() >= 3; }));
    }

    static int FieldOf(const TGridView& view, int sourceRow, const char* field) {
        return view.Columns().FieldValue(sourceRow, QString::fromLatin1(field)).toInt();
    }

    static int RowOf(const TGridView& view, const char* field, int value) {
        for (int r = 0; r < view.Columns().rowCount(); ++r)
            if (FieldOf(view, r, field) == value)
                return r;
        return -1;
    }

    int LodvarRowOf(int id) const { return RowOf(Lodvars(), "id", id); }
    int FocusedCommand() const { return FieldOf(Commands(), Commands().FocusedSourceRow(), "_id"); }

    QList<int> SelectedLodvarIds() const {
        QList<int> ids;
        for (int row : Lodvars().SelectedSourceRows())
            ids << FieldOf(Lodvars(), row, "id");
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    void SelectLodvars(const QList<int>& ids) {
        QItemSelection selection;
        for (int id : ids) {
            const QModelIndex index = Lodvars().IndexOfSourceRow(LodvarRowOf(id));
            selection.select(index, index);
        }
        Lodvars().selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
    }

    static QColor BrushOf(const TGridView& view, int sourceRow, const char* field) {
        const QModelIndex index = view.IndexOfSourceRow(sourceRow).siblingAtColumn(
            view.Columns().ColumnOfField(QString::fromLatin1(field)));
        return view.CellColours(index).Brush;
    }

    static void Exec(const QString& sql) { TPgTestServer::Instance().ExecAsSuperuser(sql); }

    static int LiveBackendPid() {
        return TPgTestServer::Instance()
            .QueryValueAsSuperuser(QStringLiteral(
                "SELECT pid FROM pg_stat_activity WHERE application_name = 'Lodvar live'"))
            .toInt();
    }

    TCurrentFolder FFolder; // the window's state files stay in it
    std::unique_ptr<TDMQueries> FDm;
    std::unique_ptr<TfrmMain> FWindow;
    MessageRecorder FMessages;
};

TEST_F(LiveRefresh, OffByDefaultAndKeptInTheStateFile) {
    EXPECT_FALSE(FWindow->cbLiveUpdate->isChecked());
    EXPECT_FALSE(Live().Enabled());
    EXPECT_EQ(Live().IntervalSeconds(), TLiveRefresh::DefaultIntervalSeconds);
    // Off, the state file is the one a window without live mode writes.
    FWindow.reset();
    QFile state(QDir::current().filePath(QStringLiteral("cxPropertiesStore1")));
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    EXPECT_FALSE(state.readAll().contains("cbLiveUpdate"));
    state.close();
    FWindow = std::make_unique<TfrmMain>(*FDm);
    EXPECT_FALSE(FWindow->cbLiveUpdate->isChecked());
    FWindow->cbLiveUpdate->setChecked(true);
    FWindow.reset();
    FWindow = std::make_unique<TfrmMain>(*FDm);
    EXPECT_TRUE(FWindow->cbLiveUpdate->isChecked());
}

TEST_F(LiveRefresh, IntervalComesFromTheMainSettingsFile) {
    struct TCase {
        const char* Name;
        const char* Ini;
        int Seconds;
    };
    const TCase cases[] = {
        {"set", "[LIVE]\nINTERVAL=3\n", 3},
        {"absent", "[DEBUG]\nDEBUG=0\n", 10},
        {"zero", "[LIVE]\nINTERVAL=0\n", 10},
        {"negative", "[LIVE]\nINTERVAL=-5\n", 10},
        {"not a number", "[LIVE]\nINTERVAL=soon\n", 10},
    };
    for (const TCase& c : cases) {
        QFile ini(QDir::current().filePath(QStringLiteral("lodvar.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(c.Ini);
        ini.close();
        FWindow.reset();
        FWindow = std::make_unique<TfrmMain>(*FDm);
        EXPECT_EQ(FWindow->FLiveRefresh->IntervalSeconds(), c.Seconds) << c.Name;
        EXPECT_EQ(FWindow->FLiveRefresh->Changes().Interval(), std::chrono::seconds(c.Seconds))
            << c.Name;
    }
}

TEST_F(LiveRefresh, EveryArrivedRowIsMarkedForItsOwnTime) {
    Live().Marks().SetDuration(3s);
    SwitchOn();
    const TLiveMarks& marks = Live().Marks();
    Exec(InsertBearing(200, 1, QStringLiteral("08:10")));
    ASSERT_TRUE(WaitFor([&] { return LodvarRowOf(200) >= 0; }));
    QTest::qWait(1500);
    Exec(InsertBearing(201, 1, QStringLiteral("08:11")));
    ASSERT_TRUE(WaitFor([&] { return LodvarRowOf(201) >= 0; }));
    for (int id : {200, 201}) {
        EXPECT_TRUE(marks.IsArrived(Lodvars(), LodvarRowOf(id))) << id;
        EXPECT_EQ(BrushOf(Lodvars(), LodvarRowOf(id), "lodvar"), TLiveMarks::ArrivedColour) << id;
    }
    EXPECT_FALSE(marks.IsArrived(Lodvars(), LodvarRowOf(1)));
    EXPECT_FALSE(BrushOf(Lodvars(), LodvarRowOf(1), "lodvar").isValid());
    // Each new bearing brought new fixes with it: they are marked too, and counted.
    EXPECT_FALSE(marks.ArrivedRows(Intersections()).empty());
    EXPECT_GE(marks.ArrivedCount(), 2);
    EXPECT_EQ(LiveText(), QStringLiteral("Нові рядки: +%1").arg(marks.ArrivedCount()));
    // Selected rows keep the grid's highlight, arrived or not.
    SelectLodvars({1, 200});
    for (int id : {1, 200})
        EXPECT_EQ(BrushOf(Lodvars(), LodvarRowOf(id), "lodvar"),
                  Lodvars().palette().color(QPalette::Highlight))
            << id;

    // The first row's time ends first; the later one stays marked for its own time.
    ASSERT_TRUE(WaitFor([&] { return !marks.IsArrived(Lodvars(), LodvarRowOf(200)); }));
    EXPECT_TRUE(marks.IsArrived(Lodvars(), LodvarRowOf(201)));
    ASSERT_TRUE(WaitFor([&] { return marks.ArrivedCount() == 0; }));
    EXPECT_TRUE(LiveText().isEmpty());
    EXPECT_FALSE(BrushOf(Lodvars(), LodvarRowOf(201), "lodvar").isValid());
    EXPECT_TRUE(FMessages.Messages().isEmpty());
}

TEST_F(LiveRefresh, AChangedBearingCountIsHighlightedInItsCell) {
    SwitchOn();
    const int row3 = RowOf(Commands(), "_id", 3);
    Exec(InsertBearing(202, 3, QStringLiteral("10:05")));
    ASSERT_TRUE(WaitFor([&] { return FieldOf(Commands(), row3, "_lodvar_cnt") == 3; }));
    EXPECT_TRUE(Live().Marks().IsChanged(Commands(), row3));
    EXPECT_FALSE(Live().Marks().IsArrived(Commands(), row3));
    EXPECT_EQ(BrushOf(Commands(), row3, "_lodvar_cnt"), TLiveMarks::ChangedColour);
    // The rest of the row, and the other commands, keep the design's colours.
    const QColor green(0, 128, 0);
    EXPECT_EQ(BrushOf(Commands(), row3, "_date"), green);
    EXPECT_EQ(BrushOf(Commands(), RowOf(Commands(), "_id", 4), "_lodvar_cnt"), green);
    EXPECT_FALSE(BrushOf(Commands(), RowOf(Commands(), "_id", 2), "_lodvar_cnt").isValid());
    // Another command's bearings are not in view: nothing arrived that the operator sees.
    EXPECT_TRUE(Live().Marks().ArrivedRows(Lodvars()).empty());
    // Selected, the command keeps its count marked; the rest of the row is highlighted.
    Commands().selectionModel()->select(Commands().IndexOfSourceRow(row3),
                                        QItemSelectionModel::ClearAndSelect |
                                            QItemSelectionModel::Rows);
    EXPECT_EQ(BrushOf(Commands(), row3, "_lodvar_cnt"), TLiveMarks::ChangedColour);
    EXPECT_NE(BrushOf(Commands(), row3, "_date"), TLiveMarks::ChangedColour);
}

TEST_F(LiveRefresh, ABadgeTellsOfNewRowsOutOfSightAndTakesThere) {
    Live().Marks().SetDuration(60s);
    FWindow->gridLodvars->setMaximumHeight(160);
    Show();
    SwitchOn();
    TLiveBadge& badge = *Live().Badge(Lodvars());
    QStringList below;
    for (int i = 0; i < 20; ++i)
        below << InsertBearing(300 + i, 1, QStringLiteral("09:%1").arg(i, 2, 10, QLatin1Char('0')));
    Exec(below.join(QStringLiteral("; ")));
    ASSERT_TRUE(WaitFor([&] { return Lodvars().Columns().rowCount() == 23; }));
    ASSERT_TRUE(WaitFor([&] { return badge.Below() > 0; }));
    EXPECT_TRUE(badge.BelowButton().isVisible());
    EXPECT_FALSE(badge.AboveButton().isVisible());
    EXPECT_EQ(badge.Above(), 0);
    EXPECT_EQ(Lodvars().verticalScrollBar()->value(), 0) << "the view stays where it was";

    const int out = badge.Below();
    badge.BelowButton().click();
    EXPECT_LT(badge.Below(), out);
    EXPECT_GT(Lodvars().verticalScrollBar()->value(), 0);

    // At the bottom, rows arriving at the top keep the rows in view where they are.
    Lodvars().scrollToBottom();
    ASSERT_TRUE(WaitFor([&] { return badge.Below() == 0 && !badge.BelowButton().isVisible(); }));
    Live().Marks().Clear();
    ASSERT_TRUE(WaitFor([&] { return badge.Above() == 0 && !badge.AboveButton().isVisible(); }));
    const QModelIndex top = Lodvars().indexAt(QPoint(0, 0));
    const int topId = FieldOf(Lodvars(), Lodvars().SourceRow(top), "id");
    const int topY = Lodvars().visualRect(top).top();
    QStringList above;
    for (int i = 0; i < 5; ++i)
        above << InsertBearing(400 + i, 1, QStringLiteral("07:0%1").arg(i));
    Exec(above.join(QStringLiteral("; ")));
    ASSERT_TRUE(WaitFor([&] { return Lodvars().Columns().rowCount() == 28; }));
    ASSERT_TRUE(WaitFor([&] { return badge.Above() == 5; }));
    EXPECT_TRUE(badge.AboveButton().isVisible());
    EXPECT_EQ(badge.Below(), 0);
    const QModelIndex sameTop =
        Lodvars().IndexOfSourceRow(LodvarRowOf(topId)).siblingAtColumn(top.column());
    EXPECT_EQ(Lodvars().visualRect(sameTop).top(), topY);
    // The nearest of them comes into sight; the four before it are still above.
    badge.AboveButton().click();
    EXPECT_EQ(badge.Above(), 4);
    EXPECT_EQ(badge.Below(), 0);
}

TEST_F(LiveRefresh, WhatTheOperatorDoesIsKept) {
    Lodvars().GroupBy(Lodvars().Columns().ColumnOfField(QStringLiteral("arm_name")));
    Commands().SetFindText(QStringLiteral("0"));
    const int focusedCommand = FocusedCommand();
    const TGroupingModel& groups = Lodvars().Grouping();
    SwitchOn();
    Lodvars().collapseAll();
    Lodvars().expand(groups.index(0, 0));
    SelectLodvars({1, 3});

    // Adds, changes and removes rows of the focused command and adds a command.
    Exec(InsertBearing(202, 1, QStringLiteral("08:09")));
    Exec(QStringLiteral("UPDATE lodvar.lodset SET note = 'змінено' WHERE id = 2"));
    Exec(QStringLiteral("INSERT INTO lodvar.comset (id, id_arm, date, time, day_num) "
                        "VALUES (210, 1, '2026-11-05', '09:00', 9)"));
    ASSERT_TRUE(WaitFor([&] {
        return LodvarRowOf(202) >= 0 && RowOf(Commands(), "_id", 210) >= 0 &&
               Lodvars().Columns().FieldValue(LodvarRowOf(2), QStringLiteral("note")) ==
                   QStringLiteral("змінено");
    }));
    EXPECT_EQ(FocusedCommand(), focusedCommand);
    EXPECT_EQ(SelectedLodvarIds(), (QList<int>{1, 3}));
    EXPECT_EQ(Lodvars().GroupColumns().size(), 1);
    EXPECT_EQ(Commands().SearchText(), QStringLiteral("0"));
    EXPECT_TRUE(Lodvars().isExpanded(groups.index(0, 0)));
    EXPECT_FALSE(Lodvars().isExpanded(groups.index(1, 0)));

    Exec(QStringLiteral("DELETE FROM lodvar.lodset WHERE id IN (2, 202)"));
    ASSERT_TRUE(WaitFor([&] { return Lodvars().Columns().rowCount() == 2; }));
    EXPECT_EQ(SelectedLodvarIds(), (QList<int>{1, 3}));
    EXPECT_EQ(FocusedCommand(), focusedCommand);
    EXPECT_TRUE(FMessages.Messages().isEmpty());
}

TEST_F(LiveRefresh, TheMapHearsOnlyOfChangedSelectedRows) {
    SelectLodvars({1});
    SwitchOn();
    QSignalSpy selection(&Lodvars(), &TGridView::SelectionChanged);
    QSignalSpy taken(Live().Queries(), &TLiveQueries::TakenOver);
    const auto bearingsTaken = [&] {
        for (const QList<QVariant>& signal : taken)
            if (signal.at(0).value<TDbQuery*>() == FDm->qLodvarsByCommand)
                return true;
        return false;
    };
    struct TCase {
        const char* Name;
        const char* Sql;
        int Signals;
    };
    const TCase cases[] = {
        {"unselected row changed", "UPDATE lodvar.lodset SET note = 'x' WHERE id = 2", 0},
        {"row added",
         "INSERT INTO lodvar.lodset (id, id_comset, id_arm, date, time, arm_name, "
         "lodvar) VALUES (203, 1, 1, '2026-11-01', '08:09', 'АРМ-Alpha', 1)",
         0},
        {"selected row changed", "UPDATE lodvar.lodset SET lodvar = 46 WHERE id = 1", 1},
    };
    for (const TCase& c : cases) {
        selection.clear();
        taken.clear();
        Exec(QString::fromUtf8(c.Sql));
        ASSERT_TRUE(WaitFor(bearingsTaken)) << c.Name;
        QTest::qWait(SettleMs);
        EXPECT_EQ(selection.count(), c.Signals) << c.Name;
        EXPECT_EQ(SelectedLodvarIds(), QList<int>{1}) << c.Name;
    }
}

TEST_F(LiveRefresh, TheFocusedCommandGoesAndTheNextOnesDetailsLoadInTheBackground) {
    SwitchOn();
    QSignalSpy focusedHandler(&Commands(), &TGridView::FocusedRecordChanged);
    Exec(QStringLiteral(
        "DELETE FROM lodvar.lodset WHERE id_comset = 1; DELETE FROM lodvar.comset WHERE id = 1"));
    // The commands stand newest first: command 4 takes the focus, with its two bearings
    // and their fix.
    ASSERT_TRUE(WaitFor([&] {
        return RowOf(Commands(), "_id", 1) < 0 && FocusedCommand() == 4 &&
               Lodvars().Columns().rowCount() == 2 && Intersections().Columns().rowCount() == 1;
    }));
    EXPECT_TRUE(focusedHandler.isEmpty()) << "the window's handler loaded on its thread";
    EXPECT_TRUE(Live().Marks().ArrivedRows(Lodvars()).empty()) << "another command is no news";
    EXPECT_TRUE(Live().Marks().ArrivedRows(Intersections()).empty());
    EXPECT_TRUE(FMessages.Messages().isEmpty());
}

TEST_F(LiveRefresh, RowsWaitWhileAPopupIsOpen) {
    Show();
    SwitchOn();
    QMenu* menu = Lodvars().CreateHeaderMenu(0, FWindow.get());
    menu->popup(FWindow->mapToGlobal(QPoint(100, 100)));
    ASSERT_TRUE(WaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    Exec(InsertBearing(205, 1, QStringLiteral("08:12")));
    QTest::qWait(1500);
    EXPECT_EQ(LodvarRowOf(205), -1);
    menu->close();
    delete menu;
    EXPECT_TRUE(WaitFor([&] { return LodvarRowOf(205) >= 0; }));
}

// The client's backends (the session's and the live mode's) stopped for 30 s: the window
// answers throughout, says that it waits, and catches up once they go on.
TEST_F(LiveRefresh, AStoppedServerNeverHoldsTheWindow) {
    Live().SetIntervalSeconds(2);
    SwitchOn();
    const int livePid = LiveBackendPid();
    const int sessionPid = FDm->cnn->BackendPid();
    ASSERT_NE(livePid, 0);
    ASSERT_NE(sessionPid, 0);
    qint64 latest = 0;
    bool saidWaiting = false;
    {
        const TStoppedBackend live(livePid, 45s);
        const TStoppedBackend session(sessionPid, 45s);
        Exec(InsertBearing(204, 1, QStringLiteral("08:13")));
        TTimerLateness lateness(
            [&] { saidWaiting = saidWaiting || LiveText() == TLiveRefresh::WaitingText(); });
        QTest::qWait(30000);
        lateness.Stop();
        latest = lateness.LatestMs();
        EXPECT_EQ(LodvarRowOf(204), -1) << "nothing arrives from a stopped server";
    }
    EXPECT_LT(latest, TTimerLateness::HeldMs) << "the window's timer fired late";
    EXPECT_TRUE(saidWaiting);
    EXPECT_TRUE(WaitFor([&] { return LodvarRowOf(204) >= 0; }, 15000));
    EXPECT_TRUE(WaitFor([&] { return LiveText() != TLiveRefresh::WaitingText(); }));
    EXPECT_TRUE(FMessages.Messages().isEmpty());
}

TEST_F(LiveRefresh, ALostServerIsWaitedForInTheStatusBarWithoutMessageBoxes) {
    SwitchOn();
    // The server goes away for the client: its sessions end and no new one is let in.
    Exec(QStringLiteral("ALTER ROLE lodvar NOLOGIN; SELECT pg_terminate_backend(pid) FROM "
                        "pg_stat_activity WHERE usename = 'lodvar'"));
    ASSERT_TRUE(WaitFor([&] { return LiveText() == TLiveRefresh::WaitingText(); }));
    EXPECT_TRUE(FWindow->lblLive->isVisibleTo(FWindow.get()));

    // The server is back: the live mode connects again and reads what arrived meanwhile.
    Exec(QStringLiteral("ALTER ROLE lodvar LOGIN"));
    Exec(InsertBearing(204, 1, QStringLiteral("08:13")));
    EXPECT_TRUE(WaitFor([&] { return LodvarRowOf(204) >= 0; }, 40000));
    EXPECT_NE(LiveText(), TLiveRefresh::WaitingText());
    EXPECT_TRUE(FMessages.Messages().isEmpty());
}

// What the status bar showed when each statement of an operator's action was sent.
class TWaitWatch : public QObject {
public:
    TWaitWatch(QStatusBar& bar, const QList<TDbQuery*>& queries) : FBar(bar) {
        bar.installEventFilter(this);
        for (TDbQuery* query : queries)
            connect(query, &TDbQuery::AboutToChange, this,
                    [this, query] { Seen[query->objectName()] = FPainted; });
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            FPainted = FBar.currentMessage();
        return false;
    }
    QHash<QString, QString> Seen; // query name: the status message painted last

private:
    QStatusBar& FBar;
    QString FPainted;
};

TEST_F(LiveRefresh, AnOperatorsWaitIsShownAndPaintedBeforeItBlocks) {
    Show();
    QStatusBar& bar = *FWindow->statusBar();
    const struct {
        const char* Name;
        std::function<void()> Action;
        QList<std::pair<const char*, const char*>> Waits; // query, status message
    } cases[] = {
        {"refresh",
         [&] { FWindow->actRefreshCommandsExecute(); },
         {{"qCommands", "Оновлення команд…"}}},
        {"query mode", [&] { FWindow->QueryCommands(1); }, {{"qCommands", "Оновлення команд…"}}},
        {"focused command",
         [&] { FocusCommand(3); },
         {{"qIntersections", "Завантаження засічок…"},
          {"qLodvarsByCommand", "Завантаження пеленгів…"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TWaitWatch watch(bar, {FDm->qCommands, FDm->qIntersections, FDm->qLodvarsByCommand});
        c.Action();
        for (const auto& [query, message] : c.Waits) {
            EXPECT_EQ(watch.Seen.value(QString::fromLatin1(query)), QString::fromUtf8(message))
                << query;
            // Said only while it waits.
            EXPECT_NE(bar.currentMessage(), QString::fromUtf8(message));
        }
    }
    EXPECT_TRUE(FMessages.Messages().isEmpty());
}

} // namespace
