#pragma once

class QWidget;

// While the focus is inside window, the keys of the window's own commands (its actions of
// window or application context) are its own. A window hosted in the main window shares
// the main menu's shortcuts; where both hold the same keys, Qt finds them ambiguous and
// runs neither. The window's command runs instead, unless it is disabled; the keys reach
// the main menu again when the focus leaves the window. Lives as long as the window.
void KeepOwnShortcuts(QWidget *window);
