/*
 * Runs the modal patient list against a fixture practice of one defaults patient and five listed
 * ones, and checks its searches, picks, option flags, rights, deletion and date order.
 * initTestCase() opens the shared tables, registers form factories 70 and 69 and adds the rows;
 * expected results count on exactly those rows, so a test that adds a patient has to remove it.
 * Modal calls go through WhileShown(), which acts on the global PatientList, while other tests
 * show a local TPatientList without blocking. The current employee and the remembered search order
 * are shared state that init() puts back before each test.
 */
#include "../data/practicefixture.h"

#include "data/accessrights.h"
#include "data/optionset.h"
#include "data/tableservices.h"
#include "framework/dateroutines.h"
#include "framework/dbgrid.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagerecorder.h"
#include "patients/patientform.h"
#include "patients/patientlist.h"
#include "shell/datemasks.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QScopeGuard>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

class TstPatientList : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    // Works on the practice of m_fixture, so cleanupTestCase() releases it first. The declaration
    // order gives the same sequence if the destructor has to do it, since members are destroyed in
    // reverse.
    std::unique_ptr<TFileForm> m_form;

    TTable &Patient() { return *m_form->Patient; }

    // The grid's column of every row shown.
    static QStringList Column(const TPatientList &list, int column)
    {
        // Reads what the grid's model holds, not the table, so filters and sort order show in the
        // result. Values are trimmed to compare equal to plain literals; a row without a value
        // gives an empty string and keeps its place in the list.
        QStringList values;
        const QAbstractItemModel *model = list.GridModel;
        for (int row = 0; row < model->rowCount(); ++row)
            values << model->data(model->index(row, column)).toString().trimmed();
        return values;
    }

    static QString Current(const TPatientList &list)
    {
        // The list's own cursor decides which patient is current, apart from the rows the grid
        // shows: a "nearest" search moves this and leaves Column() unchanged.
        return list.Table1->FieldByName(QStringLiteral("CODE")).AsString();
    }

    // Runs the check once the modal list is up; the check closes it.
    static int WhileShown(const std::function<void()> &check, const std::function<int()> &show)
    {
        // show() blocks in the modal event loop, so the check has to run from inside that loop.
        // With interval 0 the timer fires on each pass until the global list exists and is
        // visible. The timer and the lambda's captures are locals, which is enough because show()
        // returns before they go out of scope.
        QTimer timer;
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (!PatientList || !PatientList->isVisible())
                return;
            // Stopped before the check, since a check that runs events of its own would otherwise
            // be entered a second time.
            timer.stop();
            check();
        });
        timer.start();
        return show();
    }

    void SetSecurity(bool on)
    {
        // Loads the saved options first so that only the security switch changes when they are
        // written back. A failing QVERIFY here returns from this helper only; the calling test
        // carries on.
        TPracticeOptionSet options;
        options.Load();
        options.SetFlag(SecuritySwitchPosition, on);
        QVERIFY(options.Save());
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
        // Set after Start() and before any list is created. The search tests type dates month
        // first: "03051970" has to mean 5 March 1970.
        ShortDateFormat = QStringLiteral("MM/dd/yyyy");
        for (TTable *table : {m_form->Patient, m_form->Contact, m_form->Employee,
                              m_form->Recall})
            if (!table->Active())
                table->Open();
        ResetFormRegistry();
        // 70 is the list and 69 the patient file. Only 70 is created up front; 69 has to stay
        // uncreated until the list opens it, because optionsDecideWhatTheButtonsDo() checks that
        // it does not exist.
        RegisterFormFactory(70, [] { return CreateLocalisedForm(PatientList); });
        RegisterFormFactory(69, [] { return CreateLocalisedForm(PatientForm); });
        // Created before the first modal use, whose scripted steps run from the event loop.
        EnsureRegisteredForm(70);
        QVERIFY(PatientList);

        // The map is taken by value, so the three name fields can be added without touching the
        // caller's copy. Fields not given stay out of the row, which several searches rely on to
        // get patients without a zip, phone or birth date.
        const auto add = [this](const char *code, const char *last, const char *first,
                                QVariantMap more = {}) {
            more.insert(QStringLiteral("CODE"), code);
            more.insert(QStringLiteral("LASTNAME"), last);
            more.insert(QStringLiteral("FIRSTNAME"), first);
            AddRow(Patient(), more);
        };
        // Code "0" is the defaults patient. It is on file so that the tests can prove the list
        // leaves it out: six rows are added here and five are expected.
        add("0", "DEFAULTS", "PATIENT");
        // 000101 and 000103 share the birth date 1970-03-05, so a complete date search has to
        // return two rows. 000101 is also its own guarantor and that of 000102.
        add("000101", "SMITH", "JOHN",
            {{"BIRTHDATE", QDate(1970, 3, 5)}, {"PHONE_HOME", "(555)123-4567"},
             {"ADDRESS1", "12 MAIN ST"}, {"ZIP", "90210"}, {"SS", "123-45-6789"},
             {"CLIENTTYPE", "S"}, {"CLIENT", "000101"}});
        add("000102", "SMITH", "JANE",
            {{"BIRTHDATE", QDate(1972, 1, 9)}, {"PHONE_HOME", "(555)987-6543"},
             {"ADDRESS1", "12 MAPLE AVE"}, {"ZIP", "10001"}, {"CLIENTTYPE", "P"},
             {"CLIENT", "000101"}});
        // The guarantor NOSUCH is on file nowhere, which gives guarantorColumn() its case of a
        // failed lookup.
        add("000103", "SMITH", "ANNA",
            {{"BIRTHDATE", QDate(1970, 3, 5)}, {"ZIP", "30301"}, {"CLIENTTYPE", "P"},
             {"CLIENT", "NOSUCH"}});
        add("000104", "JONES", "JOHN",
            {{"ADDRESS1", "7 OAK RD"}, {"ZIP", "90211"}, {"CLIENTTYPE", "G"},
             {"CLIENT", "G1"}, {"PHONE_HOME", "(555)000-1111"}});
        // The apostrophe tests quoting in name searches. This patient has no zip, phone, birth
        // date or guarantor type, so it is among the blank rows that sort first in those orders.
        add("000105", "O'BRIEN", "JOHN", {{"SS", "999-00-1111"}});
        AddRow(*m_form->Contact, {{"CODE", "G1"}, {"TYPE", "G"}, {"LASTNAME", "DOE"},
                                  {"FIRSTNAME", "JOHN"}, {"MIDDLE", "Q"}});
        AddRow(*m_form->Employee, {{"EMPLOYEE", "ADMIN"}, {"LASTNAME", "Boss"},
                                   {"ADMIN", PaddedAdmin(QString())}});
        AddRow(*m_form->Employee, {{"EMPLOYEE", "CLERK"}, {"LASTNAME", "Clerk"},
                                   {"ADMIN", PaddedAdmin(QString())}});
        CurrentEmployee = QStringLiteral("ADMIN");
    }

    void init()
    {
        // Runs before each data row too. rightsGuardEditingAndDeleting() leaves CLERK as the
        // employee and the remembered-order test leaves KindZip in LIST7, either of which would
        // change how the next list opens.
        CurrentEmployee = QStringLiteral("ADMIN");
        SetEmployeeListSetting(QStringLiteral("LIST7"), TPatientList::KindCode);
    }

    void cleanupTestCase()
    {
        // The two forms go while the tables they show still exist; only then are the file form and
        // the practice under it released. Deleting PatientForm is harmless if no test had it
        // created, as deleting a null pointer does nothing.
        delete PatientList;
        delete PatientForm;
        ResetFormRegistry();
        CurrentEmployee.clear();
        m_form.reset();
        m_fixture.reset();
    }

    void splittingNameSearches_data()
    {
        // The result is last name first, then first name. A comma or a blank separates them, and
        // blanks around a comma add no empty items. A leading comma does leave an empty last name,
        // so ",J" keeps J in second place. Quotes hold a last name of two words together.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("comma") << "SMITH, J" << QStringList{"SMITH", "J"};
        QTest::newRow("blank") << "SMITH J" << QStringList{"SMITH", "J"};
        QTest::newRow("blanks around a comma") << " SMITH ,  J " << QStringList{"SMITH", "J"};
        QTest::newRow("first name only") << ",J" << QStringList{"", "J"};
        QTest::newRow("quoted words") << "\"VAN DYKE\" DICK" << QStringList{"VAN DYKE", "DICK"};
    }

    void splittingNameSearches()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        QCOMPARE(SplitNameSearch(text), items);
    }

    void nameSearchKeepsMatchingFirstNames_data()
    {
        // Expected names are in name order. "SMITH J" drops SMITH, ANNA because the first name has
        // to begin with J; "smith, jo" also drops JANE and shows that case does not matter.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("last and first initial")
            << "SMITH J" << QStringList{"SMITH, JANE", "SMITH, JOHN"};
        QTest::newRow("comma, lower case") << "smith, jo" << QStringList{"SMITH, JOHN"};
        QTest::newRow("last name only")
            << "SMITH" << QStringList{"SMITH, ANNA", "SMITH, JANE", "SMITH, JOHN"};
        QTest::newRow("a quote is a value") << "O'BRIEN J" << QStringList{"O'BRIEN, JOHN"};
        // The text contains quotes and an operator. Taken as a plain last name it matches no
        // patient, so the list has to be empty; read as part of a filter it would have listed
        // patients.
        QTest::newRow("quote-breaking text")
            << "X' OR CODE <> '" << QStringList{};
    }

    void nameSearchKeepsMatchingFirstNames()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);

        TMessageRecorder recorder;
        QStringList shown;
        // Starts outside the range of valid orders, so a check that did not run cannot pass. The
        // values are collected inside the lambda and compared afterwards, because a failing
        // QCOMPARE in a lambda would only leave the lambda.
        int kind = -1;
        const int result = WhileShown(
            [&] {
                shown = Column(*PatientList, 1);
                kind = PatientList->ComboBox1->currentIndex();
                PatientList->BitBtnCancelClick();
            },
            [&] { return ShowPatientList(text, 0); });
        QCOMPARE(result, 0);
        // init() remembered KindCode, so finding KindName here shows that a name as search text
        // switches the order for this call.
        QCOMPARE(kind, int(TPatientList::KindName));
        QCOMPARE(shown, names);
        QCOMPARE(recorder.Count(), 0);
    }

    void aCodeOpensOnThePatientInTheRememberedOrder()
    {
        // The remembered order is by name while the search text is a code. The list has to find
        // the patient by code and still open in name order, with the search box left empty.
        SetEmployeeListSetting(QStringLiteral("LIST7"), TPatientList::KindName);
        TPatientList list;
        list.FindText = QStringLiteral("000104");
        list.show();
        QCOMPARE(list.ComboBox1->currentIndex(), int(TPatientList::KindName));
        QVERIFY(list.MaskEdit1->text().isEmpty());
        QCOMPARE(Current(list), u"000104");
        // The opening position is kept as a record number. It is back to 0 after the pick,
        // together with an empty FindText, so the same list object can be shown again without old
        // state.
        QCOMPARE(list.StartRecordNumber, list.Table1->RecNo());
        // The default-settings patient is never listed.
        QVERIFY(!Column(list, 0).contains(u"0"));
        QCOMPARE(Column(list, 0).size(), 5);
        QCOMPARE(list.LabelFind->text(), u"&Find Name:");

        // Picking leaves the shared table on the patient, by code.
        QTest::keyClick(list.DBGrid1, Qt::Key_Return);
        // 13 is the result of a pick. The caller reads the chosen patient from the shared table,
        // so both its index and its position matter here, although the list was in name order on a
        // cursor of its own.
        QCOMPARE(list.ResultCode, 13);
        QCOMPARE(Patient().IndexName(), u"CODE");
        QCOMPARE(Patient().FieldByName(QStringLiteral("CODE")).AsString(), u"000104");
        QVERIFY(list.FindText.isEmpty());
        QCOMPARE(list.StartRecordNumber, 0);

        // A list opened with a search text does not change the remembered order.
        list.FindText = QStringLiteral("000101");
        list.show();
        list.ComboBox1->setCurrentIndex(TPatientList::KindZip);
        // setCurrentIndex() does not emit activated() as a user's choice does, so the test calls
        // the change handler itself.
        list.ComboBox1Change();
        list.BitBtnCancelClick();
        QCOMPARE(GetEmployeeListSetting(QStringLiteral("LIST7")), int(TPatientList::KindName));
        // One opened without does.
        list.show();
        // The same steps without a search text. The new order is remembered even though the list
        // is left with Cancel, and the next show() opens in it.
        list.ComboBox1->setCurrentIndex(TPatientList::KindZip);
        list.ComboBox1Change();
        list.BitBtnCancelClick();
        QCOMPARE(GetEmployeeListSetting(QStringLiteral("LIST7")), int(TPatientList::KindZip));
        list.show();
        QCOMPARE(list.ComboBox1->currentIndex(), int(TPatientList::KindZip));
        // Column 8 is the zip. The blank one of 000105 sorts first, then the others ascending as
        // text.
        QCOMPARE(Column(list, 8), (QStringList{"", "10001", "30301", "90210", "90211"}));
        list.BitBtnCancelClick();
    }

    void searchKinds_data()
    {
        // Two kinds of result are covered. A "nearest" search keeps all five rows and moves the
        // cursor to the first value not below the text; a range search leaves only the matching
        // rows.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("codes");   // the rows shown, in order
        QTest::addColumn<QString>("current");

        const QStringList all;
        QTest::newRow("code, nearest")
            << int(TPatientList::KindCode) << "000103"
            << QStringList{"000101", "000102", "000103", "000104", "000105"} << "000103";
        // "9021" sorts before "90210", so the first zip at or after it belongs to 000101; 90211 of
        // 000104 comes next. In the same way "5" in social security order passes 123-45-6789 and
        // stops at 999-00-1111.
        QTest::newRow("zip, nearest")
            << int(TPatientList::KindZip) << "9021"
            << QStringList{"000105", "000102", "000103", "000101", "000104"} << "000101";
        QTest::newRow("social security, nearest")
            << int(TPatientList::KindSS) << "5"
            << QStringList{"000103", "000104", "000102", "000101", "000105"} << "000105";
        QTest::newRow("birth date")
            << int(TPatientList::KindBirthDate) << "03051970"
            << QStringList{"000101", "000103"} << "000101";
        // Four digits are no full date, so no range is set. The order by birth date still leaves
        // out 000104 and 000105, which have none, unlike the zip and phone orders, which list
        // blank values first.
        QTest::newRow("birth date, incomplete")
            << int(TPatientList::KindBirthDate) << "0305"
            << QStringList{"000101", "000103", "000102"} << "000101";
        // Only digits are typed; the edit's mask supplies the punctuation of (555)987-6543. In the
        // next case the number is incomplete, so all rows stay and the cursor remains on the
        // first.
        QTest::newRow("home phone")
            << int(TPatientList::KindPhone) << "5559876543" << QStringList{"000102"}
            << "000102";
        QTest::newRow("home phone, incomplete lists all in phone order")
            << int(TPatientList::KindPhone) << "55512"
            << QStringList{"000103", "000105", "000104", "000101", "000102"} << "000103";
        // The text is matched as a prefix regardless of case: "12 ma" takes 12 MAIN ST and 12
        // MAPLE AVE but not 7 OAK RD.
        QTest::newRow("address")
            << int(TPatientList::KindAddress) << "12 ma" << QStringList{"000101", "000102"}
            << "000101";
    }

    void searchKinds()
    {
        QFETCH(int, kind);
        QFETCH(QString, typed);
        QFETCH(QStringList, codes);
        QFETCH(QString, current);

        TMessageRecorder recorder;
        TPatientList list;
        list.show();
        // The new order and its range are counted once at most, not once for each (an
        // order that fits in the grid's first window is not counted at all).
        TSqlDriver &driver = PracticeData().Patient->Database()->Driver();
        QStringList counts;
        // Only the change of order is traced. The trace is removed before the typing, so the
        // searches do not add to the count, and before counts, which the lambda holds by
        // reference, goes out of scope.
        driver.SetStatementTrace([&](const QString &sql, const TSqlParams &) {
            if (sql.contains(QStringLiteral("count(")))
                counts << sql;
        });
        list.ComboBox1->setCurrentIndex(kind);
        list.ComboBox1Change();
        driver.SetStatementTrace({});
        QVERIFY2(counts.size() <= 1, qPrintable(counts.join(u'\n')));
        QTest::keyClicks(list.MaskEdit1, typed);
        QStringList shown = Column(list, 0);
        // Rows without a value sort first in any order of their own; compare as sets there.
        QCOMPARE(shown.size(), codes.size());
        if (kind == TPatientList::KindZip || kind == TPatientList::KindSS
            || kind == TPatientList::KindPhone) {
            QCOMPARE(QSet<QString>(shown.begin(), shown.end()),
                     QSet<QString>(codes.begin(), codes.end()));
            // Patients with blank values tie, so their mutual order is open and only the last two
            // rows are fixed. For the zip order these are 000101 with 90210 and 000104 with 90211.
            QCOMPARE(shown.mid(shown.size() - 2), codes.mid(codes.size() - 2));
        } else {
            QCOMPARE(shown, codes);
        }
        QCOMPARE(Current(list), current);
        QCOMPARE(recorder.Count(), 0);
        list.BitBtnCancelClick();
    }

    void datesRoundTrip_data()
    {
        QTest::addColumn<QString>("systemFormat");
        QTest::addColumn<QString>("typed"); // the digits of 1990-03-15 in the edit's order
        QTest::addColumn<QString>("shown");

        // The rows use the locale's own short format as input, but the expected text has a
        // two-digit day and month and a four-digit year in each case. Only the order and the
        // separator follow the locale.
        const auto system = [](const char *locale) {
            return QLocale(QLatin1String(locale)).dateFormat(QLocale::ShortFormat);
        };
        QTest::newRow("C") << system("C") << "03151990" << "03/15/1990";
        QTest::newRow("en_US") << system("en_US") << "03151990" << "03/15/1990";
        QTest::newRow("en_GB") << system("en_GB") << "15031990" << "15/03/1990";
        QTest::newRow("de_DE") << system("de_DE") << "15031990" << "15.03.1990";
        QTest::newRow("ISO") << QStringLiteral("yyyy-MM-dd") << "19900315" << "1990-03-15";
    }

    // A birth date typed into the patient file is stored, shown by the list and found by the
    // list's birth-date search in the one order the run derived from the system's format.
    void datesRoundTrip()
    {
        QFETCH(QString, systemFormat);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        ApplyDateMasks(DeriveDateMasks(systemFormat));
        // The masks are global, so they are put back even when a comparison fails and returns
        // early. Guards run in reverse order: the form goes first, then the added patient, then
        // the masks.
        const auto restore = qScopeGuard([] { ApplyDateMasks(DeriveDateMasks(QString())); });

        // A patient of its own, gone again afterwards: the other tests count the rows.
        AddRow(Patient(), {{"CODE", "000199"}, {"LASTNAME", "ZED"}, {"FIRSTNAME", "ZOE"},
                           {"SEX", "F"}, {"CLIENTTYPE", "S"}, {"CLIENT", "000199"}});
        const auto remove = qScopeGuard([this] {
            // Deletes through a separate cursor and then refreshes the shared table, which would
            // otherwise still hold the removed row. Nothing is deleted if the code is not found.
            TTable cursor;
            CloneTableSettings(cursor, Patient());
            cursor.Open();
            if (cursor.Locate(QStringLiteral("CODE"), {QStringLiteral("000199")}))
                cursor.Delete();
            Patient().Refresh();
        });

        TMessageRecorder recorder;
        TPatientForm *form = nullptr;
        CreateLocalisedForm(form);
        // Follows the form's lifetime: if the form is destroyed before the test ends, the pointer
        // turns null and the guard deletes nothing.
        const QPointer<TPatientForm> guard(form);
        const auto release = qScopeGuard([&guard] { delete guard.data(); });
        form->GotoCode = QStringLiteral("000199");
        form->FormSetup();
        form->show();
        TMaskEdit *birth = form->DBEditBirthDate;
        birth->setFocus();
        // Typing fills the mask from the cursor position, so it has to start at the first digit
        // place.
        birth->setCursorPosition(0);
        QTest::keyClicks(birth, typed);
        QTest::keyClick(birth, Qt::Key_Return);
        QCOMPARE(DateEditText(birth), shown);
        form->BitBtnOK->click();
        QStringList messages;
        for (const TRecordedMessage &message : recorder.Messages())
            messages << message.text;
        // Compares the texts and not just their number, so a failure prints which message stopped
        // the save.
        QCOMPARE(messages, QStringList());

        TTable stored;
        CloneTableSettings(stored, Patient());
        stored.Open();
        QVERIFY(stored.Locate(QStringLiteral("CODE"), {QStringLiteral("000199")}));
        // Read back through a fresh cursor as a real date. 15 cannot be a month, so a mix-up of
        // day and month cannot pass unnoticed.
        QCOMPARE(stored.FieldByName(QStringLiteral("BIRTHDATE")).AsDate(), QDate(1990, 3, 15));

        TPatientList list;
        list.show();
        const int row = Column(list, 0).indexOf(QStringLiteral("000199"));
        QVERIFY(row >= 0);
        QCOMPARE(Column(list, 2).at(row), shown);
        list.ComboBox1->setCurrentIndex(TPatientList::KindBirthDate);
        list.ComboBox1Change();
        list.MaskEdit1->setCursorPosition(0);
        QTest::keyClicks(list.MaskEdit1, typed);
        // No fixture patient was born on 1990-03-15, so the search has to leave this one row only.
        QCOMPARE(Column(list, 0), QStringList{QStringLiteral("000199")});
        list.BitBtnCancelClick();
        QCOMPARE(recorder.Count(), 0);
    }

    void guarantorColumn()
    {
        TPatientList list;
        list.show();
        QCOMPARE(Column(list, 0), (QStringList{"000101", "000102", "000103", "000104", "000105"}));
        // One case for each source of the name: own guarantor, another patient, a patient code not
        // on file, a contact with middle initial, and no guarantor type at all. A failed lookup
        // leaves the cell blank and raises no error.
        QCOMPARE(Column(list, 3), (QStringList{"(Self)", "SMITH, JOHN", "", "DOE, JOHN Q", ""}));
        list.BitBtnCancelClick();
    }

    void optionsDecideWhatTheButtonsDo()
    {
        TMessageRecorder recorder;
        // 4: New and Edit come back to the caller; the list opens no patient file.
        int result = WhileShown([] { PatientList->BitBtnNewClick(); },
                                [] { return ShowPatientList(QStringLiteral("000102"), 4); });
        QCOMPARE(result, 113);
        result = WhileShown([] { PatientList->BitBtnEditClick(); },
                            [] { return ShowPatientList(QStringLiteral("000102"), 4); });
        QCOMPARE(result, 114);
        QCOMPARE(Patient().FieldByName(QStringLiteral("CODE")).AsString(), u"000102");
        // Holds only while no earlier test has had the list open the patient file. Qt Test runs
        // slots in the order they are declared, so this test has to stay before
        // okWithOption1OpensThePatientFile().
        QVERIFY(!RegisteredForm(69));

        // 8 hides the editing buttons, and OK picks even with 1.
        bool hidden = false;
        result = WhileShown(
            [&] {
                // isHidden() tells whether the button itself was hidden, independent of its
                // window. The 9 passed below is 8 + 1: the buttons are hidden, and OK returns 13
                // where 1 alone would open the patient file.
                hidden = PatientList->BitBtnNew->isHidden() && PatientList->BitBtnEdit->isHidden()
                         && PatientList->BitBtnDelete->isHidden();
                PatientList->BitBtnOKClick();
            },
            [] { return ShowPatientList(QStringLiteral("000103"), 9); });
        QVERIFY(hidden);
        QCOMPARE(result, 13);
        QCOMPARE(Patient().FieldByName(QStringLiteral("CODE")).AsString(), u"000103");

        // The buttons come back for the next caller, and an earlier caller's return target
        // does not reach it.
        QLineEdit *callerEdit = nullptr;
        PatientList->CallBack.SetTarget({}, QString(), ControlRef(callerEdit));
        WhileShown([] { PatientList->BitBtnCancelClick(); },
                   [] { return ShowPatientList(QString(), 0); });
        QVERIFY(!PatientList->CallBack.HasControl());
        result = WhileShown(
            [&] {
                // hidden is still true from the call with 9, so the check below passes only if
                // this lambda ran and found the button back.
                hidden = PatientList->BitBtnNew->isHidden();
                PatientList->BitBtnCancelClick();
            },
            [] { return ShowPatientList(QString(), 0); });
        QVERIFY(!hidden);
        QCOMPARE(result, 0);

        // OK on an empty list picks nothing.
        result = WhileShown([] { PatientList->BitBtnOKClick(); },
                            [] { return ShowPatientList(QStringLiteral("NOBODY"), 0); });
        QCOMPARE(result, 0);
    }

    void okWithOption1OpensThePatientFile()
    {
        TMessageRecorder recorder;
        const int result = WhileShown([] { PatientList->BitBtnOKClick(); },
                                      [] { return ShowPatientList(QStringLiteral("000104"), 1); });
        // With option 1 the list returns 0, as for Cancel, since the patient went to the patient
        // file and not to the caller. The file stays open after the modal call has ended.
        QCOMPARE(result, 0);
        QVERIFY(PatientForm);
        QVERIFY(PatientForm->isVisible());
        QCOMPARE(PatientForm->TablePatient->FieldByName(QStringLiteral("CODE")).AsString(),
                 u"000104");
        PatientForm->close();
    }

    void rightsGuardEditingAndDeleting()
    {
        TMessageRecorder recorder;
        SetSecurity(true);
        CurrentEmployee = QStringLiteral("CLERK");
        TPatientList list;
        list.FindText = QStringLiteral("000105");
        list.show();
        // New and Edit are disabled in advance, while Delete answers with a message when it is
        // used. The handler is called directly and must produce exactly the one refusal.
        QVERIFY(!list.BitBtnNew->isEnabled());
        QVERIFY(!list.BitBtnEdit->isEnabled());
        list.BitBtnDeleteClick();
        QCOMPARE(recorder.Count(), 1);
        QCOMPARE(recorder.Last().text, ClearanceRefusal);
        list.BitBtnCancelClick();
        // init() does not touch the security switch, so it is turned off here for the tests that
        // follow.
        SetSecurity(false);
    }

    void deletingAsksFirst()
    {
        TMessageRecorder recorder;
        AddRow(Patient(), {{"CODE", "000199"}, {"LASTNAME", "ZED"}, {"FIRSTNAME", "GONE"}});
        TPatientList list;
        list.FindText = QStringLiteral("000199");
        list.show();
        QCOMPARE(Current(list), u"000199");
        // The recorder supplies the answer to the question that comes next, so it has to be set
        // before the handler is called. No keeps the row, Yes removes it.
        recorder.Answer(mrNo);
        list.BitBtnDeleteClick();
        QVERIFY(Column(list, 0).contains(u"000199"));
        recorder.Answer(mrYes);
        list.BitBtnDeleteClick();
        QCOMPARE(recorder.Messages().first().text, u"Delete record?");
        QVERIFY(!Column(list, 0).contains(u"000199"));
        list.BitBtnCancelClick();
        TTable check;
        CloneTableSettings(check, Patient());
        // Looks the code up by key on a new cursor, so the result shows the table itself and not
        // the list's view of it.
        check.SetIndexName(QStringLiteral("CODE"));
        check.Open();
        QVERIFY(!check.FindKey({QStringLiteral("000199")}));
    }
};

// The moc output is included because the Q_OBJECT class is defined in this .cpp and has no header
// of its own.
QTEST_MAIN(TstPatientList)
#include "tst_patientlist.moc"
