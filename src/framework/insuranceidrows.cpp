/*
 * Links a grid's current row to its table's cursor and deletes the current row on request. Both
 * functions report a database error in a message box, so it does not travel on into the caller.
 */
#include "framework/insuranceidrows.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/views/tablemodel.h"
#include "framework/messagedlg.h"

#include <QItemSelectionModel>
#include <QTableView>

void FollowGridPicks(QObject *context, QTableView *grid, TTableModel *model,
                     std::function<bool()> mayMove)
{
    // The connection is to the selection model the grid has now. Setting a model gives the view a
    // new one, so the grid needs its model before this call.
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, context,
                     [model, mayMove](const QModelIndex &current) {
                         // An invalid index means the grid has no current row; an equal row means
                         // the table is already there.
                         if (!current.isValid() || current.row() == model->CurrentRow())
                             return;
                         if (!mayMove())
                             return;
                         try {
                             model->MoveCursorTo(current.row());
                         } catch (const EDatabaseError &error) {
                             TranslatedMessageDlg(error.Message(), mtError, mbOK);
                         }
                     });
}

void DeleteInsuranceIdRow(TTable &table)
{
    if (!table.Active() || !table.HasRecord())
        return;
    if (TranslatedMessageDlg(QStringLiteral("Delete insurance ID record?"), mtConfirmation,
                             mbYes | mbNo)
        != mrYes)
        return;
    try {
        if (table.State() == TDataSetState::Insert)
            table.Cancel();
        else
            table.Delete();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}
