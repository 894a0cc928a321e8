#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class TDatabase;

// An image archive: a data file of this program that holds a table of the image layout (a
// table file "data23.adt" of a backup, or an older copy of a whole data file). It is read
// from a private copy through a connection of its own, so the archive itself is never
// written and the practice's image table stays where it is.
class TImageArchive
{
public:
    // Opens fileName, trying each key in turn (the practice's, then none). Throws
    // EDatabaseError when the file is no data file or holds no table of images.
    TImageArchive(const QString &fileName, const QList<QByteArray> &keys);
    ~TImageArchive();
    TImageArchive(const TImageArchive &) = delete;
    TImageArchive &operator=(const TImageArchive &) = delete;

    TDatabase &Database() { return *m_db; }
    // The table of images within the archive; it has the index tag KEY.
    const QString &TableName() const { return m_table; }
    const QString &FileName() const { return m_fileName; }

private:
    QString m_fileName;
    QTemporaryDir m_folder;
    std::unique_ptr<TDatabase> m_db;
    QString m_table;
};

// "c:/old/img23.adt" for "c:/old/img23.dbf": the archive an old-format one converts into,
// beside it (the name up to its first point, as earlier versions of Quillomar named it).
QString ConvertedArchiveName(const QString &oldFileName);

// Called with the row being converted (from 1) and the rows in all.
using TArchiveProgress = std::function<void(qint64 row, qint64 count)>;

// Converts an image table of the old dBase or FoxPro formats into a table file at target,
// written under key (empty: not encrypted). The old file is only read; an old table without
// the newer image fields converts with those fields empty. The target appears only when
// every row is in. Throws EDatabaseError (EOldTableError for the old file's faults).
void ConvertImageArchive(const QString &oldFileName, const QString &target,
                         const QByteArray &key, const TArchiveProgress &progress = {});
