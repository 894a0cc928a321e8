// The desk co-pay: booked on a new or an existing bill through transaction entry, paid in
// cash or by card, with the bill's and the patient's totals updated.

#include "billingfixture.h"
#include "fakecardserver.h"

#include "billing/cardconnection.h"
#include "billing/ccform.h"
#include "billing/copayform1.h"
#include "billing/copayposting.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"
#include "patients/alertform.h"
#include "patients/patientinsurancepage.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <optional>

// Each test starts with patient P1 owing 50.00 on bill 120000041, which has a single line, so a
// co-pay of 20.00 leaves 30.00 and the next new bill is 120000042. Most tests drive the real
// window through CoPay and then read the tables through Bill, Lines and Patient. Payments are
// stored as negative amounts in EXTENDED and in the totals, while a line's AMOUNT stays positive.
class TestCoPay : public QObject
{
    Q_OBJECT

    TBillingFixture m_fx;
    std::optional<TDialogRecorder> m_cardShown; // the card window, while a test charges

    // The co-pay window from the patient file, driven by steps while it is shown.
    void CoPay(const QString &patient, const QString &provider, const char *amount,
               const std::function<void(TCoPayForm1 &window)> &steps)
    {
        TDialogRecorder coPayForm1Shown(TDialogRecorder::OnlyEach);
        coPayForm1Shown.AnswerEach<TCoPayForm1>([steps](TCoPayForm1 &window) {
            // Shown for real, because the steps send mouse clicks and keys to its controls and use
            // isVisible to tell whether OK closed it.
            window.show();
            steps(window);
        });
        QVERIFY(OpenPatientCoPay);
        // The parsed amount is used without a test, so callers have to pass text that TMoney
        // accepts, such as 20.
        OpenPatientCoPay(patient, provider, *TMoney::Parse(QLatin1String(amount)));
    }

    // The card window the co-pay opens charges 25.00 and the server captures it under
    // routing.
    void CaptureOnTheCard(TFakeCardServer &server, const char *routing)
    {
        SetCardServerPort(server.Port());
        SetCardServerTimeouts(5000, 5000);
        // The reply is laid down before the card window opens, since Process sends the charge
        // while the steps of the co-pay window are still running.
        server.Answer(TFakeCardServer::Reply(
            {{"RESULT", "CAPTURED"}, {"TROUTD", routing}, {"AUTH_CODE", "A2"}}));
        // The recorder is kept in a member because the card window opens only after this function
        // has returned. A local one would be gone by then; cleanup drops it.
        m_cardShown.emplace(TDialogRecorder::OnlyEach);
        m_cardShown->AnswerEach<TCCForm>([](TCCForm &card) {
            card.txtCard->setText(QStringLiteral("4111111111111111"));
            card.txtExpDate->setText(QStringLiteral("09/12"));
            card.txtAmount->setText(QStringLiteral("25.00"));
            QTest::mouseClick(card.BitBtnProcess, Qt::LeftButton);
            card.BitBtnClose->click();
        });
    }

    // Puts the amount in whole and then types the code key by key. Callers that want to keep the
    // amount the window opened with pass its own text back in. Moving the focus to the code also
    // makes the amount box lose it if it had it, as happens when a person fills in the window.
    static void Type(TCoPayForm1 &window, const QString &amount, const QString &code)
    {
        window.MaskEditAmount->setText(amount);
        window.MaskEditCode->setFocus();
        QTest::keyClicks(window.MaskEditCode, code);
        window.MemoNotes->setPlainText(QStringLiteral("at the desk"));
    }

    // On its circle: a wide button's middle may lie beyond its text.
    static void ClickRadio(QRadioButton *button)
    {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
        QVERIFY(button->isChecked());
    }

    // Gives an empty map when there is no such bill, which anExistingBillIsUpdated uses to show
    // that no new one was made.
    QVariantMap Bill(qint64 number)
    {
        return m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {number});
    }

    QList<QVariantMap> Lines(qint64 bill)
    {
        QList<QVariantMap> lines;
        TTable cursor;
        // A cursor of its own leaves the position, index and range of the shared line table alone.
        CloneTableSettings(cursor, *m_fx.Form->Tran);
        cursor.SetIndexName(QStringLiteral("INVOICE"));
        cursor.Open();
        // The lower bound names only the bill and the upper one adds the last possible date, so
        // the range takes in the bill's lines of every date. They come in date order: the line of
        // July 1 is first and a co-pay added later is lines[1].
        cursor.SetRange({bill}, {bill, QDate(9999, 12, 31)});
        for (cursor.First(); !cursor.Eof(); cursor.Next()) {
            QVariantMap line;
            for (const char *name : {"CODE", "AMOUNT", "EXTENDED", "UNITS", "DATE", "NOTES",
                                     "CC_TROUTD"})
                line.insert(QLatin1String(name),
                            cursor.FieldByName(QLatin1String(name)).AsString().trimmed());
            lines << line;
        }
        return lines;
    }

    QString Patient(const char *field)
    {
        return m_fx.Row(*m_fx.Form->Patient, "CODE", {"P1"}).value(QLatin1String(field)).toString();
    }

    // Every row of the practice as text (its fields that are not empty), by table and record.
    QMap<QString, QStringList> Rows()
    {
        QMap<QString, QStringList> rows;
        for (TTable *shared : m_fx.Form->Tables()) {
            TTable cursor(shared->Database());
            CloneTableSettings(cursor, *shared);
            cursor.SetIndexName(QString());
            cursor.Open();
            for (cursor.First(); !cursor.Eof(); cursor.Next()) {
                QStringList fields;
                for (int i = 0; i < cursor.FieldCount(); ++i) {
                    const QString text = cursor.Fields(i).AsString().trimmed();
                    if (!text.isEmpty())
                        fields << cursor.FieldDefs()[i].Name.toUpper() + u'=' + text;
                }
                rows.insert(shared->TableName() + u':' + QString::number(cursor.RecNo()),
                            fields);
            }
        }
        return rows;
    }

    // What was written between two snapshots: rows added and removed whole, fields changed.
    static QStringList Written(const QMap<QString, QStringList> &before,
                               const QMap<QString, QStringList> &after)
    {
        QStringList written;
        const QString practice = PracticeName;
        // Named by table alone: record numbers follow the rows earlier tests wrote.
        const auto table = [&](const QString &key) {
            // Cuts off as many characters as the practice name has, then everything from the first
            // dot or colon on. A key made of the practice name and 11.dat:3 would become 11. Table
            // names are taken to begin with the practice name.
            return key.mid(practice.size()).section(u'.', 0, 0).section(u':', 0, 0);
        };
        for (auto it = after.begin(); it != after.end(); ++it) {
            if (!before.contains(it.key())) {
                written << u'+' + table(it.key()) + u' ' + it.value().join(u' ');
                continue;
            }
            const QStringList old = before.value(it.key());
            QStringList changed;
            // Name and value are compared as one text, so a field counts as changed both when its
            // value differs and when it was empty before.
            for (const QString &field : it.value())
                if (!old.contains(field))
                    changed << field;
            // A field that was filled before and is empty now has no text in the new row at all.
            // It is found by its name and reported as =(empty), otherwise a wiped value would go
            // unnoticed.
            for (const QString &field : old) {
                const QString name = field.section(u'=', 0, 0);
                bool kept = false;
                for (const QString &now : it.value())
                    kept = kept || now.section(u'=', 0, 0) == name;
                if (!kept)
                    changed << name + QStringLiteral("=(empty)");
            }
            if (!changed.isEmpty())
                written << u'~' + table(it.key()) + u' ' + changed.join(u' ');
        }
        for (auto it = before.begin(); it != before.end(); ++it)
            if (!after.contains(it.key()))
                written << u'-' + table(it.key());
        // Sorting puts added rows first, then removed ones, then changed ones, by the character
        // codes of plus, minus and tilde. The expected lists have to be written in that order.
        written.sort();
        return written;
    }

private slots:
    void initTestCase()
    {
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        // DS_SYNC_ID 12 comes back as SYNC_ID=12 on the bill that everyRowTheCoPayWrites expects.
        // The card server address is the local machine, where the fake server listens.
        m_fx.SetFirm({{"DS_SYNC_ID", 12}, {"CC_SERVER", "127.0.0.1"}, {"CC_MERC", "123456"},
                      {"CC_PROC", 3}});
        // PROVA names DRB in SUPER_DR, and that is why a new bill opened for PROVA carries DRB as
        // its EMPLOYEE.
        m_fx.Add(*m_fx.Form->Employee, {{"EMPLOYEE", "PROVA"}, {"LASTNAME", "Able"},
                                        {"SUPER_DR", "DRB"}, {"ADMIN", PaddedAdmin(QString())}});
        m_fx.Add(*m_fx.Form->Employee, {{"EMPLOYEE", "DRB"}, {"LASTNAME", "Boss"},
                                        {"ADMIN", PaddedAdmin(QString())}});
        m_fx.AddCode("OV", "CH");
        m_fx.AddCode("PP", "PP");
        // A payment code that is also a stocked item with none on hand, so that posting it brings
        // up the inventory warning.
        m_fx.AddCode("STK", "PP", {{"INVENTORY", true}, {"ON_HAND", 0}});
    }

    void cleanupTestCase()
    {
        // The port was pointed at a fake server that lived only as long as its test, so the
        // setting is taken back here.
        SetCardServerPort(0);
        m_fx.Stop();
    }

    void init()
    {
        // One test narrows the rights and others move the system date. Both are put back first, so
        // the order in which the tests run does not matter.
        m_fx.SecurityOff();
        SystemDate = m_fx.Now;
        // Patients are cleared as well, because some tests add others such as P2, and leftover
        // bills would change both the counts and the number the next new bill gets.
        for (TTable *table : {m_fx.Form->Invoice, m_fx.Form->Tran, m_fx.Form->Patient,
                              m_fx.Form->CCTran})
            m_fx.Clear(*table);
        m_fx.Add(*m_fx.Form->Patient,
                 {{"CODE", "P1"}, {"LASTNAME", "Smith"}, {"FIRSTNAME", "John"},
                  {"CLIENTTYPE", "S"}, {"CLIENT", "P1"}, {"PROVIDER", "PROVA"},
                  {"CHARGES", Money("50")}, {"BALANCE", Money("50")}, {"PAYMENTS", Money("0")}});
        // The bill belongs to DR1 and not to the patient's provider, so a line added to it can be
        // told from one on a new bill: the first carries DR1, the second DRB.
        m_fx.Add(*m_fx.Form->Invoice, {{"INVOICE", 120000041}, {"PATIENT", "P1"},
                                       {"CLIENT", "P1"}, {"CLIENTTYPE", "S"},
                                       {"EMPLOYEE", "DR1"}, {"DATE", QDate(2008, 7, 1)},
                                       {"CHARGES", Money("50")}, {"BALANCE", Money("50")}});
        m_fx.Add(*m_fx.Form->Tran,
                 {{"INVOICE", 120000041}, {"ITEM", 1}, {"PATIENT", "P1"}, {"CLIENT", "P1"},
                  {"CLIENTTYPE", "S"}, {"DATE", QDate(2008, 7, 1)}, {"EMPLOYEE", "DR1"},
                  {"CODE", "OV"}, {"CODE_TYPE", "CH"}, {"AMOUNT", Money("50")}, {"UNITS", 1},
                  {"EXTENDED", Money("50")}});
    }

    void cleanup()
    {
        // Done after each test, also a failed one, so that a card window opened later is not
        // answered with an earlier test's steps.
        m_cardShown.reset();
        SystemDate = m_fx.Now;
    }

    void aCashCoPayMakesANewBill()
    {
        // New lines take the system date, the bill today's.
        SystemDate = QDateTime(QDate(2008, 7, 10), QTime(9, 0));
        TMessageRecorder messages;
        CoPay("P1", "PROVA", "20", [](TCoPayForm1 &window) {
            QCOMPARE(window.MaskEditAmount->text(), QStringLiteral("$20.00"));
            // The amount box already shows the 20 it was opened with as $20.00. That text is
            // passed back unchanged, so the posting also has to read its own currency format.
            Type(window, window.MaskEditAmount->text(), QStringLiteral("PP"));
            QTest::mouseClick(window.BitBtnOK, Qt::LeftButton);
            QVERIFY(!window.isVisible());
        });
        QCOMPARE(messages.Last().text,
                 QStringLiteral("Invioce number 120000042 has been created."));
        QCOMPARE(messages.Last().type, mtInformation);
        const QVariantMap bill = Bill(120000042);
        QCOMPARE(bill.value("COPAY").toString(), QStringLiteral("True"));
        QCOMPARE(bill.value("EMPLOYEE").toString().trimmed(), QStringLiteral("DRB"));
        // The two dates come apart on purpose: the bill is dated July 15 and its line July 10, the
        // system date set above. With equal dates a mix-up of the two would not show.
        QCOMPARE(bill.value("DATE").toString(), QStringLiteral("07/15/2008"));
        QCOMPARE(bill.value("PAYMENTS").toString(), QStringLiteral("-20.00"));
        const QList<QVariantMap> lines = Lines(120000042);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].value("CODE").toString(), QStringLiteral("PP"));
        QCOMPARE(lines[0].value("AMOUNT").toString(), QStringLiteral("20.00"));
        QCOMPARE(lines[0].value("EXTENDED").toString(), QStringLiteral("-20.00"));
        QCOMPARE(lines[0].value("UNITS").toDouble(), 1.0);
        QCOMPARE(lines[0].value("DATE").toString(), QStringLiteral("07/10/2008"));
        QCOMPARE(lines[0].value("NOTES").toString(), QStringLiteral("at the desk"));
        QCOMPARE(lines[0].value("CC_TROUTD").toString(), QString());
        // The finish ran: the patient's totals hold the payment at once.
        QCOMPARE(Patient("PAYMENTS"), QStringLiteral("-20.00"));
        // The patient started with charges of 50.00 and no payments, so a payment of 20.00 leaves
        // a balance of 30.00.
        QCOMPARE(Patient("BALANCE"), QStringLiteral("30.00"));

        // Transaction entry offers the unapplied co-pay on the patient's next bill.
        TBillingForm *entry = m_fx.Window(false, false);
        entry->MaskEditPatient->setText(QStringLiteral("P1"));
        // The answer has to be in place before the patient field is left, because leaving it is
        // what brings up the question. No keeps the co-pay unapplied.
        messages.Answer(mrNo);
        entry->MaskEditPatientExit();
        QCOMPARE(messages.Last().text,
                 QStringLiteral("This patient has an unappled co-pay. Do you wish to use it "
                                "at this time?"));
        m_fx.Close(entry);
    }

    // The bill grid opens with every title readable and its columns sharing the width it
    // shows, room enough for a bill's date and number.
    void billGridShowsItsTitles()
    {
        // Starts with a text that cannot pass, so the test fails if the steps never run. An empty
        // list would look like a grid without cut titles.
        QStringList cut{QStringLiteral("not shown")};
        int columns = 0, shown = 0;
        CoPay("P1", "PROVA", "20", [&](TCoPayForm1 &window) {
            // Lets the layout settle first; before that the grid may not have its final width, and
            // the measured columns would mean little.
            QCoreApplication::processEvents();
            cut = CutColumnTitles(*window.DBGrid1);
            for (int column = 0; column < window.DBGrid1->model()->columnCount(); ++column)
                columns += window.DBGrid1->columnWidth(column);
            shown = window.DBGrid1->viewport()->width();
            window.BitBtnCancel->click();
        });
        QCOMPARE(cut, QStringList());
        // The columns together have to fill at least three quarters of the visible width. With 400
        // pixels shown, that is 300 or more.
        QVERIFY2(columns >= shown * 3 / 4,
                 qPrintable(QStringLiteral("columns %1 of %2").arg(columns).arg(shown)));
    }

    void anExistingBillIsUpdated()
    {
        TMessageRecorder messages;
        CoPay("P1", "PROVA", "15", [](TCoPayForm1 &window) {
            Type(window, window.MaskEditAmount->text(), QStringLiteral("PP"));
            ClickRadio(window.RadioButtonExisting);
            QTest::mouseClick(window.BitBtnOK, Qt::LeftButton);
        });
        QCOMPARE(messages.Last().text, QStringLiteral("Invioce number 120000041 has been updated."));
        QCOMPARE(Lines(120000041).size(), 2);
        // The bill started at 50.00, so 15.00 paid leaves 35.00. The lookup that follows shows
        // that the payment did not also make a bill of its own.
        QCOMPARE(Bill(120000041).value("BALANCE").toString(), QStringLiteral("35.00"));
        QVERIFY(Bill(120000042).isEmpty());
    }

    void refusalsPostNothing_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        // The code is refused by the window's own check, with other words than the posting uses
        // for the same ZZ in thePostingReportsWhatItHasToSay. The amount messages quote the text
        // as it was typed, also when it is empty.
        QTest::newRow("code not on file") << "20" << "ZZ" << "Invalid payment code.";
        QTest::newRow("amount not a number")
            << "abc" << "PP" << "Co-pay Amount: 'abc' is not a valid amount.";
        QTest::newRow("no amount") << "" << "PP" << "Co-pay Amount: '' is not a valid amount.";
        QTest::newRow("sixteen digits")
            << "1234567890123456" << "PP"
            << "Co-pay Amount: '1234567890123456' is not a valid amount.";
    }

    void refusalsPostNothing()
    {
        QFETCH(QString, amount);
        QFETCH(QString, code);
        QFETCH(QString, message);
        TMessageRecorder messages;
        CoPay("P1", "PROVA", "0", [&](TCoPayForm1 &window) {
            Type(window, amount, code);
            QTest::mouseClick(window.BitBtnOK, Qt::LeftButton);
            // A refusal leaves the window open for a correction, so the steps have to cancel it
            // themselves to let the call in CoPay return.
            QVERIFY(window.isVisible());
            QCOMPARE(messages.Last().text, message);
            window.BitBtnCancel->click();
        });
        QCOMPARE(m_fx.Count(*m_fx.Form->Invoice), 1);
        QCOMPARE(Lines(120000041).size(), 1);
        // Nothing held: the bill opens on another workstation.
        auto other = m_fx.OtherSession(QStringLiteral("FRONT2"));
        auto bills = m_fx.OtherCursor(*other, *m_fx.Form->Invoice, QStringLiteral("INVOICE"));
        QVERIFY(bills->FindKey({120000041}));
        // Edit in a second session would fail if the refused co-pay still held the bill. Cancel
        // then frees the row again without a change.
        bills->Edit();
        bills->Cancel();
    }

    // The posting alone hands back what the window is to say, in order: a refusal of the
    // line's rules posts nothing, a warning of theirs leaves the co-pay posted.
    void thePostingReportsWhatItHasToSay_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("posted");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("message");
        // Called directly, the posting meets ZZ in the rules of the line and gives their message.
        // STK is posted all the same, with the warning handed back beside the result.
        QTest::newRow("code not on file") << "ZZ" << false << int(mtError)
                                          << "Invalid Billing Code";
        QTest::newRow("stock run out") << "STK" << true << int(mtWarning)
                                       << "Inventory level for this item is: 0.000";
    }

    void thePostingReportsWhatItHasToSay()
    {
        QFETCH(QString, code);
        QFETCH(bool, posted);
        QFETCH(int, type);
        QFETCH(QString, message);
        TCoPayRequest request;
        request.Patient = QStringLiteral("P1");
        request.Provider = QStringLiteral("PROVA");
        request.Amount = *TMoney::Parse(QStringLiteral("20"));
        request.Code = code;
        // No window takes part, so the messages must come back in the result. The request names no
        // bill, which means a new one: two bills after a posting, still one after a refusal.
        const TCoPayResult result = PostCoPay(request);
        QCOMPARE(result.Posted, posted);
        QCOMPARE(result.Messages.size(), 1);
        QCOMPARE(int(result.Messages[0].Type), type);
        QCOMPARE(result.Messages[0].Text, message);
        QCOMPARE(m_fx.Count(*m_fx.Form->Invoice), posted ? 2 : 1);
        QCOMPARE(Patient("PAYMENTS"), posted ? QStringLiteral("-20.00") : QStringLiteral("0.00"));
    }

    // Typed the way people type amounts, the co-pay is posted as the amount meant.
    void typedAmountsArePostedAsRead_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("posted");
        QTest::newRow("grouped") << "1,000.00" << "1000.00";
        QTest::newRow("currency and grouping") << "$1,000.00" << "1000.00";
        QTest::newRow("whole") << "1000" << "1000.00";
        // 12.345 lies exactly between two cents and goes to the even one, 12.34. Rounding halves
        // up would give 12.35, and the line would then differ from the amount expected here.
        QTest::newRow("to the cent, half to even") << "12.345" << "12.34";
    }

    void typedAmountsArePostedAsRead()
    {
        QFETCH(QString, typed);
        QFETCH(QString, posted);
        TMessageRecorder messages;
        CoPay("P1", "PROVA", "0", [&](TCoPayForm1 &window) {
            window.MaskEditAmount->setFocus();
            // Real key presses are used here instead of setText, so that whatever the amount box
            // does with each character, such as the dollar sign or the comma, is part of the test.
            QTest::keyClicks(window.MaskEditAmount, typed);
            window.MaskEditCode->setFocus();
            QTest::keyClicks(window.MaskEditCode, QStringLiteral("PP"));
            ClickRadio(window.RadioButtonExisting);
            QTest::mouseClick(window.BitBtnOK, Qt::LeftButton);
            QVERIFY(!window.isVisible());
        });
        QCOMPARE(messages.Last().text,
                 QStringLiteral("Invioce number 120000041 has been updated."));
        const QList<QVariantMap> lines = Lines(120000041);
        QCOMPARE(lines.size(), 2);
        // lines[0] is the charge of July 1 that init put in, and the co-pay follows it by date.
        // The extended amount is the same figure with a minus, for example -1000.00.
        QCOMPARE(lines[1].value("AMOUNT").toString(), posted);
        QCOMPARE(lines[1].value("EXTENDED").toString(), u'-' + posted);
    }

    // Once the card was charged the window is not left without the payment line: Cancel,
    // Esc and closing say what was taken and keep it open, and OK then posts the charge.
    void aCapturedCardChargeIsNotLeftWithoutItsLine()
    {
        TFakeCardServer server;
        CaptureOnTheCard(server, "779");
        TMessageRecorder messages;
        CoPay("P1", "PROVA", "20", [&](TCoPayForm1 &window) {
            // The co-pay was opened for 20.00 but the card window charges 25.00, so from here on
            // the window has to work with what was really taken.
            QTest::mouseClick(window.BitBtnCard, Qt::LeftButton);
            QVERIFY(window.CardCharged);
            // One charge per co-pay, and the line carries what the card paid.
            QVERIFY(!window.BitBtnCard->isEnabled());
            window.MaskEditAmount->setFocus();
            QTest::keyClicks(window.MaskEditAmount, QStringLiteral("9"));
            // The key press must leave the charged amount as it is; if the box could be edited,
            // the line might differ from the money the card paid.
            QCOMPARE(window.MaskEditAmount->text(), QStringLiteral("$25.00"));

            // Cleared so that the list compared below holds only the answers to the three ways of
            // leaving, one message for each.
            messages.Clear();
            QTest::mouseClick(window.BitBtnCancel, Qt::LeftButton);
            QTest::keyClick(&window, Qt::Key_Escape);
            window.close();
            const QString taken = QStringLiteral("A card charge of $25.00 was taken and must be "
                                                 "posted: choose the payment code and press OK.");
            QCOMPARE(Texts(messages), (QStringList{taken, taken, taken}));
            QVERIFY(window.isVisible());
            QCOMPARE(m_fx.Count(*m_fx.Form->Invoice), 1);

            // OK is the only way out left. The line posted then holds 25.00 and the routing 779
            // that the server gave, which ties the payment to the card charge.
            window.MaskEditCode->setFocus();
            QTest::keyClicks(window.MaskEditCode, QStringLiteral("PP"));
            QTest::mouseClick(window.BitBtnOK, Qt::LeftButton);
            QVERIFY(!window.isVisible());
        });
        QCOMPARE(messages.Last().text,
                 QStringLiteral("Invioce number 120000042 has been created."));
        const QList<QVariantMap> lines = Lines(120000042);
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].value("AMOUNT").toString(), QStringLiteral("25.00"));
        QCOMPARE(lines[0].value("CC_TROUTD").toString(), QStringLiteral("779"));
    }

    void aNearZeroCoPayLeavesTheAmountEmpty()
    {
        TCoPayForm1 *window = nullptr;
        CreateLocalisedForm(window);
        // A failed check returns from the test at once, so the window is given to an owner that
        // frees it on every path.
        std::unique_ptr<TCoPayForm1> owner(window);
        window->FormSetup();
        // Ten units are too little to be shown as an amount, so the box stays empty. The empty
        // provider is replaced by DefaultProvider, and the bill cursor already stands on the
        // patient's own bill.
        window->SetCoPay(QStringLiteral("P1"), QString(), TMoney::FromUnits(10));
        QCOMPARE(window->MaskEditAmount->text(), QString());
        QCOMPARE(window->ProviderCode, DefaultProvider);
        QCOMPARE(window->TableInvoice->FieldByName(QStringLiteral("INVOICE")).AsInteger(),
                 120000041);
    }

    // A card charge replaces the amount and travels with the line, also when the bill was
    // held the first time: the charge is never left without its line.
    void aCardCoPayWaitsForAHeldBill()
    {
        TFakeCardServer server;
        CaptureOnTheCard(server, "778");
        auto other = m_fx.OtherSession(QStringLiteral("FRONT2"));
        auto bills = m_fx.OtherCursor(*other, *m_fx.Form->Invoice, QStringLiteral("INVOICE"));
        QVERIFY(bills->FindKey({120000041}));
        // The other workstation has the bill open for editing from before the window appears, so
        // the first OK comes after the card was charged but before the bill can be taken.
        bills->Edit();

        TMessageRecorder messages;
        CoPay("P1", "PROVA", "20", [&](TCoPayForm1 &window) {
            QVERIFY(window.BitBtnCard->isEnabled());
            Type(window, window.MaskEditAmount->text(), QStringLiteral("PP"));
            QTest::mouseClick(window.BitBtnCard, Qt::LeftButton);
            QCOMPARE(window.MaskEditAmount->text(), QStringLiteral("$25.00"));
            QCOMPARE(window.CardRouting, QStringLiteral("778"));
            ClickRadio(window.RadioButtonExisting);
            QTest::mouseClick(window.BitBtnOK, Qt::LeftButton);
            QCOMPARE(messages.Last().text,
                     QStringLiteral("Invoice in use on another workstation."));
            QVERIFY(window.isVisible());
            // The refused posting has written no line, and the window still has the amount and the
            // routing. The second OK can therefore post the same charge without going to the card
            // again.
            QCOMPARE(Lines(120000041).size(), 1);
            bills->Cancel();
            QTest::mouseClick(window.BitBtnOK, Qt::LeftButton);
            QVERIFY(!window.isVisible());
        });
        QCOMPARE(messages.Last().text,
                 QStringLiteral("Invioce number 120000041 has been updated."));
        const QList<QVariantMap> lines = Lines(120000041);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[1].value("AMOUNT").toString(), QStringLiteral("25.00"));
        QCOMPARE(lines[1].value("CC_TROUTD").toString(), QStringLiteral("778"));
    }

    // Every row a co-pay writes, on a new bill (the patient's billing alert shown and
    // removed on the way) and on an existing one with its visit and item balances shown.
    // Tables by number: 04 patients, 11 bills, 12 lines, 17 reminders, 34 visits.
    void everyRowTheCoPayWrites_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QStringList>("written");
        // Each text that ends with a comma is one row; the pieces before it are joined. The
        // patient's alert is removed on the way, which is the -17. The new line has its AGE_DATE
        // from the bill, July 15, although it is dated July 10 itself.
        QTest::newRow("new bill") << false
            << QStringList{
               "+11 INVOICE=120000042 VISIT=0 CLIENTTYPE=S CLIENT=P1 PATIENT=P1 EMPLOYEE=DRB "
                   "ESTIMATE=False PENDING=N DATE=07/15/2008 CHARGES=0.00 PAYMENTS=-20.00 "
                   "TAX_RATE=0.00000 TAXABLE=0.00 TAX=0.00 BALANCE=-20.00 DEDUCTIBLE=0.00 "
                   "AGING_CODE=P1 AGING_SUB=P1 AGING_TYPE=P BILL_PAT=False INS1_BILL=False "
                   "INS1_RESUB=False INS1_PAID=False INS1_MED=True INS2_BILL=False "
                   "INS2_RESUB=False INS2_PAID=False INS2_MED=True INS3_BILL=False "
                   "INS3_RESUB=False INS3_PAID=False INS3_MED=True SYNC_ID=12 SYNC_REC=1 "
                   "SYNC_STAT=1 COPAY=True",
               "+12 ITEM=1 CLIENTTYPE=S CLIENT=P1 PATIENT=P1 NAME=SMITH, JOHN "
                   "INVOICE=120000042 DATE=07/10/2008 AGE_DATE=07/15/2008 EMPLOYEE=DRB "
                   "USER_CODE=ANN USER_TIME=02:05 PM USER_DATE=07/15/2008 CODE=PP CODE_TYPE=PP "
                   "EMG=N DESC=PP AMOUNT=20.00 UNITS=1.00000 EXTENDED=-20.00 BILL_INS=False "
                   "BILL_PAT=False BILL_NEVER=False DEDUCT=True TAXABLE=False POSTED=False "
                   "INVENTORY=1.00000 INV_POSTED=False NOTE_INS=False NOTE_STMT=False NOTES=at the "
                   "desk",
               "-17",
               "~04 PAYMENTS=-20.00 BALANCE=30.00 BAL_FLAG=True FAMILY_FEE=0.00 "
                   "FAMILY_PAY=-20.00 FAMILY_BAL=-20.00 LAST_PMT=-20.00 LAST_PDATE=07/10/2008"};
        // The line takes DR1 and the AGE_DATE of July 1 from the bill it joins. Item balances
        // appear only in this case, 50.00 on the old line and -20.00 on the new one, which add up
        // to the bill's 30.00. Visit 7 gets the bill number and its status goes from L to B.
        QTest::newRow("existing bill") << true
            << QStringList{
               "+12 ITEM=2 CLIENTTYPE=S CLIENT=P1 PATIENT=P1 NAME=SMITH, JOHN "
                   "INVOICE=120000041 DATE=07/10/2008 AGE_DATE=07/01/2008 EMPLOYEE=DR1 "
                   "USER_CODE=ANN USER_TIME=02:05 PM USER_DATE=07/15/2008 CODE=PP CODE_TYPE=PP "
                   "EMG=N DESC=PP AMOUNT=20.00 UNITS=1.00000 EXTENDED=-20.00 ITEM_BAL=-20.00 "
                   "BILL_INS=False BILL_PAT=False BILL_NEVER=False DEDUCT=True TAXABLE=False "
                   "POSTED=False INVENTORY=1.00000 INV_POSTED=False NOTE_INS=False NOTE_STMT=False "
                   "NOTES=at the desk",
               "~04 PAYMENTS=-20.00 BALANCE=30.00 BAL_FLAG=True FAMILY_FEE=0.00 "
                   "FAMILY_PAY=-20.00 FAMILY_BAL=-20.00 LAST_PMT=-20.00 LAST_PDATE=07/10/2008",
               "~11 ESTIMATE=False PENDING=N PAYMENTS=-20.00 TAX_RATE=0.00000 TAXABLE=0.00 "
                   "TAX=0.00 BALANCE=30.00 AGING_CODE=P1 AGING_SUB=P1 AGING_TYPE=P INS1_BILL=False "
                   "INS1_RESUB=False INS1_MED=True INS2_BILL=False INS2_RESUB=False INS2_MED=True "
                   "INS3_BILL=False INS3_RESUB=False INS3_MED=True SYNC_STAT=2",
               "~12 ITEM_BAL=50.00",
               "~34 INVOICE=120000041 BILL_STAT=B"};
    }

    void everyRowTheCoPayWrites()
    {
        QFETCH(bool, existing);
        QFETCH(QStringList, written);
        SystemDate = QDateTime(QDate(2008, 7, 10), QTime(9, 0));
        // init does not clear reminders and visits, so it is done here; a row left over from an
        // earlier case would show up in the snapshots.
        m_fx.Clear(*m_fx.Form->Recall);
        m_fx.Clear(*m_fx.Form->Visit);
        m_fx.Add(*m_fx.Form->Recall, {{"PATIENT", "P1"}, {"RCL_TYPE", "B"},
                                      {"DATE", QDate(2008, 7, 1)}, {"DESC", "Owes a form"}});
        m_fx.Add(*m_fx.Form->Visit, {{"VISIT", 7}, {"PATIENT", "P1"}, {"BILL_STAT", "L"},
                                     {"DATE_IN", QDate(2008, 7, 1)}});
        m_fx.SetFields(*m_fx.Form->Invoice, "INVOICE", {120000041}, {{"VISIT", 7}});
        // SHOW_ITEMS is on only for the existing bill, which is why the rows expected for a new
        // bill have no ITEM_BAL.
        m_fx.SetFirm({{"SHOW_ITEMS", existing}});
        QStringList alerts;
        TDialogRecorder alertFormShown(TDialogRecorder::OnlyEach);
        alertFormShown.AnswerEach<TAlertForm>([&alerts](TAlertForm &alert) {
            alerts << alert.Memo1->toPlainText().trimmed();
            // With the box checked the reminder is deleted as the alert closes. The alert comes up
            // for a new bill only, so the other case expects no alert text and no removed row.
            alert.CheckBoxRemove->setChecked(true);
        });
        // Taken after all the set-up, so that the difference holds nothing but what the co-pay
        // wrote.
        const auto before = Rows();
        TMessageRecorder messages;
        CoPay("P1", "PROVA", "20", [existing](TCoPayForm1 &window) {
            Type(window, window.MaskEditAmount->text(), QStringLiteral("PP"));
            if (existing)
                ClickRadio(window.RadioButtonExisting);
            QTest::mouseClick(window.BitBtnOK, Qt::LeftButton);
            QVERIFY(!window.isVisible());
        });
        alertFormShown.AnswerEach<TAlertForm>([](TAlertForm &) {});
        QCOMPARE(alerts, existing ? QStringList() : QStringList{QStringLiteral("Owes a form")});
        QCOMPARE(Texts(messages).size(), 1);
        QCOMPARE(Written(before, Rows()), written);
    }

    // [F5] in the payment code opens the list to pick from only: a code window opened from
    // it would wait behind the modal co-pay.
    void theCodeListOnlyPicks()
    {
        QStringList shown;
        CoPay("P1", "PROVA", "20", [&shown](TCoPayForm1 &window) {
            // Arranged before F5 is pressed, because the list opens and is answered within that
            // key press.
            PickOnCodeList(shown);
            window.MaskEditCode->setFocus();
            QTest::keyClicks(window.MaskEditCode, QStringLiteral("P"));
            QTest::keyClick(window.MaskEditCode, Qt::Key_F5);
            // The typed P is replaced by the code picked from the list and not completed in place
            // or doubled.
            QCOMPARE(window.MaskEditCode->text(), QStringLiteral("PP"));
            window.BitBtnCancel->click();
        });
        QCOMPARE(shown, QStringList());
    }

    // Every patient's bills are listed; one of another patient's is asked about first, the
    // patient named, and No posts nothing and keeps the window open.
    void anotherPatientsBillIsAskedAbout_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("No") << int(mrNo);
        QTest::newRow("Yes") << int(mrYes);
    }

    void anotherPatientsBillIsAskedAbout()
    {
        QFETCH(int, answer);
        m_fx.Add(*m_fx.Form->Patient,
                 {{"CODE", "P2"}, {"LASTNAME", "Jones"}, {"FIRSTNAME", "Mary"},
                  {"CLIENTTYPE", "S"}, {"CLIENT", "P2"}, {"PROVIDER", "PROVA"},
                  {"CHARGES", Money("40")}, {"BALANCE", Money("40")}, {"PAYMENTS", Money("0")}});
        m_fx.Add(*m_fx.Form->Invoice, {{"INVOICE", 120000050}, {"PATIENT", "P2"},
                                       {"CLIENT", "P2"}, {"CLIENTTYPE", "S"},
                                       {"EMPLOYEE", "DR1"}, {"DATE", QDate(2008, 7, 2)},
                                       {"CHARGES", Money("40")}, {"BALANCE", Money("40")}});
        TMessageRecorder messages;
        // Given in advance, since the question comes up during the click on OK. It names the bill,
        // the patient and the patient's code.
        messages.Answer(answer);
        bool stayedOpen = false;
        CoPay("P1", "PROVA", "15", [&](TCoPayForm1 &window) {
            Type(window, window.MaskEditAmount->text(), QStringLiteral("PP"));
            ClickRadio(window.RadioButtonExisting);
            QAbstractItemModel *bills = window.DBGrid1->model();
            QModelIndex other;
            for (int row = 0; row < bills->rowCount(); ++row)
                if (bills->index(row, 0).data().toString() == u"120000050")
                    other = bills->index(row, 0);
            // The row is looked up by its number in the first column and clicked at its centre.
            // The check after it makes sure the click really moved the bill cursor; otherwise OK
            // would post to the patient's own bill without asking.
            QTest::mouseClick(window.DBGrid1->viewport(), Qt::LeftButton, {},
                              window.DBGrid1->visualRect(other).center());
            QCOMPARE(window.TableInvoice->FieldByName("INVOICE").AsInteger(), 120000050);
            QTest::mouseClick(window.BitBtnOK, Qt::LeftButton);
            // Noted while the steps run, because the window is finished once CoPay returns. After
            // No it is still open and has to be cancelled here.
            stayedOpen = window.isVisible();
            if (stayedOpen)
                window.BitBtnCancel->click();
        });
        // The question is the first message. After Yes another follows to say that the bill was
        // updated, so the last one would not do.
        QCOMPARE(messages.Messages().first().text,
                 QStringLiteral("Bill 120000050 belongs to Jones, Mary (P2), not to this "
                                "patient. Apply the co-pay to that bill?"));
        QCOMPARE(messages.Messages().first().type, mtConfirmation);
        QCOMPARE(stayedOpen, answer == mrNo);
        QCOMPARE(Lines(120000050).size(), answer == mrNo ? 0 : 1);
        // The bill was added without a payments value. It is still empty after No, which shows
        // that not even the totals were written, and -15.00 after Yes.
        QCOMPARE(Bill(120000050).value("PAYMENTS").toString(),
                 answer == mrNo ? QString() : QStringLiteral("-15.00"));
        QCOMPARE(Lines(120000041).size(), 1);
    }

    // "Apply to existing bill" lists every bill of the practice and says whose each is: the
    // patient's own first, the rest of the family's next, then everybody else's. A family
    // member's bill chosen with the keys takes the co-pay once the question is answered.
    void existingBillsSayWhoseTheyAre()
    {
        // A patient whose code is the client code gets type S and the others get P. P2 with client
        // P1 is therefore a member of P1's family, while A1, Z9 and P10 stand on their own.
        const auto patient = [this](const char *code, const char *last, const char *first,
                                    const char *client) {
            m_fx.Add(*m_fx.Form->Patient,
                     {{"CODE", code}, {"LASTNAME", last}, {"FIRSTNAME", first},
                      {"CLIENTTYPE", QString::fromLatin1(code) == QLatin1String(client) ? "S" : "P"},
                      {"CLIENT", client}, {"PROVIDER", "PROVA"}});
        };
        const auto bill = [this](qint64 number, const char *code, const char *client) {
            m_fx.Add(*m_fx.Form->Invoice,
                     {{"INVOICE", number}, {"PATIENT", code}, {"CLIENT", client},
                      {"CLIENTTYPE", QString::fromLatin1(code) == QLatin1String(client) ? "S" : "P"},
                      {"EMPLOYEE", "DR1"}, {"DATE", QDate(2008, 7, 2)},
                      {"CHARGES", Money("10")}, {"BALANCE", Money("10")}});
        };
        patient("P2", "Smith", "Amy", "P1");
        patient("A1", "Adams", "Zoe", "A1");
        patient("Z9", "Young", "Bob", "Z9");
        // A code that begins with the patient's is another patient's, not the patient's.
        patient("P10", "Brown", "Al", "P10");
        // The lowest number goes to a stranger and the highest to P10, so neither plain number
        // order nor a match on the first letters of the code could give the order expected below.
        bill(120000030, "A1", "A1");
        bill(120000043, "P1", "P1");
        bill(120000045, "P2", "P1");
        bill(120000060, "Z9", "Z9");
        bill(120000070, "P10", "P10");
        TMessageRecorder messages;
        messages.Answer(mrYes);
        QStringList listed;
        CoPay("P1", "PROVA", "15", [&](TCoPayForm1 &window) {
            Type(window, window.MaskEditAmount->text(), QStringLiteral("PP"));
            ClickRadio(window.RadioButtonExisting);
            QAbstractItemModel *bills = window.DBGrid1->model();
            for (int row = 0; row < bills->rowCount(); ++row)
                listed << bills->index(row, 0).data().toString() + u' '
                              + bills->index(row, 2).data().toString();
            QCOMPARE(bills->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Patient"));
            QCOMPARE(CutColumnTitles(*window.DBGrid1), QStringList());
            window.DBGrid1->setFocus();
            // Two steps down from the first row lead to the third, which is bill 120000045 of Amy
            // Smith. The row is checked before OK, since the keys only reach it if the grid has
            // the focus.
            QTest::keyClick(window.DBGrid1, Qt::Key_Down);
            QTest::keyClick(window.DBGrid1, Qt::Key_Down);
            QCOMPARE(window.DBGrid1->currentIndex().row(), 2);
            QTest::mouseClick(window.BitBtnOK, Qt::LeftButton);
        });
        // Of the patient's own two bills, 120000043 comes before 120000041; it has both the later
        // date and the higher number. The family member's bill follows them.
        QCOMPARE(listed.mid(0, 3), (QStringList{"120000043 Smith, John", "120000041 Smith, John",
                                                "120000045 Smith, Amy"}));
        // No order is laid down among the other patients' bills, so they are compared as a set. A
        // set would hide a bill listed twice, and the count of six rules that out.
        QCOMPARE(QSet<QString>(listed.begin() + 3, listed.end()),
                 (QSet<QString>{"120000030 Adams, Zoe", "120000060 Young, Bob",
                                "120000070 Brown, Al"}));
        QCOMPARE(listed.size(), 6);
        QCOMPARE(messages.Messages().first().text,
                 QStringLiteral("Bill 120000045 belongs to Smith, Amy (P2), not to this "
                                "patient. Apply the co-pay to that bill?"));
        QCOMPARE(messages.Last().text, QStringLiteral("Invioce number 120000045 has been updated."));
        QCOMPARE(Lines(120000045).size(), 1);
        // 120000043 was added without lines and headed the list, so a co-pay that went to the
        // first row instead of the chosen one would show here.
        QCOMPARE(Lines(120000043).size(), 0);
    }

    void theCardNeedsItsRight()
    {
        // With rights limited to this list the card button is off, while
        // aCardCoPayWaitsForAHeldBill finds it enabled with security off. The next init turns
        // security off again.
        m_fx.SetRights({13});
        CoPay("P1", "PROVA", "20", [](TCoPayForm1 &window) {
            QVERIFY(!window.BitBtnCard->isEnabled());
            window.BitBtnCancel->click();
        });
    }
};

// The tests need a running widget application for their windows. The class is declared in this
// source file, so its generated Qt code has to be included after it.
QTEST_MAIN(TestCoPay)
#include "tst_copay.moc"
