#pragma once

#include <QList>

class QAction;
class QTabWidget;
class QWidget;

// The controls a window was built with, in the order they were created (a parent before
// its children), as a form's component list gives them. Qt's own inner parts (the line
// edit of a combo box, the header of a grid, scroll area viewports) and other windows
// (MDI children, dialogs, pop-up menus' windows) are not part of it; the controls inside
// a scroll area or a tab page are.
QList<QWidget *> FormComponents(QWidget *window);

// The menu items of a window: its own actions, those of its controls and of their menus.
QList<QAction *> FormActions(QWidget *window);

// The tab widget whose page the widget is; nullptr when it is not a tab page.
QTabWidget *TabWidgetOfPage(const QWidget *widget);
