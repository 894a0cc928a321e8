#include "emr/emrform.h"
#include "emr/emrformprivate.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/views/fieldbinder.h"
#include "emr/signencounter.h"
#include "framework/confirmpasswordform.h"
#include "framework/messagedlg.h"

using namespace EMRFormDetail;

bool TEMRForm::StorePlanEdits()
{
    // Signing and printing read the stored visit: what was typed on the plan goes in first.
    if (!VisitEditing())
        return true;
    try {
        DSPlan->WriteAll();
        TableVisit->Post();
        TableVisit->Edit();
        HoldVisitRow();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return false;
    }
    return true;
}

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

void TEMRForm::ButtonSignFormClick()
{
    if (!IsPatientSelected() || !StorePlanEdits())
        return;
    TableArchive->Refresh();
    if (TableArchive->FindKey({Field(*TableVisit, "VISIT").AsInteger()})
        && !Text(*TableArchive, "STATUS").trimmed().isEmpty()) {
        const int answer = TranslatedMessageDlg(
            QStringLiteral("The encounter has already been signed.  Do you wish to re-sign "
                           "this encounter?"),
            mtConfirmation, mbYes | mbNo | mbCancel);
        if (answer != mrYes)
            return;
    }
    SignVisitWithPin();
}
