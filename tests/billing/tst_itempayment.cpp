/*
 * Exercises the item payment dialog, on its own in one test and from an open billing window in
 * most others, and ends with a check of the separate amount prompt. Before each test function or
 * data row, init() rebuilds an account with a credit of 30.00 on bill 10 and an unpaid charge of
 * 50.00 on bill 20. The window tests open bill 20, register an answer for the dialog and only then
 * call PayItem(), since the answer runs while that call is in progress. Results are read back from
 * the tables and, in several tests, compared with the totals the window holds.
 */
#include "billingfixture.h"

#include "billing/itempayform.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

// Item payment from transaction entry: a payment through the window's line rules, and a
// credit the account holds on another bill moved onto the item.
class TstItemPayment : public QObject
{
    Q_OBJECT

private:
    // One fixture serves the whole run, so its tables carry rows from one test to the next unless
    // Reset() empties them.
    TBillingFixture m_fx;

    // The seeded figures have to agree with each other: the patient's charges of 50 and payments
    // of -30 are the sums over both bills (0 + 50 and -30 + 0), and the balance of 20 is 50 - 30.
    // Payments are stored negative, so a bill with a balance below zero holds a credit.
    void Reset()
    {
        TFileForm &files = *m_fx.Form;
        for (TTable *table : {files.Patient, files.Invoice, files.Tran, files.Code})
            m_fx.Clear(*table);
        m_fx.AddCode("CH1", "CH");
        m_fx.AddCode("PMT", "PP");
        m_fx.AddCode("CRD", "CA");
        // The type PC matters: aCreditMovesOntoTheItem() expects to find it on the ledger line
        // posted with this code.
        m_fx.Add(*files.Code, {{"CODE", "ADJ"}, {"CODE_TYPE", "PC"}, {"DESC", "Credit moved"}});
        m_fx.Add(*files.Patient,
                 {{"CODE", "P1"}, {"LASTNAME", "Smith"}, {"FIRSTNAME", "John"},
                  {"CLIENTTYPE", "S"}, {"CLIENT", "P1"}, {"CHARGES", Money("50")},
                  {"PAYMENTS", Money("-30")}, {"BALANCE", Money("20")},
                  {"FAMILY_FEE", Money("50")}, {"FAMILY_PAY", Money("-30")},
                  {"FAMILY_BAL", Money("20")}});
        // The credit bill gets a balance but no ledger line, so anything Lines(10) returns later
        // was posted during the test. Its aging fields are filled so that a test can see them
        // emptied once the credit is used up.
        m_fx.Add(*files.Invoice,
                 {{"INVOICE", 10}, {"PATIENT", "P1"}, {"CLIENT", "P1"}, {"CLIENTTYPE", "S"},
                  {"DATE", QDate(2008, 5, 1)}, {"CHARGES", Money("0")},
                  {"PAYMENTS", Money("-30")}, {"BALANCE", Money("-30")},
                  {"AGING_TYPE", "P"}, {"AGING_CODE", "P1"}, {"AGING_SUB", "1"}});
        m_fx.Add(*files.Invoice,
                 {{"INVOICE", 20}, {"PATIENT", "P1"}, {"CLIENT", "P1"}, {"CLIENTTYPE", "S"},
                  {"DATE", QDate(2008, 6, 1)}, {"EMPLOYEE", "DR1"}, {"CHARGES", Money("50")},
                  {"PAYMENTS", Money("0")}, {"BALANCE", Money("50")}});
        m_fx.Add(*files.Tran,
                 {{"INVOICE", 20}, {"PATIENT", "P1"}, {"CLIENT", "P1"}, {"CLIENTTYPE", "S"},
                  {"ITEM", 1}, {"EMPLOYEE", "DR1"}, {"CODE", "CH1"}, {"CODE_TYPE", "CH"},
                  {"DATE", QDate(2008, 6, 1)}, {"AMOUNT", Money("50")}, {"UNITS", 1},
                  {"EXTENDED", Money("50")}, {"ITEM_BAL", Money("50")}});
        // The firm record is not among the cleared tables. Setting both codes again undoes what an
        // earlier test stored there, such as the blank CREDIT_CODE.
        m_fx.SetFirm({{"CREDIT_CODE", "CRD"}, {"CHARGE_CODE", "ADJ"}});
    }

    // The lines of a bill as "ITEM CODE AMOUNT EXTENDED".
    QStringList Lines(qint64 invoice)
    {
        // A cursor of its own keeps this index and range off the form's Tran table. The ITEM index
        // begins with the invoice number, so giving just that number as both ends of the range
        // takes in the whole bill.
        TTable cursor;
        CloneTableSettings(cursor, *m_fx.Form->Tran);
        cursor.SetIndexName(QStringLiteral("ITEM"));
        cursor.Open();
        cursor.SetRange({invoice}, {invoice});
        QStringList lines;
        for (cursor.First(); !cursor.Eof(); cursor.Next())
            lines << QStringLiteral("%1 %2 %3 %4")
                         .arg(cursor.FieldByName("ITEM").AsInteger())
                         .arg(cursor.FieldByName("CODE").AsString().trimmed(),
                              cursor.FieldByName("AMOUNT").AsMoney().ToString(),
                              cursor.FieldByName("EXTENDED").AsMoney().ToString());
        return lines;
    }

    // Finds the bill by number in the Invoice table and returns the field as text, so money
    // compares as "-30.00" and an emptied field as an empty string.
    QString BillField(qint64 invoice, const char *field)
    {
        return m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {invoice})
            .value(QLatin1String(field))
            .toString();
    }

    // Returns the window even when opening the bill failed. A QVERIFY in here could only leave
    // this helper, so each caller has to check BillOpen() itself before going on.
    TBillingForm *OpenBill()
    {
        TBillingForm *window = m_fx.Window();
        if (!m_fx.Open(window, "P1", "20"))
            return window;
        // PayItem() works on the line the window's table stands on, so the charge, item 1, must be
        // the current record first.
        window->TableTran->Locate(QStringLiteral("ITEM"), {1});
        return window;
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() makes Qt Test pass over all the test functions, so a run
        // without the engine is reported as skipped and not as failed.
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        m_fx.SecurityOff();
    }

    void cleanupTestCase()
    {
        m_fx.Stop();
    }

    void init() { Reset(); }

    // The credit is given as a negative balance and proposed as a positive amount. With 30 due and
    // -50 available the proposal is 30; with 80 due it is 50. A paid item sets no limit, so 0 due
    // still proposes the whole 50. In the last row there is no credit bill, and the proposed text
    // is not compared.
    void theCreditTabProposesTheSmallerAmount_data()
    {
        QTest::addColumn<QString>("itemBalance");
        QTest::addColumn<QString>("credit");
        QTest::addColumn<qint64>("creditBill");
        QTest::addColumn<QString>("proposed");
        // The cast is needed because Qt Test checks the type of each value against its column, and
        // a plain 10 is an int.
        QTest::newRow("item below the credit") << "30" << "-50" << qint64(10) << "$30.00";
        QTest::newRow("item above the credit") << "80" << "-50" << qint64(10) << "$50.00";
        QTest::newRow("paid item") << "0" << "-50" << qint64(10) << "$50.00";
        QTest::newRow("no credit bill") << "30" << "0" << qint64(0) << "";
    }

    // Builds the dialog without a billing window, so the values a caller would hand over are set
    // by hand.
    void theCreditTabProposesTheSmallerAmount()
    {
        QFETCH(QString, itemBalance);
        QFETCH(QString, credit);
        QFETCH(qint64, creditBill);
        QFETCH(QString, proposed);
        TItemPayForm *dialog = nullptr;
        CreateLocalisedForm(dialog);
        // CreateLocalisedForm() hands the dialog back through a plain pointer; this owner deletes
        // it even when a failed comparison returns early.
        std::unique_ptr<TItemPayForm> owner(dialog);
        dialog->ItemBalance = *TMoney::Parse(itemBalance);
        dialog->CreditAvailable = *TMoney::Parse(credit);
        dialog->CreditBillNo = creditBill;
        dialog->MaskEditPayDate->setText("07/15/2008");
        dialog->MaskEditProvider->setText("DR1");
        // Called directly and only after the fields are set, because it works out the tabs, the
        // proposed amount and the credit tab's defaults from them.
        dialog->FormShow();
        const int creditTab = dialog->PageControl->indexOf(dialog->TabCredit);
        QCOMPARE(dialog->PageControl->isTabVisible(creditTab), creditBill > 0);
        // The payment tab stays in front even when there is a credit to move.
        QCOMPARE(dialog->PageControl->currentWidget(), dialog->TabPayment);
        if (creditBill > 0)
            QCOMPARE(dialog->EditCreditAmount->text(), proposed);
        QCOMPARE(dialog->MaskEditCreditCode->text(), QStringLiteral("CRD"));
        QCOMPARE(dialog->MaskEditChargeCode->text(), QStringLiteral("ADJ"));
        // Day and provider were set on the payment tab alone; the credit tab has taken them over.
        QCOMPARE(dialog->MaskEditCreditDate->text(), QStringLiteral("07/15/2008"));
        QCOMPARE(dialog->MaskEditCreditProvider->text(), QStringLiteral("DR1"));
    }

    void aCreditMovesOntoTheItem()
    {
        // Blanked so that finding CRD in the firm record at the end proves the dialog stored it.
        // CHARGE_CODE keeps ADJ, which is why the answer below does not need to type a charge
        // code.
        m_fx.SetFirm({{"CREDIT_CODE", ""}});
        TBillingForm *window = OpenBill();
        QVERIFY(window->BillOpen());
        QCOMPARE(window->CreditBillNo, qint64(10));
        // The totals are kept to compare differences, so the test does not depend on what they
        // start from.
        const TMoney charges = window->OtherCharges;
        const TMoney family = window->OtherFamilyFees;
        QString status;
        TDialogRecorder itemPayFormShown(TDialogRecorder::OnlyEach);
        // Must be registered before PayItem(). A failing QCOMPARE or QVERIFY in the lambda returns
        // from the lambda only, and the outer function carries on to its own checks.
        itemPayFormShown.AnswerEach<TItemPayForm>([&](TItemPayForm &dialog) {
            status = dialog.StatusBar->text();
            QCOMPARE(dialog.ItemNo, qint64(1));
            dialog.PageControl->setCurrentWidget(dialog.TabCredit);
            dialog.MaskEditCreditAgeDate->setText("07/01/2008");
            dialog.MaskEditCreditCode->setText("CRD");
            dialog.EditCreditAmount->setText("30");
            QVERIFY(dialog.BitBtnOKClick(TItemPayForm::CreditOK));
        });
        TMessageRecorder messages;
        window->PayItem();
        QCOMPARE(status, QStringLiteral("Date of Service: 06/01/2008,   Billing Code: CH1,   "
                                        "Credit Available: $30.00"));
        QCOMPARE(Lines(20).size(), 2);
        QCOMPARE(Lines(20).at(0), QStringLiteral("1 CH1 50.00 50.00"));
        // The prefix stops before the extended amount, which this test leaves open. The payment
        // carries the same item number as the charge it pays.
        QVERIFY(Lines(20).at(1).startsWith(QStringLiteral("1 CRD 30.00 ")));
        QCOMPARE(m_fx.Row(*m_fx.Form->Tran, "ITEM", {20, 1}).value("AGE_DATE").toString(),
                 QStringLiteral("07/01/2008"));
        // The credit moves as two lines that offset each other: a payment of 30 on bill 20 and an
        // adjustment of 30 on bill 10, the latter under item 0.
        QCOMPARE(Lines(10), QStringList{"0 ADJ 30.00 30.00"});
        // Written as every ledger line is: with its code's type.
        QCOMPARE(m_fx.Row(*m_fx.Form->Tran, "ITEM", {10, 0}).value("CODE_TYPE").toString(),
                 QStringLiteral("PC"));
        // The adjustment raises the payments of bill 10 from -30.00 to 0.00 and takes its balance
        // from -30.00 to 0.00. With nothing left to age, the three aging fields are emptied too.
        QCOMPARE(BillField(10, "PAYMENTS"), QStringLiteral("0.00"));
        QCOMPARE(BillField(10, "BALANCE"), QStringLiteral("0.00"));
        for (const char *aging : {"AGING_TYPE", "AGING_CODE", "AGING_SUB"})
            QCOMPARE(BillField(10, aging), QString());
        // The codes used are the next defaults.
        TTable firm;
        CloneTableSettings(firm, *m_fx.Form->Firm);
        firm.Open();
        firm.First();
        QCOMPARE(firm.FieldByName("CREDIT_CODE").AsString().trimmed(), QStringLiteral("CRD"));
        // The open bill is 20, so the 30.00 posted on bill 10 shows in the totals the window keeps
        // for charges outside it.
        QCOMPARE((window->OtherCharges - charges).ToString(), QStringLiteral("30.00"));
        QCOMPARE((window->OtherFamilyFees - family).ToString(), QStringLiteral("30.00"));
        m_fx.Close(window);
    }

    // The credit's last write (its line on the credit bill) fails in the engine: the item's
    // aging date, the payment line and the credit bill's totals go with it, the window's
    // totals and the running totals stay, and the dialog stays open to try again, which then
    // posts each row once.
    void aCreditWhoseLastWriteFailsLeavesNothing()
    {
        TFileForm &files = *m_fx.Form;
        m_fx.SetFirm({{"CREDIT_CODE", ""}});
        // The refusal set up below hits a second row with the same code. This unrelated line is
        // the first ADJ row, which makes the adjustment on bill 10 the second.
        m_fx.Add(*files.Tran, {{"INVOICE", 999}, {"PATIENT", "ZZ"}, {"CODE", "ADJ"}});
        TBillingForm *window = OpenBill();
        QVERIFY(window->BillOpen());
        const QString balance = window->LabelBillBalance->text();
        const TMoney charges = window->OtherCharges;
        // Held in an optional so that the refusal can be lifted inside the answer and dropped
        // before the final checks.
        std::optional<TSecondRowRefused> refused;
        refused.emplace(*files.Tran, "CODE", QStringLiteral("ADJ"));
        // Taken after the extra ADJ line is added and the window is open, so a difference found
        // later can only come from the payment attempt.
        const TPracticeRows before = PracticeRows(files);
        TMessageRecorder messages;
        TDialogRecorder itemPayFormShown(TDialogRecorder::OnlyEach);
        itemPayFormShown.AnswerEach<TItemPayForm>([&](TItemPayForm &dialog) {
            dialog.PageControl->setCurrentWidget(dialog.TabCredit);
            dialog.MaskEditCreditAgeDate->setText("07/01/2008");
            dialog.MaskEditCreditCode->setText("CRD");
            dialog.EditCreditAmount->setText("30");
            QVERIFY(!dialog.BitBtnOKClick(TItemPayForm::CreditOK));
            QCOMPARE(messages.Count(), 1);
            QCOMPARE(PracticeChanges(before, PracticeRows(files)), QStringList());
            QCOMPARE(dialog.PatientCharges, charges);
            // The retry uses the same table, so the failed attempt must leave it out of edit mode
            // and back on the item being paid. Otherwise the second click would start from another
            // line or from a half-finished edit.
            QCOMPARE(dialog.CallerTran->State(), TDataSetState::Browse);
            QCOMPARE(dialog.CallerTran->RecNo(), dialog.ItemRecNo);
            refused->Lift();
            QVERIFY(dialog.BitBtnOKClick(TItemPayForm::CreditOK));
        });
        window->PayItem();
        refused.reset();
        // Still the one message from the failed attempt: the retry reported nothing.
        QCOMPARE(messages.Count(), 1);
        // The charge and one payment. A third line would mean that the first attempt had left its
        // payment behind.
        QCOMPARE(Lines(20).size(), 2);
        QVERIFY(Lines(20).at(1).startsWith(QStringLiteral("1 CRD 30.00 ")));
        QCOMPARE(Lines(10), QStringList{"0 ADJ 30.00 30.00"});
        QCOMPARE(BillField(10, "BALANCE"), QStringLiteral("0.00"));
        QCOMPARE((window->OtherCharges - charges).ToString(), QStringLiteral("30.00"));
        QVERIFY(window->LabelBillBalance->text() != balance);
        m_fx.Close(window);
    }

    // A payment the window's rules post and roll back leaves the window's totals as stored.
    void aRolledBackPaymentLeavesTheTotals()
    {
        TFileForm &files = *m_fx.Form;
        m_fx.Add(*files.Tran, {{"INVOICE", 999}, {"PATIENT", "ZZ"}, {"CODE", "ADJ"}});
        TBillingForm *window = OpenBill();
        QVERIFY(window->BillOpen());
        const QString balance = window->LabelBillBalance->text();
        // Stays in force to the end of the test, as there is no retry here. It relies on the ADJ
        // line added above being the first row with that code.
        TSecondRowRefused refused(*files.Tran, "CODE", QStringLiteral("ADJ"));
        TMessageRecorder messages;
        TDialogRecorder itemPayFormShown(TDialogRecorder::OnlyEach);
        itemPayFormShown.AnswerEach<TItemPayForm>([&](TItemPayForm &dialog) {
            dialog.PageControl->setCurrentWidget(dialog.TabCredit);
            dialog.MaskEditCreditCode->setText("CRD");
            dialog.EditCreditAmount->setText("30");
            QVERIFY(!dialog.BitBtnOKClick(TItemPayForm::CreditOK));
            // A failed OK leaves the dialog open, so the answer has to close it for PayItem() to
            // return.
            dialog.reject();
        });
        window->PayItem();
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(Lines(20), QStringList{"1 CH1 50.00 50.00"});
        QCOMPARE(window->LabelBillBalance->text(), balance);
        m_fx.Close(window);
    }

    // New posts the payment and readies the dialog for another: amounts and payment codes on both
    // tabs are emptied, while the charge code, dates, provider and notes stay.
    void newKeepsTheDayAndProvider()
    {
        TBillingForm *window = OpenBill();
        QVERIFY(window->BillOpen());
        TDialogRecorder itemPayFormShown(TDialogRecorder::OnlyEach);
        itemPayFormShown.AnswerEach<TItemPayForm>([&](TItemPayForm &dialog) {
            dialog.MaskEditPayCode->setText("PMT");
            dialog.EditAmount->setText("10");
            dialog.MaskEditPayDate->setText("07/10/2008");
            dialog.MaskEditAgeDate->setText("07/11/2008");
            dialog.MemoNotes->setPlainText("cash");
            QVERIFY(dialog.BitBtnOKClick(TItemPayForm::PaymentNew));
            QVERIFY(dialog.EditAmount->text().isEmpty());
            QVERIFY(dialog.EditCreditAmount->text().isEmpty());
            QVERIFY(dialog.MaskEditPayCode->text().isEmpty());
            // Emptied although the firm has CRD as its default, so the default is not filled in
            // again after New.
            QVERIFY(dialog.MaskEditCreditCode->text().isEmpty());
            QCOMPARE(dialog.MaskEditChargeCode->text(), QStringLiteral("ADJ"));
            QCOMPARE(dialog.MaskEditPayDate->text(), QStringLiteral("07/10/2008"));
            QCOMPARE(dialog.MaskEditAgeDate->text(), QStringLiteral("07/11/2008"));
            QCOMPARE(dialog.MaskEditProvider->text(), QStringLiteral("DR1"));
            QCOMPARE(dialog.MemoNotes->toPlainText(), QStringLiteral("cash"));
            // Closing with reject() does not take back what New has posted; the payment is found
            // on the bill below.
            dialog.reject();
        });
        TMessageRecorder messages;
        window->PayItem();
        // The amount is kept as typed and the extended amount has its sign turned, because a
        // payment lowers the balance.
        QCOMPARE(Lines(20), (QStringList{"1 CH1 50.00 50.00", "1 PMT 10.00 -10.00"}));
        m_fx.Close(window);
    }

    // Each row has one wrong entry and valid values elsewhere, so the message shows which check
    // refused it. The charge code row therefore needs the valid CRD as its payment code. The comma
    // in 12,34 cannot be a grouping comma, as only two digits follow it.
    void refusalsWriteNothing_data()
    {
        QTest::addColumn<QString>("payCode");
        QTest::addColumn<QString>("chargeCode");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("credit");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("message");
        QTest::newRow("payment code") << "NONE" << "ADJ" << "DR1" << false << "10"
                                      << "Invalid payment code entered.";
        QTest::newRow("credit code") << "NONE" << "ADJ" << "DR1" << true << "10"
                                     << "Invalid payment code entered.";
        QTest::newRow("charge code") << "CRD" << "NONE" << "DR1" << true << "10"
                                     << "Invalid adjustment charge code entered.";
        QTest::newRow("provider") << "PMT" << "ADJ" << "NOBODY" << false << "10"
                                  << "Invalid provider entered.";
        QTest::newRow("comma for the decimal point")
            << "PMT" << "ADJ" << "DR1" << false << "12,34"
            << "Payment Amount: '12,34' is not a valid amount.";
        QTest::newRow("credit with a minus behind")
            << "CRD" << "ADJ" << "DR1" << true << "5-"
            << "Payment Amount: '5-' is not a valid amount.";
    }

    void refusalsWriteNothing()
    {
        QFETCH(QString, payCode);
        QFETCH(QString, chargeCode);
        QFETCH(QString, provider);
        QFETCH(bool, credit);
        QFETCH(QString, amount);
        QFETCH(QString, message);
        TBillingForm *window = OpenBill();
        QVERIFY(window->BillOpen());
        TMessageRecorder messages;
        TDialogRecorder itemPayFormShown(TDialogRecorder::OnlyEach);
        itemPayFormShown.AnswerEach<TItemPayForm>([&](TItemPayForm &dialog) {
            (credit ? dialog.MaskEditCreditCode : dialog.MaskEditPayCode)->setText(payCode);
            (credit ? dialog.MaskEditCreditProvider : dialog.MaskEditProvider)->setText(provider);
            dialog.MaskEditChargeCode->setText(chargeCode);
            QLineEdit *edit = credit ? dialog.EditCreditAmount : dialog.EditAmount;
            // The credit box already holds a proposal, here 30.00 as the smaller of 50.00 due and
            // 30.00 available. Without clearing it, the typed keys would be added to that text.
            edit->clear();
            // Typed key by key so that the box handles the characters as it would a user's, which
            // setText() would bypass.
            QTest::keyClicks(edit, amount);
            QVERIFY(!dialog.BitBtnOKClick(credit ? TItemPayForm::CreditOK
                                                 : TItemPayForm::PaymentOK));
            dialog.reject();
        });
        window->PayItem();
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, message);
        QCOMPARE(Lines(20), QStringList{"1 CH1 50.00 50.00"});
        // Bill 10 started without lines and with -30.00, so a refused credit has left both of its
        // sides alone.
        QCOMPARE(Lines(10), QStringList());
        QCOMPARE(BillField(10, "BALANCE"), QStringLiteral("-30.00"));
        m_fx.Close(window);
    }

    // A payment typed the way people type amounts is written as the amount meant; what is no
    // amount is refused, naming the box, with nothing written and the window open.
    void paymentAmountsAreReadOrRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("line");    // empty: nothing written
        QTest::addColumn<QString>("refusal"); // empty: none
        QTest::newRow("grouped") << "1,000.00" << "1 PMT 1000.00 -1000.00" << "";
        QTest::newRow("currency and grouping") << "$1,000.00" << "1 PMT 1000.00 -1000.00" << "";
        QTest::newRow("whole") << "1000" << "1 PMT 1000.00 -1000.00" << "";
        // 12.345 lies halfway between two cents and goes to the even one, 12.34.
        QTest::newRow("to the cent, half to even") << "12.345" << "1 PMT 12.34 -12.34" << "";
        // A negative payment is accepted, and its extended amount turns positive: -5.00 gives
        // 5.00, which raises the balance.
        QTest::newRow("a refund") << "-5.00" << "1 PMT -5.00 5.00" << "";
        QTest::newRow("letters") << "abc" << "" << "Payment Amount: 'abc' is not a valid amount.";
        QTest::newRow("sixteen digits")
            << "1234567890123456" << ""
            << "Payment Amount: '1234567890123456' is not a valid amount.";
    }

    void paymentAmountsAreReadOrRefused()
    {
        QFETCH(QString, typed);
        QFETCH(QString, line);
        QFETCH(QString, refusal);
        TBillingForm *window = OpenBill();
        QVERIFY(window->BillOpen());
        TMessageRecorder messages;
        TDialogRecorder itemPayFormShown(TDialogRecorder::OnlyEach);
        itemPayFormShown.AnswerEach<TItemPayForm>([&](TItemPayForm &dialog) {
            dialog.show();
            QApplication::setActiveWindow(&dialog);
            // Focus is checked further down, and Qt reports a focus widget only while one of the
            // application's windows is active.
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
            dialog.MaskEditPayCode->setText("PMT");
            dialog.EditAmount->clear();
            dialog.EditAmount->setFocus();
            QTest::keyClicks(dialog.EditAmount, typed);
            // The button is really clicked, where the other tests call the handler. New keeps the
            // dialog open after a payment as well, so the visibility check holds for accepted and
            // refused amounts alike.
            QTest::mouseClick(dialog.BitBtnNew, Qt::LeftButton);
            QVERIFY(dialog.isVisible());
            if (!refusal.isEmpty())
                QCOMPARE(QApplication::focusWidget(), dialog.EditAmount);
            dialog.reject();
        });
        window->PayItem();
        // Compares the whole list of messages, so an accepted amount must produce none and a
        // refused one exactly its own text.
        QCOMPARE(Texts(messages), refusal.isEmpty() ? QStringList() : QStringList{refusal});
        QStringList expected{"1 CH1 50.00 50.00"};
        if (!line.isEmpty())
            expected << line;
        QCOMPARE(Lines(20), expected);
        m_fx.Close(window);
    }

    // [F5] in the payment code opens the list to pick from only: a code window opened from
    // it would wait behind the modal item payment.
    void theCodeListOnlyPicks()
    {
        TBillingForm *window = OpenBill();
        QVERIFY(window->BillOpen());
        QStringList shown;
        QString picked;
        TDialogRecorder itemPayFormShown(TDialogRecorder::OnlyEach);
        itemPayFormShown.AnswerEach<TItemPayForm>([&](TItemPayForm &dialog) {
            dialog.show();
            // Has to be set up before the F5 key press, because the list opens and is answered
            // while that key is being handled.
            PickOnCodeList(shown);
            dialog.MaskEditPayCode->setFocus();
            QTest::keyClicks(dialog.MaskEditPayCode, QStringLiteral("PM"));
            QTest::keyClick(dialog.MaskEditPayCode, Qt::Key_F5);
            picked = dialog.MaskEditPayCode->text();
            dialog.reject();
        });
        window->PayItem();
        QCOMPARE(shown, QStringList());
        // Of the codes in the table just PMT begins with the typed PM, and the pick replaces the
        // partial text with the full code.
        QCOMPARE(picked, QStringLiteral("PMT"));
        QCOMPARE(Lines(20), QStringList{"1 CH1 50.00 50.00"});
        m_fx.Close(window);
    }

    void theAmountPromptIsRegistered()
    {
        EnsureRegisteredForm(86);
        QVERIFY(ApplyPaymentForm);
        // A leftover result is planted so that the next check shows it being reset to 0 when the
        // prompt opens. A stale value could otherwise pass for the answer to a new prompt.
        ApplyPaymentForm->Result = 5;
        ApplyPaymentForm->show();
        QCOMPARE(ApplyPaymentForm->Result, 0);
        ApplyPaymentForm->BitBtnOK->click();
        QCOMPARE(ApplyPaymentForm->Result, 13);
    }
};

QTEST_MAIN(TstItemPayment)
#include "framework/dialogseam.h"
#include "tst_itempayment.moc"
