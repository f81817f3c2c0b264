// The menu a right click on a grid's header shows for a column: sort up, down or not at
// all; group by the column or ungroup it; clear the grouping; hide the column; and a list of
// every column to show or hide. One column always stays shown, so the header can be reached.
#pragma once

class QMenu;
class QWidget;
class TGridView;

// column: the header's column under the click, -1 when none; the menu belongs to parent.
QMenu* CreateGridHeaderMenu(TGridView& view, int column, QWidget* parent);
