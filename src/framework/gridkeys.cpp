#include "framework/gridkeys.h"

#include <QHeaderView>

bool IsTypedCell(const QAbstractItemView &grid, const QModelIndex &cell)
{
    if (!cell.isValid() || grid.editTriggers() == QAbstractItemView::NoEditTriggers)
        return false;
    const Qt::ItemFlags flags = cell.flags();
    if (!(flags & Qt::ItemIsEnabled))
        return false;
    // A cell may be checkable without showing a tick box (a table widget's cells all are).
    return (flags & Qt::ItemIsEditable)
           || ((flags & Qt::ItemIsUserCheckable) && cell.data(Qt::CheckStateRole).isValid());
}

namespace {

// The typed cell of the row nearest the visual column from (not itself) in the direction
// of step; a column hidden or drawn without width is no cell of the row.
QModelIndex TypedCellFrom(const QTableView &grid, const QModelIndex &row, int from, int step)
{
    const QHeaderView &header = *grid.horizontalHeader();
    for (int visual = from + step; visual >= 0 && visual < header.count(); visual += step) {
        const int column = header.logicalIndex(visual);
        if (column < 0 || grid.isColumnHidden(column) || grid.columnWidth(column) <= 0)
            continue;
        const QModelIndex cell = row.siblingAtColumn(column);
        if (IsTypedCell(grid, cell))
            return cell;
    }
    return {};
}

} // namespace

QModelIndex TabCell(const QTableView &grid, int step)
{
    const QModelIndex current = grid.currentIndex();
    if (!current.isValid())
        return {};
    return TypedCellFrom(grid, current, grid.horizontalHeader()->visualIndex(current.column()),
                         step);
}

QModelIndex EnterCell(const QTableView &grid, int step)
{
    const QModelIndex cell = TabCell(grid, step);
    const QModelIndex current = grid.currentIndex();
    if (cell.isValid() || !current.isValid())
        return cell;
    const int rows = grid.model()->rowCount(current.parent());
    const int edge = step > 0 ? -1 : grid.horizontalHeader()->count();
    for (int row = current.row() + step; row >= 0 && row < rows; row += step) {
        if (grid.isRowHidden(row))
            continue;
        const QModelIndex next = TypedCellFrom(grid, current.siblingAtRow(row), edge, step);
        if (next.isValid())
            return next;
    }
    return {};
}

namespace {

// Tab (1) or Shift+Tab (-1), whatever other modifiers are held; 0 for any other key.
int TabDirection(const QKeyEvent &key)
{
    if (key.key() == Qt::Key_Backtab
        || (key.key() == Qt::Key_Tab && (key.modifiers() & Qt::ShiftModifier)))
        return -1;
    return key.key() == Qt::Key_Tab ? 1 : 0;
}

} // namespace

int TabKeyStep(const QKeyEvent &key)
{
    return key.modifiers() & (Qt::ControlModifier | Qt::AltModifier) ? 0 : TabDirection(key);
}

int LeaveKeyStep(const QKeyEvent &key)
{
    const Qt::KeyboardModifiers held = key.modifiers();
    return (held & Qt::ControlModifier) && !(held & Qt::AltModifier) ? TabDirection(key) : 0;
}
