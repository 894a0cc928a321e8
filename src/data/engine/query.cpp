/*
 * Runs one SQL text against a TDatabase and keeps the whole result in memory, so that moving
 * between rows does not touch the engine again. Open and ExecSQL both have PrepareQueryStatement
 * rewrite the text for the engine in use; Open then lets a TQueryRowReader turn the stepped rows
 * into values, while ExecSQL reports how many rows changed. Navigation and field access share
 * m_rows, m_defs and m_row, where -1 means no current row. Both ways of running close the previous
 * result first, so after an error nothing old is left to read.
 */
#include "data/engine/query.h"

#include "data/engine/errors.h"
#include "data/engine/querycursor.h"
#include "data/engine/querystatement.h"

#include <QRegularExpression>
#include <QSet>

namespace {

bool IsWriteStatement(const QString &sql)
{
    // The head ends at the first white space, so the text has to start with UPDATE or INSERT to
    // count; a DELETE leaves no changed rows whose keys would need writing.
    const QString head = sql.trimmed().section(QRegularExpression(QStringLiteral("\\s")), 0, 0).toUpper();
    return head == u"UPDATE" || head == u"INSERT";
}

} // namespace

TQuery::TQuery(TDatabase *database, QObject *parent) : QObject(parent), m_db(database) {}

void TQuery::SetSQL(const QString &sql)
{
    Close();
    m_sql = sql;
    m_named.clear();
}

void TQuery::SetParam(const QString &name, const QVariant &value)
{
    m_named.insert(name.toUpper(), value);
}

QString TQuery::PreparedSql(TSqlParams &params, QStringList *tables) const
{
    if (!m_db)
        throw EDatabaseError(QStringLiteral("Query has no database"));
    TQueryStatement statement = PrepareQueryStatement(*m_db, m_sql, m_params, m_named);
    params += statement.Params;
    if (tables)
        *tables = statement.Tables;
    return statement.Sql;
}

void TQuery::Open()
{
    Close();
    if (!m_db)
        throw EDatabaseError(QStringLiteral("Query has no database"));
    const TQueryStatement prepared = PrepareQueryStatement(*m_db, m_sql, m_params, m_named);
    const QString &sql = prepared.Sql;
    const TSqlParams &params = prepared.Params;
    TSqlDriver &driver = m_db->Driver();
    TStatementLease lease(driver, sql);
    TSqlStatement &statement = *lease;
    TQueryRowReader reader(prepared);
    try {
        statement.Bind(params);
        statement.Exec();
        reader.Describe(statement);
        while (statement.Next())
            m_rows << reader.Row(statement);
        // Taken only now: the kind of a computed column is settled by its first value, while the
        // rows are read.
        m_defs = reader.Defs();
    } catch (...) {
        m_defs.clear();
        m_rows.clear();
        throw;
    }
    m_active = true;
    First();
    emit DataChanged();
}

qint64 TQuery::ExecSQL()
{
    Close();
    TSqlParams params;
    QStringList tables;
    const QString sql = PreparedSql(params, &tables);
    // PreparedSql has thrown already when there is no database, so m_db can be used from here on.
    TSqlDriver &driver = m_db->Driver();
    // A refused statement inside a transaction undoes only itself.
    std::optional<TTransaction> savepoint;
    if (m_db->InTransaction())
        savepoint.emplace(*m_db);
    // Declared after the savepoint and so destroyed before it: when Bind or Exec throws, the
    // statement is released first and the savepoint goes afterwards.
    TStatementLease lease(driver, sql);
    TSqlStatement &statement = *lease;
    qint64 affected = 0;
    statement.Bind(params);
    statement.Exec();
    affected = statement.RowsAffected();
    // Keys of changed rows are written by the engine, not by SQL text.
    if (affected > 0 && IsWriteStatement(m_sql))
        for (const QString &table : std::as_const(tables))
            m_db->RefreshKeys(table);
    if (savepoint)
        savepoint->Commit();
    return affected;
}

void TQuery::Close()
{
    m_active = false;
    m_defs.clear();
    m_rows.clear();
    m_row = -1;
    m_eof = m_bof = true;
}

void TQuery::First()
{
    m_row = m_rows.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.isEmpty();
    emit RecordChanged();
}

void TQuery::Last()
{
    m_row = int(m_rows.size()) - 1;
    m_eof = true;
    m_bof = m_rows.isEmpty();
    emit RecordChanged();
}

void TQuery::Next()
{
    // At the last row m_row stays where it is and only m_eof is set: with 3 rows, the third Next
    // after First keeps row 2 and ends a loop on Eof.
    if (m_row + 1 < m_rows.size()) {
        ++m_row;
        m_bof = false;
        emit RecordChanged();
    } else {
        m_eof = true;
    }
}

void TQuery::Prior()
{
    if (m_row > 0) {
        --m_row;
        m_eof = false;
        emit RecordChanged();
    } else {
        m_bof = true;
    }
}

bool TQuery::GotoRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return false;
    m_row = row;
    m_eof = m_bof = false;
    emit RecordChanged();
    return true;
}

int TQuery::FieldIndex(const QString &name) const
{
    for (int i = 0; i < m_defs.size(); ++i)
        if (m_defs[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TField TQuery::Fields(int index)
{
    if (index < 0 || index >= m_defs.size())
        throw EDatabaseError(QStringLiteral("Field number %1 out of range in query").arg(index));
    return TField(this, index);
}

TField TQuery::FieldByName(const QString &name)
{
    const int index = FieldIndex(name);
    if (index < 0)
        throw EDatabaseError(QStringLiteral("Field %1 not found in query").arg(name));
    return TField(this, index);
}

QVariant TQuery::FieldValue(int index) const
{
    if (m_row < 0 || m_row >= m_rows.size() || index < 0 || index >= m_defs.size())
        return {};
    return m_rows[m_row][index];
}

void TQuery::SetFieldValue(int, const QVariant &)
{
    throw EDatabaseError(QStringLiteral("Query results are read-only"));
}
