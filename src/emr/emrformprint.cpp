/*
 * Opens the print form for the visit row that TableVisit stands on.
 */
#include "emr/emrform.h"
#include "emr/emrformprivate.h"

#include "data/engine/table.h"
#include "emr/printvisitform.h"

void TEMRForm::ButtonPlanPrintClick()
{
    // Runs before the form opens; on false, nothing opens.
    if (!StorePlanEdits())
        return;
    OpenPrintVisitForm(TableVisit->FieldByName(QStringLiteral("VISIT")).AsInteger(),
                       TableVisit->FieldByName(QStringLiteral("PATIENT")).AsString());
}
