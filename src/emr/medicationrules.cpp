/*
 * Turns medication and visit rows into the texts shown or written to the plan, and fills refill
 * rows. Small functions word single values; those taking a table read its current row and combine
 * them. Medication names come from FindMedication, which searches the lookup table and so moves
 * its position. Of the functions that walk a table, UnlistedMedications returns it to its row,
 * while LatestWeightText leaves it on the visit it found.
 */
#include "emr/medicationrules.h"

#include "data/engine/table.h"
#include "framework/dateroutines.h"
#include "framework/medicationtexts.h"
#include "framework/messagedlg.h"

#include <QHash>

#include <cmath>

namespace {

QString Text(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name)).AsString();
}

// The width to which a medication code is padded in the lookup key; a longer code is treated as
// not found.
constexpr int MedicationCodeWidth = 10;

} // namespace

QString MedicationUnitText(const QString &code)
{
    // These codes have their own wording; any other falls through to DoseTypeText. The table holds
    // untranslated texts and each call translates, so the static table does not fix the language
    // of the first call.
    static const QHash<QString, const char *> units = {
        {"MGS", "Mg."},  {"MLS", "Ml."},   {"TSP", "Tsp."},  {"TBL", "Tbl."},
        {"INH", "Inh."}, {"INX", "Inh."},  {"SUP", "Supp."}, {"MEQ", "mEq."},
        {"APP", "Appl."}, {"APX", "Appl."}};
    const QString key = code.trimmed();
    const auto it = units.constFind(key);
    if (it != units.constEnd())
        return TranslateText(QLatin1String(*it));
    return DoseTypeText(key);
}

QString MedicationDoseText(const QString &dose, const QString &doseType)
{
    // Both values go into one arg call, so a "%2" inside the dose would not be taken for a
    // placeholder.
    return QStringLiteral("%1 %2").arg(dose, MedicationUnitText(doseType));
}

QString MedicationDispenseText(const QString &dispense, const QString &dispenseType,
                               int supply)
{
    // The days of supply stand in only when no quantity is given: blank with 30 gives "30 Days".
    if (dispense.trimmed().isEmpty() && supply > 0)
        return QString::number(supply) + QStringLiteral(" Days");
    return QStringLiteral("%1 %2").arg(dispense, MedicationUnitText(dispenseType));
}

QString MedicationFrequencyText(const QString &frequency, double hours)
{
    const QString code = frequency.trimmed();
    // One to four times daily are recognised by the first two characters, so a suffix does not
    // matter: "2DN" gives "2x Daily" here and "2x Daily PRN" after the suffix check.
    const QString head = code.left(2);
    QString text;
    if (head == u"1D" || head == u"2D" || head == u"3D" || head == u"4D")
        text = head.left(1) + QStringLiteral("x ") + TranslateText(QStringLiteral("Daily"));
    else if (code == u"5D" || code == u"6D")
        text = code.left(1) + QStringLiteral("x ") + TranslateText(QStringLiteral("Daily"));
    else if (code == u"BED")
        text = TranslateText(QStringLiteral("Bedtime"));
    else
        text = FrequencyText(code);
    // Only a three-character code ending in N whose text starts with a digit gets the PRN mark.
    if (code.size() == 3 && code.at(2) == u'N' && !text.isEmpty() && text.at(0).isDigit())
        text += QStringLiteral(" PRN");
    // An interval in hours replaces the whole text built so far, PRN included. 6 gives "Every 6
    // hrs." and 4.5 gives "Every 4.50 hrs."; the margins absorb floating-point noise around zero
    // and just off a whole number.
    if (std::fabs(hours) > 0.001) {
        const double whole = std::trunc(hours);
        if (std::fabs(hours - whole) <= 0.01)
            text = TranslateText(QStringLiteral("Every"))
                   + QStringLiteral(" %1 hrs.").arg(qint64(whole));
        else
            text = TranslateText(QStringLiteral("Every"))
                   + QStringLiteral(" %1 hrs.").arg(hours, 0, 'f', 2);
    }
    return text;
}

QString MedicationChronicFlag(const QDate &startDate, const QDate &endDate)
{
    return startDate.isValid() || endDate.isValid() ? QStringLiteral("Y") : QStringLiteral("N");
}

TPrescription PrescriptionOf(TTable &row, TTable &lookup)
{
    TPrescription rx;
    // An unlisted code leaves the name empty, and PrescriptionLine then returns no line at all.
    FindMedication(lookup, Text(row, "MED_CODE"), &rx.Name);
    rx.Formula = Text(row, "FORMULA");
    rx.Dose = Text(row, "DOSE");
    rx.DoseType = Text(row, "DOSE_TYPE");
    rx.Route = Text(row, "ROUTE");
    rx.Frequency = Text(row, "FREQUENCY");
    const TField hours = row.FieldByName(QStringLiteral("HOURS"));
    // A null stays an empty text rather than becoming 0, so the line leaves the hours out.
    rx.Hours = hours.IsNull() ? QString() : QString::number(hours.AsFloat());
    rx.Notes = Text(row, "NOTES");
    return rx;
}

QString PrescriptionLine(const TPrescription &rx)
{
    if (rx.Name.isEmpty())
        return {};
    QString line = rx.Name + u' ' + rx.Formula.trimmed() + u' ' + rx.Dose.trimmed() + u' '
                   + DoseTypeText(rx.DoseType.trimmed()).toLower() + u' '
                   + RouteText(rx.Route.trimmed()).toLower() + u' '
                   + FrequencyText(rx.Frequency.trimmed()).toLower() + u' ';
    if (!rx.Hours.trimmed().isEmpty())
        line += rx.Hours.trimmed() + QStringLiteral(" Hours");
    if (!rx.Notes.trimmed().isEmpty())
        line += QStringLiteral("\r\n") + rx.Notes;
    return line;
}

QString AppendToPlan(const QString &plan, const QString &line)
{
    // Trailing blank lines of the plan are trimmed away, so the new line follows directly; an
    // empty plan becomes just the line.
    QString text = plan.trimmed();
    if (!text.isEmpty())
        text += QStringLiteral("\r\n");
    return text + line;
}

bool FindMedication(TTable &lookup, const QString &code, QString *name)
{
    const QString key = code.trimmed();
    if (key.isEmpty() || key.size() > MedicationCodeWidth)
        return false;
    // Padded to the width, so that "AMOX" never stands for "AMOXCLAV".
    if (!lookup.FindKey({QStringLiteral("14"), key.leftJustified(MedicationCodeWidth)}))
        return false;
    // The name is written only on success. MedicationStrings relies on the false result to show
    // the code itself instead.
    if (name)
        *name = Text(lookup, "DESC1").trimmed();
    return true;
}

TMedicationStrings MedicationStrings(TTable &row, TTable &lookup)
{
    TMedicationStrings s;
    const QString code = Text(row, "MED_CODE").trimmed();
    if (!FindMedication(lookup, code, &s.MedStr))
        s.MedStr = code;
    s.DoseStr = MedicationDoseText(Text(row, "DOSE").trimmed(), Text(row, "DOSE_TYPE"));
    s.DispStr = MedicationDispenseText(Text(row, "DISPENSE").trimmed(), Text(row, "DISP_TYPE"),
                                       int(row.FieldByName(QStringLiteral("SUPPLY")).AsInteger()));
    s.FreqStr = MedicationFrequencyText(Text(row, "FREQUENCY"),
                                        row.FieldByName(QStringLiteral("HOURS")).AsFloat());
    return s;
}

QStringList UnlistedMedications(TTable &view, TTable &lookup)
{
    QStringList codes;
    const qint64 recno = view.RecNo();
    for (view.First(); !view.Eof(); view.Next()) {
        const QString code = Text(view, "MED_CODE").trimmed();
        // A row with a blank code counts as unlisted too, and a code used in several rows is
        // returned once for each.
        if (!FindMedication(lookup, code))
            codes << code;
    }
    if (recno > 0)
        view.GotoRecord(recno);
    return codes;
}

void FillRefill(TTable &source, TTable &target, const QString &provider, const QDate &today)
{
    // These fields belong to the target row itself; copying them would give the refill the
    // source's sync identity and visit.
    static const QStringList own = {QStringLiteral("SYNC_ID"), QStringLiteral("SYNC_REC"),
                                    QStringLiteral("SYNC_STAT"), QStringLiteral("VISIT")};
    for (int i = 0; i < source.FieldCount(); ++i) {
        const TField from = source.Fields(i);
        if (own.contains(from.FieldName()))
            continue;
        // Fields are matched by name, so the two tables may differ; one the target lacks is
        // skipped.
        const TField to = target.FindField(from.FieldName());
        if (to.IsValid())
            to.SetValue(from.Value());
    }
    // These come after the copy, which would otherwise overwrite them with the source's values.
    // The target must already be in insert or edit, and posting it is left to the caller.
    target.FieldByName(QStringLiteral("PROVIDER")).SetAsString(provider);
    target.FieldByName(QStringLiteral("START_DATE")).Clear();
    target.FieldByName(QStringLiteral("END_DATE")).Clear();
    target.FieldByName(QStringLiteral("DATE")).SetAsDate(today);
}

QString VisitWeightText(TTable &visit)
{
    QString text = Text(visit, "WT_LBS").trimmed() + QStringLiteral(" lbs");
    // Ounces appear from 1 up: 12 lbs and 4 ozs with 5.56 kgs gives "12 lbs 4 ozs, 5.56 kgs",
    // while 0.5 ozs is left out.
    if (visit.FieldByName(QStringLiteral("WT_OZS")).AsFloat() >= 1)
        text += u' ' + Text(visit, "WT_OZS").trimmed() + QStringLiteral(" ozs");
    return text + QStringLiteral(", ") + Text(visit, "WT_KGS").trimmed() + QStringLiteral(" kgs  ");
}

QString LatestWeightText(TTable &visits)
{
    QDate latest;
    qint64 found = 0;
    for (visits.First(); !visits.Eof(); visits.Next()) {
        const QDate in = visits.FieldByName(QStringLiteral("DATE_IN")).AsDate();
        // Visits without a weight in kilograms are passed over, however recent. The comparison is
        // strict, so of two weighed visits on the same day the first one met is kept.
        if (std::fabs(visits.FieldByName(QStringLiteral("WT_KGS")).AsFloat()) > 0.001
            && (!latest.isValid() || in > latest)) {
            latest = in;
            found = visits.RecNo();
        }
    }
    // Still 0 when no visit has a weight, which gives an empty text. Otherwise the table goes back
    // to the visit found, because VisitWeightText reads the current row.
    if (found < 1 || !visits.GotoRecord(found))
        return {};
    return VisitWeightText(visits) + QStringLiteral("(Recorded: ") + DateToShortText(latest)
           + u')';
}
