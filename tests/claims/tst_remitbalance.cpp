#include "remitpractice.h"

#include "claims/claimsforms.h"
#include "claims/logform.h"
#include "claims/remitform.h"
#include "claims/remitposting.h"
#include "framework/moneytext.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// A check of 235.00 that balances: several adjustment triplets and every group (CO, OA, PR,
// PI) on the lines, a reversal and its corrected claim adjusted on the claim alone, an MOA,
// and a PLB keeping 20.00 back and adding 5.00 of interest. The segments are numbered from
// the ISA as 1; the set runs from ST (3) to SE (39).
const char *const GoodFile =
    "ISA*00*          *00*          *ZZ*SENDER         *ZZ*RECEIVER       "
    "*240301*1200*^*00501*000000001*0*P*:~"
    "GS*HP*SENDER*RECEIVER*20240301*1200*1*X*005010X221A1~ST*835*0001~"
    "BPR*I*235.00*C*CHK************20240301~TRN*1*CHK3*199999~DTM*405*20240301~"
    "N1*PR*AETNA~N3*1 MAIN ST~N1*PE*CLINIC*XX*123~"
    "LX*1~CLP*SMITHB10025*1*300*180.00**MC*CTRL1~NM1*QC*1*SMITH*JOHN~MOA***MA01~"
    "SVC*HC:99213*100*60.00**1~DTM*472*20240215~CAS*CO*45*40.00~REF*6R*10025001~"
    "SVC*HC:85025*200*120.00**1~DTM*472*20240215~CAS*CO*45*30.00**253*10.00~"
    "CAS*OA*94*10.00~CAS*PR*1*30.00~REF*6R*10025002~"
    "CLP*JONESB10026*22*-140*-90.00**MC*CTRL2~CAS*CO*45*-50.00~NM1*QC*1*JONES*MARY~"
    "CLP*JONESB10026*1*140*110.00**MC*CTRL2~CAS*CO*45*30.00~NM1*QC*1*JONES*MARY~"
    "LX*2~CLP*DOEB10027*1*80*50.00**MC*CTRL3~NM1*QC*1*DOE*JANE~"
    "SVC*HC:99211*80*50.00**1~DTM*472*20240215~CAS*PR*2*20.00~CAS*PI*94*10.00~"
    "REF*6R*10027001~"
    "PLB*123*20241231*WO:JONESB10026*20.00*L6:INT*-5.00~"
    "SE*37*0001~GE*1*1~IEA*1*000000001~";

const QString Lead = QStringLiteral("The remittance file was not posted: it is incomplete or does "
                                    "not add up. Nothing of it was written.\r\n");

QString Replaced(const char *from, const char *to)
{
    return QString::fromLatin1(GoodFile).replace(QLatin1String(from), QLatin1String(to));
}

// The good file up to and with the text given, nothing after it.
QString CutAfter(const char *text)
{
    const QString good = QString::fromLatin1(GoodFile);
    return good.left(good.indexOf(QLatin1String(text)) + qsizetype(qstrlen(text)));
}

} // namespace

// An 835 is checked whole before anything of it is posted: its envelope complete and every
// line, claim and the check adding up. A broken file is refused in the remittance window,
// naming the claim and the segment, with nothing written; a file that balances posts.
class TstRemitBalance : public QObject
{
    Q_OBJECT

private:
    TBillingFixture m_fx;
    QTemporaryDir m_dir;

    void AddBill(qint64 number, const QString &patient,
                 const QList<std::pair<const char *, const char *>> &charges)
    {
        TMoney total;
        int item = 0;
        for (const auto &[code, amount] : charges) {
            m_fx.Add(*m_fx.Form->Tran,
                     {{"INVOICE", number}, {"ITEM", ++item}, {"PATIENT", patient},
                      {"CLIENT", patient}, {"CLIENTTYPE", "S"}, {"CODE", code},
                      {"CODE_TYPE", "CH"}, {"AMOUNT", Money(amount)}, {"UNITS", 1},
                      {"EXTENDED", Money(amount)}, {"EMPLOYEE", "DR1"},
                      {"DATE", QDate(2024, 2, 15)}});
            total += *TMoney::Parse(QLatin1String(amount));
        }
        m_fx.Add(*m_fx.Form->Invoice,
                 {{"INVOICE", number}, {"PATIENT", patient}, {"CLIENT", patient},
                  {"CLIENTTYPE", "S"}, {"EMPLOYEE", "DR1"}, {"DATE", QDate(2024, 2, 15)},
                  {"INS1_CODE", "AETNA"}, {"CHARGES", QVariant::fromValue(total.ToDecimal(2))},
                  {"BALANCE", QVariant::fromValue(total.ToDecimal(2))}});
    }

    QList<QVariantMap> Bills()
    {
        QList<QVariantMap> bills;
        for (qint64 number : {10025, 10026, 10027})
            bills << m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {number});
        return bills;
    }

    // What the run posted to each bill, summed by billing code: "<bill> <code> <amount>".
    QStringList PostedByCode()
    {
        QMap<QString, TMoney> sums;
        TTable lines;
        CloneTableSettings(lines, *m_fx.Form->Tran);
        lines.Open();
        for (lines.First(); !lines.Eof(); lines.Next()) {
            if (lines.FieldByName(QStringLiteral("CODE_TYPE")).AsString() == u"CH")
                continue;
            sums[lines.FieldByName(QStringLiteral("INVOICE")).AsString() + u' '
                 + lines.FieldByName(QStringLiteral("CODE")).AsString()] +=
                lines.FieldByName(QStringLiteral("AMOUNT")).AsMoney();
        }
        QStringList posted;
        for (auto it = sums.cbegin(); it != sums.cend(); ++it)
            posted << it.key() + u' ' + it.value().ToString();
        return posted;
    }

    QString WriteFile(const QString &text)
    {
        const QString path = m_dir.filePath(QStringLiteral("check.835"));
        QFile::remove(path);
        QFile::remove(path + QStringLiteral(".RMT"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(text.toLatin1());
        return path;
    }

    // Staff post the file: its name, the date and the deductible code typed, OK clicked.
    void PostInWindow(const QString &path)
    {
        TRemitForm *window = nullptr;
        CreateLocalisedForm(window);
        window->FormSetup();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTest::keyClicks(window->EditFile, path);
        window->MaskEditDate->setText(QStringLiteral("03/01/2024"));
        window->MaskEditDeduct->setFocus();
        QTest::keyClicks(window->MaskEditDeduct, QStringLiteral("DD"));
        QTest::mouseClick(window->ButtonOK, Qt::LeftButton);
        if (window->LogForm)
            delete window->LogForm.data();
        delete window;
    }

private slots:
    void initTestCase()
    {
        if (!StartRemitPractice(m_fx))
            QSKIP("no practice engine for this run");
        RegisterClaimForms();
        for (const char *code : {"SMITH", "JONES", "DOE"})
            AddRemitPatient(m_fx, code, {{"INS1_CODE", "AETNA"}});
        for (const char *code : {"99211", "99212", "99213", "85025"})
            m_fx.AddCode(code, "CH");
        AddRemitCodes(m_fx);
        AddInsurer(m_fx, "AETNA", "Aetna", "99999");
    }

    void cleanupTestCase() { m_fx.Stop(); }

    void init()
    {
        m_fx.SecurityOff();
        for (TTable *table : {m_fx.Form->Invoice, m_fx.Form->Tran, m_fx.Form->Deposit,
                              m_fx.Form->BillHistory})
            m_fx.Clear(*table);
        AddBill(10025, QStringLiteral("SMITH"), {{"99213", "100"}, {"85025", "200"}});
        AddBill(10026, QStringLiteral("JONES"), {{"99212", "140"}});
        AddBill(10027, QStringLiteral("DOE"), {{"99211", "80"}});
    }

    // Every line, claim and the check add up to the cent: the file posts whole.
    void goodFilePosts()
    {
        // JONES's claim was paid by an earlier check, which this one reverses and corrects.
        m_fx.Add(*m_fx.Form->BillHistory,
                 {{"INVOICE", 10026}, {"METHOD", "R"}, {"BILL_CODE", "AETNA"},
                  {"DESC", "Check CHK1"}, {"NOTES", "Claim JONESB10026 status 1"}});
        for (const auto &[code, type, amount] :
             {std::tuple{"IPAY", "IP", "90"}, std::tuple{"WO", "WO", "50"}})
            m_fx.Add(*m_fx.Form->Tran,
                     {{"INVOICE", 10026}, {"ITEM", 2}, {"PATIENT", "JONES"}, {"CLIENT", "JONES"},
                      {"CLIENTTYPE", "S"}, {"CODE", code}, {"CODE_TYPE", type},
                      {"AMOUNT", Money(amount)}, {"UNITS", 1},
                      {"EXTENDED", QVariant::fromValue(
                                       (-*TMoney::Parse(QLatin1String(amount))).ToDecimal(2))},
                      {"EMPLOYEE", "DR1"}, {"DATE", QDate(2024, 2, 20)}, {"PAYOR_CODE", "AETNA"},
                      {"ADJ_GROUP", std::string_view(code) == "WO" ? "CO" : ""},
                      {"ADJ_RSN", std::string_view(code) == "WO" ? "45" : ""}});
        m_fx.SetFields(*m_fx.Form->Invoice, "INVOICE", {10026}, {{"BALANCE", Money("0")}});
        TMessageRecorder messages;
        const QString path = WriteFile(QString::fromLatin1(GoodFile));
        PostInWindow(path);
        QCOMPARE(messages.Count(), 0);
        QVERIFY(QFile::exists(path + QStringLiteral(".RMT")));
        QCOMPARE(PostedByCode(), (QStringList{
                                     "10025 DD 30.00", "10025 IPAY 180.00", "10025 WO 90.00",
                                     "10026 IPAY 110.00", "10026 WO 30.00",
                                     "10027 DD 20.00", "10027 IPAY 50.00", "10027 WO 10.00",
                                 }));
        for (qint64 bill : {10025, 10026, 10027})
            QCOMPARE(*TMoney::Parse(m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {bill})
                                        .value("BALANCE")
                                        .toString()),
                     m_fx.LinesTotal(bill));
        // The claims paid 250.00; the check is 235.00 after the PLB.
        QCOMPARE(m_fx.Count(*m_fx.Form->Deposit), 1);
        const QVariantMap deposit = m_fx.Row(*m_fx.Form->Deposit, "PAYOR", {"AETNA"});
        QCOMPARE(deposit.value("PAYMENT").toString(), QStringLiteral("235.00"));
        QCOMPARE(deposit.value("APPLIED").toString(), QStringLiteral("250.00"));
        QCOMPARE(deposit.value("UNAPPLIED").toString(), QStringLiteral("-15.00"));
    }

    void brokenFileRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fault"); // the message's second line, without its stop
        const QString cut = QStringLiteral("the file ends here, without ");
        const QString setEnd = QStringLiteral(
            "the transaction set trailer (SE), the functional group trailer (GE) and the "
            "interchange trailer (IEA); it may have been cut short");
        QTest::newRow("cut after a claim")
            << CutAfter("REF*6R*10025002~")
            << "Claim SMITHB10025, segment 23 (REF*6R*10025002): " + cut + setEnd;
        QTest::newRow("cut inside an amount")
            << CutAfter("CLP*DOEB10027*1*80*5")
            << "Claim DOEB10027, segment 31 (CLP*DOEB10027*1*80*5): " + cut + setEnd;
        QTest::newRow("SE01 wrong")
            << Replaced("SE*37*", "SE*36*")
            << "Segment 39 (SE*36*0001): SE01 counts 36 segments from ST to SE, but the "
               "transaction set holds 37";
        QTest::newRow("GE missing")
            << Replaced("GE*1*1~", "")
            << "Segment 40 (IEA*1*000000001) is out of place: a transaction set header (ST) or "
               "the functional group trailer (GE) was expected";
        QTest::newRow("IEA missing")
            << Replaced("IEA*1*000000001~", "")
            << "Segment 40 (GE*1*1): " + cut
                   + "the interchange trailer (IEA); it may have been cut short";
        QTest::newRow("IEA02 not ISA13")
            << Replaced("IEA*1*000000001", "IEA*1*000000002")
            << "Segment 41 (IEA*1*000000002): the control number in IEA02 (000000002) is not "
               "the interchange's in ISA13 (000000001)";
        QTest::newRow("line payment changed")
            << Replaced("SVC*HC:99213*100*60.00", "SVC*HC:99213*100*70.00")
            << "Claim SMITHB10025, segment 14 (SVC*HC:99213*100*70.00**1): the line's charge "
               "$100.00 less its adjustments $40.00 is $60.00, but its payment (SVC03) is "
               "$70.00";
        QTest::newRow("claim payment changed")
            << Replaced("*300*180.00*", "*300*342.00*")
            << "Claim SMITHB10025, segment 11 (CLP*SMITHB10025*1*300*342.00**MC*CTRL1): its "
               "service lines' payments (SVC03) $180.00 less its claim adjustments $0.00 come "
               "to $180.00, but the claim's payment (CLP04) is $342.00";
        // Each line and the claim balance by themselves, but the claim does not add up to
        // its lines: a claim-level adjustment makes up the 10.00 charged beyond them.
        QString charged = Replaced("CLP*SMITHB10025*1*300*180.00**MC*CTRL1~",
                                   "CLP*SMITHB10025*1*310*180.00**MC*CTRL1~CAS*CO*45*10.00~");
        charged.replace(QStringLiteral("SE*37*"), QStringLiteral("SE*38*"));
        QTest::newRow("claim charge not its lines' charges")
            << charged
            << "Claim SMITHB10025, segment 11 (CLP*SMITHB10025*1*310*180.00**MC*CTRL1): its "
               "service lines' charges (SVC02) add up to $300.00, but the claim's charge "
               "(CLP03) is $310.00";
        QTest::newRow("lines pay more than the claim")
            << Replaced("SVC*HC:99213*100*60.00**1~DTM*472*20240215~CAS*CO*45*40.00~",
                        "SVC*HC:99213*100*90.00**1~DTM*472*20240215~CAS*CO*45*10.00~")
            << "Claim SMITHB10025, segment 11 (CLP*SMITHB10025*1*300*180.00**MC*CTRL1): its "
               "service lines' payments (SVC03) $210.00 less its claim adjustments $0.00 come "
               "to $210.00, but the claim's payment (CLP04) is $180.00";
        // Both readings of CLP01: the bill after the patient's code, or the bill alone.
        QTest::newRow("line names another bill")
            << Replaced("REF*6R*10025002", "REF*6R*10026001")
            << "Claim SMITHB10025, segment 23 (REF*6R*10026001): the line's control number "
               "(REF02) names bill 10026, not the claim's bill 10025";
        QString byNumber = Replaced("CLP*DOEB10027*", "CLP*10027*");
        byNumber.replace(QStringLiteral("REF*6R*10027001"), QStringLiteral("REF*6R*10025001"));
        QTest::newRow("line names another bill, claim by bill number")
            << byNumber
            << "Claim 10027, segment 37 (REF*6R*10025001): the line's control number (REF02) "
               "names bill 10025, not the claim's bill 10027";
        QTest::newRow("claim adjustment changed, no lines")
            << Replaced("CAS*CO*45*30.00~NM1", "CAS*CO*45*3.00~NM1")
            << "Claim JONESB10026, segment 27 (CLP*JONESB10026*1*140*110.00**MC*CTRL2): the "
               "claim's charge $140.00 less its claim and line adjustments $3.00 is $137.00, "
               "but its payment (CLP04) is $110.00";
        QTest::newRow("check total changed")
            << Replaced("BPR*I*235.00", "BPR*I*253.00")
            << "Segment 4 (BPR*I*253.00*C*CHK************20240301): the claims' payments "
               "$250.00 less the provider adjustments $15.00 come to $235.00, but the check's "
               "total payment (BPR02) is $253.00";
        // Each line and claim still balances: the lines' money would reach the bill as a whole.
        QTest::newRow("every service line's name damaged")
            << Replaced("SVC*HC:", "SV*HC:")
            << "Claim SMITHB10025, segment 14 (SV*HC:99213*100*60.00**1): SV is not a segment "
               "of a remittance; it may have been damaged on the way";
        QTest::newRow("amount past what the ledger holds")
            << Replaced("CAS*CO*45*40.00", "CAS*CO*45*123456789012.00")
            << "Claim SMITHB10025, segment 16 (CAS*CO*45*123456789012.00): the adjustment "
               "(CAS03) '123456789012.00' is too large to be an amount";
        QTest::newRow("amount unreadable")
            << Replaced("CAS*CO*45*40.00", "CAS*CO*45*4O.00")
            << "Claim SMITHB10025, segment 16 (CAS*CO*45*4O.00): the adjustment (CAS03) "
               "'4O.00' is not an amount";
        // The line balances to the mill; posted, its amounts would be rounded to cents.
        QTest::newRow("amount with three decimals")
            << Replaced("SVC*HC:99213*100*60.00**1~DTM*472*20240215~CAS*CO*45*40.00~",
                        "SVC*HC:99213*100*60.005**1~DTM*472*20240215~CAS*CO*45*39.995~")
            << "Claim SMITHB10025, segment 14 (SVC*HC:99213*100*60.005**1): the line's payment "
               "(SVC03) '60.005' has more than two decimals";
        QTest::newRow("amount of 16 digits")
            << Replaced("CAS*CO*45*40.00", "CAS*CO*45*1234567890123456.00")
            << "Claim SMITHB10025, segment 16 (CAS*CO*45*1234567890123456.00): the adjustment "
               "(CAS03) '1234567890123456.00' is too large to be an amount";
        QTest::newRow("check total of 15 digits past what money holds")
            << Replaced("BPR*I*235.00", "BPR*I*999999999999999.99")
            << "Segment 4 (BPR*I*999999999999999.99*C*CHK************20240301): the check's "
               "total payment (BPR02) '999999999999999.99' is too large to be an amount";
    }

    void brokenFileRefused()
    {
        QFETCH(QString, text);
        QFETCH(QString, fault);
        const QString message = Lead + fault + u'.';
        const QList<QVariantMap> bills = Bills();
        const int lines = m_fx.Count(*m_fx.Form->Tran);
        TMessageRecorder messages;

        TRemitOptions options;
        options.PaymentCode = QStringLiteral("IPAY");
        options.AdjustmentCode = QStringLiteral("WO");
        options.DeductibleCode = QStringLiteral("DD");
        options.EffectiveDate = QDate(2024, 3, 1);
        TRemitPosting posting(options);
        QCOMPARE(posting.Post835(text), TRemitPosting::TResult::Unbalanced);
        QCOMPARE(posting.Refusal(), message);
        QCOMPARE(messages.Count(), 0);

        const QString path = WriteFile(text);
        PostInWindow(path);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, message);
        QVERIFY(QFile::exists(path));
        QCOMPARE(m_fx.Count(*m_fx.Form->Tran), lines);
        QCOMPARE(m_fx.Count(*m_fx.Form->Deposit), 0);
        QCOMPARE(m_fx.Count(*m_fx.Form->BillHistory), 0);
        QCOMPARE(Bills(), bills);
    }
};

QTEST_MAIN(TstRemitBalance)
#include "tst_remitbalance.moc"
