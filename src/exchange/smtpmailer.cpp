/*
 * Builds MIME mail and sends it over SMTP with libcurl. SendMail runs the whole path: MailRefusal
 * turns away control characters, ComposeMail makes the complete text in memory, and curl pulls
 * that text through ReadUpload while it talks to the server. Curl gets the sender and recipients
 * as separate options, so headers and SMTP commands must take the addresses from the settings and
 * message in the same way. SendMailInBackground runs the same path on a thread of its own and
 * hands the result to the receiver's thread. Sends share the certificate path, which a lock
 * guards, and the one-time start of curl.
 */
#include "exchange/smtpmailer.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QThread>
#include <QUuid>

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace {

// Read or changed only while CertificateLock is held, because sends on worker threads read it too.
QString &CertificateFile()
{
    static QString path;
    return path;
}

QMutex &CertificateLock()
{
    static QMutex lock;
    return lock;
}

// Tab counts as well, so a tab inside a subject is enough to have the message refused.
bool IsControl(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7F;
}

bool HasControl(const QString &text)
{
    return std::any_of(text.begin(), text.end(), IsControl);
}

// A refused value as the message shows it: every control character by name, so that the
// user sees where a line break hides in an address.
QString Shown(const QString &text)
{
    QString shown;
    for (QChar c : text) {
        // Controls without a name of their own show as two hex digits: character 27 gives 1B
        // between angle brackets.
        if (!IsControl(c))
            shown += c;
        else if (c == u'\r')
            shown += QStringLiteral("<CR>");
        else if (c == u'\n')
            shown += QStringLiteral("<LF>");
        else if (c == u'\t')
            shown += QStringLiteral("<TAB>");
        else if (c.unicode() == 0x7F)
            shown += QStringLiteral("<DEL>");
        else
            shown += QStringLiteral("<%1>").arg(c.unicode(), 2, 16, QChar(u'0')).toUpper();
    }
    // The controls are spelled out by now, so this takes off plain blanks and no line break is
    // lost from view.
    return shown.trimmed();
}

// Header text outside ASCII goes as an encoded word.
QByteArray HeaderText(const QString &text)
{
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() >= 32 && c.unicode() < 127;
    // Control characters fail the test too and get encoded. That matters for attachment names,
    // which MailRefusal does not look at: a line break in one cannot start a new header.
    if (ascii)
        return text.toLatin1();
    return "=?UTF-8?B?" + text.toUtf8().toBase64() + "?=";
}

// Cuts the base64 text into lines of 76 characters: 100 bytes encode to 136 characters, so one
// line of 76 and one of 60. The last line also ends in CR LF, which lets a MIME boundary follow
// directly.
QByteArray Base64Lines(const QByteArray &data)
{
    const QByteArray encoded = data.toBase64();
    QByteArray lines;
    for (qsizetype at = 0; at < encoded.size(); at += 76)
        lines += encoded.mid(at, 76) + "\r\n";
    return lines;
}

// Body lines end in CR LF whatever the memo held; a line that starts with a dot is sent as
// it is, curl doubles the dot.
QByteArray BodyText(const QString &body)
{
    QString text = body;
    // Existing CR LF pairs shrink to LF first; otherwise the join below would turn each of them
    // into CR CR LF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text.split(u'\n').join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

// The composed message and how many of its bytes curl has taken. Curl holds only a pointer to it,
// so it must outlive the transfer.
struct TUpload
{
    QByteArray Data;
    qsizetype Sent = 0;
};

size_t ReadUpload(char *buffer, size_t size, size_t count, void *userData)
{
    auto *upload = static_cast<TUpload *>(userData);
    const qsizetype room = qsizetype(size * count);
    const qsizetype left = upload->Data.size() - upload->Sent;
    // Gives curl the smaller of its buffer and what is left. 40000 bytes through a 16384-byte
    // buffer go as 16384, 16384 and 7232; the next call returns 0, which tells curl that the
    // message is complete.
    const qsizetype n = qMin(room, left);
    memcpy(buffer, upload->Data.constData() + upload->Sent, size_t(n));
    upload->Sent += n;
    return size_t(n);
}

// Chooses only the heading of the error text. Codes outside this list, such as a denied login or a
// certificate that fails its check, fall under the unknown error, with curl's own text below it.
bool IsConnectionError(CURLcode code)
{
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        return true;
    default:
        return false;
    }
}

TMailResult Failure(bool connection, const QString &text)
{
    return {false, (connection ? QStringLiteral("Error connecting to mail server")
                               : QStringLiteral("Unknown error sending e-mail")) +
                       QStringLiteral("\r\n") + text};
}

// The right side of a Message-ID: the sender's domain, which the practice owns; a sender
// without one gives a name that can never clash with a real host's.
QByteArray MessageIdDomain(const QString &from)
{
    // The last @ counts. Text without one, or with nothing usable after it, ends in the fallback
    // name.
    const qsizetype at = from.lastIndexOf(u'@');
    QByteArray domain = at < 0 ? QByteArray() : from.mid(at + 1).trimmed().toLatin1();
    // Keeps only characters that fit a host name, so nothing in the address can close the angle
    // brackets of the Message-ID early.
    domain.removeIf([](char c) { return !(std::isalnum(uchar(c)) || c == '.' || c == '-'); });
    return domain.isEmpty() ? QByteArrayLiteral("quillomar.invalid") : domain;
}

} // namespace

void SetMailCertificateFile(const QString &path)
{
    // A send that has already copied the path keeps its copy; the new one holds for later sends.
    QMutexLocker lock(&CertificateLock());
    CertificateFile() = path;
}

QString MailRefusal(const TMailSettings &settings, const TMailMessage &message)
{
    const auto refusal = [](const QString &what, const QString &value) {
        return QStringLiteral("%1 \"%2\" holds a control character. Nothing was sent.")
            .arg(what, Shown(value));
    };
    // The raw parts, not the trimmed addresses: a line break at either end is refused too.
    for (const QString &address : message.Recipients.split(u','))
        if (HasControl(address))
            return refusal(QStringLiteral("The e-mail address"), address);
    if (HasControl(settings.FromAddress))
        return refusal(QStringLiteral("The sender's e-mail address"), settings.FromAddress);
    if (HasControl(settings.FromName))
        return refusal(QStringLiteral("The sender's name"), settings.FromName);
    if (HasControl(message.Subject))
        return refusal(QStringLiteral("The subject"), message.Subject);
    return QString();
}

QString MailDateText(const QDateTime &when)
{
    // A zone name such as "UTC" or "CET" is not a zone of the mail date format: receivers
    // want the offset as digits.
    const int offset = when.offsetFromUtc() / 60;
    // The sign is taken from the offset itself, because the hours can be 0: -30 minutes gives
    // "-0030", and -210 gives "-0330".
    const int minutes = std::abs(offset);
    return QLocale::c().toString(when, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss "))
           + (offset < 0 ? u'-' : u'+')
           + QStringLiteral("%1%2").arg(minutes / 60, 2, 10, QChar(u'0')).arg(minutes % 60, 2, 10, QChar(u'0'));
}

// Both the To header and curl's recipient list come from here, so they name the same people. "one,
// ,two," gives two entries.
QStringList MailRecipients(const QString &text)
{
    QStringList addresses;
    for (const QString &part : text.split(u','))
        if (!part.trimmed().isEmpty())
            addresses << part.trimmed();
    return addresses;
}

QByteArray ComposeMail(const TMailSettings &settings, const TMailMessage &message)
{
    // Repeated here for callers that compose without SendMail; nothing is built from a refused
    // message.
    if (const QString refusal = MailRefusal(settings, message); !refusal.isEmpty())
        throw std::runtime_error(refusal.toStdString());
    QByteArray mail;
    const QString from = settings.FromAddress.trimmed();
    // Without a sender's name only the bracketed address is written. A double quote inside the
    // name would end the quoted text early, so it becomes an apostrophe.
    mail += "From: " +
            (settings.FromName.trimmed().isEmpty()
                 ? QByteArray()
                 : "\"" + HeaderText(settings.FromName.trimmed()).replace('"', "'") + "\" ") +
            "<" + from.toUtf8() + ">\r\n";
    mail += "To: " + MailRecipients(message.Recipients).join(QStringLiteral(", ")).toUtf8() +
            "\r\n";
    mail += "Subject: " + HeaderText(message.Subject) + "\r\n";
    mail += "Date: " + MailDateText(QDateTime::currentDateTime()).toLatin1() + "\r\n";
    mail += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '@'
            + MessageIdDomain(from) + ">\r\n";
    mail += "MIME-Version: 1.0\r\n";
    const QByteArray text = BodyText(message.Body);
    if (message.Attachments.isEmpty()) {
        mail += "Content-Type: text/plain; charset=UTF-8\r\n"
                "Content-Transfer-Encoding: 8bit\r\n\r\n";
        return mail + text;
    }
    // The underscore after the equals sign cannot occur in base64 text, and the fresh UUID makes a
    // clash with the body practically impossible.
    const QByteArray boundary =
        "=_" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1();
    mail += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    mail += "--" + boundary + "\r\nContent-Type: text/plain; charset=UTF-8\r\n"
            "Content-Transfer-Encoding: 8bit\r\n\r\n" + text;
    for (const QString &path : message.Attachments) {
        QFile file(path);
        // One attachment that cannot be opened stops the whole message, so it never goes out with
        // a part missing.
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(
                QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
        const QByteArray name = HeaderText(QFileInfo(path).fileName()).replace('"', "'");
        mail += "--" + boundary + "\r\nContent-Type: application/octet-stream; name=\"" + name +
                "\"\r\nContent-Transfer-Encoding: base64\r\n"
                "Content-Disposition: attachment; filename=\"" + name + "\"\r\n\r\n" +
                Base64Lines(file.readAll());
    }
    return mail + "--" + boundary + "--\r\n";
}

TMailResult SendMail(const TMailSettings &settings, const TMailMessage &message)
{
    // Checked ahead of ComposeMail so that the user gets the refusal text alone, without the
    // heading Failure puts on top.
    if (const QString refusal = MailRefusal(settings, message); !refusal.isEmpty())
        return {false, refusal};
    // A static initializer runs once even when several workers arrive together, and the others
    // wait for it. A failed start is remembered and fails every later send.
    static const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!started)
        return Failure(false, QStringLiteral("The mail client could not start."));
    TUpload upload;
    try {
        // The attachments are read here, before there is a connection, so an unreadable file costs
        // no SMTP session.
        upload.Data = ComposeMail(settings, message);
    } catch (const std::runtime_error &error) {
        return Failure(false, QString::fromLocal8Bit(error.what()));
    }
    CURL *curl = curl_easy_init();
    if (!curl)
        return Failure(false, QStringLiteral("The mail client could not start."));
    // Port 0 or below means 25. Port 465 speaks TLS from the first byte and needs the smtps
    // scheme; other ports start in plain SMTP.
    const int port = settings.Port > 0 ? settings.Port : 25;
    const bool secret = !settings.Password.isEmpty();
    const QByteArray url = (port == 465 ? QByteArrayLiteral("smtps://") : QByteArrayLiteral("smtp://")) +
                           settings.Host.trimmed().toUtf8() + ':' + QByteArray::number(port);
    const QByteArray from = '<' + settings.FromAddress.trimmed().toUtf8() + '>';
    const QByteArray user = settings.User.trimmed().toUtf8();
    // Not trimmed, unlike the user name: blanks at either end belong to the password.
    const QByteArray password = settings.Password.toUtf8();
    QByteArray certificates;
    {
        // The lock covers just the copy, so a slow transfer does not hold up other sends.
        QMutexLocker lock(&CertificateLock());
        certificates = QFile::encodeName(CertificateFile());
    }
    // Curl keeps the pointer to this list and does not copy it, so it may be freed only after the
    // transfer.
    curl_slist *recipients = nullptr;
    for (const QString &address : MailRecipients(message.Recipients))
        recipients = curl_slist_append(recipients, ('<' + address.toUtf8() + '>').constData());
    char errorText[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // Keeps curl from using signals for its timeouts, which is not safe with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!certificates.isEmpty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, certificates.constData());
    if (secret) {
        // A password never crosses the network unencrypted.
        curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
        curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    }
    const CURLcode code = curl_easy_perform(curl);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);
    if (code == CURLE_OK)
        return {true, QString()};
    // Curl leaves the buffer empty when it has no details; the general text for the code then
    // stands in.
    const QString text = errorText[0] ? QString::fromUtf8(errorText)
                                      : QString::fromUtf8(curl_easy_strerror(code));
    return Failure(IsConnectionError(code), text);
}

void SendMailInBackground(const TMailSettings &settings, const TMailMessage &message,
                          QObject *receiver, TMailDone done)
{
    // Shared by the worker, which writes it, and the finished handler, which reads it after the
    // worker has ended. That order makes a lock unnecessary.
    auto result = std::make_shared<TMailResult>();
    QThread *worker = QThread::create(
        [settings, message, result] { *result = SendMail(settings, message); });
    // With receiver as the context, Qt drops the connection when it is destroyed and otherwise
    // runs done in the receiver's thread, which needs a running event loop.
    if (receiver && done)
        QObject::connect(worker, &QThread::finished, receiver,
                         [result, done = std::move(done)] { done(*result); });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // A thread object destroyed while it runs ends the program.
    if (QCoreApplication *application = QCoreApplication::instance())
        QObject::connect(application, &QCoreApplication::aboutToQuit, worker,
                         [worker] { worker->wait(); });
    // Started last, so that the thread cannot finish before its handlers are connected.
    worker->start();
}
