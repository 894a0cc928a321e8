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

QString Text(TTable &table, const char *name)
{
    return Field(table, name).AsString().trimmed();
}

} // namespace

TContractPayments::TResult TContractPayments::Run(const TContractInput &input,
                                                  TRunProgress *progress)
{
    m_billed = 0;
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
        bills = RunCursor(*m_files.Invoice, QStringLiteral("INVOICE"), true);
        lines = RunCursor(*m_files.Tran, QStringLiteral("INVOICE"), true);
    } catch (const EDatabaseError &) {
        return TResult::TablesBusy;
    }
    auto patients = RunCursor(*m_files.Patient, QStringLiteral("CODE"));
    auto heads = RunCursor(*m_files.Patient, QStringLiteral("CODE"));
    auto names = RunCursor(*m_files.Patient, QStringLiteral("CODE"));
    auto contacts = RunCursor(*m_files.Contact, QStringLiteral("CODE"));
    auto locks = RunCursor(*m_files.MultiUserLocks, {});
    TBillNumberLock numberLock(*locks);

    TTable &firm = *m_files.Firm;
    if (!firm.Active())
        firm.Open();
    const int station = int(Field(firm, "DS_SYNC_ID").AsInteger());
    QString firstEmployee;
    {
        auto employees = RunCursor(*m_files.Employee, {});
        employees->First();
        if (!employees->Eof())
            firstEmployee = Text(*employees, "EMPLOYEE");
    }

    const QDate effective = input.Effective.isValid() ? input.Effective : Today();
    const QList<qint64> selected = SelectPatients(*patients, input.Selection);
    if (progress)
        progress->StartStep(m_files.Patient->TableName(), QString(), int(selected.size()));

    TDatabase &db = *m_files.Invoice->Database();
    for (int n = 0; n < selected.size(); ++n) {
        if (progress)
            progress->StepProgress(n + 1);
        if (!patients->GotoRecord(selected[n]))
            continue;
        const QDate last = Field(*patients, "CONT_LDATE").AsDate();
        if (last.isValid() && input.LastChargeBefore < last)
            continue;
        const TMoney unbilled = Field(*patients, "CONT_BAL").AsMoney();
        if (unbilled < TMoney::FromUnits(10))
            continue;
        const TMoney instalment = Field(*patients, "CONT_PMT").AsMoney();
        const TMoney amount = instalment < unbilled ? instalment : unbilled;
        const QString provider = Text(*patients, "PROVIDER").isEmpty()
                                     ? firstEmployee
                                     : Text(*patients, "PROVIDER");
        const QString patient = Text(*patients, "CODE");

        if (!numberLock.Lock())
            return TResult::NoNumberLock;
        try {
            const std::optional<qint64> number = NextBillNumber(*bills, station);
            if (!number)
                throw EDatabaseError(
                    QStringLiteral("No bill number is available for station %1.").arg(station));
            TTransaction transaction(db);
            bills->Append();
            AssignSyncKey(*bills, *m_files.Invoice);
            CopyBillingFields(*bills, *patients);
            Field(*bills, "CLIENT").SetAsString(Text(*patients, "CLIENT"));
            Field(*bills, "CLIENTTYPE").SetAsString(Text(*patients, "CLIENTTYPE"));
            Field(*bills, "PATIENT").SetAsString(patient);
            Field(*bills, "INVOICE").SetAsInteger(*number);
            Field(*bills, "EMPLOYEE").SetAsString(provider);
            Field(*bills, "DATE").SetAsDate(effective);
            Field(*bills, "BILL_PAT").SetValue(Field(*patients, "BILL_PAT").Value());
            Field(*bills, "PAYMENTS").SetAsMoney(TMoney());
            Field(*bills, "CHARGES").SetAsMoney(amount);
            Field(*bills, "BALANCE").SetAsMoney(amount);
            UpdateInvoiceStatus(*bills);
            bills->Post();

            lines->Append();
            Field(*lines, "PATIENT").SetAsString(patient);
            Field(*lines, "CLIENT").SetAsString(Text(*patients, "CLIENT"));
            Field(*lines, "CLIENTTYPE").SetAsString(Text(*patients, "CLIENTTYPE"));
            Field(*lines, "INVOICE").SetAsInteger(*number);
            Field(*lines, "EMPLOYEE").SetAsString(provider);
            Field(*lines, "DATE").SetAsDate(effective);
            Field(*lines, "CODE").SetAsString(code);
            Field(*lines, "DESC").SetAsString(desc);
            Field(*lines, "CODE_TYPE").SetAsString(codeType);
            Field(*lines, "AMOUNT").SetAsMoney(amount);
            Field(*lines, "EXTENDED").SetAsMoney(amount);
            Field(*lines, "UNITS").SetAsDecimal(TDecimal::FromInteger(1));
            const QString client = Text(*patients, "CLIENT");
            if (names->FindKey({client.isEmpty() ? patient : client}))
                Field(*lines, "NAME").SetAsString(PatientLineName(*names));
            lines->Post();

            patients->Edit();
            AddAccountCharge(*patients, amount);
            const TMoney billed = Field(*patients, "CONT_BILL").AsMoney() + amount;
            Field(*patients, "CONT_BILL").SetAsMoney(billed);
            Field(*patients, "CONT_BAL").SetAsMoney(Field(*patients, "CONT_AMT").AsMoney() - billed);
            Field(*patients, "CONT_LDATE").SetAsDate(effective);
            AddFamilyCharge(*patients, *heads, *contacts, amount);
            patients->Post();
            transaction.Commit();
        } catch (...) {
            for (TTable *table : {bills.get(), lines.get(), patients.get(), heads.get(),
                                  contacts.get()})
                if (table->Active() && table->State() != TDataSetState::Browse)
                    table->Cancel();
            numberLock.Unlock();
            throw;
        }
        numberLock.Unlock();
        ++m_billed;
    }
    return TResult::Done;
}
