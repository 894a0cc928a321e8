// Times "Email Statements..." on a generated practice (quil_genpractice): a statement run of
// the first accounts of the practice, one to three pages each, cut at its e-mail marks into
// one protected PDF per account and sent to a local SMTP sink; against sending the same
// number of messages with a ready-made PDF through the same SMTP client in the same run.
// The run is timed at a quarter of the accounts and at all of them: a ratio that grows
// with the number of accounts means each statement replays more than its own pages. A
// measurement, not a test: it exits 1 only when it could not measure.

#include "practicebench.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "exchange/exchangecommands.h"
#include "exchange/mailpassword.h"
#include "exchange/smtpmailer.h"
#include "framework/dialogseam.h"
#include "framework/localisedform.h"
#include "framework/messagerecorder.h"
#include "reports/pdfoutput.h"
#include "reports/reportform.h"
#include "reports/statementmail.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <atomic>

namespace {

// A mail server that takes every message and keeps none, on a thread of its own so that
// the blocking sends of the raw side are answered too.
class TSinkServer : public QTcpServer
{
public:
    // Atomic because the sink's thread adds to it while the main thread reads it.
    std::atomic<int> Messages{0};

protected:
    // Runs on the sink's thread for each new connection. It takes the descriptor over itself, so
    // no connection is queued for nextPendingConnection.
    void incomingConnection(qintptr handle) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(handle);
        // The state of one connection. The handler below outlives this call, so it shares
        // ownership of both, and they go when the socket and its connections do.
        auto inData = std::make_shared<bool>(false);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, inData, buffer] {
            buffer->append(socket->readAll());
            // One read may bring several commands or only part of one. The loop takes every
            // complete piece and returns at the first incomplete one, which stays in the buffer
            // for the next read.
            while (true) {
                // Checked before any command, so a line of a message that begins with QUIT or DATA
                // is not taken for one.
                if (*inData) {
                    const qsizetype end = buffer->indexOf("\r\n.\r\n");
                    if (end < 0)
                        return;
                    // Drops the message and its five-byte end mark; what follows is read as
                    // commands again.
                    buffer->remove(0, end + 5);
                    *inData = false;
                    // Counted before the reply is written, so a client that has its 250 finds its
                    // message already in the count.
                    ++Messages;
                    socket->write("250 OK\r\n");
                    continue;
                }
                const qsizetype end = buffer->indexOf("\r\n");
                if (end < 0)
                    return;
                // SMTP commands are not case-sensitive, so the line is compared in capitals.
                const QByteArray line = buffer->left(end).toUpper();
                buffer->remove(0, end + 2);
                // The hyphen after 250 says another line of the reply follows. Neither a login nor
                // encryption is offered.
                if (line.startsWith("EHLO") || line.startsWith("HELO"))
                    socket->write("250-sink\r\n250 8BITMIME\r\n");
                else if (line.startsWith("DATA")) {
                    *inData = true;
                    // From here on the bytes belong to the message, up to the line with a single
                    // dot.
                    socket->write("354 go on\r\n");
                } else if (line.startsWith("QUIT")) {
                    socket->write("221 bye\r\n");
                    // Closes only after the pending reply has been written.
                    socket->disconnectFromHost();
                    return;
                } else
                    socket->write("250 OK\r\n");
            }
        });
        // The socket is a child of the server and would otherwise stay until the server goes, one
        // for each connection made.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // In SMTP the server speaks first; a client waits for this greeting before its EHLO.
        socket->write("220 sink\r\n");
    }
};

// What a statement needs of one patient; FirstAccounts fills it with trimmed text.
struct TAccount
{
    QString Code, Name, Address;
};

// Reads in the order of the CODE index, so the quarter run uses the first accounts of the full
// run. A practice with fewer patients gives a shorter list, which is why main goes by the list's
// size and not by the count it asked for.
QList<TAccount> FirstAccounts(TFileForm &form, int count)
{
    // A table object of its own, so the walk does not go through the form's Patient table.
    TTable patients;
    CloneTableSettings(patients, *form.Patient);
    patients.SetIndexName(QStringLiteral("CODE"));
    patients.Open();
    QList<TAccount> accounts;
    for (patients.First(); !patients.Eof() && accounts.size() < count; patients.Next()) {
        const QString code = patients.FieldByName(QStringLiteral("CODE")).AsString().trimmed();
        QString address = patients.FieldByName(QStringLiteral("EMAIL")).AsString().trimmed();
        // A patient without an address gets one made from the lower-cased code, so no account is
        // left out for want of it.
        if (address.isEmpty())
            address = code.toLower() + QStringLiteral("@bench.test");
        accounts.append({code,
                         patients.FieldByName(QStringLiteral("FIRSTNAME")).AsString().trimmed() + u' '
                             + patients.FieldByName(QStringLiteral("LASTNAME")).AsString().trimmed(),
                         address});
    }
    return accounts;
}

// A statement run's preview: each account's mark at the top of its first page, then one
// to three pages of lines.
TReportForm *StatementRun(const QList<TAccount> &accounts)
{
    TReportForm *form = nullptr;
    CreateLocalisedForm(form);
    form->Preview = true;
    form->NoPrinterDialog = true;
    form->FontName[0] = QStringLiteral("Arial");
    form->FontSize[0] = 9;
    form->FontCount = 1;
    // Shared by reference with the heading callback, which learns from them whose page it heads
    // and whether it is that account's first.
    qsizetype account = 0;
    int accountPage = 0;
    form->HeadingCallback = [&] {
        const TAccount &a = accounts.at(account);
        // The mark is set on the account's first page alone; later pages only raise the counter.
        // For a code shorter than four characters, right(4) gives the whole code.
        if (++accountPage == 1)
            form->AddEmailMark(QStringLiteral("P"), a.Code, a.Address, a.Code.right(4));
        form->PrintAt(36, 0, QStringLiteral("Statement of %1, %2").arg(a.Code, a.Name), 0, 0);
        form->NewLine();
    };
    if (!form->StartReport())
        return nullptr;
    for (account = 0; account < accounts.size(); ++account) {
        if (account > 0) {
            // Has to come before NewPage: the heading of the new page must find the counter at 0,
            // or the account would get no mark and its pages would run on under the one before.
            accountPage = 0;
            form->NewPage();
        }
        // Accounts take 1, 2, 3, 1, 2, 3 pages in turn, about two on average: 250 accounts make
        // 499 pages and 1000 make 1999.
        const int pages = 1 + int(account % 3);
        for (int page = 1; page <= pages; ++page) {
            // The first page is already open, from StartReport for the first account and from the
            // NewPage above for the others.
            if (page > 1)
                form->NewPage();
            for (int line = 1; line <= 30; ++line) {
                form->PrintAt(36, 0, QStringLiteral("Service line %1").arg(line), 0, 0);
                form->PrintAt(360, 72, QStringLiteral("%1.00").arg(line * 7), 2, 0);
                form->NewLine();
            }
        }
    }
    form->EndReport();
    // The callback refers to locals of this function, while the form lives on in the caller, so it
    // must not outlast the return.
    form->HeadingCallback = nullptr;
    return form;
}

} // namespace

// Starts the sink, points the practice's mail settings at it, then for each count times the
// program's mailing and after it the raw sends of as many messages. A location that cannot be
// read, no free port, a report that does not start or an engine error returns 1.
int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Times e-mailed statements against sending ready-made PDFs through the same client."));
    parser.addHelpOption();
    TLocationOptions locationOptions;
    locationOptions.AddTo(parser);
    const QCommandLineOption accountsOption(QStringLiteral("accounts"),
                                            QStringLiteral("Accounts in the largest run."),
                                            QStringLiteral("n"), QStringLiteral("1000"));
    parser.addOption(accountsOption);
    parser.process(app);

    QTextStream out(stdout);
    TPracticeLocation location;
    QString why;
    if (!locationOptions.Read(parser, location, why)) {
        out << why << Qt::endl;
        return 1;
    }
    out << RunHeading(location) << Qt::endl;
    QTemporaryDir folder;
    // Set before the practice starts, so that where the platform follows this variable, files kept
    // in the user's data folder go to the temporary one instead.
    qputenv("XDG_DATA_HOME", folder.filePath(QStringLiteral("data")).toUtf8());
    QThread sinkThread;
    TSinkServer sink;
    // The server's sockets must live on the thread that runs their events. The main thread blocks
    // while it sends the raw messages and could not answer them itself.
    sink.moveToThread(&sinkThread);
    sinkThread.start();
    // Declared after the thread and the sink, so on every way out it runs first: the thread has
    // stopped before either is destroyed.
    const auto stopSink = qScopeGuard([&] {
        sinkThread.quit();
        sinkThread.wait();
    });
    // The practice keeps the port in four digits.
    bool listening = false;
    // A server has to start listening on its own thread. The blocking call waits for that, so
    // listening can be read right after it; made from the sink's own thread it would deadlock.
    QMetaObject::invokeMethod(
        &sink,
        [&] {
            // Tries 2500, 2537, 2574 and so on, the last being 9974, and stops at the first free
            // port.
            for (quint16 port = 2500; port < 9999 && !listening; port += 37)
                listening = sink.listen(QHostAddress::LocalHost, port);
        },
        Qt::BlockingQueuedConnection);
    if (!listening) {
        out << "no local port for the mail sink" << Qt::endl;
        return 1;
    }
    try {
        TBenchHost host;
        auto form = StartPractice(location, host);
        CurrentEmployee = QStringLiteral("BENCH");
        TMessageRecorder messages;
        TDialogRecorder dialogs;
        // These settings are posted to the practice's own firm record and are not put back
        // afterwards.
        TTable &firm = *form->Firm;
        firm.Edit();
        firm.FieldByName(QStringLiteral("EMAIL_HOST")).SetAsString(QStringLiteral("127.0.0.1"));
        firm.FieldByName(QStringLiteral("EMAIL_PORT")).SetAsInteger(sink.serverPort());
        // An empty variant clears the password; the sink asks for none.
        firm.FieldByName(QStringLiteral("EMAIL_PW")).SetValue(QVariant());
        firm.FieldByName(QStringLiteral("EMAIL")).SetAsString(QStringLiteral("office@bench.test"));
        firm.FieldByName(QStringLiteral("ESTMT_SUB")).SetAsString(QStringLiteral("Your statement"));
        firm.FieldByName(QStringLiteral("ESTMT_BODY")).SetAsString(QStringLiteral("Dear patient,\r\nyour statement is attached."));
        firm.Post();
        SendStatementMail = MailStatementPdf;

        // The raw side's document: one statement-sized PDF written once.
        const QString readyMade = folder.filePath(QStringLiteral("statement.pdf"));
        {
            // The block ends the painter first and then the writer, so the file is complete before
            // it is attached to a mail. Its 60 lines match the average statement of two pages with
            // 30 lines each.
            QPdfWriter writer(readyMade);
            QPainter painter(&writer);
            for (int line = 1; line <= 60; ++line)
                painter.drawText(100, line * 150, QStringLiteral("Service line %1").arg(line));
        }
        // Read after the Post above, so the raw side uses the same host and port as the program's
        // side.
        const TMailSettings settings = PracticeMailSettings(firm);

        // At least 4, so that a quarter is at least one account; text that is no number counts as
        // 0 and gives 4 too. The default of 1000 makes runs of 250 and 1000.
        const int largest = qMax(4, parser.value(accountsOption).toInt());
        out << location.Engine << ": e-mailed statements" << Qt::endl;
        TRunTable table(out, QStringLiteral("run"), QStringLiteral("rows"));
        for (const int count : {largest / 4, largest}) {
            const QList<TAccount> accounts = FirstAccounts(*form, count);
            TReportForm *report = StatementRun(accounts);
            if (!report) {
                out << "the statement run did not start" << Qt::endl;
                return 1;
            }
            // The sink counts on through both sides and both runs, so each run takes the
            // difference: after a full first pass of 250 accounts the counter stands at 500.
            const int before = sink.Messages;
            int ran = 0;
            TSqlDriver &driver = form->Database()->Driver();
            driver.SetStatementTrace([&ran](const QString &, const TSqlParams &) { ++ran; });
            const auto started = BenchClock::now();
            // The run goes on as each statement's mail is answered; this is the event loop
            // it goes on in.
            report->EmailStatements();
            while (report->MailingStatements())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            const double program = MsSince(started);
            // Ends the counting before the raw side starts and before ran goes out of scope.
            driver.SetStatementTrace({});
            // Taken before the raw sends, which raise the same counter.
            const int sent = sink.Messages - before;
            report->close();
            // Deferred deletions are not carried out by processEvents outside a running event
            // loop, so they are forced here; one left by closing the report is then done before
            // the raw side is timed.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

            // The raw side sends one message at a time from this thread, each with the same
            // finished file, so it has no statement to draw or protect.
            const auto rawStarted = BenchClock::now();
            for (const TAccount &account : accounts)
                SendMail(settings, {account.Address,
                                    QStringLiteral("Your statement"),
                                    QStringLiteral("Dear patient,\r\nyour statement is attached."),
                                    {readyMade}});
            const double raw = MsSince(rawStarted);
            table.Line(QStringLiteral("%1 statements").arg(accounts.size()), program, raw, sent);
            out << "  the program's side ran " << ran << " SQL statements" << Qt::endl;
            // A shortfall is printed beside the timing and does not change the exit code.
            if (sent != accounts.size())
                out << "sent " << sent << " of " << accounts.size() << Qt::endl;
        }
    } catch (const EDatabaseError &error) {
        out << error.Message() << Qt::endl;
        return 1;
    }
    return 0;
}
