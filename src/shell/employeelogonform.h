#pragma once

#include "shell/signonform.h"

#include <functional>

class QShowEvent;

// The sign-on at start-up and after another practice is opened ("Logon Form"): a fixed
// dialog centred on the screen. The password is asked only while the practice's security
// is on; inactive employees cannot sign on.
class TEmployeeLogonForm : public TSignOnForm
{
    Q_OBJECT

public:
    explicit TEmployeeLogonForm(QWidget *parent = nullptr);

    // Nobody is signed on until this window signs someone on.
    void FormCreate();
    void FormShow();

    // Shows the employee's due task reminders (the main window's first show asks).
    static void CheckTaskReminders(const QString &employee);

protected:
    void showEvent(QShowEvent *event) override;
};

// The task reminder check belongs to the appointment book, which installs it at start-up;
// without one CheckTaskReminders does nothing. An empty check removes it.
using TTaskReminderCheck = std::function<void(const QString &employee)>;
void SetTaskReminderCheck(TTaskReminderCheck check);

// Created once at start-up, lives for the run.
extern TEmployeeLogonForm *EmployeeLogonForm;

// Opens the practice's working tables again when the data module's Employee is closed.
void EnsureEmployeeTableOpen();
