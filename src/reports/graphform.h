#pragma once

#include "framework/mdichildform.h"

#include <QColor>
#include <QRect>

#include <array>
#include <memory>

class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QPainter;
class QPrinter;
class QPushButton;

// The printer side of "&Print" in the graph window, so that tests can record it.
class TGraphPrinter
{
public:
    virtual ~TGraphPrinter() = default;
    virtual int PixelsPerInchX() = 0;
    virtual int PixelsPerInchY() = 0;
    // The print dialog; false when cancelled.
    virtual bool ShowDialog() = 0;
    virtual void SetLandscape(bool landscape) = 0;
    virtual bool Landscape() const = 0;
    // The page in pixels, in the current orientation.
    virtual QSize PageSize() = 0;
    virtual QPainter *BeginPage() = 0;
    virtual void EndPage() = 0;
};

// "View Graph": one set of labelled amounts as a pie, a labelled pie, vertical bars or
// horizontal bars, one chart at a time, printed on a page of its own.
class TGraphForm : public TMdiChildForm
{
    Q_OBJECT

public:
    static constexpr int RegistryNumber = 31;
    enum TChart { PieChart, LabelledPieChart, VerticalBars, HorizontalBars };

    explicit TGraphForm(QWidget *parent = nullptr);
    ~TGraphForm() override;

    // The producer's side: the points go to all four charts, then FormSetup.
    void AddPoint(double value, const QString &label, const QColor &color);
    void ClearPoints();
    void SetTitle(const QString &title);
    // Lines under every chart, printed with it.
    void SetFooter(const QStringList &lines);
    QStringList FooterLines() const { return m_footer; }
    void FormSetup();

    // Set by a producer that has chosen the printer already: printing skips the dialog.
    bool NoPrintDialog = false;
    // The printer "&Print" uses; the platform's printer when not set.
    std::unique_ptr<TGraphPrinter> Printer;

    void ShowChart(int chart);
    int ShownChart() const;
    void PrintClick();
    // Where a chart is printed on a page of the size at the resolution.
    static QRect PrintRect(TChart chart, const QSize &page, int pixelsPerInchX, int pixelsPerInchY);

    // The mark texts of the labelled charts, in the workstation's locale.
    static QString PercentMark(double percent);
    static QString ValueMark(double value);

    QComboBox *ComboBox1; // the kind of chart
    std::array<QChartView *, 4> Charts{};
    QPushButton *ButtonPrint;
    QPushButton *ButtonHelp;
    QPushButton *ButtonClose;
    QLabel *LabelFooter;

protected:
    void changeEvent(QEvent *event) override;

private:
    QChart *ChartOf(int chart) const;
    void AddPieSlice(int chart, double value, const QString &label, const QColor &color, bool marks);
    void AddBar(int chart, double value, const QString &label, const QColor &color);

    QStringList m_labels, m_footer;
    double m_total = 0;
};

extern TGraphForm *GraphForm;
