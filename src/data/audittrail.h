#pragma once

#include <QChar>
#include <QDateTime>
#include <QString>

#include <functional>

class TTable;

// The two trails of the system. A record's own change trail is text in its AUDIT memo,
// written only by UpdateAuditTrail; events listed across records are rows of the Audit
// table. The class carries the name every caller knows the trail by (the window that
// shows a trail is built on top of it); nothing here needs a window or shows anything.
class TAuditForm
{
public:
    using TClock = std::function<QDateTime()>;

    // Texts of the Audit rows' AUDIT_DESC.
    static constexpr const char *PatientAccessBegin = "Patient Record Accessed - Begin";
    static constexpr const char *PatientAccessEnd = "Patient Record Accessed - End";
    static constexpr const char *MedicalAccessBegin = "Medical Record Accessed - Begin";
    static constexpr const char *MedicalAccessEnd = "Medical Record Accessed - End";
    static constexpr const char *AppointmentCreated = "Appointment Created";
    static constexpr const char *AppointmentChanged = "Appointment Changed";
    static constexpr const char *AppointmentDeleted = "Appointment Deleted";
    static constexpr const char *RecordEdited = "Record Edited";
    static constexpr const char *RecordDeleted = "Record Deleted";

    // Called from a before-post handler. changedSet holds the new values of the record
    // being posted; memoSet receives the entry in its AUDIT memo (the same dataset for
    // patients and appointments, the bill for a bill line) and decides by its state what
    // happens; storedTable is a second cursor on changedSet's table, read for the values
    // as stored. A post that changes no field leaves the memo exactly as it was. Errors of
    // the cursors pass to the caller's post.
    static void UpdateAuditTrail(TTable &changedSet, TTable &memoSet, const QString &entryLabel,
                                 TTable &storedTable);

    // The time every entry and row is stamped with: the computer's clock (not SystemDate),
    // or the clock a test puts in its place; an empty clock restores the computer's.
    static QDateTime Now();
    static void SetClock(TClock clock);

    // The system's date and time separators, which the trail's texts use in place of "/"
    // and ":". Taken from the system's formats until set.
    static void SetSeparators(QChar date, QChar time);
    // "mm/dd/yyyy hh:mm AM/PM - " on the 12-hour clock, leading zeros kept.
    static QString DateTimeText(const QDateTime &when);
    // "hh:mm AM/PM", as AUDIT_TIME keeps it.
    static QString TimeText(const QTime &time);
    // AUDIT_SEQ: the moment as a number that orders the rows (seconds since 1970, UTC).
    static qint64 SequenceOf(const QDateTime &when);

    // Puts the common stamp on an Audit row in insert or edit: AUDIT_USER the signed-on
    // employee, AUDIT_DATE, AUDIT_TIME and AUDIT_SEQ now.
    static void StampAuditRow(TTable &audit);
    // Appends and posts one Audit row: fill (when given) sets the row's own fields, then
    // the description and the stamp are written. The table is opened when it is closed.
    static void AppendAuditRow(TTable &audit, const QString &description,
                               const std::function<void(TTable &row)> &fill = {});
    // The access rows of the patient file and the EMR screen ("... Accessed - Begin" and
    // "- End"): PATIENT, and VISIT when it is not 0.
    static void WriteRecordAccess(TTable &audit, const QString &description,
                                  const QString &patient, qint64 visit = 0);
    // The row of a bill line about to be edited or deleted: the line's fields copied by
    // name (INVOICE, PATIENT, EMPLOYEE, DATE, CODE, ITEM, AMOUNT, UNITS, EXTENDED and its
    // entry stamp USER_CODE, USER_TIME, USER_DATE) before the stamp is set.
    static void WriteLineChange(TTable &audit, TTable &line, bool deleted);
};
