/*
 * Turns the text of a print template into page items measured in pixels, and writes edits back
 * into the same lines. Load hands the text to Read, which splits it and sets fonts, kind, margins
 * and sections in that order, since ParseLine needs the first three to build an item. An item is
 * tied to its source by line number and span, and these hold just until the lines are next
 * changed. Save therefore rewrites changed lines first, inserts new items and fonts after that,
 * and finishes by reading its own result again, which rebuilds Items. The two functions at the end
 * move the text between the report table and the caller.
 */
#include "reports/templatedesign.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "framework/textroutines.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Left without a closing bracket so that it matches as a prefix: "[END]" as well as "[ENDVITALS]".
const QLatin1String kEnd("[END");

// Marker is a prefix in the form DesignKey gives, so it must be upper case without blanks.
// DefaultSection has to be one of Sections, or Save would put new items into the first section
// instead.
struct TKindSections
{
    const char *Marker;
    TTemplateKind Kind;
    QStringList Sections;
    const char *DefaultSection;
};

const QList<TKindSections> &KindTable()
{
    // Order matters: Read takes the first entry whose marker occurs in the text and falls back to
    // the last one, whose marker is empty. The section names are compared with the text through
    // DesignKey, so their spelling is part of the file format. Being static, the table also
    // outlives the pointer Read keeps into it.
    static const QList<TKindSections> table = {
        {"[SERVICEDETAIL", TTemplateKind::ClaimForm,
         {"Insurance Form", "Patient Information", "Service Detail", "Claim Total"},
         "Insurance Form"},
        {"[VITALS", TTemplateKind::EncounterPrint,
         {"First Page Title", "Attending Provider", "Cheif Complaint", "Vitals", "Vision",
          "Hearing", "Signature"},
         "First Page Title"},
        {"[FORMDETAIL", TTemplateKind::CustomForm, {"Form Heading", "Form Detail"}, "Form Detail"},
        {"", TTemplateKind::Statement,
         {"First Page Title", "Page Title", "Client Headings", "Client Name", "Headings",
          "Balance", "Bill Detail", "Payment Detail", "Subtotal Heading", "Bill Subtotal",
          "Patient Subtotal", "Patient Payment Totals", "Insurance Payment Totals",
          "Insurance Responsibility", "Aging Total", "Ledger Total", "Statement Total",
          "Insurance Paid", "Appointment Heading", "Appointment Detail", "Messages",
          "BillTotals", "Client Totals", "Client Summary", "Report Totals"},
         "Headings"},
    };
    return table;
}

// The "[END" marker of a section; the closing lines of conditions and repeats are not.
bool EndsSection(const QString &key)
{
    return key.startsWith(kEnd) && !key.startsWith(QLatin1String("[ENDIF]"))
           && !key.startsWith(QLatin1String("[ENDREPEAT]"));
}

// Control lines stand in brackets just like items, so ParseLine would make a label of "[ELSE]".
// They are passed over here and remain in the text. The match is by prefix because a condition may
// follow the word.
bool SkippedInSection(const QString &key)
{
    static const char *const skipped[] = {"[ENDIF]", "[REPEATON", "[ENDREPEAT]", "[IF", "[ELSE"};
    for (const char *word : skipped)
        if (key.startsWith(QLatin1String(word)))
            return true;
    return false;
}

// Takes the number out of a phrase, "Font 12" giving "12". Without a digit the result is empty,
// which toInt turns into 0, and the callers take 0 as "not given".
QString Digits(const QString &text)
{
    QString digits;
    for (const QChar c : text)
        if (c.isDigit())
            digits += c;
    return digits;
}

// The value after "NAME=" on a compare-form line.
bool KeyValue(const QString &key, const char *name, double &value)
{
    // The name passed in includes the "=". On a mismatch value is left untouched, so callers can
    // try one name after another.
    if (!key.startsWith(QLatin1String(name)))
        return false;
    value = TextToFloat(key.mid(qsizetype(qstrlen(name))));
    return true;
}

QString Inches(double value)
{
    // QString::number writes a decimal point whatever the locale. A decimal comma would split the
    // value in two, as commas separate the fields of an item.
    return QString::number(value, 'f', 3);
}

QString AlignWord(TDesignAlign align)
{
    switch (align) {
    case TDesignAlign::Center:
        return QStringLiteral("CENTER");
    case TDesignAlign::Right:
        return QStringLiteral("RIGHT");
    case TDesignAlign::Left:
        break;
    }
    return QStringLiteral("LEFT");
}

QString StyleWord(int style)
{
    const bool bold = style & DesignBold;
    const bool italic = style & DesignItalic;
    if (bold && italic)
        return QStringLiteral("Bold Italic");
    if (bold)
        return QStringLiteral("Bold");
    if (italic)
        return QStringLiteral("Italic");
    return QStringLiteral("Normal");
}

// The fields of an item's bracket, read from the text after the "[".
struct TItemFields
{
    QString Text;
    QStringList Fields;
    int End = 0; // just past the closing "]" (or the end of the text)
};

// Reads in two stages: first the text up to a comma or "]" outside quotes, then the fields between
// commas. A leading {...} group is taken whole, so its commas belong to the text. From "Due,
// net",1.5,0,2,LEFT,Font 3] come the text "Due, net" with its quotes and the five fields 1.5, 0,
// 2, LEFT and Font 3.
TItemFields ReadItem(const QString &line, int start)
{
    TItemFields item;
    int i = start;
    const int size = int(line.size());
    while (i < size && line.at(i) == u' ')
        ++i;
    if (i < size && line.at(i) == u'{') {
        const int close = int(line.indexOf(u'}', i));
        // A brace that is not closed takes the rest of the line as text.
        const int stop = close < 0 ? size : close + 1;
        item.Text = line.mid(i, stop - i);
        i = stop;
    }
    bool quoted = false;
    for (; i < size; ++i) {
        const QChar c = line.at(i);
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && (c == u',' || c == u']'))
            break;
        item.Text += c;
    }
    QString field;
    bool inFields = i < size && line.at(i) == u',';
    if (inFields)
        ++i;
    for (; i < size && inFields; ++i) {
        const QChar c = line.at(i);
        if (c == u']')
            break;
        if (c == u',') {
            item.Fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // No comma follows the last field, so the loop has not stored it yet.
    if (inFields)
        item.Fields << field;
    if (i < size && line.at(i) == u']')
        ++i;
    item.End = i;
    item.Text = item.Text.trimmed();
    return item;
}

// Items may leave out trailing fields; a missing one reads as empty instead of running past the
// list.
QString FieldAt(const QStringList &fields, int index)
{
    return index < fields.size() ? fields.at(index) : QString();
}

} // namespace

QString DesignPicturePath(const QString &name)
{
    if (name.isEmpty())
        return {};
    // The two parts are joined as they are, so a separator has to come from one of them.
    if (QFileInfo::exists(ProgramFolder + name))
        return ProgramFolder + name;
    if (QFileInfo::exists(name))
        return name;
    return {};
}

QString DesignKey(const QString &line)
{
    // Only the space character is dropped; a tab stays in the key. "[End Form Detail]" becomes
    // "[ENDFORMDETAIL]".
    QString key = line;
    key.remove(u' ');
    return key.toUpper();
}

// Number is left out on purpose: FontNumberFor uses this to find an existing number for a look.
bool TDesignFont::SameLook(const TDesignFont &other) const
{
    return Name.compare(other.Name, Qt::CaseInsensitive) == 0 && Size == other.Size
           && Style == other.Style && Color == other.Color;
}

int TTemplateDesign::ToPixels(double inches) const
{
    return int(std::lround(inches * m_ppi));
}

double TTemplateDesign::ToInches(int pixels) const
{
    return double(pixels) / m_ppi;
}

double TTemplateDesign::ToInches(int pixels, const TReadInches &read) const
{
    return pixels == read.Pixels ? read.Inches : ToInches(pixels);
}

QString TTemplateDesign::Text() const
{
    return m_lines.join(m_lineBreak);
}

// The key must already be in DesignKey form and is matched as a prefix, so "[FONTS" finds
// "[Fonts]". The first match from the top wins; -1 means none.
int TTemplateDesign::FindLine(const QString &key) const
{
    for (int i = 0; i < m_lines.size(); ++i)
        if (DesignKey(m_lines.at(i)).startsWith(key))
            return i;
    return -1;
}

void TTemplateDesign::Load(const QString &text)
{
    // FontOf searches the added fonts too, so those left from an earlier template would lend their
    // look to the items of this one.
    m_addedFonts.clear();
    Read(text);
}

void TTemplateDesign::Read(const QString &text)
{
    // The break found here is used again by Text, so the saved file keeps its style. A text with
    // no break at all gets "\r\n".
    m_lineBreak = text.contains(QLatin1String("\r\n")) || !text.contains(u'\n')
                      ? QStringLiteral("\r\n") : QStringLiteral("\n");
    m_lines = text.isEmpty() ? QStringList() : text.split(m_lineBreak);
    Items.clear();
    m_sections.clear();
    m_sectionNames.clear();
    m_touchedLines.clear();
    // Page size and margins are reset because the text may name none, and values of the previous
    // read would otherwise remain.
    m_pageWidth = ToPixels(8.5);
    m_pageHeight = ToPixels(11);
    m_leftMargin = m_topMargin = 0;

    SetFonts();
    const TKindSections *kind = &KindTable().constLast();
    for (const TKindSections &entry : KindTable())
        if (*entry.Marker && FindSection(QLatin1String(entry.Marker))) {
            kind = &entry;
            break;
        }
    m_kind = kind->Kind;
    m_defaultSection = QLatin1String(kind->DefaultSection);
    SetMargins();
    // Has to follow SetMargins, as the flow of lines begins at the top margin.
    m_linePos = m_topMargin;
    // About a sixth of an inch: 0.1667 * 96 gives 16 pixels.
    m_lineHeight = int(std::lround(m_ppi * 0.1667));
    if (m_kind == TTemplateKind::CustomForm)
        SetLabelOptions();
    // Sections are laid out in table order, not in the order of the text. The flow position runs
    // on from one to the next, so an item without its own y depends on the sections handled before
    // it.
    for (const QString &name : kind->Sections)
        FormatSection(name);
}

void TTemplateDesign::SetFonts()
{
    m_fonts.clear();
    m_highestFont = 0;
    int line = FindLine(QStringLiteral("[FONTS"));
    if (line < 0)
        return;
    for (++line; line < m_lines.size(); ++line) {
        const QString text = m_lines.at(line).trimmed();
        // A blank line closes the font list as well as an "[END" line does.
        if (text.isEmpty() || DesignKey(text).startsWith(kEnd))
            break;
        const qsizetype equals = text.indexOf(u'=');
        if (equals < 0)
            continue;
        const QStringList parts = text.mid(equals + 1).split(u',');
        TDesignFont font;
        // An entry such as "Font 3 = Arial, 10, Bold, Black" gives number 3 from the part before
        // the "=", then name, size, style and colour by position. Missing parts come back empty
        // from value().
        font.Number = Digits(text.left(equals)).toInt();
        font.Name = parts.value(0).trimmed().toUpper().left(80);
        font.Size = Digits(parts.value(1)).toInt();
        // Number 0 stands for "no font named" in an item, so an entry without a number or a size
        // is not usable.
        if (font.Number == 0 || font.Size == 0)
            continue;
        // Read as the print run reads it, so "Bold Italic" written here comes back whole.
        const QString style = DesignKey(parts.value(2));
        font.Style = (style.contains(QLatin1String("BOLD")) ? DesignBold : 0)
                     | (style.contains(QLatin1String("ITALIC")) ? DesignItalic : 0)
                     | (style.contains(QLatin1String("UNDERLINE")) ? DesignUnderline : 0);
        const QString color = parts.value(3).trimmed();
        font.Color = color.isEmpty() ? clBlack : ColorNameToValue(color);
        m_fonts << font;
        // Fonts added later are numbered upwards from here, which keeps them clear of the numbers
        // in the table.
        m_highestFont = std::max(m_highestFont, font.Number);
    }
}

void TTemplateDesign::SetMargins()
{
    int line = FindLine(QStringLiteral("[MARGIN"));
    if (line < 0)
        return;
    for (++line; line < m_lines.size(); ++line) {
        const QString key = DesignKey(m_lines.at(line));
        if (key.startsWith(kEnd))
            break;
        double value = 0;
        if (KeyValue(key, "TOP=", value))
            m_topMargin = ToPixels(value);
        else if (KeyValue(key, "LEFT=", value))
            m_leftMargin = ToPixels(value);
    }
}

void TTemplateDesign::SetLabelOptions()
{
    int line = FindLine(QStringLiteral("[LABELSHEET"));
    if (line < 0)
        return;
    for (++line; line < m_lines.size(); ++line) {
        const QString key = DesignKey(m_lines.at(line));
        if (key.startsWith(kEnd))
            break;
        double value = 0;
        if (KeyValue(key, "WIDTH=", value))
            m_pageWidth = ToPixels(value);
        else if (KeyValue(key, "HEIGHT=", value))
            m_pageHeight = ToPixels(value);
    }
}

// Records the section's bounds and parses its lines. EndLine is the index of the closing line, or
// the line count if there is none; either way it is a valid place for Save to insert at.
void TTemplateDesign::FormatSection(const QString &name)
{
    m_sectionNames << name;
    const QString key = u'[' + DesignKey(name);
    const int start = FindLine(key);
    TDesignSection section;
    section.Name = name;
    if (start < 0) {
        // A text that ends in a line break keeps ending in one.
        int at = int(m_lines.size());
        if (at > 0 && m_lines.constLast().isEmpty())
            --at;
        m_lines.insert(at, u'[' + name.toUpper() + u']');
        m_lines.insert(at + 1, QStringLiteral("[END ") + name.toUpper() + u']');
        // An empty section: both bounds point at its closing line. With five lines of which the
        // last is blank, the heading goes to 4, the closing line to 5, and both bounds are 5.
        section.FirstLine = section.EndLine = at + 1;
        m_sections << section;
        return;
    }
    section.FirstLine = start + 1;
    int line = start + 1;
    for (; line < m_lines.size(); ++line) {
        const QString lineKey = DesignKey(m_lines.at(line));
        // The first end marker closes the section whatever name it carries.
        if (EndsSection(lineKey))
            break;
        if (!SkippedInSection(lineKey))
            ParseLine(m_lines.at(line), line, name);
    }
    section.EndLine = line;
    m_sections << section;
}

TDesignFont TTemplateDesign::FontOf(int number) const
{
    for (const TDesignFont &font : m_fonts)
        if (font.Number == number)
            return font;
    for (const TDesignFont &font : m_addedFonts)
        if (font.Number == number)
            return font;
    // The copy takes the number asked for, so the item still shows which font its text named.
    TDesignFont first = m_fonts.isEmpty() ? TDesignFont() : m_fonts.constFirst();
    first.Number = number;
    return first;
}

// Walks the line from bracket to bracket, adding an item for what it recognises. m_linePos and
// m_lineHeight carry over from the previous line, so lines must be parsed in order. A line
// starting with "*" yields no items and its semicolons do not move the flow.
void TTemplateDesign::ParseLine(const QString &line, int number, const QString &section)
{
    if (line.startsWith(u'*'))
        return;
    const int defaultHeight = int(std::lround(m_ppi * 0.1667));
    const int size = int(line.size());
    int i = 0;
    while (i < size) {
        const QChar c = line.at(i);
        // A text split at "\r\n" can still hold a lone break within a line; nothing behind it is
        // read.
        if (c == u'\r' || c == u'\n')
            break;
        // A semicolon outside an item ends a printed line. It moves down by the tallest label
        // since the last one: an 18 point label at 96 pixels per inch is 24 high, so the step is
        // 24 and the next starts again from 16.
        if (c == u';') {
            m_linePos += m_lineHeight;
            m_lineHeight = defaultHeight;
            ++i;
            continue;
        }
        if (c != u'[') {
            ++i;
            continue;
        }
        const TItemFields fields = ReadItem(line, i + 1);
        const int spanStart = i;
        // Moved on before the cases below can skip the item, so that the loop does not meet the
        // same bracket again.
        i = fields.End;

        double x = TextToFloat(FieldAt(fields.Fields, 0));
        double y = TextToFloat(FieldAt(fields.Fields, 1));
        double width = TextToFloat(FieldAt(fields.Fields, 2));
        const QString alignWord = FieldAt(fields.Fields, 3).trimmed().toUpper();
        const int fontNumber = Digits(FieldAt(fields.Fields, 4)).toInt();
        const QString key = DesignKey(fields.Text);

        TDesignItem item;
        // An item line follows its section's heading, so its index is at least 1. That leaves Tag
        // 0 free to mean "not in the text".
        item.Tag = number;
        item.Hint = section;
        item.SpanStart = spanStart;
        item.SpanLength = i - spanStart;
        item.FontNumber = fontNumber;
        item.Font = item.ReadFont = FontOf(fontNumber);

        if (key.startsWith(QLatin1String("{IMAGE"))) {
            // The file keeps its spelling; the numbers are read without blanks.
            QString inner = fields.Text.mid(1);
            inner.chop(inner.endsWith(u'}') ? 1 : 0);
            const QStringList raw = inner.split(u',');
            // Both lists are split at the same commas, so their positions agree: in
            // {Image,logo.bmp,1,2,1.5} entry 1 is the file and entries 2 to 4 are x, y and width.
            // These replace the values read from fields behind the brace.
            const QStringList token = DesignKey(inner).split(u',');
            item.Kind = TDesignItemKind::Image;
            item.ImageFile = raw.value(1).trimmed();
            x = TextToFloat(token.value(2));
            y = TextToFloat(token.value(3));
            width = TextToFloat(token.value(4));
            item.ImagePath = DesignPicturePath(item.ImageFile);
            // A picture that is not found gives no item and leaves the flow position alone.
            if (item.ImagePath.isEmpty())
                continue;
            const QSize picture = QImageReader(item.ImagePath).size();
            item.Width = ToPixels(width);
            // The height follows the picture's own proportions: 200 by 100 at a width of 1.5
            // inches becomes 144 by 72 pixels. If the reader cannot tell the size, the item is
            // square.
            item.Height = picture.width() > 0
                              ? int(std::lround(double(item.Width) * picture.height() / picture.width()))
                              : item.Width;
        } else if (key.startsWith(QLatin1String("{BOX"))) {
            QString inner = fields.Text.mid(1);
            inner.chop(inner.endsWith(u'}') ? 1 : 0);
            const QStringList token = DesignKey(inner).split(u',');
            item.Kind = TDesignItemKind::Shape;
            x = TextToFloat(token.value(1));
            y = TextToFloat(token.value(2));
            width = TextToFloat(token.value(3));
            const int pen = int(TextToFloat(token.value(5)));
            item.PenWidth = std::abs(pen);
            // The sign of the pen carries the dash: -2 is a dashed pen of width 2. ItemText puts
            // the sign back.
            item.Dashed = pen < 0;
            item.PrintColor = ColorNameToValue(token.value(6));
            item.PenColor = ColorNameToValue(token.value(7));
            // A box of no width or height is a plain line and still needs a pixel to be seen.
            // ItemText writes sizes of up to one pixel as 0 again, so the round trip holds.
            item.Width = std::max(1, ToPixels(width));
            item.ReadHeight = Measure(TextToFloat(token.value(4)));
            item.Height = std::max(1, item.ReadHeight.Pixels);
        } else if (key.isEmpty()) {
            continue;
        } else {
            item.Kind = TDesignItemKind::Label;
            const QString text = fields.Text;
            // Exactly two quotes, one at each end, make fixed text. Quotes within the text make it
            // a data label.
            const bool quotedText = text.size() > 2 && text.startsWith(u'"') && text.endsWith(u'"')
                                    && text.count(u'"') == 2;
            // On this kind the section decides, not the quotes: labels of the first section are
            // fixed text, those elsewhere are data.
            if (m_kind == TTemplateKind::ClaimForm) {
                if (section == u"Insurance Form")
                    SetLabelCaption(item, QString(text).remove(u'"'), false);
                else
                    SetLabelCaption(item, u'[' + text + u']', true);
            } else if (quotedText) {
                SetLabelCaption(item, text.mid(1, text.size() - 2), false);
            } else {
                // A data caption carries its brackets, as in [CLIENT:CITY]; ItemText drops the
                // closing one before adding the position.
                SetLabelCaption(item, u'[' + text + u']', true);
            }
            item.Alignment = alignWord == u"CENTER" ? TDesignAlign::Center
                             : alignWord == u"RIGHT" ? TDesignAlign::Right
                                                      : TDesignAlign::Left;
            item.Width = ToPixels(width);
            item.Height = int(std::lround(double(item.Font.Size) * m_ppi / 72));
        }

        item.ReadX = Measure(x);
        item.ReadY = Measure(y);
        item.ReadWidth = Measure(width);
        // A given y also moves the flow, so later items without one share that height. With a top
        // margin of 48, y = 2 at 96 pixels per inch sets 240, and a label with y 0 behind it
        // stands at 240 too.
        if (y > 0)
            m_linePos = m_topMargin + ToPixels(y);
        if (item.Kind == TDesignItemKind::Label && item.Height > m_lineHeight)
            m_lineHeight = item.Height;
        item.Left = m_leftMargin + ToPixels(x);
        item.DefaultTop = !(y > 0);
        item.Top = item.DefaultTop ? m_linePos : m_topMargin + ToPixels(y);
        Items << item;
    }
}

// The two-character captions "\-" and "\=" become a run of 200 of the second character, which
// looks like a rule on the page. ItemText recovers the short form from the first character of the
// run.
void TTemplateDesign::SetLabelCaption(TDesignItem &item, const QString &caption, bool data)
{
    item.IsData = data;
    item.IsLine = !data && (caption == u"\\-" || caption == u"\\=");
    item.Caption = item.IsLine ? QString(200, caption.at(1)) : caption;
}

// Tag stays 0, which makes Save insert the item. The label height fits the default font of 10
// points, 13 pixels at 96 per inch.
TDesignItem TTemplateDesign::NewItem(TDesignItemKind kind, int left, int top) const
{
    TDesignItem item;
    item.Kind = kind;
    item.Hint = m_defaultSection;
    item.Left = left;
    item.Top = top;
    item.Width = m_ppi;
    item.Height = kind == TDesignItemKind::Label ? int(std::lround(10.0 * m_ppi / 72)) : m_ppi / 2;
    if (kind == TDesignItemKind::Label)
        item.Caption = QCoreApplication::translate("TFormDesigner", "Text");
    return item;
}

int TTemplateDesign::FontNumberFor(const TDesignItem &item)
{
    // A number the text named stays while the look is the one it was read with, also when
    // the table lacks it.
    if (item.FontNumber > 0 && item.Font.SameLook(item.ReadFont))
        return item.FontNumber;
    // The table comes before the added fonts, so a number already in the file is preferred to a
    // new one.
    for (const TDesignFont &font : m_fonts)
        if (font.SameLook(item.Font))
            return font.Number;
    for (const TDesignFont &font : m_addedFonts)
        if (font.SameLook(item.Font))
            return font.Number;
    TDesignFont added = item.Font;
    // With 7 as the highest number and one font already added, the next is 7 + 1 + 1 = 9.
    added.Number = m_highestFont + int(m_addedFonts.size()) + 1;
    m_addedFonts << added;
    return added.Number;
}

QString TTemplateDesign::ItemText(const TDesignItem &item)
{
    const QString x = Inches(ToInches(item.Left - m_leftMargin, item.ReadX));
    // ParseLine takes a y of 0 as "follow the flow", so an item without its own top has to be
    // written with 0.
    const QString y = item.DefaultTop ? Inches(0)
                                      : Inches(ToInches(item.Top - m_topMargin, item.ReadY));
    const QString width = Inches(ToInches(item.Width, item.ReadWidth));
    const auto size = [this](int pixels, const TReadInches &read) {
        return pixels <= 1 ? Inches(0) : Inches(ToInches(pixels, read));
    };
    switch (item.Kind) {
    case TDesignItemKind::Image:
        return QStringLiteral("[{Image,%1,%2,%3,%4}]").arg(item.ImageFile, x, y, width);
    case TDesignItemKind::Shape:
        return QStringLiteral("[{Box,%1,%2,%3,%4,%5,%6,%7}]")
            .arg(x, y, size(item.Width, item.ReadWidth), size(item.Height, item.ReadHeight),
                 QString::number(item.Dashed ? -item.PenWidth : item.PenWidth),
                 ColorValueToName(item.PrintColor), ColorValueToName(item.PenColor));
    case TDesignItemKind::Label:
        break;
    }
    // An empty label has no text; RewriteLine then takes it out of its line.
    if (item.Caption.isEmpty())
        return {};
    QString text;
    if (item.IsLine)
        text = QStringLiteral("\"\\%1\"").arg(item.Caption.at(0));
    else if (item.IsData)
        text = item.Caption.endsWith(u']') ? item.Caption.chopped(1) : item.Caption;
    else
        text = QStringLiteral("[\"") + item.Caption + u'"';
    if (item.IsLine)
        text.prepend(u'[');
    // arg() works on the literal before it is appended, so a percent sign in the caption is not
    // taken for a placeholder.
    return text + QStringLiteral(",%1,%2,%3,%4,Font %5]")
                      .arg(x, y, width, AlignWord(item.Alignment))
                      .arg(FontNumberFor(item));
}

void TTemplateDesign::Detach(TDesignItem &item)
{
    if (item.Tag > 0 && item.SpanStart >= 0) {
        // The span is blanked in place, so the other items' spans stay where they were.
        QString &line = m_lines[item.Tag];
        // The null characters also tell RewriteLine that something was taken out of this line.
        // Listing the line makes Save visit it even if no remaining item on it has changed.
        line.replace(item.SpanStart, item.SpanLength, QString(item.SpanLength, QChar(0)));
        if (!m_touchedLines.contains(item.Tag))
            m_touchedLines << item.Tag;
    }
    item.Tag = 0;
    item.SpanStart = -1;
    item.SpanLength = 0;
}

// Replaces the text of one line without adding or removing lines, so the line numbers held by
// other items and sections stay right. Spans must still be those of the last read.
void TTemplateDesign::RewriteLine(int line, const QList<int> &changed)
{
    const QString old = m_lines.at(line);
    QList<int> onLine;
    for (int i = 0; i < Items.size(); ++i)
        if (Items.at(i).Tag == line && Items.at(i).SpanStart >= 0)
            onLine << i;
    // Items may stand in another order than their text, and the copying below has to run from left
    // to right.
    std::sort(onLine.begin(), onLine.end(), [this](int a, int b) {
        return Items.at(a).SpanStart < Items.at(b).SpanStart;
    });
    const QString trimmed = QString(old).remove(QChar(0)).trimmed();
    const QString semicolon = trimmed.endsWith(u';') ? QStringLiteral(";") : QString();
    const bool detached = old.contains(QChar(0));
    // A line with one item and nothing taken out is written anew: blanks, item text and a closing
    // semicolon if it had one.
    if (onLine.size() == 1 && !detached) {
        const QString text = ItemText(Items.at(onLine.first()));
        if (text.isEmpty()) {
            m_lines[line] = semicolon;
            return;
        }
        const int blanks = int(old.size() - old.trimmed().size());
        m_lines[line] = QString(blanks, u' ') + text + semicolon;
        return;
    }
    // Several items shared the line: each span is replaced by its item's text, and what
    // stands between them stays.
    QString result;
    int at = 0;
    for (int index : onLine) {
        const TDesignItem &item = Items.at(index);
        result += old.mid(at, item.SpanStart - at);
        // Unchanged neighbours are copied as they were, which keeps their spelling and number
        // format.
        result += changed.contains(index) ? ItemText(item) : old.mid(item.SpanStart, item.SpanLength);
        at = item.SpanStart + item.SpanLength;
    }
    result += old.mid(at);
    result.remove(QChar(0));
    // With no item left the line becomes blank but is kept, as removing it would shift the lines
    // below. If items remain but give no text, just the semicolon survives and the flow still
    // advances.
    if (onLine.isEmpty() || QString(result).remove(u';').trimmed().isEmpty())
        result = onLine.isEmpty() ? QString() : semicolon;
    m_lines[line] = result;
}

// Items is rebuilt before this returns, so references and indexes a caller holds into it are stale
// afterwards; trackedTag is the way to find an item again.
QString TTemplateDesign::Save(int trackItem, int *trackedTag)
{
    // Changed items of the text.
    QList<int> lines = m_touchedLines;
    QList<int> changed;
    for (int i = 0; i < Items.size(); ++i) {
        const TDesignItem &item = Items.at(i);
        if (item.Tag > 0 && item.IsChanged) {
            changed << i;
            if (!lines.contains(item.Tag))
                lines << item.Tag;
        }
    }
    // Done ahead of the inserts, while Tag and spans still match the lines.
    for (int line : lines)
        RewriteLine(line, changed);

    // New items, each before the end of its section.
    for (TDesignItem &item : Items) {
        if (item.Tag > 0 || m_sections.isEmpty())
            continue;
        auto section = std::find_if(m_sections.begin(), m_sections.end(), [&item](const TDesignSection &s) {
            return s.Name.compare(item.Hint, Qt::CaseInsensitive) == 0;
        });
        // A section name this kind does not have sends the item to the first section.
        if (section == m_sections.end()) {
            section = m_sections.begin();
            item.Hint = section->Name;
        }
        const int at = section->EndLine;
        m_lines.insert(at, QString());
        for (TDesignSection &s : m_sections) {
            if (s.FirstLine >= at)
                ++s.FirstLine;
            if (s.EndLine >= at)
                ++s.EndLine;
        }
        for (TDesignItem &other : Items)
            if (other.Tag >= at)
                ++other.Tag;
        item.Tag = at;
        m_lines[at] = ItemText(item);
    }

    // Fonts the items brought along, before the line that closes the font list.
    int fontEnd = -1;
    for (int i = 1; i < m_lines.size(); ++i)
        if (DesignKey(m_lines.at(i)).startsWith(QLatin1String("[ENDFONT"))) {
            fontEnd = i;
            break;
        }
    if (fontEnd > 0 && !m_addedFonts.isEmpty()) {
        const int count = int(m_addedFonts.size());
        for (int n = 0; n < count; ++n) {
            const TDesignFont &font = m_addedFonts.at(n);
            m_lines.insert(fontEnd + n, QStringLiteral("Font %1 = %2, %3, %4, %5")
                                            .arg(font.Number).arg(font.Name).arg(font.Size)
                                            .arg(StyleWord(font.Style), ColorValueToName(font.Color)));
        }
        // Keeps the tags right for trackedTag below. Section bounds need no such shift, as Read
        // sets them again.
        for (TDesignItem &item : Items)
            if (item.Tag >= fontEnd)
                item.Tag += count;
    }
    // Taken before Read, which clears Items; an index outside the list gives 0.
    if (trackedTag)
        *trackedTag = trackItem >= 0 && trackItem < Items.size() ? Items.at(trackItem).Tag : 0;

    const QString text = Text();
    m_addedFonts.clear();
    Read(text);
    return text;
}

// Splits at the first colon: "[Client:City]" gives the file "Client" as spelled and the field
// "CITY". A colon at either end counts as plain text.
void TTemplateDesign::SplitDataCaption(const QString &caption, QString &file, QString &field)
{
    file.clear();
    field.clear();
    QString text = caption;
    text.remove(u'[').remove(u']');
    const qsizetype colon = text.indexOf(u':');
    if (colon <= 0 || colon >= text.size() - 1)
        return;
    const QString name = text.mid(colon + 1).trimmed().toUpper();
    if (name.size() > 10)
        return;
    file = text.left(colon);
    field = name;
}

// Uses the same conversion as ItemText, so a dialog shows the figures that would be written. A
// label has no height reading; its height comes from its pixels, 13 at 96 per inch showing as
// 0.135.
TDesignPlacement TTemplateDesign::PlacementOf(const TDesignItem &item) const
{
    TDesignPlacement placement;
    placement.Left = Inches(ToInches(item.Left - m_leftMargin, item.ReadX));
    if (!item.DefaultTop)
        placement.Top = Inches(ToInches(item.Top - m_topMargin, item.ReadY));
    placement.Width = Inches(ToInches(item.Width, item.ReadWidth));
    placement.Height = Inches(ToInches(item.Height, item.ReadHeight));
    placement.Section = item.Hint;
    return placement;
}

void TTemplateDesign::ApplyPlacement(const TDesignPlacement &placement, TDesignItem &item,
                                     bool withHeight)
{
    // The values typed are the values written, as long as nothing moves the item again.
    item.ReadX = Measure(TextToFloat(placement.Left));
    item.Left = item.ReadX.Pixels + m_leftMargin;
    const double top = TextToFloat(placement.Top);
    // Empty or 0 puts the item back into the flow. Its Top keeps the old pixels until the text is
    // read again.
    if (placement.Top.trimmed().isEmpty() || top == 0) {
        item.DefaultTop = true;
    } else {
        item.ReadY = Measure(top);
        item.Top = item.ReadY.Pixels + m_topMargin;
        item.DefaultTop = false;
    }
    item.ReadWidth = Measure(TextToFloat(placement.Width));
    item.Width = item.ReadWidth.Pixels;
    if (withHeight) {
        item.ReadHeight = Measure(TextToFloat(placement.Height));
        item.Height = std::max(1, item.ReadHeight.Pixels);
    }
    // Has to come before Hint is replaced, since the old section is what is compared. Detach
    // resets Tag to 0, and Save then inserts the item into the new section.
    if (placement.Section.compare(item.Hint, Qt::CaseInsensitive) != 0 && item.Tag > 0)
        Detach(item);
    item.Hint = placement.Section;
    item.IsChanged = true;
}

// Opens the table if needed and leaves it open, positioned on the record found. When there is
// none, text is not touched.
bool ReadDefinitionText(const QString &code, QString &text)
{
    TTable &header = *FileForm->ReportHeader;
    if (!header.Active())
        header.Open();
    if (!header.Locate(QStringLiteral("CODE"), {code}))
        return false;
    text = header.FieldByName(QStringLiteral("FORMDATA")).AsString();
    return true;
}

bool StoreDefinitionText(const QString &code, const QString &text)
{
    TTable &header = *FileForm->ReportHeader;
    if (!header.Active())
        header.Open();
    // Refreshed before the search, so that Locate works on the rows as they are now and not as
    // they were when the table was opened.
    header.Refresh();
    if (!header.Locate(QStringLiteral("CODE"), {code}))
        return false;
    header.Edit();
    header.FieldByName(QStringLiteral("FORMDATA")).SetAsString(text);
    header.Post();
    return true;
}
