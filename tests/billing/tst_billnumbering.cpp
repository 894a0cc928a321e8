/*
 * Checks which number a new bill or estimate gets, mostly by opening the transaction entry window
 * for patient P1 and in places by calling the numbering functions directly. Before each test the
 * bill, estimate and authorization tables are emptied; the test then seeds its rows, takes a
 * number and compares it with the stored row and the recorded messages. A busy billing lock is
 * played by a second session that puts the lock row into edit. The lock's retry wait is a
 * replaceable callback that records milliseconds in m_fx.Waits, and like TerminalServerMode it is
 * shared by all tests, so a test that replaces it puts the recorder back.
 */
#include "billingfixture.h"

#include "billing/billposting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

// Bill numbers per station, the billing lock held by another workstation, and two
// workstations taking numbers at once, through the transaction entry window.
class TstBillNumbering : public QObject
{
    Q_OBJECT

private:
    // One practice serves the whole class: it is started once, and the patient and charge code
    // added then stay on file through all tests.
    TBillingFixture m_fx;

    // Restores what the tests change. With the tables empty and station 12 set, the first bill is
    // 120000001 again, which several tests compare literally; the waits are emptied because their
    // exact number is compared too.
    void Reset()
    {
        m_fx.Clear(*m_fx.Form->Invoice);
        m_fx.Clear(*m_fx.Form->Estimate);
        m_fx.Clear(*m_fx.Form->Authorization);
        m_fx.Waits.clear();
        TerminalServerMode = false;
        // Station 12 owns the numbers from 120000000 up to 129999999. The blank practice type
        // keeps chiropractic treatment counting out of tests that don't ask for it.
        m_fx.SetFirm({{"DS_SYNC_ID", 12}, {"PRACT_TYPE", ""}, {"TAX_RATE", Money("6.5")}});
    }

    // Takes one number the way a user does: open the window on P1, read the number shown, post one
    // charge so that the bill survives, and close. Returns an empty string when the window refused
    // to open a bill, which the tests use as "no number given".
    QString NewBill(bool estimate = false)
    {
        TBillingForm *window = m_fx.Window(estimate);
        const bool opened = m_fx.Open(window, QStringLiteral("P1"));
        // The number has to be read here, while the bill is still open in the window.
        const QString number = opened ? window->MaskEditBill->text() : QString();
        // A bill left without lines is deleted when the window finishes it.
        if (opened)
            m_fx.Post(window, {{"CODE", "OV"}});
        // The window is closed after a refusal as well, so the next call starts from a closed one.
        m_fx.Close(window);
        return number;
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips every test of the class, so a run without the engine
        // reports no failures.
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        // These values are the source of the defaults checked on a new bill. The 500 deductible
        // with 450 paid leaves 50 open, and the copay of 20 makes that the 70.00 expected there.
        m_fx.Add(*m_fx.Form->Patient,
                 {{"CODE", "P1"}, {"LASTNAME", "Smith"}, {"FIRSTNAME", "John"}, {"MIDDLE", "Q"},
                  {"CLIENTTYPE", "S"}, {"CLIENT", "P1"}, {"PROVIDER", "DR1"},
                  {"COPAY", Money("20")}, {"INS1_DED", Money("500")},
                  {"INS1_DEDPD", Money("450")}, {"INS1_BILL", true}, {"INS1_CODE", "BCBS"}});
        // The charge that NewBill posts.
        m_fx.Add(*m_fx.Form->Code, {{"CODE", "OV"}, {"CODE_TYPE", "CH"}});
    }

    void cleanupTestCase() { m_fx.Stop(); }

    // Qt Test calls this before every test function and again before each of its data rows, so
    // rows can't see each other's bills.
    void init() { Reset(); }

    // An empty expected number means that the window must refuse. Bills and estimates are seeded
    // separately to show that the highest number is looked up in one table and inside one
    // station's range.
    void numbersStayInTheStationsRange_data()
    {
        QTest::addColumn<int>("station");
        QTest::addColumn<QList<qint64>>("bills");
        QTest::addColumn<QList<qint64>>("estimates");
        QTest::addColumn<bool>("estimateMode");
        QTest::addColumn<QString>("expected");

        // 130000500 belongs to station 13 and 120000099 is an estimate, so the highest that counts
        // is 120000041.
        QTest::newRow("next above the station's highest")
            << 12 << QList<qint64>{120000041, 130000500} << QList<qint64>{120000099} << false
            << "120000042";
        QTest::newRow("empty range") << 12 << QList<qint64>{130000500} << QList<qint64>{}
                                     << false << "120000001";
        // Station 0 adds no prefix, so its numbers are plain small ones: 1 to 57 are taken and 58
        // follows. The lambda is called on the spot to build the list.
        QTest::newRow("station 0") << 0 << [] {
            QList<qint64> bills;
            for (int n = 1; n <= 57; ++n)
                bills << n;
            return bills;
        }() << QList<qint64>{} << false << "58";
        // In estimate mode the estimate 120000099 counts and the bill 120000041 doesn't.
        QTest::newRow("estimates count apart") << 12 << QList<qint64>{120000041}
                                               << QList<qint64>{120000099} << true
                                               << "120000100";
        // The next number would be 130000000, which is already station 13's, so none is given.
        QTest::newRow("range used up") << 12 << QList<qint64>{129999999} << QList<qint64>{}
                                       << false << "";
        QTest::newRow("negative station") << -1 << QList<qint64>{} << QList<qint64>{} << false
                                          << "";
    }

    void numbersStayInTheStationsRange()
    {
        QFETCH(int, station);
        QFETCH(QList<qint64>, bills);
        QFETCH(QList<qint64>, estimates);
        QFETCH(bool, estimateMode);
        QFETCH(QString, expected);
        // Only the station is replaced here; the rest of the practice row stays as Reset left it.
        m_fx.SetFirm({{"DS_SYNC_ID", station}});
        // The seeded rows belong to patient OTHER, so a row found later under P1 can only be the
        // new one.
        for (qint64 bill : bills)
            m_fx.Add(*m_fx.Form->Invoice, {{"INVOICE", bill}, {"PATIENT", "OTHER"}});
        for (qint64 estimate : estimates)
            m_fx.Add(*m_fx.Form->Estimate, {{"INVOICE", estimate}, {"PATIENT", "OTHER"}});
        // Both tables are counted together, so a refusal that left a stray row in either of them
        // would show.
        const int before = m_fx.Count(*m_fx.Form->Invoice) + m_fx.Count(*m_fx.Form->Estimate);

        // The recorder has to exist before the window opens, or a refusal would not be caught.
        TMessageRecorder messages;
        QCOMPARE(NewBill(estimateMode), expected);
        if (expected.isEmpty()) {
            QCOMPARE(messages.Last().text,
                     QStringLiteral("No bill number is available for station %1.").arg(station));
            QCOMPARE(m_fx.Count(*m_fx.Form->Invoice) + m_fx.Count(*m_fx.Form->Estimate), before);
        } else {
            QCOMPARE(messages.Count(), 0);
            // The number alone doesn't prove where the bill was written, so the row is looked up
            // in the table of the mode and must belong to P1.
            TTable &table = estimateMode ? *m_fx.Form->Estimate : *m_fx.Form->Invoice;
            QCOMPARE(m_fx.Row(table, "INVOICE", {expected.toLongLong()}).value("PATIENT"),
                     QVariant("P1"));
        }
    }

    // The practice row keeps two digits of the station number; the rule itself is checked
    // for the stations that do not fit a bill number.
    void stationsBeyondABillNumberGetNone()
    {
        // Station 213 ends at 2139999999, which a signed 32-bit number still holds. Station 214
        // would run to 2149999999, past the limit of 2147483647, and gets nothing even though its
        // table range is empty.
        m_fx.Add(*m_fx.Form->Invoice, {{"INVOICE", 2130000007}, {"PATIENT", "OTHER"}});
        QCOMPARE(NextBillNumber(*m_fx.Form->Invoice, 213).value_or(0), 2130000008);
        QVERIFY(!NextBillNumber(*m_fx.Form->Invoice, 214));
        QVERIFY(!NextBillNumber(*m_fx.Form->Invoice, -1));
    }

    void aNewBillTakesThePatientsDefaults()
    {
        // Ten of ten visits are used, so the authorization has already run out when the bill
        // opens, yet it is still the default and its number still goes onto the bill.
        m_fx.Add(*m_fx.Form->Authorization,
                 {{"PATIENT", "P1"}, {"NUMBER", "AUTH7"}, {"ACTIVE", true}, {"DEFAULT", true},
                  {"MAX_VISITS", 10}, {"VISITS", 10}});
        TMessageRecorder messages;
        QCOMPARE(NewBill(), QStringLiteral("120000001"));
        const QVariantMap bill = m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {120000001});
        QCOMPARE(bill.value("PATIENT"), QVariant("P1"));
        QCOMPARE(bill.value("VISIT"), QVariant("0"));
        QCOMPARE(bill.value("COPAY"), QVariant("False"));
        QCOMPARE(bill.value("INS1_STAT"), QVariant("P"));
        // 500 less 450 paid is 50, plus the copay of 20.
        QCOMPARE(bill.value("DEDUCTIBLE"), QVariant("70.00"));
        QCOMPARE(bill.value("TAX_RATE"), QVariant("6.50000"));
        QCOMPARE(bill.value("INS1_PRIOR"), QVariant("AUTH7"));
        QCOMPARE(bill.value("EMPLOYEE"), QVariant("DR1"));
        QCOMPARE(bill.value("PENDING"), QVariant("Y"));
        // Two warnings are expected in this order: the first when the bill is opened, the second
        // when it is finished and the visit is counted.
        QStringList texts;
        for (const TRecordedMessage &message : messages.Messages())
            texts << message.text;
        // Finished, the new bill counts a visit on the authorization it names.
        QCOMPARE(texts, (QStringList{"Insurance authorization expired.",
                                     "Primary insurance authorization expired."}));
        // The index is searched with patient, number and the active flag. Visits go from 10 to 11,
        // past the limit: the warning doesn't stop the count.
        QCOMPARE(m_fx.Row(*m_fx.Form->Authorization, "NUMBER", {"P1", "AUTH7", true})
                     .value("VISITS"),
                 QVariant("11"));
    }

    // The warning waits for the user with the number lock already let go, so other
    // workstations go on numbering their bills meanwhile.
    void theAuthorizationWarningWaitsWithoutTheLock()
    {
        m_fx.Add(*m_fx.Form->Authorization,
                 {{"PATIENT", "P1"}, {"NUMBER", "AUTH7"}, {"ACTIVE", true}, {"DEFAULT", true},
                  {"MAX_VISITS", 10}, {"VISITS", 10}});
        // A second session is needed because the question is whether somebody else can take the
        // lock row, not whether this one can.
        auto other = m_fx.OtherSession(QStringLiteral("FRONTDESK"));
        auto locks = m_fx.OtherCursor(*other, *m_fx.Form->MultiUserLocks, QString());
        QString warning;
        bool lockFree = false;
        QTimer poll;
        poll.setInterval(10);
        // NewBill blocks inside the modal message box, but the box runs its own event loop, so
        // this timer still fires and can look at the lock while the warning is on screen.
        QObject::connect(&poll, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            // The finish warns again, for the visit it counts.
            if (warning.isEmpty()) {
                warning = box->text();
                locks->First();
                // Getting the row into edit proves that nobody holds it. The edit is cancelled at
                // once, since keeping it would block the window's own numbering. ERecordLocked
                // leaves lockFree false.
                try {
                    locks->Edit();
                    locks->Cancel();
                    lockFree = true;
                } catch (const ERecordLocked &) {
                }
            }
            // Each box has to be answered, the later one too, or NewBill would never return.
            box->button(QMessageBox::Ok)->click();
        });
        poll.start();
        QCOMPARE(NewBill(), QStringLiteral("120000001"));
        poll.stop();
        QCOMPARE(warning, QStringLiteral("Insurance authorization expired."));
        QVERIFY(lockFree);
    }

    void authorizationsRunOut_data()
    {
        QTest::addColumn<QVariantMap>("authorization");
        QTest::addColumn<bool>("expired");
        const QVariantMap base{{"PATIENT", "P1"}, {"NUMBER", "A1"}, {"ACTIVE", true}};
        // Builds a row from the base authorization; only the fields that matter to a case are
        // named in it.
        const auto with = [&](const QVariantMap &more) {
            QVariantMap row = base;
            row.insert(more);
            return row;
        };
        // Every limit is missed by the smallest step: 9 of 10 visits, 99.99 of 100 in charges, and
        // an end date one day later than in the next row.
        QTest::newRow("within its limits")
            << with({{"END_DATE", QDate(2008, 7, 16)}, {"MAX_VISITS", 10}, {"VISITS", 9},
                     {"MAX_FEES", Money("100")}, {"FEES", Money("99.99")}})
            << false;
        // The end date itself already counts as expired.
        QTest::newRow("ended this morning") << with({{"END_DATE", QDate(2008, 7, 15)}}) << true;
        QTest::newRow("visits used") << with({{"MAX_VISITS", 10}, {"VISITS", 11}}) << true;
        // Reaching the amount exactly is enough; it need not be exceeded.
        QTest::newRow("charges used") << with({{"MAX_FEES", Money("100")}, {"FEES", Money("100")}})
                                      << true;
        // One of one visit is used up, but an inactive authorization gives no warning.
        QTest::newRow("inactive") << with({{"ACTIVE", false}, {"MAX_VISITS", 1}, {"VISITS", 1}})
                                  << false;
        QTest::newRow("no limits") << with({}) << false;
    }

    void authorizationsRunOut()
    {
        QFETCH(QVariantMap, authorization);
        QFETCH(bool, expired);
        m_fx.Add(*m_fx.Form->Authorization, authorization);
        // The lower case and the stray blanks are deliberate: P1 and A1 must be found all the
        // same.
        QCOMPARE(AuthorizationWarning(QStringLiteral("p1 "), QStringLiteral(" a1")),
                 expired ? QStringLiteral("Insurance authorization expired.") : QString());
    }

    void chiropracticBillsCountTreatments_data()
    {
        QTest::addColumn<int>("treatment");
        QTest::addColumn<int>("expected");
        // The new bill is one treatment further than the last, 3 becoming 4, but the count stops
        // at the total of the series, so 12 of 12 stays 12.
        QTest::newRow("3 of 12") << 3 << 4;
        QTest::newRow("12 of 12") << 12 << 12;
    }

    void chiropracticBillsCountTreatments()
    {
        QFETCH(int, treatment);
        QFETCH(int, expected);
        m_fx.SetFirm({{"PRACT_TYPE", "C"}});
        // Bill 120000005 is added before 120000003 so that the highest number, not the row added
        // last, must supply the series. Taking the wrong one would show as a total of 2 instead of
        // 12.
        m_fx.Add(*m_fx.Form->Invoice, {{"INVOICE", 120000005}, {"PATIENT", "P1"},
                                       {"TREAT_NUM", treatment}, {"TREAT_COUNT", 12},
                                       {"SUBLUX1", "C5"}, {"XRAY", "Y"}});
        m_fx.Add(*m_fx.Form->Invoice, {{"INVOICE", 120000003}, {"PATIENT", "P1"},
                                       {"TREAT_NUM", 1}, {"TREAT_COUNT", 2}});
        QCOMPARE(NewBill(), QStringLiteral("120000006"));
        const QVariantMap bill = m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {120000006});
        QCOMPARE(bill.value("TREAT_NUM").toInt(), expected);
        QCOMPARE(bill.value("TREAT_COUNT").toInt(), 12);
        QCOMPARE(bill.value("SUBLUX1"), QVariant("C5"));
        QCOMPARE(bill.value("XRAY"), QVariant("Y"));
    }

    // A window shows the lock's refusal; a posting without one (the remittance run) shows
    // nothing and refuses with the same text.
    void aHeldLockGivesNoNumber_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::addColumn<QString>("named");
        QTest::addColumn<bool>("window");
        QTest::newRow("workstation") << "FRONTDESK" << "FRONTDESK" << true;
        const QString longName = QStringLiteral("ANN on ") + QString(53, u'W');
        // "ANN on " has 7 characters, so the name is 60 long; the message may keep the first 50,
        // that is 43 of the W's.
        QTest::newRow("long name cut to 50") << longName << longName.left(50) << true;
        QTest::newRow("posting without a window") << "FRONTDESK" << "FRONTDESK" << false;
    }

    void aHeldLockGivesNoNumber()
    {
        QFETCH(QString, holder);
        QFETCH(QString, named);
        QFETCH(bool, window);
        const QString refusal =
            QStringLiteral("Unable to lock billing record.\n\rAlready locked by ") + named;
        auto other = m_fx.OtherSession(holder);
        auto locks = m_fx.OtherCursor(*other, *m_fx.Form->MultiUserLocks, QString());
        locks->First();
        // The edit holds the lock row for the other session until the Cancel at the end, longer
        // than all retries.
        locks->Edit();

        TMessageRecorder messages;
        if (window) {
            TBillingForm *form = m_fx.Window();
            // After the refusal the window is back at choosing a patient, with no number shown.
            QVERIFY(!m_fx.Open(form, QStringLiteral("P1")));
            QCOMPARE(Texts(messages), QStringList{refusal});
            QVERIFY(!form->MaskEditPatient->isHidden());
            QVERIFY(form->MaskEditBill->text().isEmpty());
            m_fx.Close(form);
        } else {
            // Without a window the refusal arrives as an exception that carries the text and names
            // the entry at fault. The posting must be left with no open bill and without the lock.
            TBillPosting posting;
            try {
                posting.OpenBill(QStringLiteral("P1"), 0, QDate(2008, 7, 15),
                                 QStringLiteral("DR1"));
                QFAIL("the bill was opened");
            } catch (const EBillRefused &refused) {
                QCOMPARE(refused.Message, refusal);
                QCOMPARE(refused.Entry, EBillRefused::Bill);
            }
            QVERIFY(!posting.BillOpen());
            QVERIFY(!posting.NumberLock().Held());
            QCOMPARE(messages.Count(), 0);
        }
        // Both ways wait eight times for a second before they give up.
        QCOMPARE(m_fx.Waits, QList<int>(8, 1000));
        QCOMPARE(m_fx.Count(*m_fx.Form->Invoice), 0);
        locks->Cancel();
    }

    // FRONTDESK lets the lock go while the window waits: the window numbers without a word,
    // a second apart, or on a terminal server with short silent retries.
    void aLockReleasedWhileWaitingGivesTheNumber_data()
    {
        QTest::addColumn<bool>("terminalServer");
        QTest::addColumn<int>("releasedAfter");
        QTest::newRow("after the third attempt") << false << 3;
        QTest::newRow("terminal server") << true << 5;
    }

    void aLockReleasedWhileWaitingGivesTheNumber()
    {
        QFETCH(bool, terminalServer);
        QFETCH(int, releasedAfter);
        TerminalServerMode = terminalServer;
        auto other = m_fx.OtherSession(QStringLiteral("FRONTDESK"));
        auto locks = m_fx.OtherCursor(*other, *m_fx.Form->MultiUserLocks, QString());
        locks->First();
        locks->Edit();
        // Releasing the lock inside the wait callback makes the moment exact: after the given
        // number of waits the next attempt finds the row free, with no real time involved.
        SetLockRetryWait([&](int milliseconds) {
            m_fx.Waits << milliseconds;
            if (m_fx.Waits.size() == releasedAfter)
                locks->Cancel();
        });

        TMessageRecorder messages;
        TBillingForm *window = m_fx.Window();
        QVERIFY(m_fx.Open(window, QStringLiteral("P1")));
        QCOMPARE(window->MaskEditBill->text(), QStringLiteral("120000001"));
        QCOMPARE(messages.Count(), 0);
        // No wait may follow the release, so the count equals releasedAfter.
        QCOMPARE(m_fx.Waits.size(), releasedAfter);
        for (int wait : m_fx.Waits)
            QVERIFY(terminalServer ? wait < 100 : wait == 1000);
        m_fx.Close(window);
        // The replaced callback refers to local variables, so the plain recorder is put back
        // before they go out of scope.
        SetLockRetryWait([this](int milliseconds) { m_fx.Waits << milliseconds; });
    }

    // The other workstation holds the lock while it writes its own new bill; the window
    // waits, then numbers after it.
    void twoWorkstationsNumberApart_data()
    {
        QTest::addColumn<bool>("terminalServer");
        QTest::newRow("lock") << false;
        QTest::newRow("terminal server") << true;
    }

    void twoWorkstationsNumberApart()
    {
        QFETCH(bool, terminalServer);
        TerminalServerMode = terminalServer;
        auto other = m_fx.OtherSession(QStringLiteral("FRONTDESK"));
        auto locks = m_fx.OtherCursor(*other, *m_fx.Form->MultiUserLocks, QString());
        auto bills = m_fx.OtherCursor(*other, *m_fx.Form->Invoice, QStringLiteral("INVOICE"));
        TBillNumberLock otherLock(*locks);
        QVERIFY(otherLock.Lock());
        // The other workstation has its number but has not written the bill yet. A window that
        // didn't wait for the lock would find an empty range and take 120000001 as well.
        const std::optional<qint64> theirs = NextBillNumber(*bills, 12);
        QCOMPARE(theirs.value_or(0), 120000001);
        SetLockRetryWait([&](int milliseconds) {
            m_fx.Waits << milliseconds;
            // The bill is written first and the lock let go second, so whoever gets the lock next
            // sees the row. The Held check keeps a further wait from adding the bill twice.
            if (otherLock.Held()) {
                AddRow(*bills, {{"INVOICE", *theirs}, {"PATIENT", "P2"}});
                otherLock.Unlock();
            }
        });

        TMessageRecorder messages;
        TBillingForm *window = m_fx.Window();
        QVERIFY(m_fx.Open(window, QStringLiteral("P1")));
        QCOMPARE(window->MaskEditBill->text(), QStringLiteral("120000002"));
        QCOMPARE(messages.Count(), 0);
        // One wait is enough, because the first one already released the lock.
        QCOMPARE(m_fx.Waits.size(), 1);
        if (terminalServer)
            QVERIFY(m_fx.Waits.first() < 100);

        m_fx.Close(window);
        // The callback above captures locals by reference and must not outlive them.
        SetLockRetryWait([this](int milliseconds) { m_fx.Waits << milliseconds; });
    }
};

QTEST_MAIN(TstBillNumbering)
#include "tst_billnumbering.moc"
