#pragma once

#include <QDate>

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
    // How many bills (appointments) at most go in one transaction. On SQLite every other
    // workstation's write waits for it: on a practice of 100,000 patients a chunk of a
    // hundred bills took up to 2.6 s, where fewer, larger commits saved a seventh at most.
    static constexpr int ChunkRows = 50;
    // How many bill lines at most go in one transaction (a bill with more goes alone): each
    // is held under its record lock until the commit, and on SQLite a table's lock file
    // names the holders of a few hundred locks at most; past that every further lock costs
    // a try at each name slot.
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
};
