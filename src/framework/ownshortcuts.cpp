#include "framework/ownshortcuts.h"

#include "framework/sharedshortcuts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace {

// The property that names a window's keeper of its own keys.
constexpr char KeeperProperty[] = "quilOwnShortcuts";

// A one-line editor claims the keys of a whole text (Ctrl+Home, Ctrl+End, with Shift to
// select) but Qt's leaves them unhandled, so they would go on to the grid around a cell
// editor and move its current cell. Its text is its one line: they go to its start and end.
bool MoveInLine(QLineEdit *line, const QKeyEvent *key)
{
    if (key->matches(QKeySequence::MoveToStartOfDocument))
        line->home(false);
    else if (key->matches(QKeySequence::SelectStartOfDocument))
        line->home(true);
    else if (key->matches(QKeySequence::MoveToEndOfDocument))
        line->end(false);
    else if (key->matches(QKeySequence::SelectEndOfDocument))
        line->end(true);
    else
        return false;
    return true;
}

// Watches the window and, while the focus is inside it, the focused widget; nothing else.
// Qt sends a key first as a shortcut override to the focused widget, which takes the key by
// accepting it, and on to its parents while none does. One that reaches the window untaken
// and that a command of the window holds is taken for that command: Qt then sends it as a
// key press, which runs the command before the focused widget sees it.
class TOwnShortcuts : public QObject
{
public:
    explicit TOwnShortcuts(QWidget *window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
        window->setProperty(KeeperProperty, QVariant::fromValue(static_cast<QObject *>(this)));
        connect(qApp, &QApplication::focusChanged, this,
                [this](QWidget *, QWidget *now) { Follow(now); });
        Follow(QApplication::focusWidget());
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            m_pending = nullptr;
            // The focused widget answers first; only a key no widget took reaches the window.
            if (watched != m_window)
                return false;
            const auto *key = static_cast<QKeyEvent *>(event);
            QObject *command = OwnCommand(key);
            if (!command)
                return false;
            m_pending = command;
            m_pendingKey = key->keyCombination();
            event->accept();
            return true;
        }
        if (event->type() != QEvent::KeyPress || (watched != m_focus && watched != m_window))
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (Takes(key)) {
            const QPointer<QObject> command = m_pending;
            m_pending = nullptr;
            FireCommand(command);
            return true;
        }
        auto *line = qobject_cast<QLineEdit *>(watched);
        return line && watched == m_focus && MoveInLine(line, key);
    }

    bool Takes(const QKeyEvent *key) const
    {
        return m_pending && key->keyCombination() == m_pendingKey;
    }

private:
    // Moves the watch to the widget that has the focus now, when it is inside the window.
    void Follow(QWidget *focus)
    {
        if (focus == m_focus)
            return;
        if (m_focus && m_focus != m_window)
            m_focus->removeEventFilter(this);
        m_focus = nullptr;
        m_pending = nullptr;
        if (!m_window || !focus || (focus != m_window && !m_window->isAncestorOf(focus)))
            return;
        m_focus = focus;
        if (focus != m_window)
            focus->installEventFilter(this);
    }

    QObject *OwnCommand(const QKeyEvent *key) const
    {
        const int code = key->key();
        if (code == 0 || code == Qt::Key_unknown || code == Qt::Key_Control
            || code == Qt::Key_Shift || code == Qt::Key_Alt || code == Qt::Key_Meta)
            return nullptr;
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        const QKeySequence pressed(QKeyCombination(modifiers, Qt::Key(code)));
        return CommandsOfKey(m_window, pressed).value(0);
    }

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_focus;     // the focused widget while it is inside the window
    QPointer<QObject> m_pending;   // the command of the key taken, until its key press comes
    QKeyCombination m_pendingKey;
};

} // namespace

void KeepOwnShortcuts(QWidget *window)
{
    if (window)
        new TOwnShortcuts(window);
}

bool TakenByOwnShortcut(const QKeyEvent *key)
{
    for (QWidget *w = QApplication::focusWidget(); w && key; w = w->parentWidget()) {
        const auto *keeper = dynamic_cast<const TOwnShortcuts *>(
            w->property(KeeperProperty).value<QObject *>());
        if (keeper)
            return keeper->Takes(key);
        if (w->isWindow())
            break;
    }
    return false;
}
