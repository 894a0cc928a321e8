/*
 * Draws visit numbers from the station's block and writes new visits so that two workstations do
 * not store the same number. Both posting functions take the lock row first, then open a
 * transaction, draw the number, post and commit. The lock object is declared before the
 * transaction and so is destroyed after it, which keeps the row held until the number is stored.
 */
#include "emr/visitnumbering.h"

#include "billing/billnumbering.h"
#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "emr/emrclock.h"
#include "framework/dateroutines.h"

namespace {

TField Field(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name));
}

int Station()
{
    TTable &firm = *PracticeData().Firm;
    if (!firm.Active())
        firm.Open();
    // Moves to the first row only when the shared Firm table stands on none, leaving a current row
    // in place.
    if (!firm.HasRecord())
        firm.First();
    return int(Field(firm, "DS_SYNC_ID").AsInteger());
}

} // namespace

std::optional<qint64> NextVisitNumber(const TTable &visits, int station)
{
    if (station < 0)
        return std::nullopt;
    const qint64 low = qint64(station) * VisitBlockSize;
    const qint64 high = low + VisitBlockSize - 1;
    TTable cursor(visits.Database());
    cursor.SetTableName(visits.TableName());
    cursor.SetIndexName(QStringLiteral("VISIT"));
    cursor.Open();
    cursor.SetRange({low}, {high});
    // For station 2 the range is 20,000,000 to 29,999,999: a highest stored number of 20,000,417
    // gives 20,000,418, and an empty range gives 20,000,001.
    cursor.Last();
    if (!cursor.HasRecord())
        return low + 1;
    const qint64 last = Field(cursor, "VISIT").AsInteger();
    if (last >= high)
        return std::nullopt;
    // The block of station 0 takes in the patient-level rows of VISIT 0; with nothing else stored,
    // the answer is 1.
    return std::max(last, low) + 1;
}

namespace {

qint64 DrawVisitNumber(const TTable &visits)
{
    const int station = Station();
    const std::optional<qint64> number = NextVisitNumber(visits, station);
    if (!number)
        throw EDatabaseError(
            QStringLiteral("No visit number is available for station %1.").arg(station));
    return *number;
}

} // namespace

void InitVisitRecord(TTable &visit, TTable &patients)
{
    Field(visit, "VISIT").SetAsInteger(DrawVisitNumber(visit));
    Field(visit, "CHECK_IN").SetAsString(QStringLiteral("Y"));
    Field(visit, "LOCATION").SetAsString(CurrentLocation);
    // The clock is read once, so date and time agree even around midnight. 14:05 is stored as
    // 1405.
    const QDateTime now = EMRNow();
    Field(visit, "DATE_IN").SetAsDate(now.date());
    Field(visit, "TIME_IN").SetAsInteger(now.time().hour() * 100 + now.time().minute());
    for (const char *name : {"PO1_TREAT", "PO2_TREAT", "PO3_TREAT", "PO4_TREAT", "NO_BILL"}) {
        // FindField allows for a flag the table does not have; that flag is skipped.
        const TField flag = visit.FindField(QLatin1String(name));
        if (flag.IsValid())
            flag.SetAsBoolean(false);
    }
    if (patients.Active() && patients.HasRecord()) {
        Field(visit, "PATIENT").SetAsString(Field(patients, "CODE").AsString());
        Field(visit, "CLIENT").SetAsString(Field(patients, "CLIENT").AsString());
        Field(visit, "CLIENTTYPE").SetAsString(Field(patients, "CLIENTTYPE").AsString());
    }
}

bool TVisitNumberLock::Lock()
{
    if (m_held)
        return true;
    m_refusal.clear();
    LocateLockRow(m_locks, QLatin1String(RowName));
    QString holder;
    // The helper gets seven of the eight attempts. The eighth is the direct Edit below, whose
    // exception carries the message kept as the refusal.
    if (LockRecordWithRetry(m_locks, Attempts - 1, holder)) {
        m_held = true;
        return true;
    }
    // The last try reports what the engine says about the holder.
    try {
        m_locks.Edit();
        m_held = true;
        return true;
    } catch (const ERecordLocked &locked) {
        m_refusal = locked.Message();
    }
    return false;
}

void TVisitNumberLock::Unlock()
{
    if (!m_held)
        return;
    m_held = false;
    // Cancelling the edit releases the row and leaves its contents unchanged.
    m_locks.Cancel();
}

namespace {

// A cursor of MultiUserLocks on the connection of the visits, for their number lock.
void OpenVisitLocks(TTable &locks, TTable &visits)
{
    // The lock table is a separate cursor, so holding its row in edit does not disturb the shared
    // MultiUserLocks table.
    CloneTableSettings(locks, *PracticeData().MultiUserLocks);
    locks.SetDatabase(visits.Database());
    locks.Open();
}

} // namespace

namespace {

bool LockOrRefuse(TVisitNumberLock &lock, QString *refusal)
{
    if (lock.Lock())
        return true;
    if (refusal)
        *refusal = lock.Refusal();
    return false;
}

} // namespace

bool PostInsertedVisit(TTable &visits, QString *refusal)
{
    if (visits.State() != TDataSetState::Insert)
        throw EDatabaseError(QStringLiteral("No new visit to post."));
    TTable locks(visits.Database());
    OpenVisitLocks(locks, visits);
    TVisitNumberLock lock(locks);
    if (!LockOrRefuse(lock, refusal))
        return false;
    TTransaction transaction(*visits.Database());
    const TField visit = Field(visits, "VISIT");
    // Other rows may have been stored while staff filled this one in, so its number is replaced by
    // one drawn under the lock.
    if (visit.AsInteger() != 0)
        visit.SetAsInteger(DrawVisitNumber(visits));
    visits.Post();
    transaction.Commit();
    return true;
}

bool PostNewVisit(TTable &visits, const std::function<void(TTable &visit)> &fill,
                  QString *refusal)
{
    TTable locks(visits.Database());
    OpenVisitLocks(locks, visits);
    TVisitNumberLock lock(locks);
    if (!LockOrRefuse(lock, refusal))
        return false;
    TTransaction transaction(*visits.Database());
    try {
        visits.Insert();
        if (fill)
            fill(visits);
        visits.Post();
        transaction.Commit();
    } catch (...) {
        // Covers a throw from fill as well as from the post: the unposted row is dropped, so
        // visits does not stay in insert.
        if (visits.State() == TDataSetState::Insert)
            visits.Cancel();
        throw;
    }
    return true;
}

int GetLastPhysical(const QString &patient)
{
    TTable &patients = *PracticeData().Patient;
    patients.SetIndexName(QStringLiteral("CODE"));
    if (!patients.FindKey({patient.trimmed()}))
        return 0;
    const TField date = Field(patients, "LAST_PHYS");
    if (date.IsNull() || !date.AsDate().isValid())
        return 0;
    return DateToYMD(date.AsDate());
}
