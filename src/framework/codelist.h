#pragma once

#include "framework/callback.h"
#include "framework/picklist.h"
#include "framework/runnotice.h"

#include <QDate>
#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class TDBGrid;
class TTable;
class TTableModel;

// Which billing codes the list hides, apart from the word search.
struct TCodeListFilter
{
    bool ImmunizationOnly = false; // codes without an immunization code are hidden
    bool EditOnOK = false;         // expired stock stays visible for editing
    bool StockSearch = false;      // a medication or immunization search: a stocked item
                                   // with nothing on hand hides
    bool Payments = false;         // charges are hidden
    bool PatientPaymentsOnly = false; // with Payments, only patient payments pass
    QDate Today;
};

// The record filter of the list as filter text. Every value in it is a constant of the
// list or today's date, never typed text, so the text is safe to hand to the table; the
// typed word of the word search is checked by CodeListWordMatches instead.
QString CodeListFilterText(const TCodeListFilter &filter);

// The word search: true when the trimmed, upper-cased word is empty or occurs in the
// trimmed, upper-cased description.
bool CodeListWordMatches(const QString &word, const QString &description);

// What the list hands the billing-code file when it opens it for New or Edit.
struct TCodeFormRequest
{
    bool NewCode = false;
    qint64 RecNo = 0; // the code to edit
    TCallBack::TDataSetRef DataSet;
    TCallBack::TControlRef Control;
    QString FieldName;
    // Runs after the code was handed back (the day book reopens its appointment with it).
    std::function<void()> OnDone;
};

// Set by the billing subsystem, which owns the billing-code file and its deletion rule.
// Unset, New, Edit and Delete do nothing: the list has no window of its own for a code,
// and a code may be in use, so it is never deleted unchecked. The deletion's refusals come
// back in refusals, for the list to show.
extern std::function<void(const TCodeFormRequest &request)> OpenCodeFormHook;
extern std::function<bool(TTable &code, TRunNotices &refusals)> DeleteBillingCodeHook;
// Opens the billing-code file for a request through OpenCodeFormHook.
void OpenCodeForm(const TCodeFormRequest &request);
// Runs the evaluation-and-management calculator; answers the code chosen, empty when
// none. Set by the EMR subsystem.
extern std::function<QString(QWidget *parent)> PickEMCodeHook;

// "Billing Code List" (registry number 14): the pick list of billing codes over its own
// clone of FileForm.Code. It ends with 13 (FileForm.Code stands on the chosen code), 113
// or 114 (with CloseForNewEdit), or 0.
class TCodeList : public QDialog, public TPickList
{
    Q_OBJECT

public:
    // Sort orders of ComboBoxSort.
    enum { SortBillingCode = 0, SortDescription = 1, SortMedication = 2, SortImmunization = 3 };
    // Flag bits of the pick methods.
    static constexpr int FlagEditOnOK = 1;
    static constexpr int FlagPayments = 2;
    static constexpr int FlagPatientPayments = 4;
    static constexpr int CodeFeature = 8;

    explicit TCodeList(QWidget *parent = nullptr);
    ~TCodeList() override;

    int Pick(const QString &searchText) override { return PickCode(searchText, 0); }
    int PickCode(const QString &searchCode, int flags);
    // Appends the codes of every selected row to codes on OK.
    int PickCodes(QStringList &codes, int flags);
    int PickFromList(const QStringList &immunizations, const QString &immunizationCode);
    // What PickFromList shows before it opens: the vaccine codes in place of the search
    // field, preset to immunizationCode. For a caller that shows the list through its own
    // modal seam.
    void OfferImmunizations(const QStringList &immunizations, const QString &immunizationCode);
    int ShowModal();
    // Hides New, Edit and Delete, for a caller that only picks: a code window opened from
    // under a modal caller could not be used until the caller closed. Shown by default.
    void HideEditButtons();

    void FormShow();
    void FormClose();
    void BitBtnOKClick();
    void BitBtnCancelClick();
    void BitBtnNewClick();
    void BitBtnEditClick();
    void BitBtnDeleteClick();
    void BitBtnEMClick();
    void ComboBoxSortChange();
    void EditSearchChange();
    void CheckBoxShortListClick();
    void CheckBoxWordSearchClick();
    void CheckBoxPaymentsClick();
    void ComboBoxImmChange();

    // Options of the caller (see the pick methods).
    bool EditOnOK = false;
    bool ShowPayments = false;
    bool PatientPaymentsOnly = false;
    bool CloseForNewEdit = false;
    bool ImmunizationOnly = false;
    qint64 StartRecNo = 0;
    QString SearchCode;
    QString MedicationCode;
    QString ImmunizationCode;
    // Handed to the billing-code file on New and Edit.
    TCallBack::TDataSetRef ReturnDataSet;
    TCallBack::TControlRef ReturnControl;
    QString ReturnFieldName;
    QStringList *SelectedCodes = nullptr; // not owned; set by PickCodes

    int ResultCode = 0;

    TTable *Table1;      // owned; a clone of FileForm.Code while the list is shown
    TTableModel *DSCode; // over Table1
    QSortFilterProxyModel *WordFilter; // the grid's view of DSCode under the word search
    TDBGrid *DBGrid1; // the billing codes that pass the word filter
    QPushButton *ButtonFind;
    QLineEdit *EditSearch;
    QComboBox *ComboBoxImm;
    QPushButton *ButtonSort;
    QComboBox *ComboBoxSort;
    QLabel *LabelLocation;
    QLineEdit *EditLocation;
    QCheckBox *CheckBoxShortList;
    QCheckBox *CheckBoxWordSearch;
    QCheckBox *CheckBoxPayments;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;
    QPushButton *BitBtnNew;
    QPushButton *BitBtnEdit;
    QPushButton *BitBtnDelete;
    QPushButton *BitBtnEM;
    QPushButton *BitBtnHelp;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void EditOrNew(bool newPressed);
    void ApplySort(int sort);
    void Search();
    void ApplyFilter();
    void UpdateShortListVisibility();
    bool CurrentPasses();
    void MoveToPassingRow(qint64 recno);
    QString WordText() const;
    void SyncGridToTable();
    void SyncTableToGrid();

    bool m_closing = false;
    bool m_syncing = false;
    bool m_loading = false;
    bool m_savedEnterAsTab = false;
};

// The registered list (number 14); nullptr until it is created.
extern TCodeList *CodeList;

// Gives the form registry the billing-code list (14).
void RegisterCodeList();
