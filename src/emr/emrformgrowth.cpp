/*
 * Builds the growth chart panel and fills its two views, a QChart and a grid, from one GrowthData.
 * BuildChartsPanel has to run first, since the other methods use its widgets and rely on the order
 * in which it adds the series. A choice of chart ends up in ChartType, the combo index plus one as
 * text. PanelChartSetup then reads the visit, birth and patient records, lets GrowthData.Build
 * work out curves, points and axes, and puts the result in both views. A change of unit takes the
 * same path through ChartMetric. Printing renders the on-screen chart itself, altered for paper
 * and put back afterwards.
 */
#include "emr/emrform.h"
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

// Growth charts: the patient's measurements from birth and every visit against the growth
// table's percentile curves, as a chart or as a table, in either unit.

namespace {

using namespace EMRFormDetail;

// Curve colours on a colour printer and on screen, highest percentile first.
const QColor CurveColours[TGrowthChartData::CurveCount] = {
    Qt::red, Qt::darkYellow, Qt::blue, Qt::magenta, Qt::darkGreen,
    Qt::black, Qt::darkGreen, Qt::magenta, Qt::blue, Qt::red};

} // namespace

void TEMRForm::BuildChartsPanel()
{
    QWidget *panel = PanelCharts;
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Medical History - Growth Charts"), panel));
    ComboBoxGraphType = Named<QComboBox>(panel, "ComboBoxGraphType");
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
    // The curves go in first, so that series 0 to CurveCount - 1 are line series in the order of
    // CurveTitles and CurveColours. PanelChartSetup and the printing code cast chart->series() by
    // position, so a series added before or between these would break both.
    for (int i = 0; i < TGrowthChartData::CurveCount; ++i) {
        auto *series = new QLineSeries(chart);
        series->setName(QLatin1String(TGrowthChartData::CurveTitles()[size_t(i)]));
        series->setColor(CurveColours[i]);
        chart->addSeries(series);
    }
    // The patient's own points come after the curves, at index CurveCount, where PanelChartSetup
    // looks for them.
    auto *record = new QScatterSeries(chart);
    record->setName(QStringLiteral("Record"));
    record->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    record->setMarkerSize(8);
    chart->addSeries(record);
    auto *xAxis = new QValueAxis(chart);
    auto *yAxis = new QValueAxis(chart);
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    // A series can be attached only to an axis that its chart already holds, so this loop has to
    // follow both addSeries and addAxis.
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
    // Just one of PanelGrowth and StringGridGrowth is shown at a time. ButtonChartToggleClick
    // reads which one from PanelGrowth's hidden flag, so the two have to start out opposite.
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
    // The stretch starts at position 0 and each zoom button is inserted before it, at 0, 1, 2 and
    // so on. The row ends up with the seven zoom buttons on the left, the stretch at position 7
    // and the other buttons on the right.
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
    // The order is tied to the button numbers: entry n - 1 belongs to SpeedButton n. The click
    // handler and PanChart pick the action from n, so moving an entry would put a caption on the
    // wrong action.
    static const std::array<std::pair<const char *, const char *>, 7> zoom{{
        {"+", "Zoom In"},
        {"1:1", "Reset Zoom"},
        {"-", "Zoom Out"},
        {"<", "Pan Left"},
        {">", "Pan Right"},
        {"^", "Pan Up"},
        {"v", "Pan Down"},
    }};
    for (int n = 1; n <= 7; ++n) {
        const QByteArray name = "SpeedButton" + QByteArray::number(n);
        QToolButton *button = NamedToolButton(panel, name.constData(),
                                              QLatin1String(zoom[size_t(n - 1)].first),
                                              QLatin1String(zoom[size_t(n - 1)].second));
        // Slots are used from 1 to 7 to match the object names, so the array needs room for index
        // 7.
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
    // This signal comes only when the index really changes. The chart buttons therefore call
    // ComboBoxGraphTypeChange themselves as well, or a click on the chart already selected would
    // do nothing.
    connect(ComboBoxGraphType, &QComboBox::currentIndexChanged, this,
            [this] { ComboBoxGraphTypeChange(); });
}

// Chooses the first chart and brings the panel up. The combo's signal is blocked and the handler
// called by hand, so that ChartType becomes "1" even if index 0 was already selected. While the
// panel is not up, the handler stops after storing ChartType and no records are read.
void TEMRForm::SpeedButtonGrowthClick()
{
    if (!IsPatientSelected() || CurrentPanel == PanelCharts)
        return;
    {
        const QSignalBlocker blocker(ComboBoxGraphType);
        ComboBoxGraphType->setCurrentIndex(0);
    }
    ComboBoxGraphTypeChange();
    SetNavButtonDown(12, true);
    SetPanel(PanelCharts);
}

// Prepares the panel with a chart suited to the age: from two years on index 3, so ChartType "4",
// and below that index 0, so ChartType "1". With the combo's signal blocked, ChartType has to be
// set here before PanelChartSetup, which then runs just once.
void TEMRForm::EnterChartsPanel()
{
    SetNavButtonDown(12, true);
    Chart1->chart()->zoomReset();
    {
        const QSignalBlocker blocker(ComboBoxGraphType);
        ComboBoxGraphType->setCurrentIndex(AgeYears >= 2 ? 3 : 0);
    }
    ChartType = QString::number(ComboBoxGraphType->currentIndex() + 1);
    PanelChartSetup();
}

void TEMRForm::ComboBoxGraphTypeChange()
{
    // An empty selection has index -1 and is taken as the first chart: -1 becomes 0 and gives "1",
    // while index 5 gives "6".
    ChartType = QString::number(qMax(0, ComboBoxGraphType->currentIndex()) + 1);
    if (!PanelCharts->isVisible() && CurrentPanel != PanelCharts)
        return;
    // PanelChartSetup goes back to the chart view, so the table view is noted first and toggled on
    // again afterwards. isHidden looks at the grid's own flag; isVisible would also be false
    // whenever a parent is not showing.
    const bool tableShown = !StringGridGrowth->isHidden();
    PanelChartSetup();
    if (tableShown)
        ButtonChartToggleClick();
}

void TEMRForm::SpeedButtonWeightClick()
{
    // Age is counted in whole months: 3 years 0 months is 36 and keeps index 0, 3 years 1 month is
    // 37 and moves to index 3. SpeedButtonHeightClick splits at the same age, between 1 and 4.
    ComboBoxGraphType->setCurrentIndex(AgeYears * 12 + AgeMonths < 37 ? 0 : 3);
    ComboBoxGraphTypeChange();
}

void TEMRForm::SpeedButtonHeightClick()
{
    ComboBoxGraphType->setCurrentIndex(AgeYears * 12 + AgeMonths < 37 ? 1 : 4);
    ComboBoxGraphTypeChange();
}

void TEMRForm::SpeedButtonHCClick()
{
    ComboBoxGraphType->setCurrentIndex(2);
    ComboBoxGraphTypeChange();
}

void TEMRForm::SpeedButtonBMIClick()
{
    ComboBoxGraphType->setCurrentIndex(5);
    ComboBoxGraphTypeChange();
}

// Switches the unit and rebuilds everything, because titles, points, curves and axis ranges all
// come out of GrowthData.Build for one unit. The caption names the unit that the next click will
// bring, not the one on show.
void TEMRForm::ButtonChartStandardClick()
{
    ChartMetric = !ChartMetric;
    PanelChartSetup();
    ButtonChartStandard->setText(ChartMetric ? QStringLiteral("&Lbs/Inches")
                                             : QStringLiteral("Kg/Cm"));
}

// Swaps the chart and the table without reading any data, as PanelChartSetup has filled both. The
// caption names the view the next click will show.
void TEMRForm::ButtonChartToggleClick()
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

void TEMRForm::SpeedButton1Click()
{
    Chart1->chart()->zoom(1.1);
}

void TEMRForm::SpeedButton2Click()
{
    Chart1->chart()->zoomReset();
}

void TEMRForm::SpeedButton3Click()
{
    // Zooming out is not the exact reverse of zooming in: one step each way leaves 1.1 * 0.9 =
    // 0.99 of the former scale. SpeedButton2Click is the way back to the unzoomed view.
    Chart1->chart()->zoom(0.9);
}

// Moves the view by 50 pixels for buttons 4 to 7. QChart::scroll counts dy upwards, unlike widget
// coordinates, so a positive dy pans up.
void TEMRForm::PanChart(int button)
{
    QChart *chart = Chart1->chart();
    switch (button) {
    case 4: chart->scroll(-50, 0); break;
    case 5: chart->scroll(50, 0); break;
    case 6: chart->scroll(0, 50); break;
    case 7: chart->scroll(0, -50); break;
    default: break;
    }
}

void TEMRForm::ButtonChartOKClick()
{
    SpeedButtonCurrentClick();
}

// Reloads the measurements for ChartType and ChartMetric and fills both the grid and the chart. It
// ends with the chart in view, whichever view was up before, and callers that want the table have
// to toggle back.
void TEMRForm::PanelChartSetup()
{
    ButtonChartToggle->setText(TranslateText(QStringLiteral("&Show Data")));
    PanelGrowth->show();
    StringGridGrowth->hide();
    // Override cursors stack, so this one needs the matching restore at the end of the method. A
    // return added in between would leave the wait cursor on for the whole application.
    QApplication::setOverrideCursor(Qt::WaitCursor);

    const QString visitPatient =
        TableVisit->HasRecord() ? Text(*TableVisit, "PATIENT").trimmed() : QString();
    // The patient of the current visit row comes first; SelectedPatient serves when there is no
    // visit record or its PATIENT is blank.
    const QString patient = visitPatient.isEmpty() ? SelectedPatient.trimmed() : visitPatient;
    QList<TGrowthVisit> visits;
    {
        // The visits are read through a local cursor, so its index, range and movement leave the
        // current row of TableVisit alone.
        TTable cursor;
        CloneTableSettings(cursor, *PracticeData().Visit);
        cursor.SetIndexName(QStringLiteral("PATIENT"));
        cursor.Open();
        // The lower bound gives the patient alone and the upper one adds the last possible date,
        // which takes in the patient's visits up to that date in index order.
        cursor.SetRange({patient}, {patient, QDate(9999, 12, 31)});
        for (cursor.First(); !cursor.Eof(); cursor.Next()) {
            TGrowthVisit visit;
            visit.Date = Field(cursor, "DATE_IN").AsDate();
            visit.WeightLbs = int(Field(cursor, "WT_LBS").AsInteger());
            visit.WeightOzs = int(Field(cursor, "WT_OZS").AsInteger());
            visit.HeightIn = Field(cursor, "HT_IN").AsFloat();
            visit.HeadIn = Field(cursor, "HC_IN").AsFloat();
            visit.WeightKg = Field(cursor, "WT_KGS").AsFloat();
            visit.HeightCm = Field(cursor, "HT_CM").AsFloat();
            visit.HeadCm = Field(cursor, "HC_CM").AsFloat();
            visits << visit;
        }
    }
    TGrowthBirth birth;
    // The birth measurements are used only if TableEMR stands on this same patient. Otherwise
    // birth keeps its initial values, and another child's figures stay off the chart.
    if (TableEMR->Active() && TableEMR->HasRecord()
        && Text(*TableEMR, "PATIENT").trimmed() == patient) {
        birth.WeightLbs = int(Field(*TableEMR, "MH5_LBS").AsInteger());
        birth.WeightOzs = int(Field(*TableEMR, "MH5_OZS").AsInteger());
        birth.LengthIn = Field(*TableEMR, "MH5_LEN").AsFloat();
        birth.HeadIn = Field(*TableEMR, "MH5_CIRC").AsFloat();
    }
    // The same check for the patient record: without a match, Build gets a null birth date and an
    // empty sex.
    const bool found = TablePatient->Active() && Text(*TablePatient, "CODE").trimmed() == patient;
    GrowthData.Build(ChartType, ChartMetric,
                     found ? Field(*TablePatient, "BIRTHDATE").AsDate() : QDate(),
                     found ? Text(*TablePatient, "SEX") : QString(), birth, visits,
                     TableChart->Active() ? TableChart : nullptr);

    // The table: the heading row, then a row per measurement (one empty row when none).
    StringGridGrowth->setHorizontalHeaderLabels(GrowthData.Headings);
    StringGridGrowth->setRowCount(qMax(1, int(GrowthData.Rows.size())));
    // Shrinking the grid is not enough. If eight rows were shown and there are none now,
    // setRowCount(1) would keep the old first row, and this call empties it.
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
        // The fourth curve is shown only for ChartType "6", the one SpeedButtonBMIClick selects
        // with index 5. It is hidden rather than removed, so the positions of the other series
        // stay the same.
        line->setVisible(i != 3 || ChartType == u"6");
    }
    static_cast<QScatterSeries *>(series.at(TGrowthChartData::CurveCount))
        ->replace(GrowthData.Points);
    PanelGrowth->findChild<QLabel *>(QStringLiteral("LabelGrowthMissing"))
        ->setVisible(GrowthData.TablesMissing);
    const auto setAxis = [](QAbstractAxis *axis, const QString &title, const TChartAxis &range) {
        auto *values = static_cast<QValueAxis *>(axis);
        values->setTitleText(title);
        values->setRange(range.Min, range.Max);
        values->setTickCount(range.TickCount);
        // Only %1 is replaced, which leaves a printf format for the axis: Decimals 1 gives "%.1f"
        // and 0 gives "%.0f".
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

void TEMRForm::ButtonChartPrintClick()
{
    // The printer is made at the first print and kept, so choices made in the dialog are still
    // there the next time.
    if (!ChartPrinter)
        ChartPrinter = std::make_shared<QPrinter>(QPrinter::HighResolution);
    QPrinter &printer = *ChartPrinter;
    QPrintDialog dialog(&printer, this);
    if (ExecModalDialog(dialog) != QDialog::Accepted) {
        printer.setPageOrientation(QPageLayout::Portrait);
        return;
    }
    // The resolution is read after the dialog, as another printer or setting chosen there can
    // change it.
    const int dpiX = printer.logicalDpiX();
    const int dpiY = printer.logicalDpiY();
    const bool fewColours = printer.colorMode() == QPrinter::GrayScale;
    printer.setPageOrientation(QPageLayout::Landscape);

    QChart *chart = Chart1->chart();
    const QList<QAbstractSeries *> series = chart->series();
    QList<QColor> colours;
    // The colours are noted for every curve, even when nothing is turned black, so that the loop
    // after printing can restore them without a condition.
    for (int i = 0; i < TGrowthChartData::CurveCount; ++i) {
        auto *line = static_cast<QLineSeries *>(series.at(i));
        colours << line->color();
        if (fewColours)
            line->setColor(Qt::black);
    }

    // 1.5 inches from every edge of the landscape page.
    const QRect page = printer.pageLayout().fullRectPixels(printer.resolution());
    // The margin is in printer dots: at 600 dpi, 1.5 inches are 900 dots on each side. The page
    // rectangle was taken after the switch to landscape, so its width is already the long side.
    const int marginX = int(std::lround(1.5 * dpiX));
    const int marginY = int(std::lround(1.5 * dpiY));
    const QRect target = page.adjusted(marginX, marginY, -marginX, -marginY);
    const QString title = chart->title();
    QString practice;
    if (PracticeData().Firm->Active())
        practice = Text(*PracticeData().Firm, "NAME").trimmed();
    QString name;
    // The name is looked up by the visit's patient code. If there is no lookup table or no match,
    // it stays empty and the second title line holds only the date.
    if (m_patientLookup && m_patientLookup->FindKey({Text(*TableVisit, "PATIENT").trimmed()}))
        name = Text(*m_patientLookup, "FIRSTNAME").trimmed() + u' '
               + Text(*m_patientLookup, "LASTNAME").trimmed();
    const QStringList lines{practice,
                            name + u' ' + DateToShortText(Field(*TableVisit, "DATE_IN").AsDate()),
                            QString(), title};
    QStringList escaped;
    for (const QString &line : lines)
        escaped << line.toHtmlEscaped();
    // QChart takes its title as HTML, which is what makes the line breaks work. It is also why
    // each line is escaped first: a name with "<" or "&" would otherwise be read as markup.
    chart->setTitle(escaped.join(QStringLiteral("<br>")));
    // The chart lays its title out on the next pass of the event loop.
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    {
        // The block ends the painter, and with it the print job, before the page orientation is
        // set back below.
        QPainter painter(&printer);
        const QPoint origin =
            printer.pageLayout().paintRectPixels(printer.resolution()).topLeft();
        // The target is measured from the paper's edge, but the painter starts at the printable
        // area. With an unprintable strip of 100 dots, a left edge at 900 has to be drawn at 800
        // to land in the right place.
        const QRect onPage = target.translated(-origin);
        // The view is rendered as it stands on screen, with its zoom and pan, and scaled into the
        // rectangle with its proportions kept.
        Chart1->render(&painter, onPage);
    }
    chart->setTitle(title);
    for (int i = 0; i < TGrowthChartData::CurveCount; ++i)
        static_cast<QLineSeries *>(series.at(i))->setColor(colours.at(i));
    printer.setPageOrientation(QPageLayout::Portrait);
}
