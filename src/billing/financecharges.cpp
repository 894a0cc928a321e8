/*
 * Works out and writes one interest charge per patient. For each selected patient the run walks
 * the bills in number order and the lines of each bill, adding up what is overdue and looking for
 * a charge an earlier run left. A patient who qualifies gets a line through the shared charge
 * writer, which also supplies the tables walked here. The count and total grow after a successful
 * write, so they describe what is in the files even when a later patient fails.
 */
#include "billing/financecharges.h"

#include "billing/batchprogress.h"
#include "billing/ledgerrules.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"

namespace {

const QDate EndOfTime(9999, 12, 31);
const TMoney Tolerance = TMoney::FromUnits(10); // 0.001

TField Field(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name));
}

QString Text(TTable &table, const char *name)
{
    return Field(table, name).AsString().trimmed();
}

TMoney Abs(TMoney amount)
{
    return amount < TMoney() ? -amount : amount;
}

} // namespace

TFinanceCharges::TResult TFinanceCharges::Run(const TFinanceChargeInput &input,
                                              TRunProgress *progress)
{
    m_charged = 0;
    // Both results are reset before anything can refuse the run, so after NoRate or a refused code
    // they read zero and not the figures of a previous run.
    m_total = TMoney();
    // Under 0.01 percent there is nothing to charge.
    if (input.RatePercent < TDecimal::Parse(QStringLiteral("0.01"), 4).value_or(TDecimal()))
        return TResult::NoRate;

    std::unique_ptr<TRunChargeWriter> writer;
    if (const auto refused = StartChargeRun<TResult>(m_files, input.Code,
                                                     QStringLiteral("PATIENT"), writer))
        return *refused;
    const QString code = writer->Code().Code;
    TTable &bills = writer->Bills();
    TTable &lines = writer->Lines();
    TTable &patients = writer->Patients();

    const QDate effective = input.Effective.isValid() ? input.Effective : EndOfTime;
    const QDate through = input.ChargesThrough.isValid() ? input.ChargesThrough : EndOfTime;
    writer->ForEachPatient(input.Selection, progress, [&] {
        const QString patient = Text(patients, "CODE");

        TMoney sum;
        QString lastProvider;
        qint64 chosenBill = 0;
        bool charged = false;
        // The lower bound names the patient alone and the upper one adds a very high invoice
        // number, which together take in all the patient's bills.
        bills.SetRange({patient}, {patient, qint64(999999999)});
        for (bills.First(); !bills.Eof(); bills.Next()) {
            const qint64 number = Field(bills, "INVOICE").AsInteger();
            const bool open = Abs(Field(bills, "BALANCE").AsMoney()) > Tolerance;
            lines.SetRange({number}, {number});
            // Lines of settled bills are read too, because the mark of an earlier run may sit on a
            // bill that has been paid since.
            for (lines.First(); !lines.Eof(); lines.Next()) {
                const QDate date = Field(lines, "DATE").AsDate();
                if (Text(lines, "CODE") == code && date == effective)
                    charged = true; // this run's mark
                if (!open)
                    continue;
                lastProvider = Text(lines, "EMPLOYEE");
                const TMoney extended = Field(lines, "EXTENDED").AsMoney();
                // Credits skip this test. With charges through 31 May and an effective date of 30
                // June, a charge of 10 June is left out while a payment of the same day still
                // lowers the sum.
                if (extended > TMoney() && date > through)
                    continue;
                if (date <= effective)
                    sum += extended;
            }
            // Bills come in rising number order, so the last open one seen is the highest.
            if (open)
                chosenBill = number;
        }
        bills.CancelRange();
        lines.CancelRange();
        // A minimum balance of 100.00 passes over a sum of 100.00 and charges one of 100.01; the
        // tolerance of 0.001 keeps fractions of a cent from deciding.
        if (charged || chosenBill == 0 || sum <= TMoney()
            || sum - input.MinimumBalance <= Tolerance)
            return true;
        // At 1.5 percent a sum of 200.00 gives 3.00; a minimum charge of 5.00 would raise that to
        // 5.00.
        TMoney charge = MoneyPercent(sum, input.RatePercent);
        if (input.MinimumCharge > charge)
            charge = input.MinimumCharge;

        if (BeforeWrite)
            BeforeWrite(patient);
        TRunCharge line;
        line.Bill = chosenBill;
        const QString provider = Text(patients, "PROVIDER");
        // The patient's own provider goes first; without one, the provider of the last line read
        // on an open bill is used.
        line.Provider = provider.isEmpty() ? lastProvider : provider;
        line.Date = effective;
        line.AgeDate = effective;
        line.Amount = charge;
        const bool written = writer->Write(line, [chosenBill](TTable &bill) {
            if (!bill.FindKey({chosenBill}))
                return false;
            bill.Edit();
            return true;
        });
        if (written) {
            ++m_charged;
            m_total += charge;
        }
        return true;
    });
    return TResult::Done;
}
