/*
 * Makes a table's records editable as grid cells: a cell is edited as its display text, and what
 * was typed is read by the field's kind and set on the record. setData moves the cursor to the
 * row, puts the record into edit and calls StoreText; posting is left to the grid. One flag tells
 * the grid whether the store was refused, so that the editor stays open, and another whether a
 * cell was changed since the table's state last changed.
 */
#include "framework/datagridmodel.h"

#include "data/engine/errors.h"
#include "data/engine/field.h"
#include "data/engine/table.h"
#include "framework/converterror.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/messagedlg.h"
#include "framework/moneytext.h"

namespace {

bool Editing(const TTable &table)
{
    return table.State() == TDataSetState::Edit || table.State() == TDataSetState::Insert;
}

} // namespace

TDataGridModel::TDataGridModel(TTable *table, QObject *parent)
    : TDataGridModel(table, {}, parent)
{}

TDataGridModel::TDataGridModel(TTable *table, const QStringList &fieldNames, QObject *parent)
    : TTableModel(table, fieldNames, parent)
{
    SetNewRowsLast(true);
    // A row starts unchanged each time it goes into edit or insert.
    connect(table, &TTable::StateChanged, this, [this] { m_rowChanged = false; });
}

void TDataGridModel::SetColumnReadOnly(int column, bool on)
{
    if (on)
        m_readOnlyColumns.insert(column);
    else
        m_readOnlyColumns.remove(column);
}

bool TDataGridModel::ColumnReadOnly(int column) const
{
    // The model-wide switch locks every column, whatever the set holds.
    return m_readOnly || m_readOnlyColumns.contains(column);
}

void TDataGridModel::SetColumnMoney(int column, bool on)
{
    if (on)
        m_moneyColumns.insert(column);
    else
        m_moneyColumns.remove(column);
}

Qt::ItemFlags TDataGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = TTableModel::flags(index);
    // A column without a field has nowhere to store text. setData tests this same flag, so a
    // read-only column also refuses values set from code through setData.
    if (index.isValid() && !ColumnReadOnly(index.column()) && FieldIndexOfColumn(index.column()) >= 0)
        flags |= Qt::ItemIsEditable;
    return flags;
}

QVariant TDataGridModel::data(const QModelIndex &index, int role) const
{
    if (role == Qt::EditRole) {
        const QVariant value = TTableModel::data(index, Qt::EditRole);
        // A Bool keeps its type, so setData compares such a cell as "true" or "false"; other
        // values are compared as the text shown.
        if (value.typeId() == QMetaType::Bool)
            return value;
        return TTableModel::data(index, Qt::DisplayRole).toString();
    }
    return TTableModel::data(index, role);
}

bool TDataGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable) || !Table())
        return false;
    TTable &table = *Table();
    const QString text = value.toString();
    // Stays true until the store has gone through, so each early return and catch below reports a
    // refusal.
    m_storeRefused = true;
    try {
        if (CurrentRow() != index.row() && !MoveCursorTo(index.row()))
            return false;
        // An editor closed on the text it opened with changes nothing, and leaves a posted
        // row out of edit.
        if (text == data(index, Qt::EditRole).toString()) {
            m_storeRefused = false;
            return true;
        }
        if (!Editing(table)) {
            // BeforeEdit takes the place of Edit; StoreText relies on it to have put the table
            // into edit.
            if (BeforeEdit)
                BeforeEdit();
            else
                table.Edit();
        }
        StoreText(index.column(), text);
    } catch (const EAbort &) {
        // An abort sends no Refused message; the grid learns of it from the flag alone.
        return false;
    } catch (const EConvertError &error) {
        emit Refused(error.Message());
        return false;
    } catch (const EDatabaseError &error) {
        emit Refused(error.Message());
        return false;
    }
    // Set only after the store, because going into edit raises StateChanged, which clears the
    // flag.
    m_rowChanged = true;
    m_storeRefused = false;
    // A rule of the table may have changed other columns of the row with this one.
    const int row = CurrentRow() >= 0 ? CurrentRow() : index.row();
    // Uses the cursor's row, as a rule may have moved the record; index.row() serves when the
    // cursor has no row.
    emit dataChanged(this->index(row, 0), this->index(row, columnCount() - 1));
    return true;
}

void TDataGridModel::StoreText(int column, const QString &text)
{
    const int fieldIndex = FieldIndexOfColumn(column);
    if (fieldIndex < 0)
        return;
    const TField field = Table()->Fields(fieldIndex);
    const TFieldDef &def = field.Def();
    const QString typed = text.trimmed();
    // An empty cell is an empty value, whatever the kind of field.
    if (typed.isEmpty() || (def.Kind == TFieldKind::Date && typed == BlankDate.trimmed())) {
        field.Clear();
        return;
    }
    switch (def.Kind) {
    case TFieldKind::Char:
    case TFieldKind::Memo:
        // Stores the text untrimmed, so blanks around a word are kept; a cell of blanks alone was
        // cleared above.
        field.SetAsString(text);
        break;
    case TFieldKind::Date:
        field.SetAsDate(ShortTextToDate(typed));
        break;
    case TFieldKind::DateTime:
        // "yyyy-MM-dd hh:mm[:ss]"; the field refuses any other text.
        field.SetValue(typed);
        break;
    case TFieldKind::Numeric:
        if (ColumnMoney(column)) {
            const std::optional<TMoney> amount = ParseMoneyText(typed);
            if (!amount)
                throw EConvertError(NotAnAmount(ColumnTitle(column), typed));
            field.SetAsMoney(*amount);
        } else {
            const std::optional<TDecimal> number = TDecimal::Parse(typed, def.Decimals);
            if (!number)
                throw EConvertError(QStringLiteral("%1: '%2' is not a valid number.")
                                        .arg(ColumnTitle(column), typed));
            field.SetAsDecimal(*number);
        }
        break;
    case TFieldKind::Integer: {
        bool ok = false;
        const qint64 number = typed.toLongLong(&ok);
        // "12.5" and numbers beyond 64 bits fail here, so nothing is cut to fit.
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(typed));
        field.SetAsInteger(number);
        break;
    }
    case TFieldKind::Logical: {
        const QString word = typed.toLower();
        // Unrecognised words are stored as false without a refusal: "Y" and "1" give true, "0"
        // gives false.
        field.SetAsBoolean(word == u"true" || word == u"1" || word.startsWith(u'y')
                           || word.startsWith(TranslateText(QStringLiteral("Yes")).toLower()));
        break;
    }
    case TFieldKind::Binary:
    case TFieldKind::Image:
        break;
    }
}
