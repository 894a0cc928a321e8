#pragma once

#include <QString>

class TField;
class TTable;

// One record filter of a custom report run: the field of a table compared with a value.
// Operators: 0 equal to, 1 not equal to, 2 less than, 3 greater than, 4 contains,
// 5 contains whole word.
struct TRecordFilter
{
    TTable *Table = nullptr;
    QString Field;
    int Op = 0;
    QString Value; // trimmed, upper case, up to 20 characters
};

// Whether the record the filter's table stands on passes it. The value is compared in
// memory by the field's type and never becomes filter or SQL text. A field the table
// lacks throws the engine's field-not-found error. With blank set the table stands on no
// record and its field counts as empty.
bool RecordPassesFilter(const TRecordFilter &filter, bool blank = false);
// The same test on one field of any record source, a query's current row included.
bool FieldPassesFilter(const TField &field, int op, const QString &value, bool blank = false);

// The "contains whole word" test: value occurs in the trimmed, upper-cased text, and its
// first occurrence in the text with a blank on both sides stands between separators.
bool ContainsWholeWord(const QString &text, const QString &value);
