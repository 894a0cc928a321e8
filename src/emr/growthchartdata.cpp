/*
 * Turns a patient's birth and visit measures into the table rows, plotted points, percentile
 * curves and axes of one growth chart. ReadGrowthVisits and ReadGrowthBirth fetch the stored
 * measures, and Build combines them with the growth table. Build first resets its results, then
 * adds the birth and visit rows, then reads the curves, and computes the axes last because they
 * must cover both points and curves. The percentile lookups and the curve reading share the growth
 * table's cursor, index and range, so they run one after the other.
 */
#include "emr/growthchartdata.h"

#include "data/engine/table.h"
#include "data/tableservices.h"
#include "emr/checkinrules.h"
#include "emr/growthpercentiles.h"
#include "framework/messagedlg.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double KgPerPound = 0.45359237;
constexpr double CmPerInch = 2.54;

// The fixed texts and scales of one chart type. YStandard divides metric curve values to give
// pounds or inches, X divides months to give the unit of the bottom axis, and Lookup finds the
// percentile for a measurement.
struct TChartSetup
{
    const char *Headings[5];
    const char *Title;
    const char *Bottom;
    const char *LeftMetric;
    const char *LeftStandard;
    double YStandard;
    double X;
    TGrowthLookup Lookup;
};

// The entries stand in the order of chart types 1 to 6, so their positions must not change.
const TChartSetup &Setup(const QString &type)
{
    static const TChartSetup setups[6] = {
        {{"Age", "Pounds", "Kilograms", "Date of Visit", "Percentile"}, "Weight for Age",
         "Age in Months", "Weight in Kilograms", "Weight in Pounds", KgPerPound, 1,
         WeightForAgePercentile},
        {{"Age", "Inches", "Centimeters", "Date of Visit", "Percentile"}, "Length for Age",
         "Age in Months", "Height in Centimeters", "Height in Inches", CmPerInch, 1,
         StatureForAgePercentile},
        {{"Age", "Inches", "Centimeters", "Date of Visit", "Percentile"},
         "Head Circumference for Age", "Age in Months", "Centimeters", "Inches", CmPerInch, 1,
         HeadCircumferenceForAgePercentile},
        {{"Age", "Pounds", "Kilograms", "Date of Visit", "Percentile"}, "Weight for Age",
         "Age in Years", "Weight in Kilograms", "Weight in Pounds", KgPerPound, 12,
         WeightForAgePercentile},
        {{"Age", "Inches", "Centimeters", "Date of Visit", "Percentile"}, "Height for Age",
         "Age in Years", "Centimeters", "Inches", CmPerInch, 12, StatureForAgePercentile},
        {{"Age", "Pounds", "Inches", "BMI", "Percentile"}, "Body Mass Index for Age",
         "Age in Years", "Body Mass Index", "Body Mass Index", 1, 12, BMIForAgePercentile},
    };
    // Text that is no number converts to 0 and is held to type 1, and a number above 6 is held to
    // type 6, so the index stays within the array.
    const int index = qBound(1, type.toInt(), 6) - 1;
    return setups[index];
}

QString Fixed(double value, int decimals)
{
    return QString::number(value, 'f', decimals);
}

// The stored metric measure; a row that holds only the standard one is converted.
double Metric(double stored, double standard, double factor)
{
    // The small threshold treats a stored zero as absent: 0 kg with 10 lb gives 10 * 0.45359237,
    // about 4.54 kg.
    return stored > 0.001 ? stored : standard * factor;
}

} // namespace

// Chooses a round step and widens both ends to whole steps. From 3 to 18 with 10 steps wanted, the
// raw step 1.5 becomes 2 and the axis runs from 2 to 18 with 9 ticks.
TChartAxis TChartAxis::Covering(double low, double high, int wantedSteps)
{
    // Unusable bounds are replaced by 0, which the steps below turn into an axis from 0 to 1.
    if (!std::isfinite(low) || !std::isfinite(high) || low > high)
        low = high = 0;
    // Values from 20 to 21 span less than a quarter of 21, so the axis starts at 0. A range that
    // lies below zero keeps its low end.
    if (high - low < 0.25 * std::fabs(high))
        low = std::min(0.0, low);
    // The range must be above zero here, since the logarithm of the step is taken below.
    if (high - low < 1e-9)
        high = low + 1;
    const double raw = (high - low) / std::max(1, wantedSteps);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    // Ten times the magnitude is the fallback when the raw step is above 5 times it: a raw step of
    // 7 gives 10.
    double step = 10 * magnitude;
    for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
        if (raw <= factor * magnitude * (1 + 1e-9)) {
            step = factor * magnitude;
            break;
        }
    }
    TChartAxis axis;
    // The tiny allowance keeps a bound that already lies on a tick, but is off by rounding, from
    // adding an extra step.
    axis.Min = std::floor(low / step + 1e-9) * step;
    axis.Max = std::ceil(high / step - 1e-9) * step;
    axis.TickCount = int(std::lround((axis.Max - axis.Min) / step)) + 1;
    // Decimals are added until the step is a whole number at that precision, three at most: 2
    // needs none, 0.25 needs two.
    while (axis.Decimals < 3) {
        const double scaled = step * std::pow(10.0, axis.Decimals);
        if (std::fabs(scaled - std::round(scaled)) < 1e-6)
            break;
        ++axis.Decimals;
    }
    return axis;
}

const QStringList &TGrowthChartData::ChartNames()
{
    static const QStringList names{QStringLiteral("Weight for Age < 36 Months"),
                                   QStringLiteral("Length for Age < 36 Months"),
                                   QStringLiteral("Head Circumference ( to 36 months)"),
                                   QStringLiteral("Weight for Age > 3 Years"),
                                   QStringLiteral("Height for Age > 3 years"),
                                   QStringLiteral("BMI for Age > 2 Years")};
    return names;
}

const std::array<const char *, TGrowthChartData::CurveCount> &TGrowthChartData::CurveTitles()
{
    static const std::array<const char *, CurveCount> titles{
        "97%", "95%", "90%", "85%", "75%", "50%", "25%", "10%", "5%", "3%"};
    return titles;
}

// Must stay in the same order as CurveTitles, as both are indexed by the curve number.
const std::array<const char *, TGrowthChartData::CurveCount> &TGrowthChartData::CurveColumns()
{
    static const std::array<const char *, CurveCount> columns{
        "P97", "P95", "P90", "P85", "P75", "P50", "P25", "P10", "P5", "P3"};
    return columns;
}

// Replaces all results of an earlier call, so one object can be rebuilt for another type or unit.
// A null or closed chart still gives rows and points, but no curves or percentiles. An open chart
// is left on the MASTER index without a range.
void TGrowthChartData::Build(const QString &type, bool metric, const QDate &birthDate,
                             const QString &sex, const TGrowthBirth &birth,
                             const QList<TGrowthVisit> &visits, TTable *chart)
{
    Type = type;
    const TChartSetup &setup = Setup(type);
    Headings.clear();
    for (const char *heading : setup.Headings)
        Headings << TranslateText(QLatin1String(heading));
    Title = TranslateText(QLatin1String(setup.Title));
    BottomTitle = TranslateText(QLatin1String(setup.Bottom));
    LeftTitle = TranslateText(QLatin1String(metric ? setup.LeftMetric : setup.LeftStandard));
    // The growth table's values are metric, so metric curves are divided by 1 and the others by
    // the size of a pound or inch in metric units: 10 kg becomes about 22.05 lb.
    YDivisor = metric ? 1 : setup.YStandard;
    XDivisor = setup.X;
    Rows.clear();
    Points.clear();
    for (QList<QPointF> &curve : Curves)
        curve.clear();
    TablesMissing = !chart || !chart->Active();

    const bool weight = type == u"1" || type == u"4";
    const bool bmi = type == u"6";
    const bool months = MonthChart();
    const QLocale english(QLocale::English, QLocale::UnitedStates);

    // One measurement in its two units, with its age; birth: the history's birth row.
    const auto add = [&](double standard, double metricValue, const QDate &date,
                         const TPatientAge &age, bool atBirth, const TGrowthVisit *visit) {
        // A measure that was not taken is stored as zero and gives neither row nor point. BMI has
        // no standard value, so its metric value is tested.
        if ((bmi ? metricValue : standard) <= 0.001)
            return;
        const int totalMonths = age.Years * 12 + age.Months;
        // Month charts take ages below 36 months and year charts ages from 2 years, so a visit at
        // 30 months can appear on both.
        if (!atBirth && (months ? totalMonths >= 36 : age.Years < 2))
            return;
        QString ageText;
        if (atBirth)
            ageText = TranslateText(QStringLiteral("At Birth"));
        else if (type == u"1")
            ageText = age.Days != 0
                          ? QStringLiteral("%1 Months, %2 Days").arg(totalMonths).arg(age.Days)
                          : QStringLiteral("%1 Months").arg(totalMonths);
        else if (months)
            ageText = QString::number(totalMonths) + u' ' + TranslateText(QStringLiteral("Months"));
        else
            ageText = QString::number(totalMonths / 12) + u' '
                      + TranslateText(QStringLiteral("Years"));
        // Days count as thirtieths of a month: 14 months and 15 days is 14.5. The lookup gets
        // months on the year charts too.
        const double ageMonths = atBirth ? 0 : totalMonths + age.Days / 30.0;
        // The lookup takes the metric value whichever unit is shown, and it changes the chart's
        // range and position.
        const quint16 percentile =
            TablesMissing ? quint16(0) : setup.Lookup(*chart, sex, ageMonths, metricValue);
        QStringList row{ageText};
        if (bmi) {
            // BMI rows show weight and height in place of the date. Visit is null for the birth
            // row, which is added on month charts alone, so it is set here.
            row << Fixed(visit->WeightLbs + visit->WeightOzs / 16.0, 2)
                << Fixed(visit->HeightIn, 2) << Fixed(metricValue, 1);
        } else {
            row << Fixed(standard, 2) << Fixed(metricValue, 2)
                << english.toString(date, QStringLiteral("MMMM d, yyyy"));
        }
        // 0 is no percentile (no row near the age): nothing is shown.
        if (TablesMissing)
            row << GrowthTablesMissingNote();
        else
            row << (percentile > 0 ? QStringLiteral("%1%").arg(percentile) : QString());
        Rows << row;
        // The year charts plot whole months and leave out the days: 30 months and 15 days is
        // plotted at 2.5. Row and point are added together, so both lists keep the same order.
        const double x = atBirth ? 0 : months ? ageMonths : totalMonths / 12.0;
        Points << QPointF(x, bmi ? metricValue : metric ? metricValue : standard);
    };

    const auto measure = [&](const TGrowthVisit &v, double &standard, double &metricValue) {
        if (bmi) {
            standard = 0;
            // Kilograms over metres squared: 80 kg at 200 cm is 80 / 4 = 20. Without a height the
            // result is 0, and add drops the visit.
            metricValue = v.HeightCm > 0 ? v.WeightKg / ((v.HeightCm / 100) * (v.HeightCm / 100))
                                         : 0;
        } else if (weight) {
            // Pounds and whole ounces are the kilograms rounded down to an ounce: the chart
            // shows what was typed in kilograms.
            standard = v.WeightLbs + v.WeightOzs / 16.0;
            metricValue = Metric(v.WeightKg, standard, KgPerPound);
        } else if (type == u"3") {
            standard = v.HeadIn;
            metricValue = Metric(v.HeadCm, standard, CmPerInch);
        } else {
            standard = v.HeightIn;
            metricValue = Metric(v.HeightCm, standard, CmPerInch);
        }
    };

    // The birth row comes first and exists on month charts alone. The history holds pounds and
    // inches, so the metric value is always converted: 7 lb 8 oz is 7.5 lb, about 3.40 kg.
    if (months) {
        double standard = 0;
        if (type == u"1")
            standard = birth.WeightLbs + birth.WeightOzs / 16.0;
        else
            standard = type == u"2" ? birth.LengthIn : birth.HeadIn;
        add(standard, standard * (weight ? KgPerPound : CmPerInch), birthDate, TPatientAge{},
            true, nullptr);
    }
    for (const TGrowthVisit &visit : visits) {
        TPatientAge age = AgeAt(birthDate, visit.Date);
        // Ages from 21 years are drawn at exactly 20, the end of the year charts.
        if (age.Years > 20)
            age = TPatientAge{20, 0, 0};
        double standard = 0;
        double metricValue = 0;
        measure(visit, standard, metricValue);
        add(standard, metricValue, visit.Date, age, false, &visit);
    }

    if (!TablesMissing) {
        // M selects the rows coded 1, and other text, blank included, those coded 2.
        const QString sexCode =
            sex.trimmed() == u"M" ? QStringLiteral("1") : QStringLiteral("2");
        chart->SetIndexName(QStringLiteral("MASTER"));
        // Limits the cursor to this chart type and sex. The third key value is the age in months,
        // so the curve points come in rising age.
        chart->SetRange({type, sexCode, 0}, {type, sexCode, 9999});
        for (chart->First(); !chart->Eof(); chart->Next()) {
            const double x = chart->FieldByName(QStringLiteral("VALUE")).AsFloat() / XDivisor;
            for (int i = 0; i < CurveCount; ++i) {
                const TField column =
                    chart->FieldByName(QLatin1String(CurveColumns()[size_t(i)]));
                Curves[size_t(i)] << QPointF(x, column.AsFloat() / YDivisor);
            }
        }
        // Lifts the range so that the next user of the table sees its full contents, including
        // after the lookups, which leave theirs set.
        chart->CancelRange();
    }

    // The month charts run from birth to 3 years, the year charts from 2 to 20 years.
    double xLow = months ? 0 : 2;
    double xHigh = months ? 36 : 20;
    // The extremes start reversed so that the first value replaces both; if they are still
    // reversed later, there was nothing to plot.
    double yLow = std::numeric_limits<double>::max();
    double yHigh = std::numeric_limits<double>::lowest();
    const auto extend = [&](const QPointF &p) {
        xLow = std::min(xLow, p.x());
        xHigh = std::max(xHigh, p.x());
        yLow = std::min(yLow, p.y());
        yHigh = std::max(yHigh, p.y());
    };
    // Curve 3 is the 85% one. It counts towards the axis for BMI alone, as the other charts'
    // percentile lists have no 85 either.
    for (int i = 0; i < CurveCount; ++i)
        if (i != 3 || bmi)
            std::for_each(Curves[size_t(i)].cbegin(), Curves[size_t(i)].cend(), extend);
    std::for_each(Points.cbegin(), Points.cend(), extend);
    if (yLow > yHigh)
        yLow = yHigh = 0;
    // Ticks every 3 months or every 2 years while everything lies in the chart's span.
    const TChartAxis span = months ? TChartAxis{0, 36, 13, 0} : TChartAxis{2, 20, 10, 0};
    // A visit at 20 years and 11 months lies at about 20.92, past the fixed span, so the axis is
    // recomputed and runs from 2 to 22 in steps of 2.
    XAxis = xLow >= span.Min && xHigh <= span.Max ? span : TChartAxis::Covering(xLow, xHigh, 10);
    YAxis = TChartAxis::Covering(yLow, yHigh, 10);
}

QList<TGrowthVisit> ReadGrowthVisits(TTable &visitTable, const QString &patient)
{
    TTable cursor;
    CloneTableSettings(cursor, visitTable);
    cursor.SetIndexName(QStringLiteral("PATIENT"));
    cursor.Open();
    // The upper key carries the last date of the year 9999, so the range takes in the patient's
    // visits without a date limit.
    cursor.SetRange({patient}, {patient, QDate(9999, 12, 31)});
    QList<TGrowthVisit> visits;
    const auto field = [&cursor](const char *name) {
        return cursor.FieldByName(QLatin1String(name));
    };
    for (cursor.First(); !cursor.Eof(); cursor.Next()) {
        TGrowthVisit visit;
        visit.Date = field("DATE_IN").AsDate();
        visit.WeightLbs = int(field("WT_LBS").AsInteger());
        visit.WeightOzs = int(field("WT_OZS").AsInteger());
        visit.HeightIn = field("HT_IN").AsFloat();
        visit.HeadIn = field("HC_IN").AsFloat();
        visit.WeightKg = field("WT_KGS").AsFloat();
        visit.HeightCm = field("HT_CM").AsFloat();
        visit.HeadCm = field("HC_CM").AsFloat();
        visits << visit;
    }
    return visits;
}

// Reads the current row without moving the table, so the caller must have placed it on the
// patient's history first.
TGrowthBirth ReadGrowthBirth(TTable &record)
{
    const auto field = [&record](const char *name) {
        return record.FieldByName(QLatin1String(name));
    };
    TGrowthBirth birth;
    birth.WeightLbs = int(field("MH5_LBS").AsInteger());
    birth.WeightOzs = int(field("MH5_OZS").AsInteger());
    birth.LengthIn = field("MH5_LEN").AsFloat();
    birth.HeadIn = field("MH5_CIRC").AsFloat();
    return birth;
}
