#pragma once

class QKeyEvent;
class QWidget;

// While the focus is inside window, the keys of the window's own commands are its own. A
// window hosted in the main window shares the main menu's shortcuts; where both hold the same
// keys, Qt finds them ambiguous and runs neither. The window's command runs instead (the first
// in menu order where two of its commands hold the key), unless it is disabled; the keys reach
// the main menu again when the focus leaves the window.
// A focused editor keeps the keys it takes for itself: it is asked first, as Qt asks it before
// any shortcut, so Ctrl+Home in a cell being typed into moves the caret, while a key it does
// not take (Ctrl+P, Ctrl+PageDown) still runs the window's command. Lives as long as the
// window, and looks only at the events of the window and of its focused widget.
void KeepOwnShortcuts(QWidget *window);

// Whether the window the focus is in took this key press for one of its own commands. A key
// the main window handles for the whole program from its application filter (F4's calculator)
// gives way to it there, since that filter sees the key before the window does.
bool TakenByOwnShortcut(const QKeyEvent *key);
