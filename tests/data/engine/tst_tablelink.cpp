#include "enginefixture.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"

#include <QtTest>

// A cursor filtered through another table: its rows are those whose field holds the column of
// a row in a key range of the other table's tag, further narrowed by text prefixes, with the
// cursor's own filter and range, in every read a list makes.

namespace {

const QString People = QStringLiteral("ppl");
const QString Visits = QStringLiteral("vis");

const TFieldDefs PeopleFields =
    ParseFieldDefinitions("CODE,Char,8;LASTNAME,Char,20;FIRSTNAME,Char,10");
const TIndexDefs PeopleTags{
    {"CODE", "CODE", false},
    {"NAME", "UPPER(SUBSTR(LASTNAME,1,10));UPPER(SUBSTR(FIRSTNAME,1,5))", false},
};
const TFieldDefs VisitFields = ParseFieldDefinitions("VISIT,Numeric,6,0;PATIENT,Char,8;STAT,Char,1");
const TIndexDefs VisitTags{{"STATUS", "STAT", false}, {"VISIT", "VISIT", false}};

// More people of one name than a statement binds values for (999 on the embedded engine),
// names in several cases and outside ASCII, a person without visits, visits of nobody.
void FillRows(TDatabase &db)
{
    db.CreateTable(People, PeopleFields, PeopleTags);
    db.CreateTable(Visits, VisitFields, VisitTags);
    TTable people(&db);
    people.SetTableName(People);
    people.Open();
    QList<QVariantList> rows;
    for (int n = 1; n <= 1100; ++n)
        rows << QVariantList{QStringLiteral("M%1").arg(n, 4, 10, QLatin1Char('0')),
                             QStringLiteral("Many"),
                             n % 2 ? QStringLiteral("Kim") : QStringLiteral("Lee")};
    rows << QVariantList{"S1", "Smith", "John"} << QVariantList{"S2", "SMITH", "joan"}
         << QVariantList{"S3", "Smithers", "Al"} << QVariantList{"S4", "smidt", "Jo"}
         << QVariantList{"J1", "Jones", "John"} << QVariantList{"E1", QString::fromUtf8("élan"), "Zoe"}
         << QVariantList{"B1", " Smith", "John"} << QVariantList{"N1", QVariant(), "Jon"};
    people.InsertRecords(rows);
    TTable visits(&db);
    visits.SetTableName(Visits);
    visits.Open();
    const QList<std::pair<QString, QString>> list{
        {"M0001", "L"}, {"M0500", "L"}, {"M1001", "N"}, {"M1100", "L"}, {"M0002", "N"},
        {"S1", "L"},    {"S2", "L"},    {"S2", "N"},    {"S3", "N"},    {"J1", "L"},
        {"E1", "L"},    {"B1", "L"},    {"N1", "L"},    {"GONE", "L"},  {"", "L"}};
    rows.clear();
    for (int i = 0; i < list.size(); ++i)
        rows << QVariantList{i + 1, list[i].first, list[i].second};
    visits.InsertRecords(rows);
}

// The visit numbers of the cursor's rows forward, the backward walk if it differs, and the
// counts and the first reads a list makes of them.
QStringList Seen(TTable &table)
{
    QStringList seen;
    for (table.First(); !table.Eof(); table.Next())
        seen << table.FieldByName("VISIT").AsString();
    QStringList backwards;
    for (table.Last(); !table.Bof(); table.Prior())
        backwards.prepend(table.FieldByName("VISIT").AsString());
    if (backwards != seen)
        seen << QStringLiteral("<backwards>") << backwards;
    bool exact = false;
    const int quick = table.QuickRecordCount(exact);
    const QList<TKeysetEntry> entries = table.ReadKeyset(std::nullopt, true, 100);
    int passed = 0;
    const std::optional<TKeysetEntry> end = table.CountSlice(std::nullopt, true, 1000, passed);
    if (table.RecordCount() != seen.size() || (exact && quick != seen.size())
        || entries.size() != seen.size() || end || passed != seen.size())
        seen << QStringLiteral("<counts %1 %2 %3 %4>")
                    .arg(table.RecordCount())
                    .arg(quick)
                    .arg(entries.size())
                    .arg(passed);
    return seen;
}

} // namespace

class TstTableLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QUIL_REQUIRE_ENGINE(m_fixture);
        m_db = m_fixture.Connect();
        FillRows(*m_db);
    }

    void keepsRowsOfTheOtherTablesRange_data()
    {
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<bool>("waitingOnly"); // the STATUS order's range of "L"
        QTest::addColumn<QStringList>("visits");
        const auto row = [](const char *name, const QString &last, const QString &first,
                            const QString &filter, bool waitingOnly, const QStringList &visits) {
            QTest::newRow(name) << last << first << filter << waitingOnly << visits;
        };
        row("prefix of nobody", "ZZZ", "", "", false, {});
        row("prefix of one", "JONES", "", "", false, {"10"});
        row("prefix of over a thousand", "MANY", "", "", false, {"1", "2", "3", "4", "5"});
        row("case of the key", "SMI", "", "", false, {"6", "7", "8", "9"});
        row("outside ASCII as the key folds it", QString::fromUtf8("ÉL"), "", "", false, {"11"});
        row("first name too, case ignored", "SMITH", "JO", "", false, {"6", "7", "8"});
        row("first name of many", "MANY", "LE", "", false, {"2", "4", "5"});
        row("first name alone", "", "JO", "", false, {"6", "7", "8", "10", "12", "13"});
        row("with a filter", "MANY", "", "STAT = 'L'", false, {"1", "2", "4"});
        row("with a range", "SMI", "", "", true, {"6", "7"});
        row("with both", "MANY", "KI", "VISIT < 3", true, {"1"});
    }

    void keepsRowsOfTheOtherTablesRange()
    {
        QFETCH(QString, last);
        QFETCH(QString, first);
        QFETCH(QString, filter);
        QFETCH(bool, waitingOnly);
        QFETCH(QStringList, visits);
        TTable people(m_db.get());
        TTable table(m_db.get());
        OpenLinked(people, table, waitingOnly, last, first);
        table.SetFilter(filter);
        QStringList all = Seen(table);
        table.SetFiltered(true);
        QCOMPARE(Seen(table), visits);
        // Like the filter text, the link holds only while filtered, and goes when cleared.
        table.SetFiltered(false);
        QCOMPARE(Seen(table), all);
        table.SetFiltered(true);
        table.ClearLinkFilter();
        table.SetFilter(QString());
        QCOMPARE(Seen(table), all);
    }

    // A list's sample of a long range and its count slices are planned for their own
    // bounds each time: a plan kept for any bounds reads all of a long range through its
    // index before its first row, which froze a list's idle count on the server.
    void samplesAndSlicesPlannedForTheirValues()
    {
        if (!m_fixture.IsPostgres())
            QSKIP("only the server keeps a plan for any values");
        TTable people(m_db.get());
        TTable table(m_db.get());
        OpenLinked(people, table, true, QStringLiteral("MANY"), QString());
        table.SetFiltered(true);
        // Past the runs after which the server turns a prepared statement to one plan.
        for (int run = 0; run < 8; ++run) {
            bool exact = false;
            table.QuickRecordCount(exact);
            int passed = 0;
            table.CountSlice(std::nullopt, true, 1000, passed);
            QCOMPARE(passed, 3);
        }
        // Neither is kept prepared on the server, so neither can turn to a plan for any bounds.
        const int kept = int(m_db->Driver().QueryInt(QStringLiteral(
            "SELECT count(*) FROM pg_prepared_statements "
            "WHERE statement LIKE '%FROM \"vis\"%' AND statement LIKE '%CASE' || ' WHEN%'")));
        QCOMPARE(kept, 0);
    }

    void refusesWhatDoesNotCompare_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("prefixField");
        QTest::newRow("unknown field") << "NOPE" << "CODE" << "NAME" << "FIRSTNAME";
        QTest::newRow("unknown column") << "PATIENT" << "NOPE" << "NAME" << "FIRSTNAME";
        QTest::newRow("unknown tag") << "PATIENT" << "CODE" << "NOPE" << "FIRSTNAME";
        QTest::newRow("number against text") << "VISIT" << "CODE" << "NAME" << "FIRSTNAME";
        QTest::newRow("unknown prefix field") << "PATIENT" << "CODE" << "NAME" << "NOPE";
    }

    void refusesWhatDoesNotCompare()
    {
        QFETCH(QString, field);
        QFETCH(QString, column);
        QFETCH(QString, tag);
        QFETCH(QString, prefixField);
        TTable people(m_db.get());
        people.SetTableName(People);
        people.Open();
        TTable table(m_db.get());
        table.SetTableName(Visits);
        table.Open();
        table.SetFiltered(true);
        const TTable::TLinkFilter link{field, column, tag, {"S"}, {"S"}, {{prefixField, "J"}}};
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, table.SetLinkFilter(people, link));
        QVERIFY(!table.HasLinkFilter());
        QCOMPARE(table.RecordCount(), 15);
    }

private:
    // The visits, in the waiting range or in visit order, linked to the people of a name.
    static void OpenLinked(TTable &people, TTable &table, bool waitingOnly, const QString &last,
                           const QString &first)
    {
        people.SetTableName(People);
        people.Open();
        table.SetTableName(Visits);
        table.Open();
        table.SetIndexName(waitingOnly ? QStringLiteral("STATUS") : QStringLiteral("VISIT"));
        if (waitingOnly)
            table.SetRange({"L"}, {"L"});
        TTable::TLinkFilter link;
        link.Field = QStringLiteral("PATIENT");
        link.Column = QStringLiteral("CODE");
        link.Tag = QStringLiteral("NAME");
        if (!last.isEmpty())
            link.Start = link.End = {last};
        link.Prefixes = {{QStringLiteral("FIRSTNAME"), first}};
        table.SetLinkFilter(people, link);
    }

    TEngineFixture m_fixture;
    std::unique_ptr<TDatabase> m_db;
};

QTEST_GUILESS_MAIN(TstTableLink)

#include "tst_tablelink.moc"
