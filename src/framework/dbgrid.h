#pragma once

#include "framework/gridkeys.h"

#include <QSet>
#include <QStyle>
#include <QTableView>

#include <functional>

class QPainter;
class TTableModel;

// The data grid of the system: a table view (usually over a TTableModel) painted by the
// shared grid painter. With alternate row colours a scroll repaints the whole grid, since
// the colours belong to the rows on the screen, not to the records that scroll through them.
// Its keys are those of every grid (TGridKeys): where its cells are typed into, Tab walks
// them and leaves after the row's last; a list that is only read, Tab leaves.
class TDBGrid : public TGridKeys<QTableView>
{
    Q_OBJECT

public:
    // The width of the row indicator column (the vertical header) when shown.
    static constexpr int IndicatorWidth = 11;

    explicit TDBGrid(QWidget *parent = nullptr);

    // Row lines as designed; ApplyGridLines makes them follow GridLines when painted.
    bool RowLines() const;
    void SetRowLines(bool on);
    bool ColLines() const;
    void SetColLines(bool on);
    // The row indicator column; off unless a window switches it on.
    bool RowIndicator() const;
    void SetRowIndicator(bool on);
    // A numeric column shown as money in the currency format.
    bool ColumnCurrency(int column) const { return m_currencyColumns.contains(column); }
    void SetColumnCurrency(int column, bool on);

    // The model as a grid model over a table; nullptr for another model or none.
    TTableModel *TableModel() const;

    // The grid's own cell drawing, when it adds to the shared one (which it then calls
    // itself); unset, DrawDBGridCell paints every cell.
    using TDrawColumnCell = std::function<void(TDBGrid &grid, QPainter &painter,
                                               const QRect &rect, QStyle::State state,
                                               const QModelIndex &index)>;
    TDrawColumnCell OnDrawColumnCell;

protected:
    // In a grid that selects whole rows, Ctrl+Home and Ctrl+End go to the first and last row
    // and keep the column: a grid wider than its window would otherwise scroll its first
    // columns, the ones that tell the rows apart, out of sight.
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QSet<int> m_currencyColumns;
};
