#include "emr/postvisitcharges.h"

#include "billing/billingform.h"
#include "billing/tablefields.h"
#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/fileform.h"
#include "emr/planworktables.h"
#include "framework/dateroutines.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"

#include <QSet>

using billing::Editing;

namespace {

TField Field(TTable &table, const QString &name)
{
    return table.FieldByName(name);
}

QString Text(TTable &table, const QString &name)
{
    return table.FieldByName(name).AsString().trimmed();
}

QString Slot(const char *pattern, int n)
{
    return QString::fromLatin1(pattern).arg(n);
}

// A fresh line of the open bill: the one transaction entry offers when it stands empty.
void NewLine(TBillingForm &window)
{
    TTable &lines = *window.TableTran;
    if (!Editing(lines))
        lines.Append();
}

// Posts the line through transaction entry; a line its rules refused is dropped.
bool PostLine(TBillingForm &window)
{
    if (window.PostLine())
        return true;
    if (Editing(*window.TableTran))
        window.TableTran->Cancel();
    return false;
}

} // namespace

bool OpenVisitBill(TBillingForm &window)
{
    if (window.BillOpen())
        return true;
    window.MaskEditBill->clear();
    if (window.MaskEditBill->isVisible())
        window.MaskEditBill->setFocus();
    if (window.MaskEditDate->isVisible())
        window.MaskEditDate->setFocus();
    window.DBGrid1Enter();
    return window.BillOpen();
}

bool PostVisitCharges(const QString &patient, TTable &visit, TTable &immunizations,
                      TBillingForm &window)
{
    if (!OpenVisitBill(window))
        return false;

    TTable &bill = *window.TableInvoice;
    if (!Editing(bill))
        bill.Edit();
    for (int n = 1; n <= 4; ++n)
        Field(bill, Slot("DIAG%1", n)).SetAsString(Text(visit, Slot("DIAG%1", n)));
    window.ShowDiagnoses();

    TFileForm &files = PracticeData();
    auto codes = billing::OwnCursor(*files.Code, QStringLiteral("CODE"));
    const QString provider = Text(visit, QStringLiteral("EMPLOYEE"));
    const QDate dateIn = Field(visit, QStringLiteral("DATE_IN")).AsDate();
    TTable &lines = *window.TableTran;

    bool anyProcedure = false;
    for (int n = 1; n <= 8; ++n) {
        const TField billed = Field(visit, Slot("BILL%1", n));
        if (!billed.IsNull() && !billed.AsBoolean())
            continue;
        const QString code = Text(visit, Slot("CPT%1", n));
        if (code.isEmpty() || !codes->FindKey({code}))
            continue;
        NewLine(window);
        Field(lines, QStringLiteral("CODE")).SetAsString(code);
        // A slot without units keeps the line's own (one), never none.
        const TField units = Field(visit, Slot("UNITS%1", n));
        if (!units.IsNull())
            Field(lines, QStringLiteral("UNITS")).SetAsDecimal(units.AsDecimal());
        Field(lines, QStringLiteral("DIAG")).SetAsString(Text(visit, Slot("PROCDIAG%1", n)));
        // The code's defaults come between: a charge takes transaction entry's pointer, and
        // the visit's own modifiers stand over the code's.
        window.SetCodeDefaults();
        if (!Editing(lines)) {
            anyProcedure = true; // a compound code: its components are posted already
            continue;
        }
        for (int m = 1; m <= 4; ++m)
            Field(lines, QStringLiteral("MOD%1").arg(m))
                .SetAsString(Text(visit, QStringLiteral("MOD%1%2").arg(n).arg(m)));
        Field(lines, QStringLiteral("EMPLOYEE")).SetAsString(provider);
        if (PostLine(window))
            anyProcedure = true;
    }

    if (!anyProcedure) {
        const qint64 visitNo = Field(visit, QStringLiteral("VISIT")).AsInteger();
        RangeGivenImmunizations(immunizations, patient);
        QSet<QString> handled;
        for (immunizations.First(); !immunizations.Eof(); immunizations.Next()) {
            if (Field(immunizations, QStringLiteral("VISIT")).AsInteger() != visitNo)
                continue;
            const QString code = Text(immunizations, QStringLiteral("BILL_CODE"));
            if (handled.contains(code))
                continue;
            handled.insert(code);
            if (code.isEmpty() || !codes->FindKey({code}))
                continue;
            NewLine(window);
            Field(lines, QStringLiteral("DATE")).SetAsDate(dateIn);
            Field(lines, QStringLiteral("CODE")).SetAsString(code);
            Field(lines, QStringLiteral("UNITS")).SetAsDecimal(ImmunizationUnits(immunizations, *codes));
            Field(lines, QStringLiteral("EMPLOYEE")).SetAsString(provider);
            PostLine(window);
        }

        auto lookups = billing::OwnCursor(*files.Lookup, QStringLiteral("KEY"));
        const QString code = VisitTypeDefaultCode(visit, *lookups, *codes);
        if (!code.isEmpty()) {
            NewLine(window);
            Field(lines, QStringLiteral("CODE")).SetAsString(code);
            window.SetCodeDefaults();
            if (Editing(lines)) {
                Field(lines, QStringLiteral("EMPLOYEE")).SetAsString(provider);
                PostLine(window);
            }
        }
    }

    const TMoney copay = Field(visit, QStringLiteral("COPAY")).AsMoney();
    if (!billing::IsZero(copay)) {
        auto patients = billing::OwnCursor(*files.Patient, QStringLiteral("CODE"));
        if (patients->FindKey({patient.trimmed()})) {
            if (!Editing(bill))
                bill.Edit();
            Field(bill, QStringLiteral("DEDUCTIBLE"))
                .SetAsMoney(Field(*patients, QStringLiteral("COPAY")).AsMoney());
        }
        const QString code = Text(visit, QStringLiteral("COPAY_CODE"));
        if (!code.isEmpty() && codes->FindKey({code})) {
            NewLine(window);
            Field(lines, QStringLiteral("DATE")).SetAsDate(dateIn);
            Field(lines, QStringLiteral("CODE")).SetAsString(code);
            Field(lines, QStringLiteral("UNITS")).SetAsDecimal(TDecimal::FromInteger(1));
            Field(lines, QStringLiteral("AMOUNT")).SetAsMoney(copay);
            Field(lines, QStringLiteral("EMPLOYEE")).SetAsString(provider);
            PostLine(window);
        }
    }
    return true;
}

void DropEmptyVisitBill(qint64 bill)
{
    try {
        TFileForm &files = PracticeData();
        auto lines = billing::OwnCursor(*files.Tran, QStringLiteral("INVOICE"));
        lines->SetRange({bill}, {bill, QDate(9999, 12, 31)});
        if (!lines->IsEmpty())
            return;
        auto bills = billing::OwnCursor(*files.Invoice, QStringLiteral("INVOICE"));
        if (bills->FindKey({bill}))
            bills->Delete();
    } catch (const EDatabaseError &) {
        // The empty bill stays; the message of the first failure says what went wrong.
    }
}

TBillingForm *OpenVisitBillWindow(TTable &visit, bool &existing)
{
    TFileForm &files = PracticeData();
    const qint64 invoice = Field(visit, QStringLiteral("INVOICE")).AsInteger();
    existing = false;
    if (invoice > 0) {
        auto bills = billing::OwnCursor(*files.Invoice, QStringLiteral("INVOICE"));
        existing = bills->FindKey({invoice});
    }
    TBillingForm *window = nullptr;
    CreateLocalisedForm(window);
    if (existing) {
        window->OpenExisting = true;
        window->OpenBillNo = invoice;
    } else {
        window->MaskEditBill->clear();
    }
    window->FormSetup();
    window->VisitNo = Field(visit, QStringLiteral("VISIT")).AsInteger();
    window->CallerDataSet = &visit;

    window->MaskEditPatient->setText(Text(visit, QStringLiteral("PATIENT")));
    QString provider = Text(visit, QStringLiteral("EMPLOYEE"));
    auto employees = billing::OwnCursor(*files.Employee, QStringLiteral("EMPLOYEE"));
    if (employees->FindKey({provider})) {
        const QString supervisor = Text(*employees, QStringLiteral("SUPER_DR"));
        if (!supervisor.isEmpty())
            provider = supervisor;
    }
    window->MaskEditProvider->setText(provider);
    window->BillPatient = window->MaskEditPatient->text();
    window->MaskEditDate->setText(DateToShortText(Today()));
    return window;
}

void DropVisitBillWindow(TBillingForm *window)
{
    window->ReleaseOnClose = false;
    window->AbandonBill();
    window->close();
    delete window;
}

QString PostVisitBillTogether(TBillingForm *window, TTable &source,
                              const std::function<void()> &post)
{
    QString failure;
    try {
        TTransaction transaction(*source.Database());
        try {
            post();
            transaction.Commit();
        } catch (...) {
            window->AbandonBill();
            throw;
        }
    } catch (const EDatabaseError &error) {
        failure = error.Message();
    } catch (const EAbort &) {
        failure = QStringLiteral("-");
    }
    if (failure.isEmpty())
        return failure;
    const qint64 bill = window->BillNumber;
    DropVisitBillWindow(window);
    DropEmptyVisitBill(bill);
    // The rollback left the cursors on what the failed writes put there.
    if (Editing(source))
        source.Cancel();
    TFileForm &files = PracticeData();
    for (TTable *shared : {files.Invoice, files.Tran, files.Patient, files.Contact})
        billing::RefreshShared(*shared);
    source.Refresh();
    return failure;
}
