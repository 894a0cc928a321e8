#pragma once

#include "data/engine/table.h"

// Field access as the billing windows and rules read their rows.
namespace billing {

inline TField Field(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name));
}

// The field's text without its padding.
inline QString Text(TTable &table, const char *name)
{
    return Field(table, name).AsString().trimmed();
}

inline bool Editing(const TTable &table)
{
    return table.State() == TDataSetState::Edit || table.State() == TDataSetState::Insert;
}

} // namespace billing
