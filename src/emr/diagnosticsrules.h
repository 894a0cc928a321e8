#pragma once

#include <QString>
#include <QStringList>

// Rules of the diagnostics panel and of the ECG and spirometry devices, without a window.

// The lab TYPE letter of each tab of the diagnostics page control, in tab order: "V" for the
// vision and hearing tab, which lists no lab rows.
const QStringList &DiagnosticTabTypes();
// The tabs whose rows the shared lab list shows (every lab tab but vision, EKG and spiro).
bool ShowsLabList(const QString &type);
// The word the grids show for a lab STATUS; blank for an unknown code.
QString LabStatusText(const QString &status);
// The choices of the vision and of the hearing drop-downs.
const QStringList &VisionChoices();
const QStringList &HearingChoices();
// A row is shown in red while its result is abnormal and not reviewed.
inline bool LabRowAlerts(bool abnormal, bool reviewed)
{
    return abnormal && !reviewed;
}
// The notes of a result reviewed by someone else stay as the reviewer left them.
inline bool LabNotesReadOnly(bool reviewed, const QString &reviewer, const QString &employee)
{
    return reviewed && reviewer.trimmed() != employee.trimmed();
}

// The text of an order task: kind "EKG" or "SPIRO".
QString OrderTaskText(const QString &kind, const QString &room);

// What the ECG and spirometry devices are told about the patient and the visit.
struct TDevicePatientData
{
    QString LastName;
    QString FirstName;
    QString MiddleInitial;
    QString Code;
    QString BirthDate; // the short date format
    int Sex = 0;
    double WeightKg = 0;
    double HeightCm = 0;
    int Systolic = 0;
    int Diastolic = 0;
    int Race = 0;
};

// 1 "M", 2 "F", 0 otherwise.
int DeviceSex(const QString &sex);
// The race digit "0" to "5", 0 for anything else.
int DeviceRace(const QString &race);
// The visit's whole weight, pounds and ounces, in kilograms.
double DeviceWeightKg(double pounds, double ounces);
inline double DeviceHeightCm(double inches)
{
    return inches * 2.54;
}
// ADDRESS1 [", " ADDRESS2] ", " CITY ", " STATE ", " ZIP.
QString DevicePracticeAddress(const QString &address1, const QString &address2,
                              const QString &city, const QString &state, const QString &zip);
// The line device software imports from the clipboard: "~", the fourteen values joined by
// ",", ",~". Names go between double quotes; nothing is escaped, as the software reads it.
// values: visit, patient code, last, first, middle, birth date, sex, pounds, inches,
// systolic, diastolic, employee last, first and middle.
QString DeviceClipboardLine(const QStringList &values);
