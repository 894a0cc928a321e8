#pragma once

#include <QDialog>


class QLineEdit;
class QPushButton;

// "Task Reminder" (registry 66): the task FileForm.Task stands on, read-only, shown
// modally by the sign-on's reminder check. There is no snooze: completing the task or
// switching its reminder off in the detail window dismisses it for good.
class TTaskRemindForm : public QDialog
{
    Q_OBJECT

public:
    explicit TTaskRemindForm(QWidget *parent = nullptr);
    ~TTaskRemindForm() override;

    // The sign-on's reminder check: each of the employee's tasks due now, one after the
    // other, on the registered window.
    static void ShowDueReminders(const QString &employee);

    // Shows the current task modally.
    void ShowModal();
    void FormShow();
    void BitBtnEditClick();

    QLineEdit *EditTask;
    QLineEdit *EditEmployee;
    QLineEdit *EditDate;
    QLineEdit *EditPatient;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnEdit;
};

extern TTaskRemindForm *TaskRemindForm; // the registered window (66); null until created
