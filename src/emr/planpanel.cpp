/*
 * Runs the assessment and plan step of a visit: eight diagnosis slots, eight procedure slots and
 * two memos. The grids are only a picture of the work tables in Plan: an edited cell goes into
 * Plan, through a row rule, and both grids are drawn again from there, while DSPlan ties the memos
 * to the visit's fields. Loading runs from visit to Plan to grid, and saving runs the other way,
 * so typed procedures must be saved before a step that changes the visit's slots and reloads them.
 * Saving puts values into the visit row's edit buffer; posting is a separate step, taken before
 * billing, printing or signing reads the visit.
 */
#include "emr/planpanel.h"

#include "emr/emrvisitcontext.h"
#include "emr/exampanel.h"
#include "emr/problempanel.h"
#include "emr/emrformprivate.h"
#include "framework/autofill.h"

#include "billing/billingform.h"
#include "billing/diagnosisform.h"
#include "billing/guarantorlock.h"
#include "billing/tablefields.h"
#include "data/engine/errors.h"
#include "data/fileform.h"
#include "data/views/fieldbinder.h"
#include "emr/autofilldelegate.h"
#include "emr/diagselectform.h"
#include "emr/emform.h"
#include "emr/keyhook.h"
#include "emr/postvisitcharges.h"
#include "emr/printvisitform.h"
#include "framework/clearance.h"
#include "framework/codelist.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/mdichildform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/stringgrid.h"
#include "framework/windowplacement.h"
#include "framework/datagrid.h"
#include "shell/standingforms.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

using namespace EMRFormDetail;

namespace {

// The procedure grid's columns.
enum { PxRow, PxCpt, PxMod1, PxMod2, PxMod3, PxMod4, PxDesc, PxUnits, PxProcDiag, PxBill,
       // The four modifier columns must stay next to each other and in order: modifier m is drawn
       // in column PxMod1 + m, and an edit finds its slot as column - PxMod1, so PxMod3 is slot 2.
       PxCount };
// The diagnosis grid's columns.
enum { DxRow, DxCode, DxDesc, DxCount };

// Set while an offered code goes into the procedure grid's code column.
bool ProcedureOfferTaken = false;

// Makes an empty grid with one column per title, so the titles must come in the order of the
// column enum used with it. The object name is what the widget can be found by.
QTableWidget *PlanGrid(QWidget *parent, const char *name, const QStringList &titles)
{
    // Eight rows match the eight slots Plan holds; the loops and range checks below use the same
    // 8, so the number cannot be changed here alone.
    auto *grid = new TStringGrid(8, int(titles.size()), parent);
    grid->setObjectName(QLatin1String(name));
    grid->setHorizontalHeaderLabels(titles);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->horizontalHeader()->setStretchLastSection(true);
    // No scroll bar: all eight rows are shown.
    grid->setMinimumHeight(grid->horizontalHeader()->sizeHint().height() + 8 * 20
                           + 2 * grid->frameWidth());
    return grid;
}

// Puts a new item into the cell. The grid owns it and deletes the one it replaces, so no item
// pointer may be kept across a redraw. It also makes the grid raise itemChanged, which is why the
// caller blocks signals.
void SetCell(QTableWidget *grid, int row, int column, const QString &text, bool editable)
{
    auto *item = new QTableWidgetItem(text);
    // A new item is editable by default, so the flag has to be taken away for the fixed columns.
    if (!editable)
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    grid->setItem(row, column, item);
}

// "Bill" as a tick box: ticked for a procedure to be billed (an empty slot counts as billed),
// clear for one that is not, and none at all in a row without a procedure. Words would only
// repeat what the box says.
void SetBillCell(QTableWidget *grid, int row, const TPlanProcedureRow &line, bool editable)
{
    auto *item = new QTableWidgetItem;
    Qt::ItemFlags flags = item->flags() & ~(Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
    // The box appears once a check state is set. A row with a blank code still gets one while it
    // holds a Bill value.
    if (!line.Cpt.trimmed().isEmpty() || !line.Bill.isEmpty()) {
        // Case is ignored and anything but "False" ticks the box: an empty Bill beside a code is
        // ticked, "FALSE" is clear.
        item->setCheckState(line.Bill.compare(u"False", Qt::CaseInsensitive) == 0 ? Qt::Unchecked
                                                                                  : Qt::Checked);
        // Without this flag the box is still drawn but cannot be clicked, which is how a read-only
        // visit shows its billing choices.
        if (editable)
            flags |= Qt::ItemIsUserCheckable;
    }
    item->setFlags(flags);
    grid->setItem(row, PxBill, item);
}

// Units that were not entered give an empty text, so a blank cell stays distinct from 0. A value
// of 2 shows as "2" and 1.5 as "1.5".
QString UnitsText(const std::optional<TDecimal> &units)
{
    return units ? QString::number(units->ToDouble()) : QString();
}

// The visit row the panel works on: none for a patient served without a visit.
bool HasVisitRow(TEMRVisitContext &form)
{
    // Standing on a record is not enough: in patient mode with OpenedVisit() at 0 or below, the
    // record under the table is not the one being worked on, so it must be neither shown nor
    // written.
    return form.VisitTable()->Active() && form.VisitTable()->HasRecord()
           && !(form.InPatientMode() && form.OpenedVisit() <= 0);
}

// Tells whether the code is a key of the file. It is searched exactly as passed, without trimming,
// on the cursor from OwnCursor rather than by moving the shared table.
bool CodeOnFile(TTable &shared, const QString &code)
{
    auto cursor = billing::OwnCursor(shared, QStringLiteral("CODE"));
    return cursor->FindKey({code});
}

// Gives the trimmed DESC of a code. A blank code and one not on file both give an empty text, so
// the result cannot tell whether a code exists; CodeOnFile answers that.
QString DescriptionOf(TTable &shared, const QString &code)
{
    if (code.trimmed().isEmpty())
        return {};
    // The file may not have been opened yet when the first description is asked for.
    if (!shared.Active())
        shared.Open();
    auto cursor = billing::OwnCursor(shared, QStringLiteral("CODE"));
    return cursor->FindKey({code.trimmed()}) ? Text(*cursor, "DESC").trimmed() : QString();
}

} // namespace

// ---------------------------------------------------------------------------
// Building

TPlanPanel::TPlanPanel(TEMRVisitContext &form) : TEMRPanel(form, "PanelPlan")
{
    // These two tables serve the lock test made before billing, and OwnTables hands them out.
    TablePatientLockCheck = OwnTable(this, "TablePatientLockCheck");
    TableClient = OwnTable(this, "TableClient");
    QWidget *panel = this;
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Assessment and Plan"), panel), 1);
    SpeedButtonPlanDx = NamedToolButton(panel, "SpeedButtonPlanDx", QStringLiteral("&Diagnosis"),
                                        QString());
    SpeedButtonPlanCPT = NamedToolButton(panel, "SpeedButtonPlanCPT",
                                         QStringLiteral("&Procedures"), QString());
    // A button group is exclusive by default: checking one of the two buttons clears the other, so
    // the code below checks one and leaves the other alone.
    auto *switcher = new QButtonGroup(panel);
    for (QToolButton *button : {SpeedButtonPlanDx, SpeedButtonPlanCPT}) {
        button->setCheckable(true);
        switcher->addButton(button);
        top->addWidget(button);
    }
    SpeedButtonPlanDx->setChecked(true);
    // The handlers hang on clicked, which setChecked does not raise. The panel can therefore set
    // the switch itself without starting the save and reload behind the Procedures button.
    connect(SpeedButtonPlanDx, &QToolButton::clicked, this, [this] { SpeedButtonPlanDxClick(); });
    connect(SpeedButtonPlanCPT, &QToolButton::clicked, this, [this] { SpeedButtonPlanCPTClick(); });
    layout->addLayout(top);

    GroupBoxDx = Named<QGroupBox>(panel, "GroupBoxDx");
    GroupBoxDx->setTitle(QStringLiteral("Assessment/Diagnosis"));
    {
        auto *box = new QVBoxLayout(GroupBoxDx);
        box->setContentsMargins(6, 2, 6, 4);
        box->setSpacing(3);
        DBGridDiagnosis = PlanGrid(GroupBoxDx, "DBGridDiagnosis",
                                   {QString(), QStringLiteral("Code"), QStringLiteral("Description")});
        DBGridDiagnosis->setColumnWidth(DxRow, 18);
        DBGridDiagnosis->setColumnWidth(DxCode, 88);
        box->addWidget(DBGridDiagnosis, 1);
        // The note's caption and pick list beside it, so the eight diagnoses keep their room.
        auto *note = new QHBoxLayout;
        auto *noteCaption = new QVBoxLayout;
        noteCaption->addWidget(new QLabel(QStringLiteral("Assessment Note"), GroupBoxDx));
        SpeedButtonAssessment = NamedToolButton(GroupBoxDx, "SpeedButtonAssessment",
                                                QStringLiteral("..."),
                                                QStringLiteral("Assessment Pick List"));
        noteCaption->addWidget(SpeedButtonAssessment, 0, Qt::AlignLeft);
        noteCaption->addStretch();
        note->addLayout(noteCaption);
        DBMemoAssessment = Named<QPlainTextEdit>(GroupBoxDx, "DBMemoAssessment");
        DBMemoAssessment->setMinimumHeight(40);
        note->addWidget(DBMemoAssessment, 1);
        box->addLayout(note, 1);
        // The row builder fills the button members through the pointers passed to it, so the tool
        // tips below can be set only after this call.
        box->addLayout(PanelButtonRow(
            GroupBoxDx,
            {{&ButtonMakeDefaultDx, "ButtonMakeDefaultDx", "Make  &Default Diagnosis",
              [this] { ButtonMakeDefaultDxClick(); }},
             {&ButtonReadDefaultDx, "ButtonReadDefaultDx", "Read  De&fault Diagnosis",
              [this] { ButtonReadDefaultDxClick(); }},
             {&Button4, "Button4", "Add to &Problem List", [this] { Button4Click(); }},
             {&AssessInsPopBtn, "AssessInsPopBtn", "Insurance...",
              [this] { ProcInsPopBtnClick(); }}}));
        ButtonMakeDefaultDx->setToolTip(
            QStringLiteral("Make the diagnosis for this bill the patient's default diagnosis."));
        ButtonReadDefaultDx->setToolTip(
            QStringLiteral("Read the default diagnosis from the patient's file."));
        Button4->setToolTip(QStringLiteral("Add these diagnoses to the patient's problem list."));
        AssessInsPopBtn->setToolTip(
            QStringLiteral("View a summary of the patient's insurance information."));
    }
    layout->addWidget(GroupBoxDx, 3);

    GroupBoxCPT = Named<QGroupBox>(panel, "GroupBoxCPT");
    GroupBoxCPT->setTitle(QStringLiteral("Procedures"));
    {
        auto *box = new QVBoxLayout(GroupBoxCPT);
        box->setContentsMargins(6, 2, 6, 4);
        box->setSpacing(3);
        DBGridProcedure = PlanGrid(GroupBoxCPT, "DBGridProcedure",
                                   {QString(), QStringLiteral("Code"), QStringLiteral("M1"),
                                    QStringLiteral("M2"), QStringLiteral("M3"),
                                    QStringLiteral("M4"), QStringLiteral("Description"),
                                    QStringLiteral("Units"), QStringLiteral("Diagnosis"),
                                    QStringLiteral("Bill")});
        DBGridProcedure->setColumnWidth(PxRow, 17);
        DBGridProcedure->setColumnWidth(PxCpt, 71);
        // Modifiers are two characters: at the grid's default width the four of them
        // would push Description and Units out of the panel.
        for (int m = PxMod1; m <= PxMod4; ++m)
            DBGridProcedure->setColumnWidth(m, 32);
        DBGridProcedure->setColumnWidth(PxDesc, 211);
        DBGridProcedure->setColumnWidth(PxUnits, 46);
        DBGridProcedure->setColumnWidth(PxProcDiag, 70);
        DBGridProcedure->setColumnWidth(PxBill, 48);
        box->addWidget(DBGridProcedure, 1);
        box->addLayout(PanelButtonRow(
            GroupBoxCPT,
            {{&Button38, "Button38", "Evaluation && Management",
              [this] { Button38Click(); }},
             {&ProcInsPopBtn, "ProcInsPopBtn", "Insurance...",
              [this] { ProcInsPopBtnClick(); }}}));
        ProcInsPopBtn->setToolTip(
            QStringLiteral("View a summary of the patient's insurance information."));
    }
    // Both groups take the same place in the layout and one is shown at a time; the diagnoses come
    // first, matching the button checked above.
    GroupBoxCPT->hide();
    layout->addWidget(GroupBoxCPT, 3);

    auto *planLine = new QHBoxLayout;
    planLine->addWidget(new QLabel(QStringLiteral("Plan"), panel), 1);
    SpeedButtonPlanPick = NamedToolButton(panel, "SpeedButtonPlanPick", QStringLiteral("..."),
                                          QStringLiteral("Plan Pick List"));
    planLine->addWidget(SpeedButtonPlanPick);
    layout->addLayout(planLine);
    DBMemoPlan = Named<QPlainTextEdit>(panel, "DBMemoPlan");
    DBMemoPlan->setMinimumHeight(40);
    layout->addWidget(DBMemoPlan, 1);
    connect(SpeedButtonPlanPick, &QToolButton::clicked, this, [this] { SpeedButtonPlanPickClick(); });
    connect(SpeedButtonAssessment, &QToolButton::clicked, this,
            [this] { SpeedButtonAssessmentClick(); });

    layout->addLayout(PanelButtonRow(
        panel, {{&ButtonPlanPrint, "ButtonPlanPrint", "Print &Encounter Form...",
                 [this] { ButtonPlanPrintClick(); }},
                {&ButtonPlanSign, "ButtonPlanSign", "Si&gn Encounter Form...",
                 [this] { ButtonSignFormClick(); }},
                {&ButtonPlanOK, "ButtonPlanOK", "&OK", [this] { ButtonPlanOKClick(); }},
                {&ButtonPlanCancel, "ButtonPlanCancel", "&Cancel",
                 [this] { ButtonPlanCancelClick(); }},
                {&ButtonPlanBillNow, "ButtonPlanBillNow", "Create Bill &Now",
                 [this] { ButtonPlanBillNowClick(); }},
                {&ButtonPlanBillLater, "ButtonPlanBillLater", "&Send Bill Later",
                 [this] { ButtonPlanBillLaterClick(); }}}));

    // The memos bypass Plan: LoadAll brings them from these two fields and WriteAll puts them
    // back, so whoever saves the grids has to call WriteAll as well.
    DSPlan = new TFieldBinder(Form.VisitTable(), this);
    DSPlan->Bind(DBMemoAssessment, QStringLiteral("ASSESSMENT"));
    DSPlan->Bind(DBMemoPlan, QStringLiteral("PLAN"));
    DSPlan->OnError = [](const QString &message) {
        TranslatedMessageDlg(message, mtError, mbOK);
    };

    // The handler redraws the grids, which deletes this item. Row and text are therefore taken
    // from it before the call and the item is not touched afterwards.
    connect(DBGridDiagnosis, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (item->column() == DxCode)
            DBGridDiagnosisCellEdited(item->row(), item->text());
    });
    // A click on the tick box arrives as itemChanged too, but its value is in the check state, not
    // the text. It is turned into "True" or "False" so that the edit handler deals with plain text
    // for each column.
    connect(DBGridProcedure, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (item->column() == PxBill)
            DBGridProcedureCellEdited(item->row(), PxBill,
                                      item->checkState() == Qt::Checked ? QStringLiteral("True")
                                                                        : QStringLiteral("False"));
        else
            DBGridProcedureCellEdited(item->row(), item->column(), item->text());
    });
    // Remembers the diagnosis pointer of the row being left, for an offered code taken in another
    // row. Moving from row 0 with pointer "1" to row 1 keeps "1"; moving sideways in a row changes
    // nothing. The previous row is -1 when no cell was current.
    connect(DBGridProcedure, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int previousRow) {
                if (previousRow >= 0 && previousRow < 8 && previousRow != row)
                    PlanProcDiagCarry = Plan.TableProcedure[size_t(previousRow)].ProcDiag;
            });
    // Codes typed into the code columns are offered from the diagnosis and billing-code
    // files; the grids take the code offered when the cell is left.
    DBGridDiagnosis->setItemDelegate(new TAutoFillDelegate(DBGridDiagnosis, &Form.CodeAutoFill(), [](int column) {
        return column == DxCode ? TAutoFillDelegate::TLookup{PracticeData().Diagnosis, QString()}
                                : TAutoFillDelegate::TLookup{};
    }));
    auto *procedureCodes = new TAutoFillDelegate(DBGridProcedure, &Form.CodeAutoFill(), [](int column) {
        return column == PxCpt ? TAutoFillDelegate::TLookup{PracticeData().Code, QString()}
                               : TAutoFillDelegate::TLookup{};
    });
    // Taking an offer and the cell edit that follows are separate events. This flag carries the
    // fact from one to the other, and the next edit of a code cell uses it up.
    procedureCodes->OfferTaken = [] { ProcedureOfferTaken = true; };
    DBGridProcedure->setItemDelegate(procedureCodes);
    // Gives both grids the same keys; they differ in the pick list F5 opens. True is returned for
    // a key dealt with here, false for the rest.
    const auto keys = [this](QTableWidget *grid, const std::function<void()> &editButton) {
        new TKeyHook(grid, [this, editButton](QKeyEvent &key) {
            if (key.key() == Qt::Key_F5) {
                editButton();
                return true;
            }
            // Escape is taken here just while the offer list is showing. Otherwise it goes on, so
            // it keeps its usual meaning of abandoning a cell edit.
            if (key.key() == Qt::Key_Escape && Form.CodeAutoFill().PanelAutoFill->isVisible()) {
                Form.CodeAutoFill().PanelAutoFill->hide();
                return true;
            }
            return false;
        });
    };
    keys(DBGridDiagnosis, [this] { DBGridDiagnosisEditButtonClick(); });
    keys(DBGridProcedure, [this] { DBGridProcedureEditButtonClick(); });
}

// ---------------------------------------------------------------------------
// Loading, saving and the row rules

QString TPlanPanel::DiagnosisDescription(const QString &code)
{
    // Handed to Plan as the lookup for the diagnosis rows, so Plan needs no knowledge of the
    // files.
    return DescriptionOf(*PracticeData().Diagnosis, code);
}

QString TPlanPanel::BillingCodeDescription(const QString &code)
{
    return DescriptionOf(*PracticeData().Code, code);
}

// Draws both grids from Plan, whichever of them changed. Text in a cell that has not reached Plan
// is lost.
void TPlanPanel::ShowPlanGrids()
{
    // Worked out on each draw, so the cells follow a change of visit or of its read-only state.
    const bool editable = HasVisitRow(Form) && !Form.VisitReadOnly();
    {
        // Setting an item raises itemChanged, whose handler ends up here again. Without the
        // blocker the redraw would call itself without end and treat its own drawing as the user's
        // edits.
        const QSignalBlocker blocker(DBGridDiagnosis);
        for (int r = 0; r < 8; ++r) {
            const TPlanDiagnosisRow &row = Plan.TableDiagnosis[size_t(r)];
            SetCell(DBGridDiagnosis, r, DxRow, QString::number(row.Row), false);
            SetCell(DBGridDiagnosis, r, DxCode, row.Code, editable);
            SetCell(DBGridDiagnosis, r, DxDesc, row.Desc, false);
        }
    }
    // This second blocker holds until the method returns, while the one for the diagnosis grid
    // ended with its block.
    const QSignalBlocker blocker(DBGridProcedure);
    for (int r = 0; r < 8; ++r) {
        const TPlanProcedureRow &row = Plan.TableProcedure[size_t(r)];
        SetCell(DBGridProcedure, r, PxRow, QString::number(row.Row), false);
        SetCell(DBGridProcedure, r, PxCpt, row.Cpt, editable);
        for (int m = 0; m < 4; ++m)
            SetCell(DBGridProcedure, r, PxMod1 + m, row.Mod[size_t(m)], editable);
        SetCell(DBGridProcedure, r, PxDesc, row.Desc, false);
        SetCell(DBGridProcedure, r, PxUnits, UnitsText(row.Units), editable);
        SetCell(DBGridProcedure, r, PxProcDiag, row.ProcDiag, editable);
        SetBillCell(DBGridProcedure, r, row, editable);
    }
}

// Replaces the diagnosis rows in Plan with those of the visit, so codes typed but not yet saved
// are dropped.
void TPlanPanel::LoadPlanDiagnoses()
{
    // With no visit row, the rows of a newly made set of work tables are taken, so nothing of the
    // visit shown before stays on screen.
    if (HasVisitRow(Form))
        Plan.LoadDiagnoses(*Form.VisitTable(),
                           [this](const QString &c) { return DiagnosisDescription(c); });
    else
        Plan.TableDiagnosis = TPlanWorkTables().TableDiagnosis;
    ShowPlanGrids();
    DBGridDiagnosis->setCurrentCell(0, DxCode);
}

// Replaces the procedure rows in Plan with those of the visit. A caller that wants to keep what
// was typed calls SavePlanProcedures first, as the Procedures and E/M buttons do.
void TPlanPanel::LoadPlanProcedures()
{
    if (HasVisitRow(Form))
        Plan.LoadProcedures(*Form.VisitTable(),
                            [this](const QString &c) { return BillingCodeDescription(c); });
    else
        Plan.TableProcedure = TPlanWorkTables().TableProcedure;
    ShowPlanGrids();
    // Moving the cell raises currentCellChanged. If row 3 was current, the carried pointer becomes
    // that of row 3 as just loaded.
    DBGridProcedure->setCurrentCell(0, PxCpt);
}

// Writes the diagnosis rows into the visit's edit buffer and leaves it unposted. It makes no
// checks itself: callers make sure there is a visit row that may be written.
void TPlanPanel::SavePlanDiagnoses()
{
    // Edit is called just when the table is not already editing, so changes waiting in the row are
    // carried on with.
    if (!Editing(*Form.VisitTable()))
        Form.VisitTable()->Edit();
    Plan.SaveDiagnoses(*Form.VisitTable());
}

// The procedures' counterpart, under the same conditions: no check of the codes, no post.
void TPlanPanel::SavePlanProcedures()
{
    if (!Editing(*Form.VisitTable()))
        Form.VisitTable()->Edit();
    Plan.SaveProcedures(*Form.VisitTable());
}

// Takes a code from the grid or from the pick list. The row rule runs after the code is stored,
// with the description lookup at hand, and the redraw shows what it made of the row.
void TPlanPanel::DBGridDiagnosisCellEdited(int row, const QString &text)
{
    if (row < 0 || row >= 8)
        return;
    Plan.TableDiagnosis[size_t(row)].Code = text.trimmed();
    Plan.DiagnosisBeforePost(row, [this](const QString &c) { return DiagnosisDescription(c); });
    ShowPlanGrids();
}

// Puts one edited cell into its procedure row, applies the row rule and redraws. The tick box,
// typed text and both pick lists come through here, so a new way of entering a value should do so
// too.
void TPlanPanel::DBGridProcedureCellEdited(int row, int column, const QString &text)
{
    if (row < 0 || row >= 8)
        return;
    TPlanProcedureRow &line = Plan.TableProcedure[size_t(row)];
    const QString value = text.trimmed();
    switch (column) {
    // The flag is read and cleared before the pointer is looked at, so it is used up even in a row
    // that has a pointer. Left standing, it would make a later typed code pass for an offered one.
    case PxCpt:
        // A code taken from the offer in a row without a pointer takes the pointer of the
        // row last left.
        if (std::exchange(ProcedureOfferTaken, false) && line.ProcDiag.isEmpty())
            line.ProcDiag = PlanProcDiagCarry;
        line.Cpt = value;
        break;
    case PxMod1:
    case PxMod2:
    case PxMod3:
    case PxMod4:
        // The column gives the slot: PxMod1 is 0 and PxMod4 is 3.
        line.Mod[size_t(column - PxMod1)] = value;
        break;
    case PxUnits:
        // An emptied cell means no units, which is kept apart from 0.
        if (value.isEmpty()) {
            line.Units.reset();
        } else if (const auto units = TDecimal::Parse(value, 5)) {
            line.Units = *units;
        } else {
            // The row keeps its former units: typing "abc" over 2 shows the message, and the
            // redraw below puts 2 back into the cell.
            TranslatedMessageDlg(QStringLiteral("'%1' is not a valid floating point value.")
                                     .arg(value),
                                 mtError, mbOK);
        }
        break;
    case PxProcDiag:
        line.ProcDiag = value;
        break;
    case PxBill:
        // "T" and "F" are accepted as short forms and stored as the full words. An empty value
        // clears the choice, and any other text leaves it as it was.
        if (value.compare(u"True", Qt::CaseInsensitive) == 0
            || value.compare(u"T", Qt::CaseInsensitive) == 0)
            line.Bill = QStringLiteral("True");
        else if (value.compare(u"False", Qt::CaseInsensitive) == 0
                 || value.compare(u"F", Qt::CaseInsensitive) == 0)
            line.Bill = QStringLiteral("False");
        else if (value.isEmpty())
            line.Bill.clear();
        break;
    default:
        // The row number and the description are not the user's to change, so nothing is stored or
        // redrawn for them.
        return;
    }
    Plan.ProcedureBeforePost(row, [this](const QString &c) { return BillingCodeDescription(c); });
    ShowPlanGrids();
}

// Checks the diagnoses against the diagnosis file. At the first unknown code it puts the cursor
// there, tells the user, and throws; a negative row means there is none.
void TPlanPanel::ValidatePlanDiagnoses()
{
    const int row = Plan.FirstUnknownDiagnosis(
        [](const QString &code) { return CodeOnFile(*PracticeData().Diagnosis, code); });
    if (row < 0)
        return;
    DBGridDiagnosis->setCurrentCell(row, DxCode);
    DBGridDiagnosis->setFocus();
    TranslatedMessageDlg(QStringLiteral("Invalid diagnosis entered."), mtError, mbOK);
    // The user has already been told, so a catcher needs to stop its work but show no second
    // message. PanelPlanSave turns this into false.
    throw ECodeNotFound(Plan.TableDiagnosis[size_t(row)].Code);
}

// Works like the diagnosis check, against the billing codes.
void TPlanPanel::ValidatePlanProcedures()
{
    const int row = Plan.FirstUnknownProcedure(
        [](const QString &code) { return CodeOnFile(*PracticeData().Code, code); });
    if (row < 0)
        return;
    // PanelPlanSave has just hidden this group. It must be shown again first, because a hidden
    // grid cannot take the focus.
    GroupBoxCPT->show();
    GroupBoxDx->hide();
    SpeedButtonPlanCPT->setChecked(true);
    DBGridProcedure->setCurrentCell(row, PxCpt);
    DBGridProcedure->setFocus();
    const QString code = Plan.TableProcedure[size_t(row)].Cpt;
    TranslatedMessageDlg(QStringLiteral("Invalid CPT code entered: %1.").arg(code.trimmed()),
                         mtError, mbOK);
    throw ECodeNotFound(code);
}

QList<TTable *> TPlanPanel::OwnTables() const
{
    return {TablePatientLockCheck, TableClient};
}

// ---------------------------------------------------------------------------
// Entering and leaving

void TPlanPanel::EnterPlanPanel()
{
    Form.SetNavButtonDown(15, true);
    // Each entry starts on the diagnoses, whichever group was showing when the panel was last
    // left.
    GroupBoxDx->show();
    GroupBoxCPT->hide();
    SpeedButtonPlanDx->setChecked(true);
    DSPlan->LoadAll();
    const bool editable = HasVisitRow(Form) && !Form.VisitReadOnly();
    // The triggers stop a cell from being opened in a visit that may not be written; the item
    // flags set while drawing use the same condition.
    for (QTableWidget *grid : {DBGridDiagnosis, DBGridProcedure})
        grid->setEditTriggers(editable ? ArrivalEditTriggers : QAbstractItemView::NoEditTriggers);
    LoadPlanDiagnoses();
    LoadPlanProcedures();
    DBMemoPlan->setFocus();
}

// Checks the codes and moves memos and grids into the visit's edit buffer. False means a code is
// not on file and nothing was written. True also covers the case of no visit row or a read-only
// one, where there is nothing to save.
bool TPlanPanel::PanelPlanSave()
{
    // The diagnoses are brought forward before the checks, so that their grid can take the focus
    // on a bad code. A caller that wants the procedures to stay in view has to show them again, as
    // StorePlanEdits does.
    GroupBoxDx->show();
    GroupBoxCPT->hide();
    SpeedButtonPlanDx->setChecked(true);
    try {
        ValidatePlanDiagnoses();
        ValidatePlanProcedures();
    } catch (const ECodeNotFound &) {
        return false;
    }
    if (!HasVisitRow(Form) || Form.VisitReadOnly())
        return true;
    if (!Editing(*Form.VisitTable()))
        Form.VisitTable()->Edit();
    // The three writes share one edit and end unposted, so Cancel can still undo them together.
    DSPlan->WriteAll();
    SavePlanDiagnoses();
    SavePlanProcedures();
    return true;
}

// ---------------------------------------------------------------------------
// The pick lists of the grids

void TPlanPanel::DBGridDiagnosisEditButtonClick()
{
    if (!HasVisitRow(Form) || Form.VisitReadOnly())
        return;
    // With no current cell the row is -1, and the choice then goes to the first slot.
    const int row = std::max(DBGridDiagnosis->currentRow(), 0);
    if (row >= 8)
        return;
    // What is being typed into the cell wins over what the row holds.
    QString start = Plan.TableDiagnosis[size_t(row)].Code;
    // While a cell is open its editor has the focus, and its text has not reached Plan yet.
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    if (editor && DBGridDiagnosis->isAncestorOf(editor))
        start = editor->text().trimmed().left(100);
    Form.CodeAutoFill().PanelAutoFill->hide();
    int result = 0;
    QString chosen;
    {
        const auto list = FreshLocalisedWindow<TDiagnosisForm>();
        result = list->SelectCode(start);
        // Result 13 is the one that counts as a choice. The code is then read from the record on
        // which the list left the shared diagnosis table.
        if (result == 13)
            chosen = Text(*PracticeData().Diagnosis, "CODE").trimmed();
    }
    if (result != 13)
        return;
    // An open cell editor hands its text over when it closes: it must hold the choice.
    if (editor && DBGridDiagnosis->isAncestorOf(editor))
        editor->setText(chosen);
    DBGridDiagnosisCellEdited(row, chosen);
    // Moves to the next slot for the next code: row 2 goes to row 3, while row 7, the last, stays
    // put.
    DBGridDiagnosis->setCurrentCell(std::min(row + 1, 7), DxCode);
}

void TPlanPanel::DBGridProcedureEditButtonClick()
{
    if (!HasVisitRow(Form) || Form.VisitReadOnly())
        return;
    const int row = std::max(DBGridProcedure->currentRow(), 0);
    const int column = DBGridProcedure->currentColumn();
    TPlanProcedureRow &line = Plan.TableProcedure[size_t(row)];
    // Two columns have something to pick, the code and the diagnosis pointer; in the others the
    // key does nothing.
    if (column == PxCpt) {
        Form.CodeAutoFill().PanelAutoFill->hide();
        int result = 0;
        QString chosen;
        {
            const auto list = FreshLocalisedWindow<TCodeList>();
            list->SearchCode = line.Cpt.left(100);
            Form.RunModal(*list);
            result = list->ResultCode;
            if (result == 13)
                chosen = Text(*PracticeData().Code, "CODE").trimmed();
        }
        if (result != 13)
            return;
        DBGridProcedureCellEdited(row, PxCpt, chosen);
        // Goes on to the first modifier of the same row, where the diagnosis list would go down a
        // row.
        DBGridProcedure->setCurrentCell(row, PxCpt + 1);
    } else if (column == PxProcDiag) {
        TDiagSelectForm dialog(&Form.Window());
        CenterForm(&dialog);
        // The dialog starts from the row's present pointers and lists the diagnoses held in Plan,
        // so codes typed but not yet saved can be pointed to. Its answer replaces the pointers.
        const QString pointers = dialog.SelectDiagnoses(
            line.ProcDiag, DiagnosisPointerLines(Plan),
            [this](QDialog &shown) { return Form.RunModal(shown); });
        DBGridProcedureCellEdited(row, PxProcDiag, pointers);
    }
}

// ---------------------------------------------------------------------------
// The panel's buttons

void TPlanPanel::SpeedButtonPlanDxClick()
{
    // Going back to the diagnoses saves and reloads nothing; the procedures typed so far stay in
    // Plan.
    GroupBoxDx->show();
    GroupBoxCPT->hide();
    SpeedButtonPlanDx->setChecked(true);
}

void TPlanPanel::SpeedButtonPlanCPTClick()
{
    GroupBoxCPT->show();
    GroupBoxDx->hide();
    SpeedButtonPlanCPT->setChecked(true);
    if (!HasVisitRow(Form) || Form.VisitReadOnly())
        return;
    // What was typed into the grid goes into the visit first, so the reload keeps it.
    SavePlanProcedures();
    TFileForm &files = PracticeData();
    auto codes = billing::OwnCursor(*files.Code, QStringLiteral("CODE"));
    auto lookups = billing::OwnCursor(*files.Lookup, QStringLiteral("KEY"));
    // The defaults are worked out on the visit row, not on Plan, so the grid shows them only after
    // the reload that follows.
    FillDefaultProcedures(*Form.VisitTable(), *Form.ImmunizationTable(), *codes, *lookups,
                          Form.PatientCode().trimmed());
    LoadPlanProcedures();
}

void TPlanPanel::ButtonReadDefaultDxClick()
{
    // FindKey below moves the patient table, so changes pending in it are posted before it leaves
    // the record.
    if (Editing(*Form.PatientTable()))
        Form.PatientTable()->Post();
    if (!HasVisitRow(Form) || Form.VisitReadOnly())
        return;
    const QString patient = Text(*Form.VisitTable(), "PATIENT").trimmed();
    if (!Form.PatientTable()->FindKey({patient}))
        return;
    if (!Editing(*Form.VisitTable()))
        Form.VisitTable()->Edit();
    // Copies DIAG1 to DIAG8 slot by slot, blanks included: an empty third default empties the
    // visit's third slot.
    for (int n = 1; n <= 8; ++n) {
        const QByteArray name = QStringLiteral("DIAG%1").arg(n).toLatin1();
        Field(*Form.VisitTable(), name.constData())
            .SetAsString(Text(*Form.PatientTable(), name.constData()));
    }
    // The fields were changed behind Plan's back. Without this the next save would write the old
    // rows over the defaults just read.
    LoadPlanDiagnoses();
}

void TPlanPanel::ButtonMakeDefaultDxClick()
{
    // A code not on file stops here, so it cannot become a default of the patient.
    if (!PanelPlanSave())
        return;
    if (Editing(*Form.PatientTable()))
        Form.PatientTable()->Post();
    const QString patient = Text(*Form.VisitTable(), "PATIENT").trimmed();
    if (patient.isEmpty() || Form.PatientTable()->ReadOnly()
        || !Form.PatientTable()->FindKey({patient}))
        return;
    // The patient record may be held by someone else. The user is told and the patient keeps the
    // former defaults, while the plan saved above stays in the visit's edit buffer.
    try {
        Form.PatientTable()->Edit();
    } catch (const ERecordLocked &) {
        TranslatedMessageDlg(InUseMessage(), mtError, mbOK);
        return;
    }
    // The slot number comes from the row itself: the row numbered 3 goes into DIAG3. A blank row
    // clears its field.
    for (const TPlanDiagnosisRow &row : Plan.TableDiagnosis)
        Field(*Form.PatientTable(), QStringLiteral("DIAG%1").arg(row.Row).toLatin1().constData())
            .SetAsString(row.Code);
    Form.PatientTable()->Post();
}

void TPlanPanel::Button4Click()
{
    if (!PanelPlanSave())
        return;
    // Stores the visit, then opens it for editing again so that work on the panel can go on.
    if (Editing(*Form.VisitTable())) {
        Form.VisitTable()->Post();
        Form.VisitTable()->Edit();
    }
    if (!HasVisitRow(Form))
        return;
    Form.Panel<TProblemPanel>("PanelAllergy")->ProblemKind = QStringLiteral("P");
    auto diagnoses = billing::OwnCursor(*PracticeData().Diagnosis, QStringLiteral("CODE"));
    for (int n = 1; n <= 8; ++n) {
        // Read from the visit, which PanelPlanSave has just filled, not from the grid.
        const QString code =
            Text(*Form.VisitTable(), QStringLiteral("DIAG%1").arg(n).toLatin1().constData())
                .trimmed();
        // Blank slots are passed over, as are codes without a diagnosis record, since there would
        // be no description to copy.
        if (code.isEmpty() || !diagnoses->FindKey({code}))
            continue;
        // An abort ends the whole run, not just this code. Problems posted for earlier slots stay
        // on the list.
        try {
            Form.ProblemTable()->Insert();
        } catch (const EAbort &) {
            return; // the list's edit guard said why
        }
        Field(*Form.ProblemTable(), "DIAGNOSIS").SetAsString(code);
        Field(*Form.ProblemTable(), "DESC").SetAsString(Text(*diagnoses, "DESC").trimmed());
        Form.ProblemTable()->Post();
    }
}

// Marks the visit and stores it. Called by the button, it also moves on to the check-in page;
// called during navigation, it leaves the move to the caller.
void TPlanPanel::ButtonPlanBillLaterClick(bool fromNavigation)
{
    if (HasVisitRow(Form) && !Form.VisitReadOnly()) {
        if (!Editing(*Form.VisitTable()))
            Form.VisitTable()->Edit();
        Field(*Form.VisitTable(), "BILL_STAT").SetAsString(QStringLiteral("L"));
        Form.VisitTable()->Post();
        Form.VisitTable()->Edit();
    }
    if (!fromNavigation)
        Form.SpeedButtonCheckInClick();
}

void TPlanPanel::ButtonPlanOKClick()
{
    if (Editing(*Form.VisitTable())) {
        DSPlan->WriteAll();
        Form.VisitTable()->Post();
    }
    Form.SpeedButtonCurrentClick();
}

void TPlanPanel::ButtonPlanCancelClick()
{
    if (Editing(*Form.VisitTable())) {
        // After Cancel the memos and Plan still hold the dropped entries, so they have to be
        // loaded again as well.
        Form.VisitTable()->Cancel();
        // The grids show the stored slots again, so leaving the panel writes nothing new.
        DSPlan->LoadAll();
        LoadPlanDiagnoses();
        LoadPlanProcedures();
    }
    Form.SpeedButtonCurrentClick();
}

void TPlanPanel::SpeedButtonPlanPickClick()
{
    Form.Panel<TExamPanel>("PanelExam")->OpenExamPickList(QStringLiteral("PLAN"), DBMemoPlan, QStringLiteral("PLAN"),
                                     Form.VisitTable());
}

void TPlanPanel::SpeedButtonAssessmentClick()
{
    // The first name differs from the field here: "ASSESS" against "ASSESSMENT", the field DSPlan
    // binds to this memo. For the plan both are "PLAN".
    Form.Panel<TExamPanel>("PanelExam")->OpenExamPickList(QStringLiteral("ASSESS"), DBMemoAssessment,
                                     QStringLiteral("ASSESSMENT"), Form.VisitTable());
}

// Serves the insurance buttons of both groups.
void TPlanPanel::ProcInsPopBtnClick()
{
    Form.InsuranceClick();
}

// "Evaluation && Management": the calculator's posted code goes into the visit's first
// blank procedure slot, after what was typed into the grid, so the reload keeps both.
void TPlanPanel::Button38Click()
{
    // Without a visit row the calculator still opens, with visit 0, but its code is dropped below.
    const qint64 visit = HasVisitRow(Form) ? Field(*Form.VisitTable(), "VISIT").AsInteger() : 0;
    const QString code =
        PickEMCode(&Form.Window(), visit, Form.PatientCode().trimmed(), Form.PatientAge().Years,
                   [this](QDialog &shown) { return Form.RunModal(shown); });
    if (code.isEmpty() || !HasVisitRow(Form) || Form.VisitReadOnly())
        return;
    // A code the billing codes lack would only have the visit refused later, naming nothing.
    if (!CodeOnFile(*PracticeData().Code, code)) {
        TranslatedMessageDlg(QStringLiteral("The E/M code %1 is not on file as a billing code. "
                                            "Add it to the billing codes, then post it again.")
                                 .arg(code),
                             mtError, mbOK);
        return;
    }
    // The order matters: with codes typed into slots 1 and 2, saving first makes slot 3 the first
    // blank one. Posting first could put the new code where a typed one belongs, and the save
    // would then overwrite it.
    SavePlanProcedures();
    PostEMCodeIntoVisit(*Form.VisitTable(), code);
    LoadPlanProcedures();
}

// ---------------------------------------------------------------------------
// Bill Now

void TPlanPanel::ButtonPlanBillNowClick()
{
    // Billing from here is entering transactions, as from the menu and the ledger.
    if (!CheckClearance(13))
        return;
    // Tested before the visit is written, so a locked account leaves the visit as it was.
    if (IsGuarantorLocked(*TablePatientLockCheck, *TableClient, Form.PatientCode())) {
        TranslatedMessageDlg(QStringLiteral("Patient or guarantor is in use on another "
                                            "workstation."),
                             mtError, mbOK);
        return;
    }
    if (!HasVisitRow(Form))
        return;
    // A read-only visit can be billed too. This flag then skips the steps that would write to it.
    const bool writable = !Form.VisitReadOnly();
    if (writable) {
        // Saved as they stand: a code not on file reaches the visit and is not billed.
        if (!Editing(*Form.VisitTable()))
            Form.VisitTable()->Edit();
        DSPlan->WriteAll();
        SavePlanDiagnoses();
        SavePlanProcedures();
        // Posting makes the plan part of the stored visit before it is billed; the edit is then
        // taken up again for the steps that follow.
        Form.VisitTable()->Post();
        Form.VisitTable()->Edit();
    }

    TTable &visit = *Form.VisitTable();
    bool posted = false;
    // The callback receives the bill's number and stores it in the visit as INVOICE. It is skipped
    // for a read-only visit, and a result of 0 means there is no bill to open.
    const qint64 bill = BillVisitNow(visit, *Form.ImmunizationTable(), QDate(), [&](qint64 number) {
        if (!writable)
            return;
        if (!Editing(visit))
            visit.Edit();
        Field(visit, "INVOICE").SetAsInteger(number);
        // This post ends the edit, which is why both ways out below call Edit again for a writable
        // visit.
        visit.Post();
    }, posted);
    if (bill == 0) {
        if (writable && !Editing(*Form.VisitTable()))
            Form.VisitTable()->Edit();
        return;
    }
    TBillingForm *window = OpenBillNowWindow(bill, Form.VisitTable(), posted);
    window->VisitNo = Field(*Form.VisitTable(), "VISIT").AsInteger();
    if (writable)
        Form.VisitTable()->Edit();
    BillNowWindow = window;
    ShowMDIChild(window);
    Form.SpeedButtonCheckInClick();
    Form.CloseWindow();
    // The focus is set last because showing and closing windows can move it; it ends up on the
    // grid. From CloseWindow on, the local window pointer is used and none of the panel's members.
    window->BitBtnNew->setFocus();
    window->DBGrid1->setFocus();
}

// ---------------------------------------------------------------------------
// Printing and signing the encounter

void TPlanPanel::ButtonPlanPrintClick()
{
    // Printing stops when the plan could not be stored, since the print is opened by visit and
    // patient number and not from the grids.
    if (!StorePlanEdits())
        return;
    OpenPrintVisitForm(Form.VisitTable()->FieldByName(QStringLiteral("VISIT")).AsInteger(),
                       Form.VisitTable()->FieldByName(QStringLiteral("PATIENT")).AsString());
}

bool TPlanPanel::StorePlanEdits()
{
    // Signing and printing read the stored visit: what is on the plan goes in first, its
    // grids with the checks that leaving the panel makes, so the signed and printed record
    // is what the clinician sees. The group of the grid shown stays shown.
    try {
        // The grids are checked and saved when this panel is the one shown. Asked for from another
        // panel, the method goes on to whatever edit is open on the visit.
        if (Form.ShownPanel() == this) {
            // isHidden tells whether the group itself was hidden, whatever the state of its
            // parents. It must be read before PanelPlanSave, which brings the diagnoses forward.
            const bool proceduresShown = !GroupBoxCPT->isHidden();
            if (!PanelPlanSave())
                return false;
            if (proceduresShown) {
                GroupBoxCPT->show();
                GroupBoxDx->hide();
                SpeedButtonPlanCPT->setChecked(true);
            }
        }
        // With no edit open there is nothing waiting to be stored, which counts as success.
        if (!Form.VisitEditing())
            return true;
        DSPlan->WriteAll();
        Form.VisitTable()->Post();
        Form.VisitTable()->Edit();
        Form.HoldVisitRow();
    } catch (const EDatabaseError &error) {
        // A failed post or lock ends as a message and false, so neither printing nor signing goes
        // ahead on a visit that was not stored.
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return false;
    }
    return true;
}

void TPlanPanel::ButtonSignFormClick()
{
    // The patient is tested first, so nothing is stored when none is selected.
    if (!Form.IsPatientSelected() || !StorePlanEdits())
        return;
    // Read afresh, so that a signature made meanwhile at another workstation is noticed.
    Form.ArchiveTable()->Refresh();
    // The archive is searched by visit number. A record with a blank STATUS counts as not signed
    // and brings no question.
    if (Form.ArchiveTable()->FindKey({Field(*Form.VisitTable(), "VISIT").AsInteger()})
        && !Text(*Form.ArchiveTable(), "STATUS").trimmed().isEmpty()) {
        const int answer = TranslatedMessageDlg(
            QStringLiteral("The encounter has already been signed.  Do you wish to re-sign "
                           "this encounter?"),
            mtConfirmation, mbYes | mbNo | mbCancel);
        // No, Cancel and closing the box end the signing alike; the plan stored above stays
        // stored.
        if (answer != mrYes)
            return;
    }
    // The status text below is shown only once this has succeeded.
    if (!Form.SignVisitWithPin())
        return;
    const QString patient = Text(*Form.VisitTable(), "PATIENT");
    Form.ShowPatientStatus(patient,
                           Form.PatientStateText(patient, QStringLiteral("encounter is signed.")));
}
