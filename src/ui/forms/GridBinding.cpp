#include "ui/forms/GridBinding.h"

#include "data/uDbQuery.h"
#include "ui/grid/GridView.h"

#include <QPointer>

namespace {

// The query's current row, as long as the data source lives.
class TDataSourceCursor : public TGridCursor {
public:
    explicit TDataSourceCursor(TDataSource& source) : FSource(&source) {}
    int CurrentRow() const override { return FSource ? FSource->CurrentRow() : -1; }
    void SetCurrentRow(int row) override {
        if (FSource)
            FSource->SetCurrentRow(row);
    }

private:
    QPointer<TDataSource> FSource;
};

class TRowOfGrid : public TDataRow {
public:
    explicit TRowOfGrid(const TGridRow& row) : FRow(row) {}
    QVariant Value(const QString& fieldName) const override { return FRow.Value(fieldName); }

private:
    const TGridRow& FRow;
};

} // namespace

void BindDataSource(TGridView& view, TDataSource& source) {
    view.SetDataSource(&source, std::make_unique<TDataSourceCursor>(source));
    // Taken apart with the view's other links to the source when it gets another one.
    QObject::connect(&source, &TDataSource::CurrentRowChanged, &view, &TGridView::CursorMoved);
}

void TGridRowSelection::ForEachSelectedRow(
    const std::function<void(const TDataRow&)>& visit) const {
    FView.ForEachSelectedRow([&visit](const TGridRow& row) { visit(TRowOfGrid(row)); });
}
