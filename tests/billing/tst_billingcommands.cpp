/*
 * Runs main window commands by name through TMainForm::RunCommand and checks which billing window
 * or dialog comes up. Each test builds a TSignOnFixture, calls RegisterBillingForms and then
 * creates the main form, so the commands find the billing forms registered. A command that shows a
 * modal window does not return until that window is closed, so its answer is set up before
 * RunCommand. A TMessageRecorder stands by in each test and has to stay empty, which means that no
 * message box came up on the way.
 */
#include "../shell/signonfixture.h"
#include "gridtyping.h"

#include "billing/applypaymentsform.h"
#include "billing/bankdepositform.h"
#include "billing/billingform.h"
#include "billing/depositform.h"
#include "billing/billingforms.h"
#include "billing/diagnosisform.h"
#include "data/engine/table.h"
#include "data/tableservices.h"
#include "framework/codelist.h"
#include "framework/datagrid.h"
#include "framework/dialogseam.h"
#include "framework/formregistry.h"
#include "framework/maskedit.h"
#include "shell/maincommands.h"
#include "shell/mainform.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// The main window's "&Transaction Entry" and "&Estimates" open the transaction entry
// window once the billing library has registered it.
class TstBillingCommands : public QObject
{
    Q_OBJECT

private slots:
    // The form registry and the command actions are global and outlive a test's fixture and main
    // form. They are emptied before and after each test so that a registration made in one cannot
    // satisfy a command in the next. cleanup runs once the test's local objects are gone.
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
        // The same command as in the first row; the firm's MULTI_BILL flag alone changes which
        // window answers it.
        QTest::newRow("a window per bill") << "MenuTransactionEntry" << true << false
                                           << "Transaction Entry";
    }

    // MULTI_BILL selects between the shared BillingForm and a separate window for each bill that
    // releases itself on close. Whichever comes up must be in the right mode, with its tables open
    // and no patient entered.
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
        // Posted before the command runs, so that the command meets the flag in the stored firm
        // row.
        firm.Post();
        RegisterBillingForms();
        TMainForm mainForm;
        TMessageRecorder recorder;

        QVERIFY(mainForm.RunCommand(command));
        TBillingForm *window = nullptr;
        // A window per bill cannot be reached through the BillingForm pointer, so the widgets of
        // the application are searched. Hidden ones are passed over, because a registered form can
        // exist without being shown.
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *found = qobject_cast<TBillingForm *>(widget); found && !found->isHidden())
                window = found;
        QVERIFY(window);
        // With multiBill set the window must differ from BillingForm and have ReleaseOnClose on;
        // without it the window is BillingForm itself and the flag is off.
        QCOMPARE(window == BillingForm, !multiBill);
        QCOMPARE(window->ReleaseOnClose, multiBill);
        QCOMPARE(window->EstimateMode, estimates);
        QCOMPARE(window->windowTitle(), caption);
        QVERIFY(window->TableInvoice->Active());
        QVERIFY(window->MaskEditPatient->text().isEmpty());
        QCOMPARE(recorder.Count(), 0);
        // With the flag off, close leaves the object alone and the delete below destroys it while
        // the fixture's tables still exist.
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
        // Queued first because RunCommand blocks while the list is modal: the timer fires inside
        // that event loop, notes the list's name and rejects it, which lets the command return.
        // The name stays empty if the active modal widget is not a TCodeList, and the check below
        // then fails.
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

    // Lists › "&Diagnosis Codes" and its toolbar button show the diagnosis list.
    void diagnosisCodesShowTheList_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("menu") << "MenuDiagnosisCodes";
        QTest::newRow("toolbar button") << "SpeedButtonDiagnosis";
    }

    void diagnosisCodesShowTheList()
    {
        QFETCH(QString, command);
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        RegisterBillingForms();
        TMainForm mainForm;
        TMessageRecorder recorder;
        // Records the dialog that the command shows, so no timer is needed to end it; the title is
        // read from the record afterwards.
        TDialogRecorder dialogs;
        QVERIFY(mainForm.RunCommand(command));
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(dialogs.Dialogs().first().title, QStringLiteral("Diagnosis List"));
        QCOMPARE(recorder.Count(), 0);
    }

    // New codes keyed into the diagnosis list as staff do, from the Lists menu: a code, Tab,
    // its description, Tab, its short-list answer, Tab past the last cell. Each text lands in
    // its own cell, on the second new row as on the first; the keyboard then goes on to the
    // control after the grid, which the description's blanks do not tick; OK keeps both.
    void diagnosisCodesTypedCellByCell()
    {
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        RegisterBillingForms();
        TMainForm mainForm;
        TMessageRecorder recorder;
        TDialogRecorder dialogs;
        // The answer below has to return a dialog result, and the test macros leave a function
        // without a value, so they cannot be used in it. Faults are collected here and compared
        // once the command is back.
        QStringList faults;
        dialogs.Answer([&faults](QDialog &shown) {
            auto *form = qobject_cast<TDiagnosisForm *>(&shown);
            if (!form)
                return 0;
            // Focus is followed through QApplication::focusWidget, which reports a widget just for
            // the active window, so the form is shown and activated before any key is sent.
            form->show();
            QApplication::setActiveWindow(form);
            for (const auto &[code, description] :
                 {std::pair{QStringLiteral("R05"), QStringLiteral("Cough with fever")},
                  std::pair{QStringLiteral("R51"), QStringLiteral("Tension headache")}}) {
                QTest::mouseClick(form->BitBtnNew, Qt::LeftButton);
                // Three cells, each closed by Tab: the first two Tabs move along the row and the
                // third leaves the grid, so the focus must then be on CheckBoxShortList.
                for (const QString &cell : {code, description, QStringLiteral("y")}) {
                    TypeIntoGrid(form->DBGrid1, cell);
                    KeyIntoGrid(form->DBGrid1, Qt::Key_Tab);
                }
                if (QApplication::focusWidget() != form->CheckBoxShortList)
                    faults << code + QStringLiteral(": the keyboard is not after the grid");
            }
            if (form->CheckBoxShortList->isChecked())
                faults << QStringLiteral("Short List ticked");
            QTest::mouseClick(form->BitBtnOK, Qt::LeftButton);
            return form->result();
        });
        QVERIFY(mainForm.RunCommand(QStringLiteral("MenuDiagnosisCodes")));
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(faults, QStringList());
        // Reads the codes back through a separate cursor, with the filter off so that no stored
        // row is hidden. The CODE index fixes the order as R05, R51.
        TTable stored;
        CloneTableSettings(stored, *fixture.Form().Diagnosis);
        stored.SetFiltered(false);
        stored.SetIndexName(QStringLiteral("CODE"));
        stored.Open();
        QStringList rows;
        for (stored.First(); !stored.Eof(); stored.Next()) {
            QStringList fields;
            for (const char *name : {"CODE", "DESC", "SHORT_LIST"})
                fields << stored.FieldByName(QLatin1String(name)).AsString().trimmed();
            rows << fields.join(u'/');
        }
        // The short-list answer was typed as a small y and is expected in the table as Y.
        QCOMPARE(rows, (QStringList{QStringLiteral("R05/Cough with fever/Y"),
                                    QStringLiteral("R51/Tension headache/Y")}));
        QCOMPARE(recorder.Count(), 0);
    }

    // "&Batch Payments" shows the deposit list; New or Edit open the batch window, Edit on
    // the deposit chosen, Cancel opens nothing.
    void batchPaymentsStartFromTheDepositList_data()
    {
        QTest::addColumn<int>("choice");
        QTest::newRow("new") << 1;
        QTest::newRow("edit") << 2;
        QTest::newRow("cancel") << 3;
    }

    void batchPaymentsStartFromTheDepositList()
    {
        QFETCH(int, choice);
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        // A cursor of its own on the deposit table writes the one deposit the list will offer: 40
        // paid, 15 of it already applied.
        TTable deposits(fixture.Form().Deposit->Database());
        deposits.SetTableName(fixture.Form().Deposit->TableName());
        deposits.Open();
        deposits.Append();
        deposits.FieldByName(QStringLiteral("PAYOR")).SetAsString(QStringLiteral("ACME"));
        deposits.FieldByName(QStringLiteral("CHECK_NO")).SetAsString(QStringLiteral("77"));
        deposits.FieldByName(QStringLiteral("PAYMENT")).SetAsFloat(40);
        deposits.FieldByName(QStringLiteral("APPLIED")).SetAsFloat(15);
        deposits.Post();
        RegisterBillingForms();
        TMainForm mainForm;
        TMessageRecorder recorder;
        // Cancel opens nothing, so without this flag the cancel row would also pass if the deposit
        // list had never been shown.
        bool listed = false;
        TDialogRecorder depositFormShown(TDialogRecorder::OnlyEach);
        depositFormShown.AnswerEach<TDepositForm>([&](TDepositForm &list) {
            listed = true;
            QPushButton *buttons[] = {list.BitBtnNew, list.BitBtnEdit, list.BitBtnCancel};
            // choice counts from 1 in the order of the array: New, Edit, Cancel.
            buttons[choice - 1]->click();
        });
        QVERIFY(mainForm.RunCommand(QStringLiteral("MenuBatchPayments")));
        QVERIFY(listed);
        // The pointer is tested before it is used, since after Cancel there may be no batch window
        // at all.
        QCOMPARE(ApplyPaymentsForm != nullptr && !ApplyPaymentsForm->isHidden(), choice != 3);
        if (choice != 3) {
            QCOMPARE(ApplyPaymentsForm->EditCheckNo->text(), choice == 2 ? QStringLiteral("77")
                                                                         : QString());
            // Edit brings over the applied 15.00, not the 40 of the payment; New starts at 0.00
            // with an empty check number.
            QCOMPARE(ApplyPaymentsForm->Batch().AppliedTotal.ToString(),
                     choice == 2 ? QStringLiteral("15.00") : QStringLiteral("0.00"));
            ApplyPaymentsForm->close();
        }
        QCOMPARE(recorder.Count(), 0);
    }

    void bankDepositSheetShowsItsDialog()
    {
        TSignOnFixture fixture;
        QUIL_REQUIRE_PRACTICE(fixture.Practice());
        RegisterBillingForms();
        TMainForm mainForm;
        TMessageRecorder recorder;
        QString title;
        TDialogRecorder bankDepositFormShown(TDialogRecorder::OnlyEach);
        bankDepositFormShown.AnswerEach<TBankDepositForm>([&](TBankDepositForm &dialog) {
            // Taken while the dialog is up; Cancel then ends it, and the title is compared after
            // the command has returned.
            title = dialog.windowTitle();
            dialog.BitBtnCancel->click();
        });
        QVERIFY(mainForm.RunCommand(QStringLiteral("MenuBankDeposit")));
        QCOMPARE(title, QStringLiteral("Print Bank Deposit"));
        QCOMPARE(recorder.Count(), 0);
    }
};

QTEST_MAIN(TstBillingCommands)
#include "tst_billingcommands.moc"
