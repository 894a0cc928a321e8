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
    HangUp();
    m_port = std::make_unique<QSerialPort>();
    m_port->setPortName(port);
    if (!m_port->open(QIODevice::ReadWrite)) {
        const QString error = m_port->errorString();
        m_port.reset();
        return error;
    }
    connect(m_port.get(), &QSerialPort::readyRead, this, &TModemDialer::ReadReplies);
    m_digits = digits;
    m_attempts = 0;
    ++m_call;
    SendDial();
    return QString();
}

void TModemDialer::SendDial()
{
    if (!Active())
        return;
    ++m_attempts;
    m_port->write("ATDT" + m_digits.toLatin1() + '\r');
    m_port->flush();
}

void TModemDialer::ReadReplies()
{
    if (!m_port)
        return;
    m_pending += m_port->readAll();
    qsizetype end;
    while ((end = m_pending.indexOf('\r')) >= 0 || (end = m_pending.indexOf('\n')) >= 0) {
        const QString reply = QString::fromLatin1(m_pending.left(end)).trimmed();
        m_pending.remove(0, end + 1);
        if (reply.isEmpty())
            continue;
        emit ModemReply(reply);
        const bool failed = reply == u"NO ANSWER" || reply == u"BUSY" ||
                            reply == u"NO CARRIER" || reply == u"NO DIALTONE";
        if (failed && m_attempts < MaxAttempts) {
            const int call = m_call;
            Schedule(RetryWaitMs, [this, call] {
                if (call == m_call)
                    SendDial();
            });
        }
    }
}

void TModemDialer::HangUp()
{
    ++m_call;
    if (!m_port)
        return;
    if (m_port->isOpen()) {
        m_port->write("ATH\r");
        m_port->flush();
        m_port->waitForBytesWritten(1000);
        m_port->close();
    }
    m_port.reset();
}
