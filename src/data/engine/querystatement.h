#pragma once

#include "data/engine/decimal.h"
#include "data/engine/fielddef.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class TDatabase;

// How a computed column of a query's result is read on the embedded engine,
// where amounts travel through SQL as whole units of their last decimal.
struct TQueryColumnType
{
    enum TKind { Natural, Integer, Units, AverageText };
    TKind Kind = Natural;
    int Scale = 0; // of Units
};

// A TQuery statement as one engine runs it. The text is read once into a
// small tree, so that amounts get the same exact values on both engines:
// on SQLite, where a Numeric field holds units of its last decimal, literals
// and bound values are brought to the units they meet, mixed scales are
// lined up, and averages, rounding and stores into fields go through the
// engine's own functions; on PostgreSQL the server's numeric type does the
// same by itself. What cannot be made exact (a division of amounts, an
// amount as text, ...) is refused on both engines alike.
struct TQueryStatement
{
    QString Sql;
    TSqlParams Params;
    QStringList Tables; // the practice tables it names
    // Of the outermost SELECT; empty when not known (the driver's own types hold).
    QList<TQueryColumnType> Columns;
};

TQueryStatement PrepareQueryStatement(TDatabase &db, const QString &sql,
                                      const QVariantList &positional,
                                      const QHash<QString, QVariant> &named);

// Amount arithmetic the embedded engine's SQL functions share with the
// statement reader; PostgreSQL's numeric type is the model.
namespace QueryAmounts {
// units at scale rounded half away from zero to digits decimals (negative:
// tens, hundreds, ...); the result is at scale max(digits, 0).
qint64 Round(qint64 units, int scale, int digits);
// A value stored into a Numeric or Integer field through SQL: rounded to the
// field's decimals, and refused with the engine's "does not fit field" message
// when the field cannot hold it.
qint64 Store(qint64 units, int scale, const TFieldDef &field);
// The average of amounts as PostgreSQL's numeric AVG writes it, with as many
// decimals as it gives.
QString AverageText(__int128 sum, qint64 count, int scale);
// The label the stores name a field by, and back.
QString FieldLabel(const TFieldDef &field);
std::optional<TFieldDef> FieldOfLabel(const QString &label);
} // namespace QueryAmounts
