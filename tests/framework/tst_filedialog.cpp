#include "../data/lockprobe.h"
#include "../emr/openedurls.h"

#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/engine/sqlitedriver.h"
#include "data/engine/table.h"
#include "data/imagearchive.h"
#include "framework/dialogseam.h"
#include "framework/filedialog.h"
#include "framework/messagerecorder.h"
#include "framework/systemroutines.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>
#include <type_traits>

#include <unistd.h>

// A practice open on SQLite keeps its locks on the data folder's files whatever a file
// dialog lists or the user chooses: other workstations rely on them to know it is there.

namespace {

enum TLink { NoLink, HardLink, SymbolicLink };

} // namespace

Q_DECLARE_METATYPE(TLink)

namespace {

// The path by which a test reaches target: the path itself, or a link to it made in folder,
// which lies outside the data folder. Empty when the link cannot be made.
QString ReachedBy(TLink link, const QString &target, const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("scan.pdf"));
    switch (link) {
    case NoLink:
        return target;
    case HardLink:
        return ::link(QFile::encodeName(target).constData(), QFile::encodeName(path).constData())
                       == 0
                   ? path
                   : QString();
    case SymbolicLink:
        return QFile::link(target, path) ? path : QString();
    }
    return {};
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
        QFile letter(Letter());
        if (letter.open(QIODevice::WriteOnly))
            letter.write("Dear doctor");
    }

    QString Folder() const { return m_folder.path(); }
    QString File(const QString &name) const { return QDir(m_folder.path()).filePath(name); }
    QString DataFile() const { return File(TSqliteDriver::DatabaseFileName()); }
    // A file of the user's own beside the engine's.
    QString Letter() const { return File(QStringLiteral("letter.txt")); }
    TDatabase &Db() { return *m_db; }
    // The path by which the running test's row reaches its "file" of the practice, as its
    // "link" says; empty when the link cannot be made.
    QString RowPath()
    {
        QFETCH(QString, file);
        QFETCH(TLink, link);
        return ReachedBy(link, File(file), m_links.path());
    }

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
    QTemporaryDir m_links;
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

// The engine's files of an open practice, and links to them, with a file of the user's own
// beside them: a row's "engine" tells which.
void AddEngineFileRows()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<TLink>("link");
    QTest::addColumn<bool>("engine");
    const QString database = TSqliteDriver::DatabaseFileName();
    const QString lockFile = QStringLiteral("locks/data04.lck");
    QTest::newRow("the database") << database << NoLink << true;
    QTest::newRow("its log") << database + "-wal" << NoLink << true;
    QTest::newRow("its shared memory") << database + "-shm" << NoLink << true;
    QTest::newRow("the run mark") << TSqliteDriver::PresenceFileName() << NoLink << true;
    QTest::newRow("a table's lock file") << lockFile << NoLink << true;
    QTest::newRow("a hard link to the database") << database << HardLink << true;
    QTest::newRow("a symbolic link to the database") << database << SymbolicLink << true;
    QTest::newRow("a hard link to its shared memory") << database + "-shm" << HardLink << true;
    QTest::newRow("a hard link to a table's lock file") << lockFile << HardLink << true;
    QTest::newRow("a symbolic link to a table's lock file") << lockFile << SymbolicLink << true;
    QTest::newRow("a letter beside them") << QStringLiteral("letter.txt") << NoLink << false;
    QTest::newRow("a hard link to the letter") << QStringLiteral("letter.txt") << HardLink
                                               << false;
}

// A caller holding a TFileDialog cannot reach what keeps it the program's own.
template <typename T>
constexpr bool OptionsCanBeSet = requires(T &dialog) { dialog.setOptions(QFileDialog::Options()); };
template <typename T>
constexpr bool ProviderCanBeSet =
    requires(T &dialog, QAbstractFileIconProvider *provider) { dialog.setIconProvider(provider); };
static_assert(!std::is_convertible_v<TFileDialog &, QFileDialog &>);
static_assert(!std::is_convertible_v<TFileDialog &, QDialog &>);
static_assert(!OptionsCanBeSet<TFileDialog> && !ProviderCanBeSet<TFileDialog>);
static_assert(OptionsCanBeSet<QFileDialog> && ProviderCanBeSet<QFileDialog>);

} // namespace

class TestFileDialog : public QObject
{
    Q_OBJECT

private slots:
    void listingTheDataFolderKeepsItsLocks_data();
    void listingTheDataFolderKeepsItsLocks();
    void choosingAnEngineFileIsRefused_data();
    void choosingAnEngineFileIsRefused();
    void callersCannotUndoTheSeam();
    void pickingAnEngineFileKeepsTheDialogOpen_data();
    void pickingAnEngineFileKeepsTheDialogOpen();
    void openingAnEngineFileAsADocumentKeepsTheLocks_data();
    void openingAnEngineFileAsADocumentKeepsTheLocks();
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
        QCOMPARE(dialogs.Dialogs().first().className, QStringLiteral("TFileDialogWindow"));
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
    AddEngineFileRows();
}

void TestFileDialog::choosingAnEngineFileIsRefused()
{
    QFETCH(QString, file);
    QFETCH(bool, engine);
    TOpenPractice practice;
    const QString path = practice.RowPath();
    QVERIFY(!path.isEmpty());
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
    QCOMPARE(opened.isEmpty(), engine);
    QCOMPARE(saved.isEmpty(), engine);
    if (!engine) {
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

// Whatever a caller sets, the dialog it shows is the program's own: what would make it the
// desktop's, or read the files it lists, is out of its reach (the checks above this class)
// or set back before the dialog is shown.
void TestFileDialog::callersCannotUndoTheSeam()
{
    QFileIconProvider qtOwn;
    bool native = true;
    const QAbstractFileIconProvider *provider = nullptr;
    bool nativeOnShow = true;
    const QAbstractFileIconProvider *providerOnShow = nullptr;
    TDialogRecorder dialogs;
    dialogs.Answer([&](QDialog &dialog) {
        auto &files = static_cast<QFileDialog &>(dialog);
        native = !files.testOption(QFileDialog::DontUseNativeDialog);
        provider = files.iconProvider();
        // Reached as Qt's own dialog, it is set back as it is shown.
        files.setOptions({});
        files.setIconProvider(&qtOwn);
        files.show();
        nativeOnShow = !files.testOption(QFileDialog::DontUseNativeDialog);
        providerOnShow = files.iconProvider();
        files.hide();
        return int(QDialog::Rejected);
    });
    TFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog, false);
    QCOMPARE(ExecModalDialog(dialog), int(QDialog::Rejected));
    QCOMPARE(dialogs.Count(), 1);
    QVERIFY(!native);
    QCOMPARE(provider, &NameOnlyIconProvider());
    QVERIFY(!nativeOnShow);
    QCOMPARE(providerOnShow, &NameOnlyIconProvider());
}

void TestFileDialog::pickingAnEngineFileKeepsTheDialogOpen_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<TLink>("link");
    QTest::addColumn<bool>("byName"); // typed as a name in the dialog's folder
    const QString database = TSqliteDriver::DatabaseFileName();
    QTest::newRow("the database") << database << NoLink << false;
    QTest::newRow("its shared memory, by name") << database + "-shm" << NoLink << true;
    QTest::newRow("a hard link to the database") << database << HardLink << false;
    QTest::newRow("a symbolic link to the database") << database << SymbolicLink << false;
}

// The user who picks an engine file is told so in the dialog, which stays open for another
// pick; the locks are kept all along.
void TestFileDialog::pickingAnEngineFileKeepsTheDialogOpen()
{
    QFETCH(QString, file);
    QFETCH(bool, byName);
    TOpenPractice practice;
    const QString letter = practice.Letter();
    const QString path = practice.RowPath();
    QVERIFY(!path.isEmpty());
    TMessageRecorder messages;
    TDialogRecorder dialogs;
    bool keptOpen = false;
    int told = 0;
    dialogs.AnswerEach<QFileDialog>([&](QFileDialog &files) {
        files.show();
        auto *name = files.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        auto *buttons = files.findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        QPushButton *open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
        if (!name || !open)
            return;
        // Typed as the user types, into the focused name: the dialog follows what is typed.
        files.activateWindow();
        [[maybe_unused]] const bool active = QTest::qWaitForWindowActive(&files);
        const auto pick = [&](const QString &typed) {
            name->setFocus();
            name->clear();
            QTest::keyClicks(name, typed);
            QTest::mouseClick(open, Qt::LeftButton);
        };
        pick(byName ? file : path);
        keptOpen = files.isVisible() && files.result() != QDialog::Accepted;
        told = messages.Count();
        pick(letter);
    });
    QCOMPARE(ChooseFileToOpen(nullptr, QString(), practice.Folder()), letter);
    QVERIFY(keptOpen);
    QCOMPARE(told, 1);
    QCOMPARE(messages.Count(), 1);
    QVERIFY2(messages.Last().text.contains(QDir::toNativeSeparators(QFileInfo(path).fileName())),
             qPrintable(messages.Last().text));
    QCOMPARE(practice.Unlocked(), QStringList());
}

void TestFileDialog::openingAnEngineFileAsADocumentKeepsTheLocks_data()
{
    AddEngineFileRows();
}

// A stored document's path may name anything. The engine's files are not read to see what
// they are, nor handed to the desktop.
void TestFileDialog::openingAnEngineFileAsADocumentKeepsTheLocks()
{
    QFETCH(bool, engine);
    TOpenPractice practice;
    const QString path = practice.RowPath();
    QVERIFY(!path.isEmpty());
    QCOMPARE(practice.Unlocked(), QStringList());
    TOpenedUrls desktop;
    TMessageRecorder messages;
    const bool handedOver = OpenDocument(path);
    QCOMPARE(practice.Unlocked(), QStringList());
    QCOMPARE(handedOver, !engine);
    if (!engine) {
        QCOMPARE(desktop.Urls.size(), 1);
        QCOMPARE(messages.Count(), 0);
        return;
    }
    QVERIFY(desktop.Urls.isEmpty());
    QCOMPARE(messages.Count(), 1);
    QCOMPARE(messages.Last().text,
             "The document " + path
                 + " is one of the files that hold the practice's data and is not opened. "
                   "Check where the document is stored.");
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
