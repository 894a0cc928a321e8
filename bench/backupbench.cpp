// Times the practice-wide data runs on a generated practice (quil_genpractice), each against
// the raw work in the same run: the backup of every table against gzip -6 of the same table
// files (time and size); the restore of that archive against loading the same rows with the
// engine's CopyTableContents, and against the same writes with bare statements (each table's
// rows and keys copied by one INSERT ... SELECT into a table of its tags, built when renamed
// into place, as the restore builds them); the laptop synchronisation of
// --changed laptop rows against the plain copy of the same tables back to the laptop; and archiving the paid bills dated before
// --cutoff against copying the same rows with one statement a table, and against the same
// writes as the run's with bare statements (the rows copied into tables indexed as the
// archive tables and deleted from indexed copies of the working tables, chunk by chunk as
// the run committed them). The backup and the restore also say the most memory the process
// held while each ran, above what it held before (Linux: the peak is set back before each
// through /proc/self/clear_refs and read from VmHWM): run at two scales, it shows whether
// their memory grows with the practice. The archiving runs last: it changes the practice. A measurement, not a test: it exits 1 only when it could not
// measure or when the totals disagree afterwards.

#include "practicebench.h"

#include "data/engine/batchwrites.h"
#include "data/engine/decimal.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/globals.h"
#include "data/schemawriter.h"
#include "exchange/archiverun.h"
#include "exchange/backuparchive.h"
#include "exchange/backuprun.h"
#include "exchange/backuptablefile.h"
#include "exchange/syncrun.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <tuple>

#include <sqlcipher/sqlite3.h>

namespace {

// A field of /proc/self/status in kB ("VmHWM", "VmRSS"); -1 where there is none.
qint64 StatusKb(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// The memory a step held at its most, above what the process held as it started: the
// process's peak is set back to what it holds now before the step.
class TPeakMemory
{
public:
    TPeakMemory()
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        m_reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        clear.close();
        m_before = StatusKb("VmRSS");
        // SQLite's own count of its heap (page caches, sorts) starts again too.
        sqlite3_int64 now = 0, most = 0;
        sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &now, &most, 1);
    }
    QString Text(const QString &step) const
    {
        const qint64 peak = StatusKb("VmHWM");
        if (!m_reset || peak < 0 || m_before < 0)
            return step + QStringLiteral(" memory: not measured (no /proc/self/clear_refs)");
        sqlite3_int64 now = 0, most = 0;
        sqlite3_status64(SQLITE_STATUS_MEMORY_USED, &now, &most, 1);
        return QStringLiteral("%1 memory: %2 MB resident before, peak %3 MB (%4 MB above); "
                              "SQLite's own heap at most %5 MB")
            .arg(step)
            .arg(m_before / 1024.0, 0, 'f', 1)
            .arg(peak / 1024.0, 0, 'f', 1)
            .arg((peak - m_before) / 1024.0, 0, 'f', 1)
            .arg(most / 1048576.0, 0, 'f', 1);
    }

private:
    bool m_reset = false;
    qint64 m_before = -1;
};

constexpr int ArchiveInvoiceTag = 44, ArchiveTranTag = 45, DiagnosisTag = 21;

QString Quoted(const QString &table)
{
    return TSqlDriver::QuoteIdentifier(TDatabase::SqlTableName(table));
}

QString TableOf(int tag)
{
    return TDatabase::SqlTableName(TableFileName(PracticeName, tag));
}

qint64 FileBytes(const QStringList &paths)
{
    qint64 bytes = 0;
    for (const QString &path : paths)
        bytes += QFileInfo(path).size();
    return bytes;
}

// The record numbers as an IN list of placeholders, their values appended to params.
QString RecnoList(const QList<qint64> &recnos, TSqlParams &params)
{
    QStringList marks;
    for (const qint64 recno : recnos) {
        marks << QStringLiteral("?");
        params.append({recno, TFieldDef{RecnoColumn, TFieldKind::Integer}});
    }
    return marks.join(u',');
}

// The archiving's writes done with bare statements, for its second raw figure: the bills
// and lines copied, keys and all, from indexed copies of the working tables into tables
// with the archive tables' indexes, and deleted from the copies, chunk by chunk as the run
// committed them. The copies are made before the run, off the clock.
class TSameWrites
{
public:
    explicit TSameWrites(TDatabase &db) : m_db(db) {}
    ~TSameWrites()
    {
        for (const QString &name : {WorkBills, WorkLines, SameBills, SameLines}) {
            try {
                if (m_db.TableExists(name))
                    m_db.DeleteTable(name);
            } catch (const EDatabaseError &) {
                // Left for the next run, which drops it first.
            }
        }
    }

    void Prepare()
    {
        TBatchWrites batch(m_db);
        Copy(TableOf(PracticeTable::Invoice), WorkBills, PracticeTable::Invoice);
        Copy(TableOf(PracticeTable::Tran), WorkLines, PracticeTable::Tran);
        Copy(TableOf(ArchiveInvoiceTag), SameBills, ArchiveInvoiceTag);
        Copy(TableOf(ArchiveTranTag), SameLines, ArchiveTranTag);
        m_rowsBefore = Count(SameBills);
    }

    // Times the chunks' writes; each chunk in a transaction of its own, as the run's.
    double Replay(const QList<TArchiveRun::TChunk> &chunks)
    {
        TSqlDriver &driver = m_db.Driver();
        const QString recno = TSqlDriver::QuoteIdentifier(RecnoColumn);
        const auto fields = [&](const QString &table) {
            return StoredColumns(m_db, table).section(u',', 1);
        };
        const QString billFields = fields(WorkBills), lineFields = fields(WorkLines);
        TBatchWrites batch(m_db);
        const auto start = BenchClock::now();
        for (const TArchiveRun::TChunk &chunk : chunks) {
            TTransaction transaction(m_db);
            for (const auto &[rows, from, to, columns] :
                 {std::tuple{chunk.Lines, WorkLines, SameLines, lineFields},
                  std::tuple{chunk.Bills, WorkBills, SameBills, billFields}}) {
                if (rows.isEmpty())
                    continue;
                TSqlParams params;
                const QString in = RecnoList(rows, params);
                driver.Execute(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 WHERE %4 IN (%5)")
                                   .arg(Quoted(to), columns, Quoted(from), recno, in),
                               params);
            }
            for (const auto &[rows, from] :
                 {std::pair{chunk.Lines, WorkLines}, std::pair{chunk.Bills, WorkBills}}) {
                if (rows.isEmpty())
                    continue;
                TSqlParams params;
                const QString in = RecnoList(rows, params);
                driver.Execute(QStringLiteral("DELETE FROM %1 WHERE %2 IN (%3)")
                                   .arg(Quoted(from), recno, in),
                               params);
            }
            transaction.Commit();
        }
        return MsSince(start);
    }

    qint64 BillsCopied() { return Count(SameBills) - m_rowsBefore; }

private:
    static inline const QString WorkBills = QStringLiteral("benchworkbills");
    static inline const QString WorkLines = QStringLiteral("benchworklines");
    static inline const QString SameBills = QStringLiteral("benchsamebills");
    static inline const QString SameLines = QStringLiteral("benchsamelines");

    // A copy of source with the tags of table tag, its rows and keys as they stand. The
    // indexes are kept up as the rows go in, as they were in the practice's own tables: a
    // copy with indexes built afterwards packs them into fewer pages than the tables the run
    // writes, and its writes would touch fewer.
    void Copy(const QString &source, const QString &copy, int tag)
    {
        if (m_db.TableExists(copy))
            m_db.DeleteTable(copy);
        CreateTableIndexes(m_db, copy, tag, false);
        const QString columns = StoredColumns(m_db, copy);
        TTransaction transaction(m_db);
        m_db.Driver().Execute(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3 ORDER BY %4")
                                  .arg(Quoted(copy), columns, Quoted(source),
                                       TSqlDriver::QuoteIdentifier(RecnoColumn)));
        m_db.Driver().ResetRecnoSequence(copy, m_db.Driver().RecnoHighWater(copy));
        transaction.Commit();
    }

    qint64 Count(const QString &table)
    {
        return m_db.Driver().QueryInt(QStringLiteral("SELECT COUNT(*) FROM %1").arg(Quoted(table)));
    }

    TDatabase &m_db;
    qint64 m_rowsBefore = 0;
};

class TBackupBench
{
public:
    TBackupBench(TFileForm &form, QTextStream &out, TRunTable &table, const QString &work)
        : m_form(form), m_db(*form.Database()), m_out(out), m_table(table), m_work(work)
    {
        for (const TTable *table : form.Tables())
            m_tags << table->Tag();
    }

    bool Backup()
    {
        const QString archive = QDir(m_work).filePath(TBackupRun::ArchiveFileName());
        const TPeakMemory memory;
        auto start = BenchClock::now();
        TBackupRun::Backup(m_db, PracticeName, m_tags, archive);
        const double program = MsSince(start);
        const QString memoryText = memory.Text(QStringLiteral("backup"));
        m_archive = archive;

        // The same table files, as the archive holds them, compressed by gzip -6.
        const QString files = QDir(m_work).filePath(QStringLiteral("files"));
        QDir().mkpath(files);
        TJvZlibMultiple reader;
        reader.ExtractArchive(archive, files, false, true);
        QStringList paths;
        for (const QFileInfo &info : QDir(files).entryInfoList(QDir::Files))
            paths << info.absoluteFilePath();
        const QString gzip = QStandardPaths::findExecutable(QStringLiteral("gzip"));
        if (gzip.isEmpty()) {
            m_out << "gzip is not on the PATH" << Qt::endl;
            return false;
        }
        QProcess process;
        start = BenchClock::now();
        process.start(gzip, QStringList{QStringLiteral("-6"), QStringLiteral("-k"),
                                         QStringLiteral("-f"), QStringLiteral("--")}
                                + paths);
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            m_out << "gzip failed: " << process.readAllStandardError() << Qt::endl;
            return false;
        }
        const double raw = MsSince(start);
        QStringList zipped;
        for (const QString &path : paths)
            zipped << path + QStringLiteral(".gz");
        const qint64 tableBytes = FileBytes(paths);
        const qint64 archiveBytes = QFileInfo(archive).size();
        const qint64 gzipBytes = FileBytes(zipped);
        m_table.Line("backup", program, raw, paths.size());
        m_out << QStringLiteral("backup sizes: %1 table file bytes, archive %2, gzip -6 %3, "
                                "size ratio %4")
                     .arg(tableBytes)
                     .arg(archiveBytes)
                     .arg(gzipBytes)
                     .arg(gzipBytes > 0 ? double(archiveBytes) / double(gzipBytes) : 0, 0, 'f',
                          3)
              << Qt::endl;
        m_out << memoryText << Qt::endl;
        QDir(files).removeRecursively();
        return true;
    }

    QString ArchivePath() const { return m_archive; }
    void RestoreFrom(const QString &archive)
    {
        m_archive = archive;
        Restore();
    }

    void Restore()
    {
        // The data module's cursors are closed, as the window holds them exclusively.
        for (TTable *table : m_form.Tables())
            table->Close();
        const TPeakMemory memory;
        auto start = BenchClock::now();
        const QList<int> restored =
            TBackupRun::Restore(m_db, PracticeName, m_tags, m_archive,
                                TBackupRun::TScope::ChosenTables)
                .Restored;
        const double program = MsSince(start);
        const QString memoryText = memory.Text(QStringLiteral("restore"));

        double raw = 0;
        double same = 0;
        for (const int tag : restored) {
            // A name of its own per layout: a statement prepared for one must not meet another.
            const QString copy = QStringLiteral("benchrestorecopy%1").arg(tag);
            if (m_db.TableExists(copy))
                m_db.DeleteTable(copy);
            CreateTableFile(m_db, copy, tag);
            CreateTableIndexes(m_db, copy, tag, false);
            start = BenchClock::now();
            m_db.CopyTableContents(TableOf(tag), copy);
            raw += MsSince(start);
            m_db.DeleteTable(copy);
            same += SameWrites(tag);
        }
        m_table.Line("restore", program, raw, restored.size());
        m_table.Line("restore, raw same writes", program, same, restored.size());
        m_out << memoryText << Qt::endl;
    }

    // The restore's writes of one table with bare statements: a table of the same fields and
    // tags made with its indexes to be built at its rename, its rows and keys copied by one
    // statement, renamed into place, in one transaction.
    double SameWrites(int tag)
    {
        const QString table = TableOf(tag);
        const QString work = QStringLiteral("benchsamework%1").arg(tag);
        const QString done = QStringLiteral("benchsamedone%1").arg(tag);
        for (const QString &name : {work, done})
            if (m_db.TableExists(name))
                m_db.DeleteTable(name);
        const TFieldDefs fields = m_db.TableInfo(table)->Fields;
        const TIndexDefs tags = m_db.IndexDefs(table);
        const auto start = BenchClock::now();
        {
            TTransaction transaction(m_db);
            m_db.CreateTable(work, fields, tags, TTagIndexes::AtRename);
            const QString columns = StoredColumns(m_db, table);
            m_db.Driver().Execute(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3")
                                      .arg(Quoted(work), columns, Quoted(table)));
            m_db.RenameTable(work, done);
            transaction.Commit();
        }
        const double ms = MsSince(start);
        m_db.DeleteTable(done);
        return ms;
    }

    void Sync(int changed)
    {
        QTemporaryDir folder;
        if (!folder.isValid())
            throw EDatabaseError(QStringLiteral("no temporary folder for the laptop"));
        TConnectionParams params;
        params.Kind = TConnectionParams::Engine::Sqlite;
        params.DataRoot = folder.path();
        params.Holder = QStringLiteral("laptop");
        TDatabase laptop(params);
        TSyncGroups groups;
        groups.Patients = true;
        groups.Billing = true;
        // Every table the two groups read or copy back.
        const QList<int> tables{PracticeTable::Patient, PracticeTable::Code, DiagnosisTag,
                                PracticeTable::Invoice, PracticeTable::Tran,
                                PracticeTable::Contact};
        {
            TTransaction transaction(laptop);
            for (const int tag : tables)
                ReplaceTable(m_db, TableOf(tag), laptop, TableOf(tag));
            transaction.Commit();
        }
        // Half the changed rows patients, half bills (their lines merged with them).
        const int marked = Mark(laptop, PracticeTable::Patient, changed / 2)
                           + Mark(laptop, PracticeTable::Invoice, changed - changed / 2);

        TSyncRun run(m_db, laptop, PracticeName);
        auto start = BenchClock::now();
        run.Run(groups);
        const double program = MsSince(start);

        // The plain copy back: the tables the run gives the laptop, as it gives them.
        start = BenchClock::now();
        for (const QList<int> &group : {QList<int>{PracticeTable::Patient},
                                        QList<int>{PracticeTable::Code, DiagnosisTag,
                                                   PracticeTable::Invoice, PracticeTable::Tran,
                                                   PracticeTable::Patient,
                                                   PracticeTable::Contact}}) {
            TTransaction transaction(laptop);
            for (const int tag : group)
                ReplaceTable(m_db, TableOf(tag), laptop, TableOf(tag));
            transaction.Commit();
        }
        const double raw = MsSince(start);
        m_table.Line("laptop sync", program, raw, marked);
        const qint64 left = m_db.Driver().QueryInt(
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE \"SYNC_STAT\" IN (1, 2)")
                .arg(Quoted(TableOf(PracticeTable::Patient))));
        m_out << QStringLiteral("sync: %1 rows merged, %2 desktop patients still marked, %3 "
                                "bills without a totals adjustment")
                     .arg(marked)
                     .arg(left)
                     .arg(run.UnadjustedBills().size())
              << Qt::endl;
    }

    // True when the archived rows equal the rows the raw statements copied.
    bool Archive(const QDate &cutoff)
    {
        TSqlDriver &driver = m_db.Driver();
        const QString bills = Quoted(TableOf(PracticeTable::Invoice));
        const QString lines = Quoted(TableOf(PracticeTable::Tran));
        const QString archivedBills = Quoted(TableOf(ArchiveInvoiceTag));
        const QString archivedLines = Quoted(TableOf(ArchiveTranTag));
        const QString rawBills = QStringLiteral("benchrawbills");
        const QString rawLines = QStringLiteral("benchrawlines");
        for (const auto &[name, tag] : {std::pair{rawBills, int(PracticeTable::Invoice)},
                                        std::pair{rawLines, int(PracticeTable::Tran)}}) {
            if (m_db.TableExists(name))
                m_db.DeleteTable(name);
            CreateTableFile(m_db, name, tag);
        }
        const auto columns = [&](int tag) {
            QStringList names;
            for (const TFieldDef &def : m_db.TableInfo(TableOf(tag))->Fields)
                names << TSqlDriver::QuoteIdentifier(def.Name);
            return names.join(u',');
        };
        const auto info = m_db.TableInfo(TableOf(PracticeTable::Invoice));
        const auto lineInfo = m_db.TableInfo(TableOf(PracticeTable::Tran));
        const TFieldDef &balance = info->Fields.at(info->FieldIndex(QStringLiteral("BALANCE")));
        const TFieldDef &date = info->Fields.at(info->FieldIndex(QStringLiteral("DATE")));
        const TFieldDef &lineDate =
            lineInfo->Fields.at(lineInfo->FieldIndex(QStringLiteral("DATE")));
        const TFieldDef &extended =
            lineInfo->Fields.at(lineInfo->FieldIndex(QStringLiteral("EXTENDED")));
        const QVariant zero = QVariant::fromValue(TDecimal(0, 2));
        // Amounts have two decimals, so "within 0.001 of zero" is zero; an empty balance
        // counts as zero, as the run reads it. The lines are summed per bill in one pass (the
        // stored column has no index of its own: the engine indexes its keys).
        const QString paid =
            QStringLiteral("COALESCE(b.\"BALANCE\", 0) = ? AND b.\"DATE\" < ? AND "
                           "COALESCE(t.S, 0) = ? AND COALESCE(t.LATE, 0) = 0");
        const QString perBill =
            QStringLiteral("LEFT JOIN (SELECT \"INVOICE\" AS I, SUM(\"EXTENDED\") AS S, "
                           "MAX(CASE WHEN \"DATE\" >= ? THEN 1 ELSE 0 END) AS LATE FROM %1 "
                           "GROUP BY \"INVOICE\") t ON t.I = b.\"INVOICE\"")
                .arg(lines);
        const TSqlParams params{{cutoff, lineDate}, {zero, balance}, {cutoff, date},
                                {zero, extended}};
        const QString billColumns = columns(PracticeTable::Invoice);
        const QString lineColumns = columns(PracticeTable::Tran);
        const auto of = [](const QString &alias, const QString &names) {
            return alias + names.split(u',').join(u',' + alias);
        };
        const QString billColumnsOfB = of(QStringLiteral("b."), billColumns);
        const QString lineColumnsOfT = of(QStringLiteral("t."), lineColumns);
        auto start = BenchClock::now();
        {
            TTransaction transaction(m_db);
            driver.Execute(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 b %5 WHERE %6")
                               .arg(Quoted(rawBills), billColumns, billColumnsOfB, bills,
                                    perBill, paid),
                           params);
            driver.Execute(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4 t WHERE "
                                          "t.\"INVOICE\" IN (SELECT \"INVOICE\" FROM %5)")
                               .arg(Quoted(rawLines), lineColumns, lineColumnsOfT, lines,
                                    Quoted(rawBills)));
            transaction.Commit();
        }
        const double raw = MsSince(start);

        const qint64 billsBefore = driver.QueryInt(
            QStringLiteral("SELECT COALESCE(MAX(%1), 0) FROM %2")
                .arg(TSqlDriver::QuoteIdentifier(RecnoColumn), archivedBills));
        const qint64 linesBefore = driver.QueryInt(
            QStringLiteral("SELECT COALESCE(MAX(%1), 0) FROM %2")
                .arg(TSqlDriver::QuoteIdentifier(RecnoColumn), archivedLines));
        TTable invoice(&m_db), tran(&m_db), archiveInvoice(&m_db), archiveTran(&m_db);
        invoice.SetTableName(TableFileName(PracticeName, PracticeTable::Invoice));
        tran.SetTableName(TableFileName(PracticeName, PracticeTable::Tran));
        archiveInvoice.SetTableName(TableFileName(PracticeName, ArchiveInvoiceTag));
        archiveTran.SetTableName(TableFileName(PracticeName, ArchiveTranTag));
        for (TTable *table : {&invoice, &tran, &archiveInvoice, &archiveTran})
            table->Open();
        invoice.SetIndexName(QStringLiteral("INVOICE"));
        tran.SetIndexName(QStringLiteral("INVOICE"));
        TSameWrites sameWrites(m_db);
        sameWrites.Prepare();
        QList<TArchiveRun::TChunk> chunks;
        TArchiveRun::AfterChunk = [&chunks](const TArchiveRun::TChunk &chunk) {
            chunks << chunk;
        };
        const auto unhook = qScopeGuard([] { TArchiveRun::AfterChunk = {}; });
        start = BenchClock::now();
        const int moved = TArchiveRun::ArchiveBills(invoice, tran, archiveInvoice, archiveTran,
                                                    cutoff);
        const double program = MsSince(start);
        for (TTable *table : {&invoice, &tran, &archiveInvoice, &archiveTran})
            table->Close();
        const double rawSame = sameWrites.Replay(chunks);
        m_table.Line("archiving", program, raw, moved);
        m_table.Line("archiving, raw same writes", program, rawSame, moved);
        TTimings held;
        for (const TArchiveRun::TChunk &chunk : std::as_const(chunks))
            held << chunk.Milliseconds;
        m_out << QStringLiteral("archive chunks: %1, writes held median %2 ms, longest %3 ms")
                     .arg(chunks.size())
                     .arg(Median(held), 0, 'f', 1)
                     .arg(Worst(held), 0, 'f', 1)
              << Qt::endl;

        // The rows archived now against the rows the statements copied: counts and totals.
        const TSqlParams recnos{{billsBefore, TFieldDef{RecnoColumn, TFieldKind::Integer}}};
        const TSqlParams lineRecnos{{linesBefore, TFieldDef{RecnoColumn, TFieldKind::Integer}}};
        const QString recno = TSqlDriver::QuoteIdentifier(RecnoColumn);
        const auto same = [&](const QString &archived, const QString &copied,
                              const QString &sums, const TSqlParams &after) {
            return driver.QueryInt(
                       QStringLiteral("SELECT CASE WHEN (SELECT COUNT(*) FROM %1 WHERE %2 > ?) "
                                      "= (SELECT COUNT(*) FROM %3) AND (SELECT %4 FROM %1 WHERE "
                                      "%2 > ?) = (SELECT %4 FROM %3) THEN 1 ELSE 0 END")
                           .arg(archived, recno, Quoted(copied), sums),
                       after + after)
                   == 1;
        };
        const bool billsAgree =
            same(archivedBills, rawBills,
                 QStringLiteral("COALESCE(SUM(\"CHARGES\"), 0) + 7 * COALESCE(SUM(\"PAYMENTS\"), "
                                "0)"),
                 recnos);
        const bool linesAgree =
            same(archivedLines, rawLines,
                 QStringLiteral("COALESCE(SUM(\"AMOUNT\"), 0) + 7 * COALESCE(SUM(\"EXTENDED\"), "
                                "0)"),
                 lineRecnos);
        const qint64 rawCount =
            driver.QueryInt(QStringLiteral("SELECT COUNT(*) FROM %1").arg(Quoted(rawBills)));
        const qint64 sameCount = sameWrites.BillsCopied();
        m_out << QStringLiteral("archive totals: %1 bills moved, %2 copied raw, %3 with the "
                                "same writes; bills %4, lines %5")
                     .arg(moved)
                     .arg(rawCount)
                     .arg(sameCount)
                     .arg(billsAgree ? QStringLiteral("agree") : QStringLiteral("DIFFER"),
                          linesAgree ? QStringLiteral("agree") : QStringLiteral("DIFFER"))
              << Qt::endl;
        m_db.DeleteTable(rawBills);
        m_db.DeleteTable(rawLines);
        return billsAgree && linesAgree && rawCount == moved && sameCount == moved;
    }

private:
    // Marks up to rows laptop rows of table tag changed, spread over the table.
    int Mark(TDatabase &laptop, int tag, int rows)
    {
        const QString table = Quoted(TableOf(tag));
        const QString recno = TSqlDriver::QuoteIdentifier(RecnoColumn);
        const qint64 all = laptop.Driver().QueryInt(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
        const qint64 step = rows > 0 ? qMax<qint64>(1, all / rows) : 1;
        laptop.Driver().Execute(
            QStringLiteral("UPDATE %1 SET \"SYNC_STAT\" = 2 WHERE %2 IN (SELECT %2 FROM %1 WHERE "
                           "%2 % %3 = 0 ORDER BY %2 LIMIT %4)")
                .arg(table, recno)
                .arg(step)
                .arg(rows));
        return int(laptop.Driver().QueryInt(
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE \"SYNC_STAT\" = 2").arg(table)));
    }

    TFileForm &m_form;
    TDatabase &m_db;
    QTextStream &m_out;
    TRunTable &m_table;
    QString m_work;
    QList<int> m_tags;
    QString m_archive;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Times the backup, restore, laptop synchronisation and archiving of a generated "
        "practice against the same work raw. The archiving changes the practice."));
    parser.addHelpOption();
    TLocationOptions locationOptions;
    locationOptions.AddTo(parser);
    const QCommandLineOption changedOption(
        QStringLiteral("changed"), QStringLiteral("Laptop rows changed before the sync (20000)."),
        QStringLiteral("n"), QStringLiteral("20000"));
    const QCommandLineOption cutoffOption(
        QStringLiteral("cutoff"),
        QStringLiteral("Bills dated before this day are archived (2021-01-01, the first five "
                       "years of the generated practice)."),
        QStringLiteral("yyyy-mm-dd"), QStringLiteral("2021-01-01"));
    const QCommandLineOption onlyOption(
        QStringLiteral("only"),
        QStringLiteral("Runs only this step: archive (the totals checked after it), backup "
                       "(the backup and the restore, which leave the practice as it was), or "
                       "restore (the restore of --archive, made by a backup first when the "
                       "file is not there)."),
        QStringLiteral("step"));
    const QCommandLineOption archiveOption(
        QStringLiteral("archive"),
        QStringLiteral("With --only restore: the practice's archive, kept for further runs."),
        QStringLiteral("file"));
    parser.addOptions({changedOption, cutoffOption, onlyOption, archiveOption});
    parser.process(app);

    QTextStream out(stdout);
    TPracticeLocation location;
    QString why;
    if (!locationOptions.Read(parser, location, why)) {
        out << why << Qt::endl;
        return 1;
    }
    out << RunHeading(location) << Qt::endl;
    const QString only = parser.value(onlyOption);
    if (!only.isEmpty() && only != u"archive" && only != u"backup" && only != u"restore") {
        out << "--only takes archive, backup or restore" << Qt::endl;
        return 1;
    }
    const QString kept = parser.value(archiveOption);
    if (only == u"restore" && kept.isEmpty()) {
        out << "--only restore needs --archive" << Qt::endl;
        return 1;
    }
    const bool all = only.isEmpty();
    const QDate cutoff = QDate::fromString(parser.value(cutoffOption), Qt::ISODate);
    if (!cutoff.isValid()) {
        out << "--cutoff is not a date" << Qt::endl;
        return 1;
    }
    QTemporaryDir work;
    if (!work.isValid()) {
        out << "no temporary folder" << Qt::endl;
        return 1;
    }
    try {
        TBenchHost host;
        auto form = StartPractice(location, host);
        out << location.Engine << ": backup, restore, laptop sync and archiving" << Qt::endl;
        TRunTable table(out, QStringLiteral("run"), QStringLiteral("rows"));
        TBackupBench bench(*form, out, table, work.path());
        bool syncedPassed = true;
        if (all || only == u"backup") {
            if (!bench.Backup())
                return 1;
            bench.Restore();
        }
        if (only == u"restore") {
            if (!QFileInfo::exists(kept)) {
                if (!bench.Backup())
                    return 1;
                if (!QFile::copy(bench.ArchivePath(), kept)) {
                    out << "cannot keep the archive as " << kept << Qt::endl;
                    return 1;
                }
            }
            bench.RestoreFrom(kept);
        }
        if (only == u"backup" || only == u"restore") {
            const TTotalsCheck restored = CheckTotals(*form->Database());
            out << "totals after the restore: " << restored.Text() << Qt::endl;
            return restored.Passed() ? 0 : 1;
        }
        if (all) {
            const TPeakMemory memory;
            bench.Sync(parser.value(changedOption).toInt());
            out << memory.Text(QStringLiteral("laptop sync with its raw side")) << Qt::endl;
            const TTotalsCheck synced = CheckTotals(*form->Database());
            out << "totals after the sync: " << synced.Text() << Qt::endl;
            syncedPassed = synced.Passed();
        }
        const TPeakMemory archiveMemory;
        const bool archived = bench.Archive(cutoff);
        out << archiveMemory.Text(QStringLiteral("archiving with its raw sides")) << Qt::endl;
        const TTotalsCheck after = CheckTotals(*form->Database());
        out << "totals after archiving: " << after.Text() << Qt::endl;
        if (!archived || !syncedPassed || !after.Passed())
            return 1;
    } catch (const EDatabaseError &error) {
        out << error.Message() << Qt::endl;
        return 1;
    } catch (const EArchiveError &error) {
        out << error.Message() << Qt::endl;
        return 1;
    }
    return 0;
}
