/*
 * Tests the contact file from rules to windows: how contact rows are filled, checked and deleted,
 * and how the address window and contact list run those rules. The practice is started once in
 * initTestCase and shared, so rows, option flags and AddressForm carry over from test to test; new
 * contacts therefore get codes of their own, and changed flags are put back. Rows are planted with
 * AddDirect, the window is typed into and clicked, and results are read through a separate cursor,
 * often with StoredContact. A TMessageRecorder takes the message boxes; its answers must be queued
 * before the click that raises the question.
 */
#include "../data/practicefixture.h"

#include "data/optionset.h"
#include "data/tableservices.h"
#include "framework/contactlist.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagerecorder.h"
#include "patients/addressform.h"
#include "patients/addressrules.h"
#include "patients/patientrules.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

#include <memory>

class TstAddressForm : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;

    // Rows written through a cursor of its own, so no rule of the data module runs.
    void AddDirect(TTable &shared, const QVariantMap &values)
    {
        TTable table;
        // The settings are copied before Open, which acts on them. Using a second table object
        // keeps the shared one from being moved or put into insert state.
        CloneTableSettings(table, shared);
        table.Open();
        AddRow(table, values);
    }

    // The contact with the code, hidden rows included; empty map when there is none.
    QVariantMap StoredContact(const QString &code)
    {
        TTable table;
        CloneTableSettings(table, *m_form->Contact);
        // FindKey looks the code up in the current index, so CODE is chosen before the search.
        table.SetIndexName(QStringLiteral("CODE"));
        table.Open();
        QVariantMap row;
        if (!table.FindKey({code}))
            return row;
        // Values are copied out because the cursor ends with this function; an empty map thus
        // means no row was found, and callers test it with isEmpty.
        for (const char *field : {"TYPE", "INDIVIDUAL", "FULLNAME", "TITLE"})
            row.insert(QLatin1String(field), table.FieldByName(QLatin1String(field)).Value());
        row.insert(QStringLiteral("PILOT_STAT"),
                   table.FieldByName(QStringLiteral("PILOT_STAT")).AsInteger());
        return row;
    }

    void SetPracticeFlag(const char *field, bool on)
    {
        TTable &firm = *m_form->Firm;
        firm.Edit();
        firm.FieldByName(QLatin1String(field)).SetAsBoolean(on);
        firm.Post();
    }

    TAddressForm *OpenAddressFile()
    {
        // AddressForm is set once the registry, filled in initTestCase, has made the window. The
        // pointer returned is the global one, deleted in cleanupTestCase, and not the caller's to
        // free.
        EnsureRegisteredForm(7);
        AddressForm->FormSetup();
        return AddressForm;
    }

    // Starts a new contact in the window and types its code and names.
    void EnterContact(TAddressForm &form, const QString &code, const QString &last,
                      const QString &company)
    {
        // New comes first: the code box must be showing before it can be typed into. An empty
        // argument types nothing and leaves its field as it is. A failed check returns from this
        // helper alone, so the calling test goes on, though marked as failed.
        form.BitBtnNewClick();
        QVERIFY(form.IsInsertMode());
        QVERIFY(form.MaskEditCode->isVisible());
        QTest::keyClicks(form.MaskEditCode, code);
        QTest::keyClicks(form.DBEditLastName, last);
        QTest::keyClicks(form.DBEditCompany, company);
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
        for (TTable *table : {m_form->Lookup, m_form->Estimate, m_form->InsuranceID})
            if (!table->Active())
                table->Open();
        ResetFormRegistry();
        RegisterContactList();
        RegisterAddressForm();

        AddDirect(*m_form->Contact, {{"TYPE", "B"}, {"CODE", "DUP"}, {"COMPANY", "Dup Inc"}});
        // PILOT_STAT 2 is the state deleteFromTheWindow expects of a deleted contact with a
        // PILOT_ID: the row stays in the table but is hidden from the window.
        AddDirect(*m_form->Contact, {{"TYPE", "P"}, {"CODE", "HIDDEN"}, {"LASTNAME", "Hid"},
                                     {"PILOT_ID", 3}, {"PILOT_STAT", 2}});
        AddDirect(*m_form->Patient, {{"CODE", "PAT1"}, {"LASTNAME", "Patient"}});
    }

    void cleanupTestCase()
    {
        // The windows go first, while the tables they work on still exist, then the file form, and
        // the fixture that started it last. Deleting a null pointer is harmless, so a run that
        // stopped before a window was made passes through here too.
        delete AddressForm;
        delete ContactList;
        ResetFormRegistry();
        ContactListDelete = {};
        m_form.reset();
        m_fixture.reset();
    }

    void derivedFields_data()
    {
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("middle");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("individual");
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("storedTitle");

        // A missing title is built as first name, blank, middle, blank, last name; with no middle
        // initial the two blanks meet, giving "John  Smith".
        QTest::newRow("no initial") << "Smith" << "John" << "" << "" << "" << true
                                    << "Smith, John" << "John  Smith";
        QTest::newRow("initial, title kept") << "Smith" << "John" << "Q" << "" << "Dr. Smith"
                                             << true << "Smith, John Q" << "Dr. Smith";
        QTest::newRow("company only") << "" << "" << "" << "Acme" << "" << false << "Acme" << "";
        // INDIVIDUAL comes out false where a company stands without a last name; with both, or
        // with neither, it is true, and the full name is then built from the person's names, down
        // to a bare comma when they are empty.
        QTest::newRow("both kept as it was") << "Smith" << "Jo" << "" << "Acme" << "" << true
                                             << "Smith, Jo" << "Jo  Smith";
        QTest::newRow("neither is an individual") << "" << "" << "" << "" << "" << true << ","
                                                  << "";
    }

    void derivedFields()
    {
        QFETCH(QString, last);
        QFETCH(QString, first);
        QFETCH(QString, middle);
        QFETCH(QString, company);
        QFETCH(QString, title);
        QFETCH(bool, individual);
        QFETCH(QString, fullName);
        QFETCH(QString, storedTitle);

        TTable table;
        CloneTableSettings(table, *m_form->Contact);
        table.Open();
        table.Insert();
        SetNewContactDefaults(table);
        const QVariantMap values = {{"CODE", "DERIVED"}, {"LASTNAME", last},
                                    {"FIRSTNAME", first}, {"MIDDLE", middle},
                                    {"COMPANY", company}, {"TITLE", title}};
        for (auto it = values.begin(); it != values.end(); ++it)
            table.FieldByName(it.key()).SetValue(it.value());
        QVERIFY(!ApplyContactSaveRules(table).Refused());
        QCOMPARE(table.FieldByName(QStringLiteral("INDIVIDUAL")).AsBoolean(), individual);
        QCOMPARE(table.FieldByName(QStringLiteral("FULLNAME")).AsString(), fullName);
        // Trimmed on both sides, so a title made of blanks counts as empty; a real title is then
        // compared again untrimmed, which holds the rule to its double blank.
        QCOMPARE(table.FieldByName(QStringLiteral("TITLE")).AsString().trimmed(),
                 storedTitle.trimmed());
        if (!storedTitle.trimmed().isEmpty())
            QCOMPARE(table.FieldByName(QStringLiteral("TITLE")).AsString(), storedTitle);
        QCOMPARE(table.FieldByName(QStringLiteral("PILOT_STAT")).AsInteger(), 1);
        QCOMPARE(table.FieldByName(QStringLiteral("SYNC_STAT")).AsInteger(), 1);
        // The row was never posted, so the same code DERIVED can serve every data row.
        table.Cancel();
    }

    // An empty refusal means the contact must be saved. With numbering on and no code typed, the
    // code comes from the last name, or from the company when there is no last name.
    void saveRules_data()
    {
        QTest::addColumn<bool>("numbered");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("company");
        QTest::addColumn<QString>("refusal");

        QTest::newRow("code from the last name") << true << "" << "O'Brien" << "Acme" << "";
        QTest::newRow("code from the company") << true << "" << "" << "Zenith Labs" << "";
        QTest::newRow("no numbering") << false << "" << "Nobody" << "" << "Missing contact code.";
        QTest::newRow("contact code on file")
            << false << "DUP" << "Dupe" << "" << "Contact code already on file.";
        QTest::newRow("a hidden contact keeps its code")
            << false << "HIDDEN" << "Other" << "" << "Contact code already on file.";
        QTest::newRow("a patient's code")
            << false << "PAT1" << "Other" << "" << "Contact code already used in the patient file.";
    }

    void saveRules()
    {
        QFETCH(bool, numbered);
        QFETCH(QString, code);
        QFETCH(QString, last);
        QFETCH(QString, company);
        QFETCH(QString, refusal);

        SetPracticeFlag("CLIENT_NO", numbered);
        TAddressForm *form = OpenAddressFile();
        TMessageRecorder messages;
        EnterContact(*form, code, last, company);
        // The code is worked out before OK is clicked, from the same contents of the contact file
        // that the save will see; afterwards the new code is itself on file.
        const QString expected =
            code.isEmpty() ? NewClientCode(last.isEmpty() ? company : last, ContactTableNumber)
                           : code;
        QTest::mouseClick(form->BitBtnOK, Qt::LeftButton);
        if (refusal.isEmpty()) {
            QCOMPARE(messages.Count(), 0);
            QVERIFY(!form->isVisible());
            QVERIFY(!expected.isEmpty());
            QVERIFY(!StoredContact(expected).isEmpty());
        } else {
            QCOMPARE(messages.Count(), 1);
            QCOMPARE(messages.Last().text, refusal);
            QCOMPARE(messages.Last().type, mtError);
            QVERIFY(form->isVisible());
            // A refusal leaves the typed entry open: the table is still inserting and the first
            // page is shown. Cancel then drops the row so the next data row starts afresh.
            QCOMPARE(form->TableContact->State(), TDataSetState::Insert);
            QCOMPARE(form->PageControl1->currentIndex(), 0);
            form->BitBtnCancelClick();
        }
        SetPracticeFlag("CLIENT_NO", false);
    }

    void deleteGuard_data()
    {
        QTest::addColumn<int>("table");
        QTest::addColumn<QVariantMap>("row");
        QTest::addColumn<QString>("message");

        const QString assigned = QStringLiteral("This record has already been assigned as a "
                                                "patient %1 and cannot be %2.");
        // The patient's own code gets the prefix P_, so for R1 the row is P_R1 with R1 in the
        // given field, and a match can come from that field alone. The second pair is for
        // REF_TYPE.
        const auto patient = [](const char *field, const char *code, const char *more = nullptr,
                                const char *moreValue = nullptr) {
            QVariantMap row{{"CODE", QStringLiteral("P_%1").arg(QLatin1String(code))},
                            {QLatin1String(field), QLatin1String(code)}};
            if (more)
                row.insert(QLatin1String(more), QLatin1String(moreValue));
            return row;
        };
        QTest::newRow("guarantor") << 4 << patient("CLIENT", "R1")
                                   << assigned.arg("guarantor", "deteted");
        QTest::newRow("patient insurance 2")
            << 4 << patient("INS2_CODE", "R2") << assigned.arg("insurance", "deleted");
        QTest::newRow("bill insurance 3")
            << 11 << QVariantMap{{"INVOICE", 901}, {"INS3_CODE", "R3"}}
            << assigned.arg("insurance", "deleted");
        QTest::newRow("estimate facility")
            << 19 << QVariantMap{{"INVOICE", 902}, {"FACILITY", "R4"}}
            << assigned.arg("facility", "deteted");
        QTest::newRow("employer") << 4 << patient("EMPLOYER", "R5")
                                  << assigned.arg("employer", "deteted");
        QTest::newRow("attorney") << 4 << patient("ATTY_CODE", "R6")
                                  << assigned.arg("attorney", "deteted");
        QTest::newRow("school") << 4 << patient("SCHOOL", "R7") << assigned.arg("school", "deteted");
        QTest::newRow("referral without a type")
            << 4 << patient("REF_CODE", "R8") << assigned.arg("referral", "deleted");
        QTest::newRow("referral of type O")
            << 4 << patient("REF_CODE", "R9", "REF_TYPE", "O") << assigned.arg("referral", "deleted");
        // With REF_TYPE P the referral code belongs to a patient, so contact R10 is free to go; a
        // blank type or O still blocks.
        QTest::newRow("a patient referral names no contact")
            << 4 << patient("REF_CODE", "R10", "REF_TYPE", "P") << QString();
    }

    void deleteGuard()
    {
        QFETCH(int, table);
        QFETCH(QVariantMap, row);
        QFETCH(QString, message);

        QString code;
        // The contact's code is the value of the one column that is not in this list: CODE P_R9,
        // REF_CODE R9, REF_TYPE O yields R9. A new data row with a further column needs that
        // column excluded here as well.
        for (auto it = row.begin(); it != row.end(); ++it)
            if (it.key() != u"CODE" && it.key() != u"INVOICE" && it.key() != u"REF_TYPE")
                code = it.value().toString();
        AddDirect(*m_form->TableByTag(table), row);
        QCOMPARE(ContactDeleteRefusal(code), message);

        AddDirect(*m_form->Contact, {{"TYPE", "P"}, {"CODE", code}, {"LASTNAME", "Guarded"}});
        TTable contact;
        CloneTableSettings(contact, *m_form->Contact);
        contact.SetIndexName(QStringLiteral("CODE"));
        contact.Open();
        // DeleteContactRecord works on the row the cursor stands on, so the contact must be found
        // first. It reports through its result, and no message box may appear.
        QVERIFY(contact.FindKey({code}));
        TMessageRecorder messages;
        const TDeleteResult result = DeleteContactRecord(contact);
        QCOMPARE(result.Refusal, message);
        QCOMPARE(result.Deleted, message.isEmpty());
        QCOMPARE(messages.Count(), 0);
    }

    // stored and pilotStat describe the row afterwards. A contact without a PILOT_ID is removed,
    // one with it stays with PILOT_STAT 2, and one in use stays at 1. That last state also tells
    // whether the window still shows the code, since removed and hidden contacts both leave it;
    // the 0 of the removed row serves just for that.
    void deleteFromTheWindow_data()
    {
        QTest::addColumn<QVariantMap>("row");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("pilotStat");
        QTest::addColumn<QString>("message");

        QTest::newRow("plain contact is removed")
            << QVariantMap{{"CODE", "DEL1"}} << false << 0 << QString();
        QTest::newRow("handheld contact is hidden")
            << QVariantMap{{"CODE", "DEL2"}, {"PILOT_ID", 77}} << true << 2 << QString();
        QTest::newRow("contact in use stays")
            << QVariantMap{{"CODE", "DEL3"}} << true << 1
            << "This record has already been assigned as a patient school and cannot be deteted.";
    }

    void deleteFromTheWindow()
    {
        QFETCH(QVariantMap, row);
        QFETCH(bool, stored);
        QFETCH(int, pilotStat);
        QFETCH(QString, message);

        const QString code = row.value(QStringLiteral("CODE")).toString();
        row.insert(QStringLiteral("TYPE"), QStringLiteral("S"));
        row.insert(QStringLiteral("COMPANY"), QStringLiteral("School %1").arg(code));
        row.insert(QStringLiteral("PILOT_STAT"), 1);
        AddDirect(*m_form->Contact, row);
        if (!message.isEmpty())
            AddDirect(*m_form->Patient, {{"CODE", "P_" + code}, {"SCHOOL", code}});

        m_form->Contact->SetIndexName(QStringLiteral("CODE"));
        EnsureRegisteredForm(7);
        // Set before FormSetup, which is to open the window on this contact; the check after it
        // makes sure the delete does not hit another.
        AddressForm->GotoCode = code;
        AddressForm->FormSetup();
        QCOMPARE(AddressForm->DBTextCode->text(), code);
        TMessageRecorder messages;
        messages.Answer(mrYes);
        QTest::mouseClick(AddressForm->BitBtnDelete, Qt::LeftButton);
        QCOMPARE(messages.Messages().first().text, u"Delete record?");
        QCOMPARE(messages.Count(), message.isEmpty() ? 1 : 2);
        if (!message.isEmpty())
            QCOMPARE(messages.Last().text, message);
        const QVariantMap after = StoredContact(code);
        QCOMPARE(!after.isEmpty(), stored);
        if (stored)
            QCOMPARE(after.value(QStringLiteral("PILOT_STAT")).toInt(), pilotStat);
        // A hidden contact leaves the window's view.
        QCOMPARE(AddressForm->DBTextCode->text() == code, pilotStat == 1);
        AddressForm->BitBtnCancelClick();
    }

    // The name check belongs to the OK button, not to saving as such. Leaving the first page saves
    // the contact without it, so the same empty entry that OK turned down ends up on file.
    void okNeedsANameOrACompanyButAPageSwitchSaves()
    {
        TAddressForm *form = OpenAddressFile();
        TMessageRecorder messages;
        EnterContact(*form, QStringLiteral("NONAME"), QString(), QString());
        QTest::mouseClick(form->BitBtnOK, Qt::LeftButton);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text,
                 u"Address records require either a last name or a comapny name.");
        QCOMPARE(messages.Last().type, mtWarning);
        QVERIFY(form->isVisible());
        QCOMPARE(form->TableContact->State(), TDataSetState::Insert);
        QVERIFY(StoredContact(QStringLiteral("NONAME")).isEmpty());

        form->PageControl1->setCurrentWidget(form->TabSheet2);
        QCOMPARE(messages.Count(), 1);
        QVERIFY(!form->IsInsertMode());
        const QVariantMap stored = StoredContact(QStringLiteral("NONAME"));
        QVERIFY(!stored.isEmpty());
        QCOMPARE(stored.value(QStringLiteral("INDIVIDUAL")).toBool(), true);
        form->BitBtnCancelClick();
    }

    // Identifier rows refer to the contact by code, so the new contact has to be on file before
    // one can be started; turning to the tab does that. A new row then takes PROV_CODE from the
    // contact and PROV_ID from the UPIN typed just before.
    void identifiersTabSavesTheNewContactFirst()
    {
        TAddressForm *form = OpenAddressFile();
        EnterContact(*form, QStringLiteral("LAB1"), QString(), QStringLiteral("Lab One"));
        QTest::keyClicks(form->DBEditRefUpin, QStringLiteral("U123"));
        form->PageControl1->setCurrentWidget(form->TabSheetInsurance);
        QVERIFY(!StoredContact(QStringLiteral("LAB1")).isEmpty());
        QTest::mouseClick(form->BitBtnNewInsID, Qt::LeftButton);
        TTable &ids = *form->TableInsID;
        QCOMPARE(ids.State(), TDataSetState::Insert);
        QCOMPARE(ids.FieldByName(QStringLiteral("FILE_ID")).AsString(), u"A");
        QCOMPARE(ids.FieldByName(QStringLiteral("PROV_CODE")).AsString(), u"LAB1");
        QCOMPARE(ids.FieldByName(QStringLiteral("PROV_ID")).AsString(), u"U123");
        QCOMPARE(ids.FieldByName(QStringLiteral("SIG_CERT")).AsBoolean(), false);
        QTest::keyClicks(form->EditInsCode, QStringLiteral("BLUE"));
        QTest::mouseClick(form->BitBtnOK, Qt::LeftButton);
        QVERIFY(!form->isVisible());
        TTable stored;
        CloneTableSettings(stored, *m_form->InsuranceID);
        stored.SetIndexName(QStringLiteral("KEY"));
        stored.Open();
        // The key runs file, provider code, insurance code, so the values must come in that order.
        QVERIFY(stored.FindKey({QStringLiteral("A"), QStringLiteral("LAB1"),
                                QStringLiteral("BLUE")}));
        QCOMPARE(stored.FieldByName(QStringLiteral("PROV_ID")).AsString(), u"U123");
    }

    // An unsaved row is only dropped; a saved one stays on No and goes on Yes.
    void identifierRowsAreDeletedOnlyWhenConfirmed()
    {
        TAddressForm *form = OpenAddressFile();
        EnterContact(*form, QStringLiteral("LAB2"), QString(), QStringLiteral("Lab Two"));
        form->PageControl1->setCurrentWidget(form->TabSheetInsurance);
        TTable &ids = *form->TableInsID;
        TMessageRecorder messages;
        QTest::mouseClick(form->BitBtnNewInsID, Qt::LeftButton);
        messages.Answer(mrYes);
        QTest::mouseClick(form->BitBtnDeleteInsID, Qt::LeftButton);
        QCOMPARE(messages.Last().text, u"Delete insurance ID record?");
        QCOMPARE(ids.State(), TDataSetState::Browse);
        // Nothing is left because the table shows this contact's rows alone; the row saved for
        // LAB1 does not appear.
        QVERIFY(!ids.HasRecord());

        QTest::mouseClick(form->BitBtnNewInsID, Qt::LeftButton);
        QTest::keyClicks(form->EditInsCode, QStringLiteral("BLUE"));
        // Starting another row saves this one.
        QTest::mouseClick(form->BitBtnNewInsID, Qt::LeftButton);
        QCOMPARE(ids.State(), TDataSetState::Insert);
        messages.Answer(mrYes);
        QTest::mouseClick(form->BitBtnDeleteInsID, Qt::LeftButton);
        QCOMPARE(ids.State(), TDataSetState::Browse);
        // Dropping the unsaved row puts the cursor back on the one saved when it was started,
        // ready for the No and Yes checks.
        QCOMPARE(ids.FieldByName(QStringLiteral("INS_CODE")).AsString(), u"BLUE");
        messages.Answer(mrNo);
        QTest::mouseClick(form->BitBtnDeleteInsID, Qt::LeftButton);
        QVERIFY(ids.HasRecord());
        messages.Answer(mrYes);
        QTest::mouseClick(form->BitBtnDeleteInsID, Qt::LeftButton);
        QVERIFY(!ids.HasRecord());
        QCOMPARE(messages.Count(), 4);
        QCOMPARE(messages.Unanswered(), 0);
        form->BitBtnCancelClick();
    }

    void newPhysicianFromTheListReturnsItsCode()
    {
        QLineEdit target;
        EnsureRegisteredForm(8);
        ContactList->SetCallBack(nullptr, QString(), &target);
        // PickContact blocks in its own event loop, so the click on New is queued beforehand and
        // runs once the list is up. New ends the pick as cancelled and opens a separate window.
        QTimer::singleShot(0, ContactList, [] { ContactList->BitBtnNewClick(); });
        QCOMPARE(ContactList->PickContact(QString(), 5, 0), int(PickCancelled));

        TAddressForm *fresh = nullptr;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (auto *form = qobject_cast<TAddressForm *>(window);
                form && form != AddressForm && form->isVisible())
                fresh = form;
        QVERIFY(fresh);
        QVERIFY(fresh->ReleaseOnClose);
        QVERIFY(fresh->IsInsertMode());
        QCOMPARE(fresh->TableContact->FieldByName(QStringLiteral("TYPE")).AsString(), u"P");
        QCOMPARE(fresh->DBComboBox1->currentText(), u"Physician");
        QTest::keyClicks(fresh->MaskEditCode, QStringLiteral("DRNEW"));
        QTest::keyClicks(fresh->DBEditLastName, QStringLiteral("Newman"));
        // The window deletes itself after closing. The QPointer turns null when that happens, and
        // QTRY_VERIFY runs the event loop until it does or time runs out; fresh must not be used
        // after the click.
        QPointer<TAddressForm> watch(fresh);
        QTest::mouseClick(fresh->BitBtnOK, Qt::LeftButton);
        QCOMPARE(target.text(), u"DRNEW");
        QTRY_VERIFY(watch.isNull());
        QCOMPARE(StoredContact(QStringLiteral("DRNEW")).value(QStringLiteral("TITLE")).toString(),
                 u"  Newman");
    }

    void cancelledFreshWindowHandsBackTheCodeItStandsOn()
    {
        EnsureRegisteredForm(7);
        auto *fresh = static_cast<TAddressForm *>(AddressForm->OpenFreshFromList());
        QLineEdit target;
        QLineEdit *edit = &target;
        TTable *none = nullptr;
        fresh->CallBack.SetTarget(DataSetRef(none), QString(), ControlRef(edit));
        // Puts the table on DUP first, because cancelling the insert falls back to that row and
        // its code is what the callback then delivers.
        QVERIFY(fresh->TableContact->FindKey({QStringLiteral("DUP")}));
        fresh->StartNewContact(-1);
        QCOMPARE(fresh->TableContact->State(), TDataSetState::Insert);
        QPointer<TAddressForm> watch(fresh);
        QTest::mouseClick(fresh->BitBtnCancel, Qt::LeftButton);
        QCOMPARE(target.text(), u"DUP");
        QTRY_VERIFY(watch.isNull());
    }

    void employerTypeAheadFindsBusinessesOnly()
    {
        // DUO is there to be passed over: it also starts with DU and sorts before DUP, but its
        // type is C, not B, so a search that ignored the type would stop on it.
        AddDirect(*m_form->Contact, {{"TYPE", "C"}, {"CODE", "DUO"}, {"LASTNAME", "Duo"}});
        m_form->Contact->SetIndexName(QStringLiteral("CODE"));
        EnsureRegisteredForm(7);
        AddressForm->GotoCode = QStringLiteral("DUP");
        TAddressForm *form = AddressForm;
        form->FormSetup();
        form->PageControl1->setCurrentWidget(form->TabSheet2);
        QApplication::setActiveWindow(form);
        form->DBEditEmployer->setFocus();
        QTest::keyClicks(form->DBEditEmployer, QStringLiteral("du"));
        QVERIFY(form->AutoFill.PanelAutoFill->isVisible());
        QCOMPARE(AutoFillValue, u"DUP");
        QTest::keyClick(form->DBEditEmployer, Qt::Key_Return);
        QVERIFY(!form->AutoFill.PanelAutoFill->isVisible());
        QCOMPARE(form->TableContact->FieldByName(QStringLiteral("EMPLOYER")).AsString(), u"DUP");
        form->BitBtnCancelClick();
    }

    void usZipCodesAreCheckedAndFillTheCity()
    {
        AddDirect(*m_form->Lookup, {{"TYPE", "5"}, {"CODE", "90210"}, {"DESC1", "Beverly Hills"},
                                    {"DESC2", "CA"}});
        // Flag 88 is switched on and saved before the window opens. Load comes first so that Save
        // writes the other options back as they were.
        TPracticeOptionSet options;
        options.Load();
        options.SetFlag(88, true);
        QVERIFY(options.Save());
        TAddressForm *form = OpenAddressFile();
        TMessageRecorder messages;
        EnterContact(*form, QStringLiteral("ZIP1"), QStringLiteral("Zipper"), QString());
        QTest::keyClicks(form->DBEditZip, QStringLiteral("123"));
        QTest::keyClick(form->DBEditZip, Qt::Key_Return);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, u"ZIP code entered is not a valid US ZIP Code.");
        form->DBEditZip->clear();
        // The letter o typed for a zero is corrected: 9021o becomes 90210, raises no second
        // message, and the lookup row fills the city.
        QTest::keyClicks(form->DBEditZip, QStringLiteral("9021o"));
        QTest::keyClick(form->DBEditZip, Qt::Key_Return);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(form->TableContact->FieldByName(QStringLiteral("ZIP")).AsString(), u"90210");
        QCOMPARE(form->TableContact->FieldByName(QStringLiteral("CITY")).AsString(),
                 u"Beverly Hills");
        QCOMPARE(form->DBEditCity->text(), u"Beverly Hills");
        form->BitBtnCancelClick();
        options.Load();
        options.SetFlag(88, false);
        QVERIFY(options.Save());
    }
};

QTEST_MAIN(TstAddressForm)
#include "tst_addressform.moc"
