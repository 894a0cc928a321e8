/*
 * Runs a fresh lookup list for one lookup type and returns the trimmed code of its table's current
 * row. A list that is not accepted, or has no table, gives no value, which differs from an empty
 * code.
 */
#include "patients/lookuppick.h"

#include "data/engine/table.h"
#include "framework/callback.h"
#include "framework/freshwindow.h"
#include "framework/localisedform.h"
#include "framework/lookuplist.h"

std::optional<QString> PickLookupTypeCode(const QString &lookupType, const QString &searchText)
{
    auto list = FreshLocalisedWindow<TLookupList>();
    list->LookupType = lookupType;
    list->SearchText = searchText;
    std::optional<QString> code;
    if (list->ShowModal() == PickAccepted && list->ListTable())
        code = list->ListTable()->FieldByName(QStringLiteral("CODE")).AsString().trimmed();
    return code;
}
