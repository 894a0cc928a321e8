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
    // New hashes are derived with this many rounds; each stored hash keeps its
    // own count, so raising it later leaves older hashes verifiable.
    static constexpr int Iterations = 120000;
    static constexpr int SaltLength = 16;
    static constexpr int HashLength = 32;

    // The store of the practice whose tables carry the given prefix.
    TSecretStore(TDatabase &db, const QString &practiceName);

    // Creates the store's table when it is missing. Every other operation
    // makes sure of it once, so calling this first is needed only to create the
    // table outside a transaction.
    void Ensure();
    // Secrets compare without regard to case and surrounding blanks, as
    // passwords always have here; an empty secret removes the stored one.
    // Throws ERecordLocked while another workstation writes the same secret.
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
    bool m_ensured = false;
};

// The store of the open practice, on the data module's connection; throws
// EDatabaseError while no practice is open.
TSecretStore PracticeSecretStore();

// A secret as the system compares it: trimmed and upper-cased.
QString NormalizeSecret(const QString &secret);

// The derivation behind the store, for its tests: PBKDF2-HMAC-SHA256 of the
// normalised secret (UTF-8) with the salt, HashLength bytes.
QByteArray DeriveSecretHash(const QString &secret, const QByteArray &salt, int iterations);
// PBKDF2 with HMAC-SHA256 (RFC 8018) over raw bytes.
QByteArray Pbkdf2HmacSha256(const QByteArray &password, const QByteArray &salt, int iterations,
                            int length);
