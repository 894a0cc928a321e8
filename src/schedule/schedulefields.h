#pragma once

#include "data/engine/table.h"
#include "framework/dateroutines.h"

#include <QString>

// The field reads the appointment book's rules share: text, whole number, and a date field
// as yyyymmdd (0 for none).
namespace ScheduleFields {

inline QString Text(TTable &table, const char *name)
{
    return table.FieldByName(QString::fromLatin1(name)).AsString();
}

inline qint64 Number(TTable &table, const char *name)
{
    return table.FieldByName(QString::fromLatin1(name)).AsInteger();
}

inline int DayOf(TTable &table, const char *name)
{
    const QDate date = table.FieldByName(QString::fromLatin1(name)).AsDate();
    return date.isValid() ? DateToYMD(date) : 0;
}

} // namespace ScheduleFields
