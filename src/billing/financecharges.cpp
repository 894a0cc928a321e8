#include "billing/financecharges.h"

#include "billing/batchprogress.h"
#include "billing/ledgerrules.h"
#include "data/datasetrules.h"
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
    // Under 0.01 percent there is nothing to charge.
    if (input.RatePercent < TDecimal::Parse(QStringLiteral("0.01"), 4).value_or(TDecimal()))
        return TResult::NoRate;

    auto codes = RunCursor(*m_files.Code, QStringLiteral("CODE"));
    if (input.Code.trimmed().isEmpty() || !codes->FindKey({input.Code.trimmed()}))
        return TResult::InvalidCode;
    const QString code = Text(*codes, "CODE");
    const QString desc = Field(*codes, "DESC").AsString();
    const QString codeType = Text(*codes, "CODE_TYPE").toUpper();
    if (!IsChargeCodeType(codeType))
        return TResult::NotAChargeCode;

    std::unique_ptr<TTable> bills, lines;
    try {
        bills = RunCursor(*m_files.Invoice, QStringLiteral("PATIENT"), true);
        lines = RunCursor(*m_files.Tran, QStringLiteral("INVOICE"), true);
    } catch (const EDatabaseError &) {
        return TResult::TablesBusy;
    }
    auto billsByNumber = RunCursor(*m_files.Invoice, QStringLiteral("INVOICE"));
    auto patients = RunCursor(*m_files.Patient, QStringLiteral("CODE"));
    auto heads = RunCursor(*m_files.Patient, QStringLiteral("CODE"));
    auto names = RunCursor(*m_files.Patient, QStringLiteral("CODE"));
    auto contacts = RunCursor(*m_files.Contact, QStringLiteral("CODE"));

    const QDate effective = input.Effective.isValid() ? input.Effective : EndOfTime;
    const QDate through = input.ChargesThrough.isValid() ? input.ChargesThrough : EndOfTime;
    const QList<qint64> selected = SelectPatients(*patients, input.Selection);
    if (progress)
        progress->StartStep(m_files.Patient->TableName(), QString(), int(selected.size()));

    TDatabase &db = *m_files.Invoice->Database();
    for (int n = 0; n < selected.size(); ++n) {
        if (progress)
            progress->StepProgress(n + 1);
        if (!patients->GotoRecord(selected[n]))
            continue;
        const QString patient = Text(*patients, "CODE");

        TMoney sum;
        QString lastProvider;
        qint64 chosenBill = 0;
        bool charged = false;
        bills->SetRange({patient}, {patient, qint64(999999999)});
        for (bills->First(); !bills->Eof(); bills->Next()) {
            const qint64 number = Field(*bills, "INVOICE").AsInteger();
            const bool open = Abs(Field(*bills, "BALANCE").AsMoney()) > Tolerance;
            lines->SetRange({number}, {number});
            for (lines->First(); !lines->Eof(); lines->Next()) {
                const QDate date = Field(*lines, "DATE").AsDate();
                if (Text(*lines, "CODE") == code && date == effective)
                    charged = true; // this run's mark
                if (!open)
                    continue;
                lastProvider = Text(*lines, "EMPLOYEE");
                const TMoney extended = Field(*lines, "EXTENDED").AsMoney();
                if (extended > TMoney() && date > through)
                    continue;
                if (date <= effective)
                    sum += extended;
            }
            if (open)
                chosenBill = number;
        }
        bills->CancelRange();
        lines->CancelRange();
        if (charged || chosenBill == 0 || sum <= TMoney()
            || sum - input.MinimumBalance <= Tolerance)
            continue;
        TMoney charge = MoneyPercent(sum, input.RatePercent);
        if (input.MinimumCharge > charge)
            charge = input.MinimumCharge;

        if (BeforeWrite)
            BeforeWrite(patient);
        try {
            TTransaction transaction(db);
            if (!billsByNumber->FindKey({chosenBill}))
                continue;
            billsByNumber->Edit();
            Field(*billsByNumber, "CHARGES")
                .SetAsMoney(Field(*billsByNumber, "CHARGES").AsMoney() + charge);
            UpdateInvoiceStatus(*billsByNumber);
            billsByNumber->Post();

            lines->Append();
            Field(*lines, "PATIENT").SetAsString(patient);
            Field(*lines, "CLIENT").SetAsString(Text(*patients, "CLIENT"));
            Field(*lines, "CLIENTTYPE").SetAsString(Text(*patients, "CLIENTTYPE"));
            Field(*lines, "INVOICE").SetAsInteger(chosenBill);
            const QString provider = Text(*patients, "PROVIDER");
            Field(*lines, "EMPLOYEE").SetAsString(provider.isEmpty() ? lastProvider : provider);
            Field(*lines, "DATE").SetAsDate(effective);
            Field(*lines, "AGE_DATE").SetAsDate(effective);
            Field(*lines, "CODE").SetAsString(code);
            Field(*lines, "DESC").SetAsString(desc);
            Field(*lines, "CODE_TYPE").SetAsString(codeType);
            Field(*lines, "AMOUNT").SetAsMoney(charge);
            Field(*lines, "EXTENDED").SetAsMoney(charge);
            Field(*lines, "UNITS").SetAsDecimal(TDecimal::FromInteger(1));
            // The line carries the name of whoever answers for the account: a guarantor
            // heading the family is a contact, not a patient.
            const QString client = Text(*patients, "CLIENT");
            if (Text(*patients, "CLIENTTYPE").toUpper() == u"G" && contacts->FindKey({client}))
                Field(*lines, "NAME").SetAsString(PatientLineName(*contacts));
            else if (names->FindKey({client.isEmpty() ? patient : client}))
                Field(*lines, "NAME").SetAsString(PatientLineName(*names));
            lines->Post();

            patients->Edit();
            AddAccountCharge(*patients, charge);
            AddFamilyCharge(*patients, *heads, *contacts, charge);
            patients->Post();
            transaction.Commit();
        } catch (...) {
            for (TTable *table : {billsByNumber.get(), lines.get(), patients.get(), heads.get(),
                                  contacts.get()})
                if (table->State() != TDataSetState::Browse && table->Active())
                    table->Cancel();
            throw;
        }
        ++m_charged;
    }
    return TResult::Done;
}
