/*
 * Checks that files holding a key can be read and written by their owner alone, whatever the umask
 * or the earlier permissions. StoreDataKey is tried on a settings file that also holds ordinary
 * settings, CreatePrivateFile on a separate file that may be written just once. Both work below a
 * temporary directory, which initTestCase sets up together with a cleared umask before the tests
 * run.
 */
#include "data/datakey.h"
#include "data/privatefile.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QFileDevice::Permissions Permissions(const QString &path)
{
    // The owner's bits alone, as QFileInfo reports them also for other users.
    return QFile::permissions(path)
           & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

QString SettingsFile()
{
    return QSettings(QStringLiteral("Quillomar"), QStringLiteral("Quillomar")).fileName();
}

} // namespace

class TstPrivateFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        // Has to be set before the first QSettings is made, so that the settings file is looked
        // for in the temporary directory and not in the user's own configuration.
        qputenv("XDG_CONFIG_HOME", QByteArray(m_config.path().toUtf8()));
        // The widest umask a workstation could have: the mode must not come from it.
        m_umask = ::umask(0);
    }

    // The umask belongs to the whole process, so the earlier one is put back.
    void cleanupTestCase() { ::umask(m_umask); }

    void dataKeyFileIsTheOwnersAlone_data()
    {
        QTest::addColumn<bool>("existed");
        QTest::newRow("new settings file") << false;
        QTest::newRow("settings file readable by everyone") << true;
    }

    void dataKeyFileIsTheOwnersAlone()
    {
        QFETCH(bool, existed);
        const QString file = SettingsFile();
        // Both rows use the same path, so a file left by the first would spoil the second.
        QFile::remove(file);
        if (existed) {
            {
                // The inner block ends the QSettings object, whose destructor writes the file;
                // setting permissions needs the file to exist.
                QSettings settings(QStringLiteral("Quillomar"), QStringLiteral("Quillomar"));
                settings.setValue(QStringLiteral("Paths/Last"), QStringLiteral("/tmp"));
            }
            QVERIFY(QFile::setPermissions(file, OwnerOnly | QFileDevice::ReadGroup
                                                    | QFileDevice::ReadOther));
        }

        // An empty answer means that the key was stored.
        QCOMPARE(StoreDataKey("practice-key-1"), QString());
        QCOMPARE(Permissions(file), OwnerOnly);
        QVERIFY(!DataKeyIsBuiltIn());
        // Read by path as a plain INI file, so the key is seen in the file itself and not through
        // StoreDataKey's side.
        QCOMPARE(QSettings(file, QSettings::IniFormat).value("Security/DataTablePassword"),
                 QVariant(QByteArray("practice-key-1")));
        if (existed)
            QCOMPARE(QSettings(file, QSettings::IniFormat).value("Paths/Last").toString(),
                     QStringLiteral("/tmp"));

        // Another setting written later keeps the file as private.
        {
            QSettings settings(QStringLiteral("Quillomar"), QStringLiteral("Quillomar"));
            settings.setValue(QStringLiteral("Paths/Next"), QStringLiteral("/var"));
        }
        QCOMPARE(Permissions(file), OwnerOnly);
        QCOMPARE(StoreDataKey(QByteArray()), QString());
    }

    void privateFileIsWrittenOnce()
    {
        // The keys directory does not exist yet, so CreatePrivateFile has to make it.
        const QString file = m_config.filePath(QStringLiteral("keys/practice.key"));
        QCOMPARE(CreatePrivateFile(file, "first"), TPrivateFileResult::Written);
        QCOMPARE(Permissions(file), OwnerOnly);
        // A second call must not replace the content: it answers Exists and the file still reads
        // "first".
        QCOMPARE(CreatePrivateFile(file, "second"), TPrivateFileResult::Exists);
        QFile read(file);
        QVERIFY(read.open(QIODevice::ReadOnly));
        QCOMPARE(read.readAll(), QByteArray("first"));
        // Nothing of the work files is left beside it.
        QCOMPARE(QDir(m_config.filePath(QStringLiteral("keys"))).entryList(QDir::Files),
                 QStringList{"practice.key"});
    }

private:
    QTemporaryDir m_config;
    // Until initTestCase has read the real umask, this is the value cleanupTestCase would set.
    mode_t m_umask = 022;
};

QTEST_GUILESS_MAIN(TstPrivateFile)
#include "tst_privatefile.moc"
