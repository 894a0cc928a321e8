/*
 * Pairs the stored codes of the medical history with the texts shown for them. Codes and texts are
 * matched by list position alone, so inserting or moving an entry in one list changes what
 * existing rows show. Packs per day go by the item itself instead, with a conversion each way
 * between item and stored code.
 */
#include "emr/medicalhistory.h"

namespace {

// A position outside the list, such as the -1 of a failed search, gives an empty text.
QString TextAt(const QStringList &texts, int index)
{
    return index >= 0 && index < texts.size() ? texts.at(index) : QString();
}

const QString TenPacksCode = QStringLiteral("T");
const QString TenPacksItem = QStringLiteral("10");

} // namespace

THistoryAgeGroup HistoryAgeGroup(int years)
{
    // The limits are tested from the youngest up, so a negative age also counts as UpTo5.
    if (years <= 5)
        return THistoryAgeGroup::UpTo5;
    if (years <= 18)
        return THistoryAgeGroup::Youth;
    return THistoryAgeGroup::Adult;
}

QStringList DeliveryCodes()
{
    return {QStringLiteral("SV"), QStringLiteral("MV"), QStringLiteral("SC"), QStringLiteral("MC")};
}

QString DeliveryText(int index)
{
    return TextAt({QStringLiteral("Singleton, Vaginal"), QStringLiteral("Singleton, C-Section"),
                   QStringLiteral("Multiple, Vaginal"), QStringLiteral("Multiple, C-Section")},
                  index);
}

QStringList LevelCodes()
{
    return {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
            QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("F")};
}

QString LevelText(int index)
{
    return TextAt({QStringLiteral("A Student"), QStringLiteral("B Student"),
                   QStringLiteral("C Student"), QStringLiteral("D Student"),
                   QStringLiteral("Special Ed"), QStringLiteral("Advanced"),
                   QStringLiteral("Failing")},
                  index);
}

QStringList ActivityCodes()
{
    return {QStringLiteral("V"), QStringLiteral("A"), QStringLiteral("S"), QStringLiteral("I")};
}

QString ActivityText(int index)
{
    return TextAt({QStringLiteral("Very Active"), QStringLiteral("Active"),
                   QStringLiteral("Sedentary"), QStringLiteral("Inactive")},
                  index);
}

QStringList NutritionCodes()
{
    return {QStringLiteral("G"), QStringLiteral("P")};
}

QString NutritionText(int index)
{
    return TextAt({QStringLiteral("Good"), QStringLiteral("Poor")}, index);
}

QStringList MaritalCodes()
{
    // The blank entry comes first and pairs with the empty text at position 0.
    return {QStringLiteral(" "), QStringLiteral("S"), QStringLiteral("M"), QStringLiteral("D"),
            QStringLiteral("W")};
}

QString MaritalText(int index)
{
    return TextAt({QString(), QStringLiteral("Single"), QStringLiteral("Married"),
                   QStringLiteral("Divorced"), QStringLiteral("Widowed")},
                  index);
}

QStringList PacksItems()
{
    QStringList items{QStringLiteral(" "), QStringLiteral("0"), QStringLiteral("L"),
                      QStringLiteral("H")};
    for (int packs = 1; packs <= 9; ++packs)
        items << QString::number(packs);
    items << TenPacksItem;
    return items;
}

QString PacksText(const QString &item)
{
    if (item == u"L")
        return QStringLiteral("Less than half pack");
    if (item == u"H")
        return QStringLiteral("Half pack");
    // Only whole numbers pass: "10" shows as "10", while " " and the stored "T" come out blank. A
    // stored code therefore has to go through PacksItemOf first.
    bool number = false;
    item.trimmed().toInt(&number);
    return number ? item.trimmed() : QString();
}

QString PacksStoredCode(const QString &item)
{
    // The blank item " " is stored as an empty string, which PacksItemOf turns back into " ".
    return item == TenPacksItem ? TenPacksCode : item.trimmed();
}

QString PacksItemOf(const QString &stored)
{
    const QString code = stored.trimmed();
    if (code == TenPacksCode)
        return TenPacksItem;
    return code.isEmpty() ? QStringLiteral(" ") : code;
}
