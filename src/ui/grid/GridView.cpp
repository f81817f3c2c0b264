/*
 * Implements the grid view as a QTreeView over the grouping end of a proxy chain built from the
 * column definitions, with source-row numbers as the common currency that the chain maps to and
 * from view indexes. The focused row, the optional cursor and the selection are kept in step by
 * PlaceFocus, ViewCurrentChanged, CursorMoved and GroupingReset, and FSyncing stops each of them
 * from reacting to the moves the others make. Focus and selection signals go through FocusChanged
 * and NotifySelection, which hold them back while BeginUpdate/EndUpdate nest. Column widths are
 * kept as weights that FitColumns shares the viewport width by, and drawRow paints group rows as
 * one band.
 */
#include "ui/grid/GridView.h"

#include "ui/grid/GridDelegate.h"
#include "ui/grid/GridFindModel.h"
#include "ui/grid/GridHeader.h"
#include "ui/grid/GridHeaderMenu.h"
#include "ui/grid/GroupingModel.h"

#include <QApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

// ColumnDragData writes its payload under this type and DraggedColumn reads it back.
const QString TGridView::ColumnMimeType = QStringLiteral("application/x-lodvar-grid-column");

namespace {

// A column whose Width is not positive starts with this weight, though its MinWidth can still
// raise it.
constexpr int DefaultColumnWidth = 80; // pixels
// OnRowEdge takes this inclusively at a row's bottom and exclusively at its top.
constexpr int RowEdge = 3;             // pixels either side of a row's lower edge that grab it

// A data row of the grid, read through its columns.
class TViewRow : public TGridRow {
public:
    // Holds a reference to the columns model, so it lives only for one call: CellColours and
    // ForEachSelectedRow each make one on the stack.
    TViewRow(const TGridColumnsModel& columns, int sourceRow)
        : FColumns(columns), FSourceRow(sourceRow) {}
    // Reads by source row through the columns model, so the value does not depend on where sorting
    // or grouping shows the row.
    QVariant Value(const QString& fieldName) const override {
        return FColumns.FieldValue(FSourceRow, fieldName);
    }

private:
    const TGridColumnsModel& FColumns;
    int FSourceRow;
};

} // namespace

TGridView::TGridView(std::vector<TGridColumn> columns, QWidget* parent)
    : QTreeView(parent), FChain(std::move(columns), this) {
    // Weight is max(Width or 80, MinWidth): Width 0 with MinWidth 100 gives 100, and Width 120
    // with MinWidth 50 gives 120.
    for (int c = 0; c < Columns().columnCount(); ++c) {
        const TGridColumn& column = Columns().Column(c);
        FWeights.push_back(
            std::max(column.Width > 0 ? column.Width : DefaultColumnWidth, column.MinWidth));
    }
    // The header is installed before the model, so that setModel gives the grid header the
    // grouping model too.
    auto* gridHeader = new TGridHeader(*this);
    setHeader(gridHeader);
    setModel(&Grouping());
    setItemDelegate(new TGridDelegate(*this));
    setEditTriggers(NoEditTriggers);
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setUniformRowHeights(true);
    setIndentation(14);
    setRootIsDecorated(false);
    setAllColumnsShowFocus(true);
    // Qt's own sorting stays off: header clicks go to HeaderClicked, which sorts the find model.
    setSortingEnabled(false);
    setExpandsOnDoubleClick(true);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // No stretching by the header itself, since FitColumns does the sharing of the width.
    gridHeader->setStretchLastSection(false);
    gridHeader->setSectionResizeMode(QHeaderView::Interactive);
    // Sections start at their weights, and hidden as the columns model says.
    for (int c = 0; c < Columns().columnCount(); ++c) {
        gridHeader->resizeSection(c, FWeights[size_t(c)]);
        gridHeader->setSectionHidden(c, !Columns().ColumnVisible(c));
    }
    UpdateTreeColumn();

    connect(gridHeader, &QHeaderView::sectionClicked, this, &TGridView::HeaderClicked);
    connect(gridHeader, &QWidget::customContextMenuRequested, this,
            [this, gridHeader](const QPoint& pos) {
                // A click past the last section gives column -1, which the header menu receives as
                // it is.
                const int column = gridHeader->logicalIndexAt(pos);
                QMenu* menu = CreateHeaderMenu(column, this);
                // The menu pops up without blocking and deletes itself once it closes.
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(gridHeader->mapToGlobal(pos));
            });
    // The FFitting test keeps FitColumns' own resizes from becoming weights, and a zero size never
    // replaces a weight, so a column shown again gets its old share back.
    connect(gridHeader, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        // The operator's width counts from now on when the grid shares its width.
        if (!FFitting && size > 0)
            FWeights[size_t(column)] = size;
    });
    // The order matters: the section is hidden first, so that the tree column and the fitting both
    // see the new set of shown columns.
    connect(&Columns(), &TGridColumnsModel::ColumnVisibilityChanged, this, [this](int c, bool v) {
        header()->setSectionHidden(c, !v);
        UpdateTreeColumn();
        FitColumns();
    });
    // The reset makes the current index invalid, so the focused source row is saved beforehand for
    // GroupingReset.
    connect(&Grouping(), &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { FFocusedRowBeforeReset = FocusedSourceRow(); });
    connect(&Grouping(), &QAbstractItemModel::modelReset, this, &TGridView::GroupingReset);
    // Focus moves made by the operator reach the cursor and the focus signal through
    // ViewCurrentChanged.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { ViewCurrentChanged(current); });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TGridView::NotifySelection);
}

TGridView::~TGridView() = default;

// The payload is "<view address>:<column>:<origin>", for example column 3 from the header gives
// "<address>:3:header"; the address ties the drag to this view instance.
QMimeData* TGridView::ColumnDragData(int column, const QByteArray& origin) const {
    auto* mime = new QMimeData;
    mime->setData(ColumnMimeType, QByteArray::number(quintptr(this)) + ':' +
                                      QByteArray::number(column) + ':' + origin);
    return mime;
}

// Returns -1 for data of another view or origin, for a part count other than three, and for a
// column that does not parse or lies outside the columns model.
int TGridView::DraggedColumn(const QMimeData* mime, const QByteArray& origin) const {
    const QList<QByteArray> parts = mime->data(ColumnMimeType).split(':');
    if (parts.size() != 3 || parts[0] != QByteArray::number(quintptr(this)) || parts[2] != origin)
        return -1;
    bool ok = false;
    const int column = parts[1].toInt(&ok);
    return ok && column >= 0 && column < Columns().columnCount() ? column : -1;
}

void TGridView::SetDataSource(QAbstractItemModel* source, std::unique_ptr<TGridCursor> cursor) {
    // Only the old source's connections to this view go; a destroyed old source leaves the
    // QPointer null and nothing to disconnect.
    if (FSource)
        disconnect(FSource, nullptr, this, nullptr);
    FSource = source;
    // The new cursor is in place before the chain takes the source, so that any grouping reset
    // that follows finds it in GroupingReset.
    FCursor = std::move(cursor);
    if (source != nullptr) {
        // After any change of the rows the focused row may hold another record.
        const auto changing = [this] { FDataReset = true; };
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this, changing);
        connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this, changing);
        connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, changing);
        connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, changing);
    }
    // With FDataReset set, the next FocusChanged emits even when the focused row number stays the
    // same.
    FDataReset = true;
    FChain.SetSource(source);
}

void TGridView::SetMultiSelect(bool multi) {
    setSelectionMode(multi ? ExtendedSelection : SingleSelection);
    // In the single mode the focused row is the selection; in the other the operator's.
    clearSelection();
}

void TGridView::BeginUpdate() {
    // Only the outermost call turns painting off; a second BeginUpdate just raises the count from
    // 1 to 2.
    if (FUpdateCount++ == 0)
        setUpdatesEnabled(false);
}

void TGridView::EndUpdate() {
    // An EndUpdate without a matching BeginUpdate does nothing; with the count at 2, one call
    // lowers it to 1 and returns.
    if (FUpdateCount == 0 || --FUpdateCount > 0)
        return;
    setUpdatesEnabled(true);
    viewport()->update();
    // Each flag is cleared before its signal goes out, the selection signal before the focus
    // signal, so a handler that starts another update round starts with clear flags.
    if (std::exchange(FSelectionPending, false))
        emit SelectionChanged();
    if (std::exchange(FFocusPending, false))
        emit FocusedRecordChanged();
}

void TGridView::SetGroupByBox(bool shown) {
    // Emits only on a change; the group-by box shows or hides itself on the signal.
    if (FGroupByBox == shown)
        return;
    FGroupByBox = shown;
    emit GroupByBoxChanged(shown);
}

QList<int> TGridView::GroupColumns() const {
    return Grouping().GroupColumns();
}

void TGridView::GroupBy(int column, int position) {
    if (column < 0 || column >= Columns().columnCount())
        return;
    // The column is taken out first so a grouped column moves: with groups [2, 5], GroupBy(5, 0)
    // gives [5, 2], and GroupBy(7) or a position past the end gives [2, 5, 7].
    QList<int> columns = Grouping().GroupColumns();
    columns.removeAll(column);
    columns.insert(position < 0 || position > columns.size() ? columns.size() : position, column);
    Grouping().SetGroupColumns(columns);
    emit GroupingChanged();
}

void TGridView::Ungroup(int column) {
    QList<int> columns = Grouping().GroupColumns();
    // No signal when the column was not grouped.
    if (columns.removeAll(column) == 0)
        return;
    Grouping().SetGroupColumns(columns);
    emit GroupingChanged();
}

void TGridView::ClearGrouping() {
    // Clearing an empty grouping emits nothing.
    if (Grouping().GroupColumns().isEmpty())
        return;
    Grouping().SetGroupColumns({});
    emit GroupingChanged();
}

void TGridView::SortBy(int column, Qt::SortOrder order) {
    FindModel().sort(column, order);
    // The header only shows the indicator; the order itself comes from the find model.
    header()->setSortIndicator(column, order);
}

void TGridView::SetFindText(const QString& text) {
    FindModel().SetFindText(text);
    // Repaints so every cell is drawn again with the new find text.
    viewport()->update();
}

QString TGridView::SearchText() const {
    return FindModel().SearchText();
}

void TGridView::SetColumnVisible(int column, bool visible) {
    // The header, the tree column and the fitting follow through ColumnVisibilityChanged,
    // connected in the constructor.
    Columns().SetColumnVisible(column, visible);
}

void TGridView::SetFitColumns(bool fit) {
    FFitColumns = fit;
    // Turning fitting on refits at once; turning it off leaves the widths as they are.
    FitColumns();
}

void TGridView::SetEmptyText(const QString& text) {
    FEmptyText = text;
    viewport()->update();
}

void TGridView::SetCustomDrawCell(std::function<void(TGridCellDraw&)> handler) {
    FCustomDraw = std::move(handler);
    viewport()->update();
}

TGridView::TCellColours TGridView::CellColours(const QModelIndex& index) const {
    const int sourceRow = SourceRow(index);
    // Without a handler, and for group rows, both colours stay invalid, so the grid's normal
    // colours are used.
    if (!FCustomDraw || sourceRow < 0)
        return {};
    const TViewRow row(Columns(), sourceRow);
    // The row's selection is read at column 0, since selection covers whole rows; both colours
    // start invalid and the handler may set either.
    TGridCellDraw draw{row,
                       selectionModel()->isSelected(index.siblingAtColumn(0)),
                       {},
                       {},
                       Columns().Column(index.column()).FieldName};
    FCustomDraw(draw);
    return {draw.BrushColor, draw.FontColor};
}

QString TGridView::CellHint(const QModelIndex& index) const {
    if (!index.isValid() || SourceRow(index) < 0)
        return {};
    // The display text is what the cell shows, and the edit text is taken as the full value to
    // offer.
    const QString shown = index.data(Qt::DisplayRole).toString();
    const QString full = index.data(Qt::EditRole).toString();
    // An empty shown text gets no hint, whatever the full text is.
    if (shown.isEmpty())
        return {};
    // The option is set up as the view paints the cell, so the style returns the same text
    // rectangle it draws into.
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    opt.rect = visualRect(index);
    opt.features |= QStyleOptionViewItem::HasDisplay;
    opt.text = shown;
    const QRect textRect = style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, this);
    // The style keeps a margin on each side of the text.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // For example text 120 pixels wide in a 100-pixel text rectangle with a margin of 2 leaves 96,
    // so the text counts as cut off.
    const bool cutOff = fontMetrics().horizontalAdvance(shown) > textRect.width() - 2 * margin;
    // A full text that differs from the shown one is offered even when the shown text fits.
    return cutOff || full != shown ? full : QString();
}

QMenu* TGridView::CreateHeaderMenu(int column, QWidget* parent) {
    return CreateGridHeaderMenu(*this, column, parent);
}

int TGridView::SourceRow(const QModelIndex& index) const {
    return FChain.SourceRow(index);
}

QModelIndex TGridView::IndexOfSourceRow(int sourceRow) const {
    return FChain.IndexOfSourceRow(sourceRow);
}

int TGridView::FocusedSourceRow() const {
    return SourceRow(currentIndex());
}

void TGridView::FocusSourceRow(int sourceRow) {
    // PlaceFocus runs with FSyncing set, so the change is passed on to the cursor and the focus
    // signal here; a filtered-out row leaves no current index and nothing is passed on.
    PlaceFocus(sourceRow);
    ViewCurrentChanged(currentIndex());
}

void TGridView::ForEachSelectedRow(const std::function<void(const TGridRow&)>& visit) const {
    // Each visit gets a temporary row that is valid only during that call.
    for (int sourceRow : SelectedSourceRows())
        visit(TViewRow(Columns(), sourceRow));
}

std::vector<int> TGridView::SelectedSourceRows() const {
    return FChain.SourceRowsOf(selectionModel()->selection());
}

int TGridView::FirstVisibleColumn() const {
    // Walks visual positions, so a column moved by dragging counts where it shows, not by its
    // logical number.
    for (int visual = 0; visual < header()->count(); ++visual) {
        const int logical = header()->logicalIndex(visual);
        if (!header()->isSectionHidden(logical))
            return logical;
    }
    return 0;
}

void TGridView::keyboardSearch(const QString& search) {
    // Invalidating the timer makes the next typed text a new search instead of a continuation.
    if (search.isEmpty()) {
        // As in Qt's views: an empty text starts the next search afresh.
        FIncTyped.invalidate();
        return;
    }
    if (!FIncSearch || Grouping().rowCount() == 0)
        return;
    // Text typed within the keyboard input interval of the last is appended; otherwise it replaces
    // the search text.
    const bool continued =
        FIncTyped.isValid() && FIncTyped.elapsed() < QApplication::keyboardInputInterval();
    FIncText = continued ? FIncText + search : search;
    FIncTyped.start();
    // The search runs in the focused column, or in the first shown column when there is no focus
    // or that column is hidden.
    int column = currentIndex().isValid() ? currentIndex().column() : -1;
    if (column < 0 || header()->isSectionHidden(column))
        column = FirstVisibleColumn();
    QModelIndex start =
        currentIndex().isValid() ? currentIndex().siblingAtColumn(0) : Grouping().index(0, 0);
    // A new search moves on from the focused row; a longer text may stay on it.
    QModelIndex at = continued ? start : indexBelow(start);
    const QModelIndex first = Grouping().index(0, 0);
    // Running off the end gives an invalid index, which wraps to the first row; group rows are
    // passed over, and the guard bounds the walk even if start is never met again.
    for (int guard = 0; guard <= Grouping().rowCount() * 2 + 1 && at != start; ++guard) {
        if (!at.isValid())
            at = first;
        if (SourceRow(at) >= 0 && at.siblingAtColumn(column)
                                      .data(Qt::DisplayRole)
                                      .toString()
                                      .startsWith(FIncText, Qt::CaseInsensitive))
            break;
        at = indexBelow(at);
    }
    // After a full round at is back on start, so the match is tested once more before the focus
    // moves.
    if (!at.isValid() ||
        !at.siblingAtColumn(column).data().toString().startsWith(FIncText, Qt::CaseInsensitive))
        return;
    const QModelIndex found = at.siblingAtColumn(column);
    // The found row becomes current and the only selected one, also when several rows may be
    // selected.
    selectionModel()->setCurrentIndex(found, QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    scrollTo(found);
}

void TGridView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    if (!Grouping().IsGroupRow(index)) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    // A group row is one band across the grid: its branch mark, then "caption: value (n)".
    const int level = index.data(TGroupingModel::GroupLevelRole).toInt();
    // The branch mark sits at the left of the first shown column and moves one indentation per
    // level.
    const int left = header()->sectionViewportPosition(FirstVisibleColumn());
    const QRect band(0, option.rect.top(), viewport()->width(), option.rect.height());
    // The group row counts as current when the current index's column-0 sibling is this index.
    const bool current = currentIndex().isValid() && currentIndex().siblingAtColumn(0) == index;
    painter->fillRect(band, current ? palette().color(QPalette::Highlight)
                                    : palette().color(QPalette::AlternateBase).darker(104));
    painter->setPen(palette().color(QPalette::Mid));
    painter->drawLine(band.bottomLeft(), band.bottomRight());
    QStyleOption branch;
    branch.initFrom(this);
    branch.rect = QRect(left + level * indentation(), band.top(), indentation(), band.height());
    branch.state = QStyle::State_Item | QStyle::State_Children |
                   (isExpanded(index) ? QStyle::State_Open : QStyle::State_None);
    style()->drawPrimitive(QStyle::PE_IndicatorBranch, &branch, painter, this);
    QFont bold = font();
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(palette().color(current ? QPalette::HighlightedText : QPalette::Text));
    // With the first column at 0, level 1 and an indentation of 14, the branch rectangle spans x
    // 14 to 27 and the text starts at 31, ending 4 pixels before the band's right edge.
    const QRect text = band.adjusted(branch.rect.right() + 4, 0, -4, 0);
    painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(TGroupingModel::GroupTextRole).toString());
}

void TGridView::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    // The text shows only when there is no top-level row at all, group rows included.
    if (FEmptyText.isEmpty() || Grouping().rowCount() > 0)
        return;
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
    painter.drawText(viewport()->rect().adjusted(4, 8, -4, 0), Qt::AlignHCenter | Qt::AlignTop,
                     FEmptyText);
}

void TGridView::resizeEvent(QResizeEvent* event) {
    QTreeView::resizeEvent(event);
    // The viewport width changes with the widget, so the columns are shared out again.
    FitColumns();
}

void TGridView::showEvent(QShowEvent* event) {
    QTreeView::showEvent(event);
    // Before the first show the viewport may have no width and FitColumns skips, so the fitting
    // runs again here.
    FitColumns();
}

void TGridView::SetRowHeight(int pixels) {
    // The height never goes below the font height plus 2: with a font height of 16,
    // SetRowHeight(10) gives 18.
    const int height = std::max(pixels, fontMetrics().height() + 2);
    if (height == FRowHeight)
        return;
    FRowHeight = height;
    // Rows share one height: the view measures it again from the first row.
    doItemsLayout();
    viewport()->update();
}

bool TGridView::OnRowEdge(const QPoint& pos) const {
    const QModelIndex index = indexAt(pos);
    // Only with row sizing on and over a row; the space below the last row never grabs.
    if (!FRowSizing || !index.isValid())
        return false;
    const QRect row = visualRect(index);
    // For a row from y 40 to 59 the lower edge grabs y 56 to 62 and the upper edge y 38 to 42,
    // which is also the lower edge of the row above.
    return std::abs(pos.y() - row.bottom()) <= RowEdge || std::abs(pos.y() - row.top()) < RowEdge;
}

void TGridView::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton && OnRowEdge(pos)) {
        // The view does not get this press, so grabbing an edge neither moves the focus nor
        // changes the selection.
        FSizingFrom = pos.y();
        FSizingHeight = visualRect(indexAt(pos)).height();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void TGridView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (FSizingFrom >= 0) {
        // The new height is the start height plus the drag distance: a 20-pixel row grabbed at y
        // 100 and dragged to 112 becomes 32 pixels, and every row with it.
        SetRowHeight(FSizingHeight + pos.y() - FSizingFrom);
        return;
    }
    // Outside a drag only the cursor shape follows the edge, and the view still gets the move.
    if (OnRowEdge(pos))
        viewport()->setCursor(Qt::SplitVCursor);
    else
        viewport()->unsetCursor();
    QTreeView::mouseMoveEvent(event);
}

void TGridView::mouseReleaseEvent(QMouseEvent* event) {
    if (FSizingFrom >= 0 && event->button() == Qt::LeftButton) {
        // The release that ends a row drag is not passed to the view.
        FSizingFrom = -1;
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void TGridView::FitColumns() {
    const int available = viewport()->width();
    // The FFitting test also keeps the resizes below from calling back into the fitting.
    if (!FFitColumns || FFitting || available <= 0)
        return;
    std::vector<int> shown;
    long long total = 0;
    // Shown columns are gathered in visual order, so the last column on screen is the one that
    // takes the remainder.
    for (int visual = 0; visual < header()->count(); ++visual) {
        const int c = header()->logicalIndex(visual);
        if (!header()->isSectionHidden(c)) {
            shown.push_back(c);
            total += FWeights[size_t(c)];
        }
    }
    if (shown.empty() || total <= 0)
        return;
    // The tree's indentation comes on top of the first column's share, so that grouping
    // does not squeeze its text away.
    const int groups = int(Grouping().GroupColumns().size());
    // While grouped, the root is decorated, which adds one level to the group depth: two group
    // columns with an indentation of 14 reserve 42 pixels.
    const int indent = groups > 0 ? (groups + 1) * indentation() : 0;
    const int shared = std::max(0, available - indent);
    FFitting = true;
    int used = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        const int c = shown[i];
        // For 400 pixels, no grouping and weights 100, 100 and 200, the shares are 100, 100 and
        // the remainder 200; with one group and an indentation of 14, 372 are shared as 93, 93 and
        // 186, and the first section gets 93 + 28.
        const int share =
            i + 1 == shown.size() ? shared - used : int(shared * FWeights[size_t(c)] / total);
        // A MinWidth above the share raises it, and the raise counts in used, so the total can
        // exceed the viewport width.
        const int width = std::max(share, Columns().Column(c).MinWidth);
        header()->resizeSection(c, width + (i == 0 ? indent : 0));
        used += width;
    }
    FFitting = false;
}

void TGridView::UpdateTreeColumn() {
    // The branch marks go in the leftmost shown column, so hiding or moving column 0 keeps them
    // visible.
    setTreePosition(FirstVisibleColumn());
}

void TGridView::GroupingReset() {
    // The root decoration shows only while grouped.
    setRootIsDecorated(!Grouping().GroupColumns().isEmpty());
    FitColumns();
    // The cursor's row wins; without one, a data change focuses row 0, since the old row number
    // may now hold another record, and a regrouping, sort or filter change keeps the row focused
    // before the reset.
    int row = FCursor ? FCursor->CurrentRow() : (FDataReset ? 0 : FFocusedRowBeforeReset);
    if (!IndexOfSourceRow(row).isValid()) {
        // The focused record was filtered out: the first data row takes the focus.
        QModelIndex first = Grouping().index(0, 0);
        // Descends through first children until it reaches the first data row under the first
        // groups.
        while (Grouping().IsGroupRow(first))
            first = Grouping().index(0, 0, first);
        row = SourceRow(first);
    }
    PlaceFocus(row);
    // The cursor is moved only when its own row could not take the focus.
    if (FCursor && row >= 0 && row != FCursor->CurrentRow())
        SetCursorRow(row);
    // The focus signal also goes out when only the data changed, because FDataReset is set.
    FocusChanged(row);
    // A reset clears the selection without a signal of its own.
    NotifySelection();
}

void TGridView::CursorMoved(int row) {
    // Moves that the view itself makes through SetCursorRow are ignored here.
    if (FSyncing)
        return;
    PlaceFocus(row);
    FocusChanged(row);
}

void TGridView::ViewCurrentChanged(const QModelIndex& current) {
    // Changes that PlaceFocus makes are ignored here.
    if (FSyncing)
        return;
    const int row = SourceRow(current);
    // A group row becoming current moves neither the cursor nor the focused record.
    if (row < 0)
        return;
    if (FCursor)
        SetCursorRow(row);
    FocusChanged(row);
}

void TGridView::SetCursorRow(int row) {
    // While set, a CursorMoved call coming back from SetCurrentRow returns at once.
    FSyncing = true;
    FCursor->SetCurrentRow(row);
    FSyncing = false;
}

void TGridView::PlaceFocus(int sourceRow) {
    const QModelIndex index = IndexOfSourceRow(sourceRow);
    FSyncing = true;
    if (index.isValid()) {
        // Every enclosing group is opened so that the focused row can be seen.
        for (QModelIndex group = index.parent(); group.isValid(); group = group.parent())
            expand(group);
        // In single mode the selection follows the focus; in multi mode the selection belongs to
        // the operator and is left as it is.
        const auto command = selectionMode() == SingleSelection
                                 ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                                 : QItemSelectionModel::NoUpdate;
        selectionModel()->setCurrentIndex(index, command);
    } else {
        // A filtered-out row leaves no current index and, in single mode, no selection either.
        if (selectionMode() == SingleSelection)
            selectionModel()->clearSelection();
        selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
    }
    FSyncing = false;
}

void TGridView::FocusChanged(int sourceRow) {
    // Unchanged rows emit nothing unless the data changed in between; inside an update the signal
    // waits for EndUpdate.
    if (sourceRow == FFocusedRow && !FDataReset)
        return;
    FFocusedRow = sourceRow;
    FDataReset = false;
    if (IsUpdating())
        FFocusPending = true;
    else
        emit FocusedRecordChanged();
}

void TGridView::NotifySelection() {
    if (IsUpdating())
        FSelectionPending = true;
    else
        emit SelectionChanged();
}

void TGridView::HeaderClicked(int column) {
    // Only a second click on a column sorted ascending sorts it descending; a click on a
    // descending column or on another column sorts ascending.
    const bool ascending =
        FindModel().sortColumn() == column && FindModel().sortOrder() == Qt::AscendingOrder;
    SortBy(column, ascending ? Qt::DescendingOrder : Qt::AscendingOrder);
}
