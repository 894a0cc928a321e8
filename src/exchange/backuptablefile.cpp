#include "exchange/backuptablefile.h"

#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/keyexpression.h"
#include "data/engine/sqldriver.h"
#include "data/engine/sqlitedriver.h"
#include "data/engine/worktablelayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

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

// Reads every row of from's table with its record number, field by field, and gives each to
// row with the keys of info's tags worked out as it goes (the columns of WrittenColumns): one
// pass over the rows, where adding each tag afterwards would read and update every row once a
// tag. No more than a slice of rows is held at a time; stop, where given, ends the reading
// between two rows. numbers, where given, reads only the rows whose record numbers lie in it.
struct TRecnoRange
{
    qint64 First = 0;
    qint64 Last = 0; // inclusive
};
void ForEachRow(TDatabase &from, const QString &fromTable, const TTableInfo &info,
                const TFieldDefs &fields, const std::function<void(const TSqlParams &)> &row,
                const std::atomic<bool> *stop = nullptr,
                const std::optional<TRecnoRange> &numbers = std::nullopt)
{
    QList<int> rowPlace; // where each read field stands in a row of info's fields
    QStringList columns{TSqlDriver::QuoteIdentifier(RecnoColumn)};
    for (const TFieldDef &def : fields) {
        columns << TSqlDriver::QuoteIdentifier(def.Name);
        rowPlace << info.FieldIndex(def.Name);
    }
    const QString recnoColumn = TSqlDriver::QuoteIdentifier(RecnoColumn);
    const QString within = numbers ? QStringLiteral(" WHERE %1 BETWEEN %2 AND %3")
                                         .arg(recnoColumn)
                                         .arg(numbers->First)
                                         .arg(numbers->Last)
                                   : QString();
    TSliceReader read(from, QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4")
                                .arg(columns.join(u','), TSqlDriver::QuoteIdentifier(fromTable),
                                     within, recnoColumn));
    const TFieldDef recno{RecnoColumn, TFieldKind::Integer};
    QList<TFieldDef> keyDefs;
    for (const TTagInfo &tag : info.Tags)
        keyDefs.append(TFieldDef{tag.Column, TFieldKind::Binary});
    QVariantList fieldRow(info.Fields.size());
    TSqlParams values;
    values.reserve(1 + fields.size() + info.Tags.size());
    while (read.Next()) {
        if (stop && stop->load(std::memory_order_relaxed))
            return;
        TSqlStatement &statement = read.Row();
        values.clear(); // its capacity is kept
        const qint64 number = statement.Int64(0);
        values.append({number, recno});
        qint64 bytes = 16;
        for (int i = 0; i < fields.size(); ++i) {
            QVariant value = statement.Value(i + 1, fields[i]);
            bytes += ValueBytes(value);
            if (rowPlace[i] >= 0)
                fieldRow[rowPlace[i]] = value;
            values.append({std::move(value), fields[i]});
        }
        for (qsizetype t = 0; t < info.Tags.size(); ++t) {
            QVariant key = info.Tags[t].Expression->Key(fieldRow, number);
            bytes += ValueBytes(key);
            values.append({std::move(key), keyDefs[t]});
        }
        read.Weigh(bytes);
        row(values);
    }
    read.Release();
}

// The columns a row of ForEachRow holds, in order: the record number, the fields, the keys.
QStringList WrittenColumns(const TTableInfo &info, const TFieldDefs &fields)
{
    QStringList columns{TSqlDriver::QuoteIdentifier(RecnoColumn)};
    for (const TFieldDef &def : fields)
        columns << TSqlDriver::QuoteIdentifier(def.Name);
    for (const TTagInfo &tag : info.Tags)
        columns << TSqlDriver::QuoteIdentifier(tag.Column);
    return columns;
}

// Appends every row of from's table to to's table as ForEachRow gives them; a database server
// takes them in one stream, as they are read.
void CopyRows(TDatabase &from, const QString &fromTable, TDatabase &to, const QString &toTable,
              const TFieldDefs &fields)
{
    const auto info = to.TableInfo(toTable, true);
    const auto write = to.Driver().OpenRowStream(toTable, WrittenColumns(*info, fields));
    ForEachRow(from, fromTable, *info, fields, [&](const TSqlParams &row) { write->Add(row); });
    write->Finish();
}

// The table a load of table on db fills, made anew from a layout. On a database server the
// rows go into a table of another name whose indexes are built in one pass when it takes the
// table's place, a fraction of keeping them up row by row. SQLite would build them by sorting
// in memory (its temporary files are kept in memory, so that nothing of an encrypted practice
// reaches a plain file), as much memory as the table's keys: there the indexes are kept up as
// the rows go in, within the connection's page cache. tables, where given, are the lower-case
// names of db's tables as the caller read them in its open transaction, kept up to date here.
class TLoadTarget
{
public:
    TLoadTarget(TDatabase &db, const QString &table, QSet<QString> *tables)
        : m_db(db), m_aside(db.IsPostgres()), m_table(TDatabase::SqlTableName(table)),
          m_work(m_aside ? TDatabase::SqlTableName(QStringLiteral("quilwork") + m_table) : m_table),
          m_tables(tables)
    {
    }
    // The table the rows go into, by its name in SQL.
    const QString &Filled() const { return m_work; }

    void Make(const TTableFileLayout &layout)
    {
        if (Exists(m_work)) {
            // SQLite overwrites a dropped table's pages, and the drop runs in a savepoint of
            // the engine's, which keeps each page as it was in memory: emptied first by one
            // statement outside any savepoint, the table leaves nothing to keep.
            if (!m_aside)
                m_db.Driver().Execute(QStringLiteral("DELETE FROM %1")
                                          .arg(TSqlDriver::QuoteIdentifier(m_work)));
            m_db.DeleteTable(m_work);
        }
        m_db.CreateTable(m_work, layout.Fields, layout.Tags,
                         m_aside ? TTagIndexes::AtRename : TTagIndexes::WithTable);
        if (m_tables)
            m_tables->insert(m_work.toLower());
    }
    // The filled table in the table's place; a new row is numbered above highWater.
    void PutInPlace(qint64 highWater)
    {
        if (m_aside) {
            if (Exists(m_table))
                m_db.DeleteTable(m_table);
            m_db.RenameTable(m_work, m_table);
            ForgetWorkTableLayout(m_db, m_work);
        }
        m_db.Driver().ResetRecnoSequence(m_table, highWater);
        if (m_tables) {
            m_tables->remove(m_work.toLower());
            m_tables->insert(m_table.toLower());
        }
    }

private:
    bool Exists(const QString &name) const
    {
        return m_tables ? m_tables->contains(name.toLower()) : m_db.TableExists(name);
    }

    TDatabase &m_db;
    bool m_aside;
    QString m_table;
    QString m_work;
    QSet<QString> *m_tables;
};

// Makes table on db anew from the layout and the rows of source's table (see TLoadTarget).
void RebuildTable(TDatabase &source, const QString &sourceTable, const TTableFileLayout &layout,
                  TDatabase &db, const QString &table, qint64 highWater,
                  QSet<QString> *tables)
{
    // In a caller's transaction no savepoint of its own: the caller's rollback takes back a
    // failure, and SQLite keeps every page a savepoint changes, the whole table here, in
    // memory until it ends.
    std::optional<TTransaction> transaction;
    if (!db.InTransaction())
        transaction.emplace(db);
    TLoadTarget target(db, table, tables);
    target.Make(layout);
    CopyRows(source, sourceTable, db, target.Filled(), layout.Fields);
    target.PutInPlace(highWater);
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

// The highest record number table ever gave: the stored table's, or the one it replaces'.
qint64 HighWaterOf(const TTableFileLayout &layout, TDatabase &db, const QString &name,
                   QSet<QString> *tables)
{
    qint64 highWater = layout.HighWater;
    if (tables ? tables->contains(name.toLower()) : db.TableExists(name))
        highWater = qMax(highWater, db.Driver().RecnoHighWater(name));
    return highWater;
}

// Replaces table of db by the one table of the table file stored.
void LoadStoredTable(TDatabase &stored, const QString &storedTable, TDatabase &db,
                     const QString &table, QSet<QString> *tables = nullptr)
{
    const TTableFileLayout layout = ReadTableFileLayout(stored, storedTable);
    const QString name = TDatabase::SqlTableName(table);
    RebuildTable(stored, storedTable, layout, db, name, HighWaterOf(layout, db, name, tables),
                 tables);
}

// The rows of table files made ready for a database server's stream on threads of their own,
// table after table, while the caller's connection sends those made before: each table's rows
// are read, their keys worked out and put in the stream's form into files of the work folder,
// which the connection sends as they grow and removes once sent. A large table is read in
// parts, ranges of its record numbers that the two threads make side by side, each thread
// through a connection of its own to the file; the connection sends the parts in order, so
// the rows still go in record number order. The threads keep no more than TTableFile::SpoolAheadBytes
// made and not yet sent, so the work folder holds a bounded part of the practice beside the
// table files.
class TRowSpool
{
public:
    struct TSource
    {
        TDatabase *Stored = nullptr;    // read only by the spool's threads once added
        TConnectionParams StoredParams; // another reader of the same file, for its parts
        QString StoredTable;
        TFieldDefs Fields;
        std::shared_ptr<const TTableInfo> Info; // the table the rows go into
        std::unique_ptr<TSqlDriver::TRowEncoder> Encoder; // used by every part at once
        // The record numbers of each part; none when the table is read whole.
        std::vector<TRecnoRange> Ranges;
        QString Path; // each part's file is this with its number
        std::size_t FirstPart = 0; // its first in the parts, set by Add
    };
    static constexpr qsizetype PieceBytes = 1024 * 1024;

    // The parts go to the threads in turn, so two large tables side by side, or two parts of
    // one, are made at once.
    static constexpr std::size_t Threads = 2;
    static constexpr std::size_t MaxParts = 8;

    // Starts the threads, which make each source's rows as soon as it is added.
    explicit TRowSpool(std::size_t count) : m_sources(count), m_parts(count * MaxParts)
    {
        for (std::size_t first = 0; first < Threads && count > 0; ++first)
            m_threads.emplace_back([this, first] { Run(first); });
    }
    // The next source, in the loads' order.
    void Add(TSource source)
    {
        std::lock_guard lock(m_mutex);
        const std::size_t parts = qMax<std::size_t>(1, source.Ranges.size());
        if (parts > MaxParts)
            throw EDatabaseError(QStringLiteral("A table's rows cannot be read in %1 parts")
                                     .arg(source.Ranges.size()));
        source.FirstPart = m_partCount;
        for (std::size_t number = 0; number < parts; ++number) {
            TPart &part = m_parts[m_partCount++];
            part.Source = m_added;
            part.Number = number;
            part.Path = source.Path + QStringLiteral("-%1").arg(number);
        }
        m_sources[m_added++] = std::move(source);
        m_changed.notify_all();
    }
    ~TRowSpool()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
        for (std::size_t p = 0; p < m_partCount; ++p)
            QFile::remove(m_parts[p].Path);
    }
    TRowSpool(const TRowSpool &) = delete;
    TRowSpool &operator=(const TRowSpool &) = delete;

    // Its threads only read what it holds of the table and its columns.
    const TSqlDriver::TRowEncoder &Encoder(std::size_t index) const
    {
        return *m_sources[index].Encoder;
    }
    // Sends the rows of source index to stream as they are made, part after part, until the
    // last; throws what making them threw. Once it returns the spool no longer reads that
    // source.
    void SendTo(std::size_t index, TSqlDriver::TRowStream &stream)
    {
        const TSource &source = m_sources[index];
        const std::size_t parts = qMax<std::size_t>(1, source.Ranges.size());
        for (std::size_t p = source.FirstPart; p < source.FirstPart + parts; ++p)
            SendPart(p, stream);
    }

private:
    struct TPart
    {
        std::size_t Source = 0;
        std::size_t Number = 0; // within its source
        QString Path;
        qint64 Written = 0; // bytes of its file ready to be read
        bool Done = false;  // whether its rows are all written
    };

    void SendPart(std::size_t p, TSqlDriver::TRowStream &stream)
    {
        QFile in(m_parts[p].Path);
        QByteArray piece;
        qint64 sent = 0;
        {
            std::lock_guard lock(m_mutex);
            m_sending = p;
        }
        m_changed.notify_all();
        for (;;) {
            qint64 ready = 0;
            bool last = false;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] {
                    return (m_error && m_failedAt <= p) || m_parts[p].Written > sent
                           || m_parts[p].Done;
                });
                if (m_error && m_failedAt <= p)
                    std::rethrow_exception(m_error);
                ready = m_parts[p].Written;
                last = m_parts[p].Done;
            }
            if (ready > sent && !in.isOpen() && !in.open(QIODevice::ReadOnly))
                throw EDatabaseError(
                    QStringLiteral("Cannot read the work file %1").arg(in.fileName()));
            while (sent < ready) {
                piece.resize(qMin<qint64>(PieceBytes, ready - sent));
                if (in.read(piece.data(), piece.size()) != piece.size())
                    throw EDatabaseError(
                        QStringLiteral("Cannot read the work file %1").arg(in.fileName()));
                stream.AddEncoded(piece.constData(), piece.size());
                sent += piece.size();
                {
                    std::lock_guard lock(m_mutex);
                    m_unsent -= piece.size();
                }
                m_changed.notify_all();
            }
            if (last && sent == ready)
                break;
        }
        in.close();
        QFile::remove(m_parts[p].Path);
    }

    void Run(std::size_t first)
    {
        std::size_t p = first;
        // The reader of the parts of a source not started on this thread; it goes when the
        // thread moves on to another source.
        std::unique_ptr<TDatabase> own;
        std::size_t ownSource = 0;
        try {
            for (;; p += Threads) {
                {
                    std::unique_lock lock(m_mutex);
                    m_changed.wait(lock, [&] {
                        return m_stop.load() || m_partCount > p || m_added == m_sources.size();
                    });
                    if (m_stop || m_partCount <= p)
                        return;
                }
                const std::size_t source = m_parts[p].Source;
                if (own && ownSource != source)
                    own.reset();
                TDatabase *reader = m_sources[source].Stored;
                if (m_sources[source].FirstPart % Threads != first) {
                    if (!own) {
                        own = std::make_unique<TDatabase>(m_sources[source].StoredParams);
                        ownSource = source;
                    }
                    reader = own.get();
                }
                Make(p, *reader);
                // The part's pages read are not kept beside those of the parts after it: no
                // other part reads them.
                reader->Driver().Execute(QStringLiteral("PRAGMA shrink_memory"));
                std::lock_guard lock(m_mutex);
                if (m_stop)
                    return;
                m_parts[p].Done = true;
                m_changed.notify_all();
            }
        } catch (...) {
            std::lock_guard lock(m_mutex);
            // The first in the loads' order is the one the connection meets.
            if (!m_error || p < m_failedAt) {
                m_error = std::current_exception();
                m_failedAt = p;
            }
            m_changed.notify_all();
        }
    }
    void Make(std::size_t p, TDatabase &reader)
    {
        TPart &part = m_parts[p];
        TSource &source = m_sources[part.Source];
        QFile out(part.Path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            throw EDatabaseError(QStringLiteral("Cannot write the work file %1: %2")
                                     .arg(part.Path, out.errorString()));
        QByteArray piece;
        piece.reserve(PieceBytes + 64 * 1024);
        const auto flush = [&] {
            if (piece.isEmpty())
                return;
            if (out.write(piece) != piece.size())
                throw EDatabaseError(QStringLiteral("Cannot write the work file %1: %2")
                                         .arg(part.Path, out.errorString()));
            {
                std::unique_lock lock(m_mutex);
                part.Written += piece.size();
                m_unsent += piece.size();
                m_changed.notify_all();
                // The connection catches up before more of the practice is put on disk; the
                // part it is sending is never held back.
                m_changed.wait(lock, [&] {
                    return m_stop.load() || m_unsent < TTableFile::SpoolAheadBytes
                           || m_sending == p;
                });
            }
            piece.resize(0);
        };
        TSqlDriver::TRowEncoder &encoder = *source.Encoder;
        ForEachRow(
            reader, source.StoredTable, *source.Info, source.Fields,
            [&](const TSqlParams &row) {
                encoder.Add(row, piece);
                if (piece.size() >= PieceBytes)
                    flush();
            },
            &m_stop,
            source.Ranges.empty() ? std::nullopt
                                  : std::optional<TRecnoRange>(source.Ranges[part.Number]));
        flush();
    }

    // Each filled once, by Add, before a thread reads it; the threads read a part and its
    // source only once m_partCount holds it.
    std::vector<TSource> m_sources;
    std::vector<TPart> m_parts;           // as many as the sources can have: never moved
    std::size_t m_added = 0;
    std::size_t m_partCount = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_sending = 0; // the part the connection sends
    qint64 m_unsent = 0;
    std::atomic<bool> m_stop{false};
    std::exception_ptr m_error;
    std::size_t m_failedAt = 0;
    std::vector<std::thread> m_threads; // last: started once the rest is made
};

// The record numbers of a table split into about equal ranges, one a part of count; none when
// it has no rows.
std::vector<TRecnoRange> RecnoRanges(TDatabase &stored, const QString &table, std::size_t count)
{
    // Each bound a query of its own: the engine finds a lone min or max at an end of the
    // table's rows, where both in one query read them all.
    const auto bound = [&](QLatin1StringView which) {
        return QStringLiteral("(SELECT %1(%2) FROM %3)")
            .arg(which, TSqlDriver::QuoteIdentifier(RecnoColumn),
                 TSqlDriver::QuoteIdentifier(table));
    };
    TStatementLease lease(stored.Driver(), QStringLiteral("SELECT %1, %2")
                                               .arg(bound(QLatin1StringView("min")),
                                                    bound(QLatin1StringView("max"))));
    lease->Bind({});
    lease->Exec();
    if (!lease->Next() || lease->IsNull(0) || lease->IsNull(1))
        return {};
    const qint64 low = lease->Int64(0);
    const quint64 span = quint64(lease->Int64(1) - low) + 1;
    std::vector<TRecnoRange> ranges;
    qint64 first = low;
    for (std::size_t part = 0; part < count; ++part) {
        // The first span % count parts one number longer, so every number falls in one.
        const quint64 length = span / count + (part < span % count ? 1 : 0);
        ranges.push_back({first, first + qint64(length) - 1});
        first += qint64(length);
    }
    return ranges;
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
    : m_folder(path + QStringLiteral(".open")), m_key(key)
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

void TTableFile::LoadAll(TDatabase &db, const QList<TLoad> &loads, QSet<QString> &tables,
                         const QString &workFolder, const std::function<void(qsizetype)> &loaded)
{
    std::optional<TTransaction> transaction;
    if (!db.InTransaction())
        transaction.emplace(db);
    if (!db.Driver().CopiesRows() || loads.isEmpty()) {
        for (qsizetype i = 0; i < loads.size(); ++i) {
            loads[i].File->LoadInto(db, loads[i].StoredTable, loads[i].Table, &tables);
            if (loaded)
                loaded(i);
        }
        if (transaction)
            transaction->Commit();
        return;
    }
    // Every table the rows go into is made first, each table's rows made ready on the spool's
    // threads as soon as it is there, while the next are made and then loaded.
    std::vector<TLoadTarget> targets;
    targets.reserve(std::size_t(loads.size()));
    std::vector<qint64> highWaters;
    TRowSpool spool(std::size_t(loads.size()));
    for (qsizetype i = 0; i < loads.size(); ++i) {
        const TLoad &load = loads[i];
        TDatabase &stored = *load.File->m_db;
        const TTableFileLayout layout = ReadTableFileLayout(stored, load.StoredTable);
        const QString name = TDatabase::SqlTableName(load.Table);
        highWaters.push_back(HighWaterOf(layout, db, name, &tables));
        TLoadTarget &target = targets.emplace_back(db, name, &tables);
        target.Make(layout);
        TRowSpool::TSource source;
        source.Stored = &stored;
        source.StoredParams.Kind = TConnectionParams::Engine::Sqlite;
        source.StoredParams.DataRoot = load.File->m_folder;
        source.StoredParams.Key = load.File->m_key;
        source.StoredTable = load.StoredTable;
        source.Fields = layout.Fields;
        source.Info = db.TableInfo(target.Filled(), true);
        // A large table is made by both threads, a part each in turn.
        const qint64 bytes =
            QFileInfo(QDir(load.File->m_folder).filePath(TSqliteDriver::DatabaseFileName())).size();
        const qint64 parts =
            qBound<qint64>(1, bytes / qMax<qint64>(1, SpoolPartBytes), TRowSpool::MaxParts);
        if (parts > 1)
            source.Ranges = RecnoRanges(stored, load.StoredTable, std::size_t(parts));
        source.Encoder =
            db.Driver().RowEncoder(target.Filled(), WrittenColumns(*source.Info, layout.Fields));
        source.Path = QDir(workFolder).filePath(QStringLiteral("rows-%1").arg(i));
        spool.Add(std::move(source));
    }
    for (qsizetype i = 0; i < loads.size(); ++i) {
        {
            const auto write = db.Driver().OpenEncodedStream(spool.Encoder(std::size_t(i)));
            spool.SendTo(std::size_t(i), *write);
            write->Finish();
        }
        targets[i].PutInPlace(highWaters[i]);
        if (loaded)
            loaded(i);
    }
    if (transaction)
        transaction->Commit();
}

void ReplaceTable(TDatabase &from, const QString &source, TDatabase &db, const QString &table)
{
    LoadStoredTable(from, TDatabase::SqlTableName(source), db, table);
}
