/*
 * Key lookups turn search values into a byte-string key and read the half-open range from that key
 * up to its successor. Inserts and updates work out the key column of each affected tag from the
 * row's values, so later range reads find the row. Rows travel as value lists in the field order
 * of the table info, and record numbers tie reads to updates and deletes. Nothing here opens a
 * transaction, so grouping several writes is left to the caller.
 */
#pragma once

// Raw SQL over the practice tables, for the benchmarks' raw side of each step: reads by the
// stored keys the engine indexes, through the same driver, and the writes a post needs.

#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/keyexpression.h"
#include "data/engine/sqldriver.h"
#include "data/fileform.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

// Table and column names can't be bound as parameters, so they go into the SQL text through this.
inline QString Quote(const QString &name)
{
    return TSqlDriver::QuoteIdentifier(name);
}

// Field descriptions for binding tag keys and record numbers, which are not among a table's own
// fields.
inline const TFieldDef KeyDef{QStringLiteral("_K"), TFieldKind::Binary};
inline const TFieldDef RecnoDef{RecnoColumn, TFieldKind::Integer};

// The first key after every key that starts with prefix.
inline QByteArray KeySuccessor(QByteArray prefix)
{
    // A trailing FF byte can't be raised, so it is dropped and the byte before it is raised: 41 FF
    // gives 42, while 41 42 gives 41 43.
    while (!prefix.isEmpty() && quint8(prefix.back()) == 0xFF)
        prefix.chop(1);
    // An empty or all-FF prefix has no successor; Read takes the empty result as no upper bound.
    if (prefix.isEmpty())
        return {};
    prefix.back() = char(quint8(prefix.back()) + 1);
    return prefix;
}

// Keeps references only, so the database and its driver must outlive this object.
class TRaw
{
public:
    explicit TRaw(TDatabase &db) : m_db(db), m_driver(db.Driver()) {}

    std::shared_ptr<const TTableInfo> Info(int n)
    {
        return m_db.TableInfo(TFileForm::PracticeTableName(n));
    }

    // The result points into info, so the caller must hold the table info for as long as it uses
    // the tag.
    const TTagInfo &Tag(const TTableInfo &info, const QString &tag)
    {
        const int index = info.TagIndex(tag);
        if (index < 0)
            throw EDatabaseError(QStringLiteral("%1 has no tag %2").arg(info.Name, tag));
        return info.Tags[index];
    }

    // Rows of table n in the order of tag, from the key low (or the start) to the keys
    // that start with high's prefix, at most limit (0: all), every field decoded.
    QList<QVariantList> Read(int n, const QString &tag, const QByteArray &low,
                             const QByteArray &below, int limit, const QString &filter = {},
                             QList<qint64> *recnos = nullptr)
    {
        const auto info = Info(n);
        const QString key = Quote(Tag(*info, tag).Column);
        QStringList columns{Quote(RecnoColumn)};
        for (const TFieldDef &def : info->Fields)
            columns << Quote(def.Name);
        // The constant condition keeps the WHERE clause valid when there is no bound and no
        // filter.
        QStringList where{QStringLiteral("1 = 1")};
        TSqlParams params;
        // Placeholders are matched by position, so each bound adds its condition and its parameter
        // together, low first. The filter is pasted in as SQL text with no values of its own.
        if (!low.isEmpty()) {
            where << key + QStringLiteral(" >= ?");
            params.append({low, KeyDef});
        }
        if (!below.isEmpty()) {
            where << key + QStringLiteral(" < ?");
            params.append({below, KeyDef});
        }
        if (!filter.isEmpty())
            where << filter;
        // The record number breaks ties, giving rows with equal keys a fixed order.
        QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4, %5")
                          .arg(columns.join(u','), Quote(info->Name), where.join(" AND "), key,
                               Quote(RecnoColumn));
        if (limit > 0)
            sql += QStringLiteral(" LIMIT %1").arg(limit);
        QList<QVariantList> rows;
        TStatementLease statement(m_driver, sql);
        statement->Bind(params);
        statement->Exec();
        while (statement->Next()) {
            // Record numbers are appended without clearing the list, so entry i matches row i only
            // if the list came in empty.
            if (recnos)
                *recnos << statement->Int64(0);
            QVariantList values;
            values.reserve(info->Fields.size());
            // Column 0 holds the record number, so field i is read from column i + 1.
            for (int i = 0; i < info->Fields.size(); ++i)
                values << statement->Value(i + 1, info->Fields[i]);
            rows << values;
        }
        return rows;
    }

    QByteArray SearchKey(int n, const QString &tag, const QVariantList &values, bool partial)
    {
        const auto info = Info(n);
        return Tag(*info, tag).Expression->SearchKey(values, partial);
    }

    // The rows whose key on tag equals values (a prefix when partial).
    QList<QVariantList> Equal(int n, const QString &tag, const QVariantList &values,
                              bool partial = false, int limit = 0, const QString &filter = {},
                              QList<qint64> *recnos = nullptr)
    {
        // Even a full key is searched as a prefix: a low key of 41 42 reads from 41 42 up to but
        // not including 41 43, so longer stored keys such as 41 42 07 match too. An empty key sets
        // neither bound and reads the whole table, subject to filter and limit.
        const QByteArray low = SearchKey(n, tag, values, partial);
        return Read(n, tag, low, KeySuccessor(low), limit, filter, recnos);
    }

    // The position serves as index into the value lists of Read, Insert and Update.
    int Field(int n, const QString &name) { return Info(n)->FieldIndex(name); }

    // A new row with its keys, as the engine stores it; answers its record number.
    qint64 Insert(int n, const QVariantList &values)
    {
        // The list needs an entry for every field, in table order; an invalid entry leaves its
        // column out of the statement.
        const auto info = Info(n);
        QStringList columns;
        TSqlParams params;
        for (int i = 0; i < info->Fields.size(); ++i) {
            if (!values[i].isValid())
                continue;
            columns << Quote(info->Fields[i].Name);
            params.append({values[i], info->Fields[i]});
        }
        QList<int> recnoTags;
        for (int t = 0; t < info->Tags.size(); ++t) {
            columns << Quote(info->Tags[t].Column);
            // The record number isn't known until the row is stored, so keys are first built with
            // 0. Tags whose expression text mentions RECNO are noted and rebuilt below.
            params.append({info->Tags[t].Expression->Key(values, 0), KeyDef});
            if (info->Tags[t].Expression->Text().contains(QStringLiteral("RECNO"),
                                                         Qt::CaseInsensitive))
                recnoTags << t;
        }
        TStatementLease statement(m_driver, m_driver.InsertSql(info->Name, columns));
        statement->Bind(params);
        statement->Exec();
        const qint64 recno = statement->InsertedRecno();
        // A second statement per noted tag replaces the provisional key with one built from the
        // real record number.
        for (int t : recnoTags)
            m_driver.Execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                                 .arg(Quote(info->Name), Quote(info->Tags[t].Column),
                                      Quote(RecnoColumn)),
                             {{info->Tags[t].Expression->Key(values, recno), KeyDef},
                              {recno, RecnoDef}});
        return recno;
    }

    // Reads one row, lets change alter its values and writes back the fields changed and
    // the keys that read them.
    void Update(int n, qint64 recno, const std::function<void(QVariantList &)> &change)
    {
        const auto info = Info(n);
        QStringList columns;
        for (const TFieldDef &def : info->Fields)
            columns << Quote(def.Name);
        // The inner block ends the lease on the SELECT before change runs and the UPDATE is
        // executed.
        QVariantList values;
        {
            TStatementLease statement(
                m_driver, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                              .arg(columns.join(u','), Quote(info->Name), Quote(RecnoColumn)));
            statement->Bind({{recno, RecnoDef}});
            statement->Exec();
            if (!statement->Next())
                throw EDatabaseError(QStringLiteral("raw: record %1 of %2 is gone")
                                         .arg(recno)
                                         .arg(info->Name));
            for (int i = 0; i < info->Fields.size(); ++i)
                values << statement->Value(i, info->Fields[i]);
        }
        const QVariantList before = values;
        // The callback edits the list in place and must keep its length and order, since fields
        // are compared by index afterwards.
        change(values);
        QStringList assignments;
        TSqlParams params;
        QSet<int> changed;
        for (int i = 0; i < info->Fields.size(); ++i) {
            // Comparing validity as well counts a switch between no value and a value as a change,
            // even if the two compare equal.
            if (values[i] == before[i] && values[i].isValid() == before[i].isValid())
                continue;
            changed.insert(i);
            assignments << Quote(info->Fields[i].Name) + QStringLiteral(" = ?");
            params.append({values[i], info->Fields[i]});
        }
        // With no field changed, no statement is sent and the stored keys stay as they are.
        if (assignments.isEmpty())
            return;
        for (const TTagInfo &tag : info->Tags) {
            bool touched = false;
            // A key is rebuilt only if its expression reads a changed field; the record number
            // stays the same, so other keys remain valid.
            for (int f : tag.Expression->FieldIndexes())
                touched = touched || changed.contains(f);
            if (!touched)
                continue;
            assignments << Quote(tag.Column) + QStringLiteral(" = ?");
            params.append({tag.Expression->Key(values, recno), KeyDef});
        }
        // The record number goes last because its placeholder is in the WHERE clause, after all
        // assignments.
        params.append({recno, RecnoDef});
        m_driver.Execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                             .arg(Quote(info->Name), assignments.join(u','), Quote(RecnoColumn)),
                         params);
    }

    // Keys are columns of the row itself, so they go with it.
    void Delete(int n, qint64 recno)
    {
        m_driver.Execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                             .arg(Quote(Info(n)->Name), Quote(RecnoColumn)),
                         {{recno, RecnoDef}});
    }

    // Gives the first column of the first row, or an invalid QVariant if there are no rows. No
    // field description is involved, so the value comes in the driver's natural type.
    QVariant Scalar(const QString &sql, const TSqlParams &params = {})
    {
        TStatementLease statement(m_driver, sql);
        statement->Bind(params);
        statement->Exec();
        return statement->Next() ? statement->NaturalValue(0) : QVariant();
    }

    TDatabase &Db() { return m_db; }

private:
    TDatabase &m_db;
    TSqlDriver &m_driver;
};

