#pragma once

#include "schedule/apptclipboard.h"
#include "schedule/dayslot.h"

#include <QByteArray>
#include <QDate>
#include <QString>

#include <functional>

class TDayBook;
class TScheduleGridPrompts;
class TTable;

// The day book's own clipboard of one appointment, apart from the system clipboard: copy
// and cut take the slot's appointment with its memos, paste books it at another slot of
// the day and employee shown and leaves the clipboard full. A cut's "Appointment Deleted"
// row is written only when the clipboard is emptied without a paste.
class TDayClipboard
{
public:
    explicit TDayClipboard(TDayBook &book) : m_book(book) {}

    bool ClipboardFull = false;
    TDaySlot ClipSlot;   // with Employee and ClipDay of the book when copied, RepeatKind 0
    QDate ClipDate;
    QByteArray ClipNotes;
    QByteArray ClipReason;
    QByteArray ClipAudit;
    QByteArray ClipResources; // the other resources, one code per line
    bool CutPending = false;
    bool PatientFileAppt = false;

    // Told why a copy, cut or paste is refused or failed; without it nothing is shown and
    // the false return alone says so. Not owned.
    TScheduleGridPrompts *Prompts = nullptr;

    // Closes the "Paste Appointment" window when this run made it (set by the window).
    std::function<void()> ClosePasteWindow;

    // Empties the clipboard; a pending cut writes its "Appointment Deleted" row now.
    void EmptyClipboard();
    // Copies slot row of the book; false, with the day-in-use message, when the book is in
    // day-lock mode without the lock. The caller has written the grid back.
    bool Copy(int row);
    // Copy for a cut: CutPending set. The caller then deletes the slot's appointment.
    bool CutCopy(int row);
    // Books the clipboard at slot row of the day shown; false with its message when the
    // slot is blocked, the day is held elsewhere, or the data refused it.
    bool Paste(int row);

    // "Cu&t Task": the task on task's current row into the clipboard; typing tells whether
    // the day grid takes typing (day-lock mode with the lock).
    void CutTask(TTable &task, bool typing);
    // "&Paste Task": a new task from the clipboard, posted through task (whose own rules
    // apply); only the task is written.
    void PasteTask(TTable &task, bool typing);

    // The patient file's new appointment: the patient's name and code to paste.
    void TakePatient(const QString &code, const QString &name);

    // What the weekly and group views receive when the user switches to them.
    TApptClipboard HandOver() const;
    // Takes what one of those views hands back to the day book.
    void TakeFrom(const TApptClipboard &clipboard);

private:
    void Clear();
    void Tell(const QString &refusal) const;

    TDayBook &m_book;
};
