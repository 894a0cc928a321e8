/*
 * Checks that Locate, filters and key look-ups on a TTable give the same rows, positions and
 * counts whether or not index searches are used, and that the SQL behind them has the intended
 * shape. Each data row builds its own fixture and table, so no rows carry over from one case to
 * the next. The comparing tests run one lambda twice, under a TScanSwitch set to off and to on,
 * and compare the text that comes back. Others set a statement trace on the driver, keep the
 * traced row reads and look at their text or their query plan. The index switch belongs to the
 * TTable class rather than to one table, so it has to be set before the table under test does its
 * work.
 */
#include "enginefixture.h"

#include "data/engine/decimal.h"
#include "data/engine/filterexpression.h"
#include "data/engine/table.h"

#include <QtTest>

// Locate and filters read through an index tag's key range where one holds their rows; every
// answer must be the one the walk through the cursor's order gives, which the tests get by
// turning the index searches off.

namespace {

// The order of these fields matters beyond the table itself: filterOnServerAsInMemory passes a
// record's values to TFilterExpression by position, using this same list.
const TFieldDefs SearchFields = ParseFieldDefinitions(
    "CODE,Char,8;LASTNAME,Char,12;FIRSTNAME,Char,10;STATUS,Numeric,2,0;DUE,Date;"
    "INACTIVE,Logical;AMOUNT,Numeric,10,2;CITY,Char,12");

// The tags differ in what they can answer. NAME folds case and has two segments, while EXACT joins
// both names as written into a single one. No tag begins with FIRSTNAME or DUE, so a search on
// either alone has no leading key. CITY keeps three letters, so Springfield, SPRINGS and spruce
// all share the key SPR and a match still has to be tested on the row. AMOUNT is the descending
// one. Several test cases rest on these differences, so changing a tag changes what they cover.
const TIndexDefs SearchTags{
    {"CODE", "CODE", false},
    {"NAME", "UPPER(LASTNAME);UPPER(FIRSTNAME)", false},
    {"EXACT", "LASTNAME+FIRSTNAME", false},
    {"STATUS", "STATUS;DUE", false},
    {"INACTIVE", "INACTIVE", false},
    {"CITY", "UPPER(SUBSTR(CITY,1,3))", false},
    {"AMOUNT", "AMOUNT", true},
};

const QString TableName = QStringLiteral("srch");

// Names in several cases, empty and missing, some outside ASCII; the codes run against the
// record order so that each order finds a different first match.
void FillRows(TDatabase &db)
{
    db.CreateTable(TableName, SearchFields, SearchTags);
    // The lists have 12, 7 and 6 entries and are cycled separately, with the first name moving on
    // only every third row, so that the values meet in many combinations. Adding or removing an
    // entry shifts which row holds what, and with it the cases that name a code such as C013 or
    // C017.
    const QList<QVariant> lasts{"Smith", "SMITH", "smith", "Smithers", "Jones", QString::fromUtf8("Élan"),
                                QString::fromUtf8("élan"), "", QVariant(), "Adams", "Smith",
                                // A character below the blank sorts a longer text before
                                // the blank-padded key of its own start.
                                "Smith\tX"};
    const QList<QVariant> firsts{"Anna", "anna", "John", "", QVariant(), "Zoe", "Al"};
    const QList<QVariant> cities{"Springfield", "SPRINGS", "spruce", "Dover", "", QVariant()};
    TTable table(&db);
    table.SetTableName(TableName);
    table.Open();
    // Row i = 43 as an example: code C017, an empty last name (43 % 12 = 7), first name Anna (14 %
    // 7 = 0), status 3, due 61 days after January 1, which is 2024-03-02, inactive true (43 % 6 =
    // 1), amount 1.59 (30659 % 2000 - 500 = 159 hundredths) and city SPRINGS.
    for (int i = 0; i < 60; ++i) {
        table.Append();
        table.FieldByName("CODE").SetAsString(QStringLiteral("C%1").arg(60 - i, 3, 10, QChar('0')));
        table.FieldByName("LASTNAME").SetValue(lasts[i % lasts.size()]);
        table.FieldByName("FIRSTNAME").SetValue(firsts[(i / 3) % firsts.size()]);
        // The skipped assignments leave the field missing, which is a different case from zero or
        // false: status is absent when i % 7 is 3, due when i % 5 is 0, and inactive when i % 9 is
        // 4. The periods differ so that the gaps fall on different rows.
        if (i % 7 != 3)
            table.FieldByName("STATUS").SetValue(QVariant::fromValue(TDecimal(i % 4, 0)));
        if (i % 5 != 0)
            table.FieldByName("DUE").SetAsDate(QDate(2024, 1, 1).addDays((i * 37) % 90));
        if (i % 9 != 4)
            table.FieldByName("INACTIVE").SetAsBoolean(i % 6 == 1);
        // 713 and 2000 have no common factor, so the 60 amounts are all different. They lie
        // between -5.00, which row i = 0 holds, and at most 14.99, giving both signs on the
        // descending tag.
        table.FieldByName("AMOUNT").SetValue(QVariant::fromValue(TDecimal((i * 713) % 2000 - 500, 2)));
        table.FieldByName("CITY").SetValue(cities[i % cities.size()]);
        table.Post();
    }
}

// Sets the class-wide switch for the length of a scope. The destructor turns searches on rather
// than restoring the earlier value, so a nested switch would end an outer "off" too soon. In the
// lambdas it is declared ahead of the table and is therefore destroyed after it, which keeps the
// setting in force for the table's whole life.
struct TScanSwitch
{
    explicit TScanSwitch(bool indexed) { TTable::SetIndexSearches(indexed); }
    ~TScanSwitch() { TTable::SetIndexSearches(true); }
};

// Walks the cursor's order forwards and then backwards, prepending on the way back so that both
// lists should read alike. A difference is added to the result behind a marker instead of failing
// here, so it shows up in the caller's comparison. The cursor ends up at the beginning of the
// table, not where it stood before.
QStringList Codes(TTable &table)
{
    QStringList codes;
    for (table.First(); !table.Eof(); table.Next())
        codes << table.FieldByName("CODE").AsString();
    QStringList backwards;
    for (table.Last(); !table.Bof(); table.Prior())
        backwards.prepend(table.FieldByName("CODE").AsString());
    if (backwards != codes)
        codes << QStringLiteral("<backwards differs>") << backwards;
    return codes;
}

// Empty arguments mean no filter and no range. A range that is given needs two values, the low and
// the high bound, each applied to the first segment of the key only. The order is chosen first
// because the bounds are values of that order's key.
void Configure(TTable &table, const QString &order, const QString &filter,
               const QVariantList &range)
{
    table.SetIndexName(order);
    if (!filter.isEmpty()) {
        table.SetFilter(filter);
        table.SetFiltered(true);
    }
    if (!range.isEmpty())
        table.SetRange({range[0]}, {range[1]});
}

// The plan of a statement as the engine would run it, with its values.
QString Plan(TDatabase &db, const QString &sql, const TSqlParams &params)
{
    // The two engines lay out their plans differently: PostgreSQL returns one text column, while
    // SQLite returns four, with the readable detail in the last, hence column 0 or 3 below.
    const QString explain = db.IsPostgres() ? QStringLiteral("EXPLAIN ")
                                            : QStringLiteral("EXPLAIN QUERY PLAN ");
    TStatementLease statement(db.Driver(), explain + sql);
    statement->Bind(params);
    statement->Exec();
    QStringList lines;
    while (statement->Next())
        lines << statement->NaturalValue(db.IsPostgres() ? 0 : 3).toString();
    return lines.join(u'\n');
}

// Whether the plan seeks the tag's index by its key rather than walking it.
bool SeeksTag(TDatabase &db, const QString &plan, const QString &tag)
{
    const QString index = TableName + u'$' + tag;
    if (db.IsPostgres())
        return plan.contains(index) && plan.contains(QStringLiteral("Index Cond"));
    return plan.contains(QStringLiteral("SEARCH")) && plan.contains(index);
}

} // namespace

// Each test slot is paired with a _data slot of the same name plus a suffix, which Qt Test runs
// first to fill the rows that QFETCH reads. The column names and types in the two must agree.
class TstTableSearch : public QObject
{
    Q_OBJECT

private slots:
    void locateAsTheWalk_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QVariantList>("range");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<int>("options");
        // The options travel through the data table as a plain int, so they can be combined with |
        // here and turned back into TLocateOptions in the test.
        const int ci = int(TLocateOption::CaseInsensitive);
        const int partial = int(TLocateOption::PartialKey);
        const auto row = [](const char *name, const QString &order, const QString &filter,
                            const QVariantList &range, const QString &fields,
                            const QVariantList &values, int options) {
            QTest::newRow(name) << order << filter << range << fields << values << options;
        };
        row("code in record order", "", "", {}, "CODE", {"C017"}, 0);
        row("code in its own order", "CODE", "", {}, "CODE", {"C017"}, 0);
        row("code in name order", "NAME", "", {}, "CODE", {"C017"}, 0);
        row("code not on file", "NAME", "", {}, "CODE", {"C999"}, 0);
        // Nine characters against a field of eight: the value can't equal any stored code, and the
        // indexed search has to come to the same answer as the walk.
        row("code longer than the field", "NAME", "", {}, "CODE", {"C0170000X"}, 0);
        row("code with trailing blanks", "", "", {}, "CODE", {"C017   "}, 0);
        // Case decides which tag can serve a last name: NAME holds folded keys and suits a search
        // in any case, while EXACT holds the names as written.
        row("name in any case", "CODE", "", {}, "LASTNAME", {"smith"}, ci);
        row("name as written", "CODE", "", {}, "LASTNAME", {"smith"}, 0);
        row("name start in any case", "CODE", "", {}, "LASTNAME", {"smi"}, ci | partial);
        row("name start as written", "", "", {}, "LASTNAME", {"Smi"}, partial);
        row("name not on file", "CODE", "", {}, "LASTNAME", {"Smyth"}, ci);
        row("empty name", "CODE", "", {}, "LASTNAME", {""}, 0);
        row("empty name start", "CODE", "", {}, "LASTNAME", {""}, partial);
        row("accented name in any case", "CODE", "", {}, "LASTNAME",
            {QString::fromUtf8("élan")}, ci);
        row("accented name as written", "CODE", "", {}, "LASTNAME",
            {QString::fromUtf8("élan")}, 0);
        row("two names", "CODE", "", {}, "LASTNAME;FIRSTNAME", {"Smith", "Anna"}, 0);
        // The fields are named in the opposite order to the segments of the NAME tag, so values
        // have to be matched to key segments by field and not by position.
        row("two names in any case", "", "", {}, "FIRSTNAME;LASTNAME", {"ANNA", "SMITH"}, ci);
        row("two name starts", "CODE", "", {}, "LASTNAME;FIRSTNAME", {"sm", "a"}, ci | partial);
        row("first name alone: no tag", "CODE", "", {}, "FIRSTNAME", {"Zoe"}, 0);
        row("status and due", "NAME", "", {}, "STATUS;DUE", {1, QDate(2024, 1, 15)}, 0);
        row("status alone", "NAME", "", {}, "STATUS", {2}, 0);
        row("empty status", "NAME", "", {}, "STATUS", {QVariant()}, 0);
        row("empty due", "NAME", "", {}, "DUE", {QVariant()}, 0);
        row("inactive", "NAME", "", {}, "INACTIVE", {true}, 0);
        row("inactive unknown", "NAME", "", {}, "INACTIVE", {QVariant()}, 0);
        row("amount on a descending tag", "NAME", "", {}, "AMOUNT",
            {QVariant::fromValue(TDecimal(-286, 2))}, 0);
        // The three letters are the whole of the CITY key, so its range holds every Springfield,
        // SPRINGS and spruce row. The next case asks for one of them by its full text, which the
        // key alone can't tell apart.
        row("city start on a cut key", "CODE", "", {}, "CITY", {"spr"}, ci | partial);
        row("city longer than the cut key", "CODE", "", {}, "CITY", {"Springfield"}, 0);
        // C013 is row i = 47, and 47 % 12 = 11 gives it the last name with the tab. It therefore
        // also tests how a range ending at SMITH treats a key that sorts just before the
        // blank-padded SMITH. The next case uses a range that ends well before it.
        row("with a range", "NAME", "", {"J", "SMITH"}, "CODE", {"C013"}, 0);
        row("outside the range", "NAME", "", {"A", "J"}, "CODE", {"C013"}, 0);
        row("with a filter", "NAME", "STATUS = 1", {}, "LASTNAME", {"smith"}, ci);
        row("with a filter on a tag", "NAME", "INACTIVE = TRUE", {}, "CODE", {"C055"}, 0);
        row("refused by the filter", "NAME", "INACTIVE = TRUE", {}, "CODE", {"C060"}, 0);
        row("filter in the order's tag", "STATUS", "STATUS = 2", {}, "LASTNAME", {"smith"}, ci);
    }

    void locateAsTheWalk()
    {
        QFETCH(QString, order);
        QFETCH(QString, filter);
        QFETCH(QVariantList, range);
        QFETCH(QString, fields);
        QFETCH(QVariantList, values);
        QFETCH(int, options);
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        FillRows(*db);
        const auto locate = [&](bool indexed) {
            TScanSwitch searches(indexed);
            TTable table(db.get());
            table.SetTableName(TableName);
            table.Open();
            Configure(table, order, filter, range);
            // Moves off the first row, so that a failed Locate which resets the cursor to the
            // start shows up as a move.
            table.Next();
            const qint64 before = table.RecNo();
            // The answer is a pair of texts, the outcome and the record number. Comparing the
            // number as well matters where several rows match, as with "smith" in any case: both
            // runs must stop on the same first match in the cursor's order, not just on some
            // match.
            const bool found = table.Locate(fields, values, TLocateOptions(options));
            // Not found leaves the cursor where it was.
            return QStringList{found ? QStringLiteral("found")
                                     : QStringLiteral("none, moved %1").arg(table.RecNo() != before),
                               QString::number(table.RecNo())};
        };
        const QStringList walked = locate(false);
        QCOMPARE(locate(true), walked);
    }

    void filterAsTheWalk_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QVariantList>("range");
        const auto row = [](const char *name, const QString &order, const QString &filter,
                            const QVariantList &range = {}) {
            QTest::newRow(name) << order << filter << range;
        };
        row("logical in name order", "NAME", "INACTIVE = TRUE");
        row("logical in record order", "", "INACTIVE = .F.");
        row("logical unknown", "NAME", "INACTIVE = NULL");
        row("number in its own order", "STATUS", "STATUS = 1");
        // This case and the next write their dates in two different forms, so the bounds must be
        // read as dates before they are turned into key values.
        row("number and date range", "NAME", "STATUS = 1 AND DUE >= '2024-02-01'");
        row("number and date upper bound", "CODE", "STATUS = 3 AND DUE < '01/20/2024'");
        row("number at least", "NAME", "STATUS > 1");
        // The field stands on the right, so the comparison has to be turned round: 2 >= STATUS
        // limits the tag from above.
        row("number at most", "CODE", "2 >= STATUS");
        row("empty number", "NAME", "STATUS = NULL");
        // On a descending tag the larger amounts come first, so the upper limit 9.5 marks where
        // the range begins and the lower limit 0 where it ends.
        row("descending amounts", "NAME", "AMOUNT > 0 AND AMOUNT <= 9.5");
        row("descending amounts in their order", "AMOUNT", "AMOUNT < 0");
        row("code", "NAME", "CODE = 'C017'");
        row("code not on file", "NAME", "CODE = 'C999'");
        row("name as written", "CODE", "LASTNAME = 'smith'");
        row("empty name", "CODE", "LASTNAME = ''");
        row("name from", "CODE", "LASTNAME >= 'Smith'");
        row("name below: no range", "CODE", "LASTNAME < 'Smith'");
        // The key of Springfield is cut to SPR, which SPRINGS and spruce share, so the filter
        // still has to be tested on the rows inside the range.
        row("city on a cut key", "CODE", "CITY = 'Springfield'");
        row("or: no range", "NAME", "INACTIVE = TRUE OR STATUS = 1");
        row("not: no range", "NAME", "NOT (STATUS = 1)");
        row("with the rest", "NAME", "INACTIVE = FALSE AND LASTNAME <> 'Smith' AND CITY <> ''");
        row("with a range of the order", "NAME", "INACTIVE = TRUE", {"A", "SMITH"});
    }

    void filterAsTheWalk()
    {
        QFETCH(QString, order);
        QFETCH(QString, filter);
        QFETCH(QVariantList, range);
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        FillRows(*db);
        // Collects everything a reader of the filtered table can observe into one list: both
        // walks, the two counts and the keyset reads. Any disagreement between the two runs then
        // shows up as a differing line. The quick count is taken before the walk, while the cursor
        // is fresh from Configure.
        const auto rows = [&](bool indexed) {
            TScanSwitch searches(indexed);
            TTable table(db.get());
            table.SetTableName(TableName);
            table.Open();
            Configure(table, order, filter, range);
            bool exact = false;
            const int quick = table.QuickRecordCount(exact);
            QStringList seen = Codes(table);
            seen << QStringLiteral("count %1 quick %2").arg(table.RecordCount()).arg(quick);
            // What a grid reads: windows of the order, the rows between two, one row's place.
            const QList<TKeysetEntry> entries = table.ReadKeyset(std::nullopt, true, 100);
            for (const TKeysetEntry &entry : entries)
                seen << QString::number(entry.Recno);
            // The checks use entries[2], so they need at least three entries. Filters that take
            // fewer rows, such as a code not on file, are compared by the lines above alone.
            if (entries.size() > 2) {
                seen << QStringLiteral("between %1, after %2")
                            .arg(table.CountBetween(entries.front(), entries.back()))
                            .arg(table.ReadKeyset(entries[1], true, 100, 1).size());
                seen << QString::number(table.KeysetEntryOf(entries[2].Recno).has_value());
                // Both sides of a row in one read: the two one-sided reads, in order.
                const auto recnos = [](const QList<TKeysetEntry> &list) {
                    QStringList numbers;
                    for (const TKeysetEntry &entry : list)
                        numbers << QString::number(entry.Recno);
                    return numbers.join(u',');
                };
                // Starts at -1, which no count of rows can be, so a call that fails to set it
                // can't pass for one that found nothing before the row.
                int before = -1;
                const QList<TKeysetEntry> around = table.ReadKeysetAround(entries[2], 3, before);
                // A backward read returns the nearest row first, so it is reversed before the
                // forward read is appended. Only two entries come before entries[2], fewer than
                // the three asked for, so the read also meets the start of the order.
                QList<TKeysetEntry> expected = table.ReadKeyset(entries[2], false, 3);
                std::reverse(expected.begin(), expected.end());
                const QString expectedText = QStringLiteral("%1 before %2").arg(
                    recnos(expected + table.ReadKeyset(entries[2], true, 3))).arg(expected.size());
                const QString aroundText = QStringLiteral("%1 before %2").arg(recnos(around)).arg(before);
                seen << (aroundText == expectedText
                             ? QStringLiteral("around as the two sides")
                             : QStringLiteral("around %1, apart %2").arg(aroundText, expectedText));
            }
            return seen;
        };
        // The walked run is checked by itself first. If both runs had the same mismatch between
        // the single read and the two one-sided reads, their lists would be equal and the
        // comparison after it would not notice.
        const QStringList walked = rows(false);
        QVERIFY2(walked.filter(QStringLiteral("around ")).filter(QStringLiteral("apart")).isEmpty(),
                 qPrintable(walked.join(u'\n')));
        QCOMPARE(rows(true), walked);
    }

    // A filter runs on the server as one condition and takes exactly the rows the test of a
    // record in memory takes, over the same rows: case, trailing blanks, empty and missing
    // values, dates, "$" with its folds. The rows read from the server are the rows taken
    // (and the window's one look past the last), never the table walked row by row.
    void filterOnServerAsInMemory_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("filter");
        const auto row = [](const char *name, const QString &order, const QString &filter) {
            QTest::newRow(name) << order << filter;
        };
        row("text case as written", "", "LASTNAME = 'Smith'");
        row("text with trailing blanks", "NAME", "LASTNAME = 'SMITH   '");
        // The tab is character 9 and the blank is 32, so whether "Smith" followed by a tab counts
        // as greater than 'Smith' depends on the shorter text being padded with blanks. Both
        // evaluations have to decide it the same way.
        row("text below a tab", "", "LASTNAME > 'Smith'");
        row("empty text is missing text", "NAME", "LASTNAME = NULL OR FIRSTNAME = ''");
        row("text not empty", "", "LASTNAME <> '' AND FIRSTNAME <> NULL");
        row("outside ASCII", "", QString::fromUtf8("LASTNAME >= 'É'"));
        row("contains", "NAME", "'mit' $ LASTNAME");
        row("contains, lower", "", "'smi' $ Lower(LASTNAME)");
        row("contains, upper keeps non-ASCII", "", QString::fromUtf8("'ÉL' $ Upper(LASTNAME)"));
        row("contains nothing", "", "'' $ CITY");
        row("date range", "NAME", "DUE >= '01/15/2024' AND DUE < '2024-03-01'");
        row("missing date", "", "DUE = NULL");
        row("not a date: missing stays out", "", "NOT (DUE = '2024-01-01')");
        row("number against missing", "", "STATUS <> 2");
        row("not equal, missing in", "", "NOT (STATUS = 2)");
        row("logical", "NAME", "INACTIVE = .T. OR INACTIVE = NULL");
        // The lower bound leaves out row i = 0 and its -5.00, the smallest amount in the table,
        // while the other negative amounts remain.
        row("money sign", "", "AMOUNT < 0 AND AMOUNT >= -4.99");
        row("field against field", "", "FIRSTNAME < LASTNAME");
        row("one field, many texts", "", "CITY = 'Dover' OR CITY = 'SPRINGS' OR CITY = ''");
        row("nested", "NAME",
            "(STATUS = 1 OR (STATUS = NULL AND NOT INACTIVE = TRUE)) AND 'S' $ Upper(CITY)");
        row("no row", "", "CODE = 'NONE'");
    }

    void filterOnServerAsInMemory()
    {
        QFETCH(QString, order);
        QFETCH(QString, filter);
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        FillRows(*db);
        TTable table(db.get());
        table.SetTableName(TableName);
        table.Open();
        table.SetIndexName(order);
        // Built from the same text that SetFilter gets later. The table is walked without a filter
        // and each record is judged by Matches, so the expected codes are computed and not listed
        // by hand. The values must be gathered in field order.
        const TFilterExpression expression(filter, SearchFields);
        QStringList inMemory;
        for (table.First(); !table.Eof(); table.Next()) {
            QVariantList values;
            for (int i = 0; i < table.FieldCount(); ++i)
                values << table.Fields(i).Value();
            if (expression.Matches(values))
                inMemory << table.FieldByName("CODE").AsString();
        }
        // Taken after the unfiltered walk, whose 60 rows would otherwise be counted against the
        // filter.
        const qint64 readBefore = db->Driver().RowsRead();
        table.SetFilter(filter);
        table.SetFiltered(true); // stands on the first row taken
        QStringList onServer;
        // Continues from the row that SetFiltered left the cursor on. A call to First or a second
        // walk, as Codes makes, could read rows again and go over the limit checked below.
        for (; !table.Eof(); table.Next())
            onServer << table.FieldByName("CODE").AsString();
        QCOMPARE(onServer, inMemory);
        QCOMPARE(table.RecordCount(), int(inMemory.size()));
        // Besides the rows taken: the count's row, and where another tag serves the filter
        // the two numbers that weigh its range against the table.
        const qint64 read = db->Driver().RowsRead() - readBefore;
        // The limit is one row for the count and two for the weighing, on top of the rows taken.
        // RecordCount has to run before this for its row to be included. With a filter that takes
        // nothing, no more than three rows may be read in all.
        QVERIFY2(read <= inMemory.size() + 3, qPrintable(QString::number(read)));
    }

    // A look-up by a tag's key through a cursor that stands elsewhere, in another order,
    // range and filter: the row FindKey finds on that tag, and the cursor stays put.
    void lookupKeyAsFindKey_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QVariantList>("key");
        QTest::newRow("code") << "CODE" << QVariantList{"C017"};
        // C02 is the start of ten codes, C020 to C029, so the look-up has to settle on the same
        // one of them as FindKey does.
        QTest::newRow("code prefix") << "CODE" << QVariantList{"C02"};
        QTest::newRow("code not on file") << "CODE" << QVariantList{"C999"};
        QTest::newRow("name in any case, outside the filter") << "NAME" << QVariantList{"smith"};
        QTest::newRow("two segments") << "NAME" << QVariantList{"SMITH", "JOHN"};
        // -5.00 is the smallest amount, so it sits at the far end of the descending tag. It
        // belongs to row i = 0, code C060.
        QTest::newRow("descending tag") << "AMOUNT" << QVariantList{QVariant::fromValue(TDecimal(-500, 2))};
    }

    void lookupKeyAsFindKey()
    {
        QFETCH(QString, tag);
        QFETCH(QVariantList, key);
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        FillRows(*db);
        TTable finder(db.get());
        finder.SetTableName(TableName);
        finder.SetIndexName(tag);
        finder.Open();
        const QString found = finder.FindKey(key) ? finder.FieldByName("CODE").AsString()
                                                  : QStringLiteral("<none>");

        TTable table(db.get());
        table.SetTableName(TableName);
        table.Open();
        // These settings leave seven rows: inactive is true only where i % 6 is 1, those rows all
        // have the city SPRINGS, and 13, 31 and 49 drop out because their value is missing. Most
        // codes on file are thus hidden from this cursor, and a look-up that kept to its range or
        // filter would miss them.
        Configure(table, QStringLiteral("CITY"), QStringLiteral("INACTIVE = TRUE"),
                  {QStringLiteral("SPR"), QStringLiteral("SPR")});
        table.Next();
        const qint64 standing = table.RecNo();
        // Makes sure the cursor is on a real record, as otherwise the later check that it stayed
        // put would say little.
        QVERIFY(standing > 0);
        const std::optional<QVariantList> row = table.LookupKey(tag, key);
        QCOMPARE(row ? row->value(table.FieldIndex("CODE")).toString() : QStringLiteral("<none>"),
                 found);
        QCOMPARE(table.RecNo(), standing);
        if (row) {
            // Seeks again so that finder stands on the row to compare with, then checks every
            // field by position: LookupKey hands back a whole record, not just its key.
            QVERIFY(finder.FindKey(key));
            for (int i = 0; i < finder.FieldCount(); ++i)
                QCOMPARE(row->value(i), finder.Fields(i).Value());
        }
    }

    // Where a tag holds the rows, the statement that reads them seeks its index.
    void searchesSeekTheTag_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("locate");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("tag");
        // Filter and locate are alternatives: a row with a filter leaves the locate field empty,
        // and the test picks its branch by that.
        QTest::newRow("locate in another order") << "NAME" << "" << "CODE" << QVariant("C017") << "CODE";
        QTest::newRow("locate in record order") << "" << "" << "STATUS" << QVariant(2) << "STATUS";
        QTest::newRow("locate in its own order") << "CODE" << "" << "CODE" << QVariant("C017") << "CODE";
        QTest::newRow("filter in another order") << "NAME" << "INACTIVE = TRUE" << "" << QVariant() << "INACTIVE";
        QTest::newRow("filter in its own order") << "STATUS" << "STATUS = 2" << "" << QVariant() << "STATUS";
    }

    void searchesSeekTheTag()
    {
        QFETCH(QString, order);
        QFETCH(QString, filter);
        QFETCH(QString, locate);
        QFETCH(QVariant, value);
        QFETCH(QString, tag);
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        FillRows(*db);
        if (db->IsPostgres()) {
            // A table this small is read whole whatever its indexes; the plan shows what the
            // statement can seek.
            db->Driver().Execute(QStringLiteral("SET enable_seqscan = off"));
        }
        TTable table(db.get());
        table.SetTableName(TableName);
        table.Open();
        table.SetIndexName(order);
        QList<QPair<QString, TSqlParams>> statements;
        // Keeps only the statements that begin with "SELECT m.", together with their values, as
        // Plan has to bind the same ones. The lambda refers to a local list, so the trace is
        // cleared as soon as the reads are done, before Plan runs a statement of its own.
        db->Driver().SetStatementTrace([&](const QString &sql, const TSqlParams &params) {
            if (sql.startsWith(QStringLiteral("SELECT m.")))
                statements.append({sql, params});
        });
        if (!filter.isEmpty()) {
            table.SetFilter(filter);
            table.SetFiltered(true);
        } else {
            QVERIFY(table.Locate(locate, {value}));
        }
        db->Driver().SetStatementTrace({});
        QVERIFY(!statements.isEmpty());
        // The last statement traced is the one explained, since a search may issue others before
        // it.
        const QString plan = Plan(*db, statements.back().first, statements.back().second);
        QVERIFY2(SeeksTag(*db, plan, tag), qPrintable(statements.back().first + u'\n' + plan));
    }

    // A filter's range in another tag is read through that tag while it is short for the
    // table; one holding most of the table is walked past in the cursor's order, as each read
    // through the range would read and sort all of it. The rows are the walk's either way.
    void longRangeWalksTheOrder_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("throughRange");
        // The amounts run from 0.00 to 5.99 in steps of a hundredth. From 5.50 up there are the
        // rows 550 to 599, which makes 50 of 600, and from 0.50 up the rows 50 to 599, which makes
        // 550.
        QTest::newRow("few rows") << "AMOUNT >= 5.50" << 50 << true;
        QTest::newRow("most rows") << "AMOUNT >= 0.50" << 550 << false;
    }

    void longRangeWalksTheOrder()
    {
        QFETCH(QString, filter);
        QFETCH(int, rows);
        QFETCH(bool, throughRange);
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        db->CreateTable(TableName, SearchFields, SearchTags);
        {
            // Declared before the table, so the table is destroyed first. All 600 rows are
            // committed together, before the reads that are measured begin.
            TTransaction transaction(*db);
            TTable table(db.get());
            table.SetTableName(TableName);
            table.Open();
            for (int i = 0; i < 600; ++i) {
                table.Append();
                table.FieldByName("CODE").SetAsString(
                    QStringLiteral("R%1").arg((i * 7) % 600, 4, 10, QChar('0')));
                table.FieldByName("AMOUNT").SetValue(QVariant::fromValue(TDecimal(i, 2)));
                table.Post();
            }
            transaction.Commit();
        }
        const auto codes = [&](bool indexed, QStringList *statements) {
            TScanSwitch scans(indexed);
            TTable table(db.get());
            table.SetTableName(TableName);
            table.SetIndexName(QStringLiteral("CODE"));
            table.Open();
            // The trace starts after Open, so the first statement it keeps comes from the filter
            // being switched on and not from opening the table.
            if (statements)
                db->Driver().SetStatementTrace([&](const QString &sql, const TSqlParams &) {
                    if (sql.startsWith(QStringLiteral("SELECT m.")))
                        *statements << sql;
                });
            table.SetFilter(filter);
            table.SetFiltered(true);
            const QStringList listed = Codes(table);
            db->Driver().SetStatementTrace({});
            return listed;
        };
        QStringList statements;
        const QStringList listed = codes(true, &statements);
        QCOMPARE(listed.size(), rows);
        QCOMPARE(listed, codes(false, nullptr));
        QVERIFY(!statements.isEmpty());
        // The key of a tag is read from a column named _K_ and the tag, so this name in the first
        // read tells whether it went through the AMOUNT range. The row count and the comparison
        // with the walk come first, so a change of route can't hide a change of rows.
        QVERIFY2(statements.first().contains(QStringLiteral("_K_AMOUNT")) == throughRange,
                 qPrintable(statements.first()));
    }

    // A Locate that fixes every part of a tag's key asks for that key by equality: the server
    // engine can then keep one plan for every value, where a range is planned again on each
    // run. Part of a key left open stays a range; the answers are the walk's either way.
    void wholeKeyLocatedByEquality_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QVariantList>("values");
        QTest::addColumn<int>("options");
        QTest::addColumn<QString>("seek");
        const int ci = int(TLocateOption::CaseInsensitive);
        const int partial = int(TLocateOption::PartialKey);
        // The last column is a piece of SQL looked for letter by letter, including the quotes and
        // the ? placeholder, and it is the same for both engines.
        QTest::newRow("code") << "NAME" << "CODE" << QVariantList{"C017"} << 0 << "\"_K_CODE\" = ?";
        QTest::newRow("code, partial") << "NAME" << "CODE" << QVariantList{"C01"} << partial << "\"_K_CODE\" >= ?";
        // Both segments of NAME are given and case is ignored, so the key is complete and equality
        // is expected. The next case gives the last name alone, which leaves the first name open
        // and needs a range.
        QTest::newRow("name in any case") << "CODE" << "LASTNAME;FIRSTNAME" << QVariantList{"smith", "ANNA"} << ci << "\"_K_NAME\" = ?";
        QTest::newRow("name, first part only") << "CODE" << "LASTNAME" << QVariantList{"SMITH"} << ci << "\"_K_NAME\" >= ?";
        QTest::newRow("status, date open") << "CODE" << "STATUS" << QVariantList{2} << 0 << "\"_K_STATUS\" >= ?";
        QTest::newRow("no such code") << "NAME" << "CODE" << QVariantList{"C999"} << 0 << "\"_K_CODE\" = ?";
    }

    void wholeKeyLocatedByEquality()
    {
        QFETCH(QString, order);
        QFETCH(QString, fields);
        QFETCH(QVariantList, values);
        QFETCH(int, options);
        QFETCH(QString, seek);
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        FillRows(*db);
        const auto locate = [&](bool indexed, QStringList *statements) {
            TScanSwitch scans(indexed);
            TTable table(db.get());
            table.SetTableName(TableName);
            table.Open();
            table.SetIndexName(order);
            if (statements)
                db->Driver().SetStatementTrace([&](const QString &sql, const TSqlParams &) {
                    if (sql.startsWith(QStringLiteral("SELECT m.")))
                        *statements << sql;
                });
            const bool found = table.Locate(fields, values, TLocateOptions(options));
            db->Driver().SetStatementTrace({});
            return found ? table.FieldByName("CODE").AsString() : QStringLiteral("<none>");
        };
        QStringList statements;
        // The answers are compared before the SQL is looked at. Only the indexed run gets a list
        // to fill, so the walk's statements can't be mistaken for its own.
        QCOMPARE(locate(true, &statements), locate(false, nullptr));
        QVERIFY(!statements.isEmpty());
        QVERIFY2(statements.back().contains(seek), qPrintable(statements.back()));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc file has to be
// included after the class because a Q_OBJECT class defined in a .cpp file has its generated code
// compiled in that same file.
QTEST_GUILESS_MAIN(TstTableSearch)

#include "tst_tablesearch.moc"
