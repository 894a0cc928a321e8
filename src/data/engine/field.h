#pragma once

#include "data/engine/decimal.h"
#include "data/engine/fielddef.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

// What a field handle reads and writes through: a table's or a query's
// current record.
class TFieldSource
{
public:
    virtual ~TFieldSource() = default;
    virtual const TFieldDefs &FieldDefs() const = 0;
    virtual QVariant FieldValue(int index) const = 0;
    virtual void SetFieldValue(int index, const QVariant &value) = 0;
};

// A handle on one field of a table's current record. Cheap to copy; valid as
// long as the table lives.
class TField
{
public:
    TField() = default;
    TField(TFieldSource *table, int index) : m_table(table), m_index(index) {}

    bool IsValid() const { return m_table && m_index >= 0; }
    int Index() const { return m_index; }
    const TFieldDef &Def() const;
    const QString &FieldName() const { return Def().Name; }

    QVariant Value() const;
    bool IsNull() const { return !Value().isValid(); }
    QString AsString() const;      // empty text for NULL; numbers with their decimals
    qint64 AsInteger() const;      // 0 for NULL; rounded half to even
    double AsFloat() const;        // for measures and rates; money goes through AsMoney
    bool AsBoolean() const;        // false for NULL
    QDate AsDate() const;          // invalid for NULL
    QDateTime AsDateTime() const;  // invalid for NULL; a date reads as its midnight
    TDecimal AsDecimal() const;    // zero at the field's decimals for NULL
    TMoney AsMoney() const;
    QByteArray AsBytes() const;

    void SetValue(const QVariant &value) const;
    void SetAsString(const QString &value) const { SetValue(value); }
    void SetAsInteger(qint64 value) const { SetValue(value); }
    void SetAsFloat(double value) const { SetValue(value); }
    void SetAsBoolean(bool value) const { SetValue(value); }
    void SetAsDate(const QDate &value) const { SetValue(value); }
    void SetAsDecimal(const TDecimal &value) const { SetValue(QVariant::fromValue(value)); }
    void SetAsMoney(const TMoney &value) const;
    void Clear() const { SetValue(QVariant()); }

private:
    TFieldSource *m_table = nullptr; // not owned
    int m_index = -1;
};
