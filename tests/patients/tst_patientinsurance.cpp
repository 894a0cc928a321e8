/*
 * Runs the insurance windows against a temporary practice and checks both what they show and what
 * they store. initTestCase starts the practice and adds a small cast of patients and contacts,
 * which the tests then look up by code. Most tests take a cursor of their own from PatientCursor,
 * attach it to a page or window, act, and read the fields back through that cursor. The tests of a
 * named insured go through the whole patient file instead: OpenInsurance prepares the row,
 * ChooseInsured or TypeInsured acts as staff would, and a new cursor reads what was saved. The
 * added rows are shared by all tests, so a test either cancels its edit or leaves a change that
 * later ones must reckon with.
 */
#include "../data/practicefixture.h"

#include "billing/guarantorselectform.h"
#include "data/tableservices.h"
#include "framework/dialogseam.h"
#include "framework/formglobals.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagerecorder.h"
#include "patients/champusform.h"
#include "patients/insurancepopup.h"
#include "patients/insurancerules.h"
#include "patients/patientform.h"
#include "patients/patientinsurancepage.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

// Insurance on the patient file: the billing tab, the Champus window and the Insurance
// Information pop-up, on a practice of their own.
class TstPatientInsurance : public QObject
{
    Q_OBJECT

private:
    // Declared in the order they depend on each other: m_form is started by the fixture with
    // m_host, so it has to go first, and cleanupTestCase resets it before the fixture.
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;

    // Adds a patient who is his own responsible party. Entries in more replace the defaults of the
    // same key, since inserting one map into another overwrites: PARENT passes FIRSTNAME "Dan" and
    // so is not "Jane", but keeps LASTNAME "Doe".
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
        // A failed check returns from this helper but not from the test that called it; the
        // comparisons after the call then fail as well.
        QTRY_VERIFY(list->isVisible());
        const int row = combo->findText(text);
        QVERIFY(row >= 0);
        // The list takes no release that comes as quick as a double click after it opened.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        // visualRect gives viewport coordinates, so the move and the click below go to the
        // viewport and not to the list itself. The rectangle is taken after the list has opened,
        // when its items are laid out.
        const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
        QTest::mouseMove(list->viewport(), at);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTRY_VERIFY(!list->isVisible());
    }

    // A cursor of its own on the patient table, standing on the given code. Its edits and position
    // are kept apart from the shared m_form->Patient. The index is set before FindKey because the
    // key is looked up in that index. Pages get the raw pointer, so the caller must keep the
    // returned cursor alive longer than the page; the tests do so by declaring it first.
    std::unique_ptr<TTable> PatientCursor(const QString &code)
    {
        auto cursor = std::make_unique<TTable>();
        CloneTableSettings(*cursor, *m_form->Patient);
        cursor->SetIndexName("CODE");
        cursor->Open();
        cursor->FindKey({code});
        return cursor;
    }

    // "P PARENT S": the kind, code and relationship of an insured ("-" for empty).
    static QStringList Insured(const QString &text)
    {
        // The callers index the result from 0 to 2, so the text needs three words: "S HEAD M"
        // gives S, HEAD and M, while "- - -" gives three empty strings.
        QStringList parts = text.split(u' ');
        for (QString &part : parts)
            if (part == u"-")
                part.clear();
        return parts;
    }

    // HEAD, insured with Aetna in the primary slot as given, in the patient file opened on
    // its billing tab.
    TPatientInsurancePage *OpenInsurance(const QStringList &insured)
    {
        // The insured is written and posted before the form is set up, so the form reads it from
        // the table. All three fields are set on each call, which wipes out what the previous data
        // row saved.
        auto patient = PatientCursor("HEAD");
        patient->Edit();
        patient->FieldByName("INS1_GTYPE").SetAsString(insured[0]);
        patient->FieldByName("INS1_GUAR").SetAsString(insured[1]);
        patient->FieldByName("INS1_GREL").SetAsString(insured[2]);
        patient->Post();
        // One patient form serves all the data rows. It is created on first use, and later rows
        // only set it up again.
        if (!PatientForm)
            CreateLocalisedForm(PatientForm);
        // The code to open is set before FormSetup, which takes no argument of its own.
        PatientForm->GotoCode = QStringLiteral("HEAD");
        PatientForm->FormSetup();
        PatientForm->show();
        PatientForm->activateWindow();
        PatientForm->PageControl1->setCurrentWidget(PatientForm->TabSheetBilling);
        // Null when the billing tab holds no insurance page; the caller checks for that.
        return PatientForm->TabSheetBilling->findChild<TPatientInsurancePage *>();
    }

    // "Select Responsible Party" opened by the slot's list button, answered as staff do: the
    // kind's button, the code typed, OK.
    static void ChooseInsured(TPatientInsurancePage *page, const QString &kind, const QString &code)
    {
        // The recorder and its answer have to be in place before the list button is clicked,
        // because the selection window is answered from within that click.
        TDialogRecorder select(TDialogRecorder::OnlyEach);
        int shown = 0;
        select.AnswerEach<TGuarantorSelectForm>([&](TGuarantorSelectForm &window) {
            ++shown;
            window.show();
            // Any kind other than S or P picks the guarantor button.
            QRadioButton *radio = kind == u"S"   ? window.RadioSelf
                                  : kind == u"P" ? window.RadioPatient
                                                 : window.RadioGuarantor;
            // On the button's circle: the rest of its row, where the layout stretches it, takes
            // no click.
            QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));
            // "choose S" carries no code, and the code box is then left as it is.
            if (!code.isEmpty()) {
                window.DBEdit1->selectAll();
                QTest::keyClicks(window.DBEdit1, code);
            }
            QTest::mouseClick(window.BitBtnOK, Qt::LeftButton);
        });
        QTest::mouseClick(page->Slots[0].InsuredButton, Qt::LeftButton);
        // Without this count a button that opened no window would go unnoticed here, as the answer
        // would simply not run.
        QCOMPARE(shown, 1);
    }

    // The code typed over the slot's Insured box, then Tab.
    static void TypeInsured(TPatientInsurancePage *page, const QString &code)
    {
        // Key focus needs an active window; without it setFocus would not take effect and the Tab
        // below would leave nothing.
        QVERIFY(QTest::qWaitForWindowActive(PatientForm));
        QLineEdit *edit = page->Slots[0].Insured;
        edit->setFocus();
        edit->selectAll();
        // The old code is deleted first, so the new one is typed into an empty box.
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, code);
        QTest::keyClick(edit, Qt::Key_Tab);
        // Confirms that the Tab really moved on, since the typed code is meant to be taken when
        // the box is left.
        QVERIFY(!edit->hasFocus());
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
        // Insurance companies and guarantors share the contact table and differ by TYPE: AETNA is
        // an "I", GUS a "G". The tests rely on a company not passing for a guarantor.
        AddRow(*m_form->Contact, {{"CODE", "AETNA"}, {"TYPE", "I"}, {"COMPANY", "Aetna Inc"}});
        AddRow(*m_form->Contact, {{"CODE", "GUS"}, {"TYPE", "G"}, {"FIRSTNAME", "Gus"},
                                  {"LASTNAME", "Smith"}, {"FULLNAME", "Smith, Gus"}});
        AddPatient("PARENT", {{"FIRSTNAME", "Dan"}, {"FULLNAME", "Doe, Dan"}});
        // One case per slot: insured through another patient, insured through a guarantor, and a
        // company code that no contact has. The relationship codes differ too, so a value shown in
        // the wrong slot would be noticed.
        AddPatient("KID", {{"FIRSTNAME", "Kim"}, {"FULLNAME", "Doe, Kim"},
                           {"INS1_CODE", "AETNA"}, {"INS1_GTYPE", "P"}, {"INS1_GUAR", "PARENT"},
                           {"INS1_GREL", "P"}, {"COPAY", 15},
                           {"INS2_CODE", "AETNA"}, {"INS2_GTYPE", "G"}, {"INS2_GUAR", "GUS"},
                           {"INS2_GREL", "X"},
                           {"INS3_CODE", "NOSUCH"}, {"INS3_GREL", "S"}});
        AddPatient("NONE");
        // Has a company but no insured yet; OpenInsurance fills in the insured for each data row.
        AddPatient("HEAD", {{"FIRSTNAME", "Hal"},
                            {"FULLNAME", "Doe, Hal"},
                            {"SEX", "M"},
                            {"BIRTHDATE", QDate(1970, 5, 6)},
                            {"INS1_CODE", "AETNA"}});
        // The numbers are positions in the window's lists: branch 3 shows as Marines and status 1
        // as Active Military.
        AddPatient("CHAMP", {{"CHAMP_BR", "3"}, {"CHAMP_STAT", "1"}, {"CHAMP_GR", "E4"},
                             {"CHAMP_DATE", QDate(2020, 1, 2)}, {"CHAMP_TERM", QDate(2025, 3, 4)}});
        // The patient file's billing tab, whose insured is chosen in billing's window.
        RegisterPatientPage("TabSheetBilling", CreatePatientInsurancePage);
        SelectResponsibleParty = SelectResponsiblePartyWindow;
    }

    // Qt Test calls this after each test function and after each data row. A row that failed
    // halfway can leave the form open in edit, so the edit is cancelled before the form is closed
    // and the next row starts from a browsing table. PatientForm is null until OpenInsurance first
    // creates it.
    void cleanup()
    {
        if (PatientForm && PatientForm->TablePatient->Active()
            && PatientForm->TablePatient->State() != TDataSetState::Browse)
            PatientForm->TablePatient->Cancel();
        if (PatientForm)
            PatientForm->close();
    }

    // Taken down in reverse order of creation: the patient form, then the file form, then the
    // practice under them both. Deleting a null PatientForm does nothing.
    void cleanupTestCase()
    {
        delete PatientForm;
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
        // A code outside the known ones, and an empty one, fall back to "Other" and not to an
        // empty name.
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
        // The guarantor caption has no blank before the bracket, unlike the patient caption. The
        // page tests below expect the same two spellings.
        QTest::newRow("guarantor, no blank") << "G" << "GUS" << "Gus Smith(Guarantor)" << false;
        QTest::newRow("patient not found") << "P" << "NOBODY" << "Invalid Guarantor Selected"
                                           << false;
        // PARENT exists, but as a patient. With kind G the code has to be found among the
        // guarantors, so this is invalid.
        QTest::newRow("guarantor not found") << "G" << "PARENT" << "Invalid Guarantor Selected"
                                             << false;
        // Kind S needs no lookup: the caption is "(Self)" whatever the code, and an empty kind
        // counts the same.
        QTest::newRow("self") << "S" << "KID" << "(Self)" << true;
        QTest::newRow("empty kind") << "" << "" << "(Self)" << true;
    }

    void insuredCaptions()
    {
        QFETCH(QString, kind);
        QFETCH(QString, code);
        QFETCH(QString, caption);
        QFETCH(bool, self);
        // Starts as the opposite of the expected answer, so the check passes only if
        // InsuredCaption sets the flag itself, for true as well as for false.
        bool selfInsured = !self;
        QCOMPARE(InsuredCaption(kind, code, &selfInsured), caption);
        QCOMPARE(selfInsured, self);
    }

    void popUpShowsTheThreeInsurances()
    {
        // The pop-up is given no patient: it shows the one the shared table stands on, so the
        // table is moved before the pop-up is created.
        QVERIFY(m_form->Patient->FindKey({QStringLiteral("KID")}));
        TInsurancePopUp popUp;
        popUp.show();
        QCOMPARE(popUp.windowTitle(), u"Insurance Information - Doe, Kim");
        QCOMPARE(popUp.PageControl1->currentIndex(), 0);
        QCOMPARE(popUp.LabelCompany[0]->text(), u"Aetna Inc");
        // The pop-up shows the full name as stored, not the "Dan Doe (Patient)" caption of the
        // billing tab.
        QCOMPARE(popUp.LabelInsured[0]->text(), u"Doe, Dan");
        QCOMPARE(popUp.LabelRelation[0]->text(), u"Child");
        QCOMPARE(popUp.LabelCoPay->text(), u"$15.00");
        QCOMPARE(popUp.LabelInsured[1]->text(), u"Smith, Gus");
        QCOMPARE(popUp.LabelRelation[1]->text(), u"Other");
        // A company not on file: blank, with no insured.
        QCOMPARE(popUp.LabelCompany[2]->text(), u"");
        QCOMPARE(popUp.LabelInsured[2]->text(), u"");
        // The relationship is still shown when the company is not found, from INS3_GREL "S".
        QCOMPARE(popUp.LabelRelation[2]->text(), u"Spouse");

        QVERIFY(m_form->Patient->FindKey({QStringLiteral("NONE")}));
        // Read without being shown, so the labels must be filled on construction. An empty company
        // code reads "None", while the unknown code above gives a blank.
        TInsurancePopUp none;
        for (int slot = 0; slot < 3; ++slot) {
            QCOMPARE(none.LabelCompany[slot]->text(), u"None");
            QCOMPARE(none.LabelInsured[slot]->text(), u"");
            QCOMPARE(none.LabelRelation[slot]->text(), u"");
        }
    }

    // The stored branch is the list position as text, so choosing item 7 stores "7". Item 0 stands
    // for no choice and clears the field, as a blank date does. The effective date is not touched
    // in the window and must come back unchanged. The test after this one expects the branch 7
    // saved here, so the two must stay in this order.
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
        // WriteTo fills the fields but leaves posting to the caller. The refresh makes the checks
        // below read the saved row.
        patient->Post();
        patient->Refresh();
        QCOMPARE(patient->FieldByName("CHAMP_BR").AsString(), u"7");
        // Null and empty text both count as cleared.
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
        // Month 13 and day 45 make no date, though the text fits the mask. The branch is changed
        // as well, to show that a valid field is not written beside a bad one.
        form.MaskEditEffective->setText("13/45/2020");
        form.ComboBoxBranch->setCurrentIndex(1);
        TMessageRecorder recorder;
        form.show();
        QTest::mouseClick(form.BitBtnOK, Qt::LeftButton);
        QCOMPARE(recorder.Count(), 1);
        QCOMPARE(recorder.Last().text, u"Invalid card effective date.");
        // OK was refused: no result is set and the window stays open for a correction.
        QCOMPARE(form.ResultCode, 0);
        QVERIFY(form.isVisible());

        // Written anyway (a caller that skips OK), it still changes nothing.
        QVERIFY(!form.WriteTo(*patient));
        // Still browsing means the dates were checked before the cursor was put in edit. The
        // branch therefore stays at 7, although item 1 is chosen in the window.
        QCOMPARE(patient->State(), TDataSetState::Browse);
        QCOMPARE(patient->FieldByName("CHAMP_DATE").AsDate(), QDate(2020, 1, 2));
        QCOMPARE(patient->FieldByName("CHAMP_BR").AsString(), u"7");
        form.BitBtnCancelClick();
    }

    void typingInsuranceCodesCaptionsAndAlwaysBill()
    {
        auto patient = PatientCursor("NONE");
        patient->Edit();
        // Both flags start as false, so a true found later can only come from the page.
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

        // "AE" is no company on file: the tab caption follows the typing, but Always Bill stays
        // off.
        QTest::keyClicks(page.DBEditIns2Code, "AE");
        QCOMPARE(page.PageControlIns->tabText(1), u"&Secondary Insurance - AE");
        QVERIFY(!patient->FieldByName("INS2_BILL").AsBoolean());

        // The caption follows each keystroke. Always Bill goes on once the typed text is a code on
        // file, so "A" changes the caption and the full "AETNA" also sets INS1_BILL.
        QTest::keyClicks(page.DBEditIns1Code, "A");
        QCOMPARE(page.PageControlIns->tabText(0), u"&Primary Insurance - A");
        QTest::keyClicks(page.DBEditIns1Code, "ETNA");
        QCOMPARE(page.PageControlIns->tabText(0), u"&Primary Insurance - AETNA");
        QVERIFY(patient->FieldByName("INS1_BILL").AsBoolean());
        QVERIFY(page.Slots[0].AlwaysBill->isChecked());

        // The code box still has the focus, so the page is asked to hand over its pending text, as
        // before a real post.
        page.BeforePatientPost();
        QCOMPARE(patient->FieldByName("INS1_CODE").AsString(), u"AETNA");
        // Discards the typing, so NONE stays without insurance for other tests.
        patient->Cancel();
    }

    void selfInsuredSetsRelationshipSelf()
    {
        auto patient = PatientCursor("KID");
        TPatientInsurancePage page;
        page.AttachPatient(patient.get());
        // AttachPatient alone fills the captions; LoadPage is not called here.
        QCOMPARE(page.Slots[0].InsuredCaption->text(), u"Dan Doe (Patient)");
        QCOMPARE(page.Slots[0].Relation->currentText(), u"Child");
        QCOMPARE(page.Slots[1].InsuredCaption->text(), u"Gus Smith(Guarantor)");

        patient->Edit();
        patient->FieldByName("INS1_GTYPE").SetAsString("S");
        // The slot number counts from 1 here while Slots counts from 0, so 1 refreshes Slots[0].
        // The kind was set behind the page's back, and this call makes it catch up: the
        // relationship goes from "P" (Child) to "M" (Self).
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
        // The first choice is made while the patient is browsing, so the page itself has to start
        // the edit. The second one finds that edit still open.
        ClickListItem(relation, "Spouse");
        QCOMPARE(patient->FieldByName("INS1_GREL").AsString(), u"S");
        QCOMPARE(relation->currentText(), u"Spouse");
        ClickListItem(relation, "Other");
        QCOMPARE(patient->FieldByName("INS1_GREL").AsString(), u"O");
        QCOMPARE(relation->currentText(), u"Other");
        // Puts back the stored "P", so KID's slot is still a child's.
        patient->Cancel();
    }

    // The insured named through the slot's list button in "Select Responsible Party", or typed
    // into the Insured box as if so chosen: what the page shows beside it and as the
    // relationship is what the saved row stores. "Another Patient" naming the patient himself
    // is stored as "Self" is; a relationship of Self does not outlive the patient as insured;
    // a code on no file is never taken as the patient.
    void anInsuredNamedIsStoredAsShown_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("action"); // "choose", the kind and the code, or "type"
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("relation");
        const auto row = [](const char *name, const char *before, const char *action,
                            const char *after, const char *caption, const char *relation) {
            QTest::newRow(name) << QString(before) << QString(action) << QString(after)
                                << QString(caption) << QString(relation);
        };
        const char *const parent = "Dan Doe (Patient)";
        const char *const guarantor = "Gus Smith(Guarantor)";
        const char *const invalid = "Invalid Guarantor Selected";
        // "before" and "after" hold kind, code and relationship. Here P PARENT P becomes S HEAD M:
        // the code named is the patient's own, so the kind turns to S and the relationship to M.
        row("another patient naming himself", "P PARENT P", "choose P HEAD", "S HEAD M", "(Self)",
            "Self");
        row("self", "P PARENT P", "choose S", "S HEAD M", "(Self)", "Self");
        // Self cannot hold for another person, so M becomes O.
        row("another patient, was self", "S HEAD M", "choose P PARENT", "P PARENT O", parent,
            "Other");
        row("guarantor, was self", "S HEAD M", "choose G GUS", "G GUS O", guarantor, "Other");
        // A relationship other than Self is kept when the insured changes: P stays P although the
        // kind goes from G to P.
        row("another patient, a child stays one", "G GUS P", "choose P PARENT", "P PARENT P",
            parent, "Child");
        row("own code typed", "P PARENT P", "type HEAD", "S HEAD M", "(Self)", "Self");
        // Opening the tab relates a slot of no kind as Self, which the patient then is not.
        row("another patient typed, no kind yet", "- - -", "type PARENT", "P PARENT O", parent,
            "Other");
        row("another patient typed, was self", "S HEAD M", "type PARENT", "P PARENT O", parent,
            "Other");
        // Typing gives no kind, so it follows from where the code is found: GUS is a guarantor,
        // and the slot changes from S to G.
        row("guarantor typed", "S HEAD M", "type GUS", "G GUS O", guarantor, "Other");
        // A code found nowhere cannot decide the kind. A self slot then becomes P, while the
        // guarantor slot in the next row keeps its G and its relationship.
        row("unknown code typed", "S HEAD M", "type NOBODY", "P NOBODY O", invalid, "Other");
        row("unknown code typed, guarantor slot", "G GUS S", "type NOBODY", "G NOBODY S", invalid,
            "Spouse");
        // AETNA is in the contact table, but as a company, so it ends up like an unknown code.
        row("an insurance company typed is no guarantor", "S HEAD M", "type AETNA", "P AETNA O",
            invalid, "Other");
    }

    void anInsuredNamedIsStoredAsShown()
    {
        QFETCH(QString, before);
        QFETCH(QString, action);
        QFETCH(QString, after);
        QFETCH(QString, caption);
        QFETCH(QString, relation);
        TPatientInsurancePage *page = OpenInsurance(Insured(before));
        QVERIFY(page);
        const QStringList act = action.split(u' ');
        // value(2) gives an empty string when the action has no third word, as in "choose S";
        // indexing would run past the end of the list.
        if (act[0] == u"choose")
            ChooseInsured(page, act[1], act.value(2));
        else
            TypeInsured(page, act[1]);
        // A failed check inside a helper returns only from the helper, so the test has to stop
        // here itself.
        if (QTest::currentTestFailed())
            return;

        const QStringList expected = Insured(after);
        QCOMPARE(page->Slots[0].InsuredCaption->text(), caption);
        QCOMPARE(page->Slots[0].Relation->currentText(), relation);
        QCOMPARE(page->Slots[0].Insured->text(), expected[1]);
        // Set up before OK, so a message that held up the save would be counted.
        TMessageRecorder messages;
        QTest::mouseClick(PatientForm->BitBtnOK, Qt::LeftButton);
        QCOMPARE(messages.Count(), 0);
        QVERIFY(!PatientForm->isVisible());
        // A new cursor reads the row from the table, so the comparison is with what was saved and
        // not with the form's own fields.
        auto stored = PatientCursor("HEAD");
        QCOMPARE(QStringList({stored->FieldByName("INS1_GTYPE").AsString(),
                              stored->FieldByName("INS1_GUAR").AsString(),
                              stored->FieldByName("INS1_GREL").AsString()}),
                 expected);
    }
};

// Supplies main with an application object, which the widgets need, and runs the private slots.
// The moc file is included below because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TstPatientInsurance)
#include "tst_patientinsurance.moc"
