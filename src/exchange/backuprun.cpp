#include "exchange/backuprun.h"

#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "exchange/backuparchive.h"
#include "exchange/backuptablefile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>

namespace {

QTemporaryDir &RequireFolder(QTemporaryDir &folder)
{
    if (!folder.isValid())
        throw EArchiveError(QStringLiteral("Cannot make a temporary folder: %1")
                                .arg(folder.errorString()));
    return folder;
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
    QTemporaryDir folder;
    RequireFolder(folder);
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
            const QString path = QDir(folder.path()).filePath(table.FileName);
            if (fileStarted)
                fileStarted(path);
            WriteTableFile(db, TDatabase::SqlTableName(table.FileName), layout, path, key);
            files << path;
        }
    }
    TJvZlibMultiple archive;
    archive.IgnoreExclusive = true;
    archive.WriteArchive(files, archivePath);
    return int(files.size());
}

TBackupRun::TRestoreReport TBackupRun::Restore(
    TDatabase &db, const QString &practice, const QList<int> &tags, const QString &archivePath,
    TScope scope, const std::function<void(const QString &)> &entryStarted)
{
    QTemporaryDir folder;
    RequireFolder(folder);
    const QString root = QDir(folder.path()).absolutePath();
    QHash<QString, int> wanted;
    for (const TEntryTable &table : EntryTables(practice, tags))
        wanted.insert(table.FileName.toLower(), table.Tag);
    QHash<int, QString> kept;
    TJvZlibMultiple archive;
    archive.OnDecompressingFile = [&](const QString &path, bool &write) {
        if (entryStarted)
            entryStarted(path);
        // Only the practice's own tables, by their whole name: "olddata04.adt" holds
        // "data04.adt" but is another practice's table.
        const QFileInfo info(path);
        const int tag = wanted.value(info.fileName().toLower(), 0);
        write = tag > 0 && info.absolutePath() == root;
        if (write)
            kept.insert(tag, path);
    };
    archive.ExtractArchive(archivePath, root, true, true);

    TRestoreReport report;
    for (const int tag : tags) {
        if (!kept.contains(tag))
            report.Missing << tag;
    }
    // A practice put back without one of its tables mixes two dates: that table keeps
    // today's rows beside yesterday's others (a history saying a payment was posted that
    // the rest no longer holds). An entry whose name was damaged is such a gap.
    if (scope == TScope::WholePractice && !report.Missing.isEmpty()) {
        report.Refused = true;
        return report;
    }
    TTransaction transaction(db);
    for (const int tag : tags) {
        if (!kept.contains(tag))
            continue;
        LoadTableFile(kept.value(tag), db.Params().Key, db,
                      TDatabase::SqlTableName(TableFileName(practice, tag)));
        report.Restored << tag;
    }
    transaction.Commit();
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
