/*
 * Recomputes stored ledger totals from the transaction lines: first each bill's amounts and tax
 * line, then the patients' and the guarantors' accounts. Run takes Contact, Patient and Invoice
 * exclusively, renumbers or deletes bills that share a number, writes the totals, and gives the
 * tables back. The order matters, because totals are gathered by bill number and the account sums
 * read the tax lines that the bill step has just put right. Each walk reads a window of rows,
 * compares them with fresh sums and writes only rows that differ, in short transactions. Record
 * numbers of tax lines that belong to no bill pass from the bill step to the account steps.
 */
#include "billing/balancerebuild.h"

#include "billing/batchprogress.h"
#include "billing/billnumbering.h"
#include "billing/ledgerrules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/ledgercodes.h"
#include "data/ledgerlinetypes.h"
#include "data/patientbalances.h"
#include "data/tableservices.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// Tax must exceed this in size, either sign, before a bill gets a tax line: 0.0010 gives none,
// 0.0011 gives one.
const TMoney TaxThreshold = TMoney::FromUnits(10); // 0.001

TField Field(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name));
}

// Null and missing values count as zero, so an empty amount field compares equal to a computed
// zero. A value that is not a TDecimal is read as whole currency units: an integer 12 becomes 12,
// not 12 of the smallest units.
TMoney MoneyOf(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<TDecimal>())
        return TMoney::FromDecimal(value.value<TDecimal>());
    if (!value.isValid() || value.isNull())
        return TMoney();
    return TMoney::FromDecimal(TDecimal::FromInteger(value.toLongLong()));
}

// A null value gives 0, so rows without a bill number all fall together under number 0.
qint64 IntegerOf(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<TDecimal>())
        return value.value<TDecimal>().ToInteger();
    return value.toLongLong();
}

TMoney Abs(TMoney amount)
{
    return amount < TMoney() ? -amount : amount;
}

// A cursor of the run's own over a data-module table, on the same connection (so the
// exclusive opens of the run do not refuse it) and without the module's rules.
std::unique_ptr<TTable> OwnCursor(TTable &shared, const QString &tag = {})
{
    // The settings and the index must be in place before Open. The caller owns the cursor, and its
    // position, range and edits are independent of the shared table's.
    auto cursor = std::make_unique<TTable>(shared.Database());
    CloneTableSettings(*cursor, shared);
    cursor->SetIndexName(tag);
    cursor->Open();
    return cursor;
}

// Field values of a table's stored rows by field name.
class TRowReader
{
public:
    // Names are stored in capitals but looked up exactly as given, so callers must pass them in
    // capitals. A name that is not found yields an invalid value, which Text turns into an empty
    // string and Money into zero.
    explicit TRowReader(TTable &cursor)
    {
        const TFieldDefs &defs = cursor.FieldDefs();
        for (int i = 0; i < defs.size(); ++i)
            m_index.insert(defs[i].Name.toUpper(), i);
    }

    QVariant Value(const QVariantList &row, const char *name) const
    {
        const int i = m_index.value(QLatin1String(name), -1);
        return i >= 0 && i < row.size() ? row[i] : QVariant();
    }
    QString Text(const QVariantList &row, const char *name) const
    {
        return Value(row, name).toString().trimmed();
    }
    TMoney Money(const QVariantList &row, const char *name) const
    {
        return MoneyOf(Value(row, name));
    }

private:
    QHash<QString, int> m_index;
};

using TStoredRow = std::pair<qint64, QVariantList>; // record number, field values

// The stored rows of a cursor in its order and range, read a window at a time: a walk of a
// whole table holds one window of it. Once a window comes back short the walk has ended and
// reads no more, so rows the run adds behind it are not met again.
class TRowStream
{
public:
    // The cursor is only referenced and must outlive the stream. Its index and range have to be
    // set before the first Peek, which does the first read.
    TRowStream(TTable &cursor, int window) : m_cursor(cursor), m_window(window) {}

    // The next row, left in place; null at the end.
    const TStoredRow *Peek()
    {
        // A loop rather than a single test, because a full window of keys can still leave no rows
        // when their records can no longer be read; the walk then goes on to the next window.
        while (m_at == m_rows.size()) {
            if (m_ended)
                return nullptr;
            Fill();
        }
        return &m_rows[m_at];
    }
    // Call this only after Peek has returned a row, since the end of the walk is not checked here.
    // The row is moved out of the buffer, so a pointer from an earlier Peek must not be used
    // afterwards.
    TStoredRow Take()
    {
        Peek();
        return std::move(m_rows[m_at++]);
    }

private:
    void Fill()
    {
        const QList<TKeysetEntry> entries = m_cursor.ReadKeyset(m_last, true, m_window);
        // With a window of 100, a table of 250 rows is read as 100, 100 and 50, and the short
        // third read ends the walk. With exactly 200 rows it takes a third, empty read to find the
        // end.
        m_ended = entries.size() < m_window;
        m_rows.clear();
        m_at = 0;
        if (entries.isEmpty())
            return;
        // The place to resume comes from the keys and not from the rows kept below, so a record
        // that drops out cannot make the walk repeat or stall.
        m_last = entries.last();
        QList<qint64> recnos;
        recnos.reserve(entries.size());
        for (const TKeysetEntry &entry : entries)
            recnos.append(entry.Recno);
        const QHash<qint64, QVariantList> rows = m_cursor.ReadRecords(recnos);
        // The hash has no order of its own, so the rows are put back in the order of the keys; a
        // record that was not returned is skipped.
        for (const qint64 recno : recnos) {
            const auto row = rows.constFind(recno);
            if (row != rows.cend())
                m_rows.append({recno, *row});
        }
    }

    TTable &m_cursor;
    int m_window;
    std::optional<TKeysetEntry> m_last;
    QList<TStoredRow> m_rows;
    qsizetype m_at = 0;
    bool m_ended = false;
};

// Runs write over items in transactions of TBalanceRebuild::Chunk items each.
template<typename T>
void WriteInChunks(TDatabase &db, const QList<T> &items,
                   const std::function<void(const T &)> &write)
{
    // With chunks of 100, 250 items make three transactions of 100, 100 and 50. When write throws,
    // the current chunk never reaches Commit while earlier chunks stay committed, so write must
    // leave each item complete by itself.
    for (int start = 0; start < items.size(); start += TBalanceRebuild::Chunk) {
        const int end = std::min<int>(start + TBalanceRebuild::Chunk, int(items.size()));
        TTransaction transaction(db);
        for (int i = start; i < end; ++i)
            write(items[i]);
        transaction.Commit();
    }
}

// Tables that are not in Edit or Insert are left alone, so this can be called from an error path
// without knowing which table was being changed.
void CancelEdits(std::initializer_list<TTable *> tables)
{
    for (TTable *table : tables)
        if (table->State() == TDataSetState::Edit || table->State() == TDataSetState::Insert)
            table->Cancel();
}

} // namespace

TBalanceRebuild::TBalanceRebuild(TFileForm &files, TRunProgress *progress)
    : m_files(files), m_progress(progress)
{
}

TBalanceRebuild::~TBalanceRebuild()
{
    try {
        // Usually there is nothing left to do, as Run restores the tables itself and Restore
        // empties its list. A destructor must not let an exception out, hence the catch.
        Restore();
    } catch (const EDatabaseError &) {
        // A table that cannot be opened again is opened by its next user.
    }
}

// The started callback runs once the tables are held and before any row is changed; it is not
// called when a table is refused. An EDatabaseError from the work becomes the report's message.
// Written is filled in after a failure too, because chunks committed before it remain in the
// tables.
TBalanceRebuildReport TBalanceRebuild::Run(const std::function<void()> &started)
{
    TBalanceRebuildReport report;
    if (!OpenExclusive(report.Message)) {
        report.Outcome = TBalanceRebuildReport::TablesHeld;
        return report;
    }
    try {
        if (started)
            started();
        if (!Rebuild()) {
            report.Outcome = TBalanceRebuildReport::NumberLocked;
            report.Message = m_numberLockRefusal;
        }
    } catch (const EDatabaseError &error) {
        Restore();
        report.Outcome = TBalanceRebuildReport::Failed;
        report.Message = QString::fromUtf8(error.what());
    }
    Restore();
    report.Written = m_written;
    return report;
}

bool TBalanceRebuild::OpenExclusive(QString &refusal)
{
    refusal.clear();
    for (TTable *table : {m_files.Contact, m_files.Patient, m_files.Invoice}) {
        // Noted before Close, which would lose whether the table was open, and before the
        // exclusive Open, so that Restore also covers the table whose opening fails.
        m_held.append({table, table->Active()});
        table->Close();
        table->SetExclusive(true);
        try {
            table->Open();
        } catch (const EDatabaseError &) {
            refusal = QStringLiteral("Could not open ") + TableCaption(*table)
                      + QStringLiteral(" exclusively.");
            Restore();
            return false;
        }
    }
    return true;
}

void TBalanceRebuild::Restore()
{
    // Tables come back in the reverse of the order they were taken. Each entry is removed before
    // its table is touched, so a second call finds an empty list and does nothing. Pending edits
    // are cancelled first, and the exclusive flag is cleared while the table is closed so that the
    // reopening is shared.
    while (!m_held.isEmpty()) {
        const TSavedTable saved = m_held.takeLast();
        CancelEdits({saved.Table});
        saved.Table->Close();
        saved.Table->SetExclusive(false);
        if (saved.WasOpen)
            saved.Table->Open();
    }
}

void TBalanceRebuild::Start(const QString &fileName, const QString &text, int total)
{
    // Progress is optional: without a progress object both Start and Step do nothing.
    if (m_progress)
        m_progress->StartStep(fileName, text, total);
}

void TBalanceRebuild::Step(int done)
{
    if (m_progress)
        m_progress->StepProgress(done);
}

int TBalanceRebuild::Station()
{
    TTable &firm = *m_files.Firm;
    // The firm table is opened on demand and stays open afterwards.
    if (!firm.Active())
        firm.Open();
    return int(Field(firm, "DS_SYNC_ID").AsInteger());
}

bool TBalanceRebuild::Rebuild()
{
    // Duplicates go first because lines are summed by bill number: two bills under one number
    // would each be given the lines of both. A false result means the number lock was refused, and
    // then no totals are written.
    if (!RepairDuplicates())
        return false;
    WriteTotals();
    return true;
}

// The walk is in bill number order, so bills sharing a number are neighbours and the first of them
// keeps it. Suppose number 500 is held by patients A, A and B: the second A is deleted, and B gets
// a new number and takes B's lines along. Returns false only when the number lock is refused;
// repairs committed before that stay.
bool TBalanceRebuild::RepairDuplicates()
{
    TDatabase &db = *m_files.Invoice->Database();
    auto bills = OwnCursor(*m_files.Invoice, QStringLiteral("INVOICE"));
    struct TBill
    {
        qint64 Recno = 0;
        qint64 Number = 0;
        QString Patient;
    };
    // The walk has a cursor of its own, apart from the one that deletes and renumbers, so those
    // changes do not move its position.
    auto order = OwnCursor(*m_files.Invoice, QStringLiteral("INVOICE"));
    bool exact = false;
    Start(m_files.Invoice->TableName(), QStringLiteral("Checking for duplicate billings"),
          order->QuickRecordCount(exact));
    TRowReader reader(*order);
    TRowStream stream(*order, ReadWindow);

    auto lines = OwnCursor(*m_files.Tran, QStringLiteral("INVOICE"));
    auto locks = OwnCursor(*m_files.MultiUserLocks);
    TBillNumberLock numberLock(*locks);
    std::optional<TBill> keeper;
    int seen = 0;
    while (stream.Peek()) {
        const auto [recno, row] = stream.Take();
        ++seen;
        const TBill bill{recno, IntegerOf(reader.Value(row, "INVOICE")),
                         reader.Text(row, "PATIENT")};
        if (!keeper || keeper->Number != bill.Number) {
            keeper = bill;
            continue;
        }
        if (bill.Patient == keeper->Patient) {
            // Its lines keep the number and count for the bill that keeps it.
            TTransaction transaction(db);
            if (bills->GotoRecord(bill.Recno))
                bills->Delete();
            transaction.Commit();
            continue;
        }
        // Held from before the new number is looked up until the renumbered bill is committed, so
        // that another holder of the lock cannot be given the same number in between.
        if (!numberLock.Lock()) {
            m_numberLockRefusal = numberLock.Refusal();
            return false;
        }
        try {
            // Looked up only under the lock. Having no number left is raised as an error inside
            // the try, so it passes through the same clean-up as a failed write and ends the run.
            const std::optional<qint64> next = NextBillNumber(*bills, Station());
            if (!next)
                throw EDatabaseError(
                    QStringLiteral("No bill number is available for station %1.").arg(Station()));
            // The bill and its lines change number in one transaction; otherwise a failure could
            // leave lines under a number their bill no longer has.
            TTransaction transaction(db);
            if (bills->GotoRecord(bill.Recno)) {
                bills->Edit();
                Field(*bills, "INVOICE").SetAsInteger(*next);
                bills->Post();
            }
            // Exactly this patient's lines go with the bill; each moved line leaves the range.
            lines->SetRange({bill.Number}, {bill.Number});
            // Posting a new number takes the line out of the range under the cursor, so each move
            // is followed by a fresh start from First. For lines of B, A, B, pass one moves the
            // first B, pass two skips A and moves the other B, and pass three moves nothing and
            // ends the loop.
            bool moved = true;
            while (moved) {
                moved = false;
                for (lines->First(); !lines->Eof(); lines->Next()) {
                    if (Field(*lines, "PATIENT").AsString().trimmed() != bill.Patient)
                        continue;
                    lines->Edit();
                    Field(*lines, "INVOICE").SetAsInteger(*next);
                    lines->Post();
                    moved = true;
                    break;
                }
            }
            lines->CancelRange();
            transaction.Commit();
        } catch (...) {
            // Half-made edits are dropped and the lock is released before the error goes on to
            // Run, which turns it into the report.
            CancelEdits({bills.get(), lines.get()});
            numberLock.Unlock();
            throw;
        }
        numberLock.Unlock();
        Step(seen);
    }
    Step(seen);
    return true;
}

// Bills must come first: that step replaces the tax lines the accounts add up and fills uncounted,
// which both account passes then leave out. The flag selects patients, then guarantors.
void TBalanceRebuild::WriteTotals()
{
    const QHash<QString, QPair<QString, QString>> codes = LedgerBillingCodes();
    QSet<qint64> uncounted;
    WriteBillTotals(codes, uncounted);
    WriteAccountTotals(codes, uncounted, true);
    WriteAccountTotals(codes, uncounted, false);
}

// Each pass takes a window of bills with their lines, sums the lines, plans the bills that differ
// and writes them. Bills are made for lines that have none, and a bill's old tax lines are
// replaced by at most one new line.
void TBalanceRebuild::WriteBillTotals(const TBillingCodes &codes, QSet<qint64> &uncounted)
{
    TDatabase &db = *m_files.Invoice->Database();
    auto bills = OwnCursor(*m_files.Invoice);
    auto lines = OwnCursor(*m_files.Tran);
    TRowReader billReader(*bills);
    TRowReader lineReader(*lines);
    TTable &firm = *m_files.Firm;
    if (!firm.Active())
        firm.Open();
    const TDecimal firmRate = Field(firm, "TAX_RATE").AsDecimal();
    // A tax line is classed as its post would class it: by the code "TAX" when there is one.
    QString taxCodeType;
    {
        auto codeTable = OwnCursor(*m_files.Code, QStringLiteral("CODE"));
        if (codeTable->FindKey({QStringLiteral("TAX")}))
            taxCodeType = Field(*codeTable, "CODE_TYPE").AsString().trimmed().toUpper();
    }
    // Without a type on the code "TAX", the type depends on the tax amount itself, so it has to be
    // worked out per bill.
    const auto taxType = [&](TMoney tax) {
        if (!taxCodeType.isEmpty())
            return taxCodeType;
        return UncodedLineType(tax);
    };

    // A stored tax line, to tell a bill whose one tax line is right already: right when a
    // line made anew would count as it does, in the bill and in its patient's accounts.
    struct TTaxLine
    {
        TMoney Amount;
        TMoney Extended;
        QDate Date;
        QString Patient, Client, ClientType, Code, CodeType;
    };
    // Every bill as the lines make it.
    struct TBillWrite
    {
        qint64 Recno = 0; // 0: a bill made for lines whose bill is missing
        qint64 Number = 0;
        TLedgerBillTotals Totals;
        // Filled in by plan, not by the code that builds the entry.
        TMoney Tax;
        QDate Date;
        QString Patient, Client, ClientType;
    };

    // Bills and lines walk the bill numbers side by side, a window of bills at a time with
    // the lines up to the last of their numbers: whatever a window writes lies behind both
    // walks.
    auto billOrder = OwnCursor(*m_files.Invoice, QStringLiteral("INVOICE"));
    auto lineOrder = OwnCursor(*m_files.Tran, QStringLiteral("INVOICE"));
    TRowStream billRows(*billOrder, ReadWindow);
    TRowStream lineRows(*lineOrder, ReadWindow);
    const auto number = [](const TRowReader &reader, const TStoredRow &row) {
        return IntegerOf(reader.Value(row.second, "INVOICE"));
    };
    bool exact = false;
    Start(m_files.Tran->TableName(), QStringLiteral("Processing transaction detail"),
          lineOrder->QuickRecordCount(exact));
    int linesRead = 0;
    auto patientNames = OwnCursor(*m_files.Patient, QStringLiteral("CODE"));
    for (;;) {
        QList<TStoredRow> window;
        while (window.size() < BillWindow && billRows.Peek())
            window.append(billRows.Take());
        // Bills of one number stay in one window (a duplicate the repair left).
        while (!window.isEmpty() && billRows.Peek()
               && number(billReader, *billRows.Peek()) == number(billReader, window.last()))
            window.append(billRows.Take());
        QList<TStoredRow> read;
        if (!window.isEmpty()) {
            const qint64 last = number(billReader, window.last());
            // Numbers that lie between two bills are taken along. With bills 10 and 12 and lines
            // for 10, 11 and 12, the lines of 11 are read here and lead to a new bill 11 further
            // down.
            while (lineRows.Peek() && number(lineReader, *lineRows.Peek()) <= last)
                read.append(lineRows.Take());
        } else {
            // Lines numbered past every bill: whole numbers, about a window of lines.
            while (read.size() < 4 * BillWindow && lineRows.Peek()) {
                // A number is never split between two passes, since its totals are built from one
                // pass alone; the read may therefore run past the limit to finish the last number.
                const qint64 next = number(lineReader, *lineRows.Peek());
                while (lineRows.Peek() && number(lineReader, *lineRows.Peek()) == next)
                    read.append(lineRows.Take());
            }
            if (read.isEmpty())
                break;
        }
        linesRead += int(read.size());
        // Record order: the order the lines were written, which decides between lines of
        // one day as a walk of the table would.
        std::sort(read.begin(), read.end(),
                  [](const TStoredRow &a, const TStoredRow &b) { return a.first < b.first; });
        // Fresh for each window, which works because all lines of a number are read in the same
        // window as its bill.
        TLedgerTotals totals;
        totals.Codes = codes;
        QHash<qint64, TTaxLine> taxLines;
        for (const auto &[recno, row] : read) {
            // Existing tax lines are kept out of the sums. The tax is worked out again from the
            // taxable amount, and counting the old line as well would put it into the charges.
            if (lineReader.Text(row, "TAXFLAG").toUpper() != u"Y") {
                totals.AddLine(lines->FieldDefs(), row);
                continue;
            }
            totals.TaxLines.insert(IntegerOf(lineReader.Value(row, "INVOICE")), recno);
            taxLines.insert(recno, {lineReader.Money(row, "AMOUNT"),
                                    lineReader.Money(row, "EXTENDED"),
                                    lineReader.Value(row, "DATE").toDate(),
                                    lineReader.Text(row, "PATIENT"),
                                    lineReader.Text(row, "CLIENT"),
                                    lineReader.Text(row, "CLIENTTYPE").toUpper(),
                                    lineReader.Text(row, "CODE"),
                                    lineReader.Text(row, "CODE_TYPE").toUpper()});
        }
        read.clear();

        QList<TBillWrite> changedBills;
        // Queues a bill when its stored totals or its tax lines are off. If the tax comes to 8.00,
        // there must be exactly one old line, of 8.00 and with matching date, patient, client and
        // code; two lines, or one of 7.50, queue the bill. If the tax is within the threshold, a
        // leftover tax line queues it.
        const auto plan = [&](TBillWrite bill, const TDecimal &rate, bool totalsRight) {
            bill.Tax = MoneyPercent(bill.Totals.Taxable, rate);
            const QList<qint64> oldTax = totals.TaxLines.values(bill.Number);
            const bool wantsTaxLine = Abs(bill.Tax) > TaxThreshold;
            bool taxLinesRight = oldTax.size() == (wantsTaxLine ? 1 : 0);
            if (taxLinesRight && wantsTaxLine) {
                const TTaxLine old = taxLines.value(oldTax.first());
                taxLinesRight = old.Amount == bill.Tax && old.Extended == bill.Tax
                                && old.Date == bill.Date && old.Patient == bill.Patient
                                && old.Client == bill.Client
                                && old.ClientType == bill.ClientType.toUpper()
                                && old.Code == u"TAX" && old.CodeType == taxType(bill.Tax);
            }
            if (!totalsRight || !taxLinesRight)
                changedBills.append(bill);
        };
        QSet<qint64> stored;
        for (const auto &[recno, row] : window) {
            TBillWrite bill;
            bill.Recno = recno;
            bill.Number = IntegerOf(billReader.Value(row, "INVOICE"));
            // A bill without lines gets empty totals here, so amounts still stored in it are reset
            // to zero.
            bill.Totals = totals.Bills.value(bill.Number);
            bill.Date = billReader.Value(row, "DATE").toDate();
            bill.Patient = billReader.Text(row, "PATIENT");
            bill.Client = billReader.Text(row, "CLIENT");
            bill.ClientType = billReader.Text(row, "CLIENTTYPE");
            stored.insert(bill.Number);
            // An existing bill is taxed at its own rate. When that field holds no decimal, an
            // empty TDecimal is used and not the firm's rate, which applies only to bills made by
            // this run.
            const QVariant rate = billReader.Value(row, "TAX_RATE");
            const TDecimal taxRate = rate.userType() == qMetaTypeId<TDecimal>()
                                         ? rate.value<TDecimal>()
                                         : TDecimal();
            const TMoney tax = MoneyPercent(bill.Totals.Taxable, taxRate);
            // Payments are added, not subtracted, so they must carry a negative sign to lower the
            // balance: charges of 100.00, tax of 8.00 and payments of -50.00 give 58.00. The
            // balance is compared after rounding to cents.
            const bool right = billReader.Money(row, "CHARGES") == bill.Totals.Charges
                               && billReader.Money(row, "PAYMENTS") == bill.Totals.Payments
                               && billReader.Money(row, "TAXABLE") == bill.Totals.Taxable
                               && billReader.Money(row, "TAX") == tax
                               && billReader.Money(row, "BALANCE")
                                      == (bill.Totals.Charges + tax + bill.Totals.Payments)
                                             .RoundedToCents();
            plan(bill, taxRate, right);
        }
        window.clear();
        for (auto it = totals.Bills.cbegin(); it != totals.Bills.cend(); ++it) {
            if (stored.contains(it.key()))
                continue;
            // Recno stays 0, which tells the write step to append. There is no stored row to
            // compare with, so the totals are passed as wrong and the bill is written in every
            // case.
            TBillWrite bill;
            bill.Number = it.key();
            bill.Totals = it.value();
            bill.Date = it->Date;
            bill.Patient = it->Patient;
            bill.Client = it->Client;
            bill.ClientType = it->ClientType;
            plan(bill, firmRate, false);
        }
        // Tax lines of a number with neither a bill nor another line are left as they are,
        // and count in no account.
        for (auto it = totals.TaxLines.cbegin(); it != totals.TaxLines.cend(); ++it)
            if (!stored.contains(it.key()) && !totals.Bills.contains(it.key()))
                uncounted.insert(it.value());

        try {
            WriteInChunks<TBillWrite>(db, changedBills, [&](const TBillWrite &bill) {
                if (bill.Recno > 0) {
                    // When the bill's row cannot be reached, its tax lines are left untouched as
                    // well.
                    if (!bills->GotoRecord(bill.Recno))
                        return;
                    bills->Edit();
                } else {
                    bills->Append();
                    Field(*bills, "INVOICE").SetAsInteger(bill.Number);
                    Field(*bills, "CLIENT").SetAsString(bill.Client);
                    Field(*bills, "DATE").SetAsDate(bill.Date);
                    Field(*bills, "PATIENT").SetAsString(bill.Patient);
                    Field(*bills, "CLIENTTYPE").SetAsString(bill.ClientType);
                    Field(*bills, "EMPLOYEE").SetAsString(bill.Totals.Employee);
                    Field(*bills, "TAX_RATE").SetAsDecimal(firmRate);
                }
                Field(*bills, "CHARGES").SetAsMoney(bill.Totals.Charges);
                Field(*bills, "PAYMENTS").SetAsMoney(bill.Totals.Payments);
                Field(*bills, "TAXABLE").SetAsMoney(bill.Totals.Taxable);
                Field(*bills, "TAX").SetAsMoney(bill.Tax);
                // Called after the amounts are in the row and before Post, because nothing here
                // sets BALANCE directly.
                UpdateInvoiceStatus(*bills);
                bills->Post();
                // All old tax lines of the number go, however many there are, before at most one
                // is added. This shares the bill's transaction, so the bill's tax and its line
                // change together.
                for (qint64 recno : totals.TaxLines.values(bill.Number))
                    if (lines->GotoRecord(recno))
                        lines->Delete();
                if (Abs(bill.Tax) <= TaxThreshold)
                    return;
                lines->Append();
                // These fields must agree with what plan compares. If one were written
                // differently, the line would look wrong on the next run and the bill would be
                // rewritten each time.
                Field(*lines, "CLIENT").SetAsString(bill.Client);
                Field(*lines, "CLIENTTYPE").SetAsString(bill.ClientType);
                Field(*lines, "INVOICE").SetAsInteger(bill.Number);
                Field(*lines, "PATIENT").SetAsString(bill.Patient);
                Field(*lines, "DATE").SetAsDate(bill.Date);
                Field(*lines, "USER_DATE").SetAsDate(bill.Date);
                Field(*lines, "AMOUNT").SetAsMoney(bill.Tax);
                Field(*lines, "EXTENDED").SetAsMoney(bill.Tax);
                Field(*lines, "UNITS").SetAsDecimal(TDecimal::FromInteger(1));
                Field(*lines, "INVENTORY").SetAsDecimal(TDecimal::FromInteger(1));
                Field(*lines, "CODE").SetAsString(QStringLiteral("TAX"));
                Field(*lines, "TAXFLAG").SetAsString(QStringLiteral("Y"));
                Field(*lines, "CODE_TYPE").SetAsString(taxType(bill.Tax));
                // The name is looked up by the client, or by the patient when the bill has no
                // client; NAME is not set when no patient row has that code.
                const QString named = bill.Client.isEmpty() ? bill.Patient : bill.Client;
                if (!named.isEmpty() && patientNames->FindKey({named}))
                    Field(*lines, "NAME").SetAsString(PatientLineName(*patientNames));
                lines->Post();
            });
            // Added only after all chunks of the window are committed.
            m_written += int(changedBills.size());
        } catch (...) {
            CancelEdits({bills.get(), lines.get()});
            throw;
        }
        Step(linesRead);
    }
}

// For each window of accounts, the lines within its span of codes are read and summed, and rows
// that differ are rewritten. Guarantor rows get the family amounts only; patient rows also get
// their own charges, payments and dates.
void TBalanceRebuild::WriteAccountTotals(const TBillingCodes &codes,
                                         const QSet<qint64> &uncounted, bool patients)
{
    TDatabase &db = *m_files.Invoice->Database();
    TTable &shared = patients ? *m_files.Patient : *m_files.Contact;
    // One cursor writes and the other walks, so edits do not shift the walk. Both are over the
    // same table, which is why a reader built on one can read rows fetched through the other.
    auto rows = OwnCursor(shared);
    auto order = OwnCursor(shared, QStringLiteral("CODE"));
    TRowReader reader(*rows);
    TRowStream accounts(*order, AccountWindow);
    // The lines of a range of codes: a patient's own by the patient, a family's by its
    // head (the client, or the patient where the client is neither a patient nor a
    // guarantor).
    auto byPatient = OwnCursor(*m_files.Tran, QStringLiteral("PATIENT"));
    auto byClient = OwnCursor(*m_files.Tran, QStringLiteral("CLIENT3"));
    bool exact = false;
    Start(shared.TableName(),
          patients ? QStringLiteral("Resetting patient balances")
                   : QStringLiteral("Resetting guarantor balances"),
          order->QuickRecordCount(exact));
    int done = 0;
    while (accounts.Peek()) {
        QList<TStoredRow> window;
        QString low, high;
        // The lowest and highest codes are found by comparing, not taken from the first and last
        // row, so the result does not depend on the index sorting codes the way strings compare.
        while (window.size() < AccountWindow && accounts.Peek()) {
            window.append(accounts.Take());
            const QString code = reader.Text(window.last().second, "CODE");
            if (window.size() == 1 || code < low)
                low = code;
            if (window.size() == 1 || code > high)
                high = code;
        }
        // Each line once, in record order (the order they were written, which decides
        // between payments of one day).
        QMap<qint64, QVariantList> found;
        // The range runs from low to high inclusive and may bring in lines of codes that have no
        // account in the window. Their sums are built but never looked up.
        const auto readRange = [&](TTable &cursor) {
            cursor.SetRange({low}, {high});
            TRowStream range(cursor, ReadWindow);
            while (range.Peek()) {
                TStoredRow line = range.Take();
                if (!uncounted.contains(line.first))
                    found.insert(line.first, std::move(line.second));
            }
        };
        // A line reached through both cursors is stored once, as the map is keyed by record
        // number; without that a patient's own line would count twice.
        if (patients)
            readRange(*byPatient);
        readRange(*byClient);
        TLedgerTotals totals;
        totals.Codes = codes;
        for (auto it = found.cbegin(); it != found.cend(); ++it)
            totals.AddLine(byPatient->FieldDefs(), it.value());
        found.clear();
        const QMap<QString, TLedgerAccountTotals> &sums = patients ? totals.Patients
                                                                   : totals.Contacts;
        QList<qint64> changed;
        for (const auto &[recno, row] : window) {
            // An account without lines yields an empty sum, so old amounts in its row are found
            // wrong and reset.
            const TLedgerAccountTotals sum = sums.value(reader.Text(row, "CODE"));
            bool right = reader.Money(row, "FAMILY_FEE") == sum.FamilyFee
                         && reader.Money(row, "FAMILY_PAY") == sum.FamilyPay
                         && reader.Money(row, "FAMILY_BAL")
                                == ComputePatientBalances({}, {}, sum.FamilyFee, sum.FamilyPay)
                                       .FamilyBalance;
            if (patients) {
                const QVariant lastPmt = reader.Value(row, "LAST_PMT");
                const QDate first = reader.Value(row, "FIRST_DATE").toDate();
                const QDate phys = reader.Value(row, "LAST_PHYS").toDate();
                // An empty LAST_PMT is told apart from a payment of zero: it is right only when
                // the lines hold no payment at all. FIRST_DATE and LAST_PHYS are wrong only if
                // missing, or if the lines reach further back or further forward; a stored first
                // date a month before the oldest line is kept.
                right = right && reader.Money(row, "CHARGES") == sum.Charges
                        && reader.Money(row, "PAYMENTS") == sum.Payments
                        && reader.Money(row, "BALANCE")
                               == ComputePatientBalances(sum.Charges, sum.Payments, {}, {}).Balance
                        && reader.Value(row, "LAST_DATE").toDate() == sum.LastDate
                        && reader.Value(row, "LAST_PDATE").toDate() == sum.LastPayDate
                        && (lastPmt.isNull() || !lastPmt.isValid()) == !sum.LastPayment
                        && (!sum.LastPayment || MoneyOf(lastPmt) == *sum.LastPayment)
                        && !(sum.FirstDate.isValid() && (!first.isValid() || first > sum.FirstDate))
                        && !(sum.LastPhys.isValid() && (!phys.isValid() || phys < sum.LastPhys));
            }
            if (!right)
                changed.append(recno);
        }
        done += int(window.size());
        window.clear();
        try {
            // The sum is looked up again by the code in the row being edited, trimmed as in the
            // comparison so that both find the same entry.
            WriteInChunks<qint64>(db, changed, [&](const qint64 &recno) {
                if (!rows->GotoRecord(recno))
                    return;
                rows->Edit();
                const TLedgerAccountTotals sum = sums.value(Field(*rows, "CODE").AsString().trimmed());
                Field(*rows, "FAMILY_FEE").SetAsMoney(sum.FamilyFee);
                Field(*rows, "FAMILY_PAY").SetAsMoney(sum.FamilyPay);
                if (patients) {
                    Field(*rows, "CHARGES").SetAsMoney(sum.Charges);
                    Field(*rows, "PAYMENTS").SetAsMoney(sum.Payments);
                    // An invalid date clears the field, so a patient whose lines are gone does not
                    // keep an old last date.
                    const auto date = [&](const char *name, const QDate &value) {
                        if (value.isValid())
                            Field(*rows, name).SetAsDate(value);
                        else
                            Field(*rows, name).Clear();
                    };
                    date("LAST_DATE", sum.LastDate);
                    date("LAST_PDATE", sum.LastPayDate);
                    if (sum.LastPayment)
                        Field(*rows, "LAST_PMT").SetAsMoney(*sum.LastPayment);
                    else
                        Field(*rows, "LAST_PMT").Clear();
                    // These two tests must stay the same as in the comparison above. They only
                    // widen the stored span and never clear it, unlike LAST_DATE and LAST_PDATE.
                    const QDate first = Field(*rows, "FIRST_DATE").AsDate();
                    if (sum.FirstDate.isValid() && (!first.isValid() || first > sum.FirstDate))
                        date("FIRST_DATE", sum.FirstDate);
                    const QDate phys = Field(*rows, "LAST_PHYS").AsDate();
                    if (sum.LastPhys.isValid() && (!phys.isValid() || phys < sum.LastPhys))
                        date("LAST_PHYS", sum.LastPhys);
                }
                // Has to follow the amounts and precede Post, since BALANCE and FAMILY_BAL are not
                // set here, yet the comparison checks them.
                UpdatePatientBalances(*rows);
                rows->Post();
            });
            m_written += int(changed.size());
        } catch (...) {
            // Leaves the cursor out of edit state before the error goes on to Run; windows already
            // written remain.
            CancelEdits({rows.get()});
            throw;
        }
        Step(done);
    }
}
