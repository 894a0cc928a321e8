#pragma once

#include <QByteArray>
#include <QtEndian>

// One entry of a backup archive, laid out as a writer of the format would, for archives this
// system never writes itself (a stored folder, a foreign name).
inline QByteArray ArchiveEntry(const QByteArray &folder, const QByteArray &name,
                               const QByteArray &data)
{
    QByteArray entry;
    entry.append(char(folder.size())).append(folder).append(char(name.size())).append(name);
    QByteArray sizes(8, '\0');
    qToLittleEndian<qint32>(qint32(data.size()), sizes.data());
    // qCompress puts the length before a zlib stream of its own.
    const QByteArray stream = data.isEmpty() ? QByteArray() : qCompress(data).mid(4);
    qToLittleEndian<qint32>(qint32(stream.size()), sizes.data() + 4);
    return entry + sizes + stream;
}

// The entry ArchiveEntry makes, its header stating size and, when not negative, compressed
// for the lengths of its file and stream, as a damaged or made-up archive states them.
inline QByteArray ArchiveEntryStating(const QByteArray &name, const QByteArray &data, qint64 size,
                                      qint64 compressed = -1)
{
    QByteArray entry = ArchiveEntry({}, name, data);
    const qsizetype at = 2 + name.size();
    qToLittleEndian<qint32>(qint32(size), entry.data() + at);
    if (compressed >= 0)
        qToLittleEndian<qint32>(qint32(compressed), entry.data() + at + 4);
    return entry;
}

// The archive with byte at of the stored name of the entry name changed to by, as a damaged
// medium gives it back; empty when the archive holds no entry of that name.
inline QByteArray WithNameByte(QByteArray archive, const QByteArray &name, int at, char by)
{
    const QByteArray header = QByteArray(1, '\0') + char(name.size()) + name;
    const qsizetype found = archive.indexOf(header);
    if (found < 0 || at < 0 || at >= name.size())
        return {};
    archive[found + 2 + at] = by;
    return archive;
}
