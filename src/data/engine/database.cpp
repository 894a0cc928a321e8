/*
 * Keeps tables, their index tags and nested transactions on one SQL connection, storing the sort
 * key of a tag in a key column beside the fields. Two bookkeeping tables support this: one row per
 * tag with its expression, and a stamp per table that grows when its layout changes. An open
 * compares that stamp with the one its kept layout was read under, and reads the layout again only
 * when they differ. A layout change runs in a transaction, raises the stamp inside it with
 * TouchLayout and drops the kept layouts with ForgetTable after the commit. Inner transaction
 * levels are savepoints, except within a whole transaction, where an undone inner level makes the
 * outermost commit fail.
 */
#include "data/engine/database.h"
#include "data/engine/worktablelayout.h"

#include "data/engine/errors.h"
#include "data/engine/keyexpression.h"
#include "data/engine/sqlitedriver.h"
#include "data/engine/table.h"
#include "data/engine/wholetransaction.h"
#include "data/engine/writtenrows.h"

#include <QSet>

namespace {

// One row per tag: its table, name, key expression, direction and place. POS starts at 1, which
// lets AddIndex read 0 as "this tag has no row yet".
const QString CatalogueTable = QStringLiteral("_qm_indexes");
// One row per table whose layout ever changed (rarely two, when two
// workstations made the first row at once: the larger stamp counts).
const QString LayoutTable = QStringLiteral("_qm_layout");
// Rows read at a time by WriteKeys and RestructureTable. Both stop at the first chunk that comes
// back shorter than this, so the LIMIT in their queries and the test at the end of their loops
// must use the same number.
constexpr int ChunkRows = 2000;

QString Quote(const QString &name)
{
    return TSqlDriver::QuoteIdentifier(name);
}

// The embedded engine's driver, which keeps an index's name when its table is renamed; none
// on a database server, where an index is renamed with its table.
const TSqliteDriver *KeepsIndexNames(const TSqlDriver &driver)
{
    // The cast is unchecked and relies on Kind() alone, so a driver may report Sqlite only when it
    // is a TSqliteDriver.
    return driver.Kind() == TConnectionParams::Engine::Sqlite
               ? static_cast<const TSqliteDriver *>(&driver)
               : nullptr;
}

// The index of a tag of table as it stands: empty when it has none.
QString TagIndex(const TSqlDriver &driver, const QString &table, const QString &tag)
{
    // After a rename the index can still carry the old table's name, so here the driver is asked
    // which index belongs to the tag.
    if (const TSqliteDriver *sqlite = KeepsIndexNames(driver))
        return sqlite->TagIndex(table, tag);
    // Elsewhere the name is computed and not looked up, so it is never empty, even if no such
    // index exists. Callers therefore drop it with IF EXISTS.
    return table + u'$' + tag;
}

// The engine index of a tag: its key column, the record number breaking ties. With
// ifMissing, empty when the tag has its index.
QString TagIndexDefinition(const TSqlDriver &driver, const QString &table, const QString &tag,
                           bool ifMissing)
{
    // Table "orders" with tag "CODE" gives the index name orders$CODE.
    QString name = table + u'$' + tag;
    QString condition = ifMissing ? QStringLiteral("IF NOT EXISTS ") : QString();
    // With the embedded engine IF NOT EXISTS would test the wrong thing: an index of this name may
    // belong to a renamed table, while this tag's own index has another name. The tag itself is
    // looked up instead, a free name is taken, and the condition is dropped.
    if (const TSqliteDriver *sqlite = KeepsIndexNames(driver)) {
        if (ifMissing && !sqlite->TagIndex(table, tag).isEmpty())
            return {};
        name = sqlite->FreeTagIndexName(table, tag);
        condition.clear();
    }
    return QStringLiteral("CREATE INDEX %1%2 ON %3 (%4, %5)")
        .arg(condition, Quote(name), Quote(table), Quote(KeyColumnPrefix + tag), Quote(RecnoColumn));
}

bool IsDecimalValue(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<TDecimal>();
}

// The exact decimal a stored value stands for, used to compare a number before and after
// conversion. Kinds not handled here, such as a double, give nullopt, which CarryOver takes as
// "cannot tell" and does not count as a loss.
std::optional<TDecimal> ExactNumber(const QVariant &value)
{
    if (IsDecimalValue(value))
        return value.value<TDecimal>();
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
        return TDecimal::FromInteger(value.toLongLong());
    if (value.typeId() == QMetaType::QString)
        return TDecimal::Parse(value.toString(), TDecimal::MaxScale);
    return std::nullopt;
}

// Brings a stored value into the target field, counting in the report what
// does not come over whole.
QVariant CarryOver(const TFieldDef &target, const QVariant &value, TCarryOverReport &report)
{
    // A value that was already empty loses nothing, so it passes without being counted.
    if (!value.isValid())
        return value;
    QVariant result;
    // One value that cannot be converted must not stop the copy of a whole table; it becomes empty
    // and is counted under the target field's name.
    try {
        result = NormalizeFieldValue(target, value);
    } catch (const EDatabaseError &) {
        result = QVariant();
    }
    if (!result.isValid()) {
        ++report.Emptied[target.Name];
        return result;
    }
    bool whole = true;
    if (target.Kind == TFieldKind::Char) {
        // The whole text the value gives, as a field without a length keeps it.
        QString full = NormalizeFieldValue({target.Name, TFieldKind::Memo}, value).toString();
        // Trailing blanks do not count as lost text: "AB  " kept as "AB" is whole, while "ABCD"
        // kept as "ABC" is counted as shortened.
        while (full.endsWith(u' '))
            full.chop(1);
        whole = result.toString() == full;
    } else if (target.Kind == TFieldKind::Numeric || target.Kind == TFieldKind::Integer) {
        const std::optional<TDecimal> before = ExactNumber(value);
        const std::optional<TDecimal> after = ExactNumber(result);
        // Compared as exact decimals: 12.5 carried over as 12.50 is whole, 12.345 carried over as
        // 12.35 is not. When either side has no exact number the value passes as whole.
        whole = !before || !after || *before == *after;
    }
    if (!whole)
        ++report.Shortened[target.Name];
    return result;
}

} // namespace

// One line per affected field, the emptied ones before the shortened ones; empty text when
// everything came over whole. A field that lost values in both ways has two lines.
QString TCarryOverReport::Text() const
{
    QStringList lines;
    for (auto it = Emptied.constBegin(); it != Emptied.constEnd(); ++it)
        lines << QStringLiteral("%1: %2 value(s) did not fit and were left empty").arg(it.key()).arg(it.value());
    for (auto it = Shortened.constBegin(); it != Shortened.constEnd(); ++it)
        lines << QStringLiteral("%1: %2 value(s) were cut or rounded to fit").arg(it.key()).arg(it.value());
    return lines.join(u'\n');
}

// Field names match regardless of case; -1 when there is no such field.
int TTableInfo::FieldIndex(const QString &name) const
{
    for (int i = 0; i < Fields.size(); ++i)
        if (Fields[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The position within Tags, which holds just the tags that have a key column, so a tag with a
// catalogue row but no column gives -1 too.
int TTableInfo::TagIndex(const QString &tag) const
{
    for (int i = 0; i < Tags.size(); ++i)
        if (Tags[i].Def.Name.compare(tag, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

TDatabase::TDatabase(const TConnectionParams &params) : m_driver(TSqlDriver::Create(params))
{
    EnsureCatalogue();
}

TDatabase::~TDatabase()
{
    // A list still kept outlives its connection: it keeps what it has and nothing more.
    if (m_writtenRows)
        m_writtenRows->Stop();
}

// Makes the two bookkeeping tables when they are missing. The table list is read once, so a
// database that already has both costs a single look and no CREATE.
void TDatabase::EnsureCatalogue()
{
    const QStringList tables = m_driver->Tables();
    const auto create = [&](const QString &table, const QString &columns) {
        if (tables.contains(table))
            return;
        // IF NOT EXISTS does not cover two connections creating the table at the same instant; the
        // loser can still get an error. It is swallowed only if the table is there afterwards,
        // otherwise it goes on to the caller.
        try {
            m_driver->Execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(Quote(table), columns));
        } catch (const EDatabaseError &) {
            // Another workstation created it at the same moment.
            if (!m_driver->TableExists(table))
                throw;
        }
    };
    create(CatalogueTable, QStringLiteral("\"TABLE_NAME\" TEXT NOT NULL, \"TAG\" TEXT NOT NULL, "
                                          "\"EXPR\" TEXT NOT NULL, \"DESCENDING\" INTEGER NOT NULL, "
                                          "\"POS\" INTEGER NOT NULL"));
    create(LayoutTable, QStringLiteral("\"TABLE_NAME\" TEXT NOT NULL, \"STAMP\" BIGINT NOT NULL"));
}

// Raises the stamp of a table whose layout changes, which is how other connections learn that the
// layout they keep is out of date. It belongs in the same transaction as the change, so that both
// become visible together or not at all.
void TDatabase::TouchLayout(const QString &name)
{
    // Remembered only inside a transaction, because only there can a later Rollback take the
    // layout back and make the kept layouts wrong.
    m_layoutChanged = m_layoutChanged || InTransaction();
    // Opens of a table this connection holds open take its layout unchecked, while it is
    // kept under a stamp: from here on it is not.
    m_stamps.remove(name);
    // UPDATE first and INSERT only when no row was hit: the first change of a table stores 1, the
    // next 2, and so on. The inner block gives the statement back before the INSERT runs.
    qint64 changed = 0;
    {
        TStatementLease lease(*m_driver, QStringLiteral("UPDATE %1 SET \"STAMP\" = \"STAMP\" + 1 "
                                                        "WHERE \"TABLE_NAME\" = ?")
                                             .arg(Quote(LayoutTable)));
        lease->Bind({{name, {}}});
        lease->Exec();
        changed = lease->RowsAffected();
    }
    if (changed == 0)
        m_driver->Execute(QStringLiteral("INSERT INTO %1 (\"TABLE_NAME\", \"STAMP\") VALUES (?, 1)")
                              .arg(Quote(LayoutTable)),
                          {{name, {}}});
}

// Gives 0 for a table without a stamp row. max() folds the rare double rows into one answer.
static QString LayoutStampSql()
{
    return QStringLiteral("SELECT COALESCE(max(\"STAMP\"), 0) FROM %1 WHERE \"TABLE_NAME\" = ?")
        .arg(Quote(LayoutTable));
}

qint64 TDatabase::LayoutStamp(const QString &name)
{
    return m_driver->QueryInt(LayoutStampSql(), {{name, {}}});
}

// Turns a file-style name into the SQL name: "C:\Data\Orders.DBF" becomes "orders". The kept
// layouts, the open counts and the catalogue rows all go by this form, so a name has to pass
// through here before it is used as a key.
QString TDatabase::SqlTableName(const QString &tableName)
{
    QString name = tableName.trimmed();
    const qsizetype slash = qMax(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    // The path goes before the extension, so a dot in a directory name is not taken for the start
    // of an extension.
    if (slash >= 0)
        name = name.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot in first place is kept, since cutting there would leave an empty name.
    if (dot > 0)
        name.truncate(dot);
    return name.toLower();
}

namespace {

// The connections whose outermost transaction is a whole one, and whether a level inside
// it was rolled back. Kept beside the connection so its layout stays as every user of it
// was built against.
struct TWholeState
{
    // Set by Rollback on an inner level and read by Commit on the outermost one, which then
    // refuses to save.
    bool Broken = false;
};
// Keyed by the connection's address. An entry goes when the outermost level commits or rolls back,
// and StartTransaction removes any leftover before it begins a new one.
QHash<const TDatabase *, TWholeState> WholeTransactions;

} // namespace

TWholeTransaction::TWholeTransaction(TDatabase &db) : m_db(db)
{
    // Asked before StartTransaction, which raises the depth. Opened inside an ordinary
    // transaction, this object is just another savepoint level; only as the outermost level does
    // it make the transaction a whole one.
    const bool outermost = !db.InTransaction();
    db.StartTransaction();
    // Entered after StartTransaction, because that call removes the connection's entry when it
    // begins at depth 0.
    if (outermost)
        WholeTransactions.insert(&db, {});
}

TWholeTransaction::~TWholeTransaction()
{
    if (m_done)
        return;
    try {
        m_db.Rollback();
    } catch (...) {
        // The connection is gone; the server discards the transaction.
    }
}

void TWholeTransaction::Commit()
{
    // Set before the call, because Commit can throw after it has already ended the transaction, as
    // it does for a broken one. The destructor must not roll back a second time, which could undo
    // a level that belongs to an outer caller.
    m_done = true;
    m_db.Commit();
}

// True at any depth below the whole transaction too, not just on its own level. The depth is
// checked as well, so an entry without an open transaction does not count.
bool TWholeTransaction::Active(const TDatabase &db)
{
    return db.InTransaction() && WholeTransactions.contains(&db);
}

// Opens one level: the real transaction at depth 0, a savepoint below it, and nothing but a higher
// count inside a whole transaction.
void TDatabase::StartTransaction()
{
    if (m_depth == 0) {
        WholeTransactions.remove(this);
        m_driver->Begin();
    } else if (!WholeTransactions.contains(this)) {
        // Named after the depth before it is raised: the second level opens qm_level1. Commit and
        // Rollback lower the depth first and so arrive at the same name.
        m_driver->Execute(QStringLiteral("SAVEPOINT qm_level%1").arg(m_depth));
    }
    // Raised last, so a BEGIN or SAVEPOINT that throws leaves the depth as it was.
    ++m_depth;
}

// Ends the innermost level. Only the outermost one makes anything durable; an inner commit merely
// hands its changes to the level around it.
void TDatabase::Commit()
{
    if (m_depth <= 0)
        throw EDatabaseError(QStringLiteral("No transaction to commit"));
    const auto whole = WholeTransactions.constFind(this);
    const bool isWhole = whole != WholeTransactions.cend();
    // Checked before the depth is lowered, since the Rollback called here lowers it itself. The
    // exception tells the caller that work it believed done is gone.
    if (m_depth == 1 && isWhole && whole->Broken) {
        // A level inside was undone, which a whole transaction cannot do alone.
        Rollback();
        throw EDatabaseError(QStringLiteral("Nothing of the transaction was saved: a part of "
                                            "it failed"));
    }
    --m_depth;
    if (m_depth == 0) {
        // The entry goes before the driver commits, so the connection no longer counts as whole
        // even if that commit throws.
        WholeTransactions.remove(this);
        m_driver->Commit();
        m_layoutChanged = false;
    } else if (!isWhole) {
        m_driver->Execute(QStringLiteral("RELEASE SAVEPOINT qm_level%1").arg(m_depth));
    }
}

// Undoes the innermost level. In a whole transaction an inner level has no savepoint to return to,
// so its changes stay in place until the outermost level ends, which from then on can only be by
// undoing everything.
void TDatabase::Rollback()
{
    if (m_depth <= 0)
        throw EDatabaseError(QStringLiteral("No transaction to roll back"));
    --m_depth;
    // Layouts changed inside the transaction do not survive it. A rollback of
    // rows alone (a refused post) keeps them: reading them again costs every
    // later open of a table a few statements.
    if (m_layoutChanged)
        ForgetAllTables();
    const auto whole = WholeTransactions.find(this);
    if (m_depth == 0) {
        // Cleared only at depth 0: after an inner rollback the outer levels may still hold layout
        // changes of their own that a later rollback would take back.
        m_layoutChanged = false;
        if (whole != WholeTransactions.end())
            WholeTransactions.erase(whole);
        m_driver->Rollback();
    } else if (whole != WholeTransactions.end()) {
        whole->Broken = true;
    } else {
        // ROLLBACK TO undoes the changes but leaves the savepoint standing; the RELEASE removes
        // it, so that the next level can use the name again.
        m_driver->Execute(QStringLiteral("ROLLBACK TO SAVEPOINT qm_level%1").arg(m_depth));
        m_driver->Execute(QStringLiteral("RELEASE SAVEPOINT qm_level%1").arg(m_depth));
    }
}

// Drops what is kept of one table in each place: the built layout, its stamp, its part of the
// catalogue snapshot and the driver's columns. Leaving one behind would let an old layout be
// rebuilt from it. The name must already be in the form SqlTableName gives.
void TDatabase::ForgetTable(const QString &name)
{
    m_tables.remove(name);
    m_stamps.remove(name);
    if (m_catalogue)
        m_catalogue->remove(name);
    m_driver->ForgetColumns(name);
}

void TDatabase::ForgetAllTables()
{
    m_tables.clear();
    m_stamps.clear();
    // Resetting the snapshot, rather than emptying it, makes KeptTableInfo read the whole
    // catalogue afresh at the next open outside a transaction.
    m_catalogue.reset();
    m_driver->ForgetAllColumns();
}

void TDatabase::CheckTable(const QString &name)
{
    if (!m_driver->TableExists(name))
        throw EDatabaseError(QStringLiteral("Table %1 does not exist").arg(name));
}

// Builds a layout from raw columns and tags without touching the database. An expression that
// cannot be parsed throws from here.
std::shared_ptr<TTableInfo> TDatabase::MakeTableInfo(const QString &name,
                                                     const TFieldDefs &columns,
                                                     const TIndexDefs &tags)
{
    auto info = std::make_shared<TTableInfo>();
    info->Name = name;
    QSet<QString> keyColumns;
    for (const TFieldDef &def : columns) {
        // Internal columns, such as the record number and the keys, stay out of Fields, so field
        // positions count the caller's fields alone.
        if (IsInternalColumn(def.Name))
            keyColumns.insert(def.Name);
        else
            info->Fields << def;
    }
    for (const TIndexDef &def : tags) {
        TTagInfo tag;
        tag.Def = def;
        tag.Column = KeyColumnPrefix + tag.Def.Name.toUpper();
        // A tag without its key column cannot be used for ordering, so it is left out of the
        // layout although the catalogue lists it.
        if (!keyColumns.contains(tag.Column))
            continue;
        // The expression refers to fields by their position in Fields, so that list has to be
        // complete before the first tag is parsed.
        tag.Expression = std::make_shared<TKeyExpression>(tag.Def.Expression, info->Fields);
        info->Tags << tag;
    }
    QStringList selected;
    selected.reserve(info->Fields.size());
    for (const TFieldDef &def : std::as_const(info->Fields))
        selected << QStringLiteral("m.") + TSqlDriver::QuoteIdentifier(def.Name);
    // Each field is prefixed with "m.", so a query that uses this list has to give the table the
    // alias m.
    info->FieldsSql = selected.join(u',');
    return info;
}

// Without reload the kept layout is returned unchecked, even if another connection has changed the
// table since. With reload columns and tags are read again. OpenTableInfo is the way that compares
// stamps.
std::shared_ptr<const TTableInfo> TDatabase::TableInfo(const QString &tableName, bool reload)
{
    const QString name = SqlTableName(tableName);
    if (!reload) {
        auto it = m_tables.constFind(name);
        if (it != m_tables.constEnd())
            return *it;
    }
    // This also drops the stamp, so the layout stored below counts as unchecked until
    // KeptTableInfo enters the stamp it was read under.
    ForgetTable(name);
    const TFieldDefs &columns = m_driver->CachedColumns(name);
    // A table has at least its record number column, so no columns means no table.
    if (columns.isEmpty())
        throw EDatabaseError(QStringLiteral("Table %1 does not exist").arg(name));
    TIndexDefs tags;
    TStatementLease lease(*m_driver, 
        QStringLiteral("SELECT \"TAG\", \"EXPR\", \"DESCENDING\" FROM %1 WHERE \"TABLE_NAME\" = ? "
                       "ORDER BY \"POS\"")
            .arg(Quote(CatalogueTable)));
    TSqlStatement &statement = *lease;
    statement.Bind({{name, {}}});
    statement.Exec();
    while (statement.Next())
        tags << TIndexDef{statement.NaturalValue(0).toString(),
                          statement.NaturalValue(1).toString(), statement.Int64(2) != 0};
    std::shared_ptr<const TTableInfo> info = MakeTableInfo(name, columns, tags);
    m_tables.insert(name, info);
    return info;
}

// The stamps, tags and columns of all tables in three queries, so that opening many tables one
// after another does not take several queries for each.
QHash<QString, TDatabase::TStoredLayout> TDatabase::ReadCatalogue()
{
    QHash<QString, TStoredLayout> layouts;
    // Stamps first: a change committed after them moves a stamp past the one kept here, so
    // columns or tags read after such a change are never taken for the stamp read before it.
    {
        TStatementLease lease(*m_driver, QStringLiteral("SELECT \"TABLE_NAME\", max(\"STAMP\") "
                                                        "FROM %1 GROUP BY \"TABLE_NAME\"")
                                             .arg(Quote(LayoutTable)));
        lease->Exec();
        while (lease->Next())
            layouts[lease->NaturalValue(0).toString()].Stamp = lease->Int64(1);
    }
    {
        TStatementLease lease(*m_driver,
                              QStringLiteral("SELECT \"TABLE_NAME\", \"TAG\", \"EXPR\", "
                                             "\"DESCENDING\" FROM %1 ORDER BY \"TABLE_NAME\", "
                                             "\"POS\"")
                                  .arg(Quote(CatalogueTable)));
        lease->Exec();
        while (lease->Next())
            layouts[lease->NaturalValue(0).toString()].Tags
                << TIndexDef{lease->NaturalValue(1).toString(), lease->NaturalValue(2).toString(),
                             lease->Int64(3) != 0};
    }
    const QHash<QString, TFieldDefs> columns = m_driver->AllColumns();
    for (auto it = columns.constBegin(); it != columns.constEnd(); ++it)
        layouts[it.key()].Columns = it.value();
    // Stamps and tags of tables that are gone.
    for (auto it = layouts.begin(); it != layouts.end();) {
        // Dropping a table leaves its stamp row in place, so names without columns are expected
        // here.
        if (it->Columns.isEmpty())
            it = layouts.erase(it);
        else
            ++it;
    }
    return layouts;
}

// The tags of each table at once, passed through MakeTableInfo so that they are filtered as
// IndexDefs filters them. A table whose layout cannot be built is missing from the result instead
// of failing the whole call.
QHash<QString, TIndexDefs> TDatabase::AllIndexDefs()
{
    QHash<QString, TStoredLayout> layouts = ReadCatalogue();
    QHash<QString, TIndexDefs> defs;
    for (auto it = layouts.constBegin(); it != layouts.constEnd(); ++it) {
        if (IsInternalColumn(it.key()))
            continue;
        try {
            const auto info = MakeTableInfo(it.key(), it->Columns, it->Tags);
            TIndexDefs tags;
            for (const TTagInfo &tag : info->Tags)
                tags << tag.Def;
            defs.insert(it.key(), tags);
        } catch (const EDatabaseError &) {
            // Left to IndexDefs, which says what is wrong.
        }
    }
    // Read anyway, so the opens that follow take their layouts from it.
    if (!InTransaction())
        m_catalogue = std::move(layouts);
    return defs;
}

// Locks the table, counts the open and returns its current layout. Null means the lock was
// refused; a missing table throws. Each successful call needs a CloseTableInfo with the same
// exclusive flag.
std::shared_ptr<const TTableInfo> TDatabase::OpenTableInfo(const QString &tableName, bool exclusive)
{
    const QString name = SqlTableName(tableName);
    // A copy taken before anything is counted, so the tests below see the state before this open.
    const TOpenCount held = m_opens.value(name);
    // Counting comes last on every path, so an open that throws or is refused leaves no count that
    // CloseTableInfo would have to undo.
    const auto opened = [&](std::shared_ptr<const TTableInfo> info) {
        TOpenCount &opens = m_opens[name];
        ++(exclusive ? opens.Exclusive : opens.Shared);
        return info;
    };
    // This connection already has the table open, so a layout still kept under a stamp is returned
    // without asking the database again.
    if (held.Shared + held.Exclusive > 0) {
        // The other kind of lock than the one held is still the engine's to give.
        const bool lock = (exclusive ? held.Exclusive : held.Shared) == 0;
        if (lock && !m_driver->TryLockTable(name, exclusive))
            return nullptr;
        try {
            const auto kept = m_tables.constFind(name);
            // A change of this connection's own forgets the stamp it was kept under.
            if (kept != m_tables.constEnd() && m_stamps.contains(name))
                return opened(*kept);
            return opened(KeptTableInfo(name, LayoutStamp(name)));
        } catch (...) {
            // Releases only a lock taken by this call; one that was already held still serves the
            // earlier opens.
            if (lock)
                m_driver->UnlockTable(name, exclusive);
            throw;
        }
    }
    // The lock and the stamp are asked of the driver in one call. The answer has three cases: true
    // is locked with stamp filled in, false is refused, and no value means the driver did not do
    // the two together, so they are done one after the other.
    qint64 stamp = 0;
    const std::optional<bool> locked =
        m_driver->TryLockTableReading(name, exclusive, LayoutStampSql(), {{name, {}}}, stamp);
    if (!locked) {
        auto info = KeptTableInfo(name, LayoutStamp(name));
        return m_driver->TryLockTable(name, exclusive) ? opened(info) : nullptr;
    }
    if (!*locked)
        return nullptr;
    try {
        return opened(KeptTableInfo(name, stamp));
    } catch (...) {
        // Without this a table whose layout cannot be read would stay locked with no open counted
        // for it.
        m_driver->UnlockTable(name, exclusive);
        throw;
    }
}

// Takes back one open. A close without a matching open is ignored, and the layout stays kept for
// the next open.
void TDatabase::CloseTableInfo(const QString &tableName, bool exclusive)
{
    const QString name = SqlTableName(tableName);
    const auto opens = m_opens.find(name);
    if (opens == m_opens.end())
        return;
    int &count = exclusive ? opens->Exclusive : opens->Shared;
    if (count == 0)
        return;
    // Shared and exclusive opens are counted apart, and each lock goes with the last open of its
    // kind: after two shared opens the first close keeps the lock and the second releases it.
    if (--count == 0)
        m_driver->UnlockTable(name, exclusive);
    if (opens->Shared + opens->Exclusive == 0)
        m_opens.erase(opens);
}

// The layout of a table that belongs to the given stamp, from the cheapest source that has it: the
// layout already built, then the catalogue snapshot, then a fresh read. Whatever is returned is
// kept under that stamp.
std::shared_ptr<const TTableInfo> TDatabase::KeptTableInfo(const QString &name, qint64 stamp)
{
    const auto kept = m_stamps.constFind(name);
    if (kept != m_stamps.constEnd() && *kept == stamp) {
        if (auto it = m_tables.constFind(name); it != m_tables.constEnd())
            return *it;
    }
    // Inside a transaction a read of the whole catalogue could hold changes of this
    // connection that a rollback takes back.
    if (!m_catalogue && !InTransaction())
        m_catalogue = ReadCatalogue();
    if (m_catalogue) {
        const auto stored = m_catalogue->constFind(name);
        // The snapshot may be older than the table: with stamp 3 in it and 4 in the database, this
        // table alone is read again while the others can still be served from it.
        if (stored != m_catalogue->constEnd() && stored->Stamp == stamp) {
            std::shared_ptr<const TTableInfo> info =
                MakeTableInfo(name, stored->Columns, stored->Tags);
            m_driver->RememberColumns(name, stored->Columns);
            m_tables.insert(name, info);
            m_stamps.insert(name, stamp);
            return info;
        }
    }
    // Read after the stamp: a change that lands in between is seen at the next
    // check, as its stamp has moved past the one kept here.
    auto info = TableInfo(name, true);
    m_stamps.insert(name, stamp);
    return info;
}

bool TDatabase::TableExists(const QString &tableName)
{
    return m_driver->TableExists(SqlTableName(tableName));
}

QStringList TDatabase::TableNames()
{
    QStringList names;
    // The bookkeeping tables pass the same test as internal columns and are hidden from callers.
    for (const QString &name : m_driver->Tables())
        if (!IsInternalColumn(name))
            names << name;
    return names;
}

// Creates an empty table with its key columns, catalogue rows and, unless told otherwise, its
// indexes. All names and expressions are checked before the transaction starts, so a refusal
// leaves nothing to undo.
void TDatabase::CreateTable(const QString &tableName, const TFieldDefs &fields,
                            const TIndexDefs &indexes, TTagIndexes built)
{
    const QString name = SqlTableName(tableName);
    if (name.isEmpty() || IsInternalColumn(name))
        throw EDatabaseError(QStringLiteral("Invalid table name \"%1\"").arg(tableName));
    if (m_driver->TableExists(name))
        throw EDatabaseError(QStringLiteral("Table %1 already exists").arg(name));
    QSet<QString> seen;
    QStringList columns{m_driver->RecnoColumnDefinition()};
    for (const TFieldDef &def : fields) {
        if (def.Name.trimmed().isEmpty() || IsInternalColumn(def.Name))
            throw EDatabaseError(QStringLiteral("Invalid field name \"%1\" in table %2").arg(def.Name, name));
        // Compared in upper case, as FieldIndex ignores case and could never reach the second of
        // "Code" and "CODE".
        if (seen.contains(def.Name.toUpper()))
            throw EDatabaseError(QStringLiteral("Field %1 is given twice in table %2").arg(def.Name, name));
        seen.insert(def.Name.toUpper());
        columns << Quote(def.Name) + u' ' + m_driver->ColumnType(def);
    }
    // A new table is empty: its key columns, tags and catalogue rows are made
    // in one go, with no keys to compute. A tag given twice keeps its first
    // place and its last definition.
    TIndexDefs tags;
    for (const TIndexDef &index : indexes) {
        TIndexDef tag = index;
        tag.Name = tag.Name.trimmed().toUpper();
        if (tag.Name.isEmpty())
            throw EDatabaseError(QStringLiteral("An index tag of table %1 has no name").arg(name));
        TKeyExpression(tag.Expression, fields); // refuses a bad expression before anything is made
        auto it = std::find_if(tags.begin(), tags.end(), [&](const TIndexDef &t) { return t.Name == tag.Name; });
        if (it != tags.end())
            *it = tag;
        else
            tags << tag;
    }
    for (const TIndexDef &tag : std::as_const(tags))
        columns << Quote(KeyColumnPrefix + tag.Name) + u' ' + m_driver->KeyColumnType();
    TTransaction transaction(*this);
    // The table and its indexes go together, and the catalogue rows of all tags in one
    // statement: a practice is made of hundreds of tags, and on a database server each
    // statement is a round trip.
    QStringList definitions{
        QStringLiteral("CREATE TABLE %1 (%2)").arg(Quote(name), columns.join(QStringLiteral(", ")))};
    // With any other choice the tags have key columns and catalogue rows but no engine indexes
    // yet; RenameTable or BuildTagIndexesAside makes them later, for instance after the rows have
    // been filled in.
    if (built == TTagIndexes::WithTable)
        for (const TIndexDef &tag : std::as_const(tags))
            definitions << TagIndexDefinition(*m_driver, name, tag.Name, false);
    m_driver->ExecuteEach(definitions);
    QStringList catalogueRows;
    TSqlParams catalogueParams;
    // Two tags give "(?, ?, ?, ?, ?),(?, ?, ?, ?, ?)" with ten parameters and the places 1 and 2.
    // The parameters must follow the column order of the INSERT below.
    for (int i = 0; i < tags.size(); ++i) {
        catalogueRows << QStringLiteral("(?, ?, ?, ?, ?)");
        catalogueParams << TSqlParam{name, {}} << TSqlParam{tags[i].Name, {}}
                        << TSqlParam{tags[i].Expression, {}}
                        << TSqlParam{tags[i].Descending ? 1 : 0, {}} << TSqlParam{i + 1, {}};
    }
    // A table without tags skips this, as VALUES with nothing after it is not valid SQL.
    if (!catalogueRows.isEmpty())
        m_driver->Execute(QStringLiteral("INSERT INTO %1 (\"TABLE_NAME\", \"TAG\", \"EXPR\", \"DESCENDING\", "
                                         "\"POS\") VALUES %2")
                              .arg(Quote(CatalogueTable), catalogueRows.join(u',')),
                          catalogueParams);
    TouchLayout(name);
    transaction.Commit();
    ForgetTable(name);
}

void TDatabase::CreateTable(const QString &tableName, const QString &definitionText,
                            const TIndexDefs &indexes)
{
    CreateTable(tableName, ParseFieldDefinitions(definitionText), indexes);
}

// Removes the table and its tags but keeps and raises its stamp row. A table made later under the
// same name thus continues from a higher stamp, and no connection mistakes its old layout for the
// new one.
void TDatabase::DeleteTable(const QString &tableName)
{
    const QString name = SqlTableName(tableName);
    CheckTable(name);
    TTransaction transaction(*this);
    m_driver->Execute(QStringLiteral("DROP TABLE %1").arg(Quote(name)));
    m_driver->Execute(QStringLiteral("DELETE FROM %1 WHERE \"TABLE_NAME\" = ?").arg(Quote(CatalogueTable)),
                      {{name, {}}});
    TouchLayout(name);
    transaction.Commit();
    ForgetTable(name);
}

// Appends the rows of source to target, matching fields by name, and reports what did not fit.
// Rows already in target stay. It is one transaction, so a failure leaves target as it was.
TCarryOverReport TDatabase::CopyTableContents(const QString &source, const QString &target,
                                              const TProgressCallback &progress,
                                              bool keepRecnos)
{
    TTable from(this);
    from.SetTableName(source);
    from.Open();
    TTable to(this);
    to.SetTableName(target);
    to.Open();
    QList<QPair<int, int>> pairs;
    // Pairs of source and target position. Target fields that source lacks are never set and stay
    // as Append leaves them; source fields that target lacks are dropped.
    for (int i = 0; i < to.FieldCount(); ++i) {
        const int j = from.FieldIndex(to.FieldDefs()[i].Name);
        if (j >= 0)
            pairs.append({j, i});
    }
    const int total = from.RecordCount();
    int done = 0;
    TCarryOverReport report;
    TTransaction transaction(*this);
    for (from.First(); !from.Eof(); from.Next()) {
        to.Append();
        if (keepRecnos)
            to.SetInsertRecNo(from.RecNo());
        for (const auto &[j, i] : pairs)
            to.Fields(i).SetValue(CarryOver(to.FieldDefs()[i], from.Fields(j).Value(), report));
        to.PostBatched();
        // Reports every 500 rows and at the last one: 1200 rows give 41, 83 and 100 percent. The
        // count only advances when there is a callback to tell.
        if (progress && total > 0 && (++done % 500 == 0 || done == total))
            progress(done * 100 / total);
    }
    // Rows posted in a batch may still be waiting, so they have to be written before the commit.
    to.FlushBatch();
    transaction.Commit();
    return report;
}

void TDatabase::PackTable(const QString &tableName, const TProgressCallback &progress)
{
    const QString name = SqlTableName(tableName);
    CheckTable(name);
    // The engines refuse to vacuum inside a transaction, so this is caught early with a message
    // that names the table.
    if (InTransaction())
        throw EDatabaseError(QStringLiteral("Table %1 cannot be packed inside a transaction").arg(name));
    if (progress)
        progress(0);
    m_driver->Vacuum(name);
    if (progress)
        progress(100);
}

// Reads the catalogue again each time instead of using the kept layout, as the methods that
// rebuild or drop tags rely on the list being current.
TIndexDefs TDatabase::IndexDefs(const QString &tableName)
{
    TIndexDefs defs;
    for (const TTagInfo &tag : TableInfo(tableName, true)->Tags)
        defs << tag.Def;
    return defs;
}

void TDatabase::ReindexTable(const QString &tableName, const TProgressCallback &progress)
{
    // Taken before the deletion below, which removes the catalogue rows these definitions come
    // from. Adding them back in list order restores the order of the tags.
    const TIndexDefs defs = IndexDefs(tableName);
    TTransaction transaction(*this);
    DeleteAllIndexes(tableName);
    for (int i = 0; i < defs.size(); ++i) {
        AddIndex(tableName, defs[i], [&](int percent) {
            // Each tag gets an equal share of the bar: with four tags, the third one half done
            // gives (2 * 100 + 50) / 4 = 62 percent.
            if (progress)
                progress((i * 100 + percent) / int(defs.size()));
        });
    }
    transaction.Commit();
    if (progress)
        progress(100);
}

// Adds a tag or defines an existing one again: column, catalogue row, keys and then the index, in
// one transaction. When called inside another transaction, as ReindexTable does, it becomes a
// level of that one.
void TDatabase::AddIndex(const QString &tableName, const TIndexDef &index,
                         const TProgressCallback &progress)
{
    const QString name = SqlTableName(tableName);
    const QString tag = index.Name.trimmed().toUpper();
    if (tag.isEmpty())
        throw EDatabaseError(QStringLiteral("An index tag of table %1 has no name").arg(name));
    auto info = TableInfo(name, true);
    // Parsing first: a bad expression must not leave a column or catalogue row behind.
    auto expression = std::make_shared<TKeyExpression>(index.Expression, info->Fields);
    const QString column = KeyColumnPrefix + tag;

    TTransaction transaction(*this);
    // First: the layout kept below while the keys are written must go if they fail.
    TouchLayout(name);
    // DeleteIndex leaves the key column behind, so it can be here already although the tag is new;
    // it is then used again and all its keys are overwritten.
    bool hasColumn = false;
    for (const TFieldDef &def : m_driver->CachedColumns(name))
        hasColumn = hasColumn || def.Name == column;
    if (!hasColumn)
        m_driver->Execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                              .arg(Quote(name), Quote(column), m_driver->KeyColumnType()));
    // The old index goes before the keys are written, so the engine need not maintain it for each
    // changed key, and its name is free again for the new one.
    const QString previous = TagIndex(*m_driver, name, tag);
    if (!previous.isEmpty())
        m_driver->Execute(QStringLiteral("DROP INDEX IF EXISTS %1").arg(Quote(previous)));
    // A tag defined again keeps its place among the table's tags.
    qint64 position = m_driver->QueryInt(
        QStringLiteral("SELECT COALESCE(min(\"POS\"), 0) FROM %1 WHERE \"TABLE_NAME\" = ? AND \"TAG\" = ?")
            .arg(Quote(CatalogueTable)),
        {{name, {}}, {tag, {}}});
    // Places start at 1, so 0 means the tag has no row; it then goes after the last one, or to 1
    // in a table without tags.
    if (position == 0)
        position = m_driver->QueryInt(
            QStringLiteral("SELECT COALESCE(max(\"POS\"), 0) + 1 FROM %1 WHERE \"TABLE_NAME\" = ?")
                .arg(Quote(CatalogueTable)),
            {{name, {}}});
    m_driver->Execute(QStringLiteral("DELETE FROM %1 WHERE \"TABLE_NAME\" = ? AND \"TAG\" = ?")
                          .arg(Quote(CatalogueTable)),
                      {{name, {}}, {tag, {}}});
    m_driver->Execute(QStringLiteral("INSERT INTO %1 (\"TABLE_NAME\", \"TAG\", \"EXPR\", \"DESCENDING\", "
                                     "\"POS\") VALUES (?, ?, ?, ?, ?)")
                          .arg(Quote(CatalogueTable)),
                      {{name, {}}, {tag, {}}, {index.Expression, {}}, {index.Descending ? 1 : 0, {}},
                       {position, {}}});
    ForgetTable(name);
    // Read again inside the transaction, so the layout contains the new column and tag; the
    // earlier one would have no position for the tag.
    info = TableInfo(name, true);
    const int tagIndex = info->TagIndex(tag);
    // Every key is written without comparing, since a column left from an earlier definition may
    // hold keys of another expression.
    WriteKeys(*info, {tagIndex}, progress, false);
    // Built after the keys are in place, which is one pass over the table instead of an index
    // update per row.
    m_driver->BuildIndexes({TagIndexDefinition(*m_driver, name, tag, false)});
    transaction.Commit();
    ForgetTable(name);
}

void TDatabase::RenameTable(const QString &from, const QString &to)
{
    const QString source = SqlTableName(from);
    const QString target = SqlTableName(to);
    // The tags go with the table: their catalogue rows and their indexes, which are named
    // after it. A table filled with its keys is then put in place without writing them again.
    const TIndexDefs tags = m_driver->TableExists(source) ? IndexDefs(source) : TIndexDefs();
    TTransaction transaction(*this);
    m_driver->RenameTable(source, target);
    if (!tags.isEmpty()) {
        m_driver->Execute(QStringLiteral("UPDATE %1 SET \"TABLE_NAME\" = ? WHERE \"TABLE_NAME\" = ?")
                              .arg(Quote(CatalogueTable)),
                          {{target, {}}, {source, {}}});
        for (const TIndexDef &tag : tags)
            m_driver->RenameIndex(source + u'$' + tag.Name, target + u'$' + tag.Name, target,
                                  Quote(KeyColumnPrefix + tag.Name) + QStringLiteral(", ")
                                      + Quote(RecnoColumn));
        // Tags made without their indexes get them now, from keys the posts wrote.
        QStringList missing;
        // Tags that already have an index give an empty definition on the embedded engine; on a
        // server the statement carries IF NOT EXISTS and does nothing for them.
        for (const TIndexDef &tag : tags) {
            const QString definition = TagIndexDefinition(*m_driver, target, tag.Name, true);
            if (!definition.isEmpty())
                missing << definition;
        }
        m_driver->BuildIndexes(missing);
    }
    // Both names change their meaning: source no longer exists, and target may be kept elsewhere
    // with the layout of an earlier table of that name.
    TouchLayout(source);
    TouchLayout(target);
    transaction.Commit();
    ForgetTable(source);
    ForgetTable(target);
}

// Removes the stamp row of a table, whose stamp then reads as 0 and starts again at 1 with the
// next TouchLayout. Stamps can repeat that way, so this suits only names under which no connection
// still keeps a layout. Catalogue rows and kept layouts are not touched.
void ForgetWorkTableLayout(TDatabase &db, const QString &tableName)
{
    db.Driver().Execute(QStringLiteral("DELETE FROM %1 WHERE \"TABLE_NAME\" = ?").arg(Quote(LayoutTable)),
                        {{TDatabase::SqlTableName(tableName), {}}});
}

// Makes the indexes that the table's tags still lack, from the keys already in the columns. It
// opens no transaction of its own and leaves the stamp alone, since columns and tags stay the
// same.
void TDatabase::BuildTagIndexesAside(const QString &tableName)
{
    const QString name = SqlTableName(tableName);
    QStringList definitions;
    for (const TIndexDef &tag : IndexDefs(name)) {
        const QString definition = TagIndexDefinition(*m_driver, name, tag.Name, true);
        if (!definition.isEmpty())
            definitions << definition;
    }
    m_driver->BuildIndexesAside(definitions);
}

void TDatabase::DeleteIndex(const QString &tableName, const QString &tag)
{
    const QString name = SqlTableName(tableName);
    const QString upperTag = tag.trimmed().toUpper();
    const QString index = TagIndex(*m_driver, name, upperTag);
    TTransaction transaction(*this);
    // With the embedded engine the tag may have no index, for example when the table was created
    // without them; its catalogue row is removed all the same.
    if (!index.isEmpty())
        m_driver->Execute(QStringLiteral("DROP INDEX IF EXISTS %1").arg(Quote(index)));
    // The key column stays in the table. Without this row MakeTableInfo no longer sees a tag for
    // it, and AddIndex uses the column again if the tag returns.
    m_driver->Execute(QStringLiteral("DELETE FROM %1 WHERE \"TABLE_NAME\" = ? AND \"TAG\" = ?")
                          .arg(Quote(CatalogueTable)),
                      {{name, {}}, {upperTag, {}}});
    TouchLayout(name);
    transaction.Commit();
    ForgetTable(name);
}

void TDatabase::DeleteAllIndexes(const QString &tableName)
{
    // The list is complete before the first deletion. Each tag goes in its own transaction unless
    // the caller has one open, as ReindexTable does.
    for (const TIndexDef &def : IndexDefs(tableName))
        DeleteIndex(tableName, def.Name);
}

// Computes the keys of all tags again and writes those that differ from the stored ones.
// Definitions do not change, so the stamp stays and other connections keep their layouts.
void TDatabase::RefreshKeys(const QString &tableName, const TProgressCallback &progress)
{
    auto info = TableInfo(tableName, true);
    QList<int> all;
    for (int i = 0; i < info->Tags.size(); ++i)
        all << i;
    if (all.isEmpty())
        return;
    TTransaction transaction(*this);
    WriteKeys(*info, all, progress, true);
    transaction.Commit();
}

// Computes the keys of the given tags for all rows, chunk by chunk in record number order. With
// onlyChanged the stored key is read along and equal ones are skipped. It opens no transaction, so
// the caller must hold one if a failure is to leave no mix of old and new keys.
void TDatabase::WriteKeys(const TTableInfo &info, const QList<int> &tagIndexes,
                          const TProgressCallback &progress, bool onlyChanged)
{
    if (tagIndexes.isEmpty())
        return;
    // Only the fields the expressions use are read, each once even if several tags share it.
    QList<int> fieldIndexes;
    for (int t : tagIndexes)
        for (int f : info.Tags[t].Expression->FieldIndexes())
            if (!fieldIndexes.contains(f))
                fieldIndexes << f;
    // The order of the result columns matters below: record number at 0, then the fields, then
    // with onlyChanged the stored keys.
    QStringList select{Quote(RecnoColumn)};
    for (int f : fieldIndexes)
        select << Quote(info.Fields[f].Name);
    if (onlyChanged)
        for (int t : tagIndexes)
            select << Quote(info.Tags[t].Column);
    // Each chunk continues after the last record number seen instead of using an offset, so late
    // chunks cost no more than early ones. Starting from 0 requires record numbers to be positive.
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 > ? ORDER BY %3 LIMIT %4")
                            .arg(select.join(u','), Quote(info.Name), Quote(RecnoColumn))
                            .arg(ChunkRows);
    const qint64 total = m_driver->QueryInt(QStringLiteral("SELECT count(*) FROM %1").arg(Quote(info.Name)));
    qint64 done = 0;
    qint64 last = 0;
    // One slot for each field of the table, as expressions address fields by table position. Slots
    // of fields that are not read stay empty and are not used by the chosen tags.
    QVariantList row;
    for (int i = 0; i < info.Fields.size(); ++i)
        row << QVariant();
    for (;;) {
        // Changes are gathered per tag and written only after the block below has given the
        // reading statement back, so no read is open on the table while it is updated.
        QList<QList<QPair<qint64, QByteArray>>> updates(tagIndexes.size());
        int got = 0;
        {
            TStatementLease lease(*m_driver, sql);
            TSqlStatement &statement = *lease;
            statement.Bind({{last, {RecnoColumn, TFieldKind::Integer}}});
            statement.Exec();
            while (statement.Next()) {
                ++got;
                last = statement.Int64(0);
                for (int k = 0; k < fieldIndexes.size(); ++k)
                    row[fieldIndexes[k]] = statement.Value(k + 1, info.Fields[fieldIndexes[k]]);
                for (int t = 0; t < tagIndexes.size(); ++t) {
                    const QByteArray key = info.Tags[tagIndexes[t]].Expression->Key(row, last);
                    if (onlyChanged) {
                        // With three fields read, the stored key of the second tag (t = 1) is in
                        // column 1 + 3 + 1 = 5.
                        const int column = 1 + int(fieldIndexes.size()) + t;
                        // A key that is still NULL counts as changed, even if the computed one is
                        // empty.
                        if (!statement.IsNull(column) && statement.Bytes(column) == key)
                            continue;
                    }
                    updates[t].append({last, key});
                }
            }
        }
        for (int t = 0; t < tagIndexes.size(); ++t)
            if (!updates[t].isEmpty())
                m_driver->UpdateColumnByRecno(info.Name, info.Tags[tagIndexes[t]].Column, updates[t]);
        done += got;
        if (progress && total > 0)
            progress(int(done * 100 / total));
        // A short chunk is the last one. With exactly 4000 rows the reads give 2000, 2000 and 0,
        // and the empty one ends the loop.
        if (got < ChunkRows)
            break;
    }
}

// Gives a table a new set of fields by filling a work table and putting it in the old one's place,
// all in one transaction. Record numbers are kept, but the tags are not: the caller has to add
// them again. The report tells which values did not come over whole.
TCarryOverReport TDatabase::RestructureTable(const QString &tableName, const TFieldDefs &fields,
                                             const TProgressCallback &progress)
{
    const QString name = SqlTableName(tableName);
    auto old = TableInfo(name, true);
    const QString work = name + QStringLiteral("_restructure");
    TTransaction transaction(*this);
    // Numbers of deleted rows are never given again, also after the new table.
    const qint64 highWater = m_driver->RecnoHighWater(name);
    // A work table of that name from before would make CreateTable refuse.
    if (m_driver->TableExists(work))
        m_driver->Execute(QStringLiteral("DROP TABLE %1").arg(Quote(work)));
    CreateTable(work, fields);
    QList<QPair<int, int>> pairs; // old field, new field
    for (int i = 0; i < fields.size(); ++i) {
        const int j = old->FieldIndex(fields[i].Name);
        // Fields are matched by name regardless of case, so a renamed field counts as a new one
        // and its old values are not carried over. New fields are left out of the INSERT.
        if (j >= 0)
            pairs.append({j, i});
    }
    QStringList select{Quote(RecnoColumn)};
    QStringList insert{Quote(RecnoColumn)};
    for (const auto &[j, i] : pairs) {
        select << Quote(old->Fields[j].Name);
        insert << Quote(fields[i].Name);
    }
    const QString readSql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 > ? ORDER BY %3 LIMIT %4")
                                .arg(select.join(u','), Quote(name), Quote(RecnoColumn))
                                .arg(ChunkRows);
    const QString writeSql = m_driver->InsertSql(work, insert);
    const qint64 total = m_driver->QueryInt(QStringLiteral("SELECT count(*) FROM %1").arg(Quote(name)));
    qint64 done = 0;
    qint64 last = 0;
    TCarryOverReport report;
    for (;;) {
        // The chunk is held in memory so that the reading statement is given back before the first
        // row is written.
        QList<TSqlParams> rows;
        {
            TStatementLease leaseReader(*m_driver, readSql);
            TSqlStatement &reader = *leaseReader;
            reader.Bind({{last, {RecnoColumn, TFieldKind::Integer}}});
            reader.Exec();
            while (reader.Next()) {
                last = reader.Int64(0);
                // The record number comes first and the values follow in the order of pairs, just
                // as the column list of the INSERT was built.
                TSqlParams params{{last, {RecnoColumn, TFieldKind::Integer}}};
                for (int k = 0; k < pairs.size(); ++k) {
                    const TFieldDef &target = fields[pairs[k].second];
                    const QVariant value = reader.Value(k + 1, old->Fields[pairs[k].first]);
                    params.append({CarryOver(target, value, report), target});
                }
                rows << params;
            }
        }
        for (const TSqlParams &params : rows)
            m_driver->Execute(writeSql, params);
        done += rows.size();
        if (progress && total > 0)
            progress(int(done * 100 / total));
        if (rows.size() < ChunkRows)
            break;
    }
    // The old table has to go before the work table can take its name. Until the commit a failure
    // brings it back with its rows and its tags.
    m_driver->Execute(QStringLiteral("DROP TABLE %1").arg(Quote(name)));
    m_driver->Execute(QStringLiteral("DELETE FROM %1 WHERE \"TABLE_NAME\" = ?").arg(Quote(CatalogueTable)),
                      {{name, {}}});
    m_driver->RenameTable(work, name);
    // If the highest number ever given was 120 and the last remaining row is 100, the next new row
    // gets 121 and not 101.
    m_driver->ResetRecnoSequence(name, highWater);
    // CreateTable raised only the stamp of the work name; the layouts that others keep are stored
    // under this one.
    TouchLayout(name);
    transaction.Commit();
    ForgetTable(name);
    ForgetTable(work);
    return report;
}

// Has the driver re-encrypt the data under a new key and then drops all kept layouts, so that what
// follows is read afresh. If the driver throws, the layouts stay kept.
void TDatabase::ChangeKey(const QByteArray &key)
{
    if (InTransaction())
        throw EDatabaseError(QStringLiteral("The data cannot be re-encrypted inside a transaction"));
    m_driver->ChangeKey(key);
    ForgetAllTables();
}
