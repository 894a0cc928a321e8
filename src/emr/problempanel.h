#pragma once

#include "emr/emrpanel.h"

#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QToolButton;
class TFieldBinder;
class TTable;

// The problem list and the allergy list (in a vision practice the ocular problems) on one
// panel, edited in its grid; the frame's bar shows their critical entries in red.
class TProblemPanel : public TEMRPanel
{
    Q_OBJECT

public:
    explicit TProblemPanel(TEMRVisitContext &form);

    void SpeedButtonAllergyClick();
    void SpeedButtonProblemClick(int tag = 7);
    // The problem list (kind 7) or the allergy list (kind 5).
    void ShowProblemPanel(int kind);
    // Red and bold for the allergy and problem buttons of a patient with a critical entry
    // (resolved ones too); the table is left on the problems' range.
    void MarkCriticalEntries();
    void TableProblemNewRecord(TTable &table);
    void TableProblemBeforeEdit(TTable &table);
    void TableProblemBeforePost(TTable &table);
    void TableProblemAfterCancel(TTable &table);
    // The grid's current row: the problem table goes to it (-1: none).
    void DBGridProblemSelect(int row);
    // A cell typed into: the row is inserted or edited, the field set through its text
    // event and the row posted; false when the edit guard refused it.
    bool DBGridProblemCellEdited(int row, int column, const QString &text);
    void DBGridProblemEditButtonClick();
    // Shift+Up (and "+") or Shift+Down ("-") in the date columns.
    void StepProblemDate(bool up);
    void DBGridProblemDblClick();
    void ButtonProblemNewClick();
    void ButtonProblemDeleteClick();
    void ButtonProblemOKClick();
    void ButtonProblemCancelClick();
    void ButtonProblemSpellClick();
    void SpeedButtonProblemDictateClick();
    void LoadProblemGrid();
    // "P" problems, "A" allergies (or ocular problems), or empty; the kind a new row of the
    // problem table takes.
    QString ProblemKind;
    QLabel *LabelTitle;
    QTableWidget *DBGridProblem;
    QPlainTextEdit *DBMemoProblem;
    QToolButton *SpeedButtonProblemDictate;
    QPushButton *ButtonProblemSpell;
    QPushButton *ButtonProblemNew;
    QPushButton *ButtonProblemDelete;
    QPushButton *ButtonProblemOK;
    QPushButton *ButtonProblemCancel;
    TFieldBinder *DSProblem;

private:
    void SetProblemColumnCaptions(const QString &desc, bool resolvedVisible);
    void RangeProblems();
    bool PrepareProblemRow();

    TTable *const TableProblem; // the frame's, not owned
    TTable *const TableAllergy; // the frame's, not owned
};
