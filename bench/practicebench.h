#pragma once

// What the practice generator and the front-desk benchmark share: where the generated
// practice lives, the data module started on it, and the check that its stored totals
// agree with its ledger lines.

#include "data/engine/database.h"
#include "data/fileform.h"
#include "data/fileformhost.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTextStream;

// The practice's table numbers the programs read and write.
namespace PracticeTable {
constexpr int Firm = 1;
constexpr int Employee = 2;
constexpr int Patient = 4;
constexpr int FeeSchedule = 5;
constexpr int FeeDetail = 6;
constexpr int Appt = 7;
constexpr int Task = 9;
constexpr int Code = 10;
constexpr int Invoice = 11;
constexpr int Tran = 12;
constexpr int Contact = 16;
constexpr int Recall = 17;
constexpr int NotesHistory = 29;
constexpr int Visit = 34;
constexpr int System = 36;
constexpr int Medication = 38;
constexpr int MultiUserLocks = 39;
constexpr int Labs = 41;
constexpr int LabConnection = 43;
} // namespace PracticeTable

// Where the practice lives: a data folder (SQLite) or a schema of a PostgreSQL server.
struct TPracticeLocation
{
    QString Engine; // "sqlite" or "pg"
    TConnectionParams Params;
    QString DataFolder; // the data folder the program values point at (marker files)
};

class TLocationOptions
{
public:
    TLocationOptions();
    void AddTo(QCommandLineParser &parser) const;
    // False with why set when the options do not name a practice.
    bool Read(const QCommandLineParser &parser, TPracticeLocation &location, QString &why) const;
    // The options again, for a worker process started on the same practice.
    QStringList Arguments(const QCommandLineParser &parser) const;

private:
    QCommandLineOption m_engine;
    QCommandLineOption m_dataRoot;
    QCommandLineOption m_pg;
    QCommandLineOption m_schema;
    QCommandLineOption m_defaults;
};

// The place of a benchmark that makes tables of its own: --engine (sqlite by default; may
// be given twice), --data-root (SQLite: a fresh temporary folder by default) and --pg (the
// server, by default the environment's QUIL_TEST_PG), where each run gets a fresh schema.
struct TScratchPlace
{
    TConnectionParams Params;
    std::optional<QTemporaryDir> Temporary; // SQLite's folder when none was given
};

class TScratchOptions
{
public:
    TScratchOptions();
    void AddTo(QCommandLineParser &parser) const;
    // The engines asked for, each "sqlite" or "pg"; false with why set for another.
    bool Engines(const QCommandLineParser &parser, QStringList &engines, QString &why) const;
    // A place on the engine, the schema named "<schemaPrefix>_<random hex>"; false with why
    // set when PostgreSQL has no server. The caller drops the schema when done.
    bool Make(const QCommandLineParser &parser, const QString &engine, const QString &holder,
              const QString &schemaPrefix, TScratchPlace &place, QString &why) const;

private:
    QCommandLineOption m_engine;
    QCommandLineOption m_dataRoot;
    QCommandLineOption m_pg;
};

// Start-up of the data module without windows: every question is answered with OK or
// Yes, and messages go to the error stream.
class TBenchHost : public TFileFormHost
{
public:
    QString Translate(const QString &text) override { return text; }
    int ShowMessage(const QString &text, THostMessageKind kind, THostButtons buttons) override;
    void ReleaseSplash() override {}
    int ShowRebuildPicker(QList<int> &) override { return HostModalOk; }
    void RebuildTables(const QList<int> &) override {}
    void SetMainCaption() override {}
    void SetFontOverride(const QString &, int) override {}
    void CreatePatientWindow() override {}
    void SetStandardFeatures() override {}
    void SetProgramMenus() override {}
};

// Sets the program values for the practice and runs the data module's start-up on it
// (creating its sixty tables when they are missing); throws EDatabaseError when the
// start-up stops.
std::unique_ptr<TFileForm> StartPractice(const TPracticeLocation &location, TBenchHost &host);

// The name of practice table n in SQL, quoted.
QString PracticeSql(int n);

// For raw sides that write what the program writes. Every stored column of a table
// (record number, fields, then the key of each tag), quoted and joined by commas:
QString StoredColumns(TDatabase &db, const QString &table);
// and the engine indexes of a table's tags built over the keys it holds, side by side
// where the engine can, the rest one after another in a transaction.
void BuildTagIndexes(TDatabase &db, const QString &table);

// The balance check: every patient's BALANCE equals the sum of its lines, every bill's
// BALANCE equals its lines (the bill's tax included), and every family head's
// FAMILY_BAL equals the lines of its family.
struct TTotalsCheck
{
    qint64 Lines = 0;
    qint64 Patients = 0;
    qint64 PatientMismatches = 0;
    qint64 Bills = 0;
    qint64 BillMismatches = 0;
    qint64 HeadMismatches = 0;
    qint64 DuplicateBillNumbers = 0;

    bool Passed() const
    {
        return PatientMismatches == 0 && BillMismatches == 0 && HeadMismatches == 0
               && DuplicateBillNumbers == 0;
    }
    QString Text() const;
};
TTotalsCheck CheckTotals(TDatabase &db);

using BenchClock = std::chrono::steady_clock;
inline double MsSince(BenchClock::time_point start)
{
    return std::chrono::duration<double, std::milli>(BenchClock::now() - start).count();
}

// The median of a benchmark's repeated timings (0 for none).
inline double Median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// The timings of a step run again and again, in milliseconds.
using TTimings = QList<double>;

// The worst of a benchmark's repeated timings (0 for none).
inline double Worst(const TTimings &values)
{
    return values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Runs timed runs times (at least once), each call giving its milliseconds: the timings, or
// their median.
TTimings TimedRuns(int runs, const std::function<double()> &timed);
double MedianOfRuns(int runs, const std::function<double()> &timed);

// The first line of every benchmark's output: the date, the machine and its cores, the
// engine, and the load average as the run starts.
QString RunHeading(const TPracticeLocation &location);

// One row of a run's figures: its name, the program's and the raw side's median and worst
// milliseconds, the ratio of the medians and the rows it worked on. A run made once has its
// one timing as both.
QString RunLine(const QString &name, const TTimings &program, const TTimings &raw, qint64 rows);

// A table of RunLine rows on out: its heading when made, then a row a Line. The heading
// names the first column (runs or jobs) and what the last counts.
class TRunTable
{
public:
    TRunTable(QTextStream &out, const QString &first, const QString &counted);
    void Line(const QString &name, double program, double raw, qint64 rows);
    void Line(const QString &name, const TTimings &program, const TTimings &raw, qint64 rows);

private:
    QTextStream &m_out;
};

// With --counts, the statements each run sends through the driver, counted by their text
// and written to the error stream at the run's end, the most frequent first: where a run
// spends its round trips.
class TStatementCounts
{
public:
    static void AddTo(QCommandLineParser &parser);
    // Counts from now on when the parser holds --counts; otherwise does nothing.
    TStatementCounts(const QCommandLineParser &parser, TDatabase &db);
    ~TStatementCounts();
    // Writes the counts since the last call under the run's name, and starts again; the
    // number of statements counted.
    qint64 Report(const QString &run);
    // Statements sent while paused (a run's set-up between its timed steps) are not counted.
    void SetPaused(bool paused) { m_paused = paused; }
    bool On() const { return m_on; }

private:
    TDatabase &m_db;
    bool m_on = false;
    bool m_paused = false;
    QHash<QString, qint64> m_counts;
    qint64 m_rowsAt = 0;
};
