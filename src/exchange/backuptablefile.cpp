#include "exchange/backuptablefile.h"

#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/keyexpression.h"
#include "data/engine/sqldriver.h"
#include "data/engine/sqlitedriver.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>

namespace {

// A slice of rows is kept to about this much: a table of any size is copied through it.
constexpr qint64 SliceBytes = 4 * 1024 * 1024;
constexpr int MaxSliceRows = 4096;

// A table file opened as a database of its own, in a folder that lives as long as it.
class TTableFileDatabase
{
public:
    // The folder is made inside parent (the system's temporary folder when empty).
    TTableFileDatabase(const QByteArray &key, const QString &parent = {})
        : m_folder(parent.isEmpty() ? QDir::tempPath() + QStringLiteral("/quillomar-table-XXXXXX")
                                    : parent + QStringLiteral("/table-XXXXXX"))
    {
        if (!m_folder.isValid())
            throw EDatabaseError(QStringLiteral("Cannot make a temporary folder for a table file"));
        m_params.Kind = TConnectionParams::Engine::Sqlite;
        m_params.DataRoot = m_folder.path();
        m_params.Key = key;
    }
    QString FilePath() const
    {
        return QDir(m_folder.path()).filePath(TSqliteDriver::DatabaseFileName());
    }
    TDatabase &Open()
    {
        m_db = std::make_unique<TDatabase>(m_params);
        return *m_db;
    }
    TDatabase &Database() { return *m_db; }
    // Closes the connection, which folds the engine's journal into the file.
    void Close() { m_db.reset(); }

private:
    QTemporaryDir m_folder;
    TConnectionParams m_params;
    std::unique_ptr<TDatabase> m_db;
};

// About how much memory a value takes while it is held.
qint64 ValueBytes(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QByteArray:
        return 16 + value.toByteArray().size();
    case QMetaType::QString:
        return 16 + 2 * value.toString().size();
    default:
        return 16;
    }
}

// Reads the rows of a query in order a slice at a time, whatever the table's size. On a
// database server the statement's result would otherwise come over whole: the rows come
// from a cursor of the server, held across a commit so it serves a reader that has no
// transaction open too; on SQLite the statement steps through them.
class TSliceReader
{
public:
    TSliceReader(TDatabase &db, const QString &select) : m_db(db)
    {
        if (!db.IsPostgres()) {
            m_statement = &db.Driver().Prepare(select);
            m_statement->Bind({});
            m_statement->Exec();
            return;
        }
        // One name: a connection reads one table at a time, and the cursor is closed after.
        db.Driver().ExecuteEach(
            {QStringLiteral("DECLARE %1 NO SCROLL CURSOR WITH HOLD FOR %2").arg(CursorName, select)});
        m_declared = true;
    }
    ~TSliceReader()
    {
        try {
            Release();
        } catch (...) {
            // A cursor of a transaction that failed went with it; one held ends with the
            // connection.
        }
    }
    TSliceReader(const TSliceReader &) = delete;
    TSliceReader &operator=(const TSliceReader &) = delete;

    // Moves to the next row; false after the last.
    bool Next()
    {
        if (!m_db.IsPostgres())
            return m_statement->Next();
        if (m_statement && m_statement->Next()) {
            ++m_inSlice;
            return true;
        }
        if (m_statement && m_inSlice < m_asked)
            return false; // the last slice was short: the end
        Fetch();
        if (!m_statement->Next())
            return false;
        m_inSlice = 1;
        return true;
    }
    TSqlStatement &Row() { return *m_statement; }
    // The caller's count of the bytes of the row it read, which sizes the next slice.
    void Weigh(qint64 bytes) { m_sliceBytes += bytes; }

    void Release()
    {
        if (m_statement) {
            m_statement->Reset();
            m_db.Driver().Release(*m_statement);
            m_statement = nullptr;
        }
        if (m_declared) {
            m_declared = false;
            m_db.Driver().ExecuteEach({QStringLiteral("CLOSE ") + CursorName});
        }
    }

private:
    void Fetch()
    {
        if (m_statement) {
            // The next slice as many rows as about SliceBytes of the last one's rows, by
            // powers of two (each size is one statement of the connection's).
            const qint64 perRow = qMax<qint64>(1, m_sliceBytes / qMax(1, m_inSlice));
            int rows = 1;
            while (rows < MaxSliceRows && qint64(rows) * 2 * perRow <= SliceBytes)
                rows *= 2;
            m_asked = rows;
            m_statement->Reset();
            m_db.Driver().Release(*m_statement);
            m_statement = nullptr;
        }
        m_sliceBytes = 0;
        m_inSlice = 0;
        m_statement = &m_db.Driver().Prepare(
            QStringLiteral("FETCH FORWARD %1 FROM %2").arg(m_asked).arg(CursorName));
        m_statement->Bind({});
        m_statement->Exec();
    }

    TDatabase &m_db;
    static inline const QString CursorName = QStringLiteral("quil_slice_rows");
    TSqlStatement *m_statement = nullptr; // the driver's
    bool m_declared = false;
    int m_asked = 64; // the first slice, before any row is weighed
    int m_inSlice = 0;
    qint64 m_sliceBytes = 0;
};

// Appends every row of from's table to to's table with its record number, field by field,
// each row with the keys of to's tags worked out as it goes: one pass over the rows, where
// adding each tag afterwards would read and update every row once a tag. No more than a
// slice of rows is held at a time.
void CopyRows(TDatabase &from, const QString &fromTable, TDatabase &to, const QString &toTable,
              const TFieldDefs &fields)
{
    const auto info = to.TableInfo(toTable, true);
    QList<int> rowPlace; // where each read field stands in a row of to's fields
    QStringList columns{TSqlDriver::QuoteIdentifier(RecnoColumn)};
    for (const TFieldDef &def : fields) {
        columns << TSqlDriver::QuoteIdentifier(def.Name);
        rowPlace << info->FieldIndex(def.Name);
    }
    const QString list = columns.join(u',');
    QStringList written = columns;
    for (const TTagInfo &tag : info->Tags)
        written << TSqlDriver::QuoteIdentifier(tag.Column);
    TSliceReader read(from, QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                                .arg(list, TSqlDriver::QuoteIdentifier(fromTable),
                                     TSqlDriver::QuoteIdentifier(RecnoColumn)));
    // A database server takes the rows in one stream, as they are read.
    const auto write = to.Driver().OpenRowStream(toTable, written);
    const TFieldDef recno{RecnoColumn, TFieldKind::Integer};
    QVariantList row(info->Fields.size());
    while (read.Next()) {
        TSqlStatement &statement = read.Row();
        TSqlParams values;
        values.reserve(written.size());
        const qint64 number = statement.Int64(0);
        values.append({number, recno});
        qint64 bytes = 16;
        for (int i = 0; i < fields.size(); ++i) {
            const QVariant value = statement.Value(i + 1, fields[i]);
            bytes += ValueBytes(value);
            values.append({value, fields[i]});
            if (rowPlace[i] >= 0)
                row[rowPlace[i]] = value;
        }
        for (const TTagInfo &tag : info->Tags) {
            QVariant key = tag.Expression->Key(row, number);
            bytes += ValueBytes(key);
            values.append({std::move(key), TFieldDef{tag.Column, TFieldKind::Binary}});
        }
        read.Weigh(bytes);
        write->Add(values);
    }
    write->Finish();
    read.Release();
}

// Makes table on db anew from the layout and the rows of source's table. On a database server
// the rows go into a table of another name whose indexes are built in one pass when it takes
// the table's place, a fraction of keeping them up row by row. SQLite would build them by
// sorting in memory (its temporary files are kept in memory, so that nothing of an encrypted
// practice reaches a plain file), as much memory as the table's keys: there the indexes are
// kept up as the rows go in, within the connection's page cache. tables, where given, are the
// lower-case names of db's tables as the caller read them in its open transaction, kept up
// to date here.
void RebuildTable(TDatabase &source, const QString &sourceTable, const TTableFileLayout &layout,
                  TDatabase &db, const QString &table, qint64 highWater,
                  QSet<QString> *tables)
{
    const bool aside = db.IsPostgres();
    const QString work = aside ? QStringLiteral("quilwork") + table : table;
    const auto exists = [&](const QString &name) {
        return tables ? tables->contains(TDatabase::SqlTableName(name).toLower())
                      : db.TableExists(name);
    };
    // In a caller's transaction no savepoint of its own: the caller's rollback takes back a
    // failure, and SQLite keeps every page a savepoint changes, the whole table here, in
    // memory until it ends.
    std::optional<TTransaction> transaction;
    if (!db.InTransaction())
        transaction.emplace(db);
    if (exists(work)) {
        // SQLite overwrites a dropped table's pages, and the drop runs in a savepoint of the
        // engine's, which keeps each page as it was in memory: emptied first by one statement
        // outside any savepoint, the table leaves nothing to keep.
        if (!aside)
            db.Driver().Execute(QStringLiteral("DELETE FROM %1")
                                    .arg(TSqlDriver::QuoteIdentifier(TDatabase::SqlTableName(work))));
        db.DeleteTable(work);
    }
    db.CreateTable(work, layout.Fields, layout.Tags,
                   aside ? TTagIndexes::AtRename : TTagIndexes::WithTable);
    CopyRows(source, sourceTable, db, TDatabase::SqlTableName(work), layout.Fields);
    if (aside) {
        if (exists(table))
            db.DeleteTable(table);
        db.RenameTable(work, table);
    }
    db.Driver().ResetRecnoSequence(TDatabase::SqlTableName(table), highWater);
    if (tables) {
        tables->remove(TDatabase::SqlTableName(work).toLower());
        tables->insert(TDatabase::SqlTableName(table).toLower());
    }
    if (transaction)
        transaction->Commit();
}

} // namespace

QString TableFileName(const QString &practice, int tag)
{
    return practice + QStringLiteral("%1.adt").arg(tag, 2, 10, QLatin1Char('0'));
}

TTableFileLayout ReadTableFileLayout(TDatabase &db, const QString &table)
{
    TTableFileLayout layout;
    layout.Fields = db.TableInfo(table, true)->Fields;
    layout.Tags = db.IndexDefs(table);
    layout.HighWater = db.Driver().RecnoHighWater(TDatabase::SqlTableName(table));
    return layout;
}

void WriteTableFile(TDatabase &db, const QString &table, const TTableFileLayout &layout,
                    const QString &path, const QByteArray &key, const QString &workFolder)
{
    TTableFileDatabase file(key, workFolder);
    const QString name = TDatabase::SqlTableName(table);
    RebuildTable(db, name, layout, file.Open(), name, layout.HighWater, nullptr);
    file.Close();
    QFile::remove(path);
    if (!QFile::rename(file.FilePath(), path))
        throw EDatabaseError(QStringLiteral("Cannot write the table file %1").arg(path));
}

namespace {

// Replaces table of db by the one table of the table file stored.
void LoadStoredTable(TDatabase &stored, const QString &storedTable, TDatabase &db,
                     const QString &table, QSet<QString> *tables = nullptr)
{
    const TTableFileLayout layout = ReadTableFileLayout(stored, storedTable);
    const QString name = TDatabase::SqlTableName(table);
    qint64 highWater = layout.HighWater;
    if (tables ? tables->contains(name.toLower()) : db.TableExists(name))
        highWater = qMax(highWater, db.Driver().RecnoHighWater(name));
    RebuildTable(stored, storedTable, layout, db, name, highWater, tables);
}

} // namespace

void LoadTableFile(const QString &path, const QByteArray &key, TDatabase &db,
                   const QString &table)
{
    TTableFileDatabase file(key);
    if (!QFile::copy(path, file.FilePath()))
        throw EDatabaseError(QStringLiteral("Cannot read the table file %1").arg(path));
    TDatabase &stored = file.Open();
    const QStringList names = stored.TableNames();
    if (names.size() != 1)
        throw EDatabaseError(QStringLiteral("The table file %1 is damaged").arg(path));
    LoadStoredTable(stored, names.first(), db, table);
}

TTableFile::TTableFile(const QString &path, const QByteArray &key)
    : m_folder(path + QStringLiteral(".open"))
{
    if (!QDir().mkpath(m_folder)
        || !QFile::rename(path, QDir(m_folder).filePath(TSqliteDriver::DatabaseFileName())))
        throw EDatabaseError(QStringLiteral("Cannot read the table file %1").arg(path));
    TConnectionParams params;
    params.Kind = TConnectionParams::Engine::Sqlite;
    params.DataRoot = m_folder;
    params.Key = key;
    m_db = std::make_unique<TDatabase>(params);
}

TTableFile::~TTableFile() = default;

QStringList TTableFile::TableNames()
{
    return m_db->TableNames();
}

TFieldDefs TTableFile::Fields(const QString &table)
{
    return m_db->TableInfo(table, true)->Fields;
}

void TTableFile::LoadInto(TDatabase &db, const QString &storedTable, const QString &table,
                          QSet<QString> *tables)
{
    LoadStoredTable(*m_db, storedTable, db, table, tables);
}

void ReplaceTable(TDatabase &from, const QString &source, TDatabase &db, const QString &table)
{
    LoadStoredTable(from, TDatabase::SqlTableName(source), db, table);
}
