#pragma once

#include "framework/mainwindowservices.h"
#include "framework/windowplacement.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenuBar>
#include <QStringList>
#include <QVBoxLayout>
#include <QtTest>

// The program's main window on a screen of a given size, as the shell builds it: a menu bar,
// then a client area holding the 40-pixel toolbar panel above the MDI area. Windows opened
// while it lives are placed as they are in the running program.
struct TDesktopFixture
{
    explicit TDesktopFixture(const QSize &screen = QSize(1280, 1024))
    {
        SetScreenSizeOverride(screen);
        Window.menuBar()->addMenu(QStringLiteral("&File"));
        auto *client = new QWidget(&Window);
        auto *layout = new QVBoxLayout(client);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto *toolbar = new QWidget(client);
        toolbar->setFixedHeight(40);
        Area = new QMdiArea(client);
        layout->addWidget(toolbar);
        layout->addWidget(Area, 1);
        Window.setCentralWidget(client);
        Window.setGeometry(QRect(QPoint(0, 0), screen));
        Window.show();
        TMainWindowServices services = MainWindowServices();
        services.MainWindow = &Window;
        services.MdiArea = Area;
        services.ToolbarPanel = toolbar;
        SetMainWindowServices(services);
    }
    ~TDesktopFixture()
    {
        TMainWindowServices services = MainWindowServices();
        services.MainWindow = nullptr;
        services.MdiArea = nullptr;
        services.ToolbarPanel = nullptr;
        SetMainWindowServices(services);
        SetScreenSizeOverride(QSize());
    }

    QMainWindow Window;
    QMdiArea *Area;
};

// The captions of a window's labels and buttons that do not show whole: narrower than their
// text needs, or reaching past the window's edge. Each as "object name: text".
inline QStringList CutCaptions(QWidget *window)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QStringList cut;
    const QRect inside = window->rect();
    const auto check = [&](QWidget *w, const QString &text) {
        if (!w->isVisibleTo(window) || text.trimmed().isEmpty())
            return;
        const QRect at(w->mapTo(window, QPoint(0, 0)), w->size());
        if (w->width() < w->sizeHint().width() || !inside.contains(at))
            cut << w->objectName() + QStringLiteral(": ") + text;
    };
    for (QLabel *label : window->findChildren<QLabel *>())
        if (!label->wordWrap())
            check(label, label->text());
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
        check(button, button->text());
    return cut;
}
