/*
 * Makes an MDI area lay itself out again by running a throwaway subwindow through maximised,
 * normal and closed in one call.
 */
#include "shell/resizeform.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

TResizeForm::TResizeForm(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ResizeForm"));
    setAttribute(Qt::WA_DeleteOnClose);
}

void TResizeForm::Run(QMdiArea *area)
{
    if (!area)
        return;
    auto *form = new TResizeForm;
    QMdiSubWindow *frame = area->addSubWindow(form);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->showMaximized();
    frame->repaint();
    // Delivers pending events while the window is still maximised.
    QCoreApplication::processEvents();
    frame->showNormal();
    frame->close();
}
