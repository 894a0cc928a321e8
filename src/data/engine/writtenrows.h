#pragma once

#include <QHash>
#include <QSet>
#include <QString>

class TDatabase;

// The rows a batch's writes really touched, for a check of them before its commit: the
// record numbers of every row the connection's tables post or delete while the list is kept,
// per SQL table name. Rows other connections write are not in it. The connection holds the
// list while it is kept, and holds one at a time: a second list on it is refused.
class TWrittenRows
{
public:
    // Keeps the rows written through db from here on; throws EDatabaseError when db already
    // keeps a list.
    explicit TWrittenRows(TDatabase &db);
    ~TWrittenRows();
    TWrittenRows(const TWrittenRows &) = delete;
    TWrittenRows &operator=(const TWrittenRows &) = delete;

    // Keeps no more rows; what was kept stays.
    void Stop();
    QSet<qint64> Of(const QString &sqlTable) const { return m_rows.value(sqlTable); }

    // The table engine's word of every row it writes through db.
    static void Note(const TDatabase *db, const QString &sqlTable, qint64 recno);

private:
    TDatabase *m_db; // not owned; none once stopped or once the connection is closed
    QHash<QString, QSet<qint64>> m_rows;
};
