#include "remitpractice.h"

#include "claims/claimsforms.h"
#include "claims/remitposting.h"
#include "claims/remitverification.h"
#include "data/engine/table.h"

#include <QtTest>

namespace {

const QDate Day(2024, 2, 15);

// A claim of bill's line 1 (99213) as the payer sends it: the line's charge, payment and
// adjustments ("CO*45*40.00", each a CAS segment), and the claim's own adjustments.
QString Claim(const QString &number, const QString &status, const char *charge, const char *paid,
              const QStringList &cas, const QStringList &claimCas = {})
{
    QString text = QStringLiteral("CLP*%1*%2*%3*%4**MC*C%1~")
                       .arg(number, status, QLatin1String(charge), QLatin1String(paid));
    for (const QString &each : claimCas)
        text += QStringLiteral("CAS*") + each + u'~';
    text += QStringLiteral("SVC*HC:99213*%1*%2**1~DTM*472*20240215~")
                .arg(QLatin1String(charge), QLatin1String(paid));
    for (const QString &each : cas)
        text += QStringLiteral("CAS*") + each + u'~';
    return text;
}

// One check of the payer with payer id 99999 (AETNA) or 88888 (MEDI).
QString File(const QString &trace, const char *total, const QString &claims,
             const char *payerId = "99999")
{
    QString set = QStringLiteral("ST*835*0001~BPR*I*%1*C*CHK************20240301~"
                                 "TRN*1*%2*1%3~DTM*405*20240301~N1*PR*PAYER~N1*PE*CLINIC~LX*1~")
                      .arg(QLatin1String(total), trace, QLatin1String(payerId))
                  + claims;
    set += QStringLiteral("SE*%1*0001~").arg(set.count(u'~') + 1);
    return QStringLiteral("ISA*00*          *00*          *ZZ*SENDER         *ZZ*RECEIVER       "
                          "*240301*1200*^*00501*000000001*0*P*:~"
                          "GS*HP*SENDER*RECEIVER*20240301*1200*1*X*005010X221A1~")
           + set + QStringLiteral("GE*1*1~IEA*1*000000001~");
}

} // namespace

// The remittance's rules of what a payer's account of a bill holds, each with the case that
// shows it: lines written before lines kept their group or payer, the payer's earlier checks,
// the level the bill names a payer at, and the claim number's patient code.
class TstRemitRules : public QObject
{
    Q_OBJECT

private:
    TBillingFixture m_fx;

    TRemitOptions Options() const
    {
        TRemitOptions options;
        options.PaymentCode = QStringLiteral("IPAY");
        options.AdjustmentCode = QStringLiteral("WO");
        options.DeductibleCode = QStringLiteral("DD");
        options.EffectiveDate = QDate(2024, 3, 1);
        return options;
    }

    static QVariant Money(const char *amount)
    {
        return QVariant::fromValue(
            TMoney::FromDecimal(*TDecimal::Parse(QLatin1String(amount), 2)).ToDecimal(2));
    }

    // A bill of one line (99213) of 100.00 of patient, its payers by level.
    void AddBill(qint64 number, const QString &patient = QStringLiteral("SMITH"),
                 const QString &first = QStringLiteral("AETNA"), const QString &second = {})
    {
        m_fx.Add(*m_fx.Form->Invoice, {{"INVOICE", number},
                                       {"PATIENT", patient},
                                       {"CLIENT", patient},
                                       {"CLIENTTYPE", "S"},
                                       {"EMPLOYEE", "DR1"},
                                       {"DATE", Day},
                                       {"INS1_CODE", first},
                                       {"INS2_CODE", second},
                                       {"INS1_BILL", true},
                                       {"INS2_BILL", !second.isEmpty()},
                                       {"CHARGES", Money("100")},
                                       {"BALANCE", Money("100")}});
        AddLine(number, "99213", "CH", "100", {}, patient);
    }

    // A line of the bill as an earlier version or the staff wrote it: amount as AMOUNT, and
    // EXTENDED as the type moves the bill.
    void AddLine(qint64 bill, const char *code, const char *type, const char *amount,
                 const QVariantMap &more = {}, const QString &patient = QStringLiteral("SMITH"))
    {
        const TMoney money = TMoney::FromDecimal(*TDecimal::Parse(QLatin1String(amount), 2));
        const QString kind = QLatin1String(type);
        const TMoney moves = kind == u"CH" ? money : kind == u"DD" ? TMoney() : -money;
        QVariantMap values{
            {"INVOICE", bill},    {"ITEM", 1},
            {"PATIENT", patient}, {"CLIENT", patient},
            {"CLIENTTYPE", "S"},  {"CODE", code},
            {"CODE_TYPE", type},  {"AMOUNT", QVariant::fromValue(money.ToDecimal(2))},
            {"UNITS", 1},         {"EXTENDED", QVariant::fromValue(moves.ToDecimal(2))},
            {"EMPLOYEE", "DR1"},  {"DATE", Day}};
        values.insert(more);
        m_fx.Add(*m_fx.Form->Tran, values);
    }

    qint64 AddDeposit(const char *payer, const char *check, const char *amount)
    {
        return m_fx.Add(*m_fx.Form->Deposit, {{"PAYOR", payer},
                                              {"CHECK_NO", check},
                                              {"DATE", Day},
                                              {"PAYMENT", Money(amount)},
                                              {"APPLIED", Money(amount)},
                                              {"UNAPPLIED", Money("0")},
                                              {"ELECTRONIC", true}});
    }

    // Sum of the bill's lines of that type, by AMOUNT.
    TMoney Sum(qint64 bill, const char *type)
    {
        TTable lines;
        CloneTableSettings(lines, *m_fx.Form->Tran);
        lines.Open();
        TMoney sum;
        for (lines.First(); !lines.Eof(); lines.Next())
            if (lines.FieldByName("INVOICE").AsInteger() == bill
                && lines.FieldByName("CODE_TYPE").AsString().trimmed() == QLatin1String(type))
                sum += lines.FieldByName("AMOUNT").AsMoney();
        return sum;
    }

    TMoney Balance(qint64 bill)
    {
        TTable bills;
        CloneTableSettings(bills, *m_fx.Form->Invoice);
        bills.Open();
        return bills.Locate(QStringLiteral("INVOICE"), {bill})
                   ? bills.FieldByName("BALANCE").AsMoney()
                   : TMoney::FromCents(-1);
    }

    static TMoney Cents(qint64 cents) { return TMoney::FromCents(cents); }

    // Posts the file; its held claims joined by new lines.
    QString Post(const QString &text, TRemitPosting &posting)
    {
        posting.Post835(text);
        return posting.Held().join(u'\n');
    }

private slots:
    void initTestCase()
    {
        if (!StartRemitPractice(m_fx))
            QSKIP("no practice engine for this run");
        RegisterClaimForms();
        AddRemitPatient(m_fx, QStringLiteral("SMITH"));
        AddRemitPatient(m_fx, QStringLiteral("BOBB"));
        m_fx.AddCode(QStringLiteral("99213"), "CH");
        m_fx.AddCode(QStringLiteral("PPAY"), "PP");
        AddRemitCodes(m_fx);
        AddInsurer(m_fx, QStringLiteral("AETNA"), QStringLiteral("AETNA"), QStringLiteral("99999"));
        AddInsurer(m_fx, QStringLiteral("MEDI"), QStringLiteral("MEDICARE"),
                   QStringLiteral("88888"));
    }

    void cleanupTestCase() { m_fx.Stop(); }

    void init()
    {
        m_fx.SecurityOff();
        m_fx.Clear(*m_fx.Form->Invoice);
        m_fx.Clear(*m_fx.Form->Tran);
        m_fx.Clear(*m_fx.Form->Deposit);
        m_fx.Clear(*m_fx.Form->BillHistory);
    }

    // A deductible written before lines kept their group is the payer's patient share: the
    // payer's reversal of it, as PR, answers it.
    void olderDeductibleIsPatientShare()
    {
        AddBill(10001);
        AddLine(10001, "IPAY", "IP", "60", {{"PAYOR_CODE", "AETNA"}});
        AddLine(10001, "WO", "WO", "20", {{"PAYOR_CODE", "AETNA"}});
        AddLine(10001, "DD", "DD", "20", {{"PAYOR_CODE", "AETNA"}});
        TRemitPosting posting(Options());
        QCOMPARE(Post(File(QStringLiteral("R1"), "0",
                           Claim(QStringLiteral("SMITHB10001"), QStringLiteral("22"), "-100", "-60",
                                 {QStringLiteral("CO*45*-20"), QStringLiteral("PR*1*-20")})
                               + QStringLiteral("PLB*123*20241231*FB:R1*-60~")),
                      posting),
                 QString());
        QCOMPARE(Sum(10001, "IP"), Cents(0));
        QCOMPARE(Sum(10001, "DD"), Cents(0));
        QCOMPARE(Balance(10001), Cents(10000));
    }

    // A group the payer's lines bring to nothing is no part of its account: a reversal that
    // does not name it answers the account.
    void groupOfNothingIsNoPartOfAccount()
    {
        AddBill(10002);
        AddLine(10002, "IPAY", "IP", "70", {{"PAYOR_CODE", "AETNA"}});
        AddLine(10002, "WO", "WO", "40",
                {{"PAYOR_CODE", "AETNA"}, {"ADJ_GROUP", "CO"}, {"ADJ_RSN", "45"}});
        AddLine(10002, "WO", "WO", "-40",
                {{"PAYOR_CODE", "AETNA"}, {"ADJ_GROUP", "CO"}, {"ADJ_RSN", "45"}});
        AddLine(10002, "DD", "DD", "30",
                {{"PAYOR_CODE", "AETNA"}, {"ADJ_GROUP", "PR"}, {"ADJ_RSN", "2"}});
        TRemitPosting posting(Options());
        QCOMPARE(Post(File(QStringLiteral("R2"), "0",
                           Claim(QStringLiteral("SMITHB10002"), QStringLiteral("22"), "-100", "-70",
                                 {QStringLiteral("PR*2*-30")})
                               + QStringLiteral("PLB*123*20241231*FB:R2*-70~")),
                      posting),
                 QString());
        QCOMPARE(Sum(10002, "IP"), Cents(0));
        QCOMPARE(Sum(10002, "DD"), Cents(0));
        QCOMPARE(Balance(10002), Cents(10000));
    }

    // A patient's payment that carries a group is still no payer's: it does not take from
    // what the bill owes the payer.
    void patientPaymentWithGroupIsNoPayers()
    {
        AddBill(10003);
        AddLine(10003, "PPAY", "PP", "50", {{"ADJ_GROUP", "PR"}, {"ADJ_RSN", "3"}});
        TRemitPosting posting(Options());
        QCOMPARE(Post(File(QStringLiteral("C3"), "60",
                           Claim(QStringLiteral("SMITHB10003"), QStringLiteral("1"), "100", "60",
                                 {QStringLiteral("CO*45*40")})),
                      posting),
                 QString());
        QCOMPARE(Sum(10003, "IP"), Cents(6000));
        QCOMPARE(Balance(10003), Cents(-5000));
    }

    // A line paid again names the check of the payer's latest payment on it, a payment
    // taken back since counting for none.
    void paidAgainNamesLatestPayment_data()
    {
        QTest::addColumn<bool>("takenBack");
        QTest::newRow("paid in two checks") << false;
        QTest::newRow("a later payment taken back") << true;
    }
    void paidAgainNamesLatestPayment()
    {
        QFETCH(bool, takenBack);
        AddBill(10004);
        const qint64 first = AddDeposit("AETNA", "CHK1", "60");
        const qint64 second = AddDeposit("AETNA", "CHK2", "60");
        const qint64 back = AddDeposit("AETNA", "CHK3", "0");
        AddLine(10004, "IPAY", "IP", "60", {{"PAYOR_CODE", "AETNA"}, {"PMT_REC_NO", first}});
        AddLine(10004, "IPAY", "IP", "60", {{"PAYOR_CODE", "AETNA"}, {"PMT_REC_NO", second}});
        AddLine(10004, "WO", "WO", "40",
                {{"PAYOR_CODE", "AETNA"}, {"ADJ_GROUP", "CO"}, {"ADJ_RSN", "45"}});
        if (takenBack)
            AddLine(10004, "IPAY", "IP", "-60", {{"PAYOR_CODE", "AETNA"}, {"PMT_REC_NO", back}});
        TRemitPosting posting(Options());
        QCOMPARE(Post(File(QStringLiteral("CHK4"), "60",
                           Claim(QStringLiteral("SMITHB10004"), QStringLiteral("1"), "100", "60",
                                 {QStringLiteral("CO*45*40")})),
                      posting),
                 QString());
        QCOMPARE(posting.PaidTwice().size(), 1);
        QVERIFY2(posting.PaidTwice().first().contains(QLatin1String("paid in check CHK2 too")),
                 qPrintable(posting.PaidTwice().first()));
    }

    // OA-23 from the payer the bill names second is the first payer's part, though that
    // payer's answer is not on file yet and the claim came as processed (1).
    void secondLevelPayersOa23IsTheFirstPayers_data()
    {
        QTest::addColumn<qint64>("bill");
        QTest::addColumn<QString>("group");
        QTest::newRow("OA") << qint64(10005) << QStringLiteral("OA");
        // The group as a payer may spell it: it is still the earlier payer's share.
        QTest::newRow("oa, lower case") << qint64(10015) << QStringLiteral("oa");
    }

    void secondLevelPayersOa23IsTheFirstPayers()
    {
        QFETCH(qint64, bill);
        QFETCH(QString, group);
        AddBill(bill, QStringLiteral("SMITH"), QStringLiteral("MEDI"), QStringLiteral("AETNA"));
        TRemitPosting posting(Options());
        QCOMPARE(Post(File(QStringLiteral("S%1").arg(bill), "30",
                           Claim(QStringLiteral("SMITHB%1").arg(bill), QStringLiteral("1"), "100",
                                 "30", {group + QStringLiteral("*23*60"), QStringLiteral("PR*2*10")})),
                      posting),
                 QString());
        QCOMPARE(Sum(bill, "IP"), Cents(3000));
        QCOMPARE(Sum(bill, "WO"), Cents(0));
        QCOMPARE(Balance(bill), Cents(7000));
    }

    // OA-23 from a payer with no payer before it names a share nobody had: the claim is held,
    // however the payer spells the group.
    void primarysOa23IsHeld_data()
    {
        QTest::addColumn<qint64>("bill");
        QTest::addColumn<QString>("group");
        QTest::newRow("OA") << qint64(10025) << QStringLiteral("OA");
        QTest::newRow("oa, lower case") << qint64(10035) << QStringLiteral("oa");
    }

    void primarysOa23IsHeld()
    {
        QFETCH(qint64, bill);
        QFETCH(QString, group);
        AddBill(bill);
        TRemitPosting posting(Options());
        const QString held =
            Post(File(QStringLiteral("P%1").arg(bill), "30",
                      Claim(QStringLiteral("SMITHB%1").arg(bill), QStringLiteral("1"), "100", "30",
                            {group + QStringLiteral("*23*60"), QStringLiteral("PR*2*10")})),
                 posting);
        QVERIFY2(held.contains(QLatin1String("under OA-23")), qPrintable(held));
        QCOMPARE(Sum(bill, "IP"), Cents(0));
    }

    // A claim paid before that now pays more than the bill's charges is held as such.
    void paidAgainPastChargesHeld()
    {
        AddBill(10006);
        const qint64 first = AddDeposit("AETNA", "CHK1", "60");
        AddLine(10006, "IPAY", "IP", "60", {{"PAYOR_CODE", "AETNA"}, {"PMT_REC_NO", first}});
        AddLine(10006, "WO", "WO", "40",
                {{"PAYOR_CODE", "AETNA"}, {"ADJ_GROUP", "CO"}, {"ADJ_RSN", "45"}});
        TRemitPosting posting(Options());
        const QString held = Post(File(QStringLiteral("CHK6"), "150",
                                       Claim(QStringLiteral("SMITHB10006"), QStringLiteral("1"),
                                             "100", "150", {QStringLiteral("CO*45*-50")})),
                                  posting);
        QVERIFY2(held.contains(QLatin1String("more than the bill's charges of $100.00")),
                 qPrintable(held));
        QCOMPARE(Sum(10006, "IP"), Cents(6000));
    }

    // The check after a claim's writes: a line its writes leave owing past its charge is a
    // fault, though the writes are what was meant.
    void writesPastChargeAreAFault()
    {
        AddBill(10007);
        TRemitVerification verification;
        verification.Begin(10007, 0);
        AddLine(10007, "WO", "WO", "-10",
                {{"PAYOR_CODE", "AETNA"}, {"ADJ_GROUP", "CO"}, {"ADJ_RSN", "45"}});
        TANSI835Parser::TTransaction meant;
        meant.BillNumber = 10007;
        meant.ItemNumber = 1;
        meant.BillingCode = QStringLiteral("WO");
        meant.Amount = Cents(-1000);
        const QString fault = verification.Check(0, TMoney(), {meant}, false);
        QVERIFY2(fault.contains(QLatin1String("owing $110.00 of its charge $100.00")),
                 qPrintable(fault));
    }

    // A patient code with a "B" in it: the bill is the number after CLP01's last "B".
    void patientCodeWithB()
    {
        AddBill(10008, QStringLiteral("BOBB"));
        TRemitPosting posting(Options());
        QCOMPARE(Post(File(QStringLiteral("C8"), "60",
                           Claim(QStringLiteral("BOBBB10008"), QStringLiteral("1"), "100", "60",
                                 {QStringLiteral("CO*45*40")})),
                      posting),
                 QString());
        QCOMPARE(Sum(10008, "IP"), Cents(6000));
        QCOMPARE(Balance(10008), Cents(0));
    }
};

QTEST_MAIN(TstRemitRules)
#include "tst_remitrules.moc"
