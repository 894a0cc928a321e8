#pragma once

#include <QEvent>
#include <QKeyEvent>
#include <QObject>

#include <functional>

// Hands the key presses of a control to a handler; true from the handler eats the key.
class TKeyHook : public QObject
{
public:
    TKeyHook(QObject *watched, std::function<bool(QKeyEvent &key)> handler)
        : QObject(watched), m_handler(std::move(handler))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        return m_handler(*static_cast<QKeyEvent *>(event));
    }

private:
    std::function<bool(QKeyEvent &key)> m_handler;
};
