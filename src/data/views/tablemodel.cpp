#include "data/views/tablemodel.h"

#include "data/engine/decimal.h"
#include "data/engine/fielddef.h"
#include "data/engine/errors.h"

#include <QDate>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <array>

namespace {

// The order is read a window at a time, and at most MaxLoaded entries of it are
// kept (a few thousand record numbers with their keys); a view asking for a row
// up to half of that beyond the loaded run extends it, a farther one starts a
// new run there. Values are read for ValueBlock rows at once (as many as the
// engine's record reads take), and CachedRows of them kept.
constexpr int Window = 100;
constexpr int MaxLoaded = 4000;
constexpr int ValueBlock = 100;
constexpr int CachedRows = 2000;
// The most rows a screen shows. A new order is read a screen of rows at first: through a
// filter that passes few rows each row read walks many, and on a new PostgreSQL session
// each page the walk touches for the first time is slow. A record placed away from the
// loaded rows comes with a screen of its neighbours on each side, for the record at the
// top or bottom edge. The view's reads past them extend the run. A record just posted comes
// alone (see LocateRecord).
constexpr int ScreenRows = 30;
// Loaded runs up to this long are searched for a record number without an index.
constexpr int ScannedRun = 2 * Window;
// An inexact count goes on in slices of CountStep rows while the program is
// idle, starting CountDelay ms after a load: typing a name prefix reloads on
// every key, and a count the next key makes useless is not started.
constexpr int CountStep = 5000;
constexpr int CountDelay = 100;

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
    case TFieldKind::DateTime:
        return value.toDateTime().date().toString(DateTextFormat()) + u' '
               + value.toDateTime().time().toString(QStringLiteral("HH:mm:ss"));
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

// Whether a row next to a run of rows placed at an estimate can be read onto it: within a
// window of it, and with a read that stops short of both ends of the order, where the
// estimate would show.
bool ExtendsEstimate(int keysetIndex, int base, int loaded, int count)
{
    if (loaded == 0)
        return false;
    const int end = base + loaded;
    if (keysetIndex >= end)
        return keysetIndex - end < Window && keysetIndex + Window < count;
    return base - keysetIndex <= Window && keysetIndex > Window;
}

} // namespace

TTableModel::TTableModel(TTable *table, QObject *parent) : TTableModel(table, {}, parent) {}

TTableModel::TTableModel(TTable *table, const QStringList &fieldNames, QObject *parent)
    : QAbstractTableModel(parent), m_table(table), m_fieldNames(fieldNames), m_values(CachedRows)
{
    if (!m_table)
        throw EDatabaseError(QStringLiteral("A table model needs a table"));
    m_countTimer = new QTimer(this);
    m_countTimer->setSingleShot(true);
    connect(m_countTimer, &QTimer::timeout, this, &TTableModel::CountSlice);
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
    else
        m_countTimer->stop();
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
    connect(m_table, &TTable::RecordWritten, this,
            [this](const TKeysetEntry &entry, bool removed) {
                if (m_enabled)
                    OnRecordWritten(entry, removed);
            });
    connect(m_table, &TTable::DataChanging, this, [this] {
        if (m_enabled)
            m_reordering = true;
    });
    connect(m_table, &TTable::DataChanged, this, [this] {
        if (!m_enabled)
            return;
        // A write has moved its row already; anything else changed the order,
        // range or filter.
        if (m_written) {
            m_written = false;
            return;
        }
        LoadKeyset(true);
    });
    connect(m_table, &TTable::FieldValueChanged, this, [this](int index) {
        if (m_enabled)
            OnFieldValueChanged(index);
    });
    // A table being destroyed tells nobody (it goes with the window that shows it): once it
    // is gone, m_table is null and the model reads nothing more.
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
    int count = 0;
    bool exact = true;
    QList<TKeysetEntry> first;
    QString failure;
    if (m_table && m_table->Active()) {
        try {
            // The first screen is the whole of a short order. A longer one shows
            // at once with a quick count, counted exactly afterwards.
            first = m_table->ReadKeyset(std::nullopt, true, ScreenRows + 1);
            count = int(first.size());
            if (count > ScreenRows)
                count = qMax(m_table->QuickRecordCount(exact), count);
        } catch (const EDatabaseError &error) {
            failure = error.Message();
        }
    }
    m_countTimer->stop();
    beginResetModel();
    m_reordering = false;
    m_count = failure.isEmpty() ? count : 0;
    m_loaded = failure.isEmpty() ? first : QList<TKeysetEntry>();
    m_loadedBase = 0;
    ForgetLoadedIndex();
    m_countExact = exact || !failure.isEmpty();
    m_placeExact = true;
    m_kept.clear();
    m_lastWritten.reset();
    m_walkForward = true;
    m_walked = 0;
    m_walkedTo.reset();
    m_firstEntry.reset();
    m_lastEntry.reset();
    if (!m_loaded.isEmpty())
        m_firstEntry = m_loaded.first();
    m_values.clear();
    m_insertRow = -1;
    m_liveRow = -1;
    m_written = false;
    m_state = m_table ? m_table->State() : TDataSetState::Inactive;
    try {
        ResolveColumns();
    } catch (const EDatabaseError &error) {
        m_columns.clear();
        m_count = 0;
        m_loaded.clear();
        m_countExact = true;
        failure = error.Message();
    }
    if (failure.isEmpty() && m_state == TDataSetState::Insert) {
        int row = RowOfRecno(m_browseRecno);
        if (!m_placeExact) {
            // The row being inserted shifts the rows after it: it stands among
            // rows at their exact places.
            FinishPlacement(true);
            row = RowOfRecno(m_browseRecno);
        }
        m_insertRow = row >= 0 ? row : m_count;
        m_liveRow = m_insertRow;
    } else if (failure.isEmpty() && m_state == TDataSetState::Edit) {
        m_liveRow = RowOfRecno(m_table->RecNo());
    }
    endResetModel();
    if (!m_countExact || !m_placeExact)
        m_countTimer->start(CountDelay);
    if (failure.isEmpty())
        return;
    // A reload driven by the cursor's signals must not throw into the operation
    // that emitted them; that operation already succeeded, and the next one on
    // a lost connection reports the fault to its caller.
    if (!quiet)
        throw EDatabaseError(failure);
    qWarning("Table model over %s: %s", qPrintable(m_table->SqlName()), qPrintable(failure));
}

void TTableModel::RestartWalk() const
{
    if (m_countExact && m_placeExact)
        return;
    m_walked = 0;
    m_walkedTo.reset();
    // A place alone is counted from the nearer end of an exactly counted order.
    m_walkForward = !m_countExact || m_placeExact
                    || m_loadedBase <= m_count - m_loadedBase - int(m_loaded.size());
    m_countTimer->start(CountDelay);
}

void TTableModel::CountSlice()
{
    if ((m_countExact && m_placeExact) || !m_enabled || !m_table || !m_table->Active())
        return;
    // A record being inserted holds a row of its own that a shorter count could
    // leave past the end; the count waits for the insert to end.
    if (m_insertRow >= 0) {
        m_countTimer->start(CountDelay);
        return;
    }
    try {
        if (WalkStep())
            m_countTimer->start(0);
    } catch (const EDatabaseError &error) {
        // The rows shown stay as they are; the next reload counts again.
        qWarning("Table model over %s: %s", qPrintable(m_table->SqlName()),
                 qPrintable(error.Message()));
    }
}

// One slice of the walk: CountStep rows on from the entry reached, or up to the
// loaded rows (whose place it then knows) or the end (the count). True while
// there is more to walk.
bool TTableModel::WalkStep()
{
    if (!m_placeExact && m_loaded.isEmpty())
        m_placeExact = true;
    // A slice reads CountStep rows of the order whatever the filter lets through: a filter
    // that passes few rows would otherwise read much of the table in one slice.
    int passed = 0;
    const std::optional<TKeysetEntry> reach =
        m_table->CountSlice(m_walkedTo, m_walkForward, CountStep, passed);
    if (!m_placeExact) {
        const TKeysetEntry &edge = m_walkForward ? m_loaded.first() : m_loaded.last();
        const bool short_ = reach
                            && (m_walkForward ? m_table->KeysetBefore(*reach, edge)
                                              : m_table->KeysetBefore(edge, *reach));
        if (!short_) {
            const int outside = m_walked
                                + (m_walkForward ? m_table->CountBetween(m_walkedTo, edge)
                                                 : m_table->CountBetween(edge, m_walkedTo));
            PlaceLoaded(m_walkForward ? outside : m_count - int(m_loaded.size()) - outside);
            // The count goes on from the same entry.
            return !m_countExact && m_walkForward;
        }
    }
    if (reach) {
        m_walked += passed;
        m_walkedTo = reach;
        return true;
    }
    if (!m_countExact && m_walkForward)
        ApplyCount(m_walked + passed);
    return false;
}

bool TTableModel::CountNextSlice()
{
    if ((m_countExact && m_placeExact) || !m_table || !m_table->Active() || m_insertRow >= 0)
        return false;
    const bool more = WalkStep();
    if (!more)
        m_countTimer->stop();
    return more;
}

void TTableModel::FinishCount()
{
    if (!m_table || !m_table->Active() || m_insertRow >= 0)
        return;
    FinishPlacement(false);
    while (!m_countExact && WalkStep()) {
    }
    m_countTimer->stop();
}

// Counts the place of rows shown at an estimate now, from the nearer end.
void TTableModel::FinishPlacement(bool quiet)
{
    if (m_placeExact || !m_table || !m_table->Active())
        return;
    if (m_loaded.isEmpty()) {
        m_placeExact = true;
        return;
    }
    const int loaded = int(m_loaded.size());
    int base = 0;
    try {
        if (!m_countExact || m_loadedBase <= m_count - m_loadedBase - loaded)
            base = m_table->CountBetween(std::nullopt, m_loaded.first());
        else
            base = m_count - loaded - m_table->CountBetween(m_loaded.last(), std::nullopt);
    } catch (const EDatabaseError &error) {
        // Without a place the rows are only counted again, read when asked for.
        qWarning("Table model over %s: %s", qPrintable(m_table->SqlName()),
                 qPrintable(error.Message()));
        m_loaded.clear();
        m_loadedBase = 0;
        ForgetLoadedIndex();
        m_placeExact = true;
        return;
    }
    if (quiet) {
        m_loadedBase = qBound(0, base, qMax(0, m_count - loaded));
        m_placeExact = true;
    } else {
        PlaceLoaded(base);
    }
    // A walk still counting the rows goes on; one that looked for the place is done.
    if (m_countExact)
        m_countTimer->stop();
}

// The loaded rows move from their estimated rows to their counted ones: the rows
// only counted on the side they go to take the side they leave.
void TTableModel::PlaceLoaded(int base)
{
    m_placeExact = true;
    const int loaded = int(m_loaded.size());
    base = qBound(0, base, qMax(0, m_count - loaded));
    const int shift = base - m_loadedBase;
    if (shift == 0)
        return;
    m_changingRows = true;
    const auto changed = qScopeGuard([this] { m_changingRows = false; });
    const int first = RowOfKeysetIndex(m_loadedBase);
    const int end = first + loaded;
    if (shift > 0)
        beginMoveRows(QModelIndex(), end, end + shift - 1, QModelIndex(), first);
    else
        beginMoveRows(QModelIndex(), first + shift, first - 1, QModelIndex(), end);
    m_loadedBase = base;
    if (m_liveRow >= first && m_liveRow < end)
        m_liveRow += shift;
    endMoveRows();
}

void TTableModel::ApplyCount(int count)
{
    m_countTimer->stop();
    // While the view is told, the rows are still those of the estimate.
    if (count > m_count) {
        const int at = rowCount();
        beginInsertRows(QModelIndex(), at, at + count - m_count - 1);
        m_count = count;
        m_countExact = true;
        endInsertRows();
    } else if (count < m_count) {
        m_kept.clear();
        beginRemoveRows(QModelIndex(), RowOfKeysetIndex(count), RowOfKeysetIndex(m_count - 1));
        m_count = count;
        m_countExact = true;
        if (m_loadedBase >= count) {
            m_loaded.clear();
            m_loadedBase = 0;
        } else if (m_loadedBase + m_loaded.size() > count) {
            m_loaded.resize(count - m_loadedBase);
        }
        ForgetLoadedIndex();
        endRemoveRows();
    }
    m_countExact = true;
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
        // Finding the row now (while the record is as it was) also tells the
        // post whether the record was a row before.
        m_liveRow = RowOfRecno(m_table->RecNo());
        EmitRowChanged(m_liveRow);
    } else if (state == TDataSetState::Insert && previous != TDataSetState::Insert) {
        // The row being inserted shifts the rows after it: it stands among rows
        // at their exact places.
        FinishPlacement(false);
        const int row = m_newRowsLast ? -1 : RowOfRecno(m_browseRecno);
        const int at = row >= 0 ? row : m_count;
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

// One record was posted or deleted through the cursor: its row moves, comes or
// goes, and the others keep their places. A row whose new place lies in a part
// of the order not read yet goes to the edge of that part: the rows there are
// only counted, so any place among them is the same to the view, and the row's
// exact place is counted when it is asked for.
void TTableModel::OnRecordWritten(const TKeysetEntry &entry, bool removed)
{
    m_written = true;
    // A count under way may have passed the row's old or new place already. It goes on
    // from where it is, one row up or down, when it knows both places (a record removed or
    // inserted, a loaded row edited): started again after every post, a count of a long
    // order might never end. The rows of a run kept aside may have moved.
    const bool counting = !m_countExact && m_placeExact && m_walkForward;
    const auto walked = [this](const TKeysetEntry &place) {
        return m_walkedTo && !m_table->KeysetBefore(*m_walkedTo, place);
    };
    if (!counting)
        RestartWalk();
    m_kept.clear();
    m_lastWritten.reset();
    // The engine holds the rows as they are after the write while the model
    // still shows them as before: what a view reads in between (as it is told
    // of each change) comes from the loaded entries alone.
    m_changingRows = true;
    const auto changed = qScopeGuard([this] { m_changingRows = false; });
    const bool inserted = m_state == TDataSetState::Insert;
    const bool editedRow = m_state == TDataSetState::Edit && m_liveRow >= 0;
    m_liveRow = -1;
    if (m_insertRow >= 0) {
        beginRemoveRows(QModelIndex(), m_insertRow, m_insertRow);
        m_insertRow = -1;
        endRemoveRows();
    }
    m_state = m_table->State();
    const int old = LoadedIndexOf(entry.Recno);
    const int oldIndex = old >= 0 ? m_loadedBase + old : -1;

    if (removed) {
        if (counting && walked(entry))
            --m_walked;
        m_values.remove(entry.Recno);
        int at = oldIndex;
        bool fromLoaded = old >= 0;
        if (at < 0 && !m_loaded.isEmpty()) {
            // The cursor reached the record, so it was one of the rows: an
            // unread row on its side of the loaded ones goes.
            if (m_table->KeysetBefore(entry, m_loaded.first()))
                at = m_loadedBase > 0 ? m_loadedBase - 1 : -1;
            else if (m_table->KeysetBefore(m_loaded.last(), entry))
                at = m_loadedBase + int(m_loaded.size()) < m_count
                         ? m_loadedBase + int(m_loaded.size())
                         : -1;
        } else if (at < 0 && m_count > 0) {
            at = 0;
        }
        if (at < 0)
            return;
        beginRemoveRows(QModelIndex(), at, at);
        if (fromLoaded)
            m_loaded.removeAt(old);
        else if (at < m_loadedBase)
            --m_loadedBase;
        ForgetLoadedIndex();
        --m_count;
        endRemoveRows();
        return;
    }

    CacheCursorValues();
    // The entry the cursor gives is the record's place in the order; whether the
    // record is still inside a filter, or inside a range after its key changed,
    // only the engine can say.
    std::optional<TKeysetEntry> now = entry;
    const bool filtered = m_table->Filtered() && !m_table->Filter().trimmed().isEmpty();
    const bool sameKey = old >= 0 && m_loaded[old].Key == entry.Key;
    if (filtered || (m_table->HasRange() && !sameKey)) {
        try {
            now = m_table->KeysetEntryOf(entry.Recno);
        } catch (const EDatabaseError &error) {
            // Kept where it was; the next reload puts it right.
            qWarning("Table model over %s: %s", qPrintable(m_table->SqlName()),
                     qPrintable(error.Message()));
        }
    }
    if (counting) {
        if (!inserted && old < 0) {
            RestartWalk();
        } else {
            if (old >= 0 && walked(m_loaded[old]))
                --m_walked;
            if (now && walked(*now))
                ++m_walked;
        }
    }
    const bool wasRow = old >= 0 || editedRow;
    if (!now) {
        // Out of the range or filter now.
        if (oldIndex >= 0) {
            beginRemoveRows(QModelIndex(), oldIndex, oldIndex);
            m_loaded.removeAt(old);
            ForgetLoadedIndex();
            --m_count;
            endRemoveRows();
        }
        return;
    }
    m_lastWritten = now;
    if (wasRow && old < 0) {
        // A row of the model whose loaded entry was given up meanwhile: it is
        // still one row, placed when asked for.
        return;
    }

    // Its place among the loaded entries, itself taken out. The loaded entries change only
    // once the view has been told (it may read them meanwhile); they are still in order with
    // the record's old entry among them, so the search skips that one by its place.
    int base = m_loadedBase;
    const int others = m_count - (wasRow ? 1 : 0);
    const int loadedOthers = int(m_loaded.size()) - (old >= 0 ? 1 : 0);
    int to = 0;
    bool exact = true;
    if (loadedOthers == 0) {
        to = others == 0 ? 0 : qBound(0, base, others);
        exact = others == 0;
        base = to;
    } else {
        const auto at = std::partition_point(m_loaded.cbegin(), m_loaded.cend(),
                                             [&](const TKeysetEntry &loadedEntry) {
                                                 return m_table->KeysetBefore(loadedEntry, *now);
                                             });
        int i = int(at - m_loaded.cbegin());
        if (old >= 0 && old < i)
            --i;
        to = base + i;
        if (i == 0 && base > 0)
            exact = false;
        else if (i == loadedOthers && base + loadedOthers < others)
            exact = false;
    }
    auto apply = [&] {
        if (old >= 0)
            m_loaded.removeAt(old);
        if (exact) {
            m_loaded.insert(to - base, *now);
        } else if (to <= base && !m_loaded.isEmpty()) {
            ++base;
        }
        m_loadedBase = base;
        ForgetLoadedIndex();
    };
    if (!wasRow || inserted) {
        beginInsertRows(QModelIndex(), to, to);
        apply();
        ++m_count;
        endInsertRows();
    } else if (to != oldIndex) {
        beginMoveRows(QModelIndex(), oldIndex, oldIndex, QModelIndex(),
                      to > oldIndex ? to + 1 : to);
        apply();
        endMoveRows();
    } else {
        apply();
    }
    EmitRowChanged(RowOfKeysetIndex(to));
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

// The values the cursor has just posted are the row's values.
void TTableModel::CacheCursorValues()
{
    const qint64 recno = m_table->RecNo();
    if (recno <= 0)
        return;
    const qsizetype stored = m_table->Database()->TableInfo(m_table->SqlName())->Fields.size();
    auto *values = new QVariantList;
    values->reserve(stored);
    for (int i = 0; i < stored; ++i)
        values->append(m_table->FieldValue(i));
    m_values.insert(recno, values);
}

// The cursor has just read its record: a cached copy of the row that is older
// (changed on another workstation since the block was read) takes its values,
// so the grid and the record's edit controls agree.
void TTableModel::SyncCurrentRecord()
{
    const qint64 recno = m_table->RecNo();
    if (recno <= 0)
        return;
    const int loaded = LoadedIndexOf(recno);
    if (loaded < 0)
        return;
    QVariantList *cached = m_values.object(recno);
    if (!cached)
        return;
    bool changed = false;
    for (int i = 0; i < cached->size(); ++i) {
        const QVariant value = m_table->FieldValue(i);
        if (value.isValid() != (*cached)[i].isValid() || value != (*cached)[i]) {
            (*cached)[i] = value;
            changed = true;
        }
    }
    if (changed)
        EmitRowChanged(RowOfKeysetIndex(m_loadedBase + loaded));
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

int TTableModel::LoadedIndexOf(qint64 recno) const
{
    // A short run (the rows around a record just placed) is searched as it is: every post
    // forgets the index, and building it again costs more than a scan.
    if (m_loadedIndex.isEmpty() && m_loaded.size() <= ScannedRun) {
        for (int i = 0; i < m_loaded.size(); ++i) {
            if (m_loaded[i].Recno == recno)
                return i;
        }
        return -1;
    }
    if (m_loadedIndex.isEmpty()) {
        m_loadedIndex.reserve(m_loaded.size());
        for (int i = 0; i < m_loaded.size(); ++i)
            m_loadedIndex.insert(m_loaded[i].Recno, i);
    }
    const auto it = m_loadedIndex.constFind(recno);
    return it == m_loadedIndex.constEnd() ? -1 : *it;
}

void TTableModel::TrimLoaded(bool keepFront) const
{
    if (m_loaded.size() <= MaxLoaded)
        return;
    const qsizetype drop = m_loaded.size() - MaxLoaded;
    if (keepFront) {
        m_loaded.resize(MaxLoaded);
    } else {
        m_loaded.remove(0, drop);
        m_loadedBase += int(drop);
    }
    ForgetLoadedIndex();
}

const TKeysetEntry *TTableModel::EntryAt(int keysetIndex) const
{
    if (keysetIndex < 0 || keysetIndex >= m_count || !m_table || !m_table->Active())
        return nullptr;
    auto inLoaded = [&]() -> const TKeysetEntry * {
        const int i = keysetIndex - m_loadedBase;
        return i >= 0 && i < m_loaded.size() ? &m_loaded[i] : nullptr;
    };
    if (const TKeysetEntry *entry = inLoaded(); entry || m_changingRows || m_reordering)
        return entry;
    if (!m_placeExact
        && !ExtendsEstimate(keysetIndex, m_loadedBase, int(m_loaded.size()), m_count)) {
        // Rows read far from an estimated place, or up to an end of the order, would
        // not join it: it is counted first (and the loaded rows move there).
        const_cast<TTableModel *>(this)->FinishPlacement(false);
        if (const TKeysetEntry *entry = inLoaded())
            return entry;
    }
    const int end = m_loadedBase + int(m_loaded.size());
    const bool estimated = !m_placeExact;
    bool reachedEnd = false;
    try {
        if (!m_loaded.isEmpty() && keysetIndex >= end && keysetIndex - end < MaxLoaded / 2) {
            const int wanted = qMin(keysetIndex - end + Window, m_count - end);
            const QList<TKeysetEntry> after = m_table->ReadKeyset(m_loaded.last(), true, wanted);
            reachedEnd = after.size() < wanted;
            m_loaded += after;
            ForgetLoadedIndex();
            TrimLoaded(false);
        } else if (!m_loaded.isEmpty() && keysetIndex < m_loadedBase
                   && m_loadedBase - keysetIndex <= MaxLoaded / 2) {
            const int wanted = qMin(m_loadedBase - keysetIndex + Window, m_loadedBase);
            QList<TKeysetEntry> before = m_table->ReadKeyset(m_loaded.first(), false, wanted);
            reachedEnd = before.size() < wanted;
            std::reverse(before.begin(), before.end());
            m_loadedBase -= int(before.size());
            m_loaded = before + m_loaded;
            ForgetLoadedIndex();
            TrimLoaded(true);
        } else {
            // A far jump: a window read from the nearer end of the order.
            KeepLoaded();
            const int first = qMax(0, keysetIndex - Window / 2);
            const int last = qMin(m_count, first + Window);
            QList<TKeysetEntry> entries;
            // From the end only when the count is exact: an estimate does not
            // say how far the end is.
            if (!m_countExact || first <= m_count - last) {
                entries = m_table->ReadKeyset(std::nullopt, true, last - first, first);
                m_loadedBase = first;
            } else {
                entries = m_table->ReadKeyset(std::nullopt, false, last - first, m_count - last);
                std::reverse(entries.begin(), entries.end());
                m_loadedBase = last - int(entries.size());
            }
            m_loaded = entries;
            ForgetLoadedIndex();
        }
    } catch (const EDatabaseError &error) {
        // Painting cannot take an exception; the row stays empty until the
        // model reloads.
        qWarning("Table model over %s: %s", qPrintable(m_table->SqlName()),
                 qPrintable(error.Message()));
    }
    if (estimated && !m_placeExact) {
        auto *self = const_cast<TTableModel *>(this);
        if (reachedEnd) {
            // The order ended sooner than the estimate said: its end gives the place.
            self->FinishPlacement(false);
        } else if (m_walkedTo
                   && !(m_walkForward ? m_table->KeysetBefore(*m_walkedTo, m_loaded.first())
                                      : m_table->KeysetBefore(m_loaded.last(), *m_walkedTo))) {
            // The walk looking for the place has passed the run's new edge.
            RestartWalk();
        }
    }
    return inLoaded();
}

// Where the record is in the order: among the loaded entries, or placed with
// its neighbours (exactly when they reach the loaded rows, as for a cursor
// stepping along).
int TTableModel::LocateRecord(qint64 recno) const
{
    if (const int loaded = LoadedIndexOf(recno); loaded >= 0)
        return m_loadedBase + loaded;
    if (!m_table || !m_table->Active() || m_count == 0 || m_changingRows || m_reordering)
        return -1;
    try {
        if (m_loaded.isEmpty()) {
            // Most often the cursor stands at the start of a new order: the first
            // window finds it there.
            QList<TKeysetEntry> first = m_table->ReadKeyset(std::nullopt, true, qMin(Window, m_count));
            for (int i = 0; i < first.size(); ++i) {
                if (first[i].Recno != recno)
                    continue;
                m_loaded = std::move(first);
                m_loadedBase = 0;
                m_placeExact = true;
                ForgetLoadedIndex();
                return i;
            }
        }
        // The record just posted has its place from the post.
        const bool posted = m_lastWritten && m_lastWritten->Recno == recno;
        const std::optional<TKeysetEntry> entry = posted ? m_lastWritten
                                                         : m_table->KeysetEntryOf(recno);
        if (!entry)
            return -1;
        if (!m_loaded.isEmpty() && !m_table->KeysetBefore(*entry, m_loaded.first())
            && !m_table->KeysetBefore(m_loaded.last(), *entry)) {
            // Between loaded entries yet not one of them: added elsewhere since.
            return -1;
        }
        // A post that moved its row far goes without its neighbours: the place its key
        // gives is enough for the cursor's row, a view reads the rows around it when it
        // shows them, and the idle count corrects the place. The post then reads nothing
        // more with a grid than without one.
        return PlaceAround(*entry, posted ? 0 : ScreenRows);
    } catch (const EDatabaseError &error) {
        qWarning("Table model over %s: %s", qPrintable(m_table->SqlName()),
                 qPrintable(error.Message()));
        return -1;
    }
}

// Reads the window of `rows` neighbours on each side of a record outside the
// loaded rows and makes it the loaded run. Its exact place is known when the
// window reaches an end of the order or the rows loaded before; otherwise it is
// estimated and counted while idle. Returns the record's index.
int TTableModel::PlaceAround(const TKeysetEntry &entry, int rows) const
{
    int ahead = 0;
    const QList<TKeysetEntry> around =
        rows > 0 ? m_table->ReadKeysetAround(entry, rows, ahead) : QList<TKeysetEntry>();
    const QList<TKeysetEntry> before = around.mid(0, ahead);
    const QList<TKeysetEntry> after = around.mid(ahead);
    const int behind = int(after.size());

    std::optional<int> index;
    // A neighbour among rows placed by an estimate gives the record a place by the same
    // estimate (a cursor stepping on from a record posted far keeps to its rows).
    bool joinsEstimate = false;
    const auto knownIndex = [&](const TKeysetEntry &other) {
        const int at = LoadedIndexOf(other.Recno);
        if (at >= 0 && m_loaded[at].Key == other.Key) {
            joinsEstimate = !m_placeExact;
            return m_loadedBase + at;
        }
        return KeptIndexOf(other);
    };
    if (const int at = knownIndex(entry); at >= 0)
        index = at;
    for (int i = ahead - 1; i >= 0 && !index; --i) {
        if (const int at = knownIndex(before[i]); at >= 0)
            index = at + ahead - i;
    }
    for (int i = 0; i < behind && !index; ++i) {
        if (const int at = knownIndex(after[i]); at >= 0)
            index = at - i - 1;
    }
    if (joinsEstimate && (ahead < rows || (behind < rows && m_countExact))) {
        // An end of the order in reach gives the exact place.
        index.reset();
        joinsEstimate = false;
    }
    if (!index && ahead < rows)
        index = ahead;
    if (!index && behind < rows && m_countExact)
        index = m_count - 1 - behind;
    bool exact = index.has_value() && !joinsEstimate;
    if (!index) {
        // The estimate keeps off the ends of the order, which whatever reads
        // all rows reads first, and off the rows of an exact run it replaces.
        int low = ahead + 1;
        int high = m_count - 2 - behind;
        if (m_placeExact && !m_loaded.isEmpty()) {
            if (m_table->KeysetBefore(entry, m_loaded.first()))
                high = qMin(high, m_loadedBase - 1 - behind);
            else
                low = qMax(low, m_loadedBase + int(m_loaded.size()) + ahead);
        }
        if (low <= high && m_insertRow < 0) {
            index = qBound(low, EstimateIndex(entry), high);
        } else {
            // No room for an estimate (rows changed elsewhere), or a row being
            // inserted shifts the rows after it: counted now.
            index = m_table->CountBetween(std::nullopt, entry);
            exact = true;
        }
    }
    const int at = qBound(ahead, *index, qMax(ahead, m_count - 1 - behind));
    KeepLoaded();
    QList<TKeysetEntry> run;
    run.reserve(ahead + 1 + behind);
    run << before << entry << after;
    m_loaded = std::move(run);
    m_loadedBase = at - ahead;
    ForgetLoadedIndex();
    m_placeExact = exact;
    if (!exact)
        RestartWalk();
    return at;
}

void TTableModel::KeepLoaded() const
{
    if (m_placeExact && !m_loaded.isEmpty()) {
        m_kept = m_loaded;
        m_keptBase = m_loadedBase;
    }
}

int TTableModel::KeptIndexOf(const TKeysetEntry &entry) const
{
    const auto at = std::lower_bound(m_kept.cbegin(), m_kept.cend(), entry,
                                     [&](const TKeysetEntry &kept, const TKeysetEntry &other) {
                                         return m_table->KeysetBefore(kept, other);
                                     });
    return at != m_kept.cend() && at->Recno == entry.Recno && at->Key == entry.Key
               ? m_keptBase + int(at - m_kept.cbegin())
               : -1;
}

namespace {

// How far the middle key lies from the low one towards the high one, the three
// keys read from their first difference as numbers whose digits are the bytes,
// or (where all three hold a digit, or a capital or a blank, at a place) the
// digits or letters alone, so "C5795" to "C8999" puts "C8001" two thirds on.
double KeyFraction(const QByteArray &low, const QByteArray &key, const QByteArray &high)
{
    const std::array<const QByteArray *, 3> keys{&low, &key, &high};
    qsizetype from = 0;
    while (from < low.size() && from < high.size() && low.at(from) == high.at(from))
        ++from;
    std::array<double, 3> values{0, 0, 0};
    double scale = 1;
    for (qsizetype i = from; i < from + 8; ++i) {
        std::array<int, 3> bytes{};
        bool digits = true;
        bool letters = true;
        for (int k = 0; k < 3; ++k) {
            const QByteArray &text = *keys[k];
            bytes[k] = i < text.size() ? uchar(text.at(i)) : 0;
            digits = digits && bytes[k] >= '0' && bytes[k] <= '9';
            letters = letters && ((bytes[k] >= 'A' && bytes[k] <= 'Z') || bytes[k] == ' ');
        }
        const int base = digits ? 10 : letters ? 27 : 256;
        scale /= base;
        for (int k = 0; k < 3; ++k) {
            const int digit = digits    ? bytes[k] - '0'
                              : letters ? (bytes[k] == ' ' ? 0 : bytes[k] - 'A' + 1)
                                        : bytes[k];
            values[k] += digit * scale;
        }
    }
    return values[2] != values[0] ? (values[1] - values[0]) / (values[2] - values[0]) : 0.5;
}

} // namespace

// Where the entry lies between the nearest entries whose indexes are known (the
// ends of the order, the loaded rows when placed exactly), as far between them
// as its key (or its record number, in record order or among equal keys) is.
int TTableModel::EstimateIndex(const TKeysetEntry &entry) const
{
    if (!m_firstEntry) {
        const QList<TKeysetEntry> first = m_table->ReadKeyset(std::nullopt, true, 1);
        if (!first.isEmpty())
            m_firstEntry = first.first();
    }
    if (!m_lastEntry) {
        const QList<TKeysetEntry> last = m_table->ReadKeyset(std::nullopt, false, 1);
        if (!last.isEmpty())
            m_lastEntry = last.first();
    }
    TKeysetEntry low = m_firstEntry.value_or(entry);
    TKeysetEntry high = m_lastEntry.value_or(entry);
    int lowIndex = 0;
    int highIndex = m_count - 1;
    if (m_placeExact && !m_loaded.isEmpty()) {
        if (m_table->KeysetBefore(entry, m_loaded.first())) {
            high = m_loaded.first();
            highIndex = m_loadedBase;
        } else {
            low = m_loaded.last();
            lowIndex = m_loadedBase + int(m_loaded.size()) - 1;
        }
    }
    double fraction = 0.5;
    if (low.Key != high.Key)
        fraction = KeyFraction(low.Key, entry.Key, high.Key);
    else if (high.Recno != low.Recno)
        fraction = double(entry.Recno - low.Recno) / double(high.Recno - low.Recno);
    fraction = qBound(0.0, fraction, 1.0);
    return lowIndex + int(fraction * (highIndex - lowIndex));
}

int TTableModel::RowOfRecno(qint64 recno) const
{
    if (recno == 0)
        return m_insertRow;
    const int keysetIndex = LocateRecord(recno);
    return keysetIndex < 0 ? -1 : RowOfKeysetIndex(keysetIndex);
}

qint64 TTableModel::RecnoOfRow(int row) const
{
    const TKeysetEntry *entry = EntryAt(KeysetIndexOfRow(row));
    return entry ? entry->Recno : 0;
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
    return m_count + (m_insertRow >= 0 ? 1 : 0);
}

int TTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

const QVariantList *TTableModel::Values(int keysetIndex) const
{
    const TKeysetEntry *entry = EntryAt(keysetIndex);
    if (!entry)
        return nullptr;
    const qint64 recno = entry->Recno;
    if (const QVariantList *cached = m_values.object(recno))
        return cached;
    // The loaded rows of the block around it that are not cached yet.
    const int first = qMax(m_loadedBase, keysetIndex / ValueBlock * ValueBlock);
    const int last = qMin(m_loadedBase + int(m_loaded.size()), first + ValueBlock);
    QList<qint64> recnos;
    for (int i = first; i < last; ++i) {
        const qint64 other = m_loaded[i - m_loadedBase].Recno;
        if (!m_values.contains(other))
            recnos << other;
    }
    if (!recnos.contains(recno))
        recnos << recno;
    QHash<qint64, QVariantList> rows;
    try {
        rows = m_table->ReadRecords(recnos);
    } catch (const EDatabaseError &error) {
        qWarning("Table model over %s: %s", qPrintable(m_table->SqlName()),
                 qPrintable(error.Message()));
    }
    // A record removed since its number was read shows as an empty row.
    for (const qint64 other : std::as_const(recnos))
        m_values.insert(other, new QVariantList(rows.value(other)));
    return m_values.object(recno);
}

QVariant TTableModel::ValueAt(int row, int fieldIndex) const
{
    if (row == m_liveRow)
        return m_table->FieldValue(fieldIndex);
    const QVariantList *values = Values(KeysetIndexOfRow(row));
    return values && fieldIndex < values->size() ? values->at(fieldIndex) : QVariant();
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
