#pragma once

#include "emr/emrpanel.h"
#include "emr/planworktables.h"

#include <QPointer>

class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QToolButton;
class TBillingForm;
class TFieldBinder;

// Assessment and plan: the visit's diagnoses and procedures in two grids of eight rows
// (their work rows and rules in TPlanWorkTables), the assessment and plan notes, the default
// diagnoses, the problem list, printing and signing the encounter, and billing the visit at
// once ("Create Bill &Now") or later.
class TPlanPanel : public TEMRPanel
{
    Q_OBJECT

public:
    explicit TPlanPanel(TEMRVisitContext &form);

    void Prepare() override { EnterPlanPanel(); }
    bool Save() override { return PanelPlanSave(); }
    QList<TTable *> OwnTables() const override;
    // Cursors the Bill Now guarantor-lock check opens and closes on each use.
    TTable *TablePatientLockCheck; // owned
    TTable *TableClient;           // owned

    void EnterPlanPanel();
    bool PanelPlanSave();
    void LoadPlanDiagnoses();
    void LoadPlanProcedures();
    void SavePlanDiagnoses();
    void SavePlanProcedures();
    // Throw ECodeNotFound for the first code not on file, after saying so.
    void ValidatePlanDiagnoses();
    void ValidatePlanProcedures();
    QString DiagnosisDescription(const QString &code);
    QString BillingCodeDescription(const QString &code);
    // A cell of a plan grid typed into (the grid's row and column): the work row takes the
    // text and is stored by its rule.
    void DBGridDiagnosisCellEdited(int row, const QString &text);
    void DBGridProcedureCellEdited(int row, int column, const QString &text);
    void DBGridDiagnosisEditButtonClick();
    void DBGridProcedureEditButtonClick();
    void SpeedButtonPlanDxClick();
    void SpeedButtonPlanCPTClick();
    void ButtonReadDefaultDxClick();
    void ButtonMakeDefaultDxClick();
    void Button4Click();
    void ButtonPlanBillLaterClick(bool fromNavigation = false);
    void ButtonPlanBillNowClick();
    void ButtonPlanOKClick();
    void ButtonPlanPrintClick();
    void ButtonSignFormClick();
    void ButtonPlanCancelClick();
    void SpeedButtonPlanPickClick();
    void SpeedButtonAssessmentClick();
    void ProcInsPopBtnClick();
    void Button38Click(); // the E/M calculator
    TPlanWorkTables Plan; // TableDiagnosis and TableProcedure
    QString PlanProcDiagCarry;
    QGroupBox *GroupBoxDx;
    QGroupBox *GroupBoxCPT;
    QTableWidget *DBGridDiagnosis;
    QTableWidget *DBGridProcedure;
    QToolButton *SpeedButtonPlanDx;
    QToolButton *SpeedButtonPlanCPT;
    QPlainTextEdit *DBMemoAssessment;
    QPlainTextEdit *DBMemoPlan;
    QToolButton *SpeedButtonAssessment;
    QToolButton *SpeedButtonPlanPick;
    QPushButton *ButtonMakeDefaultDx;
    QPushButton *ButtonReadDefaultDx;
    QPushButton *Button4; // "Add to Problem List"
    QPushButton *AssessInsPopBtn;
    QPushButton *Button38; // "Evaluation & Management"
    QPushButton *ProcInsPopBtn;
    QPushButton *ButtonPlanPrint;
    QPushButton *ButtonPlanSign;
    QPushButton *ButtonPlanOK;
    QPushButton *ButtonPlanCancel;
    QPushButton *ButtonPlanBillNow;
    QPushButton *ButtonPlanBillLater;
    TFieldBinder *DSPlan;
    // The transaction-entry window the last "Create Bill &Now" opened.
    QPointer<TBillingForm> BillNowWindow;

private:
    void ShowPlanGrids();
    // Signing and printing read the stored visit: the plan's typing posted first; false
    // when it could not be (said).
    bool StorePlanEdits();
};
