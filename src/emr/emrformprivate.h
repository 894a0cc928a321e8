#pragma once

#include "data/engine/table.h"

#include <QString>

#include <optional>

// What the EMR screen's source files share.
namespace EMRFormDetail {

// The check-in list is read again this often (milliseconds); a task created less than
// this long ago is new.
constexpr int TimerInterval = 20000;

inline TField Field(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name));
}

inline QString Text(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name)).AsString();
}

// The row is being edited or inserted.
inline bool Editing(const TTable &table)
{
    return table.State() == TDataSetState::Edit || table.State() == TDataSetState::Insert;
}

inline QString InUseMessage()
{
    return QStringLiteral("Patient already in use on another station.");
}

// The lookup list of one type for one pick: the chosen code, or none. A pick-only list lets
// nothing be added, changed or deleted from it.
std::optional<QString> PickLookupCode(const QString &type, bool pickOnly = false);

// The list grid's columns.
enum { ColDateTime, ColName, ColProvider, ColVisitType, ColRoom, ColStatus, ColumnCount };

} // namespace EMRFormDetail
