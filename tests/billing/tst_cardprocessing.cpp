// Card charges through the practice's card server: the connection's tables and wire bytes,
// the card window's swipe and replies, and the card-transaction list, against a fake server.

#include "billingfixture.h"
#include "fakecardserver.h"

#include "billing/cardcharge.h"
#include "billing/cardconnection.h"
#include "billing/ccform.h"
#include "billing/credittranform.h"
#include "data/views/tablemodel.h"
#include "framework/dbgrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <optional>

using Fields = QList<QPair<QString, QString>>;

// Each test gets a fresh fake server. It queues the reply first, then lets Charge open the card
// window through ProcessCardCharge while the given steps type and click in it. What was sent is
// read from the server, what was shown from the message recorder, and what was stored from the
// CCTran table.
class TestCardProcessing : public QObject
{
    Q_OBJECT

    TBillingFixture m_fx;
    // Replaced in init, and by one test in mid-run to act out a server that is down and comes
    // back. A new server has its own port, so SetCardServerPort has to follow each time.
    std::unique_ptr<TFakeCardServer> m_server;
    std::optional<TDialogRecorder> m_cardShown; // the card window, while a test charges

    // The card window's modal use, driven by steps while it is shown and active.
    void Drive(const std::function<void(TCCForm &window)> &steps)
    {
        m_cardShown.emplace(TDialogRecorder::OnlyEach);
        // The steps are copied into the callback, since it runs later, when ProcessCardCharge
        // opens the window and Drive has long returned.
        m_cardShown->AnswerEach<TCCForm>([steps](TCCForm &window) {
            window.show();
            window.activateWindow();
            // Key clicks and focus changes work reliably only in an active window. If it does not
            // become active, this returns from the callback and the steps are not run.
            QVERIFY(QTest::qWaitForWindowActive(&window));
            window.txtCard->setFocus();
            steps(window);
        });
    }

    // A keyed card as the wire example has it.
    static void KeyCard(TCCForm &window)
    {
        // The number and the date are typed key by key, so the window's key handling runs as it
        // does for a user. Moving the focus on to the date also makes the window leave the card
        // field. No amount is entered: the 1.00 in KeyedSale is what the window starts with.
        QTest::keyClicks(window.txtCard, QStringLiteral("4111111111111111"));
        window.txtExpDate->setFocus();
        QTest::keyClicks(window.txtExpDate, QStringLiteral("09/12"));
        window.txtStreet->setText(QStringLiteral("1 MAIN ST"));
        window.txtZip->setText(QStringLiteral("12345"));
    }

    // Counts the recorded card transactions. As init empties the table, the number is what the
    // running test produced or added itself.
    int Transactions() { return m_fx.Count(*m_fx.Form->CCTran); }

    // The steps have run by the time ProcessCardCharge returns, so they may refer to the caller's
    // local variables. The recorder is dropped right after, so that it does not answer windows
    // opened later in the test. The steps should end by closing the card window.
    TCardChargeResult Charge(const std::function<void(TCCForm &window)> &steps)
    {
        Drive(steps);
        const TCardChargeResult result = ProcessCardCharge();
        m_cardShown.reset();
        return result;
    }

    // The exact bytes for the card from KeyCard. The merchant number comes from CC_MERC, FDC is
    // the code for processor 3, and the date 09/12 is sent without its slash. MANUAL_FLAG is 0 for
    // a typed card, and a blank line ends the request.
    static const QByteArray &KeyedSale()
    {
        // Static, because the function returns a reference that must outlive the call.
        static const QByteArray bytes =
            "<XML_REQUEST><MERCH_NUM>123456</MERCH_NUM><PROCESSOR_ID>FDC</PROCESSOR_ID>"
            "<COMMAND>1</COMMAND><EXP_DATE>0912</EXP_DATE><ACCT_NUM>4111111111111111</ACCT_NUM>"
            "<TRANS_AMOUNT>1.00</TRANS_AMOUNT><STREET>1 MAIN ST</STREET>"
            "<ZIP_CODE>12345</ZIP_CODE><USER_ID>Oper9</USER_ID><MANUAL_FLAG>0</MANUAL_FLAG>"
            "</XML_REQUEST>\r\n\r\n";
        return bytes;
    }

private slots:
    void initTestCase()
    {
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        // Points the practice at this machine. The port is not part of these options; it is set
        // apart in init, as it differs from one server to the next.
        m_fx.SetFirm({{"DS_SYNC_ID", 12}, {"CC_SERVER", "127.0.0.1"}, {"CC_MERC", "123456"},
                      {"CC_PROC", 3}});
        m_fx.Add(*m_fx.Form->Patient,
                 {{"CODE", "P1"}, {"LASTNAME", "Smith"}, {"FIRSTNAME", "John"},
                  {"ADDRESS1", "1 MAIN ST"}, {"ZIP", "12345"}, {"CLIENTTYPE", "S"},
                  {"CLIENT", "P1"}, {"PROVIDER", "DR1"}});
        m_fx.AddCode("OV", "CH");
        m_fx.AddCode("PP", "PP");
    }

    void cleanupTestCase()
    {
        // The port is a setting of the program and not of the fixture, so stopping the fixture
        // would leave it at the last server's port.
        SetCardServerPort(0);
        m_fx.Stop();
    }

    void init()
    {
        m_fx.SecurityOff();
        // The server has to exist before its port can be asked for. Timeouts and processor are set
        // here as well, because single tests change them: one cuts a timeout to 300 ms, another
        // sets the processor to 0.
        m_server = std::make_unique<TFakeCardServer>();
        SetCardServerPort(m_server->Port());
        SetCardServerTimeouts(5000, 5000);
        m_fx.Clear(*m_fx.Form->CCTran);
        m_fx.SetFirm({{"CC_PROC", 3}});
    }

    void cleanup()
    {
        // The recorder and the server go first; then windows that a failed test left behind are
        // deleted, so that they do not turn up in the next test's search of the top-level widgets.
        // topLevelWidgets returns a list of its own, so deleting while looping over it does no
        // harm.
        m_cardShown.reset();
        m_server.reset();
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (qobject_cast<TBillingForm *>(widget) || qobject_cast<TCreditTranForm *>(widget))
                delete widget;
    }

    void cardNumbersGetTheirIssuer_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("issuer");
        // By the usual check-digit sum the doubled digits give 8 + 7 x 2 = 22 and the others 8,
        // together 30, which divides by 10. Ending in 2 makes it 31, so the next row is not valid;
        // the issuer is still named, since it comes from the leading digits.
        QTest::newRow("visa") << "4111111111111111" << true << "VISA";
        QTest::newRow("visa, wrong check digit") << "4111111111111112" << false << "VISA";
        QTest::newRow("discover") << "6011111111111117" << true << "Discover";
        QTest::newRow("amex") << "378282246310005" << true << "AMEX";
        QTest::newRow("mastercard") << "5555555555554444" << true << "MASTERCCARD";
        // The check digit is right here (3 + 5 + 2 = 10), so the number fails for its beginning
        // alone: no issuer is known for it.
        QTest::newRow("6 but not 6011") << "6500000000000002" << false << "";
        // The leading 4 is enough for the issuer, but the hyphen makes the number invalid.
        QTest::newRow("not only digits") << "4111-1111" << false << "VISA";
        QTest::newRow("empty") << "" << false << "";
    }

    void cardNumbersGetTheirIssuer()
    {
        QFETCH(QString, number);
        QFETCH(bool, valid);
        QFETCH(QString, issuer);
        const TCardCheck check = CheckCardNumber(number);
        QCOMPARE(check.Valid, valid);
        QCOMPARE(check.Issuer, issuer);
    }

    void processorsAndCommandsAreNamed_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("processor");
        QTest::addColumn<QString>("command");
        // One number is looked up in two unrelated tables, which have gaps in different places: 11
        // and 16 are processors without a command of that number. 0 and 18 lie outside both and
        // give empty names instead of an error.
        QTest::newRow("none") << 0 << "" << "";
        QTest::newRow("1") << 1 << "CES" << "Sale";
        QTest::newRow("3") << 3 << "FDC" << "Void Sale";
        QTest::newRow("11") << 11 << "NDC" << "";
        QTest::newRow("13") << 13 << "NVUS" << "Gratuity";
        QTest::newRow("16") << 16 << "TMH" << "";
        QTest::newRow("17") << 17 << "VISA" << "Void Book";
        QTest::newRow("18") << 18 << "" << "";
    }

    void processorsAndCommandsAreNamed()
    {
        QFETCH(int, number);
        QFETCH(QString, processor);
        QFETCH(QString, command);
        QCOMPARE(ProcessorCode(number), processor);
        QCOMPARE(CardCommandName(number), command);
    }

    // Fields go in the order added, twice when added twice; a reply's missing element or
    // root reads empty, and a reply that is no XML is an error.
    void theExchangeKeepsOrderAndReadsTheReply()
    {
        // Uses the connection directly, without the card window, so that fields, order and replies
        // can be chosen freely.
        TPPIConnection connection(QStringLiteral("127.0.0.1"), m_server->Port());
        connection.AddField(QStringLiteral("B"), QStringLiteral("1"));
        // The "<" in the value must go out as "&lt;", or the server would read it as the start of
        // a tag.
        connection.AddField(QStringLiteral("A"), QStringLiteral("x<y"));
        connection.AddField(QStringLiteral("B"), QStringLiteral("2"));
        m_server->Answer(TFakeCardServer::Reply({{"RESULT", "Captured"}}));
        QVERIFY(connection.Send());
        QCOMPARE(m_server->Requests().value(0),
                 QByteArray("<XML_REQUEST><B>1</B><A>x&lt;y</A><B>2</B></XML_REQUEST>\r\n\r\n"));
        QCOMPARE(connection.GetField(QStringLiteral("RESULT")), QStringLiteral("Captured"));
        QCOMPARE(connection.GetField(QStringLiteral("TROUTD")), QString());

        // The RESULT element is there, but under another root. The field must read empty, which
        // also shows that the "Captured" from the first reply does not linger after a second Send.
        m_server->Answer("<OTHER><RESULT>Captured</RESULT></OTHER>");
        QVERIFY(connection.Send());
        QCOMPARE(connection.GetField(QStringLiteral("RESULT")), QString());

        // RESULT is never closed, so this is not well-formed XML. Send throws here, whereas a
        // merely unexpected reply, as above, returns normally.
        m_server->Answer("<XML_REQUEST><RESULT>Captured</XML_REQUEST>");
        QVERIFY_THROWS_EXCEPTION(ECardServerError, connection.Send());
    }

    void aKeyedSaleIsSentAndRecorded()
    {
        // Queued before the charge, because the request is sent and answered while the steps are
        // still running.
        m_server->Answer(TFakeCardServer::Reply(
            {{"RESULT", "Captured"}, {"TROUTD", "777"}, {"AUTH_CODE", "A1"}}));
        TMessageRecorder messages;
        const TCardChargeResult result = Charge([](TCCForm &window) {
            KeyCard(window);
            QCOMPARE(window.txtIssuer->text(), QStringLiteral("VISA"));
            QTest::mouseClick(window.BitBtnProcess, Qt::LeftButton);
            // After a captured sale the button stays disabled, so a second click cannot charge the
            // card again from the same window.
            QVERIFY(!window.BitBtnProcess->isEnabled());
            window.BitBtnClose->click();
        });
        QCOMPARE(m_server->Requests(), QList<QByteArray>{KeyedSale()});
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, QStringLiteral("Transaction complete."));
        QVERIFY(result.Completed);
        QCOMPARE(result.Routing, QStringLiteral("777"));
        // The row is found by the routing number from the reply, the same value that the result
        // hands back in Routing. Later steps such as a void or CardTransactionAmount depend on it.
        const QVariantMap row = m_fx.Row(*m_fx.Form->CCTran, "KEY", {"777"});
        QCOMPARE(row.value("COMMAND").toString(), QStringLiteral("1"));
        QCOMPARE(row.value("AMOUNT").toString(), QStringLiteral("1.00"));
        QCOMPARE(row.value("DATE").toString(), QStringLiteral("07/15/2008"));
        QCOMPARE(row.value("EMPLOYEE").toString(), QStringLiteral("ANN"));
        QCOMPARE(row.value("ISSUER").toString(), QStringLiteral("VISA"));
        QCOMPARE(row.value("AUTH_CODE").toString(), QStringLiteral("A1"));
        QCOMPARE(row.value("SWIPED").toBool(), false);
        // An unknown routing number gives no amount at all. value_or turns that into zero, which
        // then fails the comparison with 100 cents.
        QCOMPARE(CardTransactionAmount(QStringLiteral("777")).value_or(TMoney()),
                 TMoney::FromCents(100));
    }

    void refusedSalesSendNothing_data()
    {
        QTest::addColumn<int>("processor");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("processEnabled");
        // Without a processor the button ends up disabled, since nothing typed in this window can
        // help. After a bad amount it stays enabled, so that the user can correct it.
        QTest::newRow("no processor") << 0 << "1.00" << "Invalid Processor" << false;
        // Builds the row's name and the expected message from the amount itself, as the message
        // quotes the text just as it was typed.
        const auto refused = [](const char *amount) {
            QTest::newRow(qPrintable(QStringLiteral("amount '%1'").arg(QLatin1String(amount))))
                << 3 << amount
                << QStringLiteral("Amount: '%1' is not a valid amount.").arg(QLatin1String(amount))
                << true;
        };
        // Not an amount, or none a sale can take: nothing below a cent, nothing negative, and
        // nothing the transaction's row could not record once the server had captured it.
        for (const char *amount : {"1.0x", "abc", "", "12,34", "1234567890123456", "-5.00",
                                   "0.00", "12.345", "1,000,000,000,000.00"})
            refused(amount);
    }

    void refusedSalesSendNothing()
    {
        QFETCH(int, processor);
        QFETCH(QString, amount);
        QFETCH(QString, message);
        QFETCH(bool, processEnabled);
        m_fx.SetFirm({{"CC_PROC", processor}});
        TMessageRecorder messages;
        const TCardChargeResult result = Charge([&](TCCForm &window) {
            KeyCard(window);
            // Set after KeyCard, so the rest of the card is valid and the amount, or the missing
            // processor, is the one reason to refuse.
            window.txtAmount->setText(amount);
            QTest::mouseClick(window.BitBtnProcess, Qt::LeftButton);
            QCOMPARE(window.BitBtnProcess->isEnabled(), processEnabled);
            window.BitBtnClose->click();
        });
        QCOMPARE(messages.Last().text, message);
        QVERIFY(!result.Completed);
        // The refusal has to come before anything is sent: no request reached the server, and no
        // row was written.
        QVERIFY(m_server->Requests().isEmpty());
        QCOMPARE(Transactions(), 0);
    }

    // The server is sent the amount read, never the text typed, and the row records the same.
    void typedAmountsAreSentAsRead_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        // Grouping commas, a currency sign and outer blanks are accepted on entry but dropped from
        // what is sent, and two decimals are filled in: " 12.3 " goes out as 12.30.
        QTest::newRow("grouped") << "1,000.00" << "1000.00";
        QTest::newRow("currency and grouping") << "$1,000.00" << "1000.00";
        QTest::newRow("whole") << "1000" << "1000.00";
        QTest::newRow("blanks around") << " 12.3 " << "12.30";
    }

    void typedAmountsAreSentAsRead()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        m_server->Answer(TFakeCardServer::Reply(
            {{"RESULT", "Captured"}, {"TROUTD", "780"}, {"AUTH_CODE", "A1"}}));
        TMessageRecorder messages;
        const TCardChargeResult result = Charge([&](TCCForm &window) {
            KeyCard(window);
            // Clears the starting amount and then types the new one with real key events, so the
            // field's own key handling sees the commas, the sign and the blanks.
            window.txtAmount->selectAll();
            window.txtAmount->setFocus();
            QTest::keyClick(window.txtAmount, Qt::Key_Delete);
            QTest::keyClicks(window.txtAmount, typed);
            QTest::mouseClick(window.BitBtnProcess, Qt::LeftButton);
            window.BitBtnClose->click();
        });
        QVERIFY(result.Completed);
        QVERIFY(m_server->Requests().value(0).contains(
            QStringLiteral("<TRANS_AMOUNT>%1</TRANS_AMOUNT>").arg(sent).toLatin1()));
        QCOMPARE(m_fx.Row(*m_fx.Form->CCTran, "KEY", {"780"}).value("AMOUNT").toString(), sent);
    }

    void forcingPutsAnFBeforeTheNumber()
    {
        // A PENDING reply is enough, as this test looks at the request and not at the outcome.
        m_server->Answer(TFakeCardServer::Reply({{"RESULT", "PENDING"}}));
        TMessageRecorder messages;
        Charge([](TCCForm &window) {
            KeyCard(window);
            window.CheckBoxForce->setChecked(true);
            QTest::mouseClick(window.BitBtnProcess, Qt::LeftButton);
            window.BitBtnClose->click();
        });
        QVERIFY(m_server->Requests().value(0).contains("<ACCT_NUM>F4111111111111111</ACCT_NUM>"));
    }

    // A server that answers and keeps the connection open no longer holds the program.
    void aServerThatNeverClosesTimesOut()
    {
        // The second time is the one that must end this wait. The first stays at 5000 ms, more
        // than the 4000 allowed below, so the test would fail if the wait ran on the wrong one.
        SetCardServerTimeouts(5000, 300);
        // The reply itself is complete and says Captured, but false keeps the connection open. The
        // window must not count it as a finished sale: no result and no row.
        m_server->Answer(TFakeCardServer::Reply({{"RESULT", "Captured"}, {"TROUTD", "777"}}),
                         false);
        TMessageRecorder messages;
        QElapsedTimer clock;
        clock.start();
        const TCardChargeResult result = Charge([](TCCForm &window) {
            KeyCard(window);
            QTest::mouseClick(window.BitBtnProcess, Qt::LeftButton);
            // Disabled, unlike after a server that could not be reached: the outcome is unknown
            // here, and a second try might charge the card twice.
            QVERIFY(!window.BitBtnProcess->isEnabled());
            window.BitBtnClose->click();
        });
        QVERIFY(clock.elapsed() < 4000);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().type, mtError);
        // The sale may have been captured: the user is sent to the transactions, not to
        // Process again.
        const QString server = QStringLiteral("The card server at 127.0.0.1, port %1, did not "
                                              "answer")
                                   .arg(m_server->Port());
        QVERIFY2(messages.Last().text.startsWith(server), qPrintable(messages.Last().text));
        QVERIFY(messages.Last().text.contains("card transactions"));
        QVERIFY(!result.Completed);
        QCOMPARE(Transactions(), 0);
    }

    // A server that cannot be reached, or none set, charged nothing: the message says which
    // server, and Process takes the sale again once the server is there.
    void aServerNotThereCanBeTriedAgain_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("message");
        // The %1 stands for the port, which is not known until the test runs.
        QTest::newRow("server down")
            << "127.0.0.1"
            << "The card server at 127.0.0.1, port %1, could not be reached: Connection refused.\n"
               "Nothing was charged. Press Process to try again.";
        QTest::newRow("no server set")
            << ""
            << "No card server is set: enter its address as \"Credit Card Server\" in the "
               "practice options.\nNothing was charged. Press Process to try again.";
    }
    void aServerNotThereCanBeTriedAgain()
    {
        QFETCH(QString, host);
        QFETCH(QString, message);
        // The port is noted before the server goes away. With nobody listening on it any more, a
        // connection there is refused at once, without waiting for a timeout.
        const quint16 port = m_server->Port();
        m_server.reset();
        SetCardServerPort(port);
        m_fx.SetFirm({{"CC_SERVER", host}});
        // Puts the server's address back even when a check returns early. init does not reset
        // CC_SERVER, so an empty address would spoil the tests that follow.
        const auto restore = qScopeGuard([this] { m_fx.SetFirm({{"CC_SERVER", "127.0.0.1"}}); });
        TMessageRecorder messages;
        const TCardChargeResult result = Charge([&](TCCForm &window) {
            KeyCard(window);
            QTest::mouseClick(window.BitBtnProcess, Qt::LeftButton);
            // Exactly one message, compared while the window is still open. The text for the
            // missing server has no %1, so the port leaves it unchanged.
            QCOMPARE(Texts(messages), QStringList{message.arg(port)});
            QCOMPARE(Transactions(), 0);
            QVERIFY(window.BitBtnProcess->isEnabled());
            // The server is started, or set, and the same sale goes through.
            m_server = std::make_unique<TFakeCardServer>();
            // The new server listens on a port of its own, so the setting has to change before
            // Process is pressed again.
            SetCardServerPort(m_server->Port());
            m_fx.SetFirm({{"CC_SERVER", "127.0.0.1"}});
            m_server->Answer(TFakeCardServer::Reply({{"RESULT", "Captured"}, {"TROUTD", "778"}}));
            QTest::mouseClick(window.BitBtnProcess, Qt::LeftButton);
            window.BitBtnClose->click();
        });
        // The second try sends the same bytes as a normal sale although nothing was typed again,
        // so the failed try left the fields as they were. One request and one row mean that it was
        // charged once.
        QCOMPARE(m_server->Requests(), QList<QByteArray>{KeyedSale()});
        QVERIFY(result.Completed);
        QCOMPARE(Transactions(), 1);
    }

    void repliesAreShownAndRecorded_data()
    {
        QTest::addColumn<QString>("avs");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("auth");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("rows");
        // The address check's message comes first and the outcome second. The address does not
        // decide the sale: with the same code A, an error leaves no row and a capture leaves one.
        // For an error the text comes from AUTH_CODE.
        QTest::newRow("avs A, error")
            << "A" << "ERROR" << "DECLINED"
            << QStringList{"Address matches, ZIP code does not", "DECLINED"} << 0;
        QTest::newRow("avs A, captured")
            << "A" << "CAPTURED" << "A1"
            << QStringList{"Address matches, ZIP code does not", "Transaction complete."} << 1;
        // A code that is not in the table is shown as it came. X and D below mean a full match and
        // are passed over in silence.
        QTest::newRow("unknown avs") << "Q9" << "PENDING" << "" << QStringList{"Error code: Q9"}
                                     << 0;
        QTest::newRow("exact match, captured")
            << "X" << "CAPTURED" << "A1" << QStringList{"Transaction complete."} << 1;
        QTest::newRow("street and code match, nothing else") << "D" << "" << ""
                                                             << QStringList{} << 0;
        // Written "Error" here and "ERROR" above, just as the captures are written in both ways in
        // these tests: the case of RESULT must not matter.
        QTest::newRow("error") << "" << "Error" << "DECLINED" << QStringList{"DECLINED"} << 0;
        QTest::newRow("pending") << "" << "PENDING" << "" << QStringList{} << 0;
    }

    void repliesAreShownAndRecorded()
    {
        QFETCH(QString, avs);
        QFETCH(QString, result);
        QFETCH(QString, auth);
        QFETCH(QStringList, shown);
        QFETCH(int, rows);
        m_server->Answer(TFakeCardServer::Reply(
            {{"AVS_CODE", avs}, {"RESULT", result}, {"AUTH_CODE", auth}, {"TROUTD", "777"}}));
        TMessageRecorder messages;
        const TCardChargeResult charge = Charge([](TCCForm &window) {
            KeyCard(window);
            QTest::mouseClick(window.BitBtnProcess, Qt::LeftButton);
            window.BitBtnClose->click();
        });
        QStringList texts;
        for (const TRecordedMessage &message : messages.Messages())
            texts << message.text;
        QCOMPARE(texts, shown);
        QCOMPARE(Transactions(), rows);
        // The result and the table must agree: a charge counts as completed exactly when its row
        // was recorded.
        QCOMPARE(charge.Completed, rows == 1);
    }

    void aSwipeFillsTheCardAndGoesWithTheSale()
    {
        m_server->Answer(TFakeCardServer::Reply({{"RESULT", "PENDING"}}));
        TMessageRecorder messages;
        // A field outside the card window, used at the end to see that the keyboard is no longer
        // being watched.
        QLineEdit other;
        Charge([](TCCForm &window) {
            // A card reader types like a keyboard, and its data begins with "%". That key alone
            // turns the hook on.
            QTest::keyClicks(window.txtCard, QStringLiteral("%"));
            QVERIFY(window.HookActive);
            // The rest is caught by the hook and does not reach the field, which still shows just
            // the "%". This is the content of two tracks, each ended by "?".
            QTest::keyClicks(window.txtCard,
                             QStringLiteral("B4111111111111111^SMITH/JOHN^1209101000000?"
                                            ";4111111111111111=12091010000?"));
            QCOMPARE(window.txtCard->text(), QStringLiteral("%"));
            QVERIFY(window.TimerSwipe->isActive());
            QCOMPARE(window.TimerSwipe->interval(), 300);
            // Called directly instead of waiting out the 300 ms. The timer marks the end of the
            // swipe, after which the collected text is taken apart.
            window.TimerSwipeTimer();
            QCOMPARE(QApplication::focusWidget(), window.txtMember);
            QVERIFY(!window.HookActive);
            QCOMPARE(window.txtCard->text(), QStringLiteral("4111111111111111"));
            // The card has year before month, 1209, and the field shows month first, 09/12. The
            // name is turned round as well, from SMITH/JOHN to JOHN SMITH.
            QCOMPARE(window.txtExpDate->text(), QStringLiteral("09/12"));
            QCOMPARE(window.txtMember->text(), QStringLiteral("JOHN SMITH"));
            QCOMPARE(window.txtIssuer->text(), QStringLiteral("VISA"));
            QVERIFY(window.Swiped);
            QTest::mouseClick(window.BitBtnProcess, Qt::LeftButton);
            // Keys go where they are typed again.
            QTest::keyClicks(window.txtStreet, QStringLiteral("9 ELM"));
            QCOMPARE(window.txtStreet->text(), QStringLiteral("9 ELM"));
            window.BitBtnClose->click();
        });
        const QByteArray request = m_server->Requests().value(0);
        QVERIFY(request.contains("<EXP_DATE>0912</EXP_DATE>"));
        // The second track goes along without its ";" and "?", and MANUAL_FLAG is 1, where a typed
        // card sends 0.
        QVERIFY(request.contains("<MANUAL_FLAG>1</MANUAL_FLAG><TRACK_DATE>4111111111111111="
                                 "12091010000</TRACK_DATE></XML_REQUEST>"));
        // With the window closed, a "%" typed elsewhere is an ordinary character again and must
        // not start a new swipe.
        QTest::keyClicks(&other, QStringLiteral("%12"));
        QCOMPARE(other.text(), QStringLiteral("%12"));
    }

    // Closing the window in the middle of a swipe gives the keyboard back.
    void closingEndsASwipe()
    {
        QLineEdit other;
        Charge([](TCCForm &window) {
            // The swipe stops halfway, with no closing "?", and the window is closed before
            // TimerSwipe has had its turn, so closing has to release the hook by itself.
            QTest::keyClicks(window.txtCard, QStringLiteral("%B41"));
            QVERIFY(window.HookActive);
            QTest::mouseClick(window.BitBtnClose, Qt::LeftButton);
        });
        QTest::keyClicks(&other, QStringLiteral("%B41"));
        QCOMPARE(other.text(), QStringLiteral("%B41"));
    }

    // The card member's patient code brings the name and address.
    void aPatientCodeFillsTheMember()
    {
        Charge([](TCCForm &window) {
            window.txtMember->setFocus();
            QTest::keyClicks(window.txtMember, QStringLiteral("P1"));
            // Moving the focus away from the member field is what starts the lookup. The code P1
            // is then replaced by the name from the patient's row, first name first.
            window.txtAmount->setFocus();
            QCOMPARE(window.txtMember->text(), QStringLiteral("John Smith"));
            QCOMPARE(window.txtZip->text(), QStringLiteral("12345"));
            QCOMPARE(window.txtStreet->text(), QStringLiteral("1 MAIN ST"));
            window.BitBtnClose->click();
        });
    }

    void todaysSaleIsVoided_data()
    {
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("shown");
        // A successful void says nothing. A refused one shows the AUTH_CODE text, as a refused
        // sale does.
        QTest::newRow("captured") << "CAPTURED" << QStringList{};
        QTest::newRow("error") << "ERROR" << QStringList{"NO SUCH SALE"};
    }

    void todaysSaleIsVoided()
    {
        QFETCH(QString, result);
        QFETCH(QStringList, shown);
        // Dated with the fixture's own day, because the list voids nothing older than today.
        m_fx.Add(*m_fx.Form->CCTran, {{"TROUTD", "777"}, {"COMMAND", "1"}, {"RESULT", "CAPTURED"},
                                      {"AMOUNT", Money("1")}, {"DATE", m_fx.Now.date()}});
        m_server->Answer(TFakeCardServer::Reply(
            {{"RESULT", result}, {"AUTH_CODE", "NO SUCH SALE"}, {"REFERENCE", "R5"}}));
        TCreditTranForm *list = nullptr;
        CreateLocalisedForm(list);
        TMessageRecorder messages;
        QTest::mouseClick(list->BitBtnVoid, Qt::LeftButton);
        // A void names the sale by its routing number alone: no card number, amount or merchant is
        // sent. Command 3 is "Void Sale".
        QCOMPARE(m_server->Requests(),
                 QList<QByteArray>{"<XML_REQUEST><COMMAND>3</COMMAND><USER_ID>Oper9</USER_ID>"
                                   "<TROUTD>777</TROUTD></XML_REQUEST>\r\n\r\n"});
        QStringList texts;
        for (const TRecordedMessage &message : messages.Messages())
            texts << message.text;
        QCOMPARE(texts, shown);
        // The void gets a row of its own beside the sale, whether it was captured or refused, so
        // the attempt stays on record. Both rows carry the routing number 777.
        QCOMPARE(Transactions(), 2);
        QAbstractItemModel &grid = *list->DBGrid1->model();
        QStringList actions;
        for (int row = 0; row < grid.rowCount(); ++row) {
            QCOMPARE(grid.data(grid.index(row, 5)).toString().trimmed(), QStringLiteral("777"));
            actions << grid.data(grid.index(row, 2)).toString();
            if (actions.last() == u"Void Sale") {
                QCOMPARE(grid.data(grid.index(row, 4)).toString().trimmed(), result);
            }
        }
        // The two rows may come in either order in the grid, so the names are sorted before they
        // are compared.
        actions.sort();
        QCOMPARE(actions, (QStringList{"Sale", "Void Sale"}));
        delete list;
    }

    void anEarlierSaleIsNotVoided()
    {
        // One day before the fixture's date is already too old. The refusal comes before the
        // server is asked, so no request is sent and no second row is written.
        m_fx.Add(*m_fx.Form->CCTran, {{"TROUTD", "776"}, {"COMMAND", "1"},
                                      {"DATE", m_fx.Now.date().addDays(-1)}});
        TCreditTranForm *list = nullptr;
        CreateLocalisedForm(list);
        TMessageRecorder messages;
        QTest::mouseClick(list->BitBtnVoid, Qt::LeftButton);
        QCOMPARE(messages.Last().text, QStringLiteral("Only transactions of today can be voided."));
        QVERIFY(m_server->Requests().isEmpty());
        QCOMPARE(Transactions(), 1);
        delete list;
    }

    // The payment windows grey the card button without the right, but a window left open
    // while another employee signs on still reaches the charge.
    void chargeAsksTheRightItself()
    {
        m_fx.SetRights({});
        bool cardWindowShown = false;
        QTimer closer;
        // Runs inside the modal loop if the card window does open after all. It notes that and
        // closes the window, so the test fails with a clear result instead of waiting forever.
        QObject::connect(&closer, &QTimer::timeout, [&] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (auto *window = qobject_cast<TCCForm *>(widget); window && window->isVisible()) {
                    cardWindowShown = true;
                    window->reject();
                }
        });
        closer.start(20);
        TMessageRecorder messages;
        // Calls ChargeCardPayment and not ProcessCardCharge, which the other tests use, since this
        // is the entry that has to check the right.
        QVERIFY(!ChargeCardPayment());
        QVERIFY(!cardWindowShown);
        QCOMPARE(messages.Last().text,
                 QStringLiteral("Password clearance does not allow access to this feature."));
        m_fx.SecurityOff();
    }

    void editItemOpensThePaidLine()
    {
        m_fx.SetFirm({{"DS_SYNC_ID", 12}});
        m_fx.Add(*m_fx.Form->CCTran, {{"TROUTD", "777"}, {"COMMAND", "1"},
                                      {"DATE", m_fx.Now.date()}});
        m_fx.Clear(*m_fx.Form->Invoice);
        m_fx.Clear(*m_fx.Form->Tran);
        m_fx.Add(*m_fx.Form->Invoice, {{"INVOICE", 120000042}, {"PATIENT", "P1"},
                                       {"CLIENT", "P1"}, {"CLIENTTYPE", "S"},
                                       {"EMPLOYEE", "DR1"}, {"DATE", m_fx.Now.date()}});
        // Two lines on the bill, and only the second carries the card transaction's number.
        // Opening the bill on its first line would not be enough to pass.
        for (int item : {1, 2})
            m_fx.Add(*m_fx.Form->Tran,
                     {{"INVOICE", 120000042}, {"ITEM", item}, {"PATIENT", "P1"},
                      {"CLIENT", "P1"}, {"CLIENTTYPE", "S"}, {"DATE", m_fx.Now.date()},
                      {"EMPLOYEE", "DR1"}, {"CODE", item == 1 ? "OV" : "PP"},
                      {"AMOUNT", Money("20")}, {"UNITS", 1},
                      {"CC_TROUTD", item == 2 ? "777" : ""}});

        TCreditTranForm *list = nullptr;
        CreateLocalisedForm(list);
        {
            // Right 88 alone does not open the bill. The block ends the first recorder before the
            // second is made, so each sees the messages of its own click.
            m_fx.SetRights({88});
            TMessageRecorder messages;
            QTest::mouseClick(list->BitBtnEdit, Qt::LeftButton);
            QCOMPARE(messages.Last().text,
                     QStringLiteral("Password clearance does not allow access to this feature."));
        }
        m_fx.SecurityOff();
        TMessageRecorder messages;
        QTest::mouseClick(list->BitBtnEdit, Qt::LeftButton);
        // The bill's window is opened by the list and not handed back, so it is looked up among
        // the top-level widgets.
        TBillingForm *bill = nullptr;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<TBillingForm *>(widget))
                bill = window;
        QVERIFY(bill);
        QVERIFY(bill->BillOpen());
        QCOMPARE(bill->BillNumber, 120000042);
        // The window's line table must stand on item 2, the line whose CC_TROUTD is the routing
        // number 777 of the transaction chosen in the list.
        QCOMPARE(bill->TableTran->FieldByName(QStringLiteral("ITEM")).AsInteger(), 2);
        // Turned off before the bill is given up, because the test deletes the window itself and
        // it must not be freed twice.
        bill->ReleaseOnClose = false;
        bill->AbandonBill();
        delete bill;
        delete list;
    }
};

// The test needs a full application object, as it shows windows and sends them key and mouse
// events. The .moc file has to come after the class, whose Q_OBJECT stands in this source file.
QTEST_MAIN(TestCardProcessing)
#include "framework/dialogseam.h"
#include "tst_cardprocessing.moc"
