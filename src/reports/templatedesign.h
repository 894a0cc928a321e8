#pragma once

#include "reports/colorwords.h"

#include <QList>
#include <QString>
#include <QStringList>

// The data label's background in the designer.
constexpr TColor DataLabelColor = RgbToColor(126, 173, 217);

// Font style bits as the templates count them.
constexpr int DesignBold = 1;
constexpr int DesignItalic = 2;
constexpr int DesignUnderline = 4;

struct TDesignFont
{
    int Number = 0;
    QString Name = QStringLiteral("Arial");
    int Size = 10;
    int Style = 0;
    TColor Color = clBlack;

    // Same name (case ignored), size, style and colour.
    bool SameLook(const TDesignFont &other) const;
};

struct TDesignSection
{
    QString Name;
    int FirstLine = 0;
    int EndLine = 0;
};

enum class TTemplateKind { ClaimForm, EncounterPrint, CustomForm, Statement };
enum class TDesignItemKind { Label, Shape, Image };
enum class TDesignAlign { Left, Center, Right };

// A value of the text in inches and the whole pixels it became on the page.
struct TReadInches
{
    double Inches = 0;
    int Pixels = -1;
};

// One item of the page, in screen pixels. Tag is the template line it was read from and is
// written back to (0: not in the text yet); Hint the section it belongs to.
struct TDesignItem
{
    TDesignItemKind Kind = TDesignItemKind::Label;
    int Tag = 0;
    QString Hint;
    bool DefaultTop = false;
    bool IsChanged = false;
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;

    // Labels.
    QString Caption;
    bool IsLine = false;
    bool IsData = false;
    TDesignAlign Alignment = TDesignAlign::Left;
    TDesignFont Font;       // the look shown
    int FontNumber = 0;     // the number the text named; kept while the look is unchanged
    TDesignFont ReadFont;   // the look the item was read with

    // Boxes: the pen is dashed when Dashed, its colour the preview colour.
    int PenWidth = 1;
    bool Dashed = false;
    TColor PrintColor = clBlack;
    TColor PenColor = clBlack;

    // Pictures: the file as written and the file the picture was loaded from.
    QString ImageFile;
    QString ImagePath;

    // The position and size as the text gave them: while the item's pixels are still the
    // ones these became, they are written as they were, not rounded through the screen.
    TReadInches ReadX, ReadY, ReadWidth, ReadHeight;

    // Where the item stood in its line's text when it was read: several items may share a
    // line, and the parts of the line around them are kept as they were.
    int SpanStart = -1;
    int SpanLength = 0;
};

// The position of an item as the item dialogs show it: inches with three decimals from
// the margins, Top empty while the item follows the flow of lines.
struct TDesignPlacement
{
    QString Left;
    QString Top;
    QString Width;
    QString Height;
    QString Section;
};

// A print template laid out as a page: reads fonts, margins and sections, turns the item
// lines of the known sections into page items and writes changed and new items back as
// item lines, leaving every other line as it was.
class TTemplateDesign
{
public:
    explicit TTemplateDesign(int pixelsPerInch = 96) : m_ppi(pixelsPerInch) {}

    // Reads the template; missing sections of its kind are appended to the text.
    void Load(const QString &text);
    // Writes changed and new items and fonts into the text and returns it; the design is
    // then read again from the saved text, so further saves write into the right lines.
    // The line the tracked item (an index of Items) was written to is given back.
    QString Save(int trackItem = -1, int *trackedTag = nullptr);
    QString Text() const;

    int PixelsPerInch() const { return m_ppi; }
    int ToPixels(double inches) const;
    double ToInches(int pixels) const;
    // The value in inches and the pixels it becomes.
    TReadInches Measure(double inches) const { return {inches, ToPixels(inches)}; }
    // Pixels in inches: the value read when they are the pixels it became.
    double ToInches(int pixels, const TReadInches &read) const;

    TTemplateKind Kind() const { return m_kind; }
    QString DefaultSection() const { return m_defaultSection; }
    const QStringList &SectionNames() const { return m_sectionNames; }
    const QList<TDesignSection> &Sections() const { return m_sections; }
    const QList<TDesignFont> &Fonts() const { return m_fonts; }
    int HighestFont() const { return m_highestFont; }
    int FontsAdded() const { return int(m_addedFonts.size()); }
    const QStringList &Lines() const { return m_lines; }
    int LeftMargin() const { return m_leftMargin; }
    int TopMargin() const { return m_topMargin; }
    int PageWidth() const { return m_pageWidth; }
    int PageHeight() const { return m_pageHeight; }

    QList<TDesignItem> Items;

    // The font table entry of a number; the first entry (Arial 10 when the table is
    // empty) for a number the table lacks.
    TDesignFont FontOf(int number) const;
    // A new item of the kind at a point, in the default section.
    TDesignItem NewItem(TDesignItemKind kind, int left, int top) const;
    // Takes the item out of its template line (cut, delete, a move to another section);
    // the other items of the line stay. The item becomes new (Tag 0).
    void Detach(TDesignItem &item);
    // The item line of an item in the fixed format; adds its font to the table when the
    // table has none like it.
    QString ItemText(const TDesignItem &item);
    // Makes a label plain text, a line ("\-" or "\=") or a data field from a caption.
    static void SetLabelCaption(TDesignItem &item, const QString &caption, bool data);
    // The file word and field name of a data label's caption; both empty for plain text
    // or a field name longer than 10 characters.
    static void SplitDataCaption(const QString &caption, QString &file, QString &field);

    TDesignPlacement PlacementOf(const TDesignItem &item) const;
    // Applies a dialog's placement; a move to another section takes a label already in
    // the text out of its line, to be written into the new section at the next save.
    void ApplyPlacement(const TDesignPlacement &placement, TDesignItem &item, bool withHeight);

private:
    bool FindSection(const QString &key) const { return FindLine(key) >= 0; }
    int FindLine(const QString &key) const;
    void SetFonts();
    void SetMargins();
    void SetLabelOptions();
    void FormatSection(const QString &name);
    void ParseLine(const QString &line, int number, const QString &section);
    int FontNumberFor(const TDesignItem &item);
    void RewriteLine(int line, const QList<int> &changed);
    void Read(const QString &text);

    int m_ppi;
    QStringList m_lines;
    QString m_lineBreak = QStringLiteral("\r\n");
    QList<TDesignFont> m_fonts;
    QList<TDesignFont> m_addedFonts;
    int m_highestFont = 0;
    QList<TDesignSection> m_sections;
    QStringList m_sectionNames;
    TTemplateKind m_kind = TTemplateKind::Statement;
    QString m_defaultSection;
    int m_pageWidth = 0;
    int m_pageHeight = 0;
    int m_leftMargin = 0;
    int m_topMargin = 0;
    int m_linePos = 0;
    int m_lineHeight = 0;
    // Lines emptied by Detach whose other items still have to be written.
    QList<int> m_touchedLines;
};

// The file a picture of the template is loaded from: the program folder followed by the
// name, else the name as written; empty when neither exists.
QString DesignPicturePath(const QString &name);

// The compare form of a template line: blanks removed, upper case.
QString DesignKey(const QString &line);

// The template text (FORMDATA) of the report definition with the code; false when the
// data module's report table has no such definition.
bool ReadDefinitionText(const QString &code, QString &text);
// Stores the template text into the definition with the code; false when it is gone.
bool StoreDefinitionText(const QString &code, const QString &text);
