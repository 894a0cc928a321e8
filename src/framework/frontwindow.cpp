/*
 * Tells the front window in two steps: Qt's active-window test first, then, for an MDI child,
 * whether its area has it active.
 */
#include "framework/frontwindow.h"

#include "framework/mdichildform.h"

#include <QMdiArea>
#include <QMdiSubWindow>

bool IsFrontWindow(const QWidget *window)
{
    if (!window || !window->isActiveWindow())
        return false;
    const QMdiSubWindow *subWindow = MdiSubWindowOf(window);
    if (!subWindow)
        return true;
    const QMdiArea *area = subWindow->mdiArea();
    return area && area->activeSubWindow() == subWindow && !subWindow->isHidden();
}
