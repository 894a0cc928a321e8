#pragma once

#include "data/engine/field.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <utility>

class TQuery;
class TTable;

// Records of one table found by their key and kept for a run: a report over many lines
// finds the same patients and billing codes again and again, where each search costs a
// statement (a round trip on a server). Only the named fields are kept; any other field is
// read from the table, found again by the key when it is asked for. A key is searched as
// the table's FindKey searches it, and a record not on file is remembered as such.
class TKeptRecords : public TFieldSource
{
public:
    // table: not owned, open on the index whose one-segment key Find searches. Names the
    // table lacks are left out.
    TKeptRecords(TTable &table, const QStringList &fields);

    // Takes the records of the query's rows, which hold the key field and the kept fields
    // under their own names; a key met twice (in any case) is left to the table's search.
    void Keep(TQuery &query, const QString &keyField);
    // The same for rows as the table stores them (values in its field order, as its
    // LookupKeys reads them), taken a batch at a time: a key kept already stays as it is.
    void KeepRows(const QList<QVariantList> &rows, const QString &keyField);
    bool Holds(const QString &key) const { return m_records.contains(key); }
    qsizetype Size() const { return m_records.size(); }
    // Lets every record go: a long run keeps what its next lines need, not all it met.
    void Forget();

    // Stands on the record of the key; false when it is not on file (the fields read empty).
    bool Find(const QString &key);
    bool Found() const { return m_current && m_current->Found; }

    // Throws the table's unknown-field error for a name the table lacks.
    TField FieldByName(const QString &name);
    TField FindField(const QString &name);

    const TFieldDefs &FieldDefs() const override { return m_defs; }
    QVariant FieldValue(int index) const override;
    void SetFieldValue(int index, const QVariant &value) override;

private:
    struct TRecord
    {
        bool Found = false;
        QList<QVariant> Values;
    };

    int KeptIndex(const QString &name) const;
    // Takes rows of (key text, kept values).
    void Take(const QList<std::pair<QString, QList<QVariant>>> &rows);

    TTable &m_table; // not owned
    TFieldDefs m_defs;
    QList<int> m_tableIndex; // of each kept field
    QHash<QString, TRecord> m_records;
    QSet<QString> m_ambiguous; // upper-cased keys a query held twice
    QString m_key;
    const TRecord *m_current = nullptr;
};
