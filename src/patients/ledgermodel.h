#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

class TTable;

// The rows a ledger grid shows: the rows its table visits in order, range and record
// filter, read once per refresh (a ledger holds one patient's or one family's rows). Unlike
// a plain table model it honours record filters and shows the calculated PatientName.
// Texts: logical fields read "Yes" or "No"; with MarkNotes the DATE of a row with notes is
// followed by " *"; the EXTENDED column shows AMOUNT for deductible ("DD") lines; money
// columns show in the currency format (their EditRole is the stored amount).
class TLedgerModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct TColumn
    {
        QString Field;
        QString Title;
    };

    TLedgerModel(const QList<TColumn> &columns, bool markNotes, QObject *parent = nullptr);

    // Reads the table's rows again and puts the table back on the row it stood on.
    void Load(TTable &table);
    void Clear();

    qint64 RecnoOfRow(int row) const;
    int RowOfRecno(qint64 recno) const;
    // A field of a row among the columns or INVOICE, TAXFLAG, NOTES, CODE_TYPE, AMOUNT.
    QVariant RowValue(int row, const QString &field) const;
    int ColumnOf(const QString &field) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    struct TRowValues
    {
        qint64 Recno = 0;
        QVariantList Values; // by m_fields
    };

    QList<TColumn> m_columns;
    QStringList m_fields; // the columns' fields, then the extra ones
    bool m_markNotes;
    QList<TRowValues> m_rows;
};
