#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

class TClaimTransport;

// What a transmission script is handed.
struct TScriptVariables
{
    QString Phone;    // $PHONE
    QString FileMask; // $FILEMASK
    QString Outgoing; // $OUTGOING
    QString Incoming; // $INCOMING
    QString User;     // $USER
    QString Password; // $PASSWORD
};

// The transmission script of a direct claim module, read as data: one command a line,
//   &DISPLAY text        shows the text
//   SEND text            sends the text
//   WAIT text seconds    waits for the text
//   UPLOAD               delivers the files of Outgoing matching $FILEMASK
//   DOWNLOAD             fetches the answers into Incoming
//   END                  ends the script
// with the variables above expanded. It reaches nothing but its transport and the two
// folders; the login never reaches a display or a log ("****").
class TModuleScript
{
public:
    TScriptVariables Variables;
    TClaimTransport *Transport = nullptr; // not owned
    std::function<void(const QString &text)> Display;
    std::function<void(const QString &line)> Log;
    std::function<QDateTime()> Clock;

    // Takes the script; an error text ("Unknown script command: " and the line) when a
    // line is not a command, the script then empty.
    QString Prepare(const QString &text);
    void Clear();
    bool IsEmpty() const { return m_lines.isEmpty(); }

    // Runs the next command; false once the script has ended (END, its last line, or a
    // failure, whose text Error() gives).
    bool Step();
    bool Finished() const { return m_next >= m_lines.size(); }
    const QString &Error() const { return m_error; }

    // The text with the variables replaced; masked puts "****" for the login.
    QString Expand(const QString &text, bool masked) const;

private:
    bool Fail(const QString &error);
    bool Upload();
    bool Download();

    QStringList m_lines;
    qsizetype m_next = 0;
    QString m_error;
};
