/*
 * Tests the employee security window: its feature tree, and how it loads, saves and refuses an
 * employee's record. A typical test opens a practice through the fixture, adds employees, loads
 * one into the window, changes ticks or fields, clicks a button and reads back what was stored.
 * Features count from 0 along the tree while AdminWith takes positions from 1, so feature 44 is
 * stored as 45. The window keeps the shown employee's row in edit, so a test that loads one
 * finishes by saving or cancelling.
 */
#include "signonfixture.h"

#include "data/engine/errors.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "shell/securityform.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

const QString NoEmployee = QStringLiteral("You must first select an employee.");

// The security window as start-up creates it, freed again at the end of a test.
class TWindow
{
public:
    // The call fills the global SecurityForm, through which the other members reach the window, so
    // one TWindow exists at a time.
    TWindow() { CreateLocalisedForm(SecurityForm); }
    ~TWindow()
    {
        // Tests declare the window after the fixture, so it is destroyed first, also when a failed
        // check returns early, and the form is gone before the practice is.
        delete SecurityForm;
        SecurityForm = nullptr;
    }
    TSecurityForm *operator->() const { return SecurityForm; }
    TSecurityForm &operator*() const { return *SecurityForm; }

    template <class T>
    T *Control(const char *name) const
    {
        // Both the object name and the class must match, at any depth. A miss ends the whole test
        // program in qFatal, so callers need no null check.
        auto *control = SecurityForm->findChild<T *>(QLatin1String(name));
        if (!control)
            qFatal("no control %s", name);
        return control;
    }
    TMaskEdit *Edit(const char *name) const { return Control<TMaskEdit>(name); }
    void Click(const char *name) const { Control<QPushButton>(name)->click(); }

    // The feature's entry, found through the tree the user sees.
    QTreeWidgetItem *Entry(int feature) const
    {
        // An item without a number would read as 0 and pass for feature 0;
        // treeHasTheFeaturesInOrder checks the numbering this lookup relies on.
        auto *tree = Control<QTreeWidget>("JvgCheckTreeView1");
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            if ((*it)->data(0, Qt::UserRole).toInt() == feature)
                return *it;
        }
        qFatal("no entry %d", feature);
    }
    void Tick(int feature, bool on) const
    {
        // The change spreads: a group passes its state to its members, and a member can leave the
        // groups above it half-ticked.
        Entry(feature)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    }

    // The security command of the main menu: the employee is picked there already.
    void Load(TSignOnFixture &fixture, const QString &code) const
    {
        QVERIFY(fixture.PositionOn(code));
        // The handler is called with a plain object as its sender, as for the menu command,
        // whereas a click on BitBtnSelect sends the button. It then shows the row that PositionOn
        // has just found, so that call has to come first.
        QObject menuItem;
        SecurityForm->BitBtnSelectClick(&menuItem);
    }
};

} // namespace

class TstSecurityForm : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void treeHasTheFeaturesInOrder();
    void groupCountsOnlyFullyTicked_data();
    void groupCountsOnlyFullyTicked();
    void passwordsAreNeverShownAndBlankKeeps();
    void differentPasswordsSaveNothing();
    void securitySwitchFollowsPasswordMaintenance();
    void changesNeedAnEmployee();
    void employeeHeldElsewhere();
    void selectSavesThenPicks();
};

void TstSecurityForm::init()
{
    ResetProgramValues();
}

void TstSecurityForm::treeHasTheFeaturesInOrder()
{
    TWindow window;
    auto *tree = window.Control<QTreeWidget>("JvgCheckTreeView1");
    QStringList topLevel;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        topLevel << tree->topLevelItem(i)->text(0);
    QCOMPARE(topLevel, (QStringList{"File", "Lists", "Activities", "Reports", "Graph",
                                    "Utilities", "Medical Records", "SQL Queries", "HIPAA",
                                    "Credit Card Processing", "Backup Data Files",
                                    "Default System Date", "Language Translation",
                                    "Setup Custom Programs"}));
    // The iterator enters a group before its next sibling, so the numbers must rise by one in the
    // order a fully opened tree is read. A gap, repeat or swap fails where it occurs.
    int feature = 0;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        QCOMPARE((*it)->data(0, Qt::UserRole).toInt(), feature++);
    QCOMPARE(feature, FeatureCount + 4); // with the four that guard whole-practice commands
    QCOMPARE(window.Entry(32)->text(0), QStringLiteral("Patient Leger"));
    // 12 is a group inside 11 that ends with 15, since 16 is back under 11. Likewise 75 ends with
    // 78, and 79 belongs to 52 again.
    QCOMPARE(window.Entry(12)->parent(), window.Entry(11));
    QCOMPARE(window.Entry(15)->parent(), window.Entry(12));
    QCOMPARE(window.Entry(16)->parent(), window.Entry(11));
    QCOMPARE(window.Entry(79)->parent(), window.Entry(52));
    QCOMPARE(window.Entry(78)->parent(), window.Entry(75));
    QCOMPARE(window.Entry(88)->childCount(), 0);
}

void TstSecurityForm::groupCountsOnlyFullyTicked_data()
{
    // Each row ticks a whole group and then unticks some members. The employee must have the
    // features in held and be denied those in refused; a group with anything unticked below it is
    // itself denied.
    QTest::addColumn<int>("group");
    QTest::addColumn<QList<int>>("untick");
    QTest::addColumn<QList<int>>("held");
    QTest::addColumn<QList<int>>("refused");

    // The group runs from 44 to 51, so its neighbours 43 and 52 show that ticking does not spill
    // over either end.
    QTest::newRow("Utilities fully ticked")
        << 44 << QList<int>{} << QList<int>{44, 45, 47, 51} << QList<int>{43, 52};
    QTest::newRow("Utilities half-ticked")
        << 44 << QList<int>{47} << QList<int>{45, 46, 48, 51} << QList<int>{44, 47};
    QTest::newRow("nested group half-ticked")
        << 52 << QList<int>{60} << QList<int>{53, 54, 61, 62, 79} << QList<int>{52, 59, 60};
    QTest::newRow("Activities without one billing member")
        << 11 << QList<int>{14} << QList<int>{13, 15, 16, 26} << QList<int>{11, 12, 14};
}

void TstSecurityForm::groupCountsOnlyFullyTicked()
{
    QFETCH(int, group);
    QFETCH(QList<int>, untick);
    QFETCH(QList<int>, held);
    QFETCH(QList<int>, refused);

    TSignOnFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture.Practice());
    // Position 5 is feature 4, password maintenance. It turns practice security on, which the
    // checks below ask for first.
    fixture.AddEmployee({.Code = "ANN", .Admin = AdminWith({5})});
    TMessageRecorder recorder;
    TWindow window;
    window.Load(fixture, "ANN");
    QCOMPARE(window->SelectedEmployee, QStringLiteral("ANN"));

    window.Tick(group, true);
    QList<QTreeWidgetItem *> members{window.Entry(group)};
    // The list grows while it is walked: each item appends its children, so it ends up holding the
    // group and everything below it.
    for (int i = 0; i < members.size(); ++i) {
        for (int child = 0; child < members[i]->childCount(); ++child)
            members << members[i]->child(child);
    }
    QVERIFY(members.size() > 2);
    for (QTreeWidgetItem *member : members)
        QCOMPARE(member->checkState(0), Qt::Checked);
    for (int feature : untick)
        window.Tick(feature, false);
    QCOMPARE(window.Entry(group)->checkState(0),
             untick.isEmpty() ? Qt::Checked : Qt::PartiallyChecked);
    window.Click("BitBtnOK");
    QVERIFY(!window->isVisible());
    QCOMPARE(MessageTexts(recorder), QStringList());

    // HasClearance answers for the current employee, so ANN has to be set before the record just
    // saved can be tested.
    CurrentEmployee = QStringLiteral("ANN");
    QVERIFY(PracticeSecurityOn());
    QVERIFY(HasClearance(PasswordMaintenanceFeature));
    for (int feature : held)
        QVERIFY2(HasClearance(feature), qPrintable(QString::number(feature)));
    for (int feature : refused)
        QVERIFY2(!HasClearance(feature), qPrintable(QString::number(feature)));
    // Shown again, the stored record gives the same ticks.
    window.Load(fixture, "ANN");
    QCOMPARE(window.Entry(group)->checkState(0),
             untick.isEmpty() ? Qt::Checked : Qt::PartiallyChecked);
    window.Click("BitBtnCancel");
}

void TstSecurityForm::passwordsAreNeverShownAndBlankKeeps()
{
    TSignOnFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture.Practice());
    // Position 125 ticks the employee audit box. The provider takes offsets 113 to 122, padded
    // with blanks to ten characters; lower case here shows that the window turns it into capitals.
    QString admin = AdminWith({125});
    admin.replace(113, 10, QStringLiteral("drsmith   "));
    fixture.AddEmployee({.Code = "ANN", .Admin = admin, .Password = "OLDPW"});
    TMessageRecorder recorder;
    TWindow window;

    window.Load(fixture, "ANN");
    QCOMPARE(window.Edit("MaskEditPass1")->text(), QString());
    QCOMPARE(window.Edit("MaskEditPass2")->text(), QString());
    QCOMPARE(window.Edit("MaskEditProvider")->text(), QStringLiteral("DRSMITH"));
    QVERIFY(window.Control<QCheckBox>("CheckBoxEmployeeAudit")->isChecked());
    QVERIFY(!window.Control<QCheckBox>("CheckBoxPatientAccess")->isChecked());
    QCOMPARE(window.Edit("MaskEditPass1")->echoMode(), QLineEdit::Password);

    // Blank keeps the stored password and its mark.
    window.Click("BitBtnOK");
    QVERIFY(PracticeSecretStore().Verify("ANN", TSecretKind::Password, "oldpw"));
    // Offsets 101 to 112 hold a star, ten blanks and a star: a mark that a password is set,
    // without any of its text.
    QCOMPARE(fixture.StoredAdmin("ANN").mid(101, 12), QStringLiteral("*          *"));
    QCOMPARE(fixture.StoredAdmin("ANN").mid(113, 10), QStringLiteral("DRSMITH   "));

    window.Load(fixture, "ANN");
    QTest::keyClicks(window.Edit("MaskEditPass1"), "Secret1");
    QTest::keyClicks(window.Edit("MaskEditPass2"), "secret1");
    window.Click("BitBtnOK");
    QCOMPARE(MessageTexts(recorder), QStringList());
    QVERIFY(PracticeSecretStore().Verify("ANN", TSecretKind::Password, "secret1"));
    QVERIFY(!PracticeSecretStore().Verify("ANN", TSecretKind::Password, "oldpw"));
    QCOMPARE(fixture.StoredAdmin("ANN").mid(101, 12), QStringLiteral("*          *"));
    for (const QString &text : fixture.StoredFieldTexts("ANN"))
        QVERIFY2(!text.contains(QStringLiteral("SECRET1"), Qt::CaseInsensitive), qPrintable(text));

    // Shown again: still nothing to read back.
    window.Load(fixture, "ANN");
    QCOMPARE(window.Edit("MaskEditPass1")->text(), QString());
    QCOMPARE(window.Edit("MaskEditPass2")->text(), QString());
    window.Click("BitBtnCancel");
}

void TstSecurityForm::differentPasswordsSaveNothing()
{
    TSignOnFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture.Practice());
    fixture.AddEmployee({.Code = "ANN", .Admin = AdminWith({7})});
    TMessageRecorder recorder;
    TWindow window;
    window.Load(fixture, "ANN");
    // Without this the visibility check below could not tell a refused save, which leaves the
    // window open, from an accepted one.
    window->show();
    // A valid tick goes along with the bad passwords, as the refusal must hold back the whole
    // save.
    window.Tick(44, true);
    QTest::keyClicks(window.Edit("MaskEditPass1"), "A1");
    QTest::keyClicks(window.Edit("MaskEditPass2"), "B2");
    window.Click("BitBtnOK");

    QCOMPARE(MessageTexts(recorder),
             QStringList{"Verified password does not match main password."});
    QCOMPARE(recorder.Last().type, mtError);
    QVERIFY(window->isVisible());
    QCOMPARE(window->SelectedEmployee, QStringLiteral("ANN"));
    QCOMPARE(fixture.StoredAdmin("ANN"), AdminWith({7}));
    QVERIFY(!PracticeSecretStore().IsSet("ANN", TSecretKind::Password));
    window.Click("BitBtnCancel");
    QCOMPARE(fixture.Employee().State(), TDataSetState::Browse);
}

void TstSecurityForm::securitySwitchFollowsPasswordMaintenance()
{
    TSignOnFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture.Practice());
    fixture.AddEmployee({.Code = "ANN"});
    // BOB lacks password maintenance, so he cannot keep security on once ANN loses it.
    fixture.AddEmployee({.Code = "BOB", .Admin = AdminWith({7})});
    TMessageRecorder recorder;
    TWindow window;

    window.Load(fixture, "ANN");
    window.Tick(PasswordMaintenanceFeature, true);
    window.Click("BitBtnOK");
    QVERIFY(PracticeSecurityOn());
    QCOMPARE(fixture.StoredAdmin("ANN"), AdminWith({5}));

    window.Load(fixture, "ANN");
    window.Click("BitBtnCheckNone");
    window.Click("BitBtnOK");
    QVERIFY(!PracticeSecurityOn());
    QCOMPARE(fixture.StoredAdmin("ANN"), AdminWith({}));
    QCOMPARE(MessageTexts(recorder), QStringList());
}

void TstSecurityForm::changesNeedAnEmployee()
{
    TSignOnFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture.Practice());
    TMessageRecorder recorder;
    TWindow window;
    window->show();

    QTest::keyClicks(window.Edit("MaskEditPass1"), "A");
    QCOMPARE(MessageTexts(recorder), QStringList{NoEmployee});
    QCOMPARE(recorder.Last().type, mtError);
    recorder.Clear();
    // Runs the event loop briefly, so that the first refusal is finished before the next change is
    // made.
    QTest::qWait(1);
    // A group and all its members change at once: one message.
    window.Tick(44, true);
    QCOMPARE(MessageTexts(recorder), QStringList{NoEmployee});
    recorder.Clear();
    QTest::qWait(1);
    window.Click("BitBtnOK");
    QCOMPARE(MessageTexts(recorder), QStringList());
    QVERIFY(!window->isVisible());
}

void TstSecurityForm::employeeHeldElsewhere()
{
    TSignOnFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture.Practice());
    fixture.AddEmployee({.Code = "ANN", .Admin = AdminWith({7})});
    // A second connection to the same engine plays the other workstation; its open edit on ANN's
    // row is the lock the window meets.
    const auto other = fixture.Practice().Engine().Connect(QStringLiteral("BOB on WS2"));
    TTable second(other.get());
    second.SetTableName(fixture.Employee().TableName());
    second.SetIndexName(QStringLiteral("EMPLOYEE"));
    second.Open();
    QVERIFY(second.FindKey({QStringLiteral("ANN")}));
    second.Edit();

    TMessageRecorder recorder;
    TWindow window;
    window.Load(fixture, "ANN");
    QCOMPARE(MessageTexts(recorder), QStringList{"Employee in use on another workstation."});
    QCOMPARE(window->SelectedEmployee, QString());
    // ANN holds position 7, so feature 6 would be ticked if her record had been shown.
    QCOMPARE(window.Entry(6)->checkState(0), Qt::Unchecked);
    second.Cancel();

    // While the window shows it, the row is held against the other workstation.
    recorder.Clear();
    window.Load(fixture, "ANN");
    QCOMPARE(window->SelectedEmployee, QStringLiteral("ANN"));
    QVERIFY_THROWS_EXCEPTION(ERecordLocked, second.Edit());
    window.Click("BitBtnCancel");
    second.Edit();
    second.Cancel();
}

void TstSecurityForm::selectSavesThenPicks()
{
    TSignOnFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture.Practice());
    fixture.AddEmployee({.Code = "ANN"});
    fixture.AddEmployee({.Code = "BOB", .Admin = AdminWith({7}), .FirstName = "Bob",
                         .LastName = "Jones"});
    TMessageRecorder recorder;
    TWindow window;
    window.Load(fixture, "ANN");
    // Feature 0 is the File group with members 1 to 4, saved as positions 1 to 5.
    window.Tick(0, true);

    // Without an employee list installed the shown employee is saved and stays.
    window.Click("BitBtnSelect");
    QCOMPARE(MessageTexts(recorder), QStringList());
    QCOMPARE(fixture.StoredAdmin("ANN"), AdminWith({1, 2, 3, 4, 5}));
    QCOMPARE(window->SelectedEmployee, QStringLiteral("ANN"));

    QList<bool> keptFilter;
    // Plays the employee list: notes keepFilter, returns BOB and moves the table to him. It
    // captures locals by reference, so it must not be called after this test.
    SetEmployeePicker([&](QWidget *, bool keepFilter, QString &code) {
        keptFilter << keepFilter;
        code = QStringLiteral("BOB");
        return fixture.PositionOn(code);
    });
    recorder.Clear();
    window.Tick(44, true);
    window.Click("BitBtnSelect");
    QCOMPARE(MessageTexts(recorder), QStringList());
    QCOMPARE(keptFilter, QList<bool>{false});
    QCOMPARE(fixture.StoredAdmin("ANN"),
             AdminWith({1, 2, 3, 4, 5, 45, 46, 47, 48, 49, 50, 51, 52}));
    QCOMPARE(window->SelectedEmployee, QStringLiteral("BOB"));
    QCOMPARE(window.Control<QLabel>("LabelEmployee")->text(), QStringLiteral("Bob Jones"));
    QCOMPARE(window.Entry(6)->checkState(0), Qt::Checked);
    // Ticked for ANN a moment ago, so this shows that BOB's record replaces the ticks and is not
    // added to them.
    QCOMPARE(window.Entry(44)->checkState(0), Qt::Unchecked);

    // The provider's list fills the field and keeps the shown row held.
    window->SpeedButtonProviderClick();
    QCOMPARE(window.Edit("MaskEditProvider")->text(), QStringLiteral("BOB"));
    QCOMPARE(fixture.Employee().State(), TDataSetState::Edit);
    window.Click("BitBtnOK");
    QCOMPARE(fixture.StoredAdmin("BOB").mid(113, 10), QStringLiteral("BOB       "));
}

QTEST_MAIN(TstSecurityForm)
#include "tst_securityform.moc"
