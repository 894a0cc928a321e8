#pragma once

#include "patients/patientpage.h"

#include <QDate>
#include <QPointer>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class TDBGrid;
class TTable;
class TTableModel;

// The "&Reminders" tab of the patient file: the patient's reminders from today on (or all
// of them with "&Include Past Dates"), opened in the Reminders window to add or edit.
class TPatientRecallPage : public TPatientPage
{
    Q_OBJECT

public:
    explicit TPatientRecallPage(QWidget *parent = nullptr);
    ~TPatientRecallPage() override;

    void AttachPatient(TTable *patient) override;
    void LoadPage() override;

    void BitBtnNewRecallClick();
    void BitBtnEditRecallClick();

    TTable *TableRecall; // owned, a cursor over Recall
    TTableModel *DSRecall;
    TDBGrid *DBGridRecall;
    QCheckBox *CheckBoxPastDates;
    QPlainTextEdit *DBMemoRecallNote;
    QPushButton *BitBtnNewRecall;
    QPushButton *BitBtnEditRecall;

private:
    QString PatientCode() const;
    void ShowCurrent();
    void SyncTableToGrid();
    void SyncGridToTable();

    QPointer<TTable> m_patient; // not owned
    bool m_syncing = false;
};
