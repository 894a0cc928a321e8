/*
 * Opens the growth-chart panel for four patients and checks what it shows: chart choice, table
 * rows, points, curves, axes, captions and the printed page. A test adds a visit, opens a window
 * on it, presses the panel's buttons and reads the widgets and chart series directly, by position.
 * The patients are added once, while visits and histories are cleared before each test. Expected
 * ages depend on the fixture's clock, which stands at June 15, 2007 unless a test moves it. The
 * growth table is shared too, so the test that drops it must install it again.
 */
#include "emrfixture.h"
#include "growthfiles.h"

#include "framework/dialogseam.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QScatterSeries>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QValueAxis>

// Growth charts: the chart chosen for the patient's age, the birth row and the visits as
// table rows and points, the percentile curves of the growth table in either unit, and the
// printed chart, and a chart that says so when the practice has no growth table.

namespace {

// Number of the visit each window opens on. A further visit in the same test needs another number.
constexpr qint64 VisitA = 30000001;

} // namespace

// Nothing here shows a window unless the layout itself is tested; elsewhere the widgets are read
// without being on screen. Each test closes the windows it opens.
class TstGrowthCharts : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;

    // The growth-chart panel of a patient, visit A being on the day of the fixture's clock.
    TEMRForm *OpenCharts(const QString &patient, const QVariantMap &visit = {})
    {
        // The new window finds its visit by record number, which the callback sets on it. The last
        // step calls the growth button's handler directly, so the panel is filled when the form is
        // returned.
        const qint64 recno = m_fx.AddVisit(VisitA, patient, visit);
        TEMRForm *form = m_fx.NewWindow([recno](TEMRForm &f) { f.VisitRecNo = recno; });
        form->PanelCharts->SpeedButtonGrowthClick();
        return form;
    }

    void AddPastVisit(qint64 visit, const QString &patient, const QDate &date,
                      const QVariantMap &values)
    {
        QVariantMap row{{"VISIT", visit}, {"PATIENT", patient}, {"CHECK_IN", "N"},
                        {"DATE_IN", date}};
        // The caller's values go in last and replace a default of the same name, so a test can set
        // its own date or check-in state.
        for (auto it = values.begin(); it != values.end(); ++it)
            row.insert(it.key(), it.value());
        m_fx.Add(*m_fx.Form->Visit, row);
    }

    // The cells are age, pounds, kilograms, date and percentile on a weight chart; the BMI chart
    // has the BMI in the fourth. A missing cell or row gives empty texts, so a comparison fails
    // with a readable difference instead of a crash.
    QStringList Row(TEMRForm *form, int row)
    {
        QStringList texts;
        for (int c = 0; c < 5; ++c) {
            const QTableWidgetItem *item = form->PanelCharts->StringGridGrowth->item(row, c);
            texts << (item ? item->text() : QString());
        }
        return texts;
    }

    // The order is fixed and the tests count on it: 0 to 9 are the percentile curves, with 85% at
    // 3 and 50% at 5, and 10 holds the patient's own points.
    QList<QAbstractSeries *> Series(TEMRForm *form) { return form->PanelCharts->Chart1->chart()->series(); }

    QValueAxis *Axis(TEMRForm *form, Qt::Orientation orientation)
    {
        return static_cast<QValueAxis *>(form->PanelCharts->Chart1->chart()->axes(orientation).first());
    }

    // The 50th-percentile curve's value at the age (x) given.
    double FiftiethAt(TEMRForm *form, double x)
    {
        // Looks for a point at that age and does not interpolate, so the age must be one the curve
        // has, such as 24.5. The comparison is relative and unfit for an age of 0. Without a match
        // the answer is -1, which no weight can be.
        const auto *line = static_cast<QLineSeries *>(Series(form).at(5));
        for (const QPointF &p : line->points())
            if (qFuzzyCompare(p.x(), x))
                return p.y();
        return -1;
    }

private slots:
    void initTestCase()
    {
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        // Ages are meant for the clock's June 15, 2007. The girl is then 8 years, 9 months and 9
        // days old: 105 months and 9/30, or 105.3.
        const QList<std::tuple<const char *, QDate, const char *>> patients{
            {"BOY30", QDate(2004, 12, 15), "M"}, // 2 years 6 months at the visit
            {"BABY", QDate(2006, 12, 1), "F"},
            {"ADULT", QDate(1984, 1, 1), "M"},   // 23 years
            {"GIRL", QDate(1998, 9, 6), "F"}};   // 8 years 9 months 9 days
        // The code serves as last name too, which is why the printed title reads "Pat BOY30".
        for (const auto &[code, birth, sex] : patients)
            m_fx.Add(*m_fx.Form->Patient,
                     {{"CODE", code}, {"LASTNAME", code}, {"FIRSTNAME", "Pat"},
                      {"FULLNAME", code}, {"BIRTHDATE", birth}, {"SEX", sex},
                      {"CLIENTTYPE", "S"}, {"CLIENT", code}});
        m_fx.SetFirm({{"NAME", "Main Street Clinic"}});
    }
    void cleanupTestCase() { m_fx.Stop(); }
    // Runs before each test. A visit or birth weight left over would add rows and points and shift
    // the positions the tests read.
    void init()
    {
        m_fx.Clear(*m_fx.Form->Visit);
        m_fx.Clear(*m_fx.Form->MedicalRecord);
        m_fx.SecurityOff();
    }

    // Without a growth table the panel says so, draws no curve, and still lists and plots the
    // visits on the chart's whole span rather than zoomed onto the one point; a boy of 2
    // years 6 months opens on the older weight chart, "Weight for Age" then picks the infant
    // chart.
    void withoutGrowthTable()
    {
        // Later tests need the curves, so the table is installed again further down.
        DropGrowthTable(*m_fx.Form->Database());
        TMessageRecorder messages;
        TEMRForm *form = OpenCharts(QStringLiteral("BOY30"), {{"WT_LBS", 30}, {"WT_OZS", 4}});
        QCOMPARE(form->CurrentPanel, form->PanelCharts);
        QCOMPARE(form->PanelCharts->ComboBoxGraphType->currentIndex(), 3);
        QCOMPARE(form->PanelCharts->ComboBoxGraphType->currentText(),
                 QStringLiteral("Weight for Age > 3 Years"));
        const auto *missing = form->PanelCharts->findChild<QLabel *>("LabelGrowthMissing");
        QVERIFY(missing && !missing->isHidden());
        QVERIFY(missing->text().contains(QStringLiteral("growth tables are not installed")));
        // The curves still exist without a table but hold no points, so the positions of the
        // series stay the same.
        for (int i = 0; i < 10; ++i)
            QCOMPARE(static_cast<QLineSeries *>(Series(form).at(i))->count(), 0);
        // 30 lb 4 oz is 30.25 lb, and times 0.45359237 that is 13.72 kg. The older chart counts
        // the age in whole years, so 30 months reads "2 Years"; the infant chart below says "30
        // Months".
        QCOMPARE(Row(form, 0), (QStringList{"2 Years", "30.25", "13.72", "June 15, 2007",
                                            "(growth tables not installed)"}));
        QCOMPARE(Axis(form, Qt::Horizontal)->min(), 2.0);
        QCOMPARE(Axis(form, Qt::Horizontal)->max(), 20.0);
        QCOMPARE(Axis(form, Qt::Vertical)->min(), 0.0);
        // The top must leave the point in view without much empty space above it.
        QVERIFY(Axis(form, Qt::Vertical)->max() >= 30.25);
        QVERIFY(Axis(form, Qt::Vertical)->max() <= 40);
        form->PanelCharts->SpeedButtonWeight->click();
        QCOMPARE(form->PanelCharts->ComboBoxGraphType->currentText(),
                 QStringLiteral("Weight for Age < 36 Months"));
        QCOMPARE(Row(form, 0).at(0), QStringLiteral("30 Months"));
        QCOMPARE(Axis(form, Qt::Horizontal)->max(), 36.0);
        m_fx.Close(form);
        // The label is the only notice: a missing table must not bring up a message.
        QCOMPARE(messages.Count(), 0);

        // True because the table was really missing and has now been built.
        QVERIFY(ReinstallGrowthTable(*m_fx.Form->Database()));
        form = OpenCharts(QStringLiteral("BOY30"), {{"WT_LBS", 30}, {"WT_OZS", 4}});
        // The earlier label went with the closed window, so it has to be looked up again in the
        // new one.
        QVERIFY(missing = form->PanelCharts->findChild<QLabel *>("LabelGrowthMissing"));
        QVERIFY(missing->isHidden());
        QVERIFY(Row(form, 0).at(4).endsWith(u'%'));
        m_fx.Close(form);
    }

    // A girl of 105.3 months with 28.50 kg typed (kept as 62 lb 13 oz and 28.50 kg) and
    // 132 cm: the chart shows the kilograms as typed, the percentile of the table, and y-axis
    // labels at round steps.
    void storedKilogramsAndRoundAxis()
    {
        TEMRForm *form = OpenCharts(QStringLiteral("GIRL"),
                                    {{"WT_LBS", 62}, {"WT_OZS", 13}, {"WT_KGS", 28.5},
                                     {"HT_IN", 51.97}, {"HT_CM", 132}});
        QCOMPARE(form->PanelCharts->ComboBoxGraphType->currentIndex(), 3);
        // 62 lb 13 oz is 62.8125 lb, which would convert back to 28.49 kg. Showing 28.50 proves
        // that the stored kilograms are used and not the pounds.
        QCOMPARE(Row(form, 0), (QStringList{"8 Years", "62.81", "28.50", "June 15, 2007",
                                            "51%"}));
        // Switches to metric, where the point must lie at exactly the weight typed. The chart
        // stays metric for the height and BMI checks and for the first round of the loop.
        form->PanelCharts->ButtonChartStandard->click();
        const auto *points = static_cast<QScatterSeries *>(Series(form).at(10));
        QCOMPARE(points->at(0).y(), 28.5);
        form->PanelCharts->SpeedButtonHeight->click();
        QCOMPARE(Row(form, 0).at(4), QStringLiteral("50%"));
        form->PanelCharts->SpeedButtonBMI->click();
        QCOMPARE(Row(form, 0).at(4), QStringLiteral("52%"));

        // Six charts in each unit: metric first, then pounds and inches after the click at the end
        // of the round.
        for (int unit = 0; unit < 2; ++unit) {
            for (int item = 0; item < 6; ++item) {
                form->PanelCharts->ComboBoxGraphType->setCurrentIndex(item);
                const QValueAxis *y = Axis(form, Qt::Vertical);
                const QString where = form->PanelCharts->ComboBoxGraphType->currentText();
                QVERIFY2(y->tickCount() >= 3 && y->tickCount() <= 16, qPrintable(where));
                const double step = (y->max() - y->min()) / (y->tickCount() - 1);
                // Splits the step into a power of ten and a leading figure. A step of 25 gives 10
                // and 2.5, which passes; a step of 30 would give 3 and fail.
                const double magnitude = std::pow(10.0, std::floor(std::log10(step)));
                const double leading = step / magnitude;
                QVERIFY2(qFuzzyCompare(leading, 1) || qFuzzyCompare(leading, 2)
                             || qFuzzyCompare(leading, 2.5) || qFuzzyCompare(leading, 5),
                         qPrintable(where + u' ' + QString::number(step)));
                // The lowest label must be a multiple of the step, otherwise every label above it
                // would be off the round values.
                QVERIFY2(std::fabs(std::remainder(y->min(), step)) < 1e-6 * step,
                         qPrintable(where + u' ' + QString::number(y->min())));
                // Every label reads as its value: no decimals the step does not have.
                int decimals = 0;
                // Counts the decimals the step needs: 25 needs none, 2.5 needs one, so its labels
                // must use "%.1f".
                while (std::fabs(step * std::pow(10.0, decimals)
                                 - std::round(step * std::pow(10.0, decimals)))
                       > 1e-6)
                    ++decimals;
                QCOMPARE(y->labelFormat(), QStringLiteral("%.%1f").arg(decimals));
            }
            form->PanelCharts->ButtonChartStandard->click();
        }
        m_fx.Close(form);
    }

    // Shown at its size, the panel's buttons carry their whole captions and the table's
    // columns their whole texts.
    void panelReadsAtItsSize()
    {
        TEMRForm *form = OpenCharts(QStringLiteral("GIRL"),
                                    {{"WT_LBS", 62}, {"WT_OZS", 13}, {"WT_KGS", 28.5}});
        form->show();
        // Sizes and positions are settled only once the window is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QList<QAbstractButton *> buttons{form->PanelCharts->SpeedButtonWeight, form->PanelCharts->SpeedButtonHeight,
                                         form->PanelCharts->SpeedButtonHC, form->PanelCharts->SpeedButtonBMI,
                                         form->PanelCharts->ButtonChartStandard, form->PanelCharts->ButtonChartToggle,
                                         form->PanelCharts->ButtonChartPrint, form->PanelCharts->ButtonChartOK};
        for (int n = 1; n <= 7; ++n)
            buttons.append(form->PanelCharts->SpeedButtonZoom[size_t(n)]);
        for (QAbstractButton *button : buttons) {
            const QString name = button->text() + u' ' + QString::number(button->width());
            QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(name));
            // Button positions are relative to their parent and the rectangle is the panel's own,
            // so this works for buttons placed directly on the panel.
            QVERIFY2(form->PanelCharts->rect().contains(button->geometry()), qPrintable(name));
            // A caption is cut just as well by a neighbour drawn over it.
            for (QAbstractButton *other : buttons)
                QVERIFY2(other == button || !other->geometry().intersects(button->geometry()),
                         qPrintable(name + u'/' + other->text()));
        }

        QTest::mouseClick(form->PanelCharts->ButtonChartToggle, Qt::LeftButton);
        QVERIFY(form->PanelCharts->StringGridGrowth->isVisible());
        // Lets pending layout work finish before the column widths are read.
        QApplication::processEvents();

        const QFontMetrics metrics(form->PanelCharts->StringGridGrowth->font());
        for (int c = 0; c < 5; ++c) {
            const QTableWidgetItem *item = form->PanelCharts->StringGridGrowth->item(0, c);
            QVERIFY(item);
            // Must be wider than the text itself, as a cell also needs some margin.
            QVERIFY2(form->PanelCharts->StringGridGrowth->columnWidth(c)
                         > metrics.horizontalAdvance(item->text()),
                     qPrintable(item->text() + u' '
                                + QString::number(form->PanelCharts->StringGridGrowth->columnWidth(c))));
        }
        form->hide();
        m_fx.Close(form);
    }

    // The birth row from the history, a visit at 6 months 15 days, and the unit toggle
    // moving the curves and the points together.
    void infantWeightAndUnits()
    {
        m_fx.Add(*m_fx.Form->MedicalRecord,
                 {{"PATIENT", "BABY"}, {"MH5_LBS", 7}, {"MH5_OZS", 8}});
        // One day later than usual makes the girl 6 months and 15 days old, which is 6.5 on the
        // axis. The clock goes back as soon as the window is open, so later tests find their usual
        // day.
        m_fx.Now = QDateTime(QDate(2007, 6, 16), QTime(10, 0));
        TEMRForm *form = OpenCharts(QStringLiteral("BABY"), {{"WT_LBS", 16}, {"WT_OZS", 0},
                                                             {"DATE_IN", QDate(2007, 6, 16)}});
        m_fx.Now = QDateTime(QDate(2007, 6, 15), QTime(14, 30));
        QCOMPARE(form->PanelCharts->ComboBoxGraphType->currentIndex(), 0);
        QCOMPARE(form->PanelCharts->StringGridGrowth->rowCount(), 2);
        const QStringList birth = Row(form, 0);
        // The history's 7 lb 8 oz is 7.5 lb or 3.40 kg, dated with the birth date and placed
        // first.
        QCOMPARE(birth.mid(0, 4),
                 (QStringList{"At Birth", "7.50", "3.40", "December 1, 2006"}));
        QVERIFY(birth.at(4).endsWith(u'%'));
        QCOMPARE(Row(form, 1).mid(0, 3), (QStringList{"6 Months, 15 Days", "16.00", "7.26"}));
        QCOMPARE(form->PanelCharts->StringGridGrowth->horizontalHeaderItem(1)->text(), QStringLiteral("Pounds"));

        const auto *points = static_cast<QScatterSeries *>(Series(form).at(10));
        QCOMPARE(points->name(), QStringLiteral("Record"));
        QCOMPARE(points->count(), 2);
        QCOMPARE(points->at(0), QPointF(0, 7.5));
        QVERIFY(qAbs(points->at(1).x() - 6.5) < 1e-9);
        const double pounds = FiftiethAt(form, 24.5);
        // Rules out the -1 that stands for no such point; two of those would make the unit check
        // below meaningless.
        QVERIFY(pounds > 0);

        form->PanelCharts->ButtonChartStandard->click();
        // The caption names the unit a click would bring, not the one on show.
        QCOMPARE(form->PanelCharts->ButtonChartStandard->text(), QStringLiteral("&Lbs/Inches"));
        const double kilograms = FiftiethAt(form, 24.5);
        // Both the curve and the point must follow the unit. The 16 lb visit moves to about 7.26
        // on the same series object, so the pointer taken earlier still serves.
        QVERIFY(qAbs(pounds - kilograms / 0.45359237) < 1e-6);
        QVERIFY(qAbs(points->at(1).y() - 16 * 0.45359237) < 1e-9);
        form->PanelCharts->ButtonChartStandard->click();
        QCOMPARE(form->PanelCharts->ButtonChartStandard->text(), QStringLiteral("Kg/Cm"));
        // A new set-up of the screen is back in pounds, and its button says so.
        form->PanelCharts->ButtonChartStandard->click();
        // The click before left the chart metric, so the set-up has something to reset.
        form->FormSetup();
        QVERIFY(!form->PanelCharts->ChartMetric);
        QCOMPARE(form->PanelCharts->ButtonChartStandard->text(), QStringLiteral("Kg/&Cm"));
        // Opens the panel again after the set-up, before its curves are read.
        form->PanelCharts->SpeedButtonGrowthClick();

        // The ten curves come from the table; 85% only on the BMI chart.
        for (int i = 0; i < 10; ++i)
            QVERIFY(static_cast<QLineSeries *>(Series(form).at(i))->count() > 10);
        QCOMPARE(Series(form).at(3)->name(), QStringLiteral("85%"));
        QVERIFY(!Series(form).at(3)->isVisible());
        form->PanelCharts->SpeedButtonBMI->click();
        QVERIFY(Series(form).at(3)->isVisible());

        // The table view stays shown across a change of chart.
        form->PanelCharts->ButtonChartToggle->click();
        QCOMPARE(form->PanelCharts->ButtonChartToggle->text(), QStringLiteral("&Show Graph"));
        form->PanelCharts->SpeedButtonHCClick();
        // Asks for the widget's own hidden state. Visibility would be false for both while the
        // window itself is not shown.
        QVERIFY(!form->PanelCharts->StringGridGrowth->isHidden());
        QVERIFY(form->PanelCharts->PanelGrowth->isHidden());
        m_fx.Close(form);
    }

    // An adult is charted at 20 years; the BMI chart shows the BMI and lists no visit
    // without a height.
    void adultAndBodyMassIndex()
    {
        // The older visit has a weight but no height. By date it takes row 0, and the current
        // visit takes row 1.
        AddPastVisit(30000009, QStringLiteral("ADULT"), QDate(2007, 1, 10),
                     {{"WT_KGS", 80}, {"WT_LBS", 176}, {"WT_OZS", 6}});
        TEMRForm *form = OpenCharts(QStringLiteral("ADULT"),
                                    {{"WT_LBS", 154}, {"WT_OZS", 5}, {"WT_KGS", 70},
                                     {"HT_IN", 70}, {"HT_CM", 177.8}});
        QCOMPARE(form->PanelCharts->ComboBoxGraphType->currentIndex(), 3);
        // The patient is 23, but the charts end at 20 years, so the label and the point are both
        // held there.
        QCOMPARE(Row(form, 1).at(0), QStringLiteral("20 Years"));
        const auto *points = static_cast<QScatterSeries *>(Series(form).at(10));
        QCOMPARE(points->at(1).x(), 20.0);
        form->PanelCharts->SpeedButtonBMI->click();
        // Without a height no BMI can be worked out, so the January visit drops out and the
        // current one moves up to row 0.
        QCOMPARE(form->PanelCharts->StringGridGrowth->rowCount(), 1);
        QCOMPARE(form->PanelCharts->StringGridGrowth->horizontalHeaderItem(3)->text(), QStringLiteral("BMI"));
        // 154 lb 5 oz is 154.31 lb, and 70 kg over 1.778 m squared is 22.1.
        QCOMPARE(Row(form, 0).mid(0, 4), (QStringList{"20 Years", "154.31", "70.00", "22.1"}));
        m_fx.Close(form);
    }

    // Printing: landscape with the four-line title, portrait again afterwards, and portrait
    // after a cancelled print dialog.
    void printing()
    {
        TMessageRecorder messages;
        TEMRForm *form = OpenCharts(QStringLiteral("BOY30"), {{"WT_LBS", 30}});
        {
            // The recorder answers dialogs only within this block; the second print below gets one
            // of its own.
            TDialogRecorder dialogs;
            dialogs.Answer(QDialog::Rejected);
            form->PanelCharts->ButtonChartPrint->click();
            QCOMPARE(dialogs.Count(), 1);
        }
        // The printer exists even after a cancelled dialog, and must not be left in landscape.
        QVERIFY(form->PanelCharts->ChartPrinter);
        QCOMPARE(form->PanelCharts->ChartPrinter->pageLayout().orientation(), QPageLayout::Portrait);

        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
        {
            TDialogRecorder dialogs;
            // Runs in place of the user while the print dialog is up. Sending the dialog's own
            // printer to a PDF file lets the test read the page back without a real printer.
            dialogs.Answer([&](QDialog &dialog) {
                auto &print = static_cast<QPrintDialog &>(dialog);
                print.printer()->setOutputFormat(QPrinter::PdfFormat);
                print.printer()->setOutputFileName(pdf);
                return int(QDialog::Accepted);
            });
            form->PanelCharts->ButtonChartPrint->click();
        }
        QCOMPARE(form->PanelCharts->ChartPrinter->pageLayout().orientation(), QPageLayout::Portrait);
        // The four-line title is for the page only; afterwards the chart on screen must have its
        // short one again.
        QCOMPARE(form->PanelCharts->Chart1->chart()->title(), QStringLiteral("Weight for Age"));
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        // Fails as well when the tool cannot be started, so pdfinfo and pdftotext must be
        // installed where the tests run.
        QVERIFY(info.waitForFinished());
        const QString pageSize = QString::fromUtf8(info.readAllStandardOutput());
        const QRegularExpression size(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+)"));
        const QRegularExpressionMatch match = size.match(pageSize);
        QVERIFY2(match.hasMatch(), qPrintable(pageSize));
        // Width before height: a page wider than it is tall shows that landscape was in force
        // while printing, although the printer is back to portrait by now.
        QVERIFY(match.captured(1).toDouble() > match.captured(2).toDouble());
        QProcess text;
        // The dash sends the text to standard output instead of a file.
        text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(text.waitForFinished());
        const QString printed = QString::fromUtf8(text.readAllStandardOutput());
        for (const char *line : {"Main Street Clinic", "Pat BOY30 06/15/2007", "Weight for Age"})
            QVERIFY2(printed.contains(QLatin1String(line)), qPrintable(printed));
        m_fx.Close(form);
    }
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    // Qt needs the application object before any widget is made, so it comes ahead of the test
    // object and its windows.
    QApplication app(argc, argv);
    TstGrowthCharts test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_growthcharts.moc"
