/*
 * Runs the EMR window against a practice engine and, where a visit's lock matters, starts a child
 * process that plays a second workstation on the same practice. The parent prepares rows through
 * the fixture, drives the window by calling handlers or by simulated mouse and keys, and compares
 * messages, the current panel and the rows read back from the tables. The child prints what it met
 * and the parent reads that from its output. Tables, clock and global settings are shared by the
 * tests, so Reset puts them back before each one.
 */
#include "emrfixture.h"
#include "growthfiles.h"

#include "clinical/drugform.h"
#include "emr/checkinrules.h"
#include "emr/emrbuttons.h"
#include "emr/visitnumbering.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QThread>
#include <QToolButton>

#include <iostream>

// The EMR screen: the open visit's lock between two workstations, old visits and the access
// audit, check-in and check-out, the navigation bar and the caption of a selected patient.

namespace {

// These are also the first two numbers given to new check-ins once the visit table is empty: tests
// that confirm a New Check In look for its row under VisitA, and for the next one under VisitB.
constexpr qint64 VisitA = 30000001;
constexpr qint64 VisitB = 30000002;

// The refusal met when opening the check-in detail. Check-out refuses a held visit with a
// different sentence, which is written out where it is expected.
QString InUse()
{
    return QStringLiteral("Patient already in use on another station.");
}

// The other workstation. "probe": opens the check-in list, tries "&Check In Detail" and
// "Check O&ut" on visit A and reports what it met; "hold": opens visit A's check-in detail
// and keeps it until killed.
int RunChild()
{
    // The exit code tells the failures apart: 2 for an exception, 3 for no practice form, 4 when
    // the screen on visit A could not be had. The exception's text goes to standard error, which
    // Probe adds to its answer whenever the code is not 0.
    try {
        TChildPractice practice(QStringLiteral("DR1"));
        if (!practice.Form)
            return 3;
        // Set up before the screen opens, so that a message is recorded and does not leave the
        // child waiting for a click nobody makes.
        TMessageRecorder messages;
        TEMRForm *emr = TEMRFixture::ChildScreenOnVisit(VisitA);
        if (!emr)
            return 4;
        emr->PanelCheckInList->ButtonCheckInClick();
        if (qEnvironmentVariable("QUIL_CHILD_MODE") == u"hold") {
            // The parent waits for this line while the child sleeps, so it has to be flushed;
            // std::endl does that, where a plain line break could stay in the buffer.
            std::cout << "READY " << (emr->CurrentPanel == emr->PanelCheckIn ? "HELD" : "REFUSED")
                      << std::endl;
            // The visit is held only while this process lives. The sleep outlasts the parent's
            // checks, and the parent ends the process itself when it is done.
            QThread::sleep(120);
            return 0;
        }
        // One line in three parts divided by bars: the last message, the current panel and the
        // state of the check-in list button. With no message the first part is empty, so "CHECKIN
        // |PanelCheckIn|DOWN" means that the visit was opened.
        std::cout << "CHECKIN " << qPrintable(messages.Last().text) << '|'
                  << qPrintable(emr->CurrentPanel ? emr->CurrentPanel->objectName() : QString())
                  << '|' << (emr->FindNavButton(0)->isChecked() ? "DOWN" : "UP") << std::endl;
        // A probe that did get the visit cancels the detail again, so the check-out below starts
        // from the list in both cases.
        if (emr->CurrentPanel == emr->PanelCheckIn)
            emr->PanelCheckIn->Button2Click();
        messages.Clear();
        // Cancelling leaves the list on its first row, which need not be visit A, so the visit is
        // looked up again before the check-out.
        TEMRFixture::GoToVisit(*emr, VisitA);
        // An unsigned visit is not signed here: that would wait for a PIN.
        messages.Answer(mrNo);
        emr->PanelCheckInList->ButtonCheckOutClick();
        std::cout << "CHECKOUT " << qPrintable(messages.Last().text) << std::endl;
        emr->ReleaseOnClose = false;
        emr->close();
    } catch (const std::exception &error) {
        std::cerr << error.what() << std::endl;
        return 2;
    }
    return 0;
}

} // namespace

// One practice serves the whole run. Reset covers the tables most tests touch; a test that fills
// others, such as Medication or Task, clears them itself.
class TstEMRForm : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;

    // The leading :: reaches the free function of the same name. Without it the lookup would stop
    // at this member, which takes one argument, and the call would not compile.
    std::unique_ptr<QProcess> StartStation(const QString &mode)
    {
        return ::StartStation(m_fx.Practice->Engine(), mode, QStringLiteral("DR1 on WS2"));
    }

    // What the other workstation met: its "CHECKIN" and "CHECKOUT" lines.
    QStringList Probe()
    {
        // Waiting blocks this process, so the window under test stands still, with whatever lock
        // it has, while the other workstation tries the visit.
        auto child = StartStation(QStringLiteral("probe"));
        // A timeout comes back as text, so the caller's comparison fails and shows it.
        if (!child->waitForFinished(60000))
            return {QStringLiteral("no answer")};
        const QString out = QString::fromUtf8(child->readAllStandardOutput()).trimmed();
        // Both outputs are joined in a single entry, so that a failed comparison shows the child's
        // error as well as the lines it got out before.
        if (child->exitCode() != 0)
            return {out + QString::fromUtf8(child->readAllStandardError())};
        // Entry 0 is the CHECKIN line and entry 1 the CHECKOUT line. Callers read them with
        // value(), which gives an empty string for a line that is not there.
        return out.split(u'\n');
    }

    // Undoes what a test can have changed in the shared tables, rights, clock and globals. It runs
    // before each test and each data row, not after, so a test that stopped halfway does not
    // disturb the next.
    void Reset()
    {
        m_fx.Clear(*m_fx.Form->Visit);
        m_fx.Clear(*m_fx.Form->Archive);
        m_fx.Clear(*m_fx.Form->Audit);
        m_fx.Clear(*m_fx.Form->EMRButton);
        m_fx.SecurityOff();
        // Expected values rest on this fixed moment: 02:30 PM in the audit, 1430 in TIME_OUT and
        // 15 June 2007 as today.
        m_fx.Now = QDateTime(QDate(2007, 6, 15), QTime(14, 30));
        // These three are globals of the application, not fields of the window. A test that needs
        // another value sets it before it opens its window.
        CurrentLocation.clear();
        VisionPractice = false;
        MultiUseMode = false;
    }

    // A visit counts as signed when the archive has a row for it with status S; the visit row
    // itself is not changed. With such a row, check-out does not ask for a signature.
    void Sign(qint64 visit)
    {
        m_fx.Add(*m_fx.Form->Archive,
                 {{"VISIT", visit}, {"PATIENT", "SMITH"}, {"STATUS", "S"}});
    }

    // Places without a button hold a null pointer and are left out, so the result matches the
    // indexes of NavButtons only where the bar has no gap.
    QStringList NavCaptions(TEMRForm &form)
    {
        QStringList captions;
        for (QToolButton *button : form.NavButtons)
            if (button)
                captions << button->text();
        return captions;
    }

    // Joins description, visit and time into one text for each row, such as "Medical Record
    // Accessed - Begin 30000001 02:30 PM", so one comparison covers the content, the number and
    // the order of the entries.
    QStringList AuditRows()
    {
        TTable cursor;
        CloneTableSettings(cursor, *m_fx.Form->Audit);
        cursor.Open();
        QStringList rows;
        for (cursor.First(); !cursor.Eof(); cursor.Next())
            rows << cursor.FieldByName(QStringLiteral("AUDIT_DESC")).AsString() + u' '
                        + cursor.FieldByName(QStringLiteral("VISIT")).AsString() + u' '
                        + cursor.FieldByName(QStringLiteral("AUDIT_TIME")).AsString();
        return rows;
    }

private slots:
    void initTestCase()
    {
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
    }
    void cleanupTestCase() { m_fx.Stop(); }
    void init() { Reset(); }

    void openVisitIsLockedAcrossWorkstations()
    {
        m_fx.AddVisit(VisitA, QStringLiteral("SMITH"), {{"ROOM", "R1"}});
        // Signed in advance, so that the last probe can finish its check-out. On an unsigned visit
        // it would meet the signature question, answer No and leave CHECK_IN at Y.
        Sign(VisitA);
        TMessageRecorder messages;
        TEMRForm *a = m_fx.OpenList();
        QVERIFY(TEMRFixture::GoToVisit(*a, VisitA));
        a->PanelCheckInList->ButtonCheckInClick();
        QCOMPARE(a->CurrentPanel, a->PanelCheckIn);

        // The probe runs while this window has the visit open in its check-in detail.
        const QStringList met = Probe();
        // Besides the message, the refused station must still be on its list with the list button
        // pressed: the attempt to open the detail leaves no half-made switch.
        QCOMPARE(met.value(0), QStringLiteral("CHECKIN ") + InUse() + "|PanelCheckInList|DOWN");
        QCOMPARE(met.value(1),
                 QStringLiteral("CHECKOUT Patient is currently in use on another station."));
        // The refused check-out must not have written anything, so the visit is still checked in
        // and keeps its room.
        QCOMPARE(m_fx.Visit(VisitA).value("CHECK_IN").toString(), QStringLiteral("Y"));
        QCOMPARE(m_fx.Visit(VisitA).value("ROOM").toString(), QStringLiteral("R1"));

        // Moving between panels posts and edits the row again; the lock stays all along.
        QStringList duringSwitch;
        // The hook runs inside SetPanel, so the second workstation tries the visit in the middle
        // of the change. A lock given back with the post and taken again with the next edit would
        // let it in during the gap.
        TEMRForm::SwitchPauseHook = [&] { duringSwitch = Probe(); };
        QVERIFY(a->SetPanel(a->PanelVitals));
        QCOMPARE(duringSwitch.value(0).section(u'|', 0, 0), QStringLiteral("CHECKIN ") + InUse());
        // Emptied so that the second change has to fill it again; otherwise the first answer could
        // pass for the second.
        duringSwitch.clear();
        QVERIFY(a->SetPanel(a->PanelPlan));
        // The hook is static and refers to the local list above, so it is taken off before that
        // list goes out of scope.
        TEMRForm::SwitchPauseHook = nullptr;
        QCOMPARE(duringSwitch.value(0).section(u'|', 0, 0), QStringLiteral("CHECKIN ") + InUse());
        QCOMPARE(duringSwitch.value(1),
                 QStringLiteral("CHECKOUT Patient is currently in use on another station."));

        // Back on the list, the other workstation gets the visit (and checks it out).
        a->SpeedButtonCheckInClick();
        QCOMPARE(a->CurrentPanel, a->PanelCheckInList);
        const QStringList after = Probe();
        // The empty message and PanelCheckIn show that the other station opened the detail. It
        // cancelled there and then checked out the signed visit, which is why CHECK_IN is N next.
        QCOMPARE(after.value(0), QStringLiteral("CHECKIN |PanelCheckIn|DOWN"));
        QCOMPARE(m_fx.Visit(VisitA).value("CHECK_IN").toString(), QStringLiteral("N"));
        m_fx.Close(a);
    }

    void deadWorkstationGivesTheVisitBack()
    {
        m_fx.AddVisit(VisitA, QStringLiteral("SMITH"));
        auto holder = StartStation(QStringLiteral("hold"));
        QVERIFY(holder->waitForReadyRead(60000));
        // HELD, not merely READY: the child must really have the visit before this process tries
        // it, or the refusal expected below would prove nothing.
        QVERIFY(holder->readAllStandardOutput().contains("READY HELD"));

        TMessageRecorder messages;
        TEMRForm *b = m_fx.OpenList();
        QVERIFY(TEMRFixture::GoToVisit(*b, VisitA));
        b->PanelCheckInList->ButtonCheckInClick();
        QCOMPARE(messages.Last().text, InUse());
        QCOMPARE(b->CurrentPanel, b->PanelCheckInList);
        QVERIFY(b->FindNavButton(0)->isChecked());

        // Killing gives the child no chance to cancel or close, so the lock can come back only
        // from the server's side.
        holder->kill();
        QVERIFY(holder->waitForFinished(30000));
        // The server gives a dead client's locks back when it notices the closed connection,
        // which can be a moment after the process has gone.
        QElapsedTimer clock;
        // Bounds the retries: one attempt about every 100 ms, given up after 10 seconds.
        clock.start();
        do {
            // Cleared for each attempt, so that a count of 0 afterwards means this attempt met no
            // refusal, whatever the earlier ones met.
            messages.Clear();
            QVERIFY(TEMRFixture::GoToVisit(*b, VisitA));
            b->PanelCheckInList->ButtonCheckInClick();
            if (messages.Count() == 0)
                break;
            QTest::qWait(100);
        } while (clock.elapsed() < 10000);
        // Also the check after a timeout: if the last attempt was still refused, its message is
        // counted here.
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(b->CurrentPanel, b->PanelCheckIn);
        b->PanelCheckIn->Button2Click();
        m_fx.Close(b);
    }

    // Cancelling a check-in goes back to the list's first row; another workstation holding
    // that row must not turn the way back into an "in use" refusal.
    void cancelledCheckInReturnsPastAnotherStationsHold()
    {
        m_fx.AddVisit(VisitA, QStringLiteral("SMITH"));
        // A visit added without a time comes in at 09:00, so 1000 puts this one second and leaves
        // visit A, held by the other station, as the first row.
        m_fx.AddVisit(VisitB, QStringLiteral("DOE"), {{"TIME_IN", 1000}});
        auto holder = StartStation(QStringLiteral("hold"));
        QVERIFY(holder->waitForReadyRead(60000));
        QVERIFY(holder->readAllStandardOutput().contains("READY HELD"));

        TMessageRecorder messages;
        TEMRForm *form = m_fx.OpenList();
        QVERIFY(TEMRFixture::GoToVisit(*form, VisitB));
        form->PanelCheckInList->ButtonCheckInClick();
        QCOMPARE(form->CurrentPanel, form->PanelCheckIn);
        // Cancel leaves visit B and lands on the first row, which is the held one.
        form->PanelCheckIn->Button2Click();
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(form->CurrentPanel, form->PanelCheckInList);
        QCOMPARE(form->TableVisit->FieldByName(QStringLiteral("VISIT")).AsInteger(), VisitA);
        // Standing on a row is not holding it. The list shows visit A without asking for its lock,
        // so the other station's hold raises no message.
        QVERIFY(!form->TableVisit->IsRecordHeld());
        // The next test must not meet the dead workstation's hold.
        QVERIFY(m_fx.Practice->Engine().StopChild(*holder));
        m_fx.Close(form);
    }

    void oldVisitsAreReadOnly_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDate>("dateOut");
        QTest::addColumn<bool>("locked");
        const QDate out(2007, 6, 15);
        // Calendar days decide, not hours: checked out on the 15th, the visit can still be changed
        // at 23:59 on the 16th and is locked at 00:01 on the 17th.
        QTest::newRow("day after, 23:59") << QDateTime(QDate(2007, 6, 16), QTime(23, 59)) << out
                                          << false;
        QTest::newRow("two days after, 00:01")
            << QDateTime(QDate(2007, 6, 17), QTime(0, 1)) << out << true;
        // Without a check-out date there is nothing to count from, so the visit stays open to
        // changes even years later.
        QTest::newRow("never checked out")
            << QDateTime(QDate(2010, 1, 1), QTime(9, 0)) << QDate() << false;
    }
    void oldVisitsAreReadOnly()
    {
        QFETCH(QDateTime, now);
        QFETCH(QDate, dateOut);
        QFETCH(bool, locked);
        QVariantMap out{{"CHECK_IN", "N"}};
        // An invalid date stands for a visit never checked out; the column is then not passed at
        // all.
        if (dateOut.isValid())
            out.insert("DATE_OUT", dateOut);
        const qint64 recno = m_fx.AddVisit(VisitA, QStringLiteral("SMITH"), out);
        // The clock moves only after the row is stored and before the window opens, so the window
        // meets a visit that has aged.
        m_fx.Now = now;
        TMessageRecorder messages;
        TEMRForm *form = m_fx.NewWindow([&](TEMRForm &f) { f.VisitRecNo = recno; });
        // The check-out day is passed as midnight, so the hour of the check-out plays no part in
        // the result.
        if (dateOut.isValid())
            LockAgedVisit(form, QDateTime(dateOut, QTime(0, 0)));
        QCOMPARE(form->StatusBar1->currentMessage(),
                 locked ? QStringLiteral("Record Locked from modification") : QString());
        QCOMPARE(form->TableVisit->ReadOnly(), locked);
        QCOMPARE(form->TableEMR->ReadOnly(), locked);
        if (locked) {
            // The table itself refuses the edit, so a panel that does not look at the locked state
            // still cannot change the visit.
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, form->TableVisit->Edit());
            // No lock is taken on a read-only visit, on entering a panel or moving on.
            QVERIFY(form->SetPanel(form->PanelVitals));
            QVERIFY(!form->TableVisit->IsRecordHeld());
            QVERIFY(form->SetPanel(form->PanelPlan));
            QVERIFY(!form->TableVisit->IsRecordHeld());
        }
        // The visit's medications, notes, labs, immunizations and signature still go in.
        const QList<std::pair<TTable *, const char *>> writable{
            {form->TableMeds, "PATIENT"},  {form->TableNotesHistory, "PATIENT"},
            {form->PanelDiagStudies->TableLabs, "PATIENT"},  {form->TableImm, "PATIENT"},
            {form->TableArchive, "PATIENT"}};
        // A refused append or post throws and so fails the test; that is why only the medication
        // table is counted afterwards.
        for (const auto &[table, field] : writable) {
            table->Append();
            table->FieldByName(QLatin1String(field)).SetAsString(QStringLiteral("SMITH"));
            table->Post();
        }
        QCOMPARE(m_fx.Count(*m_fx.Form->Medication) > 0, true);
        m_fx.Close(form);
        // Reset does not touch these four tables, so their rows are removed here. The archive row
        // goes with the next Reset.
        for (TTable *table : {m_fx.Form->Medication, m_fx.Form->NotesHistory, m_fx.Form->Labs,
                              m_fx.Form->Immunization})
            m_fx.Clear(*table);
    }

    void accessAuditPairsBeginAndEnd()
    {
        m_fx.AddVisit(VisitA, QStringLiteral("SMITH"));
        m_fx.AddVisit(VisitB, QStringLiteral("DOE"), {{"TIME_IN", 1000}});
        TMessageRecorder messages;
        TEMRForm *form = m_fx.OpenList();
        QVERIFY(form->PatientAccessTrail);
        QVERIFY(TEMRFixture::GoToVisit(*form, VisitA));
        form->ButtonSelectClick(form->PanelCheckInList->ButtonSelect);
        // Choosing the same visit twice is one access: after two clicks there must be a single
        // Begin row and no End.
        form->ButtonSelectClick(form->PanelCheckInList->ButtonSelect);
        QCOMPARE(AuditRows(),
                 QStringList{"Medical Record Accessed - Begin 30000001 02:30 PM"});
        QVERIFY(TEMRFixture::GoToVisit(*form, VisitB));
        form->ButtonSelectClick(form->PanelCheckInList->ButtonSelect);
        m_fx.Close(form);
        // Moving on to visit B ends the access to visit A before B's begins, and closing the
        // window ends B's. Each End carries the visit number of its own Begin, not that of the row
        // then current.
        QCOMPARE(AuditRows(), (QStringList{"Medical Record Accessed - Begin 30000001 02:30 PM",
                                           "Medical Record Accessed - End 30000001 02:30 PM",
                                           "Medical Record Accessed - Begin 30000002 02:30 PM",
                                           "Medical Record Accessed - End 30000002 02:30 PM"}));
    }

    void noAuditWithoutTheTrailOrInPatientMode()
    {
        m_fx.AddVisit(VisitA, QStringLiteral("SMITH"));
        TMessageRecorder messages;
        // The first of two cases without an audit: a window on a patient, opened with the trail
        // not taken away by rights.
        TEMRForm *patientMode = m_fx.NewWindow([](TEMRForm &f) {
            f.SelectedPatient = QStringLiteral("SMITH");
            f.PatientMode = true;
        });
        m_fx.Close(patientMode);
        // The second case: with these rights PatientAccessTrail is false, while 54 still allows
        // the list to be opened.
        m_fx.SetRights({54, 55, 56});
        TEMRForm *form = nullptr;
        // The window is made by hand and not through the fixture, so that PatientAccessTrail can
        // be checked before FormSetup runs.
        CreateLocalisedForm(form);
        form->ReleaseOnClose = false;
        QVERIFY(!form->PatientAccessTrail);
        form->FormSetup();
        QVERIFY(TEMRFixture::GoToVisit(*form, VisitA));
        form->ButtonSelectClick(form->PanelCheckInList->ButtonSelect);
        m_fx.Close(form);
        // Two windows were opened and closed and a visit was selected, yet no row may exist,
        // neither a Begin nor a lone End.
        QCOMPARE(AuditRows(), QStringList());
    }

    void checkInTimes_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("amPm");
        // A time is stored as one number, the hour on the 24-hour clock times 100 plus the
        // minutes: 1345 shows as 01:45 with PM.
        QTest::newRow("1345") << 1345 << "01:45" << "PM";
        QTest::newRow("1200") << 1200 << "12:00" << "PM";
        // Midnight is shown with hour 00, not 12, so the text for 0 is 00:00 AM.
        QTest::newRow("0") << 0 << "00:00" << "AM";
        QTest::newRow("0015") << 15 << "00:15" << "AM";
    }
    void checkInTimes()
    {
        QFETCH(int, stored);
        QFETCH(QString, text);
        QFETCH(QString, amPm);
        const TCheckInTime shown = CheckInTimeOf(stored);
        QCOMPARE(shown.Text, text);
        QCOMPARE(shown.AmPm, amPm);
        // The way back must return the same number; otherwise opening a check-in and pressing OK
        // would change its time.
        QCOMPARE(StoredCheckInTime(text, amPm), stored);
    }

    void timeEdits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("amPm");
        QTest::addColumn<int>("spin"); // 0 none, 1 up, -1 down
        QTest::addColumn<int>("stored");
        QTest::newRow("01:45 PM") << "01:45" << "PM" << 0 << 1345;
        // On input 12 AM is hour 0, so 12:15 AM is stored as 15, the same value as 00:15 AM.
        QTest::newRow("12:15 AM") << "12:15" << "AM" << 0 << 15;
        // A time box left blank holds only the colon of its mask. It is stored as 0 and not
        // refused.
        QTest::newRow("empty") << "  :  " << "AM" << 0 << 0;
        // The step buttons differ at the ends of the day: down stops at 00:00, while up from 23:59
        // goes round to 0.
        QTest::newRow("down from 00:00") << "00:00" << "AM" << -1 << 0;
        QTest::newRow("up from 23:59") << "11:59" << "PM" << 1 << 0;
        // The step counts in minutes of the clock, not in the stored number: 1259 plus one minute
        // is 1300, not 1260.
        QTest::newRow("up from 12:59 PM") << "12:59" << "PM" << 1 << 1300;
    }
    void timeEdits()
    {
        QFETCH(QString, text);
        QFETCH(QString, amPm);
        QFETCH(int, spin);
        QFETCH(int, stored);
        m_fx.AddVisit(VisitA, QStringLiteral("SMITH"));
        TMessageRecorder messages;
        TEMRForm *form = m_fx.OpenList();
        QVERIFY(TEMRFixture::GoToVisit(*form, VisitA));
        form->PanelCheckInList->ButtonCheckInClick();
        QCOMPARE(form->CurrentPanel, form->PanelCheckIn);
        // Confirms the starting value, so the time stored at the end can come only from the text
        // and the step set below.
        QCOMPARE(form->PanelCheckIn->MaskEditTime->text(), QStringLiteral("09:00"));
        form->PanelCheckIn->MaskEditTime->setText(text);
        form->PanelCheckIn->ComboBoxAMPM->setCurrentText(amPm);
        if (spin > 0)
            form->PanelCheckIn->SpinButtonTimeUpClick();
        else if (spin < 0)
            form->PanelCheckIn->SpinButtonTimeDownClick();
        form->PanelCheckIn->ButtonCIOKClick();
        // OK has to take each of these times without a message, including the blank one.
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(form->CurrentPanel, form->PanelCheckInList);
        QCOMPARE(m_fx.Visit(VisitA).value("TIME_IN").toInt(), stored);
        m_fx.Close(form);
    }

    // A New Check In keyed as staff do: a patient with a 30-letter last name moves no box of
    // the panel, and the time's step buttons draw arrows, not the list buttons' icon.
    void newCheckInKeepsItsLayout()
    {
        // The patient table is not cleared by Reset, so this patient stays for the tests that
        // follow.
        m_fx.Add(*m_fx.Form->Patient,
                 {{"CODE", "LONG"}, {"LASTNAME", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD"},
                  {"FIRSTNAME", "JOHN"},
                  {"FULLNAME", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD, JOHN"}, {"CLIENTTYPE", "S"},
                  {"CLIENT", "LONG"}});
        TMessageRecorder messages;
        TEMRForm *form = m_fx.OpenList();
        // The window is shown because mouse clicks are meant for visible widgets and layouts
        // settle their geometry only then.
        form->show();
        QTest::mouseClick(form->PanelCheckInList->ButtonCheckInNew, Qt::LeftButton);
        QCOMPARE(form->CurrentPanel, form->PanelCheckIn);
        TCheckInPanel &panel = *form->PanelCheckIn;
        for (QToolButton *step : {panel.SpinButtonTimeUp, panel.SpinButtonTimeDown}) {
            QVERIFY(step->arrowType() != Qt::NoArrow);
            QVERIFY(step->icon().isNull());
        }
        QCOMPARE(panel.SpinButtonTimeUp->arrowType(), Qt::UpArrow);

        // Takes position and size of the boxes relative to their parent, so moving the whole
        // window would make no difference.
        const auto geometries = [&panel] {
            QList<QRect> boxes;
            for (QWidget *box : std::initializer_list<QWidget *>{
                     panel.DBEditPatient, panel.MaskEditCIDate, panel.MaskEditTime,
                     panel.SpinButtonTimeUp, panel.ComboBoxAMPM, panel.DBEditCIProvider,
                     panel.DBEditCILocation, panel.DBEditAccompanied, panel.DBEditCIVisitType,
                     panel.DBMemoCIComplaint, panel.MemoDiag})
                boxes << box->geometry();
            return boxes;
        };
        // setFocus gives a widget the keyboard only when its window is the active one, so the
        // window is activated before typing.
        QApplication::setActiveWindow(form);
        panel.DBEditPatient->setFocus();
        QTest::keyClicks(panel.DBEditPatient, QStringLiteral("smith"));
        // Lets waiting layout requests run before measuring; without this a shift caused by the
        // name label could come too late to be seen.
        QApplication::processEvents();
        const QList<QRect> shortName = geometries();
        // With the old code selected, typing replaces it; otherwise the letters would be added to
        // smith.
        panel.DBEditPatient->selectAll();
        QTest::keyClicks(panel.DBEditPatient, QStringLiteral("long"));
        QApplication::processEvents();
        // The full name must be on the label before the boxes are compared, or equal positions
        // would prove nothing. It also shows that a code typed in lower case finds the patient.
        QCOMPARE(panel.LabelCIPatientName->text(),
                 QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZABCD, JOHN"));
        QCOMPARE(geometries(), shortName);
        QTest::mouseClick(panel.Button2, Qt::LeftButton);
        QCOMPARE(messages.Count(), 0);
        m_fx.Close(form);
    }

    void checkInRefusesUnknownCodes_data()
    {
        QTest::addColumn<QString>("patient");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("message");
        QTest::newRow("patient") << "NOBODY" << "DR1" << "Invalid patient selected.";
        QTest::newRow("provider") << "SMITH" << "NOBODY" << "Invalid provider.";
    }
    void checkInRefusesUnknownCodes()
    {
        QFETCH(QString, patient);
        QFETCH(QString, provider);
        QFETCH(QString, message);
        TMessageRecorder messages;
        TEMRForm *form = m_fx.OpenList();
        form->PanelCheckInList->ButtonCheckInNewClick();
        QCOMPARE(form->CurrentPanel, form->PanelCheckIn);
        // The codes go straight into the row, past the input boxes, so only the check made by OK
        // stands between them and the table.
        form->TableVisit->FieldByName(QStringLiteral("PATIENT")).SetAsString(patient);
        form->TableVisit->FieldByName(QStringLiteral("EMPLOYEE")).SetAsString(provider);
        form->PanelCheckIn->ButtonCIOKClick();
        QCOMPARE(messages.Last().text, message);
        QCOMPARE(form->CurrentPanel, form->PanelCheckIn);
        // The refused row stays an unposted insert, so the user can correct the code and press OK
        // again while the table has no row yet.
        QCOMPARE(form->TableVisit->State(), TDataSetState::Insert);
        QCOMPARE(m_fx.Count(*m_fx.Form->Visit), 0);
        // Cancel drops the pending insert, so that closing the window does not meet a row still
        // being entered.
        form->PanelCheckIn->Button2Click();
        m_fx.Close(form);
    }

    void mistypedCheckInDateIsReportedNotFatal()
    {
        TMessageRecorder messages;
        TEMRForm *form = m_fx.OpenList();
        form->PanelCheckInList->ButtonCheckInNewClick();
        QCOMPARE(form->CurrentPanel, form->PanelCheckIn);
        auto *date = form->findChild<QLineEdit *>(QStringLiteral("MaskEditCIDate"));
        QVERIFY(date);
        // The text has the shape of a date, but there is no month 13 and no day 45, so the failure
        // comes from converting it and not from an empty box.
        date->setText(QStringLiteral("13/45/2007"));
        // Each of these buttons starts from the date in the box. Each must report the bad date
        // once and leave the text for the user to correct.
        for (const char *button : {"SpeedButtonCIDate", "SpinButtonDateUp", "SpinButtonDateDown"}) {
            auto *click = form->PanelCheckIn->findChild<QToolButton *>(QLatin1String(button));
            QVERIFY2(click, button);
            // Counting from here shows that this very click gave one message, whatever the earlier
            // buttons added.
            const int before = messages.Count();
            click->click();
            QCOMPARE(messages.Count(), before + 1);
            QCOMPARE(messages.Last().type, mtError);
            QCOMPARE(date->text(), QStringLiteral("13/45/2007"));
        }
        form->PanelCheckIn->Button2Click();
        m_fx.Close(form);
    }

    // A date typed into New Check In's date box as staff type it: digits alone fill it as
    // every date box; a date that is none is refused with the window kept open on the
    // check-in and no visit row stored, nor after Cancel.
    void typedCheckInDate_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("refusal");
        // The box supplies the slashes itself, so eight digits give the whole date.
        QTest::newRow("digits") << "06142026" << "06/14/2026" << "";
        // A slash typed after one digit closes the month: 6/ becomes 06/, and the rest falls into
        // its place.
        QTest::newRow("slashes") << "6/14/2026" << "06/14/2026" << "";
        // The box accepts any digits, so this becomes 13/45/2026 and is refused only when it is
        // read as a date.
        QTest::newRow("no such date") << "13452026" << ""
                                      << "'13/45/2026' is not a valid date";
    }
    void typedCheckInDate()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(QString, refusal);
        TMessageRecorder messages;
        TEMRForm *form = m_fx.OpenList();
        QTest::mouseClick(form->PanelCheckInList->ButtonCheckInNew, Qt::LeftButton);
        QCOMPARE(form->CurrentPanel, form->PanelCheckIn);
        QApplication::setActiveWindow(form);
        form->PanelCheckIn->DBEditPatient->setFocus();
        QTest::keyClicks(form->PanelCheckIn->DBEditPatient, QStringLiteral("smith"));
        QTest::mouseClick(form->PanelCheckIn->DBEditCIProvider, Qt::LeftButton);
        QTest::keyClicks(form->PanelCheckIn->DBEditCIProvider, QStringLiteral("DR1"));
        auto *date = form->PanelCheckIn->findChild<QLineEdit *>(QStringLiteral("MaskEditCIDate"));
        QVERIFY(date);
        date->setFocus();
        date->selectAll();
        // The box starts out filled, so it is emptied first. The cursor then goes to the front,
        // because text typed into a masked box is placed from the cursor on.
        QTest::keyClick(date, Qt::Key_Delete);
        date->setCursorPosition(0);
        QTest::keyClicks(date, typed);
        // Unlike a call to the handler, a mouse click can also take the focus out of the date box.
        // Leaving the box and pressing OK together must still give only one message.
        QTest::mouseClick(form->PanelCheckIn->ButtonCIOK, Qt::LeftButton);
        if (refusal.isEmpty()) {
            QVERIFY2(messages.Count() == 0, qPrintable(messages.Last().text));
            QCOMPARE(form->CurrentPanel, form->PanelCheckInList);
            // Closed first, so the row read next is what stays in the table after the window has
            // gone. As the first new check-in it has the number of VisitA.
            m_fx.Close(form);
            QCOMPARE(m_fx.Visit(VisitA).value("PATIENT").toString(), QStringLiteral("SMITH"));
            QCOMPARE(m_fx.Visit(VisitA).value("DATE_IN").toString(), stored);
            return;
        }
        // The recorder is the OK on the message: the handler goes on after it.
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, refusal);
        QCOMPARE(messages.Last().type, mtError);
        QVERIFY(form->isVisible());
        QCOMPARE(form->CurrentPanel, form->PanelCheckIn);
        // The keyboard is back in the refused box, so the user can correct the date at once.
        QCOMPARE(form->focusWidget(), date);
        QCOMPARE(m_fx.Count(*m_fx.Form->Visit), 0);
        QTest::mouseClick(form->PanelCheckIn->Button2, Qt::LeftButton);
        QCOMPARE(form->CurrentPanel, form->PanelCheckInList);
        // Counted again after Cancel: leaving must not store the refused row on the way out.
        QCOMPARE(m_fx.Count(*m_fx.Form->Visit), 0);
        m_fx.Close(form);
    }

    void checkOut_data()
    {
        QTest::addColumn<bool>("signedVisit");
        QTest::addColumn<QString>("billing");
        QTest::addColumn<QString>("checkIn");
        QTest::addColumn<QString>("billingAfter");
        // Answered No, the check-out is broken off: the visit stays checked in and its billing
        // status stays empty.
        QTest::newRow("unsigned, answered No") << false << "" << "Y" << "";
        // Check-out gives an empty billing status the value L, but leaves one already set, as in
        // the next row, alone.
        QTest::newRow("signed, not billed") << true << "" << "N" << "L";
        QTest::newRow("signed, billed") << true << "B" << "N" << "B";
    }
    void checkOut()
    {
        QFETCH(bool, signedVisit);
        QFETCH(QString, billing);
        QFETCH(QString, checkIn);
        QFETCH(QString, billingAfter);
        m_fx.AddVisit(VisitA, QStringLiteral("SMITH"), {{"BILL_STAT", billing}});
        if (signedVisit)
            Sign(VisitA);
        TMessageRecorder messages;
        // The answer is set before the click, because the question comes up inside the button's
        // handler.
        messages.Answer(mrNo);
        TEMRForm *form = m_fx.OpenList();
        QVERIFY(TEMRFixture::GoToVisit(*form, VisitA));
        form->PanelCheckInList->ButtonCheckOutClick();
        if (!signedVisit) {
            QCOMPARE(messages.Last().text,
                     QStringLiteral("The patient record has not been signed.  Do you wish to "
                                    "sign it now?"));
        } else {
            QCOMPARE(messages.Count(), 0);
            // The only visit is now checked out, so the list is empty.
            QCOMPARE(form->PanelCheckInList->DBGridCIList->rowCount(), 0);
        }
        const QVariantMap row = m_fx.Visit(VisitA);
        QCOMPARE(row.value("CHECK_IN").toString(), checkIn);
        QCOMPARE(row.value("BILL_STAT").toString(), billingAfter);
        if (signedVisit) {
            // Date and time of the check-out come from the fixture's clock, 14:30 on 15 June 2007.
            QCOMPARE(row.value("DATE_OUT").toString(), QStringLiteral("06/15/2007"));
            QCOMPARE(row.value("TIME_OUT").toInt(), 1430);
        }
        m_fx.Close(form);
    }

    // The list holds the visits still checked in, whatever their day, each with its status;
    // checked-out visits of earlier years stay out of it.
    void listHoldsTheOpenVisitsWithTheirStatus()
    {
        // The years give the visits the numbers 30002014 to 30002016, clear of VisitA and VisitB.
        for (int year = 2004; year <= 2006; ++year)
            m_fx.AddVisit(30000010 + year, QStringLiteral("DOE"),
                          {{"CHECK_IN", "N"}, {"DATE_IN", QDate(year, 3, 1)},
                           {"DATE_OUT", QDate(year, 3, 1)}, {"TIME_OUT", 930},
                           {"BILL_STAT", "L"}});
        m_fx.AddVisit(VisitA, QStringLiteral("SMITH"), {{"STATUS", "IMM"}, {"TIME_IN", 1015}});
        // Checked in the day before and never checked out, so it still belongs on today's list.
        m_fx.AddVisit(VisitB, QStringLiteral("DOE"),
                      {{"STATUS", "EKG"}, {"DATE_IN", QDate(2007, 6, 14)}, {"TIME_IN", 1600}});
        TMessageRecorder messages;
        TEMRForm *form = m_fx.OpenList();
        // Joins columns 0, 1 and 5, which hold the time in, the patient's name and the status.
        QStringList shown;
        for (int row = 0; row < form->PanelCheckInList->DBGridCIList->rowCount(); ++row)
            shown << form->PanelCheckInList->DBGridCIList->item(row, 0)->text() + u'|'
                         + form->PanelCheckInList->DBGridCIList->item(row, 1)->text() + u'|'
                         + form->PanelCheckInList->DBGridCIList->item(row, 5)->text();
        // The order follows date and time in, not the visit number: 14 June comes before 15 June
        // although its visit was added later. The stored 1600 is shown as 04:00pm and 1015 as
        // 10:15am.
        QCOMPARE(shown, (QStringList{"06/14/2007 - 04:00pm|DOE, JANE|EKG",
                                     "06/15/2007 - 10:15am|SMITH, JOHN Q|IMM"}));
        QCOMPARE(messages.Count(), 0);
        m_fx.Close(form);
    }

    // Patient and provider typed into New Check In as staff type them.
    static void TypeCheckIn(TEMRForm *form, const QString &patient)
    {
        QTest::mouseClick(form->PanelCheckInList->ButtonCheckInNew, Qt::LeftButton);
        // A check that fails here ends only this helper. The calling test is marked as failed but
        // goes on with its next line.
        QCOMPARE(form->CurrentPanel, form->PanelCheckIn);
        QApplication::setActiveWindow(form);
        form->PanelCheckIn->DBEditPatient->setFocus();
        QTest::keyClicks(form->PanelCheckIn->DBEditPatient, patient);
        // The click moves the focus out of the patient box, as staff would, before the provider is
        // typed.
        QTest::mouseClick(form->PanelCheckIn->DBEditCIProvider, Qt::LeftButton);
        QTest::keyClicks(form->PanelCheckIn->DBEditCIProvider, QStringLiteral("DR1"));
    }

    // A New Check In filled in and then left any way but its OK stores no row and takes no
    // number: the next two check-ins confirmed take the block's first two, in turn.
    void abandonedCheckInLeavesNoRow_data()
    {
        QTest::addColumn<QString>("leaveBy");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("check-in list button") << "list";
        QTest::newRow("window closed") << "close";
    }
    void abandonedCheckInLeavesNoRow()
    {
        QFETCH(QString, leaveBy);
        TMessageRecorder messages;
        TEMRForm *form = m_fx.OpenList();
        TypeCheckIn(form, QStringLiteral("SMITH"));
        if (leaveBy == u"cancel") {
            QTest::mouseClick(form->PanelCheckIn->Button2, Qt::LeftButton);
        } else if (leaveBy == u"list") {
            QTest::mouseClick(form->FindNavButton(0), Qt::LeftButton);
        } else {
            // Closing takes the window away, so the count is read from the table at once and a new
            // window is opened for the rest of the test.
            m_fx.Close(form);
            QCOMPARE(m_fx.Count(*m_fx.Form->Visit), 0);
            form = m_fx.OpenList();
        }
        QCOMPARE(form->CurrentPanel, form->PanelCheckInList);
        // Whichever way was taken, neither the list nor the table may know of the abandoned
        // check-in.
        QCOMPARE(form->PanelCheckInList->DBGridCIList->rowCount(), 0);
        QCOMPARE(m_fx.Count(*m_fx.Form->Visit), 0);
        // Two complete check-ins follow, to see which numbers they are given.
        for (const QString &patient : {QStringLiteral("SMITH"), QStringLiteral("DOE")}) {
            TypeCheckIn(form, patient);
            QTest::mouseClick(form->PanelCheckIn->ButtonCIOK, Qt::LeftButton);
            QCOMPARE(form->CurrentPanel, form->PanelCheckInList);
        }
        QVERIFY2(messages.Count() == 0, qPrintable(messages.Last().text));
        QCOMPARE(form->PanelCheckInList->DBGridCIList->rowCount(), 2);
        m_fx.Close(form);
        QCOMPARE(m_fx.Count(*m_fx.Form->Visit), 2);
        // If the abandoned check-in had used up a number, SMITH would be under VisitB and VisitA
        // would be missing.
        QCOMPARE(m_fx.Visit(VisitA).value("PATIENT").toString(), QStringLiteral("SMITH"));
        QCOMPARE(m_fx.Visit(VisitB).value("PATIENT").toString(), QStringLiteral("DOE"));
        QCOMPARE(m_fx.Visit(VisitB).value("EMPLOYEE").toString(), QStringLiteral("DR1"));
    }

    // A check-in typed into the detail and confirmed with OK is said on the status line.
    void checkInIsConfirmedOnTheStatusLine()
    {
        TMessageRecorder messages;
        TEMRForm *form = m_fx.OpenList();
        QTest::mouseClick(form->PanelCheckInList->ButtonCheckInNew, Qt::LeftButton);
        QCOMPARE(form->CurrentPanel, form->PanelCheckIn);
        QApplication::setActiveWindow(form);
        form->PanelCheckIn->DBEditPatient->setFocus();
        // Typed in lower case; the status line and the stored row must still show the patient as
        // the practice has it.
        QTest::keyClicks(form->PanelCheckIn->DBEditPatient, QStringLiteral("smith"));
        QTest::mouseClick(form->PanelCheckIn->DBEditCIProvider, Qt::LeftButton);
        QTest::keyClicks(form->PanelCheckIn->DBEditCIProvider, QStringLiteral("DR1"));
        QTest::mouseClick(form->PanelCheckIn->ButtonCIOK, Qt::LeftButton);
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(form->CurrentPanel, form->PanelCheckInList);
        // The line gives the patient's full name, not the code that was typed, and it is still
        // there after the switch back to the list.
        QCOMPARE(form->StatusBar1->currentMessage(),
                 QStringLiteral("SMITH, JOHN Q is checked in."));
        QCOMPARE(form->PanelCheckInList->DBGridCIList->rowCount(), 1);
        m_fx.Close(form);
        // Read after the window is closed, so this is the stored row and not one still being
        // edited.
        QCOMPARE(m_fx.Visit(VisitA).value("PATIENT").toString(), QStringLiteral("SMITH"));
        QCOMPARE(m_fx.Visit(VisitA).value("CHECK_IN").toString(), QStringLiteral("Y"));
    }

    // The status line speaks of one patient: opening that patient's visit keeps it, opening
    // another patient's clears it.
    void statusLineClearsForAnotherPatient()
    {
        // At 08:00 this visit comes in before the new check-in, which is one reason why rows are
        // looked up by name below and not by position.
        m_fx.AddVisit(VisitB, QStringLiteral("DOE"), {{"TIME_IN", 800}});
        TMessageRecorder messages;
        TEMRForm *form = m_fx.OpenList();
        TypeCheckIn(form, QStringLiteral("SMITH"));
        QTest::mouseClick(form->PanelCheckIn->ButtonCIOK, Qt::LeftButton);
        const QString checkedIn = QStringLiteral("SMITH, JOHN Q is checked in.");
        QCOMPARE(form->StatusBar1->currentMessage(), checkedIn);

        QTableWidget *grid = form->PanelCheckInList->DBGridCIList;
        // Opens a visit as staff do, with a click on its row and then on the panel's button. Table
        // cells are not widgets of their own, so the click goes to the viewport at the middle of
        // the cell. A name that is not on the list fails the test.
        const auto open = [form, grid](const QString &name) {
            for (int row = 0; row < grid->rowCount(); ++row)
                if (grid->item(row, 1)->text() == name) {
                    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                      grid->visualItemRect(grid->item(row, 1)).center());
                    QTest::mouseClick(form->PanelCheckInList->ButtonCILOK, Qt::LeftButton);
                    // Leaves only the lambda. It has to go before the loop looks further, because
                    // the button may have redrawn the grid.
                    return;
                }
            QFAIL(qPrintable(name + QStringLiteral(" is not on the list")));
        };
        open(QStringLiteral("SMITH, JOHN Q"));
        // The title shows that the visit was really opened, so the unchanged status line is not
        // simply the result of a click that did nothing.
        QVERIFY(form->windowTitle().startsWith(QStringLiteral("SMITH, JOHN Q")));
        QCOMPARE(form->StatusBar1->currentMessage(), checkedIn);

        // Back to the list first, where the second patient can be chosen.
        QTest::mouseClick(form->FindNavButton(0), Qt::LeftButton);
        QCOMPARE(form->CurrentPanel, form->PanelCheckInList);
        open(QStringLiteral("DOE, JANE"));
        QVERIFY(form->windowTitle().startsWith(QStringLiteral("DOE, JANE")));
        QCOMPARE(form->StatusBar1->currentMessage(), QString());
        QVERIFY2(messages.Count() == 0, qPrintable(messages.Last().text));
        m_fx.Close(form);
    }

    // Nobody checked in: a key typed in the list says so once. The Enter that closes the
    // message (pressed in the message, released over the list) and the Enter that chose the
    // window from the menu select nothing, so the keyboard is never caught in the message.
    void emptyListSaysSoOnceAtTheKeyboard()
    {
        TMessageRecorder messages;
        TEMRForm *form = m_fx.OpenList();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QApplication::setActiveWindow(form);
        QTableWidget *grid = form->PanelCheckInList->DBGridCIList;
        QCOMPARE(grid->rowCount(), 0);
        // The grid has the focus from the start, so stray key releases reach it; that is the
        // situation this test is about.
        QCOMPARE(QApplication::focusWidget(), grid);
        // Only a release is sent, because the press belonged to the menu. A release without its
        // press must not count as a choice.
        QTest::keyRelease(grid, Qt::Key_Return); // the menu's Enter
        QCOMPARE(messages.Count(), 0);
        // A whole keystroke, press and release together, which must give one message and not two.
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text,
                 QStringLiteral("No patients are currently checked in.  Select 'New Record.'"));
        // Each release stands for the Enter that closed a message. If a release raised the message
        // again, closing that one would raise the next, and so on without end.
        for (int closed = 0; closed < 3; ++closed)
            QTest::keyRelease(grid, Qt::Key_Return);
        QCOMPARE(messages.Count(), 1);
        m_fx.Close(form);
    }

    // Check Out pressed twice on today's visit: the first checks it out, redraws the list
    // and says so; the second acts on the row then shown selected, and on no other visit.
    void checkOutTwiceActsOnTheHighlightedRow()
    {
        // A list longer than the grid shows: today's visit is at its end, the first row out
        // of sight.
        const qint64 closed = 30000003;
        // The oldest visit still checked in, from January 2006, so it is the first row of the
        // list.
        m_fx.AddVisit(VisitA, QStringLiteral("DOE"),
                      {{"DATE_IN", QDate(2006, 1, 10)}, {"EMPLOYEE", "jones"}});
        // Adds 2 January to 10 February 2007, which puts forty rows between visit A in 2006 and
        // visit B in June 2007.
        for (int day = 1; day <= 40; ++day)
            m_fx.AddVisit(30000100 + day, QStringLiteral("DOE"),
                          {{"DATE_IN", QDate(2007, 1, 1).addDays(day)}});
        // Older than visit A but checked out, so it may not be on the list. Acting on the first
        // visit of the table, instead of the first on the list, would hit this one.
        m_fx.AddVisit(closed, QStringLiteral("DOE"),
                      {{"CHECK_IN", "N"}, {"DATE_IN", QDate(2006, 1, 3)},
                       {"DATE_OUT", QDate(2006, 1, 3)}, {"TIME_OUT", 1000}, {"BILL_STAT", "L"}});
        m_fx.AddVisit(VisitB, QStringLiteral("SMITH"), {{"TIME_IN", 1100}});
        Sign(VisitB);
        // Whole rows are kept, so the comparison at the end notices a change in any column and not
        // only in CHECK_IN.
        const QVariantMap otherBefore = m_fx.Visit(VisitA);
        const QVariantMap closedBefore = m_fx.Visit(closed);
        TMessageRecorder messages;
        TEMRForm *form = m_fx.OpenList();
        QTableWidget *grid = form->PanelCheckInList->DBGridCIList;
        // Visit A, the forty in between and visit B make 42; the closed visit is not among them.
        QCOMPARE(grid->rowCount(), 42);
        QTableWidgetItem *today = grid->item(41, 1);
        QCOMPARE(today->text(), QStringLiteral("SMITH, JOHN Q"));
        grid->scrollToBottom();
        // A real click on the last row, so the selection and the visit table move together as they
        // do for a user.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualItemRect(today).center());
        QVERIFY(form->windowTitle().startsWith(QStringLiteral("SMITH, JOHN Q")));
        // The visit is worked on and the list shown again.
        form->FindNavButton(3)->click();
        QCOMPARE(form->CurrentPanel, form->PanelVitals);
        grid->scrollToTop(); // where a list read afresh would stand
        form->FindNavButton(0)->click();
        QCOMPARE(form->CurrentPanel, form->PanelCheckInList);

        // The selected row's visit, when the row is in sight.
        const auto highlighted = [form, grid]() -> qint64 {
            // Answers -1 unless exactly one row is selected and lies wholly inside the visible
            // part of the grid. No visit has that number, so a selection out of sight fails the
            // comparison.
            const QModelIndexList rows = grid->selectionModel()->selectedRows();
            if (rows.size() != 1
                || !grid->viewport()->rect().contains(grid->visualRect(rows.first())))
                return -1;
            // Asking the list for a row's visit moves the visit table. The record number is kept
            // and gone back to, so that looking does not change which visit the next click acts
            // on.
            const qint64 recno = form->TableVisit->RecNo();
            form->PanelCheckInList->DBGridCIListSelect(rows.first().row());
            const qint64 visit = form->TableVisit->FieldByName(QStringLiteral("VISIT")).AsInteger();
            GotoRecordNumber(*form->TableVisit, recno);
            return visit;
        };
        // Back on the list, the visit worked on is the row shown selected, in sight.
        QCOMPARE(highlighted(), VisitB);
        QTest::mouseClick(form->PanelCheckInList->ButtonCheckOut, Qt::LeftButton);
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(m_fx.Visit(VisitB).value("CHECK_IN").toString(), QStringLiteral("N"));
        // One row fewer: the list was read again after the check-out.
        QCOMPARE(grid->rowCount(), 41);
        // Visit B's row is gone and the first row is selected and in sight. The next line checks
        // that the visit table stands on the same visit, so screen and data agree.
        QCOMPARE(highlighted(), VisitA);
        QCOMPARE(form->TableVisit->FieldByName(QStringLiteral("VISIT")).AsInteger(), VisitA);
        QCOMPARE(form->StatusBar1->currentMessage(),
                 QStringLiteral("SMITH, JOHN Q is checked out."));
        // Taken after the first check-out, to show that the second press does not write visit B
        // again.
        const QVariantMap checkedOut = m_fx.Visit(VisitB);

        // Visit A is unsigned, so the second press leads to a question, and its answer has to be
        // ready.
        messages.Answer(mrNo);
        QTest::mouseClick(form->PanelCheckInList->ButtonCheckOut, Qt::LeftButton);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text,
                 QStringLiteral("The patient record has not been signed.  Do you wish to "
                                "sign it now?"));
        // The question was about the highlighted row, and answered No it changed nothing.
        QCOMPARE(form->TableVisit->FieldByName(QStringLiteral("VISIT")).AsInteger(), VisitA);
        QVERIFY(form->windowTitle().startsWith(QStringLiteral("DOE, JANE")));
        QCOMPARE(highlighted(), VisitA);
        // All three rows are compared: the one asked about, the closed one and the one already
        // checked out.
        QCOMPARE(m_fx.Visit(VisitA), otherBefore);
        QCOMPARE(m_fx.Visit(closed), closedBefore);
        QCOMPARE(m_fx.Visit(VisitB), checkedOut);
        // The one archive row is the signature made at the start of the test; answering No signs
        // nothing.
        QCOMPARE(m_fx.Count(*m_fx.Form->Archive), 1);
        m_fx.Close(form);
    }

    void listFiltersByLocationAndProvider()
    {
        m_fx.AddVisit(VisitA, QStringLiteral("SMITH"), {{"LOCATION", "NORTH"}});
        m_fx.AddVisit(VisitB, QStringLiteral("DOE"), {{"LOCATION", ""}, {"EMPLOYEE", "jones"}});
        m_fx.AddVisit(30000003, QStringLiteral("DOE"), {{"LOCATION", "SOUTH"}});
        CurrentLocation = QStringLiteral("NORTH");
        TMessageRecorder messages;
        TEMRForm *form = m_fx.OpenList();
        // NORTH shows the visit at NORTH and also the one without a location, but not the one at
        // SOUTH.
        QCOMPARE(form->PanelCheckInList->DBGridCIList->rowCount(), 2);
        QCOMPARE(form->PanelCheckInList->DBGridCIList->item(0, 1)->text(), QStringLiteral("SMITH, JOHN Q"));
        QCOMPARE(form->PanelCheckInList->DBGridCIList->item(0, 0)->text(), QStringLiteral("06/15/2007 - 09:00am"));
        QCOMPARE(form->PanelCheckInList->DBGridCIList->item(1, 2)->text(), QStringLiteral("Jones, Al"));
        // Typed in capitals while the row holds jones, so the provider filter does not depend on
        // case. The filter is applied when the box is left, hence the call to its exit handler.
        form->PanelCheckInList->EditProviderFilter->setText(QStringLiteral("JONES"));
        form->PanelCheckInList->EditProviderFilterExit();
        QCOMPARE(form->PanelCheckInList->DBGridCIList->rowCount(), 1);
        QCOMPARE(form->PanelCheckInList->DBGridCIList->item(0, 1)->text(), QStringLiteral("DOE, JANE"));
        form->PanelCheckInList->EditProviderFilter->clear();
        form->PanelCheckInList->EditProviderFilterExit();
        m_fx.Close(form);
    }

    // A location or a patient name is data, never part of a filter text or a format.
    void locationAndNameAreTakenAsWritten()
    {
        // Two traps in one value: an apostrophe ends a quoted text inside a filter expression, and
        // %1 is a placeholder for QString::arg.
        m_fx.AddVisit(VisitA, QStringLiteral("SMITH"), {{"LOCATION", "O'HARE %1"}});
        // The same beginning without the %1. It must stay off the list, so the location is
        // compared as a whole.
        m_fx.AddVisit(VisitB, QStringLiteral("DOE"), {{"LOCATION", "O'HARE"}});
        CurrentLocation = QStringLiteral("O'HARE %1");
        TMessageRecorder messages;
        TEMRForm *form = m_fx.OpenList();
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(form->PanelCheckInList->DBGridCIList->rowCount(), 1);
        QCOMPARE(form->PanelCheckInList->DBGridCIList->item(0, 1)->text(), QStringLiteral("SMITH, JOHN Q"));
        m_fx.Close(form);
        // The name has placeholders of its own, which must come out unchanged. Without a birth
        // date the caption keeps its form, with an empty date and an age of zeros.
        QCOMPARE(PatientCaption(QStringLiteral("O'NEIL, %1 %2"), QDate(), TPatientAge(),
                                QDate(2007, 6, 15), true),
                 QStringLiteral("O'NEIL, %1 %2   (Birthdate:  - 0 Years, 0 Months, 0 Days)"));
    }

    void checkInAndOutNeedTheirRights_data()
    {
        QTest::addColumn<QList<int>>("rights");
        QTest::addColumn<QString>("button");
        // Each row leaves out the one right its button needs: 56 for check-out and 55 for both
        // ways into the check-in. 54 is always given, as the list itself does not open without it.
        QTest::newRow("check out without 56") << QList<int>{54, 55} << "ButtonCheckOut";
        QTest::newRow("new check in without 55") << QList<int>{54, 56} << "ButtonCheckInNew";
        QTest::newRow("detail without 55") << QList<int>{54, 56} << "ButtonCheckIn";
    }
    void checkInAndOutNeedTheirRights()
    {
        QFETCH(QList<int>, rights);
        QFETCH(QString, button);
        m_fx.AddVisit(VisitA, QStringLiteral("SMITH"));
        // Signed, so that the missing right is the only thing that can stop the check-out.
        Sign(VisitA);
        m_fx.SetRights(rights);
        TMessageRecorder messages;
        TEMRForm *form = m_fx.OpenList();
        QVERIFY(TEMRFixture::GoToVisit(*form, VisitA));
        form->findChild<QPushButton *>(button)->click();
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text,
                 QStringLiteral("Password clearance does not allow access to this feature."));
        QCOMPARE(form->CurrentPanel, form->PanelCheckInList);
        QCOMPARE(m_fx.Visit(VisitA).value("CHECK_IN").toString(), QStringLiteral("Y"));
        // A refused New Check In must not leave an empty row behind, so the one visit is still
        // alone.
        QCOMPARE(m_fx.Count(*m_fx.Form->Visit), 1);
        m_fx.Close(form);
    }

    void navigationBar_data()
    {
        QTest::addColumn<bool>("vision");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QStringList>("captions");
        const QStringList defaults{"&Check In List",  "Medical Histor&y", "&Allergies",
                                   "&Immuni&zations", "Pro&blem List",    "&Medication List",
                                   "Pas&t Visits",    "&Reminders",       "&Notes",
                                   "Gro&wth Charts",  "D&iagnostics",     "Current &Visit"};
        // A vision practice has the same bar except for the buttons at index 2 and 3, so the
        // expected list is a changed copy.
        QStringList vision = defaults;
        vision[2] = QStringLiteral("Ocular &Problems");
        vision[3] = QStringLiteral("Vision RX");
        QTest::newRow("default") << false << false << defaults;
        QTest::newRow("vision practice") << true << false << vision;
        // Stored rows replace the default bar completely. Two of them share tag 7, which the
        // checks on enabling and finding below make use of.
        QTest::newRow("stored rows")
            << false << true << QStringList{"&Check In List", "Probs", "More Probs"};
    }
    void navigationBar()
    {
        QFETCH(bool, vision);
        QFETCH(bool, stored);
        QFETCH(QStringList, captions);
        // Set before the window is made, because the bar is built for the kind of practice found
        // then.
        VisionPractice = vision;
        if (stored) {
            // Becomes BUTTON_ORDER 0, 1 and 2, the order in which the captions must appear.
            int position = 0;
            for (const auto &[caption, tag] :
                 QList<std::pair<QString, int>>{{"&Check In List", 0}, {"Probs", 7},
                                                {"More Probs", 7}})
                m_fx.Add(*m_fx.Form->EMRButton, {{"EMPLOYEE", "ANN"},
                                                 {"BUTTON_ORDER", position++},
                                                 {"FORM_TAG", tag},
                                                 {"CAPTION", caption}});
        }
        TMessageRecorder messages;
        TEMRForm *form = m_fx.NewWindow();
        QCOMPARE(NavCaptions(*form), captions);
        if (vision)
            QCOMPARE(ComponentTag(form->NavButtons[3]), 26);
        if (stored) {
            // When two buttons share a tag, the last one is meant: only NavButtons[2] is disabled,
            // and FindNavButton returns that same button.
            form->EnableNavButton(7, false);
            QVERIFY(form->NavButtons[1]->isEnabled());
            QVERIFY(!form->NavButtons[2]->isEnabled());
            QCOMPARE(form->FindNavButton(7), form->NavButtons[2]);
        }
        m_fx.Close(form);
    }

    void pastVisitsFromTheListThenRefusedList()
    {
        m_fx.AddVisit(VisitA, QStringLiteral("SMITH"));
        TMessageRecorder messages;
        TEMRForm *form = m_fx.OpenList();
        QVERIFY(TEMRFixture::GoToVisit(*form, VisitA));
        // Goes from the list straight to the past visits, without opening the visit first.
        form->FindNavButton(9)->click();
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(form->CurrentPanel, form->PanelPastVisits);
        QVERIFY(form->FindNavButton(9)->isChecked());

        // The rights change while the window is open and apply to the next click. Without 54 the
        // list is refused although this window had shown it before.
        m_fx.SetRights({55, 56});
        messages.Clear();
        form->FindNavButton(0)->click();
        QCOMPARE(messages.Last().text,
                 QStringLiteral("Password clearance does not allow access to this feature."));
        m_fx.Close(form);
    }

    void captionOfTheSelectedPatient_data()
    {
        QTest::addColumn<QString>("patient");
        QTest::addColumn<QString>("caption");
        // The age is counted to the visit, not to today. From 5 March 2005 to 15 June 2007 it is 2
        // years, 3 months and 10 days; counted to the 20th it would be 15 days.
        QTest::newRow("with birth date")
            << "SMITH"
            << "SMITH, JOHN Q   (Birthdate: 03/05/2005 - 2 Years, 3 Months, 10 Days, "
               "Visit Date: 06/15/2007)";
        // Without a birth date the place stays empty and the age is all zeros, but the visit date
        // is still given.
        QTest::newRow("without birth date")
            << "DOE" << "DOE, JANE   (Birthdate:  - 0 Years, 0 Months, 0 Days, "
                        "Visit Date: 06/15/2007)";
    }
    void captionOfTheSelectedPatient()
    {
        QFETCH(QString, patient);
        QFETCH(QString, caption);
        // Five days after the visit, so that an age counted to the wrong day shows in the caption.
        m_fx.Now = QDateTime(QDate(2007, 6, 20), QTime(10, 0));
        m_fx.AddVisit(VisitA, patient, {{"DATE_IN", QDate(2007, 6, 15)}});
        TMessageRecorder messages;
        TEMRForm *form = m_fx.OpenList();
        QVERIFY(TEMRFixture::GoToVisit(*form, VisitA));
        form->ButtonSelectClick(form->PanelCheckInList->ButtonSelect);
        QCOMPARE(form->windowTitle(), caption);
        m_fx.Close(form);
    }

    void worksWithoutTheReferenceTables()
    {
        // Done before the window opens, so the window has to be set up with the table already
        // gone.
        DropGrowthTable(*m_fx.Form->Database());
        TMessageRecorder messages;
        TEMRForm *form = m_fx.OpenList();
        // The window opens all the same and leaves these two tables closed.
        QVERIFY(!form->TableChart->Active());
        QVERIFY(!form->PanelGuidance->TableGuide->Active());
        // The drug check is made all the same; without its tables it finds nothing.
        auto *drugs = qobject_cast<TDrugForm *>(form->DrugCheckForm);
        QVERIFY(drugs);
        QVERIFY(!drugs->CheckInteractions());
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(form->CurrentPanel, form->PanelCheckInList);
        // From here a whole visit is carried through, from check-in over selecting and signing to
        // check-out, to show that none of it depends on the tables that are not there.
        form->PanelCheckInList->ButtonCheckInNewClick();
        form->TableVisit->FieldByName(QStringLiteral("PATIENT")).SetAsString(QStringLiteral("SMITH"));
        form->TableVisit->FieldByName(QStringLiteral("EMPLOYEE")).SetAsString(QStringLiteral("DR1"));
        form->PanelCheckIn->ButtonCIOKClick();
        QCOMPARE(form->PanelCheckInList->DBGridCIList->rowCount(), 1);
        form->PanelCheckInList->DBGridCIList->selectRow(0);
        form->ButtonSelectClick(form->PanelCheckInList->ButtonSelect);
        QVERIFY(form->windowTitle().startsWith(QStringLiteral("SMITH, JOHN Q")));
        // The new check-in was given the first free number, which is VisitA, so the signature can
        // be filed under it.
        Sign(VisitA);
        form->PanelCheckInList->ButtonCheckOutClick();
        QCOMPARE(form->PanelCheckInList->DBGridCIList->rowCount(), 0);
        QCOMPARE(messages.Count(), 0);
        m_fx.Close(form);
        QCOMPARE(m_fx.Visit(VisitA).value("CHECK_IN").toString(), QStringLiteral("N"));
    }

    // Staff move on with one click: a bar button leaves the current visit and the plan at
    // once, and Close goes from a panel to the list, then closes the window. A pick list
    // lent by the plan goes back to the plan on Close.
    void oneClickMovesOnAndCloseCloses()
    {
        m_fx.AddVisit(VisitA, QStringLiteral("SMITH"));
        TMessageRecorder messages;
        TEMRForm *form = m_fx.OpenList();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QVERIFY(TEMRFixture::GoToVisit(*form, VisitA));
        // Returns the panel shown right after a single click, so each line below checks one button
        // and where it leads. A button that only took the focus on the first click would still
        // show the old panel.
        const auto click = [form](QAbstractButton *button) {
            QTest::mouseClick(button, Qt::LeftButton);
            return form->CurrentPanel;
        };
        QCOMPARE(click(form->FindNavButton(3)), form->PanelVitals);
        QCOMPARE(click(form->FindNavButton(5)), form->PanelAllergy);
        QCOMPARE(click(form->FindNavButton(3)), form->PanelVitals);
        QCOMPARE(click(form->PanelVitals->ButtonPlan), form->PanelPlan);
        // The history opens on the panel for the patient's age; for this patient that is PanelMH5.
        QCOMPARE(click(form->FindNavButton(4)), form->PanelMH5);
        QVERIFY(form->FindNavButton(4)->isChecked());

        QCOMPARE(click(form->FindNavButton(3)), form->PanelVitals);
        QCOMPARE(click(form->PanelVitals->ButtonPlan), form->PanelPlan);
        // The pick list appears on the exam panel, lent to the plan. Close must therefore return
        // to the plan and not to the list, which is where it leads from the vitals below.
        QCOMPARE(click(form->PanelPlan->SpeedButtonPlanPick), form->PanelExam);
        QCOMPARE(click(form->ButtonClose), form->PanelPlan);
        QVERIFY(form->isVisible());

        QCOMPARE(click(form->FindNavButton(3)), form->PanelVitals);
        QCOMPARE(click(form->ButtonClose), form->PanelCheckInList);
        QVERIFY(form->isVisible());
        // Close a second time, now from the list: with no panel left to go back to, the window
        // itself closes.
        QTest::mouseClick(form->ButtonClose, Qt::LeftButton);
        QVERIFY(!form->isVisible());
        QCOMPARE(messages.Count(), 0);
        // The visit was let go on the way.
        QCOMPARE(Probe().value(0), QStringLiteral("CHECKIN |PanelCheckIn|DOWN"));
    }

    void handOverAndBack()
    {
        m_fx.AddVisit(VisitA, QStringLiteral("SMITH"));
        TMessageRecorder messages;
        TEMRForm *form = m_fx.OpenList();
        QVERIFY(TEMRFixture::GoToVisit(*form, VisitA));
        // Opens the visit through its detail, so that the row is in edit and locked before the
        // vitals are shown.
        form->PanelCheckInList->ButtonCheckInClick();
        QVERIFY(form->SetPanel(form->PanelVitals));
        // The first to open the vitals is their recorder.
        QCOMPARE(m_fx.Visit(VisitA).value("VITALS").toString(), QStringLiteral("ANN"));
        // The new provider goes into EMPLOYEE, and the one before is kept in LAST_EMP for the way
        // back.
        form->HandVisitTo(QStringLiteral("jones"));
        QCOMPARE(m_fx.Visit(VisitA).value("EMPLOYEE").toString(), QStringLiteral("jones"));
        QCOMPARE(m_fx.Visit(VisitA).value("LAST_EMP").toString(), QStringLiteral("DR1"));
        // The change could already be read from the table, so it was posted, yet the row is in
        // edit again and the panel can go on writing to it.
        QCOMPARE(form->TableVisit->State(), TDataSetState::Edit);
        // Puts the provider from LAST_EMP back. Going to the list afterwards leaves the visit, so
        // both columns are then read as stored.
        form->RestoreVisitProvider();
        form->SpeedButtonCheckInClick();
        QCOMPARE(m_fx.Visit(VisitA).value("EMPLOYEE").toString(), QStringLiteral("DR1"));
        QCOMPARE(m_fx.Visit(VisitA).value("LAST_EMP").toString(), QString());
        QCOMPARE(messages.Count(), 0);
        m_fx.Close(form);
    }

    void supervisedProviderAwaitsApproval_data()
    {
        QTest::addColumn<QString>("approval");
        QTest::addColumn<QString>("approvalAfter");
        QTest::addColumn<QString>("approverAfter");
        // DR2 has BOSS as supervisor. A visit without approval is set to N with BOSS as the
        // approver; one already approved keeps its Y and gets no approver.
        QTest::newRow("not approved") << "" << "N" << "BOSS";
        QTest::newRow("approved") << "Y" << "Y" << "";
    }
    void supervisedProviderAwaitsApproval()
    {
        QFETCH(QString, approval);
        QFETCH(QString, approvalAfter);
        QFETCH(QString, approverAfter);
        // The employee table is not cleared by Reset, so DR2 is added only once; the count tells
        // whether that has already happened.
        if (m_fx.Count(*m_fx.Form->Employee) < 4)
            m_fx.Add(*m_fx.Form->Employee, {{"EMPLOYEE", "DR2"}, {"LASTNAME", "Two"},
                                            {"SUPER_DR", "BOSS"},
                                            {"ADMIN", PaddedAdmin(QString())}});
        m_fx.AddVisit(VisitA, QStringLiteral("SMITH"),
                      {{"EMPLOYEE", "DR2"}, {"APPR_STAT", approval}});
        TMessageRecorder messages;
        TEMRForm *form = m_fx.OpenList();
        QVERIFY(TEMRFixture::GoToVisit(*form, VisitA));
        form->PanelCheckInList->ButtonCheckInClick();
        // OK posts the visit although nothing was changed by hand, and the approval columns are
        // filled in on the way.
        form->PanelCheckIn->ButtonCIOKClick();
        const QVariantMap row = m_fx.Visit(VisitA);
        QCOMPARE(row.value("APPR_STAT").toString(), approvalAfter);
        QCOMPARE(row.value("APPR_PROV").toString(), approverAfter);
        // The post also marks the row as changed, with 2. visitRowRules below shows that a row
        // standing at 1 keeps its 1.
        QCOMPARE(row.value("SYNC_STAT").toInt(), 2);
        m_fx.Close(form);
    }

    // The visit row's rules without a window: the readying of its post and the hand-over
    // and back, each writing the row as the screen does.
    void visitRowRules()
    {
        if (m_fx.Count(*m_fx.Form->Employee) < 4)
            m_fx.Add(*m_fx.Form->Employee, {{"EMPLOYEE", "DR2"}, {"LASTNAME", "Two"},
                                            {"SUPER_DR", "BOSS"},
                                            {"ADMIN", PaddedAdmin(QString())}});
        // SYNC_STAT 1 is the case that must survive a post; visit B has no such value and gets 2.
        m_fx.AddVisit(VisitA, QStringLiteral("SMITH"), {{"EMPLOYEE", "DR2"}, {"SYNC_STAT", 1}});
        m_fx.AddVisit(VisitB, QStringLiteral("DOE"), {{"EMPLOYEE", "DR2"}, {"APPR_STAT", "Y"}});
        TTable visit;
        CloneTableSettings(visit, *m_fx.Form->Visit);
        // FindKey searches by the fields of the current index, so the visit table needs the index
        // on the visit number, and the employee table below the one on the employee code.
        visit.SetIndexName(QStringLiteral("VISIT"));
        visit.Open();
        TTable employees;
        CloneTableSettings(employees, *m_fx.Form->Employee);
        employees.SetIndexName(QStringLiteral("EMPLOYEE"));
        employees.Open();
        // The order matters: fields can be set only while the row is in edit, and
        // ReadyVisitForPost has to fill its columns before Post writes them. The lookup table may
        // be null.
        const auto ready = [&visit](qint64 number, TTable *lookup) {
            QVERIFY(visit.FindKey({number}));
            visit.Edit();
            ReadyVisitForPost(visit, lookup);
            visit.Post();
        };
        // Not yet exchanged, it stays so; waiting on the supervisor's approval.
        ready(VisitA, &employees);
        QCOMPARE(m_fx.Visit(VisitA).value("SYNC_STAT").toInt(), 1);
        QCOMPARE(m_fx.Visit(VisitA).value("APPR_STAT").toString(), QStringLiteral("N"));
        QCOMPARE(m_fx.Visit(VisitA).value("APPR_PROV").toString(), QStringLiteral("BOSS"));
        // Approved, or with no provider to look up: only marked changed.
        ready(VisitB, &employees);
        QCOMPARE(m_fx.Visit(VisitB).value("SYNC_STAT").toInt(), 2);
        QCOMPARE(m_fx.Visit(VisitB).value("APPR_PROV").toString(), QString());
        // The approval is taken away again, so that in the next call only the null lookup can be
        // the reason for no approver.
        visit.FindKey({VisitB});
        visit.Edit();
        visit.FieldByName(QStringLiteral("APPR_STAT")).SetAsString(QString());
        visit.Post();
        ready(VisitB, nullptr);
        QCOMPARE(m_fx.Visit(VisitB).value("APPR_PROV").toString(), QString());

        QVERIFY(visit.FindKey({VisitA}));
        visit.Edit();
        // A name of blanks is no provider: the visit is not handed over and LAST_EMP stays empty.
        HandVisitOver(visit, QStringLiteral("  "));
        QCOMPARE(m_fx.Visit(VisitA).value("LAST_EMP").toString(), QString());
        HandVisitOver(visit, QStringLiteral("JONES"));
        // The hand-over is already stored, as the next lines read it back, and the row is again in
        // edit for whoever called.
        QCOMPARE(visit.State(), TDataSetState::Edit);
        QCOMPARE(m_fx.Visit(VisitA).value("EMPLOYEE").toString(), QStringLiteral("JONES"));
        QCOMPARE(m_fx.Visit(VisitA).value("LAST_EMP").toString(), QStringLiteral("DR2"));
        ReturnVisitToLastProvider(visit);
        // The provider is back in the table before the Post below; LAST_EMP is read only after it.
        QCOMPARE(m_fx.Visit(VisitA).value("EMPLOYEE").toString(), QStringLiteral("DR2"));
        visit.Post();
        QCOMPARE(m_fx.Visit(VisitA).value("LAST_EMP").toString(), QString());
        // A row not in edit is written and left as it was.
        PostVisitField(visit, QStringLiteral("STATUS"), QStringLiteral("Vitals"));
        // PostVisitField was called on a row in browse state, so it has to open, write and close
        // the edit by itself. HandVisitOver above, called on a row in edit, leaves it in edit.
        QCOMPARE(visit.State(), TDataSetState::Browse);
        QCOMPARE(m_fx.Visit(VisitA).value("STATUS").toString(), QStringLiteral("Vitals"));
    }

    void newTaskMarksTheTasksButton_data()
    {
        QTest::addColumn<int>("createdAgo");
        QTest::addColumn<bool>("marked");
        // The age of a task decides: 5 seconds still counts as new and 30 seconds no longer does.
        QTest::newRow("5 seconds ago") << 5000 << true;
        QTest::newRow("30 seconds ago") << 30000 << false;
    }
    void newTaskMarksTheTasksButton()
    {
        QFETCH(int, createdAgo);
        QFETCH(bool, marked);
        // Reset does not clear the tasks, and one left from the row before could mark the button
        // here.
        m_fx.Clear(*m_fx.Form->Task);
        // CREATED holds milliseconds since midnight, so the age in milliseconds can be taken
        // straight off the fixture's time.
        m_fx.Add(*m_fx.Form->Task,
                 {{"TASK", "Call back"}, {"EMPLOYEE", "ANN"}, {"DATE", m_fx.Now.date()},
                  {"DONE", "N"}, {"CREATED", m_fx.Now.time().msecsSinceStartOfDay() - createdAgo}});
        TMessageRecorder messages;
        TEMRForm *form = m_fx.OpenList();
        // The mark is set when the list is refreshed, so the test asks for that and does not wait
        // for it to happen.
        form->PanelCheckInList->RefreshCheckInList();
        QCOMPARE(form->PanelCheckInList->ButtonTasks->font().bold(), marked);
        // Bold type and red text go together; comparing both with the same flag also shows that an
        // older task leaves the button plain.
        QCOMPARE(form->PanelCheckInList->ButtonTasks->palette().color(QPalette::ButtonText) == QColor(255, 0, 0),
                 marked);
        // Opening the tasks counts as having seen them and takes the mark off.
        form->PanelCheckInList->ButtonTasksClick();
        QVERIFY(!form->PanelCheckInList->ButtonTasks->font().bold());
        m_fx.Close(form);
        // The tasks open in a window of their own, which closing the EMR window does not cover, so
        // it is looked up by name and hidden.
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->objectName() == u"TaskForm")
                window->hide();
    }

    void closingWaitsForThePrescription()
    {
        m_fx.AddVisit(VisitA, QStringLiteral("SMITH"));
        TMessageRecorder messages;
        TEMRForm *form = m_fx.OpenList();
        QVERIFY(TEMRFixture::GoToVisit(*form, VisitA));
        // While this panel is open the window counts a prescription as unfinished; entering it
        // also takes the visit's lock.
        QVERIFY(form->SetPanel(form->PanelMedInput));
        QVERIFY(form->TableVisit->IsRecordHeld());
        // The window has to turn the close down itself: it gives the reason and stays visible.
        form->close();
        QCOMPARE(messages.Last().text,
                 QStringLiteral("You must either finish this prescription or cancel before "
                                "closing \r\nthe EMR window."));
        QVERIFY(form->isVisible());
        // Leaving the panel for the plan ends the unfinished state, and the close that follows
        // goes through.
        QVERIFY(form->SetPanel(form->PanelPlan));
        m_fx.Close(form);
        // Closing gave the visit back.
        QCOMPARE(Probe().value(0), QStringLiteral("CHECKIN |PanelCheckIn|DOWN"));
    }

    void patientModeServesThePatientAtToday()
    {
        TMessageRecorder messages;
        // The 0 means that no visit is given, so the window serves the patient alone.
        TEMRForm *form = OpenEMRForPatient(QStringLiteral("SMITH"), 0);
        QVERIFY(form);
        QCOMPARE(form->SelectedPatient, QStringLiteral("SMITH"));
        // Without a visit the caption has no visit date, and the age is counted to the fixture's
        // today, 15 June 2007.
        QCOMPARE(form->windowTitle(),
                 QStringLiteral("SMITH, JOHN Q   (Birthdate: 03/05/2005 - 2 Years, 3 Months, "
                                "10 Days)"));
        for (int tag : {0, 3, 13})
            QVERIFY2(!form->IsNavButtonEnabled(tag), qPrintable(QString::number(tag)));
        // The check-in list cannot be reached: the history stays.
        QCOMPARE(form->CurrentPanel, form->PanelMH5);
        // SetPanel answers false and changes nothing. The refusal is silent, as the message count
        // below shows.
        QVERIFY(!form->SetPanel(form->PanelCheckInList));
        QCOMPARE(form->CurrentPanel, form->PanelMH5);
        QCOMPARE(messages.Count(), 0);
        // Without a visit no visit row is taken on the way between the history panels.
        QVERIFY(form->SetPanel(form->PanelMHY));
        QVERIFY(!form->TableVisit->IsRecordHeld());
        m_fx.Close(form);
        // Access in patient mode is not audited, so opening and closing this window leaves no
        // rows.
        QCOMPARE(AuditRows(), QStringList());
    }

    // A window on a patient without a visit takes no visit row, whichever row of another
    // visit the visit table stands on.
    void patientModeTakesNoVisitRow()
    {
        m_fx.AddVisit(VisitA, QStringLiteral("SMITH"));
        TMessageRecorder messages;
        TEMRForm *form = OpenEMRForPatient(QStringLiteral("SMITH"), 0);
        QVERIFY(form);
        // A condition of the test: there must be a row that could be locked by mistake, or the
        // check below would pass for the wrong reason.
        QVERIFY(!form->TableVisit->IsEmpty());
        // Two changes of panel, because entering and leaving a panel are the moments at which a
        // window with a visit posts and locks its row.
        QVERIFY(form->SetPanel(form->PanelMHY));
        QVERIFY(form->SetPanel(form->PanelMHA));
        QVERIFY(!form->TableVisit->IsRecordHeld());
        QCOMPARE(messages.Count(), 0);
        m_fx.Close(form);
    }

    // A patient's window opened on one of the patient's visits stands on that visit.
    void patientModeOnAVisit()
    {
        const qint64 recno = m_fx.AddVisit(VisitA, QStringLiteral("SMITH"));
        TMessageRecorder messages;
        TEMRForm *form = nullptr;
        // A database error while opening is turned into a failure that shows the error's own text.
        try {
            form = OpenEMRForPatient(QStringLiteral("SMITH"), recno);
        } catch (const EDatabaseError &error) {
            QFAIL(qPrintable(error.Message()));
        }
        QVERIFY(form);
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(form->SelectedPatient, QStringLiteral("SMITH"));
        // The record number is the one AddVisit returned, so the window stands on the given visit
        // and not just on some visit of the patient.
        QCOMPARE(form->TableVisit->RecNo(), recno);
        // Even with a visit, a patient's window starts on the history and not on the check-in
        // list.
        QCOMPARE(form->CurrentPanel, form->PanelMH5);
        m_fx.Close(form);
    }

    void billVisitOpensOneVisitWithoutTheList()
    {
        TMessageRecorder messages;
        // Number 0 matches no visit: the caller gets a null pointer and the user a message, and no
        // window is opened.
        QVERIFY(OpenEMRForBillVisit(0, QStringLiteral("SMITH")) == nullptr);
        QCOMPARE(messages.Last().text, QStringLiteral("No visit on file for this billing."));
        m_fx.AddVisit(VisitA, QStringLiteral("SMITH"));
        messages.Clear();
        // Takes the visit number, while OpenEMRForPatient above takes the record number of the
        // row; mixing them up would look for the wrong visit.
        TEMRForm *form = OpenEMRForBillVisit(VisitA, QStringLiteral("SMITH"));
        QVERIFY(form);
        // The window serves this one visit, so the button that leads to the check-in list is
        // disabled.
        QVERIFY(!form->IsNavButtonEnabled(0));
        QCOMPARE(form->SelectedPatient, QStringLiteral("SMITH"));
        // The bill's visit opens on the history of the patient's age.
        QCOMPARE(form->CurrentPanel, form->PanelMH5);
        m_fx.Close(form);
    }
};

QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    QApplication app(argc, argv);
    // Decided after the application object exists, because the child opens a window too, and
    // before the test object is made, so the child neither starts a fixture of its own nor runs
    // any tests.
    if (app.arguments().contains(QStringLiteral("--child")))
        return RunChild();
    TstEMRForm test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_emrform.moc"
