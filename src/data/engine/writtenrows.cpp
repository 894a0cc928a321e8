#include "data/engine/writtenrows.h"

#include "data/engine/database.h"
#include "data/engine/errors.h"

TWrittenRows::TWrittenRows(TDatabase &db) : m_db(&db)
{
    // Two lists on one connection would each miss what the other kept, or one would keep
    // nothing without a word: the second batch check is a fault of its caller.
    if (db.m_writtenRows)
        throw EDatabaseError(
            QStringLiteral("This connection already keeps a list of the rows it writes"));
    db.m_writtenRows = this;
}

TWrittenRows::~TWrittenRows()
{
    Stop();
}

void TWrittenRows::Stop()
{
    if (!m_db)
        return;
    m_db->m_writtenRows = nullptr;
    m_db = nullptr;
}

void TWrittenRows::Note(const TDatabase *db, const QString &sqlTable, qint64 recno)
{
    if (db && db->m_writtenRows)
        db->m_writtenRows->m_rows[sqlTable].insert(recno);
}
