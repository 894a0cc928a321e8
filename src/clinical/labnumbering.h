#pragma once

#include "data/engine/table.h"

// Gives a new Labs row its LAB as the row is posted: the highest stored number plus one,
// read and posted while this workstation holds the "Lab Number" lock, so two workstations
// (an import and a clinician saving an order, or two clinicians) never store one LAB twice.
// Works on cursors of its own over FileForm's Labs and MultiUserLocks.
class TLabNumbering
{
public:
    static constexpr const char *LockName = "Lab Number";

    // Opens the cursors; once, before the first post.
    void Open();
    // labs holds a new row in insert (a cursor over the same stored table); it receives its
    // LAB and is posted in one transaction. On an error (the lock held too long, the post
    // refused) the row is cancelled and the error passes on. Answers the LAB given.
    qint64 PostNew(TTable &labs);
    // The number a new row would get now: one above the highest stored (1 for the first).
    qint64 Next();

private:
    TTable m_numbers;
    TTable m_locks;
};
