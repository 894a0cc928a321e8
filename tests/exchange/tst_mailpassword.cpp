/*
 * Checks how the mail password is kept: sealed in a table row under a key file of the practice,
 * read back, and sealed again when the row still holds an old seal. The tests go in through the
 * password functions, then look at the same row and key file directly through the helpers. One
 * fixture and one open form serve the whole run, so the row and the key file outlive each test.
 * Each test therefore sets up the password, seal or key it needs before checking.
 */
#include "../data/practicefixture.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "data/globals.h"
#include "exchange/mailpassword.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// "OldPass7" as earlier versions sealed it, under the program's built-in key.
const QByteArray OldSeal = QByteArray::fromHex(
    "1469ec9c96c80aa9d2be4996736ba9fcea3a139fa88c6f2c90304c7dd514f101e355926149ad01c3691e818d6"
    "d2898dec41181e7");

// The helpers open this table themselves, so they see what is really stored and not what the
// password functions report.
QString StoreTable()
{
    return TDatabase::SqlTableName(PracticeName) + QStringLiteral("mpw");
}

// An unreadable file and an empty one both give an empty array.
QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opened and took every byte. It closes on return, so the new content can
// be read at once.
bool PutFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}

} // namespace

class TstMailPassword : public QObject
{
    Q_OBJECT

private:
    // Declared before m_form, as is m_host, so both are destroyed after the form that was started
    // with them.
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;
    QTemporaryDir m_config;

    // The password goes in between Edit and Post on the practice record, so that record must not
    // be in use for another edit.
    void Store(const QString &password)
    {
        TTable &firm = *m_form->Firm;
        firm.Edit();
        StoreMailPassword(firm, password);
        firm.Post();
    }

    // The stored row's fields, as bytes and as text.
    QByteArrayList StoredForms()
    {
        TTable store(m_form->Database());
        store.SetTableName(StoreTable());
        store.Open();
        // Two entries for each field, since text could show up in one form and not in the other.
        // Without an SMTP row the list stays empty.
        QByteArrayList forms;
        if (store.Locate(QStringLiteral("KIND"), {QStringLiteral("SMTP")}))
            for (int i = 0; i < store.FieldCount(); ++i)
                forms << store.Fields(i).AsBytes() << store.Fields(i).AsString().toUtf8();
        return forms;
    }

    // Empty when there is no SMTP row, otherwise the raw seal.
    QByteArray Sealed()
    {
        TTable store(m_form->Database());
        store.SetTableName(StoreTable());
        store.Open();
        if (!store.Locate(QStringLiteral("KIND"), {QStringLiteral("SMTP")}))
            return QByteArray();
        return store.FieldByName(QStringLiteral("SEALED")).AsBytes();
    }

    // Puts a seal in place without the sealing code. The SMTP row must exist already, so a
    // password has to be stored first.
    void SetSealed(const QByteArray &sealed)
    {
        TTable store(m_form->Database());
        store.SetTableName(StoreTable());
        store.Open();
        QVERIFY(store.Locate(QStringLiteral("KIND"), {QStringLiteral("SMTP")}));
        store.Edit();
        store.FieldByName(QStringLiteral("SEALED")).SetValue(sealed);
        store.Post();
    }

private slots:
    void initTestCase()
    {
        // Old seals are read with the program's key setting: the tests keep theirs apart.
        qputenv("XDG_CONFIG_HOME", QByteArray(m_config.path().toUtf8()));
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
    }

    void cleanupTestCase()
    {
        // The form goes before the fixture that started it.
        m_form.reset();
        m_fixture.reset();
    }

    void sealedUnderThePracticesOwnKey()
    {
        // With no key file left, storing the password has to make one.
        QFile::remove(MailKeyFile());
        Store(QStringLiteral("Secret42"));
        // The mask leaves out execute bits and the separate flags Qt reports for the current user.
        // What remains must be read and write for owner and group, and nothing for others.
        QCOMPARE(QFile::permissions(MailKeyFile())
                     & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                        | QFileDevice::WriteGroup | QFileDevice::ReadOther
                        | QFileDevice::WriteOther),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                     | QFileDevice::WriteGroup);
        const QByteArray mine = ReadMailKey(MailKeyFile());
        QCOMPARE(mine.size(), 32);
        for (const QByteArray &form : StoredForms())
            QVERIFY(!form.contains("Secret42"));
        QCOMPARE(StoredMailPassword(), QStringLiteral("Secret42"));
        // The key is made once: a second password is sealed under the same one.
        Store(QStringLiteral("Secret43"));
        QCOMPARE(ReadMailKey(MailKeyFile()), mine);

        // Another practice's key, and the program's own, open nothing.
        QTemporaryDir other;
        // The directory is new, so this call makes a second key there. Its file is copied over the
        // practice's own further down.
        const QByteArray theirs = MailKeyForSealing(other.filePath(QStringLiteral("data.mailkey")));
        QVERIFY(theirs.size() == 32 && theirs != mine);
        const QByteArray sealed = Sealed();
        // A seal that does not open becomes an empty string here and fails the comparison.
        QCOMPARE(OpenMailPassword(sealed, mine).value_or(QString()), QStringLiteral("Secret43"));
        QVERIFY(!OpenMailPassword(sealed, theirs));
        QVERIFY(!OpenOldMailPassword(sealed, DataTablePassword()));
        QVERIFY(!OpenOldMailPassword(sealed, mine));
        // Kept in memory so the practice's key can be put back after the swap.
        const QByteArray ownFile = FileBytes(MailKeyFile());
        QVERIFY(PutFileBytes(MailKeyFile(), FileBytes(other.filePath("data.mailkey"))));
        QCOMPARE(StoredMailPassword(), QString());
        // A failed read must leave the seal as it was. Otherwise the password would be lost even
        // once the right key file is back.
        QCOMPARE(Sealed(), sealed);
        QVERIFY(PutFileBytes(MailKeyFile(), ownFile));
        QCOMPARE(StoredMailPassword(), QStringLiteral("Secret43"));
    }

    void oldSealIsReadAndSealedAgain_data()
    {
        QTest::addColumn<bool>("keyMadeBefore");
        QTest::newRow("practice without a mail key yet") << false;
        QTest::newRow("practice with its mail key") << true;
    }

    void oldSealIsReadAndSealedAgain()
    {
        QFETCH(bool, keyMadeBefore);
        // Any password will do: storing it makes sure that the SMTP row and the key file exist
        // before the seal is replaced.
        Store(QStringLiteral("Placeholder1"));
        if (!keyMadeBefore)
            QVERIFY(QFile::remove(MailKeyFile()));
        SetSealed(OldSeal);

        // This read also does the conversion: it returns the old password and replaces the stored
        // seal with one under the practice's key, making that key first if the file was removed.
        QCOMPARE(StoredMailPassword(), QStringLiteral("OldPass7"));
        const QByteArray now = Sealed();
        QVERIFY(now != OldSeal);
        QCOMPARE(OpenMailPassword(now, ReadMailKey(MailKeyFile())).value_or(QString()),
                 QStringLiteral("OldPass7"));
        QVERIFY(!OpenOldMailPassword(now, DataTablePassword()));
        for (const QByteArray &form : StoredForms())
            QVERIFY(!form.contains("OldPass7"));
        QCOMPARE(StoredMailPassword(), QStringLiteral("OldPass7"));
        // The second read leaves the seal alone, so the conversion happens once and not at each
        // read.
        QCOMPARE(Sealed(), now);
    }

    void changedSealOpensNothing()
    {
        const QByteArray key = MailKeyForSealing(MailKeyFile());
        QByteArray sealed = SealMailPassword(QStringLiteral("Secret44"), key);
        // Flips the lowest bit of one byte per pass, starting from a fresh copy, so a byte 0x14
        // would become 0x15 with all others intact. No position may go unchecked, and a failure
        // prints the index of the byte that did.
        for (qsizetype i = 0; i < sealed.size(); ++i) {
            QByteArray changed = sealed;
            changed[i] = char(changed[i] ^ 0x01);
            QVERIFY2(!OpenMailPassword(changed, key), qPrintable(QString::number(i)));
        }
    }
};

// The class is declared in a .cpp file, so the moc output has to be included after it.
QTEST_MAIN(TstMailPassword)
#include "tst_mailpassword.moc"
