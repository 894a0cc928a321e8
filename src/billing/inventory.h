#pragma once

#include <QString>

class TTable;

// Stock and product-category rules shared by the product windows, receiving and the
// inventory reports; no window is needed to run them.

// The number of custom fields a product category defines.
constexpr int ProductCustomFieldCount = 20;

// The average unit cost after receiving quantity units for totalCost, with onHand units
// already there at averageCost: the weighted average in whole cents, rounded half to even.
// When nothing would be on hand afterwards the average has no value and the old one stays.
double ReceivedAverageCost(double onHand, double averageCost, double quantity, double totalCost);

// Why a receipt cannot be posted; empty when it can.
enum class TReceiveRefusal { None, UnknownCode, NotInventory, BadQuantity, CodeHeld };
QString ReceiveRefusalText(TReceiveRefusal refusal);

// Receives stock into the billing code on the table's current record: puts it in edit
// (a code held by another workstation gives CodeHeld and nothing changes), sets AVG_COST
// and ON_HAND and posts through the table, so its own rules run.
TReceiveRefusal ReceiveStock(TTable &code, double quantity, double totalCost);

// The before-post of a category's custom-field row: the type normalised by its first letter
// (NormalisedCustomFieldType), and a row without
// a label keeps no type and no decimals.
void NormaliseCustomFieldRow(TTable &customFields);

// Appends the twenty empty custom-field rows of a new category.
void AddCategoryFields(TTable &customFields, const QString &category);
// Ranges the custom-field table (index ITEM) on the category's items 1 to 20.
void RangeCategoryFields(TTable &customFields, const QString &category);
// Deletes the current category of the product table with its custom-field rows; billing
// codes that name it keep their PRODUCT.
void DeleteProductCategory(TTable &product, TTable &customFields);

// The inventory reports: which codes a run lists and what the third column of the item
// list says of a code.
struct TItemListRow
{
    QString CodeType;
    bool Inventory = false;
    double OnHand = 0;
    double Reorder = 0;
};
// mode 1 is the item list, 2 the reorder report; allCodes is "All Billing Codes".
bool ItemListIncludes(int mode, bool allCodes, const TItemListRow &row);
QString ItemListKindText(const TItemListRow &row);
