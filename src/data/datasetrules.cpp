#include "data/datasetrules.h"
#include "data/ledgercodes.h"

#include "data/defaultdatafile.h"
#include "data/engine/errors.h"
#include "data/fileform.h"
#include "data/ledgerlinetypes.h"
#include "data/patientbalances.h"
#include "data/tableservices.h"

#include <QMap>

#include <exception>
#include <optional>

namespace {

TInvoiceStatusRule &StatusRule()
{
    static TInvoiceStatusRule rule;
    return rule;
}

TField Field(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name));
}

QString Text(TTable &table, const char *name)
{
    return Field(table, name).AsString();
}

bool Editing(const TTable &table)
{
    return table.State() == TDataSetState::Edit || table.State() == TDataSetState::Insert;
}

// Puts a table on the index a rule searches with, and back on its own order afterwards.
// The caller's range survives when the table already stands on that index.
class TIndexGuard
{
public:
    TIndexGuard(TTable &table, const QString &tag) : m_table(table), m_saved(table.IndexName())
    {
        if (m_saved.compare(tag, Qt::CaseInsensitive) != 0) {
            m_table.SetIndexName(tag);
            m_switched = true;
        }
    }
    ~TIndexGuard()
    {
        if (!m_switched || !m_table.Active() || Editing(m_table))
            return;
        try {
            m_table.SetIndexName(m_saved);
        } catch (const EDatabaseError &) {
            // The order is a convenience of the caller's view; the rows are already right.
        }
    }
    TIndexGuard(const TIndexGuard &) = delete;
    TIndexGuard &operator=(const TIndexGuard &) = delete;

private:
    TTable &m_table;
    QString m_saved;
    bool m_switched = false;
};

void EnsureOpen(TTable &table)
{
    if (!table.Active())
        table.Open();
}

// ---------------------------------------------------------------------------
// Transaction lines

// What a line counts as in the totals of its bill, its patient and its family.
struct TLineEffect
{
    QString Patient;
    QString ClientType;
    QString Client;
    qint64 Invoice = 0;
    QDate Date;
    QString Employee;
    TMoney Amount; // the stored EXTENDED
    bool Payment = false;
    bool Preventive = false;
    bool Taxable = false;
    bool TaxLine = false;
};

struct TBillingCode
{
    bool Found = false;
    QString Type;
    QString Cpt;
    TMoney AnesthesiaUnits;
};

// Reads a billing code without moving FileForm.Code, which the pick lists share.
TBillingCode FindBillingCode(const QString &code)
{
    TBillingCode result;
    if (!FileForm || code.trimmed().isEmpty())
        return result;
    TTable codes(FileForm->Code->Database());
    CloneTableSettings(codes, *FileForm->Code);
    codes.SetIndexName(QStringLiteral("CODE"));
    codes.Open();
    if (!codes.FindKey({code.trimmed()})) {
        codes.Close();
        return result;
    }
    // A code deleted here but kept for the handheld is gone for the ledger too.
    const TField state = codes.FieldByName(QStringLiteral("PILOT_STAT"));
    if (!state.IsNull() && state.AsInteger() == 2) {
        codes.Close();
        return result;
    }
    result.Found = true;
    result.Type = Text(codes, "CODE_TYPE").trimmed().toUpper();
    result.Cpt = Text(codes, "CPT_CODE").trimmed();
    result.AnesthesiaUnits = Field(codes, "ANEST_UNIT").AsMoney();
    codes.Close();
    return result;
}

// The code type a line is posted under. A line whose code is missing is a charge unless
// it was entered negative (a patient payment); nothing else of any code row applies to it.
QString LineCodeType(const TBillingCode &code, TMoney postedExtended)
{
    if (code.Found)
        return code.Type;
    return UncodedLineType(postedExtended);
}

TLineEffect EffectOfValues(const TFieldDefs &defs, const QVariantList &values)
{
    const auto value = [&](const char *name) -> QVariant {
        for (int i = 0; i < defs.size() && i < values.size(); ++i)
            if (defs[i].Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return values[i];
        return {};
    };
    const auto text = [&](const char *name) { return value(name).toString().trimmed(); };
    const auto decimal = [&](const char *name) {
        const QVariant v = value(name);
        return v.userType() == qMetaTypeId<TDecimal>() ? v.value<TDecimal>()
                                                       : TDecimal::FromInteger(v.toLongLong());
    };
    TLineEffect effect;
    effect.Patient = text("PATIENT");
    effect.ClientType = text("CLIENTTYPE").toUpper();
    effect.Client = text("CLIENT");
    effect.Invoice = decimal("INVOICE").ToInteger();
    effect.Date = value("DATE").toDate();
    effect.Employee = text("EMPLOYEE");
    effect.Amount = TMoney::FromDecimal(decimal("EXTENDED"));
    const QVariant taxable = value("TAXABLE");
    effect.Taxable = taxable.isValid() && taxable.toBool();
    effect.TaxLine = text("TAXFLAG").toUpper() == u"Y";
    return effect;
}

// The effect the stored row of line had when it was posted: its stored code type says
// whether it went to payments; rows written without one are classed as a post would.
std::optional<TLineEffect> StoredEffect(TTable &line)
{
    const qint64 recno = line.RecNo();
    if (recno <= 0)
        return std::nullopt;
    const QHash<qint64, QVariantList> rows = line.ReadRecords({recno});
    if (!rows.contains(recno))
        return std::nullopt;
    const QVariantList values = rows.value(recno);
    TLineEffect effect = EffectOfValues(line.FieldDefs(), values);
    QString type;
    const int typeIndex = line.FieldIndex(QStringLiteral("CODE_TYPE"));
    if (typeIndex >= 0 && typeIndex < values.size())
        type = values[typeIndex].toString().trimmed().toUpper();
    if (type.isEmpty()) {
        const int codeIndex = line.FieldIndex(QStringLiteral("CODE"));
        const QString code = codeIndex >= 0 ? values[codeIndex].toString() : QString();
        type = LineCodeType(FindBillingCode(code), effect.Amount);
    }
    effect.Payment = IsPaymentType(type);
    return effect;
}

struct TBillChange
{
    TMoney Charges;
    TMoney Payments;
    TMoney Taxable;
    const TLineEffect *Line = nullptr; // the line now posted, whose bill is made when missing
};

struct TAccountChange
{
    TMoney Charges;
    TMoney Payments;
    TMoney FamilyFee;
    TMoney FamilyPay;
    const TLineEffect *Line = nullptr; // the line now posted, whose dates the patient takes
};

// Where a line's amount goes: its bill (a tax line only into TAXABLE, the bill carries it
// in TAX), its patient and the family of its guarantor, head-of-family patient or itself.
// Answers the bill's and the patient's entries (the patient's null without a patient).
template<typename TBill, typename TAccount>
std::pair<TBill *, TAccount *> AddLineAmount(const TLineEffect &line, TMoney amount,
                                             QMap<qint64, TBill> &bills,
                                             QMap<QString, TAccount> &patients,
                                             QMap<QString, TAccount> &contacts)
{
    TBill &bill = bills[line.Invoice];
    if (!line.TaxLine)
        (line.Payment ? bill.Payments : bill.Charges) += amount;
    if (line.Taxable)
        bill.Taxable += amount;

    TAccount *patient = nullptr;
    if (!line.Patient.isEmpty()) {
        patient = &patients[line.Patient];
        (line.Payment ? patient->Payments : patient->Charges) += amount;
    }

    TAccount *head = nullptr;
    if (line.ClientType == u"G") {
        if (!line.Client.isEmpty())
            head = &contacts[line.Client];
    } else {
        const QString code = line.ClientType == u"P" ? line.Client : line.Patient;
        if (!code.isEmpty())
            head = &patients[code];
    }
    if (head)
        (line.Payment ? head->FamilyPay : head->FamilyFee) += amount;
    // The head may be the patient; the entries stay where the maps put them.
    return {&bill, line.Patient.isEmpty() ? nullptr : &patients[line.Patient]};
}

struct TLineChanges
{
    QMap<qint64, TBillChange> Bills;
    QMap<QString, TAccountChange> Patients;
    QMap<QString, TAccountChange> Contacts;

    // sign +1 adds a line as now posted, -1 takes a stored line off again.
    void Add(const TLineEffect &line, int sign, bool current)
    {
        const auto [bill, patient] = AddLineAmount(line, sign > 0 ? line.Amount : -line.Amount,
                                                   Bills, Patients, Contacts);
        if (current) {
            bill->Line = &line;
            if (patient)
                patient->Line = &line;
        }
    }
};

void AddMoney(TTable &row, const char *name, TMoney amount)
{
    const TField field = Field(row, name);
    field.SetAsMoney((field.AsMoney() + amount).RoundedToCents());
}

} // namespace

bool IsLatestPayment(const QDate &lineDate, const QDate &keptDate, bool kept)
{
    return !kept || !keptDate.isValid() || keptDate <= lineDate;
}

namespace {

void TakeLineDates(TTable &patient, const TLineEffect &line)
{
    if (!line.Date.isValid())
        return;
    const auto moveIf = [&](const char *name, bool later) {
        const TField field = Field(patient, name);
        const QDate current = field.AsDate();
        if (!current.isValid() || (later ? current > line.Date : current < line.Date))
            field.SetAsDate(line.Date);
    };
    if (line.Payment) {
        if (IsLatestPayment(line.Date, Field(patient, "LAST_PDATE").AsDate(),
                            !Field(patient, "LAST_PMT").IsNull())) {
            Field(patient, "LAST_PDATE").SetAsDate(line.Date);
            Field(patient, "LAST_PMT").SetAsMoney(line.Amount);
        }
        return;
    }
    moveIf("FIRST_DATE", true);
    moveIf("LAST_DATE", false);
    if (line.Preventive)
        moveIf("LAST_PHYS", false);
}

// A cursor whose posts were rolled back shows what the engine holds again.
void Resync(TTable &table)
{
    try {
        if (Editing(table))
            table.Cancel();
        if (table.Active() && table.HasRecord())
            table.Refresh();
    } catch (const EDatabaseError &) {
        // The cursor is repositioned by its next search.
    }
}

QString Suffixed(const QString &text, const QString &suffix)
{
    return text.trimmed() + suffix;
}

} // namespace

// ---------------------------------------------------------------------------
// The ledger's totals from its stored lines

namespace {

void TakeLedgerDates(TLedgerAccountTotals &account, const TLineEffect &line)
{
    if (!line.Date.isValid())
        return;
    if (line.Payment) {
        if (IsLatestPayment(line.Date, account.LastPayDate, account.LastPayment.has_value())) {
            account.LastPayDate = line.Date;
            account.LastPayment = line.Amount;
        }
        return;
    }
    if (!account.FirstDate.isValid() || account.FirstDate > line.Date)
        account.FirstDate = line.Date;
    if (!account.LastDate.isValid() || account.LastDate < line.Date)
        account.LastDate = line.Date;
    if (line.Preventive && (!account.LastPhys.isValid() || account.LastPhys < line.Date))
        account.LastPhys = line.Date;
}

void CountLedgerLine(TLedgerTotals &totals, const TLineEffect &line)
{
    const bool known = totals.Bills.contains(line.Invoice);
    const auto [bill, patient] = AddLineAmount(line, line.Amount, totals.Bills,
                                               totals.Patients, totals.Contacts);
    if (!known) {
        bill->Patient = line.Patient;
        bill->Client = line.Client;
        bill->ClientType = line.ClientType;
        bill->Employee = line.Employee;
        bill->Date = line.Date;
    }
    if (patient)
        TakeLedgerDates(*patient, line);
}

// A line as its post counts it: the stored code type when there is one (what an edit or
// delete takes off again), else the class a post gives it; the code says whether it is a
// preventive visit.
TLineEffect LedgerLineEffect(const TFieldDefs &defs, const QVariantList &values,
                             const std::function<TBillingCode(const QString &)> &findCode)
{
    TLineEffect effect = EffectOfValues(defs, values);
    effect.Amount = effect.Amount.RoundedToCents();
    const auto text = [&](const char *name) {
        for (int i = 0; i < defs.size() && i < values.size(); ++i)
            if (defs[i].Name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return values[i].toString().trimmed();
        return QString();
    };
    const TBillingCode code = findCode(text("CODE"));
    QString type = text("CODE_TYPE").toUpper();
    if (type.isEmpty())
        type = LineCodeType(code, effect.Amount);
    effect.Payment = IsPaymentType(type);
    effect.Preventive = code.Found && code.Cpt.left(4) == u"9939";
    return effect;
}

} // namespace

namespace {

TBillingCode KnownCode(const TLedgerTotals &totals, const QString &code)
{
    TBillingCode found;
    const auto it = totals.Codes.constFind(code);
    if (it == totals.Codes.cend())
        return found;
    found.Found = true;
    found.Type = it->first;
    found.Cpt = it->second;
    return found;
}

} // namespace

void TLedgerTotals::AddLine(const TFieldDefs &defs, const QVariantList &values)
{
    CountLedgerLine(*this, LedgerLineEffect(defs, values, [this](const QString &code) {
        // Codes read by ComputeLedgerTotals are the whole code table.
        return Codes.isEmpty() ? FindBillingCode(code) : KnownCode(*this, code);
    }));
}

QHash<QString, QPair<QString, QString>> LedgerBillingCodes()
{
    QHash<QString, QPair<QString, QString>> codes;
    if (FileForm) {
        TTable cursor(FileForm->Code->Database());
        CloneTableSettings(cursor, *FileForm->Code);
        cursor.SetIndexName(QString());
        cursor.Open();
        const QList<qint64> recnos = cursor.OrderedRecordNumbers();
        const QHash<qint64, QVariantList> rows = cursor.ReadRecords(recnos);
        const int codeIndex = cursor.FieldIndex(QStringLiteral("CODE"));
        const int typeIndex = cursor.FieldIndex(QStringLiteral("CODE_TYPE"));
        const int cptIndex = cursor.FieldIndex(QStringLiteral("CPT_CODE"));
        const int stateIndex = cursor.FieldIndex(QStringLiteral("PILOT_STAT"));
        for (const QVariantList &row : rows) {
            // A code deleted here but kept for the handheld is gone for the ledger too.
            if (stateIndex >= 0 && !row[stateIndex].isNull() && row[stateIndex].toInt() == 2)
                continue;
            codes.insert(row[codeIndex].toString().trimmed(),
                         {row[typeIndex].toString().trimmed().toUpper(),
                          cptIndex >= 0 ? row[cptIndex].toString().trimmed() : QString()});
        }
        cursor.Close();
    }
    return codes;
}

TLedgerTotals ComputeLedgerTotals(TTable &lines, bool skipTaxLines,
                                  const std::function<void(int done, int total)> &progress)
{
    TLedgerTotals totals;
    // Every billing code once, rather than a search per line.
    totals.Codes = LedgerBillingCodes();
    const auto findCode = [&totals](const QString &code) { return KnownCode(totals, code); };

    TTable cursor(lines.Database());
    cursor.SetTableName(lines.TableName());
    cursor.Open();
    // Record order: the order the lines were written, which decides between payments
    // of one day as a walk of the table would.
    const QList<qint64> recnos = cursor.OrderedRecordNumbers();
    const int taxIndex = cursor.FieldIndex(QStringLiteral("TAXFLAG"));
    constexpr int Chunk = 2000;
    for (int start = 0; start < recnos.size(); start += Chunk) {
        const QList<qint64> chunk = recnos.mid(start, Chunk);
        const QHash<qint64, QVariantList> rows = cursor.ReadRecords(chunk);
        for (qint64 recno : chunk) {
            const auto row = rows.constFind(recno);
            if (row == rows.cend())
                continue;
            if (skipTaxLines && taxIndex >= 0
                && row->at(taxIndex).toString().trimmed().toUpper() == u"Y") {
                totals.TaxLines.insert(EffectOfValues(cursor.FieldDefs(), *row).Invoice, recno);
                continue;
            }
            CountLedgerLine(totals, LedgerLineEffect(cursor.FieldDefs(), *row, findCode));
        }
        if (progress)
            progress(int(std::min<qsizetype>(start + Chunk, recnos.size())), int(recnos.size()));
    }
    cursor.Close();
    return totals;
}

// ---------------------------------------------------------------------------
// Shared services

TMoney LineExtended(const QString &type, TMoney amount, const TDecimal &units)
{
    switch (LineSign(type)) {
    case TLineSign::Nothing:
        return TMoney();
    case TLineSign::Takes:
        return -amount.MultipliedBy(units).RoundedToCents();
    case TLineSign::Adds:
        break;
    }
    return amount.MultipliedBy(units).RoundedToCents();
}

TMoney RolledUpExtended(const QString &type, TMoney anesthesiaUnits, TMoney amount,
                        const TDecimal &units)
{
    // Anaesthesia units are already in the amount of a charge.
    if (LineSign(type) == TLineSign::Adds && anesthesiaUnits > TMoney::FromUnits(10))
        return amount.RoundedToCents();
    return LineExtended(type, amount, units);
}

QString PatientLineName(TTable &patient)
{
    return (Text(patient, "LASTNAME").trimmed() + QStringLiteral(", ")
            + Text(patient, "FIRSTNAME").trimmed() + u' ' + Text(patient, "MIDDLE"))
        .toUpper();
}

void SetInvoiceStatusRule(TInvoiceStatusRule rule)
{
    StatusRule() = std::move(rule);
}

bool InvoiceStatusRuleInstalled()
{
    return bool(StatusRule());
}

void RunInvoiceStatusRule(TTable &bill)
{
    if (!StatusRule())
        throw EDatabaseError(QStringLiteral(
            "The bill status rule is not installed: bill %1 cannot be posted.")
                                 .arg(Text(bill, "INVOICE").trimmed()));
    StatusRule()(bill);
}

void AssignSyncKey(TTable &row, TTable &table)
{
    if (!FileForm)
        throw EDatabaseError(QStringLiteral("There is no data module to read the sync identifier"));
    EnsureOpen(*FileForm->Firm);
    const qint64 syncId = Field(*FileForm->Firm, "DS_SYNC_ID").AsInteger();

    // A cursor of our own reads every stored row of the identifier (rows deleted for the
    // handheld included), so the caller's table keeps its order, range and position.
    TTable rows(table.Database());
    rows.SetTableName(table.TableName());
    rows.SetIndexName(QStringLiteral("SYNC_ID"));
    rows.Open();
    // The engine formats the number as the tag's own segment does (STR(SYNC_ID,2) in some
    // tables, the plain number in others).
    const QVariant key(syncId);
    rows.SetRange({key}, {key});
    qint64 next = 1;
    if (!rows.IsEmpty()) {
        rows.Last();
        next = Field(rows, "SYNC_REC").AsInteger() + 1;
    }
    rows.Close();

    Field(row, "SYNC_ID").SetAsInteger(syncId);
    Field(row, "SYNC_REC").SetAsInteger(next);
    Field(row, "SYNC_STAT").SetAsInteger(1);
}

bool NormalizeZipCode(const QString &text, QString &zip)
{
    QString value = text.trimmed().toUpper();
    zip.clear();
    if (value.size() != 5 && !(value.size() == 10 && value.at(5) == u'-'))
        return false;
    value.replace(u'O', u'0');
    zip = value;
    return true;
}

QDate SubtractCentury(const QDate &date)
{
    if (!date.isValid())
        return date;
    const int year = date.year() - 100;
    const int day = std::min(date.day(), QDate(year, date.month(), 1).daysInMonth());
    return QDate(year, date.month(), day);
}

// ---------------------------------------------------------------------------
// Installation

void TFileForm::InstallDataSetRules()
{
    Tran->BeforePost = [this](TTable &t) { TranBeforePost(t); };
    Tran->BeforeDelete = [this](TTable &t) { TranBeforeDelete(t); };
    Tran->AroundWrite = [this](TTable &, const std::function<void()> &write) {
        WriteLineWithTotals(write);
    };
    Invoice->BeforePost = [this](TTable &t) { InvoiceBeforePost(t); };
    Patient->BeforePost = [this](TTable &t) { PatientBeforePost(t); };
    Contact->BeforePost = [this](TTable &t) { ContactBeforePost(t); };
    Employee->BeforePost = [this](TTable &t) { EmployeeBeforePost(t); };
    Recall->BeforePost = [this](TTable &t) { RecallBeforePost(t); };
    Code->BeforePost = [this](TTable &t) { CodeBeforePost(t); };
    Task->BeforePost = [this](TTable &t) { TaskBeforePost(t); };
    Appt->BeforePost = [this](TTable &t) { ApptBeforePost(t); };
    Visit->BeforePost = [this](TTable &t) { VisitBeforePost(t); };
    Immunization->BeforePost = [this](TTable &t) { ImmunizationBeforePost(t); };
    for (TTable *table : {Patient, Contact, Appt, Task, Invoice, Images, NotesHistory,
                          MedicalRecord, Problem, Medication, Visit})
        table->AfterPost = [this](TTable &t) { PatientAfterPost(t); };
    Immunization->AfterPost = [this](TTable &t) { ImmunizationAfterPost(t); };
}

// ---------------------------------------------------------------------------
// Transaction lines and bills

// The rows a roll-up edits stay locked until its transaction ends. A row's own lock ends
// with its post, and a workstation that took it then would still read the total without
// this roll-up's share, and write its own total over it when this one commits.
class TRowHolds
{
public:
    explicit TRowHolds(TDatabase &db) : m_db(db) {}
    ~TRowHolds()
    {
        for (const auto &[table, recno] : std::as_const(m_rows)) {
            try {
                m_db.Driver().UnlockRecord(table, recno);
            } catch (const EDatabaseError &) {
                // The connection is gone, and its locks with it.
            }
        }
    }
    TRowHolds(const TRowHolds &) = delete;
    TRowHolds &operator=(const TRowHolds &) = delete;

    // table stands in edit on the row, so this connection has its lock already:
    // the edit's own lock is taken over where it can be (a lock and an unlock
    // fewer, each a round trip to a server).
    void Hold(TTable &table)
    {
        if (table.TakeEditLock() || m_db.Driver().TryLockRecord(table.SqlName(), table.RecNo()))
            m_rows.append({table.SqlName(), table.RecNo()});
    }

private:
    TDatabase &m_db;
    QList<QPair<QString, qint64>> m_rows;
};

namespace {

void ApplyLineChanges(TFileForm &files, TLineChanges &changes, TRowHolds &holds)
{
    TTable &bills = *files.Invoice;
    TTable &patients = *files.Patient;
    TTable &contacts = *files.Contact;
    EnsureOpen(bills);
    EnsureOpen(contacts);

    {
        TIndexGuard order(bills, QStringLiteral("INVOICE"));
        for (auto it = changes.Bills.cbegin(); it != changes.Bills.cend(); ++it) {
            const TBillChange &change = it.value();
            const TLineEffect *line = change.Line;
            if (bills.FindKey({it.key()})) {
                bills.Edit();
                holds.Hold(bills);
            } else if (line) {
                bills.Append();
                Field(bills, "INVOICE").SetAsInteger(it.key());
                Field(bills, "CLIENT").SetAsString(line->Client);
                Field(bills, "DATE").SetAsDate(line->Date);
                // A bill must be found from its patient's ledger.
                Field(bills, "PATIENT").SetAsString(line->Patient);
                Field(bills, "CLIENTTYPE").SetAsString(line->ClientType);
                EnsureOpen(*files.Firm);
                Field(bills, "TAX_RATE").SetAsDecimal(Field(*files.Firm, "TAX_RATE").AsDecimal());
            } else {
                continue; // the bill of a line taken off is gone already
            }
            if (line) {
                if (Text(bills, "EMPLOYEE").trimmed().isEmpty())
                    Field(bills, "EMPLOYEE").SetAsString(line->Employee);
                if (Text(bills, "CLIENT").trimmed() != line->Client)
                    Field(bills, "CLIENT").SetAsString(line->Client);
            }
            AddMoney(bills, "CHARGES", change.Charges);
            AddMoney(bills, "PAYMENTS", change.Payments);
            AddMoney(bills, "TAXABLE", change.Taxable);
            bills.Post();
        }
    }

    {
        TIndexGuard order(patients, QStringLiteral("CODE"));
        for (auto it = changes.Patients.cbegin(); it != changes.Patients.cend(); ++it) {
            if (!patients.FindKey({it.key()}))
                continue; // no such patient: nobody else's totals take the line
            const TAccountChange &change = it.value();
            patients.Edit();
            holds.Hold(patients);
            AddMoney(patients, "CHARGES", change.Charges);
            AddMoney(patients, "PAYMENTS", change.Payments);
            AddMoney(patients, "FAMILY_FEE", change.FamilyFee);
            AddMoney(patients, "FAMILY_PAY", change.FamilyPay);
            if (change.Line)
                TakeLineDates(patients, *change.Line);
            patients.Post();
        }
    }

    TIndexGuard order(contacts, QStringLiteral("CODE"));
    for (auto it = changes.Contacts.cbegin(); it != changes.Contacts.cend(); ++it) {
        if (!contacts.FindKey({it.key()}))
            continue;
        contacts.Edit();
        holds.Hold(contacts);
        AddMoney(contacts, "FAMILY_FEE", it.value().FamilyFee);
        AddMoney(contacts, "FAMILY_PAY", it.value().FamilyPay);
        contacts.Post();
    }
}

// Bills, patients and family heads change together or not at all. Inside the write of a
// line the rows stay held with the line's, until that write commits.
void ApplyInOneTransaction(TFileForm &files, TLineChanges &changes, TRowHolds *lineHolds)
{
    std::exception_ptr failure;
    {
        std::optional<TRowHolds> ownHolds;
        if (!lineHolds)
            ownHolds.emplace(*files.Database());
        TTransaction transaction(*files.Database());
        try {
            ApplyLineChanges(files, changes, lineHolds ? *lineHolds : *ownHolds);
            transaction.Commit();
        } catch (...) {
            failure = std::current_exception();
            for (TTable *table : {files.Invoice, files.Patient, files.Contact})
                if (Editing(*table))
                    table->Cancel();
        }
    }
    if (failure) {
        for (TTable *table : {files.Invoice, files.Patient, files.Contact})
            Resync(*table);
        std::rethrow_exception(failure);
    }
}

} // namespace

void TFileForm::TranBeforePost(TTable &dataset)
{
    const TField extended = Field(dataset, "EXTENDED");
    extended.SetAsMoney(extended.AsMoney().RoundedToCents());
    if (!Patient->Active())
        return;

    if (Field(dataset, "USER_DATE").IsNull())
        Field(dataset, "USER_DATE").SetAsDate(Field(dataset, "DATE").AsDate());
    Field(dataset, "INVENTORY").SetAsDecimal(Field(dataset, "UNITS").AsDecimal());

    const TBillingCode code = FindBillingCode(Text(dataset, "CODE"));
    const QString type = LineCodeType(code, extended.AsMoney());
    // The totals take the line exactly as it is stored.
    extended.SetAsMoney(RolledUpExtended(type, code.AnesthesiaUnits,
                                         Field(dataset, "AMOUNT").AsMoney(),
                                         Field(dataset, "UNITS").AsDecimal()));
    // Kept so that an edit or delete takes off what this post added.
    Field(dataset, "CODE_TYPE").SetAsString(type);

    TLineEffect now = EffectOfValues(dataset.FieldDefs(), [&] {
        QVariantList values;
        for (int i = 0; i < dataset.FieldCount(); ++i)
            values << dataset.FieldValue(i);
        return values;
    }());
    now.Payment = IsPaymentType(type);
    now.Preventive = code.Found && code.Cpt.left(4) == u"9939";

    std::optional<TLineEffect> before;
    if (dataset.State() == TDataSetState::Edit)
        before = StoredEffect(dataset);

    TLineChanges changes;
    if (before)
        changes.Add(*before, -1, false);
    changes.Add(now, +1, true);
    ApplyInOneTransaction(*this, changes, m_lineHolds);

    // The name of the responsible patient, else of the line's own patient.
    TIndexGuard order(*Patient, QStringLiteral("CODE"));
    if ((!now.Client.isEmpty() && Patient->FindKey({now.Client}))
        || (!now.Patient.isEmpty() && Patient->FindKey({now.Patient})))
        Field(dataset, "NAME").SetAsString(PatientLineName(*Patient));
}

// A line and the totals it changes are written in one transaction: a write refused after
// the roll-up (a lost connection, a value that does not fit) takes the roll-up back.
void TFileForm::WriteLineWithTotals(const std::function<void()> &write)
{
    if (m_lineHolds) {
        write();
        return;
    }
    std::exception_ptr failure;
    {
        TRowHolds holds(*m_db);
        m_lineHolds = &holds;
        try {
            TTransaction transaction(*m_db);
            write();
            transaction.Commit();
        } catch (...) {
            failure = std::current_exception();
        }
        m_lineHolds = nullptr;
    }
    if (failure) {
        for (TTable *table : {Invoice, Patient, Contact})
            if (table->Active() && !Editing(*table))
                Resync(*table);
        std::rethrow_exception(failure);
    }
}

void TFileForm::TranBeforeDelete(TTable &dataset)
{
    if (!Patient->Active())
        return;
    // Held before the totals change, so a line another workstation holds stays whole.
    const bool held = dataset.IsRecordHeld();
    dataset.LockRecord();
    try {
        const std::optional<TLineEffect> before = StoredEffect(dataset);
        if (!before)
            return;
        TLineChanges changes;
        changes.Add(*before, -1, false);
        ApplyInOneTransaction(*this, changes, m_lineHolds);
    } catch (...) {
        if (!held)
            dataset.UnlockRecord();
        throw;
    }
}

void TFileForm::InvoiceBeforePost(TTable &dataset)
{
    RunInvoiceStatusRule(dataset);
}

// ---------------------------------------------------------------------------
// Patients, contacts and the other tables

void TFileForm::PatientBeforePost(TTable &dataset)
{
    if (Field(dataset, "INACTIVE").IsNull())
        Field(dataset, "INACTIVE").SetAsBoolean(false);
    Field(dataset, "FULLNAME")
        .SetAsString(Text(dataset, "LASTNAME").trimmed() + QStringLiteral(", ")
                     + Text(dataset, "FIRSTNAME") + u' ' + Text(dataset, "MIDDLE"));
    if (Field(dataset, "SEND_MAIL").IsNull())
        Field(dataset, "SEND_MAIL").SetAsBoolean(true);
    if (Field(dataset, "SEND_EMAIL").IsNull())
        Field(dataset, "SEND_EMAIL").SetAsBoolean(false);
    UpdatePatientBalances(dataset);
    UpdateZipCodes(dataset);
}

void TFileForm::ContactBeforePost(TTable &dataset)
{
    const TField individual = Field(dataset, "INDIVIDUAL");
    if (Text(dataset, "LASTNAME").trimmed().isEmpty())
        individual.SetAsBoolean(false);
    if (Text(dataset, "COMPANY").trimmed().isEmpty())
        individual.SetAsBoolean(true);
    Field(dataset, "FULLNAME")
        .SetAsString(individual.AsBoolean()
                         ? Text(dataset, "LASTNAME").trimmed() + QStringLiteral(", ")
                               + Text(dataset, "FIRSTNAME") + u' ' + Text(dataset, "MIDDLE")
                         : Text(dataset, "COMPANY"));
    UpdatePatientBalances(dataset);
    UpdateZipCodes(dataset);
}

void TFileForm::EmployeeBeforePost(TTable &dataset)
{
    UpdateZipCodes(dataset);
}

void TFileForm::RecallBeforePost(TTable &dataset)
{
    const QString type = Text(dataset, "RCL_TYPE").trimmed().toUpper();
    Field(dataset, "ALERT").SetAsBoolean(type == u"A" || type == u"B" || type == u"T");
}

void TFileForm::CodeBeforePost(TTable &dataset)
{
    for (const char *name : {"INS1_PMT", "INS2_PMT", "INS3_PMT", "PAT_STMT"})
        if (!Field(dataset, name).AsBoolean())
            Field(dataset, name).SetAsBoolean(false);
    const QString type = Text(dataset, "CODE_TYPE").trimmed().toUpper();
    Field(dataset, "PMT_TYPE")
        .SetAsString(type == LineType::Charge ? QStringLiteral("N") : QStringLiteral("Y"));
    if (!FeeDetail->Active())
        return;
    FillCodeFeeRows(dataset, *FeeSchedule, *FeeDetail);
}

void FillCodeFeeRows(TTable &code, TTable &schedules, TTable &fees)
{
    const QString type = Text(code, "CODE_TYPE").trimmed().toUpper();
    // Every code has a fee row in every fee schedule.
    const QString billCode = Text(code, "CODE").trimmed();
    const QString cpt = Text(code, "CPT_CODE");
    const QString tos = Text(code, "MED_TOS");
    const TMoney fee = Field(code, "FEE").AsMoney();
    const bool deductible = type == LineType::Charge;

    const TOpenStateGuard scheduleState(schedules);
    EnsureOpen(schedules);
    const TBookmark schedulePlace = schedules.GetBookmark();
    TIndexGuard order(fees, QStringLiteral("BILL_CODE"));
    for (schedules.First(); !schedules.Eof(); schedules.Next()) {
        const QString schedule = Text(schedules, "FEE_CODE").trimmed();
        if (fees.FindKey({billCode, schedule})) {
            fees.Edit();
            bool changed = false;
            if (Text(fees, "CPT_CODE").trimmed().isEmpty() && !cpt.trimmed().isEmpty()) {
                Field(fees, "CPT_CODE").SetAsString(cpt);
                changed = true;
            }
            const qint64 amount = Field(fees, "AMOUNT").AsMoney().Units();
            if ((amount < 0 ? -amount : amount) < TMoney::UnitsPerCent
                && Field(fees, "AMOUNT").AsMoney() != fee) {
                Field(fees, "AMOUNT").SetAsMoney(fee);
                changed = true;
            }
            if (Text(fees, "MED_TOS").trimmed().isEmpty() && !tos.trimmed().isEmpty()) {
                Field(fees, "MED_TOS").SetAsString(tos);
                changed = true;
            }
            if (Field(fees, "DEDUCT").IsNull()) {
                Field(fees, "DEDUCT").SetAsBoolean(deductible);
                changed = true;
            }
            if (changed)
                fees.Post();
            else
                fees.Cancel();
        } else {
            fees.Append();
            Field(fees, "BILL_CODE").SetAsString(billCode);
            Field(fees, "FEE_CODE").SetAsString(schedule);
            Field(fees, "CPT_CODE").SetAsString(cpt);
            Field(fees, "MED_TOS").SetAsString(tos);
            Field(fees, "AMOUNT").SetAsMoney(fee);
            Field(fees, "DEDUCT").SetAsBoolean(deductible);
            fees.Post();
        }
    }
    if (schedules.Active())
        GotoRecordNumber(schedules, schedulePlace);
}

void TFileForm::TaskBeforePost(TTable &dataset)
{
    if (Text(dataset, "DONE").trimmed().toUpper() != u"Y")
        Field(dataset, "DONE").SetAsString(QStringLiteral("N"));
}

void TFileForm::ApptBeforePost(TTable &dataset)
{
    if (Text(dataset, "HOLIDAY").trimmed().toUpper() != u"Y")
        Field(dataset, "HOLIDAY").SetAsString(QStringLiteral("N"));
    if (!Field(dataset, "ALARM").AsBoolean()) {
        Field(dataset, "ALARM_LEAD").Clear();
        Field(dataset, "ALARM_UNIT").Clear();
    }
    if (Text(dataset, "RESOURCES").trimmed().isEmpty())
        Field(dataset, "RESOURCES").SetAsString(Text(dataset, "EMPLOYEE") + u',');
}

void TFileForm::VisitBeforePost(TTable &dataset)
{
    for (const char *name : {"GLASSES", "GLASSESN", "HEARINGAID"})
        if (Field(dataset, name).IsNull())
            Field(dataset, name).SetAsBoolean(false);
}

void TFileForm::ImmunizationBeforePost(TTable &dataset)
{
    const bool refused = Field(dataset, "REFUSED").AsBoolean();
    const bool illness = Field(dataset, "ILLNESS").AsBoolean();
    // Nothing is billed for a shot that was not given.
    if (refused || illness)
        Field(dataset, "BILL_CODE").Clear();

    const QString immCode = Text(dataset, "IMM_CODE").trimmed();
    if (immCode.compare(u"OTHER", Qt::CaseInsensitive) != 0) {
        const TOpenStateGuard lookupState(*ImmLookup);
        EnsureOpen(*ImmLookup);
        TIndexGuard order(*ImmLookup, QStringLiteral("CODE"));
        if (ImmLookup->FindKey({immCode})) {
            const QString suffix = refused   ? QStringLiteral(" - Refused")
                                   : illness ? QStringLiteral(" - Had Illness")
                                             : QString();
            Field(dataset, "DESC").SetAsString(Suffixed(Text(*ImmLookup, "DESC"), suffix));
        }
        return;
    }
    const QString desc = Text(dataset, "DESC");
    const QString upper = desc.trimmed().toUpper();
    if (refused) {
        if (!upper.contains(u"REFUSED"))
            Field(dataset, "DESC").SetAsString(Suffixed(desc, QStringLiteral(" - Refused")));
    } else if (illness) {
        if (!upper.contains(u"ILLNESS"))
            Field(dataset, "DESC").SetAsString(Suffixed(desc, QStringLiteral(" - Had Illness")));
    }
}

void TFileForm::PatientAfterPost(TTable &dataset)
{
    if (Field(dataset, "SYNC_REC").AsInteger() > 0)
        return;
    // Rows made here belong to this data set: identifier 0, their own record number.
    dataset.Edit();
    Field(dataset, "SYNC_ID").SetAsInteger(0);
    Field(dataset, "SYNC_REC").SetAsInteger(dataset.RecNo());
    Field(dataset, "SYNC_STAT").Clear();
    dataset.Post();
}

void TFileForm::ImmunizationAfterPost(TTable &dataset)
{
    if (Text(dataset, "STATUS").trimmed() == u"1")
        PatientAfterPost(dataset);
}

// ---------------------------------------------------------------------------
// Zip codes

void TFileForm::UpdateZipCodes(TTable &table)
{
    if (!Lookup->Active())
        return;
    // An edit that leaves the address alone (a balance roll-up, say) teaches
    // the zip table nothing new.
    if (table.State() == TDataSetState::Edit) {
        bool addressChanged = false;
        for (const char *name : {"ZIP", "CITY", "STATE"})
            addressChanged = addressChanged || table.FieldChanged(table.FieldIndex(QLatin1String(name)));
        if (!addressChanged)
            return;
    }
    const QString zip = Text(table, "ZIP").trimmed().toUpper();
    if (zip.isEmpty())
        return;
    const QString city = Text(table, "CITY").trimmed();
    const QString state = Text(table, "STATE").trimmed();
    TIndexGuard order(*Lookup, QStringLiteral("KEY"));
    if (Lookup->FindKey({QStringLiteral("5"), zip})) {
        if (Text(*Lookup, "DESC1").trimmed() == city && Text(*Lookup, "DESC2").trimmed() == state)
            return;
        try {
            Lookup->Edit();
            Field(*Lookup, "DESC1").SetAsString(city);
            Field(*Lookup, "DESC2").SetAsString(state);
            Lookup->Post();
        } catch (const EDatabaseError &) {
            // Another workstation holds the zip row; the last city typed wins next time.
            if (Editing(*Lookup))
                Lookup->Cancel();
        }
        return;
    }
    Lookup->Append();
    Field(*Lookup, "TYPE").SetAsString(QStringLiteral("5"));
    Field(*Lookup, "CODE").SetAsString(zip);
    Field(*Lookup, "DESC1").SetAsString(city);
    Field(*Lookup, "DESC2").SetAsString(state);
    Lookup->Post();
}

void TFileForm::GetCityFromZip(const QString &zip, const QString &city, TTable &dataset)
{
    if (zip.trimmed().isEmpty() || !city.trimmed().isEmpty())
        return;
    EnsureOpen(*Lookup);
    TIndexGuard order(*Lookup, QStringLiteral("KEY"));
    if (!Lookup->FindKey({QStringLiteral("5"), zip.trimmed().toUpper()}))
        return;
    if (!Editing(dataset))
        dataset.Edit();
    Field(dataset, "CITY").SetAsString(Text(*Lookup, "DESC1"));
    Field(dataset, "STATE").SetAsString(Text(*Lookup, "DESC2"));
}
