/*
 * Sizes and places windows, and the panel inside them, from the measures of the screen, the main
 * window and its toolbar. FitFormToScreen, CenterPanel and CenterForm each take fresh measures
 * from CurrentPlacementMetrics. MoveOuter and ResizeOuter hide whether a window sits in an MDI
 * frame or stands alone, but the callers must still choose the coordinates: the main client area
 * for an MDI child, the screen for others. CenterPanel works from the window's present size, so it
 * belongs after the call that sets that size.
 */
#include "framework/windowplacement.h"

#include "framework/defaultform.h"
#include "framework/formcomponents.h"
#include "framework/mainwindowservices.h"
#include "framework/mdichildform.h"

#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QScreen>

namespace {

QSize &ScreenSizeOverride()
{
    // A default QSize is invalid, which ScreenSize takes as "no override".
    static QSize size;
    return size;
}

// n / 2 rounded to the nearest integer, halves to even.
int HalfRounded(int n)
{
    // 5 gives 2 and 7 gives 4. Division truncates toward zero and the remainder keeps the sign, so
    // negative values, which arise when a window is larger than its room, work too: -3 gives -2.
    const int quotient = n / 2;
    const int remainder = n % 2;
    if (remainder == 0 || quotient % 2 == 0)
        return quotient;
    return quotient + remainder;
}

bool IsSmallScreen(const QSize &screen)
{
    return screen.width() < 700;
}

bool IsPanelTooWide(int panelWidth, const QSize &screen)
{
    // On a screen 800 wide the first limit is 720, so a panel of 710 passes it and is caught by
    // the second. Dividing by 10.0 keeps the fraction of the limit.
    return panelWidth > screen.width() * 9 / 10.0
           || (panelWidth > 700 && screen.width() < 900);
}

// The main window's client area, in whose coordinates MDI children are placed.
QWidget *MainClientArea()
{
    QWidget *mainWindow = MainWindowServices().MainWindow;
    if (auto *frame = qobject_cast<QMainWindow *>(mainWindow)) {
        if (frame->centralWidget())
            return frame->centralWidget();
    }
    return mainWindow;
}

// The window as the rules see it from outside: an MDI child's frame, else the window.
QWidget *OuterOf(QWidget *window)
{
    if (QMdiSubWindow *frame = MdiSubWindowOf(window))
        return frame;
    return window;
}

// What the outer window adds around the client area: an MDI frame's border and title bar,
// a top-level window's decoration once the window system has given it one.
QSize FrameExtra(QWidget *window)
{
    if (QMdiSubWindow *frame = MdiSubWindowOf(window)) {
        const QMargins margins = frame->contentsMargins();
        return {margins.left() + margins.right(), margins.top() + margins.bottom()};
    }
    // Before the window has a decoration both sizes are equal and nothing is added.
    return window->frameGeometry().size() - window->size();
}

QSize OuterSize(QWidget *window)
{
    if (QMdiSubWindow *frame = MdiSubWindowOf(window))
        return frame->size();
    return window->frameGeometry().size();
}

// Converts a point of the main window's client area to the coordinates of the MDI area
// that holds the child's frame.
QPoint ToMdiArea(const QMdiSubWindow *frame, const QPoint &point)
{
    QWidget *client = MainClientArea();
    QWidget *viewport = frame->parentWidget();
    // mapFrom needs an ancestor of the widget. When the viewport is the client area itself, the
    // point is already in the right coordinates and is returned as it is.
    if (client && viewport && client->isAncestorOf(viewport))
        return viewport->mapFrom(client, point);
    return point;
}

void MoveOuter(QWidget *window, const QPoint &position)
{
    if (QMdiSubWindow *frame = MdiSubWindowOf(window))
        frame->move(ToMdiArea(frame, position));
    else
        window->move(position);
}

void ResizeOuter(QWidget *window, const QSize &outer)
{
    // A frame's size includes its border, whereas resize on a top-level window sets the client
    // area alone, hence the subtraction.
    if (QMdiSubWindow *frame = MdiSubWindowOf(window))
        frame->resize(outer);
    else
        window->resize(outer - FrameExtra(window));
}

void ResizeClient(QWidget *window, const QSize &client)
{
    ResizeOuter(window, client + FrameExtra(window));
}

} // namespace

QSize ScreenSize()
{
    // The order is the override, the screen the main window is on, then the primary screen; with
    // none of them the size is invalid.
    if (ScreenSizeOverride().isValid())
        return ScreenSizeOverride();
    QWidget *mainWindow = MainWindowServices().MainWindow;
    QScreen *screen = mainWindow && mainWindow->screen() ? mainWindow->screen()
                                                         : QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize();
}

void SetScreenSizeOverride(const QSize &size)
{
    ScreenSizeOverride() = size;
}

TPlacementMetrics CurrentPlacementMetrics()
{
    TPlacementMetrics metrics;
    metrics.Screen = ScreenSize();
    QWidget *client = MainClientArea();
    // Without a main window the screen stands in for it, so MainHeight minus the client height is
    // 0 in the formulas below.
    if (!client) {
        metrics.MainClient = metrics.Screen;
        metrics.MainHeight = metrics.Screen.height();
        return metrics;
    }
    metrics.MainClient = client->size();
    // The main window cannot be null here, since MainClientArea found a client area. The height
    // includes the title bar and border.
    metrics.MainHeight = MainWindowServices().MainWindow->frameGeometry().height();
    QWidget *toolbar = MainWindowServices().ToolbarPanel;
    // mapTo needs the client area to be an ancestor; a toolbar elsewhere takes no room from it and
    // is left out.
    if (toolbar && client->isAncestorOf(toolbar))
        metrics.Toolbar = QRect(toolbar->mapTo(client, QPoint(0, 0)), toolbar->size());
    return metrics;
}

void FitFormToScreen(QWidget *window, QWidget *panel, QWidget *statusBar)
{
    if (!window)
        return;
    const TPlacementMetrics m = CurrentPlacementMetrics();
    const QRect &toolbar = m.Toolbar;
    const bool mdiChild = IsMDIChild(window);
    QWidget *outer = OuterOf(window);
    // Every size is set before anything is painted again, so the window need not be moved
    // out of sight while it changes.
    outer->setWindowState(outer->windowState()
                          & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));

    if (IsSmallScreen(m.Screen) || (panel && IsPanelTooWide(panel->width(), m.Screen))) {
        if (mdiChild) {
            // The window overlaps the toolbar's last row by one pixel. With a client area of 1000
            // x 700 and a toolbar of 40 at the top, top is 39 and the outer size 996 x 655.
            const int top = toolbar.top() + toolbar.height() - 1;
            ResizeOuter(window, QSize(m.MainClient.width() - 4, m.MainClient.height() - top - 6));
            MoveOuter(window, QPoint(toolbar.left(), top));
        } else {
            // Half the width difference serves as the border thickness. Screen width 640 and
            // client width 632 give left 4; with main height 480, client height 430 and toolbar
            // 40, top is 480 - 430 + 40 - 4 = 86, so the bottom border is not counted as space
            // above.
            const int left = (m.Screen.width() - m.MainClient.width()) / 2;
            ResizeOuter(window,
                        QSize(m.MainClient.width(), m.MainClient.height() - toolbar.height()));
            const int top = m.MainHeight - m.MainClient.height() + toolbar.height() - left;
            MoveOuter(window, QPoint(left, top));
        }
    } else if (panel) {
        // The client area is made 2 pixels smaller than the panel each way. A panel 600 wide gets
        // 598, CenterPanel then puts it at -1, and its edge at 599 passes 598, so it loses its
        // frame.
        int clientHeight = panel->height() - 2;
        if (statusBar)
            clientHeight += statusBar->height();
        ResizeClient(window, QSize(panel->width() - 2, clientHeight));
        // Read after the resize, because the centring below needs the new outer size.
        const QSize size = OuterSize(window);
        const int below = toolbar.top() + toolbar.height();
        if (mdiChild) {
            MoveOuter(window, QPoint((m.MainClient.width() - size.width()) / 2,
                                     below + (m.MainClient.height() - below - size.height()) / 2));
        } else {
            // The height is centred in the part of the screen below the toolbar: with 1080, 40 and
            // a window of 430, HalfRounded(611) is 306 and the top is 345.
            MoveOuter(window,
                      QPoint((m.Screen.width() - size.width()) / 2,
                             HalfRounded(m.Screen.height() - below - size.height() + 1) + below
                                 - 1));
        }
    } else {
        ResizeOuter(window, QSize(m.MainClient.width() - 6,
                                  m.MainClient.height() - toolbar.height() - 7));
        MoveOuter(window, QPoint(1, toolbar.height()));
    }
    // For an MDI child it is the frame that has to be raised among its siblings, not the widget
    // inside it.
    outer->raise();
}

void CenterPanel(QWidget *window, QWidget *panel, QWidget *statusBar, QWidget *fillControl)
{
    if (!window || !panel)
        return;
    const TPlacementMetrics m = CurrentPlacementMetrics();
    const int toolbarHeight = m.Toolbar.height();
    const QSize client = window->size();
    int usableHeight = client.height();
    int statusHeight = 0;
    if (statusBar) {
        // The top edge of the status bar is the height left above it. The bar must be inside the
        // window for mapTo to work.
        usableHeight = statusBar->mapTo(window, QPoint(0, 0)).y();
        statusHeight = statusBar->height();
    }
    window->setBackgroundRole(QPalette::Button);
    window->setAutoFillBackground(true);

    // A window as tall as the main window's client area reaches under its toolbar.
    const bool underToolbar = m.MainClient.height() - client.height() < toolbarHeight;
    int left = 0;
    int top = 0;
    // The second limit of IsPanelTooWide does not apply here: a panel of 710 on a screen 800 wide
    // is still centred by this branch.
    if (!IsSmallScreen(m.Screen) && panel->width() <= m.Screen.width() * 9 / 10.0) {
        // Centres in what the toolbar and status bar leave free: with a client height of 680, bars
        // of 40 and 20 and a panel of 400, top is 110 + 40 = 150.
        if (underToolbar)
            top = (client.height() - toolbarHeight - statusHeight - panel->height()) / 2
                  + toolbarHeight;
        else
            top = HalfRounded(usableHeight - panel->height());
        left = HalfRounded(client.width() - panel->width());
    } else {
        if (fillControl) {
            QWidget *fillParent = fillControl->parentWidget();
            QWidget *panelParent = panel->parentWidget();
            // Inside the panel that corner is (0, 0); beside it, where the panel stands.
            if (fillParent && panelParent) {
                // The two may have different parents, so the corner goes through global
                // coordinates. The panel takes the fill control's size only after this move.
                const QPoint corner = panelParent->mapToGlobal(panel->pos());
                fillControl->move(fillParent->mapFromGlobal(corner));
            }
            panel->resize(fillControl->size());
        }
        // In this branch a panel that does not fit keeps 0 and starts at the window's edge, while
        // the branch above can give a negative position.
        if (panel->width() < client.width())
            left = (client.width() - panel->width()) / 2;
        if (underToolbar) {
            if (panel->height() < client.height() - toolbarHeight)
                top = (client.height() - toolbarHeight - statusHeight - panel->height()) / 2
                      + toolbarHeight;
        } else if (panel->height() < client.height()) {
            top = (client.height() - statusHeight - panel->height()) / 2;
        }
    }
    panel->move(left, top);

    if (auto *frame = qobject_cast<QFrame *>(panel)) {
        // A raised frame cut off at the right would look broken, so a panel reaching past the
        // client area is drawn without one.
        if (left + panel->width() > client.width())
            frame->setFrameShape(QFrame::NoFrame);
        else
            frame->setFrameStyle(QFrame::Panel | QFrame::Raised);
    }
}

void CenterForm(QWidget *window)
{
    if (!window)
        return;
    const TPlacementMetrics m = CurrentPlacementMetrics();
    const QSize size = OuterSize(window);
    const int toolbarHeight = m.Toolbar.height();
    // An MDI child ends 4 pixels above the middle of the area below the toolbar: with a client
    // height of 700, a toolbar of 40 and a window of 300, y is 40 + 180 - 4 = 216.
    if (IsMDIChild(window)) {
        const int below = m.Toolbar.top() + toolbarHeight;
        MoveOuter(window, QPoint(HalfRounded(m.MainClient.width() - size.width()),
                                 below + HalfRounded(m.MainClient.height() - below - size.height())
                                     - 4));
    } else {
        // The width is centred on the screen. The height counts from the top of the screen, so it
        // fits a main window that stands there; what lies outside its client area is added to the
        // toolbar's height.
        MoveOuter(window,
                  QPoint(HalfRounded(m.Screen.width() - size.width()),
                         m.MainHeight - m.MainClient.height() + toolbarHeight
                             + HalfRounded(m.MainClient.height() - toolbarHeight - size.height())
                             - 8));
    }
}

void MatchComboHeights(QWidget *window)
{
    if (!window || !DefaultForm || !DefaultForm->Edit1)
        return;
    // Qt sizes a combo box's list items apart from the box, so only the box takes the
    // edit's height.
    const int height = DefaultForm->Edit1->height();
    const QList<QWidget *> components = FormComponents(window);
    for (QWidget *widget : components) {
        if (auto *combo = qobject_cast<QComboBox *>(widget))
            combo->setFixedHeight(height);
    }
}

QPoint PointAboveButton(const QMenu &menu, const QWidget &button)
{
    // A menu that is not shown yet has no final size, so its size hint is used. The result is a
    // global point at which the menu's lower edge meets the top of the button.
    return button.mapToGlobal(QPoint(0, -menu.sizeHint().height()));
}
