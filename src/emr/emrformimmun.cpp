/*
 * Builds and runs two panels over one patient's immunization rows, where STATUS "1" marks a
 * recorded dose and "2" an approved one. The immunization panel lists received rows through
 * TableImm and statuses "2" to "4" through TableVaccDue; toggling or adding an approval there
 * feeds the vaccine panel, which re-ranges the same TableVaccDue to statuses "1" and "2" and edits
 * its current row through DSVaccEdit. The grids are plain copies, tied to records by lists of
 * record numbers, so they have to be reloaded after changes. HidePostedImmunizations, the table's
 * range and its filter are shared state: EnterVaccinePanel sets them up, PanelVaccSave records the
 * doses and lifts the filter, and SetImmunDue restores the first panel's view.
 */
#include "emr/emrform.h"
#include "emr/emrformprivate.h"

#include "clinical/immprintform.h"
#include "clinical/immschedulerules.h"
#include "clinical/immunizationdue.h"
#include "clinical/immunizationhistoryform.h"
#include "clinical/immunizationrecord.h"
#include "clinical/immunizationschedule.h"
#include "data/datasetrules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "emr/immunizationvisit.h"
#include "framework/clearance.h"
#include "framework/codelist.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "reports/customreportform.h"
#include "schedule/taskdetailform.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// The patient's immunizations at the visit: what was received, what is due, pending or
// approved, and the vaccine panel on which the approved vaccines are given and recorded
// into the visit.

using namespace EMRFormDetail;

// Stays empty unless something is assigned to it. When set, ShowModal passes the dialog to it and
// returns its result, so no modal loop is run by this form.
std::function<int(QDialog &dialog)> TEMRForm::ShowModalHook;

namespace {

// REFUSED and ILLNESS go along with STATUS because a recorded row can also stand for a refusal or
// an illness; TableImmBeforePost words its description from the same two flags.
QString DueStatusText(TTable &row)
{
    return ImmunizationStatusText(Text(row, "STATUS"), Field(row, "REFUSED").AsBoolean(),
                                  Field(row, "ILLNESS").AsBoolean(),
                                  Field(row, "DUE_DATE").AsDate());
}

// A null or invalid date gives an empty cell rather than a formatted nonsense date.
QString DateText(TTable &row, const char *name)
{
    const QDate date = Field(row, name).AsDate();
    return date.isValid() ? DateToShortText(date) : QString();
}

} // namespace

int TEMRForm::ShowModal(QDialog &dialog)
{
    if (ShowModalHook)
        return ShowModalHook(dialog);
    return ExecModalDialog(dialog);
}

// ---------------------------------------------------------------------------
// Building

void TEMRForm::BuildImmunizationPanels()
{
    // PROV_STR is not stored: TableVaccDueCalcFields fills it from PROVIDER, and the due grid and
    // the provider label read it like an ordinary field. The handlers hang on the table objects,
    // so they also run for posts made by the shared immunization routines that are handed
    // TableVaccDue.
    TableVaccDue->AddCalcField({QStringLiteral("PROV_STR"), TFieldKind::Char, 30, 0});
    TableVaccDue->OnCalcFields = [this](TTable &t) { TableVaccDueCalcFields(t); };
    TableVaccDue->BeforePost = [this](TTable &t) { TableVaccDueBeforePost(t); };
    TableVaccDue->OnFilterRecord = [this](TTable &t) { return TableVaccDueFilterRecord(t); };
    TableImm->OnNewRecord = [this](TTable &t) { TableImmNewRecord(t); };
    TableImm->BeforePost = [this](TTable &t) { TableImmBeforePost(t); };
    TableImm->AfterPost = [this](TTable &t) { TableImmAfterPost(t); };

    // The immunization panel.
    {
        QWidget *panel = PanelImmun;
        auto *layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new QLabel(QStringLiteral("Immunizations Received"), panel));
        DBGridImmun = RowGrid(panel, "DBGridImmun", {QStringLiteral("Immunization"),
                                                     QStringLiteral("Date"),
                                                     QStringLiteral("Status")});
        layout->addWidget(DBGridImmun, 2);
        layout->addWidget(new QLabel(QStringLiteral("Due / Pending / Approved"), panel));
        LabelNoSchedule = Named<QLabel>(panel, "LabelNoSchedule");
        LabelNoSchedule->setWordWrap(true);
        LabelNoSchedule->hide();
        layout->addWidget(LabelNoSchedule);
        DBGridVaccDue = RowGrid(panel, "DBGridVaccDue", {QStringLiteral("Immunization"),
                                                         QStringLiteral("Status"),
                                                         QStringLiteral("Provider")});
        layout->addWidget(DBGridVaccDue, 2);
        auto *provider = new QHBoxLayout;
        provider->addWidget(new QLabel(QStringLiteral("Provider"), panel));
        DBTextImmProv = Named<QLabel>(panel, "DBTextImmProv");
        provider->addWidget(DBTextImmProv, 1);
        layout->addLayout(provider);
        layout->addWidget(new QLabel(QStringLiteral("Allergies"), panel));
        DBGridAllergy = RowGrid(panel, "DBGridAllergy", {QStringLiteral("Allergy"),
                                                         QStringLiteral("Notes")});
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
                    {&ButtonImmOK, "ButtonImmOK", "&OK", [this] { SpeedButtonHistoryClick(); }}}));
        // Grid rows hold no record, so the row index is looked up in m_dueGridRecnos, which
        // LoadImmunizationGrids fills along with the grid. Moving the table here is what makes the
        // toggle button act on the selected line. While the grids load, the flag stops this
        // handler from moving the table under the loop that reads it.
        connect(DBGridVaccDue, &QTableWidget::currentCellChanged, this, [this](int row) {
            if (m_loadingImmGrids || row < 0 || row >= m_dueGridRecnos.size())
                return;
            TableVaccDue->GotoRecord(m_dueGridRecnos.at(row));
            DBTextImmProv->setText(Text(*TableVaccDue, "PROV_STR"));
        });
        connect(DBGridVaccDue, &QTableWidget::cellDoubleClicked, this, [this] {
            if (!VisitReadOnly())
                SpeedButtonVaccToggleClick();
        });
    }

    // The vaccine panel.
    {
        QWidget *panel = PanelVaccine;
        DSVaccEdit = new TFieldBinder(TableVaccDue, this);
        auto *layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new QLabel(QStringLiteral("Approved Immunizations"), panel));
        DBGridVaccApproved =
            RowGrid(panel, "DBGridVaccApproved",
                    {QStringLiteral("Immunization"), QStringLiteral("Status"),
                     QStringLiteral("Billing Code"), QStringLiteral("Date")});
        layout->addWidget(DBGridVaccApproved, 3);
        auto *grid = new QGridLayout;
        layout->addLayout(grid);
        TCaptionedLines lines(grid);
        const auto add = [&lines](const QString &caption, QWidget *a, QWidget *b = nullptr,
                                  QWidget *c = nullptr) { lines.Add(caption, a, b, c); };
        DBEditVaccBillCode = Named<QLineEdit>(panel, "DBEditVaccBillCode");
        KeepUpperCase(DBEditVaccBillCode);
        DBEditVaccBillCode->installEventFilter(this);
        SpeedButtonVaccBillCode =
            NamedToolButton(panel, "SpeedButtonVaccBillCode", QStringLiteral("..."),
                            QStringLiteral("List all billing codes [F5]"));
        add(QStringLiteral("Billing Code"), DBEditVaccBillCode, SpeedButtonVaccBillCode);
        DBEditVaccLot = Named<QLineEdit>(panel, "DBEditVaccLot");
        add(QStringLiteral("Lot"), DBEditVaccLot);
        DBComboBoxVaccSite = Named<TDrawnListBox>(panel, "DBComboBoxVaccSite");
        // The items are the stored two-digit codes, "01" to "13"; site 1 is padded to "01" by the
        // width of 2. DrawText changes just what is painted, so the bound SITE field keeps the
        // code while the user sees the name.
        for (int site = 1; site <= 13; ++site)
            DBComboBoxVaccSite->addItem(QStringLiteral("%1").arg(site, 2, 10, QLatin1Char('0')));
        DBComboBoxVaccSite->DrawText = [](int, const QString &item) {
            return ImmunizationSiteName(item);
        };
        add(QStringLiteral("Site"), DBComboBoxVaccSite);
        DBComboBoxVaccVolume = Named<QComboBox>(panel, "DBComboBoxVaccVolume");
        DBComboBoxVaccVolume->setEditable(true);
        DBComboBoxVaccVolume->addItems({QStringLiteral("0.25"), QStringLiteral("0.50"),
                                        QStringLiteral("1.00")});
        add(QStringLiteral("Volume"), DBComboBoxVaccVolume);
        DBComboBoxVaccRoute = Named<TDrawnListBox>(panel, "DBComboBoxVaccRoute");
        // The empty first item lets a row without a route be shown and a chosen route be taken
        // back.
        DBComboBoxVaccRoute->addItems({QString(), QStringLiteral("INM"), QStringLiteral("ORA"),
                                       QStringLiteral("SUB"), QStringLiteral("NAS")});
        DBComboBoxVaccRoute->DrawText = [](int, const QString &item) {
            return ImmunizationRouteWord(item);
        };
        add(QStringLiteral("Route"), DBComboBoxVaccRoute);
        DBEditVaccDate = Named<QLineEdit>(panel, "DBEditVaccDate");
        // Handed to both sets of date buttons. PutVaccineRowInEdit reports no failure, so the
        // result is read from the table afterwards: false when the visit is read-only, there is no
        // row, or the record is locked elsewhere.
        const auto prepare = [this] {
            PutVaccineRowInEdit();
            return Editing(*TableVaccDue);
        };
        const TDateButtons vaccDate =
            MakeDateButtons(panel, QStringLiteral("1"), DBEditVaccDate, *DSVaccEdit, prepare);
        vaccDate.Calendar->setObjectName(QStringLiteral("SpeedButtonVaccDate"));
        SpinButton1Up = vaccDate.Up;
        SpinButton1Down = vaccDate.Down;
        add(QStringLiteral("Date"), DBEditVaccDate, vaccDate.Box);
        DBEditDocsProvided = Named<QLineEdit>(panel, "DBEditDocsProvided");
        // The form has to see the keys typed in these two edits before they do, since
        // VaccineDateKey gives them their date keys.
        DBEditVaccDate->installEventFilter(this);
        DBEditDocsProvided->installEventFilter(this);
        add(QStringLiteral("Documents Provided"), DBEditDocsProvided,
            MakeDateButtons(panel, QStringLiteral("DocsProvided"), DBEditDocsProvided, *DSVaccEdit,
                            prepare)
                .Box);
        DBMemoVaccNotes = Named<QPlainTextEdit>(panel, "DBMemoVaccNotes");
        DBMemoVaccNotes->setMaximumHeight(48);
        add(QStringLiteral("Notes"), DBMemoVaccNotes);
        // One table of control and field pairs keeps the binding in a single place. A control
        // added to the panel needs an entry here, or WriteAll and LoadAll will pass it by.
        const QList<std::pair<QWidget *, const char *>> bound{
            {DBEditVaccBillCode, "BILL_CODE"}, {DBEditVaccLot, "LOT"},
            {DBComboBoxVaccSite, "SITE"},      {DBComboBoxVaccVolume, "VOLUME"},
            {DBComboBoxVaccRoute, "ROUTE"},    {DBEditVaccDate, "DATE"},
            {DBEditDocsProvided, "DOC_PROVIDED"}, {DBMemoVaccNotes, "NOTES"}};
        for (const auto &[control, name] : bound)
            DSVaccEdit->Bind(control, QLatin1String(name));
        layout->addLayout(PanelButtonRow(
            panel,
            {{&ButtonVaccGiven, "ButtonVaccGiven", "&Given", [this] { ButtonVaccGivenClick(); }},
             {&ButtonVaccNotGiven, "ButtonVaccNotGiven", "&Not Given",
              [this] { ButtonVaccNotGivenClick(); }},
             {&Button13, "Button13", "Re&fused", [this] { Button13Click(); }},
             {&Button7, "Button7", "Ha&d Illness", [this] { Button7Click(); }},
             {&ButtonVaccOk, "ButtonVaccOk", "&OK", [this] { ButtonVaccOkClick(); }},
             {&ButtonVaccCancel, "ButtonVaccCancel", "&Cancel",
              [this] { ButtonVaccCancelClick(); }}}));
        connect(SpeedButtonVaccBillCode, &QToolButton::clicked, this,
                [this] { SpeedButtonVaccBillCodeClick(); });
        // The row being left is written and posted before the table moves, so typed values are
        // stored with their own dose. The new row is then put in edit at once, which makes its
        // controls ready for typing.
        connect(DBGridVaccApproved, &QTableWidget::currentCellChanged, this, [this](int row) {
            if (m_loadingImmGrids || row < 0 || row >= m_approvedGridRecnos.size())
                return;
            if (Editing(*TableVaccDue) && DSVaccEdit->WriteAll())
                TableVaccDue->Post();
            TableVaccDue->GotoRecord(m_approvedGridRecnos.at(row));
            PutVaccineRowInEdit();
        });
        connect(DBGridVaccApproved, &QTableWidget::cellDoubleClicked, this, [this] {
            if (VisitReadOnly())
                return;
            // Double-click switches the dose: a row with status "1" goes back through Not Given,
            // while an approved one goes through the billing checks of Given.
            if (Text(*TableVaccDue, "STATUS") == u"1")
                ButtonVaccNotGivenClick();
            else
                ButtonVaccGivenClick();
        });
    }
}

// ---------------------------------------------------------------------------
// Helpers

bool TEMRForm::VisitReadOnly() const
{
    // A closed visit table counts as read-only too, so the handlers need one test before changing
    // something. It does not tell whether there is a current visit record; code that needs one
    // asks HasRecord as well.
    return !TableVisit->Active() || TableVisit->ReadOnly();
}

// Answers false for every code until the employee look-up exists, and for a blank code without
// searching. PanelVaccSave passes this test on for checking the provider of a dose.
bool TEMRForm::IsEmployeeCode(const QString &code)
{
    return m_employeeLookup && !code.trimmed().isEmpty()
           && m_employeeLookup->FindKey({code.trimmed()});
}

// Created on first use and opened again if it was closed. It is a table of its own because
// PracticeData().Code carries the line chosen in the code list; searching there would move that
// choice. The CODE index has to be set for the single-value FindKey in IsBillingCode to match on
// the code.
TTable &TEMRForm::CodeLookup()
{
    if (!m_codeLookup)
        m_codeLookup = std::make_unique<TTable>();
    if (!m_codeLookup->Active()) {
        CloneTableSettings(*m_codeLookup, *PracticeData().Code);
        m_codeLookup->SetIndexName(QStringLiteral("CODE"));
        m_codeLookup->Open();
    }
    return *m_codeLookup;
}

// A successful search leaves CodeLookup() on the matching record. ButtonVaccGivenClick depends on
// that side effect and reads IMM_CODE from it straight away.
bool TEMRForm::IsBillingCode(const QString &code)
{
    return !code.trimmed().isEmpty() && CodeLookup().FindKey({code.trimmed()});
}

// Called for each calculated row, hence the cache. An empty name is cached as well, so a code that
// yields no name is looked up once and then answered from the cache.
QString TEMRForm::ProviderName(const QString &code)
{
    const QString key = code.trimmed();
    if (key.isEmpty())
        return QString();
    const auto cached = ProviderNameCache.constFind(key);
    if (cached != ProviderNameCache.constEnd())
        return *cached;
    // Until the screen's look-ups are open nothing is known, and nothing is kept.
    if (!m_employeeLookup)
        return QString();
    const QString name = EmployeeName(key, false);
    ProviderNameCache.insert(key, name);
    return name;
}

// Does nothing when the visit cannot be written or has no record, so callers may set or clear the
// status without testing first.
void TEMRForm::SetVisitStatus(const QString &status)
{
    if (VisitReadOnly() || !TableVisit->HasRecord())
        return;
    SetVisitField(QStringLiteral("STATUS"), status);
}

// Fills the grids of one panel, not both, from the tables as they are currently ranged and
// filtered. Callers must therefore have set range and filter beforehand; the record-number lists
// built here are what the selection handlers use until the next load.
void TEMRForm::LoadImmunizationGrids()
{
    m_loadingImmGrids = true;
    const auto received = [](TTable &t) {
        return QStringList{Text(t, "DESC").trimmed(), DateText(t, "DATE"), DueStatusText(t)};
    };
    // TableVaccDue serves both panels, so its state counts as well as CurrentPanel: once
    // EnterVaccinePanel has filtered it, its rows belong in the approved grid even if CurrentPanel
    // has another value at that moment.
    if (CurrentPanel == PanelVaccine || (TableVaccDue->Filtered() && HidePostedImmunizations)) {
        LoadTableRows(DBGridVaccApproved, *TableVaccDue, m_approvedGridRecnos, [](TTable &t) {
            return QStringList{Text(t, "DESC").trimmed(), DueStatusText(t),
                               Text(t, "BILL_CODE").trimmed(), DateText(t, "DATE")};
        });
    } else {
        LoadTableRows(DBGridImmun, *TableImm, m_immGridRecnos, received);
        LoadTableRows(DBGridVaccDue, *TableVaccDue, m_dueGridRecnos, [](TTable &t) {
            return QStringList{Text(t, "DESC").trimmed(), DueStatusText(t),
                               Text(t, "PROV_STR")};
        });
        // This list is local because selecting an allergy line leads nowhere; no handler has to
        // find the record again. Of a note with several lines, the first is shown.
        QList<qint64> allergies;
        LoadTableRows(DBGridAllergy, *TableAllergy, allergies, [](TTable &t) {
            return QStringList{Text(t, "DESC").trimmed(), Text(t, "NOTES").section(u'\n', 0, 0)};
        });
        DBTextImmProv->setText(TableVaccDue->HasRecord() ? Text(*TableVaccDue, "PROV_STR")
                                                         : QString());
        const QString notice = NoScheduleNotice();
        LabelNoSchedule->setText(notice);
        LabelNoSchedule->setVisible(!notice.isEmpty());
    }
    m_loadingImmGrids = false;
}

// ---------------------------------------------------------------------------
// Dataset events

void TEMRForm::TableVaccDueCalcFields(TTable &table)
{
    // PROVIDER may be blank or hold a code without a name; both arrive here as an empty string,
    // and status "2" then decides between the general wording and an empty cell.
    QString name = ProviderName(Text(table, "PROVIDER"));
    // An approval whose approver is no employee still says that it was approved; a due or
    // pending row nobody approved has no one to name.
    if (name.isEmpty() && Text(table, "STATUS").trimmed() == u"2")
        name = TranslateText(QStringLiteral("(Immunization Approved)"));
    Field(table, "PROV_STR").SetAsString(name);
}

// Keeps the rule that only a recorded row can carry the POSTED mark. A row turned back from "1" to
// "2" loses its mark on the next post and so passes the vaccine panel's filter again.
void TEMRForm::TableVaccDueBeforePost(TTable &table)
{
    if (Text(table, "STATUS").trimmed() != u"1")
        Field(table, "POSTED").SetAsBoolean(false);
}

// Hides marked rows while HidePostedImmunizations is true. It is a flag test, so changing the flag
// needs a reload or a new pass over the table to show, and it has a use just while the table is
// filtered.
bool TEMRForm::TableVaccDueFilterRecord(TTable &table)
{
    return !HidePostedImmunizations || !Field(table, "POSTED").AsBoolean();
}

// A new history row starts on the visit's arrival date and belongs to the selected patient. Both
// flags are set to false outright so that the status text and the description rule start from
// definite values.
void TEMRForm::TableImmNewRecord(TTable &table)
{
    Field(table, "VISIT").SetAsInteger(Field(*TableVisit, "VISIT").AsInteger());
    Field(table, "PATIENT").SetAsString(SelectedPatient);
    Field(table, "DATE").SetAsDate(Field(*TableVisit, "DATE_IN").AsDate());
    Field(table, "REFUSED").SetAsBoolean(false);
    Field(table, "ILLNESS").SetAsBoolean(false);
}

// Works on recorded rows alone; others are posted untouched. The synchronisation fields are
// settled first because the description part leaves early for several codes, and those rows still
// need them.
void TEMRForm::TableImmBeforePost(TTable &table)
{
    if (Text(table, "STATUS").trimmed() != u"1")
        return;
    if (Field(table, "SYNC_STAT").AsInteger() == 1)
        AssignSyncKey(table, *PracticeData().Immunization);
    else
        Field(table, "SYNC_STAT").SetAsInteger(2);
    const QString code = Text(table, "IMM_CODE").trimmed();
    // Such a row has no standard name to fetch, so the description typed for it is kept. A code
    // not found in the look-up table below is treated the same way.
    if (code == u"OTHER" || code.isEmpty())
        return;
    TTable lookup;
    CloneTableSettings(lookup, *PracticeData().ImmLookup);
    lookup.SetIndexName(QStringLiteral("CODE"));
    lookup.Open();
    if (!lookup.FindKey({code}))
        return;
    QString desc = Text(lookup, "DESC").trimmed();
    // The description is rebuilt from the look-up name on each post, so suffixes do not pile up:
    // "Polio" with REFUSED set becomes "Polio - Refused", and stays so when posted again. If both
    // flags are set, refusal wins.
    if (Field(table, "REFUSED").AsBoolean())
        desc += QStringLiteral(" - Refused");
    else if (Field(table, "ILLNESS").AsBoolean())
        desc += QStringLiteral(" - Had Illness");
    Field(table, "DESC").SetAsString(desc);
}

// Other posts to TableImm change what the patient still needs, so the due list is computed again
// at once. The held case is caught up in SpeedButtonImmEditClick.
void TEMRForm::TableImmAfterPost(TTable &table)
{
    // The history window marks the table while it is open, so that a series of its edits
    // does not recompute the schedule after each one.
    if (table.Tag() == TImmunizationHistoryForm::HeldTag)
        return;
    SetImmunDue();
}

// ---------------------------------------------------------------------------
// The immunization panel

void TEMRForm::SetImmunDue()
{
    // Button 6 is put back to its normal look before the early exit, so a highlight from the
    // previous patient does not linger when there is no patient or a table is closed.
    HidePostedImmunizations = false;
    SetNavButtonFont(6, palette().color(QPalette::WindowText), false);
    if (!TableVaccDue->Active() || !TableImm->Active() || SelectedPatient.trimmed().isEmpty())
        return;
    const QString patient = SelectedPatient.trimmed();
    try {
        TableVaccDue->SetFiltered(false);
        TableVaccDue->Refresh();
        TableVaccDue->SetIndexName(QStringLiteral("PATIENT"));
        // Statuses "2" to "4" leave out the recorded doses, which the range on TableImm below
        // selects with status "1". The filter is dropped first, since EnterVaccinePanel may have
        // left it on.
        TableVaccDue->SetRange({patient, QStringLiteral("2")}, {patient, QStringLiteral("4")});
        TableVaccDue->First();
        TableImm->Refresh();
        TableImm->SetIndexName(QStringLiteral("PATIENT2"));
        TableImm->SetRange({patient, QStringLiteral("1")}, {patient, QStringLiteral("1")});
        TableImm->First();
        if (TableAllergy->Active()) {
            TableAllergy->SetIndexName(QStringLiteral("PATIENT"));
            TableAllergy->SetRange({QStringLiteral("A"), patient}, {QStringLiteral("A"), patient});
            TableAllergy->First();
        }
        // The computation reads the patient record itself, so it runs only when TablePatient
        // really stands on the selected patient; otherwise one person's data would decide
        // another's schedule. A true result turns the navigation button red.
        if (TablePatient->HasRecord() && Text(*TablePatient, "CODE").trimmed() == patient
            && ComputeImmunizationsDue(*TablePatient, *TableVaccDue))
            SetNavButtonFont(6, Qt::red, true);
        TableImm->Refresh();
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    // With another panel in front the tables are ready but the grids are left alone, so a call
    // from a table event costs no screen work.
    if (CurrentPanel == PanelImmun)
        LoadImmunizationGrids();
}

// Also the way back from the vaccine panel for its OK and Cancel buttons. SetPanel can refuse the
// change, and focus is moved only after it succeeded and the grid is on screen.
void TEMRForm::SpeedButtonImmunClick()
{
    if (!IsPatientSelected())
        return;
    if (!CheckClearance(66))
        return;
    SetNavButtonDown(6, true);
    if (SetPanel(PanelImmun) && DBGridImmun->isVisible())
        DBGridImmun->setFocus();
}

// An empty list stops here with a message, so the vaccine panel is not opened with nothing to
// give.
void TEMRForm::ButtonImmNewClick()
{
    if (!CheckClearance(69) || VisitReadOnly())
        return;
    if (!TableVaccDue->Active() || TableVaccDue->IsEmpty()) {
        TranslatedMessageDlg(QStringLiteral("No approved immunizations on file."), mtError, mbOK);
        return;
    }
    SetPanel(PanelVaccine);
}

void TEMRForm::SpeedButtonVaccToggleClick()
{
    if (VisitReadOnly() || !CheckClearance(68))
        return;
    if (!TableVaccDue->HasRecord())
        return;
    // The routine works on the current row of TableVaccDue, which the due grid's selection handler
    // has placed, and receives the day and the employee for the approval.
    const TApprovalResult result =
        ToggleImmunizationApproval(*TableVaccDue, Today(), CurrentEmployee);
    if (result == TApprovalResult::TooEarly)
        TranslatedMessageDlg(QStringLiteral("Vaccine cannot be approved at this date."), mtError,
                             mbOK);
    SetVisitStatus(QStringLiteral("IMM"));
    LoadImmunizationGrids();
}

void TEMRForm::SpeedButtonVaccOtherClick()
{
    if (VisitReadOnly() || !CheckClearance(68))
        return;
    const auto list = FreshWindow<TCodeList>();
    list->ImmunizationOnly = true;
    ShowModal(*list);
    // 13 is the result handled as a choice made, here and in SpeedButtonVaccBillCodeClick. The
    // chosen line is then read from the current record of PracticeData().Code, not from the
    // window.
    if (list->ResultCode != 13)
        return;
    TTable &code = *PracticeData().Code;
    const QString immCode = Text(code, "IMM_CODE").trimmed();
    TableVaccDue->Insert();
    Field(*TableVaccDue, "VISIT").SetAsInteger(Field(*TableVisit, "VISIT").AsInteger());
    Field(*TableVaccDue, "PATIENT").SetAsString(SelectedPatient);
    Field(*TableVaccDue, "DATE").SetAsDate(Field(*TableVisit, "DATE_IN").AsDate());
    Field(*TableVaccDue, "STATUS").SetAsString(QStringLiteral("2"));
    // A code tied to a known immunization is filed under that immunization's code, so it can be
    // matched with the schedule's codes. Otherwise the billing code itself becomes IMM_CODE and
    // its own description is used. In both cases BILL_CODE and LOT come from the chosen line,
    // ready for the vaccine panel.
    if (ImmCodes.contains(immCode)) {
        Field(*TableVaccDue, "IMM_CODE").SetAsString(immCode);
        Field(*TableVaccDue, "DESC")
            .SetAsString(ImmunizationDescription(Text(code, "DESC").trimmed()));
    } else {
        Field(*TableVaccDue, "IMM_CODE").SetAsString(Text(code, "CODE").trimmed());
        Field(*TableVaccDue, "DESC").SetAsString(Text(code, "DESC").trimmed());
    }
    Field(*TableVaccDue, "BILL_CODE").SetAsString(Text(code, "CODE").trimmed());
    Field(*TableVaccDue, "LOT").SetAsString(Text(code, "INV_LOT").trimmed());
    TableVaccDue->Post();
    LoadImmunizationGrids();
}

void TEMRForm::SpeedButtonImmEditClick()
{
    if (!CheckClearance(67))
        return;
    {
        const auto history = FreshWindow<TImmunizationHistoryForm>();
        history->ImmunizationTable = TableImm;
        history->PatientCode = SelectedPatient;
        ShowModal(*history);
    }
    // TableImmAfterPost skips its work while the table carries the history window's tag. Clearing
    // it after the window is gone brings that back, and the single SetImmunDue call then covers
    // the whole series of edits. Without the reset later posts could go on being skipped.
    TableImm->SetTag(0);
    SetImmunDue();
}

void TEMRForm::SpeedButtonVaccPrintClick()
{
    if (SelectedPatient.trimmed().isEmpty())
        return;
    const auto print = FreshWindow<TImmPrintForm>();
    print->PatientCode = SelectedPatient;
    ShowModal(*print);
}

// Proposes a task naming the room and the approved vaccines. With room "4" the text is
// "Immunization in 4"; with a null or blank room it stays "Immunization".
void TEMRForm::Button15Click()
{
    QString task = TranslateText(QStringLiteral("Immunization"));
    const TField room = Field(*TableVisit, "ROOM");
    if (!room.IsNull() && !room.AsString().trimmed().isEmpty())
        task += TranslateText(QStringLiteral(" in ")) + room.AsString().trimmed();
    QStringList notes;
    if (TableVaccDue->Active()) {
        // The scan moves the table that the due grid's selection relies on, so its position is
        // kept and restored. With no current record there is nothing to return to.
        const qint64 recno = TableVaccDue->RecNo();
        for (TableVaccDue->First(); !TableVaccDue->Eof(); TableVaccDue->Next())
            if (Text(*TableVaccDue, "STATUS").trimmed() == u"2")
                notes << Text(*TableVaccDue, "DESC").trimmed();
        if (recno > 0)
            TableVaccDue->GotoRecord(recno);
    }
    AssignVisitTask(task, "IMM_ADMIN", &notes);
}

// The employee's own record remembers, in adminField, whom such tasks went to last, and that code
// is proposed. If "AB" was proposed and "CD" chosen, the field becomes "CD" for next time and the
// visit is handed to "CD". If the user's record is not found, nothing is proposed or remembered,
// but the hand-over still takes place.
void TEMRForm::AssignVisitTask(const QString &text, const char *adminField, QStringList *notes)
{
    TTable employee;
    CloneTableSettings(employee, *PracticeData().Employee);
    employee.SetIndexName(QStringLiteral("EMPLOYEE"));
    employee.Open();
    const bool found = !CurrentEmployee.trimmed().isEmpty()
                       && employee.FindKey({CurrentEmployee.trimmed()});
    const QString proposed = found ? Text(employee, adminField).trimmed() : QString();

    auto detail = FreshWindow<TTaskDetailForm>();
    detail->NewTask(text, proposed, notes, Text(*TableVisit, "PATIENT").trimmed());
    // A task that was not saved hands nothing over.
    const bool ok = detail->ResultCode == TTaskDetailForm::ResultOK;
    // The assignee is copied out before the window is destroyed on the next line; a cancelled task
    // leaves it empty, which switches off both steps below.
    const QString assigned = ok ? detail->AssignedEmployee.trimmed() : QString();
    detail.reset();

    if (!assigned.isEmpty() && assigned != proposed && found) {
        employee.Edit();
        Field(employee, adminField).SetAsString(assigned);
        employee.Post();
    }
    if (!assigned.isEmpty() && !VisitReadOnly() && TableVisit->HasRecord())
        HandVisitTo(assigned);
}

// ---------------------------------------------------------------------------
// The vaccine panel

void TEMRForm::PutVaccineRowInEdit()
{
    // Opens the current row for typing, or quietly leaves it as it is. Callers that go on to write
    // must test Editing afterwards, because a locked record raises no error here; other database
    // errors still pass through.
    if (VisitReadOnly() || !TableVaccDue->HasRecord() || Editing(*TableVaccDue))
        return;
    try {
        TableVaccDue->Edit();
    } catch (const ERecordLocked &) {
        // Held by another workstation: its controls stay read-only.
    }
}

// The order matters: filling the grid runs through the table's rows, so the current row is opened
// for editing only once that is done.
void TEMRForm::AfterVaccineChange()
{
    LoadImmunizationGrids();
    PutVaccineRowInEdit();
}

// Turns TableVaccDue from the due list into the list of doses to give. The binder is switched off
// throughout, so the controls do not follow the table while it is re-ranged and scanned, and is
// switched on once the last row is current.
void TEMRForm::EnterVaccinePanel()
{
    DSVaccEdit->SetEnabled(false);
    const QString patient = SelectedPatient.trimmed();
    TableVaccDue->SetFiltered(false);
    TableVaccDue->Refresh();
    TableVaccDue->SetIndexName(QStringLiteral("PATIENT"));
    // Takes in statuses "1" and "2"; the far end date makes the upper bound reach past the
    // approved rows' dates. Recorded rows are included because an approved row becomes one of them
    // when given, and must not drop out of the list then.
    TableVaccDue->SetRange({patient, QStringLiteral("1")},
                           {patient, QStringLiteral("2"), QDate(9999, 12, 31)});
    HidePostedImmunizations = true;
    // Recorded rows not yet marked are marked now; the before-post rule keeps approved
    // rows unmarked.
    for (;;) {
        // After each post the scan starts again from the first row, so it does not depend on where
        // the post left the table. Three unmarked rows take three marking passes and a fourth that
        // finds nothing and ends the loop. It ends because TableVaccDueBeforePost lets the mark
        // stand on status "1".
        bool changed = false;
        for (TableVaccDue->First(); !TableVaccDue->Eof(); TableVaccDue->Next()) {
            if (Field(*TableVaccDue, "POSTED").AsBoolean() || Text(*TableVaccDue, "STATUS") != u"1")
                continue;
            TableVaccDue->Edit();
            Field(*TableVaccDue, "POSTED").SetAsBoolean(true);
            TableVaccDue->Post();
            changed = true;
            break;
        }
        if (!changed)
            break;
    }
    PracticeData().Immunization->Refresh();
    // The filter goes on after the marking: doses recorded earlier are now hidden and the approved
    // ones remain.
    TableVaccDue->SetFilter(QString());
    TableVaccDue->SetFiltered(true);
    TableVaccDue->Last();
    DSVaccEdit->SetEnabled(true);
}

// Typed values are first written to the row, then the billing code is checked against the vaccine.
// A refusal is shown and the focus goes to the code, with the dose not given; otherwise the number
// of vaccine parts the code stands for decides how it is given.
void TEMRForm::ButtonVaccGivenClick()
{
    if (VisitReadOnly() || !TableVaccDue->HasRecord())
        return;
    PutVaccineRowInEdit();
    DSVaccEdit->WriteAll();
    const QString vaccine = MatchImmunizationCode(Text(*TableVaccDue, "IMM_CODE").trimmed());
    const TGivenBilling billing = GivenBilling(
        ImmunizationDoseName(*TableVaccDue), vaccine, DBEditVaccBillCode->text(),
        [this](const QString &code) -> std::optional<QString> {
            if (!IsBillingCode(code))
                return std::nullopt;
            return Text(CodeLookup(), "IMM_CODE");
        },
        VaccineHasBillingCode);
    if (!billing.Refusal.isEmpty()) {
        TranslatedMessageDlg(billing.Refusal, mtError, mbOK);
        DSVaccEdit->SetEnabled(true);
        DBEditVaccBillCode->setFocus();
        return;
    }
    const QString code = DBEditVaccBillCode->text().trimmed();
    // No parts means the dose is given without a billing code under the row's own IMM_CODE. One
    // part gives it under that part's code. Two or more, as with a combined vaccine, go the
    // combination way with the whole list.
    if (billing.Parts.isEmpty())
        GiveSingleVaccine(QString(), Text(*TableVaccDue, "IMM_CODE"));
    else if (billing.Parts.size() < 2)
        GiveSingleVaccine(code, billing.Parts.first());
    else
        GiveCombinationVaccine(code, billing.Parts);
}

void TEMRForm::GiveSingleVaccine(const QString &billingCode, const QString &immCode)
{
    GiveSingleImmunization(*TableVaccDue, billingCode, immCode, Today(), CurrentEmployee);
    // The dose routine changes the row behind the controls, so they are loaded again; otherwise
    // the next WriteAll would put the old values back.
    DSVaccEdit->LoadAll();
}

// Unlike the single dose, this ends with a full reload, which rebuilds the grid and its record
// numbers before the current row is opened again.
void TEMRForm::GiveCombinationVaccine(const QString &billingCode, const QStringList &parts)
{
    GiveCombinationImmunization(*TableVaccDue, billingCode, parts, Today(), CurrentEmployee);
    AfterVaccineChange();
}

void TEMRForm::ButtonVaccNotGivenClick()
{
    if (VisitReadOnly() || !TableVaccDue->HasRecord())
        return;
    ImmunizationNotGiven(*TableVaccDue);
    AfterVaccineChange();
}

void TEMRForm::Button13Click()
{
    if (VisitReadOnly() || !TableVaccDue->HasRecord())
        return;
    RefuseImmunization(*TableVaccDue, Today());
    AfterVaccineChange();
}

void TEMRForm::Button7Click()
{
    if (VisitReadOnly() || !TableVaccDue->HasRecord())
        return;
    ImmunizationHadIllness(*TableVaccDue, Today());
    AfterVaccineChange();
}

// Offers codes suited to the current vaccine and to the others in the list, and copies the chosen
// code and its lot into the row. The row is posted first because collecting the other vaccines
// moves the table.
void TEMRForm::SpeedButtonVaccBillCodeClick()
{
    if (VisitReadOnly() || !TableVaccDue->HasRecord())
        return;
    DBEditVaccBillCode->setFocus();
    if (Editing(*TableVaccDue) && DSVaccEdit->WriteAll())
        TableVaccDue->Post();
    const QString current = MatchImmunizationCode(Text(*TableVaccDue, "IMM_CODE").trimmed());
    QStringList present;
    // With the binder off, the controls do not run through the rows during the scan. The table
    // goes back to the starting row before it is switched on again, so the controls meet the same
    // dose as before.
    DSVaccEdit->SetEnabled(false);
    const qint64 recno = TableVaccDue->RecNo();
    for (TableVaccDue->First(); !TableVaccDue->Eof(); TableVaccDue->Next())
        present << MatchImmunizationCode(Text(*TableVaccDue, "IMM_CODE").trimmed());
    TableVaccDue->GotoRecord(recno);
    DSVaccEdit->SetEnabled(true);
    const QStringList candidates = ImmunizationCodeCandidates(current, present, ImmCodes);
    int result = 0;
    {
        const auto list = FreshWindow<TCodeList>();
        list->OfferImmunizations(candidates, current);
        ShowModal(*list);
        result = list->ResultCode;
    }
    PutVaccineRowInEdit();
    // The row may have been locked by another workstation while the list was open, so a choice is
    // used only if the row really went into edit.
    if (result == 13 && Editing(*TableVaccDue)) {
        TTable &code = *PracticeData().Code;
        Field(*TableVaccDue, "BILL_CODE").SetAsString(Text(code, "CODE").trimmed());
        Field(*TableVaccDue, "LOT").SetAsString(Text(code, "INV_LOT").trimmed());
        DSVaccEdit->LoadAll();
    }
}

// Records the given doses and returns true when the panel may be left. False means that something
// must be mended first: a control would not write its value, or a dose failed one of the record
// checks.
bool TEMRForm::PanelVaccSave()
{
    // What was typed and not yet confirmed in its control goes with the row.
    if (Editing(*TableVaccDue) && !DSVaccEdit->WriteAll())
        return false;
    // Recording moves through the rows, so the controls are detached first; the refuse helper
    // attaches them again when the user has to stay.
    DSVaccEdit->SetEnabled(false);
    if (Editing(*TableVaccDue))
        TableVaccDue->Post();
    const qint64 visit = Field(*TableVisit, "VISIT").AsInteger();
    const TRecordResult result = RecordGivenImmunizations(
        *TableVaccDue, Today(), visit, [this](const QString &code) { return IsEmployeeCode(code); },
        [this](const QString &code) { return IsBillingCode(code); }, VaccineHasBillingCode);
    // The failing row stays current and in edit, with the control to mend focused.
    const auto refuse = [this](const QString &message, QWidget *mend) {
        TranslatedMessageDlg(message, mtError, mbOK);
        DSVaccEdit->SetEnabled(true);
        LoadImmunizationGrids();
        PutVaccineRowInEdit();
        if (mend)
            mend->setFocus();
        return false;
    };
    switch (result) {
    case TRecordResult::FutureDate:
        return refuse(QStringLiteral("Cannot record a future date."), DBEditVaccDate);
    case TRecordResult::InvalidProvider:
        // No control is named here, since the panel has no field in which the provider could be
        // changed.
        return refuse(InvalidDoseProviderText(Text(*TableVaccDue, "PROVIDER"), CurrentEmployee),
                      nullptr);
    case TRecordResult::InvalidBillingCode:
        return refuse(MissingBillingCodeText(ImmunizationDoseName(*TableVaccDue),
                                             Text(*TableVaccDue, "BILL_CODE")),
                      DBEditVaccBillCode);
    case TRecordResult::Recorded:
        break;
    }
    // From here the doses are recorded. The tables are refreshed before the renumbering so that
    // they show the new rows, and an error in the renumbering is reported without turning the
    // result into a failure, because the recording itself stands.
    HidePostedImmunizations = false;
    PracticeData().Immunization->Refresh();
    TableImm->Refresh();
    try {
        RenumberImmunizationDoses(SelectedPatient.trimmed());
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    PreviousPanel = ReturnPanel;
    DSVaccEdit->SetEnabled(false);
    TableVaccDue->SetFilter(QString());
    TableVaccDue->SetFiltered(false);
    return true;
}

// Stores the open row, clears the visit's status, such as the "IMM" set by an approval, and gives
// the visit back to its provider before the immunization panel is asked for. A read-only visit
// skips the middle part.
void TEMRForm::ButtonVaccOkClick()
{
    if (Editing(*TableVaccDue)) {
        DSVaccEdit->WriteAll();
        TableVaccDue->Post();
    }
    if (!VisitReadOnly() && TableVisit->HasRecord()) {
        SetVisitStatus(QString());
        RestoreVisitProvider();
    }
    SpeedButtonImmunClick();
}

// The given doses are taken back before the panel changes, while TableVaccDue still has the
// vaccine panel's range and filter.
void TEMRForm::ButtonVaccCancelClick()
{
    CancelGivenImmunizations(*TableVaccDue);
    SpeedButtonImmunClick();
}

// Returns false for other widgets, for a read-only visit and when there is no row, so the key goes
// its normal way. The callback lets the key handler open the row for editing when it needs to
// change the date.
bool TEMRForm::VaccineDateKey(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (!edit || (edit != DBEditVaccDate && edit != DBEditDocsProvided) || VisitReadOnly()
        || !TableVaccDue->HasRecord())
        return false;
    return HandleDateKey(edit, event, *DSVaccEdit, [this] { PutVaccineRowInEdit(); });
}
