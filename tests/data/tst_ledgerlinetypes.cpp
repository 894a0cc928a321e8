/*
 * Checks how a ledger line's type code is classified, and which type an amount without a code is
 * given. For each row of the first table, the yes/no answers to the questions are folded into one
 * fixed-width string and compared with the expected one, so a failure shows at once which letter
 * changed. The sign of the line is compared apart from them. The second table goes from an amount
 * to a type, and the tests use neither a database nor a window.
 */
#include "data/ledgerlinetypes.h"

#include <QtTest>

// Every code type against every question the ledger's readers ask of it. The questions
// compare exactly; the callers upper-case and trim, so a lower-case or padded type here
// answers as an unknown one.
class TstLedgerLineTypes : public QObject
{
    Q_OBJECT

    // One letter per question, in this order; '.' for no.
    //   P IsPaymentType         J CountsAsJournalPayment  C IsChargeType
    //   B CountsAsBillCharge    I FallsToInsurance        R MayCarryRunCharge
    //   Z StatementSkipsWhenZero  A ReportsClaimAdjustment  N EntersPaymentAnalysis
    //   L ListsAsPaymentItem      K PostsToBank
    static constexpr char Questions[] = "PJCBIRZANLK";

    static QString Answers(const QString &type)
    {
        // The loop below pairs answers with letters by index alone, so this order must stay that
        // of Questions. A new question needs a call here, a letter there and one more column in
        // each expected string.
        const bool answers[] = {IsPaymentType(type),        CountsAsJournalPayment(type),
                                IsChargeType(type),         CountsAsBillCharge(type),
                                FallsToInsurance(type),     MayCarryRunCharge(type),
                                StatementSkipsWhenZero(type), ReportsClaimAdjustment(type),
                                EntersPaymentAnalysis(type),  ListsAsPaymentItem(type),
                                PostsToBank(type)};
        QString text;
        for (int i = 0; i < int(std::size(answers)); ++i)
            text += answers[i] ? QChar::fromLatin1(Questions[i]) : u'.';
        return text;
    }

private slots:
    void answers_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<int>("sign");
        QTest::addColumn<QString>("answers");
        const int adds = int(TLineSign::Adds), takes = int(TLineSign::Takes),
                  nothing = int(TLineSign::Nothing);
        // clang-format off
        //                                                     PJCBIRZANLK
        QTest::newRow("CH charge")            << "CH" << adds  << "..CB.R..N..";
        QTest::newRow("PC patient charge")    << "PC" << adds  << "..CB.R....K";
        QTest::newRow("PP patient payment")   << "PP" << takes << "PJ....ZA.LK";
        QTest::newRow("IP insurance payment") << "IP" << takes << "PJ..I.Z.NL.";
        QTest::newRow("CA credit adjustment") << "CA" << adds  << ".J.B...A...";
        QTest::newRow("WO write-off")         << "WO" << takes << ".J.BI..A...";
        QTest::newRow("DD deductible")        << "DD" << nothing << "......ZA...";
        // A code that is not recognised still adds and may carry a run charge. A leading P changes
        // that: PZ also posts to the bank, and P by itself is listed as a payment item too.
        QTest::newRow("bare P")               << "P"  << adds  << ".....R...LK";
        QTest::newRow("blank")                << ""   << adds  << ".....R.....";
        QTest::newRow("unknown")              << "XX" << adds  << ".....R.....";
        QTest::newRow("unknown beginning P")  << "PZ" << adds  << ".....R....K";
        QTest::newRow("lower-case pp")        << "pp" << adds  << ".....R.....";
        QTest::newRow("lower-case ch")        << "ch" << adds  << ".....R.....";
        QTest::newRow("padded WO")            << "WO " << adds << ".....R.....";
        // clang-format on
    }

    void answers()
    {
        QFETCH(QString, type);
        QFETCH(int, sign);
        QFETCH(QString, answers);
        QCOMPARE(int(LineSign(type)), sign);
        QCOMPARE(Answers(type), answers);
    }

    void uncodedLineType_data()
    {
        QTest::addColumn<qint64>("units");
        QTest::addColumn<QString>("type");
        QTest::newRow("a charge") << qint64(250000) << "CH";
        QTest::newRow("nothing") << qint64(0) << "CH";
        // The border lies between -1 and -2 units, not at zero: a single unit below nothing, as
        // rounding can leave, still counts as a charge. A unit is a hundredth of a cent, so 250000
        // units are 25.00 and -100000 are -10.00.
        QTest::newRow("a hundredth of a cent below nothing") << qint64(-1) << "CH";
        QTest::newRow("two hundredths of a cent below") << qint64(-2) << "PP";
        QTest::newRow("entered negative") << qint64(-100000) << "PP";
    }

    void uncodedLineType()
    {
        QFETCH(qint64, units);
        QFETCH(QString, type);
        QCOMPARE(UncodedLineType(TMoney::FromUnits(units)), type);
    }
};

QTEST_GUILESS_MAIN(TstLedgerLineTypes)
#include "tst_ledgerlinetypes.moc"
