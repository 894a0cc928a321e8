#pragma once

#include <QDate>

#include <functional>

class TBillingForm;
class TTable;
struct TVisitBillHeader;
struct TVisitBillResult;

// What Bill Now's windows share around TVisitBillPosting.

// Asks what transaction entry asks on a new bill's patient, before anything is posted or
// held: the patient's billing alerts are shown, and a bill of the patient's holding a co-pay
// not yet applied is offered; taken, header.BillNo names it.
void AskBeforeBillNow(TVisitBillHeader &header);

// Shows what a Bill Now that posted has to say (its warnings, and the refusals of lines left
// out), or why nothing was posted. True when it posted.
bool ShowBillNowResult(const TVisitBillResult &result);

// A transaction-entry window opened on the bill of that number as it is on file, the way
// the ledger opens a bill: FormSetup done, not shown yet. caller (not owned, may be null) is
// the cursor it reads again when the bill is finished. posted: Bill Now posted the bill, and
// offered the patient's unapplied co-pay before it did, so the opening does not offer it.
TBillingForm *OpenBillNowWindow(qint64 bill, TTable *caller, bool posted);

// Bill Now of the visit row visit stands on: the bill on file the visit names is taken as it
// is; else the patient's alerts and co-pay are asked about, and the visit's charges posted
// as a new bill (lines dated lineDate, invalid: the system date). link writes the bill's
// number on visit's cursor, inside the posting's transaction when there is one. The bill's
// number; 0 when nothing was billed, the user told why, visit's edit cancelled and the row
// read again. posted tells whether it was posted here (not a bill on file).
qint64 BillVisitNow(TTable &visit, TTable &immunizations, const QDate &lineDate,
                    const std::function<void(qint64 bill)> &link, bool &posted);
