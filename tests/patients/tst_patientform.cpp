/*
 * Drives the patient file window through its controls: the tests set GotoCode, call FormSetup(),
 * click or type, and check the outcome on the form or through a table cursor of their own. A
 * started file form supplies the tables, and one window, PatientForm, is opened and closed again
 * from test to test. The slots build on each other: rows saved by an earlier test are the starting
 * point of later ones, so their order matters. Messages go to a recorder that cleanup() inspects
 * after each test; a test that expects a message puts a recorder of its own in front of it.
 */
#include "../data/practicefixture.h"

#include "data/optionset.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/dialogseam.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagerecorder.h"
#include "patients/alertform.h"
#include "data/views/fieldbinder.h"
#include "patients/patientform.h"
#include "patients/patientinsurancepage.h"
#include "patients/patientpage.h"
#include "shell/audittrailform.h"
#include "../shell/modalhelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>
#include <optional>

namespace {

// A tab built elsewhere, counting what the patient file asks of it.
class TCountingPage : public TPatientPage
{
public:
    using TPatientPage::TPatientPage;
    // Keeps the pointer and copies nothing, so that a test can compare it with the form's own
    // TablePatient.
    void AttachPatient(TTable *patient) override { Patient = patient; }
    void LoadPage() override
    {
        // The code is read from the table at the moment of loading. LoadedCode therefore tells
        // which record was current then, even if the cursor moves afterwards; without a table it
        // is empty.
        ++Loads;
        LoadedCode = Patient ? Patient->FieldByName("CODE").AsString() : QString();
    }
    // Posts only ever grows, also over several saves, so a test notes the value before the save
    // and compares afterwards.
    void BeforePatientPost() override { ++Posts; }

    TTable *Patient = nullptr;
    int Loads = 0;
    int Posts = 0;
    QString LoadedCode;
};

// Set by the factory registered in initTestCase(), so it points to the page built last. The tests
// that read its counters run before a second patient window is created.
TCountingPage *FamilyPage = nullptr;

} // namespace

// The patient file, driven headless: opening, set-up, page switching and saving.
class TstPatientForm : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    // Started from m_fixture with m_host, so it has to go before both. Members are destroyed in
    // reverse order of declaration, which keeps this true even where cleanupTestCase() has not
    // reset it.
    std::unique_ptr<TFileForm> m_form;
    // Answers any message no test expected, so that a stray dialog fails the test in
    // cleanup() instead of waiting modally for a click that never comes.
    std::unique_ptr<TMessageRecorder> m_unexpected;
    // The patient alerts shown: "code: memo".
    QStringList m_alerts;

    // Adds a patient who is their own guarantor: CLIENTTYPE "S" with CLIENT equal to CODE. Values
    // in "more" replace the defaults of the same name, because inserting one map into another
    // overwrites common keys; MEMB1, for example, passes CLIENTTYPE "P" and CLIENT "HEAD1" to hang
    // under another patient.
    void AddPatient(const QString &code, const QString &last, const QVariantMap &more = {})
    {
        QVariantMap values{{"CODE", code},       {"LASTNAME", last}, {"FIRSTNAME", "ANN"},
                           {"CLIENTTYPE", "S"},  {"CLIENT", code},   {"SEX", "F"},
                           {"BIRTHDATE", QDate(1990, 1, 2)}};
        values.insert(more);
        AddRow(*m_form->Patient, values);
    }

    // Counts by walking the whole audit table with a cursor of its own, so the form's cursors stay
    // where they are. Rows pile up over the run, since several tests open the same patient;
    // callers compare with an earlier count instead of expecting a fixed number.
    int AuditRows(const QString &code, const QString &description)
    {
        TTable audit;
        CloneTableSettings(audit, *m_form->Audit);
        audit.Open();
        int count = 0;
        for (audit.First(); !audit.Eof(); audit.Next())
            if (audit.FieldByName("PATIENT").AsString() == code
                && audit.FieldByName("AUDIT_DESC").AsString() == description)
                ++count;
        return count;
    }

    // Writes the station number to the first firm row and the US zip choice to option 88. Both are
    // stored in the practice and outlive the test, so callers set them back to 0 and false when
    // they are done.
    void SetPractice(int station, bool usZip)
    {
        TTable &firm = *m_form->Firm;
        firm.First();
        firm.Edit();
        firm.FieldByName("DS_SYNC_ID").SetAsInteger(station);
        firm.Post();
        TPracticeOptionSet options;
        // Loaded first, so that saving changes this one flag and writes the other options back as
        // they were.
        options.Load();
        options.SetFlag(88, usZip);
        // A failed check here leaves only this helper: the test is marked as failed, but its next
        // line still runs.
        QVERIFY(options.Save());
    }

    // Puts a zip into the look-up table as a row of type "5", with the city in DESC1 and the state
    // in DESC2. A zip already there is left alone, so calling this for every data row makes no
    // duplicates, but it does not change a known zip's city either.
    void LearnZip(const QString &zip, const QString &city, const QString &state)
    {
        TTable lookup;
        CloneTableSettings(lookup, *m_form->Lookup);
        lookup.Open();
        if (!lookup.Locate("TYPE;CODE", {"5", zip}))
            AddRow(lookup, {{"TYPE", "5"}, {"CODE", zip}, {"DESC1", city}, {"DESC2", state}});
    }

    // Dates the recall relative to Today(), so the tests hold on whatever day they run: -1 is
    // yesterday and already due, 1 is tomorrow and not yet due.
    void AddRecall(const QString &patient, const QString &type, int days, const QString &desc)
    {
        TTable recall;
        CloneTableSettings(recall, *m_form->Recall);
        recall.Open();
        AddRow(recall, {{"PATIENT", patient}, {"RCL_TYPE", type},
                        {"DATE", Today().addDays(days)}, {"DESC", desc}});
    }

    // Enters text as a user would. Selecting everything first makes the keys replace the old
    // content instead of adding to it, and the closing Tab leaves the box, so that what the form
    // does on leaving a control gets its turn.
    static void Type(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Tab);
    }

    // Optional because the recorder must not start with the test object: initTestCase() builds it
    // in place once the practice is running, and cleanupTestCase() ends it before the windows are
    // deleted.
    std::optional<TDialogRecorder> m_alertFormShown;

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
        // Stays in place for the whole run. While a test has a TMessageRecorder of its own,
        // messages land there and not here, which is why an expected message does not fail
        // cleanup().
        m_unexpected = std::make_unique<TMessageRecorder>();
        m_alertFormShown.emplace(TDialogRecorder::OnlyEach);
        // Turns each alert window into one line of m_alerts, such as "BAKER1: Check the insurance
        // card". The memo is trimmed so that a trailing line break does not upset the comparison.
        m_alertFormShown->AnswerEach<TAlertForm>([this](TAlertForm &alert) {
            m_alerts << alert.LabelCode->text() + ": " + alert.Memo1->toPlainText().trimmed();
        });
        // Start-up opens the zip codes' table; the fixture may leave it to its first user.
        if (!m_form->Lookup->Active())
            m_form->Lookup->Open();
        // Must come before the first patient window is created, which happens in opening(). From
        // then on the family tab holds a counting page, while a tab without a registered page
        // stays empty.
        RegisterPatientPage("TabSheetFamily", [](TPatientForm *) {
            FamilyPage = new TCountingPage;
            return FamilyPage;
        });
        // NavNext is expected to lead from ADAMS1 to BAKER1 to CLARK1, so a patient added by
        // another test must not land between these. Each code is the last name plus one digit,
        // from which opening() derives the window title.
        AddPatient("ADAMS1", "ADAMS");
        AddPatient("BAKER1", "BAKER");
        AddPatient("CLARK1", "CLARK");
    }

    // Runs after every test function and after every data row, also when a check failed and the
    // rest of the test was skipped.
    void cleanup()
    {
        // A test that failed half-way must not leave a half-entered patient to the next.
        if (PatientForm && PatientForm->TablePatient->Active()
            && PatientForm->TablePatient->State() != TDataSetState::Browse)
            PatientForm->TablePatient->Cancel();
        QStringList texts;
        for (const TRecordedMessage &message : m_unexpected->Messages())
            texts << message.text;
        // Cleared before the check below, because a failing QVERIFY2 returns at once; the messages
        // would otherwise still be there and be blamed on the next test as well.
        m_unexpected->Clear();
        QVERIFY2(texts.isEmpty(), qPrintable("Unexpected messages: " + texts.join(" | ")));
    }

    // Takes things down in the reverse order of their use: the windows go while the file form and
    // its tables still exist, and the fixture that started the file form goes last. Deleting a
    // window that was never created does nothing, as its pointer is null.
    void cleanupTestCase()
    {
        m_alertFormShown.reset();
        delete PatientAlertForm;
        delete PatientForm;
        m_unexpected.reset();
        m_form.reset();
        m_fixture.reset();
    }

    // The column recordOf names a patient by code only for readability; opening() turns it into a
    // record number. The third row gives both ways at once, BAKER1 by code and CLARK1 by number,
    // and so settles which one wins.
    void opening_data()
    {
        QTest::addColumn<QString>("gotoCode");
        QTest::addColumn<QString>("recordOf");
        QTest::addColumn<QString>("shown");

        QTest::newRow("by code") << "BAKER1" << QString() << "BAKER1";
        QTest::newRow("by record number") << QString() << "CLARK1" << "CLARK1";
        QTest::newRow("code wins over record number") << "BAKER1" << "CLARK1" << "BAKER1";
        QTest::newRow("unknown code stays on the first") << "NOSUCH" << QString() << "ADAMS1";
    }

    void opening()
    {
        QFETCH(QString, gotoCode);
        QFETCH(QString, recordOf);
        QFETCH(QString, shown);

        // The window made here is the one the following tests use, several of them without
        // checking for it, so this test has to stay ahead of them.
        if (!PatientForm)
            CreateLocalisedForm(PatientForm);
        QVERIFY(PatientForm);
        PatientForm->GotoCode = gotoCode;
        if (!recordOf.isEmpty()) {
            // Moves the file form's patient cursor, not the window's, to learn the record number
            // the window is then asked to open.
            QVERIFY(m_form->Patient->Locate("CODE", {recordOf}));
            PatientForm->SavedRecordNumber = m_form->Patient->RecNo();
        }
        PatientForm->FormSetup();
        QVERIFY(PatientForm->SetUpDone);
        QCOMPARE(PatientForm->TablePatient->FieldByName("CODE").AsString(), shown);
        // No middle initial: one blank between the names.
        QCOMPARE(PatientForm->windowTitle(),
                 "Patient File - ANN " + shown.chopped(1) + " (" + shown + ")");
        QCOMPARE(PatientForm->DBTextCode->text(), shown);
        QVERIFY(!PatientForm->CodeEditShown());
        QVERIFY(PatientForm->PageControl1->isTabVisible(
            PatientForm->PageControl1->indexOf(PatientForm->TabSheetFamily)));
        // Closing must use up the request. If the code or the record number survived, the next
        // opening would go to the previous patient; the unknown code row, for one, could then not
        // be relied on to end at ADAMS1. LastCode is what remains of the visit.
        PatientForm->close();
        QVERIFY(!PatientForm->SetUpDone);
        QCOMPARE(PatientForm->LastCode, shown);
        QVERIFY(PatientForm->GotoCode.isEmpty());
        QCOMPARE(PatientForm->SavedRecordNumber, qint64(0));
        QVERIFY(!PatientForm->TablePatient->Active());
    }

    // The begin and end rows of the trail come in pairs around a visit. Moving on from ADAMS1 has
    // to close its visit with exactly one end row and begin one for BAKER1. As the end rows are
    // counted before FormSetup(), an end row written too early, during set-up, would show too.
    void accessTrailRowsFollowTheRecordShown()
    {
        const int beginsBefore = AuditRows("ADAMS1", "Patient Record Accessed - Begin");
        const int endsBefore = AuditRows("ADAMS1", "Patient Record Accessed - End");
        PatientForm->GotoCode = "ADAMS1";
        PatientForm->FormSetup();
        QVERIFY(PatientForm->TrailOn);
        QVERIFY(AuditRows("ADAMS1", "Patient Record Accessed - Begin") > beginsBefore);
        PatientForm->NavNext->click();
        QCOMPARE(PatientForm->TablePatient->FieldByName("CODE").AsString(), "BAKER1");
        QCOMPARE(AuditRows("ADAMS1", "Patient Record Accessed - End"), endsBefore + 1);
        QVERIFY(AuditRows("BAKER1", "Patient Record Accessed - Begin") > 0);
        PatientForm->close();
    }

    void pagesLoadWhenShown()
    {
        PatientForm->GotoCode = "CLARK1";
        PatientForm->FormSetup();
        QVERIFY(FamilyPage);
        QCOMPARE(FamilyPage->Patient, PatientForm->TablePatient);
        // Taken after FormSetup(), so that loads done during set-up do not count; showing the tab
        // must add exactly one.
        const int loads = FamilyPage->Loads;
        PatientForm->PageControl1->setCurrentWidget(PatientForm->TabSheetFamily);
        QCOMPARE(PatientForm->CurrentPage, PatientForm->TabSheetFamily);
        QCOMPARE(FamilyPage->Loads, loads + 1);
        QCOMPARE(FamilyPage->LoadedCode, "CLARK1");

        // Moving to another patient reloads the page shown.
        PatientForm->NavPrior->click();
        // The step back from CLARK1 leads to BAKER1. The page shows the new code only if it was
        // loaded after the cursor had moved.
        QCOMPARE(FamilyPage->LoadedCode, "BAKER1");

        // A tab whose page is not registered in this run stays empty.
        QVERIFY(PatientForm->TabSheetAppts->findChildren<QWidget *>().isEmpty());

        // Cancel on another page returns to page 1 and keeps the window open.
        PatientForm->BitBtnCancel->click();
        QCOMPARE(PatientForm->PageControl1->currentWidget(), PatientForm->TabSheetPage1);
        QCOMPARE(PatientForm->CurrentPage, PatientForm->TabSheetPage1);
        QVERIFY(PatientForm->SetUpDone);
        // On page 1 without a pending edit it closes.
        PatientForm->BitBtnCancel->click();
        QVERIFY(!PatientForm->SetUpDone);
    }

    // Walks a new patient from the New button to the stored row, with one refused save on the way.
    // The row it leaves, SMITH1 with its social security number, is what the next test collides
    // with.
    void savingANewPatientThroughTheForm()
    {
        PatientForm->GotoCode = "ADAMS1";
        PatientForm->FormSetup();
        PatientForm->show();
        PatientForm->BitBtnNew->click();
        QVERIFY(PatientForm->CodeEditShown());
        QCOMPARE(PatientForm->TablePatient->State(), TDataSetState::Insert);
        // Nothing typed yet: no blanks and no empty brackets after the window's name.
        QCOMPARE(PatientForm->windowTitle(), "Patient File");

        Type(PatientForm->DBEditCode, "SMITH1");
        Type(PatientForm->DBEditLastName, "SMITH");
        Type(PatientForm->DBEditFirstName, "JOHN");
        Type(PatientForm->DBEditMiddle, "Q");
        Type(PatientForm->DBEditSS, "123-45-6789");
        // Typed as month, day, year: the stored date checked at the end is 1 May 1980, not 5
        // January.
        Type(PatientForm->DBEditBirthDate, "05/01/1980");

        {
            // No sex chosen yet: refused, the row stays new and the window open.
            TMessageRecorder recorder;
            PatientForm->BitBtnOK->click();
            QCOMPARE(recorder.Count(), 1);
            QCOMPARE(recorder.Last().text, "Missing sex designation.");
            QCOMPARE(PatientForm->TablePatient->State(), TDataSetState::Insert);
            QVERIFY(PatientForm->SetUpDone);
            QCOMPARE(PatientForm->PageControl1->currentWidget(), PatientForm->TabSheetPage1);
        }

        // Looked up by the item's data, "M", and not by its caption. Setting the index from code
        // does not emit activated(), which Qt keeps for a choice made by the user, so the test
        // emits it itself to make the form take the value.
        const int male = PatientForm->DBComboBoxSex->findData("M");
        PatientForm->DBComboBoxSex->setCurrentIndex(male);
        emit PatientForm->DBComboBoxSex->activated(male);
        // Noted after the refused save, so that only the save that goes through can raise the
        // count.
        const int posts = FamilyPage->Posts;
        {
            TMessageRecorder recorder;
            PatientForm->BitBtnOK->click();
            QCOMPARE(recorder.Count(), 0);
        }
        QVERIFY(FamilyPage->Posts > posts);
        QVERIFY(!PatientForm->SetUpDone);

        // A fresh cursor shows what was stored, not what the window still holds. FULLNAME and
        // CLIENT were never typed: the save composed "SMITH, JOHN Q" from the three names and made
        // the patient their own guarantor.
        TTable check;
        CloneTableSettings(check, *m_form->Patient);
        check.Open();
        QVERIFY(check.Locate("CODE", {"SMITH1"}));
        QCOMPARE(check.FieldByName("FULLNAME").AsString(), "SMITH, JOHN Q");
        QCOMPARE(check.FieldByName("BIRTHDATE").AsDate(), QDate(1980, 5, 1));
        QCOMPARE(check.FieldByName("SEX").AsString(), "M");
        QCOMPARE(check.FieldByName("CLIENT").AsString(), "SMITH1");
    }

    // Needs SMITH1 from the test before, which has the same number. The duplicate is a warning and
    // not a refusal: the new row is stored, as the Browse state on SMITH2 shows, but the window
    // stays open so that the number can be corrected.
    void duplicateSocialSecurityKeepsTheWindowOpen()
    {
        PatientForm->GotoCode = "ADAMS1";
        PatientForm->FormSetup();
        PatientForm->BitBtnNew->click();
        Type(PatientForm->DBEditCode, "SMITH2");
        Type(PatientForm->DBEditLastName, "SMITH");
        Type(PatientForm->DBEditFirstName, "JANE");
        Type(PatientForm->DBEditSS, "123-45-6789");
        // Birth date and sex are filled in directly, since a missing sex would be refused with a
        // message of its own before the duplicate could be reported.
        PatientForm->TablePatient->FieldByName("BIRTHDATE").SetAsDate(QDate(1982, 3, 4));
        PatientForm->TablePatient->FieldByName("SEX").SetAsString("F");

        TMessageRecorder recorder;
        PatientForm->BitBtnOK->click();
        QCOMPARE(recorder.Count(), 1);
        QCOMPARE(recorder.Last().text,
                 "Social security number already used by patient: SMITH1");
        QCOMPARE(recorder.Last().type, mtWarning);
        QCOMPARE(PatientForm->TablePatient->State(), TDataSetState::Browse);
        QCOMPARE(PatientForm->TablePatient->FieldByName("CODE").AsString(), "SMITH2");
        QVERIFY(PatientForm->SetUpDone);
        PatientForm->close();
    }

    void deleteAsksAndFollowsTheRules()
    {
        AddPatient("HEAD1", "HEAD");
        // MEMB1 names HEAD1 as its guarantor, which is what makes HEAD1 impossible to delete;
        // GONE1 has nobody depending on it.
        AddPatient("MEMB1", "MEMB", {{"CLIENTTYPE", "P"}, {"CLIENT", "HEAD1"}});
        AddPatient("GONE1", "GONE");
        PatientForm->GotoCode = "HEAD1";
        PatientForm->FormSetup();
        {
            TMessageRecorder recorder;
            recorder.Answer(mrYes);
            PatientForm->BitBtnDelete->click();
            // The question comes first and the refusal after it, so even a Yes ends in a second
            // message.
            QCOMPARE(recorder.Count(), 2);
            QCOMPARE(recorder.Messages()[0].text, "Delete record?");
            QCOMPARE(recorder.Last().text,
                     "Cannot delete a patient that is the guarantor of another patient.");
        }
        PatientForm->close();

        PatientForm->GotoCode = "GONE1";
        PatientForm->FormSetup();
        {
            TMessageRecorder recorder;
            // One recorder covers both clicks. The No has to leave GONE1 current and the Yes has
            // to remove it, and a count of two proves that each click asked once and said nothing
            // more.
            recorder.Answer(mrNo);
            PatientForm->BitBtnDelete->click();
            QCOMPARE(PatientForm->TablePatient->FieldByName("CODE").AsString(), "GONE1");
            recorder.Answer(mrYes);
            PatientForm->BitBtnDelete->click();
            QCOMPARE(recorder.Count(), 2);
        }
        QVERIFY(!m_form->Patient->Locate("CODE", {"GONE1"}));
        PatientForm->close();
    }

    void defaultSettingsWindowCreatesPatientZero()
    {
        // A second window beside PatientForm, held in a local pointer. The mode has to be chosen
        // before FormSetup(), which opens patient "0" and makes the row if there is none. With
        // ReleaseOnClose the window frees itself, so nothing here deletes it.
        TPatientForm *defaults = nullptr;
        CreateLocalisedForm(defaults);
        defaults->SetDefaultSettingsMode(true);
        defaults->FormSetup();
        defaults->ReleaseOnClose = true;
        QCOMPARE(defaults->TablePatient->FieldByName("CODE").AsString(), "0");
        QCOMPARE(defaults->windowTitle(), "Enter Default Patient Fields");
        QVERIFY(!defaults->PageControl1->isTabVisible(
            defaults->PageControl1->indexOf(defaults->TabSheetFamily)));
        QVERIFY(!defaults->NavNext->isEnabled());
        TTable all;
        CloneTableSettings(all, *m_form->Patient);
        all.Open();
        QVERIFY(all.Locate("CODE", {"0"}));
        QCOMPARE(all.FieldByName("CLIENTTYPE").AsString(), "S");
        // Turns null when the window is destroyed. The check is repeated while events are
        // processed, because the window need not be gone by the time close() returns.
        QPointer<TPatientForm> guard(defaults);
        defaults->close();
        QTRY_VERIFY(guard.isNull());

        // The normal window never shows it.
        PatientForm->GotoCode = "0";
        PatientForm->FormSetup();
        QVERIFY(PatientForm->TablePatient->FieldByName("CODE").AsString() != "0");
        PatientForm->close();
    }

    // The caption, the tabs and the patients shown follow the mode the caller chose, whatever
    // the table's filter was left at.
    void modeIsTheCallersNotTheFilters()
    {
        if (!PatientForm)
            CreateLocalisedForm(PatientForm);
        PatientForm->GotoCode = "BAKER1";
        // Sets the filter against the mode on purpose. Patient "0" exists by now, made by the test
        // above, so failing to find it further down proves that FormSetup() switched the filter
        // back on.
        PatientForm->TablePatient->SetFiltered(false);
        PatientForm->FormSetup();
        QVERIFY(!PatientForm->DefaultSettingsMode());
        QVERIFY(PatientForm->windowTitle().startsWith("Patient File - "));
        QVERIFY(PatientForm->PageControl1->isTabVisible(
            PatientForm->PageControl1->indexOf(PatientForm->TabSheetFamily)));
        QVERIFY(PatientForm->NavNext->isEnabled());
        QVERIFY(!PatientForm->TablePatient->Locate("CODE", {"0"}));

        TPatientForm *defaults = nullptr;
        CreateLocalisedForm(defaults);
        defaults->SetDefaultSettingsMode(true);
        // The opposite case: a filter that hides patient "0" is on, yet the mode asks for exactly
        // that patient.
        defaults->TablePatient->SetFiltered(true);
        defaults->FormSetup();
        QCOMPARE(defaults->TablePatient->FieldByName("CODE").AsString(), "0");
        QCOMPARE(defaults->windowTitle(), "Enter Default Patient Fields");
        defaults->ReleaseOnClose = true;
        QPointer<TPatientForm> guard(defaults);
        defaults->close();
        QTRY_VERIFY(guard.isNull());
        PatientForm->close();
    }

    void newPatientTakesSyncKeysAndTeachesItsZip()
    {
        // Patient "0" (made by the test above) carries sync keys of its own; the new row
        // must not keep them.
        SetPractice(7, false);
        // Gives station 7 a highest record number of 41, so the next new patient has to get 42.
        AddPatient("SYNC1", "SYNC", {{"SYNC_ID", 7}, {"SYNC_REC", 41}});
        PatientForm->GotoCode = "ADAMS1";
        PatientForm->FormSetup();
        PatientForm->show();
        PatientForm->BitBtnNew->click();
        Type(PatientForm->DBEditCode, "ZIPPY1");
        Type(PatientForm->DBEditLastName, "ZIPPY");
        Type(PatientForm->DBEditFirstName, "ZOE");
        Type(PatientForm->DBEditCity, "Springfield");
        Type(PatientForm->DBEditState, "IL");
        Type(PatientForm->DBEditZip, "62704");
        PatientForm->TablePatient->FieldByName("BIRTHDATE").SetAsDate(QDate(1970, 1, 1));
        PatientForm->TablePatient->FieldByName("SEX").SetAsString("F");
        {
            TMessageRecorder recorder;
            PatientForm->BitBtnOK->click();
            QCOMPARE(recorder.Count(), 0);
        }
        // Put back before the checks, because a failing check leaves the function and later tests
        // would go on as station 7.
        SetPractice(0, false);

        TTable check;
        CloneTableSettings(check, *m_form->Patient);
        check.Open();
        QVERIFY(check.Locate("CODE", {"ZIPPY1"}));
        QCOMPARE(check.FieldByName("SYNC_ID").AsInteger(), 7);
        QCOMPARE(check.FieldByName("SYNC_REC").AsInteger(), 42);
        QCOMPARE(check.FieldByName("SYNC_STAT").AsInteger(), 1);

        TTable lookup;
        CloneTableSettings(lookup, *m_form->Lookup);
        lookup.Open();
        // Nothing in this test put 62704 into the look-up table beforehand; saving the patient
        // taught it the city and state typed.
        QVERIFY(lookup.Locate("TYPE;CODE", {"5", "62704"}));
        QCOMPARE(lookup.FieldByName("DESC1").AsString(), "Springfield");
        QCOMPARE(lookup.FieldByName("DESC2").AsString(), "IL");
    }

    void leavingTheZip_data()
    {
        QTest::addColumn<bool>("usZip");
        QTest::addColumn<QString>("typedCity");
        QTest::addColumn<QString>("typedZip");
        QTest::addColumn<QString>("zip");
        QTest::addColumn<QString>("city");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("message");

        const QString invalid = "ZIP code entered is not a valid US ZIP Code.";
        // With the US option on, a letter o typed among the digits counts as a zero: "6o7o1"
        // becomes 60701, and the look-up then runs on the corrected zip. The last row types the
        // same with the option off and gets it back unchanged.
        QTest::newRow("normalised, city and state learned")
            << true << "" << "6o7o1" << "60701" << "Springfield" << "IL" << "";
        QTest::newRow("ten characters with the dash")
            << true << "" << "60701-0o12" << "60701-0012" << "" << "" << "";
        QTest::newRow("a typed city is kept")
            << true << "Chicago" << "60701" << "60701" << "Chicago" << "" << "";
        // The refusal and the look-up are independent: 607 is too short for a US zip and brings
        // the message, but it has a row in the look-up table and still fills city and state.
        QTest::newRow("invalid zip refused, city still looked up")
            << true << "" << "607" << "607" << "Shortville" << "KS" << invalid;
        QTest::newRow("without the US option the zip stays as typed")
            << false << "" << "6o7o1" << "6o7o1" << "" << "" << "";
    }

    void leavingTheZip()
    {
        QFETCH(bool, usZip);
        QFETCH(QString, typedCity);
        QFETCH(QString, typedZip);
        QFETCH(QString, zip);
        QFETCH(QString, city);
        QFETCH(QString, state);
        QFETCH(QString, message);

        // The option and the two zips have to be in the tables before the zip is left. This runs
        // for every data row, which LearnZip() allows by skipping a zip it finds.
        SetPractice(0, usZip);
        LearnZip("60701", "Springfield", "IL");
        LearnZip("607", "Shortville", "KS");
        PatientForm->GotoCode = "CLARK1";
        PatientForm->FormSetup();
        PatientForm->show();
        if (!typedCity.isEmpty())
            Type(PatientForm->DBEditCity, typedCity);
        {
            TMessageRecorder recorder;
            QLineEdit *edit = PatientForm->DBEditZip;
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, typedZip);
            QTest::keyClick(edit, Qt::Key_Return);
            QCOMPARE(recorder.Count(), message.isEmpty() ? 0 : 1);
            if (!message.isEmpty())
                QCOMPARE(recorder.Last().text, message);
        }
        TTable &patient = *PatientForm->TablePatient;
        QCOMPARE(patient.FieldByName("ZIP").AsString(), zip);
        QCOMPARE(patient.FieldByName("CITY").AsString(), city);
        QCOMPARE(patient.FieldByName("STATE").AsString(), state);
        QCOMPARE(PatientForm->DBEditZip->text(), zip);
        QCOMPARE(PatientForm->DBEditCity->text(), city);
        // Drops the pending edit, so CLARK1 is stored unchanged and the next data row starts from
        // the same patient.
        patient.Cancel();
        PatientForm->close();
        SetPractice(0, false);
    }

    // Ctrl+A in a browsed patient's Last Name selects it whole: the name typed next takes
    // its place, whole, where an appended one would run past the field's 30 letters.
    void ctrlASelectsTheWholeName()
    {
        SetPractice(0, false);
        if (!PatientForm)
            CreateLocalisedForm(PatientForm);
        PatientForm->GotoCode = "CLARK1";
        PatientForm->FormSetup();
        PatientForm->show();
        QApplication::setActiveWindow(PatientForm);
        TTable &patient = *PatientForm->TablePatient;
        QCOMPARE(patient.State(), TDataSetState::Browse);
        QLineEdit *last = PatientForm->DBEditLastName;
        last->setFocus();
        // Puts the cursor at the end and clears any selection that came with the focus; otherwise
        // the text might be selected already and Ctrl+A would prove nothing.
        QTest::keyClick(last, Qt::Key_End);
        // As the keyboard sends it: Ctrl+A types no letter, so the edit has not started.
        QTest::sendKeyEvent(QTest::Click, last, Qt::Key_A, QString(QChar(1)),
                            Qt::ControlModifier);
        QCOMPARE(last->selectedText(), u"CLARK");
        // 28 characters: it fits the 30 of the field by itself, but behind the five of CLARK it
        // would need 33 and be cut.
        const QString name = QStringLiteral("Abernathy-Worthington-Smythe");
        QTest::keyClicks(last, name);
        QCOMPARE(last->text(), name);
        QTest::keyClick(last, Qt::Key_Tab);
        // Passes the controls' contents to the record without posting it, so the field can be
        // checked and the Cancel below still discards it all.
        QVERIFY(PatientForm->DSPatient->WriteAll());
        QCOMPARE(patient.FieldByName("LASTNAME").AsString(), name);
        patient.Cancel();
        PatientForm->close();
    }

    // The State box holds a two-letter code: typed after the zip look-up filled it, or over
    // it, no more than two letters stay.
    void stateBoxAfterTheZipLookUp()
    {
        SetPractice(0, false);
        LearnZip("60701", "Springfield", "IL");
        PatientForm->GotoCode = "CLARK1";
        PatientForm->FormSetup();
        PatientForm->show();
        QLineEdit *zip = PatientForm->DBEditZip;
        zip->setFocus();
        zip->selectAll();
        QTest::keyClicks(zip, "60701");
        QTest::keyClick(zip, Qt::Key_Return);
        QLineEdit *state = PatientForm->DBEditState;
        QCOMPARE(state->text(), u"IL");
        state->setFocus();
        QTest::keyClick(state, Qt::Key_End);
        // Typed behind the "IL" of the look-up, where a box without a limit would show "ILIL".
        QTest::keyClicks(state, "IL");
        QCOMPARE(state->text(), u"IL");
        QTest::keyClick(state, Qt::Key_Tab);
        // Four letters typed over the old code leave "WI": cut to two and put into capitals.
        Type(state, "Wisc");
        QCOMPARE(state->text(), u"WI");
        // What a save writes.
        TTable &patient = *PatientForm->TablePatient;
        QVERIFY(PatientForm->DSPatient->WriteAll());
        QCOMPARE(patient.FieldByName("STATE").AsString(), u"WI");
        patient.Cancel();
        PatientForm->close();
    }

    // A party picked for a patient without an address gives its address and phone; a
    // patient party also its insurances as "Other"; a patient with an address keeps it.
    void pickedPartyGivesItsAddress_data()
    {
        QTest::addColumn<QString>("patient");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("party");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("insurer");
        QTest::newRow("patient party") << "DAVIS1" << "P" << "PARENT" << "1 Elm St" << "AET";
        QTest::newRow("guarantor") << "DAVIS1" << "G" << "GUAR1" << "9 Oak Ave" << "";
        QTest::newRow("own address kept") << "EVANS1" << "P" << "PARENT" << "5 Own Rd" << "";
    }
    void pickedPartyGivesItsAddress()
    {
        QFETCH(QString, patient);
        QFETCH(QString, kind);
        QFETCH(QString, party);
        QFETCH(QString, address);
        QFETCH(QString, insurer);
        // The test runs once per data row but needs these parties only once, so finding PARENT
        // skips them all.
        if (!m_form->Patient->Locate("CODE", {"PARENT"})) {
            AddPatient("PARENT", "DAVIS", {{"ADDRESS1", "1 Elm St"}, {"CITY", "Salem"},
                                           {"PHONE_HOME", "(503)555-0100"},
                                           {"INS1_CODE", "AET"}, {"INS1_ID", "X1"}});
            AddPatient("DAVIS1", "DAVIS");
            AddPatient("EVANS1", "EVANS", {{"ADDRESS1", "5 Own Rd"}});
            AddRow(*m_form->Contact, {{"CODE", "GUAR1"}, {"TYPE", "G"}, {"LASTNAME", "GRAY"},
                                      {"ADDRESS1", "9 Oak Ave"}, {"CITY", "Salem"}});
        }
        // Takes the place of the selection window: it writes the party's type and code into the
        // fields the request names. It refers to this function's local variables, so it must be
        // taken away again before the function returns.
        SelectResponsibleParty = [&](const TResponsiblePartyRequest &request) {
            request.Record->FieldByName(request.TypeField).SetAsString(kind);
            request.Record->FieldByName(request.CodeField).SetAsString(party);
            return 13;
        };
        PatientForm->GotoCode = patient;
        PatientForm->FormSetup();
        PatientForm->show();
        PatientForm->SpeedButtonClient->click();
        SelectResponsibleParty = nullptr;
        TTable &record = *PatientForm->TablePatient;
        QCOMPARE(record.FieldByName("ADDRESS1").AsString(), address);
        QCOMPARE(record.FieldByName("INS1_CODE").AsString(), insurer);
        QCOMPARE(record.FieldByName("INS1_GREL").AsString(),
                 insurer.isEmpty() ? QString() : QStringLiteral("O"));
        QCOMPARE(PatientForm->DBEditAddress1->text(), address);
        // Needed by the next row: were DAVIS1 saved with the address from PARENT, the guarantor
        // row would find an address to keep and never take the one of GUAR1.
        record.Cancel();
        PatientForm->close();
    }

    // A new patient given a guarantor of a long name and saved keeps every control of the
    // first page where it stood when the page was empty: the age, the party's caption and the
    // balances the save shows take the room they have, and the photo stays on the page.
    void firstPageKeepsItsLayoutThroughASave()
    {
        AddRow(*m_form->Contact,
               {{"CODE", "GUARLONG"}, {"TYPE", "G"}, {"LASTNAME", "WORTHINGTON-SMYTHE"},
                {"FIRSTNAME", "MAXIMILIAN"}, {"ADDRESS1", "12 Long Lane"}, {"CITY", "Salem"}});
        PatientForm->GotoCode = "ADAMS1";
        PatientForm->FormSetup();
        PatientForm->show();
        // Positions count only once the window is really on screen and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(PatientForm));
        QWidget *page = PatientForm->TabSheetPage1;
        // Lists where each visible control of the page stands, in the page's own coordinates,
        // after pending layout work is done. The code's edit box and its text are left out because
        // they change places when a new patient is saved. A control that appears or vanishes
        // changes the length of the list, so it is noticed as well.
        const auto places = [&] {
            QCoreApplication::processEvents();
            QList<QRect> rects;
            for (QWidget *widget : page->findChildren<QWidget *>())
                if (widget != PatientForm->DBEditCode && widget != PatientForm->DBTextCode
                    && widget->isVisible())
                    rects << QRect(widget->mapTo(page, QPoint()), widget->size());
            return rects;
        };
        PatientForm->BitBtnNew->click();
        const QList<QRect> before = places();

        Type(PatientForm->DBEditCode, "WARD2");
        Type(PatientForm->DBEditLastName, "WARD");
        Type(PatientForm->DBEditFirstName, "BEN");
        Type(PatientForm->DBEditBirthDate, "03/04/2012");
        PatientForm->TablePatient->FieldByName("SEX").SetAsString("M");
        SelectResponsibleParty = [](const TResponsiblePartyRequest &request) {
            request.Record->FieldByName(request.TypeField).SetAsString("G");
            request.Record->FieldByName(request.CodeField).SetAsString("GUARLONG");
            return 13;
        };
        PatientForm->SpeedButtonClient->click();
        SelectResponsibleParty = nullptr;
        QCOMPARE(PatientForm->LabelClient->text(),
                 "GUARLONG, MAXIMILIAN WORTHINGTON-SMYTHE (Guarantor)");
        // Compares every rectangle, so a caption that grew with the long name and pushed a
        // neighbour by a single pixel fails here.
        QCOMPARE(places(), before);

        // Another page saves the patient; staff then come back to the first.
        PatientForm->PageControl1->setCurrentWidget(PatientForm->TabSheetPage2);
        QCOMPARE(PatientForm->TablePatient->State(), TDataSetState::Browse);
        PatientForm->PageControl1->setCurrentWidget(page);
        QVERIFY(!PatientForm->CodeEditShown());
        QCOMPARE(places(), before);
        // Equal places alone would not notice a photo that stuck out from the start, so its
        // rectangle is also held against the page.
        const QRect photo(PatientForm->DBImage1->mapTo(page, QPoint()),
                          PatientForm->DBImage1->size());
        QVERIFY(page->rect().contains(photo));
        PatientForm->close();
    }

    // A browsed patient's tick box looks like every other control and takes a click: the
    // click starts the edit and ticks it, and the save stores it.
    void tickBoxOfABrowsedPatientTakesAClick()
    {
        PatientForm->GotoCode = "CLARK1";
        PatientForm->FormSetup();
        PatientForm->show();
        QCheckBox *inactive = PatientForm->DBCheckBoxInactive;
        QCOMPARE(PatientForm->TablePatient->State(), TDataSetState::Browse);
        QVERIFY(inactive->isEnabled());
        QVERIFY(!inactive->isChecked());
        // Aims at the box at the left edge, halfway down. The middle of a wide tick box can lie
        // beyond its caption, where a click does nothing.
        QTest::mouseClick(inactive, Qt::LeftButton, {}, QPoint(6, inactive->height() / 2));
        QVERIFY(inactive->isChecked());
        QCOMPARE(PatientForm->TablePatient->State(), TDataSetState::Edit);
        PatientForm->BitBtnOK->click();
        TTable check;
        CloneTableSettings(check, *m_form->Patient);
        check.Open();
        QVERIFY(check.Locate("CODE", {"CLARK1"}));
        QVERIFY(check.FieldByName("INACTIVE").AsBoolean());
        // Clears the stored flag again, so that later tests find CLARK1 as it was.
        check.Edit();
        check.FieldByName("INACTIVE").SetAsBoolean(false);
        check.Post();
    }

    // "Audit Trail..." saves what was typed, then shows the record's trail in the shared
    // window, one line per stored CR LF line, until OK.
    void auditTrailSavesAndShowsTheTrail()
    {
        {
            // Writes the trail through a cursor of its own, in a block that closes it before the
            // window opens the same patient.
            TTable row;
            CloneTableSettings(row, *m_form->Patient);
            row.Open();
            QVERIFY(row.Locate("CODE", {"BAKER1"}));
            row.Edit();
            row.FieldByName("AUDIT").SetAsString("Created: 01/02/2024 ANN\r\nChanged: SEX\r\n");
            row.Post();
        }
        if (!PatientForm)
            CreateLocalisedForm(PatientForm);
        PatientForm->GotoCode = "BAKER1";
        PatientForm->FormSetup();
        PatientForm->show();
        PatientForm->PageControl1->setCurrentWidget(PatientForm->TabSheetPage2);
        Type(PatientForm->DBEditEmail, "baker@example.org");
        QCOMPARE(PatientForm->TablePatient->State(), TDataSetState::Edit);

        QString className, title, shown;
        bool readOnly = false;
        // Has to be set up before the click, which does not return until the modal window is
        // closed. The callback only notes what it sees and then presses Return; a failed check
        // inside it would return early and leave the window open.
        WhenModal([&](QWidget *modal) {
            className = QString::fromLatin1(modal->metaObject()->className());
            title = modal->windowTitle();
            if (auto *trail = qobject_cast<TAuditTrailForm *>(modal)) {
                shown = trail->Memo1->toPlainText();
                readOnly = trail->Memo1->isReadOnly();
            }
            QTest::keyClick(modal, Qt::Key_Return);
        });
        QTest::mouseClick(PatientForm->BitBtnAudit, Qt::LeftButton);
        QCOMPARE(className, "TAuditTrailForm");
        QCOMPARE(title, "Audit Trail");
        QVERIFY(readOnly);
        // The stored CR LF pairs must arrive as single line breaks. Only the beginning is
        // compared, which leaves room for lines after the two stored ones.
        QVERIFY2(shown.startsWith("Created: 01/02/2024 ANN\nChanged: SEX\n"), qPrintable(shown));
        QVERIFY(!shown.contains(u'\r'));
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(PatientForm->TablePatient->State(), TDataSetState::Browse);

        TTable check;
        CloneTableSettings(check, *m_form->Patient);
        check.Open();
        QVERIFY(check.Locate("CODE", {"BAKER1"}));
        QCOMPARE(check.FieldByName("EMAIL").AsString().trimmed(), "baker@example.org");
        PatientForm->close();
    }

    void navigatingShowsTheDueAlertsOfThePatient()
    {
        // One recall that must show and two that must not: of type "A" although it is due, and of
        // type "L" but dated tomorrow.
        AddRecall("BAKER1", "L", -1, "Check the insurance card");
        AddRecall("BAKER1", "A", -1, "Only for appointments");
        AddRecall("CLARK1", "L", 1, "Not due yet");
        PatientForm->GotoCode = "ADAMS1";
        PatientForm->FormSetup();
        // Emptied after the set-up, so that only alerts raised by moving between patients are
        // counted.
        m_alerts.clear();
        PatientForm->NavNext->click();
        QCOMPARE(PatientForm->TablePatient->FieldByName("CODE").AsString(), "BAKER1");
        QCOMPARE(m_alerts, QStringList{"BAKER1: Check the insurance card"});
        PatientForm->NavNext->click();
        QCOMPARE(PatientForm->TablePatient->FieldByName("CODE").AsString(), "CLARK1");
        // Still the one alert of BAKER1: arriving at CLARK1 added none.
        QCOMPARE(m_alerts.size(), 1);
        PatientForm->close();
    }
};

// Runs the private slots in the order they are declared, which the tests above depend on.
QTEST_MAIN(TstPatientForm)
#include "tst_patientform.moc"
