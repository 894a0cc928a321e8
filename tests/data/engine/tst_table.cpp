/*
 * Checks the database engine through its tables, queries, connections and drivers: stored values,
 * tag order, key searches, filters, locks, transactions, batches, table layouts and encryption.
 * The test slots build their own fixture and open connections from it, with a second connection
 * playing the other workstation where two are needed. Many start with FillPatients, whose seven
 * rows are chosen so that no two tags put them in the same order, and compare the codes that Codes
 * reads in a walk. For a holder that dies, the program starts itself again with --child, waits
 * until RunChild has its lock or open transaction, and kills it. Where the SQL sent matters, a
 * statement trace on the driver counts or collects it.
 */
#include "enginefixture.h"

#include "data/engine/batchwrites.h"
#include "data/engine/decimal.h"
#include "data/engine/errors.h"
#include "data/engine/query.h"
#include "data/engine/sqlitedriver.h"
#include "data/engine/table.h"
#include "data/engine/wholetransaction.h"
#include "data/engine/writtenrows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <QtTest>

#include <sqlcipher/sqlite3.h>

#include <iostream>
#include <optional>

namespace {

// The order counts as well as the names: tableServicesKeepRecordNumbers takes LASTNAME out at
// position 1 and then shortens FIRSTNAME, which has moved to position 1. DESC and DATE are also
// words of SQL, so the statements over this table have to treat them as columns.
const TFieldDefs PatientFields = ParseFieldDefinitions(
    "CODE,Char,10;LASTNAME,Char,20;FIRSTNAME,Char,15;PATIENT,Char,10;STATUS,Numeric,2,0;"
    "DUE_DATE,Date;SYNC_ID,Numeric,2,0;SYNC_REC,Numeric,10,0;AMOUNT,Numeric,12,2;"
    "PILOT_STAT,Numeric,2,0;INACTIVE,Logical;DESC,Char,30;DATE,Date");

// A semicolon parts the segments of a key and the last member makes a tag descending. The layout
// tests count these tags and drop AMOUNT by name, so a tag added or renamed here has to be
// followed there.
const TIndexDefs PatientTags{
    {"CODE", "CODE", false},
    {"NAME", "UPPER(LASTNAME);UPPER(FIRSTNAME)", false},
    {"PSD", "PATIENT;STATUS;DUE_DATE;RECNO()", false},
    {"SYNC", "STR(SYNC_ID,2);STR(SYNC_REC)", false},
    {"AMOUNT", "AMOUNT", true},
};

// One row of test data. The texts point at string literals, so a row owns nothing and can be
// copied freely.
struct TPatientRow
{
    const char *Code;
    const char *Last;
    const char *First;
    const char *Patient;
    int Status;
    const char *Due; // yyyy-MM-dd or empty
    int SyncId;
    int SyncRec;
    const char *Amount;
    // An empty QVariant leaves the field null, which the filter tests need to tell from 0: code 5
    // holds 0 and code 1 holds nothing.
    QVariant PilotStat;
};

// The rows go into a new table in this order, so a row's place is its record number: code "0" is
// record 6 and code "6" is record 7. Smith, smith and Smithers are there for case folding and
// prefixes, and SYNC_ID 10 beside 1 and 2 for right-justified numbers. Changing one value changes
// the expected lists of many tests.
const QList<TPatientRow> PatientRows{
    {"1", "Smith", "John", "P1", 1, "2024-03-01", 1, 5, "10.00", QVariant()},
    {"2", "smith", "Anna", "P1", 1, "", 1, 12, "-3.50", 2},
    {"3", "Jones", "Mary", "P2", 0, "2023-12-31", 2, 7, "250.25", 1},
    {"4", "Smithers", "Al", "P1", 2, "2024-01-15", 10, 1, "0.00", QVariant()},
    {"5", "Adams", "Zoe", "P3", 1, "2024-02-29", 1, 100, "-120.00", 0},
    {"0", "Default", "Row", "", 0, "", 0, 0, "0.00", QVariant()},
    {"6", "Zulu", "Ygrek", "P4", 0, "", 3, 3, "99.99", QVariant()},
};

// Reads the codes in the order, range and filter the table has now. The walk starts with First, so
// an earlier position does not matter, and it leaves the cursor at the end; a caller that needs a
// row afterwards has to move to it again. An empty set gives an empty list.
QStringList Codes(TTable &table)
{
    QStringList codes;
    for (table.First(); !table.Eof(); table.Next())
        codes << table.FieldByName("CODE").AsString();
    return codes;
}

// Creates the table with its tags already in place and posts the rows one by one, so their keys
// are built by the ordinary posting path. The table object is local, so the caller gets a filled
// table that nobody has open.
void FillPatients(TDatabase &db, const QString &name = QStringLiteral("data04.adt"))
{
    db.CreateTable(name, PatientFields, PatientTags);
    TTable table(&db);
    table.SetTableName(name);
    table.Open();
    for (const TPatientRow &row : PatientRows) {
        table.Append();
        table.FieldByName("CODE").SetAsString(QString::fromUtf8(row.Code));
        table.FieldByName("LASTNAME").SetAsString(QString::fromUtf8(row.Last));
        table.FieldByName("FIRSTNAME").SetAsString(QString::fromUtf8(row.First));
        table.FieldByName("PATIENT").SetAsString(QString::fromUtf8(row.Patient));
        table.FieldByName("STATUS").SetAsInteger(row.Status);
        // An empty text given to the date field stores no date: codes 2, 0 and 6 end up null here,
        // and the "empty date" filter looks for those three.
        table.FieldByName("DUE_DATE").SetValue(QString::fromUtf8(row.Due));
        table.FieldByName("SYNC_ID").SetAsInteger(row.SyncId);
        table.FieldByName("SYNC_REC").SetAsInteger(row.SyncRec);
        table.FieldByName("AMOUNT").SetAsString(QString::fromUtf8(row.Amount));
        table.FieldByName("PILOT_STAT").SetValue(row.PilotStat);
        table.Post();
    }
}

// The test program doubles as the second workstation: started with --child it
// takes a lock or leaves a transaction open, says READY and waits to be killed.
int RunChild()
{
    // The exit code tells how the child ended: 2 for an exception, with its text on the error
    // stream, 3 when the record to lock is not there, and 0 when nobody killed it in time.
    const TConnectionParams params = TEngineFixture::ChildParams();
    try {
        TDatabase db(params);
        const QString mode = qEnvironmentVariable("QUIL_CHILD_MODE");
        TTable table(&db);
        table.SetTableName(QStringLiteral("data04"));
        table.Open();
        if (mode == u"lock") {
            // The record number comes from the parent through the environment, so both processes
            // contend for the same record. A missing variable reads as 0, which GotoRecord
            // refuses, and the child ends with 3.
            if (!table.GotoRecord(qEnvironmentVariable("QUIL_CHILD_RECNO").toLongLong()))
                return 3;
            table.Edit();
        } else {
            TTable other(&db);
            other.SetTableName(QStringLiteral("data12"));
            other.Open();
            // The transaction is left without a commit or a rollback. When the parent kills the
            // process, fifty rows in each of two tables are pending, and
            // crashLeavesNothingHalfWritten checks that none of them stays.
            db.StartTransaction();
            for (int i = 0; i < 50; ++i) {
                table.Append();
                table.FieldByName("CODE").SetAsString(QStringLiteral("C%1").arg(i));
                table.Post();
                other.Append();
                other.FieldByName("INVOICE").SetAsInteger(i);
                other.Post();
            }
        }
        // READY goes out only after the lock is held or the rows are written, and endl flushes it.
        // Text left in the buffer would not reach the parent while the child sleeps.
        std::cout << "READY" << std::endl;
        // The sleep keeps the connection and the table alive. It is also a limit: a child whose
        // parent went away ends by itself after two minutes.
        QThread::sleep(120);
    } catch (const std::exception &error) {
        std::cerr << error.what() << std::endl;
        return 2;
    }
    return 0;
}

} // namespace

// Each private slot is one test, and a slot whose name ends in _data supplies the rows that the
// slot without the ending fetches. Q_OBJECT in a source file needs the moc include at the end of
// the file; without it the slots have no meta-object code and the program does not link.
class TstTable : public QObject
{
    Q_OBJECT

private:
    // Starts this program again in the given mode and passes the record number in the variable
    // RunChild reads. The crash mode does not read it, so its default 0 does no harm. The caller
    // owns the process and checks the pointer before using it.
    std::unique_ptr<QProcess> StartChild(TEngineFixture &fixture, const QString &mode, qint64 recno = 0)
    {
        return fixture.StartChild(mode, QStringLiteral("CHILD on WS2"),
                                  {{"QUIL_CHILD_RECNO", QString::number(recno)}});
    }

private slots:
    // Writes one row through one connection and reads it back through another, so the values
    // compared come from the database and not from the buffer that was posted. The second open
    // uses DATA02 for data02.adt: case and ending make no difference to the table found.
    void valuesRoundTrip()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        db->CreateTable("data02.adt", "NAME,Char,5;BORN,Date;NOTES,Memo;PIC,Image;BLOB,Binary;"
                                      "FLAG,Logical;OTHER,Logical;AMOUNT,Numeric,15,2;RATE,Numeric,10,5;"
                                      "COUNT,Integer;EMPTY,Logical");
        TTable table(db.get());
        table.SetTableName("data02.adt");
        table.Open();
        QVERIFY(table.IsEmpty());
        table.Append();
        // Nine characters go into a field of five: ABCDE comes back. The memo below has no such
        // length and keeps its two trailing blanks.
        table.FieldByName("NAME").SetAsString("ABCDEFG  ");
        table.FieldByName("BORN").SetAsDate(QDate(1970, 1, 31));
        table.FieldByName("NOTES").SetAsString("line 1\nline 2  ");
        // The length is given because the bytes begin with a zero, where a plain C string would
        // end.
        table.FieldByName("PIC").SetValue(QByteArray("\x00\xff\x10", 3));
        table.FieldByName("FLAG").SetAsBoolean(true);
        table.FieldByName("OTHER").SetAsBoolean(false);
        // 9999999999.99 is 999999999999 hundredths and has to come back exactly. RATE goes in as a
        // double and must land on its five decimals: 0.07125 is 7125 at scale 5.
        table.FieldByName("AMOUNT").SetAsString("9999999999.99");
        table.FieldByName("RATE").SetAsFloat(0.07125);
        table.FieldByName("COUNT").SetAsInteger(-2147483647);
        table.Post();
        const qint64 recno = table.RecNo();
        QVERIFY(recno > 0);
        table.Close();

        auto other = fixture.Connect("OTHER on WS2");
        TTable again(other.get());
        again.SetTableName("DATA02");
        again.Open();
        QCOMPARE(again.RecNo(), recno);
        QCOMPARE(again.FieldByName("NAME").AsString(), QStringLiteral("ABCDE"));
        QCOMPARE(again.FieldByName("BORN").AsDate(), QDate(1970, 1, 31));
        QCOMPARE(again.FieldByName("NOTES").AsString(), QStringLiteral("line 1\nline 2  "));
        QCOMPARE(again.FieldByName("PIC").AsBytes(), QByteArray("\x00\xff\x10", 3));
        QVERIFY(again.FieldByName("FLAG").AsBoolean());
        // A stored false is not an empty field: OTHER was set to false and must not be null, while
        // EMPTY and BLOB were never set and must be.
        QVERIFY(!again.FieldByName("OTHER").IsNull());
        QVERIFY(!again.FieldByName("OTHER").AsBoolean());
        QVERIFY(again.FieldByName("EMPTY").IsNull());
        QVERIFY(again.FieldByName("BLOB").IsNull());
        QCOMPARE(again.FieldByName("AMOUNT").AsDecimal(), TDecimal(999999999999, 2));
        QCOMPARE(again.FieldByName("RATE").AsDecimal(), TDecimal(7125, 5));
        QCOMPARE(again.FieldByName("COUNT").AsInteger(), -2147483647);
        QCOMPARE(again.FieldDefs()[0], (TFieldDef{"NAME", TFieldKind::Char, 5, 0}));
        QCOMPARE(again.FieldDefs()[3].Kind, TFieldKind::Image);
        QCOMPARE(again.FieldDefs()[4].Kind, TFieldKind::Binary);
        QCOMPARE(again.FieldDefs()[7], (TFieldDef{"AMOUNT", TFieldKind::Numeric, 15, 2}));
    }

    // The rows a connection's tables write while a list is kept: posts that change a row,
    // new rows (one by one and in batches) and deletes; not a post that changes nothing, not
    // what another connection writes, and nothing once the list is stopped.
    void writtenRowsAreThisConnections()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        FillPatients(*db);
        auto other = fixture.Connect("OTHER on WS2");
        TTable table(db.get());
        table.SetTableName("data04");
        table.Open();
        TTable elsewhere(other.get());
        elsewhere.SetTableName("data04");
        elsewhere.Open();
        const QString name = table.SqlName();
        // Record numbers are collected in a set, so a row that is written and later deleted counts
        // once.
        QSet<qint64> expected;
        TWrittenRows written(*db);
        table.First();
        table.Edit();
        table.FieldByName("LASTNAME").SetAsString(QStringLiteral("Changed"));
        table.Post();
        expected << table.RecNo();
        table.Next();
        table.Edit();
        // Posting an edit that set no field leaves the row as it was, so record 2 is not added to
        // the expected numbers.
        table.Post(); // nothing changed
        table.Append();
        table.FieldByName("CODE").SetAsString(QStringLiteral("NEW"));
        table.Post();
        expected << table.RecNo();
        for (const qint64 recno : table.InsertRecords({{QStringLiteral("B1")}, {QStringLiteral("B2")}}))
            expected << recno;
        table.Last();
        table.Prior();
        expected << table.RecNo();
        table.Delete();
        // Two steps from the first row lead to record 3, which the first connection has not
        // written so far. If writes of another connection leaked into the list, 3 would show up as
        // an extra number.
        elsewhere.First();
        elsewhere.Next();
        elsewhere.Next();
        elsewhere.Edit();
        elsewhere.FieldByName("LASTNAME").SetAsString(QStringLiteral("Other"));
        elsewhere.Post();
        // Guards the meaning of the test: were this row among the expected ones already, a leaked
        // write could not be told from a proper one.
        QVERIFY(!expected.contains(elsewhere.RecNo()));
        // The same record 3 is written next through the watched connection itself. After Stop that
        // post must leave no trace either, so the final comparison covers both cases with one
        // number.
        written.Stop();
        QVERIFY(table.GotoRecord(elsewhere.RecNo()));
        table.Edit();
        table.FieldByName("LASTNAME").SetAsString(QStringLiteral("After"));
        table.Post();
        QCOMPARE(written.Of(name), expected);
    }

    // The connection holds its list: a second list on it is refused while the first goes on
    // recording, and a connection opened where a closed one was (the same address) starts
    // without the closed one's list.
    void writtenRowsAreHeldByTheConnection()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        // The optional keeps the connection inside itself, so closing it and opening another puts
        // the new one at the same address. The comparison with closed further down confirms that
        // this really happened.
        std::optional<TDatabase> db(std::in_place, fixture.Params());
        FillPatients(*db);
        // Takes the connection by reference to the optional, so the same lambda writes through
        // whichever connection is in it at the time. It opens its own table each time and leaves
        // none open when the connection is closed.
        const auto post = [&db](const QString &last) {
            TTable table(&*db);
            table.SetTableName("data04");
            table.Open();
            table.First();
            table.Edit();
            table.FieldByName("LASTNAME").SetAsString(last);
            table.Post();
            return table.RecNo();
        };
        const QString name = TDatabase::SqlTableName("data04");
        TWrittenRows first(*db);
        // The refused list must not disturb the first one, so the post comes after the refusal and
        // has to be recorded still.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, TWrittenRows second(*db));
        const qint64 recno = post(QStringLiteral("First"));
        QCOMPARE(first.Of(name), QSet<qint64>{recno});

        const TDatabase *closed = &*db;
        db.reset();
        db.emplace(fixture.Params());
        QCOMPARE(&*db, closed);
        post(QStringLiteral("Second"));
        // The first list outlives the connection it was made for. It still answers with what it
        // recorded, and takes nothing from the new connection at the old address.
        QCOMPARE(first.Of(name), QSet<qint64>{recno});
        // Making this list is a check in itself: had the new connection taken over the old list, a
        // second one would be refused here as it was above.
        TWrittenRows fresh(*db);
        post(QStringLiteral("Third"));
        QCOMPARE(fresh.Of(name), QSet<qint64>{recno});
    }

    // Each row names a tag and the codes in the order that tag must give; indexOrder runs once per
    // row. The empty tag name stands for record order.
    void indexOrder_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("record order") << QString() << QStringList{"1", "2", "3", "4", "5", "0", "6"};
        // UPPER makes Smith and smith equal, so the first name decides and Anna (2) comes before
        // John (1). SMITHERS (4) follows both because the shorter last name sorts first.
        QTest::newRow("upper segments") << "NAME" << QStringList{"5", "0", "3", "2", "1", "4", "6"};
        // Within P1 and status 1, code 2 without a date stands before code 1 of March 2024, and
        // status 2 (4) comes after both. The row with no patient opens the list.
        QTest::newRow("char, numeric, empty date first, recno")
            << "PSD" << QStringList{"0", "2", "1", "4", "3", "5", "6"};
        // Padding makes text order agree with number order: " 1" sorts before "10", so code 4 with
        // SYNC_ID 10 is last. Within SYNC_ID 1 the records 5, 12 and 100 keep their numeric order
        // for the same reason.
        QTest::newRow("STR segments right-justified") << "SYNC" << QStringList{"0", "1", "2", "5", "3", "6", "4"};
        // Codes 0 and 4 both hold 0.00. In a descending tag the record numbers of equal keys
        // descend too, so record 6 (code 0) comes before record 4 (code 4).
        QTest::newRow("descending money with negatives")
            << "AMOUNT" << QStringList{"3", "6", "1", "0", "4", "2", "5"};
    }

    // Walks each tag both ways. The backward walk prepends its codes, so both directions are
    // compared with the same list and a row skipped or read twice at a turn of the window shows
    // up.
    void indexOrder()
    {
        QFETCH(QString, tag);
        QFETCH(QStringList, codes);
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        FillPatients(*db);
        TTable table(db.get());
        table.SetTableName("data04.adt");
        table.SetIndexName(tag);
        table.Open();
        QCOMPARE(Codes(table), codes);
        QStringList backwards;
        for (table.Last(); !table.Bof(); table.Prior())
            backwards.prepend(table.FieldByName("CODE").AsString());
        QCOMPARE(backwards, codes);
    }

    // Checks searches, ranges and Locate against the same seven rows. The steps build on each
    // other: tag, range and cursor position carry over from one to the next, so a step put in
    // between can change what the later ones find.
    void keySearches()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        FillPatients(*db);
        TTable table(db.get());
        table.SetTableName("data04.adt");
        table.SetIndexName("NAME");
        table.Open();

        QVERIFY(table.FindKey({"SMITH", "JOHN"}));
        QCOMPARE(table.FieldByName("CODE").AsString(), QStringLiteral("1"));
        // Fewer values than the tag has segments match on the leading ones, and the first such row
        // in tag order is taken: smith Anna (2) before Smith John (1).
        QVERIFY(table.FindKey({"SMITH"}));
        QCOMPARE(table.FieldByName("CODE").AsString(), QStringLiteral("2"));
        // An exact search does not take a shorter text as a prefix, and a miss stays put.
        QVERIFY(!table.FindKey({"SMI"}));
        QCOMPARE(table.FieldByName("CODE").AsString(), QStringLiteral("2"));

        // The nearest search does take a row where the exact one missed: the first key not below
        // SMI is SMITH ANNA.
        table.FindNearest({"SMI"});
        QCOMPARE(table.FieldByName("CODE").AsString(), QStringLiteral("2"));
        // ANNA sorts below B, so the search passes code 2 and stops at JOHN. With ZZZ no key is
        // left and the table stands at its end.
        table.FindNearest({"SMITH", "B"});
        QCOMPARE(table.FieldByName("CODE").AsString(), QStringLiteral("1"));
        table.FindNearest({"ZZZ"});
        QVERIFY(table.Eof());

        // Ranges with the high bounds windows use: a prefix end, "zzz" and character 255.
        table.SetRange({"SMITH"}, {"SMITH"});
        QCOMPARE(Codes(table), (QStringList{"2", "1", "4"}));
        QCOMPARE(table.RecordCount(), 3);
        // A high bound counts as a prefix in its last segment. With SMITH alone the last segment
        // is the last name, so SMITHERS was inside above; here it is the first name, the last name
        // has to match in full, and code 4 drops out.
        table.SetRange({"SMITH", ""}, {"SMITH", "zzz"});
        QCOMPARE(Codes(table), (QStringList{"2", "1"}));
        // Character 255 sorts after the letters used here, so the range is open upwards:
        // everything from JONES on, through ZULU.
        table.SetRange({"J"}, {QString(QChar(255))});
        QCOMPARE(Codes(table), (QStringList{"3", "2", "1", "4", "6"}));
        table.CancelRange();
        QCOMPARE(table.RecordCount(), 7);

        table.SetIndexName("PSD");
        table.SetRange({"P1", 1}, {"P1", 1});
        QCOMPARE(Codes(table), (QStringList{"2", "1"}));
        // The bounds are compared segment by segment in order. Code 2 has no date and falls below
        // 2024-01-01 within status 1; code 4 has status 2, between 1 and 9, so its date no longer
        // matters for the high bound.
        table.SetRange({"P1", 1, QDate(2024, 1, 1)}, {"P1", 9, QDate(9999, 12, 31)});
        QCOMPARE(Codes(table), (QStringList{"1", "4"}));
        // The key exists, but outside the range in force, and an exact search sees just the range.
        // The same search succeeds once the range is cancelled.
        QVERIFY(table.FindKey({"P3", 1, QDate(2024, 2, 29)}) == false);
        table.CancelRange();
        QVERIFY(table.FindKey({"P3", 1, QDate(2024, 2, 29)}));

        table.SetIndexName("SYNC");
        // The segments of this tag are texts, so the values are given as STR makes them: two
        // characters for SYNC_ID, and ten for SYNC_REC, the width STR uses when none is named.
        // "100" has seven blanks before it.
        QVERIFY(table.FindKey({"10"}));
        QCOMPARE(table.FieldByName("CODE").AsString(), QStringLiteral("4"));
        QVERIFY(table.FindKey({" 1", "       100"}));
        QCOMPARE(table.FieldByName("CODE").AsString(), QStringLiteral("5"));

        table.SetIndexName("AMOUNT");
        // In a descending tag the nearest row is the first one at or after the value in that
        // order. 0.00 is held by codes 0 and 4, and code 0 comes first there.
        table.FindNearest({QVariant::fromValue(TDecimal(0, 2))});
        QCOMPARE(table.FieldByName("CODE").AsString(), QStringLiteral("0"));

        // Locate asks for one row: a window of more walks the rest of the order when the
        // match is the only one.
        QStringList located;
        db->Driver().SetStatementTrace([&](const QString &sql, const TSqlParams &) {
            located << sql;
        });
        // AMOUNT is still the current tag, and Locate takes the first match in its order: Smith
        // (1, 10.00) stands before smith (2, -3.50). Code 1 would not come first by name.
        QVERIFY(table.Locate("lastname", {"SMITH"}, TLocateOption::CaseInsensitive));
        db->Driver().SetStatementTrace({});
        QCOMPARE(located.size(), 1);
        QVERIFY2(located.front().endsWith(QStringLiteral(" LIMIT 1")), qPrintable(located.front()));
        QCOMPARE(table.FieldByName("CODE").AsString(), QStringLiteral("1"));
        // Each value is a prefix of its own field, and case counts without the other option: smith
        // Anna fails on the small s and Smith John on the first name, which leaves Smithers Al.
        QVERIFY(table.Locate("LASTNAME;FIRSTNAME", {"Smi", "A"}, TLocateOption::PartialKey));
        QCOMPARE(table.FieldByName("CODE").AsString(), QStringLiteral("4"));
        QVERIFY(!table.Locate("LASTNAME", {"smx"}, TLocateOption::PartialKey));
        // An empty value looks for null. The cursor stands on code 4, and the match, code 6, lies
        // before it in this order, so the search covers the rows before the cursor as well.
        QVERIFY(table.Locate("PILOT_STAT", {QVariant()}));
        QCOMPARE(table.FieldByName("CODE").AsString(), QStringLiteral("6"));
    }

    // Covers the ends of a set. First sets Bof and Last sets Eof while the cursor still stands on
    // a row, so its fields stay readable there.
    void navigationEdges()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        FillPatients(*db);
        TTable table(db.get());
        table.SetTableName("data04.adt");
        table.SetIndexName("CODE");
        table.Open();
        QVERIFY(table.Bof());
        QVERIFY(!table.Eof());
        table.Last();
        QVERIFY(table.Eof());
        table.Next();
        QVERIFY(table.Eof());
        QCOMPARE(table.FieldByName("CODE").AsString(), QStringLiteral("6"));
        // MoveBy returns how far it really went. From code 6, the last of seven, three steps back
        // lead to code 3.
        QCOMPARE(table.MoveBy(-3), -3);
        QCOMPARE(table.FieldByName("CODE").AsString(), QStringLiteral("3"));
        // No code is 9, so the range is empty, and both ends are true at once. Loops over Eof or
        // Bof then end before their first round.
        table.SetRange({"9"}, {"9"});
        QVERIFY(table.IsEmpty());
        QVERIFY(table.Eof() && table.Bof());
        table.CancelRange();
        const TBookmark mark = [&] {
            table.FindKey({"4"});
            return table.GetBookmark();
        }();
        table.First();
        QVERIFY(table.GotoBookmark(mark));
        QCOMPARE(table.FieldByName("CODE").AsString(), QStringLiteral("4"));
        // Numbering starts at 1 and the seven rows end at 7; a number outside is answered with
        // false and not with an exception.
        QVERIFY(!table.GotoRecord(0));
        QVERIFY(!table.GotoRecord(999));
    }

    // A window that came back shorter than asked holds the end of the order: the walk ends
    // on it, both ways, without reading an empty window after it; a new walk reads again and
    // finds what was written since.
    void walkEndsWithItsLastWindow()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        FillPatients(*db);
        TTable table(db.get());
        table.SetTableName("data04.adt");
        table.SetIndexName("NAME");
        table.Open();
        table.SetRange({"SMITH"}, {"SMITH"});
        int reads = 0;
        db->Driver().SetStatementTrace([&reads](const QString &, const TSqlParams &) { ++reads; });
        // The trace writes to reads, a local variable. A failing check returns from the slot at
        // once, so the guard clears the trace on every way out, before reads and the connection go
        // away.
        const auto untrace = qScopeGuard([&db] { db->Driver().SetStatementTrace({}); });
        // Three rows do not fill a window, so one statement has to do for the whole walk. A second
        // one would be the empty read after the last row.
        QCOMPARE(Codes(table), (QStringList{"2", "1", "4"}));
        QCOMPARE(reads, 1);
        reads = 0;
        QStringList back;
        for (table.Last(); !table.Bof(); table.Prior())
            back << table.FieldByName("CODE").AsString();
        QCOMPARE(back, (QStringList{"4", "1", "2"}));
        QCOMPARE(reads, 1);
        // At the end, Next stays and Prior turns back.
        table.Last();
        table.Next();
        QVERIFY(table.Eof());
        QCOMPARE(table.FieldByName("CODE").AsString(), QStringLiteral("4"));
        table.Prior();
        QCOMPARE(table.FieldByName("CODE").AsString(), QStringLiteral("1"));

        TTable other(db.get());
        other.SetTableName("data04.adt");
        other.Open();
        // SMITHSON begins with SMITH and so belongs to the range still set on the first table. The
        // next walk has to find it even though the last window had held the end of the order.
        other.Append();
        other.FieldByName("CODE").SetAsString(QStringLiteral("7"));
        other.FieldByName("LASTNAME").SetAsString(QStringLiteral("Smithson"));
        other.Post();
        QCOMPARE(Codes(table), (QStringList{"2", "1", "4", "7"}));
    }

    // The codes are listed in CODE order, since filters sets that tag. Each row is checked both by
    // walking and by RecordCount, so the two have to agree on what a filter hides.
    void filters_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("codes");
        // Code 2 is the one row with PILOT_STAT 2. The rows with no value need the NULL test: in
        // SQL a comparison of null with 2 is not true, and <> alone would lose codes 0, 1, 4 and
        // 6.
        QTest::newRow("null or not equal")
            << "(PILOT_STAT = NULL) OR (PILOT_STAT <> 2)" << QStringList{"0", "1", "3", "4", "5", "6"};
        QTest::newRow("and hides the defaults row")
            << "((PILOT_STAT = NULL) OR (PILOT_STAT <> 2)) AND (CODE <> '0')"
            << QStringList{"1", "3", "4", "5", "6"};
        QTest::newRow("empty date") << "DUE_DATE = NULL" << QStringList{"0", "2", "6"};
        // No such name exists. The row is there for the doubled quote, which has to be read as one
        // quote inside the text and not as its end.
        QTest::newRow("text with a quote") << "LASTNAME = 'O''Neil'" << QStringList{};
        QTest::newRow("contains in lower case")
            << "'smith' $ Lower(LASTNAME)" << QStringList{"1", "2", "4"};
        // Without Lower the stored case counts: smith (2) contains "mith" but no capital S, so
        // codes 1 and 4 are left.
        QTest::newRow("contains as stored") << "'mith' $ LASTNAME AND 'S' $ LASTNAME"
                                            << QStringList{"1", "4"};
    }

    void filters()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, codes);
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        FillPatients(*db);
        TTable table(db.get());
        table.SetTableName("data04.adt");
        table.SetIndexName("CODE");
        table.SetFilter(filter);
        table.SetFiltered(true);
        table.Open();
        QCOMPARE(Codes(table), codes);
        QCOMPARE(table.RecordCount(), int(codes.size()));
    }

    void filterErrorsAndCallbacks()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        FillPatients(*db);
        TTable table(db.get());
        table.SetTableName("data04.adt");
        table.SetIndexName("CODE");
        table.Open();
        // The wrong name may be noticed when the filter is set or when it is switched on, so both
        // calls are inside the try. The message has to carry the whole filter text, since one
        // program may set many filters.
        try {
            table.SetFilter("CODE = '1' OR NOSUCH = 2");
            table.SetFiltered(true);
            QFAIL("a filter naming no field was taken");
        } catch (const EExpressionError &error) {
            QVERIFY(error.Message().contains("CODE = '1' OR NOSUCH = 2"));
        }
        table.SetFilter(QString());
        // The callback decides row by row from the field values, here status 1. The walk and the
        // jump to the end have to skip what it rejects.
        table.OnFilterRecord = [](TTable &t) { return t.FieldByName("STATUS").AsInteger() == 1; };
        table.SetFiltered(true);
        QCOMPARE(Codes(table), (QStringList{"1", "2", "5"}));
        // Code 6 is the last row of the tag, but its status is 0, so Last has to go on backwards
        // to code 5.
        table.Last();
        QCOMPARE(table.FieldByName("CODE").AsString(), QStringLiteral("5"));
    }

    // Follows an edit through its events and then through the tags. The log shows the order of the
    // calls: new once at Append, before at each Post, and after for the Post that went through.
    void editingAndEvents()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        FillPatients(*db);
        TTable table(db.get());
        table.SetTableName("data04.adt");
        table.SetIndexName("NAME");
        QStringList log;
        table.OnNewRecord = [&](TTable &t) {
            log << "new";
            t.FieldByName("STATUS").SetAsInteger(9);
        };
        table.BeforePost = [&](TTable &t) {
            // Logging comes before the check, so an aborted post leaves a "before" without an
            // "after" behind it.
            log << "before";
            if (t.FieldByName("LASTNAME").AsString().isEmpty())
                Abort();
        };
        table.AfterPost = [&](TTable &) { log << "after"; };
        table.Open();
        table.Append();
        QVERIFY_THROWS_EXCEPTION(EAbort, table.Post());
        // An abort in BeforePost leaves the new row open with what was entered, so the fields can
        // be completed and the same row posted again.
        QCOMPARE(table.State(), TDataSetState::Insert);
        table.FieldByName("LASTNAME").SetAsString("Brown");
        table.FieldByName("CODE").SetAsString("7");
        table.Post();
        QCOMPARE(log, (QStringList{"new", "before", "before", "after"}));
        QCOMPARE(table.FieldByName("STATUS").AsInteger(), 9);
        // The cursor stands on the new row in its index order.
        table.Next();
        QCOMPARE(table.FieldByName("CODE").AsString(), QStringLiteral("0"));

        // Changing a key field moves the row in its tags.
        QVERIFY(table.FindKey({"ADAMS"}));
        table.Edit();
        table.FieldByName("LASTNAME").SetAsString("Zed");
        table.Post();
        table.Last();
        table.Prior();
        QCOMPARE(table.FieldByName("CODE").AsString(), QStringLiteral("5"));
        table.Edit();
        table.FieldByName("LASTNAME").SetAsString("Other");
        table.Cancel();
        QCOMPARE(table.FieldByName("LASTNAME").AsString(), QStringLiteral("Zed"));

        QVERIFY(table.FindKey({"JONES"}));
        table.Delete();
        // After a delete the cursor stands on the row that followed. The count is back to 7: seven
        // rows, one added, one deleted.
        QCOMPARE(table.FieldByName("CODE").AsString(), QStringLiteral("2"));
        QCOMPARE(table.RecordCount(), 7);
    }

    // Two connections stand on the same first record throughout. The steps go through an edit's
    // own lock, a lock held on purpose, an edit lock that is handed over, and exclusive use of the
    // table.
    void recordLocksBetweenWorkstations()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto first = fixture.Connect("ANN on FRONTDESK");
        FillPatients(*first);
        auto second = fixture.Connect("BOB on BILLING");
        TTable a(first.get());
        a.SetTableName("data04.adt");
        a.Open();
        TTable b(second.get());
        b.SetTableName("data04.adt");
        b.Open();

        a.Edit();
        try {
            b.Edit();
            QFAIL("a record in edit elsewhere was given out");
        } catch (const ERecordLocked &locked) {
            QCOMPARE(locked.Holder(), QStringLiteral("ANN on FRONTDESK"));
            QCOMPARE(locked.Table(), QStringLiteral("data04"));
        }
        // The refused Edit must leave the second table browsing, or its next Edit would start from
        // a half-open state.
        QCOMPARE(b.State(), TDataSetState::Browse);
        a.FieldByName("FIRSTNAME").SetAsString("Johnny");
        a.Post();
        b.Edit();
        // Edit reads the record as it is now.
        QCOMPARE(b.FieldByName("FIRSTNAME").AsString(), QStringLiteral("Johnny"));
        b.Cancel();

        // A held record stays locked across posts and a commit.
        first->StartTransaction();
        // LockRecord and Edit ask for the same record on the same connection. The post gives up
        // what the edit took, and the held lock outlasts both it and the commit until
        // UnlockRecord.
        a.LockRecord();
        a.Edit();
        a.FieldByName("STATUS").SetAsInteger(5);
        a.Post();
        first->Commit();
        QVERIFY_THROWS_EXCEPTION(ERecordLocked, b.Edit());
        QVERIFY_THROWS_EXCEPTION(ERecordLocked, b.Delete());
        a.UnlockRecord();
        b.Edit();
        QCOMPARE(b.FieldByName("STATUS").AsInteger(), 5);
        b.Post();

        // An edit's lock handed over outlives the post until it is given back;
        // a record held already has none of its own to give.
        a.Edit();
        // The first call hands the edit's lock to the caller, and the second finds nothing left to
        // hand over. From here on Post no longer releases the record; whoever took the lock has
        // to.
        QVERIFY(a.TakeEditLock());
        QVERIFY(!a.TakeEditLock());
        a.Post();
        QVERIFY_THROWS_EXCEPTION(ERecordLocked, b.Edit());
        // The lock handed over is released through the driver, by SQL table name and record
        // number, because the table no longer counts it as its own.
        first->Driver().UnlockRecord(a.SqlName(), a.RecNo());
        b.Edit();
        b.Cancel();
        a.LockRecord();
        a.Edit();
        QVERIFY(!a.TakeEditLock());
        a.Cancel();
        a.UnlockRecord();
        b.Edit();
        b.Cancel();

        // Exclusive use: refused while another has the table open, and it refuses others.
        TTable exclusive(second.get());
        exclusive.SetTableName("data04.adt");
        exclusive.SetExclusive(true);
        QVERIFY_THROWS_EXCEPTION(ERecordLocked, exclusive.Open());
        a.Close();
        b.Close();
        exclusive.Open();
        TTable late(first.get());
        late.SetTableName("data04.adt");
        QVERIFY_THROWS_EXCEPTION(ERecordLocked, late.Open());
        exclusive.Close();
        late.Open();
    }

    // The lock belongs to another process, which is killed without a chance to clean up. The
    // holder's name still has to be reported while it lives, and the record must come free after
    // its death.
    void lockOfKilledWorkstationIsReleased()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect("ANN on FRONTDESK");
        FillPatients(*db);
        TTable table(db.get());
        table.SetTableName("data04.adt");
        table.Open();
        const qint64 recno = table.RecNo();
        auto child = StartChild(fixture, "lock", recno);
        QVERIFY(child);
        try {
            table.Edit();
            QFAIL("the other process's lock was not seen");
        } catch (const ERecordLocked &locked) {
            QCOMPARE(locked.Holder(), QStringLiteral("CHILD on WS2"));
        }
        child->kill();
        QVERIFY(child->waitForFinished(10000));
        QElapsedTimer clock;
        clock.start();
        // The release may take a moment after the process is gone, so Edit is tried every 50 ms
        // for up to ten seconds. An exception other than ERecordLocked ends the test at once.
        for (;;) {
            try {
                table.Edit();
                break;
            } catch (const ERecordLocked &) {
                QVERIFY2(clock.elapsed() < 10000, "the dead holder's lock was never released");
                QThread::msleep(50);
            }
        }
        table.Cancel();
    }

    void crashLeavesNothingHalfWritten()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        FillPatients(*db);
        // The child opens data12 as well, so it has to exist before the child starts.
        db->CreateTable("data12.adt", "INVOICE,Numeric,10,0;ITEM,Numeric,4,0", {{"INVOICE", "INVOICE", false}});
        auto child = StartChild(fixture, "crash");
        QVERIFY(child);
        child->kill();
        QVERIFY(child->waitForFinished(10000));
        auto after = fixture.Connect("AFTER on WS1");
        TTable patients(after.get());
        patients.SetTableName("data04.adt");
        patients.Open();
        // All seven rows must still be there, and none of the fifty the child posted. The invoice
        // table was empty and has to be empty again, so neither half of the transaction survived.
        QCOMPARE(patients.RecordCount(), int(PatientRows.size()));
        TTable lines(after.get());
        lines.SetTableName("data12.adt");
        lines.Open();
        QCOMPARE(lines.RecordCount(), 0);
        // The killed writer's lock on the data is gone too.
        patients.Append();
        patients.FieldByName("CODE").SetAsString("X");
        patients.Post();
    }

    // An inner rollback undoes its own level and nothing around it: 1 belongs to the outer level,
    // 2 is rolled back, and 3 is committed inside. After the outer commit 1 and 3 remain.
    void nestedTransactions()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        db->CreateTable("data12", "INVOICE,Numeric,10,0", {{"INVOICE", "INVOICE", false}});
        TTable table(db.get());
        table.SetTableName("data12");
        table.SetIndexName("INVOICE");
        table.Open();
        auto add = [&](int invoice) {
            table.Append();
            table.FieldByName("INVOICE").SetAsInteger(invoice);
            table.Post();
        };
        db->StartTransaction();
        add(1);
        db->StartTransaction();
        add(2);
        db->Rollback();
        db->StartTransaction();
        add(3);
        db->Commit();
        db->Commit();
        table.Refresh();
        QStringList invoices;
        for (table.First(); !table.Eof(); table.Next())
            invoices << table.FieldByName("INVOICE").AsString();
        QCOMPARE(invoices, (QStringList{"1", "3"}));
        {
            // A TTransaction that goes out of scope without Commit rolls back, so 4 is gone and
            // the count stays at 2.
            TTransaction transaction(*db);
            add(4);
        }
        QCOMPARE(table.RecordCount(), 2);
    }

    // Rows posted in a batch: each is stored with its keys and its own record number, in
    // the order posted, over several statements; empty fields stay empty; the table ends on
    // the last row; a table with a key of the record number writes each row at once.
    void batchedPosts()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        db->CreateTable("data12", "INVOICE,Numeric,10,0;DESC,Char,10;NOTES,Memo",
                        {{"INVOICE", "INVOICE", false}, {"DESC", "UPPER(DESC)", true}});
        db->CreateTable("data13", "CODE,Char,4", {{"ORDER", "CODE+STR(RECNO(),6)", false}});
        int inserts = 0;
        // Statements that touch sqlite_sequence keep the record counter and store no row, so they
        // are left out of the count. COPY is counted beside INSERT because rows may travel either
        // way.
        db->Driver().SetStatementTrace([&](const QString &sql, const TSqlParams &) {
            if ((sql.startsWith(QStringLiteral("INSERT")) || sql.startsWith(QStringLiteral("COPY")))
                && !sql.contains(QStringLiteral("sqlite_sequence")))
                ++inserts;
        });

        TTable table(db.get());
        table.SetTableName("data12");
        table.SetIndexName("INVOICE");
        table.Open();
        constexpr int Rows = 450;
        TWholeTransaction transaction(*db);
        // The invoices run downwards, so invoice order and record order are opposite: invoice 450
        // gets record 1 and invoice 1 gets record 450. In general the record number is 451 minus
        // the invoice, which the loop below checks row by row.
        for (int i = Rows; i >= 1; --i) {
            table.Append();
            table.FieldByName("INVOICE").SetAsInteger(i);
            if (i % 2)
                table.FieldByName("DESC").SetAsString(QStringLiteral("d%1").arg(i));
            if (i == 7)
                table.FieldByName("NOTES").SetAsString(QStringLiteral("seven"));
            table.PostBatched();
        }
        // Rows still kept have to be written before the commit, or they would fall outside the
        // transaction. Afterwards the table stands on the last row posted, invoice 1.
        table.FlushBatch();
        transaction.Commit();
        QCOMPARE(table.FieldByName("INVOICE").AsInteger(), 1);
        QCOMPARE(table.FieldByName("DESC").AsString(), QStringLiteral("d1"));
        QCOMPARE(table.RecNo(), qint64(Rows));
        // The server takes 450 rows in at most three statements. In the SQLite file each row has
        // its own insert, so there the count is exact.
        if (db->IsPostgres())
            QVERIFY2(inserts <= 3, qPrintable(QString::number(inserts)));
        else
            QCOMPARE(inserts, Rows);

        table.Refresh();
        QCOMPARE(table.RecordCount(), Rows);
        table.First();
        for (int i = 1; i <= Rows; ++i, table.Next()) {
            QCOMPARE(table.FieldByName("INVOICE").AsInteger(), i);
            QCOMPARE(table.RecNo(), qint64(Rows + 1 - i));
            QCOMPARE(table.FieldByName("DESC").IsNull(), i % 2 == 0);
            QCOMPARE(table.FieldByName("NOTES").AsString(),
                     i == 7 ? QStringLiteral("seven") : QString());
        }
        table.SetIndexName("DESC");
        table.First();
        // The keys are texts and the tag is descending: D99 sorts above D449 because 9 is greater
        // than 4. The rows without a description have the lowest keys and come last.
        QCOMPARE(table.FieldByName("DESC").AsString(), QStringLiteral("d99"));
        table.Last();
        QVERIFY(table.FieldByName("DESC").IsNull());

        TTable ordered(db.get());
        ordered.SetTableName("data13");
        ordered.SetIndexName("ORDER");
        ordered.Open();
        inserts = 0;
        for (const char *code : {"B", "A", "B"}) {
            ordered.Append();
            ordered.FieldByName("CODE").SetAsString(QString::fromLatin1(code));
            ordered.PostBatched();
            // The key contains the record number, so it cannot be built until the number is known.
            // The row is therefore written at once: after each post the number of inserts equals
            // the record number, 1, 2, 3, and nothing waits for FlushBatch.
            QCOMPARE(inserts, ordered.RecNo());
        }
        ordered.FlushBatch();
        QCOMPARE(Codes(ordered), (QStringList{"A", "B", "B"}));
        ordered.First();
        // A was posted second but sorts first, and the two rows with B follow by record number.
        QCOMPARE(ordered.RecNo(), qint64(2));
        db->Driver().SetStatementTrace({});

        // Rows kept when the table closes were given up: they never reach the table.
        table.Append();
        table.FieldByName("INVOICE").SetAsInteger(1000);
        table.PostBatched();
        table.Close();
        table.Open();
        // The table was closed and opened again in between, so this flush finds nothing to write
        // and the count stays at 450.
        table.FlushBatch();
        QCOMPARE(table.RecordCount(), Rows);
    }

    // The two writers of many rows, batched posts under given record numbers and
    // InsertRecords under reserved ones: every kind of value, an empty one, an empty text and
    // texts and bytes with the characters a stream of rows must escape come back as one row
    // at a time writes them, in the tags' order; a row the engine refuses leaves none of its
    // batch in the table, and a table with a key of the record number takes the number into
    // the key.
    void batchedPostsKeepGivenNumbers()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        QStringList definition{"CODE,Char,8", "WHEN,Date", "NOTES,Memo", "RAW,Binary",
                               "DONE,Logical", "AMOUNT,Numeric,12,2", "QTY,Integer",
                               "SEEN,DateTime"};
        // Wider than one statement of bound values takes for a batch of rows.
        for (int i = 0; i < 120; ++i)
            definition << QStringLiteral("F%1,Char,4").arg(i);
        const TIndexDefs tags{{"CODE", "CODE", false}, {"ORDER", "DTOS(WHEN)+STR(RECNO(),8)", true}};
        for (const char *name : {"data15", "data16", "data17"})
            db->CreateTable(name, definition.join(u';'), tags);
        const QStringList awkward{QStringLiteral("tab\there"), QStringLiteral("two\nlines\r\n"),
                                  QStringLiteral("back\\slash\\"), QStringLiteral("\\N"),
                                  QStringLiteral("\\.\n\\."), QStringLiteral("\\x41\t\\")};
        // Fills the row just appended from i alone, so both writers get the same values and a
        // check can work out what a row must hold. The moduli differ on purpose: empty rows, empty
        // texts and awkward texts meet in many combinations.
        const auto fill = [&](TTable &table, int i) {
            // Given after Append and before the post. Row i gets number 3 * i + 7, so row 1 is
            // record 10 and row 450 is record 1357; the gaps show that the given numbers are used
            // and not a count.
            table.SetInsertRecNo(3 * i + 7);
            table.FieldByName("CODE").SetAsString(QStringLiteral("C%1").arg(i % 37));
            if (i % 5 == 0)
                return; // every other field empty
            table.FieldByName("WHEN").SetAsDate(QDate(2020, 1, 1).addDays(i % 11));
            // An empty text and an empty field are separate cases: every third row sets NOTES to
            // an empty text, while every fifth returns before this line and never sets it.
            table.FieldByName("NOTES").SetAsString(i % 3 ? QStringLiteral("n\'%1\"").arg(i)
                                                             + awkward[i % awkward.size()]
                                                         : QString());
            // Seven bytes with a zero at the start, so the length has to be given, followed by the
            // digits of i. They include the backslash, tab and line feed that a text form of the
            // row would have to escape.
            table.FieldByName("RAW").SetValue(QByteArray("\0\xff\\\t\n\\N", 7)
                                              + QByteArray::number(i));
            table.FieldByName("DONE").SetAsBoolean(i % 2);
            table.FieldByName("AMOUNT").SetAsDecimal(TDecimal::Parse(QStringLiteral("-%1.05").arg(i), 2).value());
            table.FieldByName("QTY").SetAsInteger(-i);
            table.FieldByName("SEEN").SetValue(QDateTime(QDate(2021, 2, 3), QTime(4, 5, 6, i % 1000)));
            table.FieldByName(QStringLiteral("F%1").arg(i % 120))
                .SetAsString(i % 4 ? QStringLiteral("x") : QStringLiteral("\\\t"));
        };
        constexpr int Rows = 450;
        TTable single(db.get());
        single.SetTableName("data15");
        single.Open();
        TTable batched(db.get());
        batched.SetTableName("data16");
        batched.SetIndexName("ORDER");
        batched.Open();
        int inserts = 0;
        db->Driver().SetStatementTrace([&](const QString &sql, const TSqlParams &) {
            if (sql.startsWith(QStringLiteral("COPY"))
                || sql.startsWith(QStringLiteral("INSERT INTO \"data16\"")))
                ++inserts;
        });
        QList<QVariantList> rows; // single's rows, for InsertRecords
        {
            TWholeTransaction transaction(*db);
            for (int i = Rows; i >= 1; --i) {
                single.Append();
                fill(single, i);
                single.Post();
                // The values are read after the post, as the table holds them, and kept in writing
                // order: rows[0] is i = 450 and rows[449] is i = 1. InsertRecords takes them in
                // that order.
                QVariantList row;
                for (int f = 0; f < single.FieldCount(); ++f)
                    row << single.Fields(f).Value();
                rows << row;
                batched.Append();
                fill(batched, i);
                batched.PostBatched();
            }
            batched.FlushBatch();
            transaction.Commit();
        }
        db->Driver().SetStatementTrace({});
        if (db->IsPostgres())
            QVERIFY2(inserts < Rows / 10, qPrintable(QString::number(inserts)));
        QCOMPARE(batched.RecNo(), qint64(3 + 7));
        QCOMPARE(batched.RecordCount(), Rows);
        TTable inserted(db.get());
        inserted.SetTableName("data17");
        inserted.SetIndexName("ORDER");
        inserted.Open();
        const QList<qint64> insertedRecnos = inserted.InsertRecords(rows);
        QCOMPARE(insertedRecnos.size(), Rows);
        for (int i = 1; i <= Rows; ++i) {
            const qint64 recno = 3 * i + 7;
            QVERIFY(single.GotoRecord(recno));
            QVERIFY(batched.GotoRecord(recno));
            // InsertRecords returns its numbers in the order of the rows given, so row i is found
            // at place Rows - i. Its record number differs from the other two tables, but its
            // fields must not.
            QVERIFY(inserted.GotoRecord(insertedRecnos[Rows - i]));
            for (int f = 0; f < single.FieldCount(); ++f) {
                QCOMPARE(batched.Fields(f).Value(), single.Fields(f).Value());
                QCOMPARE(inserted.Fields(f).Value(), single.Fields(f).Value());
            }
        }
        // Row 449 leaves remainder 5 among the six awkward texts, so this is the one with a
        // backslash at its very end. Comparing with the expected text and not just with the other
        // table catches a change that both writers share.
        QVERIFY(batched.GotoRecord(3 * 449 + 7));
        QCOMPARE(batched.FieldByName("NOTES").AsString(),
                 QStringLiteral("n'449\"") + awkward[449 % awkward.size()]);
        QVERIFY(batched.GotoRecord(3 * 4 + 7));
        QCOMPARE(batched.FieldByName("RAW").Value().toByteArray(),
                 QByteArray("\0\xff\\\t\n\\N4", 8));
        // Row 5 is one of those with just a code: the fields never set come back null and not as
        // zero, false or empty bytes.
        QVERIFY(batched.GotoRecord(3 * 5 + 7));
        QVERIFY(batched.FieldByName("WHEN").IsNull());
        QVERIFY(batched.FieldByName("DONE").IsNull());
        QVERIFY(batched.FieldByName("RAW").IsNull());
        QVERIFY(batched.GotoRecord(3 * 3 + 7));
        QCOMPARE(batched.FieldByName("NOTES").AsString(), QString());
        // The tag with the record number orders by the numbers given (reserved in the rows'
        // order, so the last row written has the highest), last first.
        batched.First();
        // The latest date, January 11, needs a remainder of 10 by 11. Row 450 has it but is empty
        // because 5 divides it, so the highest row left is 439, record 1324.
        QCOMPARE(batched.FieldByName("WHEN").AsDate(), QDate(2020, 1, 11));
        QCOMPARE(batched.RecNo(), qint64(3 * 439 + 7));
        inserted.First();
        // Here later rows have higher numbers, so the smallest i wins. Row 10 is empty because 5
        // divides it, and row 21 is the next with remainder 10.
        QCOMPARE(inserted.RecNo(), insertedRecnos[Rows - 21]);
        batched.SetIndexName("CODE");
        // Several rows share the code C36. Equal keys in an ascending tag go by record number, so
        // the search lands on row 36, record 115.
        QVERIFY(batched.FindKey({QStringLiteral("C36")}));
        QCOMPARE(batched.RecNo(), qint64(3 * 36 + 7));

        // A number the table holds already: the whole batch stays out, in a transaction
        // or on its own.
        for (bool inTransaction : {false, true}) {
            std::optional<TTransaction> transaction;
            if (inTransaction)
                transaction.emplace(*db);
            // The third number is 28, which row 7 holds already. There are rows before and after
            // it in the batch, so a partial write on either side of the refusal would show up.
            for (qint64 recno : {1, 2, 3 * 7 + 7, 4}) {
                batched.Append();
                batched.SetInsertRecNo(recno);
                batched.FieldByName("CODE").SetAsString(QStringLiteral("NEW"));
                batched.PostBatched();
            }
            // The error comes from the flush and not from the posts, which just keep their rows.
            // Without an outer transaction the batch has to undo itself; with one, the reset that
            // follows rolls the whole level back.
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, batched.FlushBatch());
            transaction.reset();
            batched.Refresh();
            QCOMPARE(batched.RecordCount(), Rows);
            QVERIFY(!batched.FindKey({QStringLiteral("NEW")}));
        }
        // The table takes rows again after the refusal.
        batched.Append();
        // Number 1 was in the refused batch, so taking it now also shows that nothing of that
        // batch kept it occupied.
        batched.SetInsertRecNo(1);
        batched.FieldByName("CODE").SetAsString(QStringLiteral("NEW"));
        batched.PostBatched();
        batched.FlushBatch();
        QVERIFY(batched.FindKey({QStringLiteral("NEW")}));
        QCOMPARE(batched.RecNo(), qint64(1));
    }

    // Reading a table's columns again and again keeps one prepared statement on the server,
    // not one more for every read.
    void columnReadsShareOneStatement()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        if (!fixture.IsPostgres())
            QSKIP("prepared statements kept by a connection are the database server's");
        auto db = fixture.Connect();
        db->CreateTable("data14", "CODE,Char,4;QTY,Numeric,5,0", {});
        const auto kept = [&] {
            return db->Driver().QueryInt(QStringLiteral("SELECT count(*) FROM pg_prepared_statements"));
        };
        // One read comes before the first count, so the statement it needs is included in before.
        // The twenty reads that follow must not add to it.
        const qsizetype columns = db->Driver().Columns(QStringLiteral("data14")).size();
        QVERIFY(columns >= 2);
        const qint64 before = kept();
        for (int i = 0; i < 20; ++i)
            QCOMPARE(db->Driver().Columns(QStringLiteral("data14")).size(), columns);
        QCOMPARE(kept(), before);
    }

    void wholeTransactions()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        db->CreateTable("data12", "INVOICE,Numeric,10,0", {{"INVOICE", "INVOICE", false}});
        TTable table(db.get());
        table.SetTableName("data12");
        table.SetIndexName("INVOICE");
        table.Open();
        auto add = [&](int invoice) {
            table.Append();
            table.FieldByName("INVOICE").SetAsInteger(invoice);
            table.Post();
        };
        // Reads the table afresh, since several blocks below end in a rollback after rows were
        // posted through this very table object.
        auto stored = [&] {
            table.Refresh();
            QStringList invoices;
            for (table.First(); !table.Eof(); table.Next())
                invoices << table.FieldByName("INVOICE").AsString();
            return invoices;
        };
        QStringList savepoints;
        // The trace catches every statement with the word SAVEPOINT, so setting, releasing and
        // rolling back to one all count.
        db->Driver().SetStatementTrace([&](const QString &sql, const TSqlParams &) {
            if (sql.contains(QStringLiteral("SAVEPOINT")))
                savepoints << sql;
        });

        // Kept whole: its writes and levels take no savepoint.
        {
            // Outermost, so it is kept whole: the inner level commits without a savepoint of its
            // own, and its rows are stored when the outer commit goes through.
            TWholeTransaction whole(*db);
            QVERIFY(TWholeTransaction::Active(*db));
            add(1);
            TTransaction level(*db);
            add(2);
            level.Commit();
            whole.Commit();
        }
        QVERIFY(!TWholeTransaction::Active(*db));
        QCOMPARE(savepoints, QStringList());
        QCOMPARE(stored(), (QStringList{"1", "2"}));

        // A level undone inside it cannot undo itself alone: the commit undoes everything.
        {
            TWholeTransaction whole(*db);
            add(3);
            {
                // This level ends without a commit. With no savepoint to return to, rows 3 and 5
                // cannot be separated from 4, so the outer commit throws and all three are lost.
                // The caller must not take a whole transaction where an inner part may fail alone.
                TTransaction level(*db);
                add(4);
            }
            add(5);
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, whole.Commit());
        }
        QVERIFY(!db->InTransaction());
        QCOMPARE(stored(), (QStringList{"1", "2"}));
        {
            TWholeTransaction whole(*db);
            add(6);
        }
        QCOMPARE(stored(), (QStringList{"1", "2"}));

        // Inside another transaction it is an ordinary level with its savepoint.
        {
            TTransaction outer(*db);
            add(7);
            {
                // The inner one finds a transaction already running and Active stays false. It
                // ends without a commit, so its savepoint undoes 8 alone, and 7 is kept by the
                // outer commit.
                TWholeTransaction inner(*db);
                QVERIFY(!TWholeTransaction::Active(*db));
                add(8);
            }
            outer.Commit();
        }
        QVERIFY(!savepoints.isEmpty());
        db->Driver().SetStatementTrace({});
        QCOMPARE(stored(), (QStringList{"1", "2", "7"}));
    }

    // A batch job's tuning of its connection lasts while the job runs, nested or not, and
    // ends with it, also when the job fails; each chunk it commits is there for every other
    // connection at once, and an unfinished one is not.
    void batchWritesLastTheirJob()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        db->CreateTable("data12", "INVOICE,Numeric,10,0", {{"INVOICE", "INVOICE", false}});
        // The cast gives null on the database server, and the settings are read for SQLite alone.
        // Elsewhere they compare as equal empty pairs, while the checks on visible rows run on
        // both engines.
        auto *sqlite = dynamic_cast<TSqliteDriver *>(&db->Driver());
        QCOMPARE(sqlite == nullptr, fixture.IsPostgres());
        // Prepared afresh each time: a kept pragma answers what it was prepared with.
        const auto setting = [&](const char *name) {
            sqlite3_stmt *statement = nullptr;
            const QByteArray sql = QByteArray("PRAGMA ") + name;
            if (sqlite3_prepare_v2(sqlite->Handle(), sql.constData(), -1, &statement, nullptr)
                != SQLITE_OK)
                return qint64(-1);
            const qint64 value = sqlite3_step(statement) == SQLITE_ROW
                                     ? sqlite3_column_int64(statement, 0)
                                     : qint64(-1);
            sqlite3_finalize(statement);
            return value;
        };
        using TSettings = std::pair<qint64, qint64>;
        const auto settings = [&] {
            return sqlite ? TSettings{setting("cache_size"), setting("wal_autocheckpoint")}
                          : TSettings{};
        };
        const TSettings before = settings();
        TTable table(db.get());
        table.SetTableName("data12");
        table.Open();
        const auto add = [&](int invoice) {
            table.Append();
            table.FieldByName("INVOICE").SetAsInteger(invoice);
            table.Post();
        };
        auto other = fixture.Connect("OTHER on WS2");
        const auto seen = [&] {
            return other->Driver().QueryInt(QStringLiteral("SELECT count(*) FROM data12"));
        };

        {
            TBatchWrites batch(*db);
            const TSettings during = settings();
            if (sqlite) {
                // A larger cache than the connection's own (both in KiB, so negative), and
                // checkpoints further apart.
                QVERIFY2(before.first < 0 && during.first < before.first,
                         qPrintable(QStringLiteral("%1 -> %2").arg(before.first).arg(during.first)));
                QVERIFY(during.second > before.second);
            }
            {
                // The inner job must neither change the tuning again nor take it back when it
                // ends. The settings are compared inside it and after it, and the outer job is the
                // one that restores them.
                TBatchWrites inner(*db);
                QCOMPARE(settings(), during);
            }
            QCOMPARE(settings(), during);
            // Each chunk is two rows in its own transaction, so the other connection counts 2, 4
            // and 6 while the job is still running.
            for (int chunk = 0; chunk < 3; ++chunk) {
                TTransaction transaction(*db);
                add(2 * chunk + 1);
                add(2 * chunk + 2);
                transaction.Commit();
                QCOMPARE(seen(), 2 * (chunk + 1));
            }
        }
        QCOMPARE(settings(), before);

        try {
            TBatchWrites batch(*db);
            {
                TTransaction transaction(*db);
                add(7);
                transaction.Commit();
            }
            // The exception unwinds in reverse order: this transaction rolls back row 8 first,
            // then the batch gives the settings back. Row 7 was committed before, so the count is
            // the earlier six plus one.
            TTransaction transaction(*db);
            add(8);
            throw EDatabaseError(QStringLiteral("The job stopped"));
        } catch (const EDatabaseError &) {
        }
        QCOMPARE(settings(), before);
        QCOMPARE(seen(), 7);
        // Nothing of the failed job holds the data: the other workstation writes at once.
        other->Driver().Execute(QStringLiteral("DELETE FROM data12"));
        QCOMPARE(seen(), 0);
    }

    // Record numbers are what other data may refer to, so they must survive packing, reindexing
    // and a change of layout. Code 5 is followed through all three.
    void tableServicesKeepRecordNumbers()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        FillPatients(*db);
        TTable table(db.get());
        table.SetTableName("data04.adt");
        table.SetIndexName("CODE");
        table.Open();
        QVERIFY(table.FindKey({"3"}));
        table.Delete();
        QVERIFY(table.FindKey({"5"}));
        const qint64 five = table.RecNo();
        table.Close();

        // Record 3 was deleted before this, which leaves a gap. Packing must not close it: code 5
        // stays record 5, and the next new row gets a number above 7.
        db->PackTable("data04.adt");
        db->ReindexTable("data04.adt");
        table.Open();
        QVERIFY(table.FindKey({"5"}));
        QCOMPARE(table.RecNo(), five);
        table.Append();
        table.FieldByName("CODE").SetAsString("8");
        table.Post();
        QVERIFY(table.RecNo() > qint64(PatientRows.size())); // a deleted number is not reused
        QCOMPARE(db->IndexDefs("data04").size(), PatientTags.size());
        table.Close();

        // One change of each kind at once. After LASTNAME is removed FIRSTNAME stands at position
        // 1, and its new length 3 just holds Zoe, so the value comes through uncut.
        TFieldDefs changed = PatientFields;
        changed.removeAt(1);                                  // LASTNAME goes
        changed[1].Length = 3;                                // FIRSTNAME shrinks
        changed << TFieldDef{"NEWFIELD", TFieldKind::Logical}; // a field is added
        db->RestructureTable("data04.adt", changed);
        // A restructure drops the tags, and the caller has to add those it still wants. CODE is
        // added before the open because the table object still has it as its chosen tag.
        QCOMPARE(db->IndexDefs("data04").size(), 0);
        db->AddIndex("data04.adt", {"CODE", "CODE", false});
        table.Open();
        QCOMPARE(table.FieldDefs(), changed);
        QVERIFY(table.FindKey({"5"}));
        QCOMPARE(table.RecNo(), five);
        QCOMPARE(table.FieldByName("FIRSTNAME").AsString(), QStringLiteral("Zoe"));
        QVERIFY(table.FieldByName("NEWFIELD").IsNull());
        QCOMPARE(table.RecordCount(), int(PatientRows.size()));
        table.Append();
        table.FieldByName("CODE").SetAsString("9");
        table.Post();
        // Record 8 was given out before the restructure, so the counter has to carry over as well:
        // the new row must be above 8 and not just above the rows there are.
        QVERIFY(table.RecNo() > qint64(PatientRows.size()) + 1);

        // The two tables share CODE and FIRSTNAME and little else: EXTRA is missing from the
        // source, and many of its fields are missing here. The copy has to bring over the shared
        // ones and every row.
        db->CreateTable("data44.adt", "CODE,Char,4;FIRSTNAME,Char,15;EXTRA,Memo", {{"CODE", "CODE", false}});
        db->CopyTableContents("data04.adt", "data44.adt");
        TTable copy(db.get());
        copy.SetTableName("data44.adt");
        copy.SetIndexName("CODE");
        copy.Open();
        QCOMPARE(copy.RecordCount(), table.RecordCount());
        QVERIFY(copy.FindKey({"5"}));
        QCOMPARE(copy.FieldByName("FIRSTNAME").AsString(), QStringLiteral("Zoe"));
        copy.Close();
        db->DeleteTable("data44.adt");
        QVERIFY(!db->TableExists("data44.adt"));
        QVERIFY(db->TableExists("DATA04.ADT"));
    }

    // A connection keeps each table's layout between opens; another workstation's
    // restructure or tag change, and a rolled-back one of its own, must still show.
    void keptLayoutFollowsChanges()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        auto other = fixture.Connect(QStringLiteral("TEST on WS2"));
        FillPatients(*db);
        TTable table(db.get());
        table.SetTableName("data04");
        const auto reopen = [&] {
            table.Close();
            table.Open();
        };
        table.Open();
        // The kept layout is held here so that the later result can be compared with it.
        const auto kept = db->TableInfo("data04");
        reopen();
        QCOMPARE(db->TableInfo("data04"), kept); // nothing changed: not read again

        TFieldDefs wider = PatientFields;
        wider << TFieldDef{"NEWFIELD", TFieldKind::Char, 8};
        table.Close();
        other->RestructureTable("data04", wider);
        table.Open();
        QCOMPARE(table.FieldDefs(), wider);
        // The select list kept with the layout is the new one: the new field is read.
        QVERIFY(db->TableInfo("data04")->FieldsSql.endsWith(u"m.\"NEWFIELD\""));
        table.Edit();
        table.FieldByName("NEWFIELD").SetAsString("N1");
        table.Post();
        reopen();
        QCOMPARE(table.FieldByName("NEWFIELD").AsString(), QStringLiteral("N1"));
        table.Close();
        other->AddIndex("data04", {"CODE", "CODE", false});
        table.Open();
        QCOMPARE(table.IndexDefs().size(), 1);
        table.SetIndexName("CODE");
        QVERIFY(table.FindKey({"5"}));

        // The count of tags follows the changes one by one: one, two with NEWNAME, and one again
        // after it is deleted. Each change is made by the other connection and must show at the
        // next open.
        other->AddIndex("data04", {"NEWNAME", "UPPER(LASTNAME)", false});
        reopen();
        QCOMPARE(table.IndexDefs().size(), 2);
        other->DeleteIndex("data04", "NEWNAME");
        reopen();
        QCOMPARE(table.IndexDefs().size(), 1);

        // A tag added and rolled back in this connection's own transaction.
        table.Close();
        // While the transaction is open the connection sees its own new tag. The layout read then
        // must not be kept after the rollback, or the table would go on using a tag that does not
        // exist.
        db->StartTransaction();
        db->AddIndex("data04", {"FIRST", "UPPER(FIRSTNAME)", false});
        table.Open();
        QCOMPARE(table.IndexDefs().size(), 2);
        table.Close();
        db->Rollback();
        table.Open();
        QCOMPARE(table.IndexDefs().size(), 1);
        // One stopped while its keys are written (its own transaction undone).
        QVERIFY_THROWS_EXCEPTION(EAbort, db->AddIndex("data04", {"FIRST", "UPPER(FIRSTNAME)", false},
                                                      [](int) { Abort(); }));
        QCOMPARE(db->TableInfo("data04")->Tags.size(), 1);
        reopen();

        // Rows rolled back keep the layout kept.
        const auto before = db->TableInfo("data04");
        // Just rows change in this transaction and no layout, so the rollback must not cost a new
        // reading of the layout: the same one is expected afterwards.
        db->StartTransaction();
        table.Append();
        table.FieldByName("CODE").SetAsString("77");
        table.Post();
        db->Rollback();
        reopen();
        QCOMPARE(db->TableInfo("data04"), before);
        QCOMPARE(table.RecordCount(), int(PatientRows.size()));

        // A table dropped and made again with other fields under the same name.
        table.Close();
        other->DeleteTable("data04");
        other->CreateTable("data04", "CODE,Char,4;OTHER,Numeric,5,0");
        // The table made again has no tags, so the tag chosen earlier has to be cleared before the
        // open.
        table.SetIndexName({});
        table.Open();
        QCOMPARE(table.FieldDefs(), ParseFieldDefinitions("CODE,Char,4;OTHER,Numeric,5,0"));
        QVERIFY(table.IndexDefs().isEmpty());
    }

    // While this connection holds a table open no other workstation can change its layout,
    // so a further open takes the kept one without a statement; the connection's own change
    // meanwhile shows at the next open, and the table's lock stays until its last close.
    void openTableLendsItsLayout_data()
    {
        // Four changes that the connection makes itself while it has the table open; each has its
        // own expected fields and number of tags in the test.
        QTest::addColumn<QString>("change");
        for (const char *change : {"widen", "add tag", "drop tag", "made again"})
            QTest::newRow(change) << QString::fromLatin1(change);
    }

    void openTableLendsItsLayout()
    {
        QFETCH(QString, change);
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        auto other = fixture.Connect(QStringLiteral("TEST on WS2"));
        FillPatients(*db);
        // This table stays open across the change. It is the reason the second open needs no
        // statement for the layout, and later the reason the other workstation is refused.
        TTable held(db.get());
        held.SetTableName("data04");
        held.Open();

        QStringList sent;
        db->Driver().SetStatementTrace(
            [&sent](const QString &sql, const TSqlParams &) { sent << sql; });
        const auto untrace = qScopeGuard([&db] { db->Driver().SetStatementTrace({}); });
        TTable second(db.get());
        second.SetTableName("data04");
        second.Open();
        // An open through the kept layout may send statements for rows, but none that reads the
        // layout table or takes a lock on the server.
        for (const QString &sql : std::as_const(sent)) {
            QVERIFY2(!sql.contains(u"_qm_layout") && !sql.contains(u"advisory"), qPrintable(sql));
        }
        QCOMPARE(second.FieldDefs(), PatientFields);
        second.Close();

        TFieldDefs fields = PatientFields;
        int tags = int(PatientTags.size());
        // Widening goes through a restructure, which leaves no tags. Adding and dropping a tag
        // move the count from five to six or four, with the fields unchanged.
        if (change == u"widen") {
            fields << TFieldDef{"NEWFIELD", TFieldKind::Char, 8};
            db->RestructureTable("data04", fields);
            tags = 0;
        } else if (change == u"add tag") {
            db->AddIndex("data04", {"FIRST", "UPPER(FIRSTNAME)", false});
            ++tags;
        } else if (change == u"drop tag") {
            db->DeleteIndex("data04", "AMOUNT");
            --tags;
        } else {
            // Under the kept layout's name a table of other columns: an open through the
            // kept layout would read columns that are gone.
            fields = ParseFieldDefinitions("CODE,Char,4;OTHER,Numeric,5,0");
            db->DeleteTable("data04");
            db->CreateTable("data04", fields);
            tags = 0;
        }
        sent.clear();
        second.Open();
        QCOMPARE(second.FieldDefs(), fields);
        QCOMPARE(second.IndexDefs().size(), tags);
        // Posting a row uses the columns of the layout for writing too. Row 9 is looked for at the
        // end, when the table has passed through other hands.
        second.Append();
        second.FieldByName("CODE").SetAsString("9");
        second.Post();
        second.Close();

        // One open left: the table is still in use; none: another workstation has it alone.
        TTable alone(other.get());
        alone.SetTableName("data04");
        alone.SetExclusive(true);
        QVERIFY_THROWS_EXCEPTION(ERecordLocked, alone.Open());
        // The second table was closed already, so this was the last open one. From here the
        // exclusive open goes through and in turn refuses this connection until it closes.
        held.Close();
        alone.Open();
        QVERIFY_THROWS_EXCEPTION(ERecordLocked, second.Open());
        alone.Close();
        second.Open();
        QVERIFY(second.Locate("CODE", {"9"}));
    }

    // A connection reads every table's layout at once when it opens its first table. A table
    // changed after that read, by another workstation or by the connection itself, and then
    // opened for the first time, opens with the layout it has now.
    void layoutReadAtOnceFollowsLaterChanges_data()
    {
        // Two makers of the change times six changes give twelve rows, each named after both, so a
        // failure tells at once whose change went unseen.
        QTest::addColumn<bool>("own");
        QTest::addColumn<QString>("change");
        for (bool own : {false, true}) {
            const char *who = own ? "own" : "other workstation's";
            for (const char *change : {"widen", "add tag", "drop tag", "drop and make again",
                                       "make new", "rename into place"})
                QTest::addRow("%s %s", who, change) << own << QString::fromLatin1(change);
        }
    }

    void layoutReadAtOnceFollowsLaterChanges()
    {
        QFETCH(bool, own);
        QFETCH(QString, change);
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        {
            // The tables are made by a connection of their own that is closed again, so the two
            // opened afterwards start with no layout in memory.
            auto maker = fixture.Connect();
            maker->CreateTable("data01", "NAME,Char,10");
            FillPatients(*maker);
            maker->AddIndex("data04", {"FIRST", "UPPER(FIRSTNAME)", false});
        }
        auto db = fixture.Connect(QStringLiteral("TEST on WS2"));
        auto other = fixture.Connect(QStringLiteral("TEST on WS3"));
        TDatabase &changer = own ? *db : *other;
        {
            // Opening data01 is what makes the connection read the layouts. It must come before
            // the change, and data04 must not be opened here, or the case under test would be
            // lost.
            TTable first(db.get());
            first.SetTableName("data01");
            first.Open();
        }

        TFieldDefs fields = PatientFields;
        int tags = int(PatientTags.size()) + 1;
        int rows = int(PatientRows.size());
        QString table = QStringLiteral("data04");
        if (change == u"widen") {
            fields << TFieldDef{"NEWFIELD", TFieldKind::Char, 8};
            changer.RestructureTable("data04", fields);
            tags = 0; // a restructure leaves the tags to the caller
        } else if (change == u"add tag") {
            changer.AddIndex("data04", {"DESC", "DESC", false});
            ++tags;
        } else if (change == u"drop tag") {
            changer.DeleteIndex("data04", "FIRST");
            --tags;
        } else if (change == u"drop and make again" || change == u"rename into place") {
            fields = ParseFieldDefinitions("CODE,Char,4;OTHER,Numeric,5,0");
            changer.DeleteTable("data04");
            // Making a table again and renaming one into its place end alike, but the second goes
            // by way of another name. A check that looks just at tables created or dropped as
            // data04 would miss the rename.
            const QString made = change == u"drop and make again" ? table : QStringLiteral("work");
            changer.CreateTable(made, fields);
            if (made != table)
                changer.RenameTable(made, table);
            tags = 0;
            rows = 0;
        } else {
            table = QStringLiteral("data05");
            fields = ParseFieldDefinitions("CODE,Char,6;LATER,Date");
            changer.CreateTable(table, fields, {{"CODE", "CODE", false}});
            tags = 1;
            rows = 0;
        }

        TTable opened(db.get());
        opened.SetTableName(table);
        opened.Open();
        QCOMPARE(opened.FieldDefs(), fields);
        QCOMPARE(opened.IndexDefs().size(), tags);
        QCOMPARE(opened.RecordCount(), rows);
        // Rows are written through the layout read: a stale one names columns that are gone.
        opened.Append();
        opened.FieldByName("CODE").SetAsString("9");
        opened.Post();
        opened.Close();
        opened.Open();
        QCOMPARE(opened.RecordCount(), rows + 1);
    }

    // Adds up a thousand small amounts and rates that binary fractions cannot hold exactly. Five
    // hundred times 0.10 and five hundred times 0.20 make exactly 150.00, and a thousand rates of
    // 0.300 make 300.000.
    void moneyDoesNotDrift()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        db->CreateTable("data12", "AMOUNT,Numeric,15,2;RATE,Numeric,7,3");
        TTable table(db.get());
        table.SetTableName("data12");
        table.Open();
        TTransaction transaction(*db);
        for (int i = 0; i < 1000; ++i) {
            table.Append();
            table.FieldByName("AMOUNT").SetAsString(i % 2 ? "0.10" : "0.20");
            table.FieldByName("RATE").SetAsFloat(0.1 + 0.2); // 0.30000000000000004 stores as 0.300
            table.Post();
        }
        // 0.125 lies halfway between 0.12 and 0.13, and the even digit wins, so the sum ends at
        // 150.12; rounding up would give 150.13. The row has no rate and adds nothing to the
        // rates.
        table.Append();
        table.FieldByName("AMOUNT").SetAsDecimal(TDecimal(1250, 4)); // 0.125 rounds half to even
        table.Post();
        transaction.Commit();
        TMoney sum;
        TDecimal rates(0, 3);
        for (table.First(); !table.Eof(); table.Next()) {
            sum += table.FieldByName("AMOUNT").AsMoney();
            rates = rates + table.FieldByName("RATE").AsDecimal();
        }
        QCOMPARE(sum, TMoney::FromCents(15012));
        QCOMPARE(rates, TDecimal(300000, 3));
        QCOMPARE(sum.ToString(), QStringLiteral("150.12"));
    }

    // DESC and DATE are columns in the select list, while DESC after AMOUNT is the direction of
    // the sort. The statement also mixes a positional and a named parameter, which are set by
    // separate calls.
    void queries()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        FillPatients(*db);
        TQuery query(db.get());
        query.SetSQL("Select CODE, DESC, DATE, amount from data04 d where d.STATUS = ? and "
                     "LASTNAME <> :name Order by AMOUNT DESC, CODE");
        query.SetParams({1});
        // The value contains a quote and a comment mark and must be compared as plain text. No row
        // has that last name, so the three rows with status 1 all remain, sorted 10.00, -3.50,
        // -120.00.
        query.SetParam("name", "Nobody' OR 1=1 --");
        query.Open();
        QCOMPARE(query.RecordCount(), 3);
        QCOMPARE(query.FieldByName("CODE").AsString(), QStringLiteral("1"));
        QCOMPARE(query.FieldByName("AMOUNT").AsDecimal(), TDecimal(1000, 2));
        QCOMPARE(query.FieldDefs()[0].Kind, TFieldKind::Char);
        query.Last();
        QCOMPARE(query.FieldByName("amount").AsString(), QStringLiteral("-120.00"));

        TQuery update(db.get());
        // The update goes past the table object, yet the keys have to follow it: AARON now sorts
        // before ADAMS, so code 3 is the first row of the NAME tag opened below.
        update.SetSQL("UPDATE data04 SET LASTNAME = 'Aaron', DESC = ? WHERE CODE = '3'");
        update.SetParams({"changed"});
        QCOMPARE(update.ExecSQL(), 1);
        // Keys follow rows changed by SQL text.
        TTable table(db.get());
        table.SetTableName("data04");
        table.SetIndexName("NAME");
        table.Open();
        QCOMPARE(table.FieldByName("CODE").AsString(), QStringLiteral("3"));
        QCOMPARE(table.FieldByName("DESC").AsString(), QStringLiteral("changed"));
    }

    // A temporary tag belongs to the table object that made it. The key joins the date and the
    // amount as text, so rows without a date come first, and among them 0.00 (0), -3.50 (2) and
    // 99.99 (6) in text order.
    void temporaryIndex()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        FillPatients(*db);
        TTable table(db.get());
        table.SetTableName("data04.adt");
        table.Open();
        table.CreateTemporaryIndex({"TEMPINDX", "DTOS(DUE_DATE)+STR(AMOUNT,20,5)", false});
        table.SetIndexName("TEMPINDX");
        QCOMPARE(Codes(table), (QStringList{"0", "2", "6", "3", "4", "5", "1"}));
        // A row posted while the tag exists has to get its key too: a date in 2000 puts it after
        // the three rows without a date, three steps from the first.
        table.Append();
        table.FieldByName("CODE").SetAsString("7");
        table.FieldByName("DUE_DATE").SetAsDate(QDate(2000, 1, 1));
        table.Post();
        table.First();
        table.Next();
        table.Next();
        table.Next();
        QCOMPARE(table.FieldByName("CODE").AsString(), QStringLiteral("7"));
        TTable other(db.get());
        other.SetTableName("data04.adt");
        other.Open();
        // The second table object is on the same connection and still must not see the tag. When
        // its maker drops it, the chosen index is cleared too and the table goes back to record
        // order with its eight rows.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, other.SetIndexName("TEMPINDX"));
        table.DeleteTemporaryIndex("TEMPINDX");
        QVERIFY(table.IndexName().isEmpty());
        QCOMPARE(table.RecordCount(), int(PatientRows.size()) + 1);
    }

    // A program that runs all day makes a temporary tag for every print of some forms: the
    // tags' statements must not pile up on the connection, and a tag made where one was
    // dropped must read its own order, not the old tag's, also beside a tag still open.
    void temporaryTagsMadeAgainKeepTheStatementsTheyHad()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        FillPatients(*db);
        const QStringList byDate{"0", "2", "6", "3", "4", "5", "1"};
        // One print of a form: open, make the tag, walk it, and drop it either by name or with the
        // table object at the end of the scope. It returns the codes, since a check inside a
        // lambda that returns a value would not compile.
        const auto cycle = [&db](const QString &expression, bool deleteTag) {
            TTable table(db.get());
            table.SetTableName("data04.adt");
            table.Open();
            table.CreateTemporaryIndex({"TEMPINDX", expression, false});
            table.SetIndexName("TEMPINDX");
            const QStringList codes = Codes(table);
            // Leaves the cursor on the second row, so the tag is dropped while the table stands
            // inside it.
            table.First();
            table.Next();
            if (deleteTag)
                table.DeleteTemporaryIndex("TEMPINDX");
            return codes;
        };
        // The connection prepares a statement for every text it has not run before.
        QSet<QString> texts;
        db->Driver().SetStatementTrace(
            [&texts](const QString &sql, const TSqlParams &) { texts.insert(sql); });
        const QString date = QStringLiteral("DTOS(DUE_DATE)+STR(AMOUNT,20,5)");
        QCOMPARE(cycle(date, true), byDate);
        QCOMPARE(cycle(date, false), byDate);
        // Two rounds, one for each way of dropping the tag, collect the statement texts there are.
        // Six more rounds in turn must add none: a new name for every tag would show up here as
        // new texts.
        const QSet<QString> afterTwo = texts;
        for (int n = 0; n < 6; ++n)
            QCOMPARE(cycle(date, n % 2 == 1), byDate);
        QCOMPARE(texts, afterTwo);
        db->Driver().SetStatementTrace({});

        // Another tag in the dropped one's place, while a tag made before stays open.
        TTable open(db.get());
        open.SetTableName("data04.adt");
        open.Open();
        open.CreateTemporaryIndex({"DATES", date, false});
        open.SetIndexName("DATES");
        QStringList byCode{"0", "1", "2", "3", "4", "5", "6"};
        // CODE takes a place that date tags had before, so statements already prepared now serve
        // another order. The tag still open must go on reading its own.
        QCOMPARE(cycle(QStringLiteral("CODE"), false), byCode);
        QCOMPARE(Codes(open), byDate);
        std::reverse(byCode.begin(), byCode.end());
        TTable descending(db.get());
        descending.SetTableName("data04.adt");
        descending.Open();
        descending.CreateTemporaryIndex({"BACK", "CODE", true});
        descending.SetIndexName("BACK");
        QCOMPARE(Codes(descending), byCode);
        QCOMPARE(Codes(open), byDate);

        // A tag dropped in a transaction that rolls back comes back with it: its name is
        // not handed out again while its table stands.
        TTable kept(db.get());
        kept.SetTableName("data04.adt");
        kept.Open();
        kept.CreateTemporaryIndex({"KEPT", date, false});
        {
            // The transaction ends without a commit, so the drop is undone and the tag's table
            // stands again. The next tag must get another name, or making it would collide.
            TTransaction transaction(*db);
            kept.DeleteTemporaryIndex("KEPT");
        }
        std::reverse(byCode.begin(), byCode.end());
        QCOMPARE(cycle(QStringLiteral("CODE"), false), byCode);
    }

    // The key is set on a database with rows in it, and the same connection must go on reading
    // them. Both changes of the key are made while no table is open on the connection.
    void encryption()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        if (fixture.IsPostgres())
            QSKIP("encryption at rest is the database server's in client/server mode");
        {
            auto db = fixture.Connect();
            FillPatients(*db);
            QVERIFY(!db->IsEncrypted());
            db->ChangeKey("practice secret");
            QVERIFY(db->IsEncrypted());
            TTable table(db.get());
            table.SetTableName("data04.adt");
            table.Open();
            QCOMPARE(table.RecordCount(), int(PatientRows.size()));
        }
        TConnectionParams params = fixture.Params();
        // With no key the connection itself must fail, and not just the first read. The braces
        // matter: with round brackets the statement would declare a variable named params.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, TDatabase{params});
        params.Key = "practice secret";
        TDatabase keyed(params);
        TTable table(&keyed);
        table.SetTableName("data04.adt");
        table.SetIndexName("NAME");
        table.Open();
        QVERIFY(table.FindKey({"JONES"}));
        table.Append();
        table.FieldByName("CODE").SetAsString("9");
        table.Post();
        QVERIFY(table.RecNo() > qint64(PatientRows.size()));
        table.Close();
        // An empty key takes the encryption off again.
        keyed.ChangeKey(QByteArray());
        QVERIFY(!keyed.IsEncrypted());
    }

    // What SQLite puts in temporary files (a TEMP table, an index build's sorted runs, a
    // statement journal) goes to the disk, so memory stays bounded, and never in the clear.
    void temporaryFilesAreSealed()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        if (fixture.IsPostgres())
            QSKIP("the server keeps its own temporary files");
        {
            // The key is set in a connection of its own, so the one under test opens an encrypted
            // database from the start.
            auto db = fixture.Connect();
            db->ChangeKey("practice secret");
        }
        TConnectionParams params = fixture.Params();
        params.Key = "practice secret";
        TDatabase db(params);
        TSqlDriver &driver = db.Driver();

        // A TEMP table past its 2 MB cache: its pages are written out while the connection
        // holds the file, unlinked, under the process's descriptors.
        driver.Execute(QStringLiteral("CREATE TEMP TABLE probe (x TEXT)"));
        // Each text has 14 fixed characters and up to six digits, so 200000 rows make close to 4
        // MB, well past the cache. The fixed part is what the search of the file looks for.
        driver.Execute(QStringLiteral(
            "INSERT INTO temp.probe WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
            "FROM n WHERE i < 200000) SELECT 'PATIENT-SMITH-' || i FROM n"));
        qint64 tempBytes = 0;
        const QDir descriptors(QStringLiteral("/proc/self/fd"));
        for (const QFileInfo &link :
             descriptors.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
            // etilqs_ begins the names SQLite gives its temporary files, which tells them from the
            // database and its log among the open descriptors.
            if (!link.symLinkTarget().contains(QLatin1String("etilqs_")))
                continue;
            // The file is opened through its entry under /proc, because the name it was created
            // with no longer exists. Opening it anew also starts at the beginning and leaves
            // SQLite's own descriptor alone.
            QFile file(link.absoluteFilePath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray content = file.readAll();
            tempBytes += content.size();
            QVERIFY2(!content.contains("PATIENT-SMITH-"), qPrintable(link.symLinkTarget()));
        }
        // Without this check the test would pass when everything stayed in memory, since there
        // would be no file to search.
        QVERIFY2(tempBytes > 1024 * 1024, "the TEMP table is not in a file");
        QCOMPARE(driver.QueryInt(QStringLiteral("SELECT count(*) FROM temp.probe WHERE x = "
                                                "'PATIENT-SMITH-123456'")),
                 1);
        QCOMPARE(driver.QueryInt(QStringLiteral("SELECT count(*) FROM temp.probe")), 200000);

        // An index whose keys outgrow a small cache is sorted in runs written out and read
        // back; they come back whole and in order.
        constexpr int Rows = 60000;
        driver.Execute(QStringLiteral("PRAGMA cache_size=-512"));
        driver.Execute(QStringLiteral("CREATE TABLE sorted (x TEXT, y INTEGER NOT NULL)"));
        // 7919 shares no factor with 60000, so i * 7919 modulo 60000 gives each number from 0 to
        // 59999 once, in scattered order. The keys are 16 bytes, about 960 KB in all against a
        // cache of 512 KiB. The two arg calls fill %1 and %2 and leave %08d to SQLite's printf.
        driver.Execute(
            QStringLiteral("INSERT INTO sorted WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT "
                           "i + 1 FROM n WHERE i < %1) SELECT printf('%08d-ACCOUNT', (i * 7919) "
                           "% %2), i FROM n")
                .arg(Rows - 1)
                .arg(Rows));
        driver.Execute(QStringLiteral("CREATE INDEX sorted_x ON sorted (x)"));
        TSqlStatement &walk = driver.Prepare(QStringLiteral("SELECT x FROM sorted ORDER BY x"));
        walk.Exec();
        int row = 0;
        // The result is gathered and checked after the loop. A check inside it would return from
        // the slot and leave the statement unreleased.
        bool inOrder = true;
        while (walk.Next()) {
            inOrder =
                inOrder
                && walk.Bytes(0) == QByteArray::number(row).rightJustified(8, '0') + "-ACCOUNT";
            ++row;
        }
        driver.Release(walk);
        QVERIFY(inOrder);
        QCOMPARE(row, Rows);

        // A statement that fails half-way inside a transaction is undone from its journal.
        driver.Begin();
        // This statement succeeds and has to survive the failure of the next one, which is undone
        // alone while the transaction stays open.
        driver.Execute(QStringLiteral("UPDATE sorted SET x = x || '!'"));
        // The row with y = 59999 would become null, which NOT NULL forbids. It was inserted last,
        // so the others have been raised by one before the error, and the journal has to bring
        // them all back.
        QVERIFY_THROWS_EXCEPTION(
            EDatabaseError,
            driver.Execute(
                QStringLiteral("UPDATE sorted SET y = CASE WHEN y = %1 THEN NULL ELSE y + 1 END")
                    .arg(Rows - 1)));
        driver.Commit();
        QCOMPARE(driver.QueryInt(QStringLiteral("SELECT count(*) FROM sorted WHERE x LIKE '%!'")),
                 Rows);
        // The numbers 0 to 59999 add up to 1799970000. Any row left raised by the failed statement
        // would make the sum larger.
        QCOMPARE(driver.QueryInt(QStringLiteral("SELECT sum(y) FROM sorted")),
                 qint64(Rows) * (Rows - 1) / 2);
        QCOMPARE(driver.QueryInt(QStringLiteral("SELECT count(*) FROM sorted WHERE x = "
                                                "'00000007-ACCOUNT!'")),
                 1);
        // The pages restored from the journal have to leave a sound file as well: SQLite answers
        // with the single row "ok" when its structure and indexes agree.
        TSqlStatement &check = driver.Prepare(QStringLiteral("PRAGMA integrity_check"));
        check.Exec();
        QVERIFY(check.Next());
        QCOMPARE(check.Bytes(0), QByteArray("ok"));
        driver.Release(check);
    }
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    // The child is recognised before Qt Test sees the arguments, which would reject --child as
    // unknown. Both ways create the application object first, and the child never runs a test.
    if (argc > 1 && QByteArray(argv[1]) == "--child") {
        QCoreApplication app(argc, argv);
        return RunChild();
    }
    QCoreApplication app(argc, argv);
    TstTable test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_table.moc"
