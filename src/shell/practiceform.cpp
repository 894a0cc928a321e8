/*
 * Edits the practice record and the custom-field definitions through the window's own cursors,
 * TableFirm and TableCustom, cloned from the shared tables. The constructor builds the pages and
 * collects the bound edits; FormSetup then opens the cursors, binds the edits and shows the
 * window, and must run before each use because closing shuts the cursors. User input puts the row
 * in edit through EditFirm, and PostFirm saves it. The post hooks add the values held only in
 * lists and carry the saved result to marker files, global flags and the shared tables. m_loading
 * keeps the handlers quiet while code fills the controls.
 */
#include "shell/practiceform.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/optionset.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "framework/datagrid.h"
#include "framework/datagridmodel.h"
#include "framework/dialogseam.h"
#include "framework/filedialog.h"
#include "framework/formglobals.h"
#include "framework/formkeys.h"
#include "framework/formregistry.h"
#include "framework/freshwindow.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/lookuplist.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/recordedit.h"
#include "framework/tableviews.h"
#include "framework/windowplacement.h"
#include "shell/employeeform.h"
#include "shell/employeepicker.h"
#include "shell/mainform.h"
#include "shell/practicerules.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

TPracticeForm *PracticeForm = nullptr;

namespace {

const QString CrLf = QStringLiteral("\r\n");

// The windows that build their custom fields from the definitions when they are created.
constexpr int CustomFieldWindows[] = {6, 7, 69};

// The order matches the four custom-field pages in PageChanged, which uses a page's position there
// as the index here. The third page, Employee, has index 2 and so filters on EMPLOYEE.
const QStringList CustomFiles = {QStringLiteral("PATIENT"), QStringLiteral("CONTACT"),
                                 QStringLiteral("EMPLOYEE"), QStringLiteral("BILLING")};

// Pads a short value with blanks and cuts a long one, so the result has exactly Length characters
// and any valid option position can be read without a length check, even from an empty field.
QString PaddedOptions(const QString &text)
{
    return text.leftJustified(TPracticeOptionSet::Length, u' ', true);
}

} // namespace

// Builds the controls without touching the data; tables and bindings wait for FormSetup.
// PageControl1 has to exist before the Build methods, since AddPage hangs each page on it, and the
// order of those calls is the order of the tabs.
TPracticeForm::TPracticeForm(QWidget *parent) : TMdiChildForm(parent)
{
    setObjectName(QStringLiteral("PracticeForm"));
    setWindowTitle(QStringLiteral("Practice Information"));
    TableFirm = new TTable(nullptr, this);
    TableFirm->setObjectName(QStringLiteral("TableFirm"));
    TableCustom = new TTable(nullptr, this);
    TableCustom->setObjectName(QStringLiteral("TableCustom"));
    Binder = new TFieldBinder(TableFirm, this);
    Binder->OnError = [](const QString &message) {
        TranslatedMessageDlg(message, mtError, mbOK);
    };

    PageControl1 = Named<QTabWidget>(this, "PageControl1");
    BuildPracticePage();
    BuildOptionsPage();
    BuildCustomPages();
    BuildTextPages();
    BuildLogoPage();

    BitBtnOK = NamedButton(this, "BitBtnOK", QStringLiteral("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", QStringLiteral("&Cancel"));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", QStringLiteral("&Help"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *button : {BitBtnOK, BitBtnCancel, BitBtnHelp})
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(buttons);

    connect(BitBtnOK, &QPushButton::clicked, this, &TPracticeForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TPracticeForm::BitBtnCancelClick);
    ConnectHelpButton(BitBtnHelp);
    // Connected after the pages are added, because adding the first tab already emits
    // currentChanged.
    connect(PageControl1, &QTabWidget::currentChanged, this, &TPracticeForm::PageChanged);

    // These hooks run inside each post of the row, whichever path started it: OK, closing the
    // window or the zip-format box.
    TableFirm->BeforePost = [this](TTable &t) { FirmBeforePost(t); };
    TableFirm->AfterPost = [this](TTable &t) { FirmAfterPost(t); };
    // The twenty definitions of each file are made by the data layer; none is added or
    // removed here.
    TableCustom->BeforeInsert = [](TTable &) { Abort(); };
    TableCustom->BeforeDelete = [](TTable &) { Abort(); };
    TableCustom->BeforePost = [this](TTable &t) { CustomBeforePost(t); };
    TableCustom->AfterPost = [this](TTable &t) { CustomAfterPost(t); };
    // Keeps the lists and check boxes, which the binder does not know, in step with the record.
    connect(TableFirm, &TTable::RecordChanged, this, &TPracticeForm::RecordArrived);
}

TPracticeForm::~TPracticeForm()
{
    // Another instance may own the global pointer by now, so it is cleared only when it still
    // points here.
    if (PracticeForm == this)
        PracticeForm = nullptr;
}

// CC_PROC stores the position in this list, not the name: the entry at position 12 is saved as 12.
// Inserting, removing or sorting entries would change what saved records mean, so new ones belong
// at the end. Position 0 is blank and stands for no processor.
const QStringList &TPracticeForm::Processors()
{
    static const QStringList processors{
        QString(),
        QStringLiteral("Card Establishment Services"),
        QStringLiteral("Electronic Clearing House"),
        QStringLiteral("First Data Corporation"),
        QStringLiteral("First Data Corporation Nashville, Envoy"),
        QStringLiteral("First USA Paymentech"),
        QStringLiteral("Gensar"),
        QStringLiteral("MasterCard International"),
        QStringLiteral("Modular Data, Inc."),
        QStringLiteral("Nabanco"),
        QStringLiteral("National City Processing Company"),
        QStringLiteral("National Data Corporation"),
        QStringLiteral("Nova"),
        QStringLiteral("Novus"),
        QStringLiteral("Royal Bank of Canada"),
        QStringLiteral("Telemoney Terminal-based"),
        QStringLiteral("Telemoney Host-based"),
        QStringLiteral("Visanet"),
    };
    return processors;
}

QString TPracticeForm::SyncIdReminder()
{
    const QStringList lines{
        QStringLiteral("** IMPORTANT REMINDER **"),
        QString(),
        QStringLiteral("Laptop Sync ID 01 is reserved for the main (desktop) computer and should"),
        QStringLiteral("never be assigned to a laptop.  "),
        QStringLiteral("Id's 02-99 may be used for separate laptops.  If you are entering a sync "
                       "id "),
        QStringLiteral("for a laptop computer, make sure that the id has not already been "),
        QStringLiteral("assigned or used by another laptop."),
    };
    return lines.join(CrLf) + CrLf;
}

// Fits a logo into the square box with its proportions kept: the longer side takes the full
// LogoBox and the other is scaled and rounded. A 400 by 200 logo gets the full width and half of
// LogoBox as its height. An empty size gives the whole square, which also avoids a division by
// zero.
QSize TPracticeForm::LogoBoxSize(const QSize &logo)
{
    if (logo.width() <= 0 || logo.height() <= 0)
        return QSize(LogoBox, LogoBox);
    if (logo.width() >= logo.height())
        return QSize(LogoBox, int(std::lround(double(LogoBox) * logo.height() / logo.width())));
    return QSize(int(std::lround(double(LogoBox) * logo.width() / logo.height())), LogoBox);
}

// The page is named as a child of PageControl1 and then added as a tab; the ampersand in the
// caption marks its shortcut letter.
QWidget *TPracticeForm::AddPage(const char *name, const QString &caption)
{
    QWidget *page = Named<QWidget>(PageControl1, name);
    PageControl1->addTab(page, caption);
    return page;
}

// Creates an edit and remembers its field in m_bound. Nothing is bound yet, because the table is
// still closed while the pages are built; FormSetup does it for the whole list. A field edited by
// a control made any other way needs its own code to read and write it.
QLineEdit *TPracticeForm::BoundEdit(QWidget *page, const char *name, const char *field,
                                    const QString &mask)
{
    QLineEdit *edit = nullptr;
    if (mask.isEmpty()) {
        edit = Named<QLineEdit>(page, name);
    } else {
        auto *masked = Named<TMaskEdit>(page, name);
        masked->SetEditMask(mask);
        edit = masked;
    }
    m_bound.append({edit, QLatin1String(field)});
    return edit;
}

void TPracticeForm::BuildPracticePage()
{
    QWidget *p = AddPage("TabSheetPractice", QStringLiteral("&Practice"));
    TabSheetPractice = p;
    const QString phoneMask = QStringLiteral("!\\(###\\)###-####;1; ");
    auto *form = new QFormLayout(p);
    DBEditName = BoundEdit(p, "DBEditName", "NAME");
    form->addRow(QStringLiteral("Practice Name"), DBEditName);
    form->addRow(QStringLiteral("Address 1"), BoundEdit(p, "DBEditAddress1", "ADDRESS1"));
    form->addRow(QStringLiteral("Address 2"), BoundEdit(p, "DBEditAddress2", "ADDRESS2"));
    form->addRow(QStringLiteral("City"), BoundEdit(p, "DBEditCity", "CITY"));
    QLineEdit *state = BoundEdit(p, "DBEditState", "STATE");
    KeepStateCode(state);
    form->addRow(QStringLiteral("State"), state);
    form->addRow(QStringLiteral("ZIP"), BoundEdit(p, "DBEditZip", "ZIP"));
    form->addRow(QStringLiteral("Phone"), BoundEdit(p, "DBEditPhone", "PHONE", phoneMask));
    form->addRow(QStringLiteral("Fax"), BoundEdit(p, "DBEditFax", "FAX", phoneMask));
    form->addRow(QStringLiteral("E-mail"), BoundEdit(p, "DBEditEmail", "EMAIL"));
    ComboBoxPractType = Named<QComboBox>(p, "ComboBoxPractType");
    // The blank type is stored as a single space, so RecordArrived has to turn an empty field into
    // a space before searching the item data.
    ComboBoxPractType->addItem(QString(), QStringLiteral(" "));
    ComboBoxPractType->addItem(QStringLiteral("Medical"), QStringLiteral("M"));
    ComboBoxPractType->addItem(QStringLiteral("Ophthalmologic/Optometric"), QStringLiteral("O"));
    ComboBoxPractType->addItem(QStringLiteral("Chiropractic"), QStringLiteral("C"));
    form->addRow(QStringLiteral("Practice Type"), ComboBoxPractType);
    form->addRow(QStringLiteral("Employer ID"), BoundEdit(p, "DBEditEID", "EID"));
    form->addRow(QStringLiteral("Billing Contact"), BoundEdit(p, "DBEditContact", "CONTACT"));
    form->addRow(QStringLiteral("Ext."), BoundEdit(p, "DBEditExt", "EXT"));
    form->addRow(QStringLiteral("Sales Tax Rate"), BoundEdit(p, "DBEditTaxRate", "TAX_RATE"));
    DBEditSyncID = BoundEdit(p, "DBEditSyncID", "DS_SYNC_ID");
    form->addRow(QStringLiteral("Laptop Sync ID"), DBEditSyncID);
    form->addRow(QStringLiteral("Privacy Official"), BoundEdit(p, "DBEditPContact", "PCONTACT"));

    // The signal comes only from a choice by the user, not from setCurrentIndex, so loading a
    // record does not start an edit.
    connect(ComboBoxPractType, &QComboBox::activated, this, [this](int index) {
        if (!EditFirm()) {
            // The edit was refused, so the list is put back to what the record holds.
            RecordArrived();
            return;
        }
        TableFirm->FieldByName(QStringLiteral("PRACT_TYPE"))
            .SetAsString(ComboBoxPractType->itemData(index).toString());
    });
    // textEdited reports typing only; text the binder loads does not count as a change and brings
    // no reminder.
    connect(DBEditSyncID, &QLineEdit::textEdited, this, [this] { m_syncIdChanged = true; });
    connect(DBEditSyncID, &QLineEdit::editingFinished, this, &TPracticeForm::WarnSyncIdOnce);
}

void TPracticeForm::BuildOptionsPage()
{
    QWidget *p = AddPage("TabSheetOptions", QStringLiteral("Op&tions"));
    TabSheetOptions = p;
    auto *left = new QFormLayout;
    auto *right = new QVBoxLayout;

    DBEditModem = BoundEdit(p, "DBEditModem", "MODEM");
    ButtonModem = NamedButton(p, "ButtonModem", QStringLiteral("..."));
    auto *modem = new QHBoxLayout;
    modem->addWidget(DBEditModem, 1);
    modem->addWidget(ButtonModem);
    left->addRow(QStringLiteral("Select Modem"), modem);

    ComboBoxSchedule = Named<QComboBox>(p, "ComboBoxSchedule");
    // The item data are the letters kept in the OPTIONS field; SetOption stores the first
    // character of the chosen one.
    ComboBoxSchedule->addItem(QStringLiteral("Lock records by day"), QStringLiteral("D"));
    ComboBoxSchedule->addItem(QStringLiteral("Lock records by appointment"),
                              QStringLiteral("A"));
    left->addRow(QStringLiteral("Schedule"), ComboBoxSchedule);
    left->addRow(QStringLiteral("Local Area Code"),
                 BoundEdit(p, "DBEditAreaCode", "AREA_CODE"));
    left->addRow(QStringLiteral("Outside Line"), BoundEdit(p, "DBEditLineOut", "LINE_OUT"));
    ComboBoxInvCost = Named<QComboBox>(p, "ComboBoxInvCost");
    // The captions themselves are stored in INV_COST and searched for when the record is shown, so
    // rewording one would leave existing records without a match.
    ComboBoxInvCost->addItems({QStringLiteral("Standard Cost"), QStringLiteral("Average Cost")});
    left->addRow(QStringLiteral("Inventory Costing"), ComboBoxInvCost);
    DBEditLogOff = BoundEdit(p, "DBEditLogOff", "LOG_OFF");
    left->addRow(QStringLiteral("Log Off After … Minutes"), DBEditLogOff);
    ComboBoxProcessor = Named<QComboBox>(p, "ComboBoxProcessor");
    ComboBoxProcessor->addItems(Processors());
    left->addRow(QStringLiteral("Credit Card Processor"), ComboBoxProcessor);
    left->addRow(QStringLiteral("Credit Card Server"),
                 BoundEdit(p, "DBEditCCServer", "CC_SERVER"));
    left->addRow(QStringLiteral("Merchant Number"), BoundEdit(p, "DBEditCCMerc", "CC_MERC"));
    left->addRow(QStringLiteral("Next Document Number"), BoundEdit(p, "DBEditDocNo", "DOC_NO"));
    left->addRow(QStringLiteral("Path for Documents"),
                 BoundEdit(p, "DBEditDocPath", "DOC_PATH"));
    ComboBoxLanguage = Named<QComboBox>(p, "ComboBoxLanguage");
    // The position is used as an index into LanguageMarkers and compared with LanguageIndex, so
    // the order has to agree with both.
    ComboBoxLanguage->addItems({QStringLiteral("English"), QStringLiteral("Español"),
                                QStringLiteral("Portugais")});
    left->addRow(QStringLiteral("Select Language"), ComboBoxLanguage);
    DBEditLabEmp = BoundEdit(p, "DBEditLabEmp", "DEF_LABEMP");
    ButtonLabEmp = NamedButton(p, "ButtonLabEmp", QStringLiteral("..."));
    auto *labEmp = new QHBoxLayout;
    labEmp->addWidget(DBEditLabEmp, 1);
    labEmp->addWidget(ButtonLabEmp);
    left->addRow(QStringLiteral("Default Lab Reviewer"), labEmp);

    // One check box for each logical field of the record. The field name travels with the box as a
    // property, from which both the click handler and RecordArrived take it, so a further flag
    // needs only a line here.
    const QList<QPair<const char *, QString>> flags = {
        {"MULTI_PAT", QStringLiteral("Multiple Patient Windows")},
        {"MULTI_BILL", QStringLiteral("Multiple Billing Windows")},
        {"TRAP_CR", QStringLiteral("Use Enter Key for Next Field")},
        {"PATIENT_NO", QStringLiteral("Auto Number Patients")},
        {"CLIENT_NO", QStringLiteral("Auto Number Addresses")},
        {"BACK_REM", QStringLiteral("Disable Backup Reminders")},
    };
    for (const auto &[field, caption] : flags) {
        auto *box = new QCheckBox(caption, p);
        box->setObjectName(QStringLiteral("DBCheckBox") + QLatin1String(field));
        box->setProperty("field", QLatin1String(field));
        FlagBoxes << box;
        right->addWidget(box);
        connect(box, &QCheckBox::clicked, this, [this, box](bool checked) {
            if (m_loading)
                return;
            if (!EditFirm()) {
                // The click has already switched the box, so a refused edit switches it back, with
                // signals blocked to keep other listeners from seeing the correction.
                const QSignalBlocker blocker(box);
                box->setChecked(!checked);
                return;
            }
            TableFirm->FieldByName(box->property("field").toString()).SetAsBoolean(checked);
        });
    }
    // Kept out of FlagBoxes because it has no field of its own: it is one position within OPTIONS.
    CheckBoxZipFormat = new QCheckBox(QStringLiteral("Force US Zip Code Format"), p);
    CheckBoxZipFormat->setObjectName(QStringLiteral("CheckBoxZipFormat"));
    right->addWidget(CheckBoxZipFormat);
    right->addStretch();
    auto *page = new QHBoxLayout(p);
    page->addLayout(left, 2);
    page->addLayout(right, 1);

    connect(ButtonModem, &QPushButton::clicked, this, &TPracticeForm::ButtonModemClick);
    connect(ButtonLabEmp, &QPushButton::clicked, this, &TPracticeForm::PickLabReviewer);
    connect(ComboBoxSchedule, &QComboBox::activated, this, [this](int index) {
        if (m_loading)
            return;
        if (!EditFirm()) {
            RecordArrived();
            return;
        }
        SetOption(ScheduleOption, ComboBoxSchedule->itemData(index).toString().at(0));
    });
    connect(ComboBoxInvCost, &QComboBox::activated, this, [this](int index) {
        if (m_loading)
            return;
        if (!EditFirm()) {
            RecordArrived();
            return;
        }
        TableFirm->FieldByName(QStringLiteral("INV_COST"))
            .SetAsString(ComboBoxInvCost->itemText(index));
    });
    // The processor is written from the list when the row is posted.
    connect(ComboBoxProcessor, &QComboBox::activated, this, [this] {
        if (!m_loading && !EditFirm())
            RecordArrived();
    });
    connect(CheckBoxZipFormat, &QCheckBox::clicked, this, [this](bool checked) {
        if (m_loading)
            return;
        // Saved at once, through this window's own cursor: the practice record may be in
        // edit here, and a second cursor would be refused by this window's own lock.
        if (!EditFirm()) {
            const QSignalBlocker blocker(CheckBoxZipFormat);
            CheckBoxZipFormat->setChecked(!checked);
            return;
        }
        SetOption(ZipFormatOption, checked ? u'X' : u' ');
        // Posts the whole row, so changes pending in other fields are saved with the flag and a
        // later Cancel does not bring them back.
        PostFirm();
    });
}

void TPracticeForm::BuildCustomPages()
{
    TabSheetPatient = AddPage("TabSheetPatient", QStringLiteral("Patien&t"));
    TabSheetContact = AddPage("TabSheetContact", QStringLiteral("Co&ntact"));
    TabSheetEmployee = AddPage("TabSheetEmployee", QStringLiteral("&Employee"));
    TabSheetBilling = AddPage("TabSheetBilling", QStringLiteral("Billin&g"));
    // Each page needs a layout of its own before PageChanged can move the grid into it.
    for (QWidget *page : {TabSheetPatient, TabSheetContact, TabSheetEmployee, TabSheetBilling})
        new QVBoxLayout(page);
    // One grid, moved onto the custom-field page shown.
    DBGridCustom = Named<TDataGrid>(TabSheetPatient, "DBGridCustom");
    // Shows three columns of the definitions. FILE is left out, since the page decides which
    // file's rows are listed.
    DSCustom = new TDataGridModel(TableCustom,
                                  {QStringLiteral("DESC"), QStringLiteral("TYPE"),
                                   QStringLiteral("DECIMALS")},
                                  this);
    DSCustom->SetColumnTitle(0, QStringLiteral("Description"));
    DSCustom->SetColumnTitle(1, QStringLiteral("Data Type"));
    DSCustom->SetColumnTitle(2, QStringLiteral("Decimals"));
    DBGridCustom->setModel(DSCustom);
    // Keeps the grid from offering a new row, which BeforeInsert would abort anyway.
    DBGridCustom->AllowAppend = false;
    TabSheetPatient->layout()->addWidget(DBGridCustom);
}

void TPracticeForm::BuildTextPages()
{
    QWidget *messages = AddPage("TabSheetMessages", QStringLiteral("&Messages"));
    TabSheetMessages = messages;
    auto *form = new QFormLayout(messages);
    DBEditMessage1 = BoundEdit(messages, "DBEditMessage1", "MESSAGE1");
    form->addRow(QStringLiteral("Current"), DBEditMessage1);
    form->addRow(QStringLiteral("30 Days Late"), BoundEdit(messages, "DBEditMessage2", "MESSAGE2"));
    form->addRow(QStringLiteral("60 Days Late"), BoundEdit(messages, "DBEditMessage3", "MESSAGE3"));
    form->addRow(QStringLiteral("90 Days Late"), BoundEdit(messages, "DBEditMessage4", "MESSAGE4"));
    form->addRow(QStringLiteral("120 Days Late"),
                 BoundEdit(messages, "DBEditMessage5", "MESSAGE5"));

    QWidget *graphics = AddPage("TabSheetGraphics", QStringLiteral("&Graphics"));
    TabSheetGraphics = graphics;
    auto *grid = new QGridLayout(graphics);
    // Twenty fields in two blocks of ten, each block taking one column for the number and one for
    // the edit. For 13, (13 - 1) / 10 * 2 gives column 2 and (13 - 1) % 10 gives row 2, so its
    // edit stands in column 3 and is bound to GRAPH13.
    for (int n = 1; n <= 20; ++n) {
        const QByteArray name = "DBEditGraph" + QByteArray::number(n);
        const QByteArray field = "GRAPH" + QByteArray::number(n);
        QLineEdit *edit = BoundEdit(graphics, name.constData(), field.constData());
        const int column = (n - 1) / 10 * 2;
        grid->addWidget(new QLabel(QStringLiteral("%1.").arg(n), graphics), (n - 1) % 10,
                        column);
        grid->addWidget(edit, (n - 1) % 10, column + 1);
    }

    QWidget *service = AddPage("TabSheetService", QStringLiteral("&Billing Service"));
    TabSheetService = service;
    auto *serviceForm = new QFormLayout(service);
    // Each row holds the caption, the object name and the field. The billing service itself is
    // kept in OPTIONS1, a plain text field separate from the option positions in OPTIONS.
    const QList<std::array<const char *, 3>> serviceFields = {{
        {"Billing Service", "DBEditService", "OPTIONS1"},
        {"Address 1", "DBEditSAddress1", "S_ADDRESS1"},
        {"Address 2", "DBEditSAddress2", "S_ADDRESS2"},
        {"City", "DBEditSCity", "S_CITY"},
        {"State", "DBEditSState", "S_STATE"},
        {"ZIP", "DBEditSZip", "S_ZIP"},
        {"Phone", "DBEditSPhone", "S_PHONE"},
        {"Fax", "DBEditSFax", "S_FAX"},
        {"E-mail", "DBEditSEmail", "S_EMAIL"},
        {"Contact", "DBEditSContact", "S_CONTACT"},
        {"Ext.", "DBEditSExt", "S_EXT"},
        {"Tax ID", "DBEditSID", "S_ID"},
    }};
    for (const auto &[caption, name, field] : serviceFields) {
        QLineEdit *edit = BoundEdit(service, name, field);
        if (QLatin1String(field) == QLatin1String("S_STATE"))
            KeepStateCode(edit);
        serviceForm->addRow(QLatin1String(caption), edit);
    }

    QWidget *claims = AddPage("TabSheetClaims", QStringLiteral("Elect&ronic Claims"));
    TabSheetClaims = claims;
    auto *claimsForm = new QFormLayout(claims);
    claimsForm->addRow(QStringLiteral("Medicare ID"),
                       BoundEdit(claims, "DBEditMedicare", "MEDICARE"));
    claimsForm->addRow(QStringLiteral("Medicaid ID"),
                       BoundEdit(claims, "DBEditMedicaid", "MEDICAID"));
    DBEditTaxonomy = BoundEdit(claims, "DBEditTaxonomy", "TAXONOMY");
    ButtonTaxonomy = NamedButton(claims, "ButtonTaxonomy", QStringLiteral("..."));
    auto *taxonomy = new QHBoxLayout;
    taxonomy->addWidget(DBEditTaxonomy, 1);
    taxonomy->addWidget(ButtonTaxonomy);
    claimsForm->addRow(QStringLiteral("Taxonomy Code"), taxonomy);
    claimsForm->addRow(QStringLiteral("Custom ID 1"),
                       BoundEdit(claims, "DBEditCustomID1", "USRECLAIM1"));
    claimsForm->addRow(QStringLiteral("Custom ID 2"),
                       BoundEdit(claims, "DBEditCustomID2", "USRECLAIM2"));
    claimsForm->addRow(QStringLiteral("Custom ID 3"),
                       BoundEdit(claims, "DBEditCustomID3", "USRECLAIM3"));
    claimsForm->addRow(QStringLiteral("NPI"), BoundEdit(claims, "DBEditNPI", "NPI"));
    connect(ButtonTaxonomy, &QPushButton::clicked, this, &TPracticeForm::PickTaxonomy);
}

void TPracticeForm::BuildLogoPage()
{
    QWidget *p = AddPage("TabSheetLogo", QStringLiteral("&Logo"));
    TabSheetLogo = p;
    ImageLogo = Named<QLabel>(p, "ImageLogo");
    // The label stretches the picture to its own size, so the proportions are right only because
    // ShowLogo first sizes the label with LogoBoxSize.
    ImageLogo->setScaledContents(true);
    ImageLogo->setFrameShape(QFrame::Box);
    ImageLogo->setFixedSize(LogoBox, LogoBox);
    ButtonLoadLogo = NamedButton(p, "ButtonLoadLogo", QStringLiteral("Lo&ad Logo"));
    ButtonSaveLogo = NamedButton(p, "ButtonSaveLogo", QStringLiteral("Sa&ve Logo"));
    ButtonClearLogo = NamedButton(p, "ButtonClearLogo", QStringLiteral("Clea&r Logo"));
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(ButtonLoadLogo);
    buttons->addWidget(ButtonSaveLogo);
    buttons->addWidget(ButtonClearLogo);
    buttons->addStretch();
    auto *layout = new QHBoxLayout(p);
    auto *box = new QVBoxLayout;
    box->addWidget(new QLabel(QStringLiteral("Letter Head Logo"), p));
    box->addWidget(ImageLogo);
    box->addStretch();
    layout->addLayout(box);
    layout->addLayout(buttons);
    layout->addStretch();
    connect(ButtonLoadLogo, &QPushButton::clicked, this, &TPracticeForm::LoadLogo);
    connect(ButtonSaveLogo, &QPushButton::clicked, this, &TPracticeForm::SaveLogo);
    connect(ButtonClearLogo, &QPushButton::clicked, this, &TPracticeForm::ButtonClearLogoClick);
}

// Prepares the window for one use and shows it. It may run again on the same instance: cursors
// that are still open are kept, and the edits are bound just once. If opening fails, the error is
// shown and the method returns before the window is brought up.
void TPracticeForm::FormSetup()
{
    TFileForm &data = PracticeData();
    // The data sources stay disabled until the cursors are in place; every way out of this method
    // has to enable them again and reset m_loading.
    SetDataSourcesEnabled(this, false);
    m_loading = true;
    try {
        if (!TableFirm->Active()) {
            CloneTableSettings(*TableFirm, *data.Firm);
            TableFirm->Open();
        }
        if (!TableCustom->Active()) {
            CloneTableSettings(*TableCustom, *data.CustomFields);
            // The cloned settings may carry a filter from the shared table. PageChanged sets the
            // proper one when a custom-field page is chosen.
            TableCustom->SetFiltered(false);
            TableCustom->Open();
        }
        // The bindings outlive a close of the window. Without this mark a second opening would
        // bind every edit again.
        if (Binder->property("bound").isNull()) {
            for (const auto &[edit, field] : std::as_const(m_bound)) {
                // Bind comes before installEventFilter because Qt calls the filter installed last
                // first; this window can then hold back an event before a filter set by the binder
                // would see it.
                Binder->Bind(edit, field);
                edit->installEventFilter(this);
            }
            Binder->setProperty("bound", true);
        }
        TableFirm->First();
    } catch (const EDatabaseError &error) {
        m_loading = false;
        SetDataSourcesEnabled(this, true);
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return;
    }
    // Remembered so that OK can tell a changed language from an untouched list.
    m_languageAtSetup = LanguageIndex(LanguageName);
    ComboBoxLanguage->setCurrentIndex(m_languageAtSetup);
    {
        TPracticeOptionSet options;
        options.SetOptions(
            PaddedOptions(TableFirm->FieldByName(QStringLiteral("OPTIONS")).AsString()));
        // Read here because RecordArrived does not refresh this box.
        CheckBoxZipFormat->setChecked(options.GetFlag(ZipFormatOption));
    }
    m_syncIdChanged = false;
    m_syncIdWarned = false;
    // Done while m_loading is set, so PageChanged neither posts nor moves the focus.
    PageControl1->setCurrentIndex(0);
    m_loading = false;
    SetDataSourcesEnabled(this, true);
    // Has to follow the reset of m_loading, since RecordArrived returns at once while it is set.
    RecordArrived();
    FitFormToScreen(this);
    ShowMDIChild(this);
    DBEditName->setFocus();
}

// Fills the controls that are not bound from the current record. It also undoes a choice in a list
// when the edit was refused. m_loading guards against being entered again and keeps the handlers
// from taking the filling for user input.
void TPracticeForm::RecordArrived()
{
    if (m_loading || !TableFirm->Active() || !TableFirm->HasRecord())
        return;
    m_loading = true;
    const QString options = PaddedOptions(TableFirm->FieldByName(QStringLiteral("OPTIONS")).AsString());
    // Positions count from 1 and the string from 0. Only D selects locking by day; a blank or any
    // other letter shows as locking by appointment, and the next post stores it that way, because
    // FirmBeforePost writes the list's choice.
    ComboBoxSchedule->setCurrentIndex(options.at(ScheduleOption - 1) == u'D' ? 0 : 1);
    const int processor = int(TableFirm->FieldByName(QStringLiteral("CC_PROC")).AsInteger());
    // A number outside the list shows as the blank entry, and the next post then stores 0.
    ComboBoxProcessor->setCurrentIndex(processor >= 0 && processor < Processors().size()
                                           ? processor
                                           : 0);
    const QString type = TableFirm->FieldByName(QStringLiteral("PRACT_TYPE")).AsString().trimmed();
    const int typeIndex = ComboBoxPractType->findData(type.isEmpty() ? QStringLiteral(" ") : type);
    ComboBoxPractType->setCurrentIndex(typeIndex < 0 ? 0 : typeIndex);
    const int cost =
        ComboBoxInvCost->findText(TableFirm->FieldByName(QStringLiteral("INV_COST")).AsString().trimmed());
    // No match gives -1, which leaves the list without a selection.
    ComboBoxInvCost->setCurrentIndex(cost);
    for (QCheckBox *box : std::as_const(FlagBoxes))
        box->setChecked(
            TableFirm->FieldByName(box->property("field").toString()).AsBoolean());
    // During an edit the picture is left alone; the logo buttons call ShowLogo themselves after
    // they change PICTURE.
    if (TableFirm->State() == TDataSetState::Browse)
        ShowLogo();
    m_loading = false;
}

void TPracticeForm::ShowLogo()
{
    const QImage logo = FieldImage(*TableFirm, QStringLiteral("PICTURE"));
    // Without a picture the label returns to the full square and is emptied, so the logo shown
    // before does not stay.
    ImageLogo->setFixedSize(logo.isNull() ? QSize(LogoBox, LogoBox) : LogoBoxSize(logo.size()));
    ImageLogo->setPixmap(logo.isNull() ? QPixmap() : QPixmap::fromImage(logo));
}

// Every change to the practice record goes through here first. False means the table is closed or
// the record could not be put in edit, and the caller must then leave the field alone and restore
// its control.
bool TPracticeForm::EditFirm()
{
    return TableFirm->Active() && EditRecord(*TableFirm);
}

// True means that nothing is left unsaved, which includes a closed table, so closing a window
// whose cursors never opened is not blocked. On false the callers keep the window open.
bool TPracticeForm::PostFirm()
{
    if (!TableFirm->Active())
        return true;
    // Checked on the typed text as well: the field holds two digits, so 100 never reaches
    // it.
    if (TableFirm->State() != TDataSetState::Browse && SyncIdTypedOutOfRange()) {
        RefuseSyncId();
        return false;
    }
    return PostBoundRecord(*TableFirm, *Binder);
}

// Judges the text in the edit, not the field: 100 and -1 are out of range, 0 to 99 are not. An
// empty or non-numeric text is not counted as out of range here.
bool TPracticeForm::SyncIdTypedOutOfRange() const
{
    bool number = false;
    const int typed = DBEditSyncID->text().trimmed().toInt(&number);
    return number && (typed < 0 || typed > 99);
}

void TPracticeForm::RefuseSyncId()
{
    // The page is switched first because PageChanged puts the focus on the practice name; the next
    // line then moves it to the sync ID.
    PageControl1->setCurrentWidget(TabSheetPractice);
    DBEditSyncID->setFocus();
    TranslatedMessageDlg(QStringLiteral("Laptop Sync ID must be 0-99"), mtError, mbOK);
}

// The open cell has to be finished before the row is posted, or the text still in the cell editor
// would be missing from it. A closed table counts as posted.
bool TPracticeForm::PostCustom()
{
    if (!TableCustom->Active())
        return true;
    if (!DBGridCustom->FinishCellEdit())
        return false;
    return DBGridCustom->PostRow();
}

// Replaces one character of OPTIONS and leaves the other positions as they are. The position
// counts from 1, so position 3 changes the character at index 2. The row must already be in edit.
void TPracticeForm::SetOption(int position, QChar value)
{
    const TField field = TableFirm->FieldByName(QStringLiteral("OPTIONS"));
    QString options = PaddedOptions(field.AsString());
    options[position - 1] = value;
    field.SetAsString(options);
}

// Last step before the row is written. Abort stops the post and leaves the row in edit. The sync
// ID is checked again on the field's value, since PostFirm looks only at the typed text.
void TPracticeForm::FirmBeforePost(TTable &table)
{
    const qint64 syncId = table.FieldByName(QStringLiteral("DS_SYNC_ID")).AsInteger();
    if (syncId < 0 || syncId > 99) {
        RefuseSyncId();
        Abort();
    }
    // Both lists are written on every post, changed or not, so the row takes whatever they show at
    // that moment.
    SetOption(ScheduleOption, ComboBoxSchedule->currentData().toString().at(0));
    table.FieldByName(QStringLiteral("CC_PROC")).SetAsInteger(ComboBoxProcessor->currentIndex());
    // The field holds minutes and the idle log-off takes seconds: 10 is passed on as 600. The new
    // limit applies to the running session without a restart.
    if (MainForm)
        MainForm->IdleLogOff.SetLogOffSeconds(
            quint16(table.FieldByName(QStringLiteral("LOG_OFF")).AsInteger() * 60));
}

// Carries the saved row to everything outside it that depends on the practice type or the Enter
// key setting. It runs after the write, so a failure in here does not take the saved row back.
void TPracticeForm::FirmAfterPost(TTable &table)
{
    const QString type = table.FieldByName(QStringLiteral("PRACT_TYPE")).AsString().trimmed();
    for (const QString &marker : PracticeTypeMarkers()) {
        // Repeated until nothing is removed, since the same marker can exist in several spellings
        // of case. All the type markers go before one is written, so that no two types are marked
        // at once.
        while (RemoveFileAnyCase(DataRoot, marker)) {
        }
    }
    SetMainCaption();
    const QString failed = WriteMarkerFile(DataRoot, PracticeTypeMarker(type));
    if (!failed.isEmpty()) {
        // The row is saved; the flags follow at the next start, which reads the markers.
        TranslatedMessageDlg(QStringLiteral("Cannot create file ") + failed, mtError, mbOK);
        return;
    }
    VisionPractice = type == u"O";
    ChiroPractice = type == u"C";
    // The shared cursor still holds the old values. It is refreshed only while browsing, to keep
    // an edit under way there undisturbed.
    if (FileForm && FileForm->Firm->Active() && FileForm->Firm->State() == TDataSetState::Browse)
        FileForm->Firm->Refresh();
    EnterAsTab = table.FieldByName(QStringLiteral("TRAP_CR")).AsBoolean();
}

void TPracticeForm::CustomBeforePost(TTable &table)
{
    const TField type = table.FieldByName(QStringLiteral("TYPE"));
    // Whatever was typed is brought to its stored form before the row is written, so readers of
    // the definitions meet only normalised types.
    type.SetAsString(NormalisedCustomFieldType(type.AsString()));
}

// Makes new definitions take effect in the running program: the shared table is read again, and
// windows built from the old definitions are thrown away.
void TPracticeForm::CustomAfterPost(TTable &)
{
    if (FileForm && FileForm->CustomFields->Active()
        && FileForm->CustomFields->State() == TDataSetState::Browse)
        FileForm->CustomFields->Refresh();
    // Built again with the new definitions the next time they are opened.
    for (int number : CustomFieldWindows) {
        if (QWidget *window = RegisteredForm(number)) {
            // Closed before it is discarded, so that the window's own close handling runs first.
            window->close();
            DiscardWindow(window);
        }
        // Form numbers start at 1 and the array at 0: window 6 is entry 5. The entry is cleared
        // even when no window was found.
        RegisteredFormCreated[number - 1] = false;
    }
}

void TPracticeForm::WarnSyncIdOnce()
{
    if (!m_syncIdChanged || m_syncIdWarned)
        return;
    // Set before the message is shown, because the message takes the focus and editingFinished can
    // then arrive a second time. FormSetup resets both flags, so the reminder comes at most once
    // per opening.
    m_syncIdWarned = true;
    TranslatedMessageDlg(SyncIdReminder(), mtWarning, mbOK);
}

// Brings the grid and its filter to the chosen custom-field page, or puts the focus on the first
// edit of the Messages and Practice pages; other pages need nothing.
void TPracticeForm::PageChanged(int index)
{
    if (m_loading)
        return;
    QWidget *page = PageControl1->widget(index);
    const QList<QWidget *> customPages{TabSheetPatient, TabSheetContact, TabSheetEmployee,
                                       TabSheetBilling};
    const int custom = int(customPages.indexOf(page));
    if (custom >= 0 && TableCustom->Active()) {
        // The open row has to be saved before the filter changes, since it belongs to the file
        // being left. If that fails, the grid and filter stay as they were.
        if (!PostCustom())
            return;
        // Adding the grid to this page's layout takes it out of the layout it was in.
        page->layout()->addWidget(DBGridCustom);
        // The Contact page has index 1, which gives FILE = 'CONTACT'.
        TableCustom->SetFilter(QStringLiteral("FILE = '%1'").arg(CustomFiles[custom]));
        TableCustom->SetFiltered(true);
        TableCustom->First();
        DBGridCustom->setFocus();
    } else if (page == TabSheetMessages) {
        DBEditMessage1->setFocus();
    } else if (page == TabSheetPractice) {
        DBEditName->setFocus();
    }
}

// The language is handled first and separately, because it is a marker file of the program folder
// and not part of the practice record; it stays changed even if the posts below are refused.
void TPracticeForm::BitBtnOKClick()
{
    const int language = ComboBoxLanguage->currentIndex();
    if (language != m_languageAtSetup) {
        const QString failed =
            ReplaceMarkerFiles(ProgramFolder, LanguageMarkers(), LanguageMarkers().value(language));
        if (!failed.isEmpty())
            TranslatedMessageDlg(QStringLiteral("Could not create file: ") + failed, mtError,
                                 mbOK);
        TranslatedMessageDlg(QStringLiteral("Please restart Quillomar for the selected language."),
                             mtError, mbOK);
        // Keeps a second OK, after a refused post, from writing the marker and showing the message
        // again.
        m_languageAtSetup = language;
    }
    // The definitions go first; when either post is refused, the window stays open for the
    // correction.
    if (!PostCustom() || !PostFirm())
        return;
    if (MainForm)
        MainForm->SetStandardFeatures();
    // Taken before close(), while the window and its controls are certain to exist.
    const bool zipFormat = CheckBoxZipFormat->isChecked();
    close();
    // Still visible means that the close was refused. Otherwise the saved flag is compared with
    // the box and written again if they differ. TPracticeOptionSet can do so now because
    // closeEvent has closed this window's cursor, whose lock would have refused it.
    if (isVisible() || !FileForm || !FileForm->Firm->Active())
        return;
    TPracticeOptionSet options;
    options.Load();
    if (options.GetFlag(ZipFormatOption) == zipFormat)
        return;
    options.SetFlag(ZipFormatOption, zipFormat);
    try {
        options.Save();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

// Drops the pending changes before close(), because closeEvent would post whatever is still in
// edit. Changes posted earlier, such as the zip-format box or finished custom rows, remain.
void TPracticeForm::BitBtnCancelClick()
{
    if (TableCustom->Active()) {
        // The grid gives up its row first, and the table is cancelled only if that left it in
        // edit.
        DBGridCustom->CancelRow();
        if (TableCustom->State() != TDataSetState::Browse)
            TableCustom->Cancel();
    }
    if (TableFirm->Active() && TableFirm->State() != TDataSetState::Browse) {
        TableFirm->Cancel();
        // The edits can hold typed text that never reached the record, so they are filled from it
        // again.
        Binder->LoadAll();
    }
    close();
}

// Closing saves, whichever way the window is closed. A refused post cancels the close and leaves
// the cursors open, so nothing typed is lost.
void TPracticeForm::closeEvent(QCloseEvent *event)
{
    if (!PostCustom() || !PostFirm()) {
        event->ignore();
        return;
    }
    // Closing the cursors gives up their hold on the records; the next FormSetup opens them again.
    TableCustom->Close();
    TableFirm->Close();
    HideMDIChild(this, event);
    // The base class handles the event only when the window is not an MDI child; otherwise
    // HideMDIChild has dealt with it.
    if (!IsMDIChild(this))
        QWidget::closeEvent(event);
}

void TPracticeForm::ButtonModemClick()
{
    // Modems are serial devices here; the dialer talks to the port by its name.
    QStringList ports;
    const QList<QSerialPortInfo> available = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &port : available)
        ports << port.portName();
    if (ports.isEmpty()) {
        TranslatedMessageDlg(QStringLiteral("No serial ports were found."), mtInformation, mbOK);
        return;
    }
    const QString current = DBEditModem->text().trimmed();
    QInputDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Select Modem"));
    dialog.setLabelText(QStringLiteral("Serial port"));
    dialog.setComboBoxItems(ports);
    dialog.setComboBoxEditable(false);
    // A stored port that is not present gives -1, which qMax turns into 0, so the first port is
    // offered. With ports A and B and B stored, the index is 1 and B is preselected.
    dialog.setTextValue(ports.value(qMax(0, int(ports.indexOf(current)))));
    // The edit starts only after a port was accepted, so a cancelled dialog leaves the record
    // untouched.
    if (ExecModalDialog(dialog) != QDialog::Accepted || !EditFirm())
        return;
    TableFirm->FieldByName(QStringLiteral("MODEM")).SetAsString(dialog.textValue());
}

void TPracticeForm::PickLabReviewer()
{
    QString code;
    // The employee is picked before the edit starts, so the record is not locked while the list is
    // open and a cancelled pick changes nothing.
    if (!PickEmployee(this, false, code) || !EditFirm())
        return;
    TableFirm->FieldByName(QStringLiteral("DEF_LABEMP")).SetAsString(code);
}

void TPracticeForm::PickTaxonomy()
{
    auto list = FreshWindow<TLookupList>(this);
    list->LookupType = QStringLiteral("24");
    list->setWindowTitle(QStringLiteral("Taxonomy Code"));
    const int result = list->ShowModal();
    QString code;
    if (result == 13 && list->ListTable())
        code = list->ListTable()->FieldByName(QStringLiteral("CODE")).AsString();
    // The code was copied out first because the list, through which its table is reached, is gone
    // after this.
    list.Reset();
    if (result == 13 && EditFirm())
        TableFirm->FieldByName(QStringLiteral("TAXONOMY")).SetAsString(code);
}

void TPracticeForm::LoadLogo()
{
    // The edit is taken before the file dialog, so a record that cannot be edited is refused
    // before the user looks for a file.
    if (!EditFirm())
        return;
    const QString fileName = ChooseFileToOpen(this, QString(), DataRoot + QStringLiteral("*.bmp"),
                                              QStringLiteral("Bitmaps (*.bmp)"));
    const QImage image = fileName.isEmpty() ? QImage() : QImage(fileName);
    // A cancelled dialog and a file that Qt cannot read as an image both end here with the old
    // logo kept.
    if (image.isNull())
        return;
    // Stores the decoded image converted to bitmap bytes, not the file's own content. It reaches
    // the database with the next post, and Cancel drops it until then.
    TableFirm->FieldByName(QStringLiteral("PICTURE")).SetValue(BitmapBytes(image));
    ShowLogo();
}

void TPracticeForm::SaveLogo()
{
    if (!EditFirm())
        return;
    QString fileName = ChooseFileToSave(this, QString(), DataRoot + QStringLiteral("*.bmp"),
                                        QStringLiteral("Bitmaps (*.bmp)"));
    if (fileName.isEmpty())
        return;
    // A name typed without an extension gets .bmp; a different extension is kept, though the
    // content written is still the field's bytes.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QStringLiteral(".bmp");
    QFile file(fileName);
    // Writes the stored bytes as they are, without decoding them. Failing to open and failing to
    // write give the same message.
    if (!file.open(QIODevice::WriteOnly)
        || file.write(TableFirm->FieldByName(QStringLiteral("PICTURE")).AsBytes()) < 0)
        TranslatedMessageDlg(QStringLiteral("Cannot create file ") + fileName, mtError, mbOK);
}

void TPracticeForm::ButtonClearLogoClick()
{
    if (TranslatedMessageDlg(QStringLiteral("Delete image?"), mtConfirmation, mbYes | mbNo)
        != mrYes)
        return;
    // Only a confirmed deletion starts the edit. The picture is cleared in the open row and goes
    // for good when that row is posted.
    if (!EditFirm())
        return;
    TableFirm->FieldByName(QStringLiteral("PICTURE")).Clear();
    ShowLogo();
}

// Watches the bound edits, on which FormSetup installed it. Returning true swallows the event, so
// neither the edit nor a later filter receives it.
bool TPracticeForm::eventFilter(QObject *watched, QEvent *event)
{
    // A sync ID the field cannot hold stays typed, unwritten, until the save refuses it
    // with the window's own message.
    if (watched == DBEditSyncID && event->type() == QEvent::FocusOut && SyncIdTypedOutOfRange())
        return true;
    // Typing into a field starts the edit of the practice record, as data-aware controls do.
    if (event->type() == QEvent::KeyPress && !m_loading) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Only the first editing key finds the row in Browse; once it is in edit, further keys
        // skip EditFirm. If the edit is refused, the key is swallowed, so the text on screen does
        // not part from the record.
        if (IsEditingKey(key) && TableFirm->Active()
            && TableFirm->State() == TDataSetState::Browse && !EditFirm())
            return true;
    }
    return TMdiChildForm::eventFilter(watched, event);
}
