#pragma once

class QTableView;
class TTableModel;

// Keeps a list window's grid on its table's current record and the table on the row the
// user picks in the grid. Each direction moves the other, so the link stays quiet while
// one of them is moving. A switched-off (or missing) model is left alone.
class TGridCursorLink
{
public:
    // Selects the grid row of the table's current record; clears the selection when the
    // record is not in the grid. The row selected, or -1.
    int SelectCurrentRow(QTableView *grid, TTableModel *model);
    // Moves the table to the record of the grid's current row; a refusal is shown.
    void MoveCursorToGrid(QTableView *grid, TTableModel *model);

private:
    bool m_syncing = false;
};
