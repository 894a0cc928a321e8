/*
 * Runs the commands on a schedule cell: copy, paste, cut, delete, status and details. Each command
 * first checks that the cell takes commands, then finds the appointment's row in the shared m_appt
 * cursor by the record number in the cell's facts, and leaves the row work to ApptCellCommands.
 * Views supply the meaning of columns and rows through the virtual methods. Commands that take a
 * day lock must release it on their way out, and cells are read again after stored changes that
 * reach beyond one cell.
 */
#include "schedule/schedulegrid.h"

#include "data/engine/errors.h"
#include "data/tableservices.h"
#include "framework/messagedlg.h"
#include "schedule/apptcellcommands.h"

namespace {
const char *const DeleteApptText = "Delete appointment?";
} // namespace

const char *const BlockedText = "This time has been blocked.";
const char *const ReservedText = "This time slot has been reserved for visit type: ";
const char *const DayInUseText = "This schedule day is in use on another workstation.";
const char *const DeleteRepeatText =
    "You have chosen to delete a repeating appointment.  Do you wish to delete all instances "
    "of this repeating appointment?  Choose 'Yes' to delete all instances; 'No' to delete "
    "only this appointment";

int TScheduleGrid::Ask(const QString &question) const
{
    // Nobody to answer: nothing is done that needed the answer.
    return Prompts ? Prompts->Ask(question) : mrCancel;
}

void TScheduleGrid::Tell(const QString &error) const
{
    // Without Prompts the message is dropped, so callers must signal failure by their return value
    // too.
    if (Prompts)
        Prompts->Tell(error);
}

bool TScheduleGrid::TakesCommands(int column, int row) const
{
    // The row has no upper bound here. That it exists is for the caller to ensure, as the window
    // does by comparing with RowCount. A grid without a selected cell gives -1 and is refused.
    return column >= 1 && column <= ColumnBound() && row >= 1;
}

bool TScheduleGrid::HasAppt(int column, int row) const
{
    // The order matters: CellFacts may only be asked about a cell TakesCommands accepts.
    return TakesCommands(column, row) && CellFacts(column, row).RecNo > 0;
}

bool TScheduleGrid::DayLocked(int column)
{
    // LockDay answers true when the day could not be had, so false here means the caller now holds
    // the lock and must call ReleaseDayLock.
    if (!LockDay(EmployeeOfColumn(column), DayOfColumn(column)))
        return false;
    Tell(QString::fromLatin1(DayInUseText));
    return true;
}

void TScheduleGrid::Copy(int column, int row)
{
    // The clipboard is emptied before any check, so copying an empty cell also discards what was
    // copied earlier.
    Clipboard = TApptClipboard();
    ClipboardFull = false;
    if (!HasAppt(column, row))
        return;
    if (!GotoRecordNumber(m_appt, CellFacts(column, row).RecNo))
        return;
    ClipboardFull = true;
    Clipboard = ApptCellCommands::CopyRow(m_appt, EmployeeOfColumn(column));
}

bool TScheduleGrid::Paste(int column, int row, TTable &dayBookAppt)
{
    if (!TakesCommands(column, row))
        return false;
    const TGridCellFacts cell = CellFacts(column, row);
    const QString refusal = ApptCellCommands::PasteRefusal(cell.Blocked, cell.VisitType,
                                                           Clipboard);
    if (!refusal.isEmpty()) {
        Tell(refusal);
        return false;
    }
    // An empty clipboard, or one without a description, ends silently, before any lock is taken.
    if (!ClipboardFull || Clipboard.Desc.isEmpty())
        return false;
    // The answer is kept so that each later release matches the lock taken here.
    const bool locking = PasteTakesDayLock();
    if (locking && DayLocked(column))
        return false;
    QString error;
    if (!ApptCellCommands::Paste(dayBookAppt, Clipboard, PatientPaste, EmployeeOfColumn(column),
                                 DayOfColumn(column), RowTime(row), error)) {
        Tell(error);
        if (locking)
            ReleaseDayLock();
        return false;
    }
    // Only a stored paste empties the clipboard, so a failed one loses nothing.
    const bool repeat = Clipboard.Repeat != 0;
    Clipboard = TApptClipboard();
    ClipboardFull = false;
    // The clipboard is already empty here, hence the copy of its Repeat flag. Repeating masters
    // are loaded before the cells are read, the same order as in Delete and the window's refresh.
    if (repeat)
        LoadRepeatAppts();
    ReadAppts();
    if (locking)
        ReleaseDayLock();
    return true;
}

bool TScheduleGrid::Delete(int column, int row, bool cut)
{
    if (!HasAppt(column, row))
        return false;
    // A missing Prompts answers mrCancel, which counts as a no. The lock is taken only after this
    // question, so the day is not held while it waits.
    if (!cut && Ask(QString::fromLatin1(DeleteApptText)) != mrYes)
        return false;
    if (DayLocked(column))
        return false;
    bool changed = false;
    try {
        // The facts are held in a local, so Occurrence can still be read after EmptyCell has
        // cleared the cell.
        const TGridCellFacts cell = CellFacts(column, row);
        if (GotoRecordNumber(m_appt, cell.RecNo)) {
            // DeleteRow can put its own question through this callback, even for a cut, and does
            // so while the day is locked.
            const auto ask = [this](const QString &question) { return Ask(question); };
            switch (ApptCellCommands::DeleteRow(m_appt, DayOfColumn(column), ask)) {
            case ApptCellCommands::TDeleteOutcome::Excepted:
                EmptyCell(column, row);
                changed = true;
                LoadRepeatAppts();
                ReadAppts();
                break;
            case ApptCellCommands::TDeleteOutcome::Deleted:
                EmptyCell(column, row);
                changed = true;
                // A single appointment needs no more than its emptied cell; an occurrence comes
                // from a repeating master, so the masters are loaded again.
                if (cell.Occurrence)
                    LoadRepeatAppts();
                break;
            case ApptCellCommands::TDeleteOutcome::Nothing:
                break;
            }
        }
    } catch (const EDatabaseError &error) {
        // A failure can leave the shared cursor in the middle of an edit; cancelling returns it to
        // browsing for the next command.
        if (m_appt.State() != TDataSetState::Browse)
            m_appt.Cancel();
        ReleaseDayLock();
        Tell(error.Message());
        return false;
    }
    // Every way out after the lock was taken gives the day back.
    ReleaseDayLock();
    return changed;
}

bool TScheduleGrid::Cut(int column, int row)
{
    if (!HasAppt(column, row))
        return false;
    // The copy must come first, while the row still exists. If the delete is then refused, the
    // clipboard keeps the copy.
    Copy(column, row);
    const bool changed = Delete(column, row, true);
    ReadAppts();
    return changed;
}

bool TScheduleGrid::SetStatus(int column, int row, int status, bool &repeating)
{
    repeating = false;
    if (!HasAppt(column, row))
        return false;
    if (!GotoRecordNumber(m_appt, CellFacts(column, row).RecNo))
        return false;
    // False with repeating set tells the caller to open the detail; false without it means nothing
    // more is to be done.
    if (!ApptCellCommands::SetStatus(m_appt, status, repeating))
        return false;
    ShowCellStatus(column, row, status);
    return true;
}

QString TScheduleGrid::DetailsText(int column, int row)
{
    if (!HasAppt(column, row))
        return {};
    if (!GotoRecordNumber(m_appt, CellFacts(column, row).RecNo))
        return {};
    return ApptCellCommands::DetailsText(m_appt, m_patient, m_code);
}
