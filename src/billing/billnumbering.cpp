/*
 * Hands out bill numbers and keeps two workstations from taking the same one. The caller takes the
 * lock, asks for the next number, stores its bill row and then lets the lock go; NextBillNumber
 * itself locks nothing, so its answer holds only while the lock does. The number lock and the
 * general record lock both wait through one replaceable pause.
 */
#include "billing/billnumbering.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/globals.h"

#include <QGuiApplication>
#include <QThread>

namespace {

TLockRetryWait &RetryWait()
{
    static TLockRetryWait wait;
    return wait;
}

// A terminal server's users hold the number lock only while one bill row is written.
constexpr int TerminalServerPause = 20;

class THourglass
{
public:
    THourglass()
    {
        // A run without a QGuiApplication has no cursor to override; m_shown then keeps the
        // destructor from restoring one that was not set.
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            m_shown = false;
    }
    ~THourglass()
    {
        if (m_shown)
            QGuiApplication::restoreOverrideCursor();
    }
    THourglass(const THourglass &) = delete;
    THourglass &operator=(const THourglass &) = delete;

private:
    bool m_shown = true;
};

} // namespace

void SetLockRetryWait(TLockRetryWait wait)
{
    RetryWait() = std::move(wait);
}

void WaitBeforeRetry(int milliseconds)
{
    if (RetryWait())
        RetryWait()(milliseconds);
    else
        QThread::msleep(milliseconds);
}

bool LockRecordWithRetry(TTable &table, int attempts, QString &holder)
{
    THourglass hourglass;
    const int tries = std::max(attempts, 1);
    for (int attempt = 1; attempt <= tries; ++attempt) {
        try {
            table.Edit();
            return true;
        } catch (const ERecordLocked &locked) {
            holder = locked.Holder().left(50);
        }
        WaitBeforeRetry(1000);
    }
    return false;
}

std::optional<qint64> NextBillNumber(const TTable &table, int station)
{
    if (station < 0 || station > HighestStation)
        return std::nullopt;
    // Station 3 gets 30000000 to 39999999. An empty range starts at 30000001, and once 39999999 is
    // stored there is no next number.
    constexpr qint64 RangeSize = 10000000;
    const qint64 low = qint64(station) * RangeSize;
    const qint64 high = low + RangeSize - 1;

    TTable bills(table.Database());
    bills.SetTableName(table.TableName());
    bills.SetIndexName(QStringLiteral("INVOICE"));
    bills.Open();
    bills.SetRange({low}, {high});
    if (bills.IsEmpty())
        return low + 1;
    // The INVOICE order makes the last row of the range the highest number, so gaps left by
    // removed bills are not filled.
    bills.Last();
    const qint64 last = bills.FieldByName(QStringLiteral("INVOICE")).AsInteger();
    if (last >= high)
        return std::nullopt;
    return last + 1;
}

bool TBillNumberLock::Lock()
{
    m_refusal.clear();
    if (Held())
        return true;
    if (!m_locks.Active())
        m_locks.Open();
    // The lock works only if each workstation edits the same row, so the cursor returns to the
    // first one before trying.
    m_locks.First();
    if (TerminalServerMode) {
        for (;;) {
            try {
                m_locks.Edit();
                return true;
            } catch (const ERecordLocked &) {
                WaitBeforeRetry(TerminalServerPause);
            }
        }
    }
    QString holder;
    if (LockRecordWithRetry(m_locks, Attempts, holder))
        return true;
    m_refusal = QStringLiteral("Unable to lock billing record.\n\rAlready locked by ") + holder;
    return false;
}

void TBillNumberLock::Unlock()
{
    // Cancel releases the record without writing it.
    if (Held())
        m_locks.Cancel();
}

bool TBillNumberLock::Held() const
{
    return m_locks.Active() && m_locks.State() == TDataSetState::Edit;
}

bool LocateLockRow(TTable &locks, const QString &name)
{
    const QVariantList key{name};
    if (locks.Locate(QStringLiteral("DESC"), key))
        return true;
    locks.Append();
    locks.FieldByName(QStringLiteral("DESC")).SetAsString(name);
    locks.Post();
    return locks.Locate(QStringLiteral("DESC"), key);
}
