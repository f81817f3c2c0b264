// What the operator sees of a grid, taken before its rows are replaced under it and put
// back afterwards, so that a reload the operator did not ask for changes nothing of the
// view but the rows: the focused row and the selected rows (known by the values of a key
// field, so they are found again wherever they now stand), the expanded groups (by their
// paths of group values; groups new to the view stay collapsed, as after any load), the
// row at the top of the visible part with its offset (the rows in view stay in view when
// rows arrive above them) and the horizontal scroll. Grouping, sorting and the find
// filter live in the view's proxies and survive a reset by themselves.
#pragma once

#include <QModelIndex>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

class TGridView;

struct TGridViewState {
    QString Focused;
    QStringList Selected;
    QSet<QString> Expanded; // group paths (GroupPathKey)
    QString TopKey;         // the first data row at the top of the visible part
    int TopOffset = 0;      // pixels from the viewport's top to that row's top
    int VerticalScroll = 0;
    int HorizontalScroll = 0;
};

// The key of a data row of the view: its key field's value as the grid holds it, as text.
QString GridRowKey(const TGridView& view, const QString& keyField, int sourceRow);

TGridViewState CaptureGridView(const TGridView& view, const QString& keyField);
// Puts the state back on the view's rows as they are now; keys no longer there are left
// out (the view keeps the focus the reload gave it).
void RestoreGridView(TGridView& view, const QString& keyField, const TGridViewState& state);

// The first column the view shows: a hidden one has no rectangle to measure or scroll to.
int GridShownColumn(const TGridView& view);
// The rectangle of the index's row at a shown column, in viewport pixels; empty when the
// row is not laid out (inside a collapsed group).
QRect GridRowRect(const TGridView& view, const QModelIndex& index);

// Every value of the selected rows, top to bottom: equal lists read the same.
QList<QVariantList> SelectedRowValues(const TGridView& view);
