#pragma once

#include "data/engine/sqldriver.h"

#include <QHash>

#include <map>

struct pg_conn;
struct pg_cancel;
typedef unsigned int Oid;

// Client/server mode: the practice tables live in a PostgreSQL database that
// several workstations share. Record and table locks are session-level
// advisory locks, so the server drops them when a workstation's connection dies;
// each session's holder is named in a small table keyed by its server process.
class TPgDriver : public TSqlDriver
{
public:
    explicit TPgDriver(const TConnectionParams &params);
    ~TPgDriver() override;

    TConnectionParams::Engine Kind() const override { return TConnectionParams::Engine::Postgres; }
    TSqlStatement &Prepare(const QString &sql) override;
    TSqlStatement &PrepareForValues(const QString &sql) override;
    void Release(TSqlStatement &statement) override;

    bool SeeksRowValues() const override { return true; }
    TIndexedFrom IndexedFrom(const QString &table, const QString &alias, const QString &index,
                             const QString &condition) const override;
    QString InSubquery(const QString &value, const QString &subquery) const override;
    QString ColumnType(const TFieldDef &def) const override;
    QString KeyColumnType() const override { return QStringLiteral("bytea"); }
    QString RecnoColumnDefinition() const override;
    QString InsertSql(const QString &table, const QStringList &quotedColumns) const override;
    void ExecuteEach(const QStringList &statements) override;
    void BuildIndexes(const QStringList &definitions) override;
    bool BuildIndexesAside(const QStringList &definitions) override;
    bool CopiesRows() const override { return true; }
    void CopyRows(const QString &table, const QStringList &quotedColumns,
                  const TSqlParams &values) override;
    std::unique_ptr<TRowStream> OpenRowStream(const QString &table,
                                              const QStringList &quotedColumns) override;
    std::unique_ptr<TRowEncoder> RowEncoder(const QString &table,
                                            const QStringList &quotedColumns) override;
    std::unique_ptr<TRowStream> OpenEncodedStream(const TRowEncoder &encoder) override;
    qint64 RecnoHighWater(const QString &table) override;
    QList<qint64> ReserveRecnos(const QString &table, int count) override;
    void ResetRecnoSequence(const QString &table, qint64 highWater = 0) override;
    void UpdateColumnByRecno(const QString &table, const QString &column,
                             const QList<QPair<qint64, QByteArray>> &values) override;

    bool TableExists(const QString &table) override;
    QStringList Tables() override;
    TFieldDefs Columns(const QString &table) override;
    QHash<QString, TFieldDefs> AllColumns() override;
    void RenameTable(const QString &from, const QString &to) override;
    void RenameIndex(const QString &from, const QString &to, const QString &table,
                     const QString &quotedColumns) override;
    void Vacuum(const QString &table) override;
    void RefreshStatistics(const QString &table) override;

    void Begin() override;
    void Commit() override;
    void Rollback() override;

    bool TryLockTable(const QString &table, bool exclusive) override;
    std::optional<bool> TryLockTableReading(const QString &table, bool exclusive, const QString &select,
                                            const TSqlParams &params, qint64 &value) override;
    void UnlockTable(const QString &table, bool exclusive) override;
    bool TryLockRecord(const QString &table, qint64 recno) override;
    void UnlockRecord(const QString &table, qint64 recno) override;
    qint64 TryLockRecords(const QString &table, const QList<qint64> &recnos) override;
    void UnlockRecords(const QString &table, const QList<qint64> &recnos) override;
    QString LockHolder(const QString &table, qint64 recno) override;
    void SetHolder(const QString &holder) override;

    TReadingQueryCheck CheckReadingQuery(const QString &sql) override;
    QString BeginReadingQuery(int millisecondsLeft) override;
    void EndReadingQuery() override;
    QString BoundReadingQuery(const QString &sql, qint64 rowBytes) override;
    bool TooLargeForReading(const QString &errorMessage) const override;
    void LimitReadingTime(int millisecondsLeft) override;
    void CancelReadingQuery() override;
    // How often the server of a read-only session looks whether the workstation is still
    // there while a query runs: a query whose workstation has gone ends by then.
    static constexpr int ReadingCheckMilliseconds = 2000;
    // The role a connection that only reads runs staff's queries as; empty when the
    // practice's role may not make or use one (the queries then run as the practice's role).
    QString ReadingRole() const { return m_readingRole; }
    bool TransactionFailed() const override;

    bool SupportsEncryption() const override { return false; }
    bool IsEncrypted() override { return false; }
    void ChangeKey(const QByteArray &newKey) override;

    pg_conn *Handle() const { return m_conn; }
    QString NextStatementName() { return QStringLiteral("q%1").arg(++m_statementCount); }
    // The table and column a result column was read from.
    std::optional<TFieldDef> OriginField(Oid table, int column);
    // Runs a statement without parameters through the simple protocol
    // (utility statements such as VACUUM need it).
    void ExecSimple(const QString &sql);

private:
    struct TDeferredUnlock
    {
        QByteArray Function;
        qint32 Space = 0;
        qint64 Key = 0;
    };

    qint32 LockSpace(const QString &table) const;
    bool TryAdvisory(const char *function, qint32 space, qint64 key);
    void EndTransaction(const QString &sql);
    void Unlock(const char *function, qint32 space, qint64 key);
    void ReleaseDeferredLocks();
    // Lets go of the session's advisory locks of many rows, counted or not.
    void UnlockOnServer(qint32 space, const QList<qint64> &recnos);
    QString ReadLockHolder(const QString &table, qint64 recno);
    // Of the names a query may call, the first the server has a function of that staff may
    // not call; empty when none.
    QString RefusedFunction(const QStringList &names);
    // An operator made in the database that a run of operator characters may name; empty
    // when none.
    QString UserOperator(const QStringList &operators);
    // Of the names a query holds, the first that names a view, a table whose rows a policy
    // filters, or a type that is not plain data of the server's; empty when none.
    QString UnreadableObject(const QStringList &names);
    // The object made in the database that the server's own reading of the query reaches,
    // which refuses it; read is false where the server could not be asked.
    TReadingQueryCheck ReadingReferences(const QString &text, bool &read);
    // Of the query standing in the temporary view quil_checked_query.
    TReadingQueryCheck ReachedObject();
    void SetUpReadingRole();
    void BoundReadingSession();
    QString MakeReadingRole();

    pg_conn *m_conn = nullptr;
    QString m_conninfo; // as connected, for the connections of BuildIndexesAside
    QString m_schema;
    int m_statementCount = 0;
    std::multimap<QString, std::unique_ptr<TSqlStatement>> m_statements;
    TSqlStatement &Take(const QString &sql, bool forValues);
    QHash<QPair<Oid, int>, std::optional<TFieldDef>> m_origins;
    QList<TDeferredUnlock> m_deferredUnlocks;
    // How many times this session holds each record (lock space, record number): a second
    // cursor of the session on a held row takes it without a round trip, and the server's
    // lock goes with the last release, as the session's advisory lock would count it.
    QHash<QPair<qint32, qint64>, int> m_heldRecords;
    // Who held the record this session was last refused, read while it was held.
    QString m_refusedTable;
    qint64 m_refusedRecno = 0;
    QString m_refusedHolder;
    QString m_readingRole;
    // The text whose references were read last, before its transaction began; empty when
    // none (BeginReadingQuery then refuses any function the role may execute).
    QString m_checkedReading;
    pg_cancel *m_cancel = nullptr; // read-only connections: stops the query running
};
