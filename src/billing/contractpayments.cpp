/*
 * Bills one contract instalment for each selected patient who is due, each on a new bill.
 * StartChargeRun checks the code and supplies the writer, whose patient loop calls back here with
 * the patients table on the current record. For each patient the number lock is taken, a number
 * chosen, the bill and contract fields written, and the lock released. A refused lock ends the
 * run, and bills written before it stay.
 */
#include "billing/contractpayments.h"

#include "billing/batchprogress.h"
#include "billing/billnumbering.h"
#include "billing/ledgerrules.h"
#include "data/datasetrules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "framework/dateroutines.h"

namespace {

TField Field(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name));
}

// Trimmed, so a field holding only spaces counts as empty in the provider test below.
QString Text(TTable &table, const char *name)
{
    return Field(table, name).AsString().trimmed();
}

} // namespace

TContractPayments::TResult TContractPayments::Run(const TContractInput &input,
                                                  TRunProgress *progress)
{
    m_billed = 0;
    m_numberLockRefusal.clear();
    std::unique_ptr<TRunChargeWriter> writer;
    // A refusal comes back as a result and ends the run here; the writer may be used only past
    // this point.
    if (const auto refused = StartChargeRun<TResult>(m_files, input.Code,
                                                     QStringLiteral("INVOICE"), writer))
        return *refused;
    TTable &bills = writer->Bills();
    TTable &patients = writer->Patients();
    auto locks = RunCursor(*m_files.MultiUserLocks, {});
    TBillNumberLock numberLock(*locks);

    TTable &firm = *m_files.Firm;
    if (!firm.Active())
        firm.Open();
    const int station = int(Field(firm, "DS_SYNC_ID").AsInteger());
    // Stands in for a patient without a provider; it stays empty when there are no employees.
    QString firstEmployee;
    {
        auto employees = RunCursor(*m_files.Employee, {});
        employees->First();
        if (!employees->Eof())
            firstEmployee = Text(*employees, "EMPLOYEE");
    }

    // Fixed once before the loop, so all bills of a run carry the same date even if it passes
    // midnight.
    const QDate effective = input.Effective.isValid() ? input.Effective : Today();
    TResult result = TResult::Done;
    writer->ForEachPatient(input.Selection, progress, [&] {
        const QDate last = Field(patients, "CONT_LDATE").AsDate();
        // A patient never charged has no valid date and goes on to be billed, as does one last
        // charged on the limit date itself. Returning true moves on to the next patient.
        if (last.isValid() && input.LastChargeBefore < last)
            return true;
        const TMoney unbilled = Field(patients, "CONT_BAL").AsMoney();
        if (unbilled < TMoney::FromUnits(10))
            return true;
        const TMoney instalment = Field(patients, "CONT_PMT").AsMoney();
        // The last instalment is cut to what remains: with CONT_AMT 500, CONT_BILL 440, CONT_BAL
        // 60 and CONT_PMT 100, this bills 60, leaving CONT_BILL 500 and CONT_BAL 0.
        const TMoney amount = instalment < unbilled ? instalment : unbilled;
        const QString provider = Text(patients, "PROVIDER").isEmpty()
                                     ? firstEmployee
                                     : Text(patients, "PROVIDER");
        const QString patient = Text(patients, "CODE");

        // Held from choosing the number until the bill is written, so that another station under
        // the same lock cannot choose the same number. It is released between patients to let
        // others in.
        if (!numberLock.Lock()) {
            result = TResult::NoNumberLock;
            m_numberLockRefusal = numberLock.Refusal();
            return false;
        }
        try {
            const std::optional<qint64> number = NextBillNumber(bills, station);
            // Thrown inside the try, so the lock is released on this path too.
            if (!number)
                throw EDatabaseError(
                    QStringLiteral("No bill number is available for station %1.").arg(station));
            TRunCharge line;
            line.Bill = *number;
            line.Provider = provider;
            line.Date = effective;
            line.Amount = amount;
            writer->Write(
                line,
                [&](TTable &bill) {
                    bill.Append();
                    AssignSyncKey(bill, *m_files.Invoice);
                    CopyBillingFields(bill, patients);
                    Field(bill, "CLIENT").SetAsString(Text(patients, "CLIENT"));
                    Field(bill, "CLIENTTYPE").SetAsString(Text(patients, "CLIENTTYPE"));
                    Field(bill, "PATIENT").SetAsString(patient);
                    Field(bill, "INVOICE").SetAsInteger(*number);
                    Field(bill, "EMPLOYEE").SetAsString(provider);
                    Field(bill, "DATE").SetAsDate(effective);
                    Field(bill, "BILL_PAT").SetValue(Field(patients, "BILL_PAT").Value());
                    Field(bill, "PAYMENTS").SetAsMoney(TMoney());
                    Field(bill, "CHARGES").SetAsMoney(TMoney());
                    return true;
                },
                [&](TTable &row) {
                    const TMoney billed = Field(row, "CONT_BILL").AsMoney() + amount;
                    Field(row, "CONT_BILL").SetAsMoney(billed);
                    // Worked out from the contract amount and the new total, not by subtracting
                    // from the old balance, so the three fields agree after each bill.
                    Field(row, "CONT_BAL").SetAsMoney(Field(row, "CONT_AMT").AsMoney() - billed);
                    Field(row, "CONT_LDATE").SetAsDate(effective);
                });
        } catch (...) {
            // Without this an error would leave the lock held; the error itself still goes to the
            // caller.
            numberLock.Unlock();
            throw;
        }
        numberLock.Unlock();
        // Counted only once the write has returned, so a failed patient is not included.
        ++m_billed;
        return true;
    });
    return result;
}
