#pragma once

#include <QString>
#include <QVariant>
#include <QtGlobal>

// How far one query typed by staff may go, so that no query takes a workstation's memory or
// the server's time and disk. The engine stops it when its time is up; the rows brought to
// the workstation end at either count, and a longer result is cut there.
struct TQueryBounds
{
    int Seconds = 60; // the whole run, its rows read included
    int Rows = 50000;
    // The memory the rows take on the workstation, as HeldBytes counts it.
    qint64 Bytes = 64 * 1024 * 1024;
    // SQLite: the memory the process that runs the query may take at most, the engine's
    // sorts and temporary tables included; past it the query stops.
    qint64 ProcessBytes = 1024LL * 1024 * 1024;
    // One row as the engine hands it over (its values' characters and bytes); on SQLite no
    // value is made larger either. A larger one fails the query, or cuts the result before
    // it.
    qint64 RowBytes = 1024 * 1024;
};

// The memory a value of a result takes on the workstation: its characters at two bytes each,
// or its bytes, and what holds it.
qint64 HeldBytes(const QVariant &value);

// What a row read takes on the workstation (its values and the list that holds them), and
// the size of its values as the engine handed them over (characters, bytes, 8 for others).
struct TQueryRowSize
{
    qint64 Held = 32;
    qint64 Values = 0;
    void Add(const QVariant &value);
};

// Why the rows of a run are not its whole result.
enum class TQueryCut {
    Whole,
    AtRows,        // the rows' bound
    AtMemory,      // the memory the rows may take
    BeforeLargeRow // a row too large to bring follows them
};
// A size as staff read it ("64 KB", "1 MB").
QString QuerySizeText(qint64 bytes);
// The note staff read of a cut result of that many rows; empty when whole.
QString QueryCutNote(TQueryCut cut, int rows, const TQueryBounds &bounds);
// "The query was stopped: it ran longer than … seconds."
QString QueryTimeStopMessage(int seconds);
// "The query was stopped: a row of its result holds more than …."
QString QueryLargeRowStopMessage(qint64 rowBytes);
// "The query was stopped: it needed more than … of this workstation's memory."
QString QueryMemoryStopMessage(qint64 processBytes);
// Whether the query's process holds to ProcessBytes. A build with the address sanitizer
// reserves far more address space at its start than any bound, and maps nothing once one is
// set: there the process runs unbounded.
bool QueryMemoryBounded();

// Counts the rows of one result against its bounds as they are read, wherever they are read:
// from a server's cursor, from the engine of this process, or as the query's own process
// hands them over. Each row is counted before it is kept. The row after the rows' bound is
// read too, and only tells that the result goes on: a result of exactly that many rows is
// whole, and nothing past that row is ever asked of the engine.
class TQueryBoundCount
{
public:
    enum TVerdict {
        Keep,     // the row is the result's
        CutHere,  // the result ends before it; Cut says why
        TooLarge, // it holds more than one row may: the query stops
    };

    explicit TQueryBoundCount(const TQueryBounds &bounds);

    // A row whose values have been made, by what they take.
    TVerdict Count(const TQueryRowSize &size);
    TVerdict Count(const QVariantList &row);
    // A row whose values are not made where it is read (the query's process hands them over
    // as the engine stores them): only the rows' bound is counted there, the others where
    // the values are made.
    TVerdict CountUnmade();
    // How many rows to read next, at most atATime: none past the row after the rows' bound,
    // nor more than the memory left holds of rows as large as the largest so far.
    int Wanted(int atATime) const;

    TQueryCut Cut() const { return m_cut; }
    // The rows kept.
    int Rows() const { return m_rows; }

private:
    bool PastTheRows();

    const int m_mostRows;
    const qint64 m_bytes;
    const qint64 m_rowBytes;
    int m_rows = 0;
    qint64 m_held = 0;
    qint64 m_largest = 1024;
    TQueryCut m_cut = TQueryCut::Whole;
};
