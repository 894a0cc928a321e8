/*
 * Keeps table records in a hash under their key text. Keep and KeepRows reshape their input into
 * pairs of key and values for Take, while Find answers from the hash or asks the table and stores
 * the answer, found or not. Each value list runs parallel to m_defs, so a kept field's index is
 * also its place in the current record. m_current points into m_records, so code that inserts or
 * erases there must clear it or set it again.
 */
#include "statements/keptrecords.h"

#include "data/engine/errors.h"
#include "data/engine/query.h"
#include "data/engine/table.h"

TKeptRecords::TKeptRecords(TTable &table, const QStringList &fields) : m_table(table)
{
    for (const QString &name : fields) {
        const int index = table.FieldIndex(name);
        // One test guards both lists, so m_tableIndex and m_defs stay the same length and in the
        // same order; a name given twice is kept once.
        if (index < 0 || m_tableIndex.contains(index))
            continue;
        m_tableIndex << index;
        m_defs << table.FieldDefs().at(index);
    }
}

int TKeptRecords::KeptIndex(const QString &name) const
{
    for (int i = 0; i < m_defs.size(); ++i)
        if (m_defs[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TKeptRecords::Keep(TQuery &query, const QString &keyField)
{
    QList<int> columns;
    // A field the query lacks gets a negative column and later an empty value, which holds its
    // place so that the values after it do not shift.
    for (const TFieldDef &def : std::as_const(m_defs))
        columns << query.FieldIndex(def.Name);
    const TField key = query.FieldByName(keyField);
    QList<std::pair<QString, QList<QVariant>>> rows;
    for (query.First(); !query.Eof(); query.Next()) {
        QList<QVariant> values;
        values.reserve(columns.size());
        for (int column : std::as_const(columns))
            values << (column < 0 ? QVariant() : query.FieldValue(column));
        rows.append({key.AsString().trimmed(), std::move(values)});
    }
    Take(rows);
}

void TKeptRecords::KeepRows(const QList<QVariantList> &rows, const QString &keyField)
{
    // QList::value gives an empty QVariant for an index out of range, so a short row yields empty
    // values and an unknown key field an empty key.
    const int key = m_table.FieldIndex(keyField);
    QList<std::pair<QString, QList<QVariant>>> taken;
    taken.reserve(rows.size());
    for (const QVariantList &row : rows) {
        QList<QVariant> values;
        values.reserve(m_tableIndex.size());
        for (int index : std::as_const(m_tableIndex))
            values << row.value(index);
        taken.append({row.value(key).toString().trimmed(), std::move(values)});
    }
    Take(taken);
}

void TKeptRecords::Take(const QList<std::pair<QString, QList<QVariant>>> &rows)
{
    // The inserts and erases below may move or remove the record this points to.
    m_current = nullptr;
    QHash<QString, TRecord> fresh;
    bool ambiguous = false;
    for (const auto &[text, values] : rows) {
        const QString folded = text.toUpper();
        if (m_ambiguous.contains(folded))
            continue;
        // With rows A1, A1, A1 the first enters fresh, the second removes it and marks A1, and the
        // third is skipped by the test above.
        if (fresh.contains(text)) {
            fresh.remove(text);
            m_ambiguous.insert(folded);
            ambiguous = true;
            continue;
        }
        fresh.insert(text, TRecord{true, values});
    }
    for (auto it = fresh.cbegin(); it != fresh.cend(); ++it)
        if (!m_records.contains(it.key()))
            m_records.insert(it.key(), it.value());
    // A key of another case may find either record through a case-blind index.
    if (ambiguous)
        for (auto it = m_records.begin(); it != m_records.end();)
            it = m_ambiguous.contains(it.key().toUpper()) ? m_records.erase(it) : std::next(it);
}

void TKeptRecords::Forget()
{
    m_current = nullptr;
    m_key.clear();
    m_records.clear();
    m_ambiguous.clear();
}

bool TKeptRecords::Find(const QString &key)
{
    if (m_current && key == m_key)
        return m_current->Found;
    m_key = key;
    auto it = m_records.constFind(key);
    if (it == m_records.constEnd()) {
        TRecord record;
        // FindKey moves the table, while a hit in the hash leaves it where it was; FieldByName
        // therefore searches again before it reads a field that is not kept.
        record.Found = m_table.FindKey({key});
        if (record.Found)
            for (int index : std::as_const(m_tableIndex))
                record.Values << m_table.FieldValue(index);
        it = m_records.insert(key, record);
    }
    // Taken after the insert, which may rehash and move the records.
    m_current = &it.value();
    return m_current->Found;
}

TField TKeptRecords::FieldByName(const QString &name)
{
    const int kept = KeptIndex(name);
    if (kept >= 0)
        return TField(this, kept);
    // A field nobody keeps: the table, found again on the record.
    if (m_current && m_current->Found)
        m_table.FindKey({m_key});
    return m_table.FieldByName(name);
}

TField TKeptRecords::FindField(const QString &name)
{
    const int kept = KeptIndex(name);
    if (kept >= 0)
        return TField(this, kept);
    // Tested first because FieldByName throws for a name the table lacks.
    if (m_table.FieldIndex(name) < 0)
        return {};
    return FieldByName(name);
}

QVariant TKeptRecords::FieldValue(int index) const
{
    // A record not on file has no values, so its fields end here as well.
    if (!m_current || index < 0 || index >= m_current->Values.size())
        return {};
    return m_current->Values.at(index);
}

void TKeptRecords::SetFieldValue(int, const QVariant &)
{
    throw EDatabaseError(QStringLiteral("Kept records are read-only"));
}
