/*
 * Saves what the operator sees of a grid and puts it back after a reload, finding rows again by
 * the text of a key field instead of by their position. Capture records the focused and selected
 * keys, the paths of expanded groups, the first data row in view with its pixel offset, and both
 * scroll values. Restore finds the rows of the saved keys in one walk, re-expands the groups first
 * (rows in collapsed groups have no rectangle), then sets the focus, replaces the selection and
 * scrolls by pixels, so the saved top row returns to its offset.
 */
#include "ui/forms/GridViewState.h"

#include "ui/grid/GridView.h"
#include "ui/grid/GroupingModel.h"

#include <QHash>
#include <QHeaderView>
#include <QItemSelection>
#include <QScrollBar>
#include <QSet>
#include <utility>

namespace {

// A group's value as part of a path: NULL apart from every text.
QString PathPart(const QVariant& value) {
    // NULL becomes "n" and every value gets a 'v' prefix, so NULL and the text "n" (which becomes
    // "vn") stay distinct.
    return value.isValid() ? QLatin1Char('v') + value.toString() : QStringLiteral("n");
}

// Calls visit(group, path) for each group row of the view's tree, outermost first.
template <class TVisit>
void ForEachGroup(const TGroupingModel& model, const QModelIndex& parent, const QString& path,
                  const TVisit& visit) {
    // Group rows are visited before their children, and each path extends its parent's path, so an
    // outer group "A" holding a NULL group gives "\x1fvA\x1fn".
    for (int r = 0, n = model.rowCount(parent); r < n; ++r) {
        const QModelIndex index = model.index(r, 0, parent);
        if (!model.IsGroupRow(index))
            continue;
        const QString own =
            path + QChar(0x1f) + PathPart(model.data(index, TGroupingModel::GroupValueRole));
        visit(index, own);
        ForEachGroup(model, index, own, visit);
    }
}

// The first data row whose top is at or below the viewport's top, within the viewport.
QModelIndex TopDataRow(const TGridView& view) {
    // Walks down from the row at the viewport's top-left through the rows shown, skipping group
    // rows (source row below 0), until a row starts below the viewport.
    const int height = view.viewport()->height();
    for (QModelIndex index = view.indexAt(QPoint(0, 0)); index.isValid();
         index = view.indexBelow(index)) {
        const QRect rect = GridRowRect(view, index);
        if (rect.top() >= height)
            break;
        if (view.SourceRow(index) >= 0)
            return index;
    }
    return {};
}

// The rows of the few keys a state names, in one walk that ends once all are found: a
// restore after each live change must not key every row of a large grid.
QHash<QString, int> RowsOfKeys(const TGridView& view, const QString& keyField,
                               const TGridViewState& state) {
    // Focused and top keys are added only when non-empty; the walk stops once every wanted key is
    // found, and for duplicate keys the first row wins.
    QSet<QString> wanted(state.Selected.cbegin(), state.Selected.cend());
    for (const QString* key : {&state.Focused, &state.TopKey})
        if (!key->isEmpty())
            wanted.insert(*key);
    QHash<QString, int> rows;
    for (int row = 0, count = view.Columns().rowCount(); row < count && !wanted.isEmpty(); ++row) {
        QString key = GridRowKey(view, keyField, row);
        if (wanted.remove(key))
            rows.insert(std::move(key), row);
    }
    return rows;
}

} // namespace

// Goes in visual order and returns the logical column; returns 0 when every column is hidden.
int GridShownColumn(const TGridView& view) {
    const QHeaderView& header = *view.header();
    for (int visual = 0; visual < header.count(); ++visual)
        if (const int column = header.logicalIndex(visual); !header.isSectionHidden(column))
            return column;
    return 0;
}

QRect GridRowRect(const TGridView& view, const QModelIndex& index) {
    return view.visualRect(index.siblingAtColumn(GridShownColumn(view)));
}

QString GridRowKey(const TGridView& view, const QString& keyField, int sourceRow) {
    // No source row (nothing focused, or a group row) gives an empty key, which RestoreGridView
    // treats as no key.
    if (sourceRow < 0)
        return {};
    return view.Columns().FieldValue(sourceRow, keyField).toString();
}

TGridViewState CaptureGridView(const TGridView& view, const QString& keyField) {
    TGridViewState state;
    state.Focused = GridRowKey(view, keyField, view.FocusedSourceRow());
    for (const int row : view.SelectedSourceRows())
        state.Selected << GridRowKey(view, keyField, row);
    ForEachGroup(view.Grouping(), {}, {}, [&](const QModelIndex& group, const QString& path) {
        if (view.isExpanded(group))
            state.Expanded.insert(path);
    });
    const QModelIndex top = TopDataRow(view);
    if (top.isValid()) {
        state.TopKey = GridRowKey(view, keyField, view.SourceRow(top));
        state.TopOffset = GridRowRect(view, top).top();
    }
    // The raw vertical value is used only when the top row cannot be found again.
    state.VerticalScroll = view.verticalScrollBar()->value();
    state.HorizontalScroll = view.horizontalScrollBar()->value();
    return state;
}

void RestoreGridView(TGridView& view, const QString& keyField, const TGridViewState& state) {
    const QHash<QString, int> rows = RowsOfKeys(view, keyField, state);
    // Every group is set explicitly, so groups missing from the saved paths, new ones included,
    // end up collapsed.
    ForEachGroup(view.Grouping(), {}, {}, [&](const QModelIndex& group, const QString& path) {
        view.setExpanded(group, state.Expanded.contains(path));
    });
    // The focus moves only when its key is found and differs, otherwise it stays where the reload
    // put it.
    const int focused = state.Focused.isEmpty() ? -1 : rows.value(state.Focused, -1);
    if (focused >= 0 && focused != view.FocusedSourceRow())
        view.FocusSourceRow(focused);
    // In single selection mode only the focus is restored.
    if (view.selectionMode() != QAbstractItemView::SingleSelection) {
        QItemSelection selection;
        for (const QString& key : state.Selected) {
            const QModelIndex index = view.IndexOfSourceRow(rows.value(key, -1));
            if (index.isValid())
                selection.select(index, index);
        }
        // ClearAndSelect replaces whatever selection the focus move left behind.
        view.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
    }
    // Asking for a row's place lays the rows out, and the scroll range with them.
    const QModelIndex top =
        view.IndexOfSourceRow(state.TopKey.isEmpty() ? -1 : rows.value(state.TopKey, -1));
    const QRect rect = top.isValid() ? GridRowRect(view, top) : QRect();
    QScrollBar& vertical = *view.verticalScrollBar();
    // Scrolled by pixels: the top row goes back to where it stood.
    vertical.setValue(rect.isValid() ? vertical.value() + rect.top() - state.TopOffset
                                     : state.VerticalScroll);
    view.horizontalScrollBar()->setValue(state.HorizontalScroll);
}

// Raw EditRole values of every column, hidden ones included, in the order SelectedSourceRows
// gives.
QList<QVariantList> SelectedRowValues(const TGridView& view) {
    QList<QVariantList> values;
    const TGridColumnsModel& columns = view.Columns();
    for (const int row : view.SelectedSourceRows()) {
        QVariantList rowValues;
        for (int c = 0; c < columns.columnCount(); ++c)
            rowValues << columns.index(row, c).data(Qt::EditRole);
        values << rowValues;
    }
    return values;
}
