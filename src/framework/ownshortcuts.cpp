#include "framework/ownshortcuts.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QWidget>

namespace {

class TOwnShortcuts : public QObject
{
public:
    explicit TOwnShortcuts(QWidget *window) : QObject(window), m_window(window)
    {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!m_window || !widget || (widget != m_window && !m_window->isAncestorOf(widget)))
            return false;
        QAction *action = OwnAction(static_cast<QKeyEvent *>(event));
        if (!action)
            return false;
        // Taking the override keeps the key from the shortcut map: it comes back as a key
        // press, which runs the window's command once.
        if (event->type() == QEvent::ShortcutOverride)
            event->accept();
        else
            action->trigger();
        return true;
    }

private:
    QAction *OwnAction(const QKeyEvent *key) const
    {
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == 0 || key->key() == Qt::Key_unknown)
            return nullptr;
        const QKeySequence pressed(QKeyCombination(modifiers, Qt::Key(key->key())));
        for (QAction *action : m_window->findChildren<QAction *>()) {
            if (!action->isEnabled() || action->shortcutContext() == Qt::WidgetShortcut
                || action->shortcutContext() == Qt::WidgetWithChildrenShortcut)
                continue;
            for (const QKeySequence &keys : action->shortcuts())
                if (keys.matches(pressed) == QKeySequence::ExactMatch)
                    return action;
        }
        return nullptr;
    }

    QPointer<QWidget> m_window;
};

} // namespace

void KeepOwnShortcuts(QWidget *window)
{
    if (window)
        new TOwnShortcuts(window);
}
