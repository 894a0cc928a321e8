/*
 * Drives a modem over a serial port through signals, without blocking for replies. Opening the
 * port must come before dialing; ReadReplies then splits the modem's answers into lines and
 * settles the call as connected, retried or given up. The call number, raised on dialing and on
 * hanging up, ties a scheduled retry to its own call.
 */
#include "platform/modemdialer.h"

#include <QSerialPort>
#include <QTimer>

TModemDialer::TModemDialer(QObject *parent) : QObject(parent)
{
    Schedule = [](int ms, std::function<void()> work) {
        QTimer::singleShot(ms, std::move(work));
    };
}

TModemDialer::~TModemDialer()
{
    HangUp();
}

bool TModemDialer::Active() const
{
    return m_port && m_port->isOpen();
}

QString TModemDialer::Dial(const QString &port, const QString &digits)
{
    if (const QString error = Open(port); !error.isEmpty())
        return error;
    DialNumber(digits);
    return QString();
}

QString TModemDialer::Open(const QString &port)
{
    HangUp();
    m_port = std::make_unique<QSerialPort>();
    m_port->setPortName(port);
    if (!m_port->open(QIODevice::ReadWrite)) {
        const QString error = m_port->errorString();
        m_port.reset();
        return error;
    }
    connect(m_port.get(), &QSerialPort::readyRead, this, &TModemDialer::ReadReplies);
    // Text left over from an earlier call must not be read as replies to this one.
    m_pending.clear();
    m_onlineData.clear();
    m_online = false;
    m_dialing = false;
    return QString();
}

void TModemDialer::DialNumber(const QString &digits)
{
    m_digits = digits;
    m_attempts = 0;
    m_online = false;
    m_dialing = true;
    ++m_call;
    SendDial();
}

void TModemDialer::Write(const QByteArray &bytes)
{
    if (!Active())
        return;
    m_port->write(bytes);
    m_port->flush();
}

void TModemDialer::SendDial()
{
    if (!Active())
        return;
    // Counted before the write, so a reply to the first dial already finds Attempts() at 1.
    ++m_attempts;
    m_port->write("ATDT" + m_digits.toLatin1() + '\r');
    m_port->flush();
}

void TModemDialer::ReadReplies()
{
    // Online, the bytes are the call's data and belong to whoever reads the port.
    if (!m_port || m_online)
        return;
    m_pending += m_port->readAll();
    qsizetype end;
    // An unfinished line stays in m_pending for the next read. For "\r\nBUSY\r\n" the first pass
    // yields an empty line, the second "BUSY" once trimmed, and the last "\n" another empty one.
    while ((end = m_pending.indexOf('\r')) >= 0 || (end = m_pending.indexOf('\n')) >= 0) {
        const QString reply = QString::fromLatin1(m_pending.left(end)).trimmed();
        m_pending.remove(0, end + 1);
        if (reply.isEmpty())
            continue;
        emit ModemReply(reply);
        if (m_dialing && reply.startsWith(u"CONNECT")) {
            m_dialing = false;
            m_online = true;
            // The rest of the read is no longer modem replies: "CONNECT 9600\r\nlogin:" leaves
            // "\nlogin:" here. The state is set before the signal, so its handlers can already
            // take these bytes.
            m_onlineData = std::exchange(m_pending, {});
            emit Connected(reply);
            return;
        }
        const bool failed = reply == u"NO ANSWER" || reply == u"BUSY" ||
                            reply == u"NO CARRIER" || reply == u"NO DIALTONE";
        // With MaxAttempts at 3, BUSY after the first and second dial schedules another, and after
        // the third gives up. ERROR is not retried.
        if (failed && m_attempts < MaxAttempts) {
            const int call = m_call;
            Schedule(RetryWaitMs, [this, call] {
                if (call == m_call)
                    SendDial();
            });
        } else if (m_dialing && (failed || reply == u"ERROR")) {
            m_dialing = false;
            emit GaveUp(reply);
        }
    }
}

void TModemDialer::HangUp()
{
    // Raised even when no port is open: a retry scheduled under call 4 finds 5 and does not dial.
    ++m_call;
    m_dialing = false;
    if (!m_port)
        return;
    if (m_port->isOpen()) {
        // During a call the modem takes no commands; dropping DTR ends the call on modems
        // set up the usual way (AT&D2), and ATH ends it on the others once they listen.
        if (m_online)
            m_port->setDataTerminalReady(false);
        m_port->write("ATH\r");
        m_port->flush();
        // Closing discards unsent bytes, so ATH gets up to a second to leave.
        m_port->waitForBytesWritten(1000);
        m_port->close();
    }
    m_port.reset();
    m_online = false;
}
