#include "patients/patientform.h"

#include "data/accessrights.h"
#include "data/audittrail.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "framework/contactlist.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/lookuplist.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/moneytext.h"
#include "framework/picklist.h"
#include "framework/standinform.h"
#include "framework/tableviews.h"
#include "framework/textroutines.h"
#include "framework/windowplacement.h"
#include "patients/patientlist.h"
#include "patients/patientpage.h"
#include "patients/patientrules.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QPlainTextEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

TPatientForm *PatientForm = nullptr;

namespace {

const QString PatientFilter =
    QStringLiteral("((PILOT_STAT = NULL) OR (PILOT_STAT <> 2)) AND (CODE <> '0')");
constexpr int PhotoBox = 220;
constexpr int HelpTopic = 1;

QMap<QString, TPatientPageFactory> &PageFactories()
{
    static QMap<QString, TPatientPageFactory> factories;
    return factories;
}

QString Field(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name)).AsString();
}

// The display texts of the owner-drawn lists: the field keeps the code.
struct TListItem
{
    const char *Code;
    const char *Text;
    bool Translated;
};

const TListItem SexItems[] = {{"M", "Male", true}, {"F", "Female", true}};
const TListItem StatusItems[] = {{" ", "", false},        {"S", "Single", true},
                                 {"M", "Married", true},  {"D", "Divorced", true},
                                 {"W", "Widowed", true}};
const TListItem RaceItems[] = {{"0", "", false},         {"1", "Caucasian", false},
                               {"2", "Black", false},    {"3", "Asian", false},
                               {"4", "American Indian", false}, {"5", "Hispanic", false}};
const TListItem RefTypeItems[] = {{"D", "Physician", true}, {"P", "Patient", true},
                                  {"O", "Other", true}};
const TListItem PCTypeItems[] = {{"I", "Internal", true}, {"E", "External", true}};

template <size_t N>
void FillList(QComboBox *combo, const TListItem (&items)[N])
{
    for (const TListItem &item : items) {
        const QString text = QLatin1String(item.Text);
        combo->addItem(item.Translated ? TranslateText(text) : text, QLatin1String(item.Code));
    }
}

// The custom grid's cells edit through a masked edit of the field's type.
class TCustomFieldDelegate : public QStyledItemDelegate
{
public:
    TCustomFieldDelegate(TPatientForm *form) : QStyledItemDelegate(form), m_form(form) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &,
                          const QModelIndex &index) const override
    {
        auto *edit = new TMaskEdit(parent);
        const int row = index.row();
        if (row >= 0 && row < m_form->CustomFieldDefs.size())
            edit->SetEditMask(TPatientForm::CustomFieldMask(m_form->CustomFieldDefs[row].Type));
        return edit;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        static_cast<QLineEdit *>(editor)->setText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override
    {
        model->setData(index, static_cast<QLineEdit *>(editor)->text(), Qt::EditRole);
    }

private:
    TPatientForm *m_form; // not owned: the parent
};

// Windows of subsystems not built yet that have no registry number of their own.
void ShowUnavailable(const QString &title)
{
    auto *window = new TStandInForm(0, TranslateText(title), false);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->FormCreate();
    window->FormSetup();
}

} // namespace

void RegisterPatientPage(const QString &pageName, TPatientPageFactory factory)
{
    PageFactories().insert(pageName, std::move(factory));
}

struct TPatientForm::TPrivate
{
    bool Loading = false;
    bool SilentPage = false;
    bool CodeEditShown = false;
    bool Closing = false;
    QSize PhotoFrame{PhotoBox, PhotoBox};
    QList<QPair<TMaskEdit *, QString>> DateEdits;
    QSet<TMaskEdit *> TypedDates; // typed into since they were last written or shown
    QList<QPair<QComboBox *, QString>> Lists;
};

TPatientForm::TPatientForm(QWidget *parent) : TMdiChildForm(parent), d(new TPrivate)
{
    setObjectName(QStringLiteral("PatientForm"));
    setWindowTitle(TranslateText(QStringLiteral("Patient File")));

    TablePatient = new TTable(nullptr, this);
    TablePatient->setObjectName(QStringLiteral("TablePatient"));
    TablePatient->SetIndexName(QStringLiteral("CODE"));
    TablePatient->SetFilter(PatientFilter);
    TablePatient->SetFiltered(true);
    TablePatient->OnNewRecord = [](TTable &table) { SetNewPatientDefaults(table); };
    TablePatient->BeforePost = [this](TTable &) { TablePatientBeforePost(); };
    TablePatient->AfterPost = [](TTable &) {
        if (FileForm && FileForm->Patient->Active())
            FileForm->Patient->Refresh();
    };
    TablePatient->BeforeScroll = [this](TTable &) { WriteAuditEntry(2); };
    TablePatient->AfterScroll = [this](TTable &) { TablePatientAfterScroll(); };
    DSPatient = new TFieldBinder(TablePatient, this);
    DSPatient->setObjectName(QStringLiteral("DSPatient"));
    DSPatient->OnError = [](const QString &message) {
        TranslatedMessageDlg(message, mtError, mbOK);
    };

    auto *outer = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    outer->addWidget(PageControl1, 1);

    const auto addTab = [this](const char *name, const char *caption) {
        auto *sheet = new QWidget;
        sheet->setObjectName(QLatin1String(name));
        PageControl1->addTab(sheet, TranslateText(QLatin1String(caption)));
        return sheet;
    };
    TabSheetPage1 = addTab("TabSheetPage1", "Page &1");
    TabSheetPage2 = addTab("TabSheetPage2", "Page &2");
    TabSheetChart = addTab("TabSheetChart", "Chart &3");
    TabSheetOptoRx = addTab("TabSheetOptoRx", "Vision R&X");
    TabSheetFamily = addTab("TabSheetFamily", "&Family");
    TabSheetHistory = addTab("TabSheetHistory", "&Ledger");
    TabSheetBilling = addTab("TabSheetBilling", "&Billing");
    TabSheetCustom = addTab("TabSheetCustom", "C&ustom");
    TabSheetNotes = addTab("TabSheetNotes", "Not&es");
    TabSheetDocuments = addTab("TabSheetDocuments", "Documen&ts");
    TabSheetRecall = addTab("TabSheetRecall", "&Reminders");
    TabSheetAppts = addTab("TabSheetAppts", "&Appointments");
    TabSheetImages = addTab("TabSheetImages", "Ima&ges");
    TabSheetEMR = addTab("TabSheetEMR", "&Visits");
    TabSheetCheckIn = addTab("TabSheetCheckIn", "Chec&k In/Out");
    CurrentPage = TabSheetPage1;

    BuildPage1();
    BuildPage2();
    BuildCustomPage();
    BuildOtherPages();

    auto *buttons = new QHBoxLayout;
    const auto navButton = [this, buttons](const char *name, const char *text,
                                           const char *hint) {
        auto *button = new QToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setText(QLatin1String(text));
        button->setToolTip(TranslateText(QLatin1String(hint)));
        buttons->addWidget(button);
        return button;
    };
    const auto pushButton = [this, buttons](const char *name, const char *caption) {
        auto *button = new QPushButton(TranslateText(QLatin1String(caption)), this);
        button->setObjectName(QLatin1String(name));
        buttons->addWidget(button);
        return button;
    };
    buttons->addStretch(1);
    BitBtnHelp = pushButton("BitBtnHelp", "&Help");
    BitBtnOK = pushButton("BitBtnOK", "&OK");
    BitBtnCancel = pushButton("BitBtnCancel", "&Cancel");
    NavFirst = navButton("NavFirst", "|<", "Go to first patient [Ctrl + Page Up]");
    NavPrior = navButton("NavPrior", "<", "Go to previous patient [Page Up]");
    NavNext = navButton("NavNext", ">", "Go to next patient [Page Down]");
    NavLast = navButton("NavLast", ">|", "Go to last patient [Ctrl + Page Down]");
    outer->addLayout(buttons);

    connect(BitBtnOK, &QPushButton::clicked, this, &TPatientForm::BitBtnOKClick);
    connect(BitBtnCancel, &QPushButton::clicked, this, &TPatientForm::BitBtnCancelClick);
    connect(BitBtnHelp, &QPushButton::clicked, this, [] {
        // The help file is the shell's; its topic for the patient file is fixed.
        Q_UNUSED(HelpTopic);
    });
    connect(NavFirst, &QToolButton::clicked, this, [this] { Navigate(-2); });
    connect(NavPrior, &QToolButton::clicked, this, [this] { Navigate(-1); });
    connect(NavNext, &QToolButton::clicked, this, [this] { Navigate(1); });
    connect(NavLast, &QToolButton::clicked, this, [this] { Navigate(2); });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
        if (!d->SilentPage)
            PageControl1Change();
    });

    const auto shortcut = [this](QKeySequence keys, std::function<void()> run) {
        auto *key = new QShortcut(keys, this);
        key->setContext(Qt::WidgetWithChildrenShortcut);
        connect(key, &QShortcut::activated, this, [this, run] {
            if (!DefaultSettingsMode())
                run();
        });
    };
    shortcut(QKeySequence(Qt::ALT | Qt::Key_PageUp), [this] { Navigate(-1); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), [this] { Navigate(-2); });
    shortcut(QKeySequence(Qt::ALT | Qt::Key_PageDown), [this] { Navigate(1); });
    shortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), [this] { Navigate(2); });
    shortcut(QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_F12),
             [this] { QApplication::clipboard()->setText(SummaryLine()); });
}

TPatientForm::~TPatientForm()
{
    if (PatientForm == this)
        PatientForm = nullptr;
    delete d;
}

QGridLayout *TPatientForm::PageGrid(QWidget *page)
{
    auto *layout = new QGridLayout(page);
    layout->setColumnStretch(1, 1);
    layout->setColumnStretch(4, 1);
    return layout;
}

QLineEdit *TPatientForm::AddEdit(QWidget *page, QGridLayout *grid, int row, int column,
                                 const char *caption, const char *name, const char *field)
{
    auto *label = new QLabel(TranslateText(QLatin1String(caption)), page);
    auto *edit = new QLineEdit(page);
    edit->setObjectName(QLatin1String(name));
    grid->addWidget(label, row, column);
    grid->addWidget(edit, row, column + 1);
    DSPatient->Bind(edit, QLatin1String(field));
    edit->installEventFilter(this);
    return edit;
}

TMaskEdit *TPatientForm::AddMaskEdit(QWidget *page, QGridLayout *grid, int row, int column,
                                     const char *caption, const char *name, const char *field,
                                     const QString &mask)
{
    auto *label = new QLabel(TranslateText(QLatin1String(caption)), page);
    auto *edit = new TMaskEdit(page);
    edit->setObjectName(QLatin1String(name));
    edit->SetEditMask(mask);
    grid->addWidget(label, row, column);
    grid->addWidget(edit, row, column + 1);
    DSPatient->Bind(edit, QLatin1String(field));
    edit->installEventFilter(this);
    return edit;
}

TMaskEdit *TPatientForm::AddDateEdit(QWidget *page, QGridLayout *grid, int row, int column,
                                     const char *caption, const char *name, const char *field,
                                     QToolButton **calendar, QToolButton **spin,
                                     const char *calendarName, const char *spinName)
{
    auto *label = new QLabel(TranslateText(QLatin1String(caption)), page);
    auto *edit = new TMaskEdit(page);
    edit->setObjectName(QLatin1String(name));
    edit->SetEditMask(DateEditMask);
    auto *box = new QHBoxLayout;
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(edit, 1);
    auto *pick = new QToolButton(page);
    pick->setObjectName(QLatin1String(calendarName));
    pick->setToolTip(TranslateText(QStringLiteral("Select date [F5]")));
    pick->setText(QStringLiteral("..."));
    auto *step = new QToolButton(page);
    step->setObjectName(QLatin1String(spinName));
    step->setText(QStringLiteral("+"));
    box->addWidget(pick);
    box->addWidget(step);
    grid->addWidget(label, row, column);
    grid->addLayout(box, row, column + 1);
    if (calendar)
        *calendar = pick;
    if (spin)
        *spin = step;
    d->DateEdits.append({edit, QLatin1String(field)});
    edit->installEventFilter(this);
    const QString fieldName = QLatin1String(field);
    connect(edit, &QLineEdit::textEdited, this, [this, edit] { d->TypedDates.insert(edit); });
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, fieldName] {
        WriteDateEdit(edit, fieldName);
    });
    connect(pick, &QToolButton::clicked, this, [this, edit, fieldName] {
        if (!TryEdit())
            return;
        QString text = DateEditText(edit);
        try {
            PickDate(text);
        } catch (const std::exception &) {
            return;
        }
        edit->setText(text);
        WriteDateEdit(edit, fieldName);
    });
    connect(step, &QToolButton::clicked, this, [this, edit, fieldName] {
        if (!TryEdit())
            return;
        DateEditNextDay(edit);
        WriteDateEdit(edit, fieldName);
    });
    return edit;
}

QComboBox *TPatientForm::AddList(QWidget *page, QGridLayout *grid, int row, int column,
                                 const char *caption, const char *name, const char *field)
{
    auto *label = new QLabel(TranslateText(QLatin1String(caption)), page);
    auto *combo = new QComboBox(page);
    combo->setObjectName(QLatin1String(name));
    grid->addWidget(label, row, column);
    grid->addWidget(combo, row, column + 1);
    const QString fieldName = QLatin1String(field);
    d->Lists.append({combo, fieldName});
    connect(combo, &QComboBox::activated, this, [this, combo, fieldName](int index) {
        if (d->Loading || !TryEdit())
            return;
        const QString code = combo->itemData(index).toString();
        TablePatient->FieldByName(fieldName).SetAsString(code);
        // A new kind of referral source or primary care provider needs a new code.
        if (fieldName == u"REF_TYPE")
            TablePatient->FieldByName(QStringLiteral("REF_CODE")).Clear();
        else if (fieldName == u"PCPROVTYP")
            TablePatient->FieldByName(QStringLiteral("PCPROV")).Clear();
        ShowCodeLabels();
    });
    return combo;
}

QCheckBox *TPatientForm::AddCheck(QWidget *page, QGridLayout *grid, int row, int column,
                                  const char *caption, const char *name, const char *field)
{
    auto *box = new QCheckBox(TranslateText(QLatin1String(caption)), page);
    box->setObjectName(QLatin1String(name));
    grid->addWidget(box, row, column, 1, 2);
    DSPatient->Bind(box, QLatin1String(field));
    box->installEventFilter(this);
    return box;
}

QPushButton *TPatientForm::AddListButton(QWidget *page, QGridLayout *grid, int row, int column,
                                         const char *name, const char *hint,
                                         std::function<void()> run)
{
    auto *button = new QPushButton(QStringLiteral("..."), page);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(TranslateText(QLatin1String(hint)));
    grid->addWidget(button, row, column);
    connect(button, &QPushButton::clicked, this, std::move(run));
    return button;
}

QLabel *TPatientForm::AddNameLabel(QWidget *page, QGridLayout *grid, int row, int column,
                                   const char *name)
{
    auto *label = new QLabel(page);
    label->setObjectName(QLatin1String(name));
    grid->addWidget(label, row, column);
    return label;
}

void TPatientForm::BuildPage1()
{
    QWidget *page = TabSheetPage1;
    QGridLayout *grid = PageGrid(page);
    int row = 0;

    grid->addWidget(new QLabel(TranslateText(QStringLiteral("Patient Code")), page), row, 0);
    DBEditCode = new TMaskEdit(page);
    DBEditCode->setObjectName(QStringLiteral("DBEditCode"));
    DBEditCode->setMaxLength(10);
    DSPatient->Bind(DBEditCode, QStringLiteral("CODE"));
    DBEditCode->installEventFilter(this);
    DBTextCode = new QLabel(page);
    DBTextCode->setObjectName(QStringLiteral("DBTextCode"));
    grid->addWidget(DBEditCode, row, 1);
    grid->addWidget(DBTextCode, row, 1);
    grid->addWidget(new QLabel(TranslateText(QStringLiteral("Responsible Party")), page), row, 3);
    LabelClient = AddNameLabel(page, grid, row, 4, "LabelClient");
    SpeedButtonClient = AddListButton(page, grid, row, 5, "SpeedButtonClient",
                                      "Select guarantor", [this] { SpeedButtonClientClick(); });
    ++row;
    DBEditLastName = AddEdit(page, grid, row, 0, "Last Name", "DBEditLastName", "LASTNAME");
    DBEditFirstName = AddEdit(page, grid, row, 3, "First", "DBEditFirstName", "FIRSTNAME");
    ++row;
    DBEditMiddle = AddEdit(page, grid, row, 0, "Middle", "DBEditMiddle", "MIDDLE");
    ++row;
    DBEditAddress1 = AddEdit(page, grid, row, 0, "Address 1", "DBEditAddress1", "ADDRESS1");
    DBEditAddress2 = AddEdit(page, grid, row, 3, "Address 2", "DBEditAddress2", "ADDRESS2");
    ++row;
    DBEditZip = AddEdit(page, grid, row, 0, "Zip", "DBEditZip", "ZIP");
    DBEditCity = AddEdit(page, grid, row, 3, "City", "DBEditCity", "CITY");
    ++row;
    DBEditState = AddEdit(page, grid, row, 0, "State", "DBEditState", "STATE");
    ++row;
    DBEditPhoneHome = AddMaskEdit(page, grid, row, 0, "Home Phone", "DBEditPhoneHome",
                                  "PHONE_HOME", PhoneEditMask);
    ButtonDialHome = AddListButton(page, grid, row, 2, "ButtonDialHome", "Dial home phone",
                                   [this] { Dial(DBEditPhoneHome); });
    DBEditPhoneCell = AddMaskEdit(page, grid, row, 3, "Mobile", "DBEditPhoneCell", "PHONE_CELL",
                                  PhoneEditMask);
    ButtonDialCell = AddListButton(page, grid, row, 5, "ButtonDialCell", "Dial mobile phone",
                                   [this] { Dial(DBEditPhoneCell); });
    ++row;
    DBEditPhone = AddMaskEdit(page, grid, row, 0, "Work Phone", "DBEditPhone", "PHONE",
                              PhoneEditMask);
    ButtonDialWork = AddListButton(page, grid, row, 2, "ButtonDialWork", "Dial work phone",
                                   [this] { Dial(DBEditPhone); });
    DBEditPhoneExt = AddEdit(page, grid, row, 3, "Work Ext.", "DBEditPhoneExt", "PHONE_EXT");
    ++row;
    DBEditEmployer = AddEdit(page, grid, row, 0, "Employer", "DBEditEmployer", "EMPLOYER");
    SpeedButtonEmployer = AddListButton(page, grid, row, 2, "SpeedButtonEmployer",
                                        "List all employers [F5]",
                                        [this] { PickContactInto(DBEditEmployer, "EMPLOYER", 3); });
    LabelEmployer = AddNameLabel(page, grid, row, 3, "LabelEmployer");
    ++row;
    DBEditProvider = AddEdit(page, grid, row, 0, "Provider", "DBEditProvider", "PROVIDER");
    SpeedButtonProvider = AddListButton(page, grid, row, 2, "SpeedButtonProvider",
                                        "List all providers [F5]",
                                        [this] { PickEmployeeInto(DBEditProvider, "PROVIDER"); });
    LabelProvider = AddNameLabel(page, grid, row, 3, "LabelProvider");
    ++row;
    DBEditBirthDate = AddDateEdit(page, grid, row, 0, "Birth Date", "DBEditBirthDate",
                                  "BIRTHDATE", &SpeedButtonBirthDate, &SpinButtonBirthDate,
                                  "SpeedButtonBirthDate", "SpinButtonBirthDate");
    LabelAge = AddNameLabel(page, grid, row, 3, "LabelAge");
    ++row;
    DBEditSS = AddEdit(page, grid, row, 0, "Social Security", "DBEditSS", "SS");
    DBComboBoxSex = AddList(page, grid, row, 3, "Sex", "DBComboBoxSex", "SEX");
    FillList(DBComboBoxSex, SexItems);
    ++row;
    DBComboBoxRace = AddList(page, grid, row, 0, "Race", "DBComboBoxRace", "RACE");
    FillList(DBComboBoxRace, RaceItems);
    DBComboBoxStatus = AddList(page, grid, row, 3, "Marital Status", "DBComboBoxStatus", "STATUS");
    FillList(DBComboBoxStatus, StatusItems);
    ++row;
    DBCheckBoxInactive = AddCheck(page, grid, row, 0, "Inactive", "DBCheckBoxInactive", "INACTIVE");
    ++row;
    grid->addWidget(new QLabel(TranslateText(QStringLiteral("Patient Balance:")), page), row, 0);
    LabelBalance = AddNameLabel(page, grid, row, 1, "LabelBalance");
    grid->addWidget(new QLabel(TranslateText(QStringLiteral("Family Balance:")), page), row, 3);
    LabelFamilyBalance = AddNameLabel(page, grid, row, 4, "LabelFamilyBalance");
    ++row;

    DBImage1 = new QLabel(page);
    DBImage1->setObjectName(QStringLiteral("DBImage1"));
    DBImage1->setFixedSize(PhotoBox, PhotoBox);
    DBImage1->setFrameShape(QFrame::Box);
    grid->addWidget(DBImage1, 0, 6, 8, 1, Qt::AlignTop | Qt::AlignRight);

    auto *buttons = new QHBoxLayout;
    const auto button = [page, buttons](const char *name, const char *caption) {
        auto *b = new QPushButton(TranslateText(QLatin1String(caption)), page);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
        return b;
    };
    BitBtnNew = button("BitBtnNew", "&New");
    BitBtnDelete = button("BitBtnDelete", "&Delete");
    BitBtnSearch = button("BitBtnSearch", "&Search");
    BitBtnPhoto = button("BitBtnPhoto", "&Photo...");
    buttons->addStretch(1);
    grid->addLayout(buttons, row, 0, 1, 7);
    grid->setRowStretch(row + 1, 1);

    connect(BitBtnNew, &QPushButton::clicked, this, &TPatientForm::BitBtnNewClick);
    connect(BitBtnDelete, &QPushButton::clicked, this, &TPatientForm::BitBtnDeleteClick);
    connect(BitBtnSearch, &QPushButton::clicked, this, &TPatientForm::BitBtnSearchClick);
    connect(BitBtnPhoto, &QPushButton::clicked, this,
            [] { ShowUnavailable(QStringLiteral("Photo")); });

    for (auto [edit, field] : {std::pair{DBEditLastName, "LASTNAME"},
                               std::pair{DBEditFirstName, "FIRSTNAME"},
                               std::pair{DBEditAddress1, "ADDRESS1"},
                               std::pair{DBEditAddress2, "ADDRESS2"},
                               std::pair{DBEditCity, "CITY"}}) {
        QLineEdit *target = edit;
        const QString fieldName = QLatin1String(field);
        connect(target, &QLineEdit::editingFinished, this, [this, target, fieldName] {
            if (d->Loading || !TablePatient->Active() || !TablePatient->HasRecord())
                return;
            QString text = target->text();
            ProperCase(text);
            if (text == target->text().trimmed())
                return;
            if (TryEdit())
                ProperCaseEdit(target, *TablePatient, fieldName);
        });
    }
    connect(DBEditBirthDate, &QLineEdit::editingFinished, this, [this] {
        // A two-digit year that lands in the future meant the century before.
        if (TablePatient->State() == TDataSetState::Browse)
            return;
        TField birth = TablePatient->FieldByName(QStringLiteral("BIRTHDATE"));
        if (!birth.IsNull() && birth.AsDate() > Today()) {
            birth.SetAsDate(birth.AsDate().addYears(-100));
            DBEditBirthDate->setText(DateToShortText(birth.AsDate()));
        }
        LabelAge->setText(PatientAgeText(birth.AsDate(), Today()));
    });
    for (QLineEdit *code : {DBEditEmployer, DBEditProvider})
        connect(code, &QLineEdit::editingFinished, this, [this] { ShowCodeLabels(); });
}

void TPatientForm::BuildPage2()
{
    QWidget *page = TabSheetPage2;
    QGridLayout *grid = PageGrid(page);
    int row = 0;
    DBEditFirstSeen = AddDateEdit(page, grid, row, 0, "First Seen", "DBEditFirstSeen",
                                  "FIRST_DATE", nullptr, nullptr, "SpeedButtonFirst",
                                  "SpinButtonFirstSeen");
    DBEditLastSeen = AddDateEdit(page, grid, row, 3, "Last Seen", "DBEditLastSeen", "LAST_DATE",
                                 nullptr, nullptr, "SpeedButtonLast", "SpinButtonLastSeen");
    ++row;
    DBEditType1 = AddEdit(page, grid, row, 0, "Patient Type 1", "DBEditType1", "TYPE1");
    AddListButton(page, grid, row, 2, "SpeedButtonType1", "List Type 1 Codes [F5]",
                  [this] { PickLookupInto(DBEditType1, "TYPE1", QStringLiteral("1")); });
    DBEditType2 = AddEdit(page, grid, row, 3, "Patient Type 2", "DBEditType2", "TYPE2");
    AddListButton(page, grid, row, 5, "SpeedButtonType2", "List Type 2 Codes [F5]",
                  [this] { PickLookupInto(DBEditType2, "TYPE2", QStringLiteral("2")); });
    ++row;
    DBCheckBoxFullTime =
        AddCheck(page, grid, row, 0, "Full Time Student", "DBCheckBoxFullTime", "FULL_TIME");
    ++row;
    DBEditSchool = AddEdit(page, grid, row, 0, "School", "DBEditSchool", "SCHOOL");
    AddListButton(page, grid, row, 2, "SpeedButtonSchool", "List all schools [F5]",
                  [this] { PickContactInto(DBEditSchool, "SCHOOL", 7); });
    LabelSchool = AddNameLabel(page, grid, row, 3, "LabelSchool");
    ++row;
    DBComboBoxRefType = AddList(page, grid, row, 0, "Referral Type", "DBComboBoxRefType", "REF_TYPE");
    FillList(DBComboBoxRefType, RefTypeItems);
    ++row;
    DBEditReferralCode =
        AddEdit(page, grid, row, 0, "Referral Code", "DBEditReferralCode", "REF_CODE");
    SpeedButtonReferral = AddListButton(page, grid, row, 2, "SpeedButtonReferral",
                                        "List all referral sources [F5]",
                                        [this] { PickReferral(); });
    LabelReferral = AddNameLabel(page, grid, row, 3, "LabelReferral");
    ++row;
    DBEditRefDate = AddDateEdit(page, grid, row, 0, "Referral Date", "DBEditRefDate", "REF_DATE",
                                nullptr, nullptr, "SpeedButton3", "SpinButtonRefDate");
    DBEditDeceased = AddDateEdit(page, grid, row, 3, "Deceased", "DBEditDeceased", "DECEASED",
                                 nullptr, nullptr, "SpeedButtonDeceased", "SpinButtonDeceased");
    ++row;
    DBEditAttorney = AddEdit(page, grid, row, 0, "Attorney Code", "DBEditAttorney", "ATTY_CODE");
    AddListButton(page, grid, row, 2, "SpeedButtonAttorney", "List all attorneys [F5]",
                  [this] { PickContactInto(DBEditAttorney, "ATTY_CODE", 6); });
    LabelAttorney = AddNameLabel(page, grid, row, 3, "LabelAttorney");
    ++row;
    DBEditPharmacy = AddEdit(page, grid, row, 0, "Pharmacy Code", "DBEditPharmacy", "PHARMACY");
    AddListButton(page, grid, row, 2, "SpeedButtonPharmacy", "List all pharmacies [F5]",
                  [this] { PickContactInto(DBEditPharmacy, "PHARMACY", 10); });
    LabelPharmacy = AddNameLabel(page, grid, row, 3, "LabelPharmacy");
    ++row;
    DBComboBoxPCType =
        AddList(page, grid, row, 0, "Primary Care Type", "DBComboBoxPCType", "PCPROVTYP");
    FillList(DBComboBoxPCType, PCTypeItems);
    ++row;
    DBEditPCProv = AddEdit(page, grid, row, 0, "Primary Care Physician", "DBEditPCProv", "PCPROV");
    SpeedButtonPCP = AddListButton(page, grid, row, 2, "SpeedButtonPCP", "List all doctors [F5]",
                                   [this] { PickPrimaryCare(); });
    LabelPCP = AddNameLabel(page, grid, row, 3, "LabelPCP");
    ++row;
    auto *notices = new QGroupBox(TranslateText(QStringLiteral("Reminder Notices")), page);
    notices->setObjectName(QStringLiteral("GroupBoxNotices"));
    auto *noticeGrid = new QGridLayout(notices);
    DBCheckBoxSendMail =
        AddCheck(notices, noticeGrid, 0, 0, "Regular Mail", "DBCheckBoxSendMail", "SEND_MAIL");
    DBCheckBoxSendEmail =
        AddCheck(notices, noticeGrid, 0, 2, "E-Mail", "DBCheckBoxSendEmail", "SEND_EMAIL");
    DBEditEmail = AddEdit(notices, noticeGrid, 1, 0, "E-Mail Address", "DBEditEmail", "EMAIL");
    ButtonSendEmail = new QPushButton(TranslateText(QStringLiteral("Send E-mail")), notices);
    ButtonSendEmail->setObjectName(QStringLiteral("ButtonSendEmail"));
    noticeGrid->addWidget(ButtonSendEmail, 1, 2);
    grid->addWidget(notices, row, 0, 1, 6);
    ++row;
    BitBtnAudit = new QPushButton(TranslateText(QStringLiteral("Au&dit Trail...")), page);
    BitBtnAudit->setObjectName(QStringLiteral("BitBtnAudit"));
    grid->addWidget(BitBtnAudit, row, 0);
    grid->setRowStretch(row + 1, 1);

    connect(BitBtnAudit, &QPushButton::clicked, this, &TPatientForm::ShowAuditTrail);
    for (QLineEdit *code : {DBEditSchool, DBEditReferralCode, DBEditAttorney, DBEditPharmacy,
                            DBEditPCProv, DBEditType1, DBEditType2})
        connect(code, &QLineEdit::editingFinished, this, [this] { ShowCodeLabels(); });
}

void TPatientForm::ShowAuditTrail()
{
    if (!PostPatient())
        return;
    QDialog viewer(this);
    viewer.setObjectName(QStringLiteral("AuditForm"));
    viewer.setWindowTitle(TranslateText(QStringLiteral("Audit Trail")));
    auto *layout = new QVBoxLayout(&viewer);
    auto *memo = new QPlainTextEdit(&viewer);
    memo->setObjectName(QStringLiteral("Memo1"));
    memo->setReadOnly(true);
    memo->setPlainText(TablePatient->HasRecord() ? Field(*TablePatient, "AUDIT") : QString());
    layout->addWidget(memo);
    auto *close = new QPushButton(TranslateText(QStringLiteral("&Close")), &viewer);
    connect(close, &QPushButton::clicked, &viewer, &QDialog::accept);
    layout->addWidget(close);
    viewer.resize(600, 400);
    viewer.exec();
}

void TPatientForm::BuildCustomPage()
{
    auto *layout = new QVBoxLayout(TabSheetCustom);
    DrawGridCustom = new QTableWidget(0, 2, TabSheetCustom);
    DrawGridCustom->setObjectName(QStringLiteral("DrawGridCustom"));
    DrawGridCustom->horizontalHeader()->hide();
    DrawGridCustom->verticalHeader()->hide();
    DrawGridCustom->horizontalHeader()->setStretchLastSection(true);
    DrawGridCustom->setItemDelegateForColumn(1, new TCustomFieldDelegate(this));
    LabelNoCustom = new QLabel(TranslateText(QStringLiteral("No Custom Fields Defined")),
                               TabSheetCustom);
    LabelNoCustom->setObjectName(QStringLiteral("LabelNoCustom"));
    LabelNoCustom->hide();
    layout->addWidget(DrawGridCustom);
    layout->addWidget(LabelNoCustom);
    connect(DrawGridCustom, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (d->Loading || item->column() != 1)
            return;
        DrawGridCustomSetEditText(item->row(), item->text());
    });
}

void TPatientForm::BuildOtherPages()
{
    for (QWidget *sheet : {TabSheetChart, TabSheetOptoRx, TabSheetFamily, TabSheetHistory,
                           TabSheetBilling, TabSheetNotes, TabSheetDocuments, TabSheetRecall,
                           TabSheetAppts, TabSheetImages, TabSheetEMR, TabSheetCheckIn}) {
        auto *layout = new QVBoxLayout(sheet);
        const auto factory = PageFactories().constFind(sheet->objectName());
        if (factory != PageFactories().constEnd() && *factory) {
            TPatientPage *page = (*factory)(this);
            if (page) {
                page->setParent(sheet);
                layout->addWidget(page);
                Pages.insert(sheet->objectName(), page);
                page->AttachPatient(TablePatient);
                continue;
            }
        }
        auto *label = new QLabel(TranslateText(QStringLiteral("This feature is not available yet.")),
                                 sheet);
        label->setObjectName(QStringLiteral("LabelUnavailable"));
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
}

void TPatientForm::FormCreate()
{
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheetChart), DentalMode);
    ShowPage(TabSheetPage1);
    MatchComboHeights(this);
    CallBack.Clear();
    HideMDIChild(this);
    GotoCode.clear();
    SavedRecordNumber = 0;
    ReturnRecordNumber = 0;
    ReleaseOnClose = false;
    CancelCloses = false;
}

bool TPatientForm::DefaultSettingsMode() const
{
    return !TablePatient->Filtered();
}

void TPatientForm::FormSetup()
{
    // A caller may take the window over while a patient is being entered: that patient is
    // saved first, and a refusal keeps the window where it is.
    if (!PostPatient())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SetUpDone = false;
    TrailOn = false;
    UnlinkedNotesOnly = false;

    const bool normal = !DefaultSettingsMode();
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheetOptoRx), VisionPractice);
    for (QWidget *sheet : {TabSheetNotes, TabSheetHistory, TabSheetRecall, TabSheetAppts,
                           TabSheetEMR, TabSheetCheckIn, TabSheetFamily})
        PageControl1->setTabVisible(PageControl1->indexOf(sheet), normal);
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheetCustom), true);

    try {
        if (!TablePatient->Active()) {
            SetDataSourcesEnabled(this, false);
            CloneTableSettings(*TablePatient, *FileForm->Patient);
            TablePatient->Open();
        }
        SetDataSourcesEnabled(this, true);
        ShowPage(TabSheetPage1);
        ShowRecord();
        TablePatient->SetIndexName(QStringLiteral("CODE"));
        TablePatient->First();

        if (!GotoCode.isEmpty()) {
            if (TablePatient->Locate(QStringLiteral("CODE"), {GotoCode.left(20)})) {
                // The navigator then follows the order of the patient list.
                const qint64 recno = TablePatient->RecNo();
                TablePatient->SetIndexName(FileForm->Patient->IndexName());
                GotoRecordNumber(*TablePatient, recno);
            }
        } else if (SavedRecordNumber >= 1) {
            GotoRecordNumber(*TablePatient, SavedRecordNumber);
        }

        if (!normal) {
            if (!TablePatient->Locate(QStringLiteral("CODE"), {DefaultPatientCode})) {
                TablePatient->Insert();
                TablePatient->FieldByName(QStringLiteral("CODE")).SetAsString(DefaultPatientCode);
                TablePatient->Post();
            }
        }
        for (QToolButton *nav : {NavFirst, NavPrior, NavNext, NavLast})
            nav->setEnabled(normal);

        HideCodeEdit();
        ShowRecord();
        ArrangeControls();
        ShowMDIChild(this);
        PageControl1->setFocus();
        ReadCustomFieldDefs();
        TrailOn = HasClearance(PatientAccessTrailFeature);
        WriteAuditEntry(1);
        SetUpDone = true;
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    CenterForm(this);
}

void TPatientForm::ArrangeControls()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->size() : QSize(1280, 1024);
    if (available.width() < 1024)
        resize(available.width() - 8, qMin(available.height(), 644));
    else
        resize(1014, 644);
}

void TPatientForm::ShowPage(QWidget *page)
{
    d->SilentPage = true;
    PageControl1->setCurrentWidget(page);
    d->SilentPage = false;
    CurrentPage = page;
}

void TPatientForm::PageControl1Change()
{
    CurrentPage = PageControl1->currentWidget();
    UpdatePage();
}

void TPatientForm::UpdatePage()
{
    if (!TablePatient->Active())
        return;
    if (TablePatient->State() == TDataSetState::Insert) {
        if (!PostPatient())
            return;
        HideCodeEdit();
    }
    if (CurrentPage == TabSheetCustom) {
        TabSheetCustom->setFocus();
        ShowCustomFields();
    } else if (CurrentPage) {
        const auto page = Pages.constFind(CurrentPage->objectName());
        if (page != Pages.constEnd() && *page)
            (*page)->LoadPage();
    }
    // A cell being typed into is written before anything else happens.
    DrawGridCustom->setCurrentItem(nullptr);
}

void TPatientForm::HideCodeEdit()
{
    d->CodeEditShown = false;
    DBEditCode->hide();
    DBTextCode->show();
    LabelClient->show();
    if (PageControl1->currentWidget() == TabSheetPage1 && isVisible())
        BitBtnSearch->setFocus();
}

void TPatientForm::ShowCodeEdit()
{
    d->CodeEditShown = true;
    DBTextCode->hide();
    DBEditCode->show();
    DBEditCode->setFocus();
}

bool TPatientForm::CodeEditShown() const
{
    return d->CodeEditShown;
}

void TPatientForm::TablePatientAfterScroll()
{
    ShowRecord();
    if (CurrentPage != TabSheetPage1 && !d->Closing)
        UpdatePage();
    WriteAuditEntry(1);
}

void TPatientForm::ShowRecord()
{
    ShowCodeLabels();
    if (!TablePatient->Active())
        return;
    d->Loading = true;
    TTable &patient = *TablePatient;
    const bool has = patient.HasRecord();

    DBTextCode->setText(has ? Field(patient, "CODE") : QString());
    d->TypedDates.clear();
    for (const auto &[edit, field] : std::as_const(d->DateEdits)) {
        const TField date = patient.FieldByName(field);
        edit->setText(has && !date.IsNull() ? DateToShortText(date.AsDate()) : BlankDate);
    }
    for (const auto &[combo, field] : std::as_const(d->Lists)) {
        const QString code = has ? patient.FieldByName(field).AsString() : QString();
        int index = combo->findData(code);
        if (index < 0 && code.isEmpty())
            index = combo->findData(QStringLiteral(" "));
        combo->setCurrentIndex(index);
    }

    QImage photo;
    if (has)
        photo.loadFromData(patient.FieldByName(QStringLiteral("PICTURE")).AsBytes());
    if (!photo.isNull() && photo.width() > 0 && photo.height() > 0) {
        const int w = photo.width();
        const int h = photo.height();
        d->PhotoFrame = h < w ? QSize(PhotoBox, int(qint64(h) * PhotoBox / w))
                              : QSize(int(qint64(w) * PhotoBox / h), PhotoBox);
        DBImage1->setFixedSize(d->PhotoFrame.expandedTo(QSize(1, 1)));
        DBImage1->setPixmap(QPixmap::fromImage(photo.scaled(DBImage1->size())));
    } else {
        DBImage1->setFixedSize(PhotoBox, PhotoBox);
        DBImage1->clear();
    }

    LabelAge->setText(PatientAgeText(
        has ? patient.FieldByName(QStringLiteral("BIRTHDATE")).AsDate() : QDate(), Today()));
    LabelClient->setVisible(true);

    const QString clientType = has ? Field(patient, "CLIENTTYPE").trimmed() : QString();
    const QString client = has ? Field(patient, "CLIENT").trimmed() : QString();
    QString party = TranslateText(QStringLiteral("Self"));
    if (clientType == u"P" || clientType == u"G") {
        TTable &shared = clientType == u"P" ? *FileForm->Patient : *FileForm->Contact;
        TTable lookup;
        CloneTableSettings(lookup, shared);
        lookup.Open();
        party.clear();
        if (lookup.Locate(QStringLiteral("CODE"), {client}))
            party = (Field(lookup, "FIRSTNAME") + u' ' + Field(lookup, "LASTNAME")).trimmed()
                    + QStringLiteral(" (") + client + u')';
    }
    LabelClient->setText(party);
    LabelBalance->setText(
        has ? MoneyText(patient.FieldByName(QStringLiteral("BALANCE")).AsMoney()) : QString());
    LabelFamilyBalance->setText(
        has ? MoneyText(patient.FieldByName(QStringLiteral("FAMILY_BAL")).AsMoney()) : QString());

    WindowTitle = has ? QStringLiteral("%1 %2 %3 (%4)")
                            .arg(Field(patient, "FIRSTNAME"), Field(patient, "MIDDLE"),
                                 Field(patient, "LASTNAME"), Field(patient, "CODE"))
                      : QString();
    QString provider;
    if (has && !Field(patient, "PROVIDER").trimmed().isEmpty()) {
        TTable employees;
        CloneTableSettings(employees, *FileForm->Employee);
        employees.Open();
        if (employees.Locate(QStringLiteral("EMPLOYEE"), {Field(patient, "PROVIDER").trimmed()}))
            provider = Field(employees, "LASTNAME") + QStringLiteral(", ")
                       + Field(employees, "FIRSTNAME");
    }
    LabelProvider->setText(provider);
    setWindowTitle(DefaultSettingsMode()
                       ? TranslateText(QStringLiteral("Enter Default Patient Fields"))
                       : TranslateText(QStringLiteral("Patient File")) + QStringLiteral(" - ")
                             + WindowTitle);
    d->Loading = false;
    if (TabSheetCustom == PageControl1->currentWidget())
        ShowCustomFields();
}

void TPatientForm::ShowCodeLabels()
{
    if (!FileForm || !TablePatient->Active() || !TablePatient->HasRecord()) {
        for (QLabel *label : {LabelEmployer, LabelReferral, LabelPCP, LabelAttorney, LabelSchool,
                              LabelPharmacy})
            label->clear();
        return;
    }
    TTable &patient = *TablePatient;
    const auto lookUp = [](TTable &shared, const QString &keyField, const QString &code,
                           bool company) -> QString {
        if (code.trimmed().isEmpty())
            return QString();
        TTable lookup;
        CloneTableSettings(lookup, shared);
        lookup.Open();
        if (!lookup.Locate(keyField, {code.trimmed()}))
            return QString();
        return company ? Field(lookup, "COMPANY")
                       : Field(lookup, "FIRSTNAME") + u' ' + Field(lookup, "LASTNAME");
    };
    const QString code = QStringLiteral("CODE");
    LabelEmployer->setText(lookUp(*FileForm->Contact, code, Field(patient, "EMPLOYER"), true));
    LabelReferral->setText(lookUp(Field(patient, "REF_TYPE") == u"P" ? *FileForm->Patient
                                                                      : *FileForm->Contact,
                                  code, Field(patient, "REF_CODE"), false));
    LabelPCP->setText(Field(patient, "PCPROVTYP") == u"E"
                          ? lookUp(*FileForm->Contact, code, Field(patient, "PCPROV"), false)
                          : lookUp(*FileForm->Employee, QStringLiteral("EMPLOYEE"),
                                   Field(patient, "PCPROV"), false));
    LabelAttorney->setText(lookUp(*FileForm->Contact, code, Field(patient, "ATTY_CODE"), false));
    LabelSchool->setText(lookUp(*FileForm->Contact, code, Field(patient, "SCHOOL"), true));
    LabelPharmacy->setText(lookUp(*FileForm->Contact, code, Field(patient, "PHARMACY"), true));
}

void TPatientForm::TablePatientBeforePost()
{
    for (const QPointer<TPatientPage> &page : std::as_const(Pages))
        if (page)
            page->BeforePatientPost();
    const TPatientSaveResult result = ApplyPatientSaveRules(*TablePatient, TrailOn);
    for (const QString &warning : result.Warnings) {
        if (isVisible()) {
            ShowPage(TabSheetPage1);
            if (d->CodeEditShown)
                DBEditSS->setFocus();
            raise();
        }
        StayOpenAfterPost = true;
        TranslatedMessageDlg(warning, mtWarning, mbOK);
    }
    if (!result.Refused())
        return;
    const TPatientRefusal &refusal = *result.Refusal;
    if (refusal.Page != TPatientPageId::None) {
        ShowPage(refusal.Page == TPatientPageId::Page1   ? TabSheetPage1
                 : refusal.Page == TPatientPageId::Page2 ? TabSheetPage2
                                                         : TabSheetBilling);
        static const char *const slotPages[] = {"TabSheetPrimary", "TabSheetSecondary",
                                                "TabSheetTertiary"};
        int slot = -1;
        if (refusal.Page == TPatientPageId::Primary)
            slot = 0;
        else if (refusal.Page == TPatientPageId::Secondary)
            slot = 1;
        else if (refusal.Page == TPatientPageId::Tertiary)
            slot = 2;
        if (slot >= 0) {
            if (auto *sub = TabSheetBilling->findChild<QWidget *>(QLatin1String(slotPages[slot])))
                for (QWidget *w = sub->parentWidget(); w; w = w->parentWidget())
                    if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
                        tabs->setCurrentWidget(sub);
                        break;
                    }
        }
        if (QWidget *edit = FieldEdit(refusal.FieldName))
            edit->setFocus();
        raise();
    }
    TranslatedMessageDlg(refusal.Message, mtError, mbOK);
    Abort();
}

QWidget *TPatientForm::FieldEdit(const QString &fieldName) const
{
    static const QMap<QString, QString> edits{
        {QStringLiteral("LASTNAME"), QStringLiteral("DBEditLastName")},
        {QStringLiteral("FIRSTNAME"), QStringLiteral("DBEditFirstName")},
        {QStringLiteral("BIRTHDATE"), QStringLiteral("DBEditBirthDate")},
        {QStringLiteral("SEX"), QStringLiteral("DBComboBoxSex")},
        {QStringLiteral("EMPLOYER"), QStringLiteral("DBEditEmployer")},
        {QStringLiteral("PROVIDER"), QStringLiteral("DBEditProvider")},
        {QStringLiteral("SCHOOL"), QStringLiteral("DBEditSchool")},
        {QStringLiteral("REF_CODE"), QStringLiteral("DBEditReferralCode")},
        {QStringLiteral("ATTY_CODE"), QStringLiteral("DBEditAttorney")},
        {QStringLiteral("INS1_CODE"), QStringLiteral("DBEditIns1Code")},
        {QStringLiteral("INS2_CODE"), QStringLiteral("DBEditIns2Code")},
        {QStringLiteral("INS3_CODE"), QStringLiteral("DBEditIns3Code")},
    };
    if (fieldName == u"CODE")
        return d->CodeEditShown ? DBEditCode : nullptr;
    const QString name = edits.value(fieldName);
    if (name.isEmpty()) {
        // The billing tab's own controls are bound to the same field names.
        return nullptr;
    }
    return findChild<QWidget *>(name);
}

bool TPatientForm::TryEdit(const QString &refusal)
{
    if (!TablePatient->Active() || !TablePatient->HasRecord())
        return false;
    if (TablePatient->State() != TDataSetState::Browse)
        return true;
    try {
        TablePatient->Edit();
        return true;
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(refusal.isEmpty() ? error.Message() : refusal, mtError, mbOK);
        return false;
    }
}

bool TPatientForm::PostPatient()
{
    if (!TablePatient->Active() || TablePatient->State() == TDataSetState::Browse)
        return true;
    if (!DSPatient->WriteAll())
        return false;
    for (const auto &[edit, field] : std::as_const(d->DateEdits))
        if (d->TypedDates.contains(edit))
            WriteDateEdit(edit, field);
    try {
        TablePatient->Post();
    } catch (const EAbort &) {
        return false;
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return false;
    }
    DBTextCode->setText(Field(*TablePatient, "CODE"));
    ShowRecord();
    return true;
}

void TPatientForm::WriteDateEdit(TMaskEdit *edit, const QString &fieldName)
{
    if (d->Loading || !TablePatient->Active() || !TablePatient->HasRecord())
        return;
    d->TypedDates.remove(edit);
    const QString text = DateEditText(edit);
    const TField field = TablePatient->FieldByName(fieldName);
    const QString stored = field.IsNull() ? BlankDate : DateToShortText(field.AsDate());
    if (text == stored || !TryEdit())
        return;
    try {
        SetDateField(*TablePatient, fieldName, text);
    } catch (const std::exception &) {
        TranslatedMessageDlg(QStringLiteral("'%1' is not a valid date").arg(text.trimmed()),
                             mtError, mbOK);
        edit->setText(stored);
    }
}

void TPatientForm::WriteAuditEntry(int kind)
{
    if (!TrailOn || !FileForm || !TablePatient->Active() || !TablePatient->HasRecord()
        || TablePatient->State() == TDataSetState::Insert)
        return;
    TAuditForm::WriteRecordAccess(*FileForm->Audit,
                                  QLatin1String(kind == 1 ? TAuditForm::PatientAccessBegin
                                                          : TAuditForm::PatientAccessEnd),
                                  Field(*TablePatient, "CODE"));
}

void TPatientForm::Navigate(int step)
{
    if (!TablePatient->Active() || !PostPatient())
        return;
    if (step == -2)
        TablePatient->First();
    else if (step == -1)
        TablePatient->Prior();
    else if (step == 1)
        TablePatient->Next();
    else
        TablePatient->Last();
    if (d->CodeEditShown)
        HideCodeEdit();
}

void TPatientForm::BitBtnNewClick()
{
    if (!PostPatient())
        return;
    if (!d->CodeEditShown)
        ShowCodeEdit();
    TablePatient->Insert();
    const QString proposed = ProposedPatientCode();
    if (!proposed.isEmpty())
        TablePatient->FieldByName(QStringLiteral("CODE")).SetAsString(proposed);
    ShowRecord();
    DBEditLastName->setFocus();
}

void TPatientForm::BitBtnDeleteClick()
{
    if (!TablePatient->Active() || !TablePatient->HasRecord())
        return;
    if (TranslatedMessageDlg(QStringLiteral("Delete record?"), mtConfirmation,
                             mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    if (TablePatient->State() == TDataSetState::Insert) {
        TablePatient->Cancel();
        HideCodeEdit();
        ShowRecord();
        return;
    }
    if (TablePatient->State() == TDataSetState::Edit)
        TablePatient->Cancel();
    if (!DeletePatientRecord(*TablePatient))
        return;
    if (d->CodeEditShown)
        HideCodeEdit();
    FileForm->Patient->Refresh();
    ShowRecord();
    if (FileForm->Patient->IsEmpty() || DefaultSettingsMode())
        close();
}

void TPatientForm::BitBtnOKClick()
{
    StayOpenAfterPost = false;
    if (!PostPatient())
        return;
    if (!StayOpenAfterPost)
        close();
}

void TPatientForm::BitBtnCancelClick()
{
    // A cell being typed into is written before anything else happens.
    DrawGridCustom->setCurrentItem(nullptr);
    const TDataSetState state = TablePatient->State();
    if (PageControl1->currentWidget() != TabSheetPage1 && !CancelCloses) {
        if (state == TDataSetState::Edit)
            TablePatient->Cancel();
        ShowPage(TabSheetPage1);
        UpdatePage();
        ShowRecord();
        return;
    }
    if (state == TDataSetState::Insert) {
        TablePatient->Cancel();
        if (ReturnRecordNumber >= 1) {
            GotoRecordNumber(*TablePatient, ReturnRecordNumber);
            ReturnRecordNumber = 0;
        } else {
            TablePatient->Prior();
        }
        HideCodeEdit();
        ShowRecord();
        if (TablePatient->IsEmpty())
            close();
        return;
    }
    if (state == TDataSetState::Edit)
        TablePatient->Cancel();
    close();
}

void TPatientForm::BitBtnSearchClick()
{
    if (!PostPatient())
        return;
    HideCodeEdit();
    TPatientList *list = nullptr;
    CreateLocalisedForm(list);
    const int result = ShowPatientList(list, QString(), TPatientList::OptionHideEditButtons);
    delete list;
    if (result == PickAccepted && FileForm->Patient->HasRecord()) {
        TablePatient->SetIndexName(FileForm->Patient->IndexName());
        GotoRecordNumber(*TablePatient, FileForm->Patient->RecNo());
        ShowRecord();
    }
    FileForm->Patient->SetIndexName(QStringLiteral("CODE"));
}

void TPatientForm::SpeedButtonClientClick()
{
    if (!TryEdit(QStringLiteral("Patient file in use on another workstation.")))
        return;
    ShowUnavailable(QStringLiteral("Select Responsible Party"));
    ShowRecord();
}

void TPatientForm::Dial(QLineEdit *edit)
{
    Q_UNUSED(edit);
    ShowUnavailable(QStringLiteral("Dial Phone"));
}

void TPatientForm::PickContactInto(QLineEdit *edit, const char *field, int view)
{
    edit->setFocus();
    const QString fieldName = QLatin1String(field);
    if (fieldName == u"SCHOOL" && !TryEdit())
        return;
    TContactList *list = nullptr;
    CreateLocalisedForm(list);
    list->SetCallBackRef(DataSetRef(TablePatient), fieldName, {});
    const int result = list->PickContact(edit->text(), view, 0);
    if (result == PickAccepted && TryEdit()) {
        TablePatient->FieldByName(fieldName).SetAsString(Field(*FileForm->Contact, "CODE"));
        ShowRecord();
    }
    delete list;
}

void TPatientForm::PickEmployeeInto(QLineEdit *edit, const char *field)
{
    const int result = PickFromRegisteredList(5, edit);
    if (result == PickAccepted && TryEdit()) {
        TablePatient->FieldByName(QLatin1String(field))
            .SetAsString(Field(*FileForm->Employee, "EMPLOYEE"));
        ShowRecord();
    }
}

void TPatientForm::PickLookupInto(QLineEdit *edit, const char *field, const QString &type)
{
    edit->setFocus();
    if (!PostPatient())
        return;
    TLookupList *list = nullptr;
    CreateLocalisedForm(list);
    list->LookupType = type;
    list->SearchText = edit->text();
    const int result = list->ShowModal();
    if (result == PickAccepted && list->ListTable() && TryEdit()) {
        TablePatient->FieldByName(QLatin1String(field)).SetAsString(Field(*list->ListTable(), "CODE"));
        ShowRecord();
    }
    delete list;
}

void TPatientForm::PickReferral()
{
    DBEditReferralCode->setFocus();
    const QString type = Field(*TablePatient, "REF_TYPE").trimmed();
    if (type.isEmpty()) {
        TranslatedMessageDlg(QStringLiteral("You must first select the referral type before "
                                            "listing referrals."),
                             mtError, mbOK);
        return;
    }
    if (type == u"P") {
        if (PickFromRegisteredList(70, DBEditReferralCode) == PickAccepted && TryEdit()) {
            TablePatient->FieldByName(QStringLiteral("REF_CODE"))
                .SetAsString(Field(*FileForm->Patient, "CODE"));
            ShowRecord();
        }
        return;
    }
    PickContactInto(DBEditReferralCode, "REF_CODE", type == u"D" ? 5 : 0);
}

void TPatientForm::PickPrimaryCare()
{
    DBEditPCProv->setFocus();
    const QString type = Field(*TablePatient, "PCPROVTYP").trimmed();
    if (type.isEmpty()) {
        TranslatedMessageDlg(QStringLiteral("You must first select the provider type before "
                                            "listing referrals."),
                             mtError, mbOK);
        return;
    }
    if (type == u"I")
        PickEmployeeInto(DBEditPCProv, "PCPROV");
    else
        PickContactInto(DBEditPCProv, "PCPROV", 5);
}

void TPatientForm::ReadCustomFieldDefs()
{
    CustomFieldDefs.clear();
    TTable defs;
    CloneTableSettings(defs, *FileForm->CustomFields);
    defs.Open();
    int rows = 0;
    for (int item = 1; item <= 20; ++item) {
        TPatientCustomFieldDef def;
        if (defs.Locate(QStringLiteral("FILE;ITEM"), {QStringLiteral("PATIENT"), item})) {
            def.Description = Field(defs, "DESC");
            def.Type = Field(defs, "TYPE");
            def.Decimals = int(defs.FieldByName(QStringLiteral("DECIMALS")).AsInteger());
        }
        if (def.Type.isEmpty())
            def.Type = QStringLiteral(" ");
        if (!def.Description.trimmed().isEmpty())
            rows = item;
        CustomFieldDefs.append(def);
    }
    d->Loading = true;
    DrawGridCustom->setRowCount(rows);
    DrawGridCustom->setVisible(rows > 0);
    LabelNoCustom->setVisible(rows == 0);
    for (int row = 0; row < rows; ++row) {
        auto *caption = new QTableWidgetItem(CustomFieldDefs[row].Description);
        caption->setFlags(Qt::ItemIsEnabled);
        caption->setBackground(palette().button());
        caption->setForeground(palette().buttonText());
        DrawGridCustom->setItem(row, 0, caption);
        DrawGridCustom->setItem(row, 1, new QTableWidgetItem);
    }
    d->Loading = false;
    ShowCustomFields();
}

void TPatientForm::ShowCustomFields()
{
    d->Loading = true;
    const bool has = TablePatient->Active() && TablePatient->HasRecord();
    for (int row = 0; row < DrawGridCustom->rowCount(); ++row) {
        QTableWidgetItem *item = DrawGridCustom->item(row, 1);
        if (item)
            item->setText(has ? TablePatient->FieldByName(QStringLiteral("CUSTOM%1").arg(row + 1))
                                    .AsString()
                              : QString());
    }
    d->Loading = false;
}

void TPatientForm::DrawGridCustomSetEditText(int row, const QString &text)
{
    if (row < 0 || row >= CustomFieldDefs.size())
        return;
    if (!TryEdit(QStringLiteral("Patient File in use."))) {
        ShowCustomFields();
        return;
    }
    TablePatient->FieldByName(QStringLiteral("CUSTOM%1").arg(row + 1))
        .SetAsString(CustomFieldText(CustomFieldDefs[row], text));
    ShowCustomFields();
}

QString TPatientForm::CustomFieldText(const TPatientCustomFieldDef &def, const QString &typed)
{
    if (!def.Type.startsWith(u'N'))
        return typed;
    QString text = typed;
    text.remove(u' ');
    text = text.left(80);
    if (def.Decimals > 0)
        return QString::asprintf("%.*f", def.Decimals, TextToFloat(text));
    bool ok = false;
    const int value = text.toInt(&ok);
    return QString::number(ok ? value : 0);
}

QString TPatientForm::CustomFieldMask(const QString &type)
{
    const QChar letter = type.isEmpty() ? QChar(u' ') : type.at(0).toUpper();
    if (letter == u'D')
        return QStringLiteral("##/##/####;1; ");
    if (letter == u'P')
        return QStringLiteral("!\\(###\\)###-####;1; ");
    return QString(40, u'c') + QStringLiteral(";1; ");
}

QString TPatientForm::SummaryLine()
{
    if (!TablePatient->Active() || !TablePatient->HasRecord())
        return QString();
    TTable &p = *TablePatient;
    QString address = Field(p, "ADDRESS1");
    if (!Field(p, "ADDRESS2").trimmed().isEmpty())
        address += QStringLiteral(", ") + Field(p, "ADDRESS2");
    QString insurer;
    const QString ins1 = Field(p, "INS1_CODE");
    if (!ins1.trimmed().isEmpty()) {
        TTable contacts;
        CloneTableSettings(contacts, *FileForm->Contact);
        contacts.Open();
        if (contacts.Locate(QStringLiteral("CODE"), {ins1.trimmed()}))
            insurer = ins1 + QStringLiteral(" - ") + Field(contacts, "COMPANY");
    }
    const TField birth = p.FieldByName(QStringLiteral("BIRTHDATE"));
    const QStringList parts{Field(p, "CODE"),     Field(p, "LASTNAME"),   Field(p, "FIRSTNAME"),
                            Field(p, "MIDDLE"),   address,                Field(p, "CITY"),
                            Field(p, "STATE"),    Field(p, "ZIP"),        Field(p, "PHONE_HOME"),
                            Field(p, "SS"),
                            birth.IsNull() ? QString() : DateToShortText(birth.AsDate()),
                            insurer,              Field(p, "SEX")};
    QString line = QStringLiteral("|");
    for (const QString &part : parts)
        line += part + u'|';
    return line;
}

bool TPatientForm::eventFilter(QObject *watched, QEvent *event)
{
    // Typing into a field starts the edit of the patient, as data-aware controls do.
    if (event->type() == QEvent::KeyPress && !d->Loading) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool typing = !key->text().isEmpty() && key->text().at(0).isPrint();
        const bool erasing = key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace
                             || key->matches(QKeySequence::Paste)
                             || key->matches(QKeySequence::Cut);
        if ((typing || erasing) && TablePatient->State() == TDataSetState::Browse
            && !TryEdit())
            return true;
        if (key->key() == Qt::Key_F5) {
            for (const auto &[edit, field] : std::as_const(d->DateEdits))
                if (watched == edit) {
                    int code = key->key();
                    if (TryEdit()) {
                        DateEditKeyDown(edit, code, key->modifiers());
                        WriteDateEdit(edit, field);
                    }
                    return true;
                }
            const QMap<QObject *, QPushButton *> buttons{
                {DBEditEmployer, SpeedButtonEmployer}, {DBEditProvider, SpeedButtonProvider},
                {DBEditReferralCode, SpeedButtonReferral}, {DBEditPCProv, SpeedButtonPCP}};
            if (QPushButton *button = buttons.value(watched)) {
                button->click();
                return true;
            }
        }
    }
    return TMdiChildForm::eventFilter(watched, event);
}

void TPatientForm::closeEvent(QCloseEvent *event)
{
    // A cell being typed into is written before anything else happens.
    DrawGridCustom->setCurrentItem(nullptr);
    if (!PostPatient()) {
        event->ignore();
        return;
    }
    d->Closing = true;
    SetUpDone = false;
    if (PageControl1->currentWidget() != TabSheetPage1)
        ShowPage(TabSheetPage1);
    GotoCode.clear();
    SavedRecordNumber = 0;
    if (TablePatient->Active() && TablePatient->HasRecord())
        LastCode = Field(*TablePatient, "CODE").left(20);
    if (d->CodeEditShown)
        HideCodeEdit();
    WriteAuditEntry(2);
    TrailOn = false;
    CurrentPage = TabSheetPage1;
    SetDataSourcesEnabled(this, false);
    TablePatient->Close();
    d->Closing = false;
    HideMDIChild(this, event);
    CallBack.Apply(LastCode);
    PageControl1->setTabVisible(PageControl1->indexOf(TabSheetEMR), true);
    if (ReleaseOnClose) {
        CallBack.Clear();
        QTimer::singleShot(0, this, [this] { DiscardWindow(this); });
    }
}
