/*
 * Copies the rows of a table into memory and serves them to a grid as display text or raw values.
 * Load walks the table from first to last and keeps, for each row, the record number and the
 * values in the order of m_fields. The other methods answer from this copy, so a change in the
 * table shows only after the next Load. The record numbers lead from a grid row back to the
 * table's record.
 */
#include "patients/ledgermodel.h"

#include "data/engine/decimal.h"
#include "data/engine/table.h"
#include "data/ledgerlinetypes.h"
#include "framework/dateroutines.h"
#include "framework/messagedlg.h"
#include "framework/moneytext.h"

namespace {

// Read for each row even without a column of their own: data needs NOTES, CODE_TYPE and AMOUNT to
// work out other cells, and RowValue hands them to callers.
const QStringList ExtraFields = {QStringLiteral("INVOICE"), QStringLiteral("TAXFLAG"),
                                 QStringLiteral("NOTES"), QStringLiteral("CODE_TYPE"),
                                 QStringLiteral("AMOUNT")};

const int WholeLedgerRead = 2000;

// The scale tells money from other numbers: 12.50 with scale 2 is money, a decimal with scale 0 is
// not.
bool IsMoney(const QVariant &value)
{
    return value.typeId() == qMetaTypeId<TDecimal>() && value.value<TDecimal>().Scale() == 2;
}

} // namespace

TLedgerModel::TLedgerModel(const QList<TColumn> &columns, bool markNotes, QObject *parent)
    : QAbstractTableModel(parent), m_columns(columns), m_markNotes(markNotes)
{
    for (const TColumn &column : columns)
        m_fields << column.Field;
    // A field that is also a column, such as INVOICE, is stored once and serves both uses.
    for (const QString &field : ExtraFields)
        if (!m_fields.contains(field))
            m_fields << field;
}

void TLedgerModel::Clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void TLedgerModel::Load(TTable &table)
{
    beginResetModel();
    m_rows.clear();
    if (table.Active()) {
        QList<TField> fields;
        // A field the table lacks keeps its place as an invalid entry and yields empty values;
        // leaving it out would shift the later values against m_fields.
        for (const QString &name : m_fields)
            fields << table.FindField(name);
        const qint64 current = table.HasRecord() ? table.RecNo() : 0;
        // Keeps listeners of the table from following the walk. It lasts to the end of the block,
        // so the return to the old record is silent too.
        const QSignalBlocker blocker(&table);
        // The whole ledger is shown: read it in one statement rather than growing windows.
        table.SetReadAhead(WholeLedgerRead);
        // A failed read must still end the read-ahead and the model reset before the error goes
        // on. Rows read so far stay in the model.
        try {
            table.First();
            while (!table.Eof()) {
                TRowValues row;
                row.Recno = table.RecNo();
                for (const TField &field : fields)
                    row.Values << (field.IsValid() ? field.Value() : QVariant());
                m_rows << row;
                table.Next();
            }
        } catch (...) {
            table.SetReadAhead(0);
            endResetModel();
            throw;
        }
        table.SetReadAhead(0);
        if (current > 0)
            table.GotoRecord(current);
    }
    endResetModel();
}

qint64 TLedgerModel::RecnoOfRow(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row].Recno : 0;
}

int TLedgerModel::RowOfRecno(qint64 recno) const
{
    for (int row = 0; row < m_rows.size(); ++row)
        if (m_rows[row].Recno == recno)
            return row;
    return -1;
}

QVariant TLedgerModel::RowValue(int row, const QString &field) const
{
    const int index = int(m_fields.indexOf(field));
    if (row < 0 || row >= m_rows.size() || index < 0)
        return {};
    return m_rows[row].Values.value(index);
}

int TLedgerModel::ColumnOf(const QString &field) const
{
    for (int column = 0; column < m_columns.size(); ++column)
        if (m_columns[column].Field == field)
            return column;
    return -1;
}

int TLedgerModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TLedgerModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant TLedgerModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_columns.size())
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    const QString &field = m_columns[index.column()].Field;
    QVariant value = RowValue(index.row(), field);
    if (field == u"EXTENDED"
        && RowValue(index.row(), QStringLiteral("CODE_TYPE")).toString() == LineType::Deductible)
        value = RowValue(index.row(), QStringLiteral("AMOUNT"));
    // Stands after the deductible swap, so EditRole also gives AMOUNT for such a line,
    // unformatted.
    if (role == Qt::EditRole || !value.isValid())
        return value;
    if (value.typeId() == QMetaType::Bool)
        return TranslateText(value.toBool() ? QStringLiteral("Yes") : QStringLiteral("No"));
    if (value.typeId() == QMetaType::QDate) {
        QString text = DateToShortText(value.toDate());
        if (m_markNotes && field == u"DATE"
            && !RowValue(index.row(), QStringLiteral("NOTES")).toString().trimmed().isEmpty())
            text += QStringLiteral(" *");
        return text;
    }
    if (IsMoney(value))
        return MoneyText(TMoney::FromDecimal(value.value<TDecimal>()));
    // Must follow the money test, since money is a TDecimal too and would lose its cents here.
    if (value.typeId() == qMetaTypeId<TDecimal>())
        return value.value<TDecimal>().ToInteger();
    return value;
}

QVariant TLedgerModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= m_columns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    // Titles are kept untranslated and are translated at each request.
    return TranslateText(m_columns[section].Title);
}
