#pragma once

#include "data/engine/database.h"
#include "data/engine/decimal.h"
#include "data/engine/field.h"
#include "data/engine/fielddef.h"

#include <QBitArray>
#include <QDate>
#include <QObject>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class TTable;
class TFilterExpression;

enum class TDataSetState { Inactive, Browse, Edit, Insert };

enum class TLocateOption { CaseInsensitive = 1, PartialKey = 2 };
Q_DECLARE_FLAGS(TLocateOptions, TLocateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TLocateOptions)

using TBookmark = qint64; // a record number; 0 is none

// A record's place in a cursor's order: its key on the current index (empty in
// record order) and its number, which breaks ties.
struct TKeysetEntry
{
    qint64 Recno = 0;
    QByteArray Key;
};

// A cursor over one table in the order of an index tag (or of record numbers),
// with ranges, filters, key searches, record locks by edit and the events the
// windows attach. Reads fetch small windows of rows by key; nothing loads a
// whole table to move one row.
class TTable : public QObject, public TFieldSource
{
    Q_OBJECT

public:
    using TEvent = std::function<void(TTable &)>;

    explicit TTable(TDatabase *database = nullptr, QObject *parent = nullptr);
    ~TTable() override;

    // Settings (changed only while the table is closed, except the index,
    // the filter and the range).
    TDatabase *Database() const { return m_db; }
    void SetDatabase(TDatabase *database);
    const QString &TableName() const { return m_tableName; }
    void SetTableName(const QString &name);
    QString SqlName() const { return TDatabase::SqlTableName(m_tableName); }
    bool Exclusive() const { return m_exclusive; }
    void SetExclusive(bool on);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool on);
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }

    // Calculated fields follow the stored fields; OnCalcFields fills them.
    void AddCalcField(const TFieldDef &def);

    void Open();
    void Close();
    bool Active() const { return m_state != TDataSetState::Inactive; }
    void SetActive(bool on) { on ? Open() : Close(); }
    TDataSetState State() const { return m_state; }

    // Index order: a tag name, or empty for record-number order.
    const QString &IndexName() const { return m_indexName; }
    void SetIndexName(const QString &tag);
    TIndexDefs IndexDefs() const;
    // A tag of this cursor alone (the other cursors and workstations do not see
    // it), built from the rows as they are now; it keeps up with this cursor's
    // own posts. Removed by DeleteTemporaryIndex or when the table closes.
    void CreateTemporaryIndex(const TIndexDef &index);
    void DeleteTemporaryIndex(const QString &tag);

    const QString &Filter() const { return m_filterText; }
    void SetFilter(const QString &text);
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool on);

    // A filter through another table: the rows whose Field holds the Column of a row of that
    // table whose key on its Tag lies from Start to End (as SetRange takes them, so the rows
    // are the ones a cursor on that tag shows for the range) and whose text fields start with
    // the given texts, case ignored as Locate ignores it. The engine selects those rows itself
    // in the same statement: however many they are, no list of their values is sent.
    struct TLinkFilter
    {
        QString Field;
        QString Column;
        QString Tag;
        QVariantList Start;
        QVariantList End;
        QList<std::pair<QString, QString>> Prefixes; // field of the other table, its start
    };
    // Applies with the filter text, and like it only while Filtered is on. other is open
    // (only its layout is read, now); throws EDatabaseError for a field or tag it lacks.
    void SetLinkFilter(TTable &other, const TLinkFilter &link);
    void ClearLinkFilter();
    bool HasLinkFilter() const { return !m_linkSql.isEmpty(); }

    // Navigation.
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    bool IsEmpty();
    bool HasRecord() const { return m_recno > 0 || m_state == TDataSetState::Insert; }
    int RecordCount();
    // A count for a view that must show something at once: RecordCount when it
    // is quick (a table or range of up to 20,000 rows without a filter, or only
    // a few thousand rows pass the filter), else an estimate (exact is then
    // false): an upper bound read without the filter (the highest record number
    // for a longer table or range), or, for a filter no index serves, what a
    // sample of the rows says.
    int QuickRecordCount(bool &exact);
    qint64 RecNo() const { return m_state == TDataSetState::Insert ? 0 : m_recno; }
    bool GotoRecord(qint64 recno);
    TBookmark GetBookmark() const { return m_recno; }
    bool GotoBookmark(TBookmark bookmark) { return GotoRecord(bookmark); }
    // Re-reads the current record; when it is gone, moves to its successor.
    void Refresh();
    // For views over the cursor, without moving it: the record numbers in the
    // current order, range and filter (OnFilterRecord is not asked), and the
    // stored field values of given records (rows that are gone are left out
    // of the answer's keys).
    QList<qint64> OrderedRecordNumbers();
    QHash<qint64, QVariantList> ReadRecords(const QList<qint64> &recnos);
    // Deletes the given records (held by the caller), a statement for many; a table with
    // delete handlers deletes them one by one so that the handlers see each. The cursor
    // is left where it was and should be refreshed.
    void DeleteRecords(const QList<qint64> &recnos);
    // Writes new rows (stored field values in field order) a statement for many, each under
    // a record number reserved first, so a key that holds the record number is written with
    // its row rather than by a second statement. For moving rows that are already checked
    // (archiving); a table with write handlers or a temporary index posts them one by one.
    // The cursor is left where it was. Answers the record numbers, in the rows' order.
    QList<qint64> InsertRecords(const QList<QVariantList> &rows);
    // Edits many records the way Edit, edit() and Post would each, for a batch job: their
    // locks taken together (one held elsewhere refuses the lot with ERecordLocked, nothing
    // written), their rows read a statement for many, and each row put in edit on this
    // cursor for edit to change through its fields, then posted. Records gone are skipped.
    // A table with edit or write handlers or a temporary index goes record by record.
    void EditRecords(const QList<qint64> &recnos, const std::function<void()> &edit);
    // Whether Edit would find each of the records free, for a job that must not start
    // what it could not finish: their locks tried together and let go again, where Edit
    // and Cancel take a statement each a record. Throws ERecordLocked, naming the holder,
    // for a record another connection holds.
    void CheckRecordsFree(const QList<qint64> &recnos);
    // For views that read the order in windows rather than whole: the entries
    // after (forward) or before an entry, or from the first (last) row on,
    // skipping some; a record's entry when it is in the current range and
    // filter; the rows strictly between two entries (an empty end is open); and
    // whether one entry comes before another in the current order.
    QList<TKeysetEntry> ReadKeyset(const std::optional<TKeysetEntry> &from, bool forward,
                                   int limit, int skip = 0);
    // Up to limit entries on each side of an entry, in order, read in one statement;
    // before is set to how many of them come before it.
    QList<TKeysetEntry> ReadKeysetAround(const TKeysetEntry &entry, int limit, int &before);
    std::optional<TKeysetEntry> KeysetEntryOf(qint64 recno);
    int CountBetween(const std::optional<TKeysetEntry> &low,
                     const std::optional<TKeysetEntry> &high);
    bool KeysetBefore(const TKeysetEntry &a, const TKeysetEntry &b) const;
    // One slice of a count that must stay short however few rows the filter lets through:
    // the entry `rows` rows on from `from` (after, or before when not forward; from an end
    // when empty) counting every row of the order and range, and in passed how many rows
    // the filter lets through up to it, itself included. At the end of the order the entry
    // is empty and passed counts the filtered rows left. Reads at most `rows` rows of the
    // order for a filter no index serves, where a read of `rows` filtered rows could read
    // the whole table.
    std::optional<TKeysetEntry> CountSlice(const std::optional<TKeysetEntry> &from,
                                           bool forward, int rows, int &passed);

    // Key searches on the current index, values of its leading segments.
    bool FindKey(const QVariantList &values);
    void FindNearest(const QVariantList &values);
    // The stored values (in field order) of the row FindKey would find on the given tag,
    // whatever this cursor's order, range and filter, and without moving it: a look-up by
    // code through a table already open reads one statement, where a cursor of its own
    // would first be opened (its lock, a first window) and closed again.
    std::optional<QVariantList> LookupKey(const QString &tag, const QVariantList &values);
    // LookupKey for many keys at once: the stored values of every row FindKey would find
    // for one of them, in one statement per few hundred keys (a list's names for its
    // screen of codes, where a condition on the column itself would read the table).
    // With recnos, each row's record number is appended there, in the rows' order.
    QList<QVariantList> LookupKeys(const QString &tag, const QList<QVariantList> &keys,
                                   QList<qint64> *recnos = nullptr);
    // Limits the rows to keys from start to end; a short text on the last given
    // segment is a prefix (so end "SMI" includes "SMITH").
    void SetRange(const QVariantList &start, const QVariantList &end);
    // The same range standing on its last row: a look for the highest key reads one
    // statement, not the first row and then the last.
    void SetRangeOnLast(const QVariantList &start, const QVariantList &end);
    // A cursor that walks whole ranges (a day's appointments, every master) reads up to
    // rows rows in one statement instead of growing windows; 0 goes back to the windows.
    void SetReadAhead(int rows);
    void CancelRange();
    bool HasRange() const { return m_rangeLow.has_value() || m_rangeHigh.has_value(); }
    // First row in index order whose fields equal the values ("CODE;TYPE").
    bool Locate(const QString &fields, const QVariantList &values, TLocateOptions options = {});
    // Whether Locate and filters read through a tag's key range where one
    // holds their rows (on by default); off, they walk the order, for tests
    // that compare the two.
    static void SetIndexSearches(bool on);

    // Fields.
    int FieldCount() const;
    const TFieldDefs &FieldDefs() const override;
    int FieldIndex(const QString &name) const;
    TField Fields(int index);
    TField FieldByName(const QString &name);
    TField FindField(const QString &name);
    QVariant FieldValue(int index) const override;
    void SetFieldValue(int index, const QVariant &value) override;
    bool FieldChanged(int index) const;

    // Editing. Edit locks the record against every other connection until
    // Post or Cancel; a second workstation's Edit fails at once with
    // ERecordLocked naming the holder.
    void Edit();
    void Insert();
    void Append();
    void Post();
    // For loading many new rows: posts the row being inserted like Post, but keeps it to be
    // written with others in one statement (on a database server each statement is a round
    // trip). FlushBatch writes the kept rows and leaves the table on the last of them, as
    // Post would; the rows are not in the table before it. A row given its record number
    // (SetInsertRecNo) keeps it. A row that needs more than one insert (a key with a record
    // number still to come, a temporary index) or meets a handler of the table (BeforePost,
    // AroundWrite, AfterPost) is written at once by Post. A row the engine refuses fails
    // FlushBatch and none of the kept rows is written. Other operations
    // leave kept rows alone (call FlushBatch before them); Close drops them.
    void PostBatched();
    void FlushBatch();
    // For a copy of a table that keeps its record numbers: the row being inserted is written
    // under this number rather than the table's next one (a number the table holds already
    // fails the post). The table's next number is the caller's business (the driver's
    // ResetRecnoSequence). Forgotten by Post, Cancel and the next Insert.
    void SetInsertRecNo(qint64 recno);
    void Cancel();
    void Delete();
    // Holds the current record's lock beyond Post and Cancel, for a window that
    // keeps a record for as long as it is open; UnlockRecord lets it go.
    void LockRecord();
    void UnlockRecord();
    bool IsRecordHeld() const { return m_heldRecno > 0; }
    // Hands the lock the current edit took on its record to the caller, who
    // lets it go with the driver's UnlockRecord: the record stays locked after
    // Post or Cancel. False when the edit has no lock of its own to give (the
    // record is held by LockRecord).
    bool TakeEditLock();

    // Events, in the order the operations run them. A handler stops the
    // operation by throwing (EAbort to stop silently).
    TEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TEvent BeforeScroll, AfterScroll;
    TEvent BeforeEdit, AfterEdit, BeforeInsert, AfterInsert, OnNewRecord;
    TEvent BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete, AfterDelete;
    TEvent OnCalcFields;
    std::function<bool(TTable &)> OnFilterRecord;
    // Runs the before-post handler with the write of a post, and the
    // before-delete handler with the removal of a delete: a handler that writes
    // other tables can make both one transaction, so a refused write takes its
    // side effects back with it. Called with the work to run; runs it once.
    std::function<void(TTable &, const std::function<void()> &)> AroundWrite;

signals:
    void StateChanged();
    // The current record moved or its values changed.
    void RecordChanged();
    // The order, range or filter is about to change: the cursor moves into the
    // new order first (RecordChanged), then DataChanged follows.
    void DataChanging();
    // Rows were added, changed or removed through this cursor, or its order,
    // range or filter changed.
    void DataChanged();
    // A field of the record in edit was set.
    void FieldValueChanged(int index);
    // A record was posted (with its entry in the current order) or deleted
    // (with the entry it had) through this cursor; the first signal after the
    // write, and DataChanged follows.
    void RecordWritten(const TKeysetEntry &entry, bool removed);

private:
    struct TRow
    {
        qint64 Recno = 0;
        QByteArray Key;
        QVariantList Values; // empty while the values wait in Source
        std::shared_ptr<const TSqlRowSet> Source;
        int SourceRow = -1;
    };
    enum class Direction { Forward, Backward };

    void CheckActive() const;
    void CheckBrowse(const char *operation) const;
    void CheckWritable() const;
    void SetRangeBounds(const QVariantList &start, const QVariantList &end);
    void Configure();
    void ServeFilter();
    void ResetBuffer();
    int StartWindow() const;
    // The filter text's and the link filter's condition while filtered; empty for none.
    QString FilterCondition(TSqlParams &params) const;
    bool HasFilterCondition() const { return m_filter || (m_filtered && !m_linkSql.isEmpty()); }
    // Reads the rows again after the filter changed, when it is in force.
    void FilterChanged();
    // Without the filter, also without its index range unless withFilterRange.
    QString BaseCondition(TSqlParams &params, bool withFilter = true,
                          bool withFilterRange = false) const;
    QList<TRow> Fetch(const QString &condition, const TSqlParams &params, Direction direction,
                      int limit);
    struct TPosition
    {
        QByteArray Key;
        qint64 Recno = 0;
    };
    QList<TRow> FetchAfter(const QString &condition, const TSqlParams &params,
                           const TPosition &after, Direction direction, int limit);
    // Starts with a window of firstWindow rows (the cursor's window size when 0).
    std::optional<TRow> FetchOne(const QString &condition, const TSqlParams &params,
                                 Direction direction, std::optional<TPosition> after = {},
                                 int firstWindow = 0);
    std::optional<TRow> ReadRecord(qint64 recno);
    bool Accept(TRow &row);
    void SetCurrent(TRow row);
    void ClearCurrent();
    void DecodeAll() const;
    static void Materialize(TRow &row, const TFieldDefs &fields);
    bool Step(Direction direction);
    void Scroll(const std::function<void()> &move);
    QByteArray KeyOf(const QVariantList &values, qint64 recno) const;
    QByteArray RowKey(int tagIndex, const QVariantList &values, qint64 recno) const;
    void ReleaseEditLock();
    void ThrowLocked(qint64 recno);
    void WriteTemporaryKey(qint64 recno, const QVariantList &values, bool remove);
    // The one writer of many new rows (InsertRecords, FlushBatch): stored values in field
    // order, each under its record number, all of them or, refused, none.
    void WriteRows(const QList<QVariantList> &rows, const QList<qint64> &recnos);
    void PositionAfterRemoval(const TRow &removed);
    QString KeysetBound(const TKeysetEntry &entry, bool after, TSqlParams &params) const;

    TDatabase *m_db = nullptr; // not owned
    QString m_tableName;
    bool m_exclusive = false;
    bool m_readOnly = false;
    bool m_inEditBatch = false; // EditRecords: the batch's savepoint stands for each Post's
    int m_tag = 0;
    TFieldDefs m_calcDefs;

    TDataSetState m_state = TDataSetState::Inactive;
    std::shared_ptr<const TTableInfo> m_info;
    TFieldDefs m_allDefs; // stored fields, then calculated ones
    bool m_openLock = false;

    QString m_indexName;
    int m_tagIndex = -1; // into m_info->Tags, -1 record order
    struct TTemporaryIndex
    {
        TIndexDef Def;
        std::shared_ptr<const TKeyExpression> Expression;
        QString TableName;
    };
    QList<TTemporaryIndex> m_tempIndexes;
    int m_tempIndex = -1; // into m_tempIndexes when the order is a temporary tag
    bool m_descending = false;

    QString m_filterText;
    bool m_filtered = false;
    std::unique_ptr<TFilterExpression> m_filter;
    // The link filter's condition on this table's rows ("m"), and its values.
    QString m_linkSql;
    TSqlParams m_linkParams;
    std::optional<QByteArray> m_rangeLow;  // key >= low
    std::optional<QByteArray> m_rangeHigh; // key < high

    // SQL pieces of the current configuration.
    QString m_selectSql;
    QString m_fieldsSql;
    QString m_fromSql;
    // The FROM without the filter's index: m_fromSql reads through that index
    // when the filter takes few rows of it.
    QString m_plainFromSql;
    // The last window's statement and what it was made of: a cursor reads the same shape
    // again and again (a key search, the next window), around a long column list.
    struct TWindowSql
    {
        QString Select, From, Condition, OrderBy;
        int Limit = -1;
        QString Sql;
    };
    TWindowSql m_lastWindow;
    // The key range of a tag that holds every row the filter takes, and its
    // values, put first in every filtered condition.
    QString m_filterRange;
    TSqlParams m_filterRangeParams;
    QString m_keySql;
    QString m_recnoSql;
    // The record number the order ends with: a temporary tag's own, so its
    // index serves the order and the bounds.
    QString m_orderRecnoSql;

    // Current record.
    qint64 m_recno = 0;
    QByteArray m_key;
    // The current record's values; stored fields that are not read yet wait,
    // undecoded, in m_source (most reads look at a few fields of many rows).
    mutable QVariantList m_values;
    mutable QBitArray m_decoded;
    std::shared_ptr<const TSqlRowSet> m_source;
    int m_sourceRow = -1;
    QVariantList m_oldValues;
    QBitArray m_changed;
    bool m_eof = true;
    bool m_bof = true;
    TRow m_beforeInsert;
    qint64 m_insertRecno = 0; // the number the row being inserted takes, 0 the table's next
    QList<QVariantList> m_batch; // rows kept by PostBatched
    QList<qint64> m_batchRecnos; // their given record numbers; empty: the table's next ones

    std::deque<TRow> m_ahead;
    Direction m_aheadDirection = Direction::Forward;
    // The read that filled m_ahead came back shorter than asked: nothing lies beyond it.
    bool m_aheadToEnd = false;
    int m_windowSize = 8;
    int m_readAhead = 0;

    qint64 m_editLockRecno = 0;
    qint64 m_heldRecno = 0;
};
