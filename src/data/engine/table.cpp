/*
 * Keeps a cursor over one SQL table: a current record, an order given by a tag's key column, a
 * temporary key table or the record number, and optional filter, range and link conditions.
 * Configure turns the settings into SQL pieces, BaseCondition adds the bounds, and FetchOne reads
 * windows of rows from which SetCurrent takes the record. Edits start with Edit or Insert, collect
 * in m_values and reach the database in Post, while bulk work goes through WriteRows; both write
 * the tags' key columns along with the fields. The state, Inactive, Browse, Edit or Insert,
 * decides which calls are accepted.
 */
#include "data/engine/table.h"

#include "data/engine/errors.h"
#include "data/engine/filterexpression.h"
#include "data/engine/keyexpression.h"
#include "data/engine/writtenrows.h"

#include <QMutex>
#include <QRegularExpression>

#include <algorithm>
#include <utility>

namespace {

// Windows start small and double as a walk goes on. First reads 8 rows, one current and 7 kept
// ahead; when those are used up, Step asks for 16, then 32, 64, 128 and at last 256 at a time. A
// look at one screen stays cheap and a long walk costs few statements.
constexpr int FirstWindow = 8;
constexpr int MaxWindow = 256;
// The first window of a read through the filter's index: a screen of rows and more.
constexpr int IndexedWindow = 64;
// Rows written by one INSERT of many rows.
constexpr int RowsPerInsert = 200;
// The values of one batched insert stay well inside the server's limit of 65535.
constexpr qsizetype BatchParams = 20000;
// Rows PostBatched keeps for an engine that takes them in one stream, which has no limit of
// values: each batch costs round trips of its own (its record numbers, the stream).
constexpr int StreamRows = 2000;
// Whichever of the two limits is met first ends a batch. With 150 values a row, 200000 values are
// reached at row 1334, before the 2000 rows are.
constexpr qsizetype StreamValues = 200000;
// Parameters travel as a value and a field definition, which tells the driver how to bind them.
// Keys and record numbers are not among the table's described fields, so these two definitions
// serve for them.
const TFieldDef KeyParamDef{QStringLiteral("_K"), TFieldKind::Binary};
const TFieldDef RecnoParamDef{QStringLiteral("_RECNO"), TFieldKind::Integer};

QString Quote(const QString &name)
{
    return TSqlDriver::QuoteIdentifier(name);
}

// The exclusive upper end of the keys that start with the given one. Without a value there is no
// such end, and callers then leave the upper condition out instead of binding something.
std::optional<QByteArray> PrefixSuccessor(const QByteArray &key)
{
    return TKeyExpression::PrefixSuccessor(key);
}

bool UsesRecno(const TKeyExpression &expression)
{
    return expression.UsesRecno();
}

// A tag whose key holds the record number is written once the row has its number.
bool TagsUseRecno(const QList<TTagInfo> &tags)
{
    return std::any_of(tags.cbegin(), tags.cend(),
                       [](const TTagInfo &tag) { return UsesRecno(*tag.Expression); });
}

// Temporary tags' table names, each one live on one connection at most: a name whose table
// was dropped is handed out again, so that a tag's statements keep their text from one tag
// to the next and a connection's prepared statements do not grow with every tag a program
// that runs all day makes.
struct TTemporaryNames
{
    QMutex Lock;
    int Made = 0;
    QHash<QString, QStringList> Free; // by the SQL name of the tag's table
};

// One set of names for the process, so tables on different connections and threads draw from it.
// Both functions below take Lock before they touch Made or Free.
TTemporaryNames &TemporaryNames()
{
    static TTemporaryNames names;
    return names;
}

// The name given back last is used first. Otherwise a new one is made from a counter shared by all
// tables: with nothing free, two tags on BILLS get _qm_tmp1_BILLS and _qm_tmp2_BILLS, so two live
// tags do not share a name.
QString TakeTemporaryName(const QString &table)
{
    TTemporaryNames &names = TemporaryNames();
    const QMutexLocker locker(&names.Lock);
    QStringList &free = names.Free[table];
    if (!free.isEmpty())
        return free.takeLast();
    return QStringLiteral("_qm_tmp%1_%2").arg(++names.Made).arg(table);
}

// Call it after the table was dropped, since the name may be taken by another cursor at once.
// Inside a transaction the name is simply given up, and the next tag gets a fresh one.
void GiveBackTemporaryName(const TDatabase &db, const QString &table, const QString &name)
{
    // A drop inside a transaction comes back with its rollback, table and all.
    if (db.InTransaction())
        return;
    TTemporaryNames &names = TemporaryNames();
    const QMutexLocker locker(&names.Lock);
    names.Free[table].append(name);
}

// Shared by every table in the process. Configure reads it when it prepares a filter and Locate at
// each search, so switching it leaves the results alone and changes how they are found.
bool IndexSearchesOn = true;

// Above this many rows in a tag's key range a search walks the cursor's order
// instead of reading the range and sorting it: so many rows are seldom far apart.
constexpr int RangeRowsCap = 20000;

struct TServingTag
{
    int Tag = -1;
    TKeyExpression::TKeyRange Range;
};

// The tag whose key range holds the rows meeting the bounds most narrowly:
// the most key parts fixed, then the cursor's own order.
std::optional<TServingTag> ServingTag(const TTableInfo &info,
                                      const QList<TKeyExpression::TFieldBound> &bounds,
                                      int preferred)
{
    std::optional<TServingTag> best;
    if (bounds.isEmpty())
        return best;
    for (int t = 0; t < info.Tags.size(); ++t) {
        const std::optional<TKeyExpression::TKeyRange> range =
            info.Tags[t].Expression->RangeFor(bounds);
        if (!range)
            continue;
        // More fixed key parts win; at equal parts the preferred tag replaces an earlier one, and
        // otherwise the first found stays. With parts 1, 2 and 2 for tags 0, 1 and 2 and tag 2
        // preferred, the choice goes from 0 to 1 to 2; with no tag preferred it stays at 1.
        if (!best || range->Parts > best->Range.Parts
            || (range->Parts == best->Range.Parts && t == preferred))
            best = TServingTag{t, *range};
    }
    return best;
}

// The tag's column between the range's ends, each column name after "%1".
QString RangeCondition(const TTagInfo &tag, const TKeyExpression::TKeyRange &range,
                       TSqlParams &params)
{
    // The placeholder stays in the returned text: the caller fills it with "m." for the aliased
    // table, or with nothing where the table stands alone in its FROM. One arg() call fills both
    // ends of the range.
    const QString column = QStringLiteral("%1") + Quote(tag.Column);
    // An exact range is one key, so equality does. Otherwise the low end is included and the high
    // end is not, and an empty low end is left out because every key is at or above it. Values are
    // appended in the order of their question marks, which the statements built from this text
    // rely on.
    if (range.Exact) {
        params.append({range.Low, KeyParamDef});
        return column + QStringLiteral(" = ?");
    }
    QStringList parts;
    if (!range.Low.isEmpty()) {
        parts << column + QStringLiteral(" >= ?");
        params.append({range.Low, KeyParamDef});
    }
    if (range.High) {
        parts << column + QStringLiteral(" < ?");
        params.append({*range.High, KeyParamDef});
    }
    // A condition that holds for every row, so that callers can go on with AND without asking
    // whether there was a range.
    return parts.isEmpty() ? QStringLiteral("1 = 1") : parts.join(QStringLiteral(" AND "));
}

QString TagIndexName(const TTableInfo &info, const TTagInfo &tag)
{
    return info.Name + u'$' + tag.Column.mid(KeyColumnPrefix.size());
}

// Counts the rows meeting the condition, stopping at cap: a count that only has to
// say "at least this many" reads no further.
QString CappedCountSql(const QString &from, const QString &condition, int cap)
{
    // A result equal to cap means "cap or more", so callers have to test for less than cap before
    // they take the number as a count.
    return QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 WHERE %2 LIMIT %3) c")
        .arg(from, condition)
        .arg(cap);
}

// Rows in the tag's range, counted up to the cap from its index alone.
qint64 RowsInRange(TSqlDriver &driver, const TTableInfo &info, const TTagInfo &tag,
                   const TKeyExpression::TKeyRange &range)
{
    // The table has no alias in this count, hence the empty prefix in front of the column.
    TSqlParams params;
    const QString condition = RangeCondition(tag, range, params).arg(QString());
    return driver.QueryInt(CappedCountSql(Quote(info.Name), condition, RangeRowsCap), params);
}

// Each row has a number of its own: the highest bounds how many rows the table holds.
qint64 HighestRecno(TSqlDriver &driver, const QString &table)
{
    // An empty table has no maximum, and COALESCE makes that 0 instead of NULL. Deleted rows leave
    // gaps, so the number can lie far above the real count and serves as an upper bound.
    return driver.QueryInt(QStringLiteral("SELECT COALESCE(max(%1), 0) FROM %2")
                               .arg(Quote(RecnoColumn), Quote(table)));
}

// A text field against a text as Locate compares them: the text's trailing blanks cut off
// (a Char field stores none), the ASCII letters folded with CaseInsensitive as both engines
// fold them, and with PartialKey only the text's length of the value compared. text is left
// as compared; its value is appended to params.
QString TextMatch(const QString &column, const TFieldDef &def, QString &text,
                  TLocateOptions options, TSqlParams &params)
{
    // A worked case: "Smith  " against a Char field NAME with both options loses its blanks,
    // becomes SMITH, and gives substr(upper(COALESCE(m."NAME", '')), 1, 5) = ? with SMITH as the
    // value. Callers pass a copy of the text, because it is changed here and the changed form is
    // what the key bounds need as well.
    if (def.Kind == TFieldKind::Char) {
        while (text.endsWith(u' '))
            text.chop(1);
    }
    // A field without a value counts as empty text here, so that looking for an empty text finds
    // it; a bare comparison with NULL would match nothing.
    QString lhs = QStringLiteral("COALESCE(%1, '')").arg(column);
    if (options.testFlag(TLocateOption::CaseInsensitive)) {
        lhs = QStringLiteral("upper(%1)").arg(lhs);
        text = text.toUpper();
    }
    // An empty text is compared whole even with PartialKey. It then finds the rows whose field is
    // empty, where a comparison over zero characters would accept every row.
    if (options.testFlag(TLocateOption::PartialKey) && !text.isEmpty())
        lhs = QStringLiteral("substr(%1, 1, %2)").arg(lhs).arg(text.size());
    params.append({text, {def.Name, TFieldKind::Memo}});
    return QStringLiteral("%1 = ?").arg(lhs);
}

// Whether a write needs a transaction level of its own: one of several statements to be
// whole, and one statement inside a caller's transaction so that its failure undoes only
// itself, where the engine would not.
bool WriteNeedsLevel(TDatabase &db, bool severalStatements)
{
    // SQLite backs a statement refused by a constraint out alone; the errors that end its
    // whole transaction (a full disk, say) end it whatever savepoints it holds. On
    // PostgreSQL a failed statement aborts the transaction until it is rolled back.
    const bool statementUndoesItself = !db.IsPostgres();
    // Four cases: several statements need a level on either engine; one statement outside a
    // transaction needs none; inside one it needs a savepoint on PostgreSQL and none on SQLite.
    return severalStatements || (db.InTransaction() && !statementUndoesItself);
}

} // namespace

// An open table keeps the plan Configure made for its filter until it is configured again; Locate
// follows the switch from its next call on.
void TTable::SetIndexSearches(bool on)
{
    IndexSearchesOn = on;
}

// ---------------------------------------------------------------------------
// TTable: settings

TTable::TTable(TDatabase *database, QObject *parent) : QObject(parent), m_db(database) {}

TTable::~TTable()
{
    // A window's tables are its children and go after its own destructor has run: a handler
    // or a listener (a view's model, a field binder, and whatever follows them) would reach a
    // window no longer whole. A table being destroyed tells nobody, its destroyed() included,
    // and nobody can stop it: it still gives up its edit, its locks and its temporary indexes.
    // QObject sends destroyed() even with signals blocked, so the listeners are let go too.
    blockSignals(true);
    disconnect();
    BeforeOpen = AfterOpen = BeforeClose = AfterClose = nullptr;
    BeforeScroll = AfterScroll = nullptr;
    BeforeEdit = AfterEdit = BeforeInsert = AfterInsert = OnNewRecord = nullptr;
    BeforePost = AfterPost = BeforeCancel = AfterCancel = BeforeDelete = AfterDelete = nullptr;
    OnCalcFields = nullptr;
    OnFilterRecord = nullptr;
    AroundWrite = nullptr;
    try {
        Close();
    } catch (...) {
        // Closing in a destructor must not throw; the connection drops the locks.
    }
}

void TTable::SetDatabase(TDatabase *database)
{
    if (Active())
        throw EDatabaseError(QStringLiteral("Cannot change the database of an open table"));
    m_db = database;
}

void TTable::SetTableName(const QString &name)
{
    if (Active())
        throw EDatabaseError(QStringLiteral("Cannot change the name of an open table"));
    m_tableName = name;
}

void TTable::SetExclusive(bool on)
{
    if (Active())
        throw EDatabaseError(QStringLiteral("Cannot change the sharing of an open table"));
    m_exclusive = on;
}

void TTable::SetReadOnly(bool on)
{
    if (Active())
        throw EDatabaseError(QStringLiteral("Cannot make an open table read-only"));
    m_readOnly = on;
}

// Calculated fields stand after the stored ones in m_allDefs. An index at or above
// m_info->Fields.size() therefore means a calculated field throughout this class, and the list
// must not change while a table is open because m_values is laid out by it.
void TTable::AddCalcField(const TFieldDef &def)
{
    if (Active())
        throw EDatabaseError(QStringLiteral("Cannot add a field to an open table"));
    m_calcDefs << def;
}

void TTable::CheckActive() const
{
    if (!Active())
        throw EDatabaseError(QStringLiteral("Table %1 is not open").arg(m_tableName));
}

// Guards what would move the cursor or rebuild its order while m_values holds unposted changes.
// The operation's name goes into the message.
void TTable::CheckBrowse(const char *operation) const
{
    CheckActive();
    if (m_state != TDataSetState::Browse)
        throw EDatabaseError(QStringLiteral("Table %1 is in edit or insert mode: cannot %2")
                                 .arg(SqlName(), QString::fromLatin1(operation)));
}

void TTable::CheckWritable() const
{
    CheckActive();
    if (m_readOnly)
        throw EDatabaseError(QStringLiteral("Table %1 is read-only").arg(SqlName()));
}

// ---------------------------------------------------------------------------
// Open and close

void TTable::Open()
{
    if (Active())
        return;
    if (!m_db)
        throw EDatabaseError(QStringLiteral("Table %1 has no database").arg(m_tableName));
    if (BeforeOpen)
        BeforeOpen(*this);
    const QString name = SqlName();
    // No table info means that the sharing asked for was refused. The holder is then looked up
    // under record number 0, which stands for the table itself, as record numbers start at 1.
    m_info = m_db->OpenTableInfo(name, m_exclusive);
    if (!m_info) {
        const QString holder = m_db->Driver().LockHolder(name, 0);
        throw ERecordLocked(name, holder,
                            holder.isEmpty()
                                ? QStringLiteral("Table %1 is open on another workstation").arg(name)
                                : QStringLiteral("Table %1 is in use by %2").arg(name, holder));
    }
    // Remembers that the table info was taken, so that Close gives it back once and with the same
    // sharing.
    m_openLock = true;
    m_allDefs = m_info->Fields + m_calcDefs;
    // The state has to be Browse before First is called, because First begins with CheckBrowse,
    // which refuses an inactive table.
    m_state = TDataSetState::Browse;
    try {
        Configure();
        First();
    } catch (...) {
        // An unknown index name, a filter that does not parse or a failed read ends here. The
        // table info goes back and the table is inactive again, so a caller can correct the
        // setting and call Open once more. AfterOpen and StateChanged are not reached.
        m_state = TDataSetState::Inactive;
        m_db->CloseTableInfo(name, m_exclusive);
        m_openLock = false;
        m_info.reset();
        throw;
    }
    emit StateChanged();
    if (AfterOpen)
        AfterOpen(*this);
}

void TTable::Close()
{
    if (!Active())
        return;
    // Done while m_info is still there: Cancel puts the record back and lets go of the edit's
    // lock, and both need the open table.
    if (m_state == TDataSetState::Edit || m_state == TDataSetState::Insert)
        Cancel();
    if (BeforeClose)
        BeforeClose(*this);
    // Rows kept by PostBatched and never flushed belong to work that was given up.
    m_batch.clear();
    m_batchRecnos.clear();
    const QString name = SqlName();
    // The lock taken by LockRecord outlives moves of the cursor, so it is let go here by its own
    // number and not by that of the current record.
    if (m_heldRecno > 0)
        m_db->Driver().UnlockRecord(name, m_heldRecno);
    m_heldRecno = 0;
    for (const TTemporaryIndex &index : std::as_const(m_tempIndexes)) {
        try {
            m_db->Driver().Execute(QStringLiteral("DROP TABLE %1").arg(Quote(index.TableName)));
            GiveBackTemporaryName(*m_db, name, index.TableName);
        } catch (const EDatabaseError &) {
            // A temporary table dies with the connection anyway; its name is not used again.
        }
    }
    m_tempIndexes.clear();
    m_tempIndex = -1;
    if (m_openLock)
        m_db->CloseTableInfo(name, m_exclusive);
    m_openLock = false;
    m_state = TDataSetState::Inactive;
    m_info.reset();
    // The range ends with the opening it was set in. The index name, the filter text and the link
    // filter are kept and apply again at the next Open.
    m_filter.reset();
    m_rangeLow.reset();
    m_rangeHigh.reset();
    ClearCurrent();
    ResetBuffer();
    emit StateChanged();
    if (AfterClose)
        AfterClose(*this);
}

// Rebuilds every piece of SQL the reads are made of. In them m is the table and k a temporary
// tag's key table. It must run after any change of index name, filter or temporary tags, and it
// throws on an unknown tag or a bad filter after it has already cleared part of the old settings,
// so a caller that wants to go on has to restore the setting and call it again.
void TTable::Configure()
{
    m_tagIndex = -1;
    m_tempIndex = -1;
    m_descending = false;
    // Temporary tags are looked through first and so hide a tag of the table with the same name.
    // An empty name leaves both indexes at -1, which means the order of the record numbers.
    if (!m_indexName.trimmed().isEmpty()) {
        for (int i = 0; i < m_tempIndexes.size(); ++i)
            if (m_tempIndexes[i].Def.Name.compare(m_indexName.trimmed(), Qt::CaseInsensitive) == 0)
                m_tempIndex = i;
        if (m_tempIndex < 0) {
            m_tagIndex = m_info->TagIndex(m_indexName.trimmed());
            if (m_tagIndex < 0)
                throw EDatabaseError(QStringLiteral("Index tag %1 not found in table %2")
                                         .arg(m_indexName, SqlName()));
            m_descending = m_info->Tags[m_tagIndex].Def.Descending;
        } else {
            m_descending = m_tempIndexes[m_tempIndex].Def.Descending;
        }
    }
    m_filter.reset();
    if (m_filtered && !m_filterText.trimmed().isEmpty())
        m_filter = std::make_unique<TFilterExpression>(m_filterText, m_info->Fields);

    m_recnoSql = QStringLiteral("m.") + Quote(RecnoColumn);
    if (m_tempIndex >= 0) {
        // The join starts at the key table and takes both the key and the record number of the
        // order from k, so that the order can be read from the index on those two columns. The
        // selected record number still comes from m.
        m_fromSql = QStringLiteral("%1 k JOIN %2 m ON m.%3 = k.%3")
                        .arg(Quote(m_tempIndexes[m_tempIndex].TableName), Quote(SqlName()),
                             Quote(RecnoColumn));
        m_keySql = QStringLiteral("k.\"K\"");
        m_orderRecnoSql = QStringLiteral("k.") + Quote(RecnoColumn);
    } else {
        m_orderRecnoSql = m_recnoSql;
        m_fromSql = Quote(SqlName()) + QStringLiteral(" m");
        m_keySql = m_tagIndex >= 0 ? QStringLiteral("m.") + Quote(m_info->Tags[m_tagIndex].Column)
                                   : QString();
    }
    m_fieldsSql = m_info->FieldsSql;
    // Fixes the column numbers the readers count on: the record number in column 0, the key or
    // NULL in column 1, and field i in column i + 2. A column added in front of the fields has to
    // be followed in Fetch, ReadRecord, Materialize, DecodeAll and FieldValue.
    m_selectSql = QStringList{m_recnoSql, m_keySql.isEmpty() ? QStringLiteral("NULL") : m_keySql,
                              m_fieldsSql}
                      .join(u',');
    // The FROM without the filter's index. Reads that must see rows the filter refuses use this
    // one, and a difference between it and m_fromSql is how other methods tell that the filter
    // reads through another tag's index.
    m_plainFromSql = m_fromSql;
    m_filterRange.clear();
    m_filterRangeParams.clear();
    // With a temporary tag the FROM is already a join that starts at the key table, so the filter
    // is then left to the WHERE alone.
    if (m_filter && IndexSearchesOn && m_tempIndex < 0)
        ServeFilter();
    ResetBuffer();
}

void TTable::ServeFilter()
{
    // A filter that fixes or bounds indexed fields reads only a tag's key range:
    // in the order's own tag by seeking it, in another by reading the range
    // through its index and sorting it, when it is not too long to sort.
    QList<TKeyExpression::TFieldBound> bounds;
    // The terms are gathered into one bound a field, and the first term of each kind wins. With a
    // field at least 10 and at least 50 the low bound is 10: the range is wider than it could be,
    // but the filter's own SQL still tests every term, so the result is the same.
    for (const TFilterExpression::TTerm &term : m_filter->Terms()) {
        auto bound = std::find_if(bounds.begin(), bounds.end(), [&](const auto &b) {
            return b.Field == term.Field;
        });
        if (bound == bounds.end()) {
            bounds.append(TKeyExpression::TFieldBound());
            bound = bounds.end() - 1;
            bound->Field = term.Field;
        }
        switch (term.Kind) {
        case TFilterExpression::TTerm::TKind::Equal:
            if (!bound->HasEqual) {
                bound->HasEqual = true;
                bound->Equal = term.Value;
            }
            break;
        case TFilterExpression::TTerm::TKind::AtLeast:
            if (!bound->Low)
                bound->Low = term.Value;
            break;
        case TFilterExpression::TTerm::TKind::AtMost:
            if (!bound->High)
                bound->High = term.Value;
            break;
        }
    }
    const std::optional<TServingTag> serving = ServingTag(*m_info, bounds, m_tagIndex);
    if (!serving)
        return;
    const TTagInfo &tag = m_info->Tags[serving->Tag];
    TSqlParams params;
    const QString condition = RangeCondition(tag, serving->Range, params);
    // The order's own tag needs no other FROM: the range joins the WHERE on m's key column, and
    // the rows still come out in order without a sort.
    if (serving->Tag == m_tagIndex) {
        m_filterRange = condition.arg(QStringLiteral("m."));
        m_filterRangeParams = params;
        return;
    }
    TSqlDriver &driver = m_db->Driver();
    // A worked case for the two limits below: with a highest record number of 1000000 the product
    // is 64 * 1000000, so a range of up to 8000 rows is read through its index and one of 8001 is
    // left to the walk. In a very large table the cap of 20000 rows decides instead.
    const qint64 inRange = RowsInRange(driver, *m_info, tag, serving->Range);
    if (inRange >= RangeRowsCap)
        return;
    // Each read through the range reads and sorts all of it, where a walk of the order
    // meets a window's rows after about window * rows / inRange rows: a range that is
    // long for its table is walked past instead ("Any Unpaid Balance" over a year's
    // open bills among ten years of paid ones).
    if (inRange * inRange > qint64(IndexedWindow) * HighestRecno(driver, SqlName()))
        return;
    // The driver may place the condition inside the FROM or hand it back in Where. The values are
    // kept the same way for both, and BaseCondition puts them ahead of all others.
    const TSqlDriver::TIndexedFrom from =
        driver.IndexedFrom(SqlName(), QStringLiteral("m"), TagIndexName(*m_info, tag), condition);
    m_fromSql = from.From;
    m_filterRange = from.Where;
    m_filterRangeParams = params;
}

void TTable::ResetBuffer()
{
    // The flag has to go together with the rows: an empty buffer with m_aheadToEnd still set would
    // make Step report the end without reading.
    m_ahead.clear();
    m_aheadToEnd = false;
    m_windowSize = StartWindow();
}

// Zero, or a negative number turned into zero, means the built-in windows. The starting size is
// taken up at the next ResetBuffer; the larger ceiling for growing windows counts at once.
void TTable::SetReadAhead(int rows)
{
    m_readAhead = std::max(rows, 0);
}

int TTable::StartWindow() const
{
    if (m_readAhead > 0)
        return m_readAhead;
    // Through the filter's index every read sorts the whole key range, however few rows
    // it returns: fewer, larger reads.
    return m_fromSql != m_plainFromSql ? IndexedWindow : FirstWindow;
}

// ---------------------------------------------------------------------------
// Reading

QString TTable::FilterCondition(TSqlParams &params) const
{
    // The part of the filtering that SQL can do: the parsed filter and the link. What
    // OnFilterRecord refuses is sorted out later by Accept, row by row, so counts made from this
    // text do not know of it.
    QStringList parts;
    if (m_filter)
        parts << m_filter->ToSql([](const QString &name) { return QStringLiteral("m.") + Quote(name); },
                                 params);
    if (m_filtered && !m_linkSql.isEmpty()) {
        parts << m_linkSql;
        params.append(m_linkParams);
    }
    return parts.join(QStringLiteral(" AND "));
}

// Values are appended in the order their question marks stand in the finished statement, so
// callers add their own conditions and values after this one. withFilter brings the filter with
// its index range; withFilterRange without it brings the index range alone, which CountSlice uses
// to limit what is read while it still sees rows the filter refuses. The result is never empty.
QString TTable::BaseCondition(TSqlParams &params, bool withFilter, bool withFilterRange) const
{
    QStringList parts;
    // First: the filter's index range may sit in the FROM, whose values come first.
    if (m_filter && (withFilter || withFilterRange)) {
        if (!m_filterRange.isEmpty())
            parts << m_filterRange;
        params.append(m_filterRangeParams);
    }
    if (m_rangeLow) {
        parts << m_keySql + QStringLiteral(" >= ?");
        params.append({*m_rangeLow, KeyParamDef});
    }
    if (m_rangeHigh) {
        parts << m_keySql + QStringLiteral(" < ?");
        params.append({*m_rangeHigh, KeyParamDef});
    }
    if (withFilter) {
        const QString filter = FilterCondition(params);
        if (!filter.isEmpty())
            parts << filter;
    }
    return parts.isEmpty() ? QStringLiteral("1 = 1") : parts.join(QStringLiteral(" AND "));
}

QList<TTable::TRow> TTable::Fetch(const QString &condition, const TSqlParams &params,
                                  Direction direction, int limit)
{
    // Forward follows the table's order, so for a descending tag it reads DESC and backward reads
    // ASC. The record number runs the same way as the key, which gives rows with equal keys a
    // fixed place and lets FetchAfter continue behind any of them.
    const bool ascending = (direction == Direction::Forward) != m_descending;
    const QString order = ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
    QString orderBy = m_keySql.isEmpty() ? m_recnoSql + order
                                         : m_keySql + order + u',' + m_orderRecnoSql + order;
    // The pieces of the configuration are compared by their buffers first: the kept copies
    // share them until the configuration changes.
    const auto same = [](const QString &kept, const QString &now) {
        return (kept.constData() == now.constData() && kept.size() == now.size()) || kept == now;
    };
    // Walking asks for the same statement again and again with other values. The finished text is
    // kept with the pieces it was made from and built anew when one of them differs.
    TWindowSql &last = m_lastWindow;
    if (last.Limit != limit || last.Condition != condition || last.OrderBy != orderBy
        || !same(last.Select, m_selectSql) || !same(last.From, m_fromSql)) {
        last = {m_selectSql,
                m_fromSql,
                condition,
                orderBy,
                limit,
                QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT %5")
                    .arg(m_selectSql, m_fromSql, condition, orderBy)
                    .arg(limit)};
    }
    const QString sql = last.Sql;
    QList<TRow> rows;
    TSqlDriver &driver = m_db->Driver();
    TStatementLease lease(driver, sql);
    TSqlStatement &statement = *lease;
    statement.Bind(params);
    statement.Exec();
    const int fieldCount = int(m_info->Fields.size());
    // When the driver hands over the whole result, the rows point into it and their fields are
    // decoded when someone asks for them. Otherwise every field is copied now, because the
    // statement moves on with the next row.
    const std::shared_ptr<const TSqlRowSet> source = statement.TakeRows();
    while (statement.Next()) {
        TRow row;
        row.Recno = statement.Int64(0);
        if (!m_keySql.isEmpty())
            row.Key = statement.Bytes(1);
        if (source) {
            row.Source = source;
            row.SourceRow = statement.CurrentRow();
        } else {
            row.Values.reserve(fieldCount + m_calcDefs.size());
            for (int i = 0; i < fieldCount; ++i)
                row.Values << statement.Value(i + 2, m_info->Fields[i]);
        }
        rows << std::move(row);
    }
    return rows;
}

// Reads by number alone: filter and range are not applied, and m_plainFromSql is used because the
// filter's index range in m_fromSql could hide the record. Nothing is returned when the record
// does not exist. The values are read at once, without a shared row set behind them.
std::optional<TTable::TRow> TTable::ReadRecord(qint64 recno)
{
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
                            .arg(m_selectSql, m_plainFromSql, m_recnoSql);
    TSqlDriver &driver = m_db->Driver();
    TStatementLease lease(driver, sql);
    TSqlStatement &statement = *lease;
    std::optional<TRow> found;
    statement.Bind({{recno, RecnoParamDef}});
    statement.Exec();
    if (statement.Next()) {
        TRow row;
        row.Recno = statement.Int64(0);
        if (!m_keySql.isEmpty())
            row.Key = statement.Bytes(1);
        for (int i = 0; i < m_info->Fields.size(); ++i)
            row.Values << statement.Value(i + 2, m_info->Fields[i]);
        found = row;
    }
    if (!found && m_tempIndex >= 0) {
        // A row this cursor's temporary tag does not know: read it plainly.
        const QString plain = QStringLiteral("SELECT %1,NULL,%2 FROM %3 m WHERE %1 = ?")
                                  .arg(m_recnoSql, m_fieldsSql, Quote(SqlName()));
        TStatementLease leaseAgain(driver, plain);
        TSqlStatement &again = *leaseAgain;
        again.Bind({{recno, RecnoParamDef}});
        again.Exec();
        if (again.Next()) {
            TRow row;
            row.Recno = again.Int64(0);
            for (int i = 0; i < m_info->Fields.size(); ++i)
                row.Values << again.Value(i + 2, m_info->Fields[i]);
            row.Key = KeyOf(row.Values, row.Recno);
            found = row;
        }
    }
    return found;
}

// Takes the position as the exclusive start, so the row at it is not read again. The position's
// row need not exist any more: PositionAfterRemoval passes a deleted one.
QList<TTable::TRow> TTable::FetchAfter(const QString &condition, const TSqlParams &params,
                                       const TPosition &after, Direction direction, int limit)
{
    // Rows after (key, recno) in the given direction of index order. Where the
    // engine cannot seek a row value, rows of the same key come first and then
    // the rest: two exact seeks instead of reading every row of an equal key
    // that lies before the position.
    const bool ascending = (direction == Direction::Forward) != m_descending;
    const QString recnoBound = m_orderRecnoSql + (ascending ? QStringLiteral(" > ?") : QStringLiteral(" < ?"));
    TSqlParams bound = params;
    if (m_keySql.isEmpty()) {
        bound.append({after.Recno, RecnoParamDef});
        return Fetch(condition + QStringLiteral(" AND ") + recnoBound, bound, direction, limit);
    }
    // For a position with key B and record 7 in ascending order the condition reads: key >= B and
    // (key, recno) > (B, 7). The key is bound twice for that.
    if (m_db->Driver().SeeksRowValues()) {
        // The plain bound on the key helps planners that look at it first.
        bound.append({after.Key, KeyParamDef});
        bound.append({after.Key, KeyParamDef});
        bound.append({after.Recno, RecnoParamDef});
        return Fetch(condition
                         + (ascending ? QStringLiteral(" AND %1 >= ? AND (%1, %2) > (?, ?)")
                                      : QStringLiteral(" AND %1 <= ? AND (%1, %2) < (?, ?)"))
                               .arg(m_keySql, m_orderRecnoSql),
                     bound, direction, limit);
    }
    bound.append({after.Key, KeyParamDef});
    bound.append({after.Recno, RecnoParamDef});
    QList<TRow> rows = Fetch(QStringLiteral("%1 AND %2 = ? AND %3").arg(condition, m_keySql, recnoBound),
                             bound, direction, limit);
    // The rows of the equal key are a full answer when they fill the limit. With a limit of 16 and
    // 5 such rows, the second read asks for the 11 that follow. Appending keeps the order, since
    // every key of the second read lies beyond the first one's.
    if (rows.size() < limit) {
        bound = params;
        bound.append({after.Key, KeyParamDef});
        const QString keyBound = m_keySql + (ascending ? QStringLiteral(" > ?") : QStringLiteral(" < ?"));
        rows += Fetch(condition + QStringLiteral(" AND ") + keyBound, bound, direction,
                      limit - int(rows.size()));
    }
    return rows;
}

// Turns a row that points into a shared result into one that owns its values, and lets go of the
// result. A row that has its values already is left alone.
void TTable::Materialize(TRow &row, const TFieldDefs &fields)
{
    if (!row.Source)
        return;
    row.Values.clear();
    for (int i = 0; i < fields.size(); ++i)
        row.Values << row.Source->Value(row.SourceRow, i + 2, fields[i]);
    row.Source.reset();
}

// Decides whether OnFilterRecord takes a row. The handler can ask for values only through the
// table, so for the length of the call the candidate stands in for the current record. The row
// comes back with its values decoded and padded to all fields.
bool TTable::Accept(TRow &row)
{
    if (!m_filtered || !OnFilterRecord)
        return true;
    Materialize(row, m_info->Fields);
    while (row.Values.size() < m_allDefs.size())
        row.Values << QVariant();
    // Has to come before the swap. With every field of the current record decoded, FieldValue no
    // longer turns to m_source, which belongs to the current record and would otherwise fill the
    // candidate's values from the wrong row.
    DecodeAll();
    // The handler reads the candidate through the table's fields.
    std::swap(m_values, row.Values);
    std::swap(m_recno, row.Recno);
    std::swap(m_key, row.Key);
    bool accepted = false;
    try {
        if (OnCalcFields)
            OnCalcFields(*this);
        accepted = OnFilterRecord(*this);
    } catch (...) {
        // The current record is put back before the error goes on, so that a failing handler
        // leaves the cursor where it was.
        std::swap(m_values, row.Values);
        std::swap(m_recno, row.Recno);
        std::swap(m_key, row.Key);
        throw;
    }
    std::swap(m_values, row.Values);
    std::swap(m_recno, row.Recno);
    std::swap(m_key, row.Key);
    return accepted;
}

// Every change of the current record to another row ends here: it takes the row over, runs
// OnCalcFields and announces the record. It leaves m_bof and m_eof to the callers, which know how
// the row was reached.
void TTable::SetCurrent(TRow row)
{
    m_recno = row.Recno;
    m_key = std::move(row.Key);
    if (row.Source) {
        // Reuses the buffer: walking a table sets a record per step.
        m_values.fill(QVariant(), m_allDefs.size());
    } else {
        m_values = std::move(row.Values);
        while (m_values.size() < m_allDefs.size())
            m_values << QVariant();
    }
    // The row set stays alive for as long as the record points into it, so that fields can be
    // decoded later.
    m_source = std::move(row.Source);
    m_sourceRow = row.SourceRow;
    // A set bit means that the value in m_values is good. Without a row set all values are there
    // already, so all bits are set; with one they start cleared and FieldValue or DecodeAll sets
    // them.
    m_decoded.fill(!m_source, m_info ? int(m_info->Fields.size()) : 0);
    if (OnCalcFields)
        OnCalcFields(*this);
    emit RecordChanged();
}

// Needed before m_values is copied or swapped as a whole, as Insert, Edit and Accept do; until
// then it may hold empty places for fields nobody has read. A second call finds all bits set and
// decodes nothing.
void TTable::DecodeAll() const
{
    if (!m_source)
        return;
    for (int i = 0; i < m_decoded.size(); ++i)
        if (!m_decoded.testBit(i))
            m_values[i] = m_source->Value(m_sourceRow, i + 2, m_info->Fields[i]);
    m_decoded.fill(true);
}

void TTable::ClearCurrent()
{
    // Record number 0 means no current record, which is what the checks for m_recno <= 0 look for.
    // The values are kept as empty places, one a field, so that reading a field still works.
    m_recno = 0;
    m_key.clear();
    m_source.reset();
    m_decoded.fill(true);
    m_values.clear();
    for (int i = 0; i < m_allDefs.size(); ++i)
        m_values << QVariant();
    emit RecordChanged();
}

// Without a position it starts at the end of the order that the direction comes from. Searches
// pass a first window of 1 because they want one row; the window size of the walk, m_windowSize,
// is not changed by what happens here.
std::optional<TTable::TRow> TTable::FetchOne(const QString &condition, const TSqlParams &params,
                                             Direction direction, std::optional<TPosition> after,
                                             int firstWindow)
{
    // Seeks the first row the callback filter accepts; the rows fetched after
    // it stay buffered for the next steps in the same direction.
    int window = firstWindow > 0 ? firstWindow : m_windowSize;
    for (;;) {
        QList<TRow> rows = after ? FetchAfter(condition, params, *after, direction, window)
                                 : Fetch(condition, params, direction, window);
        if (rows.isEmpty())
            return std::nullopt;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (Accept(rows[i])) {
                m_ahead.clear();
                // These rows have not been shown to OnFilterRecord yet; Step does that when it
                // comes to them.
                for (qsizetype j = i + 1; j < rows.size(); ++j)
                    m_ahead.push_back(std::move(rows[j]));
                m_aheadDirection = direction;
                // A walk to the end of a range reads no empty window after its last row.
                m_aheadToEnd = rows.size() < window;
                return std::move(rows[i]);
            }
        }
        // A window that is not full has reached the end of the order, so there is nothing left to
        // ask for. A full one with every row refused goes on below.
        if (rows.size() < window)
            return std::nullopt;
        // Every row of the window was refused: go on after the last one.
        after = TPosition{rows.back().Key, rows.back().Recno};
        // Grows within this one search, from 8 to 16, 32 and so on, so that a handler which
        // refuses long stretches does not cost a statement for every few rows.
        window = qMin(window * 2, std::max(MaxWindow, m_readAhead));
    }
}

bool TTable::Step(Direction direction)
{
    if (m_recno <= 0)
        return false;
    // The rows kept ahead lie on the other side of the current record once the direction turns, so
    // they are dropped and the window starts small again.
    if (m_aheadDirection != direction) {
        m_ahead.clear();
        m_aheadToEnd = false;
        m_windowSize = StartWindow();
    }
    while (!m_ahead.empty()) {
        TRow row = std::move(m_ahead.front());
        m_ahead.pop_front();
        if (Accept(row)) {
            SetCurrent(std::move(row));
            return true;
        }
    }
    // The last window came back short, so the end is known without another statement.
    if (m_aheadToEnd)
        return false;
    // Reached when a whole buffer has been used up in one direction, which is taken as the sign of
    // a longer walk.
    m_windowSize = qMin(m_windowSize * 2, std::max(MaxWindow, m_readAhead));
    TSqlParams params;
    const QString condition = BaseCondition(params);
    auto row = FetchOne(condition, params, direction, TPosition{m_key, m_recno});
    if (!row)
        return false;
    SetCurrent(std::move(*row));
    return true;
}

// Wraps a move of the cursor in its two handlers. An exception from BeforeScroll stops the move
// before anything has changed, and one from the move itself skips AfterScroll.
void TTable::Scroll(const std::function<void()> &move)
{
    if (BeforeScroll)
        BeforeScroll(*this);
    move();
    if (AfterScroll)
        AfterScroll(*this);
}

void TTable::First()
{
    CheckBrowse("move");
    Scroll([this] {
        ResetBuffer();
        TSqlParams params;
        const QString condition = BaseCondition(params);
        auto row = FetchOne(condition, params, Direction::Forward);
        if (row) {
            SetCurrent(std::move(*row));
            m_eof = false;
        } else {
            ClearCurrent();
            m_eof = true;
        }
        // The start is reported even with a record under the cursor, while m_eof is set here just
        // for an empty result. Last does the same the other way round.
        m_bof = true;
    });
}

void TTable::Last()
{
    CheckBrowse("move");
    Scroll([this] {
        ResetBuffer();
        TSqlParams params;
        const QString condition = BaseCondition(params);
        auto row = FetchOne(condition, params, Direction::Backward);
        if (row) {
            SetCurrent(std::move(*row));
            m_bof = false;
        } else {
            ClearCurrent();
            m_bof = true;
        }
        m_eof = true;
    });
}

void TTable::Next()
{
    CheckBrowse("move");
    // Already past the last row: nothing is read and the scroll handlers do not run.
    if (m_eof && m_recno > 0)
        return;
    Scroll([this] {
        if (Step(Direction::Forward)) {
            m_eof = false;
            m_bof = false;
        } else {
            // The cursor stays on the last record, and the failed step is what sets m_eof. With
            // two rows, the first Next lands on row 2 with m_eof still false; the second stays on
            // row 2 and sets it. Loops that run until Eof therefore see every row.
            m_eof = true;
            if (m_recno > 0)
                m_bof = false;
        }
    });
}

void TTable::Prior()
{
    CheckBrowse("move");
    if (m_bof && m_recno > 0 && !m_eof)
        return;
    Scroll([this] {
        if (Step(Direction::Backward)) {
            m_eof = false;
            m_bof = false;
        } else {
            // The mirror of Next: the first record stays current, and with a record there the
            // other flag is cleared, so that just one of them is left set.
            m_bof = true;
            if (m_recno > 0)
                m_eof = false;
        }
    });
}

// Counts the steps that landed on a row, negative for backward ones. From row 3 of 5, a distance
// of 4 goes to rows 4 and 5, fails once and returns 2 with m_eof set. Each step is a full Next or
// Prior with its scroll handlers.
int TTable::MoveBy(int distance)
{
    int moved = 0;
    while (distance > 0 && !Eof()) {
        Next();
        if (!Eof())
            ++moved;
        --distance;
    }
    while (distance < 0 && !Bof()) {
        Prior();
        if (!Bof())
            --moved;
        ++distance;
    }
    return moved;
}

bool TTable::IsEmpty()
{
    CheckActive();
    return !HasRecord();
}

// Counts in the database, so range, filter and link count but OnFilterRecord is not asked. On a
// long table every matching row has to be read for it; QuickRecordCount is the cheaper answer for
// a first screen.
int TTable::RecordCount()
{
    CheckActive();
    TSqlParams params;
    const QString condition = BaseCondition(params);
    return int(m_db->Driver().QueryInt(
        QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(m_fromSql, condition), params));
}

// Answers at once with a count or an estimate, and exact says which one it is. The caps bound the
// work: a count that stays below its cap is complete, and one that reaches it switches to an
// estimate.
int TTable::QuickRecordCount(bool &exact)
{
    CheckActive();
    exact = true;
    // A few thousand rows are counted through the filter; a longer order is
    // bounded by its keys in the range (the index alone), and past some more
    // by the highest record number (each row has a number of its own).
    constexpr int FilteredCap = 2000;
    constexpr int KeyCap = 20000;
    TDatabase &db = *m_db;
    const auto capped = [&](bool withFilter, int cap) {
        TSqlParams params;
        const QString condition = BaseCondition(params, withFilter);
        return db.Driver().QueryInt(
            CappedCountSql(withFilter ? m_fromSql : m_plainFromSql, condition, cap), params);
    };
    qint64 highestRecno = -1;
    // Asked for at most once a call, since several of the branches below may need it.
    const auto highest = [&] {
        if (highestRecno < 0)
            highestRecno = HighestRecno(db.Driver(), SqlName());
        return highestRecno;
    };
    if (!HasFilterCondition()) {
        // Counting every row of a long table or range is most of what a list's first screen
        // would wait on; the table's highest record number bounds the count at once.
        const qint64 rows = capped(false, KeyCap);
        if (rows < KeyCap)
            return int(rows);
        exact = false;
        return int(qMax(rows, highest()));
    }
    qint64 filtered = 0;
    // The range's keys, counted once (-1 until then): a range as long as the table is
    // counted on PostgreSQL by reading the table's pages, tens of ms of a first screen.
    qint64 rangeKeys = -1;
    const auto keysInRange = [&] {
        if (rangeKeys < 0)
            rangeKeys = capped(false, KeyCap);
        return rangeKeys;
    };
    if (m_filterRange.isEmpty()) {
        // No index serves the filter, so counting even a few thousand of its rows reads
        // the whole table when it passes fewer. The rows it passes among the first of the
        // range say instead about how many there are; a grid's walk counts them exactly
        // when idle. A short table is read whole, and so counted exactly; of a long one
        // a smaller sample says enough, as reading it is what the first screen waits on.
        const qint64 baseRows = HasRange() ? keysInRange() : highest();
        // Below 20000 rows the sample limit is larger than the table or range, so every row is
        // tested. From there on, 2000 rows are tested and the share that passes is projected.
        const int SampleRows = baseRows >= KeyCap ? FilteredCap : KeyCap;
        TSqlParams params;
        const QString filter = FilterCondition(params);
        TSqlParams baseParams;
        const QString base = BaseCondition(baseParams, false);
        // The filter stands in the SELECT list, ahead of the WHERE, so its values have to come
        // first.
        params += baseParams;
        // Each sampled row yields only whether it passes: a row of every column costs
        // several times the test on a wide table (the bills).
        const QString sql =
            QStringLiteral("SELECT count(*), COALESCE(sum(p), 0) FROM (SELECT CASE WHEN %1 "
                           "THEN 1 ELSE 0 END AS p FROM %2 WHERE %3 LIMIT %4) s")
                .arg(filter, m_plainFromSql, base)
                .arg(SampleRows);
        qint64 sampled = 0;
        {
            // Planned for the range it samples: a plan for any range reads all of a long one
            // through its index before the first row.
            TStatementLease lease(db.Driver(), sql, TStatementLease::TForValues());
            TSqlStatement &statement = *lease;
            statement.Bind(params);
            statement.Exec();
            if (statement.Next()) {
                sampled = statement.IsNull(0) ? 0 : statement.Int64(0);
                filtered = statement.IsNull(1) ? 0 : statement.Int64(1);
            }
        }
        if (filtered < FilteredCap) {
            // Fewer rows than asked for means that the whole range was read, so the number is
            // exact.
            if (sampled < SampleRows)
                return int(filtered);
            exact = false;
            const qint64 total = baseRows >= KeyCap ? highest() : baseRows;
            // The share projected on the whole: 50 of 2000 sampled rows in a table whose highest
            // record number is 100000 gives 50 * 100000 / 2000 = 2500. The result is never below
            // the rows already seen to pass.
            return int(qMax<qint64>(filtered, filtered * qMax(total, sampled) / sampled));
        }
    } else {
        filtered = capped(true, FilteredCap);
        if (filtered < FilteredCap)
            return int(filtered);
    }
    // Here at least 2000 rows are known to pass, and what follows gives an upper bound: the number
    // of keys in the range if that count was complete, else the highest record number.
    exact = false;
    if (HasRange()) {
        const qint64 keys = keysInRange();
        if (keys < KeyCap)
            return int(qMax(keys, filtered));
    }
    return int(qMax(filtered, highest()));
}

// Goes to a record by number even when the filter or the range leaves it out. It is read before
// Scroll starts, so a number without a record returns false with the cursor unmoved and no handler
// called.
bool TTable::GotoRecord(qint64 recno)
{
    CheckBrowse("move");
    if (recno < 1)
        return false;
    auto row = ReadRecord(recno);
    if (!row)
        return false;
    Scroll([&] {
        ResetBuffer();
        // The verdict is not used. The call runs the handler and leaves the row with all its
        // values decoded and padded.
        Accept(*row);
        SetCurrent(std::move(*row));
        m_eof = false;
        m_bof = false;
    });
    return true;
}

// Reads the current record again and drops the rows kept ahead, so later steps see what others
// have written. While a record is being edited nothing happens, as its values are the user's.
void TTable::Refresh()
{
    CheckActive();
    if (m_state != TDataSetState::Browse)
        return;
    ResetBuffer();
    if (m_recno <= 0) {
        First();
        return;
    }
    if (auto row = ReadRecord(m_recno)) {
        Accept(*row);
        SetCurrent(std::move(*row));
        return;
    }
    // The record is gone, but its old key still marks the place, and the cursor goes to the
    // neighbour there.
    TRow gone;
    gone.Recno = m_recno;
    gone.Key = m_key;
    PositionAfterRemoval(gone);
}

// Lists the record numbers of the whole order in one statement, without reading any fields and
// without moving the cursor. OnFilterRecord is not asked.
QList<qint64> TTable::OrderedRecordNumbers()
{
    CheckActive();
    TSqlParams params;
    const QString condition = BaseCondition(params);
    const QString order = m_descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    const QString orderBy = m_keySql.isEmpty() ? m_recnoSql + order
                                               : m_keySql + order + u',' + m_recnoSql + order;
    QList<qint64> recnos;
    TSqlDriver &driver = m_db->Driver();
    TStatementLease lease(driver, QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4")
                                                  .arg(m_recnoSql, m_fromSql, condition, orderBy));
    TSqlStatement &statement = *lease;
    statement.Bind(params);
    statement.Exec();
    while (statement.Next())
        recnos << statement.Int64(0);
    return recnos;
}

namespace {

// The record numbers from start on, at most batch of them, as placeholders and their values.
QString RecnoMarks(const QList<qint64> &recnos, qsizetype start, qsizetype batch,
                   TSqlParams &params)
{
    // The last batch is shorter: 450 numbers with a batch of 200 give 200, 200 and 50 marks. start
    // has to lie inside the list, as an empty IN () would come out otherwise.
    const qsizetype count = qMin(batch, recnos.size() - start);
    QStringList marks;
    for (qsizetype i = 0; i < count; ++i) {
        marks << QStringLiteral("?");
        params.append({recnos[start + i], RecnoParamDef});
    }
    return marks.join(u',');
}

} // namespace

void TTable::DeleteRecords(const QList<qint64> &recnos)
{
    CheckActive();
    // With handlers set, each record has to become current and go through Delete, so that they see
    // it. Without them the rows are deleted by number in batches; the cursor stays where it is and
    // the number of a row already gone is passed over.
    if (BeforeDelete || AfterDelete || AroundWrite) {
        for (const qint64 recno : recnos)
            if (GotoRecord(recno))
                Delete();
        return;
    }
    constexpr qsizetype Batch = 200;
    for (qsizetype start = 0; start < recnos.size(); start += Batch) {
        TSqlParams params;
        const QString marks = RecnoMarks(recnos, start, Batch, params);
        m_db->Driver().Execute(QStringLiteral("DELETE FROM %1 WHERE %2 IN (%3)")
                                   .arg(Quote(SqlName()), Quote(RecnoColumn), marks),
                               params);
    }
    for (const qint64 recno : recnos)
        TWrittenRows::Note(m_db, SqlName(), recno);
}

// Returns the new record numbers in the order of the rows. Handlers and temporary tags need each
// row to pass through Post, which leaves the cursor on the last one; the bulk way writes all rows
// together and does not move the cursor.
QList<qint64> TTable::InsertRecords(const QList<QVariantList> &rows)
{
    CheckWritable();
    const int fieldCount = int(m_info->Fields.size());
    QList<qint64> recnos;
    if (BeforePost || AfterPost || AroundWrite || !m_tempIndexes.isEmpty()) {
        for (const QVariantList &row : rows) {
            Append();
            for (int i = 0; i < fieldCount && i < row.size(); ++i)
                SetFieldValue(i, row[i]);
            Post();
            recnos << m_recno;
        }
        return recnos;
    }
    if (rows.isEmpty())
        return recnos;
    QList<QVariantList> stored;
    stored.reserve(rows.size());
    for (const QVariantList &row : rows) {
        // A short row is filled up with empty values and a long one is cut, as WriteRows looks at
        // every stored field of every row. The values are then normalized as SetFieldValue would
        // do it.
        QVariantList values = row.mid(0, fieldCount);
        values.resize(fieldCount);
        for (int i = 0; i < fieldCount; ++i)
            values[i] = NormalizeFieldValue(m_info->Fields[i], values[i]);
        stored << std::move(values);
    }
    // Reserved first, so a key that holds the record number goes in with its row.
    recnos = m_db->Driver().ReserveRecnos(SqlName(), int(stored.size()));
    WriteRows(stored, recnos);
    emit DataChanged();
    return recnos;
}

// Runs the same callback on each record while it is current and in edit state; the callback sets
// fields and must leave posting to this method. Numbers without a record are skipped. In the bulk
// way a failure undoes the whole set, while in the way through Edit and Post the records already
// posted stay, unless the caller has a transaction around them.
void TTable::EditRecords(const QList<qint64> &recnos, const std::function<void()> &edit)
{
    CheckWritable();
    if (m_state == TDataSetState::Edit || m_state == TDataSetState::Insert)
        throw EDatabaseError(QStringLiteral("Table %1 is already in edit or insert mode").arg(SqlName()));
    if (BeforeEdit || AfterEdit || BeforePost || AfterPost || AroundWrite
        || !m_tempIndexes.isEmpty()) {
        for (const qint64 recno : recnos) {
            if (!GotoRecord(recno) || m_recno != recno)
                continue;
            Edit();
            try {
                edit();
                Post();
            } catch (...) {
                Cancel();
                throw;
            }
        }
        return;
    }
    if (recnos.isEmpty())
        return;
    TSqlDriver &driver = m_db->Driver();
    // A table held exclusively has no other connection to keep out, and this connection's
    // own row locks never refuse it: locking each row would only cost (on the embedded
    // engine a lock-file write a row, most of a fee-schedule adjustment).
    static const QList<qint64> NoRecnos;
    const QList<qint64> &locked = m_exclusive ? NoRecnos : recnos;
    // The result is the number of a refused record, or 0 when all were locked. A refusal throws
    // before any row is read or changed.
    if (const qint64 refused = driver.TryLockRecords(SqlName(), locked))
        ThrowLocked(refused);
    struct TUnlock
    {
        TSqlDriver &Driver;
        const QString Table;
        const QList<qint64> &Recnos;
        ~TUnlock()
        {
            try {
                Driver.UnlockRecords(Table, Recnos);
            } catch (...) {
                // A lock that cannot be let go dies with the connection.
            }
        }
    };
    // Let go after the savepoint is released or rolled back.
    const TUnlock unlock{driver, SqlName(), locked};
    // Declared after the unlocker on purpose: locals are destroyed in reverse order, so the level
    // ends first and the locks go after it. Swapping the two would let another workstation lock
    // rows whose changes are still open.
    std::optional<TTransaction> transaction;
    if (WriteNeedsLevel(*m_db, true))
        transaction.emplace(*m_db);
    // Read after the locks were taken, so the values are current and cannot be changed by an edit
    // elsewhere before they are written.
    const QHash<qint64, QVariantList> rows = ReadRecords(recnos);
    // Tells Post that a level around the whole set exists already, so it opens none for each row.
    m_inEditBatch = true;
    try {
        for (const qint64 recno : recnos) {
            const auto row = rows.constFind(recno);
            if (row == rows.constEnd())
                continue;
            // Built from the values read above instead of a read for each record. It has no row
            // set behind it, and the calculated fields get their empty places in the loop below.
            TRow current{recno, KeyOf(*row, recno), *row, {}, -1};
            for (int i = 0; i < m_calcDefs.size(); ++i)
                current.Values << QVariant();
            SetCurrent(std::move(current));
            DecodeAll();
            m_oldValues = m_values;
            m_changed.fill(false, m_info->Fields.size());
            // Does what Edit would do, without its lock and its fresh read, both of which were
            // done for all records together.
            m_state = TDataSetState::Edit;
            emit StateChanged();
            edit();
            Post();
        }
    } catch (...) {
        m_inEditBatch = false;
        // Puts back the record that was being edited. The level was not committed, so leaving the
        // method undoes the rows posted before it.
        Cancel();
        throw;
    }
    m_inEditBatch = false;
    if (transaction)
        transaction->Commit();
}

// Tries the locks and gives them back at once, throwing for a record that someone holds. The
// answer is good for this moment; work that needs the rows kept free has to lock them.
void TTable::CheckRecordsFree(const QList<qint64> &recnos)
{
    CheckActive();
    // Held exclusively, no other connection can hold a row of the table.
    if (m_exclusive || recnos.isEmpty())
        return;
    TSqlDriver &driver = m_db->Driver();
    if (const qint64 refused = driver.TryLockRecords(SqlName(), recnos))
        ThrowLocked(refused);
    driver.UnlockRecords(SqlName(), recnos);
}

// Reads the stored fields of many records by number, whatever the filter, range or order. Numbers
// without a record are missing from the result, so callers look each one up. There is no key
// column here, so field i is in column i + 1.
QHash<qint64, QVariantList> TTable::ReadRecords(const QList<qint64> &recnos)
{
    CheckActive();
    QHash<qint64, QVariantList> rows;
    TSqlDriver &driver = m_db->Driver();
    constexpr qsizetype Batch = 100;
    for (qsizetype start = 0; start < recnos.size(); start += Batch) {
        TSqlParams params;
        const QString marks = RecnoMarks(recnos, start, Batch, params);
        TStatementLease lease(driver, 
            QStringLiteral("SELECT %1,%2 FROM %3 m WHERE %1 IN (%4)")
                .arg(m_recnoSql, m_fieldsSql, Quote(SqlName()), marks));
        TSqlStatement &statement = *lease;
        statement.Bind(params);
        statement.Exec();
        while (statement.Next()) {
            QVariantList values;
            for (int i = 0; i < m_info->Fields.size(); ++i)
                values << statement.Value(i + 1, m_info->Fields[i]);
            rows.insert(statement.Int64(0), values);
        }
    }
    return rows;
}

// The removed row's key and number still mark a place in the order. The next row after it becomes
// current; if there is none, the one before it does, with m_eof set as after a step past the end;
// if there is none either, the table is empty.
void TTable::PositionAfterRemoval(const TRow &removed)
{
    m_recno = removed.Recno;
    m_key = removed.Key;
    ResetBuffer();
    TSqlParams params;
    const QString condition = BaseCondition(params);
    const TPosition gone{removed.Key, removed.Recno};
    if (auto row = FetchOne(condition, params, Direction::Forward, gone)) {
        SetCurrent(std::move(*row));
        m_eof = false;
        m_bof = false;
        return;
    }
    ResetBuffer();
    if (auto row = FetchOne(condition, params, Direction::Backward, gone)) {
        SetCurrent(std::move(*row));
        m_eof = true;
        m_bof = false;
        return;
    }
    ClearCurrent();
    m_eof = true;
    m_bof = true;
}

// ---------------------------------------------------------------------------
// Index, filter, range, searches

TIndexDefs TTable::IndexDefs() const
{
    CheckActive();
    TIndexDefs defs;
    for (const TTagInfo &tag : m_info->Tags)
        defs << tag.Def;
    for (const TTemporaryIndex &index : m_tempIndexes)
        defs << index.Def;
    return defs;
}

// On a closed table the name is just kept, and a wrong one shows at Open. On an open one the
// record stays current under the new order.
void TTable::SetIndexName(const QString &tag)
{
    if (!Active()) {
        m_indexName = tag;
        return;
    }
    CheckBrowse("change the index");
    const QString previous = m_indexName;
    m_indexName = tag;
    try {
        Configure();
    } catch (...) {
        // Configure has already cleared part of the old setup when it throws, so the old name is
        // put back and configured again before the error goes on.
        m_indexName = previous;
        Configure();
        throw;
    }
    // A range belongs to the order it was set on.
    m_rangeLow.reset();
    m_rangeHigh.reset();
    emit DataChanging();
    if (m_recno > 0) {
        // Read again and not just kept, because m_key must be the record's key in the new order;
        // the next step starts from it.
        if (auto row = ReadRecord(m_recno)) {
            Accept(*row);
            SetCurrent(std::move(*row));
            emit DataChanged();
            return;
        }
    }
    First();
    emit DataChanged();
}

// A closed table or one with filtering off needs nothing now: Open or SetFiltered will call
// Configure with the new text.
void TTable::FilterChanged()
{
    if (!Active() || !m_filtered)
        return;
    CheckBrowse("change the filter");
    Configure();
    emit DataChanging();
    First();
    emit DataChanged();
}

void TTable::SetFilter(const QString &text)
{
    m_filterText = text;
    FilterChanged();
}

void TTable::SetFiltered(bool on)
{
    if (m_filtered == on)
        return;
    m_filtered = on;
    if (Active()) {
        CheckBrowse("change the filter");
        Configure();
        emit DataChanging();
        First();
        emit DataChanged();
    }
}

// Limits this table to the rows whose link.Field occurs in link.Column among the other table's
// rows in a key range of a tag. The condition is a subquery, so each read sees the other table as
// it is then; the keys and texts, though, are fixed at this call. It counts while filtering is on,
// like the filter text.
void TTable::SetLinkFilter(TTable &other, const TLinkFilter &link)
{
    CheckActive();
    other.CheckActive();
    const TTableInfo &info = *other.m_info;
    const auto fieldOf = [](const TTableInfo &table, const QString &name) -> const TFieldDef & {
        const int index = table.FieldIndex(name.trimmed());
        if (index < 0)
            throw EDatabaseError(
                QStringLiteral("Field %1 not found in table %2").arg(name, table.Name));
        return table.Fields[index];
    };
    const TFieldDef &field = fieldOf(*m_info, link.Field);
    const TFieldDef &column = fieldOf(info, link.Column);
    // Values of two kinds, or amounts of two scales (units of their last decimal on the
    // embedded engine), do not compare in SQL as the fields do.
    if (field.Kind != column.Kind
        || (field.Kind == TFieldKind::Numeric && field.Decimals != column.Decimals))
        throw EDatabaseError(QStringLiteral("Field %1 of table %2 cannot hold the values of %3")
                                 .arg(field.Name, m_info->Name, column.Name));
    // The other table is read by this tag whatever its own order is at the moment, so its cursor
    // and its range do not matter here.
    const int tagIndex = info.TagIndex(link.Tag.trimmed());
    if (tagIndex < 0)
        throw EDatabaseError(
            QStringLiteral("Index tag %1 not found in table %2").arg(link.Tag, info.Name));
    const TTagInfo &tag = info.Tags[tagIndex];
    // The range's keys as SetRange makes them, in the tag's own order: a descending tag's
    // keys are stored as an ascending one's are.
    const QByteArray low = tag.Expression->SearchKey(tag.Def.Descending ? link.End : link.Start,
                                                     true);
    const std::optional<QByteArray> high =
        PrefixSuccessor(tag.Expression->SearchKey(tag.Def.Descending ? link.Start : link.End, true));
    const QString keyColumn = QStringLiteral("l.") + Quote(tag.Column);
    TSqlParams params;
    QStringList parts;
    if (!low.isEmpty()) {
        parts << keyColumn + QStringLiteral(" >= ?");
        params.append({low, KeyParamDef});
    }
    if (high) {
        parts << keyColumn + QStringLiteral(" < ?");
        params.append({*high, KeyParamDef});
    }
    // Each prefix narrows the linked rows further by the start of a text field, with the case of
    // ASCII letters ignored.
    for (const auto &[name, start] : link.Prefixes) {
        // Every text starts with an empty one.
        if (start.isEmpty())
            continue;
        const TFieldDef &def = fieldOf(info, name);
        if (!def.IsText())
            throw EDatabaseError(QStringLiteral("Field %1 of table %2 holds no text")
                                     .arg(def.Name, info.Name));
        QString text = start;
        parts << TextMatch(QStringLiteral("l.") + Quote(def.Name), def, text,
                           TLocateOption::CaseInsensitive | TLocateOption::PartialKey, params);
    }
    // The other table is l inside the subquery and this one is m outside, so equal field names do
    // not clash. The values in m_linkParams stand in the order of the question marks, and
    // FilterCondition appends them right after the filter's own.
    m_linkSql = m_db->Driver().InSubquery(
        QStringLiteral("m.") + Quote(field.Name),
        QStringLiteral("SELECT l.%1 FROM %2 l WHERE %3")
            .arg(Quote(column.Name), Quote(info.Name),
                 parts.isEmpty() ? QStringLiteral("1 = 1") : parts.join(QStringLiteral(" AND "))));
    m_linkParams = params;
    FilterChanged();
}

void TTable::ClearLinkFilter()
{
    if (m_linkSql.isEmpty())
        return;
    m_linkSql.clear();
    m_linkParams.clear();
    FilterChanged();
}

// Computes the key that a row with these values has in the current order, for a row whose key was
// not read from the database. In record number order it is empty, as it is for rows read by Fetch.
QByteArray TTable::KeyOf(const QVariantList &values, qint64 recno) const
{
    if (m_tempIndex >= 0)
        return m_tempIndexes[m_tempIndex].Expression->Key(values, recno);
    if (m_tagIndex >= 0)
        return m_info->Tags[m_tagIndex].Expression->Key(values, recno);
    return {};
}

// Finds the first row, within range and filter, whose key starts with the given values. The cursor
// and its handlers are left alone when there is none, though the rows kept ahead are dropped.
bool TTable::FindKey(const QVariantList &values)
{
    CheckBrowse("search");
    if (m_keySql.isEmpty())
        throw EDatabaseError(QStringLiteral("Table %1 has no index order to search").arg(SqlName()));
    const TKeyExpression &expression = m_tempIndex >= 0 ? *m_tempIndexes[m_tempIndex].Expression
                                                        : *m_info->Tags[m_tagIndex].Expression;
    const QByteArray key = expression.SearchKey(values, false);
    TSqlParams params;
    QString condition = BaseCondition(params);
    condition += QStringLiteral(" AND ") + m_keySql + QStringLiteral(" >= ?");
    params.append({key, KeyParamDef});
    if (const auto high = PrefixSuccessor(key)) {
        condition += QStringLiteral(" AND ") + m_keySql + QStringLiteral(" < ?");
        params.append({*high, KeyParamDef});
    }
    ResetBuffer();
    auto row = FetchOne(condition, params, Direction::Forward, std::nullopt, 1);
    if (!row)
        return false;
    Scroll([&] {
        // What FetchOne left in the buffer belongs to the search's narrower condition. Kept, its
        // end would be taken by Step for the end of the whole order.
        m_ahead.clear();
        m_aheadToEnd = false;
        SetCurrent(std::move(*row));
        m_eof = false;
        m_bof = false;
    });
    return true;
}

// Reads one row through a tag of the table without touching the cursor, the range or the filter;
// temporary tags are not looked at. Of several rows with the key, the first in the tag's order is
// returned, with the stored fields alone.
std::optional<QVariantList> TTable::LookupKey(const QString &tag, const QVariantList &values)
{
    CheckActive();
    const int index = m_info->TagIndex(tag.trimmed());
    if (index < 0)
        throw EDatabaseError(QStringLiteral("Index tag %1 not found in table %2").arg(tag, SqlName()));
    const TTagInfo &info = m_info->Tags[index];
    const QByteArray key = info.Expression->SearchKey(values, false);
    const QString column = QStringLiteral("m.") + Quote(info.Column);
    TSqlParams params{{key, KeyParamDef}};
    QString condition = column + QStringLiteral(" >= ?");
    if (const auto high = PrefixSuccessor(key)) {
        condition += QStringLiteral(" AND ") + column + QStringLiteral(" < ?");
        params.append({*high, KeyParamDef});
    }
    const QString order = info.Def.Descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    const QString sql = QStringLiteral("SELECT %1 FROM %2 m WHERE %3 ORDER BY %4%5,%6%5 LIMIT 1")
                            .arg(m_fieldsSql, Quote(SqlName()), condition, column, order, m_recnoSql);
    TStatementLease lease(m_db->Driver(), sql);
    lease->Bind(params);
    lease->Exec();
    if (!lease->Next())
        return std::nullopt;
    QVariantList row;
    row.reserve(m_info->Fields.size());
    for (int i = 0; i < m_info->Fields.size(); ++i)
        row << lease->Value(i, m_info->Fields[i]);
    return row;
}

// Reads the rows of many keys without moving the cursor. They come back in no promised order, and
// a key may give no row or several, so the result does not line up with keys; callers match the
// rows by their values. Record numbers are appended to recnos in step with the rows.
QList<QVariantList> TTable::LookupKeys(const QString &tag, const QList<QVariantList> &keys,
                                       QList<qint64> *recnos)
{
    CheckActive();
    const int index = m_info->TagIndex(tag.trimmed());
    if (index < 0)
        throw EDatabaseError(QStringLiteral("Index tag %1 not found in table %2").arg(tag, SqlName()));
    const TTagInfo &info = m_info->Tags[index];
    const QString column = QStringLiteral("m.") + Quote(info.Column);
    // Each key a range of the tag's column, as LookupKey reads it: both engines seek
    // each range of the OR in the tag's index.
    constexpr qsizetype Batch = 200;
    QList<QVariantList> rows;
    for (qsizetype at = 0; at < keys.size(); at += Batch) {
        TSqlParams params;
        QStringList terms;
        for (const QVariantList &values : keys.mid(at, Batch)) {
            const QByteArray key = info.Expression->SearchKey(values, false);
            params.append({key, KeyParamDef});
            // A key without a successor has no upper end, so its term is left with the lower bound
            // and binds one value instead of two.
            if (const auto high = PrefixSuccessor(key)) {
                terms << QStringLiteral("(%1 >= ? AND %1 < ?)").arg(column);
                params.append({*high, KeyParamDef});
            } else {
                terms << QStringLiteral("%1 >= ?").arg(column);
            }
        }
        const QString selected = recnos ? m_recnoSql + u',' + m_fieldsSql : m_fieldsSql;
        const QString sql = QStringLiteral("SELECT %1 FROM %2 m WHERE %3")
                                .arg(selected, Quote(SqlName()), terms.join(QStringLiteral(" OR ")));
        TStatementLease lease(m_db->Driver(), sql);
        lease->Bind(params);
        lease->Exec();
        const int first = recnos ? 1 : 0;
        while (lease->Next()) {
            if (recnos)
                *recnos << lease->Int64(0);
            QVariantList row;
            row.reserve(m_info->Fields.size());
            for (int i = 0; i < m_info->Fields.size(); ++i)
                row << lease->Value(first + i, m_info->Fields[i]);
            rows << std::move(row);
        }
    }
    return rows;
}

// Goes to the first row at or behind the given values in the table's order, or to the last row
// when all lie before them. In a descending order "behind" means smaller keys, so the bound is an
// upper one that still takes in the keys starting with the values.
void TTable::FindNearest(const QVariantList &values)
{
    CheckBrowse("search");
    if (m_keySql.isEmpty())
        throw EDatabaseError(QStringLiteral("Table %1 has no index order to search").arg(SqlName()));
    const TKeyExpression &expression = m_tempIndex >= 0 ? *m_tempIndexes[m_tempIndex].Expression
                                                        : *m_info->Tags[m_tagIndex].Expression;
    const QByteArray key = expression.SearchKey(values, true);
    TSqlParams params;
    QString condition = BaseCondition(params);
    if (!m_descending) {
        condition += QStringLiteral(" AND ") + m_keySql + QStringLiteral(" >= ?");
        params.append({key, KeyParamDef});
    } else if (const auto high = PrefixSuccessor(key)) {
        condition += QStringLiteral(" AND ") + m_keySql + QStringLiteral(" < ?");
        params.append({*high, KeyParamDef});
    }
    ResetBuffer();
    auto row = FetchOne(condition, params, Direction::Forward);
    if (!row) {
        Last();
        return;
    }
    Scroll([&] {
        // Unlike in FindKey, the buffer is kept: the added bound just sets where the reading
        // starts, so the rows behind the found one are the same ones a walk would meet.
        SetCurrent(std::move(*row));
        m_eof = false;
        m_bof = false;
    });
}

void TTable::SetRange(const QVariantList &start, const QVariantList &end)
{
    SetRangeBounds(start, end);
    emit DataChanging();
    First();
    emit DataChanged();
}

// Sets the range and goes to its end with one read from there, instead of showing the first row
// and moving afterwards.
void TTable::SetRangeOnLast(const QVariantList &start, const QVariantList &end)
{
    SetRangeBounds(start, end);
    emit DataChanging();
    Last();
    emit DataChanged();
}

// Changes the bounds without moving, so the callers have to follow with First or Last, which drop
// the rows read under the old range.
void TTable::SetRangeBounds(const QVariantList &start, const QVariantList &end)
{
    CheckBrowse("set a range");
    if (m_keySql.isEmpty())
        throw EDatabaseError(QStringLiteral("Table %1 has no index order for a range").arg(SqlName()));
    const TKeyExpression &expression = m_tempIndex >= 0 ? *m_tempIndexes[m_tempIndex].Expression
                                                        : *m_info->Tags[m_tagIndex].Expression;
    const QByteArray startKey = expression.SearchKey(start, true);
    const QByteArray endKey = expression.SearchKey(end, true);
    // The bound that ends the range takes every key that starts with it.
    if (!m_descending) {
        m_rangeLow = startKey;
        m_rangeHigh = PrefixSuccessor(endKey);
    } else {
        // Keys are stored ascending whatever the tag's direction, so the two ends change places.
        // In a descending order from Z to M, the low bound is the key of M and the high one lies
        // just behind all keys that start with Z.
        m_rangeLow = endKey;
        m_rangeHigh = PrefixSuccessor(startKey);
    }
}

void TTable::CancelRange()
{
    CheckBrowse("cancel the range");
    if (!HasRange())
        return;
    emit DataChanging();
    m_rangeLow.reset();
    m_rangeHigh.reset();
    ResetBuffer();
    // The current record lies in the wider set as well, so it stays current; without one, the
    // table may have been empty just because of the range.
    if (m_recno > 0) {
        Refresh();
    } else {
        First();
    }
    emit DataChanged();
}

// Finds the first row in the table's order, within range and filter, whose fields match the
// values. Fields are named with ; or , between them, one value each. The same conditions are also
// gathered as bounds, so that a tag's index can lead to the row without a walk.
bool TTable::Locate(const QString &fields, const QVariantList &values, TLocateOptions options)
{
    CheckBrowse("search");
    static const QRegularExpression separators(QStringLiteral("[;,]"));
    const QStringList names = fields.split(separators, Qt::SkipEmptyParts);
    if (names.size() != values.size())
        throw EDatabaseError(QStringLiteral("Locate on %1: %2 fields but %3 values")
                                 .arg(SqlName())
                                 .arg(names.size())
                                 .arg(values.size()));
    TSqlParams params;
    QString condition = BaseCondition(params);
    QList<TKeyExpression::TFieldBound> bounds;
    for (int i = 0; i < names.size(); ++i) {
        const int index = m_info->FieldIndex(names[i].trimmed());
        if (index < 0)
            throw EDatabaseError(QStringLiteral("Field %1 not found in table %2").arg(names[i], SqlName()));
        const TFieldDef &def = m_info->Fields[index];
        const QString column = QStringLiteral("m.") + Quote(def.Name);
        QVariant value = values[i];
        if (def.IsText()) {
            QString text = value.toString();
            condition += QStringLiteral(" AND ") + TextMatch(column, def, text, options, params);
            TKeyExpression::TFieldBound bound;
            bound.Field = index;
            bound.HasEqual = true;
            // The text as TextMatch left it, without trailing blanks and with its letters folded,
            // so that the key range and the SQL condition describe the same rows.
            bound.Equal = text;
            bound.Prefix = options.testFlag(TLocateOption::PartialKey) && !text.isEmpty();
            bound.Folded = options.testFlag(TLocateOption::CaseInsensitive);
            bounds << bound;
            continue;
        }
        value = NormalizeFieldValue(def, value);
        TKeyExpression::TFieldBound bound;
        bound.Field = index;
        bound.HasEqual = true;
        bound.Equal = value;
        bounds << bound;
        if (!value.isValid()) {
            // SQL's = is not true for NULL, so an empty value needs its own test.
            condition += QStringLiteral(" AND %1 IS NULL").arg(column);
        } else {
            condition += QStringLiteral(" AND %1 = ?").arg(column);
            params.append({value, def});
        }
    }
    ResetBuffer();
    std::optional<TRow> row;
    // Set once the index has given a final answer, be it a row or the certainty that there is
    // none. Otherwise the walk below decides.
    bool searched = false;
    const std::optional<TServingTag> serving =
        IndexSearchesOn && m_tempIndex < 0 ? ServingTag(*m_info, bounds, m_tagIndex) : std::nullopt;
    if (serving) {
        // Every match lies in the tag's key range, and the condition still
        // decides: the same row as the walk below, found without it.
        const TTagInfo &tag = m_info->Tags[serving->Tag];
        TSqlParams rangeParams;
        const QString range = RangeCondition(tag, serving->Range, rangeParams);
        TSqlDriver &driver = m_db->Driver();
        if (serving->Tag == m_tagIndex || m_fromSql != m_plainFromSql) {
            // The order's own index seeks the range (or the filter's has few rows).
            condition += QStringLiteral(" AND ") + range.arg(QStringLiteral("m."));
            params += rangeParams;
        } else {
            // Read through the tag's index and sorted, unless the range is too long to
            // sort: the statement's own count of it says so, read once before its rows.
            const TSqlDriver::TIndexedFrom from = driver.IndexedFrom(
                SqlName(), QStringLiteral("m"), TagIndexName(*m_info, tag), range);
            TSqlParams countParams;
            const QString counted = RangeCondition(tag, serving->Range, countParams).arg(QString());
            QString where = from.Where.isEmpty()
                                ? condition
                                : from.Where + QStringLiteral(" AND ") + condition;
            where += QStringLiteral(" AND (%1) < %2")
                         .arg(CappedCountSql(Quote(m_info->Name), counted, RangeRowsCap))
                         .arg(RangeRowsCap);
            // Fetch takes its FROM from the member, so the indexed one is put in for this read. It
            // has to be put back on both ways out, or all later reads would be bound to this
            // search's range.
            const QString order = std::exchange(m_fromSql, from.From);
            try {
                // The order of the values follows the text: the range stands in the FROM or at the
                // head of the WHERE, then come the table's conditions with the fields, then the
                // count. When the range holds 20000 rows or more the capped count gives 20000,
                // 20000 < 20000 is false, and no row comes back.
                row = FetchOne(where, rangeParams + params + countParams, Direction::Forward,
                               std::nullopt, 1);
            } catch (...) {
                m_fromSql = order;
                throw;
            }
            m_fromSql = order;
            // No row: none matches, or the range was too long and the walk decides.
            searched = row || RowsInRange(driver, *m_info, tag, serving->Range) < RangeRowsCap;
        }
    }
    // One row: a window of more would walk the rest of the order looking for
    // further matches, all of it when the match is the only one.
    if (!searched)
        row = FetchOne(condition, params, Direction::Forward, std::nullopt, 1);
    if (!row)
        return false;
    Scroll([&] {
        // As in FindKey, rows read under the search's condition must not be taken for the rows of
        // the order.
        m_ahead.clear();
        m_aheadToEnd = false;
        SetCurrent(std::move(*row));
        m_eof = false;
        m_bof = false;
    });
    return true;
}

// ---------------------------------------------------------------------------
// Fields

int TTable::FieldCount() const
{
    return int(FieldDefs().size());
}

// Stored fields first, calculated ones after them; the position in this list is the index used by
// FieldValue and SetFieldValue.
const TFieldDefs &TTable::FieldDefs() const
{
    CheckActive();
    return m_allDefs;
}

int TTable::FieldIndex(const QString &name) const
{
    const TFieldDefs &defs = FieldDefs();
    for (int i = 0; i < defs.size(); ++i)
        if (defs[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TField TTable::Fields(int index)
{
    if (index < 0 || index >= FieldCount())
        throw EDatabaseError(QStringLiteral("Field number %1 out of range in table %2").arg(index).arg(SqlName()));
    return TField(this, index);
}

TField TTable::FieldByName(const QString &name)
{
    const int index = FieldIndex(name);
    if (index < 0)
        throw EDatabaseError(QStringLiteral("Field %1 not found in table %2").arg(name, SqlName()));
    return TField(this, index);
}

// Does not throw for an unknown name, unlike FieldByName: the field returned then carries index
// -1.
TField TTable::FindField(const QString &name)
{
    return TField(this, FieldIndex(name));
}

QVariant TTable::FieldValue(int index) const
{
    CheckActive();
    if (index < 0 || index >= m_values.size())
        return {};
    // Decodes the field on its first reading and keeps the value. Stored fields alone have a bit,
    // so an index past them falls through to m_values, where OnCalcFields has put its result.
    if (m_source && index < m_decoded.size() && !m_decoded.testBit(index)) {
        m_values[index] = m_source->Value(m_sourceRow, index + 2, m_info->Fields[index]);
        m_decoded.setBit(index);
    }
    return m_values[index];
}

// Takes stored fields in edit or insert state and calculated ones in any state, because
// OnCalcFields also runs while browsing.
void TTable::SetFieldValue(int index, const QVariant &value)
{
    CheckActive();
    if (index < 0 || index >= m_allDefs.size())
        throw EDatabaseError(QStringLiteral("Field number %1 out of range in table %2").arg(index).arg(SqlName()));
    const bool calculated = index >= m_info->Fields.size();
    if (!calculated && m_state != TDataSetState::Edit && m_state != TDataSetState::Insert)
        throw EDatabaseError(QStringLiteral("Table %1 is not in edit or insert mode").arg(SqlName()));
    QVariant normalized = NormalizeFieldValue(m_allDefs[index], value);
    // Setting the value a field already has marks nothing and sends no signal. Validity is
    // compared too, so that a field without a value and one holding an empty value stay apart.
    if (m_values[index] == normalized && m_values[index].isValid() == normalized.isValid())
        return;
    m_values[index] = std::move(normalized);
    if (!calculated) {
        if (m_changed.size() < m_info->Fields.size())
            m_changed.resize(m_info->Fields.size());
        // The mark stays when a later call sets the old value again. It answers FieldChanged; Post
        // compares with m_oldValues on its own and does not write such a field.
        m_changed.setBit(index);
    }
    emit FieldValueChanged(index);
}

bool TTable::FieldChanged(int index) const
{
    return index >= 0 && index < m_changed.size() && m_changed.testBit(index);
}

// ---------------------------------------------------------------------------
// Editing

void TTable::ThrowLocked(qint64 recno)
{
    const QString holder = m_db->Driver().LockHolder(SqlName(), recno);
    throw ERecordLocked(SqlName(), holder,
                        holder.isEmpty()
                            ? QStringLiteral("Record %1 of %2 is in use on another workstation")
                                  .arg(recno)
                                  .arg(SqlName())
                            : QStringLiteral("Record %1 of %2 is locked by %3")
                                  .arg(recno)
                                  .arg(SqlName(), holder));
}

// A record also held by LockRecord stays locked: the edit gives up its claim and the lock goes
// with the hold.
void TTable::ReleaseEditLock()
{
    if (m_editLockRecno > 0 && m_editLockRecno != m_heldRecno)
        m_db->Driver().UnlockRecord(SqlName(), m_editLockRecno);
    m_editLockRecno = 0;
}

void TTable::Edit()
{
    CheckWritable();
    if (m_state == TDataSetState::Edit || m_state == TDataSetState::Insert)
        return;
    if (m_recno <= 0)
        throw EDatabaseError(QStringLiteral("Table %1 has no current record to edit").arg(SqlName()));
    if (BeforeEdit)
        BeforeEdit(*this);
    // Taken after BeforeEdit, which may have moved the cursor to another record.
    const qint64 recno = m_recno;
    // A record held by LockRecord is locked already. m_editLockRecno then stays 0, and the end of
    // the edit will not let the hold go.
    if (m_heldRecno != recno) {
        if (!m_db->Driver().TryLockRecord(SqlName(), recno))
            ThrowLocked(recno);
        m_editLockRecno = recno;
    }
    // Edit the record as it is now, not as this cursor last read it.
    auto row = ReadRecord(recno);
    if (!row) {
        // The state is still Browse here, so no later Cancel would give the lock back.
        ReleaseEditLock();
        throw EDatabaseError(
            QStringLiteral("Record %1 of %2 was deleted on another workstation").arg(recno).arg(SqlName()));
    }
    for (int i = 0; i < m_calcDefs.size(); ++i)
        row->Values << QVariant();
    SetCurrent(std::move(*row));
    // The copy in m_oldValues has to be complete: Cancel restores from it, and Post finds the
    // changed fields by comparing with it.
    DecodeAll();
    m_oldValues = m_values;
    m_changed.fill(false, m_info->Fields.size());
    m_state = TDataSetState::Edit;
    emit StateChanged();
    if (AfterEdit)
        AfterEdit(*this);
}

// Starts a row in memory; the database hears of it in Post. The old record is kept for Cancel, and
// its number stays in m_recno meanwhile.
void TTable::Insert()
{
    CheckWritable();
    if (m_state == TDataSetState::Edit || m_state == TDataSetState::Insert)
        throw EDatabaseError(QStringLiteral("Table %1 is already in edit or insert mode").arg(SqlName()));
    if (BeforeInsert)
        BeforeInsert(*this);
    // Decoded for two reasons: the copy for Cancel has no row set to fetch missing fields from,
    // and with all bits set FieldValue will not fill the new row's empty places from the old
    // record.
    DecodeAll();
    m_beforeInsert = TRow{m_recno, m_key, m_values, {}, -1};
    m_insertRecno = 0;
    // Made whole rather than grown: a batch job inserts hundreds of thousands of rows.
    m_values = QVariantList(m_allDefs.size());
    m_oldValues = QVariantList(m_allDefs.size());
    m_changed.fill(false, m_info->Fields.size());
    m_state = TDataSetState::Insert;
    emit StateChanged();
    emit RecordChanged();
    if (OnNewRecord)
        OnNewRecord(*this);
    if (AfterInsert)
        AfterInsert(*this);
}

void TTable::Append()
{
    Insert();
}

// Lets the new row go in under a chosen record number. Zero goes back to a number from the
// database, and the choice ends with this row's Post or Cancel.
void TTable::SetInsertRecNo(qint64 recno)
{
    CheckActive();
    if (m_state != TDataSetState::Insert || recno < 0)
        throw EDatabaseError(QStringLiteral("Table %1 has no new row to give record number %2")
                                 .arg(SqlName())
                                 .arg(recno));
    m_insertRecno = recno;
}

QByteArray TTable::RowKey(int tagIndex, const QVariantList &values, qint64 recno) const
{
    return m_info->Tags[tagIndex].Expression->Key(values, recno);
}

// Brings every temporary tag of this cursor in step with one written row, not just the one in use.
// Deleting first and inserting after serves new and changed rows alike; with remove set the values
// are not looked at.
void TTable::WriteTemporaryKey(qint64 recno, const QVariantList &values, bool remove)
{
    for (const TTemporaryIndex &index : std::as_const(m_tempIndexes)) {
        m_db->Driver().Execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                                   .arg(Quote(index.TableName), Quote(RecnoColumn)),
                               {{recno, RecnoParamDef}});
        if (!remove)
            m_db->Driver().Execute(QStringLiteral("INSERT INTO %1 (%2, \"K\") VALUES (?, ?)")
                                       .arg(Quote(index.TableName), Quote(RecnoColumn)),
                                   {{recno, RecnoParamDef},
                                    {index.Expression->Key(values, recno), KeyParamDef}});
    }
}

// Writes the pending row and makes it the current record. If anything throws, the state, the typed
// values and the edit's lock stay as they were, so the user can correct the row and post again, or
// cancel.
void TTable::Post()
{
    CheckActive();
    if (m_state != TDataSetState::Edit && m_state != TDataSetState::Insert)
        return;
    qint64 recno = m_recno;
    QVariantList stored;
    bool wrote = m_state == TDataSetState::Insert;
    // Kept as one callable so that AroundWrite can run it inside something of its own, such as a
    // transaction with other writes. The handler has to call it, as recno and stored are filled in
    // there and used afterwards.
    const auto work = [&] {
        if (BeforePost)
            BeforePost(*this);
        TSqlDriver &driver = m_db->Driver();
        const QString name = SqlName();
        const int fieldCount = int(m_info->Fields.size());
        // Copied after BeforePost, so that what the handler sets is written as well. The
        // calculated fields are cut off.
        stored = m_values.mid(0, fieldCount);

        if (m_state == TDataSetState::Insert) {
            // With the number known beforehand, the keys that hold it are written at once.
            const qint64 given = m_insertRecno;
            // True when more statements follow the INSERT: the database picks the number and a
            // tag's key contains it, or temporary tags have to be kept up.
            const bool recnoKeys =
                !m_tempIndexes.isEmpty() || (given == 0 && TagsUseRecno(m_info->Tags));
            QStringList columns;
            TSqlParams params;
            if (given > 0) {
                columns << Quote(RecnoColumn);
                params.append({given, RecnoParamDef});
            }
            for (int i = 0; i < fieldCount; ++i) {
                if (!stored[i].isValid())
                    continue;
                columns << Quote(m_info->Fields[i].Name);
                params.append({stored[i], m_info->Fields[i]});
            }
            for (int t = 0; t < m_info->Tags.size(); ++t) {
                columns << Quote(m_info->Tags[t].Column);
                params.append({RowKey(t, stored, given), KeyParamDef});
            }
            // Inside a caller's transaction a savepoint: a refused write undoes
            // only itself and leaves the transaction usable.
            const bool ownTransaction = WriteNeedsLevel(*m_db, recnoKeys);
            std::optional<TTransaction> transaction;
            if (ownTransaction)
                transaction.emplace(*m_db);
            TStatementLease lease(driver, driver.InsertSql(name, columns));
            TSqlStatement &statement = *lease;
            statement.Bind(params);
            statement.Exec();
            recno = given > 0 ? given : statement.InsertedRecno();
            // The INSERT wrote these keys with record number 0, as the real one was not known. If
            // the database gave 57, each key that holds the number is computed again with 57 and
            // stored. With a given number the keys were right at once and the loop does not run.
            for (int t = 0; t < m_info->Tags.size() && given == 0; ++t) {
                if (!UsesRecno(*m_info->Tags[t].Expression))
                    continue;
                driver.Execute(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                                   .arg(Quote(name), Quote(m_info->Tags[t].Column), Quote(RecnoColumn)),
                               {{RowKey(t, stored, recno), KeyParamDef}, {recno, RecnoParamDef}});
            }
            if (!m_tempIndexes.isEmpty())
                WriteTemporaryKey(recno, stored, false);
            if (transaction)
                transaction->Commit();
        } else {
            QStringList assignments;
            TSqlParams params;
            QBitArray changed(fieldCount);
            for (int i = 0; i < fieldCount; ++i) {
                // Both empty, or both set and equal. Only fields that differ are written, so a
                // change another program made to some other column is not overwritten.
                const bool same = stored[i].isValid() == m_oldValues[i].isValid()
                                  && (!stored[i].isValid() || stored[i] == m_oldValues[i]);
                if (same)
                    continue;
                changed.setBit(i);
                assignments << Quote(m_info->Fields[i].Name) + QStringLiteral(" = ?");
                params.append({stored[i], m_info->Fields[i]});
            }
            if (!assignments.isEmpty()) {
                wrote = true;
                for (int t = 0; t < m_info->Tags.size(); ++t) {
                    bool touched = false;
                    // A tag's key is computed again just when one of its fields has changed; its
                    // index entry stays untouched otherwise.
                    for (int f : m_info->Tags[t].Expression->FieldIndexes())
                        touched = touched || changed.testBit(f);
                    if (!touched)
                        continue;
                    assignments << Quote(m_info->Tags[t].Column) + QStringLiteral(" = ?");
                    params.append({RowKey(t, stored, recno), KeyParamDef});
                }
                params.append({recno, RecnoParamDef});
                std::optional<TTransaction> transaction;
                if (!m_inEditBatch && WriteNeedsLevel(*m_db, !m_tempIndexes.isEmpty()))
                    transaction.emplace(*m_db);
                TStatementLease lease(driver, 
                    QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                        .arg(Quote(name), assignments.join(u','), Quote(RecnoColumn)));
                TSqlStatement &statement = *lease;
                qint64 affected = 0;
                statement.Bind(params);
                statement.Exec();
                affected = statement.RowsAffected();
                // The lock keeps out those who lock, yet the row may be gone all the same. An
                // UPDATE of no row is no error in SQL, so the number of rows is what tells.
                if (affected != 1)
                    throw EDatabaseError(QStringLiteral("Record %1 of %2 was deleted on another workstation")
                                             .arg(recno)
                                             .arg(name));
                if (!m_tempIndexes.isEmpty())
                    WriteTemporaryKey(recno, stored, false);
                if (transaction)
                    transaction->Commit();
            }
        }
    };
    if (AroundWrite)
        AroundWrite(*this, work);
    else
        work();
    // An edit that changed nothing wrote nothing and is not noted.
    if (wrote)
        TWrittenRows::Note(m_db, SqlName(), recno);

    // The written row becomes current even if the range or filter leaves it out. Its key is
    // computed from the values instead of being read back, so the next step starts from its new
    // place in the order, and the rows kept ahead are dropped because that place may have changed.
    m_recno = recno;
    m_insertRecno = 0;
    m_key = KeyOf(stored, recno);
    m_state = TDataSetState::Browse;
    m_changed.fill(false);
    // Let go after the write and before the signals, so that listeners find the record free.
    ReleaseEditLock();
    ResetBuffer();
    m_eof = false;
    m_bof = false;
    if (OnCalcFields)
        OnCalcFields(*this);
    emit RecordWritten(TKeysetEntry{recno, m_key}, false);
    emit StateChanged();
    emit RecordChanged();
    emit DataChanged();
    if (AfterPost)
        AfterPost(*this);
}

// Like Post for a new row, but the row waits in memory until enough have gathered. The caller ends
// with FlushBatch. Until then the row has no place in the table, and the current record number and
// key are still those from before the insert.
void TTable::PostBatched()
{
    CheckActive();
    const bool given = m_insertRecno > 0;
    // Rows that handlers or temporary tags must see, edits, and rows whose keys need a number not
    // yet known are posted one by one. The waiting rows are written first, so the order of the
    // writes is kept.
    const bool alone = m_state != TDataSetState::Insert || BeforePost || AfterPost || AroundWrite
                       || !m_tempIndexes.isEmpty() || (!given && TagsUseRecno(m_info->Tags));
    if (alone) {
        FlushBatch();
        Post();
        return;
    }
    // A batch takes either given record numbers or the table's next ones.
    if (!m_batch.isEmpty() && given == m_batchRecnos.isEmpty())
        FlushBatch();
    m_batch.append(m_values.mid(0, int(m_info->Fields.size())));
    if (given)
        m_batchRecnos.append(m_insertRecno);
    m_insertRecno = 0;
    // One value for each field and each tag and one for the record number. With 120 in all, a
    // batch for INSERT statements ends at 167 rows, as 167 * 120 = 20040 passes the 20000 values
    // before 200 rows are reached.
    const qsizetype rowParams = m_info->Fields.size() + m_info->Tags.size() + 1;
    m_state = TDataSetState::Browse;
    m_changed.fill(false);
    ReleaseEditLock();
    ResetBuffer();
    const bool stream = m_db->Driver().CopiesRows();
    if (m_batch.size() >= (stream ? StreamRows : RowsPerInsert)
        || m_batch.size() * rowParams >= (stream ? StreamValues : BatchParams))
        FlushBatch();
    emit StateChanged();
}

void TTable::FlushBatch()
{
    if (m_batch.isEmpty())
        return;
    CheckActive();
    // Taken out before writing, so that rows of a batch that fails are not sent again with the
    // next flush.
    const QList<QVariantList> rows = std::exchange(m_batch, {});
    QList<qint64> recnos = std::exchange(m_batchRecnos, {});
    if (recnos.isEmpty())
        recnos = m_db->Driver().ReserveRecnos(SqlName(), int(rows.size()));
    WriteRows(rows, recnos);
    // The last row written becomes current, as it would after a Post. It holds the stored fields
    // alone, and SetCurrent adds the places for the calculated ones.
    TRow last;
    last.Recno = recnos.last();
    last.Key = KeyOf(rows.last(), last.Recno);
    last.Values = rows.last();
    SetCurrent(std::move(last));
    m_eof = false;
    m_bof = false;
    emit DataChanged();
}

// Writes new rows together with their record numbers and all tag keys. Both lists must have the
// same length and every row a value, empty or not, for each stored field. The cursor and
// DataChanged are left to the callers.
void TTable::WriteRows(const QList<QVariantList> &rows, const QList<qint64> &recnos)
{
    TSqlDriver &driver = m_db->Driver();
    const QString name = SqlName();
    const int fieldCount = int(m_info->Fields.size());
    // The columns any row sets; the others stay empty, as Post leaves them.
    QList<int> fields;
    QStringList columns{Quote(RecnoColumn)};
    for (int i = 0; i < fieldCount; ++i) {
        for (const QVariantList &row : rows) {
            if (row[i].isValid()) {
                fields << i;
                columns << Quote(m_info->Fields[i].Name);
                break;
            }
        }
    }
    for (int t = 0; t < m_info->Tags.size(); ++t)
        columns << Quote(m_info->Tags[t].Column);
    // The key of the table's order is one of the tags' keys: each is computed once a row.
    const int orderKey = m_tempIndex < 0 ? m_tagIndex : -1;
    QList<QByteArray> orderKeys;
    if (orderKey >= 0)
        orderKeys.reserve(rows.size());
    TSqlParams values;
    values.reserve(rows.size() * columns.size());
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QVariantList &row = rows[r];
        values.append({recnos[r], RecnoParamDef});
        for (const int i : std::as_const(fields))
            values.append({row[i], m_info->Fields[i]});
        for (int t = 0; t < m_info->Tags.size(); ++t) {
            QByteArray key = RowKey(t, row, recnos[r]);
            if (t == orderKey)
                orderKeys.append(key);
            values.append({std::move(key), KeyParamDef});
        }
    }
    {
        std::optional<TTransaction> transaction;
        // An engine that takes the rows in one stream does it in one statement. Otherwise more
        // than one row may mean several INSERTs, and the level makes them succeed or fail
        // together.
        if (WriteNeedsLevel(*m_db, !driver.CopiesRows() && rows.size() > 1))
            transaction.emplace(*m_db);
        // The values lie flat, row after row, each row in the order of columns: 2 rows of 3
        // columns are 6 values. Record number, used fields and tags must therefore be appended
        // above in the same order as their names.
        driver.CopyRows(name, columns, values);
        if (transaction)
            transaction->Commit();
    }
    for (const qint64 recno : recnos)
        TWrittenRows::Note(m_db, name, recno);
    // Announced after the level has ended, so listeners do not hear of rows that were refused.
    for (qsizetype r = 0; r < rows.size(); ++r)
        emit RecordWritten(TKeysetEntry{recnos[r], orderKey >= 0 ? orderKeys[r]
                                                   : KeyOf(rows[r], recnos[r])},
                           false);
}

// Gives up the pending changes without touching the table's rows. The state goes back to Browse
// before the signals, so listeners asking for it get the new one.
void TTable::Cancel()
{
    CheckActive();
    if (m_state != TDataSetState::Edit && m_state != TDataSetState::Insert)
        return;
    if (BeforeCancel)
        BeforeCancel(*this);
    if (m_state == TDataSetState::Insert) {
        m_state = TDataSetState::Browse;
        m_insertRecno = 0;
        // Goes back to the record the insert started from, using the copy taken then, not a fresh
        // read. If there was none, the table has no current record again.
        if (m_beforeInsert.Recno > 0)
            SetCurrent(m_beforeInsert);
        else
            ClearCurrent();
    } else {
        m_state = TDataSetState::Browse;
        // The old values hold the calculated fields too, so OnCalcFields need not run.
        m_values = m_oldValues;
        emit RecordChanged();
    }
    m_changed.fill(false);
    ReleaseEditLock();
    emit StateChanged();
    if (AfterCancel)
        AfterCancel(*this);
}

// Deletes the current record and moves to its neighbour. During an insert there is nothing in the
// database yet, so the new row is just dropped.
void TTable::Delete()
{
    CheckWritable();
    if (m_state == TDataSetState::Insert) {
        Cancel();
        return;
    }
    if (m_recno <= 0)
        throw EDatabaseError(QStringLiteral("Table %1 has no current record to delete").arg(SqlName()));
    const qint64 recno = m_recno;
    bool lockedHere = false;
    const auto work = [&] {
        if (BeforeDelete)
            BeforeDelete(*this);
        // A record already locked by the hold or by the edit is not locked again. lockedHere
        // remembers a lock taken for the delete, so that it is given back on success and on
        // failure and the others are left to their owners.
        if (m_heldRecno != recno && m_editLockRecno != recno) {
            if (!m_db->Driver().TryLockRecord(SqlName(), recno))
                ThrowLocked(recno);
            lockedHere = true;
        }
        std::optional<TTransaction> transaction;
        if (WriteNeedsLevel(*m_db, !m_tempIndexes.isEmpty()))
            transaction.emplace(*m_db);
        m_db->Driver().Execute(QStringLiteral("DELETE FROM %1 WHERE %2 = ?")
                                   .arg(Quote(SqlName()), Quote(RecnoColumn)),
                               {{recno, RecnoParamDef}});
        if (!m_tempIndexes.isEmpty())
            WriteTemporaryKey(recno, {}, true);
        if (transaction)
            transaction->Commit();
    };
    try {
        if (AroundWrite)
            AroundWrite(*this, work);
        else
            work();
    } catch (...) {
        if (lockedHere)
            m_db->Driver().UnlockRecord(SqlName(), recno);
        throw;
    }
    TWrittenRows::Note(m_db, SqlName(), recno);
    if (lockedHere)
        m_db->Driver().UnlockRecord(SqlName(), recno);
    ReleaseEditLock();
    // The hold ends with its record; kept, its number would point to a row that no longer exists.
    if (m_heldRecno == recno) {
        m_db->Driver().UnlockRecord(SqlName(), recno);
        m_heldRecno = 0;
    }
    const bool wasEditing = m_state == TDataSetState::Edit;
    m_state = TDataSetState::Browse;
    // Sent while m_key is still the deleted row's key, so that listeners can find its place in the
    // order.
    emit RecordWritten(TKeysetEntry{recno, m_key}, true);
    if (wasEditing)
        emit StateChanged();
    TRow removed;
    removed.Recno = recno;
    removed.Key = m_key;
    PositionAfterRemoval(removed);
    emit DataChanged();
    if (AfterDelete)
        AfterDelete(*this);
}

// Holds one record across moves, edits and posts until UnlockRecord or Close. A hold on another
// record is let go first, so if the new lock is refused the table holds none.
void TTable::LockRecord()
{
    CheckActive();
    if (m_recno <= 0)
        throw EDatabaseError(QStringLiteral("Table %1 has no current record to lock").arg(SqlName()));
    if (m_heldRecno == m_recno)
        return;
    if (m_heldRecno > 0)
        UnlockRecord();
    // The edit has the lock already, so the hold just shares it. ReleaseEditLock sees that both
    // name the same record and leaves it locked when the edit ends.
    if (m_editLockRecno == m_recno) {
        m_heldRecno = m_recno;
        return;
    }
    if (!m_db->Driver().TryLockRecord(SqlName(), m_recno))
        ThrowLocked(m_recno);
    m_heldRecno = m_recno;
}

// Hands the edit's lock over to the caller: the table forgets it without letting it go, and from
// then on the caller has to unlock the record. False means there was no lock to give, or that it
// belongs to the hold.
bool TTable::TakeEditLock()
{
    if (m_state != TDataSetState::Edit || m_editLockRecno <= 0 || m_editLockRecno == m_heldRecno)
        return false;
    m_editLockRecno = 0;
    return true;
}

void TTable::UnlockRecord()
{
    if (m_heldRecno <= 0)
        return;
    const qint64 recno = m_heldRecno;
    m_heldRecno = 0;
    // The edit still needs the lock it took through the hold.
    if (m_editLockRecno == recno)
        return;
    // The edit began under the hold and took no lock of its own. The lock passes to the edit, and
    // the end of the edit releases it.
    if (m_state == TDataSetState::Edit && m_recno == recno) {
        m_editLockRecno = recno;
        return;
    }
    m_db->Driver().UnlockRecord(SqlName(), recno);
}

// ---------------------------------------------------------------------------
// Temporary tags

void TTable::CreateTemporaryIndex(const TIndexDef &index)
{
    CheckBrowse("create an index");
    // Parsed before anything is created, so a bad expression leaves no trace.
    auto expression = std::make_shared<TKeyExpression>(index.Expression, m_info->Fields);
    for (const TTemporaryIndex &existing : std::as_const(m_tempIndexes))
        if (existing.Def.Name.compare(index.Name, Qt::CaseInsensitive) == 0)
            throw EDatabaseError(QStringLiteral("Index tag %1 already exists").arg(index.Name));
    TTemporaryIndex temporary{index, expression, TakeTemporaryName(SqlName())};
    TSqlDriver &driver = m_db->Driver();
    // Table, index and keys come to be together or not at all.
    TTransaction transaction(*m_db);
    driver.Execute(QStringLiteral("CREATE TEMP TABLE %1 (%2 bigint PRIMARY KEY, \"K\" %3)")
                       .arg(Quote(temporary.TableName), Quote(RecnoColumn), driver.KeyColumnType()));
    // Key and record number together are exactly the order that reads use, so rows come from this
    // index already sorted.
    driver.Execute(QStringLiteral("CREATE INDEX %1 ON %2 (\"K\", %3)")
                       .arg(Quote(temporary.TableName + QStringLiteral("$K")), Quote(temporary.TableName),
                            Quote(RecnoColumn)));
    QStringList select{Quote(RecnoColumn)};
    const QList<int> used = expression->FieldIndexes();
    for (int f : used)
        select << Quote(m_info->Fields[f].Name);
    // Read in portions by record number, each starting behind the last number seen, so that a long
    // table is never held in memory as a whole. 4500 rows come as 2000, 2000 and 500, and the
    // short portion ends the loop.
    const QString read = QStringLiteral("SELECT %1 FROM %2 WHERE %3 > ? ORDER BY %3 LIMIT 2000")
                             .arg(select.join(u','), Quote(SqlName()), Quote(RecnoColumn));
    // The expression finds its fields by their index in the table, so the row has full width
    // although just the fields it uses are read and filled in.
    QVariantList row;
    for (int i = 0; i < m_info->Fields.size(); ++i)
        row << QVariant();
    qint64 last = 0;
    for (;;) {
        QList<QPair<qint64, QByteArray>> keys;
        {
            TStatementLease lease(driver, read);
            TSqlStatement &statement = *lease;
            statement.Bind({{last, RecnoParamDef}});
            statement.Exec();
            while (statement.Next()) {
                last = statement.Int64(0);
                for (int k = 0; k < used.size(); ++k)
                    row[used[k]] = statement.Value(k + 1, m_info->Fields[used[k]]);
                keys.append({last, expression->Key(row, last)});
            }
        }
        // The SELECT has been given back by now. A portion of 2000 keys goes in with 10 statements
        // of 200 rows.
        for (qsizetype start = 0; start < keys.size(); start += RowsPerInsert) {
            const qsizetype count = qMin<qsizetype>(RowsPerInsert, keys.size() - start);
            QStringList marks;
            TSqlParams params;
            for (qsizetype i = 0; i < count; ++i) {
                marks << QStringLiteral("(?, ?)");
                params.append({keys[start + i].first, RecnoParamDef});
                params.append({keys[start + i].second, KeyParamDef});
            }
            driver.Execute(QStringLiteral("INSERT INTO %1 (%2, \"K\") VALUES %3")
                               .arg(Quote(temporary.TableName), Quote(RecnoColumn), marks.join(u',')),
                           params);
        }
        if (keys.size() < 2000)
            break;
    }
    transaction.Commit();
    // Listed after the commit, so a failed build is not offered as an index.
    m_tempIndexes << temporary;
}

void TTable::DeleteTemporaryIndex(const QString &tag)
{
    CheckBrowse("delete an index");
    for (int i = 0; i < m_tempIndexes.size(); ++i) {
        if (m_tempIndexes[i].Def.Name.compare(tag, Qt::CaseInsensitive) != 0)
            continue;
        const bool current = i == m_tempIndex;
        m_db->Driver().Execute(QStringLiteral("DROP TABLE %1").arg(Quote(m_tempIndexes[i].TableName)));
        GiveBackTemporaryName(*m_db, SqlName(), m_tempIndexes[i].TableName);
        m_tempIndexes.removeAt(i);
        // When the order in use goes, the table falls back to record number order with the same
        // record current. For any other tag the list has moved up, so Configure has to look up the
        // position of the one in use again.
        if (current) {
            SetIndexName(QString());
        } else {
            const QString name = m_indexName;
            Configure();
            m_indexName = name;
        }
        return;
    }
    throw EDatabaseError(QStringLiteral("Index tag %1 not found in table %2").arg(tag, SqlName()));
}

// ---------------------------------------------------------------------------
// Keyset windows for views

QString TTable::KeysetBound(const TKeysetEntry &entry, bool after, TSqlParams &params) const
{
    // After an entry means greater in an ascending order and smaller in a descending one; before
    // it is the other way round. For an entry with key B and record 7, after it in a descending
    // order, the text reads: key <= B and (key, recno) < (B, 7). The entry itself is never
    // included.
    const bool greater = after != m_descending;
    const QString comparison = greater ? QStringLiteral(">") : QStringLiteral("<");
    if (m_keySql.isEmpty()) {
        params.append({entry.Recno, RecnoParamDef});
        return QStringLiteral("%1 %2 ?").arg(m_recnoSql, comparison);
    }
    // The plain bound on the key lets either engine seek; the row value breaks
    // the ties of an equal key.
    params.append({entry.Key, KeyParamDef});
    params.append({entry.Key, KeyParamDef});
    params.append({entry.Recno, RecnoParamDef});
    return QStringLiteral("%1 %2= ? AND (%1, %3) %2 (?, ?)")
        .arg(m_keySql, comparison, m_orderRecnoSql);
}

namespace {

// Up to limit entries of an order from a condition on: the record numbers and keys.
QString KeysetSelect(const QString &recnoSql, const QString &keySql, const QString &orderRecnoSql,
                     const QString &fromSql, const QString &condition, bool ascending, int limit)
{
    // Lists the record number and the key, or NULL where the order has none, in the columns
    // ReadEntries reads. The sort must agree with the comparison in KeysetBound, or LIMIT would
    // keep the wrong rows.
    const QString order = ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
    const QString orderBy = keySql.isEmpty() ? recnoSql + order
                                             : keySql + order + u',' + orderRecnoSql + order;
    return QStringLiteral("SELECT %1,%2 FROM %3 WHERE %4 ORDER BY %5 LIMIT %6")
        .arg(recnoSql, keySql.isEmpty() ? QStringLiteral("NULL") : keySql, fromSql, condition,
             orderBy)
        .arg(limit);
}

QList<TKeysetEntry> ReadEntries(TSqlDriver &driver, const QString &sql, const TSqlParams &params,
                                bool keyed, int expected)
{
    QList<TKeysetEntry> entries;
    // The expected number is a limit that may be far above what is found, so no more than 4096
    // places are reserved ahead.
    entries.reserve(qMin(expected, 4096));
    TStatementLease lease(driver, sql);
    TSqlStatement &statement = *lease;
    statement.Bind(params);
    statement.Exec();
    while (statement.Next())
        entries << TKeysetEntry{statement.Int64(0), keyed ? statement.Bytes(1) : QByteArray()};
    return entries;
}

} // namespace

// Reads record numbers and keys for a view, without moving the cursor. They come in walking order
// from the entry, which is left out, or from the end of the order the walk starts at. skip passes
// over rows first: with limit 1 and skip 99 the result is the hundredth row on the way.
QList<TKeysetEntry> TTable::ReadKeyset(const std::optional<TKeysetEntry> &from, bool forward,
                                       int limit, int skip)
{
    CheckActive();
    if (limit <= 0)
        return {};
    TSqlParams params;
    QString condition = BaseCondition(params);
    if (from)
        condition += QStringLiteral(" AND ") + KeysetBound(*from, forward, params);
    QString sql = KeysetSelect(m_recnoSql, m_keySql, m_orderRecnoSql, m_fromSql, condition,
                               forward != m_descending, limit);
    if (skip > 0)
        sql += QStringLiteral(" OFFSET %1").arg(skip);
    return ReadEntries(m_db->Driver(), sql, params, !m_keySql.isEmpty(), limit);
}

// Returns up to limit entries on each side, sorted in the table's order and without the entry
// itself; before says how many of them come ahead of it. In record number order with rows 1 to 9,
// a limit of 2 around 5 gives 3, 4, 6 and 7, with before at 2.
QList<TKeysetEntry> TTable::ReadKeysetAround(const TKeysetEntry &entry, int limit, int &before)
{
    CheckActive();
    before = 0;
    if (limit <= 0)
        return {};
    // Both sides in one statement: a window placing a record among its neighbours waits on
    // it, and each statement costs a round trip (and, on a server, a plan) of its own.
    TSqlParams params;
    QStringList sides;
    for (const bool forward : {false, true}) {
        QString condition = BaseCondition(params);
        condition += QStringLiteral(" AND ") + KeysetBound(entry, forward, params);
        // Each side is wrapped in a SELECT of its own, since ORDER BY and LIMIT would otherwise
        // not belong to one side. The values of both sides run on in one list, in the order the
        // sides are joined.
        sides << QStringLiteral("SELECT * FROM (%1) s%2")
                     .arg(KeysetSelect(m_recnoSql, m_keySql, m_orderRecnoSql, m_fromSql,
                                       condition, forward != m_descending, limit))
                     .arg(forward ? 1 : 0);
    }
    QList<TKeysetEntry> entries = ReadEntries(m_db->Driver(),
                                              sides.join(QStringLiteral(" UNION ALL ")), params,
                                              !m_keySql.isEmpty(), 2 * limit);
    // Neither engine promises the order of a union's rows.
    std::sort(entries.begin(), entries.end(),
              [this](const TKeysetEntry &a, const TKeysetEntry &b) { return KeysetBefore(a, b); });
    // The sorted entries fall into those before the entry and those after it, so a binary search
    // finds the border.
    before = int(std::partition_point(entries.cbegin(), entries.cend(),
                                      [&](const TKeysetEntry &other) {
                                          return KeysetBefore(other, entry);
                                      })
                 - entries.cbegin());
    return entries;
}

// Returns the entry of a record if it lies within range and filter, and nothing if it does not,
// which is how a view can tell whether it shows the record.
std::optional<TKeysetEntry> TTable::KeysetEntryOf(qint64 recno)
{
    CheckActive();
    TSqlParams params;
    const QString condition = BaseCondition(params);
    params.append({recno, RecnoParamDef});
    TStatementLease lease(m_db->Driver(),
                          QStringLiteral("SELECT %1 FROM %2 WHERE %3 AND %4 = ?")
                              .arg(m_keySql.isEmpty() ? QStringLiteral("NULL") : m_keySql,
                                   m_fromSql, condition, m_recnoSql));
    TSqlStatement &statement = *lease;
    statement.Bind(params);
    statement.Exec();
    if (!statement.Next())
        return std::nullopt;
    return TKeysetEntry{recno, m_keySql.isEmpty() ? QByteArray() : statement.Bytes(0)};
}

// Counts the rows strictly between two entries. low comes first in the table's order, which in a
// descending one means the larger key; a missing entry leaves that side open. OnFilterRecord is
// not asked.
int TTable::CountBetween(const std::optional<TKeysetEntry> &low,
                         const std::optional<TKeysetEntry> &high)
{
    CheckActive();
    TSqlParams params;
    QString condition = BaseCondition(params);
    if (low)
        condition += QStringLiteral(" AND ") + KeysetBound(*low, true, params);
    if (high)
        condition += QStringLiteral(" AND ") + KeysetBound(*high, false, params);
    return int(m_db->Driver().QueryInt(
        QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(m_fromSql, condition), params));
}

// Walks over the next rows of the order, whether the filter takes them or not, and sets passed to
// how many of them it takes. The result is the last row walked over, from which the next call goes
// on, or nothing once the end is reached. A long count can so be done in short steps.
std::optional<TKeysetEntry> TTable::CountSlice(const std::optional<TKeysetEntry> &from,
                                               bool forward, int rows, int &passed)
{
    CheckActive();
    passed = 0;
    if (rows <= 0)
        return from;
    // The rows strictly between from and to (an empty end is open) in walking order.
    const auto countOn = [&](const std::optional<TKeysetEntry> &to) {
        return forward ? CountBetween(from, to) : CountBetween(to, from);
    };
    if (!HasFilterCondition()) {
        // Without a filter every row counts, so one jump over rows - 1 rows finds the end of the
        // slice. If there is no row that far on, the rest is counted and the walk is over.
        const QList<TKeysetEntry> reach = ReadKeyset(from, forward, 1, rows - 1);
        if (reach.isEmpty()) {
            passed = countOn(std::nullopt);
            return std::nullopt;
        }
        passed = rows;
        return reach.first();
    }
    // The slice's end is read through the order and range alone (the filter's index range,
    // which bounds the rows read, included); whether it passes comes with it.
    TSqlParams params;
    // Asked for first because the filter stands in the SELECT list, ahead of the FROM and WHERE
    // whose values follow. BaseCondition is then called without the filter, or its refused rows
    // would not be walked over.
    QString filterSql;
    filterSql = FilterCondition(params);
    QString condition = BaseCondition(params, false, true);
    if (from)
        condition += QStringLiteral(" AND ") + KeysetBound(*from, forward, params);
    const bool ascending = forward != m_descending;
    const QString order = ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
    const QString orderBy = m_keySql.isEmpty()
                                ? m_recnoSql + order
                                : m_keySql + order + u',' + m_orderRecnoSql + order;
    const QString sql =
        QStringLiteral("SELECT %1,%2,CASE WHEN %3 THEN 1 ELSE 0 END FROM %4 WHERE %5 "
                       "ORDER BY %6 LIMIT 1 OFFSET %7")
            .arg(m_recnoSql, m_keySql.isEmpty() ? QStringLiteral("NULL") : m_keySql, filterSql,
                 m_fromSql, condition, orderBy)
            .arg(rows - 1);
    std::optional<TKeysetEntry> reach;
    bool reachPasses = false;
    {
        // Planned for the slice: a plan for any slice reads and sorts the rest of a long
        // range to find the row that ends this one.
        TStatementLease lease(m_db->Driver(), sql, TStatementLease::TForValues());
        TSqlStatement &statement = *lease;
        statement.Bind(params);
        statement.Exec();
        if (statement.Next()) {
            reach = TKeysetEntry{statement.Int64(0),
                                 m_keySql.isEmpty() ? QByteArray() : statement.Bytes(1)};
            // A filter that comes out as NULL does not pass, just as in a WHERE.
            reachPasses = !statement.IsNull(2) && statement.Int64(2) != 0;
        }
    }
    // The count leaves out the end row, which is added if it passes. For 100 rows the hundredth is
    // the end; with 30 passing among the 99 before it and the end row passing too, passed is 31.
    // Without an end row the count runs to the end of the order.
    passed = countOn(reach) + (reachPasses ? 1 : 0);
    return reach;
}

bool TTable::KeysetBefore(const TKeysetEntry &a, const TKeysetEntry &b) const
{
    // Keys compare as unsigned bytes, as both engines compare them.
    const int byKey = m_keySql.isEmpty() ? 0 : a.Key.compare(b.Key);
    const bool before = byKey != 0 ? byKey < 0 : a.Recno < b.Recno;
    const bool same = byKey == 0 && a.Recno == b.Recno;
    // Equal entries have to be caught apart: in a descending order the comparison alone would turn
    // their "not before" into "before", and std::sort needs an ordering in which no entry comes
    // before itself. With equal keys the record number decides, so in a descending order record 7
    // comes before record 5.
    return !same && before != m_descending;
}
