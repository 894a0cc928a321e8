/*
 * Gives list windows shared keyboard handling between their find edit, grid and sort box, meant to
 * be called from an event filter whose answer it supplies.
 */
#include "reports/listfindkeys.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

bool HandleListFindKey(QObject *watched, QEvent *event, QLineEdit *find, QWidget *grid,
                       QComboBox *sort, const std::function<void()> &defaultAction)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (watched == find
        && (key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown
            || key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
        grid->setFocus();
        // The grid gets its own copy of the key press, so it moves at once; taking the original
        // keeps the edit's cursor still.
        QKeyEvent copy(key->type(), key->key(), key->modifiers());
        QCoreApplication::sendEvent(grid, &copy);
        return true;
    }
    // Enter is taken even without a default action.
    if (watched == grid && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        if (defaultAction)
            defaultAction();
        return true;
    }
    if (key->modifiers() == Qt::AltModifier && key->key() == Qt::Key_F) {
        find->setFocus();
        return true;
    }
    if (key->modifiers() == Qt::AltModifier && key->key() == Qt::Key_S) {
        sort->setFocus();
        return true;
    }
    return false;
}
