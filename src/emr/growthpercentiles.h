#pragma once

#include <QString>
#include <QtGlobal>

class TTable;

// Growth percentiles read off the growth table "chart" (index MASTER on TYPE;SEX;VALUE, one
// row per chart type, sex and age in months with the measurement at each percentile). Sex
// "M" reads the boys' rows, any other text the girls'. The age is in months (years x 12 +
// months + days / 30), the measurement metric (cm, kg, kg/m2). The answer is a percentile
// from 3 to 97, or 0 when the table is closed or holds no row of that chart and sex near
// the age: 0 is no percentile and is never shown. A lookup leaves its range on the table.
using TGrowthLookup = quint16 (*)(TTable &chart, const QString &sex, double ageMonths,
                                   double value);

quint16 StatureForAgePercentile(TTable &chart, const QString &sex, double ageMonths,
                                double value);
quint16 WeightForAgePercentile(TTable &chart, const QString &sex, double ageMonths,
                               double value);
quint16 HeadCircumferenceForAgePercentile(TTable &chart, const QString &sex, double ageMonths,
                                          double value);
quint16 BMIForAgePercentile(TTable &chart, const QString &sex, double ageMonths, double value);

// A percentile as labels and records show it: "(<=3%)", "(>=97%)", "(p%)"; empty for 0.
QString PercentileText(int percentile);

// A percentile place while the practice has no growth table: "(growth tables not installed)".
QString GrowthTablesMissingNote();
// The measure's percentile as a place shows it: PercentileText of the lookup, or the note
// above when the table is closed, so that a missing table never reads as "no percentile".
QString PercentilePlaceText(TGrowthLookup lookup, TTable &chart, const QString &sex,
                            double ageMonths, double value);
