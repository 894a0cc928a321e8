#include "../claims/remitpractice.h"
#include "statementfixture.h"

#include "billing/billposting.h"
#include "claims/remitposting.h"
#include "data/engine/query.h"
#include "data/tableservices.h"
#include "framework/contactlist.h"
#include "framework/moneytext.h"
#include "statements/agingform.h"
#include "statements/printcustomstatementform.h"
#include "statements/statementsforms.h"

#include <QCheckBox>
#include <QLineEdit>

// What a remittance leaves for the patient, followed to the patient's statement and the
// patient aging: the bill a family owes after its insurer paid is billed to the family, and
// every statement printed adds up to what its bills billed to the patient hold.

namespace {

const QDate kBillDate(2008, 7, 1);

// One check of the insurer AETNA (payer id 99999) whose claims pay what they say.
QString Check(const QString &claims, const QString &total)
{
    const QString set = QStringLiteral("ST*835*0001~BPR*I*%1*C*CHK************20080710~"
                                       "TRN*1*CHK77*199999~DTM*405*20080710~N1*PR*AETNA~"
                                       "N1*PE*CLINIC*XX*123~")
                            .arg(total)
                        + claims;
    return QStringLiteral("ISA*00*          *00*          *ZZ*SENDER         *ZZ*RECEIVER       "
                          "*080710*1200*^*00501*000000001*0*P*:~"
                          "GS*HP*SENDER*RECEIVER*20080710*1200*1*X*005010X221A1~")
           + set + QStringLiteral("SE*%1*0001~GE*1*1~IEA*1*000000001~").arg(set.count(u'~') + 1);
}

// The insurer pays 50.00 of a 58.00 visit; the 8.00 left is the patient's co-insurance.
QString Claim(const QString &patient, qint64 bill)
{
    return QStringLiteral("CLP*%1B%2*1*58*50**MC*C%2~NM1*QC*1*%1*A~SVC*HC:99213*58*50**1~"
                          "DTM*472*20080701~CAS*PR*2*8.00~REF*6R*%3~")
        .arg(patient)
        .arg(bill)
        .arg(bill * 1000 + 1);
}

QString Shown(const char *amount)
{
    return MoneyText(MoneyOf(amount));
}

// The text printed right after the first text equal to caption.
QString After(const QStringList &texts, const QString &caption)
{
    const qsizetype at = texts.indexOf(caption);
    return at >= 0 && at + 1 < texts.size() ? texts.at(at + 1) : QString();
}

} // namespace

class TstRemitStatement : public QObject
{
    Q_OBJECT

private:
    TBillingFixture m_fx;

    TFileForm &Data() { return *m_fx.Form; }

    // A visit of 58.00 billed to the patient's insurer through transaction entry's posting,
    // its claim sent.
    void BillVisit(const QString &patient, qint64 number)
    {
        TBillPosting posting;
        posting.OpenBill(patient, number, kBillDate, QStringLiteral("DR1"));
        TTable &line = posting.NewLine();
        line.FieldByName(QStringLiteral("DATE")).SetAsDate(kBillDate);
        line.FieldByName(QStringLiteral("CODE")).SetAsString(QStringLiteral("99213"));
        line.FieldByName(QStringLiteral("AMOUNT")).SetAsMoney(MoneyOf("58.00"));
        QVERIFY2(posting.PostLine(), qPrintable(posting.Refusal()));
        QVERIFY2(posting.FinishBill(), qPrintable(posting.Refusal()));
        m_fx.SetFields(*Data().Invoice, "INVOICE", {number}, {{"INS1_DATE", kBillDate}});
    }

    TRemitOptions Options(bool billPatientNow)
    {
        TRemitOptions options;
        options.PaymentCode = QStringLiteral("IPAY");
        options.AdjustmentCode = QStringLiteral("WO");
        options.DeductibleCode = QStringLiteral("DD");
        options.EffectiveDate = QDate(2008, 7, 10);
        options.BillPatientNow = billPatientNow;
        return options;
    }

    // Whether the bill's charge still says "Bill Insurance Only".
    bool ChargeForInsurerOnly(qint64 bill)
    {
        return m_fx.Row(*Data().Tran, "ITEM", {bill, 1}).value("BILL_INS").toString() == u"True";
    }

    // One money value of the SQL text over table (written as %1).
    TMoney Sql(const QString &select, TTable &table)
    {
        TQuery query(Data().Database());
        query.SetSQL(select.arg(SqlTableName(table)));
        query.Open();
        return query.Fields(0).AsMoney();
    }

    QStringList TextsOf(const QList<TStoredItem> &items)
    {
        QStringList texts;
        for (const TStoredItem &item : items)
            if (item.code == picText && !item.text.isEmpty())
                texts << item.text;
        return texts;
    }

    // The family's statement previewed from the statement window, as staff run it.
    QStringList Statement()
    {
        TPrintCustomStatementForm *form = OpenStatementWindow(false);
        if (!form)
            qFatal("no statement window");
        form->CheckBoxFamily->setChecked(true);
        return TextsOf(PreviewItemsOf(form));
    }

    QStringList PatientAging()
    {
        TAgingForm *form = OpenAgingWindow(true);
        if (!form)
            qFatal("no aging window");
        return TextsOf(PreviewItemsOf(form));
    }

private slots:
    void initTestCase()
    {
        if (!StartRemitPractice(m_fx, {{"STMT_FORM1", "STATEMENT"},
                                       {"AGE_FORM1", "PATAGING"},
                                       {"STMT_MIN", Amount("0.00")},
                                       {"STMT_PMIN", Amount("0.00")}}))
            QSKIP("no practice engine for this run");
        RegisterContactList();
        RegisterStatementForms();
        // The visit's code keeps its charges off the patient's statements while the insurer
        // has the claim.
        m_fx.AddCode("99213", "CH", {{"DESC", "Office visit"}, {"BILL_INS", true}});
        AddRemitCodes(m_fx,
                      {{"IPAY", "Insurance payment"}, {"WO", "Write-off"}, {"DD", "Deductible"}});
        AddInsurer(m_fx, "AETNA", "Aetna", "99999");
    }

    void cleanupTestCase() { m_fx.Stop(); }

    void init()
    {
        m_fx.SecurityOff();
        for (TTable *table : {Data().Patient, Data().Invoice, Data().Tran, Data().Deposit,
                              Data().BillHistory})
            m_fx.Clear(*table);
        // A family: the head and a child insured with AETNA, billed to the head.
        const QVariantMap insured{{"INS1_CODE", "AETNA"}, {"INS1_BILL", true},
                                  {"PROVIDER", "DR1"}, {"FIRSTNAME", "Ann"}};
        for (const char *code : {"HEAD", "KID", "LONE"}) {
            QVariantMap values = insured;
            values.insert({{"CODE", code}, {"LASTNAME", code}});
            const bool child = QLatin1String(code) == u"KID";
            values.insert("CLIENT", child ? "HEAD" : code);
            values.insert("CLIENTTYPE", child ? "P" : "S");
            m_fx.Add(*Data().Patient, values);
        }
    }

    void cleanup()
    {
        for (int number : {58, TAgingForm::RegistryNumber})
            if (QWidget *form = RegisteredForm(number))
                form->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The insurer's 835 pays 50.00 of 58.00: the insurer's level is paid and the bill ages
    // against the family either way; "Bill Patient Now" puts the 8.00 left, charge and
    // payment, on the family's statement, which then ends with what the family owes.
    void remittanceLeavesTheRestToThePatient_data()
    {
        QTest::addColumn<bool>("billPatientNow");
        QTest::newRow("Bill Patient Now") << true;
        QTest::newRow("patient not billed yet") << false;
    }

    void remittanceLeavesTheRestToThePatient()
    {
        QFETCH(bool, billPatientNow);
        BillVisit(QStringLiteral("KID"), 5001);
        QVERIFY(ChargeForInsurerOnly(5001));
        TMessageRecorder messages;
        TRemitPosting posting(Options(billPatientNow));
        QCOMPARE(posting.Post835(Check(Claim("KID", 5001), "50.00")),
                 TRemitPosting::TResult::Posted);

        const QVariantMap bill = m_fx.Row(*Data().Invoice, "INVOICE", {5001});
        QCOMPARE(bill.value("BALANCE").toString(), QStringLiteral("8.00"));
        QCOMPARE(bill.value("INS1_PAID").toString(), QStringLiteral("True"));
        QCOMPARE(bill.value("PENDING").toString(), QStringLiteral("N"));
        QCOMPARE(bill.value("AGING_TYPE").toString(), QStringLiteral("P"));
        QCOMPARE(bill.value("AGING_CODE").toString(), QStringLiteral("HEAD"));
        QCOMPARE(bill.value("BILL_PAT").toString() == u"True", billPatientNow);
        QCOMPARE(ChargeForInsurerOnly(5001), !billPatientNow);
        const TMoney owed = Sql(QStringLiteral("SELECT SUM(BALANCE) FROM %1 WHERE CLIENT = 'HEAD'"),
                                 *Data().Invoice);
        QCOMPARE(owed, MoneyOf("8.00"));
        QCOMPARE(*TMoney::Parse(
                     m_fx.Row(*Data().Patient, "CODE", {"HEAD"}).value("FAMILY_BAL").toString()),
                 owed);

        const QStringList statement = Statement();
        if (billPatientNow) {
            QCOMPARE(After(statement, QStringLiteral("Balance Due")), MoneyText(owed));
            QCOMPARE(statement.count(QStringLiteral("Office visit")), 1);
            // Neither the claim's rest of 0.00 nor the co-insurance note (its amount the
            // patient's, 0.00 on the bill) is a line of the statement.
            QCOMPARE(statement.count(QStringLiteral("Insurance payment")), 1);
            QCOMPARE(statement.count(QStringLiteral("Deductible")), 0);
            QVERIFY(statement.contains(Shown("-50.00")));
            // Every aging period under its title, the amount in "Current".
            QCOMPARE(After(statement, QStringLiteral("120 Days")), MoneyText(owed));
            QCOMPARE(statement.count(Shown("0.00")), 4);
            QCOMPARE(messages.Count(), 0);
        } else {
            QCOMPARE(statement, QStringList());
            QCOMPARE(messages.Last().text, QStringLiteral("No account qualified for a statement."));
        }

        const QStringList aging = PatientAging();
        QCOMPARE(After(aging, QStringLiteral("Patient Total")), MoneyText(owed));
        QCOMPARE(After(aging, QStringLiteral("Report Totals")), MoneyText(owed));
    }

    // A claim refused half-way changes no flag of its bill; the file run again bills the
    // rest of that bill to its patient too, and the claim posted before is not posted twice.
    void refusedClaimKeepsItsFlags()
    {
        BillVisit(QStringLiteral("KID"), 5001);
        BillVisit(QStringLiteral("LONE"), 5002);
        m_fx.SetFields(*Data().Tran, "ITEM", {5002, 1}, {{"EMPLOYEE", "GONE"}});
        const QString file = Check(Claim("KID", 5001) + Claim("LONE", 5002), "100.00");
        TMessageRecorder messages;
        TRemitPosting first(Options(true));
        QCOMPARE(first.Post835(file), TRemitPosting::TResult::Refused);
        QVERIFY(!ChargeForInsurerOnly(5001));
        QVERIFY(ChargeForInsurerOnly(5002));
        QCOMPARE(m_fx.Row(*Data().Invoice, "INVOICE", {5002}).value("INS1_PAID").toString(),
                 QStringLiteral("False"));

        m_fx.SetFields(*Data().Tran, "ITEM", {5002, 1}, {{"EMPLOYEE", "DR1"}});
        TRemitPosting again(Options(true));
        QCOMPARE(again.Post835(file), TRemitPosting::TResult::Posted);
        QVERIFY(!ChargeForInsurerOnly(5002));
        QCOMPARE(Sql(QStringLiteral("SELECT SUM(BALANCE) FROM %1"), *Data().Invoice), MoneyOf("16.00"));
        QCOMPARE(messages.Count(), 0);
    }

    // A bill billed to the patient whose charge still says "Bill Insurance Only" (as earlier
    // versions left it) would print the insurer's payment as what the family owes: that
    // statement is held back and named, the others print. A run whose ranges leave lines
    // out by choice is not checked.
    void statementThatDoesNotAddUpIsHeldBack()
    {
        BillVisit(QStringLiteral("KID"), 5001);
        BillVisit(QStringLiteral("LONE"), 5002);
        const QString file = Check(Claim("KID", 5001) + Claim("LONE", 5002), "100.00");
        TRemitPosting posting(Options(true));
        QCOMPARE(posting.Post835(file), TRemitPosting::TResult::Posted);
        m_fx.SetFields(*Data().Tran, "ITEM", {5001, 1}, {{"BILL_INS", true}});

        TMessageRecorder messages;
        const QStringList statement = Statement();
        QVERIFY(statement.contains(QStringLiteral("Account: LONE")));
        QVERIFY(!statement.contains(QStringLiteral("Account: HEAD")));
        QCOMPARE(After(statement, QStringLiteral("Balance Due")), Shown("8.00"));
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().type, mtWarning);
        QCOMPARE(messages.Last().text,
                 QStringLiteral("These statements were not printed: their lines do not add up "
                                "to what the account owes.\nHEAD HEAD, Ann: its lines add up to "
                                "%1, its bills billed to the patient to %2.")
                     .arg(Shown("-50.00"), Shown("8.00")));

        TPrintCustomStatementForm *form = OpenStatementWindow(false);
        QVERIFY(form);
        form->CheckBoxFamily->setChecked(true);
        form->MaskEditClient1->setText(QStringLiteral("HEAD"));
        form->MaskEditClient2->setText(QStringLiteral("HEAD"));
        form->MaskEditDate1->setText(QStringLiteral("07/01/2008"));
        QVERIFY(TextsOf(PreviewItemsOf(form)).contains(QStringLiteral("Account: HEAD")));
        QCOMPARE(messages.Count(), 1);
    }
};

QTEST_MAIN(TstRemitStatement)
#include "tst_remitstatement.moc"
