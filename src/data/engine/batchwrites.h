#pragma once

#include "data/engine/database.h"

// A batch job's many short transactions on one connection, run with the engine tuned for
// them (on SQLite a large page cache and the WAL checkpointed once at the end instead of
// after every few chunks). Other workstations see each chunk when it commits, as always;
// the connection's own settings come back when the job ends, however it ends.
class TBatchWrites
{
public:
    explicit TBatchWrites(TDatabase &db) : m_driver(db.Driver()) { m_driver.BeginBatchWrites(); }
    ~TBatchWrites()
    {
        try {
            m_driver.EndBatchWrites();
        } catch (...) {
            // The settings are the connection's own: they end with it.
        }
    }
    TBatchWrites(const TBatchWrites &) = delete;
    TBatchWrites &operator=(const TBatchWrites &) = delete;

private:
    TSqlDriver &m_driver; // not owned
};
