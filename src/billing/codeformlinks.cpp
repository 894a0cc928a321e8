/*
 * Passes the two fee schedule requests straight on, and runs the product category list as a modal
 * window whose choice is read from the shared Product table.
 */
#include "billing/codeformlinks.h"

#include "billing/feeschedulejobs.h"
#include "billing/productlist.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "framework/localisedform.h"

#include <memory>

bool CodeFormCreateFeeSchedule(QWidget *parent, QString &createdCode)
{
    return OpenCreateFeeSchedule(parent, createdCode);
}

bool CodeFormDeleteFeeSchedule(QWidget *parent, const QString &code)
{
    return OpenDeleteFeeSchedule(parent, code);
}

bool CodeFormPickProduct(QWidget *parent, const QString &text, QString &chosen)
{
    TProductList *list = nullptr;
    CreateLocalisedForm(list, parent);
    std::unique_ptr<TProductList> owner(list);
    list->StartText = text.trimmed();
    if (list->ShowModal() != 13)
        return false;
    // The chosen category is the row that table stands on once the list closes; a blank code
    // counts as no choice.
    chosen = PracticeData().Product->FieldByName(QStringLiteral("CODE")).AsString().trimmed();
    return !chosen.isEmpty();
}
