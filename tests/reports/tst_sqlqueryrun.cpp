/*
 * Checks that SQL typed by staff can read the data but not change it, on whichever engine the
 * fixture provides. Each test makes its own fixture, writes a two-row ledger over a writable
 * connection and only then opens the connection under test. One list of refused texts, filtered by
 * engine, serves both the row-by-row refusal test and the encrypted database test. Another test
 * skips the check of the text and hands writes straight to a read-only connection, so the two
 * barriers are proved apart. Where nothing may have changed, the ledger is read back over a fresh
 * connection.
 */
#include "../data/engine/enginefixture.h"

#include "data/engine/errors.h"
#include "data/engine/querycursor.h"
#include "data/engine/table.h"
#include "reports/sqlqueryrun.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// Must differ from 'x' and from the empty key, which the encryption test tries as wrong keys.
const QString Key = QStringLiteral("practice secret");

QString Command(const char *word)
{
    return RefusedCommandMessage(QLatin1String(word));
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
    // Either "sqlite" or "pg". RefusedTextsFor compares it exactly, so a row with any other
    // spelling would drop out without failing a test.
    QString Engine;
};

QList<TRefusedText> RefusedTexts()
{
    // Several PostgreSQL rows hide a call from a simple scan. In U&"\0070g_reload_conf" the escape
    // \0070 is the letter p, so the name is pg_reload_conf. In E'\'' the backslash keeps the
    // second quote inside the string; a scanner that closed the string there would take the
    // following pg_cancel_backend call for quoted text. The lone quote in $$'$$ sets the same
    // trap. "WITH n AS" has an allowed first word, so its INSERT has to be found further on.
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
        {"load an extension", "SELECT load_extension('/tmp/x.so')", Command("LOAD_EXTENSION"),
         "sqlite"},
        {"end another session", "SELECT pg_terminate_backend(pg_backend_pid())",
         Command("PG_TERMINATE_BACKEND"), "pg"},
        {"read a server file", "SELECT pg_catalog.pg_read_file('PG_VERSION')",
         Command("PG_READ_FILE"), "pg"},
        {"quoted function name", "SELECT \"pg_sleep\"(0)", Command("PG_SLEEP"), "pg"},
        {"escaped function name", "SELECT U&\"\\0070g_reload_conf\"()",
         Command("PG_RELOAD_CONF"), "pg"},
        {"call behind an escaped quote", "SELECT E'\\'' AS a, pg_cancel_backend(1) AS b",
         Command("PG_CANCEL_BACKEND"), "pg"},
        {"call behind a dollar string", "SELECT $$'$$ AS a, set_config('a.b', '1', false) AS b",
         Command("SET_CONFIG"), "pg"},
        {"query in a string", "SELECT query_to_xml('SELECT pg_reload_conf()', true, true, '')",
         Command("QUERY_TO_XML"), "pg"},
        {"lock shared with others", "SELECT CODE FROM ledger FOR SHARE", Writes, "pg"},
        {"session lock", "SELECT pg_advisory_lock(1)", Command("PG_ADVISORY_LOCK"), "pg"},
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
    // Both pairs deduce to two const char pointers although the literals differ in length, which
    // lets them share one braced list. The amounts lie on either side of the 1.00 that queriesRun
    // filters by.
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
    // The fetching is done by the condition, so the body is empty; a fetch that brings no rows
    // ends it.
    while (cursor.FetchMore(QueryRowsAtATime) > 0) {
    }
    QStringList rows;
    for (int r = 0; cursor.GotoRow(r); ++r) {
        QStringList cells;
        // Trimmed because a fixed-width Char column can come back padded with blanks, and the
        // tests compare with plain "A".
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
    // Declared before the cursor, so the cursor is destroyed first, while the transaction still
    // stands.
    TTransaction reading(db); // PostgreSQL reads the rows through a cursor of the server
    TQueryCursor cursor(&db);
    cursor.Open(QStringLiteral("SELECT CODE, AMOUNT FROM ledger ORDER BY CODE"), 10);
    return Rows(cursor);
}

// Runs the text and answers the refusal's message; empty when it ran.
QString Refusal(TReadOnlyQueryRun &run, TQueryCursor &cursor, const QString &sql)
{
    // Only a refusal is caught. Any other exception passes through and fails the test instead of
    // counting as a refusal.
    try {
        run.Run(sql, cursor);
    } catch (const ERefusedQuery &refusal) {
        return refusal.Message();
    }
    return {};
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
        // Made only to learn the engine; every row later runs on a fixture of its own.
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
        // The path depends on this row's fixture, so it can't be filled in by the data function.
        // Texts without the placeholder stay as they are.
        sql.replace(QStringLiteral("ATTACHED"), attached);
        QCOMPARE(Refusal(run, cursor, sql), message);
        QVERIFY(!cursor.Active());
        QVERIFY(!QFile::exists(attached));

        // Uses the same run and cursor again, to show that a refusal leaves both usable. An empty
        // message means the query ran.
        QCOMPARE(Refusal(run, cursor, QStringLiteral("SELECT CODE FROM ledger ORDER BY CODE")),
                 QString());
        QCOMPARE(Rows(cursor), (QStringList{"A", "B"}));
        run.End(cursor);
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
        // The string holds a semicolon and two refused words, yet it is only a value to compare
        // with. Neither code equals it, so both rows come back.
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
        // Called without Refusal, so that a wrongly refused query throws and fails the test.
        run.Run(sql, cursor);
        QCOMPARE(Rows(cursor), rows);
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
        // Set after MakeLedger, which has to write. From here params is read-only, so the final
        // check takes fresh parameters from the fixture.
        params.ReadOnly = true;
        TDatabase db(params);
        // Going through the driver bypasses TReadOnlyQueryRun, so the error has to come from the
        // connection itself.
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
        // Set before MakeLedger, so the ledger is created under this key and every later
        // connection must present it.
        params.Key = Key.toUtf8();
        MakeLedger(params);
        const QString attached = QDir(fixture.Folder()).filePath(QStringLiteral("other.db"));
        {
            // The inner block destroys the cursor and the run before the database is opened with
            // other keys.
            TReadOnlyQueryRun run(params);
            TQueryCursor cursor;
            for (const TRefusedText &text : RefusedTextsFor(fixture)) {
                const QString sql = QString(text.Sql).replace(QStringLiteral("ATTACHED"), attached);
                // Any refusal will do here, since refusedTexts compares the exact messages. The
                // name tells which text failed.
                QVERIFY2(!Refusal(run, cursor, sql).isEmpty(), text.Name);
            }
            run.End(cursor);
        }
        QVERIFY(!QFile::exists(attached));
        QCOMPARE(StoredLedger(params), (QStringList{"A|10.50", "B|0.25"}));
        // 'x' is the key the rekey texts tried to set, and the empty one stands for a database
        // left without encryption. If either opened it, a refused text would have taken effect.
        for (const QByteArray &other : {QByteArray("x"), QByteArray()}) {
            params.Key = other;
            // The braces matter: with parentheses the statement would declare a new variable
            // called params instead of opening a connection.
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, TDatabase{params});
        }
    }
};

// The moc file is included below because the Q_OBJECT class is defined in a source file, not in a
// header.
QTEST_MAIN(TstSqlQueryRun)
#include "tst_sqlqueryrun.moc"
