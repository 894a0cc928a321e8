/*
 * Checks that indexed cursor moves do not cost more as a group of equal keys grows, and that
 * filters with over a thousand terms run while those nested too deep raise an error. Each test
 * connects through its own fixture, creates tables with Fill and works on them through TTable. The
 * cost test reads SQLite's statement counters through a trace callback, so on PostgreSQL it checks
 * only the rows. The filter tests compare row counts that follow from the formulas Fill uses for
 * its columns.
 */
#include "enginefixture.h"

#include "data/engine/errors.h"
#include "data/engine/sqlitedriver.h"
#include "data/engine/table.h"

// Has to stand before the include, because the header tests it while being read.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <QtTest>

// Cursors over large groups and long or deep filters.

namespace {

const TFieldDefs Fields = ParseFieldDefinitions("CODE,Char,10;GRP,Numeric,5,0;STATUS,Numeric,4,0");

// Row i gets CODE "c" plus i, so codes are unique, and STATUS i % 50, so each status from 0 to 49
// recurs every 50 rows. The expected counts in the tests depend on both. All rows go in under one
// transaction.
void Fill(TDatabase &db, const QString &name, int rows, const std::function<int(int)> &group)
{
    db.CreateTable(name, Fields);
    TTable table(&db);
    table.SetTableName(name);
    table.Open();
    TTransaction transaction(db);
    for (int i = 0; i < rows; ++i) {
        table.Append();
        table.FieldByName("CODE").SetAsString(QStringLiteral("c%1").arg(i));
        table.FieldByName("GRP").SetAsInteger(group(i));
        table.FieldByName("STATUS").SetAsInteger(i % 50);
        table.Post();
    }
    transaction.Commit();
}

// The engine's own count of the work its statements did: virtual machine
// steps of every statement run while counting (SQLite only).
class TStepCounter
{
public:
    // A connection holds one trace callback at a time, so a second counter on the same database
    // would displace this one. SQLite keeps the pointer to this object until the destructor clears
    // it. On PostgreSQL m_db stays null and Steps() stays 0.
    explicit TStepCounter(TDatabase &db)
    {
        if (db.IsPostgres())
            return;
        m_db = static_cast<TSqliteDriver &>(db.Driver()).Handle();
        sqlite3_trace_v2(m_db, SQLITE_TRACE_PROFILE, &TStepCounter::Count, this);
    }
    ~TStepCounter()
    {
        if (m_db)
            sqlite3_trace_v2(m_db, 0, nullptr, nullptr);
    }
    qint64 Steps() const { return m_steps; }

private:
    // SQLite calls this as a statement finishes. The last argument of sqlite3_stmt_status resets
    // the statement's counter, so a prepared statement that runs again adds only its new steps.
    static int Count(unsigned type, void *context, void *statement, void *)
    {
        if (type == SQLITE_TRACE_PROFILE)
            static_cast<TStepCounter *>(context)->m_steps +=
                sqlite3_stmt_status(static_cast<sqlite3_stmt *>(statement), SQLITE_STMTSTATUS_VM_STEP, 1);
        return 0;
    }

    sqlite3 *m_db = nullptr;
    qint64 m_steps = 0;
};

// FindKey into a group of equal keys of a temporary tag and 50 steps through
// it; answers the work the engine did, after checking the rows are right.
qint64 WalkGroup(TDatabase &db, const QString &name)
{
    TTable table(&db);
    table.SetTableName(name);
    table.Open();
    // STR pads the number to five characters, so the text keys sort in numeric order and group 4
    // comes just before group 5.
    table.CreateTemporaryIndex({"BYGROUP", "STR(GRP,5)", false});
    table.SetIndexName("BYGROUP");
    // Starts after the index is built, since building it costs more with more rows and would hide
    // the cost of the moves.
    TStepCounter counter(db);
    if (!table.FindKey({5}))
        return -1;
    qint64 previous = table.RecNo();
    for (int i = 0; i < 50; ++i) {
        table.Next();
        // Rows with equal keys must come in rising record number, which also catches a step that
        // stays on the same row or goes back.
        if (table.Eof() || table.FieldByName("GRP").AsInteger() != 5 || table.RecNo() <= previous)
            return -1;
        previous = table.RecNo();
    }
    // And back, across the start of the group.
    table.FindKey({5});
    // This lands in group 4 only if FindKey stopped on the first row of group 5; from any later
    // row Prior would still read 5.
    table.Prior();
    if (table.Bof() || table.FieldByName("GRP").AsInteger() != 4)
        return -1;
    return counter.Steps();
}

QString Joined(int count, const std::function<QString(int)> &term, const QString &joiner)
{
    QStringList terms;
    for (int i = 0; i < count; ++i)
        terms << term(i);
    return terms.join(joiner);
}

// Counts the matches twice, by walking the cursor and by RecordCount, and answers -1 if the two
// differ. Filtering is off again afterwards, and the cursor is left at the end of the walk.
int CountWithFilter(TTable &table, const QString &filter)
{
    table.SetFilter(filter);
    table.SetFiltered(true);
    int walked = 0;
    for (table.First(); !table.Eof(); table.Next())
        ++walked;
    const int counted = table.RecordCount();
    table.SetFiltered(false);
    return walked == counted ? counted : -1;
}

} // namespace

class TstTableLimits : public QObject
{
    Q_OBJECT

private slots:
    void temporaryTagGroupsStayFlat()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        // A tenth of the rows share the key looked for, in ten times the rows.
        const auto group = [](int i) { return i % 10 == 3 ? 5 : i % 9; };
        Fill(*db, "data30", 1000, group);
        Fill(*db, "data31", 10000, group);
        const qint64 small = WalkGroup(*db, "data30");
        const qint64 large = WalkGroup(*db, "data31");
        QVERIFY(small >= 0);
        QVERIFY(large >= 0);
        // Without the counter both figures are 0, and 0 < 0 would fail. On SQLite a walk that read
        // the whole group at each step would grow about tenfold, far past the factor of two.
        if (!fixture.IsPostgres())
            QVERIFY2(large < small * 2, qPrintable(QStringLiteral("%1 steps at 1,000 rows, %2 at 10,000")
                                                      .arg(small)
                                                      .arg(large)));
    }

    void longFiltersRun()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        Fill(*db, "data30", 1500, [](int i) { return i % 9; });
        TTable table(db.get());
        table.SetTableName("data30");
        table.Open();
        QCOMPARE(CountWithFilter(table, Joined(1200, [](int i) { return QStringLiteral("CODE = 'c%1'").arg(i); },
                                               " OR ")),
                 1200);
        // The terms cover statuses 1 to 1100, so only status 0 is left out: 1500 / 50 = 30 rows.
        QCOMPARE(CountWithFilter(table, Joined(1100, [](int i) { return QStringLiteral("STATUS = %1").arg(i + 1); },
                                               " OR ")),
                 1500 - 30);
        QCOMPARE(CountWithFilter(table, Joined(1100, [](int i) { return QStringLiteral("CODE <> 'c%1'").arg(i); },
                                               " AND ")),
                 400);
        // Of rows 0 to 999, those with i % 9 == 1 are 1, 10, 19 and so on up to 991, which makes
        // 111.
        QCOMPARE(CountWithFilter(table, "GRP = 1 AND (" +
                                            Joined(1000, [](int i) { return QStringLiteral("CODE = 'c%1'").arg(i); },
                                                   " OR ")
                                            + ")"),
                 111);
    }

    void deepFiltersAreRefusedOrRun()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        Fill(*db, "data30", 20, [](int i) { return i % 9; });
        TTable table(db.get());
        table.SetTableName("data30");
        table.Open();

        // As deep as filters go: parentheses alone, NOTs, and junctions between.
        const QString parentheses = QString(20, u'(') + "CODE = 'c1'" + QString(20, u')');
        QCOMPARE(CountWithFilter(table, parentheses), 1);
        QString nots = "CODE = 'c1'";
        QString junctions = "CODE = 'c2'";
        for (int level = 0; level < 10; ++level) {
            // Ten NOTs cancel out in pairs, so the filter still matches only c1.
            nots = QStringLiteral("NOT (%1)").arg(nots);
            // Each level adds two parentheses and swaps AND with OR. The outermost level is 9,
            // giving CODE = 'c12' AND (GRP >= 0 OR ...), which row 12 meets. The nested text goes
            // in last, after the other placeholders are filled.
            junctions = QStringLiteral("(CODE = 'c%1' %2 (GRP >= 0 %3 %4))")
                            .arg(level + 3)
                            .arg(level % 2 ? "AND" : "OR")
                            .arg(level % 2 ? "OR" : "AND")
                            .arg(junctions);
        }
        QCOMPARE(CountWithFilter(table, nots), 1);
        QVERIFY(CountWithFilter(table, junctions) > 0);

        // Deeper is refused with a message of a sensible length, never a crash.
        for (const QString &text : {QString(21, u'(') + "CODE = 'c1'" + QString(21, u')'),
                                    QString(20000, u'(') + "CODE = 'c1'" + QString(20000, u')'),
                                    QStringLiteral("NOT ").repeated(20000) + "CODE = 'c1'",
                                    "NOT (CODE = 'y' AND " + nots + ")"}) {
            // The texts are one parenthesis past the accepted 20, two of 20,000 levels, and the
            // ten accepted NOTs inside one more. The error is expected from SetFiltered, as
            // SetFilter stands outside the try.
            table.SetFilter(text);
            try {
                table.SetFiltered(true);
                QFAIL("a filter nested too deep was taken");
            } catch (const EExpressionError &error) {
                // Limits the message so that it cannot carry a whole filter of tens of thousands
                // of characters.
                QVERIFY2(error.Message().size() < 1000, qPrintable(error.Message().left(300)));
                QVERIFY2(error.Message().contains("nested"), qPrintable(error.Message().left(300)));
            }
            table.SetFiltered(false);
        }
    }
};

QTEST_GUILESS_MAIN(TstTableLimits)

#include "tst_tablelimits.moc"
