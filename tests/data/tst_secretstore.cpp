/*
 * Checks that passwords and signature PINs are kept as salted, slow hashes in a table of their
 * own, while the employee row carries nothing but marks that a secret exists. The derivation is
 * compared with known answers first; then secrets go through TSecretStore's Set, Verify, IsSet and
 * Remove. ReadStored goes past the store and reads the table's fields directly, so the tests see
 * what is really written. The mark functions work on a plain text and are tested without a
 * database.
 */
#include "practicefixture.h"

#include "data/accessrights.h"
#include "data/secretstore.h"

#include <QtTest>

namespace {

// One stored row as ReadStored found it. Without a matching row the arrays stay empty and
// Iterations stays 0.
struct TStoredSecret
{
    QByteArray Salt;
    QByteArray Hash;
    qint64 Iterations = 0;
    QStringList Texts; // every field read as text
};

TStoredSecret ReadStored(TDatabase &db, const TSecretStore &store, const QString &employee,
                         const QString &kind)
{
    TTable table(&db);
    table.SetTableName(store.TableName());
    table.SetIndexName(QStringLiteral("EMPLOYEE"));
    table.Open();
    TStoredSecret stored;
    // The key is the employee and a one-letter kind: the tests pass "P" for the password and "S"
    // for the PIN, so one employee can have two rows.
    if (!table.FindKey({employee, kind}))
        return stored;
    stored.Salt = table.FieldByName(QStringLiteral("SALT")).AsBytes();
    stored.Hash = table.FieldByName(QStringLiteral("HASH")).AsBytes();
    stored.Iterations = table.FieldByName(QStringLiteral("ITERATIONS")).AsInteger();
    // Each field goes in twice, as text and as its raw bytes. Latin-1 turns each byte into one
    // character, so binary fields can be searched as text without loss.
    for (int i = 0; i < table.FieldCount(); ++i)
        stored.Texts << table.Fields(i).AsString()
                     << QString::fromLatin1(table.Fields(i).AsBytes());
    return stored;
}

// The forms a stored secret could be read back from without guessing.
QList<QByteArray> ReversibleForms(const QString &secret)
{
    QList<QByteArray> forms;
    // Case is varied because the store puts secrets in capitals before hashing: "Secret1" could
    // otherwise hide as "SECRET1". Five forms for each of three spellings make 15.
    for (const QString &text : {secret, secret.toUpper(), secret.toLower()}) {
        const QByteArray bytes = text.toUtf8();
        forms << bytes << bytes.toHex() << bytes.toHex().toUpper() << bytes.toBase64();
        // The fifth form is the bytes written backwards.
        QByteArray reversed = bytes;
        std::reverse(reversed.begin(), reversed.end());
        forms << reversed;
    }
    return forms;
}

bool HoldsAnyForm(const QStringList &texts, const QByteArray &raw, const QString &secret)
{
    // The raw bytes are searched as well as the texts, since a field's text may not show its bytes
    // as they are stored. One hit in either is enough.
    for (const QByteArray &form : ReversibleForms(secret)) {
        if (raw.contains(form))
            return true;
        for (const QString &text : texts)
            if (text.contains(QString::fromLatin1(form)))
                return true;
    }
    return false;
}

} // namespace

class TstSecretStore : public QObject
{
    Q_OBJECT

private slots:
    void pbkdf2KnownAnswers_data();
    void pbkdf2KnownAnswers();
    void tableOfItsOwn();
    void sameSecretTwiceStoresDifferentValues();
    void verify_data();
    void verify();
    void storedFieldsHoldNoReversibleForm();
    void secretMarksKeepTheLayout_data();
    void secretMarksKeepTheLayout();
};

void TstSecretStore::pbkdf2KnownAnswers_data()
{
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<int>("iterations");
    QTest::addColumn<QByteArray>("expected");

    // RFC 7914, section 11.
    QTest::newRow("one round, two blocks")
        << QByteArray("passwd") << QByteArray("salt") << 1
        << QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                      "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
    QTest::newRow("80000 rounds")
        << QByteArray("Password") << QByteArray("NaCl") << 80000
        << QByteArray("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
                      "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
}

// Runs each known answer through Pbkdf2HmacSha256, then ties DeriveSecretHash to it: " abc " must
// give the hash of "ABC", so blanks around a secret and its case do not count.
void TstSecretStore::pbkdf2KnownAnswers()
{
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, salt);
    QFETCH(int, iterations);
    QFETCH(QByteArray, expected);
    // 64 bytes are two SHA-256 blocks of 32, so the numbering of the blocks is tested as well as
    // the rounds.
    QCOMPARE(Pbkdf2HmacSha256(password, salt, iterations, 64).toHex(), expected);
    // The store's derivation is the same function over the normalised secret.
    QCOMPARE(DeriveSecretHash(QStringLiteral(" abc "), salt, 2),
             Pbkdf2HmacSha256("ABC", salt, 2, TSecretStore::HashLength));
}

void TstSecretStore::tableOfItsOwn()
{
    TPracticeFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture);
    TFakeFileFormHost host;
    const auto form = fixture.Start(host);
    QVERIFY(!form->Aborted);

    TSecretStore store = PracticeSecretStore();
    QCOMPARE(store.TableName(), QStringLiteral("datasec"));
    // None of the practice's own tables may be the secrets table. SqlTableName brings their names
    // into the form the store uses, without which the comparison would prove little.
    for (TTable *table : form->Tables())
        QVERIFY(TDatabase::SqlTableName(table->TableName()) != store.TableName());
    // The practice's start made the table; asking before anything was stored finds nothing.
    QVERIFY(form->Database()->TableExists(store.TableName()));
    QVERIFY(!store.IsSet(QStringLiteral("ANN"), TSecretKind::Password));
    // A second workstation finds the table made.
    const auto other = fixture.Engine().Connect(QStringLiteral("BOB on WS2"));
    TSecretStore second(*other, PracticeName);
    // The table exists by now, so Ensure has to accept that without failing or clearing it.
    second.Ensure();
    second.Set(QStringLiteral("ANN"), TSecretKind::Password, QStringLiteral("pw"));
    // Written through one connection and verified through the other. Stored as "pw" and tried as
    // "PW", it also shows that case does not count.
    QVERIFY(store.Verify(QStringLiteral("ANN"), TSecretKind::Password, QStringLiteral("PW")));
}

void TstSecretStore::sameSecretTwiceStoresDifferentValues()
{
    TEngineFixture engine;
    QUIL_REQUIRE_ENGINE(engine);
    const auto db = engine.Connect();
    TSecretStore store(*db, QStringLiteral("clinic"));
    store.Set(QStringLiteral("ANN"), TSecretKind::Password, QStringLiteral("Secret1"));
    // Read before the second Set, which replaces this row.
    const TStoredSecret first = ReadStored(*db, store, QStringLiteral("ANN"), QStringLiteral("P"));
    store.Set(QStringLiteral("ANN"), TSecretKind::Password, QStringLiteral("Secret1"));
    const TStoredSecret second =
        ReadStored(*db, store, QStringLiteral("ANN"), QStringLiteral("P"));

    QCOMPARE(first.Salt.size(), TSecretStore::SaltLength);
    QCOMPARE(first.Hash.size(), TSecretStore::HashLength);
    // Set draws a new salt each time, so the same secret gives another hash and equal passwords
    // cannot be recognised by comparing rows.
    QVERIFY(first.Salt != second.Salt);
    QVERIFY(first.Hash != second.Hash);
    QVERIFY(store.Verify(QStringLiteral("ANN"), TSecretKind::Password, QStringLiteral("Secret1")));
    // Another employee with the same password shares nothing either.
    store.Set(QStringLiteral("BOB"), TSecretKind::Password, QStringLiteral("Secret1"));
    const TStoredSecret bob = ReadStored(*db, store, QStringLiteral("BOB"), QStringLiteral("P"));
    QVERIFY(bob.Salt != second.Salt && bob.Hash != second.Hash);
}

void TstSecretStore::verify_data()
{
    QTest::addColumn<QString>("stored"); // "" stores nothing
    QTest::addColumn<int>("kind");       // 0 password, 1 PIN
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<bool>("matches");

    QTest::newRow("right") << "Secret1" << 0 << "Secret1" << true;
    // Candidates get the same treatment as the stored secret: blanks around them are dropped and
    // case is ignored.
    QTest::newRow("lower case") << "Secret1" << 0 << "secret1" << true;
    QTest::newRow("blanks around") << "Secret1" << 0 << "  SECRET1 " << true;
    QTest::newRow("wrong") << "Secret1" << 0 << "secret2" << false;
    // The whole secret has to match, not its beginning.
    QTest::newRow("prefix") << "Secret1" << 0 << "Secret" << false;
    QTest::newRow("empty against a stored one") << "Secret1" << 0 << "" << false;
    QTest::newRow("PIN") << "ab12" << 1 << "AB12" << true;
    // With nothing stored, an empty or blank candidate matches and anything else does not. Callers
    // that must tell the two cases apart need IsSet.
    QTest::newRow("nothing stored, empty") << "" << 0 << "" << true;
    QTest::newRow("nothing stored, blanks") << "" << 0 << "   " << true;
    QTest::newRow("nothing stored, a password") << "" << 0 << "x" << false;
    // Blanks are trimmed to nothing, so this Set removes the earlier secret just as an empty one
    // does.
    QTest::newRow("stored blanks keep nothing") << "   " << 0 << "" << true;
}

void TstSecretStore::verify()
{
    QFETCH(QString, stored);
    QFETCH(int, kind);
    QFETCH(QString, candidate);
    QFETCH(bool, matches);

    TEngineFixture engine;
    QUIL_REQUIRE_ENGINE(engine);
    const auto db = engine.Connect();
    TSecretStore store(*db, QStringLiteral("data"));
    const TSecretKind secretKind = kind == 0 ? TSecretKind::Password : TSecretKind::SignaturePin;
    const TSecretKind otherKind = kind == 0 ? TSecretKind::SignaturePin : TSecretKind::Password;
    // A secret already there is replaced (or removed by an empty one).
    store.Set(QStringLiteral("ANN"), secretKind, QStringLiteral("OLD1"));
    store.Set(QStringLiteral("ANN"), secretKind, stored);

    QCOMPARE(store.Verify(QStringLiteral("ANN"), secretKind, candidate), matches);
    // What counts as set is the trimmed text: "   " leaves no secret behind.
    QCOMPARE(store.IsSet(QStringLiteral("ANN"), secretKind), !stored.trimmed().isEmpty());
    // The other kind and the other employees keep nothing.
    QVERIFY(!store.IsSet(QStringLiteral("ANN"), otherKind));
    QVERIFY(store.Verify(QStringLiteral("BOB"), secretKind, QString()));

    // Remove takes no kind, just the employee. Afterwards Verify behaves as if nothing had ever
    // been stored, so an empty candidate matches again.
    store.Remove(QStringLiteral("ANN"));
    QVERIFY(!store.IsSet(QStringLiteral("ANN"), secretKind));
    QVERIFY(store.Verify(QStringLiteral("ANN"), secretKind, QString()));
}

void TstSecretStore::storedFieldsHoldNoReversibleForm()
{
    TPracticeFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture);
    TFakeFileFormHost host;
    const auto form = fixture.Start(host);
    QVERIFY(!form->Aborted);

    const QString password = QStringLiteral("Secret1");
    const QString pin = QStringLiteral("ab12");
    TSecretStore store = PracticeSecretStore();
    store.Set(QStringLiteral("ANN"), TSecretKind::Password, password);
    store.Set(QStringLiteral("ANN"), TSecretKind::SignaturePin, pin);
    TTable &employee = *form->Employee;
    // An empty value is padded to the full ADMIN length first, so the marks have their fixed
    // positions to go to.
    QString admin = PaddedAdmin(QString());
    SetSecretMark(admin, TSecretKind::Password, true);
    SetSecretMark(admin, TSecretKind::SignaturePin, true);
    employee.Insert();
    employee.FieldByName(QStringLiteral("EMPLOYEE")).SetAsString(QStringLiteral("ANN"));
    employee.FieldByName(QStringLiteral("ADMIN")).SetAsString(admin);
    employee.Post();

    const TStoredSecret storedPassword =
        ReadStored(*form->Database(), store, QStringLiteral("ANN"), QStringLiteral("P"));
    const TStoredSecret storedPin =
        ReadStored(*form->Database(), store, QStringLiteral("ANN"), QStringLiteral("S"));
    for (const TStoredSecret &stored : {storedPassword, storedPin}) {
        // The number of rounds is kept in the row. The hash check below derives with that stored
        // number, not with a constant.
        QVERIFY(stored.Iterations >= 100000);
        QCOMPARE(stored.Salt.size(), TSecretStore::SaltLength);
    }
    // The hash is the slow one-way derivation, nothing cheaper.
    QCOMPARE(storedPassword.Hash, DeriveSecretHash(password, storedPassword.Salt,
                                                   int(storedPassword.Iterations)));

    QStringList rowTexts;
    QByteArray raw;
    // The row texts and the marks are both read from here, so First() has to stand on ANN's row.
    employee.First();
    for (int i = 0; i < employee.FieldCount(); ++i) {
        rowTexts << employee.Fields(i).AsString();
        raw += employee.Fields(i).AsBytes();
    }
    for (const TStoredSecret &stored : {storedPassword, storedPin}) {
        rowTexts << stored.Texts;
        // Salt and hash join the raw bytes, so they are searched for the secrets too.
        raw += stored.Salt + stored.Hash;
    }
    for (const QString &secret : {password, pin})
        QVERIFY2(!HoldsAnyForm(rowTexts, raw, secret), qPrintable(secret));
    // The row keeps the marks only.
    const QString storedAdmin =
        PaddedAdmin(employee.FieldByName(QStringLiteral("ADMIN")).AsString());
    // Counted from 1, the password mark fills positions 102 to 113 with a star at each end and ten
    // blanks between. The PIN mark fills 126 to 131 with four blanks between its stars.
    QCOMPARE(storedAdmin.mid(101, 12), QStringLiteral("*          *"));
    QCOMPARE(storedAdmin.mid(125, 6), QStringLiteral("*    *"));
}

void TstSecretStore::secretMarksKeepTheLayout_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("set");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("mark");

    QTest::newRow("password set") << 0 << true << 102 << "*          *";
    // A mark that is not set is written as blanks over its full width, 12 for the password and 6
    // for the PIN, so an earlier mark does not survive.
    QTest::newRow("password not set") << 0 << false << 102 << "            ";
    QTest::newRow("PIN set") << 1 << true << 126 << "*    *";
    QTest::newRow("PIN not set") << 1 << false << 126 << "      ";
}

void TstSecretStore::secretMarksKeepTheLayout()
{
    QFETCH(int, kind);
    QFETCH(bool, set);
    QFETCH(int, position);
    QFETCH(QString, mark);
    const TSecretKind secretKind = kind == 0 ? TSecretKind::Password : TSecretKind::SignaturePin;

    // Something at every position, so a write outside the mark shows.
    QString before;
    // Letters from A to Z in turn: neither a blank nor a star occurs, so both kinds of mark stand
    // out.
    for (int i = 0; i < AdminLength; ++i)
        before += QChar(u'A' + i % 26);
    QString admin = before;
    SetSecretMark(admin, secretKind, set);
    QCOMPARE(admin.size(), AdminLength);
    QCOMPARE(admin.mid(position - 1, mark.size()), mark);
    // Everything before and after the mark must be as it was. Positions count from 1 while the
    // string counts from 0, hence the position - 1.
    QCOMPARE(admin.left(position - 1), before.left(position - 1));
    QCOMPARE(admin.mid(position - 1 + mark.size()), before.mid(position - 1 + mark.size()));
    QCOMPARE(HasSecretMark(admin, secretKind), set);
    // A short stored value is read padded.
    QString shortAdmin = QStringLiteral("X");
    // The value is filled to the full length even when the mark is being cleared, and its existing
    // first character stays in place.
    SetSecretMark(shortAdmin, secretKind, set);
    QCOMPARE(shortAdmin.size(), AdminLength);
    QCOMPARE(shortAdmin.at(0), QChar(u'X'));
}

QTEST_MAIN(TstSecretStore)
#include "tst_secretstore.moc"
