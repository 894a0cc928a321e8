#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class TTable;

// Rules of reminders (table Recall): which reminders pop up as patient alerts, and what a
// reminder must hold before it is saved. Windows call them; nothing here shows anything.

// The reminder type letters in the order the type list offers them, and their captions.
const QStringList &RecallTypeCodes();  // "R", "A", "B", "T", "L"
const QStringList &RecallTypeLabels(); // untranslated

// Types that pop up when an appointment or a bill is started.
bool RecallTypeIsAlert(const QString &type);
// Whether a reminder of the type pops up for an occasion's kinds ("A" appointments, "B"
// bills, "L" lookups, or several letters): a type occurring in the kinds, and "T" for every
// kinds text except exactly "L". "R" never shows.
bool AlertShowsFor(const QString &type, const QString &kinds);

// The record numbers of the patient's reminders due on or before today that pop up for the
// kinds, in date order. The table is left on tag PATIENT without a range.
QList<qint64> DueAlerts(TTable &recall, const QString &patientCode, const QString &kinds,
                        const QDate &today);

// The alert's text: the description on a line of its own (when there is one), then the notes.
QString AlertMemoText(const QString &description, const QString &notes);
// LASTNAME, ", ", FIRSTNAME, " ", MIDDLE of the patient with the code; empty when none.
QString PatientAlertName(const QString &patientCode);

enum class TRecallField { None, Patient, Date, Procedure, Description };

struct TRecallCheck
{
    TRecallField Field = TRecallField::None; // the field to focus when refused
    QString Message;                         // untranslated; empty when the row may be saved
    bool Ok() const { return Field == TRecallField::None; }
};

// The save rule of a reminder row in edit or insert, checks in order: the patient must
// exist ("Invalid Patient Code"), whose CLIENT and CLIENTTYPE the row then takes; a date
// ("Invalid Recall Date"); a procedure, when given, must be a billing code ("Invalid
// Procedure Code"), whose description fills an empty one; a description ("Missing procedure
// code or description."). A row that passes gets ALERT from its type and SYNC_STAT 2 unless
// it is new (1). Looks codes up through cursors of its own, so no shared table moves.
TRecallCheck CheckRecallSave(TTable &recall);
