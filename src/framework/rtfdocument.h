#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A run of text with one character format. Tabs stand in the text as '\t'.
struct TRtfRun
{
    QString Text;
    bool Bold = false;

    bool operator==(const TRtfRun &other) const = default;
};

// One paragraph: its runs and its tab stops (in twips, in the order given).
struct TRtfParagraph
{
    QList<TRtfRun> Runs;
    QList<int> TabStops;

    QString Text() const;
    bool operator==(const TRtfParagraph &other) const = default;
};

// The rich text that reports and notes are kept in: paragraphs of plain and bold runs with
// tab stops. ToRtf writes RTF that word processors read; FromRtf reads it back (ours or
// another program's), keeping text, bold, tabs, tab stops and paragraphs and passing over
// every group and control word it does not know.
class TRtfDocument
{
public:
    QList<TRtfParagraph> Paragraphs;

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
