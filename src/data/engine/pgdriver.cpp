#include "data/engine/pgdriver.h"

#include "data/engine/decimal.h"
#include "data/engine/errors.h"

#include <libpq-fe.h>

#include <QCryptographicHash>
#include <QDate>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace {

constexpr int UpdateBatchRows = 400;
// Sessions that build one table's indexes side by side.
constexpr qsizetype BuildConnections = 4;

// Our SQL uses "?" placeholders on both engines; PostgreSQL numbers them.
QString NumberPlaceholders(const QString &sql, int *count)
{
    QString out;
    out.reserve(sql.size() + 16);
    int n = 0;
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            out += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            out += c;
        } else if (c == u'?') {
            out += u'$' + QString::number(++n);
        } else {
            out += c;
        }
    }
    *count = n;
    return out;
}

// A piece of a statement as the server's scanner splits it; blanks and comments are left out.
struct TPgToken
{
    enum TKind { Word, Name, Literal, End, Operator, Other } Type;
    // Word: lower case; Name: as quoted; both cut to the server's length of a name.
    // Operator: a run of operator characters, of which the server makes one or more.
    // Other: the character.
    QString Text;
    qsizetype At = -1; // End: where the ";" stands in the text
};

// A name as the server keeps it: unquoted words lower case in ASCII only, and every name
// cut to 63 bytes at a character's start, so a longer name reaches the same object.
QString ServerName(QString name, bool unquoted)
{
    if (unquoted) {
        for (QChar &c : name)
            if (c >= u'A' && c <= u'Z')
                c = QChar(c.unicode() + ('a' - 'A'));
    }
    constexpr qsizetype NameBytes = 63;
    if (name.toUtf8().size() <= NameBytes)
        return name;
    qsizetype bytes = 0;
    qsizetype end = 0;
    while (end < name.size()) {
        const qsizetype width = name.at(end).isHighSurrogate() ? 2 : 1;
        const qsizetype size = name.mid(end, width).toUtf8().size();
        if (bytes + size > NameBytes)
            break;
        bytes += size;
        end += width;
    }
    return name.left(end);
}

bool IsOperatorChar(QChar c)
{
    return c.unicode() < 0x80 && QByteArrayView("~!@#^&|`?+-*/%<>=").contains(char(c.unicode()));
}

// The name of a U&"..." identifier: \XXXX and \+XXXXXX stand for characters, \\ for itself.
QString UnicodeName(const QString &raw)
{
    QString name;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw.at(i) != u'\\' || i + 1 >= raw.size()) {
            name += raw.at(i);
            continue;
        }
        const bool wide = raw.at(i + 1) == u'+';
        const int digits = wide ? 6 : 4;
        bool ok = false;
        const uint code = raw.mid(i + (wide ? 2 : 1), digits).toUInt(&ok, 16);
        if (raw.at(i + 1) == u'\\') {
            name += u'\\';
            ++i;
        } else if (ok) {
            const char32_t character = code;
            name += QString::fromUcs4(&character, 1);
            i += digits + (wide ? 1 : 0);
        } else {
            name += raw.at(i);
        }
    }
    return name;
}

// Splits the text as the server does with standard_conforming_strings on: '' strings with
// doubled quotes, E'' strings with backslash escapes, $tag$ strings, "" and U&"" names,
// -- comments and nested /* */ comments. A word is never taken for the inside of a string
// the server reads as code.
QList<TPgToken> ScanPgTokens(const QString &sql)
{
    QList<TPgToken> tokens;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    const auto at = [&](qsizetype k) { return k < n ? sql.at(k) : QChar(); };
    const auto wordChar = [](QChar c) {
        return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() >= 0x80;
    };
    // From the opening quote at i to past the closing one; the content, quotes undoubled.
    const auto quoted = [&](QChar quote, bool backslashes) {
        QString content;
        for (++i; i < n; ++i) {
            const QChar c = sql.at(i);
            if (backslashes && c == u'\\') {
                content += at(++i);
            } else if (c == quote && at(i + 1) == quote) {
                content += quote;
                ++i;
            } else if (c == quote) {
                ++i;
                break;
            } else {
                content += c;
            }
        }
        return content;
    };
    while (i < n) {
        const QChar c = sql.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && at(i + 1) == u'-') {
            while (i < n && sql.at(i) != u'\n')
                ++i;
        } else if (c == u'/' && at(i + 1) == u'*') {
            int depth = 0;
            while (i < n) {
                if (sql.at(i) == u'/' && at(i + 1) == u'*') {
                    ++depth;
                    i += 2;
                } else if (sql.at(i) == u'*' && at(i + 1) == u'/') {
                    i += 2;
                    if (--depth == 0)
                        break;
                } else {
                    ++i;
                }
            }
        } else if (c == u'\'') {
            quoted(c, false);
            tokens.append(TPgToken{TPgToken::Literal, {}});
        } else if (c == u'"') {
            tokens.append(TPgToken{TPgToken::Name, ServerName(quoted(c, false), false)});
        } else if (c == u'$' && at(i + 1).isDigit()) {
            for (++i; i < n && sql.at(i).isDigit();)
                ++i;
            tokens.append(TPgToken{TPgToken::Other, QStringLiteral("$")});
        } else if (c == u'$') {
            qsizetype end = i + 1;
            while (end < n && (sql.at(end).isLetterOrNumber() || sql.at(end) == u'_'
                               || sql.at(end).unicode() >= 0x80))
                ++end;
            if (at(end) != u'$') {
                ++i;
                tokens.append(TPgToken{TPgToken::Other, QStringLiteral("$")});
                continue;
            }
            const QString tag = sql.mid(i, end + 1 - i);
            const qsizetype close = sql.indexOf(tag, end + 1);
            i = close < 0 ? n : close + tag.size();
            tokens.append(TPgToken{TPgToken::Literal, {}});
        } else if (c.isLetter() || c == u'_' || c.unicode() >= 0x80) {
            const qsizetype start = i;
            while (i < n && wordChar(sql.at(i)))
                ++i;
            const QString word = ServerName(sql.mid(start, i - start), true);
            if (word == u"e" && at(i) == u'\'') {
                quoted(u'\'', true);
                tokens.append(TPgToken{TPgToken::Literal, {}});
            } else if (word == u"u" && at(i) == u'&' && at(i + 1) == u'"') {
                ++i;
                tokens.append(TPgToken{TPgToken::Name,
                                       ServerName(UnicodeName(quoted(u'"', false)), false)});
            } else {
                tokens.append(TPgToken{TPgToken::Word, word});
            }
        } else if (c.isDigit() || (c == u'.' && at(i + 1).isDigit())) {
            // Letters after digits start a word of their own, as the server reads them.
            while (i < n && (sql.at(i).isDigit() || sql.at(i) == u'.'))
                ++i;
            tokens.append(TPgToken{TPgToken::Other, QStringLiteral("0")});
        } else if (IsOperatorChar(c)) {
            // A comment ends the run, as it ends the server's operator; a comment cannot
            // start it, having been read as one above.
            const qsizetype start = i;
            while (i < n && IsOperatorChar(sql.at(i))
                   && !(sql.at(i) == u'-' && at(i + 1) == u'-')
                   && !(sql.at(i) == u'/' && at(i + 1) == u'*'))
                ++i;
            tokens.append(TPgToken{TPgToken::Operator, sql.mid(start, i - start)});
        } else {
            tokens.append(TPgToken{c == u';' ? TPgToken::End : TPgToken::Other, QString(c), i});
            ++i;
        }
    }
    return tokens;
}

// The functions a query typed by staff may call: plain aggregates and window functions, and
// string, date, arithmetic and conversion functions, as the server's own catalogue holds
// them. Everything else a server offers is refused unseen: functions that end or signal
// other sessions, reach files, change settings, take locks, sleep, or run text of their
// own as SQL (ts_rewrite, query_to_xml, ts_stat ...) are too many to list and grow with
// every release and extension.
const QSet<QString> &PlainFunctions()
{
    static const QSet<QString> names{
        // aggregates and window functions; not array_agg, which holds every value it
        // gathers in the server's memory at once, beyond any setting's bound
        "avg", "count", "max", "min", "sum", "string_agg", "bool_and", "bool_or",
        "every", "stddev", "stddev_pop", "stddev_samp", "variance", "var_pop", "var_samp",
        "mode", "percentile_cont", "percentile_disc", "row_number", "rank", "dense_rank",
        "percent_rank", "cume_dist", "ntile", "lag", "lead", "first_value", "last_value",
        "nth_value",
        // strings
        "ascii", "btrim", "char_length", "character_length", "chr", "concat", "concat_ws",
        "format", "initcap", "left", "length", "lower", "lpad", "ltrim", "md5", "normalize",
        "octet_length", "overlay", "position", "quote_ident", "quote_literal",
        "quote_nullable", "regexp_match", "regexp_matches", "regexp_replace",
        "regexp_split_to_array", "repeat", "replace", "reverse", "right", "rpad", "rtrim",
        "split_part", "starts_with", "strpos", "substr", "substring", "to_hex", "translate",
        "upper", "string_to_array", "array_to_string",
        // dates and times
        "age", "clock_timestamp", "date_bin", "date_part", "date_trunc", "extract",
        "isfinite", "justify_days", "justify_hours", "justify_interval", "make_date",
        "make_interval", "make_time", "make_timestamp", "make_timestamptz", "now", "overlaps",
        "statement_timestamp", "timeofday", "transaction_timestamp",
        // arithmetic
        "abs", "cbrt", "ceil", "ceiling", "degrees", "div", "exp", "factorial", "floor", "gcd",
        "lcm", "ln", "log", "log10", "min_scale", "mod", "pi", "power", "radians", "random",
        "round", "scale", "sign", "sqrt", "trim_scale", "trunc", "width_bucket",
        // conversions, also the types a cast names with a length ("numeric(12,2)")
        "to_char", "to_date", "to_number", "to_timestamp", "bool", "bpchar", "char", "date",
        "float4", "float8", "int2", "int4", "int8", "interval", "numeric", "text", "time",
        "timestamp", "timestamptz", "varchar",
    };
    return names;
}

bool IsPreparable(const QString &sql)
{
    const QString head = sql.trimmed().section(u' ', 0, 0).toUpper();
    return head == u"SELECT" || head == u"INSERT" || head == u"UPDATE" || head == u"DELETE"
           || head == u"WITH" || head == u"VALUES";
}

QString ResultError(PGresult *result, pg_conn *conn)
{
    // The server's own sentence, without its "ERROR:" and context lines.
    const char *primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const char *message = primary ? primary : result ? PQresultErrorMessage(result) : PQerrorMessage(conn);
    return QString::fromUtf8(message).trimmed();
}

// The bounds of a read-only session beyond its queries' own: how long a transaction may
// stand idle, and the temporary disk one query may fill.
constexpr int ReadingIdleMilliseconds = 30000;
constexpr int ReadingTempKilobytes = 1024 * 1024;
// The memory of each sort or hash of a read-only session's query, past which it writes
// temporary files.
constexpr int ReadingWorkKilobytes = 16 * 1024;
// "?, ?, ..." for a list of names a statement compares with, each a parameter of it.
QString NameMarks(const QStringList &names, TSqlParams &params)
{
    QStringList marks;
    for (const QString &name : names) {
        marks << QStringLiteral("?");
        params << TSqlParam{name, {}};
    }
    return marks.join(QStringLiteral(", "));
}

// What the failure of a row over its bound says, and only it.
const QString RowOverBound = QStringLiteral("quillomar row over its bound");

// Who holds the locks of each server session, in full (application_name
// keeps only 63 bytes of ASCII).
const QString HoldersTable = QStringLiteral("_qm_holders");

// Who else holds a lock (space, key); an exclusive user of a table comes before
// those who only have it open.
QString HolderSql()
{
    return QStringLiteral(
               "SELECT h.\"HOLDER\" FROM pg_locks l JOIN %1 h ON h.\"PID\" = l.pid "
               "WHERE l.locktype = 'advisory' AND l.classid = ?::bigint::oid AND l.objid = "
               "?::bigint::oid AND l.objsubid = 2 AND l.granted AND l.pid <> pg_backend_pid() "
               "ORDER BY l.mode = 'ExclusiveLock' DESC LIMIT 1")
        .arg(TSqlDriver::QuoteIdentifier(HoldersTable));
}

QByteArray RawValue(const PGresult *result, int row, int column)
{
    return QByteArray(PQgetvalue(result, row, column), PQgetlength(result, row, column));
}

QByteArray BytesValue(const PGresult *result, int row, int column)
{
    const char *raw = PQgetvalue(result, row, column);
    const int length = PQgetlength(result, row, column);
    if (PQftype(result, column) == 17 && length >= 2 && raw[0] == '\\' && raw[1] == 'x')
        return QByteArray::fromHex(QByteArray::fromRawData(raw + 2, length - 2));
    return QByteArray(raw, length);
}

QVariant DecodeValue(const PGresult *result, int row, int column, const TFieldDef &def)
{
    if (PQgetisnull(result, row, column))
        return {};
    switch (def.Kind) {
    case TFieldKind::Char:
    case TFieldKind::Memo: {
        const char *raw = PQgetvalue(result, row, column);
        int length = PQgetlength(result, row, column);
        if (def.Kind == TFieldKind::Char)
            while (length > 0 && raw[length - 1] == ' ')
                --length;
        if (length == 0)
            return {};
        return QString::fromUtf8(raw, length);
    }
    case TFieldKind::Date: {
        const QDate date = QDate::fromString(QString::fromLatin1(RawValue(result, row, column)),
                                             Qt::ISODate);
        return date.isValid() ? QVariant(date) : QVariant();
    }
    case TFieldKind::DateTime: {
        const QDateTime moment = StoredDateTime(QString::fromLatin1(RawValue(result, row, column)));
        return moment.isValid() ? QVariant(moment) : QVariant();
    }
    case TFieldKind::Binary:
    case TFieldKind::Image:
        return BytesValue(result, row, column);
    case TFieldKind::Logical:
        return PQgetvalue(result, row, column)[0] == 't';
    case TFieldKind::Integer:
        return QByteArray(PQgetvalue(result, row, column)).toLongLong();
    case TFieldKind::Numeric:
        if (auto parsed = TDecimal::Parse(QString::fromLatin1(RawValue(result, row, column)),
                                          def.Decimals))
            return QVariant::fromValue(*parsed);
        return {};
    }
    return {};
}

// A finished result, shared by the statement that read it and the rows taken
// from it for decoding later.
// A value as the server takes it: text, or bytes in the binary format (format 1) for binary
// fields. False for an empty value (NULL).
bool EncodeParam(const TSqlParam &param, QByteArray &out, int &format)
{
    const QVariant &value = param.Value;
    format = 0;
    if (!value.isValid() || value.isNull()) {
        out.clear();
        return false;
    }
    const TFieldDef &def = param.Def;
    if (!def.Name.isEmpty()) {
        switch (def.Kind) {
        case TFieldKind::Binary:
        case TFieldKind::Image:
            out = value.toByteArray();
            format = 1;
            return true;
        case TFieldKind::Logical:
            out = value.toBool() ? "t" : "f";
            return true;
        case TFieldKind::Numeric:
            out = NormalizeFieldValue(def, value).value<TDecimal>().ToString().toLatin1();
            return true;
        case TFieldKind::Date:
            if (value.typeId() == QMetaType::QDate) {
                out = value.toDate().toString(Qt::ISODate).toLatin1();
                return true;
            }
            break;
        case TFieldKind::DateTime:
            out = StoredDateTimeText(NormalizeFieldValue(def, value).toDateTime()).toLatin1();
            return true;
        default:
            break;
        }
    }
    switch (value.typeId()) {
    case QMetaType::Bool:
        out = value.toBool() ? "t" : "f";
        break;
    case QMetaType::QByteArray:
        out = value.toByteArray();
        format = 1;
        break;
    case QMetaType::QDate:
        out = value.toDate().toString(Qt::ISODate).toLatin1();
        break;
    case QMetaType::QDateTime:
        out = StoredDateTimeText(value.toDateTime()).toLatin1();
        break;
    case QMetaType::Double:
        out = QByteArray::number(value.toDouble(), 'g', 17);
        break;
    default:
        if (value.userType() == qMetaTypeId<TDecimal>())
            out = value.value<TDecimal>().ToString().toLatin1();
        else
            out = value.toString().toUtf8();
    }
    return true;
}

// One value of a row of COPY's text format: \N is NULL, a tab, newline, carriage return or
// backslash is escaped, and a binary field's bytes go as bytea's hex text. A text bound as
// text travels as a C string, so it is cut at a NUL here too.
void AppendCopyField(const TSqlParam &param, QByteArray &value, QByteArray &line)
{
    int format = 0;
    if (!EncodeParam(param, value, format)) {
        line += "\\N";
        return;
    }
    const bool bytea = param.Def.Kind == TFieldKind::Binary || param.Def.Kind == TFieldKind::Image;
    if (format == 1 && bytea) {
        line += "\\\\x";
        const qsizetype at = line.size();
        line.resize(at + 2 * value.size());
        static constexpr char Digits[] = "0123456789abcdef";
        char *out = line.data() + at;
        for (const char c : std::as_const(value)) {
            *out++ = Digits[(uchar(c) >> 4) & 0xf];
            *out++ = Digits[uchar(c) & 0xf];
        }
        return;
    }
    const qsizetype end = format == 0 ? value.indexOf('\0') : -1;
    const qsizetype size = end < 0 ? value.size() : end;
    // The plain runs between the characters to escape go in whole.
    const char *text = value.constData();
    qsizetype plain = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char *escaped = nullptr;
        switch (text[i]) {
        case '\\':
            escaped = "\\\\";
            break;
        case '\t':
            escaped = "\\t";
            break;
        case '\n':
            escaped = "\\n";
            break;
        case '\r':
            escaped = "\\r";
            break;
        default:
            continue;
        }
        line.append(text + plain, i - plain);
        line += escaped;
        plain = i + 1;
    }
    line.append(text + plain, size - plain);
}

// A row of COPY's text format: its fields, a tab between two, a newline at its end.
void AppendCopyRow(const TSqlParam *row, qsizetype width, QByteArray &value, QByteArray &line)
{
    for (qsizetype i = 0; i < width; ++i) {
        AppendCopyField(row[i], value, line);
        line += i + 1 == width ? '\n' : '\t';
    }
}

class TPgResult : public TSqlRowSet
{
public:
    explicit TPgResult(PGresult *result) : m_result(result) {}
    ~TPgResult() override { PQclear(m_result); }
    TPgResult(const TPgResult &) = delete;
    TPgResult &operator=(const TPgResult &) = delete;

    QVariant Value(int row, int column, const TFieldDef &def) const override
    {
        return DecodeValue(m_result, row, column, def);
    }

private:
    PGresult *m_result;
};

class TPgStatement : public TSqlStatement
{
public:
    // A statement for values is not prepared: the server plans the unnamed statement each
    // run sends for that run's values, where a prepared one turns to one plan for any values
    // after five runs.
    TPgStatement(TPgDriver &driver, const QString &sql, bool forValues)
        : ForValues(forValues), m_driver(driver), m_sql(sql)
    {
        m_text = NumberPlaceholders(sql, &m_paramCount).toUtf8();
        if (!forValues && IsPreparable(sql)) {
            m_name = driver.NextStatementName().toUtf8();
            PGresult *result = PQprepare(driver.Handle(), m_name.constData(), m_text.constData(),
                                         0, nullptr);
            const bool ok = result && PQresultStatus(result) == PGRES_COMMAND_OK;
            const QString error = ok ? QString() : ResultError(result, driver.Handle());
            PQclear(result);
            if (!ok)
                throw EDatabaseError(error, sql);
        }
    }
    ~TPgStatement() override
    {
        m_holder.reset();
        if (!m_name.isEmpty() && m_driver.Handle()
            && PQstatus(m_driver.Handle()) == CONNECTION_OK) {
            const QByteArray sql = "DEALLOCATE " + m_name;
            PQclear(PQexec(m_driver.Handle(), sql.constData()));
        }
    }

    bool InUse = false;
    const bool ForValues;

    void Bind(const TSqlParams &params) override
    {
        m_driver.TraceStatement(m_sql, params);
        if (params.size() != m_paramCount)
            throw EDatabaseError(QStringLiteral("A statement expects %1 values, %2 given")
                                     .arg(m_paramCount)
                                     .arg(params.size()),
                                 m_sql);
        m_values.resize(params.size());
        m_isNull.resize(params.size());
        m_formats.resize(params.size());
        for (int i = 0; i < params.size(); ++i)
            Encode(i, params[i]);
    }

    void Exec() override
    {
        m_holder.reset();
        m_result = nullptr;
        m_row = -1;
        QList<const char *> values(m_values.size());
        QList<int> lengths(m_values.size());
        for (qsizetype i = 0; i < m_values.size(); ++i) {
            values[i] = m_isNull[i] ? nullptr : m_values[i].constData();
            lengths[i] = int(m_values[i].size());
        }
        if (m_name.isEmpty()) {
            if (m_paramCount == 0)
                m_result = PQexec(m_driver.Handle(), m_text.constData());
            else
                m_result = PQexecParams(m_driver.Handle(), m_text.constData(), m_paramCount,
                                        nullptr, values.constData(), lengths.constData(),
                                        m_formats.constData(), 0);
        } else {
            m_result = PQexecPrepared(m_driver.Handle(), m_name.constData(), m_paramCount,
                                      values.constData(), lengths.constData(),
                                      m_formats.constData(), 0);
        }
        const ExecStatusType status = m_result ? PQresultStatus(m_result) : PGRES_FATAL_ERROR;
        if (m_result)
            m_holder = std::make_shared<TPgResult>(m_result);
        if (status == PGRES_TUPLES_OK)
            m_driver.CountRowsRead(PQntuples(m_result));
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const QString error = ResultError(m_result, m_driver.Handle());
            m_holder.reset();
            m_result = nullptr;
            throw EDatabaseError(error, m_sql);
        }
    }

    bool Next() override
    {
        if (!m_result)
            return false;
        if (m_row + 1 >= PQntuples(m_result)) {
            m_row = PQntuples(m_result);
            return false;
        }
        ++m_row;
        return true;
    }

    int ColumnCount() const override { return m_result ? PQnfields(m_result) : 0; }
    QString ColumnName(int column) const override
    {
        return QString::fromUtf8(PQfname(m_result, column));
    }
    bool IsNull(int column) const override { return PQgetisnull(m_result, m_row, column); }
    qint64 Int64(int column) const override
    {
        return QByteArray(PQgetvalue(m_result, m_row, column)).toLongLong();
    }
    QByteArray Raw(int column) const { return RawValue(m_result, m_row, column); }
    QByteArray Bytes(int column) const override { return BytesValue(m_result, m_row, column); }
    QVariant Value(int column, const TFieldDef &def) const override
    {
        return DecodeValue(m_result, m_row, column, def);
    }
    std::shared_ptr<const TSqlRowSet> TakeRows() override { return m_holder; }
    int CurrentRow() const override { return m_row; }

    std::optional<TFieldDef> OriginField(int column) const override
    {
        const Oid table = PQftable(m_result, column);
        const int number = PQftablecol(m_result, column);
        if (table == InvalidOid || number <= 0)
            return std::nullopt;
        return m_driver.OriginField(table, number);
    }

    QVariant NaturalValue(int column) const override
    {
        if (IsNull(column))
            return {};
        const QByteArray raw = Raw(column);
        switch (PQftype(m_result, column)) {
        case 16:
            return raw == "t";
        case 20:
        case 21:
        case 23:
            return raw.toLongLong();
        case 700:
        case 701:
            return raw.toDouble();
        case 1700: {
            const qsizetype point = raw.indexOf('.');
            const int scale = point < 0 ? 0 : int(raw.size() - point - 1);
            if (auto parsed = TDecimal::Parse(QString::fromLatin1(raw), qMin(scale, TDecimal::MaxScale)))
                return QVariant::fromValue(*parsed);
            return raw.toDouble();
        }
        case 1082:
            return QDate::fromString(QString::fromLatin1(raw), Qt::ISODate);
        case 17:
            return Bytes(column);
        default:
            return QString::fromUtf8(raw);
        }
    }

    qint64 RowsAffected() const override
    {
        return m_result ? QByteArray(PQcmdTuples(m_result)).toLongLong() : 0;
    }
    qint64 InsertedRecno() const override
    {
        if (!m_result || PQntuples(m_result) < 1)
            return 0;
        return QByteArray(PQgetvalue(m_result, 0, 0)).toLongLong();
    }
    void Reset() override
    {
        m_holder.reset();
        m_result = nullptr;
        m_row = -1;
    }

private:
    void Encode(int i, const TSqlParam &param)
    {
        m_isNull[i] = !EncodeParam(param, m_values[i], m_formats[i]);
    }

    TPgDriver &m_driver;
    QString m_sql;
    QByteArray m_text;
    QByteArray m_name;
    int m_paramCount = 0;
    QList<QByteArray> m_values;
    QList<bool> m_isNull;
    QList<int> m_formats;
    std::shared_ptr<TPgResult> m_holder;
    PGresult *m_result = nullptr; // owned by m_holder
    int m_row = -1;
};

QString QuoteConnValue(const QString &value)
{
    QString escaped = value;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + escaped + u'\'';
}

} // namespace

TPgDriver::TPgDriver(const TConnectionParams &params) : TSqlDriver(params)
{
    QString conninfo = params.ConnInfo;
    if (!params.Host.isEmpty())
        conninfo += QStringLiteral(" host=") + QuoteConnValue(params.Host);
    m_conninfo = conninfo;
    m_schema = params.Schema;
    m_conn = PQconnectdb(conninfo.toUtf8().constData());
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        const QString message = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        PQfinish(m_conn);
        m_conn = nullptr;
        throw EDatabaseError(QStringLiteral("Cannot connect to the database server: %1").arg(message));
    }
    // A workstation's statements walk an index for a window or a count; starting parallel
    // workers for them costs more than it saves (a count of 150,000 entries of a tag took
    // 80 to 116 ms with two workers, 29 ms alone, on a server of two processors).
    ExecSimple(QStringLiteral("SET client_min_messages = warning; SET DateStyle = ISO; "
                              "SET max_parallel_workers_per_gather = 0"));
    if (!params.Schema.isEmpty()) {
        ExecSimple(QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(QuoteIdentifier(params.Schema)));
        ExecSimple(QStringLiteral("SET search_path TO %1").arg(QuoteIdentifier(params.Schema)));
    }
    // Binary and image columns share bytea; a domain of their own tells them apart.
    for (const char *domain : {"qm_binary", "qm_image"}) {
        if (QueryInt(QStringLiteral("SELECT count(*) FROM pg_type t JOIN pg_namespace n ON "
                                    "n.oid = t.typnamespace WHERE t.typname = ? AND "
                                    "n.nspname = current_schema()"),
                     {{QString::fromLatin1(domain), {}}})
            == 0) {
            try {
                ExecSimple(QStringLiteral("CREATE DOMAIN %1 AS bytea").arg(QString::fromLatin1(domain)));
            } catch (const EDatabaseError &) {
                // Another workstation created it at the same moment.
            }
        }
    }
    try {
        ExecSimple(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"PID\" integer PRIMARY KEY, "
                                  "\"HOLDER\" text NOT NULL)")
                       .arg(QuoteIdentifier(HoldersTable)));
    } catch (const EDatabaseError &) {
        // Another workstation created it at the same moment.
    }
    try {
        // Sessions that ended without a word leave their rows behind.
        ExecSimple(QStringLiteral("DELETE FROM %1 WHERE \"PID\" NOT IN (SELECT pid FROM "
                                  "pg_stat_activity WHERE pid IS NOT NULL)")
                       .arg(QuoteIdentifier(HoldersTable)));
    } catch (const EDatabaseError &) {
        // Only lock messages get less specific.
    }
    SetHolder(params.Holder);
    if (params.ReadOnly) {
        SetUpReadingRole();
        BoundReadingSession();
        // Every transaction of the session reads only, and strings are read the one way
        // CheckReadingQuery reads them.
        ExecSimple(QStringLiteral("SET standard_conforming_strings = on; "
                                  "SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"));
    }
}

TReadingQueryCheck TPgDriver::CheckReadingQuery(const QString &sql)
{
    const bool idle = PQtransactionStatus(m_conn) == PQTRANS_IDLE;
    if (!idle && !m_checkedReading.isEmpty()) {
        // Checked, the server's reading of it included, before its transaction began.
        if (sql == m_checkedReading)
            return {};
        throw EDatabaseError(QStringLiteral("The query was changed after it was checked."), sql);
    }
    if (idle)
        m_checkedReading.clear();
    int count = 0;
    const QString text = NumberPlaceholders(sql, &count);
    const QList<TPgToken> tokens = ScanPgTokens(text);
    qsizetype first = 0;
    while (first < tokens.size() && tokens.at(first).Type == TPgToken::Other
           && tokens.at(first).Text == u"(")
        ++first;
    if (first == tokens.size() || tokens.at(first).Type != TPgToken::Word)
        return {TReadingQueryCheck::NotAQuery, {}};
    if (tokens.at(first).Text != u"select" && tokens.at(first).Text != u"with")
        return {TReadingQueryCheck::Refused, tokens.at(first).Text.toUpper()};
    static const QSet<QString> writing{"insert", "update", "delete", "merge", "into"};
    const auto isOther = [&tokens](qsizetype k, QStringView text) {
        return k >= 0 && k < tokens.size() && tokens.at(k).Type == TPgToken::Other
               && tokens.at(k).Text == text;
    };
    // Every name the server may take for a function: one called, and one read after a "."
    // (a.f is f(a) when a is a row and no column f is found).
    QStringList calls;
    QStringList operators;
    QStringList words;
    bool ended = false;
    for (qsizetype k = first; k < tokens.size(); ++k) {
        const TPgToken &token = tokens.at(k);
        if (token.Type == TPgToken::End) {
            ended = true;
            continue;
        }
        if (ended)
            return {TReadingQueryCheck::SeveralStatements, {}};
        if (token.Type == TPgToken::Word) {
            // FOR SHARE and FOR KEY SHARE lock rows other workstations then wait on.
            const bool locking = token.Text == u"share" && k > 0
                                 && (tokens.at(k - 1).Text == u"for"
                                     || tokens.at(k - 1).Text == u"key");
            if (writing.contains(token.Text) || locking)
                return {TReadingQueryCheck::Writes, {}};
            if (token.Text == u"uescape")
                return {TReadingQueryCheck::Refused, QStringLiteral("UESCAPE")};
            // ARRAY(query) gathers every row of its query into one value in the server's
            // memory, which no setting bounds (as array_agg, which is refused with the
            // functions not plain).
            if (token.Text == u"array" && isOther(k + 1, u"("))
                return {TReadingQueryCheck::Refused, QStringLiteral("ARRAY")};
            // OPERATOR(schema.op) reaches operators of any schema.
            if (token.Text == u"operator" && isOther(k + 1, u"("))
                return {TReadingQueryCheck::Refused, QStringLiteral("OPERATOR")};
        }
        if ((token.Type == TPgToken::Word || token.Type == TPgToken::Name)
            && (isOther(k + 1, u"(") || isOther(k - 1, u".")) && !calls.contains(token.Text))
            calls << token.Text;
        if (token.Type == TPgToken::Operator)
            operators << token.Text;
        if ((token.Type == TPgToken::Word || token.Type == TPgToken::Name)
            && !words.contains(token.Text))
            words << token.Text;
    }
    const QString call = RefusedFunction(calls);
    if (!call.isEmpty())
        return {TReadingQueryCheck::Refused, call.toUpper(), TReadingQueryCheck::Function};
    const QString object = UnreadableObject(words);
    if (!object.isEmpty())
        return {TReadingQueryCheck::Refused, object.toUpper()};
    // The server's own reading of the query names every function, operator, type and table
    // it reaches, however the text reaches it; it needs a transaction of its own.
    bool referencesRead = false;
    if (idle) {
        const TReadingQueryCheck reached = ReadingReferences(text, referencesRead);
        if (reached.Fault != TReadingQueryCheck::Reads)
            return reached;
    }
    // Without it, any operator of the name made in the database refuses the query.
    if (!referencesRead) {
        const QString op = UserOperator(operators);
        if (!op.isEmpty())
            return {TReadingQueryCheck::Refused, op, TReadingQueryCheck::Operator};
    }
    // The server's own reading: one statement it can parse (the unnamed statement takes it
    // and is replaced by the next).
    PGresult *result = PQprepare(m_conn, "", text.toUtf8().constData(), 0, nullptr);
    const bool ok = result && PQresultStatus(result) == PGRES_COMMAND_OK;
    const QString error = ok ? QString() : ResultError(result, m_conn);
    PQclear(result);
    if (!ok)
        throw EDatabaseError(error, sql);
    if (referencesRead)
        m_checkedReading = sql;
    return {};
}

TReadingQueryCheck TPgDriver::ReadingReferences(const QString &text, bool &read)
{
    read = false;
    // The text of a query cannot stand inside another past its ";".
    qsizetype end = text.size();
    for (const TPgToken &token : ScanPgTokens(text))
        if (token.Type == TPgToken::End) {
            end = token.At;
            break;
        }
    // The server records what a view's query reaches, as it parsed it: the query stands in a
    // temporary view of a transaction that is rolled back, as the role that will run it (a
    // view's own columns would need names of their own, a query's may repeat). Nothing of
    // it runs. A server that cannot make it (a standby, no right to temporary objects)
    // leaves the query to the older checks.
    try {
        ExecSimple(m_readingRole.isEmpty()
                       ? QStringLiteral("BEGIN READ WRITE")
                       : QStringLiteral("BEGIN READ WRITE; SET LOCAL ROLE %1")
                             .arg(QuoteIdentifier(m_readingRole)));
    } catch (const EDatabaseError &) {
        if (PQtransactionStatus(m_conn) != PQTRANS_IDLE) {
            try {
                ExecSimple(QStringLiteral("ROLLBACK"));
            } catch (const EDatabaseError &) {
                // The connection is gone; the next statement says so.
            }
        }
        return {};
    }
    TReadingQueryCheck found;
    const QString view = QStringLiteral("SELECT 1 FROM (\n%1\n) quil_checked").arg(text.left(end));
    // One statement only, as the extended protocol takes it.
    PGresult *made = PQexecParams(m_conn,
                                  (QStringLiteral("CREATE TEMPORARY VIEW quil_checked_query AS ")
                                   + view)
                                      .toUtf8()
                                      .constData(),
                                  0, nullptr, nullptr, nullptr, nullptr, 0);
    const bool viewMade = made && PQresultStatus(made) == PGRES_COMMAND_OK;
    PQclear(made);
    if (viewMade) {
        try {
            found = ReachedObject();
            read = true;
        } catch (const EDatabaseError &) {
            // Left to the older checks.
        }
    }
    try {
        ExecSimple(QStringLiteral("ROLLBACK"));
    } catch (const EDatabaseError &) {
        read = false;
    }
    return found;
}

TReadingQueryCheck TPgDriver::ReachedObject()
{
    // Everything the view's query reaches, and what the tables it reads (their partitions and
    // inheritors too) and their indexes stand on: a column's type converts through its
    // functions, an index's operator class and expressions run while the table is read. Of
    // what was made in the database (past the server's own objects, FirstNormalObjectId),
    // only the practice's tables without policies, plain domains over the server's types,
    // schemas, collations and constraints (their indexes stand on them; they are checked
    // only as rows are written) run nothing of their own; of types, the server's, domains
    // over them with no check of their own, rows and arrays of such.
    const auto plain = [](const QString &type) {
        return QStringLiteral("EXISTS (SELECT 1 FROM pg_type p WHERE p.oid = %1 AND (p.oid < "
                              "16384 OR (p.typtype = 'd' AND p.typbasetype < 16384 AND NOT "
                              "EXISTS (SELECT 1 FROM pg_constraint k WHERE k.contypid = "
                              "p.oid))))")
            .arg(type);
    };
    TStatementLease lease(*this, QStringLiteral(
        "WITH RECURSIVE direct AS (SELECT d.refclassid, d.refobjid FROM pg_depend d JOIN "
        "pg_rewrite r ON d.classid = 'pg_rewrite'::regclass AND d.objid = r.oid WHERE "
        "r.ev_class = 'pg_temp.quil_checked_query'::regclass AND d.refobjid <> r.ev_class), "
        "tables AS (SELECT refobjid AS oid FROM direct WHERE refclassid = 'pg_class'::regclass "
        "UNION SELECT i.inhrelid FROM pg_inherits i JOIN tables t ON i.inhparent = t.oid), "
        "holders AS (SELECT oid FROM tables UNION SELECT x.indexrelid FROM pg_index x WHERE "
        "x.indrelid IN (SELECT oid FROM tables)), "
        "reached AS (SELECT refclassid, refobjid FROM direct UNION SELECT 'pg_class'::regclass, "
        "oid FROM tables UNION SELECT d.refclassid, d.refobjid FROM pg_depend d WHERE "
        "d.classid = 'pg_class'::regclass AND d.objid IN (SELECT oid FROM holders)) "
        "SELECT CASE o.refclassid WHEN 'pg_proc'::regclass THEN 1 WHEN "
        "'pg_operator'::regclass THEN 2 ELSE 0 END AS kind, coalesce(CASE o.refclassid WHEN "
        "'pg_proc'::regclass THEN (SELECT p.proname::text FROM pg_proc p WHERE p.oid = "
        "o.refobjid) WHEN 'pg_operator'::regclass THEN (SELECT p.oprname::text FROM "
        "pg_operator p WHERE p.oid = o.refobjid) END, (pg_identify_object(o.refclassid, "
        "o.refobjid, 0)).name, pg_describe_object(o.refclassid, o.refobjid, 0)) AS name "
        "FROM reached o WHERE o.refobjid >= 16384 AND o.refclassid NOT IN "
        "('pg_namespace'::regclass, 'pg_collation'::regclass, 'pg_constraint'::regclass) AND "
        "NOT (o.refclassid = "
        "'pg_class'::regclass AND EXISTS (SELECT 1 FROM pg_class c WHERE c.oid = o.refobjid "
        "AND (c.oid IN (SELECT oid FROM holders WHERE oid NOT IN (SELECT oid FROM tables)) OR "
        "(c.relkind IN ('r', 'p') AND NOT c.relrowsecurity)))) AND NOT (o.refclassid = "
        "'pg_type'::regclass AND EXISTS (SELECT 1 FROM pg_type t WHERE t.oid = o.refobjid AND "
        "(%1 OR (t.typtype = 'c' AND NOT EXISTS (SELECT 1 FROM pg_attribute a WHERE "
        "a.attrelid = t.typrelid AND a.attnum > 0 AND NOT a.attisdropped AND NOT %2)) OR "
        "(t.typtype = 'b' AND %3)))) ORDER BY 1 DESC, 2 LIMIT 1")
        .arg(plain(QStringLiteral("t.oid")), plain(QStringLiteral("a.atttypid")),
             plain(QStringLiteral("t.typelem"))));
    TSqlStatement &statement = *lease;
    statement.Bind({});
    statement.Exec();
    if (!statement.Next())
        return {};
    const qint64 kind = statement.Int64(0);
    const QString name = statement.NaturalValue(1).toString();
    if (kind == 2)
        return {TReadingQueryCheck::Refused, name, TReadingQueryCheck::Operator};
    return {TReadingQueryCheck::Refused, name.toUpper(),
            kind == 1 ? TReadingQueryCheck::Function : TReadingQueryCheck::Command};
}

void TPgDriver::SetUpReadingRole()
{
    // Two workstations making the role at once: the one refused finds it made the second time.
    for (int attempt = 0; attempt < 2 && m_readingRole.isEmpty(); ++attempt) {
        try {
            ExecSimple(QStringLiteral("BEGIN"));
            const QString role = MakeReadingRole();
            ExecSimple(QStringLiteral("COMMIT"));
            m_readingRole = role;
        } catch (const EDatabaseError &) {
            try {
                ExecSimple(QStringLiteral("ROLLBACK"));
            } catch (const EDatabaseError &) {
                // The connection is gone; the next statement says so.
            }
        }
    }
}

QString TPgDriver::MakeReadingRole()
{
    const auto text = [this](const QString &sql, const TSqlParams &params = {}) {
        TStatementLease lease(*this, sql);
        lease->Bind(params);
        lease->Exec();
        return lease->Next() ? lease->NaturalValue(0).toString() : QString();
    };
    const QString schema = text(QStringLiteral("SELECT current_schema()::text"));
    if (schema.isEmpty())
        return {};
    // Roles belong to the whole server: one per database and schema, named by a digest of
    // both, reads one practice only.
    const QString place = text(QStringLiteral("SELECT current_database()::text")) + u'\n' + schema;
    const QString role = QStringLiteral("qm_reader_")
                         + QString::fromLatin1(QCryptographicHash::hash(place.toUtf8(),
                                                                        QCryptographicHash::Sha256)
                                                   .toHex()
                                                   .left(20));
    const QString quoted = QuoteIdentifier(role);
    if (QueryInt(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = ?"), {{role, {}}})
        == 0) {
        if (QueryInt(QStringLiteral("SELECT count(*) FROM pg_roles WHERE rolname = current_user "
                                    "AND (rolsuper OR rolcreaterole)"))
            == 0)
            return {};
        ExecSimple(QStringLiteral("CREATE ROLE %1 NOLOGIN NOINHERIT").arg(quoted));
    }
    // A role of the name that may do more than read, made by someone else, is not read as.
    if (QueryInt(QStringLiteral("SELECT count(*) FROM pg_roles r WHERE r.rolname = ? AND "
                                "(r.rolsuper OR r.rolcanlogin OR r.rolcreaterole OR "
                                "r.rolcreatedb OR r.rolreplication OR r.rolbypassrls OR "
                                "EXISTS (SELECT 1 FROM pg_auth_members m WHERE m.member = r.oid))"),
                 {{role, {}}})
        != 0)
        return {};
    // Each grant only where it is missing: a workstation opening the window writes nothing
    // once the role has what it needs.
    const auto grant = [&](const QString &missing, const QString &sql) {
        if (QueryInt(missing, {{role, {}}}) != 0)
            ExecSimple(sql.arg(QuoteIdentifier(schema), quoted));
    };
    grant(QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname = current_schema() "
                         "AND NOT has_schema_privilege(?::name, oid, 'USAGE')"),
          QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2"));
    // The practice's tables, those made since the last window too, and nothing else: a view
    // runs whatever functions it was made with, under any query that reads it.
    const auto named = [&](const QString &where) {
        TStatementLease lease(*this, QStringLiteral("SELECT c.relname::text FROM pg_class c "
                                                    "WHERE c.relnamespace = current_schema()::"
                                                    "regnamespace AND ")
                                         + where);
        lease->Bind({{role, {}}});
        lease->Exec();
        QStringList list;
        while (lease->Next())
            list << QuoteIdentifier(schema) + u'.'
                        + QuoteIdentifier(lease->NaturalValue(0).toString());
        return list;
    };
    // Functions run under a query through casts and operators without being named: the
    // reading role may execute none of the schema's, and neither may every role (PUBLIC),
    // through which the role would; functions made later by the roles this one can speak
    // for start so too (default privileges are the database's, not the schema's, for
    // PUBLIC's execute).
    grant(QStringLiteral("SELECT count(*) FROM pg_proc p WHERE p.pronamespace = "
                         "current_schema()::regnamespace AND pg_has_role(current_user, "
                         "p.proowner, 'USAGE') AND (has_function_privilege(?::name, p.oid, "
                         "'EXECUTE') OR EXISTS (SELECT 1 FROM aclexplode(coalesce(p.proacl, "
                         "acldefault('f', p.proowner))) a WHERE a.grantee = 0))"),
          QStringLiteral("REVOKE EXECUTE ON ALL FUNCTIONS IN SCHEMA %1 FROM PUBLIC, %2"));
    {
        TStatementLease makers(*this, QStringLiteral(
            "SELECT r.rolname::text FROM pg_roles r WHERE (r.oid = (SELECT nspowner FROM "
            "pg_namespace WHERE oid = current_schema()::regnamespace) OR "
            "has_schema_privilege(r.oid, current_schema()::regnamespace, 'CREATE')) AND "
            "pg_has_role(current_user, r.oid, 'USAGE') AND NOT EXISTS (SELECT 1 FROM "
            "pg_default_acl d WHERE d.defaclrole = r.oid AND d.defaclnamespace = 0 AND "
            "d.defaclobjtype = 'f' AND NOT EXISTS (SELECT 1 FROM aclexplode(d.defaclacl) a "
            "WHERE a.grantee = 0))"));
        makers->Bind({});
        makers->Exec();
        QStringList roles;
        while (makers->Next())
            roles << QuoteIdentifier(makers->NaturalValue(0).toString());
        for (const QString &maker : roles)
            ExecSimple(QStringLiteral("ALTER DEFAULT PRIVILEGES FOR ROLE %1 REVOKE EXECUTE ON "
                                      "FUNCTIONS FROM PUBLIC")
                           .arg(maker));
    }
    const QStringList ungranted = named(QStringLiteral(
        "c.relkind IN ('r', 'p') AND NOT has_table_privilege(?::name, c.oid, 'SELECT')"));
    if (!ungranted.isEmpty())
        ExecSimple(QStringLiteral("GRANT SELECT ON %1 TO %2")
                       .arg(ungranted.join(QStringLiteral(", ")), quoted));
    const QStringList others = named(QStringLiteral(
        "c.relkind NOT IN ('r', 'p') AND EXISTS (SELECT 1 FROM aclexplode(c.relacl) a "
        "JOIN pg_roles r ON r.oid = a.grantee WHERE r.rolname = ?)"));
    if (!others.isEmpty())
        ExecSimple(QStringLiteral("REVOKE ALL ON %1 FROM %2")
                       .arg(others.join(QStringLiteral(", ")), quoted));
    if (QueryInt(QStringLiteral("SELECT CASE WHEN pg_has_role(current_user, ?::name, "
                                "'MEMBER') THEN 1 ELSE 0 END"),
                 {{role, {}}})
        == 0)
        ExecSimple(QStringLiteral("GRANT %1 TO CURRENT_USER").arg(quoted));
    // Proves that the session may take the role before any query relies on it.
    ExecSimple(QStringLiteral("SET LOCAL ROLE %1").arg(quoted));
    return role;
}

void TPgDriver::BoundReadingSession()
{
    // A query left behind by a workstation that has gone (killed, frozen, cut off) is ended
    // by the server: idle in its transaction, or running for nobody. A server before 14
    // does not know the check, and only a role the administrator allows sets the limit of
    // temporary files (the README says how).
    ExecSimple(QStringLiteral("SET idle_in_transaction_session_timeout = %1")
                   .arg(ReadingIdleMilliseconds));
    // The memory of a query's sorts and hashes is this session's own, whatever the server
    // gives others; past it they write temporary files, bounded above. A hashed grouping
    // keeps every group's running value in memory at once (a string_agg of each): groups are
    // made one at a time from a sort instead. A server before 13 knows no hash_mem_multiplier.
    ExecSimple(QStringLiteral("SET work_mem = '%1kB'; SET enable_hashagg = off")
                   .arg(ReadingWorkKilobytes));
    for (const QString &setting :
         {QStringLiteral("SET client_connection_check_interval = %1").arg(ReadingCheckMilliseconds),
          QStringLiteral("SET temp_file_limit = '%1kB'").arg(ReadingTempKilobytes),
          QStringLiteral("SET hash_mem_multiplier = 1")}) {
        try {
            ExecSimple(setting);
        } catch (const EDatabaseError &) {
            // Unbounded by this session; the server's own settings hold.
        }
    }
    m_cancel = PQgetCancel(m_conn);
}

QString TPgDriver::BoundReadingQuery(const QString &sql, qint64 rowBytes)
{
    if (rowBytes <= 0)
        return sql;
    // The text of a query cannot stand inside another past its ";".
    qsizetype end = sql.size();
    for (const TPgToken &token : ScanPgTokens(sql))
        if (token.Type == TPgToken::End) {
            end = token.At;
            break;
        }
    // Each row is measured on the server by the size of its values as they lie in memory,
    // which writes nothing out: a larger row fails before it is sent. (A stored value kept
    // compressed counts at its full size, as the row is formed before it is measured; the
    // client measures each row again as it comes.) The failure is a cast of the measure, so
    // that the server folds it into its plan only where the measure is a constant too large.
    // The query stands behind an OFFSET, which keeps the server from making each of its
    // values again for the measure.
    return QStringLiteral("SELECT quil_bounded.* FROM (SELECT * FROM (\n%1\n) quil_inner "
                          "OFFSET 0) quil_bounded WHERE CASE WHEN "
                          "pg_column_size(ROW(quil_bounded.*)) <= %2 THEN true ELSE "
                          "('%3 ' || pg_column_size(ROW(quil_bounded.*)))::integer = 0 END")
        .arg(sql.left(end), QString::number(rowBytes), RowOverBound);
}

bool TPgDriver::TooLargeForReading(const QString &errorMessage) const
{
    return errorMessage.contains(RowOverBound);
}

void TPgDriver::LimitReadingTime(int millisecondsLeft)
{
    // For the rest of the reading query's transaction; 0 would lift the bound.
    if (millisecondsLeft >= 0)
        ExecSimple(QStringLiteral("SET LOCAL statement_timeout = %1").arg(qMax(millisecondsLeft, 1)));
}

void TPgDriver::CancelReadingQuery()
{
    if (!m_cancel)
        return;
    char error[256];
    PQcancel(m_cancel, error, int(sizeof error));
}

QString TPgDriver::UnreadableObject(const QStringList &names)
{
    if (names.isEmpty())
        return {};
    // Any word of the query that names a view (or a table that filters its rows through a
    // policy), or a type that is not plain data of the server's own: a view, a policy and a
    // domain's check run functions of their own under the query, and a type of the database
    // converts through them.
    TSqlParams params;
    const QString in = NameMarks(names, params);
    // A type is plain where it is the server's own, or a domain over one with no check of
    // its own. Each type a word names is looked up by its oid: gathering every plain type
    // first read the whole type catalogue under every query that names a table (its row
    // type), which grows with the tables of every practice on the server.
    const auto plain = [](const QString &type) {
        return QStringLiteral(
                   "EXISTS (SELECT 1 FROM pg_type p WHERE p.oid = %1 AND (p.typnamespace = "
                   "'pg_catalog'::regnamespace OR (p.typtype = 'd' AND EXISTS (SELECT 1 FROM "
                   "pg_type b WHERE b.oid = p.typbasetype AND b.typnamespace = "
                   "'pg_catalog'::regnamespace) AND NOT EXISTS (SELECT 1 FROM pg_constraint k "
                   "WHERE k.contypid = p.oid))))")
            .arg(type);
    };
    TStatementLease lease(*this, QStringLiteral(
        "WITH apart AS (SELECT oid FROM pg_namespace WHERE nspname IN ('pg_catalog', "
        "'information_schema', 'pg_toast')) "
        "SELECT c.relname::text FROM pg_class c WHERE c.relname IN (%1) AND c.relnamespace "
        "NOT IN (SELECT oid FROM apart) AND (c.relkind IN ('v', 'm', 'f') OR (c.relkind IN "
        "('r', 'p') AND c.relrowsecurity)) "
        "UNION ALL SELECT t.typname::text FROM pg_type t WHERE t.typname IN (%1) AND "
        "t.typnamespace NOT IN (SELECT oid FROM apart) AND NOT %2 AND NOT (t.typtype = 'c' "
        "AND NOT EXISTS (SELECT 1 FROM pg_attribute a WHERE a.attrelid = t.typrelid AND "
        "a.attnum > 0 AND NOT a.attisdropped AND NOT %3)) AND NOT (t.typtype = 'b' AND %4) "
        "ORDER BY 1 LIMIT 1").arg(in, plain(QStringLiteral("t.oid")),
                                  plain(QStringLiteral("a.atttypid")),
                                  plain(QStringLiteral("t.typelem"))));
    TSqlStatement &statement = *lease;
    statement.Bind(params + params);
    statement.Exec();
    return statement.Next() ? statement.NaturalValue(0).toString() : QString();
}

QString TPgDriver::BeginReadingQuery(int millisecondsLeft)
{
    // Sent as one: the settings and the look at the functions cost a single round trip,
    // and any of them failing fails the whole.
    QStringList statements{QStringLiteral("SET TRANSACTION READ ONLY")};
    if (!m_readingRole.isEmpty())
        statements << QStringLiteral("SET LOCAL ROLE %1").arg(QuoteIdentifier(m_readingRole));
    if (millisecondsLeft >= 0)
        statements << QStringLiteral("SET LOCAL statement_timeout = %1").arg(qMax(millisecondsLeft, 1));
    // A cast, an operator or a type made in the database calls its function under a query
    // that never names it. Execute on every function of the practice's schema is taken from
    // the reading role and from every role, those made later too; one made where that could
    // not be done (by a superuser, in another schema) still refuses the query. The server's
    // own information_schema holds only its catalogue readers.
    // Where the server's own reading of the query was checked, it names what the query
    // reaches, casts and operators included, and the query runs whatever else the role may
    // execute.
    statements << (m_checkedReading.isEmpty()
                       ? QStringLiteral(
                             "SELECT p.oid::regprocedure::text FROM pg_proc p WHERE "
                             "p.pronamespace NOT IN ('pg_catalog'::regnamespace, "
                             "'information_schema'::regnamespace) AND "
                             "has_function_privilege(p.oid, 'EXECUTE') ORDER BY 1 LIMIT 1")
                       : QStringLiteral("SELECT 1 WHERE false"));
    const QString sql = statements.join(QStringLiteral("; "));
    PGresult *result = PQexec(m_conn, sql.toUtf8().constData());
    const bool ok = result && PQresultStatus(result) == PGRES_TUPLES_OK;
    const QString error = ok ? QString() : ResultError(result, m_conn);
    const QString callable = ok && PQntuples(result) > 0
                                 ? QString::fromUtf8(PQgetvalue(result, 0, 0))
                                 : QString();
    PQclear(result);
    if (!ok)
        throw EDatabaseError(error, sql);
    return callable;
}

void TPgDriver::EndReadingQuery()
{
    // A rollback ends the query's settings and transaction locks, but a session lock stays
    // until it is let go. This connection holds none of its own.
    m_checkedReading.clear();
    ExecSimple(QStringLiteral("SELECT pg_advisory_unlock_all()"));
    m_heldRecords.clear();
    m_deferredUnlocks.clear();
}

QString TPgDriver::RefusedFunction(const QStringList &names)
{
    if (names.isEmpty())
        return {};
    // A name that no function has is not called (the server refuses the text); one of the
    // plain names is called only as the server's own: a function of the name in another
    // schema could be the one the server picks for the arguments given.
    TSqlParams params;
    const QString in = NameMarks(names, params);
    TStatementLease lease(*this, QStringLiteral("SELECT DISTINCT p.proname::text, CASE WHEN "
                                                "p.pronamespace = 'pg_catalog'::regnamespace "
                                                "THEN 1 ELSE 0 END FROM pg_proc p WHERE "
                                                "p.proname IN (%1)")
                                     .arg(in));
    TSqlStatement &statement = *lease;
    statement.Bind(params);
    statement.Exec();
    QSet<QString> refused;
    while (statement.Next()) {
        const QString name = statement.NaturalValue(0).toString();
        if (statement.Int64(1) == 0 || !PlainFunctions().contains(name))
            refused.insert(name);
    }
    for (const QString &name : names)
        if (refused.contains(name))
            return name;
    return {};
}

QString TPgDriver::UserOperator(const QStringList &operators)
{
    if (operators.isEmpty())
        return {};
    // The server's own operators call its own functions; one made in the database could
    // call anything. The server may split a run of operator characters into several
    // operators, so a name anywhere in a run counts.
    TStatementLease lease(*this, QStringLiteral(
        "SELECT o.oprname::text FROM pg_operator o WHERE o.oprnamespace <> "
        "'pg_catalog'::regnamespace AND strpos(?, o.oprname::text) > 0 ORDER BY 1 LIMIT 1"));
    TSqlStatement &statement = *lease;
    statement.Bind({{operators.join(u' '), {}}});
    statement.Exec();
    return statement.Next() ? statement.NaturalValue(0).toString() : QString();
}

TPgDriver::~TPgDriver()
{
    PQfreeCancel(m_cancel);
    // The server forgets a session's prepared statements with the session: closing first
    // spares a round trip per statement.
    PQfinish(m_conn);
    m_conn = nullptr;
    m_statements.clear();
}

void TPgDriver::ExecSimple(const QString &sql)
{
    PGresult *result = PQexec(m_conn, sql.toUtf8().constData());
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    const QString error = (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
                              ? QString()
                              : ResultError(result, m_conn);
    PQclear(result);
    if (!error.isEmpty())
        throw EDatabaseError(error, sql);
}

TSqlStatement &TPgDriver::Prepare(const QString &sql)
{
    return Take(sql, false);
}

TSqlStatement &TPgDriver::PrepareForValues(const QString &sql)
{
    return Take(sql, true);
}

TSqlStatement &TPgDriver::Take(const QString &sql, bool forValues)
{
    auto range = m_statements.equal_range(sql);
    for (auto it = range.first; it != range.second; ++it) {
        auto *statement = static_cast<TPgStatement *>(it->second.get());
        if (!statement->InUse && statement->ForValues == forValues) {
            statement->InUse = true;
            return *statement;
        }
    }
    auto statement = std::make_unique<TPgStatement>(*this, sql, forValues);
    statement->InUse = true;
    auto *raw = statement.get();
    m_statements.emplace(sql, std::move(statement));
    return *raw;
}

void TPgDriver::Release(TSqlStatement &statement)
{
    auto &pgStatement = static_cast<TPgStatement &>(statement);
    pgStatement.Reset();
    pgStatement.InUse = false;
}

TSqlDriver::TIndexedFrom TPgDriver::IndexedFrom(const QString &table, const QString &alias,
                                                const QString &index,
                                                const QString &condition) const
{
    // The planner has no hints: OFFSET 0 keeps the subquery from being merged into the
    // query, so it is read on its own, where the index is the way to its rows.
    Q_UNUSED(index);
    return {QStringLiteral("(SELECT * FROM %1 WHERE %2 OFFSET 0) %3")
                .arg(QuoteTable(table), condition.arg(QString()), alias),
            QString()};
}

QString TPgDriver::InSubquery(const QString &value, const QString &subquery) const
{
    // A plain IN becomes a join, which reads and sorts every row of the cursor's range before
    // its LIMIT; an IN tested as a whole stays a hashed set of the subquery's rows, probed by
    // the rows the order's index walks, and the planner takes it as passing half of them, so
    // even a generic plan walks the index. IS TRUE also keeps it from being NULL.
    return QStringLiteral("((%1 IN (%2)) IS TRUE)").arg(value, subquery);
}

QString TPgDriver::ColumnType(const TFieldDef &def) const
{
    switch (def.Kind) {
    case TFieldKind::Char:
        return QStringLiteral("varchar(%1) COLLATE \"C\"").arg(qMax(def.Length, 1));
    case TFieldKind::Date:
        return QStringLiteral("date");
    case TFieldKind::DateTime:
        return QStringLiteral("timestamp(3)");
    case TFieldKind::Memo:
        return QStringLiteral("text COLLATE \"C\"");
    case TFieldKind::Binary:
        return QStringLiteral("qm_binary");
    case TFieldKind::Image:
        return QStringLiteral("qm_image");
    case TFieldKind::Logical:
        return QStringLiteral("boolean");
    case TFieldKind::Numeric:
        return QStringLiteral("numeric(%1,%2)").arg(qMax(def.Length, def.Decimals + 1)).arg(def.Decimals);
    case TFieldKind::Integer:
        return QStringLiteral("integer");
    }
    return QStringLiteral("bytea");
}

QString TPgDriver::RecnoColumnDefinition() const
{
    return QuoteIdentifier(RecnoColumn)
           + QStringLiteral(" bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
}

QString TPgDriver::InsertSql(const QString &table, const QStringList &quotedColumns) const
{
    if (quotedColumns.isEmpty())
        return QStringLiteral("INSERT INTO %1 DEFAULT VALUES RETURNING %2")
            .arg(QuoteTable(table), QuoteIdentifier(RecnoColumn));
    QStringList marks;
    for (qsizetype i = 0; i < quotedColumns.size(); ++i)
        marks << QStringLiteral("?");
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) RETURNING %4")
        .arg(QuoteTable(table), quotedColumns.join(u','), marks.join(u','),
             QuoteIdentifier(RecnoColumn));
}

void TPgDriver::ExecuteEach(const QStringList &statements)
{
    if (statements.isEmpty())
        return;
    for (const QString &sql : statements)
        TraceStatement(sql, {});
    // A query of several statements runs them in order and stops at the first error.
    ExecSimple(statements.join(QStringLiteral(";\n")));
}

namespace {

// Rows of COPY's text format are sent in pieces of about this much as they are made: the
// server takes in one piece while the next is made, and no more than a piece is held.
constexpr qsizetype CopyPieceBytes = 64 * 1024;

class TPgCopyStream : public TSqlDriver::TRowStream
{
public:
    // A stream of COPY's binary format (binary) sends its header first and its end mark last;
    // its rows come only whole from an encoder (AddEncoded).
    TPgCopyStream(pg_conn *conn, const QString &sql, qsizetype width, bool binary = false)
        : m_conn(conn), m_sql(sql), m_width(width), m_binary(binary)
    {
        PGresult *started = PQexec(m_conn, sql.toUtf8().constData());
        if (PQresultStatus(started) != PGRES_COPY_IN) {
            const QString error = ResultError(started, m_conn);
            PQclear(started);
            throw EDatabaseError(error, sql);
        }
        PQclear(started);
        m_open = true;
        m_data.reserve(CopyPieceBytes + 4096);
        if (m_binary) // the signature, no flags, no header extension
            m_data.append("PGCOPY\n\377\r\n\0\0\0\0\0\0\0\0\0", 19);
    }
    ~TPgCopyStream() override
    {
        // A stream left unfinished by an error of the caller's is ended with an error, so the
        // server writes none of it and the connection can run the caller's rollback.
        if (m_open)
            End("the rows were not all sent");
    }
    void Add(const TSqlParams &row) override
    {
        if (m_binary)
            throw EDatabaseError(QStringLiteral("This stream takes only the rows its encoder made"),
                                 m_sql);
        if (row.size() != m_width)
            throw EDatabaseError(QStringLiteral("%1 values given for a row of %2 columns")
                                     .arg(row.size())
                                     .arg(m_width),
                                 m_sql);
        AddRow(row.constData());
    }
    // A row of the stream's width.
    void AddRow(const TSqlParam *row)
    {
        AppendCopyRow(row, m_width, m_value, m_data);
        if (m_data.size() >= CopyPieceBytes)
            Send();
    }
    void AddEncoded(const char *rows, qsizetype size) override
    {
        if (size <= 0)
            return;
        if (!m_open)
            throw EDatabaseError(QStringLiteral("Rows given to a finished stream"), m_sql);
        if (m_data.size() + size < CopyPieceBytes) {
            m_data.append(rows, size);
            return;
        }
        Send();
        for (qsizetype at = 0; at < size; at += CopyPieceBytes)
            Put(rows + at, qMin(CopyPieceBytes, size - at));
    }
    void Finish() override
    {
        if (!m_open)
            return;
        if (m_binary)
            m_data.append("\377\377", 2);
        Send();
        const QString error = End(nullptr);
        if (!error.isEmpty())
            throw EDatabaseError(error, m_sql);
    }

private:
    void Send()
    {
        if (m_data.isEmpty())
            return;
        Put(m_data.constData(), m_data.size());
        m_data.resize(0); // the capacity is kept for the next piece
    }
    void Put(const char *data, qsizetype size)
    {
        if (PQputCopyData(m_conn, data, int(size)) != 1) {
            const QString sending = QString::fromUtf8(PQerrorMessage(m_conn));
            // The server's own error (a row it refused) says more than the failed send.
            const QString error = End("the rows could not be sent");
            throw EDatabaseError(error.isEmpty() ? sending : error, m_sql);
        }
    }
    // Ends the stream, refusing it with failure when given; the server's error, if any.
    QString End(const char *failure)
    {
        m_open = false;
        PQputCopyEnd(m_conn, failure);
        QString error;
        while (PGresult *result = PQgetResult(m_conn)) {
            if (error.isEmpty() && PQresultStatus(result) != PGRES_COMMAND_OK)
                error = ResultError(result, m_conn);
            PQclear(result);
        }
        if (error.isEmpty() && failure)
            error = QString::fromUtf8(failure);
        return error;
    }

    pg_conn *m_conn;
    QString m_sql;
    qsizetype m_width;
    bool m_binary;
    bool m_open = false;
    QByteArray m_data;  // the rows not yet sent
    QByteArray m_value; // a value's text, kept between fields for its capacity
};

// The server's types a column's value can be sent as in COPY's binary format, by the oid of
// the column's type (a domain's by its base type's).
enum class TBinaryType { Bool, Bytes, Int2, Int4, Int8, Text, Date, Timestamp, Numeric, Float8 };

std::optional<TBinaryType> BinaryTypeOf(qint64 oid)
{
    switch (oid) {
    case 16: return TBinaryType::Bool;
    case 17: return TBinaryType::Bytes;
    case 20: return TBinaryType::Int8;
    case 21: return TBinaryType::Int2;
    case 23: return TBinaryType::Int4;
    case 25:
    case 1042:
    case 1043: return TBinaryType::Text;
    case 701: return TBinaryType::Float8;
    case 1082: return TBinaryType::Date;
    case 1114: return TBinaryType::Timestamp;
    case 1700: return TBinaryType::Numeric;
    default: return std::nullopt;
    }
}

template <typename T> void AppendBigEndian(QByteArray &out, T value)
{
    const auto bits = std::make_unsigned_t<T>(value);
    for (int shift = int(sizeof(T) - 1) * 8; shift >= 0; shift -= 8)
        out += char((bits >> shift) & 0xff);
}

// Days and microseconds are counted from 2000-01-01, as the server stores them.
constexpr qint64 ServerEpochJulianDay = 2451545;

[[noreturn]] void ThrowNotOfType(const QByteArray &text, const char *type)
{
    throw EDatabaseError(QStringLiteral("invalid input syntax for type %1: \"%2\"")
                             .arg(QLatin1String(type), QString::fromUtf8(text)));
}

void AppendServerDate(QByteArray &out, const QDate &date)
{
    AppendBigEndian<qint32>(out, qint32(date.toJulianDay() - ServerEpochJulianDay));
}

// A moment's own date and time of day, as StoredDateTimeText writes it.
void AppendServerTimestamp(QByteArray &out, const QDateTime &moment)
{
    const qint64 days = moment.date().toJulianDay() - ServerEpochJulianDay;
    AppendBigEndian<qint64>(out, days * 86400000000LL
                                     + qint64(moment.time().msecsSinceStartOfDay()) * 1000);
}

// An integer into a column of type, refused as the server refuses one out of its range.
void AppendServerInteger(QByteArray &out, qint64 number, TBinaryType type)
{
    const char *name = type == TBinaryType::Int2   ? "smallint"
                       : type == TBinaryType::Int4 ? "integer"
                                                   : "bigint";
    if ((type == TBinaryType::Int2 && (number < SHRT_MIN || number > SHRT_MAX))
        || (type == TBinaryType::Int4 && (number < INT_MIN || number > INT_MAX)))
        throw EDatabaseError(QStringLiteral("value \"%1\" is out of range for type %2")
                                 .arg(number)
                                 .arg(QLatin1String(name)));
    if (type == TBinaryType::Int2)
        AppendBigEndian<qint16>(out, qint16(number));
    else if (type == TBinaryType::Int4)
        AppendBigEndian<qint32>(out, qint32(number));
    else
        AppendBigEndian<qint64>(out, number);
}

// A number's text ("-12.50", "1e+20", "nan") as the server's numeric in binary form: base
// 10000 digits with the weight of the first, its sign and the count of decimals shown.
void AppendBinaryNumeric(const QByteArray &text, QByteArray &out)
{
    const QByteArray lower = text.trimmed().toLower();
    const auto special = [&](quint16 sign) {
        AppendBigEndian<qint16>(out, 0);
        AppendBigEndian<qint16>(out, 0);
        AppendBigEndian<quint16>(out, sign);
        AppendBigEndian<qint16>(out, 0);
    };
    if (lower == "nan")
        return special(0xC000);
    if (lower == "inf" || lower == "infinity" || lower == "+inf" || lower == "+infinity")
        return special(0xD000);
    if (lower == "-inf" || lower == "-infinity")
        return special(0xF000);
    qsizetype i = 0;
    bool negative = false;
    if (i < lower.size() && (lower[i] == '-' || lower[i] == '+'))
        negative = lower[i++] == '-';
    QByteArray digits;
    qint64 point = -1; // digits before the point
    for (; i < lower.size(); ++i) {
        const char c = lower[i];
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c == '.' && point < 0)
            point = digits.size();
        else
            break;
    }
    if (point < 0)
        point = digits.size();
    qint64 exponent = 0;
    if (i < lower.size() && lower[i] == 'e') {
        bool ok = false;
        exponent = lower.mid(i + 1).toLongLong(&ok);
        if (!ok || qAbs(exponent) > 1000)
            ThrowNotOfType(text, "numeric");
        i = lower.size();
    }
    if (digits.isEmpty() || i != lower.size())
        ThrowNotOfType(text, "numeric");
    point += exponent;
    const qint64 scale = qMax<qint64>(0, digits.size() - point);
    // The digits made whole groups of four on both sides of the point.
    if (point < 0) {
        digits.prepend(QByteArray(-point, '0'));
        point = 0;
    } else if (point > digits.size()) {
        digits.append(QByteArray(point - digits.size(), '0'));
    }
    const qint64 lead = (4 - point % 4) % 4;
    digits.prepend(QByteArray(lead, '0'));
    point += lead;
    digits.append(QByteArray((4 - digits.size() % 4) % 4, '0'));
    QList<qint16> groups;
    for (qsizetype at = 0; at < digits.size(); at += 4)
        groups << qint16(digits.mid(at, 4).toInt());
    qint64 weight = point / 4 - 1;
    qsizetype first = 0;
    while (first < groups.size() && groups[first] == 0) {
        ++first;
        --weight;
    }
    qsizetype last = groups.size();
    while (last > first && groups[last - 1] == 0)
        --last;
    if (first == last) {
        negative = false;
        weight = 0;
    }
    AppendBigEndian<qint16>(out, qint16(last - first));
    AppendBigEndian<qint16>(out, qint16(weight));
    AppendBigEndian<quint16>(out, negative ? 0x4000 : 0);
    AppendBigEndian<qint16>(out, qint16(scale));
    for (qsizetype g = first; g < last; ++g)
        AppendBigEndian<qint16>(out, groups[g]);
}

// One value of a row of COPY's binary format: its length (-1 for NULL) and its bytes. The
// value is first made as the text format makes it, so a value reaches the column as it
// would as text; the common kinds go straight from their values.
void AppendBinaryField(const TSqlParam &param, TBinaryType type, QByteArray &value,
                       QByteArray &line)
{
    int format = 0;
    const QVariant &raw = param.Value;
    const qsizetype lengthAt = line.size();
    line.append("\0\0\0\0", 4);
    const auto finish = [&] {
        qToBigEndian(qint32(line.size() - lengthAt - 4), line.data() + lengthAt);
    };
    if (!raw.isValid() || raw.isNull()) { // as EncodeParam tells an empty value
        line.resize(lengthAt);
        AppendBigEndian<qint32>(line, -1);
        return;
    }
    if (type == TBinaryType::Bytes && raw.typeId() == QMetaType::QByteArray) {
        line += raw.toByteArray();
        return finish();
    }
    if (type == TBinaryType::Date && raw.typeId() == QMetaType::QDate && raw.toDate().isValid()) {
        AppendServerDate(line, raw.toDate());
        return finish();
    }
    // What the text format sends as the value's own text (EncodeParam's last case).
    const bool plain = param.Def.Name.isEmpty()
                       || param.Def.Kind == TFieldKind::Char || param.Def.Kind == TFieldKind::Memo
                       || param.Def.Kind == TFieldKind::Integer;
    if (plain && type == TBinaryType::Text && raw.typeId() == QMetaType::QString) {
        QString text = raw.toString();
        const qsizetype end = text.indexOf(QChar(0));
        if (end >= 0)
            text.truncate(end);
        line += text.toUtf8();
        return finish();
    }
    if (plain && (type == TBinaryType::Int4 || type == TBinaryType::Int8)
        && (raw.typeId() == QMetaType::LongLong || raw.typeId() == QMetaType::Int)) {
        AppendServerInteger(line, raw.toLongLong(), type);
        return finish();
    }
    if (type == TBinaryType::Timestamp && param.Def.Kind == TFieldKind::DateTime
        && !param.Def.Name.isEmpty() && raw.typeId() == QMetaType::QDateTime) {
        const QDateTime moment = NormalizeFieldValue(param.Def, raw).toDateTime();
        if (moment.isValid()) {
            AppendServerTimestamp(line, moment);
            return finish();
        }
    }
    if (!EncodeParam(param, value, format)) {
        line.resize(lengthAt);
        AppendBigEndian<qint32>(line, -1);
        return;
    }
    switch (type) {
    case TBinaryType::Bytes:
    case TBinaryType::Text:
        if (format == 0) {
            const qsizetype end = value.indexOf('\0');
            line.append(value.constData(), end < 0 ? value.size() : end);
        } else {
            line += value;
        }
        break;
    case TBinaryType::Bool: {
        const QByteArray word = value.trimmed().toLower();
        if (word == "t" || word == "true" || word == "1" || word == "y" || word == "yes"
            || word == "on")
            line += char(1);
        else if (word == "f" || word == "false" || word == "0" || word == "n" || word == "no"
                 || word == "off")
            line += char(0);
        else
            ThrowNotOfType(value, "boolean");
        break;
    }
    case TBinaryType::Int2:
    case TBinaryType::Int4:
    case TBinaryType::Int8: {
        bool ok = false;
        const qint64 number = value.trimmed().toLongLong(&ok);
        if (!ok)
            ThrowNotOfType(value, type == TBinaryType::Int2   ? "smallint"
                                  : type == TBinaryType::Int4 ? "integer"
                                                              : "bigint");
        AppendServerInteger(line, number, type);
        break;
    }
    case TBinaryType::Float8: {
        bool ok = false;
        const double number = value.trimmed().toDouble(&ok);
        if (!ok)
            ThrowNotOfType(value, "double precision");
        quint64 bits = 0;
        std::memcpy(&bits, &number, sizeof bits);
        AppendBigEndian<quint64>(line, bits);
        break;
    }
    case TBinaryType::Date: {
        const QDate date = QDate::fromString(QString::fromLatin1(value.trimmed()), Qt::ISODate);
        if (!date.isValid())
            ThrowNotOfType(value, "date");
        AppendServerDate(line, date);
        break;
    }
    case TBinaryType::Timestamp: {
        const QDateTime moment = StoredDateTime(QString::fromLatin1(value));
        if (!moment.isValid())
            ThrowNotOfType(value, "timestamp");
        AppendServerTimestamp(line, moment);
        break;
    }
    case TBinaryType::Numeric:
        AppendBinaryNumeric(value, line);
        break;
    }
    finish();
}

class TPgRowEncoder : public TSqlDriver::TRowEncoder
{
public:
    // Binary where every column's type has a binary form here, else COPY's text format.
    TPgRowEncoder(const QString &table, const QStringList &quotedColumns,
                  QList<TBinaryType> binary)
        : m_table(table), m_columns(quotedColumns), m_types(std::move(binary))
    {
        if (m_types.size() != m_columns.size())
            m_types.clear();
    }
    void Add(const TSqlParams &row, QByteArray &out) override
    {
        if (row.size() != m_columns.size())
            throw EDatabaseError(QStringLiteral("%1 values given for a row of %2 columns")
                                     .arg(row.size())
                                     .arg(m_columns.size()));
        // A value's text is made in space of the thread's, so that threads share an encoder.
        thread_local QByteArray value;
        if (!Binary()) {
            AppendCopyRow(row.constData(), row.size(), value, out);
            return;
        }
        AppendBigEndian<qint16>(out, qint16(row.size()));
        for (qsizetype i = 0; i < row.size(); ++i)
            AppendBinaryField(row[i], m_types[i], value, out);
    }
    bool Binary() const { return !m_types.isEmpty(); }
    const QString &Table() const { return m_table; }
    const QStringList &Columns() const { return m_columns; }

private:
    QString m_table;
    QStringList m_columns;
    QList<TBinaryType> m_types;
};

QString CopySql(const QString &table, const QStringList &quotedColumns)
{
    return QStringLiteral("COPY %1 (%2) FROM STDIN")
        .arg(TSqlDriver::QuoteIdentifier(table), quotedColumns.join(u','));
}

} // namespace

void TPgDriver::CopyRows(const QString &table, const QStringList &quotedColumns,
                         const TSqlParams &values)
{
    CheckRowWidth(table, quotedColumns, values);
    const qsizetype width = quotedColumns.size();
    const QString sql = CopySql(table, quotedColumns);
    TraceStatement(sql, values);
    TPgCopyStream stream(m_conn, sql, width);
    for (qsizetype start = 0; start < values.size(); start += width)
        stream.AddRow(values.constData() + start);
    stream.Finish();
}

std::unique_ptr<TSqlDriver::TRowStream> TPgDriver::OpenRowStream(const QString &table,
                                                                 const QStringList &quotedColumns)
{
    if (quotedColumns.isEmpty())
        throw EDatabaseError(QStringLiteral("No columns given for rows of %1").arg(table));
    const QString sql = CopySql(table, quotedColumns);
    TraceStatement(sql, {});
    return std::make_unique<TPgCopyStream>(m_conn, sql, quotedColumns.size());
}

std::unique_ptr<TSqlDriver::TRowEncoder> TPgDriver::RowEncoder(const QString &table,
                                                                const QStringList &quotedColumns)
{
    if (quotedColumns.isEmpty())
        throw EDatabaseError(QStringLiteral("No columns given for rows of %1").arg(table));
    QHash<QString, qint64> types;
    {
        TStatementLease lease(
            *this, QStringLiteral("SELECT a.attname, COALESCE(NULLIF(t.typbasetype, 0), "
                                  "a.atttypid)::int8 FROM pg_attribute a JOIN pg_type t ON t.oid "
                                  "= a.atttypid WHERE a.attrelid = ?::regclass AND a.attnum > 0 "
                                  "AND NOT a.attisdropped"));
        lease->Bind({{QuoteTable(table), {}}});
        lease->Exec();
        while (lease->Next())
            types.insert(QuoteIdentifier(lease->NaturalValue(0).toString()), lease->Int64(1));
    }
    QList<TBinaryType> binary;
    for (const QString &column : quotedColumns) {
        const auto type = BinaryTypeOf(types.value(column, 0));
        if (!type) {
            binary.clear();
            break;
        }
        binary << *type;
    }
    return std::make_unique<TPgRowEncoder>(table, quotedColumns, std::move(binary));
}

std::unique_ptr<TSqlDriver::TRowStream> TPgDriver::OpenEncodedStream(const TRowEncoder &encoder)
{
    const auto *own = dynamic_cast<const TPgRowEncoder *>(&encoder);
    if (!own)
        throw EDatabaseError(QStringLiteral("Rows made ready for another connection"));
    QString sql = CopySql(own->Table(), own->Columns());
    if (own->Binary())
        sql += QStringLiteral(" (FORMAT binary)");
    TraceStatement(sql, {});
    return std::make_unique<TPgCopyStream>(m_conn, sql, own->Columns().size(), own->Binary());
}

void TPgDriver::BuildIndexes(const QStringList &definitions)
{
    if (definitions.isEmpty())
        return;
    // A sort that fits in memory is not spilled to disk and merged; the setting ends with
    // the caller's transaction.
    ExecuteEach(QStringList{QStringLiteral("SET LOCAL maintenance_work_mem = '256MB'")}
                + definitions);
}

bool TPgDriver::BuildIndexesAside(const QStringList &definitions)
{
    // A table made or filled in this session's open transaction is not seen by others.
    if (definitions.isEmpty() || PQtransactionStatus(m_conn) != PQTRANS_IDLE)
        return false;
    // Each build reads and sorts the whole table on one server process; on connections of
    // their own they run side by side, each connection's builds in one transaction.
    const qsizetype count = std::min<qsizetype>(BuildConnections, definitions.size());
    std::vector<std::unique_ptr<pg_conn, decltype(&PQfinish)>> connections;
    for (qsizetype i = 0; i < count; ++i) {
        connections.emplace_back(PQconnectdb(m_conninfo.toUtf8().constData()), &PQfinish);
        if (PQstatus(connections.back().get()) != CONNECTION_OK) {
            // Too many sessions, say: the builds go with the rename as they would anyway.
            connections.pop_back();
            break;
        }
    }
    if (connections.empty())
        return false;
    const qsizetype used = qsizetype(connections.size());
    QList<QStringList> shares(used);
    for (qsizetype i = 0; i < definitions.size(); ++i)
        shares[i % used] << definitions[i];
    QString error;
    for (qsizetype c = 0; c < used; ++c) {
        QStringList statements{QStringLiteral("SET client_min_messages = warning"),
                               QStringLiteral("SET maintenance_work_mem = '256MB'")};
        if (!m_schema.isEmpty())
            statements << QStringLiteral("SET search_path TO %1").arg(QuoteIdentifier(m_schema));
        for (const QString &sql : std::as_const(shares[c]))
            TraceStatement(sql, {});
        statements << QStringLiteral("BEGIN") << shares[c] << QStringLiteral("COMMIT");
        const QByteArray text = statements.join(QStringLiteral(";\n")).toUtf8();
        if (PQsendQuery(connections[c].get(), text.constData()) != 1 && error.isEmpty())
            error = QString::fromUtf8(PQerrorMessage(connections[c].get()));
    }
    // Every connection is waited for, so none is closed under a build.
    for (const auto &connection : connections) {
        while (PGresult *result = PQgetResult(connection.get())) {
            if (error.isEmpty() && PQresultStatus(result) != PGRES_COMMAND_OK)
                error = ResultError(result, connection.get());
            PQclear(result);
        }
    }
    if (!error.isEmpty())
        throw EDatabaseError(error, definitions.join(QStringLiteral(";\n")));
    return true;
}

qint64 TPgDriver::RecnoHighWater(const QString &table)
{
    return QueryInt(QStringLiteral("SELECT GREATEST(pg_sequence_last_value(pg_get_serial_sequence(?, ?)::regclass), "
                                   "(SELECT max(%1) FROM %2), 0)")
                        .arg(QuoteIdentifier(RecnoColumn), QuoteTable(table)),
                    {{QuoteTable(table), {}}, {RecnoColumn, {}}});
}

QList<qint64> TPgDriver::ReserveRecnos(const QString &table, int count)
{
    QList<qint64> recnos;
    if (count <= 0)
        return recnos;
    TStatementLease lease(*this, QStringLiteral("SELECT nextval(pg_get_serial_sequence(?, ?)::regclass) "
                                                "FROM generate_series(1, ?::int4)"));
    lease->Bind({{QuoteTable(table), {}}, {RecnoColumn, {}}, {count, {}}});
    lease->Exec();
    recnos.reserve(count);
    while (lease->Next())
        recnos << lease->Int64(0);
    if (recnos.size() != count)
        throw EDatabaseError(QStringLiteral("%1 record numbers of %2 asked, %3 given")
                                 .arg(count)
                                 .arg(table)
                                 .arg(recnos.size()));
    return recnos;
}

void TPgDriver::ResetRecnoSequence(const QString &table, qint64 highWater)
{
    // Marked as given, so the high-water mark stays readable for the next time.
    QueryInt(QStringLiteral("SELECT CASE WHEN top > 0 THEN setval(seq, top, true) ELSE setval(seq, 1, false) END "
                            "FROM (SELECT pg_get_serial_sequence(?, ?) AS seq, "
                            "GREATEST((SELECT max(%1) FROM %2), ?::bigint, 0) AS top) AS s")
                 .arg(QuoteIdentifier(RecnoColumn), QuoteTable(table)),
             {{QuoteTable(table), {}}, {RecnoColumn, {}}, {highWater, {}}});
}

void TPgDriver::UpdateColumnByRecno(const QString &table, const QString &column,
                                    const QList<QPair<qint64, QByteArray>> &values)
{
    const TFieldDef keyDef{column, TFieldKind::Binary};
    const TFieldDef recnoDef{RecnoColumn, TFieldKind::Integer};
    for (qsizetype start = 0; start < values.size(); start += UpdateBatchRows) {
        const qsizetype count = qMin<qsizetype>(UpdateBatchRows, values.size() - start);
        QStringList rows;
        TSqlParams params;
        for (qsizetype i = 0; i < count; ++i) {
            rows << QStringLiteral("(?::bigint, ?::bytea)");
            params.append({values[start + i].first, recnoDef});
            params.append({values[start + i].second, keyDef});
        }
        Execute(QStringLiteral("UPDATE %1 SET %2 = v.k FROM (VALUES %3) AS v(r, k) WHERE %1.%4 = v.r")
                    .arg(QuoteTable(table), QuoteIdentifier(column), rows.join(u','),
                         QuoteIdentifier(RecnoColumn)),
                params);
    }
}

bool TPgDriver::TableExists(const QString &table)
{
    // Every table this program makes has a lower-case name, and only those can be reached
    // through its statements; asking for that name exactly lets the server use the catalogue's
    // index instead of reading every table of every schema, which a busy server has many of.
    return QueryInt(QStringLiteral("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON "
                                   "n.oid = c.relnamespace WHERE c.relname = lower(?) AND "
                                   "n.nspname = current_schema() AND c.relkind IN ('r', 'p')"),
                    {{table, {}}})
           > 0;
}

QStringList TPgDriver::Tables()
{
    QStringList names;
    TStatementLease lease(*this, QStringLiteral(
        "SELECT tablename FROM pg_tables WHERE schemaname = current_schema() ORDER BY tablename"));
    TSqlStatement &statement = *lease;
    statement.Exec();
    while (statement.Next())
        names << statement.NaturalValue(0).toString();
    return names;
}

namespace {

// A column as the catalogue describes it: its type's name and modifier.
TFieldDef CatalogueField(const QString &name, const QString &type, int modifier)
{
    TFieldDef def;
    def.Name = name;
    if (type == u"varchar" || type == u"bpchar") {
        def.Kind = TFieldKind::Char;
        def.Length = modifier > 4 ? modifier - 4 : 0;
    } else if (type == u"numeric") {
        def.Kind = TFieldKind::Numeric;
        if (modifier > 4) {
            def.Length = ((modifier - 4) >> 16) & 0xffff;
            def.Decimals = (modifier - 4) & 0xffff;
        }
    } else if (type == u"date") {
        def.Kind = TFieldKind::Date;
    } else if (type == u"timestamp") {
        def.Kind = TFieldKind::DateTime;
    } else if (type == u"text") {
        def.Kind = TFieldKind::Memo;
    } else if (type == u"qm_image") {
        def.Kind = TFieldKind::Image;
    } else if (type == u"bool") {
        def.Kind = TFieldKind::Logical;
    } else if (type == u"int4" || type == u"int8" || type == u"int2") {
        def.Kind = TFieldKind::Integer;
    } else {
        def.Kind = TFieldKind::Binary;
    }
    return def;
}

} // namespace

TFieldDefs TPgDriver::Columns(const QString &table)
{
    TFieldDefs defs;
    // Leased, so every read of a connection reuses one prepared statement and the server
    // soon plans it once for all; the table is found first on its own, which leaves the
    // planner a join of three catalogues instead of five.
    TStatementLease lease(*this, QStringLiteral(
        "SELECT a.attname, t.typname, a.atttypmod FROM pg_attribute a "
        "JOIN pg_type t ON t.oid = a.atttypid "
        "WHERE a.attrelid = (SELECT c.oid FROM pg_class c JOIN pg_namespace n ON "
        "n.oid = c.relnamespace WHERE n.nspname = current_schema() AND c.relname = ?) "
        "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"));
    TSqlStatement &statement = *lease;
    statement.Bind({{table, {}}});
    statement.Exec();
    while (statement.Next())
        defs << CatalogueField(statement.NaturalValue(0).toString(),
                               statement.NaturalValue(1).toString(), int(statement.Int64(2)));
    return defs;
}

QHash<QString, TFieldDefs> TPgDriver::AllColumns()
{
    QHash<QString, TFieldDefs> columns;
    TStatementLease lease(*this, QStringLiteral(
        "SELECT c.relname, a.attname, t.typname, a.atttypmod FROM pg_class c "
        "JOIN pg_namespace n ON n.oid = c.relnamespace "
        "JOIN pg_attribute a ON a.attrelid = c.oid "
        "JOIN pg_type t ON t.oid = a.atttypid "
        "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p') "
        "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY c.relname, a.attnum"));
    TSqlStatement &statement = *lease;
    statement.Exec();
    while (statement.Next())
        columns[statement.NaturalValue(0).toString()]
            << CatalogueField(statement.NaturalValue(1).toString(),
                              statement.NaturalValue(2).toString(), int(statement.Int64(3)));
    return columns;
}

std::optional<TFieldDef> TPgDriver::OriginField(Oid table, int column)
{
    const auto key = qMakePair(table, column);
    auto it = m_origins.find(key);
    if (it != m_origins.end())
        return *it;
    std::optional<TFieldDef> found;
    TStatementLease lease(*this, QStringLiteral(
        "SELECT c.relname, a.attname FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
        "WHERE a.attrelid = ?::oid AND a.attnum = ?"));
    TSqlStatement &statement = *lease;
    QString tableName;
    QString columnName;
    statement.Bind({{qint64(table), {}}, {column, {}}});
    statement.Exec();
    if (statement.Next()) {
        tableName = statement.NaturalValue(0).toString();
        columnName = statement.NaturalValue(1).toString();
    }
    if (!tableName.isEmpty())
        for (const TFieldDef &def : CachedColumns(tableName))
            if (def.Name == columnName)
                found = def;
    m_origins.insert(key, found);
    return found;
}

void TPgDriver::RenameTable(const QString &from, const QString &to)
{
    ExecSimple(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(QuoteTable(from), QuoteTable(to)));
    ForgetColumns(from);
    ForgetColumns(to);
    m_origins.clear();
    // A plan prepared for the old table refuses to run on the new one (its
    // result types differ), though the text that names it is the same. Only a
    // text that names either table can be such a plan: the others are kept, as
    // each one dropped costs a round trip now and another to prepare it again.
    for (auto it = m_statements.begin(); it != m_statements.end();) {
        if (static_cast<TPgStatement *>(it->second.get())->InUse
            || (!it->first.contains(from, Qt::CaseInsensitive)
                && !it->first.contains(to, Qt::CaseInsensitive)))
            ++it;
        else
            it = m_statements.erase(it);
    }
}

void TPgDriver::RenameIndex(const QString &from, const QString &to, const QString &,
                            const QString &)
{
    // A work table's tags may not have their indexes yet: they are built under the new name.
    ExecSimple(QStringLiteral("ALTER INDEX IF EXISTS %1 RENAME TO %2")
                   .arg(QuoteIdentifier(from), QuoteIdentifier(to)));
}

void TPgDriver::Vacuum(const QString &table)
{
    ExecSimple(QStringLiteral("VACUUM FULL %1").arg(QuoteTable(table)));
}

void TPgDriver::RefreshStatistics(const QString &table)
{
    ExecSimple(QStringLiteral("ANALYZE %1").arg(QuoteTable(table)));
}

void TPgDriver::Begin()
{
    ExecSimple(QStringLiteral("BEGIN"));
}

void TPgDriver::Commit()
{
    // The server answers COMMIT of a failed transaction by rolling it back;
    // that is no success to report.
    if (TransactionFailed()) {
        Rollback();
        throw EDatabaseError(QStringLiteral(
            "Nothing of the transaction was saved: a statement in it failed"));
    }
    EndTransaction(QStringLiteral("COMMIT"));
}

void TPgDriver::Rollback()
{
    EndTransaction(QStringLiteral("ROLLBACK"));
}

void TPgDriver::EndTransaction(const QString &sql)
{
    try {
        ExecSimple(sql);
    } catch (...) {
        ReleaseDeferredLocks();
        throw;
    }
    ReleaseDeferredLocks();
}

bool TPgDriver::TransactionFailed() const
{
    return PQtransactionStatus(m_conn) == PQTRANS_INERROR;
}

void TPgDriver::Unlock(const char *function, qint32 space, qint64 key)
{
    // A failed transaction refuses every statement until it ends; the lock is
    // let go as soon as it can be, never kept for the rest of the session.
    if (TransactionFailed()) {
        m_deferredUnlocks.append({QByteArray(function), space, key});
        return;
    }
    TryAdvisory(function, space, key);
}

void TPgDriver::ReleaseDeferredLocks()
{
    if (TransactionFailed())
        return;
    const auto pending = std::exchange(m_deferredUnlocks, {});
    for (const TDeferredUnlock &unlock : pending) {
        try {
            TryAdvisory(unlock.Function.constData(), unlock.Space, unlock.Key);
        } catch (const EDatabaseError &) {
            // The session is gone, and its locks with it.
        }
    }
}

qint32 TPgDriver::LockSpace(const QString &table) const
{
    // A stable number per schema and table: advisory locks are keyed by numbers.
    const QByteArray name = (m_params.Schema.toLower() + u'.' + table.toLower()).toUtf8();
    quint32 hash = 2166136261u;
    for (const char c : name) {
        hash ^= quint8(c);
        hash *= 16777619u;
    }
    return qint32(hash & 0x7fffffff);
}

bool TPgDriver::TryAdvisory(const char *function, qint32 space, qint64 key)
{
    if (key < 0 || key > 0x7fffffff)
        throw EDatabaseError(QStringLiteral("Record number %1 cannot be locked").arg(key));
    if (!m_deferredUnlocks.isEmpty())
        ReleaseDeferredLocks();
    return QueryInt(QStringLiteral("SELECT CASE WHEN %1(?::int4, ?::int4) THEN 1 ELSE 0 END")
                        .arg(QString::fromLatin1(function)),
                    {{space, {}}, {key, {}}})
           == 1;
}

bool TPgDriver::TryLockTable(const QString &table, bool exclusive)
{
    return TryAdvisory(exclusive ? "pg_try_advisory_lock" : "pg_try_advisory_lock_shared",
                       LockSpace(table), 0);
}

std::optional<bool> TPgDriver::TryLockTableReading(const QString &table, bool exclusive,
                                                   const QString &select, const TSqlParams &params,
                                                   qint64 &value)
{
    if (!m_deferredUnlocks.isEmpty())
        ReleaseDeferredLocks();
    // The output columns are computed in order: the lock is taken before the
    // query's value is read.
    TSqlParams all{{LockSpace(table), {}}, {0, {}}};
    all += params;
    TStatementLease lease(*this, QStringLiteral("SELECT CASE WHEN %1(?::int4, ?::int4) THEN 1 ELSE 0 END, (%2)")
                                     .arg(QLatin1String(exclusive ? "pg_try_advisory_lock"
                                                                  : "pg_try_advisory_lock_shared"),
                                          select));
    lease->Bind(all);
    lease->Exec();
    if (!lease->Next())
        return false;
    value = lease->IsNull(1) ? 0 : lease->Int64(1);
    return lease->Int64(0) == 1;
}

void TPgDriver::UnlockTable(const QString &table, bool exclusive)
{
    Unlock(exclusive ? "pg_advisory_unlock" : "pg_advisory_unlock_shared", LockSpace(table), 0);
}

bool TPgDriver::TryLockRecord(const QString &table, qint64 recno)
{
    if (recno < 1)
        return false;
    if (recno > 0x7fffffff)
        throw EDatabaseError(QStringLiteral("Record number %1 cannot be locked").arg(recno));
    const qint32 space = LockSpace(table);
    if (const auto held = m_heldRecords.find({space, recno}); held != m_heldRecords.end()) {
        ++*held;
        return true;
    }
    if (!m_deferredUnlocks.isEmpty())
        ReleaseDeferredLocks();
    m_refusedRecno = 0;
    // A refusal reads its holder in the same statement, for the message that
    // follows: by then the holder may have let go. One that let go between the
    // two leaves no name, and the record is tried again.
    TStatementLease lease(*this, QStringLiteral("SELECT CASE WHEN pg_try_advisory_lock(?::int4, "
                                                "?::int4) THEN NULL ELSE coalesce((%1), '') END")
                                     .arg(HolderSql()));
    constexpr int Attempts = 20;
    for (int attempt = 1;; ++attempt) {
        lease->Bind({{qint64(space), {}}, {recno, {}}, {qint64(space), {}}, {recno, {}}});
        lease->Exec();
        if (lease->Next() && lease->IsNull(0)) {
            m_heldRecords[{space, recno}] = 1;
            return true;
        }
        const QString holder = lease->NaturalValue(0).toString();
        if (!holder.isEmpty() || attempt == Attempts) {
            m_refusedTable = table;
            m_refusedRecno = recno;
            m_refusedHolder = holder;
            return false;
        }
    }
}

void TPgDriver::UnlockRecord(const QString &table, qint64 recno)
{
    const qint32 space = LockSpace(table);
    const auto held = m_heldRecords.find({space, recno});
    if (held == m_heldRecords.end())
        return;
    if (--*held > 0)
        return;
    m_heldRecords.erase(held);
    Unlock("pg_advisory_unlock", space, recno);
}

namespace {

// A list of record numbers as one array value, so a statement takes any number of them.
QString RecnoArray(const QList<qint64> &recnos)
{
    QStringList numbers;
    numbers.reserve(recnos.size());
    for (const qint64 recno : recnos)
        numbers << QString::number(recno);
    return u'{' + numbers.join(u',') + u'}';
}

} // namespace

qint64 TPgDriver::TryLockRecords(const QString &table, const QList<qint64> &recnos)
{
    const bool lockable = std::all_of(recnos.cbegin(), recnos.cend(), [](qint64 recno) {
        return recno >= 1 && recno <= 0x7fffffff;
    });
    if (recnos.size() < 2 || !lockable)
        return TSqlDriver::TryLockRecords(table, recnos);
    // Rows the session holds already are counted, not taken again on the server; the rest
    // in one round trip. A refusal gives back what it took and goes one by one, which reads
    // the holder's name (and tries again when the holder let go meanwhile).
    const qint32 space = LockSpace(table);
    QList<qint64> fresh;
    for (const qint64 recno : recnos)
        if (!m_heldRecords.contains({space, recno}))
            fresh << recno;
    if (!m_deferredUnlocks.isEmpty())
        ReleaseDeferredLocks();
    QList<qint64> taken;
    if (!fresh.isEmpty()) {
        TStatementLease lease(*this, QStringLiteral("SELECT r FROM unnest(?::int4[]) AS l(r) "
                                                    "WHERE pg_try_advisory_lock(?::int4, r)"));
        lease->Bind({{RecnoArray(fresh), {}}, {qint64(space), {}}});
        lease->Exec();
        while (lease->Next())
            taken << lease->Int64(0);
    }
    if (taken.size() != fresh.size()) {
        if (!taken.isEmpty())
            UnlockOnServer(space, taken);
        return TSqlDriver::TryLockRecords(table, recnos);
    }
    for (const qint64 recno : recnos)
        ++m_heldRecords[{space, recno}];
    return 0;
}

void TPgDriver::UnlockRecords(const QString &table, const QList<qint64> &recnos)
{
    if (recnos.size() < 2 || TransactionFailed()) {
        TSqlDriver::UnlockRecords(table, recnos);
        return;
    }
    // Let go on the server only of the rows no other cursor of the session still holds.
    const qint32 space = LockSpace(table);
    QList<qint64> released;
    for (const qint64 recno : recnos) {
        const auto held = m_heldRecords.find({space, recno});
        if (held == m_heldRecords.end() || --*held > 0)
            continue;
        m_heldRecords.erase(held);
        released << recno;
    }
    if (released.isEmpty())
        return;
    if (!m_deferredUnlocks.isEmpty())
        ReleaseDeferredLocks();
    UnlockOnServer(space, released);
}

void TPgDriver::UnlockOnServer(qint32 space, const QList<qint64> &recnos)
{
    Execute(QStringLiteral("SELECT count(pg_advisory_unlock(?::int4, r)) FROM unnest(?::int4[]) AS l(r)"),
            {{qint64(space), {}}, {RecnoArray(recnos), {}}});
}

QString TPgDriver::LockHolder(const QString &table, qint64 recno)
{
    if (recno > 0 && recno == m_refusedRecno && table == m_refusedTable) {
        m_refusedRecno = 0;
        return std::exchange(m_refusedHolder, {});
    }
    return ReadLockHolder(table, recno);
}

QString TPgDriver::ReadLockHolder(const QString &table, qint64 recno)
{
    TStatementLease lease(*this, HolderSql());
    TSqlStatement &statement = *lease;
    QString holder;
    statement.Bind({{qint64(LockSpace(table)), {}}, {recno, {}}});
    statement.Exec();
    if (statement.Next())
        holder = statement.NaturalValue(0).toString();
    return holder;
}

void TPgDriver::SetHolder(const QString &holder)
{
    m_params.Holder = holder;
    QueryInt(QStringLiteral("SELECT length(set_config('application_name', ?, false))"),
             {{holder.left(63), {}}});
    Execute(QStringLiteral("INSERT INTO %1 (\"PID\", \"HOLDER\") VALUES (pg_backend_pid(), ?) "
                           "ON CONFLICT (\"PID\") DO UPDATE SET \"HOLDER\" = EXCLUDED.\"HOLDER\"")
                .arg(QuoteIdentifier(HoldersTable)),
            {{holder, {}}});
}

void TPgDriver::ChangeKey(const QByteArray &)
{
    throw EDatabaseError(QStringLiteral(
        "Encryption of stored data is a setting of the database server in client/server mode"));
}
