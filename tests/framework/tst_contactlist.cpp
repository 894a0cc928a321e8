/*
 * Exercises the contact list window against a small address file: searching, views, the result
 * code each button gives, and which detail window New and Edit open. Tests either prepare and show
 * a list directly or run a full pick, with a queued step acting as the user. The list works on the
 * shared contact table, so the checks look at that table's current row and index as well as at the
 * grid. Detail windows are replaced by a fake that records what it was asked, and deletion by a
 * hook, so neither needs the real forms.
 */
#include "../data/practicefixture.h"

#include "data/accessrights.h"
#include "data/optionset.h"
#include "data/tableservices.h"
#include "data/views/tablemodel.h"
#include "framework/contactlist.h"
#include "framework/dbgrid.h"
#include "framework/formregistry.h"
#include "framework/messagerecorder.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Stands for the address file and the guarantor file: records what the list asks of it.
class TFakeDetail : public QWidget, public TContactDetail
{
public:
    // Static because the list, not the test, causes the windows to be made; the test reaches the
    // newest one through Last and deletes it itself. init sets both back before each test.
    static inline int Fresh = 0;
    static inline TFakeDetail *Last = nullptr;

    // The list does not use the registered window but asks it for a fresh one. The object name is
    // carried over so that a test can tell whether the address or the guarantor factory was behind
    // it.
    TContactDetail *OpenFreshFromList() override
    {
        ++Fresh;
        auto *window = new TFakeDetail;
        window->setObjectName(objectName());
        Last = window;
        return window;
    }
    void StartNewContact(int typeIndex) override
    {
        NewType = typeIndex;
        Started = true;
    }
    void GotoContactRecord(qint64 recno) override { Recno = recno; }
    TCallBack &DetailCallBack() override { return Target; }

    bool Started = false;
    // Starts at a value no test expects, so a type that was never passed on cannot look like a
    // real one.
    int NewType = -99;
    qint64 Recno = 0;
    // The list fills this through DetailCallBack; applying it later shows whether the caller's
    // target reached the window.
    TCallBack Target;
};

class TstContactList : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;

    TTable &Contact() { return *m_form->Contact; }
    QString CurrentCode() { return Contact().FieldByName(QStringLiteral("CODE")).AsString(); }

    QStringList GridCodes(const TContactList &list)
    {
        // Column 0 holds the code. Values are trimmed so they compare equal to the plain codes in
        // the tests.
        QStringList codes;
        const TTableModel *model = list.DSAddress;
        for (int row = 0; row < model->rowCount(); ++row)
            codes << model->data(model->index(row, 0)).toString().trimmed();
        return codes;
    }

    // Loads the stored options before changing one flag, so that the others are saved back as they
    // were. The change is stored in the practice, so a test that turns security on has to turn it
    // off again.
    void SetSecurity(bool on)
    {
        TPracticeOptionSet options;
        options.Load();
        options.SetFlag(SecuritySwitchPosition, on);
        QVERIFY(options.Save());
    }

    // Runs PickContact with a step done once the list is open.
    int Pick(TContactList &list, const QString &text, int view, int flags,
             const std::function<void()> &step)
    {
        // PickContact returns only when the list closes, so the step must be queued first and must
        // itself end by pressing something that closes the list.
        QTimer::singleShot(0, &list, step);
        return list.PickContact(text, view, flags);
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
        ResetFormRegistry();
        RegisterContactList();

        const auto add = [this](const char *type, const char *code, const char *last,
                                const char *first, const char *company, const char *phone) {
            AddRow(Contact(), {{"TYPE", type}, {"CODE", code}, {"LASTNAME", last},
                               {"FIRSTNAME", first}, {"COMPANY", company}, {"PHONE", phone}});
        };
        // One or two contacts of several kinds. The two Smiths share a last name and differ in
        // kind and first name, which lets the tests tell view, code and name searches apart.
        add("C", "SMITH01", "Smith", "John", "", "(555)200-0001");
        add("P", "SMITH02", "Smith", "Adam", "", "(555)100-0002");
        add("B", "ACME", "", "", "Acme Tools", "(555)300-0003");
        add("I", "BLUE", "", "", "Blue Cross", "(555)400-0004");
        add("G", "GUAR1", "Garner", "Gail", "", "");
        add("P", "OBRIEN", "O'Brien", "Pat", "", "");
        // Marked as deleted on the handheld, so no view may show it: seven contacts are added, but
        // the view of all kinds lists six.
        AddRow(Contact(), {{"TYPE", "P"}, {"CODE", "GONE"}, {"LASTNAME", "Gone"},
                           {"PILOT_ID", 9}, {"PILOT_STAT", 2}});
        // The clerk becomes the current employee below and is the one refused in
        // editingNeedsTheContactRight once security is on.
        AddRow(*m_form->Employee, {{"EMPLOYEE", "CLERK"}, {"LASTNAME", "Clerk"},
                                   {"ADMIN", PaddedAdmin(QString())}});
        CurrentEmployee = QStringLiteral("CLERK");
    }

    // Runs before each test and each data row. Closing a list saves its sort as the employee's
    // setting, so without this reset a sort chosen in one test would be the starting sort of the
    // next.
    void init()
    {
        SetEmployeeListSetting(QStringLiteral("LIST1"), TContactList::SortByCode);
        ContactListDelete = {};
        TFakeDetail::Fresh = 0;
        TFakeDetail::Last = nullptr;
    }

    void cleanupTestCase()
    {
        // The window and the registry go before the form and the fixture they were set up on.
        delete ContactList;
        ResetFormRegistry();
        CurrentEmployee.clear();
        m_form.reset();
        m_fixture.reset();
    }

    void searchFindsByViewAndSort_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<int>("sort");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("landsOn");

        // Both Smith codes begin with "smi"; SMITH01 comes first in code order.
        QTest::newRow("code prefix") << 0 << int(TContactList::SortByCode) << "smi" << "SMITH01";
        // SMITH01 is not a physician, so within this view the same prefix lands on SMITH02.
        QTest::newRow("code within physicians")
            << 5 << int(TContactList::SortByCode) << "SMITH" << "SMITH02";
        QTest::newRow("last, first") << 0 << int(TContactList::SortByName) << "smith, j"
                                     << "SMITH01";
        // A blank does the work of the comma: "smith ad" reaches Adam Smith just as "smith, j"
        // reaches John Smith.
        QTest::newRow("last first with a blank")
            << 0 << int(TContactList::SortByName) << "smith ad" << "SMITH02";
        QTest::newRow("a quote is only a key") << 0 << int(TContactList::SortByName) << "o'br"
                                               << "OBRIEN";
        QTest::newRow("company") << 0 << int(TContactList::SortByCompany) << "blue" << "BLUE";
        QTest::newRow("phone") << 0 << int(TContactList::SortByPhone) << "(555)3" << "ACME";
    }

    void searchFindsByViewAndSort()
    {
        QFETCH(int, view);
        QFETCH(int, sort);
        QFETCH(QString, text);
        QFETCH(QString, landsOn);

        TContactList list;
        list.PrepareContact(QString(), view, 0);
        list.show();
        // The sort is chosen before typing, because the text is searched in whatever order is
        // current.
        list.ComboBoxSortBy->setCurrentIndex(sort);
        // Typed key by key, so the search runs as it would for a user, with a partial text at each
        // step.
        QTest::keyClicks(list.EditSearch, text);
        QCOMPARE(CurrentCode(), landsOn);
        // The grid's current cell may be in any column, so the code is read from column 0 of the
        // same row. This checks that the grid follows the table.
        QCOMPARE(list.DSAddress->data(list.DBGrid1->currentIndex().siblingAtColumn(0)).toString(),
                 landsOn);
        list.BitBtnCancelClick();
    }

    void viewsShowTheirKindAndCloseRestoresTheTable()
    {
        TContactList list;
        list.PrepareContact(QString(), 5, 0);
        list.show();
        // SMITH02 was added before OBRIEN, so this also shows that the view is in code order.
        QCOMPARE(GridCodes(list), (QStringList{"OBRIEN", "SMITH02"}));
        list.ComboBoxView->setCurrentIndex(0);
        QVERIFY(!GridCodes(list).contains(u"GONE"));
        QCOMPARE(GridCodes(list).size(), 6);
        list.ComboBoxSortBy->setCurrentIndex(TContactList::SortByName);
        QTest::keyClicks(list.EditSearch, QStringLiteral("garner"));
        list.BitBtnCancelClick();

        // Left on the chosen row, in code order, with the handheld's deletions still hidden.
        QCOMPARE(CurrentCode(), u"GUAR1");
        QCOMPARE(Contact().IndexName(), u"CODE");
        // FindKey moves the cursor, so these two come after the check of the row the list left
        // behind. ACME must be found because the physicians view the list opened with no longer
        // limits the table.
        QVERIFY(!Contact().FindKey({QStringLiteral("GONE")}));
        QVERIFY(Contact().FindKey({QStringLiteral("ACME")}));
        // Closing remembered the sort chosen in this list, even though the list was cancelled.
        QCOMPARE(GetEmployeeListSetting(QStringLiteral("LIST1")), int(TContactList::SortByName));
    }

    void callerTextUsesTheRememberedSort()
    {
        // Set before the list is opened, since the sort is taken from this setting.
        SetEmployeeListSetting(QStringLiteral("LIST1"), TContactList::SortByName);
        TContactList list;
        // Not the beginning of a code: searched as a name once the sort is applied.
        const int result = Pick(list, QStringLiteral("smith adam"), -1, 0, [&] {
            QCOMPARE(list.ComboBoxSortBy->currentIndex(), int(TContactList::SortByName));
            QCOMPARE(CurrentCode(), u"SMITH02");
            list.BitBtnOKClick();
        });
        QCOMPARE(result, PickAccepted);
        QCOMPARE(CurrentCode(), u"SMITH02");

        // The beginning of a code lands on that code whatever the sort.
        const int byCode = Pick(list, QStringLiteral("smith01"), -1, 0, [&] {
            QCOMPARE(CurrentCode(), u"SMITH01");
            list.BitBtnOKClick();
        });
        QCOMPARE(byCode, PickAccepted);
        QCOMPARE(CurrentCode(), u"SMITH01");
    }

    void resultCodes_data()
    {
        QTest::addColumn<int>("view");
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");

        QTest::newRow("ok picks") << 5 << 0 << "BitBtnOK" << int(PickAccepted);
        // None of the sample contacts falls in view 7, so OK has no row to pick and the list is
        // ended as cancelled.
        QTest::newRow("ok on an empty view") << 7 << 0 << "BitBtnOK" << int(PickCancelled);
        QTest::newRow("cancel") << 5 << 0 << "BitBtnCancel" << int(PickCancelled);
        QTest::newRow("new closes for the caller") << 5 << 4 << "BitBtnNew" << int(PickNewRecord);
        QTest::newRow("edit closes for the caller")
            << 5 << 4 << "BitBtnEdit" << int(PickEditRecord);
        // There is no row to edit, so Edit answers as New would.
        QTest::newRow("edit on an empty view is new")
            << 7 << 4 << "BitBtnEdit" << int(PickNewRecord);
    }

    void resultCodes()
    {
        QFETCH(int, view);
        QFETCH(int, flags);
        QFETCH(QString, button);
        QFETCH(int, result);

        // If a button opened a window through form 7, the fake would count it. Fresh staying 0
        // shows that the list left that work to its caller.
        RegisterFormFactory(7, [] { return new TFakeDetail; });
        TContactList list;
        // Noted at the moment the button is pressed and compared after the pick has returned; 0
        // stands for a view without a record.
        qint64 shown = 0;
        const int answer = Pick(list, QString(), view, flags, [&] {
            shown = Contact().HasRecord() ? Contact().RecNo() : 0;
            QTest::mouseClick(list.findChild<QPushButton *>(button), Qt::LeftButton);
        });
        QCOMPARE(answer, result);
        QCOMPARE(TFakeDetail::Fresh, 0);
        // Edit hands the record number over in RecordNumber, while a pick leaves the shared table
        // on the row.
        if (result == PickEditRecord)
            QCOMPARE(list.RecordNumber, shown);
        if (result == PickAccepted)
            QCOMPARE(Contact().RecNo(), shown);
        // Takes the fake out of the registry so that it does not serve later rows or tests.
        ResetFormRegistry();
        RegisterContactList();
    }

    void newAndEditOpenTheWindowOfTheKind()
    {
        ResetFormRegistry();
        RegisterFormFactory(TContactList::AddressFormNumber, [] {
            auto *window = new TFakeDetail;
            window->setObjectName(QStringLiteral("Address"));
            return window;
        });
        RegisterFormFactory(TContactList::GuarantorFormNumber, [] {
            auto *window = new TFakeDetail;
            window->setObjectName(QStringLiteral("Guarantor"));
            return window;
        });
        // Plays the caller's field: a code applied to the window's callback has to arrive here.
        QLineEdit target;
        TContactList list;
        list.SetCallBack(nullptr, QString(), &target);

        // New in "Physicians Only": the address file on a new physician, with the target.
        int result = Pick(list, QString(), 5, 0, [&] { list.BitBtnNewClick(); });
        QCOMPARE(result, PickCancelled);
        QVERIFY(TFakeDetail::Last);
        QCOMPARE(TFakeDetail::Last->objectName(), u"Address");
        QVERIFY(TFakeDetail::Last->Started);
        // The view counts from 0 for all kinds, so physicians are view 5 but type index 4.
        QCOMPARE(TFakeDetail::Last->NewType, 4);
        TFakeDetail::Last->Target.Apply(QStringLiteral("NEWDOC"));
        QCOMPARE(target.text(), u"NEWDOC");
        delete TFakeDetail::Last;

        // New in "Guarantors Only": the guarantor file.
        Pick(list, QString(), 1, 0, [&] { list.BitBtnNewClick(); });
        QCOMPARE(TFakeDetail::Last->objectName(), u"Guarantor");
        QVERIFY(TFakeDetail::Last->Started);
        delete TFakeDetail::Last;

        // Edit goes by the contact's own kind, unless flag 2 asks for the address file.
        QVERIFY(Contact().FindKey({QStringLiteral("GUAR1")}));
        const qint64 guarantor = Contact().RecNo();
        // View 0 says nothing about the kind, so the guarantor window can only come from the
        // contact itself.
        Pick(list, QStringLiteral("GUAR1"), 0, 0, [&] { list.BitBtnEditClick(); });
        QCOMPARE(TFakeDetail::Last->objectName(), u"Guarantor");
        QCOMPARE(TFakeDetail::Last->Recno, guarantor);
        QVERIFY(!TFakeDetail::Last->Started);
        delete TFakeDetail::Last;
        Pick(list, QStringLiteral("GUAR1"), 0, TContactList::EditAsContact,
             [&] { list.BitBtnEditClick(); });
        QCOMPARE(TFakeDetail::Last->objectName(), u"Address");
        QCOMPARE(TFakeDetail::Last->Recno, guarantor);
        delete TFakeDetail::Last;

        // OK with flag 1 edits instead of picking.
        result = Pick(list, QStringLiteral("ACME"), 0, TContactList::OkEdits,
                      [&] { list.BitBtnOKClick(); });
        QCOMPARE(result, PickCancelled);
        QCOMPARE(TFakeDetail::Last->objectName(), u"Address");
        delete TFakeDetail::Last;
        // Five so far: two for New, two for Edit on GUAR1 and one for OK on ACME.
        QCOMPARE(TFakeDetail::Fresh, 5);

        // Insurance companies open the window their library hands over, on the contact.
        QVERIFY(Contact().FindKey({QStringLiteral("BLUE")}));
        const qint64 insurer = Contact().RecNo();
        // Lives on the stack and is not counted in Fresh, so the count must still be five after
        // the edit. The hook is cleared again before this window goes out of scope.
        TFakeDetail insuranceWindow;
        OpenInsuranceCompanyForm = [&insuranceWindow] { return &insuranceWindow; };
        Pick(list, QStringLiteral("BLUE"), 0, 0, [&] { list.BitBtnEditClick(); });
        OpenInsuranceCompanyForm = nullptr;
        QCOMPARE(TFakeDetail::Fresh, 5);
        QCOMPARE(insuranceWindow.Recno, insurer);
        QVERIFY(!insuranceWindow.Started);
        ResetFormRegistry();
        RegisterContactList();
    }

    void deleteAsksAndLeavesTheGuardToThePatientRecords()
    {
        TContactList list;
        list.PrepareContact(QStringLiteral("ACME"), 0, 0);
        list.show();
        QCOMPARE(CurrentCode(), u"ACME");
        TMessageRecorder messages;
        messages.Answer(mrNo);
        int deletes = 0;
        // Only counts and reports whether it was given ACME. It removes nothing, so ACME is still
        // there for the final check.
        ContactListDelete = [&](TTable &contact) {
            ++deletes;
            return contact.FieldByName(QStringLiteral("CODE")).AsString() == u"ACME";
        };
        list.BitBtnDeleteClick();
        QCOMPARE(messages.Last().text, u"Delete record?");
        QCOMPARE(messages.Last().buttons, mbYes | mbNo | mbCancel);
        // Answering No must stop before the hook is reached; only the Yes below raises the count
        // to 1.
        QCOMPARE(deletes, 0);
        messages.Answer(mrYes);
        list.BitBtnDeleteClick();
        QCOMPARE(deletes, 1);

        // Without the patient records nothing is deleted.
        ContactListDelete = {};
        messages.Answer(mrYes);
        list.BitBtnDeleteClick();
        QVERIFY(Contact().FindKey({QStringLiteral("ACME")}));
        list.BitBtnCancelClick();
    }

    void editingNeedsTheContactRight()
    {
        SetSecurity(true);
        TMessageRecorder messages;
        TContactList list;
        // With this flag Edit would normally close the list for the caller, so a list that is
        // still open shows the refusal came first.
        list.PrepareContact(QString(), 0, TContactList::CloseForEdit);
        list.show();
        QVERIFY(!list.BitBtnNew->isEnabled());
        // New is disabled outright, while Edit and Delete can be clicked and each answers with a
        // refusal, which makes two messages.
        for (QPushButton *button : {list.BitBtnEdit, list.BitBtnDelete})
            QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(messages.Count(), 2);
        QCOMPARE(messages.Last().text, ClearanceRefusal);
        QCOMPARE(messages.Last().type, mtError);
        QVERIFY(list.isVisible());
        QCOMPARE(list.ResultCode, int(PickCancelled));
        list.BitBtnCancelClick();
        SetSecurity(false);
    }

    void flagEightHidesTheEditingButtons()
    {
        TContactList list;
        // View 3 holds one sample contact, ACME, so OK has a single row to pick.
        list.PrepareContact(QString(), 3, TContactList::HideEditButtons);
        list.show();
        for (QPushButton *button : {list.BitBtnHelp, list.BitBtnNew, list.BitBtnEdit,
                                    list.BitBtnDelete})
            QVERIFY(button->isHidden());
        QCOMPARE(GridCodes(list), QStringList{"ACME"});
        list.ComboBoxSortBy->setCurrentIndex(TContactList::SortByCompany);
        list.BitBtnOKClick();
        QCOMPARE(list.ResultCode, int(PickAccepted));
        // The caller reads the order it was picked in, then sets CODE back itself.
        QCOMPARE(Contact().IndexName(), u"COMPANY");
        // Cancel puts CODE back, but an accepted pick does not, so the test does it as a caller
        // would.
        Contact().SetIndexName(QStringLiteral("CODE"));
    }
};

} // namespace

// The moc output is included below because the test class is declared in this .cpp.
QTEST_MAIN(TstContactList)
#include "tst_contactlist.moc"
