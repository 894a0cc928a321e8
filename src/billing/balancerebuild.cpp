#include "billing/balancerebuild.h"

#include "billing/batchprogress.h"
#include "billing/billnumbering.h"
#include "billing/ledgerrules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/ledgerlinetypes.h"
#include "data/patientbalances.h"
#include "data/tableservices.h"

#include <memory>

namespace {

const TMoney TaxThreshold = TMoney::FromUnits(10); // 0.001

TField Field(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name));
}

TMoney MoneyOf(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<TDecimal>())
        return TMoney::FromDecimal(value.value<TDecimal>());
    if (!value.isValid() || value.isNull())
        return TMoney();
    return TMoney::FromDecimal(TDecimal::FromInteger(value.toLongLong()));
}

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
    auto cursor = std::make_unique<TTable>(shared.Database());
    CloneTableSettings(*cursor, shared);
    cursor->SetIndexName(tag);
    cursor->Open();
    return cursor;
}

// Stored rows of a cursor's table read in record order, a chunk at a time, each given to
// visit with an accessor by field name.
class TRowReader
{
public:
    explicit TRowReader(TTable &cursor) : m_cursor(cursor)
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

    void ForEach(const QList<qint64> &recnos,
                 const std::function<void(qint64, const QVariantList &)> &visit)
    {
        constexpr int ReadChunk = 2000;
        for (int start = 0; start < recnos.size(); start += ReadChunk) {
            const QList<qint64> chunk = recnos.mid(start, ReadChunk);
            const QHash<qint64, QVariantList> rows = m_cursor.ReadRecords(chunk);
            for (qint64 recno : chunk) {
                const auto row = rows.constFind(recno);
                if (row != rows.cend())
                    visit(recno, *row);
            }
        }
    }

private:
    TTable &m_cursor;
    QHash<QString, int> m_index;
};

// Runs write over items in transactions of TBalanceRebuild::Chunk items each.
template<typename T>
void WriteInChunks(TDatabase &db, const QList<T> &items, const std::function<void(const T &)> &write,
                   const std::function<void(int)> &step)
{
    for (int start = 0; start < items.size(); start += TBalanceRebuild::Chunk) {
        const int end = std::min<int>(start + TBalanceRebuild::Chunk, int(items.size()));
        TTransaction transaction(db);
        for (int i = start; i < end; ++i)
            write(items[i]);
        transaction.Commit();
        step(end);
    }
}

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
        Restore();
    } catch (const EDatabaseError &) {
        // A table that cannot be opened again is opened by its next user.
    }
}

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
    if (!firm.Active())
        firm.Open();
    return int(Field(firm, "DS_SYNC_ID").AsInteger());
}

bool TBalanceRebuild::Rebuild()
{
    if (!RepairDuplicates())
        return false;
    Start(m_files.Tran->TableName(), QStringLiteral("Processing transaction detail"), 0);
    TLedgerTotals totals = ComputeLedgerTotals(*m_files.Tran, true, [this](int done, int total) {
        if (m_progress && done <= 2000)
            m_progress->StartStep(m_files.Tran->TableName(),
                                  QStringLiteral("Processing transaction detail"), total);
        Step(done);
    });
    WriteTotals(totals);
    return true;
}

bool TBalanceRebuild::RepairDuplicates()
{
    TDatabase &db = *m_files.Invoice->Database();
    auto bills = OwnCursor(*m_files.Invoice, QStringLiteral("INVOICE"));
    struct TBill
    {
        qint64 Recno;
        qint64 Number;
        QString Patient;
    };
    QList<TBill> order;
    const QList<qint64> recnos = bills->OrderedRecordNumbers();
    Start(m_files.Invoice->TableName(), QStringLiteral("Checking for duplicate billings"),
          int(recnos.size()));
    TRowReader reader(*bills);
    reader.ForEach(recnos, [&](qint64 recno, const QVariantList &row) {
        order.append({recno, IntegerOf(reader.Value(row, "INVOICE")),
                      reader.Text(row, "PATIENT")});
    });

    auto lines = OwnCursor(*m_files.Tran, QStringLiteral("INVOICE"));
    auto locks = OwnCursor(*m_files.MultiUserLocks);
    TBillNumberLock numberLock(*locks);
    const TBill *keeper = nullptr;
    for (int i = 0; i < order.size(); ++i) {
        const TBill &bill = order[i];
        if (!keeper || keeper->Number != bill.Number) {
            keeper = &bill;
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
        if (!numberLock.Lock()) {
            m_numberLockRefusal = numberLock.Refusal();
            return false;
        }
        try {
            const std::optional<qint64> next = NextBillNumber(*bills, Station());
            if (!next)
                throw EDatabaseError(
                    QStringLiteral("No bill number is available for station %1.").arg(Station()));
            TTransaction transaction(db);
            if (bills->GotoRecord(bill.Recno)) {
                bills->Edit();
                Field(*bills, "INVOICE").SetAsInteger(*next);
                bills->Post();
            }
            // Exactly this patient's lines go with the bill; each moved line leaves the range.
            lines->SetRange({bill.Number}, {bill.Number});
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
            CancelEdits({bills.get(), lines.get()});
            numberLock.Unlock();
            throw;
        }
        numberLock.Unlock();
        Step(i + 1);
    }
    Step(int(order.size()));
    return true;
}

void TBalanceRebuild::WriteTotals(TLedgerTotals &totals)
{
    TDatabase &db = *m_files.Invoice->Database();
    auto bills = OwnCursor(*m_files.Invoice);
    auto lines = OwnCursor(*m_files.Tran);
    TRowReader billReader(*bills);
    TRowReader lineReader(*lines);

    // The stored tax lines, to tell a bill whose one tax line is right already.
    struct TTaxLine
    {
        TMoney Amount;
        TMoney Extended;
        QDate Date;
    };
    QHash<qint64, TTaxLine> taxLines;
    lineReader.ForEach(totals.TaxLines.values(), [&](qint64 recno, const QVariantList &row) {
        taxLines.insert(recno, {lineReader.Money(row, "AMOUNT"), lineReader.Money(row, "EXTENDED"),
                                lineReader.Value(row, "DATE").toDate()});
    });

    // Every bill as the lines make it. The tax of each goes into its patient's and family's
    // charges (through its new tax line) before any account is written.
    struct TBillWrite
    {
        qint64 Recno = 0; // 0: a bill made for lines whose bill is missing
        qint64 Number = 0;
        TLedgerBillTotals Totals;
        TMoney Tax;
        QDate Date;
        QString Patient, Client, ClientType;
        bool Changed = false;
    };
    QList<TBillWrite> billWrites;
    QSet<qint64> stored;
    TTable &firm = *m_files.Firm;
    if (!firm.Active())
        firm.Open();
    const TDecimal firmRate = Field(firm, "TAX_RATE").AsDecimal();
    // A tax line is classed as its post would class it: by the code "TAX" when there is one.
    QString taxCodeType;
    {
        auto codes = OwnCursor(*m_files.Code, QStringLiteral("CODE"));
        if (codes->FindKey({QStringLiteral("TAX")}))
            taxCodeType = Field(*codes, "CODE_TYPE").AsString().trimmed().toUpper();
    }
    const auto taxType = [&](TMoney tax) {
        if (!taxCodeType.isEmpty())
            return taxCodeType;
        return UncodedLineType(tax);
    };
    const auto taxLineValues = [&](const TBillWrite &bill) {
        QVariantList values(lines->FieldCount());
        const auto set = [&](const char *name, const QVariant &value) {
            const int i = lines->FieldIndex(QLatin1String(name));
            if (i >= 0)
                values[i] = value;
        };
        set("INVOICE", bill.Number);
        set("PATIENT", bill.Patient);
        set("CLIENT", bill.Client);
        set("CLIENTTYPE", bill.ClientType);
        set("DATE", bill.Date);
        set("CODE", QStringLiteral("TAX"));
        set("TAXFLAG", QStringLiteral("Y"));
        set("CODE_TYPE", taxType(bill.Tax));
        set("EXTENDED", QVariant::fromValue(bill.Tax.ToDecimal(2)));
        return values;
    };
    const auto plan = [&](TBillWrite bill, const TDecimal &rate, bool totalsRight) {
        bill.Tax = MoneyPercent(bill.Totals.Taxable, rate);
        const QList<qint64> oldTax = totals.TaxLines.values(bill.Number);
        const bool wantsTaxLine = Abs(bill.Tax) > TaxThreshold;
        bool taxLinesRight = oldTax.size() == (wantsTaxLine ? 1 : 0);
        if (taxLinesRight && wantsTaxLine) {
            const TTaxLine old = taxLines.value(oldTax.first());
            taxLinesRight = old.Amount == bill.Tax && old.Extended == bill.Tax
                            && old.Date == bill.Date;
        }
        bill.Changed = !totalsRight || !taxLinesRight;
        if (wantsTaxLine)
            totals.AddLine(lines->FieldDefs(), taxLineValues(bill));
        billWrites.append(bill);
    };

    billReader.ForEach(bills->OrderedRecordNumbers(), [&](qint64 recno, const QVariantList &row) {
        TBillWrite bill;
        bill.Recno = recno;
        bill.Number = IntegerOf(billReader.Value(row, "INVOICE"));
        bill.Totals = totals.Bills.value(bill.Number);
        bill.Date = billReader.Value(row, "DATE").toDate();
        bill.Patient = billReader.Text(row, "PATIENT");
        bill.Client = billReader.Text(row, "CLIENT");
        bill.ClientType = billReader.Text(row, "CLIENTTYPE");
        stored.insert(bill.Number);
        const QVariant rate = billReader.Value(row, "TAX_RATE");
        const TDecimal taxRate = rate.userType() == qMetaTypeId<TDecimal>() ? rate.value<TDecimal>()
                                                                            : TDecimal();
        const TMoney tax = MoneyPercent(bill.Totals.Taxable, taxRate);
        const bool right = billReader.Money(row, "CHARGES") == bill.Totals.Charges
                           && billReader.Money(row, "PAYMENTS") == bill.Totals.Payments
                           && billReader.Money(row, "TAXABLE") == bill.Totals.Taxable
                           && billReader.Money(row, "TAX") == tax
                           && billReader.Money(row, "BALANCE")
                                  == (bill.Totals.Charges + tax + bill.Totals.Payments)
                                         .RoundedToCents();
        plan(bill, taxRate, right);
    });
    for (auto it = totals.Bills.cbegin(); it != totals.Bills.cend(); ++it) {
        if (stored.contains(it.key()))
            continue;
        TBillWrite bill;
        bill.Number = it.key();
        bill.Totals = it.value();
        bill.Date = it->Date;
        bill.Patient = it->Patient;
        bill.Client = it->Client;
        bill.ClientType = it->ClientType;
        plan(bill, firmRate, false);
    }

    QList<TBillWrite> changedBills;
    for (const TBillWrite &bill : billWrites)
        if (bill.Changed)
            changedBills.append(bill);
    Start(m_files.Invoice->TableName(), QStringLiteral("Processing invoice totals"),
          int(changedBills.size()));
    auto patientNames = OwnCursor(*m_files.Patient, QStringLiteral("CODE"));
    try {
        WriteInChunks<TBillWrite>(db, changedBills, [&](const TBillWrite &bill) {
            if (bill.Recno > 0) {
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
            UpdateInvoiceStatus(*bills);
            bills->Post();
            for (qint64 recno : totals.TaxLines.values(bill.Number))
                if (lines->GotoRecord(recno))
                    lines->Delete();
            if (Abs(bill.Tax) <= TaxThreshold)
                return;
            lines->Append();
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
            const QString named = bill.Client.isEmpty() ? bill.Patient : bill.Client;
            if (!named.isEmpty() && patientNames->FindKey({named}))
                Field(*lines, "NAME").SetAsString(PatientLineName(*patientNames));
            lines->Post();
        }, [this](int done) { Step(done); });
        m_written += int(changedBills.size());
    } catch (...) {
        CancelEdits({bills.get(), lines.get()});
        throw;
    }

    // Patients, then guarantors: whole rows replaced where the lines say otherwise.
    const auto writeAccounts = [&](TTable &shared, bool patients, const QString &text) {
        auto rows = OwnCursor(shared);
        TRowReader reader(*rows);
        QList<qint64> changed;
        const QMap<QString, TLedgerAccountTotals> &sums = patients ? totals.Patients
                                                                   : totals.Contacts;
        reader.ForEach(rows->OrderedRecordNumbers(), [&](qint64 recno, const QVariantList &row) {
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
        });
        Start(shared.TableName(), text, int(changed.size()));
        try {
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
                    const QDate first = Field(*rows, "FIRST_DATE").AsDate();
                    if (sum.FirstDate.isValid() && (!first.isValid() || first > sum.FirstDate))
                        date("FIRST_DATE", sum.FirstDate);
                    const QDate phys = Field(*rows, "LAST_PHYS").AsDate();
                    if (sum.LastPhys.isValid() && (!phys.isValid() || phys < sum.LastPhys))
                        date("LAST_PHYS", sum.LastPhys);
                }
                UpdatePatientBalances(*rows);
                rows->Post();
            }, [this](int done) { Step(done); });
            m_written += int(changed.size());
        } catch (...) {
            CancelEdits({rows.get()});
            throw;
        }
    };
    writeAccounts(*m_files.Patient, true, QStringLiteral("Resetting patient balances"));
    writeAccounts(*m_files.Contact, false, QStringLiteral("Resetting guarantor balances"));
}
