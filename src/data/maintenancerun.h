#pragma once

#include "data/engine/database.h"
#include "data/fileformhost.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class TFileForm;
class TTable;

// What a maintenance run does to each ticked table.
enum class TMaintenanceMode { Reindex = 0, Rebuild = 1, Pack = 2, Encrypt = 3, Restructure = 4 };

// The window that shows a run's progress; every call may be ignored.
// Deletes a stored table no one uses any more, emptied first a chunk of rows to a
// transaction: SQLite (built to overwrite what it deletes) holds every page a transaction
// frees until it commits, so a large table dropped at once would hold all of it. A run
// stopped half-way leaves the table there, with fewer rows.
void DeleteTableInChunks(TDatabase &db, const QString &name);

class TMaintenanceProgress
{
public:
    virtual ~TMaintenanceProgress() = default;
    // The table being worked on: its table name and translated title.
    virtual void ShowTable(const QString &, const QString &) {}
    // A bar of max steps, or none (max 0) when the count is unknown.
    virtual void StartProgress(int, int) {}
    virtual void StepProgress() {}
    // The engine's own progress of a service, 0 to 100.
    virtual void SetPercent(int) {}
};

struct TMaintenanceOptions
{
    QList<int> Tags;               // the ticked tables, by number
    bool ResetBalancesAfter = true; // recompute balances after rebuilding Invoice and Tran
    bool PlainCopy = false;        // rebuild without the repairs (converted data)
    bool ResetPalm = false;        // rebuild without the handheld fields
    bool Encrypt = false;          // mode 3: encrypt (else decrypt)
    QObject *Sender = nullptr;     // passed to the balance rebuild
};

// The data-file maintenance of the practice: reindex, rebuild (with repairs), pack,
// encrypt or decrypt and restructure the ticked tables, each opened exclusively while
// nobody else uses the practice. Messages go through the data module's host.
//
// A rebuild writes the new table beside the original and puts it in place only when the
// copy has ended; a cancelled or failed rebuild leaves the original as it was. Records the
// rebuild dropped are listed in DroppedRecords, and the original is then kept under a name
// of its own (KeptTables).
class TMaintenanceRun
{
public:
    // data is not owned; progress may be null.
    explicit TMaintenanceRun(TFileForm &data, TMaintenanceProgress *progress = nullptr);

    // False when the run stopped (a table held elsewhere, Cancel at a damage warning, a
    // failure); the tables touched are left open or closed as they were found.
    bool Process(TMaintenanceMode mode, const TMaintenanceOptions &options);

    // One line per record a rebuild dropped: table, old record number and field.
    const QStringList &DroppedRecords() const { return m_dropped; }
    // Names of the originals kept because records were dropped.
    const QStringList &KeptTables() const { return m_kept; }
    // Values a restructure or plain copy could not carry over, one line per table and field.
    const QStringList &CarryOverLines() const { return m_carryOver; }
    bool BalancesReset() const { return m_balancesReset; }
    // The report shown at the end of a run that lost something; empty when nothing was.
    QString ReportText() const;

    // Test seam: called before each record of a rebuild is read (0: before the count);
    // throwing EDatabaseError there reads as a damaged file.
    static std::function<void(const QString &tableName, qint64 recno)> ReadFault;
    // Rows a rebuild writes per transaction.
    static int ChunkSize;

private:
    bool ProcessTables(TMaintenanceMode mode);
    bool OpenFirmExclusively();
    bool RunTable(TMaintenanceMode mode, TTable &table);
    bool RebuildTable(TTable &table);
    void RunEncryption();
    void Restructure(TTable &table);
    int Say(const QString &text, THostMessageKind kind, THostButtons buttons);
    QString Title(int tag) const;
    bool Ticked(int tag) const { return m_options.Tags.contains(tag); }
    TProgressCallback Callback();

    TFileForm &m_data;
    TMaintenanceProgress *m_progress; // not owned
    TMaintenanceOptions m_options;
    bool m_firmExclusive = false;
    bool m_encryptionDone = false;
    bool m_balancesReset = false;
    QStringList m_dropped;
    QStringList m_kept;
    QStringList m_carryOver;
};
