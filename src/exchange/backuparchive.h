#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

class QIODevice;

// An error of writing or reading a backup archive; Message() is for the user.
class EArchiveError : public std::runtime_error
{
public:
    explicit EArchiveError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString &Message() const { return m_message; }

private:
    QString m_message;
};

// The backup archive: entries one after the other, each a folder, a bare file name, the
// file's size and its own zlib stream, with no header, directory or trailer. The names in
// an archive are outside input: extraction never writes outside its destination folder. So
// are the sizes: every header is checked against the archive's length and what zlib can
// give before anything is written, and no entry is written past the size it states. Entries
// pass through a block at a time, in writing and reading alike.
class TJvZlibMultiple
{
public:
    // The largest file (and compressed stream) an entry's signed 32-bit sizes describe.
    static constexpr qint64 MaxEntrySize = 2147483647;
    // The most bytes zlib's deflate gives back for one compressed byte: an entry stating
    // more than this times its stream is refused unread.
    static constexpr qint64 MaxInflation = 1032;
    // The end of the name of an archive being written, beside the archive it will replace.
    static inline const QString PartialSuffix = QStringLiteral(".partial");

    bool IgnoreExclusive = false;
    int CompressionLevel = -1;
    bool ForceDirectoriesFlag = true;

    std::function<void(const QString &path)> OnCompressingFile;
    std::function<void(const QString &path)> OnCompressedFile;
    // The handler may clear write: the entry is then decompressed and dropped.
    std::function<void(const QString &path, bool &write)> OnDecompressingFile;
    std::function<void(const QString &path, qint64 bytes)> OnDecompressedFile;
    // Asked of each entry that is to be written, with its stated sizes and its first
    // inflated block, before any of it is written: a text refuses the archive with it, so an
    // entry that cannot be what it claims leaves no more than that block behind.
    std::function<QString(const QString &path, qint64 size, qint64 compressed,
                          QByteArrayView start)>
        CheckEntryStart;
    std::function<void(qint64 done, qint64 total)> OnProgress;
    std::function<void()> OnCompletedAction;

    virtual ~TJvZlibMultiple() = default;

    // Writes the archive of files (full paths, in list order) to a temporary file beside
    // archivePath, reads it back entry by entry and only then renames it over archivePath:
    // on any failure an earlier archive stays as it was. A temporary file a stopped run
    // left beside archivePath is removed first.
    void WriteArchive(const QStringList &files, const QString &archivePath);
    // Removes the temporary files beside archivePath that no running writer holds.
    static void RemoveLeftPartials(const QString &archivePath);
    static QString PartialNamePattern(const QString &archivePath);
    // Told the temporary file's path before any entry is written to it (a test stops the
    // run there).
    std::function<void(const QString &path)> BeforeArchiveWritten;
    // The archive of files in memory; empty for an empty list.
    QByteArray BuildArchive(const QStringList &files);
    // Compresses one file and appends its entry to destination.
    void AppendEntry(const QString &name, const QString &sourcePath, QIODevice &destination);
    static void WriteEntryHeader(QIODevice &destination, const QString &name, qint64 size,
                                 qint64 compressedSize);

    // Appends, for every entry in order, its folder (with a trailing backslash when not
    // empty) followed by its name.
    void ReadEntryNames(const QString &archivePath, QStringList &list);
    void ExtractArchive(const QString &archivePath, const QString &destination, bool folderFlag,
                        bool overwriteFlag);
    void ExtractEntries(QIODevice &archive, const QString &destination, bool folderFlag,
                        bool overwriteFlag);
    // Decompresses every entry without writing anything; throws on the first entry that
    // zlib refuses or that does not give back its stored size.
    void CheckArchive(const QString &archivePath);
    void CheckEntries(QIODevice &archive);

    virtual void ReportProgress(qint64 done, qint64 total);

    // The user's text of a zlib result code ("data error", ...).
    static QString ZlibReason(int code);
    // Whether a stored folder and name stay inside the destination folder.
    static bool IsSafeEntryPath(const QString &folder, const QString &name);

private:
    void WriteEntries(const QStringList &files, QIODevice &destination);
};
