#include "shell/programend.h"

#include "shell/mainform.h"

#include <QCoreApplication>

void EndProgram()
{
    // Before the main window shows, the message loop has not started: start-up sees the
    // failed sign-on and returns by itself, and a quit now would only make the loops of a
    // later run in this process end at once.
    if (!MainForm || !MainForm->isVisible())
        return;
    MainForm->CloseWithoutAsking = true;
    MainForm->close();
    QCoreApplication::quit();
}
