/*
 * Narrows a lines table and a bills table to one patient's or one family's ledger, and reads the
 * switches, date limits and captions shown with it. BindTables has to run first: it points both
 * tables at transactions or at estimates and builds the bill lookup that the unpaid test needs.
 * OpenPatientOnly or Refresh then sets the index ranges, and the record filters AcceptLine and
 * AcceptBill drop further rows inside them. The filters read PatientCode, Options and the date
 * texts while rows are fetched, so these must be set before a range is.
 */
#include "patients/patientledger.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "data/ledgerlinetypes.h"
#include "data/optionset.h"
#include "data/tableservices.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/messagedlg.h"
#include "framework/moneytext.h"
#include "patients/patientrules.h"

namespace {

const QString FieldPatient = QStringLiteral("PATIENT");
const QString FieldClient = QStringLiteral("CLIENT");
const QString FieldDate = QStringLiteral("DATE");
const QString FieldName = QStringLiteral("PatientName");
// Serves as "no upper limit": a blank To text becomes this date, and so does a missing end of a
// line range.
const QDate LastDay(9999, 12, 31);
// Second key value at the end of a bill range; a bill with a higher number would fall outside it.
constexpr qint64 LastBill = 999999999;

// Positions of the ledger switches in the employee's option string.
constexpr int SummaryPosition = 9;
constexpr int PaymentsOnlyPosition = 10;
constexpr int UnpaidPosition = 11;
constexpr int FamilyPosition = 12;
constexpr int EstimatesPosition = 13;

// A cursor of its own over a practice table on the tag; lookups must not move the tables
// other windows stand on.
std::unique_ptr<TTable> Cursor(const TTable &shared, const QString &tag)
{
    // Settings and tag are in place before Open, so the cursor starts in the order its key
    // searches use.
    auto cursor = std::make_unique<TTable>();
    CloneTableSettings(*cursor, shared);
    cursor->SetIndexName(tag);
    cursor->Open();
    return cursor;
}

// A blank code is refused before the search. The code of the row found is compared with the key
// once more, both trimmed, so that landing on another code counts as not found.
bool FindCode(TTable &cursor, const QString &code)
{
    const QString key = code.trimmed();
    return !key.isEmpty() && cursor.FindKey({key})
           && cursor.FieldByName(QStringLiteral("CODE")).AsString().trimmed() == key;
}

QString FamilyBalanceText(TTable &party)
{
    return MoneyText(party.FieldByName(QStringLiteral("FAMILY_BAL")).AsMoney());
}

} // namespace

std::function<void(const TBillRequest &)> OpenBillingWindow;
std::function<void(const TLedgerPrintRequest &)> OpenLedgerPrint;

// A Load that returns false gives the same defaults as nobody being signed on. A database error is
// not caught here and reaches the caller.
TLedgerOptions LoadLedgerOptions()
{
    TLedgerOptions options;
    TEmployeeOptionSet set;
    if (CurrentEmployee.isEmpty() || !set.Load(CurrentEmployee))
        return options;
    options.Summary = set.GetFlag(SummaryPosition);
    options.PaymentsOnly = set.GetFlag(PaymentsOnlyPosition);
    options.UnpaidBills = set.GetFlag(UnpaidPosition);
    options.Family = set.GetFlag(FamilyPosition);
    options.Estimates = set.GetFlag(EstimatesPosition);
    return options;
}

// The option string is loaded again just before it is changed, so the positions outside the five
// switches keep what was last stored there.
void SaveLedgerOptions(const TLedgerOptions &options)
{
    TEmployeeOptionSet set;
    try {
        if (CurrentEmployee.isEmpty() || !set.Load(CurrentEmployee))
            return;
        // Leaving the tab with the switches as they were writes nothing: the employee row
        // is not taken from another workstation for an unchanged string.
        if (set.GetFlag(SummaryPosition) == options.Summary
            && set.GetFlag(PaymentsOnlyPosition) == options.PaymentsOnly
            && set.GetFlag(UnpaidPosition) == options.UnpaidBills
            && set.GetFlag(FamilyPosition) == options.Family
            && set.GetFlag(EstimatesPosition) == options.Estimates)
            return;
        set.SetFlag(SummaryPosition, options.Summary);
        set.SetFlag(PaymentsOnlyPosition, options.PaymentsOnly);
        set.SetFlag(UnpaidPosition, options.UnpaidBills);
        set.SetFlag(FamilyPosition, options.Family);
        set.SetFlag(EstimatesPosition, options.Estimates);
        set.Save();
    } catch (const EDatabaseError &) {
        // The employee row is held at another workstation: the switches are not kept.
    }
}

// A blank and an unreadable text can share one result here, because a missing lower limit simply
// means that no early rows are cut off.
std::optional<QDate> LedgerFromDate(const QString &text)
{
    if (text == BlankDate || text.trimmed().isEmpty())
        return std::nullopt;
    try {
        return ShortTextToDate(text);
    } catch (const EConvertError &) {
        return std::nullopt;
    }
}

// An unreadable text sets no upper limit in the end either: SetLineRange replaces the missing
// value by LastDay, and AcceptBill skips its test.
std::optional<QDate> LedgerToDate(const QString &text)
{
    if (text == BlankDate || text.trimmed().isEmpty())
        return LastDay;
    try {
        return ShortTextToDate(text);
    } catch (const EConvertError &) {
        return std::nullopt;
    }
}

// Reads the row the patient table stands on and does not move it; a responsible party is found
// through a temporary cursor that goes away on return. A closed or empty table gives three empty
// captions.
TAccountCaptions AccountCaptions(TTable &patient)
{
    TAccountCaptions captions;
    if (!patient.Active() || !patient.HasRecord())
        return captions;
    TFileForm &data = PracticeData();
    const QString type = patient.FieldByName(QStringLiteral("CLIENTTYPE")).AsString();
    const QString client = patient.FieldByName(FieldClient).AsString();
    // P looks the code up among the patients and G among the contacts. Other types, a blank one
    // included, count as the patient paying for himself, and the family balance then comes from
    // his own row.
    if (type == u"P" || type == u"G") {
        const bool isPatient = type == u"P";
        auto party = Cursor(isPatient ? *data.Patient : *data.Contact, QStringLiteral("CODE"));
        if (FindCode(*party, client)) {
            const auto text = [&](const char *field) {
                return party->FieldByName(QLatin1String(field)).AsString();
            };
            captions.Client = client + QStringLiteral(", ")
                              + JoinNameParts({text("FIRSTNAME"), text("LASTNAME")})
                              + (isPatient ? QStringLiteral(" (Patient)")
                                           : QStringLiteral(" (Guarantor)"));
            captions.FamilyBalance = FamilyBalanceText(*party);
        } else {
            captions.Client = TranslateText(QStringLiteral("Invalid Guarantor Selected"));
        }
    } else {
        captions.Client = TranslateText(QStringLiteral("Self"));
        captions.FamilyBalance = FamilyBalanceText(patient);
    }
    const TField lastDate = patient.FieldByName(QStringLiteral("LAST_PDATE"));
    // Without a payment date the caption is the amount alone.
    if (!lastDate.IsNull())
        captions.LastPayment = DateToShortText(lastDate.AsDate()) + QStringLiteral("    ");
    captions.LastPayment += MoneyText(patient.FieldByName(QStringLiteral("LAST_PMT")).AsMoney());
    return captions;
}

// The name field, its calculation and the filters are attached once, to the table objects
// themselves; BindTables closes and reopens those same objects and does not attach them again. The
// handlers capture this ledger, so the tables must not fetch rows through them after it is gone.
TPatientLedger::TPatientLedger(TTable *lines, TTable *bills) : m_lines(lines), m_bills(bills)
{
    for (TTable *table : {m_lines, m_bills}) {
        table->AddCalcField({FieldName, TFieldKind::Char, 30, 0});
        table->OnCalcFields = [this](TTable &row) {
            row.FieldByName(FieldName).SetAsString(
                PatientName(row.FieldByName(FieldPatient).AsString()));
        };
    }
    m_lines->OnFilterRecord = [this](TTable &row) { return AcceptLine(row); };
    m_bills->OnFilterRecord = [this](TTable &row) { return AcceptBill(row); };
}

TPatientLedger::~TPatientLedger() = default;

// The order matters: both tables are closed before their settings change, and the bill lookup is
// cloned from m_bills after that table has its new source. Cloned earlier, it would look for
// balances among the former kind of bills.
void TPatientLedger::BindTables(bool estimates)
{
    TFileForm &data = PracticeData();
    m_lines->Close();
    m_bills->Close();
    CloneTableSettings(*m_lines, estimates ? *data.EstimateDetail : *data.Tran);
    CloneTableSettings(*m_bills, estimates ? *data.Estimate : *data.Invoice);
    m_lines->SetIndexName(FieldPatient);
    m_bills->SetIndexName(FieldPatient);
    m_lines->Open();
    m_bills->Open();
    // Unpaid lines are judged by the bills they belong to: estimates by their estimate.
    m_billLookup = Cursor(*m_bills, QStringLiteral("INVOICE"));
    m_estimates = estimates;
    m_names.clear();
}

// Runs for each row whose calculated field is filled, so names are kept by code. A code that is
// not found is kept too, with an empty name, and is not searched again. Rebinding and both range
// methods empty the store, which is how a changed name comes to show.
QString TPatientLedger::PatientName(const QString &code)
{
    const QString key = code.trimmed();
    if (key.isEmpty())
        return {};
    const auto known = m_names.constFind(key);
    if (known != m_names.constEnd())
        return *known;
    // Created at the first need and kept across BindTables, since lines, bills and estimates take
    // their names from the same patient table.
    if (!m_patientLookup)
        m_patientLookup = Cursor(*PracticeData().Patient, QStringLiteral("CODE"));
    QString name;
    if (FindCode(*m_patientLookup, key))
        name = JoinNameParts(
            {m_patientLookup->FieldByName(QStringLiteral("FIRSTNAME")).AsString(),
             m_patientLookup->FieldByName(QStringLiteral("LASTNAME")).AsString()});
    m_names.insert(key, name);
    return name;
}

// No value means that the tables are not bound yet or that the bill does not exist, which is
// different from a balance of zero. AcceptLine hides the line in both cases when unpaid bills are
// asked for.
std::optional<qint64> TPatientLedger::BillBalanceCents(qint64 bill)
{
    if (!m_billLookup)
        return std::nullopt;
    if (!m_billLookup->FindKey({bill}))
        return std::nullopt;
    return m_billLookup->FieldByName(QStringLiteral("BALANCE")).AsMoney().Cents();
}

// Dates are not tested here because the line range already carries them in its second key. The two
// switches add up: with both on, a payment line stays if its bill also has a balance.
bool TPatientLedger::AcceptLine(TTable &line)
{
    if (line.FieldByName(FieldPatient).AsString().trimmed() != PatientCode.trimmed())
        return true;
    if (Options.PaymentsOnly) {
        const QString type = line.FieldByName(QStringLiteral("CODE_TYPE")).AsString();
        if (!IsPaymentType(type))
            return false;
    }
    if (Options.UnpaidBills) {
        const auto cents = BillBalanceCents(line.FieldByName(QStringLiteral("INVOICE")).AsInteger());
        // Balances are kept to the cent, so "above 0.001" means at least a cent.
        if (!cents || *cents == 0)
            return false;
    }
    return true;
}

// Bills get their date limits here, as their range runs over bill numbers instead. Both limits are
// inclusive: 3/1/2020 to 3/31/2020 keeps a bill of 3/31 and drops one of 4/1. A bill without a
// date passes this test.
bool TPatientLedger::AcceptBill(TTable &bill)
{
    if (bill.FieldByName(FieldPatient).AsString().trimmed() != PatientCode.trimmed())
        return true;
    const TField date = bill.FieldByName(FieldDate);
    // The texts are read anew for each row, so the filter follows them without a copy that could
    // go stale.
    const std::optional<QDate> from = LedgerFromDate(FromText);
    const std::optional<QDate> to = LedgerToDate(ToText);
    if (!date.IsNull()) {
        if (from && date.AsDate() < *from)
            return false;
        if (to && date.AsDate() > *to)
            return false;
    }
    if (Options.UnpaidBills && bill.FieldByName(QStringLiteral("BALANCE")).AsMoney().Cents() == 0)
        return false;
    return true;
}

// The old filter and range come off before the refresh and the change of tag, so the new range is
// set on the plain table in its new order. Filtering is turned on after that, and Last then stops
// at the last row that passes.
void TPatientLedger::SetLineRange(const QString &tag, const QString &key,
                                  const std::optional<QDate> &from, const std::optional<QDate> &to)
{
    m_lines->SetFilter(QString());
    m_lines->SetFiltered(false);
    m_lines->CancelRange();
    m_lines->Refresh();
    m_lines->SetIndexName(tag);
    // Code 12 from 3/1/2020 without an end runs from {12, 3/1/2020} to {12, 12/31/9999}. Without a
    // start date the first bound is {12} alone.
    QVariantList start{key};
    if (from)
        start << *from;
    // The end always names a date, so that a code is not read as the prefix of longer ones.
    m_lines->SetRange(start, {key, to.value_or(LastDay)});
    m_lines->SetFiltered(true);
    m_lines->Last();
}

// Takes the same steps as SetLineRange, but the second key is the bill number: code 12 runs from
// {12} to {12, 999999999}. Dates have no place in this key.
void TPatientLedger::SetBillRange(const QString &tag, const QString &key)
{
    m_bills->SetFilter(QString());
    m_bills->SetFiltered(false);
    m_bills->CancelRange();
    m_bills->Refresh();
    m_bills->SetIndexName(tag);
    m_bills->SetRange({key}, {key, LastBill});
    m_bills->SetFiltered(true);
    m_bills->Last();
}

// Both ranges use the patient's own code even when Family is on, and the line range is open at its
// start and ends at LastDay.
void TPatientLedger::OpenPatientOnly()
{
    m_names.clear();
    SetLineRange(FieldPatient, PatientCode.trimmed(), std::nullopt, LastDay);
    SetBillRange(FieldPatient, PatientCode.trimmed());
}

// Family changes the tag and the key together, from the patient's code to the responsible party's.
// The dates are handed to the line range alone; AcceptBill reads them from the texts itself.
void TPatientLedger::Refresh()
{
    m_names.clear();
    const std::optional<QDate> from = LedgerFromDate(FromText);
    const std::optional<QDate> to = LedgerToDate(ToText);
    if (Options.Family) {
        SetLineRange(QStringLiteral("CLIENT3"), Client.trimmed(), from, to);
        SetBillRange(FieldClient, Client.trimmed());
    } else {
        SetLineRange(FieldPatient, PatientCode.trimmed(), from, to);
        SetBillRange(FieldPatient, PatientCode.trimmed());
    }
}

// A closed table counts as empty, so the question may be asked before the tables are bound.
bool TPatientLedger::HasLines()
{
    return m_lines->Active() && !m_lines->IsEmpty();
}
