#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

class TTable;

// The rules of the check-in list and the check-in detail that need no window: the time
// edit and its AM/PM box, the list's date-and-time column and location filter, check-out,
// the read-only age of a visit and the window caption of a selected patient.

// The time edit's text ("01:45") and AM/PM box for a stored TIME_IN (hhmm, 24-hour clock):
// PM from 1200, the hours above 12 shown less 12.
struct TCheckInTime
{
    QString Text;
    QString AmPm;
};
TCheckInTime CheckInTimeOf(int timeIn);
// The hhmm to store from the time edit's text and the AM/PM box: 0 for an empty or
// unreadable time; otherwise AM takes 12 hours off a time from 12:00, PM adds 12 to one
// before 12:00.
int StoredCheckInTime(const QString &text, const QString &amPm);
// One minute up or down from the edit's time, within the day: down from 00:00 stays at
// 00:00, up from 23:59 goes to 00:00. The midnight hour shows as 12 with AM.
TCheckInTime SpinCheckInTime(const QString &text, const QString &amPm, bool up);

// The list's "Date/Time": the date in the short date format and " - hh:mmampm"; empty when
// the date is missing.
QString CheckInDateTimeText(const QDate &date, int timeIn);

// The location filter: every row with nobody's location signed on, else rows of that
// location and rows without one.
bool AcceptsCheckInLocation(const QString &rowLocation, const QString &currentLocation);

// A visit checked out on dateOut is read-only once now is strictly later than dateOut plus
// two days; never without a check-out date.
bool IsAgedVisit(const QDateTime &now, const QDate &dateOut);

// Readies the visit row for its post: marked changed for the exchange (SYNC_STAT 2, a row
// not yet exchanged keeping 1) and, until it is approved (APPR_STAT "Y"), waiting on the
// approval of its provider's supervising doctor (APPR_PROV, APPR_STAT "N") when the
// provider has one. employees is the employee table on its EMPLOYEE index, or none while
// no provider can be looked up.
void ReadyVisitForPost(TTable &visit, TTable *employees);

// The check-in as typed written into the visit row, put into edit when it is not: the
// patient code trimmed and upper case, the date and the time (hhmm). The row is not posted.
void WriteCheckIn(TTable &visit, const QDate &date, int timeIn);

// Writes text into a field of the visit row and posts it; a row that was in edit goes back
// into edit.
void PostVisitField(TTable &visit, const QString &name, const QString &text);
// Hands the visit to the provider code, posted, its provider kept in LAST_EMP for the way
// back; nothing for an empty code.
void HandVisitOver(TTable &visit, const QString &code);
// Gives the visit back to the provider in LAST_EMP, posted; LAST_EMP is then emptied in the
// row left in edit. Nothing when LAST_EMP is empty.
void ReturnVisitToLastProvider(TTable &visit);

// Checks the visit row in the table's current record out: CHECK_IN "N", the check-out date
// and time of now, BILL_STAT "L" when it is empty; the row is posted. The row must be in
// edit.
void CheckOutVisit(TTable &visit, const QDateTime &now);

// The window caption of a selected patient, from the age at the reference date:
// "NAME   (Birthdate: 03/05/2005 - 2 Years, 3 Months, 10 Days" and then ")" for today or
// ", Visit Date: 06/15/2007)". The words pass through TranslateText.
struct TPatientAge
{
    int Years = 0;
    int Months = 0;
    int Days = 0;
};
TPatientAge AgeAt(const QDate &birthDate, const QDate &reference);
QString PatientCaption(const QString &fullName, const QDate &birthDate, const TPatientAge &age,
                       const QDate &reference, bool referenceIsToday);
