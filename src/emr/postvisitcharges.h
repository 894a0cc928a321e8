#pragma once

#include <QString>

#include <functional>

class TBillingForm;
class TTable;

// Posts a visit's charges as a new bill in a transaction-entry window made for this one
// use: FormSetup done, no bill opened in it, its header holding the patient, provider and
// bill date. Entering the lines starts the bill (transaction entry's own checks); then one
// line per billable procedure, or, when none was posted, one per billing code of the
// immunizations given at the visit followed by the visit type's default code; then the
// co-pay. Every line goes through transaction entry's posting, so the bill and the
// patient's totals come from the stored lines. visit stands on the visit row;
// immunizations is a table component on the immunization table, open.
// False when transaction entry refused to start the bill (it has said why): nothing was
// posted and the window holds no bill. An engine error is thrown half-way: a caller starts
// the bill first with OpenVisitBill, outside any transaction, since starting it may ask the
// user, and then runs this and its write of the visit's INVOICE in one transaction.
bool PostVisitCharges(const QString &patient, TTable &visit, TTable &immunizations,
                      TBillingForm &window);

// Starts the new bill in the window prepared as above, unless it holds one already: entering
// the lines grid makes transaction entry number it, store its row and keep it in edit. False
// when transaction entry refused (it has said why).
bool OpenVisitBill(TBillingForm &window);

// The row of a bill that was started and then got no line (its lines were rolled back):
// gone, as transaction entry removes a bill finished without lines. Left when the engine
// still fails; an empty bill moves no total.
void DropEmptyVisitBill(qint64 bill);

// A transaction-entry window made for billing the visit row (visit stands on it) at once:
// FormSetup done, the visit's bill opened in it when one is on file (existing says so), else
// its header holding the patient, the provider (the visit provider's supervising doctor when
// there is one) and today's date, no bill started yet.
TBillingForm *OpenVisitBillWindow(TTable &visit, bool &existing);

// Closes and deletes a transaction-entry window made for billing at once, taking back the
// bill it started and did not finish.
void DropVisitBillWindow(TBillingForm *window);

// Runs post (the bill's lines and source's link to the bill) in one transaction, the bill
// already started with OpenVisitBill. When the engine refuses, or post aborts, all of it is
// taken back: the window and its bill are dropped (window is deleted), the empty bill row
// is removed, source's edit is cancelled and source and the shared billing tables are read
// again. Answers empty when stored; the engine's message on failure, or "-" after an abort
// (which has said why).
QString PostVisitBillTogether(TBillingForm *window, TTable &source,
                              const std::function<void()> &post);
