/*
 * Converts between RTF bytes and paragraphs made of formatted runs. Reading is a single pass:
 * braces save and restore the character state, control words change that state or end paragraphs,
 * and characters gather in a pending list of runs until a paragraph end moves them into the
 * document. Paragraphs of table cells carry the index their row will get, because the row is
 * appended only when its end word arrives. Writing goes paragraph by paragraph and puts out only
 * text, three character formats, tab stops and alignment.
 */
#include "framework/rtfdocument.h"

#include <QHash>
#include <QSet>

#include <cctype>

QString TRtfParagraph::Text() const
{
    QString text;
    for (const TRtfRun &run : Runs)
        text += run.Text;
    return text;
}

void TRtfDocument::AddParagraph(const QString &text, bool bold)
{
    const QStringList lines = text.split(u'\n');
    for (const QString &line : lines) {
        TRtfParagraph paragraph;
        // An empty line still becomes a paragraph, only without runs, so "a\n\nb" gives three
        // paragraphs and the blank line survives.
        if (!line.isEmpty())
            paragraph.Runs.append({line, bold});
        Paragraphs.append(paragraph);
    }
}

void TRtfDocument::SetTabStops(int first, const QList<int> &stops)
{
    // A negative first counts from the start; one past the end changes nothing.
    for (int n = qMax(0, first); n < Paragraphs.size(); ++n)
        Paragraphs[n].TabStops = stops;
}

void TRtfDocument::SetMissingTabStops(int first, const QList<int> &stops)
{
    for (int n = qMax(0, first); n < Paragraphs.size(); ++n)
        if (Paragraphs[n].TabStops.isEmpty())
            Paragraphs[n].TabStops = stops;
}

QString TRtfDocument::PlainText() const
{
    QString text;
    for (const TRtfParagraph &paragraph : Paragraphs)
        text += paragraph.Text() + u'\n';
    return text;
}

namespace {

void AppendEscaped(QByteArray &out, const QString &text)
{
    for (qsizetype n = 0; n < text.size(); ++n) {
        const QChar c = text.at(n);
        const ushort code = c.unicode();
        if (c == u'\\' || c == u'{' || c == u'}') {
            out += '\\';
            out += char(code);
        } else if (c == u'\t') {
            out += "\\tab ";
        } else if (code == u'\r' || code == u'\n') {
            // FromRtf ends a paragraph at \line, so a line break inside a run comes back as the
            // start of a new paragraph.
            out += "\\line ";
        } else if (code < 0x20) {
            continue;
        } else if (code < 0x80) {
            out += char(code);
        } else {
            // RTF takes a signed 16-bit number, followed by the one character (\uc1) a
            // reader without Unicode shows instead.
            out += "\\u" + QByteArray::number(qint16(code)) + '?';
        }
    }
}

} // namespace

QByteArray TRtfDocument::ToRtf() const
{
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss Arial;}}\r\n"
                     "\\viewkind4\\f0\\fs20\r\n";
    for (const TRtfParagraph &paragraph : Paragraphs) {
        // \pard drops the tab stops and alignment of the paragraph before, which is why left
        // alignment needs no word of its own.
        out += "\\pard";
        switch (paragraph.Alignment) {
        case TRtfAlignment::Left:
            break;
        case TRtfAlignment::Centre:
            out += "\\qc";
            break;
        case TRtfAlignment::Right:
            out += "\\qr";
            break;
        case TRtfAlignment::Justify:
            out += "\\qj";
            break;
        }
        for (int stop : paragraph.TabStops)
            out += "\\tx" + QByteArray::number(stop);
        // The space ends the last control word; without it, text starting with a letter or digit
        // would be read as part of that word. A reader swallows just this one space, so a leading
        // space of the text itself is kept.
        out += ' ';
        for (const TRtfRun &run : paragraph.Runs) {
            // Runs that hold a picture have no text and are left out here too.
            if (run.Text.isEmpty())
                continue;
            if (run.Bold)
                out += "\\b ";
            if (run.Italic)
                out += "\\i ";
            if (run.Underline)
                out += "\\ul ";
            AppendEscaped(out, run.Text);
            // Every format is switched off right after its run, so the next run starts plain and
            // states only its own formats.
            if (run.Bold)
                out += "\\b0 ";
            if (run.Italic)
                out += "\\i0 ";
            if (run.Underline)
                out += "\\ulnone ";
        }
        out += "\\par\r\n";
    }
    out += "}\r\n";
    return out;
}

namespace {

// Groups whose content is not text of the document.
const QSet<QByteArray> &SkippedDestinations()
{
    // These words count only as the first word of a group; Apply then skips the whole group,
    // nested groups included.
    static const QSet<QByteArray> names{
        "fonttbl", "colortbl", "stylesheet", "info", "object", "header", "footer",
        "headerl", "headerr", "headerf", "footerl", "footerr", "footerf", "listtable",
        "listoverridetable", "rsidtbl", "generator", "xmlnstbl", "themedata",
        "colorschememapping", "datastore", "latentstyles", "pgdsctbl", "filetbl", "revtbl",
        "fldinst", "bkmkstart", "bkmkend", "footnote", "annotation", "shp", "nonshppict"};
    return names;
}

// Reads one RTF text in one pass. It keeps a reference to the bytes, so they must outlive the
// reader, and its state is not reset, so each text needs a reader of its own.
class TRtfReader
{
public:
    explicit TRtfReader(const QByteArray &rtf) : m_in(rtf) {}

    TRtfDocument Read()
    {
        while (m_pos < m_in.size()) {
            const char c = m_in.at(m_pos++);
            if (c == '{') {
                // The new group inherits the state, Skip included, and whatever it changes is
                // undone at its closing brace. Tab stops, alignment and the table state are not
                // part of TState and so outlast the group.
                m_stack.append(m_state);
                m_state.GroupStart = true;
            } else if (c == '}') {
                // This has to come before the state is restored: the depth still matches the
                // picture's own group, and the picture takes that group's character format.
                if (m_picture.Depth == m_stack.size())
                    EndPicture();
                if (!m_stack.isEmpty())
                    m_state = m_stack.takeLast();
            } else if (c == '\\') {
                ReadControl();
                // Cleared only after the word was applied, because Apply and ApplyPicture need to
                // know whether it was the first in its group.
                m_state.GroupStart = false;
            } else if (m_picture.Depth == m_stack.size()) {
                // The picture's bytes in hexadecimal, blanks and line ends between them.
                if (std::isxdigit(static_cast<unsigned char>(c)))
                    m_picture.Hex += c;
            } else if (c == '\r' || c == '\n') {
                // Bare line ends only lay out the file; paragraphs end at control words.
                continue;
            } else {
                m_state.GroupStart = false;
                AddChar(QChar::fromLatin1(c));
            }
        }
        // Text after the last paragraph mark has no word to end it. With nothing pending, no empty
        // paragraph is added.
        if (!m_runs.isEmpty())
            EndParagraph();
        // Cells of a row that never ended still print, as plain paragraphs.
        for (TRtfParagraph &paragraph : m_doc.Paragraphs)
            if (paragraph.Row >= m_doc.Rows.size())
                paragraph.Row = paragraph.Cell = -1;
        return m_doc;
    }

private:
    struct TState
    {
        // Stands as a pattern with empty text; AddChar copies it to start a run.
        TRtfRun Format; // the character format only
        bool Skip = false;
        bool GroupStart = false;
        bool NonShapePicture = false; // inside the copy of a picture for older readers
        int UnicodeSkip = 1;
    };

    void AddChar(QChar c)
    {
        // Skipped text leaves m_pendingSkip untouched, as it returns before the count.
        if (m_state.Skip)
            return;
        if (m_pendingSkip > 0) {
            --m_pendingSkip;
            return;
        }
        // Text continues the last run as long as the format is the same, even across group
        // borders. A picture run is never extended, because a run holds either text or a picture.
        if (m_runs.isEmpty() || !m_runs.last().Picture.isEmpty()
            || !m_runs.last().SameFormat(m_state.Format))
            m_runs.append(m_state.Format);
        m_runs.last().Text += c;
    }

    // endsCell: the paragraph is the last of a table cell, whether or not it said \intbl.
    void EndParagraph(bool endsCell = false)
    {
        TRtfParagraph paragraph;
        for (const TRtfRun &run : std::as_const(m_runs))
            if (!run.Text.isEmpty() || !run.Picture.isEmpty())
                paragraph.Runs.append(run);
        // Copied and not cleared: in RTF these settings hold for the following paragraphs until
        // \pard.
        paragraph.TabStops = m_tabStops;
        paragraph.Alignment = m_alignment;
        if (m_inTable || endsCell) {
            // The row's definition may follow its cells: the row is known at its \row.
            paragraph.Row = int(m_doc.Rows.size());
            // Paragraphs of the same cell share this number, since only \cell moves it on.
            paragraph.Cell = m_cell;
        }
        m_doc.Paragraphs.append(paragraph);
        m_runs.clear();
    }

    // Where the border words that follow belong.
    enum TBorderTarget {
        // EndCellDefinition uses these four values as indices into TRtfCell::Borders, so they must
        // stay first and in this order.
        CellTop, CellLeft, CellBottom, CellRight, // as TRtfCell::Borders
        RowTop, RowLeft, RowBottom, RowRight, RowInside, RowBetween, // between rows, cells
        OtherBorder, // a paragraph's or a page's: not drawn
        // The number of targets, which sizes m_borders; it has to stay last.
        BorderTargets
    };
    struct TBorder
    {
        bool Given = false;
        bool Styled = false; // a line style other than none
        int Width = 0; // twips as given; 0: not given

        // Twips; 0: none; -1: not said, the row's border applies.
        int Drawn() const
        {
            if (!Given)
                return -1;
            // A style with width 15 gives 15 and a style alone gives 10. \brdrnone gives 0, and so
            // does a width without any style.
            return Styled ? (Width > 0 ? Width : DefaultBorderWidth) : 0;
        }
    };

    void SetBorder(const QByteArray &word, bool hasNumber, int number)
    {
        // No target is set until a word names a side, and \trowd and \cellx clear it, so stray
        // border words change nothing.
        if (m_borderTarget < 0 || m_borderTarget == OtherBorder)
            return;
        TBorder &border = m_borders[m_borderTarget];
        border.Given = true;
        if (word == "brdrw") {
            // At least 1, because 0 stands for "not given" and would turn into the default width.
            if (hasNumber)
                border.Width = qMax(1, number);
        } else if (word == "brdrnone" || word == "brdrnil") {
            border.Styled = false;
        } else if (word != "brdrcf" && word != "brdrsp") {
            // Every remaining border word is taken as a line style. Colour and spacing words are
            // excluded above, as they would otherwise switch a line on.
            border.Styled = true;
        }
    }

    // Forgets the previous definition and its borders. m_cell stays as it is, because the cells'
    // text may come before their definition; EndRow resets it.
    void StartRowDefinition()
    {
        m_row = TRtfRow();
        for (TBorder &border : m_borders)
            border = TBorder();
        m_borderTarget = -1;
    }

    void EndCellDefinition(int right)
    {
        TRtfCell cell;
        cell.Right = right;
        // The border words of a cell come before its \cellx, so what has gathered belongs to this
        // cell. The sides are emptied for the next cell, while the row's borders stay for EndRow.
        for (int side = CellTop; side <= CellRight; ++side) {
            cell.Borders[size_t(side)] = m_borders[side].Drawn();
            m_borders[side] = TBorder();
        }
        m_row.Cells.append(cell);
        m_borderTarget = -1;
    }

    void EndRow()
    {
        // Text left after the last \cell becomes one more cell paragraph of this row, not the
        // first of the next.
        if (!m_runs.isEmpty())
            EndParagraph(true);
        // A copy, so that m_row and the row borders stay in force for a following row that brings
        // no \trowd of its own.
        TRtfRow row = m_row;
        for (qsizetype n = 0; n < row.Cells.size(); ++n) {
            std::array<int, 4> &sides = row.Cells[n].Borders;
            // A side the cell leaves unsaid takes the row's border there.
            const auto fill = [&](int side, int rowSide) {
                // Only -1 is filled in; a side set to 0 was explicitly given no line and keeps it.
                // After this no side is negative.
                if (sides[size_t(side)] < 0)
                    sides[size_t(side)] = qMax(0, m_borders[rowSide].Drawn());
            };
            fill(CellTop, m_borders[RowTop].Given ? RowTop : RowBetween);
            fill(CellBottom, m_borders[RowBottom].Given ? RowBottom : RowBetween);
            // In a row of a single cell, that cell is both first and last and takes both outer
            // borders.
            fill(CellLeft, n == 0 ? RowLeft : RowInside);
            fill(CellRight, n == row.Cells.size() - 1 ? RowRight : RowInside);
        }
        // The append makes Rows.size() the index of the next row, which EndParagraph gives to the
        // cells that follow.
        m_doc.Rows.append(row);
        m_cell = 0;
    }

    void ReadControl()
    {
        if (m_pos >= m_in.size())
            return;
        const char c = m_in.at(m_pos);
        // A control symbol is a backslash and one other character, with no number and no closing
        // space.
        if (!std::isalpha(static_cast<unsigned char>(c))) {
            ++m_pos;
            switch (c) {
            case '\\':
            case '{':
            case '}':
                AddChar(QChar::fromLatin1(c));
                break;
            case '\'': {
                bool ok = false;
                // \'e9 gives 0xE9. The position moves on by two even when the digits are invalid,
                // and may pass the end of the input, which the loops' comparisons allow for.
                const int code = m_in.mid(m_pos, 2).toInt(&ok, 16);
                m_pos += 2;
                if (ok)
                    AddChar(QChar::fromLatin1(char(code)));
                break;
            }
            case '*':
                // \* marks a group that a reader may pass over; the flag lasts until the group's
                // closing brace restores the state.
                m_state.Skip = true;
                break;
            case '~':
                AddChar(QChar(0xA0));
                break;
            case '_':
                AddChar(u'-');
                break;
            case '\r':
            case '\n':
                // A backslash before a line end means the same as \par. For "\\r\\n" written as
                // real line ends, the second character is then ignored by Read.
                if (!m_state.Skip)
                    EndParagraph();
                break;
            default:
                break;
            }
            return;
        }
        QByteArray word;
        while (m_pos < m_in.size() && std::isalpha(static_cast<unsigned char>(m_in.at(m_pos))))
            word += m_in.at(m_pos++);
        bool hasNumber = false;
        int number = 0;
        const qsizetype numberStart = m_pos;
        if (m_pos < m_in.size() && m_in.at(m_pos) == '-')
            ++m_pos;
        while (m_pos < m_in.size() && std::isdigit(static_cast<unsigned char>(m_in.at(m_pos))))
            ++m_pos;
        if (m_pos > numberStart) {
            // A lone '-' or a number too large for int leaves hasNumber false, and words that need
            // a number are then ignored.
            number = m_in.mid(numberStart, m_pos - numberStart).toInt(&hasNumber);
        }
        // One space belongs to the control word; a second one is text, so "\b" followed by two
        // spaces and "x" yields " x".
        if (m_pos < m_in.size() && m_in.at(m_pos) == ' ')
            ++m_pos;
        Apply(word, hasNumber, number);
    }

    // A picture group; Depth: the group's level while it is open, else -1.
    struct TPicture
    {
        qsizetype Depth = -1;
        bool Shown = false; // PNG or JPEG: what the pages can draw
        QByteArray Hex;
        int Width = 0, Height = 0; // pixels
        int GoalWidth = 0, GoalHeight = 0; // twips
        int ScaleX = 100, ScaleY = 100; // percent
    };

    void EndPicture()
    {
        TPicture picture = m_picture;
        // Reset before the early return, so that the depth goes back to -1 even when the picture
        // is not used.
        m_picture = TPicture();
        if (!picture.Shown || picture.Hex.isEmpty())
            return;
        TRtfRun run = m_state.Format;
        run.Picture = QByteArray::fromHex(picture.Hex);
        // The size wanted, else the picture's own at 96 pixels an inch.
        const int width = picture.GoalWidth > 0 ? picture.GoalWidth : picture.Width * 15;
        // One pixel is 1440 / 96 = 15 twips. A picture 200 pixels high without a goal comes to
        // 3000 twips, and a vertical scale of 50 makes that 1500.
        const int height = picture.GoalHeight > 0 ? picture.GoalHeight : picture.Height * 15;
        run.PictureSize = QSize(width * picture.ScaleX / 100, height * picture.ScaleY / 100);
        // Appended directly, not through AddChar, because Skip is set throughout a picture group.
        m_runs.append(run);
    }

    // Answers whether word belonged to a picture.
    bool ApplyPicture(const QByteArray &word, bool hasNumber, int number)
    {
        if (word == "pict" && m_state.GroupStart) {
            // The one a word processor writes for readers that know no shapes repeats it.
            if (!m_state.NonShapePicture) {
                m_picture = TPicture();
                // Groups nested in the picture lie one level deeper, so their characters are not
                // mixed into the picture's data.
                m_picture.Depth = m_stack.size();
            }
            // Keeps the picture's characters out of the text; Read collects the hexadecimal digits
            // by the group's depth instead.
            m_state.Skip = true;
            return true;
        }
        // Set in the group's state, so the \pict group nested inside inherits it and starts no
        // picture.
        if (word == "nonshppict")
            m_state.NonShapePicture = true;
        if (m_picture.Depth != m_stack.size())
            return false;
        if (word == "pngblip" || word == "jpegblip")
            m_picture.Shown = true;
        else if (word == "picw" && hasNumber)
            m_picture.Width = number;
        else if (word == "pich" && hasNumber)
            m_picture.Height = number;
        else if (word == "picwgoal" && hasNumber)
            m_picture.GoalWidth = number;
        else if (word == "pichgoal" && hasNumber)
            m_picture.GoalHeight = number;
        else if (word == "picscalex" && hasNumber && number > 0)
            m_picture.ScaleX = number;
        else if (word == "picscaley" && hasNumber && number > 0)
            m_picture.ScaleY = number;
        // True even for unknown words: nothing inside a picture group may change the paragraph
        // around it.
        return true;
    }

    void Apply(const QByteArray &word, bool hasNumber, int number)
    {
        // Comes before the test of Skip, so a picture inside a skipped group, such as one opened
        // by \*, is still found.
        if (ApplyPicture(word, hasNumber, number))
            return;
        if (m_state.GroupStart && SkippedDestinations().contains(word)) {
            m_state.Skip = true;
            return;
        }
        if (m_state.Skip)
            return;
        // Looked up before the "brdr" prefix is tested, because names of sides such as "brdrt"
        // start with it as well.
        if (const int target = BorderTargetOf(word); target >= 0) {
            m_borderTarget = target;
        } else if (word.startsWith("brdr")) {
            SetBorder(word, hasNumber, number);
        } else if (word == "par" || word == "line") {
            EndParagraph();
        } else if (word == "cell") {
            // The paragraph has to take the current cell number before it moves on.
            EndParagraph(true);
            ++m_cell;
        } else if (word == "row") {
            EndRow();
        } else if (word == "trowd") {
            StartRowDefinition();
        } else if (word == "trleft" && hasNumber) {
            m_row.Left = number;
        } else if (word == "trgaph" && hasNumber) {
            m_row.Gap = qMax(0, number);
        } else if (word == "cellx" && hasNumber) {
            EndCellDefinition(number);
        } else if (word == "intbl") {
            m_inTable = true;
        } else if (word == "pard") {
            // Resets paragraph settings only; bold, italic and underline last until they are
            // switched off, \plain comes or the group ends.
            m_tabStops.clear();
            m_alignment = TRtfAlignment::Left;
            m_inTable = false;
        } else if (word == "ql") {
            m_alignment = TRtfAlignment::Left;
        } else if (word == "qc") {
            m_alignment = TRtfAlignment::Centre;
        } else if (word == "qr") {
            m_alignment = TRtfAlignment::Right;
        } else if (word == "qj") {
            m_alignment = TRtfAlignment::Justify;
        } else if (word == "tx" && hasNumber) {
            m_tabStops.append(number);
        } else if (word == "b") {
            // \b and \b1 switch on, \b0 switches off; italic and underline work alike.
            m_state.Format.Bold = !hasNumber || number != 0;
        } else if (word == "i") {
            m_state.Format.Italic = !hasNumber || number != 0;
        } else if (word == "ul") {
            m_state.Format.Underline = !hasNumber || number != 0;
        } else if (word == "ulnone") {
            m_state.Format.Underline = false;
        } else if (word == "plain") {
            m_state.Format = TRtfRun();
        } else if (word == "tab") {
            AddChar(u'\t');
        } else if (word == "uc" && hasNumber) {
            m_state.UnicodeSkip = qMax(0, number);
        } else if (word == "u" && hasNumber) {
            // Undoes the signed 16-bit form: -3913 becomes 61623. The skip count is set after the
            // character is added, otherwise it would swallow that character.
            AddChar(QChar(ushort(number < 0 ? number + 65536 : number)));
            m_pendingSkip = m_state.UnicodeSkip;
        } else if (word == "emdash") {
            AddChar(QChar(0x2014));
        } else if (word == "endash") {
            AddChar(QChar(0x2013));
        } else if (word == "bullet") {
            AddChar(QChar(0x2022));
        }
    }

    // Gives the index in m_borders of the side a word names, or -1 when it names none.
    static int BorderTargetOf(const QByteArray &word)
    {
        static const QHash<QByteArray, int> targets{
            {"clbrdrt", CellTop},      {"clbrdrl", CellLeft},      {"clbrdrb", CellBottom},
            {"clbrdrr", CellRight},    {"trbrdrt", RowTop},        {"trbrdrl", RowLeft},
            {"trbrdrb", RowBottom},    {"trbrdrr", RowRight},      {"trbrdrv", RowInside},
            {"trbrdrh", RowBetween},   {"brdrt", OtherBorder},     {"brdrl", OtherBorder},
            {"brdrb", OtherBorder},    {"brdrr", OtherBorder},     {"box", OtherBorder},
            {"pgbrdrt", OtherBorder},  {"pgbrdrl", OtherBorder},   {"pgbrdrb", OtherBorder},
            {"pgbrdrr", OtherBorder},  {"chbrdr", OtherBorder},    {"brdrbtw", OtherBorder},
            {"brdrbar", OtherBorder}};
        return targets.value(word, -1);
    }

    // Half a point: what a border style without a width draws.
    static constexpr int DefaultBorderWidth = 10;

    const QByteArray &m_in;
    qsizetype m_pos = 0;
    TState m_state;
    QList<TState> m_stack;
    // The runs of the paragraph being read, emptied by EndParagraph.
    QList<TRtfRun> m_runs;
    QList<int> m_tabStops;
    TRtfAlignment m_alignment = TRtfAlignment::Left;
    bool m_inTable = false;
    int m_cell = 0;
    TRtfRow m_row;
    // Indexed by TBorderTarget: the cell sides last until \cellx, the row sides until \trowd.
    std::array<TBorder, BorderTargets> m_borders{};
    int m_borderTarget = -1;
    int m_pendingSkip = 0;
    TPicture m_picture;
    TRtfDocument m_doc;
};

} // namespace

TRtfDocument TRtfDocument::FromRtf(const QByteArray &rtf)
{
    if (!rtf.trimmed().startsWith("{\\rtf")) {
        TRtfDocument document;
        if (rtf.isEmpty())
            return document;
        QString text = QString::fromUtf8(rtf);
        // Pairs are replaced first, or each "\r\n" would count as two line ends.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        // The last line end closes a line and starts no new one: "a\n" gives one paragraph, not
        // two.
        if (text.endsWith(u'\n'))
            text.chop(1);
        document.AddParagraph(text);
        return document;
    }
    return TRtfReader(rtf).Read();
}
