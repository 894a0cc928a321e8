#pragma once

#include <QString>

#include <functional>

class QFrame;
class QLabel;
class QLineEdit;
class QWidget;
class TTable;

// Type-ahead of code edits: while the user types a code (a patient, employee, contact,
// billing code, lookup code, ...), the record it finds in a FileForm table is offered in a
// small yellow panel beside the edit; leaving the edit accepts the code offered, and F5 (the
// caller's key handler) opens the full pick list instead.
//
// An edit's change handler calls AutoFillLookup only while the edit is the window's active
// control, so that text set by code starts no lookup; its exit handler calls AutoFillAccept
// (AutoFillAcceptField for an edit bound to a field).

// The code (or, for complaints, allergies and formulations, the description) of the record
// the last successful lookup found. Kept until the next success, so read it only while the
// panel is visible.
extern QString AutoFillValue;
// The last lookup searched the patient table: accepting runs the patient-alert check.
extern bool AutoFillPatient;
// Set while the reminders window is open: accepting a patient runs no alert check.
extern bool AutoFillNoAlert;
// The patient-alert check (patient code, kinds) of the reminders subsystem, which sets it.
// Until that subsystem exists nothing is checked and nothing shows.
extern std::function<void(const QString &patientCode, const QString &kinds)> AutoFillRecallCheck;

// Puts the values above back to their start.
void ResetAutoFillValues();

// Where the panel goes, relative to the edit.
enum TAutoFillPosition {
    afLeft = 0,
    afRight = 1, // also for any number not listed
    afBelow = 2,
    afBelowRightAligned = 3,
    afAbove = 4,
    afAboveRightAligned = 5,
};

// The panel a window carries for its code edits: PanelAutoFill (hidden until a lookup finds
// a record) holding LabelAutoFill, the record found, and LabelAutoDesc, the key hint.
struct TAutoFillPanel
{
    QFrame *PanelAutoFill = nullptr;
    QLabel *LabelAutoFill = nullptr;
    QLabel *LabelAutoDesc = nullptr;
};
TAutoFillPanel CreateAutoFillPanel(QWidget *window);

// Looks the edit's text up in the table (a FileForm table, told by its table number): by
// code, then by name, then, for contacts, by company. typeText narrows lookup codes ("7",
// "27", ...), formulations ("15," and the medication code) and contacts (a type letter).
// A find shows the panel at the position and sets AutoFillValue; no find hides it. The table
// is left on its code index, standing where the search left it; a pending edit of it is
// posted first. Errors of the table pass to the caller. Nothing happens while AutoFillOff.
void AutoFillLookup(QLineEdit *edit, TTable *table, const QString &typeText, int position,
                    QLabel *labelAutoDesc, QLabel *labelAutoFill, QWidget *panelAutoFill);
void AutoFillLookup(QLineEdit *edit, TTable *table, const QString &typeText, int position,
                    const TAutoFillPanel &panel);

// The exit handler of a plain or masked code edit: while the panel shows, hides it and puts
// AutoFillValue into the edit (when it differs from the trimmed text), then runs the
// patient-alert check for a patient. With the panel hidden the typed text stays.
void AutoFillAccept(QLineEdit *edit, QWidget *panelAutoFill);
// The same for an edit bound to a field: the field receives AutoFillValue, the table put
// into edit first unless it edits or inserts already.
void AutoFillAcceptField(TTable &table, const QString &fieldName, QWidget *panelAutoFill);
