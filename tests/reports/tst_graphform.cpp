/*
 * Checks the chart form and the tilted pie it draws, partly through recorded calls and partly by
 * reading pixels. The printing test gives the form a fake printer that logs what a print click
 * asks of it and takes the page into a picture. The pie tests draw first, then ask TPie3D::Fit for
 * the geometry of the same area and probe colours at points computed from it. Slots with a _data
 * partner run once per row. Tests that need slices add their points before FormSetup, then drive
 * the combo box or the print click.
 */
#include "reports/graphform.h"
#include "reports/pie3d.h"

#include <QComboBox>
#include <QChartView>
#include <QPainter>
#include <QPicture>
#include <QSet>
#include <QtTest>

namespace {

// A 600-pixel-per-inch letter printer that records what "&Print" asks of it.
class TRecordingGraphPrinter : public TGraphPrinter
{
public:
    // What ShowDialog returns; false plays a user who cancels.
    bool Accept = true;
    bool IsLandscape = false;
    // Calls in order of arrival. Landscape(), PageSize() and EndPage() log nothing, so expected
    // lists hold just dialogs, orientation changes and page starts.
    QStringList Calls;
    QRect Window;

    int PixelsPerInchX() override { return 600; }
    int PixelsPerInchY() override { return 600; }
    bool ShowDialog() override
    {
        Calls << QStringLiteral("Dialog");
        return Accept;
    }
    void SetLandscape(bool landscape) override
    {
        IsLandscape = landscape;
        Calls << (landscape ? QStringLiteral("Landscape") : QStringLiteral("Portrait"));
    }
    bool Landscape() const override { return IsLandscape; }
    // Letter paper in pixels, 11 x 600 = 6600 by 8.5 x 600 = 5100, swapped with the orientation: a
    // caller has to turn the page before asking for its size.
    QSize PageSize() override { return IsLandscape ? QSize(6600, 5100) : QSize(5100, 6600); }
    QPainter *BeginPage() override
    {
        Calls << QStringLiteral("Page");
        // Painting is recorded in the picture, so no real printer is needed. The painter stays
        // owned by this object and is active until EndPage.
        m_painter.begin(&m_picture);
        return &m_painter;
    }
    void EndPage() override { m_painter.end(); }

private:
    // Declared before the painter so that it is destroyed after it; a painter must not outlive the
    // device it paints on.
    QPicture m_picture;
    QPainter m_painter;
};

} // namespace

class TstGraphForm : public QObject
{
    Q_OBJECT

private slots:
    void printRectangles_data()
    {
        QTest::addColumn<int>("chart");
        QTest::addColumn<QRect>("rect");
        // Pies use the full width and leave 1.5 inches (900 pixels) above and below. Bars keep one
        // inch on all sides: 6600 - 1200 = 5400 by 5100 - 1200 = 3900.
        QTest::newRow("pie") << int(TGraphForm::PieChart) << QRect(0, 900, 6600, 5100 - 1800);
        QTest::newRow("labelled pie") << int(TGraphForm::LabelledPieChart) << QRect(0, 900, 6600, 3300);
        QTest::newRow("vertical bars") << int(TGraphForm::VerticalBars) << QRect(600, 600, 5400, 3900);
        QTest::newRow("horizontal bars") << int(TGraphForm::HorizontalBars) << QRect(600, 600, 5400, 3900);
    }
    void printRectangles()
    {
        QFETCH(int, chart);
        QFETCH(QRect, rect);
        QCOMPARE(TGraphForm::PrintRect(TGraphForm::TChart(chart), QSize(6600, 5100), 600, 600), rect);
    }

    void printing()
    {
        TGraphForm form;
        form.AddPoint(1200, QStringLiteral("Office"), Qt::red);
        form.AddPoint(800, QStringLiteral("Lab"), Qt::blue);
        form.SetTitle(QStringLiteral("Income"));
        form.FormSetup();
        auto *printer = new TRecordingGraphPrinter;
        // The form owns the printer from here on; the raw pointer is only for setting answers and
        // reading the log.
        form.Printer.reset(printer);

        // A refused dialog must end the click before the orientation is touched, hence a log of
        // one entry.
        printer->Accept = false;
        form.PrintClick();
        QCOMPARE(printer->Calls, QStringList{"Dialog"});
        QVERIFY(!printer->Landscape());

        printer->Accept = true;
        printer->Calls.clear();
        form.PrintClick();
        // Landscape has to come before the page begins, and portrait is put back afterwards so
        // that the setting does not outlast the job.
        QCOMPARE(printer->Calls, (QStringList{"Dialog", "Landscape", "Page", "Portrait"}));
        QVERIFY(!printer->Landscape());

        // A producer that chose the printer itself skips the dialog.
        printer->Calls.clear();
        form.NoPrintDialog = true;
        form.PrintClick();
        QCOMPARE(printer->Calls.first(), QStringLiteral("Landscape"));
    }

    void oneChartAtATime()
    {
        TGraphForm form;
        form.FormSetup();
        QCOMPARE(form.ComboBox1->count(), 4);
        QCOMPARE(form.ComboBox1->itemText(1), QStringLiteral("Pie Chart - With Labels"));
        for (int choice : {3, 1, 2, 0}) {
            form.ComboBox1->setCurrentIndex(choice);
            int visible = 0;
            // isHidden, not isVisible: the form itself is not shown here, so isVisible would be
            // false for every chart.
            for (QChartView *chart : form.Charts)
                visible += !chart->isHidden();
            QCOMPARE(visible, 1);
            QCOMPARE(form.ShownChart(), choice);
        }
    }

    // The tilted pie: each slice's share of the top's turn, clockwise from twelve o'clock,
    // and below the top's front half the side in the colour of the slice above it, darker.
    void pie3DSlicesAndSide_data()
    {
        QTest::addColumn<double>("angle"); // clockwise from twelve o'clock, degrees
        QTest::addColumn<int>("slice");    // 0 red (1), 1 green (2), 2 blue (1)
        QTest::addColumn<bool>("side");    // probed on the side below the rim, not on the top
        // The weights 1, 2, 1 add up to 4, so red covers 0 to 90 degrees, green 90 to 270 and blue
        // 270 to 360. Probes on the top stay five degrees away from an edge.
        QTest::newRow("top, just before three o'clock") << 85.0 << 0 << false;
        QTest::newRow("top, just past three o'clock") << 95.0 << 1 << false;
        QTest::newRow("top, just before nine o'clock") << 265.0 << 1 << false;
        QTest::newRow("top, just past nine o'clock") << 275.0 << 2 << false;
        QTest::newRow("top, just before twelve") << 355.0 << 2 << false;
        QTest::newRow("side at half past four") << 135.0 << 1 << true;
        QTest::newRow("side at six") << 180.0 << 1 << true;
    }
    void pie3DSlicesAndSide()
    {
        QFETCH(double, angle);
        QFETCH(int, slice);
        QFETCH(bool, side);
        const QList<TPie3DSlice> slices{{1, Qt::red}, {2, Qt::green}, {1, Qt::blue}};
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        const QRectF area(0, 0, 400, 300);
        {
            // The inner block ends the painter before the image is read.
            QPainter painter(&image);
            TPie3D::Draw(painter, area, slices);
        }
        const TPie3D::TShape shape = TPie3D::Fit(area);
        const qreal radians = qDegreesToRadians(angle);
        // Sine gives x and minus cosine gives y, because angles start at twelve o'clock and y
        // grows downwards. A top probe sits at 0.6 of the radius; a side probe starts on the rim
        // and drops by half the depth.
        const qreal reach = side ? 1.0 : 0.6;
        const QPointF probe(shape.Top.center().x() + reach * shape.Top.width() / 2 * std::sin(radians),
                            shape.Top.center().y() - reach * shape.Top.height() / 2 * std::cos(radians)
                                + (side ? shape.Depth / 2 : 0));
        const QColor colour = slices[slice].Color;
        QCOMPARE(QColor(image.pixel(probe.toPoint())), side ? TPie3D::SideColor(colour) : colour);
        // Behind the pie there is no side.
        QCOMPARE(QColor(image.pixel(QPointF(shape.Top.center().x(), shape.Top.top() - 3).toPoint())),
                 QColor(Qt::white));
    }

    // "Pie Chart" shows the tilted pie with its side, and its legend still names the slices;
    // "Pie Chart - With Labels" stays flat.
    void pieChartIsDrawnIn3D()
    {
        TGraphForm form;
        // Office is 300 of 400, or 270 degrees clockwise from twelve, so six o'clock falls in red
        // and the side probed there must be dark red.
        form.AddPoint(300, QStringLiteral("Office"), QColor(Qt::red));
        form.AddPoint(100, QStringLiteral("Lab"), QColor(Qt::blue));
        form.FormSetup();
        form.resize(700, 600);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        const auto grab = [&form](int chart) {
            form.ComboBox1->setCurrentIndex(chart);
            QCoreApplication::processEvents();
            return form.Charts[chart]->grab().toImage();
        };
        // Below the centre of the pie's top, where its side stands at six o'clock.
        const auto sideProbe = [&form](int chart, const QImage &image) {
            QChartView *view = form.Charts[chart];
            const TPie3D::TShape shape = TPie3D::Fit(view->chart()->plotArea());
            const QPointF at(shape.Top.center().x(), shape.Top.bottom() + shape.Depth / 2);
            // The plot area is in chart coordinates, so the point passes through the scene into
            // the view. The scaling below allows for a grabbed image with more pixels than the
            // widget has units.
            const QPoint point = view->mapFromScene(view->chart()->mapToScene(at));
            return QColor(image.pixel(point.x() * image.width() / view->width(),
                                      point.y() * image.height() / view->height()));
        };
        const QImage pie = grab(TGraphForm::PieChart);
        QCOMPARE(sideProbe(TGraphForm::PieChart, pie), TPie3D::SideColor(Qt::red));
        // The legend, above the pie, shows both slices' colours: the flat series under the
        // tilted pie is unseen, its legend is not.
        QChartView *view = form.Charts[TGraphForm::PieChart];
        const QRectF top = TPie3D::Fit(view->chart()->plotArea()).Top;
        const int above = view->mapFromScene(view->chart()->mapToScene(top.topLeft())).y()
                          * pie.height() / view->height();
        QSet<QRgb> legend;
        // Stops two rows short of the pie's top edge so that the pie's own colours cannot pass for
        // the legend's.
        for (int y = 0; y < above - 2; ++y)
            for (int x = 0; x < pie.width(); ++x)
                legend.insert(pie.pixel(x, y));
        QVERIFY(legend.contains(QColor(Qt::red).rgb()));
        QVERIFY(legend.contains(QColor(Qt::blue).rgb()));
        const QImage flat = grab(TGraphForm::LabelledPieChart);
        QVERIFY(sideProbe(TGraphForm::LabelledPieChart, flat) != TPie3D::SideColor(Qt::red));
    }

    void marksInTheLocale()
    {
        // The default locale is process-wide, and US English stays in force after this slot. Marks
        // round to whole numbers, 12.6 to 13%, and the dollar sign stays in front in both locales.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(TGraphForm::ValueMark(1234567.4), QStringLiteral("$1.234.567"));
        QCOMPARE(TGraphForm::PercentMark(12.6), QStringLiteral("13%"));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(TGraphForm::ValueMark(1234.4), QStringLiteral("$1,234"));
    }
};

// The class is declared in a .cpp, so its meta-object code has to be included after it.
QTEST_MAIN(TstGraphForm)
#include "tst_graphform.moc"
