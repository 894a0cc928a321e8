#include "statements/keptrecords.h"

#include "data/engine/errors.h"
#include "data/engine/query.h"
#include "data/engine/table.h"

TKeptRecords::TKeptRecords(TTable &table, const QStringList &fields) : m_table(table)
{
    for (const QString &name : fields) {
        const int index = table.FieldIndex(name);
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
    m_current = nullptr;
    QList<int> columns;
    for (const TFieldDef &def : std::as_const(m_defs))
        columns << query.FieldIndex(def.Name);
    const TField key = query.FieldByName(keyField);
    for (query.First(); !query.Eof(); query.Next()) {
        const QString text = key.AsString().trimmed();
        const QString folded = text.toUpper();
        if (m_ambiguous.contains(folded))
            continue;
        if (m_records.contains(text)) {
            m_records.remove(text);
            m_ambiguous.insert(folded);
            continue;
        }
        TRecord record;
        record.Found = true;
        record.Values.reserve(columns.size());
        for (int column : std::as_const(columns))
            record.Values << (column < 0 ? QVariant() : query.FieldValue(column));
        m_records.insert(text, record);
    }
    // A key of another case may find either record through a case-blind index.
    for (auto it = m_records.begin(); it != m_records.end();)
        it = m_ambiguous.contains(it.key().toUpper()) ? m_records.erase(it) : std::next(it);
}

bool TKeptRecords::Find(const QString &key)
{
    if (m_current && key == m_key)
        return m_current->Found;
    m_key = key;
    auto it = m_records.constFind(key);
    if (it == m_records.constEnd()) {
        TRecord record;
        record.Found = m_table.FindKey({key});
        if (record.Found)
            for (int index : std::as_const(m_tableIndex))
                record.Values << m_table.FieldValue(index);
        it = m_records.insert(key, record);
    }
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
    if (m_table.FieldIndex(name) < 0)
        return {};
    return FieldByName(name);
}

QVariant TKeptRecords::FieldValue(int index) const
{
    if (!m_current || index < 0 || index >= m_current->Values.size())
        return {};
    return m_current->Values.at(index);
}

void TKeptRecords::SetFieldValue(int, const QVariant &)
{
    throw EDatabaseError(QStringLiteral("Kept records are read-only"));
}
