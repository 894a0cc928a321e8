#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TDatabase;
struct TCarryOverReport;
class TDbaseTable;
class TField;
class TFileForm;
class TFileFormHost;
class TMaintenanceProgress;
class TTable;

// Practices kept in the two old table formats are converted table by table at start-up.
// Each old table goes into a work table, its rows committed in chunks, and takes its place
// under the practice table's name only when all its rows are in; its old files then move
// into the folder "converted" of the data root, never deleted. A table is due while its old
// file lies in the data root and the database lacks its table, so a run that stopped leaves
// the finished tables in place and the next start converts the rest, never a table twice.

enum class TOldFormat { FoxPro, DBase };

// The folder the old files of converted tables are moved into.
QString ConvertedFolder();
// The kind of a practice's old tables: dBase when its table 2 came with a .mdx index and
// no .cdx one (also after they were moved into the converted folder), else FoxPro.
TOldFormat OldPracticeFormat();
// The file name of table tag's old table ("data04.dbf"; the interface's own report tables
// in the Spanish interface and in report setup).
QString OldTableFileName(int tag, TOldFormat format);
// The tables due for conversion, by number: exists answers whether the database has the
// practice table of that number (it must not create the data set to answer).
QList<int> PendingOldTables(TOldFormat format, const std::function<bool(int)> &exists);

// What the conversion asks of the program around it; without them no progress is shown.
struct TConversionHooks
{
    // The FoxPro conversion window, or the progress window captioned for the dBase
    // conversion; made and shown on first use (not owned).
    std::function<TMaintenanceProgress *(TOldFormat)> Progress;
    // Takes the window Progress showed down again.
    std::function<void(TOldFormat)> Done;
};
void SetConversionHooks(TConversionHooks hooks);

// The folder of the program folder's own database, which holds the interface translations
// and the tables converted from the program folder; and a connection to it, which encrypts
// a data file found without the translation password.
QString ProgramTablesFolder();
std::unique_ptr<TDatabase> ConnectProgramTables();
// Converts the old tables of the program folder (spanish, portugse, demos1, demos2) that its
// database does not hold yet, in their own layout, date-times with their time of day; a table
// that cannot be read is reported by its name and skipped. Answers the tables converted.
QStringList ConvertProgramTables(TFileFormHost &host);

// Converts the program folder's old tables, then the FoxPro tables that are due into the
// dictionary layout (their own fields first, then the plain copy of a rebuild) and sets
// VERSION; connect makes the data module's connection. False (after saying why) when
// another workstation uses the practice; a table that cannot be read is reported by its component name and skipped.
// An engine failure is thrown and leaves the tables not yet finished as they were.
bool ConvertFromFoxPro(TFileForm &data, const std::function<void()> &connect);
// The dBase conversion: asks first (Cancel sets Aborted), then copies each due table field
// by field into the dictionary layout and sets VERSION. False when it did not run through.
bool ConvertFromDBase(TFileForm &data, const std::function<void()> &connect);

// Converts one old table into the practice table of table's number; false (after
// "Problem with " + its component name) when the old table cannot be read. Values that
// could not be carried over are added to carryOver, one line per table and field.
bool ConvertTableToAdt(TFileForm &data, TTable &table, const QString &fileName,
                       TOldFormat format, TMaintenanceProgress *progress,
                       QStringList &carryOver);

// One old value into a field of a new row: a whole number from a fraction is rounded, a
// fraction from a whole number takes the number, a binary field takes a memo's bytes, the
// rest converts as the field converts. Throws EDatabaseError when the field cannot take it.
void CopyOldValue(const TDbaseTable &old, int source, const TField &target);

// How CopyOldRows writes: the rows of a transaction, what becomes of a value its field
// cannot take, and who hears of each row.
struct TOldRowCopy
{
    int ChunkRows = 2000;
    // Counts each value its field cannot take, left empty; without it such a value stops
    // the copy with the field's error.
    TCarryOverReport *Emptied = nullptr;
    // Called with the row being copied (from 1) and the rows in all, deleted ones included.
    std::function<void(qint64 row, qint64 count)> Progress;
};
// Copies every record of the old table into the table target, field by field for the
// fields of the same name (CopyOldValue), the rows committed in chunks of one transaction
// each. An old file's fault (EOldTableError) always stops it.
void CopyOldRows(TDatabase &db, TDbaseTable &old, const QString &target, const TOldRowCopy &how);

// Test seam: called before each table is converted; throwing EDatabaseError there stops
// the run as an engine failure would.
extern std::function<void(const QString &tableName)> ConversionFault;
// Rows written per transaction.
extern int ConversionChunkSize;
