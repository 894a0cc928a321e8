#include "../shell/signonfixture.h"

#include "billing/billingform.h"
#include "billing/billingforms.h"
#include "data/engine/table.h"
#include "framework/codelist.h"
#include "framework/formregistry.h"
#include "framework/maskedit.h"
#include "shell/maincommands.h"
#include "shell/mainform.h"

#include <QApplication>
#include <QTimer>
#include <QtTest>

// The main window's "&Transaction Entry" and "&Estimates" open the transaction entry
// window once the billing library has registered it.
class TstBillingCommands : public QObject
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

    void commandsOpenTheWindowInTheirMode_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("multiBill");
        QTest::addColumn<bool>("estimates");
        QTest::addColumn<QString>("caption");
        QTest::newRow("transaction entry") << "MenuTransactionEntry" << false << false
                                           << "Transaction Entry";
        QTest::newRow("estimates") << "MenuEstimates" << false << true << "Estimate";
        QTest::newRow("toolbar button") << "SpeedButtonBilling" << false << false
                                        << "Transaction Entry";
        QTest::newRow("a window per bill") << "MenuTransactionEntry" << true << false
                                           << "Transaction Entry";
    }

    void commandsOpenTheWindowInTheirMode()
    {
        QFETCH(QString, command);
        QFETCH(bool, multiBill);
        QFETCH(bool, estimates);
        QFETCH(QString, caption);
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        TTable &firm = *fixture.Form().Firm;
        firm.Edit();
        firm.FieldByName(QStringLiteral("MULTI_BILL")).SetAsBoolean(multiBill);
        firm.Post();
        RegisterBillingForms();
        TMainForm mainForm;
        TMessageRecorder recorder;

        QVERIFY(mainForm.RunCommand(command));
        TBillingForm *window = nullptr;
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *found = qobject_cast<TBillingForm *>(widget); found && !found->isHidden())
                window = found;
        QVERIFY(window);
        QCOMPARE(window == BillingForm, !multiBill);
        QCOMPARE(window->ReleaseOnClose, multiBill);
        QCOMPARE(window->EstimateMode, estimates);
        QCOMPARE(window->windowTitle(), caption);
        QVERIFY(window->TableInvoice->Active());
        QVERIFY(window->MaskEditPatient->text().isEmpty());
        QCOMPARE(recorder.Count(), 0);
        window->ReleaseOnClose = false;
        window->close();
        delete window;
    }

    // Lists › "&Billing Codes" and its toolbar button show the billing code list.
    void billingCodesShowTheList_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("menu") << "MenuBillingCodes";
        QTest::newRow("toolbar button") << "SpeedButtonCode";
    }

    void billingCodesShowTheList()
    {
        QFETCH(QString, command);
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        RegisterBillingForms();
        TMainForm mainForm;
        TMessageRecorder recorder;
        QString shown;
        QTimer::singleShot(0, [&] {
            if (auto *list = qobject_cast<TCodeList *>(QApplication::activeModalWidget())) {
                shown = list->objectName();
                list->reject();
            }
        });
        QVERIFY(mainForm.RunCommand(command));
        QVERIFY(!shown.isEmpty());
        QCOMPARE(recorder.Count(), 0);
    }
};

QTEST_MAIN(TstBillingCommands)
#include "tst_billingcommands.moc"
