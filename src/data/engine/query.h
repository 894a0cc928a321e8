#pragma once

#include "data/engine/database.h"
#include "data/engine/table.h"

#include <QObject>

// SQL text over the practice's tables, with values bound to "?" or ":name"
// placeholders, read like a table. Field names written without quotes are
// matched to the tables' fields whatever their case, so the same text runs on
// both engines (and names such as DATE or DESC can be used as fields).
// Amounts in the statement give the same exact values on both engines, read
// or written; what cannot be made exact is refused (see querystatement.h).
class TQuery : public QObject, public TFieldSource
{
    Q_OBJECT

public:
    explicit TQuery(TDatabase *database = nullptr, QObject *parent = nullptr);

    void SetDatabase(TDatabase *database) { m_db = database; }
    TDatabase *Database() const { return m_db; }
    const QString &SQL() const { return m_sql; }
    void SetSQL(const QString &sql);
    // Values for the placeholders, in order of appearance; a ":name" given
    // several times takes one value.
    void SetParams(const QVariantList &values) { m_params = values; }
    void SetParam(const QString &name, const QVariant &value);

    // Runs a statement that returns rows and keeps them.
    void Open();
    // Runs any other statement; answers the number of rows it changed.
    qint64 ExecSQL();
    void Close();
    bool Active() const { return m_active; }

    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    int RecordCount() const { return int(m_rows.size()); }
    bool IsEmpty() const { return m_rows.isEmpty(); }
    int RecNo() const { return m_row + 1; }
    bool GotoRow(int row);

    int FieldCount() const { return int(m_defs.size()); }
    const TFieldDefs &FieldDefs() const override { return m_defs; }
    int FieldIndex(const QString &name) const;
    TField Fields(int index);
    TField FieldByName(const QString &name);
    QVariant FieldValue(int index) const override;
    void SetFieldValue(int index, const QVariant &value) override;

    // The text as the engine runs it, and the values in placeholder order.
    QString PreparedSql(TSqlParams &params, QStringList *tables = nullptr) const;

signals:
    void RecordChanged();
    void DataChanged();

private:
    TDatabase *m_db = nullptr; // not owned
    QString m_sql;
    QVariantList m_params;
    QHash<QString, QVariant> m_named;
    bool m_active = false;
    TFieldDefs m_defs;
    QList<QVariantList> m_rows;
    int m_row = -1;
    bool m_eof = true;
    bool m_bof = true;
};
