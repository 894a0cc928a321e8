#pragma once

#include "data/engine/fielddef.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

// A record filter as windows set it on a table, for example
// "((PILOT_STAT = NULL) OR (PILOT_STAT <> 2)) AND (CODE <> '0')". The text is
// parsed once into a tree over field indexes with its literals already converted
// to the kinds of their fields; the tree answers both as an SQL condition, whose
// literals travel only as bound parameters, and as a test of a record in memory.
// Both answers agree on every row and on both engines.
//
// Empty values: "X = NULL" holds when X is empty, "X <> NULL" when it is not; a
// Char or Memo field that is NULL compares as the empty text, while any other
// comparison of an empty field is false, also under NOT's reversal, which makes
// NOT (X = 2) true for an empty X.
class TFilterExpression
{
public:
    // Throws EExpressionError, naming the whole text, when the text does not
    // parse, names a field the table lacks or compares kinds that do not mix.
    TFilterExpression(const QString &text, const TFieldDefs &fields);

    const QString &Text() const { return m_text; }

    // The condition for a WHERE clause with "?" placeholders, always in
    // parentheses and never NULL, so it may be negated or combined freely. The
    // values for the placeholders are appended to params in order, each with the
    // definition of the field it is compared with. quoteIdentifier quotes a field
    // name as the engine wants it.
    QString ToSql(const std::function<QString(const QString &)> &quoteIdentifier,
                  TSqlParams &params) const;

    // The same condition on a record in memory: the values in field order, in the
    // forms fielddef.h gives. Throws EDatabaseError when the record is shorter
    // than the fields the filter reads.
    bool Matches(const QVariantList &row) const;

    // A comparison of a field with a value that every row the filter takes
    // meets: one of the filter's terms joined by AND at its top. Equal with an
    // invalid value is "X = NULL"; AtLeast and AtMost include the value (">"
    // and "<" are taken as their wider kin). Values are in the forms
    // fielddef.h gives the field's kind.
    struct TTerm
    {
        enum class TKind { Equal, AtLeast, AtMost };
        int Field = -1;
        TKind Kind = TKind::Equal;
        QVariant Value;
    };
    QList<TTerm> Terms() const;

    // The indexes of the fields the filter reads, ascending, each once.
    QList<int> FieldIndexes() const { return m_fieldIndexes; }

    class TNode; // the parsed tree; defined only where it is built

private:
    QString m_text;
    std::shared_ptr<const TNode> m_root; // immutable, so copies share it
    QList<int> m_fieldIndexes;
    int m_rowSize = 0;
};

// A text as a literal of a filter text, whatever quotes, blanks or backslashes it holds:
// in single quotes, a quote inside doubled. A window building a filter from what was typed
// uses this rather than splicing the text in, so the typed text stays one value.
QString FilterLiteral(const QString &text);
