/*
 * Cuts the text of a print template into pieces an interpreter can act on. ReadTemplateLine walks
 * a print line once and reports free text, line ends and item lists through callbacks in the order
 * they stand; for a list it calls ReadTemplateItem, which cuts the parts, leaves the layout to
 * ReadItemLayout and returns where reading goes on. No reading state is kept between calls.
 * Malformed input raises no error: an unclosed quote, brace or list ends at a fallback point
 * instead.
 */
#include "reports/templatereader.h"

#include "framework/textroutines.h"
#include "reports/reporttext.h"

#include <QRegularExpression>

namespace {

QString NameOf(const QString &written, const TTemplateSyntax &syntax)
{
    if (syntax.NamesKeepQuotedBlanks)
        return FilterChars(written, u' ').toUpper();
    QString name = written;
    name.remove(u' ');
    return name.toUpper();
}

// Moves i past a function the part opens with, taking its name (and width).
void ReadFunction(const QString &line, int &i, const TTemplateSyntax &syntax,
                  TTemplatePart &part)
{
    for (const QString &function : syntax.Functions)
        if (line.mid(i, function.size()).compare(function, Qt::CaseInsensitive) == 0) {
            part.Function = function;
            i += int(function.size());
            return;
        }
    if (!syntax.WidthFunctions)
        return;
    static const QRegularExpression widthFunction(
        QStringLiteral("^(ZDOLLAR|ZNUMBER|STRING|PAD|ANSINUM)\\s*(\\d*)\\s*\\("));
    // The name, width and "(" have to fit in 24 characters, which are upper-cased because the
    // pattern holds capitals alone. "pad 12(" gives the function "PAD(" and the width 12 and moves
    // i by 7; without digits the width is 0.
    const QRegularExpressionMatch match = widthFunction.match(line.mid(i, 24).toUpper());
    if (!match.hasMatch())
        return;
    part.Function = match.captured(1) + u'(';
    part.Width = match.captured(2).toInt();
    i += int(match.capturedLength(0));
}

} // namespace

QStringList SplitTemplateLines(const QString &text)
{
    // CR LF stands first in the pattern so that the pair counts as one break; with CR tried before
    // it, an extra empty line would follow.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    return text.split(lineBreak);
}

int SkipTemplateBlock(const QStringList &lines, int index, bool stopAtElse, bool repeatNests)
{
    // Counts the nested blocks still open. The caller passes an index after the block's own
    // opening line, since that line would count as nested here. With stopAtElse, the lines "[IF",
    // "[ELSE", "[END", "[ELSE" return 3: the first "[ELSE" is met at depth 1, the second at depth
    // 0.
    int depth = 0;
    for (; index < lines.size(); ++index) {
        const QString form = TReportText::ComparisonForm(lines.at(index));
        if (form.startsWith(TemplateWords::If)
            || (repeatNests && form.startsWith(TemplateWords::Repeat))) {
            ++depth;
        } else if (form.startsWith(TemplateWords::End)) {
            if (depth == 0)
                return index;
            --depth;
        } else if (stopAtElse && depth == 0 && form.startsWith(TemplateWords::Else)) {
            return index;
        }
    }
    return index;
}

QString TemplateTooDeepText()
{
    return QStringLiteral("The template's [IF], [REPEATON] and [PRINTSECTION] blocks nest more "
                          "than %1 deep.")
        .arg(MaxTemplateNesting);
}

int ReadTemplateItem(const QString &line, int i, const TTemplateSyntax &syntax,
                     TTemplateItem &item)
{
    const int n = int(line.size());
    const auto atClose = [&](int at) { return at >= n || line.at(at) == u']'; };
    const auto skipBlanks = [&] {
        while (i < n && line.at(i) == u' ')
            ++i;
    };
    bool done = false;
    // The parts, joined by "+" and ended by "," before the layout.
    for (;;) {
        skipBlanks();
        if (atClose(i)) {
            done = true;
            break;
        }
        TTemplatePart part;
        if (line.mid(i, 11).compare(QLatin1String("LookupCode("), Qt::CaseInsensitive) == 0) {
            part.Kind = TTemplatePart::TKind::Lookup;
            // Just the start of the lookup is kept. Reading resumes at the next comma, which ends
            // the list, so a lookup is its last part; without a comma the line's end does the
            // same.
            part.Position = i;
            const qsizetype comma = line.indexOf(u',', i);
            i = comma < 0 ? n : int(comma);
            item.Parts << part;
        } else {
            ReadFunction(line, i, syntax, part);
            skipBlanks();
            if (i < n && line.at(i) == u'"') {
                int close = i + 1;
                while (close < n && line.at(close) != u'"'
                       && !(syntax.QuoteEndsAtBracket && line.at(close) == u']'))
                    ++close;
                part.Text = line.mid(i + 1, close - i - 1);
                i = close < n && line.at(close) == u'"' ? close + 1 : close;
                item.Parts << part;
            } else if (i < n && line.at(i) == u'{') {
                int close = i + 1;
                while (close < n && line.at(close) != u'}'
                       && !(syntax.BraceEndsAtBracket && line.at(close) == u']'))
                    ++close;
                const bool closed = close < n && line.at(close) == u'}';
                part.Kind = TTemplatePart::TKind::Braced;
                part.Text = line.mid(i, closed ? close - i + 1 : close - i);
                i = closed ? close + 1 : close;
                if (!part.Function.isEmpty()) {
                    if (syntax.FunctionIgnoredOnBrace) {
                        const qsizetype paren = line.indexOf(u')', i);
                        i = paren < 0 ? n : int(paren) + 1;
                        part.Function.clear();
                    } else if (i < n && line.at(i) == u')') {
                        ++i;
                    }
                }
                item.Parts << part;
            } else {
                int colon = i;
                while (colon < n && line.at(colon) != u':' && line.at(colon) != u']')
                    ++colon;
                // Text without a ":" before the "]" is no field: it is dropped, and the list ends
                // with the parts read so far.
                if (atClose(colon)) {
                    i = colon;
                    done = true;
                    break;
                }
                part.Kind = TTemplatePart::TKind::Field;
                part.Word = NameOf(line.mid(i, colon - i), syntax);
                i = colon + 1;
                // Tested before blanks are considered: "P:]" ends the list here, while "P: ]"
                // still becomes a part with an empty field.
                if (syntax.EmptyField == TTemplateSyntax::TEmptyField::DroppedAtEnd
                    && atClose(i)) {
                    done = true;
                    break;
                }
                int stop = i;
                while (stop < n && line.at(stop) != u'+' && line.at(stop) != u','
                       && line.at(stop) != u']'
                       && !(syntax.FieldEndsAtParen && line.at(stop) == u')'))
                    ++stop;
                const QString written = line.mid(i, stop - i);
                i = stop;
                if (syntax.EmptyField == TTemplateSyntax::TEmptyField::DroppedBlank
                    && written.trimmed().isEmpty() && atClose(stop)) {
                    done = true;
                    break;
                }
                part.Field = NameOf(written, syntax);
                item.Parts << part;
            }
        }
        // Passes what is left of the part, such as the ")" of a function around quoted text, so
        // that the next part starts right after a "+".
        while (i < n && line.at(i) != u'+' && line.at(i) != u',' && line.at(i) != u']')
            ++i;
        if (atClose(i)) {
            done = true;
            break;
        }
        if (line.at(i) == u',') {
            ++i;
            break;
        }
        ++i; // "+"
    }
    // done means that no "," announced a layout; i then stands on the "]" or at the line's end.
    if (done && syntax.EarlyEndTakesBracket && i < n && line.at(i) == u']')
        ++i;
    i = ReadItemLayout(line, i, done, item);
    if (syntax.CommaAfterItemSkipped && i < n && line.at(i) == u',')
        ++i;
    return i;
}

void AppendFreeText(QString &buffer, QStringView text, qsizetype capacity)
{
    // qMin keeps first() within the text, as it requires. With a capacity of 4000 and 3990
    // characters held, a text of 25 adds its first 10.
    const qsizetype room = capacity - buffer.size();
    if (room > 0)
        buffer += text.first(qMin(room, text.size()));
}

void ReadTemplateLine(const QString &line, const TTemplateSyntax &syntax,
                      const TTemplateLineReader &reader)
{
    const int n = int(line.size());
    int textStart = 0;
    int i = 0;
    // Reports the text since the last line end or item, unless it is empty. It has to run before
    // the next callback, or the pieces would arrive out of order.
    const auto flushText = [&] {
        if (i > textStart)
            reader.Text(QStringView(line).mid(textStart, i - textStart));
    };
    while (i < n) {
        const QChar c = line.at(i);
        if (c == QChar(0) || c == u'\r' || c == u'\n')
            break;
        if (c == u';') {
            flushText();
            reader.LineEnd();
            textStart = ++i;
        } else if (c == u'[') {
            flushText();
            reader.ItemStart();
            if (i + 1 >= n || line.at(i + 1) == u']')
                return;
            TTemplateItem item;
            i = ReadTemplateItem(line, i + 1, syntax, item);
            // Free text starts again where the item reader stopped, so a ";" inside the list is
            // not taken for a line end.
            textStart = i;
            reader.Item(item);
        } else {
            ++i;
        }
    }
    flushText();
}
