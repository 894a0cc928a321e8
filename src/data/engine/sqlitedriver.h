#pragma once

#include "data/engine/sqldriver.h"

#include <QBitArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>

#include <atomic>
#include <functional>
#include <map>
#include <unordered_map>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

// A field's value (of def) or a computed column's from the column's stored value, as a
// statement of the embedded engine makes it (TSqlStatement::Stored).
QVariant SqliteFieldValue(const TStoredValue &stored, const TFieldDef &def);
QVariant SqliteNaturalValue(const TStoredValue &stored);

// The embedded engine: one SQLite database (through SQLCipher, so it can be
// encrypted) in the data folder, with a lock file per table whose byte-range
// locks stand for "table open", "table open exclusively" and "record in edit".
// Open-file-description locks belong to the open file, not the process, so two
// connections in one process refuse each other as two workstations would, and
// the kernel drops them when the holder dies. Every connection also holds a
// mark on a file beside the database, so that one started after the lock
// folder was removed sees that others still lock through the removed files.
class TSqliteDriver : public TSqlDriver
{
public:
    static QString DatabaseFileName() { return QStringLiteral("quillomar.db"); }
    static QString PresenceFileName() { return QStringLiteral("quillomar.db.run"); }
    // Whether the file is one the engine keeps in a data folder that a connection of this
    // process holds: the database, its journals, the run mark, a lock file, or a hard or
    // symbolic link to one. Nothing else may open such a file: closing any descriptor of it
    // drops every POSIX lock the process holds on it, SQLite's own among them. Told by device
    // and inode against the files the connections keep open, and by name in a held folder;
    // never by opening the file.
    static bool HoldsFile(const QString &path);
    // Whether the database file is encrypted, read through the engine: SQLite keeps the
    // descriptor open while other connections of the process hold locks on the file.
    static bool FileIsEncrypted(const QString &fileName);
    // For a process that uses each connection from one thread only, called before any
    // connection is opened: the engine then guards none of its calls of a connection, which
    // costs on every value read. False when it is too late.
    static bool UseConnectionsFromOneThread();
    // The connections this workstation keeps on a data folder for a window of a higher layer
    // (the SQL window's query processes), each holding the folder as a workstation would: a
    // re-key asks them to let go of the folder first, and tells them its new key once done.
    struct TFolderHelpers
    {
        std::function<void(const QString &dataRoot)> Release;
        std::function<void(const QString &dataRoot, const QByteArray &key)> Rekeyed;
    };
    static void SetFolderHelpers(TFolderHelpers helpers);

    explicit TSqliteDriver(const TConnectionParams &params);
    ~TSqliteDriver() override;

    TConnectionParams::Engine Kind() const override { return TConnectionParams::Engine::Sqlite; }
    TSqlStatement &Prepare(const QString &sql) override;
    void Release(TSqlStatement &statement) override;

    bool SeeksRowValues() const override { return false; }
    TIndexedFrom IndexedFrom(const QString &table, const QString &alias, const QString &index,
                             const QString &condition) const override;
    QString ColumnType(const TFieldDef &def) const override;
    QString KeyColumnType() const override { return QStringLiteral("KEY BLOB"); }
    QString RecnoColumnDefinition() const override;
    QString InsertSql(const QString &table, const QStringList &quotedColumns) const override;
    qint64 RecnoHighWater(const QString &table) override;
    QList<qint64> ReserveRecnos(const QString &table, int count) override;
    void ResetRecnoSequence(const QString &table, qint64 highWater = 0) override;
    void UpdateColumnByRecno(const QString &table, const QString &column,
                             const QList<QPair<qint64, QByteArray>> &values) override;

    bool TableExists(const QString &table) override;
    QStringList Tables() override;
    TFieldDefs Columns(const QString &table) override;
    void RenameTable(const QString &from, const QString &to) override;
    void RenameIndex(const QString &from, const QString &to, const QString &table,
                     const QString &quotedColumns) override;
    // Outside any transaction, one index a statement: each sorts its table through
    // temporary files, and a statement of its own holds no page of it in memory after.
    bool BuildIndexesAside(const QStringList &definitions) override;
    void BuildIndexes(const QStringList &definitions) override;
    // A tag's index keeps the name it was made under when its table is renamed: SQLite
    // cannot rename an index, and making it again sorts the whole table in memory (and,
    // for the table it replaces, drops its indexes in the same transaction). So the name
    // says the tag, "<table made>$<TAG>" with "$<n>" after it where that was taken, and
    // the index of a tag is found by the table it is on. Empty when the tag has none. The
    // names found are kept until the schema changes, on any connection.
    QString TagIndex(const QString &table, const QString &tag) const;
    // A name for a new index of tag on table that no index has.
    QString FreeTagIndexName(const QString &table, const QString &tag) const;
    void Vacuum(const QString &table) override;

    void Begin() override;
    void Commit() override;
    void Rollback() override;
    void BeginBatchWrites() override;
    void EndBatchWrites() override;

    bool TryLockTable(const QString &table, bool exclusive) override;
    void UnlockTable(const QString &table, bool exclusive) override;
    bool TryLockRecord(const QString &table, qint64 recno) override;
    void UnlockRecord(const QString &table, qint64 recno) override;
    qint64 TryLockRecords(const QString &table, const QList<qint64> &recnos) override;
    void UnlockRecords(const QString &table, const QList<qint64> &recnos) override;
    QString LockHolder(const QString &table, qint64 recno) override;
    void SetHolder(const QString &holder) override;

    TReadingQueryCheck CheckReadingQuery(const QString &sql) override;
    QString BoundReadingQuery(const QString &sql, qint64 rowBytes) override;
    bool TooLargeForReading(const QString &errorMessage) const override;
    void LimitReadingTime(int millisecondsLeft) override;
    void CancelReadingQuery() override;

    bool SupportsEncryption() const override { return true; }
    bool IsEncrypted() override;
    void ChangeKey(const QByteArray &newKey) override;

    sqlite3 *Handle() const { return m_db; }
    [[noreturn]] void ThrowError(const QString &context, const QString &sql = {}) const;
    // Another workstation's transaction holds the data longer than we wait.
    static QString BusyMessage();

private:
    struct TLockFile
    {
        int Fd = -1;
        QString Path;
        int Shared = 0;
        int Exclusive = 0;
        QHash<qint64, int> Records;
        // Holder slots this connection has claimed, by what they name, and which slots
        // those are (asked at every slot tried: a batch job holds hundreds).
        QHash<qint64, int> Slots;
        QBitArray Claimed;
        // Who held what this connection was last refused (0: the table), read
        // while the refusal stood, for the message that follows it.
        qint64 RefusedWhat = -1;
        QString RefusedHolder;
    };

    void JoinWorkstations();
    void OpenDatabase();
    QString OpenFailure(const QString &fileName, int rc, int osError, const QString &engineMessage,
                        const QByteArray &header) const;
    void CloseDatabase();
    TLockFile &LockFile(const QString &table);
    // Refuses to lock through a lock file that is no longer the one at its path.
    void CheckLockFile(int fd, const QString &path) const;
    bool SetByteLock(int fd, qint64 offset, short type);
    bool ApplyTableLock(TLockFile &file);
    void ClaimHolderSlot(TLockFile &file, qint64 what);
    void ReleaseHolderSlot(TLockFile &file, qint64 what);
    QString SlotHolder(const TLockFile &file, const QList<qint64> &wanted) const;
    void NoteRefusal(TLockFile &file, qint64 what);
    // A record's lock (count 0: not held yet), under the lock file's guard byte.
    bool LockRecordGuarded(TLockFile &file, qint64 recno);
    void UnlockRecordGuarded(TLockFile &file, qint64 recno);
    qint64 PragmaValue(const char *name) const;
    qint64 CacheBytes(qint64 cacheSize) const;
    // The schema's cookie, which every change of the schema moves on; -1 when it cannot be read.
    qint64 SchemaCookie() const;
    // A file this connection keeps open, by its identity, counted for HoldsFile until let go.
    void HoldFile(const QByteArray &identity);
    void ReleaseFile(const QByteArray &identity);
    void SetPragma(const char *name, qint64 value);

    sqlite3 *m_db = nullptr;
    // What the reading guard refused since it was last cleared: it stands on every
    // statement compiled on a read-only connection, and on a checked text on any.
    TReadingQueryCheck m_denied;
    // A read-only connection's query stops when its time is up or it is cancelled (the
    // engine asks between steps of the statement, on the thread that runs it).
    static int ReadingProgress(void *driver);
    QDeadlineTimer m_readingDeadline{QDeadlineTimer::Forever};
    std::atomic<bool> m_readingCancelled{false};
    int m_presenceFd = -1;
    int m_databaseLockFd = -1;
    QString m_databaseLockPath;
    QString m_heldRoot; // the data folder, canonical, while this connection holds it
    QList<QByteArray> m_heldFiles; // the identities HoldFile counted for this connection
    QByteArray m_databaseFile;     // the database file's identity while it is open
    // Found by their text's hash: a table's statements share a long column list, and an
    // ordered look-up compared it through again at every step.
    struct TTextHash
    {
        size_t operator()(const QString &text) const { return qHash(text); }
    };
    std::unordered_multimap<QString, std::unique_ptr<TSqlStatement>, TTextHash> m_statements;
    // TagIndex's names by table and tag (lower case), and the schema cookie they were read under.
    mutable QHash<std::pair<QString, QString>, QString> m_tagIndexes;
    mutable qint64 m_tagIndexesSchema = -1;
    mutable sqlite3_stmt *m_schemaCookie = nullptr;
    QHash<QString, TLockFile> m_lockFiles;
    // Batch writes: how deep they nest, and the settings the outermost found.
    int m_batchDepth = 0;
    qint64 m_savedCacheSize = 0;
    qint64 m_savedCheckpointPages = 0;
};
