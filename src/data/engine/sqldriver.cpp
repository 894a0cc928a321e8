#include "data/engine/sqldriver.h"

#include "data/engine/errors.h"
#include "data/engine/pgdriver.h"
#include "data/engine/sqlitedriver.h"

std::unique_ptr<TSqlDriver> TSqlDriver::Create(const TConnectionParams &params)
{
    if (params.Kind == TConnectionParams::Engine::Postgres)
        return std::make_unique<TPgDriver>(params);
    return std::make_unique<TSqliteDriver>(params);
}

QString TSqlDriver::QuoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

void TSqlDriver::Execute(const QString &sql, const TSqlParams &params)
{
    TSqlStatement &statement = Prepare(sql);
    try {
        statement.Bind(params);
        statement.Exec();
    } catch (...) {
        Release(statement);
        throw;
    }
    Release(statement);
}

qint64 TSqlDriver::QueryInt(const QString &sql, const TSqlParams &params)
{
    TSqlStatement &statement = Prepare(sql);
    qint64 result = 0;
    try {
        statement.Bind(params);
        statement.Exec();
        if (statement.Next() && !statement.IsNull(0))
            result = statement.Int64(0);
    } catch (...) {
        Release(statement);
        throw;
    }
    Release(statement);
    return result;
}

const TFieldDefs &TSqlDriver::CachedColumns(const QString &table)
{
    auto it = m_columns.find(table);
    if (it == m_columns.end())
        it = m_columns.insert(table, Columns(table));
    return *it;
}
