#pragma once

#include <functional>
#include <utility>

class QLineEdit;
class QToolButton;
class QWidget;

// A date edit in a row with its calendar button ("Select date [F5]", named after the edit
// with "Pick") and its spin buttons ("Up", "Down"): up steps a day forward and down a day
// back, or the other way round when reversed. Each button first asks ready (the record put
// into edit, say; nothing happens on false), and after a new date calls taken. The row takes
// the edit's place in its parent; put the row into the layout.
QWidget *DateEditWithButtons(QLineEdit *edit, const std::function<bool()> &ready = {},
                             const std::function<void()> &taken = {}, bool reversed = false);

// Gives the buttons of such a row the names its window knows them by: the calendar button
// calendar, the spin buttons spin + "Up" and spin + "Down".
void NameDateButtons(QWidget *row, const QLineEdit *edit, const QString &calendar,
                     const QString &spin);

// A spin pair for a date edit of a range row, "+" and "-" without a parent, named
// "SpinButtonUp" and "SpinButtonDown" followed by the edit's name past "MaskEdit": each steps
// the edit's date a day forward or back.
std::pair<QToolButton *, QToolButton *> DateSpinButtons(QLineEdit *edit);
