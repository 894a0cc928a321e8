/*
 * Exercises the rules for numbering, defaulting, validating, saving and deleting patients directly
 * on table cursors. init() empties the tables the tests write to and switches patient numbering
 * off, so a test sets up the practice options and rows it needs. The usual path is AddPatient()
 * and AddContact() for rows on file, PatientCursor() for a cursor, StartNewPatient() for a pending
 * row, then ApplyPatientSaveRules() followed by Post() or Cancel(). Refusals and warnings come
 * back as results that the tests compare as text. The wording of ages is checked from plain dates.
 */
#include "../data/practicefixture.h"

#include "data/engine/errors.h"
#include "data/tableservices.h"
#include "framework/messagerecorder.h"
#include "patients/patientrules.h"

#include <QScopeGuard>
#include <QtTest>

// The patient record rules on a practice of their own, without the patient file.
class TstPatientRules : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    // Released before m_fixture, whose practice its tables belong to.
    std::unique_ptr<TFileForm> m_form;

    static void Empty(TTable &shared)
    {
        // A cursor of its own leaves the position of the shared table alone. There is no Next() in
        // the loop because Delete() leaves the cursor on the row that follows; stepping as well
        // would skip every other row. HasRecord() covers a table that is empty from the start.
        TTable cursor;
        CloneTableSettings(cursor, shared);
        cursor.Open();
        cursor.First();
        while (cursor.HasRecord() && !cursor.Eof())
            cursor.Delete();
    }

    void SetPractice(bool patientNo, int station)
    {
        // Both settings are in the first row of the Firm table: whether patients are numbered
        // automatically, and the station number that decides on the code prefix. CLIENT_NO, the
        // switch for contacts, is not set here, so a test that turns it on has to turn it off
        // again.
        TTable &firm = *m_form->Firm;
        firm.First();
        firm.Edit();
        firm.FieldByName("PATIENT_NO").SetAsBoolean(patientNo);
        firm.FieldByName("DS_SYNC_ID").SetAsInteger(station);
        firm.Post();
    }

    // A window's own cursor on Patient, as the patient file keeps one.
    std::unique_ptr<TTable> PatientCursor(bool filtered = true)
    {
        auto cursor = std::make_unique<TTable>();
        CloneTableSettings(*cursor, *m_form->Patient);
        if (filtered) {
            // Hides rows marked 2 as deleted for the handheld and the defaults patient "0". The
            // test for NULL is separate because a comparison with NULL does not come out true, so
            // rows without a status would vanish as well. Pass false to see the hidden rows.
            cursor->SetFilter("((PILOT_STAT = NULL) OR (PILOT_STAT <> 2)) AND (CODE <> '0')");
            cursor->SetFiltered(true);
        }
        cursor->SetIndexName("CODE");
        cursor->Open();
        return cursor;
    }

    void AddPatient(const QString &code, const QVariantMap &more = {})
    {
        // The base row is a complete patient who is his own guarantor. Values in more replace
        // those of the same name, so a test names only what differs.
        QVariantMap values{{"CODE", code}, {"LASTNAME", "DOE"}, {"FIRSTNAME", "JANE"},
                           {"CLIENTTYPE", "S"}, {"CLIENT", code}};
        values.insert(more);
        AddRow(*m_form->Patient, values);
    }

    void AddContact(const QString &code, const QVariantMap &more = {})
    {
        // A company contact, which can serve as employer, insurance or guarantor code in the
        // lookups. As with patients, the given values win over the base ones.
        QVariantMap values{{"CODE", code}, {"TYPE", "B"}, {"COMPANY", "ACME"}};
        values.insert(more);
        AddRow(*m_form->Contact, values);
    }

    // A new row with what a complete registration holds, then the given values.
    void StartNewPatient(TTable &cursor, const QVariantMap &values)
    {
        // The order matters: defaults first, then the complete registration, then the test's
        // values, each replacing what came before. An invalid QVariant clears a field again. The
        // cursor is left in the insert state, and the caller has to post or cancel it.
        cursor.Insert();
        SetNewPatientDefaults(cursor);
        const QVariantMap base{{"CODE", "NEW1"},     {"LASTNAME", "SMITH"},
                               {"FIRSTNAME", "JOHN"}, {"MIDDLE", "Q"},
                               {"SEX", "M"},          {"BIRTHDATE", QDate(1980, 5, 1)}};
        for (auto it = base.begin(); it != base.end(); ++it)
            cursor.FieldByName(it.key()).SetValue(it.value());
        for (auto it = values.begin(); it != values.end(); ++it)
            cursor.FieldByName(it.key()).SetValue(it.value());
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
    }

    void cleanupTestCase()
    {
        m_form.reset();
        m_fixture.reset();
    }

    void init()
    {
        // Runs before each data row, so the highest code on file, from which numbers are derived,
        // depends only on the current test. The Firm table is not emptied, since its one row holds
        // the practice settings.
        for (TTable *table : {m_form->Patient, m_form->Contact, m_form->Tran, m_form->Task,
                              m_form->Images, m_form->NotesHistory, m_form->Invoice})
            Empty(*table);
        SetPractice(false, 0);
    }

    void newPatientDefaultsWithoutPatientZero()
    {
        auto cursor = PatientCursor();
        cursor->Insert();
        SetNewPatientDefaults(*cursor);
        QCOMPARE(cursor->FieldByName("CLIENTTYPE").AsString(), "S");
        for (int slot = 1; slot <= 3; ++slot) {
            QCOMPARE(cursor->FieldByName(QString("INS%1_TYPE").arg(slot)).AsString(), "6");
            // Value() is compared with a QVariant so that an unset field does not pass for false.
            // For INACTIVE below this is the difference between "set to false" and "not set".
            QCOMPARE(cursor->FieldByName(QString("INS%1_BILL").arg(slot)).Value(), QVariant(true));
            QCOMPARE(cursor->FieldByName(QString("INS%1_GTYPE").arg(slot)).AsString(), "S");
        }
        QCOMPARE(cursor->FieldByName("BILL_PAT").Value(), QVariant(true));
        QCOMPARE(cursor->FieldByName("INACTIVE").Value(), QVariant(false));
        QCOMPARE(cursor->FieldByName("FEE_CODE").AsString(), "0");
        for (const char *field : {"CHARGES", "PAYMENTS", "BALANCE", "FAMILY_FEE", "FAMILY_PAY",
                                  "FAMILY_BAL"}) {
            // Both checks are needed: the totals have to hold a real zero, and a null could read
            // as zero as well.
            QVERIFY2(!cursor->FieldByName(field).IsNull(), field);
            QVERIFY2(cursor->FieldByName(field).AsMoney().IsZero(), field);
        }
        cursor->Cancel();
    }

    void newPatientCopiesPatientZeroButNotItsCodeAndTotals()
    {
        // Stored under code "0", whose values serve as a template for new patients. The cursor
        // below filters this row out, so the defaults have to be found by other means than the
        // cursor passed in.
        AddPatient("0", {{"CITY", "Springfield"}, {"FEE_CODE", "F2"}, {"CHARGES", 40},
                         {"BALANCE", 40}, {"PAYMENTS", -5}, {"INS1_TYPE", "2"}});
        auto cursor = PatientCursor();
        cursor->Insert();
        SetNewPatientDefaults(*cursor);
        QCOMPARE(cursor->FieldByName("CITY").AsString(), "Springfield");
        QCOMPARE(cursor->FieldByName("FEE_CODE").AsString(), "F2");
        QCOMPARE(cursor->FieldByName("INS1_TYPE").AsString(), "2");
        // Here the totals are null, whereas without a patient "0" they are set to zero in the test
        // above.
        for (const char *field : {"CODE", "CHARGES", "PAYMENTS", "BALANCE"})
            QVERIFY2(cursor->FieldByName(field).IsNull(), field);
        cursor->Cancel();

        // Patient "0" itself loses the totals something had put on it.
        auto all = PatientCursor(false);
        QVERIFY(all->Locate("CODE", {"0"}));
        QVERIFY(all->FieldByName("CHARGES").IsNull());
        QVERIFY(all->FieldByName("BALANCE").IsNull());
        // Only the charges and the balance are cleared on the template. The payment of -5 stays,
        // that is -500 cents.
        QCOMPARE(all->FieldByName("PAYMENTS").AsMoney(), TMoney::FromCents(-500));
    }

    void codeNumbering_data()
    {
        QTest::addColumn<bool>("patientNo");
        QTest::addColumn<int>("station");
        QTest::addColumn<QString>("lastPatient");
        QTest::addColumn<QString>("lastContact");
        QTest::addColumn<QString>("takenContact");
        QTest::addColumn<QString>("proposed");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("refusal");

        // The next number is one above the highest numeric code of patients and contacts: 123 and
        // 45 give 000124. proposed is what is offered in advance, saved is what the row gets;
        // station 0 puts 00 in front on saving only, giving 00000124.
        QTest::newRow("numeric, station 0 keeps prefix 00")
            << true << 0 << "000123" << "000045" << QString() << "000124" << "00000124"
            << QString();
        QTest::newRow("numeric, station 3 drops the prefix")
            << true << 3 << "000123" << "000045" << QString() << "000124" << "000124"
            << QString();
        // Contacts share the number range, so 500 there beats 123 among the patients and 000501
        // follows.
        QTest::newRow("contact number is larger")
            << true << 3 << "000123" << "000500" << QString() << "000501" << "000501"
            << QString();
        // When the last patient code is built from a name, nothing is proposed, because the code
        // depends on a last name not yet entered. O'Brien gives OBR without the apostrophe, and
        // the number fills it up to ten characters, as in SMIT000001.
        QTest::newRow("name scheme")
            << true << 0 << "SMIT000001" << "000045" << QString() << QString() << "OBR0000001"
            << QString();
        // A code held by a contact counts as taken for patients too, so the number moves on from 1
        // to 2.
        QTest::newRow("name scheme skips a code taken by a contact")
            << true << 0 << "SMIT000001" << "000045" << "OBR0000001" << QString()
            << "OBR0000002" << QString();
        // With numbering off a blank code is not filled in, and the save is refused.
        QTest::newRow("numbering off")
            << false << 0 << "000123" << "000045" << QString() << QString() << QString()
            << "Missing patient code.";
    }

    void codeNumbering()
    {
        QFETCH(bool, patientNo);
        QFETCH(int, station);
        QFETCH(QString, lastPatient);
        QFETCH(QString, lastContact);
        QFETCH(QString, takenContact);
        QFETCH(QString, proposed);
        QFETCH(QString, saved);
        QFETCH(QString, refusal);

        SetPractice(patientNo, station);
        AddPatient(lastPatient);
        AddContact(lastContact);
        if (!takenContact.isEmpty())
            AddContact(takenContact);

        QCOMPARE(ProposedPatientCode(), proposed);

        auto cursor = PatientCursor();
        // The code is blanked so that the save rules have to make one. StartNewPatient() would
        // otherwise supply NEW1 and no numbering would take place.
        StartNewPatient(*cursor, {{"CODE", ""}, {"LASTNAME", "O'Brien"}});
        const TPatientSaveResult result = ApplyPatientSaveRules(*cursor);
        if (!refusal.isEmpty()) {
            QVERIFY(result.Refused());
            QCOMPARE(result.Refusal->Message, refusal);
            // A refused row is still pending on the cursor. It is dropped here, and the comparison
            // of the saved code does not apply.
            cursor->Cancel();
            return;
        }
        QVERIFY(!result.Refused());
        cursor->Post();
        QCOMPARE(cursor->FieldByName("CODE").AsString(), saved);
    }

    // A row deleted on the handheld stays hidden until it synchronises, and keeps its code:
    // the next number follows it, for patients and for contacts alike.
    void numberingCountsRowsHiddenForTheHandheld()
    {
        SetPractice(true, 3);
        TTable &firm = *m_form->Firm;
        // SetPractice() has left Firm on its first row, so the row can be edited again without
        // moving.
        firm.Edit();
        firm.FieldByName("CLIENT_NO").SetAsBoolean(true);
        firm.Post();
        // init() does not reset CLIENT_NO, so the guard turns it off even if a comparison fails
        // and returns early.
        const auto numberingOff = qScopeGuard([&firm] {
            firm.Edit();
            firm.FieldByName("CLIENT_NO").SetAsBoolean(false);
            firm.Post();
        });
        AddPatient("000123");
        AddContact("000045");
        // The hidden rows are given the highest numbers in both tables. With 130 as the largest,
        // 000131 is right; a count of visible rows only would stop at 123 and answer 000124, a
        // code that is still in use.
        AddPatient("000124", {{"PILOT_ID", 7}, {"PILOT_STAT", 2}});
        AddContact("000130", {{"PILOT_ID", 8}, {"PILOT_STAT", 2}});
        QVERIFY(!PatientCursor()->Locate("CODE", {"000124"}));

        QCOMPARE(ProposedPatientCode(), "000131");
        // Asking for a code does not reserve it. The proposal, this call and the save below all
        // arrive at 000131, since nothing has been stored in between.
        QCOMPARE(NewClientCode("Acme", ContactTableNumber), "000131");
        auto cursor = PatientCursor();
        StartNewPatient(*cursor, {{"CODE", ""}});
        const TPatientSaveResult result = ApplyPatientSaveRules(*cursor);
        // The message is read only when there is a refusal, because Refusal holds nothing on
        // success.
        QVERIFY2(!result.Refused(), qPrintable(result.Refusal ? result.Refusal->Message : ""));
        cursor->Post();
        QCOMPARE(cursor->FieldByName("CODE").AsString(), "000131");
    }

    void newClientCodeForContactsFollowsClientNo()
    {
        AddPatient("000123");
        AddContact("000045");
        TTable &firm = *m_form->Firm;
        firm.First();
        firm.Edit();
        firm.FieldByName("CLIENT_NO").SetAsBoolean(false);
        firm.Post();
        // With CLIENT_NO off the answer is an empty string and no error. Patient numbering is off
        // in this test as well, so the number further down depends on CLIENT_NO alone.
        QCOMPARE(NewClientCode("Acme", ContactTableNumber), QString());
        firm.Edit();
        firm.FieldByName("CLIENT_NO").SetAsBoolean(true);
        firm.FieldByName("DS_SYNC_ID").SetAsInteger(1);
        firm.Post();
        // The contact gets a number above both tables: the patient's 123 is larger than the
        // contact's 45. The station is 1 here; codeNumbering() shows that station 0 adds a prefix
        // to saved codes.
        QCOMPARE(NewClientCode("Acme", ContactTableNumber), "000124");
        // Turned off again by hand, as init() leaves this switch as it finds it.
        firm.Edit();
        firm.FieldByName("CLIENT_NO").SetAsBoolean(false);
        firm.Post();
    }

    void saveRules_data()
    {
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<int>("page");
        QTest::addColumn<QStringList>("warnings");

        // The page tells a window which tab to show for the refused field. None appears for rows
        // that save, where the page is not compared, and for guarantor refusals, which name no
        // page.
        const int page1 = int(TPatientPageId::Page1);
        const int none = int(TPatientPageId::None);
        // Without a code the last name is asked for first, before the missing code is reported.
        // The next case has the code NEW1 and saves with no last name at all.
        QTest::newRow("no code and no last name")
            << QVariantMap{{"CODE", ""}, {"LASTNAME", ""}} << "Missing last name." << page1
            << QStringList();
        QTest::newRow("a code without a last name saves")
            << QVariantMap{{"LASTNAME", ""}} << QString() << none << QStringList();
        // A single blank counts as missing, so the value is not just compared with an empty
        // string.
        QTest::newRow("first name")
            << QVariantMap{{"FIRSTNAME", " "}} << "Missing first name." << page1
            << QStringList();
        QTest::newRow("birth date")
            << QVariantMap{{"BIRTHDATE", QVariant()}} << "Missing birth date." << page1
            << QStringList();
        QTest::newRow("sex")
            << QVariantMap{{"SEX", ""}} << "Missing sex designation." << page1 << QStringList();
        QTest::newRow("first name is asked before birth date")
            << QVariantMap{{"FIRSTNAME", ""}, {"BIRTHDATE", QVariant()}}
            << "Missing first name." << page1 << QStringList();
        // Code "0" is the template for new patients and not a person, so the required fields do
        // not apply to it.
        QTest::newRow("default patient needs no name")
            << QVariantMap{{"CODE", "0"}, {"FIRSTNAME", ""}, {"SEX", ""}} << QString() << none
            << QStringList();
        // A number used twice only warns. Patients and contacts are both searched, and the
        // warnings come in that order.
        QTest::newRow("social security number used twice still saves")
            << QVariantMap{{"SS", "123-45-6789"}} << QString() << none
            << QStringList{"Social security number already used by patient: EXIST1",
                           "Social security number already used by address record: CONT1"};
        QTest::newRow("code on file")
            << QVariantMap{{"CODE", "EXIST1"}} << "Patient code already on file." << page1
            << QStringList();
        // Warnings are collected even when the save ends in a refusal, so the caller gets both in
        // one result.
        QTest::newRow("code on file, warning shown first")
            << QVariantMap{{"CODE", "EXIST1"}, {"SS", "123-45-6789"}}
            << "Patient code already on file." << page1
            << QStringList{"Social security number already used by patient: EXIST1",
                           "Social security number already used by address record: CONT1"};
        QTest::newRow("code of a contact")
            << QVariantMap{{"CODE", "CONT1"}} << "Patient code already used in guarantor file."
            << page1 << QStringList();
        QTest::newRow("employer")
            << QVariantMap{{"EMPLOYER", "NOSUCH"}} << "Invalid employer code." << page1
            << QStringList();
        QTest::newRow("employer on file")
            << QVariantMap{{"EMPLOYER", "CONT1"}} << QString() << none << QStringList();
        QTest::newRow("school")
            << QVariantMap{{"SCHOOL", "NOSUCH"}} << "Invalid school code."
            << int(TPatientPageId::Page2) << QStringList();
        // CONT1 is on file, but as a contact. Type P limits the search to patients, so the code
        // has to fail.
        QTest::newRow("patient referral looked up among patients")
            << QVariantMap{{"REF_TYPE", "P"}, {"REF_CODE", "CONT1"}} << "Invalid referral code."
            << int(TPatientPageId::Page2) << QStringList();
        // Nine digits without dashes do not count as a full number. They also do not match
        // 123-45-6789 of the rows on file, hence no warnings.
        QTest::newRow("e-mailed statements need a full SS#")
            << QVariantMap{{"EMAIL_STMT", true}, {"SS", "123456789"}}
            << "A valid SS# is required to Email statements." << int(TPatientPageId::Billing)
            << QStringList();
        QTest::newRow("fee schedule")
            << QVariantMap{{"FEE_CODE", "NOSUCH"}} << "Invalid fee schedule."
            << int(TPatientPageId::Billing) << QStringList();
        QTest::newRow("secondary insurance")
            << QVariantMap{{"INS2_CODE", "NOSUCH"}} << "Invalid insurance code."
            << int(TPatientPageId::Secondary) << QStringList();
        QTest::newRow("guarantor contact")
            << QVariantMap{{"CLIENTTYPE", "G"}, {"CLIENT", "NOSUCH"}}
            << "Invalid guarantor code selected." << none << QStringList();
        QTest::newRow("guarantor patient")
            << QVariantMap{{"CLIENTTYPE", "P"}, {"CLIENT", "NOSUCH"}}
            << "Invalid guarantor code selected." << none << QStringList();
        // MEMBER has EXIST1 as guarantor, so naming MEMBER would make a chain. A guarantor has to
        // be responsible for himself, as EXIST1 is in the next case.
        QTest::newRow("guarantor of a guarantor")
            << QVariantMap{{"CLIENTTYPE", "P"}, {"CLIENT", "MEMBER"}}
            << "Invalid guarantor selected.  The patient selected as this patient's guarantor "
               "is itself set to another guarantor."
            << none << QStringList();
        QTest::newRow("responsible patient")
            << QVariantMap{{"CLIENTTYPE", "P"}, {"CLIENT", "EXIST1"}} << QString() << none
            << QStringList();
    }

    void saveRules()
    {
        QFETCH(QVariantMap, values);
        QFETCH(QString, refusal);
        QFETCH(int, page);
        QFETCH(QStringList, warnings);

        // These rows are what the cases refer to: EXIST1 is his own guarantor, MEMBER depends on
        // EXIST1, and CONT1 is a contact with the same social security number as EXIST1.
        AddPatient("EXIST1", {{"SS", "123-45-6789"}});
        AddPatient("MEMBER", {{"CLIENTTYPE", "P"}, {"CLIENT", "EXIST1"}});
        AddContact("CONT1", {{"SS", "123-45-6789"}});

        auto cursor = PatientCursor();
        StartNewPatient(*cursor, values);
        const TPatientSaveResult result = ApplyPatientSaveRules(*cursor);
        QCOMPARE(result.Warnings, warnings);
        QCOMPARE(result.Refused() ? result.Refusal->Message : QString(), refusal);
        if (result.Refused()) {
            QCOMPARE(int(result.Refusal->Page), page);
            // A refusal must leave the pending row as it was, still in the insert state, so that a
            // window can let the user correct it. Rows that pass are posted to show that the table
            // takes them.
            QCOMPARE(cursor->State(), TDataSetState::Insert);
            cursor->Cancel();
        } else {
            cursor->Post();
        }
    }

    void newRowChecksDoNotRunOnAnEdit()
    {
        // Without a first name this row could not be saved as new. On an edit it passes, so older
        // incomplete patients can still be changed.
        AddPatient("EXIST1", {{"FIRSTNAME", ""}});
        auto cursor = PatientCursor();
        QVERIFY(cursor->Locate("CODE", {"EXIST1"}));
        cursor->Edit();
        QVERIFY(!ApplyPatientSaveRules(*cursor).Refused());
        cursor->Edit();
        // Lookups are not limited to new rows: an unknown employer is refused on an edit too.
        cursor->FieldByName("EMPLOYER").SetAsString("NOSUCH");
        QCOMPARE(ApplyPatientSaveRules(*cursor).Refusal->Message, "Invalid employer code.");
        cursor->Cancel();
    }

    void savedRowCarriesItsDerivedFields()
    {
        // Has to be on file, since an unknown insurance code would refuse the save.
        AddContact("INS1");
        auto cursor = PatientCursor();
        // Payments are stored as negative amounts, so the balance is a sum: 120.50 + (-20.25) =
        // 100.25, or 10025 cents. The contract balance is a difference: 300 - 100 = 200. BAL_FLAG
        // is set because the balance is not zero.
        StartNewPatient(*cursor, {{"CHARGES", 120.50}, {"PAYMENTS", -20.25},
                                  {"INS1_CODE", "INS1"}, {"INS1_TYPE", "0"},
                                  {"CONT_AMT", 300}, {"CONT_BILL", 100},
                                  {"TYPE1", "  A  "}, {"FEE_CODE", ""}});
        QVERIFY(!ApplyPatientSaveRules(*cursor).Refused());
        cursor->Post();
        QCOMPARE(cursor->FieldByName("FULLNAME").AsString(), "SMITH, JOHN Q");
        QCOMPARE(cursor->FieldByName("CLIENTTYPE").AsString(), "S");
        QCOMPARE(cursor->FieldByName("CLIENT").AsString(), "NEW1");
        QCOMPARE(cursor->FieldByName("INS1_GUAR").AsString(), "NEW1");
        QCOMPARE(cursor->FieldByName("BALANCE").AsMoney(), TMoney::FromCents(10025));
        QCOMPARE(cursor->FieldByName("BAL_FLAG").AsBoolean(), true);
        QCOMPARE(cursor->FieldByName("CONT_BAL").AsMoney(), TMoney::FromCents(20000));
        // INS1_TYPE was set to "0", while INS2_TYPE still holds the default "6"; the two flags
        // differ for that reason.
        QCOMPARE(cursor->FieldByName("INS1_MED").AsBoolean(), false);
        QCOMPARE(cursor->FieldByName("INS2_MED").AsBoolean(), true);
        QCOMPARE(cursor->FieldByName("INS1_BILL").AsBoolean(), true);
        // The defaults turn billing on for all three insurances. Saving turns it off for the
        // second, which has no code, and leaves it on for the first.
        QCOMPARE(cursor->FieldByName("INS2_BILL").AsBoolean(), false);
        QCOMPARE(cursor->FieldByName("TYPE1").AsString(), "A");
        QCOMPARE(cursor->FieldByName("FEE_CODE").AsString(), "0");
        QCOMPARE(cursor->FieldByName("PILOT_STAT").AsInteger(), 1);
        // A new row got its synchronisation keys (state 1, new) when it was started.
        QCOMPARE(cursor->FieldByName("SYNC_STAT").AsInteger(), 1);

        // A row that the laptop synchronisation has taken (state 0) is marked changed.
        cursor->Edit();
        // The change made here is the status itself; the save rules turn 0 into 2, so the laptop
        // synchronisation will see the row as changed.
        cursor->FieldByName("SYNC_STAT").SetAsInteger(0);
        QVERIFY(!ApplyPatientSaveRules(*cursor).Refused());
        cursor->Post();
        QCOMPARE(cursor->FieldByName("SYNC_STAT").AsInteger(), 2);
    }

    void deleteRules_data()
    {
        // Names the table by its object name. Each case adds one row there and expects the refusal
        // it causes; an empty refusal means that the patient can be deleted.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QVariantMap>("row");
        QTest::addColumn<QString>("refusal");

        QTest::newRow("transactions")
            << "Tran" << QVariantMap{{"PATIENT", "DEL1"}, {"INVOICE", 7}}
            << "Cannot delete a patient with transactions on file.";
        QTest::newRow("tasks")
            << "Task" << QVariantMap{{"PATIENT", "DEL1"}}
            << "Cannot delete a patient with tasks on file.";
        QTest::newRow("guarantor of another patient")
            << "Patient"
            << QVariantMap{{"CODE", "KID"}, {"LASTNAME", "DOE"}, {"CLIENTTYPE", "P"},
                           {"CLIENT", "DEL1"}}
            << "Cannot delete a patient that is the guarantor of another patient.";
        // A0 sorts before DEL1 in code order, so a search that only looked onwards from the
        // patient being deleted would miss it.
        QTest::newRow("a member sorting before the patient")
            << "Patient"
            << QVariantMap{{"CODE", "A0"}, {"LASTNAME", "DOE"}, {"CLIENTTYPE", "P"},
                           {"CLIENT", "DEL1"}}
            << "Cannot delete a patient that is the guarantor of another patient.";
        QTest::newRow("only a clinical note")
            << "NotesHistory" << QVariantMap{{"PATIENT", "DEL1"}}
            << "Cannot delete a patient with medical records on file.";
        QTest::newRow("a bill")
            << "Invoice" << QVariantMap{{"PATIENT", "DEL1"}}
            << "Cannot delete a patient with bills on file.";
        // DEL10 begins with DEL1. The owner has to match as a whole, not by its first characters.
        QTest::newRow("another patient's note does not hold it")
            << "NotesHistory" << QVariantMap{{"PATIENT", "DEL10"}} << QString();
    }

    void deleteRules()
    {
        QFETCH(QString, table);
        QFETCH(QVariantMap, row);
        QFETCH(QString, refusal);

        AddPatient("DEL1");
        TTable *target = nullptr;
        // The data row holds only a name, so the table is looked up among those of the file form.
        // An unknown name is caught below before the pointer is used.
        for (TTable *candidate : m_form->Tables())
            if (candidate->objectName() == table)
                target = candidate;
        QVERIFY2(target, qPrintable(table));
        // Through a cursor of its own, as the windows that write these rows do: the data
        // module's bookkeeping of its own tables is not what is tested here.
        TTable clone;
        CloneTableSettings(clone, *target);
        clone.Open();
        AddRow(clone, row);

        TMessageRecorder recorder;
        auto cursor = PatientCursor();
        QVERIFY(cursor->Locate("CODE", {"DEL1"}));
        // The rule answers its refusal; showing it is the window's business.
        QCOMPARE(DeletePatientRecord(*cursor), refusal);
        QCOMPARE(recorder.Count(), 0);
        // Looks without the filter, so a row that was merely hidden would also count as present.
        // The patient must still be there exactly when a refusal was returned.
        QCOMPARE(PatientCursor(false)->Locate("CODE", {"DEL1"}), !refusal.isEmpty());
        Empty(*target);
    }

    void deletingRemovesTheImagesOfThePatientOnly()
    {
        AddPatient("IMG1");
        AddPatient("IMG10");
        TTable images;
        CloneTableSettings(images, *m_form->Images);
        images.Open();
        for (int sequence = 1; sequence <= 3; ++sequence)
            AddRow(images, {{"PATIENT", "IMG1"}, {"SEQUENCE", sequence}});
        AddRow(images, {{"PATIENT", "IMG10"}, {"SEQUENCE", 1}});
        // An image under no patient, which matters for the patient without a code further down.
        AddRow(images, {{"PATIENT", ""}, {"SEQUENCE", 1}});

        // Lists the owner of each image left, one entry per image. The list is sorted so that the
        // comparison does not depend on the order of the rows.
        const auto owners = [&images] {
            TTable left;
            CloneTableSettings(left, images);
            left.Open();
            QStringList list;
            for (left.First(); !left.Eof(); left.Next())
                list << left.FieldByName("PATIENT").AsString();
            list.sort();
            return list;
        };

        auto cursor = PatientCursor();
        QVERIFY(cursor->Locate("CODE", {"IMG1"}));
        QCOMPARE(DeletePatientRecord(*cursor), QString());
        // All three images of IMG1 are gone, while IMG10, which begins with the same characters,
        // keeps its image.
        QCOMPARE(owners(), (QStringList{"", "IMG10"}));
        QVERIFY(!PatientCursor(false)->Locate("CODE", {"IMG1"}));

        // A patient without a code owns no images: the images kept under no patient stay.
        AddPatient("", {{"CLIENTTYPE", "P"}, {"CLIENT", "IMG10"}});
        // The row was added through the shared table, so this cursor has to read again before it
        // can find it. Its guarantor is set to IMG10 because the base values would make it its own
        // guarantor under an empty code.
        cursor->Refresh();
        QVERIFY(cursor->Locate("CODE", {""}));
        QCOMPARE(DeletePatientRecord(*cursor), QString());
        QCOMPARE(owners(), (QStringList{"", "IMG10"}));
        Empty(images);
    }

    void deletingAHandheldRowHidesIt()
    {
        // The handheld id is what makes the difference: such a row is marked 2 and kept until the
        // handheld has synchronised, while one without an id is removed at once.
        AddPatient("PALM", {{"PILOT_ID", 77}});
        auto cursor = PatientCursor();
        QVERIFY(cursor->Locate("CODE", {"PALM"}));
        QCOMPARE(DeletePatientRecord(*cursor), QString());
        auto all = PatientCursor(false);
        QVERIFY(all->Locate("CODE", {"PALM"}));
        QCOMPARE(all->FieldByName("PILOT_STAT").AsInteger(), 2);
        cursor->Refresh();
        // The call reports success, and to a filtered cursor the patient is gone although the row
        // is still in the table.
        QVERIFY(!PatientCursor()->Locate("CODE", {"PALM"}));
    }

    void ageText_data()
    {
        QTest::addColumn<QDate>("birth");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("text");

        // A fixed day keeps the results independent of the clock. Below three years the age is
        // given in months: from 15 July 2021 it is 35. From 36 months on it is years and months,
        // with zero months left out and "Month" in the singular for one.
        const QDate today(2024, 6, 15);
        QTest::newRow("no birth date") << QDate() << today << "0 Days";
        QTest::newRow("days") << QDate(2024, 6, 3) << today << "12 Days";
        QTest::newRow("20 months") << QDate(2022, 10, 15) << today << "20 Months";
        QTest::newRow("35 months") << QDate(2021, 7, 15) << today << "35 Months";
        QTest::newRow("3 years") << QDate(2021, 6, 15) << today << "3 Years";
        QTest::newRow("3 years 1 month") << QDate(2021, 5, 10) << today << "3 Years, 1 Month";
        // From 1 February 2019 to 1 June 2024 is five years and four months; the 14 days beyond
        // that are dropped.
        QTest::newRow("5 years 4 months") << QDate(2019, 2, 1) << today << "5 Years, 4 Months";
    }

    void ageText()
    {
        QFETCH(QDate, birth);
        QFETCH(QDate, today);
        QFETCH(QString, text);
        QCOMPARE(PatientAgeText(birth, today), text);
    }
};

// Includes the moc output below because the Q_OBJECT class has no header of its own.
QTEST_MAIN(TstPatientRules)
#include "tst_patientrules.moc"
