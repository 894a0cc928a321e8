/*
 * Keeps claim runs apart in two steps: a set of connections shared by the whole program is checked
 * first, then the engine is asked for its table lock. A refused Take() stores the holder that
 * RefusalText() reports, and Release(), which the destructor also calls, gives up both.
 */
#include "claims/claimrunlock.h"

#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/sqldriver.h"
#include "data/globals.h"
#include "framework/messagedlg.h"

#include <QSet>

namespace {

// The connections of this program whose lock a run holds: a connection's own lock never
// refuses it.
QSet<const TDatabase *> &HeldHere()
{
    static QSet<const TDatabase *> held;
    return held;
}

} // namespace

TClaimRunLock::TClaimRunLock(TDatabase &db) : m_db(db) {}

TClaimRunLock::~TClaimRunLock()
{
    Release();
}

QString TClaimRunLock::Name()
{
    return TDatabase::SqlTableName(PracticeName) + QStringLiteral("clmrun");
}

bool TClaimRunLock::Take()
{
    if (m_held)
        return true;
    m_holder.clear();
    // A run on this same connection is caught here, since the engine would not refuse it; the
    // holder reported is then the connection's own.
    if (HeldHere().contains(&m_db)) {
        m_holder = m_db.Params().Holder;
        return false;
    }
    TSqlDriver &driver = m_db.Driver();
    if (!driver.TryLockTable(Name(), true)) {
        m_holder = driver.LockHolder(Name(), 0);
        return false;
    }
    m_held = true;
    HeldHere().insert(&m_db);
    return true;
}

QString TClaimRunLock::RefusalText() const
{
    const QString where = m_holder.trimmed().isEmpty()
                              ? TranslateText(QStringLiteral("another workstation"))
                              : m_holder.trimmed();
    return TranslateText(QStringLiteral("Claims are being processed on %1. Process the claims "
                                        "again when that run has finished."))
        .arg(where);
}

void TClaimRunLock::Release()
{
    if (!m_held)
        return;
    // Both records are cleared before the unlock, so a failing unlock leaves neither behind to
    // refuse the next run.
    m_held = false;
    HeldHere().remove(&m_db);
    try {
        m_db.Driver().UnlockTable(Name(), true);
    } catch (const EDatabaseError &) {
        // The lock dies with the connection.
    }
}
