#pragma once

#include "emr/emrpanel.h"
#include "emr/growthchartdata.h"

#include <array>
#include <memory>

class QChartView;
class QComboBox;
class QPrinter;
class QPushButton;
class QTableWidget;
class QToolButton;

// Growth charts: the patient's measurements from birth and every visit against the growth
// table's percentile curves, as a chart or as a table, in either unit.
class TChartsPanel : public TEMRPanel
{
    Q_OBJECT

public:
    explicit TChartsPanel(TEMRVisitContext &form);

    // Opens on the chart of the patient's age.
    void Shown() override;

    // The navigation bar's Growth Charts.
    void SpeedButtonGrowthClick();
    void ComboBoxGraphTypeChange();
    void SpeedButtonWeightClick();
    void SpeedButtonHeightClick();
    void SpeedButtonHCClick();
    void SpeedButtonBMIClick();
    void ButtonChartStandardClick();
    void ButtonChartToggleClick();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    // Pans 50 pixels: 4 left, 5 right, 6 up, 7 down.
    void PanChart(int button);
    void ButtonChartPrintClick();
    void ButtonChartOKClick();
    void PanelChartSetup();

    QString ChartType = QStringLiteral("1");
    bool ChartMetric = false;
    TGrowthChartData GrowthData;
    QComboBox *ComboBoxGraphType;
    QWidget *PanelGrowth;
    QChartView *Chart1; // the growth chart
    QTableWidget *StringGridGrowth;
    QPushButton *SpeedButtonWeight;
    QPushButton *SpeedButtonHeight;
    QPushButton *SpeedButtonHC;
    QPushButton *SpeedButtonBMI;
    QPushButton *ButtonChartStandard;
    QPushButton *ButtonChartToggle;
    QPushButton *ButtonChartPrint;
    QPushButton *ButtonChartOK;
    std::array<QToolButton *, 8> SpeedButtonZoom{}; // SpeedButton1 to SpeedButton7
    // The printer of the chart, kept between prints.
    std::shared_ptr<QPrinter> ChartPrinter;
};
