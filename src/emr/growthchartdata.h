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
};

// The birth measures of the medical history.
struct TGrowthBirth
{
    int WeightLbs = 0;
    int WeightOzs = 0;
    double LengthIn = 0;
    double HeadIn = 0;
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

    bool MonthChart() const { return Type == u"1" || Type == u"2" || Type == u"3"; }
};
