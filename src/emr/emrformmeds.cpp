/*
 * Keeps two views of the same medication records, TableCMeds and TableMeds, apart by key ranges on
 * patient and CHRONIC flag, and copies them into grids beside lists of record numbers. A grid
 * choice moves its view; the input panel edits through TableMeds alone, bound by DSMeds, with the
 * range dropped so that chronic records can be reached too. Posting derives CHRONIC, extends the
 * visit's plan for new rows and repeats the interaction check. That check can leave both ranges
 * cancelled, so the lists need ApplyMedicationRanges and then LoadMedicationGrids before they are
 * shown again. The closing helpers serve whatever panel and binder they are given.
 */
#include "emr/emrform.h"
#include "emr/emrformprivate.h"

#include "clinical/drugform.h"
#include "clinical/druginteractions.h"
#include "data/datasetrules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "emr/medicationrules.h"
#include "framework/clearance.h"
#include "framework/codelist.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/lookuplist.h"
#include "framework/medicationtexts.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "patients/insurancepopup.h"
#include "reports/customprintform.h"
#include "reports/customreportform.h"
#include "shell/standingforms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

// The patient's medications: the chronic and acute lists, the prescription input, the
// prescription line in the visit's plan and the silent interaction check after every
// change.

using namespace EMRFormDetail;

namespace {

// A fresh lookup list of one type for one pick: the chosen row's field, or none.
std::optional<QString> PickLookupField(const QString &type, const QString &search, bool pickOnly,
                                       const char *field)
{
    TLookupList *list = nullptr;
    CreateLocalisedForm(list);
    list->LookupType = type;
    list->SearchText = search;
    // With pickOnly the list can be searched but not changed: its three maintenance buttons are
    // both disabled and hidden. The formulation pick uses this, the medication pick leaves them
    // usable.
    if (pickOnly) {
        list->BitBtnNew->setEnabled(false);
        list->BitBtnEdit->setEnabled(false);
        list->BitBtnDelete->setEnabled(false);
        list->BitBtnNew->hide();
        list->BitBtnEdit->hide();
        list->BitBtnDelete->hide();
    }
    const int result = list->ShowModal();
    TTable *chosen = list->ListTable();
    // The value is copied out before DiscardWindow, because the table belongs to the list window.
    // If the list is accepted without a current record the result is an empty string, which
    // differs from nullopt: TakeMedicationPick writes the first and ignores the second.
    const QString value = chosen && chosen->HasRecord() ? Text(*chosen, field).trimmed() : QString();
    DiscardWindow(list);
    // A modal result of 13 is the one that counts as a pick; with any other the caller leaves its
    // field as it was.
    if (result != 13)
        return std::nullopt;
    return value;
}

// Builds a box whose items are the stored codes while DrawText paints their readable texts, so a
// bound field keeps the code and the user reads the words. The empty first item lets a field stay
// without a code. The text function must accept the empty string too, since it is also called to
// draw that first item.
TDrawnListBox *CodeCombo(QWidget *panel, const char *name, const QStringList &codes,
                         QString (*text)(const QString &))
{
    auto *combo = Named<TDrawnListBox>(panel, name);
    combo->addItem(QString());
    combo->addItems(codes);
    combo->DrawText = [text](int, const QString &item) { return text(item); };
    // The box sizes itself by its items, the short codes; it shows their texts.
    int widest = 0;
    for (const QString &code : codes)
        widest = std::max(widest, combo->fontMetrics().horizontalAdvance(text(code)));
    // The style turns the widest text into a full box width by adding its own frame and arrow, so
    // the minimum fits whatever style is in use. A list without codes would give a contents width
    // of 0 and leave just those additions.
    QStyleOptionComboBox option;
    option.initFrom(combo);
    const QSize contents(widest, combo->fontMetrics().height());
    combo->setMinimumWidth(
        combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, combo).width());
    return combo;
}

// Keeps a null apart from a zero: null gives empty text, 0 gives "0", 0.5 gives "0.5" and 8 gives
// "8" without decimals. TableMedsBeforePost relies on this so that a prescription without hours
// does not show a number.
QString NumberText(const TField &field)
{
    return field.IsNull() ? QString() : QString::number(field.AsFloat());
}

} // namespace

// ---------------------------------------------------------------------------
// Building

void TEMRForm::BuildMedicationPanels()
{
    // Both views get the same calculated fields and handlers, so a record behaves alike whichever
    // view posts it. The handlers take the table as an argument for that reason and must not
    // assume TableMeds.
    for (TTable *view : {TableMeds, TableCMeds}) {
        for (const char *name : {"MED_STR", "DOSE_STR", "DISP_STR", "FREQ_STR"})
            view->AddCalcField({QLatin1String(name), TFieldKind::Char, 60, 0});
        view->OnNewRecord = [this](TTable &t) { TableMedsNewRecord(t); };
        view->BeforePost = [this](TTable &t) { TableMedsBeforePost(t); };
        view->AfterPost = [this](TTable &t) { TableMedsAfterPost(t); };
        // A deletion changes the set of medications just as a post does, so it shares the handler
        // that refreshes the shared table and checks interactions again.
        view->AfterDelete = [this](TTable &t) { TableMedsAfterPost(t); };
        view->OnCalcFields = [this](TTable &t) { TableMedsCalcFields(t); };
    }
    // A chronic row counts as current while its END_DATE is null; a date that still lies in the
    // future already hides it when the box is checked. The filter is switched on and off by the
    // box's toggled handler below.
    TableCMeds->OnFilterRecord = [this](TTable &t) {
        return !CheckBox1->isChecked() || Field(t, "END_DATE").IsNull();
    };

    LabelDrugCheck = Named<QLabel>(StatusBar1, "LabelDrugCheck");
    LabelDrugCheck->hide();
    StatusBar1->addPermanentWidget(LabelDrugCheck);

    // The medication list.
    {
        QWidget *panel = PanelMeds;
        auto *layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *top = new QHBoxLayout;
        top->addWidget(new QLabel(QStringLiteral("Chronic Medications"), panel), 1);
        CheckBox1 = Named<QCheckBox>(panel, "CheckBox1");
        CheckBox1->setText(QStringLiteral("Current Meds Only"));
        top->addWidget(CheckBox1);
        layout->addLayout(top);
        DBGridCMeds = RowGrid(panel, "DBGridCMeds",
                              {QStringLiteral("Start Date"), QStringLiteral("Medication"),
                               QStringLiteral("Formulation"), QStringLiteral("Dose"),
                               QStringLiteral("Frequency"), QStringLiteral("End Date"),
                               QStringLiteral("Last Rx"), QStringLiteral("Dispense")});
        layout->addWidget(DBGridCMeds, 1);
        layout->addWidget(new QLabel(QStringLiteral("Acute Medications"), panel));
        DBGridMeds = RowGrid(panel, "DBGridMeds",
                             {QStringLiteral("Date"), QStringLiteral("Medication"),
                              QStringLiteral("Formulation"), QStringLiteral("Dose"),
                              QStringLiteral("Frequency"), QStringLiteral("Dispense"),
                              QStringLiteral("Refill Times")});
        layout->addWidget(DBGridMeds, 1);
        layout->addLayout(PanelButtonRow(
            panel,
            {{&ButtonMedsNew, "ButtonMedsNew", "&New...", [this] { ButtonMedsNewClick(); }},
             {&SpeedButtonMedDetail, "SpeedButtonMedDetail", "&Details...",
              [this] { SpeedButtonMedDetailClick(); }},
             {&SpeedButtonMedRefill, "SpeedButtonMedRefill", "Re&fill...",
              [this] { SpeedButtonMedRefillClick(); }},
             {&SpeedButtonDrugs, "SpeedButtonDrugs", "Check Interactio&ns...",
              [this] { SpeedButtonDrugsClick(); }},
             {&Button40, "Button40", "Insurance...", [this] { InsuranceClick(); }},
             {&ButtonMedsOK, "ButtonMedsOK", "&OK", [this] { SpeedButtonHistoryClick(); }}}));
        // The grids hold copied rows, so changing the filter alone would not show; they have to be
        // loaded again afterwards.
        connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
            TableCMeds->SetFiltered(on);
            LoadMedicationGrids();
        });
        // Ties a grid to its view: the row index looks up a record number, and the view goes
        // there. The list is passed by pointer, so the handler sees the numbers of the latest
        // load. The last argument, 1 for acute and 2 for chronic, is what ChosenMedicationRecord
        // later tests.
        const auto follow = [this](QTableWidget *grid, TTable *view, QList<qint64> *recnos,
                                   int which) {
            connect(grid, &QTableWidget::currentCellChanged, this,
                    [this, view, recnos, which](int row) {
                        // While a grid is being filled its current cell can change although nobody
                        // chose a row, and moving the view then would disturb the walk that fills
                        // it. The range check covers row -1, which Qt reports when there is no
                        // current cell, and rows without a record number yet.
                        if (m_loadingMedGrids || row < 0 || row >= recnos->size())
                            return;
                        MedicationGridChosen = which;
                        view->GotoRecord(recnos->at(row));
                    });
        };
        follow(DBGridMeds, TableMeds, &m_medGridRecnos, 1);
        follow(DBGridCMeds, TableCMeds, &m_cmedGridRecnos, 2);
        connect(DBGridMeds, &QTableWidget::cellDoubleClicked, this,
                [this] { SpeedButtonMedDetailClick(); });
        connect(DBGridCMeds, &QTableWidget::cellDoubleClicked, this,
                [this] { SpeedButtonMedDetailClick(); });
    }

    // The prescription input.
    {
        QWidget *panel = PanelMedInput;
        // The binder is tied to TableMeds even when a chronic prescription is shown, which is why
        // the detail and refill actions carry a record number over to that view.
        DSMeds = new TFieldBinder(TableMeds, this);
        auto *layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *grid = new QGridLayout;
        layout->addLayout(grid);
        TCaptionedLines lines(grid);
        const auto add = [&lines](const QString &caption, QWidget *a, QWidget *b = nullptr,
                                  QWidget *c = nullptr) { lines.Add(caption, a, b, c); };
        DBEditMIMed = Named<QLineEdit>(panel, "DBEditMIMed");
        DBEditMIMed->installEventFilter(this);
        SpeedButtonMIMeds = NamedToolButton(panel, "SpeedButtonMIMeds", QStringLiteral("..."),
                                            QStringLiteral("List all medications [F5]"));
        LabelMedication = Named<QLabel>(panel, "LabelMedication");
        add(QStringLiteral("Medication"), DBEditMIMed, SpeedButtonMIMeds, LabelMedication);
        DBEditMIFormulation = Named<QLineEdit>(panel, "DBEditMIFormulation");
        DBEditMIFormulation->installEventFilter(this);
        SpeedButtonMIFormula =
            NamedToolButton(panel, "SpeedButtonMIFormula", QStringLiteral("..."),
                            QStringLiteral("List all formulations [F5]"));
        add(QStringLiteral("Formulation"), DBEditMIFormulation, SpeedButtonMIFormula);
        DBEditMIDose = Named<QLineEdit>(panel, "DBEditMIDose");
        DBComboBoxMIDoseType =
            CodeCombo(panel, "DBComboBoxMIDoseType",
                      {"MGS", "MCG", "MLS", "TAB", "CAP", "TBL", "TSP", "DRO", "PUF", "INH",
                       "SUP", "APP", "TRO", "LOZ", "PAS", "PAT", "AMP", "SPR", "UNI", "MEQ"},
                      &DoseTypeText);
        add(QStringLiteral("Dose"), DBEditMIDose, DBComboBoxMIDoseType);
        DBComboBoxMIRoute =
            CodeCombo(panel, "DBComboBoxMIRoute",
                      {"ORA", "REC", "NAS", "NEB", "EYE", "OD",  "OS",  "EAR", "ER", "EL", "RAS",
                       "LES", "WOU", "INM", "INV", "SUB", "TRA", "VAG", "TOP", "SLN", "PAT"},
                      &RouteText);
        add(QStringLiteral("Route"), DBComboBoxMIRoute);
        DBComboBoxMIFreq =
            CodeCombo(panel, "DBComboBoxMIFreq",
                      {"1D", "2D", "3D", "4D", "5D", "6D", "AC", "74", "BED", "QOD", "1W", "2W",
                       "3W", "AD", "AN", "1DN", "2DN", "3DN", "4DN"},
                      &FrequencyText);
        DBComboBoxMIHours = Named<QComboBox>(panel, "DBComboBoxMIHours");
        // Editable, so intervals outside the offered 0.25, 0.5 and 1 to 24 can be typed as well.
        DBComboBoxMIHours->setEditable(true);
        DBComboBoxMIHours->addItems({QStringLiteral("0.25"), QStringLiteral("0.5")});
        for (int hours = 1; hours <= 24; ++hours)
            DBComboBoxMIHours->addItem(QString::number(hours));
        add(QStringLiteral("Frequency"), DBComboBoxMIFreq, new QLabel(QStringLiteral("or every"), panel),
            DBComboBoxMIHours);
        DBEditMIDispense = Named<QLineEdit>(panel, "DBEditMIDispense");
        DBComboBoxMIDispenseType =
            CodeCombo(panel, "DBComboBoxMIDispenseType",
                      {"MGS", "MCG", "MLS", "GRA", "OZS", "TAB", "CAP", "SUP", "INX", "APX",
                       "AMP", "LOZ", "TRO", "PAS", "CAR", "PAC", "KIT", "PAT", "UNI"},
                      &DoseTypeText);
        add(QStringLiteral("Dispense"), DBEditMIDispense, DBComboBoxMIDispenseType);
        // Offers 0 to 30 singly and then 60, 90 and 120, which makes 34 entries; other numbers can
        // be typed. Days supply and refills share the same choice.
        const auto counts = [panel](const char *name) {
            auto *combo = Named<QComboBox>(panel, name);
            combo->setEditable(true);
            for (int n = 0; n <= 30; ++n)
                combo->addItem(QString::number(n));
            for (int n : {60, 90, 120})
                combo->addItem(QString::number(n));
            return combo;
        };
        DBComboBoxMISupply = counts("DBComboBoxMISupply");
        DBComboBoxMIRefill = counts("DBComboBoxMIRefill");
        add(QStringLiteral("days supply"), DBComboBoxMISupply, new QLabel(QStringLiteral("Refill"), panel),
            DBComboBoxMIRefill);
        DBEditMIBillingCode = Named<QLineEdit>(panel, "DBEditMIBillingCode");
        DBEditMIBillingCode->installEventFilter(this);
        SpeedButtonMIBillingCode =
            NamedToolButton(panel, "SpeedButtonMIBillingCode", QStringLiteral("..."),
                            QStringLiteral("List all billing codes [F5]"));
        add(QStringLiteral("Billing Code"), DBEditMIBillingCode, SpeedButtonMIBillingCode);
        DBMemoMIAdvice = Named<QPlainTextEdit>(panel, "DBMemoMIAdvice");
        SpeedButtonAdvise = NamedToolButton(panel, "SpeedButtonAdvise", QStringLiteral("..."),
                                            QStringLiteral("Zoom note detail [F5]"));
        add(QStringLiteral("Advice"), DBMemoMIAdvice, SpeedButtonAdvise);
        auto *chronic = Named<QGroupBox>(panel, "GroupBox4");
        chronic->setTitle(QStringLiteral("Chronic Medication"));
        auto *chronicGrid = new QGridLayout(chronic);
        DBEditCMed1 = Named<QLineEdit>(chronic, "DBEditCMed1");
        DBEditCMed2 = Named<QLineEdit>(chronic, "DBEditCMed2");
        DBEditCMed3 = Named<QLineEdit>(chronic, "DBEditCMed3");
        chronicGrid->addWidget(new QLabel(QStringLiteral("Start Date"), chronic), 0, 0);
        chronicGrid->addWidget(DBEditCMed1, 0, 1);
        // Run by the date buttons before they touch the text. It refuses when the view is
        // read-only or has no record, and otherwise makes sure the record is in edit, since a
        // changed date is written to it at once.
        const auto prepare = [this] {
            if (TableMeds->ReadOnly() || !TableMeds->HasRecord())
                return false;
            if (!Editing(*TableMeds))
                TableMeds->Edit();
            return true;
        };
        int line = 0;
        for (QLineEdit *edit : {DBEditCMed1, DBEditCMed2, DBEditCMed3}) {
            // Dropping the six characters of "DBEdit" leaves the part the button names are built
            // from: DBEditCMed1 gives CMed1, and so SpeedButtonCMed1, SpinButtonCMed1Up and
            // SpinButtonCMed1Down. Renaming an edit therefore renames its buttons.
            const TDateButtons dates = MakeDateButtons(
                chronic, edit->objectName().mid(6), edit, *DSMeds, prepare);
            // Rows 0, 1 and 2 take the buttons in the order of the edits, which must match the
            // rows given to Start Date, End Date and Last Rx around this loop.
            chronicGrid->addWidget(dates.Box, line++, 2);
        }
        chronicGrid->addWidget(new QLabel(QStringLiteral("End Date"), chronic), 1, 0);
        chronicGrid->addWidget(DBEditCMed2, 1, 1);
        chronicGrid->addWidget(new QLabel(QStringLiteral("Last Rx"), chronic), 2, 0);
        chronicGrid->addWidget(DBEditCMed3, 2, 1);
        layout->addWidget(chronic);
        DBCheckBoxMIDEA = Named<QCheckBox>(panel, "DBCheckBoxMIDEA");
        DBCheckBoxMIDEA->setText(QStringLiteral("Print DEA No."));
        DBCheckBoxMIConfid = Named<QCheckBox>(panel, "DBCheckBoxMIConfid");
        DBCheckBoxMIConfid->setText(QStringLiteral("Confidential"));
        LabelMedsProvider = Named<QLabel>(panel, "LabelMedsProvider");
        LabelPatientWeight = Named<QLabel>(panel, "LabelPatientWeight");
        auto *info = new QHBoxLayout;
        for (QWidget *w : {static_cast<QWidget *>(DBCheckBoxMIDEA),
                           static_cast<QWidget *>(DBCheckBoxMIConfid),
                           static_cast<QWidget *>(LabelMedsProvider),
                           static_cast<QWidget *>(LabelPatientWeight)})
            info->addWidget(w);
        layout->addLayout(info);
        // This table alone decides which field each control shows and writes. Three of the fields,
        // MED_CODE, FORMULA and BILL_CODE, are named again in the type-ahead table below, and the
        // two have to agree.
        const QList<std::pair<QWidget *, const char *>> bound{
            {DBEditMIMed, "MED_CODE"},           {DBEditMIFormulation, "FORMULA"},
            {DBEditMIDose, "DOSE"},              {DBComboBoxMIDoseType, "DOSE_TYPE"},
            {DBComboBoxMIRoute, "ROUTE"},        {DBComboBoxMIFreq, "FREQUENCY"},
            {DBComboBoxMIHours, "HOURS"},        {DBEditMIDispense, "DISPENSE"},
            {DBComboBoxMIDispenseType, "DISP_TYPE"}, {DBComboBoxMISupply, "SUPPLY"},
            {DBComboBoxMIRefill, "REFILL"},      {DBEditMIBillingCode, "BILL_CODE"},
            {DBMemoMIAdvice, "NOTES"},           {DBEditCMed1, "START_DATE"},
            {DBEditCMed2, "END_DATE"},           {DBEditCMed3, "LAST_DATE"},
            {DBCheckBoxMIDEA, "DEA"},            {DBCheckBoxMIConfid, "CONFID"}};
        for (const auto &[control, name] : bound)
            DSMeds->Bind(control, QLatin1String(name));
        layout->addLayout(PanelButtonRow(
            panel,
            {{&ButtonMIOK, "ButtonMIOK", "&OK", [this] { ButtonMIOKClick(); }},
             {&ButtonMICancel, "ButtonMICancel", "&Cancel", [this] { ButtonMICancelClick(); }},
             {&ButtonMINew, "ButtonMINew", "&New", [this] { ButtonMINewClick(); }},
             {&ButtonMIDelete, "ButtonMIDelete", "&Delete", [this] { ButtonMIDeleteClick(); }},
             {&ButtonMIPrintRx, "ButtonMIPrintRx", "&Print Rx...",
              [this] { ButtonMIPrintRxClick(); }},
             {&Button39, "Button39", "Insurance...", [this] { InsuranceClick(); }}}));
        connect(SpeedButtonAdvise, &QToolButton::clicked, this,
                [this] { SpeedButtonAdviseClick(); });
        connect(SpeedButtonMIMeds, &QToolButton::clicked, this,
                [this] { SpeedButtonMIMedsClick(); });
        connect(SpeedButtonMIFormula, &QToolButton::clicked, this,
                [this] { SpeedButtonMIFormulaClick(); });
        connect(SpeedButtonMIBillingCode, &QToolButton::clicked, this,
                [this] { SpeedButtonMIBillingCodeClick(); });
        // textChanged also fires when the program sets the text, so the medication name follows a
        // loaded record or a pick. The two edits below use textEdited, which Qt emits for typing
        // but not for setText.
        connect(DBEditMIMed, &QLineEdit::textChanged, this, [this] { DBEditMIMedChange(); });
        // Narrows the suggestions to the medication typed above: the list type 15 and the code are
        // joined by a comma, so the code abc gives "15,ABC". With no code entered the prefix is
        // just "15,".
        connect(DBEditMIFormulation, &QLineEdit::textEdited, this, [this] {
            if (DBEditMIFormulation->hasFocus())
                AutoFillLookup(DBEditMIFormulation, PracticeData().Lookup,
                               QStringLiteral("15,") + DBEditMIMed->text().trimmed().toUpper(),
                               afRight, AutoFill);
        });
        connect(DBEditMIBillingCode, &QLineEdit::textEdited, this, [this] {
            if (DBEditMIBillingCode->hasFocus())
                AutoFillLookup(DBEditMIBillingCode, PracticeData().Code, QString(), afRight,
                               AutoFill);
        });
        const QList<std::pair<QLineEdit *, const char *>> typeAhead{
            {DBEditMIMed, "MED_CODE"}, {DBEditMIFormulation, "FORMULA"},
            {DBEditMIBillingCode, "BILL_CODE"}};
        for (const auto &[edit, name] : typeAhead) {
            const QString fieldName = QLatin1String(name);
            // Leaving the edit or pressing Enter takes the suggestion that is still open.
            // AutoFillAcceptField puts it into the record rather than the control, so the controls
            // are loaded again from there. Without an edit in progress nothing may be written, and
            // the suggestion is left alone.
            connect(edit, &QLineEdit::editingFinished, this, [this, fieldName] {
                if (Editing(*TableMeds) && AutoFill.PanelAutoFill->isVisible()) {
                    AutoFillAcceptField(*TableMeds, fieldName, AutoFill.PanelAutoFill);
                    DSMeds->LoadAll();
                }
            });
        }
        // The chronic dates: the common date keys, the row put into edit first.
        for (QLineEdit *edit : {DBEditCMed1, DBEditCMed2, DBEditCMed3})
            edit->installEventFilter(this);
    }
}

// ---------------------------------------------------------------------------
// Views and grids

TTable &TEMRForm::MedicationLookup()
{
    // A table of its own, made on first use, lets names be looked up while PracticeData().Lookup
    // stays on its record. The calculated fields use it for each row, so it is kept open between
    // calls and set up again if it has been closed.
    if (!m_medLookup)
        m_medLookup = std::make_unique<TTable>();
    if (!m_medLookup->Active()) {
        CloneTableSettings(*m_medLookup, *PracticeData().Lookup);
        m_medLookup->SetIndexName(QStringLiteral("KEY"));
        m_medLookup->Open();
    }
    return *m_medLookup;
}

// Limits both views to the selected patient, chronic rows in one and the rest in the other. Open
// edits are posted on the way, so calling this saves unfinished input; a caller that wants to drop
// it must cancel first. A view that is not active is passed over.
void TEMRForm::ApplyMedicationRanges()
{
    const QString patient = SelectedPatient.trimmed();
    const QDate last(9999, 12, 31);
    for (TTable *view : {TableCMeds, TableMeds}) {
        if (!view->Active())
            continue;
        // Posting runs TableMedsAfterPost, which can come back into this method through the
        // interaction check and cancel the ranges on its way out. That is why the ranges are set
        // after the loop, when neither view has an edit left to post.
        if (Editing(*view))
            view->Post();
        view->SetIndexName(QStringLiteral("PATIENT1"));
    }
    // The range starts at the largest date and leaves the date out of its end, so it runs through
    // the patient's Y keys from the latest date on.
    if (TableCMeds->Active())
        TableCMeds->SetRange({patient, QStringLiteral("Y"), last}, {patient, QStringLiteral("Y")});
    // The end names the patient alone, so the range is not closed at the flag N but runs on to the
    // end of the patient's keys in index order.
    if (TableMeds->Active())
        TableMeds->SetRange({patient, QStringLiteral("N"), last}, {patient});
}

// Copies both views into their grids as they stand, with the range and filter then in force, and
// refills the record number lists row by row. ApplyMedicationRanges has to come first, otherwise
// the rows are not limited to the selected patient.
void TEMRForm::LoadMedicationGrids()
{
    m_loadingMedGrids = true;
    // A missing or invalid date becomes an empty cell.
    const auto date = [](TTable &t, const char *name) {
        const QDate d = Field(t, name).AsDate();
        return d.isValid() ? DateToShortText(d) : QString();
    };
    // The order of these eight values must match the headings given in BuildMedicationPanels,
    // because cells are placed by position. The same holds for the seven values of the acute list.
    LoadTableRows(DBGridCMeds, *TableCMeds, m_cmedGridRecnos, [&date](TTable &t) {
        return QStringList{date(t, "START_DATE"), Text(t, "MED_STR"),
                           Text(t, "FORMULA").trimmed(), Text(t, "DOSE_STR"),
                           Text(t, "FREQ_STR"), date(t, "END_DATE"), date(t, "LAST_DATE"),
                           Text(t, "DISP_STR")};
    });
    LoadTableRows(DBGridMeds, *TableMeds, m_medGridRecnos, [&date](TTable &t) {
        return QStringList{date(t, "DATE"), Text(t, "MED_STR"), Text(t, "FORMULA").trimmed(),
                           Text(t, "DOSE_STR"), Text(t, "FREQ_STR"), Text(t, "DISP_STR"),
                           Text(t, "REFILL")};
    });
    m_loadingMedGrids = false;
}

// Appends to codes instead of replacing it, so the findings of both views can be gathered in one
// list. The result is true when this view added nothing.
bool TEMRForm::CollectUnlistedMedications(TTable &view, QStringList &codes)
{
    const QStringList unlisted = UnlistedMedications(view, MedicationLookup());
    codes += unlisted;
    return unlisted.isEmpty();
}

void TEMRForm::EnterMedicationList()
{
    SetNavButtonDown(8, true);
    if (!TableMeds->Active() || !TableCMeds->Active())
        return;
    // The ranges come before the search for unlisted codes, which would otherwise report other
    // patients' prescriptions too. The grids are loaded last, after the search has used the views.
    ApplyMedicationRanges();
    QStringList codes;
    CollectUnlistedMedications(*TableCMeds, codes);
    CollectUnlistedMedications(*TableMeds, codes);
    if (!codes.isEmpty())
        TranslatedMessageDlg(TranslateText(QStringLiteral("The following medications are "
                                                          "prescribed for this"))
                                 + QStringLiteral("\r\n")
                                 + TranslateText(QStringLiteral("patient but are not in your "
                                                                "Medication List:"))
                                 + QStringLiteral("\r\n\r\n") + codes.join(QStringLiteral("\r\n")),
                             mtWarning, mbOK);
    LoadMedicationGrids();
}

// Fills the labels that no field is bound to, which are medication name, provider and weight, and
// then loads the bound controls. It copes with TableMeds having no record: the name and provider
// are then left empty.
void TEMRForm::EnterMedicationInput()
{
    const QString code = TableMeds->HasRecord() ? Text(*TableMeds, "MED_CODE").trimmed() : QString();
    QString name;
    if (code.isEmpty() || !FindMedication(MedicationLookup(), code.toUpper(), &name))
        name.clear();
    LabelMedication->setText(name);

    QString provider;
    const QString providerCode = TableMeds->HasRecord() ? Text(*TableMeds, "PROVIDER").trimmed()
                                                        : QString();
    // The name is read from m_employeeLookup directly after the check, which is relied on to have
    // placed that table on the employee. An unknown code leaves the label empty.
    if (IsEmployeeCode(providerCode))
        provider = Text(*m_employeeLookup, "LASTNAME").trimmed() + QStringLiteral(", ")
                   + Text(*m_employeeLookup, "FIRSTNAME").trimmed() + u' '
                   + Text(*m_employeeLookup, "MIDDLE").trimmed();
    LabelMedsProvider->setText(provider);

    // Ounces appear from 1 upwards: 7 lbs, 8 ozs and 3.4 kgs give "7 lbs 8 ozs, 3.4 kgs", and
    // without ounces the middle part is missing. The two spaces at the end separate the weight
    // from the recording date that may follow.
    const auto weightText = [](TTable &visit) {
        QString text = Text(visit, "WT_LBS").trimmed() + QStringLiteral(" lbs");
        if (Field(visit, "WT_OZS").AsFloat() >= 1)
            text += u' ' + Text(visit, "WT_OZS").trimmed() + QStringLiteral(" ozs");
        return text + QStringLiteral(", ") + Text(visit, "WT_KGS").trimmed()
               + QStringLiteral(" kgs  ");
    };
    QString weight;
    // Kilograms decide whether a weight was recorded, and a value within 0.001 of zero counts as
    // none. A visit holding pounds alone is thus treated as having no weight.
    if (TableVisit->HasRecord() && std::fabs(Field(*TableVisit, "WT_KGS").AsFloat()) > 0.001) {
        weight = weightText(*TableVisit);
    } else {
        weight = TranslateText(QStringLiteral("(Not Recorded)"));
        // The patient's other visits are searched in a separate table, so the open visit stays on
        // its record.
        TTable visits;
        CloneTableSettings(visits, *PracticeData().Visit);
        visits.SetIndexName(QStringLiteral("PATIENT"));
        visits.Open();
        const QString patient = SelectedPatient.trimmed();
        visits.SetRange({patient}, {patient});
        QDate latest;
        qint64 found = 0;
        // Finds the weighed visit with the latest date. Of two visits on the same day the first
        // one met is kept, because the comparison is strict. While no valid date is held any
        // weighed visit replaces the last, so a dated visit wins over one without a date.
        for (visits.First(); !visits.Eof(); visits.Next()) {
            const QDate in = Field(visits, "DATE_IN").AsDate();
            if (std::fabs(Field(visits, "WT_KGS").AsFloat()) > 0.001
                && (!latest.isValid() || in > latest)) {
                latest = in;
                found = visits.RecNo();
            }
        }
        // The loop has left the table at its end, so it must go back to the found record before
        // the weight is read. With nothing found the label keeps the plain "not recorded" text.
        if (found > 0 && visits.GotoRecord(found))
            weight += weightText(visits) + QStringLiteral("(Recorded: ") + DateToShortText(latest)
                      + u')';
    }
    LabelPatientWeight->setText(weight);
    DSMeds->LoadAll();
}

// ---------------------------------------------------------------------------
// Dataset events

void TEMRForm::TableMedsCalcFields(TTable &table)
{
    // The four display texts are derived from the row and the medication list and are not stored.
    // MED_STR is also the text handed to the interaction check, so a change to it alters what is
    // checked as well as what the grids show.
    const TMedicationStrings s = MedicationStrings(table, MedicationLookup());
    Field(table, "MED_STR").SetAsString(s.MedStr);
    Field(table, "DOSE_STR").SetAsString(s.DoseStr);
    Field(table, "DISP_STR").SetAsString(s.DispStr);
    Field(table, "FREQ_STR").SetAsString(s.FreqStr);
}

// Gives a new row its keys and defaults. CHRONIC is not among them, since it follows from the
// dates and is set on posting. The patient is marked as changed here already, before anything is
// saved.
void TEMRForm::TableMedsNewRecord(TTable &table)
{
    AssignSyncKey(table, *PracticeData().Medication);
    // With a visit at hand the prescription is tied to it and takes its date, not today's.
    // Otherwise VISIT stays unset and the date is today.
    if (IsNavButtonEnabled(3) && TableVisit->HasRecord()) {
        Field(table, "VISIT").SetAsInteger(Field(*TableVisit, "VISIT").AsInteger());
        Field(table, "DATE").SetAsDate(Field(*TableVisit, "DATE_IN").AsDate());
    } else {
        Field(table, "DATE").SetAsDate(Today());
    }
    Field(table, "PATIENT").SetAsString(SelectedPatient.trimmed());
    Field(table, "SUPPLY").SetAsInteger(0);
    Field(table, "REFILL").SetAsInteger(0);
    Field(table, "PROVIDER").SetAsString(CurrentEmployee);
    MarkPatientChanged();
}

void TEMRForm::TableMedsBeforePost(TTable &table)
{
    // The state has to be tested before the post, since the row is no longer new afterwards.
    // Limiting this to inserts keeps later corrections of the same prescription from adding
    // another line to the plan.
    if (table.State() == TDataSetState::Insert && IsNavButtonEnabled(3)
        && TableVisit->HasRecord()) {
        TPrescription rx;
        FindMedication(MedicationLookup(), Text(table, "MED_CODE"), &rx.Name);
        rx.Formula = Text(table, "FORMULA");
        rx.Dose = Text(table, "DOSE");
        rx.DoseType = Text(table, "DOSE_TYPE");
        rx.Route = Text(table, "ROUTE");
        rx.Frequency = Text(table, "FREQUENCY");
        rx.Hours = NumberText(Field(table, "HOURS"));
        rx.Notes = Text(table, "NOTES");
        const QString line = PrescriptionLine(rx);
        if (!line.isEmpty() && !VisitReadOnly())
            SetVisitField(QStringLiteral("PLAN"), AppendToPlan(Text(*TableVisit, "PLAN"), line));
    }
    // Worked out again on each post, so a changed start or end date can move a prescription
    // between the two lists; a value copied by a refill is overwritten here too. The ranges in
    // ApplyMedicationRanges depend on this flag.
    Field(table, "CHRONIC").SetAsString(MedicationChronicFlag(Field(table, "START_DATE").AsDate(),
                                                              Field(table, "END_DATE").AsDate()));
    MarkPatientChanged();
}

// Runs after posts and deletions of either view. The shared table is refreshed first so that its
// other users see the change. The warning is hidden before the check, so a resolved interaction
// does not leave the old label standing.
void TEMRForm::TableMedsAfterPost(TTable &)
{
    PracticeData().Medication->Refresh();
    LabelDrugInteraction->hide();
    if (CheckDrugInteractions()) {
        SetNavButtonFont(8, Qt::red, true);
        LabelDrugInteraction->show();
    }
    // A check that could not run must not pass for one that found nothing.
    auto *drugs = qobject_cast<TDrugForm *>(DrugCheckForm);
    const QString note = drugs ? drugs->Database().NotCheckedText() : QString();
    LabelDrugCheck->setText(note);
    LabelDrugCheck->setVisible(!note.isEmpty());
}

// Flags the patient record as changed. This is a side effect that must not stop the medication
// from being saved, so a closed, read-only, empty or locked patient table ends it silently.
void TEMRForm::MarkPatientChanged()
{
    if (!TablePatient->Active() || TablePatient->ReadOnly() || !TablePatient->HasRecord())
        return;
    // If the patient is already being edited, the flag joins that edit and whoever began it posts
    // it. Posting here would save half-finished input.
    const bool wasEditing = Editing(*TablePatient);
    try {
        if (!wasEditing)
            TablePatient->Edit();
    } catch (const ERecordLocked &) {
        return;
    }
    // A status of 2 is kept; other values become 1.
    if (Field(*TablePatient, "PILOT_STAT").AsInteger() != 2)
        Field(*TablePatient, "PILOT_STAT").SetAsInteger(1);
    if (!wasEditing)
        TablePatient->Post();
}

// ---------------------------------------------------------------------------
// The interaction check

QStringList TEMRForm::DrugCheckInput()
{
    QStringList lines;
    // Collects one line per medication plus habits from the history. Walking the views moves them,
    // so their positions are noted first. Pending edits are posted by ApplyMedicationRanges, which
    // means that calling this is not free of side effects.
    const qint64 chronicRecno = TableCMeds->RecNo();
    const qint64 acuteRecno = TableMeds->RecNo();
    ApplyMedicationRanges();
    // The chronic view is walked through its filter as well as its range, so with Current Meds
    // Only checked the ended medications are not among the lines.
    for (TTable *view : {TableCMeds, TableMeds})
        for (view->First(); !view->Eof(); view->Next())
            lines << Text(*view, "MED_STR");
    if (TableEMR->Active() && TableEMR->HasRecord()) {
        const auto yes = [this](const char *name) { return Field(*TableEMR, name).AsBoolean(); };
        // Either of the two flags is enough, and both together still add a single line.
        if (yes("MHY_SMO") || yes("MHA_SMO"))
            lines << QStringLiteral("Tobacco, Smoking");
        if (yes("MHY_ALC") || yes("MHA_ALC"))
            lines << QStringLiteral("Alcohol");
    }
    // Each range is cancelled before going back, because the noted record may lie outside it, for
    // instance when TableMeds is showing a chronic prescription. A number of 0 or less means there
    // was no record to return to. The views stay without a range afterwards.
    for (auto [view, recno] : {std::pair{TableCMeds, chronicRecno}, std::pair{TableMeds, acuteRecno}}) {
        view->CancelRange();
        view->Refresh();
        if (recno > 0)
            view->GotoRecord(recno);
    }
    return lines;
}

// Uses the standing DrugCheckForm without showing it. False covers both a check that found nothing
// and one that could not start, so a caller that has to tell them apart must ask the form's
// database as TableMedsAfterPost does.
bool TEMRForm::CheckDrugInteractions()
{
    auto *drugs = qobject_cast<TDrugForm *>(DrugCheckForm);
    if (!drugs || !TableMeds->Active() || !TableCMeds->Active())
        return false;
    drugs->SetInputLines({});
    const QStringList lines = DrugCheckInput();
    drugs->SetInputLines(lines);
    drugs->PatientAge = AgeYears;
    return drugs->CheckInteractions();
}

// Shows the check in a window of its own, leaving the standing form used by the silent check
// untouched. DrugCheckInput has removed the ranges, so they are restored before the grids are
// filled again.
void TEMRForm::SpeedButtonDrugsClick()
{
    const auto drugs = FreshWindow<TDrugForm>();
    drugs->SetInputLines(DrugCheckInput());
    drugs->PatientAge = AgeYears;
    ShowModal(*drugs);
    ApplyMedicationRanges();
    LoadMedicationGrids();
}

// ---------------------------------------------------------------------------
// The list's actions

void TEMRForm::SpeedButtonMedsClick()
{
    SetNavButtonDown(8, true);
    if (!IsPatientSelected() || !CheckClearance(NavScreenRight(8)))
        return;
    SetPanel(PanelMeds);
}

// Finds the record an action is meant for, from the grid last chosen or the one with the focus,
// testing the acute list first. On failure the user has already been told and the result is 0, so
// callers just stop on a number below 1.
qint64 TEMRForm::ChosenMedicationRecord(const QString &emptyMessage)
{
    TTable *view = nullptr;
    if (MedicationGridChosen == 1 || DBGridMeds->hasFocus())
        view = TableMeds;
    else if (MedicationGridChosen == 2 || DBGridCMeds->hasFocus())
        view = TableCMeds;
    if (!view) {
        TranslatedMessageDlg(QStringLiteral("No medication selected."), mtError, mbOK);
        return 0;
    }
    if (!view->Active() || view->IsEmpty() || view->RecNo() < 1) {
        TranslatedMessageDlg(emptyMessage, mtError, mbOK);
        return 0;
    }
    return view->RecNo();
}

// The binder is switched off while TableMeds posts, leaves its range and inserts, so the controls
// do not follow the steps in between. The insert runs TableMedsNewRecord, whose defaults are in
// the row by the time the panel appears.
void TEMRForm::ButtonMedsNewClick()
{
    if (!CheckClearance(72) || TableMeds->ReadOnly())
        return;
    DSMeds->SetEnabled(false);
    if (Editing(*TableMeds))
        TableMeds->Post();
    TableMeds->CancelRange();
    TableMeds->Insert();
    SetPanel(PanelMedInput);
    DSMeds->SetEnabled(true);
    // Leaving the panel is now subject to a valid medication code. Cancel and Delete clear this
    // hook, since they must work with an empty code.
    LeaveHook = [this] { return ValidateMedicationInput(); };
}

void TEMRForm::SpeedButtonMedDetailClick()
{
    if (!CheckClearance(72))
        return;
    // The number is fetched before anything is posted, because posting runs handlers that move the
    // views. It holds for TableMeds even if it came from the chronic view, as both number the same
    // records.
    const qint64 recno = ChosenMedicationRecord(QStringLiteral("No medications on file."));
    if (recno < 1)
        return;
    DSMeds->SetEnabled(false);
    if (Editing(*TableMeds))
        TableMeds->Post();
    TableMeds->CancelRange();
    TableMeds->GotoRecord(recno);
    if (!TableMeds->ReadOnly()) {
        // A prescription locked elsewhere is still shown after the message, but not in edit;
        // ButtonMIOKClick then writes nothing and just goes back to the list.
        try {
            TableMeds->Edit();
        } catch (const ERecordLocked &) {
            TranslatedMessageDlg(InUseMessage(), mtError, mbOK);
        }
    }
    SetPanel(PanelMedInput);
    DSMeds->SetEnabled(true);
}

void TEMRForm::SpeedButtonMedRefillClick()
{
    if (!CheckClearance(73) || TableMeds->ReadOnly())
        return;
    const qint64 recno = ChosenMedicationRecord(QStringLiteral("No medications on file."));
    if (recno < 1)
        return;
    // The old prescription is read through a separate table, because TableMeds itself has to move
    // on to the new row. If the record is gone by now, nothing has been changed yet.
    TTable source;
    CloneTableSettings(source, *PracticeData().Medication);
    source.Open();
    if (!source.GotoRecord(recno))
        return;
    DSMeds->SetEnabled(false);
    if (Editing(*TableMeds))
        TableMeds->Post();
    TableMeds->CancelRange();
    TableMeds->Insert();
    // The refill keeps the keys it received as a new row, and the visit that writes it: a
    // refill is not part of the visit of the prescription it repeats.
    static const QStringList own = {QStringLiteral("SYNC_ID"), QStringLiteral("SYNC_REC"),
                                    QStringLiteral("SYNC_STAT"), QStringLiteral("VISIT")};
    // Fields are matched by name, so a field unknown to TableMeds is skipped instead of shifting
    // the rest. The insert has already filled in defaults, and this copy replaces those not listed
    // above.
    for (int i = 0; i < source.FieldCount(); ++i) {
        const TField from = source.Fields(i);
        if (own.contains(from.FieldName()))
            continue;
        const TField to = TableMeds->FindField(from.FieldName());
        if (to.IsValid())
            to.SetValue(from.Value());
    }
    // These have to follow the copy, which would bring back the old values. The refill belongs to
    // the current employee, is dated today even during a visit and starts without chronic start
    // and end dates; dose, supply and LAST_DATE stay as copied.
    Field(*TableMeds, "PROVIDER").SetAsString(CurrentEmployee);
    Field(*TableMeds, "START_DATE").Clear();
    Field(*TableMeds, "END_DATE").Clear();
    Field(*TableMeds, "DATE").SetAsDate(Today());
    SetPanel(PanelMedInput);
    DSMeds->SetEnabled(true);
}

void TEMRForm::InsuranceClick()
{
    if (!TablePatient->HasRecord())
        return;
    const auto popup = FreshWindow<TInsurancePopUp>();
    popup->FillFrom(*TablePatient);
    ShowModal(*popup);
}

// ---------------------------------------------------------------------------
// The input panel

bool TEMRForm::ValidateMedicationInput()
{
    // Judges the text in the control, not the field, since typed text may not have reached the
    // record yet. On failure it explains why and puts the focus on the code. OK, New and the leave
    // hook share it.
    const QString code = DBEditMIMed->text().trimmed();
    if (code.isEmpty()) {
        TranslatedMessageDlg(QStringLiteral("A medication code is required for new medications."),
                             mtWarning, mbOK);
        DBEditMIMed->setFocus();
        return false;
    }
    if (!FindMedication(MedicationLookup(), code)) {
        TranslatedMessageDlg(code + TranslateText(QStringLiteral(" is not a valid medication code.")),
                             mtWarning, mbOK);
        DBEditMIMed->setFocus();
        return false;
    }
    return true;
}

void TEMRForm::DBEditMIMedChange()
{
    // Suggestions are for typing; without the focus test, loading a record would open them as
    // well.
    if (DBEditMIMed->hasFocus())
        AutoFillLookup(DBEditMIMed, PracticeData().Lookup, QStringLiteral("14"), afRight, AutoFill);
    const QString code = DBEditMIMed->text().trimmed().toUpper();
    QString name;
    if (!FindMedication(MedicationLookup(), code, &name))
        name.clear();
    LabelMedication->setText(name);
    // Defaults are offered just while the record is in edit and the billing code is still empty,
    // so a code already entered is kept. The advice goes with the billing code: when the default
    // applies, existing advice is replaced too.
    if (code.isEmpty() || !Editing(*TableMeds) || !DBEditMIBillingCode->text().trimmed().isEmpty())
        return;
    TTable codes;
    CloneTableSettings(codes, *PracticeData().Code);
    codes.SetIndexName(QStringLiteral("MED_CODE1"));
    codes.Open();
    if (!codes.FindKey({code}))
        return;
    const QString billingCode = Text(codes, "CODE").trimmed();
    const QString advice = Text(codes, "NOTES");
    // The values go straight into the record, and the controls are then updated with their signals
    // blocked, so that this does not count as a second change by the user.
    Field(*TableMeds, "BILL_CODE").SetAsString(billingCode);
    Field(*TableMeds, "NOTES").SetAsString(advice);
    const QSignalBlocker b1(DBEditMIBillingCode);
    const QSignalBlocker b2(DBMemoMIAdvice);
    DBEditMIBillingCode->setText(billingCode);
    DBMemoMIAdvice->setPlainText(advice);
}

void TEMRForm::SpeedButtonMIMedsClick()
{
    DBEditMIMed->setFocus();
    // The text typed so far becomes the search text, and the list may be maintained from here
    // because pickOnly is false.
    const std::optional<QString> code =
        PickLookupField(QStringLiteral("14"), DBEditMIMed->text().trimmed(), false, "CODE");
    TakeMedicationPick(DBEditMIMed, "MED_CODE", code);
}

void TEMRForm::SpeedButtonMIFormulaClick()
{
    DBEditMIFormulation->setFocus();
    // Here the medication code is the search text, not the formulation typed so far, so the list
    // opens at the formulations for that medication.
    const std::optional<QString> formula = PickLookupField(
        QStringLiteral("15"), DBEditMIMed->text().trimmed().toUpper(), true, "DESC1");
    TakeMedicationPick(DBEditMIFormulation, "FORMULA", formula);
}

void TEMRForm::SpeedButtonMIBillingCodeClick()
{
    DBEditMIBillingCode->setFocus();
    EnsureRegisteredForm(14);
    if (!CodeList)
        return;
    if (CodeList->PickCode(DBEditMIBillingCode->text().trimmed(), 0) != 13)
        return;
    // PickCode returns a result instead of the code; the choice is read from the current record of
    // the shared code table, so nothing may move that table in between.
    TakeMedicationPick(DBEditMIBillingCode, "BILL_CODE",
                       Text(*PracticeData().Code, "CODE").trimmed());
}

void TEMRForm::TakeMedicationPick(QLineEdit *edit, const char *field,
                                  const std::optional<QString> &value)
{
    // No pick and no open edit are treated alike: a prescription opened read-only or while locked
    // keeps its value even if something was chosen.
    if (!value || !Editing(*TableMeds))
        return;
    Field(*TableMeds, field).SetAsString(*value);
    // For the medication code this setText fires textChanged, and DBEditMIMedChange then looks up
    // the name and the billing defaults. The record already holds the new code by then.
    edit->setText(*value);
}

void TEMRForm::SpeedButtonAdviseClick()
{
    if (!TableMeds->HasRecord())
        return;
    PanelExam->OpenExamPickList(QStringLiteral("ADVICE"), DBMemoMIAdvice, QStringLiteral("NOTES"), TableMeds,
                     -1);
}

// Saves in three stages, each of which can keep the panel open: the code is checked, the controls
// are written to the record, and the record is posted. A record that is not in edit skips the last
// two.
void TEMRForm::ButtonMIOKClick()
{
    if (!ValidateMedicationInput())
        return;
    if (Editing(*TableMeds)) {
        if (!DSMeds->WriteAll())
            return;
        TableMeds->Post();
    }
    MarkPatientChanged();
    SetPanel(PanelMeds);
}

void TEMRForm::ButtonMICancelClick()
{
    // Cleared before the panel changes, otherwise a new prescription without a code could not be
    // abandoned.
    LeaveHook = nullptr;
    if (Editing(*TableMeds))
        TableMeds->Cancel();
    SetPanel(PanelMeds);
}

// Saves the current prescription and starts the next without leaving the panel.
// EnterMedicationInput is therefore called directly, to refresh the labels and controls for the
// new row.
void TEMRForm::ButtonMINewClick()
{
    if (TableMeds->ReadOnly())
        return;
    if (Editing(*TableMeds)) {
        if (!ValidateMedicationInput() || !DSMeds->WriteAll())
            return;
        TableMeds->Post();
    }
    TableMeds->Insert();
    EnterMedicationInput();
}

void TEMRForm::ButtonMIDeleteClick()
{
    if (TranslatedMessageDlg(QStringLiteral("Delete record?"), mtConfirmation,
                             mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    LeaveHook = nullptr;
    // A row that was never posted is merely cancelled, as there is nothing stored to delete. For a
    // stored one an open edit is given up first, and the deletion then sets off the interaction
    // check through AfterDelete.
    if (TableMeds->State() == TDataSetState::Insert)
        TableMeds->Cancel();
    else if (TableMeds->HasRecord()) {
        if (Editing(*TableMeds))
            TableMeds->Cancel();
        TableMeds->Delete();
    }
    // Goes back to where the panel was opened from, or to the list if that is not known.
    // PreviousPanel is replaced after SetPanel, because its old value is the target.
    SetPanel(PreviousPanel ? PreviousPanel : PanelMeds);
    PreviousPanel = ReturnPanel;
    MarkPatientChanged();
}

void TEMRForm::ButtonMIPrintRxClick()
{
    // The print run gets a record number, so the input has to be stored first. Posting leaves
    // TableMeds on the same record, since DrugCheckInput restores the position, and RecNo is read
    // after that.
    if (Editing(*TableMeds)) {
        if (!DSMeds->WriteAll())
            return;
        TableMeds->Post();
    }
    const qint64 recno = TableMeds->RecNo();
    OpenCustomPrint(QStringLiteral("RX"),
                    [recno](TCustomPrintForm &print) { print.Run.SingleRecord = recno; });
    // Puts the prescription back into edit so that work can go on after printing. If someone else
    // has locked it meanwhile, it stays on display without being editable.
    if (TableMeds->HasRecord() && !TableMeds->ReadOnly()) {
        try {
            TableMeds->Edit();
        } catch (const ERecordLocked &) {
        }
    }
}

// Handles date keys for the three chronic date edits. False for other widgets, a read-only view or
// a missing record lets the event take its normal course.
bool TEMRForm::MedicationDateKey(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (!edit || (edit != DBEditCMed1 && edit != DBEditCMed2 && edit != DBEditCMed3)
        || TableMeds->ReadOnly() || !TableMeds->HasRecord())
        return false;
    return HandleDateKey(edit, event, *DSMeds, [this] {
        if (!Editing(*TableMeds))
            TableMeds->Edit();
    });
}

// Reacts to F5, Shift with Up or Down, and the characters plus and minus. True tells the event
// filter that the key is used up, so a plus or minus never lands in the date text; plain Up and
// Down are passed on.
bool EMRFormDetail::HandleDateKey(QLineEdit *edit, QEvent *event, TFieldBinder &binder,
                                  const std::function<void()> &prepare)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    const QString text = keyEvent->text();
    int key = keyEvent->key();
    const bool dateKey = key == Qt::Key_F5
                         || ((key == Qt::Key_Up || key == Qt::Key_Down)
                             && keyEvent->modifiers().testFlag(Qt::ShiftModifier))
                         || text == u"+" || text == u"-";
    if (!dateKey)
        return false;
    // The record must be in edit before the text changes, because the new date is written to it at
    // the end.
    prepare();
    try {
        if (text == u"+" || text == u"-") {
            QChar c = text.at(0);
            DateEditKeyPress(edit, c);
        } else {
            DateEditKeyDown(edit, key, keyEvent->modifiers());
        }
    } catch (const EConvertError &error) {
        // A mistyped date stays as typed, for mending.
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return true;
    }
    // The key changed the text, not the user: the binder takes it as typed.
    emit edit->textEdited(edit->text());
    binder.WriteAll();
    return true;
}

// Creates the buttons as children of the panel and stores each one in the form member its entry
// points to. The panel is also the context of the connections, so they end with it. The returned
// row has no parent until the caller adds it to a layout.
QHBoxLayout *EMRFormDetail::PanelButtonRow(QWidget *panel, const QList<TPanelButton> &buttons)
{
    auto *row = new QHBoxLayout;
    for (const TPanelButton &entry : buttons) {
        QPushButton *button = NamedButton(panel, entry.Name, QLatin1String(entry.Caption));
        *entry.Button = button;
        row->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, panel, entry.Click);
    }
    return row;
}

// Puts a caption and up to three controls on one grid line and moves on to the next. The first
// control is required and must already have a parent, which the caption label shares; a missing
// second one leaves its column empty.
void EMRFormDetail::TCaptionedLines::Add(const QString &caption, QWidget *a, QWidget *b,
                                         QWidget *c)
{
    m_grid->addWidget(new QLabel(caption, a->parentWidget()), m_row, 0);
    m_grid->addWidget(a, m_row, 1);
    if (b)
        m_grid->addWidget(b, m_row, 2);
    if (c)
        m_grid->addWidget(c, m_row, 3);
    ++m_row;
}

// Makes the calendar, plus and minus buttons for a date edit and returns them with the box that
// holds them. The handlers keep the edit and the binder by pointer, so the binder must outlive the
// edit, whose destruction ends the connections.
EMRFormDetail::TDateButtons EMRFormDetail::MakeDateButtons(QWidget *parent, const QString &name,
                                                           QLineEdit *edit, TFieldBinder &binder,
                                                           const std::function<bool()> &prepare)
{
    TDateButtons buttons;
    buttons.Box = new QWidget(parent);
    auto *row = new QHBoxLayout(buttons.Box);
    row->setContentsMargins(0, 0, 0, 0);
    const auto make = [&](const QString &objectName, const QString &text) {
        auto *button = new QToolButton(buttons.Box);
        button->setObjectName(objectName);
        button->setText(text);
        row->addWidget(button);
        return button;
    };
    buttons.Calendar = make(QStringLiteral("SpeedButton") + name, QStringLiteral("..."));
    buttons.Up = make(QStringLiteral("SpinButton") + name + QStringLiteral("Up"), QStringLiteral("+"));
    buttons.Down =
        make(QStringLiteral("SpinButton") + name + QStringLiteral("Down"), QStringLiteral("-"));
    TFieldBinder *bound = &binder;
    // The common frame of the three buttons: prepare, focus, move, write. It stops before touching
    // the text when prepare refuses, and writes nothing when the move reports false, so an
    // unchanged date does not alter the record.
    const auto change = [edit, bound, prepare](const std::function<bool()> &move) {
        if (!prepare())
            return;
        edit->setFocus();
        try {
            if (!move())
                return;
        } catch (const EConvertError &error) {
            // A mistyped date stays as typed, for mending.
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
            return;
        }
        // The button changed the text, not the user: the binder takes it as typed.
        emit edit->textEdited(edit->text());
        bound->WriteAll();
    };
    QObject::connect(buttons.Calendar, &QToolButton::clicked, edit, [edit, change] {
        // The calendar starts from the date in the edit and hands its choice back through the same
        // string. This move reports true in each case, so the text is written even if it is the
        // same as before.
        change([edit] {
            QString text = edit->text();
            PickDate(text);
            edit->setText(text);
            return true;
        });
    });
    // The day steps pass on their own result, which decides whether the changed text is written to
    // the record.
    QObject::connect(buttons.Up, &QToolButton::clicked, edit,
                     [edit, change] { change([edit] { return DateEditNextDay(edit); }); });
    QObject::connect(buttons.Down, &QToolButton::clicked, edit,
                     [edit, change] { change([edit] { return DateEditPrevDay(edit); }); });
    return buttons;
}
