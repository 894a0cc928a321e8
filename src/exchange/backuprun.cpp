#include "exchange/backuprun.h"

#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/sqldriver.h"
#include "data/engine/table.h"
#include "data/engine/wholetransaction.h"
#include "data/schemadictionary.h"
#include "data/schemawriter.h"
#include "exchange/backuparchive.h"
#include "exchange/backuptablefile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstring>

#include <map>
#include <optional>

#include <sys/file.h>

namespace {

// A run's folder holds a copy of every table it carries: the size of the practice. The run
// holds a lock on a file in it while it lasts, and the kernel lets go of it however the run
// ends, so the next run can tell a folder left behind from one in use.
const QString HeldFileName = QStringLiteral(".held");

void RemoveLeftWorkFolders()
{
    const QFileInfoList found = QDir(QDir::tempPath())
                                    .entryInfoList({TBackupRun::WorkFolderPrefix + u'*'},
                                                   QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo &info : found) {
        QFile held(QDir(info.absoluteFilePath()).filePath(HeldFileName));
        // One without its file is being made, or is not ours.
        if (!held.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
            continue;
        if (::flock(held.handle(), LOCK_EX | LOCK_NB) == 0)
            QDir(info.absoluteFilePath()).removeRecursively();
    }
}

class TWorkFolder
{
public:
    TWorkFolder() : m_folder((RemoveLeftWorkFolders(), QDir::tempPath() + u'/'
                                                           + TBackupRun::WorkFolderPrefix
                                                           + QStringLiteral("XXXXXX")))
    {
        if (!m_folder.isValid())
            throw EArchiveError(QStringLiteral("Cannot make a temporary folder: %1")
                                    .arg(m_folder.errorString()));
        m_held.setFileName(QDir(m_folder.path()).filePath(HeldFileName));
        if (!m_held.open(QIODevice::ReadWrite) || ::flock(m_held.handle(), LOCK_EX | LOCK_NB) != 0)
            throw EArchiveError(QStringLiteral("Cannot make a temporary folder: %1")
                                    .arg(m_held.errorString()));
    }
    QString Path() const { return QDir(m_folder.path()).absolutePath(); }
    QString FilePath(const QString &name) const { return QDir(m_folder.path()).filePath(name); }

private:
    QTemporaryDir m_folder;
    QFile m_held; // closed before the folder goes
};

QString NotATableFile(const QString &entry)
{
    return QStringLiteral("The entry %1 of the backup archive is not a table file this practice "
                          "can read: it is damaged, was made by another program, or was "
                          "written under another data key.")
        .arg(entry);
}

// Whether the first bytes of an entry can start a table file of the size it states, told
// before more of it is written: a plain file starts with the engine's header, whose page
// size and count give its length; an encrypted one is the cipher's output, which no
// compression shrinks, so it states little more than its stream. An archive cannot have
// a gigabyte of anything else written out of a megabyte.
bool CouldBeTableFile(QByteArrayView start, qint64 size, qint64 compressed, bool encrypted)
{
    if (encrypted)
        return size <= compressed + compressed / 4 + 65536;
    constexpr char Magic[] = "SQLite format 3";
    if (start.size() < 100 || memcmp(start.data(), Magic, sizeof Magic) != 0)
        return false;
    const quint16 stored = qFromBigEndian<quint16>(start.data() + 16);
    const qint64 pageSize = stored == 1 ? 65536 : stored;
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        return false;
    const quint32 pages = qFromBigEndian<quint32>(start.data() + 28);
    // The page count holds while the file's change counter matches the one it was kept at.
    const bool counted = qFromBigEndian<quint32>(start.data() + 24)
                         == qFromBigEndian<quint32>(start.data() + 92);
    if (counted && pages > 0)
        return pages * pageSize == size;
    return size % pageSize == 0;
}

// Whether a stored table is the practice table tag: stored under its name, with columns
// that are its fields, of their kinds. An older layout may lack fields added since and hold
// others at other widths; another table's rows hold fields of their own.
bool IsTheTable(int tag, const QString &expected, const QString &stored, const TFieldDefs &fields)
{
    if (stored.compare(expected, Qt::CaseInsensitive) != 0)
        return false;
    if (tag < 1 || tag > TableCount)
        return true;
    QHash<QString, TFieldKind> kinds;
    for (const TFieldDef &def : TableFieldDefs(tag))
        kinds.insert(def.Name.toUpper(), def.Kind);
    for (const TFieldDef &def : fields) {
        const auto it = kinds.constFind(def.Name.toUpper());
        if (it == kinds.constEnd() || *it != def.Kind)
            return false;
    }
    return true;
}

// A read transaction over db: every read in it sees the data of one moment, and writers
// of other workstations go on meanwhile. The engine's own transactions take the write lock
// at once, which would hold every other workstation up for the whole backup.
class TSnapshot
{
public:
    explicit TSnapshot(TDatabase &db) : m_db(db)
    {
        if (db.InTransaction())
            throw EDatabaseError(QStringLiteral("A backup cannot run inside a transaction"));
        db.Driver().Execute(db.IsPostgres()
                                ? QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")
                                : QStringLiteral("BEGIN DEFERRED"));
    }
    ~TSnapshot()
    {
        try {
            m_db.Driver().Execute(QStringLiteral("ROLLBACK"));
        } catch (...) {
            // a read transaction has nothing to keep; the connection ends it when it goes
        }
    }

private:
    TDatabase &m_db;
};

} // namespace

QString TBackupRun::ArchivePath(const QString &folderText)
{
    QString folder = folderText.trimmed();
    if (folder.endsWith(u'/') || folder.endsWith(u'\\'))
        folder.chop(1);
    return folder + u'/' + ArchiveFileName();
}

QList<TBackupRun::TEntryTable> TBackupRun::EntryTables(const QString &practice,
                                                       const QList<int> &tags)
{
    QList<TEntryTable> tables;
    for (const int tag : tags)
        tables.append({tag, TableFileName(practice, tag)});
    return tables;
}

int TBackupRun::Backup(TDatabase &db, const QString &practice, const QList<int> &tags,
                        const QString &archivePath,
                        const std::function<void(const QString &)> &fileStarted)
{
    TWorkFolder folder;
    const QByteArray key = db.Params().Key;
    QList<QPair<TEntryTable, TTableFileLayout>> tables;
    for (const TEntryTable &table : EntryTables(practice, tags)) {
        const QString name = TDatabase::SqlTableName(table.FileName);
        if (db.TableExists(name))
            tables.append({table, ReadTableFileLayout(db, name)});
    }
    QStringList files;
    {
        TSnapshot snapshot(db);
        for (const auto &[table, layout] : tables) {
            const QString path = folder.FilePath(table.FileName);
            if (fileStarted)
                fileStarted(path);
            WriteTableFile(db, TDatabase::SqlTableName(table.FileName), layout, path, key,
                           folder.Path());
            files << path;
        }
    }
    TJvZlibMultiple archive;
    archive.IgnoreExclusive = true;
    archive.BeforeArchiveWritten = AtArchiveWriting;
    archive.WriteArchive(files, archivePath);
    return int(files.size());
}

TBackupRun::TRestoreReport TBackupRun::Restore(
    TDatabase &db, const QString &practice, const QList<int> &tags, const QString &archivePath,
    TScope scope, const std::function<void(const QString &)> &entryStarted)
{
    TWorkFolder folder;
    const QString root = folder.Path();
    QHash<QString, int> wanted;
    for (const TEntryTable &table : EntryTables(practice, tags))
        wanted.insert(table.FileName.toLower(), table.Tag);
    QHash<int, QString> kept;
    TRestoreReport report;
    TJvZlibMultiple archive;
    archive.OnDecompressingFile = [&](const QString &path, bool &write) {
        if (entryStarted)
            entryStarted(path);
        // Only the practice's own tables, by their whole name: "olddata04.adt" holds
        // "data04.adt" but is another practice's table.
        const QFileInfo info(path);
        const int tag = wanted.value(info.fileName().toLower(), 0);
        write = tag > 0 && info.absolutePath() == root;
        // A table stored twice is one no one can tell the right rows of.
        if (write && kept.contains(tag)) {
            write = false;
            if (report.Refusal == TRefusal::None) {
                report.Refusal = TRefusal::Twice;
                report.Table = tag;
            }
        }
        if (write)
            kept.insert(tag, path);
    };
    const bool encrypted = !db.Params().Key.isEmpty();
    archive.CheckEntryStart = [&](const QString &path, qint64 size, qint64 compressed,
                                  QByteArrayView start) {
        return CouldBeTableFile(start, size, compressed, encrypted)
                   ? QString()
                   : NotATableFile(QFileInfo(path).fileName());
    };
    archive.ExtractArchive(archivePath, root, true, true);

    for (const int tag : tags) {
        if (!kept.contains(tag))
            report.Missing << tag;
    }
    // A practice put back without one of its tables mixes two dates: that table keeps
    // today's rows beside yesterday's others (a history saying a payment was posted that
    // the rest no longer holds). An entry whose name was damaged is such a gap (and may
    // name another table a second time: the gap is what the user can act on).
    if (scope == TScope::WholePractice && !report.Missing.isEmpty()) {
        report.Refused = true;
        report.Refusal = TRefusal::Missing;
        report.Table = 0;
        return report;
    }
    if (report.Refusal != TRefusal::None) {
        report.Refused = true;
        return report;
    }
    // Each entry is the table its name says before any is loaded: another table's rows
    // under the bills' name would leave a practice no window can read.
    std::map<int, std::pair<std::unique_ptr<TTableFile>, QString>> files;
    for (const int tag : tags) {
        if (!kept.contains(tag))
            continue;
        const QString entry = QFileInfo(kept.value(tag)).fileName();
        const QString name = TDatabase::SqlTableName(TableFileName(practice, tag));
        auto file = std::unique_ptr<TTableFile>();
        QString stored;
        TFieldDefs fields;
        try {
            file = std::make_unique<TTableFile>(kept.value(tag), db.Params().Key);
            const QStringList names = file->TableNames();
            if (names.size() != 1)
                throw EArchiveError(NotATableFile(entry));
            stored = names.first();
            fields = file->Fields(stored);
        } catch (const EDatabaseError &) {
            throw EArchiveError(NotATableFile(entry));
        }
        if (!IsTheTable(tag, name, stored, fields)) {
            report.Refused = true;
            report.Refusal = TRefusal::NotThatTable;
            report.Table = tag;
            return report;
        }
        files.emplace(tag, std::pair{std::move(file), stored});
    }
    // On a database server every statement is a round trip. A failure anywhere undoes the
    // whole restore, so the levels inside need no savepoints there (SQLite keeps its own);
    // the tables there are read once, not looked up by each table's load.
    std::optional<TTransaction> transaction;
    std::optional<TWholeTransaction> whole;
    if (db.IsPostgres())
        whole.emplace(db);
    else
        transaction.emplace(db);
    QSet<QString> tables;
    for (const QString &name : db.Driver().Tables())
        tables.insert(name.toLower());
    QList<TTableFile::TLoad> loads;
    QList<int> loadTags;
    for (const int tag : tags) {
        const auto it = files.find(tag);
        if (it == files.end())
            continue;
        loads.append({it->second.first.get(), it->second.second,
                      TDatabase::SqlTableName(TableFileName(practice, tag))});
        loadTags << tag;
    }
    TTableFile::LoadAll(db, loads, tables, root, [&](qsizetype i) {
        // Its connection's page cache goes with it, not kept to the end beside the others'.
        files.at(loadTags[i]).first.reset();
        report.Restored << loadTags[i];
    });
    if (whole)
        whole->Commit();
    else
        transaction->Commit();
    return report;
}

TTable *TExclusiveHold::Take(const QList<TTable *> &tables, bool keep)
{
    for (TTable *table : tables) {
        const bool exclusive = table->Exclusive();
        table->Close();
        table->SetExclusive(true);
        try {
            table->Open();
        } catch (const EDatabaseError &) {
            table->Close();
            table->SetExclusive(exclusive);
            return table;
        }
        if (keep) {
            m_held.append({table, exclusive});
        } else {
            table->Close();
            table->SetExclusive(exclusive);
        }
    }
    return nullptr;
}

void TExclusiveHold::Release()
{
    for (const auto &[table, exclusive] : m_held) {
        table->Close();
        table->SetExclusive(exclusive);
    }
    m_held.clear();
}
