/*
 * Retires a window in three steps: its MDI frame moves out of view, its flag, at number minus one,
 * clears, deletion is deferred.
 */
#include "framework/registeredwindow.h"

#include "framework/formglobals.h"
#include "framework/mdichildform.h"

#include <QMdiSubWindow>

void DiscardRegisteredWindow(QWidget *window, int registryNumber)
{
    QMdiSubWindow *frame = MdiSubWindowOf(window);
    if (frame)
        frame->move(frame->x(), -frame->height());
    RegisteredFormCreated[registryNumber - 1] = false;
    if (frame)
        frame->deleteLater();
    else
        window->deleteLater();
}
