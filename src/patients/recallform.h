#pragma once

#include "framework/autofill.h"
#include "framework/mdichildform.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TFieldBinder;
class TMaskEdit;
class TTable;

// "Reminders" (registry number 72): enters and edits reminders, recalls and patient alerts.
// Works on a cursor of its own over Recall. Callers ensure the window, call FormSetup, then
// either BitBtnNewClick and fill CLIENT, PATIENT and EMPLOYEE of TableRecall, or move
// TableRecall to a record number and call TableRecallAfterScroll.
class TRecallForm : public TMdiChildForm
{
    Q_OBJECT

public:
    explicit TRecallForm(QWidget *parent = nullptr);
    ~TRecallForm() override;

    void FormSetup();
    // Refreshes the date, type and patient name shown for the current reminder.
    void TableRecallAfterScroll();
    void BitBtnNewClick();
    void BitBtnDeleteClick();
    void BitBtnSearchClick();
    void BitBtnOKClick();
    void BitBtnCancelClick();
    // Writes what the controls hold and posts a pending edit; false when the save rule
    // refused it (its message was shown) or the post failed. The row then stays in edit.
    bool PostRecall();
    // Puts the reminder into edit, or starts one when there is none; false when refused.
    bool EditOrInsert();

    // The patient, employee and billing-code pick lists ([F5] and the list buttons).
    void PickPatient();
    void PickEmployee();
    void PickProcedure();
    void PatientExit();
    void ProcedureExit();
    void SpellClick();

    TTable *TableRecall; // owned
    TFieldBinder *DSRecall; // over TableRecall

    QLineEdit *DBEditPatient;
    QPushButton *SpeedButtonPatient;
    QLabel *LabelPatientName;
    TMaskEdit *MaskEditDate;
    QToolButton *SpeedButtonDate;
    QToolButton *SpinButtonDateUp;
    QToolButton *SpinButtonDateDown;
    QLineEdit *DBEditEmployee;
    QPushButton *SpeedButtonEmployee;
    QLineEdit *DBEditProcedure;
    QPushButton *SpeedButtonProcedure;
    QLineEdit *DBEditDesc;
    QComboBox *ComboBoxType;
    QPlainTextEdit *DBMemoNotes;
    QPushButton *BitBtnCopy;
    QPushButton *BitBtnCut;
    QPushButton *BitBtnPaste;
    QPushButton *BitBtnSpell;
    QToolButton *NavFirst;
    QToolButton *NavPrior;
    QToolButton *NavNext;
    QToolButton *NavLast;
    QPushButton *BitBtnNew;
    QPushButton *BitBtnDelete;
    QPushButton *BitBtnSearch;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnHelp;
    TAutoFillPanel AutoFill;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void TableRecallBeforePost(TTable &table);
    void TableRecallNewRecord(TTable &table);
    void WriteDateAndType();
    void ShowPatientName();
    void Navigate(int step);
    void DateChanged();
    void TypeChosen(int index);
    void ShowError(const QString &message);

    bool m_loading = false;
};

// The registered window (number 72); null until it is created.
extern TRecallForm *RecallForm;

// The registered window on a new reminder of the patient row (its CLIENT and CODE) for the
// employee, the date focused.
void OpenNewRecall(TTable &patient, const QString &employee);
// The registered window on the reminder of that record number.
void OpenRecallRecord(qint64 recordNumber);
