/*
 * Lets the user enter what became of a visit's approved vaccines: a grid of rows, and below it
 * controls bound to the current row of the vaccine-due table that the visit form owns. Prepare
 * narrows that table to the patient's open rows, Shown loads the grids and takes the current row
 * into edit, the buttons set a row's outcome, and Save records the given rows into the visit and
 * lifts the filter. Moving in the grid posts the row being left before the table moves. The binder
 * DSVaccEdit is disabled while the code itself walks the table, and m_approvedGridRecnos ties each
 * grid line to its record number.
 */
#include "emr/vaccinepanel.h"

#include "emr/emrvisitcontext.h"
#include "emr/emrformprivate.h"

#include "clinical/immschedulerules.h"
#include "clinical/immunizationdue.h"
#include "clinical/immunizationrecord.h"
#include "clinical/immunizationschedule.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/views/fieldbinder.h"
#include "emr/immunizationvisit.h"
#include "emr/immunpanel.h"
#include "framework/codelist.h"
#include "framework/dateroutines.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "reports/customreportform.h"

#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace EMRFormDetail;

TVaccinePanel::TVaccinePanel(TEMRVisitContext &form)
    : TEMRPanel(form, "PanelVaccine")
{
    QWidget *panel = this;
    // Made before the controls because the date buttons below take the binder by reference, and
    // the Bind loop needs it too.
    DSVaccEdit = new TFieldBinder(Form.VaccineDueTable(), this);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("Approved Immunizations"), panel));
    DBGridVaccApproved = RowGrid(panel, "DBGridVaccApproved",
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
    // The items are the codes "01" to "13", a single digit padded with a zero, so site 1 is stored
    // as "01". DrawText only changes what is painted; the item stays the code.
    for (int site = 1; site <= 13; ++site)
        DBComboBoxVaccSite->addItem(QStringLiteral("%1").arg(site, 2, 10, QLatin1Char('0')));
    DBComboBoxVaccSite->DrawText = [](int, const QString &item) {
        return ImmunizationSiteName(item);
    };
    add(QStringLiteral("Site"), DBComboBoxVaccSite);
    DBComboBoxVaccVolume = Named<QComboBox>(panel, "DBComboBoxVaccVolume");
    // The three volumes are suggestions: an editable box also takes any other amount typed in.
    DBComboBoxVaccVolume->setEditable(true);
    DBComboBoxVaccVolume->addItems(
        {QStringLiteral("0.25"), QStringLiteral("0.50"), QStringLiteral("1.00")});
    add(QStringLiteral("Volume"), DBComboBoxVaccVolume);
    DBComboBoxVaccRoute = Named<TDrawnListBox>(panel, "DBComboBoxVaccRoute");
    DBComboBoxVaccRoute->addItems({QString(), QStringLiteral("INM"), QStringLiteral("ORA"),
                                   QStringLiteral("SUB"), QStringLiteral("NAS")});
    DBComboBoxVaccRoute->DrawText = [](int, const QString &item) {
        return ImmunizationRouteWord(item);
    };
    add(QStringLiteral("Route"), DBComboBoxVaccRoute);
    DBEditVaccDate = Named<QLineEdit>(panel, "DBEditVaccDate");
    // Both sets of date buttons get this check. It tries to take the row into edit and answers
    // whether that worked: false on a read-only visit, without a record, or while another
    // workstation holds the row.
    const auto prepare = [this] {
        PutVaccineRowInEdit();
        return Editing(*Form.VaccineDueTable());
    };
    const TDateButtons vaccDate =
        MakeDateButtons(panel, QStringLiteral("1"), DBEditVaccDate, *DSVaccEdit, prepare);
    vaccDate.Calendar->setObjectName(QStringLiteral("SpeedButtonVaccDate"));
    SpinButton1Up = vaccDate.Up;
    SpinButton1Down = vaccDate.Down;
    add(QStringLiteral("Date"), DBEditVaccDate, vaccDate.Box);
    DBEditDocsProvided = Named<QLineEdit>(panel, "DBEditDocsProvided");
    // Both dates share the date keys handled in eventFilter, which tells them apart from the
    // billing code by comparing the control's pointer.
    DBEditVaccDate->installEventFilter(this);
    DBEditDocsProvided->installEventFilter(this);
    add(QStringLiteral("Documents Provided"), DBEditDocsProvided,
        MakeDateButtons(panel, QStringLiteral("DocsProvided"), DBEditDocsProvided, *DSVaccEdit,
                        prepare)
            .Box);
    DBMemoVaccNotes = Named<QPlainTextEdit>(panel, "DBMemoVaccNotes");
    DBMemoVaccNotes->setMaximumHeight(48);
    add(QStringLiteral("Notes"), DBMemoVaccNotes);
    // One control for each field of the vaccine row. A new control needs its pair here, or what is
    // typed in it never reaches the row through WriteAll.
    const QList<std::pair<QWidget *, const char *>> bound{
        {DBEditVaccBillCode, "BILL_CODE"},    {DBEditVaccLot, "LOT"},
        {DBComboBoxVaccSite, "SITE"},         {DBComboBoxVaccVolume, "VOLUME"},
        {DBComboBoxVaccRoute, "ROUTE"},       {DBEditVaccDate, "DATE"},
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
         {&ButtonVaccCancel, "ButtonVaccCancel", "&Cancel", [this] { ButtonVaccCancelClick(); }}}));
    connect(SpeedButtonVaccBillCode, &QToolButton::clicked, this,
            [this] { SpeedButtonVaccBillCodeClick(); });
    connect(DBGridVaccApproved, &QTableWidget::currentCellChanged, this, [this](int row) {
        // Filling the grid can move its current cell as well; without the flag a reload would post
        // the row and move the table. The row is -1 when the grid has no current cell.
        if (m_loadingGrid || row < 0 || row >= m_approvedGridRecnos.size())
            return;
        // The row being left is written and posted while it is still the table's current one,
        // since the binder writes to whichever row is current.
        if (Editing(*Form.VaccineDueTable()) && DSVaccEdit->WriteAll())
            Form.VaccineDueTable()->Post();
        Form.VaccineDueTable()->GotoRecord(m_approvedGridRecnos.at(row));
        PutVaccineRowInEdit();
    });
    connect(DBGridVaccApproved, &QTableWidget::cellDoubleClicked, this, [this] {
        if (Form.VisitReadOnly())
            return;
        // A double click toggles the row: STATUS "1", a given vaccine, goes to not given, and
        // every other status goes through the checks of the Given button.
        if (Text(*Form.VaccineDueTable(), "STATUS") == u"1")
            ButtonVaccNotGivenClick();
        else
            ButtonVaccGivenClick();
    });
}

// The panel that was open before is kept as the return target first; Save hands it back through
// SetPanelBefore once the rows are recorded.
void TVaccinePanel::Prepare()
{
    Form.SetReturnTarget(Form.PanelBefore());
    EnterVaccinePanel();
}

// The grids are loaded before the row is taken into edit, the same order as in AfterVaccineChange.
void TVaccinePanel::Shown()
{
    Form.Panel<TImmunPanel>("PanelImmun")->LoadImmunizationGrids();
    PutVaccineRowInEdit();
}

// Fills the grid and m_approvedGridRecnos together, so that grid line n belongs to the record
// number at n. The texts must come in the order of the column titles given in the constructor. The
// flag keeps the grid's own signals from moving the table meanwhile.
void TVaccinePanel::LoadApprovedGrid()
{
    m_loadingGrid = true;
    LoadTableRows(DBGridVaccApproved, *Form.VaccineDueTable(), m_approvedGridRecnos, [](TTable &t) {
        return QStringList{Text(t, "DESC").trimmed(), ImmunizationRowStatusText(t),
                           Text(t, "BILL_CODE").trimmed(), DateCell(t, "DATE")};
    });
    m_loadingGrid = false;
}

// ---------------------------------------------------------------------------
// The vaccine panel

void TVaccinePanel::PutVaccineRowInEdit()
{
    // Callers need not check anything first: a read-only visit, an empty view or a row already in
    // edit makes this a no-op. As a lock held elsewhere is passed over without a message, a caller
    // that goes on to write must test Editing afterwards.
    if (Form.VisitReadOnly() || !Form.VaccineDueTable()->HasRecord()
        || Editing(*Form.VaccineDueTable()))
        return;
    try {
        Form.VaccineDueTable()->Edit();
    } catch (const ERecordLocked &) {
        // Held by another workstation: its controls stay read-only.
    }
}

// The shared end of the buttons that change a row's outcome. A single vaccine given does not come
// through here; it only reloads the bound controls.
void TVaccinePanel::AfterVaccineChange()
{
    Form.Panel<TImmunPanel>("PanelImmun")->LoadImmunizationGrids();
    PutVaccineRowInEdit();
}

// The binder stays off from the first line to the last, so the controls do not follow the cursor
// while the index, range and filter change and the loop walks the rows.
void TVaccinePanel::EnterVaccinePanel()
{
    DSVaccEdit->SetEnabled(false);
    const QString patient = Form.PatientCode().trimmed();
    Form.VaccineDueTable()->SetFiltered(false);
    Form.VaccineDueTable()->Refresh();
    Form.VaccineDueTable()->SetIndexName(QStringLiteral("PATIENT"));
    // The bounds run from the patient's first row of status "1" to his last of status "2". The far
    // date 9999-12-31 in the upper bound keeps every dated row of status "2" inside; other
    // patients and statuses stay out.
    Form.VaccineDueTable()->SetRange({patient, QStringLiteral("1")},
                                {patient, QStringLiteral("2"), QDate(9999, 12, 31)});
    Form.SetHidePostedImmunizations(true);
    // Recorded rows not yet marked are marked now; the before-post rule keeps
    // approved rows unmarked.
    for (;;) {
        // Each pass posts one row at most and then starts again from the first, so the loop never
        // relies on where the cursor stands after a Post. Three unmarked given rows take four
        // passes, the last of which finds nothing and ends the loop.
        bool changed = false;
        for (Form.VaccineDueTable()->First(); !Form.VaccineDueTable()->Eof();
             Form.VaccineDueTable()->Next()) {
            if (Field(*Form.VaccineDueTable(), "POSTED").AsBoolean()
                || Text(*Form.VaccineDueTable(), "STATUS") != u"1")
                continue;
            Form.VaccineDueTable()->Edit();
            Field(*Form.VaccineDueTable(), "POSTED").SetAsBoolean(true);
            Form.VaccineDueTable()->Post();
            changed = true;
            break;
        }
        if (!changed)
            break;
    }
    PracticeData().Immunization->Refresh();
    Form.VaccineDueTable()->SetFilter(QString());
    Form.VaccineDueTable()->SetFiltered(true);
    // Status "2" sorts after "1" in this range, so the panel opens on an approved row when there
    // is one, not on a given one.
    Form.VaccineDueTable()->Last();
    DSVaccEdit->SetEnabled(true);
}

void TVaccinePanel::ButtonVaccGivenClick()
{
    if (Form.VisitReadOnly() || !Form.VaccineDueTable()->HasRecord())
        return;
    // The row is taken into edit and the typed values written into it before the billing check,
    // which reads the row as well as the billing code's control.
    PutVaccineRowInEdit();
    DSVaccEdit->WriteAll();
    const QString vaccine =
        MatchImmunizationCode(Text(*Form.VaccineDueTable(), "IMM_CODE").trimmed());
    // GivenBilling answers with either a refusal text or the vaccine codes that the billing code
    // covers. The first callback must call IsBillingCode before it reads CodeLookup, because the
    // lookup is only meaningful for a code just found; an unknown code gives no value.
    const TGivenBilling billing = GivenBilling(
        ImmunizationDoseName(*Form.VaccineDueTable()), vaccine, DBEditVaccBillCode->text(),
        [this](const QString &code) -> std::optional<QString> {
            if (!Form.IsBillingCode(code))
                return std::nullopt;
            return Text(Form.CodeLookup(), "IMM_CODE");
        },
        VaccineHasBillingCode);
    // Nothing has been marked as given at this point, so the user can correct the billing code and
    // press the button again.
    if (!billing.Refusal.isEmpty()) {
        TranslatedMessageDlg(billing.Refusal, mtError, mbOK);
        DSVaccEdit->SetEnabled(true);
        DBEditVaccBillCode->setFocus();
        return;
    }
    const QString code = DBEditVaccBillCode->text().trimmed();
    // No parts means the vaccine is given without a billing code, under the row's own IMM_CODE.
    // One part is given under that part's code, and two or more, such as the parts of a combined
    // vaccine, go together under the one billing code.
    if (billing.Parts.isEmpty())
        GiveSingleVaccine(QString(), Text(*Form.VaccineDueTable(), "IMM_CODE"));
    else if (billing.Parts.size() < 2)
        GiveSingleVaccine(code, billing.Parts.first());
    else
        GiveCombinationVaccine(code, billing.Parts);
}

// An empty billing code is allowed and comes from the case without parts. Only the bound controls
// are loaded again here, not the grids.
void TVaccinePanel::GiveSingleVaccine(const QString &billingCode, const QString &immCode)
{
    GiveSingleImmunization(*Form.VaccineDueTable(), billingCode, immCode, Today(), CurrentEmployee);
    DSVaccEdit->LoadAll();
}

void TVaccinePanel::GiveCombinationVaccine(const QString &billingCode, const QStringList &parts)
{
    GiveCombinationImmunization(*Form.VaccineDueTable(), billingCode, parts, Today(),
                                CurrentEmployee);
    AfterVaccineChange();
}

// Unlike the refused and illness outcomes, this one takes no date.
void TVaccinePanel::ButtonVaccNotGivenClick()
{
    if (Form.VisitReadOnly() || !Form.VaccineDueTable()->HasRecord())
        return;
    ImmunizationNotGiven(*Form.VaccineDueTable());
    AfterVaccineChange();
}

// The refusal is dated today. AfterVaccineChange then shows the new status and takes the current
// row back into edit.
void TVaccinePanel::Button13Click()
{
    if (Form.VisitReadOnly() || !Form.VaccineDueTable()->HasRecord())
        return;
    RefuseImmunization(*Form.VaccineDueTable(), Today());
    AfterVaccineChange();
}

void TVaccinePanel::Button7Click()
{
    if (Form.VisitReadOnly() || !Form.VaccineDueTable()->HasRecord())
        return;
    ImmunizationHadIllness(*Form.VaccineDueTable(), Today());
    AfterVaccineChange();
}

void TVaccinePanel::SpeedButtonVaccBillCodeClick()
{
    if (Form.VisitReadOnly() || !Form.VaccineDueTable()->HasRecord())
        return;
    DBEditVaccBillCode->setFocus();
    // The row has to be posted before the walk below, which moves the table's cursor away from it.
    if (Editing(*Form.VaccineDueTable()) && DSVaccEdit->WriteAll())
        Form.VaccineDueTable()->Post();
    const QString current =
        MatchImmunizationCode(Text(*Form.VaccineDueTable(), "IMM_CODE").trimmed());
    QStringList present;
    DSVaccEdit->SetEnabled(false);
    // The walk collects the vaccine codes of all rows in the view, the current one included, so
    // the record number is kept to come back to the row being billed.
    const qint64 recno = Form.VaccineDueTable()->RecNo();
    for (Form.VaccineDueTable()->First(); !Form.VaccineDueTable()->Eof();
         Form.VaccineDueTable()->Next())
        present << MatchImmunizationCode(Text(*Form.VaccineDueTable(), "IMM_CODE").trimmed());
    Form.VaccineDueTable()->GotoRecord(recno);
    DSVaccEdit->SetEnabled(true);
    const QStringList candidates = ImmunizationCodeCandidates(current, present, ImmCodes);
    int result = 0;
    {
        // The inner block destroys the list window before the row is taken into edit again; only
        // its result code outlives it.
        const auto list = FreshLocalisedWindow<TCodeList>();
        list->OfferImmunizations(candidates, current);
        Form.RunModal(*list);
        result = list->ResultCode;
    }
    PutVaccineRowInEdit();
    // Editing is tested again because the row was not held while the list was open, and another
    // workstation may have taken it. The code and the lot come from the current record of the
    // shared code table.
    if (result == 13 && Editing(*Form.VaccineDueTable())) {
        TTable &code = *PracticeData().Code;
        Field(*Form.VaccineDueTable(), "BILL_CODE").SetAsString(Text(code, "CODE").trimmed());
        Field(*Form.VaccineDueTable(), "LOT").SetAsString(Text(code, "INV_LOT").trimmed());
        DSVaccEdit->LoadAll();
    }
}

// Goes in steps: typed values into the row, the row posted, the given rows checked and recorded,
// then the view opened up again. A false return leaves the filter as EnterVaccinePanel set it, so
// the entry can go on.
bool TVaccinePanel::Save()
{
    // What was typed and not yet confirmed in its control goes with the row.
    if (Editing(*Form.VaccineDueTable()) && !DSVaccEdit->WriteAll())
        return false;
    DSVaccEdit->SetEnabled(false);
    if (Editing(*Form.VaccineDueTable()))
        Form.VaccineDueTable()->Post();
    const qint64 visit = Field(*Form.VisitTable(), "VISIT").AsInteger();
    const TRecordResult result = RecordGivenImmunizations(
        *Form.VaccineDueTable(), Today(), visit,
        [this](const QString &code) { return Form.IsEmployeeCode(code); },
        [this](const QString &code) { return Form.IsBillingCode(code); }, VaccineHasBillingCode);
    // The failing row stays current and in edit, with the control to mend
    // focused.
    const auto refuse = [this](const QString &message, QWidget *mend) {
        TranslatedMessageDlg(message, mtError, mbOK);
        DSVaccEdit->SetEnabled(true);
        Form.Panel<TImmunPanel>("PanelImmun")->LoadImmunizationGrids();
        PutVaccineRowInEdit();
        // A wrong provider names no control to focus, since none on this panel is bound to
        // PROVIDER.
        if (mend)
            mend->setFocus();
        return false;
    };
    // The messages read the dose, provider and billing code from the table's current row, so they
    // must be built before anything moves the cursor.
    switch (result) {
    case TRecordResult::FutureDate:
        return refuse(QStringLiteral("Cannot record a future date."), DBEditVaccDate);
    case TRecordResult::InvalidProvider:
        return refuse(
            InvalidDoseProviderText(Text(*Form.VaccineDueTable(), "PROVIDER"), CurrentEmployee),
            nullptr);
    case TRecordResult::InvalidBillingCode:
        return refuse(MissingBillingCodeText(ImmunizationDoseName(*Form.VaccineDueTable()),
                                             Text(*Form.VaccineDueTable(), "BILL_CODE")),
                      DBEditVaccBillCode);
    case TRecordResult::Recorded:
        break;
    }
    Form.SetHidePostedImmunizations(false);
    PracticeData().Immunization->Refresh();
    Form.ImmunizationTable()->Refresh();
    // The doses are recorded by now, so an error in the renumbering is only shown and Save still
    // succeeds.
    try {
        RenumberImmunizationDoses(Form.PatientCode().trimmed());
    } catch (const EDatabaseError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
    }
    Form.SetPanelBefore(Form.ReturnTarget());
    DSVaccEdit->SetEnabled(false);
    Form.VaccineDueTable()->SetFilter(QString());
    Form.VaccineDueTable()->SetFiltered(false);
    return true;
}

// Only posts the current row and updates the visit. The given rows are recorded by Save when the
// panel is left, which the last call sets off.
void TVaccinePanel::ButtonVaccOkClick()
{
    if (Editing(*Form.VaccineDueTable())) {
        DSVaccEdit->WriteAll();
        Form.VaccineDueTable()->Post();
    }
    if (!Form.VisitReadOnly() && Form.VisitTable()->HasRecord()) {
        Form.SetVisitStatus(QString());
        Form.RestoreVisitProvider();
    }
    Form.Panel<TImmunPanel>("PanelImmun")->SpeedButtonImmunClick();
}

void TVaccinePanel::ButtonVaccCancelClick()
{
    // Has to come before the change of panel, because leaving records whatever rows still count as
    // given.
    CancelGivenImmunizations(*Form.VaccineDueTable());
    Form.Panel<TImmunPanel>("PanelImmun")->SpeedButtonImmunClick();
}

bool TVaccinePanel::eventFilter(QObject *watched, QEvent *event)
{
    // The conditions are tested from left to right, so HandleDateKey sees only events of the two
    // date edits, on a visit that can be changed and has a row. Events it does not use go on to
    // the checks below.
    if (auto *edit = qobject_cast<QLineEdit *>(watched);
        edit && (edit == DBEditVaccDate || edit == DBEditDocsProvided) && !Form.VisitReadOnly()
        && Form.VaccineDueTable()->HasRecord()
        && HandleDateKey(edit, event, *DSVaccEdit, [this] { PutVaccineRowInEdit(); }))
        return true;
    // [F5] in the billing code opens its list.
    if (watched == DBEditVaccBillCode && IsF5(event) && !Form.VisitReadOnly()) {
        SpeedButtonVaccBillCodeClick();
        return true;
    }
    return TEMRPanel::eventFilter(watched, event);
}
