#pragma once

#include <QString>
#include <QTime>

#include <functional>

class QWidget;
class TApptDetailForm;
class TReportForm;
class TTable;

// What the group and week windows do alike around an appointment: the patient commands,
// the appointment detail run modally, and the report form of a printed view.
namespace ApptViewCommands {

// The appointment's patient, with access feature 6 and on file (the shared patient table
// then stands on it); empty after the refusal or "No patient selected" message.
QString PatientOnFile(const QString &code);
// Opens the patient window on the record the shared patient table stands on.
void GotoPatient();
// Opens the patient's check-in page; when the patient is not checked in yet it fills the
// date, the time of now and AM/PM, and hands fillVisit the page's visit row in edit.
void CheckIn(const QString &code, const QTime &now,
             const std::function<void(TTable &visit)> &fillVisit = {});

// Sets the detail up and shows it modally; the day lock the detail took is posted
// afterwards. Returns the detail's result.
int RunDetail(TApptDetailForm &detail);
// After the view has read its rows again: 114 opens transaction entry for the detail's
// patient on the system date.
void BillAfterDetail(TApptDetailForm &detail, int result);

// A fresh report form for a printed view: reset, scaled on narrow screens, preview as
// asked; practiceName gets the practice's NAME.
TReportForm *NewReport(bool preview, QString &practiceName);

} // namespace ApptViewCommands
