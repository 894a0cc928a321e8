/*
 * Gives each navigation button a matching shortcut and sends both to one callback as a step
 * number. The callback decides what moves; MoveByStep is the plain answer for a table, without any
 * check for unposted changes.
 */
#include "framework/recordnavigator.h"

#include "data/engine/table.h"
#include "framework/namedwidgets.h"

#include <QKeySequence>
#include <QShortcut>
#include <QToolButton>

namespace {

QToolButton *NavButton(QWidget *owner, const char *name, const QString &text)
{
    auto *button = Named<QToolButton>(owner, name);
    button->setText(text);
    return button;
}

} // namespace

TRecordNavigator AddRecordNavigator(QWidget *owner, std::function<void(int step)> navigate)
{
    TRecordNavigator nav;
    nav.First = NavButton(owner, "NavFirst", QStringLiteral("|<"));
    nav.Prior = NavButton(owner, "NavPrior", QStringLiteral("<"));
    nav.Next = NavButton(owner, "NavNext", QStringLiteral(">"));
    nav.Last = NavButton(owner, "NavLast", QStringLiteral(">|"));
    // Each connection keeps its own copy of navigate, so the caller's function object need not
    // outlive the call.
    const auto wire = [owner, navigate](QToolButton *button, QKeySequence keys, int step) {
        QObject::connect(button, &QToolButton::clicked, owner,
                         [navigate, step] { navigate(step); });
        auto *shortcut = new QShortcut(keys, owner);
        // Limits the key to focus in owner or its children, so two such windows inside one main
        // window do not compete for Ctrl+PgUp.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, owner,
                         [navigate, step] { navigate(step); });
    };
    wire(nav.First, QKeySequence(Qt::CTRL | Qt::Key_PageUp), -2);
    wire(nav.Prior, QKeySequence(Qt::ALT | Qt::Key_PageUp), -1);
    wire(nav.Next, QKeySequence(Qt::ALT | Qt::Key_PageDown), 1);
    wire(nav.Last, QKeySequence(Qt::CTRL | Qt::Key_PageDown), 2);
    return nav;
}

void MoveByStep(TTable &table, int step)
{
    switch (step) {
    case -2:
        table.First();
        break;
    case -1:
        table.Prior();
        break;
    case 1:
        table.Next();
        break;
    // Takes step 2, and any other value not listed above, to the last record.
    default:
        table.Last();
        break;
    }
}
