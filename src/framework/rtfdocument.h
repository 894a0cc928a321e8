#pragma once

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include <array>

// A run of text with one character format. Tabs stand in the text as '\t'. A run that holds
// a picture (a PNG or JPEG file's bytes, shown PictureSize twips large) holds no text.
struct TRtfRun
{
    QString Text;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    QByteArray Picture = {};
    QSize PictureSize = {};

    bool SameFormat(const TRtfRun &other) const
    {
        return Bold == other.Bold && Italic == other.Italic && Underline == other.Underline;
    }
    bool operator==(const TRtfRun &other) const = default;
};

enum class TRtfAlignment { Left, Centre, Right, Justify };

// One paragraph: its runs and its tab stops (in twips, in the order given). A paragraph of
// a table cell names its row (an index into TRtfDocument::Rows) and its cell in that row.
struct TRtfParagraph
{
    QList<TRtfRun> Runs;
    QList<int> TabStops;
    TRtfAlignment Alignment = TRtfAlignment::Left;
    int Row = -1;
    int Cell = -1;

    QString Text() const;
    bool operator==(const TRtfParagraph &other) const = default;
};

// One cell of a table row: its right edge in twips from the left margin and the width of
// each border in twips (0: none), top, left, bottom, right.
struct TRtfCell
{
    int Right = 0;
    std::array<int, 4> Borders{};

    bool operator==(const TRtfCell &other) const = default;
};

// A table row as the text defines it: its left edge (twips from the left margin), half the
// space between the text of two cells (twips), and its cells from left to right.
struct TRtfRow
{
    int Left = 0;
    int Gap = 0;
    QList<TRtfCell> Cells;

    bool operator==(const TRtfRow &other) const = default;
};

// The rich text that reports and notes are kept in: paragraphs of plain and bold runs with
// tab stops. ToRtf writes RTF that word processors read; FromRtf reads it back (ours or
// another program's), keeping text, bold, italic, underline, tabs, tab stops, alignment,
// paragraphs and table rows and passing over every group and control word it does not know.
// ToRtf writes the paragraphs of table cells as plain paragraphs: nothing of ours writes a
// table, only documents of word processors hold them.
class TRtfDocument
{
public:
    QList<TRtfParagraph> Paragraphs;
    QList<TRtfRow> Rows;

    // Appends one paragraph per line of text (lines split at '\n'), all in the format given.
    void AddParagraph(const QString &text, bool bold = false);
    // Gives the paragraphs from first to the end the tab stops (replacing theirs).
    void SetTabStops(int first, const QList<int> &stops);
    // Gives the paragraphs from first to the end that have no tab stops of their own these.
    void SetMissingTabStops(int first, const QList<int> &stops);

    bool IsEmpty() const { return Paragraphs.isEmpty(); }
    // The paragraphs' text, each ending in '\n'.
    QString PlainText() const;

    QByteArray ToRtf() const;
    // Reads RTF; a text that does not start with "{\rtf" is taken as plain text, one
    // paragraph per line.
    static TRtfDocument FromRtf(const QByteArray &rtf);
};
