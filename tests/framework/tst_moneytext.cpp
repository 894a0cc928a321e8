/*
 * Pins down which typed amounts ParseMoneyText accepts and what they are worth. Each row pairs a
 * text with plain digits, which parse() reads through TMoney::Parse so that both sides are
 * compared in Units(); "1,000.00" and "1000" therefore count as equal. A row without expected
 * digits demands a result with no value, and an exception fails the row.
 */
#include "framework/moneytext.h"

#include <QTest>

class TestMoneyText : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
};

// "expected" is the amount in plain digits, exact; empty when the text is refused.
void TestMoneyText::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "12.34" << "12.34";
    QTest::newRow("grouped") << "1,234.56" << "1234.56";
    QTest::newRow("grouped with cents") << "1,000.00" << "1000";
    QTest::newRow("currency and grouping") << "$1,000.00" << "1000";
    QTest::newRow("currency and blanks") << " $1,000 " << "1000";
    QTest::newRow("whole number") << "1000" << "1000";
    QTest::newRow("three decimals kept") << "12.345" << "12.345";
    QTest::newRow("leading minus") << "-5" << "-5";
    QTest::newRow("minus with cents") << "-5.00" << "-5";
    // Parentheses negate the amount, but combining them with a minus is refused further down.
    QTest::newRow("parentheses") << "(5.00)" << "-5";
    QTest::newRow("parenthesised currency") << "($12.00)" << "-12";
    QTest::newRow("point first") << ".5" << "0.5";
    // Shares its digit count with the refused fifteen nines, so length alone cannot decide whether
    // an amount fits.
    QTest::newRow("fifteen digits that fit") << "123456789012345" << "123456789012345";
    QTest::newRow("largest amount") << "922337203685477.5807" << "922337203685477.5807";
    // A comma only groups thousands: two digits follow it here, three in "1,234.56".
    QTest::newRow("comma as decimal") << "12,34" << "";
    QTest::newRow("minus inside") << "12-34" << "";
    QTest::newRow("trailing minus") << "5-" << "";
    QTest::newRow("letter O for zero") << "1O0.00" << "";
    QTest::newRow("letters") << "abc" << "";
    QTest::newRow("two points") << "12.34.56" << "";
    QTest::newRow("minus and parentheses") << "(-5)" << "";
    QTest::newRow("plus sign") << "+5" << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("sign alone") << "$" << "";
    // Past the money type's range: refused, never thrown.
    QTest::newRow("one past the largest") << "922337203685477.5808" << "";
    QTest::newRow("fifteen nines") << "999999999999999" << "";
    QTest::newRow("sixteen digits") << "1234567890123456" << "";
    QTest::newRow("sixteen digits grouped") << "$1,234,567,890,123,456.00" << "";
    QTest::newRow("sixteen digits negative") << "-1234567890123456" << "";
    QTest::newRow("thirty digits") << QString(30, u'9') << "";
}

void TestMoneyText::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    std::optional<TMoney> amount;
    try {
        amount = ParseMoneyText(text);
    } catch (const std::exception &error) {
        QFAIL(error.what());
    }
    // Checks acceptance in both directions and returns on a mismatch, so the amounts are compared
    // only for rows that should parse.
    QCOMPARE(amount.has_value(), !expected.isEmpty());
    if (amount)
        QCOMPARE(amount->Units(), TMoney::Parse(expected)->Units());
}

QTEST_GUILESS_MAIN(TestMoneyText)
#include "tst_moneytext.moc"
