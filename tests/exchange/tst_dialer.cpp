/*
 * Checks how a phone number becomes a dial string and how that string reaches a modem, with a
 * pseudo-terminal standing for the device. The test writes the area code, outside line and device
 * path into the practice's firm row, calls DialPhone, then reads at the far end what the program
 * sent and looks at the dialer window. The window is shared by the tests that dial, so each of
 * those ends by clicking its button.
 */
#include "../data/practicefixture.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "exchange/dialform.h"
#include "exchange/dialstring.h"
#include "framework/dialphone.h"
#include "platform/modemdialer.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

// The far end of a pseudo-terminal, standing for the modem.
class TFakeModem
{
public:
    // The device name is set only when opening, granting and unlocking all succeed, so an empty
    // Device() tells a test to skip. O_NONBLOCK lets Read poll while events still run.
    TFakeModem()
    {
        m_fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd >= 0 && grantpt(m_fd) == 0 && unlockpt(m_fd) == 0)
            m_device = QString::fromLocal8Bit(ptsname(m_fd));
    }
    ~TFakeModem()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    QString Device() const { return m_device; }

    // What the program wrote, waiting a little for it to arrive.
    QByteArray Read()
    {
        QByteArray all;
        // Up to 50 rounds of 10 ms, about half a second. The loop ends early only once something
        // has arrived and a read then brings nothing more, so a command written in pieces is
        // returned whole, while silence costs the full wait.
        for (int i = 0; i < 50; ++i) {
            QCoreApplication::processEvents();
            char buffer[256];
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            if (n > 0)
                all.append(buffer, n);
            else if (!all.isEmpty())
                break;
            QTest::qWait(10);
        }
        return all;
    }
    // A failed QVERIFY here leaves only Say; the calling test runs on.
    void Say(const QByteArray &text) { QVERIFY(write(m_fd, text.data(), text.size()) > 0); }

private:
    int m_fd = -1;
    QString m_device;
};

} // namespace

class TstDialer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;

    void SetFirm(const QString &area, const QString &lineOut, const QString &modem)
    {
        TTable &firm = *m_form->Firm;
        firm.Edit();
        firm.FieldByName("AREA_CODE").SetAsString(area);
        firm.FieldByName("LINE_OUT").SetAsString(lineOut);
        firm.FieldByName("MODEM").SetAsString(modem);
        firm.Post();
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
        InstallDialer();
    }

    void cleanupTestCase()
    {
        // The window goes first and the dial hook is emptied after it, both before the form and
        // the practice they were installed over.
        delete DialerForm;
        SetDialPhone({});
        m_form.reset();
        m_fixture.reset();
    }

    void dialString_data()
    {
        // An empty dialed value means the number is refused. An accepted one is the outside-line
        // prefix plus the seven digits, with 1 and the area code between them when that differs
        // from the practice's own: 9, 1, 312, 1234567.
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("lineOut");
        QTest::addColumn<QString>("dialed");
        QTest::newRow("own area") << "(555) 123-4567" << "555" << "9" << "91234567";
        QTest::newRow("other area") << "(312) 123-4567" << "555" << "9" << "913121234567";
        QTest::newRow("seven digits") << "123-4567" << "555" << "9" << "91234567";
        QTest::newRow("dots") << "312.123.4567" << "555" << "" << "13121234567";
        QTest::newRow("no area code") << "(312) 123-4567" << "" << "" << "1234567";
        QTest::newRow("area code in parentheses") << "(555) 123-4567" << "(555)" << ""
                                                  << "1234567";
        QTest::newRow("eleven digits") << "1-312-123-4567" << "555" << "9" << "";
        QTest::newRow("extension") << "(555) 123-4567 x12" << "555" << "9" << "";
        QTest::newRow("empty") << "" << "555" << "9" << "";
        QTest::newRow("bad area code") << "123-4567" << "5555" << "9" << "";
    }

    void dialString()
    {
        QFETCH(QString, number);
        QFETCH(QString, area);
        QFETCH(QString, lineOut);
        QFETCH(QString, dialed);
        QCOMPARE(BuildDialString(number, area, lineOut), dialed);
    }

    void dialsOnTheModemAndHangsUp()
    {
        TFakeModem modem;
        if (modem.Device().isEmpty())
            QSKIP("no pseudo-terminal");
        SetFirm("555", "9", modem.Device());
        DialPhone("(555) 123-4567");
        QVERIFY(DialerForm && DialerForm->isVisible());
        QCOMPARE(DialerForm->Label1->text(),
                 "Call in porgress. Press the button to disconnect the modem.");
        QCOMPARE(modem.Read(), QByteArray("ATDT91234567\r"));
        QTest::mouseClick(DialerForm->Button1, Qt::LeftButton);
        QCOMPARE(modem.Read(), QByteArray("ATH\r"));
        QVERIFY(!DialerForm->isVisible());

        // Eleven digits give an empty dial string, so the window explains and the modem must hear
        // nothing.
        DialPhone("1-312-123-4567");
        QCOMPARE(DialerForm->Label1->text(), "This number cannot be dialed.");
        QCOMPARE(modem.Read(), QByteArray());
        QTest::mouseClick(DialerForm->Button1, Qt::LeftButton);
    }

    void unansweredCallIsTriedThreeTimes()
    {
        TFakeModem modem;
        if (modem.Device().isEmpty())
            QSKIP("no pseudo-terminal");
        SetFirm("", "", modem.Device());
        QList<int> waits;
        QList<std::function<void()>> pending;
        TModemDialer &dialer = DialerForm->Dialer();
        const TModemDialer::TSchedule real = dialer.Schedule;
        // Catches the retry timer: the delay is noted and the work kept, so the test runs each
        // retry by hand instead of waiting a minute. The lambda refers to locals of this test,
        // hence the real scheduler is put back at the end.
        dialer.Schedule = [&](int ms, std::function<void()> work) {
            waits << ms;
            pending << std::move(work);
        };
        DialPhone("123-4567");
        QCOMPARE(modem.Read(), QByteArray("ATDT1234567\r"));
        for (int attempt = 2; attempt <= 3; ++attempt) {
            modem.Say("\r\nNO ANSWER\r\n");
            QTRY_COMPARE(pending.size(), attempt - 1);
            pending.last()();
            QCOMPARE(modem.Read(), QByteArray("ATDT1234567\r"));
        }
        // The third failure must schedule nothing; Read is called here only to let events run, and
        // pending stays at two.
        modem.Say("\r\nNO ANSWER\r\n");
        modem.Read();
        QCOMPARE(pending.size(), 2);
        QCOMPARE(waits, (QList<int>{60000, 60000}));
        QCOMPARE(dialer.Attempts(), 3);
        QTest::mouseClick(DialerForm->Button1, Qt::LeftButton);
        dialer.Schedule = real;
    }

    void modemThatCannotOpenShowsWhy()
    {
        SetFirm("", "", "/nonexistent/modem");
        DialPhone("123-4567");
        const QString text = DialerForm->Label1->text();
        QVERIFY(!text.isEmpty());
        QVERIFY(!text.startsWith("Call in"));
        QTest::mouseClick(DialerForm->Button1, Qt::LeftButton);
    }
};

QTEST_MAIN(TstDialer)
#include "tst_dialer.moc"
