/*
 * Creates the three models under owner and chains them: the source feeds the columns model, that
 * feeds the find model, and the find model feeds the grouping tree. Source rows are reached by
 * going from the tree to a flat row of the find model, then mapping back through the find model.
 * The columns model keeps the source's row numbers, so that mapped row is already the source row.
 * SourceRowsOf lists selected rows in the order the tree shows them.
 */
#include "ui/grid/GridProxyChain.h"

#include "ui/grid/GridFindModel.h"
#include "ui/grid/GroupingModel.h"

#include <algorithm>

namespace {

// The position of an index in the tree, outermost first: orders rows as they stand.
std::vector<int> TreePath(QModelIndex index) {
    std::vector<int> path;
    for (; index.isValid(); index = index.parent())
        path.push_back(index.row());
    std::reverse(path.begin(), path.end());
    return path;
}

} // namespace

TGridProxyChain::TGridProxyChain(std::vector<TGridColumn> columns, QObject* owner)
    : FColumns(new TGridColumnsModel(std::move(columns), owner)),
      FFind(new TGridFindModel(*FColumns, owner)), FGrouping(new TGroupingModel(owner)) {
    // The grouping tree is built over the filtered and sorted rows, not over the raw columns.
    FGrouping->SetFlatModel(FFind);
}

void TGridProxyChain::SetSource(QAbstractItemModel* source) {
    FColumns->setSourceModel(source);
}

int TGridProxyChain::SourceRow(const QModelIndex& index) const {
    const int flat = FGrouping->FlatRow(index);
    if (flat < 0)
        return -1;
    // The find model maps back to the columns model, whose row number equals the source row.
    return FFind->mapToSource(FFind->index(flat, 0)).row();
}

QModelIndex TGridProxyChain::IndexOfSourceRow(int sourceRow) const {
    if (sourceRow < 0 || sourceRow >= FColumns->rowCount())
        return {};
    const QModelIndex flat = FFind->mapFromSource(FColumns->index(sourceRow, 0));
    // A row hidden by the find filter has no place in the tree.
    return flat.isValid() ? FGrouping->IndexOfFlatRow(flat.row()) : QModelIndex();
}

std::vector<int> TGridProxyChain::SourceRowsOf(const QItemSelection& selection) const {
    std::vector<std::pair<std::vector<int>, int>> rows;
    for (const QItemSelectionRange& range : selection)
        for (int r = range.top(); r <= range.bottom(); ++r) {
            const QModelIndex index = FGrouping->index(r, 0, range.parent());
            const int sourceRow = SourceRow(index);
            if (sourceRow >= 0)
                rows.emplace_back(TreePath(index), sourceRow);
        }
    // Sorting by tree path gives display order; for example, path [0,2] (group 0, row 2) comes
    // before [1,0].
    std::sort(rows.begin(), rows.end());
    std::vector<int> result;
    for (const auto& [path, sourceRow] : rows)
        if (result.empty() || result.back() != sourceRow)
            result.push_back(sourceRow);
    return result;
}
