#pragma once

#include "schedule/dayslot.h"

#include <QString>
#include <QTime>

#include <functional>
#include <optional>

class QTimer;
class QWidget;
class TApptDetailForm;
class TReportForm;
class TScheduleGridPrompts;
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

// The selected cell as the appointment detail gets it.
struct TDetailCell
{
    QString Employee;
    int Date = 0;          // yyyymmdd
    int Time = 0;          // hhmm
    bool NewAppt = false;  // the insert command: the cell's appointment is not handed on
    QString Desc;
    qint64 RecNo = 0;
    std::optional<TRepeatAppt> Repeat; // the master of an occurrence
    int PresetStatus = 0;
};

// Shows the appointment detail modally on the day book's employee, with the view's refresh
// timer stopped meanwhile. releaseDay runs once the detail is done (or has failed), before
// reread, which reads the view's rows again; 114 from the detail then opens transaction
// entry for its patient on the system date. Without a day book only releaseDay runs.
void EditDetail(const TDetailCell &cell, QTimer &timer, const std::function<void()> &releaseDay,
                const std::function<void()> &reread);

// The day book's appointment cursor, open, whose rules a paste posts through; nullptr
// when there is no day book.
TTable *DayBookAppt();
// The day book reads its alarms again after an appointment went.
void ReloadAlarms();

// The message boxes that answer a schedule grid's commands: questions with Yes, No and
// Cancel, errors with OK.
TScheduleGridPrompts &MessagePrompts();

// Runs a command of the window; a data or conversion error it raises is shown instead.
void Guarded(const std::function<void()> &handler);

// A fresh report form for a printed view: reset, scaled on narrow screens, preview as
// asked; practiceName gets the practice's NAME.
TReportForm *NewReport(bool preview, QString &practiceName);

} // namespace ApptViewCommands
