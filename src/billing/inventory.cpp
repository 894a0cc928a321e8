/*
 * Keeps the stock figures of billing codes and the custom fields of product categories, and
 * decides what the item list shows. Receiving stock checks the code and quantity, takes the record
 * into edit, then stores a new average cost and quantity together in one post. The category
 * functions share a table in which a category's rows are numbered from 1 up to a fixed count, and
 * they work on tables the caller has opened.
 */
#include "billing/inventory.h"

#include "data/engine/decimal.h"
#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/ledgerlinetypes.h"
#include "shell/practicerules.h"

#include <cmath>

namespace {

TField Field(TTable &table, const char *name)
{
    return table.FieldByName(QLatin1String(name));
}

} // namespace

double ReceivedAverageCost(double onHand, double averageCost, double quantity, double totalCost)
{
    const double units = onHand + quantity;
    // Nothing on hand after the receipt would mean dividing by zero, so the old average stays.
    if (std::abs(units) < 0.000005)
        return averageCost;
    // The cents go through a decimal, so a result that is exactly half a cent rounds to
    // even as amounts do; the micro-cent snap keeps binary noise from deciding it.
    double cents = (onHand * averageCost + totalCost) * 100.0 / units;
    // One unit at 2.00 plus one received for 2.25 gives 212.5 cents, which rounds to the even 212
    // and so to 2.12.
    cents = std::round(cents * 1e6) / 1e6;
    return TDecimal::FromDouble(cents, 0).ToDouble() / 100.0;
}

QString ReceiveRefusalText(TReceiveRefusal refusal)
{
    switch (refusal) {
    case TReceiveRefusal::None:
        return {};
    case TReceiveRefusal::UnknownCode:
        return QStringLiteral("Invalid billing code.");
    case TReceiveRefusal::NotInventory:
        return QStringLiteral("Billing code entered is not an inventory item.");
    case TReceiveRefusal::BadQuantity:
        return QStringLiteral("Invalid quantity entered.");
    case TReceiveRefusal::CodeHeld:
        return QStringLiteral("Billing code in use by another user or process.");
    }
    return {};
}

TReceiveRefusal ReceiveStock(TTable &code, double quantity, double totalCost)
{
    if (!code.HasRecord())
        return TReceiveRefusal::UnknownCode;
    if (!Field(code, "INVENTORY").AsBoolean())
        return TReceiveRefusal::NotInventory;
    // The three checks come before Edit, so a refused receipt never holds the record.
    if (quantity < 0.00001)
        return TReceiveRefusal::BadQuantity;
    try {
        code.Edit();
    } catch (const EDatabaseError &) {
        // Whatever database error stops the edit is reported as the code being in use.
        return TReceiveRefusal::CodeHeld;
    }
    // Read after Edit has succeeded, so the new figures build on a record this user holds.
    const double onHand = Field(code, "ON_HAND").AsFloat();
    const double average = Field(code, "AVG_COST").AsFloat();
    try {
        Field(code, "AVG_COST").SetAsFloat(ReceivedAverageCost(onHand, average, quantity, totalCost));
        // Stock that was short by exactly the quantity received ends at nothing on hand.
        const double after = onHand + quantity;
        Field(code, "ON_HAND").SetAsFloat(std::abs(after) < 0.000005 ? 0.0 : after);
        code.Post();
    } catch (...) {
        // Gives the record up before the error goes on; neither the cost nor the quantity is kept
        // without the other.
        if (code.State() != TDataSetState::Browse)
            code.Cancel();
        throw;
    }
    return TReceiveRefusal::None;
}

void NormaliseCustomFieldRow(TTable &customFields)
{
    TField type = Field(customFields, "TYPE");
    type.SetAsString(NormalisedCustomFieldType(type.AsString()));
    // A row without a description is unused, so its type and decimals are emptied while the row
    // keeps its place. The caller must have the row in edit.
    if (Field(customFields, "DESC").AsString().trimmed().isEmpty()) {
        type.Clear();
        Field(customFields, "DECIMALS").Clear();
    }
}

void AddCategoryFields(TTable &customFields, const QString &category)
{
    for (int item = 1; item <= ProductCustomFieldCount; ++item) {
        // Existing rows are not looked for, so a second call for the same category would add its
        // items again.
        customFields.Append();
        Field(customFields, "FILE").SetAsString(category);
        Field(customFields, "ITEM").SetAsInteger(item);
        customFields.Post();
    }
}

void RangeCategoryFields(TTable &customFields, const QString &category)
{
    // The range below is given as category and item, so it needs this index; it is left alone when
    // already set.
    if (customFields.IndexName().compare(QLatin1String("ITEM"), Qt::CaseInsensitive) != 0)
        customFields.SetIndexName(QStringLiteral("ITEM"));
    customFields.SetRange({category, 1}, {category, ProductCustomFieldCount});
}

void DeleteProductCategory(TTable &product, TTable &customFields)
{
    if (!product.HasRecord())
        return;
    const QString category = Field(product, "CODE").AsString().trimmed();
    if (!category.isEmpty()) {
        RangeCategoryFields(customFields, category);
        customFields.First();
        // Delete brings the next row into place, so a Next here would skip rows. The product goes
        // last, and a failure on the way leaves it on file.
        while (customFields.HasRecord() && !customFields.Eof())
            customFields.Delete();
    }
    product.Delete();
}

bool ItemListIncludes(int mode, bool allCodes, const TItemListRow &row)
{
    if (mode == 2) {
        if (!row.Inventory)
            return false;
        // An item at its reorder level is listed: 5 on hand with a level of 5 is in, 6 is out.
        // allCodes has no say in this mode.
        return row.OnHand - row.Reorder <= 0;
    }
    return allCodes || row.Inventory;
}

QString ItemListKindText(const TItemListRow &row)
{
    if (row.Inventory)
        return QStringLiteral("Inventory");
    if (ListsAsPaymentItem(row.CodeType.trimmed().toUpper()))
        return QStringLiteral("Payment");
    return QStringLiteral("Service");
}
