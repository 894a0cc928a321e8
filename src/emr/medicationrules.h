#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

class TTable;

// The texts the medication panels show for a Medication row and the rules of a
// prescription written at the visit. They read plain values, so the screen, the silent
// interaction check and the tests share one set of rules.

// The short unit word of a dose or dispense type ("MGS" "Mg."); any other code its
// DoseTypeText.
QString MedicationUnitText(const QString &code);
// "%s %s" of the dose and its unit.
QString MedicationDoseText(const QString &dose, const QString &doseType);
// The dispense quantity and its unit, or the days supplied when no quantity is given.
QString MedicationDispenseText(const QString &dispense, const QString &dispenseType,
                               int supply);
// The frequency as the grids show it; a non-zero interval in hours replaces it.
QString MedicationFrequencyText(const QString &frequency, double hours);
// "Y" when the row has a start or an end date, else "N".
QString MedicationChronicFlag(const QDate &startDate, const QDate &endDate);

// What a prescription line is made of.
struct TPrescription
{
    QString Name; // DESC1 of the medication's list row; empty when the code is not listed
    QString Formula;
    QString Dose;
    QString DoseType;
    QString Route;
    QString Frequency;
    QString Hours; // as stored, blank when none
    QString Notes;
};
// The prescription of a Medication row; lookup is a cursor over Lookup on index KEY.
TPrescription PrescriptionOf(TTable &row, TTable &lookup);
// The line added to the visit's plan; empty when the medication is not in the list.
QString PrescriptionLine(const TPrescription &rx);
// The plan with the line appended: the trimmed plan, a line break when it is not empty,
// then the line.
QString AppendToPlan(const QString &plan, const QString &line);

// The four calculated fields of a Medication row.
struct TMedicationStrings
{
    QString MedStr;
    QString DoseStr;
    QString DispStr;
    QString FreqStr;
};
// lookup stands on nothing in particular: a cursor over Lookup on its index KEY.
TMedicationStrings MedicationStrings(TTable &row, TTable &lookup);
// The DESC1 of the medication code in the list (Lookup TYPE "14"); empty when not listed.
// lookup is a cursor over Lookup on index KEY.
bool FindMedication(TTable &lookup, const QString &code, QString *name = nullptr);
// The codes of the view's rows that are not in the medication list; the view keeps its
// place.
QStringList UnlistedMedications(TTable &view, TTable &lookup);

// Fills target, a new Medication row, as the refill of the source row by provider on
// today. The refill keeps the keys it received as a new row, and the visit that writes it:
// a refill is not part of the visit of the prescription it repeats. It has no dates of a
// chronic medication.
void FillRefill(TTable &source, TTable &target, const QString &provider, const QDate &today);

// "12 lbs 3 ozs, 5.5 kgs  ": the weight of a Visit row, the ounces only from one on.
QString VisitWeightText(TTable &visit);
// The weight of the latest weighed visit of visits (a cursor ranged on one patient) with
// "(Recorded: date)"; empty when none was weighed. The cursor is left anywhere.
QString LatestWeightText(TTable &visits);
