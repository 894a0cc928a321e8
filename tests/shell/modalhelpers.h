/*
 * Polls with a timer for a modal window so that a test can act inside a blocking loop, and gathers
 * recorded message texts for comparison.
 */
#pragma once

#include "framework/messagerecorder.h"

#include <QApplication>
#include <QTimer>

#include <functional>

// Runs the action once the next modal window is up (from inside its loop).
inline void WhenModal(const std::function<void(QWidget *modal)> &action)
{
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, qApp, [timer, action] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            // Stopped before the action runs, since an event loop inside it would let the timer
            // fire again.
            timer->stop();
            timer->deleteLater();
            action(modal);
        }
    });
    timer->start();
}

inline QStringList MessageTexts(const TMessageRecorder &recorder)
{
    QStringList texts;
    for (const TRecordedMessage &message : recorder.Messages())
        texts << message.text;
    return texts;
}
