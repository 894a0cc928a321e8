#include "../data/practicefixture.h"

#include "data/tableservices.h"
#include "framework/formglobals.h"
#include "framework/maskedit.h"
#include "framework/messagerecorder.h"
#include "patients/champusform.h"
#include "patients/insurancepopup.h"
#include "patients/insurancerules.h"
#include "patients/patientinsurancepage.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

// Insurance on the patient file: the billing tab, the Champus window and the Insurance
// Information pop-up, on a practice of their own.
class TstPatientInsurance : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;

    void AddPatient(const QString &code, const QVariantMap &more = {})
    {
        QVariantMap values{{"CODE", code},       {"LASTNAME", "Doe"}, {"FIRSTNAME", "Jane"},
                           {"FULLNAME", "Doe, Jane"}, {"CLIENTTYPE", "S"}, {"CLIENT", code}};
        values.insert(more);
        AddRow(*m_form->Patient, values);
    }

    // Picks the item with the text from the combo's list with the mouse, as staff do: a
    // click opens the list, a click on the item chooses it.
    static void ClickListItem(QComboBox *combo, const QString &text)
    {
        QTest::mouseClick(combo, Qt::LeftButton);
        QAbstractItemView *list = combo->view();
        QTRY_VERIFY(list->isVisible());
        const int row = combo->findText(text);
        QVERIFY(row >= 0);
        // The list takes no release that comes as quick as a double click after it opened.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
        QTest::mouseMove(list->viewport(), at);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTRY_VERIFY(!list->isVisible());
    }

    std::unique_ptr<TTable> PatientCursor(const QString &code)
    {
        auto cursor = std::make_unique<TTable>();
        CloneTableSettings(*cursor, *m_form->Patient);
        cursor->SetIndexName("CODE");
        cursor->Open();
        cursor->FindKey({code});
        return cursor;
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
        AddRow(*m_form->Contact, {{"CODE", "AETNA"}, {"TYPE", "I"}, {"COMPANY", "Aetna Inc"}});
        AddRow(*m_form->Contact, {{"CODE", "GUS"}, {"TYPE", "G"}, {"FIRSTNAME", "Gus"},
                                  {"LASTNAME", "Smith"}, {"FULLNAME", "Smith, Gus"}});
        AddPatient("PARENT", {{"FIRSTNAME", "Dan"}, {"FULLNAME", "Doe, Dan"}});
        AddPatient("KID", {{"FIRSTNAME", "Kim"}, {"FULLNAME", "Doe, Kim"},
                           {"INS1_CODE", "AETNA"}, {"INS1_GTYPE", "P"}, {"INS1_GUAR", "PARENT"},
                           {"INS1_GREL", "P"}, {"COPAY", 15},
                           {"INS2_CODE", "AETNA"}, {"INS2_GTYPE", "G"}, {"INS2_GUAR", "GUS"},
                           {"INS2_GREL", "X"},
                           {"INS3_CODE", "NOSUCH"}, {"INS3_GREL", "S"}});
        AddPatient("NONE");
        AddPatient("CHAMP", {{"CHAMP_BR", "3"}, {"CHAMP_STAT", "1"}, {"CHAMP_GR", "E4"},
                             {"CHAMP_DATE", QDate(2020, 1, 2)}, {"CHAMP_TERM", QDate(2025, 3, 4)}});
    }

    void cleanupTestCase()
    {
        m_form.reset();
        m_fixture.reset();
    }

    void relationshipNames_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("self") << "M" << "Self";
        QTest::newRow("spouse") << "S" << "Spouse";
        QTest::newRow("child") << "P" << "Child";
        QTest::newRow("other") << "O" << "Other";
        QTest::newRow("unknown") << "X" << "Other";
        QTest::newRow("empty") << "" << "Other";
    }

    void relationshipNames()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QCOMPARE(RelationshipName(code), name);
    }

    void insuredCaptions_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("self");
        QTest::newRow("patient") << "P" << "PARENT" << "Dan Doe (Patient)" << false;
        QTest::newRow("guarantor, no blank") << "G" << "GUS" << "Gus Smith(Guarantor)" << false;
        QTest::newRow("patient not found") << "P" << "NOBODY" << "Invalid Guarantor Selected"
                                           << false;
        QTest::newRow("guarantor not found") << "G" << "PARENT" << "Invalid Guarantor Selected"
                                             << false;
        QTest::newRow("self") << "S" << "KID" << "(Self)" << true;
        QTest::newRow("empty kind") << "" << "" << "(Self)" << true;
    }

    void insuredCaptions()
    {
        QFETCH(QString, kind);
        QFETCH(QString, code);
        QFETCH(QString, caption);
        QFETCH(bool, self);
        bool selfInsured = !self;
        QCOMPARE(InsuredCaption(kind, code, &selfInsured), caption);
        QCOMPARE(selfInsured, self);
    }

    void popUpShowsTheThreeInsurances()
    {
        QVERIFY(m_form->Patient->FindKey({QStringLiteral("KID")}));
        TInsurancePopUp popUp;
        popUp.show();
        QCOMPARE(popUp.windowTitle(), u"Insurance Information - Doe, Kim");
        QCOMPARE(popUp.PageControl1->currentIndex(), 0);
        QCOMPARE(popUp.LabelCompany[0]->text(), u"Aetna Inc");
        QCOMPARE(popUp.LabelInsured[0]->text(), u"Doe, Dan");
        QCOMPARE(popUp.LabelRelation[0]->text(), u"Child");
        QCOMPARE(popUp.LabelCoPay->text(), u"$15.00");
        QCOMPARE(popUp.LabelInsured[1]->text(), u"Smith, Gus");
        QCOMPARE(popUp.LabelRelation[1]->text(), u"Other");
        // A company not on file: blank, with no insured.
        QCOMPARE(popUp.LabelCompany[2]->text(), u"");
        QCOMPARE(popUp.LabelInsured[2]->text(), u"");
        QCOMPARE(popUp.LabelRelation[2]->text(), u"Spouse");

        QVERIFY(m_form->Patient->FindKey({QStringLiteral("NONE")}));
        TInsurancePopUp none;
        for (int slot = 0; slot < 3; ++slot) {
            QCOMPARE(none.LabelCompany[slot]->text(), u"None");
            QCOMPARE(none.LabelInsured[slot]->text(), u"");
            QCOMPARE(none.LabelRelation[slot]->text(), u"");
        }
    }

    void champusWritesItemNumbersAndClearsBlanks()
    {
        auto patient = PatientCursor("CHAMP");
        TChampusForm form;
        form.FillFrom(*patient);
        QCOMPARE(form.ComboBoxBranch->currentText(), u"Marines");
        QCOMPARE(form.ComboBoxStatus->currentText(), u"Active Military");
        QCOMPARE(form.MaskEditGrade->text(), u"E4");
        QCOMPARE(form.MaskEditEffective->text(), u"01/02/2020");

        form.ComboBoxBranch->setCurrentIndex(7); // NOAA
        form.ComboBoxStatus->setCurrentIndex(0);
        form.MaskEditTermination->setText(BlankDate);
        QVERIFY(form.WriteTo(*patient));
        patient->Post();
        patient->Refresh();
        QCOMPARE(patient->FieldByName("CHAMP_BR").AsString(), u"7");
        QVERIFY(patient->FieldByName("CHAMP_STAT").IsNull()
                || patient->FieldByName("CHAMP_STAT").AsString().isEmpty());
        QCOMPARE(patient->FieldByName("CHAMP_DATE").AsDate(), QDate(2020, 1, 2));
        QVERIFY(patient->FieldByName("CHAMP_TERM").IsNull());
    }

    void champusInvalidDateIsReportedAndNothingCleared()
    {
        auto patient = PatientCursor("CHAMP");
        TChampusForm form;
        form.FillFrom(*patient);
        form.MaskEditEffective->setText("13/45/2020");
        form.ComboBoxBranch->setCurrentIndex(1);
        TMessageRecorder recorder;
        form.show();
        QTest::mouseClick(form.BitBtnOK, Qt::LeftButton);
        QCOMPARE(recorder.Count(), 1);
        QCOMPARE(recorder.Last().text, u"Invalid card effective date.");
        QCOMPARE(form.ResultCode, 0);
        QVERIFY(form.isVisible());

        // Written anyway (a caller that skips OK), it still changes nothing.
        QVERIFY(!form.WriteTo(*patient));
        QCOMPARE(patient->State(), TDataSetState::Browse);
        QCOMPARE(patient->FieldByName("CHAMP_DATE").AsDate(), QDate(2020, 1, 2));
        QCOMPARE(patient->FieldByName("CHAMP_BR").AsString(), u"7");
        form.BitBtnCancelClick();
    }

    void typingInsuranceCodesCaptionsAndAlwaysBill()
    {
        auto patient = PatientCursor("NONE");
        patient->Edit();
        patient->FieldByName("INS1_BILL").SetAsBoolean(false);
        patient->FieldByName("INS2_BILL").SetAsBoolean(false);
        patient->Post();

        TPatientInsurancePage page;
        page.AttachPatient(patient.get());
        page.show();
        page.LoadPage();
        QCOMPARE(page.PageControlIns->currentWidget(), page.TabSheetPrimary);
        QCOMPARE(page.PageControlIns->tabText(0), u"&Primary Insurance");
        // Opening the tab gives an empty "E-Mail Statements" its false.
        QCOMPARE(patient->State(), TDataSetState::Edit);
        QVERIFY(!patient->FieldByName("EMAIL_STMT").IsNull());

        QTest::keyClicks(page.DBEditIns2Code, "AE");
        QCOMPARE(page.PageControlIns->tabText(1), u"&Secondary Insurance - AE");
        QVERIFY(!patient->FieldByName("INS2_BILL").AsBoolean());

        QTest::keyClicks(page.DBEditIns1Code, "A");
        QCOMPARE(page.PageControlIns->tabText(0), u"&Primary Insurance - A");
        QTest::keyClicks(page.DBEditIns1Code, "ETNA");
        QCOMPARE(page.PageControlIns->tabText(0), u"&Primary Insurance - AETNA");
        QVERIFY(patient->FieldByName("INS1_BILL").AsBoolean());
        QVERIFY(page.Slots[0].AlwaysBill->isChecked());

        page.BeforePatientPost();
        QCOMPARE(patient->FieldByName("INS1_CODE").AsString(), u"AETNA");
        patient->Cancel();
    }

    void selfInsuredSetsRelationshipSelf()
    {
        auto patient = PatientCursor("KID");
        TPatientInsurancePage page;
        page.AttachPatient(patient.get());
        QCOMPARE(page.Slots[0].InsuredCaption->text(), u"Dan Doe (Patient)");
        QCOMPARE(page.Slots[0].Relation->currentText(), u"Child");
        QCOMPARE(page.Slots[1].InsuredCaption->text(), u"Gus Smith(Guarantor)");

        patient->Edit();
        patient->FieldByName("INS1_GTYPE").SetAsString("S");
        page.DBEditInsCodeChange(1);
        QCOMPARE(page.Slots[0].InsuredCaption->text(), u"(Self)");
        QCOMPARE(patient->FieldByName("INS1_GREL").AsString(), u"M");
        QCOMPARE(page.Slots[0].Relation->currentText(), u"Self");
        patient->Cancel();
    }

    // A relationship chosen with the mouse is what the slot stores and shows, whether the
    // patient was still browsing or already in edit.
    void aRelationshipClickedTakes()
    {
        auto patient = PatientCursor("KID");
        TPatientInsurancePage page;
        page.AttachPatient(patient.get());
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(patient->State(), TDataSetState::Browse);
        QComboBox *relation = page.Slots[0].Relation;
        ClickListItem(relation, "Spouse");
        QCOMPARE(patient->FieldByName("INS1_GREL").AsString(), u"S");
        QCOMPARE(relation->currentText(), u"Spouse");
        ClickListItem(relation, "Other");
        QCOMPARE(patient->FieldByName("INS1_GREL").AsString(), u"O");
        QCOMPARE(relation->currentText(), u"Other");
        patient->Cancel();
    }
};

QTEST_MAIN(TstPatientInsurance)
#include "tst_patientinsurance.moc"
