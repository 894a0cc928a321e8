/*
 * Drives the mail window and the reminder window with keys and clicks, and checks what their pick
 * lists, spelling buttons and date controls put into the fields. Scripted pick lists stand in for
 * the patient and employee lists: a test sets the choice, triggers the list, then reads the
 * searches it received. The windows find these lists through the form registry, so the factories
 * must be registered and the lists built before a choice can be set. The practice form and its
 * sample rows are made once and shared by all tests.
 */
#include "../data/practicefixture.h"
#include "../framework/calendaranswer.h"
#include "scriptedpicklist.h"

#include "data/engine/table.h"
#include "data/fileform.h"
#include "exchange/emailform.h"
#include "exchange/mailform.h"
#include "framework/contactlist.h"
#include "framework/dateroutines.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/messagerecorder.h"
#include "framework/spellingform.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// Both stay null until the registry runs the matching factory, so a test calls
// EnsureRegisteredForm before it touches them.
TScriptedPickList *PatientPicks = nullptr;
TScriptedPickList *EmployeePicks = nullptr;

// Focus checks mean little in a window that is not active, hence the wait. A failure here marks
// the test as failed but returns only from this helper.
void ShowActive(QWidget &window)
{
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

} // namespace

class TstMailWindows : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;

    // Brings the registry back to a state where no window has been built. The old windows are
    // deleted and their pointers cleared, so a second call cannot delete them twice. The factories
    // read m_form when they run, so the form must be alive by then.
    void RegisterWindows()
    {
        ResetFormRegistry();
        delete PatientPicks;
        delete EmployeePicks;
        delete SpellingForm;
        PatientPicks = EmployeePicks = nullptr;
        SpellingForm = nullptr;
        // The factory keeps the pointer it hands to the registry, so the test and the mail window
        // work on the same list.
        RegisterFormFactory(70, [this] {
            return PatientPicks = new TScriptedPickList(m_form->Patient, "CODE");
        });
        RegisterFormFactory(5, [this] {
            return EmployeePicks = new TScriptedPickList(m_form->Employee, "EMPLOYEE");
        });
        RegisterSpellingForm();
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
        // The sample rows give each list one code with its own address, so the address shown later
        // tells which list it came from.
        AddThroughOwnCursor(*m_form->Patient,
                            {{"CODE", "P7"}, {"LASTNAME", "Pat"}, {"EMAIL", "pat@x.test"}});
        AddThroughOwnCursor(*m_form->Contact,
                            {{"CODE", "SMITH"}, {"LASTNAME", "Smith"}, {"EMAIL", "smith@x.test"}});
        // MARY gets no address; only JOHN is given one below.
        for (const char *code : {"JOHN", "MARY"})
            AddEmployeeWithFeatures(*m_form->Employee, code, {});
        // The rows were added through another cursor, so this one is refreshed before it looks for
        // JOHN.
        m_form->Employee->Refresh();
        QVERIFY(m_form->Employee->Locate("EMPLOYEE", {"JOHN"}));
        m_form->Employee->Edit();
        m_form->Employee->FieldByName("EMAIL").SetAsString("john@x.test");
        m_form->Employee->Post();
        for (TTable *table : {m_form->Patient, m_form->Contact, m_form->Employee})
            table->Refresh();

        RegisterWindows();
    }

    void cleanupTestCase()
    {
        // Called here to delete the windows that use the practice form's tables while those tables
        // still exist. The reset that follows is for the factories it has just registered again.
        RegisterWindows();
        ResetFormRegistry();
        m_form.reset();
        m_fixture.reset();
    }

    void recipientFromEachList()
    {
        TMessageRecorder messages;
        TMailForm form;
        form.FormSetup();
        ShowActive(form);
        // Builds both lists now, since the pointers are written to before any key is pressed.
        EnsureRegisteredForm(70);
        EnsureRegisteredForm(5);

        // [F5] in the patient code: the code and its address; the other codes cleared.
        form.SetRecipient(QString(), "OLD", "OLDER", "old@x.test");
        form.MaskEditPatient->setText("P");
        PatientPicks->Choice = "P7";
        QTest::keyClick(form.MaskEditPatient, Qt::Key_F5);
        QCOMPARE(PatientPicks->Searched, QStringList{"P"});
        QCOMPARE(form.MaskEditPatient->text(), "P7");
        QCOMPARE(form.MaskEditContact->text(), "");
        QCOMPARE(form.MaskEditEmployee->text(), "");
        QCOMPARE(form.EditAddress->text(), "pat@x.test");
        QVERIFY(form.EditSubject->hasFocus());

        // A list closed without a pick changes nothing; Shift+F5 opens none.
        PatientPicks->Choice.clear();
        QTest::mouseClick(form.SpeedButtonPatient, Qt::LeftButton);
        QTest::keyClick(form.MaskEditPatient, Qt::Key_F5, Qt::ShiftModifier);
        // One search from [F5] and one from the button make two; Shift+F5 must not add a third.
        QCOMPARE(PatientPicks->Searched.size(), 2);
        QCOMPARE(form.MaskEditPatient->text(), "P7");
        QCOMPARE(form.EditAddress->text(), "pat@x.test");

        // The employee list's pick.
        EmployeePicks->Choice = "JOHN";
        QTest::mouseClick(form.SpeedButtonEmployee, Qt::LeftButton);
        QCOMPARE(form.MaskEditEmployee->text(), "JOHN");
        QCOMPARE(form.MaskEditPatient->text(), "");
        QCOMPARE(form.EditAddress->text(), "john@x.test");

        // The address list, a fresh one, searching for the code typed.
        form.MaskEditContact->setText("SMI");
        QString searched;
        // The key press below does not return while the address list is open, so the answer is
        // queued first and runs inside the list's own event loop. If another window or none is
        // active then, nothing is recorded and the comparison with "SMI" fails.
        QTimer::singleShot(0, [&searched] {
            auto *list = qobject_cast<TContactList *>(QApplication::activeModalWidget());
            if (!list)
                return;
            // Read before OK is clicked, while the list is still open. The variable is captured by
            // reference and outlives the key press.
            searched = list->SearchText;
            list->BitBtnOKClick();
        });
        QTest::keyClick(form.MaskEditContact, Qt::Key_F5);
        QCOMPARE(searched, "SMI");
        QCOMPARE(form.MaskEditContact->text(), "SMITH");
        QCOMPARE(form.MaskEditEmployee->text(), "");
        QCOMPARE(form.EditAddress->text(), "smith@x.test");
        // None of the picks, nor the closed list, may raise a message.
        QCOMPARE(messages.Count(), 0);
        form.close();
    }

    // Each "&Spelling" hands its text to the shared spell checker, obtained through the
    // registry; a correctly spelt text comes back as it was.
    void spellingButtonsReachTheSpellChecker()
    {
        TMessageRecorder messages;
        // Earlier tests may have built the spell checker; starting over makes sure that the button
        // is what creates it.
        RegisterWindows();
        TMailForm mail;
        mail.FormSetup();
        mail.Memo1->setPlainText("Hello there");
        QVERIFY(!RegisteredForm(40));
        QTest::mouseClick(mail.BitBtn9, Qt::LeftButton);
        QVERIFY(RegisteredForm(40));
        // The registry and the global pointer must name the same window, or there would be two
        // spell checkers.
        QCOMPARE(RegisteredForm(40), SpellingForm);
        QCOMPARE(mail.Memo1->toPlainText(), "Hello there");
        mail.close();

        TEmailForm reminders;
        reminders.FormCreate();
        // Puts the record in Browse first, so the Edit state seen after the click can only come
        // from the spelling button.
        reminders.TableFirm().Refresh();
        QCOMPARE(reminders.TableFirm().State(), TDataSetState::Browse);
        QTest::mouseClick(reminders.BitBtnSpellHeading, Qt::LeftButton);
        // The heading is checked in the practice record's edit.
        QCOMPARE(reminders.TableFirm().State(), TDataSetState::Edit);
        reminders.reject();
    }

    void reminderProvidersAndDates()
    {
        TMessageRecorder messages;
        TEmailForm form;
        form.FormCreate();
        ShowActive(form);
        EnsureRegisteredForm(5);
        // Drops searches left by other tests, so the exact list compared below holds just this
        // one.
        EmployeePicks->Searched.clear();

        // "From" fills "To" while that is empty and moves on to it.
        EmployeePicks->Choice = "JOHN";
        // The "J" typed is what the list is asked to search for; the choice then replaces it in
        // "From" and is copied into the empty "To".
        form.MaskEditProvider1->setText("J");
        QTest::keyClick(form.MaskEditProvider1, Qt::Key_F5);
        QCOMPARE(EmployeePicks->Searched, QStringList{"J"});
        QCOMPARE(form.MaskEditProvider1->text(), "JOHN");
        QCOMPARE(form.MaskEditProvider2->text(), "JOHN");
        QVERIFY(form.MaskEditProvider2->hasFocus());
        // A different code from "From", so the later check can tell a kept "To" from one filled
        // again.
        EmployeePicks->Choice = "MARY";
        QTest::mouseClick(form.SpeedButtonProvider2, Qt::LeftButton);
        QCOMPARE(form.MaskEditProvider2->text(), "MARY");
        QVERIFY(form.MaskEditDate1->hasFocus());
        // A later "From" keeps the "To" given.
        EmployeePicks->Choice = "JOHN";
        QTest::mouseClick(form.SpeedButtonProvider1, Qt::LeftButton);
        QCOMPARE(form.MaskEditProvider2->text(), "MARY");

        // The spin buttons step a day; the calendar takes the day chosen, then "To" is next.
        form.MaskEditDate1->setText("03/10/2025");
        form.MaskEditDate2->setText("03/31/2025");
        // The date buttons are found by object name: the field's name followed by Up, Down or
        // Pick.
        const auto button = [&form](const char *name) {
            return form.findChild<QToolButton *>(QLatin1String(name));
        };
        // Up takes 03/10 to 03/11, and Down below takes 03/31 to 03/30; each moves only its own
        // field.
        QTest::mouseClick(button("MaskEditDate1Up"), Qt::LeftButton);
        QCOMPARE(form.MaskEditDate1->text(), "03/11/2025");
        QTest::mouseClick(button("MaskEditDate2Down"), Qt::LeftButton);
        QCOMPARE(form.MaskEditDate2->text(), "03/30/2025");
        QCOMPARE(button("MaskEditDate1Down")->toolTip(), "Select previous/next date");
        QCOMPARE(button("MaskEditDate1Pick")->toolTip(), "Select date [F5]");
        // Stays 0 if no calendar appears, which fails the check below.
        int shown = 0;
        // Arranged before the click, because the click opens the calendar and waits for it. The
        // date is noted before OK, to show that the calendar starts on the day in the field.
        OnCalendar([&shown](TSelectDateForm &calendar) {
            shown = calendar.SelectedDate;
            QTest::mouseClick(calendar.BitBtnOK, Qt::LeftButton);
        });
        QTest::mouseClick(button("MaskEditDate1Pick"), Qt::LeftButton);
        // The calendar holds a date as one number, year then month then day: 03/11/2025 is
        // 20250311.
        QCOMPARE(shown, 20250311);
        QCOMPARE(form.MaskEditDate1->text(), "03/11/2025");
        // The window is not active again yet: the control its focus returns to.
        QCOMPARE(form.focusWidget(), form.MaskEditDate2);
        QCOMPARE(messages.Count(), 0);
        form.reject();
    }
};

// Supplies main for this test class; the moc output follows because the class is declared in this
// .cpp file.
QTEST_MAIN(TstMailWindows)
#include "tst_mailwindows.moc"
