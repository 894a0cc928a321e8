#pragma once

#include "emr/emrpanel.h"

#include <QList>

#include <memory>

class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class TTable;

// The patient's earlier visits with their complaint, diagnoses, vital signs, notes and plan.
class TPastVisitsPanel : public TEMRPanel
{
    Q_OBJECT

public:
    explicit TPastVisitsPanel(TEMRVisitContext &form);

    void OpenTables() override;
    QList<TTable *> OwnTables() const override;
    TTable *TablePastVisit; // owned

    bool Save() override;

    void SpeedButtonPastVisitsClick();
    // The vital signs of the past visit under the cursor; empty for an empty list.
    QString GetPastVisitVitals();
    bool TablePastVisitFilterRecord(TTable &table);
    void TablePastVisitCalcFields(TTable &table);
    void TablePastVisitAfterScroll();
    void ButtonViewDetailClick();
    void ButtonPrintVisitClick();
    void DBGridPVNotesDblClick();
    void Button12Click();
    void LoadPastVisitGrid();
    // The cursors of the panel's own let go, so the next use opens them on its practice.
    void CloseCursors();
    QTableWidget *DBGridEMR;
    QPlainTextEdit *MemoDiagnosis;
    QPlainTextEdit *MemoPlan;
    QTableWidget *DBGridPVNotes;
    QPushButton *ButtonViewDetail;
    QPushButton *ButtonPrintVisit;
    QPushButton *Button12; // "OK"
    QList<qint64> m_pvNotesGridRecnos;

private:
    QList<qint64> m_pastVisitGridRecnos;
    // Cursors of the panel's own: the diagnoses and the notes of a past visit. Made at their
    // first use, let go when the screen closes.
    std::unique_ptr<TTable> m_notesDiagnosis;
    std::unique_ptr<TTable> m_visitNotes;
};
