/*
 * Runs a claim module's script one command at a time. Prepare checks and stores the lines, then
 * the caller calls Step until it gives false; Step expands the variables and hands SEND and WAIT
 * to the transport, UPLOAD and DOWNLOAD to their own methods. Errors end in Fail, which moves
 * m_next past the last line so that nothing more runs. Variables and Transport must be set before
 * the first Step that needs them.
 */
#include "platform/modulescript.h"

#include "platform/claimtransport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

namespace {

const QStringList Commands{QStringLiteral("&DISPLAY"), QStringLiteral("SEND"),
                           QStringLiteral("WAIT"),     QStringLiteral("UPLOAD"),
                           QStringLiteral("DOWNLOAD"), QStringLiteral("END")};

// The command word of a line, upper case, and the text after it.
QString CommandOf(const QString &line, QString *argument = nullptr)
{
    // Only a space ends the command word, and END or UPLOAD without one leaves the argument empty.
    const QString trimmed = line.trimmed();
    const qsizetype blank = trimmed.indexOf(u' ');
    if (argument)
        *argument = blank < 0 ? QString() : trimmed.mid(blank + 1).trimmed();
    return (blank < 0 ? trimmed : trimmed.left(blank)).toUpper();
}

QString Unquoted(const QString &text)
{
    // The size check keeps a lone quote mark from counting as both the opening and the closing
    // one.
    if (text.size() >= 2 && text.startsWith(u'"') && text.endsWith(u'"'))
        return text.mid(1, text.size() - 2);
    return text;
}

} // namespace

QString TModuleScript::Prepare(const QString &text)
{
    Clear();
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString &line : std::as_const(lines)) {
        if (line.trimmed().isEmpty())
            continue;
        // Every line is checked before any of them runs, so a misspelt command late in the script
        // stops it before anything is sent.
        if (!Commands.contains(CommandOf(line))) {
            Clear();
            return QStringLiteral("Unknown script command: ") + line.trimmed();
        }
        m_lines << line.trimmed();
    }
    return QString();
}

void TModuleScript::Clear()
{
    m_lines.clear();
    m_next = 0;
    m_error.clear();
}

// Names are replaced wherever they stand, in either case: with Phone "5550100", "ATDT$phone"
// becomes "ATDT5550100".
QString TModuleScript::Expand(const QString &text, bool masked) const
{
    const QString hidden = QStringLiteral("****");
    QString result = text;
    // Longest names first would matter only for names that start alike; none do.
    result.replace(QStringLiteral("$PHONE"), Variables.Phone, Qt::CaseInsensitive);
    result.replace(QStringLiteral("$FILEMASK"), Variables.FileMask, Qt::CaseInsensitive);
    result.replace(QStringLiteral("$OUTGOING"), Variables.Outgoing, Qt::CaseInsensitive);
    result.replace(QStringLiteral("$INCOMING"), Variables.Incoming, Qt::CaseInsensitive);
    result.replace(QStringLiteral("$USER"), masked ? hidden : Variables.User, Qt::CaseInsensitive);
    result.replace(QStringLiteral("$PASSWORD"), masked ? hidden : Variables.Password,
                   Qt::CaseInsensitive);
    return result;
}

// Gives false so that callers can return its result directly.
bool TModuleScript::Fail(const QString &error)
{
    m_error = error;
    m_next = m_lines.size();
    if (Log)
        Log(error);
    return false;
}

bool TModuleScript::Step()
{
    if (m_next >= m_lines.size())
        return false;
    // The line counts as taken before it runs; END and Fail then overwrite m_next with the end.
    const QString line = m_lines[m_next++];
    QString argument;
    const QString command = CommandOf(line, &argument);
    if (command == u"END") {
        m_next = m_lines.size();
        return false;
    }
    if (command == u"&DISPLAY") {
        if (Display)
            Display(Unquoted(Expand(argument, true)));
        // False here only means that this was the last line; Error() tells a failure from a normal
        // end.
        return m_next < m_lines.size();
    }
    if (Log)
        Log(Expand(line, true));
    if (!Transport)
        return Fail(QStringLiteral("No transport for the transmission."));
    QString error;
    if (command == u"SEND") {
        error = Transport->Send(Unquoted(Expand(argument, false)));
    } else if (command == u"WAIT") {
        // The seconds are the last word; a missing or unreadable number waits 30.
        int seconds = 30;
        QString waited = argument;
        // "login: 45" waits 45 seconds for "login:". In "\"press 5\"" the last word is 5 with a
        // quote mark, which is no number, so the whole text is waited for, for 30 seconds.
        const qsizetype blank = argument.lastIndexOf(u' ');
        bool number = false;
        const int read = argument.mid(blank + 1).toInt(&number);
        if (number) {
            seconds = read;
            waited = blank < 0 ? QString() : argument.left(blank).trimmed();
        }
        error = Transport->Wait(Unquoted(Expand(waited, false)), seconds);
    } else if (command == u"UPLOAD") {
        if (!Upload())
            return false;
    } else if (command == u"DOWNLOAD") {
        if (!Download())
            return false;
    }
    // Upload and Download report through Fail themselves, so only SEND and WAIT can leave a text
    // here.
    if (!error.isEmpty())
        return Fail(error);
    return m_next < m_lines.size();
}

// Relies on Step having checked Transport. Files go in name order, and the first failure stops the
// rest; no matching file is not an error.
bool TModuleScript::Upload()
{
    const QDir outgoing(Variables.Outgoing);
    const QStringList names = outgoing.entryList({Variables.FileMask}, QDir::Files,
                                                 QDir::Name | QDir::IgnoreCase);
    for (const QString &name : names) {
        // The log lies in the folder being sent, so a wide mask such as "*" would otherwise send
        // it too.
        if (name.compare(QStringLiteral("transfer.log"), Qt::CaseInsensitive) == 0)
            continue;
        if (const QString error = Transport->Upload(outgoing.filePath(name)); !error.isEmpty())
            return Fail(error);
        // The transfer log names each file that went through, as its last word.
        QFile log(outgoing.filePath(QStringLiteral("transfer.log")));
        // Opened anew for each file and only after it went through, so the entries of files
        // already sent stay when a later one fails.
        if (!log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
            return Fail(QStringLiteral("Could not write ") + log.fileName());
        const QDateTime now = Clock ? Clock() : QDateTime::currentDateTime();
        QTextStream(&log) << now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                          << " upload finished OK " << name << '\n';
        if (Log)
            Log(name + QStringLiteral(" sent"));
    }
    return m_next < m_lines.size();
}

bool TModuleScript::Download()
{
    QStringList received;
    if (const QString error = Transport->Download(Variables.Incoming, received); !error.isEmpty())
        return Fail(error);
    for (const QString &name : std::as_const(received))
        if (Log)
            Log(name + QStringLiteral(" received"));
    return m_next < m_lines.size();
}
