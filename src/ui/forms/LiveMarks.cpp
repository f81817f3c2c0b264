/*
 * Keeps, for each registered grid, marks of rows that arrived and of rows whose watched field
 * changed. Each mark maps a row key to the time it ends, on a clock started at construction. Rows
 * captures key and watched value before a reload, and Compare stamps the new and changed keys
 * after it. A single-shot timer armed for the earliest end time drives Expire, which drops the
 * ended marks, arms the timer again and signals. IsArrived, ArrivedRows and DecorateCell look rows
 * up by the key field's value, so a mark follows its row wherever it moves. A view that was never
 * passed to AddGrid gets empty answers.
 */
#include "ui/forms/LiveMarks.h"

#include "ui/forms/GridViewState.h"
#include "ui/grid/GridView.h"

#include <algorithm>
#include <limits>

// One registered grid with its key field, its optional watched field and its two mark tables.
struct TLiveMarks::TGrid {
    TGridView& View;
    QString KeyField;
    // Empty: the grid gets no changed marks.
    QString WatchedField;
    // Keys with the time (ms of the marks' clock) their mark ends.
    QHash<QString, qint64> Arrived;
    QHash<QString, qint64> Changed;

    QString Key(int sourceRow) const { return GridRowKey(View, KeyField, sourceRow); }
};

namespace {

// A field's value in a row, its column found once per walk rather than at every row; -1
// leaves it to FieldValue, which raises for a field the grid lacks.
QVariant ValueAt(const TGridColumnsModel& columns, int row, int column, const QString& field) {
    // A column of -1 means ColumnOfField did not find the field.
    return column >= 0 ? columns.index(row, column).data(Qt::EditRole)
                       : columns.FieldValue(row, field);
}

} // namespace

TLiveMarks::TLiveMarks(QObject* parent) : QObject(parent) {
    // Mark end times are milliseconds since this start.
    FClock.start();
    FExpiry.setSingleShot(true);
    connect(&FExpiry, &QTimer::timeout, this, &TLiveMarks::Expire);
}

TLiveMarks::~TLiveMarks() = default;

void TLiveMarks::AddGrid(TGridView& view, const QString& keyField, const QString& watchedField) {
    FGrids.push_back(std::make_unique<TGrid>(TGrid{view, keyField, watchedField, {}, {}}));
}

TLiveMarks::TGrid* TLiveMarks::GridOf(const TGridView& view) const {
    for (const auto& grid : FGrids)
        if (&grid->View == &view)
            return grid.get();
    return nullptr;
}

// Column positions are looked up once per call. If two rows share a key, the later row's value
// replaces the earlier one in the hash.
TLiveMarks::TRows TLiveMarks::Rows(const TGridView& view) const {
    TRows rows;
    const TGrid* grid = GridOf(view);
    if (grid == nullptr)
        return rows;
    const TGridColumnsModel& columns = view.Columns();
    const int keyColumn = columns.ColumnOfField(grid->KeyField);
    const int watchedColumn = columns.ColumnOfField(grid->WatchedField);
    const int count = columns.rowCount();
    rows.reserve(count);
    for (int row = 0; row < count; ++row)
        rows.insert(ValueAt(columns, row, keyColumn, grid->KeyField).toString(),
                    grid->WatchedField.isEmpty()
                        ? QVariant()
                        : ValueAt(columns, row, watchedColumn, grid->WatchedField));
    return rows;
}

int TLiveMarks::Compare(const TGridView& view, const TRows& before) {
    TGrid* grid = GridOf(view);
    if (grid == nullptr)
        return 0;
    // All marks from one comparison share one end time. Example: Now 12000 ms with a duration of
    // 5000 ms gives 17000. Marking a key again moves its end later, because insert replaces the
    // value.
    const qint64 until = Now() + FDuration.count();
    int arrived = 0;
    bool changed = false;
    const TGridColumnsModel& columns = view.Columns();
    const int keyColumn = columns.ColumnOfField(grid->KeyField);
    const int watchedColumn = columns.ColumnOfField(grid->WatchedField);
    for (int row = 0, count = columns.rowCount(); row < count; ++row) {
        const QString key = ValueAt(columns, row, keyColumn, grid->KeyField).toString();
        const auto found = before.constFind(key);
        // A key missing from before is an arrival; the watched field is compared only for rows
        // that existed before.
        if (found == before.cend()) {
            grid->Arrived.insert(key, until);
            ++arrived;
        } else if (!grid->WatchedField.isEmpty() &&
                   ValueAt(columns, row, watchedColumn, grid->WatchedField) != *found) {
            grid->Changed.insert(key, until);
            changed = true;
        }
    }
    // Only when something was marked does it arm the timer, repaint the grid and signal.
    if (arrived > 0 || changed) {
        ScheduleExpiry();
        grid->View.viewport()->update();
        emit MarksChanged();
    }
    return arrived;
}

void TLiveMarks::Clear() {
    // Stopping first keeps an Expire from running on cleared tables. Every viewport repaints, but
    // the signal goes out only if some grid had marks.
    FExpiry.stop();
    bool any = false;
    for (const auto& grid : FGrids) {
        any = any || !grid->Arrived.isEmpty() || !grid->Changed.isEmpty();
        grid->Arrived.clear();
        grid->Changed.clear();
        grid->View.viewport()->update();
    }
    if (any)
        emit MarksChanged();
}

void TLiveMarks::ScheduleExpiry() {
    // The earliest end across all grids and both tables. If the sentinel is left, there are no
    // marks and the timer is not started.
    qint64 first = std::numeric_limits<qint64>::max();
    for (const auto& grid : FGrids)
        for (const QHash<QString, qint64>* marks : {&grid->Arrived, &grid->Changed})
            for (const qint64 until : *marks)
                first = std::min(first, until);
    if (first == std::numeric_limits<qint64>::max())
        return;
    // An end already passed clamps to 0. Example: first 17000 and now 17010 give a 0 ms delay, so
    // Expire runs on the next loop pass.
    FExpiry.start(std::chrono::milliseconds(std::max<qint64>(0, first - Now())));
}

void TLiveMarks::Expire() {
    const qint64 now = Now();
    bool any = false;
    for (const auto& grid : FGrids) {
        bool own = false;
        // removeIf is placed before || own so it runs for both tables and is never skipped by
        // short-circuiting. A grid repaints only if it lost marks.
        for (QHash<QString, qint64>* marks : {&grid->Arrived, &grid->Changed})
            own =
                marks->removeIf([now](const auto& mark) { return mark.value() <= now; }) > 0 || own;
        if (own)
            grid->View.viewport()->update();
        any = any || own;
    }
    ScheduleExpiry();
    if (any)
        emit MarksChanged();
}

bool TLiveMarks::IsArrived(const TGridView& view, int sourceRow) const {
    const TGrid* grid = GridOf(view);
    // Checking for an empty table first avoids building the row key when there is nothing to find.
    return grid != nullptr && !grid->Arrived.isEmpty() &&
           grid->Arrived.contains(grid->Key(sourceRow));
}

bool TLiveMarks::IsChanged(const TGridView& view, int sourceRow) const {
    const TGrid* grid = GridOf(view);
    return grid != nullptr && !grid->Changed.isEmpty() &&
           grid->Changed.contains(grid->Key(sourceRow));
}

std::vector<int> TLiveMarks::ArrivedRows(const TGridView& view) const {
    std::vector<int> rows;
    const TGrid* grid = GridOf(view);
    if (grid == nullptr || grid->Arrived.isEmpty())
        return rows;
    // The result is source-row numbers in source order; TLiveBadge maps them to view indices.
    for (int row = 0, count = view.Columns().rowCount(); row < count; ++row)
        if (grid->Arrived.contains(grid->Key(row)))
            rows.push_back(row);
    return rows;
}

int TLiveMarks::ArrivedCount() const {
    int count = 0;
    for (const auto& grid : FGrids)
        count += int(grid->Arrived.size());
    return count;
}

void TLiveMarks::DecorateCell(const TGridView& view, TGridCellDraw& cell) const {
    const TGrid* grid = GridOf(view);
    // The key is read from the cell's row only when the grid has marks.
    const bool marks = grid != nullptr && !(grid->Arrived.isEmpty() && grid->Changed.isEmpty());
    const QString key = marks ? cell.Row.Value(grid->KeyField).toString() : QString();
    const bool changedCell = marks &&
                             cell.FieldName.compare(grid->WatchedField, Qt::CaseInsensitive) == 0 &&
                             grid->Changed.contains(key);
    // A changed count stays marked in the selected row too: that is the row the operator
    // follows. Otherwise a grid with a custom-draw handler leaves the selected rows' colours
    // to it: a selected row the handler before this one left alone gets the usual highlight.
    if (changedCell) {
        cell.BrushColor = ChangedColour;
        cell.FontColor = QColor(Qt::black);
    } else if (cell.Selected) {
        if (!cell.BrushColor.isValid()) {
            cell.BrushColor = view.palette().color(QPalette::Highlight);
            cell.FontColor = view.palette().color(QPalette::HighlightedText);
        }
    } else if (marks && grid->Arrived.contains(key)) {
        cell.BrushColor = ArrivedColour;
        cell.FontColor = QColor(Qt::black);
    }
}
