/*
 * Shows and edits one patient's problems or allergies in a grid, with a memo below for the notes
 * of the current record. ProblemKind is the state the methods share: it picks the rows, the type
 * stored in a new row, the clearance asked for and the lookup list offered. RangeProblems narrows
 * the table to that kind and patient, and LoadProblemGrid redraws the rows, tagging each cell with
 * its record number so that a grid row leads back to its record. Cell edits, date steps and picked
 * values pass through PrepareProblemRow, are posted at once and end in a redraw.
 */
#include "emr/problempanel.h"

#include "billing/diagnosisform.h"
#include "emr/emrvisitcontext.h"
#include "emr/emrformprivate.h"
#include "framework/autofill.h"

#include "data/accessrights.h"
#include "data/datasetrules.h"
#include "data/engine/errors.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "emr/autofilldelegate.h"
#include "emr/keyhook.h"
#include "emr/problemrules.h"
#include "framework/clearance.h"
#include "framework/converterror.h"
#include "framework/formglobals.h"
#include "framework/dateroutines.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/lookuplist.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"
#include "framework/spellingform.h"
#include "framework/stringgrid.h"
#include "emr/dictationform.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace EMRFormDetail;

namespace {

// Grid column numbers. ProblemFields, the header labels and the texts built in LoadProblemGrid
// follow this same order by position, so a new column has to be added to all of them before
// PbCount.
enum { PbDiagnosis, PbDesc, PbDate, PbResolved, PbCritical, PbCount };

// Field name for each column, indexed by the enum above; the edit and date handlers use it to turn
// the current column into a field.
const char *const ProblemFields[PbCount] = {"DIAGNOSIS", "DESC", "DATE", "RESOLVED", "CRITICAL"};

} // namespace

// ---------------------------------------------------------------------------
// Building

TProblemPanel::TProblemPanel(TEMRVisitContext &form)
    : TEMRPanel(form, "PanelAllergy")
    , TableProblem(form.ProblemTable())
    , TableAllergy(form.AllergyTable())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    LabelTitle = Named<QLabel>(this, "LabelTitle");
    layout->addWidget(LabelTitle);
    DBGridProblem = Named<TStringGrid>(this, "DBGridProblem");
    DBGridProblem->setColumnCount(PbCount);
    DBGridProblem->setHorizontalHeaderLabels(
        {QStringLiteral("Diagnosis"), QStringLiteral("Allergic To"),
         QStringLiteral("Date of Onset"), QStringLiteral("Date Resolved"),
         QStringLiteral("Critical")});
    DBGridProblem->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGridProblem->verticalHeader()->setDefaultSectionSize(20);
    DBGridProblem->horizontalHeader()->setSectionResizeMode(PbDesc, QHeaderView::Stretch);
    layout->addWidget(DBGridProblem, 3);
    auto *notes = new QHBoxLayout;
    notes->addWidget(new QLabel(QStringLiteral("Notes:"), this), 1);
    SpeedButtonProblemDictate = NamedToolButton(this, "SpeedButtonProblemDictate",
                                                QStringLiteral("..."),
                                                QStringLiteral("Voice Dictation"));
    notes->addWidget(SpeedButtonProblemDictate);
    layout->addLayout(notes);
    DBMemoProblem = Named<QPlainTextEdit>(this, "DBMemoProblem");
    layout->addWidget(DBMemoProblem, 1);
    layout->addLayout(PanelButtonRow(
        this, {{&ButtonProblemSpell, "ButtonProblemSpell", "&Spelling",
                [this] { ButtonProblemSpellClick(); }},
               {&ButtonProblemNew, "ButtonProblemNew", "&New", [this] { ButtonProblemNewClick(); }},
               {&ButtonProblemDelete, "ButtonProblemDelete", "&Delete",
                [this] { ButtonProblemDeleteClick(); }},
               {&ButtonProblemOK, "ButtonProblemOK", "&OK", [this] { ButtonProblemOKClick(); }},
               {&ButtonProblemCancel, "ButtonProblemCancel", "&Cancel",
                [this] { ButtonProblemCancelClick(); }}}));
    connect(SpeedButtonProblemDictate, &QToolButton::clicked, this,
            [this] { SpeedButtonProblemDictateClick(); });

    // The binder ties the memo to NOTES. WriteAll carries the memo into the record and has to run
    // before a post that should include it; LoadAll refills the memo after the cursor has moved.
    DSProblem = new TFieldBinder(TableProblem, this);
    DSProblem->Bind(DBMemoProblem, QStringLiteral("NOTES"));
    DSProblem->OnError = [](const QString &message) {
        TranslatedMessageDlg(message, mtError, mbOK);
    };

    // Both cursors stamp new rows through the same handler, but the clearance check, the sync mark
    // and the auto-fill handling below are attached to TableProblem alone.
    TableProblem->OnNewRecord = [this](TTable &t) { TableProblemNewRecord(t); };
    TableAllergy->OnNewRecord = [this](TTable &t) { TableProblemNewRecord(t); };
    TableProblem->BeforeInsert = [this](TTable &t) { TableProblemBeforeEdit(t); };
    TableProblem->BeforeEdit = [this](TTable &t) { TableProblemBeforeEdit(t); };
    TableProblem->BeforePost = [this](TTable &t) { TableProblemBeforePost(t); };
    TableProblem->AfterCancel = [this](TTable &t) { TableProblemAfterCancel(t); };

    // The diagnosis and description columns offer what the typed text finds.
    DBGridProblem->setItemDelegate(
        new TAutoFillDelegate(DBGridProblem, &Form.CodeAutoFill(), [this](int column) {
            if (column == PbDiagnosis)
                return TAutoFillDelegate::TLookup{PracticeData().Diagnosis, QString()};
            // All description lists live in the one Lookup table, so the second value picks the
            // list by kind: "8" for allergies, "7" for problems, "13" otherwise. The F5 lookup
            // uses the same "8" and "7".
            if (column == PbDesc)
                return TAutoFillDelegate::TLookup{PracticeData().Lookup,
                                                  ProblemKind == u"A"   ? QStringLiteral("8")
                                                  : ProblemKind == u"P" ? QStringLiteral("7")
                                                                        : QStringLiteral("13")};
            return TAutoFillDelegate::TLookup{};
        }));
    // LoadProblemGrid fills the cells with the grid's signals blocked, so a redraw does not come
    // back here as if the user had typed each cell.
    connect(DBGridProblem, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        DBGridProblemCellEdited(item->row(), item->column(), item->text());
    });
    connect(DBGridProblem, &QTableWidget::currentCellChanged, this,
            [this](int row) { DBGridProblemSelect(row); });
    connect(DBGridProblem, &QTableWidget::cellDoubleClicked, this, [this](int, int column) {
        if (column == PbCritical)
            DBGridProblemDblClick();
    });
    new TKeyHook(DBGridProblem, [this](QKeyEvent &key) {
        const int column = DBGridProblem->currentColumn();
        const bool dateColumn = column == PbDate || column == PbResolved;
        // Escape hides the auto-fill list but still reports the key as unhandled, unlike the keys
        // below that are dealt with here.
        if (key.key() == Qt::Key_Escape) {
            Form.CodeAutoFill().PanelAutoFill->hide();
            return false;
        }
        if (key.key() == Qt::Key_F5) {
            DBGridProblemEditButtonClick();
            return true;
        }
        if (dateColumn && key.modifiers() == Qt::ShiftModifier
            && (key.key() == Qt::Key_Up || key.key() == Qt::Key_Down)) {
            StepProblemDate(key.key() == Qt::Key_Up);
            return true;
        }
        // Compared by the typed character rather than the key code, so a plus or minus counts
        // whichever key produces it.
        if (dateColumn && (key.text() == u"+" || key.text() == u"-")) {
            StepProblemDate(key.text() == u"+");
            return true;
        }
        return false;
    });
}

// ---------------------------------------------------------------------------
// Showing the list

void TProblemPanel::SetProblemColumnCaptions(const QString &desc, bool resolvedVisible)
{
    DBGridProblem->horizontalHeaderItem(PbDesc)->setText(desc);
    DBGridProblem->horizontalHeaderItem(PbDate)->setText(
        TranslateText(QStringLiteral("Date of Onset")));
    DBGridProblem->setColumnHidden(PbResolved, !resolvedVisible);
}

// Limits TableProblem to the current kind and patient, so ProblemKind has to be set before the
// call. An open edit is posted first because changing the index and range moves the cursor off the
// row. The upper bound adds 9999-12-31 to the key, which lets dated entries of the same kind and
// patient fall inside the range.
void TProblemPanel::RangeProblems()
{
    if (!TableProblem->Active())
        return;
    if (Editing(*TableProblem))
        TableProblem->Post();
    TableProblem->SetIndexName(QStringLiteral("PATIENT"));
    const QString patient = Form.PatientCode().trimmed();
    TableProblem->SetRange({ProblemKind, patient}, {ProblemKind, patient, QDate(9999, 12, 31)});
}

// The kind is the number of the navigation button: 7 lists problems, 5 lists allergies.
// ProblemKind is settled before RangeProblems and LoadProblemGrid, which both read it. If
// ShowPanel refuses, the captions have already changed but the table and the grid's rows are left
// as they were.
void TProblemPanel::ShowProblemPanel(int kind)
{
    if (Form.PanelSetupRunning() || !Form.IsPatientSelected())
        return;
    if (!CheckClearance(60))
        return;
    if (kind == 7) {
        Form.SetNavButtonDown(7, true);
        ProblemKind = QStringLiteral("P");
        LabelTitle->setText(TranslateText(QStringLiteral("Problem List")));
        SetProblemColumnCaptions(TranslateText(QStringLiteral("Problem")), true);
    } else if (kind == 5) {
        ProblemKind = QStringLiteral("A");
        TTable &firm = *PracticeData().Firm;
        if (!firm.Active())
            firm.Open();
        firm.First();
        // With practice type "O" outside multi-use mode, the same list goes under the ocular
        // title. Only the captions differ: the rows are still read and stored with kind "A".
        if (Text(firm, "PRACT_TYPE").trimmed() == u"O" && !MultiUseMode) {
            LabelTitle->setText(QStringLiteral("Ocular Problems"));
            SetProblemColumnCaptions(QStringLiteral("Description"), true);
        } else {
            LabelTitle->setText(TranslateText(QStringLiteral("Allergy History")));
            SetProblemColumnCaptions(TranslateText(QStringLiteral("Allergic To")), true);
        }
    } else {
        ProblemKind.clear();
    }
    if (!Form.ShowPanel(this))
        return;
    RangeProblems();
    TableProblem->First();
    LoadProblemGrid();
    DBGridProblem->setFocus();
}

// Opening allergies from the bar takes two clearances: 63 here, then 60 in ShowProblemPanel. The
// button is pressed here because the branch for kind 5 does not press it, while the one for kind 7
// does.
void TProblemPanel::SpeedButtonAllergyClick()
{
    if (Form.PanelSetupRunning() || !Form.IsPatientSelected())
        return;
    if (!CheckClearance(63))
        return;
    Form.SetNavButtonDown(5, true);
    ShowProblemPanel(5);
}

void TProblemPanel::SpeedButtonProblemClick(int tag)
{
    if (Form.PanelSetupRunning() || !Form.IsPatientSelected())
        return;
    ShowProblemPanel(tag);
}

// Rebuilds the grid and selects the row that matches TableProblem's current record. A row still
// being entered is not in the stored data, so it is drawn last from TableProblem itself with
// record number 0, which the selection and edit handlers take as no record to move to.
void TProblemPanel::LoadProblemGrid()
{
    const QSignalBlocker blocker(DBGridProblem);
    DBGridProblem->setRowCount(0);
    if (!TableProblem->Active())
        return;
    const auto addRow = [this](TTable &t, qint64 rowRecno) {
        const int r = DBGridProblem->rowCount();
        DBGridProblem->insertRow(r);
        const QStringList texts{Text(t, "DIAGNOSIS").trimmed(), Text(t, "DESC").trimmed(),
                                DateCell(t, "DATE"), DateCell(t, "RESOLVED"),
                                CriticalDisplayText(Text(t, "CRITICAL"))};
        const bool critical = Text(t, "CRITICAL") == u"Y";
        for (int c = 0; c < PbCount; ++c) {
            auto *item = new QTableWidgetItem(texts.at(c));
            // The record number goes into each cell of the row; the handlers read it back from
            // column 0.
            item->setData(Qt::UserRole, rowRecno);
            item->setForeground(critical ? QBrush(Qt::red) : palette().brush(QPalette::WindowText));
            DBGridProblem->setItem(r, c, item);
        }
        return r;
    };
    // The rows are read through a cursor of their own, so a row being entered stays so.
    TTable view(TableProblem->Database());
    CloneTableSettings(view, *TableProblem);
    view.SetIndexName(QStringLiteral("PATIENT"));
    view.Open();
    const QString patient = Form.PatientCode().trimmed();
    view.SetRange({ProblemKind, patient}, {ProblemKind, patient, QDate(9999, 12, 31)});
    const bool inserting = TableProblem->State() == TDataSetState::Insert;
    // Zero means that no stored row is current, so the loop below selects nothing while a row is
    // being entered or the list is empty.
    const qint64 recno = inserting || !TableProblem->HasRecord() ? 0 : TableProblem->RecNo();
    int current = -1;
    for (view.First(); !view.Eof(); view.Next()) {
        const int r = addRow(view, view.RecNo());
        if (view.RecNo() == recno)
            current = r;
    }
    if (inserting)
        current = addRow(*TableProblem, 0);
    // currentColumn is -1 when no cell is current, so column 0 is used then. The grid's signals
    // are still blocked, so DBGridProblemSelect does not run and the memo has to be loaded
    // explicitly afterwards.
    if (current >= 0)
        DBGridProblem->setCurrentCell(current, std::max(DBGridProblem->currentColumn(), 0));
    DSProblem->LoadAll();
}

// Moves the table to the record behind the selected row and refreshes the memo. While a row is
// being edited nothing happens, since moving the cursor would leave the open edit.
void TProblemPanel::DBGridProblemSelect(int row)
{
    if (row < 0 || !TableProblem->Active() || Editing(*TableProblem))
        return;
    QTableWidgetItem *item = DBGridProblem->item(row, 0);
    const qint64 recno = item ? item->data(Qt::UserRole).toLongLong() : 0;
    if (recno > 0 && recno != TableProblem->RecNo())
        TableProblem->GotoRecord(recno);
    DSProblem->LoadAll();
}

// ---------------------------------------------------------------------------
// Dataset events

void TProblemPanel::TableProblemNewRecord(TTable &table)
{
    TFileForm &data = PracticeData();
    // The shared Problem table has to be open before AssignSyncKey is handed it for the new row's
    // key.
    if (!data.Problem->Active())
        data.Problem->Open();
    // Status 1 marks a new row; TableProblemBeforePost keeps that mark.
    Field(table, "SYNC_STAT").SetAsInteger(1);
    AssignSyncKey(table, *data.Problem);
    // The type and patient are the leading parts of the key that RangeProblems filters on, so the
    // new row belongs to the list on show.
    Field(table, "TYPE").SetAsString(ProblemKind);
    Field(table, "PATIENT").SetAsString(Form.PatientCode().trimmed());
    Form.MarkPatientChanged();
}

// Runs before both inserts and edits, with clearance 61 for problems and 64 for any other kind.
// Abort stops the operation with EAbort, which is why the callers wrap Insert and Edit in a
// handler that redraws the grid.
void TProblemPanel::TableProblemBeforeEdit(TTable &)
{
    const int feature = ProblemKind == u"P" ? 61 : 64;
    if (HasClearance(feature))
        return;
    TranslatedMessageDlg(QStringLiteral("No password clearance to modify list."), mtError, mbOK);
    Abort();
}

void TProblemPanel::TableProblemBeforePost(TTable &table)
{
    // A row created with status 1 stays 1 through later posts, while any other value becomes 2. A
    // row still at 1 is thus kept apart from a stored row that was changed.
    if (Field(table, "SYNC_STAT").AsInteger() != 1)
        Field(table, "SYNC_STAT").SetAsInteger(2);
    // If the auto-fill list is still open at the time of the post, its value replaces what was
    // typed in the diagnosis or description column. This runs after DBGridProblemCellEdited has
    // set the typed text, so the offered value wins.
    if (Form.CodeAutoFill().PanelAutoFill->isVisible()) {
        const int column = DBGridProblem->currentColumn();
        if (column == PbDiagnosis)
            Field(table, "DIAGNOSIS").SetAsString(AutoFillValue);
        else if (column == PbDesc)
            Field(table, "DESC").SetAsString(AutoFillValue);
        Form.CodeAutoFill().PanelAutoFill->hide();
    }
    Form.MarkPatientChanged();
}

void TProblemPanel::TableProblemAfterCancel(TTable &)
{
    // A list left open would be taken as a choice by the next post, so a cancelled edit hides it.
    Form.CodeAutoFill().PanelAutoFill->hide();
}

// ---------------------------------------------------------------------------
// Editing in the grid

bool TProblemPanel::PrepareProblemRow()
{
    if (TableProblem->ReadOnly())
        return false;
    // An edit that is already open is reused, so several changes can be gathered in one record
    // before it is posted.
    if (Editing(*TableProblem))
        return true;
    try {
        // An empty list has no record to edit, so a new one is started; dictating a note can
        // create the first entry this way.
        if (TableProblem->IsEmpty())
            TableProblem->Insert();
        else
            TableProblem->Edit();
    } catch (const EAbort &) {
        // When the edit is refused, the redraw puts the stored values back over whatever was typed
        // in the cell.
        LoadProblemGrid();
        return false;
    } catch (const ERecordLocked &) {
        TranslatedMessageDlg(InUseMessage(), mtError, mbOK);
        LoadProblemGrid();
        return false;
    }
    return true;
}

// Saves one changed cell: finds the record behind the row, opens it for editing, converts the text
// for its column, then posts and redraws. It returns false if the cell cannot be saved. After a
// conversion error there is no redraw, so the typed text stays in the cell and the record stays
// open.
bool TProblemPanel::DBGridProblemCellEdited(int row, int column, const QString &text)
{
    if (column < 0 || column >= PbCount || !TableProblem->Active())
        return false;
    if (!Editing(*TableProblem)) {
        // The cursor may still be on another record, so it is moved by the row's record number
        // first. While an edit is open this is skipped and the text goes into the open record.
        QTableWidgetItem *item = DBGridProblem->item(row, 0);
        const qint64 recno = item ? item->data(Qt::UserRole).toLongLong() : 0;
        if (recno > 0 && recno != TableProblem->RecNo())
            TableProblem->GotoRecord(recno);
    }
    if (!PrepareProblemRow())
        return false;
    try {
        const QString name = QLatin1String(ProblemFields[column]);
        // Clearing the cell stores the blank date instead of passing an empty text on for
        // conversion.
        if (column == PbDate || column == PbResolved)
            SetDateField(*TableProblem, name, text.trimmed().isEmpty() ? BlankDate : text.trimmed());
        else if (column == PbCritical)
            TableProblem->FieldByName(name).SetAsString(CriticalStoredText(text.trimmed()));
        else
            TableProblem->FieldByName(name).SetAsString(text.trimmed());
        // The memo is written before the post, so notes typed since the last save go in with the
        // cell's change.
        DSProblem->WriteAll();
        TableProblem->Post();
    } catch (const EConvertError &error) {
        TranslatedMessageDlg(error.Message(), mtError, mbOK);
        return false;
    } catch (const EAbort &) {
        return false;
    }
    LoadProblemGrid();
    return true;
}

// Moves the date in the current column by one day and posts it at once. For example, 28 February
// 2023 stepped up becomes 1 March 2023; an empty date becomes today in either direction.
void TProblemPanel::StepProblemDate(bool up)
{
    const int column = DBGridProblem->currentColumn();
    // The column is checked before it indexes ProblemFields, since it can be -1 when no cell is
    // current.
    if ((column != PbDate && column != PbResolved) || !TableProblem->Active()
        || TableProblem->ReadOnly())
        return;
    if (!PrepareProblemRow())
        return;
    const char *name = ProblemFields[column];
    const QDate date = Field(*TableProblem, name).AsDate();
    Field(*TableProblem, name).SetAsDate(date.isValid() ? date.addDays(up ? 1 : -1) : Today());
    TableProblem->Post();
    LoadProblemGrid();
}

void TProblemPanel::DBGridProblemDblClick()
{
    if (!TableProblem->Active() || TableProblem->ReadOnly())
        return;
    try {
        if (!Editing(*TableProblem)) {
            // At the end of the table or in an empty list there is no row to toggle, so a new one
            // is started and gets the mark.
            if (TableProblem->Eof() || TableProblem->IsEmpty())
                TableProblem->Insert();
            else
                TableProblem->Edit();
        }
    } catch (const EAbort &) {
        LoadProblemGrid();
        return;
    }
    Field(*TableProblem, "CRITICAL").SetAsString(ToggledCritical(Text(*TableProblem, "CRITICAL")));
    TableProblem->Post();
    LoadProblemGrid();
}

// Opens the chooser that suits the current column: the diagnosis window, the lookup list or the
// calendar. The choice is made before PrepareProblemRow, so leaving the diagnosis window or the
// lookup list without a choice opens no edit. Both of these count as accepted only with result 13.
void TProblemPanel::DBGridProblemEditButtonClick()
{
    if (!TableProblem->Active() || TableProblem->ReadOnly())
        return;
    const int column = DBGridProblem->currentColumn();
    if (column == PbDiagnosis) {
        Form.CodeAutoFill().PanelAutoFill->hide();
        int result = 0;
        QString code;
        QString desc;
        {
            const auto list = FreshLocalisedWindow<TDiagnosisForm>();
            result = list->SelectCode(Text(*TableProblem, "DIAGNOSIS").trimmed());
            TTable &diagnosis = *PracticeData().Diagnosis;
            if (result == 13) {
                // Code and description are copied out at once, because they are read from the
                // shared Diagnosis table's current row.
                code = Text(diagnosis, "CODE").trimmed();
                desc = Text(diagnosis, "DESC");
            }
            // The shared table is put back on its CODE order whatever the result, since the window
            // may have left it in another.
            diagnosis.SetIndexName(QStringLiteral("CODE"));
        }
        if (result != 13 || !PrepareProblemRow())
            return;
        Field(*TableProblem, "DIAGNOSIS").SetAsString(code);
        // The diagnosis text only fills an empty description; wording already entered is kept.
        if (Text(*TableProblem, "DESC").trimmed().isEmpty())
            Field(*TableProblem, "DESC").SetAsString(desc);
        TableProblem->Post();
        LoadProblemGrid();
    } else if (column == PbDesc) {
        TLookupList *list = nullptr;
        CreateLocalisedForm(list);
        if (ProblemKind == u"A")
            list->LookupType = QStringLiteral("8");
        else if (ProblemKind == u"P")
            list->LookupType = QStringLiteral("7");
        const int result = Form.RunModal(*list);
        TTable *chosen = list->ListTable();
        // The texts are taken before DiscardWindow, because the table comes from the list window.
        // An empty list gives empty texts.
        const QString code = chosen && chosen->HasRecord() ? Text(*chosen, "CODE").trimmed() : QString();
        const QString desc = chosen && chosen->HasRecord() ? Text(*chosen, "DESC1").trimmed() : QString();
        DiscardWindow(list);
        if (result != 13 || !PrepareProblemRow())
            return;
        // A pick from this list replaces the description even if one was there and stores its code
        // in CODE, leaving DIAGNOSIS alone.
        Field(*TableProblem, "CODE").SetAsString(code);
        Field(*TableProblem, "DESC").SetAsString(desc);
        TableProblem->Post();
        LoadProblemGrid();
    } else if (column == PbDate || column == PbResolved) {
        const char *name = ProblemFields[column];
        const QDate date = Field(*TableProblem, name).AsDate();
        QString text = date.isValid() ? DateToShortText(date) : DateToShortText(Today());
        // The starting text is kept, because a difference from it after the calendar closes is
        // what counts as a new date.
        const QString before = text;
        try {
            PickDate(text);
        } catch (const EConvertError &error) {
            TranslatedMessageDlg(error.Message(), mtError, mbOK);
            return;
        }
        if (!PrepareProblemRow())
            return;
        // A cancelled calendar keeps the field as it was, an empty one empty.
        if (text != before || date.isValid())
            SetDateField(*TableProblem, QLatin1String(name), date.isValid() || text != before ? text : BlankDate);
        TableProblem->Post();
        LoadProblemGrid();
    }
}

// ---------------------------------------------------------------------------
// The panel's buttons

void TProblemPanel::ButtonProblemNewClick()
{
    if (!TableProblem->Active() || TableProblem->ReadOnly())
        return;
    try {
        // A row already in progress is posted first, so that starting a new one does not lose it.
        // Either step can be refused with EAbort, and the grid is then redrawn from what is
        // stored.
        if (Editing(*TableProblem))
            TableProblem->Post();
        TableProblem->Insert();
    } catch (const EAbort &) {
        LoadProblemGrid();
        return;
    }
    Form.MarkPatientChanged();
    // The redraw shows the new, unsaved row at the bottom and makes it current.
    LoadProblemGrid();
    DBGridProblem->setFocus();
}

void TProblemPanel::ButtonProblemDeleteClick()
{
    if (TranslatedMessageDlg(QStringLiteral("Delete record?"), mtConfirmation,
                             mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    if (!TableProblem->Active() || TableProblem->ReadOnly())
        return;
    // A row still being entered has never been stored, so deleting it means cancelling the insert.
    if (TableProblem->State() == TDataSetState::Insert) {
        TableProblem->Cancel();
    } else {
        if (TableProblem->IsEmpty() || TableProblem->Eof())
            return;
        try {
            TableProblem->Delete();
        } catch (const EAbort &) {
            return;
        }
    }
    Form.MarkPatientChanged();
    LoadProblemGrid();
}

// Writes the memo and posts an open edit, then goes to the history panel. If the post is aborted,
// the panel stays with the edit still open.
void TProblemPanel::ButtonProblemOKClick()
{
    if (Editing(*TableProblem)) {
        DSProblem->WriteAll();
        try {
            TableProblem->Post();
        } catch (const EAbort &) {
            return;
        }
    }
    Form.SpeedButtonHistoryClick();
}

// Drops only the edit that is open now. Cell changes, date steps and picked values were posted as
// they were made, so they stay.
void TProblemPanel::ButtonProblemCancelClick()
{
    if (Editing(*TableProblem))
        TableProblem->Cancel();
    Form.SpeedButtonHistoryClick();
}

void TProblemPanel::ButtonProblemSpellClick()
{
    EnsureRegisteredForm(40);
    if (SpellingForm)
        SpellingForm->CheckControl(DBMemoProblem);
    // The corrected notes go into the record only if it is already open for editing, and nothing
    // is posted here.
    if (Editing(*TableProblem))
        DSProblem->WriteAll();
}

void TProblemPanel::SpeedButtonProblemDictateClick()
{
    if (Form.VisitReadOnly())
        return;
    QString dictated;
    if (!TakeDictation(&Form.Window(), dictated, Form.StatusText()))
        return;
    // The row is opened only once there is dictated text, so an abandoned dictation does not start
    // an edit.
    if (!PrepareProblemRow())
        return;
    // The dictated text is combined with the notes already in the record and shown in the memo,
    // but not posted; the row stays open until OK or another post saves it.
    Field(*TableProblem, "NOTES")
        .SetAsString(AddDictation(Text(*TableProblem, "NOTES"), dictated));
    DSProblem->LoadAll();
}

// ---------------------------------------------------------------------------
// The summary on the bar

void TProblemPanel::MarkCriticalEntries()
{
    if (!TableProblem->Active() || Form.PatientCode().trimmed().isEmpty())
        return;
    // Each kind is paired with the number of its navigation button, the same 5 and 7 that
    // ShowProblemPanel takes.
    for (const auto &[kind, tag] : {std::pair{QStringLiteral("A"), 5},
                                    std::pair{QStringLiteral("P"), 7}}) {
        ProblemKind = kind;
        // This works on the panel's own table: it posts an open edit and afterwards leaves
        // ProblemKind at "P" with the table ranged on problems. ShowProblemPanel sets both again
        // before it shows a list.
        RangeProblems();
        // A resolved critical entry still counts.
        for (TableProblem->First(); !TableProblem->Eof(); TableProblem->Next()) {
            if (Text(*TableProblem, "CRITICAL") == u"Y") {
                // One critical entry is enough to turn the button red, so the walk stops at the
                // first.
                Form.SetNavButtonFont(tag, Qt::red, true);
                break;
            }
        }
    }
}
