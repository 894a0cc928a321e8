#include "sqlquery/sqlqueryrun.h"

#include "data/engine/database.h"
#include "data/engine/querycursor.h"
#include "data/engine/querystatement.h"
#include "sqlquery/sqlqueryprocess.h"

#include <QRegularExpression>
#include <QVariant>

#include <climits>
#include <exception>

const QStringList &RefusedSqlWords()
{
    static const QStringList words = {
        QStringLiteral("ALTER"),   QStringLiteral("CREATE"), QStringLiteral("DELETE"),
        QStringLiteral("DROP"),    QStringLiteral("EXECUTE"), QStringLiteral("UPDATE"),
        QStringLiteral("GRANT")};
    return words;
}

QString RefusedSqlWord(const QString &sql)
{
    const QString text = sql.toUpper();
    for (const QString &word : RefusedSqlWords())
        if (text.contains(word))
            return word;
    return {};
}

bool HoldsSeveralStatements(const QString &sql)
{
    bool ended = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c == u'\'' || c == u'"') {
            const qsizetype close = sql.indexOf(c, i + 1);
            if (ended)
                return true;
            if (close < 0)
                return false;
            i = close;
        } else if (c == u'-' && sql.mid(i, 2) == u"--") {
            const qsizetype end = sql.indexOf(u'\n', i);
            if (end < 0)
                return false;
            i = end;
        } else if (c == u'/' && sql.mid(i, 2) == u"/*") {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            if (end < 0)
                return false;
            i = end + 1;
        } else if (c == u';') {
            ended = true;
        } else if (!c.isSpace() && ended) {
            return true;
        }
    }
    return false;
}

QString RefusedCommandMessage(const QString &word)
{
    return QStringLiteral("The SQL command ") + word
           + QStringLiteral(" is not permitted in Quillomar SQL queries.");
}

QString RefusedWordMessage(const QString &word, TReadingQueryCheck::TWordKind kind)
{
    switch (kind) {
    case TReadingQueryCheck::Function:
        return QStringLiteral("The function ") + word
               + QStringLiteral(" is not permitted in Quillomar SQL queries.");
    case TReadingQueryCheck::Operator:
        return QStringLiteral("The operator ") + word
               + QStringLiteral(" is not permitted in Quillomar SQL queries.");
    case TReadingQueryCheck::Command:
        break;
    }
    return RefusedCommandMessage(word);
}

QString ReadingQueryRefusal(const TReadingQueryCheck &check)
{
    switch (check.Fault) {
    case TReadingQueryCheck::Reads:
        return {};
    case TReadingQueryCheck::NotAQuery:
        return QStringLiteral("Only a query that begins with SELECT or WITH can be run in "
                              "Quillomar SQL queries.");
    case TReadingQueryCheck::SeveralStatements:
        return QStringLiteral("Only one SQL statement can be run at a time.");
    case TReadingQueryCheck::Writes:
        return QStringLiteral("Quillomar SQL queries can only read data: this query would "
                              "change it.");
    case TReadingQueryCheck::Refused:
        return RefusedWordMessage(check.Word, check.Kind);
    }
    return {};
}

void RefuseUnlessReading(TSqlDriver &driver, const QString &sql)
{
    const QString refusal = ReadingQueryRefusal(driver.CheckReadingQuery(sql));
    if (!refusal.isEmpty())
        throw ERefusedQuery(refusal, sql);
}

namespace {

TConnectionParams ReadOnly(TConnectionParams params)
{
    params.ReadOnly = true;
    return params;
}

TQueryRowSize MeasureRow(TQueryCursor &cursor, int row)
{
    TQueryRowSize size;
    if (!cursor.GotoRow(row))
        return size;
    for (int i = 0; i < cursor.FieldCount(); ++i)
        size.Add(cursor.FieldValue(i));
    return size;
}

// Drops the rows past the first count: the cursor then reads no further.
void KeepFirstRows(TQueryCursor &cursor, int count)
{
    QList<QVariantList> kept;
    kept.reserve(count);
    for (int r = 0; r < count && cursor.GotoRow(r); ++r) {
        QVariantList row;
        row.reserve(cursor.FieldCount());
        for (int c = 0; c < cursor.FieldCount(); ++c)
            row << cursor.FieldValue(c);
        kept << std::move(row);
    }
    TFieldDefs defs = cursor.FieldDefs();
    cursor.Adopt(std::move(defs), std::move(kept));
}

// A row past its bound met as it was read.
class ERowOverBound : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

// The server's words when a query's temporary files pass the session's bound, and the bound
// they name ("temporary file size exceeds temp_file_limit (1048576kB)").
qint64 TempFileBound(const QString &message)
{
    static const QRegularExpression bound(QStringLiteral("temp_file_limit \\((\\d+)kB\\)"));
    const QRegularExpressionMatch match = bound.match(message);
    return match.hasMatch() ? match.captured(1).toLongLong() * 1024 : -1;
}

int RemainingMilliseconds(const QDeadlineTimer &deadline)
{
    return int(qMin<qint64>(deadline.remainingTime(), INT_MAX));
}

} // namespace

TReadOnlyQueryRun::TReadOnlyQueryRun(const TConnectionParams &params, TWhere where)
    : m_params(ReadOnly(params))
{
    // A connection is opened when the first query runs, on the thread that runs it.
    if (m_params.Kind == TConnectionParams::Engine::Sqlite && where == InItsOwnProcess)
        m_process = std::make_unique<TSqlQueryProcess>(m_params);
}

void TReadOnlyQueryRun::Prepare()
{
    if (m_process)
        m_process->Prepare();
}

qint64 TReadOnlyQueryRun::PeakBytes() const
{
    return m_process ? m_process->PeakBytes() : 0;
}

void TReadOnlyQueryRun::RunInItsProcess(const QString &sql, TQueryCursor &cursor,
                                        const QDeadlineTimer &deadline)
{
    TQueryProcessAnswer answer = m_process->Run(sql, Bounds, m_cancelled, deadline);
    switch (answer.End) {
    case TQueryProcessAnswer::Read:
        m_cut = QueryCutNote(answer.Cut, int(answer.Rows.size()), Bounds);
        cursor.Adopt(std::move(answer.Defs), std::move(answer.Rows));
        return;
    case TQueryProcessAnswer::Refused:
        throw ERefusedQuery(answer.Message, sql);
    case TQueryProcessAnswer::Stopped:
    case TQueryProcessAnswer::AtMemory:
        throw EQueryStopped(answer.Message, sql);
    case TQueryProcessAnswer::Failed:
        throw EDatabaseError(answer.Message, sql);
    case TQueryProcessAnswer::Ended:
        break;
    }
    if (m_cancelled)
        throw EQueryStopped(QStringLiteral("The query was cancelled."), sql);
    if (deadline.hasExpired())
        throw EQueryStopped(QueryTimeStopMessage(Bounds.Seconds), sql);
    if (!answer.Message.isEmpty())
        throw EDatabaseError(answer.Message, sql);
    // Ended by the system, at the memory it may take.
    throw EQueryStopped(QueryMemoryStopMessage(Bounds.ProcessBytes), sql);
}

TReadOnlyQueryRun::~TReadOnlyQueryRun() = default;

TDatabase &TReadOnlyQueryRun::Database()
{
    {
        const std::lock_guard<std::mutex> guard(m_connection);
        if (m_db)
            return *m_db;
    }
    // Opened outside the guard: a Cancel meanwhile is not held up by the server.
    auto opened = std::make_unique<TDatabase>(m_params);
    const std::lock_guard<std::mutex> guard(m_connection);
    if (!m_db)
        m_db = std::move(opened);
    return *m_db;
}

void TReadOnlyQueryRun::Cancel()
{
    m_cancelled = true;
    const std::lock_guard<std::mutex> guard(m_connection);
    if (m_db)
        m_db->Driver().CancelReadingQuery();
}

void TReadOnlyQueryRun::Run(const QString &sql, TQueryCursor &cursor)
{
    cursor.Close();
    m_cut.clear();
    m_cancelled = false;
    const QDeadlineTimer deadline(qint64(qMax(Bounds.Seconds, 1)) * 1000);
    if (m_process) {
        RunInItsProcess(sql, cursor, deadline);
        return;
    }
    TDatabase &db = Database();
    cursor.SetDatabase(&db);
    // Checked as the engine will run it, after the query layer's rewriting.
    TSqlDriver &driver = db.Driver();
    const qint64 rowBytes = Bounds.RowBytes;
    cursor.SetStatementCheck([&driver, rowBytes](const QString &text) {
        RefuseUnlessReading(driver, text);
        return driver.BoundReadingQuery(text, rowBytes);
    });
    std::unique_ptr<TTransaction> transaction;
    std::exception_ptr failure;
    QString stopped;
    try {
        if (db.IsPostgres()) {
            // Checked before its transaction: the server's own reading of what the query
            // reaches needs one of its own. The cursor's check finds it checked.
            RefuseUnlessReading(driver, PrepareQueryStatement(db, sql, {}, {}).Sql);
            transaction = std::make_unique<TTransaction>(db);
            // Read-only before its first query, which fixes its snapshot: it cannot be made
            // read-write again. The query's time is bounded from here on.
            const QString callable = driver.BeginReadingQuery(RemainingMilliseconds(deadline));
            if (!callable.isEmpty())
                throw ERefusedQuery(
                    QStringLiteral("The query was not run: the function %1 made in the "
                                   "database could be run by it through a cast or an operator. "
                                   "An administrator is to take the right to execute it from "
                                   "PUBLIC.")
                        .arg(callable),
                    sql);
        }
        Read(sql, cursor, deadline, db.IsPostgres());
    } catch (const ERefusedQuery &) {
        failure = std::current_exception();
    } catch (const ERowOverBound &) {
        stopped = QueryLargeRowStopMessage(rowBytes);
    } catch (const EDatabaseError &error) {
        // The engine's own words for a stop say nothing to staff; the run knows why.
        if (m_cancelled)
            stopped = QStringLiteral("The query was cancelled.");
        else if (deadline.hasExpired())
            stopped = QueryTimeStopMessage(Bounds.Seconds);
        else if (db.IsPostgres() && error.Message().startsWith(QLatin1String("out of memory")))
            stopped = QStringLiteral("The query was stopped: it needed more memory than the "
                                     "database server gives one query.");
        else if (const qint64 tempBound = TempFileBound(error.Message()); tempBound > 0)
            stopped = QStringLiteral("The query was stopped: it needed more than %1 of "
                                     "temporary files on the server.")
                          .arg(QuerySizeText(tempBound));
        else if (!driver.TooLargeForReading(error.Message()))
            failure = std::current_exception();
        // A row too large to bring cuts the result before it, or stops a query with no row.
        else if (cursor.Active() && cursor.RowCount() > 0)
            m_cut = QueryCutNote(TQueryCut::BeforeLargeRow, cursor.RowCount(), Bounds);
        else
            stopped = QueryLargeRowStopMessage(rowBytes);
    }
    Finish(cursor, std::move(transaction));
    if (failure || !stopped.isEmpty())
        cursor.Close();
    if (failure)
        std::rethrow_exception(failure);
    if (!stopped.isEmpty())
        throw EQueryStopped(stopped, sql);
    cursor.GotoRow(0);
}

void TReadOnlyQueryRun::Read(const QString &sql, TQueryCursor &cursor,
                             const QDeadlineTimer &deadline, bool timeSaid)
{
    TSqlDriver &driver = Database().Driver();
    // Before each statement: the engine stops it when the run's time is up. Said again only
    // every half second, as each saying is a round trip to a server: a statement may then
    // run that much past the bound.
    QDeadlineTimer sayAgain(timeSaid ? 500 : 0);
    const auto timeLeft = [&] {
        if (m_cancelled || deadline.hasExpired())
            throw EDatabaseError(QStringLiteral("The query was stopped."));
        if (!sayAgain.hasExpired())
            return;
        driver.LimitReadingTime(RemainingMilliseconds(deadline));
        sayAgain.setRemainingTime(500);
    };
    TQueryBoundCount count(Bounds);
    timeLeft();
    cursor.Open(sql, count.Wanted(QueryRowsAtATime));
    for (int counted = 0;;) {
        for (; counted < cursor.RowCount(); ++counted) {
            const TQueryBoundCount::TVerdict verdict = count.Count(MeasureRow(cursor, counted));
            if (verdict == TQueryBoundCount::TooLarge)
                throw ERowOverBound(QStringLiteral("A row is past its bound."));
            if (verdict == TQueryBoundCount::CutHere) {
                KeepFirstRows(cursor, counted);
                m_cut = QueryCutNote(count.Cut(), counted, Bounds);
                return;
            }
        }
        if (cursor.AtEnd())
            return;
        timeLeft();
        cursor.FetchMore(count.Wanted(QueryRowsAtATime));
    }
}

void TReadOnlyQueryRun::Finish(TQueryCursor &cursor, std::unique_ptr<TTransaction> transaction)
{
    // The transaction's end closes a server's cursor with it, without a round trip of its
    // own.
    transaction.reset();
    try {
        cursor.StopReading();
    } catch (const EDatabaseError &) {
        // Reading stops all the same.
    }
    std::unique_ptr<TDatabase> dropped;
    {
        const std::lock_guard<std::mutex> guard(m_connection);
        if (!m_db)
            return;
        try {
            m_db->Driver().LimitReadingTime(-1);
            if (m_db->IsPostgres())
                m_db->Driver().EndReadingQuery();
        } catch (const EDatabaseError &) {
            // What the query left on the session goes with the session; the next run opens
            // another.
            cursor.SetDatabase(nullptr);
            dropped = std::move(m_db);
        }
    }
}
