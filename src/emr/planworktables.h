#pragma once

#include "data/engine/decimal.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <stdexcept>

class TTable;

// A code typed on the plan that is not on file; the panel stays until it is mended.
class ECodeNotFound : public std::runtime_error
{
public:
    explicit ECodeNotFound(const QString &code)
        : std::runtime_error(code.toStdString()), Code(code)
    {}
    QString Code;
};

// One of the eight diagnosis rows of a visit (ROW n is the visit's DIAGn).
struct TPlanDiagnosisRow
{
    int Row = 0;
    QString Code;
    QString Desc;
};

// One of the eight procedure rows of a visit (ROW n is the visit's CPTn, MODn1 to MODn4,
// UNITSn, PROCDIAGn and BILLn). An empty Units or Bill is a slot left empty.
struct TPlanProcedureRow
{
    int Row = 0;
    QString Cpt;
    std::array<QString, 4> Mod;
    QString Desc;
    std::optional<TDecimal> Units;
    QString ProcDiag;
    QString Bill; // "True", "False" or empty
};

// The visit's diagnoses and procedures while the plan is edited: always exactly eight rows
// of each, loaded from the visit row and written back into it, with the row rules the
// grids apply whenever a row is stored.
class TPlanWorkTables
{
public:
    using TDescribe = std::function<QString(const QString &code)>;

    std::array<TPlanDiagnosisRow, 8> TableDiagnosis;
    std::array<TPlanProcedureRow, 8> TableProcedure;

    TPlanWorkTables();

    void LoadDiagnoses(TTable &visit, const TDescribe &describe);
    void LoadProcedures(TTable &visit, const TDescribe &describe);
    // The visit row must edit or insert.
    void SaveDiagnoses(TTable &visit) const;
    void SaveProcedures(TTable &visit) const;

    // The pointer string of every diagnosis row with a code: its row digits, ascending.
    QString DiagnosisPointers() const;
    // The rule of a stored procedure row: a row without a code is emptied; otherwise its
    // description is filled and an empty units, bill flag or pointer takes its default.
    void ProcedureBeforePost(int index, const TDescribe &describe);
    void DiagnosisBeforePost(int index, const TDescribe &describe);

    // The first diagnosis (or procedure) row whose code describe does not know; -1 when
    // every code is on file. Blank codes are not checked.
    int FirstUnknownDiagnosis(const std::function<bool(const QString &)> &known) const;
    int FirstUnknownProcedure(const std::function<bool(const QString &)> &known) const;
};

// The pointer dialog's lines for the diagnoses with a code: "n. description".
QStringList DiagnosisPointerLines(const TPlanWorkTables &plan);

// The billing code the visit's type bills by default, when it is on file; else empty.
// lookups is on index KEY, codes on index CODE.
QString VisitTypeDefaultCode(TTable &visit, TTable &lookups, TTable &codes);

// Ranges immunizations, read afresh, on the patient's given rows.
void RangeGivenImmunizations(TTable &immunizations, const QString &patient);

// "&Procedures": fills the visit's empty procedure slots with the visit type's default code
// (only when no slot is filled) and the billing codes of the immunizations given at this
// visit. The scan of the immunizations ends at a code already in the visit's list or when
// the slots run out. codes stands on the billing codes (index CODE), lookups on the lookup
// codes (index KEY), immunizations is ranged here on the patient's given rows. The visit row
// must edit. Answers whether any slot was filled.
bool FillDefaultProcedures(TTable &visit, TTable &immunizations, TTable &codes, TTable &lookups,
                           const QString &patient);

// The units of a line or slot for a given immunization: its volume when the billing code is
// charged by volume ("V") and the volume is not zero, else 1.
TDecimal ImmunizationUnits(TTable &immunization, TTable &code);
