#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// The practice's mail server settings, read from the practice record.
struct TMailSettings
{
    QString Host;
    int Port = 25;
    QString User;
    QString Password; // empty: no authentication
    QString FromAddress;
    QString FromName;
};

struct TMailMessage
{
    QString Recipients; // one text, addresses separated by commas
    QString Subject;
    QString Body;
    QStringList Attachments; // full file names, in the order they are attached
};

struct TMailResult
{
    bool Sent = false;
    // The text shown for a failure: MailRefusal's text for a message refused before any
    // connection; else "Error connecting to mail server" for a connection failure, else
    // "Unknown error sending e-mail", then CR LF and the client's own text.
    QString Error;
};

// Sends one message over its own SMTP connection; a message MailRefusal refuses is not
// sent and no connection is made. With a password the connection must be
// encrypted (STARTTLS, or TLS from the start on port 465) and the server's certificate is
// checked, so the credentials never travel in the clear; without one nothing is
// authenticated. Attachments go as base64 MIME parts.
TMailResult SendMail(const TMailSettings &settings, const TMailMessage &message);

// The answer of a message sent in the background.
using TMailDone = std::function<void(const TMailResult &result)>;

// SendMail on a worker thread; returns at once. done is called on the calling thread once the
// message has gone or failed, unless receiver is gone by then (a window closed meanwhile).
// The worker holds its own copies of the settings and the message, and the program waits
// for a send still under way as it quits.
void SendMailInBackground(const TMailSettings &settings, const TMailMessage &message,
                          QObject *receiver, TMailDone done);

// Why a message may not go out: an address (a recipient's or the sender's), the subject or
// the sender's name holds a control character, which in an address would end the SMTP
// command and add a recipient and in a header would start a header of its own. The text
// names the first such value, its control characters shown as <CR>, <LF> and the like;
// empty when the message may go.
QString MailRefusal(const TMailSettings &settings, const TMailMessage &message);

// The Date header's value for a moment: "Tue, 10 Mar 2026 14:05:09 +0100", the zone as
// its offset from UTC.
QString MailDateText(const QDateTime &when);

// The addresses of a recipient text: separated by commas, each trimmed, empty ones dropped.
QStringList MailRecipients(const QString &text);

// The message as it goes over the wire (headers and MIME body, CR LF line ends). Throws
// std::runtime_error for a message MailRefusal refuses.
QByteArray ComposeMail(const TMailSettings &settings, const TMailMessage &message);

// Certificates of authorities trusted besides the system's (a file of PEM certificates);
// for a practice whose server has its own authority, and for tests.
void SetMailCertificateFile(const QString &path);
