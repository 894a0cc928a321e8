#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TTable;

// The rules behind the billing code window's fields that are not plain fields of the code:
// the appointment length typed as hh:mm, the immunization codes kept joined in one field,
// the custom fields of the code's product category, and the numbering of panel members.

// Minutes as the edit shows them: 90 is "01:30", 0 is "00:00".
QString AppointmentLengthText(qint64 minutes);
// What the edit holds, read as hhmm once its ":" is removed (only the first four
// characters count; anything that is no number is 0), in minutes.
int AppointmentLengthMinutes(const QString &text);
// The length after one step of the spin buttons: the edit read as above, plus or minus 5
// minutes, never below 0.
int SpunAppointmentLength(const QString &text, bool up);

// The codes of the ticked immunizations in the list's own order (the immunization table's
// code order) joined with "+", cut to what the field holds.
QString JoinImmunizationCodes(const QStringList &codes, const QList<bool> &ticked);
// Whether the code is one of the "+"-separated codes of the field.
bool HasImmunizationCode(const QString &joined, const QString &code);

// One of the twenty custom fields of a product category.
struct TProductField
{
    QString Label;
    QChar Type = u' '; // the first letter of the stored type; blank when it has none
    int Decimals = 0;
};

// The twenty fields of the category (rows FILE = category, ITEM 1 to 20 of the custom-field
// table, read from ITEM 1 on in key order); empty when the category has no ITEM 1 row.
QList<TProductField> ReadProductFields(TTable &customFields, const QString &category);
// How many grid rows the fields need: up to the last one with a label.
int ProductFieldRows(const QList<TProductField> &fields);
// The text stored for what was typed: a number field ("N") loses its blanks and is written
// with its decimals, or as a whole number without; any other type as typed.
QString ProductFieldValue(const TProductField &field, const QString &typed);

// Panel members are the rows of the panel table (index CODE;ITEM) ranged on one code.
// Appends the codes with ITEM going on from the last row's (1 for an empty panel).
void AppendPanelMembers(TTable &panel, const QString &code, const QStringList &members);
// Deletes the current row and numbers the rest 1 to n in order, leaving the cursor on
// the row that took the deleted one's place (the last when it was the last).
void DeletePanelMember(TTable &panel);
// Exchanges the ITEM of the current row and its neighbour (step -1 up, 1 down); nothing
// at the first row going up or the last going down. True when the rows moved; the cursor
// stays on the moved row.
bool MovePanelMember(TTable &panel, int step);
