/*
 * Checks what a billing code brings to a bill line: fee, co-pay, claim data, diagnosis pointer
 * and, for a compound code, the lines that take its place. Patients, schedules and codes are set
 * up once in initTestCase and shared, while init empties the lines and fee rows so that each test
 * adds the fees it needs. Most tests open a billing window for a patient, write the code into its
 * line table, call SetCodeDefaults or PostLine and read back the result. The last one takes the
 * same posting rules through TBillPosting without a window.
 */
#include "billingfixture.h"

#include "billing/billposting.h"
#include "billing/linedefaults.h"

// A line's defaults from its billing code and the patient's fee schedule, and compound
// codes replaced by their components.
class TstLineDefaults : public QObject
{
    Q_OBJECT

private:
    TBillingFixture m_fx;
    // The window of the running test. It is kept as a member so that cleanup can close it even
    // when a failed check leaves the test early.
    TBillingForm *m_window = nullptr;

    // Stores a code flagged as compound, with its parts in fields numbered from 1: code A below
    // gets CODE1 = B, UNITS1 = 2, CODE2 = C and UNITS2 = 7. An empty list gives a compound code
    // without parts, which one test relies on.
    void AddCompound(const QString &code, const QList<QPair<QString, int>> &components)
    {
        QVariantMap values{{"COMPOUND", true}};
        for (int n = 0; n < components.size(); ++n) {
            values.insert(QStringLiteral("CODE%1").arg(n + 1), components[n].first);
            values.insert(QStringLiteral("UNITS%1").arg(n + 1), components[n].second);
        }
        m_fx.AddCode(code, "CH", values);
    }

    // The bill's lines in item order, as "CODE/UNITS".
    QStringList PostedLines() { return PostedLines(m_window->BillNumber); }
    QStringList PostedLines(qint64 bill)
    {
        // A table object of its own with the settings of Tran, so reading the lines does not move
        // the cursor or change the index and range the billing window works with.
        TTable lines;
        CloneTableSettings(lines, *m_fx.Form->Tran);
        lines.SetIndexName(QStringLiteral("ITEM"));
        lines.Open();
        // The index runs by bill and then item. The lower bound names the bill alone and the upper
        // one adds a very high item number, so for bill 12 the range goes from its first item up
        // to (12, 999999999).
        lines.SetRange({bill}, {bill, 999999999});
        QStringList posted;
        // Going through a double drops trailing zeros, so two units read as "B/2" and not
        // "B/2.00", the form the expected lists use.
        for (lines.First(); !lines.Eof(); lines.Next())
            posted << lines.FieldByName(QStringLiteral("CODE")).AsString().trimmed() + u'/'
                          + QString::number(
                              lines.FieldByName(QStringLiteral("UNITS")).AsDecimal().ToDouble());
        return posted;
    }

    // Enters a code on a new line of the grid the way the grid does when its code column
    // is left, and posts the line.
    void EnterCode(const QString &code)
    {
        TTable &line = *m_window->TableTran;
        // A line already being entered is used as it stands; Append is needed only when the table
        // is merely browsing, for instance after the previous line was posted.
        if (line.State() == TDataSetState::Browse)
            line.Append();
        line.FieldByName(QStringLiteral("CODE")).SetAsString(code);
        // Writing to the field does not pass through the grid, so the defaults have to be asked
        // for here before the line is posted.
        m_window->SetCodeDefaults();
        QVERIFY(m_window->PostLine());
    }

private slots:
    void initTestCase()
    {
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        m_fx.SetFirm({{"DS_SYNC_ID", 1}});
        TTable &patients = *m_fx.Form->Patient;
        m_fx.Add(patients, {{"CODE", "P1"}, {"LASTNAME", "Smith"}, {"CLIENTTYPE", "S"},
                            {"CLIENT", "P1"}, {"PROVIDER", "DR1"}, {"FEE_CODE", "S1"}});
        // P9 names a fee schedule, NOPE, that is never added, which leads to the fallback on
        // schedule 0.
        m_fx.Add(patients, {{"CODE", "P9"}, {"LASTNAME", "Nobody"}, {"CLIENTTYPE", "S"},
                            {"CLIENT", "P9"}, {"PROVIDER", "DR1"}, {"FEE_CODE", "NOPE"}});
        m_fx.Add(*m_fx.Form->FeeSchedule, {{"FEE_CODE", "0"}, {"DESC", "Standard"}});
        m_fx.Add(*m_fx.Form->FeeSchedule, {{"FEE_CODE", "S1"}, {"DESC", "Plan"}});
        // The modifier AA is there to be overruled: the fee rows carry ZZ, while place of service
        // and notes exist on the code alone.
        m_fx.AddCode("PLAIN", "CH", {{"NOTES", "code note"}, {"MED_POS", "11"}, {"MOD1", "AA"}});
        for (const char *code : {"B", "D", "E"})
            m_fx.AddCode(code, "CH");
        AddCompound("A", {{"B", 2}, {"C", 7}});
        AddCompound("C", {{"D", 3}, {"E", 1}});
        // Nested codes that reach the size limit quickly: M4 stands for 4 lines, M20 for 5 x 4 =
        // 20, BIG for 5 x 20 = 100, and BIG101 adds one more.
        AddCompound("M4", {{"PLAIN", 1}, {"PLAIN", 1}, {"PLAIN", 1}, {"PLAIN", 1}});
        AddCompound("M20", {{"M4", 1}, {"M4", 1}, {"M4", 1}, {"M4", 1}, {"M4", 1}});
        AddCompound("BIG", {{"M20", 1}, {"M20", 1}, {"M20", 1}, {"M20", 1}, {"M20", 1}});
        AddCompound("BIG101", {{"BIG", 1}, {"PLAIN", 1}});
        // GONE is never added as a code. It stands between two good components so the test can see
        // what happens before and after it.
        AddCompound("HOLE", {{"B", 1}, {"GONE", 1}, {"D", 1}});
        AddCompound("SELF", {{"SELF", 1}});
        AddCompound("EMPTY", {});
    }

    void cleanupTestCase() { m_fx.Stop(); }

    void init()
    {
        m_fx.SecurityOff();
        m_fx.Clear(*m_fx.Form->Tran);
        m_fx.Clear(*m_fx.Form->FeeDetail);
    }

    void cleanup()
    {
        if (m_window)
            m_fx.Close(m_window);
    }

    void feesAndCoPays_data()
    {
        QTest::addColumn<QVariantMap>("feeRow");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("coPay");

        // 20 percent of the 80.00 fee is 16.00.
        QTest::newRow("percent of the fee")
            << QVariantMap{{"AMOUNT", Money("80")}, {"PERCENT", Money("20")}} << "80.00"
            << "16.00";
        // With COPAY_BASE set the same 20 percent is taken from the allowed 65.00, giving 13.00,
        // while the line is still billed at 80.00.
        QTest::newRow("percent of the allowed")
            << QVariantMap{{"AMOUNT", Money("80")}, {"PERCENT", Money("20")},
                           {"COPAY_BASE", true}, {"ALLOWED", Money("65")}}
            << "80.00" << "13.00";
        // A fixed CO_PAY goes before the percentage, which would have given 16.00.
        QTest::newRow("fixed co-pay")
            << QVariantMap{{"AMOUNT", Money("80")}, {"PERCENT", Money("20")},
                           {"CO_PAY", Money("15")}}
            << "80.00" << "15.00";
        // The fixed 15.00 is dropped when the fee is zero, so the patient never owes a share of
        // nothing.
        QTest::newRow("no fee, no co-pay")
            << QVariantMap{{"AMOUNT", Money("0")}, {"CO_PAY", Money("15")}} << "0.00" << "0.00";
        // 10 percent of 0.25 is 0.025, exactly between two cents; it goes to the even one, 0.02,
        // where ordinary rounding up would give 0.03.
        QTest::newRow("half a cent to even")
            << QVariantMap{{"AMOUNT", Money("0.25")}, {"PERCENT", Money("10")}} << "0.25"
            << "0.02";
    }

    void feesAndCoPays()
    {
        QFETCH(QVariantMap, feeRow);
        QFETCH(QString, amount);
        QFETCH(QString, coPay);
        QVariantMap row{{"BILL_CODE", "PLAIN"}, {"FEE_CODE", "S1"}, {"MOD1", "ZZ"}};
        // The values of the data row are laid over the common ones, so each case states only the
        // fee fields it is about.
        row.insert(feeRow);
        m_fx.Add(*m_fx.Form->FeeDetail, row);
        TMoney fee;
        TMoney patientShare;
        // The calculation is first checked alone and then again through the window, so a failure
        // shows whether the sum or its transfer to the line is wrong.
        GetCodeFee(QStringLiteral("PLAIN"), QStringLiteral("S1"), fee, patientShare);
        QCOMPARE(fee.ToString(), amount);
        QCOMPARE(patientShare.ToString(), coPay);

        m_window = m_fx.Window();
        QVERIFY(m_fx.Open(m_window, QStringLiteral("P1")));
        TTable &line = *m_window->TableTran;
        // No Append here: the opened window already stands on a line that accepts values.
        line.FieldByName(QStringLiteral("CODE")).SetAsString(QStringLiteral("PLAIN"));
        m_window->SetCodeDefaults();
        QCOMPARE(line.FieldByName(QStringLiteral("AMOUNT")).AsMoney().ToString(), amount);
        QCOMPARE(line.FieldByName(QStringLiteral("PAT_RESP")).AsMoney().ToString(), coPay);
        // Claim data from the schedule's row, the rest from the code.
        QCOMPARE(line.FieldByName(QStringLiteral("MOD1")).AsString().trimmed(),
                 QStringLiteral("ZZ"));
        QCOMPARE(line.FieldByName(QStringLiteral("MED_POS")).AsString().trimmed(),
                 QStringLiteral("11"));
        QCOMPARE(line.FieldByName(QStringLiteral("NOTES")).AsString(),
                 QStringLiteral("code note"));
    }

    void anUnknownScheduleBillsFromTheStandardOne()
    {
        // The one fee on file belongs to schedule 0, so 42.00 can only reach the line by way of
        // the fallback.
        m_fx.Add(*m_fx.Form->FeeDetail,
                 {{"BILL_CODE", "PLAIN"}, {"FEE_CODE", "0"}, {"AMOUNT", Money("42")}});
        m_window = m_fx.Window();
        QVERIFY(m_fx.Open(m_window, QStringLiteral("P9")));
        // The window itself switches to schedule 0 when it opens; the fallback is not made
        // separately for each line.
        QCOMPARE(m_window->FeeScheduleCode, QStringLiteral("0"));
        EnterCode(QStringLiteral("PLAIN"));
        QCOMPARE(m_window->TableTran->FieldByName(QStringLiteral("AMOUNT")).AsMoney().ToString(),
                 QStringLiteral("42.00"));
    }

    void theDiagnosisPointer()
    {
        m_window = m_fx.Window();
        QVERIFY(m_fx.Open(m_window, QStringLiteral("P1")));
        TTable &bill = *m_window->TableInvoice;
        // DIAG3 is left blank. The pointer lists the numbers of the filled fields, hence "124"
        // below with no 3 in it.
        for (const char *field : {"DIAG1", "DIAG2", "DIAG4"})
            bill.FieldByName(QLatin1String(field)).SetAsString(QStringLiteral("X"));
        EnterCode(QStringLiteral("PLAIN"));
        QCOMPARE(m_window->TableTran->FieldByName(QStringLiteral("DIAG")).AsString().trimmed(),
                 QStringLiteral("124"));
        TTable &line = *m_window->TableTran;
        line.Edit();
        line.FieldByName(QStringLiteral("DIAG")).SetAsString(QStringLiteral("2"));
        line.Post();
        // Tells the window that the grid now stands on the changed line. The next line then takes
        // over that line's pointer "2" and does not go back to "124".
        m_window->DBGrid1AfterScroll();
        EnterCode(QStringLiteral("PLAIN"));
        QCOMPARE(m_window->TableTran->FieldByName(QStringLiteral("DIAG")).AsString().trimmed(),
                 QStringLiteral("2"));
    }

    void expansion_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("first");

        // B comes first with 2 units, then C is replaced in its place by D and E. Units are not
        // multiplied down: C was listed with 7, yet D keeps its 3 and does not become 21.
        QTest::newRow("nested, units as written")
            << "A" << 3 << "" << QStringList{"B/2", "D/3", "E/1"};
        // The limit includes 100 itself. One line more, in the next case, and nothing at all is
        // posted.
        QTest::newRow("exactly 100") << "BIG" << 100 << "" << QStringList{"PLAIN/1"};
        QTest::newRow("101") << "BIG101" << 0 << "Compound code exceeds 100 codes."
                             << QStringList{};
        // Components are posted in turn, so B is already on the bill when GONE is not found, and D
        // after it is never reached.
        QTest::newRow("a component not on file")
            << "HOLE" << 1 << "Invalid Billing Code" << QStringList{"B/1"};
        // A code that contains itself ends by running into the same limit of 100, which is why it
        // gives the same message.
        QTest::newRow("a code within itself")
            << "SELF" << 0 << "Compound code exceeds 100 codes." << QStringList{};
        QTest::newRow("a compound code without components")
            << "EMPTY" << 0 << "Invalid Billing Code" << QStringList{};
    }

    void expansion()
    {
        QFETCH(QString, code);
        QFETCH(int, lines);
        QFETCH(QString, message);
        QFETCH(QStringList, first);
        m_window = m_fx.Window();
        QVERIFY(m_fx.Open(m_window, QStringLiteral("P1")));
        TMessageRecorder messages;
        TTable &line = *m_window->TableTran;
        line.FieldByName(QStringLiteral("CODE")).SetAsString(code);
        // Nine units mark the typed line. No component has nine, so finding "BIG/9" among the
        // posted lines would mean the compound code itself was stored.
        line.FieldByName(QStringLiteral("UNITS")).SetAsInteger(9);
        m_window->PostLine();
        QCOMPARE(messages.Last().text, message);
        const QStringList posted = PostedLines();
        QCOMPARE(posted.size(), lines);
        // Only the opening lines are compared; for BIG that is the first of its 100, as the count
        // was checked just before.
        QCOMPARE(posted.mid(0, first.size()), first);
        QVERIFY(!posted.contains(code + QStringLiteral("/9")));
        // The table must not be left on a new line that still holds a code, as that line could be
        // posted later. A blank new line or plain browsing are both accepted.
        QCOMPARE(line.State() == TDataSetState::Insert
                     && !line.FieldByName(QStringLiteral("CODE")).AsString().trimmed().isEmpty(),
                 false);
    }

    // Posting without a window (a remittance) refuses a compound code it cannot expand in
    // words of its own, shown to nobody in the middle of the claim, and posts none of it.
    void unattendedPostingRefusesWhatItCannotExpand()
    {
        // Recording starts before anything is posted, so the count of 0 further down covers the
        // whole attempt.
        TMessageRecorder messages;
        TBillPosting posting;
        posting.OpenBill(QStringLiteral("P1"), 0, QDate(2026, 3, 2), QStringLiteral("DR1"));
        // The number is noted while the bill is open, because the lines are looked up by it after
        // the bill has been abandoned.
        const qint64 bill = posting.State().BillNumber;
        TTable &line = posting.NewLine();
        line.FieldByName(QStringLiteral("CODE")).SetAsString(QStringLiteral("BIG101"));
        line.FieldByName(QStringLiteral("UNITS")).SetAsInteger(1);
        QVERIFY(!posting.PostLine());
        // The reason comes back through Refusal, in the same words the window would show, and the
        // caller decides what to do with it.
        QCOMPARE(posting.Refusal(), QStringLiteral("Compound code exceeds 100 codes."));
        QCOMPARE(messages.Count(), 0);
        posting.AbandonBill();
        QCOMPARE(PostedLines(bill), QStringList());
    }
};

QTEST_MAIN(TstLineDefaults)
#include "tst_linedefaults.moc"
