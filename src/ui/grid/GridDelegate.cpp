/*
 * Paints grid cells. paint copies the style option and turns on wrapping when a row is at least
 * two font lines tall. With a custom-draw handler, it applies the handler's colours in place of
 * the selection highlight. It hands cells that match the find model to PaintHighlighted. sizeHint
 * fixes the height when the view sets a row height, and helpEvent takes tooltips from the view's
 * CellHint.
 */
#include "ui/grid/GridDelegate.h"

#include "ui/grid/GridFindModel.h"
#include "ui/grid/GridView.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

TGridDelegate::TGridDelegate(TGridView& view) : QStyledItemDelegate(&view), FView(view) {}

void TGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // Example: a 15-pixel font with rows 30 pixels tall turns wrapping on; rows 29 pixels tall
    // leave it off.
    if (FView.RowHeight() >= 2 * opt.fontMetrics.height())
        opt.features |= QStyleOptionViewItem::WrapText;
    if (FView.HasCustomDrawCell()) {
        const TGridView::TCellColours colours = FView.CellColours(index);
        // The handler decides the selected row's colours too.
        opt.state &= ~QStyle::State_Selected;
        if (colours.Brush.isValid())
            opt.backgroundBrush = colours.Brush;
        if (colours.Font.isValid())
            opt.palette.setColor(QPalette::Text, colours.Font);
    }
    if (!FView.FindModel().IsMatch(index)) {
        QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        return;
    }
    // Matching cells are painted with their find-text occurrences highlighted.
    PaintHighlighted(painter, opt, FView.SearchText());
}

QSize TGridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // A row height of 0 or less keeps the style's own height.
    if (FView.RowHeight() > 0)
        size.setHeight(FView.RowHeight());
    return size;
}

bool TGridDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                              const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString hint = FView.CellHint(index);
    // An empty hint hides any tooltip already shown.
    if (hint.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), hint, view, option.rect);
    // Tooltip events are always reported as handled, even when no hint is shown.
    return true;
}

void TGridDelegate::PaintHighlighted(QPainter* painter, QStyleOptionViewItem opt,
                                     const QString& find) const {
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    const QString text = opt.text;
    const QRect textRect =
        style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget).adjusted(3, 0, -3, 0);
    // The cell's background, focus and decoration are drawn without text, and the text is then
    // drawn separately.
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    QTextLayout layout(text, opt.font);
    QList<QTextLayout::FormatRange> ranges;
    QTextCharFormat mark;
    mark.setBackground(QColor(255, 230, 0));
    mark.setForeground(QColor(Qt::black));
    // Each search resumes after the previous match, so occurrences never overlap.
    for (qsizetype at = text.indexOf(find, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(find, at + find.size(), Qt::CaseInsensitive))
        ranges.append({int(at), int(find.size()), mark});
    layout.setFormats(ranges);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // A line this wide never breaks, so highlighted text stays on one line even when wrapping is
    // on; the clip rectangle cuts off any overflow.
    line.setLineWidth(1e6);
    layout.endLayout();
    const qreal y = textRect.top() + (textRect.height() - line.height()) / 2;
    qreal x = textRect.left();
    if (opt.displayAlignment & Qt::AlignRight)
        x = textRect.right() - line.naturalTextWidth();
    painter->save();
    painter->setClipRect(textRect);
    const bool selected = opt.state & QStyle::State_Selected;
    // Text outside the marked ranges uses the highlighted-text colour when the cell is selected.
    painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    layout.draw(painter, QPointF(x, y));
    painter->restore();
}
