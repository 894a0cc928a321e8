#pragma once

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class TDBGrid;
class TMaskEdit;
class TTable;
class TTableModel;

// The deposit list's find: by deposit date (sort 0) the one day a complete date names, every
// deposit otherwise; by payor (1) or patient code (2) the keys from the text, upper-cased, to
// the text followed by "zzz".
void ApplyDepositFind(TTable &deposits, int sort, const QString &text);

// "Deposit List": the deposits, found by date, payor or patient; one deleted; the user's
// choice handed back in Choice (1 new, 2 edit with ChosenRecNo, 3 cancel). Created fresh for
// each use and shown modally.
class TDepositForm : public QDialog
{
    Q_OBJECT

public:
    explicit TDepositForm(QWidget *parent = nullptr);
    ~TDepositForm() override;

    int Choice = 0;
    qint64 ChosenRecNo = 0;

    int ShowModal();
    void FormShow();
    void ComboBoxSortChange();
    void EditFindChange();
    void BitBtnNewClick();
    void BitBtnEditClick();
    void BitBtnCancelClick();
    void BitBtnDeleteClick();

    TTable *TableDeposit; // owned
    TTableModel *DataSource1; // the deposit's payments
    QComboBox *ComboBoxSort;
    QLabel *LabelFind;
    TMaskEdit *EditFind;
    TDBGrid *DBGrid1; // DataSource1's rows, with the patient's name
    QPushButton *BitBtnNew;
    QPushButton *BitBtnEdit;
    QPushButton *BitBtnDelete;
    QPushButton *BitBtnCancel;

public slots:
    void reject() override { BitBtnCancelClick(); }

private:
    void Finish(int choice);
    bool m_shown = false;
};
