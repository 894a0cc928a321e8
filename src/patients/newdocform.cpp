/*
 * Runs the dialog that creates a document or edits the details of an existing one, as NewDocument
 * decides. For a new document, setup takes a number that must later be used or given back;
 * otherwise the edits are filled from the caller's current row. OK goes through accept to
 * AcceptNew or AcceptDetails, and Cancel to reject. NewDocument also marks a number not yet
 * settled, so it is cleared once the document is created or the number returned. RunNewDocForm
 * sets the caller's table and the flag before setup, and settles a number still open at the end.
 */
#include "patients/newdocform.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/autofill.h"
#include "framework/autofilledit.h"
#include "framework/callback.h"
#include "framework/converterror.h"
#include "framework/datebuttons.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/formglobals.h"
#include "framework/freshwindow.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/picklist.h"
#include "framework/systemroutines.h"
#include "patients/documentrules.h"
#include "patients/lookuppick.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Builds an edit with a length limit and, if upper is set, capitals as the user types. textEdited
// is not emitted for setText, so the handler does not call itself, and text set by the program
// keeps its case.
QLineEdit *NamedEdit(QWidget *parent, const char *name, int length, bool upper)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(length);
    if (upper)
        QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
            // setText moves the caret to the end, so it runs only when a letter must change, and
            // the caret is put back. Typing b between the letters of "AC" gives "AbC" with the
            // caret at 2; the text becomes "ABC" and the caret stays at 2 instead of jumping to 3.
            if (text != text.toUpper()) {
                const int caret = edit->cursorPosition();
                edit->setText(text.toUpper());
                edit->setCursorPosition(caret);
            }
        });
    return edit;
}

QPushButton *ListButton(QWidget *parent, const char *name, const char *tip)
{
    auto *button = new QPushButton(QStringLiteral("..."), parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(QLatin1String(tip));
    // A click leaves the focus where it was, and Tab passes from edit to edit without stopping at
    // the button.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QWidget *WithButton(QWidget *parent, QLineEdit *edit, QPushButton *button)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    // Without margins the edit lines up with the plain edits in the other rows of the form.
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(edit, 1);
    row->addWidget(button);
    return box;
}

QString FieldText(TTable &table, const char *field)
{
    return table.FieldByName(QLatin1String(field)).AsString();
}

} // namespace

TNewDocForm::TNewDocForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("NewDocForm"));
    setWindowTitle(QStringLiteral("New Document"));
    EditDocID = NamedEdit(this, "EditDocID", 100, false);
    ComboBoxType = new QComboBox(this);
    ComboBoxType->setObjectName(QStringLiteral("ComboBoxType"));
    ComboBoxType->addItems(DocumentRules::DocumentTypes());
    EditPatient = NamedEdit(this, "EditPatient", 10, true);
    EditAuthor = NamedEdit(this, "EditAuthor", 10, true);
    EditCategory = NamedEdit(this, "EditCategory", 10, true);
    EditDescription = NamedEdit(this, "EditDescription", 40, false);
    auto *date = new TMaskEdit(this);
    date->setObjectName(QStringLiteral("EditDate"));
    date->SetEditMask(DateEditMask);
    AttachDateEditKeys(date);
    EditDate = date;
    BitBtnPatientList = ListButton(this, "BitBtnPatientList", "List all patients");
    BitBtnAuthorList = ListButton(this, "BitBtnAuthorList", "List all employees");
    BitBtnCategoryList = ListButton(this, "BitBtnCategoryList", "List all categories");

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Document ID:"), EditDocID);
    form->addRow(QStringLiteral("Document Type:"), ComboBoxType);
    form->addRow(QStringLiteral("Patient:"), WithButton(this, EditPatient, BitBtnPatientList));
    form->addRow(QStringLiteral("Date Created:"), DateEditWithButtons(EditDate));
    form->addRow(QStringLiteral("Author:"), WithButton(this, EditAuthor, BitBtnAuthorList));
    form->addRow(QStringLiteral("Category:"), WithButton(this, EditCategory, BitBtnCategoryList));
    form->addRow(QStringLiteral("Description:"), EditDescription);
    auto *buttons = new QDialogButtonBox(this);
    ButtonOK = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonCancel = buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &TNewDocForm::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TNewDocForm::reject);
    connect(BitBtnPatientList, &QPushButton::clicked, this, &TNewDocForm::PickPatient);
    connect(BitBtnAuthorList, &QPushButton::clicked, this, &TNewDocForm::PickAuthor);
    connect(BitBtnCategoryList, &QPushButton::clicked, this, &TNewDocForm::PickCategory);
    // eventFilter sees only the keys of edits registered here; F5 in another field does not reach
    // its list branches.
    EditPatient->installEventFilter(this);
    EditCategory->installEventFilter(this);
    const TAutoFillPanel panel = CreateAutoFillPanel(this);
    // The file form is looked up each time the table is asked for, not captured now, so a missing
    // form gives a null table.
    AttachAutoFillEdit(EditPatient, [] { return FileForm ? FileForm->Patient : nullptr; },
                       QString(), afRight, panel);
    // "28" is also the lookup type PickCategory opens its list with; the two have to change
    // together.
    AttachAutoFillEdit(EditCategory, [] { return FileForm ? FileForm->Lookup : nullptr; },
                       QStringLiteral("28"), afRight, panel);
}

TNewDocForm::~TNewDocForm() = default;

// F5 opens the same list as the button beside the edit. The key is then consumed; any other event
// goes to the base class.
bool TNewDocForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
        if (watched == EditPatient)
            PickPatient();
        else if (watched == EditCategory)
            PickCategory();
        else
            return QDialog::eventFilter(watched, event);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Returns false when there is nothing to show: no number could be issued, or the caller has no
// current row. Only the issue of a number is reported here with a message.
bool TNewDocForm::FormSetup()
{
    ComboBoxType->setCurrentIndex(0);
    if (NewDocument) {
        QString id;
        QString error;
        // The number is taken before the dialog appears. From here on it must end in accept, which
        // uses it, or in reject, which gives it back.
        if (!DocumentRules::IssueDocumentNumber(id, error)) {
            TranslatedMessageDlg(error, mtError, mbOK);
            return false;
        }
        EditDocID->setText(id);
        EditDate->setText(DateToShortText(Today()));
        EditAuthor->setText(DefaultProvider);
        return true;
    }
    if (!CallerTable || !CallerTable->HasRecord())
        return false;
    EditDocID->setText(FieldText(*CallerTable, "NAME").trimmed());
    EditAuthor->setText(FieldText(*CallerTable, "EMPLOYEE").trimmed());
    EditPatient->setText(FieldText(*CallerTable, "PATIENT").trimmed());
    EditCategory->setText(FieldText(*CallerTable, "DOC_CAT").trimmed());
    EditDescription->setText(FieldText(*CallerTable, "DESC"));
    EditDate->setText(DateToShortText(CallerTable->FieldByName(QStringLiteral("DATE")).AsDate()));
    // ID and type are fixed for an existing document: AcceptDetails writes neither of them back.
    EditDocID->setReadOnly(true);
    ComboBoxType->setEnabled(false);
    return true;
}

// An accepted choice is read from the current row of the file form's patient table, so the list
// has to leave that table on the chosen row. The focus then moves on to the date; without a choice
// the edit keeps its text and the focus.
void TNewDocForm::PickPatient()
{
    EditPatient->setFocus();
    if (PickFromRegisteredList(70, EditPatient) == PickAccepted && FileForm) {
        EditPatient->setText(FieldText(*FileForm->Patient, "CODE").trimmed());
        EditDate->setFocus();
    }
}

// Works like PickPatient, but on the employee table, and goes on to the description.
void TNewDocForm::PickAuthor()
{
    EditAuthor->setFocus();
    if (PickFromRegisteredList(5, EditAuthor) == PickAccepted && FileForm) {
        EditAuthor->setText(FieldText(*FileForm->Employee, "EMPLOYEE").trimmed());
        EditDescription->setFocus();
    }
}

// Here the code comes back as a value, so no shared table is read. A list closed without a choice
// leaves the edit unchanged.
void TNewDocForm::PickCategory()
{
    EditCategory->setFocus();
    if (const auto code = PickLookupTypeCode(QStringLiteral("28"), EditCategory->text()))
        EditCategory->setText(*code);
}

// Creates the document from the edits, shows it in the caller's table and opens it. False keeps
// the dialog up with its number still unsettled, so the user can correct the entry or cancel.
bool TNewDocForm::AcceptNew()
{
    DocumentRules::TNewDocument document;
    document.Id = EditDocID->text();
    document.Extension = DocumentRules::TypeExtension(ComboBoxType->currentText());
    document.Patient = EditPatient->text();
    document.Employee = EditAuthor->text();
    document.Category = EditCategory->text();
    document.Description = EditDescription->text();
    // Converted before the table is opened, so a conversion error goes to accept before anything
    // has been created.
    document.Created = EditTextToDate(DateEditText(EditDate));
    TTable documents;
    CloneTableSettings(documents, *PracticeData().Document);
    documents.Open();
    QString error;
    const QString target = DocumentRules::CreateDocument(documents, document, error);
    if (target.isEmpty()) {
        TranslatedMessageDlg(error, mtError, mbOK);
        return false;
    }
    // The number of the row just made, read from the local table, leads the caller's table to the
    // same row. This relies on both standing on the same file; the refresh comes first so that the
    // caller's table knows the new row.
    const qint64 recno = documents.RecNo();
    if (CallerTable && CallerTable->Active()) {
        CallerTable->Refresh();
        CallerTable->GotoRecord(recno);
    }
    // The editor is not waited for: the practice keeps working while the letter is written.
    OpenDocument(target);
    return true;
}

// Writes the edits back to the caller's current row. If there is no row any more it returns true,
// and the dialog closes with nothing written.
bool TNewDocForm::AcceptDetails()
{
    if (!CallerTable || !CallerTable->HasRecord())
        return true;
    // The date is converted before Edit, so a conversion error cannot leave the row in edit state.
    const QDate created = EditTextToDate(DateEditText(EditDate));
    CallerTable->Edit();
    CallerTable->FieldByName(QStringLiteral("EMPLOYEE")).SetAsString(EditAuthor->text().trimmed());
    CallerTable->FieldByName(QStringLiteral("PATIENT")).SetAsString(EditPatient->text().trimmed());
    CallerTable->FieldByName(QStringLiteral("DOC_CAT")).SetAsString(EditCategory->text().trimmed());
    CallerTable->FieldByName(QStringLiteral("DESC")).SetAsString(EditDescription->text());
    CallerTable->FieldByName(QStringLiteral("DATE")).SetAsDate(created);
    CallerTable->Post();
    return true;
}

// Closes the dialog only if the work succeeded. After an error done stays false, and the dialog
// remains open with the user's entries.
void TNewDocForm::accept()
{
    bool done = false;
    try {
        done = NewDocument ? AcceptNew() : AcceptDetails();
    } catch (const EConvertError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    } catch (const EDatabaseError &error) {
        // A failure between Edit and Post leaves the caller's row half changed; cancelling drops
        // those changes and returns the table to browsing before the message is shown.
        if (CallerTable && CallerTable->State() != TDataSetState::Browse)
            CallerTable->Cancel();
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    if (done) {
        NewDocument = false; // the number is used now: closing gives nothing back
        QDialog::accept();
    }
}

// Gives back the number of a document that was not created. Clearing the flag keeps a second call
// from returning the same number again; when details are edited there is no number to return.
void TNewDocForm::reject()
{
    if (NewDocument) {
        DocumentRules::ReturnDocumentNumber(EditDocID->text());
        NewDocument = false;
    }
    QDialog::reject();
}

bool RunNewDocForm(QWidget *owner, TTable *callerTable, bool newDocument, const QString &patient)
{
    auto form = FreshLocalisedWindow<TNewDocForm>(owner);
    // Both values are set before FormSetup, which chooses its branch by them.
    form->CallerTable = callerTable;
    form->NewDocument = newDocument;
    bool done = false;
    // If setup fails the dialog is not run and the result is false; no number was issued then, so
    // none has to be returned.
    if (form->FormSetup()) {
        if (newDocument)
            form->EditPatient->setText(patient);
        // Cancel runs reject, which clears NewDocument, so the check below does nothing. A dialog
        // ended with another result while the flag is still set has its number returned there,
        // once. After a successful accept the flag is already false.
        const int result = ExecModalDialog(*form);
        // A dialog answered without being shown by its buttons still settles its number.
        if (result != QDialog::Accepted && form->NewDocument)
            form->reject();
        done = result == QDialog::Accepted;
    }
    return done;
}
