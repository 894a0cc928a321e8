/*
 * A table view that leaves its cell painting to a delegate and its line settings to the shared
 * grid functions. A painted cell goes to OnDrawColumnCell when that is set, otherwise to
 * DrawDBGridCell. Of its display settings the class itself stores only the set of currency
 * columns; the row indicator is simply whether the vertical header is hidden.
 */
#include "framework/dbgrid.h"

#include "data/views/tablemodel.h"
#include "framework/formglobals.h"
#include "framework/gridpainter.h"

#include <QHeaderView>

TDBGrid::TDBGrid(QWidget *parent) : TGridKeys<QTableView>(parent)
{
    setShowGrid(false);
    // The handler is looked up at each paint, so a window may set or clear it after the grid is
    // built.
    setItemDelegate(new TGridCellDelegate(
        this, [this](QPainter &painter, const QStyleOptionViewItem &option,
                     const QModelIndex &index) {
            if (OnDrawColumnCell)
                OnDrawColumnCell(*this, painter, option.rect, option.state, index);
            else
                DrawDBGridCell(*this, painter, option.rect, option.state, index);
        }));
    SetRowIndicator(false);
    // Tab is the grid's own (TGridKeys), never the view's walk through every cell.
    setTabKeyNavigation(false);
}

bool TDBGrid::RowLines() const
{
    return GridRowLines(this);
}

void TDBGrid::SetRowLines(bool on)
{
    SetGridRowLines(this, on);
}

bool TDBGrid::ColLines() const
{
    return GridColLines(this);
}

void TDBGrid::SetColLines(bool on)
{
    SetGridColLines(this, on);
}

bool TDBGrid::RowIndicator() const
{
    // Asks for the header's own setting; isVisible would also be false while the window is not
    // shown.
    return !verticalHeader()->isHidden();
}

void TDBGrid::SetRowIndicator(bool on)
{
    verticalHeader()->setHidden(!on);
    if (on)
        verticalHeader()->setFixedWidth(IndicatorWidth);
}

void TDBGrid::SetColumnCurrency(int column, bool on)
{
    if (on)
        m_currencyColumns.insert(column);
    else
        m_currencyColumns.remove(column);
    viewport()->update();
}

TTableModel *TDBGrid::TableModel() const
{
    return qobject_cast<TTableModel *>(model());
}

QModelIndex TDBGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    if (selectionBehavior() != SelectRows || !(modifiers & Qt::ControlModifier)
        || (cursorAction != MoveHome && cursorAction != MoveEnd) || !current.isValid())
        return QTableView::moveCursor(cursorAction, modifiers);
    // The view's own move finds the row but also goes to the first or last column, so the current
    // column is put back.
    const QModelIndex row = QTableView::moveCursor(cursorAction, modifiers);
    return row.isValid() ? row.siblingAtColumn(current.column()) : row;
}

void TDBGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // Moving the painted rows would carry their colours along with the records.
    if (dy != 0 && GridAltColorOn)
        viewport()->update();
}
