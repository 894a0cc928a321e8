#pragma once

#include "data/engine/errors.h"
#include "data/engine/sqldriver.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TDatabase;
class TQueryCursor;
class TReportForm;
class TTransaction;
struct TConnectionParams;
struct TReadingQueryCheck;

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
// What staff are told of a text the engine would not run as one query that only reads;
// empty when it may run.
QString ReadingQueryRefusal(const TReadingQueryCheck &check);

// A text refused before it ran; the message is the system's own, for staff.
class ERefusedQuery : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};

// The rows a query result reads at a time: its first screenful and more as it is scrolled.
constexpr int QueryRowsAtATime = 200;

// Runs the queries a user types over the practice's tables on a connection of its own that
// cannot change anything. Only a text the engine reads as exactly one SELECT or WITH query
// that only reads runs, and it calls nothing that reaches files, other sessions or the
// engine's settings; anything else throws ERefusedQuery before it runs. On SQLite the file
// is opened read-only (with the practice's key) and the connection compiles nothing but
// reads; on PostgreSQL the session's transactions are read-only, the query may call only plain
// functions of the server, and it runs in a transaction that is rolled back once its rows are
// no longer read (as a role that may only read the practice's tables, where the practice's
// role may make one), after which the session's advisory locks are let go. Amounts come out exact
// through the engine's query layer, as in every other query of the system. The rows are
// read as they are wanted, so a large result shows its first rows at once.
class TReadOnlyQueryRun
{
public:
    explicit TReadOnlyQueryRun(const TConnectionParams &params);
    ~TReadOnlyQueryRun();

    // The run's own connection; one that could not be cleaned after a query is closed, and
    // another opened when next wanted.
    TDatabase &Database();
    // Runs one query into the cursor, which has read its first rows then; a refusal or an
    // engine error throws and leaves it closed. The cursor of the run before is closed first.
    void Run(const QString &sql, TQueryCursor &cursor);
    // Closes the cursor and ends what its rows were read in.
    void End(TQueryCursor &cursor);

private:
    TConnectionParams m_params;
    std::unique_ptr<TDatabase> m_db;
    std::unique_ptr<TTransaction> m_transaction; // PostgreSQL: while a cursor reads
};

// The most fields a printed result shows: the report form's column table.
constexpr int PrintedQueryFields = 41;

// Prints the rows of an open query as columns on a started report form: a heading of the
// field names with a rule under each, then one line per row, numbers right-aligned. The
// rows not read yet are read as the printing reaches them. The widths are the columns'
// widths in points; cancelled is asked before every row. False when the run was cancelled.
bool PrintQueryRows(TReportForm &form, TQueryCursor &query, const QList<int> &widths,
                    const std::function<bool()> &cancelled);
