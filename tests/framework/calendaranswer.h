#pragma once

#include "framework/selectdateform.h"

#include <QObject>
#include <QTimer>

#include <functional>

// Runs the action on the calendar once it shows modally; a calendar the action left open is
// cancelled, so a failed check cannot leave the test waiting.
inline void OnCalendar(std::function<void(TSelectDateForm &)> action)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (!SelectDateForm || !SelectDateForm->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        action(*SelectDateForm);
        if (SelectDateForm->isVisible())
            SelectDateForm->reject();
    });
    timer->start(0);
}
