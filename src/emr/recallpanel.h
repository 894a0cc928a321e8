/*
 * Declares the reminder panel, whose table cursor, date filter and grid work together: the check
 * box sets the cursor's range, and the grid is loaded from it.
 */
#pragma once

#include "emr/emrpanel.h"

#include <QList>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class TTable;
class QTableWidget;

// The patient's reminders, from today on or with the past ones.
class TRecallPanel : public TEMRPanel
{
    Q_OBJECT

public:
    explicit TRecallPanel(TEMRVisitContext &form);

    void OpenTables() override;
    QList<TTable *> OwnTables() const override;
    TTable *TableRecall; // owned

    void SpeedButtonRecallClick();
    void CheckBoxRecallClick();
    void ButtonRecallNewClick();
    void ButtonRecallEditClick();
    void ButtonRecallOKClick();
    void LoadRecallGrid();
    QTableWidget *DBGridRecall;
    QPlainTextEdit *DBMemoRecall;
    QCheckBox *CheckBoxRecall;
    QPushButton *ButtonRecallNew;
    QPushButton *ButtonRecallEdit;
    QPushButton *ButtonRecallOK;
    QPushButton *ButtonRecallCancel;

private:
    // Record numbers behind the grid's rows, refilled with each load and used for following the
    // grid.
    QList<qint64> m_recallGridRecnos;
};
