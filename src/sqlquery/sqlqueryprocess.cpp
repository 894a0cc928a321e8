#include "sqlquery/sqlqueryprocess.h"

#include "data/engine/database.h"
#include "data/engine/decimal.h"
#include "data/engine/errors.h"
#include "data/engine/querycursor.h"
#include "data/engine/querystatement.h"
#include "data/engine/sqlitedriver.h"
#include "sqlquery/sqlqueryrun.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <malloc.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Where the build put the program (a source the build writes).
extern const char *const SqlQueryProgramBuiltAt;

namespace {

// The frames between the two processes: their length (type and content), a type, the content.
enum TFrame : char {
    PracticeFrame = 'P', // to the process: where the practice is and its key
    QueryFrame = 'Q',    // to the process: a query and its bounds
    StopFrame = 'S',     // to the process: read no further rows of the query
    ColumnsFrame = 'C',  // from it: the result's columns, as the engine describes them
    RowsFrame = 'R',     // from it: rows read since the last, their values as stored
    EndFrame = 'E',      // from it: the query has been read, and why it was cut
    FailFrame = 'X',     // from it: how the query ended without its rows
};

// The longest frame taken: more than a result's rows may hold, far less than memory.
constexpr quint32 LongestFrame = 512u * 1024 * 1024;

// The process's exit code when an allocation failed where no answer could be written (an
// allocation failing in a destructor ends the program).
constexpr int MemoryExit = 5;
// What the process may keep between queries (its freed memory is kept for the next query up
// to this); holding more after a query, it is started anew.
constexpr qint64 KeptBetweenQueriesBytes = 256LL * 1024 * 1024;

// Values written as they lie in memory: both ends are one program on one machine, and a
// result of many rows crosses in the time the engine takes to read it.
class TWireWriter
{
public:
    explicit TWireWriter(QByteArray &out) : m_out(out) {}

    template<typename T> void Plain(T value) { Append(reinterpret_cast<const char *>(&value), sizeof value); }
    void Bytes(const QByteArray &bytes)
    {
        Plain<qint32>(qint32(bytes.size()));
        Append(bytes.constData(), bytes.size());
    }
    void Text(const QString &text)
    {
        Plain<qint32>(qint32(text.size()));
        Append(reinterpret_cast<const char *>(text.constData()), text.size() * qsizetype(sizeof(QChar)));
    }

private:
    // Grown by doubling: appended a value at a time, a frame of many rows would otherwise be
    // copied again at every value.
    void Append(const char *data, qsizetype size)
    {
        if (m_out.capacity() < m_out.size() + size)
            m_out.reserve(qMax(m_out.capacity() * 2, m_out.size() + size + 4096));
        m_out.append(data, size);
    }

    QByteArray &m_out;
};

class TWireReader
{
public:
    TWireReader(const char *at, const char *end) : m_at(at), m_end(end) {}

    bool Failed() const { return m_failed; }
    template<typename T> T Plain()
    {
        T value{};
        if (!Take(sizeof value))
            return value;
        std::memcpy(&value, m_at - sizeof value, sizeof value);
        return value;
    }
    QByteArray Bytes()
    {
        const qint32 size = Plain<qint32>();
        if (size < 0 || !Take(size))
            return {};
        return QByteArray(m_at - size, size);
    }
    // The next bytes of a length first, where they lie.
    const char *Span(qsizetype &size)
    {
        const qint32 length = Plain<qint32>();
        size = 0;
        if (length < 0 || !Take(length))
            return nullptr;
        size = length;
        return m_at - length;
    }
    void Fail() { m_failed = true; }
    QString Text()
    {
        const qint32 size = Plain<qint32>();
        const qint64 bytes = qint64(size) * qint64(sizeof(QChar));
        if (size < 0 || !Take(bytes))
            return {};
        QString text(size, Qt::Uninitialized);
        std::memcpy(text.data(), m_at - bytes, size_t(bytes));
        return text;
    }

private:
    bool Take(qint64 bytes)
    {
        if (m_failed || bytes > m_end - m_at) {
            m_failed = true;
            return false;
        }
        m_at += bytes;
        return true;
    }

    const char *m_at;
    const char *m_end;
    bool m_failed = false;
};

QByteArray Frame(TFrame type, const QByteArray &content)
{
    QByteArray frame;
    frame.reserve(content.size() + 5);
    const quint32 length = quint32(content.size() + 1);
    frame.append(reinterpret_cast<const char *>(&length), sizeof length);
    frame.append(char(type));
    frame.append(content);
    return frame;
}

// The whole frame at the offset of the bytes received, the offset moved past it; false while
// none is whole there.
bool NextFrame(const char *received, qsizetype receivedSize, qsizetype &at, char &type,
               const char *&content, qsizetype &size, bool &broken)
{
    if (receivedSize - at < qsizetype(sizeof(quint32)))
        return false;
    quint32 length = 0;
    std::memcpy(&length, received + at, sizeof length);
    if (length == 0 || length > LongestFrame) {
        broken = true;
        return false;
    }
    if (receivedSize - at < qsizetype(sizeof length + length))
        return false;
    type = received[at + qsizetype(sizeof length)];
    content = received + at + sizeof length + 1;
    size = qsizetype(length) - 1;
    at += qsizetype(sizeof length + length);
    return true;
}

// A socket is written without the signal of a reader gone; anything else plainly.
bool WriteAll(int fd, const char *data, qsizetype size)
{
    bool socket = true;
    while (size > 0) {
        ssize_t written = -1;
        if (socket) {
            written = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
            if (written < 0 && errno == ENOTSOCK) {
                socket = false;
                continue;
            }
        } else {
            written = ::write(fd, data, size_t(size));
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// A whole frame from the descriptor, waiting as long as it takes; false at its end. What was
// received past it stays for the next.
bool ReadFrame(int fd, QByteArray &received, char &type, QByteArray &content)
{
    char buffer[65536];
    for (;;) {
        bool broken = false;
        qsizetype at = 0;
        const char *data = nullptr;
        qsizetype size = 0;
        if (NextFrame(received.constData(), received.size(), at, type, data, size, broken)) {
            content = QByteArray(data, size);
            received.remove(0, at);
            return true;
        }
        if (broken)
            return false;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        received.append(buffer, got);
    }
}

// The frames of rows the process writes: the first small, so that the values are being made
// here while the process reads on, then twice as large each up to the largest, so that a
// long result crosses in few writes (each wakes the workstation and may let it take the
// processor from the process).
constexpr qsizetype FirstRowFrameBytes = 64 * 1024;
constexpr qsizetype LargestRowFrameBytes = 1024 * 1024;

// Rows encoded into frames, each value as the engine stores it: a type, then 8 bytes of a
// number or the length and bytes of a text.
class TRowFrames
{
public:
    void Begin()
    {
        m_out.clear();
        m_out.append(RowsHeader, '\0');
        m_rows = 0;
    }
    void Add(const TStoredValue &value)
    {
        m_out.push_back(char(value.Type));
        switch (value.Type) {
        case TStoredValue::Null:
            break;
        case TStoredValue::Integer:
            Plain(value.Int);
            break;
        case TStoredValue::Float:
            Plain(value.Real);
            break;
        case TStoredValue::Text:
        case TStoredValue::Blob:
            Plain(qint32(value.Size));
            m_out.append(value.Data, size_t(value.Size));
        }
    }
    void EndRow() { ++m_rows; }
    qint32 Rows() const { return m_rows; }
    qsizetype Size() const { return qsizetype(m_out.size()); }
    // The frame of the rows added since Begin.
    const std::string &Frame()
    {
        const quint32 length = quint32(m_out.size() - sizeof(quint32));
        std::memcpy(m_out.data(), &length, sizeof length);
        m_out[sizeof length] = RowsFrame;
        std::memcpy(m_out.data() + sizeof length + 1, &m_rows, sizeof m_rows);
        return m_out;
    }

private:
    static constexpr size_t RowsHeader = sizeof(quint32) + 1 + sizeof(qint32);
    template<typename T> void Plain(T value)
    {
        m_out.append(reinterpret_cast<const char *>(&value), sizeof value);
    }

    std::string m_out; // its room kept from one frame and one query to the next
    qint32 m_rows = 0;
};

// A row handed over by the process, seen as a statement standing on it, so that its values
// are made by the engine's own query reader as they are from a statement of this process.
class TReceivedRow : public TSqlStatement
{
public:
    TFieldDefs Names; // only the names are used
    QList<std::optional<TFieldDef>> Origins;
    std::vector<TStoredValue> Values;

    void Bind(const TSqlParams &) override {}
    void Exec() override {}
    bool Next() override { return false; }
    int ColumnCount() const override { return int(Names.size()); }
    QString ColumnName(int column) const override { return Names.value(column).Name; }
    bool IsNull(int column) const override { return Values[size_t(column)].Type == TStoredValue::Null; }
    qint64 Int64(int column) const override { return Values[size_t(column)].Int; }
    QByteArray Bytes(int column) const override
    {
        const TStoredValue &value = Values[size_t(column)];
        return QByteArray(value.Data, value.Size);
    }
    QVariant Value(int column, const TFieldDef &def) const override
    {
        return SqliteFieldValue(Values[size_t(column)], def);
    }
    std::optional<TFieldDef> OriginField(int column) const override { return Origins.value(column); }
    QVariant NaturalValue(int column) const override
    {
        return SqliteNaturalValue(Values[size_t(column)]);
    }
    TStoredValue Stored(int column, const TFieldDef *) const override { return Values[size_t(column)]; }
    qint64 RowsAffected() const override { return 0; }
    qint64 InsertedRecno() const override { return 0; }
    void Reset() override {}
};

void WriteDef(TWireWriter &out, const TFieldDef &def)
{
    out.Text(def.Name);
    out.Plain<qint32>(qint32(def.Kind));
    out.Plain<qint32>(def.Length);
    out.Plain<qint32>(def.Decimals);
}

TFieldDef ReadDef(TWireReader &in)
{
    TFieldDef def;
    def.Name = in.Text();
    def.Kind = TFieldKind(in.Plain<qint32>());
    def.Length = in.Plain<qint32>();
    def.Decimals = in.Plain<qint32>();
    return def;
}

// Whether the workstation has asked, on the descriptor, that the query read no further.
bool StopAsked(int fd, QByteArray &received)
{
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 0) <= 0)
        return false;
    char type = 0;
    QByteArray content;
    if (!ReadFrame(fd, received, type, content))
        ::_exit(0); // the workstation has gone
    return true;
}

// Runs one query on the process's connection and writes its columns, its rows as the engine
// stores them and its end to the descriptor; a refusal or an engine error throws, after the
// rows read before it.
void StreamQuery(TDatabase &db, const QString &sql, const TQueryBounds &bounds, int fd,
                 QByteArray &received, TRowFrames &frames)
{
    const auto answer = [fd](const char *data, qsizetype size) {
        if (!WriteAll(fd, data, size))
            ::_exit(3);
    };
    TSqlDriver &driver = db.Driver();
    // Checked as the engine will run it, after the query layer's rewriting.
    TQueryStatement prepared = PrepareQueryStatement(db, sql, {}, {});
    RefuseUnlessReading(driver, prepared.Sql);
    prepared.Sql = driver.BoundReadingQuery(prepared.Sql, bounds.RowBytes);
    driver.LimitReadingTime(qMax(bounds.Seconds, 1) * 1000);
    const std::shared_ptr<void> unlimited(nullptr, [&driver](void *) { driver.LimitReadingTime(-1); });
    TStatementLease lease(driver, prepared.Sql);
    TSqlStatement &statement = *lease;
    statement.Bind(prepared.Params);
    const int columns = statement.ColumnCount();
    QList<std::optional<TFieldDef>> origins;
    TQueryCut cut = TQueryCut::Whole;
    frames.Begin();
    qsizetype frameBytes = FirstRowFrameBytes;
    const auto flush = [&] {
        if (frames.Rows() > 0) {
            const std::string &frame = frames.Frame();
            answer(frame.data(), qsizetype(frame.size()));
        }
        frames.Begin();
    };
    try {
        statement.Exec();
        QByteArray content;
        TWireWriter out(content);
        out.Plain<qint32>(columns);
        for (int c = 0; c < columns; ++c) {
            origins << statement.OriginField(c);
            out.Text(statement.ColumnName(c));
            out.Plain<quint8>(origins.back() ? 1 : 0);
            if (origins.back())
                WriteDef(out, *origins.back());
        }
        out.Plain<qint32>(qint32(prepared.Columns.size()));
        for (const TQueryColumnType &type : prepared.Columns) {
            out.Plain<qint32>(qint32(type.Kind));
            out.Plain<qint32>(type.Scale);
        }
        const QByteArray frame = Frame(ColumnsFrame, content);
        answer(frame.constData(), frame.size());
        // Only the rows' bound is counted here: the others are counted on the values made on
        // the workstation, which tells the process to stop when one is reached.
        TQueryBoundCount count(bounds);
        for (;;) {
            if (!statement.Next())
                break;
            if (count.CountUnmade() == TQueryBoundCount::CutHere) {
                cut = count.Cut();
                break;
            }
            for (int c = 0; c < columns; ++c)
                frames.Add(statement.Stored(c, origins[c] ? &*origins[c] : nullptr));
            frames.EndRow();
            if (frames.Size() >= frameBytes) {
                flush();
                frameBytes = qMin(frameBytes * 2, LargestRowFrameBytes);
                if (StopAsked(fd, received))
                    break;
            }
        }
    } catch (const EDatabaseError &error) {
        // The rows before a value too large to make are shown, cut before it.
        if (!driver.TooLargeForReading(error.Message()))
            throw;
        cut = TQueryCut::BeforeLargeRow;
    }
    flush();
    QByteArray end;
    TWireWriter(end).Plain<qint32>(qint32(cut));
    const QByteArray frame = Frame(EndFrame, end);
    answer(frame.constData(), frame.size());
}

// What the process answers to one query, taken in frame by frame: the rows' values made by
// the engine's query reader as they come, and counted against the bounds as they are made.
class TQueryAnswerReader
{
public:
    explicit TQueryAnswerReader(const TQueryBounds &bounds) : m_bounds(bounds), m_count(bounds) {}
    TQueryAnswerReader(const TQueryAnswerReader &) = delete;
    TQueryAnswerReader &operator=(const TQueryAnswerReader &) = delete;

    // Takes in one frame; false for one the process does not write, or one broken.
    bool Take(char type, const char *content, qsizetype size);
    // Whether the answer is whole: the query's end or its failure has come.
    bool Whole() const { return m_whole; }
    // Whether the rows taken here have ended the query and the process is yet to be told to
    // read no further; true once.
    bool TakeStop() { return std::exchange(m_stopWanted, false); }
    // The answer, once whole.
    TQueryProcessAnswer Answer();

private:
    void TakeColumns(TWireReader &in);
    void TakeRows(TWireReader &in);
    // The values of the next row as the engine stored them, into m_received.
    bool TakeStoredRow(TWireReader &in);
    void TakeEnd(TWireReader &in);
    void TakeFailure(TWireReader &in);
    // The rows taken here end the query: what the process still sends is passed over.
    void EndHere(TQueryProcessAnswer::TEnd end, const QString &message, TQueryCut cut);

    const TQueryBounds &m_bounds;
    TQueryBoundCount m_count;
    TQueryProcessAnswer m_answer;
    TQueryStatement m_prepared; // only its columns' kinds, for the reader
    TReceivedRow m_received;
    std::unique_ptr<TQueryRowReader> m_reader;
    std::optional<TQueryProcessAnswer> m_ended;
    bool m_stopWanted = false;
    bool m_whole = false;
};

bool TQueryAnswerReader::Take(char type, const char *content, qsizetype size)
{
    TWireReader in(content, content + size);
    switch (type) {
    case ColumnsFrame:
        TakeColumns(in);
        break;
    case RowsFrame:
        TakeRows(in);
        break;
    case EndFrame:
        TakeEnd(in);
        break;
    case FailFrame:
        TakeFailure(in);
        break;
    default:
        return false;
    }
    return !in.Failed();
}

void TQueryAnswerReader::TakeColumns(TWireReader &in)
{
    const qint32 columns = in.Plain<qint32>();
    m_received.Names.clear();
    m_received.Origins.clear();
    for (qint32 c = 0; c < columns && !in.Failed(); ++c) {
        TFieldDef name;
        name.Name = in.Text();
        m_received.Names << name;
        m_received.Origins << std::optional<TFieldDef>();
        if (in.Plain<quint8>() != 0)
            m_received.Origins.back() = ReadDef(in);
    }
    const qint32 types = in.Plain<qint32>();
    m_prepared.Columns.clear();
    for (qint32 c = 0; c < types && !in.Failed(); ++c) {
        TQueryColumnType type;
        type.Kind = TQueryColumnType::TKind(in.Plain<qint32>());
        type.Scale = in.Plain<qint32>();
        m_prepared.Columns << type;
    }
    m_received.Values.assign(size_t(qMax(columns, 0)), TStoredValue());
    m_reader = std::make_unique<TQueryRowReader>(m_prepared);
    m_reader->Describe(m_received);
}

bool TQueryAnswerReader::TakeStoredRow(TWireReader &in)
{
    for (TStoredValue &value : m_received.Values) {
        value.Type = TStoredValue::TType(in.Plain<quint8>());
        switch (value.Type) {
        case TStoredValue::Null:
            break;
        case TStoredValue::Integer:
            value.Int = in.Plain<qint64>();
            break;
        case TStoredValue::Float:
            value.Real = in.Plain<double>();
            break;
        case TStoredValue::Text:
        case TStoredValue::Blob:
            value.Data = in.Span(value.Size);
            break;
        default:
            in.Fail();
        }
    }
    return !in.Failed();
}

void TQueryAnswerReader::TakeRows(TWireReader &in)
{
    const qint32 rows = in.Plain<qint32>();
    if (m_ended || !m_reader)
        return;
    for (qint32 r = 0; r < rows && !in.Failed(); ++r) {
        if (!TakeStoredRow(in))
            return;
        QVariantList row;
        try {
            row = m_reader->Row(m_received);
        } catch (const EDatabaseError &error) {
            EndHere(TQueryProcessAnswer::Failed, error.Message(), TQueryCut::Whole);
            return;
        }
        switch (m_count.Count(row)) {
        case TQueryBoundCount::Keep:
            m_answer.Rows << std::move(row);
            break;
        case TQueryBoundCount::TooLarge:
            EndHere(TQueryProcessAnswer::Stopped, QueryLargeRowStopMessage(m_bounds.RowBytes),
                    TQueryCut::Whole);
            return;
        case TQueryBoundCount::CutHere:
            EndHere(TQueryProcessAnswer::Read, {}, m_count.Cut());
            return;
        }
    }
}

void TQueryAnswerReader::TakeEnd(TWireReader &in)
{
    m_whole = true;
    m_answer.End = TQueryProcessAnswer::Read;
    m_answer.Cut = TQueryCut(in.Plain<qint32>());
    // A value too large to make with no row before it stops the query.
    if (m_answer.Cut == TQueryCut::BeforeLargeRow && m_answer.Rows.isEmpty()) {
        m_answer.End = TQueryProcessAnswer::Stopped;
        m_answer.Message = QueryLargeRowStopMessage(m_bounds.RowBytes);
    }
}

void TQueryAnswerReader::TakeFailure(TWireReader &in)
{
    m_whole = true;
    m_answer.End = TQueryProcessAnswer::TEnd(in.Plain<qint32>());
    m_answer.Message = in.Text();
    // The rows already cut here stand, whatever ended the process's reading after.
    if (!m_ended)
        m_answer.Rows.clear();
}

void TQueryAnswerReader::EndHere(TQueryProcessAnswer::TEnd end, const QString &message,
                                 TQueryCut cut)
{
    m_ended.emplace();
    m_ended->End = end;
    m_ended->Message = message;
    m_ended->Cut = cut;
    if (end != TQueryProcessAnswer::Read)
        m_answer.Rows.clear();
    m_stopWanted = true;
}

TQueryProcessAnswer TQueryAnswerReader::Answer()
{
    TQueryProcessAnswer answer = std::move(m_answer);
    if (m_ended) {
        m_ended->Rows = std::move(answer.Rows);
        answer = std::move(*m_ended);
    }
    if (answer.End == TQueryProcessAnswer::Read && m_reader)
        answer.Defs = m_reader->Defs();
    else
        answer.Rows.clear();
    return answer;
}

// Takes in the whole frames received from begin on, begin moved past them, until the answer
// is whole; false at a frame broken or of no known type.
bool TakeFrames(const char *received, qsizetype end, qsizetype &begin, TQueryAnswerReader &reader)
{
    char type = 0;
    bool broken = false;
    const char *frame = nullptr;
    qsizetype size = 0;
    while (!reader.Whole() && NextFrame(received, end, begin, type, frame, size, broken))
        if (!reader.Take(type, frame, size))
            return false;
    return !broken;
}

QByteArray Failure(TQueryProcessAnswer::TEnd end, const QString &message)
{
    QByteArray content;
    TWireWriter out(content);
    out.Plain<qint32>(end);
    out.Text(message);
    return Frame(FailFrame, content);
}

} // namespace

namespace {

// Every query process of this workstation, for the engine's re-key.
struct TProcesses
{
    std::mutex Guard;
    std::set<TSqlQueryProcess *> All;
};

TProcesses &Processes()
{
    static TProcesses processes;
    return processes;
}

bool SameFolder(const QString &one, const QString &other)
{
    const QString canonical = QFileInfo(one).canonicalFilePath();
    return one == other || (!canonical.isEmpty() && canonical == QFileInfo(other).canonicalFilePath());
}

} // namespace

TSqlQueryProcess::TSqlQueryProcess(const TConnectionParams &params) : m_params(params)
{
    static std::once_flag hooked;
    std::call_once(hooked, [] {
        TSqliteDriver::SetFolderHelpers({&TSqlQueryProcess::LetGo, &TSqlQueryProcess::TakeKey});
    });
    const std::lock_guard<std::mutex> guard(Processes().Guard);
    Processes().All.insert(this);
}

TSqlQueryProcess::~TSqlQueryProcess()
{
    {
        const std::lock_guard<std::mutex> guard(Processes().Guard);
        Processes().All.erase(this);
    }
    Stop();
}

void TSqlQueryProcess::LetGo(const QString &dataRoot)
{
    const std::lock_guard<std::mutex> guard(Processes().Guard);
    for (TSqlQueryProcess *process : Processes().All) {
        // One running a query keeps the folder: the re-key is refused as the query is read.
        if (!SameFolder(process->m_params.DataRoot, dataRoot) || !process->m_use.try_lock())
            continue;
        process->Stop();
        process->m_use.unlock();
    }
}

void TSqlQueryProcess::TakeKey(const QString &dataRoot, const QByteArray &key)
{
    const std::lock_guard<std::mutex> guard(Processes().Guard);
    for (TSqlQueryProcess *process : Processes().All)
        if (SameFolder(process->m_params.DataRoot, dataRoot))
            process->m_params.Key = key;
}

QString TSqlQueryProcess::Program()
{
    const QString name = QStringLiteral("quillomar-sqlquery");
    if (QCoreApplication::instance()) {
        const QFileInfo beside(QCoreApplication::applicationDirPath() + u'/' + name);
        if (beside.isExecutable())
            return beside.filePath();
    }
    return QString::fromUtf8(SqlQueryProgramBuiltAt);
}

void TSqlQueryProcess::Start()
{
    const QByteArray program = QFile::encodeName(Program());
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        throw EDatabaseError(QStringLiteral("The query's process could not be started: %1")
                                 .arg(QString::fromLocal8Bit(std::strerror(errno))));
    // Rows cross in fewer turns of the two processes, as far as the system lets a socket hold.
    const int room = 4 * 1024 * 1024;
    for (const int end : pair) {
        ::setsockopt(end, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
        ::setsockopt(end, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    }
    char *const arguments[] = {const_cast<char *>(program.constData()), nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only calls that are safe after a fork of a process with threads, until the exec.
        ::dup2(pair[1], STDIN_FILENO);
        ::dup2(pair[1], STDOUT_FILENO);
        // Nothing of this process reaches the other: not the data file's descriptors, whose
        // locks are this process's, nor any other.
        ::close_range(STDERR_FILENO + 1, ~0u, 0);
        ::execv(program.constData(), arguments);
        ::_exit(127);
    }
    ::close(pair[1]);
    if (pid < 0) {
        ::close(pair[0]);
        throw EDatabaseError(QStringLiteral("The query's process could not be started: %1")
                                 .arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    m_pid = pid;
    m_socket = pair[0];
    QByteArray content;
    {
        const std::lock_guard<std::mutex> guard(Processes().Guard);
        TWireWriter out(content);
        out.Text(m_params.DataRoot);
        out.Bytes(m_params.Key);
        out.Text(m_params.Holder);
    }
    Send(Frame(PracticeFrame, content));
    content.fill('\0');
}

QString TSqlQueryProcess::Stop()
{
    if (m_pid <= 0)
        return {};
    ::kill(m_pid, SIGKILL);
    struct rusage usage = {};
    int status = 0;
    while (::wait4(m_pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    m_peakBytes = qint64(usage.ru_maxrss) * 1024;
    ::close(m_socket);
    m_socket = -1;
    m_pid = -1;
    // A process that ended by itself: one killed (by the system at its memory, or by us)
    // or that stopped at its memory says nothing here; one ended by any other signal crashed,
    // whatever memory it held.
    if (WIFSIGNALED(status) && WTERMSIG(status) != SIGKILL)
        return QStringLiteral("The query was stopped: the process that runs the queries "
                              "crashed (signal %1, %2).")
            .arg(WTERMSIG(status))
            .arg(QString::fromLocal8Bit(::strsignal(WTERMSIG(status))));
    if (!WIFEXITED(status) || WEXITSTATUS(status) == MemoryExit)
        return {};
    if (WEXITSTATUS(status) == 127)
        return QStringLiteral("The program %1, which runs the queries, could not be started.")
            .arg(Program());
    return QStringLiteral("The process that runs the queries ended without an answer (exit "
                          "code %1).")
        .arg(WEXITSTATUS(status));
}

bool TSqlQueryProcess::Send(const QByteArray &frame)
{
    return WriteAll(m_socket, frame.constData(), frame.size());
}

qint64 TSqlQueryProcess::NotePeak()
{
    QFile status(QStringLiteral("/proc/%1/status").arg(m_pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const auto bytes = [](const QByteArray &line) {
        return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    };
    qint64 resident = 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            m_peakBytes = bytes(line);
        else if (line.startsWith("VmRSS:"))
            resident = bytes(line);
    }
    return resident;
}

void TSqlQueryProcess::Renew()
{
    Stop();
    try {
        Start();
    } catch (const EDatabaseError &) {
        // Started again, and said, by the next query.
    }
}

void TSqlQueryProcess::Prepare()
{
    const std::lock_guard<std::mutex> use(m_use);
    if (m_pid <= 0)
        Start();
}

bool TSqlQueryProcess::SendQuery(const QString &sql, const TQueryBounds &bounds)
{
    QByteArray content;
    TWireWriter out(content);
    out.Text(sql);
    out.Plain<qint32>(bounds.Seconds);
    out.Plain<qint32>(bounds.Rows);
    out.Plain<qint64>(bounds.Bytes);
    out.Plain<qint64>(bounds.RowBytes);
    out.Plain<qint64>(bounds.ProcessBytes);
    return Send(Frame(QueryFrame, content));
}

TSqlQueryProcess::TReceived TSqlQueryProcess::Receive(const QDeadlineTimer &deadline,
                                                      qsizetype &begin, qsizetype &end)
{
    // Read straight behind what is waiting, as much as the process has written, into room
    // kept from one query to the next: fresh room for every read would be mapped anew, page
    // by page.
    constexpr qsizetype ReadBytes = 1024 * 1024;
    pollfd ready{m_socket, POLLIN, 0};
    // Often enough that Cancel is seen at once, seldom enough to cost nothing.
    const int waited = ::poll(&ready, 1, int(qMin<qint64>(deadline.remainingTime(), 50)));
    if (waited < 0 && errno != EINTR)
        return TReceived::Lost;
    if (waited <= 0)
        return TReceived::Nothing;
    if (qsizetype(m_received.size()) - end < ReadBytes) {
        // What waits goes to the front; the room grows only for a frame larger than it.
        std::memmove(m_received.data(), m_received.data() + begin, size_t(end - begin));
        end -= begin;
        begin = 0;
        if (qsizetype(m_received.size()) - end < ReadBytes)
            m_received.resize(size_t(end + 2 * ReadBytes));
    }
    const ssize_t got = ::read(m_socket, m_received.data() + end, size_t(ReadBytes));
    if (got < 0 && errno == EINTR)
        return TReceived::Nothing;
    if (got <= 0)
        return TReceived::Gone;
    end += got;
    return TReceived::Bytes;
}

TQueryProcessAnswer TSqlQueryProcess::EndedByItself(const TQueryBounds &bounds)
{
    TQueryProcessAnswer answer;
    answer.Message = Stop();
    if (answer.Message.isEmpty()) {
        // Ended by the system, at its memory.
        answer.End = TQueryProcessAnswer::AtMemory;
        answer.Message = QueryMemoryStopMessage(bounds.ProcessBytes);
        Renew();
    }
    return answer;
}

TQueryProcessAnswer TSqlQueryProcess::Answered(TQueryProcessAnswer answer)
{
    const qint64 resident = NotePeak();
    if (answer.End == TQueryProcessAnswer::AtMemory || resident > KeptBetweenQueriesBytes)
        Renew();
    return answer;
}

TQueryProcessAnswer TSqlQueryProcess::Run(const QString &sql, const TQueryBounds &bounds,
                                          const std::atomic<bool> &cancelled,
                                          const QDeadlineTimer &deadline)
{
    const std::lock_guard<std::mutex> use(m_use);
    if (m_pid <= 0)
        Start();
    if (!SendQuery(sql, bounds)) {
        TQueryProcessAnswer answer;
        answer.Message = Stop();
        return answer;
    }
    TQueryAnswerReader reader(bounds);
    qsizetype begin = 0; // the first byte received not taken yet
    qsizetype end = 0;   // past the last byte received
    for (;;) {
        if (cancelled || deadline.hasExpired()) {
            Stop();
            return {};
        }
        switch (Receive(deadline, begin, end)) {
        case TReceived::Nothing:
            continue;
        case TReceived::Lost:
            Stop();
            return {};
        case TReceived::Gone:
            return EndedByItself(bounds);
        case TReceived::Bytes:
            break;
        }
        const bool taken = TakeFrames(m_received.data(), end, begin, reader);
        if (reader.TakeStop())
            Send(Frame(StopFrame, {}));
        if (!taken) {
            Stop();
            return {};
        }
        if (reader.Whole())
            return Answered(reader.Answer());
    }
}

int TSqlQueryProcess::Serve()
{
    // The process's whole memory, so that no query can take more of the workstation's; each
    // query says its own.
    const auto bound = [](qint64 bytes) {
        if (!QueryMemoryBounded())
            return;
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? rlim_t(bytes)
                                                         : qMin(rlim_t(bytes), limit.rlim_max);
        ::setrlimit(RLIMIT_AS, &limit);
    };
    bound(TQueryBounds().ProcessBytes);
    // An allocation that fails where it cannot be answered ends the process as a memory stop,
    // told apart from a crash.
    std::set_terminate([] {
        if (const std::exception_ptr failure = std::current_exception()) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::bad_alloc &) {
                ::_exit(MemoryExit);
            } catch (...) {
            }
        }
        std::abort();
    });
    // One thread reads the queries' values, millions of them in a long result, each
    // otherwise taken and let go under the engine's guard.
    TSqliteDriver::UseConnectionsFromOneThread();
    // Memory freed by one query is kept for the next rather than given back and taken again
    // page by page, which costs more than the reading itself.
    ::mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    // A workstation that dies mid-query cannot kill the process: it ends itself.
    const pid_t parent = ::getppid();
    std::thread([parent] {
        while (::getppid() == parent)
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        ::_exit(4);
    }).detach();
    char type = 0;
    QByteArray content;
    QByteArray received;
    if (!ReadFrame(STDIN_FILENO, received, type, content) || type != PracticeFrame)
        return 2;
    TConnectionParams params;
    {
        TWireReader in(content.constData(), content.constData() + content.size());
        params.Kind = TConnectionParams::Engine::Sqlite;
        params.DataRoot = in.Text();
        params.Key = in.Bytes();
        params.Holder = in.Text();
        if (in.Failed())
            return 2;
    }
    content.fill('\0');
    std::unique_ptr<TReadOnlyQueryRun> run;
    QString opening;
    try {
        // Opened before the first query comes.
        run = std::make_unique<TReadOnlyQueryRun>(params, TReadOnlyQueryRun::InThisProcess);
        run->Database();
    } catch (const EDatabaseError &error) {
        opening = error.Message();
        run.reset();
    }
    params.Key.fill('\0');
    const auto answer = [](const QByteArray &frame) {
        if (!WriteAll(STDOUT_FILENO, frame.constData(), frame.size()))
            ::_exit(3);
    };
    TRowFrames frames;
    while (ReadFrame(STDIN_FILENO, received, type, content)) {
        // A stop asked for a query that had ended already.
        if (type == StopFrame)
            continue;
        if (type != QueryFrame)
            return 2;
        TWireReader in(content.constData(), content.constData() + content.size());
        const QString sql = in.Text();
        TQueryBounds bounds;
        bounds.Seconds = in.Plain<qint32>();
        bounds.Rows = in.Plain<qint32>();
        bounds.Bytes = in.Plain<qint64>();
        bounds.RowBytes = in.Plain<qint64>();
        bounds.ProcessBytes = in.Plain<qint64>();
        if (in.Failed())
            return 2;
        bound(bounds.ProcessBytes);
        if (!run) {
            answer(Failure(TQueryProcessAnswer::Failed, opening));
            continue;
        }
        const QDeadlineTimer deadline(qint64(qMax(bounds.Seconds, 1)) * 1000);
        try {
            StreamQuery(run->Database(), sql, bounds, STDOUT_FILENO, received, frames);
        } catch (const ERefusedQuery &refusal) {
            answer(Failure(TQueryProcessAnswer::Refused, refusal.Message()));
        } catch (const EDatabaseError &error) {
            // The engine's own words for a stop say nothing to staff; the process knows why.
            if (deadline.hasExpired())
                answer(Failure(TQueryProcessAnswer::Stopped, QueryTimeStopMessage(bounds.Seconds)));
            // The engine's own allocations fail at the process's bound.
            else if (error.Message().contains(QLatin1String("out of memory")))
                answer(Failure(TQueryProcessAnswer::AtMemory, QueryMemoryStopMessage(bounds.ProcessBytes)));
            else
                answer(Failure(TQueryProcessAnswer::Failed, error.Message()));
        } catch (const std::bad_alloc &) {
            answer(Failure(TQueryProcessAnswer::AtMemory, QueryMemoryStopMessage(bounds.ProcessBytes)));
        }
    }
    return 0;
}
