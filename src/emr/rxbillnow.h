#pragma once

#include <QString>
#include <QStringList>

class TBillingForm;
class TTable;

// Bills a vision prescription at once: the current row of rx (its window's cursor, in edit,
// insert or browse) is posted, a new bill is started for its patient in a transaction-entry
// window made for it, one line of one unit is posted for each of the code fields that holds
// a billing code on file, in the order given, and INVOICE takes the bill's number. The
// lines and INVOICE are written in one transaction: an engine error takes them back, the
// empty bill and its window with them, and says why. patients and responsible are the
// window's work tables for the guarantor-lock test. Answers the window holding the open
// bill, shown for the user to finish; null when billing stopped (already billed, guarantor
// held, transaction entry refused the bill, an engine error), the user told why. The row
// is left in browse when it was posted, otherwise as it was.
TBillingForm *BillRxNow(TTable &rx, const QStringList &codeFields, TTable &patients,
                        TTable &responsible, const QString &patientCode);
