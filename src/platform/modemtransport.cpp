/*
 * Carries out a modem session step by step: send a command or dial, wait for text, and move files
 * by Zmodem through an external program. Steps that can fail return an empty string on success and
 * a message for the user otherwise. Waiting runs a local event loop, which m_loop points to so
 * that Cancel can end it. Incoming bytes have one reader at a time: the dialer in command mode,
 * ReadLine once online, and the relay during a transfer. The first two feed m_received, which Wait
 * searches and consumes. Transfers need a call that is already connected.
 */
#include "platform/modemtransport.h"

#include "platform/modemdialer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <optional>

namespace {

const QString Cancelled = QStringLiteral("The transmission was cancelled.");
const QString LineLost = QStringLiteral("The connection was lost.");

// A line whose far end went away reads as an error: a vanished device, or the end of input
// a pseudo-terminal gives once its other side has closed.
bool LineGone(QSerialPort::SerialPortError error)
{
    return error == QSerialPort::ResourceError || error == QSerialPort::ReadError;
}

// The number of a dial command ("ATDT5550100", "atdp 555"), or nothing when the text is not
// one.
std::optional<QString> DialedNumber(const QString &text)
{
    const QString command = text.trimmed();
    if (!command.startsWith(QStringLiteral("ATD"), Qt::CaseInsensitive))
        return std::nullopt;
    // "ATDT5550100" leaves "T5550100" and then "5550100"; "atdp 555" ends as "555". A bare "ATD"
    // gives an empty number, which still counts as a dial command.
    QString number = command.mid(3);
    if (number.startsWith(u'T', Qt::CaseInsensitive) || number.startsWith(u'P', Qt::CaseInsensitive))
        number.remove(0, 1);
    return number.trimmed();
}

} // namespace

TModemTransport::TModemTransport(const QString &port, QObject *parent)
    : QObject(parent), m_portName(port.trimmed()), m_dialer(std::make_unique<TModemDialer>())
{
    // Replies in command mode arrive through the dialer, which reads them off the port.
    connect(m_dialer.get(), &TModemDialer::ModemReply, this, [this](const QString &reply) {
        Show(reply);
        // The dialer strips line ends, so one is put back: the reply OK is stored as "OK\r\n" for
        // Wait to search.
        m_received += reply.toLatin1() + "\r\n";
    });
}

TModemTransport::~TModemTransport()
{
    HangUp();
}

QString TModemTransport::OpenPort()
{
    // Checked ahead of the open port, so after a cancel neither Send nor Wait goes on, even on a
    // live line.
    if (m_cancelled)
        return Cancelled;
    if (m_dialer->Active())
        return QString();
    if (m_portName.isEmpty())
        return QStringLiteral("No modem is selected for the practice.");
    if (const QString error = m_dialer->Open(m_portName); !error.isEmpty())
        return QStringLiteral("Could not open the modem ") + m_portName + QStringLiteral(": ")
               + error;
    m_received.clear();
    // Open creates a new port object each time, so this connection has to be made again. The
    // dialer connected first and therefore sees the bytes before ReadLine does.
    connect(m_dialer->Port(), &QSerialPort::readyRead, this, &TModemTransport::ReadLine);
    return QString();
}

// Online, what the far end says is kept for WAIT; during a transfer the relay takes it.
void TModemTransport::ReadLine()
{
    QSerialPort *port = m_dialer->Port();
    if (!port || !m_dialer->Online() || m_relaying)
        return;
    const QByteArray bytes = port->readAll();
    m_received += bytes;
    Show(QString::fromLatin1(bytes).trimmed());
    // Wakes Wait so that it searches the longer buffer.
    if (m_loop)
        m_loop->quit();
}

// Runs the loop until something quits it or the timer fires; the caller sets the interval
// beforehand. True means only that the time did not run out: a cancel also gives true, so callers
// test m_cancelled themselves.
bool TModemTransport::RunLoop(QEventLoop &loop, QTimer &timer)
{
    bool timedOut = false;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    // Set only while the loop runs. Cancel and HangUp read it to tell whether a step is still
    // using the port.
    m_loop = &loop;
    timer.start();
    loop.exec();
    m_loop = nullptr;
    timer.stop();
    return !timedOut;
}

QString TModemTransport::Send(const QString &text)
{
    if (const QString error = OpenPort(); !error.isEmpty())
        return error;
    // A dial goes through the dialer for its retries and returns once the call is settled. Other
    // commands return right after the write, and their replies are left for Wait.
    if (const std::optional<QString> number = DialedNumber(text))
        return Dial(*number);
    m_dialer->Write(text.toLatin1() + '\r');
    return QString();
}

QString TModemTransport::Dial(const QString &digits)
{
    m_received.clear();
    QString outcome;
    bool ended = false;
    QEventLoop loop;
    QTimer timer;
    // Each reply starts the wait again: a retry comes RetryWaitMs after a failed attempt.
    timer.setInterval(m_dialer->RetryWaitMs + DialTimeoutMs);
    const auto replied = connect(m_dialer.get(), &TModemDialer::ModemReply, &timer,
                                 [&timer] { timer.start(); });
    const auto connected =
        connect(m_dialer.get(), &TModemDialer::Connected, &loop, [&](const QString &reply) {
            ended = true;
            // Assigned rather than appended, because the ModemReply handler has already stored the
            // CONNECT line. The bytes the dialer read past it follow, so a prompt sent at once is
            // not lost to Wait.
            m_received = reply.toLatin1() + "\r\n" + m_dialer->TakeOnlineData();
            loop.quit();
        });
    const auto gaveUp =
        connect(m_dialer.get(), &TModemDialer::GaveUp, &loop, [&](const QString &reply) {
            ended = true;
            outcome = QStringLiteral("The call did not connect (%1 after %2 attempt(s)).")
                          .arg(reply)
                          .arg(m_dialer->Attempts());
            loop.quit();
        });
    m_dialer->DialNumber(digits);
    const bool answered = RunLoop(loop, timer);
    disconnect(replied);
    disconnect(connected);
    disconnect(gaveUp);
    // Comes before the other outcomes, since a cancelled loop would otherwise be reported as a
    // modem that did not answer.
    if (m_cancelled) {
        HangUp();
        return Cancelled;
    }
    if (!answered || !ended) {
        HangUp();
        return QStringLiteral("The modem did not answer.");
    }
    // A failed call closes the port, so the next Send starts by opening it again.
    if (!outcome.isEmpty())
        HangUp();
    return outcome;
}

QString TModemTransport::Wait(const QString &text, int seconds)
{
    if (const QString error = OpenPort(); !error.isEmpty())
        return error;
    const QByteArray wanted = text.toLatin1().toLower();
    // Zero or negative seconds count as one second.
    const QDeadlineTimer deadline(std::max(seconds, 1) * 1000);
    QTimer timer;
    const auto lost = connect(m_dialer->Port(), &QSerialPort::errorOccurred, &timer,
                              [this](QSerialPort::SerialPortError error) {
                                  if (LineGone(error) && m_loop)
                                      m_loop->quit();
                              });
    QString outcome;
    while (true) {
        // Case is ignored, and text that arrived before this call counts too. The search comes
        // before the line check, so an answer received just before the line dropped is still
        // found.
        const qsizetype at = m_received.toLower().indexOf(wanted);
        if (at >= 0) {
            // Drops everything up to the end of the match: waiting for "login:" in "Welcome login:
            // pass" leaves " pass" for the next Wait.
            m_received.remove(0, at + wanted.size());
            break;
        }
        // An error raised before the loop starts sends no further signal, so the port's stored
        // error is examined on each round.
        if (LineGone(m_dialer->Port()->error())) {
            outcome = LineLost;
            break;
        }
        // Each round gets only the time left: with 30 seconds and a reply after 12, the next round
        // waits 18. Chatter that does not match cannot extend the deadline.
        timer.setInterval(int(std::max<qint64>(deadline.remainingTime(), 1)));
        QEventLoop loop;
        // A reply in command mode comes through the dialer, not ReadLine.
        const auto replied = connect(m_dialer.get(), &TModemDialer::ModemReply, &loop,
                                     &QEventLoop::quit, Qt::QueuedConnection);
        const bool inTime = RunLoop(loop, timer);
        disconnect(replied);
        if (m_cancelled) {
            outcome = Cancelled;
            break;
        }
        if (!inTime || deadline.hasExpired()) {
            outcome = QStringLiteral("Timed out waiting for \"%1\".").arg(text);
            break;
        }
        // The next round asks the port for its error, so a port closed during the wait has to end
        // the loop here.
        if (!m_dialer->Active()) {
            outcome = LineLost;
            break;
        }
    }
    if (m_dialer->Port())
        disconnect(lost);
    if (m_cancelled)
        HangUp();
    return outcome;
}

// Discards what the far end is still saying until the line has been quiet for SettleMs, so that
// leftover text does not enter the file transfer. With SettleMs at 500, each arrival restarts the
// 500 ms and the whole takes at most about 2500 ms. Zero or less skips the step.
void TModemTransport::Settle()
{
    QSerialPort *port = m_dialer->Port();
    if (!port || SettleMs <= 0)
        return;
    QEventLoop loop;
    QTimer quiet;
    quiet.setSingleShot(true);
    quiet.setInterval(SettleMs);
    connect(&quiet, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto heard = connect(port, &QSerialPort::readyRead, &quiet, [port, &quiet] {
        port->readAll();
        quiet.start();
    });
    // Bounded: a line that never falls quiet is given to the transfer after a while.
    QTimer limit;
    limit.setInterval(SettleMs * 5);
    // Keeps ReadLine off the port, so the bytes are dropped here and not stored for Wait.
    m_relaying = true;
    port->readAll();
    quiet.start();
    // Lets Cancel end this loop, which does not go through RunLoop.
    m_loop = &loop;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start();
    loop.exec();
    m_loop = nullptr;
    m_relaying = false;
    disconnect(heard);
    m_received.clear();
}

QString TModemTransport::Transfer(const QString &program, const QStringList &arguments,
                                  const QString &workFolder, const QString &what)
{
    if (!m_dialer->Online())
        return QStringLiteral("The modem is not connected.");
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return QStringLiteral("Zmodem transfers need the program %1 (lrzsz).").arg(program);
    Settle();
    // Settling runs an event loop, so a cancel or a closed port may have come in meanwhile; both
    // are checked before the program starts.
    if (m_cancelled) {
        HangUp();
        return Cancelled;
    }
    QSerialPort *port = m_dialer->Port();
    if (!port || !port->isOpen())
        return LineLost;

    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    process.setWorkingDirectory(workFolder);
    process.setStandardErrorFile(QProcess::nullDevice());
    QEventLoop loop;
    QTimer idle;
    idle.setInterval(TransferIdleMs);
    bool lost = false;
    connect(&process, &QProcess::readyReadStandardOutput, &loop, [&] {
        port->write(process.readAllStandardOutput());
        // Traffic in either direction restarts the timer, so it limits silence and not the length
        // of the transfer.
        idle.start();
    });
    const auto fromLine = connect(port, &QSerialPort::readyRead, &loop, [&] {
        process.write(port->readAll());
        idle.start();
    });
    const auto broken = connect(port, &QSerialPort::errorOccurred, &loop,
                                [&](QSerialPort::SerialPortError error) {
                                    if (LineGone(error)) {
                                        lost = true;
                                        loop.quit();
                                    }
                                });
    connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        // A program that crashes still sends finished, but one that never started does not, and
        // the loop would sit until the idle limit.
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    // Set before the program starts, so that ReadLine cannot take protocol bytes meant for it.
    m_relaying = true;
    process.start();
    const bool moving = RunLoop(loop, idle);
    m_relaying = false;
    disconnect(fromLine);
    disconnect(broken);
    // Still running here means the loop ended through silence, a lost line or a cancel, and the
    // program must not outlive the step.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    } else {
        // The last bytes the program wrote go out before its session counts as ended.
        port->write(process.readAllStandardOutput());
        port->flush();
    }
    if (m_cancelled) {
        HangUp();
        return Cancelled;
    }
    if (lost || !port->isOpen()) {
        HangUp();
        return LineLost;
    }
    // Tested before the exit status: a program killed for silence also counts as crashed, and the
    // message would be the vaguer one.
    if (!moving)
        return QStringLiteral("The transfer of %1 stopped: nothing came for %2 seconds.")
            .arg(what)
            .arg(TransferIdleMs / 1000);
    if (process.error() == QProcess::FailedToStart)
        return QStringLiteral("Could not start %1: %2").arg(program, process.errorString());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("The transfer of %1 failed.").arg(what);
    return QString();
}

QString TModemTransport::Upload(const QString &filePath)
{
    const QString name = QFileInfo(filePath).fileName();
    const QString error = Transfer(QStringLiteral("sz"),
                                   {QStringLiteral("-b"), QStringLiteral("-q"),
                                    QFileInfo(filePath).absoluteFilePath()},
                                   QFileInfo(filePath).absolutePath(), name);
    if (error.isEmpty())
        Show(QStringLiteral("upload ") + name);
    return error;
}

QString TModemTransport::Download(const QString &folder, QStringList &received)
{
    received.clear();
    // Files arrive in a temporary folder inside the destination, so a broken transfer leaves no
    // partial file among the finished ones, and moving them stays within the same parent folder.
    // The temporary folder is deleted on return.
    QTemporaryDir work(QDir(folder).filePath(QStringLiteral(".receiving-XXXXXX")));
    if (!work.isValid())
        return QStringLiteral("Could not create a folder in ") + QDir::toNativeSeparators(folder);
    const QString error = Transfer(QStringLiteral("rz"),
                                   {QStringLiteral("-b"), QStringLiteral("-q"),
                                    QStringLiteral("--restricted")},
                                   work.path(), QStringLiteral("the answers"));
    if (!error.isEmpty())
        return error;
    const QDir from(work.path());
    for (const QString &name : from.entryList(QDir::Files, QDir::Name)) {
        const QString target = QDir(folder).filePath(name);
        // QFile::rename does not overwrite, so an older file of the same name is removed first. If
        // a later file fails, received still lists those already moved.
        if (QFile::exists(target) && !QFile::remove(target))
            return QStringLiteral("Could not replace ") + QDir::toNativeSeparators(target);
        if (!QFile::rename(from.filePath(name), target))
            return QStringLiteral("Could not move ") + name;
        received << name;
        Show(QStringLiteral("download ") + name);
    }
    return QString();
}

void TModemTransport::Cancel()
{
    // Set before the loop is woken, because the waiting step reads it as soon as the loop returns.
    // That step then hangs up itself; with no loop running, the call is ended here directly.
    m_cancelled = true;
    if (m_loop)
        m_loop->quit();
    else
        HangUp();
}

void TModemTransport::HangUp()
{
    // The port goes with the call: nothing may be left reading it.
    if (m_loop)
        return;
    m_dialer->HangUp();
}
