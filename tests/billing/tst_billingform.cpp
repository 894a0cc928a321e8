/*
 * Drives the transaction entry window against a running practice engine, posting lines into its
 * TableTran and filling its header edits, then reads the results mostly from the stored rows.
 * initTestCase adds the patients, codes and fee rows once; bills, lines and recalls pile up from
 * test to test, so tests that need known counts or numbers clear those tables first. m_window
 * holds the current test's window, which cleanup closes even after a failed check. A second
 * session plays the other workstation, and its edits show whether a row is locked or free.
 */
#include "billingfixture.h"

#include "framework/datagrid.h"
#include "patients/patientledger.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QScopeGuard>
#include <QToolButton>

// The transaction entry window driven as its callers drive it: line amounts and stamps,
// the line rules and their refusals, the header checks, the rows held against other
// workstations, co-pays and estimates.
class TstBillingForm : public QObject
{
    Q_OBJECT

private:
    TBillingFixture m_fx;
    TBillingForm *m_window = nullptr;

    // The entries of more go in last and replace defaults with the same key. RCHK, for instance,
    // gets the description "Recall check" where the others have their code followed by
    // "description".
    void AddCode(const QString &code, const QString &type, const QVariantMap &more = {})
    {
        QVariantMap values{{"CODE", code}, {"CODE_TYPE", type},
                           {"DESC", code + QStringLiteral(" description")}};
        values.insert(more);
        m_fx.Add(*m_fx.Form->Code, values);
    }

    // A new bill of the patient, open in a fresh window.
    void OpenNewBill(const QString &patient = QStringLiteral("P1"), bool estimate = false)
    {
        // Stored in m_window before the opening is tried, so cleanup can close the window if it
        // fails. The QVERIFY here ends just this helper: the test is marked failed, but its next
        // lines still run.
        m_window = m_fx.Window(estimate);
        QVERIFY(m_fx.Open(m_window, patient));
    }

    void CloseWindow()
    {
        if (m_window)
            m_fx.Close(m_window);
    }

    // Reads a line by record number through a fresh cursor, so the result is what was stored and
    // not what the window's own table has in its buffer. Field names are put in upper case as keys
    // and values come as text. An unknown record gives an empty map. It looks at the bill lines,
    // not at those of estimates.
    QVariantMap Line(qint64 recno)
    {
        TTable lines;
        CloneTableSettings(lines, *m_fx.Form->Tran);
        lines.Open();
        QVariantMap row;
        if (!lines.GotoRecord(recno))
            return row;
        for (int i = 0; i < lines.FieldCount(); ++i)
            row.insert(lines.FieldDefs()[i].Name.toUpper(), lines.Fields(i).AsString());
        return row;
    }

    QVariantMap Code(const QString &code)
    {
        return m_fx.Row(*m_fx.Form->Code, QStringLiteral("CODE"), {code});
    }

    // Moves the window's line table to the line of the item.
    bool OnItem(int item)
    {
        // On success the window's table is left standing on the line found, ready for Edit or
        // Delete; on failure it has run to the end.
        TTable &lines = *m_window->TableTran;
        for (lines.First(); !lines.Eof(); lines.Next())
            if (lines.FieldByName(QStringLiteral("ITEM")).AsInteger() == item)
                return true;
        return false;
    }

    // An existing bill 700 of P1 with items 1 and 2, written past every rule.
    void AddExistingBill()
    {
        // Starts from empty tables, so later counts are exact: one bill, two lines, no audit rows.
        // The lines carry the user BOB while the tests sign in as ANN, which lets the audit test
        // tell a copy of the old line from a newly stamped one.
        m_fx.Clear(*m_fx.Form->Tran);
        m_fx.Clear(*m_fx.Form->Invoice);
        m_fx.Clear(*m_fx.Form->Audit);
        m_fx.Add(*m_fx.Form->Invoice, {{"INVOICE", 700}, {"PATIENT", "P1"}, {"CLIENT", "P1"},
                                       {"CLIENTTYPE", "S"}, {"EMPLOYEE", "DR1"},
                                       {"DATE", QDate(2008, 7, 1)}});
        for (int item : {1, 2})
            m_fx.Add(*m_fx.Form->Tran,
                     {{"INVOICE", 700}, {"ITEM", item}, {"PATIENT", "P1"}, {"CLIENT", "P1"},
                      {"CLIENTTYPE", "S"}, {"DATE", QDate(2008, 7, 1)}, {"EMPLOYEE", "DR1"},
                      {"CODE", "OV"}, {"CODE_TYPE", "CH"}, {"AMOUNT", Money("50")},
                      {"UNITS", 1}, {"EXTENDED", Money("50")}, {"USER_CODE", "BOB"}});
    }

private slots:
    void initTestCase()
    {
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        m_fx.SetFirm({{"DS_SYNC_ID", 1}});
        TTable &patients = *m_fx.Form->Patient;
        m_fx.Add(patients, {{"CODE", "P1"}, {"LASTNAME", "Smith"}, {"FIRSTNAME", "John"},
                            {"MIDDLE", "Q"}, {"CLIENTTYPE", "S"}, {"CLIENT", "P1"},
                            {"PROVIDER", "DR1"}, {"CHARGES", Money("10")}});
        // The responsible party NOBODY is on no file, which the header test needs for its last
        // refusal.
        m_fx.Add(patients, {{"CODE", "P2"}, {"LASTNAME", "Orphan"}, {"CLIENTTYPE", "P"},
                            {"CLIENT", "NOBODY"}, {"PROVIDER", "DR1"}});
        m_fx.Add(patients, {{"CODE", "P3"}, {"LASTNAME", "Other"}, {"CLIENTTYPE", "S"},
                            {"CLIENT", "P3"}, {"PROVIDER", "DR1"}});
        // The one patient with the CP_ fields set; the dental co-pay test takes its 80.00 from
        // here.
        m_fx.Add(patients, {{"CODE", "P4"}, {"LASTNAME", "Tooth"}, {"CLIENTTYPE", "S"},
                            {"CLIENT", "P4"}, {"PROVIDER", "DR1"}, {"CP_PATIENT", true},
                            {"CP_BASIC", Money("80")}});
        // The apostrophe in the code reaches the search for an unapplied co-pay, where a key put
        // between quotes without escaping would break.
        m_fx.Add(patients, {{"CODE", "O'B01"}, {"LASTNAME", "O'Brien"}, {"CLIENTTYPE", "S"},
                            {"CLIENT", "O'B01"}, {"PROVIDER", "DR1"}});

        AddCode("OV", "CH");
        AddCode("IPAY", "IP");
        AddCode("DED", "DD");
        AddCode("WO", "WO");
        AddCode("WO1", "WO");
        AddCode("EXAM", "CH");
        // Both stocked codes start with one piece on hand, and the stock tests work out their
        // results from that 1. STKR asks for a recall as well, so a refused line can be checked
        // for both effects.
        AddCode("STK", "PC", {{"INVENTORY", true}, {"ON_HAND", Money("1")}});
        AddCode("STKR", "PC", {{"INVENTORY", true}, {"ON_HAND", Money("1")}, {"RECALL", true},
                               {"RCL_FREQ", "M"}, {"RCL_VALUE", 6}, {"RCL_CODE", "RCHK"}});
        AddCode("RCHK", "CH", {{"DESC", "Recall check"}});
        AddCode("RM1", "CH", {{"RECALL", true}, {"RCL_FREQ", "M"}, {"RCL_VALUE", 1},
                              {"RCL_CODE", "RCHK"}});
        AddCode("RM6", "CH", {{"RECALL", true}, {"RCL_FREQ", "M"}, {"RCL_VALUE", 6},
                              {"RCL_CODE", "RCHK"}});
        AddCode("RY1", "CH", {{"RECALL", true}, {"RCL_FREQ", "Y"}, {"RCL_VALUE", 1},
                              {"RCL_CODE", "RCHK"}});
        // DENT and DENTX are alike except that just DENT gets a fee row below, so any difference
        // between their lines comes from that row.
        AddCode("DENT", "CH", {{"CODE_CAT1", 2}});
        AddCode("DENTX", "CH", {{"CODE_CAT1", 2}});
        // Marked as compound, yet no component rows are added for it, which is the case the
        // refusal test wants.
        AddCode("COMP", "CH", {{"COMPOUND", true}});
        TTable &fees = *m_fx.Form->FeeDetail;
        // A percentage with no fixed amount: a charge of 125 leads to a write-off of 20 percent,
        // 25.00, under code WO1.
        m_fx.Add(fees, {{"BILL_CODE", "EXAM"}, {"FEE_CODE", "0"}, {"WO_CODE", "WO1"},
                        {"WO_AMOUNT", Money("0")}, {"WO_PERCENT", Money("20")}});
        m_fx.Add(fees, {{"BILL_CODE", "DENT"}, {"FEE_CODE", "0"}, {"DEDUCT", false}});
        AddCode("EXAM2", "CH");
        // The write-off code "gone" does not exist, so the charge can be posted but its write-off
        // cannot.
        m_fx.Add(fees, {{"BILL_CODE", "EXAM2"}, {"FEE_CODE", "0"}, {"WO_CODE", "gone"},
                        {"WO_AMOUNT", Money("5")}});
    }

    void cleanupTestCase() { m_fx.Stop(); }

    // Every test begins with security off. A test about rights calls SetRights itself, before it
    // opens its window.
    void init() { m_fx.SecurityOff(); }

    void cleanup()
    {
        CloseWindow();
        // DentalMode is a global, so it is put back here and not in the dental test, where a
        // failed check would skip the line.
        DentalMode = false;
    }

    void lineAmountsFollowTheCodeType_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("units");
        QTest::addColumn<QString>("extended");
        QTest::addColumn<QString>("type");

        // Insurance payments and write-offs count against the bill, so 50 times 2 becomes -100.00
        // and 25 becomes -25.00. A deductible keeps its amount but extends to 0.00.
        QTest::newRow("insurance payment") << "IPAY" << "50" << "2" << "-100.00" << "IP";
        QTest::newRow("deductible") << "DED" << "30" << "1" << "0.00" << "DD";
        QTest::newRow("write-off") << "WO" << "25" << "1" << "-25.00" << "WO";
        // 0.25 times 0.5 is 0.125 and 2.25 times 0.5 is 1.125; both lie exactly between two cents
        // and go to the even one, 0.12 and 1.12. Rounding halves up would give 0.13 and 1.13.
        QTest::newRow("half cent down to even") << "OV" << "0.25" << "0.5" << "0.12" << "CH";
        QTest::newRow("half cent of 1.125") << "OV" << "2.25" << "0.5" << "1.12" << "CH";
    }

    void lineAmountsFollowTheCodeType()
    {
        QFETCH(QString, code);
        QFETCH(QString, amount);
        QFETCH(QString, units);
        QFETCH(QString, extended);
        QFETCH(QString, type);
        OpenNewBill();
        // Taken before the line is posted, so that the comparison below can show the patient's
        // total has not moved.
        const QVariant charges = m_fx.Row(*m_fx.Form->Patient, "CODE", {"P1"}).value("CHARGES");
        // Amount and units are parsed from text as decimals with 2 and 5 places, so the half-cent
        // rows reach the window exactly, without passing through a binary fraction.
        QVERIFY(m_fx.Post(m_window, {{"CODE", code},
                                     {"AMOUNT", QVariant::fromValue(*TDecimal::Parse(amount, 2))},
                                     {"UNITS", QVariant::fromValue(*TDecimal::Parse(units, 5))}}));
        const QVariantMap line = Line(m_window->TableTran->RecNo());
        QCOMPARE(line.value("EXTENDED").toString(), extended);
        QCOMPARE(line.value("CODE_TYPE").toString(), type);
        QCOMPARE(line.value("DESC").toString(), code + QStringLiteral(" description"));
        QCOMPARE(line.value("NAME").toString(), QStringLiteral("SMITH, JOHN Q"));
        QCOMPARE(line.value("USER_TIME").toString(), QStringLiteral("02:05 PM"));
        QCOMPARE(line.value("USER_CODE").toString(), QStringLiteral("ANN"));
        QCOMPARE(line.value("ITEM").toString(), QStringLiteral("1"));
        // The window's lines never run the data module's roll-up.
        QCOMPARE(m_fx.Row(*m_fx.Form->Patient, "CODE", {"P1"}).value("CHARGES"), charges);
        const QVariantMap bill = m_fx.Row(*m_fx.Form->Invoice, "INVOICE",
                                          {m_window->BillNumber});
        QCOMPARE(bill.value("CHARGES"), QVariant("0.00"));
    }

    // The patient's dates wait in the window until the bill is finished.
    void linesMoveThePatientsDates()
    {
        // Empties the dates first, so whatever the window reports comes from the three lines
        // posted here.
        m_fx.SetFields(*m_fx.Form->Patient, "CODE", {"P1"},
                       {{"FIRST_DATE", QVariant()}, {"LAST_DATE", QVariant()},
                        {"LAST_PDATE", QVariant()}, {"LAST_PHYS", QVariant()}});
        OpenNewBill();
        QVERIFY(m_fx.Post(m_window, {{"CODE", "OV"}, {"AMOUNT", Money("10")},
                                     {"DATE", QDate(2008, 7, 10)}}));
        QVERIFY(m_fx.Post(m_window, {{"CODE", "OV"}, {"AMOUNT", Money("10")},
                                     {"DATE", QDate(2008, 7, 2)}}));
        QVERIFY(m_fx.Post(m_window, {{"CODE", "IPAY"}, {"AMOUNT", Money("15")},
                                     {"DATE", QDate(2008, 7, 12)}}));
        // The lines are posted out of order, 10, 2 and 12 July. The first date moves back to the
        // 2nd, while the last date stays at the 10th because the line of the 12th is a payment,
        // which moves the payment date instead. The payment is kept with the sign of its extended
        // amount, -15.00, and the next line is offered the 12th.
        QCOMPARE(m_window->PatientFirstDate, QDate(2008, 7, 2));
        QCOMPARE(m_window->PatientLastDate, QDate(2008, 7, 10));
        QCOMPARE(m_window->PatientLastPayDate, QDate(2008, 7, 12));
        QCOMPARE(m_window->PatientLastPayment, TMoney::FromCents(-1500));
        QCOMPARE(m_window->NextLineDate, QDate(2008, 7, 12));
        QVERIFY(m_fx.Row(*m_fx.Form->Patient, "CODE", {"P1"}).value("FIRST_DATE").toString()
                    .isEmpty());
    }

    void aChargeWithAWriteOffScheduleIsWrittenOff()
    {
        OpenNewBill();
        QVERIFY(m_fx.Post(m_window, {{"CODE", "EXAM"}, {"AMOUNT", Money("125")}}));
        // Posting the charge also posts its write-off and leaves the table on that second line, so
        // the record number read here belongs to the write-off and not to EXAM.
        const QVariantMap writeOff = Line(m_window->TableTran->RecNo());
        QCOMPARE(writeOff.value("CODE"), QVariant("WO1"));
        QCOMPARE(writeOff.value("AMOUNT"), QVariant("25.00"));
        QCOMPARE(writeOff.value("EXTENDED"), QVariant("-25.00"));
        // The write-off shares item 1 with its charge, so two records use up one item number and
        // the next charge gets 2.
        QCOMPARE(writeOff.value("ITEM"), QVariant("1"));
        QCOMPARE(m_window->TableTran->RecordCount(), 2);
        // The next charge takes the next item.
        QVERIFY(m_fx.Post(m_window, {{"CODE", "OV"}, {"AMOUNT", Money("10")}}));
        QCOMPARE(Line(m_window->TableTran->RecNo()).value("ITEM"), QVariant("2"));
    }

    void aRefusedWriteOffLeavesTheChargePosted()
    {
        OpenNewBill();
        TMessageRecorder messages;
        // Post succeeds although a message comes up: the charge is already stored when the
        // write-off fails on its unknown code. The table has to be back in Browse on the charge,
        // with no half-entered line left over.
        QVERIFY(m_fx.Post(m_window, {{"CODE", "EXAM2"}, {"AMOUNT", Money("40")}}));
        QCOMPARE(messages.Last().text, QStringLiteral("Invalid Billing Code"));
        QCOMPARE(m_window->TableTran->State(), TDataSetState::Browse);
        QCOMPARE(m_window->TableTran->RecordCount(), 1);
        QCOMPARE(Line(m_window->TableTran->RecNo()).value("CODE"), QVariant("EXAM2"));
    }

    void dentalCoPayNeedsAFeeRow_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("patientShare");
        QTest::addColumn<QString>("deductible");
        // With a fee row the line gets a patient share and takes its DEDUCT value, False, from the
        // row. Without one the share stays empty and DEDUCT is True.
        QTest::newRow("fee row") << "DENT" << "80.00" << "False";
        QTest::newRow("no fee row") << "DENTX" << "" << "True";
    }

    void dentalCoPayNeedsAFeeRow()
    {
        QFETCH(QString, code);
        QFETCH(QString, patientShare);
        QFETCH(QString, deductible);
        // Switched on before the window is made, so the whole opening runs in dental mode; cleanup
        // switches it off again.
        DentalMode = true;
        OpenNewBill(QStringLiteral("P4"));
        QVERIFY(m_fx.Post(m_window, {{"CODE", code}, {"AMOUNT", Money("100")}}));
        const QVariantMap line = Line(m_window->TableTran->RecNo());
        QCOMPARE(line.value("PAT_RESP").toString(), patientShare);
        QCOMPARE(line.value("DEDUCT").toString(), deductible);
    }

    // An empty message means that the line is accepted. That holds for the undated estimate line,
    // while the same line on a bill is refused.
    void refusedLinesStayInTheGrid_data()
    {
        QTest::addColumn<bool>("estimate");
        QTest::addColumn<QVariantMap>("line");
        QTest::addColumn<QString>("message");

        // The last day before the limit, so a check that is off by a day would let it through.
        QTest::newRow("before 1900") << false
                                     << QVariantMap{{"CODE", "OV"}, {"DATE", QDate(1899, 12, 31)}}
                                     << "Invalid Date";
        QTest::newRow("undated") << false << QVariantMap{{"CODE", "OV"}, {"DATE", QVariant()}}
                                 << "Invalid Date";
        QTest::newRow("undated estimate line") << true
                                               << QVariantMap{{"CODE", "OV"}, {"DATE", QVariant()}}
                                               << "";
        QTest::newRow("unknown provider") << false
                                          << QVariantMap{{"CODE", "OV"}, {"EMPLOYEE", "NOONE"}}
                                          << "Invalid Employee";
        QTest::newRow("unknown code") << false << QVariantMap{{"CODE", "ZZZ"}}
                                      << "Invalid Billing Code";
        QTest::newRow("compound code without components, never dropped")
            << false << QVariantMap{{"CODE", "COMP"}} << "Invalid Billing Code";
    }

    void refusedLinesStayInTheGrid()
    {
        QFETCH(bool, estimate);
        QFETCH(QVariantMap, line);
        QFETCH(QString, message);
        OpenNewBill(QStringLiteral("P1"), estimate);
        TMessageRecorder messages;
        // Estimate lines live in their own table, so the count before and after has to come from
        // the one that matches the mode.
        const int before = m_fx.Count(estimate ? *m_fx.Form->EstimateDetail : *m_fx.Form->Tran);
        const bool posted = m_fx.Post(m_window, line);
        QCOMPARE(posted, message.isEmpty());
        if (!posted) {
            QCOMPARE(messages.Last().text, message);
            // A refused line stays in Insert with its values, so the user can correct it. The test
            // cancels it, because a line still pending would be in the way when the window closes.
            QCOMPARE(m_window->TableTran->State(), TDataSetState::Insert);
            m_window->TableTran->Cancel();
        }
        QCOMPARE(m_fx.Count(estimate ? *m_fx.Form->EstimateDetail : *m_fx.Form->Tran),
                 before + (posted ? 1 : 0));
    }

    void aMissingTaxCodeIsCreated()
    {
        OpenNewBill();
        // Shows that no TAX code exists beforehand; otherwise the values checked below could come
        // from an older row. Another test that posts TAX would break this condition.
        QVERIFY(Code("TAX").isEmpty());
        QVERIFY(m_fx.Post(m_window, {{"CODE", "TAX"}, {"AMOUNT", Money("1.5")}}));
        const QVariantMap tax = Code("TAX");
        QCOMPARE(tax.value("DESC"), QVariant("Sales Tax"));
        QCOMPARE(tax.value("CODE_TYPE"), QVariant("PC"));
        QCOMPARE(tax.value("TAXABLE"), QVariant("False"));
    }

    // Follows one piece of stock. Posting 3 units takes 1 to -2, with a message naming the level
    // before the sale, which informs but does not refuse. Changing the line to 1 unit gives 2
    // back, making 0, and deleting it gives back the last one. STK thus ends at 1, which the
    // held-delete test counts on.
    void stockIsTakenAndGivenBack()
    {
        OpenNewBill();
        TMessageRecorder messages;
        QVERIFY(m_fx.Post(m_window, {{"CODE", "STK"}, {"AMOUNT", Money("5")}, {"UNITS", 3}}));
        QCOMPARE(messages.Last().text, QStringLiteral("Inventory level for this item is: 1.000"));
        QCOMPARE(Code("STK").value("ON_HAND").toDouble(), -2.0);

        TTable &lines = *m_window->TableTran;
        lines.Edit();
        lines.FieldByName(QStringLiteral("UNITS")).SetAsInteger(1);
        lines.Post();
        QCOMPARE(Code("STK").value("ON_HAND").toDouble(), 0.0);

        lines.Delete();
        QCOMPARE(Code("STK").value("ON_HAND").toDouble(), 1.0);
    }

    // The held code also asks for a recall: a refused line leaves no recall behind.
    void aHeldCodeRefusesItsStock()
    {
        OpenNewBill();
        auto other = m_fx.OtherSession(QStringLiteral("STOCKROOM"));
        // The second session edits the code row and so holds it; the window cannot take the stock
        // and must refuse the whole line.
        auto codes = m_fx.OtherCursor(*other, *m_fx.Form->Code, QStringLiteral("CODE"));
        QVERIFY(codes->FindKey({QStringLiteral("STKR")}));
        codes->Edit();
        TMessageRecorder messages;
        const int recalls = m_fx.Count(*m_fx.Form->Recall);
        QVERIFY(!m_fx.Post(m_window, {{"CODE", "STKR"}, {"AMOUNT", Money("5")}}));
        QCOMPARE(messages.Last().text,
                 QStringLiteral("Billing code locked by another process or user."));
        QCOMPARE(m_fx.Count(*m_fx.Form->Recall), recalls);
        // Both sides let go before the stock is read: the other session its code row, the window
        // its refused line.
        codes->Cancel();
        m_window->TableTran->Cancel();
        QCOMPARE(Code("STKR").value("ON_HAND").toDouble(), 1.0);
    }

    // A delete refused for a held code writes no audit copy and gives no stock back.
    void aHeldCodeRefusesTheDelete()
    {
        AddExistingBill();
        // Written straight to the table, so no stock was taken for it and STK still has 1 on hand.
        // A delete that went through would give a piece back and make it 2, which the last check
        // would catch.
        m_fx.Add(*m_fx.Form->Tran,
                 {{"INVOICE", 700}, {"ITEM", 3}, {"PATIENT", "P1"}, {"CLIENT", "P1"},
                  {"CLIENTTYPE", "S"}, {"DATE", QDate(2008, 7, 1)}, {"EMPLOYEE", "DR1"},
                  {"CODE", "STK"}, {"CODE_TYPE", "PC"}, {"AMOUNT", Money("5")}, {"UNITS", 1},
                  {"INVENTORY", 1}, {"EXTENDED", Money("5")}});
        // Right 15 lets the delete past the security check, and feature 124 means an audit copy
        // would be due. The held code is therefore the one thing left to refuse it.
        m_fx.SetRights({13, 14, 15, 124});
        m_window = m_fx.Window();
        QVERIFY(m_fx.Open(m_window, QStringLiteral("P1"), QStringLiteral("700")));
        QVERIFY(OnItem(3));
        auto other = m_fx.OtherSession(QStringLiteral("STOCKROOM"));
        auto codes = m_fx.OtherCursor(*other, *m_fx.Form->Code, QStringLiteral("CODE"));
        QVERIFY(codes->FindKey({QStringLiteral("STK")}));
        codes->Edit();
        TMessageRecorder messages;
        // The refusal leaves Delete as an EAbort, after the message has been shown; the line count
        // below confirms that all three lines are still there.
        QVERIFY_THROWS_EXCEPTION(EAbort, m_window->TableTran->Delete());
        codes->Cancel();
        QCOMPARE(messages.Last().text,
                 QStringLiteral("Billing code locked by another process or user."));
        QCOMPARE(m_fx.Count(*m_fx.Form->Audit), 0);
        QCOMPARE(m_fx.Count(*m_fx.Form->Tran), 3);
        QCOMPARE(Code("STK").value("ON_HAND").toDouble(), 1.0);
    }

    void recallsFallOnTheMonthsEnd_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QDate>("expected");
        // A day that the target month lacks falls back to that month's last: 31 January plus one
        // month is 29 February in the leap year 2008, and 29 February 2008 plus a year is 28
        // February 2009. A day that exists is kept, so 30 June plus six months is 30 December and
        // not the 31st.
        QTest::newRow("1 month from 31 January") << "RM1" << QDate(2008, 1, 31)
                                                 << QDate(2008, 2, 29);
        QTest::newRow("6 months from 15 July") << "RM6" << QDate(2008, 7, 15)
                                               << QDate(2009, 1, 15);
        QTest::newRow("6 months from 30 June") << "RM6" << QDate(2008, 6, 30)
                                               << QDate(2008, 12, 30);
        QTest::newRow("a year from 29 February") << "RY1" << QDate(2008, 2, 29)
                                                 << QDate(2009, 2, 28);
    }

    void recallsFallOnTheMonthsEnd()
    {
        QFETCH(QString, code);
        QFETCH(QDate, date);
        QFETCH(QDate, expected);
        // The test expects exactly one recall, so those made by earlier lines have to go first.
        m_fx.Clear(*m_fx.Form->Recall);
        OpenNewBill();
        const QVariant charges = m_fx.Row(*m_fx.Form->Patient, "CODE", {"P1"}).value("CHARGES");
        QVERIFY(m_fx.Post(m_window, {{"CODE", code}, {"DATE", date}, {"AMOUNT", Money("1")}}));
        TTable recalls;
        CloneTableSettings(recalls, *m_fx.Form->Recall);
        recalls.Open();
        QCOMPARE(recalls.RecordCount(), 1);
        recalls.First();
        QCOMPARE(recalls.FieldByName(QStringLiteral("DATE")).AsDate(), expected);
        QCOMPARE(recalls.FieldByName(QStringLiteral("RCL_TYPE")).AsString(), QStringLiteral("R"));
        // The recall takes its text and procedure from RCHK, the code named in RCL_CODE, and not
        // from the code that was billed.
        QCOMPARE(recalls.FieldByName(QStringLiteral("DESC")).AsString(),
                 QStringLiteral("Recall check"));
        QCOMPARE(recalls.FieldByName(QStringLiteral("PROCEDURE")).AsString(),
                 QStringLiteral("RCHK"));
        // An interval of zero gives the date back unchanged.
        QCOMPARE(RecallDate(date, QStringLiteral("M"), 0), date);
    }

    void postedLinesNeedTheRightToEdit()
    {
        AddExistingBill();
        // Rights 13 and 15 without 14, which is the one needed to change a line of an existing
        // bill. They are set before the window is made.
        m_fx.SetRights({13, 15});
        m_window = m_fx.Window();
        QVERIFY(m_fx.Open(m_window, QStringLiteral("P1"), QStringLiteral("700")));
        QVERIFY(OnItem(2));
        TMessageRecorder messages;
        // Edit itself throws, so the line never gets into edit state and there is nothing to
        // cancel.
        QVERIFY_THROWS_EXCEPTION(EAbort, m_window->TableTran->Edit());
        QCOMPARE(messages.Last().text,
                 QStringLiteral("Security clearance does not allow editing posted transactions."));
        CloseWindow();

        // A bill made in this opening is the user's own work.
        OpenNewBill();
        // The rights are still those without 14, so the silent Edit below is due to the bill being
        // new in this window and not to any clearance.
        QVERIFY(m_fx.Post(m_window, {{"CODE", "OV"}, {"AMOUNT", Money("5")}}));
        messages.Clear();
        m_window->TableTran->Edit();
        QCOMPARE(messages.Count(), 0);
        m_window->TableTran->Cancel();
    }

    void postedLinesNeedTheRightToDelete()
    {
        AddExistingBill();
        // The counterpart of the edit test: 14 is granted and 15 is missing, which is the right
        // that deleting needs.
        m_fx.SetRights({13, 14});
        m_window = m_fx.Window();
        QVERIFY(m_fx.Open(m_window, QStringLiteral("P1"), QStringLiteral("700")));
        QVERIFY(OnItem(2));
        TMessageRecorder messages;
        QVERIFY_THROWS_EXCEPTION(EAbort, m_window->TableTran->Delete());
        QCOMPARE(messages.Last().text,
                 QStringLiteral("Security clearance does not allow deleting posted transactions."));
        QCOMPARE(m_fx.Count(*m_fx.Form->Tran), 2);
    }

    void auditCopiesFollowTheFeature_data()
    {
        QTest::addColumn<bool>("audit");
        QTest::newRow("feature 124 on") << true;
        QTest::newRow("feature 124 off") << false;
    }

    // Edits item 2, deletes it, then finishes the bill, checking the trail after every step.
    // Rights 13, 14 and 15 are granted in both rows, so feature 124 is the only difference between
    // them.
    void auditCopiesFollowTheFeature()
    {
        QFETCH(bool, audit);
        AddExistingBill();
        m_fx.SetRights(audit ? QList<int>{13, 14, 15, 124} : QList<int>{13, 14, 15});
        m_window = m_fx.Window();
        QVERIFY(m_fx.Open(m_window, QStringLiteral("P1"), QStringLiteral("700")));
        QVERIFY(OnItem(2));
        TTable &lines = *m_window->TableTran;
        lines.Edit();
        lines.FieldByName(QStringLiteral("AMOUNT")).SetAsMoney(TMoney::FromCents(7000));
        lines.Post();
        // The note about the line is read from the window's own bill row, before the bill is
        // finished.
        const QString memo = m_window->TableInvoice->FieldByName(QStringLiteral("AUDIT")).AsString();

        TTable rows;
        CloneTableSettings(rows, *m_fx.Form->Audit);
        rows.Open();
        if (!audit) {
            QCOMPARE(rows.RecordCount(), 0);
            QVERIFY(memo.isEmpty());
        } else {
            QCOMPARE(rows.RecordCount(), 1);
            rows.First();
            QCOMPARE(rows.FieldByName(QStringLiteral("AUDIT_DESC")).AsString(),
                     QStringLiteral("Record Edited"));
            QCOMPARE(rows.FieldByName(QStringLiteral("ITEM")).AsInteger(), 2);
            // The copy holds the line as it was before the edit: 50.00 and user BOB, although the
            // line now stands at 70.00.
            QCOMPARE(rows.FieldByName(QStringLiteral("AMOUNT")).AsString(), QStringLiteral("50.00"));
            QCOMPARE(rows.FieldByName(QStringLiteral("USER_CODE")).AsString(),
                     QStringLiteral("BOB"));
            // The note lists the changed fields by name. EXTENDED is among them although the test
            // set just AMOUNT, because posting works it out again.
            QVERIFY2(memo.contains(QStringLiteral("Changed: ")), qPrintable(memo));
            QVERIFY2(memo.contains(QStringLiteral("(Item 2)")), qPrintable(memo));
            QVERIFY2(memo.contains(QStringLiteral("AMOUNT")), qPrintable(memo));
            QVERIFY2(memo.contains(QStringLiteral("EXTENDED")), qPrintable(memo));
        }

        lines.Delete();
        // rows is a separate cursor and has to be read again to see the copy that the delete
        // wrote. With auditing on that makes two, one for the edit and one for the deletion.
        rows.Refresh();
        QCOMPARE(rows.RecordCount(), audit ? 2 : 0);
        if (audit) {
            rows.Last();
            QCOMPARE(rows.FieldByName(QStringLiteral("AUDIT_DESC")).AsString(),
                     QStringLiteral("Record Deleted"));
        }

        // The bill's own changes join its trail when it is finished.
        m_window->TableInvoice->FieldByName(QStringLiteral("REF_CODE"))
            .SetAsString(QStringLiteral("DRREF"));
        // New finishes the bill and writes its row, so the trail can be read from the table: the
        // header change appears as "(Billing)" beside the earlier "(Item 2)".
        m_window->BitBtnNewClick();
        const QString trail =
            m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {700}).value("AUDIT").toString();
        QCOMPARE(trail.contains(QStringLiteral("(Billing)")), audit);
        QCOMPARE(trail.contains(QStringLiteral("(Item 2)")), audit);
    }

    void headerRefusalsLeaveTheLockFree_data()
    {
        QTest::addColumn<QString>("patient");
        QTest::addColumn<QString>("bill");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");

        // Every row breaks one header entry and leaves the others valid, so the message and the
        // focus can be traced to that entry. An empty bill number asks for a new bill.
        QTest::newRow("patient") << "NOPE" << "" << QDate(2008, 7, 15) << "DR1"
                                 << "Invalid patient entered." << "MaskEditPatient";
        QTest::newRow("date") << "P1" << "" << QDate() << "DR1" << "Missing date."
                              << "MaskEditDate";
        QTest::newRow("provider") << "P1" << "" << QDate(2008, 7, 15) << "NOONE"
                                  << "Invalid provider entered." << "MaskEditProvider";
        // Bill 500 is written for P3 by the test, so asking for it with P1 is a mismatch.
        QTest::newRow("another patient's bill")
            << "P1" << "500" << QDate(2008, 7, 15) << "DR1"
            << "Bill entered does not belong to the patient selected." << "MaskEditBill";
        QTest::newRow("responsible party missing")
            << "P2" << "" << QDate(2008, 7, 15) << "DR1" << "Responsible party not on file."
            << "MaskEditPatient";
    }

    void headerRefusalsLeaveTheLockFree()
    {
        QFETCH(QString, patient);
        QFETCH(QString, bill);
        QFETCH(QDate, date);
        QFETCH(QString, provider);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        // With bill 500 as the only row, the count of 1 after the refusal proves that no new bill
        // was written.
        m_fx.Clear(*m_fx.Form->Invoice);
        m_fx.Add(*m_fx.Form->Invoice, {{"INVOICE", 500}, {"PATIENT", "P3"}, {"CLIENT", "P3"},
                                       {"DATE", QDate(2008, 7, 1)}, {"EMPLOYEE", "DR1"}});
        m_window = m_fx.Window();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        TMessageRecorder messages;
        QVERIFY(!m_fx.Open(m_window, patient, bill, date, provider));
        QCOMPARE(messages.Last().text, message);
        // The focus must land on the edit to correct. A window without a focus widget compares as
        // an empty name, which makes a plain failure and not a crash.
        QCOMPARE(m_window->focusWidget() ? m_window->focusWidget()->objectName() : QString(),
                 focus);
        QCOMPARE(m_fx.Count(*m_fx.Form->Invoice), 1);

        // The other session edits the multi-user lock row and then the patient. Each Edit would
        // throw if the refused opening had left the row locked.
        auto other = m_fx.OtherSession(QStringLiteral("WS2"));
        auto locks = m_fx.OtherCursor(*other, *m_fx.Form->MultiUserLocks, QString());
        locks->First();
        locks->Edit();
        locks->Cancel();
        auto patients = m_fx.OtherCursor(*other, *m_fx.Form->Patient, QStringLiteral("CODE"));
        // NOPE has no row to try, so P1 stands in for it.
        QVERIFY(patients->FindKey({patient == u"NOPE" ? QStringLiteral("P1") : patient}));
        patients->Edit();
        patients->Cancel();
    }

    void anEmptyPatientTakesTheBillsPatient()
    {
        m_fx.Clear(*m_fx.Form->Invoice);
        m_fx.Add(*m_fx.Form->Invoice, {{"INVOICE", 500}, {"PATIENT", "P3"}, {"CLIENT", "P3"},
                                       {"CLIENTTYPE", "S"}, {"DATE", QDate(2008, 7, 1)},
                                       {"EMPLOYEE", "DR1"}});
        m_window = m_fx.Window();
        // Just the bill number is typed. Leaving that edit fills in the patient and the date from
        // the bill, and entering the grid then opens it. Both handlers are called directly, in the
        // order a user would trigger them.
        m_window->MaskEditBill->setText(QStringLiteral("500"));
        m_window->MaskEditBillExit();
        QCOMPARE(m_window->MaskEditPatient->text(), QStringLiteral("P3"));
        QCOMPARE(m_window->MaskEditDate->text(), QStringLiteral("07/01/2008"));
        m_window->DBGrid1Enter();
        QVERIFY(m_window->BillOpen());
        QVERIFY(m_window->ExistingBill);
        QCOMPARE(m_window->PatientCode, QStringLiteral("P3"));
        QCOMPARE(m_window->BillPatient, QStringLiteral("P3"));
    }

    void rowsHeldElsewhereRefuseTheBill_data()
    {
        QTest::addColumn<bool>("holdBill");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("family row") << false
                                    << "Patient or guarantor is in use on another workstation."
                                    << "MaskEditPatient";
        QTest::newRow("bill row") << true << "Invoice in use on another workstation."
                                  << "MaskEditBill";
    }

    // Has another session hold either the patient or the bill, checks the refusal, then frees the
    // row and opens the same bill in the same window. P1 is its own responsible party, so holding
    // that one row covers patient and guarantor.
    void rowsHeldElsewhereRefuseTheBill()
    {
        QFETCH(bool, holdBill);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        AddExistingBill();
        auto other = m_fx.OtherSession(QStringLiteral("WS2"));
        auto held = holdBill
                        ? m_fx.OtherCursor(*other, *m_fx.Form->Invoice, QStringLiteral("INVOICE"))
                        : m_fx.OtherCursor(*other, *m_fx.Form->Patient, QStringLiteral("CODE"));
        QVERIFY(holdBill ? held->FindKey({700}) : held->FindKey({QStringLiteral("P1")}));
        held->Edit();

        m_window = m_fx.Window();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        TMessageRecorder messages;
        QVERIFY(!m_fx.Open(m_window, QStringLiteral("P1"), QStringLiteral("700")));
        QCOMPARE(messages.Last().text, message);
        QCOMPARE(m_window->focusWidget() ? m_window->focusWidget()->objectName() : QString(),
                 focus);
        held->Cancel();
        // Nothing of the family stays held by the window.
        auto patients = m_fx.OtherCursor(*other, *m_fx.Form->Patient, QStringLiteral("CODE"));
        // In the bill row case the window had no quarrel with the patient, so this Edit shows that
        // it gave the family back when the bill was refused.
        QVERIFY(patients->FindKey({QStringLiteral("P1")}));
        patients->Edit();
        patients->Cancel();

        // Once free, the bill opens and holds both rows against the other workstation.
        QVERIFY(m_fx.Open(m_window, QStringLiteral("P1"), QStringLiteral("700")));
        QVERIFY(patients->FindKey({QStringLiteral("P1")}));
        // The check turned round: while the bill is open, the other workstation is the one that
        // gets refused, on the patient and on the bill.
        QVERIFY_THROWS_EXCEPTION(ERecordLocked, patients->Edit());
        auto bills = m_fx.OtherCursor(*other, *m_fx.Form->Invoice, QStringLiteral("INVOICE"));
        QVERIFY(bills->FindKey({700}));
        QVERIFY_THROWS_EXCEPTION(ERecordLocked, bills->Edit());
        m_window->BitBtnNewClick();
        // The cursor still stands on bill 700 from the search above, and the Edit that threw a
        // moment ago succeeds once New has finished the bill.
        bills->Edit();
        bills->Cancel();
    }

    // A table the engine cannot open, read before the new bill row is written or after it.
    void anEngineErrorWhileOpeningHoldsNothing_data()
    {
        QTest::addColumn<QString>("broken");
        QTest::newRow("before the bill row") << "Authorization";
        QTest::newRow("after the bill row") << "Diagnosis";
    }

    void anEngineErrorWhileOpeningHoldsNothing()
    {
        QFETCH(QString, broken);
        m_fx.Clear(*m_fx.Form->Invoice);
        TTable &table = broken == u"Diagnosis" ? *m_fx.Form->Diagnosis
                                               : *m_fx.Form->Authorization;
        const QString name = table.TableName();
        // Name and open state are kept for the guard below. The table belongs to the shared
        // fixture, so leaving it pointed at a missing table would upset the tests that follow.
        const bool wasOpen = table.Active();
        table.Close();
        table.SetTableName(QStringLiteral("nosuchtable"));
        // Runs on every way out, including a failed check, which returns from the middle of the
        // test.
        const auto restore = qScopeGuard([&] {
            table.SetTableName(name);
            if (wasOpen)
                table.Open();
        });
        m_window = m_fx.Window();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, m_fx.Open(m_window, QStringLiteral("P1")));
        QVERIFY(!m_window->BillOpen());

        auto other = m_fx.OtherSession(QStringLiteral("WS2"));
        auto locks = m_fx.OtherCursor(*other, *m_fx.Form->MultiUserLocks, QString());
        locks->First();
        locks->Edit();
        locks->Cancel();
        auto patients = m_fx.OtherCursor(*other, *m_fx.Form->Patient, QStringLiteral("CODE"));
        QVERIFY(patients->FindKey({QStringLiteral("P1")}));
        patients->Edit();
        patients->Cancel();
        auto bills = m_fx.OtherCursor(*other, *m_fx.Form->Invoice, QStringLiteral("INVOICE"));
        // Authorization fails before the bill row is written, leaving none; Diagnosis fails after
        // it, leaving one. In the second case the row stays but must not be locked, which the loop
        // tries by editing it.
        QCOMPARE(bills->RecordCount(), broken == u"Diagnosis" ? 1 : 0);
        for (bills->First(); !bills->Eof(); bills->Next()) {
            bills->Edit();
            bills->Cancel();
        }
    }

    void anUnappliedCoPayIsOffered()
    {
        m_fx.Clear(*m_fx.Form->Invoice);
        // An open co-pay bill for the patient whose code has an apostrophe, so finding it also
        // tests how that code is put into the search.
        m_fx.Add(*m_fx.Form->Invoice, {{"INVOICE", 800}, {"PATIENT", "O'B01"},
                                       {"CLIENT", "O'B01"}, {"CLIENTTYPE", "S"},
                                       {"DATE", QDate(2008, 7, 10)}, {"EMPLOYEE", "DR1"},
                                       {"COPAY", true}});
        {
            // A window driven by code never asks.
            TMessageRecorder messages;
            m_window = m_fx.Window(false, true);
            m_window->MaskEditPatient->setText(QStringLiteral("O'B01"));
            m_window->MaskEditPatientExit();
            QCOMPARE(messages.Count(), 0);
            CloseWindow();
        }
        TMessageRecorder messages;
        // The answer has to be ready before the patient edit is left, since the question comes up
        // inside that handler.
        messages.Answer(mrYes);
        m_window = m_fx.Window(false, false);
        m_window->MaskEditPatient->setText(QStringLiteral("O'B01"));
        m_window->MaskEditPatientExit();
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text,
                 QStringLiteral("This patient has an unappled co-pay. Do you wish to use it at "
                                "this time?"));
        QVERIFY(m_window->BillOpen());
        QCOMPARE(m_window->BillNumber, 800);
        // Using the co-pay clears its mark on the bill, so it no longer counts as unapplied.
        QCOMPARE(m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {800}).value("COPAY"),
                 QVariant("False"));
    }

    void completedEstimateItemsBecomeABill()
    {
        m_fx.Clear(*m_fx.Form->Invoice);
        m_fx.Clear(*m_fx.Form->Estimate);
        m_fx.Clear(*m_fx.Form->EstimateDetail);
        m_fx.Add(*m_fx.Form->Estimate, {{"INVOICE", 900}, {"PATIENT", "P1"}, {"CLIENT", "P1"},
                                        {"CLIENTTYPE", "S"}, {"DATE", QDate(2008, 7, 1)},
                                        {"EMPLOYEE", "DR1"}});
        QList<qint64> estimateLines;
        // Items one and three are done, the middle one is not. The record numbers are kept so that
        // each estimate line can be found again after billing.
        for (bool done : {true, false, true})
            estimateLines << m_fx.Add(*m_fx.Form->EstimateDetail,
                                      {{"INVOICE", 900}, {"PATIENT", "P1"}, {"CLIENT", "P1"},
                                       {"DATE", QDate(2008, 7, 1)}, {"EMPLOYEE", "DR1"},
                                       {"CODE", "OV"}, {"AMOUNT", Money("40")}, {"UNITS", 1},
                                       {"EST_DONE", done}, {"EST_BILLED", false}});
        m_window = m_fx.Window(true);
        QVERIFY(m_fx.Open(m_window, QStringLiteral("P1"), QStringLiteral("900")));
        TMessageRecorder messages;
        messages.Answer(mrYes);
        // New on an estimate with finished items asks whether to bill them. After Yes the same
        // window has left estimate mode and holds a new bill.
        m_window->BitBtnNewClick();
        QCOMPARE(messages.Last().text, QStringLiteral("Bill completed items from estimate?"));
        QVERIFY(m_window->BillOpen());
        QVERIFY(!m_window->EstimateMode);
        const qint64 bill = m_window->BillNumber;
        QCOMPARE(bill, 10000001);

        TTable lines;
        CloneTableSettings(lines, *m_fx.Form->Tran);
        lines.SetIndexName(QStringLiteral("INVOICE"));
        lines.Open();
        // The index runs by bill and then date, so the upper bound needs a far date to take in the
        // bill's lines of any day.
        lines.SetRange({bill}, {bill, QDate(9999, 12, 31)});
        QCOMPARE(lines.RecordCount(), 2);
        for (lines.First(); !lines.Eof(); lines.Next()) {
            // The new lines are copies, but the estimate's done and billed marks do not come
            // along.
            QCOMPARE(lines.FieldByName(QStringLiteral("EST_DONE")).AsBoolean(), false);
            QCOMPARE(lines.FieldByName(QStringLiteral("EST_BILLED")).AsBoolean(), false);
            QCOMPARE(lines.FieldByName(QStringLiteral("EXTENDED")).AsString(),
                     QStringLiteral("40.00"));
        }
        TTable estimate;
        CloneTableSettings(estimate, *m_fx.Form->EstimateDetail);
        estimate.Open();
        for (int n = 0; n < 3; ++n) {
            QVERIFY(estimate.GotoRecord(estimateLines[n]));
            // The two done items, n of 0 and 2, are now marked as billed; the unfinished one can
            // still be billed later.
            QCOMPARE(estimate.FieldByName(QStringLiteral("EST_BILLED")).AsBoolean(), n != 1);
        }

        // The switch keeps the window open once.
        QVERIFY(!m_window->close());
        QVERIFY(m_window->TableInvoice->Active());
        // Keeps the window object alive after the second close, so that its table can still be
        // asked whether it is open.
        m_window->ReleaseOnClose = false;
        QVERIFY(m_window->close());
        QVERIFY(!m_window->TableInvoice->Active());
    }

    void closingKeepsTheSwitchesAndReleasesAOneUseWindow()
    {
        OpenNewBill();
        m_window->CheckBoxShowItems->setChecked(true);
        m_window->CheckBoxShowDetail->setChecked(true);
        // The pointer turns null by itself when the window is destroyed. m_window is emptied so
        // that cleanup does not close a window that is already gone.
        QPointer<TBillingForm> window = m_window;
        m_window = nullptr;
        QVERIFY(window->ReleaseOnClose);
        QVERIFY(window->close());
        // Deferred deletion needs an event loop to carry it out and the test runs none here, so
        // the pending deletes are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window);
        // The two switches are kept in different places: Show Items in the firm row, Show Detail
        // as flag 14 of the employee's options.
        QCOMPARE(m_fx.Form->Firm->FieldByName(QStringLiteral("SHOW_ITEMS")).AsBoolean(), true);
        TEmployeeOptionSet options;
        QVERIFY(options.Load(QStringLiteral("ANN")));
        QVERIFY(options.GetFlag(14));

        // The registered window is parked and kept, its tables closed and its bill finished.
        EnsureRegisteredForm(91);
        QVERIFY(BillingForm);
        BillingForm->ReleaseOnClose = false;
        BillingForm->Unattended = true;
        // Set up after the first window has closed, so the boxes must come up ticked from what
        // that window saved.
        BillingForm->FormSetup();
        QVERIFY(BillingForm->CheckBoxShowItems->isChecked());
        QVERIFY(BillingForm->CheckBoxShowDetail->isChecked());
        QVERIFY(m_fx.Open(BillingForm, QStringLiteral("P1")));
        // A bill without lines would be deleted when finished.
        QVERIFY(m_fx.Post(BillingForm, {{"CODE", "OV"}}));
        const qint64 bill = BillingForm->BillNumber;
        BillingForm->CheckBoxShowItems->setChecked(false);
        QVERIFY(BillingForm->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(BillingForm);
        QVERIFY(!BillingForm->TableInvoice->Active());
        QCOMPARE(m_fx.Form->Firm->FieldByName(QStringLiteral("SHOW_ITEMS")).AsBoolean(), false);
        auto other = m_fx.OtherSession(QStringLiteral("WS2"));
        auto bills = m_fx.OtherCursor(*other, *m_fx.Form->Invoice, QStringLiteral("INVOICE"));
        QVERIFY(bills->FindKey({bill}));
        // Finishing the bill must also have unlocked it, so the other workstation can edit the
        // row.
        bills->Edit();
        bills->Cancel();
        // Clears ANN's saved options, so that flag 14 does not carry over into the windows of
        // later tests.
        m_fx.SetFields(*m_fx.Form->Employee, QStringLiteral("EMPLOYEE"), {QStringLiteral("ANN")},
                       {{"OPTIONS", QString()}});
    }

    void aWindowTakenForTheOtherModeBindsAgain()
    {
        OpenNewBill();
        QVERIFY(m_fx.Post(m_window, {{"CODE", "OV"}}));
        const qint64 bill = m_window->BillNumber;
        // The mode is changed with a bill still open. FormSetup has to finish that bill first and
        // only then bind both tables to those of the estimates.
        m_window->EstimateMode = true;
        m_window->FormSetup();
        QVERIFY(!m_window->BillOpen());
        QCOMPARE(m_window->TableInvoice->TableName(), m_fx.Form->Estimate->TableName());
        QCOMPARE(m_window->TableTran->TableName(), m_fx.Form->EstimateDetail->TableName());
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Estimate"));
        // The bill was finished and let go on the way.
        auto other = m_fx.OtherSession(QStringLiteral("WS2"));
        auto bills = m_fx.OtherCursor(*other, *m_fx.Form->Invoice, QStringLiteral("INVOICE"));
        QVERIFY(bills->FindKey({bill}));
        bills->Edit();
        bills->Cancel();
    }

    void theStatusShowsTheCoPay()
    {
        m_fx.SetFields(*m_fx.Form->Patient, QStringLiteral("CODE"), {QStringLiteral("P3")},
                       {{"COPAY", Money("1234.5")}});
        m_window = m_fx.Window();
        m_window->MaskEditPatient->setText(QStringLiteral("P3"));
        m_window->MaskEditPatientExit();
        // 1234.5 is shown as money, with a thousands separator and two decimals. P3 has no first
        // name, so the caption ends the name without a comma.
        QCOMPARE(m_window->StatusBar->text(), QStringLiteral(" (Co-pay per visit: $1,234.50)"));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Transaction Entry - Other (P3)"));
    }

    void theLedgerOpensTheBillOnItsLine()
    {
        AddExistingBill();
        TTable lines;
        CloneTableSettings(lines, *m_fx.Form->Tran);
        lines.SetIndexName(QStringLiteral("ITEM"));
        lines.Open();
        QVERIFY(lines.FindKey({700, 2}));
        TBillRequest request;
        request.OpenExisting = true;
        request.OpenBillNo = 700;
        // The ledger names its line by record number; item 2 is used because a window that ignored
        // the request could be standing on item 1 anyway.
        request.LocateRecNo = lines.RecNo();
        request.PatientCode = QStringLiteral("P1");
        OpenBillingWindow(request);
        TBillingForm *opened = nullptr;
        // The request returns no window, so the one with an open bill is looked up among the
        // top-level widgets. It is handed to m_window afterwards so that cleanup closes it.
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<TBillingForm *>(widget); window && window->BillOpen())
                opened = window;
        QVERIFY(opened);
        QCOMPARE(opened->BillNumber, 700);
        QCOMPARE(opened->TableTran->RecNo(), lines.RecNo());
        m_window = opened;
    }

    // Once the window has had a bill, opening one reads the lines of that bill only,
    // however many other bills the practice holds before it in the lines' order.
    void openingABillReadsNoOtherBillsLines()
    {
        // Bill 600 comes before 700 in the lines' order, so a read that starts at the top of the
        // table would pass its 40 lines first.
        AddExistingBill();
        for (int item = 1; item <= 40; ++item)
            m_fx.Add(*m_fx.Form->Tran,
                     {{"INVOICE", 600}, {"ITEM", item}, {"PATIENT", "P3"}, {"CLIENT", "P3"},
                      {"CLIENTTYPE", "S"}, {"DATE", QDate(2008, 6, 1)}, {"EMPLOYEE", "DR1"},
                      {"CODE", "OV"}, {"CODE_TYPE", "CH"}, {"AMOUNT", Money("5")},
                      {"UNITS", 1}, {"EXTENDED", Money("5")},
                      {"TAXFLAG", item % 2 ? "Y" : "N"}});
        m_window = m_fx.Window();
        // A first opening and finishing, done before the trace starts. The promise tested here is
        // for a window that has had a bill, so the reads of its first opening are not counted.
        QVERIFY(m_fx.Open(m_window, QStringLiteral("P1"), QStringLiteral("700")));
        m_window->BitBtnNewClick();
        QVERIFY(!m_window->BillOpen());
        TSqlDriver &driver = m_fx.Form->Tran->Database()->Driver();
        const QString from = QStringLiteral("FROM \"%1\"").arg(m_fx.Form->Tran->SqlName());
        QStringList unbounded;
        // Collects reads of the line table that have neither a lower bound on an indexed field nor
        // a record number, in other words those that could start anywhere in the table. The
        // expected number is none.
        driver.SetStatementTrace([&](const QString &sql, const TSqlParams &) {
            if (sql.startsWith(QStringLiteral("SELECT")) && sql.contains(from)
                && !sql.contains(QStringLiteral("\" >= ?"))
                && !sql.contains(QStringLiteral("\"_RECNO\" = ?")))
                unbounded << sql;
        });
        // The trace refers to local variables of this test. The guard is declared after them, so
        // it takes the trace off before they are destroyed, also when a check fails.
        const auto untrace = qScopeGuard([&] { driver.SetStatementTrace({}); });
        QVERIFY(m_fx.Open(m_window, QStringLiteral("P1"), QStringLiteral("700")));
        QVERIFY2(unbounded.isEmpty(), qPrintable(unbounded.join(u'\n')));
        QList<int> items;
        TTable &lines = *m_window->TableTran;
        for (lines.First(); !lines.Eof(); lines.Next())
            items << lines.FieldByName(QStringLiteral("ITEM")).AsInteger();
        // The bounded reads must still bring the whole bill, so both of its items have to appear
        // in order.
        QCOMPARE(items, (QList<int>{1, 2}));
    }

    // Finishing a bill looks for its tax line only among its own lines: a search for tax
    // lines over the whole practice, which few lines pass, reads every line.
    void finishingABillSeeksTaxLinesOnItsOwn()
    {
        AddExistingBill();
        // None of these lines is a tax line, so a search for one without the bill's range would
        // have to go through all 40.
        for (int item = 1; item <= 40; ++item)
            m_fx.Add(*m_fx.Form->Tran,
                     {{"INVOICE", 600}, {"ITEM", item}, {"PATIENT", "P3"}, {"CLIENT", "P3"},
                      {"CLIENTTYPE", "S"}, {"DATE", QDate(2008, 6, 1)}, {"EMPLOYEE", "DR1"},
                      {"CODE", "OV"}, {"CODE_TYPE", "CH"}, {"AMOUNT", Money("5")},
                      {"UNITS", 1}, {"EXTENDED", Money("5")}, {"TAXFLAG", "N"}});
        m_window = m_fx.Window();
        QVERIFY(m_fx.Open(m_window, QStringLiteral("P1"), QStringLiteral("700")));
        TSqlDriver &driver = m_fx.Form->Tran->Database()->Driver();
        const QString from = QStringLiteral("FROM \"%1\"").arg(m_fx.Form->Tran->SqlName());
        // Reads of the line table under the tax lines' filter without the bill's range.
        QStringList unbounded;
        // Set after the bill is open, so just the finishing is watched. Reads that compare with
        // "<>" are left out, since those are not the search for tax lines.
        driver.SetStatementTrace([&](const QString &sql, const TSqlParams &) {
            if (sql.startsWith(QStringLiteral("SELECT")) && sql.contains(from)
                && sql.contains(QStringLiteral("TAXFLAG")) && !sql.contains(QStringLiteral("<>"))
                && !sql.contains(QStringLiteral("\" >= ?"))
                && !sql.contains(QStringLiteral("\"_RECNO\" = ?")))
                unbounded << sql.mid(sql.indexOf(QStringLiteral(" WHERE ")));
        });
        const auto untrace = qScopeGuard([&] { driver.SetStatementTrace({}); });
        m_window->BitBtnNewClick();
        QVERIFY(!m_window->BillOpen());
        QVERIFY2(unbounded.isEmpty(), qPrintable(unbounded.join(u'\n')));
    }

    // The dates of the bill options panel take digits, the date keys and the step buttons
    // of every date box, and what they show is written into the bill. The last x-ray steps
    // the other way round, as in the billing options window.
    void billOptionDatesTakeKeysAndSteps_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("upDays");
        QTest::newRow("symptom") << "DBEditSymptDate" << "SYMPT_DATE" << 1;
        // For the last x-ray the Up button goes a day back, hence -1; the other five dates go
        // forward.
        QTest::newRow("last x-ray") << "DBEditLastXray" << "LAST_XRAY" << -1;
        QTest::newRow("admitted") << "DBEditHosp1" << "HOSP1" << 1;
        QTest::newRow("discharged") << "DBEditHosp2" << "HOSP2" << 1;
        QTest::newRow("primary last billed") << "DBEditIns1Date" << "INS1_DATE" << 1;
        QTest::newRow("secondary last billed") << "DBEditIns2Date" << "INS2_DATE" << 1;
    }
    void billOptionDatesTakeKeysAndSteps()
    {
        QFETCH(QString, edit);
        QFETCH(QString, field);
        QFETCH(int, upDays);
        OpenNewBill();
        // Edits and buttons are found by object name: the three buttons add Pick, Up and Down to
        // the name of their edit, so renaming one of them breaks the lookup.
        auto *date = m_window->PanelBillOptions->findChild<QLineEdit *>(edit);
        QVERIFY(date);
        QVERIFY(m_window->findChild<QToolButton *>(edit + QStringLiteral("Pick")));
        const auto stored = [&] { return m_window->TableInvoice->FieldByName(field).AsDate(); };

        // Eight digits without separators give 5 March 2008, Plus makes it the 6th, and Return
        // stores it. Shift with Down then goes back to the 5th.
        QTest::keyClicks(date, QStringLiteral("03052008"));
        QTest::keyClick(date, Qt::Key_Plus);
        QTest::keyClick(date, Qt::Key_Return);
        QCOMPARE(stored(), QDate(2008, 3, 6));
        QTest::keyClick(date, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(date, Qt::Key_Return);
        QCOMPARE(stored(), QDate(2008, 3, 5));
        // The buttons store at once, without Return. From 5 March, Up gives the 6th, or the 4th
        // for the last x-ray, and Down returns to the 5th in both cases.
        m_window->findChild<QToolButton *>(edit + QStringLiteral("Up"))->click();
        QCOMPARE(stored(), QDate(2008, 3, 5).addDays(upDays));
        m_window->findChild<QToolButton *>(edit + QStringLiteral("Down"))->click();
        QCOMPARE(stored(), QDate(2008, 3, 5));
    }

    // Opened for staff (not driven by code), the window fills the screen's working area and
    // every shown column title of the line grid is whole, however narrow the window; the
    // caption names the patient without a doubled blank.
    void theWindowOpensWithWholeTitles()
    {
        m_window = m_fx.Window(false, false);
        // Made far too narrow for the columns, so that the layout has to choose between fitting
        // the window and keeping the titles whole.
        m_window->resize(400, 300);
        m_window->LayoutColumns();
        const QHeaderView *header = m_window->DBGrid1->horizontalHeader();
        const QFontMetrics metrics(header->font());
        int shown = 0;
        for (int column = 0; column < header->count(); ++column) {
            if (m_window->DBGrid1->isColumnHidden(column))
                continue;
            ++shown;
            const QString title =
                m_window->DBGrid1->model()->headerData(column, Qt::Horizontal).toString();
            QVERIFY2(header->sectionSize(column) >= metrics.horizontalAdvance(title),
                     qPrintable(title));
        }
        // Keeps the loop from passing on nothing: at least six columns must have been shown and
        // measured.
        QVERIFY(shown > 5);
        QVERIFY(m_fx.Open(m_window, QStringLiteral("P1")));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Transaction Entry - Smith, John Q (P1)"));
        // The caption puts the last name first and includes the middle initial; the label above
        // the bill has first and last name without it, followed by two blanks.
        QVERIFY(m_window->LabelBillPatient->text().startsWith(QStringLiteral("John Smith  ")));
    }
};

QTEST_MAIN(TstBillingForm)
#include "tst_billingform.moc"
