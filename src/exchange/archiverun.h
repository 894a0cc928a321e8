#pragma once

#include <QDate>
#include <QList>

#include <functional>

class TMaintenanceProgress;
class TTable;

// The thinning of the working tables: paid old bills move with their lines into the
// archive tables, appointments that ended before a date are deleted. Every change runs in
// short transactions of whole bills (or a few appointments), so no other workstation's
// posting waits for the whole run, and an error leaves each bill either archived whole or
// still in place.
class TArchiveRun
{
public:
    // How long a chunk of bills should hold the practice's writes: on SQLite every other
    // workstation's write waits for it. Each chunk after the first is sized from the pace
    // of the one before, since a larger chunk writes an index page once for several of its
    // rows: on a practice of 100,000 patients a chunk of fifty bills held the writes about a
    // tenth of a second, most of it index pages its commit wrote.
    static constexpr int ChunkMilliseconds = 250;
    // The most rows (bills and lines) a chunk takes, however fast the engine: each is held
    // under its record lock until the commit.
    static constexpr int MaxChunkRows = 4000;
    // How many bills (appointments) at most go in the first transaction, before there is a
    // pace to go by, and in each transaction of appointments.
    static constexpr int ChunkRows = 50;
    // How many bill lines at most go in the first transaction (a bill with more goes
    // alone): on SQLite a table's lock file names the holders of a few hundred locks at
    // most, and a chunk's locks are told apart by name only while it has not passed them.
    static constexpr int ChunkLines = 450;

    // Whether an amount counts as zero (within 0.001).
    static bool IsZero(const QVariant &amount);
    // Whether an appointment ended before the cut-off: a single one by its DATE, a series
    // by its END_DATE (a series without one never ends).
    static bool EndedBefore(TTable &appt, const QDate &cutoff);

    // Moves the paid bills dated before cutoff whose lines total zero and are all dated
    // before it. invoice and tran are the window's clones of the working tables (read
    // whole: no range or filter applies); the archive tables open. The bills are found
    // first (the progress then counts the bills to move), then moved a chunk at a time,
    // each bill read again under its lock. Returns the number of bills moved. An error
    // rolls back the bills of its transaction and is passed on.
    static int ArchiveBills(TTable &invoice, TTable &tran, TTable &archiveInvoice,
                            TTable &archiveTran, const QDate &cutoff,
                            TMaintenanceProgress *progress = nullptr);
    // Deletes the appointments of appt (in its index and filter) that ended before cutoff.
    static int PurgeAppointments(TTable &appt, const QDate &cutoff,
                                 TMaintenanceProgress *progress = nullptr);

    // Runs before each bill row is deleted (tests inject a failure there).
    static inline std::function<void(TTable &bill)> BeforeBillDelete;

    // A chunk of bills as it committed: the working rows it moved, and how long it held
    // the practice's writes.
    struct TChunk
    {
        QList<qint64> Bills;
        QList<qint64> Lines;
        double Milliseconds = 0;
    };
    // Runs after each chunk commits (measurements replay and time the chunks there).
    static inline std::function<void(const TChunk &chunk)> AfterChunk;
};

// How many rows (bills and their lines) the next chunk of an archiving run takes: what the
// last chunk's pace moves in the budget, at most twice the last chunk's rows (a chunk that
// met a slow moment says little about the next) and at most the ceiling.
class TChunkPace
{
public:
    TChunkPace(double budgetMs, int maxRows) : m_budget(budgetMs), m_max(maxRows) {}
    // The rows of the next chunk (0 before the first has been timed).
    int Rows() const { return m_rows; }
    void Done(int rows, double ms);

private:
    double m_budget;
    int m_max;
    int m_rows = 0;
};
