#include "emr/emrform.h"
#include "emr/emrformprivate.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/views/fieldbinder.h"
#include "emr/printvisitform.h"
#include "framework/messagedlg.h"

void TEMRForm::ButtonPlanPrintClick()
{
    // The dialog reads the stored visit: what was typed on the plan goes in first.
    if (VisitEditing()) {
        try {
            DSPlan->WriteAll();
            TableVisit->Post();
            TableVisit->Edit();
            HoldVisitRow();
        } catch (const EDatabaseError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
            return;
        }
    }
    OpenPrintVisitForm(TableVisit->FieldByName(QStringLiteral("VISIT")).AsInteger(),
                       TableVisit->FieldByName(QStringLiteral("PATIENT")).AsString());
}
