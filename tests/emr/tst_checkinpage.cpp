/*
 * Drives the patient window in-process through its real widgets, then reads the visit table back
 * to see what was stored. Each test opens a patient, switches to a tab, types or clicks, and
 * compares the messages shown, the current tab and the rows as a separate cursor sees them. All
 * tests share one fixture that holds the practice tables, the clock and the user's rights, and the
 * per-test set-up empties the visits and archive before each. The same program also runs as a
 * second process that plays another workstation and talks to the test over standard input and
 * output.
 */
#include "emrfixture.h"

#include "emr/patientcheckinpage.h"
#include "emr/patientvisitspage.h"
#include "emr/visitsearchform.h"
#include "emr/visitsummary.h"
#include "data/views/tablemodel.h"
#include "framework/dbgrid.h"
#include "framework/maskedit.h"
#include "patients/notedialoghook.h"
#include "patients/patientform.h"
#include "patients/patientsforms.h"
#include "schedule/apptviewcommands.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>

#include <iostream>
#include <string>

// The patient file's check-in and visits tabs: the unfinished visit row and its lifetime,
// check-in and check-out, the time edit, the day book's check-in, the visit summary and the
// buttons that open a visit, and two workstations checking in the same patient.

namespace {

// The number the first visit gets in an empty table. init() empties the visits before each test,
// so the row made by opening the check-in tab can be foretold; the strings compared with
// VisitRows() spell the same number out.
constexpr qint64 FirstVisit = 30000001;

// Opens the shared PatientForm on one patient. GotoCode has to be set before FormSetup runs, as
// the set-up is what brings the window to that patient. The patient forms must already be
// registered, because the pointer is used right after form 69 is asked for.
TPatientForm *OpenPatient(const QString &code)
{
    EnsureRegisteredForm(69);
    PatientForm->GotoCode = code;
    PatientForm->FormSetup();
    return PatientForm;
}

// Switches the page directly rather than by a click on the tab bar. The change of page is itself
// what prepares or drops the unfinished visit row.
void ShowTab(TPatientForm *form, QWidget *sheet)
{
    form->PageControl1->setCurrentWidget(sheet);
}

// Finds the page by its type at any depth below the window, so it does not depend on where the
// page sits in the layout.
TPatientCheckInPage *CheckInPage(TPatientForm *form)
{
    return form->findChild<TPatientCheckInPage *>();
}

// Replaces the edit's content by real key presses. Selecting all first keeps old text from mixing
// with the new, and the keys, unlike setText, go through the edit's own key handling, which the
// look-up while typing depends on.
void Type(QLineEdit *edit, const QString &text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// The other workstation: opens SMITH's check-in tab, says "READY", waits for a line, then
// checks the patient in with provider DR1 and says what it was told.
int RunChild()
{
    // The child process has two roles. "hold" serves checkOutOfAVisitHeldElsewhereIsRefused and
    // leaves here before any practice or window is opened; any other mode goes on to the check-in
    // below.
    const QString mode = qEnvironmentVariable("QUIL_CHILD_MODE");
    if (mode == u"hold")
        return HoldChildRow();
    try {
        TChildPractice practice(QStringLiteral("DR1"));
        // The exit code tells the outcomes apart: 3 for a practice without its form, 2 for an
        // exception, 0 when the check-in ran to its end.
        if (!practice.Form)
            return 3;
        // The registrations must come before OpenPatient, which asks the registry for form 69.
        ResetFormRegistry();
        RegisterPatientForms();
        RegisterEMRForms();
        TMessageRecorder messages;
        TPatientForm *form = OpenPatient(QStringLiteral("SMITH"));
        ShowTab(form, form->TabSheetCheckIn);
        TPatientCheckInPage *page = CheckInPage(form);
        // Written only after the tab is showing, so the parent can count on this process's X row
        // being stored by the time it reads the line. std::endl also flushes; without that the
        // line could stay in the buffer while both processes wait for each other.
        std::cout << "READY " << page->PlaceholderRecordNumber() << std::endl;
        std::string line;
        // Blocks with the check-in tab still open, which keeps the unfinished row in the table
        // while the parent opens its own window. The content of the line is not looked at.
        std::getline(std::cin, line);
        Type(page->DBEditCIProvider, QStringLiteral("DR1"));
        page->BitBtnCheckIn->click();
        // The text after DONE is empty when no message was shown. The parent trims the line and
        // compares it with a bare "DONE", so a refusal here would show up there with its wording.
        std::cout << "DONE " << qPrintable(messages.Last().text) << std::endl;
        form->close();
    } catch (const std::exception &error) {
        // Errors go to the error stream, which keeps them out of the output the parent reads for
        // READY and DONE.
        std::cerr << error.what() << std::endl;
        return 2;
    }
    return 0;
}

} // namespace

// The tests share m_fx but must not depend on each other's rows. init() empties only the visits
// and the archive, so a test that adds rows to another table, such as Lookup or NotesHistory, has
// to clear that table itself.
class TstCheckInPage : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;

    // Every stored visit as "VISIT CHECK_IN".
    QStringList VisitRows()
    {
        // Reads through a freshly opened cursor of its own, so the fixture's Visit table is not
        // moved and the answer comes from the table, not from what a page shows.
        TTable cursor;
        CloneTableSettings(cursor, *m_fx.Form->Visit);
        // The VISIT index puts the rows in order of visit number, which the comparisons with whole
        // lists rely on.
        cursor.SetIndexName(QStringLiteral("VISIT"));
        cursor.Open();
        QStringList rows;
        for (cursor.First(); !cursor.Eof(); cursor.Next())
            rows << cursor.FieldByName(QStringLiteral("VISIT")).AsString() + u' '
                        + cursor.FieldByName(QStringLiteral("CHECK_IN")).AsString();
        return rows;
    }

    // Opens the patient and enters the check-in tab. For a patient who is not checked in, this
    // alone already stores an X row.
    TPatientForm *EnterCheckIn(const QString &code = QStringLiteral("SMITH"))
    {
        TPatientForm *form = OpenPatient(code);
        ShowTab(form, form->TabSheetCheckIn);
        return form;
    }

    // A cursor of the test's own standing on the visit.
    std::unique_ptr<TTable> VisitCursor(qint64 visit)
    {
        // The caller owns the cursor and must have added the visit beforehand. The VISIT index is
        // chosen before the search because FindKey looks the number up in the current index.
        auto cursor = std::make_unique<TTable>();
        CloneTableSettings(*cursor, *m_fx.Form->Visit);
        cursor->SetIndexName(QStringLiteral("VISIT"));
        cursor->Open();
        cursor->FindKey({visit});
        return cursor;
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase makes Qt Test skip all the test methods of the class, so none of
        // them runs without an engine.
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        RegisterPatientForms();
        // Stays for the whole run, since init() does not clear the diagnoses.
        // visitsTabShowsTheSummary expects the description "Cough" beside this code.
        m_fx.Add(*m_fx.Form->Diagnosis, {{"CODE", "786.2"}, {"DESC", "Cough"}});
    }
    void cleanupTestCase() { m_fx.Stop(); }
    void init()
    {
        // Besides removing leftovers, an empty visit table makes the numbering start at FirstVisit
        // again.
        m_fx.Clear(*m_fx.Form->Visit);
        m_fx.Clear(*m_fx.Form->Archive);
        // Undoes the narrowed rights that an earlier test may have set with SetRights.
        m_fx.SecurityOff();
        // A fixed time makes the stored and shown times predictable. Tests that need another
        // moment set Now again before opening the window.
        m_fx.Now = QDateTime(QDate(2007, 6, 15), QTime(14, 30));
        m_fx.UseClock();
    }
    void cleanup()
    {
        // Runs after a failed test too, where a QCOMPARE has left the method before its own close.
        // A window left open on the check-in tab would carry its unfinished row into the next
        // test. SetUpDone passes over a window the test has already closed.
        if (PatientForm && PatientForm->SetUpDone)
            PatientForm->close();
    }

    // Follows the unfinished row through each way of leaving the tab: to another page, back and
    // forth repeatedly, and by closing the window. The row must be gone every time, and without a
    // message.
    void placeholderLivesOnlyWhileTheTabShows()
    {
        TMessageRecorder messages;
        TPatientForm *form = EnterCheckIn();
        // CHECK_IN holds the state of a visit: X for the unfinished row, Y for checked in and N
        // for checked out.
        QCOMPARE(VisitRows(), QStringList{QStringLiteral("30000001 X")});
        // The window's OK button is off while the check-in tab shows and comes back once the tab
        // is left.
        QVERIFY(!form->BitBtnOK->isEnabled());
        ShowTab(form, form->TabSheetPage1);
        QCOMPARE(VisitRows(), QStringList());
        QVERIFY(form->BitBtnOK->isEnabled());
        // Twice in and out, then in once more and the window closed on the tab.
        for (int i = 0; i < 2; ++i) {
            // The number is 30000001 again on each entry, because the row dropped before left the
            // table empty.
            ShowTab(form, form->TabSheetCheckIn);
            QCOMPARE(VisitRows(), QStringList{QStringLiteral("30000001 X")});
            ShowTab(form, form->TabSheetEMR);
        }
        QCOMPARE(VisitRows(), QStringList());
        ShowTab(form, form->TabSheetCheckIn);
        // Closing straight from the check-in tab must drop the row just as a change of tab does.
        form->close();
        QCOMPARE(VisitRows(), QStringList());
        QCOMPARE(messages.Count(), 0);
    }

    void checkInStoresTheTwentyFourHourTime_data()
    {
        // TIME_IN is hours times 100 plus minutes on the 24-hour clock. 12:30 AM is hour 0 and
        // gives 30, 12:30 PM keeps its 12 and gives 1230, and 09:30 PM becomes 21 * 100 + 30 =
        // 2130.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("amPm");
        QTest::addColumn<int>("stored");
        QTest::newRow("12:30 AM is half past midnight") << "1230" << "AM" << 30;
        QTest::newRow("12:30 PM is noon") << "1230" << "PM" << 1230;
        QTest::newRow("09:30 PM") << "0930" << "PM" << 2130;
    }
    void checkInStoresTheTwentyFourHourTime()
    {
        QFETCH(QString, typed);
        QFETCH(QString, amPm);
        QFETCH(int, stored);
        TMessageRecorder messages;
        TPatientForm *form = EnterCheckIn();
        TPatientCheckInPage *page = CheckInPage(form);
        Type(page->DBEditCIProvider, QStringLiteral("DR1"));
        Type(page->MaskEditTime, typed);
        page->ComboBoxAMPM->setCurrentText(amPm);
        QTest::mouseClick(page->BitBtnCheckIn, Qt::LeftButton);
        // Success is silent: no message, and the window goes back to its first page.
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(form->PageControl1->currentWidget(), form->TabSheetPage1);
        const QVariantMap row = m_fx.Visit(FirstVisit);
        QCOMPARE(row.value("CHECK_IN").toString(), QStringLiteral("Y"));
        QCOMPARE(row.value("TIME_IN").toInt(), stored);
        QCOMPARE(row.value("EMPLOYEE").toString(), QStringLiteral("DR1"));
        QCOMPARE(row.value("SYNC_ID").toInt(), 3);
        // Still a single row: the unfinished row itself became the visit, changing from X to Y
        // under the same number, and no second one was added beside it.
        QCOMPARE(VisitRows().size(), 1);
    }

    // Typing part of a code offers the record found; leaving the edit takes it, and the visit
    // stores the whole code. The visit type is sought among its own lookup type only.
    void codeEditsLookUpAsTyped()
    {
        // A decoy: FOLLOWROOM also starts with "FOL" and sorts before FOLLOWUP, so a search that
        // ignored the lookup type would offer the room.
        m_fx.Add(*m_fx.Form->Lookup, {{"TYPE", "6"}, {"CODE", "FOLLOWROOM"}, {"DESC1", "Room"}});
        m_fx.Add(*m_fx.Form->Lookup,
                 {{"TYPE", "11"}, {"CODE", "FOLLOWUP"}, {"DESC1", "Follow-up visit"}});
        TMessageRecorder messages;
        TPatientForm *form = EnterCheckIn();
        TPatientCheckInPage *page = CheckInPage(form);
        // "DR" is only part of DR1, so the full code in the edit afterwards can come only from the
        // record offered in the panel.
        Type(page->DBEditCIProvider, QStringLiteral("DR"));
        QVERIFY(page->AutoFill.PanelAutoFill->isVisible());
        QTest::keyClick(page->DBEditCIProvider, Qt::Key_Tab);
        QVERIFY(!page->AutoFill.PanelAutoFill->isVisible());
        QCOMPARE(page->DBEditCIProvider->text(), QStringLiteral("DR1"));
        Type(page->DBEditCIVisitType, QStringLiteral("FOL"));
        QVERIFY(page->AutoFill.PanelAutoFill->isVisible());
        // The provider edit was left with the Tab key, this one by moving the focus directly. Both
        // ways have to take the record offered.
        page->DBEditCILocation->setFocus();
        QCOMPARE(page->DBEditCIVisitType->text(), QStringLiteral("FOLLOWUP"));
        QTest::mouseClick(page->BitBtnCheckIn, Qt::LeftButton);
        QCOMPARE(messages.Count(), 0);
        const QVariantMap row = m_fx.Visit(FirstVisit);
        QCOMPARE(row.value("EMPLOYEE").toString(), QStringLiteral("DR1"));
        QCOMPARE(row.value("VISIT_TYPE").toString(), QStringLiteral("FOLLOWUP"));
        // init() does not clear the lookups, so the two rows are removed here.
        m_fx.Clear(*m_fx.Form->Lookup);
    }

    void checkInRefusalsPostNothing_data()
    {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("message");
        // Each row breaks one thing only: the unknown provider comes with a valid date, and month
        // 13, day 45 comes with a known provider. An empty message means that the wording is not
        // compared, just that a single error was shown.
        QTest::newRow("unknown provider") << "NOPE" << "06/15/2007" << "Invalid provider.";
        QTest::newRow("no valid date") << "DR1" << "13/45/2007" << "";
    }
    void checkInRefusalsPostNothing()
    {
        QFETCH(QString, provider);
        QFETCH(QString, date);
        QFETCH(QString, message);
        TMessageRecorder messages;
        TPatientForm *form = EnterCheckIn();
        TPatientCheckInPage *page = CheckInPage(form);
        Type(page->DBEditCIProvider, provider);
        // Set directly instead of typed, so the impossible date is in the edit just as written
        // when the button is pressed.
        page->MaskEditCIDate->setText(date);
        QTest::mouseClick(page->BitBtnCheckIn, Qt::LeftButton);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().type, mtError);
        if (!message.isEmpty())
            QCOMPARE(messages.Last().text, message);
        // A refusal keeps the tab open and the row at X, so the entry can be corrected and tried
        // again. Closing the window afterwards still drops the row.
        QCOMPARE(form->PageControl1->currentWidget(), form->TabSheetCheckIn);
        QCOMPARE(m_fx.Visit(FirstVisit).value("CHECK_IN").toString(), QStringLiteral("X"));
        form->close();
        QCOMPARE(VisitRows(), QStringList());
    }

    void checkedInPatientShowsTheStoredVisit()
    {
        // Both values differ from the test clock, which stands at 14:30 on June 15. What the page
        // shows can therefore come only from the stored visit: 1305 appears as 01:05 PM.
        m_fx.AddVisit(FirstVisit, QStringLiteral("SMITH"),
                      {{"DATE_IN", QDate(2007, 6, 14)}, {"TIME_IN", 1305}});
        TMessageRecorder messages;
        TPatientForm *form = EnterCheckIn();
        TPatientCheckInPage *page = CheckInPage(form);
        // isHidden looks at the label's own state, whereas isVisible would also depend on its
        // parents being shown.
        QVERIFY(!page->LabelCheckInStatus->isHidden());
        QCOMPARE(page->LabelCheckInStatus->text(),
                 QStringLiteral("** PATIENT ALREADY CHECKED IN **"));
        QCOMPARE(page->MaskEditCIDate->text(), QStringLiteral("06/14/2007"));
        QCOMPARE(page->MaskEditTime->text(), QStringLiteral("01:05"));
        QCOMPARE(page->ComboBoxAMPM->currentText(), QStringLiteral("PM"));
        QVERIFY(!page->BitBtnCheckIn->isEnabled());
        QVERIFY(page->BitBtnCheckOut->isEnabled());
        // No X row is added for a patient who is already checked in; the page works on the stored
        // visit instead.
        QCOMPARE(VisitRows(), QStringList{QStringLiteral("30000001 Y")});
    }

    void anotherPatientsCheckInIsNotThisOnes()
    {
        // SMITHA's code starts with SMITH's: SMITH is not checked in by it.
        m_fx.AddVisit(FirstVisit, QStringLiteral("SMITHA"));
        TMessageRecorder messages;
        TPatientForm *form = EnterCheckIn();
        TPatientCheckInPage *page = CheckInPage(form);
        QVERIFY(page->LabelCheckInStatus->isHidden());
        QVERIFY(page->BitBtnCheckIn->isEnabled());
        // SMITHA's checked-in visit and the new unfinished row of SMITH. A search by the beginning
        // of the code would have taken the first for SMITH's and added nothing.
        QCOMPARE(VisitRows().size(), 2);
        QVERIFY(VisitRows().contains(QStringLiteral("30000001 Y")));
    }

    void checkOutNeedsASignedVisit_data()
    {
        // "state" is the CHECK_IN value expected after the click: N when the check-out went
        // through, Y when it was refused. An archive row with a blank status counts as unsigned,
        // just like no archive row at all.
        QTest::addColumn<QString>("status"); // "-" for no archive row
        QTest::addColumn<QString>("state");
        QTest::newRow("no archive row") << "-" << "Y";
        QTest::newRow("blank status") << "" << "Y";
        QTest::newRow("signed") << "S" << "N";
    }
    void checkOutNeedsASignedVisit()
    {
        QFETCH(QString, status);
        QFETCH(QString, state);
        // Makes the time of check-out 14:05, which is stored as 1405.
        m_fx.Now = QDateTime(QDate(2007, 6, 15), QTime(14, 5));
        m_fx.AddVisit(FirstVisit, QStringLiteral("SMITH"));
        if (status != u"-")
            m_fx.Add(*m_fx.Form->Archive,
                     {{"VISIT", FirstVisit}, {"PATIENT", "SMITH"}, {"STATUS", status}});
        TMessageRecorder messages;
        TPatientForm *form = EnterCheckIn();
        QTest::mouseClick(CheckInPage(form)->BitBtnCheckOut, Qt::LeftButton);
        const QVariantMap row = m_fx.Visit(FirstVisit);
        QCOMPARE(row.value("CHECK_IN").toString(), state);
        if (state == u"Y") {
            QCOMPARE(messages.Last().text,
                     QStringLiteral("The patient visit has not yet been signed."));
            // A refused check-out must not leave a half-written row: CHECK_IN stays Y and DATE_OUT
            // stays blank.
            QVERIFY(row.value("DATE_OUT").toString().isEmpty());
        } else {
            QCOMPARE(messages.Count(), 0);
            QCOMPARE(row.value("TIME_OUT").toInt(), 1405);
            // The visit was added on the clock's own day, so the two dates have to agree.
            QCOMPARE(row.value("DATE_OUT"), row.value("DATE_IN"));
            QCOMPARE(form->PageControl1->currentWidget(), form->TabSheetPage1);
        }
    }

    void spinButtonsStayWithinTheDay_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("amPm");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("shownAmPm");
        // One click moves the time by one minute. The ends of the day differ: up from 11:59 PM
        // goes round to 12:00 AM, but down from 12:00 AM stays there. The last two rows cover the
        // turn of the 12-hour clock: 12:59 goes on to 01:00 without changing PM, and 11:59 AM
        // changes to PM at noon.
        QTest::newRow("midnight down stays") << "1200" << "AM" << false << "12:00" << "AM";
        QTest::newRow("23:59 up wraps to midnight") << "1159" << "PM" << true << "12:00" << "AM";
        QTest::newRow("12:59 PM up") << "1259" << "PM" << true << "01:00" << "PM";
        QTest::newRow("11:59 AM up is noon") << "1159" << "AM" << true << "12:00" << "PM";
    }
    void spinButtonsStayWithinTheDay()
    {
        QFETCH(QString, time);
        QFETCH(QString, amPm);
        QFETCH(bool, up);
        QFETCH(QString, shown);
        QFETCH(QString, shownAmPm);
        TMessageRecorder messages;
        TPatientForm *form = EnterCheckIn();
        TPatientCheckInPage *page = CheckInPage(form);
        Type(page->MaskEditTime, time);
        page->ComboBoxAMPM->setCurrentText(amPm);
        // The shown time and the AM/PM box are checked together, as a step across noon or midnight
        // has to change both.
        QTest::mouseClick(up ? page->SpinButtonTimeUp : page->SpinButtonTimeDown,
                          Qt::LeftButton);
        QCOMPARE(page->MaskEditTime->text(), shown);
        QCOMPARE(page->ComboBoxAMPM->currentText(), shownAmPm);
    }

    // DOE has no birth date, so entering the tab gives a message and sends the window back to its
    // first page. The row has been prepared by then and, unlike after an ordinary change of tab,
    // it stays until the window closes.
    void missingBirthDateStillPreparesTheRow()
    {
        TMessageRecorder messages;
        TPatientForm *form = EnterCheckIn(QStringLiteral("DOE"));
        QCOMPARE(messages.Last().text, QStringLiteral("Missing birth date."));
        QCOMPARE(form->PageControl1->currentWidget(), form->TabSheetPage1);
        QCOMPARE(VisitRows(), QStringList{QStringLiteral("30000001 X")});
        form->close();
        QCOMPARE(VisitRows(), QStringList());
    }

    void dayBookCheckInFillsThePage()
    {
        // Half past noon is the awkward case for a 12-hour display: it has to show as 12:30 PM and
        // be stored as 1230.
        m_fx.Now = QDateTime(QDate(2007, 6, 15), QTime(12, 30));
        m_fx.UseClock();
        TMessageRecorder messages;
        // CheckIn opens the patient window itself, so OpenPatient is not called here. The callback
        // writes the appointment's values into the visit record, and the page then shows them as
        // if they had been typed.
        ApptViewCommands::CheckIn(QStringLiteral("SMITH"), QTime(12, 30), [](TTable &visit) {
            visit.FieldByName(QStringLiteral("EMPLOYEE")).SetAsString(QStringLiteral("DR1"));
            visit.FieldByName(QStringLiteral("VISIT_TYPE")).SetAsString(QStringLiteral("OV"));
            visit.FieldByName(QStringLiteral("COMPLAINT")).SetAsString(QStringLiteral("Cough"));
        });
        QVERIFY(PatientForm);
        TPatientCheckInPage *page = CheckInPage(PatientForm);
        QCOMPARE(PatientForm->PageControl1->currentWidget(), PatientForm->TabSheetCheckIn);
        QCOMPARE(page->MaskEditTime->text(), QStringLiteral("12:30"));
        QCOMPARE(page->ComboBoxAMPM->currentText(), QStringLiteral("PM"));
        QCOMPARE(page->DBEditCIProvider->text(), QStringLiteral("DR1"));
        QTest::mouseClick(page->BitBtnCheckIn, Qt::LeftButton);
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(VisitRows(), QStringList{QStringLiteral("30000001 Y")});
        const QVariantMap row = m_fx.Visit(FirstVisit);
        QCOMPARE(row.value("TIME_IN").toInt(), 1230);
        // The visit type and complaint were set only in the callback, so finding them here shows
        // that the check-in click kept what the day book filled in.
        QCOMPARE(row.value("VISIT_TYPE").toString(), QStringLiteral("OV"));
        QCOMPARE(row.value("COMPLAINT").toString(), QStringLiteral("Cough"));
    }

    void summaryLines_data()
    {
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        // Zero ounces are left out of the line rather than printed as "0 ozs"; the next row sets 8
        // to see them appear.
        const QVariantMap weight{{"WT_LBS", 150}, {"WT_OZS", 0}, {"WT_KGS", 68.04}};
        QVariantMap ounces = weight;
        ounces.insert("WT_OZS", 8);
        QTest::newRow("weight without ounces")
            << weight << QStringList{"\r\nWeight: 150 lbs, 68.04 kgs  \r\n"}
            << QStringList{"ozs", "PULSE OXIMETRY:"};
        QTest::newRow("weight with ounces")
            << ounces << QStringList{"\r\nWeight: 150 lbs 8 ozs, 68.04 kgs  \r\n"} << QStringList();
        // Height, weight and temperature are listed as not recorded when empty, while the head
        // circumference line is left out altogether.
        QTest::newRow("nothing recorded")
            << QVariantMap()
            << QStringList{"\r\nVITALS:\r\nHeight: (Not Recorded)\r\nWeight: (Not Recorded)\r\n"
                           "Temperature: (Not Recorded)\r\n"}
            << QStringList{"Head Circ"};
        QTest::newRow("blood pressure")
            << QVariantMap{{"BP_SYST", 120}, {"BP_DIAS", 80}}
            << QStringList{"\r\nBlood Pressure: 120 / 80\r\n"} << QStringList();
        // A single saturation value is enough to bring in the whole section, including its
        // "Treated: No" line. The first row checks that the section is missing when nothing was
        // measured.
        QTest::newRow("pulse oximetry")
            << QVariantMap{{"PO1_SAT", 97}}
            << QStringList{"\r\n-----------\r\nPULSE OXIMETRY:\r\nSat: 97\r\n",
                           "Treated: No\r\n.\r\n"}
            << QStringList();
    }
    void summaryLines()
    {
        QFETCH(QVariantMap, values);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        m_fx.AddVisit(FirstVisit, QStringLiteral("SMITH"), values);
        // The text is built from the record the cursor stands on, so these cases need no patient
        // window.
        const auto cursor = VisitCursor(FirstVisit);
        const QString text = VisitVitalsText(*cursor);
        QVERIFY(text.startsWith(QStringLiteral("\r\nVITALS:\r\n")));
        // On failure the whole text is printed, since the name of the data row alone would not
        // show which part differed.
        for (const QString &part : present)
            QVERIFY2(text.contains(part), qPrintable(text));
        for (const QString &part : absent)
            QVERIFY2(!text.contains(part), qPrintable(text));
    }

    void visitsTabShowsTheSummary()
    {
        m_fx.AddVisit(FirstVisit, QStringLiteral("SMITH"),
                      {{"CHECK_IN", "N"}, {"COMPLAINT", "Cough"}, {"DIAG1", "786.2"},
                       {"PLAN", "Rest"}});
        // Dated a day later, so that it is the last row and the current one when the tab opens.
        // Its TIME_IN of 0 leaves both the date and the time cell blank.
        m_fx.AddVisit(FirstVisit + 1, QStringLiteral("SMITH"),
                      {{"CHECK_IN", "N"}, {"TIME_IN", 0}, {"DATE_IN", QDate(2007, 6, 16)}});
        const auto cursor = VisitCursor(FirstVisit);
        TTable diagnoses;
        CloneTableSettings(diagnoses, *m_fx.Form->Diagnosis);
        // Diagnosis codes are looked up by CODE, so the table must stand on that index before it
        // is handed to VisitDiagnosisText.
        diagnoses.SetIndexName(QStringLiteral("CODE"));
        diagnoses.Open();
        QVERIFY(VisitDiagnosisText(*cursor, diagnoses)
                    .startsWith(QStringLiteral("Chief Complaint:\r\nCough\r\n\r\nDiagnosis:\r\n"
                                               "786.2\t")));

        TMessageRecorder messages;
        TPatientForm *form = OpenPatient(QStringLiteral("SMITH"));
        ShowTab(form, form->TabSheetEMR);
        auto *page = form->findChild<TPatientVisitsPage *>();
        QCOMPARE(page->DSVisit->rowCount(), 2);
        // The last visit is current; its time of 0 shows no date and time.
        QCOMPARE(page->DSVisit->index(1, 0).data().toString(), QString());
        QCOMPARE(page->DSVisit->index(1, 1).data().toString(), QString());
        QCOMPARE(page->DSVisit->index(0, 0).data().toString(), QStringLiteral("06/15/2007"));
        QCOMPARE(page->DSVisit->index(0, 1).data().toString(), QStringLiteral("09:00 AM"));
        QCOMPARE(page->DSVisit->index(0, 2).data().toString(), QStringLiteral("Doe, J"));
        // Moves from the last visit up to the first, the one with a complaint, a diagnosis and a
        // plan. The memos have to follow the grid's current row.
        page->DBGridEMR->setFocus();
        QTest::keyClick(page->DBGridEMR, Qt::Key_Up);
        // The same text as above but with plain \n: QPlainTextEdit turns \r\n into single line
        // ends, so the strings compared with the memo differ from those compared with the
        // function's result.
        QVERIFY2(page->MemoVisitDiagnosis->toPlainText().startsWith(
                     QStringLiteral("Chief Complaint:\nCough\n\nDiagnosis:\n786.2\tCough")),
                 qPrintable(page->MemoVisitDiagnosis->toPlainText()));
        QVERIFY(page->MemoVisitDiagnosis->toPlainText().contains(QStringLiteral("VITALS:")));
        QCOMPARE(page->MemoVisitPlan->toPlainText(), QStringLiteral("Rest"));
        QCOMPARE(messages.Count(), 0);
    }

    // The visits tab's note list: every note of the patient, newest first, visit notes only
    // with their right; a double click edits through the note dialog, read-only from the
    // third day on and for a visit note without the right to change one, and an emptied
    // text deletes the note.
    void visitsTabNoteList()
    {
        // init() leaves the notes alone, so they are emptied here for the list comparisons below
        // to hold.
        m_fx.Clear(*m_fx.Form->NotesHistory);
        // Each note has the time 905, shown as 09:05 AM, so the order in the list rests on the
        // dates. A visit number of 0 makes a note that belongs to no visit.
        const auto addNote = [this](const QDate &date, int visit, const char *text) {
            return m_fx.Add(*m_fx.Form->NotesHistory,
                            {{"PATIENT", "SMITH"}, {"DATE", date}, {"TIME", 905},
                             {"PROVIDER", "DR1"}, {"VISIT", visit}, {"NOTES", text}});
        };
        const QDate today = m_fx.Now.date();
        // Added in the order oldest, newest, middle, so that a newest-first list cannot come from
        // the order of insertion.
        addNote(today.addDays(-3), 0, "Old note\r\n");
        addNote(today, 0, "Today's note\r\n");
        addNote(today.addDays(-1), int(FirstVisit), "Visit note");
        m_fx.Add(*m_fx.Form->NotesHistory, {{"PATIENT", "OTHER"}, {"DATE", today},
                                            {"NOTES", "Not SMITH's"}});
        QList<TNoteDialogRequest> requests;
        QStringList answers;
        // Stands in for the note dialog, which would otherwise wait for a user. Each request is
        // kept for checking and answered with the next text from answers or, when there is none,
        // with the note's own text unchanged.
        SetNoteDialogHook([&](QWidget *, const TNoteDialogRequest &request) {
            requests.append(request);
            TNoteDialogAnswer answer;
            answer.ResultCode = 13;
            answer.NoteText = answers.isEmpty() ? request.NoteText : answers.takeFirst();
            return answer;
        });
        // Column 3 holds the note's text without its trailing line end, so "Old note\r\n" is
        // listed as "Old note". A cell without an item counts as empty text.
        const auto notesOf = [](TPatientVisitsPage *page) {
            QStringList texts;
            for (int row = 0; row < page->DBGridPVNotes->rowCount(); ++row) {
                const QTableWidgetItem *item = page->DBGridPVNotes->item(row, 3);
                texts << (item ? item->text() : QString());
            }
            return texts;
        };
        const auto doubleClick = [](TPatientVisitsPage *page, int row) {
            QTableWidget *grid = page->DBGridPVNotes;
            grid->setCurrentCell(row, 0);
            // visualRect answers in viewport coordinates, which is why the mouse events are sent
            // to the viewport and not to the grid.
            const QRect cell = grid->visualRect(grid->model()->index(row, 0));
            // The view takes a double click only on the row the press went to.
            QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        };

        TMessageRecorder messages;
        // 76 lets the visit notes be listed; 78, which is needed to change one, is left out on
        // purpose.
        m_fx.SetRights({6, 76});
        TPatientForm *form = OpenPatient(QStringLiteral("SMITH"));
        ShowTab(form, form->TabSheetEMR);
        auto *page = form->findChild<TPatientVisitsPage *>();
        QVERIFY(page);
        QCOMPARE(notesOf(page),
                 (QStringList{"Today's note", "Visit note", "Old note"}));
        QCOMPARE(page->DBGridPVNotes->item(0, 1)->text(), QStringLiteral("09:05 AM"));
        // The note stores the provider code DR1; the list shows the name.
        QCOMPARE(page->DBGridPVNotes->item(0, 2)->text(), QStringLiteral("Doe, J"));

        // Three days old: shown only; a visit note without feature 78: shown only.
        for (const int row : {2, 1}) {
            // A changed text is handed back even though the dialog was asked for read-only. The
            // unchanged list after the loop shows that such an answer is ignored.
            answers << QStringLiteral("Changed\r\n");
            const qsizetype asked = requests.size();
            doubleClick(page, row);
            QCOMPARE(requests.size(), asked + 1);
            QVERIFY(requests.last().ReadOnly);
        }
        QCOMPARE(notesOf(page), (QStringList{"Today's note", "Visit note", "Old note"}));
        answers.clear();
        answers << QStringLiteral("Rewritten\r\n");
        doubleClick(page, 0);
        QCOMPARE(requests.size(), 3);
        QVERIFY(!requests.last().ReadOnly);
        // The dialog gets the stored text with its line end, not the shortened form shown in the
        // list.
        QCOMPARE(requests.last().NoteText, QStringLiteral("Today's note\r\n"));
        QCOMPARE(notesOf(page), (QStringList{"Rewritten", "Visit note", "Old note"}));
        // Blanks and a line end alone count as an emptied text, so the note is deleted.
        answers << QStringLiteral("  \r\n");
        doubleClick(page, 0);
        QCOMPARE(notesOf(page), (QStringList{"Visit note", "Old note"}));
        QCOMPARE(messages.Count(), 0);
        form->close();

        // Without feature 76 the visit's notes are not listed.
        m_fx.SetRights({6});
        // The window is opened anew so that its list is built under the narrower rights. Today's
        // note was deleted above and the visit note is no longer listed, which leaves the old one.
        form = OpenPatient(QStringLiteral("SMITH"));
        ShowTab(form, form->TabSheetEMR);
        QCOMPARE(notesOf(form->findChild<TPatientVisitsPage *>()), QStringList{"Old note"});
        // The hook refers to requests and answers, which are local to this method, so it must be
        // removed before they go out of scope.
        SetNoteDialogHook({});
    }

    void visitButtonsCheckInOrder_data()
    {
        QTest::addColumn<bool>("withVisit");
        QTest::addColumn<QList<int>>("rights");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        // Each row fails on one condition only: the first three have the right but no visit, the
        // last two have a visit but lack feature 58. The button texts are object names, as the
        // test finds the buttons by them.
        QTest::newRow("detail without visits")
            << false << QList<int>{6, 58} << "BitBtnViewEMR" << "No records on file to view.";
        QTest::newRow("labs without visits")
            << false << QList<int>{6, 58} << "BitBtnLabs" << "No records on file to view.";
        QTest::newRow("print without visits")
            << false << QList<int>{6, 58} << "BitBtnVisitPrint" << "No records on file to print.";
        QTest::newRow("detail without feature 58")
            << true << QList<int>{6} << "BitBtnViewEMR" << "No password clearance.";
        QTest::newRow("print without feature 58")
            << true << QList<int>{6} << "BitBtnVisitPrint" << "No password clearance.";
    }
    void visitButtonsCheckInOrder()
    {
        QFETCH(bool, withVisit);
        QFETCH(QList<int>, rights);
        QFETCH(QString, button);
        QFETCH(QString, message);
        if (withVisit)
            m_fx.AddVisit(FirstVisit, QStringLiteral("SMITH"), {{"CHECK_IN", "N"}});
        TMessageRecorder messages;
        TPatientForm *form = OpenPatient(QStringLiteral("SMITH"));
        // The rights change after the window is open but before the tab is shown, so the clearance
        // must be checked no earlier than that.
        m_fx.SetRights(rights);
        ShowTab(form, form->TabSheetEMR);
        QTest::mouseClick(form->findChild<QPushButton *>(button), Qt::LeftButton);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().type, mtError);
        QCOMPARE(messages.Last().text, message);
    }

    void labsOpenWithoutTheVisionTab()
    {
        m_fx.AddVisit(FirstVisit, QStringLiteral("SMITH"), {{"CHECK_IN", "N"}});
        TMessageRecorder messages;
        TPatientForm *form = OpenPatient(QStringLiteral("SMITH"));
        ShowTab(form, form->TabSheetEMR);
        QTest::mouseClick(form->findChild<QPushButton *>("BitBtnLabs"), Qt::LeftButton);
        TEMRForm *labs = nullptr;
        // The click hands back no pointer to the window it opens, so it is sought among the
        // top-level windows. PatientMode tells it from any other TEMRForm that may be open.
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *emr = qobject_cast<TEMRForm *>(window); emr && emr->PatientMode)
                labs = emr;
        QVERIFY(labs);
        QCOMPARE(labs->SelectedPatient, QStringLiteral("SMITH"));
        QVERIFY(!labs->PanelDiagStudies->PageControlDStudies->isTabVisible(
            labs->PanelDiagStudies->PageControlDStudies->indexOf(
                labs->PanelDiagStudies->TabSheetVisionHearing)));
        QVERIFY(!labs->IsNavButtonEnabled(13));
        QVERIFY(!labs->IsNavButtonEnabled(3));
        // cleanup() closes only PatientForm, so this second window has to be closed here.
        m_fx.Close(labs);
    }

    void visitSearchAnswersTheTypedName()
    {
        for (const bool ok : {true, false}) {
            // Queued before the dialog exists: AskVisitSearch returns only after the dialog is
            // closed, so the timer has to fire inside the dialog's own event loop to type and
            // click there.
            QTimer::singleShot(0, [ok] {
                auto *dialog = qobject_cast<TVisitSearchForm *>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                QTest::keyClicks(dialog->Edit1, QStringLiteral("SMITH, J"));
                QTest::mouseClick(ok ? dialog->BitBtnOK : dialog->BitBtnCancel, Qt::LeftButton);
            });
            const std::optional<QString> answer = AskVisitSearch(nullptr);
            // Cancel gives no value at all, although the same name had been typed, so a caller can
            // tell it from an accepted answer.
            QCOMPARE(answer.has_value(), ok);
            if (ok)
                QCOMPARE(*answer, QStringLiteral("SMITH, J"));
        }
    }

    // Another workstation's unfinished row is never the one this window drops: the other
    // workstation's row stays and it checks the patient in on it.
    void eachWorkstationKeepsItsOwnPlaceholder()
    {
        // Later than the other workstation's clock, so this window's row sorts after its.
        m_fx.Now = QDateTime(QDate(2099, 1, 1), QTime(9, 0));
        m_fx.UseClock();
        auto child = m_fx.Practice->Engine().Child(QStringLiteral("checkin"),
                                                   QStringLiteral("DR1 on WS2"));
        child->start();
        // The child has to be ready before this window opens: it is the first to enter the tab and
        // so gets 30000001, leaving 30000002 for the row made here.
        QVERIFY(child->waitForReadyRead(60000));
        const QByteArray ready = child->readLine().trimmed();
        QVERIFY2(ready.startsWith("READY"), ready.constData());
        QCOMPARE(VisitRows(), QStringList{QStringLiteral("30000001 X")});

        TMessageRecorder messages;
        TPatientForm *form = EnterCheckIn();
        // Two unfinished rows for the same patient stand side by side, so neither the patient nor
        // the X is enough to tell whose row is whose.
        QCOMPARE(VisitRows(),
                 (QStringList{QStringLiteral("30000001 X"), QStringLiteral("30000002 X")}));
        ShowTab(form, form->TabSheetPage1);
        QCOMPARE(VisitRows(), QStringList{QStringLiteral("30000001 X")});

        // The newline ends the child's getline and lets it go on to check the patient in.
        child->write("GO\n");
        QVERIFY(child->waitForFinished(60000));
        const QString out = QString::fromUtf8(child->readAllStandardOutput()).trimmed();
        // Nothing after DONE means that the child saw no message and its check-in was accepted.
        QCOMPARE(out, QStringLiteral("DONE"));
        QCOMPARE(VisitRows(), QStringList{QStringLiteral("30000001 Y")});
    }

    void checkOutOfAVisitHeldElsewhereIsRefused()
    {
        const qint64 recno = m_fx.AddVisit(FirstVisit, QStringLiteral("SMITH"));
        // The visit is signed, so a missing signature cannot be the reason for the refusal; what
        // remains is the record held by the other process.
        m_fx.Add(*m_fx.Form->Archive,
                 {{"VISIT", FirstVisit}, {"PATIENT", "SMITH"}, {"STATUS", "S"}});
        auto child = m_fx.Practice->Engine().StartChild(
            QStringLiteral("hold"), QStringLiteral("DR1 on WS2"),
            {{"QUIL_CHILD_TABLE", m_fx.Form->Visit->TableName()},
             {"QUIL_CHILD_RECNO", QString::number(recno)}});
        QVERIFY(child);
        TMessageRecorder messages;
        TPatientForm *form = EnterCheckIn();
        QTest::mouseClick(CheckInPage(form)->BitBtnCheckOut, Qt::LeftButton);
        // The child is stopped before the comparisons, because a failing one leaves the method at
        // once and would keep the process running.
        QVERIFY(m_fx.Practice->Engine().StopChild(*child));
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().type, mtError);
        // The message has to name the holder, so that the user knows who is keeping the record.
        QVERIFY2(messages.Last().text.contains(QStringLiteral("DR1 on WS2")),
                 qPrintable(messages.Last().text));
        QCOMPARE(m_fx.Visit(FirstVisit).value("CHECK_IN").toString(), QStringLiteral("Y"));
        QCOMPARE(form->PageControl1->currentWidget(), form->TabSheetCheckIn);
    }
};

// One program for both roles. The application object comes first because the child opens windows
// as well, and --child is looked for before Qt Test sees the arguments. Otherwise the result of
// qExec becomes the exit code, which is 0 when all tests pass.
QUIL_TEST_PROGRAM_MAIN(argc, argv)
{
    QApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--child")))
        return RunChild();
    TstCheckInPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_checkinpage.moc"
