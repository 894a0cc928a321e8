#pragma once

#include "exchange/smtpmailer.h"

#include <QDate>
#include <QString>

#include <functional>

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

    // Sends each row that is unsent now, once, each over its own connection; a row whose
    // sending failed stays unsent and its error is told to Failed. The sender is
    // SendMailKeepingWindowsAlive unless replaced. Answers the number sent.
    int Send(const TMailSettings &settings);
    std::function<TMailResult(const TMailSettings &, const TMailMessage &)> Sender;
    std::function<void(const QString &error)> Failed;
};
