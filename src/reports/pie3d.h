#pragma once

#include <QColor>
#include <QList>
#include <QRectF>

class QPainter;

// One slice of a tilted pie: its amount and its colour.
struct TPie3DSlice
{
    double Value = 0;
    QColor Color;
};

// A pie drawn tilted away from the viewer, standing on a side as thick as a coin: the top is
// an ellipse cut into the slices, clockwise from twelve o'clock, and below its front half
// the side shows each slice's colour darker.
class TPie3D
{
public:
    // The top's ellipse and the side's height, fitted into area and centred in it.
    struct TShape
    {
        QRectF Top;
        qreal Depth = 0;
    };
    static TShape Fit(const QRectF &area);

    // The colour of a slice's side.
    static QColor SideColor(const QColor &color) { return color.darker(150); }

    // Draws slices of no amount or less as nothing; draws nothing when none has an amount.
    static void Draw(QPainter &painter, const QRectF &area, const QList<TPie3DSlice> &slices);
};
