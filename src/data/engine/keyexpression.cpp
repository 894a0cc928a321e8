/*
 * Turns the text of a table key into a tree of nodes, one root for each part between semicolons,
 * and computes byte strings from it whose unsigned byte order is the order of the key. The
 * constructor runs the nested parser once, which fills the nodes, segments, field indexes and
 * widths; the const methods then only read them. Key encodes a record, SearchKey encodes values
 * given per segment, and RangeFor turns bounds on fields into a low and a high key. The three
 * share the same encoders, so a change to one encoding has to hold for stored keys and searches
 * alike.
 */
#include "data/engine/keyexpression.h"

#include "data/engine/decimal.h"
#include "data/engine/errors.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace {

using Int128 = __int128;

// The bytes of a qint64, which is what a numeric segment holds whatever the precision of its
// field.
constexpr int NumericWidth = 8;
constexpr int DateWidth = 8;
// VAL yields units of 1/10000, so the text "12.5" becomes 125000.
constexpr int ValScale = 4;
constexpr int StrDefaultLength = 10;
constexpr int MaxStrLength = 255;
// Keeps FormatStr within its 128 bits: the largest qint64, about 9.2e18, times 10^18 is about
// 9.2e36, below the limit of about 1.7e38.
constexpr int MaxStrDecimals = 18;
// A far lower bound than int itself has, so that a start or length read from the text can be added
// to a position without overflowing.
constexpr int MaxLiteral = 100000;
// Functions nest, and "+" chains, at most this deep: a key's text comes with a table, and a
// deeper one would exhaust the stack of the recursive reading and writing of its keys.
constexpr int MaxKeyNesting = 64;

// Writes the characters [from, from + count) of text as code points and
// returns how many there were; a surrogate pair is one character.
int WriteCharacters(const QString &text, int from, int count, char32_t *dst)
{
    // The scan starts at the beginning of the text even for a later slice: surrogate pairs take
    // two units, so the place of character number "from" is known only by counting up to it.
    const QChar *p = text.constData();
    const QChar *end = p + text.size();
    const int stop = from + count;
    int position = 0;
    while (p < end && position < stop) {
        // A surrogate without its partner stays as it is and counts as one character.
        char32_t c = p->unicode();
        ++p;
        if (QChar::isHighSurrogate(c) && p < end && p->isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), p->unicode());
            ++p;
        }
        // Characters before the slice are counted but not stored, so dst needs room for count
        // characters only.
        if (position >= from)
            dst[position - from] = c;
        ++position;
    }
    // A text that ends before the slice gives a negative difference, for example 2 - 3 for "AB"
    // from position 3, which becomes 0. The caller fills what is left with blanks.
    return qMax(0, position - from);
}

// The count must not be negative. Callers pass the width minus the characters written, and
// WriteCharacters writes no more than it was asked for.
void FillBlanks(char32_t *dst, int count)
{
    std::fill(dst, dst + count, U' ');
}

// Key bytes of characters: below U+00FF the Latin-1 byte, so the keys of
// Latin-1 texts are what they always were; past Latin-1, a 0xFF byte and the
// code point in three bytes (the first at most 0x10), so every other character
// keeps its own bytes, after Latin-1 in code point order. Character 255 stays
// above every character (0xFF 0xFF), as searches and ranges that end in it
// expect. No encoding is a prefix of another, so texts of one width still
// compare character by character.
void AppendCharacters(QByteArray &key, const char32_t *characters, int count)
{
    for (int i = 0; i < count; ++i) {
        const char32_t c = characters[i];
        // "A" gives the single byte 41, while U+0416 gives FF 00 04 16. A key can therefore be
        // longer than its count of characters.
        if (c < 0xFF) {
            key.append(char(c));
        } else if (c == 0xFF) {
            key.append(char(0xFF));
            key.append(char(0xFF));
        } else {
            key.append(char(0xFF));
            key.append(char(c >> 16));
            key.append(char(c >> 8));
            key.append(char(c));
        }
    }
}

// The result sorts as plain bytes: -1 becomes 7F FF .. FF, 0 becomes 80 00 .. 00 and 1 becomes 80
// 00 .. 01.
void EncodeNumeric(qint64 units, char *dst)
{
    // Flipping the sign bit maps two's complement order onto unsigned byte order.
    const quint64 bits = quint64(units) ^ (quint64(1) << 63);
    // The most significant byte goes first whatever the byte order of the machine, since keys are
    // compared from their first byte on.
    for (int i = 0; i < NumericWidth; ++i)
        dst[i] = char(bits >> (8 * (NumericWidth - 1 - i)));
}

void EncodeDate(const QDate &date, char *dst)
{
    // An empty date becomes eight blanks. A blank (20) is below the digit 0 (30), so empty dates
    // sort before all others and the segment keeps its width.
    if (!date.isValid()) {
        std::memset(dst, ' ', DateWidth);
        return;
    }
    int year = 0;
    int month = 0;
    int day = 0;
    date.getDate(&year, &month, &day);
    // The year has four places in the key; one outside 1 to 9999 would spill over or break the
    // order, so it is refused.
    if (year < 1 || year > 9999)
        throw EDatabaseError(
            QStringLiteral("The date %1 has no key").arg(date.toString(Qt::ISODate)));
    // Year, month and day with leading zeros, so that text order is date order: 7 March of the
    // year 812 gives "08120307".
    const int digits[] = {year / 1000, year / 100 % 10, year / 10 % 10, year % 10,
                          month / 10,  month % 10,      day / 10,       day % 10};
    for (int i = 0; i < DateWidth; ++i)
        dst[i] = char('0' + digits[i]);
}

// STR as xBase formats it: rounded half away from zero to dec decimals,
// right-justified in len, len asterisks when it does not fit.
void FormatStr(qint64 units, int scale, int len, int dec, char *dst)
{
    Int128 value = units;
    // More decimals than the value has only append zeros: 1234 at scale 2 with dec 3 becomes
    // 12340, written "12.340".
    if (dec >= scale) {
        value *= Pow10(dec - scale);
    } else {
        const Int128 divisor = Pow10(scale - dec);
        const Int128 remainder = value % divisor;
        value /= divisor;
        // The division cuts toward zero, so the remainder decides the rounding: -125 at scale 2
        // with dec 1 leaves -12 and -5, and becomes -13, "-1.3". The direction comes from units
        // because the cut value may already be 0 and have lost its sign, as with -0.5 at dec 0.
        if ((remainder < 0 ? -remainder : remainder) * 2 >= divisor)
            value += units < 0 ? -1 : 1;
    }
    // The sign is taken after rounding, so -0.04 with one decimal is written "0.0" and not "-0.0".
    const bool negative = value < 0;
    auto magnitude = static_cast<unsigned __int128>(negative ? -value : value);
    // Holds the longest result: about 37 digits with the decimals at their limit, a point and a
    // sign. The digits are filled in from the end.
    char buffer[64];
    char *p = buffer + sizeof buffer;
    int written = 0;
    // Runs until the magnitude is used up and at least one digit stands before the point: 5 with
    // dec 2 writes 5, then 0 and the point, then 0, giving "0.05". With dec 0 the count is at
    // least 1 when it is compared, so no point appears.
    do {
        *--p = char('0' + int(magnitude % 10));
        magnitude /= 10;
        ++written;
        if (written == dec)
            *--p = '.';
    } while (magnitude != 0 || written <= dec);
    if (negative)
        *--p = '-';
    const int size = int(buffer + sizeof buffer - p);
    // The asterisks fill exactly len bytes, so the key keeps its width even for a number that does
    // not fit. No terminating zero is written in either case.
    if (size > len) {
        std::memset(dst, '*', len);
        return;
    }
    std::memset(dst, ' ', len - size);
    std::memcpy(dst + len - size, p, size);
}

// VAL: the leading number of the text after blanks, 0 when there is none,
// rounded half to even to its scale. Texts past the range saturate so that
// they still sort after (or before) every other value.
qint64 ParseVal(const char *p, const char *end)
{
    while (p < end && *p == ' ')
        ++p;
    bool negative = false;
    // One sign is taken, directly before the number. "-" alone and "- 5" both give 0, since the
    // next character is no digit.
    if (p < end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    // The limit is applied to both signs, so the lowest result is the negated maximum and not the
    // lowest qint64.
    const Int128 limit = std::numeric_limits<qint64>::max();
    Int128 magnitude = 0;
    bool seenPoint = false;
    int decimals = 0;
    int roundDigit = -1;
    bool sticky = false;
    bool saturated = false;
    for (; p < end; ++p) {
        // Only the first point is skipped; a second one fails the digit test below and ends the
        // number, so "1.2.3" reads as 1.2.
        if (*p == '.' && !seenPoint) {
            seenPoint = true;
            continue;
        }
        if (*p < '0' || *p > '9')
            break;
        const int digit = *p - '0';
        // Digits after the fourth decimal no longer enter the magnitude. The first of them is kept
        // for rounding, and sticky remembers whether anything but zeros follows it.
        if (seenPoint && decimals == ValScale) {
            if (roundDigit < 0)
                roundDigit = digit;
            else if (digit != 0)
                sticky = true;
            continue;
        }
        if (seenPoint)
            ++decimals;
        // The check after each digit keeps the 128-bit magnitude from growing past ten times the
        // limit, however long the text is. Further digits are still read, but change nothing.
        if (!saturated) {
            magnitude = magnitude * 10 + digit;
            saturated = magnitude > limit;
        }
    }
    // Supplies the decimals the text lacks: "12.5" arrives as 125 with one decimal and is
    // multiplied by 10 three times, to 125000.
    for (; decimals < ValScale && !saturated; ++decimals) {
        magnitude *= 10;
        saturated = magnitude > limit;
    }
    // An exact half goes to the even neighbour: "0.00005" gives 0 and "0.00015" gives 2, while
    // "0.000051" has a digit after the 5 and gives 1.
    if (!saturated
        && (roundDigit > 5 || (roundDigit == 5 && (sticky || (magnitude & 1) != 0))))
        ++magnitude;
    // The second test catches a value that rounding has just lifted over the limit.
    if (saturated || magnitude > limit)
        magnitude = limit;
    return qint64(negative ? -magnitude : magnitude);
}

bool IsIntegerType(int typeId)
{
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// These are the kinds whose text a search on a character segment takes as it stands, without
// NormalizeFieldValue.
bool IsTextType(int typeId)
{
    return typeId == QMetaType::QString || typeId == QMetaType::QChar
           || typeId == QMetaType::QByteArray;
}

bool IsDecimal(const QVariant &value)
{
    // TDecimal is not one of the built-in types with a constant id, so the meta type itself is
    // compared.
    return value.metaType() == QMetaType::fromType<TDecimal>();
}

bool IsNumber(const QVariant &value)
{
    const int typeId = value.typeId();
    return IsIntegerType(typeId) || typeId == QMetaType::Double || typeId == QMetaType::Float
           || IsDecimal(value);
}

// A search value at the scale of a numeric segment; nullopt when it is no number.
std::optional<qint64> SearchUnits(const QVariant &value, int scale)
{
    // An empty value searches as 0 because NumericUnits gives an empty field 0 as well; the two
    // have to agree for the search to find it.
    if (!value.isValid())
        return 0;
    const int typeId = value.typeId();
    // The unsigned 64-bit types come before the general integer case: a value above the largest
    // qint64 would turn negative there and find the wrong place. Such a value has no units.
    if (typeId == QMetaType::ULongLong || typeId == QMetaType::ULong) {
        const qulonglong u = value.toULongLong();
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return TDecimal::FromInteger(qint64(u)).Rescaled(scale).Units();
    }
    if (IsIntegerType(typeId))
        return TDecimal::FromInteger(value.toLongLong()).Rescaled(scale).Units();
    if (typeId == QMetaType::Double || typeId == QMetaType::Float)
        return TDecimal::FromDouble(value.toDouble(), scale).Units();
    if (IsDecimal(value))
        return value.value<TDecimal>().Rescaled(scale).Units();
    // Blank text counts as an empty value and searches as 0. Other text must parse as a number, or
    // the search has no units to look for.
    if (typeId == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return 0;
        const std::optional<TDecimal> number = TDecimal::Parse(text, scale);
        if (number)
            return number->Units();
    }
    return std::nullopt;
}

QString ShownValue(const QVariant &value)
{
    if (IsDecimal(value))
        return value.value<TDecimal>().ToString();
    return value.toString();
}

} // namespace

// Recursive descent over the tokens of the text; builds the owner's nodes and
// segments.
class TKeyExpression::TParser
{
public:
    // The parser keeps references into its owner, so the owner's text and fields must be set
    // before it is created.
    explicit TParser(TKeyExpression &owner) : m_owner(owner), m_text(owner.m_text) {}

    void Parse()
    {
        // Loads the first token. From here on m_token is the one not yet consumed, and each
        // parsing method leaves it at the token after its own part.
        Next();
        for (;;) {
            const qsizetype start = m_token.Position;
            TSegment segment;
            segment.Root = ParseConcat();
            // The segment runs from its first token to the start of the token that ended it, so
            // blanks before a semicolon are included and then trimmed. The text serves in the
            // messages of SearchKey.
            segment.Text = m_text.mid(start, m_token.Position - start).trimmed();
            const TNode &root = m_owner.m_nodes[segment.Root];
            // The width counts characters for a text and bytes for the other types. Both are the
            // same as long as the characters are below U+00FF.
            segment.Width = root.Type == TType::Char      ? root.Width
                            : root.Type == TType::Logical ? 1
                                                          : NumericWidth;
            m_owner.m_keyWidth += segment.Width;
            m_owner.m_segments.push_back(segment);
            if (m_token.Kind == TTokenKind::End)
                break;
            if (m_token.Kind != TTokenKind::Semicolon)
                Fail(QStringLiteral("unexpected \"%1\"").arg(m_token.Text));
            // Another segment must follow a semicolon: with "A;" the next round meets the end of
            // the text and ParseTerm fails.
            Next();
        }
        // FieldNode adds an index for each mention of a field, so one used twice is in the list
        // twice until it is sorted and made unique here.
        QList<int> &indexes = m_owner.m_fieldIndexes;
        std::sort(indexes.begin(), indexes.end());
        indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
        // The shortest record Key can read: with fields 1 and 4 in the key it needs 5 values.
        m_owner.m_rowSize = indexes.isEmpty() ? 0 : indexes.last() + 1;
    }

private:
    enum class TTokenKind { Name, Number, String, Open, Close, Comma, Semicolon, Plus, End };

    struct TToken
    {
        TTokenKind Kind = TTokenKind::End;
        QString Text;
        // Where the token starts, after the blanks before it; at the end of the text it is the
        // text's length, which lets Parse cut out the last segment.
        qsizetype Position = 0;
    };

    // A function argument: an integer or string literal, or an expression.
    struct TArgument
    {
        // Stays -1 for a literal. Operand tests this before it uses the value as an index.
        int Node = -1;
        bool IsNumber = false;
        int Number = 0;
        bool IsString = false;
        QString Text;
    };

    [[noreturn]] void Fail(const QString &reason) const
    {
        throw EExpressionError(
            QStringLiteral("Invalid key expression \"%1\": %2").arg(m_text, reason));
    }

    void Next()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
        m_token = TToken();
        m_token.Position = m_pos;
        // A fresh token already has the kind End, so nothing more is set at the end of the text,
        // and calling again gives End again.
        if (m_pos >= m_text.size())
            return;
        const QChar c = m_text.at(m_pos);
        const qsizetype start = m_pos;
        if (c.isLetter() || c == u'_') {
            while (m_pos < m_text.size()
                   && (m_text.at(m_pos).isLetterOrNumber() || m_text.at(m_pos) == u'_'))
                ++m_pos;
            m_token.Kind = TTokenKind::Name;
        } else if (c.isDigit()) {
            // Numbers are runs of digits only. A sign or a decimal point is not part of one, so
            // literals are whole and not negative.
            while (m_pos < m_text.size() && m_text.at(m_pos).isDigit())
                ++m_pos;
            m_token.Kind = TTokenKind::Number;
        } else if (c == u'\'' || c == u'"') {
            // The text ends at the next quote of the same kind. The other kind may stand inside
            // it, but there is no way to escape the same one.
            const qsizetype close = m_text.indexOf(c, m_pos + 1);
            if (close < 0)
                Fail(QStringLiteral("unterminated text"));
            m_token.Kind = TTokenKind::String;
            m_token.Text = m_text.mid(m_pos + 1, close - m_pos - 1);
            m_pos = close + 1;
            return;
        } else {
            ++m_pos;
            switch (c.unicode()) {
            case u'(': m_token.Kind = TTokenKind::Open; break;
            case u')': m_token.Kind = TTokenKind::Close; break;
            case u',': m_token.Kind = TTokenKind::Comma; break;
            case u';': m_token.Kind = TTokenKind::Semicolon; break;
            case u'+': m_token.Kind = TTokenKind::Plus; break;
            default: Fail(QStringLiteral("unexpected \"%1\"").arg(c));
            }
        }
        m_token.Text = m_text.mid(start, m_pos - start);
    }

    void Expect(TTokenKind kind, const char *what)
    {
        if (m_token.Kind != kind)
            Fail(QStringLiteral("\"%1\" expected").arg(QLatin1String(what)));
        Next();
    }

    // Adds a node of the tree, its height counted.
    int Added(const TNode &node)
    {
        // A missing child counts as height 0, so a field has height 1.
        const auto height = [this](int index) { return index < 0 ? 0 : m_heights[size_t(index)]; };
        const int below = qMax(height(node.Left), height(node.Right));
        // A chain of "+" is read by a loop and leaves m_nesting unchanged, yet its tree grows by
        // one level per term, and WriteChars descends through it. A chain of 64 fields is
        // accepted; the 65th finds a height of 64 below it and fails.
        if (below >= MaxKeyNesting)
            TooDeep();
        const int index = m_owner.AddNode(node);
        m_heights.resize(size_t(index) + 1);
        m_heights[size_t(index)] = below + 1;
        return index;
    }

    [[noreturn]] void TooDeep() const
    {
        Fail(QStringLiteral("functions and \"+\" nest more than %1 deep").arg(MaxKeyNesting));
    }

    int ParseConcat()
    {
        // Function arguments come back here through ParseArguments, so the count is the depth of
        // the recursion under way. It has to be checked on the way down, before the nodes exist
        // whose height Added checks.
        if (m_nesting >= MaxKeyNesting)
            TooDeep();
        ++m_nesting;
        const int concat = ParseConcatLevel();
        --m_nesting;
        return concat;
    }

    int ParseConcatLevel()
    {
        int left = ParseTerm();
        while (m_token.Kind == TTokenKind::Plus) {
            Next();
            const int right = ParseTerm();
            // Numbers, dates and logicals have to be turned into text first, with STR, DTOS or
            // TRANSFORM.
            if (m_owner.m_nodes[left].Type != TType::Char
                || m_owner.m_nodes[right].Type != TType::Char)
                Fail(QStringLiteral("\"+\" joins character values only"));
            // The chain leans left, so A + B + C is (A + B) + C. Widths add up, and since each
            // part is padded to its width, the characters of B start at the same place in every
            // key.
            TNode node{TOp::Concat, TType::Char};
            node.Width = m_owner.m_nodes[left].Width + m_owner.m_nodes[right].Width;
            node.Left = left;
            node.Right = right;
            left = Added(node);
        }
        return left;
    }

    int ParseTerm()
    {
        // A literal is no term, so "+" cannot join a quoted text; literals stand only as whole
        // function arguments.
        if (m_token.Kind != TTokenKind::Name) {
            if (m_token.Kind == TTokenKind::End)
                Fail(QStringLiteral("a field or function is missing"));
            Fail(QStringLiteral("unexpected \"%1\"").arg(m_token.Text));
        }
        const QString name = m_token.Text;
        Next();
        // Only the parenthesis makes a name a function, so a field called LEFT can still be named
        // in a key.
        if (m_token.Kind == TTokenKind::Open) {
            Next();
            return ParseFunction(name.toUpper());
        }
        return FieldNode(name);
    }

    int FieldNode(const QString &name)
    {
        const TFieldDefs &fields = m_owner.m_fields;
        int index = -1;
        for (int i = 0; i < fields.size(); ++i) {
            if (fields.at(i).Name.compare(name, Qt::CaseInsensitive) == 0) {
                index = i;
                break;
            }
        }
        if (index < 0)
            Fail(QStringLiteral("the table has no field %1").arg(name));
        const TFieldDef &def = fields.at(index);
        TNode node{TOp::CharField, TType::Char};
        node.Field = index;
        switch (def.Kind) {
        case TFieldKind::Char:
            // A text without length would add nothing to the key, so it is refused here rather
            // than giving a segment of width 0.
            if (def.Length < 1)
                Fail(QStringLiteral("field %1 has no length").arg(name));
            node.Width = def.Length;
            break;
        case TFieldKind::Numeric:
            node.Op = TOp::NumericField;
            node.Type = TType::Numeric;
            // The decimals of the field fix the scale of its units: with two decimals 12.5 is
            // keyed as 1250, so values compare as whole numbers.
            node.Scale = def.Decimals;
            break;
        case TFieldKind::Integer:
            node.Op = TOp::IntegerField;
            node.Type = TType::Numeric;
            break;
        case TFieldKind::Date:
            node.Op = TOp::DateField;
            node.Type = TType::Date;
            node.Width = DateWidth;
            break;
        case TFieldKind::Logical:
            node.Op = TOp::LogicalField;
            node.Type = TType::Logical;
            break;
        case TFieldKind::Memo:
        case TFieldKind::Binary:
        case TFieldKind::Image:
        case TFieldKind::DateTime:
            Fail(QStringLiteral("field %1 cannot be part of a key").arg(name));
        }
        m_owner.m_fieldIndexes.append(index);
        return Added(node);
    }

    QList<TArgument> ParseArguments()
    {
        QList<TArgument> arguments;
        // The opening parenthesis is already consumed. This is the empty list, as RECNO() has it;
        // both ways out also consume the closing parenthesis.
        if (m_token.Kind == TTokenKind::Close) {
            Next();
            return arguments;
        }
        for (;;) {
            TArgument argument;
            // A number or quoted text has to be the whole argument, because only a comma or the
            // closing parenthesis may follow it.
            if (m_token.Kind == TTokenKind::Number) {
                bool ok = false;
                argument.Number = m_token.Text.toInt(&ok);
                if (!ok || argument.Number > MaxLiteral)
                    Fail(QStringLiteral("the number %1 is too large").arg(m_token.Text));
                argument.IsNumber = true;
                Next();
            } else if (m_token.Kind == TTokenKind::String) {
                argument.IsString = true;
                argument.Text = m_token.Text;
                Next();
            } else {
                argument.Node = ParseConcat();
            }
            arguments.append(argument);
            if (m_token.Kind == TTokenKind::Close) {
                Next();
                return arguments;
            }
            Expect(TTokenKind::Comma, ",");
        }
    }

    void CheckCount(const QString &function, const QList<TArgument> &arguments, int least,
                    int most) const
    {
        if (arguments.size() < least || arguments.size() > most)
            Fail(QStringLiteral("wrong number of arguments to %1").arg(function));
    }

    int Operand(const QString &function, const TArgument &argument, TType type) const
    {
        // The index test has to come first: a literal has the node -1, which must not reach the
        // node list.
        if (argument.Node < 0 || m_owner.m_nodes[argument.Node].Type != type)
            Fail(QStringLiteral("wrong kind of argument to %1").arg(function));
        return argument.Node;
    }

    int Literal(const QString &function, const TArgument &argument) const
    {
        if (!argument.IsNumber)
            Fail(QStringLiteral("%1 takes a whole number there").arg(function));
        return argument.Number;
    }

    int ParseFunction(const QString &function)
    {
        // The arguments are read before the name is looked at, so a mistake inside them is
        // reported ahead of an unknown function. Their nodes are also added before this one.
        const QList<TArgument> args = ParseArguments();
        TNode node{TOp::Upper, TType::Char};
        if (function == u"UPPER" || function == u"LOWER") {
            CheckCount(function, args, 1, 1);
            node.Op = function == u"UPPER" ? TOp::Upper : TOp::Lower;
            node.Left = Operand(function, args[0], TType::Char);
            // Case is mapped character by character, so the width stays that of the operand.
            node.Width = m_owner.m_nodes[node.Left].Width;
        } else if (function == u"SUBSTR" || function == u"LEFT") {
            // LEFT(X, n) becomes a SUBSTR from the first character, and the rest of the code knows
            // only that one operation.
            const bool left = function == u"LEFT";
            CheckCount(function, args, 2, left ? 2 : 3);
            node.Op = TOp::Substr;
            node.Left = Operand(function, args[0], TType::Char);
            const int width = m_owner.m_nodes[node.Left].Width;
            const int start = left ? 1 : Literal(function, args[1]);
            if (start < 1)
                Fail(QStringLiteral("%1 starts before the first character").arg(function));
            // The text counts from 1 and the node from 0. SUBSTR(CODE, 4) on ten characters gets
            // the start 3 and the remaining 7 characters.
            node.Start = start - 1;
            node.Width = left ? Literal(function, args[1])
                         : args.size() == 3 ? Literal(function, args[2])
                                            : width - node.Start;
            // Catches a length of 0 and, where no length is given, a start past the end of the
            // operand. With a length given, such a start is accepted and yields blanks.
            if (node.Width < 1)
                Fail(QStringLiteral("%1 yields no characters").arg(function));
        } else if (function == u"STR") {
            CheckCount(function, args, 1, 3);
            node.Op = TOp::Str;
            node.Left = Operand(function, args[0], TType::Numeric);
            node.Width = args.size() > 1 ? Literal(function, args[1]) : StrDefaultLength;
            node.Decimals = args.size() > 2 ? Literal(function, args[2]) : 0;
            // Lower limits for the decimals are not needed, as literals carry no sign.
            if (node.Width < 1 || node.Width > MaxStrLength || node.Decimals > MaxStrDecimals)
                Fail(QStringLiteral("STR length or decimals out of range"));
        } else if (function == u"DTOS") {
            CheckCount(function, args, 1, 1);
            node.Op = TOp::Dtos;
            node.Left = Operand(function, args[0], TType::Date);
            node.Width = DateWidth;
        } else if (function == u"TRANSFORM") {
            CheckCount(function, args, 2, 2);
            node.Op = TOp::Transform;
            node.Left = Operand(function, args[0], TType::Logical);
            if (!args[1].IsString || args[1].Text.compare(u"L", Qt::CaseInsensitive) != 0)
                Fail(QStringLiteral("TRANSFORM takes the picture 'L' only"));
            node.Width = 1;
        } else if (function == u"VAL") {
            CheckCount(function, args, 1, 1);
            node.Op = TOp::Val;
            node.Type = TType::Numeric;
            node.Left = Operand(function, args[0], TType::Char);
            // The scale is fixed for all records, whatever number of decimals their texts hold;
            // otherwise the units of two keys could not be compared.
            node.Scale = ValScale;
        } else if (function == u"RECNO") {
            CheckCount(function, args, 0, 0);
            node.Op = TOp::Recno;
            node.Type = TType::Numeric;
        } else {
            Fail(QStringLiteral("unknown function %1").arg(function));
        }
        return Added(node);
    }

    TKeyExpression &m_owner;
    const QString &m_text;
    qsizetype m_pos = 0;
    TToken m_token;
    int m_nesting = 0;          // of ParseConcat
    std::vector<int> m_heights; // of the nodes' trees
};

TKeyExpression::TKeyExpression(const QString &expression, const TFieldDefs &fields)
    : m_text(expression), m_fields(fields)
{
    // The text and fields are set by the initializers above, as the parser needs. If it throws,
    // the constructor does too, so no half-built expression remains.
    TParser(*this).Parse();
    // Looks at all nodes and not just the roots, so a record number inside STR or a "+" is found
    // too.
    m_usesRecno = std::any_of(m_nodes.cbegin(), m_nodes.cend(),
                              [](const TNode &node) { return node.Op == TOp::Recno; });
}

// Nodes refer to each other by index, which stays valid while the list grows.
int TKeyExpression::AddNode(const TNode &node)
{
    m_nodes.push_back(node);
    return int(m_nodes.size() - 1);
}

QByteArray TKeyExpression::Key(const QVariantList &row, qint64 recno) const
{
    // Only too few values are an error. Further fields are ignored, as the key reads none of them.
    if (row.size() < m_rowSize)
        throw EDatabaseError(QStringLiteral("Key \"%1\" needs %2 values, the row has %3")
                                 .arg(m_text)
                                 .arg(m_rowSize)
                                 .arg(row.size()));
    QByteArray key;
    key.reserve(m_keyWidth);
    // Segments follow each other without separators, the first deciding the order. This works
    // because each holds a fixed count of characters or bytes, so a segment is compared with its
    // own kind.
    for (const TSegment &segment : m_segments) {
        const TNode &root = m_nodes[segment.Root];
        switch (root.Type) {
        case TType::Char: {
            QVarLengthArray<char32_t, 128> characters(segment.Width);
            WriteChars(segment.Root, row, recno, 0, segment.Width, characters.data());
            AppendCharacters(key, characters.data(), segment.Width);
            break;
        }
        case TType::Numeric: {
            char bytes[NumericWidth];
            EncodeNumeric(NumericUnits(segment.Root, row, recno), bytes);
            key.append(bytes, NumericWidth);
            break;
        }
        case TType::Date: {
            char bytes[DateWidth];
            EncodeDate(DateValue(segment.Root, row), bytes);
            key.append(bytes, DateWidth);
            break;
        }
        case TType::Logical:
            // F sorts before T, so false comes first, and an empty logical counts as false.
            key.append(LogicalValue(segment.Root, row) ? 'T' : 'F');
            break;
        }
    }
    return key;
}

// Characters [from, from + count) of the node's result, positions past its
// width being blanks; writing a slice lets SUBSTR and "+" work without
// intermediate buffers.
void TKeyExpression::WriteChars(int index, const QVariantList &row, qint64 recno, int from,
                                int count, char32_t *dst) const
{
    const TNode &node = m_nodes[index];
    // The part of the slice within the node's width: with width 5, from 3 and count 4, two
    // characters are inside and two blanks follow. A slice wholly past the width is all blanks and
    // ends below, so the cases can rely on at least one character.
    const int inside = qBound(0, node.Width - from, count);
    if (inside < count)
        FillBlanks(dst + inside, count - inside);
    if (inside == 0)
        return;
    switch (node.Op) {
    case TOp::CharField:
        WriteFieldText(row.at(node.Field), node.Field, from, inside, dst);
        break;
    case TOp::Upper:
    case TOp::Lower: {
        WriteChars(node.Left, row, recno, from, inside, dst);
        // As QChar maps case, so a search text upper-cased by Qt finds its key.
        for (int i = 0; i < inside; ++i)
            dst[i] = node.Op == TOp::Upper ? QChar::toUpper(dst[i]) : QChar::toLower(dst[i]);
        break;
    }
    case TOp::Substr:
        // The slice is shifted and passed on. Where the cut reaches past the operand, the
        // operand's own call supplies the blanks.
        WriteChars(node.Left, row, recno, node.Start + from, inside, dst);
        break;
    case TOp::Concat: {
        const int leftWidth = m_nodes[node.Left].Width;
        // Splits the slice at the seam: with a left width of 5, from 3 and inside 4, the left node
        // writes 2 characters and the right one writes 2 from its start, behind them.
        const int fromLeft = qBound(0, leftWidth - from, inside);
        if (fromLeft > 0)
            WriteChars(node.Left, row, recno, from, fromLeft, dst);
        if (fromLeft < inside)
            WriteChars(node.Right, row, recno, qMax(0, from - leftWidth), inside - fromLeft,
                       dst + fromLeft);
        break;
    }
    case TOp::Str: {
        // The number is formatted in full even for a slice, since its place in the field depends
        // on its whole length.
        QVarLengthArray<char, 64> text(node.Width);
        const TNode &operand = m_nodes[node.Left];
        FormatStr(NumericUnits(node.Left, row, recno), operand.Scale, node.Width, node.Decimals,
                  text.data());
        std::copy(text.data() + from, text.data() + from + inside, dst);
        break;
    }
    case TOp::Dtos: {
        char text[DateWidth];
        EncodeDate(DateValue(node.Left, row), text);
        std::copy(text + from, text + from + inside, dst);
        break;
    }
    // The result is one character wide, so a slice that gets here starts at 0 and takes just that
    // one.
    case TOp::Transform:
        *dst = LogicalValue(node.Left, row) ? 'T' : 'F';
        break;
    // Reached only for nodes that yield no characters; the type checks of the parser keep those
    // from being asked for text.
    default:
        throw EDatabaseError(QStringLiteral("Key \"%1\" is damaged").arg(m_text));
    }
}

void TKeyExpression::WriteFieldText(const QVariant &value, int field, int from, int count,
                                    char32_t *dst) const
{
    int written = 0;
    // A stored text is read in place, without a copy, as this runs for each field of each key. The
    // cast is valid only because the type id has just been checked.
    if (value.typeId() == QMetaType::QString) {
        written = WriteCharacters(*static_cast<const QString *>(value.constData()), from, count, dst);
    } else if (value.isValid()) {
        // Any other type is first brought to the form of its field. An empty value writes nothing
        // and becomes all blanks, the same key as an empty text.
        const QVariant text = NormalizeFieldValue(m_fields.at(field), value);
        written = WriteCharacters(text.toString(), from, count, dst);
    }
    FillBlanks(dst + written, count - written);
}

qint64 TKeyExpression::NumericUnits(int index, const QVariantList &row, qint64 recno) const
{
    const TNode &node = m_nodes[index];
    switch (node.Op) {
    case TOp::NumericField: {
        const QVariant &value = row.at(node.Field);
        // An empty number has the same key as 0, so the key alone cannot tell the two apart.
        if (!value.isValid())
            return 0;
        if (IsDecimal(value)) {
            const TDecimal &number = *static_cast<const TDecimal *>(value.constData());
            // Units can be used directly only at the scale of the node; a value 1.5 held as 15
            // tenths has to become 150 for a field with two decimals.
            return number.Scale() == node.Scale ? number.Units()
                                                : number.Rescaled(node.Scale).Units();
        }
        const QVariant normalized = NormalizeFieldValue(m_fields.at(node.Field), value);
        return normalized.isValid() ? normalized.value<TDecimal>().Rescaled(node.Scale).Units()
                                    : 0;
    }
    case TOp::IntegerField: {
        const QVariant &value = row.at(node.Field);
        // The usual form of an integer field, read in place. The empty value is tested afterwards,
        // as it has another type id.
        if (value.typeId() == QMetaType::LongLong)
            return *static_cast<const qint64 *>(value.constData());
        if (!value.isValid())
            return 0;
        return NormalizeFieldValue(m_fields.at(node.Field), value).toLongLong();
    }
    case TOp::Val: {
        const int width = m_nodes[node.Left].Width;
        QVarLengthArray<char32_t, 256> characters(width);
        WriteChars(node.Left, row, recno, 0, width, characters.data());
        // Only ASCII can be part of a number; anything else ends it.
        QVarLengthArray<char, 256> text(width);
        // The byte 01 stands for each character past ASCII: it is no blank, sign, point or digit,
        // so ParseVal stops there. Cutting the code point to a byte could turn it into a digit.
        for (int i = 0; i < width; ++i)
            text[i] = characters[i] < 0x80 ? char(characters[i]) : '\x01';
        return ParseVal(text.data(), text.data() + width);
    }
    case TOp::Recno:
        return recno;
    default:
        throw EDatabaseError(QStringLiteral("Key \"%1\" is damaged").arg(m_text));
    }
}

QDate TKeyExpression::DateValue(int index, const QVariantList &row) const
{
    // No switch over the operation is needed: the parser gives the type Date only to field nodes,
    // so node.Field is set.
    const TNode &node = m_nodes[index];
    const QVariant &value = row.at(node.Field);
    if (value.typeId() == QMetaType::QDate)
        return *static_cast<const QDate *>(value.constData());
    if (!value.isValid())
        return QDate();
    return NormalizeFieldValue(m_fields.at(node.Field), value).toDate();
}

bool TKeyExpression::LogicalValue(int index, const QVariantList &row) const
{
    // As with dates, only field nodes have the type Logical.
    const TNode &node = m_nodes[index];
    const QVariant &value = row.at(node.Field);
    if (value.typeId() == QMetaType::Bool)
        return *static_cast<const bool *>(value.constData());
    if (!value.isValid())
        return false;
    return NormalizeFieldValue(m_fields.at(node.Field), value).toBool();
}

QByteArray TKeyExpression::SearchKey(const QVariantList &values, bool partialLast) const
{
    // Fewer values than segments are allowed. The result then is the beginning of the keys sought,
    // not a whole key.
    if (values.size() > qsizetype(m_segments.size()))
        throw EDatabaseError(QStringLiteral("Key \"%1\" has %2 segments, the search gives %3")
                                 .arg(m_text)
                                 .arg(m_segments.size())
                                 .arg(values.size()));
    QByteArray key;
    key.reserve(m_keyWidth);
    for (qsizetype i = 0; i < values.size(); ++i) {
        // Only the last value may be left unpadded: blanks are needed in the earlier ones so that
        // the following segments stand at their places.
        const bool partial = partialLast && i == values.size() - 1;
        try {
            AppendSearchSegment(key, m_segments[i], values.at(i), partial);
        } catch (const EDatabaseError &error) {
            // The inner message knows neither key nor segment, so it is wrapped with both;
            // segments are counted from 1 for the reader.
            throw EDatabaseError(
                QStringLiteral("Key \"%1\" cannot search segment %2 (%3) for \"%4\": %5")
                    .arg(m_text)
                    .arg(i + 1)
                    .arg(m_segments[i].Text, ShownValue(values.at(i)), error.Message()));
        }
    }
    return key;
}

void TKeyExpression::AppendSearchSegment(QByteArray &key, const TSegment &segment,
                                         const QVariant &value, bool partial) const
{
    const TNode &root = m_nodes[segment.Root];
    const qsizetype offset = key.size();
    switch (root.Type) {
    case TType::Char: {
        // A number sought in an STR segment is formatted just as the key does it: 42 for STR(N, 5)
        // becomes three blanks and "42". This applies only if STR is the whole segment, and
        // partial has no effect on it.
        if (root.Op == TOp::Str && IsNumber(value)) {
            const TNode &operand = m_nodes[root.Left];
            const std::optional<qint64> units = SearchUnits(value, operand.Scale);
            if (!units)
                throw EDatabaseError(QStringLiteral("not a number"));
            key.resize(offset + segment.Width);
            // Written straight into the key: STR yields only blanks, digits, point, minus and
            // asterisks, whose key bytes are the characters themselves.
            FormatStr(*units, operand.Scale, root.Width, root.Decimals, key.data() + offset);
            return;
        }
        QString text;
        // The text is not folded here, so for a segment made with UPPER the caller has to pass it
        // in upper case.
        if (IsTextType(value.typeId())) {
            text = value.toString();
        } else if (value.isValid()) {
            // A made-up character field as wide as the segment, so that values of other types are
            // turned into text by the same rules as field values.
            TFieldDef def{segment.Text, TFieldKind::Char, segment.Width};
            text = NormalizeFieldValue(def, value).toString();
        }
        QVarLengthArray<char32_t, 128> characters(segment.Width);
        // A text longer than the segment is cut to its width, as the key cuts the field.
        const int written = WriteCharacters(text, 0, segment.Width, characters.data());
        if (!partial) {
            FillBlanks(characters.data() + written, segment.Width - written);
            AppendCharacters(key, characters.data(), segment.Width);
        } else {
            // Without the blanks, "AB" is the beginning of all keys whose segment starts with
            // these letters; with them it would match only the text "AB" itself.
            AppendCharacters(key, characters.data(), written);
        }
        return;
    }
    case TType::Numeric: {
        const std::optional<qint64> units = SearchUnits(value, root.Scale);
        if (!units)
            throw EDatabaseError(QStringLiteral("not a number"));
        key.resize(offset + NumericWidth);
        EncodeNumeric(*units, key.data() + offset);
        return;
    }
    case TType::Date: {
        const QVariant date = NormalizeFieldValue({segment.Text, TFieldKind::Date}, value);
        key.resize(offset + DateWidth);
        EncodeDate(date.toDate(), key.data() + offset);
        return;
    }
    case TType::Logical: {
        const QVariant flag = NormalizeFieldValue({segment.Text, TFieldKind::Logical}, value);
        key.append(flag.toBool() ? 'T' : 'F');
        return;
    }
    }
}

// A key part that is a plain field: what RangeFor can bound.
struct TKeyExpression::TPart
{
    int Field = -1;
    TType Type = TType::Char;
    int Width = 0; // characters of a text part
    int Scale = 0;
    // The key holds the text in upper case only, so RangeFor can use an equality on it but no
    // lower or upper bound.
    bool Upper = false;
};

// Appends the parts a node is made of, as far as they are plain fields;
// false at the first node that is not (the parts before it stay usable).
bool TKeyExpression::PlainParts(int index, bool upper, std::vector<TPart> &parts) const
{
    const TNode &node = m_nodes[index];
    switch (node.Op) {
    case TOp::CharField:
        parts.push_back({node.Field, TType::Char, node.Width, 0, upper});
        return true;
    case TOp::Upper:
        // The fold applies to everything below, so UPPER(A + B) gives two parts that are both
        // folded. LOWER has no such mark and ends the list.
        return PlainParts(node.Left, true, parts);
    case TOp::Substr: {
        // A leading cut of one text field keeps the field's first characters.
        const size_t before = parts.size();
        // The cut has to start at the first character, cover exactly one field and be no wider
        // than it. Otherwise the part's width would not say which bytes of the key belong to the
        // field.
        if (node.Start != 0 || !PlainParts(node.Left, upper, parts) || parts.size() != before + 1
            || node.Width > parts.back().Width) {
            // Removes what the operand has added: those parts describe whole fields, while the key
            // holds only a cut of them.
            parts.resize(before);
            return false;
        }
        parts.back().Width = node.Width;
        return true;
    }
    case TOp::Concat:
        // The right side is looked at only if the left is plain throughout. If the right fails,
        // the parts of the left stay and can still bound the start of the key.
        return PlainParts(node.Left, upper, parts) && PlainParts(node.Right, upper, parts);
    case TOp::NumericField:
    case TOp::IntegerField:
        parts.push_back({node.Field, TType::Numeric, NumericWidth, node.Scale, false});
        return true;
    case TOp::DateField:
        parts.push_back({node.Field, TType::Date, DateWidth, 0, false});
        return true;
    case TOp::LogicalField:
        parts.push_back({node.Field, TType::Logical, 1, 0, false});
        return true;
    default:
        return false;
    }
}

// The key bytes of one part for a value; false when the value has none.
bool TKeyExpression::AppendPart(QByteArray &key, const TPart &part, const QVariant &value,
                                bool padded) const
{
    try {
        switch (part.Type) {
        case TType::Char: {
            QString text;
            // An empty value becomes the empty text, whose padded form is all blanks, as
            // WriteFieldText gives for an empty field.
            if (value.isValid())
                text = NormalizeFieldValue(m_fields.at(part.Field), value).toString();
            QVarLengthArray<char32_t, 128> characters(part.Width);
            const int written = WriteCharacters(text, 0, part.Width, characters.data());
            // As the key folds case: character by character.
            if (part.Upper)
                for (int i = 0; i < written; ++i)
                    characters[i] = QChar::toUpper(characters[i]);
            if (padded)
                FillBlanks(characters.data() + written, part.Width - written);
            // The padding matters for texts only; the other types have a fixed width. In each case
            // the bytes are appended last, so a value that fails leaves the key as it was.
            AppendCharacters(key, characters.data(), padded ? part.Width : written);
            return true;
        }
        case TType::Numeric: {
            const std::optional<qint64> units = SearchUnits(value, part.Scale);
            if (!units)
                return false;
            char bytes[NumericWidth];
            EncodeNumeric(*units, bytes);
            key.append(bytes, NumericWidth);
            return true;
        }
        case TType::Date: {
            char bytes[DateWidth];
            EncodeDate(NormalizeFieldValue(m_fields.at(part.Field), value).toDate(), bytes);
            key.append(bytes, DateWidth);
            return true;
        }
        case TType::Logical:
            key.append(NormalizeFieldValue(m_fields.at(part.Field), value).toBool() ? 'T' : 'F');
            return true;
        }
    } catch (const EDatabaseError &) {
        // A value the field cannot hold has no key: the search goes without the range.
    }
    return false;
}

std::optional<TKeyExpression::TKeyRange>
TKeyExpression::RangeFor(const QList<TFieldBound> &bounds) const
{
    // First the key is reduced to its leading plain fields, then these are matched with the bounds
    // from left to right.
    std::vector<TPart> parts;
    bool plain = true;
    for (const TSegment &segment : m_segments) {
        if (!PlainParts(segment.Root, false, parts)) {
            plain = false;
            break;
        }
        // Most keys of a table do not start with a bounded field: known at the first part.
        if (parts.size() > 0 && &segment == &m_segments.front()
            && std::none_of(bounds.begin(), bounds.end(), [&](const TFieldBound &b) {
                   return b.Field == parts.front().Field;
               }))
            return std::nullopt;
    }
    TKeyRange range;
    // Every range leaves through here. If no part could be bounded, there is none and the caller
    // gets nullopt instead of a range over the whole key.
    const auto ending = [&](QByteArray low, std::optional<QByteArray> high) {
        range.Low = std::move(low);
        range.High = std::move(high);
        return range.Parts > 0 ? std::optional<TKeyRange>(range) : std::nullopt;
    };
    // The bytes that all keys in the range begin with, which grow by one part for each equality.
    QByteArray prefix;
    for (const TPart &part : parts) {
        const auto bound = std::find_if(bounds.begin(), bounds.end(), [&](const TFieldBound &b) {
            return b.Field == part.Field;
        });
        // A part without a usable bound ends the loop, because later parts are in order only among
        // keys with equal earlier ones. A bound that ignores case cannot use a part that keeps it:
        // the spellings lie apart in the key.
        if (bound == bounds.end() || (bound->Folded && !part.Upper))
            break;
        if (bound->HasEqual) {
            const bool prefixOnly = bound->Prefix && part.Type == TType::Char;
            // Works on a copy, so that if the value has no key the range still ends cleanly after
            // the parts before it.
            QByteArray bytes = prefix;
            if (!AppendPart(bytes, part, bound->Equal, !prefixOnly))
                break;
            // For a text part of three characters, the value "AB" adds "AB" and a blank, and the
            // next part continues after it.
            prefix = bytes;
            ++range.Parts;
            // After a beginning the next characters are open, so no further part can narrow the
            // range. "AB" gives keys from "AB" up to, but not including, "AC".
            if (prefixOnly)
                return ending(prefix, PrefixSuccessor(prefix));
            continue;
        }
        // Bounds keep their order only in keys that keep case; a text's upper
        // bound is left out, since a shorter text's blanks sort after some
        // characters that a longer one may hold.
        if (part.Upper || part.Type == TType::Logical)
            break;
        // A text goes in without padding. A padded "AB" would sort after a key that holds "AB" and
        // a tab, since a tab (09) is below a blank (20), and that record would be missed.
        QByteArray low = prefix;
        if (bound->Low && !AppendPart(low, part, *bound->Low, part.Type != TType::Char))
            low = prefix;
        // Until an upper bound is found, the range ends where keys stop beginning with the prefix;
        // with an empty prefix it has no end.
        std::optional<QByteArray> high = PrefixSuccessor(prefix);
        if (bound->High && part.Type != TType::Char) {
            QByteArray top = prefix;
            // High is the first key outside the range. Using the successor keeps all keys that
            // hold the bound itself, whatever segments follow it.
            if (AppendPart(top, part, *bound->High, true))
                high = PrefixSuccessor(top);
        }
        // Neither bound has narrowed anything, for example because both values had no key, so the
        // part is not counted.
        if (low.size() == prefix.size() && high == PrefixSuccessor(prefix))
            break;
        ++range.Parts;
        // A part bounded by a range ends the work: the parts after it start anew for each of its
        // values, so their order no longer helps.
        return ending(low, high);
    }
    // Keys hold a fixed count of characters and no character's bytes begin another's,
    // so a key that starts with a whole key is that key.
    range.Exact = plain && range.Parts == qsizetype(parts.size());
    return ending(prefix, PrefixSuccessor(prefix));
}

// The lowest byte string above all that begin with the key: 41 42 gives 41 43, and 41 FF gives 42.
// A key that is empty or all FF has no such string, so nullopt means no upper end.
std::optional<QByteArray> TKeyExpression::PrefixSuccessor(QByteArray key)
{
    while (!key.isEmpty()) {
        // Without the cast a signed char would make bytes from 80 on negative, and FF would pass
        // as less than 0xFF.
        const auto last = quint8(key.back());
        if (last < 0xFF) {
            key.back() = char(last + 1);
            return key;
        }
        // FF cannot be raised, so it is dropped and the byte before it is raised instead.
        key.chop(1);
    }
    return std::nullopt;
}
