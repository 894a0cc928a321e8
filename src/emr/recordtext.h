#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The text rules of the plain-text visit record: its characters and how its memo texts
// break into lines. Both are fixed by the program, never by the workstation (its fonts,
// screen or code page), so one visit gives the same bytes wherever it is rendered: signing
// digests those bytes.

// The widths of the record's memo boxes, in pixels at 96 dots per inch.
inline constexpr int RecordMemoWidth = 400;
inline constexpr int SignedPrintMemoWidth = 620;

// The text with every character the Windows-1252 code page lacks (control characters other
// than tab, CR and LF included) replaced by "?".
QString Windows1252Text(const QString &text);
// The Windows-1252 bytes of a text; "?" for a character the code page lacks.
QByteArray Windows1252Bytes(const QString &text);

// The width in pixels of a text in the record's 8-point sans-serif font, from the width
// table shipped with the program.
int RecordTextWidth(const QString &text);

// The lines a word-wrapping memo box of that width shows for a text: CR LF (or a lone CR or
// LF) ends a line; a line wider than the box breaks after the last blank that lets the
// words before it fit, the blanks staying at the end of that line, or inside a word too long
// for the box; an empty text has no lines, and an empty last line after a final line break
// is not counted.
QStringList WrapMemoLines(const QString &text, int boxWidth = RecordMemoWidth);
