#include "framework/sharedshortcuts.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QShortcut>
#include <QShortcutEvent>
#include <QWidget>

namespace {

bool HoldsKey(const QList<QKeySequence> &keys, const QKeySequence &key)
{
    for (const QKeySequence &held : keys) {
        if (held.matches(key) == QKeySequence::ExactMatch)
            return true;
    }
    return false;
}

// Whether a command's key counts where the focus is, as Qt's shortcut contexts have it: a
// window's command while its widget is shown in the window (or in the part of a window asked
// about), a widget's command while the focus is in the widget.
bool WidgetInContext(const QWidget *owner, Qt::ShortcutContext context, const QWidget *window)
{
    if (context == Qt::ApplicationShortcut)
        return true;
    if (!owner || !owner->isVisible() || !owner->isEnabled())
        return false;
    const QWidget *focus = QApplication::focusWidget();
    switch (context) {
    case Qt::WidgetShortcut:
        return focus == owner;
    case Qt::WidgetWithChildrenShortcut:
        return focus && (focus == owner || owner->isAncestorOf(focus));
    default:
        return owner == window || window->isAncestorOf(owner);
    }
}

// An item of a menu counts where the menu itself is offered, in the item's own context.
bool ActionInContext(const QAction *action, Qt::ShortcutContext context, const QWidget *window,
                     int depth = 0)
{
    if (context == Qt::ApplicationShortcut)
        return true;
    if (depth > 8)
        return false;
    for (QObject *object : action->associatedObjects()) {
        if (auto *menu = qobject_cast<QMenu *>(object)) {
            if (menu->menuAction() != action
                && ActionInContext(menu->menuAction(), context, window, depth + 1))
                return true;
        } else if (auto *widget = qobject_cast<QWidget *>(object)) {
            if (WidgetInContext(widget, context, window))
                return true;
        }
    }
    return false;
}

void MenuOrder(const QList<QAction *> &items, QList<QObject *> &order)
{
    for (QAction *item : items) {
        if (order.contains(item))
            continue;
        order << item;
        if (item->menu())
            MenuOrder(item->menu()->actions(), order);
    }
}

class TSharedShortcuts : public QObject
{
public:
    explicit TSharedShortcuts(QObject *parent) : QObject(parent) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Shortcut)
            return false;
        const auto *shortcut = static_cast<QShortcutEvent *>(event);
        if (!shortcut->isAmbiguous()
            || (!qobject_cast<QAction *>(watched) && !qobject_cast<QShortcut *>(watched)))
            return false;
        QWidget *focus = QApplication::focusWidget();
        QWidget *window = focus ? focus->window() : QApplication::activeWindow();
        if (!window)
            return false;
        const QList<QObject *> commands = CommandsOfKey(window, shortcut->key());
        // Qt's choice among the commands it found must be one of these; otherwise the key is
        // shared with something else (a button's letter, say) and Qt's own answer stands.
        if (commands.size() < 2 || !commands.contains(watched))
            return false;
        FireCommand(commands.first());
        return true;
    }
};

QPointer<TSharedShortcuts> &Installed()
{
    static QPointer<TSharedShortcuts> rule;
    return rule;
}

} // namespace

QList<QObject *> CommandsOfKey(QWidget *window, const QKeySequence &key)
{
    QList<QObject *> order;
    if (!window)
        return order;
    for (QMenuBar *bar : window->findChildren<QMenuBar *>())
        MenuOrder(bar->actions(), order);
    for (QObject *object : window->findChildren<QObject *>()) {
        if ((qobject_cast<QAction *>(object) || qobject_cast<QShortcut *>(object))
            && !order.contains(object))
            order << object;
    }
    QList<QObject *> commands;
    for (QObject *object : std::as_const(order)) {
        if (auto *action = qobject_cast<QAction *>(object)) {
            if (!action->menu() && action->isEnabled() && action->isVisible()
                && HoldsKey(action->shortcuts(), key)
                && ActionInContext(action, action->shortcutContext(), window))
                commands << action;
        } else if (auto *shortcut = qobject_cast<QShortcut *>(object)) {
            if (shortcut->isEnabled() && HoldsKey(shortcut->keys(), key)
                && WidgetInContext(qobject_cast<QWidget *>(shortcut->parent()),
                                   shortcut->context(), window))
                commands << shortcut;
        }
    }
    return commands;
}

void FireCommand(QObject *command)
{
    if (auto *action = qobject_cast<QAction *>(command))
        action->trigger();
    else if (auto *shortcut = qobject_cast<QShortcut *>(command))
        emit shortcut->activated();
}

void SettleSharedShortcuts()
{
    if (!qApp || Installed())
        return;
    Installed() = new TSharedShortcuts(qApp);
    qApp->installEventFilter(Installed());
}
