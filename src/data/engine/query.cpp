#include "data/engine/query.h"

#include "data/engine/errors.h"
#include "data/engine/querystatement.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// A computed column whose kind the statement reader knows: amounts come as
// units of their scale, an average as the text the server would give.
QVariant ComputedValue(TSqlStatement &statement, int column, const TQueryColumnType &type)
{
    if (type.Kind == TQueryColumnType::Natural || statement.IsNull(column))
        return statement.NaturalValue(column);
    const QVariant raw = statement.NaturalValue(column);
    if (type.Kind == TQueryColumnType::AverageText) {
        const QString text = raw.toString();
        const qsizetype point = text.indexOf(u'.');
        const int digits = point < 0 ? 0 : int(text.size() - point - 1);
        if (auto parsed = TDecimal::Parse(text, qMin(digits, TDecimal::MaxScale)))
            return QVariant::fromValue(*parsed);
        throw EDatabaseError(QStringLiteral("An average came back as \"%1\"").arg(text));
    }
    if (raw.typeId() != QMetaType::LongLong)
        throw EDatabaseError(QStringLiteral("An amount in column %1 of the result is past the range "
                                            "the data can hold exactly")
                                 .arg(statement.ColumnName(column)));
    if (type.Kind == TQueryColumnType::Integer)
        return raw;
    const int scale = type.Scale;
    if (scale <= TDecimal::MaxScale)
        return QVariant::fromValue(TDecimal(raw.toLongLong(), scale));
    return QVariant::fromValue(TDecimal(DivRoundHalfEven(raw.toLongLong(), Pow10(scale - TDecimal::MaxScale)),
                                        TDecimal::MaxScale));
}

bool IsWriteStatement(const QString &sql)
{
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
    QList<std::optional<TFieldDef>> origins;
    try {
        statement.Bind(params);
        statement.Exec();
        const int columns = statement.ColumnCount();
        for (int c = 0; c < columns; ++c) {
            origins << statement.OriginField(c);
            TFieldDef def = origins.back().value_or(TFieldDef{});
            def.Name = statement.ColumnName(c);
            if (!origins.back())
                def.Kind = TFieldKind::Memo; // settled by the first value below
            m_defs << def;
        }
        std::vector<bool> settled(size_t(qMax(columns, 0)), false);
        for (int c = 0; c < columns; ++c)
            settled[c] = origins[c].has_value();
        while (statement.Next()) {
            QVariantList row;
            row.reserve(columns);
            for (int c = 0; c < columns; ++c) {
                if (origins[c]) {
                    row << statement.Value(c, *origins[c]);
                    continue;
                }
                QVariant value = c < prepared.Columns.size()
                                     ? ComputedValue(statement, c, prepared.Columns[c])
                                     : statement.NaturalValue(c);
                if (value.typeId() == QMetaType::Double) {
                    value = QVariant::fromValue(TDecimal::FromDouble(value.toDouble(), 4));
                }
                if (!settled[c] && value.isValid()) {
                    settled[c] = true;
                    TFieldDef &def = m_defs[c];
                    switch (value.typeId()) {
                    case QMetaType::LongLong:
                    case QMetaType::Int:
                        def.Kind = TFieldKind::Integer;
                        break;
                    case QMetaType::Bool:
                        def.Kind = TFieldKind::Logical;
                        break;
                    case QMetaType::QDate:
                        def.Kind = TFieldKind::Date;
                        break;
                    case QMetaType::QByteArray:
                        def.Kind = TFieldKind::Binary;
                        break;
                    default:
                        if (value.userType() == qMetaTypeId<TDecimal>()) {
                            def.Kind = TFieldKind::Numeric;
                            def.Length = 20;
                            def.Decimals = value.value<TDecimal>().Scale();
                        }
                    }
                }
                row << value;
            }
            m_rows << row;
        }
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
    TSqlDriver &driver = m_db->Driver();
    // A refused statement inside a transaction undoes only itself.
    std::optional<TTransaction> savepoint;
    if (m_db->InTransaction())
        savepoint.emplace(*m_db);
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
