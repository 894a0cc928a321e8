/*
 * Turns the rows of a table into comma-separated lines that the import can read. The export picks
 * the columns once, writes their names, then walks the cursor and builds each line from the same
 * column list.
 */
#include "exchange/delimitedexport.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "framework/dateroutines.h"

#include <QFile>
#include <QStringList>

namespace {

bool IsWritten(const TFieldDef &def)
{
    return !def.IsBlob();
}

QString ValueText(TTable &table, int index)
{
    TField field = table.Fields(index);
    switch (field.Def().Kind) {
    case TFieldKind::Char:
        return CsvQuote(field.AsString());
    case TFieldKind::Date:
        // The import leaves a date field alone when its value is empty, so an empty date stays
        // empty.
        return field.IsNull() ? QString() : DateToShortText(field.AsDate());
    case TFieldKind::Logical:
        // The import looks at the first letter only, and T marks true.
        return field.AsBoolean() ? QStringLiteral("True") : QStringLiteral("False");
    case TFieldKind::Integer:
        return field.IsNull() ? QString() : QString::number(field.AsInteger());
    case TFieldKind::Numeric:
        return field.IsNull() ? QString() : field.AsDecimal().ToString();
    default:
        return field.AsString();
    }
}

void WriteLine(QFile &file, const QStringList &values)
{
    const QByteArray line = (values.join(u',') + QStringLiteral("\r\n")).toUtf8();
    // A short write counts as a failure, not just an error return.
    if (file.write(line) != line.size())
        throw EDatabaseError(file.errorString());
}

} // namespace

QString CsvQuote(const QString &value)
{
    QString quoted = value;
    // Inner quotes are doubled before the outer ones are added: 6" cast becomes "6"" cast".
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

void ExportDelimitedText(TTable &table, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EDatabaseError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    const bool wasOpen = table.Active();
    if (!wasOpen)
        table.Open();
    try {
        QList<int> written;
        QStringList names;
        const TFieldDefs &defs = table.FieldDefs();
        for (int i = 0; i < defs.size(); ++i) {
            if (IsWritten(defs[i])) {
                written << i;
                names << defs[i].Name;
            }
        }
        WriteLine(file, names);
        for (table.First(); !table.Eof(); table.Next()) {
            QStringList values;
            for (int index : std::as_const(written))
                values << ValueText(table, index);
            WriteLine(file, values);
        }
        // QFile buffers its writes, so a full disk may show only here; the close in its destructor
        // could not report it.
        if (!file.flush())
            throw EDatabaseError(file.errorString());
    } catch (...) {
        if (!wasOpen)
            table.Close();
        throw;
    }
    if (!wasOpen)
        table.Close();
}
