#pragma once

#include <QString>

#include <optional>

// A code of one lookup type picked from a fresh lookup list opened on searchText; none when
// the user closed the list without a choice.
std::optional<QString> PickLookupTypeCode(const QString &lookupType, const QString &searchText);
