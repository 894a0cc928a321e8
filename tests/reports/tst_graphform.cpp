#include "reports/graphform.h"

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
    bool Accept = true;
    bool IsLandscape = false;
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
    QSize PageSize() override { return IsLandscape ? QSize(6600, 5100) : QSize(5100, 6600); }
    QPainter *BeginPage() override
    {
        Calls << QStringLiteral("Page");
        m_painter.begin(&m_picture);
        return &m_painter;
    }
    void EndPage() override { m_painter.end(); }

private:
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
        form.Printer.reset(printer);

        printer->Accept = false;
        form.PrintClick();
        QCOMPARE(printer->Calls, QStringList{"Dialog"});
        QVERIFY(!printer->Landscape());

        printer->Accept = true;
        printer->Calls.clear();
        form.PrintClick();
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
            for (QChartView *chart : form.Charts)
                visible += !chart->isHidden();
            QCOMPARE(visible, 1);
            QCOMPARE(form.ShownChart(), choice);
        }
    }

    void plainPieIsShadedLabelledPieIsFlat()
    {
        TGraphForm form;
        form.AddPoint(100, QStringLiteral("All"), QColor(Qt::red));
        form.FormSetup();
        form.resize(700, 600);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Distinct colours along the middle half of the disc's horizontal diameter.
        const auto colours = [&form](int chart) {
            form.ComboBox1->setCurrentIndex(chart);
            QCoreApplication::processEvents();
            QChartView *view = form.Charts[chart];
            const QImage image = view->grab().toImage();
            const QRectF plot = view->chart()->plotArea();
            const QPoint centre = view->mapFromScene(view->chart()->mapToScene(plot.center()));
            const int reach = int(std::min(plot.width(), plot.height()) / 4);
            QSet<QRgb> seen;
            for (int x = centre.x() - reach; x <= centre.x() + reach; ++x)
                seen.insert(image.pixel(x * image.width() / view->width(),
                                        centre.y() * image.height() / view->height()));
            return seen.size();
        };
        QVERIFY2(colours(TGraphForm::PieChart) > 5, "the pie is drawn flat");
        QCOMPARE(colours(TGraphForm::LabelledPieChart), 1);
    }

    void marksInTheLocale()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(TGraphForm::ValueMark(1234567.4), QStringLiteral("$1.234.567"));
        QCOMPARE(TGraphForm::PercentMark(12.6), QStringLiteral("13%"));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(TGraphForm::ValueMark(1234.4), QStringLiteral("$1,234"));
    }
};

QTEST_MAIN(TstGraphForm)
#include "tst_graphform.moc"
