#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/sqlitedriver.h"
#include "data/engine/table.h"
#include "data/imagearchive.h"
#include "framework/dialogseam.h"
#include "framework/filedialog.h"
#include "framework/messagerecorder.h"

#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// A practice open on SQLite keeps its locks on the data folder's files whatever a file
// dialog lists or the user chooses: other workstations rely on them to know it is there.

namespace {

// Whether another process is refused a write lock anywhere in the file. Asked from a child:
// a process never conflicts with its own POSIX locks.
bool LockedForOthers(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        lock.l_len = 0;
        const bool held = fd >= 0 && ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
        ::_exit(held ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)
           && WEXITSTATUS(status) == 0;
}

// A practice open on SQLite in a folder of its own, a table in it open with a record in
// edit: the connection holds SQLite's lock on the database and the engine's on its files.
class TOpenPractice
{
public:
    explicit TOpenPractice(const QByteArray &key = {})
    {
        TConnectionParams params;
        params.Kind = TConnectionParams::Engine::Sqlite;
        params.DataRoot = m_folder.path();
        params.Key = key;
        params.Holder = QStringLiteral("TEST on WS1");
        m_db = std::make_unique<TDatabase>(params);
        m_db->CreateTable(QStringLiteral("data04"),
                          ParseFieldDefinitions("CODE,Char,10;LASTNAME,Char,20"),
                          {{"CODE", "CODE", false}});
        m_table = std::make_unique<TTable>(m_db.get());
        m_table->SetTableName(QStringLiteral("data04"));
        m_table->Open();
        m_table->Append();
        m_table->FieldByName("CODE").SetAsString(QStringLiteral("1"));
        m_table->Post();
        m_table->Edit();
    }

    QString Folder() const { return m_folder.path(); }
    QString File(const QString &name) const { return QDir(m_folder.path()).filePath(name); }
    QString DataFile() const { return File(TSqliteDriver::DatabaseFileName()); }
    TDatabase &Db() { return *m_db; }

    // The files whose locks tell other workstations this one is there.
    QStringList LockedFiles() const
    {
        return {DataFile(), DataFile() + QStringLiteral("-shm"),
                File(TSqliteDriver::PresenceFileName()),
                File(QStringLiteral("locks/") + TSqliteDriver::DatabaseFileName()
                     + QStringLiteral(".lck")),
                File(QStringLiteral("locks/data04.lck"))};
    }
    // The files of LockedFiles that others could lock now; empty while all are held.
    QStringList Unlocked() const
    {
        QStringList unlocked;
        for (const QString &file : LockedFiles())
            if (!LockedForOthers(file))
                unlocked << QFileInfo(file).fileName();
        return unlocked;
    }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<TDatabase> m_db;
    std::unique_ptr<TTable> m_table;
};

// Waits until the model has listed the folder, asking every entry's type and icon as a view
// would: the model asks its icon provider for both as the listing comes in.
bool ListWhole(QFileSystemModel &model, const QString &folder)
{
    const QModelIndex root = model.index(folder);
    const int entries = int(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size());
    // The bound only ends a listing that never comes.
    if (!QTest::qWaitFor(
            [&] {
                if (model.canFetchMore(root))
                    model.fetchMore(root);
                return model.rowCount(root) >= entries;
            },
            60000))
        return false;
    for (int row = 0; row < model.rowCount(root); ++row) {
        const QModelIndex entry = model.index(row, 0, root);
        if (model.type(entry).isEmpty() || entry.data(Qt::DecorationRole).isNull())
            return false;
    }
    return true;
}

} // namespace

class TestFileDialog : public QObject
{
    Q_OBJECT

private slots:
    void listingTheDataFolderKeepsItsLocks_data();
    void listingTheDataFolderKeepsItsLocks();
    void choosingAnEngineFileIsRefused_data();
    void choosingAnEngineFileIsRefused();
    void encryptionCheckKeepsTheLocks_data();
    void encryptionCheckKeepsTheLocks();
    void refusedKeyKeepsTheLocks_data();
    void refusedKeyKeepsTheLocks();
    void archiveOfTheDataFileIsRefused();
};

void TestFileDialog::listingTheDataFolderKeepsItsLocks_data()
{
    QTest::addColumn<bool>("throughSeam");
    QTest::newRow("a file dialog of the program") << true;
    QTest::newRow("Qt's model with the program's icon provider") << false;
}

void TestFileDialog::listingTheDataFolderKeepsItsLocks()
{
    QFETCH(bool, throughSeam);
    TOpenPractice practice;
    QCOMPARE(practice.Unlocked(), QStringList());
    bool listed = false;
    const auto list = [&](QFileSystemModel &model) {
        listed = ListWhole(model, practice.Folder());
    };
    if (throughSeam) {
        TDialogRecorder dialogs;
        dialogs.Answer([&](QDialog &dialog) {
            auto *model = dialog.findChild<QFileSystemModel *>();
            if (model)
                list(*model);
            return int(QDialog::Rejected);
        });
        QCOMPARE(ChooseFileToOpen(nullptr, QString(), practice.Folder()), QString());
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(dialogs.Dialogs().first().className, QStringLiteral("TFileDialog"));
    } else {
        QFileSystemModel model;
        model.setIconProvider(&NameOnlyIconProvider());
        model.setRootPath(practice.Folder());
        list(model);
    }
    QVERIFY(listed);
    QCOMPARE(practice.Unlocked(), QStringList());
}

void TestFileDialog::choosingAnEngineFileIsRefused_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("refused");
    QTest::newRow("the database") << TSqliteDriver::DatabaseFileName() << true;
    QTest::newRow("its log") << TSqliteDriver::DatabaseFileName() + "-wal" << true;
    QTest::newRow("its shared memory") << TSqliteDriver::DatabaseFileName() + "-shm" << true;
    QTest::newRow("the run mark") << TSqliteDriver::PresenceFileName() << true;
    QTest::newRow("a table's lock file") << QStringLiteral("locks/data04.lck") << true;
    QTest::newRow("a letter beside them") << QStringLiteral("letter.txt") << false;
}

void TestFileDialog::choosingAnEngineFileIsRefused()
{
    QFETCH(QString, file);
    QFETCH(bool, refused);
    TOpenPractice practice;
    QFile letter(practice.File(QStringLiteral("letter.txt")));
    QVERIFY(letter.open(QIODevice::WriteOnly));
    letter.close();
    const QString path = practice.File(file);
    TMessageRecorder messages;
    TDialogRecorder dialogs;
    const auto choose = [&](QDialog &dialog) {
        static_cast<QFileDialog &>(dialog).selectFile(path);
        return int(QDialog::Accepted);
    };
    dialogs.Answer(choose);
    dialogs.Answer(choose);
    const QString opened = ChooseFileToOpen(nullptr, QString(), practice.Folder());
    const QString saved = ChooseFileToSave(nullptr, QString(), practice.Folder());
    QCOMPARE(opened.isEmpty(), refused);
    QCOMPARE(saved.isEmpty(), refused);
    if (!refused) {
        QCOMPARE(opened, path);
        QCOMPARE(messages.Count(), 0);
        return;
    }
    QCOMPARE(messages.Count(), 2);
    QVERIFY2(messages.Last().text.contains(QDir::toNativeSeparators(path)),
             qPrintable(messages.Last().text));
    QCOMPARE(messages.Last().type, mtError);
    QCOMPARE(practice.Unlocked(), QStringList());
    // The same folder's files under another name are another practice's, not held here.
    QTemporaryDir other;
    QVERIFY(QFile::copy(practice.DataFile(),
                        QDir(other.path()).filePath(TSqliteDriver::DatabaseFileName())));
    QVERIFY(!TSqliteDriver::HoldsFile(QDir(other.path()).filePath(file)));
}

void TestFileDialog::encryptionCheckKeepsTheLocks_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::newRow("plain") << QByteArray();
    QTest::newRow("encrypted") << QByteArray("a key of the practice's own");
}

void TestFileDialog::encryptionCheckKeepsTheLocks()
{
    QFETCH(QByteArray, key);
    TOpenPractice practice(key);
    QCOMPARE(practice.Db().IsEncrypted(), !key.isEmpty());
    QCOMPARE(TSqliteDriver::FileIsEncrypted(practice.DataFile()), !key.isEmpty());
    QCOMPARE(practice.Unlocked(), QStringList());
    QVERIFY(!TSqliteDriver::FileIsEncrypted(practice.File(QStringLiteral("missing.db"))));
}

void TestFileDialog::refusedKeyKeepsTheLocks_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("a key for a plain file") << QByteArray() << QByteArray("a key")
                                            << QStringLiteral("is not encrypted, but a data key");
    QTest::newRow("no key for an encrypted file")
        << QByteArray("a key") << QByteArray() << QStringLiteral("is encrypted and no data key");
}

// A second connection of the process that the file refuses tells why from the file's first
// bytes, and the first connection keeps its locks.
void TestFileDialog::refusedKeyKeepsTheLocks()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, given);
    QFETCH(QString, refusal);
    TOpenPractice practice(key);
    TConnectionParams params = practice.Db().Params();
    params.Key = given;
    try {
        TDatabase second(params);
        QFAIL("the file took the wrong key");
    } catch (const EDatabaseError &error) {
        QVERIFY2(error.Message().contains(refusal), qPrintable(error.Message()));
    }
    QCOMPARE(practice.Unlocked(), QStringList());
}

void TestFileDialog::archiveOfTheDataFileIsRefused()
{
    TOpenPractice practice;
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, TImageArchive(practice.DataFile(), {QByteArray()}));
    QCOMPARE(practice.Unlocked(), QStringList());
}

QTEST_MAIN(TestFileDialog)
#include "tst_filedialog.moc"
