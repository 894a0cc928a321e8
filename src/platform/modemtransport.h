#pragma once

#include "platform/claimtransport.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QEventLoop;
class QSerialPort;
class QTimer;
class TModemDialer;

// A direct claim module reached by a call through the practice's modem: SEND of a dial
// command ("ATDT" and the number) places the call with the dialer's retries and waits for
// it to connect, other SENDs go over the line with a CR, WAIT reads the line for its text,
// and files go both ways by Zmodem through the lrzsz programs (sz, rz) running on the line.
// Every call waits in an event loop of its own, so the window stays live and Cancel is
// heard.
class TModemTransport : public QObject, public TClaimTransport
{
    Q_OBJECT

public:
    // port: the practice's modem (a name such as "ttyS0" or a device path).
    explicit TModemTransport(const QString &port, QObject *parent = nullptr);
    ~TModemTransport() override;

    TModemDialer &Dialer() { return *m_dialer; }
    // The wait for the modem's answer to one dial attempt.
    int DialTimeoutMs = 90000;
    // A transfer during which nothing moves this long is ended.
    int TransferIdleMs = 60000;
    // Before a transfer the line must have been quiet this long, so that the far end's
    // last session has ended and none of its closing bytes reaches the next one.
    int SettleMs = 1000;

    QString Send(const QString &text) override;
    QString Wait(const QString &text, int seconds) override;
    QString Upload(const QString &filePath) override;
    // Received files are taken into a hidden folder inside folder and moved in only once
    // the transfer has ended well, so a cut transfer leaves no part of an answer behind.
    QString Download(const QString &folder, QStringList &received) override;
    void Cancel() override;
    void HangUp() override;

private:
    QString OpenPort();
    QString Dial(const QString &digits);
    QString Transfer(const QString &program, const QStringList &arguments,
                     const QString &workFolder, const QString &what);
    void Settle();
    void ReadLine();
    // Runs a loop until quit; false when the timer ran out first.
    bool RunLoop(QEventLoop &loop, QTimer &timer);

    QString m_portName;
    std::unique_ptr<TModemDialer> m_dialer;
    QByteArray m_received; // what the far end said and no WAIT took yet
    QEventLoop *m_loop = nullptr; // not owned: the loop of the call running
    bool m_cancelled = false;
    bool m_relaying = false;
};
