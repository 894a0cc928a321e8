/*
 * Runs the window for editing guarantors, the contact rows of type G. FormSetup opens three tables
 * of the window's own with the settings of the shared ones, finds the wanted record and shows the
 * form; a later record change reaches TableContactAfterScroll, which redraws and moves the
 * insurance range. Bound fields pass through DSContact, while ShowRecord fills the other widgets
 * with m_loading set so that their signals are ignored. Pending changes are saved by
 * PostGuarantor, which navigation, search, a new record and closing call first. An unhidden code
 * field marks a new guarantor.
 */
#include "patients/guarantorform.h"
#include "patients/photorules.h"
#include "shell/scanform.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "framework/autofill.h"
#include "framework/clearance.h"
#include "framework/customfielddelegate.h"
#include "framework/datebuttons.h"
#include "framework/dateroutines.h"
#include "framework/dialphone.h"
#include "framework/filedialog.h"
#include "framework/formglobals.h"
#include "framework/formkeys.h"
#include "framework/formregistry.h"
#include "framework/freshwindow.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/moneytext.h"
#include "framework/namedwidgets.h"
#include "framework/recordnavigator.h"
#include "framework/recordwiring.h"
#include "framework/spellingform.h"
#include "framework/stringgrid.h"
#include "framework/systemroutines.h"
#include "framework/tableviews.h"
#include "framework/textroutines.h"
#include "framework/windowplacement.h"
#include "patients/familyrules.h"
#include "patients/guarantorrules.h"
#include "patients/patientform.h"
#include "shell/employeepicker.h"
#include "shell/maincommands.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextStream>
#include <QToolButton>
#include <QVBoxLayout>

// Filled by the factory in RegisterGuarantorForm and reset by the destructor. Windows made by
// OpenFreshFromList live beside it and are not stored here.
TGuarantorForm *GuarantorForm = nullptr;

namespace {

// Leaves out rows whose PILOT_STAT is 2, the state BitBtnDeleteClick looks for after a delete. The
// first half keeps the rows where that field was left empty.
const QString GuarantorFilter =
    QStringLiteral("((PILOT_STAT = NULL) OR (PILOT_STAT <> 2)) AND (TYPE = 'G')");

void ShowError(const QString &text)
{
    TranslatedMessageDlg(text, mtError, mbOK);
}

QString Field(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name)).AsString();
}

// Reduces a field's type to its first letter in upper case, so " date" and "D" give the same mask.
// A blank type is passed on as a null character, because at(0) on an empty string is out of range.
QString CustomMask(const QString &type)
{
    const QString letter = type.trimmed().left(1).toUpper();
    return CustomFieldEditMask(letter.isEmpty() ? QChar() : letter.at(0));
}

} // namespace

// Builds the widgets and the wiring but opens no table; that waits for FormSetup. The pages come
// before BindFields and the connections, which use the widgets the page builders create.
TGuarantorForm::TGuarantorForm(QWidget *parent) : TMdiChildForm(parent)
{
    setObjectName(QStringLiteral("GuarantorForm"));
    setWindowTitle(QStringLiteral("Guarantor File"));

    // The three tables have the form as parent and are destroyed with it. They are separate from
    // the shared tables, so this window can hold its own position, filter and edit state.
    TableContact = new TTable(nullptr, this);
    TableContact->setObjectName(QStringLiteral("TableContact"));
    TableFamily = new TTable(nullptr, this);
    TableFamily->setObjectName(QStringLiteral("TableFamily"));
    TableFamily->SetReadOnly(true);
    TableInsID = new TTable(nullptr, this);
    TableInsID->setObjectName(QStringLiteral("TableInsID"));
    DSContact = new TFieldBinder(TableContact, this);
    DSContact->setObjectName(QStringLiteral("DSContact"));

    PageControl1 = Named<QTabWidget>(this, "PageControl1");
    TabSheet1 = Named<QWidget>(PageControl1, "TabSheet1");
    TabSheet2 = Named<QWidget>(PageControl1, "TabSheet2");
    TabSheetFamily = Named<QWidget>(PageControl1, "TabSheetFamily");
    TabSheetNotes = Named<QWidget>(PageControl1, "TabSheetNotes");
    PageControl1->addTab(TabSheet1, QStringLiteral("Guarantor Page &1"));
    PageControl1->addTab(TabSheet2, QStringLiteral("Guarantor Page &2"));
    PageControl1->addTab(TabSheetFamily, QStringLiteral("&Family Members"));
    PageControl1->addTab(TabSheetNotes, QStringLiteral("Not&es"));
    BuildPage1();
    BuildPage2();
    BuildFamilyPage();
    BuildNotesPage();

    const TRecordNavigator nav = AddRecordNavigator(this, [this](int step) { Navigate(step); });
    NavFirst = nav.First;
    NavPrior = nav.Prior;
    NavNext = nav.Next;
    NavLast = nav.Last;
    BitBtnNew = NamedButton(this, "BitBtnNew", QStringLiteral("&New"));
    BitBtnDelete = NamedButton(this, "BitBtnDelete", QStringLiteral("&Delete"));
    BitBtnSearch = NamedButton(this, "BitBtnSearch", QStringLiteral("&Search"));
    BitBtnUpdate = NamedButton(this, "BitBtnUpdate", QStringLiteral("&Update Addresses"));
    ButtonSendEmail = NamedButton(this, "ButtonSendEmail", QStringLiteral("E-mail"));
    BitBtnPage1 = NamedButton(this, "BitBtnPage1", QStringLiteral("Page &1"));
    BitBtnPage1->hide();
    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));
    StatusBar1 = Named<QLabel>(this, "StatusBar1");

    auto *buttons = new QHBoxLayout;
    for (QWidget *button : {static_cast<QWidget *>(NavFirst), static_cast<QWidget *>(NavPrior),
                            static_cast<QWidget *>(NavNext), static_cast<QWidget *>(NavLast)})
        buttons->addWidget(button);
    for (QPushButton *button : {BitBtnNew, BitBtnDelete, BitBtnSearch, BitBtnUpdate,
                                ButtonSendEmail, BitBtnPage1})
        buttons->addWidget(button);
    buttons->addStretch();
    for (QPushButton *button : {BitBtnOK, BitBtnCancel, BitBtnHelp})
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);
    resize(640, 520);

    // BindFields hands this panel to the provider and employer fields, so it has to exist first.
    m_autoFill = CreateAutoFillPanel(this);
    BindFields();

    connect(BitBtnNew, &QPushButton::clicked, this, &TGuarantorForm::BitBtnNewClick);
    connect(BitBtnDelete, &QPushButton::clicked, this, &TGuarantorForm::BitBtnDeleteClick);
    connect(BitBtnSearch, &QPushButton::clicked, this, &TGuarantorForm::BitBtnSearchClick);
    connect(BitBtnUpdate, &QPushButton::clicked, this, &TGuarantorForm::BitBtnUpdateClick);
    connect(BitBtnOK, &QPushButton::clicked, this, &TGuarantorForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TGuarantorForm::BitBtnCancelClick);
    ConnectHelpButton(BitBtnHelp);
    connect(ButtonSendEmail, &QPushButton::clicked, this, &RunMainEmailCommand);
    connect(BitBtnPage1, &QPushButton::clicked, this,
            [this] { PageControl1->setCurrentWidget(TabSheet1); });
    // Connected after the tabs were added: adding the first tab already emits currentChanged, and
    // PageControl1Change would run on a half-built form.
    connect(PageControl1, &QTabWidget::currentChanged, this, &TGuarantorForm::PageControl1Change);

    TableContact->OnNewRecord = [](TTable &table) { SetNewGuarantorDefaults(table); };
    TableContact->BeforePost = [this](TTable &table) { ContactBeforePost(table); };
    // A saved guarantor should also show in the shared contact table. It is refreshed in browse
    // state alone, so that an edit going on there is not disturbed.
    TableContact->AfterPost = [](TTable &) {
        if (FileForm && FileForm->Contact->Active()
            && FileForm->Contact->State() == TDataSetState::Browse)
            FileForm->Contact->Refresh();
    };
    // FILE_ID "A" and the current guarantor's code are the same two values RangeInsID uses as
    // bounds, so a new insurance row falls inside the range being shown.
    TableInsID->OnNewRecord = [this](TTable &table) {
        table.FieldByName(QStringLiteral("FILE_ID")).SetAsString(QStringLiteral("A"));
        table.FieldByName(QStringLiteral("PROV_CODE")).SetAsString(CurrentCode());
        table.FieldByName(QStringLiteral("SIG_CERT")).SetAsBoolean(false);
    };
    // Carries record moves to the screen. Navigate, GotoContactRecord and the search do not redraw
    // anything themselves; they rely on this signal.
    connect(TableContact, &TTable::RecordChanged, this, &TGuarantorForm::TableContactAfterScroll);
}

TGuarantorForm::~TGuarantorForm()
{
    // A window from OpenFreshFromList is not the one in the global, and its end must leave the
    // registered window's pointer alone.
    if (GuarantorForm == this)
        GuarantorForm = nullptr;
}

void TGuarantorForm::BuildPage1()
{
    QWidget *p = TabSheet1;
    LabelCode = Named<QLabel>(p, "LabelCode");
    LabelCode->setText(QStringLiteral("Code:"));
    DBEditCode = Named<QLineEdit>(p, "DBEditCode");
    DBEditCode->setMaxLength(10);
    // More than looks: InInsertMode reads this hidden flag to tell a new guarantor from an
    // existing one, so the field starts hidden.
    DBEditCode->hide();
    DBTextCode = Named<QLabel>(p, "DBTextCode");
    DBEditTitle = Named<QLineEdit>(p, "DBEditTitle");
    DBEditFirstName = Named<QLineEdit>(p, "DBEditFirstName");
    DBEditLastName = Named<QLineEdit>(p, "DBEditLastName");
    DBEditMiddle = Named<QLineEdit>(p, "DBEditMiddle");
    DBEditAddress1 = Named<QLineEdit>(p, "DBEditAddress1");
    DBEditAddress2 = Named<QLineEdit>(p, "DBEditAddress2");
    DBEditCity = Named<QLineEdit>(p, "DBEditCity");
    DBEditState = Named<QLineEdit>(p, "DBEditState");
    DBEditZip = Named<QLineEdit>(p, "DBEditZip");
    DBEditPhone = Named<TMaskEdit>(p, "DBEditPhone");
    DBEditPhoneExt = Named<QLineEdit>(p, "DBEditPhoneExt");
    DBEditPhoneHome = Named<TMaskEdit>(p, "DBEditPhoneHome");
    for (TMaskEdit *phone : {DBEditPhone, DBEditPhoneHome})
        phone->SetEditMask(PhoneEditMask);
    DBComboBoxSex = Named<QComboBox>(p, "DBComboBoxSex");
    // The blank entry stands at index 0 with empty data. ShowRecord falls back on that index when
    // the stored value matches neither M nor F, and choosing it stores an empty string.
    DBComboBoxSex->addItem(QString(), QString());
    DBComboBoxSex->addItem(QStringLiteral("Male"), QStringLiteral("M"));
    DBComboBoxSex->addItem(QStringLiteral("Female"), QStringLiteral("F"));
    DBCheckBoxInactive = Named<QCheckBox>(p, "DBCheckBoxInactive");
    DBCheckBoxInactive->setText(QStringLiteral("Inactive"));
    LabelFamilyBalance = Named<QLabel>(p, "LabelFamilyBalance");
    DBImage1 = Named<QLabel>(p, "DBImage1");
    // The fixed size is also the box that ShowPhoto scales the picture into.
    DBImage1->setFixedSize(160, 160);
    DBImage1->setFrameShape(QFrame::StyledPanel);
    DBImage1->setAlignment(Qt::AlignCenter);
    BitBtnPhoto = NamedButton(p, "BitBtnPhoto", QStringLiteral("&Photo"));
    ButtonDialWork = NamedButton(p, "ButtonDialWork", QStringLiteral("Dial"));
    ButtonDialHome = NamedButton(p, "ButtonDialHome", QStringLiteral("Dial"));
    BuildPhotoMenu();

    auto *grid = new QGridLayout;
    int row = 0;
    // Places one captioned field and moves on. Because row is captured by reference, each call
    // lands one row lower; rows added by hand in between have to raise row themselves, as the code
    // box and the check box do.
    const auto add = [&](const QString &label, QWidget *field, QWidget *extra = nullptr) {
        auto *caption = new QLabel(label, p);
        caption->setBuddy(field);
        grid->addWidget(caption, row, 0);
        grid->addWidget(field, row, 1);
        if (extra)
            grid->addWidget(extra, row, 2);
        ++row;
    };
    // The edit and the plain label for the code share one grid cell. InsertMode and EditMode show
    // one and hide the other, so the rows below stay where they are.
    auto *codeBox = new QHBoxLayout;
    codeBox->addWidget(DBEditCode);
    codeBox->addWidget(DBTextCode, 1);
    grid->addWidget(LabelCode, row, 0);
    grid->addLayout(codeBox, row++, 1);
    add(QStringLiteral("Title"), DBEditTitle);
    add(QStringLiteral("First Name"), DBEditFirstName);
    add(QStringLiteral("Last Name"), DBEditLastName);
    add(QStringLiteral("Middle"), DBEditMiddle);
    add(QStringLiteral("Address 1"), DBEditAddress1);
    add(QStringLiteral("Address 2"), DBEditAddress2);
    add(QStringLiteral("City"), DBEditCity);
    add(QStringLiteral("State"), DBEditState);
    add(QStringLiteral("Zip"), DBEditZip);
    add(QStringLiteral("Work Phone"), DBEditPhone, ButtonDialWork);
    add(QStringLiteral("Ext."), DBEditPhoneExt);
    add(QStringLiteral("Home Phone"), DBEditPhoneHome, ButtonDialHome);
    add(QStringLiteral("Sex"), DBComboBoxSex);
    grid->addWidget(DBCheckBoxInactive, row++, 1);
    add(QStringLiteral("Family Balance:"), LabelFamilyBalance);
    auto *photo = new QVBoxLayout;
    photo->addWidget(DBImage1);
    photo->addWidget(BitBtnPhoto);
    photo->addStretch();
    auto *layout = new QHBoxLayout(p);
    layout->addLayout(grid, 1);
    layout->addLayout(photo);
}

void TGuarantorForm::BuildPage2()
{
    QWidget *p = TabSheet2;
    DBEditSS = Named<TMaskEdit>(p, "DBEditSS");
    DBEditSS->SetEditMask(QStringLiteral("###\\-##\\-####;1; "));
    DBEditPhoneCell = Named<TMaskEdit>(p, "DBEditPhoneCell");
    DBEditPhoneCell->SetEditMask(PhoneEditMask);
    ButtonDialCell = NamedButton(p, "ButtonDialCell", QStringLiteral("Dial"));
    DBEditEmail = Named<QLineEdit>(p, "DBEditEmail");
    DBEditBirthDate = Named<TMaskEdit>(p, "DBEditBirthDate");
    DBEditBirthDate->SetEditMask(DateEditMask);
    AttachDateEditKeys(DBEditBirthDate);
    DBEditProvider = Named<QLineEdit>(p, "DBEditProvider");
    SpeedButtonProvider = NamedButton(p, "SpeedButtonProvider", QStringLiteral("..."));
    DBEditEmployer = Named<QLineEdit>(p, "DBEditEmployer");
    SpeedButtonEmployer = NamedButton(p, "SpeedButtonEmployer", QStringLiteral("..."));
    DBCheckBoxEmailStmt = Named<QCheckBox>(p, "DBCheckBoxEmailStmt");
    DBCheckBoxEmailStmt->setText(QStringLiteral("E-Mail Statements"));
    DrawGridCustom = Named<TStringGrid>(p, "DrawGridCustom");
    DrawGridCustom->setColumnCount(2);
    DrawGridCustom->horizontalHeader()->hide();
    DrawGridCustom->verticalHeader()->hide();
    DrawGridCustom->horizontalHeader()->setStretchLastSection(true);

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
    add(QStringLiteral("Social Security"), DBEditSS);
    add(QStringLiteral("Mobile Phone"), DBEditPhoneCell, ButtonDialCell);
    add(QStringLiteral("E-mail"), DBEditEmail);
    // The date buttons are given TryEdit, the same gate that typing passes in eventFilter. The
    // caption's buddy is the widget returned here, not the edit itself.
    add(QStringLiteral("Birth Date"),
        DateEditWithButtons(DBEditBirthDate, [this] { return TryEdit(); }));
    add(QStringLiteral("Provider"), DBEditProvider, SpeedButtonProvider);
    add(QStringLiteral("Employer"), DBEditEmployer, SpeedButtonEmployer);
    grid->addWidget(DBCheckBoxEmailStmt, row++, 1);
    auto *layout = new QVBoxLayout(p);
    layout->addLayout(grid);
    layout->addWidget(DrawGridCustom, 1);

    connect(SpeedButtonProvider, &QPushButton::clicked, this, &TGuarantorForm::PickProvider);
    connect(SpeedButtonEmployer, &QPushButton::clicked, this, &TGuarantorForm::PickEmployer);
    // itemChanged is emitted for changes made by code as well as for typing. m_loading filters out
    // the fills by LoadCustomGrid and ShowRecord, and column 0 holds captions. SetCustomText ends
    // in ShowRecord, which sets the flag again, so storing a value does not call back into this
    // handler.
    connect(DrawGridCustom, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (m_loading || item->column() != 1)
            return;
        SetCustomText(item->row(), item->text());
    });
    // Two of these buttons and their phone fields sit on page 1, so BuildPage1 must have run
    // before BuildPage2; otherwise the connections would be made on pointers not yet set.
    const std::pair<QPushButton *, QLineEdit *> dials[] = {
        {ButtonDialWork, DBEditPhone}, {ButtonDialHome, DBEditPhoneHome},
        {ButtonDialCell, DBEditPhoneCell}};
    // The init capture copies the pointer out of the structured binding, so the handler does not
    // depend on the loop variable. The number is read at the click and may be one not yet saved.
    for (const auto &[button, phone] : dials)
        connect(button, &QPushButton::clicked, this,
                [phone = phone] { DialPhone(phone->text()); });
}

// Lays out a read-only list with one whole row selected at a time; LoadFamily fills it. The button
// and a double click lead to the same handler, which works from the current row and has no use for
// the cell the signal names.
void TGuarantorForm::BuildFamilyPage()
{
    QWidget *p = TabSheetFamily;
    DBGridFamily = Named<TStringGrid>(p, "DBGridFamily");
    DBGridFamily->setColumnCount(5);
    DBGridFamily->setHorizontalHeaderLabels({QStringLiteral("Code"), QStringLiteral("Name"),
                                             QStringLiteral("Sex"), QStringLiteral("Birthdate"),
                                             QStringLiteral("Age")});
    DBGridFamily->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridFamily->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridFamily->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridFamily->verticalHeader()->hide();
    DBGridFamily->horizontalHeader()->setStretchLastSection(true);
    BitBtnZoom = NamedButton(p, "BitBtnZoom", QStringLiteral("&Zoom"));
    auto *layout = new QVBoxLayout(p);
    layout->addWidget(DBGridFamily, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(BitBtnZoom);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(BitBtnZoom, &QPushButton::clicked, this, &TGuarantorForm::BitBtnZoomClick);
    connect(DBGridFamily, &QTableWidget::cellDoubleClicked, this,
            &TGuarantorForm::BitBtnZoomClick);
}

// Lays out the memo and its four commands. Import and spelling can change the notes and therefore
// ask TryEdit first; export and print read the memo and need no edit.
void TGuarantorForm::BuildNotesPage()
{
    QWidget *p = TabSheetNotes;
    DBMemoNotes = Named<QPlainTextEdit>(p, "DBMemoNotes");
    BitBtnImport = NamedButton(p, "BitBtnImport", QStringLiteral("&Import"));
    BitBtnExport = NamedButton(p, "BitBtnExport", QStringLiteral("E&xport"));
    BitBtnSpelling = NamedButton(p, "BitBtnSpelling", QStringLiteral("&Spelling"));
    BitBtnPrint = NamedButton(p, "BitBtnPrint", QStringLiteral("&Print"));
    auto *layout = new QVBoxLayout(p);
    layout->addWidget(DBMemoNotes, 1);
    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {BitBtnImport, BitBtnExport, BitBtnSpelling, BitBtnPrint})
        buttons->addWidget(button);
    buttons->addStretch();
    layout->addLayout(buttons);

    connect(BitBtnImport, &QPushButton::clicked, this, [this] {
        const QString name = ChooseFileToOpen(this, QString(), DataRoot);
        // An empty name means the user cancelled. The edit is started before the file is opened,
        // so a locked record ends the import before anything is read or pasted.
        if (name.isEmpty() || !TryEdit())
            return;
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            ShowError(file.errorString());
            return;
        }
        // Through the clipboard, as a paste at the caret.
        QApplication::clipboard()->setText(QTextStream(&file).readAll());
        DBMemoNotes->paste();
        // Hands the pasted text to the record at once instead of leaving it to the next save.
        DSContact->WriteAll();
    });
    connect(BitBtnExport, &QPushButton::clicked, this, [this] {
        const QString name = ChooseFileToSave(this, QString(), DataRoot);
        if (name.isEmpty())
            return;
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
            ShowError(file.errorString());
            return;
        }
        // Takes the text from the memo, not from the record, so notes typed but not yet saved are
        // exported too.
        QTextStream(&file) << DBMemoNotes->toPlainText();
    });
    connect(BitBtnSpelling, &QPushButton::clicked, this, [this] {
        // The spelling form works on the memo directly, so the record has to be in edit state
        // before it starts.
        if (!TryEdit())
            return;
        EnsureRegisteredForm(40);
        // The pointer is tested after the request because the form may not have been created.
        if (SpellingForm)
            SpellingForm->CheckControl(DBMemoNotes);
    });
    connect(BitBtnPrint, &QPushButton::clicked, this,
            [this] { PrintStrings(DBMemoNotes->toPlainText().split(u'\n')); });
}

void TGuarantorForm::BuildPhotoMenu()
{
    // The menu and its actions belong to the form and are reused for every record; what depends on
    // the record is decided when the menu opens or an action runs.
    PopupMenuPhoto = new QMenu(this);
    PopupMenuPhoto->setObjectName(QStringLiteral("PopupMenuPhoto"));
    QAction *insert = PopupMenuPhoto->addAction(QStringLiteral("&Insert New Photo from File"));
    QAction *save = PopupMenuPhoto->addAction(QStringLiteral("Save Photo to &File"));
    QAction *remove = PopupMenuPhoto->addAction(QStringLiteral("&Delete Photo"));
    QAction *acquire = PopupMenuPhoto->addAction(QStringLiteral("&Acquire Photo"));
    QAction *source = PopupMenuPhoto->addAction(QStringLiteral("&Select Source..."));
    // Saving and deleting need a stored picture. This is asked each time the menu opens, since the
    // record may have changed since the last time; the field is read after the table is known to
    // be open and on a record.
    connect(PopupMenuPhoto, &QMenu::aboutToShow, this, [this, save, remove] {
        const bool has = TableContact->Active() && TableContact->HasRecord()
                         && !TableContact->FieldByName(QStringLiteral("PICTURE")).IsNull();
        save->setEnabled(has);
        remove->setEnabled(has);
    });
    connect(BitBtnPhoto, &QPushButton::clicked, this, [this] {
        // The menu opens upwards. With a size hint 130 pixels high its top is placed 130 above the
        // button's top edge, so its lower edge meets the button.
        const QSize size = PopupMenuPhoto->sizeHint();
        PopupMenuPhoto->popup(BitBtnPhoto->mapToGlobal(QPoint(0, -size.height())));
    });
    connect(insert, &QAction::triggered, this, [this] {
        const QString name = ChooseFileToOpen(this, QString(), DataRoot, QStringLiteral("*.bmp"));
        if (name.isEmpty())
            return;
        // The image is decoded before the edit starts, so a file that cannot be read leaves the
        // record untouched.
        const QImage image(name);
        if (image.isNull()) {
            ShowError(QStringLiteral("Unable to read ") + name);
            return;
        }
        if (!TryEdit())
            return;
        // The picture is encoded again as BMP in memory, and those bytes become the field's value.
        // They reach the table with the next post, so Cancel still drops them.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
        TableContact->FieldByName(QStringLiteral("PICTURE")).SetValue(bytes);
        ShowPhoto();
    });
    connect(save, &QAction::triggered, this, [this] {
        const QString name = ChooseFileToSave(this, QString(), DataRoot, QStringLiteral("*.bmp"));
        if (name.isEmpty())
            return;
        // A picture that is missing or does not decode leaves the image null. Saving a null image
        // returns false, so that case ends in the same message as a file that cannot be written.
        QImage image;
        image.loadFromData(TableContact->FieldByName(QStringLiteral("PICTURE")).AsBytes());
        if (!image.save(name, "BMP"))
            ShowError(QStringLiteral("Unable to write ") + name);
    });
    connect(remove, &QAction::triggered, this, [this] {
        // The question comes first and the edit second: answering No leaves the record in the
        // state it was in.
        if (TranslatedMessageDlg(QStringLiteral("Delete photo?"), mtConfirmation, mbYes | mbNo)
                != mrYes
            || !TryEdit())
            return;
        TableContact->FieldByName(QStringLiteral("PICTURE")).Clear();
        ShowPhoto();
    });
    // Every page takes the photo in turn; the last one stays, posted with the record.
    connect(acquire, &QAction::triggered, this, [this] {
        AcquireScan(this, [this](int, const QImage &page) {
            // The first page puts the record into edit state; for later pages TryEdit finds it
            // there and returns true at once. A page that arrives when no edit can start is
            // dropped.
            if (!TryEdit())
                return;
            TableContact->FieldByName(QStringLiteral("PICTURE")).SetValue(BmpBytes(page));
            ShowPhoto();
        });
    });
    connect(source, &QAction::triggered, this, [this] { SelectScanSource(this); });
}

// Ties the widgets to their columns in three ways. Text fields go through DSContact, check boxes
// and the sex list write to the table in their own handlers, and the wiring adds the work done on
// leaving a field. The second and third kinds test m_loading before they write.
void TGuarantorForm::BindFields()
{
    const QList<QPair<QWidget *, const char *>> fields = {
        {DBEditCode, "CODE"},           {DBEditTitle, "TITLE"},
        {DBEditFirstName, "FIRSTNAME"}, {DBEditLastName, "LASTNAME"},
        {DBEditMiddle, "MIDDLE"},       {DBEditAddress1, "ADDRESS1"},
        {DBEditAddress2, "ADDRESS2"},   {DBEditCity, "CITY"},
        {DBEditState, "STATE"},         {DBEditZip, "ZIP"},
        {DBEditPhone, "PHONE"},         {DBEditPhoneExt, "PHONE_EXT"},
        {DBEditPhoneHome, "PHONE_HOME"}, {DBEditSS, "SS"},
        {DBEditPhoneCell, "PHONE_CELL"}, {DBEditEmail, "EMAIL"},
        {DBEditBirthDate, "BIRTHDATE"}, {DBEditProvider, "EMPLOYEE"},
        {DBEditEmployer, "EMPLOYER"},   {DBMemoNotes, "NOTES"},
    };
    for (const auto &[widget, field] : fields) {
        DSContact->Bind(widget, QLatin1String(field));
        // The filter starts an edit at the first key. The code field is shown for a new record,
        // which is in insert state already, so it does not need this.
        if (widget != DBEditCode)
            widget->installEventFilter(this);
    }
    DSContact->OnError = [](const QString &message) { ShowError(message); };
    for (QLineEdit *upper : {DBEditCode, DBEditMiddle})
        KeepUpperCase(upper);
    KeepStateCode(DBEditState);
    DBEditMiddle->setMaxLength(1);
    DBEditPhoneExt->setMaxLength(6);
    DBEditEmail->setMaxLength(60);

    const QList<QPair<QCheckBox *, const char *>> checks = {
        {DBCheckBoxInactive, "INACTIVE"},
        {DBCheckBoxEmailStmt, "EMAIL_STMT"},
    };
    for (const auto &[box, field] : checks) {
        const QString name = QLatin1String(field);
        // clicked comes from the user and is not emitted by setChecked, so ShowRecord can set the
        // box without writing to the table. The field name is copied into the handler because the
        // list it comes from is gone when BindFields returns.
        connect(box, &QCheckBox::clicked, this, [this, box = box, name](bool checked) {
            if (m_loading)
                return;
            if (!TryEdit()) {
                // Qt has already turned the box when this runs. If an unticked box is clicked,
                // checked is true, and a refused edit sets it back to false so that the screen
                // agrees with the record.
                const QSignalBlocker blocker(box);
                box->setChecked(!checked);
                return;
            }
            TableContact->FieldByName(name).SetAsBoolean(checked);
        });
    }
    // activated is emitted for a choice by the user, not for setCurrentIndex. After a refused edit
    // ShowRecord puts the stored value back into the list.
    connect(DBComboBoxSex, &QComboBox::activated, this, [this](int index) {
        if (m_loading)
            return;
        if (!TryEdit()) {
            ShowRecord();
            return;
        }
        TableContact->FieldByName(QStringLiteral("SEX"))
            .SetAsString(DBComboBoxSex->itemData(index).toString());
    });

    // The wiring gets functions instead of values, so the table and the loading flag are asked for
    // when a field is left, not when the form is built.
    TRecordWiring wiring;
    wiring.Context = this;
    wiring.Record = [this] { return TableContact; };
    wiring.Loading = [this] { return m_loading; };
    wiring.LoadEdits = [this] { DSContact->LoadAll(); };
    wiring.ShowError = [](const EDatabaseError &error) { ShowError(error.Message()); };
    wiring.ProperCaseOnExit({{DBEditTitle, "TITLE"},
                             {DBEditFirstName, "FIRSTNAME"},
                             {DBEditLastName, "LASTNAME"},
                             {DBEditAddress1, "ADDRESS1"},
                             {DBEditAddress2, "ADDRESS2"},
                             {DBEditCity, "CITY"}});
    connect(DBEditBirthDate, &QLineEdit::editingFinished, this, &TGuarantorForm::BirthDateExit);
    wiring.CityFromZipOnExit(DBEditZip);
    // FileForm is looked up at the time of use and may be null, in which case the type-ahead gets
    // no table.
    wiring.CodeTypeAhead(
        DBEditProvider, "EMPLOYEE", [] { return FileForm ? FileForm->Employee : nullptr; },
        QString(), m_autoFill);
    wiring.CodeTypeAhead(
        DBEditEmployer, "EMPLOYER", [] { return FileForm ? FileForm->Contact : nullptr; },
        QStringLiteral("B"), m_autoFill);
}

namespace {

// The value cells of the custom grid take the edit mask of their field's type.
class TCustomCellDelegate : public QStyledItemDelegate
{
public:
    TCustomCellDelegate(TGuarantorForm *form) : QStyledItemDelegate(form), m_form(form) {}

    // The descriptors are read through the form at each call, so a list read again by FormSetup
    // takes effect with the next editor. A row without a descriptor gets the standard editor
    // instead of reaching past the end of the list.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        const int row = index.row();
        if (row < 0 || row >= m_form->CustomFieldDefs.size())
            return QStyledItemDelegate::createEditor(parent, option, index);
        // The view takes care of the editor through its parent. Loading and storing the text need
        // no override, because the base delegate uses the editor's user property, which for a line
        // edit is its text.
        auto *edit = new TMaskEdit(parent);
        edit->SetEditMask(CustomMask(m_form->CustomFieldDefs.at(row).Type));
        return edit;
    }

private:
    TGuarantorForm *m_form; // not owned: the form owns this delegate
};

} // namespace

// Sets the values a caller may change before FormSetup back to their start: callback, release flag
// and wanted code. A caller must therefore set them after this has run, as OpenFreshFromList does
// with ReleaseOnClose.
void TGuarantorForm::FormCreate()
{
    CallBack.Clear();
    ReleaseOnClose = false;
    GotoCode.clear();
    EditMode();
    DrawGridCustom->setItemDelegateForColumn(1, new TCustomCellDelegate(this));
    if (FileForm)
        CustomFieldDefs = ReadContactCustomFieldDefs();
}

// Gives an empty string when the table is closed or has no record. LoadFamily takes that as "no
// family to list", and closeEvent has to ask before it closes the table.
QString TGuarantorForm::CurrentCode() const
{
    if (!TableContact->Active() || !TableContact->HasRecord())
        return {};
    return TableContact->FieldByName(QStringLiteral("CODE")).AsString().trimmed();
}

// Prepares and shows the window, and may be called again while its tables are open. Up to the page
// switch m_loading is set, so the record changes caused by opening, indexing and searching do not
// redraw a form that is not ready. The steps that can fail stand in the try block, ahead of
// anything that makes the window visible.
void TGuarantorForm::FormSetup()
{
    TFileForm &data = PracticeData();
    SetDataSourcesEnabled(this, false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_loading = true;
    ButtonSendEmail->setVisible(MainEmailCommandShown());
    try {
        // Opened once and left alone on later calls. Settings, index and filter are given to a
        // table before it opens.
        if (!TableInsID->Active()) {
            CloneTableSettings(*TableInsID, *data.InsuranceID);
            TableInsID->SetIndexName(QStringLiteral("KEY"));
            TableInsID->Open();
        }
        if (!TableFamily->Active()) {
            CloneTableSettings(*TableFamily, *data.Patient);
            TableFamily->SetIndexName(QStringLiteral("CLIENT"));
            TableFamily->Open();
        }
        if (!TableContact->Active()) {
            CloneTableSettings(*TableContact, *data.Contact);
            TableContact->SetFilter(GuarantorFilter);
            TableContact->SetFiltered(true);
            TableContact->Open();
        }
        // FindKey searches by the current index, so the table has to be on CODE before the wanted
        // code is looked up.
        TableContact->SetIndexName(QStringLiteral("CODE"));
        // The code is matched without surrounding blanks and in upper case: " smi01 " is looked up
        // as "SMI01". No code, or one that is not found, leads to the first record instead of an
        // error.
        const QString code = GotoCode.trimmed().toUpper();
        if (code.isEmpty()) {
            TableContact->First();
        } else {
            if (!TableContact->FindKey({code}))
                TableContact->First();
            // Once the record is found, the table takes over the order the shared contact table is
            // in, so that the navigator steps through records in that order. This has to follow
            // FindKey, which needs CODE.
            const QString sharedTag = data.Contact->IndexName();
            if (!sharedTag.isEmpty() && sharedTag != TableContact->IndexName())
                TableContact->SetIndexName(sharedTag);
        }
        // Read again each time: the practice may describe its fields while this runs.
        CustomFieldDefs = ReadContactCustomFieldDefs();
        // The contact row has ten custom fields; descriptors past the tenth have none.
        CustomFieldCount = std::min(CountContactCustomFields(CustomFieldDefs), 10);
        RangeInsID();
    } catch (const EDatabaseError &error) {
        // Undoes the three things set at the start: the loading flag, the disabled data sources
        // and the wait cursor. Returning without this would leave the form ignoring its own
        // signals. The window is not shown.
        m_loading = false;
        SetDataSourcesEnabled(this, true);
        QApplication::restoreOverrideCursor();
        ShowError(error.Message());
        return;
    }
    // The switch is made while m_loading is still set, so PageControl1Change returns at once, and
    // m_lastPage has to be set by hand to match.
    PageControl1->setCurrentWidget(TabSheet1);
    m_lastPage = 0;
    m_loading = false;
    // The rows depend on CustomFieldCount, so this follows the reading of the descriptors. The
    // method sets the loading flag for itself while it builds them.
    LoadCustomGrid();
    FitFormToScreen(this);
    ShowMDIChild(this);
    SetDataSourcesEnabled(this, true);
    // A window used before may still be showing the code edit; from here on the form counts as
    // standing on an existing record.
    EditMode();
    ShowRecord();
    StatusBar1->clear();
    DBEditTitle->setFocus();
    QApplication::restoreOverrideCursor();
}

// Limits the insurance table to the current guarantor. Errors are left to the callers, FormSetup
// and TableContactAfterScroll, which both call it inside a try block.
void TGuarantorForm::RangeInsID()
{
    if (!TableInsID->Active())
        return;
    // A row still being edited is posted before the range moves away from it.
    if (TableInsID->State() != TDataSetState::Browse)
        TableInsID->Post();
    const QString code = CurrentCode();
    // The first two key parts are fixed and the third runs from empty to "zzz". For code SMITH the
    // range goes from (A, SMITH, "") to (A, SMITH, "zzz").
    TableInsID->SetRange({QStringLiteral("A"), code, QString()},
                         {QStringLiteral("A"), code, QStringLiteral("zzz")});
}

// Asks isHidden and not isVisible: a field on a page that is not in front is invisible without
// having been hidden, and a new guarantor would then stop counting as new when the page changes.
bool TGuarantorForm::InInsertMode() const
{
    return !DBEditCode->isHidden();
}

// Changes the display alone; BitBtnNewClick inserts the record afterwards. Showing the code edit
// is what makes InInsertMode true from here on.
void TGuarantorForm::InsertMode()
{
    LabelCode->setText(TranslateText(QStringLiteral("Contact Code")));
    DBTextCode->hide();
    DBEditCode->show();
    DBEditCode->setFocus();
}

// The counterpart of InsertMode, called once a new record is saved, given up or left. It may run
// when the form is not in insert mode.
void TGuarantorForm::EditMode()
{
    LabelCode->setText(TranslateText(QStringLiteral("Code")) + u':');
    DBEditCode->hide();
    DBTextCode->show();
    // The title takes the focus if page 1 is in front of a visible window, so a call from another
    // page does not pull the focus there.
    if (PageControl1->currentWidget() == TabSheet1 && isVisible())
        DBEditTitle->setFocus();
}

// Redraws at every change of the record, but moves the insurance range and the family list along
// only when the record number differs from the last one seen. During an edit or an insert nothing
// counts as a move, so the range is not set for a new row that has no code yet.
void TGuarantorForm::TableContactAfterScroll()
{
    if (m_loading)
        return;
    const qint64 recno = TableContact->Active() ? TableContact->RecNo() : 0;
    const bool moved = TableContact->Active() && TableContact->State() == TDataSetState::Browse
                       && recno != property("shownRecno").toLongLong();
    ShowRecord();
    if (!moved)
        return;
    // The last number is kept as a dynamic property. Before the first move it is unset and reads
    // as 0; closeEvent clears it so that a reopened window starts afresh.
    setProperty("shownRecno", recno);
    try {
        RangeInsID();
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
    // Page 1 shows the name in its own fields, so the status bar names the guarantor on the other
    // pages. The family is read again here when its page is in front; otherwise PageControl1Change
    // does so on arrival.
    if (PageControl1->currentWidget() != TabSheet1) {
        StatusBar1->setText(Field(*TableContact, "FULLNAME"));
        if (PageControl1->currentWidget() == TabSheetFamily)
            LoadFamily();
    }
}

// Fills what BindFields does not bind: code label, sex, check boxes, balance, custom cells and
// photo. Without a record they are emptied. The old value of m_loading is put back at the end
// instead of false, so a call made while loading does not switch the flag off early.
void TGuarantorForm::ShowRecord()
{
    const bool hasRecord = TableContact->Active() && TableContact->HasRecord();
    const bool was = m_loading;
    m_loading = true;
    const auto text = [this, hasRecord](const char *field) {
        return hasRecord ? Field(*TableContact, field) : QString();
    };
    DBTextCode->setText(text("CODE"));
    const int sex = DBComboBoxSex->findData(text("SEX").trimmed());
    // findData gives -1 for a value not in the list; index 0 is the blank entry.
    DBComboBoxSex->setCurrentIndex(sex < 0 ? 0 : sex);
    // Without a record the test stops before the field is read, and the box is cleared.
    DBCheckBoxInactive->setChecked(hasRecord
                                   && TableContact->FieldByName("INACTIVE").AsBoolean());
    DBCheckBoxEmailStmt->setChecked(hasRecord
                                    && TableContact->FieldByName("EMAIL_STMT").AsBoolean());
    LabelFamilyBalance->setText(
        hasRecord ? MoneyText(TableContact->FieldByName(QStringLiteral("FAMILY_BAL")).AsMoney())
                  : QString());
    for (int row = 0; row < DrawGridCustom->rowCount(); ++row) {
        // Rows count from 0 and columns from 1, so row 0 shows CUSTOM1. The pointer from
        // qPrintable lasts until the end of this statement, long enough because text returns a
        // QString of its own.
        if (QTableWidgetItem *item = DrawGridCustom->item(row, 1))
            item->setText(text(qPrintable(QStringLiteral("CUSTOM%1").arg(row + 1))));
    }
    ShowPhoto();
    m_loading = was;
}

void TGuarantorForm::ShowPhoto()
{
    QImage image;
    if (TableContact->Active() && TableContact->HasRecord())
        image.loadFromData(TableContact->FieldByName(QStringLiteral("PICTURE")).AsBytes());
    // No record, an empty field and bytes that do not decode all end here and clear the picture.
    if (image.isNull())
        DBImage1->clear();
    else
        DBImage1->setPixmap(QPixmap::fromImage(image).scaled(
            DBImage1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// Builds the rows with fresh items and then lets ShowRecord fill the values, which it can do
// because the items exist by then. Creating and placing items is covered by m_loading. The grid
// takes ownership of the items and deletes those it replaces.
void TGuarantorForm::LoadCustomGrid()
{
    const bool was = m_loading;
    m_loading = true;
    DrawGridCustom->setRowCount(CustomFieldCount);
    DrawGridCustom->setVisible(CustomFieldCount > 0);
    const QPalette palette = DrawGridCustom->palette();
    for (int row = 0; row < CustomFieldCount; ++row) {
        auto *caption = new QTableWidgetItem(CustomFieldDefs.at(row).Caption);
        // Leaving out the editable flag keeps captions from being typed over; they can still be
        // selected.
        caption->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        caption->setBackground(palette.color(QPalette::Button));
        caption->setForeground(palette.color(QPalette::ButtonText));
        DrawGridCustom->setItem(row, 0, caption);
        DrawGridCustom->setItem(row, 1, new QTableWidgetItem);
    }
    m_loading = was;
    ShowRecord();
}

// Stores what was typed into a custom cell, starting an edit if the record is in browse state.
// Returns false when the row has no field, there is no record or the edit is refused.
bool TGuarantorForm::SetCustomText(int row, const QString &typed)
{
    if (row < 0 || row >= CustomFieldCount || !TableContact->Active()
        || !TableContact->HasRecord())
        return false;
    if (TableContact->State() == TDataSetState::Browse) {
        try {
            TableContact->Edit();
        } catch (const EDatabaseError &) {
            ShowError(QStringLiteral("Contact in use."));
            // The cell already shows the new text, so after a refusal the stored value is put
            // back.
            ShowRecord();
            return false;
        }
    }
    const TContactCustomFieldDef &def = CustomFieldDefs.at(row);
    // The text is converted by the field's type and decimals before it is stored. ShowRecord then
    // replaces the typed text with the stored form, so the user sees what will be saved.
    const QString stored = CustomFieldValueText(def.Type, def.Decimals, typed);
    TableContact->FieldByName(QStringLiteral("CUSTOM%1").arg(row + 1)).SetAsString(stored);
    ShowRecord();
    return true;
}

// The gate in front of changes to the record. True means that it is in edit or insert state and
// fields may be set. On failure the user has been told, except when there is no record, so callers
// simply stop.
bool TGuarantorForm::TryEdit()
{
    if (!TableContact->Active() || !TableContact->HasRecord())
        return false;
    if (TableContact->State() != TDataSetState::Browse)
        return true;
    try {
        TableContact->Edit();
        return true;
    } catch (const ERecordLocked &) {
        // A record held elsewhere gets a fixed wording; other database errors show their own
        // message.
        ShowError(QStringLiteral("Contact in use."));
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
    return false;
}

// Turns to the page a refused save concerns. The tab signals are blocked because
// PageControl1Change would post again for a new guarantor, run into the same refusal and come back
// here. With the signal blocked, m_lastPage has to be set here.
void TGuarantorForm::ShowRefusal(const QString &message, bool secondPage)
{
    if (secondPage) {
        {
            const QSignalBlocker blocker(PageControl1);
            PageControl1->setCurrentWidget(TabSheet2);
            m_lastPage = PageControl1->currentIndex();
        }
        DBCheckBoxEmailStmt->setFocus();
        ShowError(message);
        return;
    }
    ShowError(message);
    // For page 1 the message comes first, and a window that is not on screen is neither turned nor
    // brought to the front.
    if (isVisible()) {
        {
            const QSignalBlocker blocker(PageControl1);
            PageControl1->setCurrentWidget(TabSheet1);
            m_lastPage = 0;
        }
        DBEditCode->setFocus();
        raise();
        activateWindow();
    }
}

void TGuarantorForm::ContactBeforePost(TTable &table)
{
    // An open cell editor hands its text over before the row is checked.
    if (DrawGridCustom->rowCount() > 0
        && DrawGridCustom->isAncestorOf(QApplication::focusWidget()))
        DrawGridCustom->setCurrentItem(nullptr);
    // The rules get the row itself just before it is written. On a refusal Abort stops the post;
    // the message has been shown by then, so PostGuarantor swallows the abort silently.
    const TGuarantorRefusal refusal = ApplyGuarantorSaveRules(table);
    if (refusal.Refused()) {
        ShowRefusal(refusal.Message, refusal.Page == TGuarantorPage::Second);
        Abort();
    }
}

// Saves whatever is pending and returns whether the caller may go on. With the table closed there
// is nothing to save and the answer is true, so the window can still be closed. When there is
// nothing to post, the call passes through.
bool TGuarantorForm::PostGuarantor()
{
    if (!TableContact->Active())
        return true;
    // The fields on screen go into the record first; the rules and the post work on the record and
    // would otherwise miss the last thing typed.
    if (!DSContact->WriteAll())
        return false;
    try {
        // The guarantor goes first: if the rules refuse it, the insurance row is left unposted as
        // well.
        if (TableContact->State() != TDataSetState::Browse)
            TableContact->Post();
        if (TableInsID->Active() && TableInsID->State() != TDataSetState::Browse)
            TableInsID->Post();
    } catch (const EAbort &) {
        // ShowRefusal has already given the reason, so a second message would repeat it.
        return false;
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
        return false;
    }
    return true;
}

// Saves the present record before starting a new one; if that is refused, nothing changes.
void TGuarantorForm::BitBtnNewClick()
{
    if (!TableContact->Active())
        return;
    if (!PostGuarantor())
        return;
    if (!InInsertMode())
        InsertMode();
    {
        // InInsertMode is true by now, so an unblocked page change would make PageControl1Change
        // post before the new record has been inserted.
        const QSignalBlocker blocker(PageControl1);
        PageControl1->setCurrentWidget(TabSheet1);
        m_lastPage = 0;
    }
    try {
        TableContact->Insert();
    } catch (const EDatabaseError &error) {
        // No new record came about, so the code edit is taken away again and the old record stays
        // on screen.
        EditMode();
        ShowError(error.Message());
        return;
    }
    ShowRecord();
    // InsertMode set the focus while another page may have been in front, so it is set again now
    // that page 1 is.
    DBEditCode->setFocus();
}

// Asks about missing details before saving. Yes keeps the window open so that they can be filled
// in; No goes on to save and close, as does an empty question.
void TGuarantorForm::BitBtnOKClick()
{
    if (TableContact->Active() && TableContact->HasRecord()) {
        // The question below is built from the record, so it must hold what is on screen.
        if (!DSContact->WriteAll())
            return;
        TTable &row = *TableContact;
        // The birth date counts as missing if the field is empty or the edit still shows the blank
        // mask.
        const bool birthBlank = row.FieldByName(QStringLiteral("BIRTHDATE")).IsNull()
                                || DateEditText(DBEditBirthDate) == BlankDate;
        const QString question =
            GuarantorReviewQuestion(Field(row, "FIRSTNAME"), Field(row, "LASTNAME"),
                                    Field(row, "ADDRESS1"), Field(row, "SEX"), birthBlank);
        if (!question.isEmpty()
            && TranslatedMessageDlg(question, mtWarning, mbYes | mbNo) == mrYes)
            return;
    }
    if (!PostGuarantor())
        return;
    // closeEvent posts again, but after this save the tables are back in browse state and there is
    // nothing left to write.
    close();
}

// Gives up pending changes before closing, because closeEvent saves whatever is still pending. If
// cancelling fails, the error is shown and the window still tries to close.
void TGuarantorForm::BitBtnCancelClick()
{
    try {
        // A new guarantor given up hands nothing back: the row the file falls back on is
        // not one the caller asked for.
        if (TableContact->Active() && TableContact->State() == TDataSetState::Insert)
            CallBack.Clear();
        if (TableContact->Active() && TableContact->State() != TDataSetState::Browse)
            TableContact->Cancel();
        if (TableInsID->Active() && TableInsID->State() != TDataSetState::Browse)
            TableInsID->Cancel();
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
    // Puts the stored values back on screen. Without it the abandoned text would still be in the
    // edits when closeEvent calls PostGuarantor, which writes them to the record.
    DSContact->LoadAll();
    close();
}

// A refused save keeps the window open. Otherwise the tables are closed, so the next FormSetup
// opens them afresh, and the callback receives the guarantor's code as the last step before a
// possible release.
void TGuarantorForm::closeEvent(QCloseEvent *event)
{
    if (!PostGuarantor()) {
        event->ignore();
        return;
    }
    // Read before the tables close, since CurrentCode returns nothing for a closed table.
    const QString code = CurrentCode();
    GotoCode.clear();
    EditMode();
    SetDataSourcesEnabled(this, false);
    TableContact->Close();
    TableFamily->Close();
    TableInsID->Close();
    setProperty("shownRecno", QVariant());
    SetDataSourcesEnabled(this, true);
    TMdiChildForm::closeEvent(event);
    CallBack.Apply(code);
    // The form is still inside its own event handler, so it is deleted later from the event loop
    // and not on the spot.
    if (ReleaseOnClose)
        deleteLater();
}

// Leaving the first page of a new guarantor saves it first, because the other pages work with a
// record that has its code. Afterwards the status bar and the page's own data are brought up to
// date.
void TGuarantorForm::PageControl1Change()
{
    if (m_loading)
        return;
    const int index = PageControl1->currentIndex();
    if (InInsertMode()) {
        if (!PostGuarantor()) {
            const QSignalBlocker blocker(PageControl1);
            // The tab has already changed, so a refusal turns it back. ShowRefusal may have set
            // m_lastPage during the post: a new guarantor refused over page 2 ends on index 1, one
            // refused over page 1 on index 0.
            PageControl1->setCurrentIndex(m_lastPage);
            return;
        }
        EditMode();
    }
    m_lastPage = index;
    QWidget *page = PageControl1->currentWidget();
    const bool hasRecord = TableContact->Active() && TableContact->HasRecord();
    if (page == TabSheet1) {
        StatusBar1->clear();
        return;
    }
    StatusBar1->setText(hasRecord ? Field(*TableContact, "FULLNAME") : QString());
    if (page == TabSheet2) {
        DrawGridCustom->viewport()->update();
        // An empty flag is stored as false when page 2 is opened. This can start an edit without a
        // key being pressed; if one is already running, the value simply joins it.
        if (hasRecord && TableContact->FieldByName(QStringLiteral("EMAIL_STMT")).IsNull()) {
            try {
                if (TableContact->State() == TDataSetState::Browse)
                    TableContact->Edit();
                TableContact->FieldByName(QStringLiteral("EMAIL_STMT")).SetAsBoolean(false);
            } catch (const EDatabaseError &) {
                // Held elsewhere: an empty flag reads as not ticked anyway.
            }
        }
    } else if (page == TabSheetFamily) {
        LoadFamily();
        DBGridFamily->setFocus();
    }
}

// Lists the patients whose CLIENT is the guarantor's code. The grid is emptied before anything
// else, so an early return does not leave the previous family on screen.
void TGuarantorForm::LoadFamily()
{
    DBGridFamily->setRowCount(0);
    const QString code = CurrentCode();
    if (code.isEmpty() || !TableFamily->Active()) {
        BitBtnZoom->setEnabled(false);
        return;
    }
    try {
        TableFamily->SetRange({code}, {code});
        const QDate today = Today();
        for (TableFamily->First(); !TableFamily->Eof(); TableFamily->Next()) {
            // The range does the main work; this test also drops rows whose trimmed code is not
            // exactly the one wanted.
            if (Field(*TableFamily, "CLIENT").trimmed() != code)
                continue;
            const int row = DBGridFamily->rowCount();
            DBGridFamily->insertRow(row);
            const QDate birth = TableFamily->FieldByName(QStringLiteral("BIRTHDATE")).AsDate();
            const QStringList cells{Field(*TableFamily, "CODE"), Field(*TableFamily, "FULLNAME"),
                                    SexText(Field(*TableFamily, "SEX")),
                                    birth.isValid() ? DateToShortText(birth) : QString(),
                                    FamilyAgeText(birth, today)};
            for (int column = 0; column < cells.size(); ++column) {
                auto *item = new QTableWidgetItem(cells.at(column));
                // BitBtnZoomClick uses the record number from column 0 to open the patient, so it
                // does not have to search by code.
                item->setData(Qt::UserRole, TableFamily->RecNo());
                DBGridFamily->setItem(row, column, item);
            }
        }
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
    // This runs after an error too: rows read up to that point stay in the list and can be opened.
    if (DBGridFamily->rowCount() > 0)
        DBGridFamily->selectRow(0);
    BitBtnZoom->setEnabled(DBGridFamily->rowCount() > 0);
}

// Saves first, so that a move does not abandon an edit, and stays on the record if the save is
// refused. The redraw follows from the record change.
void TGuarantorForm::Navigate(int step)
{
    if (!TableContact->Active() || !PostGuarantor())
        return;
    EditMode();
    try {
        MoveByStep(*TableContact, step);
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
}

// Lets the user pick in the shared contact table and then moves this window's own table to the
// same record number.
void TGuarantorForm::BitBtnSearchClick()
{
    if (!TableContact->Active() || !PostGuarantor())
        return;
    EditMode();
    TTable &shared = *PracticeData().Contact;
    auto list = FreshLocalisedWindow<TContactList>();
    const int result = list->PickContact(QString(), 1, TContactList::HideEditButtons);
    try {
        if (result == PickAccepted && shared.HasRecord()) {
            const qint64 recno = shared.RecNo();
            // The order used for picking is taken over, so the navigator goes on in it from the
            // record found.
            if (!shared.IndexName().isEmpty())
                TableContact->SetIndexName(shared.IndexName());
            GotoRecord(*TableContact, recno);
        }
        // The shared table is put back on CODE whether or not a record was picked.
        shared.SetIndexName(QStringLiteral("CODE"));
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
}

// Asks first, then leaves the deletion to DeleteGuarantorRecord, which hands back a text if it
// refuses. The display is refreshed in either case, because the record may have changed or gone.
void TGuarantorForm::BitBtnDeleteClick()
{
    if (!TableContact->Active() || !TableContact->HasRecord())
        return;
    if (TranslatedMessageDlg(QStringLiteral("Delete record?"), mtConfirmation, mbYes | mbNo)
        != mrYes)
        return;
    if (const TDeleteResult result = DeleteGuarantorRecord(*TableContact);
        !result.Refusal.isEmpty())
        TranslatedMessageDlg(result.Refusal, mtError, mbOK);
    try {
        // A guarantor kept for the handheld has left this window's view: move past it.
        if (TableContact->HasRecord() && TableContact->State() == TDataSetState::Browse
            && TableContact->FieldByName(QStringLiteral("PILOT_STAT")).AsInteger() == 2) {
            // Behind the last record Next runs into the end of the table, and Last then steps back
            // onto a record.
            TableContact->Next();
            if (TableContact->Eof())
                TableContact->Last();
        }
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
    }
    EditMode();
    ShowRecord();
    TTable &shared = *PracticeData().Contact;
    // Refreshed in browse state alone, for the same reason as after a post.
    if (shared.Active() && shared.State() == TDataSetState::Browse)
        shared.Refresh();
}

// An empty grid has current row -1, for which item returns null, so a click without a selection
// does nothing.
void TGuarantorForm::BitBtnZoomClick()
{
    const QTableWidgetItem *item = DBGridFamily->item(DBGridFamily->currentRow(), 0);
    if (!item)
        return;
    // Opening a patient's file is guarded wherever it happens.
    if (!CheckClearance(6))
        return;
    EnsureRegisteredForm(69);
    if (!PatientForm)
        return;
    // Set before FormSetup is called, which is when the patient form prepares itself.
    PatientForm->SavedRecordNumber = item->data(Qt::UserRole).toLongLong();
    PatientForm->FormSetup();
}

// The guarantor is saved before the family's addresses are updated from its record, so an address
// just typed is included. An unsaved edit that is refused stops the update.
void TGuarantorForm::BitBtnUpdateClick()
{
    if (!TableContact->Active() || !PostGuarantor() || !TableContact->HasRecord())
        return;
    const QString question = UpdateAddressQuestion(Field(*TableContact, "FIRSTNAME"),
                                                   Field(*TableContact, "LASTNAME"));
    if (TranslatedMessageDlg(question, mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    TAddressUpdateResult result;
    try {
        result = UpdateGuarantorFamilyAddresses(*TableContact);
    } catch (const EDatabaseError &error) {
        ShowError(error.Message());
        return;
    }
    const QString report = AddressUpdateReport(result);
    if (!report.isEmpty())
        TranslatedMessageDlg(report, mtWarning, mbOK);
    // The patients' rows may have been rewritten, so a list on screen is read again.
    if (PageControl1->currentWidget() == TabSheetFamily)
        LoadFamily();
}

// Runs the employee picker for the provider field, from the button or F5. TryEdit is asked after
// the pick, so a cancelled picker does not put the record into edit state.
void TGuarantorForm::PickProvider()
{
    DBEditProvider->setFocus();
    QString code;
    if (PickEmployee(this, false, code) && TryEdit()) {
        TableContact->FieldByName(QStringLiteral("EMPLOYEE")).SetAsString(code);
        // The value went straight into the record, so the edits are loaded again to show it.
        DSContact->LoadAll();
    }
}

// Opens the contact list with the present employer as the starting text. The list works in the
// shared contact table, so the chosen code is read from its current record.
void TGuarantorForm::PickEmployer()
{
    DBEditEmployer->setFocus();
    auto list = FreshLocalisedWindow<TContactList>();
    list->SetCallBackRef(DataSetRef(TableContact), QStringLiteral("EMPLOYER"), {});
    const int result =
        list->PickContact(DBEditEmployer->text(), 3, TContactList::EditAsContact);
    if (result == PickAccepted && TryEdit()) {
        TableContact->FieldByName(QStringLiteral("EMPLOYER"))
            .SetAsString(Field(*PracticeData().Contact, "CODE"));
        DSContact->LoadAll();
    }
}

// Passes the birth date through PastBirthDate on leaving the field and stores the result if it
// differs. In browse state nothing was typed, and merely leaving the field must not start an edit.
void TGuarantorForm::BirthDateExit()
{
    if (m_loading || !TableContact->Active()
        || TableContact->State() == TDataSetState::Browse)
        return;
    const TField birth = TableContact->FieldByName(QStringLiteral("BIRTHDATE"));
    const QDate typed = birth.AsDate();
    const QDate past = PastBirthDate(typed, Today());
    if (past != typed) {
        birth.SetAsDate(past);
        DSContact->LoadAll();
    }
}

bool TGuarantorForm::eventFilter(QObject *watched, QEvent *event)
{
    // Typing into a field starts the edit of the guarantor, as data-aware controls do.
    if (event->type() == QEvent::KeyPress && !m_loading) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool dateKey = watched == DBEditBirthDate && IsDateEditKey(key);
        // When the edit cannot start, the key is swallowed, so the text on screen does not drift
        // away from the record. Keys that do not change text pass through.
        if ((IsEditingKey(key) || dateKey) && TableContact->Active()
            && TableContact->State() == TDataSetState::Browse && !TryEdit())
            return true;
        // F5 does the same as the button beside the field and is not passed on to it.
        if (key->key() == Qt::Key_F5 && watched == DBEditProvider) {
            PickProvider();
            return true;
        }
        if (key->key() == Qt::Key_F5 && watched == DBEditEmployer) {
            PickEmployer();
            return true;
        }
    }
    return TMdiChildForm::eventFilter(watched, event);
}

// Creates a window of its own through a local pointer, leaving the global one alone. Nobody keeps
// it after it closes, so it is marked to delete itself, which must follow creation because
// FormCreate clears the mark.
TContactDetail *TGuarantorForm::OpenFreshFromList()
{
    TGuarantorForm *fresh = nullptr;
    CreateLocalisedForm(fresh);
    fresh->ReleaseOnClose = true;
    fresh->FormSetup();
    return fresh;
}

void TGuarantorForm::StartNewContact(int typeIndex)
{
    Q_UNUSED(typeIndex); // a guarantor is always of kind "G"
    BitBtnNewClick();
}

// Moves to a record by number on another window's request; a refused save leaves this window where
// it is.
void TGuarantorForm::GotoContactRecord(qint64 recno)
{
    if (!TableContact->Active() || !PostGuarantor())
        return;
    EditMode();
    GotoRecord(*TableContact, recno);
}

void RegisterGuarantorForm()
{
    // Creation is left to the factory, so registering the form does not build it.
    RegisterFormFactory(96, [] { return CreateLocalisedForm(GuarantorForm); });
}
