/*
 * Holds one clipped item for the day book: an appointment, a task or a patient. Copy, CutCopy,
 * CutTask, TakePatient and TakeFrom fill the clip, Paste and PasteTask write it out as a new row,
 * and HandOver copies it for other views. ClipSlot carries the slot's fields, while notes, reason,
 * audit text and other resources travel beside it. ClipboardFull decides whether there is anything
 * to paste. CutPending marks a cut not yet accounted for in the audit trail: Paste records it as a
 * change, EmptyClipboard as a deletion.
 */
#include "schedule/dayclipboard.h"

#include "data/engine/errors.h"
#include "data/engine/database.h"
#include "data/fileform.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "schedule/apptdetailrules.h"
#include "schedule/daybook.h"
#include "schedule/schedulegrid.h"
#include "schedule/schedulefields.h"

using namespace ScheduleFields;

namespace {

// The day book's own words; the week and group views name a "schedule day".
const char *const ClipDayInUseText = "This appointment day is in use on another workstation.";

// "A,B," from one code per line, and back.
QString ResourcesField(const QByteArray &lines)
{
    QString field;
    for (const QString &code : QString::fromUtf8(lines).split(u'\n', Qt::SkipEmptyParts))
        field += code.trimmed() + u',';
    return field;
}

// Trims codes and drops blank ones, so "A, B,," becomes A and B on two lines, with no line end
// after the last.
QByteArray ResourceLines(const QString &field)
{
    QStringList codes;
    for (const QString &code : field.split(u',', Qt::SkipEmptyParts))
        if (!code.trimmed().isEmpty())
            codes << code.trimmed();
    return codes.join(u'\n').toUtf8();
}

} // namespace

void TDayClipboard::Tell(const QString &refusal) const
{
    // Without Prompts the refusal is silent, so callers must go by the returned false.
    if (Prompts)
        Prompts->Tell(refusal);
}

void TDayClipboard::Clear()
{
    // ClipSlot, ClipDate and CutPending are left alone because EmptyClipboard still needs them
    // after this call.
    ClipboardFull = false;
    ClipNotes.clear();
    ClipReason.clear();
    ClipAudit.clear();
    ClipResources.clear();
    if (ClosePasteWindow)
        ClosePasteWindow();
}

void TDayClipboard::EmptyClipboard()
{
    if (!ClipboardFull)
        return;
    Clear();
    // A cut that was never pasted ends here as audit kind 3, with the old day passed for both
    // dates and 0 as the new time.
    if (CutPending) {
        const int day = ClipDate.isValid() ? DateToYMD(ClipDate) : 0;
        m_book.WriteApptAudit(3, ClipSlot.Time, ClipSlot.Desc, ClipSlot.Patient, 0, day, day);
        CutPending = false;
    }
}

bool TDayClipboard::Copy(int row)
{
    // Emptying comes before the checks, so even a refused copy discards the previous clip and
    // settles its pending cut.
    EmptyClipboard();
    if (m_book.DayLockMode && !m_book.DayHeld()) {
        Tell(QString::fromLatin1(ClipDayInUseText));
        return false;
    }
    if (row < 1 || row > m_book.SlotCount)
        return false;
    ClipboardFull = true;
    ClipSlot = m_book.DaySlots[size_t(row)];
    ClipSlot.ClipDay = m_book.CurrentDate;
    ClipSlot.Employee = m_book.CurrentEmployee;
    // The copy of a repeating appointment's occurrence is pasted as a single appointment.
    ClipSlot.RepeatKind = 0;
    ClipSlot.IsRepeat = false;
    TTable &appt = m_book.TableAppt;
    // Only a slot with a stored row has these texts to fetch; the slot itself does not carry them.
    if (ClipSlot.RecNo > 0 && GotoRecordNumber(appt, ClipSlot.RecNo)) {
        QStringList codes = Text(appt, "RESOURCES").split(u',', Qt::SkipEmptyParts);
        // The shown employee is taken out because Paste puts the receiving employee in: "A,B,"
        // copied from A's book keeps just B.
        codes.removeOne(m_book.CurrentEmployee);
        ClipResources = ResourceLines(codes.join(u','));
        ClipNotes = Text(appt, "NOTES").toUtf8();
        ClipReason = Text(appt, "REASON").toUtf8();
        ClipAudit = Text(appt, "AUDIT").toUtf8();
    }
    ClipDate = DayDate(m_book.CurrentDate);
    CutPending = false;
    return true;
}

bool TDayClipboard::CutCopy(int row)
{
    // Tested before Copy, which would otherwise empty the clipboard first; here a day that is not
    // held leaves the earlier clip intact.
    if (m_book.DayLockMode && !m_book.DayHeld()) {
        Tell(QString::fromLatin1(ClipDayInUseText));
        return false;
    }
    if (!Copy(row))
        return false;
    // Must follow Copy, which resets the mark. The appointment itself is not removed here.
    CutPending = true;
    return true;
}

bool TDayClipboard::Paste(int row)
{
    if (row < 1 || row > m_book.SlotCount)
        return false;
    if (m_book.DaySlots[size_t(row)].Block) {
        Tell(QString::fromLatin1(BlockedText));
        return false;
    }
    if (m_book.DayLockMode && !m_book.DayHeld()) {
        Tell(QString::fromLatin1(ClipDayInUseText));
        return false;
    }
    if (!ClipboardFull)
        return false;
    // The target is read before any post, so both the second post and the audit entry use the
    // place chosen at the start.
    const int time = m_book.DaySlots[size_t(row)].Time;
    const int day = m_book.CurrentDate;
    const QString employee = m_book.CurrentEmployee;
    TTable &appt = m_book.TableAppt;
    // The day lock's write-back must not run between the two posts.
    try {
        // The row is first posted with the clip's own employee, day and time, then edited to the
        // target. Committing only after the second post keeps the intermediate row from being
        // stored on its own.
        TTransaction transaction(*appt.Database());
        appt.Append();
        SetText(appt, "EMPLOYEE", ClipSlot.Employee);
        // Day 0 means the clip came from no day, so date and time are first set by the second
        // edit.
        if (ClipSlot.ClipDay != 0) {
            SetDay(appt, "DATE", ClipSlot.ClipDay);
            SetDay(appt, "END_DATE", ClipSlot.ClipDay);
            SetNumber(appt, "TIME", ClipSlot.Time);
        }
        SetText(appt, "DESC", ClipSlot.Desc);
        SetNumber(appt, "PILOT_STAT", 1);
        SetNumber(appt, "LENGTH", ClipSlot.Length);
        SetNumber(appt, "STATUS", ClipSlot.Status);
        SetNumber(appt, "COLOR", ClipSlot.Color);
        SetText(appt, "PATIENT", ClipSlot.Patient);
        SetText(appt, "PROCEDURE", ClipSlot.Procedure);
        SetNumber(appt, "REPEAT", 0);
        appt.FieldByName(QStringLiteral("ALARM")).SetAsBoolean(ClipSlot.Alarm);
        SetNumber(appt, "ALARM_LEAD", ClipSlot.AlarmLead);
        SetNumber(appt, "ALARM_UNIT", ClipSlot.AlarmUnit);
        if (!PatientFileAppt)
            SetText(appt, "NOTES", QString::fromUtf8(ClipNotes));
        SetText(appt, "REASON", QString::fromUtf8(ClipReason));
        SetText(appt, "RESOURCES", ResourcesField(ClipResources));
        const QString patient = ClipSlot.Patient.trimmed();
        TTable &patients = m_book.PatientCursor();
        // Client fields come from the patient's current row, not the clip. The co-pay note is
        // added only when the notes are blank and the amount exceeds 0.001, so 0.00 adds nothing
        // and 0.01 does.
        if (!patient.isEmpty() && patients.FindKey({patient})) {
            SetText(appt, "CLIENT", Text(patients, "CLIENT"));
            SetText(appt, "CLIENTTYPE", Text(patients, "CLIENTTYPE"));
            const TMoney copay = patients.FieldByName(QStringLiteral("COPAY")).AsMoney();
            if (Text(appt, "NOTES").trimmed().isEmpty() && copay.ToDouble() > 0.001
                && !PatientFileAppt)
                SetText(appt, "NOTES", TApptDetailRules::NotesWithCoPay(QString(), patients));
        }
        appt.Post();

        appt.Edit();
        SetText(appt, "EMPLOYEE", employee);
        const QString resources = Text(appt, "RESOURCES");
        // Pasting into C's book turns "B," into "C,B,"; a list that already names C stays as it
        // is.
        if (IsNotInResourceList(employee, resources))
            SetText(appt, "RESOURCES", employee + u',' + resources);
        SetDay(appt, "DATE", day);
        SetDay(appt, "END_DATE", day);
        SetNumber(appt, "TIME", time);
        if (!ClipAudit.isEmpty())
            SetText(appt, "AUDIT", QString::fromUtf8(ClipAudit));
        appt.Post();
        transaction.Commit();
    } catch (const EDatabaseError &error) {
        // A failed post can leave the cursor in insert or edit state, which must be cancelled
        // before the refresh. The clip and CutPending are untouched, so the paste can be tried
        // again.
        if (appt.State() != TDataSetState::Browse)
            appt.Cancel();
        appt.Refresh();
        Tell(error.Message());
        return false;
    }
    const int oldDay = ClipDate.isValid() ? DateToYMD(ClipDate) : 0;
    m_book.WriteApptAudit(2, ClipSlot.Time, ClipSlot.Desc, ClipSlot.Patient, time, day, oldDay);
    // The clip stays full for further pastes, but emptying it later no longer records a deletion.
    CutPending = false;
    if (ClosePasteWindow)
        ClosePasteWindow();
    return true;
}

void TDayClipboard::CutTask(TTable &task, bool typing)
{
    if (task.IsEmpty())
        return;
    if (ClipboardFull)
        Clear();
    if (!typing)
        return;
    ClipboardFull = true;
    // The task's values must be taken before its row is marked or deleted below.
    ClipSlot = TDaySlot();
    ClipSlot.Desc = Text(task, "TASK");
    ClipSlot.Patient = Text(task, "PATIENT");
    ClipNotes = Text(task, "NOTES").toUtf8();
    ClipReason.clear();
    ClipAudit.clear();
    ClipResources.clear();
    ClipDate = QDate();
    CutPending = false;
    // A task with a PILOT_ID keeps its row, marked with status 2; one without is deleted outright.
    if (Number(task, "PILOT_ID") != 0) {
        task.Edit();
        SetNumber(task, "PILOT_STAT", 2);
        task.Post();
    } else {
        task.Delete();
    }
}

void TDayClipboard::PasteTask(TTable &task, bool typing)
{
    if (!ClipboardFull || !typing)
        return;
    if (ClosePasteWindow)
        ClosePasteWindow();
    task.Append();
    // Cut to 40 characters, the same limit the day book sets for slot text. The clip remains full
    // afterwards.
    SetText(task, "TASK", ClipSlot.Desc.left(40));
    SetText(task, "PATIENT", ClipSlot.Patient);
    SetText(task, "NOTES", QString::fromUtf8(ClipNotes));
    task.Post();
}

void TDayClipboard::TakePatient(const QString &code, const QString &name)
{
    // Runs before ClipSlot is overwritten, since the audit entry of a pending cut is built from
    // it.
    EmptyClipboard();
    ClipSlot = TDaySlot();
    ClipSlot.Desc = name.left(40);
    ClipSlot.Patient = code;
    ClipDate = QDate();
    ClipboardFull = true;
    // Makes Paste leave out both the clip's notes and the co-pay note.
    PatientFileAppt = true;
}

TApptClipboard TDayClipboard::HandOver() const
{
    TApptClipboard clipboard;
    clipboard.Length = ClipSlot.Length;
    clipboard.Color = ClipSlot.Color;
    clipboard.Desc = ClipSlot.Desc;
    clipboard.Patient = ClipSlot.Patient;
    clipboard.Employee = ClipSlot.Employee;
    clipboard.Procedure = ClipSlot.Procedure;
    clipboard.Alarm = ClipSlot.Alarm;
    clipboard.AlarmLead = ClipSlot.AlarmLead;
    clipboard.AlarmUnit = ClipSlot.AlarmUnit;
    clipboard.Repeat = ClipSlot.RepeatKind;
    clipboard.Day = ClipSlot.ClipDay;
    clipboard.EndDay = ClipSlot.EndDate;
    clipboard.Time = ClipSlot.Time;
    clipboard.Status = ClipSlot.Status;
    clipboard.Frequency = ClipSlot.Frequency;
    clipboard.RepeatOn = ClipSlot.RepeatOn;
    clipboard.DayOfWeek = ClipSlot.WeekDays;
    clipboard.Notes = ClipNotes;
    clipboard.Reason = ClipReason;
    clipboard.Audit = ClipAudit;
    // The views keep the other resources in the field's own form.
    clipboard.Resources = ResourcesField(ClipResources).toUtf8();
    return clipboard;
}

void TDayClipboard::TakeFrom(const TApptClipboard &clipboard)
{
    EmptyClipboard();
    // Starting from a fresh slot leaves the repeat fields at their defaults, although HandOver
    // passes them out.
    ClipSlot = TDaySlot();
    ClipSlot.Length = quint16(clipboard.Length);
    ClipSlot.Color = clipboard.Color;
    ClipSlot.Desc = clipboard.Desc;
    ClipSlot.Patient = clipboard.Patient;
    ClipSlot.Employee = clipboard.Employee;
    ClipSlot.Procedure = clipboard.Procedure;
    ClipSlot.Alarm = clipboard.Alarm;
    ClipSlot.AlarmLead = quint16(clipboard.AlarmLead);
    ClipSlot.AlarmUnit = quint16(clipboard.AlarmUnit);
    ClipSlot.ClipDay = clipboard.Day;
    ClipSlot.EndDate = clipboard.EndDay;
    ClipSlot.Time = quint16(clipboard.Time);
    ClipSlot.Status = clipboard.Status;
    ClipSlot.VisitType = clipboard.VisitType;
    ClipNotes = clipboard.Notes;
    ClipReason = clipboard.Reason;
    ClipAudit = clipboard.Audit;
    ClipResources = ResourceLines(QString::fromUtf8(clipboard.Resources));
    ClipDate = DayDate(clipboard.Day);
    ClipboardFull = true;
    // The clip taken over counts as a copy, so emptying it writes no deletion entry.
    CutPending = false;
}
