/*
 * Opens the import, export, handheld, mail and reminder windows and connects them to the program's
 * commands. RegisterTransferCommands is the entry point: it must run before the commands are used,
 * as it fills in the command actions, the form factories and the hooks through which other modules
 * reach these windows. Most openers create a form, set it up, run it modally and delete it on
 * return, while the numbered forms come from the form registry.
 */
#include "exchange/exchangecommands.h"

#include "billing/feeadjustform.h"
#include "exchange/dialform.h"
#include "exchange/emailform.h"
#include "exchange/exportform.h"
#include "exchange/importform.h"
#include "exchange/mailform.h"
#include "exchange/mailpassword.h"
#include "exchange/memoforms.h"
#include "exchange/pdaportform.h"
#include "framework/dialogseam.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/mainwindowservices.h"
#include "reports/statementmail.h"
#include "shell/maincommands.h"
#include "statements/printcustomstatementform.h"

#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <memory>

namespace {

constexpr int PDAPortFormNumber = 99;
constexpr int MemoListNumber = 81;
constexpr int MemoEditNumber = 82;

// The file window the message is written from: the active MDI child, else the active
// window.
QWidget *ActiveFileWindow()
{
    QList<QWidget *> candidates;
    if (QMdiArea *area = MainWindowServices().MdiArea)
        if (QMdiSubWindow *child = area->activeSubWindow())
            candidates << child->widget();
    // Comes second, so the active MDI child wins when both are file windows. The entry may be
    // null, in which case the loop below simply skips it.
    candidates << QApplication::activeWindow();
    for (QWidget *window : std::as_const(candidates)) {
        // Climbs through the parents, so a dialog opened from a patient window still leads to that
        // patient.
        for (QWidget *w = window; w; w = w->parentWidget()) {
            const QString name = w->objectName();
            if (name == u"PatientForm" || name == u"AddressForm" || name == u"GuarantorForm" ||
                name == u"EmployeeForm")
                return w;
        }
    }
    return nullptr;
}

// A window without the named edit gives an empty text, just like an empty edit.
QString EditText(QWidget *window, const char *name)
{
    auto *edit = window->findChild<QLineEdit *>(QLatin1String(name));
    return edit ? edit->text().trimmed() : QString();
}

} // namespace

void OpenImportForm()
{
    TImportForm *form = nullptr;
    CreateLocalisedForm(form);
    // Deletes the form when the function is left, also by an exception.
    std::unique_ptr<TImportForm> owner(form);
    ExecModalDialog(*form);
}

void OpenExportForm()
{
    TExportForm *form = nullptr;
    CreateLocalisedForm(form);
    std::unique_ptr<TExportForm> owner(form);
    ExecModalDialog(*form);
}

// The fee schedule window's import and export: the lists are hidden, the rows are its own.
void OpenFeeScheduleImport(QWidget *parent, TTable &rows, const QString &schedule)
{
    TImportForm *form = nullptr;
    CreateLocalisedForm(form, parent);
    // The form has a parent, but deleting it here first is fine in Qt: a destroyed child takes
    // itself off its parent's list.
    std::unique_ptr<TImportForm> owner(form);
    form->TargetTable = &rows;
    form->FeeScheduleCode = schedule;
    form->HideTableList();
    ExecModalDialog(*form);
}

// The schedule code is unused for export; the parameter is there to fit the hook.
void OpenFeeScheduleExport(QWidget *parent, TTable &rows, const QString &)
{
    TExportForm *form = nullptr;
    CreateLocalisedForm(form, parent);
    std::unique_ptr<TExportForm> owner(form);
    form->TargetTable = &rows;
    form->HideTableList();
    ExecModalDialog(*form);
}

// This form belongs to the registry and is not deleted here. Since it may be the one from an
// earlier call, both modes are set each time, and before FormSetup so that it can use them.
void OpenPDAPortForm(bool patientMode)
{
    EnsureRegisteredForm(PDAPortFormNumber);
    auto *form = qobject_cast<TPDAPortForm *>(RegisteredForm(PDAPortFormNumber));
    if (!form)
        return;
    form->PatientMode = patientMode;
    form->CalendarMode = !patientMode;
    form->FormSetup();
    ExecModalDialog(*form);
}

void OpenMailForm(bool settingsOnly)
{
    // Looked up before the mail form is created, so the new window cannot be mistaken for the one
    // the user came from.
    QWidget *source = settingsOnly ? nullptr : ActiveFileWindow();
    TMailForm *form = nullptr;
    CreateLocalisedForm(form);
    std::unique_ptr<TMailForm> owner(form);
    form->SettingsOnly = settingsOnly;
    form->FormSetup();
    if (source) {
        const QString name = source->objectName();
        const QString code = name == u"EmployeeForm" ? EditText(source, "DBEditEmployee")
                                                     : EditText(source, "DBEditCode");
        // At most one of the three codes is filled, chosen by the kind of window. From an
        // AddressForm with code A12 the call gets an empty text, A12, an empty text and the e-mail
        // address.
        form->SetRecipient(name == u"PatientForm" ? code : QString(),
                           name == u"AddressForm" || name == u"GuarantorForm" ? code : QString(),
                           name == u"EmployeeForm" ? code : QString(),
                           EditText(source, "DBEditEmail"));
    }
    ExecModalDialog(*form);
}

void OpenEmailReminders()
{
    TEmailForm *form = nullptr;
    CreateLocalisedForm(form);
    std::unique_ptr<TEmailForm> owner(form);
    form->FormCreate();
    ExecModalDialog(*form);
}

void MailStatementPdf(const QString &address, const QString &subject, const QStringList &body,
                      const QString &pdfFile, QObject *receiver, TStatementMailDone done)
{
    // The callback is moved into the lambda, so it lives on after this function returns. The
    // lambda passes on only two parts of the result.
    SendStatementPdf(
        address, subject, body, pdfFile, receiver,
        [done = std::move(done)](const TMailResult &result) { done(result.Sent, result.Error); });
}

void RegisterTransferCommands()
{
    // Factories only describe how to create a form; the form itself is made when
    // EnsureRegisteredForm asks for its number.
    RegisterFormFactory(PDAPortFormNumber, [] { return CreateLocalisedForm(PDAPortForm); });
    RegisterFormFactory(MemoListNumber, [] { return CreateLocalisedForm(MemoListForm); });
    RegisterFormFactory(MemoEditNumber, [] { return CreateLocalisedForm(MemoEditForm); });
    RegisterCommandAction(QStringLiteral("MenuImportText"), &OpenImportForm);
    RegisterCommandAction(QStringLiteral("MenuExportText"), &OpenExportForm);
    TFeeAdjustForm::ImportHook = &OpenFeeScheduleImport;
    TFeeAdjustForm::ExportHook = &OpenFeeScheduleExport;
    RegisterCommandAction(QStringLiteral("MenuExportPatients"), [] { OpenPDAPortForm(true); });
    RegisterCommandAction(QStringLiteral("MenuExportAppointments"),
                          [] { OpenPDAPortForm(false); });
    RegisterCommandAction(QStringLiteral("SpeedButtonEmail"), [] { OpenMailForm(false); });
    RegisterCommandAction(QStringLiteral("MenuEmailReminders"), &OpenEmailReminders);
    RegisterCommandAction(QStringLiteral("MenuMemos"), &OpenMemos);
    // With true no source window is looked up, so no recipient is set.
    ShowMailSettings = [] { OpenMailForm(true); };
    SendStatementMail = MailStatementPdf;
    InstallDialer();
}
