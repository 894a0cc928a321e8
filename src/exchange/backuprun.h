#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TDatabase;
class TTable;

// The backup and restore of a practice's tables, without a window: the window checks the
// folder, holds the other workstations off and shows the progress; these write and read
// the archive.
class TBackupRun
{
public:
    static QString ArchiveFileName() { return QStringLiteral("QuillomarBackup.qbk"); }
    // The archive of a typed folder: trimmed, one trailing separator dropped.
    static QString ArchivePath(const QString &folderText);

    // A practice table in an archive: its number and its table file name ("data04.adt").
    struct TEntryTable
    {
        int Tag = 0;
        QString FileName;
    };
    static QList<TEntryTable> EntryTables(const QString &practice, const QList<int> &tags);

    // Writes the tables of tags that exist into the archive, all read in one snapshot of
    // the data that blocks no writer. fileStarted is told each table file before it is
    // read. An earlier archive of the path stays unless the new one is complete and
    // reads back whole. Returns the number of table files written. Throws EArchiveError or
    // EDatabaseError.
    static int Backup(TDatabase &db, const QString &practice, const QList<int> &tags,
                      const QString &archivePath,
                      const std::function<void(const QString &)> &fileStarted = {});

    // What a restore is asked to bring back: the whole practice, which is taken only from an
    // archive that holds every one of its tables, or the tables a user chose, each taken when
    // the archive holds it.
    enum class TScope { WholePractice, ChosenTables };
    // Why nothing was loaded: a whole practice lacking a table (Missing names it), or an
    // archive holding a table twice or another table's rows under a table's name (Table).
    enum class TRefusal { None, Missing, Twice, NotThatTable };
    struct TRestoreReport
    {
        bool Refused = false;
        TRefusal Refusal = TRefusal::None;
        int Table = 0;
        QList<int> Restored; // in the order asked for
        QList<int> Missing;  // asked for and not in the archive; left as they were
    };
    // Replaces the tables of tags by their entries in the archive, all or nothing: the
    // entries are extracted and checked first (each read whole, a table asked for stored
    // once, each the table its name says by its columns), then loaded in one transaction.
    // Entries of other names, or with a folder, are read and dropped. entryStarted is told
    // each entry as it is extracted. Throws EArchiveError for an archive that cannot be
    // read, or an entry that is no table file.
    static TRestoreReport Restore(TDatabase &db, const QString &practice, const QList<int> &tags,
                                  const QString &archivePath, TScope scope,
                                  const std::function<void(const QString &)> &entryStarted = {});

    // The folder a backup or restore works in is made in the system's temporary folder
    // under this name and a random end; one left by a run that was stopped is removed by
    // the next run.
    static inline const QString WorkFolderPrefix = QStringLiteral("quillomar-backup-");
    // Told the archive's temporary file before any entry is written to it (a test stops the
    // run there).
    static inline std::function<void(const QString &path)> AtArchiveWriting;
};

// Holds tables open exclusively through the engine's exclusive open, giving each its own
// exclusive setting back when released. Not owned: the tables.
class TExclusiveHold
{
public:
    TExclusiveHold() = default;
    ~TExclusiveHold() { Release(); }
    TExclusiveHold(const TExclusiveHold &) = delete;
    TExclusiveHold &operator=(const TExclusiveHold &) = delete;

    // Closes each table and opens it exclusively, in order, keeping it so; stops at the
    // first table another connection holds and returns it (closed, its setting given back),
    // else nullptr. With keep false each table is closed again at once (a test only).
    TTable *Take(const QList<TTable *> &tables, bool keep);
    // Closes the held tables and gives back their settings.
    void Release();

private:
    QList<QPair<TTable *, bool>> m_held;
};
