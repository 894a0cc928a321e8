#pragma once

#include "data/engine/database.h"

#include <QByteArray>
#include <QString>

// The secrets an employee signs with. They are kept only as salted, slow
// hashes (PBKDF2 with a salt of the employee's own) in a table of their own;
// the employee record carries no more than a mark that one is set.
enum class TSecretKind { Password, SignaturePin };

class TSecretStore
{
public:
    // The store of the practice whose tables carry the given prefix.
    TSecretStore(TDatabase &db, const QString &practiceName);

    // Creates the store's table when it is missing.
    void Ensure();
    // Secrets compare without regard to case and surrounding blanks, as
    // passwords always have here; an empty secret removes the stored one.
    void Set(const QString &employee, TSecretKind kind, const QString &secret);
    bool IsSet(const QString &employee, TSecretKind kind);
    // True when the candidate matches; with nothing stored, only an empty
    // candidate matches.
    bool Verify(const QString &employee, TSecretKind kind, const QString &candidate);
    // Drops every secret of the employee (the employee was deleted).
    void Remove(const QString &employee);

    QString TableName() const { return m_table; }

private:
    TDatabase &m_db;
    QString m_table;
};

// The derivation behind the store, for its tests: PBKDF2-HMAC-SHA256 of the
// normalised secret with the salt.
QByteArray DeriveSecretHash(const QString &secret, const QByteArray &salt, int iterations);
