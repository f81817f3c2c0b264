// How a grid draws its data cells: in the colours its custom-draw handler leaves, with the
// find text highlighted, wrapped when the rows are tall enough for two lines; and the full
// text of a cut-off cell as its tooltip.
#pragma once

#include <QStyledItemDelegate>

class TGridView;

class TGridDelegate : public QStyledItemDelegate {
public:
    explicit TGridDelegate(TGridView& view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    void PaintHighlighted(QPainter* painter, QStyleOptionViewItem opt, const QString& find) const;

    TGridView& FView;
};
