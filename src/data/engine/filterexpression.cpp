/*
 * Compiles a filter text into a tree of conditions that can test a record in memory or be written
 * as an SQL condition with bound parameters. The constructor runs a parser that cuts the text into
 * tokens, descends through OR, AND, NOT and comparisons, and converts each literal to its field's
 * kind. Matches, ToSql and Terms then walk the finished tree, which does not change again. The two
 * evaluations must take the same rows, and many details here, above all those on NULL, text order
 * and letter case, exist to keep them in step.
 */
#include "data/engine/filterexpression.h"

#include "data/engine/decimal.h"
#include "data/engine/errors.h"

#include <QDate>
#include <QSet>

#include <algorithm>
#include <optional>
#include <vector>

using TQuote = std::function<QString(const QString &)>;

// Base of the tree. A subclass implements Matches and ToSql as a pair and must change both
// together. ToSql appends its parameters in the order in which its "?" marks appear, since the
// marks are matched to the list by position alone.
class TFilterExpression::TNode
{
public:
    // Nodes are owned and deleted through pointers to this base, so the destructor has to be
    // virtual.
    virtual ~TNode() = default;
    // The row holds one value per table field, by field index. TFilterExpression::Matches has
    // checked its size, so nodes index it without a test of their own.
    virtual bool Matches(const QVariantList &row) const = 0;
    // Yields only true or false, never NULL, so that NOT above it cannot turn
    // SQL's unknown into a row the in-memory test would drop.
    virtual QString ToSql(const TQuote &quote, TSqlParams &params) const = 0;
    // The terms every row this node takes meets (see TFilterExpression::Terms).
    virtual void CollectTerms(QList<TFilterExpression::TTerm> &terms) const { Q_UNUSED(terms); }
    // A text field equal to a non-empty text: the field (its index) and the text; null for
    // any other node.
    virtual const TFieldDef *TextEquality(int &index, QString &value) const
    {
        Q_UNUSED(index);
        Q_UNUSED(value);
        return nullptr;
    }
};

namespace {

using TNode = TFilterExpression::TNode;
using TNodePtr = std::unique_ptr<const TNode>;

enum class TCompareOp { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual };

QString SqlOperator(TCompareOp op)
{
    switch (op) {
    case TCompareOp::Equal: return QStringLiteral("=");
    case TCompareOp::NotEqual: return QStringLiteral("<>");
    case TCompareOp::Less: return QStringLiteral("<");
    case TCompareOp::LessEqual: return QStringLiteral("<=");
    case TCompareOp::Greater: return QStringLiteral(">");
    case TCompareOp::GreaterEqual: return QStringLiteral(">=");
    }
    return QStringLiteral("=");
}

// "2 < X" is "X > 2".
TCompareOp Mirrored(TCompareOp op)
{
    switch (op) {
    case TCompareOp::Less: return TCompareOp::Greater;
    case TCompareOp::LessEqual: return TCompareOp::GreaterEqual;
    case TCompareOp::Greater: return TCompareOp::Less;
    case TCompareOp::GreaterEqual: return TCompareOp::LessEqual;
    // Equality and inequality read the same from both sides.
    default: return op;
    }
}

// Order is negative when the left value is the smaller, zero when both are equal and positive
// otherwise, as the Order functions return it.
bool Holds(TCompareOp op, int order)
{
    switch (op) {
    case TCompareOp::Equal: return order == 0;
    case TCompareOp::NotEqual: return order != 0;
    case TCompareOp::Less: return order < 0;
    case TCompareOp::LessEqual: return order <= 0;
    case TCompareOp::Greater: return order > 0;
    case TCompareOp::GreaterEqual: return order >= 0;
    }
    return false;
}

// Words for error messages. A new field kind needs a case here, or messages call it "unknown".
QString KindName(TFieldKind kind)
{
    switch (kind) {
    case TFieldKind::Char: return QStringLiteral("Char");
    case TFieldKind::Date: return QStringLiteral("Date");
    case TFieldKind::DateTime: return QStringLiteral("DateTime");
    case TFieldKind::Memo: return QStringLiteral("Memo");
    case TFieldKind::Binary: return QStringLiteral("Binary");
    case TFieldKind::Image: return QStringLiteral("Image");
    case TFieldKind::Logical: return QStringLiteral("Logical");
    case TFieldKind::Numeric: return QStringLiteral("Numeric");
    case TFieldKind::Integer: return QStringLiteral("Integer");
    }
    return QStringLiteral("unknown");
}

// Both engines compare text as bytes: UTF-8 on SQLite and the C collation on
// PostgreSQL, whose order for UTF-8 and Latin-1 alike is the order of code
// points. UTF-16 units follow that order except where a surrogate meets a unit
// of U+E000..U+FFFF, so those are moved to put the surrogates last.
int CompareCodePoints(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        int x = a[i].unicode();
        int y = b[i].unicode();
        if (x == y)
            continue;
        // Surrogates move up to F800..FFFF and E000..FFFF down to D800..F7FF. For U+1F600 (first
        // unit D83D) against U+FF01, D83D becomes F83D and FF01 becomes F701, so the emoji sorts
        // last, as its code point demands. If either unit is below D800 the plain comparison is
        // already right.
        if (x >= 0xD800 && y >= 0xD800) {
            x += x >= 0xE000 ? -0x800 : 0x2000;
            y += y >= 0xE000 ? -0x800 : 0x2000;
        }
        return x < y ? -1 : 1;
    }
    // When one text begins with the other, the shorter sorts first, as in a comparison of bytes.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Being no template, this overload wins for QString; otherwise the general one below would use
// QString's own order instead of the engines'.
int Order(const QString &a, const QString &b) { return CompareCodePoints(a, b); }
int Order(const TDecimal &a, const TDecimal &b) { return a.Compare(b); }

// Serves bool, qint64 and QDate, and needs nothing but operator<. False sorts before true.
template<typename T>
int Order(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// A value in the form fielddef.h gives its kind; a value in another form is
// first brought into it as it would be stored.
template<typename T>
std::optional<T> ReadAs(const QVariant &value, const TFieldDef &def)
{
    if (value.isNull())
        return std::nullopt;
    // A value already of type T is copied straight out of the variant, which spares the common
    // case a conversion for each row.
    if (value.metaType() == QMetaType::fromType<T>())
        return *static_cast<const T *>(value.constData());
    const QVariant stored = NormalizeFieldValue(def, value);
    if (stored.isNull())
        return std::nullopt;
    // Guards the cast below: if T and the field's kind do not belong together, reading the
    // variant's memory as a T would be undefined behaviour.
    if (stored.metaType() != QMetaType::fromType<T>()) {
        throw EDatabaseError(QStringLiteral("A value of %1 field %2 has the form %3")
                                 .arg(KindName(def.Kind), def.Name,
                                      QString::fromLatin1(stored.typeName())));
    }
    return *static_cast<const T *>(stored.constData());
}

// Text fields read an empty value as the empty text, as COALESCE(col, '') does.
template<typename T>
std::optional<T> ReadValue(const QVariant &value, const TFieldDef &def)
{
    // The text case has a value on every path, which is why callers may dereference the result for
    // QString without checking it. The other types return nullopt for NULL.
    if constexpr (std::is_same_v<T, QString>) {
        return ReadAs<QString>(value, def).value_or(QString());
    } else if constexpr (std::is_same_v<T, QDate>) {
        // A variant can hold an invalid QDate without being null itself; it counts as NULL here,
        // as it does when stored.
        const std::optional<QDate> date = ReadAs<QDate>(value, def);
        return date && date->isValid() ? date : std::nullopt;
    } else {
        return ReadAs<T>(value, def);
    }
}

// For text both NULL and the empty string are empty, to match the SQL of TEmptyTestNode. Kinds
// other than text and Date look at the variant alone, with no conversion.
bool IsEmptyValue(const QVariant &value, const TFieldDef &def)
{
    if (def.IsText())
        return ReadValue<QString>(value, def)->isEmpty();
    if (def.Kind == TFieldKind::Date)
        return !ReadValue<QDate>(value, def);
    return value.isNull();
}

QString Parenthesised(const QString &sql) { return u'(' + sql + u')'; }

// Engines nest a chain of ANDs or ORs one level per term, and SQLite refuses
// an expression nested 1,000 deep: long chains go in groups of flat chains.
constexpr qsizetype ChainLimit = 64;

// Grouping is sound because AND and OR are associative, and it keeps the order of the parts, so
// the parameters still line up. 200 parts become groups of 64, 64, 64 and 8, then one chain of
// four. Above 4096 parts the loop adds another level. The list must not be empty, or the result
// would be "()".
QString Chained(QStringList parts, const QString &joiner)
{
    while (parts.size() > ChainLimit) {
        QStringList groups;
        for (qsizetype start = 0; start < parts.size(); start += ChainLimit)
            groups << Parenthesised(parts.mid(start, ChainLimit).join(joiner));
        parts = std::move(groups);
    }
    return Parenthesised(parts.join(joiner));
}

// Parentheses and NOTs nest at most this deep: deeper text is refused before
// it can exhaust the parser's stack here or the engine's.
constexpr int MaxNesting = 20;

// A long text is named by its start in messages.
QString Shown(const QString &text)
{
    constexpr qsizetype Longest = 200;
    return text.size() <= Longest ? text : text.left(Longest) + QStringLiteral("...");
}

// A run of conditions under one AND or one OR. The parser builds it with two parts or more; a
// single condition stands without it.
class TJunctionNode : public TNode
{
public:
    TJunctionNode(bool isAnd, std::vector<TNodePtr> parts)
        : m_isAnd(isAnd), m_parts(std::move(parts))
    {}

    bool Matches(const QVariantList &row) const override
    {
        const auto matches = [&row](const TNodePtr &part) { return part->Matches(row); };
        // Evaluation stops at the first part that settles the result, so later parts may not be
        // read for a given row.
        return m_isAnd ? std::all_of(m_parts.begin(), m_parts.end(), matches)
                       : std::any_of(m_parts.begin(), m_parts.end(), matches);
    }

    QString ToSql(const TQuote &quote, TSqlParams &params) const override
    {
        if (!m_isAnd) {
            // An empty answer means the list form does not apply. No parameter has been appended
            // in that case, so the plain chain below starts from a clean list.
            const QString list = EqualityList(quote, params);
            if (!list.isEmpty())
                return list;
        }
        QStringList parts;
        for (const TNodePtr &part : m_parts)
            parts << part->ToSql(quote, params);
        return Chained(std::move(parts), m_isAnd ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
    }

    void CollectTerms(QList<TFilterExpression::TTerm> &terms) const override
    {
        // A row that passes an OR may fail any single part of it, so no part can be promised as a
        // term. Under AND every part must hold, so the terms of them all apply.
        if (!m_isAnd)
            return;
        for (const TNodePtr &part : m_parts)
            part->CollectTerms(terms);
    }

private:
    // One text field against many texts ("CODE = 'A' OR CODE = 'B' OR ...") as one IN list,
    // which the engines test by lookup instead of one comparison per text for every row;
    // empty when the parts are anything else.
    QString EqualityList(const TQuote &quote, TSqlParams &params) const
    {
        // One or two comparisons stay an ordinary OR chain.
        constexpr std::size_t Shortest = 3;
        if (m_parts.size() < Shortest)
            return {};
        int field = -1;
        const TFieldDef *def = nullptr;
        QStringList values;
        for (const TNodePtr &part : m_parts) {
            int index = -1;
            QString value;
            def = part->TextEquality(index, value);
            // The first part that is no text equality, or names another field, ends the attempt.
            // Parts that pass share one field, so the definition kept from the last of them serves
            // for the whole list.
            if (!def || (field >= 0 && index != field))
                return {};
            field = index;
            values << value;
        }
        // Appended only after every part has passed. Parameters left behind by an abandoned
        // attempt would shift those of the fallback chain against their marks.
        for (const QString &value : values)
            params.append({value, *def});
        QStringList marks;
        marks.fill(QStringLiteral("?"), values.size());
        // Three codes give "COALESCE(CODE, '') IN (?,?,?)", with the column as quote() writes it.
        // A NULL column becomes '', which is not in the list because TextEquality rejects empty
        // texts, so the result is false and not unknown.
        return Parenthesised(QStringLiteral("COALESCE(%1, '') IN (%2)")
                                 .arg(quote(def->Name), marks.join(u',')));
    }

    bool m_isAnd;
    std::vector<TNodePtr> m_parts;
};

// Negation is exact because the operand gives a plain true or false in both evaluations. With QTY
// NULL, "QTY > 5" is false and "NOT QTY > 5" is true. It reports no terms: what holds for the
// operand does not hold for its negation.
class TNotNode : public TNode
{
public:
    explicit TNotNode(TNodePtr operand) : m_operand(std::move(operand)) {}

    bool Matches(const QVariantList &row) const override { return !m_operand->Matches(row); }

    QString ToSql(const TQuote &quote, TSqlParams &params) const override
    {
        return Parenthesised(QStringLiteral("NOT ") + m_operand->ToSql(quote, params));
    }

private:
    TNodePtr m_operand;
};

// "X = NULL" and "X <> NULL".
class TEmptyTestNode : public TNode
{
public:
    TEmptyTestNode(int index, const TFieldDef &def, bool wantEmpty)
        : m_index(index), m_def(def), m_wantEmpty(wantEmpty)
    {}

    bool Matches(const QVariantList &row) const override
    {
        return IsEmptyValue(row.at(m_index), m_def) == m_wantEmpty;
    }

    QString ToSql(const TQuote &quote, TSqlParams &) const override
    {
        const QString column = quote(m_def.Name);
        // A text column may hold NULL or '', and both count as empty, so it is compared after
        // COALESCE. For other kinds NULL is the only empty state.
        if (m_def.IsText()) {
            const QString op = m_wantEmpty ? QStringLiteral("=") : QStringLiteral("<>");
            return Parenthesised(QStringLiteral("COALESCE(%1, '') %2 ''").arg(column, op));
        }
        return Parenthesised(column
                             + (m_wantEmpty ? QStringLiteral(" IS NULL")
                                            : QStringLiteral(" IS NOT NULL")));
    }

    void CollectTerms(QList<TFilterExpression::TTerm> &terms) const override
    {
        // An invalid QVariant as the value stands for "is empty". "Not empty" is neither an
        // equality nor a bound and adds no term.
        if (m_wantEmpty)
            terms.append({m_index, TFilterExpression::TTerm::TKind::Equal, QVariant()});
    }

private:
    int m_index;
    TFieldDef m_def;
    bool m_wantEmpty;
};

// A field against a literal converted once to the field's kind.
template<typename T>
class TFieldValueNode : public TNode
{
public:
    TFieldValueNode(int index, const TFieldDef &def, TCompareOp op, const T &value)
        : m_index(index), m_def(def), m_op(op), m_value(value)
    {}

    bool Matches(const QVariantList &row) const override
    {
        const std::optional<T> value = ReadValue<T>(row.at(m_index), m_def);
        // A NULL outside text fields fails every operator, "<>" included. A NULL text counts as
        // '', so "CODE <> 'A'" does take a record without a code.
        return value && Holds(m_op, Order(*value, m_value));
    }

    QString ToSql(const TQuote &quote, TSqlParams &params) const override
    {
        const QString column = quote(m_def.Name);
        const QString op = SqlOperator(m_op);
        if constexpr (std::is_same_v<T, QString>) {
            // A driver may bind empty text as NULL, which would make the condition
            // unknown; the empty text is a constant of ours, not the user's.
            if (m_value.isEmpty())
                return Parenthesised(QStringLiteral("COALESCE(%1, '') %2 ''").arg(column, op));
            // The field's definition travels with the value so that the driver encodes it the way
            // the column stores it.
            params.append({m_value, m_def});
            return Parenthesised(QStringLiteral("COALESCE(%1, '') %2 ?").arg(column, op));
        } else {
            params.append({QVariant::fromValue(m_value), m_def});
            // The NULL test keeps the result from becoming unknown: for "QTY <> 5" a NULL QTY
            // gives false, just as in Matches. Without it, a NOT above would drop the row in SQL
            // but keep it in memory.
            return Parenthesised(QStringLiteral("%1 IS NOT NULL AND %1 %2 ?").arg(column, op));
        }
    }

    const TFieldDef *TextEquality(int &index, QString &value) const override
    {
        if constexpr (std::is_same_v<T, QString>) {
            // Empty text is turned away because it is written as a constant and not bound, which
            // an IN list of parameters cannot express.
            if (m_op != TCompareOp::Equal || m_value.isEmpty())
                return nullptr;
            index = m_index;
            value = m_value;
            return &m_def;
        }
        return nullptr;
    }

    void CollectTerms(QList<TFilterExpression::TTerm> &terms) const override
    {
        using TKind = TFilterExpression::TTerm::TKind;
        // Strict bounds are widened: "QTY < 5" yields "at most 5", which also lets 5 through.
        // Terms can therefore narrow a search but do not replace the filter itself. "<>" excludes
        // one value and gives no usable range, so it adds nothing.
        std::optional<TKind> kind;
        switch (m_op) {
        case TCompareOp::Equal: kind = TKind::Equal; break;
        case TCompareOp::Less:
        case TCompareOp::LessEqual: kind = TKind::AtMost; break;
        case TCompareOp::Greater:
        case TCompareOp::GreaterEqual: kind = TKind::AtLeast; break;
        case TCompareOp::NotEqual: break;
        }
        if (kind)
            terms.append({m_index, *kind, QVariant::fromValue(m_value)});
    }

private:
    int m_index;
    TFieldDef m_def;
    TCompareOp m_op;
    T m_value;
};

// Two fields of the same record against each other. There is no constant, hence no parameter and
// no term. T is the storage type the two fields share.
template<typename T>
class TFieldFieldNode : public TNode
{
public:
    TFieldFieldNode(int leftIndex, const TFieldDef &leftDef, TCompareOp op, int rightIndex,
                    const TFieldDef &rightDef)
        : m_leftIndex(leftIndex), m_rightIndex(rightIndex), m_leftDef(leftDef),
          m_rightDef(rightDef), m_op(op)
    {}

    bool Matches(const QVariantList &row) const override
    {
        // Outside text, a NULL on either side makes the comparison false, so two NULL dates are
        // not equal here. Two empty texts are, because both read as ''.
        const std::optional<T> left = ReadValue<T>(row.at(m_leftIndex), m_leftDef);
        if (!left)
            return false;
        const std::optional<T> right = ReadValue<T>(row.at(m_rightIndex), m_rightDef);
        return right && Holds(m_op, Order(*left, *right));
    }

    QString ToSql(const TQuote &quote, TSqlParams &) const override
    {
        const QString left = quote(m_leftDef.Name);
        const QString right = quote(m_rightDef.Name);
        const QString op = SqlOperator(m_op);
        if constexpr (std::is_same_v<T, QString>) {
            return Parenthesised(
                QStringLiteral("COALESCE(%1, '') %2 COALESCE(%3, '')").arg(left, op, right));
        } else {
            // One arg() call replaces each occurrence of a marker, so the columns can be named
            // twice from three arguments.
            return Parenthesised(
                QStringLiteral("%1 IS NOT NULL AND %3 IS NOT NULL AND %1 %2 %3")
                    .arg(left, op, right));
        }
    }

private:
    int m_leftIndex;
    int m_rightIndex;
    TFieldDef m_leftDef;
    TFieldDef m_rightDef;
    TCompareOp m_op;
};

// "'text' $ FIELD", "'text' $ Lower(FIELD)" and "'text' $ Upper(FIELD)": the text occurs in
// the field's value (an empty text occurs in every value). Lower and Upper fold the ASCII
// letters only, as both engines do for the text columns (SQLite's own functions, and
// PostgreSQL's under the columns' C collation), so the SQL and the test in memory agree.
class TContainsNode : public TNode
{
public:
    enum class TFold { None, Lower, Upper };

    TContainsNode(int index, const TFieldDef &def, const QString &needle, TFold fold)
        : m_index(index), m_def(def), m_needle(needle), m_fold(fold)
    {}

    bool Matches(const QVariantList &row) const override
    {
        // Only the field's value is folded; the sought text is used as given. "'abc' $
        // Upper(NAME)" therefore finds nothing, in memory as in SQL, because the folded value has
        // no lower-case ASCII letters left.
        return Folded(*ReadValue<QString>(row.at(m_index), m_def)).contains(m_needle);
    }

    QString ToSql(const TQuote &quote, TSqlParams &params) const override
    {
        // The empty text occurs in every value, so the condition is a constant and binds nothing.
        // The REPLACE test below could not show it, as removing nothing shortens nothing.
        if (m_needle.isEmpty())
            return QStringLiteral("(1 = 1)");
        QString value = QStringLiteral("COALESCE(%1, '')").arg(quote(m_def.Name));
        if (m_fold == TFold::Lower)
            value = QStringLiteral("LOWER(%1)").arg(value);
        else if (m_fold == TFold::Upper)
            value = QStringLiteral("UPPER(%1)").arg(value);
        // A memo parameter is bound whole, however long the field.
        TFieldDef text = m_def;
        text.Kind = TFieldKind::Memo;
        text.Length = 0;
        params.append({m_needle, text});
        // The text occurs exactly when removing it makes the value shorter: "ab" taken from "xaby"
        // leaves 2 characters of 4. The column expression appears twice but the parameter once.
        // Characters such as "%" and "_" need no escaping, as they would in a LIKE pattern.
        return Parenthesised(
            QStringLiteral("LENGTH(REPLACE(%1, ?, '')) < LENGTH(%1)").arg(value));
    }

private:
    QString Folded(QString value) const
    {
        if (m_fold == TFold::None)
            return value;
        // Upper and lower case of an ASCII letter lie 32 apart. Letters beyond ASCII, such as "É",
        // pass unchanged.
        for (QChar &c : value) {
            const char16_t u = c.unicode();
            if (m_fold == TFold::Lower && u >= u'A' && u <= u'Z')
                c = QChar(char16_t(u + 32));
            else if (m_fold == TFold::Upper && u >= u'a' && u <= u'z')
                c = QChar(char16_t(u - 32));
        }
        return value;
    }

    int m_index;
    TFieldDef m_def;
    QString m_needle;
    TFold m_fold;
};

enum class TTokenKind {
    End, Open, Close, And, Or, Not, Compare, Contains, Name, Number, Text, True, False, Null
};

struct TToken
{
    TTokenKind Kind = TTokenKind::End;
    QString Source; // as written, for messages
    QString Value;  // a name, a number's digits or a text literal's content
    TCompareOp Op = TCompareOp::Equal;
    qsizetype Position = 0; // 1-based
};

// One side of a comparison once its name has been resolved. Index is set for a field and stays -1
// for a literal; Value is the reverse, filled for numbers and texts only.
struct TOperand
{
    TTokenKind Kind = TTokenKind::End; // Name for a field, else the literal's token kind
    int Index = -1;
    QString Value;
    qsizetype Position = 0;
};

// Stored Char values carry no trailing blanks, so a literal written as 'AB ' has to lose its own
// to equal a stored "AB".
QString TrimTrailingBlanks(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == u' ')
        --end;
    return text.left(end);
}

// Recursive descent over a token list made in advance. OR binds loosest, then AND, then NOT, then
// a comparison. The text and the field list are held by reference and must outlive the parser. An
// object serves for one Parse call, since the tokens are appended and the read position is not
// reset.
class TFilterParser
{
public:
    TFilterParser(const QString &text, const TFieldDefs &fields) : m_text(text), m_fields(fields) {}

    TNodePtr Parse()
    {
        // The whole text is cut up first, so a stray character or an unclosed quote is reported
        // before any error of grammar.
        Tokenize();
        if (Peek().Kind == TTokenKind::End)
            Fail(QStringLiteral("the text is empty"));
        TNodePtr root = ParseOr();
        // ParseOr stops at the first token it cannot use. Anything left over is an error: "A = 1
        // )" fails at position 7.
        if (Peek().Kind != TTokenKind::End)
            Fail(QStringLiteral("unexpected %1").arg(Where(Peek())));
        return root;
    }

    // Filled while parsing, so it is complete only after Parse. The sorting matters: the
    // constructor takes the last entry as the highest index.
    QList<int> FieldIndexes() const
    {
        QList<int> indexes(m_usedFields.begin(), m_usedFields.end());
        std::sort(indexes.begin(), indexes.end());
        return indexes;
    }

private:
    [[noreturn]] void Fail(const QString &reason) const
    {
        throw EExpressionError(
            QStringLiteral("Invalid filter expression \"%1\": %2").arg(Shown(m_text), reason));
    }

    static QString Where(const TToken &token)
    {
        if (token.Kind == TTokenKind::End)
            return QStringLiteral("end of text");
        return QStringLiteral("\"%1\" at position %2").arg(token.Source).arg(token.Position);
    }

    [[noreturn]] void FailExpected(const TToken &found, const QString &expected) const
    {
        Fail(QStringLiteral("expected %1 but found %2").arg(expected, Where(found)));
    }

    // The End token closes the list, so there is something to look at until it is taken. It is
    // taken only where the code then throws, which keeps the position inside the list.
    const TToken &Peek() const { return m_tokens[m_next]; }
    TToken Take() { return m_tokens[m_next++]; }

    // Start and end are zero-based with the end exclusive; the stored position counts from 1, as
    // the messages show it.
    void AddToken(TTokenKind kind, qsizetype start, qsizetype end, const QString &value = {},
                  TCompareOp op = TCompareOp::Equal)
    {
        m_tokens.push_back({kind, m_text.mid(start, end - start), value, op, start + 1});
    }

    // Only ASCII digits: the number goes to TDecimal::Parse.
    static bool IsDigitAt(const QString &text, qsizetype i)
    {
        return i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9';
    }

    // The order of the branches matters: "<>" is tested before "<", and a number before a dotted
    // word, so ".5" is not taken for the start of ".AND.". Each branch moves past what it read or
    // throws, so the loop comes to an end.
    void Tokenize()
    {
        const QString &s = m_text;
        qsizetype i = 0;
        while (i < s.size()) {
            const QChar c = s.at(i);
            const qsizetype start = i;
            const QChar next = i + 1 < s.size() ? s.at(i + 1) : QChar();
            if (c.isSpace()) {
                ++i;
            } else if (c == u'(') {
                // The increment happens before the call, so the token ends just after this one
                // character.
                AddToken(TTokenKind::Open, start, ++i);
            } else if (c == u')') {
                AddToken(TTokenKind::Close, start, ++i);
            } else if (c == u'=') {
                i += next == u'=' ? 2 : 1;
                AddToken(TTokenKind::Compare, start, i, {}, TCompareOp::Equal);
            } else if (c == u'#' || (c == u'!' && next == u'=')) {
                i += c == u'#' ? 1 : 2;
                AddToken(TTokenKind::Compare, start, i, {}, TCompareOp::NotEqual);
            } else if (c == u'<' && next == u'>') {
                i += 2;
                AddToken(TTokenKind::Compare, start, i, {}, TCompareOp::NotEqual);
            } else if (c == u'<' || c == u'>') {
                const bool orEqual = next == u'=';
                i += orEqual ? 2 : 1;
                const TCompareOp op = c == u'<'
                    ? (orEqual ? TCompareOp::LessEqual : TCompareOp::Less)
                    : (orEqual ? TCompareOp::GreaterEqual : TCompareOp::Greater);
                AddToken(TTokenKind::Compare, start, i, {}, op);
            } else if (c == u'$') {
                AddToken(TTokenKind::Contains, start, ++i);
            } else if (c == u'\'' || c == u'"') {
                i = TokenizeText(start);
            } else if (IsDigitAt(s, i) || (c == u'.' && IsDigitAt(s, i + 1))
                       || ((c == u'+' || c == u'-')
                           && (IsDigitAt(s, i + 1) || (next == u'.' && IsDigitAt(s, i + 2))))) {
                // A sign directly before a digit belongs to the number: "QTY=-5" gives a name, an
                // operator and -5. There is no arithmetic, so a sign anywhere else is an
                // unexpected character.
                i = TokenizeNumber(start);
            } else if (c == u'.') {
                i = TokenizeDotWord(start);
            } else if (c.isLetter() || c == u'_') {
                // Letters beyond ASCII are accepted here and refused later as an unknown field,
                // which names the whole word instead of one character.
                while (i < s.size() && (s.at(i).isLetterOrNumber() || s.at(i) == u'_'))
                    ++i;
                const QString word = s.mid(start, i - start);
                AddToken(WordKind(word), start, i, word);
            } else {
                Fail(QStringLiteral("unexpected \"%1\" at position %2").arg(c).arg(start + 1));
            }
        }
        // Its position lies one past the last character, and its presence lets ParseComparison
        // look one token ahead without a bounds check.
        m_tokens.push_back({TTokenKind::End, {}, {}, TCompareOp::Equal, s.size() + 1});
    }

    // Case is ignored. A field that bears one of these words as its name cannot be used in a
    // filter, as it is read as the keyword.
    static TTokenKind WordKind(const QString &word)
    {
        const QString upper = word.toUpper();
        if (upper == u"AND")
            return TTokenKind::And;
        if (upper == u"OR")
            return TTokenKind::Or;
        if (upper == u"NOT")
            return TTokenKind::Not;
        if (upper == u"TRUE")
            return TTokenKind::True;
        if (upper == u"FALSE")
            return TTokenKind::False;
        if (upper == u"NULL")
            return TTokenKind::Null;
        return TTokenKind::Name;
    }

    // A doubled quote inside stands for one quote.
    qsizetype TokenizeText(qsizetype start)
    {
        // Either quote character may open a text, and the same one must close it; the other is
        // ordinary content inside.
        const QChar quote = m_text.at(start);
        QString value;
        qsizetype i = start + 1;
        for (;;) {
            if (i >= m_text.size()) {
                Fail(QStringLiteral("the text started with %1 at position %2 is not closed")
                         .arg(quote)
                         .arg(start + 1));
            }
            if (m_text.at(i) == quote) {
                // 'O''Brien' yields O'Brien. Without the look at the next character the text would
                // end at the first inner quote.
                if (i + 1 < m_text.size() && m_text.at(i + 1) == quote) {
                    value += quote;
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            value += m_text.at(i++);
        }
        AddToken(TTokenKind::Text, start, i, value);
        return i;
    }

    qsizetype TokenizeNumber(qsizetype start)
    {
        qsizetype i = start;
        if (m_text.at(i) == u'+' || m_text.at(i) == u'-')
            ++i;
        while (IsDigitAt(m_text, i))
            ++i;
        // The point belongs to the number only with digits after it, which keeps
        // "1.AND." readable.
        if (i < m_text.size() && m_text.at(i) == u'.' && IsDigitAt(m_text, i + 1)) {
            ++i;
            while (IsDigitAt(m_text, i))
                ++i;
        }
        QString digits = m_text.mid(start, i - start);
        // ".5" and "-.5" get their leading zero, the form a plain number parser expects.
        const qsizetype point = digits.indexOf(u'.');
        // ".5" has its point at 0 and "-.5" at 1 behind a sign, so they become "0.5" and "-0.5".
        // "1.5" also has its point at 1, but behind a digit, and stays as it is. The token's
        // Source keeps the original spelling.
        if (point == 0 || (point == 1 && !IsDigitAt(digits, 0)))
            digits.insert(point, u'0');
        AddToken(TTokenKind::Number, start, i, digits);
        return i;
    }

    // .AND. .OR. .NOT. .T. .F.
    qsizetype TokenizeDotWord(qsizetype start)
    {
        qsizetype i = start + 1;
        while (i < m_text.size() && m_text.at(i).isLetter())
            ++i;
        const QString word = m_text.mid(start + 1, i - start - 1).toUpper();
        if (i < m_text.size() && m_text.at(i) == u'.') {
            ++i;
            // End doubles as "no such word". An unknown word, or a word without its closing point,
            // falls through to the error below.
            TTokenKind kind = TTokenKind::End;
            if (word == u"AND")
                kind = TTokenKind::And;
            else if (word == u"OR")
                kind = TTokenKind::Or;
            else if (word == u"NOT")
                kind = TTokenKind::Not;
            else if (word == u"T")
                kind = TTokenKind::True;
            else if (word == u"F")
                kind = TTokenKind::False;
            if (kind != TTokenKind::End) {
                AddToken(kind, start, i);
                return i;
            }
        }
        Fail(QStringLiteral("unexpected \"%1\" at position %2")
                 .arg(m_text.mid(start, i - start))
                 .arg(start + 1));
    }

    TNodePtr ParseOr() { return ParseJunction(TTokenKind::Or); }

    // For OR the parts are AND chains, for AND they are NOT terms: "A = 1 OR B = 2 AND C = 3"
    // groups as A or (B and C). A chain with one joiner is gathered in a loop into one flat node,
    // so a long list adds nothing to the parser's depth.
    TNodePtr ParseJunction(TTokenKind joiner)
    {
        const bool isAnd = joiner == TTokenKind::And;
        std::vector<TNodePtr> parts;
        parts.push_back(isAnd ? ParseNot() : ParseJunction(TTokenKind::And));
        while (Peek().Kind == joiner) {
            Take();
            parts.push_back(isAnd ? ParseNot() : ParseJunction(TTokenKind::And));
        }
        // The explicit move is needed because a vector element, unlike a local variable, is not
        // moved by a plain return.
        if (parts.size() == 1)
            return std::move(parts.front());
        return std::make_unique<TJunctionNode>(isAnd, std::move(parts));
    }

    TNodePtr ParseNot()
    {
        // Lowers the depth again on each way out, be it a return or an exception, so neighbouring
        // parentheses do not add up.
        struct TLevel
        {
            int &Depth;
            ~TLevel() { --Depth; }
        } level{++m_depth};
        // The innermost comparison passes through here too and counts as a level, hence the 1.
        // Twenty parentheses around a comparison reach 21 and pass; one more reaches 22 and fails.
        if (m_depth > MaxNesting + 1)
            Fail(QStringLiteral("parentheses and NOT are nested more than %1 deep at %2")
                     .arg(MaxNesting)
                     .arg(Where(Peek())));
        if (Peek().Kind == TTokenKind::Not) {
            Take();
            // NOT takes the next condition only: "NOT A = 1 AND B = 2" is (NOT A = 1) AND B = 2.
            // Repeated NOTs nest, one level each.
            return std::make_unique<TNotNode>(ParseNot());
        }
        if (Peek().Kind == TTokenKind::Open) {
            const TToken open = Take();
            // Parentheses steer the grouping and leave no node of their own.
            TNodePtr inner = ParseOr();
            if (Peek().Kind != TTokenKind::Close) {
                FailExpected(Peek(), QStringLiteral("\")\" for the \"(\" at position %1")
                                         .arg(open.Position));
            }
            Take();
            return inner;
        }
        return ParseComparison();
    }

    TNodePtr ParseComparison()
    {
        // A text literal may also begin a comparison such as "'A' = CODE", so the token after it
        // decides. One more token is certain to exist, because End follows the last text.
        if (Peek().Kind == TTokenKind::Text
            && m_tokens[m_next + 1].Kind == TTokenKind::Contains)
            return ParseContains();
        TOperand left = ParseOperand();
        if (Peek().Kind != TTokenKind::Compare)
            FailExpected(Peek(), QStringLiteral("a comparison operator"));
        const TToken opToken = Take();
        TOperand right = ParseOperand();
        TCompareOp op = opToken.Op;
        // The field goes to the left, which leaves one order to handle later: "5 < QTY" becomes
        // "QTY > 5". Swapping without turning the operator round would reverse the condition.
        if (left.Kind != TTokenKind::Name && right.Kind == TTokenKind::Name) {
            std::swap(left, right);
            op = Mirrored(op);
        }
        // If the left side is still no field after the swap, both sides are literals.
        if (left.Kind != TTokenKind::Name) {
            Fail(QStringLiteral("the comparison at position %1 names no field")
                     .arg(left.Position));
        }
        if (right.Kind == TTokenKind::Name)
            return FieldAgainstField(left.Index, op, right.Index);
        return FieldAgainstValue(left.Index, op, right);
    }

    TNodePtr ParseContains()
    {
        const QString needle = Take().Value;
        Take();
        TToken name = Take();
        if (name.Kind != TTokenKind::Name)
            FailExpected(name, QStringLiteral("a field after \"$\""));
        TContainsNode::TFold fold = TContainsNode::TFold::None;
        const QString word = name.Value.toUpper();
        // The two words act as functions only before a parenthesis, so a field that happens to be
        // named Lower can still be searched.
        if (Peek().Kind == TTokenKind::Open && (word == u"LOWER" || word == u"UPPER")) {
            fold = word == u"LOWER" ? TContainsNode::TFold::Lower : TContainsNode::TFold::Upper;
            const TToken open = Take();
            name = Take();
            if (name.Kind != TTokenKind::Name)
                FailExpected(name, QStringLiteral("a field in %1()").arg(word));
            if (Peek().Kind != TTokenKind::Close) {
                FailExpected(Peek(), QStringLiteral("\")\" for the \"(\" at position %1")
                                         .arg(open.Position));
            }
            Take();
        }
        const TOperand field = ParseOperandName(name);
        const TFieldDef &def = m_fields.at(field.Index);
        if (!def.IsText())
            Fail(QStringLiteral("%1 field %2 holds no text for \"$\"")
                     .arg(KindName(def.Kind), def.Name));
        return std::make_unique<TContainsNode>(field.Index, def, needle, fold);
    }

    TOperand ParseOperandName(const TToken &token)
    {
        for (int i = 0; i < m_fields.size(); ++i) {
            if (m_fields.at(i).Name.compare(token.Value, Qt::CaseInsensitive) == 0) {
                // This is the one place where a field is recorded as used. The row size check in
                // Matches rests on it, so every new way of naming a field has to come through
                // here.
                m_usedFields.insert(i);
                return {TTokenKind::Name, i, {}, token.Position};
            }
        }
        Fail(QStringLiteral("unknown field \"%1\"").arg(token.Value));
    }

    TOperand ParseOperand()
    {
        const TToken token = Take();
        switch (token.Kind) {
        case TTokenKind::Name:
            return ParseOperandName(token);
        case TTokenKind::Number:
        case TTokenKind::Text:
        case TTokenKind::True:
        case TTokenKind::False:
        case TTokenKind::Null:
            return {token.Kind, -1, token.Value, token.Position};
        default:
            FailExpected(token, QStringLiteral("a field or a value"));
        }
    }

    TNodePtr EmptyTest(int index, TCompareOp op, const QString &what) const
    {
        // Less and greater have no meaning against an empty value, so they are refused instead of
        // quietly matching nothing.
        if (op != TCompareOp::Equal && op != TCompareOp::NotEqual)
            Fail(QStringLiteral("%1 can only be compared with = or <>").arg(what));
        return std::make_unique<TEmptyTestNode>(index, m_fields.at(index),
                                                op == TCompareOp::Equal);
    }

    QString Describe(const TOperand &literal) const
    {
        switch (literal.Kind) {
        case TTokenKind::Number: return QStringLiteral("the number %1").arg(literal.Value);
        case TTokenKind::Text: return QStringLiteral("the text '%1'").arg(literal.Value);
        default: return QStringLiteral("a logical value");
        }
    }

    // Chooses the node for "field op literal". NULL is accepted for every kind; next the literal's
    // type is checked against the field's; then the literal is converted once, here, so that
    // matching a row costs no conversion of it.
    TNodePtr FieldAgainstValue(int index, TCompareOp op, const TOperand &literal) const
    {
        const TFieldDef &def = m_fields.at(index);
        if (literal.Kind == TTokenKind::Null)
            return EmptyTest(index, op, QStringLiteral("NULL"));

        // Fail throws, so nothing after a call to this lambda is executed.
        const auto incompatible = [&]() {
            Fail(QStringLiteral("%1 field %2 cannot be compared with %3")
                     .arg(KindName(def.Kind), def.Name, Describe(literal)));
        };
        const bool isText = literal.Kind == TTokenKind::Text;
        const bool isLogical = literal.Kind == TTokenKind::True
            || literal.Kind == TTokenKind::False;

        if (def.IsText()) {
            if (!isText)
                incompatible();
            // Not cut to the field's length: a longer literal must never equal a
            // stored value it merely starts with.
            return std::make_unique<TFieldValueNode<QString>>(index, def, op,
                                                              TrimTrailingBlanks(literal.Value));
        }

        // A Logical field takes .T. or a text such as 'Y', a Date only text, and a number field a
        // number or a text holding one. The remaining kinds, DateTime, Binary and Image, can only
        // be tested against NULL.
        switch (def.Kind) {
        case TFieldKind::Logical:
            if (!isText && !isLogical)
                incompatible();
            break;
        case TFieldKind::Date:
            if (!isText)
                incompatible();
            break;
        case TFieldKind::Numeric:
        case TFieldKind::Integer:
            if (isLogical)
                incompatible();
            break;
        default:
            Fail(QStringLiteral("%1 field %2 can only be compared with NULL")
                     .arg(KindName(def.Kind), def.Name));
        }
        // Outside text fields, blank text asks for the empty value: DUE = '' becomes an IS NULL
        // test.
        if (isText && literal.Value.trimmed().isEmpty())
            return EmptyTest(index, op, QStringLiteral("an empty value"));

        QVariant given;
        if (isLogical) {
            given = literal.Kind == TTokenKind::True;
        } else if (isText) {
            given = literal.Value;
        } else {
            // The number is first read with as many decimals as were written, up to the type's
            // limit, so "12.50" is read at scale 2. Rounding to the field's own decimals is left
            // to NormalizeFieldValue.
            const qsizetype point = literal.Value.indexOf(u'.');
            const int decimals = point < 0 ? 0
                : int(std::min<qsizetype>(literal.Value.size() - point - 1, TDecimal::MaxScale));
            std::optional<TDecimal> number;
            try {
                number = TDecimal::Parse(literal.Value, decimals);
            } catch (const EDatabaseError &) {
                // overflow; reported below like a number that does not parse
            }
            if (!number)
                Fail(QStringLiteral("the number %1 is out of range").arg(literal.Value));
            // A whole number reaches an Integer field as qint64; one with decimals goes in as a
            // decimal and is rounded half to even, so 2.5 is compared as 2.
            if (def.Kind == TFieldKind::Integer && number->Scale() == 0)
                given = number->Units();
            else
                given = QVariant::fromValue(*number);
        }

        QString problem;
        try {
            // The literal follows the same rules as a stored value, including rounding and the
            // limit on length. For a field with two decimals 1.005 is compared as 1.00, and a
            // number too wide for the field is an error.
            const QVariant stored = NormalizeFieldValue(def, given);
            switch (def.Kind) {
            case TFieldKind::Logical:
                return ValueNode<bool>(index, op, stored);
            case TFieldKind::Date:
                return ValueNode<QDate>(index, op, stored);
            case TFieldKind::Numeric:
                return ValueNode<TDecimal>(index, op, stored);
            default:
                return ValueNode<qint64>(index, op, stored);
            }
        } catch (const EExpressionError &) {
            // EExpressionError derives from EDatabaseError and can come from EmptyTest in this
            // block. Passing it on first keeps a finished message from being wrapped in a second
            // one.
            throw;
        } catch (const EDatabaseError &error) {
            problem = error.Message();
        }
        Fail(QStringLiteral("%1 does not convert for %2 field %3: %4")
                 .arg(Describe(literal), KindName(def.Kind), def.Name, problem));
    }

    template<typename T>
    TNodePtr ValueNode(int index, TCompareOp op, const QVariant &stored) const
    {
        const TFieldDef &def = m_fields.at(index);
        const std::optional<T> value = ReadValue<T>(stored, def);
        // Reached when a text that is not blank still normalises to NULL, such as the "  /  /    "
        // of a cleared date edit.
        if (!value)
            return EmptyTest(index, op, QStringLiteral("an empty value"));
        return std::make_unique<TFieldValueNode<T>>(index, def, op, *value);
    }

    TNodePtr FieldAgainstField(int left, TCompareOp op, int right) const
    {
        const TFieldDef &a = m_fields.at(left);
        const TFieldDef &b = m_fields.at(right);
        // Char and Memo may be mixed, since both are read and compared as text whatever their
        // lengths.
        if (a.IsText() && b.IsText())
            return std::make_unique<TFieldFieldNode<QString>>(left, a, op, right, b);
        // Numeric fields of different decimals are stored at different scales
        // on SQLite, so their columns cannot be compared directly.
        if (a.Kind != b.Kind || (a.Kind == TFieldKind::Numeric && a.Decimals != b.Decimals)) {
            Fail(QStringLiteral("%1 field %2 cannot be compared with %3 field %4")
                     .arg(KindName(a.Kind), a.Name, KindName(b.Kind), b.Name));
        }
        // The kinds are equal from here on, so the left one picks the storage type for both.
        // DateTime, Binary and Image have no such comparison.
        switch (a.Kind) {
        case TFieldKind::Logical:
            return std::make_unique<TFieldFieldNode<bool>>(left, a, op, right, b);
        case TFieldKind::Date:
            return std::make_unique<TFieldFieldNode<QDate>>(left, a, op, right, b);
        case TFieldKind::Numeric:
            return std::make_unique<TFieldFieldNode<TDecimal>>(left, a, op, right, b);
        case TFieldKind::Integer:
            return std::make_unique<TFieldFieldNode<qint64>>(left, a, op, right, b);
        default:
            Fail(QStringLiteral("%1 fields %2 and %3 can only be compared with NULL")
                     .arg(KindName(a.Kind), a.Name, b.Name));
        }
    }

    const QString &m_text;
    const TFieldDefs &m_fields;
    std::vector<TToken> m_tokens;
    size_t m_next = 0;
    // Number of ParseNot calls now open, which is the current depth of parentheses and NOTs.
    int m_depth = 0;
    QSet<int> m_usedFields;
};

} // namespace

// The parser reads the member copy of the text, which is set before the body runs. Nodes copy the
// field definitions they need, so the caller's field list may go away after construction. Bad text
// throws EExpressionError, and no object comes to exist.
TFilterExpression::TFilterExpression(const QString &text, const TFieldDefs &fields)
    : m_text(text)
{
    TFilterParser parser(m_text, fields);
    m_root = parser.Parse();
    m_fieldIndexes = parser.FieldIndexes();
    // The highest index used plus one: a filter on fields 0 and 4 needs rows of at least 5 values,
    // even though it reads two.
    m_rowSize = m_fieldIndexes.isEmpty() ? 0 : m_fieldIndexes.last() + 1;
}

QString TFilterExpression::ToSql(const std::function<QString(const QString &)> &quoteIdentifier,
                                 TSqlParams &params) const
{
    // New parameters go after those already in the list, so this SQL must be placed behind the
    // text whose marks the earlier ones fill.
    return m_root->ToSql(quoteIdentifier, params);
}

QList<TFilterExpression::TTerm> TFilterExpression::Terms() const
{
    QList<TTerm> terms;
    m_root->CollectTerms(terms);
    return terms;
}

bool TFilterExpression::Matches(const QVariantList &row) const
{
    // Checked once here for the whole tree; a shorter row would make the nodes read past its end.
    // Extra values are ignored.
    if (row.size() < m_rowSize) {
        throw EDatabaseError(QStringLiteral("Filter \"%1\" reads %2 values but the record has %3")
                                 .arg(m_text)
                                 .arg(m_rowSize)
                                 .arg(row.size()));
    }
    return m_root->Matches(row);
}

// Makes any text usable as a literal inside a filter: O'Brien becomes 'O''Brien', which
// TokenizeText turns back. Double quotes need no treatment, being ordinary characters between
// single ones.
QString FilterLiteral(const QString &text)
{
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("''"));
    return u'\'' + quoted + u'\'';
}
