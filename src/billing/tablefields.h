#pragma once

#include "data/engine/table.h"

#include <memory>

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

// Amounts under a tenth of a cent count as zero.
inline constexpr TMoney NearZero = TMoney::FromUnits(10);

inline bool IsZero(TMoney amount)
{
    return amount < NearZero && amount > -NearZero;
}

inline bool Editing(const TTable &table)
{
    return table.State() == TDataSetState::Edit || table.State() == TDataSetState::Insert;
}

// A cursor of our own over the stored table behind shared, with its standing filter, so
// the shared table other windows show (and any range or index they left on it) neither
// moves nor hides a row.
inline std::unique_ptr<TTable> OwnCursor(const TTable &shared, const QString &tag)
{
    auto cursor = std::make_unique<TTable>(shared.Database());
    cursor->SetTableName(shared.TableName());
    if (!shared.Filter().isEmpty()) {
        cursor->SetFilter(shared.Filter());
        cursor->SetFiltered(shared.Filtered());
    }
    cursor->SetIndexName(tag);
    cursor->Open();
    return cursor;
}

// Other windows showing the shared table see what was written through another cursor.
inline void RefreshShared(TTable &shared)
{
    if (shared.Active() && shared.State() == TDataSetState::Browse && shared.HasRecord())
        shared.Refresh();
}

} // namespace billing
