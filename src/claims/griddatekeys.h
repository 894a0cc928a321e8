#pragma once

#include <QString>

class QKeyEvent;
class TTable;

// The date keys of a date column in a data-aware grid: [Shift+Up] and "+" step the date a
// day later, [Shift+Down] and "-" a day earlier. 0 for any other key.
int GridDateKeyStep(const QKeyEvent &event);

// Steps the date field of the table's current row by days: the row is put into edit first
// (a new row is started when the table has none), and an empty date becomes today.
void StepDateField(TTable &table, const QString &fieldName, int days);
