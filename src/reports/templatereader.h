#pragma once

#include "reports/itemlayout.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

// The reading below the print, claim and statement templates: the template's lines, the
// words that open and close their blocks, print lines cut into free text, line ends and
// item lists, and item lists cut into their parts. The interpreters give the parts their
// values; what their languages spell differently is a TTemplateSyntax.
namespace TemplateWords {
// Block words as the comparison form of a line starts with them.
inline const QString End = QStringLiteral("[END");
inline const QString Else = QStringLiteral("[ELSE");
inline const QString If = QStringLiteral("[IF");
inline const QString Repeat = QStringLiteral("[REPEATON");
inline const QString PrintSection = QStringLiteral("[PRINTSECTION");
inline const QString PageBreak = QStringLiteral("[PAGEBREAK");
} // namespace TemplateWords

// A template's lines, split at line breaks ("\r\n", "\n" or "\r") and nothing else.
QStringList SplitTemplateLines(const QString &text);

// Passes over the lines of a block from index: the index of the "[END" that closes it or,
// with stopAtElse, of an "[ELSE" of its own level; the number of lines when neither comes.
// "[IF" opens a nested block, and "[REPEATON" too when repeatNests.
int SkipTemplateBlock(const QStringList &lines, int index, bool stopAtElse, bool repeatNests);

// "[IF" and "[REPEATON" blocks, and sections printed from sections, nest at most this deep
// while a template runs: the interpreters run them by recursion, and a deeper template is
// refused with TemplateTooDeepText() before it can exhaust the stack.
constexpr int MaxTemplateNesting = 200;
QString TemplateTooDeepText();

// One level of that nesting while it lasts; the interpreter refuses it when TooDeep().
class TTemplateNestingLevel
{
public:
    explicit TTemplateNestingLevel(int &nesting) : m_nesting(nesting) { ++m_nesting; }
    ~TTemplateNestingLevel() { --m_nesting; }
    TTemplateNestingLevel(const TTemplateNestingLevel &) = delete;
    TTemplateNestingLevel &operator=(const TTemplateNestingLevel &) = delete;
    bool TooDeep() const { return m_nesting > MaxTemplateNesting; }

private:
    int &m_nesting;
};

// One part of an item list, as written; the interpreter gives it its value.
struct TTemplatePart
{
    enum class TKind {
        Quoted, // Text: the text between the quotes
        Lookup, // Position: where "LookupCode(" starts in the line
        Braced, // Text: the "{...}" token with its braces
        Field,  // Word ":" Field, both upper-cased and without blanks (see the syntax)
    };
    TKind Kind = TKind::Quoted;
    QString Text;
    QString Word;
    QString Field;
    QString Function; // the function the part opened with ("DAY(" ...), as the syntax lists it
    int Width = 0;    // the width a width function gave
    int Position = 0;
};

// An item list: its parts joined by "+", then where it prints.
struct TTemplateItem : TItemLayout
{
    QList<TTemplatePart> Parts;
};

// Where the template languages read an item list differently.
struct TTemplateSyntax
{
    // Functions a part may open with, their "(" included, tried in this order in any case.
    QStringList Functions;
    // "ZDOLLAR", "ZNUMBER", "STRING", "PAD" and "ANSINUM", a width and "(".
    bool WidthFunctions = false;
    // A quoted text without its closing quote ends at the item's "]" (else at the line's end).
    bool QuoteEndsAtBracket = true;
    // A braced token without its "}" ends at the item's "]" (else at the line's end).
    bool BraceEndsAtBracket = false;
    // A function around a braced token is not applied, and its ")" is passed over wherever
    // it stands (else the function applies and only a ")" right after the "}" is passed).
    bool FunctionIgnoredOnBrace = false;
    // A field name ends at ")" as well as at "+", "," and "]".
    bool FieldEndsAtParen = false;
    // Blanks between double quotes stay in a word or field name (else every blank goes).
    bool NamesKeepQuotedBlanks = false;
    // A field part without a field name.
    enum class TEmptyField {
        Kept,          // becomes a part all the same
        DroppedAtEnd,  // ends the list when "]" or the line's end follows the ":" at once
        DroppedBlank,  // ends the list when only blanks stand before "]" or the line's end
    } EmptyField = TEmptyField::Kept;
    // Whether a list that ends before its layout takes its "]" (else reading goes on at it).
    bool EarlyEndTakesBracket = true;
    // Whether a "," right after the item is passed over.
    bool CommaAfterItemSkipped = false;
};

// Reads the item list at i (after its "["), its layout included; the position after it.
int ReadTemplateItem(const QString &line, int i, const TTemplateSyntax &syntax,
                     TTemplateItem &item);

// What a print line holds, in its order.
struct TTemplateLineReader
{
    // A run of free text.
    std::function<void(QStringView text)> Text;
    // A ";": the output line ends.
    std::function<void()> LineEnd;
    // A "[" of an item list, before its list is read.
    std::function<void()> ItemStart;
    // The item list read.
    std::function<void(const TTemplateItem &item)> Item;
};

// Adds text to a line's free text until it holds capacity characters; the rest is dropped.
void AppendFreeText(QString &buffer, QStringView text, qsizetype capacity);

// Reads a print line up to a NUL or line break; an empty "[]" or a "[" that ends the line
// ends it (after ItemStart).
void ReadTemplateLine(const QString &line, const TTemplateSyntax &syntax,
                      const TTemplateLineReader &reader);
