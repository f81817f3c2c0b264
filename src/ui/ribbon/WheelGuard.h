// Edits that the mouse wheel changes only while they have the focus (a click or Tab gives
// it). Over an unfocused spin box or combo box the wheel goes on to what holds it, so a
// turn meant to scroll the ribbon or a panel never changes a value on its way.
#pragma once

class QWidget;

// The edit takes the focus from a click or Tab (not from the wheel) and ignores the wheel
// until it has it.
void TakeWheelOnlyWhenFocused(QWidget& edit);

// The same for every spin box and combo box in the widget, the widget included.
void TakeWheelOnlyWhenFocusedWithin(QWidget& widget);
