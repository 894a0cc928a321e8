#pragma once

#include <QString>
#include <QStringList>

// Sets the program values from the command-line words (the program's own name not
// included). Every word is tested against every option; a word that matches none is
// ignored. A PRACTICE= value must be a practice prefix (quotes around it are dropped):
// anything else is refused, and the answer is then the message to show (start-up ends)
// with the words after it left unread; empty when every word was accepted.
QString ParseCommandLine(const QStringList &arguments);

// The data root named by a PATH= value, as the program keeps it: quotes dropped and a
// separator closing it. A Windows path (a drive letter, or a share such as
// "\\server\share" or "//server/share") keeps its Windows form, "/" turned into "\",
// because the network form of the data root (IPADDR) is built from that form. Any other
// path is a path of this system: "\" is turned into "/", so /home/x/data and
// \home\x\data both name /home/x/data/. A value of quotes alone names nothing (empty).
QString DataRootFromArgument(const QString &value);

// True when the text can be a practice prefix: table names are built from it, so only
// letters A to Z and digits are allowed, and it must not be empty.
bool IsValidPracticePrefix(const QString &prefix);
