/*
 * Turns the chart and perio byte records into a picture. DrawChart copies the blank artwork and
 * calls DrawTooth for each tooth, which restores the tooth's cell, swaps in implant or bridge
 * artwork, and then colours areas by flood fill from fixed points inside the drawn outlines. The
 * fill points therefore depend on the coordinates used in the artwork, and the steps on their
 * order, since a later fill works on the pixels left by earlier ones.
 */
#include "framework/chartrenderer.h"

#include "framework/chartartwork.h"
#include "framework/dentalchart.h"

#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

const QColor TChartRenderer::PlanFill(238, 130, 137);
const QColor TChartRenderer::DoneFill(123, 167, 222);
const QColor TChartRenderer::PlanLine(202, 79, 87);
const QColor TChartRenderer::DoneLine(60, 83, 129);
// Close enough to white to pass as fillable and to look white, yet different from 255, so
// HatchMarkedArea can tell the flooded area from the white around it.
const QColor TChartRenderer::MarkerWhite(254, 254, 254);
// Indexed by tooth - 1. For upper teeth the value is the top of the arc's box, for lower teeth its
// bottom.
const std::array<int, 32> TChartRenderer::PerioArcY{
    67,  67,  67,  65,  64,  65,  63,  62,  62,  63,  65,  64,  65,  67,  67,  67,
    245, 245, 245, 248, 248, 247, 249, 246, 246, 249, 247, 248, 248, 245, 245, 245};

namespace {

void CopyArea(const QImage &from, QImage &to, int left, int top, int right, int bottom)
{
    // Bounds are inclusive and cut to both pictures. An empty height needs no test because the
    // loop then does not run, but an empty width would give copy_n a wrong count. Both pictures
    // must hold 32-bit pixels.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min({right, from.width() - 1, to.width() - 1});
    bottom = std::min({bottom, from.height() - 1, to.height() - 1});
    if (left > right)
        return;
    for (int y = top; y <= bottom; ++y)
        std::copy_n(reinterpret_cast<const QRgb *>(from.constScanLine(y)) + left,
                    right - left + 1, reinterpret_cast<QRgb *>(to.scanLine(y)) + left);
}

// Replaces the 4-connected area of marker white around (x, y) with a cross-hatch in the
// colour on white.
void HatchMarkedArea(QImage &picture, int x, int y, QRgb colour)
{
    // The comparison leaves out the alpha byte.
    const QRgb marker = TChartRenderer::MarkerWhite.rgb();
    const auto marked = [&](int px, int py) {
        return px >= 0 && py >= 0 && px < picture.width() && py < picture.height()
               && (picture.pixel(px, py) & 0xffffff) == (marker & 0xffffff);
    };
    std::vector<QPoint> stack;
    if (marked(x, y))
        stack.emplace_back(x, y);
    while (!stack.empty()) {
        const QPoint p = stack.back();
        stack.pop_back();
        // Several neighbours can push the same pixel; once hatched it is no longer marked and is
        // dropped here.
        if (!marked(p.x(), p.y()))
            continue;
        // Lines run along both diagonals, 6 pixels apart: (10, 2) has the sum 12 and is on a line,
        // while (11, 2) gives 13 and 609 and turns white.
        const bool line = (p.x() + p.y()) % 6 == 0 || (p.x() - p.y() + 600) % 6 == 0;
        picture.setPixel(p, line ? colour : qRgb(255, 255, 255));
        stack.emplace_back(p.x() + 1, p.y());
        stack.emplace_back(p.x() - 1, p.y());
        stack.emplace_back(p.x(), p.y() + 1);
        stack.emplace_back(p.x(), p.y() - 1);
    }
}

// The point of the ellipse in the box whose direction from the box's centre is (dx, dy),
// as the angle Qt's arcs take (degrees, counter-clockwise from three o'clock).
double ArcAngle(double a, double b, double dx, double dy)
{
    // The minus turns the downward y of the screen around, and dividing by the radii gives the
    // ellipse's own angle. For a = 30, b = 25 and the direction (24, -35) this is atan2(1.4, 0.8),
    // about 60 degrees.
    return std::atan2(-dy / b, dx / a) * 180.0 / M_PI;
}

void DrawPerioArc(QImage &picture, int tooth, int x, const char *record)
{
    // The first six bytes are depths, of which the greatest counts; the seventh is the mobility.
    const int depth = *std::max_element(record, record + 6);
    const int mobility = record[6];
    if (depth == 0 && mobility == 0)
        return;
    static const QColor colours[] = {Qt::black, QColor(0, 0, 255), QColor(128, 0, 128),
                                     QColor(255, 0, 0)};
    // Mobility chooses the colour, and values above 3 share the last one; depth chooses the pen
    // width below.
    const QColor colour = colours[std::clamp(mobility, 0, 3)];
    const int xp = x + 1;
    const int yp = TChartRenderer::PerioArcY[tooth - 1];
    const bool upper = tooth <= 16;
    const QRectF box = upper ? QRectF(xp - 30, yp, 60, 50) : QRectF(xp - 30, yp - 50, 60, 50);
    const double a = 30, b = 25;
    const double dy = upper ? -35 : 35;
    // Upper teeth get the arc from about 60 to 120 degrees, over the top of the ellipse; lower
    // teeth get about -120 to -60, along its bottom.
    const double start = ArcAngle(a, b, upper ? 24 : -24, dy);
    double end = ArcAngle(a, b, upper ? -24 : 24, dy);
    while (end <= start)
        end += 360;
    // Walked point by point so that the arc lies where its ends say, pen width and all.
    QPolygonF arc;
    for (double angle = start; angle <= end + 1e-9; angle += 1) {
        const double r = angle * M_PI / 180.0;
        arc << QPointF(box.center().x() + a * std::cos(r), box.center().y() - b * std::sin(r));
    }
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(colour, depth < 3 ? 2 : 4, Qt::SolidLine, Qt::FlatCap));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(arc);
}

} // namespace

const QImage &TChartRenderer::Blank(bool primary)
{
    return primary ? TChartArtwork::Primary() : TChartArtwork::Teeth();
}

QImage TChartRenderer::DrawChart(const QByteArray &chart, const QByteArray &perio, bool primary)
{
    // The deep copy keeps the drawing off the shared artwork.
    QImage picture = Blank(primary).copy();
    for (int tooth = 1; tooth <= TDentalChart::Teeth; ++tooth)
        DrawTooth(tooth, picture, perio, chart, primary);
    return picture;
}

void TChartRenderer::DrawTooth(int t, QImage &picture, const QByteArray &perio,
                               const QByteArray &chart, bool primary)
{
    // The fixed coordinates fit only a picture of the artwork's size; any other is left as it is.
    if (t < 1 || t > TDentalChart::Teeth || picture.width() != TChartArtwork::Width
        || picture.height() != TChartArtwork::Height)
        return;
    // Leaves 4 to 13 and 20 to 29, the columns where the primary artwork has teeth.
    if (primary && (t <= 3 || (t >= 14 && t <= 19) || t >= 30))
        return;
    // CopyArea reads and writes whole rows as 32-bit pixels.
    if (picture.format() != QImage::Format_RGB32)
        picture = picture.convertToFormat(QImage::Format_RGB32);
    // A record of the wrong length counts as all zero, so nothing is read past its end and the
    // tooth appears without marks.
    static const QByteArray noChart(TDentalChart::Size, 0);
    static const QByteArray noPerio(TDentalChart::PerioSize, 0);
    const char *c = (chart.size() == TDentalChart::Size ? chart : noChart).constData()
                    + (t - 1) * TDentalChart::BytesPerTooth;
    const char *p = (perio.size() == TDentalChart::PerioSize ? perio : noPerio).constData()
                    + (t - 1) * TDentalChart::PerioBytesPerTooth;
    // Byte k of the tooth's block holds the completed work and byte 20 + k the planned work. Where
    // both are set, the plan colour wins.
    const auto set = [c](int k) { return c[k] != 0 || c[20 + k] != 0; };
    const auto planned = [c](int k) { return c[20 + k] != 0; };

    const bool upper = t <= 16;
    const int column = upper ? t : 33 - t;
    const int x = TDentalChart::ToothCentreX[column - 1];
    const int left = x - 18;
    const int right = x + 18;
    const int top = upper ? 0 : 154;
    const int bottom = upper ? 154 : 308;
    const bool molar = t <= 3 || (t >= 14 && t <= 19) || t >= 30;

    // Starting from the blank cell wipes earlier marks, so one tooth can be redrawn in an existing
    // picture.
    CopyArea(Blank(primary), picture, left, top, right, bottom);
    if (set(1))
        CopyArea(TChartArtwork::Implants(), picture, left, top, right, bottom);
    if (set(4)) {
        // The plan's side byte counts only with a planned bridge; otherwise the completed one is
        // used. With both side bytes zero the tooth is drawn as a pontic with bars on both sides.
        const int side = c[24] && c[29] ? c[29] : c[9];
        if (c[9] == 0 && c[29] == 0) {
            CopyArea(TChartArtwork::Bridges(), picture, left, top, right, bottom);
        } else {
            // Side 3 on tooth 3 or side 1 on tooth 14 gives the left half; side 1 on tooth 3 gives
            // the right half.
            const bool leftHalf = (side == 3 && (t <= 8 || t >= 25))
                                  || (side == 1 && t >= 9 && t <= 24);
            if (leftHalf)
                CopyArea(TChartArtwork::Abutments(), picture, left, top, x, bottom);
            else
                CopyArea(TChartArtwork::Abutments(), picture, x, top, right, bottom);
        }
    }
    // The points lie inside the root canal's closed rectangle, so the rest of the root stays
    // white. On an implant or a pontic they hit the post or the background and nothing is filled.
    if (set(3)) {
        const QRgb colour = (planned(3) ? PlanFill : DoneFill).rgb();
        if (upper) {
            if (molar)
                QuilFloodFill(picture, x, colour, 64);
            QuilFloodFill(picture, x, colour, 54);
        } else {
            QuilFloodFill(picture, x, colour, molar ? 248 : 254);
        }
    }
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing, false);
        // 8 comes before 7 so that the circle lies over the triangle when both are set.
        for (const int k : {8, 7}) {
            if (!set(k))
                continue;
            painter.setPen(QPen(planned(k) ? PlanLine : DoneLine, 1));
            painter.setBrush(planned(k) ? PlanFill : DoneFill);
            if (k == 8)
                painter.drawPolygon(upper ? QPolygon({QPoint(x, 25), QPoint(x + 5, 33),
                                                      QPoint(x - 5, 33)})
                                          : QPolygon({QPoint(x, 284), QPoint(x + 5, 276),
                                                      QPoint(x - 5, 276)}));
            else
                painter.drawEllipse(upper ? QRect(x - 5, 25, 10, 10) : QRect(x - 5, 276, 10, 10));
        }
    }
    // A point inside the crown in either jaw: 231 is 309 - 78, the mirrored row.
    const int crownY = upper ? 78 : 231;
    if (set(5)) {
        const QColor colour = planned(5) ? PlanFill : DoneLine;
        // Flooding with the marker first gives the hatch its limits, which are the crown's
        // outline.
        QuilFloodFill(picture, x, MarkerWhite.rgb(), crownY);
        HatchMarkedArea(picture, x, crownY, colour.rgb());
    }
    if (set(2) || set(1) || set(4)) {
        // One planned item among crown, implant and bridge is enough to show the whole crown as
        // planned.
        const bool plan = c[22] || c[21] || c[24];
        QuilFloodFill(picture, x, (plan ? PlanFill : DoneFill).rgb(), crownY);
    }
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing, false);
        // The cross and the ellipse end at y 100 above and start at 210 below, clear of the
        // surface diagrams, so they do not block the surface fills.
        const int y0 = upper ? 30 : 210;
        const int y1 = upper ? 100 : 280;
        if (set(0)) {
            painter.setPen(QPen(planned(0) ? PlanLine : DoneLine, 2));
            painter.drawLine(left + 2, y0, right - 2, y1);
            painter.drawLine(right - 2, y0, left + 2, y1);
        }
        if (set(6)) {
            painter.setPen(QPen(planned(6) ? PlanLine : DoneLine, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QRect(QPoint(left + 2, y0), QPoint(right - 2, y1)));
        }
    }
    // Mesial, occlusal, distal, facial, lingual: the mesial side faces the midline, the
    // facial side the lips.
    const int y0 = upper ? 129 : 180;
    const int mesial = (t <= 8 || t >= 25) ? -10 : 10;
    const int facial = upper ? -10 : 10;
    const QPoint offsets[] = {{mesial, 0}, {0, 0}, {-mesial, 0}, {0, facial}, {0, -facial}};
    // The outer points lie 10 pixels from the centre, midway between the circles of radius 5 and
    // 15, so each fill stays within its own part of the ring.
    for (int s = 0; s < TDentalChart::Surfaces; ++s) {
        const int k = TDentalChart::FirstSurface + s;
        if (c[20 + k])
            QuilFloodFill(picture, x + offsets[s].x(), PlanFill.rgb(), y0 + offsets[s].y());
        else if (c[k])
            QuilFloodFill(picture, x + offsets[s].x(), DoneFill.rgb(), y0 + offsets[s].y());
    }
    // Drawn last, the arc lies over the crown's colours and cannot stop a fill.
    DrawPerioArc(picture, t, x, p);
}

bool TChartRenderer::ChangeColor(QRgb pixel, QRgb fill)
{
    // A pixel that already has the fill colour must not count as fillable: marker white passes the
    // test below, and its fill would otherwise never end.
    if ((pixel & 0xffffff) == (fill & 0xffffff))
        return false;
    const int r = qRed(pixel);
    const int g = qGreen(pixel);
    const int b = qBlue(pixel);
    // Only light, nearly grey pixels pass. White does; outlines, both fill colours and the
    // background do not.
    return r > 192 && g > 192 && b > 192 && std::abs(r - g) < 10 && std::abs(r - b) < 10;
}

void TChartRenderer::QuilFloodFill(QImage &picture, int x, QRgb colour, int y)
{
    const auto fillable = [&](int px, int py) {
        return px >= 0 && py >= 0 && px < picture.width() && py < picture.height()
               && ChangeColor(picture.pixel(px, py), colour);
    };
    if (!fillable(x, y))
        return;
    // An explicit stack: a deep recursion would hang on the stack size of the thread.
    std::vector<QPoint> stack{QPoint(x, y)};
    while (!stack.empty()) {
        const QPoint p = stack.back();
        stack.pop_back();
        if (!fillable(p.x(), p.y()))
            continue;
        // Colouring the pixel before its neighbours are pushed keeps the fill from returning to
        // it.
        picture.setPixel(p, colour | 0xff000000);
        // Only the four direct neighbours are visited, so a slanting outline one pixel wide, whose
        // pixels touch just at their corners, still holds the fill.
        stack.emplace_back(p.x() + 1, p.y());
        stack.emplace_back(p.x() - 1, p.y());
        stack.emplace_back(p.x(), p.y() + 1);
        stack.emplace_back(p.x(), p.y() - 1);
    }
}
