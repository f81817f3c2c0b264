// The live mode of the main window ("Автооновлення"): the grids follow the database
// without the operator pressing "Оновити", and the window's thread never waits for the
// server on its behalf.
//
// - Switched on, it starts the data layer's change detection (TLiveChanges: a worker
//   thread with a connection of its own, following the session's servers) and keeps the
//   session's grid queries in step through it (TLiveQueries): what changed is read on the
//   worker and only taken over here. The poll interval (seconds) goes to the service.
// - Rows taken over change nothing of what the operator does: the focused command, the
//   selected bearings and intersections (by their keys), the scroll positions (the rows
//   in view stay in view), the expanded groups; grouping and the find filter live in the
//   views' proxies. The window's focused-command handler does not run for a take-over
//   (the details follow the current command in the background), and the map hears of the
//   selection only when the selected rows read differently.
// - Rows arrive only while the operator neither holds a mouse button (a drag) nor has a
//   popup or a dialog open; they wait until then. The keyboard focus is never taken.
// - What arrived is marked (TLiveMarks): every new row, and the bearing count of a command
//   whose count changed; a grid whose new rows are out of sight shows a badge
//   (TLiveBadge); the status text says "+N" while the marks last.
// - The status text also says when the live mode waits for the server (it does not
//   answer, cannot be reached, or a wait has lasted a few seconds) and why a read failed;
//   never a message box. Switched off, nothing of it runs and its text is empty.
#pragma once

#include "data/uLiveChanges.h"
#include "ui/forms/LiveMarks.h"

#include <QObject>
#include <QSet>
#include <memory>
#include <vector>

class TDMQueries;
class TDbQuery;
class TGridView;
class TLiveBadge;
class TLiveQueries;
struct TGridCellDraw;

class TLiveRefresh : public QObject {
    Q_OBJECT

public:
    static constexpr int DefaultIntervalSeconds = 10;

    TLiveRefresh(TDMQueries& dm, TGridView& commands, TGridView& lodvars, TGridView& intersections,
                 QObject* parent = nullptr);
    ~TLiveRefresh() override;

    static QString WaitingText();

    bool Enabled() const noexcept { return FEnabled; }
    void SetEnabled(bool on);

    int IntervalSeconds() const noexcept { return FIntervalSeconds; }
    // Out of 1..3600 s: the default.
    void SetIntervalSeconds(int seconds);

    TLiveChanges& Changes() noexcept { return FChanges; }
    TLiveMarks& Marks() noexcept { return FMarks; }
    // The badge of a grid; null for a view that is none of the three.
    TLiveBadge* Badge(const TGridView& view) const;
    // Null while switched off.
    TLiveQueries* Queries() const noexcept { return FQueries.get(); }
    const QString& StatusText() const noexcept { return FStatusText; }

    // Colours a cell of a marked row (call from the grid's custom-draw handler).
    void DecorateCell(const TGridView& view, TGridCellDraw& cell) const;

signals:
    void StatusTextChanged(const QString& text);
    // Rows taken over changed a grid, and its view shows what it showed before.
    void Refreshed();

private:
    struct TGrid;
    struct TBracket;

    void TakingOver(TDbQuery* query);
    void TakenOver(TDbQuery* query, bool changed);
    QString FocusedCommand() const;
    void ServiceStatusChanged(const TLiveStatus& status);
    void ReadFailed(const QString& message);
    void UpdateStatusText();
    static bool OperatorBusy();

    TDMQueries& dm;
    TLiveChanges FChanges;
    TLiveMarks FMarks;
    std::vector<std::unique_ptr<TGrid>> FGrids; // commands, bearings, intersections
    std::unique_ptr<TLiveQueries> FQueries;
    std::unique_ptr<TBracket> FBracket;
    // Detail queries whose next rows are another command's: nothing of them is new.
    QSet<TDbQuery*> FOtherCommand;
    bool FEnabled = false;
    int FIntervalSeconds = DefaultIntervalSeconds;
    bool FWaiting = false;
    QString FFailure;
    QString FStatusText;
};
