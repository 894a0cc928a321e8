#pragma once

#include "data/engine/fielddef.h"
#include "data/engine/sqldriver.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QVariant>

#include <atomic>
#include <mutex>
#include <vector>

struct TQueryBounds;
enum class TQueryCut;

// What one query run in the process came to.
struct TQueryProcessAnswer
{
    enum TEnd {
        Read,    // its rows, cut where Cut says
        Refused, // refused before it ran: Message
        Stopped, // stopped by a bound of its own: Message
        Failed,  // the engine's error: Message
        Ended,   // the process was ended (its time was up, it was cancelled) or died
        AtMemory, // stopped at the process's memory: Message; the process is started anew
    };
    TEnd End = Ended;
    // Ended: why, where the process ended by itself (a crash, an exit); empty where it was
    // ended here, or by the system at its memory.
    QString Message;
    TQueryCut Cut{};
    TFieldDefs Defs;
    QList<QVariantList> Rows;
};

// A process of the program's own that runs the queries typed by staff over a SQLite
// practice, so that a query is ended whatever the engine is doing: the engine looks at a
// query's time only between its steps, and one step (a sort, a LIKE over a long value) can
// run for hours and take the workstation's memory. The process is killed when the query's
// time is up or it is cancelled, and started again for the next query; its memory is bounded
// by the system (TQueryBounds::ProcessBytes): past it the engine's allocations fail, and a
// process stopped there, or left holding much after a query, is ended and started anew so
// that the workstation gets the memory back while the window stays open. It opens
// the data file read-only through the engine, which is what keeps the rule that nothing but
// the engine opens it: its locks are its own and closing its descriptors drops none of this
// process's. The data key reaches it through its input, never its command line or
// environment. The process is no other workstation to its own: a re-key of the data on this
// workstation ends it (between queries) and it opens the data again under the new key.
// The process only steps the query and hands each row over as the engine stores it,
// stopping by itself only at the rows' bound; the values are made here, as the rows come and
// while it reads the next, and the result's other bounds are counted on them, the process
// told to stop reading when one is reached.
class TSqlQueryProcess
{
public:
    explicit TSqlQueryProcess(const TConnectionParams &params);
    ~TSqlQueryProcess();
    TSqlQueryProcess(const TSqlQueryProcess &) = delete;
    TSqlQueryProcess &operator=(const TSqlQueryProcess &) = delete;

    // Starts the process and opens the data there, if not done yet, so that a window's first
    // query finds it ready.
    void Prepare();
    // Runs one query and returns when it has ended, or when cancelled is set or the deadline
    // has passed, the process then killed. Called on one thread at a time.
    TQueryProcessAnswer Run(const QString &sql, const TQueryBounds &bounds,
                            const std::atomic<bool> &cancelled, const QDeadlineTimer &deadline);
    // The most memory the process of the last query held (its peak resident size).
    qint64 PeakBytes() const { return m_peakBytes; }

    // The process's own work: reads the practice and its queries from standard input and
    // answers on standard output until the input ends. Its exit code.
    static int Serve();
    // The program run as that process: beside the running program, else where it was built.
    static QString Program();

private:
    // The engine's re-key of a data folder: the processes on it that run no query end, and
    // start again under its new key.
    static void LetGo(const QString &dataRoot);
    static void TakeKey(const QString &dataRoot, const QByteArray &key);

    void Start();
    // Ends the process; why it ended by itself (it could not start, it exited, it crashed),
    // empty when it was killed (by the system at its memory, or here) or stopped itself at its
    // memory.
    QString Stop();
    // Ends the process and starts another, which opens the data while the next query is
    // typed: what the process took is the workstation's again.
    void Renew();
    bool Send(const QByteArray &frame);
    bool SendQuery(const QString &sql, const TQueryBounds &bounds);
    // What waiting a moment for the process's answer came to.
    enum class TReceived {
        Nothing, // nothing yet
        Bytes,   // more of it, read behind the bytes not taken yet (begin to end)
        Gone,    // the process has ended by itself
        Lost,    // the wait failed
    };
    TReceived Receive(const QDeadlineTimer &deadline, qsizetype &begin, qsizetype &end);
    // The answer of a process that ended by itself during a query: it crashed, or the system
    // ended it at its memory (it is started anew for the next query).
    TQueryProcessAnswer EndedByItself(const TQueryBounds &bounds);
    // Notes the process's peak after its answer; one that stopped at its memory or holds much
    // is started anew.
    TQueryProcessAnswer Answered(TQueryProcessAnswer answer);
    // Notes the process's peak; what it holds now.
    qint64 NotePeak();

    TConnectionParams m_params; // its key changed under the processes' guard
    std::mutex m_use;           // held while a query runs or the process starts
    int m_pid = -1;
    int m_socket = -1;
    std::vector<char> m_received; // read into, its room kept from one query to the next
    qint64 m_peakBytes = 0;
};
