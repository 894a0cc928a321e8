/*
 * Starts and posts record edits, turning engine errors into a message and a false result.
 */
#include "framework/recordedit.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/views/fieldbinder.h"
#include "framework/messagedlg.h"

bool EditRecord(TTable &table, const QString &refusal)
{
    if (!table.Active() || !table.HasRecord())
        return false;
    // Calls no Edit on a record already being changed, so its pending values stay.
    if (table.State() != TDataSetState::Browse)
        return true;
    try {
        table.Edit();
        return true;
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(refusal.isEmpty() ? error.Message() : refusal, mtError, mbOK);
        return false;
    }
}

bool PostBoundRecord(TTable &table, TFieldBinder &binder)
{
    if (!table.Active() || table.State() == TDataSetState::Browse)
        return true;
    // The controls go into the record before Post; if that fails, nothing is posted.
    if (!binder.WriteAll())
        return false;
    try {
        table.Post();
    } catch (const EAbort &) {
        // No message here, unlike the engine error below.
        return false;
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return false;
    }
    return true;
}
