#pragma once

#include "patients/patientpage.h"

#include <QList>
#include <QPointer>

#include <memory>

class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class TDBGrid;
class TPatientForm;
class TTable;
class TTableModel;

// "&Visits" of the patient file: the patient's visits, oldest first, with the summary of the
// one selected (complaint, diagnoses and vital signs; notes and plan), and the EMR's views
// of it, its print and the immunization history; below them every note of the patient,
// newest first.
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
    void DBGridPVNotesDblClick();
    // Fills the two summary memos from the visit the table stands on.
    void TableVisitAfterScroll();

    TTable *TableVisit; // not owned: the patient file's
    TTable *TableImm;   // owned, opened only while the immunization history is shown
    TTable *TableNotesHistory; // owned, a cursor over NotesHistory for the note list
    TTableModel *DSVisit;
    TDBGrid *DBGridEMR;
    QPlainTextEdit *MemoVisitDiagnosis;
    QPlainTextEdit *MemoVisitPlan;
    QTableWidget *DBGridPVNotes;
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
    void LoadNotes();
    void LoadNotesGrid();

    TPatientForm *m_form; // not owned: the parent window
    QPointer<TTable> m_patient; // not owned
    std::unique_ptr<TTable> m_employee; // for the note list's provider names
    QList<qint64> m_noteRecnos;
    bool m_syncing = false;
};
