/*
 * Turns key presses into steps of one day and applies them to a date field, leaving the row in
 * edit or insert for the caller to post.
 */
#include "claims/griddatekeys.h"

#include "data/engine/table.h"
#include "framework/dateroutines.h"

#include <QKeyEvent>

int GridDateKeyStep(const QKeyEvent &event)
{
    if (event.modifiers() & Qt::ShiftModifier) {
        if (event.key() == Qt::Key_Up)
            return 1;
        if (event.key() == Qt::Key_Down)
            return -1;
    }
    // Matched by the text typed, so the keypad's plus counts too.
    if (event.text() == u"+")
        return 1;
    if (event.text() == u"-")
        return -1;
    return 0;
}

void StepDateField(TTable &table, const QString &fieldName, int days)
{
    if (table.State() == TDataSetState::Browse) {
        if (table.HasRecord() && !table.Eof())
            table.Edit();
        else
            table.Append();
    }
    TField field = table.FieldByName(fieldName);
    const QDate date = field.AsDate();
    field.SetAsDate(date.isValid() ? date.addDays(days) : Today());
}
