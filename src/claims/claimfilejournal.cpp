#include "claims/claimfilejournal.h"

#include "billing/billnumbering.h"
#include "claims/claimexchange.h"
#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/globals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

const QString kWritten = QStringLiteral("W");
const QString kBilled = QStringLiteral("B");
const QString kDone = QStringLiteral("D");

QString JournalName()
{
    return TClaimFileJournal::TableName();
}

// The rows of the runs of this program: its own connection's record locks never refuse it, so
// a second claim window's recovery would otherwise take a running run's row for a stopped one.
QSet<QString> &LiveTokens()
{
    static QSet<QString> tokens;
    return tokens;
}

std::unique_ptr<TTable> OpenJournal(TDatabase &db)
{
    auto table = std::make_unique<TTable>(&db);
    table->SetTableName(JournalName());
    table->Open();
    return table;
}

// Made outside every transaction, which would otherwise take the table back with it.
void EnsureJournal(TDatabase &db)
{
    if (db.TableExists(JournalName()))
        return;
    const TFieldDefs fields{
        {QStringLiteral("TOKEN"), TFieldKind::Char, 32, 0},
        {QStringLiteral("STATE"), TFieldKind::Char, 1, 0},
        {QStringLiteral("WORKDIR"), TFieldKind::Memo, 0, 0},
        {QStringLiteral("FILENAME"), TFieldKind::Memo, 0, 0},
        {QStringLiteral("PLACE"), TFieldKind::Char, 1, 0},
        {QStringLiteral("BATCH"), TFieldKind::Integer, 0, 0},
    };
    try {
        db.CreateTable(JournalName(), fields);
    } catch (const EDatabaseError &) {
        // Another workstation made it first.
        if (!db.TableExists(JournalName()))
            throw;
    }
}

QString RowText(TTable &row, const char *field)
{
    return row.FieldByName(QLatin1String(field)).AsString().trimmed();
}

std::filesystem::path FsPath(const QString &path)
{
    return QFile(path).filesystemFileName();
}

// Flushes a file, or a folder's entries, to the disk. A system without the call keeps what its
// own file cache promises.
bool SyncToDisk(const QString &path, bool folder)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(),
                          folder ? O_RDONLY | O_DIRECTORY : O_RDONLY);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
#else
    Q_UNUSED(path);
    Q_UNUSED(folder);
    return true;
#endif
}

// The work folder a row names, only when it is one the journal made: a row can never make the
// program remove another folder.
QString WorkFolder(TTable &row)
{
    static const QRegularExpression token(QStringLiteral("^[0-9a-f]{32}$"));
    const QString name = RowText(row, "TOKEN");
    const QString folder = row.FieldByName(QStringLiteral("WORKDIR")).AsString();
    if (!token.match(name).hasMatch() || QFileInfo(folder).fileName() != u'.' + name)
        return {};
    return folder;
}

bool RemoveWorkFolder(const QString &folder)
{
    if (folder.isEmpty())
        return true;
    QDir dir(folder);
    return !dir.exists() || dir.removeRecursively();
}

QString BackupName(const QString &path)
{
    const QFileInfo info(path);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".BAK"));
}

QString WorkFile(const QString &workFolder, const QString &finalPath)
{
    return QDir(workFolder).filePath(QFileInfo(finalPath).fileName());
}

// Moves the work folder's file to its place (and its ".BAK" copy beside it); answers where the
// file stands. The file must be there: a billed file that is gone cannot be made again.
QString PlaceFile(const QString &workFolder, const QString &finalPath, TClaimFilePlace place)
{
    const QString work = WorkFile(workFolder, finalPath);
    if (!QFile::exists(work))
        throw EClaimFileError(QStringLiteral("The claim file %1 was not found.")
                                  .arg(QDir::toNativeSeparators(work)));
    QString placed = finalPath;
    if (place == TClaimFilePlace::Sequence) {
        // A rename that finds the name taken fails: another file that took it meanwhile stays.
        for (int attempt = 0;; ++attempt) {
            placed = TClaimFileJournal::FreeName(finalPath);
            if (QFile::rename(work, placed))
                break;
            if (!QFile::exists(placed) || attempt >= 100)
                throw EClaimFileError(QStringLiteral("The claim file could not be moved to %1.")
                                          .arg(QDir::toNativeSeparators(placed)));
        }
    } else {
        std::error_code error;
        std::filesystem::rename(FsPath(work), FsPath(placed), error);
        if (error)
            throw EClaimFileError(QStringLiteral("The claim file could not be moved to %1. %2")
                                      .arg(QDir::toNativeSeparators(placed),
                                           QString::fromLocal8Bit(error.message())));
    }
    const QString backup = BackupName(work);
    if (QFile::exists(backup)) {
        std::error_code ignored;
        std::filesystem::rename(FsPath(backup), FsPath(BackupName(placed)), ignored);
    }
    SyncToDisk(QFileInfo(placed).path(), true);
    return placed;
}

// The row stands billed and locked by the caller: its file goes into place, the row is done,
// and rows of files it replaced go. A billed file is synced in the work folder before its
// bills commit, so one no longer there was moved by a run stopped before it said so: it
// stands where the row names it, or was sent and moved away since.
QString FinishRow(TTable &row, const std::function<void(TClaimFileStage)> &atStage = {})
{
    const QString folder = WorkFolder(row);
    if (folder.isEmpty())
        throw EClaimFileError(QStringLiteral("The claim file journal names no work folder."));
    const TClaimFilePlace place = RowText(row, "PLACE") == u"S" ? TClaimFilePlace::Sequence
                                                             : TClaimFilePlace::Replace;
    const qint64 recno = row.RecNo();
    const QString finalPath = row.FieldByName(QStringLiteral("FILENAME")).AsString();
    const bool moved = !QFile::exists(WorkFile(folder, finalPath));
    const QString placed = moved ? finalPath : PlaceFile(folder, finalPath, place);
    if (atStage)
        atStage(TClaimFileStage::Moved);
    row.Edit();
    row.FieldByName(QStringLiteral("STATE")).SetAsString(kDone);
    row.FieldByName(QStringLiteral("FILENAME")).SetAsString(placed);
    row.Post();
    if (atStage)
        atStage(TClaimFileStage::Placed);
    RemoveWorkFolder(folder);
    QList<qint64> replaced;
    for (row.First(); !row.Eof(); row.Next())
        if (row.RecNo() != recno && RowText(row, "STATE") == kDone
            && row.FieldByName(QStringLiteral("FILENAME")).AsString() == placed)
            replaced << row.RecNo();
    for (qint64 earlier : std::as_const(replaced)) {
        try {
            if (row.GotoRecord(earlier))
                row.Delete();
        } catch (const EDatabaseError &) {
            // Held by a workstation cleaning up the same row: it goes there.
        }
    }
    row.GotoRecord(recno);
    return placed;
}

// Locks a journal row for recovery. A row whose run is going refuses; with every other run
// stopped, a refusal is the lock of a killed workstation the engine has not let go yet.
bool LockStoppedRow(TTable &row, bool othersStopped)
{
    constexpr int Attempts = 25;
    for (int attempt = 1;; ++attempt) {
        try {
            row.LockRecord();
            return true;
        } catch (const ERecordLocked &) {
            if (!othersStopped || attempt >= Attempts)
                return false;
        }
        WaitBeforeRetry(200);
    }
}

} // namespace

TClaimFileJournal::TClaimFileJournal(TDatabase &db) : m_db(db) {}

QString TClaimFileJournal::TableName()
{
    return TDatabase::SqlTableName(PracticeName) + QStringLiteral("clmf");
}

TClaimFileJournal::~TClaimFileJournal()
{
    try {
        Abandon();
    } catch (const std::exception &) {
        // What is left is Recover's.
    }
}

void TClaimFileJournal::Recover(TDatabase &db, bool othersStopped)
{
    if (!db.TableExists(JournalName()))
        return;
    const std::unique_ptr<TTable> rows = OpenJournal(db);
    QList<qint64> recnos;
    for (rows->First(); !rows->Eof(); rows->Next())
        if (!LiveTokens().contains(RowText(*rows, "TOKEN")))
            recnos << rows->RecNo();
    for (qint64 recno : std::as_const(recnos)) {
        TTable &row = *rows;
        if (!row.GotoRecord(recno))
            continue;
        if (!LockStoppedRow(row, othersStopped))
            continue; // its run is still going
        // Read again under the lock: its run may have moved on just before.
        if (!row.GotoRecord(recno)) {
            row.UnlockRecord();
            continue;
        }
        const QString state = RowText(row, "STATE");
        try {
            if (state == kWritten) {
                // Stopped before billing: its bills were never billed, its file must not go out.
                if (RemoveWorkFolder(WorkFolder(row)))
                    row.Delete();
            } else if (state == kBilled) {
                // Stopped between billing and the move: its bills are billed, so the file goes
                // where the run would have put it.
                if (!QFile::exists(FinishRow(row)) && row.GotoRecord(recno))
                    row.Delete(); // moved before the stop, and sent since
            } else {
                // A run stopped after its file was in place may have left its work folder.
                const bool folderGone = RemoveWorkFolder(WorkFolder(row));
                if (folderGone
                    && !QFile::exists(row.FieldByName(QStringLiteral("FILENAME")).AsString()))
                    row.Delete(); // a done file that was sent and moved away
            }
        } catch (const EClaimFileError &) {
            // Left for the next run.
        }
        if (row.State() != TDataSetState::Browse)
            row.Cancel();
        row.UnlockRecord();
    }
}

bool TClaimFileJournal::HoldsUnsentClaims(TTable &sharedBills, const QString &path)
{
    if (!QFile::exists(path))
        return false;
    TDatabase &db = *sharedBills.Database();
    if (!db.TableExists(JournalName()))
        return true;
    int batch = 0;
    const std::unique_ptr<TTable> rows = OpenJournal(db);
    for (rows->First(); !rows->Eof(); rows->Next())
        if (RowText(*rows, "STATE") == kDone
            && rows->FieldByName(QStringLiteral("FILENAME")).AsString() == path)
            batch = int(rows->FieldByName(QStringLiteral("BATCH")).AsInteger());
    if (batch <= 0)
        return true;
    const std::unique_ptr<TTable> bills = OpenClaimCursor(sharedBills, QStringLiteral("BATCH"));
    bills->SetRange({batch}, {batch});
    for (bills->First(); !bills->Eof(); bills->Next())
        for (int n = 1; n <= 3; ++n)
            if (bills->FieldByName(QStringLiteral("INS%1_STAT").arg(n)).AsString().trimmed() == u"Q")
                return true;
    return false;
}

QString TClaimFileJournal::FreeName(const QString &path)
{
    if (!QFileInfo::exists(path))
        return path;
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    for (int n = 2;; ++n) {
        const QString candidate =
            info.dir().filePath(info.completeBaseName() + QStringLiteral("_%1").arg(n) + suffix);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

QString TClaimFileJournal::Begin(const QString &finalPath)
{
    Abandon();
    EnsureJournal(m_db);
    m_token = QUuid::createUuid().toString(QUuid::Id128);
    const QFileInfo info(finalPath);
    m_workFolder = info.dir().filePath(u'.' + m_token);
    m_workPath = QDir(m_workFolder).filePath(info.fileName());
    LiveTokens().insert(m_token);
    m_row = OpenJournal(m_db);
    m_row->Append();
    m_row->FieldByName(QStringLiteral("TOKEN")).SetAsString(m_token);
    m_row->FieldByName(QStringLiteral("STATE")).SetAsString(kWritten);
    m_row->FieldByName(QStringLiteral("WORKDIR")).SetAsString(m_workFolder);
    m_row->FieldByName(QStringLiteral("FILENAME")).SetAsString(finalPath);
    m_row->FieldByName(QStringLiteral("BATCH")).SetValue(0);
    m_row->Post();
    m_recno = m_row->RecNo();
    m_row->LockRecord();
    // Another workstation's recovery may have taken the row between its post and its lock.
    if (!m_row->GotoRecord(m_recno) || RowText(*m_row, "TOKEN") != m_token)
        throw EClaimFileError(QStringLiteral("The claim file journal was changed by another "
                                             "workstation; run the claims again."));
    if (!QDir().mkpath(m_workFolder))
        throw EClaimFileError(QStringLiteral("Could not create file path: ")
                              + QDir::toNativeSeparators(info.path()));
    return m_workPath;
}

void TClaimFileJournal::Sync()
{
    if (!SyncToDisk(m_workPath, false) || !SyncToDisk(m_workFolder, true))
        throw EClaimFileError(QStringLiteral("The claim file %1 could not be written to the disk.")
                                  .arg(QDir::toNativeSeparators(m_workPath)));
}

void TClaimFileJournal::Record(const QString &finalPath, TClaimFilePlace place, int batch)
{
    if (!Started())
        return;
    m_row->Edit();
    m_row->FieldByName(QStringLiteral("STATE")).SetAsString(kBilled);
    m_row->FieldByName(QStringLiteral("FILENAME")).SetAsString(finalPath);
    m_row->FieldByName(QStringLiteral("PLACE"))
        .SetAsString(place == TClaimFilePlace::Sequence ? QStringLiteral("S") : QStringLiteral("R"));
    m_row->FieldByName(QStringLiteral("BATCH")).SetValue(batch);
    m_row->Post();
}

QString TClaimFileJournal::MoveIntoPlace()
{
    if (!Started() || !m_row->GotoRecord(m_recno) || RowText(*m_row, "STATE") != kBilled)
        throw EClaimFileError(QStringLiteral("The claim file was not billed."));
    const QString placed = FinishRow(*m_row, AtStage);
    m_row->UnlockRecord();
    LiveTokens().remove(m_token);
    m_recno = 0;
    return placed;
}

void TClaimFileJournal::Abandon()
{
    if (!Started())
        return;
    TTable &row = *m_row;
    if (row.State() != TDataSetState::Browse)
        row.Cancel();
    const qint64 recno = m_recno;
    m_recno = 0;
    LiveTokens().remove(m_token);
    // A transaction that reported a failure may still have committed: what the table says
    // decides, and a billed file is Recover's to put in place.
    if (row.GotoRecord(recno) && RowText(row, "TOKEN") == m_token && RowText(row, "STATE") == kWritten
        && RemoveWorkFolder(m_workFolder)) {
        row.Delete();
        return;
    }
    row.UnlockRecord();
}
