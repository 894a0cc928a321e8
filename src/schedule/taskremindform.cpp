/*
 * Shows a due task in a small modal window and lets the user go on to its details.
 * ShowDueReminders starts the check, which moves the task table to each due row and calls back;
 * ShowModal then fills the fields from that row and runs the dialog. The table's position is the
 * only link between the check and the window, so nothing may move it before FormShow has read it.
 */
#include "schedule/taskremindform.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "framework/dialogseam.h"
#include "framework/dateroutines.h"
#include "framework/formregistry.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "schedule/bookclock.h"
#include "schedule/taskdetailform.h"
#include "schedule/taskreminders.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TTaskRemindForm *TaskRemindForm = nullptr;

TTaskRemindForm::TTaskRemindForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TaskRemindForm"));
    setWindowTitle(QStringLiteral("Task Reminder"));
    EditTask = Named<QLineEdit>(this, "EditTask");
    EditEmployee = Named<QLineEdit>(this, "EditEmployee");
    EditDate = Named<QLineEdit>(this, "EditDate");
    EditPatient = Named<QLineEdit>(this, "EditPatient");
    for (QLineEdit *edit : {EditTask, EditEmployee, EditDate, EditPatient})
        edit->setReadOnly(true);
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnEdit = NamedButton(this, "BitBtnEdit", QStringLiteral("&Edit Task Detail"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Task Description"), EditTask);
    form->addRow(QStringLiteral("Provider"), EditEmployee);
    form->addRow(QStringLiteral("Due Date"), EditDate);
    form->addRow(QStringLiteral("Patient"), EditPatient);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtnOK);
    buttons->addWidget(BitBtnEdit);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(BitBtnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtnEdit, &QPushButton::clicked, this, &TTaskRemindForm::BitBtnEditClick);
}

TTaskRemindForm::~TTaskRemindForm()
{
    // Clears the global only when it points to this instance, so destroying another instance
    // leaves the registered window reachable.
    if (TaskRemindForm == this)
        TaskRemindForm = nullptr;
}

void TTaskRemindForm::ShowDueReminders(const QString &employee)
{
    // Sign-on goes on without reminders when the data module or its task table does not exist.
    if (!FileForm || !FileForm->Task)
        return;
    try {
        // The window is ensured for each reminder, not once for the whole check. A database error
        // ends the remaining reminders and is shown to the user.
        TTaskReminders::Check(*FileForm->Task, employee, BookNow(), [] {
            EnsureRegisteredForm(66);
            if (TaskRemindForm)
                TaskRemindForm->ShowModal();
        });
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

void TTaskRemindForm::ShowModal()
{
    // Set up before the modal loop rather than when shown: a dialog the seam answers is
    // never shown.
    FormShow();
    ExecModalDialog(*this);
}

void TTaskRemindForm::FormShow()
{
    TTable &task = *PracticeData().Task;
    // A closed table or one without a current row gives empty fields; no field is read in that
    // case.
    const bool hasRow = task.Active() && task.HasRecord();
    const auto text = [&](const char *name) {
        return hasRow ? task.FieldByName(QLatin1String(name)).AsString() : QString();
    };
    EditTask->setText(text("TASK"));
    EditEmployee->setText(text("EMPLOYEE"));
    EditDate->setText(
        hasRow ? DateToShortText(task.FieldByName(QStringLiteral("DATE")).AsDate()) : QString());
    EditPatient->setText(text("PATIENT"));
    BitBtnOK->setFocus();
}

void TTaskRemindForm::BitBtnEditClick()
{
    TTable &task = *PracticeData().Task;
    try {
        // A database error while creating the detail window returns before accept, so the reminder
        // stays open.
        EnsureRegisteredForm(63);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    if (TaskDetailForm) {
        // The detail window needs its source table set before it is shown, because it works on the
        // row this table stands on.
        TaskDetailForm->SourceTable = &task;
        TaskDetailForm->ShowModal();
        try {
            task.Refresh();
        } catch (const EDatabaseError &) {
            // The walk reads each task again before it reminds.
        }
    }
    // Closing the reminder lets the check move on to the next task, whether or not a detail window
    // was available.
    accept();
}
