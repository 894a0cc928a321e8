/*
 * Draws dental charts from byte arrays and probes the pixels of the result. Helpers build a chart
 * from a few marks, give the area a tooth takes up in the picture, list the points where fills
 * start, and count the pixels of one colour. Some tests compare with the blank artwork, so an
 * unmarked part must come out exactly as it was. Filling is tried alone first, as the marks depend
 * on each area being closed.
 */
#include "framework/chartartwork.h"
#include "framework/chartrenderer.h"
#include "framework/dentalchart.h"

#include <QtTest>

namespace {

// Puts each value at its tooth's block plus the byte number and leaves the rest zero. Teeth count
// from 1, so tooth 8, byte 11 lies 7 blocks and 11 bytes in.
QByteArray Chart(std::initializer_list<std::tuple<int, int, int>> marks) // tooth, byte, value
{
    QByteArray chart(TDentalChart::Size, 0);
    for (const auto &[tooth, k, value] : marks)
        chart[(tooth - 1) * TDentalChart::BytesPerTooth + k] = char(value);
    return chart;
}

QRect Cell(int tooth)
{
    const int column = tooth <= 16 ? tooth : 33 - tooth;
    const int x = TDentalChart::ToothCentreX[column - 1];
    return tooth <= 16 ? QRect(QPoint(x - 18, 0), QPoint(x + 18, 154))
                       : QRect(QPoint(x - 18, 154), QPoint(x + 18, 308));
}

// Every point the renderer fills for a tooth.
QList<QPoint> FillPoints(int tooth)
{
    const bool upper = tooth <= 16;
    const int column = upper ? tooth : 33 - tooth;
    const int x = TDentalChart::ToothCentreX[column - 1];
    // The three outermost columns on either side. Upper molars get a third point at 64, and lower
    // ones start the root at 248 instead of 254.
    const bool molar = column <= 3 || column >= 14;
    QList<QPoint> points;
    if (upper) {
        points << QPoint(x, 54) << QPoint(x, 78);
        if (molar)
            points << QPoint(x, 64);
    } else {
        points << QPoint(x, molar ? 248 : 254) << QPoint(x, 231);
    }
    // Centre of the five surface areas. The points 10 pixels away reach the four around the middle
    // one, so 466,180 belongs to tooth 20, whose centre is 456.
    const int y0 = upper ? 129 : 180;
    for (const QPoint d : {QPoint(0, 0), QPoint(10, 0), QPoint(-10, 0), QPoint(0, 10),
                           QPoint(0, -10)})
        points << QPoint(x, y0) + d;
    return points;
}

int CountColour(const QImage &picture, const QRect &area, const QColor &colour)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += picture.pixelColor(x, y) == colour;
    return count;
}

} // namespace

// The chart renderer on the program's own artwork: pixel probes of the marks, the fill
// test and the fill, and the artwork's promise that every fill stays inside its tooth.
class TstChartRenderer : public QObject
{
    Q_OBJECT

private slots:
    void fillTest_data()
    {
        QTest::addColumn<QColor>("pixel");
        QTest::addColumn<bool>("fillable");
        QTest::newRow("white") << QColor(255, 255, 255) << true;
        QTest::newRow("light grey") << QColor(200, 200, 200) << true;
        QTest::newRow("a channel at 192") << QColor(192, 255, 255) << false;
        // Each channel here is brighter than in the accepted grey of 200, yet the pixel is
        // refused: brightness is not enough, the channels must also be nearly equal.
        QTest::newRow("tinted") << QColor(250, 235, 250) << false;
        QTest::newRow("the fill colour") << QColor(123, 167, 222) << false;
        QTest::newRow("the background") << TChartArtwork::Background << false;
        QTest::newRow("the outline") << TChartArtwork::Outline << false;
    }

    void fillTest()
    {
        QFETCH(QColor, pixel);
        QFETCH(bool, fillable);
        QCOMPARE(TChartRenderer::ChangeColor(pixel.rgb(), QColor(123, 167, 222).rgb()), fillable);
    }

    void fillingTwiceOrOnAnOutlineChangesNothing()
    {
        // A deep copy, because the fill changes the picture in place and the artwork is used again
        // by the other tests.
        QImage picture = TChartArtwork::Teeth().copy();
        const QRgb fill = TChartRenderer::DoneFill.rgb();
        // The colour stands between x and y in this call. The point here is 283,78, inside the
        // crown of tooth 8.
        TChartRenderer::QuilFloodFill(picture, 283, fill, 78);
        QCOMPARE(picture.pixelColor(283, 78), TChartRenderer::DoneFill);
        const QImage once = picture.copy();
        TChartRenderer::QuilFloodFill(picture, 283, fill, 78);
        QCOMPARE(picture, once);
        // The crown's top outline of tooth 8 runs along y 70.
        QCOMPARE(picture.pixelColor(283, 70), TChartArtwork::Outline);
        TChartRenderer::QuilFloodFill(picture, 283, TChartRenderer::PlanFill.rgb(), 70);
        QCOMPARE(picture, once);
        // Out of the picture: nothing, and no crash.
        TChartRenderer::QuilFloodFill(picture, -1, fill, 400);
        QCOMPARE(picture, once);
    }

    void everyFillPointIsEnclosed_data()
    {
        QTest::addColumn<bool>("primary");
        QTest::newRow("adult") << false;
        QTest::newRow("primary") << true;
    }

    // Fills from each point on a fresh copy of the blank picture and counts the colour twice, in
    // the tooth's cell and in the whole picture. Equal counts mean that nothing leaked through a
    // gap in the outline. Run this after any change to the artwork or to a fill point.
    void everyFillPointIsEnclosed()
    {
        QFETCH(bool, primary);
        const QImage &blank = primary ? TChartArtwork::Primary() : TChartArtwork::Teeth();
        QCOMPARE(blank.size(), QSize(603, 310));
        for (int tooth = 1; tooth <= 32; ++tooth) {
            const int column = tooth <= 16 ? tooth : 33 - tooth;
            // Primary teeth fill columns 4 to 13 only, which are teeth 4 to 13 above and 20 to 29
            // below.
            if (primary && (column < 4 || column > 13))
                continue;
            const QList<QPoint> points = FillPoints(tooth);
            for (const QPoint point : points) {
                const QString where =
                    QStringLiteral("tooth %1 at %2,%3").arg(tooth).arg(point.x()).arg(point.y());
                QVERIFY2(TChartRenderer::ChangeColor(blank.pixel(point),
                                                     TChartRenderer::PlanFill.rgb()),
                         qPrintable(where));
                QImage picture = blank.copy();
                TChartRenderer::QuilFloodFill(picture, point.x(), TChartRenderer::PlanFill.rgb(),
                                              point.y());
                const int inside = CountColour(picture, Cell(tooth), TChartRenderer::PlanFill);
                const int all = CountColour(picture, picture.rect(), TChartRenderer::PlanFill);
                QVERIFY2(inside > 0 && inside == all, qPrintable(where));
                // Each area is its own: the tooth's other fill points stay white.
                for (const QPoint other : points)
                    if (other != point && !(point.y() < 70 && other.y() < 70))
                        QVERIFY2(picture.pixel(other) == blank.pixel(other), qPrintable(where));
            }
        }
    }

    void probes_data()
    {
        QTest::addColumn<QByteArray>("chart");
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<QColor>("colour");
        const QColor done = TChartRenderer::DoneFill;
        const QColor plan = TChartRenderer::PlanFill;
        QTest::newRow("occlusal of tooth 8") << Chart({{8, 11, 1}}) << QPoint(283, 129) << done;
        // Both crown bytes are set, and the planned colour must win. A planned mark lies 20 bytes
        // after the completed one here, 2 and 22 for the crown, 3 and 23 for the root canal.
        QTest::newRow("completed and planned crown")
            << Chart({{8, 2, 1}, {8, 22, 1}}) << QPoint(283, 78) << plan;
        QTest::newRow("completed crown") << Chart({{8, 2, 1}}) << QPoint(283, 78) << done;
        // Tooth 2 is an upper molar with two root points, 54 and 64. One byte has to colour both,
        // so each is probed in its own row.
        QTest::newRow("planned root canal of tooth 2, lower probe")
            << Chart({{2, 23, 1}}) << QPoint(77, 64) << plan;
        QTest::newRow("planned root canal of tooth 2, upper probe")
            << Chart({{2, 23, 1}}) << QPoint(77, 54) << plan;
        QTest::newRow("root canal of tooth 20") << Chart({{20, 3, 1}}) << QPoint(456, 254) << done;
        QTest::newRow("mesial of tooth 20") << Chart({{20, 10, 1}}) << QPoint(466, 180) << done;
        QTest::newRow("planned lingual of tooth 30")
            << Chart({{30, 34, 1}}) << QPoint(111, 170) << plan;
        QTest::newRow("implant crown") << Chart({{14, 1, 1}}) << QPoint(491, 78) << done;
        QTest::newRow("planned pontic crown") << Chart({{25, 24, 1}}) << QPoint(283, 231) << plan;
        QTest::newRow("apicoectomy") << Chart({{8, 8, 1}}) << QPoint(283, 31) << done;
        QTest::newRow("planned abscess") << Chart({{24, 27, 1}}) << QPoint(318, 281) << plan;
        QTest::newRow("extraction stroke")
            << Chart({{8, 0, 1}}) << QPoint(283, 65) << TChartRenderer::DoneLine;
        QTest::newRow("nothing marked") << Chart({}) << QPoint(283, 78) << QColor(Qt::white);
    }

    void probes()
    {
        QFETCH(QByteArray, chart);
        QFETCH(QPoint, probe);
        QFETCH(QColor, colour);
        const QImage picture =
            TChartRenderer::DrawChart(chart, QByteArray(TDentalChart::PerioSize, 0), false);
        QCOMPARE(picture.pixelColor(probe), colour);
    }

    void veneerIsHatched()
    {
        const QImage picture = TChartRenderer::DrawChart(
            Chart({{8, 5, 1}}), QByteArray(TDentalChart::PerioSize, 0), false);
        const QRect crown(QPoint(275, 72), QPoint(291, 100));
        QVERIFY(CountColour(picture, crown, TChartRenderer::DoneLine) > 20);
        QVERIFY(CountColour(picture, crown, Qt::white) > 100);
        // The hatching must leave plain white between its lines. MarkerWhite is a different colour
        // from white, and a single pixel of it left in the crown fails the test.
        QCOMPARE(CountColour(picture, crown, TChartRenderer::MarkerWhite), 0);
    }

    // With every chart byte set and findings for each tooth, anything drawn by mistake would show.
    // Teeth 2 and 31 stand in column 2, outside the primary columns, and must match the blank
    // artwork; tooth 5 must differ from it.
    void primaryDentition()
    {
        QByteArray chart(TDentalChart::Size, 1);
        const QImage &blank = TChartArtwork::Primary();
        const QImage picture =
            TChartRenderer::DrawChart(chart, QByteArray(TDentalChart::PerioSize, 3), true);
        QCOMPARE(picture.copy(Cell(2)), blank.copy(Cell(2)));
        QCOMPARE(picture.copy(Cell(31)), blank.copy(Cell(31)));
        QVERIFY(picture.copy(Cell(5)) != blank.copy(Cell(5)));
    }

    void abutmentHalves_data()
    {
        QTest::addColumn<int>("tooth");
        QTest::addColumn<bool>("leftHalf");
        QTest::newRow("distal side of tooth 3 is left") << 3 << true;
        QTest::newRow("distal side of tooth 14 is right") << 14 << false;
    }

    // Compares two narrow strips, 2 pixels wide and 7 high, on either side of the crown. One must
    // equal the abutment artwork and the other the plain teeth; checking both ways also proves
    // that the two pictures differ there.
    void abutmentHalves()
    {
        QFETCH(int, tooth);
        QFETCH(bool, leftHalf);
        const QImage picture = TChartRenderer::DrawChart(
            Chart({{tooth, 4, 1}, {tooth, 9, 3}}), QByteArray(TDentalChart::PerioSize, 0),
            false);
        const QRect cell = Cell(tooth);
        const int x = cell.center().x();
        // The bar rows beside the crown, clear of the strips the neighbours redraw.
        const QRect left(QPoint(x - 15, 81), QPoint(x - 14, 87));
        const QRect right(QPoint(x + 14, 81), QPoint(x + 15, 87));
        const QImage &abutments = TChartArtwork::Abutments();
        const QImage &teeth = TChartArtwork::Teeth();
        QCOMPARE(picture.copy(left) == abutments.copy(left), leftHalf);
        QCOMPARE(picture.copy(left) == teeth.copy(left), !leftHalf);
        QCOMPARE(picture.copy(right) == abutments.copy(right), !leftHalf);
        QCOMPARE(picture.copy(right) == teeth.copy(right), leftHalf);
    }

    void perioArc_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("mobility");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("thickness");
        QTest::newRow("mobility 2 alone") << 0 << 2 << QColor(128, 0, 128) << 2;
        QTest::newRow("depth 3") << 3 << 0 << QColor(Qt::black) << 4;
        QTest::newRow("depth 2, mobility 3") << 2 << 3 << QColor(255, 0, 0) << 2;
    }

    void perioArc()
    {
        QFETCH(int, depth);
        QFETCH(int, mobility);
        QFETCH(QColor, colour);
        QFETCH(int, thickness);
        for (const int tooth : {8, 25}) {
            QByteArray perio(TDentalChart::PerioSize, 0);
            // Seven bytes belong to each tooth; this test uses byte 1 for a depth and byte 6 for
            // the mobility. For tooth 8 they are bytes 50 and 55.
            perio[(tooth - 1) * 7 + 1] = char(depth);
            perio[(tooth - 1) * 7 + 6] = char(mobility);
            const QImage picture =
                TChartRenderer::DrawChart(QByteArray(TDentalChart::Size, 0), perio, false);
            const int xp = Cell(tooth).center().x() + 1;
            // A strip one pixel wide over the full height of 310 cuts the arc once, so its count
            // is the line's thickness. This holds only while the artwork itself has none of the
            // arc colours.
            QCOMPARE(CountColour(picture, QRect(xp, 0, 1, 310), colour), thickness);
            QVERIFY(CountColour(picture, Cell(tooth), colour) > 15 * thickness);
            QCOMPARE(CountColour(picture, picture.rect(), colour),
                     CountColour(picture, Cell(tooth), colour));
        }
        // Nothing at all without findings.
        const QImage bare = TChartRenderer::DrawChart(QByteArray(TDentalChart::Size, 0),
                                                      QByteArray(TDentalChart::PerioSize, 0),
                                                      false);
        QCOMPARE(bare, TChartArtwork::Teeth());
    }

    void redrawingAToothErasesItsOldMarks()
    {
        QImage picture = TChartRenderer::DrawChart(
            Chart({{8, 2, 1}, {9, 2, 1}}), QByteArray(TDentalChart::PerioSize, 0), false);
        // DrawTooth takes the perio bytes before the chart, DrawChart the other way round. Both
        // are byte arrays, so a swap would still compile. The chart passed here keeps the crown of
        // tooth 9, and the result must equal a picture drawn anew without the mark on tooth 8.
        TChartRenderer::DrawTooth(8, picture, QByteArray(TDentalChart::PerioSize, 0),
                                  Chart({{9, 2, 1}}), false);
        QCOMPARE(picture, TChartRenderer::DrawChart(Chart({{9, 2, 1}}),
                                                    QByteArray(TDentalChart::PerioSize, 0),
                                                    false));
    }

    void glyphs()
    {
        // Indexes 0 to 21 must each give a picture of the same size.
        for (int i = 0; i < 22; ++i)
            QCOMPARE(TChartArtwork::Glyph(i).size(), QSize(44, 68));
        QVERIFY(TChartArtwork::Glyph(4) != TChartArtwork::Glyph(15));
    }
};

QTEST_MAIN(TstChartRenderer)
#include "tst_chartrenderer.moc"
