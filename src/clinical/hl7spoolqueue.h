#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

class THL7Message;

// A result file that cannot be read: the import run ends with this message.
class EHL7FileError : public std::runtime_error
{
public:
    explicit EHL7FileError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString &Message() const { return m_message; }

private:
    QString m_message;
};

// A source of HL7 messages.
class THL7Queue
{
public:
    virtual ~THL7Queue() = default;
    // Fills message with the next waiting message; false when none waits.
    virtual bool GetNext(THL7Message &message) = 0;
    virtual bool IsEmpty() = 0;
};

// The spool folder of a lab connection: the laboratory drops result files into
// D/incoming; each file read is moved to D/processed under the same name; order files go
// to D/outgoing. The folder's own files only (no subfolders, no hidden dot-files), in the
// order the listing gives them.
class THL7SpoolQueue : public THL7Queue
{
public:
    // Moves a file (source, target); MoveFileByCopy unless a test puts a seam in place.
    using TMoveFile = std::function<bool(const QString &source, const QString &target)>;
    static TMoveFile MoveFileHook;

    // Makes the folders (EnsureLabFolders); a failure is kept in FolderError and the queue
    // used all the same.
    explicit THL7SpoolQueue(const QString &folder);
    // Why a folder of the queue could not be made; empty when all were.
    const QString &FolderError() const { return m_folderError; }

    // Loads the next file into message and moves it to processed; true when a file was
    // taken, whatever it held. A file that cannot be moved stays in incoming, is not taken
    // again by this queue, and LastMoveFailed() tells the caller not to import it. A file
    // that is not whole (see CutReason) is neither loaded nor moved, is not taken again by
    // this queue, and LastHeldBack() says why. A file that cannot be read throws
    // EHL7FileError and stays where it is.
    bool GetNext(THL7Message &message) override;
    bool IsEmpty() override;

    // Reads a file of the incoming folder into message; false when it has no HL7 header.
    bool LoadMessage(const QString &fileName, THL7Message &message);

    const QString &IncomingPath() const { return m_incoming; }
    const QString &ProcessedPath() const { return m_processed; }
    // The file the last GetNext took, with its path.
    const QString &LastFile() const { return m_lastFile; }
    bool LastMoveFailed() const { return m_lastMoveFailed; }
    // Why the last file taken was held back; empty when it was loaded.
    const QString &LastHeldBack() const { return m_lastHeldBack; }

    // Why a file's bytes are not a whole message, empty when they are: a NUL character (the
    // rest of the text would be lost) or a last segment without its line end (a file cut
    // while written or sent, whose last value may be cut too).
    static QString CutReason(const QByteArray &bytes);

    // A file's lines: CR LF, a lone CR and a lone LF each end one; a NUL ends the text; a
    // break after the last line adds no empty line. UTF-8 when the bytes are, else Latin-1;
    // a byte-order mark is kept as a character.
    static QStringList SplitLines(const QByteArray &bytes);

private:
    QStringList WaitingFiles() const;
    QByteArray ReadFile(const QString &fileName) const;

    QString m_incoming;
    QString m_processed;
    QString m_lastFile;
    bool m_lastMoveFailed = false;
    QString m_lastHeldBack;
    QSet<QString> m_passedOver;
    QString m_folderError;
};

// A connection folder's subfolder with its path separator added when folder lacks one.
QString LabFolder(const QString &folder, const QString &name);

// Creates outgoing, processed and incoming under folder, in that order, with any missing
// parents; empty when all are there. At the first that cannot be made, without trying the
// rest: the error to show, "Could not create " with its path, a line break and what it
// means.
QString EnsureLabFolders(const QString &folder);
