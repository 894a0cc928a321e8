#pragma once

#include <QDialog>


class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// "Patient Alert": shows a patient's due reminders one after another when staff take the
// patient up for an appointment, a bill or a lookup. One window serves the whole run.
class TAlertForm : public QDialog
{
    Q_OBJECT

public:
    explicit TAlertForm(QWidget *parent = nullptr);
    ~TAlertForm() override;

    // The one check every occasion calls, with its kinds: "A" a new appointment, "B" a new
    // bill, "L" a lookup of the patient, "TA" the appointment detail. Shows each reminder of
    // the patient due today or earlier that pops up for the kinds, in date order; one whose
    // "Remove Alert" was ticked is deleted. Shows nothing when none is due.
    static void CheckRecall(const QString &patientCode, const QString &kinds);

    QLabel *LabelCode;
    QLabel *LabelName;
    QPlainTextEdit *Memo1; // the patient's alert text, read only
    QCheckBox *CheckBoxRemove;
    QPushButton *BitBtnOK;

private:
    void ShowCurrent(const QString &patientCode, const QString &memo);
};

// The run's alert window; null until the first alert or EnsureAlertForm.
extern TAlertForm *PatientAlertForm;
TAlertForm *EnsureAlertForm();
