/*
 * Runs commands of the main window by name and checks which patient window each one brings up and
 * in what state. Each test builds a practice, registers the windows, creates the main form and
 * only then runs the command. The address list is modal and holds up RunCommand, so a timer
 * inspects and closes it from within.
 */
#include "../shell/signonfixture.h"

#include "data/engine/table.h"
#include "data/views/tablemodel.h"
#include "framework/contactlist.h"
#include "framework/dbgrid.h"
#include "framework/formregistry.h"
#include "patients/patientform.h"
#include "patients/patientsforms.h"
#include "patients/recallform.h"
#include "shell/maincommands.h"
#include "shell/mainform.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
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
    void listsOpenTheAddressListOnTheirView_data();
    void listsOpenTheAddressListOnTheirView();
};

void TstPatientCommands::remindersOpenTheReminderFile()
{
    // Declared first and so destroyed last, after the main form that works on the practice's data.
    TSignOnFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture.Practice());
    RegisterPatientForms();
    TMainForm mainForm;

    QVERIFY(mainForm.RunCommand(QStringLiteral("MenuReminderFile")));
    // The command creates the window behind this global pointer, so the pointer is checked before
    // it is used.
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
    // The defaults window is a separate TPatientForm owned by the main form, so it is looked for
    // among the children, leaving out the registered one. It is expected to free itself on closing
    // and to stand on patient 0.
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

void TstPatientCommands::listsOpenTheAddressListOnTheirView_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("view"); // "" for none chosen: every kind

    QTest::newRow("Addresses") << "MenuAddresses" << "";
    QTest::newRow("Guarantors") << "MenuGuarantors" << "Guarantors Only";
    QTest::newRow("Insurance Companies") << "MenuInsuranceCompanies"
                                         << "Insurance Companies Only";
}

void TstPatientCommands::listsOpenTheAddressListOnTheirView()
{
    QFETCH(QString, command);
    QFETCH(QString, view);
    TSignOnFixture fixture;
    QUIL_REQUIRE_PRACTICE(fixture.Practice());
    RegisterContactList(); // the start-up registers the framework's lists
    RegisterPatientForms();
    TMainForm mainForm;
    TMessageRecorder recorder;

    // The list is modal: note what it shows and close it.
    bool listShown = false;
    QString shownView;
    QStringList cutTitles;
    QTimer closer;
    closer.setInterval(10);
    // RunCommand does not return while the list is open, but timers still fire in its event loop.
    // Every 10 ms this looks for the visible list, notes what it shows and rejects it, which lets
    // RunCommand go on.
    connect(&closer, &QTimer::timeout, [&] {
        if (ContactList && ContactList->isVisible()) {
            listShown = true;
            shownView = ContactList->ComboBoxView->currentText();
            const QHeaderView *header = ContactList->DBGrid1->horizontalHeader();
            for (int column = 0; column < 4; ++column) {
                const QString title =
                    ContactList->DSAddress->headerData(column, Qt::Horizontal).toString();
                // A column counts as cut when it is narrower than its title plus 8 pixels: a title
                // 60 pixels wide needs a section of at least 68. Titles are collected so that a
                // failure names them.
                if (header->sectionSize(column)
                    < header->fontMetrics().horizontalAdvance(title) + 8)
                    cutTitles << title;
            }
            ContactList->reject();
            closer.stop();
        }
    });
    closer.start();
    QVERIFY(mainForm.RunCommand(command));
    QCOMPARE(MessageTexts(recorder), QStringList());
    // Without this, a list that never appeared would pass the "Addresses" row, whose expected view
    // is empty just like the starting value of shownView.
    QVERIFY(listShown);
    QCOMPARE(shownView, view);
    QCOMPARE(cutTitles, QStringList());
}

QTEST_MAIN(TstPatientCommands)
#include "tst_patientcommands.moc"
