#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

class QSerialPort;

// Places and ends calls on a modem that takes AT commands on a serial port. A call is tried
// up to MaxAttempts times, RetryWaitMs apart, when the modem reports no answer, busy, no
// carrier or no dial tone. Once the modem says CONNECT the line carries data: the dialer
// reads no more from the port and leaves it to the caller. Nothing is traced or logged.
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
    // Opens the port without dialing (for commands before the call); as Dial.
    QString Open(const QString &port);
    // Dials on the open port.
    void DialNumber(const QString &digits);
    void Write(const QByteArray &bytes);
    // Hangs up ("ATH") and closes the port.
    void HangUp();

    int Attempts() const { return m_attempts; }
    bool Active() const;
    bool Online() const { return m_online; }
    // The port, for the data of a connected call; null when none is open.
    QSerialPort *Port() const { return m_port.get(); }
    // What came after CONNECT in the same read: the first bytes of the call's data.
    QByteArray TakeOnlineData() { return std::exchange(m_onlineData, {}); }

signals:
    // A line the modem answered with ("CONNECT", "BUSY" ...).
    void ModemReply(const QString &reply);
    // The call connected; the port now carries its data.
    void Connected(const QString &reply);
    // The last attempt failed, or the modem refused the dial ("ERROR").
    void GaveUp(const QString &reply);

private:
    void SendDial();
    void ReadReplies();

    std::unique_ptr<QSerialPort> m_port;
    QString m_digits;
    QByteArray m_pending;
    QByteArray m_onlineData;
    int m_attempts = 0;
    bool m_dialing = false;
    bool m_online = false;
    int m_call = 0; // numbers calls, so a retry scheduled for an ended call does nothing
};
