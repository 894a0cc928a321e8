/*
 * Shows a patient's chronic and acute medications in two grids and runs the rules for a Medication
 * row that is created, calculated, posted or deleted. TableCMeds and TableMeds are two views of
 * that table: ApplyMedicationRanges limits them to the patient, LoadMedicationGrids copies them
 * into the grids, and lists of record numbers lead from a grid row back to its record. New,
 * Details and Refill lift the range and hand the row to TMedInputPanel. The interaction check
 * leaves both views without a range, so the ranges must be set again before the grids are filled.
 */
#include "emr/medspanel.h"

#include "emr/emrvisitcontext.h"
#include "emr/medinputpanel.h"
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
#include "emr/emrbuttons.h"
#include "emr/medicationrules.h"
#include "framework/clearance.h"
#include "framework/dateroutines.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace EMRFormDetail;

// ---------------------------------------------------------------------------
// Building

TMedsPanel::TMedsPanel(TEMRVisitContext &form)
    : TEMRPanel(form, "PanelMeds")
    , TableMeds(form.MedicationTable())
    , TableCMeds(form.CurrentMedicationTable())
{
    // Both views get the same events, so a row follows the same rules whichever view posts it.
    // Deleting shares the handler of posting, because either can change the result of the
    // interaction check.
    for (TTable *view : {TableMeds, TableCMeds}) {
        for (const char *name : {"MED_STR", "DOSE_STR", "DISP_STR", "FREQ_STR"})
            view->AddCalcField({QLatin1String(name), TFieldKind::Char, 60, 0});
        view->OnNewRecord = [this](TTable &t) { TableMedsNewRecord(t); };
        view->BeforePost = [this](TTable &t) { TableMedsBeforePost(t); };
        view->AfterPost = [this](TTable &t) { TableMedsAfterPost(t); };
        view->AfterDelete = [this](TTable &t) { TableMedsAfterPost(t); };
        view->OnCalcFields = [this](TTable &t) { TableMedsCalcFields(t); };
    }
    // With the box checked only an empty END_DATE passes, so an end date still to come hides the
    // row too.
    TableCMeds->OnFilterRecord = [this](TTable &t) {
        return !CheckBox1->isChecked() || Field(t, "END_DATE").IsNull();
    };


    // The medication list.
    {
        QWidget *panel = this;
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
             {&Button40, "Button40", "Insurance...", [this] { Form.InsuranceClick(); }},
             {&ButtonMedsOK, "ButtonMedsOK", "&OK", [this] { Form.SpeedButtonHistoryClick(); }}}));
        connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
            TableCMeds->SetFiltered(on);
            LoadMedicationGrids();
        });
        const auto follow = [this](QTableWidget *grid, TTable *view, QList<qint64> *recnos,
                                   int which) {
            // The number at the row's position in recnos is its record: with 12, 7 and 30 in the
            // list, row 1 leads to record 7. Filling a grid also changes its current cell, and a
            // grid without a current cell reports row -1; neither may move the view or change the
            // chosen grid.
            connect(grid, &QTableWidget::currentCellChanged, this,
                    [this, view, recnos, which](int row) {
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
}


// ---------------------------------------------------------------------------
// Views and grids

TTable &TMedsPanel::MedicationLookup()
{
    // A cursor apart from the shared Lookup table, so that working out a calculated field does not
    // move that table under other code. CloseCursors drops it, so a reference must not be kept
    // beyond that call.
    return OwnCursor(m_medLookup, *PracticeData().Lookup, QStringLiteral("KEY"));
}

void TMedsPanel::CloseCursors()
{
    m_medLookup.reset();
}

void TMedsPanel::ApplyMedicationRanges()
{
    const QString patient = Form.PatientCode().trimmed();
    const QDate last(9999, 12, 31);
    for (TTable *view : {TableCMeds, TableMeds}) {
        if (!view->Active())
            continue;
        // Post runs TableMedsAfterPost, whose interaction check can come back into this method and
        // ends by cancelling both ranges. The ranges therefore have to be set after this loop is
        // done with both views.
        if (Editing(*view))
            view->Post();
        view->SetIndexName(QStringLiteral("PATIENT1"));
    }
    // The date part starts at 9999-12-31, so the range runs from the latest date down. The end key
    // of the chronic view includes the flag, that of the acute view names the patient alone.
    if (TableCMeds->Active())
        TableCMeds->SetRange({patient, QStringLiteral("Y"), last}, {patient, QStringLiteral("Y")});
    if (TableMeds->Active())
        TableMeds->SetRange({patient, QStringLiteral("N"), last}, {patient});
}

void TMedsPanel::LoadMedicationGrids()
{
    // Keeps the current cell handler quiet while the rows are replaced and the lists of record
    // numbers may not match them.
    m_loadingMedGrids = true;
    LoadTableRows(DBGridCMeds, *TableCMeds, m_cmedGridRecnos, [](TTable &t) {
        return QStringList{DateCell(t, "START_DATE"), Text(t, "MED_STR"),
                           Text(t, "FORMULA").trimmed(), Text(t, "DOSE_STR"),
                           Text(t, "FREQ_STR"), DateCell(t, "END_DATE"), DateCell(t, "LAST_DATE"),
                           Text(t, "DISP_STR")};
    });
    LoadTableRows(DBGridMeds, *TableMeds, m_medGridRecnos, [](TTable &t) {
        return QStringList{DateCell(t, "DATE"), Text(t, "MED_STR"), Text(t, "FORMULA").trimmed(),
                           Text(t, "DOSE_STR"), Text(t, "FREQ_STR"), Text(t, "DISP_STR"),
                           Text(t, "REFILL")};
    });
    m_loadingMedGrids = false;
}

bool TMedsPanel::CollectUnlistedMedications(TTable &view, QStringList &codes)
{
    // Adds to codes without clearing it, so that one list can gather both views; a code unlisted
    // in both appears twice.
    const QStringList unlisted = UnlistedMedications(view, MedicationLookup());
    codes += unlisted;
    return unlisted.isEmpty();
}

void TMedsPanel::Prepare()
{
    Form.SetNavButtonDown(8, true);
    if (!TableMeds->Active() || !TableCMeds->Active())
        return;
    // The ranges come first, since the search for unlisted codes goes through the rows of each
    // view and would otherwise take in other patients.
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


// ---------------------------------------------------------------------------
// Dataset events

void TMedsPanel::TableMedsCalcFields(TTable &table)
{
    // Only the calculated fields are written. DrugCheckInput and both grids read their texts from
    // here.
    const TMedicationStrings s = MedicationStrings(table, MedicationLookup());
    Field(table, "MED_STR").SetAsString(s.MedStr);
    Field(table, "DOSE_STR").SetAsString(s.DoseStr);
    Field(table, "DISP_STR").SetAsString(s.DispStr);
    Field(table, "FREQ_STR").SetAsString(s.FreqStr);
}

void TMedsPanel::TableMedsNewRecord(TTable &table)
{
    AssignSyncKey(table, *PracticeData().Medication);
    // With a visit at hand the row takes its number and date: added today to a visit of 3 May, it
    // is dated 3 May. Otherwise it is dated today and gets no visit here.
    if (Form.IsNavButtonEnabled(3) && Form.VisitTable()->HasRecord()) {
        Field(table, "VISIT").SetAsInteger(Field(*Form.VisitTable(), "VISIT").AsInteger());
        Field(table, "DATE").SetAsDate(Field(*Form.VisitTable(), "DATE_IN").AsDate());
    } else {
        Field(table, "DATE").SetAsDate(Today());
    }
    Field(table, "PATIENT").SetAsString(Form.PatientCode().trimmed());
    Field(table, "SUPPLY").SetAsInteger(0);
    Field(table, "REFILL").SetAsInteger(0);
    Field(table, "PROVIDER").SetAsString(CurrentEmployee);
    Form.MarkPatientChanged();
}

void TMedsPanel::TableMedsBeforePost(TTable &table)
{
    // Only the first post of a new row writes to the plan; posting it again after an edit would
    // add the line twice. An unlisted medication gives no line, and a read-only visit keeps its
    // plan as it is.
    if (table.State() == TDataSetState::Insert && Form.IsNavButtonEnabled(3)
        && Form.VisitTable()->HasRecord()) {
        const QString line = PrescriptionLine(PrescriptionOf(table, MedicationLookup()));
        if (!line.isEmpty() && !Form.VisitReadOnly())
            Form.SetVisitField(QStringLiteral("PLAN"),
                               AppendToPlan(Text(*Form.VisitTable(), "PLAN"), line));
    }
    // The flag is worked out from the dates on each post, whatever it held before. A start date
    // alone gives "Y" and puts the row in the chronic range; with both dates cleared it becomes
    // "N" and the row counts as acute.
    Field(table, "CHRONIC").SetAsString(MedicationChronicFlag(Field(table, "START_DATE").AsDate(),
                                                              Field(table, "END_DATE").AsDate()));
    Form.MarkPatientChanged();
}

void TMedsPanel::TableMedsAfterPost(TTable &)
{
    PracticeData().Medication->Refresh();
    // The warning is taken down first and returns only when the new check finds something, so one
    // from before the change cannot stay.
    Form.ShowDrugInteraction(false);
    if (CheckDrugInteractions()) {
        Form.SetNavButtonFont(8, Qt::red, true);
        Form.ShowDrugInteraction(true);
    }
    // A check that could not run must not pass for one that found nothing.
    auto *drugs = qobject_cast<TDrugForm *>(Form.DrugCheckWindow());
    const QString note = drugs ? drugs->Database().NotCheckedText() : QString();
    Form.ShowDrugCheckNote(note);
}


// ---------------------------------------------------------------------------
// The interaction check

QStringList TMedsPanel::DrugCheckInput()
{
    QStringList lines;
    // Noted before the ranges and the walk move both views. The filter of the chronic view holds
    // during the walk, so with "Current Meds Only" checked the ended medications are not passed
    // on.
    const qint64 chronicRecno = TableCMeds->RecNo();
    const qint64 acuteRecno = TableMeds->RecNo();
    ApplyMedicationRanges();
    for (TTable *view : {TableCMeds, TableMeds})
        for (view->First(); !view->Eof(); view->Next())
            lines << Text(*view, "MED_STR");
    if (Form.MedicalRecordTable()->Active() && Form.MedicalRecordTable()->HasRecord()) {
        const auto yes = [this](const char *name) {
            return Field(*Form.MedicalRecordTable(), name).AsBoolean();
        };
        // Either field is enough, and the entry goes in once even when both are set.
        if (yes("MHY_SMO") || yes("MHA_SMO"))
            lines << QStringLiteral("Tobacco, Smoking");
        if (yes("MHY_ALC") || yes("MHA_ALC"))
            lines << QStringLiteral("Alcohol");
    }
    // The views return to their records but not to their ranges, so a caller that shows the grids
    // must call ApplyMedicationRanges again. A number of 0 or less means that there was no record
    // to return to.
    for (auto [view, recno] : {std::pair{TableCMeds, chronicRecno}, std::pair{TableMeds, acuteRecno}}) {
        view->CancelRange();
        view->Refresh();
        if (recno > 0)
            view->GotoRecord(recno);
    }
    return lines;
}

bool TMedsPanel::CheckDrugInteractions()
{
    auto *drugs = qobject_cast<TDrugForm *>(Form.DrugCheckWindow());
    // False stands for no finding and also for a check that could not run for want of the window
    // or an open view.
    if (!drugs || !TableMeds->Active() || !TableCMeds->Active())
        return false;
    drugs->SetInputLines({});
    const QStringList lines = DrugCheckInput();
    drugs->SetInputLines(lines);
    drugs->PatientAge = Form.PatientAge().Years;
    return drugs->CheckInteractions();
}

void TMedsPanel::SpeedButtonDrugsClick()
{
    // This window is separate from the one used by the silent check after a post. Collecting the
    // lines lifted the ranges, so they are set again before the grids are loaded.
    const auto drugs = FreshLocalisedWindow<TDrugForm>();
    drugs->SetInputLines(DrugCheckInput());
    drugs->PatientAge = Form.PatientAge().Years;
    Form.RunModal(*drugs);
    ApplyMedicationRanges();
    LoadMedicationGrids();
}

// ---------------------------------------------------------------------------
// The list's actions

void TMedsPanel::SpeedButtonMedsClick()
{
    Form.SetNavButtonDown(8, true);
    if (!Form.IsPatientSelected() || !CheckClearance(NavScreenRight(8)))
        return;
    Form.ShowPanel(this);
}

qint64 TMedsPanel::ChosenMedicationRecord(const QString &emptyMessage)
{
    // The acute grid is asked first, and focus counts as much as the last selection: with
    // MedicationGridChosen at 2 and the focus in the acute grid, the acute row is taken. On 0 the
    // user has already been told, so callers just return.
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

void TMedsPanel::ButtonMedsNewClick()
{
    if (!CheckClearance(72) || TableMeds->ReadOnly())
        return;
    // The binder is off while the view posts, loses its range and moves, so that the controls do
    // not follow each step. The range has to go because a date can make the new row chronic and so
    // put it outside the acute range.
    Form.Panel<TMedInputPanel>("PanelMedInput")->DSMeds->SetEnabled(false);
    if (Editing(*TableMeds))
        TableMeds->Post();
    TableMeds->CancelRange();
    TableMeds->Insert();
    Form.ShowPanelNamed("PanelMedInput");
    Form.Panel<TMedInputPanel>("PanelMedInput")->DSMeds->SetEnabled(true);
    // Set after the change of panel, so that it guards the way out of the input and not the way
    // in. Cancel and Delete there take it off again.
    Form.SetLeaveHook(
        [this] { return Form.Panel<TMedInputPanel>("PanelMedInput")->ValidateMedicationInput(); });
}

void TMedsPanel::SpeedButtonMedDetailClick()
{
    if (!CheckClearance(72))
        return;
    // The number may come from the chronic view. TableMeds can open it all the same, as both are
    // views of one table, but only after its own range is lifted.
    const qint64 recno = ChosenMedicationRecord(QStringLiteral("No medications on file."));
    if (recno < 1)
        return;
    Form.Panel<TMedInputPanel>("PanelMedInput")->DSMeds->SetEnabled(false);
    if (Editing(*TableMeds))
        TableMeds->Post();
    TableMeds->CancelRange();
    TableMeds->GotoRecord(recno);
    if (!TableMeds->ReadOnly()) {
        try {
            TableMeds->Edit();
        } catch (const ERecordLocked &) {
            TranslatedMessageDlg(InUseMessage(), mtError, mbOK);
        }
    }
    Form.ShowPanelNamed("PanelMedInput");
    Form.Panel<TMedInputPanel>("PanelMedInput")->DSMeds->SetEnabled(true);
}

void TMedsPanel::SpeedButtonMedRefillClick()
{
    if (!CheckClearance(73) || TableMeds->ReadOnly())
        return;
    const qint64 recno = ChosenMedicationRecord(QStringLiteral("No medications on file."));
    if (recno < 1)
        return;
    // TableMeds moves to the new row, so the old prescription needs a cursor of its own. It is
    // placed before anything changes: if the record cannot be found, the click ends with the view
    // as it was.
    TTable source;
    CloneTableSettings(source, *PracticeData().Medication);
    source.Open();
    if (!source.GotoRecord(recno))
        return;
    Form.Panel<TMedInputPanel>("PanelMedInput")->DSMeds->SetEnabled(false);
    if (Editing(*TableMeds))
        TableMeds->Post();
    TableMeds->CancelRange();
    // Insert must come before FillRefill, which keeps the keys that TableMedsNewRecord gave the
    // new row. The refill starts without chronic dates, so it is posted as acute unless dates are
    // typed.
    TableMeds->Insert();
    FillRefill(source, *TableMeds, CurrentEmployee, Today());
    Form.ShowPanelNamed("PanelMedInput");
    Form.Panel<TMedInputPanel>("PanelMedInput")->DSMeds->SetEnabled(true);
}
