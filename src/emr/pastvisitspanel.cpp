/*
 * Shows a patient's past visits beside the patient's notes, with complaint, diagnoses, vital signs
 * and plan of the visit under the cursor. SpeedButtonPastVisitsClick puts both cursors on the
 * selected patient, brings up the panel and then fills the grids, so OpenTables must have run
 * before it. From then on a move in the visit grid ends in TablePastVisitAfterScroll, which
 * rebuilds the two memos. The visit cursor belongs to the panel, but the note grid works on the
 * form's shared notes cursor, whose filter, index and range are changed here.
 */
#include "emr/pastvisitspanel.h"

#include "emr/emrvisitcontext.h"
#include "emr/notespanel.h"
#include "emr/emrformprivate.h"

#include "data/accessrights.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "emr/emrforms.h"
#include "emr/printvisitform.h"
#include "emr/visitrecord.h"
#include "emr/visitsummary.h"
#include "emr/vitalsrules.h"
#include "framework/clearance.h"
#include "framework/dateroutines.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"

#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace EMRFormDetail;
using namespace NotesPanels;

namespace {

const QString CRLF = QStringLiteral("\r\n");

} // namespace

TPastVisitsPanel::TPastVisitsPanel(TEMRVisitContext &form) : TEMRPanel(form, "PanelPastVisits")
{
    TablePastVisit = OwnTable(this, "TablePastVisit");
    // Calculated columns filled by TablePastVisitCalcFields, not stored in the visit file. The
    // time needs 7 characters, as in "02:05PM".
    for (const auto &[name, length] :
         {std::pair{"CALC_DATE", 10}, std::pair{"CALC_TIME", 7}, std::pair{"PROVIDER_NAME", 40}})
        TablePastVisit->AddCalcField({QLatin1String(name), TFieldKind::Char, length, 0});
    TablePastVisit->OnCalcFields = [this](TTable &t) { TablePastVisitCalcFields(t); };
    TablePastVisit->OnFilterRecord = [this](TTable &t) {
        return TablePastVisitFilterRecord(t);
    };

    const QStringList noteTitles{QStringLiteral("Date"), QStringLiteral("Time"),
                                 QStringLiteral("Provider"), QStringLiteral("Note")};

    QWidget *panel = this;
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Past Visit History"), panel));
    DBGridEMR = RowGrid(panel, "DBGridEMR",
                        {QStringLiteral("Date"), QStringLiteral("Time"),
                         QStringLiteral("Provider"), QStringLiteral("Visit Type")});
    layout->addWidget(DBGridEMR, 2);
    auto *memos = new QGridLayout;
    memos->addWidget(new QLabel(QStringLiteral("Chief Complaint/Diagnosis"), panel), 0, 0);
    memos->addWidget(new QLabel(QStringLiteral("Problem Resolution / Plan"), panel), 0, 1);
    MemoDiagnosis = Named<QPlainTextEdit>(panel, "MemoDiagnosis");
    MemoDiagnosis->setReadOnly(true);
    MemoPlan = Named<QPlainTextEdit>(panel, "MemoPlan");
    MemoPlan->setReadOnly(true);
    memos->addWidget(MemoDiagnosis, 1, 0);
    memos->addWidget(MemoPlan, 1, 1);
    layout->addLayout(memos, 3);
    layout->addWidget(new QLabel(QStringLiteral("Note List"), panel));
    DBGridPVNotes = RowGrid(panel, "DBGridPVNotes", noteTitles);
    DBGridPVNotes->setToolTip(
        QStringLiteral("Double click on note to view full text or edit."));
    layout->addWidget(DBGridPVNotes, 2);
    layout->addLayout(PanelButtonRow(
        panel, {{&ButtonViewDetail, "ButtonViewDetail", "View &Detail",
                 [this] { ButtonViewDetailClick(); }},
                {&ButtonPrintVisit, "ButtonPrintVisit", "&Print Visit",
                 [this] { ButtonPrintVisitClick(); }},
                {&Button12, "Button12", "&OK", [this] { Button12Click(); }}}));
    // The record number lists tie a grid row to its table record, so a list and its grid have to
    // be filled together. A move among the notes has no follow-up here, while a move among the
    // visits rebuilds the memos.
    FollowGrid(this, DBGridEMR, TablePastVisit, &m_pastVisitGridRecnos,
               [this] { TablePastVisitAfterScroll(); });
    FollowGrid(this, DBGridPVNotes, Form.NotesHistoryTable(), &m_pvNotesGridRecnos, {});
    connect(DBGridPVNotes, &QTableWidget::cellDoubleClicked, this,
            [this] { DBGridPVNotesDblClick(); });
}

void TPastVisitsPanel::OpenTables()
{
    TFileForm &data = PracticeData();
    // The PATIENT order matters: SpeedButtonPastVisitsClick sets a range by patient code on this
    // cursor without naming an index itself.
    ReopenCursor(*TablePastVisit, *data.Visit, "PATIENT");
}

QList<TTable *> TPastVisitsPanel::OwnTables() const
{
    return {TablePastVisit};
}

bool TPastVisitsPanel::Save()
{
    // Nothing here waits to be stored, as both memos are read-only. The visit filter is lifted,
    // and SpeedButtonPastVisitsClick puts it on again.
    TablePastVisit->SetFiltered(false);
    return true;
}

void TPastVisitsPanel::CloseCursors()
{
    // This destroys the cursors, so no reference to them may be kept across the call;
    // TablePastVisitAfterScroll asks for them anew each time it runs.
    m_notesDiagnosis.reset();
    m_visitNotes.reset();
}

void TPastVisitsPanel::SpeedButtonPastVisitsClick()
{
    // Both checks come before any cursor is touched, so a refusal leaves ranges and grids as they
    // were.
    if (!Form.IsPatientSelected())
        return;
    if (!CheckClearance(58))
        return;
    const QString patient = Form.PatientCode().trimmed();
    TTable &visits = *TablePastVisit;
    // The filter is off while the range is set. With the same code at both ends the range holds
    // this patient's visits, and the cursor starts on the last of them.
    visits.SetFiltered(false);
    visits.SetRange({patient}, {patient});
    visits.SetFiltered(true);
    visits.Last();

    TTable &notes = *Form.NotesHistoryTable();
    // The notes cursor is shared, so a note may still be in edit on it. It is posted first,
    // because the new range moves the cursor off that row.
    if (Editing(notes))
        notes.Post();
    // Whatever filter and range the cursor carried are cleared before the index changes; the
    // patient range below is meant for KEY1.
    notes.SetFiltered(false);
    notes.SetFilter(QString());
    notes.CancelRange();
    notes.SetIndexName(QStringLiteral("KEY1"));
    notes.SetRange({patient}, {patient});
    notes.SetFiltered(true);
    notes.First();

    Form.SetNavButtonDown(9, true);
    if (!Form.ShowPanel(this))
        return;
    LoadPastVisitGrid();
    // Nothing in this class fills DBGridPVNotes: the notes panel does it, from the shared cursor
    // just placed on the patient.
    Form.Panel<TNotesPanel>("PanelNotes")->LoadNotesGrids();
    DBGridEMR->setFocus();
}

// True keeps the row: VISIT 1200 with CHECK_IN "N" stays, while the same visit with "Y" drops out.
bool TPastVisitsPanel::TablePastVisitFilterRecord(TTable &table)
{
    // Visits still on the check-in list, and rows that never became a visit.
    return Text(table, "CHECK_IN") != QStringLiteral("Y") && Field(table, "VISIT").AsInteger() != 0;
}

void TPastVisitsPanel::TablePastVisitCalcFields(TTable &table)
{
    // TIME_IN holds hhmm: 1405 splits into 14 and 5 and shows as "02:05PM". Date and time are
    // filled together or not at all, so a time of 0, a missing date or an impossible time such as
    // 2575 leaves both blank.
    QString date;
    QString time;
    const int hhmm = int(Field(table, "TIME_IN").AsInteger());
    const QTime timeIn(hhmm / 100, hhmm % 100);
    const QDate dateIn = Field(table, "DATE_IN").AsDate();
    if (hhmm != 0 && dateIn.isValid() && timeIn.isValid()) {
        date = DateToShortText(dateIn);
        time = timeIn.toString(QStringLiteral("hh:mmAP"));
    }
    Field(table, "CALC_DATE").SetAsString(date);
    Field(table, "CALC_TIME").SetAsString(time);
    Field(table, "PROVIDER_NAME")
        .SetAsString(ProviderNameOf(Form.EmployeeLookup(), Text(table, "EMPLOYEE")));
}

void TPastVisitsPanel::LoadPastVisitGrid()
{
    // The cells must keep the order of the headings given to DBGridEMR in the constructor.
    LoadTableRows(DBGridEMR, *TablePastVisit, m_pastVisitGridRecnos, [](TTable &t) {
        return QStringList{Text(t, "CALC_DATE"), Text(t, "CALC_TIME"), Text(t, "PROVIDER_NAME"),
                           Text(t, "VISIT_TYPE").trimmed()};
    });
    // Called directly, so that the memos are right for an empty list too, where there is no row to
    // move to.
    TablePastVisitAfterScroll();
}

void TPastVisitsPanel::TablePastVisitAfterScroll()
{
    TTable &visit = *TablePastVisit;
    // Without a visit the memos are emptied, or they would go on showing the visit looked at
    // before.
    if (!visit.Active() || !visit.HasRecord()) {
        MemoDiagnosis->clear();
        MemoPlan->clear();
        return;
    }
    // Diagnoses and notes are looked up through cursors of the panel's own, which leaves the
    // practice's tables and the note grid's cursor where they stand.
    TTable &lookup = OwnCursor(m_notesDiagnosis, *PracticeData().Diagnosis, QStringLiteral("CODE"));
    MemoDiagnosis->setPlainText(VisitDiagnosisText(visit, lookup) + GetPastVisitVitals());
    TTable &notes = OwnCursor(m_visitNotes, *PracticeData().NotesHistory, QStringLiteral("VISIT"));
    const QString plan = VisitPlanText(visit, notes);
    MemoPlan->setPlainText(plan);
}

QString TPastVisitsPanel::GetPastVisitVitals()
{
    TTable &visit = *TablePastVisit;
    if (!visit.Active() || !visit.HasRecord())
        return {};
    // The age is taken on the day of the visit, not today: a child born on 10 March and seen on 10
    // May two years later counts as 2 years and 2 months. Without a valid birth date it stays 0.
    double ageMonths = 0;
    const QDate born = Field(*Form.PatientTable(), "BIRTHDATE").AsDate();
    if (born.isValid()) {
        int years = 0, months = 0, days = 0;
        DateDiffYMD(false, years, months, days, born, Field(visit, "DATE_IN").AsDate());
        ageMonths = Vitals::AgeInMonths(years, months, days);
    }
    // The leading line break is needed because the caller appends this text directly to the
    // diagnoses.
    QString text = CRLF + QStringLiteral("VITALS:") + CRLF;
    for (const QString &line : TVisitRecordWriter::VitalsLines(
             visit, *Form.ChartTable(), Text(*Form.PatientTable(), "SEX"), ageMonths))
        text += line + CRLF;
    return text;
}

void TPastVisitsPanel::ButtonViewDetailClick()
{
    if (!TablePastVisit->Active() || !TablePastVisit->HasRecord()) {
        TranslatedMessageDlg(QStringLiteral("No records on file to view."), mtInformation, mbOK);
        return;
    }
    // A second screen on that visit, read-only once the visit is old.
    OpenEMRForVisitRecord(TablePastVisit->RecNo());
}

void TPastVisitsPanel::ButtonPrintVisitClick()
{
    TTable &visit = *TablePastVisit;
    if (!visit.Active() || !visit.HasRecord()) {
        TranslatedMessageDlg(QStringLiteral("No records on file to print."), mtInformation, mbOK);
        return;
    }
    // Printing is given visit number, patient code and date as values, whereas the detail view
    // goes by record number.
    OpenPrintVisitForm(Field(visit, "VISIT").AsInteger(), Text(visit, "PATIENT"),
                       DateCell(visit, "DATE_IN"));
}

void TPastVisitsPanel::DBGridPVNotesDblClick()
{
    if (!Form.NotesHistoryTable()->Active() || !Form.NotesHistoryTable()->HasRecord())
        return;
    // Changing or deleting a note takes the same clearances here as on the notes panel;
    // without them the note is only shown.
    EditCurrentNote(Form, false, HasClearance(78) && HasClearance(77));
    // Grid rows are text copies, so they are loaded again in case the note was changed or deleted.
    Form.Panel<TNotesPanel>("PanelNotes")->LoadNotesGrids();
}

void TPastVisitsPanel::Button12Click()
{
    // OK stores nothing; it leaves the panel the way the form's history button does.
    Form.SpeedButtonHistoryClick();
}
