#include "data/schemawriter.h"

#include "data/engine/errors.h"
#include "data/engine/keyexpression.h"
#include "data/schemadictionary.h"

#include <QFile>
#include <QSet>

TFieldDefs TableFieldDefs(int n)
{
    TFieldDefs defs;
    QSet<QString> seen;
    for (const TFieldEntry &entry : DictionaryFields(n)) {
        const QString name = FieldEntryName(entry);
        // The practice layout lists LEDGR_ITEM and LEDGR_AGING twice; a table
        // cannot hold two columns of one name, so each keeps the position of
        // its first entry and the repeats are left out.
        if (seen.contains(name.toUpper()))
            continue;
        seen.insert(name.toUpper());
        const TFieldDefs parsed = ParseFieldDefinitions(name + u',' + FieldEntryDefinition(entry));
        defs << parsed.front();
    }
    return defs;
}

void CreateTableFile(TDatabase &db, const QString &tableName, int n)
{
    if (n < 1 || n > TableCount)
        throw EDatabaseError(QStringLiteral("No layout for table number %1").arg(n));
    // Memo block sizes belong to the old file format; the engines size their
    // own storage, so the images table needs no setting of its own.
    db.CreateTable(tableName, TableFieldDefs(n));
}

void CreateTableIndexes(TDatabase &db, const QString &tableName, int n, bool tolerant,
                        const QHash<QString, TIndexDefs> *stored, TTagIndexes built)
{
    if (stored) {
        const auto it = stored->constFind(TDatabase::SqlTableName(tableName));
        if (it != stored->constEnd() && (n == 1 || !it->isEmpty()))
            return;
    }
    if (db.TableExists(tableName)) {
        // The practice record has no tags; any other table with tags is complete.
        if (n == 1 || !db.IndexDefs(tableName).isEmpty())
            return;
    } else {
        if (n < 1 || n > TableCount)
            throw EDatabaseError(QStringLiteral("No layout for table number %1").arg(n));
        // A new table gets its tags with it, up to the first one that fails.
        const TFieldDefs fields = TableFieldDefs(n);
        TIndexDefs tags;
        QString failure;
        for (const TIndexTagEntry &tag : TableIndexTags(n)) {
            const TIndexDef def{QString::fromLatin1(tag.Tag), QString::fromLatin1(tag.Expression),
                                tag.Descending};
            try {
                TKeyExpression(def.Expression, fields);
            } catch (const EDatabaseError &error) {
                failure = error.Message();
                break;
            }
            tags << def;
        }
        db.CreateTable(tableName, fields, tags, built);
        if (!failure.isEmpty() && !tolerant)
            throw EDatabaseError(failure);
        return;
    }
    for (const TIndexTagEntry &tag : TableIndexTags(n)) {
        try {
            db.AddIndex(tableName, {QString::fromLatin1(tag.Tag), QString::fromLatin1(tag.Expression),
                                    tag.Descending});
        } catch (const EDatabaseError &) {
            if (!tolerant)
                throw;
            return;
        }
    }
}

void ClearProductionIndexFlag(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadWrite))
        return;
    if (file.seek(28))
        file.write(QByteArray(1, '\0'));
    file.close();
    const QString base = fileName.left(fileName.size() - 3);
    for (const char *extension : {"mdx", "cdx"})
        QFile::remove(base + QString::fromLatin1(extension));
}
