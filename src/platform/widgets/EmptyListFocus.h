#pragma once

class QAbstractItemView;

// Lets a list show the keyboard focus while it holds no rows: the styles
// draw the focus frame on the current row only, so an empty list that has
// the focus looks like one that has not. The frame is drawn where the first
// row would stand, as a list with rows shows it there, and under the same
// rule: when the focus came from the keyboard.
void ShowFocusWhenEmpty(QAbstractItemView& view);
