#include "data/views/tablemodel.h"

#include "data/engine/decimal.h"
#include "data/engine/fielddef.h"
#include "data/engine/errors.h"

#include <QDate>

namespace {

// One block is one query of the engine's record reads (it reads 100 at a time);
// twenty blocks hold several screens of rows either side of the visible ones.
constexpr int BlockSize = 100;
constexpr int CachedBlocks = 20;

QString FirstLine(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\n' || text.at(i) == u'\r')
            return text.left(i);
    }
    return text;
}

QVariant DisplayValue(const TFieldDef &def, const QVariant &value)
{
    if (!value.isValid())
        return {};
    switch (def.Kind) {
    case TFieldKind::Char:
        return value.toString();
    case TFieldKind::Memo:
        return FirstLine(value.toString());
    case TFieldKind::Date:
        // The program's short date format, as the date edits show and take dates.
        return value.toDate().toString(DateTextFormat());
    case TFieldKind::Numeric:
        return value.value<TDecimal>().ToString();
    case TFieldKind::Integer:
        return QString::number(value.toLongLong());
    case TFieldKind::Logical:
    case TFieldKind::Binary:
    case TFieldKind::Image:
        break;
    }
    return {};
}

bool IsNumber(const TFieldDef &def)
{
    return def.Kind == TFieldKind::Numeric || def.Kind == TFieldKind::Integer;
}

} // namespace

TTableModel::TTableModel(TTable *table, QObject *parent) : TTableModel(table, {}, parent) {}

TTableModel::TTableModel(TTable *table, const QStringList &fieldNames, QObject *parent)
    : QAbstractTableModel(parent), m_table(table), m_fieldNames(fieldNames), m_blocks(CachedBlocks)
{
    if (!m_table)
        throw EDatabaseError(QStringLiteral("A table model needs a table"));
    Connect();
    if (m_table->Active()) {
        m_browseRecno = m_table->RecNo();
        // Unknown names fail here, as they do in SetColumns.
        ResolveColumns();
        for (const TColumn &column : std::as_const(m_columns)) {
            if (column.FieldIndex < 0)
                throw EDatabaseError(QStringLiteral("Field %1 not found in table %2")
                                         .arg(column.FieldName, m_table->SqlName()));
        }
    }
    LoadKeyset(false);
}

void TTableModel::SetEnabled(bool on)
{
    if (m_enabled == on)
        return;
    m_enabled = on;
    if (on)
        Reload();
}

void TTableModel::Connect()
{
    connect(m_table, &TTable::StateChanged, this, [this] {
        if (m_enabled)
            OnStateChanged();
    });
    connect(m_table, &TTable::RecordChanged, this, [this] {
        if (m_enabled)
            OnRecordChanged();
    });
    connect(m_table, &TTable::DataChanged, this, [this] {
        if (m_enabled)
            LoadKeyset(true);
    });
    connect(m_table, &TTable::FieldValueChanged, this, [this](int index) {
        if (m_enabled)
            OnFieldValueChanged(index);
    });
    connect(m_table, &QObject::destroyed, this, [this] {
        beginResetModel();
        m_recnos.clear();
        m_indexOfRecno.clear();
        m_blocks.clear();
        m_columns.clear();
        m_insertRow = -1;
        m_liveRow = -1;
        m_state = TDataSetState::Inactive;
        endResetModel();
    });
}

void TTableModel::SetColumns(const QStringList &fieldNames)
{
    if (m_table && m_table->Active()) {
        const auto info = m_table->Database()->TableInfo(m_table->SqlName());
        for (const QString &name : fieldNames) {
            if (info->FieldIndex(name) < 0)
                throw EDatabaseError(QStringLiteral("Field %1 not found in table %2")
                                         .arg(name, m_table->SqlName()));
        }
    }
    beginResetModel();
    m_fieldNames = fieldNames;
    m_titles.clear();
    ResolveColumns();
    endResetModel();
}

QStringList TTableModel::Columns() const
{
    QStringList names;
    for (const TColumn &column : m_columns)
        names << column.FieldName;
    return names;
}

int TTableModel::FieldIndexOfColumn(int column) const
{
    return column >= 0 && column < m_columns.size() ? m_columns[column].FieldIndex : -1;
}

void TTableModel::SetColumnTitle(int column, const QString &title)
{
    if (column < 0)
        return;
    m_titles.insert(column, title);
    if (column < m_columns.size())
        emit headerDataChanged(Qt::Horizontal, column, column);
}

QString TTableModel::ColumnTitle(int column) const
{
    if (const auto it = m_titles.constFind(column); it != m_titles.constEnd())
        return *it;
    return column >= 0 && column < m_columns.size() ? m_columns[column].FieldName : QString();
}

void TTableModel::ResolveColumns()
{
    m_columns.clear();
    if (!m_table || !m_table->Active()) {
        for (const QString &name : std::as_const(m_fieldNames))
            m_columns << TColumn{name, -1, {}};
        return;
    }
    // Stored fields come first among the cursor's fields, in the table's order,
    // so an index into the stored layout is an index into the cursor's fields.
    const auto info = m_table->Database()->TableInfo(m_table->SqlName());
    if (m_fieldNames.isEmpty()) {
        for (int i = 0; i < info->Fields.size(); ++i)
            m_columns << TColumn{info->Fields[i].Name, i, info->Fields[i]};
        return;
    }
    for (const QString &name : std::as_const(m_fieldNames)) {
        const int index = info->FieldIndex(name);
        m_columns << TColumn{name, index, index >= 0 ? info->Fields[index] : TFieldDef{}};
    }
}

void TTableModel::Reload()
{
    LoadKeyset(false);
}

void TTableModel::LoadKeyset(bool quiet)
{
    QList<qint64> recnos;
    QString failure;
    if (m_table && m_table->Active()) {
        try {
            recnos = m_table->OrderedRecordNumbers();
        } catch (const EDatabaseError &error) {
            failure = error.Message();
        }
    }
    beginResetModel();
    m_recnos = failure.isEmpty() ? recnos : QList<qint64>();
    m_indexOfRecno.clear();
    m_blocks.clear();
    m_insertRow = -1;
    m_liveRow = -1;
    m_state = m_table ? m_table->State() : TDataSetState::Inactive;
    try {
        ResolveColumns();
    } catch (const EDatabaseError &error) {
        m_columns.clear();
        m_recnos.clear();
        failure = error.Message();
    }
    if (failure.isEmpty() && m_state == TDataSetState::Insert) {
        const int row = RowOfRecno(m_browseRecno);
        m_insertRow = row >= 0 ? row : int(m_recnos.size());
        m_liveRow = m_insertRow;
    } else if (failure.isEmpty() && m_state == TDataSetState::Edit) {
        m_liveRow = RowOfRecno(m_table->RecNo());
    }
    endResetModel();
    if (failure.isEmpty())
        return;
    // A reload driven by the cursor's signals must not throw into the operation
    // that emitted them; that operation already succeeded, and the next one on
    // a lost connection reports the fault to its caller.
    if (!quiet)
        throw EDatabaseError(failure);
    qWarning("Table model over %s: %s", qPrintable(m_table->SqlName()), qPrintable(failure));
}

void TTableModel::OnStateChanged()
{
    const TDataSetState previous = m_state;
    const TDataSetState state = m_table->State();
    if (state == TDataSetState::Inactive || previous == TDataSetState::Inactive) {
        if (state != TDataSetState::Inactive)
            m_browseRecno = m_table->RecNo();
        LoadKeyset(true);
        return;
    }
    m_state = state;
    if (previous == TDataSetState::Insert && state != TDataSetState::Insert && m_insertRow >= 0) {
        beginRemoveRows(QModelIndex(), m_insertRow, m_insertRow);
        m_insertRow = -1;
        m_liveRow = -1;
        endRemoveRows();
    }
    if (previous == TDataSetState::Edit && state != TDataSetState::Edit) {
        const int row = m_liveRow;
        m_liveRow = -1;
        EmitRowChanged(row);
    }
    if (state == TDataSetState::Edit && previous != TDataSetState::Edit) {
        m_liveRow = RowOfRecno(m_table->RecNo());
        EmitRowChanged(m_liveRow);
    } else if (state == TDataSetState::Insert && previous != TDataSetState::Insert) {
        const int row = RowOfRecno(m_browseRecno);
        const int at = row >= 0 ? row : int(m_recnos.size());
        beginInsertRows(QModelIndex(), at, at);
        m_insertRow = at;
        m_liveRow = at;
        endInsertRows();
    }
}

void TTableModel::OnRecordChanged()
{
    if (m_table->State() == TDataSetState::Browse) {
        m_browseRecno = m_table->RecNo();
        SyncCurrentRecord();
    } else if (m_liveRow >= 0) {
        EmitRowChanged(m_liveRow);
    }
}

void TTableModel::OnFieldValueChanged(int fieldIndex)
{
    if (m_liveRow < 0)
        return;
    for (int c = 0; c < m_columns.size(); ++c) {
        if (m_columns[c].FieldIndex == fieldIndex)
            emit dataChanged(index(m_liveRow, c), index(m_liveRow, c));
    }
}

// The cursor has just read its record: a cached copy of the row that is older
// (changed on another workstation since the block was read) takes its values,
// so the grid and the record's edit controls agree.
void TTableModel::SyncCurrentRecord()
{
    const qint64 recno = m_table->RecNo();
    if (recno <= 0)
        return;
    const int row = RowOfRecno(recno);
    const int keysetIndex = KeysetIndexOfRow(row);
    if (keysetIndex < 0)
        return;
    TBlock *block = m_blocks.object(keysetIndex / BlockSize);
    if (!block)
        return;
    QVariantList &cached = (*block)[keysetIndex % BlockSize];
    bool changed = false;
    for (int i = 0; i < cached.size(); ++i) {
        const QVariant value = m_table->FieldValue(i);
        if (value.isValid() != cached[i].isValid() || value != cached[i]) {
            cached[i] = value;
            changed = true;
        }
    }
    if (changed)
        EmitRowChanged(row);
}

void TTableModel::EmitRowChanged(int row)
{
    if (row < 0 || row >= rowCount() || m_columns.isEmpty())
        return;
    emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
}

int TTableModel::KeysetIndexOfRow(int row) const
{
    if (row < 0 || row >= rowCount() || row == m_insertRow)
        return -1;
    return m_insertRow >= 0 && row > m_insertRow ? row - 1 : row;
}

int TTableModel::RowOfKeysetIndex(int keysetIndex) const
{
    return m_insertRow >= 0 && keysetIndex >= m_insertRow ? keysetIndex + 1 : keysetIndex;
}

int TTableModel::RowOfRecno(qint64 recno) const
{
    if (recno == 0)
        return m_insertRow;
    if (m_indexOfRecno.isEmpty() && !m_recnos.isEmpty()) {
        m_indexOfRecno.reserve(m_recnos.size());
        for (int i = 0; i < m_recnos.size(); ++i)
            m_indexOfRecno.insert(m_recnos[i], i);
    }
    const auto it = m_indexOfRecno.constFind(recno);
    return it == m_indexOfRecno.constEnd() ? -1 : RowOfKeysetIndex(*it);
}

qint64 TTableModel::RecnoOfRow(int row) const
{
    const int keysetIndex = KeysetIndexOfRow(row);
    return keysetIndex < 0 ? 0 : m_recnos[keysetIndex];
}

bool TTableModel::MoveCursorTo(int row)
{
    if (!m_table || !m_table->Active() || row < 0 || row >= rowCount())
        return false;
    if (row == CurrentRow())
        return true;
    const qint64 recno = RecnoOfRow(row);
    return recno > 0 && m_table->GotoRecord(recno);
}

int TTableModel::CurrentRow() const
{
    if (!m_table || !m_table->Active())
        return -1;
    if (m_table->State() == TDataSetState::Insert)
        return m_insertRow;
    const qint64 recno = m_table->RecNo();
    return recno > 0 ? RowOfRecno(recno) : -1;
}

int TTableModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return int(m_recnos.size()) + (m_insertRow >= 0 ? 1 : 0);
}

int TTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

const TTableModel::TBlock *TTableModel::Block(int blockIndex) const
{
    if (const TBlock *cached = m_blocks.object(blockIndex))
        return cached;
    const QList<qint64> recnos = m_recnos.mid(qsizetype(blockIndex) * BlockSize, BlockSize);
    QHash<qint64, QVariantList> rows;
    try {
        rows = m_table->ReadRecords(recnos);
    } catch (const EDatabaseError &error) {
        // Painting cannot take an exception; the rows stay empty until the
        // model reloads.
        qWarning("Table model over %s: %s", qPrintable(m_table->SqlName()),
                 qPrintable(error.Message()));
    }
    auto *block = new TBlock;
    block->reserve(recnos.size());
    // A record removed since the record numbers were read shows as an empty row.
    for (const qint64 recno : recnos)
        block->append(rows.value(recno));
    m_blocks.insert(blockIndex, block);
    return block;
}

QVariant TTableModel::ValueAt(int row, int fieldIndex) const
{
    if (row == m_liveRow)
        return m_table->FieldValue(fieldIndex);
    const int keysetIndex = KeysetIndexOfRow(row);
    if (keysetIndex < 0)
        return {};
    const TBlock *block = Block(keysetIndex / BlockSize);
    const QVariantList &values = block->at(keysetIndex % BlockSize);
    return fieldIndex < values.size() ? values[fieldIndex] : QVariant();
}

QVariant TTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this || index.row() >= rowCount()
        || index.column() >= columnCount())
        return {};
    const TColumn &column = m_columns[index.column()];
    if (column.FieldIndex < 0 || !m_table)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return DisplayValue(column.Def, ValueAt(index.row(), column.FieldIndex));
    case Qt::EditRole:
        return ValueAt(index.row(), column.FieldIndex);
    case Qt::CheckStateRole: {
        if (column.Def.Kind != TFieldKind::Logical)
            return {};
        // Empty is not false: a logical field that was never set shows neither.
        const QVariant value = ValueAt(index.row(), column.FieldIndex);
        if (!value.isValid())
            return int(Qt::PartiallyChecked);
        return int(value.toBool() ? Qt::Checked : Qt::Unchecked);
    }
    case Qt::TextAlignmentRole:
        if (IsNumber(column.Def))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

QVariant TTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        if (section < 0 || section >= m_columns.size())
            return {};
        return ColumnTitle(section);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}
