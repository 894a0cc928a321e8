/*
 * Filters, splits, trims and converts text that was typed or imported. FilterChars underlies the
 * number readers: TextToFloat and the decimal branch of CustomFieldValueText cut the text down
 * with fcNumber before they parse it. The letter and digit routines share MapChars and differ in
 * the test they pass and in whether a rejected character leaves a blank. No state is kept between
 * calls. Number or date text that cannot be read gives zero or the caller's default instead of an
 * exception.
 */
#include "framework/textroutines.h"

#include "data/engine/decimal.h"
#include "data/engine/table.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"

#include <QLineEdit>

#include <charconv>

namespace {

// QChar::isDigit would also accept the digits of other scripts, which std::from_chars does not
// read.
bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool IsAsciiUpper(QChar c)
{
    return c >= u'A' && c <= u'Z';
}

bool IsAsciiLetter(QChar c)
{
    return IsAsciiUpper(c) || (c >= u'a' && c <= u'z');
}

// What the mode makes of one character outside quotes; a null character drops it.
QChar FilteredChar(QChar c, int mode)
{
    switch (mode) {
    case fcDigits:
        return IsAsciiDigit(c) ? c : QChar();
    case fcDigitsAndCapitals:
        return IsAsciiDigit(c) || IsAsciiUpper(c) ? c : QChar();
    case fcNumber:
        if (c == u'(')
            return u'-';
        return IsAsciiDigit(c) || c == u'-' || c == u'.' ? c : QChar();
    case fcLetters:
        return IsAsciiLetter(c) ? c : QChar();
    case fcJoinLines:
        return c;
    default:
        // Here the mode is itself the code of the character to drop: 58 removes each ':'. Codes 1
        // to 5 are taken by the modes above.
        return c.unicode() == mode ? QChar() : c;
    }
}

// With blankOthers each rejected character leaves one blank, so the length stays the same: keeping
// letters, "A1-B" gives "A  B", and without it "AB".
QString MapChars(const QString &text, bool (*keep)(QChar), bool blankOthers)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (keep(c))
            result += c;
        else if (blankOthers)
            result += u' ';
    }
    return result;
}

bool IsAsciiLetterOrDigit(QChar c)
{
    return IsAsciiLetter(c) || IsAsciiDigit(c);
}

} // namespace

QString FilterChars(const QString &text, int mode)
{
    if (text.isEmpty())
        return text;
    QString result;
    result.reserve(text.size());
    bool quoted = false;
    const qsizetype length = text.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar c = text.at(i);
        // The closing quote falls through to the filter. With fcDigits, a"b c"1 becomes "b c1
        // because the opening quote and the quoted part are copied and the closing quote is
        // dropped. A quote that is not closed keeps the rest of the text unfiltered.
        if (c == u'"' && mode != u'"') {
            quoted = !quoted;
            if (quoted) {
                result += c;
                continue;
            }
        } else if (quoted) {
            result += c;
            continue;
        }
        // A break followed by another break stays, and the last one before text goes: "A", two
        // breaks and "B" come out with one break between them. A break at the very end stays too,
        // as nothing follows it.
        if (mode == fcJoinLines && c == u'\r' && i + 2 < length && text.at(i + 1) == u'\n'
            && text.at(i + 2).unicode() > 13) {
            ++i;
            continue;
        }
        // The null character is the mark for "drop", so a NUL outside quotes disappears in every
        // mode.
        const QChar kept = FilteredChar(c, mode);
        if (!kept.isNull())
            result += kept;
    }
    return result;
}

void GetNextPart(const QString &text, const QString &delimiter, int &position, QString &part)
{
    const qsizetype start = qMax(position, 1) - 1;
    // indexOf finds an empty delimiter at the start itself; position would then not advance and
    // the loop in SplitText would not end.
    const qsizetype found = delimiter.isEmpty() ? -1 : text.indexOf(delimiter, start);
    if (found < 0) {
        part = text.mid(start);
        position = int(text.size()) + 1;
        return;
    }
    part = text.mid(start, found - start);
    position = int(found + delimiter.size()) + 1;
}

void SplitText(const QString &text, const QString &delimiter, QStringList &list)
{
    int position = 1;
    QString part;
    // For "a;b" position goes 1, 3, 4 and the loop stops past the size of 3. An empty text appends
    // nothing.
    while (position <= text.size()) {
        GetNextPart(text, delimiter, position, part);
        list.append(part);
    }
}

QString NameWithCode(const QString &lastName, const QString &firstName, const QString &middle,
                     const QString &code)
{
    QStringList given;
    for (const QString &part : {firstName.trimmed(), middle.trimmed()})
        if (!part.isEmpty())
            given << part;
    QString name = lastName.trimmed();
    if (!given.isEmpty())
        name += QStringLiteral(", ") + given.join(u' ');
    return name + QStringLiteral(" (") + code.trimmed() + u')';
}

QString TrimSpaces(const QString &text)
{
    // The cut at the NUL comes first, so blanks just before it count as trailing ones and are
    // removed as well.
    QString result = text;
    const qsizetype nul = result.indexOf(QChar(u'\0'));
    if (nul >= 0)
        result.truncate(nul);
    qsizetype end = result.size();
    while (end > 0 && result.at(end - 1) == u' ')
        --end;
    qsizetype begin = 0;
    while (begin < end && result.at(begin) == u' ')
        ++begin;
    return result.mid(begin, end - begin);
}

void ProperCase(QString &text)
{
    text = text.trimmed();
    if (text.isEmpty() || text != text.toLower())
        return;
    bool wordStart = true;
    for (QChar &c : text) {
        if (wordStart)
            c = c.toUpper();
        wordStart = c == u' ';
    }
}

void ProperCaseEdit(QLineEdit *edit)
{
    if (!edit)
        return;
    QString text = edit->text();
    const QString trimmed = text.trimmed();
    // The test of ProperCase is made here first, so that an edit whose text would keep its
    // capitals is not written at all, not even to trim it.
    if (trimmed.isEmpty() || trimmed != trimmed.toLower())
        return;
    ProperCase(text);
    edit->setText(text);
}

void ProperCaseEdit(QLineEdit *edit, TTable &table, const QString &fieldName)
{
    if (!edit)
        return;
    QString text = edit->text();
    const QString trimmed = text.trimmed();
    // Testing before Edit keeps the table out of edit state when there is nothing to change.
    if (trimmed.isEmpty() || trimmed != trimmed.toLower())
        return;
    ProperCase(text);
    if (table.State() != TDataSetState::Edit && table.State() != TDataSetState::Insert)
        table.Edit();
    table.FieldByName(fieldName).SetAsString(text);
}

double TextToFloat(const QString &text)
{
    const QByteArray number = FilterChars(text, fcNumber).toLatin1();
    double value = 0;
    const char *begin = number.constData();
    const char *end = begin + number.size();
    // The whole filtered text must be used up: "1.2.3" is read as 1.2 with ".3" left over and so
    // gives 0. Empty text is reported as an error and gives 0 too.
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end)
        return 0;
    return value;
}

QString CustomFieldValueText(const QString &type, int decimals, const QString &typed)
{
    if (!type.trimmed().toUpper().startsWith(u'N'))
        return typed;
    const QString text = QString(typed).remove(u' ').left(80);
    if (decimals > 0) {
        // Exact decimals: a binary double would store 2.675 as 2.67.
        const int scale = qMin(decimals, TDecimal::MaxScale);
        const std::optional<TDecimal> number = TDecimal::Parse(FilterChars(text, fcNumber), scale);
        return (number ? *number : TDecimal(0, scale)).ToString();
    }
    bool ok = false;
    // This branch does not filter, so "1,234" and "12.0" are not whole numbers and give "0", while
    // "007" gives "7".
    const qint64 whole = text.toLongLong(&ok);
    return QString::number(ok ? whole : 0);
}

QDate TextToDate(const QString &text, const QDate &defaultDate)
{
    if (text.trimmed().isEmpty())
        return defaultDate;
    try {
        return ShortTextToDate(text);
    } catch (const EConvertError &) {
        return defaultDate;
    }
}

QString LettersOnly(const QString &text)
{
    return MapChars(text, IsAsciiLetter, false);
}

QString LettersAndDigitsOnly(const QString &text)
{
    return MapChars(text, IsAsciiLetterOrDigit, false);
}

QString NonLettersToSpaces(const QString &text)
{
    return MapChars(text, IsAsciiLetter, true);
}

QString NonAlphaNumToSpaces(const QString &text)
{
    return MapChars(text, IsAsciiLetterOrDigit, true);
}

QString TextBeforeDot(const QString &text)
{
    // The first dot decides: "a.b.c" splits into "a" here and "b.c" in TextAfterDot.
    const qsizetype dot = text.indexOf(u'.');
    return dot < 0 ? text : text.left(dot);
}

QString TextAfterDot(const QString &text)
{
    const qsizetype dot = text.indexOf(u'.');
    return dot < 0 ? QString() : text.mid(dot + 1);
}

QStringList CommaList(const QString &text)
{
    QStringList items;
    const qsizetype length = text.size();
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < length && text.at(i) <= u' ')
            ++i;
    };
    skipBlanks();
    // Each round starts on a character above the blank. An unquoted item can be empty only when
    // that character is a comma, which is consumed below, so the loop advances. The text a b,,c
    // gives a, b, an empty item and c.
    while (i < length) {
        QString item;
        if (text.at(i) == u'"') {
            ++i;
            while (i < length) {
                if (text.at(i) == u'"') {
                    // A doubled quote adds one quote and the item goes on; a single one ends it.
                    // Without a closing quote the item takes the rest of the text.
                    if (i + 1 < length && text.at(i + 1) == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text.at(i++);
            }
        } else {
            while (i < length && text.at(i) > u' ' && text.at(i) != u',')
                item += text.at(i++);
        }
        items << item;
        skipBlanks();
        if (i < length && text.at(i) == u',') {
            if (i + 1 == length)
                items << QString();
            ++i;
            skipBlanks();
        }
    }
    return items;
}
