/*
 * Runs the practice's outgoing mail against a local SMTP server: single messages, statement PDFs,
 * the mail settings window and appointment reminders. The server process writes what it receives
 * to a log file, one JSON object a line, and the tests judge a send by that log as well as by the
 * result or message box the program gives. The practice, the form and the server are set up once
 * and shared, while the log is cleared before each test. Settings travel either directly as a
 * TMailSettings value or through the firm row, which keeps its values from one test to the next.
 */
#include "../data/practicefixture.h"
#include "../reports/reportfixture.h"

#include "data/engine/query.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "exchange/emailform.h"
#include "exchange/exchangecommands.h"
#include "exchange/mailform.h"
#include "exchange/mailpassword.h"
#include "exchange/remindermail.h"
#include "exchange/smtpmailer.h"
#include "framework/dateroutines.h"
#include "framework/messagerecorder.h"
#include "testpaths.h"

#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

namespace {

// A python that has the SMTP server module; empty when none has.
QString SinkPython()
{
    // The fixed path is tried before the one found through PATH; the first interpreter that can
    // import the module wins, and a probe that hangs counts as a failure after ten seconds.
    for (const QString &python : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        QProcess probe;
        probe.start(python, {"-c", "import aiosmtpd"});
        if (probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit &&
            probe.exitCode() == 0)
            return python;
    }
    return QString();
}

// The local mail server of these tests, with STARTTLS on a certificate they trust.
class TMailSink
{
public:
    // Returns false when Python, its module or openssl is lacking, which initTestCase turns into a
    // skip. The certificate has to exist before Up, because the server gets its path on the
    // command line.
    bool Start(const QString &folder)
    {
        m_folder = folder;
        m_python = SinkPython();
        if (m_python.isEmpty())
            return false;
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                  Path("key.pem"), "-out", Path("cert.pem"), "-days", "2",
                                  "-subj", "/CN=127.0.0.1", "-addext",
                                  "subjectAltName=IP:127.0.0.1"});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
            return false;
        SetMailCertificateFile(Path("cert.pem"));
        return Up();
    }

    // Starts the server and takes its port from the first line it prints, so that line also
    // signals that it has started. The port may differ after a restart: whoever calls Up again
    // must hand the new Port on to the firm row.
    bool Up()
    {
        m_process.start(m_python, {TestSourcePath("exchange/smtpsink.py"), Path("cert.pem"),
                                   Path("key.pem"), Path("log.jsonl")});
        if (!m_process.waitForReadyRead(20000))
            return false;
        Port = m_process.readLine().trimmed().toInt();
        return Port > 0;
    }

    void Down()
    {
        // Closing the server's standard input asks it to end; it is killed if it has not done so
        // within ten seconds. The second wait covers the killed case, so the same QProcess can be
        // started again by Up.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished();
    }

    ~TMailSink()
    {
        if (m_process.state() != QProcess::NotRunning)
            Down();
        SetMailCertificateFile(QString());
    }

    // Reads the file afresh on each call and returns the entries of one kind in the order they
    // were logged. A file that does not exist gives an empty list, which is what makes counts of
    // zero work right after Clear.
    QList<QJsonObject> Log(const QString &kind) const
    {
        QFile file(Path("log.jsonl"));
        QList<QJsonObject> entries;
        if (!file.open(QIODevice::ReadOnly))
            return entries;
        // The newline after the last entry leaves an empty piece in the split, which is skipped.
        for (const QByteArray &line : file.readAll().split('\n'))
            if (!line.isEmpty()) {
                const QJsonObject entry = QJsonDocument::fromJson(line).object();
                if (entry["kind"].toString() == kind)
                    entries << entry;
            }
        return entries;
    }

    void Clear() const { QFile::remove(Path("log.jsonl")); }

    // The last message as Python's email module reads it: subject, from, to, body and the
    // attachments' names and bytes (base64) in order.
    QJsonObject ParsedLast() const
    {
        // Parsing with Python's own library keeps the check independent of the code that composed
        // the message. With -c the log path is sys.argv[1], and index -1 picks the newest message.
        // If none was logged the script fails, prints no JSON, and the result is an empty object
        // whose fields compare as empty.
        QProcess python;
        python.start(m_python, {"-c",
                                "import email,json,sys,base64\n"
                                "lines=[json.loads(l) for l in open(sys.argv[1])]\n"
                                "m=email.message_from_string([l for l in lines if "
                                "l['kind']=='message'][-1]['data'])\n"
                                "parts=[p for p in m.walk() if p.get_filename()]\n"
                                "body=[p for p in m.walk() if p.get_content_type()=='text/plain']"
                                "[0].get_payload(decode=True).decode()\n"
                                "print(json.dumps({'subject':m['Subject'],'from':m['From'],"
                                "'to':m['To'],'body':body,'names':[p.get_filename() for p in parts],"
                                "'encodings':[p['Content-Transfer-Encoding'] for p in parts],"
                                "'data':[base64.b64encode(p.get_payload(decode=True)).decode() "
                                "for p in parts]}))",
                                Path("log.jsonl")});
        python.waitForFinished(20000);
        return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    }

    // Zero until Up has read a port from the server.
    int Port = 0;

private:
    QString Path(const QString &name) const { return m_folder + u'/' + name; }

    QString m_folder;
    QString m_python;
    QProcess m_process;
};

int ClosedPort()
{
    // Listening without a port number lets the system choose a free one. The number is taken while
    // the socket is open, and after the return nobody listens there, so a connection is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort(); // closed again when probe goes
}

// The members are released explicitly in cleanupTestCase. Helpers without an own slot section are
// called by the tests; below them Qt Test runs the slots that return nothing and take no
// parameters.
class TstMail : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;
    // Holds the server's key, certificate and log as well as the attachments the tests write; it
    // is removed with the test object.
    QTemporaryDir m_files;
    std::unique_ptr<TMailSink> m_sink;

    // Reads the server's port at the time of the call, so a value fetched after a restart is
    // current. With no password given, the message is expected to go without authentication.
    TMailSettings Settings(const QString &password = QString()) const
    {
        return {"127.0.0.1", m_sink->Port, "frontdesk", password, "office@clinic.test",
                "Main Street Clinic"};
    }

    // Writes only the fields named; the others keep what an earlier test stored. A test that
    // depends on the host, password or sender therefore sets them all first, and later changes
    // just the port.
    void SetFirm(const QVariantMap &values)
    {
        TTable &firm = *m_form->Firm;
        firm.Edit();
        for (auto it = values.begin(); it != values.end(); ++it)
            firm.FieldByName(it.key()).SetValue(it.value());
        firm.Post();
    }

    // Deletes through a cursor of its own, so the shared table's position is not used for the
    // walk. There is no Next in the loop: it relies on Delete leaving the cursor on the following
    // row, or at the end after the last.
    void Empty(TTable &shared)
    {
        TTable cursor;
        CloneTableSettings(cursor, shared);
        cursor.Open();
        cursor.First();
        while (!cursor.Eof())
            cursor.Delete();
    }

    // Copies the mail table's rows into plain maps through a separate cursor, so a test sees what
    // is stored at that moment. An invalid MAIL_DATE marks a message that has not been sent.
    QList<QVariantMap> MailRows()
    {
        TTable mail;
        CloneTableSettings(mail, *m_form->Mail);
        mail.Open();
        QList<QVariantMap> rows;
        for (mail.First(); !mail.Eof(); mail.Next())
            rows << QVariantMap{{"PATIENT", mail.FieldByName("PATIENT").AsString()},
                                {"ADDRESS", mail.FieldByName("ADDRESS").AsString()},
                                {"NAME", mail.FieldByName("NAME").AsString()},
                                {"MESSAGE", mail.FieldByName("MESSAGE").AsString()},
                                {"MAIL_DATE", mail.FieldByName("MAIL_DATE").AsDate()}};
        return rows;
    }

    // Clicks a send button as staff do: the click returns while the send is under way (the
    // button disabled, no event handled since), and the window finishes once it has ended.
    static void ClickSendAndWait(QPushButton *send)
    {
        bool eventsRan = false;
        // A zero timer fires the first time the event loop runs. If the click handler waited in a
        // loop of its own, the flag would already be set when mouseClick returns, and the check
        // below would fail.
        QTimer::singleShot(0, qApp, [&eventsRan] { eventsRan = true; });
        QTest::mouseClick(send, Qt::LeftButton);
        QVERIFY(!eventsRan);
        QVERIFY(!send->isEnabled());
        // This wait runs the event loop, which delivers the worker's answer; the button coming
        // back on is the sign that the whole send, or the whole batch, is over.
        QTRY_VERIFY_WITH_TIMEOUT(send->isEnabled(), 60000);
    }

private slots:
    // The practice has to be open before the form, and the server comes last. A skip raised here
    // skips the tests of the class, not just this function.
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
        m_sink = std::make_unique<TMailSink>();
        if (!m_sink->Start(m_files.path()))
            QSKIP("no local SMTP server (python3-aiosmtpd and openssl are needed)");
    }

    // Taken down in the reverse order of setting up: the form uses the fixture's practice, so it
    // has to go before it.
    void cleanupTestCase()
    {
        m_sink.reset();
        m_form.reset();
        m_fixture.reset();
    }

    // Qt Test calls this before each test function and before each data row, so log counts start
    // from zero.
    void init() { m_sink->Clear(); }

    void plainMessageWithoutPassword()
    {
        const TMailResult result = SendMail(Settings(), {"a@x.test, b@x.test", "Hi", "Line 1\nLine 2", {}});
        QVERIFY2(result.Sent, qPrintable(result.Error));
        // No stored or given password means no login attempt at all, not a login with an empty
        // password.
        QCOMPARE(m_sink->Log("auth").size(), 0);
        const QList<QJsonObject> messages = m_sink->Log("message");
        QCOMPARE(messages.size(), 1);
        // One comma-separated string becomes two envelope recipients on a single message.
        QCOMPARE(messages[0]["to"].toArray().size(), 2);
        // Bare newlines in the text arrive as CR LF, and the body is closed with a line break of
        // its own.
        QCOMPARE(m_sink->ParsedLast()["body"].toString(), "Line 1\r\nLine 2\r\n");
    }

    void passwordSendsOverTlsAndAttachmentsInOrder()
    {
        const char firstBytes[] = "first\x00\x01\xff bytes";
        // The length is given because the data holds a zero byte: built from the pointer alone,
        // the array would stop after "first". Subtracting one drops the literal's terminator,
        // leaving 14 bytes.
        const QByteArray first(firstBytes, sizeof firstBytes - 1);
        // These 5000 bytes make 6668 base64 characters, too many for one mail line, so the round
        // trip covers an attachment whose text spans several lines.
        const QByteArray second(5000, 'z');
        for (const auto &[name, bytes] : {std::pair{"one.bin", first}, {"two.txt", second}}) {
            // Each file is closed when its object goes at the end of the round, so the bytes are
            // on disk before SendMail reads them.
            QFile file(m_files.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        const TMailResult result =
            SendMail(Settings("MyPass9"),
                     {"c@x.test", "Files", "See attached",
                      {m_files.filePath("one.bin"), m_files.filePath("two.txt")}});
        QVERIFY2(result.Sent, qPrintable(result.Error));
        const QList<QJsonObject> auth = m_sink->Log("auth");
        QCOMPARE(auth.size(), 1);
        QCOMPARE(auth[0]["password"].toString(), "MyPass9");
        // The log notes whether the connection was encrypted when the login came; a password must
        // not go out before STARTTLS.
        QVERIFY(auth[0]["tls"].toBool());
        const QJsonObject parsed = m_sink->ParsedLast();
        QCOMPARE(parsed["names"].toArray(), (QJsonArray{"one.bin", "two.txt"}));
        QCOMPARE(parsed["encodings"].toArray(), (QJsonArray{"base64", "base64"}));
        // The bytes were put in base64 once more by ParsedLast to pass through JSON, so decoding
        // here gives the attachment itself.
        QCOMPARE(QByteArray::fromBase64(parsed["data"].toArray()[0].toString().toLatin1()), first);
        QCOMPARE(QByteArray::fromBase64(parsed["data"].toArray()[1].toString().toLatin1()), second);
    }

    void closedPortIsAConnectionError()
    {
        TMailSettings settings = Settings();
        settings.Port = ClosedPort();
        QObject receiver;
        std::optional<TMailResult> answer;
        SendMailInBackground(settings, {"a@x.test", "", "", {}}, &receiver,
                             [&answer](const TMailResult &result) { answer = result; });
        // Still empty straight after the call: the answer is handed over by the event loop, which
        // runs first in the wait below.
        QVERIFY(!answer);
        QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 60000);
        const TMailResult result = *answer;
        QVERIFY(!result.Sent);
        QVERIFY2(result.Error.startsWith("Error connecting to mail server\r\n"),
                 qPrintable(result.Error));
        // Something must follow the fixed first line, so that the reader also learns the cause.
        QVERIFY(result.Error.size() > QString("Error connecting to mail server\r\n").size());
    }

    // A control character in an address would end the SMTP command and add a recipient; in
    // a header it would start a header of its own. The message is refused before the
    // server is reached, naming the value.
    void controlCharactersRefuseTheMessage_data()
    {
        QTest::addColumn<QString>("recipients");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("fromAddress");
        QTest::addColumn<QString>("fromName");
        QTest::addColumn<QString>("error");
        const QString from = "office@clinic.test";
        const QString name = "Main Street Clinic";
        // Builds the expected refusal for a recipient. The value is shown with its control
        // characters spelled out: CR, LF, TAB and DEL by name, others as two hexadecimal digits,
        // so byte 0x1B appears as <1B> and a zero as <00>.
        const auto address = [](const QString &shown) {
            return "The e-mail address \"" + shown + "\" holds a control character. "
                   "Nothing was sent.";
        };
        QTest::newRow("CR LF adds a recipient")
            << "a@x.test\r\nRCPT TO:<b@y.test>" << "Hi" << from << name
            << address("a@x.test<CR><LF>RCPT TO:<b@y.test>");
        QTest::newRow("LF alone") << "a@x.test\nRCPT TO:<b@y.test>" << "Hi" << from << name
                                  << address("a@x.test<LF>RCPT TO:<b@y.test>");
        QTest::newRow("CR alone") << "a@x.test\rb@y.test" << "Hi" << from << name
                                  << address("a@x.test<CR>b@y.test");
        // Only the faulty address of the list is named, yet the sound one before it gets nothing
        // either: the refusal is for the whole message.
        QTest::newRow("second of two") << "ok@x.test, b@x.test\r\nBcc: c@x.test" << "Hi"
                                       << from << name << address("b@x.test<CR><LF>Bcc: c@x.test");
        // A trailing line break is refused as well, not quietly trimmed away.
        QTest::newRow("line break at the end") << "a@x.test\r\n" << "Hi" << from << name
                                               << address("a@x.test<CR><LF>");
        QTest::newRow("tab") << "a\t@x.test" << "Hi" << from << name << address("a<TAB>@x.test");
        // The zero is added as a QChar because a string literal would be cut off at it.
        QTest::newRow("NUL") << QString("a@x.test") + QChar(0) + "b" << "Hi" << from << name
                             << address("a@x.test<00>b");
        QTest::newRow("escape") << "a\x1b@x.test" << "Hi" << from << name
                                << address("a<1B>@x.test");
        QTest::newRow("DEL") << "a@x.test\x7f" << "Hi" << from << name
                             << address("a@x.test<DEL>");
        QTest::newRow("sender address")
            << "a@x.test" << "Hi" << "office@clinic.test\r\nRCPT TO:<c@x.test>" << name
            << "The sender's e-mail address \"office@clinic.test<CR><LF>RCPT TO:<c@x.test>\" "
               "holds a control character. Nothing was sent.";
        QTest::newRow("sender name")
            << "a@x.test" << "Hi" << from << "Clinic\r\nBcc: c@x.test"
            << "The sender's name \"Clinic<CR><LF>Bcc: c@x.test\" holds a control character. "
               "Nothing was sent.";
        QTest::newRow("subject")
            << "a@x.test" << "Hi\r\nBcc: c@x.test" << from << name
            << "The subject \"Hi<CR><LF>Bcc: c@x.test\" holds a control character. "
               "Nothing was sent.";
    }

    void controlCharactersRefuseTheMessage()
    {
        QFETCH(QString, recipients);
        QFETCH(QString, subject);
        QFETCH(QString, fromAddress);
        QFETCH(QString, fromName);
        QFETCH(QString, error);
        TMailSettings settings = Settings();
        settings.FromAddress = fromAddress;
        settings.FromName = fromName;
        const TMailResult result = SendMail(settings, {recipients, subject, "Body", {}});
        QVERIFY(!result.Sent);
        QCOMPARE(result.Error, error);
        QCOMPARE(m_sink->Log("message").size(), 0);
        // The two entry points refuse differently: SendMail returns an unsent result with the
        // text, while ComposeMail throws. A caller that composes a message itself has to expect
        // the exception.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 ComposeMail(settings, {recipients, subject, "Body", {}}));
    }

    // SendStatementPdf as the statement run calls it: it returns at once (no answer yet for
    // a message that goes out), and the answer comes from the event loop.
    static TMailResult StatementPdf(const QString &address, const QString &subject,
                                    const QStringList &body, const QString &pdf)
    {
        // Makes the background call look like a plain one to the tests. Though it stands among the
        // slots, Qt Test does not run it as a test, since it takes parameters and returns a value.
        QObject receiver;
        std::optional<TMailResult> answer;
        SendStatementPdf(address, subject, body, pdf, &receiver,
                         [&answer](const TMailResult &result) { answer = result; });
        // An answer at this point would mean the caller was blocked or called back from inside its
        // own call. That holds for a refused address too; only an empty address may be answered at
        // once.
        if (!address.isEmpty() && answer)
            return {false, QStringLiteral("answered before the send")};
        if (!QTest::qWaitFor([&answer] { return answer.has_value(); }, 60000))
            return {false, QStringLiteral("no answer")};
        return *answer;
    }

    void statementPdfThroughThePracticeServer()
    {
        SetFirm({{"EMAIL_HOST", "127.0.0.1"}, {"EMAIL_PORT", m_sink->Port}, {"EMAIL_PW", QVariant()},
                 {"EMAIL", "office@clinic.test"}, {"NAME", "Main Street Clinic"}});
        const QString pdf = m_files.filePath("statement.pdf");
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4 statement");
        // Closed before sending, so that the attachment is complete on disk.
        file.close();
        TMessageRecorder messages;
        const TMailResult sent =
            StatementPdf("p@x.test", "Your statement", {"Dear patient,", "see attached."}, pdf);
        QVERIFY2(sent.Sent, qPrintable(sent.Error));
        // The statement run does its own reporting, so no message box may appear from here, on
        // success or on failure.
        QCOMPARE(messages.Count(), 0);
        const QJsonObject parsed = m_sink->ParsedLast();
        QCOMPARE(parsed["subject"].toString(), "Your statement");
        QCOMPARE(parsed["body"].toString().trimmed(), "Dear patient,\r\nsee attached.");
        QCOMPARE(parsed["names"].toArray(), (QJsonArray{"statement.pdf"}));
        QVERIFY(parsed["from"].toString().contains("office@clinic.test"));
        // An empty address is told apart from a failure by its empty error text: not sent, but
        // nothing to report.
        const TMailResult noAddress = StatementPdf("", "Your statement", {}, pdf);
        QVERIFY(!noAddress.Sent); // no address, nothing sent
        QVERIFY(noAddress.Error.isEmpty());
        QCOMPARE(m_sink->Log("message").size(), 1);

        // A stored address with a line break in it is refused for the statement, nothing
        // sent; the refusal is returned for the statement run to show, never shown here.
        const TMailResult refused =
            StatementPdf("p@x.test\r\nRCPT TO:<q@y.test>", "Your statement", {}, pdf);
        QVERIFY(!refused.Sent);
        QCOMPARE(m_sink->Log("message").size(), 1);
        QCOMPARE(refused.Error,
                 "The e-mail address \"p@x.test<CR><LF>RCPT TO:<q@y.test>\" holds a control "
                 "character. Nothing was sent.");

        // A refused connection is reported for the statement and counts as not sent.
        // The practice keeps the port in four digits: port 1 has no server on this host.
        SetFirm({{"EMAIL_PORT", 1}});
        const TMailResult unconnected = StatementPdf("p@x.test", "Your statement", {}, pdf);
        QVERIFY(!unconnected.Sent);
        QVERIFY2(unconnected.Error.startsWith("Error connecting to mail server\r\n"),
                 qPrintable(unconnected.Error));
        QCOMPARE(messages.Count(), 0);
    }

    // A preview of a statement run of one-page statements, one per address, offering
    // "Email Statements..." as the statement window's runs do.
    static TReportForm *StatementPreview(const QStringList &addresses)
    {
        TReportForm *form = NewTestReportForm(true);
        // Set before StartReport, so the report knows from its first page that it is a run of
        // statements.
        form->EStatementRun = true;
        qsizetype account = 0;
        // Marks the page being started with the account it belongs to. It reads the counter
        // through a reference, so it sees whichever account the loop below has reached.
        form->HeadingCallback = [form, &addresses, &account] {
            form->AddEmailMark(QStringLiteral("P"), QStringLiteral("ACC%1").arg(account + 1),
                               addresses.at(account), QString());
        };
        if (!form->StartReport())
            return nullptr;
        // The counter moves on before NewPage is called, so the heading of the second page records
        // ACC2 with the second address. The first account starts no page, as the report has just
        // begun one.
        for (; account < addresses.size(); ++account) {
            if (account > 0)
                form->NewPage();
            form->PrintAt(36, 0, QStringLiteral("Statement %1").arg(account + 1), 0, 0);
            form->NewLine();
        }
        form->EndReport();
        // The callback refers to this function's counter and parameter, which are gone after the
        // return; a heading printed later would read dead memory.
        form->HeadingCallback = nullptr;
        return form;
    }

    // "Email Statements..." clicked as staff do, through the practice's mail server: the
    // click returns with the first statement on its way, the progress shown and the preview's
    // buttons off; each statement goes once, one refused on the way is reported and the run
    // goes on; the results list what went. Closing the preview meanwhile stops the run after
    // the statement on its way, and the preview closes once it has been answered.
    void statementsMailedFromThePreview()
    {
        SetFirm({{"EMAIL_HOST", "127.0.0.1"},
                 {"EMAIL_PORT", m_sink->Port},
                 {"EMAIL_PW", QVariant()},
                 {"EMAIL", "office@clinic.test"},
                 {"NAME", "Main Street Clinic"},
                 {"ESTMT_SUB", "Your statement"}});
        SendStatementMail = MailStatementPdf;
        // Unhooks the sender on each way out, including the early return of a failed check, so
        // later tests do not find it still set.
        const auto unset = qScopeGuard([] { SendStatementMail = nullptr; });
        TMessageRecorder messages;
        QString count, lines;
        TDialogRecorder dialogs;
        // The results window is closed by this answer as soon as it opens, so its texts are copied
        // here. The cast relies on it being the one kind of dialog the recorder meets in this
        // test.
        dialogs.AnswerEvery([&count, &lines](QDialog &dialog) {
            auto &results = static_cast<TEmailResultForm &>(dialog);
            count = results.LabelCount->text();
            lines = results.Memo1->toPlainText();
            return 0;
        });
        // Lists the envelope recipients in the order the server received them, which also shows a
        // statement that went twice.
        const auto sentTo = [this] {
            QStringList addresses;
            for (const QJsonObject &message : m_sink->Log("message"))
                for (const QJsonValue &to : message["to"].toArray())
                    addresses << to.toString();
            return addresses;
        };

        // The preview deletes itself after closing; the QPointer turns null then, which the test
        // uses to see that it has gone. The third address holds a tab and must be refused on the
        // way.
        QPointer<TReportForm> form =
            StatementPreview({"a@x.test", "b@x.test", "c\t@x.test", "d@x.test"});
        QVERIFY(form);
        auto *send = form->findChild<QPushButton *>(QStringLiteral("BitBtnEmailStatements"));
        QVERIFY(send && send->isVisible());
        QTest::mouseClick(send, Qt::LeftButton);
        QVERIFY(form->MailingStatements());
        QVERIFY(!send->isEnabled());
        // Also a QPointer, because the progress window may either be hidden or already deleted
        // when the run ends.
        const QPointer<QDialog> progress =
            form->findChild<QDialog *>(QStringLiteral("ReportProcessForm"));
        QVERIFY(progress && progress->isVisible());
        QCOMPARE(progress->findChild<QLabel *>(QStringLiteral("Label1"))->text(),
                 QStringLiteral("Sending statement 1 of 4"));
        QVERIFY(QTest::qWaitFor([&] { return !form->MailingStatements(); }, 120000));
        // Three of four: the refused third statement is missing from the count, the list and the
        // server's log, and the fourth still went.
        QCOMPARE(count, QStringLiteral("3"));
        QCOMPARE(lines, QStringLiteral("P ACC1 a@x.test\nP ACC2 b@x.test\nP ACC4 d@x.test"));
        QCOMPARE(sentTo(), (QStringList{"a@x.test", "b@x.test", "d@x.test"}));
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, "The e-mail address \"c<TAB>@x.test\" holds a control "
                                       "character. Nothing was sent.");
        QVERIFY(send->isEnabled());
        QVERIFY(!progress || !progress->isVisible());
        form->close();
        // Deferred deletions wait for an event loop that the test function does not return to
        // here, so they are carried out by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!form);

        m_sink->Clear();
        count.clear();
        form = StatementPreview({"a@x.test", "b@x.test", "d@x.test"});
        QVERIFY(form);
        // Clicked and closed with no event handled in between, so the close meets the first
        // statement on its way.
        form->findChild<QPushButton *>(QStringLiteral("BitBtnEmailStatements"))->click();
        form->close();
        // The close request is remembered, not obeyed at once: the window has to outlive the
        // answer it is waiting for.
        QVERIFY(form && form->isVisible());
        QVERIFY(QTest::qWaitFor([&] { return !form; }, 120000));
        // Only the first of three statements went, and the results are still shown before the
        // preview closes.
        QCOMPARE(count, QStringLiteral("1"));
        QCOMPARE(sentTo(), QStringList{"a@x.test"});
    }

    void settingsWindowKeepsThePasswordSealed()
    {
        SetFirm({{"EMAIL_PORT", 0}, {"EMAIL_HOST", "127.0.0.1"}, {"EMAIL_PW", QVariant()},
                 {"EMAIL", "office@clinic.test"}, {"NAME", "Main Street Clinic"}});
        TMessageRecorder messages;
        {
            TMailForm form;
            form.SettingsOnly = true;
            form.FormSetup();
            form.show();
            // A stored port of zero is replaced by 25 when the window is set up.
            QCOMPARE(form.DBEditPort->text(), "25");
            QTest::keyClicks(form.MaskEditPass1, "MyPass9");
            QTest::keyClicks(form.MaskEditPass2, "MyPass8");
            QTest::mouseClick(form.Button1, Qt::LeftButton);
            QCOMPARE(messages.Last().text, "Verified password does not match main password.");
            form.close();
        }
        m_form->Firm->Refresh();
        // The default port has reached the firm row even though the passwords differed, while the
        // password field stayed empty.
        QCOMPARE(m_form->Firm->FieldByName("EMAIL_PORT").AsInteger(), 25);
        QVERIFY(m_form->Firm->FieldByName("EMAIL_PW").AsString().isEmpty());

        {
            TMailForm form;
            form.FormSetup();
            form.show();
            // Emptied first, as typed keys would otherwise be added to the 25 already shown.
            form.DBEditPort->clear();
            QTest::keyClicks(form.DBEditPort, QString::number(m_sink->Port));
            QTest::keyClicks(form.MaskEditPass1, "MyPass9");
            QTest::keyClicks(form.MaskEditPass2, "MyPass9");
            QTest::mouseClick(form.Button1, Qt::LeftButton);
            QCOMPARE(messages.Last().text, "Connection settings saved");
            form.close();
        }
        m_form->Firm->Refresh();
        // Goes through each field of the row rather than EMAIL_PW alone, so the password would be
        // found wherever in the row it was written.
        for (int i = 0; i < m_form->Firm->FieldCount(); ++i)
            QVERIFY(!m_form->Firm->Fields(i).AsString().contains("MyPass9"));
        // The firm row carries only a mark that a password exists; the password itself comes back
        // through StoredMailPassword.
        QCOMPARE(m_form->Firm->FieldByName("EMAIL_PW").AsString(), MailPasswordMark);
        QCOMPARE(StoredMailPassword(), "MyPass9");

        // A fresh window in which no password is typed, so the login seen by the server must come
        // from the stored one.
        TMailForm form;
        form.FormSetup();
        form.show();
        form.EditAddress->setText("d@x.test");
        messages.Clear();
        ClickSendAndWait(form.BitBtn1);
        QCOMPARE(messages.Count(), 0);
        // value(0) gives an empty object if there was no login, so the comparison fails instead of
        // reading past the list.
        QCOMPARE(m_sink->Log("auth").value(0)["password"].toString(), "MyPass9");
        form.close();
    }

    // A send's failure is told once it has ended; a window closed while its message is on the
    // way hears nothing and the message goes all the same.
    void sendEndsOnTheWindowOrNowhere()
    {
        // Nothing listens on port 1 here: the port field holds four digits only.
        SetFirm({{"EMAIL_PORT", 1}, {"EMAIL_HOST", "127.0.0.1"}, {"EMAIL_PW", QVariant()},
                 {"EMAIL", "office@clinic.test"}, {"NAME", "Main Street Clinic"}});
        TMessageRecorder messages;
        {
            TMailForm form;
            form.FormSetup();
            form.show();
            form.EditAddress->setText("d@x.test");
            ClickSendAndWait(form.BitBtn1);
            QCOMPARE(messages.Count(), 1);
            QVERIFY(messages.Last().text.startsWith("Error connecting to mail server\r\n"));
            form.close();
        }
        SetFirm({{"EMAIL_PORT", m_sink->Port}});
        m_sink->Clear();
        messages.Clear();
        // Created on the heap because the test destroys it in the middle of a send.
        auto *form = new TMailForm;
        form->FormSetup();
        form->show();
        form->EditAddress->setText("gone@x.test");
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
        QVERIFY(!form->BitBtn1->isEnabled());
        // The worker must hold its own copy of what it needs and must not call back into the
        // window: the message still arrives at the server, and no message box follows.
        delete form;
        QTRY_COMPARE_WITH_TIMEOUT(m_sink->Log("message").size(), 1, 60000);
        QTest::qWait(50); // the worker's answer, to nobody
        QCOMPARE(messages.Count(), 0);
    }

    // The batch sends its rows one after another: Send returns before the first answer,
    // each message starts only once the one before has been answered, a second Send is
    // refused meanwhile, and a failed row stays unsent.
    void reminderBatchSendsOneAtATime()
    {
        Empty(*m_form->Mail);
        for (const char *address : {"a@x.test", "b@x.test", "c@x.test"})
            AddThroughOwnCursor(*m_form->Mail, {{"PATIENT", "P"}, {"ADDRESS", address},
                                                {"DATE", QDate(2026, 3, 10)}, {"MESSAGE", "Hi"}});
        // Fixes today's date for the program, so the test does not depend on the day it runs.
        SetDateClock([] { return QDate(2026, 3, 1); });
        TReminderMail reminders;
        QStringList started;
        QList<TMailDone> waiting;
        // Replaces the real sender: nothing goes to the server, and each completion callback is
        // kept so that the test decides when and how a message is answered.
        reminders.Sender = [&](const TMailSettings &, const TMailMessage &message, TMailDone done) {
            started << message.Recipients;
            waiting << std::move(done);
        };
        QStringList failures;
        reminders.Failed = [&failures](const QString &error) { failures << error; };
        int finished = -1;
        reminders.Finished = [&finished](int sent) { finished = sent; };
        QVERIFY(reminders.Send(Settings()));
        QCOMPARE(started, QStringList{"a@x.test"});
        // Refused while a batch is under way, and without starting anything: the list of started
        // messages still has one entry.
        QVERIFY(!reminders.Send(Settings()));
        QCOMPARE(started.size(), 1);
        // The callback is taken out of the list before it is called, because calling it starts the
        // next message, which appends to the same list.
        waiting.takeFirst()({true, QString()});
        QCOMPARE(started, (QStringList{"a@x.test", "b@x.test"}));
        waiting.takeFirst()({false, "Unknown error sending e-mail"});
        QCOMPARE(failures, QStringList{"Unknown error sending e-mail"});
        // A failure is reported at once but does not end the batch: the third message is under way
        // and Finished has not been called.
        QCOMPARE(finished, -1);
        waiting.takeFirst()({true, QString()});
        // Finished counts the messages that went, not the rows tried: two of three.
        QCOMPARE(finished, 2);
        QVERIFY(!reminders.Sending());
        QStringList sent;
        for (const QVariantMap &row : MailRows())
            if (row["MAIL_DATE"].toDate().isValid())
                sent << row["ADDRESS"].toString();
        QCOMPARE(sent.size(), 2);
        QVERIFY(!sent.contains("b@x.test"));
        // Puts the normal clock back for the tests that follow.
        SetDateClock({});
    }

    void mailDateZoneIsAnOffset_data()
    {
        QTest::addColumn<int>("offset"); // seconds east of UTC
        QTest::addColumn<QString>("written");
        // The offset is written as hours and minutes: 19800 seconds are five and a half hours,
        // +0530, and -28800 are eight hours west, -0800. UTC is +0000, not a zone name.
        QTest::newRow("UTC") << 0 << "Tue, 10 Mar 2026 14:05:09 +0000";
        QTest::newRow("half hours east") << 19800 << "Tue, 10 Mar 2026 14:05:09 +0530";
        QTest::newRow("west") << -28800 << "Tue, 10 Mar 2026 14:05:09 -0800";
    }
    void mailDateZoneIsAnOffset()
    {
        QFETCH(int, offset);
        QFETCH(QString, written);
        // The clock time is given in the offset's own zone, so 14:05:09 must appear unchanged in
        // each row.
        const QDateTime when(QDate(2026, 3, 10), QTime(14, 5, 9), Qt::OffsetFromUTC, offset);
        QCOMPARE(MailDateText(when), written);
    }

    // Every message carries a Message-ID of its own, on the sender's domain, and a Date whose
    // zone is digits.
    void messageHeaders()
    {
        const auto headers = [this](const QString &from) {
            TMailSettings settings = Settings();
            settings.FromAddress = from;
            QHash<QByteArray, QByteArray> found;
            const QByteArray mail = ComposeMail(settings, {"a@x.test", "Hi", "Body", {}});
            // Headers end at the first empty line. Splitting at LF leaves a CR on each line, which
            // trimmed() removes, and only the first colon separates name from value, so the times
            // in Date stay whole.
            for (const QByteArray &line : mail.left(mail.indexOf("\r\n\r\n")).split('\n')) {
                const qsizetype colon = line.indexOf(':');
                found.insert(line.left(colon), line.mid(colon + 1).trimmed());
            }
            return found;
        };
        const auto first = headers("office@clinic.test");
        const auto second = headers("office@clinic.test");
        // Thirty-six characters of hexadecimal digits and hyphens is the length of a UUID in text
        // form, followed by the domain of the sender's address.
        QVERIFY2(QRegularExpression("^<[0-9a-f-]{36}@clinic\\.test>$")
                     .match(QString::fromLatin1(first.value("Message-ID")))
                     .hasMatch(),
                 first.value("Message-ID").constData());
        QVERIFY(first.value("Message-ID") != second.value("Message-ID"));
        QVERIFY2(QRegularExpression(" [+-]\\d{4}$").match(QString::fromLatin1(first.value("Date"))).hasMatch(),
                 first.value("Date").constData());
        // A sender address without an @ has no domain to use, so a fixed one takes its place and
        // the header stays well formed.
        QVERIFY(headers("office").value("Message-ID").endsWith("@quillomar.invalid>"));
    }

    // "Clear Password" removes the stored password: nothing of it stays in the practice's
    // store, EMAIL_PW is empty and the next message goes without authentication.
    void clearingThePasswordStoresNothing()
    {
        SetFirm({{"EMAIL_PORT", m_sink->Port}, {"EMAIL_HOST", "127.0.0.1"}, {"EMAIL_PW", QVariant()},
                 {"EMAIL", "office@clinic.test"}, {"NAME", "Main Street Clinic"}});
        TMessageRecorder messages;
        TMailForm form;
        form.FormSetup();
        form.show();
        auto *clear = form.findChild<QPushButton *>("ButtonClearPassword");
        QVERIFY(clear);
        // With no password stored there is nothing to clear; the button comes on once one has been
        // saved and goes off again after clearing.
        QVERIFY(!clear->isEnabled());
        QTest::keyClicks(form.MaskEditPass1, "MyPass9");
        QTest::keyClicks(form.MaskEditPass2, "MyPass9");
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        QCOMPARE(StoredMailPassword(), "MyPass9");
        QVERIFY(clear->isEnabled());

        QTest::mouseClick(clear, Qt::LeftButton);
        QCOMPARE(messages.Last().text, "Connection settings saved");
        QVERIFY(!clear->isEnabled());
        m_form->Firm->Refresh();
        QVERIFY(m_form->Firm->FieldByName("EMAIL_PW").AsString().trimmed().isEmpty());
        QCOMPARE(StoredMailPassword(), QString());
        // Looks in the practice's password table directly: an empty answer from StoredMailPassword
        // alone would not show that the row is gone.
        TQuery store(m_form->Firm->Database());
        store.SetSQL(QStringLiteral("SELECT COUNT(*) FROM %1mpw")
                         .arg(TDatabase::SqlTableName(PracticeName)));
        store.Open();
        QCOMPARE(store.Fields(0).AsInteger(), 0);

        form.EditAddress->setText("d@x.test");
        messages.Clear();
        ClickSendAndWait(form.BitBtn1);
        QCOMPARE(messages.Count(), 0);
        // The message went, but without a login, so neither the window nor the store still
        // supplies the old password.
        QCOMPARE(m_sink->Log("auth").size(), 0);
        QCOMPARE(m_sink->Log("message").size(), 1);
        form.close();
    }

    void reminderMessages()
    {
        const QString heading = TReminderMail::DefaultHeading;
        const QString footer = TReminderMail::DefaultFooter;
        // The last argument decides whether the reason for the visit is included. With true it
        // stands indented by eight spaces between blank lines; with false the footer follows the
        // heading directly, with no break added between them.
        QCOMPARE(TReminderMail::Message("JOHN", heading, "Flu shot", footer, true),
                 "Dear JOHN:\n\n" + heading + "\n\n        Flu shot\n\n" + footer);
        QCOMPARE(TReminderMail::Message("JOHN", heading, "Flu shot", footer, false),
                 "Dear JOHN:\n\n" + heading + footer);
    }

    void processAndSendReminders()
    {
        // A heading of blanks counts as none, so the window is expected to show the default one,
        // while the custom footer is kept.
        SetFirm({{"EMAIL_HEAD", "  "}, {"EMAIL_FOOT", "Custom footer"}, {"EMAIL_PW", QVariant()},
                 {"EMAIL_HOST", "127.0.0.1"}, {"EMAIL_PORT", m_sink->Port},
                 {"EMAIL", "office@clinic.test"}, {"NAME", "Main Street Clinic"}});
        // The counts below are exact, so rows left by other tests have to go first.
        Empty(*m_form->Mail);
        Empty(*m_form->Recall);
        Empty(*m_form->Patient);
        AddThroughOwnCursor(*m_form->Patient, {{"CODE", "J1"}, {"FIRSTNAME", "JOHN"},
                                               {"LASTNAME", "DOE"}, {"SEND_EMAIL", true},
                                               {"EMAIL", "john@x.test"}});
        AddThroughOwnCursor(*m_form->Patient, {{"CODE", "N1"}, {"FIRSTNAME", "NO"},
                                               {"SEND_EMAIL", false}, {"EMAIL", "no@x.test"}});
        AddThroughOwnCursor(*m_form->Patient,
                            {{"CODE", "B1"}, {"FIRSTNAME", "BLANK"}, {"SEND_EMAIL", true}});
        const QDate day = QDate(2026, 3, 10);
        // Five recalls, of which two should become messages: J1 with DRA and with DRB. N1 does not
        // want e-mail, B1 has no address, and provider AAA sorts before the lower bound typed
        // below.
        for (const auto &[patient, provider, desc] :
             {std::tuple{"J1", "DRA", "Flu shot"}, {"J1", "DRB", "Check-up"},
              {"N1", "DRA", "x"}, {"B1", "DRA", "y"}, {"J1", "AAA", "out of range"}})
            AddThroughOwnCursor(*m_form->Recall, {{"PATIENT", patient}, {"EMPLOYEE", provider},
                                                  {"DESC", desc}, {"DATE", day}});
        SetDateClock([] { return QDate(2026, 3, 1); });

        TMessageRecorder messages;
        TEmailForm form;
        form.FormCreate();
        form.show();
        QCOMPARE(form.DBMemoHeading->toPlainText(), TReminderMail::DefaultHeading);
        QCOMPARE(form.DBMemoFooter->toPlainText(), "Custom footer");
        // Typed in small letters, yet it has to match the stored DRA. The upper bound is left
        // alone, so DRB is included as well.
        QTest::keyClicks(form.MaskEditProvider1, "dra");
        QTest::mouseClick(form.BitBtnOK, Qt::LeftButton);
        QCOMPARE(messages.Last().text, "2 new messages ready to send.");
        QList<QVariantMap> rows = MailRows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0]["NAME"].toString(), "DOE, JOHN");
        QCOMPARE(rows[0]["ADDRESS"].toString(), "john@x.test");
        QVERIFY(rows[0]["MESSAGE"].toString().startsWith(
            "Dear JOHN:\n\n" + TReminderMail::DefaultHeading + "\n\n        "));

        // The server down: each message reports its error once and stays unsent.
        m_sink->Down();
        messages.Clear();
        ClickSendAndWait(form.BitBtnSend);
        QCOMPARE(messages.Count(), 2);
        for (const TRecordedMessage &message : messages.Messages())
            QVERIFY(message.text.startsWith("Error connecting to mail server\r\n"));
        for (const QVariantMap &row : MailRows())
            QVERIFY(!row["MAIL_DATE"].toDate().isValid());

        QVERIFY(m_sink->Up());
        // The restarted server may listen on another port. The window reads the firm through a
        // table of its own, which must be refreshed before it sees the change.
        SetFirm({{"EMAIL_PORT", m_sink->Port}});
        form.TableFirm().Refresh();
        messages.Clear();
        ClickSendAndWait(form.BitBtnSend);
        QCOMPARE(messages.Count(), 0);
        // The failed messages are picked up by the second send and now carry the fixed date as
        // their day of sending.
        for (const QVariantMap &row : MailRows())
            QCOMPARE(row["MAIL_DATE"].toDate(), QDate(2026, 3, 1));
        // Two in all, so the failed attempt left no duplicates behind.
        QCOMPARE(m_sink->Log("message").size(), 2);
        const QJsonObject parsed = m_sink->ParsedLast();
        QCOMPARE(parsed["subject"].toString(), "Your next visit");
        QCOMPARE(parsed["from"].toString(), "\"Main Street Clinic\" <office@clinic.test>");
        QCOMPARE(parsed["to"].toString(), "john@x.test");

        // A password typed in the reminder window keeps its case.
        m_sink->Clear();
        QTest::keyClicks(form.MaskEditPass1, "MyPass9");
        QTest::keyClicks(form.MaskEditPass2, "MyPass9");
        // Called directly because keyClicks sends the keys without moving the focus away, so the
        // field is never left as it would be by hand.
        form.MaskEditPass2Exit();
        // The earlier rows already carry a sending date, so messages are prepared again before the
        // next send; otherwise the server would see no login to check.
        QTest::mouseClick(form.BitBtnOK, Qt::LeftButton);
        messages.Clear();
        ClickSendAndWait(form.BitBtnSend);
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(m_sink->Log("auth").value(0)["password"].toString(), "MyPass9");

        // The answer is queued before the call, since ClearAllMessages asks its question while it
        // runs.
        messages.Answer(mrYes);
        form.ClearAllMessages();
        QCOMPARE(messages.Last().text, "Delete all e-mail history?");
        QCOMPARE(MailRows().size(), 0);
        form.reject();
        SetDateClock({});
    }
};

} // namespace

QTEST_MAIN(TstMail)
#include "tst_mail.moc"
