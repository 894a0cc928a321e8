#pragma once

class TDatabase;

// An outermost transaction kept or undone only as a whole, for a caller that undoes all of
// it on any refusal: the levels inside it (the savepoints of nested transactions and of
// single writes) take no savepoint, and a level rolled back inside it makes Commit roll
// everything back and throw EDatabaseError. Inside another transaction it is a level like
// any other. Rolled back unless Commit() was called.
class TWholeTransaction
{
public:
    explicit TWholeTransaction(TDatabase &db);
    ~TWholeTransaction();
    TWholeTransaction(const TWholeTransaction &) = delete;
    TWholeTransaction &operator=(const TWholeTransaction &) = delete;
    void Commit();

    // Whether the database's open transaction is a whole one.
    static bool Active(const TDatabase &db);

private:
    TDatabase &m_db;
    bool m_done = false;
};
