// A current row that a grid's source keeps apart from any view (a query's current record):
// the grid keeps it with its focused row, both ways. The owner of the source tells the view
// when it moves by itself (TGridView::CursorMoved).
#pragma once

class TGridCursor {
public:
    virtual ~TGridCursor() = default;
    // The source's current row; -1 when there is none.
    virtual int CurrentRow() const = 0;
    virtual void SetCurrentRow(int row) = 0;
};
