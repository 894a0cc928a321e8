#include "../data/engine/enginefixture.h"
#include "../reports/childprocesses.h"

#include "data/engine/errors.h"
#include "data/engine/pgdriver.h"
#include "data/engine/querycursor.h"
#include "data/engine/table.h"
#include "sqlquery/sqlqueryprocess.h"
#include "sqlquery/sqlqueryrun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <QElapsedTimer>

#include <iostream>
#include <thread>

namespace {

const QString Key = QStringLiteral("practice secret");

QString Command(const char *word)
{
    return RefusedCommandMessage(QLatin1String(word));
}

QString Function(const char *word)
{
    return RefusedWordMessage(QLatin1String(word), TReadingQueryCheck::Function);
}

QString Operator(const char *word)
{
    return RefusedWordMessage(QLatin1String(word), TReadingQueryCheck::Operator);
}

const QString Several = QStringLiteral("Only one SQL statement can be run at a time.");
const QString Writes =
    QStringLiteral("Quillomar SQL queries can only read data: this query would change it.");

// A text the run must refuse, the message staff get, and the engine it is written for
// (empty: both).
struct TRefusedText
{
    const char *Name;
    QString Sql; // ATTACHED: where an ATTACH would put its file
    QString Message;
    QString Engine;
};

QList<TRefusedText> RefusedTexts()
{
    return {
        {"pragma rekey", "PRAGMA rekey = 'x'", Command("PRAGMA"), {}},
        {"pragma key after a comment", "/* keys */ PRAGMA key = 'x'", Command("PRAGMA"), {}},
        {"pragma journal mode", "PRAGMA journal_mode = DELETE", Command("PRAGMA"), {}},
        {"pragma query_only off", "pragma query_only = 0", Command("PRAGMA"), {}},
        {"attach", "ATTACH DATABASE 'ATTACHED' AS other", Command("ATTACH"), {}},
        {"detach", "DETACH DATABASE main", Command("DETACH"), {}},
        {"vacuum", "VACUUM", Command("VACUUM"), {}},
        {"query then a pragma", "SELECT CODE FROM ledger; PRAGMA rekey = 'x'", Several, {}},
        {"two queries", "SELECT CODE FROM ledger;\n-- next\nSELECT 1", Several, {}},
        {"insert", "INSERT INTO ledger (CODE) VALUES ('Z')", Command("INSERT"), {}},
        {"update", "UPDATE ledger SET CODE = 'Z'", Command("UPDATE"), {}},
        {"delete", "DELETE FROM ledger", Command("DELETE"), {}},
        {"create", "CREATE TABLE other (a integer)", Command("CREATE"), {}},
        {"with then insert",
         "WITH n AS (SELECT 'Z' AS c) INSERT INTO ledger (CODE) SELECT c FROM n", Writes, {}},
        {"nothing", "  -- only a comment", QStringLiteral("Only a query that begins with "
                                                          "SELECT or WITH can be run in "
                                                          "Quillomar SQL queries."),
         {}},
        {"load an extension", "SELECT load_extension('/tmp/x.so')", Function("LOAD_EXTENSION"),
         "sqlite"},
        {"end another session", "SELECT pg_terminate_backend(pg_backend_pid())",
         Function("PG_TERMINATE_BACKEND"), "pg"},
        {"read a server file", "SELECT pg_catalog.pg_read_file('PG_VERSION')",
         Function("PG_READ_FILE"), "pg"},
        {"quoted function name", "SELECT \"pg_sleep\"(0)", Function("PG_SLEEP"), "pg"},
        {"escaped function name", "SELECT U&\"\\0070g_reload_conf\"()",
         Function("PG_RELOAD_CONF"), "pg"},
        {"call behind an escaped quote", "SELECT E'\\'' AS a, pg_cancel_backend(1) AS b",
         Function("PG_CANCEL_BACKEND"), "pg"},
        {"call behind a dollar string", "SELECT $$'$$ AS a, set_config('a.b', '1', false) AS b",
         Function("SET_CONFIG"), "pg"},
        {"query in a string", "SELECT query_to_xml('SELECT pg_reload_conf()', true, true, '')",
         Function("QUERY_TO_XML"), "pg"},
        {"lock shared with others", "SELECT CODE FROM ledger FOR SHARE", Writes, "pg"},
        {"session lock", "SELECT pg_advisory_lock(1)", Function("PG_ADVISORY_LOCK"), "pg"},
        {"query text through ts_rewrite",
         "SELECT ts_rewrite('a'::tsquery, 'SELECT pg_terminate_backend(1)::text::tsquery, "
         "''b''::tsquery')",
         Function("TS_REWRITE"), "pg"},
        {"qualified, spaced and commented call",
         "SELECT pg_catalog . ts_rewrite /* ( */ ('a'::tsquery, 'SELECT 1')",
         Function("TS_REWRITE"), "pg"},
        {"query text through ts_stat",
         "SELECT * FROM ts_stat('SELECT pg_advisory_lock(1)::text::tsvector')",
         Function("TS_STAT"), "pg"},
        {"xpath", "SELECT xpath('/a', '<a/>'::xml)", Function("XPATH"), "pg"},
        {"every table as xml", "SELECT database_to_xml(true, true, '')",
         Function("DATABASE_TO_XML"), "pg"},
        {"upper case", "SELECT PG_CATALOG.SET_CONFIG('a.b', '1', FALSE)", Function("SET_CONFIG"),
         "pg"},
        {"a function read as a column", "SELECT l.to_json FROM ledger l", Function("TO_JSON"),
         "pg"},
        {"operator of any schema", "SELECT 1 OPERATOR(pg_catalog.+) 2", Command("OPERATOR"),
         "pg"},
    };
}

// The texts written for the engine of the fixture.
QList<TRefusedText> RefusedTextsFor(const TEngineFixture &fixture)
{
    QList<TRefusedText> texts;
    const QString engine = fixture.IsPostgres() ? QStringLiteral("pg") : QStringLiteral("sqlite");
    for (const TRefusedText &text : RefusedTexts())
        if (text.Engine.isEmpty() || text.Engine == engine)
            texts << text;
    return texts;
}

// A ledger of two rows, made on a connection that can write.
void MakeLedger(const TConnectionParams &params)
{
    TDatabase db(params);
    db.CreateTable(QStringLiteral("ledger"), QStringLiteral("CODE,Char,10;AMOUNT,Numeric,12,2"));
    TTable table(&db);
    table.SetTableName(QStringLiteral("ledger"));
    table.Open();
    for (const auto &[code, amount] : {std::pair{"A", "10.50"}, std::pair{"B", "0.25"}}) {
        table.Append();
        table.FieldByName(QStringLiteral("CODE")).SetAsString(QLatin1String(code));
        table.FieldByName(QStringLiteral("AMOUNT")).SetAsString(QLatin1String(amount));
        table.Post();
    }
}

// The rows of a query as "a|b" lines, every row read.
QStringList Rows(TQueryCursor &cursor)
{
    while (cursor.FetchMore(QueryRowsAtATime) > 0) {
    }
    QStringList rows;
    for (int r = 0; cursor.GotoRow(r); ++r) {
        QStringList cells;
        for (int c = 0; c < cursor.FieldCount(); ++c)
            cells << cursor.Fields(c).AsString().trimmed();
        rows << cells.join(u'|');
    }
    return rows;
}

// The ledger as a connection that can write reads it.
QStringList StoredLedger(const TConnectionParams &params)
{
    TDatabase db(params);
    TTransaction reading(db); // PostgreSQL reads the rows through a cursor of the server
    TQueryCursor cursor(&db);
    cursor.Open(QStringLiteral("SELECT CODE, AMOUNT FROM ledger ORDER BY CODE"), 10);
    return Rows(cursor);
}

// Runs the text and answers the refusal's message; empty when it ran.
QString Refusal(TReadOnlyQueryRun &run, TQueryCursor &cursor, const QString &sql)
{
    try {
        run.Run(sql, cursor);
    } catch (const ERefusedQuery &refusal) {
        return refusal.Message();
    }
    return {};
}

// A number the server answers on a connection of its own (another workstation's).
qint64 ServerCount(TDatabase &db, const QString &sql, const TSqlParams &params = {})
{
    return db.Driver().QueryInt(sql, params);
}

// Advisory locks the session holds, as another session sees them.
qint64 SessionLocks(TDatabase &other, qint64 pid)
{
    return ServerCount(other,
                       QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' "
                                      "AND pid = ?"),
                       {{pid, {}}});
}

// Whether the session runs a statement or stands in a transaction, as another sees it.
qint64 SessionBusy(TDatabase &other, qint64 pid)
{
    return ServerCount(other,
                       QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ? AND "
                                      "state <> 'idle'"),
                       {{pid, {}}});
}

// A login role of the test server, dropped with all it owns when the case ends.
class TServerRole
{
public:
    TServerRole(const QString &conninfo, const QString &name) : m_conninfo(conninfo), m_name(name)
    {
        const QString quoted = TSqlDriver::QuoteIdentifier(name);
        QString error;
        m_made = ExecuteOnServer(conninfo, QStringLiteral("CREATE ROLE %1 LOGIN").arg(quoted),
                                 &error)
                 && ExecuteOnServer(conninfo,
                                    QStringLiteral("DO $$BEGIN EXECUTE format('GRANT CREATE ON "
                                                   "DATABASE %I TO %s', current_database(), "
                                                   "'%1'); END$$")
                                        .arg(quoted),
                                    &error);
        if (!m_made)
            qWarning() << error;
    }
    ~TServerRole()
    {
        const QString quoted = TSqlDriver::QuoteIdentifier(m_name);
        ExecuteOnServer(m_conninfo, QStringLiteral("DROP OWNED BY %1").arg(quoted));
        ExecuteOnServer(m_conninfo, QStringLiteral("DROP ROLE IF EXISTS %1").arg(quoted));
    }
    bool Made() const { return m_made; }

private:
    QString m_conninfo;
    QString m_name;
    bool m_made = false;
};

// A query that never ends by itself, on both engines.
const QString Endless = QStringLiteral(
    "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n FROM r) SELECT count(*) AS c FROM r");

// Rows 1 to count of a query that reads no table.
QString Numbers(int count)
{
    return QStringLiteral("WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE "
                          "n < %1) ")
        .arg(count);
}

// A table of the numbers 1 to 300, "many", to cross with itself.
void MakeMany(const TConnectionParams &params)
{
    TDatabase db(params);
    db.Driver().Execute(QStringLiteral("CREATE TABLE many (n INTEGER)"));
    db.Driver().Execute(Numbers(300) + QStringLiteral("INSERT INTO many SELECT n FROM r"));
}

// Runs the text and answers what stopped it; empty when it ran.
QString Stop(TReadOnlyQueryRun &run, TQueryCursor &cursor, const QString &sql)
{
    try {
        run.Run(sql, cursor);
    } catch (const EQueryStopped &stopped) {
        return stopped.Message();
    }
    return {};
}

// The other workstation: a query of the server's catalogue that does not end in hours and
// writes no temporary file on the way (which the server would bound), its own bound well
// past the test's wait, until it is killed.
int RunChild()
{
    try {
        TReadOnlyQueryRun run(TEngineFixture::ChildParams());
        run.Bounds.Seconds = 120;
        TQueryCursor cursor;
        std::cout << "READY" << std::endl;
        run.Run(QStringLiteral("SELECT count(*) AS c FROM pg_class a, pg_class b, pg_class c, "
                               "pg_class d, pg_class e, pg_class f"),
                cursor);
    } catch (const std::exception &error) {
        std::cerr << error.what() << std::endl;
        return 2;
    }
    return 3;
}

} // namespace

class TstSqlQueryRun : public QObject
{
    Q_OBJECT

private slots:
    void refusedTexts_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");
        TEngineFixture probe;
        for (const TRefusedText &text : RefusedTextsFor(probe))
            QTest::newRow(text.Name) << text.Sql << text.Message;
    }

    // Each text is refused before it runs, nothing is changed or made, and the connection
    // answers the next query.
    void refusedTexts()
    {
        QFETCH(QString, sql);
        QFETCH(QString, message);
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        const TConnectionParams params = fixture.Params();
        MakeLedger(params);
        const QString attached = QDir(fixture.Folder()).filePath(QStringLiteral("other.db"));

        TReadOnlyQueryRun run(params);
        TQueryCursor cursor;
        sql.replace(QStringLiteral("ATTACHED"), attached);
        QCOMPARE(Refusal(run, cursor, sql), message);
        QVERIFY(!cursor.Active());
        QVERIFY(!QFile::exists(attached));

        QCOMPARE(Refusal(run, cursor, QStringLiteral("SELECT CODE FROM ledger ORDER BY CODE")),
                 QString());
        QCOMPARE(Rows(cursor), (QStringList{"A", "B"}));
        cursor.Close();
        QCOMPARE(StoredLedger(params), (QStringList{"A|10.50", "B|0.25"}));
    }

    void queriesRun_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("select") << "SELECT CODE, AMOUNT FROM ledger WHERE AMOUNT > 1.00"
                                << QStringList{"A|10.50"};
        QTest::newRow("with then select")
            << "WITH picked AS (SELECT CODE AS c FROM ledger WHERE CODE <> 'A') SELECT c FROM picked"
            << QStringList{"B"};
        QTest::newRow("after a comment, with its end")
            << "-- the ledger\nSELECT CODE FROM ledger WHERE CODE = 'A';  /* done */"
            << QStringList{"A"};
        QTest::newRow("words of writes inside strings")
            << "SELECT CODE FROM ledger WHERE CODE <> 'DELETE; PRAGMA rekey' ORDER BY CODE"
            << QStringList{"A", "B"};
    }
    void queriesRun()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, rows);
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        MakeLedger(fixture.Params());
        TReadOnlyQueryRun run(fixture.Params());
        TQueryCursor cursor;
        run.Run(sql, cursor);
        QCOMPARE(Rows(cursor), rows);
    }

    // Functions and operators made in the practice's database are refused even where they
    // share a plain function's name or the server's operator characters; the server's own
    // still run beside them.
    void madeInTheDatabase_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("rows");
        const QString longName = QStringLiteral("qm_") + QString(60, u'l');
        QTest::newRow("a plain name made again") << "SELECT upper(1) AS u" << Function("UPPER")
                                                 << QStringList();
        QTest::newRow("the plain name on its own type")
            << "SELECT upper('a') AS u" << Function("UPPER") << QStringList();
        QTest::newRow("an operator made in the database")
            << "SELECT 1 ### 2 AS s" << Operator("###") << QStringList();
        QTest::newRow("a name cut to the server's length")
            << "SELECT " + longName + "tail() AS n" << Function(longName.toUpper().toLatin1().constData())
            << QStringList();
        QTest::newRow("the server's own beside them")
            << "SELECT lower('A') AS a, 1 + 2 AS s" << QString() << QStringList{"a|3"};
    }
    void madeInTheDatabase()
    {
        QFETCH(QString, sql);
        QFETCH(QString, message);
        QFETCH(QStringList, rows);
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        if (!fixture.IsPostgres())
            QSKIP("Functions and operators made in a database are the server's");
        const TConnectionParams params = fixture.Params();
        MakeLedger(params);
        {
            TDatabase db(params);
            db.Driver().Execute(QStringLiteral("CREATE FUNCTION upper(integer) RETURNS text "
                                               "LANGUAGE sql AS $$SELECT 'made'$$"));
            db.Driver().Execute(QStringLiteral("CREATE OPERATOR ### (LEFTARG = integer, "
                                               "RIGHTARG = integer, FUNCTION = int4pl)"));
            db.Driver().Execute(QStringLiteral("CREATE FUNCTION qm_%1() RETURNS integer "
                                               "LANGUAGE sql AS $$SELECT 1$$")
                                    .arg(QString(60, u'l')));
        }
        TReadOnlyQueryRun run(params);
        TQueryCursor cursor;
        QCOMPARE(Refusal(run, cursor, sql), message);
        if (message.isEmpty())
            QCOMPARE(Rows(cursor), rows);
    }

    // Texts that hand SQL to the server to run (another session ended, a session lock and a
    // setting taken, a server file read) leave the other session working and nothing on the
    // window's session: refused, or failed for want of the rights.
    void queryTextLeavesOtherSessionsAlone()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        if (!fixture.IsPostgres())
            QSKIP("Query text run by the server's functions");
        const TConnectionParams params = fixture.Params();
        MakeLedger(params);
        const std::unique_ptr<TDatabase> other = fixture.Connect(QStringLiteral("OTHER on WS2"));
        const qint64 otherPid = ServerCount(*other, QStringLiteral("SELECT pg_backend_pid()"));
        TReadOnlyQueryRun run(params);
        TQueryCursor cursor;
        const qint64 windowPid = ServerCount(run.Database(), QStringLiteral("SELECT pg_backend_pid()"));
        const QString harm = QStringLiteral("SELECT pg_terminate_backend(%1), pg_advisory_lock(5), "
                                            "set_config(''quil.mark'', ''1'', false)")
                                 .arg(otherPid);
        const QStringList texts{
            "SELECT ts_rewrite('a'::tsquery, '" + harm + "')",
            "SELECT ts_rewrite('a'::tsquery, '" + harm + "') FROM ledger WHERE CODE = 'A'",
            "SELECT query_to_xml('" + harm + "', true, true, '')",
            "SELECT * FROM ts_stat('SELECT pg_advisory_lock(6)::text::tsvector')",
            "SELECT xpath('/a', query_to_xml('SELECT pg_read_file(''PG_VERSION'')', true, true, "
            "''))",
            "SELECT \"ts_rewrite\"('a'::tsquery, '" + harm + "')",
        };
        for (const QString &sql : texts) {
            bool failed = false;
            try {
                run.Run(sql, cursor);
            } catch (const EDatabaseError &) {
                failed = true;
            }
            QVERIFY2(failed, qPrintable(sql));
            QVERIFY(!cursor.Active());
        }
        QCOMPARE(ServerCount(*other, QStringLiteral("SELECT pg_backend_pid()")), otherPid);
        QCOMPARE(SessionLocks(*other, windowPid), 0);
        QCOMPARE(ServerCount(run.Database(), QStringLiteral("SELECT count(*) WHERE coalesce("
                                                            "current_setting('quil.mark', true), "
                                                            "'') = '1'")),
                 0);
    }

    // The query runs as a role that reads only the practice's tables, and what its session
    // holds (a session lock) is gone when a query ends, its rows read.
    void nothingOutlivesTheQuery()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        if (!fixture.IsPostgres())
            QSKIP("Roles and session locks are the server's");
        const TConnectionParams params = fixture.Params();
        MakeLedger(params);
        const std::unique_ptr<TDatabase> other = fixture.Connect(QStringLiteral("OTHER on WS2"));
        TReadOnlyQueryRun run(params);
        TQueryCursor cursor;
        run.Run(QStringLiteral("SELECT current_user AS u, session_user AS s, CODE FROM ledger "
                               "ORDER BY CODE"),
                cursor);
        const QStringList users = Rows(cursor).value(0).split(u'|');
        QCOMPARE(users.size(), 3);
        QVERIFY2(users.at(0).startsWith(QLatin1String("qm_reader_")), qPrintable(users.at(0)));
        QVERIFY(users.at(0) != users.at(1));

        TDatabase &session = run.Database();
        const qint64 windowPid = ServerCount(session, QStringLiteral("SELECT pg_backend_pid()"));
        session.Driver().Execute(QStringLiteral("SELECT pg_advisory_lock(42)"));
        QCOMPARE(SessionLocks(*other, windowPid), 1);
        QCOMPARE(Refusal(run, cursor, QStringLiteral("SELECT CODE FROM ledger ORDER BY CODE")),
                 QString());
        QCOMPARE(SessionLocks(*other, windowPid), 0);
        // Its rows are shown with no transaction behind them.
        QCOMPARE(Rows(cursor), (QStringList{"A", "B"}));
        QCOMPARE(SessionBusy(*other, windowPid), 0);

        // What only the server's administrators read fails for want of the right.
        QString error;
        try {
            run.Run(QStringLiteral("SELECT rolname FROM pg_authid"), cursor);
        } catch (const EDatabaseError &failure) {
            error = failure.Message();
        }
        QVERIFY2(error.contains(QLatin1String("permission denied")), qPrintable(error));
        QCOMPARE(Refusal(run, cursor, QStringLiteral("SELECT CODE FROM ledger ORDER BY CODE")),
                 QString());
        QCOMPARE(Rows(cursor), (QStringList{"A", "B"}));
    }

    // A practice whose role may not make roles still runs its queries, as that role, and
    // the functions it may not call are still refused; a function and an operator the
    // practice's role made (and so may execute) refuse only the queries that reach them.
    void practiceRoleWithoutRoles()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        if (!fixture.IsPostgres())
            QSKIP("Roles are the server's");
        const QString name =
            QStringLiteral("qm_plain_%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
        TServerRole role(fixture.ConnInfo(), name);
        QVERIFY(role.Made());
        TConnectionParams params = fixture.Params();
        params.ConnInfo += QStringLiteral(" user=") + name;
        MakeLedger(params);
        TReadOnlyQueryRun run(params);
        TQueryCursor cursor;
        QCOMPARE(Refusal(run, cursor, QStringLiteral("SELECT ts_rewrite('a'::tsquery, 'SELECT 1')")),
                 Function("TS_REWRITE"));
        QCOMPARE(Refusal(run, cursor, QStringLiteral("SELECT current_user AS u, CODE FROM ledger "
                                                     "ORDER BY CODE")),
                 QString());
        QCOMPARE(Rows(cursor), (QStringList{name + "|A", name + "|B"}));
        {
            TDatabase db(params);
            db.Driver().Execute(QStringLiteral(
                "CREATE FUNCTION qm_own(integer, integer) RETURNS integer LANGUAGE plpgsql AS "
                "$$BEGIN RAISE EXCEPTION 'quil function ran'; END$$"));
            db.Driver().Execute(QStringLiteral("CREATE OPERATOR #&# (LEFTARG = integer, "
                                               "RIGHTARG = integer, FUNCTION = qm_own)"));
        }
        QCOMPARE(Refusal(run, cursor, QStringLiteral("SELECT CODE, 7 % 4 AS m FROM ledger "
                                                     "ORDER BY CODE")),
                 QString());
        QCOMPARE(Rows(cursor), (QStringList{"A|3", "B|3"}));
        QCOMPARE(Refusal(run, cursor, QStringLiteral("SELECT qm_own(1, 2) AS o")),
                 Function("QM_OWN"));
        QCOMPARE(Refusal(run, cursor, QStringLiteral("SELECT 1 #&# 2 AS o")), Operator("#&#"));
    }

    // A query's sorts and hashes have the session's own memory, and groups are made one at a
    // time; gathering every row into one value is refused.
    void serverMemoryIsBounded()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        if (!fixture.IsPostgres())
            QSKIP("A server's settings");
        const TConnectionParams params = fixture.Params();
        MakeLedger(params);
        TReadOnlyQueryRun run(params);
        QCOMPARE(ServerCount(run.Database(), QStringLiteral("SELECT pg_size_bytes(current_setting("
                                                            "'work_mem'))")),
                 16 * 1024 * 1024);
        QCOMPARE(ServerCount(run.Database(), QStringLiteral("SELECT CASE WHEN current_setting("
                                                            "'enable_hashagg') = 'off' THEN 1 "
                                                            "ELSE 0 END")),
                 1);
        TQueryCursor cursor;
        QCOMPARE(Refusal(run, cursor, QStringLiteral("SELECT array_agg(a.CODE) AS c FROM ledger a, "
                                                     "ledger b")),
                 Function("ARRAY_AGG"));
        QCOMPARE(Refusal(run, cursor, QStringLiteral("SELECT ARRAY(SELECT a.CODE FROM ledger a, "
                                                     "ledger b) AS c")),
                 Command("ARRAY"));
        QCOMPARE(Refusal(run, cursor, QStringLiteral("SELECT string_agg(CODE, ',' ORDER BY CODE) "
                                                     "AS c FROM ledger")),
                 QString());
        QCOMPARE(Rows(cursor), QStringList{"A,B"});
    }

    // Below the check, the connection itself takes no statement that writes, keys or
    // attaches, whoever prepares it.
    void readOnlyConnectionTakesNoWrites()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        TConnectionParams params = fixture.Params();
        MakeLedger(params);
        const QString attached = QDir(fixture.Folder()).filePath(QStringLiteral("other.db"));
        QStringList statements{QStringLiteral("INSERT INTO ledger (\"CODE\") VALUES ('Z')")};
        if (!fixture.IsPostgres())
            statements << QStringLiteral("PRAGMA journal_mode = DELETE")
                       << QStringLiteral("ATTACH DATABASE '%1' AS other").arg(attached);
        params.ReadOnly = true;
        TDatabase db(params);
        for (const QString &sql : statements)
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, db.Driver().Execute(sql));
        QVERIFY(!QFile::exists(attached));
        QCOMPARE(StoredLedger(fixture.Params()), (QStringList{"A|10.50", "B|0.25"}));
    }

    // Every refused text leaves an encrypted practice under its own key: a key changed by
    // the window would lock every workstation out.
    void encryptedPracticeKeepsItsKey()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        if (fixture.IsPostgres())
            QSKIP("The server's data is not encrypted by the program");
        TConnectionParams params = fixture.Params();
        params.Key = Key.toUtf8();
        MakeLedger(params);
        const QString attached = QDir(fixture.Folder()).filePath(QStringLiteral("other.db"));
        {
            TReadOnlyQueryRun run(params);
            TQueryCursor cursor;
            for (const TRefusedText &text : RefusedTextsFor(fixture)) {
                const QString sql = QString(text.Sql).replace(QStringLiteral("ATTACHED"), attached);
                QVERIFY2(!Refusal(run, cursor, sql).isEmpty(), text.Name);
            }
            cursor.Close();
        }
        QVERIFY(!QFile::exists(attached));
        QCOMPARE(StoredLedger(params), (QStringList{"A|10.50", "B|0.25"}));
        for (const QByteArray &other : {QByteArray("x"), QByteArray()}) {
            params.Key = other;
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, TDatabase{params});
        }
    }

    // An endless query ends at the run's bound with the window's own words, holds nothing
    // on the server after it, and the connection answers the next query.
    void endlessQueryStopsAtItsBound()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        const TConnectionParams params = fixture.Params();
        MakeLedger(params);
        TReadOnlyQueryRun run(params);
        // Short of the time the server's limit of temporary disk would take to stop it.
        run.Bounds.Seconds = 1;
        TQueryCursor cursor;
        QCOMPARE(Stop(run, cursor, Endless),
                 QStringLiteral("The query was stopped: it ran longer than 1 second."));
        QVERIFY(!cursor.Active());
        if (fixture.IsPostgres()) {
            const std::unique_ptr<TDatabase> other = fixture.Connect(QStringLiteral("OTHER on WS2"));
            const qint64 pid = ServerCount(run.Database(), QStringLiteral("SELECT pg_backend_pid()"));
            QCOMPARE(SessionBusy(*other, pid), 0);
        }
        // The next query runs; on SQLite its time includes starting the killed process
        // again, which a busy machine may take a second for.
        run.Bounds.Seconds = 60;
        QCOMPARE(Refusal(run, cursor, QStringLiteral("SELECT CODE FROM ledger ORDER BY CODE")),
                 QString());
        QCOMPARE(Rows(cursor), (QStringList{"A", "B"}));
    }

    // A query whose workstation is killed ends on the server within its check of the
    // workstation, long before its own bound.
    void workstationGoneEndsItsQuery()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        if (!fixture.IsPostgres())
            QSKIP("A query of SQLite runs in the workstation's own process");
        MakeLedger(fixture.Params());
        const std::unique_ptr<TDatabase> other = fixture.Connect(QStringLiteral("OTHER on WS2"));
        const QString holder =
            QStringLiteral("GONE %1").arg(QRandomGenerator::global()->generate64(), 0, 16);
        const std::unique_ptr<QProcess> child = fixture.StartChild(QStringLiteral("endless"), holder);
        QVERIFY(child);
        const QString running = QStringLiteral("SELECT coalesce(max(pid), 0) FROM pg_stat_activity "
                                               "WHERE application_name = ? AND state = 'active' "
                                               "AND query LIKE 'FETCH%'");
        qint64 pid = 0;
        QTRY_VERIFY_WITH_TIMEOUT((pid = ServerCount(*other, running, {{holder, {}}})) != 0, 20000);
        child->kill();
        QVERIFY(child->waitForFinished(10000));
        QTRY_COMPARE_WITH_TIMEOUT(
            ServerCount(*other, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ?"),
                        {{pid, {}}}),
            0, 10 * TPgDriver::ReadingCheckMilliseconds);
    }

    // Each row runs wherever a query runs: on a server through its cursor, and on SQLite in
    // the query's own process (the bounds counted on the rows it hands over) and in this one.
    void resultIsBounded_data()
    {
        QTest::addColumn<int>("where");
        QTest::addColumn<int>("rowsBound");
        QTest::addColumn<qint64>("bytesBound");
        QTest::addColumn<QString>("sqliteSql");
        QTest::addColumn<QString>("pgSql");   // empty: no case of the engine
        QTest::addColumn<QString>("stopped"); // the stop's message; empty: the rows are cut
        QTest::addColumn<QString>("cut");     // how the note begins; empty: the result is whole
        QTest::addColumn<int>("most");        // the most rows the result may keep
        const QString fifty = QString(50, u'x');
        // A step that never ends, taken only by a row past the tenth.
        const QString endlessAfterTen = QStringLiteral(
            "CASE WHEN n > 11 THEN (WITH RECURSIVE e(x) AS (SELECT 1 UNION ALL SELECT x FROM e) "
            "SELECT count(*) FROM e) END");
        const QString largeRow = QStringLiteral("The query was stopped: a row of its result holds "
                                                "more than 1 MB.");
        struct TCase
        {
            const char *Name;
            int Rows;
            qint64 Bytes;
            QString Sqlite;
            QString Pg;
            QString Stopped;
            QString Cut;
            int Most;
        };
        const TCase cases[] = {
            {"rows", 10, 64 * 1024 * 1024, Numbers(1000) + "SELECT n FROM r",
             Numbers(1000) + "SELECT n FROM r", {},
             "Only the first 10 rows of the result are shown.", 10},
            {"exactly the rows' bound", 10, 64 * 1024 * 1024, Numbers(10) + "SELECT n FROM r",
             Numbers(10) + "SELECT n FROM r", {}, {}, 10},
            {"rows, the rows after them never ending", 10, 64 * 1024 * 1024,
             Numbers(1000) + "SELECT n, " + endlessAfterTen + " AS v FROM r",
             Numbers(1000) + "SELECT n, " + endlessAfterTen + " AS v FROM r", {},
             "Only the first 10 rows of the result are shown.", 10},
            {"bytes", 50000, 5000, Numbers(1000) + "SELECT n, '" + fifty + "' AS v FROM r",
             Numbers(1000) + "SELECT n, '" + fifty + "' AS v FROM r", {}, "Only the first ",
             120},
            {"a huge value", 50000, 64 * 1024 * 1024, "SELECT zeroblob(900000000) AS v",
             "SELECT repeat('x', 200000000) AS v", largeRow, {}, 0},
            {"a huge value after many rows", 50000, 64 * 1024 * 1024,
             Numbers(300) + "SELECT n, CASE WHEN n = 300 THEN zeroblob(2000000) END AS v FROM r",
             Numbers(300) + "SELECT n, CASE WHEN n = 300 THEN repeat('x', 2000000) END AS v FROM r",
             {}, "Only the first ", 299},
            // Past the bound as the values are made, where the engine let it by: two values
            // each within it. (A server measures the whole row before it sends it.)
            {"a row the engine lets by", 50000, 64 * 1024 * 1024,
             "SELECT zeroblob(600000) AS a, zeroblob(600000) AS b", {}, largeRow, {}, 0},
        };
        // Where a SQLite query runs, named after the case; one place on a server.
        using TPlaces = QList<std::pair<TReadOnlyQueryRun::TWhere, const char *>>;
        TEngineFixture probe;
        const TPlaces places =
            probe.IsPostgres()
                ? TPlaces{{TReadOnlyQueryRun::InItsOwnProcess, ""}}
                : TPlaces{{TReadOnlyQueryRun::InItsOwnProcess, ", in its process"},
                          {TReadOnlyQueryRun::InThisProcess, ", in this process"}};
        for (const auto &[where, place] : places)
            for (const TCase &c : cases)
                QTest::newRow(qPrintable(QLatin1String(c.Name) + QLatin1String(place)))
                    << int(where) << c.Rows << c.Bytes << c.Sqlite << c.Pg << c.Stopped << c.Cut
                    << c.Most;
    }
    // The rows brought to the workstation end at the bounds with a word of the cut, and no
    // row past the one after the rows' bound is asked of the engine; a value too large to
    // bring is refused, or cuts the result before it.
    void resultIsBounded()
    {
        QFETCH(int, where);
        QFETCH(int, rowsBound);
        QFETCH(qint64, bytesBound);
        QFETCH(QString, sqliteSql);
        QFETCH(QString, pgSql);
        QFETCH(QString, stopped);
        QFETCH(QString, cut);
        QFETCH(int, most);
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        const QString sql = fixture.IsPostgres() ? pgSql : sqliteSql;
        if (sql.isEmpty())
            QSKIP("Not a case of this engine");
        MakeLedger(fixture.Params());
        TReadOnlyQueryRun run(fixture.Params(), TReadOnlyQueryRun::TWhere(where));
        run.Bounds.Rows = rowsBound;
        run.Bounds.Bytes = bytesBound;
        TQueryCursor cursor;
        // A run that reads on past the rows' bound ends at its time instead.
        QCOMPARE(Stop(run, cursor, sql), stopped);
        if (!stopped.isEmpty()) {
            QVERIFY(!cursor.Active());
            QVERIFY(run.CutNote().isEmpty());
            return;
        }
        QVERIFY(cursor.AtEnd());
        QVERIFY2(cursor.RowCount() > 0 && cursor.RowCount() <= most,
                 qPrintable(QString::number(cursor.RowCount())));
        if (cut.isEmpty()) {
            QCOMPARE(run.CutNote(), QString());
            QCOMPARE(cursor.RowCount(), most);
            return;
        }
        QVERIFY2(run.CutNote().startsWith(cut), qPrintable(run.CutNote()));
        QVERIFY2(run.CutNote().contains(QString::number(cursor.RowCount())), qPrintable(run.CutNote()));
        // What the rows hold, their text at two bytes a character, stays within the bound.
        qint64 held = 0;
        for (int r = 0; cursor.GotoRow(r); ++r) {
            held += 32;
            for (int c = 0; c < cursor.FieldCount(); ++c)
                held += HeldBytes(cursor.FieldValue(c));
        }
        QVERIFY2(held <= bytesBound, qPrintable(QString::number(held)));
        QVERIFY(held > 0);
    }

    // The server's bound on a query's temporary files stops it with the window's own words.
    void temporaryFilesStopWithAStaffSentence()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        if (!fixture.IsPostgres())
            QSKIP("Temporary files of the server");
        MakeLedger(fixture.Params());
        TReadOnlyQueryRun run(fixture.Params());
        // As the session's bound would at 1 GB, sooner.
        run.Database().Driver().Execute(QStringLiteral("SET temp_file_limit = '64kB'"));
        run.Database().Driver().Execute(QStringLiteral("SET work_mem = '64kB'"));
        TQueryCursor cursor;
        QCOMPARE(Stop(run, cursor, Numbers(100000) + "SELECT n FROM r ORDER BY n DESC"),
                 QStringLiteral("The query was stopped: it needed more than 64 KB of temporary "
                                "files on the server."));
    }

    // A result read holds nothing on the data: another workstation takes the table for
    // itself (a restore) and the file's log can be emptied at once.
    void resultHoldsNothing()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        const TConnectionParams params = fixture.Params();
        MakeLedger(params);
        TReadOnlyQueryRun run(params);
        run.Bounds.Rows = 1000;
        TQueryCursor cursor;
        // More rows than one read brings, and more than the run keeps.
        run.Run(Numbers(600) + QStringLiteral("SELECT n, CODE FROM r, ledger ORDER BY n, CODE"),
                cursor);
        QCOMPARE(cursor.RowCount(), 1000);
        QCOMPARE(run.CutNote(), QStringLiteral("Only the first 1000 rows of the result are shown."));
        const std::unique_ptr<TDatabase> other = fixture.Connect(QStringLiteral("OTHER on WS2"));
        TSqlDriver &driver = other->Driver();
        if (fixture.IsPostgres()) {
            TTransaction restoring(*other);
            driver.Execute(QStringLiteral("LOCK TABLE ledger IN ACCESS EXCLUSIVE MODE NOWAIT"));
        } else {
            // A page written since the rows were read goes into the file at once: its first
            // column says whether a reader kept the checkpoint from finishing.
            driver.Execute(QStringLiteral("UPDATE ledger SET \"CODE\" = \"CODE\""));
            QCOMPARE(driver.QueryInt(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")), 0);
        }
        QVERIFY(cursor.GotoRow(999));
        QCOMPARE(cursor.Fields(1).AsString().trimmed(), QStringLiteral("B"));
    }

    // Views and types made in the database run functions of their own under a query: a
    // query naming one is refused before it runs, and the reading role may not read a
    // view even where it was granted one before.
    void madeObjectsAreRefused_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("word");
        QTest::newRow("a view") << "SELECT * FROM locking" << "LOCKING";
        QTest::newRow("a view qualified and quoted")
            << "SELECT l.* FROM SCHEMA.\"locking\" l" << "LOCKING";
        QTest::newRow("a cast to a domain") << "SELECT 8::checked AS c" << "CHECKED";
        QTest::newRow("CAST to a domain") << "SELECT CAST(CODE AS checked) AS c FROM ledger"
                                          << "CHECKED";
        QTest::newRow("a literal of a domain") << "SELECT checked '8' AS c" << "CHECKED";
        QTest::newRow("a domain called as a function") << "SELECT checked(8) AS c" << "CHECKED";
        QTest::newRow("a row of a type made") << "SELECT ROW(8)::wrapped AS c" << "WRAPPED";
        QTest::newRow("the server's own types") << "SELECT 8::integer AS c, CAST(8 AS text) AS t"
                                                << "";
        QTest::newRow("an array of a domain checked") << "SELECT '{}'::_checked AS c"
                                                      << "_CHECKED";
        // A domain with no check of its own, a row of such types and their arrays are read
        // as the server's own types are.
        QTest::newRow("a domain unchecked") << "SELECT 8::unchecked AS c" << "";
        QTest::newRow("a row of types unchecked") << "SELECT ROW('8', 8)::bare AS c" << "";
        QTest::newRow("an array of a domain unchecked") << "SELECT '{}'::_unchecked AS c" << "";
    }
    void madeObjectsAreRefused()
    {
        QFETCH(QString, sql);
        QFETCH(QString, word);
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        if (!fixture.IsPostgres())
            QSKIP("Views and domains of a server's schema");
        const TConnectionParams params = fixture.Params();
        MakeLedger(params);
        const QString roleOf = QStringLiteral(
            "SELECT count(*) FROM pg_class c WHERE c.relname = 'locking' AND "
            "has_table_privilege(?::name, c.oid, 'SELECT')");
        QString role;
        {
            TReadOnlyQueryRun first(params);
            role = static_cast<TPgDriver &>(first.Database().Driver()).ReadingRole();
        }
        QVERIFY(!role.isEmpty());
        {
            TDatabase db(params);
            db.Driver().Execute(QStringLiteral("CREATE VIEW locking AS SELECT "
                                               "pg_try_advisory_lock(7) AS l"));
            db.Driver().Execute(QStringLiteral("CREATE DOMAIN checked AS text CHECK "
                                               "(pg_try_advisory_lock(8))"));
            db.Driver().Execute(QStringLiteral("CREATE TYPE wrapped AS (v checked)"));
            db.Driver().Execute(QStringLiteral("CREATE DOMAIN unchecked AS text"));
            db.Driver().Execute(QStringLiteral("CREATE TYPE bare AS (v unchecked, n integer)"));
            db.Driver().Execute(QStringLiteral("GRANT SELECT ON locking TO %1")
                                    .arg(TSqlDriver::QuoteIdentifier(role)));
        }
        const std::unique_ptr<TDatabase> other = fixture.Connect(QStringLiteral("OTHER on WS2"));
        TReadOnlyQueryRun run(params);
        const qint64 pid = ServerCount(run.Database(), QStringLiteral("SELECT pg_backend_pid()"));
        QCOMPARE(ServerCount(*other, roleOf, {{role, {}}}), 0);
        TQueryCursor cursor;
        sql.replace(QStringLiteral("SCHEMA"), TSqlDriver::QuoteIdentifier(params.Schema));
        QCOMPARE(Refusal(run, cursor, sql),
                 word.isEmpty() ? QString() : Command(word.toLatin1().constData()));
        QCOMPARE(ServerCount(*other,
                             QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = "
                                            "'advisory' AND pid = ?"),
                             {{pid, {}}}),
                 0);
    }

    // Steps of SQLite that never look at the query's time or its cancel (a sort of a huge
    // cross join, a LIKE or GLOB that tries every way to match a long value) end within a
    // moment of the bound or of Cancel, and the process that ran them stays under its memory.
    void longStepsEndAtTheBound_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("cancelled");
        const QString cross = QStringLiteral(
            "SELECT a.n AS a, b.n AS b FROM many a, many b, many c, many d, many e "
            "ORDER BY a.n * 7 + b.n * 5 + c.n * 3 + d.n - e.n");
        const QString value = QStringLiteral("WITH v(s) AS (SELECT replace(hex(zeroblob(100000)), "
                                             "'0', 'a')) SELECT count(*) AS c FROM v WHERE ");
        const QString like = value + "s LIKE '%a%a%a%a%a%a%a%a%a%a%b'";
        const QString glob = value + "s GLOB '*a*a*a*a*a*a*a*a*a*a*b'";
        QTest::newRow("sorted cross join, bound") << cross << false;
        QTest::newRow("sorted cross join, cancel") << cross << true;
        QTest::newRow("like with ten wildcards, bound") << like << false;
        QTest::newRow("like with ten wildcards, cancel") << like << true;
        QTest::newRow("glob with ten wildcards, bound") << glob << false;
    }
    void longStepsEndAtTheBound()
    {
        QFETCH(QString, sql);
        QFETCH(bool, cancelled);
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        if (fixture.IsPostgres())
            QSKIP("The server stops its own queries");
        TConnectionParams params = fixture.Params();
        params.Key = Key.toUtf8();
        MakeLedger(params);
        MakeMany(params);
        TReadOnlyQueryRun run(params);
        run.Bounds.Seconds = cancelled ? 3600 : 2;
        TQueryCursor cursor;
        QElapsedTimer took;
        took.start();
        std::thread cancelling;
        if (cancelled)
            cancelling = std::thread([&run] {
                std::this_thread::sleep_for(std::chrono::seconds(1));
                run.Cancel();
            });
        const QString stop = Stop(run, cursor, sql);
        const qint64 ms = took.elapsed();
        if (cancelling.joinable())
            cancelling.join();
        qInfo("ended after %lld ms, the query's process at most %lld MB", ms,
              run.PeakBytes() / (1024 * 1024));
        // Where the memory came first, the query says so; a query is never left running.
        const QStringList ends{cancelled ? QStringLiteral("The query was cancelled.")
                                         : QStringLiteral("The query was stopped: it ran longer "
                                                          "than 2 seconds."),
                               QueryMemoryStopMessage(run.Bounds.ProcessBytes)};
        QVERIFY2(ends.contains(stop), qPrintable(stop));
        QVERIFY2(ms < (cancelled ? 1000 : 2000) + 2000, qPrintable(QString::number(ms)));
        QVERIFY(run.PeakBytes() > 0);
        QVERIFY(run.PeakBytes() <= run.Bounds.ProcessBytes);
        // The next query runs, in a process started again (its time counts that start).
        run.Bounds.Seconds = 60;
        QCOMPARE(Refusal(run, cursor, QStringLiteral("SELECT CODE FROM ledger ORDER BY CODE")),
                 QString());
        QCOMPARE(Rows(cursor), (QStringList{"A", "B"}));
    }

    // The memory of the query's process is bounded, its sorts included: a sort that would
    // take more stops there with a word of it, long before its time bound.
    // The practice's key reaches the query's process through its socket only: another user
    // of the workstation reads every process's command line, and its environment is copied to
    // whatever it might start.
    void keyIsNeverOnTheQueryProcessCommandLine()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        if (fixture.IsPostgres())
            QSKIP("The server's queries run in no process of ours");
        TConnectionParams params = fixture.Params();
        params.Key = Key.toUtf8();
        MakeLedger(params);
        TReadOnlyQueryRun run(params);
        TQueryCursor cursor;
        QCOMPARE(Refusal(run, cursor, QStringLiteral("SELECT CODE FROM ledger ORDER BY CODE")),
                 QString());
        QCOMPARE(Rows(cursor), (QStringList{"A", "B"}));
        int children = 0;
        for (const QString &pid : ChildProcesses()) {
            ++children;
            for (const char *part : {"cmdline", "environ"}) {
                QFile file(QStringLiteral("/proc/%1/%2").arg(pid, QLatin1String(part)));
                QVERIFY(file.open(QIODevice::ReadOnly));
                QVERIFY2(!file.readAll().contains(Key.toUtf8()), part);
            }
        }
        QVERIFY2(children > 0, "the query ran in no process of its own");
    }

    void sortPastTheMemoryBoundStops()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        if (fixture.IsPostgres())
            QSKIP("The server bounds its own memory");
        if (!QueryMemoryBounded())
            QSKIP("This build's query process holds to no memory bound");
        const TConnectionParams params = fixture.Params();
        MakeLedger(params);
        MakeMany(params);
        TReadOnlyQueryRun run(params);
        run.Bounds.Seconds = 60;
        run.Bounds.ProcessBytes = 160LL * 1024 * 1024;
        TQueryCursor cursor;
        QElapsedTimer took;
        took.start();
        QCOMPARE(Stop(run, cursor, QStringLiteral("SELECT a.n AS a, b.n AS b FROM many a, many b, "
                                                  "many c, many d, many e ORDER BY a.n * 7 + "
                                                  "b.n * 5 + c.n * 3 + d.n - e.n")),
                 QStringLiteral("The query was stopped: it needed more than 160 MB of this "
                                "workstation's memory."));
        qInfo("ended after %lld ms, the query's process at most %lld MB", took.elapsed(),
              run.PeakBytes() / (1024 * 1024));
        QVERIFY(took.elapsed() < 30000);
        QVERIFY(run.PeakBytes() <= run.Bounds.ProcessBytes);
        QCOMPARE(Refusal(run, cursor, QStringLiteral("SELECT CODE FROM ledger ORDER BY CODE")),
                 QString());
        QCOMPARE(Rows(cursor), (QStringList{"A", "B"}));
    }

    // A cast, an operator or a type's function made in the database runs under a query that
    // never names it: whoever made it and whenever, it runs nothing from the window. Each
    // function fails loudly if it runs.
    void functionsMadeInTheDatabaseRunNothing_data()
    {
        QTest::addColumn<QStringList>("made");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("refusal"); // how the refusal begins; empty: failed to run
        QTest::addColumn<bool>("before");     // made before the window's first query
        const QString function = QStringLiteral(
            "CREATE FUNCTION qm_mark(ledger) RETURNS text LANGUAGE plpgsql AS $$BEGIN RAISE "
            "EXCEPTION 'quil function ran'; END$$");
        const QString cast = QStringLiteral("CREATE CAST (ledger AS text) WITH FUNCTION "
                                            "qm_mark(ledger) AS IMPLICIT");
        // The server's reading of the query names the cast's function: refused before it
        // runs, whoever may execute it.
        QTest::newRow("a cast made after the practice")
            << QStringList{function, cast} << "SELECT length(l) AS n FROM ledger l"
            << Function("QM_MARK") << false;
        QTest::newRow("a cast made before the window")
            << QStringList{function, cast} << "SELECT length(l) AS n FROM ledger l"
            << Function("QM_MARK") << true;
        QTest::newRow("a cast whose function every role may run")
            << QStringList{function, cast, "GRANT EXECUTE ON FUNCTION qm_mark(ledger) TO PUBLIC"}
            << "SELECT length(l) AS n FROM ledger l" << Function("QM_MARK") << false;
        QTest::newRow("an operator")
            << QStringList{"CREATE FUNCTION qm_plus(integer, integer) RETURNS integer LANGUAGE "
                           "plpgsql AS $$BEGIN RAISE EXCEPTION 'quil function ran'; END$$",
                           "CREATE OPERATOR #&# (LEFTARG = integer, RIGHTARG = integer, "
                           "FUNCTION = qm_plus)"}
            << "SELECT 1 #&# 2 AS s" << Operator("#&#") << false;
        QTest::newRow("an operator hidden among the server's")
            << QStringList{"CREATE FUNCTION qm_eq(text, integer) RETURNS boolean LANGUAGE "
                           "plpgsql AS $$BEGIN RAISE EXCEPTION 'quil function ran'; END$$",
                           "CREATE OPERATOR = (LEFTARG = text, RIGHTARG = integer, "
                           "FUNCTION = qm_eq)"}
            << "SELECT CODE FROM ledger WHERE CODE = 1" << Operator("=") << false;
    }
    void functionsMadeInTheDatabaseRunNothing()
    {
        QFETCH(QStringList, made);
        QFETCH(QString, sql);
        QFETCH(QString, refusal);
        QFETCH(bool, before);
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        if (!fixture.IsPostgres())
            QSKIP("Casts and operators made in a server's database");
        const TConnectionParams params = fixture.Params();
        MakeLedger(params);
        // Default privileges are the whole database's: the practice's role starts from the
        // server's own (every role may execute its functions), and gets them back afterwards.
        const auto publicExecute = [&params] {
            TDatabase db(params);
            db.Driver().Execute(QStringLiteral("ALTER DEFAULT PRIVILEGES FOR ROLE CURRENT_USER "
                                               "GRANT EXECUTE ON FUNCTIONS TO PUBLIC"));
        };
        publicExecute();
        const std::shared_ptr<void> restored(nullptr, [&publicExecute](void *) { publicExecute(); });
        const auto make = [&] {
            TDatabase db(params);
            for (const QString &statement : made)
                db.Driver().Execute(statement);
        };
        if (before)
            make();
        // The practice and its reading role first, the functions after.
        TReadOnlyQueryRun run(params);
        TQueryCursor cursor;
        if (!before) {
            QCOMPARE(Refusal(run, cursor, QStringLiteral("SELECT CODE FROM ledger ORDER BY CODE")),
                     QString());
            make();
        }
        QString message;
        bool refused = false;
        try {
            run.Run(sql, cursor);
        } catch (const ERefusedQuery &error) {
            message = error.Message();
            refused = true;
        } catch (const EDatabaseError &error) {
            message = error.Message();
        }
        QVERIFY2(!message.contains(QLatin1String("quil function ran")), qPrintable(message));
        QVERIFY(!cursor.Active());
        if (refusal.isEmpty())
            QVERIFY2(message.contains(QLatin1String("permission denied")), qPrintable(message));
        else
            QVERIFY2(refused && message.startsWith(refusal), qPrintable(message));
    }
};

int RunTests(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--child")))
        return RunChild();
    TstSqlQueryRun test;
    return QTest::qExec(&test, argc, argv);
}

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    return RunTests(argc, argv);
}
#include "tst_sqlqueryrun.moc"
