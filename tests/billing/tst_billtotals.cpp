/*
 * Drives the billing window against the practice engine and compares its labels, running totals
 * and stored rows with sums worked out by hand. The tests share one fixture and one window
 * pointer: patients and codes are added once, while bills, lines and the patients' money are put
 * back before each test. A typical test opens a bill, sets its fields, posts lines, then reads the
 * labels or finishes the bill with BitBtnNewClick and reads the tables again. Some tests hold a
 * record in a second session to see that a failed finish leaves the stored amounts as they were.
 */
#include "billingfixture.h"

#include "framework/moneytext.h"

#include <QCheckBox>
#include <QLabel>
#include <QLocale>

// Totals, portions and finishing of a bill in the transaction entry window: what the
// window shows and what it writes into the bill, the family and the patient when the
// bill is finished.
class TstBillTotals : public QObject
{
    Q_OBJECT

private:
    // Started once and kept for the whole class, so rows a test adds stay in the tables until
    // something clears them. Options set through SetFirm also last beyond the test that set them.
    TBillingFixture m_fx;
    TBillingForm *m_window = nullptr;

    // Finds the label by its object name in the window, so renaming a label there breaks the tests
    // that ask for it here. The name must exist, as the result is used without a null check.
    QString Shown(const char *label) const
    {
        return m_window->findChild<QLabel *>(QLatin1String(label))->text();
    }

    // Reads the patient's row from the table and not from the open window, so it shows what was
    // really stored.
    QVariantMap Patient(const QString &code)
    {
        return m_fx.Row(*m_fx.Form->Patient, QStringLiteral("CODE"), {code});
    }

    QVariantMap Bill(qint64 number)
    {
        return m_fx.Row(*m_fx.Form->Invoice, QStringLiteral("INVOICE"), {number});
    }

    // The rows of a bill's lines with the code.
    QList<QVariantMap> Lines(qint64 bill, const QString &code)
    {
        // A cursor of its own, set up like the main form's line table, so that the index and range
        // chosen below do not move or narrow the one the main form holds.
        TTable lines;
        CloneTableSettings(lines, *m_fx.Form->Tran);
        lines.SetIndexName(QStringLiteral("INVOICE"));
        lines.Open();
        // The lower bound names the bill alone and the upper bound adds the last possible date, so
        // the range takes in the bill's lines whatever their date. The rows come back in date
        // order within the bill, which the tests rely on when they use charges[0], charges[1] and
        // so on.
        lines.SetRange({bill}, {bill, QDate(9999, 12, 31)});
        QList<QVariantMap> rows;
        for (lines.First(); !lines.Eof(); lines.Next()) {
            if (lines.FieldByName(QStringLiteral("CODE")).AsString().trimmed() != code)
                continue;
            QVariantMap row;
            // Keys are upper-cased and values kept as text, so callers ask for "ITEM_BAL" and
            // compare with strings such as "40.00".
            for (int i = 0; i < lines.FieldCount(); ++i)
                row.insert(lines.FieldDefs()[i].Name.toUpper(), lines.Fields(i).AsString());
            rows << row;
        }
        return rows;
    }

    // With no bill number the patient gets a new bill; with one, that stored bill is opened. The
    // window is kept in m_window for the other helpers, so Open has to come before SetBill and
    // Shown.
    void Open(const QString &patient = QStringLiteral("P1"), const QString &bill = {})
    {
        m_window = m_fx.Window();
        QVERIFY(m_fx.Open(m_window, patient, bill));
    }

    // Writes into the record the window is working on and does not post it. The values reach the
    // table when the bill is finished, which is why tests can set insurance or tax fields and then
    // go on posting lines.
    void SetBill(const QVariantMap &values)
    {
        TTable &bill = *m_window->TableInvoice;
        for (auto it = values.begin(); it != values.end(); ++it)
            bill.FieldByName(it.key()).SetValue(it.value());
    }

    // Payments are kept negative, so a balance is charges plus payments: 200 - 50 = 150 for P1 and
    // 40 - 20 = 20 for P2. P1 also carries the family's totals. They start at P1's own amounts and
    // leave out P2's 40, so tests judge them by how far they move and not as a sum over the
    // members.
    void ResetPatients()
    {
        m_fx.SetFields(*m_fx.Form->Patient, "CODE", {"P1"},
                       {{"CHARGES", Money("200")}, {"PAYMENTS", Money("-50")},
                        {"BALANCE", Money("150")}, {"FAMILY_FEE", Money("200")},
                        {"FAMILY_PAY", Money("-50")}, {"FAMILY_BAL", Money("150")}});
        m_fx.SetFields(*m_fx.Form->Patient, "CODE", {"P2"},
                       {{"CHARGES", Money("40")}, {"PAYMENTS", Money("-20")},
                        {"BALANCE", Money("20")}});
    }

private slots:
    void initTestCase()
    {
        // The expected texts are written with a dollar sign, a decimal point and two places.
        // Fixing the locale and the currency sign keeps them valid on a machine with other
        // settings.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        CurrencyString = QStringLiteral("$");
        // A skip in initTestCase makes Qt Test skip the test functions as well, so a machine
        // without the engine reports no failures.
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        m_fx.SetFirm({{"DS_SYNC_ID", 1}});
        TTable &patients = *m_fx.Form->Patient;
        m_fx.Add(patients, {{"CODE", "P1"}, {"LASTNAME", "Smith"}, {"FIRSTNAME", "John"},
                            {"CLIENTTYPE", "S"}, {"CLIENT", "P1"}, {"PROVIDER", "DR1"}});
        // P2 has P1 as its client. A bill for P2 therefore changes P2's own totals and the FAMILY_
        // totals on P1's row, which the tests with P2 check on both rows.
        m_fx.Add(patients, {{"CODE", "P2"}, {"LASTNAME", "Smith"}, {"FIRSTNAME", "Jane"},
                            {"CLIENTTYPE", "P"}, {"CLIENT", "P1"}, {"PROVIDER", "DR1"}});
        m_fx.AddCode("OV", "CH");
        m_fx.AddCode("TAXD", "CH", {{"TAXABLE", true}});
        m_fx.AddCode("IPAY", "IP");
        // The flags on these codes matter more than their types: INS1_PMT makes a payment mark the
        // primary insurance as paid, and PAT_STMT on STMT turns on billing the patient. IPAY and
        // PPAY go without a flag so that plain payments can be posted too.
        m_fx.AddCode("IPAY1", "IP", {{"INS1_PMT", true}});
        m_fx.AddCode("STMT", "PP", {{"PAT_STMT", true}});
        m_fx.AddCode("PPAY", "PP");
        m_fx.AddCode("DED", "DD");
        m_fx.AddCode("WO", "WO");
        m_fx.Add(*m_fx.Form->FeeSchedule, {{"FEE_CODE", "0"}, {"DESC", "Standard"}});
    }

    void cleanupTestCase() { m_fx.Stop(); }

    // Security goes off first because a test may have left restricted rights behind. Visits and
    // authorizations are not cleared here; a test that uses them clears them itself.
    void init()
    {
        m_fx.SecurityOff();
        m_fx.Clear(*m_fx.Form->Invoice);
        m_fx.Clear(*m_fx.Form->Tran);
        ResetPatients();
    }

    // Qt Test calls this after a failed test too, so a window left open by an early return does
    // not keep its bill and records held for the next test.
    void cleanup()
    {
        if (m_window)
            m_fx.Close(m_window);
    }

    void portions_data()
    {
        QTest::addColumn<QVariantMap>("bill");
        QTest::addColumn<QVariantList>("lines");
        QTest::addColumn<QString>("insurance");
        QTest::addColumn<QString>("patient");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QString>("charges");

        // One insurance level, billed and not yet paid, with no deductible. The rows below change
        // one thing at a time from this bill, which shows what moves the portions.
        const QVariantMap billed{{"INS1_CODE", "BCBS"}, {"INS1_BILL", true},
                                 {"DEDUCTIBLE", Money("0")}};
        // A line of 100 with 20 as the patient's share. On the plain bill that leaves 100 - 20 =
        // 80 for the insurance.
        const QVariantMap charge{{"CODE", "OV"}, {"AMOUNT", Money("100")},
                                 {"PAT_RESP", Money("20")}};
        QVariantMap deductible50 = billed;
        deductible50.insert("DEDUCTIBLE", Money("50"));
        QVariantMap deductible150 = billed;
        deductible150.insert("DEDUCTIBLE", Money("150"));
        QVariantMap paid = billed;
        paid.insert("INS1_PAID", true);

        QTest::newRow("co-pay") << billed << QVariantList{charge} << "$80.00" << "$20.00"
                                << "$100.00" << "100.00";
        // The deductible and the share are not added up: with 50 and 20 the patient owes the
        // larger, 50, and not 70.
        QTest::newRow("deductible above the co-pay")
            << deductible50 << QVariantList{charge} << "$50.00" << "$50.00" << "$100.00"
            << "100.00";
        // The patient's part stops at the line's amount. Of the 150, 100 is used up on this line
        // and 50 is left over, which portions() checks in DeductibleLeft.
        QTest::newRow("deductible above the line")
            << deductible150 << QVariantList{charge} << "$0.00" << "$100.00" << "$100.00"
            << "100.00";
        // A deductible posted as a line is added to the share, unlike the bill's own deductible
        // above: 20 + 30 = 50 for the patient. The charges stay at 100, because the line only
        // moves money from one payer to the other.
        QTest::newRow("deductible line")
            << billed
            << QVariantList{charge, QVariantMap{{"CODE", "DED"}, {"AMOUNT", Money("30")}}}
            << "$50.00" << "$50.00" << "$100.00" << "100.00";
        // A write-off lowers the charges to 100 - 25 = 75. The patient's 20 is untouched, so the
        // insurance side bears the whole cut: 75 - 20 = 55.
        QTest::newRow("write-off")
            << billed
            << QVariantList{charge, QVariantMap{{"CODE", "WO"}, {"AMOUNT", Money("25")}}}
            << "$55.00" << "$20.00" << "$75.00" << "75.00";
        // With no insurance level billed there is nobody to share with, so the full 100 falls to
        // the patient and PAT_RESP plays no part. The next row expects the same once the billed
        // level has paid.
        QTest::newRow("no level billed") << QVariantMap{} << QVariantList{charge} << "$0.00"
                                         << "$100.00" << "$100.00" << "100.00";
        QTest::newRow("every billed level paid") << paid << QVariantList{charge} << "$0.00"
                                                 << "$100.00" << "$100.00" << "100.00";
    }

    void portions()
    {
        QFETCH(QVariantMap, bill);
        QFETCH(QVariantList, lines);
        QFETCH(QString, insurance);
        QFETCH(QString, patient);
        QFETCH(QString, balance);
        QFETCH(QString, charges);
        Open();
        SetBill(bill);
        for (const QVariant &line : lines)
            QVERIFY(m_fx.Post(m_window, line.toMap()));
        QCOMPARE(Shown("LabelInsuranceResp"), insurance);
        QCOMPARE(Shown("LabelPatientResp"), patient);
        QCOMPARE(Shown("LabelBillBalance"), balance);
        QCOMPARE(m_window->BillCharges.ToString(), charges);
        // Holds for the rows with a DED or WO line as well: neither kind counts as a payment.
        QCOMPARE(m_window->BillPayments.ToString(), QStringLiteral("0.00"));
        if (QByteArray(QTest::currentDataTag()) == "deductible above the line")
            QCOMPARE(m_window->DeductibleLeft.ToString(), QStringLiteral("50.00"));
        // The balances beside the bill: the patient's other bills plus this one.
        QCOMPARE(Shown("LabelPatientBalance"), MoneyText(*TMoney::Parse("150")
                                                         + *TMoney::Parse(charges)));
    }

    void itemBalancesAndNumbers()
    {
        // Set before Open, because the window takes its check box from this option when it opens.
        m_fx.SetFirm({{"SHOW_ITEMS", true}});
        Open();
        QVERIFY(m_window->CheckBoxShowItems->isChecked());
        // The dates run from July 1 to July 3 for the three charges, which fixes their order in
        // Lines(): the posted one first, then the two added from outside.
        QVERIFY(m_fx.Post(m_window, {{"CODE", "OV"}, {"AMOUNT", Money("100")},
                                     {"DATE", QDate(2008, 7, 1)}}));
        QVERIFY(m_fx.Post(m_window, {{"CODE", "IPAY"}, {"AMOUNT", Money("60")}, {"ITEM", 1},
                                     {"DATE", QDate(2008, 7, 10)}}));
        // Another writer's lines without an item.
        for (int n = 0; n < 2; ++n)
            m_fx.Add(*m_fx.Form->Tran, {{"INVOICE", m_window->BillNumber}, {"ITEM", 0},
                                        {"PATIENT", "P1"}, {"CODE", "OV"},
                                        {"CODE_TYPE", "CH"}, {"AMOUNT", Money("5")},
                                        {"UNITS", 1}, {"EXTENDED", Money("5")},
                                        {"DATE", QDate(2008, 7, 2 + n)}});
        // The two extra lines went straight into the table and not through the window, so the
        // recount is asked for by hand. It also gives lines with item 0 the next free numbers,
        // here 2 and 3 after the posted item 1.
        m_window->CalcBillTotals();
        const QList<QVariantMap> charges = Lines(m_window->BillNumber, "OV");
        QCOMPARE(charges.size(), 3);
        // The balance of an item stands on its last line. Item 1 ends with the payment of July 10,
        // so the charge stays blank and the payment shows 100 - 60 = 40; items 2 and 3 have no
        // payment and carry their own 5.
        QCOMPARE(charges[0].value("ITEM_BAL").toString(), QString());
        QCOMPARE(charges[1].value("ITEM").toString(), QStringLiteral("2"));
        QCOMPARE(charges[2].value("ITEM").toString(), QStringLiteral("3"));
        QCOMPARE(charges[1].value("ITEM_BAL").toString(), QStringLiteral("5.00"));
        const QList<QVariantMap> payments = Lines(m_window->BillNumber, "IPAY");
        QCOMPARE(payments[0].value("ITEM_BAL").toString(), QStringLiteral("40.00"));
        QCOMPARE(m_window->BillCharges.ToString(), QStringLiteral("110.00"));
        // The firm's options are not reset by init, so this one is turned off again for the tests
        // that follow.
        m_fx.SetFirm({{"SHOW_ITEMS", false}});
    }

    void finishingWritesTaxAndBalances()
    {
        Open();
        SetBill({{"TAX_RATE", QVariant::fromValue(*TDecimal::Parse("8.25", 3))}});
        QVERIFY(m_fx.Post(m_window, {{"CODE", "TAXD"}, {"AMOUNT", Money("60")}}));
        QVERIFY(m_fx.Post(m_window, {{"CODE", "TAXD"}, {"AMOUNT", Money("40")}}));
        QCOMPARE(Shown("LabelTax"), QStringLiteral("$8.25"));
        // Taken before finishing, since the window has no open bill afterwards and the rows are
        // looked up by this number.
        const qint64 number = m_window->BillNumber;
        m_window->BitBtnNewClick();
        QVERIFY(!m_window->BillOpen());

        const QVariantMap bill = Bill(number);
        QCOMPARE(bill.value("TAX").toString(), QStringLiteral("8.25"));
        // The bill keeps its charges without tax: 60 + 40 = 100, and 8.25 percent of that is 8.25.
        // The balance includes both, 108.25.
        QCOMPARE(bill.value("CHARGES").toString(), QStringLiteral("100.00"));
        QCOMPARE(bill.value("BALANCE").toString(), QStringLiteral("108.25"));
        const QList<QVariantMap> tax = Lines(number, "TAX");
        // The tax is worked out for the bill as a whole and stored as one line, although two
        // taxable lines were posted.
        QCOMPARE(tax.size(), 1);
        QCOMPARE(tax[0].value("DESC").toString(), QStringLiteral("Sales Tax"));
        QCOMPARE(tax[0].value("TAXFLAG").toString(), QStringLiteral("Y"));
        QCOMPARE(tax[0].value("UNITS").toDouble(), 1.0);
        QCOMPARE(tax[0].value("AMOUNT").toString(), QStringLiteral("8.25"));
        QCOMPARE(tax[0].value("EXTENDED").toString(), QStringLiteral("8.25"));
        const QVariantMap p1 = Patient("P1");
        // The patient's charges do include the tax: 200 + 100 + 8.25 = 308.25. With the payments
        // of -50 unchanged, the balance is 258.25, and the family totals on the same row move by
        // the same amount.
        QCOMPARE(p1.value("CHARGES").toString(), QStringLiteral("308.25"));
        QCOMPARE(p1.value("PAYMENTS").toString(), QStringLiteral("-50.00"));
        QCOMPARE(p1.value("BALANCE").toString(), QStringLiteral("258.25"));
        QCOMPARE(p1.value("FAMILY_FEE").toString(), QStringLiteral("308.25"));
        QCOMPARE(p1.value("FAMILY_PAY").toString(), QStringLiteral("-50.00"));
        QCOMPARE(p1.value("FAMILY_BAL").toString(), QStringLiteral("258.25"));

        // Opened again, the tax line is not among the lines, and the balances stay.
        QVERIFY(m_fx.Open(m_window, "P1", QString::number(number)));
        QCOMPARE(m_window->TableTran->RecordCount(), 2);
        // Finishing an unchanged bill must add nothing. If the finish added the full amount
        // instead of the difference, the charges would rise by another 108.25.
        m_window->BitBtnNewClick();
        QCOMPARE(Patient("P1").value("CHARGES").toString(), QStringLiteral("308.25"));
    }

    void staleTaxLines_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::addColumn<int>("taxLines");
        QTest::addColumn<QString>("tax");
        QTest::newRow("rate 0: none left") << "0" << 0 << "0.00";
        QTest::newRow("rate 8.25: one left") << "8.25" << 1 << "8.25";
    }

    void staleTaxLines()
    {
        QFETCH(QString, rate);
        QFETCH(int, taxLines);
        QFETCH(QString, tax);
        // The bill and its lines go straight into the tables, so the test can start from a state
        // with two tax lines on one bill.
        m_fx.Add(*m_fx.Form->Invoice, {{"INVOICE", 800}, {"PATIENT", "P1"}, {"CLIENT", "P1"},
                                       {"CLIENTTYPE", "S"}, {"EMPLOYEE", "DR1"},
                                       {"DATE", QDate(2008, 7, 1)},
                                       {"TAX_RATE", QVariant::fromValue(*TDecimal::Parse(rate, 3))}});
        m_fx.Add(*m_fx.Form->Tran, {{"INVOICE", 800}, {"ITEM", 1}, {"PATIENT", "P1"},
                                    {"CODE", "TAXD"}, {"CODE_TYPE", "CH"}, {"TAXABLE", true},
                                    {"AMOUNT", Money("100")}, {"UNITS", 1},
                                    {"EXTENDED", Money("100")}, {"DATE", QDate(2008, 7, 1)}});
        // Two tax lines of 3 each, an amount that fits neither rate. A result of 3 or 6 would show
        // that an old line was kept or added up instead of worked out again from the taxable 100.
        for (int n = 0; n < 2; ++n)
            m_fx.Add(*m_fx.Form->Tran, {{"INVOICE", 800}, {"PATIENT", "P1"}, {"CODE", "TAX"},
                                        {"TAXFLAG", "Y"}, {"AMOUNT", Money("3")}, {"UNITS", 1},
                                        {"EXTENDED", Money("3")}, {"DATE", QDate(2008, 7, 1)}});
        Open("P1", "800");
        m_window->BitBtnNewClick();
        const QList<QVariantMap> lines = Lines(800, "TAX");
        QCOMPARE(lines.size(), taxLines);
        // At rate 0 there is no line to look at, and reading lines[0] from an empty list is not
        // allowed.
        if (taxLines == 1)
            QCOMPARE(lines[0].value("AMOUNT").toString(), tax);
        QCOMPARE(Bill(800).value("TAX").toString(), tax);
    }

    void anEmptiedBillIsDeletedAndItsVisitSetBack()
    {
        m_fx.Clear(*m_fx.Form->Visit);
        // The stored bill already has charges of 50, and P1's 200 is taken to include them.
        // Removing the bill must bring the patient and the family down to 150.
        m_fx.Add(*m_fx.Form->Invoice, {{"INVOICE", 900}, {"PATIENT", "P1"}, {"CLIENT", "P1"},
                                       {"CLIENTTYPE", "S"}, {"EMPLOYEE", "DR1"}, {"VISIT", 17},
                                       {"DATE", QDate(2008, 7, 1)}, {"CHARGES", Money("50")}});
        m_fx.Add(*m_fx.Form->Tran, {{"INVOICE", 900}, {"ITEM", 1}, {"PATIENT", "P1"},
                                    {"CODE", "OV"}, {"CODE_TYPE", "CH"},
                                    {"AMOUNT", Money("50")}, {"UNITS", 1},
                                    {"EXTENDED", Money("50")}, {"DATE", QDate(2008, 7, 1)}});
        m_fx.Add(*m_fx.Form->Visit, {{"VISIT", 17}, {"PATIENT", "P1"}, {"INVOICE", 900},
                                     {"BILL_STAT", "B"}});
        Open("P1", "900");
        QCOMPARE(m_window->VisitNo, 17);
        m_window->TableTran->First();
        // Deletes the only line through the window's own table, which leaves the open bill without
        // lines when it is finished.
        m_window->TableTran->Delete();
        m_window->BitBtnNewClick();
        // An empty map means that no row has this number any more. The visit must not keep
        // pointing at it, so its INVOICE is blank and its status goes from B to L.
        QVERIFY(Bill(900).isEmpty());
        const QVariantMap visit = m_fx.Row(*m_fx.Form->Visit, "VISIT", {17, "P1"});
        QCOMPARE(visit.value("INVOICE").toString(), QString());
        QCOMPARE(visit.value("BILL_STAT").toString(), QStringLiteral("L"));
        QCOMPARE(Patient("P1").value("CHARGES").toString(), QStringLiteral("150.00"));
        QCOMPARE(Patient("P1").value("FAMILY_FEE").toString(), QStringLiteral("150.00"));
    }

    void paidFlags_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("ins1Paid");
        QTest::addColumn<QString>("billPatient");
        QTest::newRow("primary payment") << QStringList{"IPAY1"} << "True" << "False";
        QTest::newRow("with the statement flag") << QStringList{"IPAY1", "STMT"} << "True"
                                                 << "True";
    }

    void paidFlags()
    {
        QFETCH(QStringList, codes);
        QFETCH(QString, ins1Paid);
        QFETCH(QString, billPatient);
        Open();
        // BILL_PAT starts as false so that a later "True" can only come from the finish. The
        // payment with INS1_PMT sets INS1_PAID but leaves BILL_PAT alone; it takes the STMT line
        // to turn that on.
        SetBill({{"INS1_CODE", "BCBS"}, {"INS1_BILL", true}, {"BILL_PAT", false}});
        QVERIFY(m_fx.Post(m_window, {{"CODE", "OV"}, {"AMOUNT", Money("100")}}));
        for (const QString &code : codes)
            QVERIFY(m_fx.Post(m_window, {{"CODE", code}, {"AMOUNT", Money("10")}}));
        const qint64 number = m_window->BillNumber;
        m_window->BitBtnNewClick();
        QCOMPARE(Bill(number).value("INS1_PAID").toString(), ins1Paid);
        QCOMPARE(Bill(number).value("BILL_PAT").toString(), billPatient);
    }

    void aNewBillCountsOneVisitOnThePrimaryAuthorization()
    {
        m_fx.Clear(*m_fx.Form->Authorization);
        // One of two visits is used, so this bill's visit makes it 2 of 2 and the finish reports
        // the authorization as expired.
        m_fx.Add(*m_fx.Form->Authorization, {{"PATIENT", "P1"}, {"NUMBER", "A1"},
                                             {"ACTIVE", true}, {"MAX_VISITS", 2},
                                             {"VISITS", 1}});
        m_fx.Add(*m_fx.Form->Authorization, {{"PATIENT", "P1"}, {"NUMBER", "A2"},
                                             {"ACTIVE", true}, {"VISITS", 0}});
        Open();
        // The lower-case "a1" must still find the authorization A1. A2 stands in the second place
        // and must stay at 0 visits, as the count goes to the primary one alone.
        SetBill({{"INS1_PRIOR", "a1"}, {"INS2_PRIOR", "A2"}});
        QVERIFY(m_fx.Post(m_window, {{"CODE", "OV"}, {"AMOUNT", Money("100")}}));
        TMessageRecorder messages;
        m_window->BitBtnNewClick();
        QCOMPARE(messages.Last().text, QStringLiteral("Primary insurance authorization expired."));
        const auto authorization = [this](const char *number) {
            return m_fx.Row(*m_fx.Form->Authorization, "NUMBER", {"P1", number, true});
        };
        QCOMPARE(authorization("A1").value("VISITS").toString(), QStringLiteral("2"));
        QCOMPARE(authorization("A1").value("FEES").toString(), QStringLiteral("100.00"));
        QCOMPARE(authorization("A2").value("VISITS").toString(), QStringLiteral("0"));
    }

    // The finish is one transaction: a held visit writes nothing of it.
    void aHeldVisitWritesNothingOfTheFinish()
    {
        m_fx.Clear(*m_fx.Form->Visit);
        m_fx.Add(*m_fx.Form->Visit, {{"VISIT", 17}, {"PATIENT", "P1"}});
        Open();
        // Ties the new bill to the visit directly, so that the finish has to write the visit's
        // row.
        m_window->VisitNo = 17;
        QVERIFY(m_fx.Post(m_window, {{"CODE", "OV"}, {"AMOUNT", Money("100")}}));
        const qint64 number = m_window->BillNumber;
        auto other = m_fx.OtherSession(QStringLiteral("FRONTDESK"));
        auto visit = m_fx.OtherCursor(*other, *m_fx.Form->Visit, QStringLiteral("VISIT"));
        QVERIFY(visit->FindKey({17, QStringLiteral("P1")}));
        // Edit in the other session locks the visit's record until Cancel. The finish then cannot
        // write it, and its one message must name the session that holds it.
        visit->Edit();

        TMessageRecorder messages;
        QVERIFY_THROWS_EXCEPTION(EAbort, m_window->BitBtnNewClick());
        QCOMPARE(messages.Count(), 1);
        QVERIFY(messages.Last().text.contains(QStringLiteral("FRONTDESK")));
        QVERIFY(m_window->BillOpen());
        // The stored row still shows 0.00, although the window has a line of 100 on the open bill.
        QCOMPARE(Bill(number).value("CHARGES").toString(), QStringLiteral("0.00"));
        QCOMPARE(Patient("P1").value("CHARGES").toString(), QStringLiteral("200.00"));
        QCOMPARE(Patient("P1").value("FAMILY_FEE").toString(), QStringLiteral("200.00"));
        // The bill and the family stay held for the next try.
        auto bills = m_fx.OtherCursor(*other, *m_fx.Form->Invoice, QStringLiteral("INVOICE"));
        QVERIFY(bills->FindKey({number}));
        QVERIFY_THROWS_EXCEPTION(ERecordLocked, bills->Edit());

        // Cancel frees the visit without changing it. The second try then succeeds from the same
        // window, and P1 ends at 200 + 100 = 300; a leftover from the first try would give 400.
        visit->Cancel();
        m_window->BitBtnNewClick();
        QVERIFY(!m_window->BillOpen());
        QCOMPARE(Bill(number).value("CHARGES").toString(), QStringLiteral("100.00"));
        QCOMPARE(Patient("P1").value("CHARGES").toString(), QStringLiteral("300.00"));
        const QVariantMap stored = m_fx.Row(*m_fx.Form->Visit, "VISIT", {17, "P1"});
        QCOMPARE(stored.value("INVOICE").toString(), QString::number(number));
        QCOMPARE(stored.value("BILL_STAT").toString(), QStringLiteral("B"));
    }

    // A failure at the last step of the finish takes back the bill, the family and the
    // patient written before it; the next try counts the bill once.
    void aHeldAuthorizationTakesBackTheWholeFinish()
    {
        m_fx.Clear(*m_fx.Form->Authorization);
        m_fx.Add(*m_fx.Form->Authorization, {{"PATIENT", "P2"}, {"NUMBER", "A9"},
                                             {"ACTIVE", true}, {"VISITS", 0}});
        // The bill is for P2, so three rows are at stake besides the held one: the bill, P2 and
        // the family totals on P1.
        Open("P2");
        SetBill({{"INS1_PRIOR", "A9"}});
        QVERIFY(m_fx.Post(m_window, {{"CODE", "OV"}, {"AMOUNT", Money("100")}}));
        const qint64 number = m_window->BillNumber;
        auto other = m_fx.OtherSession(QStringLiteral("FRONTDESK"));
        auto held = m_fx.OtherCursor(*other, *m_fx.Form->Authorization, QStringLiteral("NUMBER"));
        QVERIFY(held->FindKey({QStringLiteral("P2"), QStringLiteral("A9"), true}));
        held->Edit();

        TMessageRecorder messages;
        QVERIFY_THROWS_EXCEPTION(EAbort, m_window->BitBtnNewClick());
        QCOMPARE(messages.Count(), 1);
        QVERIFY(m_window->BillOpen());
        QCOMPARE(Bill(number).value("CHARGES").toString(), QStringLiteral("0.00"));
        QCOMPARE(Patient("P2").value("CHARGES").toString(), QStringLiteral("40.00"));
        QCOMPARE(Patient("P1").value("FAMILY_FEE").toString(), QStringLiteral("200.00"));
        QCOMPARE(Shown("LabelBillBalance"), QStringLiteral("$100.00"));
        // What was typed on the bill and not stored yet is still there.
        QCOMPARE(m_window->TableInvoice->FieldByName(QStringLiteral("INS1_PRIOR")).AsString().trimmed(),
                 QStringLiteral("A9"));

        held->Cancel();
        m_window->BitBtnNewClick();
        QVERIFY(!m_window->BillOpen());
        QCOMPARE(Bill(number).value("CHARGES").toString(), QStringLiteral("100.00"));
        // The second try counts the 100 once: 40 + 100 = 140, and with payments of -20 the balance
        // is 120. The authorization stands at 1 visit and not 2, so the failed try left no count
        // behind.
        QCOMPARE(Patient("P2").value("CHARGES").toString(), QStringLiteral("140.00"));
        QCOMPARE(Patient("P2").value("BALANCE").toString(), QStringLiteral("120.00"));
        QCOMPARE(Patient("P1").value("FAMILY_FEE").toString(), QStringLiteral("300.00"));
        QCOMPARE(m_fx.Row(*m_fx.Form->Authorization, "NUMBER", {"P2", "A9", true})
                     .value("VISITS")
                     .toString(),
                 QStringLiteral("1"));
    }

    void anotherWritersChangeToThePatientIsKept()
    {
        Open("P2");
        QVERIFY(m_fx.Post(m_window, {{"CODE", "OV"}, {"AMOUNT", Money("100")}}));
        QVERIFY(m_fx.Post(m_window, {{"CODE", "PPAY"}, {"AMOUNT", Money("30")}}));
        auto other = m_fx.OtherSession(QStringLiteral("WS2"));
        auto patient = m_fx.OtherCursor(*other, *m_fx.Form->Patient, QStringLiteral("CODE"));
        QVERIFY(patient->FindKey({QStringLiteral("P2")}));
        patient->Edit();
        // Changes PAYMENTS from -20 to -30 while the bill is open and leaves BALANCE at 20. The
        // two no longer agree, which lets the test tell how the finish arrives at the new balance.
        patient->FieldByName(QStringLiteral("PAYMENTS")).SetValue(Money("-30"));
        patient->Post();
        m_window->BitBtnNewClick();
        const QVariantMap p2 = Patient("P2");
        QCOMPARE(p2.value("CHARGES").toString(), QStringLiteral("140.00"));
        // The bill's 30 is added to the row as it is now: -30 - 30 = -60, where a copy read at
        // opening would give -50. The balance is worked out again as 140 - 60 = 80; adding the
        // bill's 70 to the stored 20 would give 90.
        QCOMPARE(p2.value("PAYMENTS").toString(), QStringLiteral("-60.00"));
        QCOMPARE(p2.value("BALANCE").toString(), QStringLiteral("80.00"));
        const QVariantMap p1 = Patient("P1");
        QCOMPARE(p1.value("FAMILY_FEE").toString(), QStringLiteral("300.00"));
        // The family total moves by the bill's payment alone, -50 - 30 = -80. The other session's
        // change was made on P2's row and does not reach it.
        QCOMPARE(p1.value("FAMILY_PAY").toString(), QStringLiteral("-80.00"));
    }

    void anAuditedFinishRecordsTheChangedTotals()
    {
        // The bill exists with zero totals beforehand, so the finish changes CHARGES and BALANCE
        // from 0 to 100 and has something to record.
        m_fx.Add(*m_fx.Form->Invoice, {{"INVOICE", 700}, {"PATIENT", "P1"}, {"CLIENT", "P1"},
                                       {"CLIENTTYPE", "S"}, {"EMPLOYEE", "DR1"},
                                       {"DATE", QDate(2008, 7, 1)}, {"CHARGES", Money("0")},
                                       {"BALANCE", Money("0")}});
        m_fx.SetRights({6, 13, 14, 15, 124});
        Open("P1", "700");
        QVERIFY(m_fx.Post(m_window, {{"CODE", "OV"}, {"AMOUNT", Money("100")}}));
        m_window->BitBtnNewClick();
        const QString audit = Bill(700).value("AUDIT").toString();
        // Looks at the last entry in the audit text, since earlier ones may mention the same
        // words.
        const qsizetype changed = audit.lastIndexOf(QStringLiteral("Changed: "));
        QVERIFY(changed >= 0);
        const QString entry = audit.mid(changed);
        const qsizetype heading = entry.indexOf(QStringLiteral("(Billing)"));
        QVERIFY(heading > 0);
        // indexOf gives -1 for a name that is missing, so this one comparison fails both when the
        // field is absent and when it stands before the heading.
        QVERIFY(entry.indexOf(QStringLiteral("CHARGES")) > heading);
        QVERIFY(entry.indexOf(QStringLiteral("BALANCE")) > heading);
    }
};

// The class is declared in a .cpp file, so the moc output has to be included after it; without
// that the Q_OBJECT code would not link.
QTEST_MAIN(TstBillTotals)
#include "tst_billtotals.moc"
