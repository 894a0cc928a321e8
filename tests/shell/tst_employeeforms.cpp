/*
 * Drives the employee list, the employee file and the signature window with simulated clicks and
 * keys, then checks the tables, the secret store and the recorded messages. One practice and one
 * data module serve the whole run, and init() restores just the security switch, ADMIN's rights
 * and the signed-on employee, so rows added by one test stay for the next. The list moves the
 * module's shared Employee table, while the file has a cursor of its own: tests find a row in the
 * shared table and carry its record number over with GotoRecordNumber().
 */
#include "../data/practicefixture.h"

#include "data/accessrights.h"
#include "data/employeerules.h"
#include "data/optionset.h"
#include "data/secretstore.h"
#include "data/tableservices.h"
#include "data/views/tablemodel.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagerecorder.h"
#include "platform/scanner.h"
#include "shell/employeeform.h"
#include "shell/employeelist.h"
#include "shell/employeerecord.h"
#include "shell/sigform.h"

#include "modalhelpers.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// ADMIN with "X" for each feature given.
QString AdminWith(const QList<int> &features)
{
    // Feature numbers count from 0 and flag positions from 1, so feature 6 is marked at position
    // 7. Starting from a padded string gives each position a place to be written to.
    QString admin = PaddedAdmin(QString());
    for (int feature : features)
        SetAdminFlag(admin, feature + 1, true);
    return admin;
}

template <class T>
T *Child(QWidget *window, const char *name)
{
    T *child = window->findChild<T *>(QLatin1String(name));
    if (!child)
        qFatal("no control %s", name);
    return child;
}


} // namespace

// Qt Test runs the private slots in the order they are declared and feeds each slot from the one
// of the same name ending in _data. Some tests rely on that order, or at least on their
// predecessors putting shared settings back.
class TstEmployeeForms : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;

    // The module's shared cursor: the list and the tests both move it and change its index. It may
    // be used only after initTestCase() has started the module.
    TTable &Employee() { return *m_form->Employee; }

    void SetSecurity(bool on)
    {
        TPracticeOptionSet options;
        // Loading first keeps the other options as they are when the set is saved. A QVERIFY that
        // fails in a helper records the failure but returns from the helper alone, so the calling
        // test goes on.
        options.Load();
        options.SetFlag(SecuritySwitchPosition, on);
        QVERIFY(options.Save());
    }

    void SetAdmin(const QString &code, const QString &admin)
    {
        // A cloned cursor does the writing, so the shared table keeps its row and index. The whole
        // ADMIN field is replaced, secret marks included, which is how init() takes back rights
        // that an earlier test granted.
        TTable cursor;
        CloneTableSettings(cursor, Employee());
        cursor.SetIndexName(QStringLiteral("EMPLOYEE"));
        cursor.Open();
        QVERIFY(cursor.FindKey({code}));
        cursor.Edit();
        cursor.FieldByName(QStringLiteral("ADMIN")).SetAsString(admin);
        cursor.Post();
    }

    QString CurrentCode() { return Employee().FieldByName(QStringLiteral("EMPLOYEE")).AsString(); }

    TEmployeeForm *OpenEmployeeFile()
    {
        // The form is created on first use and then reused, so FormSetup() has to run at each
        // opening to ready it. Tests end by accepting or cancelling, so that the next one does not
        // meet a half-finished edit.
        EnsureRegisteredForm(6);
        EmployeeForm->FormSetup();
        return EmployeeForm;
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
        // Emptied before registering, so that numbers 5 and 6 lead to the employee list and the
        // employee file and to nothing registered earlier.
        ResetFormRegistry();
        RegisterEmployeeForms();

        // TITLE becomes first and last name with one blank, such as "Ann Boss". The two Smiths let
        // a search prove that it goes on to the first name, and ZED is the inactive row that the
        // filter test looks for.
        const auto add = [this](const char *code, const char *last, const char *first,
                                bool inactive) {
            AddRow(Employee(), {{"EMPLOYEE", code}, {"LASTNAME", last}, {"FIRSTNAME", first},
                                {"TITLE", QStringLiteral("%1 %2").arg(first, last)},
                                {"INACTIVE", inactive}});
        };
        add("ADMIN", "Boss", "Ann", false);
        add("JONES", "Jones", "Bob", false);
        add("SMALL", "Small", "Cy", false);
        add("SMITHA", "Smith", "Amy", false);
        add("SMITHJ", "Smith", "John", false);
        add("ZED", "Zed", "Old", true);
        CurrentEmployee = QStringLiteral("ADMIN");
    }

    void init()
    {
        // Runs before each test and each data row. Without it, a test that switched security on or
        // signed on as JONES would change what the next one is allowed to do.
        SetSecurity(false);
        SetAdmin(QStringLiteral("ADMIN"), QString());
        CurrentEmployee = QStringLiteral("ADMIN");
    }

    void cleanupTestCase()
    {
        // The forms go first, while the tables they work on still exist; then the module, and last
        // the practice it was started from. Deleting a form that no test created is harmless, as
        // the pointer is then null.
        delete EmployeeList;
        delete EmployeeForm;
        ResetFormRegistry();
        m_form.reset();
        m_fixture.reset();
    }

    void registryCreatesTheListAndTheFile()
    {
        EnsureRegisteredForm(5);
        QVERIFY(EmployeeList);
        // The registry and the global pointer must give the same object, since callers reach the
        // form by either way.
        QCOMPARE(RegisteredForm(5), static_cast<QWidget *>(EmployeeList));
        EnsureRegisteredForm(6);
        QVERIFY(EmployeeForm);
        QCOMPARE(RegisteredForm(6), static_cast<QWidget *>(EmployeeForm));
    }

    void findingPositionsTheSharedTable_data()
    {
        QTest::addColumn<int>("order");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("landsOn");

        QTest::newRow("code prefix") << int(TEmployeeList::SortByCode) << "SMI" << "SMITHA";
        QTest::newRow("code, lower case") << int(TEmployeeList::SortByCode) << "jo" << "JONES";
        // Both Smiths match the last name; "jo" then passes over Amy and lands on John. With "smi"
        // alone the first match in name order wins, which is Amy, code SMITHA.
        QTest::newRow("last, first") << int(TEmployeeList::SortByName) << "smith, jo" << "SMITHJ";
        QTest::newRow("last only") << int(TEmployeeList::SortByName) << "smi" << "SMITHA";
    }

    void findingPositionsTheSharedTable()
    {
        QFETCH(int, order);
        QFETCH(QString, text);
        QFETCH(QString, landsOn);

        TEmployeeList list;
        list.show();
        list.ComboBoxSort->setCurrentIndex(order);
        // The handler is called outright so that the new order is in force before the first key is
        // typed into the search box.
        list.ComboBoxSortChange();
        QTest::keyClicks(list.EditFind, text);
        QCOMPARE(CurrentCode(), landsOn);
        // The grid's highlighted row is checked beside the table's cursor, because a search that
        // moved just one of them would show one employee and act on another.
        QCOMPARE(list.DSEmployee->data(list.DBGrid1->currentIndex().siblingAtColumn(0)).toString(),
                 landsOn);
        list.BitBtnCancelClick();
    }

    // The list's "Name" column and the file's status line show the whole name, one blank
    // between its parts, whatever the title holds.
    void wholeNameInListAndStatusLine()
    {
        // DRLEE has an empty middle name, so joining the parts carelessly would give two blanks;
        // DRMAY has one, so it must appear between the other two. Both titles are "Dr.", which
        // shows that the name is not taken from TITLE.
        AddRow(Employee(), {{"EMPLOYEE", "DRLEE"}, {"LASTNAME", "Lee"}, {"FIRSTNAME", "Kim"},
                            {"MIDDLE", ""}, {"TITLE", "Dr."}});
        AddRow(Employee(), {{"EMPLOYEE", "DRMAY"}, {"LASTNAME", "May"}, {"FIRSTNAME", "Sue"},
                            {"MIDDLE", "Q"}, {"TITLE", "Dr."}});
        const std::pair<QString, QString> names[] = {{"DRLEE", "Kim Lee"}, {"DRMAY", "Sue Q May"}};
        {
            TEmployeeList list;
            list.show();
            list.ComboBoxSort->setCurrentIndex(TEmployeeList::SortByCode);
            list.ComboBoxSortChange();
            QCOMPARE(list.DSEmployee->headerData(1, Qt::Horizontal).toString(), "Name");
            QVERIFY(list.DBGrid1->isColumnHidden(2) && list.DBGrid1->isColumnHidden(3));
            for (const auto &[code, name] : names) {
                // Without this the second search would be typed behind the first and read
                // "DRLEEDRMAY".
                list.EditFind->clear();
                QTest::keyClicks(list.EditFind, code);
                QCOMPARE(CurrentCode(), code);
                QCOMPARE(list.DBGrid1->currentIndex().siblingAtColumn(1).data().toString(), name);
            }
            list.BitBtnCancelClick();
        }
        TEmployeeForm *form = OpenEmployeeFile();
        for (const auto &[code, name] : names) {
            const auto &wanted = code; // a lambda may not name a structured binding (clang 14)
            // The lambda is called on the spot: it finds the code in the shared table and returns
            // that row's record number, which then places the form's own cursor on the same
            // employee. The index must be EMPLOYEE before FindKey(), since the list may have left
            // another one.
            QVERIFY(GotoRecordNumber(*form->TableEmployee, [&] {
                Employee().SetIndexName(QStringLiteral("EMPLOYEE"));
                Employee().FindKey({wanted});
                return Employee().RecNo();
            }()));
            QCOMPARE(form->LabelCode->text(), code);
            QCOMPARE(form->StatusBar1->text(), name);
        }
        form->BitBtnCancelClick();
    }

    // Page 1 keeps its rows together, with the code as a label or as an edit: the row of the
    // code stands as close above "Title and Name" as that row above "First". No box of it
    // shows placeholders for blank places.
    void firstPageRowsStandTogether()
    {
        TEmployeeForm *form = OpenEmployeeFile();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        // Heights are mapped to the tab sheet because a widget's own y() counts from its parent,
        // and the parents may differ.
        const auto top = [form](QWidget *widget) {
            return widget->mapTo(form->TabSheet1, QPoint(0, 0)).y();
        };
        const auto together = [&] {
            // One of the two stands in the code's row, depending on whether a new employee is
            // being entered. The cast gives both branches of the conditional a common pointer
            // type.
            QWidget *code = form->MaskEditCode->isVisible()
                                ? static_cast<QWidget *>(form->MaskEditCode)
                                : form->LabelCode;
            // Only a gap that is too wide fails: if "Title and Name" stands 30 pixels above
            // "First", the code may stand up to 34 above the title. The four pixels allow for the
            // different heights of a label and an edit.
            const int codeToTitle = top(form->DBEditTitle) - top(code);
            const int titleToFirst = top(form->DBEditFirstName) - top(form->DBEditTitle);
            QVERIFY2(
                codeToTitle <= titleToFirst + 4,
                qPrintable(QStringLiteral("%1 against %2").arg(codeToTitle).arg(titleToFirst)));
        };
        QVERIFY(form->LabelCode->isVisible());
        together();
        // New swaps the label for the edit, so the same measurement is repeated in the second
        // layout.
        QTest::mouseClick(form->BitBtnNew, Qt::LeftButton);
        QVERIFY(form->MaskEditCode->isVisible());
        together();
        // displayText() is what the user sees, mask characters included, while text() leaves
        // unfilled places out and would hide the very thing looked for. Trimming lets plain blanks
        // pass.
        for (TMaskEdit *edit :
             {form->MaskEditCode, form->DBEditMiddle, form->DBEditLocation, form->DBEditSuperDr})
            QCOMPARE(edit->displayText().trimmed(), QString());
        form->BitBtnCancelClick();
    }

    void acceptingReturnsThePickedCode()
    {
        TEmployeeList list;
        // A preset FindText is searched for when the list shows, without being typed into the
        // search box. It is used up by that one showing, as the check after the pick confirms, so
        // a later showing does not repeat the search.
        list.FindText = QStringLiteral("jon");
        list.show();
        QCOMPARE(CurrentCode(), u"JONES");
        QVERIFY(list.EditFind->text().isEmpty());
        QTest::mouseClick(list.BitBtnOK, Qt::LeftButton);
        QCOMPARE(list.ResultCode, TEmployeeList::ResultPicked);
        QCOMPARE(list.PickedCode, u"JONES");
        QCOMPARE(CurrentCode(), u"JONES");
        QVERIFY(list.FindText.isEmpty());

        // Escape leaves 0 however a row is highlighted.
        list.show();
        // The list still held ResultPicked from the accept above; showing it has to reset the
        // code, or a caller would take an Escape for a pick.
        QCOMPARE(list.ResultCode, 0);
        QTest::keyClicks(list.EditFind, QStringLiteral("SMALL"));
        QTest::keyClick(&list, Qt::Key_Escape);
        QCOMPARE(list.ResultCode, 0);
        QVERIFY(!list.isVisible());
    }

    void editOnAcceptOpensTheFileOnce()
    {
        EnsureRegisteredForm(5);
        // With this flag an accept opens the employee file on the chosen row instead of returning
        // a pick. ResultCode therefore stays 0, which tells the caller that nothing was picked.
        EmployeeList->EditOnAccept = true;
        EmployeeList->FindText = QStringLiteral("SMALL");
        EmployeeList->show();
        // Return in the grid accepts the highlighted row, just as the OK button does.
        QTest::keyClick(EmployeeList->DBGrid1, Qt::Key_Return);
        QVERIFY(!EmployeeList->isVisible());
        QCOMPARE(EmployeeList->ResultCode, 0);
        QVERIFY(EmployeeForm && EmployeeForm->isVisible());
        QCOMPARE(EmployeeForm->LabelCode->text(), u"SMALL");

        // Typing into a field starts the edit of the row shown.
        QTest::keyClicks(EmployeeForm->DBEditPhoneExt, QStringLiteral("42"));
        QCOMPARE(EmployeeForm->TableEmployee->State(), TDataSetState::Edit);
        QTest::mouseClick(EmployeeForm->BitBtnOK, Qt::LeftButton);
        QVERIFY(!EmployeeForm->isVisible());
        // The form saved through its own cursor, so the row is looked up afresh in the shared
        // table, with the index set because the list may have changed it.
        Employee().SetIndexName(QStringLiteral("EMPLOYEE"));
        QVERIFY(Employee().FindKey({QStringLiteral("SMALL")}));
        QCOMPARE(Employee().FieldByName(QStringLiteral("PHONE_EXT")).AsString(), u"42");

        // The flag was cleared at close: the next use picks.
        QVERIFY(!EmployeeList->EditOnAccept);
        EmployeeList->show();
        QTest::keyClick(EmployeeList->DBGrid1, Qt::Key_Return);
        QCOMPARE(EmployeeList->ResultCode, TEmployeeList::ResultPicked);
        QCOMPARE(EmployeeList->PickedCode, CurrentCode());
    }

    void inactiveEmployeesShowAgainAfterTheList()
    {
        TEmployeeList list;
        list.show();
        // Showing the list turns the filter on in the data module itself, so ZED cannot be found
        // even through the shared table. The box lifts the filter for as long as it is ticked.
        QVERIFY(m_form->HideInactiveEmployees);
        QVERIFY(!Employee().FindKey({QStringLiteral("ZED")}));
        QTest::mouseClick(list.CheckBoxShowInactive, Qt::LeftButton);
        QVERIFY(!m_form->HideInactiveEmployees);
        QVERIFY(Employee().FindKey({QStringLiteral("ZED")}));
        // Hides the inactive employees again, so that closing the list has a filter to lift.
        // Otherwise the check below would pass without the close doing anything.
        QTest::mouseClick(list.CheckBoxShowInactive, Qt::LeftButton);
        list.BitBtnCancelClick();
        QVERIFY(!m_form->HideInactiveEmployees);
        Employee().SetIndexName(QStringLiteral("EMPLOYEE"));
        QVERIFY(Employee().FindKey({QStringLiteral("ZED")}));

        // A caller that disabled the box keeps its filter.
        m_form->HideInactiveEmployees = true;
        m_form->SetEmployeeFilter();
        TEmployeeList picker;
        picker.CheckBoxShowInactive->setEnabled(false);
        picker.show();
        picker.BitBtnCancelClick();
        QVERIFY(m_form->HideInactiveEmployees);
        // Both the flag and the filter are put back, since later tests share this table and expect
        // to find inactive employees.
        m_form->HideInactiveEmployees = false;
        m_form->SetEmployeeFilter();
    }

    void sortOrderIsRememberedPerEmployee()
    {
        {
            // Each list lives in a block of its own, so the order found by the next one can come
            // only from the stored setting and not from a form still alive.
            TEmployeeList list;
            list.show();
            list.ComboBoxSort->setCurrentIndex(TEmployeeList::SortByName);
            list.ComboBoxSortChange();
            list.BitBtnCancelClick();
        }
        QCOMPARE(GetEmployeeListSetting(QStringLiteral("LIST0")), TEmployeeList::SortByName);
        // JONES has stored no order, so the list must fall back to the code order rather than take
        // over ADMIN's choice.
        CurrentEmployee = QStringLiteral("JONES");
        {
            TEmployeeList list;
            list.show();
            QCOMPARE(list.ComboBoxSort->currentIndex(), int(TEmployeeList::SortByCode));
            list.BitBtnCancelClick();
        }
        CurrentEmployee = QStringLiteral("ADMIN");
        TEmployeeList list;
        list.show();
        QCOMPARE(list.ComboBoxSort->currentIndex(), int(TEmployeeList::SortByName));
        QCOMPARE(Employee().IndexName(), u"NAME");
        // Put back to code order because the setting outlives this test, and the deletion tests
        // below look employees up by code when their list opens.
        list.ComboBoxSort->setCurrentIndex(TEmployeeList::SortByCode);
        list.ComboBoxSortChange();
        list.BitBtnCancelClick();
    }

    void withoutTheEmployeeFeatureEditingIsRefused()
    {
        // Feature 6 alone is granted, so feature 2, which the PIN and signature tests call the
        // employee feature, is missing. The right is checked only while practice security is on.
        SetAdmin(QStringLiteral("ADMIN"), AdminWith({6}));
        SetSecurity(true);
        TMessageRecorder messages;
        TEmployeeList list;
        list.show();
        QVERIFY(!list.BitBtnNew->isEnabled());
        QVERIFY(!list.BitBtnEdit->isEnabled());
        // New and Edit are disabled beforehand, but Delete stays clickable and refuses when used.
        // The single message shows that the refusal comes before the "Delete record?" question.
        QVERIFY(list.BitBtnDelete->isEnabled());
        QTest::mouseClick(list.BitBtnDelete, Qt::LeftButton);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text,
                 u"Password clearance does not allow access to this feature.");
        QCOMPARE(messages.Last().type, mtError);
        QVERIFY(list.isVisible());
        list.BitBtnCancelClick();
    }

    void deletionFromTheListShowsEachRefusal_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");

        // Each row meets a different rule that stops a deletion. The texts are compared letter for
        // letter with what the program shows.
        QTest::newRow("signed-on employee")
            << "ADMIN" << "You cannot delete the currently logged in employee.";
        QTest::newRow("used on a bill")
            << "BILLER"
            << "This employee has already been used in a billing and cannot be deteted.";
        QTest::newRow("with a task")
            << "TASKER" << "This employee has already been assigned a task and cannot be deleted.";
    }

    void deletionFromTheListShowsEachRefusal()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);

        // ADMIN is already on file and signed on, so it needs no preparation. The other two codes
        // get an employee row and then one record that refers to it: a bill or a task.
        if (code == u"BILLER") {
            AddRow(Employee(), {{"EMPLOYEE", code}});
            // A bare bill row: written past the data module's bill rules, which billing installs.
            TTable bills;
            CloneTableSettings(bills, *m_form->Invoice);
            bills.Open();
            AddRow(bills, {{"INVOICE", 77}, {"EMPLOYEE", code}});
        } else if (code == u"TASKER") {
            AddRow(Employee(), {{"EMPLOYEE", code}});
            m_form->Task->Open();
            AddRow(*m_form->Task, {{"EMPLOYEE", code}, {"DATE", QDate(2008, 1, 15)}});
            m_form->Task->Close();
        }
        TEmployeeList list;
        list.FindText = code;
        list.show();
        QCOMPARE(CurrentCode(), code);
        TMessageRecorder messages;
        // Queued before the click, because the question comes up while the click is still being
        // handled and is answered from the recorder.
        messages.Answer(mrYes);
        QTest::mouseClick(list.BitBtnDelete, Qt::LeftButton);
        // The order matters: the question is asked first, and the rule refuses only after the Yes.
        // The row must still be on file at the end.
        QCOMPARE(messages.Count(), 2);
        QCOMPARE(messages.Messages()[0].text, u"Delete record?");
        QCOMPARE(messages.Messages()[0].buttons, mbYes | mbNo | mbCancel);
        QCOMPARE(messages.Messages()[1].text, message);
        QCOMPARE(messages.Messages()[1].type, mtError);
        Employee().SetIndexName(QStringLiteral("EMPLOYEE"));
        QVERIFY(Employee().FindKey({code}));
        list.BitBtnCancelClick();
    }

    void handheldEmployeeVanishesFromTheFile()
    {
        // The first employee has a PILOT_ID, so deleting it keeps the row and sets PILOT_STAT to
        // 2. HANDHELE sorts right behind it and is the row the file should move to after the
        // deletion.
        AddRow(Employee(), {{"EMPLOYEE", "HANDHELD"}, {"PILOT_ID", 12}});
        AddRow(Employee(), {{"EMPLOYEE", "HANDHELE"}});
        TEmployeeForm *form = OpenEmployeeFile();
        QVERIFY(GotoRecordNumber(*form->TableEmployee, [&] {
            Employee().SetIndexName(QStringLiteral("EMPLOYEE"));
            Employee().FindKey({QStringLiteral("HANDHELD")});
            return Employee().RecNo();
        }()));
        TMessageRecorder messages;
        messages.Answer(mrYes);
        QTest::mouseClick(form->BitBtnDelete, Qt::LeftButton);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(form->LabelCode->text(), u"HANDHELE");

        // A table opened directly on the database still sees the row that the file no longer
        // shows, which separates a marked row from a removed one.
        TTable raw(m_form->Database());
        raw.SetTableName(Employee().TableName());
        raw.SetIndexName(QStringLiteral("EMPLOYEE"));
        raw.Open();
        QVERIFY(raw.FindKey({QStringLiteral("HANDHELD")}));
        QCOMPARE(raw.FieldByName(QStringLiteral("PILOT_STAT")).AsInteger(), 2);
        // The whole table of the form is walked, since a deleted row could stay reachable by
        // browsing even after the display has moved on.
        form->TableEmployee->First();
        for (; !form->TableEmployee->Eof(); form->TableEmployee->Next())
            QVERIFY(form->TableEmployee->FieldByName(QStringLiteral("EMPLOYEE")).AsString()
                    != u"HANDHELD");
        form->BitBtnCancelClick();
    }

    void newCodesAreChecked()
    {
        TEmployeeForm *form = OpenEmployeeFile();
        TMessageRecorder messages;
        QTest::mouseClick(form->BitBtnNew, Qt::LeftButton);
        // isVisibleTo() tells whether the edit would be visible if the form were, so the check
        // holds even when the form itself is not on the screen.
        QVERIFY(form->MaskEditCode->isVisibleTo(form));
        QVERIFY(form->LabelCode->isHidden());
        QCOMPARE(form->TableEmployee->State(), TDataSetState::Insert);

        QTest::mouseClick(form->BitBtnOK, Qt::LeftButton);
        QCOMPARE(messages.Last().text, u"Missing employee code.");
        // A refused save leaves the table in Insert, so the user can correct the code without
        // entering the rest again.
        QCOMPARE(form->TableEmployee->State(), TDataSetState::Insert);

        // Typed in lower case, the code still collides with JONES, so the check works on the
        // capitals that are stored. The first page stays in front, where the code can be
        // corrected.
        QTest::keyClicks(form->MaskEditCode, QStringLiteral("jones"));
        QTest::mouseClick(form->BitBtnOK, Qt::LeftButton);
        QCOMPARE(messages.Last().text, u"Employee code already on file.");
        QCOMPARE(messages.Count(), 2);
        QCOMPARE(form->PageControl1->currentIndex(), 0);

        // The refused code is still in the box; without clearing it, the new letters would be
        // added to "JONES".
        form->MaskEditCode->clear();
        QTest::keyClicks(form->MaskEditCode, QStringLiteral("newbie"));
        QTest::keyClicks(form->DBEditFirstName, QStringLiteral("nora"));
        QTest::keyClick(form->DBEditFirstName, Qt::Key_Return);
        QTest::keyClicks(form->DBEditLastName, QStringLiteral("Nu"));
        QTest::mouseClick(form->BitBtnOK, Qt::LeftButton);
        // Still two, so the third attempt was saved without a message.
        QCOMPARE(messages.Count(), 2);
        QVERIFY(!form->isVisible());

        TTable raw(m_form->Database());
        raw.SetTableName(Employee().TableName());
        raw.SetIndexName(QStringLiteral("EMPLOYEE"));
        raw.Open();
        QVERIFY(raw.FindKey({QStringLiteral("NEWBIE")}));
        QCOMPARE(raw.FieldByName(QStringLiteral("FIRSTNAME")).AsString(), u"Nora");
        // No middle initial leaves two blanks between the names.
        QCOMPARE(raw.FieldByName(QStringLiteral("TITLE")).AsString(), u"Nora  Nu");
        // None of these fields was filled in by the test: a new employee gets them as starting
        // values when the record is inserted.
        QCOMPARE(raw.FieldByName(QStringLiteral("FIRST_APPT")).AsInteger(), 800);
        QCOMPARE(raw.FieldByName(QStringLiteral("LAST_APPT")).AsInteger(), 1800);
        QCOMPARE(raw.FieldByName(QStringLiteral("APPT_LEN")).AsInteger(), 30);
        QVERIFY(raw.FieldByName(QStringLiteral("SCHEDULE")).AsBoolean());
        QCOMPARE(raw.FieldByName(QStringLiteral("PILOT_STAT")).AsInteger(), 1);
    }

    // The code box is masked: a click into its blanks, or past them, must not leave the
    // caret where nothing typed lands. A state is the two-letter code claims carry,
    // however it is keyed.
    void codeTypedAfterAClickIntoTheBlanksIsKept_data()
    {
        QTest::addColumn<double>("clickAt"); // share of the box's width
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("state");  // typed
        QTest::addColumn<QString>("stored"); // the state stored
        // A click at 0.5 of a box 200 pixels wide lands at x = 100, and one at 0.95 at x = 190,
        // behind the places of the mask. Of "txab" only the first two letters fit; in "t 9x" the
        // blank and the digit are dropped, so both give "TX".
        QTest::newRow("blank middle") << 0.5 << "DRJ" << "tx" << "TX";
        QTest::newRow("past the blanks") << 0.95 << "DRK" << "tx" << "TX";
        QTest::newRow("a state of four letters") << 0.5 << "DRS" << "txab" << "TX";
        QTest::newRow("digits and blanks in the state") << 0.5 << "DRT" << "t 9x" << "TX";
    }
    void codeTypedAfterAClickIntoTheBlanksIsKept()
    {
        QFETCH(double, clickAt);
        QFETCH(QString, code);
        QFETCH(QString, state);
        QFETCH(QString, stored);
        TEmployeeForm *form = OpenEmployeeFile();
        form->show();
        // The click points are computed from the boxes' widths, which are settled only once the
        // window has been laid out and shown.
        QVERIFY(QTest::qWaitForWindowExposed(form));
        TMessageRecorder messages;
        QTest::mouseClick(form->BitBtnNew, Qt::LeftButton);

        const auto clickAndType = [clickAt](QLineEdit *edit, const QString &text) {
            QTest::mouseClick(edit, Qt::LeftButton, {},
                              QPoint(int(edit->width() * clickAt), edit->height() / 2));
            QTest::keyClicks(edit, text);
        };
        // Keyed in lower case and compared in capitals. If the caret stayed where the click put
        // it, letters would be lost or would stand behind a gap.
        clickAndType(form->MaskEditCode, code.toLower());
        QCOMPARE(form->MaskEditCode->text(), code);
        QTest::keyClicks(form->DBEditLastName, QStringLiteral("Jones"));
        clickAndType(form->DBEditState, state);
        QCOMPARE(form->DBEditState->text(), stored);
        QTest::mouseClick(form->BitBtnOK, Qt::LeftButton);
        // On failure the program's own last message is printed, which tells why the save was
        // refused.
        QVERIFY2(messages.Count() == 0, qPrintable(messages.Count() ? messages.Last().text : ""));

        TTable raw(m_form->Database());
        raw.SetTableName(Employee().TableName());
        raw.SetIndexName(QStringLiteral("EMPLOYEE"));
        raw.Open();
        QVERIFY(raw.FindKey({code}));
        QCOMPARE(raw.FieldByName(QStringLiteral("STATE")).AsString(), stored);
    }

    void insuranceIdsBelongToTheEmployeeShown()
    {
        AddRow(*m_form->Contact, {{"CODE", "BCBS"}, {"COMPANY", "Blue Cross"}});
        // SMITHA has an identifier for the same insurance. The empty grid for JONES below
        // therefore shows that the rows are limited by employee and not by insurance code alone.
        AddRow(*m_form->InsuranceID, {{"FILE_ID", "E"}, {"PROV_CODE", "SMITHA"},
                                      {"INS_CODE", "BCBS"}, {"PROV_ID", "OTHER"}});
        TEmployeeForm *form = OpenEmployeeFile();
        Employee().SetIndexName(QStringLiteral("EMPLOYEE"));
        QVERIFY(Employee().FindKey({QStringLiteral("JONES")}));
        QVERIFY(GotoRecordNumber(*form->TableEmployee, Employee().RecNo()));
        QCOMPARE(form->DSInsID->rowCount(), 0);

        QTest::mouseClick(form->BitBtnNewInsID, Qt::LeftButton);
        QTest::keyClicks(form->EditInsCode, QStringLiteral("BCBS"));
        QTest::keyClicks(form->EditProvID, QStringLiteral("P-1"));
        // The new identifier has no save button in this test: accepting the employee must store it
        // along with the record.
        QTest::mouseClick(form->BitBtnOK, Qt::LeftButton);

        TTable ids;
        CloneTableSettings(ids, *m_form->InsuranceID);
        ids.SetIndexName(QStringLiteral("KEY"));
        ids.Open();
        // The key has three parts: the kind "E", the employee and the insurance. All three are
        // needed, as SMITHA's row differs from this one in the employee only.
        QVERIFY(ids.FindKey({QStringLiteral("E"), QStringLiteral("JONES"), QStringLiteral("BCBS")}));
        QCOMPARE(ids.FieldByName(QStringLiteral("PROV_ID")).AsString(), u"P-1");
        // A box left alone must be stored as false and not as null, so the two checks go together:
        // AsBoolean() alone might not tell them apart.
        QCOMPARE(ids.FieldByName(QStringLiteral("SIG_CERT")).IsNull(), false);
        QVERIFY(!ids.FieldByName(QStringLiteral("SIG_CERT")).AsBoolean());

        form = OpenEmployeeFile();
        // Relies on the shared table still standing on JONES from the search above; anything that
        // moves it in between would open another employee.
        QVERIFY(GotoRecordNumber(*form->TableEmployee, Employee().RecNo()));
        QCOMPARE(form->DSInsID->rowCount(), 1);
        const auto cell = [form](int column) {
            return form->DSInsID->data(form->DSInsID->index(0, column)).toString();
        };
        // The identifier comes from the new row and the company name from the contact with the
        // code BCBS, so this also proves the lookup across the two tables.
        QCOMPARE(cell(1), u"P-1");
        QCOMPARE(cell(2), u"No");
        QCOMPARE(cell(3), u"Blue Cross");
        form->BitBtnCancelClick();
    }

    // The two list buttons pick through the real lists, typed into and accepted as staff do.
    void listButtonsPickIntoTheEmployee()
    {
        AddRow(*m_form->Contact, {{"CODE", "AETNA"}, {"COMPANY", "Aetna"}, {"TYPE", "I"}});
        AddRow(*m_form->Lookup, {{"TYPE", "24"}, {"CODE", "207Q00000X"}, {"DESC1", "Family"}});
        TEmployeeForm *form = OpenEmployeeFile();
        Employee().SetIndexName(QStringLiteral("EMPLOYEE"));
        QVERIFY(Employee().FindKey({QStringLiteral("SMALL")}));
        QVERIFY(GotoRecordNumber(*form->TableEmployee, Employee().RecNo()));
        QCOMPARE(form->DSInsID->rowCount(), 0);

        // Has to be called before the button is clicked, because the click does not return until
        // the list closes. The class name is checked first, so that an unexpected window is
        // reported instead of typed into. The strings are captured as pointers, which is sound for
        // literals, as they live as long as the program.
        const auto pickIn = [](const char *search, const char *className) {
            WhenModal([search, className](QWidget *modal) {
                QCOMPARE(modal->metaObject()->className(), className);
                auto *edit = modal->findChild<QLineEdit *>(QStringLiteral("EditSearch"));
                QVERIFY(edit);
                QTest::keyClicks(edit, QLatin1String(search));
                QTest::mouseClick(modal->findChild<QPushButton *>(QStringLiteral("BitBtnOK")),
                                  Qt::LeftButton);
            });
        };
        TMessageRecorder recorder;
        pickIn("AETNA", "TContactList");
        QTest::mouseClick(form->ButtonInsCode, Qt::LeftButton);
        QCOMPARE(form->EditInsCode->text().trimmed(), u"AETNA");
        QTest::keyClicks(form->EditProvID, QStringLiteral("A-7"));
        // The specialty button is on the billing page, so that page is brought to the front before
        // the button is used.
        form->PageControl1->setCurrentWidget(form->TabSheetBilling);
        pickIn("207Q", "TLookupList");
        QTest::mouseClick(form->ButtonSpecialty, Qt::LeftButton);
        QCOMPARE(form->DBEditSpecialty->text().trimmed(), u"207Q00000X");
        QTest::mouseClick(form->BitBtnOK, Qt::LeftButton);
        // Comparing the texts with an empty list, rather than a count with 0, makes a failure show
        // what the program said.
        QCOMPARE(MessageTexts(recorder), QStringList());

        TTable ids;
        CloneTableSettings(ids, *m_form->InsuranceID);
        ids.SetIndexName(QStringLiteral("KEY"));
        ids.Open();
        QVERIFY(ids.FindKey({QStringLiteral("E"), QStringLiteral("SMALL"), QStringLiteral("AETNA")}));
        QCOMPARE(ids.FieldByName(QStringLiteral("PROV_ID")).AsString(), u"A-7");
        QVERIFY(Employee().FindKey({QStringLiteral("SMALL")}));
        // The form wrote the row through its own cursor, so the shared table reads it again before
        // the field is compared.
        Employee().Refresh();
        QCOMPARE(Employee().FieldByName(QStringLiteral("SPECIALTY")).AsString().trimmed(),
                 u"207Q00000X");
    }

    void photoSizes_data()
    {
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<QSize>("box");

        // The longer side is brought to 220: 1000 by 500 shrinks by 0.22 to 220 by 110, and 300 by
        // 1000 to 66 by 220. A small photo is stored as it is, but its box grows until one side
        // reaches 220: 100 by 80 times 2.2 gives 220 by 176.
        QTest::newRow("wide and large") << QSize(1000, 500) << QSize(220, 110) << QSize(220, 110);
        QTest::newRow("tall and large") << QSize(300, 1000) << QSize(66, 220) << QSize(66, 220);
        QTest::newRow("small") << QSize(100, 80) << QSize(100, 80) << QSize(220, 176);
    }

    void photoSizes()
    {
        QFETCH(QSize, photo);
        QFETCH(QSize, stored);
        QFETCH(QSize, box);
        QCOMPARE(TEmployeeForm::StoredPhotoSize(photo), stored);
        QCOMPARE(TEmployeeForm::PhotoBoxSize(photo), box);
    }

    // "&Acquire Photo": each scanned page takes the photo in turn and the last stays,
    // unposted, in the record; a scan of no pages changes nothing.
    void scannedPhotoKeepsTheLastPage()
    {
        AddRow(Employee(), {{"EMPLOYEE", "SCANNED"}});
        TEmployeeForm *form = OpenEmployeeFile();
        QVERIFY(GotoRecordNumber(*form->TableEmployee, [&] {
            Employee().SetIndexName(QStringLiteral("EMPLOYEE"));
            Employee().FindKey({QStringLiteral("SCANNED")});
            return Employee().RecNo();
        }()));
        QAction *acquire = form->PopupMenuPhoto->findChild<QAction *>("ActionAcquirePhoto");
        QVERIFY(acquire);
        struct TPages : TScanSource
        {
            QList<QImage> Pages;
            QList<QImage> Scan(const TScanProgress &) override { return Pages; }
        };
        SetScanSourceFactory([] { return std::make_unique<TPages>(); });
        {
            TMessageRecorder messages;
            acquire->trigger();
            QCOMPARE(messages.Last().text, QStringLiteral("No page was scanned."));
        }
        // The table must still be in Browse: going into Edit before knowing that a page exists
        // would leave a pointless change behind.
        QVERIFY(form->TableEmployee->FieldByName(QStringLiteral("PICTURE")).IsNull());
        QCOMPARE(form->TableEmployee->State(), TDataSetState::Browse);
        SetScanSourceFactory([] {
            auto source = std::make_unique<TPages>();
            // The widths differ so that the stored picture tells which page it came from; 50 by 20
            // can only be the third.
            for (int width : {30, 40, 50}) {
                QImage page(width, 20, QImage::Format_RGB32);
                page.fill(Qt::gray);
                source->Pages << page;
            }
            return source;
        });
        acquire->trigger();
        // Takes the factory away again, so that no later test scans from these pages.
        SetScanSourceFactory({});
        QCOMPARE(form->TableEmployee->State(), TDataSetState::Edit);
        const QByteArray stored =
            form->TableEmployee->FieldByName(QStringLiteral("PICTURE")).AsBytes();
        // A BMP file begins with the letters "BM", so this checks the format in which the photo is
        // kept.
        QVERIFY(stored.startsWith("BM"));
        QCOMPARE(QImage::fromData(stored).size(), QSize(50, 20));
        form->BitBtnCancelClick();
    }

    void customGridShowsTheDescribedRowsOnly()
    {
        TTable custom;
        CloneTableSettings(custom, *m_form->CustomFields);
        custom.SetIndexName(QStringLiteral("ITEM"));
        custom.Open();
        const auto describe = [&custom](int item, const QString &desc, const QString &type) {
            // The description rows must exist already, one per item under the key EMPLOYEE; this
            // edits them and never adds one.
            QVERIFY(custom.FindKey({QStringLiteral("EMPLOYEE"), item}));
            custom.Edit();
            custom.FieldByName(QStringLiteral("DESC")).SetAsString(desc);
            custom.FieldByName(QStringLiteral("TYPE")).SetAsString(type);
            custom.FieldByName(QStringLiteral("DECIMALS")).SetAsInteger(2);
            custom.Post();
        };
        {
            // A new form is made for each state of the descriptions, apart from the registered
            // one, and the test deletes it itself. With nothing described, the grid stays hidden.
            TEmployeeForm *bare = nullptr;
            CreateLocalisedForm(bare);
            bare->FormSetup();
            QVERIFY(bare->GridCustom->isHidden());
            delete bare;
        }
        describe(1, QStringLiteral("Badge"), QStringLiteral("Text"));
        describe(2, QStringLiteral("Rate"), QStringLiteral("Number"));
        // Item 3 has no description, and the grid then shows two rows: it ends at the first gap,
        // so item 4 does not appear.
        describe(4, QStringLiteral("Lost"), QStringLiteral("Text"));

        TEmployeeForm *form = nullptr;
        CreateLocalisedForm(form);
        form->FormSetup();
        QVERIFY(!form->GridCustom->isHidden());
        QCOMPARE(form->GridCustom->rowCount(), 2);
        QCOMPARE(form->GridCustom->item(1, 0)->text(), u"Rate");

        // Read before saving, so that the direct table below can go to the same record without
        // depending on any index.
        const qint64 recno = form->TableEmployee->RecNo();
        // Row 1 is item 2, a number with two decimals: the blank is dropped and "1 234.5" becomes
        // "1234.50", in the grid at once and in CUSTOM2 after the save.
        form->GridCustom->item(1, 1)->setText(QStringLiteral("1 234.5"));
        QCOMPARE(form->TableEmployee->State(), TDataSetState::Edit);
        QCOMPARE(form->GridCustom->item(1, 1)->text(), u"1234.50");
        QVERIFY(form->PostEmployee());
        TTable raw(m_form->Database());
        raw.SetTableName(Employee().TableName());
        raw.Open();
        QVERIFY(raw.GotoRecord(recno));
        QCOMPARE(raw.FieldByName(QStringLiteral("CUSTOM2")).AsString(), u"1234.50");
        delete form;
        // Empties the three descriptions again, so that forms set up later in the run find no
        // custom fields.
        for (int item : {1, 2, 4})
            describe(item, QString(), QString());
    }

    void signaturePinIsNeverShownOrStoredInClear()
    {
        TEmployeeForm *form = OpenEmployeeFile();
        Employee().SetIndexName(QStringLiteral("EMPLOYEE"));
        QVERIFY(Employee().FindKey({QStringLiteral("ADMIN")}));
        QVERIFY(GotoRecordNumber(*form->TableEmployee, Employee().RecNo()));

        TMessageRecorder messages;
        // The window works on the row where the form's own cursor stands, so the form must be on
        // the right employee before this line.
        TSigForm sign(*form->TableEmployee);
        sign.show();
        QTest::keyClicks(sign.MaskEditPIN, QStringLiteral("ab12"));
        QTest::keyClicks(sign.MaskEditConfirm, QStringLiteral("ab13"));
        QTest::mouseClick(sign.Button3, Qt::LeftButton);
        QCOMPARE(messages.Last().text, u"PIN and Confirmed PIN do not match.");
        QVERIFY(sign.isVisible());

        // Only the confirmation is cleared; the PIN typed before must have survived the refusal
        // for the next click to succeed.
        sign.MaskEditConfirm->clear();
        QTest::keyClicks(sign.MaskEditConfirm, QStringLiteral("ab12"));
        QCOMPARE(sign.MaskEditPIN->text(), u"AB12");
        QTest::mouseClick(sign.Button3, Qt::LeftButton);
        QCOMPARE(messages.Count(), 1);
        QVERIFY(!sign.isVisible());

        TTable raw(m_form->Database());
        raw.SetTableName(Employee().TableName());
        raw.SetIndexName(QStringLiteral("EMPLOYEE"));
        raw.Open();
        QVERIFY(raw.FindKey({QStringLiteral("ADMIN")}));
        // mid(125, 6) covers the 1-based positions 126 to 131, and the two stars stand at 126 and
        // 131. ADMIN thus holds marks and not the PIN itself.
        QCOMPARE(PaddedAdmin(raw.FieldByName(QStringLiteral("ADMIN")).AsString()).mid(125, 6),
                 QStringLiteral("*    *"));
        // Each field of the row is searched in either case, so a PIN copied into an unexpected
        // column is found too, and the failure names that column.
        for (int i = 0; i < raw.FieldCount(); ++i)
            QVERIFY2(!raw.Fields(i).AsString().contains(QStringLiteral("AB12"),
                                                        Qt::CaseInsensitive),
                     qPrintable(raw.Fields(i).FieldName()));
        // The PIN was shown in capitals, yet both "ab12" and, further down, "AB12" are accepted:
        // case makes no difference when it is verified.
        QVERIFY(PracticeSecretStore().Verify(QStringLiteral("ADMIN"), TSecretKind::SignaturePin,
                                             QStringLiteral("ab12")));

        // Shown again, the PIN fields are empty; confirmed empty, the PIN stays.
        sign.show();
        QVERIFY(sign.MaskEditPIN->text().isEmpty());
        QVERIFY(sign.MaskEditConfirm->text().isEmpty());
        QTest::mouseClick(sign.Button3, Qt::LeftButton);
        QVERIFY(PracticeSecretStore().Verify(QStringLiteral("ADMIN"), TSecretKind::SignaturePin,
                                             QStringLiteral("AB12")));
        form->BitBtnCancelClick();
    }

    void anotherEmployeesPinNeedsTheSecurityFeature_data()
    {
        QTest::addColumn<QList<int>>("features");
        QTest::addColumn<QString>("employee");
        QTest::addColumn<bool>("hadPin");
        QTest::addColumn<bool>("changed");

        // Replacing another employee's PIN takes feature 4 as well as feature 2. Feature 2 alone
        // is enough for one's own PIN, or where the other employee has none yet.
        QTest::newRow("other's PIN, employee feature only")
            << QList<int>{2} << "JONES" << true << false;
        QTest::newRow("other's PIN, with the security feature")
            << QList<int>{2, 4} << "JONES" << true << true;
        QTest::newRow("other's first PIN") << QList<int>{2} << "SMALL" << false << true;
        QTest::newRow("own PIN") << QList<int>{2} << "ADMIN" << true << true;
    }

    void anotherEmployeesPinNeedsTheSecurityFeature()
    {
        QFETCH(QList<int>, features);
        QFETCH(QString, employee);
        QFETCH(bool, hadPin);
        QFETCH(bool, changed);

        TEmployeeForm *form = OpenEmployeeFile();
        Employee().SetIndexName(QStringLiteral("EMPLOYEE"));
        QVERIFY(Employee().FindKey({employee}));
        QVERIFY(GotoRecordNumber(*form->TableEmployee, Employee().RecNo()));
        TSecretStore store = PracticeSecretStore();
        // Drops any PIN from an earlier test or data row, such as the one ADMIN was given above,
        // so that hadPin alone decides the starting state.
        store.Set(employee, TSecretKind::SignaturePin, QString());
        if (hadPin)
            TEmployeeRules::SetSignaturePin(*form->TableEmployee, QStringLiteral("OLD1"));
        // Rights and security come after the starting PIN is in place, so only the change made in
        // the window is subject to them.
        SetAdmin(QStringLiteral("ADMIN"), AdminWith(features));
        SetSecurity(true);

        TMessageRecorder messages;
        TSigForm sign(*form->TableEmployee);
        sign.show();
        QTest::keyClicks(sign.MaskEditPIN, QStringLiteral("NEW2"));
        QTest::keyClicks(sign.MaskEditConfirm, QStringLiteral("NEW2"));
        QTest::mouseClick(sign.Button3, Qt::LeftButton);
        QCOMPARE(store.Verify(employee, TSecretKind::SignaturePin, QStringLiteral("NEW2")),
                 changed);
        // The window closes when the PIN was stored and stays open when it was refused.
        QCOMPARE(sign.isVisible(), !changed);
        if (!changed) {
            QCOMPARE(messages.Last().text,
                     u"Password clearance does not allow access to this feature.");
            // A refusal must leave the former PIN working, not merely reject the new one.
            QVERIFY(store.Verify(employee, TSecretKind::SignaturePin, QStringLiteral("OLD1")));
        }
        sign.ButtonCancelClick();
        form->BitBtnCancelClick();
    }

    void anotherEmployeesSignatureNeedsTheSecurityFeature_data()
    {
        QTest::addColumn<QList<int>>("features");
        QTest::addColumn<QString>("employee");
        QTest::addColumn<bool>("hadSignature");
        QTest::addColumn<bool>("changed");

        // The same rule as for PINs: feature 4 is needed only to replace a signature that another
        // employee already has. JONES can serve for both cases because the test sets or clears
        // SIGN itself.
        QTest::newRow("other's signature, employee feature only")
            << QList<int>{2} << "JONES" << true << false;
        QTest::newRow("other's signature, with the security feature")
            << QList<int>{2, 4} << "JONES" << true << true;
        QTest::newRow("other's first signature") << QList<int>{2} << "JONES" << false << true;
        QTest::newRow("own signature") << QList<int>{2} << "ADMIN" << true << true;
    }

    void anotherEmployeesSignatureNeedsTheSecurityFeature()
    {
        QFETCH(QList<int>, features);
        QFETCH(QString, employee);
        QFETCH(bool, hadSignature);
        QFETCH(bool, changed);

        QTemporaryDir folder;
        // ImportSignature() takes a path, so a real PNG is written to the temporary folder, which
        // is removed when the test returns.
        const auto picture = [&folder](const char *name, Qt::GlobalColor color) {
            QImage image(8, 4, QImage::Format_RGB32);
            image.fill(color);
            const QString path = folder.filePath(QLatin1String(name));
            image.save(path, "PNG");
            return path;
        };
        // These bytes are not a picture; they only have to differ from whatever the import stores.
        // Without a former signature the array is empty, so any imported picture counts as a
        // change.
        const QByteArray old = hadSignature ? QByteArray("old signature") : QByteArray();
        {
            // Written before the form is set up, through a cursor that closes with this block, so
            // the form finds the intended signature when it goes to the row.
            TTable cursor;
            CloneTableSettings(cursor, Employee());
            cursor.SetIndexName(QStringLiteral("EMPLOYEE"));
            cursor.Open();
            QVERIFY(cursor.FindKey({employee}));
            cursor.Edit();
            if (hadSignature)
                cursor.FieldByName(QStringLiteral("SIGN")).SetValue(old);
            else
                cursor.FieldByName(QStringLiteral("SIGN")).Clear();
            cursor.Post();
        }
        TEmployeeForm *form = OpenEmployeeFile();
        Employee().SetIndexName(QStringLiteral("EMPLOYEE"));
        QVERIFY(Employee().FindKey({employee}));
        QVERIFY(GotoRecordNumber(*form->TableEmployee, Employee().RecNo()));
        SetAdmin(QStringLiteral("ADMIN"), AdminWith(features));
        SetSecurity(true);

        TMessageRecorder messages;
        TSigForm sign(*form->TableEmployee);
        sign.show();
        sign.ImportSignature(picture("new.png", Qt::red));
        // Read from the form's own record, where the import puts the picture, so the check does
        // not depend on the employee having been saved.
        const QByteArray now = form->TableEmployee->FieldByName(QStringLiteral("SIGN")).AsBytes();
        QCOMPARE(now != old, changed);
        // A permitted import is silent and a refused one gives exactly one message, so a change
        // that also complained would fail here.
        QCOMPARE(messages.Count(), changed ? 0 : 1);
        if (!changed)
            QCOMPARE(messages.Last().text,
                     u"Password clearance does not allow access to this feature.");
        sign.ButtonCancelClick();
        form->BitBtnCancelClick();
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc file is included below
// because a Q_OBJECT class defined in a source file needs its generated code in the same unit.
QTEST_MAIN(TstEmployeeForms)
#include "tst_employeeforms.moc"
