#pragma once

#include <QDate>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <array>

class TTable;

// A patient's measurements plotted against the growth table's percentile curves: the chart
// and table contents of one chart type in one unit, without a window.

// One visit's measures as stored.
struct TGrowthVisit
{
    QDate Date;
    int WeightLbs = 0;
    int WeightOzs = 0;
    double HeightIn = 0;
    double HeadIn = 0;
    double WeightKg = 0;
    double HeightCm = 0;
    double HeadCm = 0;
};

// The birth measures of the medical history.
struct TGrowthBirth
{
    int WeightLbs = 0;
    int WeightOzs = 0;
    double LengthIn = 0;
    double HeadIn = 0;
};

// The measures of every visit of the patient, in the order of the visit table's PATIENT
// index, read through a cursor of its own on the settings of visitTable.
QList<TGrowthVisit> ReadGrowthVisits(TTable &visitTable, const QString &patient);
// The birth measures of the medical-history row record stands on.
TGrowthBirth ReadGrowthBirth(TTable &record);

// An axis as drawn: its range, ticks at whole steps of 1, 2, 2.5 or 5 times a power of ten
// from Min to Max, and the decimals the labels need.
struct TChartAxis
{
    double Min = 0;
    double Max = 1;
    int TickCount = 2;
    int Decimals = 0;

    // The axis over the values from low to high, about the wanted number of steps. A range
    // that is one value, or narrow against its height, starts at 0, so a lone point is
    // shown in proportion rather than zoomed onto.
    static TChartAxis Covering(double low, double high, int wantedSteps);
};

class TGrowthChartData
{
public:
    static constexpr int CurveCount = 10;
    // The item texts of the chart choice; item i is chart type i + 1.
    static const QStringList &ChartNames();
    // The curve titles, highest percentile first, and the growth table's columns they read.
    static const std::array<const char *, CurveCount> &CurveTitles();
    static const std::array<const char *, CurveCount> &CurveColumns();

    // type "1" to "6"; metric: kilograms and centimetres, else pounds and inches.
    void Build(const QString &type, bool metric, const QDate &birthDate, const QString &sex,
               const TGrowthBirth &birth, const QList<TGrowthVisit> &visits, TTable *chart);

    QString Type;
    QStringList Headings;
    QString Title;
    QString BottomTitle;
    QString LeftTitle;
    double YDivisor = 1;
    double XDivisor = 1;
    QList<QStringList> Rows;
    QList<QPointF> Points;
    std::array<QList<QPointF>, CurveCount> Curves;
    // No growth table was open: no curve, and the percentile cells say why.
    bool TablesMissing = false;
    TChartAxis XAxis;
    TChartAxis YAxis;

    bool MonthChart() const { return Type == u"1" || Type == u"2" || Type == u"3"; }
};
