/*
 * Edits one Medication row through controls bound by DSMeds, with pick lists, type-ahead and date
 * keys to help fill them. The constructor builds and wires the controls. Prepare puts the row into
 * edit and has EnterMedicationInput load labels and controls; Save and the buttons bring the input
 * back with WriteAll and then Post, in that order, since the fields get what was typed from
 * WriteAll. Picks and proposals are taken just while the row is in edit or insert. The medication
 * list is read through the cursor of TMedsPanel, whose events also run on each post here.
 */
#include "emr/medinputpanel.h"

#include "emr/emrvisitcontext.h"
#include "emr/exampanel.h"
#include "emr/emrformprivate.h"
#include "framework/autofill.h"

#include "data/datasetrules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "emr/medicationrules.h"
#include "emr/medspanel.h"
#include "framework/clearance.h"
#include "framework/codelist.h"
#include "framework/dateroutines.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/lookuplist.h"
#include "framework/medicationtexts.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "reports/customprintform.h"
#include "reports/customreportform.h"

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
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace EMRFormDetail;

namespace {

// A fresh lookup list of one type for one pick: the chosen row's field, or none.
std::optional<QString> PickLookupField(const QString &type, const QString &search, bool pickOnly,
                                       const char *field)
{
    // The value is read while the window still exists, because the table comes from it. A result
    // other than 13 gives nullopt, so a caller can tell a list that was left from a chosen row
    // whose field is blank, which comes back as an empty string.
    TLookupList *list = nullptr;
    CreateLocalisedForm(list);
    list->LookupType = type;
    list->SearchText = search;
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
    const QString value = chosen && chosen->HasRecord() ? Text(*chosen, field).trimmed() : QString();
    DiscardWindow(list);
    if (result != 13)
        return std::nullopt;
    return value;
}

// The items are the codes as stored, and DrawText changes only how they are painted, so a binding
// works with the code while the user sees its text. The blank first item lets a field be empty or
// be cleared again.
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
    // The style adds its frame and arrow to the widest text, so the minimum covers the whole box.
    // With texts of 40, 95 and 60 pixels, widest ends at 95 and the box gets 95 plus what the
    // style needs.
    QStyleOptionComboBox option;
    option.initFrom(combo);
    const QSize contents(widest, combo->fontMetrics().height());
    combo->setMinimumWidth(
        combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, combo).width());
    return combo;
}

} // namespace

// ---------------------------------------------------------------------------
// Building

TMedInputPanel::TMedInputPanel(TEMRVisitContext &form)
    : TEMRPanel(form, "PanelMedInput")
    , TableMeds(form.MedicationTable())
{
    // The prescription input.
    {
        QWidget *panel = this;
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
        // Dose and dispense type have separate code lists although both show DoseTypeText: TSP is
        // offered just for a dose, KIT just for a dispense.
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
        // Editable, so an interval between the offered ones can be typed. An interval other than
        // zero is shown in the grids in place of the frequency.
        DBComboBoxMIHours = Named<QComboBox>(panel, "DBComboBoxMIHours");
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
        // Supply and refill share this list of 0 to 30, then 60, 90 and 120; other numbers can be
        // typed.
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
        // Makes the row ready for the date buttons. False means that there is no row to change,
        // the view being read-only or empty; on true the row is in edit.
        const auto prepare = [this] {
            if (TableMeds->ReadOnly() || !TableMeds->HasRecord())
                return false;
            if (!Editing(*TableMeds))
                TableMeds->Edit();
            return true;
        };
        int line = 0;
        for (QLineEdit *edit : {DBEditCMed1, DBEditCMed2, DBEditCMed3}) {
            // mid(6) cuts off "DBEdit", so the buttons of DBEditCMed1 are named from CMed1. The
            // boxes go to rows 0, 1 and 2, which match the rows of the edits only while the loop
            // keeps this order.
            const TDateButtons dates = MakeDateButtons(
                chronic, edit->objectName().mid(6), edit, *DSMeds, prepare);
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
        // LoadAll and WriteAll work through these bindings, so an input control left out of the
        // list would neither show nor save its field.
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
             {&Button39, "Button39", "Insurance...", [this] { Form.InsuranceClick(); }}}));
        connect(SpeedButtonAdvise, &QToolButton::clicked, this,
                [this] { SpeedButtonAdviseClick(); });
        connect(SpeedButtonMIMeds, &QToolButton::clicked, this,
                [this] { SpeedButtonMIMedsClick(); });
        connect(SpeedButtonMIFormula, &QToolButton::clicked, this,
                [this] { SpeedButtonMIFormulaClick(); });
        connect(SpeedButtonMIBillingCode, &QToolButton::clicked, this,
                [this] { SpeedButtonMIBillingCodeClick(); });
        // textChanged also fires when the program sets the text, as TakeMedicationPick does, so
        // the name label follows a pick too. The two edits below use textEdited, which fires for
        // the user's typing alone.
        connect(DBEditMIMed, &QLineEdit::textChanged, this, [this] { DBEditMIMedChange(); });
        connect(DBEditMIFormulation, &QLineEdit::textEdited, this, [this] {
            // The key joins type 15 with the medication code, which keeps the proposals to that
            // medication: for the code abc it is "15,ABC".
            if (DBEditMIFormulation->hasFocus())
                AutoFillLookup(DBEditMIFormulation, PracticeData().Lookup,
                               QStringLiteral("15,") + DBEditMIMed->text().trimmed().toUpper(),
                               afRight, Form.CodeAutoFill());
        });
        connect(DBEditMIBillingCode, &QLineEdit::textEdited, this, [this] {
            if (DBEditMIBillingCode->hasFocus())
                AutoFillLookup(DBEditMIBillingCode, PracticeData().Code, QString(), afRight,
                               Form.CodeAutoFill());
        });
        const QList<std::pair<QLineEdit *, const char *>> typeAhead{
            {DBEditMIMed, "MED_CODE"}, {DBEditMIFormulation, "FORMULA"},
            {DBEditMIBillingCode, "BILL_CODE"}};
        for (const auto &[edit, name] : typeAhead) {
            const QString fieldName = QLatin1String(name);
            connect(edit, &QLineEdit::editingFinished, this, [this, fieldName] {
                // A proposal still open when the edit is left counts as accepted. It goes into the
                // field of the row, and LoadAll then brings it into the controls.
                if (Editing(*TableMeds) && Form.CodeAutoFill().PanelAutoFill->isVisible()) {
                    AutoFillAcceptField(*TableMeds, fieldName, Form.CodeAutoFill().PanelAutoFill);
                    DSMeds->LoadAll();
                }
            });
        }
        // The chronic dates: the common date keys, the row put into edit first.
        for (QLineEdit *edit : {DBEditCMed1, DBEditCMed2, DBEditCMed3})
            edit->installEventFilter(this);
    }
}

void TMedInputPanel::Prepare()
{
    // Noted on entry, because ButtonMIDeleteClick sets it again as the panel before once it has
    // changed panels.
    Form.SetReturnTarget(Form.PanelBefore());
    // A row already in edit or insert is left alone, which is how a new prescription or a refill
    // arrives from TMedsPanel. A locked row brings a message, and the panel is still filled but
    // the row is not in edit.
    if (TableMeds->HasRecord() && !Editing(*TableMeds) && !TableMeds->ReadOnly()) {
        try {
            TableMeds->Edit();
        } catch (const ERecordLocked &) {
            TranslatedMessageDlg(InUseMessage(), mtError, mbOK);
        }
    }
    EnterMedicationInput();
}

bool TMedInputPanel::Save()
{
    // With nothing in edit, as after OK or Cancel, there is nothing to keep and the answer is
    // true. When WriteAll fails the row stays in edit and unposted. Post runs the events of
    // TMedsPanel, which add the plan line of a new row and work out its CHRONIC flag.
    if (!Editing(*TableMeds))
        return true;
    if (!DSMeds->WriteAll())
        return false;
    TableMeds->Post();
    return true;
}

void TMedInputPanel::EnterMedicationInput()
{
    // This runs on entry and again after ButtonMINewClick inserts a row. Each label is therefore
    // set whether or not its source is found, or the text of the former row would stay.
    const QString code = TableMeds->HasRecord() ? Text(*TableMeds, "MED_CODE").trimmed() : QString();
    QString name;
    if (code.isEmpty()
        || !FindMedication(Form.Panel<TMedsPanel>("PanelMeds")->MedicationLookup(), code.toUpper(),
                           &name))
        name.clear();
    LabelMedication->setText(name);

    QString provider;
    const QString providerCode = TableMeds->HasRecord() ? Text(*TableMeds, "PROVIDER").trimmed()
                                                        : QString();
    // IsEmployeeCode has to be asked first, as the name is read from EmployeeLookup right after
    // it. The label reads "LASTNAME, FIRSTNAME MIDDLE" and is blank for an unknown code.
    if (Form.IsEmployeeCode(providerCode))
        provider = Text(*Form.EmployeeLookup(), "LASTNAME").trimmed() + QStringLiteral(", ")
                   + Text(*Form.EmployeeLookup(), "FIRSTNAME").trimmed() + u' '
                   + Text(*Form.EmployeeLookup(), "MIDDLE").trimmed();
    LabelMedsProvider->setText(provider);

    QString weight;
    // A weight of 0.001 or less counts as not recorded: 0 goes to the other branch, 5.5 is shown
    // as the weight of this visit.
    if (Form.VisitTable()->HasRecord()
        && std::fabs(Field(*Form.VisitTable(), "WT_KGS").AsFloat()) > 0.001) {
        weight = VisitWeightText(*Form.VisitTable());
    } else {
        // A cursor of its own searches the patient's visits, so the visit on the screen keeps its
        // place. The range needs the PATIENT index set before it. An older weight follows "(Not
        // Recorded)" with its date; when no visit was weighed, that text stands alone.
        TTable visits;
        CloneTableSettings(visits, *PracticeData().Visit);
        visits.SetIndexName(QStringLiteral("PATIENT"));
        visits.Open();
        const QString patient = Form.PatientCode().trimmed();
        visits.SetRange({patient}, {patient});
        weight = TranslateText(QStringLiteral("(Not Recorded)")) + LatestWeightText(visits);
    }
    LabelPatientWeight->setText(weight);
    DSMeds->LoadAll();
}


// ---------------------------------------------------------------------------
// The input panel

bool TMedInputPanel::ValidateMedicationInput()
{
    // The check reads the edit and not the field, so it can run before WriteAll. On failure the
    // focus returns to the code and the caller must stop. For a new row TMedsPanel also makes this
    // check the condition for leaving the panel.
    const QString code = DBEditMIMed->text().trimmed();
    if (code.isEmpty()) {
        TranslatedMessageDlg(QStringLiteral("A medication code is required for new medications."),
                             mtWarning, mbOK);
        DBEditMIMed->setFocus();
        return false;
    }
    if (!FindMedication(Form.Panel<TMedsPanel>("PanelMeds")->MedicationLookup(), code)) {
        TranslatedMessageDlg(code + TranslateText(QStringLiteral(" is not a valid medication code.")),
                             mtWarning, mbOK);
        DBEditMIMed->setFocus();
        return false;
    }
    return true;
}

void TMedInputPanel::DBEditMIMedChange()
{
    // Proposals open only while the focus is here; a text set from elsewhere just updates the
    // label and the billing proposal.
    if (DBEditMIMed->hasFocus())
        AutoFillLookup(DBEditMIMed, PracticeData().Lookup, QStringLiteral("14"), afRight,
                       Form.CodeAutoFill());
    const QString code = DBEditMIMed->text().trimmed().toUpper();
    QString name;
    if (!FindMedication(Form.Panel<TMedsPanel>("PanelMeds")->MedicationLookup(), code, &name))
        name.clear();
    LabelMedication->setText(name);
    // Billing code and advice are proposed only for a row in edit that has a medication code and
    // no billing code, so a billing code typed or stored before is not replaced.
    if (code.isEmpty() || !Editing(*TableMeds) || !DBEditMIBillingCode->text().trimmed().isEmpty())
        return;
    // The separate cursor keeps the shared Code table in its place. Without a match on MED_CODE1,
    // billing code and advice stay as they are.
    TTable codes;
    CloneTableSettings(codes, *PracticeData().Code);
    codes.SetIndexName(QStringLiteral("MED_CODE1"));
    codes.Open();
    if (!codes.FindKey({code}))
        return;
    const QString billingCode = Text(codes, "CODE").trimmed();
    const QString advice = Text(codes, "NOTES");
    // The values go into the row and into the controls, or a later WriteAll would put the old
    // contents of the controls back over the fields. The blockers keep the controls from reporting
    // an input that the user did not make.
    Field(*TableMeds, "BILL_CODE").SetAsString(billingCode);
    Field(*TableMeds, "NOTES").SetAsString(advice);
    const QSignalBlocker b1(DBEditMIBillingCode);
    const QSignalBlocker b2(DBMemoMIAdvice);
    DBEditMIBillingCode->setText(billingCode);
    DBMemoMIAdvice->setPlainText(advice);
}

void TMedInputPanel::SpeedButtonMIMedsClick()
{
    DBEditMIMed->setFocus();
    // The pick comes back through TakeMedicationPick, whose setText runs DBEditMIMedChange and so
    // brings the name and the billing proposal along. The list keeps its editing buttons here.
    const std::optional<QString> code =
        PickLookupField(QStringLiteral("14"), DBEditMIMed->text().trimmed(), false, "CODE");
    TakeMedicationPick(DBEditMIMed, "MED_CODE", code);
}

void TMedInputPanel::SpeedButtonMIFormulaClick()
{
    DBEditMIFormulation->setFocus();
    // The list is searched with the medication code, not with the formulation typed so far. The
    // field takes the text DESC1 and no code, and this list is for choosing only.
    const std::optional<QString> formula = PickLookupField(
        QStringLiteral("15"), DBEditMIMed->text().trimmed().toUpper(), true, "DESC1");
    TakeMedicationPick(DBEditMIFormulation, "FORMULA", formula);
}

void TMedInputPanel::SpeedButtonMIBillingCodeClick()
{
    DBEditMIBillingCode->setFocus();
    // CodeList is a shared window; when it is not there after this call, the click does nothing.
    // The chosen code is read from the shared Code table, so nothing may move that table between
    // PickCode and the read.
    EnsureRegisteredForm(14);
    if (!CodeList)
        return;
    if (CodeList->PickCode(DBEditMIBillingCode->text().trimmed(), 0) != 13)
        return;
    TakeMedicationPick(DBEditMIBillingCode, "BILL_CODE",
                       Text(*PracticeData().Code, "CODE").trimmed());
}

void TMedInputPanel::TakeMedicationPick(QLineEdit *edit, const char *field,
                                  const std::optional<QString> &value)
{
    // Nothing is taken when the list was left without a choice or the row is not in edit. The
    // field is written before the edit, so that the row already holds the new code when setText
    // runs DBEditMIMedChange.
    if (!value || !Editing(*TableMeds))
        return;
    Field(*TableMeds, field).SetAsString(*value);
    edit->setText(*value);
}

void TMedInputPanel::SpeedButtonAdviseClick()
{
    if (!TableMeds->HasRecord())
        return;
    Form.Panel<TExamPanel>("PanelExam")
        ->OpenExamPickList(QStringLiteral("ADVICE"), DBMemoMIAdvice, QStringLiteral("NOTES"),
                           TableMeds, -1);
}

void TMedInputPanel::ButtonMIOKClick()
{
    // The code is checked even when the row is not in edit. When WriteAll fails the panel does not
    // change, and the user keeps the input. Once the list shows, the row is posted and Save finds
    // nothing left to write.
    if (!ValidateMedicationInput())
        return;
    if (Editing(*TableMeds)) {
        if (!DSMeds->WriteAll())
            return;
        TableMeds->Post();
    }
    Form.MarkPatientChanged();
    Form.ShowPanelNamed("PanelMeds");
}

void TMedInputPanel::ButtonMICancelClick()
{
    // The hook set for a new row asks for a valid code and would hold the user here with an
    // abandoned row, so it goes first. Cancel also comes before the change of panel, because Save
    // posts a row that is still in edit.
    Form.SetLeaveHook(nullptr);
    if (Editing(*TableMeds))
        TableMeds->Cancel();
    Form.ShowPanelNamed("PanelMeds");
}

void TMedInputPanel::ButtonMINewClick()
{
    if (TableMeds->ReadOnly())
        return;
    // The row in hand is finished before the next one starts; if its code is not valid or WriteAll
    // fails, no row is inserted. Insert gives the new row its patient, date and provider through
    // TableMedsNewRecord, and EnterMedicationInput then replaces what the panel showed.
    if (Editing(*TableMeds)) {
        if (!ValidateMedicationInput() || !DSMeds->WriteAll())
            return;
        TableMeds->Post();
    }
    TableMeds->Insert();
    EnterMedicationInput();
}

void TMedInputPanel::ButtonMIDeleteClick()
{
    if (TranslatedMessageDlg(QStringLiteral("Delete record?"), mtConfirmation,
                             mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    // A row that is being deleted needs no valid code, so the hook must not be asked.
    Form.SetLeaveHook(nullptr);
    // A row being inserted is not stored yet, so Cancel is all the deletion it needs. A stored row
    // in edit first drops its changes and is then deleted, which runs the interaction check again
    // through AfterDelete.
    if (TableMeds->State() == TDataSetState::Insert)
        TableMeds->Cancel();
    else if (TableMeds->HasRecord()) {
        if (Editing(*TableMeds))
            TableMeds->Cancel();
        TableMeds->Delete();
    }
    // The medication list stands in when there is no panel before. SetPanelBefore follows
    // ShowPanel, so that the target noted in Prepare is the one that stands.
    Form.ShowPanel(Form.PanelBefore() ? Form.PanelBefore() : Form.Panel<TMedsPanel>("PanelMeds"));
    Form.SetPanelBefore(Form.ReturnTarget());
    Form.MarkPatientChanged();
}

void TMedInputPanel::ButtonMIPrintRxClick()
{
    // The print gets a record number and not the input, so the row is stored first, and a failing
    // WriteAll ends the print. The number is taken after Post, when a new row has its place in the
    // table.
    if (Editing(*TableMeds)) {
        if (!DSMeds->WriteAll())
            return;
        TableMeds->Post();
    }
    const qint64 recno = TableMeds->RecNo();
    OpenCustomPrint(QStringLiteral("RX"),
                    [recno](TCustomPrintForm &print) { print.Run.SingleRecord = recno; });
    // The post ended the edit, so the row goes back into it for further typing. A locked row is
    // passed over without a message and is then shown but not in edit.
    if (TableMeds->HasRecord() && !TableMeds->ReadOnly()) {
        try {
            TableMeds->Edit();
        } catch (const ERecordLocked &) {
        }
    }
}

bool TMedInputPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Date keys are tried first; F5 in a code edit then does the same as the button beside it.
    // True keeps the key from the edit, and what is not handled goes on to TEMRPanel.
    if (MedicationDateKey(watched, event))
        return true;
    if (IsF5(event)) {
        if (watched == DBEditMIMed) {
            SpeedButtonMIMedsClick();
            return true;
        }
        if (watched == DBEditMIFormulation) {
            SpeedButtonMIFormulaClick();
            return true;
        }
        if (watched == DBEditMIBillingCode) {
            SpeedButtonMIBillingCodeClick();
            return true;
        }
    }
    return TEMRPanel::eventFilter(watched, event);
}

bool TMedInputPanel::MedicationDateKey(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    // Only the three chronic dates are handled, and only with a row that can be changed. The edit
    // is started by the function given to HandleDateKey, so this method does not start one for
    // each key that passes.
    if (!edit || (edit != DBEditCMed1 && edit != DBEditCMed2 && edit != DBEditCMed3)
        || TableMeds->ReadOnly() || !TableMeds->HasRecord())
        return false;
    return HandleDateKey(edit, event, *DSMeds, [this] {
        if (!Editing(*TableMeds))
            TableMeds->Edit();
    });
}

