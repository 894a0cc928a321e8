/*
 * Tests the table engine by writing edge values and schema changes through its public classes and
 * checking what comes back. The tests that need a database build a fixture of their own, connect,
 * create tables and drive a TTable on that connection, often closing and reopening it so that a
 * check reads the table and not the record being edited. Slots ending in _data supply rows that
 * the slot of the same stem runs on one at a time. Where the two engines differ, a test asks the
 * driver for its kind or abilities and then changes its expectation or skips.
 */
#include "enginefixture.h"

#include "data/engine/decimal.h"
#include "data/engine/errors.h"
#include "data/engine/sqldriver.h"
#include "data/engine/table.h"

#include <QtTest>

#include <limits>

namespace {

// The number is read after Post, so it is the one the stored record has. The table must be open
// and have a CODE field; its other fields stay unset.
qint64 AppendCode(TTable &table, const QString &code)
{
    table.Append();
    table.FieldByName("CODE").SetAsString(code);
    table.Post();
    return table.RecNo();
}

// A failed QVERIFY returns from this helper only: the test is marked as failed and Delete is
// skipped, but the calling slot runs on.
void DeleteRecord(TTable &table, qint64 recno)
{
    QVERIFY(table.GotoRecord(recno));
    table.Delete();
}

// A table of names with a tag on its code and one on its name, as a rebuild makes it; each
// name's code is its first two letters.
void MakeNamesTable(TDatabase &db, const QString &name, const QStringList &names,
                    TTagIndexes built = TTagIndexes::WithTable)
{
    // The NAME tag indexes UPPER(NAME), so searches through it take upper-case keys: the row
    // "smith" is found as "SMITH". The last argument decides when the indexes of both tags are
    // made.
    db.CreateTable(name, ParseFieldDefinitions("CODE,Char,10;NAME,Char,20"),
                   {{"CODE", "CODE"}, {"NAME", "UPPER(NAME)"}}, built);
    TTable table(&db);
    table.SetTableName(name);
    table.Open();
    for (const QString &each : names) {
        table.Append();
        // Codes can repeat between tables on purpose: "jones" and "johnson" both give "jo".
        table.FieldByName("CODE").SetAsString(each.left(2));
        table.FieldByName("NAME").SetAsString(each);
        table.PostBatched();
    }
    // Closes the run of PostBatched calls before the TTable goes out of scope and a caller renames
    // or reads the table.
    table.FlushBatch();
}

// The name of data31's row of the code, located with the table in name order: a read through
// the code tag's index. Empty when there is none.
QString LocatedName(TDatabase &db, const QString &code)
{
    // A new TTable is made for each call, so anything remembered from one call to the next is held
    // by the connection and not by this object. The tests on swapped and rolled back schemas
    // depend on that.
    TTable table(&db);
    table.SetTableName("data31");
    table.SetIndexName("NAME");
    table.Open();
    // A row with an empty name would give the same result as a missing row, so callers use it only
    // on tables whose names are filled.
    return table.Locate("CODE", {code}) ? table.FieldByName("NAME").AsString() : QString();
}

} // namespace

// Values at the edges of what a field holds, and record numbers across the
// table services, alike on both engines.
class TstEngineValues : public QObject
{
    Q_OBJECT

private slots:
    // Record numbers must not be used again after a delete, even when a restructure rebuilds the
    // table in between.
    void recordNumbersSurviveRestructure()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        db->CreateTable("data31", "CODE,Char,10");
        TTable table(db.get());
        table.SetTableName("data31");
        table.Open();
        for (int i = 1; i <= 10; ++i)
            QCOMPARE(AppendCode(table, QString::number(i)), qint64(i));
        // Removing the two highest records is the point here: a restructure that took the next
        // number from the rows left would hand out 9, while 11 is expected below.
        DeleteRecord(table, 10);
        DeleteRecord(table, 9);
        table.Close();

        // The table is closed around each restructure and opened again afterwards, so it reads the
        // new fields.
        db->RestructureTable("data31", ParseFieldDefinitions("CODE,Char,12;NOTE,Memo"));
        table.Open();
        QCOMPARE(AppendCode(table, "11"), qint64(11));

        // Emptied, restructured twice: the numbers still go on.
        for (qint64 recno = 1; recno <= 11; ++recno)
            if (table.GotoRecord(recno))
                table.Delete();
        // Records 9 and 10 were already gone, which is why the loop tests GotoRecord instead of
        // calling DeleteRecord, where a missing record fails the test.
        table.Close();
        db->RestructureTable("data31", ParseFieldDefinitions("CODE,Char,12"));
        // With no rows left, the next number cannot come from the data. The second restructure
        // shows that the first one handed its counter on as well.
        db->RestructureTable("data31", ParseFieldDefinitions("CODE,Char,14"));
        table.Open();
        QCOMPARE(table.RecordCount(), 0);
        QCOMPARE(AppendCode(table, "12"), qint64(12));
    }

    void integerFieldRange_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("fits");
        QTest::newRow("largest") << QVariant(qint64(std::numeric_limits<qint32>::max())) << true;
        QTest::newRow("smallest") << QVariant(qint64(std::numeric_limits<qint32>::min())) << true;
        // The shift is done in 64 bits and gives 2147483648, one more than a signed 32-bit integer
        // holds. The next row is -2147483649, one less than the smallest.
        QTest::newRow("one past largest") << QVariant(qint64(1) << 31) << false;
        QTest::newRow("one past smallest") << QVariant(-(qint64(1) << 31) - 1) << false;
        // Text goes through the same range check after it is read as a number.
        QTest::newRow("large text") << QVariant(QStringLiteral("5000000000")) << false;
        QTest::newRow("64-bit") << QVariant(std::numeric_limits<qint64>::max()) << false;
    }

    void integerFieldRange()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, fits);
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        db->CreateTable("data32", "COUNTER,Integer");
        TTable table(db.get());
        table.SetTableName("data32");
        table.Open();
        table.Append();
        if (!fits) {
            // The refusal has to come from SetValue itself, before any Post: reaching QFAIL ends
            // the slot as failed. The message must name the field along with its definition.
            try {
                table.FieldByName("COUNTER").SetValue(value);
                QFAIL("an integer past 32 bits was taken");
            } catch (const EDatabaseError &error) {
                QVERIFY2(error.Message().contains("does not fit field COUNTER (COUNTER,Integer)"),
                         qPrintable(error.Message()));
            }
            // Drops the appended record, which was never posted.
            table.Cancel();
            return;
        }
        table.FieldByName("COUNTER").SetValue(value);
        table.Post();
        const qint64 recno = table.RecNo();
        table.Close();
        // Reopening and going back by record number makes the comparison use the stored value.
        table.Open();
        QVERIFY(table.GotoRecord(recno));
        QCOMPARE(table.FieldByName("COUNTER").Value(), QVariant(value.toLongLong()));
    }

    void datesOutsideFourDigitYearsShowTheValue_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("year 10000") << QVariant(QDate(10000, 1, 2)) << "10000-01-02";
        // Qt's calendar has no year 0, so this is the day just before 1 January of year 1, the
        // earliest date that is accepted.
        QTest::newRow("before year 1") << QVariant(QDate(-1, 12, 31)) << "-0001-12-31";
        // The field is a Date, yet the message is expected to show the time too, because it quotes
        // the value as given and not as cut down to the field.
        QTest::newRow("date and time") << QVariant(QDateTime(QDate(12345, 6, 7), QTime(8, 9, 10)))
                                       << "12345-06-07 08:09:10";
        QTest::newRow("text") << QVariant(QStringLiteral("10000-01-02")) << "10000-01-02";
    }

    void datesOutsideFourDigitYearsShowTheValue()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, shown);
        // No connection is needed: NormalizeFieldValue works from the field definition and the
        // value alone.
        const TFieldDef def = ParseFieldDefinitions("BIRTHDATE,Date").first();
        try {
            NormalizeFieldValue(def, value);
            QFAIL("a date outside years 1 to 9999 was taken");
        } catch (const EDatabaseError &error) {
            QVERIFY2(error.Message().contains(QStringLiteral("cannot take the value \"%1\"").arg(shown)),
                     qPrintable(error.Message()));
        }
        // The years at both ends are kept.
        QCOMPARE(NormalizeFieldValue(def, QDate(9999, 12, 31)), QVariant(QDate(9999, 12, 31)));
        QCOMPARE(NormalizeFieldValue(def, QDate(1, 1, 1)), QVariant(QDate(1, 1, 1)));
    }

    void dateTimesAreStoredToTheMillisecond_data()
    {
        QTest::addColumn<QVariant>("given");
        QTest::addColumn<QDateTime>("stored");
        // The given values carry no time zone of their own and the expected ones are in UTC. The
        // test compares date and time of day separately, so what must survive is the clock
        // reading, with no shift between zones.
        const QDate day(2003, 4, 5);
        QTest::newRow("time with milliseconds")
            << QVariant(QDateTime(day, QTime(13, 14, 15, 987))) << QDateTime(day, QTime(13, 14, 15, 987), Qt::UTC);
        // Rounding up by a single millisecond would push this value into year 10000, outside the
        // dates that the test above accepts.
        QTest::newRow("last millisecond of a day")
            << QVariant(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999)))
            << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC);
        QTest::newRow("midnight") << QVariant(QDateTime(day, QTime(0, 0))) << QDateTime(day, QTime(0, 0), Qt::UTC);
        QTest::newRow("a date alone") << QVariant(day) << QDateTime(day, QTime(0, 0), Qt::UTC);
        // The fraction .009 means 9 milliseconds, so its leading zeros count.
        QTest::newRow("text") << QVariant(QStringLiteral("2003-04-05 06:07:08.009"))
                              << QDateTime(day, QTime(6, 7, 8, 9), Qt::UTC);
        // An empty variant is expected back as an invalid QDateTime, not as some default moment.
        QTest::newRow("empty") << QVariant() << QDateTime();
    }

    // The moment read back is the one written, on both engines and through a new
    // connection that learns the column from the catalogue.
    void dateTimesAreStoredToTheMillisecond()
    {
        QFETCH(QVariant, given);
        QFETCH(QDateTime, stored);
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        {
            // The inner block destroys the table and then its connection, in that order, since the
            // table was built on the connection's pointer. Nothing the writer knew about the
            // column can help the reader below.
            auto db = fixture.Connect();
            db->CreateTable("data70", "CODE,Char,10;SEEN,DateTime");
            TTable table(db.get());
            table.SetTableName("data70");
            table.Open();
            table.Append();
            table.FieldByName("CODE").SetAsString("A");
            table.FieldByName("SEEN").SetValue(given);
            table.Post();
        }
        auto db = fixture.Connect();
        QCOMPARE(db->TableInfo("data70")->Fields[db->TableInfo("data70")->FieldIndex("SEEN")].Kind,
                 TFieldKind::DateTime);
        TTable table(db.get());
        table.SetTableName("data70");
        table.Open();
        table.First();
        const QDateTime read = table.FieldByName("SEEN").AsDateTime();
        // Validity is compared first, so the empty row is checked too; the parts are compared only
        // when there is a moment to compare.
        QCOMPARE(read.isValid(), stored.isValid());
        if (stored.isValid()) {
            QCOMPARE(read.date(), stored.date());
            QCOMPARE(read.time(), stored.time());
            QCOMPARE(table.FieldByName("SEEN").AsDate(), stored.date());
        }
    }

    // A table filled with its keys and renamed keeps its tags, which serve searches under
    // the new name, each with its one index under that name, whether the indexes were made
    // with the table, at the rename, or beside the connection before it; the old name is
    // free for a table with tags of the same names.
    void aRenamedTableTakesItsTagsAlong_data()
    {
        // The flags are two steps of one path: atRename creates the table without its tag indexes,
        // and aside builds them before the rename. Building aside makes sense only with atRename
        // set, so the fourth pairing is not listed.
        QTest::addColumn<bool>("atRename");
        QTest::addColumn<bool>("aside");
        QTest::newRow("indexes made with the table") << false << false;
        QTest::newRow("indexes built at the rename") << true << false;
        QTest::newRow("indexes built aside, then renamed") << true << true;
    }

    void aRenamedTableTakesItsTagsAlong()
    {
        QFETCH(bool, atRename);
        QFETCH(bool, aside);
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        MakeNamesTable(*db, "cvtdata31", {"smith", "jones", "brown"},
                       atRename ? TTagIndexes::AtRename : TTagIndexes::WithTable);
        // This has to run before the rename, while the table still has the name it is called with.
        if (aside)
            db->BuildTagIndexesAside("cvtdata31");
        db->RenameTable("cvtdata31", "data31");
        QCOMPARE(db->IndexDefs("data31").size(), 2);
        const bool pg = db->Driver().Kind() == TConnectionParams::Engine::Postgres;
        // Both queries return one row holding the sorted index names joined by commas, so a single
        // string comparison checks the names and their number. The LIKE pattern keeps only names
        // with a dollar sign, the form tag indexes have.
        const QString indexes =
            pg ? QStringLiteral("SELECT string_agg(indexname, ',' ORDER BY indexname) FROM "
                                "pg_indexes WHERE schemaname = current_schema() AND "
                                "tablename = 'data31' AND indexname LIKE '%$%'")
               : QStringLiteral("SELECT group_concat(name, ',') FROM (SELECT name FROM "
                                "sqlite_master WHERE type = 'index' AND tbl_name = 'data31' "
                                "AND name LIKE '%$%' ORDER BY name)");
        // A server renames the indexes with their table; the embedded engine keeps the names
        // of indexes already built (it cannot rename one, and would sort the table again).
        const QString madeAs = pg || (atRename && !aside) ? QStringLiteral("data31")
                                                          : QStringLiteral("cvtdata31");
        {
            // On the embedded engine, a table created with its indexes is expected to list
            // "cvtdata31$CODE,cvtdata31$NAME" after the rename; on Postgres the same case gives
            // "data31$CODE,data31$NAME". The block gives the statement back before the table work
            // starts.
            TStatementLease list(db->Driver(), indexes);
            list->Exec();
            QVERIFY(list->Next());
            QCOMPARE(QString::fromUtf8(list->Bytes(0)),
                     QStringLiteral("%1$CODE,%1$NAME").arg(madeAs));
        }

        TTable table(db.get());
        table.SetTableName("data31");
        table.SetIndexName("NAME");
        table.Open();
        QVERIFY(table.FindKey({"JONES"}));
        QCOMPARE(table.FieldByName("CODE").AsString(), QStringLiteral("jo"));
        // "brown" was appended last, so finding it first proves that the name order is in use.
        table.First();
        QCOMPARE(table.FieldByName("NAME").AsString(), QStringLiteral("brown"));
        table.Close();
        // A filter read through another tag's index names that index in its statement.
        table.SetFilter(QStringLiteral("CODE = 'jo'"));
        table.SetFiltered(true);
        table.Open();
        // Opening lands on the first record that passes the filter, and only "jones" has the code
        // "jo".
        QCOMPARE(table.FieldByName("NAME").AsString(), QStringLiteral("jones"));
        QCOMPARE(table.RecordCount(), 1);
        table.Close();
        // Left on, the filter would hide the "sm" and "br" rows that are searched for below.
        table.SetFiltered(false);

        // A table made again under the old name gets indexes of its own, whatever names the
        // renamed table's indexes kept, and dropping it leaves those.
        db->CreateTable("cvtdata31", "CODE,Char,10;NAME,Char,20", {{"CODE", "CODE"}, {"NAME", "UPPER(NAME)"}});
        QCOMPARE(db->IndexDefs("cvtdata31").size(), 2);
        // The two tables have tags of the same names, so the drop must go by table: "data31" still
        // has both of its tags, and the search for SMITH shows that its index works.
        db->DeleteTable("cvtdata31");
        QCOMPARE(db->IndexDefs("data31").size(), 2);
        table.SetIndexName("NAME");
        table.Open();
        QVERIFY(table.FindKey({"SMITH"}));
        QCOMPARE(table.FieldByName("CODE").AsString(), QStringLiteral("sm"));
        table.Close();
        // Deleting and adding go by tag name, so this must work even where the index itself is
        // still named after the old table.
        db->DeleteIndex("data31", "NAME");
        db->AddIndex("data31", {"NAME", "UPPER(NAME)"});
        table.SetIndexName("NAME");
        table.Open();
        QVERIFY(table.FindKey({"BROWN"}));
        QCOMPARE(table.FieldByName("CODE").AsString(), QStringLiteral("br"));
    }

    // A read through a tag's index goes through the index the table has now, after another
    // workstation put a rebuilt table in its place too (whose indexes keep the names they
    // were built under on the embedded engine).
    void readsFollowATableAnotherConnectionSwapped()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        auto other = fixture.Connect(QStringLiteral("TEST on WS2"));
        MakeNamesTable(*db, "data31", {"smith", "jones"});
        // This read comes before the swap so that the first connection has already used the old
        // table's index; without it there would be nothing out of date to trip over.
        QCOMPARE(LocatedName(*db, "jo"), QStringLiteral("jones"));

        MakeNamesTable(*other, "cvtdata31", {"johnson", "brown"});
        other->DeleteTable("data31");
        other->RenameTable("cvtdata31", "data31");
        // The code "jo" exists in both the old and the new table with different names, so the
        // answer tells which table was read. "sm" was only in the old one and must now be missing.
        QCOMPARE(LocatedName(*db, "jo"), QStringLiteral("johnson"));
        QCOMPARE(LocatedName(*db, "br"), QStringLiteral("brown"));
        QCOMPARE(LocatedName(*db, "sm"), QString());
    }

    // A schema change of this connection's own that is rolled back leaves the schema's
    // cookie where another connection's next change takes it again: what was read through
    // the change's schema is not kept for that.
    void readsInsideARolledBackSchemaChangeAreNotKept()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        // The test depends on SQLite's schema cookie, a counter that goes up with each schema
        // change, and on an index changing its name under the same tag.
        if (db->Driver().Kind() != TConnectionParams::Engine::Sqlite)
            QSKIP("the embedded engine's index names");
        auto other = fixture.Connect(QStringLiteral("TEST on WS2"));
        MakeNamesTable(*db, "data31", {"jones"});
        const auto run = [](TDatabase &on, const QString &sql) { on.Driver().Execute(sql); };

        // The two CREATE TABLE statements move the cookie on by two inside the transaction, the
        // lookup then reads under that schema, and the rollback sets the cookie back.
        db->Driver().Begin();
        run(*db, QStringLiteral("CREATE TABLE scratch1 (x)"));
        run(*db, QStringLiteral("CREATE TABLE scratch2 (x)"));
        QCOMPARE(LocatedName(*db, "jo"), QStringLiteral("jones"));
        db->Driver().Rollback();

        // Two changes, as many as were rolled back: the code tag's index under another name.
        QString made;
        {
            // The index's own CREATE statement is fetched so that it can be made again with the
            // same expression under another name. The lease ends with the block, before the index
            // is dropped on the same connection.
            TStatementLease index(other->Driver(),
                                  QStringLiteral("SELECT sql FROM sqlite_master WHERE name = "
                                                 "'data31$CODE'"));
            index->Exec();
            QVERIFY(index->Next());
            made = QString::fromUtf8(index->Bytes(0));
        }
        run(*other, QStringLiteral("DROP INDEX \"data31$CODE\""));
        // The drop and this create bring the cookie to the value it had during the rolled back
        // lookup. If the first connection trusted that value alone, its next read would ask for
        // data31$CODE, which is gone.
        run(*other, made.replace(QStringLiteral("data31$CODE"), QStringLiteral("data31$CODE$2")));
        QCOMPARE(LocatedName(*db, "jo"), QStringLiteral("jones"));
    }

    void textWithNulIsRefused()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        db->CreateTable("data33", "CODE,Char,10;NOTE,Memo");
        TTable table(db.get());
        table.SetTableName("data33");
        table.Open();
        table.Append();
        // Both assignments are made on one pending record, which must stay usable after each
        // refusal.
        for (const char *field : {"CODE", "NOTE"}) {
            try {
                // The text is joined from parts so that the NUL is a real character in the middle
                // of a five-character string and does not end it.
                table.FieldByName(field).SetAsString(QStringLiteral("AB") + QChar(u'\0') + "CD");
                QFAIL("a text with a NUL was taken");
            } catch (const EDatabaseError &error) {
                QVERIFY2(error.Message().contains("NUL"), qPrintable(error.Message()));
            }
        }
        table.FieldByName("CODE").SetAsString("ABCD");
        table.Post();
        table.Close();
        table.Open();
        QCOMPARE(table.FieldByName("CODE").AsString(), QStringLiteral("ABCD"));
        // The refused memo left nothing behind, not even the "AB" before the NUL.
        QVERIFY(table.FieldByName("NOTE").IsNull());
    }

    void keysKeepCharactersApart()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        db->CreateTable("data37", "CODE,Char,4;LASTNAME,Char,12", {{"NAME", "UPPER(LASTNAME)", false}});
        TTable table(db.get());
        table.SetTableName("data37");
        table.Open();
        // CODE is the place in this list, counted from 1: Łukasz is 1 and Żukasz is 4. These two
        // differ only in their first letter, so they would share a key if letters beyond Latin-1
        // were folded into one substitute.
        const QStringList names{QStringLiteral("Łukasz"), QStringLiteral("Zulu"), QStringLiteral("Adams"),
                                QStringLiteral("Żukasz"), QStringLiteral("Ölund")};
        for (int i = 0; i < names.size(); ++i) {
            table.Append();
            table.FieldByName("CODE").SetAsString(QString::number(i + 1));
            table.FieldByName("LASTNAME").SetAsString(names[i]);
            table.Post();
        }
        table.SetIndexName("NAME");
        QStringList order;
        for (table.First(); !table.Eof(); table.Next())
            order << table.FieldByName("LASTNAME").AsString();
        // Latin-1 keeps its order; other letters follow it, each in its place.
        QCOMPARE(order, (QStringList{"Adams", "Zulu", QStringLiteral("Ölund"), QStringLiteral("Łukasz"),
                                     QStringLiteral("Żukasz")}));
        QVERIFY(table.FindKey({QStringLiteral("ŻUKASZ")}));
        QCOMPARE(table.FieldByName("CODE").AsString(), QStringLiteral("4"));
        // Ś is in none of the names; a hit here would mean that different letters had become the
        // same key.
        QVERIFY(!table.FindKey({QStringLiteral("ŚUKASZ")}));
        // The nearest key at or after "Ł" is ŁUKASZ, since Ölund sorts before it.
        table.FindNearest({QStringLiteral("Ł")});
        QCOMPARE(table.FieldByName("CODE").AsString(), QStringLiteral("1"));
        table.SetRange({QStringLiteral("Ż")}, {QStringLiteral("Ż")});
        // The upper bound takes in keys that begin with it: ŻUKASZ counts although it is longer
        // than "Ż".
        QCOMPARE(table.RecordCount(), 1);
        // Character 255 still ends a range above every name.
        table.SetRange({QStringLiteral("A")}, {QString(QChar(0xFF))});
        // Ł and Ż have code points above 255, so a plain comparison by code point would leave them
        // out and count 3 instead of 5.
        QCOMPARE(table.RecordCount(), names.size());
    }

    // Rows made ready away from the connection reach a database server's table as the same
    // rows sent one by one: each kind of field, empty values, the edges of each kind, text that
    // COPY's text form escapes, and numbers given without their field (as a double's or a
    // text's own form).
    void encodedRowsArriveAsRowsSentOneByOne()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        if (!db->Driver().CopiesRows())
            QSKIP("the embedded engine inserts row by row");
        const QString layout = QStringLiteral(
            "CODE,Char,10;NOTE,Memo;BORN,Date;SEEN,DateTime;AMOUNT,Numeric,12,2;BIG,Numeric,19,4;"
            "COUNT,Integer;PAID,Logical;BLOB,Binary;PIC,Image");
        db->CreateTable("data38", layout);
        db->CreateTable("data39", layout);
        const TFieldDefs defs = db->TableInfo("data38")->Fields;
        QStringList columns;
        for (const TFieldDef &def : defs)
            columns << TSqlDriver::QuoteIdentifier(def.Name);
        // Builds a decimal from whole units and a scale: -1250 with scale 2 is -12.50.
        const auto decimal = [](qint64 units, int scale) {
            return QVariant::fromValue(TDecimal(units, scale));
        };
        // The low byte of i * 7 runs through all 256 byte values before it repeats, because 7 and
        // 256 share no factor.
        QByteArray wide(5000, '\0');
        for (qsizetype i = 0; i < wide.size(); ++i)
            wide[i] = char(i * 7);
        // Each row gives its ten values in the order of the layout, and {} is an empty value. The
        // second row is empty throughout while the third has empty strings, so both paths must
        // treat those two cases alike. BIG has 19 digits with 4 after the point, which leaves 15
        // before it: 1e14 just fits.
        const QList<QVariantList> rows{
            {"A1", QStringLiteral("tab\there\nline\\back\r \u00fcn\u0142"), QDate(2024, 2, 29),
             QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999)), decimal(-1250, 2), 1e14,
             std::numeric_limits<qint32>::max(), true, QByteArray("\0\xff\x10", 3), wide},
            {{}, {}, {}, {}, {}, {}, {}, {}, {}, {}},
            {"", "", QDate(1, 1, 1), QDateTime(QDate(1899, 12, 30), QTime(0, 0)), decimal(0, 2),
             -2.5e-5, std::numeric_limits<qint32>::min(), false, QByteArray(""), QByteArray("x")},
            {"Z", "x", QDate(9999, 12, 31), QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0, 1)),
             decimal(99999999999LL, 2), 0.1, 0, true, QByteArray(1, '\\'), QByteArray("\t\n")},
            {"B", "y", QDate(1999, 12, 31), QDateTime(QDate(1970, 1, 1), QTime(12, 0)),
             decimal(1, 2), decimal(123456789012345678LL, 4), -1, false, {}, {}},
            {"C", {}, {}, {}, decimal(-1, 2), QStringLiteral(" 1.5e3 "), 10000, {}, {}, {}},
            {"D", {}, {}, {}, decimal(10000, 0), QStringLiteral("-0.00005"), 9999, {}, {}, {}},
            {"E", {}, {}, {}, decimal(-9999999999LL, 2), QStringLiteral("100000000"), 1, {}, {},
             {}},
        };
        // Pairs each value with its field definition, except that BIG gets a blank one, so its
        // value must be converted from its own type alone.
        const auto params = [&](const QVariantList &row) {
            TSqlParams values;
            for (qsizetype i = 0; i < defs.size(); ++i) // BIG without its field
                values.append({row[i], defs[i].Name == u"BIG" ? TFieldDef{} : defs[i]});
            return values;
        };
        {
            TTransaction transaction(*db);
            const auto oneByOne = db->Driver().OpenRowStream("data38", columns);
            for (const QVariantList &row : rows)
                oneByOne->Add(params(row));
            // The first stream must be finished before the second opens, as both use the same
            // connection.
            oneByOne->Finish();
            // Adding a row to the encoder only appends bytes to the buffer; nothing is sent until
            // the buffer goes to a stream opened for that encoder.
            const auto encoder = db->Driver().RowEncoder("data39", columns);
            QByteArray made;
            for (const QVariantList &row : rows)
                encoder->Add(params(row), made);
            const auto encoded = db->Driver().OpenEncodedStream(*encoder);
            // Split anywhere: the stream sends bytes, not rows.
            encoded->AddEncoded(made.constData(), 7);
            encoded->AddEncoded(made.constData() + 7, made.size() - 7);
            encoded->Finish();
            transaction.Commit();
        }
        const QString list = columns.join(u',');
        // EXCEPT ALL keeps duplicates, so a row that arrived twice would show. Running it both
        // ways is needed because one direction reports only rows that the other table lacks.
        QCOMPARE(db->Driver().QueryInt(QStringLiteral("SELECT count(*) FROM data39")),
                 qint64(rows.size()));
        for (const auto &[one, other] : {std::pair{"data38", "data39"}, std::pair{"data39", "data38"}})
            QCOMPARE(db->Driver().QueryInt(
                         QStringLiteral("SELECT count(*) FROM (SELECT %1 FROM %2 EXCEPT ALL "
                                        "SELECT %1 FROM %3) d")
                             .arg(list, one, other)),
                     0);
        // Checks one row against fixed numbers, in case both paths went wrong in the same way: "
        // 1.5e3 " must arrive as 1500 and -1 with scale 2 as -0.01.
        QCOMPARE(db->Driver().QueryInt(
                     "SELECT count(*) FROM data39 WHERE \"BIG\" = 1500 AND \"AMOUNT\" = -0.01"),
                 1);

        // A value the column cannot take is refused, and the table keeps none of the rows.
        const QList<QVariantList> refused{
            {"ABCDEFGHIJK", {}, {}, {}, {}, {}, {}, {}, {}, {}},
            {"F", {}, {}, {}, {}, {}, qint64(3000000000LL), {}, {}, {}},
            {"G", {}, {}, {}, {}, QStringLiteral("1e15"), {}, {}, {}, {}},
            {"H", {}, {}, {}, {}, QStringLiteral("twelve"), {}, {}, {}, {}},
        };
        // The four rows break a limit each: eleven characters in a Char of 10, 3000000000 in a
        // 32-bit integer, 1e15 with 16 digits where 15 fit, and a word for a number.
        for (const QVariantList &row : refused) {
            bool thrown = false;
            // The whole path is inside the try, as the refusal may come while encoding or while
            // sending. Either way Commit is not reached.
            try {
                TTransaction transaction(*db);
                const auto encoder = db->Driver().RowEncoder("data39", columns);
                QByteArray made;
                // A good row goes first, so the unchanged count below shows that it was not kept
                // either.
                encoder->Add(params(rows.first()), made);
                encoder->Add(params(row), made);
                const auto encoded = db->Driver().OpenEncodedStream(*encoder);
                encoded->AddEncoded(made.constData(), made.size());
                encoded->Finish();
                transaction.Commit();
            } catch (const EDatabaseError &) {
                thrown = true;
            }
            QVERIFY2(thrown, qPrintable(row.first().toString()));
            QCOMPARE(db->Driver().QueryInt(QStringLiteral("SELECT count(*) FROM data39")),
                     qint64(rows.size()));
        }
    }

    void copyAndRestructureCountWhatDoesNotFit()
    {
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        db->CreateTable("data34", "CODE,Char,10;NAME,Char,20;AMOUNT,Numeric,12,2;NOTE,Memo");
        TTable table(db.get());
        table.SetTableName("data34");
        table.Open();
        const QList<QStringList> rows{
            {"1", "Short", "12.34", "12"},
            {"2", "A much longer name", "123456.78", "not a number"},
            {"3", "", "0.05", "7.5"},
        };
        for (const QStringList &row : rows) {
            table.Append();
            table.FieldByName("CODE").SetAsString(row[0]);
            table.FieldByName("NAME").SetAsString(row[1]);
            table.FieldByName("AMOUNT").SetAsString(row[2]);
            table.FieldByName("NOTE").SetAsString(row[3]);
            table.Post();
        }
        table.Close();

        // NAME shrinks, AMOUNT loses a decimal and room, NOTE becomes a number.
        const TFieldDefs narrower = ParseFieldDefinitions("CODE,Char,10;NAME,Char,6;AMOUNT,Numeric,6,1;NOTE,Integer");
        // Five digits are left before AMOUNT's point: 12.34 and 0.05 lose a decimal and count as
        // shortened, while 123456.78 is emptied. In NOTE, "7.5" is shortened and "not a number"
        // emptied. Only the second NAME is longer than six characters.
        db->CreateTable("data35", narrower);
        // The copy has to come first, because the restructure narrows data34 itself. Both start
        // from the same rows and must report the same losses.
        const TCarryOverReport copied = db->CopyTableContents("data34", "data35");
        const TCarryOverReport restructured = db->RestructureTable("data34", narrower);
        for (const TCarryOverReport &report : {copied, restructured}) {
            QCOMPARE(report.Emptied, (QMap<QString, int>{{"AMOUNT", 1}, {"NOTE", 1}}));
            QCOMPARE(report.Shortened, (QMap<QString, int>{{"AMOUNT", 2}, {"NAME", 1}, {"NOTE", 1}}));
            QVERIFY(!report.IsComplete());
            QVERIFY(report.Text().contains("AMOUNT: 1 value(s) did not fit and were left empty"));
        }
        table.Open();
        // The second row is still record 2 after the restructure.
        QVERIFY(table.GotoRecord(2));
        QVERIFY(table.FieldByName("AMOUNT").IsNull());
        QCOMPARE(table.FieldByName("NAME").AsString(), QStringLiteral("A much"));

        db->CreateTable("data36", "CODE,Char,10;NAME,Char,20");
        // The names in data34 are already cut to six characters and fit easily. AMOUNT and NOTE
        // have no counterpart in data36, and fields that the target lacks do not make the report
        // incomplete.
        QVERIFY(db->CopyTableContents("data34", "data36").IsComplete());
    }
};

// Supplies a main function that runs the slots without a GUI application. The moc output is
// included below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(TstEngineValues)

#include "tst_enginevalues.moc"
