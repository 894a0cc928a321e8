#include "data/engine/sqlitedriver.h"

#include "data/engine/decimal.h"
#include "data/engine/errors.h"
#include "data/engine/querystatement.h"
#include "data/engine/sqlitetempfiles.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>

#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The start of each lock file is a small table of who holds what: fixed slots
// of a record number (or a table-use mark) and the holder's name. A slot counts
// while its own lock byte, far above any record number, is held, so the kernel
// frees it with the other locks when a holder dies; a holder clears its slot on
// release. The lock bytes themselves lie beyond the end of the file.
constexpr int HolderSlots = 512;
constexpr qint64 HolderSlotSize = 256;
constexpr qint64 SlotLockBase = qint64(1) << 62;
// Held while a lock is taken or let go together with its slot, and while a
// refused connection reads the slots: a refusal always finds the holder's
// name, never a lock taken a moment ago whose slot is not written yet.
constexpr qint64 SlotGuardByte = SlotLockBase + HolderSlots;
// The presence file: every running connection holds the first byte shared;
// a starting one holds the second while it looks at the lock folder. Its
// first bytes name the database lock file the running ones share.
constexpr qint64 RunningByte = 0;
constexpr qint64 StartingByte = 1;
constexpr qint64 TableOpenSlot = -1;
constexpr qint64 TableExclusiveSlot = -2;
constexpr int BusyTimeoutMs = 15000;
// A connection's page cache, 32 MB (a negative size counts KiB).
constexpr qint64 CacheSize = -32 * 1024;
// A batch job's page cache, 256 MB: its chunks touch thousands of pages of the tables' many
// indexes, which a connection's own cache would read again and again.
constexpr qint64 BatchCacheSize = -256 * 1024;
// The page cache while indexes are built, 8 MB: SQLite sorts an index's keys in runs this
// large.
constexpr qint64 IndexBuildCacheSize = -8 * 1024;
// WAL pages between checkpoints during a batch job (400 MB). A chunk of a job over tables
// with many tags dirties a page of nearly every index for nearly every row, some ten
// thousand pages, and every commit appends them all to the WAL; a checkpoint writes each
// page back once however often the WAL holds it. At the default 1,000 pages every chunk was
// followed by a checkpoint of all it wrote; archiving the bills of a 100,000-patient
// practice took 43 % less time at 100,000 pages than at 20,000.
// Another workstation's commit meanwhile may checkpoint what the WAL holds (at most this).
constexpr qint64 BatchCheckpointPages = 100000;
// Read and written only by the practice's own accounts: medical data.
constexpr mode_t DataFileMode = 0660;

QString OsReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Makes a data file that is not there yet, with the data files' mode; -1 with
// errno EEXIST when it is.
int MakeDataFile(const QByteArray &name)
{
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, DataFileMode);
    if (fd >= 0)
        ::fchmod(fd, DataFileMode); // the mode as given, whatever the umask
    return fd;
}

// Opens a file of the data folder, creating it with the data files' mode.
int OpenDataFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = MakeDataFile(name);
    if (fd >= 0 || errno != EEXIST)
        return fd;
    return ::open(name.constData(), O_RDWR | O_CLOEXEC);
}

// Makes a data file that is missing and leaves one that exists unopened:
// closing a descriptor of a file drops the locks SQLite holds on it for every
// connection of the process.
bool CreateDataFile(const QString &path)
{
    const int fd = MakeDataFile(QFile::encodeName(path));
    if (fd < 0)
        return errno == EEXIST;
    ::close(fd);
    return true;
}

int OpenLockFile(const QString &path)
{
    const int fd = OpenDataFile(path);
    if (fd < 0)
        throw EDatabaseError(
            QStringLiteral("Cannot open the lock file %1: %2").arg(path, OsReason(errno)));
    return fd;
}

bool LockByte(int fd, qint64 offset, short type, int command = F_OFD_SETLK)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = 1;
    int rc = 0;
    do
        rc = ::fcntl(fd, command, &lock);
    while (rc != 0 && errno == EINTR && command == F_OFD_SETLKW);
    return rc == 0;
}

// A byte held exclusively for a short step, waiting for whoever holds it. A
// step that could not take it goes on without: at worst a name is missing.
class TByteGuard
{
public:
    TByteGuard(int fd, qint64 offset)
        : m_fd(fd), m_offset(offset), m_held(LockByte(fd, offset, F_WRLCK, F_OFD_SETLKW))
    {}
    ~TByteGuard()
    {
        if (m_held)
            LockByte(m_fd, m_offset, F_UNLCK);
    }
    TByteGuard(const TByteGuard &) = delete;
    TByteGuard &operator=(const TByteGuard &) = delete;

private:
    int m_fd;
    qint64 m_offset;
    bool m_held;
};

// A table refused to an exclusive open names its exclusive user, else one
// of those who have it open.
QList<qint64> SlotsNaming(qint64 recno)
{
    return recno > 0 ? QList<qint64>{recno} : QList<qint64>{TableExclusiveSlot, TableOpenSlot};
}

// Device and inode: what tells a file from another made at the same path.
QByteArray FileIdentity(const struct stat &status)
{
    QByteArray identity(16, '\0');
    qToLittleEndian<quint64>(quint64(status.st_dev), identity.data());
    qToLittleEndian<quint64>(quint64(status.st_ino), identity.data() + 8);
    return identity;
}

bool HeldElsewhere(int fd, qint64 offset)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = offset;
    lock.l_len = 1;
    return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

QString LockFolder(const QString &dataRoot)
{
    return QDir(dataRoot).filePath(QStringLiteral("locks"));
}

// What the connections of this process hold, each with how many hold it: the data folders,
// canonical, and the files they keep open, by device and inode, so that a link to one of them
// is known too.
struct THeldFiles
{
    QMutex Guard;
    QHash<QString, int> Folders;
    QHash<QByteArray, int> Files;
};

THeldFiles &HeldFiles()
{
    static THeldFiles held;
    return held;
}

template <typename TKey>
void CountHeld(QHash<TKey, int> &counts, const TKey &key, int by)
{
    if ((counts[key] += by) <= 0)
        counts.remove(key);
}

// The device and inode of the file open on fd; empty when they cannot be told.
QByteArray OpenFileIdentity(int fd)
{
    struct stat status = {};
    return ::fstat(fd, &status) == 0 ? FileIdentity(status) : QByteArray();
}

// The device and inode of the file at the path, its links followed, told without opening it;
// empty when there is no such file.
QByteArray PathIdentity(const QString &path)
{
    struct stat status = {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? FileIdentity(status)
                                                                     : QByteArray();
}

// The path with its links resolved, as far as it exists: a file not made yet keeps its name.
QString CanonicalPath(const QString &path)
{
    const QFileInfo info(path);
    const QString whole = info.canonicalFilePath();
    if (!whole.isEmpty())
        return whole;
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath())
                            : QDir(folder).filePath(info.fileName());
}

// The file's first bytes, read through the descriptor the connection already has: one of
// our own, closed, would drop the locks of every connection on the file. Shorter when the
// file is; empty when it cannot be read.
QByteArray FileHeader(sqlite3 *db, int size)
{
    sqlite3_file *file = nullptr;
    sqlite3_int64 length = 0;
    if (!db || sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK
        || !file || !file->pMethods || file->pMethods->xFileSize(file, &length) != SQLITE_OK)
        return {};
    QByteArray header(int(std::min<sqlite3_int64>(size, length)), '\0');
    if (!header.isEmpty()
        && file->pMethods->xRead(file, header.data(), int(header.size()), 0) != SQLITE_OK)
        return {};
    return header;
}

const QByteArray PlainHeader("SQLite format 3\0", 16);

bool EncryptedHeader(const QByteArray &header)
{
    return header.size() == PlainHeader.size() && header != PlainHeader;
}

class TSqliteStatement : public TSqlStatement
{
public:
    TSqliteStatement(TSqliteDriver &driver, const QString &sql) : m_driver(driver), m_sql(sql)
    {
        // More values than the engine binds (999 here) go into the text as
        // literals, prepared anew on each run.
        const int count = int(Placeholders(sql).size());
        if (count > sqlite3_limit(driver.Handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1)) {
            m_inlineCount = count;
            return;
        }
        Prepare(sql);
    }
    ~TSqliteStatement() override { sqlite3_finalize(m_stmt); }

    bool InUse = false;

    void Bind(const TSqlParams &params) override
    {
        m_driver.TraceStatement(m_sql, params);
        if (m_inlineCount >= 0) {
            BindInline(params);
            return;
        }
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        m_state = State::Ready;
        if (params.size() != sqlite3_bind_parameter_count(m_stmt))
            throw EDatabaseError(QStringLiteral("A statement expects %1 values, %2 given")
                                     .arg(sqlite3_bind_parameter_count(m_stmt))
                                     .arg(params.size()),
                                 m_sql);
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
    QVariant Value(int column, const TFieldDef &def) const override
    {
        return SqliteFieldValue(Stored(column, &def), def);
    }

    TStoredValue Stored(int column, const TFieldDef *def) const override
    {
        TStoredValue stored;
        const int type = sqlite3_column_type(m_stmt, column);
        const auto text = [&] {
            stored.Type = TStoredValue::Text;
            stored.Data = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
            stored.Size = sqlite3_column_bytes(m_stmt, column);
        };
        const auto bytes = [&] {
            stored.Type = TStoredValue::Blob;
            stored.Data = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
            stored.Size = sqlite3_column_bytes(m_stmt, column);
        };
        const auto integer = [&] {
            stored.Type = TStoredValue::Integer;
            stored.Int = sqlite3_column_int64(m_stmt, column);
        };
        const auto real = [&] {
            stored.Type = TStoredValue::Float;
            stored.Real = sqlite3_column_double(m_stmt, column);
        };
        if (type == SQLITE_NULL)
            return stored;
        if (!def) {
            switch (type) {
            case SQLITE_INTEGER:
                integer();
                break;
            case SQLITE_FLOAT:
                real();
                break;
            case SQLITE_TEXT:
                text();
                break;
            default:
                bytes();
            }
            return stored;
        }
        // Read as the field's kind asks, the engine converting what is stored otherwise.
        switch (def->Kind) {
        case TFieldKind::Char:
        case TFieldKind::Memo:
        case TFieldKind::Date:
        case TFieldKind::DateTime:
            text();
            break;
        case TFieldKind::Binary:
        case TFieldKind::Image:
            bytes();
            break;
        case TFieldKind::Logical:
            integer();
            break;
        case TFieldKind::Integer:
            if (type == SQLITE_FLOAT)
                real();
            else
                integer();
            break;
        case TFieldKind::Numeric:
            if (type == SQLITE_INTEGER)
                integer();
            else if (type == SQLITE_FLOAT)
                real();
            else
                text();
            break;
        }
        return stored;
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
        return SqliteNaturalValue(Stored(column, nullptr));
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

    // Where the "?" placeholders stand, outside quoted names and texts.
    static QList<qsizetype> Placeholders(const QString &sql)
    {
        QList<qsizetype> found;
        QChar quote;
        for (qsizetype i = 0; i < sql.size(); ++i) {
            const QChar c = sql.at(i);
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'\'' || c == u'"') {
                quote = c;
            } else if (c == u'?') {
                found << i;
            }
        }
        return found;
    }

    void Prepare(const QString &sql)
    {
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(m_driver.Handle(), text.constData(), int(text.size()), &m_stmt,
                               nullptr)
            != SQLITE_OK)
            m_driver.ThrowError(QStringLiteral("The data engine refused a statement"), m_sql);
    }

    // Each value is bound to a statement of its own, exactly as a placeholder
    // would take it, and read back as a literal that cannot be anything but
    // that value: digits, or hex bytes.
    void BindInline(const TSqlParams &params)
    {
        if (params.size() != m_inlineCount)
            throw EDatabaseError(QStringLiteral("A statement expects %1 values, %2 given")
                                     .arg(m_inlineCount)
                                     .arg(params.size()),
                                 m_sql);
        TSqliteStatement probe(m_driver, QStringLiteral("SELECT ?"));
        QString text;
        text.reserve(m_sql.size() + params.size() * 8);
        qsizetype done = 0;
        const QList<qsizetype> marks = Placeholders(m_sql);
        for (qsizetype i = 0; i < marks.size(); ++i) {
            probe.Bind({params[i]});
            probe.Exec();
            text += QStringView(m_sql).mid(done, marks[i] - done);
            text += QString::fromLatin1(probe.Literal(0));
            done = marks[i] + 1;
        }
        text += QStringView(m_sql).mid(done);
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        Prepare(text);
        m_state = State::Ready;
    }

    QByteArray Literal(int column) const
    {
        switch (sqlite3_column_type(m_stmt, column)) {
        case SQLITE_INTEGER:
            return QByteArray::number(sqlite3_column_int64(m_stmt, column));
        case SQLITE_FLOAT: {
            const double value = sqlite3_column_double(m_stmt, column);
            if (!std::isfinite(value))
                return value > 0 ? "9e999" : value < 0 ? "-9e999" : "NULL";
            QByteArray number = QByteArray::number(value, 'e', 17);
            return number;
        }
        case SQLITE_TEXT:
            return "CAST(X'" + Bytes(column).toHex() + "' AS TEXT)";
        case SQLITE_BLOB:
            return "X'" + Bytes(column).toHex() + "'";
        default:
            return "NULL";
        }
    }

    void StepOnce()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) {
            m_state = State::PendingRow;
            m_driver.CountRowsRead(1);
        } else if (rc == SQLITE_DONE) {
            m_state = State::Done;
        } else {
            m_state = State::Done;
            const QString message = QString::fromUtf8(sqlite3_errmsg(m_driver.Handle()));
            sqlite3_reset(m_stmt);
            const int code = rc & 0xff;
            if (code == SQLITE_BUSY)
                throw EDatabaseError(TSqliteDriver::BusyMessage(), m_sql);
            if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
                throw EDatabaseError(QStringLiteral("The data file is damaged: %1").arg(message), m_sql);
            throw EDatabaseError(message, m_sql);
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
            case TFieldKind::DateTime: {
                const QByteArray text =
                    StoredDateTimeText(NormalizeFieldValue(param.Def, value).toDateTime()).toUtf8();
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
            m_driver.ThrowError(QStringLiteral("Cannot bind value %1 of a statement").arg(index), m_sql);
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
        case QMetaType::QDateTime: {
            const QByteArray text = StoredDateTimeText(value.toDateTime()).toUtf8();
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
    int m_inlineCount = -1; // placeholders written as literals; -1 when bound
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

// SQLite hands an aggregate's state out aligned to 8 bytes only, so the 128-bit sum is kept
// as bytes and copied in and out rather than read in place.
struct TAverage
{
    unsigned char SumBytes[sizeof(__int128)];
    qint64 Count;
    int Scale;

    __int128 Sum() const
    {
        __int128 sum;
        std::memcpy(&sum, SumBytes, sizeof sum);
        return sum;
    }
    void Add(qint64 units)
    {
        const __int128 sum = Sum() + units;
        std::memcpy(SumBytes, &sum, sizeof sum);
    }
};
static_assert(alignof(TAverage) <= 8);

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
    state->Add(units);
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
    RunAmountFunction(context, [&] {
        const QByteArray text =
            QueryAmounts::AverageText(state->Sum(), state->Count, state->Scale).toLatin1();
        sqlite3_result_text(context, text.constData(), int(text.size()), SQLITE_TRANSIENT);
    });
}

// How many steps of a statement a read-only connection runs between looks at its time.
constexpr int ReadingProgressSteps = 4096;

// Functions a query typed by staff may not call on any connection: they load code, reach
// files or copy the data into another file.
bool IsRefusedFunction(const char *name)
{
    static const QSet<QByteArray> names{"load_extension", "readfile",       "writefile",
                                        "edit",           "fts3_tokenizer", "sqlcipher_export"};
    return name && names.contains(QByteArray(name).toLower());
}

// Lets a statement be compiled only when all it does is read the practice's rows: every
// other action is denied and the first denial kept, so the caller can say what it was.
// Pragmas and ATTACH act while a statement is compiled, before it runs, so a check after
// compiling would come too late for them.
int ReadingGuard(void *data, int action, const char *first, const char *second, const char *,
                 const char *)
{
    auto *denied = static_cast<TReadingQueryCheck *>(data);
    const auto deny = [denied](TReadingQueryCheck::TFault fault, const char *word,
                               TReadingQueryCheck::TWordKind kind = TReadingQueryCheck::Command) {
        if (denied->Fault == TReadingQueryCheck::Reads)
            *denied = {fault, QString::fromUtf8(word ? word : "").toUpper(), kind};
        return SQLITE_DENY;
    };
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        return IsRefusedFunction(second)
                   ? deny(TReadingQueryCheck::Refused, second, TReadingQueryCheck::Function)
                   : SQLITE_OK;
    case SQLITE_PRAGMA:
        // The driver reads a table's columns through this one; it changes nothing.
        if (first && qstricmp(first, "table_info") == 0)
            return SQLITE_OK;
        return deny(TReadingQueryCheck::Refused, "PRAGMA");
    case SQLITE_ATTACH:
        return deny(TReadingQueryCheck::Refused, "ATTACH");
    case SQLITE_DETACH:
        return deny(TReadingQueryCheck::Refused, "DETACH");
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        return deny(TReadingQueryCheck::Refused, first);
    default:
        return deny(TReadingQueryCheck::Writes, nullptr);
    }
}

// Skips blanks and comments as SQLite's reader does (an open block comment runs to the end);
// with skipStatementEnds also empty statements (";").
qsizetype SkipBlanks(const QString &sql, qsizetype i, bool skipStatementEnds)
{
    const qsizetype n = sql.size();
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r'
            || (skipStatementEnds && c == u';')) {
            ++i;
        } else if (c == u'-' && i + 1 < n && sql.at(i + 1) == u'-') {
            while (i < n && sql.at(i) != u'\n')
                ++i;
        } else if (c == u'/' && i + 1 < n && sql.at(i + 1) == u'*') {
            const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else {
            break;
        }
    }
    return i;
}

// The first word of the text, past blanks, comments and opening brackets; empty when it
// starts with anything else.
QString FirstWord(const QString &sql)
{
    qsizetype i = SkipBlanks(sql, 0, false);
    while (i < sql.size() && sql.at(i) == u'(')
        i = SkipBlanks(sql, i + 1, false);
    const qsizetype start = i;
    while (i < sql.size() && (sql.at(i).isLetterOrNumber() || sql.at(i) == u'_'))
        ++i;
    return sql.mid(start, i - start);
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
    m_databaseLockPath = QDir(LockFolder(params.DataRoot)).filePath(DatabaseFileName() + ".lck");
    const auto closeFiles = [this] {
        for (int *fd : {&m_databaseLockFd, &m_presenceFd}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    };
    try {
        JoinWorkstations();
        // Held for the life of the connection; re-keying the database needs it alone.
        if (!SetByteLock(m_databaseLockFd, 0, F_RDLCK))
            throw ERecordLocked(DatabaseFileName(), QString(),
                                QStringLiteral("The data folder %1 is in use for maintenance")
                                    .arg(params.DataRoot));
        OpenDatabase();
    } catch (...) {
        closeFiles();
        throw;
    }
    HoldFile(OpenFileIdentity(m_presenceFd));
    HoldFile(OpenFileIdentity(m_databaseLockFd));
    m_heldRoot = CanonicalPath(params.DataRoot);
    THeldFiles &held = HeldFiles();
    const QMutexLocker lock(&held.Guard);
    CountHeld(held.Folders, m_heldRoot, 1);
}

TSqliteDriver::~TSqliteDriver()
{
    CloseDatabase();
    for (TLockFile &file : m_lockFiles) {
        {
            // Slots cleared and locks let go in one step, as a refused
            // workstation reads them.
            TByteGuard guard(file.Fd, SlotGuardByte);
            for (const qint64 what : file.Slots.keys())
                ReleaseHolderSlot(file, what);
            for (auto it = file.Records.cbegin(); it != file.Records.cend(); ++it)
                SetByteLock(file.Fd, it.key(), F_UNLCK);
            SetByteLock(file.Fd, 0, F_UNLCK);
        }
        ::close(file.Fd);
    }
    if (m_databaseLockFd >= 0)
        ::close(m_databaseLockFd);
    if (m_presenceFd >= 0)
        ::close(m_presenceFd);
    // Let go once closed: until then another open of them would still drop the locks.
    THeldFiles &held = HeldFiles();
    const QMutexLocker lock(&held.Guard);
    CountHeld(held.Folders, m_heldRoot, -1);
    for (const QByteArray &identity : std::as_const(m_heldFiles))
        CountHeld(held.Files, identity, -1);
}

void TSqliteDriver::JoinWorkstations()
{
    const QString path = QDir(m_params.DataRoot).filePath(PresenceFileName());
    m_presenceFd = OpenDataFile(path);
    if (m_presenceFd < 0)
        throw EDatabaseError(QStringLiteral("Cannot open %1: %2").arg(path, OsReason(errno)));
    // One start at a time: looking at the lock folder and joining the running
    // workstations cannot interleave with another start.
    TByteGuard starting(m_presenceFd, StartingByte);
    const QByteArray lockPath = QFile::encodeName(m_databaseLockPath);
    if (HeldElsewhere(m_presenceFd, RunningByte)) {
        // The others lock through the files they opened; a lock folder made
        // anew since would let this workstation lock past every one of them.
        QByteArray shared(16, '\0');
        struct stat current = {};
        if (::pread(m_presenceFd, shared.data(), size_t(shared.size()), 0) != shared.size()
            || ::stat(lockPath.constData(), &current) != 0 || FileIdentity(current) != shared)
            throw EDatabaseError(
                QStringLiteral("The lock files in %1 were removed or replaced while the program "
                               "was running on other workstations, so records cannot be locked "
                               "safely between workstations. Every workstation must be closed "
                               "first: close the program on every workstation, then start it "
                               "again.")
                    .arg(LockFolder(m_params.DataRoot)));
        m_databaseLockFd = OpenLockFile(m_databaseLockPath);
    } else {
        QDir().mkpath(LockFolder(m_params.DataRoot));
        m_databaseLockFd = OpenLockFile(m_databaseLockPath);
        struct stat status = {};
        const QByteArray identity = ::fstat(m_databaseLockFd, &status) == 0 ? FileIdentity(status)
                                                                             : QByteArray(16, '\0');
        if (::pwrite(m_presenceFd, identity.constData(), size_t(identity.size()), 0)
            != identity.size())
            throw EDatabaseError(
                QStringLiteral("Cannot write %1: %2").arg(path, OsReason(errno)));
    }
    if (!SetByteLock(m_presenceFd, RunningByte, F_RDLCK))
        throw EDatabaseError(QStringLiteral("Cannot mark %1: %2").arg(path, OsReason(errno)));
}

void TSqliteDriver::OpenDatabase()
{
    const QString fileName = QDir(m_params.DataRoot).filePath(DatabaseFileName());
    const bool readOnly = m_params.ReadOnly;
    // Made here rather than by SQLite so it gets the data files' mode; its
    // journal files take the mode of the database file.
    if (!readOnly && !CreateDataFile(fileName))
        throw EDatabaseError(
            QStringLiteral("Cannot open the data file %1: %2").arg(fileName, OsReason(errno)));
    const int openFlags = readOnly ? SQLITE_OPEN_READONLY
                                   : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const char *fileSystem = TSqliteTempFiles::VfsName();
    if (sqlite3_open_v2(QFile::encodeName(fileName).constData(), &m_db, openFlags, fileSystem)
        != SQLITE_OK) {
        const int osError = m_db ? sqlite3_system_errno(m_db) : 0;
        const QString message = osError ? OsReason(osError)
                                : m_db  ? QString::fromUtf8(sqlite3_errmsg(m_db))
                                        : QString();
        sqlite3_close(m_db);
        m_db = nullptr;
        throw EDatabaseError(QStringLiteral("Cannot open the data file %1: %2").arg(fileName, message));
    }
    if (!m_params.Key.isEmpty())
        sqlite3_key(m_db, m_params.Key.constData(), int(m_params.Key.size()));
    sqlite3_busy_timeout(m_db, BusyTimeoutMs);
    RegisterAmountFunctions(m_db);
    char *error = nullptr;
    // Reading the catalogue proves the key before anything else touches the file. The
    // journal is the writers' to set. Every page read from the file is decrypted again, so
    // the cache holds what a window reads over and over (a name search's patients, the
    // tags' upper pages) instead of the default 2 MB. A writer's temporary files go to the
    // disk sealed (sqlitetempfiles.h): in memory, an index build or a long change's
    // statement journal held the whole index. Set before any TEMP table exists: the switch
    // drops them. A reading connection keeps its sorts in memory, where the bound on its
    // memory stops a query that asks too much before it fills the disk.
    const QByteArray setup =
        "SELECT count(*) FROM sqlite_master;PRAGMA cache_size=" + QByteArray::number(CacheSize)
        + (readOnly ? ";"
           : fileSystem
               ? ";PRAGMA temp_store=FILE;PRAGMA journal_mode=WAL;PRAGMA synchronous=NORMAL;"
               : ";PRAGMA journal_mode=WAL;PRAGMA synchronous=NORMAL;");
    const int rc = sqlite3_exec(m_db, setup.constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : "");
        const int osError = sqlite3_system_errno(m_db);
        const QByteArray header = FileHeader(m_db, int(PlainHeader.size()));
        sqlite3_free(error);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw EDatabaseError(OpenFailure(fileName, rc, osError, message, header));
    }
    if (readOnly) {
        // The file is opened read-only, but pragmas such as the key's change act outside
        // the pager's writes, and ATTACH reaches other files: only reads are compiled.
        sqlite3_limit(m_db, SQLITE_LIMIT_ATTACHED, 0);
        sqlite3_set_authorizer(m_db, ReadingGuard, &m_denied);
        sqlite3_progress_handler(m_db, ReadingProgressSteps, ReadingProgress, this);
    }
    // Told by name: SQLite keeps the file open, so the name stands for it while it is.
    m_databaseFile = PathIdentity(fileName);
    HoldFile(m_databaseFile);
}

QString TSqliteDriver::OpenFailure(const QString &fileName, int rc, int osError,
                                   const QString &engineMessage, const QByteArray &header) const
{
    switch (rc & 0xff) {
    case SQLITE_NOTADB: {
        // An encrypted file and a damaged one look alike to the engine; the
        // plain header and the key setting tell most cases apart.
        const bool plain = header == PlainHeader;
        if (m_params.Key.isEmpty() && plain)
            return QStringLiteral("The data file %1 is damaged and cannot be read").arg(fileName);
        if (m_params.Key.isEmpty())
            return QStringLiteral("The data file %1 is encrypted and no data key is set "
                                  "(Security/DataTablePassword)")
                .arg(fileName);
        if (plain)
            return QStringLiteral("The data file %1 is not encrypted, but a data key is set "
                                  "(Security/DataTablePassword)")
                .arg(fileName);
        return QStringLiteral("The data key (Security/DataTablePassword) does not open the "
                              "data file %1: the key is wrong, or the file's first page is "
                              "damaged")
            .arg(fileName);
    }
    case SQLITE_CORRUPT:
        return QStringLiteral("The data file %1 is damaged and cannot be read").arg(fileName);
    case SQLITE_BUSY:
        return BusyMessage();
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_FULL:
        if (osError)
            return QStringLiteral("Cannot open the data file %1: %2").arg(fileName, OsReason(osError));
        break;
    default:
        break;
    }
    return QStringLiteral("Cannot open the data file %1: %2").arg(fileName, engineMessage);
}

void TSqliteDriver::CloseDatabase()
{
    m_statements.clear();
    m_tagIndexes.clear();
    m_tagIndexesSchema = -1;
    sqlite3_finalize(std::exchange(m_schemaCookie, nullptr));
    if (m_db)
        sqlite3_close(m_db);
    m_db = nullptr;
    ReleaseFile(std::exchange(m_databaseFile, QByteArray()));
}

void TSqliteDriver::HoldFile(const QByteArray &identity)
{
    if (identity.isEmpty())
        return;
    m_heldFiles.append(identity);
    THeldFiles &held = HeldFiles();
    const QMutexLocker lock(&held.Guard);
    CountHeld(held.Files, identity, 1);
}

void TSqliteDriver::ReleaseFile(const QByteArray &identity)
{
    if (identity.isEmpty() || !m_heldFiles.removeOne(identity))
        return;
    THeldFiles &held = HeldFiles();
    const QMutexLocker lock(&held.Guard);
    CountHeld(held.Files, identity, -1);
}

void TSqliteDriver::ThrowError(const QString &context, const QString &sql) const
{
    throw EDatabaseError(
        QStringLiteral("%1: %2").arg(context, QString::fromUtf8(sqlite3_errmsg(m_db))), sql);
}

QString TSqliteDriver::BusyMessage()
{
    return QStringLiteral("The data is busy with a long operation on another workstation. "
                          "Try again when it has finished.");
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

TSqlDriver::TIndexedFrom TSqliteDriver::IndexedFrom(const QString &table, const QString &alias,
                                                    const QString &index,
                                                    const QString &condition) const
{
    // INDEXED BY binds the planner to the index; the condition stays in the WHERE, first.
    // The caller names a tag's index by its table; it may have been made under another.
    QString physical = index;
    if (index.startsWith(table + u'$', Qt::CaseInsensitive)) {
        const QString found = TagIndex(table, index.mid(table.size() + 1));
        if (!found.isEmpty())
            physical = found;
    }
    return {QStringLiteral("%1 %2 INDEXED BY %3")
                .arg(QuoteTable(table), alias, QuoteIdentifier(physical)),
            condition.arg(alias + u'.')};
}

namespace {

// The names of the indexes on table (any table when empty), read through the connection's
// own statement: the schema read, not a cached answer.
QStringList IndexNames(sqlite3 *db, const QString &table)
{
    const QByteArray sql = table.isEmpty()
                               ? QByteArrayLiteral("SELECT name FROM sqlite_master WHERE type = 'index'")
                               : QByteArrayLiteral("SELECT name FROM sqlite_master WHERE type = "
                                                   "'index' AND tbl_name = ?1 COLLATE NOCASE");
    sqlite3_stmt *statement = nullptr;
    QStringList names;
    if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK)
        return names;
    const QByteArray name = table.toUtf8();
    if (!table.isEmpty())
        sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(statement) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    return names;
}

QString FindTagIndex(sqlite3 *db, const QString &table, const QString &tag)
{
    const QStringList names = IndexNames(db, table);
    // The name it would have been made under first: a table never renamed has it.
    const QString usual = table + u'$' + tag;
    for (const QString &name : names)
        if (name.compare(usual, Qt::CaseInsensitive) == 0)
            return name;
    for (const QString &name : names)
        if (name.section(u'$', 1, 1).compare(tag, Qt::CaseInsensitive) == 0)
            return name;
    return {};
}

} // namespace

QString TSqliteDriver::TagIndex(const QString &table, const QString &tag) const
{
    // Reading the schema costs more than the indexed read it serves, so the names found are
    // kept while the schema's cookie stays: every change of the schema moves it on, this
    // connection's or another's. A cookie seen inside a transaction may be of this
    // connection's own change, which a rollback undoes and another connection's change may
    // then take again: names are kept only under a cookie seen outside a transaction, and
    // used inside one while the cookie is still that one.
    const qint64 schema = SchemaCookie();
    if (schema != m_tagIndexesSchema) {
        if (schema < 0 || !sqlite3_get_autocommit(m_db))
            return FindTagIndex(m_db, table, tag);
        m_tagIndexes.clear();
        m_tagIndexesSchema = schema;
    }
    const std::pair key{table.toLower(), tag.toLower()};
    auto found = m_tagIndexes.constFind(key);
    if (found == m_tagIndexes.constEnd())
        found = m_tagIndexes.insert(key, FindTagIndex(m_db, table, tag));
    return *found;
}

qint64 TSqliteDriver::SchemaCookie() const
{
    // Kept prepared: it is read at every indexed read.
    if (!m_schemaCookie
        && sqlite3_prepare_v2(m_db, "PRAGMA schema_version", -1, &m_schemaCookie, nullptr)
               != SQLITE_OK)
        ThrowError(QStringLiteral("Cannot read the setting schema_version"));
    const qint64 cookie =
        sqlite3_step(m_schemaCookie) == SQLITE_ROW ? sqlite3_column_int64(m_schemaCookie, 0) : -1;
    sqlite3_reset(m_schemaCookie);
    return cookie;
}

bool TSqliteDriver::BuildIndexesAside(const QStringList &definitions)
{
    if (definitions.isEmpty() || !sqlite3_get_autocommit(m_db))
        return false;
    BuildIndexes(definitions);
    return true;
}

void TSqliteDriver::BuildIndexes(const QStringList &definitions)
{
    // An index build sorts its keys in runs as large as the page cache before it writes
    // them out: with the connection's 32 MB, a large table's build held 32 MB more than
    // the cache itself. It reads the table and writes the index in order, which a small
    // cache serves as well.
    const qint64 saved = definitions.isEmpty() || m_params.ReadOnly ? 0 : PragmaValue("cache_size");
    const bool smaller = saved != 0 && CacheBytes(saved) > CacheBytes(IndexBuildCacheSize);
    if (smaller)
        SetPragma("cache_size", IndexBuildCacheSize);
    try {
        for (const QString &definition : definitions)
            Execute(definition);
    } catch (...) {
        if (smaller) {
            try {
                SetPragma("cache_size", saved);
            } catch (const EDatabaseError &) {
                // The build's own error is the one to report.
            }
        }
        throw;
    }
    if (smaller)
        SetPragma("cache_size", saved);
}

qint64 TSqliteDriver::CacheBytes(qint64 cacheSize) const
{
    // A negative size counts KiB, a positive one pages.
    return cacheSize < 0 ? -cacheSize * 1024 : cacheSize * PragmaValue("page_size");
}

QString TSqliteDriver::FreeTagIndexName(const QString &table, const QString &tag) const
{
    QSet<QString> taken;
    for (const QString &name : IndexNames(m_db, {}))
        taken.insert(name.toLower());
    QString name = table + u'$' + tag;
    for (int n = 2; taken.contains(name.toLower()); ++n)
        name = table + u'$' + tag + u'$' + QString::number(n);
    return name;
}

QString TSqliteDriver::ColumnType(const TFieldDef &def) const
{
    switch (def.Kind) {
    case TFieldKind::Char:
        return QStringLiteral("CHAR(%1)").arg(def.Length);
    case TFieldKind::Date:
        return QStringLiteral("DATE");
    case TFieldKind::DateTime:
        return QStringLiteral("DATETIME");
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

QList<qint64> TSqliteDriver::ReserveRecnos(const QString &table, int count)
{
    QList<qint64> recnos;
    if (count <= 0)
        return recnos;
    // The sequence is moved past the numbers at once, so a second reservation before the
    // rows are written does not hand them out again.
    const qint64 top = RecnoHighWater(table);
    ResetRecnoSequence(table, top + count);
    recnos.reserve(count);
    for (int i = 1; i <= count; ++i)
        recnos << top + i;
    return recnos;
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
    // The pragma answers from the connection's copy of the schema, which misses
    // what another connection changed until a statement reads the schema; and a
    // prepared pragma keeps the answer it was prepared with, so it is made anew.
    QueryInt(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?"),
             {{table, {}}});
    TSqliteStatement statement(*this, QStringLiteral("PRAGMA table_info(%1)").arg(QuoteTable(table)));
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
        } else if (word == u"DATETIME") {
            def.Kind = TFieldKind::DateTime;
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

void TSqliteDriver::RenameIndex(const QString &, const QString &, const QString &,
                                const QString &)
{
    // The index went with its table and keeps its name (see TagIndex); one never built is
    // left to the caller's build.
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

qint64 TSqliteDriver::PragmaValue(const char *name) const
{
    sqlite3_stmt *statement = nullptr;
    const QByteArray sql = QByteArray("PRAGMA ") + name;
    if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
        ThrowError(QStringLiteral("Cannot read the setting %1").arg(QLatin1String(name)));
    const qint64 value = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0)
                                                               : 0;
    sqlite3_finalize(statement);
    return value;
}

void TSqliteDriver::SetPragma(const char *name, qint64 value)
{
    const QByteArray sql = QByteArray("PRAGMA ") + name + '=' + QByteArray::number(value);
    char *error = nullptr;
    if (sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        const QString message = QString::fromUtf8(error ? error : "");
        sqlite3_free(error);
        throw EDatabaseError(
            QStringLiteral("Cannot change the setting %1: %2").arg(QLatin1String(name), message));
    }
}

void TSqliteDriver::BeginBatchWrites()
{
    // A reading connection writes nothing to batch, and may not change its settings.
    if (m_params.ReadOnly || m_batchDepth++ > 0)
        return;
    try {
        m_savedCacheSize = PragmaValue("cache_size");
        m_savedCheckpointPages = PragmaValue("wal_autocheckpoint");
        SetPragma("cache_size", BatchCacheSize);
        SetPragma("wal_autocheckpoint", BatchCheckpointPages);
    } catch (...) {
        --m_batchDepth;
        throw;
    }
}

void TSqliteDriver::EndBatchWrites()
{
    if (m_params.ReadOnly || m_batchDepth == 0 || --m_batchDepth > 0)
        return;
    // The settings first: a checkpoint that fails must not leave them raised.
    SetPragma("wal_autocheckpoint", m_savedCheckpointPages);
    SetPragma("cache_size", m_savedCacheSize);
    // What the job put off, written back now rather than by the next workstation's commit.
    // A passive checkpoint waits for no reader; what a reader still needs stays for later.
    if (sqlite3_get_autocommit(m_db)
        && sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr)
               != SQLITE_OK
        && sqlite3_errcode(m_db) != SQLITE_BUSY)
        ThrowError(QStringLiteral("Cannot write the job's changes into the data file"));
}

bool TSqliteDriver::SetByteLock(int fd, qint64 offset, short type)
{
    return LockByte(fd, offset, type);
}

TSqliteDriver::TLockFile &TSqliteDriver::LockFile(const QString &table)
{
    const QString key = table.toLower();
    auto it = m_lockFiles.find(key);
    if (it != m_lockFiles.end())
        return *it;
    // A lock file made now, beside files the others no longer share, would lock nothing.
    CheckLockFile(m_databaseLockFd, m_databaseLockPath);
    const QString name = QDir(LockFolder(m_params.DataRoot)).filePath(key + QStringLiteral(".lck"));
    TLockFile file;
    file.Fd = OpenLockFile(name);
    file.Path = name;
    // Lock files of earlier versions kept names far out in a sparse region.
    struct stat status = {};
    if (::fstat(file.Fd, &status) == 0 && status.st_size > HolderSlots * HolderSlotSize)
        [[maybe_unused]] const int shrunk = ::ftruncate(file.Fd, HolderSlots * HolderSlotSize);
    HoldFile(OpenFileIdentity(file.Fd));
    return *m_lockFiles.insert(key, file);
}

void TSqliteDriver::CheckLockFile(int fd, const QString &path) const
{
    struct stat held = {};
    struct stat current = {};
    if (::fstat(fd, &held) == 0 && ::stat(QFile::encodeName(path).constData(), &current) == 0
        && held.st_dev == current.st_dev && held.st_ino == current.st_ino)
        return;
    throw EDatabaseError(
        QStringLiteral("The lock files in %1 were removed or replaced while the program was "
                       "running, so records can no longer be locked safely between "
                       "workstations. Close the program on every workstation and start it again.")
            .arg(LockFolder(m_params.DataRoot)));
}

bool TSqliteDriver::ApplyTableLock(TLockFile &file)
{
    const short type = file.Exclusive > 0 ? F_WRLCK : file.Shared > 0 ? F_RDLCK : F_UNLCK;
    return SetByteLock(file.Fd, 0, type);
}

void TSqliteDriver::ClaimHolderSlot(TLockFile &file, qint64 what)
{
    // Past the last free slot the rest of a batch's locks go unnamed: a refused workstation
    // is then told less, but no lock costs a try at every slot.
    if (file.Slots.contains(what) || file.Slots.size() >= HolderSlots)
        return;
    if (file.Claimed.size() != HolderSlots)
        file.Claimed.resize(HolderSlots);
    QString holder = m_params.Holder;
    QByteArray name = holder.toUtf8();
    while (name.size() > HolderSlotSize - 9) {
        holder.chop(1);
        name = holder.toUtf8();
    }
    QByteArray entry(HolderSlotSize, '\0');
    qToLittleEndian<qint64>(what, entry.data());
    std::memcpy(entry.data() + 8, name.constData(), size_t(name.size()));
    // Start where the number points, so holders seldom try the same slots.
    const int start = int((quint64(what) * 0x9E3779B97F4A7C15ull >> 33) % HolderSlots);
    for (int n = 0; n < HolderSlots; ++n) {
        const int slot = (start + n) % HolderSlots;
        if (file.Claimed.testBit(slot))
            continue;
        if (!SetByteLock(file.Fd, SlotLockBase + slot, F_WRLCK))
            continue;
        if (::pwrite(file.Fd, entry.constData(), size_t(entry.size()), slot * HolderSlotSize)
            != entry.size()) {
            // A lost holder name only makes a message less specific.
            SetByteLock(file.Fd, SlotLockBase + slot, F_UNLCK);
            return;
        }
        file.Slots.insert(what, slot);
        file.Claimed.setBit(slot);
        return;
    }
}

void TSqliteDriver::ReleaseHolderSlot(TLockFile &file, qint64 what)
{
    const auto it = file.Slots.find(what);
    if (it == file.Slots.end())
        return;
    const int slot = *it;
    file.Slots.erase(it);
    file.Claimed.clearBit(slot);
    const QByteArray empty(HolderSlotSize, '\0');
    [[maybe_unused]] const ssize_t written =
        ::pwrite(file.Fd, empty.constData(), size_t(empty.size()), slot * HolderSlotSize);
    SetByteLock(file.Fd, SlotLockBase + slot, F_UNLCK);
}

QString TSqliteDriver::SlotHolder(const TLockFile &file, const QList<qint64> &wanted) const
{
    QByteArray region(HolderSlots * HolderSlotSize, '\0');
    const ssize_t got = ::pread(file.Fd, region.data(), size_t(region.size()), 0);
    const int filled = got > 0 ? int(got / HolderSlotSize) : 0;
    for (const qint64 what : wanted) {
        for (int slot = 0; slot < filled; ++slot) {
            const char *entry = region.constData() + slot * HolderSlotSize;
            if (qFromLittleEndian<qint64>(entry) != what
                || !HeldElsewhere(file.Fd, SlotLockBase + slot))
                continue;
            return QString::fromUtf8(entry + 8, qstrnlen(entry + 8, HolderSlotSize - 8));
        }
    }
    return {};
}

void TSqliteDriver::NoteRefusal(TLockFile &file, qint64 what)
{
    // Read now, while the lock that refused still stands: by the time the
    // message is made its holder may have let go.
    file.RefusedWhat = what;
    file.RefusedHolder = SlotHolder(file, SlotsNaming(what));
}

bool TSqliteDriver::TryLockTable(const QString &table, bool exclusive)
{
    TLockFile &file = LockFile(table);
    CheckLockFile(file.Fd, file.Path);
    TByteGuard guard(file.Fd, SlotGuardByte);
    int &count = exclusive ? file.Exclusive : file.Shared;
    ++count;
    if (!ApplyTableLock(file)) {
        --count;
        NoteRefusal(file, 0);
        return false;
    }
    if (count == 1)
        ClaimHolderSlot(file, exclusive ? TableExclusiveSlot : TableOpenSlot);
    file.RefusedWhat = -1;
    return true;
}

void TSqliteDriver::UnlockTable(const QString &table, bool exclusive)
{
    TLockFile &file = LockFile(table);
    TByteGuard guard(file.Fd, SlotGuardByte);
    int &count = exclusive ? file.Exclusive : file.Shared;
    if (count > 0 && --count == 0)
        ReleaseHolderSlot(file, exclusive ? TableExclusiveSlot : TableOpenSlot);
    ApplyTableLock(file);
}

bool TSqliteDriver::TryLockRecord(const QString &table, qint64 recno)
{
    if (recno < 1)
        return false;
    if (recno >= SlotLockBase)
        throw EDatabaseError(QStringLiteral("Record number %1 cannot be locked").arg(recno));
    TLockFile &file = LockFile(table);
    if (!file.Records.contains(recno)) {
        CheckLockFile(file.Fd, file.Path);
        TByteGuard guard(file.Fd, SlotGuardByte);
        return LockRecordGuarded(file, recno);
    }
    return LockRecordGuarded(file, recno);
}

bool TSqliteDriver::LockRecordGuarded(TLockFile &file, qint64 recno)
{
    int &count = file.Records[recno];
    if (count == 0) {
        if (!SetByteLock(file.Fd, recno, F_WRLCK)) {
            file.Records.remove(recno);
            NoteRefusal(file, recno);
            return false;
        }
        ClaimHolderSlot(file, recno);
        file.RefusedWhat = -1;
    }
    ++count;
    return true;
}

void TSqliteDriver::UnlockRecord(const QString &table, qint64 recno)
{
    TLockFile &file = LockFile(table);
    const auto it = file.Records.constFind(recno);
    if (it == file.Records.cend())
        return;
    if (*it > 1) {
        UnlockRecordGuarded(file, recno);
        return;
    }
    TByteGuard guard(file.Fd, SlotGuardByte);
    UnlockRecordGuarded(file, recno);
}

void TSqliteDriver::UnlockRecordGuarded(TLockFile &file, qint64 recno)
{
    auto it = file.Records.find(recno);
    if (it == file.Records.end())
        return;
    if (--*it <= 0) {
        file.Records.erase(it);
        ReleaseHolderSlot(file, recno);
        SetByteLock(file.Fd, recno, F_UNLCK);
    }
}

// A batch job's chunk locks hundreds of rows at once: the lock file is checked and its
// guard taken once for all of them, not once a row (four system calls a row saved).
qint64 TSqliteDriver::TryLockRecords(const QString &table, const QList<qint64> &recnos)
{
    if (recnos.isEmpty())
        return 0;
    for (const qint64 recno : recnos) {
        if (recno < 1)
            return 1;
        if (recno >= SlotLockBase)
            throw EDatabaseError(QStringLiteral("Record number %1 cannot be locked").arg(recno));
    }
    TLockFile &file = LockFile(table);
    CheckLockFile(file.Fd, file.Path);
    TByteGuard guard(file.Fd, SlotGuardByte);
    for (qsizetype i = 0; i < recnos.size(); ++i) {
        if (LockRecordGuarded(file, recnos[i]))
            continue;
        for (qsizetype taken = 0; taken < i; ++taken)
            UnlockRecordGuarded(file, recnos[taken]);
        return recnos[i];
    }
    return 0;
}

void TSqliteDriver::UnlockRecords(const QString &table, const QList<qint64> &recnos)
{
    if (recnos.isEmpty())
        return;
    TLockFile &file = LockFile(table);
    TByteGuard guard(file.Fd, SlotGuardByte);
    for (const qint64 recno : recnos)
        UnlockRecordGuarded(file, recno);
}

QString TSqliteDriver::LockHolder(const QString &table, qint64 recno)
{
    TLockFile &file = LockFile(table);
    const qint64 what = qMax<qint64>(recno, 0);
    if (file.RefusedWhat == what) {
        file.RefusedWhat = -1;
        return std::exchange(file.RefusedHolder, {});
    }
    TByteGuard guard(file.Fd, SlotGuardByte);
    return SlotHolder(file, SlotsNaming(what));
}

void TSqliteDriver::SetHolder(const QString &holder)
{
    m_params.Holder = holder;
}

TReadingQueryCheck TSqliteDriver::CheckReadingQuery(const QString &sql)
{
    // Nothing but a query is compiled at all: a pragma acts while it is compiled.
    const QString first = FirstWord(sql).toUpper();
    if (first.isEmpty())
        return {TReadingQueryCheck::NotAQuery, {}};
    if (first != u"SELECT" && first != u"WITH")
        return {TReadingQueryCheck::Refused, first};
    const QByteArray text = sql.toUtf8();
    m_denied = {};
    if (!m_params.ReadOnly)
        sqlite3_set_authorizer(m_db, ReadingGuard, &m_denied);
    sqlite3_stmt *compiled = nullptr;
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &compiled, &tail);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> statement(compiled,
                                                                           sqlite3_finalize);
    if (!m_params.ReadOnly)
        sqlite3_set_authorizer(m_db, nullptr, nullptr);
    const TReadingQueryCheck denied = std::exchange(m_denied, {});
    if (denied.Fault != TReadingQueryCheck::Reads)
        return denied;
    if (rc != SQLITE_OK)
        ThrowError(QStringLiteral("The data engine refused a statement"), sql);
    if (!statement)
        return {TReadingQueryCheck::NotAQuery, {}};
    // The engine compiles the first statement only and points past it: the rest must hold
    // no other.
    const QString rest = QString::fromUtf8(tail, text.constData() + text.size() - tail);
    if (SkipBlanks(rest, 0, true) < rest.size())
        return {TReadingQueryCheck::SeveralStatements, {}};
    if (!sqlite3_stmt_readonly(statement.get()))
        return {TReadingQueryCheck::Writes, {}};
    return {};
}

QString TSqliteDriver::BoundReadingQuery(const QString &sql, qint64 rowBytes)
{
    // The engine's own limit, for every value a statement makes or reads
    // (zeroblob(900000000) would take the workstation's memory).
    if (rowBytes > 0)
        sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, int(qMin<qint64>(rowBytes, INT_MAX)));
    return sql;
}

bool TSqliteDriver::TooLargeForReading(const QString &errorMessage) const
{
    return errorMessage.contains(QLatin1String(sqlite3_errstr(SQLITE_TOOBIG)));
}

void TSqliteDriver::LimitReadingTime(int millisecondsLeft)
{
    m_readingDeadline = millisecondsLeft < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                             : QDeadlineTimer(millisecondsLeft);
    m_readingCancelled = false;
}

void TSqliteDriver::CancelReadingQuery()
{
    m_readingCancelled = true;
}

int TSqliteDriver::ReadingProgress(void *driver)
{
    auto *self = static_cast<TSqliteDriver *>(driver);
    return self->m_readingCancelled || self->m_readingDeadline.hasExpired() ? 1 : 0;
}

bool TSqliteDriver::IsEncrypted()
{
    return EncryptedHeader(FileHeader(m_db, int(PlainHeader.size())));
}

bool TSqliteDriver::UseConnectionsFromOneThread()
{
    return sqlite3_config(SQLITE_CONFIG_MULTITHREAD) == SQLITE_OK;
}

bool TSqliteDriver::FileIsEncrypted(const QString &fileName)
{
    sqlite3 *db = nullptr;
    const bool encrypted =
        sqlite3_open_v2(QFile::encodeName(fileName).constData(), &db, SQLITE_OPEN_READONLY, nullptr)
            == SQLITE_OK
        && EncryptedHeader(FileHeader(db, int(PlainHeader.size())));
    sqlite3_close(db);
    return encrypted;
}

bool TSqliteDriver::HoldsFile(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QByteArray identity = PathIdentity(path);
    const QFileInfo file(CanonicalPath(path));
    const QFileInfo folder(file.absolutePath());
    THeldFiles &held = HeldFiles();
    const QMutexLocker lock(&held.Guard);
    if (!identity.isEmpty()) {
        if (held.Files.contains(identity))
            return true;
        // SQLite opens its journals itself, and makes them anew: they are known by name.
        for (auto it = held.Folders.cbegin(); it != held.Folders.cend(); ++it) {
            const QString database = QDir(it.key()).filePath(DatabaseFileName());
            for (const QLatin1String suffix : {QLatin1String("-wal"), QLatin1String("-shm"),
                                               QLatin1String("-journal")})
                if (PathIdentity(database + suffix) == identity)
                    return true;
        }
    }
    // Named as the engine's, in a held folder: a file not made yet is the engine's to make.
    if (held.Folders.contains(folder.absoluteFilePath()))
        return file.fileName().startsWith(DatabaseFileName());
    return folder.fileName() == QFileInfo(LockFolder(QString())).fileName()
           && held.Folders.contains(folder.absolutePath());
}

namespace {

TSqliteDriver::TFolderHelpers &FolderHelpers()
{
    static TSqliteDriver::TFolderHelpers helpers;
    return helpers;
}

} // namespace

void TSqliteDriver::SetFolderHelpers(TFolderHelpers helpers)
{
    FolderHelpers() = std::move(helpers);
}

void TSqliteDriver::ChangeKey(const QByteArray &newKey)
{
    if (!sqlite3_get_autocommit(m_db))
        throw EDatabaseError(QStringLiteral("The data file cannot be re-keyed inside a transaction"));
    // This workstation's own helpers on the folder are no other workstation: they let go.
    if (!SetByteLock(m_databaseLockFd, 0, F_WRLCK) && FolderHelpers().Release)
        FolderHelpers().Release(m_params.DataRoot);
    if (!SetByteLock(m_databaseLockFd, 0, F_WRLCK))
        throw ERecordLocked(DatabaseFileName(), QString(),
                            QStringLiteral("The data folder is in use on another workstation"));
    const QString fileName = QDir(m_params.DataRoot).filePath(DatabaseFileName());
    const QString rekeyed = fileName + QStringLiteral(".rekey");
    try {
        QFile::remove(rekeyed);
        // Made first, so the re-keyed file keeps the data files' mode.
        CreateDataFile(rekeyed);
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
    if (FolderHelpers().Rekeyed)
        FolderHelpers().Rekeyed(m_params.DataRoot, newKey);
}

namespace {

QString StoredText(const TStoredValue &stored)
{
    return QString::fromUtf8(stored.Data, stored.Size);
}

} // namespace

QVariant SqliteFieldValue(const TStoredValue &stored, const TFieldDef &def)
{
    if (stored.Type == TStoredValue::Null)
        return {};
    switch (def.Kind) {
    case TFieldKind::Char:
    case TFieldKind::Memo: {
        // Cut and trimmed before the text is made: a Char field's stored text is mostly
        // blanks after its value.
        qsizetype size = stored.Size;
        if (def.Kind == TFieldKind::Char) {
            while (size > 0 && stored.Data[size - 1] == ' ')
                --size;
        }
        if (size == 0)
            return {};
        QString text = QString::fromUtf8(stored.Data, size);
        if (def.Kind == TFieldKind::Char && def.Length > 0 && text.size() > def.Length) {
            text.truncate(def.Length);
            qsizetype end = text.size();
            while (end > 0 && text.at(end - 1) == u' ')
                --end;
            text.truncate(end);
            if (text.isEmpty())
                return {};
        }
        return text;
    }
    case TFieldKind::Date: {
        const QDate date = QDate::fromString(StoredText(stored), Qt::ISODate);
        return date.isValid() ? QVariant(date) : QVariant();
    }
    case TFieldKind::DateTime: {
        const QDateTime moment = StoredDateTime(StoredText(stored));
        return moment.isValid() ? QVariant(moment) : QVariant();
    }
    case TFieldKind::Binary:
    case TFieldKind::Image:
        return QByteArray(stored.Data, stored.Size);
    case TFieldKind::Logical:
        return stored.Int != 0;
    case TFieldKind::Integer:
        if (stored.Type == TStoredValue::Float)
            return TDecimal::FromDouble(stored.Real, 0).Units();
        return stored.Int;
    case TFieldKind::Numeric:
        if (stored.Type == TStoredValue::Integer)
            return QVariant::fromValue(TDecimal(stored.Int, def.Decimals));
        if (stored.Type == TStoredValue::Float)
            return QVariant::fromValue(TDecimal::FromDouble(stored.Real, def.Decimals));
        if (auto parsed = TDecimal::Parse(StoredText(stored), def.Decimals))
            return QVariant::fromValue(*parsed);
        return {};
    }
    return {};
}

QVariant SqliteNaturalValue(const TStoredValue &stored)
{
    switch (stored.Type) {
    case TStoredValue::Integer:
        return stored.Int;
    case TStoredValue::Float:
        return stored.Real;
    case TStoredValue::Text:
        return StoredText(stored);
    case TStoredValue::Blob:
        return QByteArray(stored.Data, stored.Size);
    case TStoredValue::Null:
        break;
    }
    return {};
}
