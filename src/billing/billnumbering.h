#pragma once

#include <QString>

#include <functional>
#include <optional>

class TTable;

// How long a lock retry pauses between attempts. The program sleeps; tests put a wait of
// their own in place (which may release the lock they hold). An empty wait restores sleeping.
using TLockRetryWait = std::function<void(int milliseconds)>;
void SetLockRetryWait(TLockRetryWait wait);
void WaitBeforeRetry(int milliseconds);

// Puts table's current record into edit, trying again while another connection holds it:
// attempts tries (0 counts as 1), one second apart. False after the last failed try (and
// its pause), holder then naming the connection that held the record at that try (at most
// 50 characters). Any other error passes to the caller. The hourglass shows meanwhile.
bool LockRecordWithRetry(TTable &table, int attempts, QString &holder);

// Puts locks (a cursor over MultiUserLocks) on the row whose DESC is name, adding the row
// for a data set made before start-up seeded it. Should two workstations both add it, both
// land on the first one found. False only when the row cannot be found even then.
bool LocateLockRow(TTable &locks, const QString &name);

// Bill numbers are taken per station: station s owns s followed by seven zeros to s
// followed by seven nines, a new bill taking one above the highest number stored in that
// range. Station numbers 0 to 213 fit a bill number; 0 owns 1 to 9,999,999.
constexpr int HighestStation = 213;

// The next number of the station in the bills (or estimates) that table's stored table
// holds; none for a station outside 0 to 213 or a range with no number left. Reads through
// a cursor of its own, so table keeps its order, range and position.
std::optional<qint64> NextBillNumber(const TTable &table, int station);

// The lock that keeps two workstations from taking the same bill number: the first row of
// MultiUserLocks held in edit, never posted. locks is a table of MultiUserLocks on the
// connection of the bills being numbered (not owned).
class TBillNumberLock
{
public:
    static constexpr int Attempts = 8;

    explicit TBillNumberLock(TTable &locks) : m_locks(locks) {}

    // True when the lock is held. On a terminal server the users of one machine wait for
    // each other silently (each runs a connection of its own); elsewhere 8 tries a second
    // apart, then false, with Refusal() saying "Unable to lock billing record.\n\rAlready
    // locked by " and the holder. Nothing is shown: a window shows the refusal, a run
    // without one passes it on.
    bool Lock();
    // Why the last Lock() failed; empty after one that succeeded.
    const QString &Refusal() const { return m_refusal; }
    // Lets the lock go; nothing when it is not held.
    void Unlock();
    bool Held() const;

private:
    TTable &m_locks;
    QString m_refusal;
};
