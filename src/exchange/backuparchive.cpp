#include "exchange/backuparchive.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QtEndian>

#include <cstdio>

#include <zlib.h>

namespace {

constexpr int BlockSize = 1024;

QString TooLarge(const QString &name)
{
    return QStringLiteral("The data file %1 is too large for the backup archive.").arg(name);
}

[[noreturn]] void ThrowZlib(const QString &what, int code)
{
    throw EArchiveError(QStringLiteral("%1: %2").arg(what, TJvZlibMultiple::ZlibReason(code)));
}

void WriteAll(QIODevice &device, const char *data, qint64 size)
{
    if (device.write(data, size) != size)
        throw EArchiveError(QStringLiteral("Cannot write the backup archive: %1")
                                .arg(device.errorString()));
}

QByteArray ReadExactly(QIODevice &device, qint64 size, const QString &what)
{
    QByteArray bytes = device.read(size);
    if (bytes.size() != size)
        throw EArchiveError(
            QStringLiteral("Read error: the backup archive ends inside %1.").arg(what));
    return bytes;
}

qint32 ReadInt32(QIODevice &device, const QString &what)
{
    const QByteArray bytes = ReadExactly(device, 4, what);
    return qFromLittleEndian<qint32>(bytes.constData());
}

QString ReadShortString(QIODevice &device, const QString &what)
{
    const QByteArray length = ReadExactly(device, 1, what);
    return QString::fromLatin1(ReadExactly(device, quint8(length[0]), what));
}

struct TEntry
{
    QString Folder;
    QString Name;
    qint32 Size = 0;
    QByteArray Data;
};

// Reads one entry from the current position; with data false the compressed bytes are
// skipped.
TEntry ReadEntry(QIODevice &device, bool data)
{
    TEntry entry;
    const QString start = QStringLiteral("an entry");
    entry.Folder = ReadShortString(device, start);
    entry.Name = ReadShortString(device, start);
    const QString what = QStringLiteral("the entry %1").arg(entry.Name);
    entry.Size = ReadInt32(device, what);
    const qint32 compressed = ReadInt32(device, what);
    if (compressed < 0)
        throw EArchiveError(QStringLiteral("Read error: %1 is damaged.").arg(what));
    if (data)
        entry.Data = ReadExactly(device, compressed, what);
    else if (device.bytesAvailable() < compressed || !device.seek(device.pos() + compressed))
        throw EArchiveError(
            QStringLiteral("Read error: the backup archive ends inside %1.").arg(what));
    return entry;
}

// Decompresses an entry's stream, handing each block to sink; returns the bytes it gave.
qint64 Inflate(const TEntry &entry, const std::function<void(const char *, int)> &sink)
{
    if (entry.Data.isEmpty())
        return 0;
    z_stream stream = {};
    int rc = inflateInit2(&stream, 15);
    if (rc != Z_OK)
        ThrowZlib(entry.Name, rc);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(entry.Data.constData()));
    stream.avail_in = uInt(entry.Data.size());
    char block[BlockSize];
    qint64 total = 0;
    for (;;) {
        stream.next_out = reinterpret_cast<Bytef *>(block);
        stream.avail_out = BlockSize;
        rc = inflate(&stream, Z_NO_FLUSH);
        const int produced = BlockSize - int(stream.avail_out);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&stream);
            ThrowZlib(entry.Name, rc == Z_NEED_DICT ? Z_DATA_ERROR : rc);
        }
        if (produced > 0) {
            total += produced;
            try {
                sink(block, produced);
            } catch (...) {
                inflateEnd(&stream);
                throw;
            }
        }
        if (rc == Z_STREAM_END)
            break;
        if (produced == 0 && stream.avail_in == 0) {
            // A stream cut short asks for input that is not there.
            inflateEnd(&stream);
            ThrowZlib(entry.Name, Z_BUF_ERROR);
        }
    }
    inflateEnd(&stream);
    return total;
}

QString WithSlash(const QString &folder)
{
    if (folder.isEmpty() || folder.endsWith(u'/'))
        return folder;
    return folder + u'/';
}

} // namespace

QString TJvZlibMultiple::ZlibReason(int code)
{
    switch (code) {
    case Z_DATA_ERROR:
        return QStringLiteral("data error");
    case Z_BUF_ERROR:
        return QStringLiteral("buffer error");
    case Z_STREAM_ERROR:
        return QStringLiteral("stream error");
    case Z_MEM_ERROR:
        return QStringLiteral("memory error");
    case Z_VERSION_ERROR:
        return QStringLiteral("version error");
    default:
        return QStringLiteral("zlib error %1").arg(code);
    }
}

bool TJvZlibMultiple::IsSafeEntryPath(const QString &folder, const QString &name)
{
    for (QString part : {folder, name}) {
        part.replace(u'\\', u'/');
        if (part.contains(QStringLiteral("..")) || part.startsWith(u'/') || part.contains(u':'))
            return false;
    }
    return !name.isEmpty();
}

void TJvZlibMultiple::ReportProgress(qint64 done, qint64 total)
{
    if (OnProgress)
        OnProgress(done, total);
}

void TJvZlibMultiple::WriteEntryHeader(QIODevice &destination, const QString &name, qint64 size,
                                       qint64 compressedSize)
{
    const QByteArray bytes = QFileInfo(name).fileName().toLatin1();
    if (bytes.size() > 255)
        throw EArchiveError(
            QStringLiteral("The file name %1 is too long for the backup archive.").arg(name));
    if (size > MaxEntrySize || compressedSize > MaxEntrySize)
        throw EArchiveError(TooLarge(name));
    char header[1 + 1 + 255 + 8];
    int at = 0;
    header[at++] = 0; // the folder is never stored
    header[at++] = char(quint8(bytes.size()));
    memcpy(header + at, bytes.constData(), size_t(bytes.size()));
    at += int(bytes.size());
    qToLittleEndian<qint32>(qint32(size), header + at);
    qToLittleEndian<qint32>(qint32(compressedSize), header + at + 4);
    WriteAll(destination, header, at + 8);
}

void TJvZlibMultiple::AppendEntry(const QString &name, const QString &sourcePath,
                                  QIODevice &destination)
{
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly))
        throw EArchiveError(
            QStringLiteral("Cannot open %1: %2").arg(sourcePath, source.errorString()));
    if (OnCompressingFile)
        OnCompressingFile(sourcePath);
    const qint64 size = source.size();
    if (size > MaxEntrySize)
        throw EArchiveError(TooLarge(name));
    QByteArray compressed;
    z_stream stream = {};
    bool started = false;
    const auto pump = [&](int flush) {
        char out[BlockSize];
        int rc;
        do {
            stream.next_out = reinterpret_cast<Bytef *>(out);
            stream.avail_out = BlockSize;
            rc = deflate(&stream, flush);
            if (rc == Z_STREAM_ERROR)
                ThrowZlib(name, rc);
            compressed.append(out, BlockSize - int(stream.avail_out));
        } while (stream.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        if (compressed.size() > MaxEntrySize)
            throw EArchiveError(TooLarge(name));
    };
    try {
        char block[BlockSize];
        qint64 done = 0;
        for (;;) {
            const qint64 read = source.read(block, BlockSize);
            if (read < 0)
                throw EArchiveError(
                    QStringLiteral("Cannot read %1: %2").arg(sourcePath, source.errorString()));
            done += read;
            ReportProgress(done, size);
            if (read == 0)
                break;
            if (!started) {
                // The stream starts with the first bytes: an empty file has none at all.
                const int rc = deflateInit2(&stream, CompressionLevel, Z_DEFLATED, 15, 8,
                                            Z_DEFAULT_STRATEGY);
                if (rc != Z_OK)
                    ThrowZlib(name, rc);
                started = true;
            }
            stream.next_in = reinterpret_cast<Bytef *>(block);
            stream.avail_in = uInt(read);
            pump(Z_NO_FLUSH);
        }
        if (started) {
            pump(Z_FINISH);
            deflateEnd(&stream);
            started = false;
        }
    } catch (...) {
        if (started)
            deflateEnd(&stream);
        throw;
    }
    if (OnCompressedFile)
        OnCompressedFile(sourcePath);
    WriteEntryHeader(destination, name, size, compressed.size());
    WriteAll(destination, compressed.constData(), compressed.size());
}

void TJvZlibMultiple::WriteEntries(const QStringList &files, QIODevice &destination)
{
    for (const QString &path : files)
        AppendEntry(QFileInfo(path).fileName(), path, destination);
}

QByteArray TJvZlibMultiple::BuildArchive(const QStringList &files)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    WriteEntries(files, buffer);
    return bytes;
}

void TJvZlibMultiple::WriteArchive(const QStringList &files, const QString &archivePath)
{
    const QFileInfo target(archivePath);
    QTemporaryFile temporary(target.absoluteDir().filePath(target.fileName() + ".XXXXXX"));
    if (!temporary.open())
        throw EArchiveError(QStringLiteral("Cannot write the backup archive in %1: %2")
                                .arg(target.absolutePath(), temporary.errorString()));
    WriteEntries(files, temporary);
    if (!temporary.flush())
        throw EArchiveError(QStringLiteral("Cannot write the backup archive: %1")
                                .arg(temporary.errorString()));
    temporary.close();
    // What is on the disk must read back before it may replace the archive of yesterday.
    CheckArchive(temporary.fileName());
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData())
        != 0)
        throw EArchiveError(QStringLiteral("Cannot replace the backup archive %1.")
                                .arg(target.absoluteFilePath()));
    temporary.setAutoRemove(false);
    if (OnCompletedAction)
        OnCompletedAction();
}

void TJvZlibMultiple::CheckArchive(const QString &archivePath)
{
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly))
        throw EArchiveError(
            QStringLiteral("Cannot open %1: %2").arg(archivePath, file.errorString()));
    while (file.pos() < file.size()) {
        const TEntry entry = ReadEntry(file, true);
        const qint64 size = Inflate(entry, [](const char *, int) {});
        if (size != entry.Size)
            throw EArchiveError(
                QStringLiteral("The entry %1 of the backup archive is damaged.").arg(entry.Name));
    }
}

void TJvZlibMultiple::ReadEntryNames(const QString &archivePath, QStringList &list)
{
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly))
        throw EArchiveError(
            QStringLiteral("Cannot open %1: %2").arg(archivePath, file.errorString()));
    while (file.pos() < file.size()) {
        const TEntry entry = ReadEntry(file, false);
        QString folder = entry.Folder;
        if (!folder.isEmpty() && !folder.endsWith(u'\\') && !folder.endsWith(u'/'))
            folder += u'\\';
        list << folder + entry.Name;
    }
}

void TJvZlibMultiple::ExtractArchive(const QString &archivePath, const QString &destination,
                                     bool folderFlag, bool overwriteFlag)
{
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly))
        throw EArchiveError(
            QStringLiteral("Cannot open %1: %2").arg(archivePath, file.errorString()));
    ExtractEntries(file, destination, folderFlag, overwriteFlag);
    if (OnCompletedAction)
        OnCompletedAction();
}

void TJvZlibMultiple::ExtractEntries(QIODevice &archive, const QString &destination,
                                     bool folderFlag, bool overwriteFlag)
{
    const QString root = WithSlash(QDir::fromNativeSeparators(destination));
    while (archive.pos() < archive.size()) {
        const TEntry entry = ReadEntry(archive, true);
        if (!IsSafeEntryPath(entry.Folder, entry.Name)) {
            // Read through zlib all the same, so a damaged entry is not passed over unseen.
            Inflate(entry, [](const char *, int) {});
            continue;
        }
        QString folder = entry.Folder;
        folder.replace(u'\\', u'/');
        if (!(root + folder).isEmpty() && ForceDirectoriesFlag)
            QDir().mkpath(root + folder);
        folder = WithSlash(folder);
        if (!folderFlag)
            folder.clear();
        const QString path = root + folder + entry.Name;
        if (!overwriteFlag && QFileInfo::exists(path))
            continue;
        bool write = true;
        if (OnDecompressingFile)
            OnDecompressingFile(path, write);
        QFile out(path);
        if (write && !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw EArchiveError(QStringLiteral("Cannot write %1: %2").arg(path, out.errorString()));
        qint64 written = 0;
        const qint64 bytes = Inflate(entry, [&](const char *data, int size) {
            if (!write)
                return;
            if (out.write(data, size) != size)
                throw EArchiveError(
                    QStringLiteral("Cannot write %1: %2").arg(path, out.errorString()));
            written += size;
            ReportProgress(written, entry.Size);
        });
        if (write)
            out.close();
        if (OnDecompressedFile)
            OnDecompressedFile(path, bytes);
    }
}
