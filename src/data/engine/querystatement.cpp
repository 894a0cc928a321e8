/*
 * Rewrites SQL text so that SQLite and PostgreSQL give the same exact amounts, and holds the
 * amount arithmetic that the rewritten text relies on. PrepareQueryStatement cuts the text into
 * tokens, gives each placeholder its value and hands them to a TReader, which parses them into a
 * tree, settles types and scales, and writes the tree out for one engine. On SQLite an amount is
 * an integer counting units of its scale, so constants and operands are scaled until they agree,
 * and rounding, storing and averaging go through qm_ functions; PostgreSQL keeps its own numeric
 * arithmetic. Text that the tree does not cover raises TUnparsed and is passed on nearly as
 * written, provided it names no numeric field. The order is fixed: Parse, Settle, Emit, then
 * ResultColumns.
 */
#include "data/engine/querystatement.h"

#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/sqldriver.h"

#include <QLocale>
#include <QSet>

#include <limits>

namespace {

using Int128 = __int128;

// Zero and negative exponents give 1. Callers keep the exponent small enough for 128 bits, which
// hold powers of ten up to 10^38.
Int128 Pow10Wide(int exponent)
{
    Int128 value = 1;
    for (int i = 0; i < exponent; ++i)
        value *= 10;
    return value;
}

// The divisor has to be positive. Division in C++ cuts toward zero, so the remainder decides
// whether to step one further away from it: -25 / 10 gives -2 with remainder -5, and since 5 * 2
// >= 10 the answer is -3; -24 / 10 stays -2.
Int128 DivRoundHalfAway(Int128 value, Int128 divisor)
{
    const Int128 quotient = value / divisor;
    Int128 remainder = value % divisor;
    if (remainder < 0)
        remainder = -remainder;
    if (remainder * 2 >= divisor)
        return quotient + (value < 0 ? -1 : 1);
    return quotient;
}

QString WideText(Int128 value, int scale)
{
    const bool negative = value < 0;
    auto magnitude = static_cast<unsigned __int128>(negative ? -value : value);
    QString digits;
    // Runs at least once, so that zero is written as "0" and not as an empty text.
    do {
        digits.prepend(QChar(u'0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    // Zeros are put in front until one digit stands before the point: 5 at scale 2 becomes "005"
    // and then "0.05".
    if (scale > 0) {
        if (digits.size() <= scale)
            digits.prepend(QString(scale - digits.size() + 1, u'0'));
        digits.insert(digits.size() - scale, u'.');
    }
    return negative ? u'-' + digits : digits;
}

// ---------------------------------------------------------------------------
// Tokens

struct TToken
{
    // Space covers comments too. A Param carries its name in Text without the colon, or an empty
    // Text for "?", and that is how PrepareQueryStatement tells the two apart. Literal and Quoted
    // keep their quotes in Text, with doubled quotes still doubled.
    enum Kind { Word, Quoted, Literal, Number, Param, Symbol, Space } Type;
    QString Text;
    QVariant Value; // of a placeholder
};

// Cuts the text from left to right without losing any of it, since PlainText may have to write it
// out again. Nothing is refused here: an unclosed quote or comment simply runs to the end of the
// text, and a character that fits nowhere becomes a Symbol of its own.
QList<TToken> Tokenize(const QString &sql)
{
    QList<TToken> tokens;
    qsizetype i = 0;
    const qsizetype n = sql.size();
    // Gives a null character past the end, so the branches below can look one or two characters
    // ahead without checking the length.
    auto at = [&](qsizetype k) { return k < n ? sql.at(k) : QChar(); };
    while (i < n) {
        const QChar c = sql.at(i);
        const qsizetype start = i;
        if (c.isSpace()) {
            while (i < n && sql.at(i).isSpace())
                ++i;
            tokens.append({TToken::Space, sql.mid(start, i - start), {}});
        } else if (c == u'-' && at(i + 1) == u'-') {
            // A comment counts as white space, so a "?" or a quote inside it is not taken for a
            // placeholder or the start of a literal.
            while (i < n && sql.at(i) != u'\n')
                ++i;
            tokens.append({TToken::Space, sql.mid(start, i - start), {}});
        } else if (c == u'/' && at(i + 1) == u'*') {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            tokens.append({TToken::Space, sql.mid(start, i - start), {}});
        } else if (c == u'\'' || c == u'"') {
            ++i;
            while (i < n) {
                if (sql.at(i) == c) {
                    // A doubled quote is part of the text and does not end it: 'it''s' stays one
                    // token.
                    if (at(i + 1) == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            tokens.append({c == u'\'' ? TToken::Literal : TToken::Quoted, sql.mid(start, i - start), {}});
        } else if (c.isLetter() || c == u'_') {
            while (i < n && (sql.at(i).isLetterOrNumber() || sql.at(i) == u'_' || sql.at(i) == u'$'))
                ++i;
            tokens.append({TToken::Word, sql.mid(start, i - start), {}});
        } else if (c.isDigit() || (c == u'.' && at(i + 1).isDigit())) {
            while (i < n && (sql.at(i).isDigit() || sql.at(i) == u'.'))
                ++i;
            // The exponent belongs to the number only when a digit follows, with or without a
            // sign: "1e5" and "1e-5" are one token, while in "2em" the number ends at 2 and "em"
            // becomes a word.
            if ((at(i) == u'e' || at(i) == u'E')
                && (at(i + 1).isDigit()
                    || ((at(i + 1) == u'+' || at(i + 1) == u'-') && at(i + 2).isDigit()))) {
                // Skips the "e" and the sign or first digit after it, which the condition has
                // already checked.
                i += 2;
                while (i < n && sql.at(i).isDigit())
                    ++i;
            }
            tokens.append({TToken::Number, sql.mid(start, i - start), {}});
        } else if (c == u'?') {
            ++i;
            // An empty Text marks a positional placeholder.
            tokens.append({TToken::Param, QString(), {}});
        } else if (c == u':' && at(i + 1) == u':') {
            // PostgreSQL's cast, not a placeholder.
            i += 2;
            tokens.append({TToken::Symbol, QStringLiteral("::"), {}});
        } else if (c == u':' && (at(i + 1).isLetter() || at(i + 1) == u'_')) {
            ++i;
            while (i < n && (sql.at(i).isLetterOrNumber() || sql.at(i) == u'_'))
                ++i;
            tokens.append({TToken::Param, sql.mid(start + 1, i - start - 1), {}});
        } else {
            static const QStringList pairs{"<=", ">=", "<>", "!=", "==", "||"};
            // Two-character operators are tried first; otherwise "<=" would reach the parser as
            // "<" followed by "=".
            const QString two = sql.mid(i, 2);
            if (pairs.contains(two)) {
                i += 2;
                tokens.append({TToken::Symbol, two, {}});
            } else {
                ++i;
                tokens.append({TToken::Symbol, QString(c), {}});
            }
        }
    }
    return tokens;
}

// Words that stay keywords where they stand; a field of the same name is
// written quoted instead.
const QSet<QString> &Keywords()
{
    static const QSet<QString> words{
        "SELECT", "FROM",  "WHERE", "AND",    "OR",      "NOT",    "ORDER",  "BY",     "GROUP",
        "HAVING", "AS",    "ON",    "JOIN",   "LEFT",    "RIGHT",  "INNER",  "OUTER",  "FULL",
        "CROSS",  "SET",   "UPDATE", "DELETE", "INSERT", "INTO",   "VALUES", "NULL",   "IS",
        "IN",     "LIKE",  "BETWEEN", "DISTINCT", "LIMIT", "OFFSET", "UNION", "ALL",   "CASE",
        "WHEN",   "THEN",  "ELSE",  "END",    "EXISTS",  "TRUE",   "FALSE",  "COUNT",  "SUM",
        "MIN",    "MAX",   "AVG",   "UPPER",  "LOWER",   "COALESCE", "CAST", "ESCAPE", "DEFAULT",
    };
    return words;
}

// Words that end an expression or a list and so are never a bare alias.
const QSet<QString> &Reserved()
{
    // Compared with Keywords, this set also holds words such as ASC, DESC and COLLATE. Without
    // them the parser would take the word after an expression for its alias: in "ORDER BY X DESC"
    // or "FROM T WHERE" the last word has to stay available to the clause that follows.
    static const QSet<QString> words{
        "SELECT", "FROM",   "WHERE",  "GROUP",   "ORDER",   "HAVING",  "LIMIT", "OFFSET",
        "UNION",  "INTERSECT", "EXCEPT", "JOIN", "LEFT",    "RIGHT",   "FULL",  "INNER",
        "OUTER",  "CROSS",  "NATURAL", "ON",     "USING",   "AS",      "SET",   "VALUES",
        "INTO",   "AND",    "OR",     "NOT",     "IS",      "IN",      "LIKE",  "ILIKE",
        "GLOB",   "BETWEEN", "CASE",  "WHEN",    "THEN",    "ELSE",    "END",   "ESCAPE",
        "COLLATE", "ISNULL", "NOTNULL", "RETURNING", "WITH", "ASC",    "DESC",  "NULLS",
        "WINDOW", "OVER",   "FILTER",
    };
    return words;
}

// The old reading: field names quoted, nothing else touched. Kept for
// statements the tree does not cover when they name no numeric field.
QString PlainText(const QList<TToken> &tokens, const QHash<QString, QString> &fields,
                  TSqlParams &params)
{
    // Copies token after token, comments and spacing included. Words that match a field are
    // written quoted in the database's own spelling, and both kinds of placeholder become "?"
    // while their values are appended to params in the same order.
    QString out;
    auto previousSignificant = [&](qsizetype at) -> const TToken * {
        for (qsizetype j = at - 1; j >= 0; --j)
            if (tokens[j].Type != TToken::Space)
                return &tokens[j];
        return nullptr;
    };
    auto nextSignificant = [&](qsizetype at) -> const TToken * {
        for (qsizetype j = at + 1; j < tokens.size(); ++j)
            if (tokens[j].Type != TToken::Space)
                return &tokens[j];
        return nullptr;
    };
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const TToken &token = tokens[i];
        if (token.Type == TToken::Param) {
            out += u'?';
            params.append({token.Value, {}});
            continue;
        }
        if (token.Type != TToken::Word) {
            out += token.Text;
            continue;
        }
        const QString upper = token.Text.toUpper();
        const auto field = fields.constFind(upper);
        bool asField = field != fields.constEnd();
        if (asField) {
            const TToken *before = previousSignificant(i);
            const TToken *after = nextSignificant(i);
            // After a dot a word can only name a column, so it is quoted even when it is also a
            // keyword.
            const bool qualified = before && before->Type == TToken::Symbol && before->Text == u".";
            if (!qualified) {
                // In "ORDER BY PRICE DESC" the word before is a plain name, so DESC is the
                // direction. In "ORDER BY DESC" the word before is the keyword BY, and after a
                // comma there is no word at all; there DESC is read as the field.
                if (upper == u"DESC" || upper == u"ASC") {
                    // After an expression these words give the sort direction.
                    asField = !(before && (before->Type == TToken::Word || before->Type == TToken::Quoted
                                           || before->Type == TToken::Number
                                           || (before->Type == TToken::Symbol && before->Text == u")")))
                              || (before && before->Type == TToken::Word
                                  && Keywords().contains(before->Text.toUpper()));
                } else if (upper == u"DATE") {
                    // DATE followed by a literal is a typed date constant; anywhere else it is the
                    // field.
                    asField = !(after && after->Type == TToken::Literal);
                } else if (Keywords().contains(upper)) {
                    asField = false;
                }
            }
        }
        out += asField ? TSqlDriver::QuoteIdentifier(*field) : token.Text;
    }
    return out;
}

// ---------------------------------------------------------------------------
// The tree

struct TUnparsed
{
};

// Brackets, NOT, signs, calls and subqueries nest at most this deep while the text is
// read, and an expression's tree (a chain such as a + b + c ... too) is at most
// MaxTreeDepth high, so that reading it, typing it and writing it out again stay well
// within a thread's stack. SQLite refuses trees over 1000 high itself.
constexpr int MaxNesting = 250;
// Checked in Add rather than by the recursion guard: a chain such as a + b + c is read in a loop
// and uses little nesting, yet it makes a tree as high as the chain is long.
constexpr int MaxTreeDepth = 1000;

[[noreturn]] void ThrowTooDeep()
{
    throw EDatabaseError(QStringLiteral("The SQL text nests too deep to be read: at most %1 levels "
                                        "of brackets, NOT, signs, functions and subqueries, and "
                                        "at most %2 operations in a row")
                             .arg(MaxNesting)
                             .arg(MaxTreeDepth));
}

// Dec is an amount, with its decimals in Scale; Int is a whole number that may still be scaled up
// to meet one. Unknown is let through as long as no amount is involved. Average stands apart
// because its value is a text made at the end of the aggregate, so it may only be a result column.
enum class TValue { Unknown, Null, Int, Dec, Text, Bool, Other, Average };

// A node of the expression tree. Nodes live in TReader::m_exprs and refer to each other by index,
// as they refer to subqueries by index into m_selects. The parser fills the upper part and Settle
// the lower; which fields mean something depends on Kind, and the order of Args is fixed per kind.
struct TExpr
{
    enum TKind {
        Number, String, Null, Keyword, Param, Column, Star, Unary, Postfix, Binary, Between,
        In, InSelect, IsNull, Call, Case, Cast, PgCast, Subquery, Exists, Row, TypedLiteral,
    };
    TKind Kind = Null;
    QString Text;      // operator, function, literal, type, or the column as written
    QString Qualifier; // of a column or star
    QList<int> Args;
    int Select = -1;
    bool Not = false;
    bool Distinct = false;
    bool StarArg = false;
    bool HasOperand = false; // CASE x WHEN ...
    bool HasElse = false;
    bool HasEscape = false;
    QVariant Value; // of a placeholder
    int From = 0;   // token span, for messages
    int To = 0;

    // What it is, found after parsing.
    TValue Type = TValue::Unknown;
    // Decimals the value has by itself. On SQLite the written expression yields units of this
    // scale unless Want raises it.
    int Scale = 0;
    std::optional<TDecimal> Const; // a number known before the statement runs
    bool Adaptable = false;        // a text constant that may be read as a number
    std::optional<TFieldDef> Field;
    // Only ever raised, and -1 while no context asks for more than Scale. EmitExpr multiplies by
    // the power of ten between the two.
    int Want = -1;                 // scale the context needs
    // Set when a computed number is assigned to a number field; on SQLite the value is then
    // wrapped in qm_store, which rounds it and checks its range as each row is written.
    std::optional<TFieldDef> Store;
    bool Typed = false;
    int Depth = 1; // of the tree below it, subqueries included
};

// A result column is either an expression with an optional alias or a star; for a star, Expr stays
// -1 and has to be skipped wherever expressions are typed.
struct TItem
{
    int Expr = -1;
    QString Alias; // as written
    QString Star;  // "*" or "x.*"
};

// One entry of a FROM clause: either Table or Select is set, and On and Using hold the condition
// that joins it to the entries before.
struct TSource
{
    QString Join; // empty for the first, else "," or the join words
    QString Table;
    QString Alias;
    int Select = -1;
    int On = -1;
    QString Using;
};

struct TCore
{
    bool Distinct = false;
    QList<TItem> Items;
    QList<TSource> From;
    int Where = -1;
    QList<int> GroupBy;
    int Having = -1;
};

// Cores are the parts of a compound and SetOps the words between them, so there is one more core
// than there are set operations. ORDER BY, LIMIT and OFFSET belong to the compound as a whole.
struct TSelect
{
    QList<TCore> Cores;
    QStringList SetOps;
    QList<QPair<int, QString>> OrderBy;
    int Limit = -1;
    int Offset = -1;
    // Per column: the scale a context wants of it.
    QList<int> Want;
    // Set before the work starts, so a select that is reached from several places is typed once.
    bool Typed = false;
    int Depth = 0; // of its expressions' trees
};

struct TCte
{
    QString Name;
    QString Columns; // "(a, b)" as written, or empty
    int Select = -1;
};

// Reads one statement into a tree and writes it out again for either engine. Parse builds m_exprs
// and m_selects and throws TUnparsed for whatever it does not cover. Settle then types the tree
// bottom up, records the scales that contexts need and refuses what cannot be exact. Emit walks
// the tree in text order, so that the parameters it collects match the "?" signs it writes. Each
// step relies on the one before it.
class TReader
{
public:
    TReader(TDatabase &db, const QList<TToken> &tokens) : m_db(db)
    {
        for (const TToken &token : tokens)
            if (token.Type != TToken::Space)
                m_tokens << token;
        const QStringList known = db.TableNames();
        // Any word equal to a table name counts, wherever it stands, and each table is listed
        // once, in lower case. This happens before parsing, so the list is there for statements
        // the parser gives up on as well.
        for (const TToken &token : std::as_const(m_tokens))
            if (token.Type == TToken::Word && known.contains(token.Text.toLower())
                && !m_tables.contains(token.Text.toLower()))
                m_tables << token.Text.toLower();
        // When two tables share a field name, the first table in the text wins. This map serves
        // names without a qualifier; qualified ones are looked up in their own table by
        // TypeColumn.
        for (const QString &table : std::as_const(m_tables))
            for (const TFieldDef &def : db.TableInfo(table)->Fields)
                if (!m_fields.contains(def.Name.toUpper()))
                    m_fields.insert(def.Name.toUpper(), def);
    }

    const QStringList &Tables() const { return m_tables; }
    const QHash<QString, TFieldDef> &Fields() const { return m_fields; }

    // Picks the statement by its first word. A failed Expect or a leftover token throws TUnparsed,
    // and the caller then decides whether the text may run without the tree; an EDatabaseError
    // from here is final.
    void Parse()
    {
        if (IsWord("WITH")) {
            Take();
            do {
                TCte cte;
                cte.Name = TakeName();
                if (IsSymbol("(")) {
                    // The column list is not interpreted, only copied, so Emit writes it back as
                    // it was read.
                    const int start = m_pos;
                    SkipParens();
                    cte.Columns = SpanText(start, m_pos);
                }
                ExpectWord("AS");
                ExpectSymbol("(");
                cte.Select = ParseSelect();
                ExpectSymbol(")");
                m_ctes << cte;
            } while (TakeSymbol(","));
        }
        if (IsWord("SELECT") || IsSymbol("(")) {
            m_kind = Kind::Select;
            m_select = ParseSelect();
        } else if (TakeWord("INSERT")) {
            m_kind = Kind::Insert;
            ExpectWord("INTO");
            m_table = TakeName();
            if (!IsSymbol("("))
                throw EDatabaseError(QStringLiteral("An INSERT names the fields it fills"));
            Take();
            do
                m_columns << TakeName();
            while (TakeSymbol(","));
            ExpectSymbol(")");
            if (TakeWord("VALUES")) {
                do {
                    ExpectSymbol("(");
                    QList<int> row;
                    do
                        row << ParseExpr();
                    while (TakeSymbol(","));
                    ExpectSymbol(")");
                    m_rows << row;
                } while (TakeSymbol(","));
            } else {
                // Whatever is not VALUES has to be a SELECT that supplies the rows; Emit tells the
                // two forms apart by m_select being 0 or more.
                m_select = ParseSelect();
            }
        } else if (TakeWord("UPDATE")) {
            m_kind = Kind::Update;
            m_table = TakeName();
            if (IsAlias())
                m_alias = TakeAlias();
            NameTarget();
            ExpectWord("SET");
            do {
                // In "SET t.col = ..." the qualifier is dropped, since the column can only belong
                // to the table being changed.
                QString column = TakeName();
                if (TakeSymbol("."))
                    column = TakeName();
                ExpectSymbol("=");
                m_sets.append({column, ParseExpr()});
            } while (TakeSymbol(","));
            if (TakeWord("WHERE"))
                m_where = ParseExpr();
        } else if (TakeWord("DELETE")) {
            m_kind = Kind::Delete;
            ExpectWord("FROM");
            m_table = TakeName();
            if (IsAlias())
                m_alias = TakeAlias();
            NameTarget();
            if (TakeWord("WHERE"))
                m_where = ParseExpr();
        } else {
            throw TUnparsed();
        }
        TakeSymbol(";");
        // Anything left over, such as a RETURNING clause or a second statement, means that the
        // tree would not represent the whole text, and writing it out would lose that part.
        if (m_pos < m_tokens.size())
            throw TUnparsed();
    }

    // Types every part and settles the scales each context needs.
    void Settle()
    {
        // In the order they are written, so that a later WITH part can name columns of an earlier
        // one: each is typed and then entered in m_derived under its name, before the main
        // statement is looked at.
        for (const TCte &cte : std::as_const(m_ctes)) {
            TypeSelect(cte.Select);
            m_derived.insert(cte.Name.toUpper(), cte.Select);
        }
        switch (m_kind) {
        case Kind::Select:
            TypeSelect(m_select);
            break;
        case Kind::Insert: {
            const TFieldDefs &fields = m_db.TableInfo(m_table)->Fields;
            QList<TFieldDef> targets;
            for (const QString &column : std::as_const(m_columns))
                targets << TargetField(fields, column);
            for (const QList<int> &row : std::as_const(m_rows)) {
                // Checked before the loop, which uses the same index for values and targets.
                if (row.size() != targets.size())
                    throw EDatabaseError(QStringLiteral("An INSERT gives %1 values for %2 fields")
                                             .arg(row.size())
                                             .arg(targets.size()));
                for (int i = 0; i < row.size(); ++i) {
                    // Type first, because Assign decides by the type and the constant that typing
                    // finds.
                    Type(row[i]);
                    Assign(row[i], targets[i]);
                }
            }
            if (m_select >= 0) {
                TypeSelect(m_select);
                TSelect &select = m_selects[m_select];
                for (const TCore &core : std::as_const(select.Cores)) {
                    if (core.Items.size() != targets.size())
                        throw EDatabaseError(QStringLiteral("An INSERT gives %1 values for %2 fields")
                                                 .arg(core.Items.size())
                                                 .arg(targets.size()));
                    for (int i = 0; i < core.Items.size(); ++i) {
                        // A star hides how many values it gives and of what type, so they could
                        // not be matched with the target fields.
                        if (!core.Items[i].Star.isEmpty())
                            throw EDatabaseError(QStringLiteral("An INSERT from a SELECT names the values it takes"));
                        // The expression was typed by TypeSelect already, so this call returns at
                        // once.
                        Type(core.Items[i].Expr);
                        Assign(core.Items[i].Expr, targets[i]);
                    }
                }
            }
            break;
        }
        case Kind::Update: {
            const TFieldDefs &fields = m_db.TableInfo(m_table)->Fields;
            for (const auto &[column, expr] : std::as_const(m_sets)) {
                Type(expr);
                Assign(expr, TargetField(fields, column));
            }
            Condition(m_where);
            break;
        }
        case Kind::Delete:
            Condition(m_where);
            break;
        }
    }

    // Writes the statement for one engine and appends the bound values to params. WITH parts are
    // written first because they come first in the text; the rest follows the same rule, since a
    // "?" is matched with its value by position alone.
    QString Emit(bool sqlite, TSqlParams &params)
    {
        // Set before anything is written: the Emit functions below read both members instead of
        // taking them as arguments.
        m_sqlite = sqlite;
        m_params = &params;
        QString out;
        if (!m_ctes.isEmpty()) {
            QStringList parts;
            for (const TCte &cte : std::as_const(m_ctes))
                parts << cte.Name + cte.Columns + QStringLiteral(" AS (") + EmitSelect(cte.Select) + u')';
            out = QStringLiteral("WITH ") + parts.join(QStringLiteral(", ")) + u' ';
        }
        switch (m_kind) {
        case Kind::Select:
            return out + EmitSelect(m_select);
        case Kind::Insert: {
            const TFieldDefs &fields = m_db.TableInfo(m_table)->Fields;
            QStringList columns;
            // Written as the table definition spells them, in quotes, so the case used in the
            // query does not matter.
            for (const QString &column : std::as_const(m_columns))
                columns << TSqlDriver::QuoteIdentifier(TargetField(fields, column).Name);
            out += QStringLiteral("INSERT INTO %1 (%2) ").arg(m_table, columns.join(QStringLiteral(", ")));
            if (m_select >= 0)
                return out + EmitSelect(m_select);
            QStringList rows;
            for (const QList<int> &row : std::as_const(m_rows)) {
                QStringList values;
                for (int expr : row)
                    values << EmitExpr(expr);
                rows << u'(' + values.join(QStringLiteral(", ")) + u')';
            }
            return out + QStringLiteral("VALUES ") + rows.join(QStringLiteral(", "));
        }
        case Kind::Update: {
            const TFieldDefs &fields = m_db.TableInfo(m_table)->Fields;
            QStringList sets;
            for (const auto &[column, expr] : std::as_const(m_sets))
                sets << TSqlDriver::QuoteIdentifier(TargetField(fields, column).Name)
                            + QStringLiteral(" = ") + EmitExpr(expr);
            out += QStringLiteral("UPDATE ") + m_table + TargetAlias()
                   + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "));
            if (m_where >= 0)
                out += QStringLiteral(" WHERE ") + EmitExpr(m_where);
            return out;
        }
        case Kind::Delete:
            out += QStringLiteral("DELETE FROM ") + m_table + TargetAlias();
            if (m_where >= 0)
                out += QStringLiteral(" WHERE ") + EmitExpr(m_where);
            return out;
        }
        return out;
    }

    // Tells the row reader how to turn SQLite's integers back into amounts, using the first core,
    // whose columns name the result. It is called after Emit, and takes the largest scale that any
    // context asked for, since the written expression was multiplied up to that.
    QList<TQueryColumnType> ResultColumns() const
    {
        QList<TQueryColumnType> columns;
        if (m_kind != Kind::Select)
            return columns;
        const TSelect &select = m_selects[m_select];
        const TCore &core = select.Cores.first();
        for (int i = 0; i < core.Items.size(); ++i) {
            const TItem &item = core.Items[i];
            // A star gives an unknown number of columns, so positions after it would not match;
            // without a list each column is read as the driver gives it.
            if (!item.Star.isEmpty())
                return {};
            const TExpr &e = m_exprs[item.Expr];
            TQueryColumnType column;
            if (e.Type == TValue::Average) {
                column.Kind = TQueryColumnType::AverageText;
            } else if (e.Type == TValue::Dec || (e.Type == TValue::Int && qMax(e.Want, select.Want[i]) > 0)) {
                column.Kind = TQueryColumnType::Units;
                // A whole number in a UNION with an amount of 2 decimals has Type Int but a Want
                // of 2: the value 3 arrives as 300 and has to be read as 3.00.
                column.Scale = qMax(qMax(e.Scale, e.Want), select.Want[i]);
            } else if (e.Type == TValue::Int) {
                column.Kind = TQueryColumnType::Integer;
            }
            columns << column;
        }
        return columns;
    }

    // Finds a star beside a computed amount. Such an amount arrives as bare units and needs its
    // type by position, which the star makes impossible. A plain column does not count, since the
    // row reader recognises it by the field it comes from.
    bool HasStarWithAmounts() const
    {
        if (m_kind != Kind::Select)
            return false;
        const TCore &core = m_selects[m_select].Cores.first();
        bool star = false;
        bool amounts = false;
        for (const TItem &item : core.Items) {
            if (!item.Star.isEmpty()) {
                star = true;
                continue;
            }
            const TExpr &e = m_exprs[item.Expr];
            amounts = amounts
                      || ((e.Type == TValue::Dec || e.Type == TValue::Average) && e.Kind != TExpr::Column);
        }
        return star && amounts;
    }

private:
    enum class Kind { Select, Insert, Update, Delete };

    // -- token access --------------------------------------------------------

    const TToken *Peek(int ahead = 0) const
    {
        return m_pos + ahead < m_tokens.size() ? &m_tokens[m_pos + ahead] : nullptr;
    }
    bool IsWord(const char *word, int ahead = 0) const
    {
        // A quoted name is not a keyword: "FROM" in double quotes has type Quoted and does not
        // match here.
        const TToken *t = Peek(ahead);
        return t && t->Type == TToken::Word && t->Text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool IsSymbol(const char *symbol, int ahead = 0) const
    {
        const TToken *t = Peek(ahead);
        return t && t->Type == TToken::Symbol && t->Text == QLatin1String(symbol);
    }
    const TToken &Take()
    {
        // Running out of tokens is treated like any other text the reader cannot follow, so the
        // parsing functions need no check of their own before taking one.
        if (m_pos >= m_tokens.size())
            throw TUnparsed();
        return m_tokens[m_pos++];
    }
    bool TakeWord(const char *word)
    {
        if (!IsWord(word))
            return false;
        ++m_pos;
        return true;
    }
    bool TakeSymbol(const char *symbol)
    {
        if (!IsSymbol(symbol))
            return false;
        ++m_pos;
        return true;
    }
    void ExpectWord(const char *word)
    {
        if (!TakeWord(word))
            throw TUnparsed();
    }
    void ExpectSymbol(const char *symbol)
    {
        if (!TakeSymbol(symbol))
            throw TUnparsed();
    }
    QString TakeName()
    {
        const TToken &t = Take();
        // Reserved words are not accepted as names unless they are quoted. Quoted names are
        // returned with their quotes, so they can be written out unchanged; comparisons go through
        // Unquoted.
        if (t.Type == TToken::Word && !Reserved().contains(t.Text.toUpper()))
            return t.Text;
        if (t.Type == TToken::Quoted)
            return t.Text;
        throw TUnparsed();
    }
    bool IsAlias() const
    {
        const TToken *t = Peek();
        if (!t)
            return false;
        if (t->Type == TToken::Quoted)
            return true;
        // AS is itself a reserved word and is therefore tested separately.
        return t->Type == TToken::Word && (t->Text.compare(u"AS", Qt::CaseInsensitive) == 0
                                           || !Reserved().contains(t->Text.toUpper()));
    }
    QString TakeAlias()
    {
        TakeWord("AS");
        return TakeName();
    }
    void SkipParens()
    {
        // Expects to stand on the opening bracket and stops behind the one that closes it;
        // brackets inside are counted, and a missing one ends in TUnparsed from Take.
        int depth = 0;
        do {
            const TToken &t = Take();
            if (t.Type == TToken::Symbol && t.Text == u"(")
                ++depth;
            else if (t.Type == TToken::Symbol && t.Text == u")")
                --depth;
        } while (depth > 0);
    }
    QString SpanText(int from, int to) const
    {
        // Joins the tokens with single spaces, so NUMERIC(10,2) reads "( 10 , 2 )" inside. Besides
        // messages it also supplies the text of type arguments, USING lists and WITH column lists,
        // where the added spaces make no difference to the engine.
        QStringList parts;
        for (int i = from; i < to && i < m_tokens.size(); ++i)
            parts << (m_tokens[i].Type == TToken::Param ? QStringLiteral("?") : m_tokens[i].Text);
        return parts.join(u' ');
    }

    // -- statements ------------------------------------------------------------

    QString TargetAlias() const
    {
        // On SQLite the alias is left out of the statement, and EmitBare replaces it by the table
        // name in front of columns; the two have to stay in step.
        return m_alias.isEmpty() || m_sqlite ? QString() : QStringLiteral(" AS ") + m_alias;
    }

    // The table an UPDATE or DELETE changes, as its conditions name it.
    void NameTarget()
    {
        // Keys are upper case and tables lower case, as TypeColumn looks them up.
        m_aliases.insert(Unquoted(m_alias.isEmpty() ? m_table : m_alias).toUpper(), Unquoted(m_table).toLower());
    }

    // One level of the reader's recursion while it lasts.
    class TLevel
    {
    public:
        // Throws before it counts, so a refused level leaves the counter unchanged; the destructor
        // takes back only what was added, also when an exception passes through.
        explicit TLevel(int &nesting) : m_nesting(nesting)
        {
            if (m_nesting >= MaxNesting)
                ThrowTooDeep();
            ++m_nesting;
        }
        ~TLevel() { --m_nesting; }
        TLevel(const TLevel &) = delete;
        TLevel &operator=(const TLevel &) = delete;

    private:
        int &m_nesting;
    };

    // Reads a select with its set operations, ordering and limits, and answers its index in
    // m_selects. The select is stored only when it is complete, so subqueries inside it get lower
    // indexes than the select that holds them.
    int ParseSelect()
    {
        const TLevel level(m_nesting);
        // Nodes added from here on belong to this select or to the selects nested in it, which is
        // how its depth is found at the end.
        const qsizetype firstExpr = m_exprs.size();
        TSelect select;
        select.Cores << ParseCore();
        for (;;) {
            QString op;
            if (TakeWord("UNION"))
                op = TakeWord("ALL") ? QStringLiteral("UNION ALL") : QStringLiteral("UNION");
            else if (TakeWord("INTERSECT"))
                op = QStringLiteral("INTERSECT");
            else if (TakeWord("EXCEPT"))
                op = QStringLiteral("EXCEPT");
            else
                break;
            select.SetOps << op;
            select.Cores << ParseCore();
        }
        if (TakeWord("ORDER")) {
            ExpectWord("BY");
            do {
                const int expr = ParseExpr();
                QStringList suffix;
                if (IsWord("ASC") || IsWord("DESC"))
                    suffix << Take().Text.toUpper();
                if (IsWord("NULLS")) {
                    // Two tokens at once: NULLS and the FIRST or LAST behind it.
                    suffix << Take().Text.toUpper();
                    suffix << Take().Text.toUpper();
                }
                select.OrderBy.append({expr, suffix.join(u' ')});
            } while (TakeSymbol(","));
        }
        if (TakeWord("LIMIT")) {
            select.Limit = ParseExpr();
            if (TakeWord("OFFSET") || TakeSymbol(","))
                select.Offset = ParseExpr();
        }
        if (select.Offset < 0 && TakeWord("OFFSET"))
            select.Offset = ParseExpr();
        const int columns = int(select.Cores.first().Items.size());
        // One entry per column of the first core, -1 until a surrounding expression such as IN
        // (SELECT ...) asks for a scale.
        select.Want = QList<int>(columns, -1);
        for (qsizetype i = firstExpr; i < m_exprs.size(); ++i)
            select.Depth = qMax(select.Depth, m_exprs[i].Depth);
        m_selects << select;
        return int(m_selects.size() - 1);
    }

    // Reads one SELECT up to its HAVING clause. ORDER BY and LIMIT are left to ParseSelect, so a
    // bracketed part that has its own fails at the closing bracket and becomes TUnparsed.
    TCore ParseCore()
    {
        const TLevel level(m_nesting);
        TCore core;
        if (TakeSymbol("(")) {
            // A parenthesised SELECT as a part of a compound: read its one core.
            core = ParseCore();
            ExpectSymbol(")");
            return core;
        }
        ExpectWord("SELECT");
        if (TakeWord("DISTINCT"))
            core.Distinct = true;
        else
            TakeWord("ALL");
        do {
            TItem item;
            if (IsSymbol("*")) {
                Take();
                item.Star = QStringLiteral("*");
            } else if (Peek() && (Peek()->Type == TToken::Word || Peek()->Type == TToken::Quoted)
                       && IsSymbol(".", 1) && IsSymbol("*", 2)) {
                // Three tokens are looked at before any is taken, because "x.*" and "x.y * 2"
                // begin alike and the second has to go to ParseExpr whole.
                item.Star = Take().Text + QStringLiteral(".*");
                m_pos += 2;
            } else {
                item.Expr = ParseExpr();
                if (IsAlias() && !IsWord("FROM"))
                    item.Alias = TakeAlias();
            }
            core.Items << item;
        } while (TakeSymbol(","));
        if (TakeWord("FROM")) {
            core.From << ParseSource(QString());
            for (;;) {
                QString join;
                if (TakeSymbol(",")) {
                    join = QStringLiteral(",");
                } else {
                    QStringList words;
                    // Collects the words in front of JOIN in any combination and leaves it to the
                    // engine to judge them. If they are not followed by JOIN, the text is given
                    // up, since the words have been taken already.
                    while (IsWord("NATURAL") || IsWord("LEFT") || IsWord("RIGHT") || IsWord("FULL")
                           || IsWord("INNER") || IsWord("OUTER") || IsWord("CROSS"))
                        words << Take().Text.toUpper();
                    if (!TakeWord("JOIN")) {
                        if (!words.isEmpty())
                            throw TUnparsed();
                        break;
                    }
                    words << QStringLiteral("JOIN");
                    join = words.join(u' ');
                }
                TSource source = ParseSource(join);
                // Neither ON nor USING is required here, as for a comma or a CROSS JOIN.
                if (TakeWord("ON")) {
                    source.On = ParseExpr();
                } else if (TakeWord("USING")) {
                    const int start = m_pos;
                    SkipParens();
                    source.Using = SpanText(start, m_pos);
                }
                core.From << source;
            }
        }
        if (TakeWord("WHERE"))
            core.Where = ParseExpr();
        if (TakeWord("GROUP")) {
            ExpectWord("BY");
            do
                core.GroupBy << ParseExpr();
            while (TakeSymbol(","));
        }
        if (TakeWord("HAVING"))
            core.Having = ParseExpr();
        return core;
    }

    // Besides reading the source, it enters the name the source goes by: m_derived for a subquery,
    // m_aliases for a table. TypeColumn later resolves qualifiers through these maps, which hold
    // the names of the whole statement.
    TSource ParseSource(const QString &join)
    {
        TSource source;
        source.Join = join;
        if (TakeSymbol("(")) {
            source.Select = ParseSelect();
            ExpectSymbol(")");
        } else {
            source.Table = TakeName();
            if (TakeSymbol("."))
                source.Table += u'.' + TakeName();
        }
        if (IsAlias() && !IsWord("ON") && !IsWord("USING"))
            source.Alias = TakeAlias();
        if (source.Select >= 0) {
            // Without an alias there would be no key to enter the subquery under.
            if (source.Alias.isEmpty())
                throw TUnparsed();
            m_derived.insert(Unquoted(source.Alias).toUpper(), source.Select);
        } else {
            const QString table = Unquoted(source.Table).toLower();
            m_aliases.insert(Unquoted(source.Alias.isEmpty() ? source.Table : source.Alias).toUpper(), table);
        }
        return source;
    }

    // -- expressions -------------------------------------------------------------

    int Add(TExpr e, int from)
    {
        // The depth counts the nodes below, subqueries included, so it can be worked out from the
        // children alone; they have to be added before their parent. The limit is tested here,
        // before Type and the Emit functions recurse over the finished tree.
        int below = e.Select >= 0 ? m_selects[e.Select].Depth : 0;
        for (int arg : std::as_const(e.Args))
            below = qMax(below, m_exprs[arg].Depth);
        if (below >= MaxTreeDepth)
            ThrowTooDeep();
        e.Depth = below + 1;
        e.From = from;
        e.To = m_pos;
        m_exprs << e;
        return int(m_exprs.size() - 1);
    }

    // Reads operators as long as they bind tighter than minPrecedence and folds each into a new
    // left side. The right side is read with the operator's own precedence, so an equal operator
    // stops it: a - b - c becomes (a - b) - c, while in a + b * c the right side of "+" goes on to
    // take b * c.
    int ParseExpr(int minPrecedence = 0)
    {
        const TLevel level(m_nesting);
        const int from = m_pos;
        int left = ParseUnary();
        for (;;) {
            const TToken *t = Peek();
            if (!t)
                break;
            const QString upper = t->Type == TToken::Word ? t->Text.toUpper() : QString();
            const QString symbol = t->Type == TToken::Symbol ? t->Text : QString();
            // From loose to tight: OR 1, AND 2, comparisons 4, "||" 5, sums 6, products 7, casts
            // and COLLATE 9. Two levels are taken by ParseUnary: 3 for NOT and 8 for signs. NOT
            // counts as an operator here only when IN, LIKE, ILIKE, GLOB or BETWEEN follows it.
            int precedence = 0;
            if (upper == u"OR")
                precedence = 1;
            else if (upper == u"AND")
                precedence = 2;
            else if (upper == u"IS" || upper == u"IN" || upper == u"LIKE" || upper == u"ILIKE"
                     || upper == u"GLOB" || upper == u"BETWEEN" || upper == u"ISNULL"
                     || upper == u"NOTNULL" || (upper == u"NOT" && (IsWord("IN", 1) || IsWord("LIKE", 1)
                                                                 || IsWord("ILIKE", 1) || IsWord("GLOB", 1)
                                                                 || IsWord("BETWEEN", 1)))
                     || symbol == u"=" || symbol == u"==" || symbol == u"<>" || symbol == u"!="
                     || symbol == u"<" || symbol == u"<=" || symbol == u">" || symbol == u">=")
                precedence = 4;
            else if (symbol == u"||")
                precedence = 5;
            else if (symbol == u"+" || symbol == u"-")
                precedence = 6;
            else if (symbol == u"*" || symbol == u"/" || symbol == u"%")
                precedence = 7;
            else if (symbol == u"::" || upper == u"COLLATE")
                precedence = 9;
            // Zero means that the token is no operator, such as a comma, a closing bracket or the
            // next clause; it is left for the caller.
            if (precedence == 0 || precedence <= minPrecedence)
                break;
            Take();
            TExpr e;
            if (symbol == u"::") {
                e.Kind = TExpr::PgCast;
                e.Args << left;
                e.Text = TakeTypeName();
            } else if (upper == u"COLLATE") {
                e.Kind = TExpr::Postfix;
                e.Args << left;
                e.Text = QStringLiteral("COLLATE ") + Take().Text;
            } else if (upper == u"ISNULL" || upper == u"NOTNULL") {
                e.Kind = TExpr::IsNull;
                e.Not = upper == u"NOTNULL";
                e.Args << left;
            } else if (upper == u"IS") {
                // IS NOT NULL becomes an IsNull node with Not set. For other operands the NOT
                // moves into the operator text, and the flag is cleared so that it does not count
                // twice.
                e.Not = TakeWord("NOT");
                if (TakeWord("NULL")) {
                    e.Kind = TExpr::IsNull;
                    e.Args << left;
                } else {
                    e.Kind = TExpr::Binary;
                    e.Text = e.Not ? QStringLiteral("IS NOT") : QStringLiteral("IS");
                    e.Not = false;
                    e.Args << left << ParseExpr(4);
                }
            } else {
                QString op = upper.isEmpty() ? symbol : upper;
                if (op == u"NOT") {
                    e.Not = true;
                    op = Take().Text.toUpper();
                }
                if (op == u"BETWEEN") {
                    e.Kind = TExpr::Between;
                    // Both bounds are read at level 4, above AND; otherwise "x BETWEEN 1 AND 5"
                    // would take "1 AND 5" as its lower bound.
                    e.Args << left << ParseExpr(4);
                    ExpectWord("AND");
                    e.Args << ParseExpr(4);
                } else if (op == u"IN") {
                    ExpectSymbol("(");
                    e.Args << left;
                    if (IsWord("SELECT") || IsWord("WITH")) {
                        e.Kind = TExpr::InSelect;
                        e.Select = ParseSelect();
                    } else {
                        e.Kind = TExpr::In;
                        // An empty list is accepted and leaves only the tested value in Args.
                        if (!IsSymbol(")")) {
                            do
                                e.Args << ParseExpr();
                            while (TakeSymbol(","));
                        }
                    }
                    ExpectSymbol(")");
                } else {
                    e.Kind = TExpr::Binary;
                    // Both engines know "=" and "<>", so the alternative spellings end here and
                    // later code compares with these two alone.
                    e.Text = op == u"==" ? QStringLiteral("=") : op == u"!=" ? QStringLiteral("<>") : op;
                    e.Args << left << ParseExpr(precedence);
                    if ((op == u"LIKE" || op == u"ILIKE" || op == u"GLOB") && TakeWord("ESCAPE")) {
                        e.HasEscape = true;
                        e.Args << ParseExpr(5);
                    }
                }
            }
            // The span starts where the whole expression began, so a refusal quotes all of it and
            // not just the last operator.
            left = Add(e, from);
        }
        return left;
    }

    QString TakeTypeName()
    {
        QString name = Take().Text;
        if (IsSymbol("(")) {
            const int start = m_pos;
            SkipParens();
            // Arguments in brackets, as in NUMERIC(10, 2), are part of the type name.
            name += SpanText(start, m_pos);
        }
        return name;
    }

    int ParseUnary()
    {
        const int from = m_pos;
        if (IsSymbol("-") || IsSymbol("+") || IsSymbol("~")) {
            TExpr e;
            e.Kind = TExpr::Unary;
            e.Text = Take().Text;
            // Level 8 lets the sign bind tighter than a product but looser than a cast: -a * b is
            // (-a) * b, and -a::int is -(a::int).
            e.Args << ParseExpr(8);
            return Add(e, from);
        }
        // NOT EXISTS is left to ParsePrimary, which keeps it as one node. Other uses read their
        // operand at level 3, so NOT a = b negates the comparison while NOT a AND b negates only
        // a.
        if (IsWord("NOT") && !IsWord("EXISTS", 1)) {
            Take();
            TExpr e;
            e.Kind = TExpr::Unary;
            e.Text = QStringLiteral("NOT");
            e.Args << ParseExpr(3);
            return Add(e, from);
        }
        return ParsePrimary();
    }

    // Reads the smallest complete expression. The tests for words run from the specific to the
    // general, and a word that passes them all is taken for a column name; a new construct has to
    // be tested before that point.
    int ParsePrimary()
    {
        const int from = m_pos;
        const TToken &t = Take();
        TExpr e;
        switch (t.Type) {
        case TToken::Number:
            e.Kind = TExpr::Number;
            e.Text = t.Text;
            return Add(e, from);
        case TToken::Literal:
            e.Kind = TExpr::String;
            e.Text = t.Text;
            return Add(e, from);
        case TToken::Param:
            e.Kind = TExpr::Param;
            e.Value = t.Value;
            return Add(e, from);
        case TToken::Quoted:
            return ParseColumn(t.Text, from);
        case TToken::Symbol:
            if (t.Text == u"(") {
                if (IsWord("SELECT") || IsWord("WITH")) {
                    e.Kind = TExpr::Subquery;
                    e.Select = ParseSelect();
                    ExpectSymbol(")");
                    return Add(e, from);
                }
                QList<int> list;
                do
                    list << ParseExpr();
                while (TakeSymbol(","));
                ExpectSymbol(")");
                // The brackets themselves are not kept: operators are written out with brackets of
                // their own, so the grouping survives in the shape of the tree.
                if (list.size() == 1)
                    return list.first();
                e.Kind = TExpr::Row;
                e.Args = list;
                return Add(e, from);
            }
            throw TUnparsed();
        case TToken::Word:
            break;
        default:
            throw TUnparsed();
        }
        const QString upper = t.Text.toUpper();
        if (upper == u"NULL") {
            e.Kind = TExpr::Null;
            return Add(e, from);
        }
        if (upper == u"TRUE" || upper == u"FALSE") {
            e.Kind = TExpr::Keyword;
            e.Text = upper;
            // The one type set while parsing; Type leaves it alone because it is no longer
            // Unknown.
            e.Type = TValue::Bool;
            return Add(e, from);
        }
        if (upper == u"CASE") {
            e.Kind = TExpr::Case;
            // Args holds the operand if there is one, then a condition and a result for each WHEN,
            // and the ELSE value last. TypeExpr code and EmitBare walk the list by this order with
            // the help of HasOperand and HasElse.
            if (!IsWord("WHEN")) {
                e.HasOperand = true;
                e.Args << ParseExpr();
            }
            while (TakeWord("WHEN")) {
                e.Args << ParseExpr();
                ExpectWord("THEN");
                e.Args << ParseExpr();
            }
            if (TakeWord("ELSE")) {
                e.HasElse = true;
                e.Args << ParseExpr();
            }
            ExpectWord("END");
            return Add(e, from);
        }
        if ((upper == u"EXISTS" || upper == u"NOT") && (IsSymbol("(") || IsWord("EXISTS"))) {
            e.Not = upper == u"NOT";
            if (e.Not)
                ExpectWord("EXISTS");
            ExpectSymbol("(");
            e.Kind = TExpr::Exists;
            e.Select = ParseSelect();
            ExpectSymbol(")");
            return Add(e, from);
        }
        if (upper == u"CAST" && IsSymbol("(")) {
            Take();
            e.Kind = TExpr::Cast;
            e.Args << ParseExpr();
            ExpectWord("AS");
            e.Text = TakeTypeName();
            ExpectSymbol(")");
            return Add(e, from);
        }
        // Only when a literal follows directly; otherwise DATE and the others fall through and may
        // be a function or a field of that name.
        if ((upper == u"DATE" || upper == u"TIME" || upper == u"TIMESTAMP" || upper == u"INTERVAL")
            && Peek() && Peek()->Type == TToken::Literal) {
            e.Kind = TExpr::TypedLiteral;
            e.Text = t.Text + u' ' + Take().Text;
            return Add(e, from);
        }
        if (IsSymbol("(")) {
            Take();
            e.Kind = TExpr::Call;
            // Function names are kept in upper case, and the comparisons in TypeCall and EmitCall
            // depend on it.
            e.Text = upper;
            if (TakeSymbol("*")) {
                e.StarArg = true;
            } else if (!IsSymbol(")")) {
                if (TakeWord("DISTINCT"))
                    e.Distinct = true;
                do
                    e.Args << ParseExpr();
                while (TakeSymbol(","));
            }
            ExpectSymbol(")");
            // Window and filter clauses are not represented in the tree, so writing it out would
            // drop them.
            if (IsWord("OVER") || IsWord("FILTER"))
                throw TUnparsed();
            return Add(e, from);
        }
        // A field may bear a reserved name such as DESC; where an expression is expected, the word
        // is then accepted as that field.
        if (Reserved().contains(upper) && !m_fields.contains(upper))
            throw TUnparsed();
        return ParseColumn(t.Text, from);
    }

    int ParseColumn(const QString &first, int from)
    {
        TExpr e;
        e.Kind = TExpr::Column;
        e.Text = first;
        // Takes one qualifier at most. The name and the qualifier stay as written, quotes
        // included, because a quoted name is matched with its case.
        if (IsSymbol(".") && Peek(1)
            && (Peek(1)->Type == TToken::Word || Peek(1)->Type == TToken::Quoted)) {
            Take();
            e.Qualifier = first;
            e.Text = Take().Text;
        }
        return Add(e, from);
    }

    // -- types -------------------------------------------------------------------

    static QString Unquoted(const QString &name)
    {
        // Doubled quotes inside the name become single ones; names without surrounding quotes are
        // returned as they are.
        if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
            return name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
        return name;
    }

    [[noreturn]] void Refuse(const QString &what, int expr) const
    {
        // The message quotes the refused part of the statement, rebuilt from the token span that
        // Add recorded.
        throw EDatabaseError(QStringLiteral("SQL over amounts cannot give exact results with %1 (\"%2\")")
                                 .arg(what, SpanText(m_exprs[expr].From, m_exprs[expr].To)));
    }

    TFieldDef TargetField(const TFieldDefs &fields, const QString &column) const
    {
        const QString name = Unquoted(column);
        for (const TFieldDef &def : fields)
            if (def.Name.compare(name, Qt::CaseInsensitive) == 0)
                return def;
        throw EDatabaseError(QStringLiteral("Table %1 has no field %2").arg(m_table, name));
    }

    // Average and Null are not among these, so callers treat them separately.
    static bool IsNumeric(const TExpr &e) { return e.Type == TValue::Int || e.Type == TValue::Dec; }

    // A number as written or bound, at the scale it carries.
    static std::optional<TDecimal> ConstOf(const QString &text)
    {
        // Works on the text and never on a floating-point value. "1.5e3" has 15 units at scale 1;
        // the exponent makes the scale -2, so the units become 1500 at scale 0. "25e-1" keeps 25
        // units and gets scale 1, which is 2.5. Nullopt means that the text is no number or does
        // not fit.
        QString mantissa = text.trimmed();
        int exponent = 0;
        qsizetype e = mantissa.indexOf(u'e');
        if (e < 0)
            e = mantissa.indexOf(u'E');
        if (e >= 0) {
            bool ok = false;
            exponent = mantissa.mid(e + 1).toInt(&ok);
            // The bound keeps the power of ten below small enough for the 128-bit product, which
            // is then tested against 64 bits.
            if (!ok || exponent > 18 || exponent < -18)
                return std::nullopt;
            mantissa.truncate(e);
        }
        if (mantissa.startsWith(u'.'))
            mantissa.prepend(u'0');
        const qsizetype point = mantissa.indexOf(u'.');
        const int digits = point < 0 ? 0 : int(mantissa.size() - point - 1);
        if (digits > TDecimal::MaxScale)
            return std::nullopt;
        const std::optional<TDecimal> number = TDecimal::Parse(mantissa, digits);
        if (!number)
            return std::nullopt;
        Int128 units = number->Units();
        int scale = digits - exponent;
        if (scale < 0) {
            units *= Pow10Wide(-scale);
            scale = 0;
        }
        if (scale > TDecimal::MaxScale || units > std::numeric_limits<qint64>::max()
            || units < std::numeric_limits<qint64>::min())
            return std::nullopt;
        return TDecimal(qint64(units), scale);
    }

    // Stores the constant and types it by the way it is written: 5 is Int, 5.00 is Dec with scale
    // 2. A text literal becomes Dec even without decimals.
    void MakeNumber(int index, const TDecimal &value)
    {
        TExpr &e = m_exprs[index];
        e.Const = value;
        e.Scale = value.Scale();
        e.Type = e.Scale == 0 && e.Kind != TExpr::String ? TValue::Int : TValue::Dec;
        e.Adaptable = false;
    }

    // Reads a text constant as a number once it is known to meet an amount, so PRICE = '12.50'
    // compares as 12.50. Other nodes are left alone. The type is forced to Dec afterwards, because
    // a value given as text may be a whole number and still stands for an amount.
    void AdaptToNumber(int index)
    {
        TExpr &e = m_exprs[index];
        if (!(e.Type == TValue::Text && e.Adaptable))
            return;
        // A literal loses its outer quotes; a bound value is taken from the variant.
        QString text = e.Kind == TExpr::String ? e.Text.mid(1, e.Text.size() - 2) : e.Value.toString();
        const std::optional<TDecimal> number = ConstOf(text);
        if (!number)
            Refuse(QStringLiteral("a text that is no number where an amount is expected"), index);
        MakeNumber(index, *number);
        m_exprs[index].Type = TValue::Dec;
    }

    void SetWant(int index, int scale)
    {
        TExpr &e = m_exprs[index];
        // Asking for fewer decimals than the value has does nothing, since lowering the scale
        // would lose digits.
        if (scale > e.Scale)
            e.Want = qMax(e.Want, scale);
    }

    // Lines up operands that meet (compared, added, listed together); answers
    // the scale they meet at, or -1 when no amount is among them.
    int Unify(const QList<int> &operands, int at)
    {
        // Goes over the operands three times. The first pass refuses averages and looks for an
        // amount; without one nothing is changed, so texts and whole numbers keep the engine's own
        // rules. The second adapts text constants and finds the largest scale, and the third asks
        // every number for it. In PRICE > 3 with 2 decimals, the constant gets Want 2 and is
        // written as 300 on SQLite.
        bool amount = false;
        bool number = false;
        for (int index : operands) {
            const TExpr &e = m_exprs[index];
            if (e.Type == TValue::Average)
                Refuse(QStringLiteral("an AVG of amounts used further (only a result column may be one)"), at);
            amount = amount || e.Type == TValue::Dec;
            number = number || e.Type == TValue::Int;
        }
        if (!amount)
            return -1;
        int scale = 0;
        for (int index : operands) {
            AdaptToNumber(index);
            const TExpr &e = m_exprs[index];
            // NULL may stand beside an amount and needs no scale.
            if (e.Type == TValue::Null)
                continue;
            if (!IsNumeric(e))
                Refuse(QStringLiteral("an amount next to a value that is not a number"), at);
            scale = qMax(scale, e.Scale);
        }
        for (int index : operands)
            if (IsNumeric(m_exprs[index]))
                SetWant(index, scale);
        return scale;
    }

    void Condition(int index)
    {
        // The index is -1 when the statement has no such clause.
        if (index >= 0)
            Type(index);
    }

    // Fits a typed expression to the field it is stored in. Constants are converted at once,
    // computed numbers get a mark for EmitExpr, and values that could not be told apart from units
    // are refused. The expression has to be typed before.
    void Assign(int index, const TFieldDef &field)
    {
        TExpr &e = m_exprs[index];
        const bool numberField = field.Kind == TFieldKind::Numeric || field.Kind == TFieldKind::Integer;
        if (e.Type == TValue::Null)
            return;
        if (e.Type == TValue::Average)
            Refuse(QStringLiteral("an AVG of amounts stored into a field"), index);
        if (!numberField) {
            if (e.Type == TValue::Dec && !e.Const)
                Refuse(QStringLiteral("an amount stored into a field that is not a number"), index);
            if (e.Const) {
                // Kept as written: a number stored as text.
                e.Type = TValue::Other;
            }
            return;
        }
        AdaptToNumber(index);
        TExpr &n = m_exprs[index];
        if (n.Const) {
            // A constant is rounded and checked before the statement runs: 12.345 for a field of 2
            // decimals becomes 1235 units, which is 12.35, and a value too large for the field
            // throws here.
            const qint64 units = QueryAmounts::Store(n.Const->Units(), n.Const->Scale(), field);
            n.Const = TDecimal(units, field.Kind == TFieldKind::Integer ? 0 : field.Decimals);
            n.Scale = n.Const->Scale();
            // The constant now has exactly the field's scale, so an earlier wish for more decimals
            // must not multiply it again.
            n.Want = -1;
            return;
        }
        if (IsNumeric(n)) {
            // The value is known only when the statement runs, so the work is left to qm_store on
            // SQLite; on PostgreSQL the column's own type rounds and checks.
            n.Store = field;
            return;
        }
        // On SQLite such a value would be stored as if it were units of the field. Fields without
        // decimals have no such difference and are let through.
        if (field.Kind == TFieldKind::Numeric && field.Decimals > 0)
            Refuse(QStringLiteral("a value of unknown kind stored into amount field %1").arg(field.Name), index);
    }

    // Types a select in an order that lets names resolve: the sources first, then the items with
    // their aliases, then the clauses that may use those aliases, and last the ordering and limits
    // of the whole compound.
    void TypeSelect(int index)
    {
        if (m_selects[index].Typed)
            return;
        m_selects[index].Typed = true;
        // Sources first: the items may name what derived tables give.
        for (int c = 0; c < m_selects[index].Cores.size(); ++c) {
            for (const TSource &source : std::as_const(m_selects[index].Cores[c].From)) {
                if (source.Select >= 0)
                    TypeSelect(source.Select);
                if (source.On >= 0)
                    Type(source.On);
            }
            const TCore core = m_selects[index].Cores[c];
            for (const TItem &item : core.Items) {
                if (item.Expr < 0)
                    continue;
                // Typed before its alias is entered, so an expression does not find itself by its
                // own alias.
                Type(item.Expr);
                // SQLite lets later clauses name a result column by its alias.
                if (!item.Alias.isEmpty())
                    m_itemAliases.insert(Unquoted(item.Alias).toUpper(), item.Expr);
            }
            Condition(core.Where);
            for (int g : core.GroupBy)
                Type(g);
            Condition(core.Having);
        }
        TSelect &select = m_selects[index];
        // The parts of a compound meet column by column.
        if (select.Cores.size() > 1) {
            // All cores have to deliver a column at one scale, because the result has a single
            // scale per column: an amount with 2 decimals in one core and one with 4 in another
            // meet at 4.
            for (int i = 0; i < select.Want.size(); ++i) {
                QList<int> column;
                for (const TCore &core : std::as_const(select.Cores)) {
                    if (i >= core.Items.size() || core.Items[i].Expr < 0)
                        continue;
                    column << core.Items[i].Expr;
                }
                Unify(column, column.first());
            }
        }
        for (const auto &[expr, suffix] : std::as_const(select.OrderBy)) {
            Type(expr);
            // On SQLite the average is a text, which would sort by characters: "10" before "9".
            if (m_exprs[expr].Type == TValue::Average)
                Refuse(QStringLiteral("an order by an AVG of amounts"), expr);
        }
        if (select.Limit >= 0)
            Type(select.Limit);
        if (select.Offset >= 0)
            Type(select.Offset);
    }

    // The type of the first column of a select, as a scalar or IN list.
    const TExpr *SelectColumn(int select) const
    {
        // The first core speaks for the whole select. A null pointer means that the column is a
        // star and its type is unknown.
        const TCore &core = m_selects[select].Cores.first();
        if (core.Items.isEmpty() || core.Items.first().Expr < 0)
            return nullptr;
        return &m_exprs[core.Items.first().Expr];
    }

    // A name a derived table or WITH part gives, found by its alias or column.
    const TExpr *DerivedColumn(int select, const QString &name) const
    {
        // An alias hides the column's own name, and a computed item without an alias cannot be
        // named from outside. Null means that the name was not found.
        const TCore &core = m_selects[select].Cores.first();
        for (const TItem &item : core.Items) {
            if (item.Expr < 0)
                continue;
            const TExpr &e = m_exprs[item.Expr];
            const QString itemName = !item.Alias.isEmpty() ? Unquoted(item.Alias)
                                     : e.Kind == TExpr::Column ? Unquoted(e.Text)
                                                               : QString();
            if (itemName.compare(name, Qt::CaseInsensitive) == 0)
                return &e;
        }
        return nullptr;
    }

    // Finds what a name refers to. With a qualifier it looks in the derived table or the table of
    // that alias; without one it tries the derived tables, then the fields of the tables used,
    // then the aliases of result columns. A name found nowhere stays Unknown and is written as it
    // is.
    void TypeColumn(int index)
    {
        TExpr &e = m_exprs[index];
        const QString name = Unquoted(e.Text);
        const bool quoted = e.Text.startsWith(u'"');
        std::optional<TFieldDef> field;
        const TExpr *derived = nullptr;
        if (!e.Qualifier.isEmpty()) {
            const QString qualifier = Unquoted(e.Qualifier).toUpper();
            if (m_derived.contains(qualifier)) {
                derived = DerivedColumn(m_derived.value(qualifier), name);
            } else {
                // A qualifier that is no alias is tried as a table name.
                const QString table = m_aliases.value(qualifier, qualifier.toLower());
                if (m_tables.contains(table))
                    for (const TFieldDef &def : m_db.TableInfo(table)->Fields)
                        if (quoted ? def.Name == name : def.Name.compare(name, Qt::CaseInsensitive) == 0)
                            field = def;
            }
        } else {
            for (auto it = m_derived.constBegin(); it != m_derived.constEnd() && !derived; ++it)
                derived = DerivedColumn(it.value(), name);
            if (!derived) {
                const auto found = m_fields.constFind(name.toUpper());
                if (found != m_fields.constEnd() && (!quoted || found->Name == name))
                    field = *found;
            }
        }
        if (derived) {
            e.Type = derived->Type == TValue::Average ? TValue::Unknown : derived->Type;
            e.Scale = derived->Scale;
            if (derived->Type == TValue::Average)
                Refuse(QStringLiteral("an AVG of amounts used further (only a result column may be one)"), index);
            return;
        }
        // Tried last, so a real field wins over an alias of the same name.
        if (!field && e.Qualifier.isEmpty() && m_itemAliases.contains(name.toUpper())) {
            // Only type and scale are copied. The alias itself is written out, so the constant or
            // the field behind it must not be taken over.
            const TExpr &item = m_exprs[m_itemAliases.value(name.toUpper())];
            e.Type = item.Type;
            e.Scale = item.Scale;
            return;
        }
        if (!field)
            return; // a name the engine knows
        // Remembered so that EmitBare writes the field's own spelling in quotes.
        e.Field = field;
        switch (field->Kind) {
        case TFieldKind::Numeric:
            e.Type = TValue::Dec;
            e.Scale = field->Decimals;
            break;
        case TFieldKind::Integer:
            e.Type = TValue::Int;
            break;
        case TFieldKind::Char:
        case TFieldKind::Memo:
            e.Type = TValue::Text;
            break;
        case TFieldKind::Logical:
            e.Type = TValue::Bool;
            break;
        default:
            e.Type = TValue::Other;
        }
    }

    // Types a placeholder by the value bound to it, which is why the values have to be known
    // before the statement is prepared. Whole numbers become constants, texts may later be adapted
    // to a number, and an invalid or null value counts as NULL.
    void TypeParam(int index)
    {
        TExpr &e = m_exprs[index];
        const QVariant &value = e.Value;
        if (!value.isValid() || value.isNull()) {
            e.Type = TValue::Null;
            return;
        }
        switch (value.typeId()) {
        case QMetaType::Bool:
            e.Type = TValue::Bool;
            return;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Long:
        case QMetaType::Short:
        case QMetaType::UShort:
            MakeNumber(index, TDecimal::FromInteger(value.toLongLong()));
            return;
        case QMetaType::ULongLong:
        case QMetaType::ULong:
            // Tested while the value is still unsigned: the conversion to a signed number below
            // could not show the overflow.
            if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
                Refuse(QStringLiteral("a number past 64 bits"), index);
            MakeNumber(index, TDecimal::FromInteger(value.toLongLong()));
            return;
        case QMetaType::QString:
            e.Type = TValue::Text;
            e.Adaptable = true;
            return;
        default:
            break;
        }
        if (value.metaType() == QMetaType::fromType<TDecimal>()) {
            MakeNumber(index, value.value<TDecimal>());
            // A TDecimal is an amount even at scale 0; as Int it would not make the operands
            // beside it line up.
            m_exprs[index].Type = TValue::Dec;
            return;
        }
        e.Type = TValue::Other;
    }

    // Types a node after its arguments and subquery, so each case can rely on finished children.
    // The flag set first makes repeated calls harmless, which matters because ORDER BY, INSERT and
    // compound handling may reach a node that has been typed already.
    void Type(int index)
    {
        if (m_exprs[index].Typed)
            return;
        m_exprs[index].Typed = true;
        const TExpr snapshot = m_exprs[index];
        for (int arg : snapshot.Args)
            Type(arg);
        if (snapshot.Select >= 0)
            TypeSelect(snapshot.Select);
        TExpr &e = m_exprs[index];
        auto arg = [&](int i) -> TExpr & { return m_exprs[m_exprs[index].Args[i]]; };
        auto refuseAverage = [&] {
            // Used by the kinds that do not go through Unify, which makes the same test itself.
            for (int a : m_exprs[index].Args)
                if (m_exprs[a].Type == TValue::Average)
                    Refuse(QStringLiteral("an AVG of amounts used further (only a result column may be one)"), index);
        };
        switch (snapshot.Kind) {
        case TExpr::Number: {
            const std::optional<TDecimal> number = ConstOf(e.Text);
            if (!number)
                Refuse(QStringLiteral("a number of more than %1 decimals").arg(TDecimal::MaxScale), index);
            MakeNumber(index, *number);
            return;
        }
        case TExpr::String:
            e.Type = TValue::Text;
            e.Adaptable = true;
            return;
        case TExpr::Null:
            e.Type = TValue::Null;
            return;
        case TExpr::Keyword:
        case TExpr::Star:
        case TExpr::TypedLiteral:
            if (e.Type == TValue::Unknown)
                e.Type = TValue::Other;
            return;
        case TExpr::Param:
            TypeParam(index);
            return;
        case TExpr::Column:
            TypeColumn(index);
            return;
        case TExpr::Unary:
            refuseAverage();
            if (e.Text == u"NOT") {
                e.Type = TValue::Bool;
            } else if (e.Text == u"~") {
                // On SQLite the operation would work on the units and not on the amount.
                if (arg(0).Type == TValue::Dec)
                    Refuse(QStringLiteral("a bit operation on an amount"), index);
                e.Type = TValue::Unknown;
            } else {
                TExpr &operand = arg(0);
                e.Type = operand.Type;
                e.Scale = operand.Scale;
                e.Adaptable = operand.Adaptable;
                // A signed constant stays a constant: -2.50 is folded to -250 units on SQLite, and
                // ROUND(X, -2) finds its number of places.
                if (operand.Const)
                    e.Const = e.Text == u"-" ? -*operand.Const : *operand.Const;
                if (e.Const && !IsNumeric(e))
                    e.Const.reset();
            }
            return;
        case TExpr::Postfix:
            refuseAverage();
            e.Type = arg(0).Type == TValue::Dec ? TValue::Dec : arg(0).Type;
            e.Scale = arg(0).Scale;
            return;
        case TExpr::Binary:
            TypeBinary(index);
            return;
        case TExpr::Between:
        case TExpr::In:
            // The tested value and all bounds or list members meet at one scale, so a single
            // member with 4 decimals scales the others up too.
            Unify(e.Args, index);
            m_exprs[index].Type = TValue::Bool;
            return;
        case TExpr::InSelect: {
            const TExpr *column = SelectColumn(snapshot.Select);
            if (column && column->Type == TValue::Average)
                Refuse(QStringLiteral("an AVG of amounts used further (only a result column may be one)"), index);
            const int left = snapshot.Args.first();
            if (column && (column->Type == TValue::Dec || arg(0).Type == TValue::Dec)) {
                AdaptToNumber(left);
                if (!IsNumeric(m_exprs[left]) || !IsNumeric(*column))
                    Refuse(QStringLiteral("an amount next to a value that is not a number"), index);
                // The two sides live in different statements, so the column's scale is requested
                // through the subquery's Want list, which EmitSelect applies when it writes the
                // item. With 2 decimals on the left and 4 in the subquery, the left side is
                // multiplied by 100.
                const int scale = qMax(m_exprs[left].Scale, column->Scale);
                SetWant(left, scale);
                m_selects[snapshot.Select].Want[0] = qMax(m_selects[snapshot.Select].Want[0], scale);
            }
            m_exprs[index].Type = TValue::Bool;
            return;
        }
        case TExpr::IsNull:
        case TExpr::Exists:
            e.Type = TValue::Bool;
            return;
        case TExpr::Call:
            TypeCall(index);
            return;
        case TExpr::Case: {
            // The values compared with the operand and the results are separate groups: they never
            // meet, so each group gets its own scale. With no operand the WHEN parts are
            // conditions and need no alignment.
            QList<int> tested;
            QList<int> results;
            int i = 0;
            if (snapshot.HasOperand)
                tested << snapshot.Args[i++];
            // Leaves the ELSE value out of the pairs; the loop then takes two arguments at a time.
            const int end = int(snapshot.Args.size()) - (snapshot.HasElse ? 1 : 0);
            for (; i + 1 < end; i += 2) {
                if (snapshot.HasOperand)
                    tested << snapshot.Args[i];
                results << snapshot.Args[i + 1];
            }
            if (snapshot.HasElse)
                results << snapshot.Args.last();
            if (snapshot.HasOperand)
                Unify(tested, index);
            const int scale = Unify(results, index);
            TExpr &c = m_exprs[index];
            if (scale >= 0) {
                c.Type = TValue::Dec;
                c.Scale = scale;
            } else {
                TValue type = TValue::Null;
                for (int r : results) {
                    const TValue t = m_exprs[r].Type;
                    if (t == TValue::Null)
                        continue;
                    // Branches of one type give that type, NULL branches do not count, and mixed
                    // types become Unknown.
                    type = type == TValue::Null || type == t ? t : TValue::Unknown;
                }
                c.Type = type == TValue::Null ? TValue::Unknown : type;
            }
            return;
        }
        case TExpr::Cast:
        case TExpr::PgCast: {
            refuseAverage();
            // On SQLite a cast would see the units: 12.50 would be cast as 1250.
            if (arg(0).Type == TValue::Dec)
                Refuse(QStringLiteral("a cast of an amount"), index);
            const QString type = e.Text.toUpper();
            e.Type = type.startsWith(u"INT") || type.startsWith(u"BIGINT") || type.startsWith(u"SMALLINT")
                         ? TValue::Int
                         : TValue::Other;
            return;
        }
        case TExpr::Subquery: {
            const TExpr *column = SelectColumn(snapshot.Select);
            if (column && column->Type == TValue::Average)
                Refuse(QStringLiteral("an AVG of amounts used further (only a result column may be one)"), index);
            // The subquery passes type and scale on, so the value can meet other amounts like a
            // column.
            e.Type = column ? column->Type : TValue::Unknown;
            e.Scale = column ? column->Scale : 0;
            return;
        }
        case TExpr::Row:
            refuseAverage();
            // Members of a row value are compared by the engine one by one, and no scale is passed
            // to them here.
            for (int a : snapshot.Args)
                if (m_exprs[a].Type == TValue::Dec)
                    Refuse(QStringLiteral("an amount in a row value"), index);
            e.Type = TValue::Other;
            return;
        }
    }

    // Decides per operator what amounts may do. Comparisons, sums and differences line up both
    // sides, products add the scales, and operators whose result would depend on the units are
    // refused. Without an amount the engine's own rules stay in force.
    void TypeBinary(int index)
    {
        const TExpr snapshot = m_exprs[index];
        const QString op = snapshot.Text;
        const int a = snapshot.Args[0];
        const int b = snapshot.Args[1];
        for (int operand : snapshot.Args)
            if (m_exprs[operand].Type == TValue::Average)
                Refuse(QStringLiteral("an AVG of amounts used further (only a result column may be one)"), index);
        const bool amount = m_exprs[a].Type == TValue::Dec || m_exprs[b].Type == TValue::Dec;
        TExpr &e = m_exprs[index];
        if (op == u"AND" || op == u"OR") {
            e.Type = TValue::Bool;
            return;
        }
        if (op == u"=" || op == u"<>" || op == u"<" || op == u"<=" || op == u">" || op == u">="
            || op == u"IS" || op == u"IS NOT") {
            Unify({a, b}, index);
            m_exprs[index].Type = TValue::Bool;
            return;
        }
        if (op == u"LIKE" || op == u"ILIKE" || op == u"GLOB") {
            // The engines hold amounts in different forms, so their text would differ: units on
            // one, a number with a point on the other.
            if (amount)
                Refuse(QStringLiteral("an amount compared as text"), index);
            e.Type = TValue::Bool;
            return;
        }
        if (op == u"||") {
            if (amount)
                Refuse(QStringLiteral("an amount joined as text"), index);
            e.Type = TValue::Text;
            return;
        }
        if (op == u"/" || op == u"%") {
            // Dividing units as integers would cut the result on SQLite, while PostgreSQL would
            // carry on with decimals.
            if (amount)
                Refuse(QStringLiteral("a division of an amount (divide in the program, or use AVG or ROUND)"), index);
            e.Type = m_exprs[a].Type == TValue::Int && m_exprs[b].Type == TValue::Int ? TValue::Int
                                                                                      : TValue::Unknown;
            return;
        }
        if (op == u"+" || op == u"-") {
            if (!amount) {
                const bool ints = m_exprs[a].Type == TValue::Int && m_exprs[b].Type == TValue::Int;
                e.Type = ints ? TValue::Int : TValue::Unknown;
                // Folding keeps an expression such as 1 + 1 usable where a constant is required,
                // as in the places of ROUND.
                if (ints && m_exprs[a].Const && m_exprs[b].Const)
                    e.Const = op == u"+" ? *m_exprs[a].Const + *m_exprs[b].Const
                                         : *m_exprs[a].Const - *m_exprs[b].Const;
                return;
            }
            // PRICE + 1 with 2 decimals: the 1 is raised to 100 units, and the sum has scale 2
            // like its operands.
            const int scale = Unify({a, b}, index);
            TExpr &sum = m_exprs[index];
            sum.Type = TValue::Dec;
            sum.Scale = scale;
            return;
        }
        if (op == u"*") {
            if (!amount) {
                e.Type = m_exprs[a].Type == TValue::Int && m_exprs[b].Type == TValue::Int ? TValue::Int
                                                                                          : TValue::Unknown;
                return;
            }
            // Factors are not lined up, since units multiply by themselves and the scales add up:
            // 12.50 * 0.2 is 1250 * 2 = 2500 units at scale 3, which is 2.500.
            AdaptToNumber(a);
            AdaptToNumber(b);
            if ((!IsNumeric(m_exprs[a]) && m_exprs[a].Type != TValue::Null)
                || (!IsNumeric(m_exprs[b]) && m_exprs[b].Type != TValue::Null))
                Refuse(QStringLiteral("an amount next to a value that is not a number"), index);
            TExpr &product = m_exprs[index];
            product.Type = TValue::Dec;
            product.Scale = m_exprs[a].Scale + m_exprs[b].Scale;
            if (product.Scale > TDecimal::MaxScale)
                Refuse(QStringLiteral("a product of more than %1 decimals").arg(TDecimal::MaxScale), index);
            return;
        }
        if (amount)
            Refuse(QStringLiteral("the operator %1 on an amount").arg(op), index);
        e.Type = TValue::Unknown;
    }

    // Gives a call its type and scale. The functions known to keep amounts exact come first; any
    // other function is refused as soon as one of its arguments is an amount, because it would be
    // given units on one engine.
    void TypeCall(int index)
    {
        const TExpr snapshot = m_exprs[index];
        const QString name = snapshot.Text;
        auto operand = [&](int i) -> const TExpr & { return m_exprs[snapshot.Args[i]]; };
        for (int a : snapshot.Args)
            if (m_exprs[a].Type == TValue::Average)
                Refuse(QStringLiteral("an AVG of amounts used further (only a result column may be one)"), index);
        TExpr &e = m_exprs[index];
        if (name == u"COUNT") {
            e.Type = TValue::Int;
            return;
        }
        if ((name == u"SUM" || name == u"MIN" || name == u"MAX") && snapshot.Args.size() == 1) {
            // The result keeps the scale of the argument, since adding or choosing among units of
            // one scale does not change it. With several arguments MIN and MAX are handled further
            // down.
            e.Type = operand(0).Type == TValue::Text && name == u"SUM" ? TValue::Unknown : operand(0).Type;
            e.Scale = operand(0).Scale;
            return;
        }
        if (name == u"AVG" && snapshot.Args.size() == 1) {
            if (IsNumeric(operand(0))) {
                // AverageText needs the sum and the count, and EmitCall writes qm_avg with no
                // DISTINCT, so this form has to be stopped here.
                if (snapshot.Distinct)
                    Refuse(QStringLiteral("AVG(DISTINCT ...) of amounts"), index);
                e.Type = TValue::Average;
                e.Scale = operand(0).Scale;
            }
            return;
        }
        if (name == u"ABS" && snapshot.Args.size() == 1) {
            e.Type = operand(0).Type;
            e.Scale = operand(0).Scale;
            return;
        }
        if (name == u"ROUND" && (snapshot.Args.size() == 1 || snapshot.Args.size() == 2)) {
            if (!IsNumeric(operand(0))) {
                e.Type = TValue::Unknown;
                return;
            }
            int digits = 0;
            if (snapshot.Args.size() == 2) {
                const TExpr &places = operand(1);
                // The number of places determines the scale of the result, and that has to be
                // known while the statement is being prepared; a column or a computed value cannot
                // give it.
                if (!places.Const || places.Const->Scale() != 0 || places.Const->Units() > TDecimal::MaxScale
                    || places.Const->Units() < -18)
                    Refuse(QStringLiteral("ROUND to a number of decimals not written in the statement"), index);
                digits = int(places.Const->Units());
            }
            e.Type = TValue::Dec;
            // Rounding to tens or hundreds still answers whole units, so a negative number of
            // places gives scale 0.
            e.Scale = qMax(digits, 0);
            return;
        }
        if ((name == u"COALESCE" || name == u"IFNULL" || name == u"NULLIF" || name == u"MIN"
             || name == u"MAX" || name == u"GREATEST" || name == u"LEAST")
            && !snapshot.Args.isEmpty()) {
            // Any of the arguments may be the result, so all of them have to be at the same scale.
            const int scale = Unify(snapshot.Args, index);
            TExpr &c = m_exprs[index];
            if (scale >= 0) {
                c.Type = TValue::Dec;
                c.Scale = scale;
            } else {
                c.Type = m_exprs[snapshot.Args.first()].Type;
            }
            return;
        }
        for (int a : snapshot.Args)
            if (m_exprs[a].Type == TValue::Dec)
                Refuse(QStringLiteral("the function %1 over an amount").arg(name), index);
        static const QSet<QString> integers{"LENGTH", "CHAR_LENGTH", "INSTR", "POSITION"};
        static const QSet<QString> texts{"UPPER", "LOWER", "TRIM", "LTRIM", "RTRIM", "SUBSTR",
                                         "SUBSTRING", "REPLACE"};
        e.Type = integers.contains(name) ? TValue::Int : texts.contains(name) ? TValue::Text : TValue::Unknown;
    }

    // -- text ------------------------------------------------------------------

    QString EmitSelect(int index)
    {
        // Writes a select in the order of its clauses, which is also the order in which EmitExpr
        // appends bound values.
        const TSelect select = m_selects[index];
        QStringList cores;
        for (const TCore &core : select.Cores) {
            QString text = QStringLiteral("SELECT ");
            if (core.Distinct)
                text += QStringLiteral("DISTINCT ");
            QStringList items;
            for (int i = 0; i < core.Items.size(); ++i) {
                const TItem &item = core.Items[i];
                if (!item.Star.isEmpty()) {
                    items << item.Star;
                    continue;
                }
                // Applied just before the item is written: the wish comes from outside the select
                // and was recorded for the column, not for its expression.
                if (i < select.Want.size())
                    SetWant(item.Expr, select.Want[i]);
                QString value = EmitExpr(item.Expr);
                if (!item.Alias.isEmpty())
                    value += QStringLiteral(" AS ") + item.Alias;
                items << value;
            }
            text += items.join(QStringLiteral(", "));
            if (!core.From.isEmpty()) {
                text += QStringLiteral(" FROM");
                for (const TSource &source : core.From) {
                    if (source.Join == u",")
                        text += u',';
                    else if (!source.Join.isEmpty())
                        text += u' ' + source.Join;
                    text += u' ' + (source.Select >= 0 ? u'(' + EmitSelect(source.Select) + u')' : source.Table);
                    if (!source.Alias.isEmpty())
                        text += u' ' + source.Alias;
                    if (source.On >= 0)
                        text += QStringLiteral(" ON ") + EmitExpr(source.On);
                    if (!source.Using.isEmpty())
                        text += QStringLiteral(" USING ") + source.Using;
                }
            }
            if (core.Where >= 0)
                text += QStringLiteral(" WHERE ") + EmitExpr(core.Where);
            if (!core.GroupBy.isEmpty()) {
                QStringList groups;
                for (int g : core.GroupBy)
                    groups << EmitExpr(g);
                text += QStringLiteral(" GROUP BY ") + groups.join(QStringLiteral(", "));
            }
            if (core.Having >= 0)
                text += QStringLiteral(" HAVING ") + EmitExpr(core.Having);
            cores << text;
        }
        QString out = cores.first();
        // There is one set operation between two cores, so operation i - 1 stands before core i.
        for (int i = 1; i < cores.size(); ++i)
            out += u' ' + select.SetOps[i - 1] + u' ' + cores[i];
        if (!select.OrderBy.isEmpty()) {
            QStringList orders;
            for (const auto &[expr, suffix] : select.OrderBy)
                orders << EmitExpr(expr) + (suffix.isEmpty() ? QString() : u' ' + suffix);
            out += QStringLiteral(" ORDER BY ") + orders.join(QStringLiteral(", "));
        }
        if (select.Limit >= 0)
            out += QStringLiteral(" LIMIT ") + EmitExpr(select.Limit);
        if (select.Offset >= 0)
            out += QStringLiteral(" OFFSET ") + EmitExpr(select.Offset);
        return out;
    }

    QString EmitList(const QList<int> &list, int from = 0)
    {
        QStringList parts;
        for (int i = from; i < list.size(); ++i)
            parts << EmitExpr(list[i]);
        return parts.join(QStringLiteral(", "));
    }

    // Adds to the bare text what SQLite needs: constants become units, stored values are wrapped
    // in qm_store, and numbers that meet a larger scale are multiplied up. On PostgreSQL the bare
    // text is the result, as numeric values carry their own scale.
    QString EmitExpr(int index)
    {
        const TExpr e = m_exprs[index];
        // Constants that meet amounts on SQLite become units at the scale they meet.
        if (m_sqlite && e.Const && (e.Type == TValue::Int || e.Type == TValue::Dec)) {
            const int scale = qMax(e.Scale, e.Want);
            // The constant 3 wanted at scale 2 becomes 300. A folded expression is written as this
            // single number, so placeholders inside it are neither written nor bound.
            const qint64 units = e.Const->Rescaled(qMin(scale, TDecimal::MaxScale)).Units();
            if (e.Kind == TExpr::Param) {
                m_params->append(TSqlParam{QVariant(units), {}});
                return QStringLiteral("?");
            }
            // The brackets keep the sign apart from an operator in front; two minus signs side by
            // side would begin a comment.
            return units < 0 ? QStringLiteral("(%1)").arg(units) : QString::number(units);
        }
        QString text = EmitBare(e);
        if (!m_sqlite)
            return text;
        if (e.Store) {
            // The function receives the units, their scale and the field's definition as text, and
            // converts to the field's scale itself. Want is therefore not applied on this path.
            const int scale = e.Scale;
            return QStringLiteral("qm_store(%1, %2, '%3')")
                .arg(text)
                .arg(scale)
                .arg(QueryAmounts::FieldLabel(*e.Store));
        }
        // A whole-number column QTY compared with an amount of 2 decimals is written as (QTY *
        // 100).
        if (e.Want > e.Scale && IsNumeric(e))
            return QStringLiteral("(%1 * %2)").arg(text).arg(qint64(Pow10Wide(e.Want - e.Scale)));
        return text;
    }

    // Writes a node in its own form and leaves scaling to EmitExpr, through which all children are
    // written. Operators get brackets, so the tree's grouping holds whatever precedence the engine
    // uses.
    QString EmitBare(const TExpr &e)
    {
        switch (e.Kind) {
        case TExpr::Number:
        case TExpr::String:
        case TExpr::Keyword:
        case TExpr::TypedLiteral:
            return e.Text;
        case TExpr::Null:
            return QStringLiteral("NULL");
        case TExpr::Param: {
            QVariant value = e.Value;
            // PostgreSQL gets the exact decimal, also when the value was bound as a text and
            // adapted. On SQLite this point is reached only by values that are not turned into
            // units.
            if (e.Const && !m_sqlite)
                value = QVariant::fromValue(*e.Const);
            m_params->append(TSqlParam{value, {}});
            // The server would read an untyped "2.50" as an integer next to one.
            if (!m_sqlite && e.Const && e.Type == TValue::Dec)
                return QStringLiteral("CAST(? AS numeric)");
            return QStringLiteral("?");
        }
        case TExpr::Column: {
            // A known field is written in quotes with the spelling of its definition; other names
            // go out as they were read.
            const QString name = e.Field ? TSqlDriver::QuoteIdentifier(e.Field->Name) : e.Text;
            if (e.Qualifier.isEmpty())
                return name;
            // The embedded engine names the target of an UPDATE or DELETE by the table alone.
            if (m_sqlite && !m_alias.isEmpty() && Unquoted(e.Qualifier).compare(Unquoted(m_alias), Qt::CaseInsensitive) == 0)
                return m_table + u'.' + name;
            return e.Qualifier + u'.' + name;
        }
        case TExpr::Star:
            return e.Text;
        case TExpr::Unary:
            return e.Text == u"NOT" ? QStringLiteral("(NOT %1)").arg(EmitExpr(e.Args[0]))
                                    : QStringLiteral("(%1%2)").arg(e.Text, EmitExpr(e.Args[0]));
        case TExpr::Postfix:
            return QStringLiteral("%1 %2").arg(EmitExpr(e.Args[0]), e.Text);
        case TExpr::Binary: {
            // One after the other: placeholders are bound in the order they are written.
            const QString left = EmitExpr(e.Args[0]);
            QString text = QStringLiteral("(%1 %2 %3").arg(left, e.Text, EmitExpr(e.Args[1]));
            if (e.HasEscape)
                text += QStringLiteral(" ESCAPE ") + EmitExpr(e.Args[2]);
            return text + u')';
        }
        case TExpr::Between:
        {
            // Written in separate statements because C++ does not fix the order in which function
            // arguments are evaluated, and each call may append a parameter.
            const QString value = EmitExpr(e.Args[0]);
            const QString low = EmitExpr(e.Args[1]);
            return QStringLiteral("(%1 %2BETWEEN %3 AND %4)")
                .arg(value, e.Not ? QStringLiteral("NOT ") : QString(), low, EmitExpr(e.Args[2]));
        }
        case TExpr::In:
        {
            const QString value = EmitExpr(e.Args[0]);
            return QStringLiteral("(%1 %2IN (%3))")
                .arg(value, e.Not ? QStringLiteral("NOT ") : QString(), EmitList(e.Args, 1));
        }
        case TExpr::InSelect:
        {
            const QString value = EmitExpr(e.Args[0]);
            return QStringLiteral("(%1 %2IN (%3))")
                .arg(value, e.Not ? QStringLiteral("NOT ") : QString(), EmitSelect(e.Select));
        }
        case TExpr::IsNull:
            return QStringLiteral("(%1 IS %2NULL)").arg(EmitExpr(e.Args[0]), e.Not ? QStringLiteral("NOT ") : QString());
        case TExpr::Call:
            return EmitCall(e);
        case TExpr::Case: {
            QString text = QStringLiteral("CASE");
            int i = 0;
            if (e.HasOperand)
                text += u' ' + EmitExpr(e.Args[i++]);
            // Mirrors the argument order that ParsePrimary built: operand, pairs, ELSE.
            const int end = int(e.Args.size()) - (e.HasElse ? 1 : 0);
            for (; i + 1 < end; i += 2)
            {
                const QString when = EmitExpr(e.Args[i]);
                text += QStringLiteral(" WHEN %1 THEN %2").arg(when, EmitExpr(e.Args[i + 1]));
            }
            if (e.HasElse)
                text += QStringLiteral(" ELSE ") + EmitExpr(e.Args.last());
            return text + QStringLiteral(" END");
        }
        case TExpr::Cast:
            return QStringLiteral("CAST(%1 AS %2)").arg(EmitExpr(e.Args[0]), e.Text);
        case TExpr::PgCast:
            // SQLite has no "::" operator, so the cast is written in the standard form.
            if (m_sqlite)
                return QStringLiteral("CAST(%1 AS %2)").arg(EmitExpr(e.Args[0]), e.Text);
            return QStringLiteral("%1::%2").arg(EmitExpr(e.Args[0]), e.Text);
        case TExpr::Subquery:
            return u'(' + EmitSelect(e.Select) + u')';
        case TExpr::Exists:
            return QStringLiteral("(%1EXISTS (%2))").arg(e.Not ? QStringLiteral("NOT ") : QString(), EmitSelect(e.Select));
        case TExpr::Row:
            return u'(' + EmitList(e.Args) + u')';
        }
        return QString();
    }

    QString EmitCall(const TExpr &e)
    {
        if (e.StarArg)
            return e.Text + QStringLiteral("(*)");
        // The scale goes along as a second argument, since the units alone do not tell where the
        // point belongs.
        if (m_sqlite && e.Type == TValue::Average)
            return QStringLiteral("qm_avg(%1, %2)").arg(EmitExpr(e.Args[0])).arg(m_exprs[e.Args[0]].Scale);
        if (m_sqlite && e.Text == u"ROUND" && e.Type == TValue::Dec) {
            // TypeCall has made sure that the second argument is a constant, so Const can be read
            // without a test.
            const int digits = e.Args.size() == 2 ? int(m_exprs[e.Args[1]].Const->Units()) : 0;
            return QStringLiteral("qm_round(%1, %2, %3)")
                .arg(EmitExpr(e.Args[0]))
                .arg(m_exprs[e.Args[0]].Scale)
                .arg(digits);
        }
        if (!m_sqlite && e.Text == u"ROUND" && e.Type == TValue::Dec && m_exprs[e.Args[0]].Type == TValue::Int)
            // round(integer, n) would be float arithmetic on PostgreSQL; numeric keeps it exact.
        {
            const QString value = EmitExpr(e.Args[0]);
            return QStringLiteral("ROUND(CAST(%1 AS numeric)%2)")
                .arg(value, e.Args.size() == 2 ? QStringLiteral(", ") + EmitExpr(e.Args[1]) : QString());
        }
        return QStringLiteral("%1(%2%3)").arg(e.Text, e.Distinct ? QStringLiteral("DISTINCT ") : QString(),
                                              EmitList(e.Args));
    }

    TDatabase &m_db;
    QList<TToken> m_tokens;
    int m_pos = 0;
    QStringList m_tables;
    QHash<QString, TFieldDef> m_fields;     // upper-case name -> first table's field
    QHash<QString, QString> m_aliases;      // upper-case alias -> table
    QHash<QString, int> m_derived;          // upper-case alias -> select
    QHash<QString, int> m_itemAliases;      // upper-case alias of a result column -> expression
    // Grows while parsing and keeps its indexes, so nodes refer to each other by index; a
    // reference into the list would not survive an append.
    QList<TExpr> m_exprs;
    QList<TSelect> m_selects;
    QList<TCte> m_ctes;
    int m_nesting = 0; // of the reader's recursion

    Kind m_kind = Kind::Select;
    int m_select = -1;
    QString m_table;
    QString m_alias;
    QStringList m_columns;
    QList<QList<int>> m_rows;
    // Column as written and the index of its value, in the order of the SET clause.
    QList<QPair<QString, int>> m_sets;
    int m_where = -1;

    bool m_sqlite = false;
    // Not owned: points to the list the caller passed to Emit and is valid only while Emit runs.
    TSqlParams *m_params = nullptr;
};

} // namespace

// Answers the text to run on this database, its parameters in placeholder order, the tables it
// names and, on SQLite, the types of its result columns. Throws EDatabaseError when a placeholder
// has no value, when the text nests too deep, or when exact amounts cannot be promised.
TQueryStatement PrepareQueryStatement(TDatabase &db, const QString &sql,
                                      const QVariantList &positional,
                                      const QHash<QString, QVariant> &named)
{
    if (sql.contains(QChar(u'\0')))
        throw EDatabaseError(QStringLiteral("The SQL text holds a NUL character"));
    QList<TToken> tokens = Tokenize(sql);
    // Counts "?" placeholders only: named ones in between use up no positional value, and values
    // left over at the end are ignored.
    int next = 0;
    for (TToken &token : tokens) {
        if (token.Type != TToken::Param)
            continue;
        if (token.Text.isEmpty()) {
            if (next >= positional.size())
                throw EDatabaseError(QStringLiteral("No value for placeholder %1 of \"%2\"").arg(next + 1).arg(sql));
            token.Value = positional[next++];
        } else {
            // Looked up in upper case, as TQuery::SetParam stores the names, so :Id and :ID take
            // the same value.
            const auto it = named.constFind(token.Text.toUpper());
            if (it == named.constEnd())
                throw EDatabaseError(QStringLiteral("No value for :%1 of \"%2\"").arg(token.Text, sql));
            token.Value = *it;
        }
        const int type = token.Value.typeId();
        if (type == QMetaType::QString && token.Value.toString().contains(QChar(u'\0')))
            throw EDatabaseError(QStringLiteral("A value for \"%1\" holds a NUL character").arg(sql));
        // A double means the number it reads as; its binary value would
        // compare unequal with the amount on one engine and not the other.
        if (type == QMetaType::Double || type == QMetaType::Float) {
            const double value = token.Value.toDouble();
            // The shortest decimal text that reads back as the same double: 0.1 gives "0.1" and
            // scale 1, not the long binary fraction. Format 'f' avoids an exponent, so the
            // decimals can be counted after the point.
            const QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
            const qsizetype point = text.indexOf(u'.');
            const int scale = point < 0 ? 0 : int(text.size() - point - 1);
            if (scale > TDecimal::MaxScale)
                throw EDatabaseError(QStringLiteral("The value %1 for \"%2\" has more than %3 decimals")
                                         .arg(text, sql)
                                         .arg(TDecimal::MaxScale));
            token.Value = QVariant::fromValue(TDecimal::FromDouble(value, scale));
        }
    }

    const bool sqlite = !db.IsPostgres();
    TQueryStatement statement;
    TReader reader(db, tokens);
    // Filled before parsing, so it is also there when the text takes the fallback below.
    statement.Tables = reader.Tables();
    try {
        reader.Parse();
    } catch (const TUnparsed &) {
        // Beyond what the reader covers: run as written when no numeric field
        // is named, since only those differ between the engines.
        QHash<QString, QString> names;
        bool numbers = false;
        for (auto it = reader.Fields().constBegin(); it != reader.Fields().constEnd(); ++it)
            names.insert(it.key(), it->Name);
        // Quoted words are looked at as they stand, quotes included. A numeric field among the
        // names means that the engines could give different amounts, and the statement is refused
        // rather than run untyped.
        for (const TToken &token : std::as_const(tokens)) {
            const auto field = reader.Fields().constFind(token.Text.toUpper());
            if ((token.Type == TToken::Word || token.Type == TToken::Quoted) && field != reader.Fields().constEnd()
                && field->Kind == TFieldKind::Numeric)
                numbers = true;
        }
        if (numbers)
            throw EDatabaseError(QStringLiteral("SQL over amounts must be plain SELECT, INSERT, UPDATE or "
                                                "DELETE the engine can read: \"%1\"")
                                     .arg(sql));
        // Columns stays empty on this path, so the row reader takes the values as the driver gives
        // them.
        statement.Sql = PlainText(tokens, names, statement.Params);
        return statement;
    }
    reader.Settle();
    // Needs the types from Settle, and is tested before any text is written.
    if (reader.HasStarWithAmounts())
        throw EDatabaseError(QStringLiteral("SQL over amounts cannot give exact results with * next to "
                                            "computed amounts: name the columns (\"%1\")")
                                 .arg(sql));
    statement.Sql = reader.Emit(sqlite, statement.Params);
    // Asked for after Emit, which may still raise the scales of result columns. PostgreSQL returns
    // numeric values that need no such description.
    if (sqlite)
        statement.Columns = reader.ResultColumns();
    return statement;
}

// ---------------------------------------------------------------------------
// Amount arithmetic

namespace {

// The functions below are registered on every SQLite connection, where a typed query can
// call them with any arguments: a scale the reader never writes is refused.
void CheckScale(int scale, int most, const char *function)
{
    // The function name is passed in only for the message; each caller sets its own upper limit.
    if (scale < 0 || scale > most)
        throw EDatabaseError(QStringLiteral("%1 of an amount at scale %2 cannot be exact")
                                 .arg(QLatin1String(function))
                                 .arg(scale));
}

// An amount of whole units at a scale, moved to another scale (rounded half away from zero
// when decimals go); nullopt when it cannot fit 64 bits whatever its value, the caller
// checks the rest. An int64 has 19 digits: a shift of more than that either way is all
// gone or overflows, and within it the powers of ten stay within 128 bits.
std::optional<Int128> Rescaled(qint64 units, qint64 from, qint64 to)
{
    constexpr qint64 Digits = 19;
    // A positive shift adds decimals and a negative one removes them: 12345 from scale 3 to scale
    // 2 has shift -1 and becomes 1235.
    const qint64 shift = to - from;
    if (units == 0 || shift < -Digits)
        return Int128(0);
    if (shift > Digits)
        return std::nullopt;
    const Int128 value = shift >= 0 ? Int128(units) * Pow10Wide(int(shift))
                                    : DivRoundHalfAway(units, Pow10Wide(int(-shift)));
    return value;
}

constexpr int MostUnitsScale = 38;

} // namespace

// Rounds units of the given scale to so many digits; the answer has scale digits, or 0 when digits
// is negative, which is the scale TypeCall assumed. 1255.50 is 125550 at scale 2: to -2 digits it
// first becomes 13 hundreds and is then moved back to 1300.
qint64 QueryAmounts::Round(qint64 units, int scale, int digits)
{
    CheckScale(scale, MostUnitsScale, "ROUND");
    std::optional<Int128> value = Rescaled(units, scale, digits);
    // Rounded to tens, hundreds, ...: back to whole units.
    if (value && digits < 0)
        value = Rescaled(qint64(*value), digits, 0);
    // The result is tested while it is still 128 bits wide, because narrowing it first would hide
    // an overflow.
    if (!value || *value > std::numeric_limits<qint64>::max()
        || *value < std::numeric_limits<qint64>::min())
        throw EDatabaseError(QStringLiteral("Amount overflow in ROUND"));
    return qint64(*value);
}

// Moves units to the scale of the field, rounding half away from zero, and throws when the field
// cannot hold the result. Assign calls it for constants while the statement is being prepared.
qint64 QueryAmounts::Store(qint64 units, int scale, const TFieldDef &field)
{
    CheckScale(scale, MostUnitsScale, "Storing");
    const int decimals = field.Kind == TFieldKind::Integer ? 0 : field.Decimals;
    const std::optional<Int128> rescaled = Rescaled(units, scale, decimals);
    if (!rescaled)
        throw EDatabaseError(QStringLiteral("The value %1 does not fit field %2 (%3)")
                                 .arg(WideText(units, scale), field.Name, field.DefinitionText()));
    const Int128 value = *rescaled;
    bool fits = false;
    if (field.Kind == TFieldKind::Integer) {
        // Integer fields are held to 32 bits, although the units here are 64 bits wide.
        fits = value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max();
    } else {
        // The precision of the server's numeric column.
        const Int128 limit = Pow10Wide(qMax(field.Length, field.Decimals + 1));
        // For Length 6 and 2 decimals the limit is 10^6 units, so 9999.99 fits and 10000.00 does
        // not. When Length is not larger than Decimals, one digit before the point is still
        // allowed.
        fits = value < limit && value > -limit;
    }
    if (!fits)
        throw EDatabaseError(QStringLiteral("The value %1 does not fit field %2 (%3)")
                                 .arg(WideText(value, decimals), field.Name, field.DefinitionText()));
    return qint64(value);
}

// Chooses the number of decimals as PostgreSQL's numeric division does and then divides once. For
// 10.00 over 3 rows the sum is 1000 at scale 2, the first groups are 10 and 3, the quotient weight
// is 0 and the result has 16 decimals: 3.3333333333333333.
QString QueryAmounts::AverageText(Int128 sum, qint64 count, int scale)
{
    // PostgreSQL's numeric division: at least 16 significant digits, as many
    // decimals as the dividend has, rounded half away from zero.
    constexpr int Aligned = 12; // decimals that put every scale on a group of four
    // A larger scale would make the exponent below negative, and the groups would no longer line
    // up with the point.
    CheckScale(scale, Aligned, "AVG");
    if (count <= 0)
        throw EDatabaseError(QStringLiteral("AVG of no amounts"));
    const Int128 magnitude = sum < 0 ? -sum : sum;
    const Int128 grouped = magnitude * Pow10Wide(Aligned - scale);
    int weight1 = 0;
    Int128 first1 = 0;
    if (grouped != 0) {
        int position = 0;
        Int128 rest = grouped;
        // Strips groups of four digits, the unit in which PostgreSQL stores numeric values, until
        // the leading group is left; position counts how many follow it.
        while (rest >= 10000) {
            rest /= 10000;
            ++position;
        }
        // Three of the groups are decimals, so the weight is 0 when the leading group holds the
        // ones and negative for smaller amounts.
        weight1 = position - Aligned / 4;
        first1 = rest;
    }
    int weight2 = 0;
    qint64 first2 = count;
    while (first2 >= 10000) {
        first2 /= 10000;
        ++weight2;
    }
    int quotientWeight = weight1 - weight2;
    // When the leading group of the sum is not larger than that of the count, the quotient may
    // start one group lower, and four more decimals are kept: 10.00 over 40 rows gives 20
    // decimals.
    if (first1 <= first2)
        --quotientWeight;
    const int resultScale = qBound(0, qMax(16 - quotientWeight * 4, scale), 1000);
    // The sum is scaled up first, so the single rounding happens at the last decimal of the
    // result.
    const Int128 quotient = DivRoundHalfAway(sum * Pow10Wide(resultScale - scale), count);
    return WideText(quotient, resultScale);
}

QString QueryAmounts::FieldLabel(const TFieldDef &field)
{
    // EmitExpr puts this text into the qm_store call, and FieldOfLabel reads it back, so the
    // definition has to survive the round trip.
    return field.DefinitionText();
}

std::optional<TFieldDef> QueryAmounts::FieldOfLabel(const QString &label)
{
    try {
        // Only a label with exactly one definition is accepted; a text that does not parse gives
        // nullopt instead of an exception.
        const TFieldDefs defs = ParseFieldDefinitions(label);
        if (defs.size() == 1)
            return defs.first();
    } catch (const EDatabaseError &) {
    }
    return std::nullopt;
}
