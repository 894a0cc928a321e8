#include "framework/moneytext.h"

#include <QTest>

class TestMoneyText : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
};

void TestMoneyText::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("cents");

    QTest::newRow("plain") << "12.34" << true << qint64(1234);
    QTest::newRow("grouped") << "1,234.56" << true << qint64(123456);
    QTest::newRow("currency and blanks") << " $1,000 " << true << qint64(100000);
    QTest::newRow("leading minus") << "-5" << true << qint64(-500);
    QTest::newRow("parentheses") << "(5.00)" << true << qint64(-500);
    QTest::newRow("parenthesised currency") << "($12.00)" << true << qint64(-1200);
    QTest::newRow("point first") << ".5" << true << qint64(50);
    QTest::newRow("comma as decimal") << "12,34" << false << qint64(0);
    QTest::newRow("minus inside") << "12-34" << false << qint64(0);
    QTest::newRow("trailing minus") << "5-" << false << qint64(0);
    QTest::newRow("letter O for zero") << "1O0.00" << false << qint64(0);
    QTest::newRow("two points") << "12.34.56" << false << qint64(0);
    QTest::newRow("minus and parentheses") << "(-5)" << false << qint64(0);
    QTest::newRow("plus sign") << "+5" << false << qint64(0);
    QTest::newRow("empty") << "" << false << qint64(0);
    QTest::newRow("sign alone") << "$" << false << qint64(0);
}

void TestMoneyText::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(qint64, cents);
    const std::optional<TMoney> amount = ParseMoneyText(text);
    QCOMPARE(amount.has_value(), valid);
    if (valid)
        QCOMPARE(amount->Units(), cents * TMoney::UnitsPerCent);
}

QTEST_GUILESS_MAIN(TestMoneyText)
#include "tst_moneytext.moc"
