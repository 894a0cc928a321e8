#pragma once

#include "patients/patientpage.h"

#include <QPointer>

class QPlainTextEdit;
class QPushButton;
class TDBGrid;
class TPatientForm;
class TTable;
class TTableModel;

// "&Visits" of the patient file: the patient's visits, oldest first, with the summary of the
// one selected (complaint, diagnoses and vital signs; notes and plan), and the EMR's views
// of it, its print and the immunization history.
class TPatientVisitsPage : public TPatientPage
{
    Q_OBJECT

public:
    explicit TPatientVisitsPage(TPatientForm *form);
    ~TPatientVisitsPage() override;

    void AttachPatient(TTable *patient) override;
    void LoadPage() override;
    void PatientFormClosing() override;

    void BitBtnViewEMRClick();
    void BitBtnImmClick();
    void BitBtnProblemsClick();
    void BitBtnLabsClick();
    void BitBtnVisitPrintClick();
    // Fills the two summary memos from the visit the table stands on.
    void TableVisitAfterScroll();

    TTable *TableVisit; // not owned: the patient file's
    TTable *TableImm;   // owned, opened only while the immunization history is shown
    TTableModel *DSVisit;
    TDBGrid *DBGridEMR;
    QPlainTextEdit *MemoVisitDiagnosis;
    QPlainTextEdit *MemoVisitPlan;
    QPushButton *BitBtnViewEMR;
    QPushButton *BitBtnImm;
    QPushButton *BitBtnProblems;
    QPushButton *BitBtnLabs;
    QPushButton *BitBtnVisitPrint;

private:
    QString PatientCode() const;
    bool HasVisit() const;
    // The checks of the buttons that open a visit: a visit listed and access feature 58.
    bool MayOpenVisit(const QString &emptyMessage);
    void SyncTableToGrid();
    void SyncGridToTable();

    TPatientForm *m_form; // not owned: the parent window
    QPointer<TTable> m_patient; // not owned
    bool m_syncing = false;
};
