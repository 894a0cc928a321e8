/*
 * Merges the laptop's marked rows into the desktop database one table at a time, then replaces the
 * laptop's tables with the result. Run walks the chosen groups and calls SyncFile for each table
 * number. SyncFile matches rows by their sync pair and, for visits and invoices, calls helpers
 * that replace the detail rows as well. Those helpers share cursors that SyncFile opens before the
 * merge and closes after it, so they depend on being called from there. Stock, patient and
 * guarantor figures are adjusted on the desktop as bills arrive, and bills that lack a needed row
 * are collected in a list.
 */
#include "exchange/syncrun.h"

#include "billing/ledgerrules.h"
#include "data/engine/database.h"
#include "data/engine/decimal.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/ledgerlinetypes.h"
#include "exchange/backuptablefile.h"

namespace {

constexpr int PatientTag = 4, CodeTag = 10, InvoiceTag = 11, TranTag = 12, ContactTag = 16,
              DiagnosisTag = 21, VisitTag = 34, GuidanceTag = 35, SystemTag = 36;

// An empty or unconvertible value counts as zero with two decimals, so totals can be summed
// without testing each field first.
TDecimal Amount(const QVariant &value)
{
    return value.isValid() && value.canConvert<TDecimal>() ? value.value<TDecimal>()
                                                           : TDecimal(0, 2);
}

QVariant Money(const TDecimal &value)
{
    return QVariant::fromValue(value);
}

// Looks a code up on a cursor open on its CODE index.
bool FindCode(TTable &table, const QString &code)
{
    // A blank code is reported as not found without moving the cursor, so callers that treat blank
    // as allowed must test for it themselves.
    return !code.trimmed().isEmpty()
           && table.Locate(QStringLiteral("CODE"), {code});
}

// Appends to destination a copy of source's current row.
void CopyRow(TTable &destination, TTable &source)
{
    destination.Append();
    CopyMatchingFields(destination, source);
    destination.Post();
}

} // namespace

// The order matters. Billing adjusts patient and contact rows on the desktop and then copies both
// tables over the laptop's, so patients (4) and addresses (16) have to be merged before invoices
// (11).
QList<QList<int>> TSyncGroups::Tables() const
{
    QList<QList<int>> groups;
    const auto add = [&](bool on, const QList<int> &tags) {
        if (on)
            groups << tags;
    };
    add(Patients, {4});
    add(Address, {16});
    add(Notes, {29});
    add(Billing, {11});
    add(Appointments, {7});
    add(Tasks, {9});
    add(Reminders, {17});
    add(Images, {23});
    // Tables 35 and 36 are not listed because SyncFile merges and copies them together with visit
    // table 34.
    add(MedicalRecords, {32, 33, 34, 37, 38});
    return groups;
}

// Cursors that live only while the invoice table is merged. Patient and Guarantor are two cursors
// on the same desktop table, so looking up the guarantor does not move the patient's cursor.
struct TSyncRun::TBillingTables
{
    std::unique_ptr<TTable> Tran, TranLaptop, Patient, Guarantor, Client, Code, CodeLaptop, Diag,
        DiagLaptop;
};

struct TSyncRun::TVisitTables
{
    std::unique_ptr<TTable> Guidance, GuidanceLaptop, System, SystemLaptop;
};

TSyncRun::TSyncRun(TDatabase &desktop, TDatabase &laptop, const QString &practice)
    : m_desktop(desktop), m_laptop(laptop), m_practice(practice)
{}

// Defined here because the header only declares the two nested structs, and unique_ptr needs the
// complete types to delete them.
TSyncRun::~TSyncRun() = default;

QString TSyncRun::Name(int tag) const
{
    return TDatabase::SqlTableName(TableFileName(m_practice, tag));
}

std::unique_ptr<TTable> TSyncRun::Open(TDatabase &db, int tag, const QString &index,
                                       bool exclusive)
{
    auto table = std::make_unique<TTable>(&db);
    table->SetTableName(Name(tag));
    table->SetExclusive(exclusive);
    table->Open();
    table->SetIndexName(index);
    return table;
}

// Once a group has started, all its tables are processed before cancelled is asked again. An
// exception from SyncFile ends the run, while tables merged earlier stay merged.
void TSyncRun::Run(const TSyncGroups &groups, const std::function<bool()> &cancelled)
{
    for (const QList<int> &tags : groups.Tables()) {
        if (cancelled && cancelled())
            return;
        for (const int tag : tags)
            SyncFile(tag);
    }
}

// The inner block closes the cursors and ends the desktop transaction before CopyBack replaces the
// same tables. The laptop cursor is opened exclusively, so it must be gone by then.
void TSyncRun::SyncFile(int tag)
{
    {
        auto laptop = Open(m_laptop, tag, QStringLiteral("SYNC"), true);
        auto desktop = Open(m_desktop, tag, {});
        TTransaction transaction(m_desktop);
        if (tag == VisitTag) {
            m_visits = std::make_unique<TVisitTables>();
            m_visits->Guidance = Open(m_desktop, GuidanceTag, QStringLiteral("VISIT"));
            m_visits->GuidanceLaptop = Open(m_laptop, GuidanceTag, QStringLiteral("VISIT"));
            m_visits->System = Open(m_desktop, SystemTag, QStringLiteral("VISIT"));
            m_visits->SystemLaptop = Open(m_laptop, SystemTag, QStringLiteral("VISIT"), true);
        } else if (tag == InvoiceTag) {
            m_billing = std::make_unique<TBillingTables>();
            TBillingTables &b = *m_billing;
            b.Tran = Open(m_desktop, TranTag, QStringLiteral("INVOICE"));
            b.TranLaptop = Open(m_laptop, TranTag, QStringLiteral("INVOICE"), true);
            b.Patient = Open(m_desktop, PatientTag, QStringLiteral("CODE"));
            b.Guarantor = Open(m_desktop, PatientTag, QStringLiteral("CODE"));
            b.Client = Open(m_desktop, ContactTag, QStringLiteral("CODE"));
            b.Code = Open(m_desktop, CodeTag, QStringLiteral("CODE"));
            b.CodeLaptop = Open(m_laptop, CodeTag, QStringLiteral("CODE"));
            b.Diag = Open(m_desktop, DiagnosisTag, QStringLiteral("CODE"));
            b.DiagLaptop = Open(m_laptop, DiagnosisTag, QStringLiteral("CODE"));
        }
        // The detail cursors are members and outlive the block unless reset. On an error they are
        // closed before the transaction object is destroyed, on success before CopyBack.
        const auto release = [&] {
            m_visits.reset();
            m_billing.reset();
        };
        try {
            // Takes the laptop rows whose mark is 1 or 2. The loop does not change these rows, so
            // Next can walk the range.
            laptop->SetRange({1}, {2});
            for (laptop->First(); !laptop->Eof(); laptop->Next()) {
                const QVariant syncId = laptop->FieldByName(QStringLiteral("SYNC_ID")).Value();
                const QVariant syncRec = laptop->FieldByName(QStringLiteral("SYNC_REC")).Value();
                const bool found =
                    desktop->Locate(QStringLiteral("SYNC_ID;SYNC_REC"), {syncId, syncRec});
                // Changed at the desktop too: the desktop's row wins, and with it the
                // detail of that visit or bill, so header and detail agree.
                if (found
                    && desktop->FieldByName(QStringLiteral("SYNC_STAT")).AsInteger() == 2)
                    continue;
                // The amounts the desktop held before this merge. They have to be read before the
                // laptop's row is copied over them, and they stay zero for a bill new to the
                // desktop, so that its whole amount counts as the change.
                QVariant charges = Money(TDecimal(0, 2));
                QVariant payments = charges;
                if (found) {
                    if (tag == InvoiceTag) {
                        charges = desktop->FieldByName(QStringLiteral("CHARGES")).Value();
                        payments = desktop->FieldByName(QStringLiteral("PAYMENTS")).Value();
                    }
                    desktop->Edit();
                } else {
                    desktop->Append();
                }
                CopyMatchingFields(*desktop, *laptop);
                // The copy brought the laptop's mark along. Left at 2, it would make this row look
                // like one changed at the desktop.
                desktop->FieldByName(QStringLiteral("SYNC_STAT")).SetAsInteger(0);
                desktop->Post();
                // The laptop cursor still stands on the header just merged, which supplies the key
                // for its detail rows.
                if (tag == VisitTag)
                    ProcessVisitTables(laptop->FieldByName(QStringLiteral("VISIT")).AsInteger());
                else if (tag == InvoiceTag)
                    ProcessBillingTables(laptop->FieldByName(QStringLiteral("INVOICE")).AsInteger(),
                                         *laptop, charges, payments);
            }
            laptop->CancelRange();
            // The desktop's own marks are gone once the laptop has its copy.
            desktop->SetIndexName(QStringLiteral("SYNC"));
            desktop->SetRange({1}, {99});
            // Clearing the mark takes the row out of the range, so the loop goes back to First
            // each time and ends when the range is empty. Next could step over a row.
            for (desktop->First(); !desktop->Eof(); desktop->First()) {
                desktop->Edit();
                desktop->FieldByName(QStringLiteral("SYNC_STAT")).Clear();
                desktop->Post();
            }
            transaction.Commit();
        } catch (...) {
            release();
            throw;
        }
        release();
    }
    // Merging bills also changes codes, diagnoses, patients and contacts on the desktop, so those
    // tables go back to the laptop along with the invoices and their lines.
    QList<int> back{tag};
    if (tag == VisitTag)
        back << GuidanceTag << SystemTag;
    else if (tag == InvoiceTag)
        back = {CodeTag, DiagnosisTag, InvoiceTag, TranTag, PatientTag, ContactTag};
    CopyBack(back);
}

// The desktop merge is already committed at this point, so an error here does not undo it.
void TSyncRun::CopyBack(const QList<int> &tags)
{
    TTransaction transaction(m_laptop);
    for (const int tag : tags)
        ReplaceTable(m_desktop, Name(tag), m_laptop, Name(tag));
    transaction.Commit();
}

// A bill may lack several rows, for example a code and a patient, but is listed once. The list
// keeps growing over all SyncFile calls of this object.
void TSyncRun::Unadjusted(qint64 bill)
{
    if (!m_unadjusted.contains(bill))
        m_unadjusted << bill;
}

// Replaces the visit's detail as a whole instead of matching rows: the desktop's rows for the
// visit are deleted, then the laptop's are appended. Rows removed on the laptop disappear from the
// desktop this way.
void TSyncRun::ProcessVisitTables(qint64 visit)
{
    for (auto [desktop, laptop] : {std::pair{m_visits->Guidance.get(), m_visits->GuidanceLaptop.get()},
                                   std::pair{m_visits->System.get(), m_visits->SystemLaptop.get()}}) {
        desktop->SetRange({visit}, {visit});
        // Delete moves on to the following row, so the loop has no Next.
        for (desktop->First(); !desktop->Eof();)
            desktop->Delete();
        desktop->CancelRange();
        laptop->SetRange({visit}, {visit});
        for (laptop->First(); !laptop->Eof(); laptop->Next())
            CopyRow(*desktop, *laptop);
        laptop->CancelRange();
    }
}

// Replaces the bill's lines, moves the patient's and guarantor's totals by the change in the bill,
// then adds missing diagnosis codes. charges and payments are the desktop's amounts from before
// the header was overwritten.
void TSyncRun::ProcessBillingTables(qint64 bill, TTable &laptopBill, const QVariant &charges,
                                    const QVariant &payments)
{
    TBillingTables &b = *m_billing;
    // The lower key names only the bill, while the upper key adds the last possible date, so the
    // range holds the bill's lines of every date.
    b.Tran->SetRange({bill}, {bill, QDate(9999, 12, 31)});
    for (b.Tran->First(); !b.Tran->Eof();) {
        // Must come before Delete because it reads the line's code and amounts.
        LineDeleted(*b.Tran);
        b.Tran->Delete();
    }
    b.TranLaptop->SetRange({bill}, {bill, QDate(9999, 12, 31)});
    for (b.TranLaptop->First(); !b.TranLaptop->Eof(); b.TranLaptop->Next()) {
        b.Tran->Append();
        CopyMatchingFields(*b.Tran, *b.TranLaptop);
        // Called between Append and Post because it may still fill in NOTES and INV_POSTED on the
        // line.
        LinePosted(*b.Tran, true, bill);
        b.Tran->Post();
    }
    b.TranLaptop->CancelRange();
    b.Tran->CancelRange();

    // Only the difference is passed on, since the totals cover other bills too. A bill that was
    // 100.00 and is now 130.00 adds 30.00, and a new bill of 130.00 adds all of it.
    const TDecimal charged = Amount(laptopBill.FieldByName(QStringLiteral("CHARGES")).Value())
                             - Amount(charges);
    const TDecimal paid = Amount(laptopBill.FieldByName(QStringLiteral("PAYMENTS")).Value())
                          - Amount(payments);
    const QString patientCode = laptopBill.FieldByName(QStringLiteral("PATIENT")).AsString();
    TTable &patient = *b.Patient;
    // Without the patient the guarantor cannot be found either, because its code is read from the
    // patient's row. The diagnosis codes below are still handled.
    if (!FindCode(patient, patientCode)) {
        Unadjusted(bill);
    } else {
        patient.Edit();
        const auto add = [&](TTable &row, const char *field, const TDecimal &by) {
            const TField value = row.FieldByName(QLatin1String(field));
            value.SetValue(Money(Amount(value.Value()) + by));
        };
        add(patient, "CHARGES", charged);
        add(patient, "PAYMENTS", paid);
        // The balance is a sum, so payments are expected to carry a minus sign: charges of 100.00
        // and payments of -40.00 leave 60.00.
        patient.FieldByName(QStringLiteral("BALANCE"))
            .SetValue(Money(Amount(patient.FieldByName(QStringLiteral("CHARGES")).Value())
                            + Amount(patient.FieldByName(QStringLiteral("PAYMENTS")).Value())));
        patient.Post();
        const QString client = patient.FieldByName(QStringLiteral("CLIENT")).AsString();
        // Type G points to the contact table, and other types to the patient table. In the second
        // case the guarantor may be the patient's own row, which is why the patient is posted
        // before this edit begins.
        TTable &guarantor = patient.FieldByName(QStringLiteral("CLIENTTYPE")).AsString() == u"G"
                                ? *b.Client
                                : *b.Guarantor;
        if (!FindCode(guarantor, client)) {
            Unadjusted(bill);
        } else {
            guarantor.Edit();
            add(guarantor, "FAMILY_FEE", charged);
            add(guarantor, "FAMILY_PAY", paid);
            guarantor.FieldByName(QStringLiteral("FAMILY_BAL"))
                .SetValue(Money(Amount(guarantor.FieldByName(QStringLiteral("FAMILY_FEE")).Value())
                                + Amount(guarantor.FieldByName(QStringLiteral("FAMILY_PAY")).Value())));
            guarantor.Post();
        }
    }

    // A diagnosis known only to the laptop has to be added to the desktop now, because the
    // desktop's table later replaces the laptop's. Blank fields are skipped, and a code missing on
    // both sides lists the bill.
    for (int i = 1; i <= 4; ++i) {
        const QString code = laptopBill.FieldByName(QStringLiteral("DIAG%1").arg(i)).AsString();
        if (code.trimmed().isEmpty() || FindCode(*b.Diag, code))
            continue;
        if (FindCode(*b.DiagLaptop, code))
            CopyRow(*b.Diag, *b.DiagLaptop);
        else
            Unadjusted(bill);
    }
}

// Completes a line that is being appended and applies its effects to the code and patient rows.
// The line must be in an editable state, and the caller posts it.
void TSyncRun::LinePosted(TTable &line, bool isNew, qint64 bill)
{
    TBillingTables &b = *m_billing;
    const QString code = line.FieldByName(QStringLiteral("CODE")).AsString();
    bool haveCode = FindCode(*b.Code, code);
    if (!haveCode && FindCode(*b.CodeLaptop, code)) {
        CopyRow(*b.Code, *b.CodeLaptop);
        // Searching again puts the cursor on the copied code, whose NOTES, CODE_TYPE and INVENTORY
        // fields are read below.
        haveCode = FindCode(*b.Code, code);
    }
    if (!haveCode && !code.trimmed().isEmpty())
        Unadjusted(bill);
    const QString patientCode = line.FieldByName(QStringLiteral("PATIENT")).AsString();
    const bool havePatient = !patientCode.trimmed().isEmpty() && FindCode(*b.Patient, patientCode);
    if (!patientCode.trimmed().isEmpty() && !havePatient)
        Unadjusted(bill);
    if (!haveCode)
        return;
    // Notes already on the line are kept; the code's standard notes only fill an empty field.
    if (havePatient && isNew && line.FieldByName(QStringLiteral("NOTES")).AsString().isEmpty()) {
        const QString notes = b.Code->FieldByName(QStringLiteral("NOTES")).AsString();
        if (!notes.isEmpty())
            line.FieldByName(QStringLiteral("NOTES")).SetAsString(notes);
    }
    if (havePatient
        && b.Code->FieldByName(QStringLiteral("CODE_TYPE")).AsString() != LineType::BarePayment) {
        const QDate date = line.FieldByName(QStringLiteral("DATE")).AsDate();
        TTable &patient = *b.Patient;
        const QDate first = patient.FieldByName(QStringLiteral("FIRST_DATE")).AsDate();
        const QDate last = patient.FieldByName(QStringLiteral("LAST_DATE")).AsDate();
        // The two dates only ever widen. With 10 March and 20 March stored, a line of 5 March
        // lowers the first and leaves the last; if both are empty, the line's date goes into both.
        const bool lower = date.isValid() && (!first.isValid() || first > date);
        const bool raise = date.isValid() && (!last.isValid() || last < date);
        if (lower || raise) {
            // A failed update is cancelled so that the cursor returns to browsing and can serve
            // the next line.
            try {
                patient.Edit();
                if (lower)
                    patient.FieldByName(QStringLiteral("FIRST_DATE")).SetAsDate(date);
                if (raise)
                    patient.FieldByName(QStringLiteral("LAST_DATE")).SetAsDate(date);
                patient.Post();
            } catch (const EDatabaseError &) {
                // the dates are a convenience of the patient list; the line matters
                if (patient.State() != TDataSetState::Browse)
                    patient.Cancel();
            }
        }
    }
    if (b.Code->FieldByName(QStringLiteral("INVENTORY")).AsBoolean()) {
        TTable &stock = *b.Code;
        stock.Edit();
        // With 20 on hand, a line with INVENTORY 0 and UNITS 3 leaves 17.
        stock.FieldByName(QStringLiteral("ON_HAND"))
            .SetValue(Money(Amount(stock.FieldByName(QStringLiteral("ON_HAND")).Value())
                            + Amount(line.FieldByName(QStringLiteral("INVENTORY")).Value())
                            - Amount(line.FieldByName(QStringLiteral("UNITS")).Value())));
        stock.Post();
        line.FieldByName(QStringLiteral("INV_POSTED")).SetAsBoolean(true);
    }
}

// Does nothing unless the line's code is on the desktop and is marked for inventory. A database
// error while the code is updated is swallowed after cancelling the edit, so the line can still be
// deleted.
void TSyncRun::LineDeleted(TTable &line)
{
    TBillingTables &b = *m_billing;
    if (!FindCode(*b.Code, line.FieldByName(QStringLiteral("CODE")).AsString())
        || !b.Code->FieldByName(QStringLiteral("INVENTORY")).AsBoolean())
        return;
    try {
        b.Code->Edit();
        b.Code->FieldByName(QStringLiteral("ON_HAND"))
            .SetValue(Money(Amount(b.Code->FieldByName(QStringLiteral("ON_HAND")).Value())
                            + Amount(line.FieldByName(QStringLiteral("INVENTORY")).Value())));
        b.Code->Post();
    } catch (const EDatabaseError &) {
        if (b.Code->State() != TDataSetState::Browse)
            b.Code->Cancel();
    }
}
