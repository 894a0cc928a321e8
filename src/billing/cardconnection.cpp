/*
 * Sends requests to the card server and reads its replies. Name and value pairs are written as one
 * XML document, sent over a fresh TCP connection, and the answer is read until the server closes,
 * then parsed back into pairs. The order is AddField, Send, GetField; TCardReply::From picks out
 * the fields a sale or void is judged by. A failed Send throws ECardServerError, whose flag tells
 * whether the server may already have acted. The port override and timeouts are shared by the
 * whole program.
 */
#include "billing/cardconnection.h"

#include <QDeadlineTimer>
#include <QTcpSocket>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <array>

namespace {

constexpr int StandardPort = 31419;
int PortOverride = 0;
// Both timeouts are read when Send runs, so a change also reaches connections built earlier; a
// connection's port is fixed by its constructor.
int ConnectTimeoutMs = 10000;
int ReplyTimeoutMs = 60000;

const QString RootName = QStringLiteral("XML_REQUEST");

// Indexed by the practice's CC_PROC.
constexpr std::array<const char *, 18> Processors = {
    "",     "CES", "ECHO", "FDC",  "FDCN", "FUSA", "GSAR", "MAPP", "MDI",
    "NB",   "NPC", "NDC",  "NOVA", "NVUS", "RBOC", "TELM", "TMH",  "VISA"};

// Indexed by the command number; the numbers without a name are empty.
constexpr std::array<const char *, 18> Commands = {"",
                                                   "Sale",
                                                   "Credit",
                                                   "Void Sale",
                                                   "Pre-Auth",
                                                   "Post-Auth",
                                                   "Void Credit",
                                                   "Void Post-Auth",
                                                   "Commercial Card Sale",
                                                   "Commercial Card Credit",
                                                   "Commercial Card Post-Auth",
                                                   "",
                                                   "",
                                                   "Gratuity",
                                                   "Sale with Gratuity",
                                                   "Book",
                                                   "",
                                                   "Void Book"};

// The leading digits read as a number; 0 when they are not one.
int Prefix(const QString &number, int digits)
{
    bool ok = false;
    // A number shorter than digits is read as it stands, so "60" gives 60 and cannot match 6011.
    const int value = number.left(digits).toInt(&ok);
    return ok ? value : 0;
}

// The mod-10 sum runs from the last digit leftwards and doubles every second one: "4242" adds 2,
// 8, 2 and 8, which makes 20 and passes. An empty number is refused first, since its sum of 0
// would pass.
bool PassesModTen(const QString &number)
{
    if (number.isEmpty())
        return false;
    int sum = 0;
    bool doubled = false;
    for (qsizetype i = number.size() - 1; i >= 0; --i) {
        const QChar c = number.at(i);
        if (c < u'0' || c > u'9')
            return false;
        int digit = c.unicode() - u'0';
        if (doubled) {
            digit *= 2;
            // Taking 9 off a two-digit product adds its digits: 7 doubled is 14, which counts as
            // 5.
            if (digit > 9)
                digit -= 9;
        }
        sum += digit;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

} // namespace

int CardServerPort()
{
    return PortOverride > 0 ? PortOverride : StandardPort;
}

void SetCardServerPort(int port)
{
    PortOverride = port;
}

void SetCardServerTimeouts(int connectMs, int replyMs)
{
    ConnectTimeoutMs = connectMs;
    ReplyTimeoutMs = replyMs;
}

TPPIConnection::TPPIConnection(const QString &host, int port) : m_host(host), m_port(port)
{
    ResetRequest();
}

// Clears the request only. Send leaves the fields in place, so a second Send without this call
// repeats the whole request.
void TPPIConnection::ResetRequest()
{
    m_request.clear();
}

void TPPIConnection::AddField(const QString &name, const QString &value)
{
    m_request.append({name, value});
}

QByteArray TPPIConnection::RequestBytes() const
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    writer.setAutoFormatting(false);
    writer.writeStartElement(RootName);
    for (const auto &[name, value] : m_request)
        writer.writeTextElement(name, value);
    writer.writeEndElement();
    // The document as one line of a string list, then the blank line that ends the request.
    bytes += "\r\n\r\n";
    return bytes;
}

bool TPPIConnection::Send()
{
    const QString host = m_host.trimmed();
    if (host.isEmpty())
        throw ECardServerError(QStringLiteral("No card server is set: enter its address as "
                                              "\"Credit Card Server\" in the practice "
                                              "options."));
    const QString server = QStringLiteral("The card server at %1, port %2,").arg(host).arg(m_port);
    // Once a byte may have gone out, the server may have acted on the request.
    const auto failed = [&server](const QString &what, const QString &reason) {
        return ECardServerError(server + u' ' + what + QStringLiteral(": ") + reason + u'.', true);
    };

    QTcpSocket socket;
    socket.connectToHost(host, quint16(m_port));
    if (!socket.waitForConnected(ConnectTimeoutMs))
        throw ECardServerError(server + QStringLiteral(" could not be reached: ")
                               + socket.errorString() + u'.');

    const QByteArray request = RequestBytes();
    socket.write(request);
    // One deadline covers both writing the request and reading the reply, so a server that sends a
    // little at a time cannot stretch the wait piece by piece.
    const QDeadlineTimer deadline(ReplyTimeoutMs);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(deadline.remainingTime()))) {
            const QString message = socket.errorString();
            socket.abort();
            throw failed(QStringLiteral("did not take the request"), message);
        }
    }

    QByteArray reply;
    for (;;) {
        reply += socket.readAll();
        // Data is taken before the state is checked, so bytes that arrived together with the close
        // are kept.
        if (socket.state() != QAbstractSocket::ConnectedState)
            break;
        if (socket.waitForReadyRead(int(deadline.remainingTime())))
            continue;
        reply += socket.readAll();
        // The server closing the connection ends the reply; anything else is a failure.
        if (socket.error() == QAbstractSocket::RemoteHostClosedError)
            break;
        const QString message = socket.errorString();
        socket.abort();
        throw failed(QStringLiteral("did not answer"), message);
    }
    socket.abort();
    try {
        // ParseReply throws without the sent flag. Throwing again through failed sets it, because
        // by now the server has had the request and may have charged the card.
        ParseReply(reply);
    } catch (const ECardServerError &error) {
        throw failed(QStringLiteral("gave a reply that could not be read"), error.Message());
    }
    return true;
}

void TPPIConnection::ParseReply(const QByteArray &reply)
{
    // m_reply is filled only after the whole document has parsed, so a broken reply leaves no
    // half-read fields behind.
    m_reply.clear();
    QList<QPair<QString, QString>> fields;
    bool underRoot = false;
    QXmlStreamReader reader(reply);
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement())
            continue;
        if (reader.name() == RootName && !underRoot) {
            underRoot = true;
            continue;
        }
        const QString name = reader.name().toString();
        // This moves past the element's end and flattens nested elements into one text, so only
        // direct children of the root become fields. An element met before the root is consumed
        // with everything in it, so a reply with a different root gives no fields.
        const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
        if (underRoot)
            fields.append({name, text});
    }
    if (reader.hasError())
        throw ECardServerError(reader.errorString());
    m_reply = fields;
}

QString TPPIConnection::GetField(const QString &name) const
{
    // The first of several equal names wins, and an absent element cannot be told from an empty
    // one.
    for (const auto &[field, value] : m_reply)
        if (field == name)
            return value;
    return {};
}

TCardCheck CheckCardNumber(const QString &number)
{
    TCardCheck check;
    if (Prefix(number, 4) == 6011) {
        check.Issuer = QStringLiteral("Discover");
    } else if (const int two = Prefix(number, 2); two >= 51 && two <= 55) {
        check.Issuer = QStringLiteral("MASTERCCARD");
    } else if (two == 34 || two == 37) {
        check.Issuer = QStringLiteral("AMEX");
    } else if (Prefix(number, 1) == 4) {
        check.Issuer = QStringLiteral("VISA");
    }
    check.Valid = !check.Issuer.isEmpty() && PassesModTen(number);
    return check;
}

QString ProcessorCode(int processor)
{
    // Settings 1 to 17 index the table, so 3 gives "FDC"; 0, negative numbers and 18 upwards give
    // empty text.
    if (processor < 1 || processor >= int(Processors.size()))
        return {};
    return QLatin1String(Processors[size_t(processor)]);
}

QString CardCommandName(int command)
{
    // Numbers 11, 12 and 16 pass this check but have empty names in the table, so they come back
    // empty too.
    if (command < 1 || command >= int(Commands.size()))
        return {};
    return QLatin1String(Commands[size_t(command)]);
}

// A field the server left out comes back empty, so a reply without RESULT is neither Captured nor
// Error.
TCardReply TCardReply::From(const TPPIConnection &connection)
{
    TCardReply reply;
    reply.AvsCode = connection.GetField(QStringLiteral("AVS_CODE"));
    reply.Result = connection.GetField(QStringLiteral("RESULT"));
    reply.AuthCode = connection.GetField(QStringLiteral("AUTH_CODE"));
    reply.Routing = connection.GetField(QStringLiteral("TROUTD"));
    reply.Reference = connection.GetField(QStringLiteral("REFERENCE"));
    return reply;
}

bool TCardReply::Captured() const
{
    // The whole text must match apart from case: "Captured" counts, "NOT CAPTURED" does not.
    return Result.compare(QStringLiteral("CAPTURED"), Qt::CaseInsensitive) == 0;
}

bool TCardReply::Error() const
{
    return Result.compare(QStringLiteral("ERROR"), Qt::CaseInsensitive) == 0;
}

TCardReply VoidCardTransaction(const QString &host, int port, const QString &routing)
{
    TPPIConnection connection(host, port);
    connection.AddField(QStringLiteral("COMMAND"), QString::number(CardVoidCommand));
    connection.AddField(QStringLiteral("USER_ID"), QLatin1String(CardUserId));
    connection.AddField(QStringLiteral("TROUTD"), routing);
    // Throws on failure, so From reads only a reply that was received and parsed.
    connection.Send();
    return TCardReply::From(connection);
}
