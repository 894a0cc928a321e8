/*
 * Feeds the files of a laboratory's incoming folder to the import one at a time. The constructor
 * sees to the folders; GetNext then reads a file, tests it with CutReason, splits it into lines,
 * loads the message and moves the file to processed. Files held back or not moved are remembered
 * by name, and WaitingFiles leaves them out, so that a loop over GetNext does not meet them again.
 * Read failures are thrown as EHL7FileError.
 */
#include "clinical/hl7spoolqueue.h"

#include "clinical/hl7message.h"
#include "data/tableservices.h"
#include "framework/messagedlg.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

THL7SpoolQueue::TMoveFile THL7SpoolQueue::MoveFileHook;

QString LabFolder(const QString &folder, const QString &name)
{
    const QChar separator = QDir::separator();
    return folder.endsWith(separator) ? folder + name : folder + separator + name;
}

QString EnsureLabFolders(const QString &folder)
{
    static const struct
    {
        const char *Name;
        const char *Text;
    } folders[] = {
        {"outgoing", "Diagnostic order files may not be created correctly!"},
        {"processed", "Diagnostic order files may not be managed correctly!"},
        {"incoming", "Diagnostic order files may not be imported correctly!"},
    };
    for (const auto &entry : folders) {
        const QString path = LabFolder(folder, QString::fromLatin1(entry.Name));
        // mkpath also succeeds for a folder that already exists, so later runs pass here too; the
        // first folder that fails ends the loop.
        if (QDir().mkpath(path) && QFileInfo(path).isDir())
            continue;
        return TranslateText(QStringLiteral("Could not create ")) + path + u'\n'
               + TranslateText(QString::fromLatin1(entry.Text));
    }
    return {};
}

THL7SpoolQueue::THL7SpoolQueue(const QString &folder)
    : m_incoming(LabFolder(folder, QStringLiteral("incoming")) + QDir::separator()),
      m_processed(LabFolder(folder, QStringLiteral("processed")) + QDir::separator()),
      m_folderError(EnsureLabFolders(folder))
{
}

QStringList THL7SpoolQueue::WaitingFiles() const
{
    // Without QDir::Hidden and QDir::System the listing leaves out dot-files, devices,
    // sockets and broken links, as the laboratory's half-written temporary files are.
    QStringList names = QDir(m_incoming).entryList(QDir::Files, QDir::Unsorted);
    names.removeIf([this](const QString &name) { return m_passedOver.contains(name); });
    return names;
}

bool THL7SpoolQueue::IsEmpty()
{
    return WaitingFiles().isEmpty();
}

// True means a file was taken up, not that its message may be imported: the held-back reason and
// the move flag tell that, and the next call resets both.
bool THL7SpoolQueue::GetNext(THL7Message &message)
{
    message.Clear();
    m_lastFile.clear();
    m_lastMoveFailed = false;
    m_lastHeldBack.clear();
    const QStringList names = WaitingFiles();
    if (names.isEmpty())
        return false;
    const QString name = names.first();
    m_lastFile = m_incoming + name;
    const QByteArray bytes = ReadFile(name);
    m_lastHeldBack = CutReason(bytes);
    if (!m_lastHeldBack.isEmpty()) {
        // Left in incoming: a file still being written is whole by the next run.
        m_passedOver.insert(name);
        return true;
    }
    message.LoadLines(SplitLines(bytes));
    const TMoveFile &move = MoveFileHook ? MoveFileHook : TMoveFile(MoveFileByCopy);
    if (!move(m_lastFile, m_processed + name)) {
        // Taken again it would fail again; the next run tries it once more.
        m_passedOver.insert(name);
        m_lastMoveFailed = true;
    }
    return true;
}

QStringList THL7SpoolQueue::SplitLines(const QByteArray &bytes)
{
    QByteArray data = bytes;
    // GetNext holds back files with a NUL before they get here, so of the callers in this file the
    // cut matters only to LoadMessage.
    const qsizetype nul = data.indexOf('\0');
    if (nul >= 0)
        data.truncate(nul);
    // UTF-8 is tried first; an invalid sequence makes the whole text be read again as Latin-1, in
    // which every byte is a character.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    QString text = utf8.decode(data);
    if (utf8.hasError())
        text = QString::fromLatin1(data);
    QStringList lines;
    QString line;
    for (qsizetype n = 0; n < text.size(); ++n) {
        const QChar c = text.at(n);
        if (c == u'\r' || c == u'\n') {
            lines.append(line);
            line.clear();
            // CR, LF and CR LF each end one line: "A\r\nB\n\nC" gives A, B, an empty line and C.
            if (c == u'\r' && n + 1 < text.size() && text.at(n + 1) == u'\n')
                ++n;
        } else {
            line += c;
        }
    }
    if (!line.isEmpty())
        lines.append(line);
    return lines;
}

QString THL7SpoolQueue::CutReason(const QByteArray &bytes)
{
    if (bytes.contains('\0'))
        return TranslateText(QStringLiteral("it holds a NUL character"));
    // An empty file is not held back: it gives no lines, so the message stays empty and the file
    // is moved like the others.
    if (!bytes.isEmpty() && !bytes.endsWith('\r') && !bytes.endsWith('\n'))
        return TranslateText(QStringLiteral("its last segment has no line end"));
    return QString();
}

// Takes the bare name within incoming, and neither applies the CutReason test nor moves the file.
bool THL7SpoolQueue::LoadMessage(const QString &fileName, THL7Message &message)
{
    return message.LoadLines(SplitLines(ReadFile(fileName)));
}

QByteArray THL7SpoolQueue::ReadFile(const QString &fileName) const
{
    QFile file(m_incoming + fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EHL7FileError(TranslateText(QStringLiteral("Could not read ")) + file.fileName()
                            + QStringLiteral(": ") + file.errorString());
    const QByteArray bytes = file.readAll();
    // readAll has no way to report a failure and may return only part of the file, so the error
    // state is asked before the bytes are used.
    if (file.error() != QFileDevice::NoError)
        throw EHL7FileError(TranslateText(QStringLiteral("Could not read ")) + file.fileName()
                            + QStringLiteral(": ") + file.errorString());
    return bytes;
}
