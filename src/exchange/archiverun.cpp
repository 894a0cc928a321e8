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
    TChunks chunks(RequireDatabase(invoice));
    int moved = 0;
    invoice.Last();
    const qint64 last = invoice.RecNo();
    if (progress)
        progress->StartProgress(0, int(qMax<qint64>(last, 0)));
    invoice.First();
    while (!invoice.Eof()) {
        if (progress)
            progress->StepProgress();
        const qint64 bill = invoice.FieldByName(QStringLiteral("INVOICE")).AsInteger();
        const QDate date = invoice.FieldByName(QStringLiteral("DATE")).AsDate();
        if (!IsZero(invoice.FieldByName(QStringLiteral("BALANCE")).Value()) || !date.isValid()
            || date >= cutoff) {
            invoice.Next();
            continue;
        }
        tran.SetRange({bill}, {bill, QDate(9999, 12, 31)});
        TDecimal total;
        QDate latest = cutoff.addDays(-1);
        for (tran.First(); !tran.Eof(); tran.Next()) {
            total = total + AsDecimal(tran.FieldByName(QStringLiteral("EXTENDED")).Value());
            const QDate lineDate = tran.FieldByName(QStringLiteral("DATE")).AsDate();
            if (lineDate.isValid() && lineDate > latest)
                latest = lineDate;
        }
        if (latest >= cutoff || !IsZero(QVariant::fromValue(total))) {
            invoice.Next();
            continue;
        }
        // The bill and all its lines go in one transaction: either all of it is archived
        // or, after an error, all of it is still in place.
        chunks.Begin();
        for (tran.First(); !tran.Eof();) {
            archiveTran.Append();
            CopyMatchingFields(archiveTran, tran);
            archiveTran.Post();
            tran.Delete();
        }
        archiveInvoice.Append();
        CopyMatchingFields(archiveInvoice, invoice);
        archiveInvoice.Post();
        const qint64 archived = invoice.RecNo();
        invoice.Next();
        const bool wasLast = invoice.Eof();
        const qint64 next = invoice.RecNo();
        invoice.GotoRecord(archived);
        if (BeforeBillDelete)
            BeforeBillDelete(invoice);
        invoice.Delete();
        ++moved;
        chunks.Done();
        if (wasLast)
            break;
        invoice.GotoRecord(next);
    }
    chunks.Commit();
    tran.CancelRange();
    return moved;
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
