#pragma once
// A frame the style draws around a control while the keyboard focus is in it: a text box shows
// no more than its caret otherwise, and an empty grid nothing at all.
class QWidget;
void ShowFocusFrame(QWidget* control);
