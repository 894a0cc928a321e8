#pragma once

#include "data/views/tablemodel.h"

#include <QSet>

#include <functional>

// A grid model over a table whose cells are typed into. A cell's text goes into the
// table's current record, which is put into edit first (a record being inserted stays in
// insert); the table's rules run when the row is posted, which the data grid does as the
// row is left (TDataGrid). Text is read by the field's kind: an empty cell clears the
// field, a money column reads amounts as typed ("1,234.50", "($12.00)"), a number or date
// that cannot be read is refused and leaves the field as it was. The model says nothing
// itself: a refusal comes back as its text (Refused), which the view shows (TDataGrid), so
// the model runs the same under a test or a window.
class TDataGridModel : public TTableModel
{
    Q_OBJECT

public:
    explicit TDataGridModel(TTable *table, QObject *parent = nullptr);
    TDataGridModel(TTable *table, const QStringList &fieldNames, QObject *parent = nullptr);

    // Columns are editable unless made read-only, one by one or all at once.
    void SetColumnReadOnly(int column, bool on = true);
    bool ColumnReadOnly(int column) const;
    void SetReadOnly(bool on) { m_readOnly = on; }
    bool ReadOnly() const { return m_readOnly; }
    // A numeric column typed as money.
    void SetColumnMoney(int column, bool on = true);
    bool ColumnMoney(int column) const { return m_moneyColumns.contains(column); }

    // Whether a cell of the row in edit or insert was typed into since the row went into
    // edit or insert (MarkRowChanged counts as well): a new row nobody changed is dropped.
    bool RowChanged() const { return m_rowChanged; }
    void MarkRowChanged() { m_rowChanged = true; }
    // Whether the last text given to a cell was refused (Refused told why, unless a rule
    // aborted silently).
    bool StoreRefused() const { return m_storeRefused; }

    // Puts the table's current record into edit (or insert) before a cell of a row in
    // browse takes a value; unset, the record is edited. May throw (EAbort: silently).
    std::function<void()> BeforeEdit;

    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // The edit role gives the text as shown, which the cell editor starts from.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    // A cell's text was refused, with the reason for the user (emitted from setData).
    void Refused(const QString &message);

protected:
    // Stores the typed text of a column into the table's current record, which is in edit
    // or insert. Throws EConvertError for a text the column cannot take. A window's grid
    // overrides it for columns of its own and calls it for the others.
    virtual void StoreText(int column, const QString &text);

private:
    QSet<int> m_readOnlyColumns;
    QSet<int> m_moneyColumns;
    bool m_readOnly = false;
    bool m_rowChanged = false;
    bool m_storeRefused = false;
};
