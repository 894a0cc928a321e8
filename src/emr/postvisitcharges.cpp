/*
 * Carries a visit through Bill Now: it finds the bill the visit already names or posts a new one,
 * tells the user the result, and opens a window on a bill. BillVisitNow asks through
 * AskBeforeBillNow before posting and reports through ShowBillNowResult afterwards. The posted
 * flag it sets is what OpenBillNowWindow takes to decide whether the co-pay was already offered.
 */
#include "emr/postvisitcharges.h"

#include "billing/billingform.h"
#include "billing/copayposting.h"
#include "billing/tablefields.h"
#include "data/engine/errors.h"
#include "data/fileform.h"
#include "emr/visitbillposting.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "patients/alertform.h"

void AskBeforeBillNow(TVisitBillHeader &header)
{
    // A header that already names a bill is left alone, with no alerts and no co-pay question.
    // Answering No also leaves BillNo as it was.
    if (header.BillNo > 0)
        return;
    TAlertForm::CheckRecall(header.Patient, QStringLiteral("B"));
    const qint64 copayBill = UnappliedCoPayBill(header.Patient);
    if (copayBill > 0
        && TranslatedMessageDlg(QStringLiteral("This patient has an unappled co-pay. Do you wish "
                                               "to use it at this time?"),
                                mtConfirmation, mbYes | mbNo)
               == mrYes)
        header.BillNo = copayBill;
}

bool ShowBillNowResult(const TVisitBillResult &result)
{
    if (!result.Posted) {
        // A result that is not posted and has no refusal text ends silently; the caller learns of
        // it from the false.
        if (!result.Refusal.isEmpty())
            TranslatedMessageDlg(result.Refusal, mtError, mbOK);
        return false;
    }
    for (const QString &refusal : result.LineRefusals)
        TranslatedMessageDlg(refusal, mtError, mbOK);
    for (const QString &warning : result.Warnings)
        TranslatedMessageDlg(warning, mtWarning, mbOK);
    return true;
}

TBillingForm *OpenBillNowWindow(qint64 bill, TTable *caller, bool posted)
{
    TBillingForm *window = nullptr;
    CreateLocalisedForm(window);
    window->EstimateMode = false;
    window->OpenExisting = true;
    window->OpenBillNo = bill;
    window->CoPayOffered = posted;
    window->FormSetup();
    window->CallerDataSet = caller;
    return window;
}

qint64 BillVisitNow(TTable &visit, TTable &immunizations, const QDate &lineDate,
                    const std::function<void(qint64 bill)> &link, bool &posted)
{
    // Cleared first, so returning early with a bill already on file reports false.
    posted = false;
    TVisitBillResult result;
    try {
        const qint64 invoice = billing::Field(visit, "INVOICE").AsInteger();
        if (invoice > 0) {
            auto bills = billing::OwnCursor(*PracticeData().Invoice, QStringLiteral("INVOICE"));
            // An invoice number that is no longer on file does not stop the billing; the visit
            // then goes on to be billed as new.
            if (bills->FindKey({invoice})) {
                link(invoice);
                return invoice;
            }
        }
        TVisitBillHeader header = TVisitBillPosting::VisitHeader(visit);
        header.LineDate = lineDate;
        AskBeforeBillNow(header);
        result = TVisitBillPosting::BillVisit(header, visit, immunizations, link);
    } catch (const EDatabaseError &error) {
        // Before anything was posted: reading the visit's bill, or writing its link to it.
        result.Refusal = error.Message();
    }
    if (!result.Posted) {
        // A rollback left the cursor on what the failed writes put there.
        try {
            if (billing::Editing(visit))
                visit.Cancel();
            // The row is put back before the message appears, so the visit is already out of its
            // edit while the user reads why nothing was billed.
            visit.Refresh();
        } catch (const EDatabaseError &) {
            // The first failure says what went wrong.
        }
    }
    posted = ShowBillNowResult(result);
    return posted ? result.BillNo : 0;
}
