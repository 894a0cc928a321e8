#include "emr/printvisitform.h"
#include "framework/messagedlg.h"
#include "shell/standingforms.h"

void TPrintVisitForm::PrintCustomEncounterForm(const QString &formCode, bool preview)
{
    Q_UNUSED(formCode);
    Q_UNUSED(preview);
    ShowUnavailable(TranslateText(QStringLiteral("Printing the encounter form")));
}
