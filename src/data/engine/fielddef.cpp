/*
 * Turns field-definition text into TFieldDef lists and back, and brings values into the one form
 * that each kind of field stores. ParseFieldDefinitions splits the text and checks every entry;
 * NormalizeFieldValue settles NULL first and then hands the value to the routine for its kind,
 * which returns the stored form, returns NULL for blank input or throws EDatabaseError naming the
 * field. Date-times also have a text form, written and read by a pair of functions. The one piece
 * of shared state is the display format for dates, kept in a function-local static.
 */
#include "data/engine/fielddef.h"

#include "data/engine/decimal.h"
#include "data/engine/errors.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <array>
#include <limits>

namespace {

struct TKindName
{
    TFieldKind Kind;
    const char *Word;
};

// Read in both directions: ParseEntry looks up a word to get the kind, KindWord a kind to get the
// word. A new kind needs a row here, or its definition text would show "?" and not parse again.
// The array size must match the number of rows, since a spare element would hold a null Word.
constexpr std::array<TKindName, 9> KindNames{{
    {TFieldKind::Char, "Char"},
    {TFieldKind::Date, "Date"},
    {TFieldKind::Memo, "Memo"},
    {TFieldKind::Binary, "Binary"},
    {TFieldKind::Image, "Image"},
    {TFieldKind::Logical, "Logical"},
    {TFieldKind::Numeric, "Numeric"},
    {TFieldKind::Integer, "Integer"},
    {TFieldKind::DateTime, "DateTime"},
}};

// Numeric values live in 64 bits of units at the field's decimals.
constexpr int MaxNumericDigits = 18;

QLatin1String KindWord(TFieldKind kind)
{
    for (const TKindName &entry : KindNames) {
        if (entry.Kind == kind)
            return QLatin1String(entry.Word);
    }
    return QLatin1String("?");
}

// Accepts ASCII letters, digits and the underscore, with no digit in first place: "_A1" passes,
// "2ND" and the empty name do not.
bool IsFieldName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
        const bool digit = c >= u'0' && c <= u'9';
        if (!letter && !(digit && i > 0))
            return false;
    }
    return true;
}

// Passing both texts to one arg() call fills the markers in a single pass, so a "%2" inside the
// entry is not mistaken for a marker.
[[noreturn]] void ThrowBadEntry(const QString &entry, const QString &reason)
{
    throw EDatabaseError(
        QStringLiteral("Invalid field definition \"%1\": %2").arg(entry, reason));
}

// Empty text, text that is no number and a number too large for int all fail in toInt. Zero
// passes, so a caller that needs at least 1 must check for it.
int ParseCount(const QString &entry, const QString &text, const char *what)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 0)
        ThrowBadEntry(entry, QStringLiteral("bad %1").arg(QLatin1String(what)));
    return value;
}

// Checks the name, then the type, then the sizes, and throws at the first problem with the whole
// entry in the message. The type decides how many sizes may follow.
TFieldDef ParseEntry(const QString &entry)
{
    const QStringList parts = entry.split(u',');
    TFieldDef def;
    def.Name = parts.at(0).trimmed();
    if (!IsFieldName(def.Name))
        ThrowBadEntry(entry, QStringLiteral("bad field name"));
    if (parts.size() < 2)
        ThrowBadEntry(entry, QStringLiteral("no type"));

    const QString word = parts.at(1).trimmed();
    bool known = false;
    for (const TKindName &kindName : KindNames) {
        if (word.compare(QLatin1String(kindName.Word), Qt::CaseInsensitive) == 0) {
            def.Kind = kindName.Kind;
            known = true;
        }
    }
    if (!known)
        ThrowBadEntry(entry, QStringLiteral("unknown type"));

    // Counts the parts after name and type: "AMOUNT,Numeric,10,2" has four parts and so two sizes.
    const qsizetype sizes = parts.size() - 2;
    switch (def.Kind) {
    case TFieldKind::Char:
        if (sizes != 1)
            ThrowBadEntry(entry, QStringLiteral("a Char field takes one length"));
        def.Length = ParseCount(entry, parts.at(2), "length");
        if (def.Length < 1)
            ThrowBadEntry(entry, QStringLiteral("bad length"));
        break;
    // The length counts printed places. "3,2" is refused because the point and one integer digit
    // leave room for a single decimal. Without decimals the length may reach 18; with them 19, as
    // one place is the point and not a digit.
    case TFieldKind::Numeric:
        if (sizes < 1 || sizes > 2)
            ThrowBadEntry(entry, QStringLiteral("a Numeric field takes a length and decimals"));
        def.Length = ParseCount(entry, parts.at(2), "length");
        def.Decimals = sizes == 2 ? ParseCount(entry, parts.at(3), "decimals") : 0;
        // The length holds the point when there are decimals, and at least one
        // integer digit.
        if (def.Length < 1 || def.Decimals > TDecimal::MaxScale
            || (def.Decimals > 0 && def.Decimals > def.Length - 2)
            || def.Length - (def.Decimals > 0 ? 1 : 0) > MaxNumericDigits)
            ThrowBadEntry(entry, QStringLiteral("bad length or decimals"));
        break;
    default:
        if (sizes != 0)
            ThrowBadEntry(entry, QStringLiteral("%1 takes no length").arg(KindWord(def.Kind)));
        break;
    }
    return def;
}

// Text of a refused value for an error message. Binary data is described by its size, so its
// content stays out of messages and logs.
QString ShownValue(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<TDecimal>())
        return value.value<TDecimal>().ToString();
    if (value.typeId() == QMetaType::QByteArray)
        return QStringLiteral("<%1 bytes>").arg(value.toByteArray().size());
    // The ISO text Qt gives a date is empty outside years 0 to 9999, the very
    // dates refused for their year.
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return value.toString();
}

// The message carries the whole definition, as in: Field QTY (QTY,Integer) cannot take the value
// "x". One arg() call fills all three markers, so a "%1" in the user's value stays as typed.
[[noreturn]] void ThrowCannotTake(const TFieldDef &def, const QVariant &value)
{
    throw EDatabaseError(QStringLiteral("Field %1 (%2) cannot take the value \"%3\"")
                             .arg(def.Name, def.DefinitionText(), ShownValue(value)));
}

// Bool is left out on purpose of the callers' rules: a bool goes into a Logical field but is
// refused by Integer, Numeric and text fields.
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

bool IsFloatType(int typeId)
{
    return typeId == QMetaType::Double || typeId == QMetaType::Float;
}

// An unsigned value past int64 has no exact form in the tables.
std::optional<qint64> IntegerOf(const QVariant &value)
{
    const int typeId = value.typeId();
    if (typeId == QMetaType::ULongLong || typeId == QMetaType::ULong) {
        const qulonglong u = value.toULongLong();
        // Casting a larger value would wrap to a negative number, so it is reported as having no
        // form instead.
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(u);
    }
    return value.toLongLong();
}

// Text of a value for a text field; nullopt when the value is not text-like.
std::optional<QString> TextOf(const QVariant &value)
{
    const int typeId = value.typeId();
    if (typeId == QMetaType::QString)
        return value.toString();
    if (typeId == QMetaType::QChar || typeId == QMetaType::QByteArray)
        return value.toString();
    if (IsIntegerType(typeId))
        return value.toString();
    // The shortest digits that read back as the same double, so 0.1 becomes "0.1" without a tail
    // of binary noise.
    if (IsFloatType(typeId))
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    if (value.metaType() == QMetaType::fromType<TDecimal>())
        return value.value<TDecimal>().ToString();
    return std::nullopt;
}

// Cut by characters, never inside a surrogate pair.
QString CutToCharacters(const QString &text, int length)
{
    // Counts characters in one variable and UTF-16 units in the other, because a character outside
    // the basic plane takes two units. Cutting "a", an emoji and "b" to 2 characters keeps 3
    // units. A lone surrogate counts as one character.
    qsizetype units = 0;
    for (int count = 0; count < length && units < text.size(); ++count) {
        if (text.at(units).isHighSurrogate() && units + 1 < text.size()
            && text.at(units + 1).isLowSurrogate())
            units += 2;
        else
            ++units;
    }
    return units < text.size() ? text.left(units) : text;
}

QVariant NormalizeText(const TFieldDef &def, const QVariant &value)
{
    const std::optional<QString> text = TextOf(value);
    if (!text)
        ThrowCannotTake(def, value);
    // PostgreSQL ends a text at a NUL and SQLite keeps it: refused on both, so
    // nothing after it is lost without a word on one engine only.
    if (text->contains(QChar(u'\0')))
        throw EDatabaseError(QStringLiteral("Field %1 (%2) cannot take a text with a NUL character")
                                 .arg(def.Name, def.DefinitionText()));
    // A memo has no length and keeps its trailing blanks; only a wholly empty text becomes NULL.
    if (def.Kind == TFieldKind::Memo)
        return text->isEmpty() ? QVariant() : QVariant(*text);
    // The cut comes before the trim because it can expose new trailing blanks: "AB CD" in a Char
    // of length 3 is cut to "AB " and stored as "AB". Leading blanks stay, and a text of blanks
    // alone becomes NULL.
    QString cut = CutToCharacters(*text, def.Length);
    qsizetype end = cut.size();
    while (end > 0 && cut.at(end - 1) == u' ')
        --end;
    if (end == 0)
        return QVariant();
    cut.truncate(end);
    return cut;
}

bool IsBlankDateText(const QString &text)
{
    for (const QChar c : text) {
        if (c != u' ' && c != u'/' && c != u'-' && c != u'.')
            return false;
    }
    return true;
}

QVariant NormalizeDate(const TFieldDef &def, const QVariant &value)
{
    QDate date;
    const int typeId = value.typeId();
    if (typeId == QMetaType::QDate) {
        date = value.toDate();
    } else if (typeId == QMetaType::QDateTime) {
        date = value.toDateTime().date();
    } else if (typeId == QMetaType::QString) {
        // A cleared date edit leaves only its separators.
        const QString text = value.toString().trimmed();
        if (IsBlankDateText(text))
            return QVariant();
        // The ISO form is tried first, then month/day/year, so "3/4/2024" is March 4. The format
        // set through SetDateTextFormat plays no part in reading.
        date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        if (!date.isValid())
            date = QDate::fromString(text, QStringLiteral("M/d/yyyy"));
        if (!date.isValid())
            ThrowCannotTake(def, value);
    } else {
        ThrowCannotTake(def, value);
    }
    // Unreadable text has thrown by now, so what arrives here is an invalid date or date-time
    // object, which is stored as NULL.
    if (!date.isValid())
        return QVariant();
    // Keys and stored texts carry the year in four digits.
    if (date.year() < 1 || date.year() > 9999)
        ThrowCannotTake(def, value);
    return date;
}

QVariant NormalizeDateTime(const TFieldDef &def, const QVariant &value)
{
    QDateTime moment;
    const int typeId = value.typeId();
    if (typeId == QMetaType::QDateTime) {
        const QDateTime given = value.toDateTime();
        // Relabels the written date and time as UTC without converting them: 14:30 in any zone
        // stays 14:30. A call to toUTC() would move the hour, and near midnight the day.
        moment = QDateTime(given.date(), given.time(), Qt::UTC);
    } else if (typeId == QMetaType::QDate) {
        moment = QDateTime(value.toDate(), QTime(0, 0), Qt::UTC);
    } else if (typeId == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        // A cleared date-time edit leaves colons as well as date separators, so they are removed
        // before the blank test.
        if (IsBlankDateText(QString(text).remove(u':')))
            return QVariant();
        moment = StoredDateTime(text);
        if (!moment.isValid())
            ThrowCannotTake(def, value);
    } else {
        ThrowCannotTake(def, value);
    }
    if (!moment.isValid())
        return QVariant();
    if (moment.date().year() < 1 || moment.date().year() > 9999)
        ThrowCannotTake(def, value);
    // Stored to the millisecond on both engines.
    const QTime time = moment.time();
    return QDateTime(moment.date(), QTime(time.hour(), time.minute(), time.second(), time.msec()),
                     Qt::UTC);
}

QVariant NormalizeLogical(const TFieldDef &def, const QVariant &value)
{
    const int typeId = value.typeId();
    if (typeId == QMetaType::Bool)
        return value.toBool();
    if (IsIntegerType(typeId)) {
        const std::optional<qint64> number = IntegerOf(value);
        // A value past int64 gives nullopt, which equals neither 0 nor 1 and so falls through to
        // the error, as 2 or -1 does.
        if (number == 0 || number == 1)
            return *number == 1;
        ThrowCannotTake(def, value);
    }
    if (typeId == QMetaType::QString || typeId == QMetaType::QChar) {
        const QString text = value.toString().trimmed().toUpper();
        if (text.isEmpty())
            return QVariant();
        if (text == u"T" || text == u"Y" || text == u"TRUE" || text == u"1")
            return true;
        if (text == u"F" || text == u"N" || text == u"FALSE" || text == u"0")
            return false;
    }
    ThrowCannotTake(def, value);
}

// The value as a decimal rounded half to even to the scale; an invalid QVariant
// result stands for an empty text.
QVariant DecimalOf(const TFieldDef &def, const QVariant &value, int scale)
{
    const int typeId = value.typeId();
    if (IsIntegerType(typeId)) {
        const std::optional<qint64> number = IntegerOf(value);
        if (!number)
            ThrowCannotTake(def, value);
        return QVariant::fromValue(TDecimal::FromInteger(*number).Rescaled(scale));
    }
    if (IsFloatType(typeId))
        return QVariant::fromValue(TDecimal::FromDouble(value.toDouble(), scale));
    if (value.metaType() == QMetaType::fromType<TDecimal>())
        return QVariant::fromValue(value.value<TDecimal>().Rescaled(scale));
    if (typeId == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        if (text.isEmpty())
            return QVariant();
        const std::optional<TDecimal> number = TDecimal::Parse(text, scale);
        if (!number)
            ThrowCannotTake(def, value);
        return QVariant::fromValue(*number);
    }
    ThrowCannotTake(def, value);
}

// Overflow and non-finite numbers, thrown by the decimal type, named after the
// field and the value.
QVariant CheckedDecimalOf(const TFieldDef &def, const QVariant &value, int scale)
{
    // A refusal raised inside DecimalOf is an EDatabaseError too; it is caught here and thrown
    // again with the same text.
    try {
        return DecimalOf(def, value, scale);
    } catch (const EDatabaseError &) {
        ThrowCannotTake(def, value);
    }
}

// The value is rounded first and measured afterwards, so a number that rounding pushes over the
// edge is refused: 999.996 in a Numeric,6,2 becomes 1000.00 and no longer fits.
QVariant NormalizeNumeric(const TFieldDef &def, const QVariant &value)
{
    const QVariant result = CheckedDecimalOf(def, value, def.Decimals);
    if (!result.isValid())
        return result;
    const qint64 units = result.value<TDecimal>().Units();
    // As in a fixed-width numeric column, the sign and the point take places of
    // the length.
    const int integerDigits =
        def.Length - def.Decimals - (def.Decimals > 0 ? 1 : 0) - (units < 0 ? 1 : 0);
    // Digits left after the point and the sign. For Numeric,6,2 a positive value has 5, a limit of
    // 100000 units and a top of 999.99; a negative one has 4 and goes down to -99.99. For
    // Numeric,1 a negative value has none, so -5 is refused.
    const int digits = integerDigits + def.Decimals;
    // Beyond 18 digits the power of ten would overflow 64 bits, and no width check is made. Such
    // lengths do not come from ParseEntry but are used for plain conversion, as in
    // TField::AsDecimal.
    if (digits < MaxNumericDigits + 1) {
        const qint64 limit = Pow10(qMax(digits, 0));
        if (units >= limit || units <= -limit)
            throw EDatabaseError(
                QStringLiteral("The value %1 does not fit field %2 (%3)")
                    .arg(result.value<TDecimal>().ToString(), def.Name, def.DefinitionText()));
    }
    return result;
}

QVariant NormalizeInteger(const TFieldDef &def, const QVariant &value)
{
    // Scale 0 rounds half to even, so 2.5 is stored as 2 and 3.5 as 4; the range is tested on the
    // rounded number.
    const QVariant result = CheckedDecimalOf(def, value, 0);
    if (!result.isValid())
        return result;
    // The 32 bits PostgreSQL's integer column holds, on both engines.
    const qint64 units = result.value<TDecimal>().Units();
    if (units < std::numeric_limits<qint32>::min() || units > std::numeric_limits<qint32>::max())
        throw EDatabaseError(QStringLiteral("The value %1 does not fit field %2 (%3)")
                                 .arg(units)
                                 .arg(def.Name, def.DefinitionText()));
    return units;
}

QVariant NormalizeBlob(const TFieldDef &def, const QVariant &value)
{
    // Text is refused instead of being encoded, so the caller has to choose the bytes.
    if (value.typeId() != QMetaType::QByteArray)
        ThrowCannotTake(def, value);
    const QByteArray bytes = value.toByteArray();
    return bytes.isEmpty() ? QVariant() : QVariant(bytes);
}

} // namespace

// Writes what ParseEntry reads. Numeric decimals appear even when zero, so "QTY,Numeric,5" comes
// back as "QTY,Numeric,5,0" and parses to an equal definition.
QString TFieldDef::DefinitionText() const
{
    QString text = Name + u',' + KindWord(Kind);
    if (Kind == TFieldKind::Char)
        text += u',' + QString::number(Length);
    else if (Kind == TFieldKind::Numeric)
        text += u',' + QString::number(Length) + u',' + QString::number(Decimals);
    return text;
}

// List order follows the text, and the position in the list is the index by which fields are
// addressed. Blank entries are skipped, so empty text gives an empty list.
TFieldDefs ParseFieldDefinitions(const QString &text)
{
    TFieldDefs defs;
    const QStringList entries = text.split(u';', Qt::SkipEmptyParts);
    for (const QString &rawEntry : entries) {
        const QString entry = rawEntry.trimmed();
        if (entry.isEmpty())
            continue;
        TFieldDef def = ParseEntry(entry);
        for (const TFieldDef &other : std::as_const(defs)) {
            // Case is ignored because filters look fields up without regard to case; "Code" beside
            // "CODE" would leave the second out of their reach.
            if (other.Name.compare(def.Name, Qt::CaseInsensitive) == 0)
                ThrowBadEntry(entry, QStringLiteral("field named twice"));
        }
        defs.append(std::move(def));
    }
    return defs;
}

QString FormatFieldDefinitions(const TFieldDefs &defs)
{
    QString text;
    for (const TFieldDef &def : defs)
        text += def.DefinitionText() + u';';
    return text;
}

QVariant NormalizeFieldValue(const TFieldDef &def, const QVariant &value)
{
    // NULL is settled before the kind is looked at, so the routines below get a value that is
    // present, and every kind of field accepts NULL.
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (def.Kind) {
    case TFieldKind::Char:
    case TFieldKind::Memo:
        return NormalizeText(def, value);
    case TFieldKind::Date:
        return NormalizeDate(def, value);
    case TFieldKind::DateTime:
        return NormalizeDateTime(def, value);
    case TFieldKind::Logical:
        return NormalizeLogical(def, value);
    case TFieldKind::Numeric:
        return NormalizeNumeric(def, value);
    case TFieldKind::Integer:
        return NormalizeInteger(def, value);
    case TFieldKind::Binary:
    case TFieldKind::Image:
        return NormalizeBlob(def, value);
    }
    ThrowCannotTake(def, value);
}

// Each part has a fixed width, fraction included, and that is what makes text order equal time
// order. The moment must be valid: an invalid one gives a lone blank, which StoredDateTime does
// not read.
QString StoredDateTimeText(const QDateTime &moment)
{
    return moment.date().toString(QStringLiteral("yyyy-MM-dd")) + u' '
           + moment.time().toString(QStringLiteral("HH:mm:ss.zzz"));
}

QDateTime StoredDateTime(const QString &text)
{
    // "yyyy-MM-dd", then a blank or "T" and the time of day with or without seconds and
    // their fraction (PostgreSQL leaves out a fraction of zero).
    const QDate date = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return {};
    QString rest = text.mid(11).trimmed();
    if (text.size() <= 10)
        return QDateTime(date, QTime(0, 0), Qt::UTC);
    if (text.at(10) != u' ' && text.at(10) != u'T')
        return {};
    const qsizetype point = rest.indexOf(u'.');
    int msec = 0;
    if (point >= 0) {
        // The fraction is padded on the right to three digits, so ".5" means 500 ms and not 5.
        // Further digits are cut, not rounded: ".123987" gives 123.
        QString fraction = rest.mid(point + 1).left(3);
        while (fraction.size() < 3)
            fraction += u'0';
        bool ok = false;
        msec = fraction.toInt(&ok);
        if (!ok)
            return {};
        rest.truncate(point);
    }
    QTime time = QTime::fromString(rest, QStringLiteral("HH:mm:ss"));
    if (!time.isValid())
        time = QTime::fromString(rest, QStringLiteral("HH:mm"));
    if (!time.isValid())
        return {};
    return QDateTime(date, time.addMSecs(msec), Qt::UTC);
}

namespace {
// The string is built on the first call, so it is ready even for code that runs during static
// initialisation. Later assignments are not synchronised; the format has to be set before other
// threads read it.
QString &DateTextFormatStorage()
{
    static QString format = QStringLiteral("MM/dd/yyyy");
    return format;
}
} // namespace

const QString &DateTextFormat()
{
    return DateTextFormatStorage();
}

void SetDateTextFormat(const QString &format)
{
    // An empty format restores the default instead of making every date read as empty text.
    DateTextFormatStorage() = format.isEmpty() ? QStringLiteral("MM/dd/yyyy") : format;
}
