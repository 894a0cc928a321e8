/*
 * Turns a visit row or a prescription row into the lines of one bill and stores that bill through
 * TBillPosting. The two billing entries differ in the callback they hand to Post, which opens the
 * bill, runs the callback, links the source and then finishes or abandons the bill, all inside one
 * transaction. A refused line is dropped with its reason kept while the others go on; a refused
 * bill leaves the transaction uncommitted. Codes, patients and employees are looked up on cursors
 * from billing::OwnCursor, while the bill and its lines are written on the posting's own tables.
 */
#include "emr/visitbillposting.h"

#include "billing/billposting.h"
#include "billing/tablefields.h"
#include "data/accessrights.h"
#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/fileform.h"
#include "emr/planworktables.h"
#include "framework/dateroutines.h"
#include "framework/tableviews.h"

#include <QSet>

using billing::Editing;
using billing::Field;
using billing::Text;

namespace {

QString Slot(const char *pattern, int n)
{
    return QString::fromLatin1(pattern).arg(n);
}

TField Named(TTable &table, const QString &name)
{
    return table.FieldByName(name);
}

QString NamedText(TTable &table, const QString &name)
{
    return table.FieldByName(name).AsString().trimmed();
}

// Posts the line; one a rule refused is dropped, its refusal kept to be shown.
bool PostLine(TBillPosting &posting, QStringList &refusals)
{
    if (posting.PostLine())
        return true;
    // A refused line can still be in edit or insert here; cancelling it keeps its half-filled
    // values from being carried into the line that follows.
    TTable &line = *posting.Tables().Tran;
    if (Editing(line))
        line.Cancel();
    // A refusal without words leaves no trace in the list, so the number of refusals can be lower
    // than the number of lines left out.
    if (!posting.Refusal().isEmpty())
        refusals << posting.Refusal();
    return false;
}

// A code whose components are posted in its place: its line is posted as it stands, before
// any default of its own is filled in.
bool IsCompound(TTable &codes)
{
    // Reads the row codes stands on, so a successful FindKey for the code must come directly
    // before the call.
    return Field(codes, "COMPOUND").AsBoolean();
}

// Works in three stages: the eight procedure slots, then the immunizations and the visit type's
// default code when anyProcedure is still false, then the co-pay. The bill row must be in edit for
// the fields written on it, which is why the state is tested again before the later writes.
void PostVisitLines(TBillPosting &posting, TTable &visit, TTable &immunizations,
                    const QString &patient, QStringList &refusals)
{
    TTable &bill = *posting.Tables().Invoice;
    if (!Editing(bill))
        bill.Edit();
    // Blank diagnoses are copied too, so on a co-pay bill that is added to, the visit's four
    // diagnoses replace whatever the bill held.
    for (int n = 1; n <= 4; ++n)
        Named(bill, Slot("DIAG%1", n)).SetAsString(NamedText(visit, Slot("DIAG%1", n)));

    TFileForm &files = PracticeData();
    auto codes = billing::OwnCursor(*files.Code, QStringLiteral("CODE"));
    const QString provider = Text(visit, "EMPLOYEE");
    const QDate dateIn = Field(visit, "DATE_IN").AsDate();

    bool anyProcedure = false;
    for (int n = 1; n <= 8; ++n) {
        // A null BILL flag counts as billable; a slot is passed over only when the flag is
        // explicitly false.
        const TField billed = Named(visit, Slot("BILL%1", n));
        if (!billed.IsNull() && !billed.AsBoolean())
            continue;
        // An empty or unknown code is skipped without a refusal text. The FindKey also places
        // codes on the row that IsCompound reads further down.
        const QString code = NamedText(visit, Slot("CPT%1", n));
        if (code.isEmpty() || !codes->FindKey({code}))
            continue;
        TTable &line = posting.NewLine();
        Field(line, "CODE").SetAsString(code);
        // A slot without units keeps the line's own (one), never none.
        const TField units = Named(visit, Slot("UNITS%1", n));
        if (!units.IsNull())
            Field(line, "UNITS").SetAsDecimal(units.AsDecimal());
        Field(line, "DIAG").SetAsString(NamedText(visit, Slot("PROCDIAG%1", n)));
        if (IsCompound(*codes)) {
            PostLine(posting, refusals);
            anyProcedure = true;
            continue;
        }
        // The code's defaults come between: the visit's own modifiers stand over the code's.
        posting.Rules().FillCodeDefaults(line);
        // The slot number comes first in the visit's field name: for slot 3, modifier 2, MOD32 of
        // the visit goes to MOD2 of the line. Blank modifiers are written as well and so clear
        // those the code's defaults gave.
        for (int m = 1; m <= 4; ++m)
            Named(line, QStringLiteral("MOD%1").arg(m))
                .SetAsString(NamedText(visit, QStringLiteral("MOD%1%2").arg(n).arg(m)));
        // Set after the code defaults, so that the visit's provider is the one left on the line.
        Field(line, "EMPLOYEE").SetAsString(provider);
        if (PostLine(posting, refusals))
            anyProcedure = true;
    }

    if (!anyProcedure) {
        const qint64 visitNo = Field(visit, "VISIT").AsInteger();
        // The rows given for the patient can belong to other visits as well, hence the test on
        // VISIT inside the loop.
        RangeGivenImmunizations(immunizations, patient);
        QSet<QString> handled;
        for (immunizations.First(); !immunizations.Eof(); immunizations.Next()) {
            if (Field(immunizations, "VISIT").AsInteger() != visitNo)
                continue;
            const QString code = Text(immunizations, "BILL_CODE");
            if (handled.contains(code))
                continue;
            // One line per billing code: two rows with the same code give a single line, with the
            // units worked out from the first of them. The code is noted before the lookup, so an
            // unknown one is not searched for twice.
            handled.insert(code);
            if (code.isEmpty() || !codes->FindKey({code}))
                continue;
            TTable &line = posting.NewLine();
            // These lines carry the check-in date explicitly; the procedure lines above keep the
            // date the posting gives a new line.
            Field(line, "DATE").SetAsDate(dateIn);
            Field(line, "CODE").SetAsString(code);
            Field(line, "UNITS").SetAsDecimal(ImmunizationUnits(immunizations, *codes));
            Field(line, "EMPLOYEE").SetAsString(provider);
            PostLine(posting, refusals);
        }

        auto lookups = billing::OwnCursor(*files.Lookup, QStringLiteral("KEY"));
        // Follows the immunization lines and is tried even when there were none, so a visit
        // without billable procedures can still get its visit type's charge.
        const QString code = VisitTypeDefaultCode(visit, *lookups, *codes);
        if (!code.isEmpty() && codes->FindKey({code})) {
            TTable &line = posting.NewLine();
            Field(line, "CODE").SetAsString(code);
            if (IsCompound(*codes)) {
                PostLine(posting, refusals);
            } else {
                posting.Rules().FillCodeDefaults(line);
                Field(line, "EMPLOYEE").SetAsString(provider);
                PostLine(posting, refusals);
            }
        }
    }

    // Two different amounts are at work: the visit's COPAY becomes the AMOUNT of a line, while the
    // COPAY of the patient's row goes into the bill's DEDUCTIBLE. A zero co-pay on the visit skips
    // both.
    const TMoney copay = Field(visit, "COPAY").AsMoney();
    if (!billing::IsZero(copay)) {
        auto patients = billing::OwnCursor(*files.Patient, QStringLiteral("CODE"));
        if (patients->FindKey({patient})) {
            // Posting the lines may have taken the bill row out of edit since the diagnoses were
            // written.
            if (!Editing(bill))
                bill.Edit();
            Field(bill, "DEDUCTIBLE").SetAsMoney(Field(*patients, "COPAY").AsMoney());
        }
        const QString code = Text(visit, "COPAY_CODE");
        // The code's defaults are not filled in for this line; its units, amount and provider are
        // all given here.
        if (!code.isEmpty() && codes->FindKey({code})) {
            TTable &line = posting.NewLine();
            Field(line, "DATE").SetAsDate(dateIn);
            Field(line, "CODE").SetAsString(code);
            Field(line, "UNITS").SetAsDecimal(TDecimal::FromInteger(1));
            Field(line, "AMOUNT").SetAsMoney(copay);
            Field(line, "EMPLOYEE").SetAsString(provider);
            PostLine(posting, refusals);
        }
    }
}

void PostRxLines(TBillPosting &posting, TTable &rx, const QStringList &codeFields,
                 QStringList &refusals)
{
    auto codes = billing::OwnCursor(*PracticeData().Code, QStringLiteral("CODE"));
    for (const QString &field : codeFields) {
        const QString code = NamedText(rx, field);
        if (code.isEmpty() || !codes->FindKey({code}))
            continue;
        TTable &line = posting.NewLine();
        Field(line, "CODE").SetAsString(code);
        Field(line, "UNITS").SetAsDecimal(TDecimal::FromInteger(1));
        // A compound code is posted without defaults, as in the visit's slots; a plain one takes
        // them after its units of one are set.
        if (!IsCompound(*codes))
            posting.Rules().FillCodeDefaults(line);
        PostLine(posting, refusals);
    }
}

} // namespace

TVisitBillHeader TVisitBillPosting::VisitHeader(TTable &visit)
{
    TVisitBillHeader header;
    header.Patient = Text(visit, "PATIENT");
    header.Provider = Text(visit, "EMPLOYEE");
    auto employees = billing::OwnCursor(*PracticeData().Employee, QStringLiteral("EMPLOYEE"));
    // A provider not on the employee file, or one without SUPER_DR, bills under the visit's own
    // code. BillNo and LineDate keep their defaults, so the header describes a new bill until the
    // caller fills them in.
    if (employees->FindKey({header.Provider})) {
        const QString supervisor = Text(*employees, "SUPER_DR");
        if (!supervisor.isEmpty())
            header.Provider = supervisor;
    }
    header.Date = Today();
    header.VisitNo = Field(visit, "VISIT").AsInteger();
    return header;
}

TVisitBillHeader TVisitBillPosting::RxHeader(TTable &rx)
{
    TVisitBillHeader header;
    header.Patient = Text(rx, "PATIENT");
    header.Date = Today();
    TFileForm &files = PracticeData();
    const QString employee = Text(rx, "EMPLOYEE").toUpper();
    auto employees = billing::OwnCursor(*files.Employee, QStringLiteral("EMPLOYEE"));
    // The provider is taken from the employee's ADMIN text. An empty answer, like an unknown
    // employee, leads on to the patient's PROVIDER, and if the patient is not found either the
    // provider stays empty.
    if (!employee.isEmpty() && employees->FindKey({employee}))
        header.Provider = AdminDefaultProvider(Field(*employees, "ADMIN").AsString());
    if (header.Provider.isEmpty()) {
        auto patients = billing::OwnCursor(*files.Patient, QStringLiteral("CODE"));
        if (patients->FindKey({header.Patient}))
            header.Provider = Text(*patients, "PROVIDER");
    }
    return header;
}

TVisitBillResult TVisitBillPosting::BillVisit(const TVisitBillHeader &header, TTable &visit,
                                              TTable &immunizations,
                                              const std::function<void(qint64 bill)> &link)
{
    // The callback captures by reference, which holds because Post runs it before returning.
    return Post(
        header,
        [&](TBillPosting &posting, QStringList &refusals) {
            PostVisitLines(posting, visit, immunizations, header.Patient, refusals);
        },
        link);
}

TVisitBillResult TVisitBillPosting::BillRx(const TVisitBillHeader &header, TTable &rx,
                                           const QStringList &codeFields,
                                           const std::function<void(qint64 bill)> &link)
{
    return Post(
        header,
        [&](TBillPosting &posting, QStringList &refusals) {
            PostRxLines(posting, rx, codeFields, refusals);
        },
        link);
}

// The common path of both entries. Refusals and engine errors come back as text in the result, an
// EAbort comes back as an unposted result without text, and other exceptions pass on to the
// caller.
TVisitBillResult TVisitBillPosting::Post(
    const TVisitBillHeader &header,
    const std::function<void(TBillPosting &, QStringList &refusals)> &lines,
                                         const std::function<void(qint64 bill)> &link)
{
    TVisitBillResult result;
    TBillPosting posting;
    TBillState &state = posting.State();
    // Visit and line date go into the state before the bill is opened and before any line is made.
    state.VisitNo = header.VisitNo;
    state.NextLineDate = header.LineDate;
    TTable &bill = *posting.Tables().Invoice;
    try {
        TTransaction transaction(*bill.Database());
        try {
            QDate date = header.Date;
            QString provider = header.Provider;
            // Remembered because adding to an existing bill switches the setting off for OpenBill;
            // it is put back before the new lines are posted.
            const bool showItemBalances = posting.ShowItemBalances;
            if (header.BillNo > 0) {
                // The co-pay bill is taken as it is on file: its own date and provider, its
                // stored lines keeping their item balances through the opening.
                bill.CancelRange();
                // FindKey searches by the current index, so INVOICE has to be selected first. When
                // the number is not found, the date and provider of the header stay in use.
                bill.SetIndexName(QStringLiteral("INVOICE"));
                if (bill.FindKey({header.BillNo})) {
                    date = Field(bill, "DATE").AsDate();
                    provider = Text(bill, "EMPLOYEE");
                }
                posting.ShowItemBalances = false;
            }
            posting.OpenBill(header.Patient, header.BillNo, date, provider);
            posting.ShowItemBalances = showItemBalances;
            result.Warnings << posting.TakeWarnings();
            result.BillNo = state.BillNumber;
            if (header.BillNo > 0) {
                if (!Editing(bill))
                    bill.Edit();
                // Cleared before the lines are tried, so the bill loses its COPAY flag even when
                // no new line gets posted.
                Field(bill, "COPAY").SetAsBoolean(false);
            }
            lines(posting, result.LineRefusals);
            // Runs before the bill is finished but inside the transaction, so a refusal in
            // FinishBill also takes back the bill number written on the source.
            if (link)
                link(result.BillNo);
            if (!posting.Ledger().BillHasLines()) {
                // Nothing to finish: the bill waits, empty, for lines typed in its window.
                TTable &lineCursor = *posting.Tables().Tran;
                // An unfinished line is cancelled and the bill row posted before AbandonBill.
                // Posted is set all the same, so the commit below keeps the empty bill.
                if (Editing(lineCursor))
                    lineCursor.Cancel();
                if (Editing(bill))
                    bill.Post();
                posting.AbandonBill();
                result.Posted = true;
            } else if (posting.FinishBill()) {
                result.Warnings << posting.TakeWarnings();
                result.Posted = true;
            } else {
                result.Refusal = posting.Refusal();
                posting.AbandonBill();
            }
            if (result.Posted)
                transaction.Commit();
        } catch (...) {
            // The bill is let go while the transaction still exists; rethrowing then destroys the
            // transaction uncommitted before the outer handlers run.
            posting.AbandonBill();
            throw;
        }
    } catch (const EBillRefused &refusal) {
        result.Refusal = refusal.Message;
    } catch (const EDatabaseError &error) {
        result.Refusal = error.Message();
    } catch (const EAbort &) {
        // Said already, or nothing to say.
    }
    // The number, line refusals and warnings were gathered while the bill was being written.
    // Without a commit they describe nothing stored, so Refusal alone is left.
    if (!result.Posted) {
        result.BillNo = 0;
        result.LineRefusals.clear();
        result.Warnings.clear();
    }
    // The rollback, or the writes, left the shared cursors behind what is stored.
    TBillPosting::RefreshShared();
    TFileForm &files = PracticeData();
    for (const TTable *shared : {files.Patient, files.Invoice, files.Tran, files.Visit})
        RefreshTableViews(shared->TableName());
    return result;
}
