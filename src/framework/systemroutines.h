#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <stdexcept>

class QPrinter;

// Folders, documents, outside programs and plain-text printing. Nothing here hands a
// text to a shell: programs get their arguments one by one, documents open through the
// desktop.

// The system's own folder. Linux has none, so this is empty, and a caller that looks for
// a system file under it finds nothing.
QString GetWindowsFolder();
// The folder for temporary files, ending in a separator.
QString GetTempFolder();

// The application the desktop opens the file's type with: the name of its desktop entry
// ("org.example.Viewer.desktop") from the XDG default-application lists, read-only; empty
// when the type has no default application or its entry is not installed. To open the
// file, use OpenDocument: no command line is ever built from this.
QString GetAssociatedProgram(const QString &fileName);

// Opens the document with the application the desktop associates with its type. False,
// said in a message, when it was refused (a program or script, or a file the data engine
// holds) or could not be handed over.
bool OpenDocument(const QString &fileName);
// Starts the program with these arguments, each passed as it is (no shell reads them),
// and does not wait for it. False when it could not be started.
bool StartProgram(const QString &program, const QStringList &arguments = {});

// Prints the lines as plain text, a page after another, on the printer (the default
// printer when none is given). An output error shows "Error Printing text."; an empty
// list prints nothing.
void PrintStrings(const QStringList &lines, QPrinter *printer = nullptr);

// A file that could not be opened or read; the message names the file and the reason.
class EFileReadError : public std::runtime_error
{
public:
    explicit EFileReadError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString &Message() const { return m_message; }

private:
    QString m_message;
};

// The file's whole content as bytes. Throws EFileReadError when it cannot be opened or
// read; no partial content is ever returned.
QByteArray ReadFileToString(const QString &fileName);
