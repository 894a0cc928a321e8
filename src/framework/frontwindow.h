#pragma once

class QWidget;

// Whether the user is working in the window now: it is the active window or, as an MDI
// child, the active sub-window of the active main window. QWidget::isActiveWindow() says yes
// for every MDI child while the main window is active, so it cannot tell.
bool IsFrontWindow(const QWidget *window);
