#pragma once

#include "emr/emrpanel.h"

#include <QList>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// The patient's reminders, from today on or with the past ones.
class TRecallPanel : public TEMRPanel
{
    Q_OBJECT

public:
    explicit TRecallPanel(TEMRForm &form);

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
    QList<qint64> m_recallGridRecnos;
};
