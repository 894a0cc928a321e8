/*
 * Walks the object tree under a window to list its controls and actions, and finds the tab widget
 * a page belongs to. One recursive walk gathers controls and, when asked, menus. The action list
 * runs that walk first and then reads the direct children of the window, of each control and of
 * each menu, in that order. The tab lookup stands apart and goes up the tree instead of down.
 */
#include "framework/formcomponents.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QMdiArea>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>

namespace {

bool IsQtPart(const QObject *object)
{
    const QString &name = object->objectName();
    return name.startsWith(QLatin1String("qt_")) || name.startsWith(QLatin1String("_q_"));
}

// Controls made of Qt's own parts: the control counts, its parts do not.
bool IsComposite(const QWidget *widget)
{
    return qobject_cast<const QComboBox *>(widget)
        || qobject_cast<const QAbstractSpinBox *>(widget)
        || qobject_cast<const QTabBar *>(widget)
        || qobject_cast<const QAbstractItemView *>(widget)
        || qobject_cast<const QMdiArea *>(widget);
}

// Depth first, parent before children. A part of Qt's own is left out of the list but still
// entered, since a scroll area's viewport or a tab widget's inner stack holds controls that count.
void Collect(const QObject *parent, QList<QWidget *> &components, QList<QMenu *> *menus)
{
    for (QObject *child : parent->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget)
            continue;
        // Tested before isWindow, because a menu is a pop-up window and would otherwise be skipped
        // along with the controls and submenus inside it.
        if (auto *menu = qobject_cast<QMenu *>(widget)) {
            if (menus)
                menus->append(menu);
            Collect(menu, components, menus);
            continue;
        }
        if (widget->isWindow())
            continue;
        if (!IsQtPart(widget))
            components.append(widget);
        if (!IsComposite(widget))
            Collect(widget, components, menus);
    }
}

// Reads direct children only, so an action parented to a plain QObject, such as an action group,
// is not found.
void AppendActions(const QObject *owner, QList<QAction *> &actions)
{
    for (QObject *child : owner->children()) {
        auto *action = qobject_cast<QAction *>(child);
        if (action && !IsQtPart(action) && !actions.contains(action))
            actions.append(action);
    }
}

} // namespace

QList<QWidget *> FormComponents(QWidget *window)
{
    QList<QWidget *> components;
    if (window)
        Collect(window, components, nullptr);
    return components;
}

QList<QAction *> FormActions(QWidget *window)
{
    QList<QAction *> actions;
    if (!window)
        return actions;
    QList<QWidget *> components;
    QList<QMenu *> menus;
    Collect(window, components, &menus);
    AppendActions(window, actions);
    for (const QWidget *component : std::as_const(components))
        AppendActions(component, actions);
    for (const QMenu *menu : std::as_const(menus))
        AppendActions(menu, actions);
    return actions;
}

QTabWidget *TabWidgetOfPage(const QWidget *widget)
{
    // A tab widget moves its pages into an inner stacked widget, so the page's parent is that
    // stack and its grandparent the tab widget. A stacked widget standing alone fails the second
    // cast.
    const QWidget *stack = widget ? widget->parentWidget() : nullptr;
    if (!qobject_cast<const QStackedWidget *>(stack))
        return nullptr;
    auto *tabs = qobject_cast<QTabWidget *>(stack->parentWidget());
    return tabs && tabs->indexOf(const_cast<QWidget *>(widget)) >= 0 ? tabs : nullptr;
}
