/*
 * Checks the exact number types and the conversion of loose values into the form a field stores.
 * Most tests are table-driven: a data function lists named rows and the function of the same name
 * runs once per row. The tests build on each other's rules, from the bare rounding division
 * through rescaling, parsing and money up to whole field values, and one rounding rule runs
 * through them: an exact half goes to the even neighbour. The other line they hold is between bad
 * text, for which the parsers return an empty optional, and a value out of range, which throws
 * EDatabaseError.
 */
#include "data/engine/decimal.h"
#include "data/engine/errors.h"
#include "data/engine/fielddef.h"

#include <QDate>
#include <QDateTime>
#include <QTest>

#include <limits>

// Exact decimals, money and the stored forms of field values.
class TDecimalTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds the rows of a test by name, the slot name plus _data, so the two must be
    // renamed together.
    void divRoundHalfEven_data();
    void divRoundHalfEven();
    void rescaled_data();
    void rescaled();
    void parse_data();
    void parse();
    void parseOverflowThrows_data();
    void parseOverflowThrows();
    void toStringRoundTrips_data();
    void toStringRoundTrips();
    void fromDouble_data();
    void fromDouble();
    void arithmeticAcrossScales();
    void moneyParse_data();
    void moneyParse();
    void moneyRoundedToCents_data();
    void moneyRoundedToCents();
    void moneyMultipliedBy_data();
    void moneyMultipliedBy();

    void fieldDefinitionsRoundTrip();
    void badFieldDefinitions_data();
    void badFieldDefinitions();
    void normalizeFieldValue_data();
    void normalizeFieldValue();
    void normalizeRejects_data();
    void normalizeRejects();
};

namespace {

// The ends of the 64-bit range. The negative end has no positive counterpart in qint64, so code
// that negates first and works on the magnitude fails on Min64.
constexpr qint64 Max64 = std::numeric_limits<qint64>::max();
constexpr qint64 Min64 = std::numeric_limits<qint64>::min();

// A decimal wrapped for a QVariant column: Dec(1250, 2) is 12.50.
QVariant Dec(qint64 units, int scale)
{
    return QVariant::fromValue(TDecimal(units, scale));
}

// Parses a definition text and takes its first field, so each row can name its field in the same
// short form the engine reads. A bad definition throws here, before the value under test is
// touched.
TFieldDef Field(const QString &definition)
{
    return ParseFieldDefinitions(definition).at(0);
}

} // namespace

void TDecimalTest::divRoundHalfEven_data()
{
    QTest::addColumn<qint64>("units");
    QTest::addColumn<qint64>("divisor");
    QTest::addColumn<qint64>("expected");

    // 12.5 lies halfway between 12 and 13 and goes to the even 12, while 13.5 goes to 14. The
    // negative rows mirror this, so rounding does not depend on the sign.
    QTest::newRow("tie down to even") << qint64(125) << qint64(10) << qint64(12);
    QTest::newRow("tie up to even") << qint64(135) << qint64(10) << qint64(14);
    QTest::newRow("negative tie to even") << qint64(-125) << qint64(10) << qint64(-12);
    QTest::newRow("negative tie away to even") << qint64(-135) << qint64(10) << qint64(-14);
    QTest::newRow("above half") << qint64(126) << qint64(10) << qint64(13);
    QTest::newRow("negative above half") << qint64(-126) << qint64(10) << qint64(-13);
    QTest::newRow("below half") << qint64(124) << qint64(10) << qint64(12);
    QTest::newRow("half of one to zero") << qint64(5) << qint64(10) << qint64(0);
    QTest::newRow("negative half to zero") << qint64(-5) << qint64(10) << qint64(0);
    // The quotient ends in .7, so it rounds up. Adding half the divisor to the units before
    // dividing would overflow here; the row for the smallest value guards the same thing on the
    // negative side.
    QTest::newRow("largest") << Max64 << qint64(10) << qint64(922337203685477581);
    QTest::newRow("smallest") << Min64 << qint64(10) << qint64(-922337203685477581);
    // Exactly one half with a divisor of 10 to the 18th, which rounds to the even zero.
    QTest::newRow("huge divisor tie")
        << qint64(500000000000000000) << qint64(1000000000000000000) << qint64(0);
}

void TDecimalTest::divRoundHalfEven()
{
    QFETCH(qint64, units);
    QFETCH(qint64, divisor);
    QFETCH(qint64, expected);
    QCOMPARE(DivRoundHalfEven(units, divisor), expected);
}

void TDecimalTest::rescaled_data()
{
    QTest::addColumn<qint64>("units");
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("newScale");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("0.125 to 0.12") << qint64(125) << 3 << 2 << qint64(12);
    QTest::newRow("0.135 to 0.14") << qint64(135) << 3 << 2 << qint64(14);
    QTest::newRow("-0.125 to -0.12") << qint64(-125) << 3 << 2 << qint64(-12);
    // 9995 / 10 is 999.5, and the even neighbour is 1000, so the carry runs through every digit.
    QTest::newRow("9.995 carries to 10.00") << qint64(9995) << 3 << 2 << qint64(1000);
    QTest::newRow("-9.995 carries to -10.00") << qint64(-9995) << 3 << 2 << qint64(-1000);
    // Dropping two digits is one division by 100, not two roundings in a row: 50 / 100 is a tie
    // and goes to 0, 150 / 100 is 1.5 and goes to 2.
    QTest::newRow("0.0050 to 0.00") << qint64(50) << 4 << 2 << qint64(0);
    QTest::newRow("0.0150 to 0.02") << qint64(150) << 4 << 2 << qint64(2);
    QTest::newRow("2.5 to 2") << qint64(25) << 1 << 0 << qint64(2);
    // A larger scale only multiplies the units, -15 by 1000 here, so the value stays the same.
    QTest::newRow("widening is exact") << qint64(-15) << 1 << 4 << qint64(-15000);
}

void TDecimalTest::rescaled()
{
    QFETCH(qint64, units);
    QFETCH(int, scale);
    QFETCH(int, newScale);
    QFETCH(qint64, expected);
    // The scale is checked as well as the units, since the units mean nothing without it.
    const TDecimal result = TDecimal(units, scale).Rescaled(newScale);
    QCOMPARE(result.Units(), expected);
    QCOMPARE(result.Scale(), newScale);
}

void TDecimalTest::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("scale");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("units");

    QTest::newRow("exact") << "12.34" << 2 << true << qint64(1234);
    QTest::newRow("tie to even down") << "12.345" << 2 << true << qint64(1234);
    QTest::newRow("tie to even up") << "12.355" << 2 << true << qint64(1236);
    QTest::newRow("negative tie") << "-0.125" << 2 << true << qint64(-12);
    // A digit far past the scale breaks the tie: the units would be 12.50001, which is above half
    // and gives 13. A parser that looked only at the first dropped digit would give 12.
    QTest::newRow("past the tie") << "0.1250001" << 2 << true << qint64(13);
    QTest::newRow("carry into integer") << "0.999" << 2 << true << qint64(100);
    QTest::newRow("blanks around") << "  7 " << 0 << true << qint64(7);
    // 3.5 at scale 0 is a tie and goes to the even 4.
    QTest::newRow("plus sign") << "+3.5" << 0 << true << qint64(4);
    QTest::newRow("widened") << "5" << 3 << true << qint64(5000);
    QTest::newRow("trailing point") << "5." << 1 << true << qint64(50);
    QTest::newRow("leading point") << ".5" << 1 << true << qint64(5);
    // Its magnitude is one more than Max64, so it is valid only with the minus sign; the same
    // digits without it must throw in parseOverflowThrows.
    QTest::newRow("smallest int64") << "-9223372036854775808" << 0 << true << Min64;
    // From here on the text is malformed and Parse returns an empty optional instead of throwing.
    // The units in these rows are not compared.
    QTest::newRow("empty") << "" << 2 << false << qint64(0);
    QTest::newRow("sign only") << "-" << 2 << false << qint64(0);
    QTest::newRow("point only") << "." << 2 << false << qint64(0);
    QTest::newRow("two points") << "1.2.3" << 2 << false << qint64(0);
    QTest::newRow("exponent") << "1e5" << 2 << false << qint64(0);
    QTest::newRow("inner blank") << "1 000" << 2 << false << qint64(0);
    // Grouping commas are refused here, while TMoney::Parse accepts them.
    QTest::newRow("comma") << "1,234" << 2 << false << qint64(0);
}

void TDecimalTest::parse()
{
    QFETCH(QString, text);
    QFETCH(int, scale);
    QFETCH(bool, valid);
    QFETCH(qint64, units);
    const std::optional<TDecimal> result = TDecimal::Parse(text, scale);
    QCOMPARE(result.has_value(), valid);
    if (valid) {
        QCOMPARE(result->Units(), units);
        QCOMPARE(result->Scale(), scale);
    }
}

void TDecimalTest::parseOverflowThrows_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("scale");

    QTest::newRow("one past int64") << "9223372036854775808" << 0;
    QTest::newRow("below int64") << "-9223372036854775809" << 0;
    // Fits as a whole number, but scale 1 multiplies it by ten to 9223372036854775810, three past
    // the largest value.
    QTest::newRow("overflow by scale") << "922337203685477581" << 1;
    // At scale 1 the units are 9223372036854775807.5. The tie goes to the even number, which is
    // one past the largest value, so the range has to be checked after rounding too.
    QTest::newRow("overflow by rounding") << "922337203685477580.75" << 1;
    QTest::newRow("many digits") << "123456789012345678901234567890" << 2;
}

void TDecimalTest::parseOverflowThrows()
{
    QFETCH(QString, text);
    QFETCH(int, scale);
    // The text is well formed, so an empty optional would be the wrong answer: callers could not
    // tell a number that is too big from a typing error.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, TDecimal::Parse(text, scale));
}

void TDecimalTest::toStringRoundTrips_data()
{
    QTest::addColumn<qint64>("units");
    QTest::addColumn<int>("scale");
    QTest::addColumn<QString>("text");

    QTest::newRow("negative with cents") << qint64(-1250) << 2 << "-12.50";
    QTest::newRow("under one") << qint64(5) << 2 << "0.05";
    // The whole part is zero and carries no sign of its own, so the minus has to come from the
    // units.
    QTest::newRow("negative under one") << qint64(-5) << 2 << "-0.05";
    // The text always shows as many decimals as the scale, even for zero.
    QTest::newRow("zero keeps decimals") << qint64(0) << 3 << "0.000";
    QTest::newRow("no decimals") << qint64(123) << 0 << "123";
    // Also checks that the smallest value can be printed, though its magnitude does not fit in
    // qint64.
    QTest::newRow("smallest int64") << Min64 << 4 << "-922337203685477.5808";
    QTest::newRow("largest int64") << Max64 << 9 << "9223372036.854775807";
}

void TDecimalTest::toStringRoundTrips()
{
    QFETCH(qint64, units);
    QFETCH(int, scale);
    QFETCH(QString, text);
    const TDecimal value(units, scale);
    QCOMPARE(value.ToString(), text);
    // Reading the text back at the same scale must give the same units, so a value can be kept as
    // text without loss.
    const std::optional<TDecimal> back = TDecimal::Parse(text, scale);
    QVERIFY(back);
    QCOMPARE(back->Units(), units);
}

void TDecimalTest::fromDouble_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("scale");
    QTest::addColumn<qint64>("units");

    // 2.675 is 2.67499999... in binary; the value meant is the shortest text.
    QTest::newRow("2.675 to 2.68") << 2.675 << 2 << qint64(268);
    // The same rule makes this a true tie: the shortest text is 1.005, so the units are 100.5 and
    // go to the even 100, whichever side the binary value lies on.
    QTest::newRow("1.005 tie to even") << 1.005 << 2 << qint64(100);
    QTest::newRow("0.125 tie to even") << 0.125 << 2 << qint64(12);
    QTest::newRow("-0.135 tie to even") << -0.135 << 2 << qint64(-14);
    // The sum is 0.30000000000000004 in binary, and the surplus is rounded away.
    QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << 2 << qint64(30);
    QTest::newRow("tiny") << 1e-300 << 4 << qint64(0);
    // Negative zero must come out as plain zero units.
    QTest::newRow("negative zero") << -0.0 << 2 << qint64(0);
    QTest::newRow("whole") << 1234567.0 << 0 << qint64(1234567);
}

void TDecimalTest::fromDouble()
{
    QFETCH(double, value);
    QFETCH(int, scale);
    QFETCH(qint64, units);
    QCOMPARE(TDecimal::FromDouble(value, scale).Units(), units);
}

void TDecimalTest::arithmeticAcrossScales()
{
    // Comparison goes by value and not by units: 1.50 equals 1.5, and -1.51 is less than -1.5.
    QVERIFY(TDecimal(150, 2) == TDecimal(15, 1));
    QVERIFY(TDecimal(-151, 2) < TDecimal(-15, 1));
    // Bringing the left side to scale 9 would not fit in 64 bits, so a comparison must neither
    // overflow nor throw here.
    QVERIFY(TDecimal(Max64, 0) > TDecimal(Max64, 9));

    // 1.25 plus -0.003 is 1.247: the result takes the larger of the two scales, so no digit is
    // lost.
    const TDecimal sum = TDecimal(125, 2) + TDecimal(-3, 3);
    QCOMPARE(sum.Units(), qint64(1247));
    QCOMPARE(sum.Scale(), 3);
    QCOMPARE((TDecimal(1, 0) - TDecimal(1, 9)).ToString(), QStringLiteral("0.999999999"));
    // Whole numbers round by the same rule: 2.5 gives 2 and -3.5 gives -4.
    QCOMPARE(TDecimal(25, 1).ToInteger(), qint64(2));
    QCOMPARE(TDecimal(-35, 1).ToInteger(), qint64(-4));

    // Each of these leaves the 64-bit range, or is no number at all, and must throw rather than
    // wrap around. Max64 / 10 + 1 is the smallest whole number that no longer fits once multiplied
    // by ten.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, TDecimal(Max64, 0) + TDecimal(1, 0));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, TDecimal(Max64 / 10 + 1, 0).Rescaled(1));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, TDecimal::FromDouble(1e20, 2));
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, TDecimal::FromDouble(qQNaN(), 2));
}

void TDecimalTest::moneyParse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("units");

    // Money counts in ten-thousandths of a dollar, so 12.345 is 123450 units and its third decimal
    // is kept.
    QTest::newRow("three decimals") << "12.345" << true << qint64(123450);
    QTest::newRow("negative half") << "-0.5" << true << qint64(-5000);
    QTest::newRow("thousands") << "1,234.56" << true << qint64(12345600);
    QTest::newRow("millions with blanks") << " -1,234,567.8 " << true << qint64(-12345678000);
    // The fifth decimal is the first that does not fit: 12.5 units go to the even 12.
    QTest::newRow("past 1/10000 rounds to even") << "0.00125" << true << qint64(12);
    // Commas must split the whole part into groups of three, with one to three digits before the
    // first, and may not appear among the decimals. Anything else is refused rather than read with
    // the commas dropped.
    QTest::newRow("short group") << "12,34" << false << qint64(0);
    QTest::newRow("long first group") << "1234,567" << false << qint64(0);
    QTest::newRow("comma first") << ",123" << false << qint64(0);
    QTest::newRow("comma in decimals") << "1.234,5" << false << qint64(0);
    QTest::newRow("word") << "abc" << false << qint64(0);
}

void TDecimalTest::moneyParse()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(qint64, units);
    const std::optional<TMoney> money = TMoney::Parse(text);
    QCOMPARE(money.has_value(), valid);
    if (valid)
        QCOMPARE(money->Units(), units);
}

void TDecimalTest::moneyRoundedToCents_data()
{
    QTest::addColumn<qint64>("units");
    QTest::addColumn<qint64>("cents");
    QTest::addColumn<QString>("text");

    // A cent is 100 units: 12345 is 123.45 cents and gives 123, while 12350 is exactly 123.5 and
    // goes to the even 124.
    QTest::newRow("below half") << qint64(12345) << qint64(123) << "1.23";
    QTest::newRow("tie up to even") << qint64(12350) << qint64(124) << "1.24";
    QTest::newRow("tie down to even") << qint64(12250) << qint64(122) << "1.22";
    QTest::newRow("negative tie") << qint64(-12250) << qint64(-122) << "-1.22";
    QTest::newRow("half cent to zero") << qint64(50) << qint64(0) << "0.00";
    QTest::newRow("one and a half cents") << qint64(150) << qint64(2) << "0.02";
    QTest::newRow("negative one and a half") << qint64(-150) << qint64(-2) << "-0.02";
    // 99.995 dollars is 9999.5 cents, and the tie carries into a new dollar digit.
    QTest::newRow("carry to dollars") << qint64(999950) << qint64(10000) << "100.00";
}

void TDecimalTest::moneyRoundedToCents()
{
    QFETCH(qint64, units);
    QFETCH(qint64, cents);
    QFETCH(QString, text);
    const TMoney money = TMoney::FromUnits(units);
    QCOMPARE(money.Cents(), cents);
    // Three views of one rounding have to agree: the count of cents, the rounded amount still held
    // in ten-thousandths, and the text with two decimals.
    QCOMPARE(money.RoundedToCents().Units(), cents * TMoney::UnitsPerCent);
    QCOMPARE(money.ToString(), text);
}

void TDecimalTest::moneyMultipliedBy_data()
{
    QTest::addColumn<qint64>("units");
    QTest::addColumn<qint64>("factorUnits");
    QTest::addColumn<int>("factorScale");
    QTest::addColumn<qint64>("expected");

    QTest::newRow("dollar by 0.125") << qint64(10000) << qint64(125) << 3 << qint64(1250);
    // One unit times 0.5 is half a unit and goes to 0; three units make 1.5 and go to 2. Rounding
    // is to the unit here, not to the cent.
    QTest::newRow("half unit to even zero") << qint64(1) << qint64(5) << 1 << qint64(0);
    QTest::newRow("one and a half units") << qint64(3) << qint64(5) << 1 << qint64(2);
    QTest::newRow("negative tie") << qint64(-3) << qint64(5) << 1 << qint64(-2);
    // 12345 times 1.5 is 18517.5 units, a tie that goes to the even 18518.
    QTest::newRow("1.2345 by 1.5") << qint64(12345) << qint64(15) << 1 << qint64(18518);
    // The product needs more than 64 bits before it is scaled back.
    QTest::newRow("wide intermediate")
        << qint64(9000000000000000000) << qint64(1000000000) << 9 << qint64(9000000000000000000);
    QTest::newRow("by a negative rate") << qint64(10000) << qint64(-333) << 3 << qint64(-3330);
}

void TDecimalTest::moneyMultipliedBy()
{
    QFETCH(qint64, units);
    QFETCH(qint64, factorUnits);
    QFETCH(int, factorScale);
    QFETCH(qint64, expected);
    const TMoney product =
        TMoney::FromUnits(units).MultipliedBy(TDecimal(factorUnits, factorScale));
    QCOMPARE(product.Units(), expected);
    // Runs with every row although it uses none of their values: half of the largest amount times
    // three no longer fits, even after scaling back.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                             TMoney::FromUnits(Max64 / 2).MultipliedBy(TDecimal(3, 0)));
}

void TDecimalTest::fieldDefinitionsRoundTrip()
{
    // One field of each kind. The text is already in the form FormatFieldDefinitions writes, with
    // a semicolon after the last field too, so it must come back unchanged.
    const QString text = QStringLiteral("NAME,Char,40;DATE,Date;NOTES,Memo;PIC,Binary;IMG,Image;"
                                        "FLAG,Logical;AMT,Numeric,15,2;N,Integer;");
    const TFieldDefs defs = ParseFieldDefinitions(text);
    QCOMPARE(defs.size(), 8);
    QCOMPARE(defs.at(6).Kind, TFieldKind::Numeric);
    QCOMPARE(defs.at(6).Length, 15);
    QCOMPARE(defs.at(6).Decimals, 2);
    QCOMPARE(FormatFieldDefinitions(defs), text);

    // Blanks, the case of the type word, a missing decimals part and a missing last semicolon are
    // all accepted. Formatting settles them, but the field name keeps the case it was given.
    const TFieldDefs loose =
        ParseFieldDefinitions(QStringLiteral(" name , char , 8 ; amt,numeric,5"));
    QCOMPARE(FormatFieldDefinitions(loose), QStringLiteral("name,Char,8;amt,Numeric,5,0;"));
}

void TDecimalTest::badFieldDefinitions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("named");

    // The second column is the piece the error has to quote. Here the first field is good, so the
    // message must point at the second and not just at the text as a whole.
    QTest::newRow("char without length") << "OK,Date;NAME,Char" << "NAME,Char";
    QTest::newRow("unknown type") << "NAME,Text,10" << "NAME,Text,10";
    QTest::newRow("name starts with a digit") << "1X,Char,4" << "1X,Char,4";
    // Two decimals need at least a digit, the point and the two decimals, which is four places.
    QTest::newRow("no room for the point") << "AMT,Numeric,3,2" << "AMT,Numeric,3,2";
    QTest::newRow("more digits than 64 bits") << "AMT,Numeric,19,0" << "AMT,Numeric,19,0";
    // Names that differ only in case count as the same field, and the later one is reported.
    QTest::newRow("field named twice") << "A,Char,4;a,Date" << "a,Date";
    QTest::newRow("length on a date") << "D,Date,8" << "D,Date,8";
    QTest::newRow("negative length") << "C,Char,-1" << "C,Char,-1";
}

void TDecimalTest::badFieldDefinitions()
{
    QFETCH(QString, text);
    QFETCH(QString, named);
    try {
        ParseFieldDefinitions(text);
        // Reached only when the bad text was accepted; without it such a row would pass.
        QFAIL("no error");
    } catch (const EDatabaseError &error) {
        QVERIFY2(error.Message().contains(named), qPrintable(error.Message()));
    }
}

void TDecimalTest::normalizeFieldValue_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("expected");

    const QVariant null;
    QTest::newRow("char cut to length")
        << "C,Char,5" << QVariant("Smith Jones") << QVariant("Smith");
    // The order matters: cutting to five leaves "abcd" with a blank at the end, and only a trim
    // after the cut removes it.
    QTest::newRow("char cut then trimmed")
        << "C,Char,5" << QVariant("abcd efg") << QVariant("abcd");
    QTest::newRow("char trailing blanks") << "C,Char,5" << QVariant("ab   ") << QVariant("ab");
    QTest::newRow("char leading blanks kept") << "C,Char,5" << QVariant("  x") << QVariant("  x");
    // A Char value with nothing left after trimming becomes null, so an empty text and a blank one
    // are stored alike.
    QTest::newRow("char blanks are null") << "C,Char,5" << QVariant("   ") << null;
    QTest::newRow("char empty is null") << "C,Char,5" << QVariant("") << null;
    QTest::newRow("char from integer") << "C,Char,5" << QVariant(12) << QVariant("12");
    QTest::newRow("char from decimal") << "C,Char,5" << Dec(1250, 2) << QVariant("12.50");
    QTest::newRow("char from double") << "C,Char,5" << QVariant(2.5) << QVariant("2.5");
    // The length counts characters, not UTF-16 units. The result holds three units; cutting at two
    // would leave half of the surrogate pair.
    QTest::newRow("char keeps surrogate pair")
        << "C,Char,2" << QVariant(QStringLiteral("a\U0001F600b"))
        << QVariant(QStringLiteral("a\U0001F600"));
    // A memo keeps its trailing blanks, unlike Char, but an empty one is still null.
    QTest::newRow("memo as is") << "M,Memo" << QVariant("a  ") << QVariant("a  ");
    QTest::newRow("memo empty is null") << "M,Memo" << QVariant("") << null;

    const QDate leap(2024, 2, 29);
    QTest::newRow("date") << "D,Date" << QVariant(leap) << QVariant(leap);
    QTest::newRow("date from date-time")
        << "D,Date" << QVariant(QDateTime(leap, QTime(23, 59))) << QVariant(leap);
    QTest::newRow("date from iso text") << "D,Date" << QVariant("2024-02-29") << QVariant(leap);
    QTest::newRow("date from US text") << "D,Date" << QVariant("02/29/2024") << QVariant(leap);
    QTest::newRow("date empty text") << "D,Date" << QVariant("") << null;
    // What an input mask leaves when the user clears it: only the separators, which means no date.
    QTest::newRow("date cleared mask") << "D,Date" << QVariant("  /  /    ") << null;
    QTest::newRow("date invalid") << "D,Date" << QVariant(QDate()) << null;

    QTest::newRow("logical true") << "L,Logical" << QVariant(true) << QVariant(true);
    QTest::newRow("logical t") << "L,Logical" << QVariant("t") << QVariant(true);
    QTest::newRow("logical Y") << "L,Logical" << QVariant("Y") << QVariant(true);
    QTest::newRow("logical true text") << "L,Logical" << QVariant("True") << QVariant(true);
    QTest::newRow("logical 1 text") << "L,Logical" << QVariant("1") << QVariant(true);
    QTest::newRow("logical f") << "L,Logical" << QVariant("f") << QVariant(false);
    QTest::newRow("logical n") << "L,Logical" << QVariant("n") << QVariant(false);
    QTest::newRow("logical FALSE") << "L,Logical" << QVariant("FALSE") << QVariant(false);
    QTest::newRow("logical 0 text") << "L,Logical" << QVariant("0") << QVariant(false);
    QTest::newRow("logical 1") << "L,Logical" << QVariant(1) << QVariant(true);
    QTest::newRow("logical empty text") << "L,Logical" << QVariant("") << null;

    QTest::newRow("numeric double tie") << "N,Numeric,7,2" << QVariant(12.345) << Dec(1234, 2);
    QTest::newRow("numeric double past tie") << "N,Numeric,7,2" << QVariant(12.355) << Dec(1236, 2);
    QTest::newRow("numeric text tie") << "N,Numeric,7,2" << QVariant("12.345") << Dec(1234, 2);
    QTest::newRow("numeric int") << "N,Numeric,7,2" << QVariant(12) << Dec(1200, 2);
    QTest::newRow("numeric int64")
        << "N,Numeric,7,0" << QVariant(qint64(-123456)) << Dec(-123456, 0);
    QTest::newRow("numeric decimal") << "N,Numeric,7,2" << Dec(12345, 3) << Dec(1234, 2);
    // The length counts the point and the sign as well. In seven places 9999.99 is the widest
    // positive value, and the minus costs the negative one a digit.
    QTest::newRow("numeric widest") << "N,Numeric,7,2" << QVariant("9999.99") << Dec(999999, 2);
    QTest::newRow("numeric widest negative")
        << "N,Numeric,7,2" << QVariant("-999.99") << Dec(-99999, 2);
    // The width is checked after rounding: 99.994 becomes 99.99, which just fills the five places.
    QTest::newRow("numeric rounds into range")
        << "N,Numeric,5,2" << QVariant(99.994) << Dec(9999, 2);
    QTest::newRow("numeric empty text") << "N,Numeric,7,2" << QVariant(" ") << null;

    // Whatever type comes in, an Integer field yields a qint64, and fractions round half to even:
    // 2.5 gives 2 and 3.5 gives 4.
    QTest::newRow("integer text") << "I,Integer" << QVariant("42") << QVariant(qint64(42));
    QTest::newRow("integer tie down") << "I,Integer" << QVariant(2.5) << QVariant(qint64(2));
    QTest::newRow("integer tie up") << "I,Integer" << QVariant(3.5) << QVariant(qint64(4));
    QTest::newRow("integer text tie") << "I,Integer" << QVariant("7.5") << QVariant(qint64(8));
    QTest::newRow("integer decimal tie") << "I,Integer" << Dec(-25, 1) << QVariant(qint64(-2));

    // The length is given because the data starts with a zero byte, at which a plain C string
    // would end.
    QTest::newRow("binary") << "B,Binary" << QVariant(QByteArray("\0\1", 2))
                            << QVariant(QByteArray("\0\1", 2));
    QTest::newRow("image empty is null") << "P,Image" << QVariant(QByteArray()) << null;
    QTest::newRow("null stays null") << "N,Numeric,7,2" << null << null;
}

void TDecimalTest::normalizeFieldValue()
{
    QFETCH(QString, definition);
    QFETCH(QVariant, value);
    QFETCH(QVariant, expected);
    const QVariant result = NormalizeFieldValue(Field(definition), value);
    // Compared first because QVariant treats an int and a qint64 of the same value as equal, so
    // the value alone would not show a wrong stored type.
    QCOMPARE(result.metaType(), expected.metaType());
    if (expected.metaType() == QMetaType::fromType<TDecimal>()) {
        // Units and scale are compared one by one, since the equality of TDecimal takes 1.5 and
        // 1.50 as the same and would miss a wrong scale.
        QCOMPARE(result.value<TDecimal>().Units(), expected.value<TDecimal>().Units());
        QCOMPARE(result.value<TDecimal>().Scale(), expected.value<TDecimal>().Scale());
    } else {
        QCOMPARE(result, expected);
    }
}

void TDecimalTest::normalizeRejects_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("shown");

    // The last column is the value as the message must show it, after rescaling: 100 becomes
    // 100.00, which needs six places where the field has five.
    QTest::newRow("numeric too many digits") << "AMT,Numeric,5,2" << QVariant(100) << "100.00";
    QTest::newRow("numeric sign takes a place") << "AMT,Numeric,5,2" << QVariant(-10) << "-10.00";
    QTest::newRow("numeric word") << "AMT,Numeric,5,2" << QVariant("abc") << "abc";
    QTest::newRow("numeric flag") << "AMT,Numeric,5,2" << QVariant(true) << "true";
    // The expected text is empty, which every message contains, so this row checks only the throw
    // and the field name.
    QTest::newRow("numeric infinite") << "AMT,Numeric,5,2" << QVariant(qInf()) << "";
    QTest::newRow("char from date") << "NAME,Char,10" << QVariant(QDate(2024, 1, 2)) << "2024";
    QTest::newRow("date month 13") << "DUE,Date" << QVariant("2024-13-01") << "2024-13-01";
    // Text with slashes is read month first, so 31 is no valid month. It must fail and not be
    // swapped into a date.
    QTest::newRow("date day first") << "DUE,Date" << QVariant("31/12/2024") << "31/12/2024";
    QTest::newRow("date from number") << "DUE,Date" << QVariant(20240101) << "20240101";
    QTest::newRow("logical word") << "FLAG,Logical" << QVariant("X") << "X";
    QTest::newRow("logical two") << "FLAG,Logical" << QVariant(2) << "2";
    QTest::newRow("integer word") << "N,Integer" << QVariant("abc") << "abc";
    // Two to the power 63, one past the largest qint64; reading it as signed would turn it
    // negative.
    QTest::newRow("integer too big")
        << "N,Integer" << QVariant(quint64(1) << 63) << "9223372036854775808";
    QTest::newRow("binary from text") << "PIC,Binary" << QVariant("abc") << "abc";
}

void TDecimalTest::normalizeRejects()
{
    QFETCH(QString, definition);
    QFETCH(QVariant, value);
    QFETCH(QString, shown);
    // Built outside the try block, so an error in the definition itself cannot pass for the
    // rejection under test.
    const TFieldDef def = Field(definition);
    try {
        NormalizeFieldValue(def, value);
        QFAIL("no error");
    } catch (const EDatabaseError &error) {
        // The message has to name the field and show the value, so that whoever reads it can find
        // the entry at fault.
        QVERIFY2(error.Message().contains(def.Name), qPrintable(error.Message()));
        QVERIFY2(error.Message().contains(shown), qPrintable(error.Message()));
    }
}

// These tests need no window system, so the main function sets up only a core application.
QTEST_GUILESS_MAIN(TDecimalTest)
#include "tst_decimal.moc"
