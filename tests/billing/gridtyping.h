#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QtTest>

// Types the text where a user's keys would land in a grid: its cell editor once one is open,
// else the grid itself (whose first key opens the editor).
inline QWidget *GridTarget(QWidget *grid)
{
    QWidget *window = grid->window();
    if (!window->isActiveWindow()) {
        window->activateWindow();
        // Offscreen a window may never report itself active; the keys go to the focus anyway.
        (void)QTest::qWaitForWindowActive(window);
    }
    QWidget *focus = QApplication::focusWidget();
    if (focus && (focus == grid || grid->isAncestorOf(focus)))
        return focus;
    grid->setFocus();
    return grid;
}

inline void TypeIntoGrid(QWidget *grid, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(GridTarget(grid), c.toLatin1());
}

inline void KeyIntoGrid(QWidget *grid, Qt::Key key)
{
    QTest::keyClick(GridTarget(grid), key);
}

// Moves to the next column of the current row as a user does, by a click on its cell (Tab
// leaves a grid).
inline void ClickNextColumn(QAbstractItemView *grid)
{
    const QModelIndex current = grid->currentIndex();
    const QModelIndex next = current.sibling(current.row(), current.column() + 1);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(next).center());
}
