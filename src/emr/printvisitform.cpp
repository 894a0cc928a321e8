/*
 * Runs the dialog that prints, previews or archives a patient's encounters. Whether BitBtnOK is
 * hidden or shown chooses between printing and archiving, and the openers at the end set this
 * before FormSetup, which arranges the tabs and loads the practice's stored choices; FormShow then
 * fills the print order and the document trees. Printing runs from BitBtnPrintClick through
 * LocateVisits to one of three outputs. Archiving runs from BitBtnOKClick to WriteVisitRecord,
 * whose lines pass through WriteLine to a file or into RecordText.
 */
#include "emr/printvisitform.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/optionset.h"
#include "data/tableservices.h"
#include "emr/guidancerules.h"
#include "emr/recordtext.h"
#include "emr/visitrecord.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/filedialog.h"
#include "framework/formregistry.h"
#include "framework/helpfile.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/stringgrid.h"
#include "reports/documenttree.h"
#include "reports/reportlistform.h"
#include "shell/employeepicker.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Equal to the number of names in DefaultPrintOrder. SetOrder makes this many rows, so a longer
// default list would lose its last names.
constexpr int OrderRows = 21;

// A line the record file did not take.
struct TWriteFailure
{
    QString Message;
};

QString Translated(const char *text)
{
    return TranslateText(QLatin1String(text));
}

// The section boxes stored in the practice option string, by position.
struct TStoredBox
{
    int Position;
    QCheckBox *TPrintVisitForm::*Box;
};

// Positions count from 1, so position 58 is character 57 of the string. FormSetup reads the boxes
// through this table and SaveSectionDefaults writes them through it, which keeps both on the same
// positions. The code of the custom form starts right after the last one, at position 96.
const TStoredBox StoredBoxes[] = {
    {58, &TPrintVisitForm::CheckBoxComplaint}, {59, &TPrintVisitForm::CheckBoxVitals},
    {60, &TPrintVisitForm::CheckBoxWellHistory}, {61, &TPrintVisitForm::CheckBoxGuidance},
    {62, &TPrintVisitForm::CheckBoxPhysical},  {63, &TPrintVisitForm::CheckBoxDx},
    {64, &TPrintVisitForm::CheckBoxAssess},    {65, &TPrintVisitForm::CheckBoxPlan},
    {66, &TPrintVisitForm::CheckBoxCPT},       {67, &TPrintVisitForm::CheckBoxNotes},
    {68, &TPrintVisitForm::CheckBoxLogo},      {69, &TPrintVisitForm::CheckBoxSig},
    {86, &TPrintVisitForm::CheckBoxSocHist},   {87, &TPrintVisitForm::CheckBoxFamHist},
    {91, &TPrintVisitForm::CheckBoxAllergy},   {92, &TPrintVisitForm::CheckBoxProblem},
    {93, &TPrintVisitForm::CheckBoxAllNotes},  {94, &TPrintVisitForm::CheckBoxImm},
    {95, &TPrintVisitForm::CheckBoxImages},
};

// Ticking one of the two unticks the other.
void Exclusive(QCheckBox *a, QCheckBox *b)
{
    // Only a tick acts on the other box, so the untick it causes does not come back and both boxes
    // may be off. The toggled signal also fires when code sets a box, so the rule holds while
    // stored options are loaded: if both are stored as ticked, the one set later wins.
    QObject::connect(a, &QCheckBox::toggled, b, [b](bool on) {
        if (on)
            b->setChecked(false);
    });
    QObject::connect(b, &QCheckBox::toggled, a, [a](bool on) {
        if (on)
            a->setChecked(false);
    });
}

} // namespace

const QStringList &DefaultPrintOrder()
{
    // The names go untranslated into the grid and from there into the practice's VISIT_OPT.
    // Changing a name here leaves the old text in the orders already saved.
    static const QStringList names{
        QStringLiteral("Attending Provider"),    QStringLiteral("Chief Complaint"),
        QStringLiteral("Vitals"),                QStringLiteral("Patient History"),
        QStringLiteral("Physical Exam"),         QStringLiteral("Anticipatory Guidance"),
        QStringLiteral("Problem List"),          QStringLiteral("Allergy List"),
        QStringLiteral("Social History"),        QStringLiteral("Family History"),
        QStringLiteral("Diagnostic Studies"),    QStringLiteral("Assessments"),
        QStringLiteral("Plan"),                  QStringLiteral("Procedures"),
        QStringLiteral("Current Visit Notes"),   QStringLiteral("Other Visit Notes"),
        QStringLiteral("Medications - Chronic"), QStringLiteral("Medications - Acute"),
        QStringLiteral("Immunizations"),         QStringLiteral("Images"),
        QStringLiteral("Provider Signature")};
    return names;
}

// Empty until set from outside. PrintArchivedEncounter tests it before the call and does nothing
// while it is empty.
std::function<void(TPrintVisitForm &, bool)> TPrintVisitForm::PrintArchivedEncounterHook;
std::function<void(TReportForm &)> TPrintVisitForm::PrepareReport;

// ---------------------------------------------------------------------------------------
// The window

TPrintVisitForm::TPrintVisitForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PrintVisitForm"));
    setWindowTitle(Translated("Print Patient Encounter Form"));
    auto *layout = new QVBoxLayout(this);
    PageControl1 = Named<QTabWidget>(this, "PageControl1");
    layout->addWidget(PageControl1);

    // Select Sections
    TabSheetSections = Named<QWidget>(PageControl1, "TabSheetSections");
    auto *sections = new QGridLayout(TabSheetSections);
    // The ticks given here are starting values. FormSetup overwrites the boxes listed in
    // StoredBoxes, while both medication boxes and the confidential one are not stored and start
    // from these values in each new dialog.
    const auto box = [this, sections](QCheckBox *&target, const char *name, const char *caption,
                                      bool ticked, int row, int column) {
        target = Named<QCheckBox>(TabSheetSections, name);
        target->setText(Translated(caption));
        target->setChecked(ticked);
        sections->addWidget(target, row, column);
    };
    box(CheckBoxComplaint, "CheckBoxComplaint", "Chief Complaint", true, 0, 0);
    box(CheckBoxVitals, "CheckBoxVitals", "Vitals", true, 1, 0);
    box(CheckBoxWellHistory, "CheckBoxWellHistory", "Well Patient History", false, 2, 0);
    box(CheckBoxGuidance, "CheckBoxGuidance", "Anticipatory Guidance", false, 3, 0);
    box(CheckBoxPhysical, "CheckBoxPhysical", "Physical Exam", true, 4, 0);
    box(CheckBoxDx, "CheckBoxDx", "Diagnostic Studies", true, 5, 0);
    box(CheckBoxAssess, "CheckBoxAssess", "Assessments", true, 6, 0);
    box(CheckBoxPlan, "CheckBoxPlan", "Plan", true, 7, 0);
    box(CheckBoxCPT, "CheckBoxCPT", "Procedures", true, 8, 0);
    box(CheckBoxNotes, "CheckBoxNotes", "Current Visit Notes", true, 9, 0);
    box(CheckBoxAllNotes, "CheckBoxAllNotes", "All Visit Notes", false, 10, 0);
    box(CheckBoxSocHist, "CheckBoxSocHist", "Social History", false, 0, 1);
    box(CheckBoxFamHist, "CheckBoxFamHist", "Family History", false, 1, 1);
    box(CheckBoxAllergy, "CheckBoxAllergy", "Allergy List", true, 2, 1);
    box(CheckBoxProblem, "CheckBoxProblem", "Problem List", true, 3, 1);
    box(CheckBoxImm, "CheckBoxImm", "Immunizations", true, 4, 1);
    box(CheckBoxImages, "CheckBoxImages", "Images", false, 5, 1);
    box(CheckBoxCMeds, "CheckBoxCMeds", "Medications - Chronic", true, 6, 1);
    box(CheckBoxMeds, "CheckBoxMeds", "Medications - Acute", true, 7, 1);
    box(CheckBoxShowConfMeds, "CheckBoxShowConfMeds", "Show Confidential Meds", false, 8, 1);
    box(CheckBoxLogo, "CheckBoxLogo", "Print Practice Logo", true, 9, 1);
    box(CheckBoxSig, "CheckBoxSig", "Show Provider's Signature", true, 10, 1);
    box(CheckBoxDS, "CheckBoxDS", "Authenticated Encounter with Digital Signature (Plain Text) ",
        false, 11, 0);
    // The helper put the box into a single cell. A grid layout fixes an item's span when it is
    // added, so the box is taken out and added again across both columns.
    sections->removeWidget(CheckBoxDS);
    sections->addWidget(CheckBoxDS, 11, 0, 1, 2);
    // Joined after the starting ticks are set; those already respect both pairs.
    Exclusive(CheckBoxNotes, CheckBoxAllNotes);
    Exclusive(CheckBoxSig, CheckBoxDS);
    PageControl1->addTab(TabSheetSections, Translated("&Select Sections"));

    // Print Options
    TabSheetPrintOptions = Named<QWidget>(PageControl1, "TabSheetPrintOptions");
    auto *options = new QVBoxLayout(TabSheetPrintOptions);
    CheckBoxDefault = Named<QCheckBox>(TabSheetPrintOptions, "CheckBoxDefault");
    CheckBoxDefault->setText(Translated("Use Default Form"));
    CheckBoxDefault->setChecked(true);
    options->addWidget(CheckBoxDefault);
    auto *custom = new QHBoxLayout;
    LabelReport = Named<QLabel>(TabSheetPrintOptions, "LabelReport");
    LabelReport->setText(Translated("Use Custom Form:"));
    MaskEditReport = Named<QLineEdit>(TabSheetPrintOptions, "MaskEditReport");
    // The option string keeps ten characters for this code, positions 96 to 105, so a longer one
    // would not come back whole.
    MaskEditReport->setMaxLength(10);
    KeepUpperCase(MaskEditReport);
    SpeedButtonReport = NamedToolButton(TabSheetPrintOptions, "SpeedButtonReport",
                                        QStringLiteral("..."), Translated("List all reports [F5]"));
    custom->addWidget(LabelReport);
    custom->addWidget(MaskEditReport);
    custom->addWidget(SpeedButtonReport);
    options->addLayout(custom);
    GroupBoxOrder = Named<QGroupBox>(TabSheetPrintOptions, "GroupBoxOrder");
    GroupBoxOrder->setTitle(Translated("Select Print Order"));
    auto *order = new QHBoxLayout(GroupBoxOrder);
    StringGrid1 = Named<TStringGrid>(GroupBoxOrder, "StringGrid1");
    StringGrid1->setColumnCount(2);
    StringGrid1->horizontalHeader()->hide();
    StringGrid1->verticalHeader()->hide();
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setColumnWidth(0, 16);
    StringGrid1->horizontalHeader()->setStretchLastSection(true);
    order->addWidget(StringGrid1, 1);
    auto *orderButtons = new QVBoxLayout;
    // The click handler is a member pointer captured by value, because the connection outlives
    // this helper and its parameters.
    const auto orderButton = [this, orderButtons](QPushButton *&target, const char *name,
                                                  const char *caption,
                                                  void (TPrintVisitForm::*click)()) {
        target = NamedButton(GroupBoxOrder, name, Translated(caption));
        orderButtons->addWidget(target);
        connect(target, &QPushButton::clicked, this, [this, click] { (this->*click)(); });
    };
    orderButton(ButtonTop, "ButtonTop", "To &Top", &TPrintVisitForm::ButtonTopClick);
    orderButton(ButtonUp, "ButtonUp", "&Up One", &TPrintVisitForm::ButtonUpClick);
    orderButton(ButtonDown, "ButtonDown", "&Down One", &TPrintVisitForm::ButtonDownClick);
    orderButton(ButtonBottom, "ButtonBottom", "To &Bottom", &TPrintVisitForm::ButtonBottomClick);
    orderButton(ButtonDelete, "ButtonDelete", "De&lete", &TPrintVisitForm::ButtonDeleteClick);
    orderButton(ButtonReset, "ButtonReset", "&Reset", &TPrintVisitForm::ButtonResetClick);
    orderButton(ButtonSave, "ButtonSave", "&Save", &TPrintVisitForm::ButtonSaveClick);
    orderButtons->addStretch(1);
    order->addLayout(orderButtons);
    options->addWidget(GroupBoxOrder, 1);
    PageControl1->addTab(TabSheetPrintOptions, Translated("Print Optio&ns"));
    // The clicked signal comes from the user only, not from setChecked. MaskEditReportChange
    // relies on this: if its setChecked ran CheckBoxDefaultClick, the stored code would replace
    // what was just typed. FormSetup calls the handler itself for the same reason.
    connect(CheckBoxDefault, &QCheckBox::clicked, this, [this] { CheckBoxDefaultClick(); });
    connect(SpeedButtonReport, &QToolButton::clicked, this, [this] { SpeedButtonReportClick(); });
    connect(MaskEditReport, &QLineEdit::textChanged, this, [this] { MaskEditReportChange(); });
    // The filter gives the field its F5 key and accepts the autofill suggestion when the field
    // loses focus; the provider fields below get the same.
    MaskEditReport->installEventFilter(this);

    // Ranges
    TabSheetRanges = Named<QWidget>(PageControl1, "TabSheetRanges");
    auto *ranges = new QGridLayout(TabSheetRanges);
    const auto edit = [this](const char *name) { return Named<QLineEdit>(TabSheetRanges, name); };
    MaskEditDate1 = edit("MaskEditDate1");
    MaskEditDate2 = edit("MaskEditDate2");
    MaskEditProvider1 = edit("MaskEditProvider1");
    MaskEditProvider2 = edit("MaskEditProvider2");
    for (QLineEdit *date : {MaskEditDate1, MaskEditDate2})
        AttachDateEditKeys(date);
    for (QLineEdit *provider : {MaskEditProvider1, MaskEditProvider2}) {
        provider->setMaxLength(15);
        KeepUpperCase(provider);
    }
    ranges->addWidget(new QLabel(Translated("Range of Dates"), TabSheetRanges), 0, 0, 1, 4);
    ranges->addWidget(new QLabel(Translated("From:"), TabSheetRanges), 1, 0);
    ranges->addWidget(MaskEditDate1, 1, 1);
    ranges->addWidget(new QLabel(Translated("To:"), TabSheetRanges), 2, 0);
    ranges->addWidget(MaskEditDate2, 2, 1);
    // After a pick the focus moves on from the first date to the second; the second has no next
    // field and keeps it. If PickDate throws, the old text stays and the error is shown, but the
    // focus still moves on.
    const auto calendar = [this, ranges](QLineEdit *date, QLineEdit *next, int row) {
        QToolButton *pick = NamedToolButton(
            TabSheetRanges, row == 1 ? "SpeedButtonDate1" : "SpeedButtonDate2",
            QStringLiteral("..."), Translated("Select date [F5]"));
        ranges->addWidget(pick, row, 2);
        connect(pick, &QToolButton::clicked, this, [date, next] {
            date->setFocus();
            QString text = date->text();
            try {
                PickDate(text);
                date->setText(text);
            } catch (const std::exception &error) {
                TranslatedMessageDlg(QString::fromUtf8(error.what()), mtError, mbOK);
            }
            if (next)
                next->setFocus();
        });
    };
    calendar(MaskEditDate1, MaskEditDate2, 1);
    calendar(MaskEditDate2, nullptr, 2);
    for (int row : {1, 2}) {
        QLineEdit *date = row == 1 ? MaskEditDate1 : MaskEditDate2;
        // Dropping the eight letters of "MaskEdit" leaves "Date1" or "Date2", which makes button
        // names such as SpinButtonDownDate1.
        const QString suffix = date->objectName().mid(8);
        const auto spin = [&](const char *name, const QString &text, bool (*step)(QLineEdit *),
                              int column) {
            QToolButton *button = NamedToolButton(
                TabSheetRanges, qPrintable(QLatin1String(name) + suffix), text,
                Translated("Select previous/next date"));
            ranges->addWidget(button, row, column);
            // The date and the step function are captured by value, since both belong to this pass
            // of the loop and the button is clicked long after it.
            connect(button, &QToolButton::clicked, this, [date, step] { step(date); });
        };
        spin("SpinButtonDown", QStringLiteral("-"), &DateEditPrevDay, 3);
        spin("SpinButtonUp", QStringLiteral("+"), &DateEditNextDay, 4);
    }
    ranges->addWidget(new QLabel(Translated("Range of Providers"), TabSheetRanges), 3, 0, 1, 4);
    ranges->addWidget(new QLabel(Translated("From:"), TabSheetRanges), 4, 0);
    ranges->addWidget(MaskEditProvider1, 4, 1);
    ranges->addWidget(new QLabel(Translated("To:"), TabSheetRanges), 5, 0);
    ranges->addWidget(MaskEditProvider2, 5, 1);
    for (int row : {4, 5}) {
        QLineEdit *provider = row == 4 ? MaskEditProvider1 : MaskEditProvider2;
        QToolButton *list = NamedToolButton(
            TabSheetRanges, row == 4 ? "SpeedButtonProvider1" : "SpeedButtonProvider2",
            QStringLiteral("..."), Translated("List all providers [F5]"));
        ranges->addWidget(list, row, 2);
        // The first provider's list passes the second field on as the next one to fill and enter;
        // the second has none.
        connect(list, &QToolButton::clicked, this, [this, provider, row] {
            ProviderListClick(provider, row == 4 ? MaskEditProvider2 : nullptr);
        });
        connect(provider, &QLineEdit::textChanged, this,
                [this, provider] { ProviderEditChange(provider); });
        provider->installEventFilter(this);
    }
    ranges->setRowStretch(6, 1);
    PageControl1->addTab(TabSheetRanges, Translated("&Ranges"));

    // Documents
    TabSheetHandouts = Named<QWidget>(PageControl1, "TabSheetHandouts");
    JvgCheckTreeHandouts = Named<QTreeWidget>(TabSheetHandouts, "JvgCheckTreeHandouts");
    (new QVBoxLayout(TabSheetHandouts))->addWidget(JvgCheckTreeHandouts);
    JvgCheckTreeHandouts->setHeaderHidden(true);
    PageControl1->addTab(TabSheetHandouts, Translated("Han&douts"));
    TabSheetHipaa = Named<QWidget>(PageControl1, "TabSheetHipaa");
    JvgCheckTreeHipaa = Named<QTreeWidget>(TabSheetHipaa, "JvgCheckTreeHipaa");
    (new QVBoxLayout(TabSheetHipaa))->addWidget(JvgCheckTreeHipaa);
    JvgCheckTreeHipaa->setHeaderHidden(true);
    PageControl1->addTab(TabSheetHipaa, Translated("HIPAA &Forms"));

    // Hidden: the guidance age band of the record.
    ComboBoxAGAge = Named<QComboBox>(this, "ComboBoxAGAge");
    ComboBoxAGAge->addItems(Guidance::AgeGroupTexts());
    ComboBoxAGAge->hide();
    // One suggestion panel serves the report field and both provider fields.
    AutoFill = CreateAutoFillPanel(this);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BitBtnPrint = NamedButton(this, "BitBtnPrint", Translated("&Print"));
    BitBtnPreview = NamedButton(this, "BitBtnPreview", Translated("Previe&w"));
    BitBtnOK = NamedButton(this, "BitBtnOK", Translated("&OK"));
    BitBtnCancel = NamedButton(this, "BitBtnCancel", Translated("&Cancel"));
    BitBtnHelp = NamedButton(this, "BitBtnHelp", Translated("&Help"));
    for (QPushButton *button : {BitBtnPrint, BitBtnPreview, BitBtnOK, BitBtnCancel, BitBtnHelp})
        buttons->addWidget(button);
    // This button doubles as the mode switch: hidden means printing, shown means archiving, and
    // ArchiveMode reads it back.
    BitBtnOK->hide();
    layout->addLayout(buttons);
    // The button goes along as the sender because Print and Preview share one handler, which tells
    // them apart by comparing it with BitBtnPreview.
    connect(BitBtnPrint, &QPushButton::clicked, this, [this] { BitBtnPrintClick(BitBtnPrint); });
    connect(BitBtnPreview, &QPushButton::clicked, this, [this] { BitBtnPreviewClick(); });
    connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
    connect(BitBtnCancel, &QPushButton::clicked, this, [this] { reject(); });
    ConnectHelpButton(BitBtnHelp);

    TableVisit = new TTable(nullptr, this);
    TableVisit->setObjectName(QStringLiteral("TableVisit"));
}

TPrintVisitForm::~TPrintVisitForm()
{
    // Freed here because the tree widgets are children of the dialog and still exist now; Qt
    // deletes them only after this body has run.
    FreeDocumentTree(JvgCheckTreeHandouts);
    FreeDocumentTree(JvgCheckTreeHipaa);
}

void TPrintVisitForm::FormCreate()
{
    // The starting state writes to a file and, with VisitRecordNo at 0, covers a range. A caller
    // that wants one visit's text in memory sets VisitRecordNo to 1 or more and WriteToFile to
    // false.
    WriteToFile = true;
    VisitRecordNo = 0;
    // The immunization tick lasts only until FormSetup reads position 94. The new caption changes
    // just the label; the box still drives the same allergy section.
    if (VisionPractice) {
        CheckBoxImm->setChecked(false);
        CheckBoxAllergy->setText(Translated("Ocular Problems"));
    }
}

bool TPrintVisitForm::ArchiveMode() const
{
    // Asks whether the button would show once the dialog does. Plain isVisible would be false at
    // this point, because FormSetup runs before the dialog is on screen.
    return BitBtnOK->isVisibleTo(const_cast<TPrintVisitForm *>(this));
}

QString TPrintVisitForm::Options() const
{
    // Loaded again on each call, so a code saved by an earlier print is seen the next time the
    // custom form is chosen.
    TPracticeOptionSet options;
    options.Load();
    return options.Options();
}

void TPrintVisitForm::FormSetup()
{
    // When the record goes to memory the window is left as it is, and only the fields and boxes
    // below are prepared.
    if (WriteToFile) {
        PageControl1->setCurrentWidget(TabSheetSections);
        const bool archive = ArchiveMode();
        // Archiving hides the tab with the section boxes, but RecordSections still reads them, so
        // the stored options decide what goes into the archive.
        for (QWidget *tab : {TabSheetSections, TabSheetHandouts})
            PageControl1->setTabVisible(PageControl1->indexOf(tab), !archive);
        for (QWidget *control : std::initializer_list<QWidget *>{
                 BitBtnPrint, BitBtnPreview, CheckBoxLogo, CheckBoxSig, CheckBoxDS})
            control->setVisible(!archive);
        setWindowTitle(archive ? Translated("Archive Patient Encounters")
                               : Translated("Print Patient Encounter Form"));
        if (archive)
            PageControl1->setCurrentWidget(TabSheetPrintOptions);
    }
    // An opener that wants a date range must fill the fields after FormSetup, or this would erase
    // it.
    for (QLineEdit *edit : {MaskEditDate1, MaskEditDate2, MaskEditProvider1, MaskEditProvider2})
        edit->clear();

    // The age band of the dialog's visit.
    int months = 0;
    // Separate cursors, so looking up the visit and its patient does not move the shared tables
    // the rest of the program stands on.
    TTable visit, patient;
    TVisitRecordCursors::OpenClone(visit, FileForm->Visit, "VISIT");
    TVisitRecordCursors::OpenClone(patient, FileForm->Patient, "CODE");
    if (visit.FindKey({VisitNumber})
        && patient.FindKey({visit.FieldByName(QStringLiteral("PATIENT")).AsString()})) {
        const QDate born = patient.FieldByName(QStringLiteral("BIRTHDATE")).AsDate();
        if (born.isValid()) {
            int years = 0, m = 0, days = 0;
            DateDiffYMD(false, years, m, days, born,
                        visit.FieldByName(QStringLiteral("DATE_IN")).AsDate());
            // Leftover days are dropped: 1 year, 2 months and 20 days give 14 months. Without a
            // visit, a patient or a valid birth date, months stays 0 and the band for 0 is chosen.
            months = years * 12 + m;
        }
    }
    ComboBoxAGAge->setCurrentIndex(Guidance::AgeGroupItem(months));

    const QString options = SectionOptions(Options());
    // The string must reach at least position 95, because each stored box reads its character
    // without a length check. Anything but a capital X unticks the box.
    for (const TStoredBox &stored : StoredBoxes)
        (this->*stored.Box)->setChecked(options.at(stored.Position - 1) == u'X');
    // An empty code means the built-in form, and the box for it is ticked to match. The handler is
    // then called by hand to show the right controls.
    MaskEditReport->setText(options.mid(95, 10).trimmed());
    CheckBoxDefault->setChecked(MaskEditReport->text().isEmpty());
    CheckBoxDefaultClick();
}

void TPrintVisitForm::FormShow()
{
    // Set by the openers' direct call too, so the show event that follows does not load the trees
    // and the order a second time.
    m_shown = true;
    StringGrid1->setColumnWidth(0, 16);
    const QString stored = FileForm->Firm->FieldByName(QStringLiteral("VISIT_OPT")).AsString();
    // One name per line. Both kinds of line end are accepted, and of 25 stored names the last four
    // are dropped. A short list is filled up with blank rows by SetOrder, and a blank one falls
    // back to the default order.
    if (!stored.trimmed().isEmpty()) {
        QString text(stored);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QStringList names = text.split(u'\n');
        while (names.size() > OrderRows)
            names.removeLast();
        SetOrder(names);
    } else {
        SetOrder(DefaultPrintOrder());
    }
    LoadDocumentTree(JvgCheckTreeHandouts, DataRoot + QStringLiteral("Handouts/"));
    LoadDocumentTree(JvgCheckTreeHipaa, DataRoot + QStringLiteral("HIPAA/"));
}

void TPrintVisitForm::showEvent(QShowEvent *event)
{
    if (!m_shown)
        FormShow();
    QDialog::showEvent(event);
}

// ---------------------------------------------------------------------------------------
// Print order

void TPrintVisitForm::SetOrder(const QStringList &names)
{
    StringGrid1->clearContents();
    // Deleting shortens the grid, so the full count is restored here. Each row gets an item even
    // without a name, and MoveRow depends on that because it uses the items without testing them.
    StringGrid1->setRowCount(OrderRows);
    for (int row = 0; row < OrderRows; ++row)
        StringGrid1->setItem(
            row, 1, new QTableWidgetItem(row < names.size() ? names.at(row) : QString()));
    StringGrid1->setCurrentCell(0, 1);
}

QStringList TPrintVisitForm::PrintOrder() const
{
    QStringList names;
    for (int row = 0; row < StringGrid1->rowCount(); ++row) {
        const QTableWidgetItem *item = StringGrid1->item(row, 1);
        // Blank rows are kept, so a position in this list is also the grid row; ButtonSaveClick
        // leaves them out itself.
        names << (item ? item->text() : QString());
    }
    return names;
}

void TPrintVisitForm::MoveRow(int from, int to)
{
    QStringList names = PrintOrder();
    // The rows between the two places shift by one: with A, B, C, D, moving row 3 to row 0 gives
    // D, A, B, C. The selection follows the moved name, so a button can be pressed again to move
    // it further.
    names.move(from, to);
    for (int row = 0; row < names.size(); ++row)
        StringGrid1->item(row, 1)->setText(names.at(row));
    StringGrid1->setCurrentCell(to, 1);
}

void TPrintVisitForm::ButtonTopClick()
{
    const int row = StringGrid1->currentRow();
    // Covers the first row, which cannot go higher, and also -1, which means no row is selected.
    if (row > 0)
        MoveRow(row, 0);
}

void TPrintVisitForm::ButtonUpClick()
{
    const int row = StringGrid1->currentRow();
    if (row > 0)
        MoveRow(row, row - 1);
}

void TPrintVisitForm::ButtonDownClick()
{
    const int row = StringGrid1->currentRow();
    // Without a selected row, or on the last one, nothing moves.
    if (row >= 0 && row < StringGrid1->rowCount() - 1)
        MoveRow(row, row + 1);
}

void TPrintVisitForm::ButtonBottomClick()
{
    const int row = StringGrid1->currentRow();
    if (row >= 0 && row < StringGrid1->rowCount() - 1)
        MoveRow(row, StringGrid1->rowCount() - 1);
}

void TPrintVisitForm::ButtonDeleteClick()
{
    // With no row selected the first one is deleted. The last remaining row is only blanked, so
    // the grid keeps at least one row.
    const int row = std::max(0, StringGrid1->currentRow());
    if (StringGrid1->rowCount() <= 1) {
        if (QTableWidgetItem *item = StringGrid1->item(0, 1))
            item->setText(QString());
        return;
    }
    StringGrid1->removeRow(row);
    // The row that moved up into the gap is selected; after deleting the bottom row it is the new
    // bottom one.
    StringGrid1->setCurrentCell(std::min(row, StringGrid1->rowCount() - 1), 1);
}

void TPrintVisitForm::ButtonResetClick()
{
    // Changes the grid only. The practice's stored order stays until Save is pressed.
    SetOrder(DefaultPrintOrder());
}

void TPrintVisitForm::ButtonSaveClick()
{
    QStringList names;
    // Blank rows are not stored. If no name is left, the field becomes empty and the next FormShow
    // goes back to the default order.
    for (const QString &name : PrintOrder())
        if (!name.isEmpty())
            names << name;
    TTable &firm = *FileForm->Firm;
    // A practice record held elsewhere keeps its order; the dialog says nothing.
    try {
        firm.Edit();
        firm.FieldByName(QStringLiteral("VISIT_OPT"))
            .SetAsString(names.join(QStringLiteral("\r\n")));
        firm.Post();
    } catch (const std::exception &) {
        // If Edit failed there is nothing to undo. If a later step failed, the row is still being
        // edited and has to be released.
        if (firm.State() != TDataSetState::Browse)
            firm.Cancel();
    }
}

// ---------------------------------------------------------------------------------------
// Controls

void TPrintVisitForm::CheckBoxDefaultClick()
{
    const bool useDefault = CheckBoxDefault->isChecked();
    GroupBoxOrder->setVisible(useDefault);
    for (QWidget *control :
         std::initializer_list<QWidget *>{LabelReport, MaskEditReport, SpeedButtonReport})
        control->setVisible(!useDefault);
    if (useDefault) {
        // The empty code is what sends BitBtnPrintClick to the built-in form, so hiding the field
        // alone would not be enough.
        MaskEditReport->clear();
    } else {
        // The stored code replaces whatever the field held, and ENCOUNTER stands in when none is
        // stored.
        const QString stored = Options().mid(95, 10).trimmed();
        MaskEditReport->setText(stored.isEmpty() ? QStringLiteral("ENCOUNTER") : stored);
    }
}

void TPrintVisitForm::MaskEditReportChange()
{
    // Text set by code while the focus is elsewhere, as in FormSetup, must not start a lookup or
    // untick the default form.
    if (QApplication::focusWidget() != MaskEditReport)
        return;
    try {
        AutoFillLookup(MaskEditReport, FileForm->ReportHeader, QString(), afRight, AutoFill);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    if (!MaskEditReport->text().isEmpty() && CheckBoxDefault->isChecked()) {
        // The untick does not run CheckBoxDefaultClick, so the order box is hidden here and the
        // typed code stays.
        CheckBoxDefault->setChecked(false);
        GroupBoxOrder->hide();
    }
}

void TPrintVisitForm::ProviderEditChange(QLineEdit *edit)
{
    // Same guard as for the report code. ProviderListClick uses it by copying a code into the next
    // field before giving that field the focus.
    if (QApplication::focusWidget() != edit)
        return;
    try {
        AutoFillLookup(edit, FileForm->Employee, QString(), afRight, AutoFill);
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

bool TPrintVisitForm::eventFilter(QObject *watched, QEvent *event)
{
    const bool provider = watched == MaskEditProvider1 || watched == MaskEditProvider2;
    if (provider || watched == MaskEditReport) {
        // The cast is sound because the test above lets only the three line edits through.
        auto *edit = static_cast<QLineEdit *>(watched);
        // The event is not consumed, so the line edit still gets its own focus handling. F5 is
        // consumed and goes no further.
        if (event->type() == QEvent::FocusOut)
            AutoFillAccept(edit, AutoFill.PanelAutoFill);
        if (event->type() == QEvent::KeyPress
            && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F5) {
            if (provider)
                ProviderListClick(edit, edit == MaskEditProvider1 ? MaskEditProvider2 : nullptr);
            else
                SpeedButtonReportClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TPrintVisitForm::SpeedButtonReportClick()
{
    MaskEditReport->setFocus();
    EnsureRegisteredForm(36);
    // The list is a registered form shared with other callers; if the one registered is of another
    // type, the click does nothing more.
    auto *list = qobject_cast<TReportListForm *>(RegisteredForm(36));
    if (!list)
        return;
    const int result = ReportListSetup(list, MaskEditReport->text().trimmed(),
                                       TReportListForm::OnlyNotStatements);
    // The picked code is read from the shared ReportHeader table, which has to stand on the chosen
    // row when the list returns. Any other result leaves the field as it was.
    if (result == TReportListForm::PickedResult)
        MaskEditReport->setText(
            FileForm->ReportHeader->FieldByName(QStringLiteral("CODE")).AsString());
}

void TPrintVisitForm::ProviderListClick(QLineEdit *edit, QLineEdit *next)
{
    edit->setFocus();
    QString code;
    if (PickEmployee(this, false, code))
        edit->setText(code.trimmed());
    if (next) {
        // A blank second field takes the first one's code, which makes a range of one provider: AB
        // in the first gives AB to AB. This also happens when the pick was cancelled, with
        // whatever the first field holds.
        if (next->text().trimmed().isEmpty())
            next->setText(edit->text());
        next->setFocus();
    }
}

// ---------------------------------------------------------------------------------------
// Print and Preview

bool TPrintVisitForm::ReadDate(QLineEdit *edit, QDate &date)
{
    // True with an invalid date means the field was left empty, and the caller treats that end of
    // the range as open. The text an empty date is shown as also counts as empty. False means the
    // user has been told and the focus is on the field.
    date = QDate();
    const QString text = edit->text().trimmed();
    if (text.isEmpty() || text == DateToShortText(QDate()).trimmed())
        return true;
    if (!IsValidDateText(edit->text())) {
        TranslatedMessageDlg(QStringLiteral("Invalid date entered."), mtError, mbOK);
        edit->setFocus();
        return false;
    }
    date = ShortTextToDate(edit->text());
    return true;
}

bool TPrintVisitForm::LocateVisits()
{
    TTable &visit = *TableVisit;
    // An earlier print may have left the cursor open on another index or range, so it is closed
    // before it is set up again.
    visit.Close();
    CloneTableSettings(visit, *FileForm->Visit);
    // The tab's visibility, set by OpenPrintVisitForm, decides between one visit and a range; it
    // does not matter which tab is in front.
    if (!PageControl1->isTabVisible(PageControl1->indexOf(TabSheetRanges))) {
        visit.SetIndexName(QStringLiteral("VISIT"));
        OpenToSeek(visit);
        // The patient is part of the key, so a visit number belonging to another patient is
        // refused.
        if (!visit.FindKey({VisitNumber, PatientCode})) {
            TranslatedMessageDlg(QStringLiteral("Invalid visit selected."), mtError, mbOK);
            return false;
        }
        return true;
    }
    QDate from, to;
    if (!ReadDate(MaskEditDate1, from) || !ReadDate(MaskEditDate2, to))
        return false;
    visit.SetIndexName(QStringLiteral("PATIENT"));
    OpenToSeek(visit);
    // The range leaves the cursor on its first visit.
    visit.SetRange({PatientCode, from.isValid() ? from : QDate(1001, 1, 1)},
                   {PatientCode, to.isValid() ? to : QDate(9999, 12, 31)});
    if (visit.Eof()) {
        TranslatedMessageDlg(QStringLiteral("No medical records found."), mtError, mbOK);
        return false;
    }
    // From here on the dialog's visit is the first one of the range, replacing the number the
    // opener gave.
    VisitNumber = visit.FieldByName(QStringLiteral("VISIT")).AsInteger();
    return true;
}

void TPrintVisitForm::BitBtnPrintClick(QObject *sender)
{
    if (!LocateVisits())
        return;
    // This way out comes before the defaults are saved. Ticking CheckBoxDS unticks CheckBoxSig,
    // and saving here would store that as the practice's choice.
    if (CheckBoxDS->isChecked()) {
        PrintArchivedEncounter(sender);
        return;
    }
    // A failed save is reported inside, and the printing still goes on. After it, a form code
    // leads to the custom form and an empty one to the built-in form.
    SaveSectionDefaults();
    const QString formCode = MaskEditReport->text().trimmed();
    if (!formCode.isEmpty()) {
        PrintCustomEncounterForm(formCode, sender == BitBtnPreview);
        return;
    }
    PrintBuiltInForm(sender);
}

void TPrintVisitForm::BitBtnPreviewClick()
{
    BitBtnPrintClick(BitBtnPreview);
}

void TPrintVisitForm::PrintArchivedEncounter(QObject *sender)
{
    if (PrintArchivedEncounterHook)
        PrintArchivedEncounterHook(*this, sender == BitBtnPreview);
}

void TPrintVisitForm::SaveSectionDefaults()
{
    TPracticeOptionSet options;
    // Loaded first, so that the option positions not set below keep their stored values.
    options.Load();
    for (const TStoredBox &stored : StoredBoxes)
        options.SetFlag(stored.Position, (this->*stored.Box)->isChecked());
    // Position 96 counted from 1 is the offset 95 that FormSetup and CheckBoxDefaultClick read. An
    // empty text stores the choice of the built-in form.
    options.SetText(96, MaskEditReport->text().trimmed());
    try {
        options.Save();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
}

// ---------------------------------------------------------------------------------------
// The text record

TVisitRecordSections TPrintVisitForm::RecordSections() const
{
    // Only sections the text record knows are passed on; the logo, signature, image, immunization
    // and medication boxes have no part in it.
    TVisitRecordSections s;
    s.Complaint = CheckBoxComplaint->isChecked();
    s.Vitals = CheckBoxVitals->isChecked();
    s.WellHistory = CheckBoxWellHistory->isChecked();
    s.Guidance = CheckBoxGuidance->isChecked();
    s.Physical = CheckBoxPhysical->isChecked();
    s.Dx = CheckBoxDx->isChecked();
    s.Assess = CheckBoxAssess->isChecked();
    s.Plan = CheckBoxPlan->isChecked();
    s.CPT = CheckBoxCPT->isChecked();
    s.Notes = CheckBoxNotes->isChecked();
    s.SocHist = CheckBoxSocHist->isChecked();
    s.FamHist = CheckBoxFamHist->isChecked();
    s.Allergy = CheckBoxAllergy->isChecked();
    s.Problem = CheckBoxProblem->isChecked();
    return s;
}

void TPrintVisitForm::BitBtnOKClick()
{
    WriteVisitRecord();
    accept();
}

void TPrintVisitForm::WriteLine(const QString &text)
{
    // In memory the text keeps its full character set; only the file is turned into Windows-1252
    // bytes. Both end their lines the same way.
    if (!WriteToFile) {
        RecordText += text;
        RecordText += QStringLiteral("\r\n");
        return;
    }
    const QByteArray bytes = Windows1252Bytes(text) + "\r\n";
    // A short write counts as a failure. It is thrown because the writer calls this through a sink
    // that returns nothing, and the exception is what stops it; WriteVisitRecord catches it.
    if (!m_file || m_file->write(bytes) != bytes.size())
        throw TWriteFailure{m_file ? m_file->errorString() : QStringLiteral("File not open")};
}

void TPrintVisitForm::WriteVisitRecord()
{
    RecordText.clear();
    TVisitRecordWriter writer;
    writer.Sections = RecordSections();
    writer.Provider1 = MaskEditProvider1->text();
    writer.Provider2 = MaskEditProvider2->text();
    // The dates matter only for a range, so they are not read when VisitRecordNo names one visit.
    // The first bad date ends the work before a file is chosen.
    if (VisitRecordNo < 1 && (!ReadDate(MaskEditDate1, writer.Date1)
                              || !ReadDate(MaskEditDate2, writer.Date2)))
        return;

    if (WriteToFile) {
        TFileDialog dialog(this);
        dialog.setObjectName(QStringLiteral("SaveDialog1"));
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(QStringLiteral("TXT"));
        dialog.setDirectory(DataRoot);
        // The suggested name is built from the day alone, so a second archive on the same day
        // proposes the same file, and the dialog does not ask before replacing it.
        dialog.selectFile(DataRoot + QStringLiteral("VR")
                          + Today().toString(QStringLiteral("MMddyy")) + QStringLiteral(".txt"));
        if (ExecModalDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return;
        m_file = std::make_unique<QFile>(dialog.selectedFiles().constFirst());
        // Opening empties an existing file at once, before the first line is written.
        if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            // The message is copied out first because the reset destroys the file object it comes
            // from.
            const QString message = m_file->errorString();
            m_file.reset();
            TranslatedMessageDlg(message, mtError, mbOK);
            return;
        }
    }
    const auto sink = [this](const QString &line) { WriteLine(line); };
    try {
        if (VisitRecordNo >= 1)
            writer.WriteVisit(VisitRecordNo, sink);
        else
            writer.WriteRange(sink);
    } catch (const TWriteFailure &failure) {
        // Resetting closes the file before the message is shown. Lines written before the failure
        // are not removed.
        m_file.reset();
        TranslatedMessageDlg(failure.Message, mtError, mbOK);
        return;
    }
    m_file.reset();
}

// ---------------------------------------------------------------------------------------
// Openers

void OpenPrintVisitForm(qint64 visitNumber, const QString &patientCode, const QString &rangeDate)
{
    TPrintVisitForm *form = nullptr;
    CreateLocalisedForm(form);
    // Deletes the dialog once its modal run is over, and also if one of the steps below throws.
    std::unique_ptr<TPrintVisitForm> owner(form);
    // The order of the steps counts. FormSetup needs the visit number for the age band and the
    // hidden OK button for the mode, and it clears the date fields, so the range date can be
    // filled in only afterwards.
    form->VisitNumber = visitNumber;
    form->PatientCode = patientCode;
    form->BitBtnOK->hide();
    form->FormSetup();
    const bool ranged = !rangeDate.isEmpty();
    // Without a range date the tab is hidden, which makes LocateVisits look for the single visit
    // given above.
    form->PageControl1->setTabVisible(form->PageControl1->indexOf(form->TabSheetRanges), ranged);
    if (ranged) {
        form->MaskEditDate1->setText(rangeDate);
        form->MaskEditDate2->setText(rangeDate);
    }
    form->FormShow();
    ExecModalDialog(*form);
}

void OpenArchiveVisitForm()
{
    TPrintVisitForm *form = nullptr;
    CreateLocalisedForm(form);
    std::unique_ptr<TPrintVisitForm> owner(form);
    // Shown before FormSetup, which takes it as the sign to archive. The dialog itself is not on
    // screen yet, so this only marks the button as visible.
    form->BitBtnOK->show();
    form->FormSetup();
    form->FormShow();
    ExecModalDialog(*form);
}
