/*
 * Checks who holds which right through HasClearance, PracticeSecurityOn and UpdateSecuritySwitch.
 * The rights live in the ADMIN text of an employee row, the switch in the saved practice options,
 * and the person asking in the global CurrentEmployee. A practice started once in initTestCase is
 * shared by the tests, except the one that needs a practice without employees. The switch outlasts
 * a test, so each test sets it before it asks; init resets only CurrentEmployee.
 */
#include "practicefixture.h"

#include "data/accessrights.h"
#include "data/optionset.h"

#include <QtTest>

namespace {

// ADMIN with "X" at the given 1-based positions.
QString AdminWith(const QList<int> &positions)
{
    // Positions count from 1 and feature numbers from 0, so feature 6 is position 7 and is written
    // to admin[6]. Callers must keep positions between 1 and AdminLength.
    QString admin(AdminLength, u' ');
    for (int position : positions)
        admin[position - 1] = u'X';
    return admin;
}

void AddEmployee(TTable &employee, const QString &code, const QString &admin,
                 int pilotState = 0)
{
    employee.Insert();
    employee.FieldByName(QStringLiteral("EMPLOYEE")).SetAsString(code);
    employee.FieldByName(QStringLiteral("ADMIN")).SetAsString(admin);
    employee.FieldByName(QStringLiteral("PILOT_STAT")).SetAsInteger(pilotState);
    employee.Post();
}

void SetSecurity(bool on)
{
    // The whole option set is loaded before one flag is changed and the set is saved. The QVERIFY
    // below marks the test as failed but returns only from this helper, so the caller still runs
    // on.
    TPracticeOptionSet options;
    options.Load();
    options.SetFlag(SecuritySwitchPosition, on);
    QVERIFY(options.Save());
}

} // namespace

class TstAccessRights : public QObject
{
    Q_OBJECT

private:
    // The fixture is declared before the form because members are destroyed in reverse order: the
    // form goes first, then the host and the fixture it was started with.
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void hasClearance_data();
    void hasClearance();
    void readsTheStoredRowWithoutMovingEmployee();
    void nobodySignedOnOrNoEmployees();
    void securitySwitchFollowsPasswordMaintenance();
};

void TstAccessRights::initTestCase()
{
    m_fixture = std::make_unique<TPracticeFixture>();
    QUIL_REQUIRE_PRACTICE(*m_fixture);
    m_form = m_fixture->Start(m_host);
    QVERIFY(!m_form->Aborted);
    TTable &employee = *m_form->Employee;
    // ANN: Patients only, with the employee audit trail; BOB: Lists and all its members,
    // with the patient access trail; GONE waits for the handheld synchronisation.
    AddEmployee(employee, QStringLiteral("ANN"), AdminWith({7, 125}));
    // BOB's positions 6 to 11 are features 5 to 10, and 132 is feature 131. GONE holds position 7
    // like ANN, so only PILOT_STAT 2 can explain a refusal of feature 6.
    AddEmployee(employee, QStringLiteral("BOB"), AdminWith({6, 7, 8, 9, 10, 11, 132}));
    AddEmployee(employee, QStringLiteral("GONE"), AdminWith({7}), 2);
}

void TstAccessRights::cleanupTestCase()
{
    m_form.reset();
    m_fixture.reset();
}

void TstAccessRights::init()
{
    // Runs before every test function and every data row, so a name left by one case cannot answer
    // for the next.
    CurrentEmployee.clear();
}

void TstAccessRights::hasClearance_data()
{
    QTest::addColumn<bool>("security");
    QTest::addColumn<QString>("signedOn");
    QTest::addColumn<int>("feature");
    QTest::addColumn<bool>("held");

    // Security on: exactly the stored positions.
    QTest::newRow("on, ANN, Patients (6)") << true << "ANN" << 6 << true;
    QTest::newRow("on, ANN, Lists (5)") << true << "ANN" << 5 << false;
    // Feature 7 is position 8, which is blank for ANN. Code that took the feature number for the
    // position would find the X at 7 and wrongly grant it.
    QTest::newRow("on, ANN, Addresses (7)") << true << "ANN" << 7 << false;
    QTest::newRow("on, ANN, Utilities (44)") << true << "ANN" << 44 << false;
    QTest::newRow("on, ANN, first feature") << true << "ANN" << 0 << false;
    QTest::newRow("on, ANN, employee trail") << true << "ANN" << 124 << true;
    QTest::newRow("on, ANN, patient trail") << true << "ANN" << 131 << false;
    QTest::newRow("on, BOB, Lists (5)") << true << "BOB" << 5 << true;
    QTest::newRow("on, BOB, employee trail") << true << "BOB" << 124 << false;
    QTest::newRow("on, BOB, patient trail") << true << "BOB" << 131 << true;
    // Numbers beyond the ADMIN text or below zero must answer false instead of indexing outside
    // the string.
    QTest::newRow("on, BOB, outside the record") << true << "BOB" << 200 << false;
    QTest::newRow("on, BOB, negative") << true << "BOB" << -1 << false;
    QTest::newRow("on, deleted employee") << true << "GONE" << 6 << false;
    QTest::newRow("on, unknown employee") << true << "NOBODY" << 6 << false;
    // With security on and nobody signed on, even the employee trail is granted. With security off
    // the same question is refused, because there is no employee whose own X could be read.
    QTest::newRow("on, nobody signed on") << true << "" << 44 << true;
    QTest::newRow("on, nobody signed on, trail") << true << "" << 124 << true;
    // Security off: everything but the employee trail, which is the employee's own.
    QTest::newRow("off, ANN, Lists (5)") << false << "ANN" << 5 << true;
    QTest::newRow("off, ANN, Utilities (44)") << false << "ANN" << 44 << true;
    QTest::newRow("off, ANN, employee trail") << false << "ANN" << 124 << true;
    QTest::newRow("off, ANN, patient trail") << false << "ANN" << 131 << true;
    QTest::newRow("off, BOB, employee trail") << false << "BOB" << 124 << false;
    QTest::newRow("off, nobody, employee trail") << false << "" << 124 << false;
    QTest::newRow("off, nobody, Utilities") << false << "" << 44 << true;
}

void TstAccessRights::hasClearance()
{
    QFETCH(bool, security);
    QFETCH(QString, signedOn);
    QFETCH(int, feature);
    QFETCH(bool, held);

    SetSecurity(security);
    CurrentEmployee = signedOn;
    // Confirms that the saved switch is read back before the clearance is compared, so a switch
    // that did not take effect is not mistaken for a wrong right.
    QCOMPARE(PracticeSecurityOn(), security);
    QCOMPARE(HasClearance(feature), held);
}

void TstAccessRights::readsTheStoredRowWithoutMovingEmployee()
{
    TTable &employee = *m_form->Employee;
    employee.SetIndexName(QStringLiteral("NAME"));
    QVERIFY(employee.Locate(QStringLiteral("EMPLOYEE"), {QStringLiteral("BOB")}));
    // Index, record number and edit state are what a clearance check could disturb if it searched
    // with the shared Employee table itself; all three are compared afterwards.
    const qint64 bob = employee.RecNo();

    // The employee trail is the signed-on employee's, not the current row's.
    SetSecurity(false);
    CurrentEmployee = QStringLiteral("ANN");
    QVERIFY(HasClearance(EmployeeAuditTrailFeature));
    CurrentEmployee = QStringLiteral("BOB");
    QVERIFY(!HasClearance(EmployeeAuditTrailFeature));

    // A row held in edit by another window stays as it is, and the stored values count.
    SetSecurity(true);
    CurrentEmployee = QStringLiteral("BOB");
    employee.Edit();
    // Only the edit buffer changes here. It would grant feature 44 and take away 5, while the
    // stored row still says the opposite, so the two checks show which one was read.
    employee.FieldByName(QStringLiteral("ADMIN")).SetAsString(AdminWith({45}));
    QVERIFY(HasClearance(5));
    QVERIFY(!HasClearance(44));
    QCOMPARE(employee.State(), TDataSetState::Edit);
    employee.Cancel();
    QCOMPARE(employee.RecNo(), bob);
    QCOMPARE(employee.IndexName(), QStringLiteral("NAME"));

    // A change saved at another workstation applies at the next check.
    const auto other = m_fixture->Engine().Connect(QStringLiteral("ADMIN on WS2"));
    TTable second(other.get());
    second.SetTableName(employee.TableName());
    second.SetIndexName(QStringLiteral("EMPLOYEE"));
    second.Open();
    QVERIFY(second.FindKey({QStringLiteral("BOB")}));
    // The stored rights are kept and written back below, so BOB leaves this test with the rights
    // initTestCase gave him.
    const QString stored = second.FieldByName(QStringLiteral("ADMIN")).AsString();
    second.Edit();
    second.FieldByName(QStringLiteral("ADMIN")).SetAsString(AdminWith({45}));
    second.Post();
    QVERIFY(!HasClearance(5));
    QVERIFY(HasClearance(44));
    second.Edit();
    second.FieldByName(QStringLiteral("ADMIN")).SetAsString(stored);
    second.Post();
    employee.SetIndexName(QStringLiteral("EMPLOYEE"));
}

void TstAccessRights::nobodySignedOnOrNoEmployees()
{
    TPracticeFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture);
    TFakeFileFormHost host;
    const auto form = fixture.Start(host);
    // This practice has no employee rows and init has cleared CurrentEmployee, so no ADMIN text
    // exists that could grant the sampled features.
    QVERIFY(form->Employee->IsEmpty());
    // Security left on by a deleted employee does not lock a practice without employees.
    SetSecurity(true);
    for (int feature : {0, 4, 44, 88, 131})
        QVERIFY(HasClearance(feature));
}

void TstAccessRights::securitySwitchFollowsPasswordMaintenance()
{
    TTable &employee = *m_form->Employee;
    SetSecurity(true);
    // None of the employees set up holds the password maintenance feature, so the update turns the
    // switch off. Adding KEY, who holds it, turns it on again.
    QVERIFY(UpdateSecuritySwitch());
    QVERIFY(!PracticeSecurityOn());

    AddEmployee(employee, QStringLiteral("KEY"), AdminWith({PasswordMaintenanceFeature + 1}));
    QVERIFY(UpdateSecuritySwitch());
    QVERIFY(PracticeSecurityOn());

    // Another window's pending change of the practice row is left alone.
    m_form->Firm->Edit();
    employee.Delete();
    // KEY is gone, so the switch should go off, but the practice row is in edit. The update
    // returns false and changes nothing; once the edit is cancelled, the same call succeeds.
    QVERIFY(!UpdateSecuritySwitch());
    QCOMPARE(m_form->Firm->State(), TDataSetState::Edit);
    m_form->Firm->Cancel();
    QVERIFY(PracticeSecurityOn());
    QVERIFY(UpdateSecuritySwitch());
    QVERIFY(!PracticeSecurityOn());
}

QTEST_MAIN(TstAccessRights)
#include "tst_accessrights.moc"
