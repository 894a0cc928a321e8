/*
 * Reads and writes one field of a current record through a source pointer and an index, keeping no
 * value of its own, so a read sees whatever record the source is on at that moment. Typed reads
 * take the raw value from Value(), turn NULL into an empty result and otherwise convert by the
 * field's kind or the value's own type. Writes hand the value to the source as given. A handle
 * without a source or index throws EDatabaseError when used.
 */
#include "data/engine/field.h"

#include "data/engine/errors.h"

const TFieldDef &TField::Def() const
{
    if (!IsValid())
        throw EDatabaseError(QStringLiteral("Field not found"));
    return m_table->FieldDefs()[m_index];
}

QVariant TField::Value() const
{
    if (!IsValid())
        throw EDatabaseError(QStringLiteral("Field not found"));
    return m_table->FieldValue(m_index);
}

QString TField::AsString() const
{
    const QVariant value = Value();
    if (!value.isValid())
        return {};
    switch (Def().Kind) {
    case TFieldKind::Numeric:
        return value.value<TDecimal>().ToString();
    case TFieldKind::Date:
        return value.toDate().toString(DateTextFormat());
    case TFieldKind::DateTime:
        return value.toDateTime().date().toString(DateTextFormat()) + u' '
               + value.toDateTime().time().toString(QStringLiteral("HH:mm:ss"));
    case TFieldKind::Logical:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TFieldKind::Binary:
    case TFieldKind::Image:
        // Latin-1 maps each byte to one character, so the text is as long as the data and no byte
        // is lost.
        return QString::fromLatin1(value.toByteArray());
    default:
        return value.toString();
    }
}

qint64 TField::AsInteger() const
{
    const QVariant value = Value();
    if (!value.isValid())
        return 0;
    if (Def().Kind == TFieldKind::Numeric)
        return value.value<TDecimal>().ToInteger();
    if (Def().Kind == TFieldKind::Logical)
        return value.toBool() ? 1 : 0;
    if (Def().IsText()) {
        const auto parsed = TDecimal::Parse(value.toString(), 0);
        return parsed ? parsed->Units() : 0;
    }
    return value.toLongLong();
}

double TField::AsFloat() const
{
    const QVariant value = Value();
    if (!value.isValid())
        return 0.0;
    if (Def().Kind == TFieldKind::Numeric)
        return value.value<TDecimal>().ToDouble();
    return value.toDouble();
}

bool TField::AsBoolean() const
{
    const QVariant value = Value();
    if (!value.isValid())
        return false;
    // Text outside this list, such as "N" or "maybe", reads as false instead of raising an error
    // as a store into a Logical field would.
    if (Def().IsText()) {
        const QString text = value.toString().trimmed().toUpper();
        return text == u"T" || text == u"Y" || text == u"TRUE" || text == u"1";
    }
    if (Def().Kind == TFieldKind::Numeric)
        return !value.value<TDecimal>().IsZero();
    return value.toBool();
}

QDate TField::AsDate() const
{
    const QVariant value = Value();
    if (!value.isValid())
        return {};
    if (value.typeId() == QMetaType::QDate)
        return value.toDate();
    // The temporary Date definition borrows the storing rules: blank text gives an invalid date,
    // other unreadable text throws, and the name keeps the message about this field.
    return NormalizeFieldValue({Def().Name, TFieldKind::Date}, value).toDate();
}

QDateTime TField::AsDateTime() const
{
    const QVariant value = Value();
    if (!value.isValid())
        return {};
    return NormalizeFieldValue({Def().Name, TFieldKind::DateTime}, value).toDateTime();
}

TDecimal TField::AsDecimal() const
{
    const QVariant value = Value();
    const int decimals = Def().Kind == TFieldKind::Numeric ? Def().Decimals : 0;
    if (!value.isValid())
        return TDecimal(0, decimals);
    if (value.userType() == qMetaTypeId<TDecimal>())
        return value.value<TDecimal>();
    // With a length of 30 the digit count exceeds 18, so NormalizeNumeric skips its width check
    // and only the decimal type's own range limits the value.
    return NormalizeFieldValue({Def().Name, TFieldKind::Numeric, 30, TDecimal::MaxScale}, value)
        .value<TDecimal>();
}

TMoney TField::AsMoney() const
{
    return TMoney::FromDecimal(AsDecimal());
}

QByteArray TField::AsBytes() const
{
    const QVariant value = Value();
    return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
}

void TField::SetValue(const QVariant &value) const
{
    if (!IsValid())
        throw EDatabaseError(QStringLiteral("Field not found"));
    m_table->SetFieldValue(m_index, value);
}

void TField::SetAsMoney(const TMoney &value) const
{
    // The amount takes the column's scale before it is stored; a field that is not Numeric
    // receives it with two decimals.
    const int decimals = Def().Kind == TFieldKind::Numeric ? Def().Decimals : 2;
    SetAsDecimal(value.ToDecimal(decimals));
}
