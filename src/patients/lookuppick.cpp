#include "patients/lookuppick.h"

#include "data/engine/table.h"
#include "framework/callback.h"
#include "framework/localisedform.h"
#include "framework/lookuplist.h"

std::optional<QString> PickLookupTypeCode(const QString &lookupType, const QString &searchText)
{
    TLookupList *list = nullptr;
    CreateLocalisedForm(list);
    list->LookupType = lookupType;
    list->SearchText = searchText;
    std::optional<QString> code;
    if (list->ShowModal() == PickAccepted && list->ListTable())
        code = list->ListTable()->FieldByName(QStringLiteral("CODE")).AsString().trimmed();
    delete list;
    return code;
}
