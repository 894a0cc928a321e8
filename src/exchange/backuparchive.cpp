#include "exchange/backuparchive.h"

#include "data/engine/sqlitedriver.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <QtEndian>

#include <cstdio>
#include <vector>

#include <sys/file.h>

#include <zlib.h>

namespace {

// An entry is inflated this much at a time: a table file of hundreds of megabytes in few
// calls and writes.
constexpr int BlockSize = 256 * 1024;
// The archive is read this much at a time, whatever an entry's length.
constexpr int ReadBlockSize = 64 * 1024;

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
    qint64 Size = 0;       // as stated in the header
    qint64 Compressed = 0; // the bytes of its zlib stream, which follow the header
    qint64 DataAt = 0;     // where they start
};

QString Damaged(const QString &name, const QString &why)
{
    return QStringLiteral("The entry %1 of the backup archive %2: the archive is damaged.")
        .arg(name, why);
}

// Reads one entry's header from the current position and leaves the device at its data.
// The sizes are outside input: the stream must lie inside the archive, and the stated size
// must be one that stream can give (zlib's deflate packs at most 1032 bytes into one), so
// that a damaged or made-up header never has anything written for it.
TEntry ReadEntryHeader(QIODevice &device)
{
    TEntry entry;
    const QString start = QStringLiteral("an entry");
    entry.Folder = ReadShortString(device, start);
    entry.Name = ReadShortString(device, start);
    const QString what = QStringLiteral("the entry %1").arg(entry.Name);
    entry.Size = ReadInt32(device, what);
    entry.Compressed = ReadInt32(device, what);
    entry.DataAt = device.pos();
    if (entry.Compressed < 0)
        throw EArchiveError(Damaged(entry.Name, QStringLiteral("states a stream length below zero")));
    if (entry.Size < 0)
        throw EArchiveError(Damaged(entry.Name, QStringLiteral("states a size below zero")));
    if (entry.Compressed > device.size() - entry.DataAt)
        throw EArchiveError(
            QStringLiteral("Read error: the backup archive ends inside %1.").arg(what));
    if (entry.Size > entry.Compressed * TJvZlibMultiple::MaxInflation)
        throw EArchiveError(Damaged(
            entry.Name, QStringLiteral("states %1 bytes, more than its %2 compressed bytes can "
                                       "hold")
                            .arg(entry.Size)
                            .arg(entry.Compressed)));
    return entry;
}

void SkipEntryData(QIODevice &device, const TEntry &entry)
{
    if (!device.seek(entry.DataAt + entry.Compressed))
        throw EArchiveError(
            QStringLiteral("Read error: the backup archive ends inside the entry %1.")
                .arg(entry.Name));
}

// Reads every entry's header from the current position to the end, then goes back: an
// archive whose headers do not hold together is refused before anything of it is written.
void CheckEntryHeaders(QIODevice &device)
{
    const qint64 at = device.pos();
    while (device.pos() < device.size())
        SkipEntryData(device, ReadEntryHeader(device));
    device.seek(at);
}

// Decompresses the entry whose stream the device stands at, a block at a time, handing each
// block to sink; gives exactly the stated size or throws before handing over a byte past it.
// Leaves the device after the entry.
void Inflate(QIODevice &device, const TEntry &entry,
             const std::function<void(const char *, int)> &sink)
{
    if (entry.Compressed == 0) {
        if (entry.Size != 0)
            throw EArchiveError(Damaged(entry.Name, QStringLiteral("holds no data")));
        return;
    }
    z_stream stream = {};
    int rc = inflateInit2(&stream, 15);
    if (rc != Z_OK)
        ThrowZlib(entry.Name, rc);
    const auto fail = [&](const QString &message) {
        inflateEnd(&stream);
        throw EArchiveError(message);
    };
    char input[ReadBlockSize];
    std::vector<char> output(BlockSize);
    char *const block = output.data();
    qint64 left = entry.Compressed;
    qint64 total = 0;
    for (;;) {
        if (stream.avail_in == 0 && left > 0) {
            const qint64 read = device.read(input, qMin<qint64>(left, ReadBlockSize));
            if (read <= 0)
                fail(QStringLiteral("Read error: the backup archive ends inside the entry %1.")
                         .arg(entry.Name));
            left -= read;
            stream.next_in = reinterpret_cast<Bytef *>(input);
            stream.avail_in = uInt(read);
        }
        stream.next_out = reinterpret_cast<Bytef *>(block);
        stream.avail_out = BlockSize;
        rc = inflate(&stream, Z_NO_FLUSH);
        const int produced = BlockSize - int(stream.avail_out);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
            inflateEnd(&stream);
            ThrowZlib(entry.Name, rc == Z_NEED_DICT ? Z_DATA_ERROR : rc);
        }
        if (total + produced > entry.Size)
            fail(Damaged(entry.Name,
                         QStringLiteral("holds more than the %1 bytes it states").arg(entry.Size)));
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
        if (produced == 0 && stream.avail_in == 0 && left == 0) {
            // A stream cut short asks for input that is not there.
            inflateEnd(&stream);
            ThrowZlib(entry.Name, Z_BUF_ERROR);
        }
    }
    inflateEnd(&stream);
    if (total != entry.Size)
        throw EArchiveError(Damaged(
            entry.Name, QStringLiteral("holds %1 bytes where it states %2").arg(total).arg(entry.Size)));
    SkipEntryData(device, entry);
}

// Opens an archive to read. The engine is asked first: a name that is its data file or a link
// to one would be opened and closed here, and closing any descriptor of a file drops every
// lock the process holds on it, the engine's own among them.
void OpenToRead(QFile &file, const QString &archivePath)
{
    if (TSqliteDriver::HoldsFile(archivePath))
        throw EArchiveError(QStringLiteral("%1 is one of the files that hold the practice's data, "
                                           "not a backup archive, and is not read.")
                                .arg(archivePath));
    file.setFileName(archivePath);
    if (!file.open(QIODevice::ReadOnly))
        throw EArchiveError(
            QStringLiteral("Cannot open %1: %2").arg(archivePath, file.errorString()));
}

// An entry is written only where the disk holds all it states, not filled until a write
// fails part-way.
void CheckRoomFor(const QString &folder, const QString &name, qint64 size)
{
    const QStorageInfo storage(folder);
    if (!storage.isValid() || storage.bytesAvailable() < 0 || size <= storage.bytesAvailable())
        return;
    const auto megabytes = [](qint64 bytes) { return QString::number((bytes + 1048575) / 1048576); };
    throw EArchiveError(QStringLiteral("The entry %1 of the backup archive needs %2 MB in %3, "
                                       "which has %4 MB free.")
                            .arg(name, megabytes(size), folder,
                                 megabytes(storage.bytesAvailable())));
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
    if (destination.isSequential())
        throw EArchiveError(QStringLiteral("The backup archive must be written to a file."));
    if (OnCompressingFile)
        OnCompressingFile(sourcePath);
    const qint64 size = source.size();
    if (size > MaxEntrySize)
        throw EArchiveError(TooLarge(name));
    // The stream goes straight after its header, whose length is written once it is known:
    // a table of any size passes through a block at a time.
    const qint64 headerAt = destination.pos();
    WriteEntryHeader(destination, name, size, 0);
    const qint64 dataAt = destination.pos();
    z_stream stream = {};
    bool started = false;
    const auto pump = [&](int flush) {
        char out[ReadBlockSize];
        int rc;
        do {
            stream.next_out = reinterpret_cast<Bytef *>(out);
            stream.avail_out = ReadBlockSize;
            rc = deflate(&stream, flush);
            if (rc == Z_STREAM_ERROR)
                ThrowZlib(name, rc);
            WriteAll(destination, out, ReadBlockSize - int(stream.avail_out));
        } while (stream.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        if (destination.pos() - dataAt > MaxEntrySize)
            throw EArchiveError(TooLarge(name));
    };
    qint64 done = 0;
    try {
        char block[ReadBlockSize];
        for (;;) {
            const qint64 read = source.read(block, ReadBlockSize);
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
    if (done != size)
        throw EArchiveError(QStringLiteral("The file %1 changed while it was archived.")
                                .arg(sourcePath));
    const qint64 endAt = destination.pos();
    if (!destination.seek(headerAt))
        throw EArchiveError(QStringLiteral("Cannot write the backup archive: %1")
                                .arg(destination.errorString()));
    WriteEntryHeader(destination, name, size, endAt - dataAt);
    if (!destination.seek(endAt))
        throw EArchiveError(QStringLiteral("Cannot write the backup archive: %1")
                                .arg(destination.errorString()));
    if (OnCompressedFile)
        OnCompressedFile(sourcePath);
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

QString TJvZlibMultiple::PartialNamePattern(const QString &archivePath)
{
    return QFileInfo(archivePath).fileName() + QStringLiteral(".*") + PartialSuffix;
}

void TJvZlibMultiple::RemoveLeftPartials(const QString &archivePath)
{
    const QFileInfo target(archivePath);
    const QFileInfoList found = target.absoluteDir().entryInfoList(
        {PartialNamePattern(archivePath)}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo &info : found) {
        // Never opened: a name of the engine's or a link to one of its files.
        if (TSqliteDriver::HoldsFile(info.absoluteFilePath()))
            continue;
        // A writer holds its file locked until it ends, and the lock ends with the writer,
        // however it ends: a file no one holds is the remains of a run that was stopped.
        QFile file(info.absoluteFilePath());
        if (!file.open(QIODevice::ReadWrite))
            continue;
        if (::flock(file.handle(), LOCK_EX | LOCK_NB) == 0)
            QFile::remove(info.absoluteFilePath());
    }
}

void TJvZlibMultiple::WriteArchive(const QStringList &files, const QString &archivePath)
{
    const QFileInfo target(archivePath);
    RemoveLeftPartials(archivePath);
    QTemporaryFile temporary(
        target.absoluteDir().filePath(target.fileName() + ".XXXXXX" + PartialSuffix));
    if (!temporary.open())
        throw EArchiveError(QStringLiteral("Cannot write the backup archive in %1: %2")
                                .arg(target.absolutePath(), temporary.errorString()));
    // Held while it is written; a later run removes it when no one holds it any more.
    if (::flock(temporary.handle(), LOCK_EX | LOCK_NB) != 0)
        throw EArchiveError(QStringLiteral("Cannot write the backup archive in %1.")
                                .arg(target.absolutePath()));
    if (BeforeArchiveWritten)
        BeforeArchiveWritten(temporary.fileName());
    WriteEntries(files, temporary);
    if (!temporary.flush())
        throw EArchiveError(QStringLiteral("Cannot write the backup archive: %1")
                                .arg(temporary.errorString()));
    // What is on the disk must read back before it may replace the archive of yesterday.
    // It is read through the same descriptor, which keeps the lock.
    if (!temporary.seek(0))
        throw EArchiveError(QStringLiteral("Cannot read the backup archive back: %1")
                                .arg(temporary.errorString()));
    CheckEntries(temporary);
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(),
                    QFile::encodeName(target.absoluteFilePath()).constData())
        != 0)
        throw EArchiveError(QStringLiteral("Cannot replace the backup archive %1.")
                                .arg(target.absoluteFilePath()));
    temporary.setAutoRemove(false);
    temporary.close();
    if (OnCompletedAction)
        OnCompletedAction();
}

void TJvZlibMultiple::CheckArchive(const QString &archivePath)
{
    QFile file;
    OpenToRead(file, archivePath);
    CheckEntries(file);
}

void TJvZlibMultiple::CheckEntries(QIODevice &archive)
{
    CheckEntryHeaders(archive);
    while (archive.pos() < archive.size())
        Inflate(archive, ReadEntryHeader(archive), [](const char *, int) {});
}

void TJvZlibMultiple::ReadEntryNames(const QString &archivePath, QStringList &list)
{
    QFile file;
    OpenToRead(file, archivePath);
    while (file.pos() < file.size()) {
        const TEntry entry = ReadEntryHeader(file);
        SkipEntryData(file, entry);
        QString folder = entry.Folder;
        if (!folder.isEmpty() && !folder.endsWith(u'\\') && !folder.endsWith(u'/'))
            folder += u'\\';
        list << folder + entry.Name;
    }
}

void TJvZlibMultiple::ExtractArchive(const QString &archivePath, const QString &destination,
                                     bool folderFlag, bool overwriteFlag)
{
    QFile file;
    OpenToRead(file, archivePath);
    ExtractEntries(file, destination, folderFlag, overwriteFlag);
    if (OnCompletedAction)
        OnCompletedAction();
}

void TJvZlibMultiple::ExtractEntries(QIODevice &archive, const QString &destination,
                                     bool folderFlag, bool overwriteFlag)
{
    const QString root = WithSlash(QDir::fromNativeSeparators(destination));
    CheckEntryHeaders(archive);
    while (archive.pos() < archive.size()) {
        const TEntry entry = ReadEntryHeader(archive);
        if (!IsSafeEntryPath(entry.Folder, entry.Name)) {
            // Read through zlib all the same, so a damaged entry is not passed over unseen.
            Inflate(archive, entry, [](const char *, int) {});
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
        if (!overwriteFlag && QFileInfo::exists(path)) {
            SkipEntryData(archive, entry);
            continue;
        }
        bool write = true;
        if (OnDecompressingFile)
            OnDecompressingFile(path, write);
        if (write)
            CheckRoomFor(QFileInfo(path).absolutePath(), entry.Name, entry.Size);
        QFile out(path);
        if (write && !out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
            throw EArchiveError(QStringLiteral("Cannot write %1: %2").arg(path, out.errorString()));
        qint64 written = 0;
        Inflate(archive, entry, [&](const char *data, int size) {
            if (!write)
                return;
            if (written == 0 && CheckEntryStart) {
                const QString refusal =
                    CheckEntryStart(path, entry.Size, entry.Compressed, QByteArrayView(data, size));
                if (!refusal.isEmpty())
                    throw EArchiveError(refusal);
            }
            if (out.write(data, size) != size)
                throw EArchiveError(
                    QStringLiteral("Cannot write %1: %2").arg(path, out.errorString()));
            written += size;
            ReportProgress(written, entry.Size);
        });
        if (write)
            out.close();
        if (OnDecompressedFile)
            OnDecompressedFile(path, entry.Size);
    }
}
