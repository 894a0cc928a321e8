/*
 * Runs a typed query on a connection marked read-only and prints the rows of an open query on a
 * report form. Run ends the run before, points the cursor at the connection and sets a check that
 * throws when the driver's verdict on a statement is a refusal. On PostgreSQL it opens the query
 * inside a transaction that stays open while rows are still being fetched, so End has to follow
 * once they are no longer read.
 */
#include "reports/sqlqueryrun.h"

#include "data/engine/database.h"
#include "data/engine/querycursor.h"
#include "reports/reportform.h"

#include <optional>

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
    // The order of the list decides, not that of the text: "drop a; create b" gives CREATE.
    for (const QString &word : RefusedSqlWords())
        if (text.contains(word))
            return word;
    return {};
}

// Walks the text once, jumping over literals and comments, and notes the first ";" outside them.
// "SELECT 1; -- done" gives false, "SELECT 1; SELECT 2" gives true at the second S. A doubled
// quote, as in 'it''s', reads as two literals side by side and is skipped just the same.
bool HoldsSeveralStatements(const QString &sql)
{
    bool ended = false;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (c == u'\'' || c == u'"') {
            const qsizetype close = sql.indexOf(c, i + 1);
            // A literal after the ";" already counts as more text, so this comes before the test
            // for a missing closing quote.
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
            // Lands on the closing "/", which the loop's own step then passes.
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
        return RefusedCommandMessage(check.Word);
    }
    return {};
}

namespace {

TConnectionParams ReadOnly(TConnectionParams params)
{
    params.ReadOnly = true;
    return params;
}

} // namespace

// m_params is declared before m_db, so the read-only copy is ready when the connection is made
// from it; Database() reuses it to reconnect.
TReadOnlyQueryRun::TReadOnlyQueryRun(const TConnectionParams &params)
    : m_params(ReadOnly(params)), m_db(std::make_unique<TDatabase>(m_params))
{
}

TReadOnlyQueryRun::~TReadOnlyQueryRun() = default;

TDatabase &TReadOnlyQueryRun::Database()
{
    if (!m_db)
        m_db = std::make_unique<TDatabase>(m_params);
    return *m_db;
}

void TReadOnlyQueryRun::End(TQueryCursor &cursor)
{
    cursor.Close();
    // Without a transaction (SQLite, or nothing run yet) closing the cursor is enough, so a
    // repeated End does no harm.
    if (!m_transaction)
        return;
    m_transaction.reset();
    try {
        m_db->Driver().EndReadingQuery();
    } catch (const EDatabaseError &) {
        // What the query left on the session goes with the session; the next run opens
        // another.
        cursor.SetDatabase(nullptr);
        m_db.reset();
    }
}

void TReadOnlyQueryRun::Run(const QString &sql, TQueryCursor &cursor)
{
    End(cursor);
    TDatabase &db = Database();
    cursor.SetDatabase(&db);
    // Checked as the engine will run it, after the query layer's rewriting.
    TSqlDriver &driver = db.Driver();
    // The check refers to this connection's driver, so it is set anew on each run: End may have
    // dropped the connection.
    cursor.SetStatementCheck([&driver](const QString &text) {
        const QString refusal = ReadingQueryRefusal(driver.CheckReadingQuery(text));
        if (!refusal.isEmpty())
            throw ERefusedQuery(refusal, text);
    });
    if (!db.IsPostgres()) {
        cursor.Open(sql, QueryRowsAtATime);
        return;
    }
    m_transaction = std::make_unique<TTransaction>(db);
    try {
        driver.Execute(QStringLiteral("SET TRANSACTION READ ONLY"));
        driver.BeginReadingQuery();
        // A first query fixes the transaction's snapshot, after which it cannot be made
        // read-write again.
        driver.QueryInt(QStringLiteral("SELECT 1"));
        cursor.Open(sql, QueryRowsAtATime);
    } catch (...) {
        End(cursor);
        throw;
    }
}

bool PrintQueryRows(TReportForm &form, TQueryCursor &query, const QList<int> &widths,
                    const std::function<bool()> &cancelled)
{
    const int fields = std::min(query.FieldCount(), PrintedQueryFields);
    QList<int> justify;
    for (int i = 0; i < fields; ++i) {
        const TFieldKind kind = query.FieldDefs().at(i).Kind;
        justify << (kind == TFieldKind::Integer || kind == TFieldKind::Numeric ? 2 : 0);
        form.AddHeading(1, i, 0, query.FieldDefs().at(i).Name, justify.at(i), 0);
        // A column without an entry in widths gets 0.
        form.ColumnWidth[i] = widths.value(i);
    }
    form.ColumnCount = fields;
    form.AddHeadingLine();
    for (int i = 0; i < fields; ++i)
        form.AddHeading(1, i, 0, QStringLiteral("\\-"), justify.at(i), 0);
    form.AddHeadingLine();
    bool stopped = false;
    for (int row = 0;; ++row) {
        // With 200 rows read, row 200 triggers the next fetch; if that brings nothing, GotoRow
        // fails and the loop ends.
        if (row >= query.RowCount())
            query.FetchMore(QueryRowsAtATime);
        if (!query.GotoRow(row))
            break;
        // Asked only once a row is there, so a cancel after the last row still counts as a full
        // print.
        if (cancelled && cancelled()) {
            stopped = true;
            break;
        }
        for (int i = 0; i < fields; ++i)
            form.PrintColumn(i, query.Fields(i).AsString(), justify.at(i), 0);
        form.NewLine();
    }
    if (stopped) {
        form.PrintCancellation();
        return false;
    }
    if (query.FieldCount() > PrintedQueryFields) {
        form.NewLine();
        form.PrintText(2, 0, form.Row, 468, QStringLiteral("Only the first 41 fields are printed."), 0, 0);
        form.NewLine();
    }
    return true;
}
