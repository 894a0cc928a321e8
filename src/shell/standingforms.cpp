#include "shell/standingforms.h"

#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/standinform.h"

TStandInForm *ProgressForm = nullptr;
TStandInForm *BackupForm = nullptr;
TStandInForm *ArchiveForm = nullptr;
TStandInForm *DialForm = nullptr;
QPointer<QWidget> AlertForm;
std::function<QWidget *()> CreateAlertFormHook;

TStandInForm *CreateStandInForm(TStandInForm *&variable, const char *name,
                                const QString &title)
{
    CreateLocalisedForm(variable, 0, title, false);
    variable->setObjectName(QLatin1String(name));
    return variable;
}

void ShowUnavailable(const QString &feature)
{
    TranslatedMessageDlg(feature + QStringLiteral(" is not available yet."), mtInformation,
                         mbOK);
}
