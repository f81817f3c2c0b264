#include "ui/forms/LiveRefresh.h"

#include "data/uDMFields.h"
#include "data/uDMQueries.h"
#include "data/uLiveQueries.h"
#include "ui/forms/GridViewState.h"
#include "ui/forms/LiveBadge.h"
#include "ui/grid/GridView.h"

#include <QApplication>
#include <QSignalBlocker>

namespace {

constexpr int MaxIntervalSeconds = 3600;

} // namespace

struct TLiveRefresh::TGrid {
    TGridView& View;
    QString KeyField;
    // The queries whose take-over changes the view's rows: its own, and for the bearings
    // the commands too (their master link filters them by the current command).
    QList<TDbQuery*> Sources;
    std::unique_ptr<TLiveBadge> Badge;
};

// What the views showed when a take-over began.
struct TLiveRefresh::TBracket {
    TDbQuery* Query = nullptr;
    QString FocusedCommand;
    std::vector<TGrid*> Grids;
    std::vector<TGridViewState> States;
    std::vector<TLiveMarks::TRows> Rows;
    std::vector<QList<QVariantList>> Selected;
};

TLiveRefresh::TLiveRefresh(TDMQueries& queries, TGridView& commands, TGridView& lodvars,
                           TGridView& intersections, QObject* parent)
    : QObject(parent), dm(queries) {
    using namespace DMFields;
    const auto add = [this](TGridView& view, const QString& key, QList<TDbQuery*> sources) {
        FGrids.push_back(std::make_unique<TGrid>(TGrid{view, key, std::move(sources), {}}));
        FGrids.back()->Badge = std::make_unique<TLiveBadge>(view, FMarks);
    };
    add(commands, Commands::Id.FieldName(), {dm.qCommands});
    add(lodvars, Lodvars::Id.FieldName(), {dm.qCommands, dm.qLodvarsByCommand});
    // The intersections have no key declared; their uuid stands in.
    add(intersections, Intersections::Uuid.FieldName(), {dm.qCommands, dm.qIntersections});
    FMarks.AddGrid(commands, Commands::Id.FieldName(), Commands::LodvarCount.FieldName());
    FMarks.AddGrid(lodvars, Lodvars::Id.FieldName());
    FMarks.AddGrid(intersections, Intersections::Uuid.FieldName());
    FChanges.SetInterval(std::chrono::seconds(FIntervalSeconds));
    connect(&FChanges, &TLiveChanges::StatusChanged, this, &TLiveRefresh::ServiceStatusChanged);
    connect(&FMarks, &TLiveMarks::MarksChanged, this, &TLiveRefresh::UpdateStatusText);
}

// The views may be gone by now (the window deletes its children first): the service
// stops by its own destructor, and nothing here hears of it any more.
TLiveRefresh::~TLiveRefresh() {
    disconnect(&FChanges, nullptr, this, nullptr);
}

QString TLiveRefresh::WaitingText() {
    return tr("Автооновлення: очікування сервера бази даних…");
}

void TLiveRefresh::SetEnabled(bool on) {
    if (FEnabled == on)
        return;
    FEnabled = on;
    if (on) {
        FQueries = std::make_unique<TLiveQueries>(dm, FChanges);
        FQueries->SetHold(&TLiveRefresh::OperatorBusy);
        connect(FQueries.get(), &TLiveQueries::TakingOver, this, &TLiveRefresh::TakingOver);
        connect(FQueries.get(), &TLiveQueries::TakenOver, this, &TLiveRefresh::TakenOver);
        connect(FQueries.get(), &TLiveQueries::Failed, this, &TLiveRefresh::ReadFailed);
        // The first look reads what the grids show; only what differs is taken over.
        FChanges.Start(dm.cnn->Settings());
    } else {
        FChanges.Stop();
        FQueries.reset();
        FOtherCommand.clear();
        FFailure.clear();
        FMarks.Clear();
    }
    UpdateStatusText();
}

void TLiveRefresh::SetIntervalSeconds(int seconds) {
    FIntervalSeconds =
        seconds >= 1 && seconds <= MaxIntervalSeconds ? seconds : DefaultIntervalSeconds;
    FChanges.SetInterval(std::chrono::seconds(FIntervalSeconds));
}

TLiveBadge* TLiveRefresh::Badge(const TGridView& view) const {
    for (const auto& grid : FGrids)
        if (&grid->View == &view)
            return grid->Badge.get();
    return nullptr;
}

bool TLiveRefresh::OperatorBusy() {
    return QApplication::mouseButtons() != Qt::NoButton ||
           QApplication::activePopupWidget() != nullptr ||
           QApplication::activeModalWidget() != nullptr;
}

QString TLiveRefresh::FocusedCommand() const {
    const TGrid& commands = *FGrids.front();
    return GridRowKey(commands.View, commands.KeyField, commands.View.FocusedSourceRow());
}

void TLiveRefresh::TakingOver(TDbQuery* query) {
    auto bracket = std::make_unique<TBracket>();
    bracket->Query = query;
    bracket->FocusedCommand = FocusedCommand();
    for (const auto& grid : FGrids) {
        if (!grid->Sources.contains(query))
            continue;
        bracket->Grids.push_back(grid.get());
        bracket->States.push_back(CaptureGridView(grid->View, grid->KeyField));
        bracket->Rows.push_back(FMarks.Rows(grid->View));
        bracket->Selected.push_back(SelectedRowValues(grid->View));
        // The views hold their signals until they show what they showed.
        grid->View.BeginUpdate();
    }
    FBracket = std::move(bracket);
}

void TLiveRefresh::TakenOver(TDbQuery* query, bool changed) {
    if (!FBracket || FBracket->Query != query)
        return;
    const std::unique_ptr<TBracket> bracket = std::move(FBracket);
    const bool sameCommand = FocusedCommand() == bracket->FocusedCommand;
    // Rows read for another command than the ones shown are no arrivals.
    const bool otherCommand = FOtherCommand.remove(query);
    TGrid& commands = *FGrids.front();
    for (size_t i = 0; i < bracket->Grids.size(); ++i) {
        TGrid& grid = *bracket->Grids[i];
        if (changed) {
            RestoreGridView(grid.View, grid.KeyField, bracket->States[i]);
            if (&grid == &commands || (sameCommand && !otherCommand))
                FMarks.Compare(grid.View, bracket->Rows[i]);
        }
        // The commands' focus moved by a take-over is followed in the background, never
        // by the window's handler; the map redraws only for selected rows that changed.
        const bool quiet =
            &grid == &commands || SelectedRowValues(grid.View) == bracket->Selected[i];
        const QSignalBlocker blocker(quiet ? &grid.View : nullptr);
        grid.View.EndUpdate();
    }
    if (changed && query == dm.qCommands && !sameCommand)
        FOtherCommand = {dm.qLodvarsByCommand, dm.qIntersections};
    if (!FFailure.isEmpty()) {
        FFailure.clear();
        UpdateStatusText();
    }
    if (changed)
        emit Refreshed();
}

void TLiveRefresh::ServiceStatusChanged(const TLiveStatus& status) {
    FWaiting = status.State == TLiveStatus::TState::Waiting;
    if (status.State == TLiveStatus::TState::Listening ||
        status.State == TLiveStatus::TState::Polling)
        FFailure.clear();
    UpdateStatusText();
}

void TLiveRefresh::ReadFailed(const QString& message) {
    FFailure = message;
    UpdateStatusText();
}

void TLiveRefresh::UpdateStatusText() {
    QStringList parts;
    if (FEnabled && FWaiting)
        parts << WaitingText();
    else if (FEnabled && !FFailure.isEmpty())
        parts << tr("Автооновлення: зміни не прочитано (%1)").arg(FFailure.simplified());
    if (const int arrived = FMarks.ArrivedCount(); arrived > 0)
        parts << tr("Нові рядки: +%1").arg(arrived);
    const QString text = parts.join(QStringLiteral("   "));
    if (text == FStatusText)
        return;
    FStatusText = text;
    emit StatusTextChanged(FStatusText);
}

void TLiveRefresh::DecorateCell(const TGridView& view, TGridCellDraw& cell) const {
    FMarks.DecorateCell(view, cell);
}
