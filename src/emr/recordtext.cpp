#include "emr/recordtext.h"

#include <array>

namespace {

// Advance widths of the 256 Windows-1252 characters at 8 points on a 96-dpi screen (an
// 11-pixel em), measured once from the freely licensed Liberation Sans and rounded to whole
// pixels; 0 for characters the code page lacks and for control characters.
constexpr std::array<unsigned char, 256> CharWidths{
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, // 0x00
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0, // 0x10
     3,  3,  4,  6,  6, 10,  7,  2,  4,  4,  4,  6,  3,  4,  3,  3, // 0x20
     6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  3,  3,  6,  6,  6,  6, // 0x30
    11,  7,  7,  8,  8,  7,  7,  9,  8,  3,  6,  7,  6,  9,  8,  9, // 0x40
     7,  9,  8,  7,  7,  8,  7, 10,  7,  7,  7,  3,  3,  3,  5,  6, // 0x50
     4,  6,  6,  6,  6,  6,  3,  6,  6,  2,  2,  6,  2,  9,  6,  6, // 0x60
     6,  6,  4,  6,  3,  6,  6,  8,  6,  6,  6,  4,  3,  4,  6,  4, // 0x70
     6,  0,  2,  6,  4, 11,  6,  6,  4, 11,  7,  4, 11,  0,  7,  0, // 0x80
     0,  2,  2,  4,  4,  4,  6, 11,  4, 11,  6,  4, 10,  0,  6,  7, // 0x90
     3,  4,  6,  6,  6,  6,  3,  6,  4,  8,  4,  6,  6,  4,  8,  6, // 0xA0
     4,  6,  4,  4,  4,  6,  6,  3,  4,  4,  4,  6,  9,  9,  9,  7, // 0xB0
     7,  7,  7,  7,  7,  7, 11,  8,  7,  7,  7,  7,  3,  3,  3,  3, // 0xC0
     8,  8,  9,  9,  9,  9,  9,  6,  9,  8,  8,  8,  8,  7,  7,  7, // 0xD0
     6,  6,  6,  6,  6,  6, 10,  6,  6,  6,  6,  6,  3,  3,  3,  3, // 0xE0
     6,  6,  6,  6,  6,  6,  6,  6,  7,  6,  6,  6,  6,  6,  6,  6, // 0xF0
};

// Windows-1252 bytes 0x80 to 0x9F; 0 where the code page has no character.
constexpr std::array<char16_t, 32> HighPage{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The code page's byte for a character; -1 when it has none.
int Windows1252Byte(QChar c)
{
    const char16_t u = c.unicode();
    if (u == u'\t' || u == u'\r' || u == u'\n')
        return u;
    if ((u >= 0x20 && u < 0x7F) || (u >= 0xA0 && u <= 0xFF))
        return u;
    for (int i = 0; i < int(HighPage.size()); ++i)
        if (HighPage[size_t(i)] != 0 && HighPage[size_t(i)] == u)
            return 0x80 + i;
    return -1;
}

// The box's text area: the width less its two 2-pixel borders and two 2-pixel margins.
constexpr int BoxFrame = 8;
// Tabs advance to the next stop of this many pixels.
constexpr int TabStop = 32;

int Advance(QChar c, int x)
{
    if (c == u'\t')
        return (x / TabStop + 1) * TabStop - x;
    const int byte = Windows1252Byte(c);
    return byte < 0 ? CharWidths[size_t('?')] : CharWidths[size_t(byte)];
}

// Breaks one line without line ends into the lines the box shows.
void WrapParagraph(const QString &line, int width, QStringList &lines)
{
    qsizetype start = 0;
    while (start < line.size()) {
        int x = 0;
        qsizetype i = start;
        qsizetype lastBreak = -1; // first character after the last run of blanks that fits
        while (i < line.size()) {
            const QChar c = line.at(i);
            if (c == u' ') {
                // Every blank takes its width, but blanks hang past the edge: the next word
                // starts after them.
                while (i < line.size() && line.at(i) == u' ') {
                    x += Advance(u' ', x);
                    ++i;
                }
                lastBreak = i;
                continue;
            }
            const int w = Advance(c, x);
            if (x + w > width && i > start)
                break;
            x += w;
            ++i;
        }
        if (i >= line.size()) {
            lines.append(line.mid(start));
            return;
        }
        const qsizetype end = lastBreak > start ? lastBreak : i;
        lines.append(line.mid(start, end - start));
        start = end;
    }
}

} // namespace

QString Windows1252Text(const QString &text)
{
    QString result(text);
    for (QChar &c : result)
        if (Windows1252Byte(c) < 0)
            c = u'?';
    return result;
}

QByteArray Windows1252Bytes(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text) {
        const int byte = Windows1252Byte(c);
        bytes.append(char(byte < 0 ? '?' : byte));
    }
    return bytes;
}

int RecordTextWidth(const QString &text)
{
    int x = 0;
    for (QChar c : text)
        x += Advance(c, x);
    return x;
}

QStringList WrapMemoLines(const QString &text, int boxWidth)
{
    QStringList lines;
    if (text.isEmpty())
        return lines;
    QString normal(text);
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normal.replace(u'\r', u'\n');
    QStringList paragraphs = normal.split(u'\n');
    if (paragraphs.size() > 1 && paragraphs.last().isEmpty())
        paragraphs.removeLast();
    const int width = std::max(1, boxWidth - BoxFrame);
    for (const QString &paragraph : std::as_const(paragraphs)) {
        if (paragraph.isEmpty())
            lines.append(QString());
        else
            WrapParagraph(paragraph, width, lines);
    }
    return lines;
}
