/*
 * Edits a task record in a modal dialog through a table object of its own, separate from the
 * shared task table. FormCreate has to open that table before NewTask or EditTask puts a row into
 * insert or edit state; the controls are loaded from the row and written back only when PostTask
 * runs. A check before posting can refuse the row, which keeps the dialog open. OK, Review and
 * closing the window all post, while Cancel and Delete drop the typed text. After a review the
 * dialog closes first, and then the patient or lab result behind the task is opened.
 */
#include "schedule/taskdetailform.h"

#include "data/datasetrules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/dialogseam.h"
#include "framework/clearance.h"
#include "framework/confirmpasswordform.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/picklist.h"
#include "framework/spellingform.h"
#include "patients/patientform.h"
#include "schedule/bookclock.h"
#include "schedule/taskrules.h"
#include "shell/mainform.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

// Cleared by the destructor of the form it points to, so it can be null at any time the form does
// not exist.
TTaskDetailForm *TaskDetailForm = nullptr;
// Hooks filled in from outside. Calling an empty std::function throws, so FollowReference tests
// each one first. Being static, they serve whichever form object is in use.
std::function<void(const QString &)> TTaskDetailForm::OpenLabReview;
std::function<void(qint64)> TTaskDetailForm::OpenLabDetail;

namespace {

// The plain title that SetCaption starts from each time, so that the suffix of one task does not
// pile up on the next.
const QString Caption = QStringLiteral("Edit Task Detail");

TField Field(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name));
}

// Keeps typed employee and patient codes to ten characters.
QLineEdit *CodeEdit(QWidget *parent, const char *name)
{
    auto *edit = Named<QLineEdit>(parent, name);
    edit->setMaxLength(10);
    return edit;
}

} // namespace

TTaskDetailForm::TTaskDetailForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TaskDetailForm"));
    setWindowTitle(Caption);
    // Owned by the form but not opened here. FormCreate sets it up, and the destructor can cope
    // with a table that was never opened.
    TableTask = std::make_unique<TTable>();
    TableTask->setObjectName(QStringLiteral("TableTask"));

    EditTaskText = Named<QLineEdit>(this, "EditTask");
    EditTaskText->setMaxLength(40);
    MaskEditDate = Named<QLineEdit>(this, "MaskEditDate");
    AttachDateEditKeys(MaskEditDate);
    // Buttons as small as their captions, so that the date beside them shows whole.
    SpeedButtonPrevDay = NamedToolButton(this, "SpeedButtonPrevDay", QStringLiteral("-"),
                                         QString());
    SpeedButtonNextDay = NamedToolButton(this, "SpeedButtonNextDay", QStringLiteral("+"),
                                         QString());
    SpeedButtonDate = NamedToolButton(this, "SpeedButtonDate", QStringLiteral("..."),
                                      QString());
    // The sample text has a five-digit year, which leaves one digit of spare room beside a normal
    // date.
    MaskEditDate->setMinimumWidth(
        MaskEditDate->fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000")));
    ComboBoxPriority = Named<QComboBox>(this, "ComboBoxPriority");
    // Editable, so LoadEdits can show a priority that is not in the list; a fixed list would
    // ignore such a word. The empty first entry stands for no priority.
    ComboBoxPriority->setEditable(true);
    ComboBoxPriority->addItems({QString(), QStringLiteral("Critical"), QStringLiteral("High"),
                                QStringLiteral("Medium"), QStringLiteral("Low")});
    MaskEditEmployee = CodeEdit(this, "MaskEditEmployee");
    SpeedButtonEmployee = NamedButton(this, "SpeedButtonEmployee", QStringLiteral("..."));
    MaskEditPatient = CodeEdit(this, "MaskEditPatient");
    SpeedButtonPatient = NamedButton(this, "SpeedButtonPatient", QStringLiteral("..."));
    CheckBoxDone = Named<QCheckBox>(this, "CheckBoxDone");
    CheckBoxDone->setText(QStringLiteral("Completed"));
    CheckBoxReminder = Named<QCheckBox>(this, "CheckBoxReminder");
    CheckBoxReminder->setText(QStringLiteral("Reminder"));
    SpinEditRemindDays = Named<QSpinBox>(this, "SpinEditRemindDays");
    // A spin box stops at 99 unless told otherwise, so a stored REMIND_DAY of 120 would be shown,
    // and later saved, as 99.
    SpinEditRemindDays->setRange(0, 999999);
    MemoNotes = Named<QPlainTextEdit>(this, "MemoNotes");
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtnReview = NamedButton(this, "BitBtnReview", QStringLiteral("&Review"));
    BitBtnDelete = NamedButton(this, "BitBtnDelete", QStringLiteral("&Delete"));
    BitBtnSpelling = NamedButton(this, "BitBtnSpelling", QStringLiteral("&Spelling"));
    AutoFill = CreateAutoFillPanel(this);

    auto *dateRow = new QHBoxLayout;
    dateRow->addWidget(MaskEditDate);
    dateRow->addWidget(SpeedButtonPrevDay);
    dateRow->addWidget(SpeedButtonNextDay);
    dateRow->addWidget(SpeedButtonDate);
    auto *employeeRow = new QHBoxLayout;
    employeeRow->addWidget(MaskEditEmployee);
    employeeRow->addWidget(SpeedButtonEmployee);
    auto *patientRow = new QHBoxLayout;
    patientRow->addWidget(MaskEditPatient);
    patientRow->addWidget(SpeedButtonPatient);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Description"), EditTaskText);
    form->addRow(QStringLiteral("Due Date"), dateRow);
    form->addRow(QStringLiteral("Priority"), ComboBoxPriority);
    form->addRow(QStringLiteral("Employee"), employeeRow);
    form->addRow(QStringLiteral("Patient"), patientRow);
    form->addRow(QString(), CheckBoxDone);
    form->addRow(QString(), CheckBoxReminder);
    form->addRow(QStringLiteral("Days before to remind"), SpinEditRemindDays);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {BitBtnOK, BitBtnCancel, BitBtnReview, BitBtnDelete, BitBtnSpelling})
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(MemoNotes, 1);
    layout->addLayout(buttons);
    resize(480, 460);

    connect(BitBtnOK, &QPushButton::clicked, this, &TTaskDetailForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TTaskDetailForm::BitBtnCancelClick);
    connect(BitBtnReview, &QPushButton::clicked, this, &TTaskDetailForm::BitBtnReviewClick);
    connect(BitBtnDelete, &QPushButton::clicked, this, &TTaskDetailForm::BitBtnDeleteClick);
    connect(BitBtnSpelling, &QPushButton::clicked, this, &TTaskDetailForm::BitBtnSpellingClick);
    connect(SpeedButtonEmployee, &QPushButton::clicked, this,
            &TTaskDetailForm::SpeedButtonEmployeeClick);
    connect(SpeedButtonPrevDay, &QToolButton::clicked, this,
            [this] { DateEditPrevDay(MaskEditDate); });
    connect(SpeedButtonNextDay, &QToolButton::clicked, this,
            [this] { DateEditNextDay(MaskEditDate); });
    connect(SpeedButtonDate, &QToolButton::clicked, this, [this] {
        QString text = MaskEditDate->text();
        // The picker may reject the text already in the edit. Its error is shown here, because an
        // exception must not leave a Qt slot, and the edit keeps what was typed.
        try {
            PickDate(text);
        } catch (const EConvertError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
            return;
        }
        MaskEditDate->setText(text);
    });
    connect(SpeedButtonPatient, &QPushButton::clicked, this,
            &TTaskDetailForm::SpeedButtonPatientClick);
    // Runs on typing only. Codes set by the pick lists or by LoadEdits go through setText, which
    // does not emit textEdited.
    connect(MaskEditEmployee, &QLineEdit::textEdited, this, [this] {
        AutoFillLookup(MaskEditEmployee, PracticeData().Employee, QString(), afRight, AutoFill);
    });
    connect(MaskEditPatient, &QLineEdit::textEdited, this, [this] {
        AutoFillLookup(MaskEditPatient, PracticeData().Patient, QString(), afRight, AutoFill);
    });
    // On Enter or loss of focus the completion is accepted first and then the whole code is put in
    // capitals, matching what WriteEdits stores. The reverse order would leave the completed part
    // as it came.
    for (QLineEdit *edit : {MaskEditEmployee, MaskEditPatient}) {
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
            AutoFillAccept(edit, AutoFill.PanelAutoFill);
            edit->setText(edit->text().toUpper());
        });
        edit->installEventFilter(this);
    }
}

// Gives up an edit that is still open before closing the table. The catch matters because an
// exception leaving a destructor ends the program.
TTaskDetailForm::~TTaskDetailForm()
{
    if (TaskDetailForm == this)
        TaskDetailForm = nullptr;
    try {
        if (TableTask->Active()) {
            if (Editing())
                TableTask->Cancel();
            TableTask->Close();
        }
    } catch (const EDatabaseError &) {
        // The practice may be gone already; nothing is left to write.
    }
}

// Must run before a task is shown. The table copies the settings of the shared task table but
// keeps its own position and state, so editing here does not move the cursor of a list that uses
// the shared one.
void TTaskDetailForm::FormCreate()
{
    TFileForm &data = PracticeData();
    CloneTableSettings(*TableTask, *data.Task);
    TableTask->SetIndexName(QStringLiteral("DATE"));
    // Attached before any insert or post can happen, so a row gets its defaults and passes the
    // checks however it was started.
    TableTask->OnNewRecord = [this](TTable &table) { TableNewRecord(table); };
    TableTask->BeforePost = [this](TTable &table) { TableBeforePost(table); };
    TableTask->Open();
}

// True while the row holds changes that can still be posted or cancelled; PostTask and the
// cancelling code depend on it.
bool TTaskDetailForm::Editing() const
{
    return TableTask->State() == TDataSetState::Edit
           || TableTask->State() == TDataSetState::Insert;
}

// Starts a row and then shows it. Insert fills in the defaults first, so the values passed in
// replace them; an empty employee therefore blanks the default provider. Notes may be null, and
// then that field is left alone.
void TTaskDetailForm::NewTask(const QString &text, const QString &employee,
                              const QStringList *notes, const QString &patient)
{
    // A new task has no reference to follow, and clearing the source table stops FormShow from
    // moving off the row inserted here.
    m_followReference = false;
    SourceTable = nullptr;
    TableTask->Insert();
    Field(*TableTask, "TASK").SetAsString(text);
    Field(*TableTask, "EMPLOYEE").SetAsString(employee.trimmed().toUpper());
    Field(*TableTask, "PATIENT").SetAsString(patient.trimmed().toUpper());
    if (notes)
        Field(*TableTask, "NOTES").SetAsString(notes->join(QStringLiteral("\r\n")));
    ShowModal();
}

// Opens an existing task by record number. If the record is gone or cannot be put into edit state,
// the dialog is not shown and the result stays cancelled.
void TTaskDetailForm::EditTask(qint64 recordNumber)
{
    m_followReference = true;
    SourceTable = nullptr;
    ResultCode = ResultCancelled;
    if (!GotoRecordNumber(*TableTask, recordNumber))
        return;
    // Entering edit state before showing brings out a refusal, such as a record that cannot be
    // changed, before the user types anything.
    try {
        TableTask->Edit();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    ShowModal();
    // Waits until the modal loop has ended, so the record opened for review does not appear
    // beneath this dialog.
    if (ResultCode == ResultReview)
        FollowReference();
}

int TTaskDetailForm::ShowModal()
{
    // The form object can be shown again. A flag left over from the last closing would let Esc
    // close the dialog without posting.
    m_closing = false;
    // Set up before the modal loop rather than when shown: a dialog the seam answers is
    // never shown.
    FormShow();
    ExecModalDialog(*this);
    return ResultCode;
}

// With a source table set, follows that table's current record: none means a new task, otherwise
// the same record number is sought and edited. NewTask and EditTask clear the source because they
// have already chosen the row. The controls are loaded last, from whichever row results.
void TTaskDetailForm::FormShow()
{
    ResultCode = ResultCancelled;
    if (SourceTable) {
        try {
            if (!SourceTable->HasRecord() || SourceTable->IsEmpty()) {
                TableTask->Insert();
            } else if (GotoRecordNumber(*TableTask, SourceTable->RecNo())) {
                TableTask->Edit();
            }
        } catch (const EDatabaseError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
        }
    }
    // Review is on offer unless a main form exists and disallows it.
    BitBtnReview->setEnabled(!MainForm || MainForm->TaskReviewAllowed);
    LoadEdits();
    SetCaption();
    EditTaskText->setFocus();
}

// Adds who assigned the task, as in "Edit Task Detail - Assigned on", the date, "by" and the name.
// A blank author, or one not found among the employees, leaves the plain title.
void TTaskDetailForm::SetCaption()
{
    QString caption = Caption;
    const QString author = Field(*TableTask, "AUTHOR").AsString().trimmed().toUpper();
    if (!author.isEmpty()) {
        // A cursor of its own keeps the lookup from moving the shared employee table.
        auto cursor = OwnCursor(*PracticeData().Employee, QStringLiteral("EMPLOYEE"));
        TTable &employees = *cursor;
        if (employees.FindKey({author})) {
            caption += QStringLiteral(" - Assigned");
            // A row still being inserted gets only " - Assigned", without date and name.
            if (TableTask->State() != TDataSetState::Insert) {
                caption += QStringLiteral(" on ")
                           + DateToShortText(Field(*TableTask, "ASSIGNED").AsDate())
                           + QStringLiteral(" by ")
                           + Field(employees, "FIRSTNAME").AsString().trimmed() + u' '
                           + Field(employees, "LASTNAME").AsString().trimmed();
            }
        }
    }
    setWindowTitle(caption);
}

// Without an open table and a current record the controls are blanked rather than left with the
// values of the task before.
void TTaskDetailForm::LoadEdits()
{
    TTable &task = *TableTask;
    const bool hasRow = task.Active() && task.HasRecord();
    const auto text = [&](const char *name) {
        return hasRow ? Field(task, name).AsString() : QString();
    };
    EditTaskText->setText(text("TASK"));
    MaskEditDate->setText(hasRow ? DateToShortText(Field(task, "DATE").AsDate()) : BlankDate);
    ComboBoxPriority->setCurrentText(TTaskRules::PriorityWord(text("PRIORITY")));
    MaskEditEmployee->setText(text("EMPLOYEE"));
    MaskEditPatient->setText(text("PATIENT"));
    // Only an exact Y ticks a box; a blank or any other value counts as no.
    CheckBoxDone->setChecked(text("DONE") == u"Y");
    CheckBoxReminder->setChecked(text("REMINDER") == u"Y");
    SpinEditRemindDays->setValue(hasRow ? int(Field(task, "REMIND_DAY").AsInteger()) : 0);
    MemoNotes->setPlainText(text("NOTES"));
}

// Copies the controls into the row, which has to be in edit or insert state already. PostTask sees
// to that.
void TTaskDetailForm::WriteEdits()
{
    TTable &task = *TableTask;
    // Assigns a field only when its text differs, so untouched fields are not written again.
    const auto set = [&](const char *name, const QString &value) {
        if (Field(task, name).AsString() != value)
            Field(task, name).SetAsString(value);
    };
    set("TASK", EditTaskText->text());
    const QString dateText = MaskEditDate->text();
    // Text that is not a valid date clears the due date instead of stopping the save here.
    if (IsValidDateText(dateText))
        Field(task, "DATE").SetAsDate(ShortTextToDate(dateText));
    else
        Field(task, "DATE").Clear();
    set("PRIORITY", ComboBoxPriority->currentText());
    set("EMPLOYEE", MaskEditEmployee->text().trimmed().toUpper());
    set("PATIENT", MaskEditPatient->text().trimmed().toUpper());
    set("DONE", CheckBoxDone->isChecked() ? QStringLiteral("Y") : QStringLiteral("N"));
    set("REMINDER", CheckBoxReminder->isChecked() ? QStringLiteral("Y") : QStringLiteral("N"));
    // With the reminder off, the stored number of days is left as it was, even if the spin box was
    // changed.
    if (CheckBoxReminder->isChecked())
        Field(task, "REMIND_DAY").SetAsInteger(SpinEditRemindDays->value());
    set("NOTES", MemoNotes->toPlainText());
}

// Fills the defaults of a fresh row. The time is read once so that ASSIGNED and CREATED belong to
// the same moment, even around midnight.
void TTaskDetailForm::TableNewRecord(TTable &table)
{
    const QDateTime now = BookNow();
    Field(table, "DONE").SetAsString(QStringLiteral("N"));
    Field(table, "REMINDER").SetAsString(QStringLiteral("N"));
    Field(table, "EMPLOYEE").SetAsString(DefaultProvider);
    // An unset NewDueDate means due today, a set one is used as given, and one that holds an
    // invalid date leaves the due date empty.
    const QDate due = NewDueDate.value_or(now.date());
    if (due.isValid())
        Field(table, "DATE").SetAsDate(due);
    Field(table, "ASSIGNED").SetAsDate(now.date());
    Field(table, "CREATED").SetAsInteger(TTaskRules::MillisecondsSinceMidnight(now));
    Field(table, "AUTHOR").SetAsString(CurrentEmployee);
    // The sync key is worked out with the help of the shared task table, which therefore has to be
    // open first.
    TTable &shared = *PracticeData().Task;
    if (!shared.Active())
        shared.Open();
    AssignSyncKey(table, shared);
}

// Reports why a row cannot be saved, puts the focus on the control at fault and then aborts the
// post. PostTask catches that abort silently, since the message has already been shown.
void TTaskDetailForm::Refuse(const QString &message, QWidget *focus)
{
    TranslatedMessageDlg(message, mtError, mbOK);
    if (focus)
        focus->setFocus();
    Abort();
}

// Runs inside Post, after WriteEdits. A call to Refuse does not return, so the later steps work on
// a row that has passed the earlier checks.
void TTaskDetailForm::TableBeforePost(TTable &table)
{
    if (Field(table, "TASK").AsString().trimmed().isEmpty())
        Refuse(TTaskRules::FaultMessage(TTaskFault::MissingDescription), EditTaskText);
    // The employee and patient faults are told apart only to put the focus on the right edit.
    const TTaskFault fault = TTaskRules::Apply(table);
    if (fault == TTaskFault::InvalidEmployee)
        Refuse(TTaskRules::FaultMessage(fault), MaskEditEmployee);
    if (fault == TTaskFault::InvalidPatient)
        Refuse(TTaskRules::FaultMessage(fault), MaskEditPatient);
    TTaskRules::CopyPatientParty(table);
    if (Field(table, "REFTYPE").AsString().trimmed().isEmpty())
        Field(table, "REFTYPE").SetAsString(QStringLiteral("P"));
    // Laptop synchronisation must see changes made here as well as in the list.
    if (table.State() == TDataSetState::Edit)
        TTaskRules::MarkChanged(table);
}

// Tells the caller whether the dialog may close. With nothing pending it succeeds at once, so
// closing a form without an open edit is not held up.
bool TTaskDetailForm::PostTask()
{
    if (!TableTask->Active() || !Editing())
        return true;
    // WriteEdits is inside the try as well, so an error while filling the fields is reported in
    // the same way as a failed post. In both cases the row is still pending and the user can
    // correct it.
    try {
        WriteEdits();
        TableTask->Post();
    } catch (const EAbort &) {
        return false;
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return false;
    }
    return true;
}

void TTaskDetailForm::BitBtnOKClick()
{
    // Taken from the edit rather than the row, in the same trimmed capital form that is stored, so
    // a caller can read it after the dialog has closed.
    AssignedEmployee = MaskEditEmployee->text().trimmed().toUpper();
    ResultCode = ResultOK;
    if (!PostTask())
        return;
    // Marks the row as dealt with, so that done() or closeEvent, if reached during closing, does
    // not try to post again. The base done() is called directly for the same reason.
    m_closing = true;
    QDialog::done(QDialog::Accepted);
}

// Must drop the pending row before closing; otherwise it would stay open in the table after the
// dialog is gone.
void TTaskDetailForm::BitBtnCancelClick()
{
    if (TableTask->Active() && Editing())
        TableTask->Cancel();
    ResultCode = ResultCancelled;
    m_closing = true;
    QDialog::done(QDialog::Rejected);
}

// Saves like OK but leaves a result that makes EditTask open the referenced record afterwards. A
// task started by NewTask is saved and nothing more is opened.
void TTaskDetailForm::BitBtnReviewClick()
{
    ResultCode = ResultReview;
    if (!PostTask())
        return;
    m_closing = true;
    QDialog::done(QDialog::Accepted);
}

// There are three ways out: a row not yet posted is simply cancelled, one with a non-zero PILOT_ID
// is marked and kept, and any other is deleted from the table. Anything but Yes changes nothing.
void TTaskDetailForm::BitBtnDeleteClick()
{
    if (TranslatedMessageDlg(QStringLiteral("Delete task?"), mtConfirmation,
                             mbYes | mbNo | mbCancel) != mrYes)
        return;
    TTable &task = *TableTask;
    try {
        if (task.State() == TDataSetState::Insert) {
            task.Cancel();
        } else if (Field(task, "PILOT_ID").AsInteger() != 0) {
            if (task.State() != TDataSetState::Edit)
                task.Edit();
            // The record stays in the table with this status and a change mark. The text typed in
            // the dialog is not written, because WriteEdits is not called.
            Field(task, "PILOT_STAT").SetAsInteger(2);
            // A task on its way out is not held to the checks of an edit.
            TTaskRules::Normalise(task);
            TTaskRules::MarkChanged(task);
            // With the check in place, a task with an empty description, for example, could not be
            // posted and so could not be removed. It is put back straight after the post.
            task.BeforePost = nullptr;
            task.Post();
            task.BeforePost = [this](TTable &table) { TableBeforePost(table); };
        } else {
            // An open edit is given up first, so that the delete acts on the stored record.
            if (task.State() == TDataSetState::Edit)
                task.Cancel();
            if (task.HasRecord())
                task.Delete();
        }
    } catch (const EDatabaseError &error) {
        // The post may have failed while the check was detached. Without this line later saves
        // from the same form would go unchecked.
        task.BeforePost = [this](TTable &table) { TableBeforePost(table); };
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    ResultCode = ResultCancelled;
    m_closing = true;
    QDialog::done(QDialog::Rejected);
}

// The speller is given the memo, not the table, so corrections reach the NOTES field only with the
// next save.
void TTaskDetailForm::BitBtnSpellingClick()
{
    EnsureRegisteredForm(40);
    if (SpellingForm) {
        QWidget *memo = MemoNotes;
        SpellingForm->CheckControlVar(memo);
    }
}

// The list leaves the shared employee table on the chosen row, so the code is read from there and
// not from the edit.
void TTaskDetailForm::SpeedButtonEmployeeClick()
{
    if (PickFromRegisteredList(5, MaskEditEmployee) != PickAccepted)
        return;
    MaskEditEmployee->setText(Field(*PracticeData().Employee, "EMPLOYEE").AsString());
    MaskEditPatient->setFocus();
}

// Works as the employee pick does, with the chosen row read from the shared patient table.
void TTaskDetailForm::SpeedButtonPatientClick()
{
    if (PickFromRegisteredList(70, MaskEditPatient) != PickAccepted)
        return;
    MaskEditPatient->setText(Field(*PracticeData().Patient, "CODE").AsString());
}

// F5 opens the list that belongs to the code edit it is pressed in. It must come without
// modifiers; other keys go on to the edit.
bool TTaskDetailForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F5 && key->modifiers() == Qt::NoModifier) {
            if (watched == MaskEditEmployee) {
                SpeedButtonEmployeeClick();
                return true;
            }
            if (watched == MaskEditPatient) {
                SpeedButtonPatientClick();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TTaskDetailForm::done(int result)
{
    // Esc and the like close as the close box does: the pending edit is posted first.
    if (!m_closing && !PostTask())
        return;
    // Reached only when the row is posted or was settled by a button. Returning earlier, without
    // the base call, is what keeps the dialog open after a refused save.
    m_closing = true;
    QDialog::done(result);
}

// Covers the close box. Ignoring the event leaves the window open when the row could not be saved.
void TTaskDetailForm::closeEvent(QCloseEvent *event)
{
    if (!m_closing && !PostTask()) {
        event->ignore();
        return;
    }
    // Set before the base call, because QDialog::closeEvent rejects a visible dialog and so comes
    // back through done(), which would otherwise post a second time.
    m_closing = true;
    QDialog::closeEvent(event);
}

// Opens what the reviewed task points to, reading the reference from the row just saved. A
// reference type other than the ones below does nothing.
void TTaskDetailForm::FollowReference()
{
    if (!m_followReference)
        return;
    TTable &task = *TableTask;
    const QString refType = Field(task, "REFTYPE").AsString().trimmed().toUpper();
    const QString patient = Field(task, "PATIENT").AsString().trimmed().toUpper();
    // A blank type counts as a patient reference. Clearance is checked before the code, so a user
    // without it learns nothing about whether the patient exists.
    if (refType.isEmpty() || refType == u"P") {
        if (!CheckClearance(6))
            return;
        if (!TTaskRules::PatientExists(patient)) {
            TranslatedMessageDlg(
                QStringLiteral("No patient or invalid patient code associated with task."),
                mtWarning, mbOK);
            return;
        }
        EnsureRegisteredForm(69);
        if (PatientForm) {
            // The code has to be set before FormSetup is called, which prepares the patient form.
            PatientForm->GotoCode = patient;
            PatientForm->FormSetup();
        }
    } else if (refType == u"L") {
        // The review hook is called only after the PIN has been confirmed.
        TConfirmPasswordForm *confirm = nullptr;
        CreateLocalisedForm(confirm);
        if (!confirm->ConfirmPIN())
            return;
        if (OpenLabReview)
            OpenLabReview(patient);
    } else if (refType == u"O") {
        // Looks the lab up by number with a cursor of its own, leaving the shared table where it
        // is.
        auto labs = OwnCursor(*PracticeData().Labs, QStringLiteral("LAB"));
        bool number = false;
        // REF is text and must be a whole number: "12" is looked up, while "12A" or an empty field
        // ends here without a message, as does a number that is not found.
        const qint64 lab = Field(task, "REF").AsString().trimmed().toLongLong(&number);
        if (!number || !labs->FindKey({lab}))
            return;
        // The hook receives the record number of the lab row, not the lab number held in REF.
        if (OpenLabDetail)
            OpenLabDetail(labs->RecNo());
    }
}
