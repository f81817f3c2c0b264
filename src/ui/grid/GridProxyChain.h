// The models between a grid's source and its view, in order: the columns bound to the
// source's fields (TGridColumnsModel), the find filter with the sorting (TGridFindModel) and
// the grouping tree (TGroupingModel), which the view shows. Maps the view's rows to the
// source's rows and back; rows are never copied.
#pragma once

#include "ui/grid/GridColumns.h"

#include <QItemSelection>
#include <vector>

class QObject;
class TGridFindModel;
class TGroupingModel;

class TGridProxyChain {
public:
    // The models are children of owner.
    TGridProxyChain(std::vector<TGridColumn> columns, QObject* owner);
    TGridProxyChain(const TGridProxyChain&) = delete;
    TGridProxyChain& operator=(const TGridProxyChain&) = delete;

    TGridColumnsModel& Columns() const noexcept { return *FColumns; }
    TGridFindModel& Find() const noexcept { return *FFind; }
    TGroupingModel& Grouping() const noexcept { return *FGrouping; }

    void SetSource(QAbstractItemModel* source);

    // The source row of an index of the grouping tree; -1 for a group row.
    int SourceRow(const QModelIndex& index) const;
    // The tree's index of a source row (column 0); invalid when filtered out.
    QModelIndex IndexOfSourceRow(int sourceRow) const;
    // The source rows of the data rows in a selection of the tree, top to bottom as the
    // tree shows them, each once.
    std::vector<int> SourceRowsOf(const QItemSelection& selection) const;

private:
    TGridColumnsModel* FColumns;
    TGridFindModel* FFind;
    TGroupingModel* FGrouping;
};
