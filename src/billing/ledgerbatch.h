#pragma once

#include "data/engine/decimal.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class TFileForm;
class TTable;

// What the finance-charge and contract runs share: the patients they select and the
// family totals they move.

// The selection typed into a run's window. Each bound is compared as a value, never
// written into a filter text, so a type holding a quote selects like any other.
struct TPatientSelection
{
    QString PatientFrom;  // empty: from the first patient
    QString PatientTo;    // empty: "zzz"
    QString Type1;        // empty: any
    QString Type2;
    QString ProviderFrom; // empty: no lower bound
    QString ProviderTo;
    QString ContractType; // empty: any
};

// Whether a run may write its charge line under a billing code of this CODE_TYPE. A payment
// (PP, IP) or adjustment (CA, WO, DD) code would book a charge amount as a credit of that
// type, and the ledger would read the line the other way round from the totals it moved.
bool IsChargeCodeType(const QString &type);
// The refusal of a code that is not a charge code, naming it.
QString NotAChargeCode(const QString &code);

// The record numbers of the selected patients in code order; patients is a cursor of the
// patient table on tag CODE, whose range is replaced.
QList<qint64> SelectPatients(TTable &patients, const TPatientSelection &selection);

// A cursor of a run's own over a data-module table on the same connection, without the
// module's rules: on tag (empty: record order), opened, exclusively when asked.
std::unique_ptr<TTable> RunCursor(TTable &shared, const QString &tag, bool exclusive = false);

// Adds amount to FAMILY_FEE and FAMILY_BAL of the patient's family head by its CLIENTTYPE:
// the patient itself ("S", patient standing in edit), the patient whose code is CLIENT
// ("P", through heads, a second patient cursor on tag CODE, posted) or the contact whose
// code is CLIENT ("G", through contacts on tag CODE, posted). Any other type changes none.
void AddFamilyCharge(TTable &patient, TTable &heads, TTable &contacts, TMoney amount);

// Adds amount to the CHARGES of row (in edit) and recomputes its balances.
void AddAccountCharge(TTable &row, TMoney amount);
