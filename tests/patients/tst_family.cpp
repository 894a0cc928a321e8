/*
 * Runs the family rules, the family page and the relationships window against one practice that is
 * filled once, before the first test. The page tests attach a patient cursor of their own, and
 * results are read back through further cursors cloned from the shared tables. QtTest runs the
 * slots in the order they are declared, and rows a test adds stay for those after it, so a test
 * that starts an insert has to cancel it. The clock is held at 15 June 2024, on which the expected
 * ages rest.
 */
#include "../data/practicefixture.h"

#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/messagerecorder.h"
#include "patients/familyrules.h"
#include "patients/patientfamilypage.h"
#include "patients/relationform.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

// Families: the family list, its address update and new member, and the relationships
// window, on a practice of their own.
class TstFamily : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;
    const QDate m_today{2024, 6, 15};

    // Without more, the patient is self-responsible: type S with its own code as CLIENT. Entries
    // in more replace defaults of the same key, so P1 ends with type G and CLIENT GSMITH.
    void AddPatient(const QString &code, const QVariantMap &more = {})
    {
        QVariantMap values{{"CODE", code},       {"LASTNAME", "DOE"}, {"FIRSTNAME", "JANE"},
                           {"CLIENTTYPE", "S"}, {"CLIENT", code}};
        values.insert(more);
        AddRow(*m_form->Patient, values);
    }

    // The caller owns the cursor, which is separate from the shared Patient table. An empty code
    // skips the search; otherwise the code should be on file, as the result of FindKey is not
    // reported.
    std::unique_ptr<TTable> PatientCursor(const QString &code)
    {
        auto cursor = std::make_unique<TTable>();
        CloneTableSettings(*cursor, *m_form->Patient);
        cursor->SetIndexName("CODE");
        cursor->Open();
        if (!code.isEmpty())
            cursor->FindKey({code});
        return cursor;
    }

    QString Field(const QString &code, const char *field)
    {
        return PatientCursor(code)->FieldByName(field).AsString();
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
        // The lambda captures this, so cleanupTestCase has to take the clock away before the
        // object is gone.
        SetDateClock([this] { return m_today; });

        // Account SMITH: a guarantor with two patients.
        AddRow(*m_form->Contact, {{"CODE", "GSMITH"}, {"TYPE", "G"}, {"FIRSTNAME", "Gus"},
                                  {"LASTNAME", "Smith"}, {"PHONE_HOME", "(555)111-2222"}});
        AddPatient("P1", {{"CLIENTTYPE", "G"}, {"CLIENT", "GSMITH"}, {"LASTNAME", "Smith"},
                          {"FIRSTNAME", "Amy"}, {"MIDDLE", "B"}, {"SEX", "F"},
                          {"BIRTHDATE", QDate(2022, 10, 15)}, {"CHARGES", 12.5}, {"BALANCE", 12.5},
                          {"ADDRESS1", "1 Oak St"}, {"CITY", "Springfield"}, {"ZIP", "12345"}});
        AddPatient("P2", {{"CLIENTTYPE", "G"}, {"CLIENT", "GSMITH"}, {"LASTNAME", "Smith"},
                          {"FIRSTNAME", "Bob"}, {"SEX", "M"}});
        AddPatient("P3", {{"CLIENTTYPE", "G"}, {"CLIENT", "GSMITH"}, {"LASTNAME", "Smith"},
                          {"FIRSTNAME", "Cy"}});
        // Account DOE: a self-responsible parent, insured with two companies, and a child.
        AddPatient("D1", {{"LASTNAME", "Doe"}, {"FIRSTNAME", "Dan"}, {"ADDRESS1", "9 Elm Rd"},
                          {"CITY", "Shelbyville"}, {"STATE", "IL"}, {"ZIP", "60601"},
                          {"PHONE_HOME", "(555)333-4444"},
                          {"INS1_CODE", "AETNA"}, {"INS1_GTYPE", "S"}, {"INS1_GUAR", "D1"},
                          {"INS1_ID", "X123"}, {"INS1_GROUP", "G9"}, {"INS1_NAME", "PPO"},
                          {"INS1_GREL", "M"},
                          {"INS2_CODE", "BLUE"}, {"INS2_GTYPE", "G"}, {"INS2_GUAR", "GSMITH"},
                          {"INS2_ID", "B77"}});
        // D1 is stored as type S and D2 as type P, both with CLIENT D1. Reading that family
        // therefore has to bring two client types together.
        AddPatient("D2", {{"CLIENTTYPE", "P"}, {"CLIENT", "D1"}, {"LASTNAME", "Doe"},
                          {"FIRSTNAME", "Dot"}});
        // Belongs to no other account: its address must stay blank through the address update, and
        // its family of one is the yardstick for the row count.
        AddPatient("OTHER", {{"LASTNAME", "Other"}});
    }

    void cleanupTestCase()
    {
        SetDateClock({});
        m_form.reset();
        m_fixture.reset();
    }

    // Ages are given in days, then in months up to 35, then in years and months from 36 on. From
    // 15 July 2021 to 15 June 2024 is 35 months; a birth one month earlier gives 36, shown as 3
    // Years with no month part. From 1 January 2000 the 14 days beyond 24 years and 5 months are
    // dropped.
    void ageTexts_data()
    {
        QTest::addColumn<QDate>("birth");
        QTest::addColumn<QString>("age");
        QTest::newRow("9 days") << QDate(2024, 6, 6) << "9 Days";
        QTest::newRow("born today") << QDate(2024, 6, 15) << "0 Days";
        QTest::newRow("20 months") << QDate(2022, 10, 15) << "20 Months";
        QTest::newRow("35 months") << QDate(2021, 7, 15) << "35 Months";
        QTest::newRow("36 months") << QDate(2021, 6, 15) << "3 Years";
        QTest::newRow("37 months") << QDate(2021, 5, 15) << "3 Years, 1 Month";
        QTest::newRow("years and months") << QDate(2000, 1, 1) << "24 Years, 5 Months";
        QTest::newRow("no birth date") << QDate() << "";
    }

    void ageTexts()
    {
        QFETCH(QDate, birth);
        QFETCH(QString, age);
        QCOMPARE(FamilyAgeText(birth, m_today), age);
    }

    // The page is attached to P2, yet lists the whole account, P1 first: the rows come from the
    // patient's CLIENT and not from the patient alone.
    void familyListShowsGuarantorThenPatients()
    {
        auto patient = PatientCursor("P2");
        TPatientFamilyPage page;
        page.AttachPatient(patient.get());
        page.LoadPage();

        QTableWidget *grid = page.StringGridFamily;
        // Row 0 holds the headings, row 1 the guarantor and rows 2 to 4 the three patients.
        QCOMPARE(grid->rowCount(), 5);
        QCOMPARE(grid->item(0, 6)->text(), u"Patient Balance");
        const QStringList guarantor = {"GSMITH", "Smith, Gus", "Guarantor", "", "", "", "$0.00"};
        const QStringList amy = {"P1",        "Smith, Amy B", "Patient", "10/15/2022",
                                 "20 Months", "Female",       "$12.50"};
        for (int column = 0; column < 7; ++column) {
            QCOMPARE(grid->item(1, column)->text(), guarantor.at(column));
            QCOMPARE(grid->item(2, column)->text(), amy.at(column));
        }
        QCOMPARE(grid->item(3, 0)->text(), u"P2");
        QCOMPARE(grid->item(3, 5)->text(), u"Male");
        QCOMPARE(grid->item(4, 0)->text(), u"P3");
    }

    void selfResponsibleFamilyHasNoGuarantorRow()
    {
        // An account whose code starts with D1's is another family.
        AddPatient("E1", {{"CLIENTTYPE", "P"}, {"CLIENT", "D10"}, {"LASTNAME", "Else"}});
        const auto codes = [this](const QString &type, const QString &account) {
            QStringList codes;
            for (const TFamilyMember &member : ReadFamily(type, account, m_today)) {
                if (member.Guarantor)
                    codes << QStringLiteral("guarantor");
                codes << member.Code;
            }
            return codes;
        };
        QCOMPARE(codes("S", "D1"), (QStringList{"D1", "D2"}));
        // No patient has the code D10; it is known only as the CLIENT of E1, and the family is
        // then E1 alone.
        QCOMPARE(codes("P", "D10"), QStringList{"E1"});
    }

    // A family's read ends after its own rows: the many accounts whose codes start with
    // its code ("Q100" to "Q159" after "Q1") are not read.
    void familyReadStopsAfterItsOwnRows()
    {
        AddPatient("Q1");
        for (int i = 0; i < 60; ++i)
            AddPatient(QStringLiteral("Q1%1").arg(i, 2, 10, QLatin1Char('0')));
        // Compared with the read of a family of one that no account code extends.
        TSqlDriver &driver = m_form->Database()->Driver();
        // Takes the driver's running count before and after one read. A family that does not have
        // exactly one member gives -1, which the check below turns into a failure instead of a
        // misleading difference.
        const auto rowsRead = [&driver, this](const QString &account) {
            const qint64 before = driver.RowsRead();
            const qsizetype members = ReadFamily("S", account, m_today).size();
            return members == 1 ? driver.RowsRead() - before : -1;
        };
        const qint64 alone = rowsRead("OTHER");
        const qint64 extended = rowsRead("Q1");
        QVERIFY(alone >= 0 && extended >= 0);
        // Allows some reading past the end of the family. Going through all 60 neighbours would
        // put the difference near 60, well over the limit of 20.
        QVERIFY2(extended - alone < 20,
                 qPrintable(QStringLiteral("%1 rows read, %2 alone").arg(extended).arg(alone)));
    }

    void updateAddressReportsMembersHeldElsewhere()
    {
        // Another workstation holds Cy's row.
        const auto other = m_fixture->Engine().Connect(QStringLiteral("BOB on WS2"));
        // Uses the other user's connection, so that the Edit below holds P3 against the update; it
        // has to last until the click has returned.
        TTable held(other.get());
        held.SetTableName(m_form->Patient->TableName());
        held.SetIndexName("CODE");
        held.Open();
        QVERIFY(held.FindKey({QStringLiteral("P3")}));
        held.Edit();

        auto patient = PatientCursor("P1");
        TPatientFamilyPage page;
        page.AttachPatient(patient.get());
        TMessageRecorder recorder;
        recorder.Answer(mrYes);
        page.BitBtnUpdateAddressClick();
        held.Cancel();

        QCOMPARE(recorder.Count(), 2);
        QCOMPARE(recorder.Messages().at(0).text,
                 u"Update all addresses from this family to be the same as Amy Smith?");
        QCOMPARE(recorder.Messages().at(1).type, mtWarning);
        QVERIFY(recorder.Messages().at(1).text.contains(u"P3 - Cy Smith"));
        QVERIFY(!recorder.Messages().at(1).text.contains(u"P2"));

        QCOMPARE(Field("P2", "ADDRESS1"), u"1 Oak St");
        QCOMPARE(Field("P2", "CITY"), u"Springfield");
        QCOMPARE(Field("P3", "ADDRESS1"), u"");
        TTable contact;
        CloneTableSettings(contact, *m_form->Contact);
        contact.SetIndexName("CODE");
        contact.Open();
        QVERIFY(contact.FindKey({QStringLiteral("GSMITH")}));
        // GSMITH was added without a ZIP, so this shows that the update also reaches the
        // guarantor's contact row, not just the patients.
        QCOMPARE(contact.FieldByName("ZIP").AsString(), u"12345");
        // The rest of the practice is untouched, and the shared table is back on CODE.
        QCOMPARE(Field("OTHER", "ADDRESS1"), u"");
        QCOMPARE(m_form->Patient->IndexName(), u"CODE");
    }

    // D2 has no address of its own, so a copy made in spite of the answer would show in D1's 9 Elm
    // Rd.
    void updateAddressAnsweredNoChangesNothing()
    {
        auto patient = PatientCursor("D2");
        TPatientFamilyPage page;
        page.AttachPatient(patient.get());
        TMessageRecorder recorder;
        recorder.Answer(mrNo);
        page.BitBtnUpdateAddressClick();
        QCOMPARE(recorder.Count(), 1);
        QCOMPARE(Field("D1", "ADDRESS1"), u"9 Elm Rd");
    }

    // The click puts the attached cursor itself into insert state, so the proposed values can be
    // read from it before anything is posted. D1 is self-responsible, so the newcomer gets type P
    // with D1 as its CLIENT.
    void newMemberOfSelfResponsiblePatient()
    {
        auto patient = PatientCursor("D1");
        TPatientFamilyPage page;
        page.AttachPatient(patient.get());
        page.BitBtnNewMemberClick();
        QCOMPARE(patient->State(), TDataSetState::Insert);
        const auto value = [&](const char *field) {
            return patient->FieldByName(field).AsString();
        };
        QCOMPARE(value("CLIENTTYPE"), u"P");
        QCOMPARE(value("CLIENT"), u"D1");
        QCOMPARE(value("LASTNAME"), u"Doe");
        QCOMPARE(value("FIRSTNAME"), u"");
        QCOMPARE(value("ADDRESS1"), u"9 Elm Rd");
        QCOMPARE(value("CITY"), u"Shelbyville");
        QCOMPARE(value("STATE"), u"IL");
        QCOMPARE(value("ZIP"), u"60601");
        QCOMPARE(value("PHONE_HOME"), u"(555)333-4444");
        QCOMPARE(value("INS1_CODE"), u"AETNA");
        QCOMPARE(value("INS1_ID"), u"X123");
        QCOMPARE(value("INS1_GROUP"), u"G9");
        QCOMPARE(value("INS1_NAME"), u"PPO");
        // The member insured itself, so the new member's insured is that member.
        QCOMPARE(value("INS1_GTYPE"), u"P");
        QCOMPARE(value("INS1_GUAR"), u"D1");
        QCOMPARE(value("INS2_CODE"), u"BLUE");
        QCOMPARE(value("INS2_GTYPE"), u"G");
        QCOMPARE(value("INS2_GUAR"), u"GSMITH");
        // The new member is the insured's child on each cover; an empty slot says "Other".
        QCOMPARE(value("INS1_GREL"), u"P");
        QCOMPARE(value("INS2_GREL"), u"P");
        QCOMPARE(value("INS3_GREL"), u"O");
        // Drops the proposed row. Were it posted, D1's family would have a third member and
        // relationsWindowReturnsANewPerson would not find Dot alone.
        patient->Cancel();
    }

    // P2 is not its own responsible party, so type G and GSMITH are carried over as they stand,
    // unlike D1, whose own code becomes the CLIENT.
    void newMemberOfDependentKeepsTheAccount()
    {
        auto patient = PatientCursor("P2");
        TPatientFamilyPage page;
        page.AttachPatient(patient.get());
        page.BitBtnNewMemberClick();
        QCOMPARE(patient->FieldByName("CLIENTTYPE").AsString(), u"G");
        QCOMPARE(patient->FieldByName("CLIENT").AsString(), u"GSMITH");
        patient->Cancel();
    }

    // Blanks at the end of the relationship go before the brackets are added, an empty
    // relationship leaves the brackets out, and a one-letter middle name gets a full stop.
    void relationSelection_data()
    {
        QTest::addColumn<QString>("middle");
        QTest::addColumn<QString>("relation");
        QTest::addColumn<QString>("selection");
        QTest::newRow("relationship with trailing blank")
            << "" << "Grandmother " << "Jane Doe (Grandmother)";
        QTest::newRow("no relationship") << "" << "" << "Jane Doe";
        QTest::newRow("middle initial") << "Q" << "Aunt" << "Jane Q. Doe (Aunt)";
    }

    void relationSelection()
    {
        QFETCH(QString, middle);
        QFETCH(QString, relation);
        QFETCH(QString, selection);
        QCOMPARE(RelationSelection(RelationFullName("Jane", middle, "Doe"), relation), selection);
    }

    // The account has four people, less P1, for whom the window is opened, which leaves three. The
    // second pass must find the rows of the first: adding them again would show six.
    void relationsWindowAddsTheFamilyOnce()
    {
        for (int opening = 0; opening < 2; ++opening) {
            TRelationForm form;
            form.PatientCode = "P1";
            form.ClientCode = "GSMITH";
            form.ClientType = "G";
            form.show();
            QCOMPARE(form.DBGrid1->rowCount(), 3); // the guarantor, Bob and Cy
            QStringList names;
            for (int row = 0; row < form.DBGrid1->rowCount(); ++row)
                names << form.DBGrid1->item(row, 0)->text();
            names.sort();
            QCOMPARE(names, (QStringList{"Bob Smith", "Cy Smith", "Gus Smith"}));
            form.BitBtnCancelClick();
        }
        QVERIFY(!m_form->Relation->Active());
    }

    void relationsWindowReturnsANewPerson()
    {
        TRelationForm form;
        form.PatientCode = "D1";
        form.ClientCode = "D1";
        form.ClientType = "S";
        form.show();
        QCOMPARE(form.DBGrid1->rowCount(), 1);
        QCOMPARE(form.DBGrid1->item(0, 0)->text(), u"Dot Doe");
        QTest::mouseClick(form.BitBtnNew, Qt::LeftButton);
        QCOMPARE(form.TableRelation->FieldByName("CLIENT").AsString(), u"D1");
        QCOMPARE(form.TableRelation->FieldByName("ADDRESS1").AsString(), u"9 Elm Rd");
        QCOMPARE(form.TableRelation->FieldByName("PHONE").AsString(), u"(555)333-4444");
        QTest::keyClicks(form.DBEditFirstName, "mary");
        QTest::keyClicks(form.DBEditLastName, "Roe");
        form.DBEditFirstName->setFocus();
        // Emitted by hand so that whatever listens to it runs regardless of the focus the test
        // window really has. The name was typed as mary and is expected back as Mary.
        emit form.DBEditFirstName->editingFinished();
        QTest::keyClicks(form.DBComboBoxRelation->lineEdit(), "Grandmother ");
        QTest::mouseClick(form.BitBtnOK, Qt::LeftButton);
        QCOMPARE(form.ResultCode, 13);
        QCOMPARE(form.Selection, u"Mary Roe (Grandmother)");

        TTable relation;
        CloneTableSettings(relation, *m_form->Relation);
        relation.SetIndexName("CLIENT");
        relation.Open();
        // Both ends of the range are D1, which limits the count to that account: Dot, who was
        // listed when the window opened, and Mary, added by OK.
        relation.SetRange({QStringLiteral("D1")}, {QStringLiteral("D1")});
        QCOMPARE(relation.RecordCount(), 2);
    }
};

// The class with Q_OBJECT is in a .cpp file, so its generated .moc has to be included after it.
QTEST_MAIN(TstFamily)
#include "tst_family.moc"
