/*
 * Tests batch payments at two levels. Most cases drive a TBatchPayments object directly through
 * the steps a batch goes through: FormSetup fills the header, EnterGrid checks it, saves the
 * deposit and holds the party's row, amounts go into the work columns of the bills or their lines,
 * and PostDeposit turns them into transaction lines or CancelDeposit drops them. The others work a
 * TApplyPaymentsForm by keys, clicks and handlers. All share one practice fixture whose tables are
 * filled anew before each case, so the figures expected can be traced back to Reset(). Results are
 * read through separate cursors, and messages are caught by a recorder that also supplies the
 * answers.
 */
#include "billingfixture.h"
#include "../emr/desktopfixture.h"

#include "billing/applypaymentsform.h"
#include "billing/batchpayments.h"
#include "billing/depositform.h"
#include "billing/tablefields.h"
#include "data/views/tablemodel.h"
#include "framework/dbgrid.h"
#include "framework/datagrid.h"
#include "framework/datagridmodel.h"
#include "framework/formregistry.h"
#include "framework/gridpainter.h"
#include "shell/maincommands.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

// Batch payments: the header checks, the work columns and the posting of one account.
class TstBatchPayments : public QObject
{
    Q_OBJECT

private:
    // Plays the window's part for a batch without one: its questions and warnings go to the
    // message seam, as do the messages of its steps passed through Said().
    class TSeamPrompts : public TBatchPaymentsPrompts
    {
    public:
        // The answer comes from whatever the test last gave its TMessageRecorder with Answer(), so
        // mrYes or mrNo has to be set before the step that asks.
        int Ask(const QString &question) override
        {
            return TranslatedMessageDlg(question, mtConfirmation, mbYes | mbNo);
        }
        // There is one button and so nothing to return; a test sees the warning through the count
        // and text its recorder keeps.
        void Warn(const QString &warning) override
        {
            TranslatedMessageDlg(warning, mtWarning, mbOK);
        }
    };

    // One practice serves the whole run: initTestCase() starts it, cleanupTestCase() stops it, and
    // Reset() refills its tables in between.
    TBillingFixture m_fx;
    // Batch() hands out the address of this member, so it has to outlive each batch a test makes;
    // as a member of the test class it does.
    TSeamPrompts m_prompts;

    // Turns the outcome of a step into what a user would see plus a plain yes or no. An empty
    // message shows nothing, which is why tests can demand a message count of 0 after a step that
    // went well, and why a No to the question about the rest comes back as not done without a
    // further message.
    static bool Said(const TBatchOutcome &outcome)
    {
        // The step has already run when its message is shown, so whatever it wrote or refused is
        // settled before the recorder counts the text.
        if (!outcome.Message.isEmpty())
            TranslatedMessageDlg(outcome.Message, outcome.Type, mbOK);
        return outcome.Done;
    }

    // P1 pays for himself; P2's party is P1. Bill 100 of P1 (items 1 to 3, 150.00, insurance
    // 1 billed), bill 200 of P1 (items 1 and 2 by DR1 and DR2, 100.00), bill 300 of P2
    // (paid, holding 25.00 left in its work columns), bill 400 of P2 (80.00).
    void Reset()
    {
        // Six tables are emptied and refilled. Firm, the practice options and Employee are not
        // among them: the firm's codes and the aging option are set again at the end, and
        // employees added by initTestCase() stay for the whole run.
        TFileForm &files = *m_fx.Form;
        for (TTable *table : {files.Patient, files.Invoice, files.Tran, files.Deposit,
                              files.Code, files.Contact})
            m_fx.Clear(*table);
        m_fx.Add(*files.Code, {{"CODE", "IP1"}, {"CODE_TYPE", "IP"}, {"DESC", "Insurance payment"},
                                 {"INS1_PMT", true}});
        m_fx.AddCode("WO1", "WO");
        m_fx.AddCode("DD1", "DD");
        m_fx.AddCode("CH1", "CH");
        m_fx.Add(*files.Contact, {{"CODE", "ACME"}, {"COMPANY", "ACME INSURANCE"}});
        // P1's own balance of 250.00 is bill 100 (150.00) plus bill 200 (100.00); the family sums
        // of 355.00 add P2's 105.00. LAST_PDATE and LAST_PMT are set so that a test can tell a
        // newer payment, which replaces them, from an older one, which must not.
        m_fx.Add(*files.Patient,
                 {{"CODE", "P1"}, {"LASTNAME", "Smith"}, {"FIRSTNAME", "John"}, {"MIDDLE", "Q"},
                  {"CLIENTTYPE", "S"}, {"CLIENT", "P1"}, {"INS1_CODE", "ACME"},
                  {"CHARGES", Money("250")}, {"PAYMENTS", Money("0")}, {"BALANCE", Money("250")},
                  {"FAMILY_FEE", Money("355")}, {"FAMILY_PAY", Money("0")},
                  {"FAMILY_BAL", Money("355")}, {"LAST_PDATE", QDate(2008, 1, 1)},
                  {"LAST_PMT", Money("-5")}});
        // The charges of 105.00 are those of bills 300 and 400 (25.00 and 80.00). P2 has no
        // insurer and no family sums of her own: her payments are added to the family sums on P1's
        // row, since P1 is her party.
        m_fx.Add(*files.Patient,
                 {{"CODE", "P2"}, {"LASTNAME", "Smith"}, {"FIRSTNAME", "Amy"},
                  {"CLIENTTYPE", "P"}, {"CLIENT", "P1"}, {"CHARGES", Money("105")},
                  {"PAYMENTS", Money("0")}, {"BALANCE", Money("105")}});
        // Payments are stored as negative amounts, so a balance is charges plus payments: for bill
        // 300 that is 25.00 + -25.00 = 0.00. CLIENTTYPE is S when the patient is his own party and
        // P when another patient is.
        auto bill = [&](int number, const char *patient, const char *charges,
                        const char *payments, const char *balance) {
            m_fx.Add(*files.Invoice,
                     {{"INVOICE", number}, {"PATIENT", patient}, {"CLIENT", "P1"},
                      {"CLIENTTYPE", QString::fromLatin1(patient) == u"P1" ? "S" : "P"},
                      {"DATE", QDate(2008, 6, 1)}, {"EMPLOYEE", "DR1"}, {"INS1_CODE", "ACME"},
                      {"INS1_BILL", number == 100}, {"CHARGES", Money(charges)},
                      {"PAYMENTS", Money(payments)}, {"BALANCE", Money(balance)}});
        };
        bill(100, "P1", "150", "0", "150");
        bill(200, "P1", "100", "0", "100");
        bill(300, "P2", "25", "-25", "0");
        bill(400, "P2", "80", "0", "80");
        // The item number doubles as the day in June, so item 2 is dated 2008-06-02. With one unit
        // each, EXTENDED equals AMOUNT, and the lines of a bill have to add up to the charges
        // given to it above.
        auto line = [&](int invoice, const char *patient, int item, const char *provider,
                        const char *amount) {
            m_fx.Add(*files.Tran,
                     {{"INVOICE", invoice}, {"PATIENT", patient}, {"CLIENT", "P1"},
                      {"ITEM", item}, {"EMPLOYEE", provider}, {"CODE", "CH1"},
                      {"CODE_TYPE", "CH"}, {"DATE", QDate(2008, 6, item)},
                      {"AMOUNT", Money(amount)}, {"UNITS", 1}, {"EXTENDED", Money(amount)}});
        };
        // Three items of 50.00 make the 150.00 of bill 100. They also fix the number of the next
        // line: what is posted to the bill as a whole becomes item 4.
        for (int item = 1; item <= 3; ++item)
            line(100, "P1", item, "DR1", "50");
        // Two providers on one bill let a test see that a line posted in line detail takes the
        // employee of its own charge line.
        line(200, "P1", 1, "DR1", "40");
        line(200, "P1", 2, "DR2", "60");
        line(300, "P2", 1, "DR1", "25");
        line(400, "P2", 1, "DR1", "80");
        // Leftover work on a paid bill: a refused start must leave the 25.00 alone, while a
        // successful start empties it so that it is not posted.
        m_fx.SetFields(*files.Invoice, "INVOICE", {300},
                       {{"VALUE1", Money("25")}, {"VALUE3", Money("25")}});
        // These three codes are what FormSetup() puts into the header of a new deposit. A test
        // that needs one of them blank has to change the firm before it makes its batch.
        m_fx.SetFirm({{"APPLY_PMT", "IP1"}, {"APPLY_WO", "WO1"}, {"APPLY_DD", "DD1"}});
        // The option is saved in the practice, so without this a case that turned it on would
        // change the AGE_DATE of the lines posted by the cases after it.
        SetAgingOption(false);
    }

    // Turns option 89 on or off for the practice. With it on, posted lines get the system date as
    // AGE_DATE; with it off they get the date of the deposit.
    void SetAgingOption(bool on)
    {
        // The set is loaded before one flag is changed and saved, so the other options keep their
        // values.
        TPracticeOptionSet options;
        options.Load();
        options.SetFlag(89, on);
        QVERIFY(options.Save());
    }

    // Makes a batch ready for EnterGrid(). With a deposit number the header comes from that
    // deposit and the amount passed in is ignored; with 0 a new deposit for P1 is filled in. The
    // date and the three codes are left as FormSetup() set them, 07/15/2008 and IP1, WO1, DD1
    // unless the firm was changed.
    std::unique_ptr<TBatchPayments> Batch(const char *amount = "100", qint64 deposit = 0)
    {
        auto batch = std::make_unique<TBatchPayments>(*m_fx.Form);
        batch->Prompts = &m_prompts;
        // Set before FormSetup(), which uses it to decide whether to load a deposit: right after
        // this call a reopened batch already shows the deposit's check number and applied total.
        batch->DepositRecNo = deposit;
        batch->FormSetup();
        if (deposit == 0) {
            batch->Header.Patient = QStringLiteral("P1");
            batch->Header.Payor = QStringLiteral("ACME INSURANCE");
            batch->Header.CheckNo = QStringLiteral("1001");
            batch->Header.Amount = QLatin1String(amount);
        }
        return batch;
    }

    // A batch window with P1's header filled as a user does (check 1001, the amount given),
    // not yet in the grid.
    std::unique_ptr<TApplyPaymentsForm> Window(const char *amount)
    {
        // The form comes back through the reference argument and is taken into a unique_ptr at
        // once, so it is freed however the rest of the test ends.
        TApplyPaymentsForm *window = nullptr;
        CreateLocalisedForm(window);
        std::unique_ptr<TApplyPaymentsForm> owner(window);
        // The height matters: the panel of billing fields is not shown on a window of 600 pixels
        // or less.
        window->resize(900, 700);
        // The order is the same as for a batch: the deposit number first, then FormSetup(), then
        // the user's entries, which setup would otherwise overwrite.
        window->DepositRecNo = 0;
        window->FormSetup();
        window->MaskEditPatient->setText("P1");
        // Setting the text by code does not leave the box, so its exit handler is called by hand.
        // It loads the payors of the account and puts in the default one, ACME INSURANCE for P1
        // with code IP1.
        window->MaskEditPatientExit();
        window->EditCheckNo->setText("1001");
        window->EditAmount->setText(QLatin1String(amount));
        return owner;
    }

    // Moves the batch's own bill cursor, because SetBillAmounts() and the line detail work on the
    // bill that cursor stands on. The function returns void since QVERIFY leaves it with a plain
    // return.
    static void Bill(TBatchPayments &batch, qint64 number)
    {
        QVERIFY(batch.TableInvoice->Locate(QStringLiteral("INVOICE"), {number}));
    }

    // The lines of a bill (ITEM order) as "ITEM CODE AMOUNT EXTENDED EMPLOYEE".
    QStringList Lines(qint64 invoice, int fromItem = 1)
    {
        // A clone has its own position, index and range, so reading the lines does not move the
        // fixture's cursor or those of a batch that is still at work.
        TTable cursor;
        CloneTableSettings(cursor, *m_fx.Form->Tran);
        cursor.SetIndexName(QStringLiteral("ITEM"));
        cursor.Open();
        // The range runs over bill and item, both ends included. Passing fromItem = 4 for bill 100
        // leaves out its three charges and gives just what was posted to the bill; an empty list
        // means nothing was.
        cursor.SetRange({invoice, fromItem}, {invoice, 999});
        QStringList lines;
        // The item number fills %1 first; the four texts then go in through one call, which
        // replaces their markers in a single pass, so a percent sign inside a value is not taken
        // for a marker.
        for (cursor.First(); !cursor.Eof(); cursor.Next())
            lines << QStringLiteral("%1 %2 %3 %4 %5")
                         .arg(cursor.FieldByName("ITEM").AsInteger())
                         .arg(cursor.FieldByName("CODE").AsString().trimmed(),
                              cursor.FieldByName("AMOUNT").AsMoney().ToString(),
                              cursor.FieldByName("EXTENDED").AsMoney().ToString(),
                              cursor.FieldByName("EMPLOYEE").AsString().trimmed());
        return lines;
    }

    // Gives a field as the text of its stored value. Unlike Money2() it keeps an empty column
    // apart from a zero: an untouched VALUE1 reads as an empty string here and as 0.00 there.
    QString Value(TTable &table, const char *tag, const QVariantList &key, const char *field)
    {
        return m_fx.Row(table, QLatin1String(tag), key).value(QLatin1String(field)).toString();
    }

    // Shows the window, active, and enters its bill grid as a clerk does: Tab from the last
    // box of the header, which starts the deposit.
    static void TabIntoTheBills(TApplyPaymentsForm *window)
    {
        // Focus and key events need an exposed, active window, so the window is shown, waited for
        // and activated before a key is sent.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QApplication::setActiveWindow(window);
        window->EditAmount->setFocus();
        // Tab moves the focus from the amount to the bill grid, and entering the grid runs the
        // header checks and starts the deposit; Started() below confirms that it went through.
        QTest::keyClick(window->EditAmount, Qt::Key_Tab);
        QVERIFY(window->Batch().Started());
    }

    // Reads one money field as text with two decimals, through a cursor of its own. An empty key
    // takes the first row, which is how the tests read the deposit when the table holds just one.
    // An empty field reads as 0.00.
    QString Money2(TTable &table, const char *tag, const QVariantList &key, const char *field)
    {
        TTable cursor;
        CloneTableSettings(cursor, table);
        cursor.SetIndexName(QLatin1String(tag));
        cursor.Open();
        if (key.isEmpty())
            cursor.First();
        else if (!cursor.FindKey(key))
            return QStringLiteral("none");
        return cursor.FieldByName(QLatin1String(field)).AsMoney().ToString();
    }

    // "&Batch Payments" from the menu, the deposit list answered as a clerk does: New, or the
    // row of the check number given clicked and Edit. The list's Payor column as shown comes
    // back by check number.
    TApplyPaymentsForm *FromTheMenu(const QString &checkNo,
                                    QHash<QString, QString> *payors = nullptr)
    {
        // The answer is registered before the command runs, since the list has to be answered
        // while it is up. The count kept here is checked afterwards.
        TDialogRecorder shown(TDialogRecorder::OnlyEach);
        // Column 1 of the list holds the check number and column 2 the payor. The loop goes
        // through all rows even after a match, so the payors come back complete.
        shown.AnswerEach<TDepositForm>([&](TDepositForm &list) {
            QAbstractItemModel *rows = list.DBGrid1->model();
            for (int row = 0; row < rows->rowCount(); ++row) {
                const QString check = rows->data(rows->index(row, 1)).toString().trimmed();
                if (payors)
                    payors->insert(check, rows->data(rows->index(row, 2)).toString());
                // The click falls in the middle of the cell as the grid lays it out, which makes
                // its row the current one; Edit then opens that deposit.
                if (!checkNo.isEmpty() && check == checkNo)
                    QTest::mouseClick(list.DBGrid1->viewport(), Qt::LeftButton, {},
                                      list.DBGrid1->visualRect(rows->index(row, 1)).center());
            }
            // An empty check number stands for a new deposit. For any other the row clicked above
            // decides which deposit is opened.
            QTest::mouseClick(checkNo.isEmpty() ? list.BitBtnNew : list.BitBtnEdit,
                              Qt::LeftButton);
        });
        // The list must have come up exactly once and the payments window must be in sight
        // afterwards. Anything else gives a null pointer, which the callers check with QVERIFY.
        if (!RunCommandAction(QStringLiteral("MenuBatchPayments")) || shown.Count() != 1
            || !ApplyPaymentsForm || ApplyPaymentsForm->isHidden())
            return nullptr;
        // The window belongs to the program, not to the caller: it is hidden on Close and the next
        // call finds it through the same global, so tests must not delete it.
        TApplyPaymentsForm *window = ApplyPaymentsForm;
        QApplication::setActiveWindow(window);
        if (!QTest::qWaitForWindowActive(window))
            return nullptr;
        return window;
    }

    // Typed into a header box from its start, then Tab leaves it.
    static void TypeInto(QLineEdit *edit, const QString &text)
    {
        // Selecting all and deleting first means the text replaces what setup put in the box
        // instead of being added to it. The Tab at the end matters as much as the text, for the
        // box's checks and lookups run when it is left.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Tab);
    }

    // Typed into the cell the grid stands on, then Return.
    static void TypeIntoTheGrid(const QString &text)
    {
        // The focus widget is asked for again at each key, because the first key opens the cell's
        // editor and the following ones belong to that editor and not to the grid.
        for (const QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // What the grid does once the key is handled runs before the next key, as at a desk.
        QCoreApplication::processEvents();
    }

    // The payment line of a bill's item as "CODE PMT_REC_NO PAYOR_TYPE PAYOR_CODE".
    QString PaymentLine(qint64 invoice, int item)
    {
        // A line that does not exist gives an empty map and so an empty string. A payment that is
        // not an insurer's has its last two fields blank, and the final trim cuts it to code and
        // deposit, such as "PP1 7" for deposit 7.
        const QVariantMap line = m_fx.Row(*m_fx.Form->Tran, "ITEM", {invoice, item});
        return QStringList{line.value("CODE").toString().trimmed(),
                           line.value("PMT_REC_NO").toString(),
                           line.value("PAYOR_TYPE").toString().trimmed(),
                           line.value("PAYOR_CODE").toString().trimmed()}
            .join(u' ')
            .trimmed();
    }

    // Finds the record number of the deposit with this check number, the number payment lines
    // carry in PMT_REC_NO. The first match wins; 0 means there is none, and it is also the value a
    // batch uses for a new deposit.
    qint64 DepositOfCheck(const QString &checkNo)
    {
        TTable deposits;
        CloneTableSettings(deposits, *m_fx.Form->Deposit);
        deposits.Open();
        // The table is read from its first row on, so no index is needed and the blanks that pad
        // the stored number can be trimmed before the comparison.
        for (deposits.First(); !deposits.Eof(); deposits.Next())
            if (deposits.FieldByName("CHECK_NO").AsString().trimmed() == checkNo)
                return deposits.RecNo();
        return 0;
    }

private slots:
    // Runs once before the first test. A skip here skips all the tests of the class, so a run
    // without a practice engine does not count as failed.
    void initTestCase()
    {
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        m_fx.SecurityOff();
        // Added once and not in Reset(), which leaves the employee table alone. Item 2 of bill 200
        // is DR2's work.
        m_fx.Add(*m_fx.Form->Employee, {{"EMPLOYEE", "DR2"}, {"LASTNAME", "Roe"},
                                         {"ADMIN", PaddedAdmin(QString())}});
    }

    void cleanupTestCase() { m_fx.Stop(); }

    // Qt Test calls this before each test function and again before each data row, so a row starts
    // from fresh tables whatever the previous one posted.
    void init() { Reset(); }

    // The third row is dated before P1's LAST_PDATE of 2008-01-01: the payment still posts, but
    // LAST_PMT has to stay at -5.00. In the other two the deposit is newer and LAST_PMT becomes
    // -100.00.
    void billLevelPaymentAndWriteOff_data()
    {
        QTest::addColumn<bool>("agingOption");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("lastPayment");
        QTest::newRow("deposit date") << false << QDate(2008, 7, 10) << "-100.00";
        QTest::newRow("system date ages") << true << QDate(2008, 7, 10) << "-100.00";
        QTest::newRow("older than the last payment") << false << QDate(2007, 12, 1) << "-5.00";
    }

    // Follows one posting from the header to all the tables it touches: bill 100 gets a payment of
    // 100.00 and a write-off of 20.00 from a check of 100.00.
    void billLevelPaymentAndWriteOff()
    {
        QFETCH(bool, agingOption);
        QFETCH(QDate, date);
        QFETCH(QString, lastPayment);
        SetAgingOption(agingOption);
        TFileForm &files = *m_fx.Form;
        // The firm's deductible code is blanked before the batch is made and DD1 is then put into
        // the header by hand, so that the check on the firm further down can see DD1 come back
        // from the posting.
        m_fx.SetFirm({{"APPLY_DD", ""}});
        TMessageRecorder messages;
        auto batch = Batch();
        batch->Header.DeductibleCode = QStringLiteral("DD1");
        // The header holds its date as text in the short format of the practice, just as it would
        // be typed.
        batch->Header.Date = DateToShortText(date);
        QVERIFY(Said(batch->EnterGrid()));
        QVERIFY(batch->ClientHeld());
        Bill(*batch, 100);
        batch->SetBillAmounts("100", "20", "");
        // The applied total counts payments and leaves the write-off to a total of its own. The
        // check of 100.00 is therefore used up exactly, and the posting asks nothing.
        QCOMPARE(batch->AppliedTotal.ToString(), QStringLiteral("100.00"));
        QCOMPARE(batch->WriteOffTotal.ToString(), QStringLiteral("20.00"));
        QVERIFY(Said(batch->PostDeposit(TPostKind::NewDeposit)));
        QCOMPARE(messages.Count(), 0);
        // Both lines share item 4, the number after the bill's three charges. AMOUNT is positive
        // and EXTENDED negative, since payments and write-offs lower the balance.
        QCOMPARE(Lines(100, 4), (QStringList{"4 IP1 100.00 -100.00 DR1", "4 WO1 20.00 -20.00 DR1"}));

        TTable lines;
        CloneTableSettings(lines, *files.Tran);
        lines.SetIndexName(QStringLiteral("ITEM"));
        lines.Open();
        // The range holds item 4 alone, that is the two lines just posted.
        lines.SetRange({100, 4}, {100, 4});
        lines.First();
        QCOMPARE(lines.FieldByName("NAME").AsString().trimmed(), QStringLiteral("SMITH, JOHN Q"));
        // 2008-07-15 is the system date of the test practice. The option changes AGE_DATE and
        // nothing else: DATE stays the date of the deposit in each row of the table.
        const QDate aging = agingOption ? QDate(2008, 7, 15) : date;
        for (; !lines.Eof(); lines.Next()) {
            const QString code = lines.FieldByName("CODE").AsString().trimmed();
            // The check and its payor are noted on the payment line; the write-off line is left
            // without a note.
            QCOMPARE(lines.FieldByName("NOTES").AsString(),
                     code == u"IP1" ? QStringLiteral("Check# 1001, Payor: ACME INSURANCE")
                                    : QString());
            QCOMPARE(lines.FieldByName("AGE_DATE").AsDate(), aging);
            QCOMPARE(lines.FieldByName("DATE").AsDate(), date);
            QCOMPARE(lines.FieldByName("CODE_TYPE").AsString().trimmed(),
                     code == u"IP1" ? QStringLiteral("IP") : QStringLiteral("WO"));
        }

        // Payment and write-off both count as payments of the bill: 100.00 + 20.00 = 120.00, and
        // 150.00 - 120.00 = 30.00.
        QCOMPARE(Money2(*files.Invoice, "INVOICE", {100}, "PAYMENTS"), QStringLiteral("-120.00"));
        QCOMPARE(Money2(*files.Invoice, "INVOICE", {100}, "BALANCE"), QStringLiteral("30.00"));
        QVERIFY(m_fx.Row(*files.Invoice, "INVOICE", {100}).value("INS1_PAID").toString()
                != QStringLiteral("false"));
        // The work columns are emptied with the posting, or the same amounts would be there to be
        // posted a second time.
        QCOMPARE(Money2(*files.Invoice, "INVOICE", {100}, "VALUE1"), QStringLiteral("0.00"));
        // The 120.00 comes off both sums on P1's row: his own balance goes from 250.00 to 130.00
        // and the family's from 355.00 to 235.00.
        QCOMPARE(Money2(*files.Patient, "CODE", {"P1"}, "PAYMENTS"), QStringLiteral("-120.00"));
        QCOMPARE(Money2(*files.Patient, "CODE", {"P1"}, "BALANCE"), QStringLiteral("130.00"));
        QCOMPARE(Money2(*files.Patient, "CODE", {"P1"}, "FAMILY_PAY"), QStringLiteral("-120.00"));
        QCOMPARE(Money2(*files.Patient, "CODE", {"P1"}, "FAMILY_BAL"), QStringLiteral("235.00"));
        QCOMPARE(Money2(*files.Patient, "CODE", {"P1"}, "LAST_PMT"), lastPayment);

        TTable deposit;
        CloneTableSettings(deposit, *files.Deposit);
        deposit.Open();
        QCOMPARE(deposit.RecordCount(), 1);
        deposit.First();
        // The write-off takes nothing from the check: 100.00 applied and 0.00 left, although the
        // bill went down by 120.00.
        QCOMPARE(deposit.FieldByName("PAYMENT").AsMoney().ToString(), QStringLiteral("100.00"));
        QCOMPARE(deposit.FieldByName("APPLIED").AsMoney().ToString(), QStringLiteral("100.00"));
        QCOMPARE(deposit.FieldByName("UNAPPLIED").AsMoney().ToString(), QStringLiteral("0.00"));
        QVERIFY(!deposit.FieldByName("ELECTRONIC").AsBoolean());
        QCOMPARE(deposit.FieldByName("CHECK_NO").AsString().trimmed(), QStringLiteral("1001"));
        // The codes used are the next deposit's defaults.
        TTable firm;
        CloneTableSettings(firm, *files.Firm);
        firm.Open();
        firm.First();
        QCOMPARE(firm.FieldByName("APPLY_PMT").AsString().trimmed() + u' '
                     + firm.FieldByName("APPLY_WO").AsString().trimmed() + u' '
                     + firm.FieldByName("APPLY_DD").AsString().trimmed(),
                 QStringLiteral("IP1 WO1 DD1"));
        // A new deposit waits in an empty header; the client row is free again.
        QVERIFY(!batch->Started());
        QCOMPARE(batch->DepositRecNo, 0);
        QVERIFY(batch->Header.Patient.isEmpty());
        QCOMPARE(batch->Header.PaymentCode, QStringLiteral("IP1"));
        // A second session tries to edit P1. Edit() takes the row lock and would throw if the
        // batch still held it; Cancel() lets the row go without a change.
        auto other = m_fx.OtherSession(QStringLiteral("FRONTDESK"));
        auto held = m_fx.OtherCursor(*other, *files.Patient, QStringLiteral("CODE"));
        QVERIFY(held->FindKey({"P1"}));
        held->Edit();
        held->Cancel();
    }

    // Every row a posting writes, field by field, and every other row of the practice left
    // as it was: payment, write-off and deductible lines, at bill level and in line detail,
    // for a patient who pays for himself, a family member and a guarantor's patient.
    void everyRowWrittenIsPinned_data()
    {
        // Each expected entry is one row of the practice. "~" marks a changed row with
        // FIELD=before>after, where an empty side stands for an empty field, and "+" marks a new
        // row with its fields. The "#" in PMT_REC_NO stands for the deposit's number, which is not
        // known until the test runs.
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QStringList>("expected");
        // Bills of the account without work, posted again through the bill status rule.
        const QString reposted200 =
            "~ Invoice 200/P1: AGING_CODE=>P1 AGING_SUB=>P1 AGING_TYPE=>P INS1_MED=>True "
            "INS2_BILL=>False INS2_MED=>True INS2_RESUB=>False INS3_BILL=>False "
            "INS3_MED=>True INS3_RESUB=>False PENDING=>N SYNC_STAT=>2";
        // Bill 300 is paid, so unlike the two open bills it is given no AGING fields.
        const QString reposted300 =
            "~ Invoice 300/P2: INS1_MED=>True INS2_BILL=>False INS2_MED=>True "
            "INS2_RESUB=>False INS3_BILL=>False INS3_MED=>True INS3_RESUB=>False PENDING=>N "
            "SYNC_STAT=>2";
        // Bill 400 ages under its party P1, with the patient P2 as AGING_SUB.
        const QString reposted400 =
            "~ Invoice 400/P2: AGING_CODE=>P1 AGING_SUB=>P2 AGING_TYPE=>P INS1_MED=>True "
            "INS2_BILL=>False INS2_MED=>True INS2_RESUB=>False INS3_BILL=>False "
            "INS3_MED=>True INS3_RESUB=>False PENDING=>N SYNC_STAT=>2";
        QTest::newRow("bill level") << "bill level"
            << QStringList{
               "~ Deposit P1/1001: APPLIED=0.00>100.00 UNAPPLIED=100.00>0.00",
               "~ Invoice 100/P1: AGING_CODE=ACME>P1 AGING_INS=1> AGING_TYPE=I>P "
               "BALANCE=150.00>30.00 PAYMENTS=0.00>-120.00 PENDING=Y>N TEMPDD=30.00> "
               "VALUE1=100.00> VALUE2=20.00> VALUE3=100.00> VALUE4=20.00>",
               reposted200,
               reposted300,
               reposted400,
               "~ Patient P1: BALANCE=250.00>130.00 BAL_FLAG=>True FAMILY_BAL=355.00>235.00 "
               "FAMILY_PAY=0.00>-120.00 LAST_PDATE=01/01/2008>07/15/2008 "
               "LAST_PMT=-5.00>-100.00 PAYMENTS=0.00>-120.00",
               "+ Tran 100/4/IP1/P1: AGE_DATE=07/15/2008 AMOUNT=100.00 CLIENT=P1 CLIENTTYPE=S "
               "CODE=IP1 CODE_TYPE=IP DATE=07/15/2008 DESC=Insurance payment EMPLOYEE=DR1 "
               "EXTENDED=-100.00 INVOICE=100 INV_POSTED=False ITEM=4 NAME=SMITH, JOHN Q "
               "NOTES=Check# 1001, Payor: ACME INSURANCE PATIENT=P1 PAYOR_CODE=ACME PAYOR_TYPE=I "
               "PMT_REC_NO=# POSTED=False TAXABLE=False "
               "UNITS=1.00000 USER_CODE=ANN USER_DATE=07/15/2008 USER_TIME=02:05 PM",
               "+ Tran 100/4/WO1/P1: AGE_DATE=07/15/2008 AMOUNT=20.00 CLIENT=P1 CLIENTTYPE=S "
               "CODE=WO1 CODE_TYPE=WO DATE=07/15/2008 DESC=WO1 EMPLOYEE=DR1 EXTENDED=-20.00 "
               "INVOICE=100 INV_POSTED=False ITEM=4 NAME=SMITH, JOHN Q PATIENT=P1 POSTED=False "
               "TAXABLE=False UNITS=1.00000 USER_CODE=ANN USER_DATE=07/15/2008 USER_TIME=02:05 "
               "PM",
               "+ Tran 100/4/DD1/P1: AGE_DATE=07/15/2008 AMOUNT=30.00 CLIENT=P1 CLIENTTYPE=S "
               "CODE=DD1 CODE_TYPE=DD DATE=07/15/2008 DESC=DD1 EMPLOYEE=DR1 EXTENDED=0.00 "
               "INVOICE=100 INV_POSTED=False ITEM=4 NAME=SMITH, JOHN Q NOTES=Check# 1001, "
               "Payor: ACME INSURANCE\r\n$30.00 applied to deductible. PATIENT=P1 POSTED=False "
               "TAXABLE=False UNITS=1.00000 USER_CODE=ANN USER_DATE=07/15/2008 USER_TIME=02:05 "
               "PM"};
        // The amounts are 40.00, 5.00 and 7.00 on item 1 of bill 200, 3.00 deductible on item 2,
        // and 15.00 on bill 400 as a whole. The deposit shows 40.00 + 15.00 = 55.00 applied. Bill
        // 200 falls by 45.00 and the family by 45.00 + 15.00 = 60.00, to 295.00. Lines from the
        // detail keep the item and employee of their charge, while the payment on bill 400 gets
        // the next item, 2.
        QTest::newRow("line detail and a family member's bill")
            << "line detail"
            << QStringList{
               "~ Deposit P1/1001: APPLIED=0.00>55.00 UNAPPLIED=100.00>45.00",
               "~ Invoice 100/P1: AGING_CODE=>ACME AGING_INS=>1 AGING_SUB=>P1 AGING_TYPE=>I "
               "INS1_MED=>True INS2_BILL=>False INS2_MED=>True INS2_RESUB=>False "
               "INS3_BILL=>False INS3_MED=>True INS3_RESUB=>False PENDING=>Y SYNC_STAT=>2",
               "~ Invoice 200/P1: BALANCE=100.00>55.00 PAYMENTS=0.00>-45.00 TEMPDD=10.00> "
               "TEMPLDD=10.00> VALUE1=40.00> VALUE2=5.00> VALUE3=40.00> VALUE4=5.00> "
               "VALUE5=40.00> VALUE6=5.00>",
               reposted300,
               "~ Invoice 400/P2: BALANCE=80.00>65.00 PAYMENTS=0.00>-15.00 VALUE1=15.00> "
               "VALUE3=15.00>",
               "~ Patient P1: BALANCE=250.00>205.00 BAL_FLAG=>True FAMILY_BAL=355.00>295.00 "
               "FAMILY_PAY=0.00>-60.00 LAST_PDATE=01/01/2008>07/15/2008 LAST_PMT=-5.00>-40.00 "
               "PAYMENTS=0.00>-45.00",
               "~ Patient P2: BALANCE=105.00>90.00 BAL_FLAG=>True LAST_PDATE=>07/15/2008 "
               "LAST_PMT=>-15.00 PAYMENTS=0.00>-15.00",
               "~ Tran 200/1/CH1/P1: TEMPDD=7.00> TEMPLDD=7.00> VALUE1=40.00> VALUE2=5.00> "
               "VALUE3=40.00> VALUE4=5.00>",
               "~ Tran 200/2/CH1/P1: TEMPDD=3.00> TEMPLDD=3.00>",
               "+ Tran 200/1/IP1/P1: AGE_DATE=07/15/2008 AMOUNT=40.00 CLIENT=P1 CLIENTTYPE=S "
               "CODE=IP1 CODE_TYPE=IP DATE=07/15/2008 DESC=Insurance payment EMPLOYEE=DR1 "
               "EXTENDED=-40.00 INVOICE=200 INV_POSTED=False ITEM=1 NAME=SMITH, JOHN Q "
               "NOTES=Check# 1001, Payor: ACME INSURANCE PATIENT=P1 PAYOR_CODE=ACME PAYOR_TYPE=I "
               "PMT_REC_NO=# POSTED=False TAXABLE=False "
               "UNITS=1.00000 USER_CODE=ANN USER_DATE=07/15/2008 USER_TIME=02:05 PM",
               "+ Tran 200/1/WO1/P1: AGE_DATE=07/15/2008 AMOUNT=5.00 CLIENT=P1 CLIENTTYPE=S "
               "CODE=WO1 CODE_TYPE=WO DATE=07/15/2008 DESC=WO1 EMPLOYEE=DR1 EXTENDED=-5.00 "
               "INVOICE=200 INV_POSTED=False ITEM=1 NAME=SMITH, JOHN Q PATIENT=P1 POSTED=False "
               "TAXABLE=False UNITS=1.00000 USER_CODE=ANN USER_DATE=07/15/2008 USER_TIME=02:05 "
               "PM",
               "+ Tran 200/1/DD1/P1: AGE_DATE=07/15/2008 AMOUNT=7.00 CLIENT=P1 CLIENTTYPE=S "
               "CODE=DD1 CODE_TYPE=DD DATE=07/15/2008 DESC=DD1 EMPLOYEE=DR1 EXTENDED=0.00 "
               "INVOICE=200 INV_POSTED=False ITEM=1 NAME=SMITH, JOHN Q NOTES=Check# 1001, "
               "Payor: ACME INSURANCE\r\n$7.00 applied to deductible. PATIENT=P1 POSTED=False "
               "TAXABLE=False UNITS=1.00000 USER_CODE=ANN USER_DATE=07/15/2008 USER_TIME=02:05 "
               "PM",
               "+ Tran 200/2/DD1/P1: AGE_DATE=07/15/2008 AMOUNT=3.00 CLIENT=P1 CLIENTTYPE=S "
               "CODE=DD1 CODE_TYPE=DD DATE=07/15/2008 DESC=DD1 EMPLOYEE=DR2 EXTENDED=0.00 "
               "INVOICE=200 INV_POSTED=False ITEM=2 NAME=SMITH, JOHN Q NOTES=Check# 1001, "
               "Payor: ACME INSURANCE\r\n$3.00 applied to deductible. PATIENT=P1 POSTED=False "
               "TAXABLE=False UNITS=1.00000 USER_CODE=ANN USER_DATE=07/15/2008 USER_TIME=02:05 "
               "PM",
               "+ Tran 400/2/IP1/P2: AGE_DATE=07/15/2008 AMOUNT=15.00 CLIENT=P1 CLIENTTYPE=P "
               "CODE=IP1 CODE_TYPE=IP DATE=07/15/2008 DESC=Insurance payment EMPLOYEE=DR1 "
               "EXTENDED=-15.00 INVOICE=400 INV_POSTED=False ITEM=2 NAME=SMITH, AMY "
               "NOTES=Check# 1001, Payor: ACME INSURANCE PATIENT=P2 PAYOR_CODE=ACME PAYOR_TYPE=I "
               "PMT_REC_NO=# POSTED=False TAXABLE=False "
               "UNITS=1.00000 USER_CODE=ANN USER_DATE=07/15/2008 USER_TIME=02:05 PM"};
        // With CLIENTTYPE G the family sums are on the guarantor's Contact row, so that row falls
        // from 90.00 to 30.00 instead of a patient's. Neither P3 nor bill 500 names an insurer,
        // and the payment line accordingly has no PAYOR_TYPE or PAYOR_CODE.
        QTest::newRow("guarantor's patient") << "guarantor"
            << QStringList{
               "~ Contact GUAR: FAMILY_BAL=90.00>30.00 FAMILY_PAY=0.00>-60.00",
               "~ Deposit P3/1001: APPLIED=0.00>50.00 UNAPPLIED=100.00>50.00",
               "~ Invoice 500/P3: BALANCE=90.00>30.00 PAYMENTS=0.00>-60.00 TEMPDD=5.00> "
               "VALUE1=50.00> VALUE2=10.00> VALUE3=50.00> VALUE4=10.00>",
               "~ Patient P3: BALANCE=90.00>30.00 BAL_FLAG=>True LAST_PDATE=>07/15/2008 "
               "LAST_PMT=>-50.00 PAYMENTS=0.00>-60.00",
               "+ Tran 500/2/IP1/P3: AGE_DATE=07/15/2008 AMOUNT=50.00 CLIENT=GUAR CLIENTTYPE=G "
               "CODE=IP1 CODE_TYPE=IP DATE=07/15/2008 DESC=Insurance payment EMPLOYEE=DR1 "
               "EXTENDED=-50.00 INVOICE=500 INV_POSTED=False ITEM=2 NAME=JONES, TOM "
               "NOTES=Check# 1001, Payor: ACME INSURANCE PATIENT=P3 PMT_REC_NO=# POSTED=False "
               "TAXABLE=False "
               "UNITS=1.00000 USER_CODE=ANN USER_DATE=07/15/2008 USER_TIME=02:05 PM",
               "+ Tran 500/2/WO1/P3: AGE_DATE=07/15/2008 AMOUNT=10.00 CLIENT=GUAR CLIENTTYPE=G "
               "CODE=WO1 CODE_TYPE=WO DATE=07/15/2008 DESC=WO1 EMPLOYEE=DR1 EXTENDED=-10.00 "
               "INVOICE=500 INV_POSTED=False ITEM=2 NAME=JONES, TOM PATIENT=P3 POSTED=False "
               "TAXABLE=False UNITS=1.00000 USER_CODE=ANN USER_DATE=07/15/2008 USER_TIME=02:05 "
               "PM",
               "+ Tran 500/2/DD1/P3: AGE_DATE=07/15/2008 AMOUNT=5.00 CLIENT=GUAR CLIENTTYPE=G "
               "CODE=DD1 CODE_TYPE=DD DATE=07/15/2008 DESC=DD1 EMPLOYEE=DR1 EXTENDED=0.00 "
               "INVOICE=500 INV_POSTED=False ITEM=2 NAME=JONES, TOM NOTES=Check# 1001, Payor: "
               "ACME INSURANCE\r\n$5.00 applied to deductible. PATIENT=P3 POSTED=False "
               "TAXABLE=False UNITS=1.00000 USER_CODE=ANN USER_DATE=07/15/2008 USER_TIME=02:05 "
               "PM"};
        // A code of type CA used as the write-off is written differently from a WO code: AMOUNT
        // carries the minus sign and the check is noted on the line. No payment is applied, so the
        // deposit and P1's last payment do not appear among the changes, while the firm's default
        // write-off code turns into CA1.
        QTest::newRow("adjustment code as the write-off") << "adjustment"
            << QStringList{
               "~ Firm: APPLY_WO=WO1>CA1",
               "~ Invoice 100/P1: BALANCE=150.00>130.00 PAYMENTS=0.00>-20.00 VALUE2=20.00> "
               "VALUE4=20.00>",
               reposted200,
               reposted300,
               reposted400,
               "~ Patient P1: BALANCE=250.00>230.00 BAL_FLAG=>True FAMILY_BAL=355.00>335.00 "
               "FAMILY_PAY=0.00>-20.00 PAYMENTS=0.00>-20.00",
               "+ Tran 100/4/CA1/P1: AGE_DATE=07/15/2008 AMOUNT=-20.00 CLIENT=P1 CLIENTTYPE=S "
               "CODE=CA1 CODE_TYPE=CA DATE=07/15/2008 DESC=CA1 EMPLOYEE=DR1 EXTENDED=-20.00 "
               "INVOICE=100 INV_POSTED=False ITEM=4 NAME=SMITH, JOHN Q NOTES=Check# 1001, "
               "Payor: ACME INSURANCE PATIENT=P1 POSTED=False TAXABLE=False UNITS=1.00000 "
               "USER_CODE=ANN USER_DATE=07/15/2008 USER_TIME=02:05 PM"};
    }

    // Compares the whole practice before and after the posting, so a change in a row that is not
    // expected fails the test just as a missing one does.
    void everyRowWrittenIsPinned()
    {
        QFETCH(QString, scenario);
        QFETCH(QStringList, expected);
        TFileForm &files = *m_fx.Form;
        // The extra rows must be on file before EnterGrid(), which looks up the patient and his
        // party.
        if (scenario == u"guarantor") {
            m_fx.Add(*files.Contact,
                     {{"CODE", "GUAR"}, {"LASTNAME", "Jones"}, {"FIRSTNAME", "Mary"},
                      {"FAMILY_FEE", Money("90")}, {"FAMILY_PAY", Money("0")},
                      {"FAMILY_BAL", Money("90")}});
            m_fx.Add(*files.Patient,
                     {{"CODE", "P3"}, {"LASTNAME", "Jones"}, {"FIRSTNAME", "Tom"},
                      {"CLIENTTYPE", "G"}, {"CLIENT", "GUAR"}, {"CHARGES", Money("90")},
                      {"PAYMENTS", Money("0")}, {"BALANCE", Money("90")}});
            m_fx.Add(*files.Invoice,
                     {{"INVOICE", 500}, {"PATIENT", "P3"}, {"CLIENT", "GUAR"},
                      {"CLIENTTYPE", "G"}, {"DATE", QDate(2008, 6, 1)}, {"EMPLOYEE", "DR1"},
                      {"CHARGES", Money("90")}, {"PAYMENTS", Money("0")},
                      {"BALANCE", Money("90")}});
            m_fx.Add(*files.Tran,
                     {{"INVOICE", 500}, {"PATIENT", "P3"}, {"CLIENT", "GUAR"},
                      {"CLIENTTYPE", "G"}, {"ITEM", 1}, {"EMPLOYEE", "DR1"}, {"CODE", "CH1"},
                      {"CODE_TYPE", "CH"}, {"DATE", QDate(2008, 6, 1)},
                      {"AMOUNT", Money("90")}, {"UNITS", 1}, {"EXTENDED", Money("90")}});
        }
        // Likewise the adjustment code has to exist before the header that names it is checked.
        if (scenario == u"adjustment")
            m_fx.AddCode("CA1", "CA");
        TMessageRecorder messages;
        // In three of the four scenarios part of the 100.00 is left and the posting asks whether
        // to go on. At bill level the check is used up and the answer is not needed.
        messages.Answer(mrYes);
        auto batch = Batch("100");
        if (scenario == u"guarantor")
            batch->Header.Patient = QStringLiteral("P3");
        if (scenario == u"adjustment")
            batch->Header.WriteOffCode = QStringLiteral("CA1");
        QVERIFY(Said(batch->EnterGrid()));
        if (scenario == u"bill level") {
            Bill(*batch, 100);
            batch->SetBillAmounts("100", "20", "30");
        } else if (scenario == u"line detail") {
            Bill(*batch, 200);
            // In detail mode the amounts go to the current line, so the cursor is put on item 1
            // and then moved to item 2. Detail is switched off again before bill 400 takes its
            // amount at bill level.
            batch->SetShowDetail(true);
            batch->TableTran->First();
            batch->SetLineAmounts("40", "5", "7");
            batch->TableTran->Next();
            batch->SetLineAmounts("", "", "3");
            batch->SetShowDetail(false);
            Bill(*batch, 400);
            batch->SetBillAmounts("15", "", "");
        } else if (scenario == u"guarantor") {
            Bill(*batch, 500);
            batch->SetBillAmounts("50", "10", "5");
        } else {
            Bill(*batch, 100);
            batch->SetBillAmounts("", "20", "");
        }
        // Taken after the amounts are typed, so the list shows the work columns going from their
        // amounts to empty, and leaves out what EnterGrid() had already written.
        const TPracticeRows before = PracticeRows(*m_fx.Form);
        QVERIFY(Said(batch->PostDeposit(TPostKind::NewDeposit)));
        const QStringList changes = PracticeChanges(before, PracticeRows(*m_fx.Form));
        // A payment line names the deposit it came with.
        const QString deposit = QString::number(DepositOfCheck(QStringLiteral("1001")));
        // Rows without the marker are left as they are, so the same replacement can run over the
        // whole list, charge codes and all.
        for (QString &row : expected)
            row.replace(QStringLiteral("PMT_REC_NO=#"), QStringLiteral("PMT_REC_NO=") + deposit);
        QCOMPARE(changes, expected);
    }

    // A deductible uses nothing of the check, so the whole 100.00 is still open at the posting and
    // the question comes up. The test answers No first and Yes second.
    void deductibleAlone()
    {
        TFileForm &files = *m_fx.Form;
        TMessageRecorder messages;
        auto batch = Batch();
        QVERIFY(Said(batch->EnterGrid()));
        Bill(*batch, 100);
        batch->SetBillAmounts("", "", "30");
        messages.Answer(mrNo);
        QVERIFY(!Said(batch->PostDeposit(TPostKind::NewDeposit)));
        QCOMPARE(messages.Last().text,
                 QStringLiteral("The full payment has not yet been applied.\n\rDo you still "
                                "wish to close this form?"));
        // After No there is no line on the bill, and the batch is still started with its amount in
        // place, so the same call can be made again.
        QCOMPARE(Lines(100, 4), QStringList());
        QVERIFY(batch->Started());
        messages.Answer(mrYes);
        QVERIFY(Said(batch->PostDeposit(TPostKind::NewDeposit)));
        // The line records 30.00 as AMOUNT and 0.00 as EXTENDED: it tells of the deductible
        // without lowering what is owed, which the unchanged balances below confirm.
        QCOMPARE(Lines(100, 4), QStringList{"4 DD1 30.00 0.00 DR1"});
        TTable lines;
        CloneTableSettings(lines, *files.Tran);
        lines.SetIndexName(QStringLiteral("ITEM"));
        lines.Open();
        // Item 4 holds a single line here, so finding the key is enough to reach the deductible
        // line and its note.
        QVERIFY(lines.FindKey({100, 4}));
        QCOMPARE(lines.FieldByName("NOTES").AsString(),
                 QStringLiteral("Check# 1001, Payor: ACME INSURANCE\r\n$30.00 applied to "
                                "deductible."));
        QCOMPARE(Money2(*files.Invoice, "INVOICE", {100}, "PAYMENTS"), QStringLiteral("0.00"));
        QCOMPARE(Money2(*files.Invoice, "INVOICE", {100}, "BALANCE"), QStringLiteral("150.00"));
        QCOMPARE(Money2(*files.Patient, "CODE", {"P1"}, "BALANCE"), QStringLiteral("250.00"));
        QCOMPARE(Money2(*files.Patient, "CODE", {"P1"}, "FAMILY_BAL"), QStringLiteral("355.00"));
        TTable deposit;
        CloneTableSettings(deposit, *files.Deposit);
        deposit.Open();
        deposit.First();
        QCOMPARE(deposit.FieldByName("UNAPPLIED").AsMoney().ToString(), QStringLiteral("100.00"));
    }

    // Each row spoils one header field of an otherwise complete deposit and names the message and
    // the field the user is sent back to. The field travels as an int, and the test casts the
    // batch's value to compare them.
    void headerRefusals_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("focus");
        using F = TDepositField;
        QTest::newRow("patient") << "patient" << "NOBODY" << "Invalid patient entered."
                                 << int(F::Patient);
        QTest::newRow("bill") << "bill" << "999" << "Invalid billing number." << int(F::BillNo);
        // Bill 400 is on file but is P2's, while the header names P1.
        QTest::newRow("other's bill") << "bill" << "400"
                                      << "Bill entered does not belong to the patient selected."
                                      << int(F::BillNo);
        QTest::newRow("payment code") << "payment" << "XX" << "Invalid payment code entered."
                                      << int(F::PaymentCode);
        QTest::newRow("write-off code") << "writeoff" << "XX" << "Invalid write-off code entered."
                                        << int(F::WriteOffCode);
        QTest::newRow("deductible code") << "deductible" << "XX"
                                         << "Invalid deductible code entered."
                                         << int(F::DeductibleCode);
        QTest::newRow("employee") << "provider" << "XX" << "Invalid employee entered."
                                  << int(F::Provider);
        QTest::newRow("date") << "date" << "13/45/2008" << "Invalid date entered." << int(F::Date);
        // P3 is added by the test itself: the patient exists, but the party NOONE does not.
        QTest::newRow("party") << "patient" << "P3" << "Responsible party not on file."
                               << int(F::Patient);
        // The header made by Batch() has no bill number, so taking out the patient leaves both of
        // them empty.
        QTest::newRow("no patient") << "patient" << "" << "Either Patient or Bill No. is required."
                                    << int(F::Patient);
        // A blank counts as missing, just like an empty box.
        QTest::newRow("payor") << "payor" << " " << "Deposit missing payor." << int(F::Payor);
        QTest::newRow("no payment code") << "payment" << "" << "Deposit missing payment code."
                                         << int(F::PaymentCode);
        QTest::newRow("no write-off code") << "writeoff" << ""
                                           << "Deposit missing write-off code."
                                           << int(F::WriteOffCode);
        QTest::newRow("no deductible code") << "deductible" << ""
                                            << "Deposit missing deductible code."
                                            << int(F::DeductibleCode);
        QTest::newRow("no amount") << "amount" << "" << "Deposit missing payment amount."
                                   << int(F::Amount);
    }

    // Puts the value of the row into the header field it names and expects a single message, no
    // start and no lock on the party.
    void headerRefusals()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        QFETCH(int, focus);
        TFileForm &files = *m_fx.Form;
        m_fx.Add(*files.Patient, {{"CODE", "P3"}, {"LASTNAME", "Lost"}, {"CLIENTTYPE", "P"},
                                  {"CLIENT", "NOONE"}});
        auto batch = Batch();
        TDepositHeader &header = batch->Header;
        // The two arrays run in parallel: the pointer at a position belongs to the name at the
        // same position, and the loop below counts the nine of them. A field added to one has to
        // be added to the other at the same place.
        QString *edits[] = {&header.Patient, &header.BillNo, &header.PaymentCode,
                            &header.WriteOffCode, &header.DeductibleCode, &header.Provider,
                            &header.Date, &header.Payor, &header.Amount};
        const char *names[] = {"patient", "bill", "payment", "writeoff", "deductible",
                               "provider", "date", "payor", "amount"};
        for (int i = 0; i < 9; ++i)
            if (field == QLatin1String(names[i]))
                *edits[i] = value;
        const int depositsBefore = m_fx.Count(*files.Deposit);
        TMessageRecorder messages;
        QVERIFY(!Said(batch->EnterGrid()));
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, message);
        QCOMPARE(int(batch->FocusField), focus);
        QVERIFY(!batch->Started());
        // A refusal must not leave the party locked, or other workstations could not open the
        // account.
        QVERIFY(!batch->ClientHeld());
        // A start refused after the save keeps only the deposit row saved before it.
        QVERIFY(m_fx.Count(*files.Deposit) <= depositsBefore + 1);
        // The leftover work on bill 300 is still there, so the step that empties the work columns
        // is not reached when the header is refused.
        QCOMPARE(Money2(*files.Invoice, "INVOICE", {300}, "VALUE1"), QStringLiteral("25.00"));
    }

    // The party's row is what keeps two workstations off the same account. The test has the other
    // side hold it first, and then the batch.
    void clientInUseOnAnotherWorkstation()
    {
        TFileForm &files = *m_fx.Form;
        auto other = m_fx.OtherSession(QStringLiteral("FRONTDESK"));
        auto held = m_fx.OtherCursor(*other, *files.Patient, QStringLiteral("CODE"));
        QVERIFY(held->FindKey({"P1"}));
        // Edit() takes the lock on P1's row and keeps it until Cancel() below.
        held->Edit();
        auto batch = Batch();
        TMessageRecorder messages;
        QVERIFY(!Said(batch->EnterGrid()));
        QCOMPARE(messages.Last().text, QStringLiteral("Client in use on another workstation."));
        QCOMPARE(batch->FocusField, TDepositField::Patient);
        held->Cancel();
        messages.Clear();
        // The same batch can try again once the row is free; its header is still filled in.
        QVERIFY(Said(batch->EnterGrid()));
        QCOMPARE(messages.Count(), 0);
        // The party stays held until the posting.
        auto second = m_fx.OtherCursor(*other, *files.Patient, QStringLiteral("CODE"));
        QVERIFY(second->FindKey({"P1"}));
        QVERIFY_THROWS_EXCEPTION(ERecordLocked, second->Edit());
        // Cancelling releases the row, so the edit that threw a moment ago goes through now.
        Said(batch->CancelDeposit());
        second->Edit();
        second->Cancel();
    }

    // The limit is judged on cents. 100.01 is over a check of 100.00, while 100.001 is rounded to
    // 100.00 as it is typed and so counts as exact.
    void overApplication_data()
    {
        QTest::addColumn<QString>("applied");
        QTest::addColumn<bool>("warns");
        QTest::newRow("a cent over") << "100.01" << true;
        QTest::newRow("exactly") << "100.00" << false;
        QTest::newRow("a tenth of a cent over, typed") << "100.001" << false;
    }

    // Going over the check is warned about while typing but refused when posting, so a clerk can
    // still put the amounts right in between.
    void overApplication()
    {
        QFETCH(QString, applied);
        QFETCH(bool, warns);
        auto batch = Batch();
        TMessageRecorder messages;
        QVERIFY(Said(batch->EnterGrid()));
        Bill(*batch, 100);
        batch->SetBillAmounts(applied, "", "");
        const QString warning = QStringLiteral("You have over-applied the payment amount.");
        QCOMPARE(messages.Count(), warns ? 1 : 0);
        // The amounts that fit post at once and without a question, since nothing of the check is
        // left either.
        if (!warns) {
            QVERIFY(Said(batch->PostDeposit(TPostKind::NewDeposit)));
            QCOMPARE(Lines(100, 4), QStringList{"4 IP1 100.00 -100.00 DR1"});
            return;
        }
        QCOMPARE(messages.Last().text, warning);
        // A deductible adds nothing to the applied total, yet the warning comes again: the total
        // is still 100.01, and it is looked at whenever amounts are entered.
        Bill(*batch, 200);
        batch->SetBillAmounts("", "", "5");
        QCOMPARE(messages.Count(), 2);
        QCOMPARE(messages.Last().text, warning);
        // The refusal is the third message. No line is written, and the 100.01 stays in the work
        // column to be corrected.
        QVERIFY(!Said(batch->PostDeposit(TPostKind::NewDeposit)));
        QCOMPARE(messages.Count(), 3);
        QCOMPARE(messages.Last().text, warning);
        QCOMPARE(Lines(100, 4), QStringList());
        QCOMPARE(Money2(*m_fx.Form->Invoice, "INVOICE", {100}, "VALUE1"),
                 QStringLiteral("100.01"));
    }

    // The batch alone, without a window or the message seam: each step reports what it came
    // to, and a question or a warning goes to the prompts it was given.
    void theBatchReportsWithoutAWindow()
    {
        // Stands in for the window. Questions and warnings are kept in lists, and answers are
        // taken from the front of a queue; with the queue empty a question gets No, so an
        // unplanned question cannot post anything.
        struct TAnswers : TBatchPaymentsPrompts
        {
            QList<int> Answers;
            QStringList Asked;
            QStringList Warned;
            int Ask(const QString &question) override
            {
                Asked << question;
                return Answers.isEmpty() ? mrNo : Answers.takeFirst();
            }
            void Warn(const QString &warning) override { Warned << warning; }
        } prompts;
        const QString overApplied = QStringLiteral("You have over-applied the payment amount.");
        const QString unapplied = QStringLiteral("The full payment has not yet been applied."
                                                 "\n\rDo you still wish to close this form?");
        auto batch = Batch("100");
        batch->Prompts = &prompts;
        // Clearing the payor makes the first step fail, so both ways an outcome can look are seen
        // on the same batch before the amounts are entered.
        batch->Header.Payor.clear();
        TBatchOutcome outcome = batch->EnterGrid();
        QVERIFY(!outcome.Done);
        QCOMPARE(outcome.Message, QStringLiteral("Deposit missing payor."));
        QCOMPARE(outcome.Type, mtError);
        QCOMPARE(batch->FocusField, TDepositField::Payor);
        batch->Header.Payor = QStringLiteral("ACME INSURANCE");
        outcome = batch->EnterGrid();
        QVERIFY(outcome.Done);
        QCOMPARE(outcome.Message, QString());

        // Over-applied: warned as typed, refused at the posting with nothing written.
        Bill(*batch, 100);
        batch->SetBillAmounts("100.01", "", "");
        QCOMPARE(prompts.Warned, QStringList{overApplied});
        // Taken with the over-applied amount already typed, so an empty list of changes means that
        // the refused posting touched no row, not even the work columns.
        const TPracticeRows before = PracticeRows(*m_fx.Form);
        outcome = batch->PostDeposit(TPostKind::NewDeposit);
        QVERIFY(!outcome.Done);
        QCOMPARE(outcome.Type, mtWarning);
        QCOMPARE(outcome.Message, overApplied);
        QCOMPARE(PracticeChanges(before, PracticeRows(*m_fx.Form)), QStringList());
        // An over-application is refused before the question about the rest is considered: nothing
        // has been asked up to here.
        QCOMPARE(prompts.Asked, QStringList());

        // A rest left is asked about: No (or no one to ask) posts nothing and says nothing.
        batch->SetBillAmounts("60", "", "");
        // 60.00 replaces the 100.01 on the same bill. The total is back under the check, so the
        // number of warnings stays at one.
        QCOMPARE(prompts.Warned.size(), 1);
        outcome = batch->PostDeposit(TPostKind::NewDeposit);
        QVERIFY(!outcome.Done);
        QCOMPARE(outcome.Message, QString());
        QCOMPARE(prompts.Asked, QStringList{unapplied});
        // Without prompts there is no one to ask, and the batch takes that as No: the posting is
        // not done and the bill gets no line.
        batch->Prompts = nullptr;
        QVERIFY(!batch->PostDeposit(TPostKind::NewDeposit).Done);
        QCOMPARE(Lines(100, 4), QStringList());
        batch->Prompts = &prompts;
        // One answer is queued for one question. The list of questions grows to two, the earlier
        // No and this Yes.
        prompts.Answers << mrYes;
        outcome = batch->PostDeposit(TPostKind::NewDeposit);
        QVERIFY(outcome.Done);
        QCOMPARE(outcome.Message, QString());
        QCOMPARE(prompts.Asked.size(), 2);
        QCOMPARE(Lines(100, 4), QStringList{"4 IP1 60.00 -60.00 DR1"});
        // 100.00 - 60.00 leaves 40.00 on the deposit.
        QCOMPARE(Money2(*m_fx.Form->Deposit, "", {}, "UNAPPLIED"), QStringLiteral("40.00"));
    }

    // Pays one bill line by line, then goes on with the same check for the next patient, and at
    // last starts a second deposit.
    void lineDetailAndNextPatient()
    {
        TFileForm &files = *m_fx.Form;
        auto batch = Batch();
        // With no provider in the header the posted lines take theirs from the charge lines: item
        // 1 goes to DR1 and item 2 to DR2.
        batch->Header.Provider.clear();
        TMessageRecorder messages;
        // An earlier payment on item 1: the detail shows what is left of each item.
        m_fx.Add(*files.Tran, {{"INVOICE", 200}, {"PATIENT", "P1"}, {"ITEM", 1},
                               {"CODE", "IP1"}, {"CODE_TYPE", "IP"}, {"DATE", QDate(2008, 6, 5)},
                               {"AMOUNT", Money("10")}, {"EXTENDED", Money("-10")},
                               {"EMPLOYEE", "DR1"}});
        QVERIFY(Said(batch->EnterGrid()));
        Bill(*batch, 200);
        batch->SetShowDetail(true);
        QVERIFY(batch->ShowingDetail());
        TTable &lines = *batch->TableTran;
        // Bill 200 now has three lines on file, but the detail lists its two charges; the earlier
        // payment shows up in the figures of item 1 instead.
        QCOMPARE(lines.RecordCount(), 2);
        lines.First();
        QCOMPARE(lines.FieldByName("ITEM").AsInteger(), 1);
        // Item 1 was charged 40.00 and has 10.00 paid on it, which leaves 30.00.
        QCOMPARE(lines.FieldByName("ITEM_BAL").AsMoney().ToString(), QStringLiteral("30.00"));
        QCOMPARE(lines.FieldByName("APPLY_PMT").AsMoney().ToString(), QStringLiteral("10.00"));
        // 40.00 and 60.00 use up the check of 100.00, so the posting below has nothing to ask. The
        // line's balance of 30.00 does not limit the entry.
        batch->SetLineAmounts("40", "", "");
        lines.Next();
        batch->SetLineAmounts("60", "", "");
        QCOMPARE(batch->AppliedTotal.ToString(), QStringLiteral("100.00"));
        const qint64 deposit = batch->DepositRecNo;
        QVERIFY(deposit > 0);
        // NextPatient posts like NewDeposit but keeps the deposit: its number, check, payor, codes
        // and date stay, and just the patient is cleared.
        QVERIFY(Said(batch->PostDeposit(TPostKind::NextPatient)));
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(Lines(200, 1), (QStringList{"1 CH1 40.00 40.00 DR1", "1 IP1 10.00 -10.00 DR1",
                                             "1 IP1 40.00 -40.00 DR1", "2 CH1 60.00 60.00 DR2",
                                             "2 IP1 60.00 -60.00 DR2"}));
        // The earlier payment was added as a line without touching the bill's own sums, so the
        // bill goes from 100.00 to exactly 0.00 here.
        QCOMPARE(Money2(*files.Invoice, "INVOICE", {200}, "BALANCE"), QStringLiteral("0.00"));
        // The same deposit goes on with the next patient.
        QCOMPARE(batch->DepositRecNo, deposit);
        QCOMPARE(batch->Header.CheckNo, QStringLiteral("1001"));
        QCOMPARE(batch->Header.Payor, QStringLiteral("ACME INSURANCE"));
        QCOMPARE(batch->Header.PaymentCode, QStringLiteral("IP1"));
        QCOMPARE(batch->Header.Date, QStringLiteral("07/15/2008"));
        QVERIFY(batch->Header.Patient.isEmpty());
        // The total belongs to the deposit and not to the patient. It has to carry over, or the
        // check could be spent a second time.
        QCOMPARE(batch->AppliedTotal.ToString(), QStringLiteral("100.00"));
        QCOMPARE(m_fx.Count(*files.Deposit), 1);
        // New Deposit starts a second row at the next grid entry.
        batch->Header.Patient = QStringLiteral("P2");
        QVERIFY(Said(batch->EnterGrid()));
        QCOMPARE(m_fx.Count(*files.Deposit), 1);
        messages.Answer(mrYes);
        QVERIFY(Said(batch->PostDeposit(TPostKind::NewDeposit)));
        QCOMPARE(batch->DepositRecNo, 0);
        // The fields are given by position: patient, bill number, payor, check number, payment,
        // write-off and deductible code, provider, date, amount. A change to their order in the
        // header type would shift these values.
        batch->Header = TDepositHeader{"P2", "", "JONES", "7", "IP1", "WO1", "DD1", "",
                                       "07/15/2008", "10"};
        QVERIFY(Said(batch->EnterGrid()));
        // The row is written at the entry of the grid, not by the posting that ended the first
        // deposit, so the count rises to two here.
        QCOMPARE(m_fx.Count(*files.Deposit), 2);
        QVERIFY(batch->DepositRecNo != deposit);
        Said(batch->CancelDeposit());
    }

    // A deposit with 300.00 of its 500.00 applied is reopened, worked on, cancelled, and then
    // opened once more.
    void reopenedAndCancelledDeposits()
    {
        TFileForm &files = *m_fx.Form;
        // The three amounts have to agree, 300.00 + 200.00 = 500.00, since the batch counts on
        // from what the row says.
        const qint64 deposit = m_fx.Add(*files.Deposit,
                                        {{"PAYOR", "ACME INSURANCE"}, {"CHECK_NO", "55"},
                                         {"DATE", QDate(2008, 7, 1)}, {"PATIENT", "P1"},
                                         {"PAYMENT", Money("500")}, {"APPLIED", Money("300")},
                                         {"UNAPPLIED", Money("200")}});
        auto batch = Batch("", deposit);
        // The total starts at what earlier sessions applied, so the 80.00 typed below makes
        // 380.00.
        QCOMPARE(batch->AppliedTotal.ToString(), QStringLiteral("300.00"));
        QCOMPARE(batch->Header.CheckNo, QStringLiteral("55"));
        QCOMPARE(batch->Header.Amount, QStringLiteral("$500.00"));
        TMessageRecorder messages;
        QVERIFY(Said(batch->EnterGrid()));
        Bill(*batch, 100);
        batch->SetBillAmounts("80", "", "");
        QCOMPARE(batch->AppliedTotal.ToString(), QStringLiteral("380.00"));
        QVERIFY(Said(batch->SaveDeposit()));
        QCOMPARE(Money2(*files.Deposit, "", {}, "APPLIED"), QStringLiteral("380.00"));
        // The saved 380.00 does not survive: cancelling puts the deposit back to the 300.00 and
        // 200.00 it had when the work on it began.
        Said(batch->CancelDeposit());
        QCOMPARE(Money2(*files.Deposit, "", {}, "APPLIED"), QStringLiteral("300.00"));
        QCOMPARE(Money2(*files.Deposit, "", {}, "UNAPPLIED"), QStringLiteral("200.00"));
        QVERIFY(!batch->ClientHeld());
        // The 80.00 left in the work columns never posts: the next start empties it.
        batch->DepositRecNo = deposit;
        // Setup reads the deposit again, so the second round starts from the stored 300.00.
        batch->FormSetup();
        QVERIFY(Said(batch->EnterGrid()));
        Bill(*batch, 200);
        batch->SetBillAmounts("10", "", "");
        messages.Answer(mrYes);
        QVERIFY(Said(batch->PostDeposit(TPostKind::NewDeposit)));
        QCOMPARE(Lines(100, 4), QStringList());
        // Bill 200 has two charges, so the payment becomes item 3. Bill 100, which had held the
        // cancelled 80.00, gets no line.
        QCOMPARE(Lines(200, 3), QStringList{"3 IP1 10.00 -10.00 DR1"});
        // Work a cancelled session left on a bill since paid in full (hidden) is not posted.
        QCOMPARE(Lines(300, 2), QStringList());
        // The leftover 25.00 is emptied without being posted; the bill's payments stay at the
        // -25.00 they had.
        QCOMPARE(Money2(*files.Invoice, "INVOICE", {300}, "VALUE1"), QStringLiteral("0.00"));
        QCOMPARE(Money2(*files.Invoice, "INVOICE", {300}, "PAYMENTS"), QStringLiteral("-25.00"));
    }

    // A bill's amount is entered either for the bill or for its lines. Typing in one mode replaces
    // what was typed in the other, so the two are not added up.
    void switchingBetweenBillAndLineAmounts()
    {
        auto batch = Batch();
        TMessageRecorder messages;
        QVERIFY(Said(batch->EnterGrid()));
        Bill(*batch, 200);
        batch->SetBillAmounts("50", "", "");
        QCOMPARE(batch->AppliedTotal.ToString(), QStringLiteral("50.00"));
        batch->SetShowDetail(true);
        TTable &lines = *batch->TableTran;
        lines.First();
        // The first line amount drops the 50.00 of the bill. After both lines the total is 30.00 +
        // 20.00 = 50.00, and not 100.00.
        batch->SetLineAmounts("30", "", "");
        lines.Next();
        batch->SetLineAmounts("20", "", "");
        QCOMPARE(batch->AppliedTotal.ToString(), QStringLiteral("50.00"));
        batch->SetShowDetail(false);
        Bill(*batch, 200);
        // In the other direction, 70.00 for the bill replaces the 30.00 and 20.00 of its lines.
        batch->SetBillAmounts("70", "", "");
        QCOMPARE(batch->AppliedTotal.ToString(), QStringLiteral("70.00"));
        QCOMPARE(messages.Count(), 0);
        messages.Answer(mrYes);
        QVERIFY(Said(batch->PostDeposit(TPostKind::NewDeposit)));
        // A single payment of 70.00 is posted as item 3; items 1 and 2 have no payment line, so
        // nothing of the line amounts was left behind.
        QCOMPARE(Lines(200, 1), (QStringList{"1 CH1 40.00 40.00 DR1", "2 CH1 60.00 60.00 DR2",
                                             "3 IP1 70.00 -70.00 DR1"}));
        QCOMPARE(Money2(*m_fx.Form->Patient, "CODE", {"P1"}, "BALANCE"),
                 QStringLiteral("180.00"));
    }

    void aBillHeldElsewhereWritesNothing_data()
    {
        QTest::addColumn<bool>("patientRow");
        QTest::newRow("second bill") << false;
        // Held once the bill and its lines are in the work: nothing stays in edit or held.
        QTest::newRow("second bill's patient") << true;
    }

    // Another workstation holds a row the posting reaches after it has dealt with bill 100. The
    // whole posting has to fail as one, and then succeed unchanged once the row is free.
    void aBillHeldElsewhereWritesNothing()
    {
        QFETCH(bool, patientRow);
        TFileForm &files = *m_fx.Form;
        // 120.00 is the sum of the two payments below, so no question about a rest gets in the way
        // of the message expected.
        auto batch = Batch("120");
        TMessageRecorder messages;
        QVERIFY(Said(batch->EnterGrid()));
        Bill(*batch, 100);
        batch->SetBillAmounts("100", "", "");
        Bill(*batch, 400);
        batch->SetBillAmounts("20", "", "");
        auto other = m_fx.OtherSession(QStringLiteral("FRONTDESK"));
        auto held = patientRow
                        ? m_fx.OtherCursor(*other, *files.Patient, QStringLiteral("CODE"))
                        : m_fx.OtherCursor(*other, *files.Invoice, QStringLiteral("INVOICE"));
        // Both branches are wrapped in QVariant because the conditional needs one type for a
        // patient code and a bill number.
        QVERIFY(held->FindKey({patientRow ? QVariant("P2") : QVariant(400)}));
        held->Edit();
        QVERIFY(!Said(batch->PostDeposit(TPostKind::NewDeposit)));
        QCOMPARE(messages.Count(), 1);
        // The message names the session that holds the row, so the clerk knows whom to ask.
        QVERIFY(messages.Last().text.contains(QStringLiteral("FRONTDESK")));
        // Bill 100 was free, yet it gets no line either: the posting is rolled back for all bills
        // together, and the amounts stay in the work columns for another try.
        QCOMPARE(Lines(100, 4), QStringList());
        QCOMPARE(Lines(400, 2), QStringList());
        QCOMPARE(Money2(*files.Invoice, "INVOICE", {100}, "PAYMENTS"), QStringLiteral("0.00"));
        QCOMPARE(Money2(*files.Invoice, "INVOICE", {100}, "VALUE1"), QStringLiteral("100.00"));
        QCOMPARE(Money2(*files.Invoice, "INVOICE", {400}, "VALUE1"), QStringLiteral("20.00"));
        QCOMPARE(Money2(*files.Patient, "CODE", {"P1"}, "FAMILY_PAY"), QStringLiteral("0.00"));
        QCOMPARE(batch->AppliedTotal.ToString(), QStringLiteral("120.00"));
        // The batch's own cursors show the rows as they are again, not as the rollback left
        // them.
        Bill(*batch, 100);
        QCOMPARE(batch->TableInvoice->FieldByName("VALUE1").AsMoney().ToString(),
                 QStringLiteral("100.00"));
        QCOMPARE(batch->TableInvoice->FieldByName("PAYMENTS").AsMoney().ToString(),
                 QStringLiteral("0.00"));
        QCOMPARE(batch->TableClient->FieldByName("FAMILY_PAY").AsMoney().ToString(),
                 QStringLiteral("0.00"));
        // A cursor left in edit state would carry half-made changes into the next step and go on
        // holding its row.
        QCOMPARE(batch->TableInvoice->State(), TDataSetState::Browse);
        QCOMPARE(batch->TableTran1->State(), TDataSetState::Browse);
        // The party stays held after the failure, for the batch is still started; the other
        // session's attempt on P1 below has to throw.
        QVERIFY(batch->ClientHeld());
        auto party = m_fx.OtherCursor(*other, *files.Patient, QStringLiteral("CODE"));
        QVERIFY(party->FindKey({"P1"}));
        QVERIFY_THROWS_EXCEPTION(ERecordLocked, party->Edit());
        // The bill is not left held by the batch.
        auto bill = m_fx.OtherCursor(*other, *files.Invoice, QStringLiteral("INVOICE"));
        QVERIFY(bill->FindKey({400}));
        // When the other session holds the bill itself, this attempt is left out, since that lock
        // is its own and says nothing about the batch.
        if (patientRow) {
            bill->Edit();
            bill->Cancel();
        }
        // Once the row is released the same call posts both bills, without any amount being typed
        // again.
        held->Cancel();
        QVERIFY(Said(batch->PostDeposit(TPostKind::NewDeposit)));
        QCOMPARE(Lines(100, 4), QStringList{"4 IP1 100.00 -100.00 DR1"});
        QCOMPARE(Lines(400, 2), QStringList{"2 IP1 20.00 -20.00 DR1"});
        QCOMPARE(Money2(*files.Patient, "CODE", {"P1"}, "FAMILY_PAY"), QStringLiteral("-120.00"));
        // P1 is down by the 100.00 of his own bill, and P2 by her 20.00, from 105.00 to 85.00. The
        // family sum on P1's row takes both, which makes the 120.00.
        QCOMPARE(Money2(*files.Patient, "CODE", {"P1"}, "BALANCE"), QStringLiteral("150.00"));
        QCOMPARE(Money2(*files.Patient, "CODE", {"P2"}, "BALANCE"), QStringLiteral("85.00"));
        QCOMPARE(Money2(*files.Invoice, "INVOICE", {400}, "BALANCE"), QStringLiteral("60.00"));
        // Each line carries the name of its own bill's patient.
        QCOMPARE(Value(*files.Tran, "ITEM", {400, 2}, "NAME").trimmed(),
                 QStringLiteral("SMITH, AMY"));
    }

    // A code deleted from the code file after the deposit started is refused by name; nothing
    // of the posting is written and the amounts wait in the work columns.
    void aCodeDeletedMeanwhileWritesNothing()
    {
        // WO1 was on file when the header was checked, so it is the posting itself that has to
        // notice the loss.
        TFileForm &files = *m_fx.Form;
        TMessageRecorder messages;
        auto batch = Batch("100");
        QVERIFY(Said(batch->EnterGrid()));
        Bill(*batch, 100);
        batch->SetBillAmounts("100", "20", "");
        {
            // The inner block ends this cursor before the posting starts, so the test's own access
            // to the code table is over by then.
            auto codes = billing::OwnCursor(*files.Code, QStringLiteral("CODE"));
            QVERIFY(codes->FindKey({"WO1"}));
            codes->Delete();
        }
        const TPracticeRows before = PracticeRows(*m_fx.Form);
        QVERIFY(!Said(batch->PostDeposit(TPostKind::NewDeposit)));
        QCOMPARE(Texts(messages), QStringList{"Billing code WO1 not on file."});
        QCOMPARE(PracticeChanges(before, PracticeRows(*m_fx.Form)), QStringList());
        QCOMPARE(Money2(*files.Invoice, "INVOICE", {100}, "VALUE2"), QStringLiteral("20.00"));
        // The batch stays started with its party held, so the clerk could go on with it; the test
        // cancels it to let the row go.
        QVERIFY(batch->ClientHeld());
        Said(batch->CancelDeposit());
    }

    // A line amount whose bill cannot be written leaves the bill, the line and the totals as
    // they were; typed again once the bill can be written, it counts once.
    void aLineWhoseBillFailsChangesNothing()
    {
        // A line amount is written in two places, the line and its bill. The test makes the second
        // one fail and expects the first to be undone with it.
        TFileForm &files = *m_fx.Form;
        auto batch = Batch();
        TMessageRecorder messages;
        QVERIFY(Said(batch->EnterGrid()));
        Bill(*batch, 200);
        batch->SetBillAmounts("50", "10", "");
        batch->SetShowDetail(true);
        batch->TableTran->First();
        // The batch's own handler is kept, called inside the replacement, and put back before the
        // second try. The error thus comes after the batch's rules have run on the bill and before
        // the row is written.
        const auto billPost = batch->TableInvoice->BeforePost;
        batch->TableInvoice->BeforePost = [&](TTable &bill) {
            billPost(bill);
            throw EDatabaseError(QStringLiteral("disk full"));
        };
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, batch->SetLineAmounts("30", "", ""));
        batch->TableInvoice->BeforePost = billPost;
        // The totals still count the 50.00 and 10.00 entered for the bill, as if the line had not
        // been touched.
        QCOMPARE(batch->AppliedTotal.ToString(), QStringLiteral("50.00"));
        QCOMPARE(batch->WriteOffTotal.ToString(), QStringLiteral("10.00"));
        QCOMPARE(batch->TableInvoice->State(), TDataSetState::Browse);
        QCOMPARE(batch->TableTran->State(), TDataSetState::Browse);
        QCOMPARE(Money2(*files.Invoice, "INVOICE", {200}, "VALUE1"), QStringLiteral("50.00"));
        // VALUE5 holds the sum of a bill's line payments. It must still be 0.00, or the 30.00
        // would count twice when it is typed again.
        QCOMPARE(Money2(*files.Invoice, "INVOICE", {200}, "VALUE5"), QStringLiteral("0.00"));
        QCOMPARE(Money2(*files.Tran, "ITEM", {200, 1}, "VALUE1"), QStringLiteral("0.00"));
        batch->SetLineAmounts("30", "", "");
        // This time the line amount takes the place of the bill's amounts: 30.00 applied, and no
        // write-off, because the 10.00 belonged to the bill.
        QCOMPARE(batch->AppliedTotal.ToString(), QStringLiteral("30.00"));
        QCOMPARE(batch->WriteOffTotal.ToString(), QStringLiteral("0.00"));
        QCOMPARE(messages.Count(), 0);
        Said(batch->CancelDeposit());
    }

    // The list starts with an empty entry, followed by the person who pays and, for P1, his
    // insurer. The insurer is the default because the batch's payment code IP1 is an insurance
    // payment; without an insurer the default is the person.
    void payorsOfTheAccount_data()
    {
        QTest::addColumn<QString>("patient");
        QTest::addColumn<QStringList>("payors");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("self, insured") << "P1" << QStringList{"", "Smith, John Q", "ACME INSURANCE"}
                                       << "ACME INSURANCE";
        QTest::newRow("a family member") << "P2" << QStringList{"", "Smith, Amy"} << "Smith, Amy";
        QTest::newRow("a guarantor") << "P4" << QStringList{"", "Payer, Pat"} << "Payer, Pat";
        QTest::newRow("unknown") << "P9" << QStringList{} << "";
    }

    // P4 and guarantor G1 are added here for one of the rows. The default payor comes back through
    // the second argument, which an unknown patient leaves empty.
    void payorsOfTheAccount()
    {
        QFETCH(QString, patient);
        QFETCH(QStringList, payors);
        QFETCH(QString, chosen);
        m_fx.Add(*m_fx.Form->Contact, {{"CODE", "G1"}, {"LASTNAME", "Payer"}, {"FIRSTNAME", "Pat"}});
        m_fx.Add(*m_fx.Form->Patient, {{"CODE", "P4"}, {"LASTNAME", "Kid"}, {"CLIENTTYPE", "G"},
                                       {"CLIENT", "G1"}});
        auto batch = Batch();
        QString defaultPayor;
        QCOMPARE(batch->LoadPayors(patient, defaultPayor), payors);
        QCOMPARE(defaultPayor, chosen);
    }

    // The window gathers the header, points the user at a refused field, and shows the
    // totals of the work.
    void theWindowDrivesTheBatch()
    {
        // The window is made here and not by Window(), so that its state right after setup can be
        // looked at before anything is filled in.
        TApplyPaymentsForm *window = nullptr;
        CreateLocalisedForm(window);
        std::unique_ptr<TApplyPaymentsForm> owner(window);
        window->DepositRecNo = 0;
        window->FormSetup();
        // An empty list means that no column title is cut off at the width the grid gives it.
        QCOMPARE(CutColumnTitles(*window->DBGridBills), QStringList());
        QCOMPARE(CutColumnTitles(*window->DBGridLines), QStringList());
        QCOMPARE(window->MaskEditPayCode->text(), QStringLiteral("IP1"));
        QCOMPARE(window->MaskEditDate->text(), QStringLiteral("07/15/2008"));
        QVERIFY(!window->BitBtnNewDeposit->isVisible());
        // Typed in small letters on purpose: the patient is found all the same, and the label
        // further down shows P1.
        window->MaskEditPatient->setText("p1");
        window->MaskEditPatientExit();
        QCOMPARE(window->ComboBoxPayor->currentText(), QStringLiteral("ACME INSURANCE"));
        window->EditCheckNo->setText("1001");
        TMessageRecorder messages;
        // Returns whether the deposit was started. The amount is still missing, so it is refused
        // with a message.
        QVERIFY(!window->DBGridEnter());
        QCOMPARE(messages.Last().text, QStringLiteral("Deposit missing payment amount."));
        // The focus can be checked just while the window is active; on a platform that does not
        // activate it the condition passes by its second half.
        QCOMPARE(QApplication::focusWidget() == window->EditAmount || !window->isActiveWindow(),
                 true);
        window->EditAmount->setText("1,000.00");
        QVERIFY(window->DBGridEnter());
        QVERIFY(window->BitBtnNewDeposit->isVisible());
        // Once the deposit is started its patient is fixed, since the party's row is held for that
        // account; Cancel makes the box available again.
        QVERIFY(!window->MaskEditPatient->isEnabled());
        QCOMPARE(window->LabelPatient->text(), QStringLiteral("P1 - Smith, John Q"));
        QCOMPARE(window->LabelUnapplied->text(), QStringLiteral("$1,000.00"));
        // P1's account covers the open bills 100, 200 and 400. Bill 300 is paid and stays hidden
        // until the paid bills are asked for, which makes it four rows below.
        QCOMPARE(window->DSBills->rowCount(), 3);
        // Row 0 is bill 100 and column 5 its New Payment.
        const QModelIndex payment = window->DSBills->index(0, 5);
        QVERIFY(window->DSBills->setData(payment, QStringLiteral("250"), Qt::EditRole));
        // Setting the data changes the row in memory; posting the row runs the batch rules and
        // moves the totals, here to 250.00 applied and 750.00 left of 1,000.00.
        QVERIFY(window->DBGridBills->PostRow());
        QCOMPARE(window->LabelApplied->text(), QStringLiteral("$250.00"));
        QCOMPARE(window->LabelUnapplied->text(), QStringLiteral("$750.00"));
        window->CheckBoxShowPaid->click();
        QCOMPARE(window->DSBills->rowCount(), 4);
        messages.Answer(mrYes);
        window->BitBtnCancel->click();
        QCOMPARE(messages.Last().text, QStringLiteral("Cancel payments?"));
        QVERIFY(window->MaskEditPatient->isEnabled());
        // Cancelling drops the work but keeps the header, so the check can be entered again
        // without retyping it.
        QCOMPARE(window->EditCheckNo->text(), QStringLiteral("1001"));
        QCOMPARE(Money2(*m_fx.Form->Deposit, "", {}, "APPLIED"), QStringLiteral("0.00"));
        window->close();
    }

    // "C&lose" with work on the account saves the deposit, asks about the rest, posts and
    // closes; No to the question keeps the window and the work.
    void closingPostsTheWork()
    {
        // Closes twice with 60.00 of 100.00 applied, answering No and then Yes to the question
        // about the rest.
        auto owner = Window("100");
        TApplyPaymentsForm *window = owner.get();
        TMessageRecorder messages;
        QVERIFY(window->DBGridEnter());
        // The row is left unposted on purpose of the course tested: closing has to take in the
        // amount still in the grid before it posts.
        QVERIFY(window->DSBills->setData(window->DSBills->index(0, 5), QStringLiteral("60"),
                                         Qt::EditRole));
        messages.Answer(mrNo);
        window->BitBtnClose->click();
        QVERIFY(window->isVisible());
        QCOMPARE(Lines(100, 4), QStringList());
        messages.Answer(mrYes);
        window->BitBtnClose->click();
        QVERIFY(!window->isVisible());
        // One question for each try. The second close posts 60.00 and leaves 40.00 on the deposit.
        QCOMPARE(messages.Count(), 2);
        QCOMPARE(Lines(100, 4), QStringList{"4 IP1 60.00 -60.00 DR1"});
        QCOMPARE(Money2(*m_fx.Form->Deposit, "", {}, "UNAPPLIED"), QStringLiteral("40.00"));
        // The party is free once the window has closed.
        auto other = m_fx.OtherSession(QStringLiteral("FRONTDESK"));
        // Being able to edit P1 from another session shows that the lock went with the window.
        auto held = m_fx.OtherCursor(*other, *m_fx.Form->Patient, QStringLiteral("CODE"));
        QVERIFY(held->FindKey({"P1"}));
        held->Edit();
        held->Cancel();
    }

    // "&Open Bill..." lets the party go and opens the current bill in transaction entry.
    void openBillLetsThePartyGo()
    {
        // Transaction entry works on the same account, so the batch has to give up the party's row
        // before the bill is opened there.
        auto owner = Window("100");
        TApplyPaymentsForm *window = owner.get();
        TMessageRecorder messages;
        QVERIFY(window->DBGridEnter());
        QVERIFY(window->Batch().ClientHeld());
        window->BitBtnOpenBill->click();
        QVERIFY(!window->Batch().ClientHeld());
        TBillingForm *bill = nullptr;
        // The form is opened by the program and no pointer to it comes back, so it is looked for
        // among all widgets; hidden ones are passed over because they may be left from earlier
        // use.
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *found = qobject_cast<TBillingForm *>(widget); found && !found->isHidden())
                bill = found;
        QVERIFY(bill);
        QVERIFY(bill->BillOpen());
        QCOMPARE(bill->TableInvoice->FieldByName("INVOICE").AsInteger(), qint64(100));
        // The billing form is closed first, then the batch is cancelled and its window closed, so
        // nothing of this case stays open for the next.
        m_fx.Close(bill);
        window->Batch().CancelDeposit();
        window->close();
    }

    // "Show Bill Detail": the current bill's billing fields, written as they are changed;
    // the choice is the employee's for the next time.
    void theBillOptionsPanel()
    {
        // Reads and changes the billing fields of bill 100 through the panel and checks that they
        // reach the bill without a separate save.
        auto owner = Window("100");
        TApplyPaymentsForm *window = owner.get();
        TMessageRecorder messages;
        QVERIFY(window->DBGridEnter());
        QVERIFY(!window->PanelBillOptions->isVisible());
        window->CheckBoxBillDetail->click();
        QVERIFY(window->PanelBillOptions->isVisible());
        // Bill 100 has a primary insurance only.
        QVERIFY(!window->LabelInsNone[0]->isVisible());
        // Reset() sets INS1_BILL for bill 100 alone, so the box of its first insurance is ticked.
        QVERIFY(window->DBCheckBoxInsBill[0]->isChecked());
        QVERIFY(window->LabelInsNone[1]->isVisible());
        QVERIFY(!window->DBCheckBoxInsBill[1]->isVisible());
        window->DBCheckBoxBillPat->click();
        window->DBComboBoxInsStat[0]->setCurrentIndex(2);
        // Changing the index by code does not send activated(), which Qt keeps for a choice by the
        // user, so the signal is sent by hand to run the handler that writes the field.
        emit window->DBComboBoxInsStat[0]->activated(2);
        QCOMPARE(m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {100}).value("INS1_STAT").toString(),
                 QStringLiteral("H"));
        QVERIFY(m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {100}).value("BILL_PAT").toString()
                != QStringLiteral("false"));
        QCOMPARE(messages.Count(), 0);
        // Not on a window 600 pixels tall or less.
        window->CheckBoxBillDetail->click();
        QVERIFY(!window->PanelBillOptions->isVisible());
        // The layout is worked out again with the panel gone. The minimum height it had with the
        // panel open could otherwise keep the window from shrinking to 500, which the next check
        // would show.
        window->layout()->activate();
        window->resize(900, 500);
        QCOMPARE(window->height(), 500);
        window->CheckBoxBillDetail->click();
        // The tick records the choice and the height decides whether it can be followed, so the
        // box is ticked while the panel stays hidden.
        QVERIFY(window->CheckBoxBillDetail->isChecked());
        QVERIFY(!window->PanelBillOptions->isVisible());
        messages.Answer(mrYes);
        window->close();
        // The choice is kept as flag 15 of employee ANN. It is set back to false here because
        // Reset() does not touch employee options and later windows would open with the panel.
        TEmployeeOptionSet options;
        QVERIFY(options.Load(QStringLiteral("ANN")));
        QVERIFY(options.GetFlag(15));
        options.SetFlag(15, false);
        QVERIFY(options.Save());
    }

    // Amounts typed into the window's "Amount" box and the bills' "New Payment" column are
    // read exactly, or refused with a message naming the box before anything is written.
    void typedAmounts_data()
    {
        // An empty second column means refused. A comma is accepted where it groups thousands, as
        // in 1,234.56, but not in 12,34; a minus counts in front or as parentheses, and not inside
        // or behind.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("read"); // empty: refused
        QTest::newRow("comma for the decimal point") << "12,34" << "";
        QTest::newRow("minus inside") << "12-34" << "";
        QTest::newRow("minus behind") << "5-" << "";
        QTest::newRow("letter O for a zero") << "1O0.00" << "";
        QTest::newRow("two points") << "12.34.56" << "";
        QTest::newRow("thousands grouped") << "1,234.56" << "1234.56";
        QTest::newRow("parentheses") << "(5.00)" << "-5.00";
        QTest::newRow("leading minus") << "-5" << "-5.00";
    }

    // Tries the same text twice, first in the Amount box of the header and then in a cell of the
    // bill grid, each with a window of its own.
    void typedAmounts()
    {
        QFETCH(QString, typed);
        QFETCH(QString, read);
        TFileForm &files = *m_fx.Form;
        // The %1 is filled in with the name of the box later, so one text serves for both places.
        const QString refusal = QStringLiteral("%1: '") + typed
                                + QStringLiteral("' is not a valid amount.");
        {
            // The block ends the first window and its recorder before the second part begins, so
            // the message counts do not mix.
            auto owner = Window("");
            TApplyPaymentsForm *window = owner.get();
            QTest::keyClicks(window->EditAmount, typed);
            TMessageRecorder messages;
            const bool entered = window->DBGridEnter();
            if (read.isEmpty()) {
                QVERIFY(!entered);
                QCOMPARE(messages.Count(), 1);
                QCOMPARE(messages.Last().text, refusal.arg("Amount"));
                QCOMPARE(window->Batch().FocusField, TDepositField::Amount);
                // The amount is read before the deposit is saved, so a refusal leaves no row
                // behind.
                QCOMPARE(m_fx.Count(*files.Deposit), 0);
            } else {
                QVERIFY(entered);
                QCOMPARE(messages.Count(), 0);
                // Parentheses and a leading minus are read as negative amounts, and such a deposit
                // is still accepted.
                QCOMPARE(Money2(*files.Deposit, "", {}, "PAYMENT"), read);
                window->Batch().CancelDeposit();
            }
            window->close();
        }

        // A deposit from the first part may be left, and Money2() with an empty key reads the
        // first row, so the second part starts with an empty table.
        m_fx.Clear(*files.Deposit);
        // 2,000.00 is more than any amount in the table, so no warning about going over the check
        // adds to the message count.
        auto owner = Window("2,000.00");
        TApplyPaymentsForm *window = owner.get();
        window->show();
        TMessageRecorder messages;
        QVERIFY(window->DBGridEnter());
        TDBGrid *grid = window->DBGridBills;
        const QModelIndex payment = window->DSBills->index(0, 5);
        grid->setCurrentIndex(payment);
        grid->edit(payment);
        // The open editor is a child of the grid's viewport. Its text is selected so that the
        // typed text replaces it.
        auto *editor = grid->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, typed);
        QTest::keyClick(editor, Qt::Key_Return);
        // Leaving the row posts it. A refused text has to be reported once by then, and not again
        // when the row is left.
        QTest::keyClick(grid, Qt::Key_Down);
        if (read.isEmpty()) {
            QCOMPARE(messages.Count(), 1);
            QCOMPARE(messages.Last().text, refusal.arg("New Payment"));
            // The column is empty and not 0.00, which shows that nothing was written to the bill
            // at all.
            QCOMPARE(Value(*files.Invoice, "INVOICE", {100}, "VALUE1"), QString());
            QCOMPARE(window->LabelApplied->text(), QStringLiteral("$0.00"));
        } else {
            QCOMPARE(messages.Count(), 0);
            QCOMPARE(Money2(*files.Invoice, "INVOICE", {100}, "VALUE1"), read);
            QCOMPARE(window->Batch().AppliedTotal.ToString(), read);
        }
        messages.Answer(mrYes);
        window->Batch().CancelDeposit();
    }

    // The bill grid typed into as a user does: an amount goes into the bill's row, which is
    // posted through the batch rules when the row is left; Esc gives a row back as it was
    // (once the clerk agrees), and the grid adds no row of its own.
    void theBillGridPostsARowAsItIsLeft()
    {
        // One row after another is worked by keys: a refused amount, a payment and a write-off,
        // then a row given back.
        auto owner = Window("1,000.00");
        TApplyPaymentsForm *window = owner.get();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        TMessageRecorder messages;
        QVERIFY(window->DBGridEnter());
        TDataGrid *grid = window->DBGridBills;
        QApplication::setActiveWindow(window);
        grid->setFocus();
        // Typing opens an editor that takes the focus, so the receiver is looked up at each key.
        // When the focus is outside the grid the keys go to the grid itself.
        const auto target = [grid] {
            QWidget *focus = QApplication::focusWidget();
            return focus && grid->isAncestorOf(focus) ? focus : static_cast<QWidget *>(grid);
        };
        const auto type = [&](const QString &text) {
            for (const QChar c : text)
                QTest::keyClick(target(), c.toLatin1());
        };
        // Entering the grid puts the cursor on New Payment of the first bill, so a clerk can type
        // at once.
        QCOMPARE(grid->currentIndex().row(), 0);
        QCOMPARE(grid->currentIndex().column(), 5);
        type(QStringLiteral("1,00.00"));
        QTest::keyClick(target(), Qt::Key_Return);
        QCOMPARE(messages.Last().text, QStringLiteral("New Payment: '1,00.00' is not a valid amount."));
        // The refused text is still in the editor; selecting it lets the next amount replace it.
        QTest::keyClick(target(), Qt::Key_A, Qt::ControlModifier);
        type(QStringLiteral("100"));
        QTest::keyClick(target(), Qt::Key_Return);
        // Return has moved on from the payment to the next cell, so this is the write-off of the
        // same bill.
        type(QStringLiteral("20"));
        // Not posted yet: the totals move when the row is left.
        QCOMPARE(window->LabelApplied->text(), QStringLiteral("$0.00"));
        QTest::keyClick(target(), Qt::Key_Down);
        QCOMPARE(window->LabelApplied->text(), QStringLiteral("$100.00"));
        QCOMPARE(window->LabelWriteOff->text(), QStringLiteral("$20.00"));
        QCOMPARE(Money2(*m_fx.Form->Invoice, "INVOICE", {100}, "VALUE1"), QStringLiteral("100.00"));
        QCOMPARE(Money2(*m_fx.Form->Invoice, "INVOICE", {100}, "VALUE2"), QStringLiteral("20.00"));
        // Down has moved to the second bill and stayed in the write-off column, which is why the
        // cell checked after Esc is column 6.
        QCOMPARE(grid->currentIndex().row(), 1);
        type(QStringLiteral("5"));
        messages.Answer(mrYes);
        QTest::keyClick(target(), Qt::Key_Escape);
        QCOMPARE(messages.Last().text, QStringLiteral("Discard the amounts typed for this bill?"));
        QCOMPARE(window->Batch().TableInvoice->State(), TDataSetState::Browse);
        QCOMPARE(window->DSBills->index(1, 6).data().toString(), QString());
        // Two more steps down from row 1 end on row 2, the last bill. The row count stays at
        // three, so moving past the end adds no bill.
        QTest::keyClick(target(), Qt::Key_Down);
        QTest::keyClick(target(), Qt::Key_Down);
        QCOMPARE(grid->currentIndex().row(), 2);
        QCOMPARE(window->DSBills->rowCount(), 3);
        // The two messages are the refused amount and the question before discarding; leaving rows
        // that hold no work says nothing.
        QCOMPARE(messages.Count(), 2);
        messages.Answer(mrYes);
        window->BitBtnCancel->click();
        window->close();
    }

    // Esc over a typed payment asks before the amount goes: No keeps it in the bill's row
    // (posted as the row is left), Yes gives the row back as it was; with nothing typed Esc
    // asks nothing. Asked in the cell being typed into and in the row once the cell is left.
    void escapeAsksBeforeATypedPaymentGoes_data()
    {
        // Four rows: the amount is either still in the cell's editor or already in the bill's row,
        // and the question is answered with No or Yes.
        QTest::addColumn<bool>("cellLeft");   // Tab before Esc: the amount is in the row
        QTest::addColumn<int>("answer");      // mrNone: no question expected
        QTest::addColumn<QString>("stored");  // bill 100's VALUE1 once the row is left
        QTest::newRow("in the cell, kept") << false << int(mrNo) << "40.00";
        QTest::newRow("in the cell, discarded") << false << int(mrYes) << "";
        QTest::newRow("in the row, kept") << true << int(mrNo) << "40.00";
        QTest::newRow("in the row, discarded") << true << int(mrYes) << "";
    }

    // Types 40 for bill 100, presses Esc, answers, and looks at the row before and after it is
    // left.
    void escapeAsksBeforeATypedPaymentGoes()
    {
        QFETCH(bool, cellLeft);
        QFETCH(int, answer);
        QFETCH(QString, stored);
        auto owner = Window("1,000.00");
        TApplyPaymentsForm *window = owner.get();
        TMessageRecorder messages;
        TabIntoTheBills(window);
        TDataGrid *grid = window->DBGridBills;
        // Keys go to whatever has the focus at that moment, which is the editor while a cell is
        // typed into and the grid otherwise.
        const auto key = [](int k) { QTest::keyClick(QApplication::focusWidget(), Qt::Key(k)); };
        // Nothing typed yet: Esc asks nothing.
        key(Qt::Key_Escape);
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(grid->currentIndex().column(), 5);
        for (const char c : {'4', '0'})
            QTest::keyClick(QApplication::focusWidget(), c);
        // Return ends the editor and passes the 40.00 to the row, which is not posted yet.
        if (cellLeft)
            key(Qt::Key_Return);
        messages.Answer(answer);
        key(Qt::Key_Escape);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, QStringLiteral("Discard the amounts typed for this bill?"));
        QCOMPARE(messages.Last().buttons, mbYes | mbNo);
        QCOMPARE(window->DSBills->index(0, 5).data().toString(),
                 stored.isEmpty() ? QString() : QStringLiteral("40.00"));
        // Whatever the answer, the total has not moved: the amount counts once the row is posted,
        // and that happens with the Down key below.
        QCOMPARE(window->LabelApplied->text(), QStringLiteral("$0.00"));
        key(Qt::Key_Down);
        // A discarded amount leaves the column empty, which Money2() reads as 0.00.
        QCOMPARE(Money2(*m_fx.Form->Invoice, "INVOICE", {100}, "VALUE1"),
                 stored.isEmpty() ? QStringLiteral("0.00") : stored);
        QCOMPARE(window->LabelApplied->text(),
                 QStringLiteral("$") + (stored.isEmpty() ? QStringLiteral("0.00") : stored));
        // Leaving the row does not ask again, so the one answer has settled it.
        QCOMPARE(messages.Count(), 1);
        messages.Answer(mrYes);
        window->BitBtnCancel->click();
        window->close();
    }

    // What the bill grid shows of each bill, as painted: its charges, what was paid on it,
    // the amount typed (also once its cell is left, before and after the row is posted), the
    // balance that leaves, and whose bill it is.
    void theBillGridShowsWhatEachBillHolds()
    {
        // Bill 200 is given 40.00 of payments before the window opens, so that one open bill shows
        // a paid amount and a balance below its charges.
        m_fx.SetFields(*m_fx.Form->Invoice, "INVOICE", {200},
                       {{"PAYMENTS", Money("-40")}, {"BALANCE", Money("60")}});
        auto owner = Window("1,000.00");
        TApplyPaymentsForm *window = owner.get();
        TMessageRecorder messages;
        TabIntoTheBills(window);
        TDataGrid *grid = window->DBGridBills;
        // Takes six cells as they are painted, not as stored: bill number, charges, payments, new
        // payment, balance and patient. Payments are negative and appear in parentheses, and an
        // empty new payment stays blank.
        const auto shown = [grid](int row) {
            QStringList cells;
            for (int column : {0, 3, 4, 5, 8, 9})
                cells << DBGridCellText(*grid, grid->model()->index(row, column)).Text;
            return cells.join(u'|');
        };
        QCOMPARE(grid->model()->rowCount(), 3);
        QCOMPARE(shown(0), QStringLiteral("100|$150.00|$0.00||$150.00|Smith, John Q"));
        QCOMPARE(shown(1), QStringLiteral("200|$100.00|($40.00)||$60.00|Smith, John Q"));
        QCOMPARE(shown(2), QStringLiteral("400|$80.00|$0.00||$80.00|Smith, Amy"));
        QStringList titles;
        // Hidden columns are left out, so the count of ten and the last title are those a user
        // sees.
        for (int column = 0; column < grid->model()->columnCount(); ++column)
            if (!grid->isColumnHidden(column))
                titles << grid->model()->headerData(column, Qt::Horizontal).toString();
        QCOMPARE(titles.last(), QStringLiteral("Patient"));
        QCOMPARE(titles.size(), 10);

        QWidget *target = QApplication::focusWidget();
        QVERIFY(target && (target == grid || grid->isAncestorOf(target)));
        QCOMPARE(grid->currentIndex().column(), 5);
        // Each key to what has the focus: the first opens the cell's editor.
        for (const char key : {'1', '0', '0'})
            QTest::keyClick(QApplication::focusWidget(), key);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The balance takes in the typed amount before the row is posted: 150.00 - 100.00 = 50.00.
        // After the posting the row must look the same, since the amount is then in the work
        // column and not yet a payment.
        QCOMPARE(shown(0), QStringLiteral("100|$150.00|$0.00|$100.00|$50.00|Smith, John Q"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(window->LabelApplied->text(), QStringLiteral("$100.00"));
        QCOMPARE(shown(0), QStringLiteral("100|$150.00|$0.00|$100.00|$50.00|Smith, John Q"));
        QCOMPARE(Money2(*m_fx.Form->Invoice, "INVOICE", {100}, "VALUE1"), QStringLiteral("100.00"));

        // "&Show Paid": the paid bill of the other patient, with what paid it.
        QTest::mouseClick(window->CheckBoxShowPaid, Qt::LeftButton, {},
                          QPoint(6, window->CheckBoxShowPaid->height() / 2));
        QCOMPARE(grid->model()->rowCount(), 4);
        // Bill 300 comes in between 200 and 400, so it is row 2 now.
        QCOMPARE(shown(2), QStringLiteral("300|$25.00|($25.00)||$0.00|Smith, Amy"));

        // The line view: what each charge line was paid and its balance.
        grid->setCurrentIndex(grid->model()->index(1, 5));
        // The click is placed near the left edge, on the box itself, as the widget may be wider
        // than its text.
        QTest::mouseClick(window->CheckBoxDetail, Qt::LeftButton, {},
                          QPoint(6, window->CheckBoxDetail->height() / 2));
        TDataGrid *lines = window->DBGridLines;
        QVERIFY(lines->isVisible());
        QCOMPARE(lines->model()->rowCount(), 2);
        // The 40.00 paid on bill 200 was set on the bill and has no payment line, and the detail
        // counts by lines: item 1 shows nothing paid and its full charge of 40.00.
        QCOMPARE(DBGridCellText(*lines, lines->model()->index(0, 5)).Text, QStringLiteral("$0.00"));
        QCOMPARE(DBGridCellText(*lines, lines->model()->index(0, 10)).Text,
                 QStringLiteral("$40.00"));
        QCOMPARE(messages.Count(), 0);
        messages.Answer(mrYes);
        window->BitBtnCancel->click();
        window->close();
    }

    // Opened as the main menu opens it, the window shows its header, payor and tick boxes
    // whole, also once the work has started and the boxes and buttons of the work appear.
    void theWindowOpensWhole()
    {
        // A long company name is the hard case for the width of the payor box. It is stored before
        // the window is made, so the payor list is loaded with it.
        const QString company = QStringLiteral("NORTHWESTERN MUTUAL HEALTH INSURANCE CO.");
        m_fx.SetFields(*m_fx.Form->Contact, "CODE", {"ACME"}, {{"COMPANY", company}});
        TDesktopFixture desktop;
        RegisterBillingForms();
        TMessageRecorder messages;
        // Creates the form by the number it is registered under, after which the program's global
        // pointer is expected to be set.
        EnsureRegisteredForm(85);
        TApplyPaymentsForm *window = ApplyPaymentsForm;
        QVERIFY(window);
        window->DepositRecNo = 0;
        window->FormSetup();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Checked before and after the start, because further boxes and buttons appear with the
        // work and may take room from the captions.
        QCOMPARE(CutCaptions(window), QStringList());
        QTest::keyClicks(window->MaskEditPatient, QStringLiteral("P1"));
        QTest::keyClick(window->MaskEditPatient, Qt::Key_Tab);
        QCOMPARE(window->ComboBoxPayor->currentText(), company);
        window->EditCheckNo->setText(QStringLiteral("1001"));
        window->EditAmount->setText(QStringLiteral("100"));
        // Clicking into the grid starts the deposit just as Tab does.
        QTest::mouseClick(window->DBGridBills->viewport(), Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(window->Batch().Started());
        QCOMPARE(CutCaptions(window), QStringList());
        QComboBox *payor = window->ComboBoxPayor;
        // The box has to be at least 20 pixels wider than the text measured in its own font; on
        // failure the actual width is printed.
        QVERIFY2(payor->width() >= payor->fontMetrics().horizontalAdvance(company) + 20,
                 qPrintable(QString::number(payor->width())));
        QCOMPARE(CutColumnTitles(*window->DBGridBills), QStringList());
        // Every column of the bills in sight, whose bill it is the last.
        QVERIFY2(window->DBGridBills->horizontalHeader()->length()
                     <= window->DBGridBills->viewport()->width(),
                 qPrintable(QStringLiteral("%1 of %2")
                                .arg(window->DBGridBills->horizontalHeader()->length())
                                .arg(window->DBGridBills->viewport()->width())));
        QCOMPARE(messages.Count(), 0);
        messages.Answer(mrYes);
        window->close();
    }

    // Whose check it is: the payor put in when the patient is left follows the payment code
    // (an insurance payment is the insurer's check, any other the family's own) and changes
    // with it while it is still the one put in; a payor typed stays. The payment lines name
    // the deposit they came with, and the insurer when the check is an insurer's, so the
    // deposit reopened from the list shows the bills it paid.
    void theCheckKnowsWhoseItIs_data()
    {
        // The first row keeps the practice's code IP1 and gets the insurer, the second changes to
        // PP1 and the payor follows to the family, and the third has a payor typed first, which
        // the later change of code must leave alone.
        QTest::addColumn<QString>("typedPayor");  // empty: none typed
        QTest::addColumn<QString>("paymentCode"); // typed after the payor; empty: the practice's
        QTest::addColumn<QString>("payor");       // in the box and on the deposit
        QTest::addColumn<QString>("payer");       // the payment line's PAYOR_TYPE and PAYOR_CODE
        QTest::newRow("the insurer's check") << "" << "" << "ACME INSURANCE" << "I ACME";
        QTest::newRow("the family's own check") << "" << "PP1" << "Smith, John Q" << "";
        QTest::newRow("a payor typed stays") << "Grandma Smith" << "PP1" << "Grandma Smith" << "";
    }

    // Enters a check from the menu, posts it, and opens it again from the deposit list to see the
    // same payor and the bill it paid.
    void theCheckKnowsWhoseItIs()
    {
        QFETCH(QString, typedPayor);
        QFETCH(QString, paymentCode);
        QFETCH(QString, payor);
        QFETCH(QString, payer);
        // PP1 is added before the window opens so that the code is on file when it is typed; it
        // lacks the INS1_PMT mark of IP1.
        m_fx.AddCode("PP1", "PP");
        TMessageRecorder messages;
        TApplyPaymentsForm *window = FromTheMenu(QString());
        QVERIFY(window);
        TypeInto(window->MaskEditPatient, QStringLiteral("p1"));
        // The payor is typed before the payment code, for the case is about whether changing the
        // code afterwards overwrites it.
        if (!typedPayor.isEmpty())
            TypeInto(window->ComboBoxPayor->lineEdit(), typedPayor);
        if (!paymentCode.isEmpty())
            TypeInto(window->MaskEditPayCode, paymentCode);
        QCOMPARE(window->ComboBoxPayor->currentText(), payor);
        TypeInto(window->EditCheckNo, QStringLiteral("1001"));
        window->EditAmount->setFocus();
        QTest::keyClicks(window->EditAmount, QStringLiteral("100"));
        // Tab from the amount enters the grid and starts the deposit, so the 100 that follows goes
        // into bill 100's New Payment.
        QTest::keyClick(window->EditAmount, Qt::Key_Tab);
        QVERIFY(window->Batch().Started());
        TypeIntoTheGrid(QStringLiteral("100"));
        QTest::mouseClick(window->BitBtnClose, Qt::LeftButton);
        QVERIFY(window->isHidden());
        // 100.00 of 100.00 is applied, so Close posts without a question and no message is due.
        QCOMPARE(Texts(messages), QStringList());
        const qint64 deposit = DepositOfCheck(QStringLiteral("1001"));
        QVERIFY(deposit > 0);
        QCOMPARE(m_fx.Row(*m_fx.Form->Deposit, "DATE", {QDate(2008, 7, 15)})
                     .value("PAYOR")
                     .toString(),
                 payor);
        const QString code = paymentCode.isEmpty() ? QStringLiteral("IP1") : paymentCode;
        // For the insurer's check the line reads IP1, the deposit's number and I ACME; for the
        // other two the payer is empty and the trim leaves PP1 and the number.
        QCOMPARE(PaymentLine(100, 4),
                 (QStringList{code, QString::number(deposit)} + QStringList{payer}).join(u' ')
                     .trimmed());

        QHash<QString, QString> listed;
        window = FromTheMenu(QStringLiteral("1001"), &listed);
        QVERIFY(window);
        QCOMPARE(listed.value(QStringLiteral("1001")), payor);
        QCOMPARE(window->EditCheckNo->text(), QStringLiteral("1001"));
        // No patient is typed in the reopened deposit. The one row comes from the payment line
        // that names this deposit, so bills 200 and 400 are not listed.
        QCOMPARE(window->DSBills->rowCount(), 1);
        QCOMPARE(window->DSBills->index(0, 0).data().toString().trimmed(), QStringLiteral("100"));
        QCOMPARE(window->LabelApplied->text(), QStringLiteral("$100.00"));
        QTest::mouseClick(window->BitBtnClose, Qt::LeftButton);
        QVERIFY(window->isHidden());
        QCOMPARE(Texts(messages), QStringList());
    }

    // A check posted from a remittance whose payer's claims came to less or more than the
    // check, reopened from the list where it goes by its payer's name: looked at, its rest
    // applied by hand, worked on and cancelled, each ends with Close and nothing refused,
    // in the window an earlier deposit's work was cancelled in. A practice that posts only
    // remittances keeps no batch payment code.
    void aRemittanceCheckClosesAsItStands_data()
    {
        // "Short" has 60.00 of the 70.00 applied and "past" has 80.00. The last column is what the
        // deposit must show at the end: the 10 typed makes 70.00, and cancelled work goes back to
        // where it began.
        QTest::addColumn<QString>("applied"); // of the check's 70.00, by its claims
        QTest::addColumn<bool>("start");      // a patient typed and the bills entered
        QTest::addColumn<QString>("typed");   // into bill 100's New Payment
        QTest::addColumn<bool>("cancelled");  // "&Cancel" before "C&lose"
        QTest::addColumn<QString>("appliedAfter");
        QTest::newRow("short, looked at") << "60" << false << "" << false << "60.00";
        QTest::newRow("short, rest applied") << "60" << true << "10" << false << "70.00";
        QTest::newRow("short, cancelled") << "60" << true << "5" << true << "60.00";
        QTest::newRow("past, looked at") << "80" << false << "" << false << "80.00";
        QTest::newRow("past, entered") << "80" << true << "" << false << "80.00";
        QTest::newRow("past, cancelled") << "80" << true << "5" << true << "80.00";
    }

    // Whatever was applied beforehand, closing must say nothing unless work is cancelled, and the
    // check must keep its stored payor.
    void aRemittanceCheckClosesAsItStands()
    {
        QFETCH(QString, applied);
        QFETCH(bool, start);
        QFETCH(QString, typed);
        QFETCH(bool, cancelled);
        QFETCH(QString, appliedAfter);
        TFileForm &files = *m_fx.Form;
        // With no payment code kept by the practice the header starts without one, so the code has
        // to be typed wherever a deposit is started below.
        m_fx.SetFirm({{"APPLY_PMT", ""}});
        // The parse result is used without a check, so the first column of the table has to hold
        // valid amounts.
        const TMoney paid = *TMoney::Parse(applied);
        // The row stores the payer as the code ACME. UNAPPLIED is 70.00 less what was applied, so
        // 10.00 for the short check and -10.00 for the one that went past.
        const qint64 check = m_fx.Add(
            *files.Deposit,
            {{"PAYOR", "ACME"}, {"CHECK_NO", "TRACE1"}, {"DATE", QDate(2008, 7, 1)},
             {"EMPLOYEE", "ANN"}, {"PAYMENT", Money("70")}, {"APPLIED", Money(qPrintable(applied))},
             {"UNAPPLIED", QVariant::fromValue((TMoney::FromCents(7000) - paid).ToDecimal(2))},
             {"ELECTRONIC", true}});
        // This line ties the check to bill 200 through PMT_REC_NO, which is why the reopened
        // deposit lists one bill.
        m_fx.Add(*files.Tran,
                 {{"INVOICE", 200}, {"PATIENT", "P1"}, {"CLIENT", "P1"}, {"ITEM", 3},
                  {"CODE", "IP1"}, {"CODE_TYPE", "IP"}, {"DATE", QDate(2008, 7, 1)},
                  {"AMOUNT", Money(qPrintable(applied))}, {"UNITS", 1},
                  {"EXTENDED", QVariant::fromValue((-paid).ToDecimal(2))},
                  {"PMT_REC_NO", check}, {"PAYOR_TYPE", "I"}, {"PAYOR_CODE", "ACME"}});
        TMessageRecorder messages;

        // Earlier work on a deposit of the family's, cancelled as the window closed.
        TApplyPaymentsForm *window = FromTheMenu(QString());
        QVERIFY(window);
        // The same window is used again for the remittance check, so anything the cancelled
        // deposit left behind in it would show up in the steps that follow.
        TypeInto(window->MaskEditPatient, QStringLiteral("P1"));
        TypeInto(window->MaskEditPayCode, QStringLiteral("IP1"));
        TypeInto(window->EditCheckNo, QStringLiteral("9"));
        TypeInto(window->EditAmount, QStringLiteral("5"));
        QVERIFY(window->Batch().Started());
        messages.Answer(mrYes);
        window->close();
        QVERIFY(window->isHidden());
        // Closing with a started deposit that has no amounts asks whether to cancel. The list is
        // then cleared so that the final comparison covers the check alone.
        QCOMPARE(Texts(messages), QStringList{"Cancel payments?"});
        messages.Clear();

        QHash<QString, QString> listed;
        window = FromTheMenu(QStringLiteral("TRACE1"), &listed);
        QVERIFY(window);
        // The list shows the company's name for the stored code ACME. Check 9 is listed too: its
        // deposit was saved when the grid was entered and stays on file after the work was
        // cancelled.
        QCOMPARE(listed.value(QStringLiteral("TRACE1")), QStringLiteral("ACME INSURANCE"));
        QCOMPARE(listed.value(QStringLiteral("9")), QStringLiteral("ACME INSURANCE"));
        QCOMPARE(window->DSBills->rowCount(), 1);
        QStringList expected;
        if (start) {
            TypeInto(window->MaskEditPatient, QStringLiteral("P1"));
            TypeInto(window->MaskEditPayCode, QStringLiteral("IP1"));
            TabIntoTheBills(window);
            // Once a patient is entered the grid changes from the bills this check paid to the
            // open bills of the account, and bill 100 comes first.
            QCOMPARE(window->DSBills->index(0, 0).data().toString().trimmed(),
                     QStringLiteral("100"));
            if (!typed.isEmpty())
                TypeIntoTheGrid(typed);
            // After Cancel the window stays open, and the Close that follows has no work left to
            // ask about.
            if (cancelled) {
                messages.Answer(mrYes);
                QTest::mouseClick(window->BitBtnCancel, Qt::LeftButton);
                expected << QStringLiteral("Cancel payments?");
            }
        }
        QTest::mouseClick(window->BitBtnClose, Qt::LeftButton);
        QCOMPARE(Texts(messages), expected);
        QVERIFY(window->isHidden());
        const QVariantMap row = m_fx.Row(*files.Deposit, "DATE", {QDate(2008, 7, 1)});
        QCOMPARE(row.value("APPLIED").toString(), appliedAfter);
        // Showing the payer by name must not write the name back: the row keeps the code and its
        // ELECTRONIC mark.
        QCOMPARE(row.value("PAYOR").toString(), QStringLiteral("ACME"));
        QCOMPARE(row.value("ELECTRONIC").toString(), QStringLiteral("True"));
        // Bill 100 has a new line when an amount was typed and not cancelled. It names this check
        // and the insurer, like the lines the remittance itself posted.
        QCOMPARE(PaymentLine(100, 4), typed.isEmpty() || cancelled
                                          ? QString()
                                          : QStringLiteral("IP1 %1 I ACME").arg(check));
    }

    void amountsAreRoundedOnceWhenTyped()
    {
        // 3.345 and 3.335 are both 3.34 to the cent: the whole payment is applied.
        auto batch = Batch("3.345");
        // The recorder has to be there before the steps run, since the count of 0 below is what
        // shows that no rest was asked about.
        TMessageRecorder messages;
        QVERIFY(Said(batch->EnterGrid()));
        Bill(*batch, 100);
        batch->SetBillAmounts("3.335", "1.125", "");
        QCOMPARE(batch->AppliedTotal.ToString(), QStringLiteral("3.34"));
        // A half cent goes to the even cent: 1.125 becomes 1.12, while 3.335 and 3.345 both become
        // 3.34.
        QCOMPARE(batch->WriteOffTotal.ToString(), QStringLiteral("1.12"));
        QVERIFY(Said(batch->PostDeposit(TPostKind::NewDeposit)));
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(Lines(100, 4), (QStringList{"4 IP1 3.34 -3.34 DR1", "4 WO1 1.12 -1.12 DR1"}));
        // The bill is the sum of the rounded lines, 3.34 + 1.12 = 4.46. Adding the amounts as
        // typed would also give 4.46, but the lines themselves have to hold whole cents.
        QCOMPARE(Money2(*m_fx.Form->Invoice, "INVOICE", {100}, "PAYMENTS"),
                 QStringLiteral("-4.46"));
        QCOMPARE(Money2(*m_fx.Form->Deposit, "", {}, "APPLIED"), QStringLiteral("3.34"));
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the class with Q_OBJECT is declared in this source and not in a header.
QTEST_MAIN(TstBatchPayments)
#include "tst_batchpayments.moc"
