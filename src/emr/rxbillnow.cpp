#include "emr/rxbillnow.h"

#include "billing/billingform.h"
#include "billing/guarantorlock.h"
#include "billing/tablefields.h"
#include "emr/postvisitcharges.h"
#include "emr/visitbillposting.h"
#include "emr/visionrxrecord.h"
#include "framework/mdichildform.h"
#include "framework/messagedlg.h"
#include "framework/datagrid.h"

#include <QPushButton>

using billing::Editing;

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

    TVisitBillHeader header = TVisitBillPosting::RxHeader(rx);
    AskBeforeBillNow(header);
    // The prescription's link to the bill is stored with the bill or not at all: a bill the
    // prescription does not point to would be billed again.
    const TVisitBillResult result =
        TVisitBillPosting::BillRx(header, rx, codeFields, [&rx](qint64 bill) {
            rx.Edit();
            rx.FieldByName(QStringLiteral("INVOICE")).SetAsInteger(bill);
            rx.Post();
        });
    if (!result.Posted) {
        // A refused bill leaves the prescription posted and unbilled.
        if (Editing(rx))
            rx.Cancel();
        rx.Refresh();
    }
    if (!ShowBillNowResult(result))
        return nullptr;
    TBillingForm *window = OpenBillNowWindow(result.BillNo, nullptr, true);
    ShowMDIChild(window);
    window->BitBtnNew->setFocus();
    window->DBGrid1->setFocus();
    return window;
}
