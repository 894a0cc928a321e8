#pragma once

#include <QString>

#include <functional>
#include <optional>

class TTable;

// Visits are numbered per data set: station s (the practice's DS_SYNC_ID) owns
// s × 10,000,000 + 1 to s × 10,000,000 + 9,999,999, a new visit taking one above the highest
// number stored in that block. VISIT 0 is the patient-level row of the patient mode.
constexpr qint64 VisitBlockSize = 10000000;

// The next visit number of the station in the stored table of visits; none when the block
// is used up. Reads through a cursor of its own, so visits keeps its order, range and place.
std::optional<qint64> NextVisitNumber(const TTable &visits, int station);

// The defaults of a new Visit row (in insert): its number from the data set's block,
// checked in now at the signed-on location, nothing treated or billed yet, and the patient
// and guarantor of patients' current row. Shared by every writer of check-ins; the writer
// holds TVisitNumberLock from here until the row is posted (PostNewVisit does it all).
// Throws EDatabaseError when the block is used up.
void InitVisitRecord(TTable &visit, TTable &patients);

// The lock that keeps two workstations of one data set from drawing the same visit number:
// the "Visit No" row of MultiUserLocks held in edit, never posted. locks is a table of
// MultiUserLocks on the connection of the visits (not owned, open).
class TVisitNumberLock
{
public:
    static constexpr int Attempts = 8;
    static constexpr const char *RowName = "Visit No";

    explicit TVisitNumberLock(TTable &locks) : m_locks(locks) {}
    ~TVisitNumberLock() { Unlock(); }
    TVisitNumberLock(const TVisitNumberLock &) = delete;
    TVisitNumberLock &operator=(const TVisitNumberLock &) = delete;

    // True when the lock is held; 8 tries a second apart. After the last one the answer is
    // false and Refusal holds the engine's message naming the holder, for the window to show.
    bool Lock();
    void Unlock();
    bool Held() const { return m_held; }
    const QString &Refusal() const { return m_refusal; }

private:
    TTable &m_locks;
    bool m_held = false;
    QString m_refusal;
};

// Inserts a visit row (the new-record handler of visits gives it its number through
// InitVisitRecord), lets fill set its fields after the defaults and posts it, with the
// number drawn and the row written in one transaction under the visit-number lock. False
// (nothing written, visits back in browse) when the lock could not be had, refusal (when
// given) then holding the engine's words naming the holder; errors of the post pass to the
// caller with nothing written.
bool PostNewVisit(TTable &visits, const std::function<void(TTable &visit)> &fill = {},
                  QString *refusal = nullptr);

// Posts the visit row visits holds in insert, for a row staff fill in before it is written:
// its number is drawn again under the visit-number lock, in the transaction that writes it,
// so the number given when the row was inserted is never relied on (a patient-level row
// keeps its VISIT 0). False when the lock could not be had, with refusal as PostNewVisit
// gives it; the row stays in insert, as it does when the post throws (nothing is written
// then).
bool PostInsertedVisit(TTable &visits, QString *refusal = nullptr);

// The patient's LAST_PHYS as yyyymmdd; 0 when the patient is not on file or the date is
// empty. Leaves the shared Patient table on index CODE, on the patient.
int GetLastPhysical(const QString &patient);
