#pragma once

#include <QString>
#include <QStringList>

// The medical history's codes as stored in the MedicalRecord row and as the history panels
// show them.

enum class THistoryAgeGroup { UpTo5, Youth, Adult };

// Through 5 years, 6 to 18, 19 and over.
THistoryAgeGroup HistoryAgeGroup(int years);

// The items of the owner-drawn lists (what is stored) and what each position shows. The
// texts go by position, as stored rows have always been read.
QStringList DeliveryCodes();
QString DeliveryText(int index);
QStringList LevelCodes();
QString LevelText(int index);
QStringList ActivityCodes();
QString ActivityText(int index);
QStringList NutritionCodes();
QString NutritionText(int index);
QStringList MaritalCodes();
QString MaritalText(int index);

// Packs per day: " ", "0", "L", "H", "1" to "9" and "10".
QStringList PacksItems();
// "L" and "H" in words, a number as itself, anything else blank.
QString PacksText(const QString &item);
// The one-character field keeps the item "10" as "T"; every other item as itself.
QString PacksStoredCode(const QString &item);
// The item a stored code stands for ("T" is "10").
QString PacksItemOf(const QString &stored);
