#include "data/engine/writtenrows.h"

#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace {

// The lists being kept, by connection. A connection's tables write on one thread, but two
// connections may write on two.
struct TKept
{
    QMutex Mutex;
    QHash<const TDatabase *, TWrittenRows *> Lists;
    std::atomic<int> Count{0}; // so a write while none is kept costs no lock
};

TKept &Kept()
{
    static TKept kept;
    return kept;
}

} // namespace

TWrittenRows::TWrittenRows(const TDatabase &db) : m_db(&db)
{
    TKept &kept = Kept();
    const QMutexLocker lock(&kept.Mutex);
    kept.Lists.insert(m_db, this);
    kept.Count = int(kept.Lists.size());
}

TWrittenRows::~TWrittenRows()
{
    Stop();
}

void TWrittenRows::Stop()
{
    if (!m_keeping)
        return;
    m_keeping = false;
    TKept &kept = Kept();
    const QMutexLocker lock(&kept.Mutex);
    if (kept.Lists.value(m_db) == this)
        kept.Lists.remove(m_db);
    kept.Count = int(kept.Lists.size());
}

void TWrittenRows::Note(const TDatabase *db, const QString &sqlTable, qint64 recno)
{
    TKept &kept = Kept();
    if (kept.Count == 0)
        return;
    const QMutexLocker lock(&kept.Mutex);
    if (TWrittenRows *rows = kept.Lists.value(db))
        rows->m_rows[sqlTable].insert(recno);
}
