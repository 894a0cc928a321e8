#pragma once

class QWidget;
class TTable;

// Gives every tool button of the window the glyph of its sibling of the signed-on
// employee's icon set: the button whose name is its own followed by the IconSet number.
void ApplyIconSet(QWidget *window);

// Takes the look the employee row at the table's current record keeps (ICON_SET,
// GRID_COLOR, GRID_NLINE) into IconSet, GridAltColor, GridAltColorOn and GridLines and
// gives the main window (when there is one) that icon set. Sign-on and the preferences
// both read the look through here.
void TakeEmployeeLook(TTable &employee, QWidget *mainWindow);
