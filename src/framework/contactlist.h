#pragma once

#include "framework/callback.h"
#include "framework/gridcursorlink.h"
#include "framework/picklist.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDBGrid;
class TTable;
class TTableModel;

// A window that edits contacts: the address file, the guarantor file and the insurance
// companies. They belong to the patient records and to the claims, which stand above this
// library; the address list reaches them through the form registry and this interface.
class TContactDetail
{
public:
    virtual ~TContactDetail() = default;
    // A fresh instance of the same window for one use from a list: prepared (FormSetup),
    // shown, and released when it closes.
    virtual TContactDetail *OpenFreshFromList() = 0;
    // Starts a new contact; typeIndex (0 or more) presets its kind, -1 leaves it.
    virtual void StartNewContact(int typeIndex) = 0;
    // Moves to the contact of a record number.
    virtual void GotoContactRecord(qint64 recno) = 0;
    // The target applied with the contact's code when the window closes.
    virtual TCallBack &DetailCallBack() = 0;
};

// "Address List": the pick list of the address file over the shared FileForm.Contact,
// one view per contact kind, four sort orders and a type-ahead search. It ends with 13
// (FileForm.Contact then stands on the chosen contact), 113 or 114 (flag 4: the caller
// opens the detail window for New or Edit) or 0.
class TContactList : public QDialog, public TPickList
{
    Q_OBJECT

public:
    // Option flags of PickContact.
    static constexpr int OkEdits = 1;        // OK, Enter and double click edit the contact
    static constexpr int EditAsContact = 2;  // editing always opens the address file
    static constexpr int CloseForEdit = 4;   // New and Edit end the list with 113 and 114
    static constexpr int HideEditButtons = 8; // no Help, New, Edit or Delete (fresh lists)

    // The sort orders, as LIST1 remembers them.
    static constexpr int SortByCode = 0;
    static constexpr int SortByName = 1;
    static constexpr int SortByCompany = 2;
    static constexpr int SortByPhone = 3;

    // Registry numbers of the windows the list opens.
    static constexpr int AddressFormNumber = 7;
    static constexpr int GuarantorFormNumber = 96;

    explicit TContactList(QWidget *parent = nullptr);
    ~TContactList() override;

    // Shows the list modally on the view (-1 for none chosen), searching for the text, and
    // returns the result code.
    int PickContact(const QString &searchText, int viewIndex, int flags);
    // The first steps of PickContact without the modal loop: stores the options (and hides
    // the buttons for flag 8); showing the list then opens it on them. For callers and tests
    // that show the list themselves.
    void PrepareContact(const QString &searchText, int viewIndex, int flags);
    int Pick(const QString &searchText) override;

    // The list's target becomes the given table's field, or the edit; held through the
    // list's own references, so a contact created from the list arrives there.
    void SetCallBack(TTable *dataSet, const QString &fieldName, QLineEdit *edit);
    void SetCallBackRef(TCallBack::TDataSetRef dataSet, const QString &fieldName,
                        TCallBack::TControlRef edit);
    void AssignCallBack(const TCallBack &target);

    void FormShow();
    void FormClose();
    void BitBtnOKClick();
    void BitBtnCancelClick();
    void BitBtnNewClick();
    // New and Edit; isNew for New.
    void BitBtnEditClick(bool isNew = false);
    void BitBtnDeleteClick();
    // Filters by the view, orders by the sort and goes to the nearest key of the search
    // edit's text.
    void Search();

    // The letter of a view ("" for "All Records" or none).
    static QString ViewLetter(int viewIndex);

    int ResultCode = 0;
    qint64 RecordNumber = 0; // noted for 114
    QString SearchText;
    int Flags = 0;
    TCallBack CallBack;

    QLabel *LabelView;
    QComboBox *ComboBoxView;
    QPushButton *ButtonFind;
    QLineEdit *EditSearch;
    QPushButton *ButtonSortBy;
    QComboBox *ComboBoxSortBy;
    TDBGrid *DBGrid1; // the addresses of the chosen kind
    TTableModel *DSAddress; // the grid's data source over FileForm.Contact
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
    void SetView(int index);
    void ApplyFilter();
    void ApplySort();
    void OpenDetail(bool isNew, qint64 recno, const QString &currentType);
    void SizeColumns();
    void SyncGridToTable();
    void SyncTableToGrid();

    bool m_closing = false;
    TGridCursorLink m_gridLink;
    bool m_searching = false;
    bool m_savedEnterAsTab = false;
    int m_requestedView = -1;
    // The shared table's own filter (rows kept for the handheld stay hidden): views add to
    // it and closing puts it back.
    QString m_baseFilter;
    bool m_baseFiltered = false;
    bool m_showing = false;
    bool m_columnsSized = false;
    // What SetCallBack holds, for the target's references.
    QPointer<TTable> m_targetTable;
    QPointer<QLineEdit> m_targetEdit;
};

// The registered list (number 8); nullptr until it is created.
extern TContactList *ContactList;

// The delete of a contact from the list, which the patient records provide (the address
// file's guard and delete): true when the contact was deleted or hidden. Unset, the list
// deletes nothing, since only the patient records know what refers to a contact.
extern std::function<bool(TTable &contact)> ContactListDelete;

// A fresh insurance-company window for New and Edit, which the insurance claims provide;
// unset, New and Edit of an insurance company open nothing.
extern std::function<TContactDetail *()> OpenInsuranceCompanyForm;

// Registers the address list (8) with the form registry. Start-up calls it once.
void RegisterContactList();
