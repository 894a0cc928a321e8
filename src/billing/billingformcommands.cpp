// The line grid, the bill options panel and the commands of the transaction entry window.

#include "billing/billingform.h"
#include "billing/billoptionsform.h"
#include "billing/itempayform.h"
#include "billing/trandetailform.h"

#include "billing/linedefaults.h"
#include "billing/linegrid.h"
#include "billing/tablefields.h"
#include "data/accessrights.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/ledgerlinetypes.h"
#include "data/tableservices.h"
#include "data/views/fieldbinder.h"
#include "framework/autofill.h"
#include "framework/codelist.h"
#include "framework/contactlist.h"
#include "framework/datebuttons.h"
#include "framework/dateroutines.h"
#include "framework/datagrid.h"
#include "framework/dbgrid.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/freshwindow.h"
#include "framework/localisedform.h"
#include "framework/lookuplist.h"
#include "framework/maskedit.h"
#include "framework/messagedlg.h"
#include "framework/moneytext.h"
#include "framework/notespage.h"
#include "patients/patientform.h"
#include "patients/recallform.h"
#include "platform/dictationengine.h"
#include "shell/employeelist.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStyle>
#include <QTimer>

using billing::Editing;
using billing::Field;
using billing::Text;
namespace lg = linegrid;

namespace {

// The claim and statement windows' openers, kept apart so that each subsystem sets only
// its own.
std::function<void(const TBillPrintRequest &)> &PrintClaimHook()
{
    // The opener is built on the first call to this function, so a subsystem may set it at any
    // point of start-up. Until then it is an empty function, which PrintClick tests before it
    // calls.
    static std::function<void(const TBillPrintRequest &)> hook;
    return hook;
}

std::function<void(const TBillPrintRequest &)> &PrintStatementHook()
{
    static std::function<void(const TBillPrintRequest &)> hook;
    return hook;
}

// BitBtnVisitClick reads this after it has finished the bill. With no opener set, the bill is
// still finished and the window still closes; only the EMR step is left out.
std::function<void(qint64, const QString &)> &OpenBillVisitHook()
{
    static std::function<void(qint64, const QString &)> hook;
    return hook;
}

// The column widths, in shares of the grid's inner width.
const int ColumnShares[] = {10, 10, 5, 5, 8, 10, 5, 6, 4, 4, 4, 4, 5, 7, 9, 5, 9, 9, 5, 0};

} // namespace

// The last caller wins: a second call replaces the earlier opener, and an empty function switches
// the command's window off again, because PrintClick tests the hook before using it.
void SetPrintClaimHook(std::function<void(const TBillPrintRequest &request)> hook)
{
    PrintClaimHook() = std::move(hook);
}

void SetPrintStatementHook(std::function<void(const TBillPrintRequest &request)> hook)
{
    PrintStatementHook() = std::move(hook);
}

void SetOpenBillVisitHook(std::function<void(qint64 visit, const QString &patient)> hook)
{
    OpenBillVisitHook() = std::move(hook);
}

// ---------------------------------------------------------------------------
// Totals

void TBillingForm::CalcBillTotals()
{
    // With no bill open the labels keep what they show, so handlers may call this without testing
    // the state first.
    if (!m_billOpen)
        return;
    // The ledger is told whether the item columns are on, so a change of the check box calls for a
    // new count, as CheckBoxShowItemsClick makes.
    m_ledger->CalcBillTotals(CheckBoxShowItems->isChecked());
    ShowTotals();
}

// Formats what the ledger already holds and counts nothing itself, so call CalcBillTotals when
// lines have changed. The tax label is left blank, not zero, when the ledger says tax is not
// shown.
void TBillingForm::ShowTotals()
{
    const TTotalsDisplay shown = m_ledger->Display();
    LabelTax->setText(shown.TaxShown ? MoneyText(shown.Tax) : QString());
    LabelInsuranceResp->setText(MoneyText(shown.InsuranceResp));
    LabelPatientResp->setText(MoneyText(shown.PatientResp));
    LabelBillBalance->setText(MoneyText(shown.BillBalance));
    LabelPatientBalance->setText(MoneyText(shown.PatientBalance));
    LabelFamilyBalance->setText(MoneyText(shown.FamilyBalance));
}

// Finds the current line's code in the code table and lets the ledger read its flags from that
// row. A code that is not on file leaves the flags as they were.
void TBillingForm::NoteCodeFlags()
{
    auto codes = billing::OwnCursor(*PracticeData().Code, QStringLiteral("CODE"));
    if (codes->FindKey({Text(*TableTran, "CODE")}))
        m_ledger->NoteCodeFlags(*codes);
}

void TBillingForm::ApplyPaidFlags()
{
    m_ledger->ApplyPaidFlags();
}

void TBillingForm::WriteTaxLine()
{
    m_ledger->WriteTaxLine();
}

// ---------------------------------------------------------------------------
// Line defaults and compound codes

void TBillingForm::SetCodeDefaults()
{
    // Works in three steps: find the code, make sure a line is in edit, then let the rules fill
    // it. An unknown code ends the method before anything on the line is touched.
    auto codes = billing::OwnCursor(*PracticeData().Code, QStringLiteral("CODE"));
    if (!codes->FindKey({Text(*TableTran, "CODE")}))
        return;
    // A line that is not in edit is opened here. An empty EXTENDED leads to a new line, any stored
    // amount to an edit of the present one. The code is read beforehand because Append moves to a
    // fresh record, where it has to be set again.
    if (!Editing(*TableTran)) {
        const QString code = Text(*TableTran, "CODE");
        if (Field(*TableTran, "EXTENDED").IsNull()) {
            TableTran->Append();
            Field(*TableTran, "CODE").SetAsString(code);
        } else {
            TableTran->Edit();
        }
    }
    // Posting a compound code makes PostLine put the components in its place and stand on the last
    // of them. That component is then opened, so the defaults below go to it and not to the
    // compound line. A refused post, or no line left to stand on, ends the work.
    if (Field(*codes, "COMPOUND").AsBoolean()) {
        if (!PostLine() || !TableTran->HasRecord())
            return;
        // A refusal to open the component arrives as EAbort; the component then stays as it was
        // posted, without a further fill.
        try {
            TableTran->Edit();
        } catch (const EAbort &) {
            return;
        }
    }
    m_rules->FillCodeDefaults(*TableTran);
}

// Writes the components through TableTran2, because TableTran is itself in the middle of posting
// the compound line. PostLine clears m_lastCompoundLine before the post and reads it afterwards to
// know which component the grid should stand on.
void TBillingForm::AddCompoundLines(const QString &provider, const QString &patient,
                                    const QString &code, const QDate &date)
{
    if (!TBillPosting::PostCompoundLines(*TableTran2, *m_rules, date, provider, patient, code,
                                         m_lastCompoundLine))
        TranslatedMessageDlg(QStringLiteral("Compound code exceeds 100 codes."), mtError, mbOK);
}

// ---------------------------------------------------------------------------
// Dental chart

void TBillingForm::SetChartData(TTable &line, int chartCode)
{
    // Outside dental mode the chart is left alone, whatever chart code the line's billing code
    // carries.
    if (!DentalMode)
        return;
    Chart.Mark(chartCode, Text(line, "TOOTH"), Text(line, "SURFACE"));
}

void TBillingForm::UpdateChartData(TTable &patient)
{
    TBillPosting::StoreChart(Chart, patient);
}

// ---------------------------------------------------------------------------
// The line grid

void TBillingForm::LayoutColumns()
{
    const bool estimate = EstimateMode;
    // An estimate has no item columns, even while the check box is ticked.
    const bool items = CheckBoxShowItems->isChecked() && !estimate;
    QList<int> shown;
    if (estimate)
        shown = {lg::Date, lg::Done, lg::Provider, lg::Code, lg::Mod1, lg::Mod1 + 1,
                 lg::Mod1 + 2, lg::Mod4, lg::Diagnosis, lg::Amount, lg::Units, lg::Extended,
                 lg::Billed};
    else
        shown = {lg::Date, lg::EndDate, lg::Provider, lg::Code, lg::Mod1, lg::Mod1 + 1,
                 lg::Mod1 + 2, lg::Mod4, lg::Pos, lg::Diagnosis, lg::Amount, lg::Units,
                 lg::Extended};
    if (items)
        shown << lg::Item << lg::ItemBalance;
    // Tooth and surface take the place of the last two modifier columns, so the dental grid has as
    // many columns as the ordinary one.
    if (DentalMode) {
        shown << lg::Tooth << lg::Surface;
        shown.removeAll(lg::Mod1 + 2);
        shown.removeAll(lg::Mod4);
    }
    // Goes through every column up to Notes, so one shown by an earlier layout is hidden again.
    // Only the visible columns add to the sum of shares; the hidden ones therefore leave no gap,
    // and their room is divided among the rest.
    int shares = 0;
    for (int column = 0; column <= lg::Notes; ++column) {
        const bool visible = shown.contains(column);
        DBGrid1->setColumnHidden(column, !visible);
        if (visible)
            shares += ColumnShares[column];
    }
    const int width = DBGrid1->viewport()->width();
    // A date is the same width on every line: its column holds one whole, whatever share
    // of a narrow window it was given.
    const int margin = DBGrid1->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr,
                                                     DBGrid1);
    // The sample has a two-digit day and month, so a shorter date fits as well. The margins on
    // both sides and four pixels are added to the bare text.
    const int dateWidth =
        DBGrid1->fontMetrics().horizontalAdvance(DateToShortText(QDate(2000, 12, 28)))
        + 2 * margin + 4;
    // Units carry five decimals: the column holds a count of hundreds whole, and the bill's
    // widest once the grid shows its lines (a window driven by code reads none for it).
    int unitsWidth = DBGrid1->fontMetrics().horizontalAdvance(QStringLiteral("999.00000"));
    if (DBGrid1->isVisible())
        for (int row = 0; row < DSTran->rowCount(); ++row)
            unitsWidth = std::max(unitsWidth,
                                  DBGrid1->fontMetrics().horizontalAdvance(
                                      DSTran->index(row, lg::Units).data().toString()));
    unitsWidth += 2 * margin + 8;
    // Each column its share of the grid, but never less than its whole title, date or units.
    QHash<int, int> least;
    // total is the width handed out so far; spare is how much of it lies above the columns' least
    // widths, which is all that can be taken back later.
    int total = 0;
    int spare = 0;
    for (int column : shown) {
        int minimum = DBGrid1->horizontalHeader()->sectionSizeHint(column);
        if (column == lg::Date || column == lg::EndDate)
            minimum = std::max(minimum, dateWidth);
        if (column == lg::Units)
            minimum = std::max(minimum, unitsWidth);
        least.insert(column, minimum);
        // With a grid 800 wide and visible shares adding up to 80, a column of share 10 gets 800 *
        // 10 / 80 = 100. Before the grid has a width the share is 0, and the column falls back to
        // its least width. The test on shares also keeps the division from meeting a zero.
        const int share = shares > 0 && width > 0 ? width * ColumnShares[column] / shares : 0;
        const int columnWidth = std::max(share, minimum);
        DBGrid1->setColumnWidth(column, columnWidth);
        total += columnWidth;
        spare += columnWidth - minimum;
    }
    // What the least widths took beyond the grid comes off the columns with room to spare,
    // so the last columns stay in sight while the window has room for every title.
    const int overflow = std::min(total - width, spare);
    // overflow is held to spare, so no column is asked for more than it has above its least width.
    // If the least widths alone are wider than the grid, the remainder stays beyond its edge. Past
    // this test spare is above zero, which the division below needs.
    if (width > 0 && overflow > 0) {
        int taken = 0;
        for (int column : shown) {
            const int room = DBGrid1->columnWidth(column) - least.value(column);
            // Each column gives in proportion to its room, plus one pixel to make up for rounding
            // down. With an overflow of 10 and rooms of 5, 15 and 20 (spare 40), the takes are 2,
            // 4 and 6; the last is cut to 4 by the next line, so exactly 10 come off. The product
            // is formed in 64 bits so that it cannot overflow an int.
            const int take = std::min(room, int(qint64(overflow) * room / spare) + 1);
            const int cut = std::min(take, overflow - taken);
            DBGrid1->setColumnWidth(column, DBGrid1->columnWidth(column) - cut);
            taken += cut;
        }
    }
    // The buttons share the row's room that the check boxes leave, so neither is cut.
    const int boxes = CheckBoxShowItems->sizeHint().width()
                      + CheckBoxShowDetail->sizeHint().width() + 24;
    // A tenth of the remaining room for each of the ten buttons, less 6 pixels for the gap, and at
    // least 40. A grid 1000 wide with 200 taken by the boxes gives 800 / 10 - 6 = 74. Adding a
    // button to the list means changing the divisor too.
    const int buttonWidth = std::max((DBGrid1->width() - boxes) / 10 - 6, 40);
    for (QPushButton *button : {BitBtnNew, BitBtnBilling, BitBtnNotes, BitBtnDelete, BitBtnPrint,
                                BitBtnRecall, BitBtnVisit, BitBtnDetail, BitBtnClose, BitBtnHelp})
        button->setFixedWidth(buttonWidth);
}

void TBillingForm::NudgeGrid()
{
    // A plain update of the current row: the view reads the cursor again.
    const QModelIndex current = DBGrid1->currentIndex();
    // A negative row means the cursor stands on no shown line; then there is no row to announce
    // and only the repaint follows.
    const int row = DSTran->CurrentRow();
    if (row >= 0)
        emit DSTran->dataChanged(DSTran->index(row, 0), DSTran->index(row, lg::Notes));
    DBGrid1->viewport()->update();
    if (current.isValid())
        DBGrid1->scrollTo(current);
}

bool TBillingForm::PostLine()
{
    // Having nothing in edit counts as success, so a caller can use the result simply as leave to
    // go on.
    if (!Editing(*TableTran))
        return true;
    // Cleared before each post, so that a number left by an earlier compound code cannot send the
    // grid to a line of that one.
    m_lastCompoundLine = 0;
    try {
        // Three outcomes are told apart: a normal post, a compound line replaced by its
        // components, and a refusal raised as EAbort. Any other error passes through to the
        // caller, so a caller must be ready for exceptions as well as for false.
        TableTran->Post();
    } catch (const ECompoundLine &) {
        // Its components were posted in its place, through the other line cursor.
        if (Editing(*TableTran))
            TableTran->Cancel();
        const qint64 last = m_lastCompoundLine;
        RefreshLines();
        // A number above zero means at least one component was written. A line that the refresh
        // left in edit is cancelled first, so the move to the last component does not carry a
        // half-filled line with it.
        if (last > 0) {
            if (Editing(*TableTran))
                TableTran->Cancel();
            GotoRecordNumber(*TableTran, last);
        }
        CalcBillTotals();
        // The compound line itself is gone, so success is judged by whether the bill now has
        // lines. SetCodeDefaults relies on this before it opens the line the grid stands on.
        return !TableTran->IsEmpty();
    } catch (const EAbort &) {
        return false;
    }
    return true;
}

bool TBillingForm::BillHasLines()
{
    return m_ledger->BillHasLines();
}

// Gives an open bill without lines a blank one to type in. The test for a line in edit keeps a
// second blank line from being added when one is already waiting.
void TBillingForm::InsertLineWhenEmpty()
{
    if (m_billOpen && !BillHasLines() && !Editing(*TableTran))
        TableTran->Append();
}

bool TBillingForm::LineCheck()
{
    // The cell editor is closed first so that what was typed reaches the line before the line is
    // judged. If the editor cannot close, the command that called this must stop.
    if (!DBGrid1->FinishCellEdit())
        return false;
    // Remembered because the steps below may move the cursor; a line that had a number is returned
    // to at the end.
    const qint64 recno = TableTran->RecNo();
    // A new line without a code is dropped only when the bill has other lines. On a bill with
    // none, the same blank line goes on to PostLine, where the posting rules decide about it.
    if (TableTran->State() == TDataSetState::Insert
        && Text(*TableTran, "CODE").isEmpty() && BillHasLines())
        TableTran->Cancel();
    else if (Editing(*TableTran) && !PostLine())
        return false;
    // Reached when nothing was refused and yet the bill has no line. The user is put on the code
    // column of a line in insert, and the false result stops commands such as printing or notes,
    // which need a line.
    if (!BillHasLines()) {
        TranslatedMessageDlg(QStringLiteral("Invalid Billing Code"), mtError, mbOK);
        if (!Editing(*TableTran))
            TableTran->Append();
        SetGridColumn(lg::Code);
        return false;
    }
    if (recno > 0 && TableTran->RecNo() != recno)
        GotoRecordNumber(*TableTran, recno);
    return true;
}

void TBillingForm::DBGrid1AfterScroll()
{
    if (!TableTran->HasRecord())
        return;
    // DiagPointer follows the charge line last stood on. Moving to a payment or another type of
    // line leaves it unchanged, and the type is compared in upper case.
    if (Text(*TableTran, "CODE_TYPE").toUpper() == LineType::Charge)
        DiagPointer = Text(*TableTran, "DIAG");
    DBGrid1->viewport()->update();
}

void TBillingForm::DBGrid1ColExit(int column)
{
    if (!m_billOpen || !TableTran->HasRecord())
        return;
    QFrame *panel = AutoFill.PanelAutoFill;
    // Takes the suggestion of the autofill panel that GridTyping opened. A hidden panel means
    // there is no suggestion, and the field keeps the typed text; a line no longer in edit is not
    // written, and only the panel is closed.
    const auto accept = [&](const char *field) {
        if (!panel || !panel->isVisible())
            return;
        if (Editing(*TableTran))
            Field(*TableTran, field).SetAsString(AutoFillValue);
        panel->hide();
    };
    switch (column) {
    case lg::Provider:
        accept("EMPLOYEE");
        break;
    case lg::Code: {
        accept("CODE");
        // Defaults are filled only while the amount is still empty, so passing through the code
        // column again does not overwrite an amount already on the line.
        if (!Field(*TableTran, "AMOUNT").IsNull() || Text(*TableTran, "CODE").isEmpty())
            break;
        auto employees = billing::OwnCursor(*PracticeData().Employee, QStringLiteral("EMPLOYEE"));
        // The line's provider must also be on file before the defaults are filled; an unknown
        // provider leaves the line as typed.
        if (employees->FindKey({Text(*TableTran, "EMPLOYEE")}))
            SetCodeDefaults();
        break;
    }
    case lg::Amount: {
        // Leaving the amount of an insurance payment is the moment to bring the bill's paid flags
        // up to date. The code's own flags are noted first, because ApplyPaidFlags works from what
        // the ledger has noted. Other code types change nothing here.
        auto codes = billing::OwnCursor(*PracticeData().Code, QStringLiteral("CODE"));
        if (codes->FindKey({Text(*TableTran, "CODE")})
            && Text(*codes, "CODE_TYPE").toUpper() == LineType::InsurancePayment) {
            m_ledger->NoteCodeFlags(*codes);
            ApplyPaidFlags();
        }
        break;
    }
    case lg::Pos:
        accept("MED_POS");
        break;
    default:
        break;
    }
    NudgeGrid();
}

void TBillingForm::GridTyping(QLineEdit *editor, int column, const QString &text)
{
    TFileForm &files = PracticeData();
    // Provider and code have tables of their own; any other column searches the lookup table. For
    // Pos the search is narrowed to type 4, the same type the F5 list in GridKey uses.
    // DBGrid1ColExit later takes the suggestion into the line.
    TTable *table = column == lg::Provider ? files.Employee
                    : column == lg::Code   ? files.Code
                                           : files.Lookup;
    AutoFillLookup(editor, table, column == lg::Pos ? QStringLiteral("4") : QString(), afBelow,
                   AutoFill);
    Q_UNUSED(text);
}

bool TBillingForm::GridKey(QKeyEvent *event)
{
    if (!m_billOpen)
        return false;
    // The result tells the caller whether the key is used up: true keeps it from the grid, false
    // lets the grid treat it as usual.
    const int column = DBGrid1->currentIndex().column();
    const int key = event->key();
    const bool dateColumn = column == lg::Date || column == lg::EndDate;
    // Only the suggestion panel is closed; the false result lets the grid do its own work for
    // Escape as well.
    if (key == Qt::Key_Escape) {
        AutoFill.PanelAutoFill->hide();
        return false;
    }
    // The key is used up even while the panel is hidden, so the grid does not act on it then.
    if (key == Qt::Key_F9) {
        if (PanelBillOptions->isVisible())
            DBCheckBoxBillPat->setFocus();
        return true;
    }
    if (key == Qt::Key_F5 && !dateColumn) {
        // Taken once, before a list opens, and used by beginLine afterwards. A line already in
        // edit is left alone; otherwise an empty date or no record leads to a new line, and a
        // stored one is edited.
        const bool editing = Editing(*TableTran);
        const auto beginLine = [this, editing] {
            if (editing)
                return;
            if (Field(*TableTran, "DATE").IsNull() || !TableTran->HasRecord())
                TableTran->Append();
            else
                TableTran->Edit();
        };
        if (column == lg::Code) {
            beginLine();
            auto list = FreshLocalisedWindow<TCodeList>();
            const int result = list->PickCode(Text(*TableTran, "CODE"), 0);
            list.Reset();
            if (result == 13) {
                // The list window is gone by now, but the picked row is still the current one in
                // the shared code table, so the code is read from there. The grid then moves on to
                // the column after the code.
                Field(*TableTran, "CODE").SetAsString(Text(*PracticeData().Code, "CODE"));
                SetGridColumn(lg::Code + 1);
            }
        } else if (column == lg::Provider) {
            auto list = FreshLocalisedWindow<TEmployeeList>();
            list->FindText = Text(*TableTran, "EMPLOYEE");
            const int result = list->ShowModal();
            // The picked code is copied out before the list is released, since it belongs to that
            // window.
            const QString picked = list->PickedCode.trimmed();
            list.Reset();
            // Unlike the code and Pos columns, the line is opened only after a pick, so leaving
            // the list without one does not put the line in edit.
            if (result == TEmployeeList::ResultPicked) {
                beginLine();
                Field(*TableTran, "EMPLOYEE").SetAsString(picked);
                SetGridColumn(lg::Code);
            }
        } else if (column == lg::Pos) {
            beginLine();
            auto list = FreshLocalisedWindow<TLookupList>();
            list->LookupType = QStringLiteral("4");
            list->SearchText = Text(*TableTran, "MED_POS");
            const int result = list->ShowModal();
            // The picked row is in the list's own table, so it has to be read before the Reset
            // below, the reverse of the code list's order.
            if (result == 13 && list->ListTable())
                Field(*TableTran, "MED_POS").SetAsString(Text(*list->ListTable(), "CODE"));
            list.Reset();
        } else if (column == lg::Diagnosis) {
            // Names the field for this one opening; BitBtnDetailClick reads it and clears it
            // again.
            NextDetailStartField() = QStringLiteral("DIAG1");
            BitBtnDetailClick();
        }
        return true;
    }
    if (dateColumn) {
        int days = 0;
        // Shift+Up or a plus sign steps a day forward, Shift+Down or a minus sign a day back.
        // Other keys leave days at 0 and fall through, so a date can still be typed.
        if ((key == Qt::Key_Up && (event->modifiers() & Qt::ShiftModifier))
            || event->text() == u"+")
            days = 1;
        else if ((key == Qt::Key_Down && (event->modifiers() & Qt::ShiftModifier))
                 || event->text() == u"-")
            days = -1;
        if (days != 0) {
            if (!Editing(*TableTran)) {
                if (Field(*TableTran, "EXTENDED").IsNull())
                    TableTran->Append();
                else
                    TableTran->Edit();
            }
            const char *name = column == lg::Date ? "DATE" : "END_DATE";
            // A valid date moves by one day, over month ends too: 31 January with a plus becomes 1
            // February. An empty date is not stepped but set to the system date, whichever key was
            // used.
            const QDate date = Field(*TableTran, name).AsDate();
            Field(*TableTran, name)
                .SetAsDate(date.isValid() ? date.addDays(days) : SystemDate.date());
            return true;
        }
    }
    if (column == lg::Diagnosis && !event->text().isEmpty()) {
        // The column holds pointers to the four diagnoses, so the digits 0 and 5 to 9 are used up
        // here and do not reach the cell. Characters that are not digits pass.
        const QChar c = event->text().at(0);
        if (c.isDigit() && (c < u'1' || c > u'4'))
            return true;
    }
    return false;
}

// Moves within the cursor's row; when there is no current row the first is taken, so the row
// number is not negative.
void TBillingForm::SetGridColumn(int column)
{
    // Not a move of the user's: the grid leaves no cell and posts nothing for it.
    DBGrid1->setCurrentIndex(DSTran->index(std::max(DSTran->CurrentRow(), 0), column));
}

bool TBillingForm::GridHasFocus() const
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == DBGrid1 || DBGrid1->isAncestorOf(focus));
}

void TBillingForm::FocusGridColumn()
{
    DBGrid1->setFocus();
    SetGridColumn(m_rememberedColumn);
}

// ---------------------------------------------------------------------------
// Commands

void TBillingForm::BitBtnNotesClick()
{
    // The button's caption is the state: "Detail" means the user is in the notes and the click
    // leads back to the grid. Both captions go through TranslateText wherever they are set or
    // compared, so a change of wording must be made at each of those places.
    if (BitBtnNotes->text() == TranslateText(QStringLiteral("D&etail"))) {
        BitBtnNotes->setText(TranslateText(QStringLiteral("Not&es")));
        DBGrid1->setFocus();
        return;
    }
    // The line must stand before the notes are entered; otherwise the caption stays and the focus
    // does not move to the notes.
    if (!LineCheck())
        return;
    MemoNotes->setFocus();
    BitBtnNotes->setText(TranslateText(QStringLiteral("D&etail")));
}

void TBillingForm::SpellClick()
{
    if (!TableTran->HasRecord())
        return;
    // The line is put in edit first, so that corrections made in the memo have a line in edit to
    // go to.
    if (!Editing(*TableTran))
        TableTran->Edit();
    CheckNotesSpelling(MemoNotes);
}

void TBillingForm::SpeedButtonDictationClick()
{
    const std::unique_ptr<TDictationEngine> engine = LoadDictationEngine();
    if (!engine) {
        TranslatedMessageDlg(QStringLiteral("Dragon NaturallySpeaking(r) not installed."),
                             mtError, mbOK);
        return;
    }
    QString dictated;
    // 13 is the accepting result, as it is for the code list; with any other the notes stay
    // untouched.
    if (engine->Dictate(StatusBar->text(), dictated) != 13)
        return;
    if (!Editing(*TableTran))
        TableTran->Edit();
    // Dictated text is added below existing notes on a new line and does not replace them. Empty
    // notes get no leading line break.
    const QString notes = Field(*TableTran, "NOTES").AsString();
    Field(*TableTran, "NOTES")
        .SetAsString(notes.isEmpty() ? dictated : notes + QStringLiteral("\r\n") + dictated);
    // The field was written directly and not through the memo, so the bound control has to load it
    // again to show the text.
    DSLine->LoadAll();
}

void TBillingForm::BitBtnDeleteClick()
{
    if (!m_billOpen || !BillHasLines())
        return;
    // The menu opens above the button: its top is placed its own height higher than the button's
    // upper edge.
    PopupMenuDelete->popup(BitBtnDelete->mapToGlobal(QPoint(0, -PopupMenuDelete->sizeHint().height())));
}

void TBillingForm::DeleteLineClick()
{
    if (!m_billOpen)
        return;
    // The right is needed for lines of a bill; lines of an estimate may be deleted without it.
    if (!EstimateMode && !CanDeletePosted) {
        TranslatedMessageDlg(
            QStringLiteral("Security clearance does not allow deleting transactions."), mtError,
            mbOK);
        return;
    }
    if (TranslatedMessageDlg(QStringLiteral("Delete the selected transaction line?"),
                             mtConfirmation, mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    // A line still being inserted has no stored row, so cancelling is enough. Only a line on file
    // is deleted from the table.
    if (TableTran->State() == TDataSetState::Insert)
        TableTran->Cancel();
    else if (TableTran->HasRecord())
        TableTran->Delete();
    // A bill without lines is not kept open: with the last one gone the window goes back to its
    // header by way of "New".
    if (!BillHasLines()) {
        BitBtnNewClick();
        return;
    }
    RefreshLines();
}

void TBillingForm::DeleteBillClick()
{
    if (!m_billOpen)
        return;
    // Only a bill that was on file before needs the right; one begun in this window may be dropped
    // by the user who is entering it.
    if (ExistingBill && !CanDeletePosted) {
        TranslatedMessageDlg(
            QStringLiteral("Security clearance does not allow deleting posted transactions."),
            mtError, mbOK);
        return;
    }
    if (TranslatedMessageDlg(QStringLiteral("Delete entire bill?"), mtConfirmation,
                             mbYes | mbNo | mbCancel)
        != mrYes)
        return;
    if (Editing(*TableTran))
        TableTran->Cancel();
    // The grid takes no input while its lines disappear. The guard switches it on again on every
    // way out, an exception included.
    DBGrid1->setEnabled(false);
    const auto enable = qScopeGuard([this] { DBGrid1->setEnabled(true); });
    DSTran->SetEnabled(false);
    try {
        // Each deletion shortens the table, so the loop goes back to the first line and ends when
        // none is left. It does not step forward through a list that changes under it.
        for (TableTran->First(); !TableTran->IsEmpty(); TableTran->First())
            TableTran->Delete();
    } catch (...) {
        DSTran->SetEnabled(true);
        throw;
    }
    // The model and the grid are switched on before "New" runs and not left to the guard, which
    // acts only when this method returns. The finishing steps thus find both enabled.
    DSTran->SetEnabled(true);
    DBGrid1->setEnabled(true);
    BitBtnNewClick();
}

void TBillingForm::BitBtnPrintClick()
{
    if (!LineCheck())
        return;
    if (!BillHasLines())
        return;
    // The totals are counted and the tax line written before the menu opens, because choosing an
    // entry goes on to finish and print the bill from its stored lines.
    CalcBillTotals();
    WriteTaxLine();
    MenuPrintLedger->setEnabled(!EstimateMode);
    PopupMenuPrint->popup(BitBtnPrint->mapToGlobal(QPoint(0, -PopupMenuPrint->sizeHint().height())));
}

void TBillingForm::PrintClick(TBillPrintRequest::TKind kind)
{
    if (kind == TBillPrintRequest::Ledger && EstimateMode)
        return;
    // The request is filled completely while the bill is still open. FinishKeepingHeader below
    // ends that state, after which the bill number and patient row need no longer be those of this
    // bill.
    TBillPrintRequest request;
    request.Kind = kind;
    request.EstimateMode = EstimateMode;
    // Both ends of the range are the same number, so bill 1042 asks for 1042 to 1042, that bill
    // alone.
    request.InvoiceFrom = BillNumber;
    request.InvoiceTo = BillNumber;
    const QString client = Text(*TablePatient, "CLIENT");
    const QString patient = Text(*TablePatient, "CODE");
    // An insurance claim goes by the bill number only and leaves the client and patient ranges
    // empty; ledger and statement are limited to this one patient.
    if (kind != TBillPrintRequest::Insurance) {
        request.ClientFrom = request.ClientTo = client;
        request.PatientFrom = request.PatientTo = patient;
    }
    if (kind == TBillPrintRequest::Statement)
        request.MinimumBalance = QStringLiteral("0.01");
    // The bill is finished first, so the printing window reads complete rows. If no opener is set,
    // the bill has been finished all the same and no window appears.
    FinishKeepingHeader();
    if (kind == TBillPrintRequest::Insurance && PrintClaimHook())
        PrintClaimHook()(request);
    else if (kind != TBillPrintRequest::Insurance && PrintStatementHook())
        PrintStatementHook()(request);
}

void TBillingForm::BitBtnRecallClick()
{
    if (!m_billOpen)
        return;
    // One button serves two commands: on an estimate it starts a recall for the patient, on a bill
    // it pays the current item.
    if (EstimateMode) {
        EnsureRegisteredForm(72);
        if (RecallForm) {
            RecallForm->FormSetup();
            RecallForm->BitBtnNewClick();
            TTable &recall = *RecallForm->TableRecall;
            // The fields are filled only if "New" really put the recall row in insert; writing to
            // a row that is not in edit is thereby avoided.
            if (Editing(recall)) {
                Field(recall, "CLIENT").SetAsString(ResponsibleCode);
                Field(recall, "PATIENT").SetAsString(Text(*TablePatient, "CODE"));
                Field(recall, "EMPLOYEE").SetAsString(DefaultProvider);
            }
            RecallForm->TableRecallAfterScroll();
            RecallForm->MaskEditDate->setFocus();
        }
    } else {
        if (!LineCheck())
            return;
        PayItem();
    }
    // Both commands come together here, since either may have changed what the window shows. A
    // bill whose line was refused has already returned and is not refreshed.
    NudgeGrid();
    ApplyPaidFlags();
    ShowBillingStatus();
    CalcBillTotals();
    RefreshLines();
}

void TBillingForm::PayItem()
{
    TTable &line = *TableTran;
    if (!line.HasRecord())
        return;
    TItemPayForm *dialog = nullptr;
    CreateLocalisedForm(dialog);
    // Takes ownership at once, so the dialog is freed even when one of the steps below throws.
    std::unique_ptr<TItemPayForm> owner(dialog);
    dialog->MaskEditProvider->setText(MaskEditProvider->text());
    dialog->MaskEditPayDate->setText(DateToShortText(SystemDate.date()));
    dialog->MaskEditAgeDate->setText(DateToShortText(SystemDate.date()));
    dialog->CreditBillNo = CreditBillNo;
    dialog->CreditAvailable = CreditAmount;
    dialog->ItemBalance = Field(line, "ITEM_BAL").AsMoney();
    dialog->ItemNo = Field(line, "ITEM").AsInteger();
    dialog->ItemRecNo = line.RecNo();
    dialog->CallerTran = TableTran;
    // These two sums go into the dialog and come back from it after it closes; the dialog works on
    // its own copies meanwhile.
    dialog->PatientCharges = OtherCharges;
    dialog->FamilyCharges = OtherFamilyFees;
    QString status = TranslateText(QStringLiteral("Date of Service")) + QStringLiteral(": ")
                     + DateToShortText(Field(line, "DATE").AsDate()) + QStringLiteral(",   ")
                     + TranslateText(QStringLiteral("Billing Code")) + QStringLiteral(": ")
                     + Text(line, "CODE");
    // A credit is kept as a negative amount, so the sign is turned for the user: -25 is shown as
    // 25.
    if (CreditBillNo > 0)
        status += QStringLiteral(",   Credit Available: ") + MoneyText(-CreditAmount);
    dialog->StatusBar->setText(status);
    // A holder of the item payment right may change posted lines while the dialog is open.
    const bool couldEdit = CanEditPosted;
    // The widened right is meant for the dialog alone. It is put back on both ways out, the
    // exception's and the normal one, because CanEditPosted is shared and would otherwise let
    // posted lines be changed elsewhere too.
    CanEditPosted = CanEditPosted || CanPayItems;
    try {
        dialog->ShowModal();
    } catch (...) {
        CanEditPosted = couldEdit;
        throw;
    }
    CanEditPosted = couldEdit;
    // Read back before owner.reset() destroys the dialog.
    OtherCharges = dialog->PatientCharges;
    OtherFamilyFees = dialog->FamilyCharges;
    owner.reset();
    // A payment the dialog rolled back was counted when its line posted: the totals are
    // counted again from the stored lines.
    line.Refresh();
    CalcBillTotals();
    DBGrid1->setFocus();
}

void TBillingForm::BitBtnVisitClick()
{
    if (!m_billOpen || VisitNo <= 0) {
        TranslatedMessageDlg(QStringLiteral("No visit on file for this billing."), mtError,
                             mbOK);
        return;
    }
    // Visit number and patient are copied while the bill is open, because "New" finishes it and
    // the state and row may then belong to no bill. The EMR opens only after that, so it finds the
    // bill finished.
    const qint64 visit = VisitNo;
    const QString patient = Text(*TableInvoice, "PATIENT");
    BitBtnNewClick();
    if (OpenBillVisitHook())
        OpenBillVisitHook()(visit, patient);
    close();
}

void TBillingForm::BitBtnBillingClick()
{
    if (!m_billOpen)
        return;
    // A blank new line is dropped and any other line in edit is posted; if that is refused, the
    // options do not open and the user stays on the line.
    if (TableTran->State() == TDataSetState::Insert && Text(*TableTran, "CODE").isEmpty())
        TableTran->Cancel();
    else if (Editing(*TableTran) && !PostLine())
        return;
    // The bill stays held while the billing options have it.
    TableInvoice->LockRecord();
    // Posting ends the edit that held the row, which is why the explicit lock above comes first
    // and bridges the time until Edit is called again below.
    if (Editing(*TableInvoice))
        TableInvoice->Post();
    // The options window works on this same table, so the bill's record number is kept to find the
    // row again after the refresh.
    const qint64 recno = TableInvoice->RecNo();
    OpenBillOptions(TableInvoice, TableClient, TablePatient, this);
    InsertLineWhenEmpty();
    NudgeGrid();
    TableInvoice->Refresh();
    GotoRecordNumber(*TableInvoice, recno);
    TableInvoice->Edit();
    // The options may have changed the rate. It must be taken from the row before the totals are
    // counted, or the tax would still follow the old one.
    BillTaxRate = Field(*TableInvoice, "TAX_RATE").AsDecimal();
    CalcBillTotals();
    ApplyPaidFlags();
    ShowBillingStatus();
    ShowInsuranceGroups();
    FocusGridColumn();
}

void TBillingForm::BitBtnDetailClick()
{
    if (!m_billOpen || !LineCheck())
        return;
    // A click on a diagnosis label or the diagnosis column names the field; otherwise the
    // grid column last left does.
    QString start = NextDetailStartField();
    // Cleared as soon as it is read, so it counts for one opening only and the next plain click
    // goes by the grid column again.
    NextDetailStartField().clear();
    if (start.isEmpty())
        start = m_rememberedColumn > 11 ? QStringLiteral("PAT_RESP") : QStringLiteral("DIAG1");
    {
        TTranDetailForm *detail = nullptr;
        CreateLocalisedForm(detail);
        std::unique_ptr<TTranDetailForm> owner(detail);
        // The dialog is given the window's own tables, so it works on the line and bill that are
        // current here. That is why status, diagnoses and totals are all shown anew after it
        // closes.
        detail->DSInvoice = TableInvoice;
        detail->DSTran = TableTran;
        detail->ClientTable = TableClient;
        detail->PatientTable = TablePatient;
        detail->StartField = start;
        detail->ShowModal();
    }
    InsertLineWhenEmpty();
    NudgeGrid();
    ShowBillingStatus();
    ShowDiagnoses();
    CalcBillTotals();
    FocusGridColumn();
}

void TBillingForm::CheckBoxShowItemsClick()
{
    DSTran->SetEnabled(false);
    LayoutColumns();
    if (m_billOpen) {
        if (Editing(*TableTran) && !PostLine())
            return;
        // The posted line is read back first, then the totals are counted with the new state of
        // the check box, and the lines are read once more to show the result of that count.
        RefreshLines();
        DBGrid1->setFocus();
        CalcBillTotals();
        RefreshLines();
        NudgeGrid();
    } else {
        // Without a bill there are no lines to refresh, so the model is switched on directly and
        // the focus goes to the patient edit of the header.
        DSTran->SetEnabled(true);
        MaskEditPatient->setFocus();
    }
}

void TBillingForm::OpenPatientForm()
{
    if (!HasClearance(6)) {
        TranslatedMessageDlg(
            QStringLiteral("Password clearance does not allow access to this feature."), mtError,
            mbOK);
        return;
    }
    // Read before FinishKeepingHeader ends the bill, as the patient row need not stay on this
    // patient afterwards.
    const QString patient = Text(*TablePatient, "CODE");
    EnsureRegisteredForm(69);
    FinishKeepingHeader();
    if (!PatientForm)
        return;
    PatientForm->GotoCode = patient;
    PatientForm->FormSetup();
    PatientForm->CallBack.SetTarget([this] { return TableInvoice; }, QString(),
                                    [this] { return static_cast<QWidget *>(DBGrid1); });
    PatientForm->CallBack.OnDone = [this] { DetailCallBack(); };
}

void TBillingForm::DetailCallBack()
{
    DBGrid1->setFocus();
}

// ---------------------------------------------------------------------------
// The bill options panel

void TBillingForm::BuildBillOptionsPanel(QWidget *parent)
{
    PanelBillOptions = new QGroupBox(TranslateText(QStringLiteral("Press F9 to Jump to Billing Options")),
                                     parent);
    PanelBillOptions->setObjectName(QStringLiteral("PanelBillOptions"));
    // The binder serves the check boxes and plain edits bound below. Dates and combo boxes are not
    // bound to it: they write through handlers of their own and are filled by ShowInsuranceGroups.
    DSBill = new TFieldBinder(TableInvoice, this);
    auto *layout = new QHBoxLayout(PanelBillOptions);
    auto *general = new QFormLayout;
    layout->addLayout(general);
    const auto named = [](QWidget *widget, const char *name) {
        widget->setObjectName(QLatin1String(name));
        return widget;
    };
    // Builds a date edit that writes its field when it is left. The field name is copied into a
    // QString, which the handler keeps by value after this lambda has returned.
    const auto dateEdit = [this, &named](const char *name, const char *field) {
        auto *edit = new TMaskEdit(PanelBillOptions);
        named(edit, name);
        edit->SetEditMask(DateEditMask);
        const QString fieldName = QLatin1String(field);
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, fieldName] {
            Guarded([&] {
                // Only a date the user changed is written. Setting the text from code clears Qt's
                // modified mark, so showing a bill and tabbing through its dates does not put the
                // row in edit.
                if (!m_billOpen || !edit->isModified())
                    return;
                if (!Editing(*TableInvoice))
                    TableInvoice->Edit();
                SetDateField(*TableInvoice, fieldName, DateEditText(edit));
                // The mark is removed once the date is stored, because editingFinished can come
                // twice, for Enter and again when the focus leaves; the second then does nothing.
                edit->setModified(false);
            });
        });
        AttachDateEditKeys(edit);
        return static_cast<QLineEdit *>(edit);
    };
    // A date set by a button is taken as a typed one: written when the edit is left.
    const auto dateRow = [this](QLineEdit *edit, bool reversed = false) {
        return DateEditWithButtons(
            edit, [this] { return m_billOpen; },
            [edit] {
                // A date set from code does not count as modified, so the mark is set by hand
                // before the signal; without it the handler above would skip the write.
                edit->setModified(true);
                emit edit->editingFinished();
            },
            reversed);
    };

    DBCheckBoxBillPat = new QCheckBox(TranslateText(QStringLiteral("Bill Patient")), PanelBillOptions);
    named(DBCheckBoxBillPat, "DBCheckBoxBillPat");
    general->addRow(DBCheckBoxBillPat);
    DSBill->Bind(DBCheckBoxBillPat, QStringLiteral("BILL_PAT"));
    DBEditDeductible = new QLineEdit(PanelBillOptions);
    named(DBEditDeductible, "DBEditDeductible");
    general->addRow(TranslateText(QStringLiteral("Co-pay/Deductible")), DBEditDeductible);
    DSBill->Bind(DBEditDeductible, QStringLiteral("DEDUCTIBLE"));
    DBEditTaxRate = new QLineEdit(PanelBillOptions);
    named(DBEditTaxRate, "DBEditTaxRate");
    general->addRow(TranslateText(QStringLiteral("Tax Rate")), DBEditTaxRate);
    DSBill->Bind(DBEditTaxRate, QStringLiteral("TAX_RATE"));

    // The two arrays run in step: the text at a position is what the user sees, the code at the
    // same position is what the row stores. A new status needs an entry in both, and the loop's
    // count of 6 raised.
    static const char *const statusCodes[] = {"", "P", "H", "S", "R", "D"};
    static const char *const statusTexts[] = {"", "Pending", "Hold", "Sent", "Rejected",
                                              "Dispute"};
    for (int level = 0; level < 2; ++level) {
        // Level 0 gives INS1 and level 1 gives INS2. Together with a suffix this makes the field
        // name, such as INS1_BILL, and the object name DBCheckBoxINS1_BILL.
        const QByteArray prefix = "INS" + QByteArray::number(level + 1);
        GroupBoxIns[level] = new QGroupBox(TranslateText(level == 0
                                                             ? QStringLiteral("Primary Insurance")
                                                             : QStringLiteral("Secondary Insurance")),
                                           PanelBillOptions);
        named(GroupBoxIns[level], level == 0 ? "GroupBoxIns1" : "GroupBoxIns2");
        auto *box = new QFormLayout(GroupBoxIns[level]);
        LabelInsNone[level] = new QLabel(TranslateText(QStringLiteral("None")), GroupBoxIns[level]);
        box->addRow(LabelInsNone[level]);
        const auto check = [&](QCheckBox *&target, const char *caption, const char *suffix) {
            target = new QCheckBox(TranslateText(QLatin1String(caption)), GroupBoxIns[level]);
            target->setObjectName(QStringLiteral("DBCheckBox%1%2").arg(QLatin1String(prefix),
                                                                       QLatin1String(suffix)));
            box->addRow(target);
            DSBill->Bind(target, QLatin1String(prefix + suffix));
        };
        check(DBCheckBoxInsBill[level], "Bill Insurance", "_BILL");
        check(DBCheckBoxInsResub[level], "Resubmit Claim", "_RESUB");
        check(DBCheckBoxInsPaid[level], "Insurance Paid", "_PAID");
        DBEditInsDate[level] = dateEdit(level == 0 ? "DBEditIns1Date" : "DBEditIns2Date",
                                        level == 0 ? "INS1_DATE" : "INS2_DATE");
        box->addRow(TranslateText(QStringLiteral("Last Billed")), dateRow(DBEditInsDate[level]));
        DBComboBoxInsStat[level] = new QComboBox(GroupBoxIns[level]);
        named(DBComboBoxInsStat[level], level == 0 ? "DBComboBoxIns1Stat" : "DBComboBoxIns2Stat");
        for (int i = 0; i < 6; ++i)
            DBComboBoxInsStat[level]->addItem(TranslateText(QLatin1String(statusTexts[i])),
                                              QLatin1String(statusCodes[i]));
        const QString statusField = QLatin1String(prefix + "_STAT");
        QComboBox *combo = DBComboBoxInsStat[level];
        // activated comes only from a choice by the user, so setting the index in
        // ShowInsuranceGroups does not write to the bill. The handler keeps the combo and field
        // name by value, since the loop's variables are gone when it runs.
        connect(combo, &QComboBox::activated, this, [this, combo, statusField](int index) {
            Guarded([&] {
                if (!m_billOpen)
                    return;
                if (!Editing(*TableInvoice))
                    TableInvoice->Edit();
                TableInvoice->FieldByName(statusField).SetAsString(combo->itemData(index).toString());
            });
        });
        box->addRow(TranslateText(QStringLiteral("Status")), combo);
        layout->addWidget(GroupBoxIns[level]);
    }

    auto *claim = new QFormLayout;
    layout->addLayout(claim);
    DBComboBoxSymptom = new QComboBox(PanelBillOptions);
    named(DBComboBoxSymptom, "DBComboBoxSymptom");
    // Paired by position like the insurance status lists: the code goes into the item's data and
    // is what SYMPTOM receives.
    static const char *const symptomCodes[] = {"", "I", "N", "P"};
    static const char *const symptomTexts[] = {"", "Illness", "Injury", "Pregnancy"};
    for (int i = 0; i < 4; ++i)
        DBComboBoxSymptom->addItem(TranslateText(QLatin1String(symptomTexts[i])),
                                   QLatin1String(symptomCodes[i]));
    connect(DBComboBoxSymptom, &QComboBox::activated, this, [this](int index) {
        Guarded([&] {
            if (!m_billOpen)
                return;
            if (!Editing(*TableInvoice))
                TableInvoice->Edit();
            Field(*TableInvoice, "SYMPTOM").SetAsString(DBComboBoxSymptom->itemData(index).toString());
        });
    });
    claim->addRow(TranslateText(QStringLiteral("Symptom Type")), DBComboBoxSymptom);
    DBEditSymptDate = dateEdit("DBEditSymptDate", "SYMPT_DATE");
    claim->addRow(TranslateText(QStringLiteral("Symptom Date")), dateRow(DBEditSymptDate));
    DBEditLastXray = dateEdit("DBEditLastXray", "LAST_XRAY");
    // Steps the other way round, as in the billing options window.
    claim->addRow(TranslateText(QStringLiteral("Date of Last X-Ray")),
                  dateRow(DBEditLastXray, true));
    DBEditFacility = new QLineEdit(PanelBillOptions);
    named(DBEditFacility, "DBEditFacility");
    claim->addRow(TranslateText(QStringLiteral("Facility")), DBEditFacility);
    DSBill->Bind(DBEditFacility, QStringLiteral("FACILITY"));
    DBEditRefCode = new QLineEdit(PanelBillOptions);
    named(DBEditRefCode, "DBEditRefCode");
    claim->addRow(TranslateText(QStringLiteral("Referring Physician")), DBEditRefCode);
    DSBill->Bind(DBEditRefCode, QStringLiteral("REF_CODE"));
    for (QLineEdit *contact : {DBEditFacility, DBEditRefCode}) {
        // Facilities and referring physicians share the contact table; the kind, F or P, narrows
        // the suggestions to the right one.
        const QString kind = contact == DBEditFacility ? QStringLiteral("F") : QStringLiteral("P");
        // textEdited reports typing only, so a code put in by PickBillContact or by the binder
        // does not open the suggestion panel.
        connect(contact, &QLineEdit::textEdited, this, [this, contact, kind](const QString &) {
            Guarded([&] {
                AutoFillLookup(contact, PracticeData().Contact, kind, afRight, AutoFill);
            });
        });
        connect(contact, &QLineEdit::editingFinished, this, [this, contact] {
            Guarded([&] {
                if (m_billOpen)
                    AutoFillAcceptField(*TableInvoice,
                                        contact == DBEditFacility ? QStringLiteral("FACILITY")
                                                                  : QStringLiteral("REF_CODE"),
                                        AutoFill.PanelAutoFill);
            });
        });
        contact->installEventFilter(this);
    }
    DBEditHosp1 = dateEdit("DBEditHosp1", "HOSP1");
    claim->addRow(TranslateText(QStringLiteral("Admitted")), dateRow(DBEditHosp1));
    DBEditHosp2 = dateEdit("DBEditHosp2", "HOSP2");
    claim->addRow(TranslateText(QStringLiteral("Discharged")), dateRow(DBEditHosp2));
    // Hidden until ShowBillOptions finds the window tall enough and the check box ticked.
    PanelBillOptions->hide();
}

void TBillingForm::PickBillContact(QLineEdit *edit)
{
    if (!m_billOpen)
        return;
    const bool facility = edit == DBEditFacility;
    const QString field = facility ? QStringLiteral("FACILITY") : QStringLiteral("REF_CODE");
    auto list = FreshLocalisedWindow<TContactList>();
    list->SetCallBack(TableInvoice, field, edit);
    const int result = list->PickContact(edit->text().trimmed(), facility ? 8 : 5,
                                         TContactList::HideEditButtons);
    // The list is released here, yet the picked contact can still be read below, because it is the
    // current row of the shared contact table.
    list.Reset();
    TTable &contacts = *PracticeData().Contact;
    if (result == 13) {
        if (!Editing(*TableInvoice))
            TableInvoice->Edit();
        Field(*TableInvoice, facility ? "FACILITY" : "REF_CODE")
            .SetAsString(Text(contacts, "CODE"));
        // The row was written directly, so the edit is given the same code by hand to match it.
        edit->setText(Text(contacts, "CODE"));
    }
    // The contact table is shared, so it is left in code order whatever order the list used. This
    // comes after the picked row has been read, and only while the table is open.
    if (contacts.Active())
        contacts.SetIndexName(QStringLiteral("CODE"));
}

void TBillingForm::ShowInsuranceGroups()
{
    if (!m_billOpen)
        return;
    for (int level = 0; level < 2; ++level) {
        // A level without an insurance code shows "None" in place of its controls; one with a code
        // shows the controls and hides that label.
        const bool company =
            !Text(*TableInvoice, level == 0 ? "INS1_CODE" : "INS2_CODE").isEmpty();
        LabelInsNone[level]->setVisible(!company);
        // For the date, the parent widget is hidden and not just the edit, so the buttons beside
        // it go as well.
        for (QWidget *control :
             {static_cast<QWidget *>(DBCheckBoxInsBill[level]),
              static_cast<QWidget *>(DBCheckBoxInsResub[level]),
              static_cast<QWidget *>(DBCheckBoxInsPaid[level]),
              DBEditInsDate[level]->parentWidget(),
              static_cast<QWidget *>(DBComboBoxInsStat[level])})
            control->setVisible(company);
        DBEditInsDate[level]->setText(DateToShortText(
            Field(*TableInvoice, level == 0 ? "INS1_DATE" : "INS2_DATE").AsDate()));
        const QString status = Text(*TableInvoice, level == 0 ? "INS1_STAT" : "INS2_STAT");
        // findData returns -1 for a status that is not in the list; the maximum turns that into 0,
        // the blank entry. A stored "S" selects entry 3, "Sent". The symptom box below works the
        // same way.
        DBComboBoxInsStat[level]->setCurrentIndex(
            std::max(0, DBComboBoxInsStat[level]->findData(status)));
    }
    DBComboBoxSymptom->setCurrentIndex(
        std::max(0, DBComboBoxSymptom->findData(Text(*TableInvoice, "SYMPTOM"))));
    const auto showDate = [this](QLineEdit *edit, const char *field) {
        edit->setText(DateToShortText(Field(*TableInvoice, field).AsDate()));
    };
    showDate(DBEditSymptDate, "SYMPT_DATE");
    showDate(DBEditLastXray, "LAST_XRAY");
    showDate(DBEditHosp1, "HOSP1");
    showDate(DBEditHosp2, "HOSP2");
    DSBill->LoadAll();
}

void TBillingForm::ShowBillOptions()
{
    // The height must be above 600; at exactly 600 both the check box and the panel are hidden.
    // The tick is kept while hidden, so the panel comes back by itself when the window grows.
    const bool tall = height() > 600;
    CheckBoxShowDetail->setVisible(tall);
    PanelBillOptions->setVisible(tall && CheckBoxShowDetail->isChecked());
    // isVisible is true only when the window itself is on screen too, so a window that is not
    // shown does not fill the panel here.
    if (PanelBillOptions->isVisible())
        ShowInsuranceGroups();
}
