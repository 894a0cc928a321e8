#include "emr/rxbillnow.h"

#include "billing/billingform.h"
#include "billing/guarantorlock.h"
#include "billing/tablefields.h"
#include "data/accessrights.h"
#include "data/engine/errors.h"
#include "data/fileform.h"
#include "emr/postvisitcharges.h"
#include "emr/visionrxrecord.h"
#include "framework/dateroutines.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/mdichildform.h"
#include "framework/messagedlg.h"
#include "framework/datagrid.h"

#include <QPushButton>

using billing::Editing;

namespace {

QString Text(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name)).AsString().trimmed();
}

// The bill's provider: the saving employee's default provider, else the patient's own.
QString BillProvider(const QString &employee, const QString &patient)
{
    TFileForm &files = PracticeData();
    auto employees = billing::OwnCursor(*files.Employee, QStringLiteral("EMPLOYEE"));
    if (!employee.isEmpty() && employees->FindKey({employee})) {
        const QString provider = AdminDefaultProvider(
            employees->FieldByName(QStringLiteral("ADMIN")).AsString());
        if (!provider.isEmpty())
            return provider;
    }
    auto patients = billing::OwnCursor(*files.Patient, QStringLiteral("CODE"));
    return patients->FindKey({patient}) ? Text(*patients, "PROVIDER") : QString();
}

void PostRxLines(TTable &rx, const QStringList &codeFields, TBillingForm &window)
{
    auto codes = billing::OwnCursor(*PracticeData().Code, QStringLiteral("CODE"));
    TTable &lines = *window.TableTran;
    for (const QString &field : codeFields) {
        const QString code = rx.FieldByName(field).AsString().trimmed();
        if (code.isEmpty() || !codes->FindKey({code}))
            continue;
        if (lines.State() != TDataSetState::Insert)
            lines.Append();
        lines.FieldByName(QStringLiteral("CODE")).SetAsString(code);
        lines.FieldByName(QStringLiteral("UNITS")).SetAsDecimal(TDecimal::FromInteger(1));
        window.SetCodeDefaults();
        if (Editing(lines) && !window.PostLine() && Editing(lines))
            lines.Cancel();
    }
}

} // namespace

TBillingForm *BillRxNow(TTable &rx, const QStringList &codeFields, TTable &patients,
                        TTable &responsible, const QString &patientCode)
{
    if (IsRxBilled(rx)) {
        TranslatedMessageDlg(QStringLiteral("This prescription has already been billed."),
                             mtError, mbOK);
        return nullptr;
    }
    if (IsGuarantorLocked(patients, responsible, patientCode)) {
        TranslatedMessageDlg(
            QStringLiteral("Patient or guarantor is in use on another workstation."), mtError,
            mbOK);
        return nullptr;
    }
    if (Editing(rx))
        rx.Post();

    const QString patient = Text(rx, "PATIENT");
    TBillingForm *window = nullptr;
    CreateLocalisedForm(window);
    window->MaskEditBill->clear();
    window->FormSetup();
    window->MaskEditPatient->setText(patient);
    window->MaskEditProvider->setText(BillProvider(Text(rx, "EMPLOYEE").toUpper(), patient));
    window->PatientCode = window->MaskEditPatient->text();
    window->MaskEditDate->setText(DateToShortText(Today()));
    window->MaskEditBill->clear();
    // Transaction entry starts the bill with its own questions and refusals while nothing
    // is held; a refused bill leaves the prescription posted and unbilled.
    if (!OpenVisitBill(*window)) {
        DropVisitBillWindow(window);
        return nullptr;
    }
    window->ShowDiagnoses();

    // The lines, the totals they move and the prescription's link to the bill are stored
    // together or not at all: a bill the prescription does not point to would be billed
    // again.
    const QString failure = PostVisitBillTogether(window, rx, [&] {
        PostRxLines(rx, codeFields, *window);
        rx.Edit();
        bool number = false;
        const qint64 bill = window->MaskEditBill->text().trimmed().toLongLong(&number);
        rx.FieldByName(QStringLiteral("INVOICE")).SetAsInteger(number ? bill : 0);
        rx.Post();
    });
    if (!failure.isEmpty()) {
        if (failure != u"-")
            TranslatedMessageDlg(failure, mtError, mbOK);
        return nullptr;
    }
    ShowMDIChild(window);
    window->BitBtnNew->setFocus();
    window->DBGrid1->setFocus();
    return window;
}
