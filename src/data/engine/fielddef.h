#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

// The kinds of field a table can hold. Values travel in QVariant:
//   Char, Memo       QString (Char cut to its length, trailing blanks trimmed)
//   Date             QDate
//   DateTime         QDateTime: the date and time of day as written, to the millisecond,
//                    with no time zone (carried as UTC so no zone moves it)
//   Binary, Image    QByteArray
//   Logical          bool
//   Numeric          TDecimal at the field's decimals
//   Integer          qint64
// An empty (NULL) value is an invalid QVariant; empty is not false, zero or "".
enum class TFieldKind {
    Char,
    Date,
    Memo,
    Binary,
    Image,
    Logical,
    Numeric,
    Integer,
    DateTime,
};

struct TFieldDef
{
    QString Name;
    TFieldKind Kind = TFieldKind::Char;
    int Length = 0;   // Char and Numeric
    int Decimals = 0; // Numeric

    bool operator==(const TFieldDef &) const = default;
    bool IsText() const { return Kind == TFieldKind::Char || Kind == TFieldKind::Memo; }
    bool IsBlob() const
    {
        return Kind == TFieldKind::Memo || Kind == TFieldKind::Binary || Kind == TFieldKind::Image;
    }
    // "NAME,Char,40" form of the definition text.
    QString DefinitionText() const;
};

using TFieldDefs = QList<TFieldDef>;

// Parses a field-definition text: entries "Name,Type[,length[,decimals]]" joined
// by ";" (a trailing ";" is allowed). Type words: Char, Date, Memo, Binary, Image,
// Logical, Numeric, Integer, DateTime (case ignored). Throws EDatabaseError naming the bad
// entry.
TFieldDefs ParseFieldDefinitions(const QString &text);
QString FormatFieldDefinitions(const TFieldDefs &defs);

// Index tag: a named key expression over the table's fields, ascending unless
// marked descending.
struct TIndexDef
{
    QString Name;
    QString Expression;
    bool Descending = false;

    bool operator==(const TIndexDef &) const = default;
};

using TIndexDefs = QList<TIndexDef>;

// How dates read as text look (Qt notation); the program sets its short date
// format here at start-up.
const QString &DateTextFormat();
void SetDateTextFormat(const QString &format);

// Brings a value into the form a field of the given definition stores: text cut
// to its length with trailing blanks trimmed (empty text becomes NULL), numbers
// rounded half to even to the field's decimals, and so on. Throws EDatabaseError
// when the value cannot be converted.
QVariant NormalizeFieldValue(const TFieldDef &def, const QVariant &value);

// The text a date-time is stored as where the engine keeps it as text ("yyyy-MM-dd
// HH:mm:ss.zzz", which sorts as the moments do), and the reading of it and of the engines'
// own forms; invalid when the text is none.
QString StoredDateTimeText(const QDateTime &moment);
QDateTime StoredDateTime(const QString &text);

// A value bound into SQL text, with the definition of the field it is compared
// with or stored in, so the driver can encode it as that field stores it.
struct TSqlParam
{
    QVariant Value;
    TFieldDef Def;
};

using TSqlParams = QList<TSqlParam>;
