#include "../shell/signonfixture.h"

#include "data/engine/table.h"
#include "framework/contactlist.h"
#include "framework/formregistry.h"
#include "patients/patientform.h"
#include "patients/patientsforms.h"
#include "patients/recallform.h"
#include "shell/maincommands.h"
#include "shell/mainform.h"

#include <QApplication>
#include <QTimer>
#include <QtTest>

// The main window's commands reach the patient windows once the patients library has
// registered them.
class TstPatientCommands : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        ResetFormRegistry();
        ResetCommandActions();
    }
    void cleanup()
    {
        ResetFormRegistry();
        ResetCommandActions();
    }
    void remindersOpenTheReminderFile();
    void defaultPatientSettingsEditPatientZero();
    void addressesPickFromEveryKind();
};

void TstPatientCommands::remindersOpenTheReminderFile()
{
    TSignOnFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture.Practice());
    RegisterPatientForms();
    TMainForm mainForm;

    QVERIFY(mainForm.RunCommand(QStringLiteral("MenuReminderFile")));
    QVERIFY(RecallForm);
    QVERIFY(!RecallForm->isHidden());
}

void TstPatientCommands::defaultPatientSettingsEditPatientZero()
{
    TSignOnFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture.Practice());
    RegisterContactList(); // the start-up registers the framework's lists
    RegisterPatientForms();
    TMainForm mainForm;
    TMessageRecorder recorder;

    QVERIFY(mainForm.RunCommand(QStringLiteral("MenuDefaultPatient")));
    TPatientForm *defaults = nullptr;
    for (TPatientForm *form : mainForm.findChildren<TPatientForm *>()) {
        if (form != PatientForm)
            defaults = form;
    }
    QVERIFY(defaults);
    QVERIFY(defaults->ReleaseOnClose);
    QCOMPARE(defaults->TablePatient->FieldByName(QStringLiteral("CODE")).AsString().trimmed(),
             QStringLiteral("0"));
    // The registered patient file is left alone.
    QVERIFY(!PatientForm);
}

void TstPatientCommands::addressesPickFromEveryKind()
{
    TSignOnFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture.Practice());
    RegisterContactList(); // the start-up registers the framework's lists
    RegisterPatientForms();
    TMainForm mainForm;
    TMessageRecorder recorder;

    // The list is modal: close it as soon as it shows.
    bool listShown = false;
    QTimer closer;
    closer.setInterval(10);
    connect(&closer, &QTimer::timeout, [&] {
        if (ContactList && ContactList->isVisible()) {
            listShown = true;
            ContactList->reject();
            closer.stop();
        }
    });
    closer.start();
    QVERIFY(mainForm.RunCommand(QStringLiteral("MenuAddresses")));
    QCOMPARE(MessageTexts(recorder), QStringList());
    QVERIFY(listShown);
}

QTEST_MAIN(TstPatientCommands)
#include "tst_patientcommands.moc"
