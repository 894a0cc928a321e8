#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class TDataGrid;
class TDataGridModel;
class TTable;

// Where a diagnosis code is cited, as far as its deletion cares.
enum class TDiagnosisUse { None, BillOrVisit, Estimate };

namespace DiagnosisCodes {
// A code as it is stored: every blank removed, upper case.
QString Normalized(const QString &code);
// Whether a bill (DIAG1 to DIAG4), a visit (DIAG1 to DIAG8) or an estimate (DIAG1 to DIAG4)
// cites the code. The code travels as a bound value, so any character in it is only data;
// the shared bill, visit and estimate tables are not moved.
TDiagnosisUse Use(const QString &code);
// Whether a row other than the one the cursor edits holds the code (rows deleted for the
// handheld aside); the cursor is not moved.
bool OnFileElsewhere(TTable &diagnoses, const QString &code);
} // namespace DiagnosisCodes

// "Diagnosis List": keeps the diagnosis codes and serves as their picker. A fresh instance
// per use: ShowModal for upkeep, SelectCode to pick; on 13 FileForm.Diagnosis stands on the
// chosen code (index CODE).
class TDiagnosisForm : public QDialog
{
    Q_OBJECT

public:
    enum { SortCode = 0, SortDescription = 1 };
    // Positions of the signed-on employee's option string.
    static constexpr int ShortListOption = 1;
    static constexpr int WordSearchOption = 2;
    static constexpr int InactiveOption = 3;
    static constexpr int SortOption = 4;

    explicit TDiagnosisForm(QWidget *parent = nullptr);
    ~TDiagnosisForm() override;

    int SelectCode(const QString &startCode);
    int ShowModal();

    void FormShow();
    void FormClose();
    void EditFindChange();
    void ComboBoxSortChange();
    void CheckBoxShortListClick();
    void CheckBoxWordSearchClick();
    void BitBtnOKClick();
    void BitBtnCancelClick();
    void BitBtnNewClick();
    void BitBtnEditClick();
    void BitBtnDeleteClick();

    QString StartCode;
    int ResultCode = 0;

    TTable *Table1;               // owned; a clone of FileForm.Diagnosis while shown
    TDataGridModel *DSDiagnosis;  // over Table1
    QSortFilterProxyModel *WordFilter; // the grid's view under a word search
    TDataGrid *DBGrid1; // the diagnosis codes
    QPushButton *ButtonFind;
    QLineEdit *EditFind;
    QPushButton *ButtonSort;
    QComboBox *ComboBoxSort;
    QCheckBox *CheckBoxShortList;
    QCheckBox *CheckBoxWordSearch;
    QCheckBox *CheckBoxInactive;
    QPushButton *BitBtnNew;
    QPushButton *BitBtnEdit;
    QPushButton *BitBtnDelete;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnHelp;

public slots:
    void done(int result) override;
    void reject() override { BitBtnCancelClick(); }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void TableBeforePost(TTable &table);
    bool FilterRecord(TTable &table) const;
    void ApplySort();
    void Search();
    void ShowWordFilter();
    void StartEditing();
    void StopEditing();
    bool Editing() const;
    void SyncGridToTable();
    void SyncTableToGrid();

    bool m_shown = false;
    bool m_closing = false;
    bool m_syncing = false;
    bool m_loading = false;
};
