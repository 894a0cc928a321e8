#include "../data/lockprobe.h"
#include "../shell/signonfixture.h"
#include "archivebytes.h"

#include "data/engine/sqlitedriver.h"
#include "data/maintenancehooks.h"
#include "exchange/backuparchive.h"
#include "exchange/backupcommands.h"
#include "exchange/backupform.h"
#include "exchange/backuprun.h"
#include "exchange/backuptablefile.h"
#include "framework/dialogseam.h"
#include "framework/messagerecorder.h"
#include "shell/mainform.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <csignal>

#include <sys/resource.h>
#include <unistd.h>

class TestBackupForm : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_fixture = std::make_unique<TSignOnFixture>();
        QUIL_REQUIRE_PRACTICE(m_fixture->Practice());
        m_main = std::make_unique<TMainForm>();
        m_main->show();
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_pauses = 0;
        m_resumes = 0;
        SetDayBookPause([this] {
            ++m_pauses;
            return TDayBookResume([this] { ++m_resumes; });
        });
    }
    void cleanup()
    {
        SetDayBookPause({});
        m_main.reset();
        m_fixture.reset();
    }

    void openWindowRefusesTheRun()
    {
        QMdiSubWindow *child = m_main->MdiArea->addSubWindow(new QWidget);
        child->resize(400, 300);
        child->show();
        TMessageRecorder messages;
        TBackupForm form;
        Ok(form, Folder().path());
        QCOMPARE(messages.Last().text,
                 QStringLiteral("Please close all forms prior to performing this operation."));
        QCOMPARE(form.ResultCode, 13);
        QVERIFY(!QFileInfo::exists(TBackupRun::ArchivePath(Folder().path())));
    }

    void invalidLocations_data()
    {
        QTest::addColumn<bool>("restore");
        QTest::addColumn<QString>("folder"); // relative to the test folder; "-" for none
        QTest::newRow("backup, empty") << false << QString("-");
        QTest::newRow("restore, empty") << true << QString("-");
        QTest::newRow("restore, no archive") << true << QString("none");
    }

    void invalidLocations()
    {
        QFETCH(bool, restore);
        QFETCH(QString, folder);
        const QString typed = folder == u"-" ? QStringLiteral("  ") : Folder().filePath(folder);
        SetFirm("BACK_PATH", "old");
        TMessageRecorder messages;
        TBackupForm form;
        form.RestoreMode = restore;
        Ok(form, typed);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, QStringLiteral("Invalid backup location."));
        QVERIFY(form.isVisible());
        QCOMPARE(Firm("BACK_PATH"), typed.trimmed());
        QCOMPARE(m_pauses, 0);
    }

    // Enter in the folder edit presses OK: the folder is checked at once.
    void enterPressesOk()
    {
        TMessageRecorder messages;
        TBackupForm form;
        form.FormShow();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.Edit1->clear();
        form.Edit1->setFocus();
        QTest::keyClicks(form.Edit1, QStringLiteral("  "));
        QTest::keyClick(form.Edit1, Qt::Key_Return);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, QStringLiteral("Invalid backup location."));
    }

    void pathModesStoreEvenAnEmptyFolder_data()
    {
        QTest::addColumn<bool>("ecg");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("caption");
        QTest::newRow("EKG") << true << QString("ECG_PATH") << QString("Update EKG Data");
        QTest::newRow("spirometer") << false << QString("SPIRO_PATH")
                                    << QString("Update Spirometer Data");
    }

    void pathModesStoreEvenAnEmptyFolder()
    {
        QFETCH(bool, ecg);
        QFETCH(QString, field);
        QFETCH(QString, caption);
        SetFirm(field, "C:/old");
        TBackupForm form;
        form.ECGPathMode = ecg;
        form.SpiroPathMode = !ecg;
        form.FormShow();
        QCOMPARE(form.windowTitle(), caption);
        QCOMPARE(form.Edit1->text(), QStringLiteral("C:/old"));
        Ok(form, QString());
        QCOMPARE(form.ResultCode, 13);
        QCOMPARE(Firm(field), QString());
    }

    void restoreRefusedWhileAnotherWorkstationHoldsATable()
    {
        TBackupRun::Backup(*m_fixture->Form().Database(), "data", {4}, Archive());
        auto other = m_fixture->Practice().Engine().Connect(QStringLiteral("OTHER on WS2"));
        TTable held(other.get());
        held.SetTableName("data04");
        held.Open();
        TMessageRecorder messages;
        TBackupForm form;
        form.RestoreMode = true;
        Ok(form, Folder().path());
        QCOMPARE(messages.Last().text, QStringLiteral("Could not open Patients exclusively."));
        QVERIFY(form.isVisible());
        QVERIFY(m_fixture->Form().Patient->Active());
        QVERIFY(m_fixture->Form().Firm->Active());
        QCOMPARE(m_resumes, m_pauses);
    }

    void backupOfATableInUseAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("written");
        QTest::newRow("Yes") << int(mrYes) << true;
        QTest::newRow("No") << int(mrNo) << false;
        QTest::newRow("Cancel") << int(mrCancel) << false;
    }

    void backupOfATableInUseAsks()
    {
        QFETCH(int, answer);
        QFETCH(bool, written);
        auto other = m_fixture->Practice().Engine().Connect(QStringLiteral("OTHER on WS2"));
        TTable held(other.get());
        held.SetTableName("data04");
        held.Open();
        m_main->LogOffTimer->start();
        TMessageRecorder messages;
        messages.Answer(answer);
        TBackupForm form;
        Ok(form, Folder().path() + "/");
        QCOMPARE(messages.Messages().first().text,
                 QStringLiteral("The data file Patients is currently in use.  It is recommended "
                                "that you have all other users exit the system prior to "
                                "performing a backup.  \n\r\n\rDo you wish to proceed with the "
                                "backup?"));
        QCOMPARE(QFileInfo::exists(Archive()), written);
        // A backup that went on ends with its word.
        QCOMPARE(messages.Count(), written ? 2 : 1);
        QVERIFY(m_main->LogOffTimer->isActive());
        QCOMPARE(m_resumes, m_pauses);
        QCOMPARE(m_pauses, 1);
        QVERIFY(m_fixture->Form().Patient->Active());
    }

    void failedBackupShowsTheErrorAndGivesEverythingBack()
    {
        QFile blocker(Folder().filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        m_main->LogOffTimer->start();
        TMessageRecorder messages;
        TBackupForm form;
        Ok(form, Folder().filePath("file/backup"));
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().type, mtError);
        QVERIFY(messages.Last().text.contains(QStringLiteral("backup archive")));
        QVERIFY(m_main->LogOffTimer->isActive());
        QCOMPARE(m_pauses, 1);
        QCOMPARE(m_resumes, 1);
        QVERIFY(m_fixture->Form().Patient->Active());
        QVERIFY(!form.isVisible());
    }

    // The backup and restore commands as the menu runs them, each window driven as the user
    // does; each run ends with a word of what it did, and the restore asks first.
    void backupAndRestoreThroughTheWindow()
    {
        const QString typed = Folder().path();
        {
            TMessageRecorder messages;
            TDialogRecorder dialogs(TDialogRecorder::OnlyEach);
            dialogs.AnswerEach<TBackupForm>([&](TBackupForm &form) { Ok(form, typed); });
            ShowBackupForm();
            QCOMPARE(dialogs.Count(), 1);
            QCOMPARE(Texts(messages), QStringList{BackupWord()});
            QCOMPARE(messages.Last().type, mtInformation);
        }
        QVERIFY(QFileInfo::exists(Archive()));
        QCOMPARE(Firm("BACK_PATH"), typed);
        SetFirm("BACK_PATH", "changed");
        TMessageRecorder messages;
        messages.Answer(mrYes);
        TBackupForm restore;
        restore.RestoreMode = true;
        restore.FormShow();
        QCOMPARE(restore.windowTitle(), QStringLiteral("Restore Data Files"));
        QCOMPARE(restore.Edit1->text(), QStringLiteral("changed"));
        Ok(restore, typed);
        QCOMPARE(Texts(messages),
                 (QStringList{Question(true),
                              "Restore complete: " + QString::number(StoredTables())
                                  + " data files restored from " + Archive() + "."}));
        QCOMPARE(messages.Messages().first().type, mtConfirmation);
        QCOMPARE(messages.Messages().first().buttons, mbYes | mbNo);
        // The practice record came back with the rest, as it stood at the backup.
        QCOMPARE(Firm("BACK_PATH"), typed);
        QVERIFY(m_fixture->Form().Patient->Active());
    }

    // Answered No, the restore's question leaves the practice as it is and the window open.
    void restoreAnsweredNoChangesNothing()
    {
        TBackupRun::Backup(*m_fixture->Form().Database(), "data", Tags(), Archive());
        // Changed after the backup to what OK stores anyway, so a restore would show.
        SetFirm("BACK_PATH", Folder().path());
        AddThroughOwnCursor(*m_fixture->Form().Patient, {{"CODE", "P9"}, {"LASTNAME", "Later"}});
        const QString before = StoredRows();
        TMessageRecorder messages;
        messages.Answer(mrNo);
        TBackupForm form;
        form.RestoreMode = true;
        Ok(form, Folder().path());
        QCOMPARE(Texts(messages), QStringList{Question(true)});
        QCOMPARE(StoredRows(), before);
        QVERIFY(form.isVisible());
        QCOMPARE(m_pauses, 0);
    }

    // One byte of one entry's name damaged: the whole practice is refused, naming the table,
    // and every stored row stays as it was.
    void damagedEntryNameIsRefusedNamingTheTable()
    {
        TBackupRun::Backup(*m_fixture->Form().Database(), "data", Tags(), Archive());
        QFile file(Archive());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray damaged = WithNameByte(file.readAll(), "data04.adt", 2, 'x');
        file.close();
        QVERIFY(!damaged.isEmpty());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
        file.close();
        RestoreRefused("Nothing was restored: the backup " + Archive()
                       + " does not hold the data file Patients.");
        QCOMPARE(m_resumes, m_pauses);
    }

    // A hand-made or damaged archive is refused with what is wrong with it, every stored row
    // as it was: the bills stored twice, the patients' and the bills' files under each
    // other's names (the first in the practice's order is named), and an entry stating more
    // than its stream can give.
    void handMadeArchiveIsRefusedSayingWhy_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("why"); // after "Nothing was restored: "
        QTest::newRow("twice") << "twice" << "the backup %1 holds the data file Billings twice.";
        QTest::newRow("another table")
            << "another" << "the backup %1 holds another table under the name of the data file "
                            "Patients.";
        QTest::newRow("stated size")
            << "size" << "The entry data11.adt of the backup archive states 1000000000 bytes, "
                         "more than its 12 compressed bytes can hold: the archive is damaged.";
    }

    void handMadeArchiveIsRefusedSayingWhy()
    {
        QFETCH(QString, fault);
        QFETCH(QString, why);
        TBackupRun::Backup(*m_fixture->Form().Database(), "data", Tags(), Archive());
        QFile file(Archive());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        const QByteArray bills = QByteArray(1, '\0') + char(10) + "data11.adt";
        const QByteArray patients = QByteArray(1, '\0') + char(10) + "data04.adt";
        if (fault == u"twice") {
            bytes += ArchiveEntry({}, "data11.adt", "rows");
        } else if (fault == u"another") {
            // The two entry names trade places: each table's rows under the other's name.
            const qsizetype at = bytes.indexOf(bills), other = bytes.indexOf(patients);
            QVERIFY(at >= 0 && other >= 0);
            bytes.replace(at, bills.size(), QByteArray(1, '\0') + char(10) + "dataXX.adt");
            bytes.replace(other, patients.size(), bills);
            bytes.replace(at, bills.size(), patients);
        } else {
            bytes += ArchiveEntryStating("data11.adt", "rows", 1000000000);
        }
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        RestoreRefused("Nothing was restored: " + why.arg(Archive()));
    }

    // The archive's name is a link to the practice's own data file: the restore refuses it
    // before anything opens it, and the practice keeps the locks that tell other
    // workstations it is in use.
    void archiveThatIsTheDataFileIsRefused_data()
    {
        QTest::addColumn<bool>("hard");
        QTest::newRow("a symbolic link") << false;
        QTest::newRow("a hard link") << true;
    }

    void archiveThatIsTheDataFileIsRefused()
    {
        QFETCH(bool, hard);
        if (m_fixture->Practice().Engine().IsPostgres())
            QSKIP("the data file and its locks are the embedded engine's");
        const QString data = DataRoot + TSqliteDriver::DatabaseFileName();
        const QStringList locked{data, data + QStringLiteral("-shm")};
        for (const QString &file : locked)
            QVERIFY2(LockedForOthers(file), qPrintable(file));
        if (hard)
            QCOMPARE(::link(QFile::encodeName(data).constData(),
                            QFile::encodeName(Archive()).constData()),
                     0);
        else
            QVERIFY(QFile::link(data, Archive()));
        RestoreRefused("Nothing was restored: " + Archive()
                       + " is one of the files that hold the practice's data, not a backup "
                         "archive, and is not read.");
        for (const QString &file : locked)
            QVERIFY2(LockedForOthers(file), qPrintable(file));
    }

    // A link to the data file named as a backup's left-over part: the next backup leaves it
    // unopened, and the practice keeps its locks.
    void leftPartThatIsTheDataFileIsNotOpened()
    {
        if (m_fixture->Practice().Engine().IsPostgres())
            QSKIP("the data file and its locks are the embedded engine's");
        const QString data = DataRoot + TSqliteDriver::DatabaseFileName();
        const QString part = Archive() + QStringLiteral(".x1y2z3") + TJvZlibMultiple::PartialSuffix;
        QVERIFY(QFile::link(data, part));
        TBackupRun::Backup(*m_fixture->Form().Database(), "data", Tags(), Archive());
        for (const QString &file : {data, data + QStringLiteral("-shm")})
            QVERIFY2(LockedForOthers(file), qPrintable(file));
        QVERIFY(QFileInfo::exists(Archive()));
        QVERIFY(QFileInfo(part).isSymLink());
    }

    // An entry under the bills' name whose stream inflates far past what a table file of its
    // stated size can be, put first in an archive that is whole otherwise: zeros stated at
    // their own length, which no table file starts with, and a few bytes stated for
    // megabytes. Each is refused as its first block comes out: no file of the restore grows
    // past a bound far below what the entry inflates to.
    void inflatingEntryIsRefusedEarly_data()
    {
        QTest::addColumn<qint64>("stated");
        QTest::addColumn<QString>("why"); // after "Nothing was restored: "
        QTest::newRow("zeros stated as a table file")
            << qint64(InflatedBytes)
            << "The entry data11.adt of the backup archive is not a table file this practice "
               "can read: it is damaged, was made by another program, or was written under "
               "another data key.";
        QTest::newRow("a few bytes stated")
            << qint64(4096)
            << "The entry data11.adt of the backup archive holds more than the 4096 bytes it "
               "states: the archive is damaged.";
    }

    void inflatingEntryIsRefusedEarly()
    {
        QFETCH(qint64, stated);
        QFETCH(QString, why);
        TBackupRun::Backup(*m_fixture->Form().Database(), "data", Tags(), Archive());
        QFile file(Archive());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray entry =
            ArchiveEntryStating("data11.adt", QByteArray(InflatedBytes, '\0'), stated);
        QVERIFY(entry.size() < 1024 * 1024);
        const QByteArray bytes = entry + file.readAll();
        file.close();
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        // A write past the bound fails (rather than ending the program) and says so.
        rlimit before = {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit bound = before;
        bound.rlim_cur = FileBound;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &bound), 0);
        const auto restore = qScopeGuard([&] {
            ::setrlimit(RLIMIT_FSIZE, &before);
            std::signal(SIGXFSZ, oldHandler);
        });
        RestoreRefused("Nothing was restored: " + why);
    }

    // Tables chosen in the picker: those the archive holds are restored and named, the
    // others named as left alone.
    void chosenTablesRestoreSaysWhich()
    {
        TDatabase &db = *m_fixture->Form().Database();
        TBackupRun::Backup(db, "data", {4, 7}, Archive());
        AddThroughOwnCursor(*m_fixture->Form().Patient, {{"CODE", "P9"}, {"LASTNAME", "Later"}});
        AddThroughOwnCursor(*m_fixture->Form().Invoice, {{"INVOICE", 9}, {"PATIENT", "P9"}});
        const qint64 patients = Count(*m_fixture->Form().Patient);
        const qint64 bills = Count(*m_fixture->Form().Invoice);
        TMessageRecorder messages;
        TBackupForm form;
        form.RestoreMode = true;
        form.RestoreTags = {4, 7, 11};
        Ok(form, Folder().path());
        QCOMPARE(Texts(messages),
                 (QStringList{Question(false),
                              "Restored from " + Archive()
                                  + ": Patients, Scheduler Appointments.\n\nNot in the backup, "
                                    "left as they were: Billings."}));
        QCOMPARE(messages.Last().type, mtWarning);
        QCOMPARE(Count(*m_fixture->Form().Patient), patients - 1);
        QCOMPARE(Count(*m_fixture->Form().Invoice), bills);
    }

    void signedEncountersCopiedAsVisits()
    {
        const QString target = Folder().filePath("VISITS.adt");
        TMessageRecorder messages;
        CopySignedEncounters("  ");
        QCOMPARE(messages.Last().text, QStringLiteral("Invalid location selected."));
        messages.Clear();
        CopySignedEncounters(Folder().path());
        QCOMPARE(messages.Count(), 0);
        QVERIFY(QFileInfo(target).size() > 0);
        QFile::resize(target, 0);
        messages.Answer(mrCancel);
        CopySignedEncounters(Folder().path() + "/");
        QCOMPARE(messages.Last().text, "File " + target
                                           + " already exists.  Do you wish to overwrite this "
                                             "file?");
        QCOMPARE(QFileInfo(target).size(), 0);
        messages.Answer(mrOk);
        CopySignedEncounters(Folder().path());
        QVERIFY(QFileInfo(target).size() > 0);
    }

private:
    static constexpr int InflatedBytes = 96 * 1024 * 1024;
    static constexpr rlim_t FileBound = 32 * 1024 * 1024;

    // Changes the practice after the archive was made, restores the whole practice from it
    // through the window and expects it refused with text, every stored row as it was.
    void RestoreRefused(const QString &text)
    {
        // Changed after the backup to what OK stores anyway, so a restore would show.
        SetFirm("BACK_PATH", Folder().path());
        AddThroughOwnCursor(*m_fixture->Form().Patient, {{"CODE", "P9"}, {"LASTNAME", "Later"}});
        AddThroughOwnCursor(*m_fixture->Form().Invoice, {{"INVOICE", 9}, {"PATIENT", "P9"}});
        const QString before = StoredRows();
        TMessageRecorder messages;
        TBackupForm form;
        form.RestoreMode = true;
        Ok(form, Folder().path());
        QCOMPARE(Texts(messages), (QStringList{Question(true), text}));
        QCOMPARE(messages.Last().type, mtError);
        QCOMPARE(StoredRows(), before);
        QVERIFY(m_fixture->Form().Patient->Active());
    }

    // Types the folder into the window and presses OK, as the user does.
    void Ok(TBackupForm &form, const QString &folder)
    {
        if (!form.isVisible()) {
            form.FormShow();
            form.show();
        }
        form.Edit1->clear();
        QTest::keyClicks(form.Edit1, folder);
        QTest::mouseClick(form.BitBtnOK, Qt::LeftButton);
    }
    QString Archive() const { return TBackupRun::ArchivePath(m_dir->path()); }
    QString Question(bool whole) const
    {
        return "Restoring from " + Archive()
               + (whole ? " replaces all of the practice's data.  "
                        : " replaces the chosen data files.  ")
               + "Everything entered since that backup was made will be lost.\n\nDo you wish "
                 "to proceed with the restore?";
    }
    QString BackupWord() const
    {
        return "Backup complete: " + QString::number(StoredTables()) + " data files written to "
               + Archive() + ".";
    }
    static QStringList Texts(const TMessageRecorder &messages)
    {
        QStringList texts;
        for (const TRecordedMessage &message : messages.Messages())
            texts << message.text;
        return texts;
    }
    QList<int> Tags() const
    {
        QList<int> tags;
        for (const TTable *table : m_fixture->Form().Tables())
            if (table->Tag() > 0 && m_fixture->Form().Database()->TableExists(table->SqlName()))
                tags << table->Tag();
        return tags;
    }
    int StoredTables() const { return int(Tags().size()); }
    qint64 Count(const TTable &shared)
    {
        TTable cursor;
        CloneTableSettings(cursor, shared);
        cursor.Open();
        return cursor.RecordCount();
    }
    // Every stored row of every practice table, as one text.
    QString StoredRows()
    {
        TDatabase &db = *m_fixture->Form().Database();
        QString text;
        for (const int tag : Tags()) {
            TTable cursor(&db);
            cursor.SetTableName(TDatabase::SqlTableName(TableFileName("data", tag)));
            cursor.Open();
            text += QString::number(tag) + u'\n';
            for (cursor.First(); !cursor.Eof(); cursor.Next()) {
                text += QString::number(cursor.RecNo());
                for (int i = 0; i < cursor.FieldCount(); ++i)
                    text += u'|' + cursor.Fields(i).Value().toString();
                text += u'\n';
            }
        }
        return text;
    }
    void SetFirm(const QString &field, const QString &value)
    {
        TTable &firm = *m_fixture->Form().Firm;
        firm.Edit();
        firm.FieldByName(field).SetAsString(value);
        firm.Post();
    }
    QString Firm(const QString &field)
    {
        TTable &firm = *m_fixture->Form().Firm;
        firm.Refresh();
        return firm.FieldByName(field).AsString();
    }

    std::unique_ptr<TSignOnFixture> m_fixture;
    std::unique_ptr<TMainForm> m_main;
    std::unique_ptr<QTemporaryDir> m_dir; // one per test
    QTemporaryDir &Folder() { return *m_dir; }
    int m_pauses = 0;
    int m_resumes = 0;
};

QTEST_MAIN(TestBackupForm)
#include "tst_backupform.moc"
