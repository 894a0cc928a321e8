#include "exchange/backuparchive.h"
#include "exchange/backuprun.h"

#include "archivebytes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <memory>

#include <unistd.h>

namespace {

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList FilesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace

class TestBackupArchive : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // The layout checked by a reader of its own: Python's zlib.
    void bytesReadByAnIndependentReader()
    {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        // python3 is on the install list: a machine without it is not set up.
        if (python.isEmpty())
            QFAIL("python3 is not installed");
        QByteArray data;
        for (int i = 0; i < 5000; ++i)
            data.append(QByteArray::number(i * 7919 % 1013)).append(i % 3 ? ',' : '\n');
        WriteFile(Path("data04.adt"), data);
        WriteFile(Path("data05.adt"), {});
        const QString archive = Path("a.qbk");
        TJvZlibMultiple writer;
        writer.WriteArchive({Path("data04.adt"), Path("data05.adt")}, archive);

        const QString script = QStringLiteral(R"(
import struct, sys, zlib
b = open(sys.argv[1], 'rb').read(); x = open(sys.argv[2], 'rb').read()
assert b[0:2] == bytes([0, 10]) and b[2:12] == b'data04.adt', b[:12]
size, n = struct.unpack('<ii', b[12:20])
assert size == len(x), size
s = b[20:20 + n]
assert s[:2] == bytes([0x78, 0x9c]), s[:2]
assert zlib.decompress(s) == x
rest = b[20 + n:]
assert rest == bytes([0, 10]) + b'data05.adt' + bytes(8), rest
print('OK')
)");
        QProcess run;
        run.start(python, {QStringLiteral("-c"), script, archive, Path("data04.adt")});
        QVERIFY(run.waitForFinished(30000));
        QCOMPARE(run.readAllStandardOutput().trimmed(), QByteArray("OK"));
    }

    void emptyListAndEmptyFileRoundTrip()
    {
        TJvZlibMultiple archive;
        archive.WriteArchive({}, Path("empty.qbk"));
        QCOMPARE(QFileInfo(Path("empty.qbk")).size(), 0);
        QStringList names;
        archive.ReadEntryNames(Path("empty.qbk"), names);
        QVERIFY(names.isEmpty());
        QDir().mkpath(Path("out"));
        archive.ExtractArchive(Path("empty.qbk"), Path("out"), true, true);
        QVERIFY(FilesUnder(Path("out")).isEmpty());

        WriteFile(Path("zero.adt"), {});
        WriteFile(Path("some.adt"), QByteArray(3000, 'q'));
        archive.WriteArchive({Path("zero.adt"), Path("some.adt")}, Path("two.qbk"));
        archive.ReadEntryNames(Path("two.qbk"), names);
        QCOMPARE(names, (QStringList{"zero.adt", "some.adt"}));
        archive.ExtractArchive(Path("two.qbk"), Path("out"), true, true);
        QCOMPARE(FilesUnder(Path("out")), (QStringList{"some.adt", "zero.adt"}));
        QVERIFY(QFileInfo::exists(Path("out/zero.adt")));
        QCOMPARE(QFileInfo(Path("out/zero.adt")).size(), 0);
        QCOMPARE(ReadFile(Path("out/some.adt")), QByteArray(3000, 'q'));
    }

    void changedAdlerIsZlibsDataError()
    {
        WriteFile(Path("x.adt"), QByteArray("the patient table"));
        TJvZlibMultiple archive;
        archive.WriteArchive({Path("x.adt")}, Path("a.qbk"));
        QByteArray bytes = ReadFile(Path("a.qbk"));
        bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 0x01);
        WriteFile(Path("a.qbk"), bytes);
        QDir().mkpath(Path("out"));
        try {
            archive.ExtractArchive(Path("a.qbk"), Path("out"), true, true);
            QFAIL("a damaged stream was extracted");
        } catch (const EArchiveError &error) {
            QVERIFY2(error.Message().contains(QStringLiteral("data error")),
                     qPrintable(error.Message()));
        }
    }

    void archiveCutShortIsAReadError()
    {
        WriteFile(Path("x.adt"), QByteArray(5000, 'z') + "end");
        TJvZlibMultiple archive;
        archive.WriteArchive({Path("x.adt")}, Path("a.qbk"));
        WriteFile(Path("a.qbk"), ReadFile(Path("a.qbk")).chopped(3));
        QDir().mkpath(Path("out"));
        QVERIFY_THROWS_EXCEPTION(EArchiveError,
                                 archive.ExtractArchive(Path("a.qbk"), Path("out"), true, true));
        QVERIFY_THROWS_EXCEPTION(EArchiveError, archive.CheckArchive(Path("a.qbk")));
    }

    void overwriteOffSkipsWithoutNotification()
    {
        WriteFile(Path("a.qbk"), ArchiveEntry({}, "x.adt", "new") + ArchiveEntry({}, "y.adt", "other"));
        QDir().mkpath(Path("out"));
        WriteFile(Path("out/x.adt"), "old");
        TJvZlibMultiple archive;
        QStringList notified;
        archive.OnDecompressingFile = [&](const QString &path, bool &) {
            notified << QFileInfo(path).fileName();
        };
        archive.ExtractArchive(Path("a.qbk"), Path("out"), true, false);
        QCOMPARE(notified, QStringList{"y.adt"});
        QCOMPARE(ReadFile(Path("out/x.adt")), QByteArray("old"));

        // A cleared write flag reads the entry and drops it.
        archive.OnDecompressingFile = [](const QString &, bool &write) { write = false; };
        archive.ExtractArchive(Path("a.qbk"), Path("out"), true, true);
        QCOMPARE(ReadFile(Path("out/x.adt")), QByteArray("old"));
    }

    void storedFolders_data()
    {
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<bool>("folderFlag");
        QTest::addColumn<QStringList>("files"); // under the extraction's parent

        QTest::newRow("sub, flag on") << QByteArray("sub") << true << QStringList{"d/sub/n.adt"};
        QTest::newRow("sub\\, flag on") << QByteArray("sub\\") << true
                                        << QStringList{"d/sub/n.adt"};
        QTest::newRow("sub, flag off") << QByteArray("sub") << false << QStringList{"d/n.adt"};
        QTest::newRow("../x") << QByteArray("../x") << true << QStringList{};
        QTest::newRow("..\\..\\x\\") << QByteArray("..\\..\\x\\") << true << QStringList{};
        QTest::newRow("absolute") << QByteArray("/tmp") << true << QStringList{};
        QTest::newRow("drive") << QByteArray("C:\\") << true << QStringList{};
    }

    void storedFolders()
    {
        QFETCH(QByteArray, folder);
        QFETCH(bool, folderFlag);
        QFETCH(QStringList, files);
        const QString root = Path("root");
        QDir().mkpath(root + "/d");
        WriteFile(Path("a.qbk"), ArchiveEntry(folder, "n.adt", "rows"));
        TJvZlibMultiple archive;
        archive.ExtractArchive(Path("a.qbk"), root + "/d", folderFlag, true);
        QCOMPARE(FilesUnder(m_dir->path()), QStringList{"a.qbk"} + [&] {
            QStringList under;
            for (const QString &file : files)
                under << "root/" + file;
            return under;
        }());
        QStringList names;
        archive.ReadEntryNames(Path("a.qbk"), names);
        const QString stored = QString::fromLatin1(folder);
        QCOMPARE(names.first(), (stored.endsWith(u'\\') ? stored : stored + u'\\') + "n.adt");
    }

    void twoOfOneNameBothExtract()
    {
        WriteFile(Path("a.qbk"), ArchiveEntry({}, "n.adt", "first") + ArchiveEntry({}, "n.adt", "second"));
        QDir().mkpath(Path("out"));
        int seen = 0;
        TJvZlibMultiple archive;
        archive.OnDecompressingFile = [&](const QString &, bool &) { ++seen; };
        archive.ExtractArchive(Path("a.qbk"), Path("out"), true, true);
        QCOMPARE(seen, 2);
        QCOMPARE(ReadFile(Path("out/n.adt")), QByteArray("second"));
    }

    // The sizes an entry states are outside input. Stated sizes no stream could give, or a
    // stream past the archive's end, are refused before any entry is written; an entry that
    // gives more than it states is not written past its stated size.
    void statedSizesAreCheckedBeforeWriting_data()
    {
        QTest::addColumn<QByteArray>("last");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("firstWritten");
        const QByteArray zeros(4 * 1024 * 1024, '\0');
        QTest::newRow("more than it states")
            << ArchiveEntryStating("b.adt", zeros, 100)
            << "The entry b.adt of the backup archive holds more than the 100 bytes it states: "
               "the archive is damaged."
            << true;
        QTest::newRow("less than it states")
            << ArchiveEntryStating("b.adt", "rows", 6)
            << "The entry b.adt of the backup archive holds 4 bytes where it states 6: the "
               "archive is damaged."
            << true;
        QTest::newRow("more than its stream can hold")
            << ArchiveEntryStating("b.adt", "rows", 1000000000)
            << "The entry b.adt of the backup archive states 1000000000 bytes, more than its 12 "
               "compressed bytes can hold: the archive is damaged."
            << false;
        QTest::newRow("a stream past the archive's end")
            << ArchiveEntryStating("b.adt", "rows", 4, 1000000000)
            << "Read error: the backup archive ends inside the entry b.adt." << false;
        QTest::newRow("a size below zero")
            << ArchiveEntryStating("b.adt", "rows", -5)
            << "The entry b.adt of the backup archive states a size below zero: the archive is "
               "damaged."
            << false;
    }

    void statedSizesAreCheckedBeforeWriting()
    {
        QFETCH(QByteArray, last);
        QFETCH(QString, message);
        QFETCH(bool, firstWritten);
        WriteFile(Path("a.qbk"), ArchiveEntry({}, "a.adt", "first") + last);
        QDir().mkpath(Path("out"));
        TJvZlibMultiple archive;
        try {
            archive.ExtractArchive(Path("a.qbk"), Path("out"), true, true);
            QFAIL("the archive was extracted");
        } catch (const EArchiveError &error) {
            QCOMPARE(error.Message(), message);
        }
        QCOMPARE(QFileInfo::exists(Path("out/a.adt")), firstWritten);
        QVERIFY(QFileInfo(Path("out/b.adt")).size() <= 100);
        QVERIFY_THROWS_EXCEPTION(EArchiveError, archive.CheckArchive(Path("a.qbk")));
    }

    // A size the entry's signed fields cannot hold stops the backup before anything is
    // written, and yesterday's archive stays.
    void fileTooLargeForTheSizes()
    {
        WriteFile(Path("a.qbk"), "yesterday");
        QFile big(Path("data04.adt"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        if (!big.resize(TJvZlibMultiple::MaxEntrySize + 1))
            QSKIP("the file system cannot hold a sparse file of 2 GB");
        big.close();
        TJvZlibMultiple archive;
        try {
            archive.WriteArchive({Path("data04.adt")}, Path("a.qbk"));
            QFAIL("a 2 GB file was archived");
        } catch (const EArchiveError &error) {
            QCOMPARE(error.Message(), QStringLiteral("The data file data04.adt is too large for "
                                                     "the backup archive."));
        }
        QCOMPARE(ReadFile(Path("a.qbk")), QByteArray("yesterday"));
        QCOMPARE(FilesUnder(m_dir->path()), (QStringList{"a.qbk", "data04.adt"}));
    }

    void unwritableFolderKeepsTheArchive()
    {
        if (geteuid() == 0)
            QSKIP("the super-user writes into read-only folders");
        QDir().mkpath(Path("ro"));
        WriteFile(Path("ro/a.qbk"), "yesterday");
        WriteFile(Path("x.adt"), "rows");
        QFile::setPermissions(Path("ro"), QFile::ReadOwner | QFile::ExeOwner);
        TJvZlibMultiple archive;
        QVERIFY_THROWS_EXCEPTION(EArchiveError, archive.WriteArchive({Path("x.adt")},
                                                                     Path("ro/a.qbk")));
        QFile::setPermissions(Path("ro"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(ReadFile(Path("ro/a.qbk")), QByteArray("yesterday"));
    }

    void archiveNameOfAFolder_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("archive");
        QTest::newRow("trailing /") << "X/backup/" << "X/backup/QuillomarBackup.qbk";
        QTest::newRow("none") << " X/backup " << "X/backup/QuillomarBackup.qbk";
        QTest::newRow("trailing \\") << "X:\\backup\\" << "X:\\backup/QuillomarBackup.qbk";
        QTest::newRow("root") << "/" << "/QuillomarBackup.qbk";
    }

    void archiveNameOfAFolder()
    {
        QFETCH(QString, typed);
        QFETCH(QString, archive);
        QCOMPARE(TBackupRun::ArchivePath(typed), archive);
    }

private:
    QString Path(const QString &name) const { return m_dir->filePath(name); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(TestBackupArchive)
#include "tst_backuparchive.moc"
