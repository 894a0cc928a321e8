/*
 * Loads one employee's day into DaySlots, a list counted from 1 that mixes appointments with free
 * rows, and writes changed rows back. ReadAppts builds the list from stored rows and the repeats
 * in RepeatApptCache, which LoadRepeatAppts must have filled for the current employee. In
 * DayLockMode it also locks the day; SetSlotText accepts text only under that lock, and WriteAppts
 * stores it for the day that was held. Writes go through TableAppt, whose handlers fill in new
 * rows, the sync state and the audit trail. The cursors are the day book's own, so Open comes
 * before the rest.
 */
#include "schedule/daybook.h"

#include "data/accessrights.h"
#include "data/audittrail.h"
#include "data/datasetrules.h"
#include "data/engine/errors.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/optionset.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "schedule/apptrows.h"
#include "schedule/dayregister.h"
#include "schedule/schedulefields.h"

#include <algorithm>

namespace {

// WriteAppts stores 2 in place of deleting a row that has a PILOT_ID; the filter keeps such rows
// out of TableAppt.
const QString ApptFilter = QStringLiteral("(PILOT_STAT = NULL) OR (PILOT_STAT <> 2)");
const QString ReadOnlyDayText =
    QStringLiteral("Read only.  The day selected is in use by another workstation.");
constexpr int DayLockPosition = 54;
constexpr int EmployeeAuditFeature = 124;

using namespace ScheduleFields;

QString HhMmText(int time)
{
    return TAuditForm::TimeText(QTime((time / 100) % 24, time % 100));
}

} // namespace

TDayBook::TDayBook()
    : DaySlots(MaxDaySlots + 1), RepeatApptCache(MaxRepeatAppts + 1)
{
    TableAppt.OnNewRecord = [](TTable &t) { TableApptNewRecord(t); };
    TableAppt.BeforePost = [this](TTable &t) { TableApptBeforePost(t); };
}

// Closing can write typed text back and so can throw; an exception leaving a destructor would end
// the program.
TDayBook::~TDayBook()
{
    try {
        Close();
    } catch (const std::exception &) {
        // The cursors close with the connection anyway.
    }
}

// Each cursor is cloned from a shared table so that its index, filter and position can change
// without moving the shared one. m_stored is a second cursor on the appointments, for the audit in
// TableApptBeforePost.
void TDayBook::Open()
{
    if (IsOpen())
        return;
    TFileForm &data = PracticeData();
    CloneTableSettings(TableAppt, *data.Appt);
    TableAppt.SetIndexName(QStringLiteral("MASTER"));
    TableAppt.SetFilter(ApptFilter);
    TableAppt.SetFiltered(true);
    CloneTableSettings(Resource, *data.Employee);
    Resource.SetIndexName(QStringLiteral("EMPLOYEE"));
    CloneTableSettings(m_lock, *data.ScheduleLock);
    m_lock.SetIndexName(QStringLiteral("KEY"));
    CloneTableSettings(m_code, *data.Code);
    m_code.SetIndexName(QStringLiteral("CODE"));
    CloneTableSettings(m_patient, *data.Patient);
    m_patient.SetIndexName(QStringLiteral("CODE"));
    CloneTableSettings(m_stored, *data.Appt);
    for (TTable *table : {&TableAppt, &Resource, &m_lock, &m_code, &m_patient, &m_stored})
        table->Open();
}

void TDayBook::Close()
{
    if (!IsOpen())
        return;
    // Typed text is written while the cursors are still open. WriteAppts returns at once when
    // DayLockMode is off, so the lock is released separately.
    WriteAppts();
    ReleaseDay();
    for (TTable *table :
         {&TableAppt, &Resource, &m_lock, &m_code, &m_patient, &m_stored, &m_rows})
        table->Close();
}

// Position 54 counts from 1, so it is index 53; the padding lets it be read when the option text
// is shorter. A user with feature 124 is spared the locking even where the practice asks for it.
bool TDayBook::PracticeLocksDays()
{
    TPracticeOptionSet options;
    options.Load();
    const QString text = options.Options().leftJustified(TPracticeOptionSet::Length, u' ');
    return text.at(DayLockPosition - 1) == u'D' && !HasClearance(EmployeeAuditFeature);
}

bool TDayBook::SetEmployee()
{
    return Resource.FindKey({CurrentEmployee});
}

void TDayBook::ClearSlots()
{
    DaySlots.assign(MaxDaySlots + 1, TDaySlot());
    SlotCount = 0;
}

// Returns the rows without regard to the employee, because KeepDays holds them for whichever
// employee ReadAppts shows next. The values are copied out of m_rows, since LoadRepeatAppts uses
// that cursor as well.
std::vector<TDayBook::TStoredAppt> TDayBook::ReadSingles(int from, int to)
{
    TTable &rows = m_rows;
    ApptRows::Open(rows);
    ApptRows::Days(rows, DayDate(from), DayDate(to));
    std::vector<TStoredAppt> read;
    for (; !rows.Eof(); rows.Next()) {
        TStoredAppt stored;
        stored.Date = DayOf(rows, "DATE");
        stored.Employee = Text(rows, "EMPLOYEE");
        stored.Resources = Text(rows, "RESOURCES");
        TDaySlot &slot = stored.Slot;
        slot.Time = quint16(Number(rows, "TIME"));
        slot.Desc = Text(rows, "DESC");
        slot.Patient = Text(rows, "PATIENT");
        slot.Procedure = Text(rows, "PROCEDURE");
        slot.Color = qint32(Number(rows, "COLOR"));
        slot.Conflict = false;
        slot.Length = quint16(Number(rows, "LENGTH"));
        slot.VisitType = Text(rows, "VISIT_TYPE");
        slot.Block = TextIsTrue(Text(rows, "BLOCK"));
        slot.Status = qint32(Number(rows, "STATUS"));
        slot.RepeatKind = quint16(Number(rows, "REPEAT"));
        slot.Frequency = quint16(Number(rows, "FREQUENCY"));
        slot.RepeatOn = quint16(Number(rows, "REPEAT_ON"));
        slot.WeekDays = Text(rows, "DAY_OF_WK");
        slot.EndDate = DayOf(rows, "END_DATE");
        slot.Alarm = rows.FieldByName(QStringLiteral("ALARM")).AsBoolean();
        slot.AlarmLead = quint16(Number(rows, "ALARM_LEAD"));
        slot.AlarmUnit = quint16(Number(rows, "ALARM_UNIT"));
        slot.RecNo = qint32(rows.RecNo());
        read.push_back(std::move(stored));
    }
    return read;
}

// Lets a search over many days run on one read: ReadAppts takes a kept day from m_kept instead of
// reading it again.
void TDayBook::KeepDays(int from, int to)
{
    m_kept = ReadSingles(from, to);
    m_keptFrom = from;
    m_keptTo = to;
    m_colors.clear();
}

void TDayBook::ForgetKeptDays()
{
    m_kept.clear();
    m_keptFrom = 1;
    m_keptTo = 0;
}

// The appointment's own colour wins, and 0 means it has none. A procedure without a colour is
// remembered as 0 too, which spares a second lookup.
int TDayBook::SlotColor(const TDaySlot &slot)
{
    if (slot.Color != 0)
        return slot.Color;
    // A day repeats its procedures many times: each code is looked up once per read.
    const auto known = m_colors.constFind(slot.Procedure);
    if (known != m_colors.constEnd())
        return *known;
    const int color = ProcedureColor(slot.Procedure);
    m_colors.insert(slot.Procedure, color);
    return color;
}

int TDayBook::ProcedureColor(const QString &procedure)
{
    const QString code = procedure.trimmed();
    if (code.isEmpty() || !m_code.FindKey({code}))
        return 0;
    const qint64 color = Number(m_code, "APPT_COLOR");
    return color > 0 ? int(color) : 0;
}

void TDayBook::ReadAppts()
{
    // What was typed into the day held belongs to that day, whichever is read now.
    if (m_dayHeld && m_typed)
        WriteAppts();
    // The order of the steps from here on matters. Repeats are added behind the day's rows, so
    // sorting follows; sorting drops free rows that share a time with an appointment, so the limit
    // is applied after it; spans and conflicts compare neighbours and come last.
    ClearSlots();
    SlotsCut = false;

    SetEmployee();
    const bool haveResource = Resource.HasRecord();
    int length = haveResource ? int(Number(Resource, "APPT_LEN")) : 0;
    // A length outside 5 to 60 minutes becomes 15, and working hours that are missing, reversed or
    // out of range become 600 to 1800. An employee not on file therefore gets 15-minute rows from
    // 6:00 to 18:00.
    if (length < 5 || length > 60)
        length = 15;
    int first = haveResource ? int(Number(Resource, "FIRST_APPT")) : 0;
    int last = haveResource ? int(Number(Resource, "LAST_APPT")) : 0;
    if (first < 5 || last > 2355 || last < first) {
        first = 600;
        last = 1800;
    }
    SlotLength = length;
    FlagConflicts = haveResource && Resource.FieldByName(QStringLiteral("FLAGCNFL")).AsBoolean();
    ConflictColor = haveResource ? int(Number(Resource, "CNFLCOLOR")) : 0;

    // Eligible rows of the day in time order, read in one statement unless a search
    // keeps the day already.
    std::vector<TStoredAppt> fresh;
    if (!DayKept(CurrentDate)) {
        fresh = ReadSingles(CurrentDate, CurrentDate);
        m_colors.clear();
    }
    const std::vector<TStoredAppt> &read = DayKept(CurrentDate) ? m_kept : fresh;
    std::vector<const TStoredAppt *> eligible;
    for (const TStoredAppt &stored : read)
        if (stored.Date == CurrentDate
            && (stored.Employee == CurrentEmployee
                || !IsNotInResourceList(CurrentEmployee, stored.Resources)))
            eligible.push_back(&stored);

    // Built without the bound first: free slots give way to appointments afterwards.
    std::vector<TDaySlot> built;
    size_t next = 0;
    int cursor = first;
    // Walks the day by a cursor and puts the appointments between the free rows. With 800 to 900
    // in steps of 30 and an appointment at 815, the rows are 800 free, 815, 830 free and 900 free:
    // 815 lies before the cursor, by then 830, and does not move it. An appointment after the last
    // time keeps the loop going, with free rows up to it.
    while (cursor <= last || next < eligible.size()) {
        TDaySlot slot;
        const TStoredAppt *waiting = next < eligible.size() ? eligible[next] : nullptr;
        if (!waiting || waiting->Slot.Time > cursor) {
            slot.Time = quint16(cursor);
        } else {
            // An appointment the status filter hides, or whose resources do not name the employee,
            // leaves a free row at the cursor's time.
            const bool filteredOut =
                (StatusFilter != 0 && waiting->Slot.Status != StatusFilter)
                || IsNotInResourceList(CurrentEmployee, waiting->Resources);
            if (filteredOut) {
                slot.Time = quint16(cursor);
            } else {
                slot = waiting->Slot;
                slot.Color = SlotColor(slot);
            }
            ++next;
        }
        if (slot.Time < first)
            cursor = first;
        else if (slot.Time >= cursor)
            cursor = AddMinutes(cursor, length);
        built.push_back(std::move(slot));
    }

    // Entry 0 stays unused, so that row numbers index the list directly.
    DaySlots.resize(1);
    DaySlots.insert(DaySlots.end(), built.begin(), built.end());
    SlotCount = int(built.size());

    if (DayLockMode)
        TakeDayLock();
    else
        ReleaseDay();

    CheckRepeatAppts();
    SortDaySlots();
    BoundSlots(DaySlots);
    MarkSpansAndConflicts();
}

void TDayBook::BoundSlots(std::vector<TDaySlot> &rows)
{
    // slots[0] is unused; free slots give way from the end of the day first.
    if (SlotCount > MaxDaySlots) {
        // Counting down keeps the lower indices valid while rows are erased. Only when the rows
        // that are not free exceed the limit by themselves are the last ones cut and SlotsCut set.
        for (int i = SlotCount; i >= 1 && SlotCount > MaxDaySlots; --i) {
            if (rows[size_t(i)].IsFree()) {
                rows.erase(rows.begin() + i);
                --SlotCount;
            }
        }
    }
    if (SlotCount > MaxDaySlots) {
        SlotCount = MaxDaySlots;
        SlotsCut = true;
    }
    rows.resize(MaxDaySlots + 1);
}

// The stable sort leaves stored appointments ahead of occurrences at the same time, because
// CheckRepeatAppts appended those later. A free row at 900 goes when an occurrence takes 900. The
// result may still be too long, which BoundSlots settles.
void TDayBook::SortDaySlots()
{
    std::vector<TDaySlot> ordered(DaySlots.begin() + 1, DaySlots.begin() + 1 + SlotCount);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const TDaySlot &a, const TDaySlot &b) { return a.Time < b.Time; });
    std::vector<TDaySlot> kept(1);
    for (size_t i = 0; i < ordered.size(); ++i) {
        const TDaySlot &slot = ordered[i];
        const bool sameBefore = i > 0 && ordered[i - 1].Time == slot.Time;
        const bool sameAfter = i + 1 < ordered.size() && ordered[i + 1].Time == slot.Time;
        if (slot.IsFree() && (sameBefore || sameAfter))
            continue;
        kept.push_back(slot);
    }
    SlotCount = int(kept.size()) - 1;
    kept.resize(std::max<size_t>(kept.size(), MaxDaySlots + 1));
    DaySlots = std::move(kept);
}

// Two neighbouring rows with text conflict when the second starts before the first ends: 900 for
// 45 minutes runs to 945, so a row at 930 conflicts with it and both are marked. A length of 0
// counts as one SlotLength.
void TDayBook::MarkSpansAndConflicts()
{
    for (int q = 1; q <= SlotCount; ++q) {
        TDaySlot &slot = DaySlots[size_t(q)];
        if (FlagConflicts && q > 1) {
            TDaySlot &previous = DaySlots[size_t(q - 1)];
            if (!previous.Desc.isEmpty() && !slot.Desc.isEmpty()) {
                const int end = AddMinutes(previous.Time,
                                           previous.Length ? previous.Length : SlotLength);
                if (slot.Time >= previous.Time && slot.Time < end) {
                    slot.Conflict = true;
                    previous.Conflict = true;
                }
            }
        }
        if (slot.Length > SlotLength) {
            // With 15-minute rows, 45 minutes from 900 span 900, 915 and 930, but not 945. The row
            // itself is part of its span.
            const int end = AddMinutes(slot.Time, slot.Length);
            int s = q;
            for (; s <= SlotCount && DaySlots[size_t(s)].Time < end; ++s) {
                DaySlots[size_t(s)].InSpan = true;
                if (FlagConflicts && slot.Conflict)
                    DaySlots[size_t(s)].Conflict = true;
            }
            // A long template colours, reserves and blocks the free built it covers.
            for (int t = q; t < s; ++t) {
                TDaySlot &covered = DaySlots[size_t(t)];
                if (covered.RecNo == 0) {
                    covered.Color = slot.Color;
                    covered.VisitType = slot.VisitType;
                    covered.Block = slot.Block;
                }
            }
        } else if (slot.RecNo > 0) {
            // A stored appointment of normal length stands for itself, even inside the span an
            // earlier, longer row has marked.
            slot.InSpan = false;
        }
    }
}

// ---------------------------------------------------------------------------
// The day lock

void TDayBook::TakeDayLock()
{
    // The day held before is let go first. When the new day is locked elsewhere its slots can
    // still be shown, but m_dayHeld stays false and SetSlotText refuses text.
    ReleaseDay();
    if (!LockDayRow(m_lock, CurrentEmployee, YMDToDate(CurrentDate))) {
        ReadOnlyText = ReadOnlyDayText;
        return;
    }
    m_dayHeld = true;
    m_heldDate = CurrentDate;
    m_heldEmployee = CurrentEmployee;
    ReadOnlyText.clear();
    // The callback keeps this, so ReleaseDay has to take the entry out again. BeforeWriteBack runs
    // while the day is still held, when SetSlotText still accepts text.
    TScheduleDayRegister::Enter(this, CurrentEmployee, CurrentDate, [this] {
        if (BeforeWriteBack)
            BeforeWriteBack();
        WriteAppts();
    });
}

bool TDayBook::LockDayRow(TTable &lock, const QString &employee, const QDate &day)
{
    // A record lock on the row for this employee and day, with REPEAT 0, stands for the whole day;
    // the row is added when it does not exist yet. Refresh comes first so that a row added by
    // another station is found.
    const QVariantList key{0, employee, day};
    lock.Refresh();
    if (!lock.FindKey(key)) {
        lock.Append();
        lock.FieldByName(QStringLiteral("REPEAT")).SetAsInteger(0);
        lock.FieldByName(QStringLiteral("EMPLOYEE")).SetAsString(employee);
        lock.FieldByName(QStringLiteral("DATE")).SetAsDate(day);
        lock.Post();
        // Two stations adding the row at once both lock the first one.
        lock.FindKey(key);
    }
    try {
        lock.LockRecord();
    } catch (const ERecordLocked &) {
        return false;
    }
    return true;
}

// Can be called with no day held or with the lock table closed.
void TDayBook::ReleaseDay()
{
    if (m_lock.Active())
        m_lock.UnlockRecord();
    if (m_dayHeld)
        TScheduleDayRegister::Leave(this);
    m_dayHeld = false;
    ReadOnlyText.clear();
}

// An empty text is accepted too: on a stored appointment it makes WriteAppts remove the row.
bool TDayBook::SetSlotText(int row, const QString &text)
{
    if (!m_dayHeld || row < 1 || row > SlotCount)
        return false;
    DaySlots[size_t(row)].Desc = text.left(40);
    m_typed = true;
    return true;
}

// The new row takes the time of the row it pushes down, so the list stays in order. The resize
// drops the last entry, which is unused because SlotCount was below the limit.
bool TDayBook::InsertSlot(int row)
{
    if (SlotCount >= MaxDaySlots || row < 1 || row > SlotCount)
        return false;
    DaySlots.insert(DaySlots.begin() + row, TDaySlot());
    ++SlotCount;
    DaySlots.resize(MaxDaySlots + 1);
    DaySlots[size_t(row)].Time = DaySlots[size_t(row + 1)].Time;
    return true;
}

// ---------------------------------------------------------------------------
// Writing back

void TDayBook::WriteAppts()
{
    if (!DayLockMode || !IsOpen())
        return;
    // The held day is noted first, because ReleaseDay clears m_dayHeld. It is used for new rows in
    // place of CurrentDate, which may already name the next day to be read.
    const bool held = m_dayHeld;
    const int heldDate = m_heldDate;
    const QString heldEmployee = m_heldEmployee;
    ReleaseDay();
    m_typed = false;
    // Typing is taken only under the lock, so the slots of a day not held carry nothing new.
    if (!held)
        return;

    bool reload = false;
    for (int i = 1; i <= SlotCount; ++i) {
        TDaySlot &slot = DaySlots[size_t(i)];
        if (slot.RecNo > 0) {
            if (!GotoRecordNumber(TableAppt, slot.RecNo))
                continue;
            // An occurrence carries its master's record number, so a change to it goes to the
            // master, and RepeatApptCache has to be loaded again afterwards.
            if (slot.RepeatKind != 0)
                reload = true;
            if (!slot.Desc.isEmpty()) {
                // An unchanged row is not posted, which keeps it out of the audit trail and leaves
                // PILOT_STAT alone.
                if (Text(TableAppt, "DESC") == slot.Desc
                    && Number(TableAppt, "STATUS") == slot.Status)
                    continue;
                TableAppt.Edit();
                TableAppt.FieldByName(QStringLiteral("DESC")).SetAsString(slot.Desc);
                if (slot.Status > 0)
                    TableAppt.FieldByName(QStringLiteral("STATUS")).SetAsInteger(slot.Status);
                else
                    TableAppt.FieldByName(QStringLiteral("STATUS")).Clear();
                TableAppt.FieldByName(QStringLiteral("PILOT_STAT")).SetAsInteger(1);
                TableAppt.Post();
            } else {
                // Emptied text removes the appointment. A row with a PILOT_ID stays in the table
                // marked 2, and ApptFilter hides it from then on; one without is deleted.
                slot.RecNo = 0;
                if (Number(TableAppt, "PILOT_ID") != 0) {
                    TableAppt.Edit();
                    TableAppt.FieldByName(QStringLiteral("PILOT_STAT")).SetAsInteger(2);
                    TableAppt.Post();
                } else {
                    TableAppt.Delete();
                }
            }
        } else if (!slot.Desc.isEmpty()) {
            TableAppt.Append();
            TableAppt.FieldByName(QStringLiteral("RESOURCES")).SetAsString(heldEmployee + u',');
            TableAppt.FieldByName(QStringLiteral("LENGTH")).SetAsInteger(slot.Length);
            TableAppt.FieldByName(QStringLiteral("STATUS")).SetAsInteger(slot.Status);
            TableAppt.FieldByName(QStringLiteral("COLOR")).SetAsInteger(slot.Color);
            TableAppt.FieldByName(QStringLiteral("DESC")).SetAsString(slot.Desc);
            TableAppt.FieldByName(QStringLiteral("PATIENT")).SetAsString(slot.Patient);
            if (!slot.Patient.trimmed().isEmpty() && m_patient.FindKey({slot.Patient})) {
                TableAppt.FieldByName(QStringLiteral("CLIENT")).SetAsString(Text(m_patient, "CLIENT"));
                TableAppt.FieldByName(QStringLiteral("CLIENTTYPE"))
                    .SetAsString(Text(m_patient, "CLIENTTYPE"));
            }
            TableAppt.FieldByName(QStringLiteral("PROCEDURE")).SetAsString(slot.Procedure);
            TableAppt.FieldByName(QStringLiteral("ALARM")).SetAsBoolean(slot.Alarm);
            TableAppt.FieldByName(QStringLiteral("ALARM_LEAD")).SetAsInteger(slot.AlarmLead);
            TableAppt.FieldByName(QStringLiteral("ALARM_UNIT")).SetAsInteger(slot.AlarmUnit);
            TableAppt.Post();
            // The second post puts the row on the day, so the trail shows where it went.
            TableAppt.Edit();
            const QDate day = YMDToDate(heldDate);
            TableAppt.FieldByName(QStringLiteral("EMPLOYEE")).SetAsString(heldEmployee);
            TableAppt.FieldByName(QStringLiteral("DATE")).SetAsDate(day);
            TableAppt.FieldByName(QStringLiteral("END_DATE")).SetAsDate(day);
            TableAppt.FieldByName(QStringLiteral("TIME")).SetAsInteger(slot.Time);
            TableAppt.Post();
            // Without the number the next write-back would append the same appointment again.
            slot.RecNo = qint32(TableAppt.RecNo());
        }
    }
    if (reload)
        LoadRepeatAppts();
}

void TDayBook::TableApptNewRecord(TTable &table)
{
    TTable &shared = *PracticeData().Appt;
    if (!shared.Active())
        shared.Open();
    AssignSyncKey(table, shared);
    table.FieldByName(QStringLiteral("REPEAT")).SetAsInteger(0);
    table.FieldByName(QStringLiteral("LOCATION")).SetAsString(CurrentLocation);
}

// SYNC_STAT 1 is left as it is and other values become 2. The audit comes last so that it sees the
// fields as they are to be stored.
void TDayBook::TableApptBeforePost(TTable &table)
{
    PracticeData().ApptBeforePost(table);
    if (Number(table, "SYNC_STAT") != 1)
        table.FieldByName(QStringLiteral("SYNC_STAT")).SetAsInteger(2);
    if (AuditAppointments)
        TAuditForm::UpdateAuditTrail(table, table, QString(), m_stored);
}

// A kind of 1 is created, 2 changed and 3 deleted; others write nothing. A change fills both new
// fields when either time or date moved: 900 to 930 on the same day stores the new time and the
// unchanged date.
void TDayBook::WriteApptAudit(int kind, int oldTime, const QString &desc,
                              const QString &patient, int newTime, int newDate, int oldDate)
{
    if (!AuditAppointments || kind < 1 || kind > 3)
        return;
    const char *const descriptions[] = {TAuditForm::AppointmentCreated,
                                        TAuditForm::AppointmentChanged,
                                        TAuditForm::AppointmentDeleted};
    TAuditForm::AppendAuditRow(
        *PracticeData().Audit, QString::fromLatin1(descriptions[kind - 1]), [&](TTable &row) {
            row.FieldByName(QStringLiteral("APPT_TIME")).SetAsString(HhMmText(oldTime));
            row.FieldByName(QStringLiteral("APPT_DATE")).SetAsDate(DayDate(oldDate));
            row.FieldByName(QStringLiteral("APPT_DESC")).SetAsString(desc);
            row.FieldByName(QStringLiteral("PATIENT")).SetAsString(patient);
            if (kind == 2 && (newDate != oldDate || newTime != oldTime)) {
                row.FieldByName(QStringLiteral("NEW_TIME")).SetAsString(HhMmText(newTime));
                row.FieldByName(QStringLiteral("NEW_DATE")).SetAsDate(DayDate(newDate));
            }
        });
}

// ---------------------------------------------------------------------------
// Repeating appointments

void TDayBook::LoadRepeatAppts()
{
    // Every master of the practice in one statement; those naming the employee among
    // their resources are kept.
    TTable &rows = m_rows;
    ApptRows::Open(rows);
    const int today = DateToYMD(Today());
    // Runs at most twice. When a master no longer fits, SkipExpiredRepeats is switched on, and
    // stays on, and the load starts over without those that ended before today. If one does not
    // fit then either, the rest are left out. An END_DATE of 0 never expires.
    for (;;) {
        RepeatApptCache.assign(MaxRepeatAppts + 1, TRepeatAppt());
        RepeatCount = 0;
        bool again = false;
        for (ApptRows::Masters(rows); !rows.Eof(); rows.Next()) {
            if (IsNotInResourceList(CurrentEmployee, Text(rows, "RESOURCES")))
                continue;
            const int endDate = DayOf(rows, "END_DATE");
            if (SkipExpiredRepeats && endDate != 0 && endDate < today)
                continue;
            if (RepeatCount == MaxRepeatAppts) {
                if (!SkipExpiredRepeats) {
                    SkipExpiredRepeats = true;
                    again = true;
                }
                break;
            }
            RepeatApptCache[size_t(++RepeatCount)] = RepeatApptOfRow(rows);
        }
        if (!again)
            break;
    }
}

// STATUS is not copied, so an occurrence starts with status 0. Its RecNo is the master's.
TRepeatAppt TDayBook::RepeatApptOfRow(TTable &table)
{
    TRepeatAppt entry;
    entry.StartDate = DayOf(table, "DATE");
    entry.EndDate = DayOf(table, "END_DATE");
    entry.Slot.Time = quint16(Number(table, "TIME"));
    entry.Slot.Desc = Text(table, "DESC");
    entry.Slot.Patient = Text(table, "PATIENT");
    entry.Slot.Procedure = Text(table, "PROCEDURE");
    entry.Slot.Alarm = table.FieldByName(QStringLiteral("ALARM")).AsBoolean();
    entry.Slot.AlarmLead = quint16(Number(table, "ALARM_LEAD"));
    entry.Slot.AlarmUnit = quint16(Number(table, "ALARM_UNIT"));
    entry.Slot.Length = quint16(Number(table, "LENGTH"));
    entry.Slot.Color = qint32(Number(table, "COLOR"));
    entry.Slot.RepeatKind = quint16(Number(table, "REPEAT"));
    entry.Slot.RecNo = qint32(table.RecNo());
    entry.Frequency = quint16(Number(table, "FREQUENCY"));
    entry.Block = TextIsTrue(Text(table, "BLOCK"));
    entry.VisitType = Text(table, "VISIT_TYPE").left(10);
    entry.RepeatOn = quint8(Number(table, "REPEAT_ON"));
    entry.Exceptions = Text(table, "EXCEPTIONS");
    entry.HasExceptions = !entry.Exceptions.trimmed().isEmpty();
    const QString weekdays = Text(table, "DAY_OF_WK");
    for (int i = 0; i < 7; ++i)
        entry.WeekdayFlags[size_t(i)] = i < weekdays.size() && weekdays.at(i) == u'1';
    return entry;
}

void TDayBook::CheckRepeatAppts()
{
    // Occurrences go behind the day's rows, out of time order and past MaxDaySlots if need be;
    // SortDaySlots and BoundSlots deal with both. RepeatIndex points into RepeatApptCache, so it
    // holds until the next LoadRepeatAppts.
    for (int p = 1; p <= RepeatCount; ++p) {
        const TRepeatAppt &entry = RepeatApptCache[size_t(p)];
        if (!RepeatOccursOn(entry, CurrentDate))
            continue;
        if (entry.HasExceptions && DayInExceptions(entry.Exceptions, CurrentDate))
            continue;
        TDaySlot slot = entry.Slot;
        slot.IsRepeat = true;
        slot.RepeatIndex = quint16(p);
        slot.Block = entry.Block;
        slot.VisitType = entry.VisitType;
        ++SlotCount;
        if (DaySlots.size() <= size_t(SlotCount))
            DaySlots.resize(size_t(SlotCount) + 1);
        DaySlots[size_t(SlotCount)] = std::move(slot);
    }
}
