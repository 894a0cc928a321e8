#pragma once

#include <QString>

class TDatabase;

// The practice's claim runs, one at a time. A run that may bill claims holds the engine's
// exclusive lock under one name from before it reads the due bills until its bills are billed
// and its claim file stands in place: two workstations never print, queue or bill the same
// claims, and never write one claim file over the other. The lock belongs to the connection,
// so the engine lets it go when the program holding it ends, killed or not. Runs of this
// program that share its connection are kept apart by the lock object itself.
class TClaimRunLock
{
public:
    explicit TClaimRunLock(TDatabase &db);
    ~TClaimRunLock();
    TClaimRunLock(const TClaimRunLock &) = delete;
    TClaimRunLock &operator=(const TClaimRunLock &) = delete;

    // The name the lock is taken under in the practice's database.
    static QString Name();

    // Takes the lock. False when another run holds it: Holder() then names its workstation
    // (empty when the engine could not learn it). Throws EDatabaseError.
    bool Take();
    bool Held() const { return m_held; }
    const QString &Holder() const { return m_holder; }
    // What a run refused says: "Claims are being processed on <workstation>. ...".
    QString RefusalText() const;
    void Release();

private:
    TDatabase &m_db;
    bool m_held = false;
    QString m_holder;
};
