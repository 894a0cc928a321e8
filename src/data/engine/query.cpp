#include "data/engine/query.h"

#include "data/engine/errors.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// Words that stay keywords where they stand; a field of the same name is
// written quoted instead.
const QSet<QString> &Keywords()
{
    static const QSet<QString> words{
        QStringLiteral("SELECT"), QStringLiteral("FROM"),     QStringLiteral("WHERE"),
        QStringLiteral("AND"),    QStringLiteral("OR"),       QStringLiteral("NOT"),
        QStringLiteral("ORDER"),  QStringLiteral("BY"),       QStringLiteral("GROUP"),
        QStringLiteral("HAVING"), QStringLiteral("AS"),       QStringLiteral("ON"),
        QStringLiteral("JOIN"),   QStringLiteral("LEFT"),     QStringLiteral("RIGHT"),
        QStringLiteral("INNER"),  QStringLiteral("OUTER"),    QStringLiteral("FULL"),
        QStringLiteral("CROSS"),  QStringLiteral("SET"),      QStringLiteral("UPDATE"),
        QStringLiteral("DELETE"), QStringLiteral("INSERT"),   QStringLiteral("INTO"),
        QStringLiteral("VALUES"), QStringLiteral("NULL"),     QStringLiteral("IS"),
        QStringLiteral("IN"),     QStringLiteral("LIKE"),     QStringLiteral("BETWEEN"),
        QStringLiteral("DISTINCT"), QStringLiteral("LIMIT"),  QStringLiteral("OFFSET"),
        QStringLiteral("UNION"),  QStringLiteral("ALL"),      QStringLiteral("CASE"),
        QStringLiteral("WHEN"),   QStringLiteral("THEN"),     QStringLiteral("ELSE"),
        QStringLiteral("END"),    QStringLiteral("EXISTS"),   QStringLiteral("TRUE"),
        QStringLiteral("FALSE"),  QStringLiteral("COUNT"),    QStringLiteral("SUM"),
        QStringLiteral("MIN"),    QStringLiteral("MAX"),      QStringLiteral("AVG"),
        QStringLiteral("UPPER"),  QStringLiteral("LOWER"),    QStringLiteral("COALESCE"),
        QStringLiteral("CAST"),   QStringLiteral("ESCAPE"),   QStringLiteral("DEFAULT"),
    };
    return words;
}

struct TToken
{
    enum Kind { Word, Quoted, Literal, Number, Param, Symbol, Space } Type;
    QString Text;
};

QList<TToken> Tokenize(const QString &sql)
{
    QList<TToken> tokens;
    qsizetype i = 0;
    const qsizetype n = sql.size();
    while (i < n) {
        const QChar c = sql.at(i);
        const qsizetype start = i;
        if (c.isSpace()) {
            while (i < n && sql.at(i).isSpace())
                ++i;
            tokens.append({TToken::Space, sql.mid(start, i - start)});
        } else if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            while (i < n && sql.at(i) != u'\n')
                ++i;
            tokens.append({TToken::Space, sql.mid(start, i - start)});
        } else if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            tokens.append({TToken::Space, sql.mid(start, i - start)});
        } else if (c == u'\'' || c == u'"') {
            ++i;
            while (i < n) {
                if (sql.at(i) == c) {
                    if (i + 1 < n && sql.at(i + 1) == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            tokens.append({c == u'\'' ? TToken::Literal : TToken::Quoted, sql.mid(start, i - start)});
        } else if (c.isLetter() || c == u'_') {
            while (i < n && (sql.at(i).isLetterOrNumber() || sql.at(i) == u'_' || sql.at(i) == u'$'))
                ++i;
            tokens.append({TToken::Word, sql.mid(start, i - start)});
        } else if (c.isDigit()) {
            while (i < n && (sql.at(i).isDigit() || sql.at(i) == u'.'))
                ++i;
            tokens.append({TToken::Number, sql.mid(start, i - start)});
        } else if (c == u'?') {
            ++i;
            tokens.append({TToken::Param, QString()});
        } else if (c == u':' && i + 1 < n && (sql.at(i + 1).isLetter() || sql.at(i + 1) == u'_')) {
            ++i;
            while (i < n && (sql.at(i).isLetterOrNumber() || sql.at(i) == u'_'))
                ++i;
            tokens.append({TToken::Param, sql.mid(start + 1, i - start - 1)});
        } else {
            ++i;
            tokens.append({TToken::Symbol, QString(c)});
        }
    }
    return tokens;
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
    const QList<TToken> tokens = Tokenize(m_sql);
    const QStringList known = m_db->TableNames();
    QHash<QString, QString> fields; // upper-case name -> name as stored
    QStringList used;
    for (const TToken &token : tokens) {
        if (token.Type != TToken::Word)
            continue;
        const QString lower = token.Text.toLower();
        if (known.contains(lower) && !used.contains(lower)) {
            used << lower;
            for (const TFieldDef &def : m_db->TableInfo(lower)->Fields)
                fields.insert(def.Name.toUpper(), def.Name);
        }
    }
    if (tables)
        *tables = used;

    QString out;
    int positional = 0;
    auto previousSignificant = [&](qsizetype at) -> const TToken * {
        for (qsizetype j = at - 1; j >= 0; --j)
            if (tokens[j].Type != TToken::Space)
                return &tokens[j];
        return nullptr;
    };
    auto nextSignificant = [&](qsizetype at) -> const TToken * {
        for (qsizetype j = at + 1; j < tokens.size(); ++j)
            if (tokens[j].Type != TToken::Space)
                return &tokens[j];
        return nullptr;
    };
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const TToken &token = tokens[i];
        if (token.Type == TToken::Param) {
            out += u'?';
            QVariant value;
            if (token.Text.isEmpty()) {
                if (positional >= m_params.size())
                    throw EDatabaseError(QStringLiteral("No value for placeholder %1 of \"%2\"")
                                             .arg(positional + 1)
                                             .arg(m_sql));
                value = m_params[positional++];
            } else {
                const auto it = m_named.constFind(token.Text.toUpper());
                if (it == m_named.constEnd())
                    throw EDatabaseError(QStringLiteral("No value for :%1 of \"%2\"").arg(token.Text, m_sql));
                value = *it;
            }
            params.append({value, {}});
            continue;
        }
        if (token.Type != TToken::Word) {
            out += token.Text;
            continue;
        }
        const QString upper = token.Text.toUpper();
        const auto field = fields.constFind(upper);
        bool asField = field != fields.constEnd();
        if (asField) {
            const TToken *before = previousSignificant(i);
            const TToken *after = nextSignificant(i);
            const bool qualified = before && before->Type == TToken::Symbol && before->Text == u".";
            if (!qualified) {
                if (upper == u"DESC" || upper == u"ASC") {
                    // After an expression these words give the sort direction.
                    asField = !(before && (before->Type == TToken::Word || before->Type == TToken::Quoted
                                           || before->Type == TToken::Number
                                           || (before->Type == TToken::Symbol && before->Text == u")")))
                              || (before && before->Type == TToken::Word
                                  && Keywords().contains(before->Text.toUpper()));
                } else if (upper == u"DATE") {
                    asField = !(after && after->Type == TToken::Literal);
                } else if (Keywords().contains(upper)) {
                    asField = false;
                }
            }
        }
        out += asField ? TSqlDriver::QuoteIdentifier(*field) : token.Text;
    }
    return out;
}

void TQuery::Open()
{
    Close();
    TSqlParams params;
    const QString sql = PreparedSql(params);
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
                QVariant value = statement.NaturalValue(c);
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
