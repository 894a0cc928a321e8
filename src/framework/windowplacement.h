#pragma once

#include <QRect>
#include <QSize>

class QMenu;
class QPoint;
class QWidget;

// Where working windows go and how big they are. A working window carries all its
// controls on one main panel: preparing the window sizes it to that panel (or, on a small
// screen, fills the main window's client area below the toolbar panel), and resizing it
// centres the panel again. MDI children are placed in the main window's client area,
// other windows on the screen.

// What the rules measure.
struct TPlacementMetrics
{
    QSize Screen;
    QSize MainClient;   // the main window's client area: below its menu bar, toolbar included
    int MainHeight = 0; // the main window's outer height, frame and menu bar included
    QRect Toolbar;      // the toolbar panel (Panel1) in the client area's coordinates
};

// The screen size the rules use: the size set by SetScreenSizeOverride when there is
// one, else that of the main window's screen (the primary screen without a main window).
QSize ScreenSize();
// For tests, which place windows as on screens of other sizes; an invalid size goes back
// to the real screen.
void SetScreenSizeOverride(const QSize &size);

// The metrics of the registered main window; without one the screen stands for its
// client area and there is no toolbar panel.
TPlacementMetrics CurrentPlacementMetrics();

// Called by a window's FormSetup: sizes the window to its main panel (the panel less 2
// pixels each way, plus the status bar) and centres it. On a small screen (narrower than
// 700 pixels) or with too wide a panel (wider than 90 % of the screen, or than 700 pixels
// on a screen narrower than 900) it fills the main window's client area below the
// toolbar; without a panel it takes that area less a small margin. The window ends in the
// normal state, in front.
void FitFormToScreen(QWidget *window, QWidget *panel = nullptr, QWidget *statusBar = nullptr);

// Called by a window's resize handler: centres the main panel (a direct child of the
// window) in the room above the status bar and gives the window the button-face colour.
// On a small screen, or with a panel wider than 90 % of the screen, the panel keeps to
// the top left as far as it must, and takes the size of the fill control when one is
// given (the fill control moves to the panel's corner). A panel that is a frame shows
// its raised bevel only while it fits the window's width. Nothing happens without a
// panel.
void CenterPanel(QWidget *window, QWidget *panel, QWidget *statusBar = nullptr,
                 QWidget *fillControl = nullptr);

// Centres a window: an MDI child in the main window's client area below the toolbar,
// another window on the screen below the main window's toolbar.
void CenterForm(QWidget *window);

// Where a menu opened from a button goes so that it stands just above the button, its
// bottom on the button's top edge, in screen coordinates: measured from the menu's own items,
// since a count of rows at a fixed height lets a taller style cover the button.
QPoint PointAboveButton(const QMenu &menu, const QWidget &button);

// Gives every combo box of the window the height of a standard one-line edit (the
// reference window's Edit1). Nothing happens before the reference window exists.
void MatchComboHeights(QWidget *window);
