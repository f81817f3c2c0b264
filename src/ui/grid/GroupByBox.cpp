/*
 * Shows the view's group columns as rounded entries from left to right, outermost level first, and
 * edits the grouping through the view: a header dropped here groups by its column at the level
 * given by the drop point, an entry dragged away carries its column with the origin "box", and a
 * right-click menu ungroups one column or all of them. It keeps no grouping state of its own:
 * painting and hit tests recompute the entry rectangles from the view's GroupColumns each time. It
 * repaints on GroupingChanged and shows or hides itself on GroupByBoxChanged.
 */
#include "ui/grid/GroupByBox.h"

#include "ui/grid/GridView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMenu>
#include <QPainter>

namespace {
constexpr int Margin = 6;   // pixels around the entries
constexpr int Spacing = 8;  // pixels between entries
constexpr int Padding = 10; // pixels left and right of an entry's text

} // namespace

TGroupByBox::TGroupByBox(TGridView& view, QWidget* parent) : QFrame(parent), FView(view) {
    setFrameShape(QFrame::StyledPanel);
    setAcceptDrops(true);
    // The height is fixed at sizeHint, since the strip holds a single line of entries.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setToolTip(tr("Перетягніть сюди заголовок стовпця, щоб групувати за ним"));
    connect(&view, &TGridView::GroupingChanged, this, [this] { update(); });
    setVisible(view.GroupByBox());
    connect(&view, &TGridView::GroupByBoxChanged, this, &QWidget::setVisible);
}

// The tooltip is set again after a language change, so that tr returns the new translation.
void TGroupByBox::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        setToolTip(tr("Перетягніть сюди заголовок стовпця, щоб групувати за ним"));
}

QSize TGroupByBox::sizeHint() const {
    // One entry (font height plus two margins) with a margin above and below it: a font height of
    // 16 gives entries 28 high at y 6 in a 40-pixel strip.
    return {200, fontMetrics().height() + 4 * Margin};
}

QSize TGroupByBox::minimumSizeHint() const {
    return sizeHint();
}

QString TGroupByBox::EntryText(int level) const {
    // The level must lie within GroupColumns; the caption falls back to the field name.
    const int column = FView.GroupColumns().at(level);
    const TGridColumn& def = FView.Columns().Column(column);
    return def.Caption.isEmpty() ? def.FieldName : def.Caption;
}

QList<QRect> TGroupByBox::EntryRects() const {
    QList<QRect> rects;
    int x = Margin;
    const int height = fontMetrics().height() + 2 * Margin;
    for (int level = 0; level < FView.GroupColumns().size(); ++level) {
        // Texts 40 and 60 pixels wide give entries at x 6 width 60 and at x 74 width 80.
        const int width = fontMetrics().horizontalAdvance(EntryText(level)) + 2 * Padding;
        rects << QRect(x, Margin, width, height);
        x += width + Spacing;
    }
    return rects;
}

int TGroupByBox::EntryAt(const QPoint& pos) const {
    const QList<QRect> rects = EntryRects();
    for (int i = 0; i < rects.size(); ++i)
        if (rects[i].contains(pos))
            return i;
    return -1;
}

void TGroupByBox::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QList<QRect> rects = EntryRects();
    if (rects.isEmpty()) {
        painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
        painter.drawText(rect().adjusted(Margin, 0, -Margin, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         tr("Перетягніть сюди заголовок стовпця для групування"));
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < rects.size(); ++i) {
        painter.setPen(palette().color(QPalette::Mid));
        painter.setBrush(palette().color(QPalette::Button));
        painter.drawRoundedRect(rects[i], 3, 3);
        painter.setPen(palette().color(QPalette::ButtonText));
        painter.drawText(rects[i], Qt::AlignCenter, EntryText(i));
    }
}

void TGroupByBox::mousePressEvent(QMouseEvent* event) {
    FPressPos = event->position().toPoint();
    // Only a left press over an entry can start a drag.
    FPressEntry = event->button() == Qt::LeftButton ? EntryAt(FPressPos) : -1;
    QFrame::mousePressEvent(event);
}

void TGroupByBox::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (FPressEntry < 0 || !(event->buttons() & Qt::LeftButton) ||
        (pos - FPressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    // The lookup with a default covers a grouping that changed since the press, and clearing
    // FPressEntry lets one press start only one drag.
    const int column = FView.GroupColumns().value(FPressEntry, -1);
    const QRect entry = EntryRects().value(FPressEntry);
    FPressEntry = -1;
    if (column < 0)
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(FView.ColumnDragData(column, "box"));
    drag->setPixmap(grab(entry));
    // The box itself accepts only header drags, so dropping an entry back on it does nothing.
    drag->exec(Qt::MoveAction);
}

void TGroupByBox::contextMenuEvent(QContextMenuEvent* event) {
    const int level = EntryAt(event->pos());
    QMenu menu(this);
    // Ungrouping is offered only over an entry, clearing only while something is grouped, and no
    // menu shows when neither applies.
    if (level >= 0) {
        const int column = FView.GroupColumns().at(level);
        menu.addAction(tr("Розгрупувати"), &FView, [this, column] { FView.Ungroup(column); });
    }
    if (!FView.GroupColumns().isEmpty())
        menu.addAction(tr("Скасувати групування"), &FView, [this] { FView.ClearGrouping(); });
    if (!menu.isEmpty())
        menu.exec(event->globalPos());
}

void TGroupByBox::dragEnterEvent(QDragEnterEvent* event) {
    // Only header drags of this same view are accepted.
    if (FView.DraggedColumn(event->mimeData(), "header") >= 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TGroupByBox::dragMoveEvent(QDragMoveEvent* event) {
    if (FView.DraggedColumn(event->mimeData(), "header") >= 0)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TGroupByBox::dropEvent(QDropEvent* event) {
    if (DropColumn(event->mimeData(), event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

bool TGroupByBox::DropColumn(const QMimeData* mime, const QPoint& pos) {
    const int column = FView.DraggedColumn(mime, "header");
    if (column < 0)
        return false;
    // The level is the number of entries left of the drop point.
    const QList<QRect> rects = EntryRects();
    int position = 0;
    // With entries centred at x 36 and 114, a drop at x 80 gives level 1, between them. With
    // groups [A, B], dropping A's header past B gives 2, and GroupBy moves A after B.
    while (position < rects.size() && rects[position].center().x() < pos.x())
        ++position;
    FView.GroupBy(column, position);
    return true;
}
