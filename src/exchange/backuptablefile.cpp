#include "exchange/backuptablefile.h"

#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/keyexpression.h"
#include "data/engine/sqldriver.h"
#include "data/engine/sqlitedriver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A table file opened as a database of its own, in a folder that lives as long as it.
class TTableFileDatabase
{
public:
    explicit TTableFileDatabase(const QByteArray &key)
    {
        if (!m_folder.isValid())
            throw EDatabaseError(QStringLiteral("Cannot make a temporary folder for a table file"));
        m_params.Kind = TConnectionParams::Engine::Sqlite;
        m_params.DataRoot = m_folder.path();
        m_params.Key = key;
    }
    QString FilePath() const
    {
        return QDir(m_folder.path()).filePath(TSqliteDriver::DatabaseFileName());
    }
    TDatabase &Open()
    {
        m_db = std::make_unique<TDatabase>(m_params);
        return *m_db;
    }
    // Closes the connection, which folds the engine's journal into the file.
    void Close() { m_db.reset(); }

private:
    QTemporaryDir m_folder;
    TConnectionParams m_params;
    std::unique_ptr<TDatabase> m_db;
};

// Appends every row of from's table to to's table with its record number, field by field,
// each row with the keys of to's tags worked out as it goes: one pass over the rows, where
// adding each tag afterwards would read and update every row once a tag.
void CopyRows(TDatabase &from, const QString &fromTable, TDatabase &to, const QString &toTable,
              const TFieldDefs &fields)
{
    const auto info = to.TableInfo(toTable, true);
    QList<int> rowPlace; // where each read field stands in a row of to's fields
    QStringList columns{TSqlDriver::QuoteIdentifier(RecnoColumn)};
    for (const TFieldDef &def : fields) {
        columns << TSqlDriver::QuoteIdentifier(def.Name);
        rowPlace << info->FieldIndex(def.Name);
    }
    const QString list = columns.join(u',');
    QStringList written = columns;
    for (const TTagInfo &tag : info->Tags)
        written << TSqlDriver::QuoteIdentifier(tag.Column);
    QStringList marks;
    for (qsizetype i = 0; i < written.size(); ++i)
        marks << QStringLiteral("?");
    TSqlStatement &read = from.Driver().Prepare(
        QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
            .arg(list, TSqlDriver::QuoteIdentifier(fromTable),
                 TSqlDriver::QuoteIdentifier(RecnoColumn)));
    TSqlStatement &write = to.Driver().Prepare(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(TSqlDriver::QuoteIdentifier(toTable), written.join(u','), marks.join(u',')));
    const auto release = [&] {
        read.Reset();
        from.Driver().Release(read);
        to.Driver().Release(write);
    };
    try {
        read.Bind({});
        read.Exec();
        const TFieldDef recno{RecnoColumn, TFieldKind::Integer};
        QVariantList row(info->Fields.size());
        while (read.Next()) {
            TSqlParams values;
            values.reserve(written.size());
            const qint64 number = read.Int64(0);
            values.append({number, recno});
            for (int i = 0; i < fields.size(); ++i) {
                const QVariant value = read.Value(i + 1, fields[i]);
                values.append({value, fields[i]});
                if (rowPlace[i] >= 0)
                    row[rowPlace[i]] = value;
            }
            for (const TTagInfo &tag : info->Tags)
                values.append({tag.Expression->Key(row, number),
                               TFieldDef{tag.Column, TFieldKind::Binary}});
            write.Bind(values);
            write.Exec();
        }
    } catch (...) {
        release();
        throw;
    }
    release();
}

// Makes table on db anew from the layout and the rows of source's table.
void RebuildTable(TDatabase &source, const QString &sourceTable, const TTableFileLayout &layout,
                  TDatabase &db, const QString &table, qint64 highWater)
{
    TTransaction transaction(db);
    if (db.TableExists(table))
        db.DeleteTable(table);
    db.CreateTable(table, layout.Fields, layout.Tags);
    CopyRows(source, sourceTable, db, TDatabase::SqlTableName(table), layout.Fields);
    db.Driver().ResetRecnoSequence(TDatabase::SqlTableName(table), highWater);
    transaction.Commit();
}

} // namespace

QString TableFileName(const QString &practice, int tag)
{
    return practice + QStringLiteral("%1.adt").arg(tag, 2, 10, QLatin1Char('0'));
}

TTableFileLayout ReadTableFileLayout(TDatabase &db, const QString &table)
{
    TTableFileLayout layout;
    layout.Fields = db.TableInfo(table, true)->Fields;
    layout.Tags = db.IndexDefs(table);
    layout.HighWater = db.Driver().RecnoHighWater(TDatabase::SqlTableName(table));
    return layout;
}

void WriteTableFile(TDatabase &db, const QString &table, const TTableFileLayout &layout,
                    const QString &path, const QByteArray &key)
{
    TTableFileDatabase file(key);
    const QString name = TDatabase::SqlTableName(table);
    RebuildTable(db, name, layout, file.Open(), name, layout.HighWater);
    file.Close();
    QFile::remove(path);
    if (!QFile::copy(file.FilePath(), path))
        throw EDatabaseError(QStringLiteral("Cannot write the table file %1").arg(path));
}

void LoadTableFile(const QString &path, const QByteArray &key, TDatabase &db,
                   const QString &table)
{
    TTableFileDatabase file(key);
    if (!QFile::copy(path, file.FilePath()))
        throw EDatabaseError(QStringLiteral("Cannot read the table file %1").arg(path));
    TDatabase &stored = file.Open();
    const QStringList names = stored.TableNames();
    if (names.size() != 1)
        throw EDatabaseError(QStringLiteral("The table file %1 is damaged").arg(path));
    TTableFileLayout layout = ReadTableFileLayout(stored, names.first());
    const QString name = TDatabase::SqlTableName(table);
    qint64 highWater = layout.HighWater;
    if (db.TableExists(name))
        highWater = qMax(highWater, db.Driver().RecnoHighWater(name));
    RebuildTable(stored, names.first(), layout, db, name, highWater);
}

void ReplaceTable(TDatabase &from, const QString &source, TDatabase &db, const QString &table)
{
    const QString name = TDatabase::SqlTableName(table);
    const TTableFileLayout layout = ReadTableFileLayout(from, source);
    qint64 highWater = layout.HighWater;
    if (db.TableExists(name))
        highWater = qMax(highWater, db.Driver().RecnoHighWater(name));
    RebuildTable(from, TDatabase::SqlTableName(source), layout, db, name, highWater);
}
