#include "emr/printvisitform.h"
#include "framework/messagedlg.h"
#include "shell/standingforms.h"

void TPrintVisitForm::PrintBuiltInForm(QObject *sender)
{
    Q_UNUSED(sender);
    ShowUnavailable(TranslateText(QStringLiteral("Printing the encounter form")));
}
