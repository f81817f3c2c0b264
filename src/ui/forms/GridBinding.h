// What joins the session's data to the window's grids: a grid view shows a data source,
// its focused row following the query's current row and back; and a grid's selected rows
// as the data rows the map and the exports read.
#pragma once

#include "data/uDataRow.h"

class TDataSource;
class TGridView;

// The view shows the source's rows and keeps its focused row with the query's current row.
void BindDataSource(TGridView& view, TDataSource& source);

// The selected rows of a grid view, top to bottom as shown.
class TGridRowSelection : public TDataRowSelection {
public:
    explicit TGridRowSelection(const TGridView& view) : FView(view) {}
    void ForEachSelectedRow(const std::function<void(const TDataRow&)>& visit) const override;

private:
    const TGridView& FView;
};
