/*
 * Measures the rows of a query result, decides where the result must end, and words the notes and
 * stop messages for staff. Values are summed in a TQueryRowSize, which TQueryBoundCount checks
 * against the bounds before the row is kept. Its verdict tells the reader of the rows to keep, cut
 * or stop, and the recorded cut selects the note.
 */
#include "sqlquery/querybounds.h"

#include <QByteArray>

#include <algorithm>

namespace {

// The characters or bytes of a text or bytes value, looked at where they lie; -1 for others.
qsizetype ValueSize(const QVariant &value)
{
    // The type is checked before the cast because constData is untyped; reading in place spares a
    // copy of a large value.
    switch (value.typeId()) {
    case QMetaType::QString:
        return static_cast<const QString *>(value.constData())->size();
    case QMetaType::QByteArray:
        return static_cast<const QByteArray *>(value.constData())->size();
    default:
        return -1;
    }
}

} // namespace

// Division drops the remainder: 1023 gives "1023 bytes", 1536 gives "1 KB" and 1572864 gives "1
// MB".
QString QuerySizeText(qint64 bytes)
{
    constexpr qint64 Mega = 1024 * 1024;
    if (bytes >= Mega)
        return QStringLiteral("%1 MB").arg(bytes / Mega);
    if (bytes >= 1024)
        return QStringLiteral("%1 KB").arg(bytes / 1024);
    return QStringLiteral("%1 bytes").arg(bytes);
}

// A text of 10 characters adds 32 + 24 + 20 = 76 to Held and 10 to Values; 10 raw bytes add 66 and
// 10; a number or null adds 32 and 8.
void TQueryRowSize::Add(const QVariant &value)
{
    // A value's own share and the heap block of its text or bytes, as Qt keeps them.
    constexpr qint64 Share = 32;
    const qsizetype size = ValueSize(value);
    if (size < 0) {
        Held += Share;
        Values += 8;
        return;
    }
    Held += Share + 24 + size * (value.typeId() == QMetaType::QString ? qint64(sizeof(QChar)) : 1);
    Values += size;
}

qint64 HeldBytes(const QVariant &value)
{
    TQueryRowSize size;
    size.Add(value);
    // The row's own starting share is taken off again, so a number alone counts as 32, not 64.
    return size.Held - TQueryRowSize().Held;
}

QString QueryCutNote(TQueryCut cut, int rows, const TQueryBounds &bounds)
{
    switch (cut) {
    case TQueryCut::Whole:
        break;
    case TQueryCut::AtRows:
        return QStringLiteral("Only the first %1 rows of the result are shown.").arg(rows);
    case TQueryCut::AtMemory:
        return QStringLiteral("Only the first %1 rows of the result are shown: with more they "
                              "would take more than %2 of this workstation's memory.")
            .arg(rows)
            .arg(QuerySizeText(bounds.Bytes));
    case TQueryCut::BeforeLargeRow:
        return QStringLiteral("Only the first %1 rows of the result are shown: a row after them "
                              "holds more than %2.")
            .arg(rows)
            .arg(QuerySizeText(bounds.RowBytes));
    }
    return {};
}

QString QueryTimeStopMessage(int seconds)
{
    // Zero and negative limits also read as 1 second, matching the least time a query is given
    // when it runs.
    return seconds > 1 ? QStringLiteral("The query was stopped: it ran longer than %1 seconds.")
                             .arg(seconds)
                       : QStringLiteral("The query was stopped: it ran longer than 1 second.");
}

QString QueryLargeRowStopMessage(qint64 rowBytes)
{
    return QStringLiteral("The query was stopped: a row of its result holds more than %1.")
        .arg(QuerySizeText(rowBytes));
}

QString QueryMemoryStopMessage(qint64 processBytes)
{
    return QStringLiteral("The query was stopped: it needed more than %1 MB of this "
                          "workstation's memory.")
        .arg(processBytes / (1024 * 1024));
}

// Row count and row size are raised to at least 1. The memory bound needs no such floor, since the
// first row is kept whatever it takes.
TQueryBoundCount::TQueryBoundCount(const TQueryBounds &bounds)
    : m_mostRows(qMax(bounds.Rows, 1)), m_bytes(bounds.Bytes),
      m_rowBytes(qMax<qint64>(bounds.RowBytes, 1))
{}

// Once set, a cut stays, with its first reason. With a bound of 3 rows, the fourth call records
// AtRows.
bool TQueryBoundCount::PastTheRows()
{
    if (m_cut == TQueryCut::Whole && m_rows >= m_mostRows)
        m_cut = TQueryCut::AtRows;
    return m_cut != TQueryCut::Whole;
}

TQueryBoundCount::TVerdict TQueryBoundCount::Count(const TQueryRowSize &size)
{
    // A row past the rows' bound is not shown, whatever it holds.
    if (PastTheRows())
        return CutHere;
    // Tested after the rows' bound, so an oversized row beyond that bound cuts the result instead
    // of failing the query. This verdict records no cut; the caller has to end the query.
    if (size.Values > m_rowBytes)
        return TooLarge;
    // The first row is shown whatever it takes: a result is never cut to nothing.
    if (m_rows > 0 && m_held + size.Held > m_bytes) {
        // Recording the cut also keeps out a later, smaller row that would still fit.
        m_cut = TQueryCut::AtMemory;
        return CutHere;
    }
    ++m_rows;
    m_held += size.Held;
    m_largest = qMax(m_largest, size.Held);
    return Keep;
}

TQueryBoundCount::TVerdict TQueryBoundCount::Count(const QVariantList &row)
{
    TQueryRowSize size;
    for (const QVariant &value : row)
        size.Add(value);
    return Count(size);
}

// Adds nothing to the memory held, so the only cut that can arise from these calls is AtRows.
TQueryBoundCount::TVerdict TQueryBoundCount::CountUnmade()
{
    if (PastTheRows())
        return CutHere;
    ++m_rows;
    return Keep;
}

// With a bound of 50000 rows and 49990 kept, at most 11 more are asked for, the last only to show
// that the result goes on. With 1 MB left and a largest row of 256 KB, the answer is 4. It is at
// least 1, even when a huge first row has made the remaining memory negative. The largest row
// starts at 1024 and only grows, so the division is never by zero.
int TQueryBoundCount::Wanted(int atATime) const
{
    const qint64 most = qMax<qint64>(qMin<qint64>(atATime, qint64(m_mostRows) + 1 - m_rows), 1);
    return int(std::clamp<qint64>((m_bytes - m_held) / m_largest, 1, most));
}

// Settled at compile time. The __has_feature test is nested because a compiler lacking it could
// not parse the call within the same condition.
bool QueryMemoryBounded()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}
