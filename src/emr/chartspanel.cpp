/*
 * Draws a patient's growth measurements over percentile curves, offers the same figures as a grid,
 * and prints the chart. ChartType, the combo box index plus one, and ChartMetric decide the
 * picture. The chart and unit buttons change that state and run PanelChartSetup, which gathers
 * visits, birth data and patient row, lets GrowthData work out the result and copies it to grid,
 * series and axes. The constructor adds the curves first and the measurement points last, and
 * drawing and printing find them by that position. Printing borrows the chart on screen and puts
 * its title and colours back.
 */
#include "emr/chartspanel.h"

#include "emr/emrvisitcontext.h"
#include "emr/emrformprivate.h"

#include "data/fileform.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/localisedform.h"
#include "framework/messagedlg.h"
#include "framework/namedwidgets.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScatterSeries>
#include <QTableWidget>
#include <QToolButton>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using namespace EMRFormDetail;

// Curve colours on a colour printer and on screen, highest percentile first.
const QColor CurveColours[TGrowthChartData::CurveCount] = {
    Qt::red, Qt::darkYellow, Qt::blue, Qt::magenta, Qt::darkGreen,
    Qt::black, Qt::darkGreen, Qt::magenta, Qt::blue, Qt::red};

} // namespace

TChartsPanel::TChartsPanel(TEMRVisitContext &form)
    : TEMRPanel(form, "PanelCharts")
{
    QWidget *panel = this;
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Medical History - Growth Charts"), panel));
    ComboBoxGraphType = Named<QComboBox>(panel, "ComboBoxGraphType");
    // The order of the names matters, as the buttons choose a chart by its index, 0 to 5. Filling
    // the empty combo box makes item 0 current; no slot is connected yet, so nothing is drawn
    // here.
    ComboBoxGraphType->addItems(TGrowthChartData::ChartNames());
    top->addWidget(ComboBoxGraphType, 1);
    layout->addLayout(top);

    PanelGrowth = Named<QWidget>(panel, "PanelGrowth");
    auto *growthLayout = new QVBoxLayout(PanelGrowth);
    growthLayout->setContentsMargins(0, 0, 0, 0);
    auto *missing = Named<QLabel>(PanelGrowth, "LabelGrowthMissing");
    missing->setText(QStringLiteral("The growth tables are not installed: no percentile curves "
                                    "or percentiles can be shown."));
    missing->setWordWrap(true);
    missing->hide();
    growthLayout->addWidget(missing);
    auto *chart = new QChart;
    Chart1 = new QChartView(chart, PanelGrowth);
    Chart1->setObjectName(QStringLiteral("Chart1"));
    Chart1->setRenderHint(QPainter::Antialiasing);
    chart->legend()->setAlignment(Qt::AlignRight);
    QFont titleFont = chart->titleFont();
    titleFont.setBold(true);
    chart->setTitleFont(titleFont);
    // Curve i of GrowthData goes to series i, so these must be the chart's first series and in
    // this order. PanelChartSetup casts them to QLineSeries by position without a check.
    for (int i = 0; i < TGrowthChartData::CurveCount; ++i) {
        auto *series = new QLineSeries(chart);
        series->setName(QLatin1String(TGrowthChartData::CurveTitles()[size_t(i)]));
        series->setColor(CurveColours[i]);
        chart->addSeries(series);
    }
    // Added after the curves, which puts it at index CurveCount, where PanelChartSetup expects a
    // scatter series.
    auto *record = new QScatterSeries(chart);
    record->setName(QStringLiteral("Record"));
    record->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    record->setMarkerSize(8);
    chart->addSeries(record);
    auto *xAxis = new QValueAxis(chart);
    auto *yAxis = new QValueAxis(chart);
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    // Attaching works only for series and axes the chart already holds, so this follows both kinds
    // of add. Sharing the axes keeps curves and points on one scale.
    for (QAbstractSeries *series : chart->series()) {
        series->attachAxis(xAxis);
        series->attachAxis(yAxis);
    }
    growthLayout->addWidget(Chart1);
    layout->addWidget(PanelGrowth, 1);

    StringGridGrowth = RowGrid(panel, "StringGridGrowth",
                               {QString(), QString(), QString(), QString(), QString()});
    // The columns share the width whenever the table is shown; widths taken while it was
    // hidden would be those of a table never laid out.
    StringGridGrowth->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    StringGridGrowth->hide();
    layout->addWidget(StringGridGrowth, 1);

    // Two rows, so that no caption is cut on a narrow screen: the chart choice, then the zoom
    // and pan buttons with the unit, view, print and OK buttons.
    auto *buttons = PanelButtonRow(
        panel,
        {{&SpeedButtonWeight, "SpeedButtonWeight", "Weight for Age",
          [this] { SpeedButtonWeightClick(); }},
         {&SpeedButtonHeight, "SpeedButtonHeight", "Height for Age",
          [this] { SpeedButtonHeightClick(); }},
         {&SpeedButtonHC, "SpeedButtonHC", "Head Circumference", [this] { SpeedButtonHCClick(); }},
         {&SpeedButtonBMI, "SpeedButtonBMI", "BMI", [this] { SpeedButtonBMIClick(); }}});
    buttons->addStretch(1);
    auto *actions = PanelButtonRow(
        panel,
        {{&ButtonChartStandard, "ButtonChartStandard", "Kg/&Cm",
          [this] { ButtonChartStandardClick(); }},
         {&ButtonChartToggle, "ButtonChartToggle", "&Show Data",
          [this] { ButtonChartToggleClick(); }},
         {&ButtonChartPrint, "ButtonChartPrint", "&Print", [this] { ButtonChartPrintClick(); }},
         {&ButtonChartOK, "ButtonChartOK", "&OK", [this] { ButtonChartOKClick(); }}});
    // The stretch goes in front of the four action buttons. The zoom buttons are then inserted at
    // 0 to 6, which leaves them on the left and the actions on the right.
    actions->insertStretch(0, 1);
    int zoomAt = 0;
    for (QPushButton *button : {SpeedButtonWeight, SpeedButtonHeight, SpeedButtonHC,
                                SpeedButtonBMI, ButtonChartStandard, ButtonChartToggle,
                                ButtonChartPrint, ButtonChartOK}) {
        // Wide enough for either caption of the toggles ("&Show Graph", "&Lbs/Inches").
        const QFontMetrics metrics(button->font());
        const int longest = std::max({metrics.horizontalAdvance(button->text()),
                                      metrics.horizontalAdvance(QStringLiteral("Show Graph")),
                                      metrics.horizontalAdvance(QStringLiteral("Lbs/Inches"))});
        button->setMinimumWidth(longest + 24);
    }
    static const std::array<std::pair<const char *, const char *>, 7> zoom{{
        {"+", "Zoom In"},
        {"1:1", "Reset Zoom"},
        {"-", "Zoom Out"},
        {"<", "Pan Left"},
        {">", "Pan Right"},
        {"^", "Pan Up"},
        {"v", "Pan Down"},
    }};
    // Button n takes caption n - 1 and slot n of SpeedButtonZoom, whose slot 0 stays null. Button
    // 4, for example, shows "<" and calls PanChart(4).
    for (int n = 1; n <= 7; ++n) {
        const QByteArray name = "SpeedButton" + QByteArray::number(n);
        QToolButton *button = NamedToolButton(panel, name.constData(),
                                              QLatin1String(zoom[size_t(n - 1)].first),
                                              QLatin1String(zoom[size_t(n - 1)].second));
        SpeedButtonZoom[size_t(n)] = button;
        actions->insertWidget(zoomAt++, button);
        connect(button, &QToolButton::clicked, this, [this, n] {
            if (n == 1)
                SpeedButton1Click();
            else if (n == 2)
                SpeedButton2Click();
            else if (n == 3)
                SpeedButton3Click();
            else
                PanChart(n);
        });
    }
    layout->addLayout(buttons);
    layout->addLayout(actions);
    connect(ComboBoxGraphType, &QComboBox::currentIndexChanged, this,
            [this] { ComboBoxGraphTypeChange(); });
}

void TChartsPanel::SpeedButtonGrowthClick()
{
    if (!Form.IsPatientSelected() || Form.ShownPanel() == this)
        return;
    {
        // The index is set silently because the handler is called directly below, and has to run
        // even when the index was 0 before.
        const QSignalBlocker blocker(ComboBoxGraphType);
        ComboBoxGraphType->setCurrentIndex(0);
    }
    ComboBoxGraphTypeChange();
    Form.SetNavButtonDown(12, true);
    Form.ShowPanel(this);
}

void TChartsPanel::Shown()
{
    Form.SetNavButtonDown(12, true);
    // Must come before PanelChartSetup: zoomReset also undoes axis ranges set since the first
    // zoom, and would put back the ranges of the chart shown earlier.
    Chart1->chart()->zoomReset();
    {
        const QSignalBlocker blocker(ComboBoxGraphType);
        // At 2 years the panel opens on index 3, ChartType "4"; at 1 year 11 months Years is still
        // 1, which gives index 0, ChartType "1".
        ComboBoxGraphType->setCurrentIndex(Form.PatientAge().Years >= 2 ? 3 : 0);
    }
    ChartType = QString::number(ComboBoxGraphType->currentIndex() + 1);
    PanelChartSetup();
}

void TChartsPanel::ComboBoxGraphTypeChange()
{
    ChartType = QString::number(qMax(0, ComboBoxGraphType->currentIndex()) + 1);
    if (!isVisible() && Form.ShownPanel() != this)
        return;
    // PanelChartSetup goes back to the graph, so the table view is noted first and toggled on
    // again afterwards. isHidden reads the grid's own state, even while the whole panel is out of
    // sight.
    const bool tableShown = !StringGridGrowth->isHidden();
    PanelChartSetup();
    if (tableShown)
        ButtonChartToggleClick();
}

void TChartsPanel::SpeedButtonWeightClick()
{
    // The age is taken in whole months: 3 years 0 months is 36 and gives index 0, 3 years 1 month
    // is 37 and gives index 3.
    ComboBoxGraphType->setCurrentIndex(
        Form.PatientAge().Years * 12 + Form.PatientAge().Months < 37 ? 0 : 3);
    // Called directly because setCurrentIndex emits nothing when the index stays the same, and the
    // chart still has to be set up.
    ComboBoxGraphTypeChange();
}

void TChartsPanel::SpeedButtonHeightClick()
{
    ComboBoxGraphType->setCurrentIndex(
        Form.PatientAge().Years * 12 + Form.PatientAge().Months < 37 ? 1 : 4);
    ComboBoxGraphTypeChange();
}

void TChartsPanel::SpeedButtonHCClick()
{
    ComboBoxGraphType->setCurrentIndex(2);
    ComboBoxGraphTypeChange();
}

void TChartsPanel::SpeedButtonBMIClick()
{
    ComboBoxGraphType->setCurrentIndex(5);
    ComboBoxGraphTypeChange();
}

void TChartsPanel::ButtonChartStandardClick()
{
    // The caption names the unit the next click changes to, so it is the opposite of ChartMetric.
    // The view ends on the graph, also when the table was showing.
    ChartMetric = !ChartMetric;
    PanelChartSetup();
    ButtonChartStandard->setText(ChartMetric ? QStringLiteral("&Lbs/Inches")
                                             : QStringLiteral("Kg/Cm"));
}

void TChartsPanel::ButtonChartToggleClick()
{
    if (!PanelGrowth->isHidden()) {
        ButtonChartToggle->setText(TranslateText(QStringLiteral("&Show Graph")));
        PanelGrowth->hide();
        StringGridGrowth->show();
    } else {
        ButtonChartToggle->setText(TranslateText(QStringLiteral("&Show Data")));
        PanelGrowth->show();
        StringGridGrowth->hide();
    }
}

void TChartsPanel::SpeedButton1Click()
{
    // Zoom steps multiply: one in and one out gives 1.1 x 0.9 = 0.99, not the exact starting size.
    Chart1->chart()->zoom(1.1);
}

void TChartsPanel::SpeedButton2Click()
{
    Chart1->chart()->zoomReset();
}

void TChartsPanel::SpeedButton3Click()
{
    Chart1->chart()->zoom(0.9);
}

void TChartsPanel::PanChart(int button)
{
    // A positive second value moves the view up, the reverse of screen coordinates. Button numbers
    // outside 4 to 7 leave the chart alone.
    QChart *chart = Chart1->chart();
    switch (button) {
    case 4: chart->scroll(-50, 0); break;
    case 5: chart->scroll(50, 0); break;
    case 6: chart->scroll(0, 50); break;
    case 7: chart->scroll(0, -50); break;
    default: break;
    }
}

void TChartsPanel::ButtonChartOKClick()
{
    Form.SpeedButtonCurrentClick();
}

void TChartsPanel::PanelChartSetup()
{
    ButtonChartToggle->setText(TranslateText(QStringLiteral("&Show Data")));
    PanelGrowth->show();
    StringGridGrowth->hide();
    // Override cursors are stacked, so this needs its one restoreOverrideCursor at the end; an
    // early return added in between must restore it too.
    QApplication::setOverrideCursor(Qt::WaitCursor);

    // The patient of the current visit goes before the form's PatientCode, which serves when there
    // is no visit row or its PATIENT is blank.
    const QString visitPatient =
        Form.VisitTable()->HasRecord() ? Text(*Form.VisitTable(), "PATIENT").trimmed() : QString();
    const QString patient =
        visitPatient.isEmpty() ? Form.PatientCode().trimmed() : visitPatient;
    const QList<TGrowthVisit> visits = ReadGrowthVisits(*PracticeData().Visit, patient);
    // Birth data is read only if the medical record table stands on this very patient; otherwise
    // birth keeps its defaults and nobody else's measurements get in.
    TGrowthBirth birth;
    if (Form.MedicalRecordTable()->Active() && Form.MedicalRecordTable()->HasRecord()
        && Text(*Form.MedicalRecordTable(), "PATIENT").trimmed() == patient)
        birth = ReadGrowthBirth(*Form.MedicalRecordTable());
    TTable &patientRow = *Form.PatientTable();
    // CODE is read only once the table is known to be active. If the row is another patient's,
    // Build gets a null birth date and an empty sex.
    const bool found = patientRow.Active() && Text(patientRow, "CODE").trimmed() == patient;
    GrowthData.Build(ChartType, ChartMetric,
                     found ? Field(patientRow, "BIRTHDATE").AsDate() : QDate(),
                     found ? Text(patientRow, "SEX") : QString(), birth, visits,
                     Form.ChartTable()->Active() ? Form.ChartTable() : nullptr);

    // The table: the heading row, then a row per measurement (one empty row when none).
    StringGridGrowth->setHorizontalHeaderLabels(GrowthData.Headings);
    StringGridGrowth->setRowCount(qMax(1, int(GrowthData.Rows.size())));
    // Changing the row count keeps the items of the remaining rows, so old texts are cleared here;
    // a row with fewer than five cells would otherwise show leftovers.
    StringGridGrowth->clearContents();
    for (int r = 0; r < GrowthData.Rows.size(); ++r)
        for (int c = 0; c < 5 && c < GrowthData.Rows.at(r).size(); ++c)
            StringGridGrowth->setItem(r, c, new QTableWidgetItem(GrowthData.Rows.at(r).at(c)));

    // The chart.
    QChart *chart = Chart1->chart();
    chart->setTitle(GrowthData.Title);
    const QList<QAbstractSeries *> series = chart->series();
    for (int i = 0; i < TGrowthChartData::CurveCount; ++i) {
        auto *line = static_cast<QLineSeries *>(series.at(i));
        line->replace(GrowthData.Curves[size_t(i)]);
        // The fourth curve is shown for ChartType "6" alone, the chart of the BMI button. Hiding
        // it removes its legend entry as well.
        line->setVisible(i != 3 || ChartType == u"6");
    }
    static_cast<QScatterSeries *>(series.at(TGrowthChartData::CurveCount))
        ->replace(GrowthData.Points);
    PanelGrowth->findChild<QLabel *>(QStringLiteral("LabelGrowthMissing"))
        ->setVisible(GrowthData.TablesMissing);
    // The cast relies on both axes having been made as QValueAxis in the constructor. Decimals
    // goes into the label format: 1 gives "%.1f", 0 gives "%.0f".
    const auto setAxis = [](QAbstractAxis *axis, const QString &title, const TChartAxis &range) {
        auto *values = static_cast<QValueAxis *>(axis);
        values->setTitleText(title);
        values->setRange(range.Min, range.Max);
        values->setTickCount(range.TickCount);
        values->setLabelFormat(QStringLiteral("%.%1f").arg(range.Decimals));
    };
    const QList<QAbstractAxis *> xAxes = chart->axes(Qt::Horizontal);
    const QList<QAbstractAxis *> yAxes = chart->axes(Qt::Vertical);
    if (!xAxes.isEmpty())
        setAxis(xAxes.first(), GrowthData.BottomTitle, GrowthData.XAxis);
    if (!yAxes.isEmpty())
        setAxis(yAxes.first(), GrowthData.LeftTitle, GrowthData.YAxis);
    QApplication::restoreOverrideCursor();
}

void TChartsPanel::ButtonChartPrintClick()
{
    // Made at the first print and kept, so the settings picked in the dialog are there the next
    // time.
    if (!ChartPrinter)
        ChartPrinter = std::make_shared<QPrinter>(QPrinter::HighResolution);
    QPrinter &printer = *ChartPrinter;
    QPrintDialog dialog(&printer, &Form.Window());
    if (ExecModalDialog(dialog) != QDialog::Accepted) {
        printer.setPageOrientation(QPageLayout::Portrait);
        return;
    }
    const int dpiX = printer.logicalDpiX();
    const int dpiY = printer.logicalDpiY();
    const bool fewColours = printer.colorMode() == QPrinter::GrayScale;
    // Landscape has to be set before the page rectangle is read below, which would otherwise be
    // that of a portrait page.
    printer.setPageOrientation(QPageLayout::Landscape);

    QChart *chart = Chart1->chart();
    const QList<QAbstractSeries *> series = chart->series();
    // The series are the ones on screen, so their colours are remembered before a grayscale
    // printer gets black curves, and are set back after printing.
    QList<QColor> colours;
    for (int i = 0; i < TGrowthChartData::CurveCount; ++i) {
        auto *line = static_cast<QLineSeries *>(series.at(i));
        colours << line->color();
        if (fewColours)
            line->setColor(Qt::black);
    }

    // 1.5 inches from every edge of the landscape page.
    const QRect page = printer.pageLayout().fullRectPixels(printer.resolution());
    // At 600 dpi the margin is 900 pixels; a landscape Letter page of 6600 by 5100 then leaves
    // 4800 by 3300 for the chart.
    const int marginX = int(std::lround(1.5 * dpiX));
    const int marginY = int(std::lround(1.5 * dpiY));
    const QRect target = page.adjusted(marginX, marginY, -marginX, -marginY);
    const QString title = chart->title();
    QString practice;
    if (PracticeData().Firm->Active())
        practice = Text(*PracticeData().Firm, "NAME").trimmed();
    QString name;
    TTable &visit = *Form.VisitTable();
    TTable *patients = Form.PatientLookup();
    if (patients && patients->FindKey({Text(visit, "PATIENT").trimmed()}))
        name = Text(*patients, "FIRSTNAME").trimmed() + u' '
               + Text(*patients, "LASTNAME").trimmed();
    const QStringList lines{practice,
                            name + u' ' + DateToShortText(Field(visit, "DATE_IN").AsDate()),
                            QString(), title};
    QStringList escaped;
    // The lines are joined with HTML breaks, so a name such as "A & B" has to be escaped or it
    // would be read as markup.
    for (const QString &line : lines)
        escaped << line.toHtmlEscaped();
    chart->setTitle(escaped.join(QStringLiteral("<br>")));
    // The chart lays its title out on the next pass of the event loop.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    {
        // Leaving this block ends the painter, and with it the print job, before the orientation
        // is changed below.
        QPainter painter(&printer);
        const QPoint origin =
            printer.pageLayout().paintRectPixels(printer.resolution()).topLeft();
        // The painter's origin is the corner of the printable area, while target is measured from
        // the paper's edge. If the printable area starts 100 pixels in, a left edge of 900 becomes
        // 800.
        const QRect onPage = target.translated(-origin);
        Chart1->render(&painter, onPage);
    }
    chart->setTitle(title);
    for (int i = 0; i < TGrowthChartData::CurveCount; ++i)
        static_cast<QLineSeries *>(series.at(i))->setColor(colours.at(i));
    // The printer outlives this call, so it is left in portrait, the same state as after a
    // cancelled dialog.
    printer.setPageOrientation(QPageLayout::Portrait);
}
