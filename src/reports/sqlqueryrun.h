#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TDatabase;
class TQuery;
class TReportForm;
struct TConnectionParams;

// The words a query typed by a user may not hold, tested in this order.
const QStringList &RefusedSqlWords();
// The first refused word the text holds anywhere (in any word, comment or literal alike);
// empty when none.
QString RefusedSqlWord(const QString &sql);
// Whether the text holds more than one statement (a ";" outside literals and comments
// followed by more than blanks and comments).
bool HoldsSeveralStatements(const QString &sql);

// Runs the queries a user types over the practice's tables on a connection of its own that
// cannot change anything: on SQLite the connection answers only queries, on PostgreSQL
// every query runs in a read-only transaction that is rolled back. Amounts come out exact
// through the engine's query layer, as in every other query of the system.
class TReadOnlyQueryRun
{
public:
    explicit TReadOnlyQueryRun(const TConnectionParams &params);
    ~TReadOnlyQueryRun();

    TDatabase &Database() { return *m_db; }
    // Runs one statement into the query; an engine error throws and leaves it closed.
    void Run(const QString &sql, TQuery &query);

private:
    std::unique_ptr<TDatabase> m_db;
};

// The most fields a printed result shows: the report form's column table.
constexpr int PrintedQueryFields = 41;

// Prints the rows of an open query as columns on a started report form: a heading of the
// field names with a rule under each, then one line per row, numbers right-aligned. The
// widths are the columns' widths in points; cancelled is asked before every row. False
// when the run was cancelled.
bool PrintQueryRows(TReportForm &form, TQuery &query, const QList<int> &widths,
                    const std::function<bool()> &cancelled);
