/*
 * Reads a JSON file from the program folder into a list of rows and copies those rows into table
 * records. The constructor takes in the whole file or throws, so later calls work on complete data
 * in memory. CopyRow matches a row's keys to the table's fields and needs a record already in
 * insert or edit; AppendRowsTo runs it for every row inside one transaction. The guard notes a
 * table's open state, so it must be built before the table is opened.
 */
#include "data/defaultdatafile.h"

#include "data/engine/table.h"
#include "data/engine/wholetransaction.h"
#include "data/globals.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace {

QString TrimRight(QString text)
{
    while (text.endsWith(u' '))
        text.chop(1);
    return text;
}

// The JSON value in the form the field's kind takes.
QVariant FieldValue(const QJsonValue &value, const TFieldDef &def)
{
    if (value.isNull() || value.isUndefined())
        return {};
    if ((def.Kind == TFieldKind::Binary || def.Kind == TFieldKind::Image) && value.isString())
        return QByteArray::fromBase64(value.toString().toLatin1());
    if (value.isDouble()) {
        // Whole numbers stay exact; others are rounded to the field's decimals.
        const double number = value.toDouble();
        // Below 9.0e15 a double holds every whole number exactly, so the cast loses nothing: 12.0
        // goes on as the integer 12, while 12.5 stays a double.
        if (std::trunc(number) == number && std::fabs(number) < 9.0e15)
            return qint64(number);
        return number;
    }
    return value.toVariant();
}

} // namespace

TDefaultDataFile::TDefaultDataFile(const QString &fileName) : m_fileName(fileName)
{
    QFile file(QDir(ProgramFolder).filePath(fileName));
    if (!file.open(QIODevice::ReadOnly))
        throw EDefaultDataError(fileName, QStringLiteral("Cannot open %1").arg(file.fileName()));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        throw EDefaultDataError(fileName, QStringLiteral("%1 is not a list of rows").arg(fileName));
    for (const QJsonValue &row : document.array()) {
        if (!row.isObject())
            throw EDefaultDataError(
                fileName, QStringLiteral("%1 holds an entry that is not a row").arg(fileName));
        m_rows << row.toObject();
    }
}

QString TDefaultDataFile::Text(const QJsonObject &row, const QString &field)
{
    // Numbers become text too, so a code written as 12 matches one written as "12".
    return TrimRight(row.value(field).toVariant().toString());
}

QList<QJsonObject> TDefaultDataFile::RowsWhere(const QString &field, const QString &value,
                                               const QString &orderField) const
{
    QList<QJsonObject> rows;
    const QString wanted = TrimRight(value);
    for (const QJsonObject &row : m_rows)
        if (Text(row, field) == wanted)
            rows << row;
    // Compares as numbers, so 9 comes before 10. A missing or non-numeric value counts as 0, and
    // ties keep the file's order.
    std::stable_sort(rows.begin(), rows.end(), [&](const QJsonObject &a, const QJsonObject &b) {
        return a.value(orderField).toVariant().toDouble()
               < b.value(orderField).toVariant().toDouble();
    });
    return rows;
}

QList<QJsonObject> TDefaultDataFile::RowsSortedBy(const QString &field) const
{
    QList<QJsonObject> rows = m_rows;
    std::stable_sort(rows.begin(), rows.end(), [&](const QJsonObject &a, const QJsonObject &b) {
        return Text(a, field) < Text(b, field);
    });
    return rows;
}

void TDefaultDataFile::CopyRow(const QJsonObject &row, TTable &table)
{
    for (auto it = row.begin(); it != row.end(); ++it) {
        const TField field = table.FindField(it.key());
        // Keys the table has no field for are passed over, so a file may name more than the table
        // holds.
        if (!field.IsValid())
            continue;
        try {
            field.SetValue(FieldValue(it.value(), field.Def()));
        } catch (const EDatabaseError &) {
            field.Clear();
        }
    }
}

TOpenStateGuard::TOpenStateGuard(TTable &table) : m_table(table), m_wasOpen(table.Active()) {}

TOpenStateGuard::~TOpenStateGuard()
{
    try {
        // A record still in edit or insert here was cut short, so it is dropped, not posted. The
        // catch matters because an exception leaving a destructor ends the program.
        if (m_table.State() == TDataSetState::Edit || m_table.State() == TDataSetState::Insert)
            m_table.Cancel();
        if (!m_wasOpen)
            m_table.Close();
    } catch (const EDatabaseError &) {
        // Closing drops the cursor's locks whatever happens; nothing is left to undo.
    }
}

void TDefaultDataFile::AppendRowsTo(TTable &table) const
{
    TWholeTransaction transaction(*table.Database());
    for (const QJsonObject &row : Rows()) {
        table.Append();
        CopyRow(row, table);
        table.PostBatched();
    }
    // Rows still held in the batch must be written before the commit to belong to the transaction.
    table.FlushBatch();
    transaction.Commit();
}
