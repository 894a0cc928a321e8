/*
 * Checks the visit numbers that PostNewVisit hands out, both inside one program and between
 * competing processes. The executable has two roles: started with --child it runs RunChild as
 * another workstation, otherwise it runs the Qt tests. A child answers through its standard output
 * and exit code, which the two-workstation test reads back. The tests share one practice fixture
 * that is started once and has its visit table emptied before each test, which is why a first
 * check-in is so often expected to draw 30000001.
 */
#include "emrfixture.h"

#include "emr/visitnumbering.h"

#include <QApplication>
#include <QProcess>
#include <QTableWidget>
#include <QThread>

#include <iostream>

// Visit numbers: the data set's block, the patient-level row, a cancelled check-in taking
// none, and two workstations checking in at once.

namespace {

// The other workstation. "checkins": opens the practice and checks in 50 new visits through
// the one numbering routine, each as soon as the visit-number lock is free; "hold": takes
// the visit-number lock and keeps it until killed.
int RunChild()
{
    // Every wait between lock tries becomes a flat 200 ms here, whatever value the callback is
    // given.
    SetLockRetryWait([](int) { QThread::msleep(200); });
    try {
        TChildPractice practice(QStringLiteral("ANN"));
        // The exit codes keep the causes apart: 3 means no main form, 5 the lock was not obtained,
        // 2 an exception. The parent accepts only 0.
        if (!practice.Form)
            return 3;
        TFileForm &form = *practice.Form;
        TMessageRecorder messages;
        // Only the exact word "hold" selects the lock holder; any other value, or none, falls
        // through to the check-ins.
        if (qEnvironmentVariable("QUIL_CHILD_MODE") == u"hold") {
            TTable locks;
            CloneTableSettings(locks, *form.MultiUserLocks);
            locks.Open();
            TVisitNumberLock lock(locks);
            if (!lock.Lock())
                return 5;
            // std::endl flushes, so a parent reading the pipe sees READY while this process is
            // still asleep. It is printed only after Lock succeeded.
            std::cout << "READY" << std::endl;
            // The lock object stays in scope during the sleep. If nobody kills the process, it
            // ends by itself after 120 seconds.
            QThread::sleep(120);
            return 0;
        }
        TTable patients;
        CloneTableSettings(patients, *form.Patient);
        patients.Open();
        patients.First();
        TTable visits;
        CloneTableSettings(visits, *form.Visit);
        // The handler keeps a reference to patients, so that table must outlive visits; being
        // declared first, it is destroyed last. Each new visit is filled from the patient row the
        // cursor stands on, the first one.
        visits.OnNewRecord = [&](TTable &row) { InitVisitRecord(row, patients); };
        visits.Open();
        std::cout << "READY" << std::endl;
        int made = 0;
        // A refused post is simply tried again and not counted. The limit of 5000 tries ends the
        // loop when the lock never comes free, and the parent then sees a MADE figure below 50.
        for (int tries = 0; made < 50 && tries < 5000; ++tries)
            if (PostNewVisit(visits))
                ++made;
        std::cout << "MADE " << made << std::endl;
    } catch (const std::exception &error) {
        std::cerr << error.what() << std::endl;
        return 2;
    }
    return 0;
}

} // namespace

class TstVisitNumbering : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;

    // A new check-in through the screen's own table: its VISIT.
    qint64 CheckIn(TEMRForm &form)
    {
        // A refused post gives -1, which can never equal an expected visit number, so the
        // comparison in the calling test fails.
        const bool posted = PostNewVisit(*form.TableVisit);
        return posted ? form.TableVisit->FieldByName(QStringLiteral("VISIT")).AsInteger() : -1;
    }

private slots:
    // A skip here makes Qt Test pass over every test of the class.
    void initTestCase()
    {
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
    }
    void cleanupTestCase() { m_fx.Stop(); }
    // Only the visits go. Changes to lock rows and patients stay for the tests that follow, so a
    // test that alters those must leave them usable.
    void init() { m_fx.Clear(*m_fx.Form->Visit); }

    void numbersComeFromTheDataSetsBlock_data()
    {
        QTest::addColumn<QList<qint64>>("onFile");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::newRow("empty table") << QList<qint64>{} << QList<qint64>{30000001, 30000002};
        // The highest number on file, 40000001, belongs to another block. Within this one the
        // highest is 30004711, so the next two are 30004712 and 30004713.
        QTest::newRow("other blocks ignored")
            << QList<qint64>{30004711, 20000009, 40000001} << QList<qint64>{30004712, 30004713};
        QTest::newRow("only other blocks")
            << QList<qint64>{20000009, 40000001} << QList<qint64>{30000001, 30000002};
    }
    void numbersComeFromTheDataSetsBlock()
    {
        QFETCH(QList<qint64>, onFile);
        QFETCH(QList<qint64>, expected);
        // The numbers on file are added in the order listed, so the highest of the block is not
        // necessarily the last row.
        for (qint64 visit : onFile)
            m_fx.AddVisit(visit, QStringLiteral("DOE"));
        TEMRForm *form = m_fx.OpenList();
        QList<qint64> drawn;
        for (int i = 0; i < expected.size(); ++i)
            drawn << CheckIn(*form);
        QCOMPARE(drawn, expected);
        m_fx.Close(form);
    }

    // The row posted in patient mode gets number 0 and a blank CHECK_IN instead of a number from
    // the block. The list opened afterwards must show no row, although the visit table holds this
    // one.
    void patientModeRowIsVisitZeroAndNeverListed()
    {
        TMessageRecorder messages;
        TEMRForm *form = m_fx.NewWindow([](TEMRForm &f) {
            f.SelectedPatient = QStringLiteral("SMITH");
            f.PatientMode = true;
        });
        QVERIFY(PostNewVisit(*form->TableVisit));
        QCOMPARE(form->TableVisit->FieldByName(QStringLiteral("VISIT")).AsInteger(), 0);
        QCOMPARE(form->TableVisit->FieldByName(QStringLiteral("CHECK_IN")).AsString(), QString());
        QCOMPARE(form->TableVisit->FieldByName(QStringLiteral("PATIENT")).AsString(),
                 QStringLiteral("SMITH"));
        m_fx.Close(form);

        TEMRForm *list = m_fx.OpenList();
        QCOMPARE(list->PanelCheckInList->DBGridCIList->rowCount(), 0);
        m_fx.Close(list);
    }

    void cancelledNewCheckInTakesNoNumber()
    {
        TMessageRecorder messages;
        TEMRForm *form = m_fx.OpenList();
        // Starting a check-in only opens the panel; the count of 0 shows that nothing is on file
        // until it is confirmed.
        form->PanelCheckInList->ButtonCheckInNewClick();
        QCOMPARE(form->CurrentPanel, form->PanelCheckIn);
        QCOMPARE(m_fx.Count(*m_fx.Form->Visit), 0);
        form->PanelCheckIn->Button2Click();
        QCOMPARE(form->CurrentPanel, form->PanelCheckInList);
        QCOMPARE(m_fx.Count(*m_fx.Form->Visit), 0);
        // The cancelled check-in would have been 30000001. Drawing that number now proves that
        // none was used up.
        QCOMPARE(CheckIn(*form), 30000001);
        QCOMPARE(messages.Count(), 0);
        m_fx.Close(form);
    }

    void twoWorkstationsNeverDrawTheSameNumber()
    {
        TEngineFixture &engine = m_fx.Practice->Engine();
        // Both children are started before either is waited for, so their check-ins overlap and
        // compete for the lock.
        std::unique_ptr<QProcess> a = engine.StartChild(QStringLiteral("checkins"),
                                                        QStringLiteral("ANN on WS2"));
        std::unique_ptr<QProcess> b = engine.StartChild(QStringLiteral("checkins"),
                                                        QStringLiteral("ANN on WS3"));
        QVERIFY(a && b);
        QVERIFY(a->waitForFinished(240000));
        QVERIFY(b->waitForFinished(240000));
        QCOMPARE(a->exitCode(), 0);
        QCOMPARE(b->exitCode(), 0);
        QVERIFY(a->readAllStandardOutput().contains("MADE 50"));
        QVERIFY(b->readAllStandardOutput().contains("MADE 50"));

        TTable visits;
        CloneTableSettings(visits, *m_fx.Form->Visit);
        visits.Open();
        QSet<qint64> numbers;
        for (visits.First(); !visits.Eof(); visits.Next()) {
            const qint64 number = visits.FieldByName(QStringLiteral("VISIT")).AsInteger();
            QVERIFY(number > 30000000 && number < 40000000);
            // A set drops duplicates: the children reported 50 visits each, so a size below 100
            // means that two rows share a number.
            numbers.insert(number);
        }
        QCOMPARE(numbers.size(), 100);
    }

    void startUpSeedsTheVisitNumberLockRow()
    {
        TTable locks;
        CloneTableSettings(locks, *m_fx.Form->MultiUserLocks);
        locks.Open();
        QStringList rows;
        for (locks.First(); !locks.Eof(); locks.Next())
            rows << locks.FieldByName(QStringLiteral("DESC")).AsString();
        // The whole list is compared, so an extra, missing or reordered row fails too. The first
        // text is expected with ten characters, "Bill Numbe".
        QCOMPARE(rows, (QStringList{"Bill Numbe", "Lab Number", "Visit No"}));
    }

    // Another workstation numbering a visit for longer than the tries last: nothing is
    // written and the engine's words naming the holder are shown.
    void heldNumberLockRefusesAndNamesTheHolder()
    {
        std::unique_ptr<QProcess> holder =
            m_fx.Practice->Engine().StartChild(QStringLiteral("hold"), QStringLiteral("ANN on WS2"));
        QVERIFY(holder);
        TMessageRecorder messages;
        TEMRForm *form = m_fx.OpenList();
        QString refusal;
        QVERIFY(!PostNewVisit(*form->TableVisit, {}, &refusal));
        // Browse state shows that the refused row was dropped and not left pending in the table.
        QCOMPARE(form->TableVisit->State(), TDataSetState::Browse);
        QCOMPARE(m_fx.Count(*m_fx.Form->Visit), 0);
        // Without a window the refusal is returned, not shown.
        QCOMPARE(messages.Count(), 0);
        QVERIFY2(refusal.contains(QStringLiteral("ANN on WS2")), qPrintable(refusal));
        // The window's check-in waits for the same lock: refused alike, it stays to be
        // confirmed again and has written nothing.
        form->PanelCheckInList->ButtonCheckInNew->click();
        form->TableVisit->FieldByName(QStringLiteral("PATIENT")).SetAsString(QStringLiteral("SMITH"));
        form->TableVisit->FieldByName(QStringLiteral("EMPLOYEE")).SetAsString(QStringLiteral("DR1"));
        form->PanelCheckIn->ButtonCIOK->click();
        QCOMPARE(messages.Count(), 1);
        QVERIFY2(messages.Last().text.contains(QStringLiteral("ANN on WS2")),
                 qPrintable(messages.Last().text));
        QCOMPARE(form->CurrentPanel, form->PanelCheckIn);
        QCOMPARE(m_fx.Count(*m_fx.Form->Visit), 0);
        form->PanelCheckIn->Button2->click();
        // Ending the holder frees the lock, and the next check-in draws 30000001: neither of the
        // two refusals used up a number.
        QVERIFY(m_fx.Practice->Engine().StopChild(*holder));
        messages.Clear();
        QCOMPARE(CheckIn(*form), 30000001);
        QCOMPARE(messages.Count(), 0);
        m_fx.Close(form);
    }

    // A data set made before start-up seeded the row gets it when a visit is first numbered.
    void missingNumberLockRowIsMadeAtFirstUse()
    {
        TTable locks;
        CloneTableSettings(locks, *m_fx.Form->MultiUserLocks);
        locks.Open();
        QVERIFY(locks.Locate(QStringLiteral("DESC"), {QStringLiteral("Visit No")}));
        locks.Delete();
        TMessageRecorder messages;
        TEMRForm *form = m_fx.OpenList();
        QCOMPARE(CheckIn(*form), 30000001);
        QCOMPARE(messages.Count(), 0);
        m_fx.Close(form);
        // This cursor was opened before the check-in made the row again, so it has to reread the
        // table.
        locks.Refresh();
        // Rows are counted rather than located, so a lock row made twice would fail as well.
        int rows = 0;
        for (locks.First(); !locks.Eof(); locks.Next())
            rows += locks.FieldByName(QStringLiteral("DESC")).AsString() == u"Visit No";
        QCOMPARE(rows, 1);
    }

    void lastPhysical_data()
    {
        QTest::addColumn<QString>("patient");
        QTest::addColumn<QDate>("lastPhysical");
        QTest::addColumn<int>("expected");
        // The date becomes one number, year * 10000 + month * 100 + day: 20060000 + 1100 + 2 =
        // 20061102.
        QTest::newRow("date on file") << "SMITH" << QDate(2006, 11, 2) << 20061102;
        QTest::newRow("no date") << "SMITH" << QDate() << 0;
        QTest::newRow("patient not on file") << "NOBODY" << QDate(2006, 11, 2) << 0;
    }
    void lastPhysical()
    {
        QFETCH(QString, patient);
        QFETCH(QDate, lastPhysical);
        QFETCH(int, expected);
        TTable cursor;
        CloneTableSettings(cursor, *m_fx.Form->Patient);
        cursor.SetIndexName(QStringLiteral("CODE"));
        cursor.Open();
        // The date always goes to SMITH, even when NOBODY is looked up, so that case shows that no
        // other patient's date is returned.
        QVERIFY(cursor.FindKey({QStringLiteral("SMITH")}));
        cursor.Edit();
        cursor.FieldByName(QStringLiteral("LAST_PHYS")).SetValue(lastPhysical);
        cursor.Post();
        QCOMPARE(GetLastPhysical(patient), expected);
    }
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    QApplication app(argc, argv);
    // The role is settled before qExec sees the arguments, because Qt Test would reject --child as
    // an unknown option.
    if (app.arguments().contains(QStringLiteral("--child")))
        return RunChild();
    TstVisitNumbering test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_visitnumbering.moc"
