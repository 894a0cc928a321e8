/*
 * Stores employee secrets as salted PBKDF2 hashes in a table named after the practice and checks
 * typed candidates against them. Set, IsSet, Verify and Remove run Ensure first, then open a
 * cursor of their own through TStoreTable and seek by employee code and kind letter. Set and
 * Verify both pass the text through NormalizeSecret, so the two sides hash the same form. The
 * round count is stored beside salt and hash, and Verify derives with that stored count.
 */
#include "data/secretstore.h"

#include "data/engine/errors.h"
#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"

#include <QRandomGenerator>

#include <openssl/evp.h>

#include <array>
#include <limits>
#include <stdexcept>

namespace {

const QString EmployeeField = QStringLiteral("EMPLOYEE");
const QString KindField = QStringLiteral("KIND");
const QString SaltField = QStringLiteral("SALT");
const QString HashField = QStringLiteral("HASH");
const QString IterationsField = QStringLiteral("ITERATIONS");
// The tag shares its text with the employee field, but its key is EMPLOYEE;KIND, so a seek needs
// both values in that order.
const QString KeyTag = QStringLiteral("EMPLOYEE");

// Longer derived keys than one block would only cost time on every check.
constexpr int MaxStoredHashLength = 64;

// The letter is part of the stored key: changing one would leave existing rows unfindable. A kind
// other than Password gets S, so a third kind would need a letter of its own here.
QString KindLetter(TSecretKind kind)
{
    return kind == TSecretKind::Password ? QStringLiteral("P") : QStringLiteral("S");
}

QByteArray RandomSalt()
{
    // 16 / 4 gives four 32-bit words, which become 16 bytes again below; a SaltLength that is not
    // a multiple of 4 would yield a shorter salt.
    std::array<quint32, TSecretStore::SaltLength / 4> words;
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    return QByteArray(reinterpret_cast<const char *>(words.data()),
                      qsizetype(words.size() * sizeof(quint32)));
}

// Takes as long for a near miss as for a match, so the time of a refusal
// tells nothing about how much of the hash was right.
bool SameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Differences gather by OR, so one unequal byte (0x41 ^ 0x43 = 0x02) keeps the result nonzero
    // to the end; volatile keeps the compiler from leaving the loop early.
    volatile unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        difference = difference | (x ^ y);
    }
    return difference == 0;
}

} // namespace

// Stored hashes are made from this form, so a change to the rule would make existing secrets fail.
// Blanks inside the text stay: " aB c " becomes "AB C".
QString NormalizeSecret(const QString &secret)
{
    return secret.trimmed().toUpper();
}

QByteArray Pbkdf2HmacSha256(const QByteArray &password, const QByteArray &salt, int iterations,
                            int length)
{
    if (iterations < 1 || length < 1)
        throw std::invalid_argument("PBKDF2 needs at least one iteration and one byte");
    // OpenSSL keeps the two keyed hash states between rounds; a round of the generic keyed
    // hash starts both again, which made each sign-on's check several times slower.
    QByteArray derived(length, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), length,
                          reinterpret_cast<unsigned char *>(derived.data()))
        != 1)
        throw std::runtime_error("PBKDF2 failed");
    return derived;
}

QByteArray DeriveSecretHash(const QString &secret, const QByteArray &salt, int iterations)
{
    return Pbkdf2HmacSha256(NormalizeSecret(secret).toUtf8(), salt, iterations,
                            TSecretStore::HashLength);
}

TSecretStore::TSecretStore(TDatabase &db, const QString &practiceName)
    : m_db(db), m_table(TDatabase::SqlTableName(practiceName) + QStringLiteral("sec"))
{
    if (practiceName.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("The secret store needs a practice name"));
}

void TSecretStore::Ensure()
{
    if (m_ensured)
        return;
    if (!m_db.TableExists(m_table)) {
        const TFieldDefs fields{
            {EmployeeField, TFieldKind::Char, 10, 0},
            {KindField, TFieldKind::Char, 1, 0},
            {SaltField, TFieldKind::Binary, 0, 0},
            {HashField, TFieldKind::Binary, 0, 0},
            {IterationsField, TFieldKind::Integer, 0, 0},
        };
        try {
            m_db.CreateTable(m_table, fields, {{KeyTag, QStringLiteral("EMPLOYEE;KIND")}});
        } catch (const EDatabaseError &) {
            // Another workstation created it at the same moment.
            if (!m_db.TableExists(m_table))
                throw;
        }
    }
    // Reached only when the table exists, so a failed creation is tried again by the next call on
    // this object.
    m_ensured = true;
}

namespace {

class TStoreTable
{
public:
    TStoreTable(TDatabase &db, const QString &name) : m_table(&db)
    {
        m_table.SetTableName(name);
        m_table.SetIndexName(KeyTag);
        m_table.Open();
    }
    bool Find(const QString &employee, TSecretKind kind)
    {
        return m_table.FindKey({employee.trimmed(), KindLetter(kind)});
    }
    TTable &operator*() { return m_table; }
    TTable *operator->() { return &m_table; }

private:
    TTable m_table;
};

} // namespace

void TSecretStore::Set(const QString &employee, TSecretKind kind, const QString &secret)
{
    const QString code = employee.trimmed();
    if (code.isEmpty())
        throw EDatabaseError(QStringLiteral("A secret needs an employee code"));
    Ensure();
    TStoreTable table(m_db, m_table);
    const bool found = table.Find(code, kind);
    const QString normalized = NormalizeSecret(secret);
    if (normalized.isEmpty()) {
        if (found)
            table->Delete();
        return;
    }
    if (found) {
        table->Edit();
    } else {
        table->Insert();
        table->FieldByName(EmployeeField).SetAsString(code);
        table->FieldByName(KindField).SetAsString(KindLetter(kind));
    }
    // A fresh salt on every Set gives even an unchanged secret a new hash. Salt, hash and count go
    // out in one Post because Verify needs the three to belong together.
    const QByteArray salt = RandomSalt();
    table->FieldByName(SaltField).SetValue(salt);
    table->FieldByName(HashField).SetValue(DeriveSecretHash(normalized, salt, Iterations));
    table->FieldByName(IterationsField).SetAsInteger(Iterations);
    table->Post();
}

bool TSecretStore::IsSet(const QString &employee, TSecretKind kind)
{
    Ensure();
    TStoreTable table(m_db, m_table);
    return table.Find(employee, kind);
}

bool TSecretStore::Verify(const QString &employee, TSecretKind kind, const QString &candidate)
{
    Ensure();
    TStoreTable table(m_db, m_table);
    if (!table.Find(employee, kind))
        return NormalizeSecret(candidate).isEmpty();
    const QByteArray salt = table->FieldByName(SaltField).AsBytes();
    const QByteArray hash = table->FieldByName(HashField).AsBytes();
    const qint64 iterations = table->FieldByName(IterationsField).AsInteger();
    // A damaged row refuses every candidate rather than letting anyone in.
    if (hash.isEmpty() || hash.size() > MaxStoredHashLength || iterations < 1
        || iterations > std::numeric_limits<int>::max())
        return false;
    // Rounds and length come from the row: a hash stored with 50000 rounds and 32 bytes is checked
    // that way although new ones use 120000.
    const QByteArray derived = Pbkdf2HmacSha256(NormalizeSecret(candidate).toUtf8(), salt,
                                                int(iterations), int(hash.size()));
    return SameBytes(derived, hash);
}

void TSecretStore::Remove(const QString &employee)
{
    Ensure();
    TStoreTable table(m_db, m_table);
    // A kind added to TSecretKind must be listed here too, or its row would outlive the employee.
    for (TSecretKind kind : {TSecretKind::Password, TSecretKind::SignaturePin}) {
        if (table.Find(employee, kind))
            table->Delete();
    }
}

TSecretStore PracticeSecretStore()
{
    if (!FileForm || !FileForm->Database())
        throw EDatabaseError(QStringLiteral("No practice is open"));
    // The store holds a reference to FileForm's database, so it must not outlive that connection;
    // its first operation checks for the table anew.
    return TSecretStore(*FileForm->Database(), PracticeName);
}
