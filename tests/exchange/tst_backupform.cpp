#include "../shell/signonfixture.h"

#include "data/maintenancehooks.h"
#include "exchange/backupcommands.h"
#include "exchange/backupform.h"
#include "exchange/backuprun.h"
#include "framework/messagerecorder.h"
#include "shell/mainform.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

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
        QCOMPARE(messages.Count(), 1);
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

    void backupAndRestoreThroughTheWindow()
    {
        TBackupForm backup;
        {
            TMessageRecorder messages;
            Ok(backup, Folder().path());
            QCOMPARE(messages.Count(), 0);
        }
        QVERIFY(QFileInfo::exists(Archive()));
        QCOMPARE(Firm("BACK_PATH"), Folder().path());
        SetFirm("BACK_PATH", "changed");
        TMessageRecorder messages;
        TBackupForm restore;
        restore.RestoreMode = true;
        restore.FormShow();
        QCOMPARE(restore.windowTitle(), QStringLiteral("Restore Data Files"));
        QCOMPARE(restore.Edit1->text(), QStringLiteral("changed"));
        Ok(restore, Folder().path());
        QCOMPARE(messages.Count(), 0);
        // The practice record came back with the rest, as it stood at the backup.
        QCOMPARE(Firm("BACK_PATH"), Folder().path());
        QVERIFY(m_fixture->Form().Patient->Active());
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
