/*
 * Edits one wait-list entry through a table of its own, separate from the shared WaitList table.
 * FormCreate must open that table before the window is shown; the first show loads the entry named
 * by EntryRecNo, and zero or less means a new one. The widgets hold the user's changes until
 * SaveRecord copies them into the row, posts it and reports the record number through CallBack.
 * OK, Cancel and the window's own close all end in closeEvent, where ClosedByButton decides
 * whether the user is asked to save.
 */
#include "schedule/waitlistdetailform.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/picklist.h"
#include "framework/textroutines.h"
#include "schedule/bookclock.h"
#include "schedule/taskrules.h"
#include "schedule/waitlistrules.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

TField Field(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name));
}

// Codes are limited to 15 characters and kept in upper case while typing, so the later key
// searches can use the text as it stands.
QLineEdit *CodeEdit(QWidget *parent, const char *name)
{
    auto *edit = Named<QLineEdit>(parent, name);
    edit->setMaxLength(15);
    KeepUpperCase(edit);
    return edit;
}

QPushButton *ListButton(QWidget *parent, const char *name)
{
    QPushButton *button = NamedButton(parent, name, QStringLiteral("..."));
    button->setToolTip(QStringLiteral("List all patients [F5]"));
    return button;
}

} // namespace

TWaitListDetailForm::TWaitListDetailForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("WaitListDetailForm"));
    setWindowTitle(QStringLiteral("Wait List Detail"));
    Table1 = std::make_unique<TTable>();
    Table1->setObjectName(QStringLiteral("Table1"));
    // New rows get their stamp here, so SaveRecord has to write only the fields the window shows.
    Table1->OnNewRecord = [](TTable &table) {
        TWaitListRules::StampNewEntry(table, BookNow());
    };

    MaskEditPatient = CodeEdit(this, "MaskEditPatient");
    EditName = Named<QLineEdit>(this, "EditName");
    EditName->setMaxLength(100);
    MaskEditEmployee = CodeEdit(this, "MaskEditEmployee");
    MaskEditProcedure = CodeEdit(this, "MaskEditProcedure");
    SpeedButtonPatient = ListButton(this, "SpeedButtonPatient");
    SpeedButtonEmployee = ListButton(this, "SpeedButtonEmployee");
    SpeedButtonProcedure = ListButton(this, "SpeedButtonProcedure");
    ComboBoxPriority = Named<QComboBox>(this, "ComboBoxPriority");
    // The blank first item is the fallback for FormShow. SaveRecord stores the visible text, so
    // rewording an item changes what is written and which stored entries are recognised.
    ComboBoxPriority->addItems({QString(), QStringLiteral("Low"), QStringLiteral("Medium"),
                                QStringLiteral("High"), QStringLiteral("Urgent"),
                                QStringLiteral("Inactive")});
    MemoReason = Named<QPlainTextEdit>(this, "MemoReason");
    MemoNotes = Named<QPlainTextEdit>(this, "MemoNotes");
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    // The three code fields share this one panel; each passes itself in when it looks up or
    // accepts a suggestion.
    AutoFill = CreateAutoFillPanel(this);
    AutoFill.LabelAutoDesc->setText(QStringLiteral("Press: [Enter] to accept, [F5] for more."));

    const auto codeRow = [](QLineEdit *edit, QPushButton *button) {
        auto *row = new QHBoxLayout;
        row->addWidget(edit);
        row->addWidget(button);
        return row;
    };
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Patient Code:"), codeRow(MaskEditPatient, SpeedButtonPatient));
    form->addRow(QStringLiteral("Name:"), EditName);
    form->addRow(QStringLiteral("Provider:"), codeRow(MaskEditEmployee, SpeedButtonEmployee));
    form->addRow(QStringLiteral("Procedure:"),
                 codeRow(MaskEditProcedure, SpeedButtonProcedure));
    form->addRow(QStringLiteral("Priority:"), ComboBoxPriority);
    form->addRow(QStringLiteral("Reason:"), MemoReason);
    form->addRow(QStringLiteral("Notes:"), MemoNotes);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(420, 420);

    connect(BitBtnOK, &QPushButton::clicked, this, &TWaitListDetailForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TWaitListDetailForm::BitBtnCancelClick);
    connect(SpeedButtonPatient, &QPushButton::clicked, this, &TWaitListDetailForm::PickPatient);
    connect(SpeedButtonEmployee, &QPushButton::clicked, this,
            &TWaitListDetailForm::PickEmployee);
    connect(SpeedButtonProcedure, &QPushButton::clicked, this,
            &TWaitListDetailForm::PickProcedure);
    // textEdited fires for the user's typing only, so filling the field from code, as FormShow and
    // the pick methods do, starts no lookup.
    connect(MaskEditPatient, &QLineEdit::textEdited, this, [this] {
        AutoFillLookup(MaskEditPatient, PracticeData().Patient, QString(), afRight, AutoFill);
    });
    connect(MaskEditEmployee, &QLineEdit::textEdited, this, [this] {
        AutoFillLookup(MaskEditEmployee, PracticeData().Employee, QString(), afRight, AutoFill);
    });
    connect(MaskEditProcedure, &QLineEdit::textEdited, this, [this] {
        AutoFillLookup(MaskEditProcedure, PracticeData().Code, QString(), afRight, AutoFill);
    });
    // The patient field has its own handler because leaving it also fills in the name; the other
    // two code fields only accept the suggestion.
    connect(MaskEditPatient, &QLineEdit::editingFinished, this,
            &TWaitListDetailForm::MaskEditPatientExit);
    for (QLineEdit *edit : {MaskEditEmployee, MaskEditProcedure})
        connect(edit, &QLineEdit::editingFinished, this,
                [this, edit] { AutoFillAccept(edit, AutoFill.PanelAutoFill); });
    connect(EditName, &QLineEdit::editingFinished, this, [this] { ProperCaseEdit(EditName); });
    // The filter lets eventFilter see F5 before the edits handle the key themselves.
    for (QLineEdit *edit : {MaskEditPatient, MaskEditEmployee, MaskEditProcedure})
        edit->installEventFilter(this);
}

TWaitListDetailForm::~TWaitListDetailForm()
{
    // An exception must not leave a destructor, so a database error is swallowed here. A row still
    // in edit is cancelled before the table closes.
    try {
        if (Table1->Active()) {
            if (Table1->State() != TDataSetState::Browse)
                Table1->Cancel();
            Table1->Close();
        }
    } catch (const EDatabaseError &) {
        // The practice may be gone already.
    }
}

void TWaitListDetailForm::FormCreate()
{
    // The settings are copied before opening, since they determine which stored table Table1
    // opens.
    CloneTableSettings(*Table1, *PracticeData().WaitList);
    Table1->Open();
}

void TWaitListDetailForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window can be shown more than once, for instance after being hidden. Loading only the
    // first time keeps a later show from overwriting what the user has typed.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TWaitListDetailForm::FormShow()
{
    ClosedByButton = false;
    // A new entry, or one that can no longer be found, leaves the fields as they are.
    if (EntryRecNo <= 0 || !GotoRecordNumber(*Table1, EntryRecNo))
        return;
    MaskEditPatient->setText(Field(*Table1, "PATIENT").AsString());
    EditName->setText(Field(*Table1, "NAME").AsString());
    MaskEditEmployee->setText(Field(*Table1, "EMPLOYEE").AsString());
    MaskEditProcedure->setText(Field(*Table1, "PROCEDURE").AsString());
    const int priority = ComboBoxPriority->findText(Field(*Table1, "PRIORITY").AsString(),
                                                    Qt::MatchExactly);
    // findText answers -1 for a priority that is not in the list; qMax turns that into 0, the
    // blank item.
    ComboBoxPriority->setCurrentIndex(qMax(priority, 0));
    MemoNotes->setPlainText(Field(*Table1, "NOTES").AsString());
    MemoReason->setPlainText(Field(*Table1, "REASON").AsString());
}

void TWaitListDetailForm::MaskEditPatientExit()
{
    // The suggestion is accepted first because it may complete the code that is read next.
    AutoFillAccept(MaskEditPatient, AutoFill.PanelAutoFill);
    const QString code = MaskEditPatient->text().trimmed();
    if (code.isEmpty())
        return;
    auto cursor = OwnCursor(*PracticeData().Patient, QStringLiteral("CODE"));
    TTable &patients = *cursor;
    // An unknown code leaves the name as typed. The search runs on a cursor of its own, so the
    // shared Patient table keeps its position.
    if (!patients.FindKey({code}))
        return;
    EditName->setText(TWaitListRules::PatientName(Field(patients, "FIRSTNAME").AsString(),
                                                  Field(patients, "MIDDLE").AsString(),
                                                  Field(patients, "LASTNAME").AsString()));
}

bool TWaitListDetailForm::ValidateFields()
{
    // The rules answer with a message, and an empty one means the fields are valid.
    const QString message = TWaitListRules::ValidateFields(
        MaskEditPatient->text(), MaskEditEmployee->text(), MaskEditProcedure->text());
    if (message.isEmpty())
        return true;
    TranslatedMessageDlg(message, mtError, mbOK);
    // The focus follows words in the message itself, tested on the text before translation.
    // Rewording the messages in TWaitListRules can therefore send the focus to the wrong field;
    // anything without "patient" or "provider" goes to the procedure.
    if (message.contains(QStringLiteral("patient")))
        MaskEditPatient->setFocus();
    else if (message.contains(QStringLiteral("provider")))
        MaskEditEmployee->setFocus();
    else
        MaskEditProcedure->setFocus();
    return false;
}

// True means the window may close, not that a row was written: an entry removed meanwhile also
// answers true, and CallBack is then not called. False means the error has been shown and the
// window should stay open with the user's input.
bool TWaitListDetailForm::SaveRecord()
{
    TTable &entry = *Table1;
    try {
        // Append starts a new row; an existing entry must be found before Edit, because Edit works
        // on the current row.
        if (EntryRecNo <= 0) {
            entry.Append();
        } else {
            // An entry removed meanwhile is not written again.
            if (!GotoRecordNumber(entry, EntryRecNo))
                return true;
            entry.Edit();
        }
        Field(entry, "PATIENT").SetAsString(MaskEditPatient->text().trimmed());
        Field(entry, "NAME").SetAsString(EditName->text());
        Field(entry, "PROCEDURE").SetAsString(MaskEditProcedure->text().trimmed());
        Field(entry, "EMPLOYEE").SetAsString(MaskEditEmployee->text().trimmed());
        Field(entry, "PRIORITY").SetAsString(ComboBoxPriority->currentText());
        Field(entry, "NOTES").SetAsString(MemoNotes->toPlainText());
        Field(entry, "REASON").SetAsString(MemoReason->toPlainText());
        entry.Post();
        entry.Refresh();
    } catch (const EDatabaseError &error) {
        // A failed post can leave the row in edit. Cancelling returns the table to browsing, so
        // another press of OK can start again from the untouched widgets.
        if (entry.State() != TDataSetState::Browse)
            entry.Cancel();
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return false;
    }
    // Runs after the post, when a new entry has its record number too.
    CallBack.Apply(QString::number(entry.RecNo()));
    return true;
}

void TWaitListDetailForm::BitBtnOKClick()
{
    // Set before close so that closeEvent does not ask about changes just saved. If validation or
    // saving fails it is reset below, and a later close from the title bar asks again.
    ClosedByButton = true;
    if (ValidateFields() && SaveRecord()) {
        close();
        return;
    }
    ClosedByButton = false;
}

void TWaitListDetailForm::BitBtnCancelClick()
{
    // Cancel discards the changes without a question, because the flag skips the prompt in
    // closeEvent.
    ClosedByButton = true;
    close();
}

void TWaitListDetailForm::closeEvent(QCloseEvent *event)
{
    if (!ClosedByButton) {
        const int answer = TranslatedMessageDlg(QStringLiteral("Save Changes?"), mtConfirmation,
                                                mbYes | mbNo | mbCancel);
        // Yes saves under the same rules as OK, and a refusal keeps the window open. No goes on to
        // close without saving; any other answer, such as Cancel, also keeps the window open.
        if (answer == mrYes) {
            if (!ValidateFields() || !SaveRecord()) {
                event->ignore();
                return;
            }
        } else if (answer != mrNo) {
            event->ignore();
            return;
        }
    }
    // The close is now decided, so a further close event would not ask again.
    ClosedByButton = true;
    // A row still in edit is dropped before the table closes, so no half-finished entry is carried
    // into the close.
    if (Table1->Active() && Table1->State() != TDataSetState::Browse)
        Table1->Cancel();
    Table1->Close();
    QDialog::closeEvent(event);
}

void TWaitListDetailForm::PickPatient()
{
    // Unless the pick is accepted, the field and the focus stay as they were. An accepted pick is
    // read from the row on which the shared table stands.
    if (PickFromRegisteredList(70, MaskEditPatient) != PickAccepted)
        return;
    MaskEditPatient->setText(Field(*PracticeData().Patient, "CODE").AsString());
    // Setting the text from code does not emit editingFinished, so the name lookup is called
    // directly.
    MaskEditPatientExit();
    EditName->setFocus();
}

void TWaitListDetailForm::PickEmployee()
{
    if (PickFromRegisteredList(5, MaskEditEmployee) != PickAccepted)
        return;
    MaskEditEmployee->setText(Field(*PracticeData().Employee, "EMPLOYEE").AsString());
    // The focus moves on to the next field, as after the other picks, so the entry can be
    // completed from the keyboard.
    MaskEditProcedure->setFocus();
}

void TWaitListDetailForm::PickProcedure()
{
    if (PickFromRegisteredList(14, MaskEditProcedure) != PickAccepted)
        return;
    MaskEditProcedure->setText(Field(*PracticeData().Code, "CODE").AsString());
    ComboBoxPriority->setFocus();
}

bool TWaitListDetailForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
        if (watched == MaskEditPatient)
            PickPatient();
        else if (watched == MaskEditEmployee)
            PickEmployee();
        else if (watched == MaskEditProcedure)
            PickProcedure();
        else
            return QDialog::eventFilter(watched, event);
        // Answering true consumes F5, so the edit does not receive it as well. Other keys, and F5
        // from other widgets, go to the base class.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
