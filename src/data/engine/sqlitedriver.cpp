#include "data/engine/sqlitedriver.h"

#include "data/engine/decimal.h"
#include "data/engine/errors.h"
#include "data/engine/querystatement.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Holder names live far beyond the lock bytes of the same file (a sparse
// region), one fixed slot per record number.
constexpr qint64 HolderBase = qint64(1) << 40;
constexpr qint64 HolderSlot = 128;
constexpr int BusyTimeoutMs = 15000;

QString LockFolder(const QString &dataRoot)
{
    return QDir(dataRoot).filePath(QStringLiteral("locks"));
}

class TSqliteStatement : public TSqlStatement
{
public:
    TSqliteStatement(TSqliteDriver &driver, const QString &sql) : m_driver(driver), m_sql(sql)
    {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(driver.Handle(), text.constData(), int(text.size()), &m_stmt,
                               nullptr)
            != SQLITE_OK)
            driver.ThrowError(QStringLiteral("Cannot prepare \"%1\"").arg(sql));
    }
    ~TSqliteStatement() override { sqlite3_finalize(m_stmt); }

    bool InUse = false;

    void Bind(const TSqlParams &params) override
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        m_state = State::Ready;
        if (params.size() != sqlite3_bind_parameter_count(m_stmt))
            throw EDatabaseError(QStringLiteral("Statement \"%1\" expects %2 values, %3 given")
                                     .arg(m_sql)
                                     .arg(sqlite3_bind_parameter_count(m_stmt))
                                     .arg(params.size()));
        for (int i = 0; i < params.size(); ++i)
            BindOne(i + 1, params[i]);
    }

    void Exec() override
    {
        sqlite3_reset(m_stmt);
        StepOnce();
    }

    bool Next() override
    {
        if (m_state == State::PendingRow) {
            m_state = State::OnRow;
            return true;
        }
        if (m_state != State::OnRow)
            return false;
        StepOnce();
        if (m_state == State::PendingRow) {
            m_state = State::OnRow;
            return true;
        }
        return false;
    }

    int ColumnCount() const override { return sqlite3_column_count(m_stmt); }
    QString ColumnName(int column) const override
    {
        return QString::fromUtf8(sqlite3_column_name(m_stmt, column));
    }
    bool IsNull(int column) const override
    {
        return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
    }
    qint64 Int64(int column) const override { return sqlite3_column_int64(m_stmt, column); }
    QByteArray Bytes(int column) const override
    {
        const void *data = sqlite3_column_blob(m_stmt, column);
        const int size = sqlite3_column_bytes(m_stmt, column);
        return QByteArray(static_cast<const char *>(data), size);
    }
    QString Text(int column) const
    {
        const auto *data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, column));
    }

    QVariant Value(int column, const TFieldDef &def) const override
    {
        const int type = sqlite3_column_type(m_stmt, column);
        if (type == SQLITE_NULL)
            return {};
        switch (def.Kind) {
        case TFieldKind::Char:
        case TFieldKind::Memo: {
            QString text = Text(column);
            if (def.Kind == TFieldKind::Char) {
                if (def.Length > 0 && text.size() > def.Length)
                    text.truncate(def.Length);
                qsizetype end = text.size();
                while (end > 0 && text.at(end - 1) == u' ')
                    --end;
                text.truncate(end);
            }
            return text.isEmpty() ? QVariant() : QVariant(text);
        }
        case TFieldKind::Date: {
            const QDate date = QDate::fromString(Text(column), Qt::ISODate);
            return date.isValid() ? QVariant(date) : QVariant();
        }
        case TFieldKind::Binary:
        case TFieldKind::Image:
            return Bytes(column);
        case TFieldKind::Logical:
            return sqlite3_column_int64(m_stmt, column) != 0;
        case TFieldKind::Integer:
            if (type == SQLITE_FLOAT)
                return TDecimal::FromDouble(sqlite3_column_double(m_stmt, column), 0).Units();
            return sqlite3_column_int64(m_stmt, column);
        case TFieldKind::Numeric:
            if (type == SQLITE_INTEGER)
                return QVariant::fromValue(
                    TDecimal(sqlite3_column_int64(m_stmt, column), def.Decimals));
            if (type == SQLITE_FLOAT)
                return QVariant::fromValue(
                    TDecimal::FromDouble(sqlite3_column_double(m_stmt, column), def.Decimals));
            if (auto parsed = TDecimal::Parse(Text(column), def.Decimals))
                return QVariant::fromValue(*parsed);
            return {};
        }
        return {};
    }

    std::optional<TFieldDef> OriginField(int column) const override
    {
        const char *table = sqlite3_column_table_name(m_stmt, column);
        const char *origin = sqlite3_column_origin_name(m_stmt, column);
        if (!table || !origin)
            return std::nullopt;
        const QString name = QString::fromUtf8(origin);
        for (const TFieldDef &def : m_driver.CachedColumns(QString::fromUtf8(table)))
            if (def.Name == name)
                return def;
        return std::nullopt;
    }

    QVariant NaturalValue(int column) const override
    {
        switch (sqlite3_column_type(m_stmt, column)) {
        case SQLITE_INTEGER:
            return sqlite3_column_int64(m_stmt, column);
        case SQLITE_FLOAT:
            return sqlite3_column_double(m_stmt, column);
        case SQLITE_TEXT:
            return Text(column);
        case SQLITE_BLOB:
            return Bytes(column);
        default:
            return {};
        }
    }

    qint64 RowsAffected() const override { return sqlite3_changes(m_driver.Handle()); }
    qint64 InsertedRecno() const override { return sqlite3_last_insert_rowid(m_driver.Handle()); }
    void Reset() override
    {
        sqlite3_reset(m_stmt);
        m_state = State::Ready;
    }

private:
    enum class State { Ready, PendingRow, OnRow, Done };

    void StepOnce()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) {
            m_state = State::PendingRow;
        } else if (rc == SQLITE_DONE) {
            m_state = State::Done;
        } else {
            m_state = State::Done;
            const QString message = QString::fromUtf8(sqlite3_errmsg(m_driver.Handle()));
            sqlite3_reset(m_stmt);
            throw EDatabaseError(QStringLiteral("%1 (in \"%2\")").arg(message, m_sql));
        }
    }

    void BindOne(int index, const TSqlParam &param)
    {
        const QVariant &value = param.Value;
        int rc = SQLITE_OK;
        if (!value.isValid() || value.isNull()) {
            rc = sqlite3_bind_null(m_stmt, index);
        } else if (param.Def.Name.isEmpty()) {
            rc = BindNatural(index, value);
        } else {
            switch (param.Def.Kind) {
            case TFieldKind::Char:
            case TFieldKind::Memo:
            case TFieldKind::Date: {
                const QByteArray text = value.typeId() == QMetaType::QDate
                                            ? value.toDate().toString(Qt::ISODate).toUtf8()
                                            : value.toString().toUtf8();
                rc = sqlite3_bind_text(m_stmt, index, text.constData(), int(text.size()),
                                       SQLITE_TRANSIENT);
                break;
            }
            case TFieldKind::Binary:
            case TFieldKind::Image: {
                const QByteArray bytes = value.toByteArray();
                rc = sqlite3_bind_blob(m_stmt, index, bytes.constData(), int(bytes.size()),
                                       SQLITE_TRANSIENT);
                break;
            }
            case TFieldKind::Logical:
                rc = sqlite3_bind_int(m_stmt, index, value.toBool() ? 1 : 0);
                break;
            case TFieldKind::Integer:
                rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
                break;
            case TFieldKind::Numeric: {
                const TDecimal number = NormalizeFieldValue(param.Def, value).value<TDecimal>();
                rc = sqlite3_bind_int64(m_stmt, index, number.Units());
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            m_driver.ThrowError(QStringLiteral("Cannot bind value %1 of \"%2\"").arg(index).arg(m_sql));
    }

    int BindNatural(int index, const QVariant &value)
    {
        switch (value.typeId()) {
        case QMetaType::Bool:
            return sqlite3_bind_int(m_stmt, index, value.toBool() ? 1 : 0);
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            return sqlite3_bind_int64(m_stmt, index, value.toLongLong());
        case QMetaType::Double:
            return sqlite3_bind_double(m_stmt, index, value.toDouble());
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            return sqlite3_bind_blob(m_stmt, index, bytes.constData(), int(bytes.size()),
                                     SQLITE_TRANSIENT);
        }
        case QMetaType::QDate: {
            const QByteArray text = value.toDate().toString(Qt::ISODate).toUtf8();
            return sqlite3_bind_text(m_stmt, index, text.constData(), int(text.size()),
                                     SQLITE_TRANSIENT);
        }
        default:
            if (value.canConvert<TDecimal>() && value.userType() == qMetaTypeId<TDecimal>())
                return sqlite3_bind_double(m_stmt, index, value.value<TDecimal>().ToDouble());
            const QByteArray text = value.toString().toUtf8();
            return sqlite3_bind_text(m_stmt, index, text.constData(), int(text.size()),
                                     SQLITE_TRANSIENT);
        }
    }

    TSqliteDriver &m_driver;
    QString m_sql;
    sqlite3_stmt *m_stmt = nullptr;
    State m_state = State::Ready;
};

// Amount arithmetic for the SQL TQuery rewrites: amounts are whole units of
// their field's last decimal here, and these keep them exact.
bool TakeUnits(sqlite3_context *context, sqlite3_value *value, qint64 &units)
{
    if (sqlite3_value_type(value) == SQLITE_INTEGER) {
        units = sqlite3_value_int64(value);
        return true;
    }
    sqlite3_result_error(context, "An amount is not exact here (it overflowed or was not stored as an amount)", -1);
    return false;
}

void RunAmountFunction(sqlite3_context *context, const std::function<void()> &work)
{
    try {
        work();
    } catch (const EDatabaseError &error) {
        const QByteArray message = error.Message().toUtf8();
        sqlite3_result_error(context, message.constData(), int(message.size()));
    }
}

void RoundFunction(sqlite3_context *context, int, sqlite3_value **args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    qint64 units = 0;
    if (!TakeUnits(context, args[0], units))
        return;
    RunAmountFunction(context, [&] {
        sqlite3_result_int64(context, QueryAmounts::Round(units, sqlite3_value_int(args[1]),
                                                          sqlite3_value_int(args[2])));
    });
}

void StoreFunction(sqlite3_context *context, int, sqlite3_value **args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    qint64 units = 0;
    if (!TakeUnits(context, args[0], units))
        return;
    const QString label = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(args[2])));
    const std::optional<TFieldDef> field = QueryAmounts::FieldOfLabel(label);
    if (!field) {
        sqlite3_result_error(context, "Unknown field for an amount", -1);
        return;
    }
    RunAmountFunction(context, [&] {
        sqlite3_result_int64(context, QueryAmounts::Store(units, sqlite3_value_int(args[1]), *field));
    });
}

struct TAverage
{
    __int128 Sum;
    qint64 Count;
    int Scale;
};

void AverageStep(sqlite3_context *context, int, sqlite3_value **args)
{
    if (sqlite3_value_type(args[0]) == SQLITE_NULL)
        return;
    auto *state = static_cast<TAverage *>(sqlite3_aggregate_context(context, sizeof(TAverage)));
    if (!state)
        return;
    qint64 units = 0;
    if (!TakeUnits(context, args[0], units))
        return;
    state->Sum += units;
    ++state->Count;
    state->Scale = sqlite3_value_int(args[1]);
}

void AverageFinal(sqlite3_context *context)
{
    auto *state = static_cast<TAverage *>(sqlite3_aggregate_context(context, 0));
    if (!state || state->Count == 0) {
        sqlite3_result_null(context);
        return;
    }
    const QByteArray text = QueryAmounts::AverageText(state->Sum, state->Count, state->Scale).toLatin1();
    sqlite3_result_text(context, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}

void RegisterAmountFunctions(sqlite3 *db)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "qm_round", 3, flags, nullptr, RoundFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "qm_store", 3, flags, nullptr, StoreFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "qm_avg", 2, flags, nullptr, nullptr, AverageStep, AverageFinal, nullptr);
}

} // namespace

TSqliteDriver::TSqliteDriver(const TConnectionParams &params) : TSqlDriver(params)
{
    if (params.DataRoot.isEmpty())
        throw EDatabaseError(QStringLiteral("No data folder given"));
    QDir().mkpath(params.DataRoot);
    QDir().mkpath(LockFolder(params.DataRoot));
    const QString lockName = QDir(LockFolder(params.DataRoot)).filePath(DatabaseFileName() + ".lck");
    m_databaseLockFd = ::open(QFile::encodeName(lockName).constData(), O_RDWR | O_CREAT | O_CLOEXEC,
                              0666);
    if (m_databaseLockFd < 0)
        throw EDatabaseError(QStringLiteral("Cannot open the lock file %1").arg(lockName));
    // Held for the life of the connection; re-keying the database needs it alone.
    if (!SetByteLock(m_databaseLockFd, 0, F_RDLCK)) {
        ::close(m_databaseLockFd);
        throw ERecordLocked(DatabaseFileName(), QString(),
                            QStringLiteral("The data folder %1 is in use for maintenance")
                                .arg(params.DataRoot));
    }
    try {
        OpenDatabase();
    } catch (...) {
        ::close(m_databaseLockFd);
        throw;
    }
}

TSqliteDriver::~TSqliteDriver()
{
    CloseDatabase();
    for (TLockFile &file : m_lockFiles)
        if (file.Fd >= 0)
            ::close(file.Fd);
    if (m_databaseLockFd >= 0)
        ::close(m_databaseLockFd);
}

void TSqliteDriver::OpenDatabase()
{
    const QString fileName = QDir(m_params.DataRoot).filePath(DatabaseFileName());
    if (sqlite3_open_v2(QFile::encodeName(fileName).constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
        sqlite3_close(m_db);
        m_db = nullptr;
        throw EDatabaseError(QStringLiteral("Cannot open %1: %2").arg(fileName, message));
    }
    if (!m_params.Key.isEmpty())
        sqlite3_key(m_db, m_params.Key.constData(), int(m_params.Key.size()));
    sqlite3_busy_timeout(m_db, BusyTimeoutMs);
    RegisterAmountFunctions(m_db);
    char *error = nullptr;
    // Reading the catalogue proves the key before anything else touches the file.
    const int rc = sqlite3_exec(m_db,
                                "SELECT count(*) FROM sqlite_master;"
                                "PRAGMA journal_mode=WAL;"
                                "PRAGMA synchronous=NORMAL;",
                                nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : "");
        sqlite3_free(error);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw EDatabaseError(QStringLiteral("Cannot open %1: %2").arg(fileName, message));
    }
}

void TSqliteDriver::CloseDatabase()
{
    m_statements.clear();
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
}

void TSqliteDriver::ThrowError(const QString &context) const
{
    throw EDatabaseError(
        QStringLiteral("%1: %2").arg(context, QString::fromUtf8(sqlite3_errmsg(m_db))));
}

TSqlStatement &TSqliteDriver::Prepare(const QString &sql)
{
    auto range = m_statements.equal_range(sql);
    for (auto it = range.first; it != range.second; ++it) {
        auto *statement = static_cast<TSqliteStatement *>(it->second.get());
        if (!statement->InUse) {
            statement->InUse = true;
            return *statement;
        }
    }
    auto statement = std::make_unique<TSqliteStatement>(*this, sql);
    statement->InUse = true;
    auto *raw = statement.get();
    m_statements.emplace(sql, std::move(statement));
    return *raw;
}

void TSqliteDriver::Release(TSqlStatement &statement)
{
    auto &sqliteStatement = static_cast<TSqliteStatement &>(statement);
    sqliteStatement.Reset();
    sqliteStatement.InUse = false;
}

QString TSqliteDriver::ColumnType(const TFieldDef &def) const
{
    switch (def.Kind) {
    case TFieldKind::Char:
        return QStringLiteral("CHAR(%1)").arg(def.Length);
    case TFieldKind::Date:
        return QStringLiteral("DATE");
    case TFieldKind::Memo:
        return QStringLiteral("MEMO TEXT");
    case TFieldKind::Binary:
        return QStringLiteral("BINARY BLOB");
    case TFieldKind::Image:
        return QStringLiteral("IMAGE BLOB");
    case TFieldKind::Logical:
        return QStringLiteral("LOGICAL INTEGER");
    case TFieldKind::Numeric:
        return QStringLiteral("NUMERIC(%1,%2)").arg(def.Length).arg(def.Decimals);
    case TFieldKind::Integer:
        return QStringLiteral("INTEGER");
    }
    return QStringLiteral("BLOB");
}

QString TSqliteDriver::RecnoColumnDefinition() const
{
    // AUTOINCREMENT: a deleted record's number is never given to a new row.
    return QuoteIdentifier(RecnoColumn) + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
}

QString TSqliteDriver::InsertSql(const QString &table, const QStringList &quotedColumns) const
{
    QStringList marks;
    marks.reserve(quotedColumns.size());
    for (qsizetype i = 0; i < quotedColumns.size(); ++i)
        marks << QStringLiteral("?");
    if (quotedColumns.isEmpty())
        return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(QuoteTable(table));
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(QuoteTable(table), quotedColumns.join(u','), marks.join(u','));
}

qint64 TSqliteDriver::RecnoHighWater(const QString &table)
{
    return qMax(QueryInt(QStringLiteral("SELECT max(seq) FROM sqlite_sequence WHERE name = ?"),
                         {{table, {}}}),
                QueryInt(QStringLiteral("SELECT max(%1) FROM %2")
                             .arg(QuoteIdentifier(RecnoColumn), QuoteTable(table))));
}

void TSqliteDriver::ResetRecnoSequence(const QString &table, qint64 highWater)
{
    // SQLite's sequence follows the largest record number stored; a table that
    // took the rows of another also takes that one's deleted numbers.
    const qint64 top = qMax(highWater, RecnoHighWater(table));
    if (top <= 0)
        return;
    Execute(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"), {{table, {}}});
    Execute(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"),
            {{table, {}}, {top, {}}});
}

void TSqliteDriver::UpdateColumnByRecno(const QString &table, const QString &column,
                                        const QList<QPair<qint64, QByteArray>> &values)
{
    const QString sql = QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                            .arg(QuoteTable(table), QuoteIdentifier(column),
                                 QuoteIdentifier(RecnoColumn));
    TStatementLease lease(*this, sql);
    TSqlStatement &statement = *lease;
    const TFieldDef keyDef{column, TFieldKind::Binary};
    const TFieldDef recnoDef{RecnoColumn, TFieldKind::Integer};
    for (const auto &[recno, key] : values) {
        statement.Bind({{key, keyDef}, {recno, recnoDef}});
        statement.Exec();
    }
}

bool TSqliteDriver::TableExists(const QString &table)
{
    return QueryInt(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                                   "lower(name) = lower(?)"),
                    {{table, {}}})
           > 0;
}

QStringList TSqliteDriver::Tables()
{
    QStringList names;
    TStatementLease lease(*this, QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
        "ORDER BY name"));
    TSqlStatement &statement = *lease;
    statement.Exec();
    while (statement.Next())
        names << statement.NaturalValue(0).toString();
    return names;
}

TFieldDefs TSqliteDriver::Columns(const QString &table)
{
    TFieldDefs defs;
    TSqlStatement &statement = Prepare(QStringLiteral("PRAGMA table_info(%1)").arg(QuoteTable(table)));
    static const QRegularExpression sized(QStringLiteral("^(\\w+)\\s*\\((\\d+)(?:\\s*,\\s*(\\d+))?\\)"));
    statement.Exec();
    while (statement.Next()) {
        TFieldDef def;
        def.Name = statement.NaturalValue(1).toString();
        const QString declared = statement.NaturalValue(2).toString().toUpper();
        const auto match = sized.match(declared);
        const QString word = match.hasMatch() ? match.captured(1) : declared.section(u' ', 0, 0);
        if (word == u"CHAR") {
            def.Kind = TFieldKind::Char;
            def.Length = match.captured(2).toInt();
        } else if (word == u"NUMERIC") {
            def.Kind = TFieldKind::Numeric;
            def.Length = match.captured(2).toInt();
            def.Decimals = match.captured(3).toInt();
        } else if (word == u"DATE") {
            def.Kind = TFieldKind::Date;
        } else if (word == u"MEMO" || word == u"TEXT") {
            def.Kind = TFieldKind::Memo;
        } else if (word == u"IMAGE") {
            def.Kind = TFieldKind::Image;
        } else if (word == u"LOGICAL") {
            def.Kind = TFieldKind::Logical;
        } else if (word == u"INTEGER") {
            def.Kind = TFieldKind::Integer;
        } else {
            def.Kind = TFieldKind::Binary;
        }
        defs << def;
    }
    return defs;
}

void TSqliteDriver::RenameTable(const QString &from, const QString &to)
{
    Execute(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(QuoteTable(from), QuoteTable(to)));
    ForgetColumns(from);
    ForgetColumns(to);
}

void TSqliteDriver::Vacuum(const QString &)
{
    // The whole database file is one; compacting it compacts every table.
    m_statements.clear();
    char *error = nullptr;
    if (sqlite3_exec(m_db, "VACUUM", nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : "");
        sqlite3_free(error);
        throw EDatabaseError(QStringLiteral("Cannot pack the data file: %1").arg(message));
    }
}

void TSqliteDriver::Begin()
{
    // IMMEDIATE takes the write lock at once, so two writers queue instead of
    // deadlocking on a read-then-write upgrade.
    Execute(QStringLiteral("BEGIN IMMEDIATE"));
}

void TSqliteDriver::Commit()
{
    Execute(QStringLiteral("COMMIT"));
}

void TSqliteDriver::Rollback()
{
    Execute(QStringLiteral("ROLLBACK"));
}

bool TSqliteDriver::SetByteLock(int fd, qint64 offset, short type)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

TSqliteDriver::TLockFile &TSqliteDriver::LockFile(const QString &table)
{
    const QString key = table.toLower();
    auto it = m_lockFiles.find(key);
    if (it != m_lockFiles.end())
        return *it;
    const QString name = QDir(LockFolder(m_params.DataRoot)).filePath(key + QStringLiteral(".lck"));
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        throw EDatabaseError(QStringLiteral("Cannot open the lock file %1").arg(name));
    TLockFile file;
    file.Fd = fd;
    return *m_lockFiles.insert(key, file);
}

bool TSqliteDriver::ApplyTableLock(TLockFile &file)
{
    const short type = file.Exclusive > 0 ? F_WRLCK : file.Shared > 0 ? F_RDLCK : F_UNLCK;
    return SetByteLock(file.Fd, 0, type);
}

void TSqliteDriver::WriteHolder(int fd, qint64 slot)
{
    QByteArray text = m_params.Holder.toUtf8().left(HolderSlot - 1);
    text.append(QByteArray(HolderSlot - text.size(), '\0'));
    // A lost holder name only makes a message less specific.
    [[maybe_unused]] const ssize_t written = ::pwrite(fd, text.constData(), text.size(),
                                                       HolderBase + slot * HolderSlot);
}

bool TSqliteDriver::TryLockTable(const QString &table, bool exclusive)
{
    TLockFile &file = LockFile(table);
    (exclusive ? file.Exclusive : file.Shared)++;
    if (!ApplyTableLock(file)) {
        (exclusive ? file.Exclusive : file.Shared)--;
        return false;
    }
    if (exclusive)
        WriteHolder(file.Fd, 0);
    return true;
}

void TSqliteDriver::UnlockTable(const QString &table, bool exclusive)
{
    TLockFile &file = LockFile(table);
    int &count = exclusive ? file.Exclusive : file.Shared;
    if (count > 0)
        --count;
    ApplyTableLock(file);
}

bool TSqliteDriver::TryLockRecord(const QString &table, qint64 recno)
{
    if (recno < 1)
        return false;
    TLockFile &file = LockFile(table);
    int &count = file.Records[recno];
    if (count == 0) {
        if (!SetByteLock(file.Fd, recno, F_WRLCK)) {
            file.Records.remove(recno);
            return false;
        }
        WriteHolder(file.Fd, recno);
    }
    ++count;
    return true;
}

void TSqliteDriver::UnlockRecord(const QString &table, qint64 recno)
{
    TLockFile &file = LockFile(table);
    auto it = file.Records.find(recno);
    if (it == file.Records.end())
        return;
    if (--*it <= 0) {
        file.Records.erase(it);
        SetByteLock(file.Fd, recno, F_UNLCK);
    }
}

QString TSqliteDriver::LockHolder(const QString &table, qint64 recno)
{
    TLockFile &file = LockFile(table);
    QByteArray text(HolderSlot, '\0');
    const ssize_t got = ::pread(file.Fd, text.data(), text.size(), HolderBase + recno * HolderSlot);
    if (got <= 0)
        return {};
    text.truncate(got);
    const qsizetype end = text.indexOf('\0');
    if (end >= 0)
        text.truncate(end);
    return QString::fromUtf8(text);
}

void TSqliteDriver::SetHolder(const QString &holder)
{
    m_params.Holder = holder;
}

bool TSqliteDriver::IsEncrypted()
{
    QFile file(QDir(m_params.DataRoot).filePath(DatabaseFileName()));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(16);
    return header.size() == 16 && header != QByteArray("SQLite format 3\0", 16);
}

void TSqliteDriver::ChangeKey(const QByteArray &newKey)
{
    if (!sqlite3_get_autocommit(m_db))
        throw EDatabaseError(QStringLiteral("The data file cannot be re-keyed inside a transaction"));
    if (!SetByteLock(m_databaseLockFd, 0, F_WRLCK))
        throw ERecordLocked(DatabaseFileName(), QString(),
                            QStringLiteral("The data folder is in use on another workstation"));
    const QString fileName = QDir(m_params.DataRoot).filePath(DatabaseFileName());
    const QString rekeyed = fileName + QStringLiteral(".rekey");
    try {
        QFile::remove(rekeyed);
        m_statements.clear();
        Execute(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        Execute(QStringLiteral("ATTACH DATABASE ? AS rekeyed KEY ?"),
                {{rekeyed, {}}, {QString::fromUtf8(newKey), {}}});
        try {
            QueryInt(QStringLiteral("SELECT sqlcipher_export('rekeyed')"));
        } catch (...) {
            Execute(QStringLiteral("DETACH DATABASE rekeyed"));
            throw;
        }
        Execute(QStringLiteral("DETACH DATABASE rekeyed"));
        CloseDatabase();
        QFile::remove(fileName + QStringLiteral("-wal"));
        QFile::remove(fileName + QStringLiteral("-shm"));
        if (::rename(QFile::encodeName(rekeyed).constData(), QFile::encodeName(fileName).constData())
            != 0)
            throw EDatabaseError(QStringLiteral("Cannot replace %1").arg(fileName));
        m_params.Key = newKey;
        OpenDatabase();
    } catch (...) {
        QFile::remove(rekeyed);
        if (!m_db)
            OpenDatabase();
        SetByteLock(m_databaseLockFd, 0, F_RDLCK);
        throw;
    }
    SetByteLock(m_databaseLockFd, 0, F_RDLCK);
}
