#pragma once

#include "framework/autofill.h"
#include "framework/gridcursorlink.h"
#include "framework/mdichildform.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;
class TDBGrid;
class TMaskEdit;
class TTable;
class TTableModel;

// "Tasks" (registry 17): the task list with its filters by patient, employee and due
// date. Lives for the run; FormSetup prepares it at every use.
class TTaskForm : public TMdiChildForm
{
    Q_OBJECT

public:
    // The grid's columns.
    enum TColumn {
        ColDone = 0,
        ColDate,
        ColTask,
        ColEmployee,
        ColPatient,
        ColPriority,
        ColAuthor,
        ColAssigned,
    };
    // The orders of "Sort By:".
    enum TSort { SortDate = 0, SortAssigned, SortEmployee, SortPatient, SortAuthor };

    explicit TTaskForm(QWidget *parent = nullptr);
    ~TTaskForm() override;

    void FormCreate();
    void FormSetup();
    // Applies the filters and the order again and goes to the first row.
    void SetData();

    void BitBtnNewClick();
    void BitBtnDetailClick();
    void BitBtnDeleteClick();
    void BitBtnCompletedClick();
    void BitBtnResetClick();
    void EditFindChange();
    void SpeedButtonPatientClick();
    void SpeedButtonEmployeeClick();
    // The date keys of the "Due Date" column: a day forward or back, today when empty.
    void MoveDueDate(int days);
    // F5 on the "Employee" or "Patient" column: the pick goes into the task.
    void PickIntoColumn();

    // Posts the row in edit under the list's rules; false when it was refused (the
    // reason shown). A row without a description is cancelled: silently when new.
    bool PostPending();
    // The last five columns a tenth of the usable width each, "Due Date" as wide as
    // "Patient", the description the rest.
    void SizeColumns();
    int SelectedColumn() const;
    void SelectColumn(int column);

    TTable *TableTask;   // owned (child object)
    TTableModel *DSTask; // over TableTask
    TDBGrid *DBGrid1; // the tasks
    QLineEdit *MaskEditPatient;
    QPushButton *SpeedButtonPatient;
    QLineEdit *MaskEditEmployee;
    QPushButton *SpeedButtonEmployee;
    QLineEdit *MaskEditDate;
    QToolButton *SpeedButtonNextDay;
    QToolButton *SpeedButtonPrevDay;
    QCheckBox *CheckBoxCompleted;
    QComboBox *ComboBoxSort;
    TMaskEdit *EditFind;
    QPushButton *BitBtnNew;
    QPushButton *BitBtnDetail;
    QPushButton *BitBtnDelete;
    QPushButton *BitBtnCompleted;
    QPushButton *BitBtnReset;
    QPushButton *BitBtnClose;
    TAutoFillPanel AutoFill;

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void TableNewRecord(TTable &table);
    void TableBeforePost(TTable &table);
    QString FilterText() const;
    bool DueDateFilter(QDate &date) const;
    void EnsureRow();
    void Refuse(const QString &message, int column);
    void ShowError(const QString &message);
    void SyncGridToTable();
    void SyncTableToGrid();
    void DueDateChanged();

    TGridCursorLink m_gridLink;
    bool m_settingUp = false;
};

extern TTaskForm *TaskForm; // the registered window (17); null until created
