/*
 * Sorts key presses for windows and their event filters: whether a key edits text, and whether a
 * list should move, accept or cancel on it. The list functions act through the callbacks they are
 * given and report whether the key was used up.
 */
#include "framework/formkeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>

namespace {

bool IsEnter(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

} // namespace

bool IsEditingKey(const QKeyEvent *key)
{
    // Backspace and Ctrl combinations can carry a control character as their text, which is not
    // printable, so erasing and pasting need the test below.
    const bool typing = !key->text().isEmpty() && key->text().at(0).isPrint();
    const bool erasing = key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace
                         || key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Cut);
    return typing || erasing;
}

bool ListSearchKey(QObject *watched, QEvent *event, QWidget *search, QWidget *grid,
                   const std::function<void()> &ok)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (watched == search) {
        switch (key->key()) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Up:
        case Qt::Key_Down:
            grid->setFocus();
            // The grid gets this same event at once, so the first press already moves the row. If
            // the filter sees it again for the grid, it falls through to false and the grid
            // handles it.
            QCoreApplication::sendEvent(grid, event);
            return true;
        default:
            return false;
        }
    }
    if (watched == grid && IsEnter(key)) {
        ok();
        return true;
    }
    return false;
}

// The event's type is not looked at, so callers pass key presses only.
bool ListDialogKey(const QKeyEvent *key, const std::function<void()> &ok,
                   const std::function<void()> &cancel)
{
    if (key->key() == Qt::Key_Escape) {
        cancel();
        return true;
    }
    if (IsEnter(key)) {
        ok();
        return true;
    }
    return false;
}
