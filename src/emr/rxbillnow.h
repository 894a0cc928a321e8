#pragma once

#include <QString>
#include <QStringList>

class TBillingForm;
class TTable;

// Bills a vision prescription at once: the current row of rx (its window's cursor, in edit,
// insert or browse) is posted, and TVisitBillPosting posts a new bill for its patient with
// one line of one unit for each of the code fields that holds a billing code on file, in
// the order given, finishes it and writes its number into INVOICE, all in one transaction:
// a refusal or an engine error takes it all back and says why. patients and responsible are
// the window's work tables for the guarantor-lock test. Answers the billing window opened
// and shown on the finished bill; null when billing stopped (already billed, guarantor
// held, the posting refused the bill, an engine error), the user told why. The row is left
// in browse when it was posted, otherwise as it was.
TBillingForm *BillRxNow(TTable &rx, const QStringList &codeFields, TTable &patients,
                        TTable &responsible, const QString &patientCode);
