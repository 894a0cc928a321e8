#pragma once

#include "data/engine/field.h"
#include "data/engine/fielddef.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TDatabase;
class TSqlStatement;
class TStatementLease;
struct TQueryStatement;

// Turns the rows of a statement prepared from query text into the values and field
// definitions a query shows: table columns as their fields, computed columns exact by what
// the statement reader knows of them, their kind settled by their first value.
class TQueryRowReader
{
public:
    explicit TQueryRowReader(const TQueryStatement &prepared);

    // The columns of an executed statement; the definitions start from them.
    void Describe(TSqlStatement &statement);
    // The values of the row the statement stands on.
    QVariantList Row(TSqlStatement &statement);
    const TFieldDefs &Defs() const { return m_defs; }

private:
    const TQueryStatement &m_prepared;
    TFieldDefs m_defs;
    QList<std::optional<TFieldDef>> m_origins;
    std::vector<bool> m_settled;
};

// The rows of one query read as they are asked for, so many at a time, not all when it is
// opened: the caller counts each batch against its bounds before it asks for more. On
// SQLite the statement is stepped as rows are wanted; on PostgreSQL the rows come from a
// cursor of the server, which lives in the transaction the caller has open for as long as
// the rows are read. The values are those a TQuery of the same text gives.
class TQueryCursor : public TFieldSource
{
public:
    explicit TQueryCursor(TDatabase *database = nullptr);
    ~TQueryCursor() override;
    TQueryCursor(const TQueryCursor &) = delete;
    TQueryCursor &operator=(const TQueryCursor &) = delete;

    void SetDatabase(TDatabase *database) { m_db = database; }
    // Called by Open with the text as the engine will run it, before it runs; it throws to
    // refuse the text, and answers the text to run (the same, or one that bounds it).
    using TStatementCheck = std::function<QString(const QString &sql)>;
    void SetStatementCheck(TStatementCheck check) { m_check = std::move(check); }
    // Runs the text and reads its first rows; an engine error throws and leaves the cursor
    // closed.
    void Open(const QString &sql, int firstRows);
    // Reads up to count further rows and answers how many came; 0 at the end. An engine
    // error throws; the rows read before stay and nothing further is read.
    int FetchMore(int count);
    void Close();
    // Reads no further: the rows read stay, and what the reading held (the statement, or
    // the server's cursor in the caller's transaction) is let go.
    void StopReading();
    // Shows rows read elsewhere (by another process over the same data) as a whole result:
    // nothing further is read.
    void Adopt(TFieldDefs defs, QList<QVariantList> rows);
    bool Active() const { return m_active; }
    // Whether nothing more is read: every row of the result has been, or the reading stopped.
    bool AtEnd() const { return m_atEnd; }
    // The rows read so far.
    int RowCount() const { return int(m_rows.size()); }
    bool GotoRow(int row);

    int FieldCount() const { return int(m_defs.size()); }
    const TFieldDefs &FieldDefs() const override { return m_defs; }
    TField Fields(int index);
    QVariant FieldValue(int index) const override;
    void SetFieldValue(int index, const QVariant &value) override;

private:
    int ReadFromStatement(int count);
    int ReadFromServerCursor(int count);
    void EndReading();

    TDatabase *m_db = nullptr; // not owned
    TStatementCheck m_check;
    std::unique_ptr<TQueryStatement> m_prepared;
    std::unique_ptr<TQueryRowReader> m_reader;
    std::unique_ptr<TStatementLease> m_lease; // SQLite: the statement being stepped
    bool m_serverCursor = false;             // PostgreSQL: a cursor is declared
    QString m_cursorName;
    bool m_active = false;
    bool m_atEnd = true;
    TFieldDefs m_defs;
    QList<QVariantList> m_rows;
    int m_row = -1;
};
