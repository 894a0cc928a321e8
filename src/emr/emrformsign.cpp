#include "emr/emrform.h"
#include "emr/emrformprivate.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/views/fieldbinder.h"
#include "emr/signencounter.h"
#include "framework/confirmpasswordform.h"
#include "framework/messagedlg.h"

#include <QGroupBox>
#include <QToolButton>

using namespace EMRFormDetail;

bool TEMRForm::StorePlanEdits()
{
    // Signing and printing read the stored visit: what is on the plan goes in first, its
    // grids with the checks that leaving the panel makes, so the signed and printed record
    // is what the clinician sees. The group of the grid shown stays shown.
    try {
        if (CurrentPanel == PanelPlan) {
            const bool proceduresShown = !GroupBoxCPT->isHidden();
            if (!PanelPlanSave())
                return false;
            if (proceduresShown) {
                GroupBoxCPT->show();
                GroupBoxDx->hide();
                SpeedButtonPlanCPT->setChecked(true);
            }
        }
        if (!VisitEditing())
            return true;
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
    if (!SignVisitWithPin())
        return;
    const QString patient = Text(*TableVisit, "PATIENT");
    ShowPatientStatus(patient, PatientStateText(patient, QStringLiteral("encounter is signed.")));
}
