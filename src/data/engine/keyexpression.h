#pragma once

#include "data/engine/fielddef.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>
#include <vector>

// The key expression of an index tag, compiled once. A row's key is a byte
// string whose byte order (memcmp) is the order of the tag, the same on every
// engine: each ";" segment has a fixed width in characters, so keys compare
// segment by segment.
//   char of width w    w characters, cut and blank-padded: a Latin-1 character
//                      below U+00FF as its byte, U+00FF as 0xFF 0xFF (above all),
//                      any other as 0xFF and its code point in three bytes
//                      (after Latin-1, in code point order)
//   numeric            8 bytes big-endian of the units at the segment's scale,
//                      sign bit flipped (NULL is 0)
//   date               "YYYYMMDD", an empty date 8 blanks
//   logical            'T' or 'F' (NULL is 'F')
class TKeyExpression
{
public:
    // Field names match case-insensitively. Throws EExpressionError naming the
    // text when it does not parse or names a field the table lacks.
    TKeyExpression(const QString &expression, const TFieldDefs &fields);

    const QString &Text() const { return m_text; }
    int SegmentCount() const { return int(m_segments.size()); }
    // The fields the key reads, ascending: a post that changes none of them
    // keeps its key.
    QList<int> FieldIndexes() const { return m_fieldIndexes; }
    // Whether the key holds the record number (RECNO()): such a key is known only once
    // the row has its number.
    bool UsesRecno() const { return m_usesRecno; }

    // row holds the record's values in field order, in the forms of fielddef.h.
    QByteArray Key(const QVariantList &row, qint64 recno) const;
    // A key from values of the leading segments, each in the form its segment
    // yields (upper case text for an UPPER segment, a number for a numeric
    // one). With partialLast the last value, when its segment is char, is not
    // padded, so the key is a prefix of every key that starts with that text.
    // An invalid QVariant stands for the segment's empty value.
    QByteArray SearchKey(const QVariantList &values, bool partialLast) const;

    // What a search asks of one field, for the key range that holds every row
    // meeting it: a value the field equals (a text it starts with, with
    // Prefix; a text in any case, given in upper case, with Folded), or
    // bounds it lies within (inclusive). An invalid Equal is the empty value.
    struct TFieldBound
    {
        int Field = -1;
        bool HasEqual = false;
        QVariant Equal;
        bool Prefix = false;
        bool Folded = false;
        std::optional<QVariant> Low;
        std::optional<QVariant> High;
    };
    // Keys from Low (inclusive) to High (exclusive; none: to the end).
    struct TKeyRange
    {
        QByteArray Low;
        std::optional<QByteArray> High;
        int Parts = 0; // leading key parts the bounds fixed
        // Every part of the key fixed to a whole value: each key in the range
        // equals Low, so an equality finds them (and a server planner can then
        // estimate the search without seeing the values).
        bool Exact = false;
    };
    // The narrowest range of this key that holds every row meeting the bounds,
    // read from the key's leading parts that are plain fields (UPPER and a
    // leading SUBSTR of a text field included); a superset, so the search
    // still tests its own condition. None when the first part is no bounded
    // field.
    std::optional<TKeyRange> RangeFor(const QList<TFieldBound> &bounds) const;

    // The smallest byte string above every string that starts with key; none
    // when the key is all 0xFF bytes.
    static std::optional<QByteArray> PrefixSuccessor(QByteArray key);

private:
    enum class TType : quint8 { Char, Numeric, Date, Logical };
    enum class TOp : quint8 {
        CharField,
        Upper,
        Lower,
        Substr,
        Concat,
        Str,
        Dtos,
        Transform,
        NumericField,
        IntegerField,
        Val,
        Recno,
        DateField,
        LogicalField,
    };

    struct TNode
    {
        TOp Op;
        TType Type;
        int Width = 0;    // bytes of a char result
        int Scale = 0;    // decimals of a numeric result
        int Field = -1;
        int Left = -1;    // operand nodes
        int Right = -1;
        int Start = 0;    // SUBSTR, 0-based
        int Decimals = 0; // STR
    };

    struct TSegment
    {
        int Root = 0;
        int Width = 0;
        QString Text;
    };

    class TParser;
    struct TPart;

    bool PlainParts(int index, bool upper, std::vector<TPart> &parts) const;
    bool AppendPart(QByteArray &key, const TPart &part, const QVariant &value, bool padded) const;

    int AddNode(const TNode &node);
    void WriteChars(int index, const QVariantList &row, qint64 recno, int from, int count,
                    char32_t *dst) const;
    void WriteFieldText(const QVariant &value, int field, int from, int count,
                        char32_t *dst) const;
    qint64 NumericUnits(int index, const QVariantList &row, qint64 recno) const;
    QDate DateValue(int index, const QVariantList &row) const;
    bool LogicalValue(int index, const QVariantList &row) const;
    void AppendSearchSegment(QByteArray &key, const TSegment &segment, const QVariant &value,
                             bool partial) const;

    QString m_text;
    TFieldDefs m_fields;
    std::vector<TNode> m_nodes;
    std::vector<TSegment> m_segments;
    QList<int> m_fieldIndexes;
    int m_keyWidth = 0;
    int m_rowSize = 0; // values a row must hold for the fields read
    bool m_usesRecno = false;
};
