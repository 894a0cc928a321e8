#pragma once

#include "data/engine/fielddef.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// Where a connection's tables live and who the connection is.
struct TConnectionParams
{
    enum class Engine { Sqlite, Postgres };

    Engine Kind = Engine::Sqlite;
    // SQLite: the data folder holding the database file and its lock files.
    QString DataRoot;
    // PostgreSQL: a libpq connection string; empty takes the standard libpq
    // environment and service files. Host, when set, overrides the host.
    QString ConnInfo;
    QString Host;
    // PostgreSQL: the schema holding the practice tables; empty is the default.
    QString Schema;
    // SQLite: the encryption key of the database (empty: not encrypted).
    QByteArray Key;
    // How other workstations see this connection in lock messages.
    QString Holder;
    // A connection that only reads: SQLite opens the file read-only and compiles nothing
    // but reads on it; PostgreSQL makes every transaction of the session read-only.
    bool ReadOnly = false;
};

// What keeps a text from running as one query that only reads, as the engine reads it.
struct TReadingQueryCheck
{
    enum TFault {
        Reads,             // one query that only reads: it may run
        NotAQuery,         // no statement, or not one that starts with SELECT or WITH
        SeveralStatements, // more than one statement
        Writes,            // the statement would change data or the schema
        Refused,           // a command or function that reaches past the practice's rows
    };
    // What a refused word is in the query.
    enum TWordKind { Command, Function, Operator };
    TFault Fault = Reads;
    QString Word; // NotAQuery and Refused: the word at fault, upper case (may be empty)
    TWordKind Kind = Command;
};

// Rows of a finished query kept for decoding later, after the statement that
// read them has been used again.
class TSqlRowSet
{
public:
    virtual ~TSqlRowSet() = default;
    virtual QVariant Value(int row, int column, const TFieldDef &def) const = 0;
};

// A prepared statement with "?" placeholders. Values are decoded according to
// the field definition the caller expects, since each engine stores some kinds
// in its own form (numbers with decimals as scaled integers on SQLite, say).
// A column's value of the row a SQLite statement stands on, as the engine stores it and as
// the field's value is made from it: a text or bytes point into the statement (or wherever
// the value was copied to) and live as long as that row.
struct TStoredValue
{
    enum TType : quint8 { Null, Integer, Float, Text, Blob };
    TType Type = Null;
    qint64 Int = 0;
    double Real = 0;
    const char *Data = nullptr; // Text (UTF-8) and Blob
    qsizetype Size = 0;
};

class TSqlStatement
{
public:
    virtual ~TSqlStatement() = default;

    virtual void Bind(const TSqlParams &params) = 0;
    // Runs the statement; a query is then positioned before its first row.
    virtual void Exec() = 0;
    virtual bool Next() = 0;
    virtual int ColumnCount() const = 0;
    virtual QString ColumnName(int column) const = 0;
    virtual bool IsNull(int column) const = 0;
    virtual qint64 Int64(int column) const = 0;
    virtual QByteArray Bytes(int column) const = 0;
    virtual QVariant Value(int column, const TFieldDef &def) const = 0;
    // The column's definition when it comes straight from a table column.
    virtual std::optional<TFieldDef> OriginField(int column) const = 0;
    // A value of a computed column, decoded by what the engine says it is.
    virtual QVariant NaturalValue(int column) const = 0;
    // SQLite: the column's value as Value (a field of def) or NaturalValue (def nullptr)
    // reads it, to be made into the value elsewhere (SqliteFieldValue, SqliteNaturalValue)
    // by a process that has no statement; no other engine has it.
    virtual TStoredValue Stored(int column, const TFieldDef *def) const;
    virtual qint64 RowsAffected() const = 0;
    // The record number of the row an INSERT made.
    virtual qint64 InsertedRecno() const = 0;
    // The whole result for decoding later, when the engine has fetched it at
    // once; empty when rows are read one at a time. CurrentRow() is the row
    // Next() stands on.
    virtual std::shared_ptr<const TSqlRowSet> TakeRows() { return {}; }
    virtual int CurrentRow() const { return -1; }
    // Ends a run early so the statement can be used again.
    virtual void Reset() = 0;
};

// Everything that differs between the two engines. Portable SQL is written
// above this class; only the answers to "how does this engine do X" live here.
class TSqlDriver
{
public:
    using TProgress = std::function<void(int percent)>;

    static std::unique_ptr<TSqlDriver> Create(const TConnectionParams &params);
    virtual ~TSqlDriver() = default;

    virtual TConnectionParams::Engine Kind() const = 0;
    const TConnectionParams &Params() const { return m_params; }

    static QString QuoteIdentifier(const QString &name);
    QString QuoteTable(const QString &table) const { return QuoteIdentifier(table); }

    // Statements are cached by their text; the returned statement is owned by
    // the driver and stays valid until the driver is destroyed. A statement that
    // is still being read is not handed out twice: a second one is prepared.
    virtual TSqlStatement &Prepare(const QString &sql) = 0;
    // As Prepare, for a statement whose best plan depends on the values it runs with (a
    // sample or a slice of a range the values bound): an engine that turns a prepared
    // statement to one plan for any values after some runs plans this one for each run's.
    virtual TSqlStatement &PrepareForValues(const QString &sql) { return Prepare(sql); }
    // Releases a statement taken from Prepare so it can be handed out again.
    virtual void Release(TSqlStatement &statement) = 0;
    void Execute(const QString &sql, const TSqlParams &params = {});
    // Runs statements without values in order, stopping at the first that fails; a database
    // server gets them all in one round trip.
    virtual void ExecuteEach(const QStringList &statements)
    {
        for (const QString &sql : statements)
            Execute(sql);
    }
    qint64 QueryInt(const QString &sql, const TSqlParams &params = {});
    // Runs the CREATE INDEX statements of a table just filled, in order; an engine may give
    // the builds more memory for the while, as each reads and sorts the whole table.
    virtual void BuildIndexes(const QStringList &definitions) { ExecuteEach(definitions); }
    // The same for a table other connections see, outside any transaction, where the engine
    // can build them beside this connection, several at once, and keep them through a
    // rename. False when it did not: the table's rename builds them.
    virtual bool BuildIndexesAside(const QStringList &) { return false; }

    // Every statement as it is bound for a run, with its values, and the rows the
    // engine has handed back so far: for tools that show or count what the
    // cursors send (none by default).
    using TStatementTrace = std::function<void(const QString &sql, const TSqlParams &params)>;
    void SetStatementTrace(TStatementTrace trace) { m_trace = std::move(trace); }
    void TraceStatement(const QString &sql, const TSqlParams &params) const
    {
        if (m_trace)
            m_trace(sql, params);
    }
    qint64 RowsRead() const { return m_rowsRead; }
    void CountRowsRead(qint64 rows) { m_rowsRead += rows; }

    // Whether a comparison of (key, record number) row values seeks an index on
    // both columns; where it does not, cursors seek the two parts separately.
    virtual bool SeeksRowValues() const = 0;

    // A FROM item over table, named alias, that reads only the rows meeting
    // condition, through the named index, whatever order the query asks for:
    // with a LIMIT a planner may walk the order's index instead and test every
    // row, which costs the whole table when the rows are few or gathered at its
    // end. The condition names its columns after "%1"; its placeholders come
    // before the query's own. Where is the part of it the query's WHERE must
    // hold (empty when the item holds it all).
    struct TIndexedFrom
    {
        QString From;
        QString Where;
    };
    virtual TIndexedFrom IndexedFrom(const QString &table, const QString &alias,
                                     const QString &index, const QString &condition) const = 0;

    // The condition that value is among the rows of an uncorrelated subquery, as the engine
    // best reads it in a cursor's ordered, limited reads: the subquery's rows gathered once,
    // and looked up for the rows the order's index walks.
    virtual QString InSubquery(const QString &value, const QString &subquery) const
    {
        return QStringLiteral("(%1 IN (%2))").arg(value, subquery);
    }

    // Column types.
    virtual QString ColumnType(const TFieldDef &def) const = 0;
    virtual QString KeyColumnType() const = 0;
    virtual QString RecnoColumnDefinition() const = 0;
    // INSERT returning the new record number through InsertedRecno().
    virtual QString InsertSql(const QString &table, const QStringList &quotedColumns) const = 0;
    // Writes new rows given their values: the columns' values of each row in turn, the
    // record number among them. A database server takes them in one stream, all or, refused,
    // none (CopiesRows); an embedded engine, which has no round trips to save, runs one
    // prepared insert a row, which the caller makes whole with a transaction.
    virtual bool CopiesRows() const { return false; }
    virtual void CopyRows(const QString &table, const QStringList &quotedColumns,
                          const TSqlParams &values);
    // New rows of one table given a row at a time, a table of any size: a database server
    // takes them in one stream as they come, so that it takes in the rows sent while the
    // caller makes the next; an embedded engine runs one prepared insert a row. Until
    // Finish the connection runs nothing else. Rows are written all or, on an error or
    // when the stream goes unfinished, none (the caller's transaction is then to be rolled
    // back).
    class TRowStream
    {
    public:
        virtual ~TRowStream() = default;
        // One row: the columns' values in order.
        virtual void Add(const TSqlParams &row) = 0;
        // Whole rows the stream's encoder made (OpenEncodedStream), sent as they are.
        virtual void AddEncoded(const char *rows, qsizetype size);
        virtual void Finish() = 0;
    };
    virtual std::unique_ptr<TRowStream> OpenRowStream(const QString &table,
                                                      const QStringList &quotedColumns);
    // A database server's rows of a table's columns put in its stream's form away from the
    // connection, so that other threads can make the rows a stream then only sends. Holds
    // nothing of the connection's and nothing between rows: it may outlive the connection
    // and be used by several threads at once.
    class TRowEncoder
    {
    public:
        virtual ~TRowEncoder() = default;
        // Appends one row, the columns' values in order, to out.
        virtual void Add(const TSqlParams &row, QByteArray &out) = 0;
    };
    // Only where CopiesRows (the embedded engine inserts row by row); reads the columns'
    // types from the catalogue.
    virtual std::unique_ptr<TRowEncoder> RowEncoder(const QString &table,
                                                    const QStringList &quotedColumns);
    // A stream of new rows of the encoder's table, taken only as the encoder made them.
    virtual std::unique_ptr<TRowStream> OpenEncodedStream(const TRowEncoder &encoder);
    // The largest record number the table ever gave, deleted rows included.
    virtual qint64 RecnoHighWater(const QString &table) = 0;
    // After rows were inserted with explicit record numbers: the next new row
    // gets a number above both the rows' and highWater.
    virtual void ResetRecnoSequence(const QString &table, qint64 highWater = 0) = 0;
    // Takes count new record numbers of the table for rows the caller writes with them, so
    // keys that hold the record number go in with the row. Inside the caller's transaction:
    // on SQLite the numbers follow the highest the table ever gave (one writer at a time),
    // on PostgreSQL they come from the table's sequence.
    virtual QList<qint64> ReserveRecnos(const QString &table, int count) = 0;
    // Sets one column of many rows at once, addressed by record number.
    virtual void UpdateColumnByRecno(const QString &table, const QString &column,
                                     const QList<QPair<qint64, QByteArray>> &values) = 0;

    // Catalogue.
    virtual bool TableExists(const QString &table) = 0;
    virtual QStringList Tables() = 0;
    // Every column of the table with its definition; internal columns
    // (record number, keys) are reported with their names and Binary kind.
    virtual TFieldDefs Columns(const QString &table) = 0;
    // Columns() of every table, in as few statements as the engine can (a database server
    // answers for all tables in one).
    virtual QHash<QString, TFieldDefs> AllColumns();
    // Columns() remembered until ForgetColumns; DDL callers forget what they change.
    const TFieldDefs &CachedColumns(const QString &table);
    // Columns read elsewhere and known to be current (a whole-catalogue read still in date).
    void RememberColumns(const QString &table, const TFieldDefs &columns)
    {
        m_columns.insert(table, columns);
    }
    void ForgetColumns(const QString &table) { m_columns.remove(table); }
    void ForgetAllColumns() { m_columns.clear(); }
    virtual void RenameTable(const QString &from, const QString &to) = 0;
    // Gives the index of table (already renamed) over the quoted columns a new name; where
    // the engine cannot rename an index it is made again under the new name. An index not
    // built yet (a tag made to be built at the rename) is left to the caller's build.
    virtual void RenameIndex(const QString &from, const QString &to, const QString &table,
                             const QString &quotedColumns) = 0;
    virtual void Vacuum(const QString &table) = 0;
    // Tells the planner how many rows a table just filled holds, where the engine plans by
    // what it last counted (a server plans a freshly filled table as nearly empty and scans
    // it whole for every window). Nothing where the engine needs no counts.
    virtual void RefreshStatistics(const QString &) {}

    // Transactions. Nesting is done above with savepoints.
    virtual void Begin() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    // Whether the open transaction has failed, its statements and a server's cursors ended
    // already (an engine that fails a statement without failing its transaction: never).
    virtual bool TransactionFailed() const { return false; }

    // A batch job that commits many chunks in a row (an archiving run, a conversion): an
    // engine may tune this connection for it while it lasts and settle at its end what it
    // put off. Calls nest; only the outermost pair acts. TBatchWrites pairs them, also when
    // the job fails.
    virtual void BeginBatchWrites() {}
    virtual void EndBatchWrites() {}

    // Locks that die with the connection: a table "open" (shared) or "open
    // exclusively", and a record. Locks of one connection never refuse each other.
    virtual bool TryLockTable(const QString &table, bool exclusive) = 0;
    // TryLockTable and a query of one number (select, a SELECT of one value)
    // in one round trip, the lock taken first; empty where the engine has no
    // round trips to save (the caller then does both itself).
    virtual std::optional<bool> TryLockTableReading(const QString &table, bool exclusive,
                                                    const QString &select, const TSqlParams &params,
                                                    qint64 &value)
    {
        Q_UNUSED(table);
        Q_UNUSED(exclusive);
        Q_UNUSED(select);
        Q_UNUSED(params);
        Q_UNUSED(value);
        return std::nullopt;
    }
    virtual void UnlockTable(const QString &table, bool exclusive) = 0;
    virtual bool TryLockRecord(const QString &table, qint64 recno) = 0;
    virtual void UnlockRecord(const QString &table, qint64 recno) = 0;
    // The locks of many records, for a batch job that moves them together: either all are
    // taken (0), or none is kept and the answer is the record refused, whose holder
    // LockHolder then names. UnlockRecords lets go of locks taken so.
    virtual qint64 TryLockRecords(const QString &table, const QList<qint64> &recnos);
    virtual void UnlockRecords(const QString &table, const QList<qint64> &recnos);
    // Who holds the lock (recno 0: the table's exclusive use), as that
    // connection named itself; empty when unknown.
    virtual QString LockHolder(const QString &table, qint64 recno) = 0;
    virtual void SetHolder(const QString &holder) = 0;

    // Whether the text, as this engine reads it, is exactly one SELECT or WITH query that
    // only reads and calls nothing that reaches files, other sessions or the engine's
    // settings. The text is compiled, never run; an engine error (a syntax error) throws.
    virtual TReadingQueryCheck CheckReadingQuery(const QString &sql) = 0;
    // A connection that only reads runs each query typed by staff in a transaction of its
    // own, which is rolled back when its rows are no longer read: BeginReadingQuery comes
    // after its Begin, EndReadingQuery after its Rollback. An engine that can runs the query
    // as a role that may only read the practice's tables, and lets go afterwards of what
    // outlives a rollback (a database server's session locks). BeginReadingQuery answers a
    // function made in the database that the query could still run (through a cast or an
    // operator, whose names a query need not hold), which refuses the query; empty when none.
    // It also makes the transaction read-only and bounds its statements to the time left,
    // as LimitReadingTime does (a negative time leaves them unbounded).
    virtual QString BeginReadingQuery(int millisecondsLeft)
    {
        Q_UNUSED(millisecondsLeft);
        return {};
    }
    virtual void EndReadingQuery() {}
    // The text to run in place of a reading query whose result rows may hold at most
    // rowBytes each (SQLite: a value of at most rowBytes): a larger one fails the query
    // with an error TooLargeForReading tells.
    virtual QString BoundReadingQuery(const QString &sql, qint64 rowBytes)
    {
        Q_UNUSED(rowBytes);
        return sql;
    }
    virtual bool TooLargeForReading(const QString &errorMessage) const
    {
        Q_UNUSED(errorMessage);
        return false;
    }
    // The statements of a reading query run from here on fail once the time left is up;
    // a negative time lifts the bound.
    virtual void LimitReadingTime(int millisecondsLeft) { Q_UNUSED(millisecondsLeft); }
    // Makes the reading query running on this connection fail soon; called from any
    // thread, and harmless when nothing runs.
    virtual void CancelReadingQuery() {}

    // Encryption of the stored data with the key of the connection parameters.
    virtual bool SupportsEncryption() const = 0;
    virtual bool IsEncrypted() = 0;
    // Rewrites the whole database under the new key (empty: plain). Needs the
    // data folder to itself.
    virtual void ChangeKey(const QByteArray &newKey) = 0;

protected:
    // Throws unless the values make whole rows of the columns.
    static void CheckRowWidth(const QString &table, const QStringList &quotedColumns,
                              const TSqlParams &values);

    explicit TSqlDriver(const TConnectionParams &params) : m_params(params) {}
    TConnectionParams m_params;

private:
    QHash<QString, TFieldDefs> m_columns;
    TStatementTrace m_trace;
    qint64 m_rowsRead = 0;
};

// A statement taken from the driver for one run and given back when the lease
// ends, however the run ends.
class TStatementLease
{
public:
    TStatementLease(TSqlDriver &driver, const QString &sql)
        : m_driver(driver), m_statement(driver.Prepare(sql))
    {}
    // Planned for each run's values (TSqlDriver::PrepareForValues).
    struct TForValues
    {
    };
    TStatementLease(TSqlDriver &driver, const QString &sql, TForValues)
        : m_driver(driver), m_statement(driver.PrepareForValues(sql))
    {}
    ~TStatementLease() { m_driver.Release(m_statement); }
    TStatementLease(const TStatementLease &) = delete;
    TStatementLease &operator=(const TStatementLease &) = delete;

    TSqlStatement &operator*() const { return m_statement; }
    TSqlStatement *operator->() const { return &m_statement; }

private:
    TSqlDriver &m_driver;
    TSqlStatement &m_statement;
};

// Internal columns carry names no dictionary field can have.
inline const QString RecnoColumn = QStringLiteral("_RECNO");
inline const QString KeyColumnPrefix = QStringLiteral("_K_");
inline bool IsInternalColumn(const QString &name) { return name.startsWith(u'_'); }
