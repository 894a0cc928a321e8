/*
 * Lets the user edit one contact at a time, with its address, insurance IDs, custom fields and
 * notes, in an MDI window. TableContact holds the contact and TableInsID the insurance rows filed
 * under its code, ranged again when another contact is shown. Two binders carry text between edits
 * and fields, while ContactChanged fills the combo boxes, code label, photo and custom grid by
 * hand. FormSetup opens the tables after construction; moving away, starting a new contact or
 * closing first posts what is pending. m_loading marks changes made by the window itself, which
 * the handlers then ignore, and m_insertMode tells whether the code edit or the code label is
 * showing.
 */
#include "patients/addressform.h"
#include "patients/photomenu.h"

#include "data/datasetrules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/optionset.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "data/views/tablemodel.h"
#include "framework/autofill.h"
#include "framework/customfielddelegate.h"
#include "framework/datebuttons.h"
#include "framework/dateroutines.h"
#include "framework/dbgrid.h"
#include "framework/dialphone.h"
#include "framework/formglobals.h"
#include "framework/formkeys.h"
#include "framework/formregistry.h"
#include "framework/freshwindow.h"
#include "framework/helpfile.h"
#include "framework/insuranceidrows.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/notespage.h"
#include "framework/picklist.h"
#include "framework/recordedit.h"
#include "framework/recordnavigator.h"
#include "framework/stringgrid.h"
#include "framework/systemroutines.h"
#include "framework/tableviews.h"
#include "framework/textroutines.h"
#include "framework/windowplacement.h"
#include "shell/maincommands.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

// The shared window, filled in by the factory registered below. Windows from OpenFreshFromList are
// kept in a local pointer instead and never appear here.
TAddressForm *AddressForm = nullptr;

namespace {

// Both halves are needed to keep rows with an empty PILOT_STAT visible next to those holding
// another value; the rows holding 2 drop out.
const QString HiddenRowsFilter = QStringLiteral("(PILOT_STAT = NULL) OR (PILOT_STAT <> 2)");
// In edit-mask notation > turns what follows to upper case and each a is a place that may stay
// blank, so a code has at most ten characters.
const QString CodeMask = QStringLiteral(">aaaaaaaaaa");
// The practice option that asks for US zip codes.
constexpr int UsZipOption = 88;

void ShowError(const EDatabaseError &error)
{
    TranslatedMessageDlg(error.Message(), mtError, mbOK);
}

QToolButton *ListButton(QWidget *parent, const char *name, const QString &hint)
{
    auto *button = Named<QToolButton>(parent, name);
    button->setText(QStringLiteral("..."));
    button->setToolTip(hint);
    return button;
}

TMaskEdit *MaskedEdit(QWidget *parent, const char *name, const QString &mask)
{
    auto *edit = Named<TMaskEdit>(parent, name);
    edit->SetEditMask(mask);
    return edit;
}

} // namespace

// Builds the window without opening a table; that is left to FormSetup. The order matters: the
// page builders use PageControl1, m_wiring and the binders, and BindFields needs the edits that
// the page builders create.
TAddressForm::TAddressForm(QWidget *parent) : TMdiChildForm(parent)
{
    setObjectName(QStringLiteral("AddressForm"));
    setWindowTitle(QStringLiteral("Address File"));
    TableContact = new TTable(nullptr, this);
    TableContact->setObjectName(QStringLiteral("TableContact"));
    TableInsID = new TTable(nullptr, this);
    TableInsID->setObjectName(QStringLiteral("TableInsID"));
    Binder = new TFieldBinder(TableContact, this);
    BinderInsID = new TFieldBinder(TableInsID, this);
    Binder->OnError = [](const QString &message) {
        TranslatedMessageDlg(message, mtError, mbOK);
    };
    BinderInsID->OnError = Binder->OnError;

    PageControl1 = Named<QTabWidget>(this, "PageControl1");
    // The wiring gets functions instead of values, so its handlers see the table and the loading
    // flag as they are when a handler runs.
    m_wiring.Context = this;
    m_wiring.Record = [this] { return TableContact; };
    m_wiring.Loading = [this] { return m_loading; };
    m_wiring.WriteEdits = [this] { Binder->WriteAll(); };
    m_wiring.ShowError = [](const EDatabaseError &error) { ShowError(error); };
    m_wiring.Guard = TRecordWiring::OnShownRecord;
    BuildPage1();
    BuildPage2();
    BuildInsurancePage();
    BuildNotesPage();

    const TRecordNavigator nav = AddRecordNavigator(this, [this](int step) { Navigate(step); });
    NavFirst = nav.First;
    NavPrior = nav.Prior;
    NavNext = nav.Next;
    NavLast = nav.Last;
    // Out of sight: Alt+1 brings the first page back from anywhere.
    ButtonPage1 = NamedButton(this, "ButtonPage1", QStringLiteral("Page &1"));
    // Shrunk to nothing and not hidden, because Qt does not act on the mnemonic of a hidden
    // button.
    ButtonPage1->setFixedSize(0, 0);
    BitBtnNew = NamedButton(this, "BitBtnNew", QStringLiteral("&New"));
    BitBtnDelete = NamedButton(this, "BitBtnDelete", QStringLiteral("&Delete"));
    BitBtnSearch = NamedButton(this, "BitBtnSearch", QStringLiteral("&Search"));
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));
    StatusBar1 = Named<QLabel>(this, "StatusBar1");
    StatusBar1->setFrameShape(QFrame::StyledPanel);

    auto *buttons = new QHBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(NavFirst), static_cast<QWidget *>(NavPrior),
                       static_cast<QWidget *>(NavNext), static_cast<QWidget *>(NavLast)})
        buttons->addWidget(w);
    buttons->addWidget(ButtonPage1);
    buttons->addSpacing(12);
    for (QPushButton *b : {BitBtnNew, BitBtnDelete, BitBtnSearch})
        buttons->addWidget(b);
    buttons->addStretch();
    for (QPushButton *b : {BitBtnOK, BitBtnCancel, BitBtnHelp})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);

    connect(ButtonPage1, &QPushButton::clicked, this, [this] { PageControl1->setCurrentIndex(0); });
    connect(BitBtnNew, &QPushButton::clicked, this, &TAddressForm::BitBtnNewClick);
    connect(BitBtnDelete, &QPushButton::clicked, this, &TAddressForm::BitBtnDeleteClick);
    connect(BitBtnSearch, &QPushButton::clicked, this, &TAddressForm::BitBtnSearchClick);
    connect(BitBtnOK, &QPushButton::clicked, this, &TAddressForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TAddressForm::BitBtnCancelClick);
    ConnectHelpButton(BitBtnHelp);
    // Connected after the pages are in place: adding the first tab already emits currentChanged,
    // which would run PageChanged on a half-built window.
    connect(PageControl1, &QTabWidget::currentChanged, this, &TAddressForm::PageChanged);

    TableContact->OnNewRecord = [](TTable &t) { SetNewContactDefaults(t); };
    TableContact->BeforePost = [this](TTable &t) { TableContactBeforePost(t); };
    TableContact->AfterPost = [this](TTable &t) { TableContactAfterPost(t); };
    TableInsID->OnNewRecord = [this](TTable &t) { TableInsIDNewRecord(t); };
    // Both a move to another record and a change of state lead to ContactChanged, which decides
    // from the state how much to refresh.
    connect(TableContact, &TTable::RecordChanged, this, &TAddressForm::ContactChanged);
    connect(TableContact, &TTable::StateChanged, this, &TAddressForm::ContactChanged);
    // Keeps the selected grid row on the table's current record. The opposite direction, from grid
    // to table, is set up in BuildInsurancePage. A negative row means that there is nothing to
    // select.
    connect(TableInsID, &TTable::RecordChanged, this, [this] {
        if (m_loading)
            return;
        const int row = DSInsID->CurrentRow();
        if (row >= 0)
            GridInsID->selectRow(row);
    });
    BindFields();
    EditMode();
}

// The global pointer is cleared only by the window it refers to, so deleting a window made by
// OpenFreshFromList leaves the shared one reachable.
TAddressForm::~TAddressForm()
{
    if (AddressForm == this)
        AddressForm = nullptr;
}

void TAddressForm::BuildPage1()
{
    TabSheet1 = Named<QWidget>(PageControl1, "TabSheet1");
    PageControl1->addTab(TabSheet1, QStringLiteral("Address Page &1"));
    QWidget *p = TabSheet1;
    DBComboBox1 = Named<QComboBox>(p, "DBComboBox1");
    // The caption is what the user sees; the item data holds the letter that is stored in TYPE.
    for (const TContactKind &kind : ContactKinds())
        DBComboBox1->addItem(kind.Caption, QString(kind.Letter));
    LabelCode = Named<QLabel>(p, "LabelCode");
    MaskEditCode = MaskedEdit(p, "MaskEditCode", CodeMask);
    DBTextCode = Named<QLabel>(p, "DBTextCode");
    DBEditTitle = Named<QLineEdit>(p, "DBEditTitle");
    DBEditFirstName = Named<QLineEdit>(p, "DBEditFirstName");
    DBEditMiddle = MaskedEdit(p, "DBEditMiddle", QStringLiteral(">a"));
    DBEditLastName = Named<QLineEdit>(p, "DBEditLastName");
    DBEditCompany = Named<QLineEdit>(p, "DBEditCompany");
    DBComboBoxSex = Named<QComboBox>(p, "DBComboBoxSex");
    // The blank entry lets the sex be cleared. ContactChanged selects by position, 0 for blank, 1
    // for M and 2 for F, so the order here must not change on its own.
    DBComboBoxSex->addItem(QString(), QString());
    DBComboBoxSex->addItem(QStringLiteral("Male"), QStringLiteral("M"));
    DBComboBoxSex->addItem(QStringLiteral("Female"), QStringLiteral("F"));
    DBEditAddress1 = Named<QLineEdit>(p, "DBEditAddress1");
    DBEditAddress2 = Named<QLineEdit>(p, "DBEditAddress2");
    DBEditCity = Named<QLineEdit>(p, "DBEditCity");
    DBEditState = Named<QLineEdit>(p, "DBEditState");
    KeepStateCode(DBEditState);
    DBEditZip = Named<QLineEdit>(p, "DBEditZip");
    // Phone numbers are typed as the practice writes them: a masked edit would store its
    // literals for an empty number.
    DBEditPhone = Named<QLineEdit>(p, "DBEditPhone");
    DBEditPhoneExt = Named<QLineEdit>(p, "DBEditPhoneExt");
    DBEditPhoneHome = Named<QLineEdit>(p, "DBEditPhoneHome");
    DBEditPhoneCell = Named<QLineEdit>(p, "DBEditPhoneCell");
    DBEditFax = Named<QLineEdit>(p, "DBEditFax");
    ButtonDialWork = NamedButton(p, "ButtonDialWork", QStringLiteral("Dial"));
    ButtonDialHome = NamedButton(p, "ButtonDialHome", QStringLiteral("Dial"));
    ButtonDialCell = NamedButton(p, "ButtonDialCell", QStringLiteral("Dial"));
    ImagePhoto = Named<QLabel>(p, "ImagePhoto");
    ImagePhoto->setScaledContents(true);
    ImagePhoto->setFrameShape(QFrame::Box);
    ImagePhoto->setFixedSize(220, 220);
    // The menu lives as long as the window and outlasts any one contact, so it gets callbacks that
    // look up the record and post it at the time of use.
    auto *photoMenu = new TPhotoMenu(this);
    photoMenu->Record = [this] { return TableContact; };
    photoMenu->Post = [this] { return PostContact(); };
    // PICTURE is read only with an open table and a current record; otherwise an empty byte array
    // stands for the photo.
    photoMenu->Reshow = [this] {
        TPhotoMenu::ShowPhoto(ImagePhoto,
                              TableContact->Active() && TableContact->HasRecord()
                                  ? TableContact->FieldByName(QStringLiteral("PICTURE")).AsBytes()
                                  : QByteArray());
    };
    ImagePhoto->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ImagePhoto, &QWidget::customContextMenuRequested, this,
            [this, photoMenu](const QPoint &at) {
                // Refreshed at each opening, since the contact may have changed since the menu was
                // last shown.
                photoMenu->UpdateItems();
                photoMenu->popup(ImagePhoto->mapToGlobal(at));
            });
    const std::pair<QPushButton *, QLineEdit *> dials[] = {
        {ButtonDialWork, DBEditPhone}, {ButtonDialHome, DBEditPhoneHome},
        {ButtonDialCell, DBEditPhoneCell}};
    // The number is read at the click, so one just typed is dialled even before it is saved. The
    // init-capture copies the pointer, because C++17 does not let a lambda capture a structured
    // binding directly.
    for (const auto &[button, phone] : dials)
        connect(button, &QPushButton::clicked, this,
                [phone = phone] { DialPhone(phone->text()); });

    auto *form = new QGridLayout;
    int row = 0;
    // Places one row: label in column 0, field in column 1 and an optional button in column 2,
    // then moves on to the next row.
    const auto add = [&](const QString &label, QWidget *field, QWidget *extra = nullptr) {
        form->addWidget(new QLabel(label, p), row, 0);
        form->addWidget(field, row, 1);
        if (extra)
            form->addWidget(extra, row, 2);
        ++row;
    };
    add(QStringLiteral("Type"), DBComboBox1);
    // This row is laid out by hand: the edit and the label share one cell, as InsertMode and
    // EditMode show one and hide the other, and LabelCode must stay reachable because its text
    // changes with the mode.
    auto *code = new QHBoxLayout;
    code->addWidget(MaskEditCode);
    code->addWidget(DBTextCode);
    form->addWidget(LabelCode, row, 0);
    form->addLayout(code, row++, 1);
    add(QStringLiteral("Title and Name"), DBEditTitle);
    add(QStringLiteral("First"), DBEditFirstName);
    add(QStringLiteral("Middle"), DBEditMiddle);
    add(QStringLiteral("Last"), DBEditLastName);
    add(QStringLiteral("Business Name"), DBEditCompany);
    add(QStringLiteral("Sex"), DBComboBoxSex);
    add(QStringLiteral("Address"), DBEditAddress1);
    add(QString(), DBEditAddress2);
    add(QStringLiteral("City"), DBEditCity);
    add(QStringLiteral("State"), DBEditState);
    add(QStringLiteral("Zip"), DBEditZip);
    add(QStringLiteral("Work Phone"), DBEditPhone, ButtonDialWork);
    add(QStringLiteral("Ext."), DBEditPhoneExt);
    add(QStringLiteral("Home"), DBEditPhoneHome, ButtonDialHome);
    add(QStringLiteral("Mobile"), DBEditPhoneCell, ButtonDialCell);
    add(QStringLiteral("Fax"), DBEditFax);
    auto *page = new QHBoxLayout(p);
    page->addLayout(form, 1);
    page->addWidget(ImagePhoto, 0, Qt::AlignRight | Qt::AlignTop);

    // The activated signal comes from a choice by the user and not from setCurrentIndex, so
    // filling the box in ContactChanged does not write back to the record. When the record cannot
    // be edited, ContactChanged puts the stored type back into the box.
    connect(DBComboBox1, &QComboBox::activated, this, [this](int index) {
        if (m_loading)
            return;
        if (!TryEdit(*TableContact)) {
            ContactChanged();
            return;
        }
        TableContact->FieldByName(QStringLiteral("TYPE"))
            .SetAsString(DBComboBox1->itemData(index).toString());
    });
    // Works as the type box above; choosing the blank entry stores an empty string.
    connect(DBComboBoxSex, &QComboBox::activated, this, [this](int index) {
        if (m_loading)
            return;
        if (!TryEdit(*TableContact)) {
            ContactChanged();
            return;
        }
        TableContact->FieldByName(QStringLiteral("SEX"))
            .SetAsString(DBComboBoxSex->itemData(index).toString());
    });
    // Qt sends editingFinished on Enter as well as on leaving the field, so the two handlers must
    // cope with the focus still being in the edit.
    connect(DBEditZip, &QLineEdit::editingFinished, this, &TAddressForm::ZipExit);
    connect(DBEditLastName, &QLineEdit::editingFinished, this, &TAddressForm::LastNameExit);
    // The last name is missing here on purpose: LastNameExit corrects its case itself, because it
    // needs the corrected name before it fills the title.
    m_wiring.ProperCaseOnExit({{DBEditTitle, "TITLE"},
                               {DBEditFirstName, "FIRSTNAME"},
                               {DBEditAddress1, "ADDRESS1"},
                               {DBEditAddress2, "ADDRESS2"},
                               {DBEditCity, "CITY"},
                               {DBEditCompany, "COMPANY"}});
}

void TAddressForm::BuildPage2()
{
    TabSheet2 = Named<QWidget>(PageControl1, "TabSheet2");
    PageControl1->addTab(TabSheet2, QStringLiteral("Address Page &2"));
    QWidget *p = TabSheet2;
    DBEditEmail = Named<QLineEdit>(p, "DBEditEmail");
    ButtonSendEmail = NamedButton(p, "ButtonSendEmail", QStringLiteral("Send E-mail"));
    DBEditBirthDate = MaskedEdit(p, "DBEditBirthDate", DateEditMask);
    AttachDateEditKeys(DBEditBirthDate);
    DBEditEmployee = MaskedEdit(p, "DBEditEmployee", CodeMask);
    SpeedButtonEmployee =
        ListButton(p, "SpeedButtonEmployee", QStringLiteral("List all providers [F5]"));
    DBEditEmployer = MaskedEdit(p, "DBEditEmployer", CodeMask);
    SpeedButtonEmployer =
        ListButton(p, "SpeedButtonEmployer", QStringLiteral("List all employers [F5]"));
    GridCustom = Named<TStringGrid>(p, "GridCustom");
    GridCustom->setColumnCount(2);
    GridCustom->horizontalHeader()->hide();
    GridCustom->verticalHeader()->hide();
    // The delegate is created before FormCreate has read CustomFieldDefs, so it looks the type up
    // when asked. A row past the end of the definitions gets an empty type.
    const auto typeOfRow = [this](int row) {
        return row < CustomFieldDefs.size() ? CustomFieldDefs[row].Type : QString();
    };
    GridCustom->setItemDelegateForColumn(1, new TCustomFieldDelegate(typeOfRow, GridCustom));
    connect(GridCustom, &QTableWidget::cellChanged, this, &TAddressForm::GridCustomChanged);
    connect(ButtonSendEmail, &QPushButton::clicked, this, &RunMainEmailCommand);
    connect(SpeedButtonEmployee, &QToolButton::clicked, this, &TAddressForm::PickProvider);
    connect(SpeedButtonEmployer, &QToolButton::clicked, this, &TAddressForm::PickEmployer);
    for (QLineEdit *edit : {DBEditEmployee, DBEditEmployer})
        edit->installEventFilter(this);
    // One panel serves both code edits, so it has to exist before either type-ahead is set up.
    AutoFill = CreateAutoFillPanel(this);
    // The lookup table is fetched through a function that yields null as long as there is no
    // FileForm, so the window can be built before the shared tables exist.
    m_wiring.CodeTypeAhead(
        DBEditEmployee, "EMPLOYEE", [] { return FileForm ? FileForm->Employee : nullptr; },
        QString(), AutoFill);
    m_wiring.CodeTypeAhead(
        DBEditEmployer, "EMPLOYER", [] { return FileForm ? FileForm->Contact : nullptr; },
        QStringLiteral("B"), AutoFill);

    auto *form = new QFormLayout;
    auto *email = new QHBoxLayout;
    email->addWidget(DBEditEmail);
    email->addWidget(ButtonSendEmail);
    form->addRow(QStringLiteral("E-mail"), email);
    // The date buttons change the field without a key press, so they get their own way to put the
    // contact into edit state; eventFilter covers typing only.
    form->addRow(QStringLiteral("Birth Date"),
                 DateEditWithButtons(DBEditBirthDate, [this] { return TryEdit(*TableContact); }));
    auto *provider = new QHBoxLayout;
    provider->addWidget(DBEditEmployee);
    provider->addWidget(SpeedButtonEmployee);
    form->addRow(QStringLiteral("Provider"), provider);
    auto *employer = new QHBoxLayout;
    employer->addWidget(DBEditEmployer);
    employer->addWidget(SpeedButtonEmployer);
    form->addRow(QStringLiteral("Employer"), employer);
    auto *page = new QVBoxLayout(p);
    page->addLayout(form);
    page->addWidget(GridCustom, 1);
}

void TAddressForm::BuildInsurancePage()
{
    TabSheetInsurance = Named<QWidget>(PageControl1, "TabSheetInsurance");
    PageControl1->addTab(TabSheetInsurance, QStringLiteral("&Insurance ID's"));
    QWidget *p = TabSheetInsurance;
    LabelInsuranceNote = Named<QLabel>(p, "LabelInsuranceNote");
    LabelInsuranceNote->setWordWrap(true);
    LabelInsuranceNote->setText(QStringLiteral(
        "This tab is for referring physicians and for facilities where services are "
        "performed. Enter their individual insurance ID's in the table, or a single default "
        "UPIN for all insurance companies below."));
    GridInsID = Named<TDBGrid>(p, "GridInsID");
    DSInsID = new TTableModel(TableInsID, {QStringLiteral("INS_CODE"), QStringLiteral("PROV_ID")},
                              this);
    DSInsID->setObjectName(QStringLiteral("DSInsID"));
    DSInsID->SetColumnTitle(0, QStringLiteral("Insurance Company"));
    DSInsID->SetColumnTitle(1, QStringLiteral("Insurance ID"));
    GridInsID->setModel(DSInsID);
    GridInsID->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridInsID->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows are not edited inside the grid. EditInsCode and EditProvID below it are bound to the
    // table's current row and do that work.
    GridInsID->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridInsID->horizontalHeader()->setStretchLastSection(true);
    EditInsCode = MaskedEdit(p, "EditInsCode", CodeMask);
    ButtonInsCode = ListButton(p, "ButtonInsCode", QStringLiteral("List insurance companies"));
    EditProvID = Named<QLineEdit>(p, "EditProvID");
    BitBtnNewInsID = NamedButton(p, "BitBtnNewInsID", QStringLiteral("&New"));
    BitBtnDeleteInsID = NamedButton(p, "BitBtnDeleteInsID", QStringLiteral("&Delete"));
    DBEditClia = Named<QLineEdit>(p, "DBEditClia");
    DBEditRefUpin = Named<QLineEdit>(p, "DBEditRefUpin");
    DBEditSpecialty = Named<QLineEdit>(p, "DBEditSpecialty");
    DBEditTaxID = Named<QLineEdit>(p, "DBEditTaxID");
    DBEditFacility = Named<QLineEdit>(p, "DBEditFacility");
    DBEditTaxRate = Named<QLineEdit>(p, "DBEditTaxRate");
    DBEditNpi = Named<QLineEdit>(p, "DBEditNpi");

    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Insurance Company"), p));
    row->addWidget(EditInsCode);
    row->addWidget(ButtonInsCode);
    row->addWidget(new QLabel(QStringLiteral("Insurance ID"), p));
    row->addWidget(EditProvID);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnNewInsID);
    buttons->addWidget(BitBtnDeleteInsID);
    buttons->addStretch();
    auto *ids = new QFormLayout;
    ids->addRow(QStringLiteral("Default UPIN"), DBEditRefUpin);
    ids->addRow(QStringLiteral("Lab CLIA Number"), DBEditClia);
    ids->addRow(QStringLiteral("Specialty"), DBEditSpecialty);
    ids->addRow(QStringLiteral("Tax ID"), DBEditTaxID);
    ids->addRow(QStringLiteral("Facility Number"), DBEditFacility);
    ids->addRow(QStringLiteral("Tax Rate"), DBEditTaxRate);
    ids->addRow(QStringLiteral("NPI"), DBEditNpi);
    auto *page = new QVBoxLayout(p);
    page->addWidget(LabelInsuranceNote);
    page->addWidget(GridInsID, 1);
    page->addLayout(row);
    page->addLayout(buttons);
    page->addLayout(ids);

    connect(ButtonInsCode, &QToolButton::clicked, this, &TAddressForm::PickInsuranceCode);
    // The callback answers no while the window is loading or when the row being edited cannot be
    // posted, so a pick does not leave an unsaved row behind.
    FollowGridPicks(this, GridInsID, DSInsID, [this] { return !m_loading && PostInsID(); });
    // A new row is filed under the contact's code, so the contact is posted first and must have a
    // code. A pending insurance row is posted too before another is started.
    connect(BitBtnNewInsID, &QPushButton::clicked, this, [this] {
        if (!PostContact() || !PostInsID() || CurrentCode().isEmpty())
            return;
        // If the contact was new it has just been saved, so its code changes from an edit to a
        // label.
        if (m_insertMode)
            EditMode();
        // The range must be that of the contact just posted, whose code may be new, before a row
        // is inserted into it.
        RangeInsuranceIDs();
        try {
            TableInsID->Insert();
        } catch (const EDatabaseError &error) {
            ShowError(error);
            return;
        }
        GridInsID->setFocus();
    });
    connect(BitBtnDeleteInsID, &QPushButton::clicked, this,
            [this] { DeleteInsuranceIdRow(*TableInsID); });
}

void TAddressForm::BuildNotesPage()
{
    const TNotesPage notes =
        AddNotesPage(this, PageControl1, [this] { return TryEdit(*TableContact); }, Binder);
    TabSheetNotes = notes.Page;
    DBMemoNotes = notes.Memo;
    ButtonImportNotes = notes.ButtonImport;
    ButtonExportNotes = notes.ButtonExport;
    ButtonSpelling = notes.ButtonSpelling;
    ButtonPrintNotes = notes.ButtonPrint;
    connect(ButtonSpelling, &QPushButton::clicked, this, [this] {
        // A new contact is checked once it is saved.
        if (!TryEdit(*TableContact) || TableContact->State() != TDataSetState::Edit)
            return;
        CheckNotesSpelling(DBMemoNotes);
    });
}

// Ties the edits to their fields. The type and sex boxes, the photo and the custom grid are not in
// the list: ContactChanged shows them, and their own handlers write them.
void TAddressForm::BindFields()
{
    const QList<QPair<QWidget *, const char *>> fields = {
        {MaskEditCode, "CODE"},       {DBEditTitle, "TITLE"},
        {DBEditFirstName, "FIRSTNAME"}, {DBEditMiddle, "MIDDLE"},
        {DBEditLastName, "LASTNAME"}, {DBEditCompany, "COMPANY"},
        {DBEditAddress1, "ADDRESS1"}, {DBEditAddress2, "ADDRESS2"},
        {DBEditCity, "CITY"},         {DBEditState, "STATE"},
        {DBEditZip, "ZIP"},           {DBEditPhone, "PHONE"},
        {DBEditPhoneExt, "PHONE_EXT"}, {DBEditPhoneHome, "PHONE_HOME"},
        {DBEditPhoneCell, "PHONE_CELL"}, {DBEditFax, "FAX"},
        {DBEditEmail, "EMAIL"},       {DBEditBirthDate, "BIRTHDATE"},
        {DBEditEmployee, "EMPLOYEE"}, {DBEditEmployer, "EMPLOYER"},
        {DBEditClia, "CLIA"},         {DBEditRefUpin, "REF_UPIN"},
        {DBEditSpecialty, "SPECIALTY"}, {DBEditTaxID, "TAX_ID"},
        {DBEditFacility, "FACILITY"}, {DBEditTaxRate, "TAX_RATE"},
        {DBEditNpi, "NPI"},           {DBMemoNotes, "NOTES"},
    };
    for (const auto &[widget, field] : fields) {
        Binder->Bind(widget, QLatin1String(field));
        // Lets eventFilter start an edit before the first key reaches the widget. For the provider
        // and employer edits the filter is already installed; Qt does not run it twice then, but
        // moves it ahead of filters installed earlier.
        widget->installEventFilter(this);
    }
    // These two belong to the insurance row and not to the contact; eventFilter makes the same
    // distinction when it picks the table to edit.
    BinderInsID->Bind(EditInsCode, QStringLiteral("INS_CODE"));
    BinderInsID->Bind(EditProvID, QStringLiteral("PROV_ID"));
    EditInsCode->installEventFilter(this);
    EditProvID->installEventFilter(this);
}

void TAddressForm::FormCreate()
{
    CallBack.Clear();
    // By default the window is kept after closing and can be set up again. OpenFreshFromList
    // switches this on for its own window.
    ReleaseOnClose = false;
    MatchComboHeights(this);
    GotoCode.clear();
    LabelCode->setText(TranslateText(QStringLiteral("Contact Code")) + u':');
    // Read once here; each FormSetup then builds the grid rows from this list.
    CustomFieldDefs = ReadContactCustomFieldDefs();
}

// Prepares the window for showing: opens the tables if they are closed, goes to the contact named
// by GotoCode or else to the first one, builds the custom rows, and then shows the window and
// fills it.
void TAddressForm::FormSetup()
{
    // The data sources and the wait cursor must be restored on both ways out, in the catch block
    // and at the end. Qt keeps override cursors on a stack, so one left behind would stay in
    // force.
    SetDataSourcesEnabled(this, false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        TFileForm &data = PracticeData();
        ButtonSendEmail->setVisible(MainEmailCommandShown());
        // closeEvent closes both tables, so a window used again gets fresh settings here, while a
        // window that is still open keeps its tables. They are separate from the shared ones in
        // PracticeData, so moving in them does not move those.
        if (!TableInsID->Active()) {
            CloneTableSettings(*TableInsID, *data.InsuranceID);
            TableInsID->SetIndexName(QStringLiteral("KEY"));
            TableInsID->Open();
        }
        if (!TableContact->Active()) {
            CloneTableSettings(*TableContact, *data.Contact);
            // Set before opening, so that the hidden rows are out of the table from the first
            // record on.
            TableContact->SetFilter(HiddenRowsFilter);
            TableContact->SetFiltered(true);
            TableContact->Open();
        }
        // The key search runs on the active index, so it needs the CODE index. After it the table
        // takes the shared contact table's index and moves in that order; without a GotoCode it
        // stays in code order.
        TableContact->SetIndexName(QStringLiteral("CODE"));
        if (!GotoCode.trimmed().isEmpty()) {
            TableContact->FindKey({GotoCode.trimmed()});
            TableContact->SetIndexName(data.Contact->IndexName());
        } else {
            TableContact->First();
        }
        ShowCustomFields();
    } catch (const EDatabaseError &error) {
        QApplication::restoreOverrideCursor();
        SetDataSourcesEnabled(this, true);
        ShowError(error);
        return;
    }
    FitFormToScreen(this);
    ShowMDIChild(this);
    // Keeps PageChanged from acting on this switch. The flag has to be off again before the
    // ContactChanged call at the end, which returns at once while it is set.
    m_loading = true;
    PageControl1->setCurrentIndex(0);
    m_loading = false;
    DBComboBox1->setFocus();
    SetDataSourcesEnabled(this, true);
    QApplication::restoreOverrideCursor();
    ContactChanged();
}

// Builds a caption and a value item for each custom field; the values themselves come later from
// ContactChanged. The grid owns its items and deletes the old ones as they are replaced, so this
// may run again at each FormSetup.
void TAddressForm::ShowCustomFields()
{
    m_customRows = CountContactCustomFields(CustomFieldDefs);
    // Setting items emits cellChanged, which would make GridCustomChanged write the empty new
    // cells into the contact.
    const QSignalBlocker blocker(GridCustom);
    GridCustom->setRowCount(m_customRows);
    for (int row = 0; row < m_customRows; ++row) {
        auto *caption = new QTableWidgetItem(CustomFieldDefs[row].Caption);
        caption->setFlags(Qt::ItemIsEnabled);
        caption->setBackground(palette().button());
        GridCustom->setItem(row, 0, caption);
        auto *value = new QTableWidgetItem;
        // The record has ten custom fields; definitions beyond them have nowhere to store.
        if (row >= 10)
            value->setFlags(Qt::ItemIsEnabled);
        GridCustom->setItem(row, 1, value);
    }
    GridCustom->setVisible(m_customRows > 0);
    if (m_customRows > 0) {
        GridCustom->setCurrentCell(0, 1);
        // The value column takes what the caption column leaves, but at least 40 pixels: a
        // viewport of 300 with a caption column of 100 gives 200, one of 120 gives 40.
        GridCustom->setColumnWidth(1, qMax(40, GridCustom->viewport()->width()
                                                    - GridCustom->columnWidth(0)));
    }
}

// Commits a cell that is still being edited. Qt's item delegates hand over their value on losing
// the focus, so giving the focus to the grid leads to GridCustomChanged and the text reaches the
// contact. It must run before a post, a cancel or a move.
void TAddressForm::CloseGridEditor()
{
    QWidget *focus = QApplication::focusWidget();
    if (focus && GridCustom->isAncestorOf(focus))
        GridCustom->setFocus();
}

// Empty with a closed table, without a record or with a blank code; callers take an empty result
// to mean that nothing can be filed under this contact.
QString TAddressForm::CurrentCode() const
{
    if (!TableContact->Active() || !TableContact->HasRecord())
        return {};
    return TableContact->FieldByName(QStringLiteral("CODE")).AsString().trimmed();
}

// Brings the controls that are not bound up to date with the current record. It is safe to call at
// odd moments: it does nothing while a loading step runs or while the table is closed, and without
// a record the texts come out empty.
void TAddressForm::ContactChanged()
{
    if (m_loading || !TableContact->Active())
        return;
    m_loading = true;
    const bool hasRecord = TableContact->HasRecord();
    const auto text = [this, hasRecord](const QString &field) {
        return hasRecord ? TableContact->FieldByName(field).AsString() : QString();
    };
    DBTextCode->setText(text(QStringLiteral("CODE")));
    DBComboBox1->setCurrentIndex(ContactKindIndex(text(QStringLiteral("TYPE"))));
    const QString sex = text(QStringLiteral("SEX")).trimmed().toUpper();
    // The letter is trimmed and upper-cased first, so "f " selects entry 2, Female. Other values
    // select the blank entry.
    DBComboBoxSex->setCurrentIndex(sex == u"M" ? 1 : sex == u"F" ? 2 : 0);
    const bool editing = TableContact->State() != TDataSetState::Browse;
    DBComboBox1->setEnabled(hasRecord);
    DBComboBoxSex->setEnabled(hasRecord);
    {
        const QSignalBlocker blocker(GridCustom);
        // Rows count from 0 and fields from 1: row 0 shows CUSTOM1 and row 9 shows CUSTOM10. Later
        // rows stay blank.
        for (int row = 0; row < m_customRows; ++row)
            GridCustom->item(row, 1)->setText(
                row < 10 ? text(QStringLiteral("CUSTOM%1").arg(row + 1)) : QString());
    }
    // The name line and the photo wait until the record is back in browse state and are left alone
    // during an edit.
    if (!editing) {
        StatusBar1->setText(text(QStringLiteral("FULLNAME")));
        TPhotoMenu::ShowPhoto(
            ImagePhoto, hasRecord ? TableContact->FieldByName(QStringLiteral("PICTURE")).AsBytes()
                                  : QByteArray());
    }
    // Cleared before the ranging below, because the grid does not follow TableInsID while the flag
    // is set. During an edit the ranging is skipped, since the code may still be half typed.
    m_loading = false;
    if (!editing)
        RangeInsuranceIDs();
}

// Limits TableInsID to the rows of the current contact. Calling it again for the same contact
// changes nothing, so callers need not check first.
void TAddressForm::RangeInsuranceIDs()
{
    if (!TableInsID->Active())
        return;
    // A contact without a code has no rows; "\x01" matches none.
    const QString code = CurrentCode();
    const QString key = code.isEmpty() ? QStringLiteral("\x01") : code;
    // The key of the last range is kept as a property of the table. When it matches, the current
    // row and an edit in progress are left as they are.
    if (TableInsID->HasRange() && TableInsID->property("rangeCode").toString() == key)
        return;
    // A row being edited belongs to the old range, so it is posted before the range moves. If that
    // fails, the old range stays.
    if (TableInsID->State() != TDataSetState::Browse && !PostInsID())
        return;
    TableInsID->setProperty("rangeCode", key);
    // For the code SMITH the range runs from A, SMITH, empty to A, SMITH, zzz: the first two parts
    // are fixed, and the third is left open. They match the FILE_ID and PROV_CODE that
    // TableInsIDNewRecord gives a new row.
    TableInsID->SetRange({QStringLiteral("A"), key, QString()},
                         {QStringLiteral("A"), key, QStringLiteral("zzz")});
    TableInsID->First();
}

bool TAddressForm::TryEdit(TTable &table, const QString &refusal)
{
    return EditRecord(table, refusal);
}

// Runs before the contact is posted, whichever button or move caused it. The open grid cell is
// committed first so that its value is in the record when the save rules look at it.
void TAddressForm::TableContactBeforePost(TTable &table)
{
    CloseGridEditor();
    const TContactSaveResult result = ApplyContactSaveRules(table);
    if (result.Refused()) {
        TranslatedMessageDlg(result.Refusal, mtError, mbOK);
        // The user is taken back to the code field only if the window is on screen; the post is
        // stopped in either case.
        if (isVisible()) {
            ShowPage1AndFocus(MaskEditCode);
            activateWindow();
        }
        Abort();
    }
}

// The shared contact table is a separate one, so it is refreshed to pick up the saved record. That
// is left out while it is itself being edited.
void TAddressForm::TableContactAfterPost(TTable &)
{
    if (FileForm && FileForm->Contact->Active()
        && FileForm->Contact->State() == TDataSetState::Browse)
        FileForm->Contact->Refresh();
}

// FILE_ID and PROV_CODE place the new row inside the range set by RangeInsuranceIDs; with other
// values it would vanish from the grid. The contact's default UPIN is offered as the insurance ID.
void TAddressForm::TableInsIDNewRecord(TTable &table)
{
    table.FieldByName(QStringLiteral("FILE_ID")).SetAsString(QStringLiteral("A"));
    table.FieldByName(QStringLiteral("PROV_CODE")).SetAsString(CurrentCode());
    table.FieldByName(QStringLiteral("PROV_ID"))
        .SetAsString(TableContact->FieldByName(QStringLiteral("REF_UPIN")).AsString());
    table.FieldByName(QStringLiteral("SIG_CERT")).SetAsBoolean(false);
}

// Switches the page without PageChanged, which would otherwise post a contact that is still being
// inserted. It leaves m_loading off whatever it was before, so it must not be called from inside a
// loading step.
void TAddressForm::ShowPage1AndFocus(QWidget *control)
{
    m_loading = true;
    PageControl1->setCurrentIndex(0);
    m_loading = false;
    control->setFocus();
}

// Callers take false as a reason to stay on the record and give up what they were about to do.
bool TAddressForm::PostContact()
{
    return PostBoundRecord(*TableContact, *Binder);
}

bool TAddressForm::PostInsID()
{
    return PostBoundRecord(*TableInsID, *BinderInsID);
}

// Shows the code as an edit, as it can be typed only for a new contact. This mode is separate from
// the table's state: after a successful post it remains until someone calls EditMode.
void TAddressForm::InsertMode()
{
    m_insertMode = true;
    MaskEditCode->show();
    DBTextCode->hide();
    LabelCode->setText(TranslateText(QStringLiteral("Contact Code")));
}

void TAddressForm::EditMode()
{
    m_insertMode = false;
    MaskEditCode->hide();
    DBTextCode->show();
    // The colon is added after translation, so that one translated text serves both modes.
    LabelCode->setText(TranslateText(QStringLiteral("Contact Code")) + u':');
}

void TAddressForm::BitBtnNewClick()
{
    // What is pending goes to the tables first, so pressing New twice saves the first new contact
    // before starting the second. If either post fails, the window stays where it is.
    if (!TableContact->Active() || !PostInsID() || !PostContact())
        return;
    if (!m_insertMode)
        InsertMode();
    try {
        TableContact->Insert();
    } catch (const EDatabaseError &error) {
        ShowError(error);
        return;
    }
    ShowPage1AndFocus(MaskEditCode);
}

// The index counts within ContactKinds, the list that also fills the type box. Indexes outside it
// are ignored, as is the call when the contact cannot be edited.
void TAddressForm::SetContactType(int index)
{
    const QList<TContactKind> &kinds = ContactKinds();
    if (index < 0 || index >= kinds.size() || !TryEdit(*TableContact))
        return;
    TableContact->FieldByName(QStringLiteral("TYPE")).SetAsString(QString(kinds[index].Letter));
    // The type box is not bound to the field, so it has to be refreshed by hand.
    ContactChanged();
}

// True also without an open table or a record, since there is nothing to check then and the window
// may close.
bool TAddressForm::CheckNameOrCompany()
{
    if (!TableContact->Active() || !TableContact->HasRecord()
        || ContactHasNameOrCompany(*TableContact))
        return true;
    TranslatedMessageDlg(NameOrCompanyRefusal, mtWarning, mbOK);
    ShowPage1AndFocus(DBEditLastName);
    return false;
}

void TAddressForm::BitBtnOKClick()
{
    // The edits are written to the record first, so that the check sees what was typed last, even
    // in the field that still has the focus.
    if (!Binder->WriteAll() || !CheckNameOrCompany())
        return;
    if (!PostContact() || !PostInsID())
        return;
    close();
}

void TAddressForm::BitBtnCancelClick()
{
    // Done before the cancel: a cell committed afterwards would put the contact into edit state
    // again, and closing would then save it.
    CloseGridEditor();
    // Drops what has not been posted; changes already posted, for instance by a move to another
    // contact, remain. With both tables in browse state the close that follows has nothing left to
    // save.
    for (TTable *table : {TableInsID, TableContact}) {
        if (table->Active() && table->State() != TDataSetState::Browse)
            table->Cancel();
    }
    close();
}

void TAddressForm::BitBtnDeleteClick()
{
    if (!TableContact->Active() || !TableContact->HasRecord())
        return;
    if (TranslatedMessageDlg(QStringLiteral("Delete record?"), mtConfirmation,
                             mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    CloseGridEditor();
    // A pending insurance row is dropped and not posted, because the contact it belongs to is
    // about to go.
    if (TableInsID->State() != TDataSetState::Browse)
        TableInsID->Cancel();
    const TDeleteResult result = DeleteContactRecord(*TableContact);
    if (!result.Refusal.isEmpty())
        TranslatedMessageDlg(result.Refusal, mtError, mbOK);
    if (!result.Deleted)
        return;
    if (m_insertMode)
        EditMode();
    // The after-post hook does not run for a delete, so the shared table is refreshed here.
    if (FileForm && FileForm->Contact->State() == TDataSetState::Browse)
        FileForm->Contact->Refresh();
    ContactChanged();
}

void TAddressForm::BitBtnSearchClick()
{
    if (!PostContact())
        return;
    TFileForm &data = PracticeData();
    TFreshWindow<TContactList> list;
    try {
        list = FreshLocalisedWindow<TContactList>(this);
        // The list moves the shared contact table. On acceptance this window's own table takes
        // over its index and goes to the same record number.
        if (list->PickContact(QString(), 0, TContactList::HideEditButtons) == PickAccepted) {
            TableContact->SetIndexName(data.Contact->IndexName());
            GotoRecordNumber(*TableContact, data.Contact->RecNo());
        }
        // The shared table goes back to code order, accepted or not. This comes after the lines
        // above, which still need the order used by the list.
        data.Contact->SetIndexName(QStringLiteral("CODE"));
    } catch (const EDatabaseError &error) {
        ShowError(error);
    }
    list.Reset();
    // The contact was posted before the list opened, so insert mode ends even when nothing was
    // picked.
    if (m_insertMode)
        EditMode();
    ContactChanged();
}

void TAddressForm::PageChanged(int index)
{
    if (m_loading)
        return;
    if (index == 0)
        StatusBar1->clear();
    // Turning the page saves a new contact, so that the other pages work on a stored record. If
    // the save rules refuse it, the before-post hook leads back to the code field. An edit of an
    // existing contact stays open across pages.
    if (TableContact->Active() && TableContact->State() == TDataSetState::Insert) {
        if (!PostContact())
            return;
        EditMode();
    }
    if (index == PageControl1->indexOf(TabSheet2)) {
        TabSheet2->setFocus();
        GridCustom->viewport()->update();
    } else if (index == PageControl1->indexOf(TabSheetInsurance)) {
        // Needed here because ContactChanged does not set the range while the contact is being
        // edited.
        RangeInsuranceIDs();
        GridInsID->setFocus();
    }
}

void TAddressForm::Navigate(int step)
{
    if (!TableContact->Active())
        return;
    // Commits the open cell while its own contact is still current; after the move its text would
    // go to the wrong one.
    CloseGridEditor();
    if (!PostInsID() || !PostContact())
        return;
    MoveByStep(*TableContact, step);
    if (m_insertMode)
        EditMode();
    ContactChanged();
}

// Stores a custom value as soon as its cell is committed. Captions in column 0 and rows past the
// tenth have no field, so they are ignored.
void TAddressForm::GridCustomChanged(int row, int column)
{
    if (m_loading || column != 1 || row < 0 || row >= m_customRows || row >= 10)
        return;
    QTableWidgetItem *item = GridCustom->item(row, 1);
    if (!TableContact->Active() || !TableContact->HasRecord()
        || !TryEdit(*TableContact, QStringLiteral("Contact in use."))) {
        // The contact could not be edited, so the cell is set back to the stored value.
        ContactChanged();
        return;
    }
    const TContactCustomFieldDef &def = CustomFieldDefs[row];
    // The text is brought into the form of the field's type and decimals, then stored and shown
    // alike. Row 2, for example, goes to CUSTOM3.
    const QString text = CustomFieldValueText(def.Type, def.Decimals, item->text());
    TableContact->FieldByName(QStringLiteral("CUSTOM%1").arg(row + 1)).SetAsString(text);
    // Without this, writing the converted text back would call this handler again.
    const QSignalBlocker blocker(GridCustom);
    item->setText(text);
}

void TAddressForm::ZipExit()
{
    if (m_loading || !TableContact->Active() || !TableContact->HasRecord())
        return;
    const QString typed = DBEditZip->text().trimmed();
    if (typed.isEmpty())
        return;
    // Puts the typed zip into the record first, since the comparison and the city lookup below
    // read the field and not the edit.
    Binder->WriteAll();
    try {
        // Loaded at each exit, so a change of the option takes effect without reopening the
        // window.
        TPracticeOptionSet options;
        options.Load();
        if (options.GetFlag(UsZipOption)) {
            QString zip;
            if (!NormalizeZipCode(typed, zip)) {
                TranslatedMessageDlg(QStringLiteral("ZIP code entered is not a valid US ZIP Code."),
                                     mtError, mbOK);
                DBEditZip->setFocus();
                return;
            }
            // Written only when it differs, so leaving an unchanged zip does not put the contact
            // into edit state.
            if (zip != TableContact->FieldByName(QStringLiteral("ZIP")).AsString()
                && TryEdit(*TableContact))
                TableContact->FieldByName(QStringLiteral("ZIP")).SetAsString(zip);
        }
        // Reached with the US option off as well; that option governs only the check and the
        // rewriting of the zip.
        PracticeData().GetCityFromZip(TableContact->FieldByName(QStringLiteral("ZIP")).AsString(),
                              TableContact->FieldByName(QStringLiteral("CITY")).AsString(),
                              *TableContact);
    } catch (const EDatabaseError &error) {
        ShowError(error);
    }
}

// Corrects the case of the last name and, during an edit or insert, fills a blank title from the
// name. A title that is already there is kept.
void TAddressForm::LastNameExit()
{
    m_wiring.ProperCaseField(DBEditLastName, "LASTNAME");
    if (m_loading || !TableContact->Active()
        || TableContact->State() == TDataSetState::Browse)
        return;
    // The edits must reach the fields before the names are read and before LoadAll below, which
    // would otherwise put older field values over what was typed.
    Binder->WriteAll();
    const TField title = TableContact->FieldByName(QStringLiteral("TITLE"));
    if (!title.AsString().trimmed().isEmpty())
        return;
    const auto text = [this](const char *field) {
        return TableContact->FieldByName(QLatin1String(field)).AsString();
    };
    // First name John, middle Q and last name Smith give the title "John Q Smith".
    title.SetAsString(text("FIRSTNAME") + u' ' + text("MIDDLE") + u' ' + text("LASTNAME"));
    Binder->LoadAll();
}

void TAddressForm::PickProvider()
{
    // The edit starts only after an accepted pick, so a cancelled list leaves the contact
    // untouched. The chosen provider is then the current record of the shared Employee table.
    if (PickFromRegisteredList(5, DBEditEmployee) != PickAccepted || !TryEdit(*TableContact))
        return;
    TableContact->FieldByName(QStringLiteral("EMPLOYEE"))
        .SetAsString(PracticeData().Employee->FieldByName(QStringLiteral("EMPLOYEE")).AsString());
}

void TAddressForm::PickEmployer()
{
    DBEditEmployer->setFocus();
    TFileForm &data = PracticeData();
    TFreshWindow<TContactList> list;
    try {
        list = FreshLocalisedWindow<TContactList>(this);
        list->SetCallBack(TableContact, QStringLiteral("EMPLOYER"), DBEditEmployer);
        const int result =
            list->PickContact(DBEditEmployer->text(), 3, TContactList::HideEditButtons);
        // The code is read after this index change, so the method relies on the shared table
        // staying on the picked record.
        data.Contact->SetIndexName(QStringLiteral("CODE"));
        if (result == PickAccepted && TryEdit(*TableContact))
            TableContact->FieldByName(QStringLiteral("EMPLOYER"))
                .SetAsString(data.Contact->FieldByName(QStringLiteral("CODE")).AsString());
    } catch (const EDatabaseError &error) {
        ShowError(error);
    }
}

void TAddressForm::PickInsuranceCode()
{
    TFileForm &data = PracticeData();
    TFreshWindow<TContactList> list;
    try {
        list = FreshLocalisedWindow<TContactList>(this);
        const int result = list->PickContact(QString(), 4, TContactList::HideEditButtons);
        data.Contact->SetIndexName(QStringLiteral("CODE"));
        // Without a contact code there is nothing to file the row under, so the pick is dropped.
        if (result == PickAccepted && !CurrentCode().isEmpty()) {
            const QString code = data.Contact->FieldByName(QStringLiteral("CODE")).AsString();
            RangeInsuranceIDs();
            // A row already being edited simply takes the picked company. In browse state the
            // current row is edited, or a new one is inserted if the contact has none.
            if (TableInsID->State() == TDataSetState::Browse) {
                if (!TableInsID->HasRecord()
                    || TableInsID->FieldByName(QStringLiteral("PROV_CODE")).AsString().isEmpty())
                    TableInsID->Insert();
                else
                    TableInsID->Edit();
            }
            TableInsID->FieldByName(QStringLiteral("INS_CODE")).SetAsString(code);
            EditProvID->setFocus();
        }
    } catch (const EDatabaseError &error) {
        ShowError(error);
    }
}

// Opens a window of its own beside the shared one. It deletes itself after closing, so the
// returned pointer must not be used after that.
TContactDetail *TAddressForm::OpenFreshFromList()
{
    TAddressForm *window = nullptr;
    CreateLocalisedForm(window);
    window->ReleaseOnClose = true;
    window->FormSetup();
    return window;
}

void TAddressForm::StartNewContact(int typeIndex)
{
    BitBtnNewClick();
    // The new record may not have come about, because a post before it failed. Without this check
    // the type would be written to an existing contact.
    if (TableContact->State() == TDataSetState::Insert)
        SetContactType(typeIndex);
}

// Goes to a record by its number, after saving the present one. If that save fails, the window
// does not move.
void TAddressForm::GotoContactRecord(qint64 recno)
{
    if (!PostContact())
        return;
    GotoRecordNumber(*TableContact, recno);
    if (m_insertMode)
        EditMode();
    ContactChanged();
}

// Closes only when both tables could be posted. The tables are closed but the window object
// remains for the next FormSetup, unless ReleaseOnClose is set.
void TAddressForm::closeEvent(QCloseEvent *event)
{
    CloseGridEditor();
    if (!PostContact() || !PostInsID()) {
        event->ignore();
        return;
    }
    // Cleared so that a later opening that names no contact starts at the first record.
    GotoCode.clear();
    // Read before the tables close, because CurrentCode is empty for a closed table, and the
    // callback needs it below.
    const QString code = CurrentCode();
    EditMode();
    TableInsID->Close();
    TableContact->Close();
    HideMDIChild(this, event);
    if (!IsMDIChild(this))
        QWidget::closeEvent(event);
    try {
        CallBack.Apply(code);
    } catch (const EDatabaseError &error) {
        ShowError(error);
    }
    // Cleared even after an error, so that the next use of the window does not report to the old
    // caller.
    CallBack.Clear();
    if (ReleaseOnClose)
        deleteLater();
}

// Sees the keys of the bound edits before they do. F5 opens the provider or employer list from
// those two edits, and a key that would change text first puts the right table into edit state.
bool TAddressForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && !m_loading) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F5 && key->modifiers() == Qt::NoModifier) {
            AutoFill.PanelAutoFill->hide();
            if (watched == DBEditEmployee) {
                PickProvider();
                return true;
            }
            if (watched == DBEditEmployer) {
                PickEmployer();
                return true;
            }
        }
        // Typing into a field starts the edit of its row, as data-aware controls do.
        if (IsEditingKey(key) || (watched == DBEditBirthDate && IsDateEditKey(key))) {
            TTable &table =
                (watched == EditInsCode || watched == EditProvID) ? *TableInsID : *TableContact;
            // If the record cannot be edited the key is swallowed, so the edit never shows text
            // that the record has not accepted.
            if (table.State() == TDataSetState::Browse && !TryEdit(table))
                return true;
        }
    }
    return TMdiChildForm::eventFilter(watched, event);
}

void RegisterAddressForm()
{
    RegisterFormFactory(7, [] { return CreateLocalisedForm(AddressForm); });
    // Gives the contact list the same deletion path as this window's Delete button, with the
    // refusal shown here and the outcome returned to the list.
    ContactListDelete = [](TTable &contact) {
        const TDeleteResult result = DeleteContactRecord(contact);
        if (!result.Refusal.isEmpty())
            TranslatedMessageDlg(result.Refusal, mtError, mbOK);
        return result.Deleted;
    };
}
