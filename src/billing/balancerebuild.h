#pragma once

#include "data/datasetrules.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include <functional>

class TFileForm;
class TRunProgress;
class TTable;

// What a whole rebuild came to. Message is the refusal or the engine's error to show, empty
// when the run went through.
struct TBalanceRebuildReport
{
    enum TOutcome {
        Done,
        TablesHeld,   // a table could not be had exclusively: nothing was done
        NumberLocked, // the bill-number lock stopped the repair of duplicate bills
        Failed,       // an engine error stopped the run
    };
    TOutcome Outcome = Done;
    QString Message;
    // Rows rewritten (bills, tax lines, patients and guarantors).
    int Written = 0;
};

// Rebuilds every stored balance of the practice from its transaction lines: the totals and
// tax of bills (with one tax line each where there is tax), the totals, family totals and
// visit and payment dates of patients, and the family totals of guarantors. Bills that share
// a number are repaired first.
//
// Nothing is written in one long transaction: each bill renumbered or merged is one
// transaction, and then whole rows are replaced in short transactions of Chunk rows, so a
// run stopped by an engine error leaves every row either as it was or rebuilt, and running
// it again gives the same totals, which depend only on the lines.
class TBalanceRebuild
{
public:
    static constexpr int Chunk = 100;
    // Rows read in one statement; bills and accounts taken together with their lines (a
    // test sets them lower).
    static inline int ReadWindow = 2000;
    static inline int BillWindow = 500;
    static inline int AccountWindow = 250;

    // files and progress are not owned; progress may be null.
    TBalanceRebuild(TFileForm &files, TRunProgress *progress);
    ~TBalanceRebuild();
    TBalanceRebuild(const TBalanceRebuild &) = delete;
    TBalanceRebuild &operator=(const TBalanceRebuild &) = delete;

    // The whole run: the tables held, the rebuild, the tables given back. started runs once
    // the tables are held, before the first row is read.
    TBalanceRebuildReport Run(const std::function<void()> &started = {});

    // Opens the data module's Contact, Patient and Invoice exclusively, in that order. When
    // one cannot be, refusal receives "Could not open <table> exclusively.", every table is
    // put back as it was and the answer is false.
    bool OpenExclusive(QString &refusal);
    // Gives the tables back their shared use and their earlier open state (also done when
    // the rebuild is destroyed).
    void Restore();

    // The whole rebuild once the tables are held. False when the bill numbering lock could
    // not be had (NumberLockRefusal() says why); engine errors pass to the caller.
    bool Rebuild();
    const QString &NumberLockRefusal() const { return m_numberLockRefusal; }

    // Bills of one number: a second bill of the same patient is deleted, its lines counting
    // for the first; one of another patient takes the station's next bill number, with
    // exactly its patient's lines.
    bool RepairDuplicates();
    // Writes what the lines add up to (tax lines left out of bills' totals: they are made
    // again): the bills first, a window of bill numbers at a time with their lines, then the
    // patients and guarantors a window of codes at a time with the lines of those codes, so
    // the run holds a window of the practice, however large it is.
    void WriteTotals();

    // Rows the run has written (bills, tax lines, patients and guarantors).
    int Written() const { return m_written; }

private:
    struct TSavedTable
    {
        TTable *Table;
        bool WasOpen;
    };

    using TBillingCodes = QHash<QString, QPair<QString, QString>>;
    // The bills' totals and tax lines; uncounted receives the tax lines that count in no
    // account.
    void WriteBillTotals(const TBillingCodes &codes, QSet<qint64> &uncounted);
    void WriteAccountTotals(const TBillingCodes &codes, const QSet<qint64> &uncounted,
                            bool patients);
    void Start(const QString &fileName, const QString &text, int total);
    void Step(int done);
    int Station();

    TFileForm &m_files;
    TRunProgress *m_progress; // not owned
    QList<TSavedTable> m_held;
    int m_written = 0;
    QString m_numberLockRefusal;
};
