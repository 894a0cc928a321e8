#include "exchange/archiverun.h"

#include "billing/ledgerrules.h"
#include "data/engine/batchwrites.h"
#include "data/engine/database.h"
#include "data/engine/decimal.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/maintenancerun.h"

#include <QElapsedTimer>

#include <memory>

namespace {

// A run of short transactions: each holds at most ChunkRows rows of work, so every other
// workstation waits a moment at most.
class TChunks
{
public:
    explicit TChunks(TDatabase &db) : m_db(db) {}
    ~TChunks() = default; // an open chunk is rolled back by its transaction
    void Begin()
    {
        if (!m_transaction)
            m_transaction = std::make_unique<TTransaction>(m_db);
    }
    void Done()
    {
        if (++m_rows >= TArchiveRun::ChunkRows)
            Commit();
    }
    void Commit()
    {
        if (m_transaction)
            m_transaction->Commit();
        m_transaction.reset();
        m_rows = 0;
    }

private:
    TDatabase &m_db;
    std::unique_ptr<TTransaction> m_transaction;
    int m_rows = 0;
};

TDecimal AsDecimal(const QVariant &value)
{
    return value.canConvert<TDecimal>() && value.isValid() ? value.value<TDecimal>()
                                                           : TDecimal();
}

TDatabase &RequireDatabase(TTable &table)
{
    if (!table.Database())
        throw EDatabaseError(QStringLiteral("Table %1 has no database").arg(table.TableName()));
    return *table.Database();
}

// Moves paid bills with their lines into the archive tables a chunk at a time, in one
// transaction a chunk: the rows copied with a few multi-row inserts and deleted with one
// statement a table, each row's lock taken first, so a row another workstation holds
// stops the run with nothing of its chunk moved. A row-by-row move costs several round
// trips a row, which on a large practice is most of the run.
class TBillMover
{
public:
    struct TBill
    {
        qint64 Recno = 0;
        QList<qint64> Lines;
    };

    TBillMover(TTable &invoice, TTable &tran, TTable &archiveInvoice, TTable &archiveTran)
        : m_invoice(invoice), m_tran(tran), m_archiveInvoice(archiveInvoice),
          m_archiveTran(archiveTran), m_db(RequireDatabase(invoice))
    {}

    // Moves a chunk of bills; answers what it moved and how long it held the writes.
    TArchiveRun::TChunk Move(const QList<TBill> &bills)
    {
        if (bills.isEmpty())
            return {};
        QElapsedTimer held;
        held.start();
        TLocks locks(m_db.Driver());
        TTransaction transaction(m_db);
        QList<qint64> billRecnos;
        for (const TBill &bill : bills)
            billRecnos << bill.Recno;
        Lock(m_invoice, billRecnos, locks);
        // Read again under their locks: a bill posted to since it was found paid stays, with
        // its lines, for a later run.
        const QHash<qint64, QVariantList> billRows = m_invoice.ReadRecords(billRecnos);
        const int balance = m_invoice.FieldIndex(QStringLiteral("BALANCE"));
        QList<qint64> paidBills, lineRecnos;
        for (const TBill &bill : bills) {
            const auto row = billRows.constFind(bill.Recno);
            if (row == billRows.constEnd() || balance < 0 || balance >= row->size()
                || !TArchiveRun::IsZero(row->at(balance)))
                continue;
            paidBills << bill.Recno;
            lineRecnos << bill.Lines;
        }
        Lock(m_tran, lineRecnos, locks);
        // The lines first: a bill is never gone while lines of it are left.
        Copy(m_tran, m_archiveTran, lineRecnos, m_tran.ReadRecords(lineRecnos));
        Copy(m_invoice, m_archiveInvoice, paidBills, billRows);
        if (TArchiveRun::BeforeBillDelete) {
            for (const qint64 recno : paidBills)
                if (m_invoice.GotoRecord(recno))
                    TArchiveRun::BeforeBillDelete(m_invoice);
        }
        m_tran.DeleteRecords(lineRecnos);
        m_invoice.DeleteRecords(paidBills);
        transaction.Commit();
        m_moved += int(paidBills.size());
        return {paidBills, lineRecnos, double(held.nsecsElapsed()) / 1e6};
    }
    int Moved() const { return m_moved; }

private:
    // Record locks taken for a chunk, let go when it ends, committed or not.
    class TLocks
    {
    public:
        explicit TLocks(TSqlDriver &driver) : m_driver(driver) {}
        ~TLocks()
        {
            for (const auto &[table, recnos] : std::as_const(m_taken)) {
                try {
                    m_driver.UnlockRecords(table, recnos);
                } catch (...) {
                    // A lock that cannot be let go dies with the connection.
                }
            }
        }
        TLocks(const TLocks &) = delete;
        TLocks &operator=(const TLocks &) = delete;
        // Takes every row's lock, or none: answers the row refused, or 0.
        qint64 Take(const QString &table, const QList<qint64> &recnos)
        {
            const qint64 refused = m_driver.TryLockRecords(table, recnos);
            if (refused == 0)
                m_taken.append({table, recnos});
            return refused;
        }

    private:
        TSqlDriver &m_driver;
        QList<std::pair<QString, QList<qint64>>> m_taken;
    };

    // Takes each row's lock for the chunk; a row another workstation holds stops the run.
    void Lock(TTable &table, const QList<qint64> &recnos, TLocks &locks)
    {
        const qint64 recno = locks.Take(table.SqlName(), recnos);
        if (recno == 0)
            return;
        const QString holder = m_db.Driver().LockHolder(table.SqlName(), recno);
        throw ERecordLocked(table.SqlName(), holder,
                            QStringLiteral("Record %1 of %2 is in use on another "
                                           "workstation%3")
                                .arg(recno)
                                .arg(table.SqlName(), holder.isEmpty()
                                                          ? QString()
                                                          : QStringLiteral(" (%1)").arg(holder)));
    }

    // Copies the rows of source, read under their locks, into destination, field by name.
    void Copy(TTable &source, TTable &destination, const QList<qint64> &recnos,
              const QHash<qint64, QVariantList> &rows)
    {
        QList<int> from;
        for (const TFieldDef &def : destination.FieldDefs())
            from << source.FieldIndex(def.Name);
        QList<QVariantList> copies;
        copies.reserve(recnos.size());
        for (const qint64 recno : recnos) {
            const auto row = rows.constFind(recno);
            if (row == rows.constEnd())
                throw EDatabaseError(QStringLiteral("Record %1 of %2 was deleted on another "
                                                    "workstation")
                                         .arg(recno)
                                         .arg(source.SqlName()));
            QVariantList copy;
            copy.reserve(from.size());
            for (const int field : std::as_const(from))
                copy << (field >= 0 && field < row->size() ? row->at(field) : QVariant());
            copies << copy;
        }
        destination.InsertRecords(copies);
    }

    TTable &m_invoice;
    TTable &m_tran;
    TTable &m_archiveInvoice;
    TTable &m_archiveTran;
    TDatabase &m_db;
    int m_moved = 0;
};

// The bills dated before the cut-off whose balance and lines total zero and whose lines are
// all dated before it, in bill-number order, each with its lines. One statement reads the
// few columns that decide it from the whole tables (a cursor walk with a range of lines per
// bill costs a statement a bill); the mover reads every bill again under its lock.
QList<TBillMover::TBill> PaidBills(TTable &invoice, TTable &tran, const QDate &cutoff)
{
    TSqlDriver &driver = RequireDatabase(invoice).Driver();
    const auto def = [](TTable &table, const char *name) {
        const int index = table.FieldIndex(QLatin1String(name));
        if (index < 0)
            throw EDatabaseError(
                QStringLiteral("%1 has no field %2").arg(table.SqlName(), QLatin1String(name)));
        return table.FieldDefs().at(index);
    };
    const TFieldDef billDate = def(invoice, "DATE"), balance = def(invoice, "BALANCE");
    const TFieldDef lineDate = def(tran, "DATE"), extended = def(tran, "EXTENDED");
    def(invoice, "INVOICE");
    def(tran, "INVOICE");
    const QString recno = TSqlDriver::QuoteIdentifier(RecnoColumn);

    // A bill without lines comes once, its line columns empty.
    TStatementLease statement(
        driver, QStringLiteral("SELECT b.%1, b.\"BALANCE\", t.%1, t.\"DATE\", t.\"EXTENDED\" "
                               "FROM %2 b LEFT JOIN %3 t ON t.\"INVOICE\" = b.\"INVOICE\" "
                               "WHERE b.\"DATE\" < ? ORDER BY b.\"INVOICE\", b.%1, t.%1")
                    .arg(recno, TSqlDriver::QuoteIdentifier(invoice.SqlName()),
                         TSqlDriver::QuoteIdentifier(tran.SqlName())));
    statement->Bind({{cutoff, billDate}});
    statement->Exec();
    QList<TBillMover::TBill> paid;
    TBillMover::TBill bill;
    TDecimal total;
    bool candidate = false;
    const auto close = [&] {
        if (candidate && TArchiveRun::IsZero(QVariant::fromValue(total)))
            paid << bill;
        candidate = false;
    };
    while (statement->Next()) {
        const qint64 billRecno = statement->Int64(0);
        if (billRecno != bill.Recno) {
            close();
            bill = {billRecno, {}};
            total = TDecimal();
            candidate = TArchiveRun::IsZero(statement->Value(1, balance));
        }
        if (!candidate || statement->IsNull(2))
            continue;
        bill.Lines << statement->Int64(2);
        total = total + AsDecimal(statement->Value(4, extended));
        const QDate date = statement->Value(3, lineDate).toDate();
        if (date.isValid() && date >= cutoff)
            candidate = false;
    }
    close();
    return paid;
}

} // namespace

void TChunkPace::Done(int rows, double ms)
{
    if (rows <= 0)
        return;
    const double paced = ms > 0 ? m_budget * rows / ms : double(m_max);
    m_rows = int(qBound(1.0, qMin(paced, 2.0 * rows), double(m_max)));
}

bool TArchiveRun::IsZero(const QVariant &amount)
{
    // Exact: |amount| <= 0.001, compared in units of 10^-max(scale, 3).
    const TDecimal value = AsDecimal(amount);
    const int scale = qMax(value.Scale(), 3);
    qint64 units = value.Rescaled(scale).Units();
    qint64 limit = 1;
    for (int i = 3; i < scale; ++i)
        limit *= 10;
    return qAbs(units) <= limit;
}

bool TArchiveRun::EndedBefore(TTable &appt, const QDate &cutoff)
{
    if (appt.FieldByName(QStringLiteral("REPEAT")).AsInteger() <= 0) {
        const QDate date = appt.FieldByName(QStringLiteral("DATE")).AsDate();
        return date.isValid() && date < cutoff;
    }
    const QDate end = appt.FieldByName(QStringLiteral("END_DATE")).AsDate();
    return end.isValid() && end < cutoff;
}

int TArchiveRun::ArchiveBills(TTable &invoice, TTable &tran, TTable &archiveInvoice,
                              TTable &archiveTran, const QDate &cutoff,
                              TMaintenanceProgress *progress)
{
    TBatchWrites batch(RequireDatabase(invoice));
    const QList<TBillMover::TBill> paid = PaidBills(invoice, tran, cutoff);
    TBillMover mover(invoice, tran, archiveInvoice, archiveTran);
    if (progress)
        progress->StartProgress(0, int(paid.size()));
    QList<TBillMover::TBill> chunk;
    qsizetype lines = 0;
    bool first = true;
    TChunkPace pace(ChunkMilliseconds, MaxChunkRows);
    const auto move = [&] {
        const TChunk moved = mover.Move(chunk);
        pace.Done(int(chunk.size() + lines), moved.Milliseconds);
        if (AfterChunk)
            AfterChunk(moved);
        if (progress)
            for (qsizetype i = 0; i < chunk.size(); ++i)
                progress->StepProgress();
        chunk.clear();
        lines = 0;
        first = false;
    };
    // A bill goes whole into a chunk; one with more lines than a chunk takes goes alone.
    const auto full = [&](const TBillMover::TBill &next) {
        if (chunk.isEmpty())
            return false;
        if (first)
            return chunk.size() >= ChunkRows || lines + next.Lines.size() > ChunkLines;
        return chunk.size() + lines + 1 + next.Lines.size() > pace.Rows();
    };
    for (const TBillMover::TBill &bill : paid) {
        if (full(bill))
            move();
        chunk << bill;
        lines += bill.Lines.size();
    }
    if (!chunk.isEmpty())
        move();
    return mover.Moved();
}

int TArchiveRun::PurgeAppointments(TTable &appt, const QDate &cutoff,
                                   TMaintenanceProgress *progress)
{
    TBatchWrites batch(RequireDatabase(appt));
    TChunks chunks(RequireDatabase(appt));
    int purged = 0;
    appt.Last();
    const qint64 last = appt.RecNo();
    if (progress)
        progress->StartProgress(0, int(qMax<qint64>(last, 0)));
    appt.First();
    while (!appt.Eof()) {
        if (progress)
            progress->StepProgress();
        const qint64 before = appt.RecNo();
        if (EndedBefore(appt, cutoff)) {
            chunks.Begin();
            appt.Delete();
            ++purged;
            chunks.Done();
        } else {
            appt.Next();
        }
        if (!appt.Eof() && appt.RecNo() == before)
            break;
    }
    chunks.Commit();
    return purged;
}
