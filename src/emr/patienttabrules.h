#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

class TTable;

// What the patient file's notes, appointments and vision prescription tabs show and allow,
// apart from their windows.

// The beginning of a note in the notes list: its first line cut to 200 characters, "..."
// after it when the note goes on. Line breaks and blanks after the last word are no more
// text, so a note saved with its closing CR LF shows whole.
QString PatientNoteListText(const QString &notes);

// A note opens read-only from its third calendar day on.
bool NoteIsReadOnlyAt(const QDate &noteDate, const QDateTime &now);
// A note may be deleted while fewer than 25 whole hours lie between its day's midnight and
// now.
bool NoteIsDeletableAt(const QDate &noteDate, const QDateTime &now);

// A note copied into the problem or allergy list: short notes are the description itself,
// longer ones are attached.
struct TProblemEntry
{
    QString Desc;
    QString Notes;
};
TProblemEntry ProblemEntryOfNote(const QString &note);
// Inserts and posts the problem row (type "P" or "A") into the problem table given.
void AddProblemEntry(TTable &problem, const QString &patient, const QString &type,
                     bool critical, const QString &note);

// An appointment's description with its repeat note ("  ** Repeat, Mondays, Thursdays **").
QString ApptDescText(const QString &desc, int repeat, const QString &dayOfWeek);
// The words of statuses 4 to 7; empty for any other.
QString ApptStatusText(int status);
// With past dates hidden: a single appointment before today, or a series that ended
// before today (compared as yyyymmdd), is not listed.
bool ApptIsPast(int repeat, const QDate &date, const QDate &endDate, const QDate &today);

// The vision prescription list's texts: "Contacts" for a "C" row, "Lenses" for any other;
// notes on one line.
QString RxTypeText(const QString &type);
QString RxNotesText(const QString &notes);
