/*
 * Drives the start-up sign-on window and the repeated sign-on by typing into their named fields
 * and clicking their buttons, then checks the program-wide values, the recorded messages and the
 * calls to the end callback. A test builds its fixture and adds the staff, starts a message
 * recorder and only then opens the window, so the window is torn down before the things it works
 * with. Neither window runs a modal loop here, which lets a test look at the state between two
 * clicks. Employee, location and look live in globals that outlast a test and must be reset
 * between tests.
 */
#include "signonfixture.h"

#include "framework/contactlist.h"
#include "framework/dialogseam.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "shell/employeelogonform.h"
#include "shell/logonform.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

namespace {

const QString InvalidCode = QStringLiteral("Invalid employee code entered.");
const QString InvalidPassword = QStringLiteral("Invalid password entered.");

// The search goes by object name and type through all descendants of the window. A missing field
// aborts the whole run through qFatal, so callers may use the result without a null check.
TMaskEdit *Edit(QWidget *window, const char *name)
{
    auto *edit = window->findChild<TMaskEdit *>(QLatin1String(name));
    if (!edit)
        qFatal("no edit %s", name);
    return edit;
}

// Clearing first makes the text replace what an earlier try left in the field. The rest arrives as
// single key events, so the field's own key handling takes part; an empty text just leaves the
// field empty.
void Type(QWidget *window, const char *name, const QString &text)
{
    TMaskEdit *edit = Edit(window, name);
    edit->clear();
    QTest::keyClicks(edit, text);
}

void Click(QWidget *window, const char *name)
{
    auto *button = window->findChild<QPushButton *>(QLatin1String(name));
    if (!button)
        qFatal("no button %s", name);
    // click() emits the signal directly, with no mouse event, so the window need not be active; a
    // disabled button would ignore it.
    button->click();
}

// The practice of these tests: ANN with password ABC, a default provider and a look of
// her own; BOB without a password; ZED inactive.
void AddStaff(TSignOnFixture &fixture)
{
    QString admin = AdminWith({7});
    // The replacement is exactly as long as the stretch it overwrites (1 blank, 7 letters, 2
    // blanks make 10), so whatever follows in the admin text keeps its position. The blanks and
    // the lower case are deliberate: signOnState expects DRSMITH.
    admin.replace(113, 10, QStringLiteral(" drsmith  "));
    fixture.AddEmployee({.Code = "ANN", .Admin = admin, .Password = "ABC", .Location = "MAIN",
                         .IconSet = 2, .GridColor = 0x00C0FFEE, .NoGridLines = true});
    // Only the code is given, so BOB shows the defaults: no password, no provider, icon set 0 and
    // grid lines on.
    fixture.AddEmployee({.Code = "BOB"});
    fixture.AddEmployee({.Code = "ZED", .Inactive = true});
}

// The start-up sign-on window, shown without a modal loop; the program's end is counted.
class TStartupWindow
{
public:
    TStartupWindow()
    {
        CreateLocalisedForm(EmployeeLogonForm);
        // The callback holds this object's address, so the object must stay where it was built and
        // must not be copied while the form lives.
        EmployeeLogonForm->OnEndProgram = [this] { ++Ended; };
        EmployeeLogonForm->show();
    }
    ~TStartupWindow()
    {
        delete EmployeeLogonForm;
        // The form is reached through a global pointer; clearing it keeps the next test from
        // meeting a deleted form.
        EmployeeLogonForm = nullptr;
    }
    TEmployeeLogonForm *operator->() const { return EmployeeLogonForm; }
    // Lets the object itself be handed to Edit, Type and Click. The arrow reaches the form, the
    // dot the counter.
    operator QWidget *() const { return EmployeeLogonForm; }

    int Ended = 0;
};

} // namespace

class TstSignOn : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void signOn_data();
    void signOn();
    void signOnState_data();
    void signOnState();
    void cancelEndsTheProgram();
    void unknownCodeOpensTheEmployeeList();
    void typeAheadOffersTheEmployee();
    void locationListOffersLocationsOnly();
    void reSignOnAlwaysAsks();
    void reSignOnReleasesItselfOrEnds();
};

// Qt Test calls this slot by name before each test function and each data row, so a row that
// signed ANN on leaves nothing for the next one.
void TstSignOn::init()
{
    ResetProgramValues();
    ResetFormValues();
}

void TstSignOn::signOn_data()
{
    QTest::addColumn<bool>("security");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("passwords"); // typed in turn, each followed by OK
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("ended");
    // Empty means that nobody is signed on afterwards.
    QTest::addColumn<QString>("signedOn");

    QTest::newRow("unknown code")
        << true << "NOPE" << QStringList{"ABC"} << QStringList{InvalidCode} << false << "";
    // The row for ZED exists, yet the answer must be the same as for an unknown code.
    QTest::newRow("inactive employee")
        << true << "ZED" << QStringList{""} << QStringList{InvalidCode} << false << "";
    QTest::newRow("password typed abc") << true << "ANN" << QStringList{"abc"} << QStringList()
                                        << false << "ANN";
    QTest::newRow("password typed ABC") << true << "ANN" << QStringList{"ABC"} << QStringList()
                                        << false << "ANN";
    QTest::newRow("code typed in lower case")
        << true << "ann" << QStringList{"abc"} << QStringList() << false << "ANN";
    // The three tries cover a wrong last letter, a mere beginning of the password and no password
    // at all. Each one brings its message, the third one too, and then the program ends.
    QTest::newRow("three wrong passwords end the program")
        << true << "ANN" << QStringList{"ABD", "AB", ""}
        << QStringList{InvalidPassword, InvalidPassword, InvalidPassword} << true << "";
    QTest::newRow("right at the third try")
        << true << "ANN" << QStringList{"X1", "X2", "ABC"}
        << QStringList{InvalidPassword, InvalidPassword} << false << "ANN";
    QTest::newRow("nothing stored: empty password")
        << true << "BOB" << QStringList{""} << QStringList() << false << "BOB";
    QTest::newRow("nothing stored: any password is wrong")
        << true << "BOB" << QStringList{"ABC"} << QStringList{InvalidPassword} << false << "";
    // The list still needs one entry although nothing is typed, because OK is clicked once for
    // each entry.
    QTest::newRow("security off: no password asked")
        << false << "ANN" << QStringList{""} << QStringList() << false << "ANN";
}

void TstSignOn::signOn()
{
    QFETCH(bool, security);
    QFETCH(QString, code);
    QFETCH(QStringList, passwords);
    QFETCH(QStringList, messages);
    QFETCH(bool, ended);
    QFETCH(QString, signedOn);

    TSignOnFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture.Practice());
    AddStaff(fixture);
    fixture.SetPracticeSecurity(security);
    // The employee list picks nothing.
    SetEmployeePicker([](QWidget *, bool, QString &) { return false; });

    TMessageRecorder recorder;
    TStartupWindow window;
    // The practice setting is made before the window is created, and the password field must
    // follow it from the start.
    QCOMPARE(Edit(window, "MaskEditPassword")->isVisible(), security);
    Type(window, "MaskEditCode", code);
    for (const QString &password : passwords) {
        if (security)
            Type(window, "MaskEditPassword", password);
        Click(window, "BitBtnOK");
    }

    QCOMPARE(MessageTexts(recorder), messages);
    for (const TRecordedMessage &message : recorder.Messages())
        QCOMPARE(message.type, mtError);
    // The exact count also catches a callback that runs twice.
    QCOMPARE(window.Ended, ended ? 1 : 0);
    QCOMPARE(CurrentEmployee, signedOn);
    // The window stays open only while another try is possible: NOPE leaves it open, while a
    // sign-on or the third wrong password closes it.
    QCOMPARE(window->isVisible(), !ended && signedOn.isEmpty());
    QCOMPARE(window->ModalResult, signedOn.isEmpty() ? 0 : TSignOnForm::ResultSignedOn);
    if (!window->isVisible()) {
        // Outside the sign-on, inactive employees show again.
        QVERIFY(!fixture.Form().HideInactiveEmployees);
        // ZED serves as a probe for the filter: the row can be found only when inactive employees
        // are no longer hidden.
        QVERIFY(fixture.PositionOn("ZED"));
    } else {
        QVERIFY(fixture.Form().HideInactiveEmployees);
    }
    // A wrong password empties the field for the next try.
    if (messages.endsWith(InvalidPassword))
        QCOMPARE(Edit(window, "MaskEditPassword")->text(), QString());
}

void TstSignOn::signOnState_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("provider");
    QTest::addColumn<int>("iconSet");
    QTest::addColumn<bool>("altColorOn");
    QTest::addColumn<bool>("gridLines");

    // The provider comes from the padded lower-case text in the admin field, trimmed and
    // upper-cased. NoGridLines is stored the other way round, so true there becomes false here.
    QTest::newRow("ANN") << "ANN" << "ABC" << "DRSMITH" << 2 << true << false;
    QTest::newRow("BOB") << "BOB" << "" << "" << 0 << false << true;
}

void TstSignOn::signOnState()
{
    QFETCH(QString, code);
    QFETCH(QString, password);
    QFETCH(QString, provider);
    QFETCH(int, iconSet);
    QFETCH(bool, altColorOn);
    QFETCH(bool, gridLines);

    TSignOnFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture.Practice());
    AddStaff(fixture);
    fixture.SetPracticeSecurity(true);
    TMessageRecorder recorder;
    TStartupWindow window;
    Type(window, "MaskEditCode", code);
    // ANN has MAIN as her own location, so the later check for FRONT shows that a typed location
    // wins and is upper-cased.
    Type(window, "MaskEditLocation", "front");
    Type(window, "MaskEditPassword", password);
    // Counted just before OK, so that only a caption change caused by the sign-on itself is
    // measured.
    const int captions = fixture.Host().Captions;
    Click(window, "BitBtnOK");

    QCOMPARE(MessageTexts(recorder), QStringList());
    QCOMPARE(CurrentEmployee, code);
    QCOMPARE(CurrentLocation, QStringLiteral("FRONT"));
    QCOMPARE(DefaultProvider, provider);
    QCOMPARE(IconSet, iconSet);
    QCOMPARE(GridAltColorOn, altColorOn);
    QCOMPARE(GridAltColor, altColorOn ? 0x00C0FFEE : 0);
    QCOMPARE(GridLines, gridLines);
    QCOMPARE(fixture.Host().Captions, captions + 1);
    // Nothing of the password stays in the window.
    QCOMPARE(Edit(window, "MaskEditPassword")->text(), QString());
    // The signed-on employee's rights apply from now on.
    QCOMPARE(HasClearance(6), code == u"ANN");
}

void TstSignOn::cancelEndsTheProgram()
{
    TSignOnFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture.Practice());
    AddStaff(fixture);
    TMessageRecorder recorder;
    TStartupWindow window;
    QCOMPARE(CurrentEmployee, QString());
    Type(window, "MaskEditCode", "ANN");
    // Escape is not Cancel.
    QTest::keyClick(Edit(window, "MaskEditCode"), Qt::Key_Escape);
    QVERIFY(window->isVisible());
    QCOMPARE(window.Ended, 0);
    Click(window, "BitBtnCancel");
    QCOMPARE(window.Ended, 1);
    QVERIFY(!window->isVisible());
    QCOMPARE(CurrentEmployee, QString());
    QCOMPARE(MessageTexts(recorder), QStringList());
}

void TstSignOn::unknownCodeOpensTheEmployeeList()
{
    TSignOnFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture.Practice());
    AddStaff(fixture);
    TMessageRecorder recorder;
    TStartupWindow window;

    // Without a list installed nothing is picked and nothing else is said.
    Type(window, "MaskEditCode", "NOPE");
    // This step needs the picker to be unset, so one installed by an earlier test must not survive
    // until here.
    Click(window, "BitBtnOK");
    QCOMPARE(MessageTexts(recorder), QStringList{InvalidCode});

    // A pick fills the code and the employee's location; inactive employees stay hidden.
    QList<bool> keptFilter;
    QList<bool> inactiveShown;
    // The picker hands its choice back through the code reference and reports success by its
    // result. It looks for ZED first and positions on ANN last, so the table stands on the chosen
    // employee when the window reads the location.
    SetEmployeePicker([&](QWidget *, bool keepFilter, QString &code) {
        keptFilter << keepFilter;
        inactiveShown << fixture.PositionOn("ZED");
        code = QStringLiteral("ANN");
        return fixture.PositionOn(code);
    });
    // The code field still holds NOPE; clearing the recorder lets the second OK be judged by its
    // own message alone.
    recorder.Clear();
    Click(window, "BitBtnOK");
    QCOMPARE(MessageTexts(recorder), QStringList{InvalidCode});
    QCOMPARE(keptFilter, QList<bool>{true});
    QCOMPARE(inactiveShown, QList<bool>{false});
    QCOMPARE(Edit(window, "MaskEditCode")->text(), QStringLiteral("ANN"));
    QCOMPARE(Edit(window, "MaskEditLocation")->text(), QStringLiteral("MAIN"));
    // F5 in the code field opens the list too.
    QTest::keyClick(Edit(window, "MaskEditCode"), Qt::Key_F5);
    QCOMPARE(keptFilter.size(), 2);
}

void TstSignOn::typeAheadOffersTheEmployee()
{
    TSignOnFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture.Practice());
    AddStaff(fixture);
    TMessageRecorder recorder;
    TStartupWindow window;
    window->activateWindow();
    // Focus moves only take effect in an active window, and this test depends on the code field
    // gaining and losing the focus.
    QVERIFY(QTest::qWaitForWindowActive(window));
    Edit(window, "MaskEditCode")->setFocus();
    QTest::keyClicks(Edit(window, "MaskEditCode"), "an");
    QVERIFY(window->AutoFill.PanelAutoFill->isVisible());
    QVERIFY(window->AutoFill.LabelAutoFill->text().startsWith(QStringLiteral("ANN")));
    // Leaving the field takes the code offered.
    Edit(window, "MaskEditLocation")->setFocus();
    QVERIFY(!window->AutoFill.PanelAutoFill->isVisible());
    QCOMPARE(Edit(window, "MaskEditCode")->text(), QStringLiteral("ANN"));
    QCOMPARE(MessageTexts(recorder), QStringList());
}

void TstSignOn::locationListOffersLocationsOnly()
{
    TSignOnFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture.Practice());
    AddStaff(fixture);
    // Both codes begin with EAST, but only the first row has type L, the kind the list is meant to
    // offer.
    AddRow(*fixture.Form().Contact, {{"CODE", "EAST"}, {"COMPANY", "East office"}, {"TYPE", "L"}});
    AddRow(*fixture.Form().Contact, {{"CODE", "EASTON"}, {"COMPANY", "Easton Ins"}, {"TYPE", "I"}});
    TMessageRecorder recorder;
    TStartupWindow window;
    QString view;
    // Starts as true so that the check below fails if the list handler never ran.
    bool viewShown = true;
    TDialogRecorder lists;
    lists.AnswerEach<TContactList>([&](TContactList &list) {
        // A child of a hidden window always reports itself as not visible. Showing the list first
        // makes the next line tell whether the view box itself is hidden.
        list.show();
        viewShown = list.ComboBoxView->isVisible();
        view = list.ComboBoxView->currentText();
        QTest::keyClicks(list.EditSearch, QStringLiteral("EAST"));
        QTest::mouseClick(list.BitBtnOK, Qt::LeftButton);
    });
    // Searched as QAbstractButton, because Click finds QPushButton objects only.
    window->findChild<QAbstractButton *>(QStringLiteral("SpeedButtonLocations"))->click();
    QCOMPARE(lists.Count(), 1);
    QVERIFY(!viewShown);
    QCOMPARE(view, QStringLiteral("Locations Only"));
    QCOMPARE(Edit(window, "MaskEditLocation")->text(), QStringLiteral("EAST"));
    QCOMPARE(MessageTexts(recorder), QStringList());
}

// Practice security is off and ANN is already signed on, yet the repeated sign-on must show the
// password field and refuse an empty password.
void TstSignOn::reSignOnAlwaysAsks()
{
    TSignOnFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture.Practice());
    AddStaff(fixture);
    fixture.SetPracticeSecurity(false);
    CurrentEmployee = QStringLiteral("ANN");
    TMessageRecorder recorder;
    TLogonForm *form = nullptr;
    CreateLocalisedForm(form);
    // The form deletes itself after a sign-on; the QPointer turns null then, which the last check
    // relies on.
    QPointer<TLogonForm> window(form);
    int ended = 0;
    window->OnEndProgram = [&] { ++ended; };
    window->show();

    QVERIFY(Edit(window, "MaskEditPassword")->isVisible());
    Type(window, "MaskEditCode", "ANN");
    Click(window, "BitBtnOK");
    QCOMPARE(MessageTexts(recorder), QStringList{InvalidPassword});
    // Leaving the code fills an empty location from the employee.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    Edit(window, "MaskEditCode")->setFocus();
    QCOMPARE(Edit(window, "MaskEditLocation")->text(), QString());
    Edit(window, "MaskEditPassword")->setFocus();
    QCOMPARE(Edit(window, "MaskEditLocation")->text(), QStringLiteral("MAIN"));
    // The same employee again: no new caption.
    const int captions = fixture.Host().Captions;
    Type(window, "MaskEditPassword", "abc");
    Click(window, "BitBtnOK");
    QCOMPARE(MessageTexts(recorder), QStringList{InvalidPassword});
    QCOMPARE(fixture.Host().Captions, captions);
    QCOMPARE(CurrentLocation, QStringLiteral("MAIN"));
    QCOMPARE(DefaultProvider, QStringLiteral("DRSMITH"));
    QCOMPARE(ended, 0);
    // The deletion is deferred, so the event loop has to run once before the form is gone.
    QTest::qWait(1);
    QVERIFY(window.isNull());
}

void TstSignOn::reSignOnReleasesItselfOrEnds()
{
    TSignOnFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture.Practice());
    AddStaff(fixture);
    TMessageRecorder recorder;
    TLogonForm *form = nullptr;
    CreateLocalisedForm(form);
    QPointer<TLogonForm> window(form);
    int ended = 0;
    window->OnEndProgram = [&] { ++ended; };
    window->show();
    Type(window, "MaskEditCode", "BOB");
    Click(window, "BitBtnOK");
    // Still readable here, because the form is released only when events are processed below.
    QVERIFY(window->SignedOn);
    QCOMPARE(CurrentEmployee, QStringLiteral("BOB"));
    QCOMPARE(ended, 0);
    QTest::qWait(1);
    QVERIFY(window.isNull());

    CreateLocalisedForm(form);
    window = form;
    window->OnEndProgram = [&] { ++ended; };
    window->show();
    Type(window, "MaskEditCode", "ANN");
    // Each letter alone is wrong against ABC, so the third click ends the program while BOB,
    // signed on by the first form, stays the current employee.
    for (const char *password : {"A", "B", "C"}) {
        Type(window, "MaskEditPassword", QLatin1String(password));
        Click(window, "BitBtnOK");
    }
    QCOMPARE(MessageTexts(recorder), QStringList(3, InvalidPassword));
    QCOMPARE(ended, 1);
    QVERIFY(!window->SignedOn);
    QCOMPARE(CurrentEmployee, QStringLiteral("BOB"));
    // After a failed sign-on the form is still there, so the test has to delete it itself.
    delete window.data();
}

// Widgets need a full QApplication, which this macro creates.
QTEST_MAIN(TstSignOn)
#include "tst_signon.moc"
