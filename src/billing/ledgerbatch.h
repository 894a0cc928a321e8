#pragma once

#include "data/engine/decimal.h"
#include "data/engine/errors.h"

#include <QDate>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class TFileForm;
class TRunProgress;
class TTable;

// What the finance-charge and contract runs share: the patients they select, the code they
// charge under, and the charge each writes on a bill with the totals it moves.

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

// The billing code a run charges under, as its window names it.
struct TRunCode
{
    enum TCheck { Found, NotOnFile, NotACharge };
    TCheck Check = NotOnFile;
    QString Code; // as on file
    QString Desc;
    QString Type; // CODE_TYPE in upper case
};
TRunCode ReadRunCode(TFileForm &files, const QString &typed);

// A line of one unit that a writer without transaction entry's rules books: on whose bill,
// under which code, and for how much.
struct TLedgerEntry
{
    qint64 Bill = 0;
    QString Patient;
    QString Client;
    QString ClientType;
    QString Provider;
    QDate Date;
    QDate AgeDate; // invalid: left empty, the line aging from its date
    QString Code;
    QString Desc;
    QString Type; // the code's CODE_TYPE
    QString Name; // whoever answers for the account
    TMoney Amount;
    // A credit of Amount (a payment, write-off or deductible) rather than a charge.
    bool Credit = false;
};

// Fills line (in insert) with entry. AMOUNT and EXTENDED follow the ledger's line rule
// (LineExtended): a charge is AMOUNT; a credit lowers the balance by Amount whatever its
// type, PP, IP and WO keeping AMOUNT as given (the rule makes EXTENDED its minus), DD too
// (a deductible moves no total, EXTENDED 0), any other type booking it as a negative charge.
void FillLedgerLine(TTable &line, const TLedgerEntry &entry);

// One charge of a run, for the patient its writer's patient cursor stands on.
struct TRunCharge
{
    qint64 Bill = 0;
    QString Provider;
    QDate Date;
    QDate AgeDate; // invalid: left empty, the line aging from its date
    TMoney Amount;
};

// Writes a run's charges. Each is one transaction: the bill (CHARGES and its status), a line
// under the run's code of amount x 1 named for whoever answers for the account, and the
// patient's and the family head's totals.
class TRunChargeWriter
{
public:
    // Takes the run's bill cursor (on billTag) and line cursor (on INVOICE), each exclusively:
    // EDatabaseError when another workstation holds either table.
    TRunChargeWriter(TFileForm &files, const TRunCode &code, const QString &billTag);
    ~TRunChargeWriter();

    const TRunCode &Code() const { return m_code; }
    TTable &Bills() { return *m_bills; }
    TTable &Lines() { return *m_lines; }
    // On tag CODE; a charge is written for the patient it stands on.
    TTable &Patients() { return *m_patients; }
    // Stands Patients() on each selected patient in code order, a step of progress (may be
    // null) each, and calls visit; visit answering false ends the walk.
    void ForEachPatient(const TPatientSelection &selection, TRunProgress *progress,
                        const std::function<bool()> &visit);

    // fillBill puts the row the charge goes on into edit or insert, through a bill cursor on
    // tag INVOICE, or answers false (nothing written, false returned). patientFields, if set,
    // writes more of the patient in edit. An engine error rolls the charge back, leaves every
    // cursor browsing and passes on.
    bool Write(const TRunCharge &charge, const std::function<bool(TTable &bills)> &fillBill,
               const std::function<void(TTable &patient)> &patientFields = {});

private:
    QString m_patientTable;
    TRunCode m_code;
    std::unique_ptr<TTable> m_bills, m_lines, m_billsByNumber;
    std::unique_ptr<TTable> m_patients, m_heads, m_names, m_contacts;
};

// Reads the run's code and takes its tables into writer: the run's refusal (TResult's
// InvalidCode, NotAChargeCode or TablesBusy), or none with writer ready.
template <typename TResult>
std::optional<TResult> StartChargeRun(TFileForm &files, const QString &typedCode,
                                      const QString &billTag,
                                      std::unique_ptr<TRunChargeWriter> &writer)
{
    const TRunCode code = ReadRunCode(files, typedCode);
    if (code.Check != TRunCode::Found)
        return code.Check == TRunCode::NotOnFile ? TResult::InvalidCode : TResult::NotAChargeCode;
    try {
        writer = std::make_unique<TRunChargeWriter>(files, code, billTag);
    } catch (const EDatabaseError &) {
        return TResult::TablesBusy;
    }
    return std::nullopt;
}
