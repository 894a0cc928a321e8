/*
 * Keeps one shared record of the main window's widgets; its guarded pointers turn null when a
 * widget dies, so both helpers then fall back.
 */
#include "framework/mainwindowservices.h"

#include <QWidget>

namespace {
TMainWindowServices services;
}

void SetMainWindowServices(const TMainWindowServices &newServices)
{
    services = newServices;
}

const TMainWindowServices &MainWindowServices()
{
    return services;
}

int ToolbarPanelHeight()
{
    return services.ToolbarPanel ? services.ToolbarPanel->height() : 0;
}

QIcon MainWindowIcon()
{
    return services.MainWindow ? services.MainWindow->windowIcon() : QIcon();
}
