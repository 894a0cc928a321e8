#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class TTable;

// Reading comma-separated text, and files converted from other practice programs, into one
// practice table, one row per line.

// The values of one import line: separated by commas; a value that begins with a double
// quote runs to its closing quote (a doubled quote inside stands for one); outside quotes a
// blank or control character also ends a value, and blanks around values are skipped. Five
// empty values follow the line's own, so a line may lack up to five trailing values.
QStringList SplitImportLine(const QString &line);

// The phone form of an imported value: "(", ")" and "-" outside quotes removed, the rest
// right-aligned in ten places (cut to its first ten), written "(999)999-9999"; an empty value
// gives the blank phone "(   )   -    ".
QString FormatImportPhone(const QString &value);

// The text stored for a value of a text field, after the name rules of converted files
// (relationship, guarantor type and insurance type codes, phone fields).
QString ImportTextValue(const QString &fieldName, const QString &value);

// The conversion file that names the fields of a file whose first line is data, for the
// table of the given practice table number and the import file; empty when the record kind
// has none. The kind of an address file is read from the file's own name, never from the
// folders above it.
QString ConversionFileName(int tableTag, const QString &importPath);

struct TImportResult
{
    int LinesRead = 0;           // every line counted, skipped ones included
    int RowsWritten = 0;         // rows inserted or existing rows changed in this run
    int ResumedAfterLine = 0;    // a run that went on after an earlier failure: its last line
    QStringList DuplicateMessages; // the duplicate-address messages, in file order
};

// One import of a file into a table of the open practice (the data module's own table, so
// its before-post rules run for each row). The whole file is read and checked before
// anything is written; a file that cannot be imported whole throws EDatabaseError and stores
// nothing. The rows are then written in chunks of whole lines, each in a short transaction
// of its own that also records how far the file got, so that importing the same file again
// after a failure goes on after the last line written.
class TConversionImport
{
public:
    TConversionImport(TTable &target, const QString &path);

    // The fee schedule of imported fee rows (the fee schedule window's import).
    QString FeeScheduleCode;
    // Lines written per transaction.
    int ChunkLines = 250;
    // Told the count of lines read so far, before each line is written.
    std::function<void(int lines)> Progress;

    // Nothing happens (an empty result) for a missing file, or a file whose first line is
    // data when the record kind has no conversion file or it is missing.
    TImportResult Run();

private:
    TTable &m_target; // not owned
    QString m_path;
};

// The table that holds the marks of imports that stopped part-way, for the open practice.
QString ImportMarkTableName();
