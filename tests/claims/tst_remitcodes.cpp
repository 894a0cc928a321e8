#include "remitpractice.h"
#include "remitwindow.h"

#include "billing/batchpayments.h"
#include "claims/claimsforms.h"
#include "claims/logform.h"
#include "claims/remitdefaults.h"
#include "claims/remitform.h"
#include "framework/maskedit.h"

#include <QCheckBox>
#include <QFile>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One check of the payer AETNA paying SMITH's bill 10025 (one line of 100.00): 60.00 paid,
// 40.00 written off.
const char *const Check =
    "ISA*00*          *00*          *ZZ*SENDER         *ZZ*RECEIVER       "
    "*240301*1200*^*00501*000000001*0*P*:~GS*HP*SENDER*RECEIVER*20240301*1200*1*X*005010X221A1~"
    "ST*835*0001~BPR*I*60.00*C*CHK************20240301~TRN*1*TRACE77*199999~"
    "DTM*405*20240301~N1*PR*AETNA~N1*PE*CLINIC*XX*123~LX*1~"
    "CLP*SMITHB10025*1*100*60.00**MC*CTRL1~NM1*QC*1*SMITH*A~"
    "SVC*HC:99213*100*60.00**1~DTM*472*20240215~CAS*CO*45*40.00~REF*6R*10025001~"
    "SE*14*0001~GE*1*1~IEA*1*000000001~";

} // namespace

// The codes a remittance posts under: what the window offers and what a run refuses.
class TstRemitCodes : public QObject
{
    Q_OBJECT

private:
    TBillingFixture m_fx;
    QTemporaryDir m_dir;

    // Plays the batch window's part: its questions are answered Yes.
    class TYesPrompts : public TBatchPaymentsPrompts
    {
    public:
        int Ask(const QString &) override { return mrYes; }
        void Warn(const QString &) override {}
    };

    void AddBill(qint64 number, const char *amount)
    {
        m_fx.Add(*m_fx.Form->Invoice, {{"INVOICE", number},
                                       {"PATIENT", "SMITH"},
                                       {"CLIENT", "SMITH"},
                                       {"CLIENTTYPE", "S"},
                                       {"EMPLOYEE", "DR1"},
                                       {"DATE", QDate(2024, 2, 15)},
                                       {"INS1_CODE", "AETNA"},
                                       {"CHARGES", Money(amount)},
                                       {"BALANCE", Money(amount)}});
        m_fx.Add(*m_fx.Form->Tran, {{"INVOICE", number},
                                    {"ITEM", 1},
                                    {"PATIENT", "SMITH"},
                                    {"CLIENT", "SMITH"},
                                    {"CLIENTTYPE", "S"},
                                    {"CODE", "99213"},
                                    {"CODE_TYPE", "CH"},
                                    {"AMOUNT", Money(amount)},
                                    {"UNITS", 1},
                                    {"EXTENDED", Money(amount)},
                                    {"EMPLOYEE", "DR1"},
                                    {"DATE", QDate(2024, 2, 15)}});
    }

    // The lines of a bill as "CODE AMOUNT", in stored order.
    QStringList Lines(qint64 bill)
    {
        TTable cursor;
        CloneTableSettings(cursor, *m_fx.Form->Tran);
        cursor.SetIndexName(QStringLiteral("ITEM"));
        cursor.Open();
        cursor.SetRange({bill}, {bill});
        QStringList lines;
        for (cursor.First(); !cursor.Eof(); cursor.Next())
            lines << cursor.FieldByName("CODE").AsString().trimmed() + u' '
                         + cursor.FieldByName("AMOUNT").AsMoney().ToString();
        return lines;
    }

    static void Type(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        CurrencyString = QStringLiteral("$");
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        m_fx.SecurityOff();
        RegisterClaimForms();
        AddRemitPatient(m_fx, "SMITH", {{"INS1_CODE", "AETNA"}});
        AddInsurer(m_fx, "AETNA", "Aetna", "99999");
        m_fx.AddCode("99213", "CH");
        m_fx.AddCode("IPAY", "IP", {{"INS1_PMT", true}});
        m_fx.AddCode("PPAY", "PP");
        m_fx.AddCode("WO", "WO");
        m_fx.AddCode("CRED", "CA");
        m_fx.AddCode("DD", "DD");
    }

    void cleanupTestCase() { m_fx.Stop(); }

    // The rule the window runs before a remittance: each code on file and of the type the
    // remittance posts it as, the box named when not.
    void codesOfTheirKind_data()
    {
        QTest::addColumn<QStringList>("codes"); // payment, adjustment, deductible
        QTest::addColumn<bool>("postAdjustments");
        QTest::addColumn<QString>("refusal"); // empty: the run may start
        const auto payment = [](const char *shown) {
            return QStringLiteral("Invalid billing code.\nPayment Code %1: enter the insurance "
                                  "payment code to post payments with, or set one up in Billing "
                                  "Codes (code type Insurance Payment).")
                .arg(QLatin1String(shown));
        };
        const auto adjustment = [](const char *shown) {
            return QStringLiteral("Invalid adjustment code.\nAdjustment Code %1: enter the "
                                  "write-off code to post adjustments with, or set one up in "
                                  "Billing Codes (code type Write-Off).")
                .arg(QLatin1String(shown));
        };
        const QString deductible = QStringLiteral(
            "Invalid deductible code.\nDeductible Code WO is not a deductible code: enter the "
            "deductible code to post the patient's share with, or set one up in Billing Codes "
            "(code type Deductible).");
        QTest::newRow("each of its kind") << QStringList{"IPAY", "WO", "DD"} << true << "";
        QTest::newRow("no deductible") << QStringList{"IPAY", "WO", ""} << true << "";
        QTest::newRow("deductible not on file, left to the run")
            << QStringList{"IPAY", "WO", "NODD"} << true << "";
        QTest::newRow("payment a patient payment")
            << QStringList{"PPAY", "WO", "DD"} << true
            << payment("PPAY is not an insurance payment code");
        QTest::newRow("payment a charge") << QStringList{"99213", "WO", ""} << true
                                          << payment("99213 is not an insurance payment code");
        QTest::newRow("payment a write-off") << QStringList{"WO", "WO", ""} << true
                                             << payment("WO is not an insurance payment code");
        QTest::newRow("payment not on file")
            << QStringList{"NONE", "WO", ""} << true << payment("NONE is not a billing code");
        QTest::newRow("payment empty") << QStringList{"", "WO", ""} << true << payment("is empty");
        QTest::newRow("adjustment a credit adjustment")
            << QStringList{"IPAY", "CRED", ""} << true
            << adjustment("CRED is not a write-off code");
        QTest::newRow("adjustment an insurance payment")
            << QStringList{"IPAY", "IPAY", ""} << true
            << adjustment("IPAY is not a write-off code");
        QTest::newRow("adjustment of another kind, adjustments not posted")
            << QStringList{"IPAY", "CRED", ""} << false << "";
        QTest::newRow("adjustment empty, adjustments not posted")
            << QStringList{"IPAY", "", ""} << false << "";
        QTest::newRow("deductible a write-off")
            << QStringList{"IPAY", "WO", "WO"} << true << deductible;
        QTest::newRow("deductible a write-off, adjustments not posted")
            << QStringList{"IPAY", "", "WO"} << false << deductible;
        QTest::newRow("payment first") << QStringList{"PPAY", "CRED", "WO"} << true
                                       << payment("PPAY is not an insurance payment code");
    }

    void codesOfTheirKind()
    {
        QFETCH(QStringList, codes);
        QFETCH(bool, postAdjustments);
        QFETCH(QString, refusal);
        const auto refused =
            RefuseRemitCodes(*m_fx.Form, {codes[0], codes[1], codes[2]}, postAdjustments);
        QCOMPARE(refused ? refused->FirstLine + u'\n' + refused->Detail : QString(), refusal);
    }

    // After a patient's batch payment the practice keeps a patient-payment code as the last
    // one used; the remittance window still offers an insurance payment code. A patient
    // payment code typed in is refused by name and nothing is posted; with the code offered
    // the insurer's money is posted as the insurer's.
    void insurersMoneyIsNeverAPatientsPayment()
    {
        AddBill(10025, "100");
        AddBill(10026, "50");
        {
            TYesPrompts prompts;
            TMessageRecorder messages;
            TBatchPayments batch(*m_fx.Form);
            batch.Prompts = &prompts;
            batch.FormSetup();
            batch.Header.Patient = QStringLiteral("SMITH");
            batch.Header.Payor = QStringLiteral("SMITH");
            batch.Header.CheckNo = QStringLiteral("301");
            batch.Header.Amount = QStringLiteral("10");
            batch.Header.PaymentCode = QStringLiteral("PPAY");
            batch.Header.WriteOffCode = QStringLiteral("WO");
            batch.Header.DeductibleCode = QStringLiteral("DD");
            const TBatchOutcome entered = batch.EnterGrid();
            QVERIFY2(entered.Done, qPrintable(entered.Message));
            QVERIFY(batch.TableInvoice->Locate(QStringLiteral("INVOICE"), {10026}));
            batch.SetBillAmounts(QStringLiteral("10"), QString(), QString());
            const TBatchOutcome posted = batch.PostDeposit(TPostKind::NewDeposit);
            QVERIFY2(posted.Done, qPrintable(posted.Message));
            QCOMPARE(messages.Count(), 0);
        }
        {
            TTable firm;
            CloneTableSettings(firm, *m_fx.Form->Firm);
            firm.Open();
            firm.First();
            QCOMPARE(firm.FieldByName("APPLY_PMT").AsString().trimmed(), QStringLiteral("PPAY"));
        }
        const QStringList patientPaid = Lines(10026);
        QCOMPARE(patientPaid.size(), 2);
        const int deposits = int(CountRows(*m_fx.Form->Deposit));

        const QString path = m_dir.filePath(QStringLiteral("aetna.835"));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(Check);
        }
        TMessageRecorder messages;
        OpenRemitForm();
        TRemitForm *window = ShownRemitForm();
        QVERIFY(window);
        const std::unique_ptr<TRemitForm> owner(window);
        QCOMPARE(window->MaskEditCode->text().trimmed(), QStringLiteral("IPAY"));
        QCOMPARE(window->MaskEditWO->text().trimmed(), QStringLiteral("WO"));

        Type(window->MaskEditCode, QStringLiteral("PPAY"));
        Type(window->EditFile, path);
        QCOMPARE(window->MaskEditCode->text().trimmed(), QStringLiteral("PPAY"));
        QTest::mouseClick(window->ButtonOK, Qt::LeftButton);
        QCOMPARE(Texts(messages),
                 QStringList{"Invalid billing code.\nPayment Code PPAY is not an insurance "
                             "payment code: enter the insurance payment code to post payments "
                             "with, or set one up in Billing Codes (code type Insurance "
                             "Payment)."});
        QCOMPARE(window->focusWidget(), window->MaskEditCode);
        QCOMPARE(Lines(10025), QStringList{"99213 100.00"});
        QCOMPARE(Lines(10026), patientPaid);
        QCOMPARE(int(CountRows(*m_fx.Form->Deposit)), deposits);
        QVERIFY(QFile::exists(path));

        messages.Clear();
        Type(window->MaskEditCode, QStringLiteral("IPAY"));
        QTest::mouseClick(window->ButtonOK, Qt::LeftButton);
        QCOMPARE(Texts(messages), QStringList());
        QStringList posted = Lines(10025);
        posted.sort();
        QCOMPARE(posted, (QStringList{"99213 100.00", "IPAY 60.00", "WO 40.00"}));
        QCOMPARE(int(CountRows(*m_fx.Form->Deposit)), deposits + 1);
        QVERIFY(QFile::exists(path + QStringLiteral(".RMT")));
        if (window->LogForm)
            window->LogForm->close();
    }
};

QTEST_MAIN(TstRemitCodes)
#include "tst_remitcodes.moc"
