#pragma once

#include "data/engine/errors.h"
#include "data/engine/table.h"

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <utility>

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

// A cursor of our own whose posts still run the data module's rules of the shared table.
inline std::unique_ptr<TTable> OwnPostingCursor(const TTable &shared, const QString &tag = {})
{
    auto cursor = OwnCursor(shared, tag);
    cursor->BeforePost = shared.BeforePost;
    cursor->AfterPost = shared.AfterPost;
    return cursor;
}

// A cursor of our own over the stored table behind table, in the order tag under filter (none
// when empty), kept by its owner for lookups made again and again: opening a cursor costs
// more than a lookup. Opened at the first use and again when table stands for another stored
// table (opened then says so); a row left in edit by a refused write is let go.
inline TTable &KeptTableCursor(std::unique_ptr<TTable> &kept, const TTable &table,
                               const QString &tag, const QString &filter = {},
                               bool *opened = nullptr)
{
    const bool fresh = !kept || !kept->Active() || kept->Database() != table.Database()
                       || kept->TableName() != table.TableName() || kept->Filter() != filter;
    if (opened)
        *opened = fresh;
    if (fresh) {
        kept = std::make_unique<TTable>(table.Database());
        kept->SetTableName(table.TableName());
        if (!filter.isEmpty()) {
            kept->SetFilter(filter);
            kept->SetFiltered(true);
        }
        kept->SetIndexName(tag);
        kept->Open();
        return *kept;
    }
    if (Editing(*kept))
        kept->Cancel();
    if (kept->IndexName() != tag)
        kept->SetIndexName(tag);
    return *kept;
}

// The same over the table behind shared with its standing filter, as OwnCursor has it.
inline TTable &KeptCursor(std::unique_ptr<TTable> &kept, const TTable &shared, const QString &tag)
{
    return KeptTableCursor(kept, shared, tag, shared.Filtered() ? shared.Filter() : QString());
}

// Other windows showing the shared table see what was written through another cursor.
inline void RefreshShared(TTable &shared)
{
    if (shared.Active() && shared.State() == TDataSetState::Browse && shared.HasRecord())
        shared.Refresh();
}

// Stores texts in the practice record that only set what is proposed next time, so a
// failure (the record held on another workstation) leaves it as it was; texts stored
// already are not written again.
inline void StoreFirmTexts(TTable &firm,
                           std::initializer_list<std::pair<const char *, QString>> texts)
{
    try {
        if (!firm.Active())
            firm.Open();
        firm.First();
        if (std::all_of(texts.begin(), texts.end(),
                        [&](const auto &text) { return Text(firm, text.first) == text.second; }))
            return;
        firm.Edit();
        for (const auto &[name, value] : texts)
            Field(firm, name).SetAsString(value);
        firm.Post();
    } catch (const EDatabaseError &) {
        if (Editing(firm))
            firm.Cancel();
    }
}

} // namespace billing
