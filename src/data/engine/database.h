#pragma once

#include "data/engine/fielddef.h"
#include "data/engine/sqldriver.h"

#include <QHash>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TKeyExpression;
class TWrittenRows;

// An index tag as the engine keeps it: the key of every row is computed from
// the expression and stored in a column of its own, indexed, so ordered reads
// and key searches are plain index seeks on both engines.
struct TTagInfo
{
    TIndexDef Def;
    std::shared_ptr<const TKeyExpression> Expression;
    QString Column; // the key column
};

struct TTableInfo
{
    QString Name; // name in SQL (lower case, no extension)
    TFieldDefs Fields;
    QList<TTagInfo> Tags;
    // The stored fields as every cursor's reads select them (m."F1",m."F2",...): made once
    // with the layout, as a wide table's list costs a cursor more to build than its first read.
    QString FieldsSql;

    int FieldIndex(const QString &name) const; // case-insensitive; -1 when absent
    int TagIndex(const QString &tag) const;    // case-insensitive; -1 when absent
};

using TProgressCallback = std::function<void(int percent)>;

// When the engine indexes of a new table's tags are built. A work table that is filled
// whole before anyone reads it is made with its key columns only: each post writes its keys
// as always, and the indexes are built in one pass when it is renamed into place, which on
// both engines costs a fraction of keeping them up to date row by row.
enum class TTagIndexes { WithTable, AtRename };

// What a copy or restructure could not carry over whole, counted by target
// field: values the field cannot take (left empty) and values it holds only
// in part (texts cut to a shorter field, numbers rounded to fewer decimals).
struct TCarryOverReport
{
    QMap<QString, int> Emptied;
    QMap<QString, int> Shortened;

    bool IsComplete() const { return Emptied.isEmpty() && Shortened.isEmpty(); }
    // One line per field, for the message that tells the user; empty when complete.
    QString Text() const;
};

// One connection to the practice data: the engine behind it, the table
// catalogue, transactions and the table services (create, copy, pack, reindex,
// restructure, encrypt).
class TDatabase
{
public:
    explicit TDatabase(const TConnectionParams &params);
    ~TDatabase();
    TDatabase(const TDatabase &) = delete;
    TDatabase &operator=(const TDatabase &) = delete;

    TSqlDriver &Driver() { return *m_driver; }
    const TConnectionParams &Params() const { return m_driver->Params(); }
    bool IsPostgres() const { return m_driver->Kind() == TConnectionParams::Engine::Postgres; }
    // How this connection is named in other workstations' lock messages.
    void SetHolder(const QString &holder) { m_driver->SetHolder(holder); }

    // "data04.adt", "C:\\Data\\data04.adt" and "DATA04" all name table "data04".
    static QString SqlTableName(const QString &tableName);

    // Transactions nest: an inner one is a savepoint of the outer.
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return m_depth > 0; }
    int TransactionDepth() const { return m_depth; }

    // Layout of a table as stored; reload reads it again from the engine.
    std::shared_ptr<const TTableInfo> TableInfo(const QString &tableName, bool reload = false);
    // For a table's open: its open lock (shared, or exclusive) and its layout
    // as it is now, also after another connection restructured the table or
    // changed its tags: the kept layout while the table's layout stamp has not
    // moved, else read again. The stamp is read with the lock where the engine
    // can. Null when another connection's lock refuses it.
    // While this connection holds the table open already, no other connection can have
    // changed its layout (restructures and tag changes need the table to themselves), so a
    // further open takes the kept layout without a statement, and on the lock it holds.
    std::shared_ptr<const TTableInfo> OpenTableInfo(const QString &tableName, bool exclusive);
    // Lets go of an open's lock; the engine's lock goes with the connection's last open.
    void CloseTableInfo(const QString &tableName, bool exclusive);

    bool TableExists(const QString &tableName);
    QStringList TableNames();
    void CreateTable(const QString &tableName, const TFieldDefs &fields,
                     const TIndexDefs &indexes = {},
                     TTagIndexes built = TTagIndexes::WithTable);
    void CreateTable(const QString &tableName, const QString &definitionText,
                     const TIndexDefs &indexes = {});
    void DeleteTable(const QString &tableName);
    // Appends every row of source to target, field by field where the names
    // match; target gives the rows its own record numbers, or, with keepRecnos,
    // each row keeps the one it has in source (target then holds none of them).
    TCarryOverReport CopyTableContents(const QString &source, const QString &target,
                                       const TProgressCallback &progress = {},
                                       bool keepRecnos = false);
    // Gives the storage of removed rows back; record numbers stay as they are.
    void PackTable(const QString &tableName, const TProgressCallback &progress = {});
    // Drops and rebuilds every tag.
    void ReindexTable(const QString &tableName, const TProgressCallback &progress = {});
    // Brings the table to the given field list: fields it lacks are added empty,
    // fields the list lacks are removed, the rest converted; rows and record
    // numbers are kept. Its tags are dropped (the caller adds the current ones).
    TCarryOverReport RestructureTable(const QString &tableName, const TFieldDefs &fields,
                                      const TProgressCallback &progress = {});

    // A tag name that exists is replaced by the new definition.
    void AddIndex(const QString &tableName, const TIndexDef &index,
                  const TProgressCallback &progress = {});
    void DeleteIndex(const QString &tableName, const QString &tag);
    void DeleteAllIndexes(const QString &tableName);
    TIndexDefs IndexDefs(const QString &tableName);
    // IndexDefs of every table there is, read in a few statements whatever the number of
    // tables. A table whose stored tags do not parse is left out: IndexDefs names the fault.
    QHash<QString, TIndexDefs> AllIndexDefs();
    // Puts a finished work table under a free name in one step, its rows and record numbers
    // kept. Its tags go with it; the indexes of tags made TTagIndexes::AtRename are built
    // here, under the new name. A table without tags gets them from the caller.
    void RenameTable(const QString &from, const QString &to);
    // Builds a finished work table's missing tag indexes before RenameTable, where the
    // engine builds them beside this connection (TSqlDriver::BuildIndexesAside).
    void BuildTagIndexesAside(const QString &tableName);
    // Recomputes the stored keys of rows changed by SQL text run past the tables.
    void RefreshKeys(const QString &tableName, const TProgressCallback &progress = {});

    bool SupportsEncryption() const { return m_driver->SupportsEncryption(); }
    bool IsEncrypted() { return m_driver->IsEncrypted(); }
    // Re-encrypts all stored data under the key (empty: decrypts). Needs the
    // data folder to itself.
    void ChangeKey(const QByteArray &key);

    // Computes every key of the rows in batches; used by tag builds and refreshes.
    void WriteKeys(const TTableInfo &info, const QList<int> &tagIndexes,
                   const TProgressCallback &progress, bool onlyChanged);

private:
    friend class TWrittenRows;

    // A table as one read of the whole catalogue found it, with its layout stamp read
    // before the rest: while the table's stamp has not moved it is still the table's layout.
    struct TStoredLayout
    {
        TFieldDefs Columns;
        TIndexDefs Tags; // as the tag catalogue lists them, key columns not checked
        qint64 Stamp = 0;
    };

    void EnsureCatalogue();
    QHash<QString, TStoredLayout> ReadCatalogue();
    // The layout of columns and catalogue rows; throws when a tag's expression is bad.
    static std::shared_ptr<TTableInfo> MakeTableInfo(const QString &name,
                                                     const TFieldDefs &columns,
                                                     const TIndexDefs &tags);
    void ForgetTable(const QString &name);
    void ForgetAllTables();
    void CheckTable(const QString &name);
    // Every change of a table's columns or tags moves its stamp, inside the
    // change's transaction, so every connection sees that its kept layout is old.
    void TouchLayout(const QString &name);
    qint64 LayoutStamp(const QString &name);
    std::shared_ptr<const TTableInfo> KeptTableInfo(const QString &name, qint64 stamp);

    // This connection's opens of each table, shared and exclusive, by SQL name.
    struct TOpenCount
    {
        int Shared = 0;
        int Exclusive = 0;
    };

    std::unique_ptr<TSqlDriver> m_driver;
    QHash<QString, TOpenCount> m_opens;
    QHash<QString, std::shared_ptr<const TTableInfo>> m_tables;
    // The stamp each kept layout was read under (absent: not checked yet).
    QHash<QString, qint64> m_stamps;
    // Every table's layout from one read (read at the first open of a table, outside
    // transactions), so a start that opens a hundred tables does not read each one's
    // columns and tags; a table is taken from it only while its stamp is the one read.
    std::optional<QHash<QString, TStoredLayout>> m_catalogue;
    int m_depth = 0;
    // A layout changed inside the open transaction: a rollback takes it back.
    bool m_layoutChanged = false;
    // The list of the rows this connection's tables write while it is kept.
    TWrittenRows *m_writtenRows = nullptr; // not owned
};

// Runs a block in a transaction: rolled back unless Commit() was called.
class TTransaction
{
public:
    explicit TTransaction(TDatabase &db) : m_db(db) { m_db.StartTransaction(); }
    ~TTransaction()
    {
        if (!m_done) {
            try {
                m_db.Rollback();
            } catch (...) {
                // The connection is gone; the server discards the transaction.
            }
        }
    }
    void Commit()
    {
        m_done = true;
        m_db.Commit();
    }

private:
    TDatabase &m_db;
    bool m_done = false;
};
