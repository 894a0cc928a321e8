/*
 * Turns the rows of a prepared statement into exact values and field definitions, and reads them
 * in batches. TQueryRowReader describes the columns once and then converts row after row;
 * TQueryCursor prepares the text, runs it and appends each converted batch to m_rows. Two ways of
 * reading sit behind FetchMore: a leased statement that is stepped (SQLite) or FETCH statements on
 * a declared server cursor (PostgreSQL). Describe has to come before the first Row, and the
 * prepared statement has to outlive the reader, which keeps a reference to it.
 */
#include "data/engine/querycursor.h"

#include "data/engine/database.h"
#include "data/engine/decimal.h"
#include "data/engine/errors.h"
#include "data/engine/querystatement.h"
#include "data/engine/sqldriver.h"

#include <atomic>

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
        // The scale is taken from the text itself, so "2.50" is parsed with 2 decimals and "3"
        // with none; longer fractions are held to MaxScale.
        const qsizetype point = text.indexOf(u'.');
        const int digits = point < 0 ? 0 : int(text.size() - point - 1);
        if (auto parsed = TDecimal::Parse(text, qMin(digits, TDecimal::MaxScale)))
            return QVariant::fromValue(*parsed);
        throw EDatabaseError(QStringLiteral("An average came back as \"%1\"").arg(text));
    }
    // SQLite turns an integer calculation that overflows 64 bits into a floating-point value, so
    // any type but LongLong means that the units are no longer exact.
    if (raw.typeId() != QMetaType::LongLong)
        throw EDatabaseError(QStringLiteral("An amount in column %1 of the result is past the range "
                                            "the data can hold exactly")
                                 .arg(statement.ColumnName(column)));
    if (type.Kind == TQueryColumnType::Integer)
        return raw;
    // The raw integer counts units of the scale: 1250 at scale 2 is 12.50. A scale beyond MaxScale
    // is brought down to it, rounding half to even.
    const int scale = type.Scale;
    if (scale <= TDecimal::MaxScale)
        return QVariant::fromValue(TDecimal(raw.toLongLong(), scale));
    return QVariant::fromValue(TDecimal(DivRoundHalfEven(raw.toLongLong(), Pow10(scale - TDecimal::MaxScale)),
                                        TDecimal::MaxScale));
}

// The kind a computed column takes from its first value.
void SettleKind(TFieldDef &def, const QVariant &value)
{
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

} // namespace

TQueryRowReader::TQueryRowReader(const TQueryStatement &prepared) : m_prepared(prepared) {}

void TQueryRowReader::Describe(TSqlStatement &statement)
{
    m_defs.clear();
    m_origins.clear();
    const int columns = statement.ColumnCount();
    for (int c = 0; c < columns; ++c) {
        m_origins << statement.OriginField(c);
        TFieldDef def = m_origins.back().value_or(TFieldDef{});
        // The origin gives kind, length and decimals, but the name comes from the result, so an
        // alias in the query is what callers look the column up by.
        def.Name = statement.ColumnName(c);
        if (!m_origins.back())
            def.Kind = TFieldKind::Memo; // settled by the first value
        m_defs << def;
    }
    m_settled.assign(size_t(qMax(columns, 0)), false);
    for (int c = 0; c < columns; ++c)
        m_settled[c] = m_origins[c].has_value();
}

QVariantList TQueryRowReader::Row(TSqlStatement &statement)
{
    const int columns = int(m_defs.size());
    QVariantList row;
    row.reserve(columns);
    for (int c = 0; c < columns; ++c) {
        if (m_origins[c]) {
            row << statement.Value(c, *m_origins[c]);
            continue;
        }
        // Columns is empty when the statement reader could not type the result or the engine is
        // PostgreSQL; the value is then taken as the driver gives it.
        QVariant value = c < m_prepared.Columns.size()
                             ? ComputedValue(statement, c, m_prepared.Columns[c])
                             : statement.NaturalValue(c);
        if (value.typeId() == QMetaType::Double)
            value = QVariant::fromValue(TDecimal::FromDouble(value.toDouble(), 4));
        // A NULL leaves the kind open, so the first row with a real value decides it; a column
        // without any stays Memo.
        if (!m_settled[c] && value.isValid()) {
            m_settled[c] = true;
            SettleKind(m_defs[c], value);
        }
        row << value;
    }
    return row;
}

namespace {

// Whether a cursor declared on the server still stands: a transaction that ended or failed
// has taken its cursors with it.
bool DeclaredCursorStands(bool declared, TDatabase *db)
{
    return declared && db && db->InTransaction() && !db->Driver().TransactionFailed();
}

QString NextCursorName()
{
    // Atomic, so that cursors made on different threads of the process still get different names.
    static std::atomic<int> next{0};
    return QStringLiteral("quil_rows_%1").arg(++next);
}

} // namespace

TQueryCursor::TQueryCursor(TDatabase *database) : m_db(database), m_cursorName(NextCursorName()) {}

TQueryCursor::~TQueryCursor()
{
    Close();
}

void TQueryCursor::Open(const QString &sql, int firstRows)
{
    Close();
    if (!m_db)
        throw EDatabaseError(QStringLiteral("Query has no database"));
    // No values are passed, so a text with placeholders is refused here. The statement lives on
    // the heap because the reader keeps a reference to it for as long as batches are read.
    m_prepared = std::make_unique<TQueryStatement>(PrepareQueryStatement(*m_db, sql, {}, {}));
    if (m_check) {
        try {
            // Only the text is replaced: the parameters and column types stay those of the text
            // before the check, so the answer has to keep the same columns in the same order.
            m_prepared->Sql = m_check(m_prepared->Sql);
        } catch (...) {
            Close();
            throw;
        }
    }
    m_reader = std::make_unique<TQueryRowReader>(*m_prepared);
    // Has to be cleared before the first batch, since reading that batch may already reach the end
    // and set it again.
    m_atEnd = false;
    try {
        if (m_db->IsPostgres()) {
            // Only a query can stand in a cursor; the server refuses anything else.
            m_db->Driver().Execute(QStringLiteral("DECLARE %1 NO SCROLL CURSOR FOR ").arg(m_cursorName)
                                       + m_prepared->Sql,
                                   m_prepared->Params);
            m_serverCursor = true;
            ReadFromServerCursor(qMax(firstRows, 1));
        } else {
            m_lease = std::make_unique<TStatementLease>(m_db->Driver(), m_prepared->Sql);
            TSqlStatement &statement = **m_lease;
            statement.Bind(m_prepared->Params);
            statement.Exec();
            m_reader->Describe(statement);
            ReadFromStatement(qMax(firstRows, 1));
        }
    } catch (...) {
        Close();
        throw;
    }
    m_active = true;
    m_row = m_rows.isEmpty() ? -1 : 0;
}

int TQueryCursor::FetchMore(int count)
{
    if (!m_active || m_atEnd || count <= 0)
        return 0;
    try {
        return m_serverCursor ? ReadFromServerCursor(count) : ReadFromStatement(count);
    } catch (...) {
        // Rows converted before the error stay in m_rows; m_atEnd makes later calls answer 0
        // instead of stepping a failed statement.
        EndReading();
        throw;
    }
}

int TQueryCursor::ReadFromStatement(int count)
{
    TSqlStatement &statement = **m_lease;
    int read = 0;
    while (read < count) {
        // The end is noticed only when a step finds no row: if the result has exactly count rows,
        // AtEnd stays false until the next call answers 0.
        if (!statement.Next()) {
            EndReading();
            break;
        }
        m_rows << m_reader->Row(statement);
        ++read;
    }
    m_defs = m_reader->Defs();
    return read;
}

int TQueryCursor::ReadFromServerCursor(int count)
{
    TStatementLease lease(m_db->Driver(),
                          QStringLiteral("FETCH FORWARD %1 FROM %2").arg(count).arg(m_cursorName));
    TSqlStatement &statement = *lease;
    statement.Bind({});
    statement.Exec();
    // Each batch is a new FETCH statement, but the columns are described once; describing them
    // again would forget the kinds that earlier values settled.
    if (m_reader->Defs().isEmpty())
        m_reader->Describe(statement);
    int read = 0;
    while (statement.Next()) {
        m_rows << m_reader->Row(statement);
        ++read;
    }
    // A short batch proves the end. With 100 rows read 50 at a time, the second batch is full, so
    // it takes a third, empty one to find it.
    if (read < count)
        EndReading();
    m_defs = m_reader->Defs();
    return read;
}

void TQueryCursor::EndReading()
{
    m_atEnd = true;
    // SQLite: the finished statement ends its read at once.
    m_lease.reset();
}

void TQueryCursor::StopReading()
{
    // A failed transaction has ended its cursors already: a CLOSE there would only fail again.
    const bool declared = DeclaredCursorStands(m_serverCursor, m_db);
    // Cleared before CLOSE is sent, so that an error from it, which is passed on here, does not
    // make a later Close send it again.
    m_serverCursor = false;
    EndReading();
    if (declared)
        m_db->Driver().Execute(QStringLiteral("CLOSE ") + m_cursorName);
}

void TQueryCursor::Adopt(TFieldDefs defs, QList<QVariantList> rows)
{
    Close();
    m_defs = std::move(defs);
    m_rows = std::move(rows);
    m_active = true;
    m_row = m_rows.isEmpty() ? -1 : 0;
}

void TQueryCursor::Close()
{
    m_lease.reset();
    // A failed transaction has ended its cursors already (a cancelled query's among them): a
    // CLOSE there would only fail again, into the server's log.
    if (DeclaredCursorStands(m_serverCursor, m_db)) {
        try {
            m_db->Driver().Execute(QStringLiteral("CLOSE ") + m_cursorName);
        } catch (const EDatabaseError &) {
            // Ended with the connection.
        }
    }
    m_serverCursor = false;
    m_active = false;
    m_atEnd = true;
    m_defs.clear();
    m_rows.clear();
    m_row = -1;
    // The reader refers to the prepared statement, so it goes first.
    m_reader.reset();
    m_prepared.reset();
}

bool TQueryCursor::GotoRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return false;
    m_row = row;
    return true;
}

TField TQueryCursor::Fields(int index)
{
    if (index < 0 || index >= m_defs.size())
        throw EDatabaseError(QStringLiteral("Field number %1 out of range in query").arg(index));
    return TField(this, index);
}

QVariant TQueryCursor::FieldValue(int index) const
{
    if (m_row < 0 || m_row >= m_rows.size() || index < 0 || index >= m_defs.size())
        return {};
    return m_rows[m_row][index];
}

void TQueryCursor::SetFieldValue(int, const QVariant &)
{
    throw EDatabaseError(QStringLiteral("Query results are read-only"));
}
