/*
 * Runs a window that lists tasks from its own clone of the practice's task table, filtered, sorted
 * and searched by the controls above the grid. FormSetup opens the clone and sets the first
 * filters; from then on SetData turns the controls into an index and a filter and reloads the grid
 * model. Keys in the grid change the current row in place, leaving it in edit or insert until
 * PostPending posts it, so actions that move, reload or close call PostPending first and stop if
 * it answers false. Grid selection and table cursor are kept on the same row by SyncGridToTable
 * and SyncTableToGrid.
 */
#include "schedule/taskform.h"

#include "data/datasetrules.h"
#include "data/engine/errors.h"
#include "data/engine/filterexpression.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/tablemodel.h"
#include "framework/callback.h"
#include "framework/dateroutines.h"
#include "framework/dbgrid.h"
#include "framework/formglobals.h"
#include "framework/freshwindow.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/picklist.h"
#include "framework/windowplacement.h"
#include "schedule/bookclock.h"
#include "schedule/taskdetailform.h"
#include "schedule/taskrules.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// The destructor sets this back to null when it points at the window being destroyed, so users of
// the pointer must allow for null.
TTaskForm *TaskForm = nullptr;

namespace {

TField Field(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name));
}

// The grid shows a check glyph for a completed task and each priority as the word of
// its first letter.
class TTaskModel : public TTableModel
{
public:
    using TTableModel::TTableModel;

    // Only the display text is changed; for other roles the base model's value passes through
    // untouched. The stored DONE letter and priority are not altered by what is shown here.
    QVariant data(const QModelIndex &index, int role) const override
    {
        QVariant value = TTableModel::data(index, role);
        if (role != Qt::DisplayRole)
            return value;
        if (index.column() == TTaskForm::ColDone)
            return value.toString().trimmed() == u"Y" ? QStringLiteral("\u2713") : QString();
        if (index.column() == TTaskForm::ColPriority)
            return TTaskRules::PriorityWord(value.toString());
        return value;
    }
};

// Index names in the order of the ComboBoxSort entries: SetData uses the combo's position as the
// subscript, so row 2, "Employee", selects EMPLOYEE. Adding or moving an entry in one list means
// doing the same in the other.
const char *const SortTags[] = {"DATE", "ASSIGNED", "EMPLOYEE", "PATIENT", "AUTHOR"};

} // namespace

// Builds the controls, the table with its hooks and the model, then connects them. The table stays
// closed until FormSetup, and the handlers that reach it while the window is being prepared are
// held off by the Active and m_settingUp tests.
TTaskForm::TTaskForm(QWidget *parent) : TMdiChildForm(parent)
{
    setObjectName(QStringLiteral("TaskForm"));
    setWindowTitle(QStringLiteral("Tasks"));
    TableTask = new TTable(nullptr, this);
    TableTask->setObjectName(QStringLiteral("TableTask"));
    // These hooks run for every insert and post on this clone, whichever method starts them, so
    // defaults and checks need no repeating in the button and key handlers.
    TableTask->OnNewRecord = [this](TTable &table) { TableNewRecord(table); };
    TableTask->BeforePost = [this](TTable &table) { TableBeforePost(table); };

    MaskEditPatient = Named<QLineEdit>(this, "MaskEditPatient");
    MaskEditPatient->setMaxLength(10);
    SpeedButtonPatient = NamedButton(this, "SpeedButtonPatient", QStringLiteral("..."));
    MaskEditEmployee = Named<QLineEdit>(this, "MaskEditEmployee");
    MaskEditEmployee->setMaxLength(10);
    SpeedButtonEmployee = NamedButton(this, "SpeedButtonEmployee", QStringLiteral("..."));
    MaskEditDate = Named<QLineEdit>(this, "MaskEditDate");
    AttachDateEditKeys(MaskEditDate);
    // Day buttons as small as their captions, so that the date beside them shows whole.
    SpeedButtonNextDay = NamedToolButton(this, "SpeedButtonNextDay", QStringLiteral("+"),
                                         QString());
    SpeedButtonPrevDay = NamedToolButton(this, "SpeedButtonPrevDay", QStringLiteral("-"),
                                         QString());
    // The sample text has one digit more than a ten-character date, which leaves a little room
    // around a full date.
    MaskEditDate->setMinimumWidth(
        MaskEditDate->fontMetrics().horizontalAdvance(QStringLiteral("00/00/00000")));
    CheckBoxCompleted = Named<QCheckBox>(this, "CheckBoxCompleted");
    CheckBoxCompleted->setText(QStringLiteral("&Show Completed"));
    ComboBoxSort = Named<QComboBox>(this, "ComboBoxSort");
    ComboBoxSort->addItems({QStringLiteral("Due Date"), QStringLiteral("Assigned Date"),
                            QStringLiteral("Employee"), QStringLiteral("Patient"),
                            QStringLiteral("Created By")});
    EditFind = Named<TMaskEdit>(this, "EditFind");
    EditFind->SetEditMask(DateEditMask);
    BitBtnNew = NamedButton(this, "BitBtnNew", QStringLiteral("&New"));
    BitBtnDetail = NamedButton(this, "BitBtnDetail", QStringLiteral("D&etail"));
    BitBtnDelete = NamedButton(this, "BitBtnDelete", QStringLiteral("&Delete"));
    BitBtnCompleted = NamedButton(this, "BitBtnCompleted", QStringLiteral("C&ompleted"));
    BitBtnReset = NamedButton(this, "BitBtnReset", QStringLiteral("&Reset"));
    BitBtnClose = NamedButton(this, "BitBtnClose", QStringLiteral("&Close"));
    AutoFill = CreateAutoFillPanel(this);

    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DSTask = new TTaskModel(TableTask,
                            {QStringLiteral("DONE"), QStringLiteral("DATE"),
                             QStringLiteral("TASK"), QStringLiteral("EMPLOYEE"),
                             QStringLiteral("PATIENT"), QStringLiteral("PRIORITY"),
                             QStringLiteral("AUTHOR"), QStringLiteral("ASSIGNED")},
                            this);
    DSTask->setObjectName(QStringLiteral("DSTask"));
    const QStringList titles{QString(),
                             QStringLiteral("Due Date"),
                             QStringLiteral("Task Description"),
                             QStringLiteral("Employee"),
                             QStringLiteral("Patient"),
                             QStringLiteral("Priority"),
                             QStringLiteral("Created By"),
                             QStringLiteral("Assigned")};
    for (int column = 0; column < titles.size(); ++column)
        DSTask->SetColumnTitle(column, titles[column]);
    DBGrid1->setModel(DSTask);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto *filters = new QGridLayout;
    filters->addWidget(new QLabel(QStringLiteral("Patient:"), this), 0, 0);
    filters->addWidget(MaskEditPatient, 0, 1);
    filters->addWidget(SpeedButtonPatient, 0, 2);
    filters->addWidget(new QLabel(QStringLiteral("Employee:"), this), 0, 3);
    filters->addWidget(MaskEditEmployee, 0, 4);
    filters->addWidget(SpeedButtonEmployee, 0, 5);
    filters->addWidget(new QLabel(QStringLiteral("Due Date:"), this), 0, 6);
    filters->addWidget(MaskEditDate, 0, 7);
    filters->addWidget(SpeedButtonPrevDay, 0, 8);
    filters->addWidget(SpeedButtonNextDay, 0, 9);
    filters->addWidget(CheckBoxCompleted, 0, 10);
    filters->addWidget(new QLabel(QStringLiteral("Sort By:"), this), 1, 0);
    filters->addWidget(ComboBoxSort, 1, 1, 1, 2);
    filters->addWidget(new QLabel(QStringLiteral("Find:"), this), 1, 3);
    filters->addWidget(EditFind, 1, 4, 1, 4);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button :
         {BitBtnNew, BitBtnDetail, BitBtnDelete, BitBtnCompleted, BitBtnReset, BitBtnClose})
        buttons->addWidget(button);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(buttons);
    resize(760, 480);

    connect(BitBtnNew, &QPushButton::clicked, this, &TTaskForm::BitBtnNewClick);
    connect(BitBtnDetail, &QPushButton::clicked, this, &TTaskForm::BitBtnDetailClick);
    connect(DBGrid1, &QTableView::doubleClicked, this, &TTaskForm::BitBtnDetailClick);
    connect(BitBtnDelete, &QPushButton::clicked, this, &TTaskForm::BitBtnDeleteClick);
    connect(BitBtnCompleted, &QPushButton::clicked, this, &TTaskForm::BitBtnCompletedClick);
    connect(BitBtnReset, &QPushButton::clicked, this, &TTaskForm::BitBtnResetClick);
    connect(BitBtnClose, &QPushButton::clicked, this, &QWidget::close);
    // clicked is raised by the user but not by setChecked, so FormSetup and BitBtnResetClick can
    // clear the box without a reload from here.
    connect(CheckBoxCompleted, &QCheckBox::clicked, this, &TTaskForm::SetData);
    connect(ComboBoxSort, &QComboBox::activated, this, [this](int sort) {
        // The two date orders search by a date, the others by a code.
        EditFind->SetEditMask(sort == SortDate || sort == SortAssigned
                                  ? DateEditMask
                                  : QStringLiteral(">cccccccccc;0; "));
        // Text typed for the previous order makes no sense under the new one: a date cannot be
        // searched among employee codes. The clear does not start a search, because EditFind is
        // watched through textEdited, which code changes do not raise.
        EditFind->clear();
        SetData();
    });
    connect(EditFind, &QLineEdit::textEdited, this, &TTaskForm::EditFindChange);
    // textChanged, unlike textEdited, is also raised when code sets the text, so the day buttons
    // reload the list too. It is also why FormSetup and BitBtnResetClick must raise m_settingUp
    // before they blank the date.
    connect(MaskEditDate, &QLineEdit::textChanged, this, &TTaskForm::DueDateChanged);
    connect(SpeedButtonNextDay, &QToolButton::clicked, this,
            [this] { DateEditNextDay(MaskEditDate); });
    connect(SpeedButtonPrevDay, &QToolButton::clicked, this,
            [this] { DateEditPrevDay(MaskEditDate); });
    connect(SpeedButtonPatient, &QPushButton::clicked, this,
            &TTaskForm::SpeedButtonPatientClick);
    connect(SpeedButtonEmployee, &QPushButton::clicked, this,
            &TTaskForm::SpeedButtonEmployeeClick);
    // textEdited keeps the lookup to real typing; the upper-casing in SetData and the codes set by
    // the pick buttons do not open the panel.
    connect(MaskEditPatient, &QLineEdit::textEdited, this, [this] {
        AutoFillLookup(MaskEditPatient, PracticeData().Patient, QString(), afBelow, AutoFill);
    });
    connect(MaskEditEmployee, &QLineEdit::textEdited, this, [this] {
        AutoFillLookup(MaskEditEmployee, PracticeData().Employee, QString(), afBelow, AutoFill);
    });
    for (QLineEdit *edit : {MaskEditPatient, MaskEditEmployee}) {
        connect(edit, &QLineEdit::editingFinished, this, [this, edit] {
            if (m_settingUp)
                return;
            // The text is compared as well as the modified flag, because accepting a suggestion
            // can replace the text from code. Leaving the field with neither changed does not
            // reload the list, so the current row is kept.
            const QString before = edit->text();
            AutoFillAccept(edit, AutoFill.PanelAutoFill);
            if (edit->isModified() || edit->text() != before) {
                edit->setModified(false);
                SetData();
            }
        });
        edit->installEventFilter(this);
    }
    DBGrid1->installEventFilter(this);
    // setModel gives the view a new selection model, so this connection has to come after it; a
    // later setModel would need the connection made again.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TTaskForm::SyncTableToGrid);
    connect(TableTask, &TTable::RecordChanged, this, &TTaskForm::SyncGridToTable);
    connect(DSTask, &QAbstractItemModel::modelReset, this, &TTaskForm::SyncGridToTable);

    // [Ctrl]+[Enter] completes the task wherever the focus is in the window.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
}

// A change still pending is cancelled, not posted: closeEvent is the place where changes are
// saved. The table is taken out of edit before it is closed.
TTaskForm::~TTaskForm()
{
    if (TaskForm == this)
        TaskForm = nullptr;
    // An exception leaving a destructor ends the program, so database errors stop here.
    try {
        if (TableTask->Active()) {
            if (TableTask->State() != TDataSetState::Browse)
                TableTask->Cancel();
            TableTask->Close();
        }
    } catch (const EDatabaseError &) {
        // The practice may be gone already.
    }
}

void TTaskForm::FormCreate() {}

// Prepares and shows the window. It can run again after a close, since closeEvent closes the table
// and it is reopened here; a table that is still open is kept. If opening fails, the error is
// shown and the window is not brought up.
void TTaskForm::FormSetup()
{
    // Holds back SetData while the filters are set one by one, so that the list loads once, with
    // all of them in place. Every way out of this method must lower the flag again, or the filters
    // would stop working.
    m_settingUp = true;
    try {
        if (!TableTask->Active()) {
            CloneTableSettings(*TableTask, *PracticeData().Task);
            TableTask->SetIndexName(QStringLiteral("DATE"));
            TableTask->Open();
        }
    } catch (const EDatabaseError &error) {
        m_settingUp = false;
        ShowError(error.Message());
        return;
    }
    MaskEditPatient->clear();
    // The list starts with the current employee's own tasks; BitBtnResetClick clears this filter
    // too and so shows everybody's.
    MaskEditEmployee->setText(CurrentEmployee);
    MaskEditDate->setText(BlankDate);
    CheckBoxCompleted->setChecked(false);
    m_settingUp = false;
    SetData();
    FitFormToScreen(this);
    ShowMDIChild(this);
    // The widths are taken from the grid's viewport, so this follows the fitting and showing of
    // the window.
    SizeColumns();
    MaskEditPatient->setFocus();
}

// Answers whether a due date is in force. The argument has a meaning only when the answer is true:
// for blank or incomplete text it is left as it was.
bool TTaskForm::DueDateFilter(QDate &date) const
{
    const QString text = MaskEditDate->text();
    if (text == BlankDate || !IsValidDateText(text))
        return false;
    date = ShortTextToDate(text);
    return date.isValid();
}

// Joins one condition per filter in use with AND; an empty filter adds none. With "AB" as
// employee, no patient, no date and completed tasks hidden, the result has three parts: the
// PILOT_STAT test, DONE and EMPLOYEE.
QString TTaskForm::FilterText() const
{
    // Always present: it hides the tasks that BitBtnDeleteClick has marked with 2 instead of
    // removing. Rows where PILOT_STAT was never filled have their own test so that they stay in
    // the list.
    QStringList parts{QStringLiteral("((PILOT_STAT = NULL) OR (PILOT_STAT <> 2))")};
    if (!CheckBoxCompleted->isChecked())
        parts << QStringLiteral("(DONE <> 'Y')");
    const QString patient = MaskEditPatient->text().trimmed();
    // The typed code goes through FilterLiteral, not straight into quotes, because it is free text
    // inside an expression.
    if (!patient.isEmpty())
        parts << QStringLiteral("(PATIENT = %1)").arg(FilterLiteral(patient));
    const QString employee = MaskEditEmployee->text().trimmed();
    if (!employee.isEmpty())
        parts << QStringLiteral("(EMPLOYEE = %1)").arg(FilterLiteral(employee));
    QDate due;
    // The date is written in ISO form, such as '2024-03-05', independent of how the edit shows it.
    if (DueDateFilter(due))
        parts << QStringLiteral("(DATE = '%1')").arg(due.toString(Qt::ISODate));
    return parts.join(QStringLiteral(" AND "));
}

// Applies the sort order and all filters, then goes to the first row. It does nothing while the
// controls are being set up or the table is closed.
void TTaskForm::SetData()
{
    if (m_settingUp || !TableTask->Active())
        return;
    // The row in edit has to be settled before the index and filter change under it. If its post
    // is refused, the list stays as it was, although the filter controls already show their new
    // values.
    if (!PostPending())
        return;
    SelectColumn(ColDate);
    // Upper-cased before FilterText reads the edits, so the filter compares with the same form of
    // code that TableNewRecord stores.
    MaskEditPatient->setText(MaskEditPatient->text().toUpper());
    MaskEditEmployee->setText(MaskEditEmployee->text().toUpper());
    try {
        // A combo without a selection answers -1, which is bounded to 0 and so sorts by due date.
        const int sort = qBound(0, ComboBoxSort->currentIndex(), int(std::size(SortTags)) - 1);
        TableTask->SetIndexName(QLatin1String(SortTags[sort]));
        TableTask->SetFilter(FilterText());
        TableTask->SetFiltered(true);
        DSTask->Reload();
        TableTask->First();
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
    SyncGridToTable();
}

// Runs at each keystroke in the date edit. A half-typed date is neither blank nor valid and leaves
// the list alone; only clearing or completing it reloads.
void TTaskForm::DueDateChanged()
{
    const QString text = MaskEditDate->text();
    if (text == BlankDate || IsValidDateText(text))
        SetData();
}

// Moves to the nearest key in the current index, so the value must be of that index's kind: a date
// for the two date orders, an upper-case code for the rest. Half-typed dates are passed over until
// they are valid. The filter stays in force.
void TTaskForm::EditFindChange()
{
    const QString text = EditFind->text().trimmed();
    if (text.isEmpty() || !TableTask->Active() || !PostPending())
        return;
    const int sort = ComboBoxSort->currentIndex();
    try {
        if (sort == SortDate || sort == SortAssigned) {
            if (!IsValidDateText(text))
                return;
            TableTask->FindNearest({ShortTextToDate(text)});
        } else {
            TableTask->FindNearest({text.toUpper()});
        }
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
    SyncGridToTable();
}

// With no current cell the due date column is assumed, which lets the day keys work in an empty
// list.
int TTaskForm::SelectedColumn() const
{
    return DBGrid1->currentIndex().isValid() ? DBGrid1->currentIndex().column() : ColDate;
}

void TTaskForm::SelectColumn(int column)
{
    const int row = DBGrid1->currentIndex().isValid() ? DBGrid1->currentIndex().row()
                                                      : DSTask->CurrentRow();
    if (row >= 0)
        DBGrid1->setCurrentIndex(DSTask->index(row, column));
}

// Makes the current row ready for a field to be set. A row already in edit or insert is kept, so
// several key presses gather in one change; an empty list gets a new row, filled by
// TableNewRecord.
void TTaskForm::EnsureRow()
{
    if (TableTask->State() != TDataSetState::Browse)
        return;
    if (TableTask->IsEmpty())
        TableTask->Insert();
    else
        TableTask->Edit();
}

// Fills a new row from the filters in force, so that it belongs to the list it was started in. The
// due date stays empty when no valid date filter is set.
void TTaskForm::TableNewRecord(TTable &table)
{
    // The clock is read once, so that ASSIGNED and CREATED belong to the same moment even around
    // midnight. CREATED holds the time of day: 09:30 gives 34,200,000.
    const QDateTime now = BookNow();
    TTable &shared = *PracticeData().Task;
    if (!shared.Active())
        shared.Open();
    AssignSyncKey(table, shared);
    Field(table, "DONE").SetAsString(QStringLiteral("N"));
    Field(table, "REMINDER").SetAsString(QStringLiteral("N"));
    Field(table, "PATIENT").SetAsString(MaskEditPatient->text().trimmed().toUpper());
    Field(table, "EMPLOYEE").SetAsString(MaskEditEmployee->text().trimmed().toUpper());
    Field(table, "AUTHOR").SetAsString(CurrentEmployee);
    Field(table, "ASSIGNED").SetAsDate(now.date());
    QDate due;
    if (DueDateFilter(due))
        Field(table, "DATE").SetAsDate(due);
    Field(table, "CREATED").SetAsInteger(TTaskRules::MillisecondsSinceMidnight(now));
}

// Shows the reason, puts the grid on the column at fault and leaves by Abort, which stops the
// post. PostPending catches the EAbort without a second message.
void TTaskForm::Refuse(const QString &message, int column)
{
    TranslatedMessageDlg(message, mtError, mbOK);
    SelectColumn(column);
    Abort();
}

// Only a changed row is marked; a new one is not. An unknown employee or patient stops the post
// here, while an empty description is handled by PostPending before Post is called. The marking
// done by BitBtnDeleteClick passes through here as well.
void TTaskForm::TableBeforePost(TTable &table)
{
    if (table.State() == TDataSetState::Edit)
        TTaskRules::MarkChanged(table);
    const TTaskFault fault = TTaskRules::Apply(table);
    if (fault == TTaskFault::InvalidEmployee)
        Refuse(TTaskRules::FaultMessage(fault), ColEmployee);
    if (fault == TTaskFault::InvalidPatient)
        Refuse(TTaskRules::FaultMessage(fault), ColPatient);
}

// Answers true when no change is left pending, so the caller may move, reload or close; false
// means that the row is still in edit and the reason has been shown. True does not prove that
// anything was saved: a row with an empty description is cancelled and also answers true.
bool TTaskForm::PostPending()
{
    TTable &task = *TableTask;
    if (!task.Active() || task.State() == TDataSetState::Browse)
        return true;
    if (AutoFill.PanelAutoFill->isVisible())
        AutoFill.PanelAutoFill->hide();
    try {
        if (Field(task, "TASK").AsString().trimmed().isEmpty()) {
            // A row started by the keys in an empty list goes silently; a stored task
            // keeps its row and loses only the change.
            if (task.State() == TDataSetState::Edit)
                TranslatedMessageDlg(TTaskRules::FaultMessage(TTaskFault::MissingDescription),
                                     mtError, mbOK);
            task.Cancel();
            return task.State() == TDataSetState::Browse;
        }
        task.Post();
    } catch (const EAbort &) {
        return false;
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
        return false;
    }
    return true;
}

// Switches DONE between Y and N. In an empty list EnsureRow starts a row, and when completed tasks
// are hidden PostPending drops it again for want of a description.
void TTaskForm::BitBtnCompletedClick()
{
    if (!TableTask->Active())
        return;
    SelectColumn(ColDate);
    try {
        EnsureRow();
        const TField done = Field(*TableTask, "DONE");
        done.SetAsString(done.AsString() == u"Y" ? QStringLiteral("N") : QStringLiteral("Y"));
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
        return;
    }
    // With completed tasks hidden the change is posted at once, so the filter can take the row out
    // of the list. With them shown it stays pending, and a second press can still undo it.
    if (!CheckBoxCompleted->isChecked())
        PostPending();
}

// Shifts the due date of the current row and leaves it in edit, so repeated keys need no post
// each. A task without a date gets today whatever the direction; 31 January plus 1 gives 1
// February.
void TTaskForm::MoveDueDate(int days)
{
    if (!TableTask->Active())
        return;
    try {
        EnsureRow();
        const TField date = Field(*TableTask, "DATE");
        date.SetAsDate(date.IsNull() ? Today() : date.AsDate().addDays(days));
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
}

// Offers the patient or employee list for the current cell and does nothing in other columns. The
// scratch edit only hands the present code to the list; the result is read from the row on which
// the shared table stands after the pick.
void TTaskForm::PickIntoColumn()
{
    const int column = SelectedColumn();
    if (column != ColEmployee && column != ColPatient)
        return;
    const bool patient = column == ColPatient;
    QLineEdit scratch;
    scratch.setText(Field(*TableTask, patient ? "PATIENT" : "EMPLOYEE").AsString());
    if (PickFromRegisteredList(patient ? 70 : 5, &scratch) != PickAccepted)
        return;
    TFileForm &data = PracticeData();
    try {
        // The row goes into edit only after a pick is accepted, so a cancelled list leaves no
        // pending change. A patient brings CLIENT and CLIENTTYPE along, to keep the three fields
        // in step.
        EnsureRow();
        if (patient) {
            Field(*TableTask, "PATIENT").SetAsString(Field(*data.Patient, "CODE").AsString());
            Field(*TableTask, "CLIENT").SetAsString(Field(*data.Patient, "CLIENT").AsString());
            Field(*TableTask, "CLIENTTYPE")
                .SetAsString(Field(*data.Patient, "CLIENTTYPE").AsString());
        } else {
            Field(*TableTask, "EMPLOYEE")
                .SetAsString(Field(*data.Employee, "EMPLOYEE").AsString());
        }
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
}

void TTaskForm::BitBtnNewClick()
{
    if (!PostPending())
        return;
    TFreshWindow<TTaskDetailForm> detail;
    try {
        detail = FreshLocalisedWindow<TTaskDetailForm>();
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
        return;
    }
    QDate due;
    // Always set, even without a date filter: an invalid date tells the detail window to leave the
    // due date empty, whereas an unset value would make it today.
    detail->NewDueDate = DueDateFilter(due) ? due : QDate();
    detail->NewTask(QString(), MaskEditEmployee->text().trimmed(), nullptr,
                    MaskEditPatient->text().trimmed());
    detail.Reset();
    // The task was added through another clone, so this list has to be read again to show it.
    DSTask->Reload();
    SyncGridToTable();
}

void TTaskForm::BitBtnDetailClick()
{
    // The order of the tests matters: PostPending may cancel a new row and leave the list empty,
    // so HasRecord is asked after it.
    if (!TableTask->Active() || !PostPending() || !TableTask->HasRecord())
        return;
    // The detail window works on its own clone and is told the record by number; this table's
    // cursor is of no use to it.
    const qint64 recno = TableTask->RecNo();
    TFreshWindow<TTaskDetailForm> detail;
    try {
        detail = FreshLocalisedWindow<TTaskDetailForm>();
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
        return;
    }
    detail->EditTask(recno);
    detail.Reset();
    try {
        TableTask->Refresh();
        DSTask->Reload();
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
    SyncGridToTable();
}

// Removes the current task after a confirmation. A row not yet stored is just cancelled, and
// changes pending on a stored row are given up before it is deleted.
void TTaskForm::BitBtnDeleteClick()
{
    TTable &task = *TableTask;
    if (!task.Active() || (!task.HasRecord()))
        return;
    if (TranslatedMessageDlg(QStringLiteral("Delete task?"), mtConfirmation,
                             mbYes | mbNo | mbCancel) != mrYes)
        return;
    try {
        if (task.State() == TDataSetState::Insert) {
            task.Cancel();
            return;
        }
        if (task.State() == TDataSetState::Edit)
            task.Cancel();
        // A task with a PILOT_ID is kept and marked: with PILOT_ID 17 the row gets PILOT_STAT 2
        // and disappears through FilterText, with 0 it is really deleted.
        if (Field(task, "PILOT_ID").AsInteger() != 0) {
            task.Edit();
            Field(task, "PILOT_STAT").SetAsInteger(2);
            task.Post();
        } else {
            task.Delete();
        }
    } catch (const EAbort &) {
        // The marking is a post and can be refused by TableBeforePost, which has already shown
        // why; cancelling keeps the table from staying in edit.
        if (task.State() != TDataSetState::Browse)
            task.Cancel();
    } catch (const EDatabaseError &error) {
        if (task.State() != TDataSetState::Browse)
            task.Cancel();
        ShowError(error.Message());
    }
}

// Clears all filters with a single reload at the end. The sort order and the search text stay as
// they are.
void TTaskForm::BitBtnResetClick()
{
    m_settingUp = true;
    MaskEditPatient->clear();
    MaskEditEmployee->clear();
    MaskEditDate->setText(BlankDate);
    CheckBoxCompleted->setChecked(false);
    m_settingUp = false;
    MaskEditPatient->setFocus();
    SetData();
}

void TTaskForm::SpeedButtonPatientClick()
{
    if (PickFromRegisteredList(70, MaskEditPatient) != PickAccepted)
        return;
    // setText leaves the edit unmodified, so its editingFinished handler would see nothing new;
    // the reload is therefore asked for below.
    MaskEditPatient->setText(Field(*PracticeData().Patient, "CODE").AsString());
    MaskEditEmployee->setFocus();
    SetData();
}

void TTaskForm::SpeedButtonEmployeeClick()
{
    if (PickFromRegisteredList(5, MaskEditEmployee) != PickAccepted)
        return;
    MaskEditEmployee->setText(Field(*PracticeData().Employee, "EMPLOYEE").AsString());
    MaskEditDate->setFocus();
    SetData();
}

// Handles key presses only. [Ctrl]+[Enter] is tested first because it holds for every watched
// control; the keys after the DBGrid1 test belong to the grid alone. Answering true keeps a
// handled key from its control.
bool TTaskForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return TMdiChildForm::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        && (key->modifiers() & Qt::ControlModifier)) {
        BitBtnCompletedClick();
        return true;
    }
    if (watched == MaskEditPatient && key->key() == Qt::Key_F5) {
        SpeedButtonPatientClick();
        return true;
    }
    if (watched == MaskEditEmployee && key->key() == Qt::Key_F5) {
        SpeedButtonEmployeeClick();
        return true;
    }
    if (watched != DBGrid1)
        return TMdiChildForm::eventFilter(watched, event);
    const bool shift = key->modifiers() & Qt::ShiftModifier;
    if (key->key() == Qt::Key_Escape && AutoFill.PanelAutoFill->isVisible()) {
        AutoFill.PanelAutoFill->hide();
        return true;
    }
    if (key->key() == Qt::Key_F5) {
        PickIntoColumn();
        return true;
    }
    // "+" and "-" move the date only in the due date column; elsewhere they, and the shifted
    // arrows, go on to the grid.
    if (SelectedColumn() == ColDate) {
        if ((shift && key->key() == Qt::Key_Up) || key->text() == u"+") {
            MoveDueDate(1);
            return true;
        }
        if ((shift && key->key() == Qt::Key_Down) || key->text() == u"-") {
            MoveDueDate(-1);
            return true;
        }
    }
    return TMdiChildForm::eventFilter(watched, event);
}

// A refused post keeps the window open with the row still in edit. Otherwise the table is closed,
// which makes FormSetup open it afresh the next time.
void TTaskForm::closeEvent(QCloseEvent *event)
{
    if (!PostPending()) {
        event->ignore();
        return;
    }
    TableTask->Close();
    AutoFill.PanelAutoFill->hide();
    HideMDIChild(this, event);
    if (!IsMDIChild(this))
        QWidget::closeEvent(event);
}

// Six columns get a tenth of the width each and the description takes what is left beside the
// check column: at 740 wide with a check column of 20, 740 - 20 - 6 * 74 = 276. In a narrow window
// it still keeps a tenth.
void TTaskForm::SizeColumns()
{
    QHeaderView *header = DBGrid1->horizontalHeader();
    const int usable = DBGrid1->viewport()->width();
    const int tenth = usable / 10;
    const int check = qMax(20, header->sectionSizeHint(ColDone) / 2);
    header->resizeSection(ColDone, check);
    for (int column = ColEmployee; column <= ColAssigned; ++column)
        header->resizeSection(column, tenth);
    header->resizeSection(ColDate, tenth);
    header->resizeSection(ColTask, qMax(tenth, usable - check - 6 * tenth));
}

void TTaskForm::resizeEvent(QResizeEvent *event)
{
    TMdiChildForm::resizeEvent(event);
    SizeColumns();
}

void TTaskForm::ShowError(const QString &message)
{
    TranslatedMessageDlg(message, mtError, mbOK);
}

// Puts the grid on the table's current row. The column is noted first and restored afterwards,
// since the keys act on the selected column and a row change should not alter it.
void TTaskForm::SyncGridToTable()
{
    const int column = SelectedColumn();
    const int row = m_gridLink.SelectCurrentRow(DBGrid1, DSTask);
    if (row >= 0)
        DBGrid1->setCurrentIndex(DSTask->index(row, column));
}

// Follows the user's move in the grid with the table cursor. The row test ends the circle with
// SyncGridToTable, whose own selection change arrives here with both sides already equal.
void TTaskForm::SyncTableToGrid()
{
    const QModelIndex current = DBGrid1->currentIndex();
    if (!current.isValid() || current.row() == DSTask->CurrentRow())
        return;
    // The row being left must be posted before the cursor moves. If that is refused, the selection
    // goes back to the row still in edit.
    if (!PostPending()) {
        SyncGridToTable();
        return;
    }
    m_gridLink.MoveCursorToGrid(DBGrid1, DSTask);
}
