/*
 * Drives the deposit list and the bank deposit sheet against a live practice database, through one
 * fixture whose tables the tests share. The list tests read deposits seeded once at the start,
 * while the work table tests first clear the transaction lines and drop the DEPnn tables, because
 * the names they expect depend on which of those tables exist. Dialogs are answered by lambdas
 * that run while ShowModal is waiting, so the checks after ShowModal see what the answer left
 * behind. Print requests reach either the real print window or a hook that a test installs and
 * must take out again.
 */
#include "billingfixture.h"
#include "../reports/reportfixture.h"

#include "billing/bankdeposit.h"
#include "billing/bankdepositform.h"
#include "billing/depositform.h"
#include "data/engine/database.h"
#include "data/views/tablemodel.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"
#include "reports/customprintform.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The deposit list and the bank deposit sheet's work table.
class TstDeposits : public QObject
{
    Q_OBJECT

private:
    TBillingFixture m_fx;
    // Record number of the SMITH INSURANCE deposit, which the list must hand back when that row is
    // chosen for editing.
    qint64 m_smith = 0;

    // Goes through Form, so it can be called only after m_fx.Start has succeeded.
    TDatabase &Db() { return *m_fx.Form->Patient->Database(); }

    // Tries each name a run can use, DEP00 to DEP99; the number is padded to two digits, so 7
    // gives DEP07. Tests call it first so that the next free name is predictable.
    void DropWorkTables()
    {
        for (int number = 0; number < 100; ++number) {
            const QString name = QStringLiteral("DEP%1").arg(number, 2, 10, QLatin1Char('0'));
            if (Db().TableExists(name))
                Db().DeleteTable(name);
        }
    }

    // Payments are stored with a negative EXTENDED and a positive AMOUNT: "-40" gives EXTENDED -40
    // and AMOUNT 40.00. The parse result is dereferenced unchecked, so the text must be a valid
    // amount.
    void AddLine(const char *code, const char *type, const char *extended, const QString &notes,
                 const QDate &date = QDate(2008, 7, 15))
    {
        const TMoney amount = -*TMoney::Parse(QLatin1String(extended));
        m_fx.Add(*m_fx.Form->Tran,
                 {{"INVOICE", 7}, {"PATIENT", "P1"}, {"CLIENT", "P1"}, {"CLIENTTYPE", "S"},
                  {"CODE", code}, {"CODE_TYPE", type}, {"DATE", date}, {"ITEM", 1},
                  {"EMPLOYEE", "DR1"}, {"AMOUNT", QVariant::fromValue(amount.ToDecimal(2))},
                  {"UNITS", 1}, {"EXTENDED", Money(extended)}, {"NOTES", notes}});
    }

    // The work table's rows in KEY order as "KEY|MED_TOS|CODE_TYPE|AMOUNT|EXTENDED|UNITS".
    QStringList WorkRows(const QString &name)
    {
        TTable work(&Db());
        work.SetTableName(name);
        work.SetIndexName(QStringLiteral("KEY"));
        work.Open();
        QStringList rows;
        // KEY keeps its padding while the type columns are trimmed. The five texts go in through
        // one arg call, and the integer needs a second call, which fills the remaining %6.
        for (work.First(); !work.Eof(); work.Next())
            rows << QStringLiteral("%1|%2|%3|%4|%5|%6")
                        .arg(work.FieldByName("KEY").AsString(),
                             work.FieldByName("MED_TOS").AsString().trimmed(),
                             work.FieldByName("CODE_TYPE").AsString().trimmed(),
                             work.FieldByName("AMOUNT").AsMoney().ToString(),
                             work.FieldByName("EXTENDED").AsMoney().ToString())
                        .arg(work.FieldByName("UNITS").AsInteger());
        return rows;
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips every test in the class, not just this function.
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        m_fx.SecurityOff();
        TTable &deposits = *m_fx.Form->Deposit;
        // P1 is the only patient seeded here, so deposits for P2 and Q1 have no patient row behind
        // them. The list builds "Smith, John Q" from this one.
        m_fx.Add(*m_fx.Form->Patient, {{"CODE", "P1"}, {"LASTNAME", "Smith"},
                                        {"FIRSTNAME", "John"}, {"MIDDLE", "Q"}});
        auto add = [&](const char *payor, const QDate &date, const char *patient) {
            return m_fx.Add(deposits, {{"PAYOR", payor}, {"DATE", date}, {"PATIENT", patient},
                                       {"CHECK_NO", "1"}, {"PAYMENT", Money("10")}});
        };
        // Two deposits share 3 March, this one and SMYTHE, so the date search has a tie whose
        // order can be checked.
        m_smith = add("SMITH INSURANCE", QDate(2008, 3, 3), "P1");
        add("SMITHERS", QDate(2008, 3, 4), "P2");
        add("SMYTHE", QDate(2008, 3, 3), "P1");
        add("JONES", QDate(2008, 3, 5), "Q1");
        // Gives the delete test a transaction line that must survive the deletion of a deposit.
        m_fx.Add(*m_fx.Form->Tran, {{"INVOICE", 99}, {"PATIENT", "P1"}, {"CODE", "X"}});
    }

    void cleanupTestCase()
    {
        // Cleanup runs even when initTestCase skipped, and then there may be no form to reach the
        // database through.
        if (m_fx.Form)
            DropWorkTables();
        m_fx.Stop();
    }

    void theListFinds_data()
    {
        // The sort numbers are 0 for date, 1 for payor and 2 for patient; 0 and 1 match the
        // positions in the dialog's sort box.
        QTest::addColumn<int>("sort");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("payors");
        // The search ignores case and matches the start of the name: "smith" finds SMITH INSURANCE
        // and SMITHERS but not SMYTHE.
        QTest::newRow("payor") << 1 << "smith" << QStringList{"SMITH INSURANCE", "SMITHERS"};
        QTest::newRow("payor, blank") << 1 << ""
                                      << QStringList{"JONES", "SMITH INSURANCE", "SMITHERS",
                                                     "SMYTHE"};
        QTest::newRow("patient") << 2 << "p1" << QStringList{"SMITH INSURANCE", "SMYTHE"};
        // Typed text is a key, never part of a query.
        QTest::newRow("payor, quoted") << 1 << "smith' or 'a'='a" << QStringList{};
        // The date order runs from the latest deposit back.
        const QStringList all{"JONES", "SMITHERS", "SMYTHE", "SMITH INSURANCE"};
        QTest::newRow("date") << 0 << "03/03/2008" << QStringList{"SMYTHE", "SMITH INSURANCE"};
        // Text that is not a complete, real date does not narrow the list. This row and the next
        // expect all four deposits, still latest first.
        QTest::newRow("incomplete date") << 0 << "03/03/20  " << all;
        QTest::newRow("no date") << 0 << "31/31/2008" << all;
    }

    void theListFinds()
    {
        QFETCH(int, sort);
        QFETCH(QString, text);
        QFETCH(QStringList, payors);
        // The search is applied to a separate handle, so the shared Deposit table keeps its own
        // state for the other tests.
        TTable deposits;
        CloneTableSettings(deposits, *m_fx.Form->Deposit);
        deposits.Open();
        ApplyDepositFind(deposits, sort, text);
        QStringList found;
        for (deposits.First(); !deposits.Eof(); deposits.Next())
            found << deposits.FieldByName("PAYOR").AsString().trimmed();
        QCOMPARE(found, payors);
    }

    void theListHandsBackTheChoice_data()
    {
        // The button number is an index into the buttons array of the test; the choice is what the
        // dialog must return for it.
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("choice");
        QTest::newRow("new") << 0 << 1;
        QTest::newRow("edit") << 1 << 2;
        QTest::newRow("cancel") << 2 << 3;
    }

    void theListHandsBackTheChoice()
    {
        QFETCH(int, button);
        QFETCH(int, choice);
        TDepositForm *list = nullptr;
        CreateLocalisedForm(list);
        // Takes ownership at once, because a failing QCOMPARE returns from the function early and
        // the form must still be deleted.
        std::unique_ptr<TDepositForm> owner(list);
        QString name;
        TDialogRecorder depositFormShown(TDialogRecorder::OnlyEach);
        // A failing check in here leaves only the lambda, not the test. The name is therefore
        // captured and compared after the dialog has closed.
        depositFormShown.AnswerEach<TDepositForm>([&](TDepositForm &shown) {
            QCOMPARE(shown.Choice, 0);
            QCOMPARE(shown.ComboBoxSort->currentIndex(), 0);
            QCOMPARE(shown.LabelFind->text(), QStringLiteral("&Find Deposit Date:"));
            // The value is set first and the handler called after it, since the handler works from
            // the current selection.
            shown.ComboBoxSort->setCurrentIndex(1);
            shown.ComboBoxSortChange();
            QCOMPARE(shown.LabelFind->text(), QStringLiteral("&Find Payor:"));
            // The space and the "i" leave out SMITHERS, so just the SMITH INSURANCE row remains to
            // be chosen.
            shown.EditFind->setText("smith i");
            shown.EditFindChange();
            QCOMPARE(shown.DataSource1->rowCount(), 1);
            QAbstractItemModel *shownModel = shown.DBGrid1->model();
            name = shownModel->data(shownModel->index(0, 3)).toString().trimmed();
            QPushButton *buttons[] = {shown.BitBtnNew, shown.BitBtnEdit, shown.BitBtnCancel};
            buttons[button]->click();
        });
        QCOMPARE(list->ShowModal(), choice);
        QCOMPARE(list->Choice, choice);
        // A record number is handed back for editing only; new and cancel leave it at 0.
        QCOMPARE(list->ChosenRecNo, choice == 2 ? m_smith : 0);
        QCOMPARE(name, QStringLiteral("Smith, John Q"));
    }

    void deletingRemovesTheDepositRowOnly()
    {
        const qint64 extra = m_fx.Add(*m_fx.Form->Deposit, {{"PAYOR", "ZED"}, {"PAYMENT", Money("5")}});
        // Counted after ZED was added, so a successful deletion shows as exactly one less.
        const int deposits = m_fx.Count(*m_fx.Form->Deposit);
        const int lines = m_fx.Count(*m_fx.Form->Tran);
        TDepositForm *list = nullptr;
        CreateLocalisedForm(list);
        std::unique_ptr<TDepositForm> owner(list);
        TMessageRecorder messages;
        TDialogRecorder depositFormShown(TDialogRecorder::OnlyEach);
        depositFormShown.AnswerEach<TDepositForm>([&](TDepositForm &shown) {
            shown.ComboBoxSort->setCurrentIndex(1);
            shown.ComboBoxSortChange();
            shown.EditFind->setText("ZED");
            shown.EditFindChange();
            // The answer must be set before the handler runs, because the question is asked inside
            // it. No keeps the row, Yes then removes it.
            messages.Answer(mrNo);
            shown.BitBtnDeleteClick();
            QCOMPARE(shown.DataSource1->rowCount(), 1);
            messages.Answer(mrYes);
            shown.BitBtnDeleteClick();
            QCOMPARE(shown.DataSource1->rowCount(), 0);
            shown.BitBtnCancelClick();
        });
        list->ShowModal();
        QCOMPARE(messages.Last().text, QStringLiteral("Delete deposit?"));
        QCOMPARE(m_fx.Count(*m_fx.Form->Deposit), deposits - 1);
        QCOMPARE(m_fx.Count(*m_fx.Form->Tran), lines);
        QVERIFY(m_fx.Row(*m_fx.Form->Deposit, "PAYOR", {"ZED"}).isEmpty());
        Q_UNUSED(extra);
    }

    void theBankDepositWorkTable()
    {
        TFileForm &files = *m_fx.Form;
        DropWorkTables();
        m_fx.Clear(*files.Tran);
        // The spaces and lower case in MED_TOS must not keep these lines off the sheet.
        m_fx.AddCode("CHK", "IP", {{"MED_TOS", " check "}});
        m_fx.AddCode("DEPO", "PP", {{"DEPOSIT", true}});
        m_fx.AddCode("CASHP", "PP");
        const QString note = QStringLiteral("Check# 1001, Payor: ACME INSURANCE");
        // The two lines with the same note merge into one row, 40 + 60 = 100.00. The DEPO lines
        // have no note and stay apart as 10.00 and 15.00.
        AddLine("CHK", "IP", "-40", note);
        AddLine("CHK", "IP", "-60", note);
        AddLine("DEPO", "PP", "-10", QString());
        AddLine("DEPO", "PP", "-15", QString());
        // The next three lines must stay off the sheet: CASHP has neither MED_TOS nor DEPOSIT set,
        // NOCODE has no code record, and the last is dated a day earlier.
        AddLine("CASHP", "PP", "-99", QStringLiteral("other"));
        AddLine("NOCODE", "PP", "-7", QStringLiteral("gone"));
        AddLine("CHK", "IP", "-5", note, QDate(2008, 7, 14));
        // With DEP00 and DEP01 taken, the run must move on to DEP02 rather than reuse either while
        // free names remain.
        Db().CreateTable(QStringLiteral("DEP00"), TBankDepositRun::WorkTableFields());
        Db().CreateTable(QStringLiteral("DEP01"), TBankDepositRun::WorkTableFields());
        // Another window left the shared line table on its own index and range.
        files.Tran->SetIndexName(QStringLiteral("ITEM"));
        files.Tran->SetRange({7}, {7});

        TBankDepositForm *dialog = nullptr;
        CreateLocalisedForm(dialog);
        std::unique_ptr<TBankDepositForm> owner(dialog);
        TMessageRecorder messages;
        TDialogRecorder bankDepositFormShown(TDialogRecorder::OnlyEach);
        bankDepositFormShown.AnswerEach<TBankDepositForm>([&](TBankDepositForm &shown) {
            // The dialog opens on this date without being told, and it equals the default date of
            // AddLine, so those lines fall on the sheet.
            QCOMPARE(shown.MaskEditDate->text(), QStringLiteral("07/15/2008"));
            shown.EditCash->setText("250");
            shown.EditBankName->setText("First Bank");
            shown.EditAccount->setText("12-345");
            shown.BitBtnOKClick();
        });
        dialog->ShowModal();
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(dialog->WorkTable, QStringLiteral("DEP02"));
        // The run must put back the index and range it found on the shared line table. The test
        // cancels the range itself afterwards.
        QCOMPARE(files.Tran->IndexName(), QStringLiteral("ITEM"));
        QVERIFY(files.Tran->HasRange());
        files.Tran->CancelRange();
        TTable firmRow;
        CloneTableSettings(firmRow, *files.Firm);
        firmRow.Open();
        firmRow.First();
        QCOMPARE(firmRow.FieldByName("BANK_NAME").AsString().trimmed(), QStringLiteral("First Bank"));
        QCOMPARE(firmRow.FieldByName("BANK_ACCT").AsString().trimmed(), QStringLiteral("12-345"));

        const QString blank = QStringLiteral("CHECK") + QString(40, u' ');
        const QStringList rows = WorkRows(QStringLiteral("DEP02"));
        // Seven lines give four rows: cash, two deposits without a note and one merged check.
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows.at(0), QStringLiteral("CASH|CASH||250.00|250.00|1"));
        QVERIFY(rows.at(1).startsWith(blank.trimmed()));
        QCOMPARE(rows.at(1).section(u'|', 1), QStringLiteral("CHECK|P|10.00|10.00|1"));
        QCOMPARE(rows.at(2).section(u'|', 1), QStringLiteral("CHECK|P|15.00|15.00|1"));
        // A key is CHECK plus the note fitted to 40 characters. This note has 34, so six spaces
        // are added; the 50 characters tested below are cut to 40, giving 45 in all.
        const QString key = QStringLiteral("CHECK") + note.leftJustified(40, u' ');
        QCOMPARE(rows.at(3).section(u'|', 0, 0).trimmed(), key.trimmed());
        QCOMPARE(rows.at(3).section(u'|', 1), QStringLiteral("CHECK|I|100.00|100.00|1"));
        QCOMPARE(TBankDepositRun::CheckKey(note), key);
        QCOMPARE(TBankDepositRun::CheckKey(QString(50, u'x')).size(), 45);

        // The shipped sheet prints the work table, and the table goes with the print window
        // that reads it.
        QPointer<TCustomPrintForm> print = CustomPrintForm;
        QVERIFY(print);
        QVERIFY(print->isVisible());
        QCOMPARE(print->MaskEditReport->text(), QStringLiteral("DEPOSIT"));
        QVERIFY(Db().TableExists(QStringLiteral("DEP02")));
        print->BitBtnPreviewClick();
        QCOMPARE(messages.Count(), 0);
        QVERIFY(print->ReportForm);
        // The texts are copied out before the report is closed, since closing it brings the print
        // window down as well.
        QStringList texts;
        for (const TStoredItem &item : StoredItems(*print->ReportForm))
            if (item.code == picText && !item.text.trimmed().isEmpty())
                texts << item.text.trimmed();
        print->ReportForm->close();
        // The window goes away through the event loop, so the test waits until the QPointer turns
        // null before it looks for the table.
        QTRY_VERIFY(!print);
        QCOMPARE(texts.count(QStringLiteral("CASH")), 1);
        QVERIFY(texts.contains(note));
        QVERIFY(texts.join(u' ').contains(QStringLiteral("First Bank")));
        // The sheet's total: 250 cash + 10 + 15 + 100 = 375.00.
        QVERIFY(texts.contains(QStringLiteral("375.00")));
        QVERIFY(!Db().TableExists(QStringLiteral("DEP02")));
        QVERIFY(Db().TableExists(QStringLiteral("DEP01")));
    }

    // Cash typed the way people type amounts goes on the sheet as the amount meant; what is
    // no amount is refused, naming the box, before any work table is made.
    void cashIsReadOrRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("cashRow"); // empty: no cash row
        QTest::addColumn<QString>("refusal"); // empty: none
        QTest::newRow("grouped") << "1,000.00" << "CASH|CASH||1000.00|1000.00|1" << "";
        QTest::newRow("currency and grouping") << "$1,000.00" << "CASH|CASH||1000.00|1000.00|1"
                                               << "";
        QTest::newRow("whole") << "1000" << "CASH|CASH||1000.00|1000.00|1" << "";
        // 12.345 lies midway between 12.34 and 12.35 and goes to the even cent, 12.34.
        QTest::newRow("to the cent, half to even") << "12.345" << "CASH|CASH||12.34|12.34|1"
                                                   << "";
        // An empty box is not an error: the work table is still made, just without a cash row.
        QTest::newRow("empty is no cash") << "" << "" << "";
        QTest::newRow("minus inside") << "12-34" << ""
                                      << "Cash To Deposit: '12-34' is not a valid amount.";
        QTest::newRow("letters") << "abc" << "" << "Cash To Deposit: 'abc' is not a valid amount.";
        QTest::newRow("sixteen digits")
            << "1234567890123456" << ""
            << "Cash To Deposit: '1234567890123456' is not a valid amount.";
        QTest::newRow("negative") << "-5.00" << ""
                                  << "Cash To Deposit: '-5.00' is not a valid amount.";
    }

    void cashIsReadOrRefused()
    {
        QFETCH(QString, typed);
        QFETCH(QString, cashRow);
        QFETCH(QString, refusal);
        DropWorkTables();
        m_fx.Clear(*m_fx.Form->Tran);
        TBankDepositForm *dialog = nullptr;
        CreateLocalisedForm(dialog);
        std::unique_ptr<TBankDepositForm> owner(dialog);
        TMessageRecorder messages;
        QStringList printed;
        std::unique_ptr<QWidget> print;
        // Stands in for the print window. The rows are read here because the work table lasts only
        // as long as the window returned, which the local pointer owns.
        SetCustomPrintHook([&](const TCustomPrintRequest &request) -> QWidget * {
            printed = WorkRows(request.TableName);
            print = std::make_unique<QWidget>();
            return print.get();
        });
        TDialogRecorder bankDepositFormShown(TDialogRecorder::OnlyEach);
        bankDepositFormShown.AnswerEach<TBankDepositForm>([&](TBankDepositForm &shown) {
            shown.show();
            // Typed keys and the later focus check need an active window; without one, focusWidget
            // returns null.
            QApplication::setActiveWindow(&shown);
            QVERIFY(QTest::qWaitForWindowActive(&shown));
            QTest::keyClicks(shown.EditCash, typed);
            QTest::mouseClick(shown.BitBtnOK, Qt::LeftButton);
        });
        dialog->ShowModal();
        // The hook refers to local variables, so it is removed before any check can return from
        // the function.
        SetCustomPrintHook({});
        if (!refusal.isEmpty()) {
            QCOMPARE(Texts(messages), QStringList{refusal});
            QCOMPARE(QApplication::focusWidget(), dialog->EditCash);
            QVERIFY(dialog->WorkTable.isEmpty());
            QVERIFY(!Db().TableExists(QStringLiteral("DEP00")));
            return;
        }
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(dialog->WorkTable, QStringLiteral("DEP00"));
        // No cash means an empty list, not a list holding one empty string.
        QCOMPARE(printed, cashRow.isEmpty() ? QStringList() : QStringList{cashRow});
    }

    void noCashNoCashRow()
    {
        TFileForm &files = *m_fx.Form;
        DropWorkTables();
        m_fx.Clear(*files.Tran);
        // Uses the run without its dialog and leaves Cash unset, so with no lines the table is
        // built but stays empty.
        TBankDepositRun run(files);
        run.DepositDate = QDate(2008, 7, 15);
        const QString name = run.Build();
        QCOMPARE(name, QStringLiteral("DEP00"));
        QCOMPARE(WorkRows(name), QStringList());
        QString received;
        SetCustomPrintHook([&](const TCustomPrintRequest &request) -> QWidget * {
            received = request.ReportCode + u' ' + request.ReportDate.toString(Qt::ISODate)
                       + u' ' + request.TableName + u' ' + request.IndexName;
            return new QWidget;
        });
        QWidget *window = OpenCustomPrint({"DEPOSIT", run.DepositDate, name, "KEY"});
        SetCustomPrintHook({});
        QCOMPARE(received, QStringLiteral("DEPOSIT 2008-07-15 DEP00 KEY"));
        // Deleting even a plain QWidget must drop the table, so the clean-up hangs on the window's
        // destruction and not on its type.
        delete window;
        QVERIFY(!Db().TableExists(name));
    }

    // With every name taken by tables no one reads, the run takes the first again.
    void leftBehindTablesAreReused()
    {
        DropWorkTables();
        for (int number = 0; number < 100; ++number)
            Db().CreateTable(QStringLiteral("DEP%1").arg(number, 2, 10, QLatin1Char('0')),
                             TBankDepositRun::WorkTableFields());
        // Another workstation's print window reads DEP00.
        auto other = m_fx.OtherSession(QStringLiteral("FRONTDESK"));
        // The open handle in the other session is what marks DEP00 as in use, so the run must pass
        // over it and take DEP01.
        TTable reading(other.get());
        reading.SetTableName(QStringLiteral("DEP00"));
        reading.Open();
        TBankDepositRun run(*m_fx.Form);
        run.DepositDate = QDate(2008, 7, 15);
        run.Cash = TMoney::FromCents(500);
        QCOMPARE(run.Build(), QStringLiteral("DEP01"));
        // Only the 500 cents appear: the old table's contents are replaced, and the transaction
        // lines were cleared by the test before.
        QCOMPARE(WorkRows(QStringLiteral("DEP01")), QStringList{"CASH|CASH||5.00|5.00|1"});
        // Closed first, so that DEP00 is no longer in use when the tables are dropped.
        reading.Close();
        DropWorkTables();
    }
};

QTEST_MAIN(TstDeposits)
#include "tst_deposits.moc"
