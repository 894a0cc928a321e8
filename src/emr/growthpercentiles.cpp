/*
 * Finds the percentile of a measurement by interpolating twice in the growth table: between
 * percentile columns within a row, then between the two rows around the age. The public lookups
 * choose the chart type and column list and pass them to Lookup, which narrows the table to nearby
 * ages and calls RowPercentile for both rows. The result 0 stands for no percentile, and the text
 * functions rely on that. A lookup leaves the table on its own range and position, so callers must
 * set theirs again.
 */
#include "emr/growthpercentiles.h"

#include "data/engine/table.h"

#include <algorithm>
#include <array>

namespace {

constexpr double MaxAgeMonths = 240;
// A lookup reads the chart rows this many months either side of the age.
constexpr double AgeWindow = 2;
// Every list is scanned up to its ninth column.
constexpr int ScanColumns = 9;

// The percentiles in rising order and how many are in use; the unused tenth place of a shorter
// list is 0 and is not read.
struct TChartList
{
    std::array<int, 10> Percentiles;
    int Count;
};

const TChartList NineColumns{{3, 5, 10, 25, 50, 75, 90, 95, 97, 0}, 9};
const TChartList BMIColumns{{3, 5, 10, 25, 50, 75, 85, 90, 95, 97}, 10};

struct TChartRow
{
    double Age = 0;
    std::array<double, 10> Values{};
};

TChartRow ReadRow(TTable &chart, const TChartList &list)
{
    TChartRow row;
    row.Age = chart.FieldByName(QStringLiteral("VALUE")).AsFloat();
    for (int i = 0; i < list.Count; ++i)
        row.Values[size_t(i)] =
            chart.FieldByName(QStringLiteral("P%1").arg(list.Percentiles[size_t(i)])).AsFloat();
    return row;
}

// Places the value between two columns of one row and cuts the result to a whole number. With P25
// = 10 and P50 = 12, a value of 11 gives 25 + 25 * 1 / 2 = 37.5, so 37.
int RowPercentile(const TChartRow &row, const TChartList &list, double value, bool bmi)
{
    const int last = ScanColumns - 1;
    int k = 0;
    while (k < last && row.Values[size_t(k)] < value)
        ++k;
    // At or below the first column the answer is 3, with nothing lower to interpolate from.
    if (k == 0)
        return list.Percentiles[0];
    // The ninth column is 97 in the nine-column list, so values above P95 give 97 there. In the
    // BMI list it is 95: values above P90 give 95, and those above P95 give 97.
    if (k == last) {
        if (bmi && value > row.Values[size_t(last)])
            return 97;
        return list.Percentiles[size_t(last)];
    }
    // The scan passed column j, so vj < value <= vk: the columns differ.
    const int j = k - 1;
    const double pj = list.Percentiles[size_t(j)];
    const double pk = list.Percentiles[size_t(k)];
    const double vj = row.Values[size_t(j)];
    const double vk = row.Values[size_t(k)];
    return int(pj + (pk - pj) * (value - vj) / (vk - vj));
}

quint16 Lookup(TTable &chart, const QString &type, const TChartList &list, const QString &sex,
               double ageMonths, double value, bool bmi = false)
{
    if (!chart.Active())
        return 0;
    const QString sexCode = sex == u"M" ? QStringLiteral("1") : QStringLiteral("2");
    const double age = std::min(ageMonths, MaxAgeMonths);
    if (chart.IndexName().compare(QStringLiteral("MASTER"), Qt::CaseInsensitive) != 0)
        chart.SetIndexName(QStringLiteral("MASTER"));
    // Near birth the lower key leaves out the age, so the range starts at the first row of the
    // type and sex instead of at a negative age.
    if (age <= AgeWindow)
        chart.SetRange({type, sexCode}, {type, sexCode, age + AgeWindow});
    else
        chart.SetRange({type, sexCode, age - AgeWindow}, {type, sexCode, age + AgeWindow});
    chart.First();
    if (chart.Eof())
        return 0;

    TChartRow lower = ReadRow(chart, list);
    TChartRow upper = lower;
    // Stops with lower and upper on either side of the age. If the rows end first, both are the
    // last row.
    for (chart.Next(); !chart.Eof(); chart.Next()) {
        upper = ReadRow(chart, list);
        if (upper.Age >= age)
            break;
        lower = upper;
    }

    const int pLower = RowPercentile(lower, list, value, bmi);
    const int pUpper = RowPercentile(upper, list, value, bmi);
    // Rows at 8.5 and 9.5 months giving 40 and 50 make 45 at 9 months. With a single row, or an
    // age past the last one, the ages are equal and the division must be skipped.
    if (std::abs(upper.Age - lower.Age) > 0.001)
        return quint16(
            int(pLower + (pUpper - pLower) * (age - lower.Age) / (upper.Age - lower.Age)));
    return quint16(pUpper);
}

} // namespace

quint16 StatureForAgePercentile(TTable &chart, const QString &sex, double ageMonths, double value)
{
    // The age picks the chart type, so under 36 months the rows of type 2 are used even when a
    // year chart asks.
    return Lookup(chart, ageMonths < 36 ? QStringLiteral("2") : QStringLiteral("5"), NineColumns,
                  sex, ageMonths, value);
}

quint16 WeightForAgePercentile(TTable &chart, const QString &sex, double ageMonths, double value)
{
    return Lookup(chart, ageMonths < 36 ? QStringLiteral("1") : QStringLiteral("4"), NineColumns,
                  sex, ageMonths, value);
}

quint16 HeadCircumferenceForAgePercentile(TTable &chart, const QString &sex, double ageMonths,
                                          double value)
{
    return Lookup(chart, QStringLiteral("3"), NineColumns, sex, ageMonths, value);
}

quint16 BMIForAgePercentile(TTable &chart, const QString &sex, double ageMonths, double value)
{
    return Lookup(chart, QStringLiteral("6"), BMIColumns, sex, ageMonths, value, true);
}

// The end values 3 and 97 also stand for everything beyond them, so they are shown as limits; 45
// gives "(45%)" and 0 gives an empty text.
QString PercentileText(int percentile)
{
    if (percentile <= 0)
        return {};
    if (percentile == 3)
        return QStringLiteral("(<=3%)");
    if (percentile == 97)
        return QStringLiteral("(>=97%)");
    return QStringLiteral("(%1%)").arg(percentile);
}

QString GrowthTablesMissingNote()
{
    return QStringLiteral("(growth tables not installed)");
}

QString PercentilePlaceText(TGrowthLookup lookup, TTable &chart, const QString &sex,
                            double ageMonths, double value)
{
    // Checked before the lookup, which answers 0 for a closed table and would leave the text empty
    // without a reason.
    if (!chart.Active())
        return GrowthTablesMissingNote();
    return PercentileText(lookup(chart, sex, ageMonths, value));
}
