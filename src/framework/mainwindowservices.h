#pragma once

#include <QIcon>
#include <QPointer>

class QAbstractButton;
class QMdiArea;
class QWidget;

// What the framework uses of the main window. The main window registers itself once it
// exists; until then (and in tests without one) windows are created as plain top-level
// windows, without the main window's icon or glyphs. None of it is owned here.
struct TMainWindowServices
{
    QPointer<QWidget> MainWindow;
    QPointer<QMdiArea> MdiArea;          // hosts the MDI children
    QPointer<QWidget> ToolbarPanel;      // Panel1: MDI children no taller than it + 20 are parked
    QPointer<QAbstractButton> ListButton; // SpeedButtonList: glyph of list and select buttons
    QPointer<QAbstractButton> DateButton; // SpeedButtonDate: glyph of date buttons
};

void SetMainWindowServices(const TMainWindowServices &services);
const TMainWindowServices &MainWindowServices();

// Panel1's height, 0 without a main window.
int ToolbarPanelHeight();
// The main window's icon; a null icon without a main window.
QIcon MainWindowIcon();
