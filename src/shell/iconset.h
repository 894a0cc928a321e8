#pragma once

class QWidget;

// Gives every tool button of the window the glyph of its sibling of the signed-on
// employee's icon set: the button whose name is its own followed by the IconSet number.
void ApplyIconSet(QWidget *window);
