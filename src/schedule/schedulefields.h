#pragma once

#include "data/engine/table.h"
#include "framework/dateroutines.h"
#include "schedule/dayslot.h"

#include <QString>

// The field reads and writes the appointment book's rules share: text, whole number, and a
// date field as yyyymmdd (0 for none). The reads take a table's current row or a query's.
namespace ScheduleFields {

template <class TRow>
inline QString Text(TRow &table, const char *name)
{
    return table.FieldByName(QString::fromLatin1(name)).AsString();
}

template <class TRow>
inline qint64 Number(TRow &table, const char *name)
{
    return table.FieldByName(QString::fromLatin1(name)).AsInteger();
}

template <class TRow>
inline int DayOf(TRow &table, const char *name)
{
    const QDate date = table.FieldByName(QString::fromLatin1(name)).AsDate();
    return date.isValid() ? DateToYMD(date) : 0;
}

inline void SetText(TTable &table, const char *name, const QString &value)
{
    table.FieldByName(QString::fromLatin1(name)).SetAsString(value);
}

inline void SetNumber(TTable &table, const char *name, qint64 value)
{
    table.FieldByName(QString::fromLatin1(name)).SetAsInteger(value);
}

// A yyyymmdd day into a date field (0 or no such day clears it).
inline void SetDay(TTable &table, const char *name, int ymd)
{
    table.FieldByName(QString::fromLatin1(name)).SetAsDate(DayDate(ymd));
}

} // namespace ScheduleFields
