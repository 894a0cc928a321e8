#pragma once

#include "exchange/smtpmailer.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class TTable;

// The e-mail reminders: reminders of the reminder file become messages in the mail log, to
// patients who accept reminders by e-mail, and the log's unsent messages are sent.
class TReminderMail
{
public:
    static const QString DefaultHeading;
    static const QString DefaultFooter;
    static const QString Subject;

    // The defaults of the practice record, each written only when the stored value is blank
    // (port 0 becomes 25); a failure leaves the stored values.
    static void WriteDefaults(TTable &firm);

    // The text of one message; LF ends its lines.
    static QString Message(const QString &firstName, const QString &heading,
                           const QString &description, const QString &footer,
                           bool includeDescription);

    // Reminders from..to (an invalid date leaves that end open) of the providers
    // providerFrom..providerTo (blank: open) become log rows, written in short
    // transactions; answers the number of messages made. Progress is told the rows read.
    int Process(const QDate &from, const QDate &to, const QString &providerFrom,
                const QString &providerTo, bool includeDescription, TTable &firm);
    int ChunkRows = 200;
    std::function<void(int rows)> Progress;

    // Sends each row that is unsent now, once, one after another, each over its own
    // connection, and returns at once. A row whose sending failed stays unsent and its error
    // is told to Failed; Finished is told the number sent once the last row was tried.
    // False, and nothing started, while a send of this object is under way. The sender is
    // SendMailInBackground unless replaced; it may answer before it returns.
    bool Send(const TMailSettings &settings);
    bool Sending() const { return m_sending; }
    std::function<void(const TMailSettings &, const TMailMessage &, TMailDone done)> Sender;
    std::function<void(const QString &error)> Failed;
    std::function<void(int sent)> Finished;

private:
    void SendNext();
    void Sent(qint64 recno, const TMailResult &result);

    TMailSettings m_settings;
    std::unique_ptr<TTable> m_mail; // the log, while a send is under way
    QList<qint64> m_unsent;
    int m_sent = 0;
    bool m_sending = false;
    // Receives the background sends' answers; one that comes after this object has gone
    // goes nowhere.
    QObject m_answers;
};
