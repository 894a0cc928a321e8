#include "data/imagearchive.h"

#include "data/dbasetable.h"
#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/sqlitedriver.h"
#include "data/engine/table.h"
#include "data/oldformatconversion.h"
#include "data/schemadictionary.h"
#include "data/schemawriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr int ImagesTag = 23;
// Rows written per transaction while converting.
constexpr int ChunkRows = 200;
const QString ArchiveTable = QStringLiteral("images");

std::unique_ptr<TDatabase> OpenFolder(const QString &folder, const QByteArray &key)
{
    TConnectionParams params;
    params.Kind = TConnectionParams::Engine::Sqlite;
    params.DataRoot = folder;
    params.Key = key;
    return std::make_unique<TDatabase>(params);
}

bool HoldsImages(TDatabase &db, const QString &table)
{
    const auto info = db.TableInfo(table);
    for (const char *field : {"PATIENT", "SEQUENCE", "PICTURE"})
        if (info->FieldIndex(QLatin1String(field)) < 0)
            return false;
    return true;
}

// The image table of an archive: the only table of a table file, or in a whole data file
// the one numbered as the image table.
QString FindImageTable(TDatabase &db)
{
    QString found;
    for (const QString &name : db.TableNames()) {
        if (!HoldsImages(db, name))
            continue;
        if (found.isEmpty() || name.endsWith(QStringLiteral("23")))
            found = name;
    }
    return found;
}

// Archives written without tags, or by an older program, get the ones of the image layout.
void AddMissingTags(TDatabase &db, const QString &table)
{
    const TIndexDefs present = db.IndexDefs(table);
    for (const TIndexTagEntry &tag : TableIndexTags(ImagesTag)) {
        const QString name = QString::fromLatin1(tag.Tag);
        const bool there = std::any_of(present.begin(), present.end(), [&](const TIndexDef &def) {
            return def.Name.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (!there)
            db.AddIndex(table, {name, QString::fromLatin1(tag.Expression), tag.Descending});
    }
}

} // namespace

TImageArchive::TImageArchive(const QString &fileName, const QList<QByteArray> &keys)
    : m_fileName(fileName)
{
    if (!m_folder.isValid())
        throw EDatabaseError(QStringLiteral("Cannot make a temporary folder for an archive"));
    const QString copy = QDir(m_folder.path()).filePath(TSqliteDriver::DatabaseFileName());
    // Copying the open practice's own data file would drop the locks its connections hold.
    if (TSqliteDriver::HoldsFile(fileName))
        throw EDatabaseError(
            QStringLiteral("%1 is the practice's own data file, not an archive").arg(fileName));
    if (!QFileInfo(fileName).isFile() || !QFile::copy(fileName, copy))
        throw EDatabaseError(QStringLiteral("Cannot read the archive %1").arg(fileName));
    std::optional<EDatabaseError> failure;
    for (const QByteArray &key : keys) {
        try {
            m_db = OpenFolder(m_folder.path(), key);
            m_table = FindImageTable(*m_db);
            break;
        } catch (const EDatabaseError &error) {
            m_db.reset();
            failure = error;
        }
    }
    if (!m_db)
        throw failure ? *failure : EDatabaseError(QStringLiteral("No key to read the archive"));
    if (m_table.isEmpty())
        throw EDatabaseError(QStringLiteral("The archive %1 holds no images").arg(fileName));
    AddMissingTags(*m_db, m_table);
}

TImageArchive::~TImageArchive() = default;

QString ConvertedArchiveName(const QString &oldFileName)
{
    const QFileInfo info(oldFileName);
    QString name = info.fileName();
    const qsizetype point = name.indexOf(u'.');
    if (point >= 0)
        name.truncate(point);
    return QDir(info.path()).filePath(name + QStringLiteral(".adt"));
}

void ConvertImageArchive(const QString &oldFileName, const QString &target,
                         const QByteArray &key, const TArchiveProgress &progress)
{
    TDbaseTable old(oldFileName);
    QTemporaryDir folder;
    if (!folder.isValid())
        throw EDatabaseError(QStringLiteral("Cannot make a temporary folder for an archive"));
    {
        const std::unique_ptr<TDatabase> db = OpenFolder(folder.path(), key);
        CreateTableIndexes(*db, ArchiveTable, ImagesTag, false);
        // A value the image layout cannot take stops the conversion: an archive is whole.
        CopyOldRows(*db, old, ArchiveTable, {ChunkRows, nullptr, progress});
    }
    // Closing the connection folded the journal into the file; only a whole file is copied.
    const QString written = QDir(folder.path()).filePath(TSqliteDriver::DatabaseFileName());
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    if (!QFile::copy(written, partial) || !QFile::rename(partial, target)) {
        QFile::remove(partial);
        throw EDatabaseError(QStringLiteral("Cannot write the archive %1").arg(target));
    }
}
