#pragma once

#include <QString>
#include <QStringList>

class TReportForm;

// Where an item list of a print template or claim template prints: the part after the
// items, "X, Y, width, justification, font]", with positions in inches turned into points.
struct TItemLayout
{
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Justify = 0; // 0 left, 1 "center", 2 "right"
    int Font = 0;    // the template's font number
};

// Reads the layout from position i of the line (the items have been read; listDone when
// the list's "]" or the line's end came first, so that every part reads as 0). The position
// after the closing "]".
int ReadItemLayout(const QString &line, int i, bool listDone, TItemLayout &layout);

// The report form's font slot of a template font number: the first of the count slots that
// carries the number, else the number itself while the report form has such a slot, else
// slot 0.
int FontSlotOfNumber(const qint16 *numbers, int count, int number);

// The width in points of a text printed in a font slot of the report form.
int TextWidthInPoints(const TReportForm &form, const QString &text, int slot);

// A memo's lines as a text box of 0.9 times the width (points) shows them on the screen in
// the font of the slot: broken at words, and at every line break; a width of 0 breaks
// only at line breaks.
QStringList WrapToWidth(const TReportForm &form, const QString &text, int width, int slot);
