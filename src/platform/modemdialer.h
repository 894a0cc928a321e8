#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QSerialPort;

// Places and ends voice calls on a modem that takes AT commands on a serial port. A call is
// tried up to MaxAttempts times, RetryWaitMs apart, when the modem reports no answer, busy,
// no carrier or no dial tone. Nothing is traced or logged.
class TModemDialer : public QObject
{
    Q_OBJECT

public:
    // Runs the work after a wait; QTimer::singleShot unless replaced (tests step it).
    using TSchedule = std::function<void(int ms, std::function<void()> work)>;

    explicit TModemDialer(QObject *parent = nullptr);
    ~TModemDialer() override;

    int MaxAttempts = 3;
    int RetryWaitMs = 60000;
    TSchedule Schedule;

    // Opens the port (a name such as "ttyS0" or a full device path) and dials; an empty
    // answer when the dial was sent, else the serial port's error text. A call already
    // running is ended first.
    QString Dial(const QString &port, const QString &digits);
    // Hangs up ("ATH") and closes the port.
    void HangUp();

    int Attempts() const { return m_attempts; }
    bool Active() const;

signals:
    // A line the modem answered with ("CONNECT", "BUSY" ...).
    void ModemReply(const QString &reply);

private:
    void SendDial();
    void ReadReplies();

    std::unique_ptr<QSerialPort> m_port;
    QString m_digits;
    QByteArray m_pending;
    int m_attempts = 0;
    int m_call = 0; // numbers calls, so a retry scheduled for an ended call does nothing
};
