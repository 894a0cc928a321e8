#pragma once

#include "data/engine/fielddef.h"
#include "data/engine/table.h"

#include <QAbstractTableModel>
#include <QCache>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <optional>

class QTimer;

// A read-only grid model over a table cursor. Its rows are the cursor's rows in
// the cursor's current order, range and filter text; an OnFilterRecord handler
// is not asked (the rows come from the record numbers the engine selects, so a
// cursor that also filters in code shows more rows in the grid than it visits).
// The model counts the rows and reads the order in windows around the rows the
// view asks for (a run of record numbers with their keys, whole windows kept
// together); the values are read in blocks and kept in a small cache, so a grid
// over a large table opens at once and a far jump reads one window.
//
// The model follows the cursor: a post, delete or insert through the cursor
// moves, adds or removes that one row; a change of order, range or filter
// reloads it. The row in edit or insert shows the values the cursor holds in
// memory, and a record being inserted appears as an extra row at the cursor's
// position until it is posted or cancelled. Rows that other connections add,
// change or remove show up when the model reloads (after a change of order,
// range or filter, or by Reload()); the record the cursor reads shows as read
// at once. Editing goes through the cursor, never through the model.
class TTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // Columns are the given stored fields, or every stored field when none are
    // given. Calculated fields cannot be columns: their values exist only for
    // the cursor's current record. Throws EDatabaseError as SetColumns and
    // Reload do.
    explicit TTableModel(TTable *table, QObject *parent = nullptr);
    TTableModel(TTable *table, const QStringList &fieldNames, QObject *parent = nullptr);

    TTable *Table() const { return m_table; }

    // Throws EDatabaseError for a name that is not a stored field of the open
    // table; while the table is closed the names are checked when it opens, and
    // a name it lacks then gives an empty column. Resets the titles.
    void SetColumns(const QStringList &fieldNames);
    QStringList Columns() const;
    // Index of the column's field in the table's fields; -1 when unknown.
    int FieldIndexOfColumn(int column) const;
    // The caption of a column; the field name until set.
    void SetColumnTitle(int column, const QString &title);
    QString ColumnTitle(int column) const;

    // Whether rowCount is the exact number of rows. Over a long table or range
    // (see TTable::QuickRecordCount), or a filtered order of more than a window
    // of rows, the model first shows an upper bound read from the index alone
    // (an estimate from a sample for a filter no index serves) and counts
    // exactly in slices while the program is idle; rows past the real end stay
    // empty until the count has gone through, and are then removed.
    bool CountIsExact() const { return m_countExact; }
    // Whether the rows read so far stand at their exact rows. A record found
    // far from them (a post that moved its row, a jump of the cursor) is shown
    // at once with the rows around it at an estimated row, and their exact
    // place is counted while idle; the rows then move there together. Until
    // then the record's neighbours and the cursor's row are right; rows read
    // next to them join them without a count, and reading a row far from them
    // or at either end of the order counts the place first.
    bool PlaceIsExact() const { return m_placeExact; }
    // Finishes a count, and the counting of a place, still under way at once.
    void FinishCount();
    // Takes one slice of that count now, as the program does when idle; false when
    // there is nothing more to count.
    bool CountNextSlice();

    // Counts the rows again and forgets what it read. The cursor's signals
    // keep the model up to date; a caller uses it to see rows that other
    // connections added or removed. Throws EDatabaseError (the model is then
    // empty).
    void Reload();
    // A model switched off ignores its cursor until it is switched on again,
    // then reloads: windows switch their views off around long loops.
    void SetEnabled(bool on);
    bool Enabled() const { return m_enabled; }

    // -1 when the record is not a row of the model. The record being inserted
    // has no number yet: its row is that of record number 0. A record outside
    // the rows read so far is looked up in the engine and the window around it
    // read, at its exact row when that is known at once, else at an estimate
    // (see PlaceIsExact).
    int RowOfRecno(qint64 recno) const;
    qint64 RecnoOfRow(int row) const;
    // Moves the cursor to the row's record. False when the row is out of range
    // or the record is gone; throws EDatabaseError when the cursor is in edit or
    // insert and the row is another one.
    bool MoveCursorTo(int row);
    // The row of the cursor's current record (of the record being inserted
    // during an insert); -1 when it has none or it is outside the rows.
    int CurrentRow() const;
    // A record being inserted shows as the last row instead of at the cursor's row: a grid
    // that appends as the user moves down past its last row.
    void SetNewRowsLast(bool on) { m_newRowsLast = on; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    bool m_enabled = true;
    bool m_newRowsLast = false;
    struct TColumn
    {
        QString FieldName;
        int FieldIndex = -1;
        TFieldDef Def;
    };

    void Connect();
    void ResolveColumns();
    void LoadKeyset(bool quiet);
    void OnStateChanged();
    void OnRecordChanged();
    void OnRecordWritten(const TKeysetEntry &entry, bool removed);
    void OnFieldValueChanged(int fieldIndex);
    void EmitRowChanged(int row);
    int KeysetIndexOfRow(int row) const;
    int RowOfKeysetIndex(int keysetIndex) const;
    // Where a record is among the loaded entries; -1 when not loaded.
    int LoadedIndexOf(qint64 recno) const;
    void ForgetLoadedIndex() const { m_loadedIndex.clear(); }
    // Makes the keyset entry at the index part of the loaded window; null when
    // the engine has fewer rows than the model (rows removed elsewhere).
    const TKeysetEntry *EntryAt(int keysetIndex) const;
    int LocateRecord(qint64 recno) const;
    int PlaceAround(const TKeysetEntry &entry, int rows) const;
    int EstimateIndex(const TKeysetEntry &entry) const;
    void KeepLoaded() const;
    int KeptIndexOf(const TKeysetEntry &entry) const;
    void FinishPlacement(bool quiet);
    void PlaceLoaded(int base);
    void TrimLoaded(bool keepFront) const;
    QVariant ValueAt(int row, int fieldIndex) const;
    const QVariantList *Values(int keysetIndex) const;
    void CacheCursorValues();
    void SyncCurrentRecord();
    void CountSlice();
    bool WalkStep();
    void RestartWalk() const;
    void ApplyCount(int count);

    QPointer<TTable> m_table; // not owned
    QStringList m_fieldNames; // as given; empty for every stored field
    QList<TColumn> m_columns;
    QHash<int, QString> m_titles; // by column, kept across reloads

    // The rows in the cursor's order, range and filter, the record being
    // inserted aside.
    int m_count = 0;
    // A run of the order from keyset index m_loadedBase; the rows outside it
    // are only counted until the view asks for them.
    mutable int m_loadedBase = 0;
    mutable QList<TKeysetEntry> m_loaded;
    mutable QHash<qint64, int> m_loadedIndex; // built on first use
    // The row of the record being inserted; -1 when none.
    int m_insertRow = -1;
    // The row whose values come from the cursor (edit or insert); -1 when none.
    int m_liveRow = -1;
    // The cursor's record while it browsed: where an insert starts.
    qint64 m_browseRecno = 0;
    TDataSetState m_state = TDataSetState::Inactive;
    // A write's DataChanged follows its RecordWritten, which moved the row.
    bool m_written = false;
    // While a write moves its row, nothing more of the order is read.
    bool m_changingRows = false;
    // The cursor's order, range or filter is changing: the loaded rows belong to
    // the old one, so no record is placed among them until the reload.
    bool m_reordering = false;
    mutable QCache<qint64, QVariantList> m_values; // stored values by record number

    // Whether m_loadedBase is counted rather than estimated.
    mutable bool m_placeExact = true;
    // The last run at its exact place that another replaced, from index
    // m_keptBase, until the next write: a record found next to it is placed
    // exactly (a grid scrolled away and back).
    mutable QList<TKeysetEntry> m_kept;
    mutable int m_keptBase = 0;
    // The place the last post gave its record, for finding its row after.
    std::optional<TKeysetEntry> m_lastWritten;
    // The first and last entries of the order, read for estimates.
    mutable std::optional<TKeysetEntry> m_firstEntry;
    mutable std::optional<TKeysetEntry> m_lastEntry;

    // The walk over the order while the count or the place is not exact: the
    // rows passed from one end, up to and including the entry reached; the
    // slices run from the timer.
    bool m_countExact = true;
    mutable bool m_walkForward = true;
    mutable int m_walked = 0;
    mutable std::optional<TKeysetEntry> m_walkedTo;
    QTimer *m_countTimer = nullptr;
};
