#pragma once

#include "framework/gridcursorlink.h"

#include <QDialog>
#include <QString>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;
class TDBGrid;
class TTable;
class TTableModel;

// What the entry window of one lookup code hands back to the list when the user saved.
struct TLookupEntry
{
    QString Code;
    QString Desc1;
    QString Desc2;
    bool ShowNotRecorded = false; // SHOWNR
};

// The entry window of one lookup code ("Edit Lookup Code"), which the billing-code
// subsystem provides. isNew asks for a new code of the type; otherwise the table stands
// on the row to edit. Answers the window's result: 13 when the user saved, with entry
// filled in.
using TLookupEditor = std::function<int(QWidget *parent, const QString &lookupType,
                                        bool isNew, TTable &table, TLookupEntry &entry)>;
// Until one is set, New and Edit do nothing.
void SetLookupEditor(TLookupEditor editor);

// "Code Lookup": lists and keeps the codes of one lookup type. The general types live
// in FileForm.Lookup, the adjustment reasons (type "27") in FileForm.AdjustmentLookup
// and the exam types (type "9") in FileForm.ExamLookup; the list picks the table from
// LookupType when it is shown. A fresh instance per use: set LookupType (and SearchText,
// AllowExamDelete), ShowModal, read ResultCode; on 13 ListTable() stands on the chosen row.
class TLookupList : public QDialog
{
    Q_OBJECT

public:
    static constexpr int SortByCode = 0;
    static constexpr int SortByDescription = 1;

    explicit TLookupList(QWidget *parent = nullptr);
    ~TLookupList() override;

    int ShowModal();

    // The window title of a lookup type; for "15" with a medication found, its
    // description follows.
    static QString TypeCaption(const QString &lookupType, const QString &medicationDesc = {});
    // Whether any visit of a patient holds the exam type.
    static bool ExamInUse(const QString &code);

    // The table the list shows (and a pick leaves on the chosen row); not owned.
    TTable *ListTable() const { return m_table; }

    void FormShow();
    void FormClose();
    void ComboBox1Change();
    void EditSearchChange();
    void BitBtnOKClick();
    void BitBtnCancelClick();
    void BitBtnNewClick();
    void BitBtnEditClick();
    void BitBtnDeleteClick();

    QString LookupType;
    QString SearchText;
    bool AllowExamDelete = false;
    int ResultCode = 0;

    QLabel *LabelSearch;
    QLineEdit *EditSearch;
    QLabel *LabelSort;
    QComboBox *ComboBox1; // the sort: code or description
    TDBGrid *DBGrid1; // the codes of the lookup type
    TTableModel *DSLookup; // over ListTable()
    QPushButton *BitBtnNew;
    QPushButton *BitBtnEdit;
    QPushButton *BitBtnDelete;
    QPushButton *BitBtnOK;
    QPushButton *BitBtnCancel;

public slots:
    void done(int result) override;
    void reject() override { BitBtnCancelClick(); }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class TKind { General, Adjustment, Exam };

    void BindTable();
    void SetUpList();
    void SelectSort(int sort);
    void Search();
    void EditOrNew(bool isNew);
    void DeleteExamType(const QString &code);
    void SyncGridToTable();
    void SyncTableToGrid();
    QString MedicationCode() const;

    TTable *m_table = nullptr; // not owned: a FileForm table
    TKind m_kind = TKind::General;
    QString m_savedFilter;
    bool m_savedFiltered = false;
    bool m_filterSet = false;
    bool m_shown = false;
    bool m_closing = false;
    TGridCursorLink m_gridLink;
};
