/*
 * Signs the current visit: the PIN is confirmed first, then SignEncounter gets the visit and
 * archive tables; a refused PIN or database error returns false.
 */
#include "emr/emrform.h"
#include "emr/emrformprivate.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "emr/signencounter.h"
#include "framework/confirmpasswordform.h"
#include "framework/messagedlg.h"

bool TEMRForm::SignVisitWithPin()
{
    if (!ConfirmSignaturePin())
        return false;
    try {
        SignEncounter(*TableVisit, *TableArchive);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return false;
    }
    return true;
}
