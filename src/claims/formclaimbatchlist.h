#pragma once

#include "framework/gridcursorlink.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDBGrid;
class TTable;
class TTableModel;

// "Claim Batch List": the batch rows of the claim runs, filtered by status, and the
// setting of a batch sent outside the direct-module transfer. Bill management opens it as a
// picker: "&OK" ends with 1 on the chosen batch, "&Cancel" with 2.
class TFormClaimBatchList : public QDialog
{
    Q_OBJECT

public:
    static constexpr int OkResult = 1;
    static constexpr int CancelResult = 2;

    explicit TFormClaimBatchList(QWidget *parent = nullptr);
    ~TFormClaimBatchList() override;

    QLabel *LabelSort, *LabelFind, *LabelView;
    QComboBox *ComboBoxSort;
    QLineEdit *EditFind;
    QComboBox *ComboBoxView;
    TDBGrid *DBGrid1; // the claim batches
    QPushButton *BitBtnOK, *BitBtnCancel, *BitBtnSent, *BitBtnHelp;

    TTable &TableBatch() { return *m_batches; }
    // The batch number of the current row; 0 on none.
    int SelectedBatch() const;

    void ComboBoxSortChange();
    void EditFindChange();
    void ComboBoxViewChange();
    void BitBtnSentClick();

private:
    void SortBy(int choice);

    std::unique_ptr<TTable> m_batches, m_bills;
    TTableModel *m_model = nullptr;
    TGridCursorLink m_link;
};

// The main window's "&Claim Batch List".
void OpenClaimBatchList();
