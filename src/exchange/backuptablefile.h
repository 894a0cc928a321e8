#pragma once

#include "data/engine/fielddef.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TDatabase;

// A table file: one practice table as a file of its own (a one-table database of the
// embedded engine, encrypted with the practice data's key when that is encrypted) holding
// every row with its record number, every field, memo and blob byte for byte and the
// table's index tags. Backups hold these; the engine's tables themselves are no files.

// The layout a table file is written with, read once before the rows.
struct TTableFileLayout
{
    TFieldDefs Fields;
    TIndexDefs Tags;
    qint64 HighWater = 0; // the largest record number the table ever gave
};

// "data04.adt": the table file name of table tag of a practice.
QString TableFileName(const QString &practice, int tag);

TTableFileLayout ReadTableFileLayout(TDatabase &db, const QString &table);
// Writes the rows of table into a new table file at path (an existing file is replaced).
// Reads through the caller's connection as it stands, so a caller's snapshot holds. The
// file is made in a folder of its own inside workFolder (the system's temporary folder when
// empty) and then moved to path: a folder beside path moves it without a copy.
void WriteTableFile(TDatabase &db, const QString &table, const TTableFileLayout &layout,
                    const QString &path, const QByteArray &key, const QString &workFolder = {});
// Replaces table of db by the table of the file, rows and record numbers as stored; a new
// row afterwards is numbered above every stored one and every one the table gave before.
// Runs in the caller's transaction when there is one. Throws EDatabaseError when the file
// cannot be read (damaged, or another key).
void LoadTableFile(const QString &path, const QByteArray &key, TDatabase &db,
                   const QString &table);

// A table file opened where it lies, to be looked at before it is loaded. The file is moved
// into a folder of its own beside it (path + ".open"), as the engine opens a database by its
// folder; it goes when the folder does.
class TTableFile
{
public:
    // Throws EDatabaseError when the engine cannot open it: damaged, no table file, or one
    // of another key.
    TTableFile(const QString &path, const QByteArray &key);
    ~TTableFile();
    TTableFile(const TTableFile &) = delete;
    TTableFile &operator=(const TTableFile &) = delete;

    QStringList TableNames();
    TFieldDefs Fields(const QString &storedTable);
    // As LoadTableFile, from the stored table of the file. A caller loading many tables in
    // one transaction may give the lower-case names of db's tables, read once in it
    // (TSqlDriver::Tables) and kept up to date by each load, instead of a lookup of each
    // name a load makes.
    void LoadInto(TDatabase &db, const QString &storedTable, const QString &table,
                  QSet<QString> *tables = nullptr);

    // Loads each file's stored table into its table of db, in order, in the caller's
    // transaction (one of its own when there is none), as LoadInto each would; loaded is told
    // each load's place in the list once its table is in place and its file no longer read.
    // On a database server the files' rows are made ready for its stream on a thread of their
    // own, a few tables ahead of the loads, in files of workFolder: the connection only sends,
    // and while the server builds one table's indexes the next tables' rows are read and their
    // keys worked out. The files are not to be used elsewhere until it returns.
    struct TLoad
    {
        TTableFile *File = nullptr;
        QString StoredTable;
        QString Table;
    };
    static void LoadAll(TDatabase &db, const QList<TLoad> &loads, QSet<QString> &tables,
                        const QString &workFolder,
                        const std::function<void(qsizetype)> &loaded = {});
    // The most bytes of rows LoadAll keeps made ready and not yet sent (a test sets it lower).
    static inline qint64 SpoolAheadBytes = 256 * 1024 * 1024;
    // LoadAll reads a table file in parts of about this size, made side by side (a test sets
    // it lower).
    static inline qint64 SpoolPartBytes = 32 * 1024 * 1024;

private:
    QString m_folder;
    QByteArray m_key; // LoadAll opens a file more than once
    std::unique_ptr<TDatabase> m_db;
};

// Replaces table of db by a copy of table source of another connection, rows and record
// numbers as there; runs in db's transaction when there is one.
void ReplaceTable(TDatabase &from, const QString &source, TDatabase &db, const QString &table);
