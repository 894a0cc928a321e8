#pragma once

#include <QColor>
#include <QImage>

// The program's own drawings for the dental chart: five 603 x 310 pictures sharing one cell
// layout (upper teeth 1 to 16 left to right above y 154, lower teeth 32 to 17 below it, each
// with a surface diagram between the jaws) and the 44 x 68 glyphs of the chart tools. Teeth
// are white inside dark outlines on a blue-grey background, so that the chart fill test
// fills the inside of a tooth and nothing around it. Drawn once, on first use.
class TChartArtwork
{
public:
    static constexpr int Width = 603;
    static constexpr int Height = 310;
    static constexpr int GlyphWidth = 44;
    static constexpr int GlyphHeight = 68;
    static constexpr int GlyphsPerHalf = 11;

    static const QColor Background;
    static const QColor Outline;

    static const QImage &Teeth();     // blank adult chart
    static const QImage &Primary();   // blank primary chart, letters A to J and T to K
    static const QImage &Implants();  // every tooth a crown on an implant post
    static const QImage &Bridges();   // every tooth a pontic joined to both neighbours
    static const QImage &Abutments(); // every tooth with its roots joined to both neighbours

    // Glyph 0 to 10 in the completed colours, 11 to 21 in the plan colours, each half in the
    // order veneer, abscess, bridge abutment, apicoectomy, crown, endodontic, impaction,
    // extraction, restoration, implant, bridge pontic.
    static const QImage &Glyph(int index);
};
