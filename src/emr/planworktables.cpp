/*
 * Holds a visit's eight diagnosis and eight procedure slots in memory while they are edited, and
 * moves them to and from the numbered fields of the visit row. Loading trims the stored values but
 * fills in no defaults; those come when a row goes through its BeforePost rule, and saving writes
 * the arrays as they stand without applying the rules. FillDefaultProcedures works on the table
 * cursors instead of the arrays, so LoadProcedures has to run after it before the arrays show what
 * it added.
 */
#include "emr/planworktables.h"

#include "data/engine/table.h"

#include <QSet>

namespace {

TField Field(TTable &table, const QString &name)
{
    return table.FieldByName(name);
}

QString Slot(const char *pattern, int n)
{
    return QString::fromLatin1(pattern).arg(n);
}

// The row comes first and the modifier second: row 3, modifier 2 gives MOD32.
QString ModSlot(int n, int m)
{
    return QStringLiteral("MOD%1%2").arg(n).arg(m);
}

const TDecimal VolumeEpsilon(1, 3); // 0.001

} // namespace

TPlanWorkTables::TPlanWorkTables()
{
    // Saving builds the field names from Row and not from the array index, so Row has to be right
    // even on a blank row.
    for (int i = 0; i < 8; ++i) {
        TableDiagnosis[size_t(i)].Row = i + 1;
        TableProcedure[size_t(i)].Row = i + 1;
    }
}

void TPlanWorkTables::LoadDiagnoses(TTable &visit, const TDescribe &describe)
{
    for (int n = 1; n <= 8; ++n) {
        TPlanDiagnosisRow &row = TableDiagnosis[size_t(n - 1)];
        // Clearing the row also sets Row to 0, so it is numbered again at once; left at 0 it would
        // make SaveDiagnoses ask for a field DIAG0.
        row = {};
        row.Row = n;
        row.Code = Field(visit, Slot("DIAG%1", n)).AsString().trimmed();
        row.Desc = row.Code.isEmpty() ? QString() : describe(row.Code);
    }
}

void TPlanWorkTables::LoadProcedures(TTable &visit, const TDescribe &describe)
{
    for (int n = 1; n <= 8; ++n) {
        TPlanProcedureRow &row = TableProcedure[size_t(n - 1)];
        row = {};
        row.Row = n;
        row.Cpt = Field(visit, Slot("CPT%1", n)).AsString().trimmed();
        for (int m = 1; m <= 4; ++m)
            row.Mod[size_t(m - 1)] = Field(visit, ModSlot(n, m)).AsString().trimmed();
        row.Desc = row.Cpt.isEmpty() ? QString() : describe(row.Cpt);
        // A null UNITS or BILL leaves the row's value empty instead of 0 or False, so
        // ProcedureBeforePost can still tell a slot nobody filled from a 0 or a False that was
        // entered.
        const TField units = Field(visit, Slot("UNITS%1", n));
        if (!units.IsNull())
            row.Units = units.AsDecimal();
        row.ProcDiag = Field(visit, Slot("PROCDIAG%1", n)).AsString().trimmed();
        const TField bill = Field(visit, Slot("BILL%1", n));
        if (!bill.IsNull())
            row.Bill = bill.AsBoolean() ? QStringLiteral("True") : QStringLiteral("False");
    }
}

void TPlanWorkTables::SaveDiagnoses(TTable &visit) const
{
    // Blank rows are written as well, so a code removed from the plan also leaves the visit. Desc
    // is not stored; loading looks it up again.
    for (const TPlanDiagnosisRow &row : TableDiagnosis)
        Field(visit, Slot("DIAG%1", row.Row)).SetAsString(row.Code);
}

void TPlanWorkTables::SaveProcedures(TTable &visit) const
{
    for (const TPlanProcedureRow &row : TableProcedure) {
        const int n = row.Row;
        Field(visit, Slot("CPT%1", n)).SetAsString(row.Cpt);
        for (int m = 1; m <= 4; ++m)
            Field(visit, ModSlot(n, m)).SetAsString(row.Mod[size_t(m - 1)]);
        if (row.Units)
            Field(visit, Slot("UNITS%1", n)).SetAsDecimal(*row.Units);
        else
            Field(visit, Slot("UNITS%1", n)).Clear();
        // A pointer is not stored without a procedure code, even when the row has not been through
        // ProcedureBeforePost.
        if (row.ProcDiag.isEmpty() || row.Cpt.isEmpty())
            Field(visit, Slot("PROCDIAG%1", n)).Clear();
        else
            Field(visit, Slot("PROCDIAG%1", n)).SetAsString(row.ProcDiag);
        // Empty text goes back as null, "true" in any letter case as true, and other text as
        // false.
        if (row.Bill.isEmpty())
            Field(visit, Slot("BILL%1", n)).Clear();
        else
            Field(visit, Slot("BILL%1", n)).SetAsBoolean(row.Bill.compare(u"True", Qt::CaseInsensitive) == 0);
    }
}

QString TPlanWorkTables::DiagnosisPointers() const
{
    // Codes in rows 1, 3 and 4 give "134". The string needs no separator because a row number is a
    // single digit.
    QString pointers;
    for (const TPlanDiagnosisRow &row : TableDiagnosis)
        if (!row.Code.trimmed().isEmpty())
            pointers += QString::number(row.Row);
    return pointers;
}

void TPlanWorkTables::ProcedureBeforePost(int index, const TDescribe &describe)
{
    TPlanProcedureRow &row = TableProcedure[size_t(index)];
    // Trimming comes first, so a code of blanks counts as no code and the modifiers, units,
    // pointer and bill flag go with it.
    row.Cpt = row.Cpt.trimmed();
    if (row.Cpt.isEmpty()) {
        row.Mod = {};
        row.Units.reset();
        row.Desc.clear();
        row.ProcDiag.clear();
        row.Bill.clear();
        return;
    }
    row.Desc = describe(row.Cpt);
    if (!row.Units)
        row.Units = TDecimal::FromInteger(1);
    if (row.Bill.trimmed().isEmpty())
        row.Bill = QStringLiteral("True");
    // The default points to the diagnoses as they stand at this moment. A pointer already present
    // is kept, so a diagnosis added later does not join it here.
    if (row.ProcDiag.trimmed().isEmpty())
        row.ProcDiag = DiagnosisPointers();
}

void TPlanWorkTables::DiagnosisBeforePost(int index, const TDescribe &describe)
{
    TPlanDiagnosisRow &row = TableDiagnosis[size_t(index)];
    row.Code = row.Code.trimmed();
    row.Desc = row.Code.isEmpty() ? QString() : describe(row.Code);
}

namespace {

int FirstUnknown(const QStringList &codes, const std::function<bool(const QString &)> &known)
{
    // The answer is a position counted from 0. The callers pass one entry per row, blanks
    // included, so position 2 means row 3.
    for (int i = 0; i < codes.size(); ++i)
        if (!codes.at(i).isEmpty() && !known(codes.at(i)))
            return i;
    return -1;
}

} // namespace

int TPlanWorkTables::FirstUnknownDiagnosis(const std::function<bool(const QString &)> &known) const
{
    QStringList codes;
    for (const TPlanDiagnosisRow &row : TableDiagnosis)
        codes << row.Code.trimmed();
    return FirstUnknown(codes, known);
}

int TPlanWorkTables::FirstUnknownProcedure(const std::function<bool(const QString &)> &known) const
{
    QStringList codes;
    for (const TPlanProcedureRow &row : TableProcedure)
        codes << row.Cpt.trimmed();
    return FirstUnknown(codes, known);
}

QStringList DiagnosisPointerLines(const TPlanWorkTables &plan)
{
    QStringList lines;
    for (const TPlanDiagnosisRow &row : plan.TableDiagnosis)
        if (!row.Code.trimmed().isEmpty())
            lines << QString::number(row.Row) + QStringLiteral(". ") + row.Desc;
    return lines;
}

TDecimal ImmunizationUnits(TTable &immunization, TTable &code)
{
    const TDecimal volume = Field(immunization, QStringLiteral("VOLUME")).AsDecimal();
    // The size is compared without its sign, so a volume of -2 charged by "V" is returned as -2,
    // while 0.0004 counts as zero and gives 1.
    const TDecimal size = volume < TDecimal() ? -volume : volume;
    if (size < VolumeEpsilon
        || Field(code, QStringLiteral("IMM_COST")).AsString().trimmed() != u"V")
        return TDecimal::FromInteger(1);
    return volume;
}

QString VisitTypeDefaultCode(TTable &visit, TTable &lookups, TTable &codes)
{
    const QString visitType = Field(visit, QStringLiteral("VISIT_TYPE")).AsString().trimmed();
    // The search moves lookups to the visit type's row, where DESC2 is read next. When the code is
    // on file, codes is left standing on it.
    if (visitType.isEmpty() || !lookups.FindKey({QStringLiteral("11"), visitType}))
        return {};
    const QString code = Field(lookups, QStringLiteral("DESC2")).AsString().trimmed();
    return !code.isEmpty() && codes.FindKey({code}) ? code : QString();
}

void RangeGivenImmunizations(TTable &immunizations, const QString &patient)
{
    immunizations.Refresh();
    immunizations.SetIndexName(QStringLiteral("PATIENT2"));
    // The upper bound adds a third key value, "zzz", so the range takes in the patient's "1" rows
    // whose third key sorts up to it.
    immunizations.SetRange({patient, QStringLiteral("1")},
                           {patient, QStringLiteral("1"), QStringLiteral("zzz")});
}

bool FillDefaultProcedures(TTable &visit, TTable &immunizations, TTable &codes, TTable &lookups,
                           const QString &patient)
{
    QStringList listed;
    int p = 0;
    // p counts the filled slots wherever they stand, so gaps do not matter: codes in slots 1 and 3
    // give p = 2, and the scan then fills slots 2 and 4.
    for (int n = 1; n <= 8; ++n) {
        const QString code = Field(visit, Slot("CPT%1", n)).AsString().trimmed();
        if (!code.isEmpty()) {
            ++p;
            listed << code;
        }
    }
    // The slots the scan fills: the empty ones, first to last, so a filled slot after a
    // gap is never written over.
    const auto nextEmptySlot = [&visit](int after) {
        for (int n = after + 1; n <= 8; ++n)
            if (Field(visit, Slot("CPT%1", n)).AsString().trimmed().isEmpty())
                return n;
        return 9;
    };
    bool filled = false;
    int slot = 0;
    // The visit type's code is a starting point for an empty list only. It takes slot 1 and joins
    // listed, so an immunization with the same code ends the scan.
    if (p == 0) {
        const QString code = VisitTypeDefaultCode(visit, lookups, codes);
        if (!code.isEmpty()) {
            p = 1;
            slot = 1;
            Field(visit, QStringLiteral("CPT1")).SetAsString(code);
            Field(visit, QStringLiteral("UNITS1")).SetAsDecimal(TDecimal::FromInteger(1));
            listed << code;
            filled = true;
        }
    }

    const qint64 visitNo = Field(visit, QStringLiteral("VISIT")).AsInteger();
    RangeGivenImmunizations(immunizations, patient);
    for (immunizations.First(); !immunizations.Eof(); immunizations.Next()) {
        // Immunizations of other visits, and those without a billing code on file, are passed over
        // without using up a slot or ending the scan.
        if (Field(immunizations, QStringLiteral("VISIT")).AsInteger() != visitNo)
            continue;
        const QString code = Field(immunizations, QStringLiteral("BILL_CODE")).AsString().trimmed();
        if (code.isEmpty() || !codes.FindKey({code}))
            continue;
        ++p;
        slot = nextEmptySlot(slot);
        if (p > 8 || slot > 8 || listed.contains(code))
            break;
        Field(visit, Slot("CPT%1", slot)).SetAsString(code);
        // ImmunizationUnits reads the billing row that the FindKey above left codes on, so codes
        // must not move in between.
        Field(visit, Slot("UNITS%1", slot)).SetAsDecimal(ImmunizationUnits(immunizations, codes));
        filled = true;
    }
    return filled;
}
