/*
 * Passes the current row between table and grid, with one flag shared by both directions so that a
 * move cannot echo back.
 */
#include "framework/gridcursorlink.h"

#include "data/engine/errors.h"
#include "data/views/tablemodel.h"
#include "framework/messagedlg.h"

#include <QTableView>

int TGridCursorLink::SelectCurrentRow(QTableView *grid, TTableModel *model)
{
    if (m_syncing || !model || !model->Enabled())
        return -1;
    // Selecting a row can make the grid report a new current cell; the flag stops that from moving
    // the table again.
    m_syncing = true;
    const int row = model->CurrentRow();
    if (row >= 0)
        grid->selectRow(row);
    else
        grid->clearSelection();
    m_syncing = false;
    return row;
}

void TGridCursorLink::MoveCursorToGrid(QTableView *grid, TTableModel *model)
{
    if (m_syncing || !model || !model->Enabled())
        return;
    const QModelIndex current = grid->currentIndex();
    if (!current.isValid())
        return;
    m_syncing = true;
    try {
        model->MoveCursorTo(current.row());
    } catch (const EDatabaseError &error) {
        // Cleared before the message, whose dialog would otherwise run with the link still quiet.
        m_syncing = false;
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    m_syncing = false;
}
