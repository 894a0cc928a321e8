#include "reports/sqlqueryprocess.h"

#include "data/engine/decimal.h"
#include "data/engine/errors.h"
#include "data/engine/querycursor.h"
#include "reports/sqlqueryrun.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <cerrno>
#include <cstring>
#include <csignal>
#include <new>
#include <thread>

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
    RowsFrame = 'R',     // from it: the result's fields and rows read since the last
    EndFrame = 'E',      // from it: the query has been read, and why it was cut
    FailFrame = 'X',     // from it: how the query ended without its rows
};

// The longest frame taken: more than a result's rows may hold, far less than memory.
constexpr quint32 LongestFrame = 512u * 1024 * 1024;

enum TValueTag : quint8 {
    NoValue,
    NullOfType,
    TextValue,
    BytesValue,
    Int64Value,
    Int32Value,
    DecimalValue,
    BoolValue,
    DateValue,
    DoubleValue,
    OtherValue,
};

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
    void Value(const QVariant &value)
    {
        if (!value.isValid()) {
            Plain<quint8>(NoValue);
            return;
        }
        const int type = value.userType();
        if (type == qMetaTypeId<TDecimal>()) {
            const TDecimal decimal = value.value<TDecimal>();
            Plain<quint8>(DecimalValue);
            Plain<qint64>(decimal.Units());
            Plain<qint32>(decimal.Scale());
            return;
        }
        if (value.isNull()) {
            Plain<quint8>(NullOfType);
            Plain<qint32>(type);
            return;
        }
        switch (type) {
        case QMetaType::QString:
            // Half the bytes of most text to hand over, which is what a result's time goes on.
            Plain<quint8>(TextValue);
            Bytes(value.toString().toUtf8());
            return;
        case QMetaType::QByteArray:
            Plain<quint8>(BytesValue);
            Bytes(value.toByteArray());
            return;
        case QMetaType::LongLong:
            Plain<quint8>(Int64Value);
            Plain<qint64>(value.toLongLong());
            return;
        case QMetaType::Int:
            Plain<quint8>(Int32Value);
            Plain<qint32>(value.toInt());
            return;
        case QMetaType::Bool:
            Plain<quint8>(BoolValue);
            Plain<quint8>(value.toBool() ? 1 : 0);
            return;
        case QMetaType::QDate:
            Plain<quint8>(DateValue);
            Plain<qint64>(value.toDate().toJulianDay());
            return;
        case QMetaType::Double:
            Plain<quint8>(DoubleValue);
            Plain<double>(value.toDouble());
            return;
        default: {
            QByteArray streamed;
            QDataStream stream(&streamed, QIODevice::WriteOnly);
            stream << value;
            Plain<quint8>(OtherValue);
            Bytes(streamed);
        }
        }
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
    QString Utf8()
    {
        const qint32 size = Plain<qint32>();
        if (size < 0 || !Take(size))
            return {};
        return QString::fromUtf8(m_at - size, size);
    }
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
    QVariant Value()
    {
        switch (Plain<quint8>()) {
        case NoValue:
            return {};
        case NullOfType:
            return QVariant(QMetaType(Plain<qint32>()));
        case TextValue:
            return Utf8();
        case BytesValue:
            return Bytes();
        case Int64Value:
            return Plain<qint64>();
        case Int32Value:
            return Plain<qint32>();
        case DecimalValue: {
            const qint64 units = Plain<qint64>();
            return QVariant::fromValue(TDecimal(units, Plain<qint32>()));
        }
        case BoolValue:
            return Plain<quint8>() != 0;
        case DateValue:
            return QDate::fromJulianDay(Plain<qint64>());
        case DoubleValue:
            return Plain<double>();
        case OtherValue: {
            QByteArray streamed = Bytes();
            QDataStream stream(&streamed, QIODevice::ReadOnly);
            QVariant value;
            stream >> value;
            return value;
        }
        default:
            m_failed = true;
            return {};
        }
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
bool NextFrame(const QByteArray &received, qsizetype &at, char &type, const char *&content,
               qsizetype &size, bool &broken)
{
    if (received.size() - at < qsizetype(sizeof(quint32)))
        return false;
    quint32 length = 0;
    std::memcpy(&length, received.constData() + at, sizeof length);
    if (length == 0 || length > LongestFrame) {
        broken = true;
        return false;
    }
    if (received.size() - at < qsizetype(sizeof length + length))
        return false;
    type = received.at(at + qsizetype(sizeof length));
    content = received.constData() + at + sizeof length + 1;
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
        if (NextFrame(received, at, type, data, size, broken)) {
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

// The rows read since the last frame, with the fields as they stand now (a computed field's
// kind is settled by its first value), in frames of some tens of kilobytes: frames that size
// come from memory the process has already, where larger ones would each be mapped anew.
template<typename TAnswer> void SendRows(TQueryCursor &cursor, int first, const TAnswer &answer)
{
    constexpr qsizetype FrameBytes = 48 * 1024;
    for (int r = first; r < cursor.RowCount();) {
        QByteArray content;
        content.reserve(FrameBytes + 4096);
        TWireWriter out(content);
        out.Plain<qint32>(qint32(cursor.FieldDefs().size()));
        for (const TFieldDef &def : cursor.FieldDefs()) {
            out.Text(def.Name);
            out.Plain<qint32>(qint32(def.Kind));
            out.Plain<qint32>(def.Length);
            out.Plain<qint32>(def.Decimals);
        }
        const qsizetype countAt = content.size();
        out.Plain<qint32>(0);
        qint32 rows = 0;
        for (; cursor.GotoRow(r) && (rows == 0 || content.size() < FrameBytes); ++r, ++rows) {
            out.Plain<qint32>(qint32(cursor.FieldCount()));
            for (int c = 0; c < cursor.FieldCount(); ++c)
                out.Value(cursor.FieldValue(c));
        }
        std::memcpy(content.data() + countAt, &rows, sizeof rows);
        answer(Frame(RowsFrame, content));
    }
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

QString QueryMemoryStopMessage(qint64 processBytes)
{
    return QStringLiteral("The query was stopped: it needed more than %1 MB of this "
                          "workstation's memory.")
        .arg(processBytes / (1024 * 1024));
}

TSqlQueryProcess::TSqlQueryProcess(const TConnectionParams &params) : m_params(params) {}

TSqlQueryProcess::~TSqlQueryProcess()
{
    Stop();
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
    m_received.clear();
    QByteArray content;
    TWireWriter out(content);
    out.Text(m_params.DataRoot);
    out.Bytes(m_params.Key);
    out.Text(m_params.Holder);
    Send(Frame(PracticeFrame, content));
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
    // or aborted on an allocation says nothing here.
    if (!WIFEXITED(status))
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

void TSqlQueryProcess::NotePeak()
{
    QFile status(QStringLiteral("/proc/%1/status").arg(m_pid));
    if (!status.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            m_peakBytes = line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
}

TQueryProcessAnswer TSqlQueryProcess::Run(const QString &sql, const TQueryBounds &bounds,
                                          const std::atomic<bool> &cancelled,
                                          const QDeadlineTimer &deadline)
{
    TQueryProcessAnswer answer;
    if (m_pid <= 0)
        Start();
    QByteArray content;
    TWireWriter out(content);
    out.Text(sql);
    out.Plain<qint32>(bounds.Seconds);
    out.Plain<qint32>(bounds.Rows);
    out.Plain<qint64>(bounds.Bytes);
    out.Plain<qint64>(bounds.RowBytes);
    out.Plain<qint64>(bounds.ProcessBytes);
    if (!Send(Frame(QueryFrame, content))) {
        answer.Message = Stop();
        return answer;
    }
    for (;;) {
        if (cancelled || deadline.hasExpired()) {
            Stop();
            return {};
        }
        pollfd ready{m_socket, POLLIN, 0};
        // Often enough that Cancel is seen at once, seldom enough to cost nothing.
        const int waited = ::poll(&ready, 1, int(qMin<qint64>(deadline.remainingTime(), 50)));
        if (waited < 0 && errno != EINTR) {
            Stop();
            return {};
        }
        if (waited <= 0)
            continue;
        if (m_buffer.isEmpty())
            m_buffer.resize(1024 * 1024);
        const ssize_t got = ::read(m_socket, m_buffer.data(), size_t(m_buffer.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            // The process has ended by itself.
            answer = {};
            answer.Message = Stop();
            return answer;
        }
        m_received.append(m_buffer.constData(), got);
        char type = 0;
        bool broken = false;
        qsizetype at = 0;
        const char *frame = nullptr;
        qsizetype size = 0;
        while (NextFrame(m_received, at, type, frame, size, broken)) {
            TWireReader in(frame, frame + size);
            if (type == RowsFrame) {
                const qint32 fields = in.Plain<qint32>();
                answer.Defs.clear();
                for (qint32 i = 0; i < fields && !in.Failed(); ++i) {
                    TFieldDef def;
                    def.Name = in.Text();
                    def.Kind = TFieldKind(in.Plain<qint32>());
                    def.Length = in.Plain<qint32>();
                    def.Decimals = in.Plain<qint32>();
                    answer.Defs << def;
                }
                const qint32 rows = in.Plain<qint32>();
                for (qint32 r = 0; r < rows && !in.Failed(); ++r) {
                    const qint32 values = in.Plain<qint32>();
                    QVariantList row;
                    row.reserve(values);
                    for (qint32 v = 0; v < values && !in.Failed(); ++v)
                        row << in.Value();
                    answer.Rows << std::move(row);
                }
            } else if (type == EndFrame) {
                answer.End = TQueryProcessAnswer::Read;
                answer.Cut = in.Text();
            } else if (type == FailFrame) {
                answer.End = TQueryProcessAnswer::TEnd(in.Plain<qint32>());
                answer.Message = in.Text();
                answer.Defs.clear();
                answer.Rows.clear();
            } else {
                broken = true;
            }
            if (in.Failed())
                broken = true;
            if (broken)
                break;
            if (type == EndFrame || type == FailFrame) {
                m_received.remove(0, at);
                NotePeak();
                return answer;
            }
        }
        m_received.remove(0, at);
        if (broken) {
            Stop();
            return {};
        }
    }
}

int TSqlQueryProcess::Serve()
{
    // The process's whole memory, so that no query can take more of the workstation's; each
    // query says its own.
    const auto bound = [](qint64 bytes) {
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? rlim_t(bytes)
                                                         : qMin(rlim_t(bytes), limit.rlim_max);
        ::setrlimit(RLIMIT_AS, &limit);
    };
    bound(TQueryBounds().ProcessBytes);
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
        run = std::make_unique<TReadOnlyQueryRun>(params, TReadOnlyQueryRun::InThisProcess);
    } catch (const EDatabaseError &error) {
        opening = error.Message();
    }
    params.Key.fill('\0');
    const auto answer = [](const QByteArray &frame) {
        if (!WriteAll(STDOUT_FILENO, frame.constData(), frame.size()))
            ::_exit(3);
    };
    while (ReadFrame(STDIN_FILENO, received, type, content)) {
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
        run->Bounds = bounds;
        TQueryCursor cursor;
        int sent = 0;
        run->RowsRead = [&answer, &sent](TQueryCursor &read, int first) {
            SendRows(read, first, answer);
            sent = read.RowCount();
        };
        try {
            run->Run(sql, cursor);
            // Rows a failing read brought before a row too large to show.
            if (cursor.RowCount() > sent)
                SendRows(cursor, sent, answer);
            QByteArray end;
            TWireWriter(end).Text(run->CutNote());
            answer(Frame(EndFrame, end));
        } catch (const ERefusedQuery &refusal) {
            answer(Failure(TQueryProcessAnswer::Refused, refusal.Message()));
        } catch (const EQueryStopped &stopped) {
            answer(Failure(TQueryProcessAnswer::Stopped, stopped.Message()));
        } catch (const EDatabaseError &error) {
            // The engine's own allocations fail at the process's bound.
            if (error.Message().contains(QLatin1String("out of memory")))
                answer(Failure(TQueryProcessAnswer::Stopped, QueryMemoryStopMessage(bounds.ProcessBytes)));
            else
                answer(Failure(TQueryProcessAnswer::Failed, error.Message()));
        } catch (const std::bad_alloc &) {
            answer(Failure(TQueryProcessAnswer::Stopped, QueryMemoryStopMessage(bounds.ProcessBytes)));
        }
        run->RowsRead = nullptr;
        run->End(cursor);
    }
    return 0;
}
