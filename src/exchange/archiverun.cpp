#include "exchange/archiverun.h"

#include "billing/ledgerrules.h"
#include "data/engine/database.h"
#include "data/engine/decimal.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/maintenancerun.h"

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

    void Move(const QList<TBill> &bills)
    {
        if (bills.isEmpty())
            return;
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
            for (const auto &[table, recno] : m_taken) {
                try {
                    m_driver.UnlockRecord(table, recno);
                } catch (...) {
                    // A lock that cannot be let go dies with the connection.
                }
            }
        }
        TLocks(const TLocks &) = delete;
        TLocks &operator=(const TLocks &) = delete;
        bool Take(const QString &table, qint64 recno)
        {
            if (!m_driver.TryLockRecord(table, recno))
                return false;
            m_taken.append({table, recno});
            return true;
        }

    private:
        TSqlDriver &m_driver;
        QList<std::pair<QString, qint64>> m_taken;
    };

    // Takes each row's lock for the chunk; a row another workstation holds stops the run.
    void Lock(TTable &table, const QList<qint64> &recnos, TLocks &locks)
    {
        for (const qint64 recno : recnos) {
            if (locks.Take(table.SqlName(), recno))
                continue;
            const QString holder = m_db.Driver().LockHolder(table.SqlName(), recno);
            throw ERecordLocked(table.SqlName(), holder,
                                QStringLiteral("Record %1 of %2 is in use on another "
                                               "workstation%3")
                                    .arg(recno)
                                    .arg(table.SqlName(), holder.isEmpty()
                                                              ? QString()
                                                              : QStringLiteral(" (%1)").arg(holder)));
        }
    }

    // Copies the rows of source, read under their locks, into destination, field by name.
    void Copy(TTable &source, TTable &destination, const QList<qint64> &recnos,
              const QHash<qint64, QVariantList> &rows)
    {
        QList<int> from;
        for (const TFieldDef &def : destination.FieldDefs())
            from << source.FieldIndex(def.Name);
        for (const qint64 recno : recnos) {
            const auto row = rows.constFind(recno);
            if (row == rows.constEnd())
                throw EDatabaseError(QStringLiteral("Record %1 of %2 was deleted on another "
                                                    "workstation")
                                         .arg(recno)
                                         .arg(source.SqlName()));
            destination.Append();
            for (int i = 0; i < from.size(); ++i)
                if (from[i] >= 0 && from[i] < row->size())
                    destination.SetFieldValue(i, row->at(from[i]));
            destination.PostBatched();
        }
        destination.FlushBatch();
    }

    TTable &m_invoice;
    TTable &m_tran;
    TTable &m_archiveInvoice;
    TTable &m_archiveTran;
    TDatabase &m_db;
    int m_moved = 0;
};

} // namespace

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
    TBillMover mover(invoice, tran, archiveInvoice, archiveTran);
    invoice.Last();
    const qint64 last = invoice.RecNo();
    if (progress)
        progress->StartProgress(0, int(qMax<qint64>(last, 0)));
    QList<TBillMover::TBill> pending;
    for (invoice.First(); !invoice.Eof(); invoice.Next()) {
        if (progress)
            progress->StepProgress();
        const qint64 bill = invoice.FieldByName(QStringLiteral("INVOICE")).AsInteger();
        const QDate date = invoice.FieldByName(QStringLiteral("DATE")).AsDate();
        if (!IsZero(invoice.FieldByName(QStringLiteral("BALANCE")).Value()) || !date.isValid()
            || date >= cutoff)
            continue;
        tran.SetRange({bill}, {bill, QDate(9999, 12, 31)});
        TBillMover::TBill paid{invoice.RecNo(), {}};
        TDecimal total;
        QDate latest = cutoff.addDays(-1);
        // The range starts the cursor on the bill's first line.
        for (; !tran.Eof(); tran.Next()) {
            total = total + AsDecimal(tran.FieldByName(QStringLiteral("EXTENDED")).Value());
            const QDate lineDate = tran.FieldByName(QStringLiteral("DATE")).AsDate();
            if (lineDate.isValid() && lineDate > latest)
                latest = lineDate;
            paid.Lines << tran.RecNo();
        }
        if (latest >= cutoff || !IsZero(QVariant::fromValue(total)))
            continue;
        pending << paid;
        if (pending.size() >= ChunkRows)
            mover.Move(std::exchange(pending, {}));
    }
    mover.Move(pending);
    tran.CancelRange();
    return mover.Moved();
}

int TArchiveRun::PurgeAppointments(TTable &appt, const QDate &cutoff,
                                   TMaintenanceProgress *progress)
{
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
