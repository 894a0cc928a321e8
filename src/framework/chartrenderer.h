#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>

#include <array>

// Draws a dental chart state onto the chart artwork: the whole chart, or one tooth into a
// picture already showing the others (the chart page redraws only the tooth clicked). Works
// on pictures only; the state comes from TDentalChart. Every window and print run that shows
// a chart draws through here, so they all draw it alike.
class TChartRenderer
{
public:
    static const QColor PlanFill;
    static const QColor DoneFill;
    static const QColor PlanLine;
    static const QColor DoneLine;
    static const QColor MarkerWhite;
    // The y of the periodontal arc of teeth 1 to 32.
    static const std::array<int, 32> PerioArcY;

    // The blank chart of the dentition.
    static const QImage &Blank(bool primary);
    // A fresh picture of the whole chart.
    static QImage DrawChart(const QByteArray &chart, const QByteArray &perio, bool primary);
    // Redraws one tooth (1 to 32) of a 603 x 310 picture from the two states (read only).
    static void DrawTooth(int tooth, QImage &picture, const QByteArray &perio,
                          const QByteArray &chart, bool primary);

    // Whether a pixel of the drawing may take the fill colour: near-white, and not already
    // in it.
    static bool ChangeColor(QRgb pixel, QRgb fill);
    // Fills the 4-connected fillable area around (x, y); nothing when that pixel is not
    // fillable.
    static void QuilFloodFill(QImage &picture, int x, QRgb colour, int y);
};
