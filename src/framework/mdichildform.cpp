/*
 * Parks MDI children by hiding their frames instead of closing them, and brings them back on
 * request. AddMDIChild frames a window and parks it at once, a close request reaches HideMDIChild
 * through closeEvent, and ShowMDIChild undoes the parking. No parked flag is stored:
 * IsMDIChildInUse reads the state from the frame's visibility and height.
 */
#include "framework/mdichildform.h"

#include "framework/mainwindowservices.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>

TMdiChildForm::TMdiChildForm(QWidget *parent) : QWidget(parent) {}

void TMdiChildForm::closeEvent(QCloseEvent *event)
{
    HideMDIChild(this, event);
}

QMdiSubWindow *MdiSubWindowOf(const QWidget *window)
{
    return window ? qobject_cast<QMdiSubWindow *>(window->parentWidget()) : nullptr;
}

bool IsMDIChild(const QWidget *window)
{
    return MdiSubWindowOf(window) != nullptr;
}

void AddMDIChild(QWidget *window)
{
    QMdiArea *area = MainWindowServices().MdiArea;
    if (!window || !area || IsMDIChild(window))
        return;
    // A sub-window of our own, without delete-on-close: closing must never free the window.
    auto *subWindow = new QMdiSubWindow;
    subWindow->setWidget(window);
    subWindow->setWindowIcon(window->windowIcon());
    area->addSubWindow(subWindow);
    window->show(); // shown inside its frame; the frame decides what the user sees
    HideMDIChild(window);
}

void HideMDIChild(QWidget *window, QCloseEvent *event)
{
    QMdiArea *area = MainWindowServices().MdiArea;
    if (QMdiSubWindow *subWindow = MdiSubWindowOf(window)) {
        if (subWindow->isMaximized() || subWindow->isMinimized())
            subWindow->showNormal();
        // Only a framed window refuses the close; for a plain one the event stays accepted and Qt
        // closes it as usual.
        if (event)
            event->ignore();
        subWindow->hide();
    }
    if (!area)
        return;
    // Clearing the active child first leaves none active when the loop finds no child in use.
    area->setActiveSubWindow(nullptr);
    const QList<QMdiSubWindow *> children = area->subWindowList(QMdiArea::StackingOrder);
    // Each activation replaces the one before: with A below B and both in use, A is activated,
    // then B, and B stays active.
    for (QMdiSubWindow *child : children) {
        if (IsMDIChildInUse(child))
            area->setActiveSubWindow(child);
    }
}

void ShowMDIChild(QWidget *window)
{
    if (!window)
        return;
    QMdiSubWindow *subWindow = MdiSubWindowOf(window);
    if (!subWindow) {
        window->show();
        window->raise();
        window->activateWindow();
        return;
    }
    window->show();
    // With a toolbar panel 40 high, a frame 60 high or less would still count as not in use once
    // shown, so it gets its size hint first.
    if (subWindow->height() <= ToolbarPanelHeight() + 20 || subWindow->width() <= 20)
        subWindow->resize(subWindow->sizeHint());
    subWindow->show();
    subWindow->raise();
    if (QMdiArea *area = subWindow->mdiArea())
        area->setActiveSubWindow(subWindow);
}

bool IsMDIChildInUse(const QMdiSubWindow *subWindow)
{
    // Not isVisible(): while the main window itself is not shown yet, its children still
    // count by their own state.
    return subWindow && !subWindow->isHidden()
        && subWindow->height() > ToolbarPanelHeight() + 20;
}
