#pragma once

#include "data/engine/fielddef.h"

#include <QString>

#include <functional>

class TDatabase;
class TTable;

// Small table and file services of the data module, used by many windows. The
// practice's tables live in the engine, so the "files" of a table name (its data, memo
// and index file) are the engine's table of that name: the folder and extension of a
// name are dropped ("/data/data04" and "DATA04.ADT" name table data04).

// Points a closed table at FileForm's connection and gives it the open handlers of
// FileForm.Firm, so an open never fires calculations or filters before it is positioned.
void SetTableLocation(TTable &table);
// Makes a window's own table component use the same stored table as source: copies the
// table name, then applies SetTableLocation. Index, filter, range, Tag and the other
// handlers stay as the window set them. Does nothing while target is open.
void CloneTableSettings(TTable &target, const TTable &source);
// While it lives, a cursor (one without a read-ahead of its own) reads one row at a time
// instead of the window a walk starts with: for a read whose row alone is kept (an open or a
// change of order followed by a seek, a move to the last row), where the window on a wide
// table costs more than the seek that follows. Later reads take the usual windows again.
class TOneRowReads
{
public:
    explicit TOneRowReads(TTable &cursor);
    ~TOneRowReads();
    TOneRowReads(const TOneRowReads &) = delete;
    TOneRowReads &operator=(const TOneRowReads &) = delete;

private:
    TTable &m_cursor; // not owned
};

// Opens a cursor that its reader moves by key at once, its first row read alone.
void OpenToSeek(TTable &cursor);

// Makes and opens, exclusively and in the given order, the first free table of a numbered
// family of work tables (nameOf(0) to nameOf(99)): a name another workstation holds open, or
// that skip passes over, is not taken; one left behind by a program that stopped is made
// again. Returns the name; throws EDatabaseError (exhausted, unless a make failed) when no
// name is free.
QString CreateNumberedWorkTable(TTable &table, const std::function<QString(int)> &nameOf,
                                const TFieldDefs &fields, const TIndexDef &index,
                                const QString &exhausted,
                                const std::function<bool(const QString &)> &skip = {});
// Closes a table CreateNumberedWorkTable made and deletes it, keeping its name locked from
// the close to the delete so another workstation cannot take the name meanwhile and lose
// its new table to this delete. A failed delete is left to the next run that takes the name.
void DropNumberedWorkTable(TTable &table);

// Moves to physical record number n; false when there is none.
bool GotoRecord(TTable &dataset, qint64 n);
// Reads the current record again.
void ResyncDataSet(TTable &dataset);
// Returns to a remembered record: false for n < 1 (without moving) or when the record
// cannot be reached.
bool GotoRecordNumber(TTable &dataset, qint64 n);

// The name of a practice table in SQL text: the practice name and the table number
// without leading zero ("data12"); it names the stored table for numbers 10 and above.
QString SqlTableName(const TTable &table);

// Deletes the stored table named by base when it exists (FileForm's connection).
void DeleteTableFiles(const QString &base);
void DeleteTableFiles(TDatabase &db, const QString &base);
// Replaces target by a copy of source (rows with their record numbers, index tags);
// nothing when source does not exist or both name the same table.
void CopyTableFiles(const QString &source, const QString &target);
void CopyTableFiles(TDatabase &db, const QString &source, const QString &target);
// Renames source to target; nothing when source does not exist or target does.
void RenameTableFiles(const QString &source, const QString &target);
void RenameTableFiles(TDatabase &db, const QString &source, const QString &target);

// Moves a plain file where a rename may cross file systems: copies source beside target
// under a temporary name, renames the copy over target and deletes source. False when the
// copy or the rename fails; source and any earlier target then stay as they were.
bool MoveFileByCopy(const QString &source, const QString &target);

// Marker files and files of old data formats may come from systems that do not
// keep the case of names; this file system does. The path of the file in the
// folder whose name matches without regard to case, else empty.
QString FindFileAnyCase(const QString &folder, const QString &name);
bool FileExistsAnyCase(const QString &folder, const QString &name);
bool RemoveFileAnyCase(const QString &folder, const QString &name);

// One remembered list sort order (LIST0 to LIST11) of the signed-on employee; 0 when
// nobody is signed on or the employee is not found. Employee keeps its index and record.
int GetEmployeeListSetting(const QString &fieldName);
// Stores it; a failure (the row held elsewhere) is ignored.
void SetEmployeeListSetting(const QString &fieldName, int value);

// The table that answers a report "file" word of the print templates; null for words
// that name none (and for the appointment book's and main window's tables while their
// owners have not set them).
TTable *FindReportFileTable(const QString &word);

// The network form of a data root for server address A: \\server\share\rest becomes
// \\A\share\rest, X:\rest becomes \\A\rest.
QString BuildIpDataRoot(const QString &dataRoot, const QString &address);
// IpDataRoot (the address given with IPADDR=) := the network form of DataRoot.
void BuildIpDataRoot();
// The server named by IPADDR=, before or after BuildIpDataRoot.
QString IpServerAddress();
