// The columns of the main window's three grids, as the design lists them: the field each
// is bound to, its caption (empty: none), whether it is shown, its minimum and starting
// widths and whether its caption is centred. Hidden columns can be shown by the operator.
// Captions are in the current language.
#pragma once

#include "ui/grid/GridColumns.h"

#include <vector>

class TGridView;

std::vector<TGridColumn> CommandColumns();      // tvCommands
std::vector<TGridColumn> LodvarColumns();       // tvLodvars
std::vector<TGridColumn> IntersectionColumns(); // tvIntersections

// Gives the view's columns the captions of columns (the same table, in a new language).
void RetranslateColumns(TGridView& view, const std::vector<TGridColumn>& columns);
