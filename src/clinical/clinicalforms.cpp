/*
 * Fills the hooks and menu commands through which the rest of the program reaches the clinical
 * windows, so callers need no clinical header. Nothing opens here: the lambdas run later, when a
 * hook is called or a menu item chosen, so registration must come first.
 */
#include "clinical/clinicalforms.h"

#include "billing/codeform.h"
#include "clinical/formlabdetail.h"
#include "clinical/immlistform.h"
#include "clinical/immunizationschedule.h"
#include "clinical/labconnectionlist.h"
#include "clinical/laborderforms.h"
#include "clinical/labreviewform.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "schedule/taskdetailform.h"
#include "shell/maincommands.h"
#include "shell/mainform.h"

void RegisterClinicalForms()
{
    LoadImmunizationScheduleHook = [] { LoadImmunizationSchedule(); };
    PickLabConnectionHook = [](QWidget *) {
        // A result other than 13 gives an empty code. On 13 the code comes from the row where the
        // shared LabConnection table stands, so nothing may move that table between the two
        // statements.
        if (TLabConnectionList::Execute(QString(), 0) != 13)
            return QString();
        return PracticeData().LabConnection->FieldByName(QStringLiteral("CODE"))
            .AsString().trimmed();
    };
    TTaskDetailForm::OpenLabDetail = [](qint64 labRecordNumber) {
        TFormLabDetail::OpenAdministration(labRecordNumber);
    };
    TTaskDetailForm::OpenLabReview = [](const QString &patient) {
        TLabReviewForm::Open(patient);
    };
    // The menu item has asked the signature PIN already.
    RegisterCommandAction(QStringLiteral("MenuReviewLabs"), [] { TLabReviewForm::Open(); });
    RegisterCommandAction(QStringLiteral("MenuManageOrders"), [] { TOrdersForm::Open(); });
    RegisterCommandAction(QStringLiteral("MenuImmunizations"), RunImmunizationsCommand);
    RegisterCommandAction(QStringLiteral("MenuLabConnections"),
                          &TLabConnectionList::KeepConnections);
    RegisterCommandAction(QStringLiteral("MenuImportLabs"), &TLabConnectionList::ImportLabs);
}
