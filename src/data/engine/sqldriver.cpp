/*
 * Picks the engine's driver and supplies the behaviour an engine inherits unless it overrides it,
 * built on the virtual calls it must implement. Statements run here are taken from the driver's
 * cache, bound, executed and then released, through a lease or, for a row stream, for as long as
 * the stream lives. Bulk writes fall back to one prepared insert a row, and locks of many records
 * to one lock at a time. Operations with no general fallback, such as encoded rows, throw
 * EDatabaseError.
 */
#include "data/engine/sqldriver.h"

#include "data/engine/errors.h"
#include "data/engine/pgdriver.h"
#include "data/engine/sqlitedriver.h"

std::unique_ptr<TSqlDriver> TSqlDriver::Create(const TConnectionParams &params)
{
    if (params.Kind == TConnectionParams::Engine::Postgres)
        return std::make_unique<TPgDriver>(params);
    return std::make_unique<TSqliteDriver>(params);
}

QString TSqlDriver::QuoteIdentifier(const QString &name)
{
    // Built in one piece: rows written one by one quote every column of the row.
    QString quoted;
    quoted.reserve(name.size() + 2);
    quoted += u'"';
    for (const QChar c : name) {
        // A quote inside the name is doubled, so a"b becomes "a""b" and cannot end the identifier
        // early.
        if (c == u'"')
            quoted += u'"';
        quoted += c;
    }
    quoted += u'"';
    return quoted;
}

void TSqlDriver::CheckRowWidth(const QString &table, const QStringList &quotedColumns,
                               const TSqlParams &values)
{
    const qsizetype width = quotedColumns.size();
    // The zero width is tested first because the remainder would divide by it. With 3 columns, 6
    // values make two rows and 7 are refused; no values at all pass as no rows.
    if (width == 0 || values.size() % width != 0)
        throw EDatabaseError(QStringLiteral("%1 values given for rows of %2 columns of %3")
                                 .arg(values.size())
                                 .arg(width)
                                 .arg(table));
}

void TSqlDriver::CopyRows(const QString &table, const QStringList &quotedColumns,
                          const TSqlParams &values)
{
    CheckRowWidth(table, quotedColumns, values);
    const qsizetype width = quotedColumns.size();
    // One lease serves all rows, so the insert is prepared once and released even when a row
    // throws. Rows already inserted then stay until the caller rolls back.
    TStatementLease lease(*this, InsertSql(table, quotedColumns));
    for (qsizetype start = 0; start < values.size(); start += width) {
        lease->Bind(values.mid(start, width));
        lease->Exec();
    }
}

namespace {

class TInsertStream : public TSqlDriver::TRowStream
{
public:
    TInsertStream(TSqlDriver &driver, const QString &table, const QStringList &quotedColumns)
        : m_driver(driver)
    {
        QStringList marks;
        for (qsizetype i = 0; i < quotedColumns.size(); ++i)
            marks << QStringLiteral("?");
        // The table name is quoted here, but the columns are joined as given and must arrive
        // quoted.
        m_insert = &driver.Prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                       .arg(TSqlDriver::QuoteIdentifier(table),
                                            quotedColumns.join(u','), marks.join(u',')));
    }
    // Releasing here also covers a stream dropped before Finish; the driver must outlive the
    // stream.
    ~TInsertStream() override { m_driver.Release(*m_insert); }
    void Add(const TSqlParams &row) override
    {
        m_insert->Bind(row);
        m_insert->Exec();
    }
    // Nothing is left to send, since Add has already executed each row.
    void Finish() override {}

private:
    TSqlDriver &m_driver;
    TSqlStatement *m_insert = nullptr; // the driver's
};

} // namespace

std::unique_ptr<TSqlDriver::TRowStream> TSqlDriver::OpenRowStream(const QString &table,
                                                                  const QStringList &quotedColumns)
{
    return std::make_unique<TInsertStream>(*this, table, quotedColumns);
}

void TSqlDriver::TRowStream::AddEncoded(const char *, qsizetype)
{
    throw EDatabaseError(QStringLiteral("This stream takes its rows one by one"));
}

std::unique_ptr<TSqlDriver::TRowEncoder> TSqlDriver::RowEncoder(const QString &,
                                                                 const QStringList &)
{
    throw EDatabaseError(QStringLiteral("This connection makes no rows ready for a stream"));
}

std::unique_ptr<TSqlDriver::TRowStream> TSqlDriver::OpenEncodedStream(const TRowEncoder &)
{
    throw EDatabaseError(QStringLiteral("This connection makes no rows ready for a stream"));
}

qint64 TSqlDriver::TryLockRecords(const QString &table, const QList<qint64> &recnos)
{
    QList<qint64> taken;
    for (const qint64 recno : recnos) {
        bool locked = false;
        try {
            locked = TryLockRecord(table, recno);
        } catch (...) {
            // Only the locks gained in this call are released before the error goes on to the
            // caller.
            UnlockRecords(table, taken);
            throw;
        }
        if (!locked) {
            UnlockRecords(table, taken);
            // Zero means that every lock was taken, so a refused record number below 1 is reported
            // as 1.
            return qMax<qint64>(recno, 1);
        }
        taken << recno;
    }
    return 0;
}

void TSqlDriver::UnlockRecords(const QString &table, const QList<qint64> &recnos)
{
    for (const qint64 recno : recnos)
        UnlockRecord(table, recno);
}

void TSqlDriver::Execute(const QString &sql, const TSqlParams &params)
{
    TStatementLease lease(*this, sql);
    TSqlStatement &statement = *lease;
    statement.Bind(params);
    statement.Exec();
}

qint64 TSqlDriver::QueryInt(const QString &sql, const TSqlParams &params)
{
    TStatementLease lease(*this, sql);
    TSqlStatement &statement = *lease;
    qint64 result = 0;
    statement.Bind(params);
    statement.Exec();
    // No row and a NULL both give 0, so a caller cannot tell them from a stored zero.
    if (statement.Next() && !statement.IsNull(0))
        result = statement.Int64(0);
    return result;
}

const TFieldDefs &TSqlDriver::CachedColumns(const QString &table)
{
    auto it = m_columns.find(table);
    if (it == m_columns.end())
        it = m_columns.insert(table, Columns(table));
    // The reference points into the cache, so copy the definitions if they must survive a later
    // insert or forget.
    return *it;
}

QHash<QString, TFieldDefs> TSqlDriver::AllColumns()
{
    QHash<QString, TFieldDefs> columns;
    // Reads the catalogue afresh, neither using nor filling the cache behind CachedColumns.
    for (const QString &table : Tables())
        columns.insert(table, Columns(table));
    return columns;
}

TStoredValue TSqlStatement::Stored(int, const TFieldDef *) const
{
    throw EDatabaseError(QStringLiteral("This engine keeps no stored values of a statement"));
}
