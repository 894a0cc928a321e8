#pragma once

#include "framework/gridcursorlink.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class TDBGrid;
class TTableModel;

// "Reminder List": picks a reminder from the data module's Recall table, which then stands
// on the chosen row. Created for each search and released by its caller.
class TRecallList : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ResultPicked = 13;
    // The orders of "&Sort by:", as LIST8 remembers them.
    static constexpr int SortByGuarantor = 0;
    static constexpr int SortByPatient = 1;

    explicit TRecallList(QWidget *parent = nullptr);

    int ShowModal();
    void FormShow();
    void FormClose();
    void BitBtnOKClick();
    // Goes to the nearest reminder of the guarantor or patient typed.
    void EditFindChange();
    void ComboBoxSortChange();

    int ResultCode = 0;

    QLineEdit *EditFind;
    QPushButton *ButtonFind;
    QComboBox *ComboBoxSort;
    QPushButton *ButtonSort;
    TDBGrid *DBGrid1; // the reminders
    TTableModel *DSRecall; // over FileForm->Recall
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnHelp;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SelectSortOrder(int order);
    void SyncGridToTable();
    void SyncTableToGrid();

    bool m_closing = false;
    TGridCursorLink m_gridLink;
    bool m_savedEnterAsTab = false;
};
