/*
 * Shows one series of labelled amounts in four charts and prints the one selected. AddPoint puts
 * every amount into all four charts at once, so switching between them just changes which view is
 * visible. The chart number ties everything together: it is the TChart value, the index in
 * ComboBox1, the position in Charts and the page of the stacked layout. Printing goes through the
 * TGraphPrinter interface, and the platform's printer is created on the first print if none was
 * supplied.
 */
#include "reports/graphform.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "framework/dialogseam.h"
#include "framework/helpfile.h"
#include "framework/namedwidgets.h"
#include "reports/pie3d.h"

#include <QAbstractBarSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QEvent>
#include <QGraphicsItem>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPieSeries>
#include <QPieSlice>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cmath>

// Starts null, and the constructor does not set it, so code that reads it must allow for null.
TGraphForm *GraphForm = nullptr;

namespace {

// The platform's printer behind the graph window's "&Print".
class TPlatformGraphPrinter : public TGraphPrinter
{
public:
    TPlatformGraphPrinter() : m_printer(QPrinter::HighResolution) {}
    int PixelsPerInchX() override { return m_printer.logicalDpiX(); }
    int PixelsPerInchY() override { return m_printer.logicalDpiY(); }
    bool ShowDialog() override
    {
        QPrintDialog dialog(&m_printer);
        return ExecModalDialog(dialog) == QDialog::Accepted;
    }
    void SetLandscape(bool landscape) override
    {
        m_printer.setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    }
    bool Landscape() const override
    {
        return m_printer.pageLayout().orientation() == QPageLayout::Landscape;
    }
    // This is the printable area without the margins, in dots at the printer's resolution. It
    // depends on the orientation, so SetLandscape has to come first.
    QSize PageSize() override { return m_printer.pageLayout().paintRectPixels(m_printer.resolution()).size(); }
    QPainter *BeginPage() override
    {
        // The painter remains a member of this object; callers borrow it until EndPage, which
        // finishes the print job.
        m_painter.begin(&m_printer);
        return &m_painter;
    }
    void EndPage() override { m_painter.end(); }

private:
    // Declared before the painter so that it is destroyed after it: a painter must not outlive the
    // device it draws on.
    QPrinter m_printer;
    QPainter m_painter;
};

void TitleFont(QChart *chart)
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSize(12);
    chart->setTitleFont(font);
    chart->setTitleBrush(Qt::black);
}

// The plain pie in 3-D, drawn over the chart's plot area from the slices of its series. The
// series itself stays in the chart, unseen, for the legend.
class TPie3DItem : public QGraphicsItem
{
public:
    TPie3DItem(QChart *chart, QPieSeries *series) // both not owned; the chart owns the item
        : QGraphicsItem(chart), m_chart(chart), m_series(series)
    {
        // A high value keeps the drawn pie above the chart's other child items.
        setZValue(100);
        // The item keeps no copy of the data, so a resized plot area or an added, removed or
        // changed slice must each ask for a repaint.
        const auto refresh = [this] {
            prepareGeometryChange();
            update();
        };
        QObject::connect(chart, &QChart::plotAreaChanged, series, refresh);
        QObject::connect(series, &QPieSeries::added, series, refresh);
        QObject::connect(series, &QPieSeries::removed, series, refresh);
        QObject::connect(series, &QPieSeries::sumChanged, series, refresh);
    }

    QRectF boundingRect() const override { return m_chart->plotArea(); }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        QList<TPie3DSlice> slices;
        // Values and colours are read at paint time. AddPieSlice sets the colour after the append
        // that triggers the update, and since update() just schedules the painting, the new colour
        // is still picked up.
        for (QPieSlice *slice : m_series->slices())
            slices.append({slice->value(), slice->color()});
        TPie3D::Draw(*painter, m_chart->plotArea(), slices);
    }

private:
    QChart *m_chart;
    QPieSeries *m_series;
};

} // namespace

TGraphForm::TGraphForm(QWidget *parent) : TMdiChildForm(parent)
{
    setObjectName(QStringLiteral("GraphForm"));
    setWindowTitle(QStringLiteral("View Graph"));
    ComboBox1 = Named<QComboBox>(this, "ComboBox1");
    ComboBox1->addItems({QStringLiteral("Pie Chart"), QStringLiteral("Pie Chart - With Labels"),
                         QStringLiteral("Bar Chart - Vertical"), QStringLiteral("Bar Chart - Horizontal")});
    ButtonPrint = NamedButton(this, "ButtonPrint", QStringLiteral("&Print"));
    ButtonHelp = NamedButton(this, "ButtonHelp", QStringLiteral("&Help"));
    ButtonClose = NamedButton(this, "ButtonClose", QStringLiteral("&Close"));

    auto *chartArea = new QWidget(this);
    auto *stack = new QStackedLayout(chartArea);
    // Names, combo entries and TChart values must stay in the same order, as the loop index links
    // them.
    const char *names[] = {"ChartPie", "ChartPieLabels", "ChartBarVertical", "ChartBarHorizontal"};
    for (int c = 0; c < 4; ++c) {
        auto *chart = new QChart;
        TitleFont(chart);
        Charts[c] = new QChartView(chart, chartArea);
        Charts[c]->setObjectName(QLatin1String(names[c]));
        Charts[c]->setRenderHint(QPainter::Antialiasing);
        stack->addWidget(Charts[c]);
    }
    // Pie: 3-D, legend, no marks; labelled pie: flat, marks, no legend.
    auto *pie = new QPieSeries;
    ChartOf(PieChart)->addSeries(pie);
    ChartOf(PieChart)->legend()->setVisible(true);
    // Opacity 0 hides the flat pie but keeps its legend entries; hiding the series itself would
    // remove those too.
    pie->setOpacity(0);
    // The chart becomes the parent item and deletes this one, so no pointer is kept.
    new TPie3DItem(ChartOf(PieChart), pie);
    auto *labelled = new QPieSeries;
    ChartOf(LabelledPieChart)->addSeries(labelled);
    ChartOf(LabelledPieChart)->legend()->setVisible(false);
    auto *vertical = new QBarSeries;
    ChartOf(VerticalBars)->addSeries(vertical);
    vertical->setLabelsVisible(true);
    vertical->setLabelsFormat(QStringLiteral("@value"));
    auto *horizontal = new QHorizontalBarSeries;
    ChartOf(HorizontalBars)->addSeries(horizontal);
    horizontal->setLabelsVisible(true);
    ChartOf(HorizontalBars)->legend()->setVisible(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ComboBox1);
    buttons->addStretch();
    buttons->addWidget(ButtonPrint);
    buttons->addWidget(ButtonHelp);
    buttons->addWidget(ButtonClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(chartArea, 1);
    LabelFooter = Named<QLabel>(this, "LabelFooter");
    LabelFooter->setAlignment(Qt::AlignCenter);
    layout->addWidget(LabelFooter);
    layout->addLayout(buttons);

    // Connected after the entries were added, so the index change from -1 to 0 did not reach
    // ShowChart; the call at the end of the constructor makes up for that.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TGraphForm::ShowChart);
    connect(ButtonPrint, &QPushButton::clicked, this, &TGraphForm::PrintClick);
    ConnectHelpButton(ButtonHelp);
    connect(ButtonClose, &QPushButton::clicked, this, [this] { close(); });
    ShowChart(PieChart);
}

TGraphForm::~TGraphForm() = default;

QChart *TGraphForm::ChartOf(int chart) const
{
    return Charts[chart]->chart();
}

// Takes a percentage, not a fraction, and rounds it to a whole number: 66.67 gives "67%".
QString TGraphForm::PercentMark(double percent)
{
    return QLocale().toString(percent, 'f', 0) + u'%';
}

// Rounds to whole units, halves away from zero, and groups the digits by locale: 1234.5 gives
// "$1,235" in US English.
QString TGraphForm::ValueMark(double value)
{
    return u'$' + QLocale().toString(qint64(std::llround(value)));
}

// The cast is unchecked, so the chart number must be that of a pie; AddBar likewise needs a bar
// chart. Both rely on the constructor having given each chart its series.
void TGraphForm::AddPieSlice(int chart, double value, const QString &label, const QColor &color, bool marks)
{
    auto *series = static_cast<QPieSeries *>(ChartOf(chart)->series().constFirst());
    QPieSlice *slice = series->append(label, value);
    slice->setColor(color);
    slice->setLabelVisible(marks);
}

void TGraphForm::AddBar(int chart, double value, const QString &label, const QColor &color)
{
    auto *series = static_cast<QAbstractBarSeries *>(ChartOf(chart)->series().constFirst());
    // One set per point gives every bar its own colour.
    auto *set = new QBarSet(label);
    set->append(value);
    set->setColor(color);
    series->append(set);
}

void TGraphForm::AddPoint(double value, const QString &label, const QColor &color)
{
    m_labels << label;
    m_total += value;
    AddPieSlice(PieChart, value, label, color, false);
    AddPieSlice(LabelledPieChart, value, label, color, true);
    AddBar(VerticalBars, value, label, color);
    AddBar(HorizontalBars, value, label, color);
    // The labelled pie shows the share and the amount of each slice.
    auto *labelled = static_cast<QPieSeries *>(ChartOf(LabelledPieChart)->series().constFirst());
    const QList<QPieSlice *> slices = labelled->slices();
    // Each new point changes the share of the earlier ones, so all labels are rebuilt. With A at
    // 30 alone the text is "A 100% $30"; adding B at 10 makes it "A 75% $30" and "B 25% $10". The
    // plain names come from m_labels because the slice labels have been overwritten. Passing all
    // three texts in one arg() call keeps a percent sign in a name from being taken for a
    // placeholder.
    for (int i = 0; i < slices.size(); ++i)
        slices.at(i)->setLabel(QStringLiteral("%1 %2 %3")
                                   .arg(m_labels.value(i), PercentMark(slices.at(i)->percentage() * 100),
                                        ValueMark(slices.at(i)->value())));
}

void TGraphForm::ClearPoints()
{
    // AddPoint pairs names and slices by index, so the names must be cleared together with the
    // slices.
    m_labels.clear();
    m_total = 0;
    for (int c = 0; c < 4; ++c) {
        QAbstractSeries *series = ChartOf(c)->series().constFirst();
        if (auto *pie = qobject_cast<QPieSeries *>(series))
            pie->clear();
        else if (auto *bars = qobject_cast<QAbstractBarSeries *>(series))
            bars->clear();
    }
}

void TGraphForm::SetTitle(const QString &title)
{
    for (int c = 0; c < 4; ++c)
        ChartOf(c)->setTitle(title);
}

void TGraphForm::SetFooter(const QStringList &lines)
{
    m_footer = lines;
    LabelFooter->setText(lines.join(u'\n'));
    LabelFooter->setVisible(!lines.isEmpty());
}

void TGraphForm::FormSetup()
{
    // This resets the flag, so a producer that wants to skip the dialog must set it after calling
    // FormSetup.
    NoPrintDialog = false;
    ComboBox1->setCurrentIndex(PieChart);
    // Needed because setCurrentIndex emits no signal when the pie is already selected.
    ShowChart(PieChart);
}

void TGraphForm::ShowChart(int chart)
{
    // A number outside 0 to 3, such as -1 for an empty selection, hides all the views, and
    // ShownChart then returns -1.
    for (int c = 0; c < 4; ++c)
        Charts[c]->setVisible(c == chart);
    if (chart >= 0 && chart < 4)
        static_cast<QStackedLayout *>(Charts[chart]->parentWidget()->layout())->setCurrentIndex(chart);
}

int TGraphForm::ShownChart() const
{
    // Asks isHidden and not isVisible, because a view counts as invisible while the window itself
    // is not shown; this way the answer is right before the first show as well.
    for (int c = 0; c < 4; ++c)
        if (!Charts[c]->isHidden())
            return c;
    return -1;
}

// Pies use the full width with 1.5 inches free above and below; bars keep one inch on each side.
// On a page of 6600 x 5100 at 600 dots per inch, a pie gets 6600 x 3300 starting at (0, 900) and
// bars get 5400 x 3900 starting at (600, 600).
QRect TGraphForm::PrintRect(TChart chart, const QSize &page, int pixelsPerInchX, int pixelsPerInchY)
{
    if (chart == PieChart || chart == LabelledPieChart) {
        const int margin = int(std::lround(1.5 * pixelsPerInchY));
        return QRect(0, margin, page.width(), page.height() - 2 * margin);
    }
    return QRect(pixelsPerInchX, pixelsPerInchY, page.width() - 2 * pixelsPerInchX,
                 page.height() - 2 * pixelsPerInchY);
}

void TGraphForm::PrintClick()
{
    if (!Printer)
        Printer = std::make_unique<TPlatformGraphPrinter>();
    const int x = Printer->PixelsPerInchX();
    const int y = Printer->PixelsPerInchY();
    // A cancelled dialog returns before the orientation is touched.
    if (!NoPrintDialog && !Printer->ShowDialog())
        return;
    // Must come before PageSize below, which measures the page in its current orientation.
    Printer->SetLandscape(true);
    const int chart = std::max(0, ComboBox1->currentIndex());
    const QRect target = PrintRect(TChart(chart), Printer->PageSize(), x, y);
    if (QPainter *painter = Printer->BeginPage()) {
        // The view is scaled with its proportions kept, so the chart may fill just part of the
        // target.
        Charts[chart]->render(painter, target);
        if (!m_footer.isEmpty()) {
            // The footer gets a strip one inch high that starts at the target's lower edge, inside
            // the margin PrintRect left free.
            const QRect below(target.left(), target.bottom(), target.width(), y);
            painter->drawText(below, Qt::AlignHCenter | Qt::AlignTop, m_footer.join(u'\n'));
        }
        Printer->EndPage();
    }
    // The printer object is kept for later prints, so it goes back to portrait, also when no page
    // could be started.
    Printer->SetLandscape(false);
}

void TGraphForm::changeEvent(QEvent *event)
{
    // Enter moves between fields elsewhere; here it must not.
    if (event->type() == QEvent::ActivationChange) {
        // While the window is active the setting is off. On deactivation it is read again from the
        // firm's TRAP_CR field; without FileForm or that field it stays as it is.
        if (isActiveWindow()) {
            EnterAsTab = false;
        } else if (FileForm) {
            const TField trapCr = FileForm->Firm->FindField(QStringLiteral("TRAP_CR"));
            if (trapCr.IsValid())
                EnterAsTab = trapCr.AsBoolean();
        }
    }
    TMdiChildForm::changeEvent(event);
}
