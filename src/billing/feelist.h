#pragma once

#include "framework/gridcursorlink.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class TDBGrid;
class TTableModel;

// "Fee Schedule List": the picker of fee schedules over the data module's FeeSchedule table
// itself, so after a pick the shared table stands on the chosen schedule and the caller
// copies its FEE_CODE. Ends with 13 (a schedule accepted) or 0.
class TFeeList : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ResultPicked = 13;
    // The orders of the sort box, as LIST2 remembers them.
    static constexpr int SortByCode = 0;
    static constexpr int SortByDescription = 1;

    explicit TFeeList(QWidget *parent = nullptr);

    // Shows the list modally and answers ResultCode.
    int ShowModal();
    // Without "&New" and "&Delete", for callers that only pick.
    void HideEditButtons();

    void FormShow();
    void FormClose();
    void BitBtnOKClick();
    void BitBtnCancelClick();
    void BitBtnNewClick();
    void BitBtnDeleteClick();
    void ComboBoxSortChange();
    void EditFindChange();

    int ResultCode = 0;

    QPushButton *ButtonFind;
    QLineEdit *EditFind;
    QPushButton *ButtonSort;
    QComboBox *ComboBoxSort;
    TDBGrid *DBGrid1; // the fee schedules
    TTableModel *DSFee; // over FileForm.FeeSchedule, enabled while shown
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnNew;
    QPushButton *BitBtnDelete;

public slots:
    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void SelectSortOrder(int order);
    void Reload();

    bool m_closing = false;
    bool m_savedEnterAsTab = false;
    TGridCursorLink m_gridLink;
};

// Opens the list to pick a schedule; true with the chosen code.
bool PickFeeSchedule(QWidget *parent, QString &code, bool withEditButtons = true);
