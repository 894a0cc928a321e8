#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <stdexcept>

// The practice's card-processing server: one XML request per TCP connection, answered by
// one XML document after which the server closes the connection. The server takes no
// authentication and no encryption, so requests go to the practice's configured host only.

// The port every card server listens on.
int CardServerPort();
// Tests point the exchange at a server of their own; 0 puts the standard port back.
void SetCardServerPort(int port);
// How long the exchange waits to connect and for the whole reply, in milliseconds. A server
// that answers and keeps the connection open would otherwise hold the program for good.
void SetCardServerTimeouts(int connectMs, int replyMs);

// A failed exchange: no server set, not reachable, broken, timed out, or a reply that is not
// XML. The message names the server, its address and port.
class ECardServerError : public std::runtime_error
{
public:
    explicit ECardServerError(const QString &message, bool requestSent = false)
        : std::runtime_error(message.toStdString()), m_message(message), m_sent(requestSent)
    {}
    const QString &Message() const { return m_message; }
    // False when the request never left this workstation, so nothing can have been charged
    // and trying again is safe; true once it may have reached the server.
    bool RequestSent() const { return m_sent; }

private:
    QString m_message;
    bool m_sent = false;
};

// One request and its reply: fields added in order (a name added twice is sent twice),
// Send once, then GetField.
class TPPIConnection
{
public:
    TPPIConnection(const QString &host, int port);

    void ResetRequest();
    void AddField(const QString &name, const QString &value);
    // The request as it goes on the wire: the document without declaration or indentation,
    // its line end and one more.
    QByteArray RequestBytes() const;
    // True once the reply was received and parsed; every failure throws ECardServerError.
    bool Send();
    // The text of the reply's element under its "XML_REQUEST" root; empty without either.
    QString GetField(const QString &name) const;

private:
    void ParseReply(const QByteArray &reply);

    QString m_host;
    int m_port = 0;
    QList<QPair<QString, QString>> m_request;
    QList<QPair<QString, QString>> m_reply;
};

struct TCardCheck
{
    bool Valid = false;
    QString Issuer; // empty when no issuer's prefix matches
};

// The issuer by the number's leading digits and the mod-10 check digit. The issuer is given
// even when the check fails; a number with anything but digits is never valid.
TCardCheck CheckCardNumber(const QString &number);

// "PROCESSOR_ID" of the practice's processor setting; empty for a setting with no processor.
QString ProcessorCode(int processor);
// The name of a stored transaction command ("1" a sale, "3" its void); empty when unknown.
QString CardCommandName(int command);

// The command numbers the system sends.
inline constexpr int CardSaleCommand = 1;
inline constexpr int CardVoidCommand = 3;
// The value every request carries as "USER_ID".
inline const char CardUserId[] = "Oper9";

// The reply fields a sale or a void is judged by.
struct TCardReply
{
    QString AvsCode;
    QString Result;
    QString AuthCode;
    QString Routing; // "TROUTD"
    QString Reference;

    static TCardReply From(const TPPIConnection &connection);
    bool Captured() const;
    bool Error() const;
};

// Voids an earlier sale by its routing number: the reply's result, authorisation code and
// reference. Failures throw ECardServerError.
TCardReply VoidCardTransaction(const QString &host, int port, const QString &routing);
