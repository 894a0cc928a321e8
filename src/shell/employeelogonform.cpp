#include "shell/employeelogonform.h"

#include "data/accessrights.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "framework/maskedit.h"
#include "shell/standingforms.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QShowEvent>

TEmployeeLogonForm *EmployeeLogonForm = nullptr;

TEmployeeLogonForm::TEmployeeLogonForm(QWidget *parent)
    : TSignOnForm(true, parent)
{
    setObjectName(QStringLiteral("EmployeeLogonForm"));
    setWindowTitle(QStringLiteral("Logon Form"));
    // No close box and no system menu: the window ends by OK or Cancel.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TEmployeeLogonForm::FormCreate()
{
    CurrentEmployee.clear();
}

void TEmployeeLogonForm::showEvent(QShowEvent *event)
{
    TSignOnForm::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TEmployeeLogonForm::FormShow()
{
    SignOnAttempts = 0;
    MaskEditCode->setFocus();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    if (!FileForm || !FileForm->Firm->Active()) {
        SetPasswordAsked(true);
        return;
    }
    SetPasswordAsked(PracticeSecurityOn());
    FileForm->HideInactiveEmployees = true;
    FileForm->SetEmployeeFilter();
}

namespace {

TTaskReminderCheck &ReminderCheck()
{
    static TTaskReminderCheck check;
    return check;
}

} // namespace

void SetTaskReminderCheck(TTaskReminderCheck check)
{
    ReminderCheck() = std::move(check);
}

void TEmployeeLogonForm::CheckTaskReminders(const QString &employee)
{
    // This runs by itself at every sign-on: without the appointment book's check it
    // stays silent rather than greeting every employee with a notice.
    if (ReminderCheck())
        ReminderCheck()(employee);
}

void EnsureEmployeeTableOpen()
{
    if (FileForm && !FileForm->Employee->Active())
        FileForm->OpenFiles();
}
