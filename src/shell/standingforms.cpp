#include "shell/standingforms.h"

#include "framework/messagedlg.h"

QPointer<QWidget> AlertForm;
std::function<QWidget *()> CreateAlertFormHook;

void ShowUnavailable(const QString &feature)
{
    TranslatedMessageDlg(feature + QStringLiteral(" is not available yet."), mtInformation,
                         mbOK);
}
