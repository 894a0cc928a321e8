/*
 * Runs the visit's immunization panel on two ranges of the patient's rows: VaccineDueTable holds
 * statuses 2 to 4, ImmunizationTable status 1. The constructor hooks both tables' events, so
 * defaults, sync marks and descriptions are set however a row comes to be posted. SetImmunDue sets
 * the ranges, recomputes the schedule and reloads the grids; posting a received row leads back to
 * it. Each immunization grid keeps a list of record numbers by grid row, through which selecting a
 * due row moves the table, and the approval handlers then work on that current record.
 */
#include "emr/immunpanel.h"

#include "emr/emrvisitcontext.h"
#include "emr/emrformprivate.h"

#include "clinical/immprintform.h"
#include "clinical/immunizationdue.h"
#include "clinical/immunizationhistoryform.h"
#include "clinical/immunizationschedule.h"
#include "data/datasetrules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "emr/immunizationvisit.h"
#include "emr/vaccinepanel.h"
#include "framework/clearance.h"
#include "framework/codelist.h"
#include "framework/dateroutines.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace EMRFormDetail;

// The handlers stored in the tables capture this panel, so they must not fire once it has been
// destroyed.
TImmunPanel::TImmunPanel(TEMRVisitContext &form)
    : TEMRPanel(form, "PanelImmun")
{
    // PROV_STR is calculated from PROVIDER by TableVaccDueCalcFields; the due grid and the
    // provider label both read it.
    Form.VaccineDueTable()->AddCalcField({QStringLiteral("PROV_STR"), TFieldKind::Char, 30, 0});
    Form.VaccineDueTable()->OnCalcFields = [this](TTable &t) { TableVaccDueCalcFields(t); };
    Form.VaccineDueTable()->BeforePost = [this](TTable &t) { TableVaccDueBeforePost(t); };
    Form.VaccineDueTable()->OnFilterRecord = [this](TTable &t) {
        return TableVaccDueFilterRecord(t);
    };
    Form.ImmunizationTable()->OnNewRecord = [this](TTable &t) { TableImmNewRecord(t); };
    Form.ImmunizationTable()->BeforePost = [this](TTable &t) { TableImmBeforePost(t); };
    Form.ImmunizationTable()->AfterPost = [this](TTable &t) { TableImmAfterPost(t); };

    QWidget *panel = this;
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Immunizations Received"), panel));
    DBGridImmun =
        RowGrid(panel, "DBGridImmun",
                {QStringLiteral("Immunization"), QStringLiteral("Date"), QStringLiteral("Status")});
    layout->addWidget(DBGridImmun, 2);
    layout->addWidget(new QLabel(QStringLiteral("Due / Pending / Approved"), panel));
    LabelNoSchedule = Named<QLabel>(panel, "LabelNoSchedule");
    LabelNoSchedule->setWordWrap(true);
    LabelNoSchedule->hide();
    layout->addWidget(LabelNoSchedule);
    DBGridVaccDue = RowGrid(
        panel, "DBGridVaccDue",
        {QStringLiteral("Immunization"), QStringLiteral("Status"), QStringLiteral("Provider")});
    layout->addWidget(DBGridVaccDue, 2);
    auto *provider = new QHBoxLayout;
    provider->addWidget(new QLabel(QStringLiteral("Provider"), panel));
    DBTextImmProv = Named<QLabel>(panel, "DBTextImmProv");
    provider->addWidget(DBTextImmProv, 1);
    layout->addLayout(provider);
    layout->addWidget(new QLabel(QStringLiteral("Allergies"), panel));
    DBGridAllergy =
        RowGrid(panel, "DBGridAllergy", {QStringLiteral("Allergy"), QStringLiteral("Notes")});
    layout->addWidget(DBGridAllergy, 1);
    layout->addLayout(PanelButtonRow(
        panel, {{&ButtonImmNew, "ButtonImmNew", "Admi&nister...", [this] { ButtonImmNewClick(); }},
                {&SpeedButtonVaccToggle, "SpeedButtonVaccToggle", "To&ggle Approved",
                 [this] { SpeedButtonVaccToggleClick(); }},
                {&SpeedButtonVaccOther, "SpeedButtonVaccOther", "A&pprove Other",
                 [this] { SpeedButtonVaccOtherClick(); }},
                {&SpeedButtonImmEdit, "SpeedButtonImmEdit", "E&dit History...",
                 [this] { SpeedButtonImmEditClick(); }},
                {&SpeedButtonVaccPrint, "SpeedButtonVaccPrint", "Print &Certificate...",
                 [this] { SpeedButtonVaccPrintClick(); }},
                {&Button15, "Button15", "Create Task", [this] { Button15Click(); }},
                {&ButtonImmOK, "ButtonImmOK", "&OK", [this] { Form.SpeedButtonHistoryClick(); }}}));
    // Keeps the due table on the highlighted row, which is what the approval toggle works on. The
    // signal also fires while a grid is being filled, when m_dueGridRecnos may not match the rows
    // yet, and with row -1 when no cell is current; both are ignored.
    connect(DBGridVaccDue, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (m_loadingGrids || row < 0 || row >= m_dueGridRecnos.size())
            return;
        Form.VaccineDueTable()->GotoRecord(m_dueGridRecnos.at(row));
        DBTextImmProv->setText(Text(*Form.VaccineDueTable(), "PROV_STR"));
    });
    // The first click of the pair has already made the row current, so the toggle hits the row
    // under the mouse.
    connect(DBGridVaccDue, &QTableWidget::cellDoubleClicked, this, [this] {
        if (!Form.VisitReadOnly())
            SpeedButtonVaccToggleClick();
    });
}

// SetImmunDue reloads the grids only when this panel is already the one shown; otherwise Shown
// fills them.
void TImmunPanel::Prepare()
{
    Form.SetNavButtonDown(6, true);
    SetImmunDue();
}

void TImmunPanel::Shown()
{
    LoadImmunizationGrids();
}

void TImmunPanel::LoadImmunizationGrids()
{
    // While the vaccine panel is up, or the due view is filtered to hide posted rows, the rows
    // belong to that panel's grid, so it is reloaded instead and the grids here stay as they are.
    if (Form.ShownPanel() == Form.Panel<TVaccinePanel>("PanelVaccine")
        || (Form.VaccineDueTable()->Filtered() && Form.HidingPostedImmunizations())) {
        Form.Panel<TVaccinePanel>("PanelVaccine")->LoadApprovedGrid();
        return;
    }
    // Silences the selection handler until the loading is done, so filling the grid cannot move
    // the due table.
    m_loadingGrids = true;
    const auto received = [](TTable &t) {
        return QStringList{Text(t, "DESC").trimmed(), DateCell(t, "DATE"),
                           ImmunizationRowStatusText(t)};
    };
    // The record numbers are collected in grid order: entry 0 belongs to grid row 0, and so on.
    LoadTableRows(DBGridImmun, *Form.ImmunizationTable(), m_immGridRecnos, received);
    LoadTableRows(DBGridVaccDue, *Form.VaccineDueTable(), m_dueGridRecnos, [](TTable &t) {
        return QStringList{Text(t, "DESC").trimmed(), ImmunizationRowStatusText(t),
                           Text(t, "PROV_STR")};
    });
    // Selecting an allergy does nothing, so its record numbers are dropped after loading.
    QList<qint64> allergies;
    LoadTableRows(DBGridAllergy, *Form.AllergyTable(), allergies, [](TTable &t) {
        // Only the first line of the notes fits the grid: "Rash\nHives" shows as "Rash".
        return QStringList{Text(t, "DESC").trimmed(), Text(t, "NOTES").section(u'\n', 0, 0)};
    });
    // The selection handler was silenced during loading, so the label is set here for the current
    // record, or cleared when there is none.
    DBTextImmProv->setText(Form.VaccineDueTable()->HasRecord()
                               ? Text(*Form.VaccineDueTable(), "PROV_STR")
                               : QString());
    const QString notice = NoScheduleNotice();
    LabelNoSchedule->setText(notice);
    LabelNoSchedule->setVisible(!notice.isEmpty());
    m_loadingGrids = false;
}

// ---------------------------------------------------------------------------
// Dataset events

void TImmunPanel::TableVaccDueCalcFields(TTable &table)
{
    QString name = Form.ProviderName(Text(table, "PROVIDER"));
    // An approval whose approver is no employee still says that it was approved;
    // a due or pending row nobody approved has no one to name.
    if (name.isEmpty() && Text(table, "STATUS").trimmed() == u"2")
        name = TranslateText(QStringLiteral("(Immunization Approved)"));
    Field(table, "PROV_STR").SetAsString(name);
}

// A row that is not recorded cannot stay posted. When a dose goes from "1" back to "2", this
// clears POSTED, and the filter lets the row through again.
void TImmunPanel::TableVaccDueBeforePost(TTable &table)
{
    if (Text(table, "STATUS").trimmed() != u"1")
        Field(table, "POSTED").SetAsBoolean(false);
}

// With hiding off every row passes; with hiding on, rows already POSTED drop out.
bool TImmunPanel::TableVaccDueFilterRecord(TTable &table)
{
    return !Form.HidingPostedImmunizations() || !Field(table, "POSTED").AsBoolean();
}

// A new received row takes its visit and date from the visit table's current row. The date is the
// visit's DATE_IN, not today's, which matters when a visit is completed on a later day.
void TImmunPanel::TableImmNewRecord(TTable &table)
{
    Field(table, "VISIT").SetAsInteger(Field(*Form.VisitTable(), "VISIT").AsInteger());
    Field(table, "PATIENT").SetAsString(Form.PatientCode());
    Field(table, "DATE").SetAsDate(Field(*Form.VisitTable(), "DATE_IN").AsDate());
    Field(table, "REFUSED").SetAsBoolean(false);
    Field(table, "ILLNESS").SetAsBoolean(false);
}

// Completes a recorded row before it is stored; rows of other statuses pass through untouched.
void TImmunPanel::TableImmBeforePost(TTable &table)
{
    if (Text(table, "STATUS").trimmed() != u"1")
        return;
    // A row with SYNC_STAT 1 goes through AssignSyncKey; with any other value it is set to 2.
    if (Field(table, "SYNC_STAT").AsInteger() == 1)
        AssignSyncKey(table, *PracticeData().Immunization);
    else
        Field(table, "SYNC_STAT").SetAsInteger(2);
    // "OTHER" and a blank code have no entry to take a name from, so the row keeps the description
    // it was given.
    const QString code = Text(table, "IMM_CODE").trimmed();
    if (code == u"OTHER" || code.isEmpty())
        return;
    // The search runs on a table of its own with ImmLookup's settings, so changing the index and
    // moving to the key do not disturb users of the shared one.
    TTable lookup;
    CloneTableSettings(lookup, *PracticeData().ImmLookup);
    lookup.SetIndexName(QStringLiteral("CODE"));
    lookup.Open();
    if (!lookup.FindKey({code}))
        return;
    // The description is rebuilt from the lookup at every post, so a suffix never piles up: "MMR"
    // becomes "MMR - Refused" and stays so when posted again. Refused wins when both flags are
    // set.
    QString desc = Text(lookup, "DESC").trimmed();
    if (Field(table, "REFUSED").AsBoolean())
        desc += QStringLiteral(" - Refused");
    else if (Field(table, "ILLNESS").AsBoolean())
        desc += QStringLiteral(" - Had Illness");
    Field(table, "DESC").SetAsString(desc);
}

void TImmunPanel::TableImmAfterPost(TTable &table)
{
    // The history window marks the table while it is open, so that a series of
    // its edits does not recompute the schedule after each one.
    if (table.Tag() == TImmunizationHistoryForm::HeldTag)
        return;
    SetImmunDue();
}

// ---------------------------------------------------------------------------
// The immunization panel

void TImmunPanel::SetImmunDue()
{
    // Hiding and the red mark are reset before the checks below, so an early return does not leave
    // the previous patient's state on the screen.
    Form.SetHidePostedImmunizations(false);
    Form.SetNavButtonFont(6, Form.Window().palette().color(QPalette::WindowText), false);
    if (!Form.VaccineDueTable()->Active() || !Form.ImmunizationTable()->Active()
        || Form.PatientCode().trimmed().isEmpty())
        return;
    const QString patient = Form.PatientCode().trimmed();
    try {
        // The filter goes off first, so that the schedule is computed over all the patient's rows,
        // posted ones included.
        Form.VaccineDueTable()->SetFiltered(false);
        Form.VaccineDueTable()->Refresh();
        Form.VaccineDueTable()->SetIndexName(QStringLiteral("PATIENT"));
        // The key is patient, then status, so "2" to "4" takes in approved, due and pending rows
        // and leaves out the recorded ones.
        Form.VaccineDueTable()->SetRange({patient, QStringLiteral("2")},
                                         {patient, QStringLiteral("4")});
        Form.VaccineDueTable()->First();
        Form.ImmunizationTable()->Refresh();
        Form.ImmunizationTable()->SetIndexName(QStringLiteral("PATIENT2"));
        Form.ImmunizationTable()->SetRange({patient, QStringLiteral("1")},
                                           {patient, QStringLiteral("1")});
        Form.ImmunizationTable()->First();
        if (Form.AllergyTable()->Active()) {
            Form.AllergyTable()->SetIndexName(QStringLiteral("PATIENT"));
            Form.AllergyTable()->SetRange({QStringLiteral("A"), patient},
                                        {QStringLiteral("A"), patient});
            Form.AllergyTable()->First();
        }
        // The schedule is computed only when the patient table really stands on this patient; with
        // another row current, the result would be worked out from the wrong person. A true result
        // turns the button red.
        if (Form.PatientTable()->HasRecord()
            && Text(*Form.PatientTable(), "CODE").trimmed() == patient
            && ComputeImmunizationsDue(*Form.PatientTable(), *Form.VaccineDueTable()))
            Form.SetNavButtonFont(6, Qt::red, true);
        // The computation may have changed immunization rows, so the received view is read again
        // before the grids are.
        Form.ImmunizationTable()->Refresh();
    } catch (const EDatabaseError &error) {
        // A database error is reported but does not end the method: the grids below still show
        // what the tables hold.
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    if (Form.ShownPanel() == this)
        LoadImmunizationGrids();
}

void TImmunPanel::SpeedButtonImmunClick()
{
    if (!Form.IsPatientSelected())
        return;
    if (!CheckClearance(66))
        return;
    Form.SetNavButtonDown(6, true);
    // Focus moves only when the panel really came up, since showing it can fail.
    if (Form.ShowPanelNamed("PanelImmun") && DBGridImmun->isVisible())
        DBGridImmun->setFocus();
}

void TImmunPanel::ButtonImmNewClick()
{
    if (!CheckClearance(69) || Form.VisitReadOnly())
        return;
    if (!Form.VaccineDueTable()->Active() || Form.VaccineDueTable()->IsEmpty()) {
        TranslatedMessageDlg(QStringLiteral("No approved immunizations on file."), mtError, mbOK);
        return;
    }
    Form.ShowPanelNamed("PanelVaccine");
}

// Works on the due table's current record, which the grid's selection handler keeps on the
// highlighted row.
void TImmunPanel::SpeedButtonVaccToggleClick()
{
    if (Form.VisitReadOnly() || !CheckClearance(68))
        return;
    if (!Form.VaccineDueTable()->HasRecord())
        return;
    const TApprovalResult result =
        ToggleImmunizationApproval(*Form.VaccineDueTable(), Today(), CurrentEmployee);
    if (result == TApprovalResult::TooEarly)
        TranslatedMessageDlg(QStringLiteral("Vaccine cannot be approved at this date."), mtError,
                             mbOK);
    Form.SetVisitStatus(QStringLiteral("IMM"));
    LoadImmunizationGrids();
}

// Adds a vaccine outside the schedule as an approved row straight away, without the due date check
// that the toggle makes.
void TImmunPanel::SpeedButtonVaccOtherClick()
{
    if (Form.VisitReadOnly() || !CheckClearance(68))
        return;
    const auto list = FreshLocalisedWindow<TCodeList>();
    list->ImmunizationOnly = true;
    Form.RunModal(*list);
    if (list->ResultCode != 13)
        return;
    // The choice is read from the current row of the shared Code table, so nothing may move that
    // table until the new row is filled.
    TTable &code = *PracticeData().Code;
    const QString immCode = Text(code, "IMM_CODE").trimmed();
    Form.VaccineDueTable()->Insert();
    // The new-record defaults are hooked to ImmunizationTable, not to this table, so visit,
    // patient and date are filled in by hand.
    Field(*Form.VaccineDueTable(), "VISIT")
        .SetAsInteger(Field(*Form.VisitTable(), "VISIT").AsInteger());
    Field(*Form.VaccineDueTable(), "PATIENT").SetAsString(Form.PatientCode());
    Field(*Form.VaccineDueTable(), "DATE").SetAsDate(Field(*Form.VisitTable(), "DATE_IN").AsDate());
    Field(*Form.VaccineDueTable(), "STATUS").SetAsString(QStringLiteral("2"));
    // A vaccine code found in ImmCodes is used as it is. Otherwise the billing code stands in: a
    // code "X1" whose IMM_CODE is not listed is stored with both IMM_CODE and BILL_CODE "X1".
    if (ImmCodes.contains(immCode)) {
        Field(*Form.VaccineDueTable(), "IMM_CODE").SetAsString(immCode);
        Field(*Form.VaccineDueTable(), "DESC")
            .SetAsString(ImmunizationDescription(Text(code, "DESC").trimmed()));
    } else {
        Field(*Form.VaccineDueTable(), "IMM_CODE").SetAsString(Text(code, "CODE").trimmed());
        Field(*Form.VaccineDueTable(), "DESC").SetAsString(Text(code, "DESC").trimmed());
    }
    Field(*Form.VaccineDueTable(), "BILL_CODE").SetAsString(Text(code, "CODE").trimmed());
    Field(*Form.VaccineDueTable(), "LOT").SetAsString(Text(code, "INV_LOT").trimmed());
    Form.VaccineDueTable()->Post();
    LoadImmunizationGrids();
}

void TImmunPanel::SpeedButtonImmEditClick()
{
    if (!CheckClearance(67))
        return;
    {
        // The inner block destroys the history window before the tag is reset below.
        const auto history = FreshLocalisedWindow<TImmunizationHistoryForm>();
        history->ImmunizationTable = Form.ImmunizationTable();
        history->PatientCode = Form.PatientCode();
        Form.RunModal(*history);
    }
    // Clears the window's mark on the table; if it stayed, TableImmAfterPost would go on skipping
    // the recomputation. The single call that follows makes up for all the edits held back.
    Form.ImmunizationTable()->SetTag(0);
    SetImmunDue();
}

void TImmunPanel::SpeedButtonVaccPrintClick()
{
    if (Form.PatientCode().trimmed().isEmpty())
        return;
    const auto print = FreshLocalisedWindow<TImmPrintForm>();
    print->PatientCode = Form.PatientCode();
    Form.RunModal(*print);
}

// Creates a task named after the room, such as "Immunization in 3", or just "Immunization" when
// the visit has none, with the approved vaccines as its notes.
void TImmunPanel::Button15Click()
{
    QString task = TranslateText(QStringLiteral("Immunization"));
    const TField room = Field(*Form.VisitTable(), "ROOM");
    if (!room.IsNull() && !room.AsString().trimmed().isEmpty())
        task += TranslateText(QStringLiteral(" in ")) + room.AsString().trimmed();
    QStringList notes;
    if (Form.VaccineDueTable()->Active()) {
        // The walk moves the due table, so its place is kept and restored; otherwise the next
        // toggle would hit a row other than the highlighted one.
        const qint64 recno = Form.VaccineDueTable()->RecNo();
        for (Form.VaccineDueTable()->First(); !Form.VaccineDueTable()->Eof();
             Form.VaccineDueTable()->Next())
            if (Text(*Form.VaccineDueTable(), "STATUS").trimmed() == u"2")
                notes << Text(*Form.VaccineDueTable(), "DESC").trimmed();
        if (recno > 0)
            Form.VaccineDueTable()->GotoRecord(recno);
    }
    Form.AssignVisitTask(task, "IMM_ADMIN", &notes);
}
