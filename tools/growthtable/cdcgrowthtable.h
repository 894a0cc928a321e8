#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

// The growth table the program ships, computed from the CDC 2000 growth-chart "Percentile
// Data Files with LMS Values": for each chart type, sex and age of the files, the measurement
// at the 3rd ... 97th percentile from the row's L, M and S (the CDC's own method), so the
// table carries no copy of the files, only values computed from them.
namespace CdcGrowth {

constexpr int PercentileCount = 10;

// One data row of an LMS file: sex "1" boys, "2" girls; age in months.
struct TLmsRow
{
    QString Sex;
    double AgeMonths = 0;
    double L = 0;
    double M = 0;
    double S = 0;
};

// One row of the growth table "chart": chart type "1" to "6", sex, age in months and the
// measurement at each of Percentiles().
struct TChartRow
{
    QString Type;
    QString Sex;
    double AgeMonths = 0;
    std::array<double, PercentileCount> Values{};
};

// The CDC file of each chart type "1" to "6", in that order.
const QStringList &FileNames();
// 3, 5, 10, 25, 50, 75, 85, 90, 95, 97: the table's columns P3 ... P97.
const std::array<int, PercentileCount> &Percentiles();

// The standard normal deviate below which the percentile's share lies (0 for 50).
double ZScore(int percentile);
// The measurement at deviate z: M (1 + L S z)^(1/L), or M exp(S z) when L is 0.
double LmsValue(const TLmsRow &row, double z);

// The data rows of one LMS file (CR LF or LF lines; a header line repeated among the data is
// skipped). Throws std::runtime_error naming the file and line when it cannot be read.
QList<TLmsRow> ReadLmsFile(const QString &path);

// The whole table from the six files in the folder, by type, sex and age.
QList<TChartRow> ComputeTable(const QString &folder);

// The table as the program's default data file: a JSON list of rows, one row per line,
// fields TYPE, SEX, VALUE and P3 ... P97 (six decimals).
QByteArray DefaultDataJson(const QList<TChartRow> &rows);

} // namespace CdcGrowth
