/*
 * Collects the details of a request for a patient's records, then either stores them through
 * THipaaRequests or hands the patient code to a print hook. The pick lists position the shared
 * FileForm tables, and names or addresses are read from the row they stand on, so the read must
 * follow the pick directly. Both ways out check the patient first, and the window stays open when
 * a check or the write fails. FormShow fills in the defaults and has to be called after
 * construction and before the dialog runs, as OpenRecordsRequestForm does.
 */
#include "patients/recordsrequestform.h"

#include "data/accessrights.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "framework/contactlist.h"
#include "framework/converterror.h"
#include "framework/datebuttons.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "patients/hipaapatientedit.h"
#include "shell/employeepicker.h"
#include "shell/iconset.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

// Empty until something sets it. BitBtnPrintClick tests it first, because calling an empty
// std::function throws.
std::function<void(const QString &)> TRecordsRequestForm::PrintRecordsHook;

namespace {

// Clearance is asked for under this number before printing; storing a request with OK does not ask
// for it.
constexpr int ReleaseFeature = 58;

QToolButton *ListButton(QWidget *parent, const char *name, const char *hint)
{
    return NamedToolButton(parent, name, QString(), QLatin1String(hint));
}

// Looks the code up in the shared Employee table and leaves that table on the EMPLOYEE index. An
// unknown code gives an empty name. FileForm must exist, which PickPerson checks before it calls.
QString EmployeeName(const QString &code)
{
    TTable &employee = *FileForm->Employee;
    employee.SetIndexName(QStringLiteral("EMPLOYEE"));
    if (!employee.FindKey({code.trimmed()}))
        return {};
    return THipaaRequests::PersonName(
        employee.FieldByName(QStringLiteral("FIRSTNAME")).AsString(),
        employee.FieldByName(QStringLiteral("MIDDLE")).AsString(),
        employee.FieldByName(QStringLiteral("LASTNAME")).AsString());
}

// The address list over every kind of contact; true when a contact was chosen, the
// shared contact cursor then standing on it.
bool PickContact(QWidget *parent)
{
    // A fresh list is created for each pick and owned here, so it is deleted on return and also
    // when the pick throws. The chosen contact outlives it, since it is read from the shared
    // cursor and not from the list.
    TContactList *list = nullptr;
    CreateLocalisedForm(list, parent);
    std::unique_ptr<TContactList> owner(list);
    return list->PickContact(QString(), -1, TContactList::HideEditButtons) == PickAccepted;
}

} // namespace

TRecordsRequestForm::TRecordsRequestForm(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("RecordsRequestForm"));
    setWindowTitle(QStringLiteral("Request for Medical Records"));
    // The panel has to exist before the patient edit is created, which takes it as an argument;
    // the processor edit further down uses the same panel.
    AutoFill = CreateAutoFillPanel(this);
    const THipaaPatientEdit patient = THipaaPatientEdit::Create(this, AutoFill);
    MaskEditPatient = patient.Edit;
    SpeedButtonPatient = patient.Button;

    EditMadeBy = new QLineEdit(this);
    EditMadeBy->setObjectName(QStringLiteral("EditMadeBy"));
    SpeedButtonMadePatient = ListButton(this, "SpeedButtonMadePatient", "Patients");
    SpeedButtonMadeAddress = ListButton(this, "SpeedButtonMadeAddress", "Names and Addresses");
    SpeedButtonMadeEmployee =
        ListButton(this, "SpeedButtonMadeEmployee", "Providers and Employees");
    EditAuthorizedBy = new QLineEdit(this);
    EditAuthorizedBy->setObjectName(QStringLiteral("EditAuthorizedBy"));
    SpeedButtonAuthPatient = ListButton(this, "SpeedButtonAuthPatient", "Patients");
    SpeedButtonAuthAddress = ListButton(this, "SpeedButtonAuthAddress", "Names and Addresses");
    SpeedButtonAuthEmployee =
        ListButton(this, "SpeedButtonAuthEmployee", "Providers and Employees");
    MaskEditDate = new TMaskEdit(this);
    MaskEditDate->setObjectName(QStringLiteral("MaskEditDate"));
    MaskEditDate->SetEditMask(QStringLiteral("!99/99/9999;1; "));
    AttachDateEditKeys(MaskEditDate);
    MaskEditProcessed = new TMaskEdit(this);
    MaskEditProcessed->setObjectName(QStringLiteral("MaskEditProcessed"));
    // The mask takes up to ten characters and turns them into upper case.
    MaskEditProcessed->SetEditMask(QStringLiteral(">cccccccccc"));
    SpeedButtonProcessed = ListButton(this, "SpeedButtonProcessed", "Employee List");
    MemoSentTo = new QPlainTextEdit(this);
    MemoSentTo->setObjectName(QStringLiteral("MemoSentTo"));
    MemoSentTo->setFixedHeight(80);
    SpeedButtonSentTo = ListButton(this, "SpeedButtonSentTo", "Names and Addresses");
    EditContact = new QLineEdit(this);
    EditContact->setObjectName(QStringLiteral("EditContact"));
    EditPurpose = new QLineEdit(this);
    EditPurpose->setObjectName(QStringLiteral("EditPurpose"));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnPrint = NamedButton(this, "BitBtnPrint", QStringLiteral("&Print"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));

    // The number selects the list in PickPerson: 0 patients, 1 addresses, 2 employees. The three
    // buttons for the authorizing person below use the same numbers with their own edit.
    connect(SpeedButtonMadePatient, &QToolButton::clicked, this, [this] { PickPerson(EditMadeBy, 0); });
    connect(SpeedButtonMadeAddress, &QToolButton::clicked, this, [this] { PickPerson(EditMadeBy, 1); });
    connect(SpeedButtonMadeEmployee, &QToolButton::clicked, this, [this] { PickPerson(EditMadeBy, 2); });
    connect(SpeedButtonAuthPatient, &QToolButton::clicked, this,
            [this] { PickPerson(EditAuthorizedBy, 0); });
    connect(SpeedButtonAuthAddress, &QToolButton::clicked, this,
            [this] { PickPerson(EditAuthorizedBy, 1); });
    connect(SpeedButtonAuthEmployee, &QToolButton::clicked, this,
            [this] { PickPerson(EditAuthorizedBy, 2); });
    // Shared by the list button and F5. A cancelled pick leaves the code in the edit as it was.
    const auto pickProcessor = [this] {
        QString code;
        if (PickEmployee(this, false, code))
            MaskEditProcessed->setText(code.trimmed());
    };
    connect(SpeedButtonProcessed, &QToolButton::clicked, this, pickProcessor);
    AttachF5(MaskEditProcessed, pickProcessor);
    // textEdited reports typing only, so the codes set by the picker or by FormShow start no
    // lookup.
    connect(MaskEditProcessed, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (!FileForm)
            return;
        // The error is shown here because Qt does not support exceptions that leave a slot; the
        // other handlers of this form catch theirs for the same reason.
        try {
            AutoFillLookup(MaskEditProcessed, FileForm->Employee, text, afRight, AutoFill);
        } catch (const EDatabaseError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
        }
    });
    // Leaving the edit or pressing Enter takes over what the auto-fill panel offers for the typed
    // code.
    connect(MaskEditProcessed, &QLineEdit::editingFinished, this,
            [this] { AutoFillAccept(MaskEditProcessed, AutoFill.PanelAutoFill); });
    connect(SpeedButtonSentTo, &QToolButton::clicked, this, &TRecordsRequestForm::PickSentTo);
    AttachF5(MemoSentTo, [this] { PickSentTo(); });
    connect(BitBtnOK, &QPushButton::clicked, this, &TRecordsRequestForm::BitBtnOKClick);
    connect(BitBtnPrint, &QPushButton::clicked, this, &TRecordsRequestForm::BitBtnPrintClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    ConnectHelpButton(BitBtnHelp);

    // Lays an edit and its list buttons out on one line, with the edit taking all the spare width.
    const auto row = [](QWidget *edit, std::initializer_list<QWidget *> buttons) {
        auto *line = new QHBoxLayout;
        line->addWidget(edit, 1);
        for (QWidget *b : buttons)
            line->addWidget(b);
        return line;
    };
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Patient Code"), row(MaskEditPatient, {SpeedButtonPatient}));
    form->addRow(QStringLiteral("Request Made by"),
                 row(EditMadeBy, {SpeedButtonMadePatient, SpeedButtonMadeAddress,
                                  SpeedButtonMadeEmployee}));
    form->addRow(QStringLiteral("Request Authorized by"),
                 row(EditAuthorizedBy, {SpeedButtonAuthPatient, SpeedButtonAuthAddress,
                                        SpeedButtonAuthEmployee}));
    form->addRow(QStringLiteral("Date of Request"), DateEditWithButtons(MaskEditDate));
    form->addRow(QStringLiteral("Request Processed by"),
                 row(MaskEditProcessed, {SpeedButtonProcessed}));
    form->addRow(QStringLiteral("Records Sent to"), row(MemoSentTo, {SpeedButtonSentTo}));
    form->addRow(QStringLiteral("Contact"), EditContact);
    form->addRow(QStringLiteral("Purpose of Request"), EditPurpose);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnHelp);
    buttons->addStretch();
    buttons->addWidget(BitBtnPrint);
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

void TRecordsRequestForm::FormShow()
{
    ApplyIconSet(this);
    // Copied after ApplyIconSet, because the buttons of the first group have their final icons
    // only then.
    SpeedButtonAuthPatient->setIcon(SpeedButtonMadePatient->icon());
    SpeedButtonAuthAddress->setIcon(SpeedButtonMadeAddress->icon());
    SpeedButtonAuthEmployee->setIcon(SpeedButtonMadeEmployee->icon());
    MaskEditDate->setText(DateToShortText(Today()));
    MaskEditProcessed->setText(CurrentEmployee.trimmed());
}

// Codes and date are trimmed and the patient code is put in upper case, while the free texts are
// passed on exactly as typed. The date stays text here; a bad one shows up as EConvertError when
// the request is written.
TRecordsRequest TRecordsRequestForm::Request() const
{
    TRecordsRequest request;
    request.Patient = MaskEditPatient->text().trimmed().toUpper();
    request.MadeBy = EditMadeBy->text();
    request.AuthorizedBy = EditAuthorizedBy->text();
    request.DateText = MaskEditDate->text().trimmed();
    request.ProcessedBy = MaskEditProcessed->text().trimmed();
    request.SentTo = MemoSentTo->toPlainText();
    request.Contact = EditContact->text();
    request.Purpose = EditPurpose->text();
    return request;
}

// A missing data module is refused like an unknown patient, so after true the callers may use
// FileForm without a test of their own. Database errors are left to the caller.
bool TRecordsRequestForm::PatientAccepted()
{
    if (FileForm && THipaaRequests(*FileForm).PatientExists(MaskEditPatient->text()))
        return true;
    TranslatedMessageDlg(QStringLiteral("Invalid patient entered."), mtError, mbOK);
    MaskEditPatient->setFocus();
    return false;
}

void TRecordsRequestForm::BitBtnOKClick()
{
    try {
        if (!PatientAccepted())
            return;
        // The window closes only after this returns. A date that does not convert puts the focus
        // on the date edit, a database error only shows its message, and in both cases the entries
        // remain for another try.
        THipaaRequests(*FileForm).WriteRecordsRequest(Request());
    } catch (const EConvertError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        MaskEditDate->setFocus();
        return;
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    accept();
}

void TRecordsRequestForm::BitBtnPrintClick()
{
    // Clearance comes before the patient check, so a user without it gets this message whatever
    // patient code is entered.
    if (!HasClearance(ReleaseFeature)) {
        TranslatedMessageDlg(QStringLiteral("No password clearance."), mtError, mbOK);
        return;
    }
    try {
        if (!PatientAccepted())
            return;
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    // The code is read in the same trimmed, upper-case form as in Request. The window is closed
    // before the hook runs, so the print dialog does not open on top of it; with no hook set, the
    // window just closes.
    const QString patient = MaskEditPatient->text().trimmed().toUpper();
    accept();
    if (PrintRecordsHook)
        PrintRecordsHook(patient);
}

// A cancelled list leaves the edit unchanged, and a choice replaces its whole text. Any list
// number other than 0 and 1 opens the employees.
void TRecordsRequestForm::PickPerson(QLineEdit *edit, int list)
{
    if (!FileForm)
        return;
    try {
        if (list == 0) {
            // True means the shared Patient table stands on the chosen row, from which the three
            // name parts are then read.
            if (!THipaaPatientEdit::PickPatientRow(QString()))
                return;
            TTable &patient = *FileForm->Patient;
            edit->setText(THipaaRequests::PersonName(
                patient.FieldByName(QStringLiteral("FIRSTNAME")).AsString(),
                patient.FieldByName(QStringLiteral("MIDDLE")).AsString(),
                patient.FieldByName(QStringLiteral("LASTNAME")).AsString()));
        } else if (list == 1) {
            if (PickContact(this))
                edit->setText(THipaaRequests::ContactName(*FileForm->Contact));
        } else {
            // Unlike the other two lists, the employee picker hands back a code, so the name takes
            // a lookup of its own.
            QString code;
            if (PickEmployee(this, false, code))
                edit->setText(EmployeeName(code));
        }
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

// Serves both the list button and F5 in the memo. Without a data module it does nothing.
void TRecordsRequestForm::PickSentTo()
{
    if (!FileForm)
        return;
    try {
        if (PickContact(this))
            MemoSentTo->setPlainText(THipaaRequests::ContactAddress(*FileForm->Contact));
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void OpenRecordsRequestForm()
{
    TRecordsRequestForm *form = nullptr;
    CreateLocalisedForm(form);
    // Ownership is taken before FormShow and the modal run, so the form is deleted even if one of
    // them throws. Each call therefore starts with a new form, with only the date and the
    // processing employee filled in.
    std::unique_ptr<TRecordsRequestForm> owner(form);
    form->FormShow();
    ExecModalDialog(*form);
}
