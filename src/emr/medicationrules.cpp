#include "emr/medicationrules.h"

#include "data/engine/table.h"
#include "framework/medicationtexts.h"
#include "framework/messagedlg.h"

#include <QHash>

#include <cmath>

namespace {

QString Text(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name)).AsString();
}

constexpr int MedicationCodeWidth = 10;

} // namespace

QString MedicationUnitText(const QString &code)
{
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
    return QStringLiteral("%1 %2").arg(dose, MedicationUnitText(doseType));
}

QString MedicationDispenseText(const QString &dispense, const QString &dispenseType,
                               int supply)
{
    if (dispense.trimmed().isEmpty() && supply > 0)
        return QString::number(supply) + QStringLiteral(" Days");
    return QStringLiteral("%1 %2").arg(dispense, MedicationUnitText(dispenseType));
}

QString MedicationFrequencyText(const QString &frequency, double hours)
{
    const QString code = frequency.trimmed();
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
    if (code.size() == 3 && code.at(2) == u'N' && !text.isEmpty() && text.at(0).isDigit())
        text += QStringLiteral(" PRN");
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
        if (!FindMedication(lookup, code))
            codes << code;
    }
    if (recno > 0)
        view.GotoRecord(recno);
    return codes;
}
