/*
 * Builds the vital signs panel of a visit and keeps its paired units, BMI and growth percentiles
 * in step. The edits are bound to the visit table's fields; typing in one of a pair writes the
 * converted value to the field of the other, while m_typedEdit tells typing from text set by code.
 * Enter registers SaveVitals as the hook run on leaving the panel and resets the changed flag that
 * decides whether the row is posted. The conversions themselves come from Vitals.
 */
#include "emr/vitalspanel.h"

#include "emr/emrvisitcontext.h"
#include "emr/checkinpanel.h"
#include "emr/exampanel.h"
#include "emr/guidancepanel.h"
#include "emr/emrformprivate.h"

#include "data/engine/table.h"
#include "data/globals.h"
#include "data/views/fieldbinder.h"
#include "emr/bpform.h"
#include "emr/emrclock.h"
#include "emr/growthpercentiles.h"
#include "emr/vitalsrules.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/textroutines.h"
#include "reports/customreportform.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace EMRFormDetail;

namespace {

// An unknown or blank code gives an empty string. The words are returned in English and translated
// by CodeCombo when they are drawn.
QString TemperatureMethodText(const QString &code)
{
    static const QHash<QString, QString> words{
        {QStringLiteral("O"), QStringLiteral("Orally")},
        {QStringLiteral("R"), QStringLiteral("Rectally")},
        {QStringLiteral("A"), QStringLiteral("Axillary")},
        {QStringLiteral("T"), QStringLiteral("Tympanic")},
        {QStringLiteral("F"), QStringLiteral("Forehead Strip")}};
    return words.value(code.trimmed());
}

// The items hold the bare codes and DrawText changes just what is painted, so code working with
// the item text sees "O", not "Orally". The empty first item lets the field be left blank. The
// function pointer is captured by value, as the drawing happens long after this call.
TDrawnListBox *CodeCombo(QWidget *parent, const char *name, const QStringList &codes,
                         QString (*word)(const QString &))
{
    auto *combo = new TDrawnListBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->addItem(QString());
    combo->addItems(codes);
    combo->DrawText = [word](int, const QString &code) { return TranslateText(word(code)); };
    return combo;
}

QLineEdit *IndexedEdit(QWidget *parent, const QString &name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

double EditNumber(const QLineEdit *edit)
{
    return TextToFloat(edit->text().trimmed());
}

} // namespace

TVitalsPanel::TVitalsPanel(TEMRVisitContext &form)
    : TEMRPanel(form, "PanelVitals")
{
    QWidget *panel = this;
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *columns = new QHBoxLayout;
    layout->addLayout(columns, 1);
    auto *left = new QGridLayout;
    auto *right = new QVBoxLayout;
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    DBEditVitalHeightInch = Named<QLineEdit>(panel, "DBEditVitalHeightInch");
    DBEditVitalHeightCm = Named<QLineEdit>(panel, "DBEditVitalHeightCm");
    LabelHeightPct = Named<QLabel>(panel, "LabelHeightPct");
    DBEditVitalWeightLbs = Named<QLineEdit>(panel, "DBEditVitalWeightLbs");
    DBEditVitalWeightOzs = Named<QLineEdit>(panel, "DBEditVitalWeightOzs");
    DBEditVitalWeightKgs = Named<QLineEdit>(panel, "DBEditVitalWeightKgs");
    LabelWeightPct = Named<QLabel>(panel, "LabelWeightPct");
    // Parent of the head circumference edits and label, so that Enter can show or hide the whole
    // group with one call.
    PanelHC = Named<QWidget>(panel, "PanelHC");
    DBEditVitalHCInch = Named<QLineEdit>(PanelHC, "DBEditVitalHCInch");
    DBEditVitalHCCm = Named<QLineEdit>(PanelHC, "DBEditVitalHCCm");
    LabelHCPct = Named<QLabel>(PanelHC, "LabelHCPct");
    DBEditVitalTempF = Named<QLineEdit>(panel, "DBEditVitalTempF");
    DBEditVitalTempC = Named<QLineEdit>(panel, "DBEditVitalTempC");
    DBComboBoxVisitTemp = CodeCombo(panel, "DBComboBoxVisitTemp",
                                    {QStringLiteral("O"), QStringLiteral("R"), QStringLiteral("A"),
                                     QStringLiteral("T"), QStringLiteral("F")},
                                    TemperatureMethodText);
    DBEditVitalPulse = Named<QLineEdit>(panel, "DBEditVitalPulse");
    DBEditVitalResp = Named<QLineEdit>(panel, "DBEditVitalResp");
    DBEditVitalBPSyst = Named<QLineEdit>(panel, "DBEditVitalBPSyst");
    DBEditVitalBPDias = Named<QLineEdit>(panel, "DBEditVitalBPDias");
    DBComboBox15 = CodeCombo(panel, "DBComboBox15",
                             {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")},
                             BPPositionText);
    DBComboBox16 = CodeCombo(panel, "DBComboBox16",
                             {QStringLiteral("RA"), QStringLiteral("LA"), QStringLiteral("RL"),
                              QStringLiteral("LL")},
                             BPLocationText);
    SpeedButtonBP = NamedToolButton(panel, "SpeedButtonBP", QStringLiteral("..."),
                                    QStringLiteral("Record additional BP"));
    LabelBMI = Named<QLabel>(panel, "LabelBMI");
    LabelRecordedBy = Named<QLabel>(panel, "LabelRecordedBy");

    auto *hcLayout = new QHBoxLayout(PanelHC);
    hcLayout->setContentsMargins(0, 0, 0, 0);
    hcLayout->addWidget(new QLabel(QStringLiteral("Head Circ."), PanelHC));
    hcLayout->addWidget(DBEditVitalHCInch);
    hcLayout->addWidget(new QLabel(QStringLiteral("in"), PanelHC));
    hcLayout->addWidget(DBEditVitalHCCm);
    hcLayout->addWidget(new QLabel(QStringLiteral("cm"), PanelHC));
    hcLayout->addWidget(LabelHCPct);

    TCaptionedLines lines(left);
    lines.Add(QStringLiteral("Height (in / cm)"), DBEditVitalHeightInch, DBEditVitalHeightCm,
              LabelHeightPct);
    lines.Add(QStringLiteral("Weight (lbs / oz)"), DBEditVitalWeightLbs, DBEditVitalWeightOzs);
    lines.Add(QStringLiteral("Weight (kg)"), DBEditVitalWeightKgs, LabelWeightPct);
    // This row bypasses Add, since PanelHC spans all four columns; Row() is advanced by hand so
    // that the next line goes below it.
    left->addWidget(PanelHC, lines.Row()++, 0, 1, 4);
    lines.Add(QStringLiteral("Body Mass Index:"), LabelBMI);
    lines.Add(QStringLiteral("Temp. (F / C)"), DBEditVitalTempF, DBEditVitalTempC);
    lines.Add(QStringLiteral("Method Taken"), DBComboBoxVisitTemp);
    lines.Add(QStringLiteral("Pulse / Resp."), DBEditVitalPulse, DBEditVitalResp);
    lines.Add(QStringLiteral("BP (Syst. / Dias.)"), DBEditVitalBPSyst, DBEditVitalBPDias,
              SpeedButtonBP);
    lines.Add(QStringLiteral("Position / Location"), DBComboBox15, DBComboBox16);
    lines.Add(QStringLiteral("Recorded By"), LabelRecordedBy);

    auto *oximetry = new QGroupBox(QStringLiteral("Pulse Oximetry"), panel);
    oximetry->setObjectName(QStringLiteral("GroupBoxPulseOx"));
    auto *oxGrid = new QGridLayout(oximetry);
    const QStringList titles{QStringLiteral("O2 Sat."), QStringLiteral("%O2 Inhaled"),
                             QStringLiteral("Time"), QStringLiteral("Treated"),
                             QStringLiteral("Resp."), QStringLiteral("Pulse")};
    for (int c = 0; c < titles.size(); ++c)
        oxGrid->addWidget(new QLabel(titles.at(c), oximetry), 0, c);
    for (int r = 0; r < 4; ++r) {
        // The arrays count from 0, while object names and table fields count from 1. n also serves
        // as the grid row, because row 0 holds the titles: r = 0 gives DBEditPoSat1 in row 1.
        const int n = r + 1;
        DBEditPoSat[size_t(r)] = IndexedEdit(oximetry, QStringLiteral("DBEditPoSat%1").arg(n));
        DBEditPoInh[size_t(r)] = IndexedEdit(oximetry, QStringLiteral("DBEditPoInh%1").arg(n));
        DBEditPoTime[size_t(r)] = IndexedEdit(oximetry, QStringLiteral("DBEditPoTime%1").arg(n));
        DBCheckBoxPoTreat[size_t(r)] = new QCheckBox(oximetry);
        DBCheckBoxPoTreat[size_t(r)]->setObjectName(QStringLiteral("DBCheckBoxPoTreat%1").arg(n));
        DBEditPoResp[size_t(r)] = IndexedEdit(oximetry, QStringLiteral("DBEditPoResp%1").arg(n));
        DBEditPoPulse[size_t(r)] = IndexedEdit(oximetry, QStringLiteral("DBEditPoPulse%1").arg(n));
        const QList<QWidget *> row{DBEditPoSat[size_t(r)],  DBEditPoInh[size_t(r)],
                                   DBEditPoTime[size_t(r)], DBCheckBoxPoTreat[size_t(r)],
                                   DBEditPoResp[size_t(r)], DBEditPoPulse[size_t(r)]};
        for (int c = 0; c < row.size(); ++c)
            oxGrid->addWidget(row.at(c), n, c);
    }
    right->addWidget(oximetry);
    auto *complaint = new QHBoxLayout;
    complaint->addWidget(new QLabel(QStringLiteral("Chief Complaint"), panel), 1);
    auto *pickList = NamedToolButton(panel, "SpeedButtonVitalsComplaint", QStringLiteral("..."),
                                     QStringLiteral("Chief Complaint Pick List"));
    complaint->addWidget(pickList);
    right->addLayout(complaint);
    // The pick list is the exam panel's, as on the check-in panel.
    connect(pickList, &QToolButton::clicked, this,
            [this] { Form.Panel<TCheckInPanel>("PanelCheckIn")->SpeedButtonCIZoomNoteClick(); });
    DBMemoVitalsComplaint = Named<QPlainTextEdit>(panel, "DBMemoVitalsComplaint");
    right->addWidget(DBMemoVitalsComplaint, 1);

    // The other panels are looked up inside the lambdas, at the click, so they need not exist yet
    // while this panel is being built.
    layout->addLayout(PanelButtonRow(
        panel, {{&ButtonAGuide, "ButtonAGuide", "Anticipatory &Guidance...",
                 [this] { Form.Panel<TGuidancePanel>("PanelGuidance")->ButtonAGuideClick(); }},
                {&ButtonExam, "ButtonExam", "HPI/ROS/E&xam...",
                 [this] { Form.Panel<TExamPanel>("PanelExam")->ButtonPhysicalExamClick(); }},
                {&ButtonPlan, "ButtonPlan", "A&ssessment, Plan, and Billing...",
                 [this] { Form.ButtonAssessmentClick(); }},
                {&ButtonVitalsOK, "ButtonVitalsOK", "&OK", [this] { ButtonVitalsOKClick(); }},
                {&ButtonVitalsCancel, "ButtonVitalsCancel", "&Cancel",
                 [this] { ButtonVitalsCancelClick(); }}}));
    connect(SpeedButtonBP, &QToolButton::clicked, this, [this] { SpeedButtonBPClick(); });
    // Comes last because BindVisit uses the edits, combos and oximetry arrays created above.
    BindVisit(*Form.VisitBinder());
}

// Ties each input to its field, then connects the signals that drive conversions, labels, oximetry
// defaults and the changed flag. It is called from the constructor; a second call would connect
// the same signals again and run each handler twice.
void TVitalsPanel::BindVisit(TFieldBinder &binder)
{
    const QList<std::pair<QWidget *, const char *>> bound{
        {DBEditVitalHeightInch, "HT_IN"}, {DBEditVitalHeightCm, "HT_CM"},
        {DBEditVitalWeightLbs, "WT_LBS"}, {DBEditVitalWeightOzs, "WT_OZS"},
        {DBEditVitalWeightKgs, "WT_KGS"}, {DBEditVitalHCInch, "HC_IN"},
        {DBEditVitalHCCm, "HC_CM"},       {DBEditVitalTempF, "TEMP_F"},
        {DBEditVitalTempC, "TEMP_C"},     {DBComboBoxVisitTemp, "TEMP_METH"},
        {DBEditVitalPulse, "PULSE"},      {DBEditVitalResp, "RESP"},
        {DBEditVitalBPSyst, "BP_SYST"},   {DBEditVitalBPDias, "BP_DIAS"},
        {DBComboBox15, "BP_METH"},        {DBComboBox16, "BP_LOC"},
        {DBMemoVitalsComplaint, "COMPLAINT"}};
    for (const auto &[widget, field] : bound)
        binder.Bind(widget, QLatin1String(field));
    for (int r = 0; r < 4; ++r) {
        // Must match the table's field names: the first reading uses PO1_SAT, PO1_INH and so on,
        // the fourth PO4_SAT.
        const QString prefix = QStringLiteral("PO%1_").arg(r + 1);
        binder.Bind(DBEditPoSat[size_t(r)], prefix + QStringLiteral("SAT"));
        binder.Bind(DBEditPoInh[size_t(r)], prefix + QStringLiteral("INH"));
        binder.Bind(DBEditPoTime[size_t(r)], prefix + QStringLiteral("TIME"));
        binder.Bind(DBCheckBoxPoTreat[size_t(r)], prefix + QStringLiteral("TREAT"));
        binder.Bind(DBEditPoResp[size_t(r)], prefix + QStringLiteral("RESP"));
        binder.Bind(DBEditPoPulse[size_t(r)], prefix + QStringLiteral("PULSE"));
    }

    // Every change refreshes the labels; only typing converts into the other unit.
    const QList<std::pair<QLineEdit *, void (TVitalsPanel::*)()>> handlers{
        {DBEditVitalHeightInch, &TVitalsPanel::DBEditVitalHeightInchChange},
        {DBEditVitalHeightCm, &TVitalsPanel::DBEditVitalHeightCmChange},
        {DBEditVitalWeightLbs, &TVitalsPanel::DBEditVitalWeightLbsChange},
        {DBEditVitalWeightOzs, &TVitalsPanel::DBEditVitalWeightOzsChange},
        {DBEditVitalWeightKgs, &TVitalsPanel::DBEditVitalWeightKgsChange},
        {DBEditVitalHCInch, &TVitalsPanel::DBEditVitalHCInchChange},
        {DBEditVitalHCCm, &TVitalsPanel::DBEditVitalHCCmChange},
        {DBEditVitalTempF, &TVitalsPanel::DBEditVitalTempFChange},
        {DBEditVitalTempC, &TVitalsPanel::DBEditVitalTempCChange}};
    for (const auto &[edit, handler] : handlers) {
        // Plain copies for the lambdas to capture by value: the list they come from is gone when
        // the signals fire, and structured bindings cannot be captured before C++20.
        QLineEdit *source = edit;
        auto method = handler;
        // textChanged fires for typing and for setText alike. A keystroke thus runs the handler
        // twice, but m_typedEdit is set in the textEdited run alone, so the value is converted
        // once.
        connect(source, &QLineEdit::textChanged, this, [this, method] { (this->*method)(); });
        connect(source, &QLineEdit::textEdited, this, [this, source, method] {
            // Set just for the length of the handler. If the converted value appears in the paired
            // edit meanwhile, that edit's handler finds another edit named here and does not
            // convert back, which would overwrite the figure being typed with a rounded one.
            m_typedEdit = source;
            (this->*method)();
            m_typedEdit = nullptr;
        });
    }
    for (int r = 0; r < 4; ++r) {
        const int reading = r + 1;
        // Connected to textEdited, which setText does not raise, so loading a stored visit does
        // not fill in a time. The reading is passed counted from 1.
        for (QLineEdit *edit : {DBEditPoSat[size_t(r)], DBEditPoInh[size_t(r)]})
            connect(edit, &QLineEdit::textEdited, this,
                    [this, reading] { DBEditPoSatChange(reading); });
    }
    // Other panels work on the same visit table, so a field change counts as a change of the
    // vitals just while this panel is the one shown.
    connect(Form.VisitTable(), &TTable::FieldValueChanged, this, [this] {
        if (Form.ShownPanel() == this)
            Form.SetVitalsChanged(true);
    });
}

// ---------------------------------------------------------------------------
// Entering and leaving

double TVitalsPanel::VisitAgeMonths() const
{
    return Vitals::AgeInMonths(Form.PatientAge().Years, Form.PatientAge().Months,
                               Form.PatientAge().Days);
}

void TVitalsPanel::Prepare()
{
    Form.SetNavButtonDown(3, true);
    TTable &visit = *Form.VisitTable();
    // The first user to open the panel on an editable visit with nobody recorded is entered as the
    // recorder. A name already there is kept at this point; SaveVitals replaces it when something
    // was changed.
    if (Form.VisitWritable() && Form.VisitEditing() && Text(visit, "VITALS").trimmed().isEmpty()) {
        Field(visit, "VITALS").SetAsString(CurrentEmployee);
        // Post stores the name at once, and Edit puts the row back into the state in which the
        // panel's inputs can write to it.
        visit.Post();
        visit.Edit();
    }
    Enter();
}

void TVitalsPanel::Enter()
{
    Form.SetLeaveHook([this] { return SaveVitals(); });
    // Head circumference is offered up to the third birthday: a child of 2 years and 11 months has
    // the row, one of exactly 3 years does not.
    PanelHC->setVisible(Form.PatientAge().Years < 3);
    // Called directly to fill the BMI and percentile labels for the visit at hand. No edit is
    // marked as typed here, so these calls convert nothing and leave the row unchanged.
    DBEditVitalHeightCmChange();
    DBEditVitalHCCmChange();
    DBEditVitalWeightKgsChange();
    LabelRecordedBy->setText(Text(*Form.VisitTable(), "VITALS_STR"));
    // Cleared after the steps above, and after the recorder entered by Prepare, so that what
    // counts as a change is what happens from here on.
    Form.SetVitalsChanged(false);
    DBMemoVitalsComplaint->setFocus();
}

bool TVitalsPanel::SaveVitals()
{
    if (!Form.VisitWritable() || !Form.VisitEditing())
        return true;
    // Comes before the flag is read: moving the typed text into the fields can itself raise
    // FieldValueChanged and so set the flag.
    if (!Form.VisitBinder()->WriteAll())
        return true;
    if (Form.VitalsChanged()) {
        // Whoever changed the vitals last becomes the recorder. An unchanged visit skips this
        // block, so merely looking at the panel does not replace the name.
        Field(*Form.VisitTable(), "VITALS").SetAsString(CurrentEmployee);
        Form.VisitTable()->Post();
        // Post ends the edit, so the row is put back into edit and held again for whatever panel
        // comes next.
        Form.VisitTable()->Edit();
        Form.HoldVisitRow();
    }
    Form.SetVitalsChanged(false);
    return true;
}

// Does no saving of its own; that is the task of SaveVitals, the leave hook set in Enter.
void TVitalsPanel::ButtonVitalsOKClick()
{
    Form.SpeedButtonCheckInClick();
}

// The order matters: the row is cancelled first, the inputs are then reloaded from it, and the
// flag is cleared after both, since either may touch the fields. With the flag down, SaveVitals
// finds nothing to post when the panel is left.
void TVitalsPanel::ButtonVitalsCancelClick()
{
    if (Form.VisitEditing())
        Form.VisitTable()->Cancel();
    // What was typed goes with the cancelled row.
    Form.VisitBinder()->LoadAll();
    Form.SetVitalsChanged(false);
    Form.SpeedButtonCheckInClick();
}

void TVitalsPanel::SpeedButtonBPClick()
{
    if (Form.VisitEditing()) {
        // The readings typed so far are written and posted before the other window opens, as it
        // works on the same visit table.
        Form.VisitBinder()->WriteAll();
        Form.VisitTable()->Post();
        // Editing resumes when the visit may be written; otherwise the row stays posted and the
        // window opens on it as it is.
        if (Form.VisitWritable()) {
            Form.VisitTable()->Edit();
            Form.HoldVisitRow();
        }
    }
    auto form = FreshLocalisedWindow<TBPForm>();
    form->SetVisitTable(Form.VisitTable());
    Form.RunModal(*form);
}

// ---------------------------------------------------------------------------
// Conversions and labels

bool TVitalsPanel::ConvertsFrom(QLineEdit *edit) const
{
    // True just while the user is typing in this very edit and the visit may be changed; handlers
    // called by Enter or by setText get false.
    return m_typedEdit == edit && Form.VisitWritable();
}

// Puts the row into edit first if need be, as a value cannot be assigned to a field of a row that
// is merely being browsed.
void TVitalsPanel::SetVisitNumber(const char *field, double value)
{
    if (!Form.VisitEditing())
        Form.VisitTable()->Edit();
    Field(*Form.VisitTable(), field).SetAsFloat(value);
}

// Has no label to refresh: BMI and height percentile are worked out from the centimetres, in the
// handler of that edit.
void TVitalsPanel::DBEditVitalHeightInchChange()
{
    if (ConvertsFrom(DBEditVitalHeightInch))
        SetVisitNumber("HT_CM", Vitals::InchesToCm(EditNumber(DBEditVitalHeightInch)));
}

void TVitalsPanel::DBEditVitalHeightCmChange()
{
    // BMI is taken from the metric edits, so a height typed in inches reaches it by way of the
    // converted centimetres.
    LabelBMI->setText(Vitals::BMIText(DBEditVitalHeightCm->text(), DBEditVitalWeightKgs->text()));
    const double cm = EditNumber(DBEditVitalHeightCm);
    if (ConvertsFrom(DBEditVitalHeightCm))
        SetVisitNumber("HT_IN", Vitals::CmToInches(cm));
    // BMI needs nothing but the two texts, while the percentile also needs the patient and chart
    // tables, so a closed visit table ends the work here.
    if (!Form.VisitTable()->Active())
        return;
    // A height of 0.01 or less counts as not measured; the condition is passed on so that
    // ShowPercentile can treat that case.
    ShowPercentile(LabelHeightPct, cm > 0.01, StatureForAgePercentile, *Form.ChartTable(),
                   *Form.PatientTable(), VisitAgeMonths(), cm);
}

void TVitalsPanel::DBEditVitalWeightLbsChange()
{
    // Both edits are read whichever of the two was typed in, because the kilograms depend on their
    // sum: 7 lbs and 8 oz make 7.5 pounds, about 3.4 kg.
    if (ConvertsFrom(DBEditVitalWeightLbs))
        SetVisitNumber("WT_KGS", Vitals::PoundsToKg(EditNumber(DBEditVitalWeightLbs),
                                                    EditNumber(DBEditVitalWeightOzs)));
}

void TVitalsPanel::DBEditVitalWeightOzsChange()
{
    if (ConvertsFrom(DBEditVitalWeightOzs))
        SetVisitNumber("WT_KGS", Vitals::PoundsToKg(EditNumber(DBEditVitalWeightLbs),
                                                    EditNumber(DBEditVitalWeightOzs)));
}

void TVitalsPanel::DBEditVitalWeightKgsChange()
{
    LabelBMI->setText(Vitals::BMIText(DBEditVitalHeightCm->text(), DBEditVitalWeightKgs->text()));
    // Read once, before the two writes below, so pounds and ounces are split from the same figure
    // even if a write refreshes the edits.
    const double kg = EditNumber(DBEditVitalWeightKgs);
    if (ConvertsFrom(DBEditVitalWeightKgs)) {
        const Vitals::TPoundsOunces split = Vitals::KgToPounds(kg);
        SetVisitNumber("WT_LBS", split.Pounds);
        SetVisitNumber("WT_OZS", split.Ounces);
    }
    if (!Form.VisitTable()->Active())
        return;
    // The age is capped at 240 months, so a patient aged 25 years, 300 months, is looked up as one
    // of 20 years. The height lookup has no such cap.
    ShowPercentile(LabelWeightPct, kg > 0.01, WeightForAgePercentile, *Form.ChartTable(),
                   *Form.PatientTable(), std::min(VisitAgeMonths(), 240.0), kg);
}

void TVitalsPanel::DBEditVitalHCInchChange()
{
    if (ConvertsFrom(DBEditVitalHCInch))
        SetVisitNumber("HC_CM", Vitals::InchesToCm(EditNumber(DBEditVitalHCInch)));
}

void TVitalsPanel::DBEditVitalHCCmChange()
{
    const double cm = EditNumber(DBEditVitalHCCm);
    if (ConvertsFrom(DBEditVitalHCCm))
        SetVisitNumber("HC_IN", Vitals::CmToInches(cm));
    if (!Form.VisitTable()->Active())
        return;
    const double age = VisitAgeMonths();
    // The percentile is asked for up to and including 36 months, and for a measure of at least
    // 0.01 cm. The age is tested here as well because hiding PanelHC does not stop its handlers
    // from running.
    ShowPercentile(LabelHCPct, cm >= 0.01 && age <= 36, HeadCircumferenceForAgePercentile,
                   *Form.ChartTable(), *Form.PatientTable(), age, cm);
}

void TVitalsPanel::DBEditVitalTempFChange()
{
    // Typing 98.6 writes 37 to TEMP_C. Temperatures have no label to refresh, so text set by code
    // has no effect here.
    if (ConvertsFrom(DBEditVitalTempF))
        SetVisitNumber("TEMP_C", Vitals::FahrenheitToCelsius(EditNumber(DBEditVitalTempF)));
}

void TVitalsPanel::DBEditVitalTempCChange()
{
    if (ConvertsFrom(DBEditVitalTempC))
        SetVisitNumber("TEMP_F", Vitals::CelsiusToFahrenheit(EditNumber(DBEditVitalTempC)));
}

// Completes an oximetry reading once its saturation is entered: OximetryFill is told which of the
// two other inputs are blank and proposes texts for them, using the current time. It also runs
// when the inhaled oxygen is edited, and does nothing while the saturation is blank.
void TVitalsPanel::DBEditPoSatChange(int reading)
{
    // The range check guards the array index below, as reading counts from 1 and the arrays hold
    // four entries. The other two tests keep a hidden panel or a read-only visit from being
    // written.
    if (reading < 1 || reading > 4 || Form.ShownPanel() != this || !Form.VisitWritable())
        return;
    const size_t r = size_t(reading - 1);
    if (DBEditPoSat[r]->text().trimmed().isEmpty())
        return;
    const auto blank = [](QLineEdit *edit) { return edit->text().trimmed().isEmpty(); };
    const Vitals::TOximetryFill fill =
        Vitals::OximetryFill(reading, blank(DBEditPoInh[r]), blank(DBEditPoTime[r]),
                             Vitals::ReadingTime(EMRNow().time()));
    const QString prefix = QStringLiteral("PO%1_").arg(reading);
    for (const auto &[part, text] :
         {std::pair{"INH", fill.Inhaled}, std::pair{"TIME", fill.Time}}) {
        // An empty text means there is nothing to fill in, so the field keeps its value and the
        // row is not put into edit on its account.
        if (text.isEmpty())
            continue;
        if (!Form.VisitEditing())
            Form.VisitTable()->Edit();
        // Written to the table field rather than to the edit: for reading 2 these are PO2_INH and
        // PO2_TIME.
        Form.VisitTable()->FieldByName(prefix + QLatin1String(part)).SetAsString(text);
    }
}

