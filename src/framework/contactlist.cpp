/*
 * Lets the user find, pick, add, edit and delete contacts, working directly on the shared
 * PracticeData().Contact table. PrepareContact stores the request, the first show event runs
 * FormShow, and each later change of view, sort order or search text goes through Search, which
 * sets the filter and index and moves the table's cursor. Grid and cursor are kept in step, so the
 * picked contact is the record the table stands on when the window closes. FormShow saves the
 * table's filter and done runs FormClose, which restores it and returns to the same record.
 * Callers read the outcome from ResultCode and RecordNumber.
 */
#include "framework/contactlist.h"

#include "data/accessrights.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/tablemodel.h"
#include "framework/clearance.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"
#include "framework/formkeys.h"
#include "framework/formregistry.h"
#include "framework/gridpainter.h"
#include "framework/helpfile.h"
#include "framework/listclose.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/standinform.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

TContactList *ContactList = nullptr;
std::function<bool(TTable &contact)> ContactListDelete;
std::function<TContactDetail *()> OpenInsuranceCompanyForm;

namespace {

// The employee setting that keeps the row number of the sort box between showings.
const QString SortSetting = QStringLiteral("LIST1");
// Adding and changing contacts.
constexpr int ContactFeature = 7;

// Letter is the TYPE value the view filters on; empty means no type filter. The first character of
// Caption also matters: BitBtnEditClick uses it to choose the window for a new contact.
struct TView
{
    const char *Caption;
    const char *Letter;
};
// The position here is the row in ComboBoxView and the view index callers pass, so reordering the
// entries changes what those indexes mean.
const TView Views[] = {
    {"All Records", ""},
    {"Guarantors Only", "G"},
    {"Contacts/Individuals Only", "C"},
    {"Businesses Only", "B"},
    {"Insurance Companies Only", "I"},
    {"Physicians Only", "P"},
    {"Attorneys Only", "A"},
    {"Schools Only", "S"},
    {"Facilities Only", "F"},
    {"Locations Only", "L"},
    {"Pharmacies Only", "R"},
    {"Labs Only", "D"},
};
constexpr int ViewCount = int(std::size(Views));

// Index names in the order of the ComboBoxSortBy rows; ApplySort looks them up by row number, so
// both lists must change together.
const char *const SortTags[] = {"CODE", "NAME", "COMPANY", "PHONE"};

// Columns 1 and 3 are drawn from several fields; the last three columns only feed them.
enum TColumn { ColCode, ColName, ColCompany, ColPhone, ColAddress, ColCity, ColState, ColZip,
               ColFirst, ColMiddle, ColHomePhone, ColumnTotal };

void ShowError(const EDatabaseError &error)
{
    TranslatedMessageDlg(error.Message(), mtError, mbOK);
}

// Feeds the grid from the contact table and joins several fields into the Name and Phone cells.
// Only the displayed text changes; other roles and columns go straight to TTableModel.
class TAddressModel : public TTableModel
{
public:
    // The field order must match TColumn, since data, SizeColumns and the hiding of columns
    // address the fields by those numbers.
    TAddressModel(TTable *table, QObject *parent)
        : TTableModel(table,
                      {QStringLiteral("CODE"), QStringLiteral("LASTNAME"),
                       QStringLiteral("COMPANY"), QStringLiteral("PHONE"),
                       QStringLiteral("ADDRESS1"), QStringLiteral("CITY"),
                       QStringLiteral("STATE"), QStringLiteral("ZIP"),
                       QStringLiteral("FIRSTNAME"), QStringLiteral("MIDDLE"),
                       QStringLiteral("PHONE_HOME")},
                      parent)
    {
        const char *const titles[] = {"Code", "Name", "Company", "Phone",
                                      "Address", "City", "State", "Zip"};
        for (int i = 0; i < int(std::size(titles)); ++i)
            SetColumnTitle(i, QLatin1String(titles[i]));
    }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        if (role == Qt::DisplayRole && index.isValid()) {
            // Reads through the base class, because calling this override for the Name or Phone
            // column would recurse without end.
            const auto text = [&](int column) {
                return TTableModel::data(this->index(index.row(), column), Qt::DisplayRole)
                    .toString();
            };
            // LASTNAME, FIRSTNAME and MIDDLE become "Last, First Middle". The comma stays even
            // when the first and middle names are empty.
            if (index.column() == ColName)
                return text(ColName) + QStringLiteral(", ") + text(ColFirst) + u' '
                       + text(ColMiddle);
            if (index.column() == ColPhone) {
                const QString home = text(ColHomePhone).trimmed();
                // A home number takes precedence over PHONE and is marked with an H. A field
                // holding only the empty phone mask counts as blank, and trimming lets the
                // comparison ignore the mask's trailing blanks.
                if (!home.isEmpty() && home != u"(   )   -")
                    return text(ColHomePhone) + QStringLiteral(" H");
                return text(ColPhone);
            }
        }
        return TTableModel::data(index, role);
    }
};

} // namespace

TContactList::TContactList(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ContactList"));
    setWindowTitle(QStringLiteral("Address List"));
    TTable &contact = *PracticeData().Contact;

    LabelView = new QLabel(QStringLiteral("View:"), this);
    LabelView->setObjectName(QStringLiteral("LabelView"));
    ComboBoxView = new QComboBox(this);
    ComboBoxView->setObjectName(QStringLiteral("ComboBoxView"));
    for (const TView &view : Views)
        ComboBoxView->addItem(QLatin1String(view.Caption));
    ButtonFind = NamedButton(this, "ButtonFind", QStringLiteral("&Find:"));
    EditSearch = new QLineEdit(this);
    EditSearch->setObjectName(QStringLiteral("EditSearch"));
    ButtonSortBy = NamedButton(this, "ButtonSortBy", QStringLiteral("&Sort by:"));
    ComboBoxSortBy = new QComboBox(this);
    ComboBoxSortBy->setObjectName(QStringLiteral("ComboBoxSortBy"));
    ComboBoxSortBy->addItems({QStringLiteral("Address Code"), QStringLiteral("Name"),
                              QStringLiteral("Company"), QStringLiteral("Phone Number")});

    DBGrid1 = new TDBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DSAddress = new TAddressModel(&contact, this);
    DSAddress->setObjectName(QStringLiteral("DSAddress"));
    // The model stays off until FormShow enables it, and FormClose switches it off again, so the
    // grid is fed from the table only while the list is in use.
    DSAddress->SetEnabled(false);
    DBGrid1->setModel(DSAddress);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // These columns must stay in the model, because the Name and Phone cells read them; they are
    // only hidden from view.
    for (int column = ColFirst; column < ColumnTotal; ++column)
        DBGrid1->setColumnHidden(column, true);

    BitBtnNew = NamedButton(this, "BitBtnNew", QStringLiteral("&New"));
    BitBtnEdit = NamedButton(this, "BitBtnEdit", QStringLiteral("&Edit"));
    BitBtnDelete = NamedButton(this, "BitBtnDelete", QStringLiteral("&Delete"));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));

    auto *top = new QHBoxLayout;
    top->addWidget(LabelView);
    top->addWidget(ComboBoxView);
    top->addWidget(ButtonFind);
    top->addWidget(EditSearch, 1);
    top->addWidget(ButtonSortBy);
    top->addWidget(ComboBoxSortBy);
    auto *bottom = new QHBoxLayout;
    for (QPushButton *button : {BitBtnNew, BitBtnEdit, BitBtnDelete})
        bottom->addWidget(button);
    bottom->addStretch();
    for (QPushButton *button : {BitBtnOK, BitBtnCancel, BitBtnHelp})
        bottom->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(bottom);
    resize(720, 420);

    connect(BitBtnOK, &QPushButton::clicked, this, &TContactList::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TContactList::BitBtnCancelClick);
    connect(BitBtnNew, &QPushButton::clicked, this, &TContactList::BitBtnNewClick);
    connect(BitBtnEdit, &QPushButton::clicked, this, [this] { BitBtnEditClick(false); });
    connect(BitBtnDelete, &QPushButton::clicked, this, &TContactList::BitBtnDeleteClick);
    ConnectHelpButton(BitBtnHelp);
    connect(ButtonFind, &QPushButton::clicked, EditSearch, [this] { EditSearch->setFocus(); });
    connect(ButtonSortBy, &QPushButton::clicked, ComboBoxSortBy,
            [this] { ComboBoxSortBy->setFocus(); });
    // Text, view and sort changes all end in the same Search, so the filter, index and position
    // are worked out together whichever control changed.
    connect(EditSearch, &QLineEdit::textChanged, this, &TContactList::Search);
    connect(ComboBoxView, &QComboBox::currentIndexChanged, this, &TContactList::Search);
    connect(ComboBoxSortBy, &QComboBox::currentIndexChanged, this, &TContactList::Search);
    connect(DBGrid1, &QTableView::doubleClicked, this, &TContactList::BitBtnOKClick);
    // Has to come after setModel, which gives the grid a new selection model; a connection made
    // earlier would be to the old one.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TContactList::SyncTableToGrid);
    connect(&contact, &TTable::RecordChanged, this, &TContactList::SyncGridToTable);
    connect(DSAddress, &QAbstractItemModel::modelReset, this, &TContactList::SyncGridToTable);
    EditSearch->installEventFilter(this);
    DBGrid1->installEventFilter(this);
}

TContactList::~TContactList()
{
    // Clears the global only if it points to this window, so destroying another instance leaves
    // the registered one in place.
    if (ContactList == this)
        ContactList = nullptr;
}

// Shares out the grid's width among the first four columns; the address columns lie beyond it and
// are reached by scrolling. With a usable width of 700, Code and Phone get 697 / 5 = 139 each,
// Name gets 422 / 2.5 = 168 and Company the remaining 250. Company never goes below 20, however
// narrow the window.
void TContactList::SizeColumns()
{
    const int width = DBGrid1->viewport()->width() - ScrollBarWidth();
    const int code = (width - 3) / 5;
    const int phone = code;
    const int name = int((width - code - phone) / 2.5);
    const int company = width - code - name - phone - 4;
    DBGrid1->setColumnWidth(ColCode, code);
    DBGrid1->setColumnWidth(ColName, name);
    DBGrid1->setColumnWidth(ColCompany, qMax(company, 20));
    DBGrid1->setColumnWidth(ColPhone, phone);
}

// An index out of range, including the -1 of an empty selection, gives an empty letter and so no
// type filter.
QString TContactList::ViewLetter(int viewIndex)
{
    if (viewIndex < 0 || viewIndex >= ViewCount)
        return {};
    return QLatin1String(Views[viewIndex].Letter);
}

// Stores the request without showing the window; FormShow acts on it later. HideEditButtons hides
// Help as well as the three edit buttons.
void TContactList::PrepareContact(const QString &searchText, int viewIndex, int flags)
{
    Flags = flags;
    if (flags & HideEditButtons) {
        for (QPushButton *button : {BitBtnHelp, BitBtnNew, BitBtnEdit, BitBtnDelete})
            button->hide();
    }
    SearchText = searchText.trimmed();
    // An invalid view becomes -1, which leaves the view box without a selection and the list
    // without a type filter.
    m_requestedView = viewIndex >= 0 && viewIndex < ViewCount ? viewIndex : -1;
}

int TContactList::PickContact(const QString &searchText, int viewIndex, int flags)
{
    PrepareContact(searchText, viewIndex, flags);
    ExecModalDialog(*this);
    return ResultCode;
}

int TContactList::Pick(const QString &searchText)
{
    return PickContact(searchText, -1, 0);
}

void TContactList::SetCallBack(TTable *dataSet, const QString &fieldName, QLineEdit *edit)
{
    // The members are set first because the references below are built from them.
    m_targetTable = dataSet;
    m_targetEdit = edit;
    // The table reference is set even without a table: Apply writes the edit only then.
    CallBack.SetTarget(DataSetRef(m_targetTable), fieldName,
                       edit ? ControlRef(m_targetEdit) : TCallBack::TControlRef());
}

void TContactList::SetCallBackRef(TCallBack::TDataSetRef dataSet, const QString &fieldName,
                                  TCallBack::TControlRef edit)
{
    CallBack.SetTarget(std::move(dataSet), fieldName, std::move(edit));
}

void TContactList::AssignCallBack(const TCallBack &target)
{
    target.CopyTo(CallBack);
}

void TContactList::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The grid has its width only once the window is laid out for its first showing;
    // sized before, the columns came out a few letters wide.
    if (!m_columnsSized) {
        m_columnsSized = true;
        SizeColumns();
    }
    // A window can get further show events while it is open, for example when it is restored.
    // Without this flag FormShow would run again, drop the user's search and save the view's
    // filter as the base filter. The flag is cleared in done.
    if (!m_showing) {
        m_showing = true;
        try {
            // Database errors are caught here because an exception must not travel through Qt's
            // event dispatch.
            FormShow();
        } catch (const EDatabaseError &error) {
            ShowError(error);
        }
    }
}

// Sets up one showing: saves the shared state that FormClose puts back, looks for SearchText as a
// contact code, then applies the view and the remembered sort order. Needs the practice's tables
// to be open.
void TContactList::FormShow()
{
    TTable &contact = *PracticeData().Contact;
    BitBtnNew->setEnabled(HasClearance(ContactFeature));
    m_savedEnterAsTab = EnterAsTab;
    EnterAsTab = false;
    // Must be saved before the first SetView. ApplyFilter builds each filter from this base, so
    // view conditions replace one another and do not pile up.
    m_baseFilter = contact.Filter();
    m_baseFiltered = contact.Filtered();
    DSAddress->SetEnabled(true);
    ResultCode = 0;
    RecordNumber = 0;
    {
        const QSignalBlocker blocker(EditSearch);
        EditSearch->clear();
    }

    // Holds Search off until view, sort order and search text are all in place; the single call
    // near the end then applies them together.
    m_searching = true;
    if (!SearchText.isEmpty()) {
        // The code is looked up among contacts of all types and in code order; the requested view
        // is applied only afterwards.
        SetView(0);
        if (contact.IndexName() != u"CODE")
            contact.SetIndexName(QStringLiteral("CODE"));
        const QString code = SearchText.trimmed().toUpper();
        contact.FindNearest({code});
        // FindNearest may stop at a record that merely follows the key, so the prefix is checked:
        // "smi" accepts a record with code "SMITH" but not one with "SNOW".
        if (contact.HasRecord() && !contact.Eof()
            && contact.FieldByName(QStringLiteral("CODE")).AsString().startsWith(code)) {
            // Changing the filter and the index can move the cursor, so the match is remembered by
            // record number and found again.
            const qint64 recno = contact.RecNo();
            SetView(m_requestedView);
            ApplySort();
            GotoRecordNumber(contact, recno);
        } else {
            SetView(m_requestedView);
            const QSignalBlocker blocker(EditSearch);
            // No code starts with the text, so it goes into the search field and the final Search
            // uses it under the remembered sort order.
            EditSearch->setText(SearchText);
        }
    } else {
        SetView(m_requestedView);
    }
    const int remembered = GetEmployeeListSetting(SortSetting);
    {
        const QSignalBlocker blocker(ComboBoxSortBy);
        // A remembered value that is not a row of the sort box falls back to the code order.
        ComboBoxSortBy->setCurrentIndex(remembered >= 0 && remembered <= SortByPhone ? remembered
                                                                                     : SortByCode);
    }
    m_searching = false;
    Search();
    EditSearch->setFocus();
    SyncGridToTable();
}

void TContactList::SetView(int index)
{
    // Without the blocker the changed selection would call Search through its signal.
    const QSignalBlocker blocker(ComboBoxView);
    ComboBoxView->setCurrentIndex(index);
    ApplyFilter();
}

// Combines the saved base filter with the type of the current view. With base filter X and the
// Physicians view the result is "(X) AND (TYPE = 'P')"; a base filter that was switched off or
// blank is left out. The table is touched only if the text or the switch differs.
void TContactList::ApplyFilter()
{
    TTable &contact = *PracticeData().Contact;
    const QString letter = ViewLetter(ComboBoxView->currentIndex());
    QString filter = m_baseFilter;
    bool filtered = m_baseFiltered;
    if (!letter.isEmpty()) {
        // The letter comes from the view table, never from what the user typed.
        const QString byType = QStringLiteral("TYPE = '%1'").arg(letter);
        // Both values go into one arg call, so a percent sign followed by a digit in the base
        // filter is not taken for a placeholder.
        filter = m_baseFiltered && !m_baseFilter.trimmed().isEmpty()
                     ? QStringLiteral("(%1) AND (%2)").arg(m_baseFilter, byType)
                     : byType;
        filtered = true;
    }
    if (contact.Filter() != filter) {
        // Set the text while switched off, so the table re-reads once.
        const bool wasFiltered = contact.Filtered();
        if (wasFiltered && !filtered)
            contact.SetFiltered(false);
        contact.SetFilter(filter);
        contact.SetFiltered(filtered);
    } else if (contact.Filtered() != filtered) {
        contact.SetFiltered(filtered);
    }
}

void TContactList::ApplySort()
{
    TTable &contact = *PracticeData().Contact;
    // With nothing selected the row is -1, which is raised to 0 and sorts by code.
    const int sort = qBound(0, ComboBoxSortBy->currentIndex(), int(SortByPhone));
    const QString tag = QLatin1String(SortTags[sort]);
    if (contact.IndexName() != tag)
        contact.SetIndexName(tag);
}

// Brings the table in line with the three controls and moves to the nearest match. The flag stops
// nested calls while the table is being changed, and nothing is done before the data module
// exists.
void TContactList::Search()
{
    if (m_searching || !FileForm)
        return;
    m_searching = true;
    try {
        TTable &contact = *PracticeData().Contact;
        ApplyFilter();
        ApplySort();
        const QString text = EditSearch->text();
        if (!text.trimmed().isEmpty()) {
            // Typed text reaches the engine only as key values.
            if (ComboBoxSortBy->currentIndex() == SortByName) {
                // Commas and blanks both separate the names, so "Smith, John" and "smith john"
                // search alike. Words after the second are ignored.
                const QStringList parts =
                    text.split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
                const QString last = parts.isEmpty() ? QString() : parts[0].trimmed();
                const QString first = parts.size() > 1 ? parts[1].trimmed() : QString();
                // The key parts are cut to 10 and 5 characters: "Christopherson, Alexander" is
                // searched as "CHRISTOPHE" and "ALEXA". With only a last name the second part is
                // empty.
                contact.FindNearest({last.left(10).toUpper(), first.left(5).toUpper()});
            } else {
                contact.FindNearest({text.toUpper()});
            }
        } else if (!contact.HasRecord()) {
            // An empty search keeps the current record, which is how a match found by FormShow
            // survives; only a table without a current record goes to the first one.
            contact.First();
        }
    } catch (const EDatabaseError &error) {
        // Must be reset on this path too, or every later search would return at once.
        m_searching = false;
        ShowError(error);
        return;
    }
    m_searching = false;
    SyncGridToTable();
}

void TContactList::done(int result)
{
    // The cleanup runs before QDialog::done, so the shared table has its own filter back by the
    // time a modal caller continues.
    CloseListOnce(m_closing, [this] { FormClose(); });
    m_showing = false;
    QDialog::done(result);
}

void TContactList::FormClose()
{
    TFileForm &data = PracticeData();
    TTable &contact = *data.Contact;
    // OkEdits lasts for one showing; PrepareContact has to set it again for the next.
    Flags &= ~OkEdits;
    // Taken before the index and filter change, so the cursor can return to the chosen contact
    // below. It is 0 when there is none.
    const qint64 recno = contact.HasRecord() && !contact.IsEmpty() ? contact.RecNo() : 0;
    if (contact.HasRange())
        contact.CancelRange();
    // With HideEditButtons the table keeps the list's sort order after closing; otherwise it goes
    // back to the code order.
    if (!(Flags & HideEditButtons) && contact.IndexName() != u"CODE")
        contact.SetIndexName(QStringLiteral("CODE"));
    DSAddress->SetEnabled(false);
    // The data module's own filter comes back: rows deleted for the handheld stay hidden.
    if (contact.Filter() != m_baseFilter || contact.Filtered() != m_baseFiltered) {
        // Switching off first keeps the new text from taking effect before the saved on or off
        // state is set.
        contact.SetFiltered(false);
        contact.SetFilter(m_baseFilter);
        contact.SetFiltered(m_baseFiltered);
    }
    GotoRecordNumber(contact, recno);
    // The practice's own TRAP_CR setting decides how Enter behaves again; the value saved in
    // FormShow serves only when that field or its record is absent.
    const TField trapCr = data.Firm->FindField(QStringLiteral("TRAP_CR"));
    EnterAsTab = trapCr.IsValid() && data.Firm->HasRecord() ? trapCr.AsBoolean()
                                                             : m_savedEnterAsTab;
    SetEmployeeListSetting(SortSetting, ComboBoxSortBy->currentIndex());
}

// Also reached by a double click in the grid and by the key handlers. With OkEdits it opens the
// contact for editing, and an empty list counts as cancelled.
void TContactList::BitBtnOKClick()
{
    if (Flags & OkEdits) {
        BitBtnEditClick(false);
        return;
    }
    TTable &contact = *PracticeData().Contact;
    if (contact.HasRecord() && !contact.IsEmpty()) {
        ResultCode = PickAccepted;
        done(QDialog::Accepted);
        return;
    }
    ResultCode = PickCancelled;
    done(QDialog::Rejected);
}

void TContactList::BitBtnCancelClick()
{
    ResultCode = PickCancelled;
    done(QDialog::Rejected);
}

void TContactList::BitBtnNewClick()
{
    BitBtnEditClick(true);
}

// Closes the list and then opens the window that fits the contact, or with CloseForEdit only
// reports the choice and leaves the opening to the caller.
void TContactList::BitBtnEditClick(bool isNew)
{
    if (!CheckClearance(ContactFeature))
        return;
    TTable &contact = *PracticeData().Contact;
    const bool empty = !contact.HasRecord() || contact.IsEmpty();
    // With no contact to edit, Edit acts as New and RecordNumber is 0.
    isNew = isNew || empty;
    RecordNumber = empty ? 0 : contact.RecNo();
    if (Flags & CloseForEdit) {
        ResultCode = isNew ? PickNewRecord : PickEditRecord;
        done(QDialog::Accepted);
        return;
    }
    // Type, view, flag and record number are read before done, because FormClose changes the
    // filter, the index and possibly the current record.
    const QString type =
        empty ? QString() : contact.FieldByName(QStringLiteral("TYPE")).AsString().trimmed();
    const int view = ComboBoxView->currentIndex();
    const bool plainAddress = (Flags & EditAsContact) != 0;
    const qint64 recno = RecordNumber;
    ResultCode = PickCancelled;
    done(QDialog::Rejected);

    // For New the view decides the window; for Edit the contact's own kind.
    QString kind;
    if (isNew)
        kind = view >= 0 ? QString(QLatin1String(Views[view].Caption).at(0)) : QString();
    else if (!plainAddress)
        kind = type.left(1).toUpper();
    try {
        if (kind == u"I") {
            TContactDetail *window = OpenInsuranceCompanyForm ? OpenInsuranceCompanyForm()
                                                              : nullptr;
            if (!window)
                return; // the claims library, which owns the window, sets the opener
            // Hands this list's return target to the window, so the contact can go back to the
            // field that asked for it.
            CallBack.CopyTo(window->DetailCallBack());
            if (isNew)
                window->StartNewContact(-1);
            else
                window->GotoContactRecord(recno);
            return;
        }
        const int number = kind == u"G" ? GuarantorFormNumber : AddressFormNumber;
        EnsureRegisteredForm(number);
        QWidget *registered = RegisteredForm(number);
        auto *detail = dynamic_cast<TContactDetail *>(registered);
        if (!detail) {
            if (auto *standIn = qobject_cast<TStandInForm *>(registered))
                standIn->FormSetup();
            return;
        }
        TContactDetail *window = detail->OpenFreshFromList();
        if (!window)
            return;
        if (isNew) {
            if (number == AddressFormNumber) {
                // Passes the view's row less one, so All Records, row 0, gives -1, the value the
                // other windows also get.
                window->StartNewContact(view - 1);
                CallBack.CopyTo(window->DetailCallBack());
            } else {
                window->StartNewContact(-1);
            }
        } else {
            window->GotoContactRecord(recno);
        }
    } catch (const EDatabaseError &error) {
        ShowError(error);
    }
}

void TContactList::BitBtnDeleteClick()
{
    if (!CheckClearance(ContactFeature))
        return;
    TTable &contact = *PracticeData().Contact;
    if (!contact.HasRecord() || contact.IsEmpty())
        return;
    if (TranslatedMessageDlg(QStringLiteral("Delete record?"), mtConfirmation,
                             mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    // The deletion is left to this hook; when it is unset the contact stays.
    if (ContactListDelete)
        ContactListDelete(contact);
    SyncGridToTable();
}

// Runs after the table moves or the model is reset. A negative row means there is nothing to
// scroll to.
void TContactList::SyncGridToTable()
{
    const int row = m_gridLink.SelectCurrentRow(DBGrid1, DSAddress);
    if (row >= 0)
        DBGrid1->scrollTo(DSAddress->index(row, 0));
}

// The other direction: when the user moves in the grid, the table's cursor follows, so OK, Edit
// and Delete act on the highlighted contact.
void TContactList::SyncTableToGrid()
{
    m_gridLink.MoveCursorToGrid(DBGrid1, DSAddress);
}

// Returning true consumes the key, so the search field or grid does not handle it a second time.
bool TContactList::eventFilter(QObject *watched, QEvent *event)
{
    if (ListSearchKey(watched, event, EditSearch, DBGrid1, [this] { BitBtnOKClick(); }))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TContactList::keyPressEvent(QKeyEvent *event)
{
    // Keys the list does not use go on to QDialog, which keeps its standard handling.
    if (!ListDialogKey(event, [this] { BitBtnOKClick(); }, [this] { BitBtnCancelClick(); }))
        QDialog::keyPressEvent(event);
}

void RegisterContactList()
{
    // Only the factory is registered here; the window is created, and ContactList set, when the
    // factory runs.
    RegisterFormFactory(8, [] { return CreateLocalisedForm(ContactList); });
}
