#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

class TDatabase;
class TTable;

// A claim file that cannot be put in place: the earlier file of its name still waits to be
// sent, or the file system refused. Nothing of the run is billed.
class EClaimFileError : public std::runtime_error
{
public:
    explicit EClaimFileError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {}
    const QString &Message() const { return m_message; }

private:
    QString m_message;
};

// Where a run that writes a claim file stands: the file written under its work name, its
// bills not billed yet (Written); one more bill billed, the billing not committed (Billing);
// its bills billed, the file not in place yet (Billed); the file in place, the journal not
// told yet (Moved); the journal told, the work folder not removed yet (Placed).
enum class TClaimFileStage { Written, Billing, Billed, Moved, Placed };

// What becomes of a file already standing under the name a claim file moves to.
enum class TClaimFilePlace {
    Replace,  // it is replaced, in one step
    Sequence, // it stays: the new file takes the first free name with "_2", "_3", ... added
};

// A claim file on its way into place. Its bills are billed in one transaction with a journal
// row that names the file, so a workstation killed at any point leaves the file and the bills
// in agreement:
// - the file is written and synced under a hidden work folder beside its final name (nothing
//   that sends claim files reads it there), its row saying "written";
// - the run's billing and the row's "billed" commit together;
// - the file is moved into place, and the row says "done" (with the batch that queued its
//   claims, so a later run knows whether they went out).
// A row stays locked by its run until the run is done with it. Recover, at the start of a run,
// removes the work of runs that were stopped before billing (their bills were never billed) and
// moves into place the files of runs stopped after (their bills are billed).
class TClaimFileJournal
{
public:
    explicit TClaimFileJournal(TDatabase &db);
    // A file not billed yet is abandoned; a billed one is left to Recover.
    ~TClaimFileJournal();
    TClaimFileJournal(const TClaimFileJournal &) = delete;
    TClaimFileJournal &operator=(const TClaimFileJournal &) = delete;

    // The journal's table in the practice's database.
    static QString TableName();

    // Puts right what stopped runs left behind; rows another running workstation holds are
    // left to it. A file that cannot be moved or removed now is tried again by the next run.
    // With othersStopped (the caller holds the claim run lock, so no other run is going) a
    // row still held is a killed run's whose locks the engine is letting go: it is waited for
    // a moment.
    static void Recover(TDatabase &db, bool othersStopped = false);

    // Whether the claim file at path may hold claims that have not been sent: true for every
    // file but one written by a claim run whose batch has no queued claim left in the bill
    // table (sent, or its claims taken back). False when there is no file.
    static bool HoldsUnsentClaims(TTable &sharedBills, const QString &path);

    // The path itself when nothing stands there, else the first free path with "_2", "_3",
    // ... before the extension.
    static QString FreeName(const QString &path);

    // Starts the file that will stand at finalPath: its row, locked, and its work folder.
    // Answers the path to write. Throws EDatabaseError, or EClaimFileError when the work folder
    // cannot be made.
    QString Begin(const QString &finalPath);
    bool Started() const { return m_recno > 0; }
    const QString &WorkPath() const { return m_workPath; }

    // Flushes the written work file to the disk. Throws EClaimFileError.
    void Sync();

    // In the transaction that bills the file's claims: the row names the file's place, the
    // way it takes it, and the batch whose claims it holds (0: none).
    void Record(const QString &finalPath, TClaimFilePlace place, int batch);

    // After the billing's commit: the file (and its ".BAK" copy, when one was made) moves into
    // place, and the row is done. Answers where the file now stands. Throws EClaimFileError;
    // the row then stays billed for Recover.
    QString MoveIntoPlace();

    // The run bills nothing: the work folder and the row go.
    void Abandon();

    // Called as the file reaches the stages Moved and Placed (tests: the workstation stopped
    // there).
    std::function<void(TClaimFileStage)> AtStage;

private:
    TDatabase &m_db;
    std::unique_ptr<TTable> m_row; // the run's row, locked from Begin to the end
    qint64 m_recno = 0;
    QString m_token;
    QString m_workFolder;
    QString m_workPath;
};
