/*
 * Runs the window that edits insurance companies, on a table cursor of its own, TableContact,
 * whose fields DSContact binds to the edits. FormSetup opens and positions the cursor; after that
 * PostCompany is the gate, and stepping, searching, adding, OK and closing go on only when it
 * returns true. A post passes through CompanyBeforePost, which can refuse it, and then refreshes
 * the shared contact table. m_loading mutes the handlers while code fills the controls, and the
 * visibility of DBEditCode tells whether a new company is being entered.
 */
#include "claims/inscoform.h"

#include "billing/feelist.h"
#include "claims/inscorules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "framework/autofill.h"
#include "framework/dialphone.h"
#include "framework/formglobals.h"
#include "framework/formkeys.h"
#include "framework/freshwindow.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/lookuplist.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/notespage.h"
#include "framework/recordedit.h"
#include "framework/recordnavigator.h"
#include "framework/recordwiring.h"
#include "framework/tableviews.h"
#include "framework/textroutines.h"
#include "framework/translation.h"
#include "framework/windowplacement.h"
#include "shell/maincommands.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace {

void ShowError(const QString &text)
{
    TranslatedMessageDlg(text, mtError, mbOK);
}

QString Field(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name)).AsString();
}

// The stored field of the claim type: the dictionary names it for what claims submit.
const QString ClaimTypeField = QStringLiteral("SUBMIT_TYPE");

// The fee-schedule list, the one place this window reaches it: the schedule chosen there, or
// nothing when the list is cancelled.
std::optional<QString> PickFeeScheduleCode(QWidget *parent, const QString &searchText)
{
    // The variable carries the search text in and the chosen code out. The list is called from
    // outside the class because inside it the name PickFeeSchedule means the member function.
    QString code = searchText.trimmed();
    if (!PickFeeSchedule(parent, code))
        return std::nullopt;
    return code;
}

QToolButton *ListButton(QWidget *parent, const char *name, const QString &hint)
{
    auto *button = Named<QToolButton>(parent, name);
    button->setText(QStringLiteral("..."));
    button->setToolTip(hint);
    // A click on the button leaves the focus in the edit, so it does not by itself set off what is
    // wired to leaving that field.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

TInsCoForm::TInsCoForm(QWidget *parent) : TMdiChildForm(parent)
{
    setObjectName(QStringLiteral("InsCoForm"));
    setWindowTitle(QStringLiteral("Insurance Companies"));

    // The table starts closed and unconfigured; FormSetup gives it its settings, filter and index.
    // It is created first because the notes page and BindFields both need the binder that sits on
    // it.
    TableContact = new TTable(nullptr, this);
    TableContact->setObjectName(QStringLiteral("TableContact"));
    DSContact = new TFieldBinder(TableContact, this);
    DSContact->setObjectName(QStringLiteral("DSContact"));

    PageControl1 = Named<QTabWidget>(this, "PageControl1");
    TabSheetAddress = Named<QWidget>(PageControl1, "TabSheetAddress");
    TabSheetPracticeIDs = Named<QWidget>(PageControl1, "TabSheetPracticeIDs");
    PageControl1->addTab(TabSheetAddress, QStringLiteral("&Address && Contact"));
    PageControl1->addTab(TabSheetPracticeIDs, QStringLiteral("&Practice ID's"));
    BuildAddressPage();
    BuildPracticeIDsPage();
    const TNotesPage notes =
        AddNotesPage(this, PageControl1, [this] { return TryEdit(); }, DSContact);
    TabSheetNotes = notes.Page;
    DBMemoNotes = notes.Memo;
    BitBtnImport = notes.ButtonImport;
    BitBtnExport = notes.ButtonExport;
    BitBtnSpelling = notes.ButtonSpelling;
    BitBtnPrint = notes.ButtonPrint;
    connect(BitBtnSpelling, &QPushButton::clicked, this, [this] {
        if (TryEdit())
            CheckNotesSpelling(DBMemoNotes);
    });

    const TRecordNavigator nav = AddRecordNavigator(this, [this](int step) { Navigate(step); });
    NavFirst = nav.First;
    NavPrior = nav.Prior;
    NavNext = nav.Next;
    NavLast = nav.Last;
    BitBtnNew = NamedButton(this, "BitBtnNew", QStringLiteral("&New"));
    BitBtnDelete = NamedButton(this, "BitBtnDelete", QStringLiteral("&Delete"));
    BitBtnSearch = NamedButton(this, "BitBtnSearch", QStringLiteral("&Search"));
    // Out of sight: Alt+1 brings the address page back from anywhere.
    BitBtnPage1 = NamedButton(this, "BitBtnPage1", QStringLiteral("Page &1"));
    // The size is zero instead of the button being hidden, since Qt does not act on the shortcut
    // of a hidden button.
    BitBtnPage1->setFixedSize(0, 0);
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));
    StatusBar1 = Named<QLabel>(this, "StatusBar1");
    StatusBar1->setFrameShape(QFrame::StyledPanel);

    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {BitBtnNew, BitBtnDelete, BitBtnSearch})
        buttons->addWidget(button);
    buttons->addWidget(BitBtnPage1);
    buttons->addStretch();
    for (QPushButton *button : {BitBtnHelp, BitBtnOK, BitBtnCancel})
        buttons->addWidget(button);
    for (QToolButton *button : {NavFirst, NavPrior, NavNext, NavLast})
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);
    resize(620, 480);

    m_autoFill = CreateAutoFillPanel(this);
    // Runs after both pages, the notes page and the auto-fill panel have been made, because it
    // binds or passes on widgets from each of them.
    BindFields();

    connect(BitBtnNew, &QPushButton::clicked, this, &TInsCoForm::BitBtnNewClick);
    connect(BitBtnDelete, &QPushButton::clicked, this, &TInsCoForm::BitBtnDeleteClick);
    connect(BitBtnSearch, &QPushButton::clicked, this, &TInsCoForm::BitBtnSearchClick);
    connect(BitBtnOK, &QPushButton::clicked, this, &TInsCoForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TInsCoForm::BitBtnCancelClick);
    ConnectHelpButton(BitBtnHelp);
    connect(BitBtnPage1, &QPushButton::clicked, this, [this] { ShowPage(TabSheetAddress); });
    connect(PageControl1, &QTabWidget::currentChanged, this, &TInsCoForm::PageControl1Change);

    TableContact->OnNewRecord = [](TTable &table) { SetNewInsCoDefaults(table); };
    TableContact->BeforePost = [this](TTable &table) { CompanyBeforePost(table); };
    // The shared table is refreshed so that other users of it see the saved company, but only
    // while it is in Browse: a pending edit there is left alone.
    TableContact->AfterPost = [](TTable &) {
        if (FileForm && FileForm->Contact->Active()
            && FileForm->Contact->State() == TDataSetState::Browse)
            FileForm->Contact->Refresh();
    };
    // Follows moves of the cursor, such as those of Navigate and GotoContactRecord. FormSetup's
    // own moves are skipped through m_loading, as it calls ShowRecord itself at the end. The
    // company name goes into the status bar only on the pages that do not show it in a box.
    connect(TableContact, &TTable::RecordChanged, this, [this] {
        if (m_loading)
            return;
        ShowRecord();
        if (PageControl1->currentWidget() != TabSheetAddress && TableContact->HasRecord())
            StatusBar1->setText(Field(*TableContact, "FULLNAME"));
    });
}

TInsCoForm::~TInsCoForm() = default;

void TInsCoForm::BuildAddressPage()
{
    QWidget *p = TabSheetAddress;
    LabelCode = Named<QLabel>(p, "LabelCode");
    DBEditCode = Named<QLineEdit>(p, "DBEditCode");
    DBEditCode->setMaxLength(10);
    // Hidden from the start, which means edit mode: InInsertMode reads this flag.
    DBEditCode->hide();
    DBTextCode = Named<QLabel>(p, "DBTextCode");
    DBEditCompany = Named<QLineEdit>(p, "DBEditCompany");
    DBEditAddress1 = Named<QLineEdit>(p, "DBEditAddress1");
    DBEditAddress2 = Named<QLineEdit>(p, "DBEditAddress2");
    DBEditCity = Named<QLineEdit>(p, "DBEditCity");
    DBEditState = Named<QLineEdit>(p, "DBEditState");
    DBEditZip = Named<QLineEdit>(p, "DBEditZip");
    DBEditFeeCode = Named<QLineEdit>(p, "DBEditFeeCode");
    SpeedButtonFee =
        ListButton(p, "SpeedButtonFee", QStringLiteral("List all fee schedules [F5]"));
    DBEditInsType = Named<QLineEdit>(p, "DBEditInsType");
    SpeedButtonInsType =
        ListButton(p, "SpeedButtonInsType", QStringLiteral("List all insurance types [F5]"));
    ComboBoxClaimType = Named<QComboBox>(p, "ComboBoxClaimType");
    // The items must stay in the order of ClaimTypes(), with nothing added between them, because
    // ShowRecord uses ClaimTypeIndex as the position in this box. The code travels as item data
    // and is what gets stored.
    for (const TClaimType &type : ClaimTypes())
        ComboBoxClaimType->addItem(type.Text, type.Code);
    DBCheckBoxAssign = Named<QCheckBox>(p, "DBCheckBoxAssign");
    DBCheckBoxAssign->setText(QStringLiteral("Accept Assignment"));
    DBEditFirstName = Named<QLineEdit>(p, "DBEditFirstName");
    DBEditMiddle = Named<QLineEdit>(p, "DBEditMiddle");
    DBEditLastName = Named<QLineEdit>(p, "DBEditLastName");
    DBEditPhone = Named<TMaskEdit>(p, "DBEditPhone");
    DBEditFax = Named<TMaskEdit>(p, "DBEditFax");
    for (TMaskEdit *phone : {DBEditPhone, DBEditFax})
        phone->SetEditMask(PhoneEditMask);
    DBEditPhoneExt = Named<QLineEdit>(p, "DBEditPhoneExt");
    DBEditEmail = Named<QLineEdit>(p, "DBEditEmail");
    ButtonDialWork = NamedButton(p, "ButtonDialWork", QStringLiteral("Dial"));
    ButtonDialWork->setToolTip(QStringLiteral("Dial work phone"));
    ButtonSendEmail = NamedButton(p, "ButtonSendEmail", QStringLiteral("E-mail"));

    auto *grid = new QGridLayout;
    int row = 0;
    const auto add = [&](const QString &label, QWidget *field, QWidget *extra = nullptr) {
        auto *caption = new QLabel(label, p);
        caption->setBuddy(field);
        grid->addWidget(caption, row, 0);
        grid->addWidget(field, row, 1);
        if (extra)
            grid->addWidget(extra, row, 2);
        ++row;
    };
    // The code edit and the read-only code text share one cell; InsertMode and EditMode show one
    // and hide the other.
    auto *codeBox = new QHBoxLayout;
    codeBox->addWidget(DBEditCode);
    codeBox->addWidget(DBTextCode, 1);
    grid->addWidget(LabelCode, row, 0);
    grid->addLayout(codeBox, row++, 1);
    add(QStringLiteral("Name"), DBEditCompany);
    add(QStringLiteral("Address 1"), DBEditAddress1);
    add(QStringLiteral("Address 2"), DBEditAddress2);
    add(QStringLiteral("City"), DBEditCity);
    add(QStringLiteral("State"), DBEditState);
    add(QStringLiteral("Zip"), DBEditZip);
    add(QStringLiteral("Fee Schedule"), DBEditFeeCode, SpeedButtonFee);
    add(QStringLiteral("Insurance Type"), DBEditInsType, SpeedButtonInsType);
    add(QStringLiteral("Claim Type"), ComboBoxClaimType);
    grid->addWidget(DBCheckBoxAssign, row++, 1);
    // The rows keep their places when a save turns the code box into its read-only text:
    // the spare height goes below them, and the text stands as tall as the box it replaces.
    grid->setRowStretch(row, 1);
    DBTextCode->setMinimumHeight(DBEditCode->sizeHint().height());

    auto *contact = new QGridLayout;
    int contactRow = 0;
    const auto addContact = [&](const QString &label, QWidget *field, QWidget *extra = nullptr) {
        auto *caption = new QLabel(label, p);
        caption->setBuddy(field);
        contact->addWidget(caption, contactRow, 0);
        contact->addWidget(field, contactRow, 1);
        if (extra)
            contact->addWidget(extra, contactRow, 2);
        ++contactRow;
    };
    contact->addWidget(new QLabel(QStringLiteral("Contact"), p), contactRow++, 0, 1, 2);
    addContact(QStringLiteral("First Name"), DBEditFirstName);
    addContact(QStringLiteral("Middle"), DBEditMiddle);
    addContact(QStringLiteral("Last Name"), DBEditLastName);
    addContact(QStringLiteral("Work Phone"), DBEditPhone, ButtonDialWork);
    addContact(QStringLiteral("Ext."), DBEditPhoneExt);
    addContact(QStringLiteral("Fax"), DBEditFax);
    addContact(QStringLiteral("E-mail"), DBEditEmail, ButtonSendEmail);
    contact->setRowStretch(contactRow, 1);

    auto *layout = new QHBoxLayout(p);
    layout->addLayout(grid, 1);
    layout->addLayout(contact, 1);

    connect(SpeedButtonFee, &QToolButton::clicked, this, &TInsCoForm::PickFeeSchedule);
    connect(SpeedButtonInsType, &QToolButton::clicked, this, &TInsCoForm::PickInsuranceType);
    // Dials the number held by the record and not the text of the edit box, and does nothing
    // without a current company.
    connect(ButtonDialWork, &QPushButton::clicked, this, [this] {
        if (TableContact->Active() && TableContact->HasRecord())
            DialPhone(Field(*TableContact, "PHONE"));
    });
    connect(ButtonSendEmail, &QPushButton::clicked, this, &RunMainEmailCommand);
}

void TInsCoForm::BuildPracticeIDsPage()
{
    QWidget *p = TabSheetPracticeIDs;
    DBEditGroupID = Named<QLineEdit>(p, "DBEditGroupID");
    DBEditEmcID1 = Named<QLineEdit>(p, "DBEditEmcID1");
    DBEditEmcID2 = Named<QLineEdit>(p, "DBEditEmcID2");
    DBEditEmcID3 = Named<QLineEdit>(p, "DBEditEmcID3");
    DBEditOCNA = Named<QLineEdit>(p, "DBEditOCNA");
    auto *grid = new QGridLayout(p);
    int row = 0;
    for (const auto &[label, edit] :
         QList<QPair<const char *, QLineEdit *>>{{"Your Practice Group ID", DBEditGroupID},
                                                {"NEIC", DBEditEmcID1},
                                                {"Additional Payor ID 1", DBEditEmcID2},
                                                {"Additional Payor ID 2", DBEditEmcID3},
                                                {"OCNA", DBEditOCNA}}) {
        auto *caption = new QLabel(QLatin1String(label), p);
        caption->setBuddy(edit);
        grid->addWidget(caption, row, 0);
        grid->addWidget(edit, row++, 1);
    }
    grid->setRowStretch(row, 1);
}

// Connects the controls to the fields of TableContact. Plain edits go through DSContact; the
// assignment box and the claim type are handled by hand here and filled by ShowRecord, so a new
// control of that sort needs a change in both places.
void TInsCoForm::BindFields()
{
    const QList<QPair<QWidget *, const char *>> fields = {
        {DBEditCode, "CODE"},           {DBEditCompany, "COMPANY"},
        {DBEditAddress1, "ADDRESS1"},   {DBEditAddress2, "ADDRESS2"},
        {DBEditCity, "CITY"},           {DBEditState, "STATE"},
        {DBEditZip, "ZIP"},             {DBEditFeeCode, "FEE_CODE"},
        {DBEditInsType, "INS_TYPE"},    {DBEditFirstName, "FIRSTNAME"},
        {DBEditMiddle, "MIDDLE"},       {DBEditLastName, "LASTNAME"},
        {DBEditPhone, "PHONE"},         {DBEditPhoneExt, "PHONE_EXT"},
        {DBEditFax, "FAX"},             {DBEditEmail, "EMAIL"},
        {DBEditGroupID, "GROUPID"},     {DBEditEmcID1, "EMC_ID1"},
        {DBEditEmcID2, "EMC_ID2"},      {DBEditEmcID3, "EMC_ID3"},
        {DBEditOCNA, "OCNA"},           {DBMemoNotes, "NOTES"},
    };
    for (const auto &[widget, field] : fields) {
        DSContact->Bind(widget, QLatin1String(field));
        // Keys in these widgets pass through eventFilter, which starts the edit. The code box is
        // left out because it is shown only for a new company, when the table is already in
        // Insert.
        if (widget != DBEditCode)
            widget->installEventFilter(this);
    }
    DSContact->OnError = [](const QString &message) { ShowError(message); };
    for (QLineEdit *upper : {DBEditCode, DBEditMiddle, DBEditFeeCode, DBEditInsType})
        KeepUpperCase(upper);
    KeepStateCode(DBEditState);
    DBEditMiddle->setMaxLength(1);

    // The clicked signal comes from the user and not from setChecked, but the box has already
    // changed by the time it arrives. If the record cannot be edited, ShowRecord puts the stored
    // value back.
    connect(DBCheckBoxAssign, &QCheckBox::clicked, this, [this](bool checked) {
        if (m_loading)
            return;
        if (!TryEdit()) {
            ShowRecord();
            return;
        }
        TableContact->FieldByName(QStringLiteral("ASSIGN")).SetAsBoolean(checked);
    });
    // Works like the assignment box: on a refused edit the stored type is shown again, otherwise
    // the code kept in the item data is written and not the text shown.
    connect(ComboBoxClaimType, &QComboBox::activated, this, [this](int index) {
        if (m_loading)
            return;
        if (!TryEdit()) {
            ShowRecord();
            return;
        }
        TableContact->FieldByName(ClaimTypeField)
            .SetAsString(ComboBoxClaimType->itemData(index).toString());
    });
    TRecordWiring wiring;
    wiring.Context = this;
    wiring.Record = [this] { return TableContact; };
    wiring.Loading = [this] { return m_loading; };
    wiring.WriteEdits = [this] { DSContact->WriteAll(); };
    wiring.LoadEdits = [this] { DSContact->LoadAll(); };
    wiring.ShowError = [](const EDatabaseError &error) { ShowError(error.Message()); };
    wiring.ProperCaseOnExit({{DBEditCompany, "COMPANY"},
                             {DBEditAddress1, "ADDRESS1"},
                             {DBEditAddress2, "ADDRESS2"},
                             {DBEditCity, "CITY"}});
    wiring.CityFromZipOnExit(DBEditZip);
    // The source tables are fetched through functions that look at FileForm when they are called,
    // and they give nullptr if it does not exist then.
    wiring.CodeTypeAhead(
        DBEditFeeCode, "FEE_CODE", [] { return FileForm ? FileForm->FeeSchedule : nullptr; },
        QString(), m_autoFill);
    // "18" is the lookup type of insurance types; PickInsuranceType sets the same value on its
    // list, and the two must stay alike.
    wiring.CodeTypeAhead(
        DBEditInsType, "INS_TYPE", [] { return FileForm ? FileForm->Lookup : nullptr; },
        QStringLiteral("18"), m_autoFill);
}

void TInsCoForm::FormCreate()
{
    MatchComboHeights(this);
    // The preset is emptied here, so a caller has to set it after this has run and before
    // FormSetup.
    PresetCode.clear();
    CallBack.Clear();
    EditMode();
}

QString TInsCoForm::CurrentCode() const
{
    if (!TableContact->Active() || !TableContact->HasRecord())
        return {};
    return TableContact->FieldByName(QStringLiteral("CODE")).AsString().trimmed();
}

// Opens the table if need be, finds the company of PresetCode and shows the window. Bound controls
// are switched off and m_loading is set while the cursor moves, so no handler acts on a
// half-prepared record. A database error restores both and returns before the window is shown.
void TInsCoForm::FormSetup()
{
    TFileForm &data = PracticeData();
    SetDataSourcesEnabled(this, false);
    m_loading = true;
    ButtonSendEmail->setVisible(MainEmailCommandShown());
    try {
        if (!TableContact->Active()) {
            CloneTableSettings(*TableContact, *data.Contact);
            // Filter and index are set before Open, so the cursor starts out with insurance
            // companies only and in code order.
            TableContact->SetFilter(InsuranceCompanyFilter);
            TableContact->SetFiltered(true);
            TableContact->SetIndexName(QStringLiteral("CODE"));
            TableContact->Open();
        }
        TableContact->SetIndexName(QStringLiteral("CODE"));
        const QString code = PresetCode.trimmed().toUpper();
        if (code.isEmpty()) {
            TableContact->First();
        } else {
            // The key is a code, so the CODE index must be active for this search. A preset of "
            // bc1 " is sought as "BC1"; an unknown code falls back to the first company.
            if (!TableContact->FindKey({code}))
                TableContact->First();
            // Stepping then follows the order the address list shows.
            const QString sharedTag = data.Contact->IndexName();
            if (!sharedTag.isEmpty() && sharedTag != TableContact->IndexName())
                TableContact->SetIndexName(sharedTag);
        }
    } catch (const EDatabaseError &error) {
        m_loading = false;
        SetDataSourcesEnabled(this, true);
        ShowError(error.Message());
        return;
    }
    {
        // With signals blocked PageControl1Change does not run, which is why m_lastPage is set by
        // hand below. The other blocked page changes in this window follow the same pattern.
        const QSignalBlocker blocker(PageControl1);
        PageControl1->setCurrentWidget(TabSheetAddress);
    }
    m_lastPage = 0;
    m_loading = false;
    FitFormToScreen(this);
    ShowMDIChild(this);
    SetDataSourcesEnabled(this, true);
    EditMode();
    ShowRecord();
    StatusBar1->clear();
    DBEditCompany->setFocus();
}

bool TInsCoForm::InInsertMode() const
{
    // isHidden gives the box's own flag and stays right while another page is in front. isVisible
    // would be false there, and PageControl1Change would miss that a new company is being entered.
    return !DBEditCode->isHidden();
}

void TInsCoForm::InsertMode()
{
    LabelCode->setText(TranslateText(QStringLiteral("Code")));
    DBTextCode->hide();
    DBEditCode->show();
}

void TInsCoForm::EditMode()
{
    LabelCode->setText(TranslateText(QStringLiteral("Code")) + u':');
    DBEditCode->hide();
    DBTextCode->show();
}

// Fills only the controls that DSContact does not bind. Without a current record the code is
// blank, the box unchecked and the claim type set to -1, no choice.
void TInsCoForm::ShowRecord()
{
    const bool hasRecord = TableContact->Active() && TableContact->HasRecord();
    // The earlier value is put back instead of false, so a call made during loading does not
    // switch the handlers on too soon.
    const bool was = m_loading;
    m_loading = true;
    DBTextCode->setText(hasRecord ? Field(*TableContact, "CODE") : QString());
    ComboBoxClaimType->setCurrentIndex(
        hasRecord ? ClaimTypeIndex(TableContact->FieldByName(ClaimTypeField).AsString()) : -1);
    DBCheckBoxAssign->setChecked(hasRecord
                                 && TableContact->FieldByName(QStringLiteral("ASSIGN")).AsBoolean());
    m_loading = was;
}

void TInsCoForm::ShowPage(QWidget *page)
{
    PageControl1->setCurrentWidget(page);
}

bool TInsCoForm::TryEdit()
{
    return EditRecord(*TableContact);
}

void TInsCoForm::ShowRefusal(const QString &message)
{
    ShowError(message);
    // With the window not on screen there is nothing to focus, so the message alone is enough.
    if (!isVisible())
        return;
    {
        // An unblocked change of page would run PageControl1Change, which in insert mode would try
        // the refused post again.
        const QSignalBlocker blocker(PageControl1);
        PageControl1->setCurrentWidget(TabSheetAddress);
        m_lastPage = 0;
    }
    DBEditCode->setFocus();
    raise();
    activateWindow();
}

void TInsCoForm::CompanyBeforePost(TTable &table)
{
    // An empty text means that the rules accept the record and the post goes on. The reason is
    // shown before Abort(), which gives up the post and carries no message of its own.
    const QString refusal = ApplyInsCoSaveRules(table);
    if (!refusal.isEmpty()) {
        ShowRefusal(refusal);
        Abort();
    }
}

// Saves what is pending and returns whether the caller may leave the record; a closed table has
// nothing to save and counts as true. Pass false for tellMissingPayerId to hold the payer ID
// warning back until a later save.
bool TInsCoForm::PostCompany(bool tellMissingPayerId)
{
    if (!TableContact->Active())
        return true;
    // Has to be read before the post, which returns the table to Browse.
    const bool saving = TableContact->State() != TDataSetState::Browse;
    const bool posted = PostBoundRecord(*TableContact, *DSContact);
    ShowRecord();
    // A new company carried over to the page of its IDs was saved already: leaving it
    // there without a payer ID is told at the next save, even with nothing typed since.
    if (posted && (saving || m_payerIdUntold) && TableContact->HasRecord()) {
        const QString warning = InsCoSavedWarning(*TableContact);
        // Example: a new company without a payer ID is saved by a change of page, with
        // tellMissingPayerId false, so nothing is said and the flag becomes true. OK then calls
        // with true and nothing typed: saving is false, but the flag lets the check run, the
        // warning appears and the flag falls back to false.
        m_payerIdUntold = !tellMissingPayerId && !warning.isEmpty();
        if (tellMissingPayerId && !warning.isEmpty())
            TranslatedMessageDlg(warning, mtWarning, mbOK);
    }
    return posted;
}

// Saves the present company first, then shows the code box and the address page, and only then
// starts the new row. If Insert fails, EditMode takes the code box away again.
void TInsCoForm::BitBtnNewClick()
{
    if (!TableContact->Active() || !PostCompany())
        return;
    if (!InInsertMode())
        InsertMode();
    {
        // At this point insert mode is on but the table is still in Browse. An unblocked page
        // change would make PageControl1Change call EditMode and hide the code box again.
        const QSignalBlocker blocker(PageControl1);
        PageControl1->setCurrentWidget(TabSheetAddress);
        m_lastPage = 0;
    }
    try {
        TableContact->Insert();
    } catch (const EDatabaseError &error) {
        EditMode();
        ShowError(error.Message());
        return;
    }
    ShowRecord();
    DBEditCode->setFocus();
}

void TInsCoForm::BitBtnOKClick()
{
    if (!PostCompany())
        return;
    // The code is read after the post and handed to the callback before close(), because
    // closeEvent closes the table. The post that closeEvent makes then finds nothing pending.
    const QString code = CurrentCode();
    CallBack.Apply(code);
    close();
}

void TInsCoForm::BitBtnCancelClick()
{
    try {
        // The pending edit must be dropped before close(), since closeEvent posts whatever is
        // still open.
        if (TableContact->Active() && TableContact->State() != TDataSetState::Browse)
            TableContact->Cancel();
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
    // Puts the stored values back into the edits, so that text typed and now abandoned is not
    // taken for a change when the window closes.
    DSContact->LoadAll();
    close();
}

void TInsCoForm::closeEvent(QCloseEvent *event)
{
    // Once the teardown below has begun, a second close event goes straight to the base class and
    // does not repeat it.
    if (m_closing)
        return TMdiChildForm::closeEvent(event);
    // A refused save ignores the event, so the window stays open with what was typed.
    if (!PostCompany()) {
        event->ignore();
        return;
    }
    m_closing = true;
    // Read before the table closes, as CurrentCode returns an empty text for a closed table.
    LastCode = CurrentCode();
    PresetCode.clear();
    EditMode();
    SetDataSourcesEnabled(this, false);
    TableContact->Close();
    TMdiChildForm::closeEvent(event);
    deleteLater();
}

// Leaving the address page with a new company saves it first, so the other pages work on a stored
// record. The payer ID warning is held back, because the user may be on the way to the page where
// the ID is typed.
void TInsCoForm::PageControl1Change()
{
    if (m_loading)
        return;
    const int index = PageControl1->currentIndex();
    if (InInsertMode()) {
        if (TableContact->State() == TDataSetState::Insert && !PostCompany(false)) {
            const QSignalBlocker blocker(PageControl1);
            // By now the tab has already changed, so a refused save moves it back; the blocker
            // keeps that move from starting this method again.
            PageControl1->setCurrentIndex(m_lastPage);
            return;
        }
        // Reached when the new company was saved or no insert was pending. From here on its code
        // is shown as read-only text.
        EditMode();
    }
    m_lastPage = index;
    QWidget *page = PageControl1->currentWidget();
    if (page == TabSheetAddress) {
        StatusBar1->clear();
        return;
    }
    const bool hasRecord = TableContact->Active() && TableContact->HasRecord();
    StatusBar1->setText(hasRecord ? Field(*TableContact, "FULLNAME") : QString());
    if (page == TabSheetPracticeIDs)
        DBEditGroupID->setFocus();
}

void TInsCoForm::Navigate(int step)
{
    if (!TableContact->Active() || !PostCompany())
        return;
    // The record left behind is saved, and the one to be shown exists already, so its code must
    // not be open to typing. The move itself refreshes the controls through RecordChanged.
    EditMode();
    try {
        MoveByStep(*TableContact, step);
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
}

// The contact list works on the shared table, not on this window's cursor. After a choice its
// order and record number are carried over to TableContact, the order first, so that stepping
// follows the list the user has just seen.
void TInsCoForm::BitBtnSearchClick()
{
    if (!TableContact->Active() || !PostCompany())
        return;
    EditMode();
    TTable &shared = *PracticeData().Contact;
    auto list = FreshLocalisedWindow<TContactList>();
    const int insuranceView = 4;
    const int result = list->PickContact(QString(), insuranceView, TContactList::HideEditButtons);
    try {
        if (result == PickAccepted && shared.HasRecord()) {
            const qint64 recno = shared.RecNo();
            if (!shared.IndexName().isEmpty())
                TableContact->SetIndexName(shared.IndexName());
            GotoRecord(*TableContact, recno);
        }
        // Done whether or not a company was chosen, so the order used in the list does not stay on
        // the shared table.
        shared.SetIndexName(QStringLiteral("CODE"));
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
}

void TInsCoForm::BitBtnDeleteClick()
{
    if (!TableContact->Active() || !TableContact->HasRecord())
        return;
    if (TranslatedMessageDlg(QStringLiteral("Delete record?"), mtConfirmation,
                             mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    // A refusal is shown as an error, and the steps below run in either case, so the window shows
    // the record the cursor stands on. The shared table is refreshed only when no edit is pending
    // there.
    if (const TDeleteResult result = DeleteInsCoRecord(*TableContact);
        !result.Refusal.isEmpty())
        ShowError(result.Refusal);
    EditMode();
    ShowRecord();
    TTable &shared = *PracticeData().Contact;
    if (shared.Active() && shared.State() == TDataSetState::Browse)
        shared.Refresh();
}

void TInsCoForm::PickFeeSchedule()
{
    DBEditFeeCode->setFocus();
    const std::optional<QString> code = PickFeeScheduleCode(this, DBEditFeeCode->text());
    // The edit starts only after a choice, so cancelling the list does not put the company into
    // edit. The value goes into the record first, and LoadAll then brings it to the box.
    if (code && TryEdit()) {
        TableContact->FieldByName(QStringLiteral("FEE_CODE")).SetAsString(*code);
        DSContact->LoadAll();
    }
}

void TInsCoForm::PickInsuranceType()
{
    DBEditInsType->setFocus();
    auto list = FreshLocalisedWindow<TLookupList>(this);
    list->LookupType = QStringLiteral("18");
    list->SearchText = DBEditInsType->text();
    // The code is read from the list's table after the dialog has ended, so that table must still
    // exist; without it, or when the company cannot be edited, nothing changes.
    if (list->ShowModal() == PickAccepted && list->ListTable() && TryEdit()) {
        TableContact->FieldByName(QStringLiteral("INS_TYPE"))
            .SetAsString(Field(*list->ListTable(), "CODE").trimmed());
        DSContact->LoadAll();
    }
}

bool TInsCoForm::eventFilter(QObject *watched, QEvent *event)
{
    // Typing into a field starts the edit of the company, as data-aware controls do.
    if (event->type() == QEvent::KeyPress && !m_loading) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F5 && watched == DBEditFeeCode) {
            // F5 is used up here, as the fee schedule button's hint promises, and does not reach
            // the edit.
            PickFeeSchedule();
            return true;
        }
        if (key->key() == Qt::Key_F5 && watched == DBEditInsType) {
            PickInsuranceType();
            return true;
        }
        // Only the first editing key in Browse starts the edit. If that fails the key is
        // swallowed, so the box cannot show text that the record has not accepted.
        if (IsEditingKey(key) && TableContact->Active() && TableContact->HasRecord()
            && TableContact->State() == TDataSetState::Browse && !TryEdit())
            return true;
    }
    return TMdiChildForm::eventFilter(watched, event);
}

TContactDetail *TInsCoForm::OpenFreshFromList()
{
    return OpenInsCoForm();
}

void TInsCoForm::StartNewContact(int typeIndex)
{
    Q_UNUSED(typeIndex); // an insurance company is always of kind "I"
    BitBtnNewClick();
}

void TInsCoForm::GotoContactRecord(qint64 recno)
{
    // A refused save keeps the window on its present company, and the requested record is not
    // visited.
    if (!TableContact->Active() || !PostCompany())
        return;
    EditMode();
    try {
        GotoRecord(*TableContact, recno);
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
}

// The preset has to be set between creation, where FormCreate clears it, and FormSetup, which
// reads it. The window deletes itself after an accepted close, so callers must not delete it or
// rely on the pointer after that.
TInsCoForm *OpenInsCoForm(const QString &presetCode)
{
    TInsCoForm *window = nullptr;
    CreateLocalisedForm(window);
    window->PresetCode = presetCode;
    window->FormSetup();
    return window;
}
