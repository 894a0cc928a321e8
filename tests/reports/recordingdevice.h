/*
 * Stands in for a printer by opening a QPainter on a paint device whose engine keeps each
 * primitive it receives as an entry in a list instead of rendering it. A document runs from
 * BeginDoc, which activates the painter, through drawing on GetCanvas, to EndDoc; the painter
 * turns those calls into engine callbacks, which append to Drawn. The page counter ties the two
 * sides together: BeginDoc and StartPage move it, and the engine stamps its current value on each
 * entry. Drawn and Calls are not cleared between documents, so a second one on the same object
 * adds to them while its pages count from 1 again.
 */
#pragma once

#include "reports/printcontroller.h"

#include <QFont>
#include <QImage>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPolygon>
#include <QRect>
#include <QTextItem>

#include <functional>

// What a report drew on the recording device, page by page.
struct TDrawn
{
    // Line also covers paths and polygons, and Image covers pixmaps too.
    enum Kind { Text, Line, Image, Rect };
    Kind kind = Text;
    int page = 0; // 1-based device page
    QString text;
    // For a text, the top left is the baseline start and the height is a nominal 1, so this is not
    // the text's real box.
    QRect rect;
    QFont font; // a text's
};

// A printer of our own for the tests: 600 pixels per inch, offsets of 150 pixels and a
// letter sheet of 5100 x 6600 pixels; it records every text, line, picture and page.
class TRecordingDevice : public TPrintController
{
public:
    TRecordingDevice() : m_device(this) {}
    ~TRecordingDevice() override
    {
        // The engine writes to this object through a plain pointer, so painting has to stop before
        // the members go away.
        if (m_painter.isActive())
            m_painter.end();
    }

    QList<TDrawn> Drawn;
    QStringList Calls; // "BeginDoc", "StartPage", "EndPage", "EndDoc"
    int DevicePages = 0;
    std::function<bool(TReportForm &)> OnSetup; // answers Setup; true when not set

    QStringList TextsOfPage(int page) const
    {
        QStringList texts;
        for (const TDrawn &d : Drawn)
            if (d.kind == TDrawn::Text && d.page == page)
                texts << d.text;
        return texts;
    }
    QStringList Texts() const
    {
        QStringList texts;
        for (const TDrawn &d : Drawn)
            if (d.kind == TDrawn::Text)
                texts << d.text;
        return texts;
    }

    void StartPage() override
    {
        TPrintController::StartPage();
        Calls << QStringLiteral("StartPage");
        // BeginDoc already opens page 1, so the first StartPage inside a document leads to page 2.
        // Outside a document the call is logged but the count stays.
        if (m_painter.isActive())
            ++DevicePages;
    }
    void EndPage() override
    {
        TPrintController::EndPage();
        Calls << QStringLiteral("EndPage");
    }
    void BeginDoc() override
    {
        // A repeated call within a document is left out of Calls and keeps the page count.
        if (m_painter.isActive())
            return;
        Calls << QStringLiteral("BeginDoc");
        m_painter.begin(&m_device);
        PageOpen = true;
        DevicePages = 1;
    }
    bool Setup(TReportForm &form) override { return OnSetup ? OnSetup(form) : true; }
    QPainter *GetCanvas() override { return &m_painter; }
    bool IsPrinting() override { return m_painter.isActive(); }
    int GetPixelsPerInchY() override { return 600; }
    int GetPixelsPerInchX() override { return 600; }
    // The sheet less the offset on both sides: 6600 - 2 * 150 = 6300, and 5100 - 2 * 150 = 4800
    // for the width. TDevice::metric repeats both numbers, so change them together.
    int GetPageHeight() override { return 6300; }
    int GetPageWidth() override { return 4800; }
    int GetOffsetX() override { return 150; }
    int GetOffsetY() override { return 150; }
    int GetPhysicalHeight() override { return 6600; }
    int GetPhysicalWidth() override { return 5100; }
    void EndDoc() override
    {
        Calls << QStringLiteral("EndDoc");
        if (m_painter.isActive())
            m_painter.end();
        PageOpen = false;
    }

private:
    class TEngine : public QPaintEngine
    {
    public:
        explicit TEngine(TRecordingDevice *owner)
            : QPaintEngine(QPaintEngine::AllFeatures), m_owner(owner)
        {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        // State changes are ignored. As the engine claims AllFeatures, QPainter leaves transforms
        // and clipping to it, so the recorded coordinates are those from before any transform.
        void updateState(const QPaintEngineState &) override {}
        Type type() const override { return QPaintEngine::User; }
        void drawPixmap(const QRectF &r, const QPixmap &, const QRectF &) override
        {
            Add(TDrawn::Image, {}, r.toRect());
        }
        void drawImage(const QRectF &r, const QImage &, const QRectF &,
                       Qt::ImageConversionFlags) override
        {
            Add(TDrawn::Image, {}, r.toRect());
        }
        void drawTextItem(const QPointF &p, const QTextItem &item) override
        {
            // The width is cut to whole pixels, 120.7 becoming 120. QPainter may split one string
            // into several items, for instance when the font changes, and each gets its own entry.
            Add(TDrawn::Text, item.text(), QRect(p.toPoint(), QSize(int(item.width()), 1)),
                item.font());
        }
        void drawLines(const QLine *lines, int count) override
        {
            // The end points become inclusive corners: (100,200) to (400,200) gives 301 x 1. The
            // QLineF overload gives 300 x 0 for the same line. Neither is normalized, so a line
            // drawn leftwards has a negative width.
            for (int i = 0; i < count; ++i)
                Add(TDrawn::Line, {}, QRect(lines[i].p1(), lines[i].p2()));
        }
        void drawLines(const QLineF *lines, int count) override
        {
            for (int i = 0; i < count; ++i)
                Add(TDrawn::Line, {}, QRectF(lines[i].p1(), lines[i].p2()).toRect());
        }
        void drawRects(const QRect *rects, int count) override
        {
            for (int i = 0; i < count; ++i)
                Add(TDrawn::Rect, {}, rects[i]);
        }
        void drawRects(const QRectF *rects, int count) override
        {
            for (int i = 0; i < count; ++i)
                Add(TDrawn::Rect, {}, rects[i].toRect());
        }
        void drawPath(const QPainterPath &path) override
        {
            Add(TDrawn::Line, {}, path.boundingRect().toRect());
        }
        void drawPolygon(const QPointF *points, int count, PolygonDrawMode) override
        {
            Add(TDrawn::Line, {}, QPolygonF(QList<QPointF>(points, points + count)).boundingRect().toRect());
        }
        void drawPolygon(const QPoint *points, int count, PolygonDrawMode) override
        {
            Add(TDrawn::Line, {}, QPolygon(QList<QPoint>(points, points + count)).boundingRect());
        }

    private:
        void Add(TDrawn::Kind kind, const QString &text, const QRect &rect,
                 const QFont &font = {})
        {
            // The page is read at the moment of drawing, so anything drawn between EndPage and the
            // next StartPage still counts for the old page.
            m_owner->Drawn.append({kind, m_owner->DevicePages, text, rect, font});
        }
        TRecordingDevice *m_owner;
    };

    class TDevice : public QPaintDevice
    {
    public:
        explicit TDevice(TRecordingDevice *owner) : m_engine(owner) {}
        QPaintEngine *paintEngine() const override { return &m_engine; }

    protected:
        int metric(PaintDeviceMetric metric) const override
        {
            switch (metric) {
            case PdmWidth:
                return 4800;
            case PdmHeight:
                return 6300;
            case PdmWidthMM:
                // 254 / 6000 is 25.4 mm per inch over 600 pixels per inch, kept in integers.
                // Multiplying first matters, since 254 / 6000 alone is 0; here 1219200 / 6000
                // gives 203.
                return 4800 * 254 / 6000;
            case PdmHeightMM:
                return 6300 * 254 / 6000;
            case PdmNumColors:
                return 0x7fffffff;
            case PdmDepth:
                return 32;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 600;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                // A ratio of 1 in the fixed-point scale QPaintDevice divides by.
                return int(QPaintDevice::devicePixelRatioFScale());
            default:
                return 0;
            }
        }

    private:
        // Mutable because paintEngine() is const yet has to hand out a non-const pointer.
        mutable TEngine m_engine;
    };

    // Declared before the painter, so it is destroyed after it and outlives the painter that draws
    // on it.
    TDevice m_device;
    QPainter m_painter;
};
