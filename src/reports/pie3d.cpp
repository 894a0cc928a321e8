#include "reports/pie3d.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// How far the pie leans back: the top's height to its width, and the side's to the width.
constexpr qreal Tilt = 0.5;
constexpr qreal Thickness = 0.12;

} // namespace

TPie3D::TShape TPie3D::Fit(const QRectF &area)
{
    const qreal width = qMin(area.width(), area.height() / (Tilt + Thickness)) * 0.9;
    const qreal height = width * Tilt;
    const qreal depth = width * Thickness;
    const QPointF centre = area.center();
    TShape shape;
    shape.Top = QRectF(centre.x() - width / 2, centre.y() - (height + depth) / 2, width, height);
    shape.Depth = depth;
    return shape;
}

void TPie3D::Draw(QPainter &painter, const QRectF &area, const QList<TPie3DSlice> &slices)
{
    double total = 0;
    for (const TPie3DSlice &slice : slices)
        total += qMax(0.0, slice.Value);
    if (total <= 0 || area.isEmpty())
        return;
    const TShape shape = Fit(area);
    const QRectF bottom = shape.Top.translated(0, shape.Depth);

    // Angles as QPainterPath takes them: degrees counter-clockwise from three o'clock. The
    // slices run clockwise from twelve, so each one's span is negative.
    struct TSpan
    {
        qreal Start, Sweep;
        QColor Color;
    };
    QList<TSpan> spans;
    qreal start = 90;
    for (const TPie3DSlice &slice : slices) {
        if (slice.Value <= 0)
            continue;
        const qreal sweep = -360.0 * slice.Value / total;
        spans.append({start, sweep, slice.Color});
        start += sweep;
    }

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The side: only the front half of the rim (180 to 360 degrees) shows, and there the
    // slices' bands stand side by side without covering one another.
    for (const TSpan &span : std::as_const(spans)) {
        // The span as an increasing range from [0, 360); its end may reach into the next turn.
        qreal from = span.Start + span.Sweep;
        qreal to = span.Start;
        while (from < 0) {
            from += 360;
            to += 360;
        }
        for (qreal turn : {0.0, 360.0}) {
            const qreal lo = qMax(from, 180.0 + turn);
            const qreal hi = qMin(to, 360.0 + turn);
            if (hi <= lo)
                continue;
            QPainterPath band;
            band.arcMoveTo(shape.Top, lo);
            band.arcTo(shape.Top, lo, hi - lo);
            band.arcTo(bottom, hi, lo - hi);
            band.closeSubpath();
            painter.setPen(QPen(SideColor(span.Color).darker(120), 0));
            painter.setBrush(SideColor(span.Color));
            painter.drawPath(band);
        }
    }
    for (const TSpan &span : std::as_const(spans)) {
        QPainterPath top;
        top.moveTo(shape.Top.center());
        top.arcTo(shape.Top, span.Start, span.Sweep);
        top.closeSubpath();
        painter.setPen(QPen(span.Color.darker(130), 0));
        painter.setBrush(span.Color);
        painter.drawPath(top);
    }
    painter.restore();
}
