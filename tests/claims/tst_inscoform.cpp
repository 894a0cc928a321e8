/*
 * Runs the insurance-company window against a practice database opened once for the whole class,
 * with all tests sharing the one file form and its tables. Before each test, windows left open are
 * cancelled, the Patient and Contact tables are emptied and code numbering is switched off, so a
 * test adds only the rows it needs. A test then opens the window, types and clicks as a user
 * would, and lets a message recorder stand in for the message boxes. Results are read back through
 * separate cursors, so the checks see what was stored and not what the window still holds in its
 * own record.
 */
#include "../data/practicefixture.h"

#include "claims/claimsforms.h"
#include "claims/inscoform.h"
#include "claims/inscorules.h"
#include "data/tableservices.h"
#include "framework/contactlist.h"
#include "framework/formregistry.h"
#include "framework/messagerecorder.h"
#include "patients/patientrules.h"
#include "shell/maincommands.h"

#include <QApplication>
#include <QLabel>
#include <QToolButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

// The insurance-company window driven as staff use it: typed into, clicked, its messages
// answered through the message seam, and the stored Contact rows checked.
class TstInsCoForm : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so the form goes first, then the host, then the
    // fixture that started the form; keep the declarations in this order.
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;

    // The loop has no Next: it relies on Delete leaving the cursor on another row, and ends when
    // none is left.
    static void Empty(TTable &shared)
    {
        TTable cursor;
        CloneTableSettings(cursor, shared);
        cursor.Open();
        cursor.First();
        while (cursor.HasRecord() && !cursor.Eof())
            cursor.Delete();
    }

    // Writes CLIENT_NO on the first Firm row. With it on, a company saved with an empty code gets
    // one made from its name; with it off, the same save is refused.
    void SetNumbering(bool on)
    {
        TTable &firm = *m_form->Firm;
        firm.First();
        firm.Edit();
        firm.FieldByName("CLIENT_NO").SetAsBoolean(on);
        firm.Post();
    }

    // Stores a contact without going through the window. Unless told otherwise, code I1 gives a
    // row with company and full name "I1 Co" that is not an individual.
    void AddContact(const QString &code, const QString &type, const QVariantMap &more = {})
    {
        QVariantMap values{{"CODE", code}, {"TYPE", type}, {"COMPANY", code + " Co"},
                           {"FULLNAME", code + " Co"}, {"INDIVIDUAL", false}};
        // Inserting a map replaces the value of a key both maps hold, so entries in more override
        // the defaults above and new fields are added to them.
        values.insert(more);
        AddThroughOwnCursor(*m_form->Contact, values);
    }

    // By default the patient's CLIENT is the patient's own code; deleteCompany overrides
    // CLIENTTYPE and CLIENT to make a contact the guarantor instead.
    void AddPatient(const QString &code, const QVariantMap &more = {})
    {
        QVariantMap values{{"CODE", code}, {"LASTNAME", "Baker"}, {"FIRSTNAME", code},
                           {"CLIENTTYPE", "S"}, {"CLIENT", code}};
        values.insert(more);
        AddThroughOwnCursor(*m_form->Patient, values);
    }

    // The stored contact of a code, on a cursor of its own; nullptr when there is none.
    std::unique_ptr<TTable> Stored(const QString &code)
    {
        auto cursor = std::make_unique<TTable>();
        CloneTableSettings(*cursor, *m_form->Contact);
        // The index is set before the table is opened, and the single key value given to FindKey
        // is matched against it.
        cursor->SetIndexName("CODE");
        cursor->Open();
        if (!cursor->FindKey({code}))
            return nullptr;
        // The cursor stands on the row found, so callers read its fields directly; they own it and
        // it closes with their pointer.
        return cursor;
    }

    // Counts contacts of every type, so a save that stored anything at all would show as a changed
    // number.
    int ContactCount()
    {
        TTable cursor;
        CloneTableSettings(cursor, *m_form->Contact);
        cursor.Open();
        int count = 0;
        for (cursor.First(); !cursor.Eof(); cursor.Next())
            ++count;
        return count;
    }

    // Visibility matters here: a closed window can stay among the top-level widgets until its
    // deletion is carried out, and must not pass for an open one.
    static TInsCoForm *ShownWindow()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<TInsCoForm *>(widget); window && window->isVisible())
                return window;
        return nullptr;
    }

    // Sends key presses, so length limits and other input rules of the box apply, which setText
    // would bypass. The box is not cleared first; the text joins what is already there.
    static void Type(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }

    // The codes the window steps through from its first company to its last.
    static QStringList Listed(TInsCoForm *window)
    {
        QStringList codes;
        QTest::mouseClick(window->NavFirst, Qt::LeftButton);
        QString last;
        // The walk ends when a click on Next leaves the code unchanged. With I1 and I3 it notes
        // I1, then I3, and stops when the next click still shows I3. An empty code box at the
        // start gives an empty list.
        while (window->DBTextCode->text() != last) {
            last = window->DBTextCode->text();
            codes << last.trimmed();
            QTest::mouseClick(window->NavNext, Qt::LeftButton);
        }
        return codes;
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
        // Both registries are reset before anything registers, so the order of these calls
        // matters.
        ResetFormRegistry();
        ResetCommandActions();
        RegisterContactList();
        RegisterClaimForms();
    }

    void init()
    {
        // A failed check returns from its test at once and can leave a window open, perhaps in the
        // middle of an insert. Such windows are cancelled before the tables under them are
        // emptied.
        while (TInsCoForm *window = ShownWindow())
            window->BitBtnCancelClick();
        // Carries out pending deleteLater calls now, without waiting for an event loop to do it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (TTable *table : {m_form->Patient, m_form->Contact})
            Empty(*table);
        SetNumbering(false);
    }

    void cleanupTestCase()
    {
        // The global pointer is cleared and the registries reset while the form still exists; the
        // form then goes before the fixture that started it.
        OpenInsuranceCompanyForm = nullptr;
        ResetFormRegistry();
        ResetCommandActions();
        m_form.reset();
        m_fixture.reset();
    }

    // An empty refusal means the save must succeed. The codeFrom column matters only where a code
    // is to be made: from the company name, or from the last name when a contact person is given.
    void newCompanySave_data()
    {
        QTest::addColumn<bool>("numbering");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("middle");
        QTest::addColumn<QString>("codeFrom"); // the name the code is made of
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("refusal");

        QTest::newRow("empty code made of the company")
            << true << "" << "" << "" << "" << "Blue Plan Inc" << "Blue Plan Inc" << "";
        QTest::newRow("empty code made of the contact person")
            << true << "" << "DOE" << "JANE" << "Q" << "DOE" << "DOE, JANE Q" << "";
        QTest::newRow("typed code kept") << false << "BLUEPLAN" << "" << "" << "" << ""
                                         << "Blue Plan Inc" << "";
        QTest::newRow("no code without numbering")
            << false << "" << "" << "" << "" << "" << "" << MissingInsCoCode;
        QTest::newRow("code of a patient")
            << false << "P1" << "" << "" << "" << "" << "" << InsCoCodeIsPatient;
        QTest::newRow("code of another contact")
            << false << "G1" << "" << "" << "" << "" << "" << InsCoCodeOnFile;
    }

    // Patient P1 and contact G1 are on file for every row, so a typed P1 or G1 clashes with one of
    // them while the other rows meet no conflict.
    void newCompanySave()
    {
        QFETCH(bool, numbering);
        QFETCH(QString, code);
        QFETCH(QString, last);
        QFETCH(QString, first);
        QFETCH(QString, middle);
        QFETCH(QString, codeFrom);
        QFETCH(QString, fullName);
        QFETCH(QString, refusal);
        SetNumbering(numbering);
        AddPatient("P1");
        AddContact("G1", "G");
        const int before = ContactCount();

        TMessageRecorder recorder;
        TInsCoForm *window = OpenInsCoForm();
        QVERIFY(window->isVisible());
        QTest::mouseClick(window->BitBtnNew, Qt::LeftButton);
        QCOMPARE(window->TableContact->State(), TDataSetState::Insert);
        QVERIFY(window->DBEditCode->isVisible());
        QCOMPARE(window->LabelCode->text(), u"Code");
        Type(window->DBEditCode, code);
        Type(window->DBEditCompany, QStringLiteral("Blue Plan Inc"));
        Type(window->DBEditLastName, last);
        Type(window->DBEditFirstName, first);
        Type(window->DBEditMiddle, middle);
        // Worked out before OK is clicked, while the contact table does not yet hold the new
        // company.
        const QString expectedCode =
            code.isEmpty() ? NewClientCode(codeFrom, ContactTableNumber) : code;
        QTest::mouseClick(window->BitBtnOK, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        if (!refusal.isEmpty()) {
            QCOMPARE(recorder.Count(), 1);
            QCOMPARE(recorder.Last().text, refusal);
            // After a refusal the same window stays open, still inserting and on the address page,
            // so the user can correct the entry.
            QVERIFY(ShownWindow() == window);
            QCOMPARE(window->TableContact->State(), TDataSetState::Insert);
            QCOMPARE(window->PageControl1->currentWidget(), window->TabSheetAddress);
            QCOMPARE(ContactCount(), before);
            // Cancelling must drop the unfinished record; the count taken before the window opened
            // still holds.
            window->BitBtnCancelClick();
            QCOMPARE(ContactCount(), before);
            return;
        }
        // Saved, and told it has no payer ID.
        QCOMPARE(recorder.Count(), 1);
        QCOMPARE(recorder.Last().text, InsCoWithoutPayerId);
        QVERIFY(!ShownWindow());
        QVERIFY(!expectedCode.isEmpty());
        auto row = Stored(expectedCode);
        QVERIFY(row);
        QCOMPARE(row->FieldByName("TYPE").AsString(), u"I");
        QCOMPARE(row->FieldByName("FULLNAME").AsString(), fullName);
        // A last name alone decides this flag: the DOE row is an individual even though a company
        // name was typed too.
        QCOMPARE(row->FieldByName("INDIVIDUAL").AsBoolean(), !last.isEmpty());
        QCOMPARE(row->FieldByName("SYNC_STAT").AsInteger(), 1);
        QCOMPARE(row->FieldByName("PILOT_STAT").AsInteger(), 1);
    }

    // A company saved without a payer ID takes no electronic claim: the window says so as
    // it saves it, not while a new company only moves on to the page where the ID is typed.
    void savedWithoutPayerId_data()
    {
        QTest::addColumn<QString>("payerId");
        QTest::addColumn<bool>("told");
        QTest::newRow("payer id typed") << "60054" << false;
        QTest::newRow("none") << "" << true;
        QTest::newRow("blanks only") << "   " << true;
    }

    // Moving to the IDs tab already stores the new company, and must do so silently; the warning
    // is due only when OK is clicked with the payer ID still blank.
    void savedWithoutPayerId()
    {
        QFETCH(QString, payerId);
        QFETCH(bool, told);
        TMessageRecorder recorder;
        TInsCoForm *window = OpenInsCoForm();
        QTest::mouseClick(window->BitBtnNew, Qt::LeftButton);
        Type(window->DBEditCode, QStringLiteral("NOPAYER"));
        Type(window->DBEditCompany, QStringLiteral("Quiet Mutual"));
        QTabBar *tabs = window->PageControl1->tabBar();
        const int idsTab = window->PageControl1->indexOf(window->TabSheetPracticeIDs);
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(idsTab).center());
        QCOMPARE(window->PageControl1->currentWidget(), window->TabSheetPracticeIDs);
        QCOMPARE(recorder.Count(), 0);
        QVERIFY(Stored(QStringLiteral("NOPAYER")));
        Type(window->DBEditEmcID1, payerId);
        QTest::mouseClick(window->BitBtnOK, Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(recorder.Count(), told ? 1 : 0);
        if (told) {
            QCOMPARE(recorder.Last().text, InsCoWithoutPayerId);
            QCOMPARE(recorder.Last().type, mtWarning);
        }
        QVERIFY(!ShownWindow());
        auto row = Stored(QStringLiteral("NOPAYER"));
        QVERIFY(row);
        // Trimmed on both sides because the row of three blanks counts as no payer ID.
        QCOMPARE(row->FieldByName("EMC_ID1").AsString().trimmed(), payerId.trimmed());
    }

    // Saving a new company turns its code box into text; nothing on the page moves for it.
    void pageKeepsItsLayoutThroughASave()
    {
        TMessageRecorder recorder; // the save tells the company has no payer ID
        TInsCoForm *window = OpenInsCoForm();
        QVERIFY(window->isVisible());
        window->resize(1000, 760);
        QTest::mouseClick(window->BitBtnNew, Qt::LeftButton);
        Type(window->DBEditCode, QStringLiteral("STEADY"));
        Type(window->DBEditCompany, QStringLiteral("Steady Plan"));
        // Events are processed first so that pending layout work is done. The code box and the
        // code text are left out because they swap places; any other widget that moves, appears or
        // vanishes changes the list.
        const auto places = [window] {
            QCoreApplication::processEvents();
            QList<QRect> rects;
            for (QWidget *widget : window->TabSheetAddress->findChildren<QWidget *>())
                if (widget != window->DBEditCode && widget != window->DBTextCode
                    && widget->isVisible())
                    rects << widget->geometry();
            return rects;
        };
        const QList<QRect> before = places();
        // Stepping to the first company saves the insert and keeps the window open, so the page
        // can be measured again.
        QTest::mouseClick(window->NavFirst, Qt::LeftButton);
        QVERIFY(Stored(QStringLiteral("STEADY")));
        QVERIFY(window->DBTextCode->isVisible());
        QCOMPARE(places(), before);
        window->BitBtnCancelClick();
    }

    // A payer's state is the two-letter code the claim file carries, however it is keyed.
    void stateBoxTakesTwoLettersUpperCase()
    {
        TMessageRecorder recorder; // the save tells the company has no payer ID
        AddContact("I1", "I");
        TInsCoForm *window = OpenInsCoForm(QStringLiteral("I1"));
        // Four letters are typed: the first two are kept and upper-cased, giving TX, and the rest
        // are dropped.
        Type(window->DBEditState, QStringLiteral("txab"));
        QCOMPARE(window->DBEditState->text(), u"TX");
        QTest::mouseClick(window->BitBtnOK, Qt::LeftButton);
        QCOMPARE(Stored("I1")->FieldByName("STATE").AsString(), u"TX");
    }

    void claimTypeListAndStoredCode()
    {
        TMessageRecorder recorder; // the save tells the company has no payer ID
        AddContact("I1", "I");
        TInsCoForm *window = OpenInsCoForm(QStringLiteral("I1"));
        QComboBox *types = window->ComboBoxClaimType;
        QCOMPARE(types->count(), 15);
        QCOMPARE(types->itemText(0), u"Auto Insurance Policy");
        QCOMPARE(types->itemText(14), u"Supplemental Policy");
        // AddContact sets no SUBMIT_TYPE, so no entry is selected.
        QCOMPARE(types->currentIndex(), -1);

        types->setFocus();
        QTest::keyClicks(types, QStringLiteral("Medicaid"));
        QCOMPARE(types->currentText(), u"Medicaid");
        QTest::mouseClick(window->BitBtnOK, Qt::LeftButton);
        // The table holds a short code, not the text shown: Medicaid is stored as MC, and opening
        // the company again must turn MC back into Medicaid.
        QCOMPARE(Stored("I1")->FieldByName("SUBMIT_TYPE").AsString(), u"MC");

        // Shown again as its text.
        window = OpenInsCoForm(QStringLiteral("I1"));
        QCOMPARE(window->ComboBoxClaimType->currentText(), u"Medicaid");
        window->BitBtnCancelClick();
    }

    // G1 and P1 drop out by type and I2 by its PILOT_STAT of 2. I2 lies between I1 and I3, so
    // stepping has to pass over it.
    void onlyVisibleCompaniesAreListed()
    {
        AddContact("G1", "G");
        AddContact("I1", "I");
        AddContact("I2", "I", {{"PILOT_STAT", 2}});
        AddContact("I3", "I");
        AddContact("P1", "P");
        TInsCoForm *window = OpenInsCoForm();
        QCOMPARE(Listed(window), (QStringList{"I1", "I3"}));
        window->BitBtnCancelClick();
    }

    // Covers three outcomes: refused and untouched, kept in the table but marked with PILOT_STAT
    // 2, and really removed. The pilotStat column is not checked for a removed row.
    void deleteCompany_data()
    {
        QTest::addColumn<QVariantMap>("company");
        QTest::addColumn<QVariantMap>("patient");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<bool>("kept");      // the row stays in the table
        QTest::addColumn<int>("pilotStat");  // of the kept row

        QTest::newRow("guarantor of a patient")
            << QVariantMap{} << QVariantMap{{"CLIENTTYPE", "G"}, {"CLIENT", "I1"}}
            << QStringLiteral("Cannot delete the address of a guarantor of an existing patient.")
            << true << 0;
        QTest::newRow("primary insurance of a patient")
            << QVariantMap{} << QVariantMap{{"INS1_CODE", "I1"}}
            << QStringLiteral("This record has already been assigned as a patient insurance and "
                              "cannot be deleted.")
            << true << 0;
        QTest::newRow("known to the handheld") << QVariantMap{{"PILOT_ID", 7}} << QVariantMap{}
                                               << QString() << true << 2;
        QTest::newRow("unused") << QVariantMap{} << QVariantMap{} << QString() << false << 0;
    }

    void deleteCompany()
    {
        QFETCH(QVariantMap, company);
        QFETCH(QVariantMap, patient);
        QFETCH(QString, refusal);
        QFETCH(bool, kept);
        QFETCH(int, pilotStat);
        AddContact("I1", "I", company);
        // A second company gives the window something to show once I1 is gone from its list.
        AddContact("I2", "I");
        AddPatient("P1", patient);

        TMessageRecorder recorder;
        recorder.Answer(mrYes);
        TInsCoForm *window = OpenInsCoForm(QStringLiteral("I1"));
        QCOMPARE(window->DBTextCode->text(), u"I1");
        QTest::mouseClick(window->BitBtnDelete, Qt::LeftButton);
        // The question comes first in every case; a refusal follows as a second message, after the
        // Yes.
        QCOMPARE(recorder.Messages().first().text, u"Delete record?");
        if (refusal.isEmpty()) {
            QCOMPARE(recorder.Count(), 1);
        } else {
            QCOMPARE(recorder.Count(), 2);
            QCOMPARE(recorder.Last().text, refusal);
        }
        auto row = Stored("I1");
        QCOMPARE(bool(row), kept);
        if (row)
            QCOMPARE(row->FieldByName("PILOT_STAT").AsInteger(), pilotStat);
        const QStringList listed = Listed(window);
        // Being stored and being listed differ: a company known to the handheld keeps its row but
        // leaves the list, so only a refused delete still shows I1.
        QCOMPARE(listed.contains("I1"), !refusal.isEmpty());
        window->BitBtnCancelClick();
    }

    void deleteAskedNotAnsweredYes()
    {
        AddContact("I1", "I");
        TMessageRecorder recorder;
        recorder.Answer(mrCancel);
        TInsCoForm *window = OpenInsCoForm(QStringLiteral("I1"));
        QTest::mouseClick(window->BitBtnDelete, Qt::LeftButton);
        QVERIFY(Stored("I1"));
        window->BitBtnCancelClick();
    }

    void addressListNewHandsTheCodeBack()
    {
        TMessageRecorder recorder; // the save tells the company has no payer ID
        QLineEdit target;
        TContactList list;
        list.SetCallBack(nullptr, QString(), &target);
        const int insuranceView = 4;
        // Queued before PickContact is called, so the click on New arrives once events are being
        // processed for the list.
        QTimer::singleShot(0, &list, [&list] { list.BitBtnNewClick(); });
        list.PickContact(QString(), insuranceView, 0);

        TInsCoForm *window = ShownWindow();
        QVERIFY(window);
        QCOMPARE(window->TableContact->State(), TDataSetState::Insert);
        Type(window->DBEditCode, QStringLiteral("NEWINS"));
        Type(window->DBEditCompany, QStringLiteral("New Plan"));
        QTest::mouseClick(window->BitBtnOK, Qt::LeftButton);
        // OK passes the new code through the list's callback to the line edit given to the list,
        // not to the window.
        QCOMPARE(target.text(), u"NEWINS");
        QVERIFY(Stored("NEWINS"));
    }

    void cancelHandsNothingBack()
    {
        AddContact("I1", "I");
        QLineEdit target;
        TInsCoForm *window = OpenInsCoForm(QStringLiteral("I1"));
        // The window shows a stored company, so there is a code it could hand over; Cancel must
        // leave the target empty all the same.
        window->CallBack.SetTarget({}, QString(), [&target]() -> QWidget * { return &target; });
        QTest::mouseClick(window->BitBtnCancel, Qt::LeftButton);
        QVERIFY(target.text().isEmpty());
    }
};

QTEST_MAIN(TstInsCoForm)
#include "tst_inscoform.moc"
