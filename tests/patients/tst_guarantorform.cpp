/*
 * Exercises the guarantor window and the rules behind it on a practice from the fixture, with the
 * date fixed at 15 May 2024. One window, GuarantorForm, is shared between tests: OpenFile brings
 * it to a code, and its buttons are pressed by calling the click handlers. Before each test, init
 * cancels a window left open and empties patients and contacts, so a test adds the rows it needs
 * itself. Stored results are read back from the tables, and a message recorder supplies answers
 * and collects the texts.
 */
#include "../data/practicefixture.h"

#include "data/engine/errors.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/messagerecorder.h"
#include "patients/guarantorform.h"
#include "patients/guarantorrules.h"

#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

namespace {

const QDate FixedToday(2024, 5, 15);

const QString ReviewBlankFirstAndBirth = QStringLiteral(
    "Leaving these fields blank may cause electronic claims to be rejected: \n"
    "First Name : Birth Date : \n"
    "Would you like to review these fields before saving?");

} // namespace

class TstGuarantorForm : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;

    // Works on a copy of the shared table's settings, so the shared cursor is not moved. There is
    // no Next: the loop relies on Delete leaving the cursor on the following row, and ends when no
    // record is left.
    static void Empty(TTable &shared)
    {
        TTable cursor;
        CloneTableSettings(cursor, shared);
        cursor.Open();
        cursor.First();
        while (cursor.HasRecord() && !cursor.Eof())
            cursor.Delete();
    }

    // The switch is stored in the practice's Firm row and outlasts the test, which is why init
    // turns it off each time.
    void SetNumbering(bool on)
    {
        TTable &firm = *m_form->Firm;
        firm.First();
        firm.Edit();
        firm.FieldByName("CLIENT_NO").SetAsBoolean(on);
        firm.Post();
    }

    void AddGuarantor(const QString &code, const QVariantMap &more = {})
    {
        QVariantMap values{{"CODE", code},          {"TYPE", "G"},
                           {"FIRSTNAME", "Ann"},    {"LASTNAME", "Baker"},
                           {"ADDRESS1", "1 Elm St"}, {"CITY", "Salem"},
                           {"STATE", "OR"},         {"ZIP", "97301"},
                           {"PHONE_HOME", "5551234"}, {"SEX", "F"},
                           {"BIRTHDATE", QDate(1970, 2, 3)}};
        values.insert(more);
        AddRow(*m_form->Contact, values);
    }

    // ADDRESS1 starts as Old, the mark by which the address test tells an untouched row from an
    // updated one. The first name is the code, which keeps family members apart.
    void AddPatient(const QString &code, const QString &client, const QVariantMap &more = {})
    {
        QVariantMap values{{"CODE", code},         {"LASTNAME", "Baker"}, {"FIRSTNAME", code},
                           {"CLIENTTYPE", "G"},    {"CLIENT", client},    {"ADDRESS1", "Old"}};
        values.insert(more);
        AddRow(*m_form->Patient, values);
    }

    // A private cursor on a practice table, positioned on the code.
    std::unique_ptr<TTable> Find(TTable &shared, const QString &code)
    {
        auto cursor = std::make_unique<TTable>();
        CloneTableSettings(*cursor, shared);
        cursor->SetIndexName("CODE");
        cursor->Open();
        // An unknown code gives a null pointer, so tests use the result to ask whether a row
        // exists; those that read a field straight from it need the row to be there.
        if (!cursor->FindKey({code}))
            return nullptr;
        return cursor;
    }

    // GotoCode has to be set before FormSetup, which goes to that record. The returned window is
    // the shared one, deleted in cleanupTestCase, so callers must not delete it.
    TGuarantorForm *OpenFile(const QString &code = {})
    {
        EnsureRegisteredForm(96);
        GuarantorForm->GotoCode = code;
        GuarantorForm->FormSetup();
        return GuarantorForm;
    }

    // Starts a new guarantor with everything claims need, then the given values.
    void StartNew(TGuarantorForm *form, const QVariantMap &values)
    {
        form->BitBtnNewClick();
        TTable &row = *form->TableContact;
        QCOMPARE(row.State(), TDataSetState::Insert);
        const QVariantMap base{{"FIRSTNAME", "Carl"}, {"LASTNAME", "Dunn"},
                               {"ADDRESS1", "2 Oak Ave"}, {"SEX", "M"},
                               {"BIRTHDATE", QDate(1960, 1, 1)}};
        // Defaults go in first so that the caller's values win: the review test passes an empty
        // FIRSTNAME, which replaces Carl.
        for (auto it = base.begin(); it != base.end(); ++it)
            row.FieldByName(it.key()).SetValue(it.value());
        for (auto it = values.begin(); it != values.end(); ++it)
            row.FieldByName(it.key()).SetValue(it.value());
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
        SetDateClock([] { return FixedToday; });
        ResetFormRegistry();
        RegisterGuarantorForm();
    }

    // Runs before each test and before each row of a data-driven one. A refused save leaves the
    // window open on an unposted insert, so that is cancelled before the tables are emptied.
    void init()
    {
        if (GuarantorForm && GuarantorForm->isVisible()) {
            GuarantorForm->BitBtnCancelClick();
        }
        for (TTable *table : {m_form->Patient, m_form->Contact})
            Empty(*table);
        SetNumbering(false);
    }

    void cleanupTestCase()
    {
        // The window goes before m_form and the fixture, whose tables it works on. Deleting a null
        // pointer does nothing, so this also holds if no window was ever made.
        delete GuarantorForm;
        ResetFormRegistry();
        SetDateClock({});
        m_form.reset();
        m_fixture.reset();
    }

    // An empty refusal means that the save has to go through. The first two rows enter the same
    // blank code and differ only in the practice's numbering, while P100 and G1 are codes the test
    // puts on file beforehand.
    void newGuarantorSaveChecks_data()
    {
        QTest::addColumn<bool>("numbering");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QString>("refusal");

        QTest::newRow("no code, practice does not number")
            << false << QVariantMap{{"CODE", ""}} << MissingContactCode;
        QTest::newRow("no code, practice numbers") << true << QVariantMap{{"CODE", ""}}
                                                   << QString();
        QTest::newRow("code of a patient") << false << QVariantMap{{"CODE", "P100"}}
                                           << ContactCodeIsPatient;
        QTest::newRow("code of another contact") << false << QVariantMap{{"CODE", "G1"}}
                                                 << ContactCodeOnFile;
        QTest::newRow("e-mailed statements need the SS")
            << false << QVariantMap{{"CODE", "NEW1"}, {"EMAIL_STMT", true}} << EmailNeedsSS;
        QTest::newRow("e-mailed statements with the SS")
            << false << QVariantMap{{"CODE", "NEW1"}, {"EMAIL_STMT", true}, {"SS", "123-45-6789"}}
            << QString();
    }

    void newGuarantorSaveChecks()
    {
        QFETCH(bool, numbering);
        QFETCH(QVariantMap, values);
        QFETCH(QString, refusal);
        SetNumbering(numbering);
        AddPatient("P100", "P100", {{"CLIENTTYPE", "S"}});
        AddGuarantor("G1");

        TMessageRecorder recorder;
        TGuarantorForm *form = OpenFile();
        StartNew(form, values);
        form->BitBtnOKClick();
        if (refusal.isEmpty()) {
            QCOMPARE(recorder.Count(), 0);
            QVERIFY(!form->isVisible());
            TTable &shared = *m_form->Contact;
            // With numbering on, the new code is not known in advance, so the row is looked up by
            // last name. The shared table is then put back on CODE, so that later use of it starts
            // from the same index.
            shared.SetIndexName("NAME");
            QVERIFY(shared.FindKey({"DUNN"}));
            QVERIFY(!shared.FieldByName("CODE").AsString().isEmpty());
            QCOMPARE(shared.FieldByName("TYPE").AsString(), "G");
            QCOMPARE(shared.FieldByName("FULLNAME").AsString(), "Dunn, Carl");
            shared.SetIndexName("CODE");
        } else {
            QCOMPARE(recorder.Count(), 1);
            QCOMPARE(recorder.Last().text, refusal);
            QVERIFY(form->isVisible());
            QCOMPARE(form->TableContact->State(), TDataSetState::Insert);
        }
    }

    // Tests the rules without the window. With no last name, the company name becomes FULLNAME and
    // INDIVIDUAL turns false; the test never posts the row and cancels it at the end.
    void companyWithoutLastNameIsNotAnIndividual()
    {
        TTable cursor;
        CloneTableSettings(cursor, *m_form->Contact);
        cursor.Open();
        cursor.Insert();
        SetNewGuarantorDefaults(cursor);
        cursor.FieldByName("CODE").SetAsString("ACME");
        cursor.FieldByName("COMPANY").SetAsString("Acme Tools");
        QVERIFY(!ApplyGuarantorSaveRules(cursor).Refused());
        QCOMPARE(cursor.FieldByName("INDIVIDUAL").AsBoolean(), false);
        QCOMPARE(cursor.FieldByName("FULLNAME").AsString(), "Acme Tools");
        QCOMPARE(cursor.FieldByName("TYPE").AsString(), "G");
        cursor.Cancel();
    }

    void reviewQuestionKeepsTheRowUnsaved()
    {
        TMessageRecorder recorder;
        TGuarantorForm *form = OpenFile();
        StartNew(form, {{"CODE", "REV1"}, {"FIRSTNAME", ""}, {"BIRTHDATE", QVariant()}});

        recorder.Answer(mrYes);
        form->BitBtnOKClick();
        QCOMPARE(recorder.Last().text, ReviewBlankFirstAndBirth);
        QCOMPARE(recorder.Last().type, mtWarning);
        QVERIFY(form->isVisible());
        QCOMPARE(form->TableContact->State(), TDataSetState::Insert);
        QVERIFY(!Find(*m_form->Contact, "REV1"));

        // Yes meant going back to the fields, so nothing was stored. No saves the same row as it
        // stands, blanks included.
        recorder.Answer(mrNo);
        form->BitBtnOKClick();
        QVERIFY(!form->isVisible());
        QVERIFY(Find(*m_form->Contact, "REV1"));
    }

    // Three outcomes: a guarantor with patients is refused with a message, one with a handheld
    // number leaves the window but stays on file, and a plain one is removed.
    void deleteGuarantor_data()
    {
        QTest::addColumn<bool>("ofPatient");
        QTest::addColumn<int>("pilotId");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("rowKept");

        QTest::newRow("responsible party of a patient") << true << 0 << GuarantorOfPatient << true;
        QTest::newRow("known to the handheld") << false << 7 << QString() << true;
        QTest::newRow("plain") << false << 0 << QString() << false;
    }

    void deleteGuarantor()
    {
        QFETCH(bool, ofPatient);
        QFETCH(int, pilotId);
        QFETCH(QString, message);
        QFETCH(bool, rowKept);
        AddGuarantor("DEL1", {{"PILOT_ID", pilotId}});
        if (ofPatient)
            AddPatient("KID1", "DEL1");

        TMessageRecorder recorder;
        recorder.Answer(mrYes);
        TGuarantorForm *form = OpenFile("DEL1");
        QCOMPARE(form->TableContact->FieldByName("CODE").AsString(), "DEL1");
        form->BitBtnDeleteClick();
        QCOMPARE(recorder.Messages().first().text, QStringLiteral("Delete record?"));
        QCOMPARE(recorder.Last().text, message.isEmpty() ? QStringLiteral("Delete record?")
                                                         : message);
        const auto stored = Find(*m_form->Contact, "DEL1");
        QCOMPARE(bool(stored), rowKept);
        // Only a refused deletion stays on the record. With PILOT_ID 7 the row is still found in
        // the table, yet the window no longer shows it; PILOT_STAT is 2 instead.
        const bool shown = form->TableContact->HasRecord()
                           && form->TableContact->FieldByName("CODE").AsString() == u"DEL1";
        QCOMPARE(shown, ofPatient);
        if (pilotId != 0)
            QCOMPARE(stored->FieldByName("PILOT_STAT").AsInteger(), 2);
    }

    void updateAddressesNamesMembersHeldElsewhere()
    {
        AddGuarantor("FAM1", {{"ADDRESS1", "9 New Rd"}, {"CITY", "Eugene"}});
        AddPatient("KIDA", "FAM1");
        AddPatient("KIDB", "FAM1");
        // FAM10 begins with FAM1 but is another account, so this patient must keep Old: the update
        // has to match the whole code.
        AddPatient("OTHER", "FAM10");

        // Another workstation holds KIDB.
        auto db = m_fixture->Engine().Connect(QStringLiteral("NURSE on WS2"));
        TTable held(db.get());
        held.SetTableName(m_form->Patient->TableName());
        held.SetIndexName("CODE");
        held.Open();
        QVERIFY(held.FindKey({"KIDB"}));
        // Holds KIDB under another user until Cancel, after the click. The update must pass over
        // that row, name it in the second message and still change KIDA.
        held.Edit();

        TMessageRecorder recorder;
        recorder.Answer(mrYes);
        TGuarantorForm *form = OpenFile("FAM1");
        form->BitBtnUpdateClick();
        held.Cancel();

        QCOMPARE(recorder.Count(), 2);
        QCOMPARE(recorder.Messages().first().text,
                 QStringLiteral("Update all addresses from this family to be the same as "
                                "Ann Baker?"));
        QVERIFY(recorder.Last().text.contains(u"KIDB"));
        QVERIFY(!recorder.Last().text.contains(u"KIDA"));
        QCOMPARE(Find(*m_form->Patient, "KIDA")->FieldByName("ADDRESS1").AsString(), "9 New Rd");
        QCOMPARE(Find(*m_form->Patient, "KIDA")->FieldByName("CITY").AsString(), "Eugene");
        QCOMPARE(Find(*m_form->Patient, "KIDB")->FieldByName("ADDRESS1").AsString(), "Old");
        QCOMPARE(Find(*m_form->Patient, "OTHER")->FieldByName("ADDRESS1").AsString(), "Old");
        QCOMPARE(m_form->Patient->IndexName(), QStringLiteral("CODE"));
    }

    void familyPageListsTheAccount()
    {
        AddGuarantor("FAM2");
        // From 10 September 2022 to 10 May 2024 is 20 full months; the five days up to the fixed
        // date do not count.
        AddPatient("TOT", "FAM2", {{"BIRTHDATE", QDate(2022, 9, 10)}, {"SEX", "M"}});
        AddPatient("NOBD", "FAM2");
        AddPatient("ELSE", "FAM3");
        TGuarantorForm *form = OpenFile("FAM2");
        form->PageControl1->setCurrentWidget(form->TabSheetFamily);
        QTableWidget *grid = form->DBGridFamily;
        // Unlike the patient page's family grid, this one counts no heading row, so two members
        // make two rows. The map below finds them by code, whatever their order.
        QCOMPARE(grid->rowCount(), 2);
        QMap<QString, int> rows;
        for (int row = 0; row < grid->rowCount(); ++row)
            rows.insert(grid->item(row, 0)->text(), row);
        QCOMPARE(grid->item(rows.value("TOT"), 2)->text(), "Male");
        QCOMPARE(grid->item(rows.value("TOT"), 4)->text(), "20 Months");
        QCOMPARE(grid->item(rows.value("NOBD"), 4)->text(), QString());
        QVERIFY(form->BitBtnZoom->isEnabled());
    }

    // Opening a family member's patient file from the family page needs the patients right.
    void zoomNeedsThePatientsRight()
    {
        // The two employees differ only in feature 6, so that is the one zoom asks for: CLERK is
        // refused, while NURSE adds no message.
        AddEmployeeWithFeatures(*m_form->Employee, QStringLiteral("CLERK"), {7});
        AddEmployeeWithFeatures(*m_form->Employee, QStringLiteral("NURSE"), {6, 7});
        QVERIFY(SetPracticeSecuritySwitch(true));
        // A failed check returns from the test at once; the guard still switches security off and
        // clears the employee, so later tests are not refused.
        const auto off = qScopeGuard([] {
            SetPracticeSecuritySwitch(false);
            CurrentEmployee.clear();
        });
        AddGuarantor("FAM9");
        AddPatient("KIDZ", "FAM9");
        TGuarantorForm *form = OpenFile("FAM9");
        form->PageControl1->setCurrentWidget(form->TabSheetFamily);
        form->DBGridFamily->setCurrentCell(0, 0);

        TMessageRecorder recorder;
        CurrentEmployee = QStringLiteral("CLERK");
        form->BitBtnZoomClick();
        QCOMPARE(recorder.Count(), 1);
        QCOMPARE(recorder.Last().text,
                 QStringLiteral("Password clearance does not allow access to this feature."));
        CurrentEmployee = QStringLiteral("NURSE");
        form->BitBtnZoomClick();
        QCOMPARE(recorder.Count(), 1);
    }

    void closingHandsTheCodeBack()
    {
        AddGuarantor("BACK1");
        EnsureRegisteredForm(96);
        auto *fresh = dynamic_cast<TGuarantorForm *>(GuarantorForm->OpenFreshFromList());
        QVERIFY(fresh);
        QPointer<TGuarantorForm> alive(fresh);
        QString received;
        fresh->CallBack.OnValue = [&received](const QString &value) { received = value; };
        fresh->GotoContactRecord(Find(*m_form->Contact, "BACK1")->RecNo());
        fresh->close();
        QCOMPARE(received, "BACK1");
        // Closing only schedules the deletion, and no event loop runs here to carry it out, so the
        // pending delete is sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(alive.isNull());
    }

    void customFieldsKeepTheirTypeAndRespectLocks()
    {
        TTable custom;
        CloneTableSettings(custom, *m_form->CustomFields);
        custom.SetIndexName("ITEM");
        custom.Open();
        // The definition row may be there already or not. It is looked up again after an insert,
        // so that Edit works on item 1 in both cases.
        if (!custom.FindKey({"CONTACT", 1}))
            AddRow(custom, {{"FILE", "CONTACT"}, {"ITEM", 1}});
        QVERIFY(custom.FindKey({"CONTACT", 1}));
        custom.Edit();
        custom.FieldByName("DESC").SetAsString("Credit Limit");
        custom.FieldByName("TYPE").SetAsString("Number");
        custom.FieldByName("DECIMALS").SetAsInteger(2);
        custom.Post();
        AddGuarantor("CUS1");

        TMessageRecorder recorder;
        TGuarantorForm *form = OpenFile("CUS1");
        QCOMPARE(form->DrawGridCustom->rowCount(), 1);
        QVERIFY(form->SetCustomText(0, QStringLiteral("1 234")));
        QVERIFY(form->PostGuarantor());
        // The blank inside the number is dropped and DECIMALS 2 adds the rest: 1 234 is stored as
        // 1234.00.
        QCOMPARE(Find(*m_form->Contact, "CUS1")->FieldByName("CUSTOM1").AsString(), "1234.00");

        auto db = m_fixture->Engine().Connect(QStringLiteral("CLERK on WS3"));
        TTable held(db.get());
        held.SetTableName(m_form->Contact->TableName());
        held.SetIndexName("CODE");
        held.Open();
        QVERIFY(held.FindKey({"CUS1"}));
        held.Edit();
        QVERIFY(!form->SetCustomText(0, QStringLiteral("99")));
        QCOMPARE(recorder.Last().text, QStringLiteral("Contact in use."));
        held.Cancel();
        QCOMPARE(Find(*m_form->Contact, "CUS1")->FieldByName("CUSTOM1").AsString(), "1234.00");

        custom.Edit();
        // Custom field definitions are not among the tables init empties, so the description set
        // above is taken out by hand.
        custom.FieldByName("DESC").Clear();
        custom.Post();
    }

    // A birth date after the given day loses exactly 100 years, so 5 January 2030 becomes 1930;
    // one already past is returned unchanged.
    void futureBirthDateMovesBackACentury()
    {
        QCOMPARE(PastBirthDate(QDate(2030, 1, 5), FixedToday), QDate(1930, 1, 5));
        QCOMPARE(PastBirthDate(QDate(1999, 1, 5), FixedToday), QDate(1999, 1, 5));
    }
};

QTEST_MAIN(TstGuarantorForm)
#include "tst_guarantorform.moc"
