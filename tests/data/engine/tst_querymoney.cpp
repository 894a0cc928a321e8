/*
 * Runs SQL over money amounts through TQuery and checks that results are exact decimals, that
 * unsupported statements are refused with a reason, and that writes are rounded to the field or
 * rejected. The tests that touch data connect through a TEngineFixture of their own and fill the
 * table data12 with the same eleven lines, so a write in one cannot change the totals expected in
 * another. Results pass through Rows() and Shown(), which turn them into short texts that also
 * tell decimals, integers and texts apart. Writes are checked twice, through a TTable and through
 * a second query.
 */
#include "enginefixture.h"

#include "data/engine/errors.h"
#include "data/engine/query.h"
#include "data/engine/table.h"

#include <QtTest>

namespace {

// One ledger line. Amount and Rate are texts so that they reach the table as written, without
// passing through a binary floating-point number.
struct TLine
{
    // The codes are the handle by which the statements pick a single line, so they must stay
    // unique.
    const char *Code;
    const char *Patient;
    const char *Kind; // C charge, P payment
    const char *Amount;
    const char *Rate;
    int Qty;
};

// Eleven ledger lines of two patients, 1,010.00 in all; three above 1.00.
const QList<TLine> Lines{
    {"L01", "P1", "C", "0.01", "1.000", 1},   {"L02", "P2", "C", "0.05", "1.000", 1},
    {"L03", "P1", "C", "0.10", "1.000", 1},   {"L04", "P2", "C", "0.25", "1.000", 1},
    {"L05", "P1", "C", "0.50", "1.000", 1},   {"L06", "P2", "C", "0.75", "1.000", 1},
    {"L07", "P2", "C", "0.99", "1.000", 1},   {"L08", "P2", "P", "1.00", "1.000", 1},
    {"L09", "P1", "C", "2.68", "1.125", 3},   {"L10", "P2", "P", "7.32", "1.000", 1},
    {"L11", "P1", "C", "996.35", "0.500", 1},
};

void FillLedger(TDatabase &db)
{
    // AMOUNT has two decimals and RATE three, so any statement that combines them has to bring two
    // scales together. QTY is an integer for the cases that mix kinds.
    db.CreateTable("data12", "CODE,Char,6;PATIENT,Char,4;KIND,Char,1;AMOUNT,Numeric,15,2;"
                             "RATE,Numeric,7,3;QTY,Integer");
    TTable table(&db);
    table.SetTableName("data12");
    table.Open();
    // Many expected results are computed from these lines: 1010.00 in all, 999.64 for P1, 10.36
    // for P2 and 13 for QTY. A changed or added line shifts them.
    for (const TLine &line : Lines) {
        table.Append();
        table.FieldByName("CODE").SetAsString(line.Code);
        table.FieldByName("PATIENT").SetAsString(line.Patient);
        table.FieldByName("KIND").SetAsString(line.Kind);
        table.FieldByName("AMOUNT").SetAsString(line.Amount);
        table.FieldByName("RATE").SetAsString(line.Rate);
        table.FieldByName("QTY").SetAsInteger(line.Qty);
        table.Post();
    }
}

// A result value as the tables below write it: a number by its value
// ("5.36", "-10"), an integer count as "#3", a text quoted, NULL as "null".
// Amounts must come back as decimals, never as integers of units.
QString Shown(const QVariant &value)
{
    // Comes first because a NULL may still carry a type, and would otherwise be shown as an empty
    // text or a zero.
    if (!value.isValid() || value.isNull())
        return QStringLiteral("null");
    if (value.metaType() == QMetaType::fromType<TDecimal>()) {
        QString text = value.value<TDecimal>().ToString();
        // Trailing zeros go only when there is a decimal point: 1010.00 becomes 1010, but a plain
        // 100 must not shrink to 1. This makes results independent of the scale they come back
        // with.
        if (text.contains(u'.')) {
            while (text.endsWith(u'0'))
                text.chop(1);
            if (text.endsWith(u'.'))
                text.chop(1);
        }
        return text;
    }
    // The # keeps a count of 3 apart from an amount of 3, so an amount returned as bare units, 536
    // for 5.36, cannot pass for a decimal.
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
        return u'#' + value.toString();
    // Other types land here as well. A double 5.36 would show as '5.36' in quotes and fail against
    // the unquoted 5.36 of the tables.
    return u'\'' + value.toString() + u'\'';
}

QList<QStringList> Rows(TQuery &query)
{
    QList<QStringList> rows;
    // Starts from the first row whatever the position was, and leaves the query at its end.
    for (query.First(); !query.Eof(); query.Next()) {
        QStringList row;
        for (int i = 0; i < query.FieldCount(); ++i)
            row << Shown(query.FieldValue(i));
        rows << row;
    }
    return rows;
}

// Charges count up and any other kind counts down. The statement test inserts this text twice,
// once as a column and once in HAVING.
const char *const Balance = "SUM(CASE WHEN KIND = 'C' THEN AMOUNT ELSE -AMOUNT END)";

} // namespace

// SQL over amounts run through TQuery: the same text gives the same exact
// values on both engines, or is refused on both.
class TstQueryMoney : public QObject
{
    Q_OBJECT

private slots:
    void reading_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<QList<QStringList>>("expected");
        using Rows = QList<QStringList>;
        // Inside this function Rows is the alias for the result type and hides the helper Rows().
        // The outer braces hold rows and the inner ones the columns of a row.
        QTest::newRow("sum") << "SELECT SUM(AMOUNT) AS TOTAL FROM data12" << QVariantList() << Rows{{"1010"}};
        QTest::newRow("max of a cent")
            << "SELECT MAX(AMOUNT) FROM data12 WHERE AMOUNT < 0.05" << QVariantList() << Rows{{"0.01"}};
        QTest::newRow("min") << "select min(amount) from data12" << QVariantList() << Rows{{"0.01"}};
        QTest::newRow("times integer")
            << "SELECT AMOUNT * 2 AS DOUBLED FROM data12 WHERE CODE = 'L09'" << QVariantList() << Rows{{"5.36"}};
        QTest::newRow("greater than literal")
            << "SELECT COUNT(*) FROM data12 WHERE AMOUNT > 1.00" << QVariantList() << Rows{{"#3"}};
        // This row and the next three bind the same limit of 1.00 as a decimal, an integer, a
        // double and a text. All must give the 3 of the literal; a limit taken as one unit, 0.01,
        // would let through ten lines.
        QTest::newRow("greater than bound decimal")
            << "SELECT COUNT(*) FROM data12 WHERE AMOUNT > ?" << QVariantList{QVariant::fromValue(TDecimal(100, 2))}
            << Rows{{"#3"}};
        QTest::newRow("greater than bound integer")
            << "SELECT COUNT(*) FROM data12 WHERE AMOUNT > ?" << QVariantList{1} << Rows{{"#3"}};
        QTest::newRow("greater than bound double")
            << "SELECT COUNT(*) FROM data12 WHERE AMOUNT > :low" << QVariantList{1.0} << Rows{{"#3"}};
        QTest::newRow("greater than bound text")
            << "SELECT COUNT(*) FROM data12 WHERE AMOUNT > ?" << QVariantList{"1.00"} << Rows{{"#3"}};
        // The scale is on the side of the parameter here: 300 units at two decimals must equal the
        // integer 3 in QTY.
        QTest::newRow("integer field and bound decimal")
            << "SELECT CODE FROM data12 WHERE QTY = ?" << QVariantList{QVariant::fromValue(TDecimal(300, 2))}
            << Rows{{"'L09'"}};
        QTest::newRow("equal to literal")
            << "SELECT CODE FROM data12 WHERE AMOUNT = 2.68" << QVariantList() << Rows{{"'L09'"}};
        // 2.68 has no exact binary form, so the double must be brought to a decimal before it is
        // compared.
        QTest::newRow("equal to bound double")
            << "SELECT CODE FROM data12 WHERE AMOUNT = ?" << QVariantList{2.68} << Rows{{"'L09'"}};
        // 1010 / 11 does not end, so the mean is given to nine decimals. The average of the
        // integer QTY, 13 / 11, is treated the same way.
        QTest::newRow("average")
            << "SELECT AVG(AMOUNT) AS MEAN FROM data12" << QVariantList() << Rows{{"91.818181818"}};
        QTest::newRow("average of integers")
            << "SELECT AVG(QTY) FROM data12" << QVariantList() << Rows{{"1.181818182"}};
        QTest::newRow("sum of integers") << "SELECT SUM(QTY) FROM data12" << QVariantList() << Rows{{"#13"}};
        // 2.68 + 1.125 = 3.805 needs three decimals, and 2.68 * 1.125 = 3.015 comes from units at
        // scales 2 and 3, whose product has scale 5.
        QTest::newRow("mixed scales")
            << "SELECT AMOUNT + RATE AS S, AMOUNT * RATE AS P, RATE - 1 FROM data12 WHERE CODE = 'L09'"
            << QVariantList() << Rows{{"3.805", "3.015", "0.125"}};
        // 3.015 is an exact tie at two decimals and goes up to 3.02. ROUND gives a decimal even
        // for the integer QTY, so the last value is 3 and not #3.
        QTest::newRow("round half away from zero")
            << "SELECT ROUND(AMOUNT * RATE, 2), ROUND(AMOUNT), ROUND(QTY, 1) FROM data12 WHERE CODE = 'L09'"
            << QVariantList() << Rows{{"3.02", "3", "3"}};
        QTest::newRow("between ordered")
            << "SELECT CODE FROM data12 WHERE AMOUNT BETWEEN 0.5 AND 1 ORDER BY AMOUNT DESC" << QVariantList()
            << Rows{{"'L08'"}, {"'L07'"}, {"'L06'"}, {"'L05'"}};
        QTest::newRow("in list of scales")
            << "SELECT COUNT(*) FROM data12 WHERE AMOUNT IN (0.1, 2.68, 7.320)" << QVariantList() << Rows{{"#3"}};
        // No line belongs to P9, so SUM is NULL and COALESCE supplies an integer 0. The result
        // must still be a decimal -10, although no amount took part in it.
        QTest::newRow("empty sum and integer")
            << "SELECT COALESCE(SUM(AMOUNT), 0) - 10 FROM data12 WHERE PATIENT = 'P9'" << QVariantList()
            << Rows{{"-10"}};
        // The highest amount of P2 is 7.32, on line L10; the scale has to follow the value out of
        // the subquery.
        QTest::newRow("scalar subquery")
            << "SELECT CODE FROM data12 WHERE AMOUNT = (SELECT MAX(AMOUNT) FROM data12 WHERE PATIENT = 'P2')"
            << QVariantList() << Rows{{"'L10'"}};
        // Compares rates in thousandths with an amount in hundredths: 1.000 must equal the 1.00 of
        // L08. L09 and L11 have other rates, which leaves 9 of 11.
        QTest::newRow("in subquery of another scale")
            << "SELECT COUNT(*) FROM data12 WHERE RATE IN (SELECT AMOUNT FROM data12 WHERE CODE = 'L08')"
            << QVariantList() << Rows{{"#9"}};
        QTest::newRow("derived table")
            << "SELECT SUM(X) FROM (SELECT AMOUNT * 2 AS X FROM data12 WHERE PATIENT = 'P2') T" << QVariantList()
            << Rows{{"20.72"}};
        // Both branches feed one column, so cents and thousandths must be brought to one scale
        // before ORDER BY can place 0.01 ahead of 1.125.
        QTest::newRow("union of scales")
            << "SELECT AMOUNT FROM data12 WHERE CODE = 'L01' UNION ALL SELECT RATE FROM data12 WHERE CODE = 'L09' "
               "ORDER BY 1"
            << QVariantList() << Rows{{"0.01"}, {"1.125"}};
        QTest::newRow("having")
            << "SELECT PATIENT, SUM(AMOUNT) AS TOTAL FROM data12 GROUP BY PATIENT HAVING SUM(AMOUNT) > 100.5"
            << QVariantList() << Rows{{"'P1'", "999.64"}};
        QTest::newRow("column report")
            << "SELECT PATIENT, COUNT(*) AS LINES, SUM(AMOUNT) AS TOTAL, MIN(AMOUNT) AS LOW, MAX(AMOUNT) AS HIGH, "
               "AVG(AMOUNT) AS MEAN FROM data12 GROUP BY PATIENT ORDER BY PATIENT"
            << QVariantList()
            << Rows{{"'P1'", "#5", "999.64", "0.01", "996.35", "199.928"},
                    {"'P2'", "#6", "10.36", "0.05", "7.32", "1.726666667"}};
        // P1 has no payments, and a CASE without ELSE then sums to NULL, while the ELSE 0 of the
        // charges would give zero. For P2 the charges of 2.04 less the payments of 8.32 leave
        // -6.28.
        QTest::newRow("statement")
            << QStringLiteral("SELECT l.PATIENT, SUM(CASE WHEN l.KIND = 'C' THEN l.AMOUNT ELSE 0 END) AS CHARGES, "
                              "SUM(CASE l.KIND WHEN 'P' THEN l.AMOUNT END) AS PAYMENTS, %1 AS BALANCE "
                              "FROM data12 l WHERE l.AMOUNT >= ? GROUP BY l.PATIENT HAVING %1 <> 0 "
                              "ORDER BY BALANCE DESC")
                   .arg(QLatin1String(Balance))
            << QVariantList{QVariant::fromValue(TDecimal(1, 2))}
            << Rows{{"'P1'", "999.64", "null", "999.64"}, {"'P2'", "2.04", "8.32", "-6.28"}};
        // The double colon is a cast and must not be taken for the start of a parameter; only
        // :code is one.
        QTest::newRow("server casts beside a named value")
            << "SELECT COUNT(*) FROM data12 WHERE CODE::text = :code" << QVariantList{"L01"} << Rows{{"#1"}};
    }

    void reading()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, params);
        QFETCH(QList<QStringList>, expected);
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        FillLedger(*db);
        TQuery query(db.get());
        query.SetSQL(sql);
        // Statements with a colon bind their single value by name, low or code; the others bind by
        // position. A new named parameter in the table needs its name added here.
        if (sql.contains(u':'))
            query.SetParam(sql.contains(":low") ? "low" : "code", params.value(0));
        else
            query.SetParams(params);
        query.Open();
        QCOMPARE(Rows(query), expected);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("reason");
        // The reason is a piece of the expected message, so a statement that fails for an
        // unrelated cause does not count as refused.
        QTest::newRow("division") << "SELECT AMOUNT / 2 FROM data12" << "division";
        QTest::newRow("remainder") << "SELECT COUNT(*) FROM data12 WHERE AMOUNT % 2 = 0" << "division";
        QTest::newRow("as text") << "SELECT AMOUNT || ' USD' FROM data12" << "as text";
        QTest::newRow("like") << "SELECT CODE FROM data12 WHERE AMOUNT LIKE '2%'" << "as text";
        QTest::newRow("text field") << "SELECT CODE FROM data12 WHERE AMOUNT = CODE" << "not a number";
        // An average on its own is accepted in reading_data(); calculating further with it is not.
        QTest::newRow("average used further") << "SELECT AVG(AMOUNT) * 2 FROM data12" << "AVG";
        QTest::newRow("cast") << "SELECT CAST(AMOUNT AS INTEGER) FROM data12" << "cast";
        QTest::newRow("other function") << "SELECT SUBSTR(AMOUNT, 1, 2) FROM data12" << "function SUBSTR";
        QTest::newRow("star beside a computed amount") << "SELECT *, AMOUNT * 2 FROM data12" << "name the columns";
        QTest::newRow("not read") << "SELECT SUM(AMOUNT) OVER () FROM data12" << "engine can read";
    }

    void refusals()
    {
        QFETCH(QString, sql);
        QFETCH(QString, reason);
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        FillLedger(*db);
        TQuery query(db.get());
        query.SetSQL(sql);
        try {
            // SetSQL stands outside the try block, so the refusal has to come from Open.
            query.Open();
            QFAIL("the statement ran");
        } catch (const EDatabaseError &error) {
            QVERIFY2(error.Message().contains(reason), qPrintable(error.Message()));
        }
    }

    void writing_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("field");
        // The full text of the field with its own number of decimals, unlike the shortened form
        // that Shown() gives.
        QTest::addColumn<QString>("stored");
        // An integer means whole amounts: 12 must be stored as 12.00, not as 12 units, which would
        // be 0.12.
        QTest::newRow("integer") << "UPDATE data12 SET AMOUNT = ? WHERE CODE = 'L01'" << QVariantList{12} << "L01"
                                 << "AMOUNT" << "12.00";
        QTest::newRow("small integer") << "UPDATE data12 SET AMOUNT = ? WHERE CODE = 'L01'" << QVariantList{5}
                                       << "L01" << "AMOUNT" << "5.00";
        QTest::newRow("text") << "UPDATE data12 SET AMOUNT = ? WHERE CODE = 'L01'" << QVariantList{"12.00"}
                              << "L01" << "AMOUNT" << "12.00";
        QTest::newRow("double") << "UPDATE data12 SET AMOUNT = ? WHERE CODE = 'L01'" << QVariantList{12.34}
                                << "L01" << "AMOUNT" << "12.34";
        // 12345 units at scale 3 are 12.345, a tie at two decimals, and the stored value is 12.35.
        QTest::newRow("more decimals round half away")
            << "UPDATE data12 SET AMOUNT = ? WHERE CODE = 'L01'" << QVariantList{QVariant::fromValue(TDecimal(12345, 3))}
            << "L01" << "AMOUNT" << "12.35";
        QTest::newRow("literal") << "UPDATE data12 SET AMOUNT = 7.5 WHERE CODE = 'L01'" << QVariantList()
                                 << "L01" << "AMOUNT" << "7.50";
        // 0.05 * 1.5 = 0.075 rounds to 0.08. The condition on 0.05 picks L02 alone.
        QTest::newRow("expression") << "UPDATE data12 AS l SET AMOUNT = l.AMOUNT * 1.5 WHERE l.AMOUNT = 0.05"
                                    << QVariantList() << "L02" << "AMOUNT" << "0.08";
        QTest::newRow("mixed scales") << "UPDATE data12 SET RATE = AMOUNT + RATE WHERE CODE = 'L09'"
                                      << QVariantList() << "L09" << "RATE" << "3.805";
        // Storing in an integer field rounds and does not cut off: 2.68 becomes 3.
        QTest::newRow("amount into integer") << "UPDATE data12 SET QTY = AMOUNT WHERE CODE = 'L09'"
                                             << QVariantList() << "L09" << "QTY" << "3";
        // The parameter is 0.1245, which the three decimals of RATE round to 0.125.
        QTest::newRow("insert") << "INSERT INTO data12 (CODE, AMOUNT, RATE, QTY) VALUES ('N1', 7.5, ?, 2)"
                                << QVariantList{QVariant::fromValue(TDecimal(1245, 4))} << "N1" << "RATE" << "0.125";
        // The products are summed with all their decimals and rounded once on storing: 0.01 + 0.10
        // + 0.50 + 3.015 + 498.175 = 501.80. Rounding each product first would give 501.81.
        QTest::newRow("insert from select")
            << "INSERT INTO data12 (CODE, AMOUNT) SELECT 'N2', SUM(AMOUNT * RATE) FROM data12 WHERE PATIENT = 'P1'"
            << QVariantList() << "N2" << "AMOUNT" << "501.80";
    }

    void writing()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, params);
        QFETCH(QString, code);
        QFETCH(QString, field);
        QFETCH(QString, stored);
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        FillLedger(*db);
        TQuery write(db.get());
        write.SetSQL(sql);
        write.SetParams(params);
        // Each statement in the table changes exactly one line; a different count means that its
        // condition matched wrongly.
        QCOMPARE(write.ExecSQL(), qint64(1));

        TTable table(db.get());
        table.SetTableName("data12");
        table.Open();
        // Reads the line through the table as well, so the check does not depend only on the SQL
        // path that wrote it.
        QVERIFY(table.Locate("CODE", {code}));
        QCOMPARE(table.FieldByName(field).AsString(), stored);
        // Stored in the field's own unit: SQL reads it back as the same amount.
        TQuery read(db.get());
        // Only the field name is put into the text; the code and the expected amount are bound as
        // parameters.
        read.SetSQL(QStringLiteral("SELECT COUNT(*) FROM data12 WHERE CODE = ? AND %1 = ?").arg(field));
        read.SetParams({code, stored});
        read.Open();
        QCOMPARE(read.FieldValue(0), QVariant(qint64(1)));
    }

    void writesThatDoNotFit_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<QString>("reason");
        // 3000000000 is above 2147483647, the largest 32-bit integer, so it must be refused and
        // not wrapped to a negative number.
        QTest::newRow("integer past 32 bits") << "UPDATE data12 SET QTY = ? WHERE CODE = 'L01'"
                                              << QVariantList{qint64(3000000000)} << "does not fit field QTY";
        // Fifteen digits with two decimals leave at most 13 before the point, and 1e13 has 14.
        QTest::newRow("amount past the field") << "UPDATE data12 SET AMOUNT = ? WHERE CODE = 'L01'"
                                               << QVariantList{1e13} << "does not fit field AMOUNT";
        // The factor and the old amount both fit; only the product, about 9.96e13, does not, so
        // the check has to follow the calculation.
        QTest::newRow("computed past the field")
            << "UPDATE data12 SET AMOUNT = AMOUNT * 100000000000 WHERE CODE = 'L11'" << QVariantList() << "";
        QTest::newRow("text into an amount") << "UPDATE data12 SET AMOUNT = CODE WHERE CODE = 'L01'"
                                             << QVariantList() << "unknown kind";
    }

    void writesThatDoNotFit()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, params);
        QFETCH(QString, reason);
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        FillLedger(*db);
        TQuery write(db.get());
        write.SetSQL(sql);
        write.SetParams(params);
        try {
            write.ExecSQL();
            QFAIL("the value was stored");
        } catch (const EDatabaseError &error) {
            QVERIFY2(error.Message().contains(reason), qPrintable(error.Message()));
        }
        // A refused write must leave the data as it was, so both totals are compared with those of
        // the fresh ledger.
        TQuery sum(db.get());
        sum.SetSQL("SELECT SUM(AMOUNT), SUM(QTY) FROM data12");
        sum.Open();
        QCOMPARE(Rows(sum), (QList<QStringList>{{"1010", "#13"}}));
    }

    // Text nested past the reader's bound is refused with a word before reading it can run
    // out of stack; text as deep as real queries go, and deeper, still runs (SQLite's own
    // parser stops at about 100 levels, the brackets the reader writes included).
    void deepTexts_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QList<QStringList>>("expected"); // empty: refused
        const auto repeated = [](const char *text, int times) {
            return QString::fromLatin1(text).repeated(times);
        };
        using Rows = QList<QStringList>;
        // Each refused row repeats a different construct, as a bound that counted only brackets
        // would let the others recurse.
        QTest::newRow("12,000 brackets")
            << "SELECT " + repeated("(", 12000) + "1" + repeated(")", 12000) << Rows();
        QTest::newRow("100,000 NOTs")
            << "SELECT COUNT(*) FROM data12 WHERE " + repeated("NOT ", 100000) + "AMOUNT > 1" << Rows();
        QTest::newRow("100,000 minus signs") << "SELECT " + repeated("- ", 100000) + "1" << Rows();
        QTest::newRow("100,000 nested calls")
            << "SELECT " + repeated("ABS(", 100000) + "1" + repeated(")", 100000) << Rows();
        QTest::newRow("300 nested subqueries")
            << "SELECT " + repeated("(SELECT ", 300) + "1" + repeated(")", 300) << Rows();
        // Long chains are written flat but are refused like nesting, here for additions and below
        // for OR.
        QTest::newRow("a chain of 100,000 additions")
            << "SELECT SUM(AMOUNT" + repeated(" + AMOUNT", 100000) + ") FROM data12" << Rows();
        QTest::newRow("a chain of 100,000 ORs")
            << "SELECT COUNT(*) FROM data12 WHERE CODE = 'L01'" + repeated(" OR CODE = 'L01'", 100000)
            << Rows();
        // The deep part sits inside a CASE inside a list, which shows that the bound also holds
        // below those constructs.
        QTest::newRow("in a CASE in an IN list")
            << "SELECT COUNT(*) FROM data12 WHERE AMOUNT IN (1, CASE WHEN " + repeated("NOT ", 100000)
                   + "QTY = 1 THEN 2 END)"
            << Rows();
        QTest::newRow("40 brackets")
            << "SELECT SUM(" + repeated("(", 40) + "AMOUNT" + repeated(")", 40) + ") FROM data12"
            << Rows{{"1010"}};
        // An even number of NOTs cancels out, so the condition is AMOUNT > 1.00 again and finds 3
        // lines.
        QTest::newRow("30 NOTs")
            << "SELECT COUNT(*) FROM data12 WHERE " + repeated("NOT ", 30) + "(AMOUNT > 1.00)"
            << Rows{{"#3"}};
        QTest::newRow("10 nested subqueries")
            << "SELECT " + repeated("(SELECT ", 10) + "MAX(AMOUNT) FROM data12" + repeated(")", 10)
            << Rows{{"996.35"}};
        // Adding 0 leaves the amounts alone, so the total stays 1010 and only the length of the
        // chain is tested.
        QTest::newRow("a chain of 50 additions")
            << "SELECT SUM(AMOUNT" + repeated(" + 0", 50) + ") FROM data12" << Rows{{"1010"}};
    }

    void deepTexts()
    {
        QFETCH(QString, sql);
        QFETCH(QList<QStringList>, expected);
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        auto db = fixture.Connect();
        FillLedger(*db);
        TQuery query(db.get());
        query.SetSQL(sql);
        try {
            query.Open();
            // Reached when the statement was opened without an error, which is right only for rows
            // that have an expected result.
            QVERIFY2(!expected.isEmpty(), "a text nested too deep ran");
            QCOMPARE(Rows(query), expected);
        } catch (const EDatabaseError &error) {
            QVERIFY2(expected.isEmpty(), qPrintable(error.Message().left(300)));
            // Checks the start of the message, so an error from the database's own parser is not
            // mistaken for this refusal.
            QVERIFY2(error.Message().startsWith(QStringLiteral("The SQL text nests too deep")),
                     qPrintable(error.Message().left(300)));
        }
    }

    // The embedded engine's amount functions answer any arguments a typed query gives them,
    // or refuse them with an SQL error; none ends the program.
    void amountFunctionsTakeAnyArguments_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("result"); // a value as Shown writes it, or "error: ..."
        // The arguments are the units, their scale and the decimals wanted. One whole at 200
        // decimals would need 10^200 units, far beyond 64 bits.
        QTest::newRow("round to 200 decimals of scale 0")
            << "SELECT qm_round(1, 0, 200)" << "error: Amount overflow in ROUND";
        QTest::newRow("round at scale 200") << "SELECT qm_round(1, 200, 0)"
                                            << "error: ROUND of an amount at scale 200";
        QTest::newRow("round at a negative scale") << "SELECT qm_round(1, -1, 0)"
                                                   << "error: ROUND of an amount at scale -1";
        // The scale is checked before the digits are used, so their difference, which would
        // overflow an int, does not matter.
        QTest::newRow("round at the widest ints")
            << "SELECT qm_round(1, 2147483647, -2147483648)" << "error: ROUND of an amount at scale";
        QTest::newRow("round to the widest digits") << "SELECT qm_round(1, 0, 2147483647)"
                                                    << "error: Amount overflow in ROUND";
        // Zero stays zero at any number of digits, so this is no overflow although the row before
        // is.
        QTest::newRow("round zero to the widest digits") << "SELECT qm_round(0, 0, 2147483647)" << "#0";
        QTest::newRow("round to the narrowest digits") << "SELECT qm_round(5, 0, -2147483648)" << "#0";
        // -15 units at scale 1 are -1.5, and the tie goes away from zero to -2.
        QTest::newRow("half away from zero") << "SELECT qm_round(-15, 1, 0)" << "#-2";
        // Negative digits round to powers of ten; at -18 the value becomes -9 * 10^18, which still
        // fits 64 bits.
        QTest::newRow("the lowest to 10^18")
            << "SELECT qm_round(-9223372036854775807, 0, -18)" << "#-9000000000000000000";
        // 9.22 * 10^18 is more than half of 10^19 and rounds up to it, past the 64-bit maximum of
        // about 9.22 * 10^18.
        QTest::newRow("the highest to 10^19")
            << "SELECT qm_round(9223372036854775807, 0, -19)" << "error: Amount overflow in ROUND";
        QTest::newRow("the highest at scale 38") << "SELECT qm_round(9223372036854775807, 38, 0)" << "#0";
        // Text in place of the scale and the digits counts as 0, so 12 stays 12; the next row
        // shows that text in place of the amount is refused.
        QTest::newRow("text for the scale") << "SELECT qm_round(12, 'x', 'y')" << "#12";
        QTest::newRow("text for the amount") << "SELECT qm_round('x', 0, 0)" << "error: not exact";
        QTest::newRow("null amount") << "SELECT qm_round(NULL, 0, 0)" << "null";
        QTest::newRow("store at scale 200")
            << "SELECT qm_store(1, 200, 'AMOUNT,Numeric,15,2')" << "error: Storing of an amount at scale 200";
        // At scale 38 even the largest 64-bit number is below 10^-18, so nothing is left at two
        // decimals.
        QTest::newRow("store far below its decimals")
            << "SELECT qm_store(9223372036854775807, 38, 'AMOUNT,Numeric,15,2')" << "#0";
        // One whole becomes 100 units, since the field description asks for two decimals.
        QTest::newRow("store far above its decimals")
            << "SELECT qm_store(1, 0, 'AMOUNT,Numeric,15,2') FROM data12 WHERE CODE = 'L01'" << "#100";
        QTest::newRow("store past the field")
            << "SELECT qm_store(9223372036854775807, 0, 'AMOUNT,Numeric,15,2')"
            << "error: does not fit field AMOUNT";
        QTest::newRow("average at scale 200") << "SELECT qm_avg(QTY, 200) FROM data12"
                                              << "error: AVG of an amount at scale 200";
        QTest::newRow("average at a negative scale") << "SELECT qm_avg(QTY, -2147483648) FROM data12"
                                                     << "error: AVG of an amount at scale";
        // QTY adds up to 13 over 11 lines; read as hundredths that is 0.13 / 11. The function
        // answers with text, hence the quotes.
        QTest::newRow("average at scale 2") << "SELECT qm_avg(QTY, 2) FROM data12"
                                            << "'0.01181818181818181818'";
    }

    void amountFunctionsTakeAnyArguments()
    {
        QFETCH(QString, sql);
        QFETCH(QString, result);
        TEngineFixture fixture;
        QUIL_REQUIRE_ENGINE(fixture);
        // The qm_ functions belong to the embedded engine, so the test is skipped on the server
        // before any table is created.
        if (fixture.IsPostgres())
            QSKIP("The embedded engine's own functions");
        auto db = fixture.Connect();
        FillLedger(*db);
        TQuery query(db.get());
        query.SetSQL(sql);
        try {
            // Both opening and reading stay inside the try block, so an SQL error raised while
            // rows are fetched is checked too.
            query.Open();
            QCOMPARE(Rows(query), (QList<QStringList>{{result}}));
        } catch (const EDatabaseError &error) {
            // mid(7) drops the "error: " mark and leaves the piece the message must contain. An
            // expected error that does not occur fails at the comparison above, because no row
            // shows such a text.
            QVERIFY2(result.startsWith(QStringLiteral("error: "))
                         && error.Message().contains(result.mid(7)),
                     qPrintable(error.Message()));
        }
    }
};

// The macro writes a main() that runs the slots without a GUI, and the moc output below completes
// the class declared in this source file.
QTEST_GUILESS_MAIN(TstQueryMoney)

#include "tst_querymoney.moc"
