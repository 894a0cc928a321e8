#pragma once

#include "framework/gridcursorlink.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QTableView;
class TTableModel;

// "List Employees": the one list of employees and providers. It shows the data module's
// Employee table itself, so after a pick the shared table stands on the chosen row. As a
// pick list it ends with 13 (a row accepted) or 0; opened with EditOnAccept it is the
// entry to the employee file.
class TEmployeeList : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ResultPicked = 13;
    // The sort orders of the "Sort by" box, as LIST0 remembers them.
    static constexpr int SortByCode = 0;
    static constexpr int SortByName = 1;

    explicit TEmployeeList(QWidget *parent = nullptr);
    ~TEmployeeList() override;

    // Shows the list modally and answers ResultCode.
    int ShowModal();
    // Hides "&New", "&Edit" and "&Delete" and shortens the frame around the grid, as the
    // pick uses that must not lead into the employee file do.
    void HideEditButtons();

    void FormShow();
    void FormClose();
    void BitBtnOKClick();
    void BitBtnCancelClick();
    void BitBtnEditClick();
    void BitBtnNewClick();
    void BitBtnDeleteClick();
    void CheckBoxShowInactiveClick();
    // Positions the table on the nearest key at or after the find text, in the order
    // selected.
    void EditFindChange();
    void ComboBoxSortChange();

    int ResultCode = 0;
    QString PickedCode;
    QString FindText;
    bool EditOnAccept = false;
    // A window closed before the employee file opens from the list (not owned).
    QPointer<QWidget> CloseBeforeEdit;

    QLineEdit *EditFind;
    QPushButton *ButtonFind;
    QComboBox *ComboBoxSort;
    QPushButton *ButtonSort;
    QCheckBox *CheckBoxShowInactive;
    QFrame *PanelGrid;
    QTableView *DBGrid1; // the employees
    TTableModel *DSEmployee; // the grid's data source over FileForm.Employee
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnNew;
    QPushButton *BitBtnEdit;
    QPushButton *BitBtnDelete;
    QPushButton *BitBtnHelp;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void EditOrNew(bool isNew);
    void SelectSortOrder(int order);
    void ApplyShowInactive();
    void FindByCode(const QString &text);
    void FindByName(const QString &text);
    void SyncGridToTable();
    void SyncTableToGrid();

    bool m_closing = false;
    TGridCursorLink m_gridLink;
    bool m_savedEnterAsTab = false;
};

// The registered list (number 5); nullptr until it is created.
extern TEmployeeList *EmployeeList;

// Registers the employee list (5) and the employee file (6) with the form registry and
// makes the list the one the sign-on and security windows pick employees from. Start-up
// calls it once.
void RegisterEmployeeForms();
