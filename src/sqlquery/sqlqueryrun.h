#pragma once

#include "data/engine/errors.h"
#include "data/engine/sqldriver.h"
#include "sqlquery/querybounds.h"

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <memory>
#include <mutex>

class TDatabase;
class TQueryCursor;
class TSqlQueryProcess;
class TTransaction;
struct TConnectionParams;

// The words a query typed by a user may not hold, tested in this order.
const QStringList &RefusedSqlWords();
// The first refused word the text holds anywhere (in any word, comment or literal alike);
// empty when none.
QString RefusedSqlWord(const QString &sql);
// Whether the text holds more than one statement (a ";" outside literals and comments
// followed by more than blanks and comments).
bool HoldsSeveralStatements(const QString &sql);

// "The SQL command <word> is not permitted in Quillomar SQL queries."
QString RefusedCommandMessage(const QString &word);
// The same of a function or an operator, named as what it is.
QString RefusedWordMessage(const QString &word, TReadingQueryCheck::TWordKind kind);
// What staff are told of a text the engine would not run as one query that only reads;
// empty when it may run.
QString ReadingQueryRefusal(const TReadingQueryCheck &check);
// Throws ERefusedQuery, with what staff are told, unless the engine reads the text (as it
// will run it, after the query layer's rewriting) as one query that only reads.
void RefuseUnlessReading(TSqlDriver &driver, const QString &sql);

// A text refused before it ran; the message is the system's own, for staff.
class ERefusedQuery : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

// The rows a run reads from a server's cursor at a time, at most.
constexpr int QueryRowsAtATime = 200;

// A query stopped before its end (its time was up, it was cancelled, a row was too large);
// the message is the system's own, for staff.
class EQueryStopped : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

// Runs the queries a user types over the practice's tables on a connection of its own that
// cannot change anything. Only a text the engine reads as exactly one SELECT or WITH query
// that only reads runs, and it calls nothing that reaches files, other sessions or the
// engine's settings, nor a view or a type made in the database; anything else throws
// ERefusedQuery before it runs. On SQLite the query runs in a process of its own
// (TSqlQueryProcess), which opens the file read-only (with the practice's key), compiles
// nothing but reads, and is killed when the query's time is up or it is cancelled; on
// PostgreSQL the session's transactions are read-only, the query may call only plain
// functions of the server, and it runs in a transaction of its own (as a role that may only
// read the practice's tables and execute no function made in the database, where the
// practice's role may make one), after which the session's advisory locks are let go.
// Amounts come out exact through the engine's query layer, as in every other query of the
// system. Its rows are read within the bounds as it runs, and once it has run it holds
// nothing on the data: a result left on screen keeps no transaction and no lock.
class TReadOnlyQueryRun
{
public:
    // Where a SQLite query runs: in a process of its own, or (that process) in this one.
    enum TWhere { InItsOwnProcess, InThisProcess };

    explicit TReadOnlyQueryRun(const TConnectionParams &params, TWhere where = InItsOwnProcess);
    ~TReadOnlyQueryRun();

    TQueryBounds Bounds;

    // SQLite: starts the query's process, which opens the data at once, so that the first
    // query finds it ready; nothing on PostgreSQL. A failure throws.
    void Prepare();
    // The run's own connection; one that could not be cleaned after a query is closed, and
    // another opened when next wanted. A SQLite query in its own process does not use it.
    TDatabase &Database();
    // Runs one query into the cursor, reading its rows up to the bounds; a refusal, a stop
    // or an engine error throws and leaves the cursor closed. The cursor of the run before
    // is closed first.
    void Run(const QString &sql, TQueryCursor &cursor);
    // Why the rows of the last run are not its whole result, for staff; empty when they are.
    const QString &CutNote() const { return m_cut; }
    // Stops the query being run, from any thread: Run throws EQueryStopped.
    void Cancel();
    // Whether the last run was cancelled.
    bool Cancelled() const { return m_cancelled; }
    // SQLite: the most memory the process of the last query held; 0 on PostgreSQL.
    qint64 PeakBytes() const;

private:
    void RunInItsProcess(const QString &sql, TQueryCursor &cursor, const QDeadlineTimer &deadline);
    // timeSaid: the engine bounds the query's time already.
    void Read(const QString &sql, TQueryCursor &cursor, const QDeadlineTimer &deadline,
              bool timeSaid);
    // Lets go of what the query held; a connection that cannot be cleaned is dropped.
    void Finish(TQueryCursor &cursor, std::unique_ptr<TTransaction> transaction);

    TConnectionParams m_params;
    std::mutex m_connection; // guards m_db between the running thread and Cancel
    std::unique_ptr<TDatabase> m_db;
    std::unique_ptr<TSqlQueryProcess> m_process; // SQLite, in its own process
    std::atomic<bool> m_cancelled{false};
    QString m_cut;
};
