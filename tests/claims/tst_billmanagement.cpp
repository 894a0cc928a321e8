/*
 * Drives the bill list window, its filters and sorts, and the billing history window against a
 * real table set holding five small bills. The practice, its forms and the bills are made once and
 * shared, while a new list window opens before each test and must be gone after it. Tests set the
 * window's controls, press its buttons, then compare the rows the grid shows, and at times the
 * window's cursor or the stored rows, with expected values. A test that adds bills takes them out
 * again, and the history tests empty the history table before they start, because later tests read
 * the same tables.
 */
#include "../data/fixturehelpers.h"
#include "../reports/reportfixture.h"

#include "billing/billingform.h"
#include "billing/billingforms.h"
#include "claims/billhistoryform.h"
#include "claims/billstatusfilter.h"
#include "claims/billstatusform.h"
#include "claims/claimsforms.h"
#include "claims/printinsuranceform.h"
#include "data/engine/table.h"
#include "data/globals.h"
#include "data/views/tablemodel.h"
#include "framework/datagrid.h"
#include "framework/datagridmodel.h"
#include "framework/dateroutines.h"
#include "framework/dbgrid.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/localisedform.h"
#include "framework/maskedit.h"
#include "framework/messagerecorder.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QtTest>

// Bill management's list and filters over a small set of bills, and the billing history of
// a bill.

namespace {

// Positions in the list's model, counted from 0. They must follow the grid's column order: a
// column put in before one of these shifts it, and the tests would read the wrong cell.
enum { ColBill = 3, ColIns1Stat = 6, ColIns2Stat = 8 };

// A balance as the tables take it, a decimal with two places. The parsed result is dereferenced at
// once, so the text must be a well-formed amount such as "-5.00".
QVariant Money(const char *text)
{
    return QVariant::fromValue(TMoney::Parse(QString::fromLatin1(text))->ToDecimal(2));
}

} // namespace

// Qt Test runs the private slots in the order they stand, with init() and cleanup() around each
// test and around each data row. The private functions above the slots are helpers and are not run
// as tests.
class TstBillManagement : public QObject
{
    Q_OBJECT

    TReportPractice m_practice;
    // Becomes null by itself when the window is deleted, which is how cleanup() can tell that
    // closing the window also destroyed it.
    QPointer<TBillStatusForm> m_form;

    // The bills the list shows, top to bottom.
    QStringList Listed()
    {
        TTableModel *model = m_form->Model();
        // The model may still be counting its rows, so rowCount() can fall short until the count
        // is finished. The test of the first screen therefore reads its rows without this helper.
        model->FinishCount();
        QStringList bills;
        for (int row = 0; row < model->rowCount(); ++row)
            bills << model->data(model->index(row, ColBill), Qt::DisplayRole).toString().trimmed();
        return bills;
    }

    // Replaces a field's text by key events, so the field's own key handling and input mask take
    // part as they would for a user.
    static void Type(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        // Empties whatever the Delete key left, so the new text starts in an empty field. An empty
        // text therefore just clears the field.
        edit->clear();
        QTest::keyClicks(edit, text);
    }

    // Index -1 leaves the box with nothing chosen. Setting the index from code does not emit
    // activated(), the signal of a user's choice, so a test passes the window's handler where the
    // window has to react at once.
    void Choose(QComboBox *box, int index, void (TBillStatusForm::*handler)() = nullptr)
    {
        box->setCurrentIndex(index);
        if (handler)
            (m_form->*handler)();
    }

    // The history rows as stored, of all bills, in the order of the INVOICE index. A table of its
    // own does the reading, so the tests see what OK or Cancel left in the data rather than what a
    // grid shows.
    QList<QVariantMap> HistoryRows()
    {
        TTable rows;
        CloneTableSettings(rows, *FileForm->BillHistory);
        rows.SetIndexName(QStringLiteral("INVOICE"));
        rows.Open();
        QList<QVariantMap> list;
        for (rows.First(); !rows.Eof(); rows.Next())
            list << QVariantMap{{"INVOICE", rows.FieldByName(QStringLiteral("INVOICE")).AsInteger()},
                                {"DATE", rows.FieldByName(QStringLiteral("DATE")).AsDate()},
                                {"DESC", rows.FieldByName(QStringLiteral("DESC")).AsString().trimmed()}};
        return list;
    }

    TBillHistoryForm *OpenHistory(qint64 bill)
    {
        TBillHistoryForm *form = nullptr;
        CreateLocalisedForm(form);
        // The bill has to be set before FormShow(), which runs with it. The caller owns the
        // returned form; the tests hold it in a unique_ptr.
        form->Invoice = bill;
        form->FormShow();
        form->show();
        return form;
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // A skip in initTestCase() skips every test of the class, so a machine that cannot start
        // the practice reports the reason instead of failures.
        const QString why = m_practice.Start();
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        ShortDateFormat = QStringLiteral("MM/dd/yyyy");
        // Holds the date at 20 June 2024, so a row stamped with today's date compares equal even
        // when the run passes midnight.
        SetDateClock([] { return QDate(2024, 6, 20); });
        ResetFormRegistry();
        RegisterBillingForms();
        RegisterClaimForms();
        TFileForm &f = *FileForm;
        for (const char *provider : {"DR1", "DR2"})
            AddThroughOwnCursor(*f.Employee, {{"EMPLOYEE", provider}, {"LASTNAME", provider},
                                              {"ADMIN", PaddedAdmin(QString())}});
        AddThroughOwnCursor(*f.Patient, {{"CODE", "P1"}, {"LASTNAME", "SMITH"},
                                         {"FULLNAME", "SMITH, ANN"}, {"CLIENT", "P1"},
                                         {"CLIENTTYPE", "S"}});
        AddThroughOwnCursor(*f.Patient, {{"CODE", "P2"}, {"LASTNAME", "JONES"},
                                         {"FULLNAME", "JONES, BOB"}, {"CLIENT", "P2"},
                                         {"CLIENTTYPE", "S"}});
        // The balances of the money rule, one per bill, in no order of their own.
        const auto bill = [&f](int number, QDate date, const char *patient, const char *provider,
                               const char *balance, const QVariantMap &more) {
            QVariantMap values{{"INVOICE", number}, {"DATE", date},
                               {"PATIENT", patient}, {"CLIENT", patient},
                               {"CLIENTTYPE", "S"}, {"EMPLOYEE", provider},
                               {"BALANCE", Money(balance)}};
            // The bill's own values go in last, so they add to the common ones and would replace
            // one of the same name.
            values.insert(more);
            AddThroughOwnCursor(*f.Invoice, values);
        };
        // Owes nothing, yet its first insurer is billed and not paid. This bill separates "unpaid
        // by insurance", which goes by the level's flags, from the filters that go by the balance.
        bill(1230, {2024, 1, 10}, "P1", "DR1", "0.00",
             {{"INS1_CODE", "INSA"}, {"INS1_BILL", true}, {"INS1_PAID", false},
              {"INS1_STAT", "S"}, {"INS2_STAT", "R"}});
        // Same status as 1230 but with the level paid, which the list marks with a star. It is
        // also one of the two bills that the patient is billed for.
        bill(1231, {2024, 2, 10}, "P2", "DR2", "12.34",
             {{"INS1_CODE", "INSA"}, {"INS1_BILL", true}, {"INS1_PAID", true},
              {"INS1_STAT", "S"}, {"BILL_PAT", true}});
        // The only bill without an insurer and the only one in a claim batch, so those two filters
        // must each find just this one.
        bill(1232, {2024, 3, 10}, "P1", "DR1", "1.00", {{"BILL_PAT", true}, {"BATCH_NUM", 7}});
        // A credit: it sorts ahead of the zero balance and must stay out of the unpaid balances.
        bill(1233, {2024, 4, 10}, "P2", "DR1", "-5.00",
             {{"INS1_CODE", "INSB"}, {"INS2_STAT", "R"}});
        // One cent is the smallest balance that counts as unpaid. The bill names an insurer but
        // has no billed flag, so "unpaid by insurance" passes it over.
        bill(1234, {2024, 5, 10}, "P1", "DR2", "0.01",
             {{"INS1_CODE", "INSA"}, {"INS1_STAT", "P"}});
    }
    void cleanupTestCase()
    {
        // The clock and the form registry are global, so they are put back before the practice
        // stops.
        SetDateClock({});
        ResetFormRegistry();
        m_practice.Stop();
    }
    // A new window for each test and each data row, so a filter or sort chosen in one cannot carry
    // over into the next.
    void init()
    {
        m_form = OpenBillStatusForm();
        QVERIFY(m_form);
    }
    void cleanup()
    {
        if (m_form)
            m_form->close();
        // Closing only schedules the deletion, and no event loop runs here to carry it out.
        // Without this call the window would still exist at the check below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!m_form);
    }

    // Each row gives a full set of choices and the bills expected from top to bottom. In the three
    // list columns -1 means nothing is chosen, and an empty text leaves its field blank.
    void rowTests_data()
    {
        QTest::addColumn<int>("sort");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("unpaid");
        QTest::addColumn<int>("insType");
        QTest::addColumn<int>("status"); // index in the status list
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("batch");
        QTest::addColumn<QStringList>("bills");
        using F = TBillStatusFilter;
        const QString none;
        QTest::newRow("no filter, newest first")
            << int(F::SortDate) << none << none << -1 << -1 << -1 << none << none
            << QStringList{"1234", "1233", "1232", "1231", "1230"};
        // Only the second level's status counts here: 1230 is sent at the first level and rejected
        // at the second, and it is listed.
        QTest::newRow("secondary rejected")
            << int(F::SortDate) << none << none << -1 << int(F::InsSecondary) << 3 << none
            << none << QStringList{"1233", "1230"};
        // 1231 has its level paid, and 1233 and 1234 name an insurer but were not marked as
        // billed, so only 1230 is left, although its balance is 0.00.
        QTest::newRow("unpaid by insurance takes a zero balance")
            << int(F::SortDate) << none << none << int(F::UnpaidInsurance) << -1 << -1 << none
            << none << QStringList{"1230"};
        // Keeps 0.01, 1.00 and 12.34; the 0.00 of 1230 and the credit of 1233 drop out.
        QTest::newRow("any unpaid balance from a cent on")
            << int(F::SortDate) << none << none << int(F::UnpaidAny) << -1 << -1 << none << none
            << QStringList{"1234", "1232", "1231"};
        QTest::newRow("unpaid by patient")
            << int(F::SortDate) << none << none << int(F::UnpaidPatient) << -1 << -1 << none
            << none << QStringList{"1232", "1231"};
        // The bills store the code as DR1, so the match must not depend on the case typed.
        QTest::newRow("provider typed in lower case")
            << int(F::SortDate) << none << none << -1 << -1 << -1 << "dr1" << none
            << QStringList{"1233", "1232", "1230"};
        // A typed code is a value of the filter, never part of its text.
        QTest::newRow("provider with a quote")
            << int(F::SortDate) << none << none << -1 << -1 << -1 << "x' or '1'='1" << none
            << QStringList{};
        QTest::newRow("claim batch")
            << int(F::SortDate) << none << none << -1 << -1 << -1 << none << "7"
            << QStringList{"1232"};
        // The opposite of the next row but one in kind: every bill with an insurer code, whatever
        // its status, and no status has to be chosen for it.
        QTest::newRow("all insurance claims")
            << int(F::SortDate) << none << none << -1 << int(F::InsAll) << -1 << none << none
            << QStringList{"1234", "1233", "1231", "1230"};
        QTest::newRow("no insurance")
            << int(F::SortDate) << none << none << -1 << int(F::InsNoInsurance) << -1 << none
            << none << QStringList{"1232"};
        // Under the date sort a From date alone changes nothing; the next row shows that the range
        // works once To is given as well.
        QTest::newRow("sort date, only From: no restriction")
            << int(F::SortDate) << "03/01/2024" << none << -1 << -1 << -1 << none << none
            << QStringList{"1234", "1233", "1232", "1231", "1230"};
        // 1230 of 10 January and 1234 of 10 May fall outside the range; the three bills between
        // them stay, newest first.
        QTest::newRow("sort date, both dates")
            << int(F::SortDate) << "02/01/2024" << "04/30/2024" << -1 << -1 << -1 << none
            << none << QStringList{"1233", "1232", "1231"};
        // Under the bill number sort From works alone: the January and February bills, 1230 and
        // 1231, go.
        QTest::newRow("sort bill number, From hides older bills")
            << int(F::SortBill) << "03/01/2024" << none << -1 << -1 << -1 << none << none
            << QStringList{"1234", "1233", "1232"};
        // Runs upward, from -5.00 through 0.00, 0.01 and 1.00 to 12.34, while the date and bill
        // number sorts put the highest first.
        QTest::newRow("balance sort is numeric")
            << int(F::SortBalance) << none << none << -1 << -1 << -1 << none << none
            << QStringList{"1233", "1230", "1234", "1232", "1231"};
        QTest::newRow("balance sort with any unpaid balance")
            << int(F::SortBalance) << none << none << int(F::UnpaidAny) << -1 << -1 << none
            << none << QStringList{"1234", "1232", "1231"};
    }
    void rowTests()
    {
        QFETCH(int, sort);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, unpaid);
        QFETCH(int, insType);
        QFETCH(int, status);
        QFETCH(QString, provider);
        QFETCH(QString, batch);
        QFETCH(QStringList, bills);
        // The sort is part of the filter's meaning, not just its order: it decides whether a From
        // date without a To date restricts the list.
        Choose(m_form->ComboBoxSort, sort, &TBillStatusForm::ComboBoxSortChange);
        if (!from.isEmpty())
            Type(m_form->MaskEditFrom, from);
        if (!to.isEmpty())
            Type(m_form->MaskEditTo, to);
        Choose(m_form->ComboBoxUnpaid, unpaid);
        // The handler must run before a status is chosen, because it is what enables the status
        // box that the next step checks.
        Choose(m_form->ComboBoxInsType, insType, &TBillStatusForm::ComboBoxInsTypeChange);
        if (status >= 0) {
            QVERIFY(m_form->ComboBoxStatus->isEnabled());
            Choose(m_form->ComboBoxStatus, status);
        }
        Type(m_form->EditProvider, provider);
        Type(m_form->EditBatch, batch);
        // Records the messages raised from here on, so that a filter refused with a message fails
        // the test.
        TMessageRecorder messages;
        QTest::mouseClick(m_form->BitBtnApply, Qt::LeftButton);
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(Listed(), bills);
        // The cursor walks the same bills as the grid shows.
        QStringList walked;
        for (m_form->Bills().First(); !m_form->Bills().Eof(); m_form->Bills().Next())
            walked << m_form->Bills().FieldByName(QStringLiteral("INVOICE")).AsString().trimmed();
        QCOMPARE(walked, bills);

        // Clear must bring back all five bills without another Apply, empty the fields and disable
        // the status box, since no insurance level is chosen any more.
        QTest::mouseClick(m_form->BitBtnClear, Qt::LeftButton);
        QCOMPARE(Listed().size(), 5);
        QVERIFY(!m_form->ComboBoxStatus->isEnabled());
        QCOMPARE(m_form->EditProvider->text(), QString());
    }

    // Here the status is the letter stored in a bill, not an index in the status list as in the
    // row tests. A row without a message expects the filter to be accepted.
    void refusals_data()
    {
        QTest::addColumn<int>("insType");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("message");
        using F = TBillStatusFilter;
        QTest::newRow("level without status") << int(F::InsPrimary) << "" << F::RefusalText(F::NeedsStatus);
        QTest::newRow("sent without a level") << int(F::InsNone) << "S" << F::RefusalText(F::NeedsInsType);
        QTest::newRow("held without a level") << int(F::InsNone) << "H" << F::RefusalText(F::NeedsInsType);
        // Rejected is the one status of these three that may stand without a level.
        QTest::newRow("rejected needs no level") << int(F::InsNone) << "R" << QString();
        QTest::newRow("all claims with a status") << int(F::InsAll) << "" << QString();
    }
    // Asks the filter object directly, with no window control involved. Comparing texts rather
    // than codes also checks that an accepted filter yields no message.
    void refusals()
    {
        QFETCH(int, insType);
        QFETCH(QString, status);
        QFETCH(QString, message);
        TBillStatusFilter filter;
        filter.InsType = insType;
        filter.Status = status;
        QCOMPARE(TBillStatusFilter::RefusalText(filter.Refusal()), message);
    }

    // A refused filter must leave the rows of the last accepted one on show, not an empty or a
    // full list.
    void levelWithoutStatusLeavesTheListAlone()
    {
        Choose(m_form->ComboBoxUnpaid, TBillStatusFilter::UnpaidAny);
        QTest::mouseClick(m_form->BitBtnApply, Qt::LeftButton);
        const QStringList before = Listed();
        Choose(m_form->ComboBoxInsType, TBillStatusFilter::InsPrimary,
               &TBillStatusForm::ComboBoxInsTypeChange);
        // Changes a second choice as well, so that a list read again in spite of the refusal would
        // no longer hold the same three bills.
        Choose(m_form->ComboBoxUnpaid, -1);
        TMessageRecorder messages;
        QTest::mouseClick(m_form->BitBtnApply, Qt::LeftButton);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, QStringLiteral("You must also specify the claim status."));
        QCOMPARE(Listed(), before);
    }

    // Reading the bills through the filter, on applying it and on a new sort, shows the
    // hourglass, and leaves no cursor behind.
    void filterRunsUnderTheHourglass()
    {
        QList<Qt::CursorShape> shapes;
        // The cursor is sampled inside the model's reset, because the hourglass is gone again by
        // the time the click returns.
        const QMetaObject::Connection reset =
            connect(m_form->Model(), &QAbstractItemModel::modelReset, this, [&shapes] {
                const QCursor *cursor = QApplication::overrideCursor();
                shapes << (cursor ? cursor->shape() : Qt::ArrowCursor);
            });
        Choose(m_form->ComboBoxUnpaid, TBillStatusFilter::UnpaidAny);
        QTest::mouseClick(m_form->BitBtnApply, Qt::LeftButton);
        // Resets seen up to here belong to Apply; the new sort must add at least one more, so each
        // of the two is proved to have read the bills.
        const qsizetype applied = shapes.size();
        Choose(m_form->ComboBoxSort, TBillStatusFilter::SortBalance,
               &TBillStatusForm::ComboBoxSortChange);
        // The lambda writes to a local list. It is disconnected before the checks, since a failing
        // check returns at once and a later reset would write to a list that no longer exists.
        disconnect(reset);
        QVERIFY(applied > 0);
        QVERIFY(shapes.size() > applied);
        QCOMPARE(shapes, QList<Qt::CursorShape>(shapes.size(), Qt::WaitCursor));
        QVERIFY(!QApplication::overrideCursor());
        QCOMPARE(Listed(), (QStringList{"1234", "1232", "1231"}));
    }

    // "Unpaid by Insurance" sorted by "Balance" over more bills than a screen and the grid's
    // first window: the screen the list opens on holds the first bills of the whole list in
    // balance order (ties by the order they were entered), read before any count finishes.
    void balanceSortFirstScreenLeadsWholeList()
    {
        TFileForm &f = *FileForm;
        struct TBill { qint64 Recno; QString Number; qint64 Cents; bool Unpaid; };
        QList<TBill> bills;
        // The flag means unpaid by insurance, not a balance due: of the five bills only 1230 has
        // it, as in the row tests.
        for (const auto &[number, cents, unpaid] :
             QList<std::tuple<int, qint64, bool>>{{1230, 0, true}, {1231, 1234, false},
                                                   {1232, 100, false}, {1233, -500, false},
                                                   {1234, 1, false}})
            bills << TBill{0, QString::number(number), cents, unpaid};
        for (int i = 0; i < 240; ++i) {
            // Balances repeat and go below zero; one bill in five has every level paid.
            const qint64 cents = (i * 7919) % 1300 - 300;
            const bool unpaid = i % 5 != 0;
            // The single billed level moves through 1, 2 and 3, so the filter has to look at all
            // three. Bill 5, for one, has its third level paid and is left out.
            const int level = 1 + i % 3;
            QVariantMap values{{"INVOICE", 5000 + i}, {"DATE", QDate(2024, 1, 1).addDays(i % 150)},
                               {"PATIENT", i % 2 ? "P1" : "P2"}, {"CLIENT", i % 2 ? "P1" : "P2"},
                               {"CLIENTTYPE", "S"}, {"EMPLOYEE", "DR1"},
                               {"BALANCE", QVariant::fromValue(TDecimal(cents, 2))}};
            values.insert(QStringLiteral("INS%1_BILL").arg(level), true);
            values.insert(QStringLiteral("INS%1_PAID").arg(level), !unpaid);
            bills << TBill{AddThroughOwnCursor(*f.Invoice, values), QString::number(5000 + i),
                           cents, unpaid};
        }
        // Runs however the test ends, a failed check included. Left in the table, the added bills
        // would show up in the lists of the tests that follow.
        const auto removeAdded = qScopeGuard([&f] {
            TTable rows;
            CloneTableSettings(rows, *f.Invoice);
            rows.SetIndexName(QStringLiteral("INVOICE"));
            rows.Open();
            // Covers the added numbers, 5000 to 5239, and none of the bills made in
            // initTestCase().
            rows.SetRange({qint64(5000)}, {qint64(5999)});
            // Has no Next(): deleting a row leaves the cursor on the one after it, and a step more
            // would pass over every second row.
            for (rows.First(); !rows.Eof();)
                rows.Delete();
        });
        // The fixture's bills were entered first, in number order.
        QList<TBill> expected;
        // Of the 240 added bills 48 are paid, so 192 remain, and with 1230 the whole list holds
        // 193.
        for (const TBill &bill : std::as_const(bills))
            if (bill.Unpaid)
                expected << bill;
        // A stable sort keeps bills of equal balance in the order they were entered, which is the
        // order the list must give them.
        std::stable_sort(expected.begin(), expected.end(), [](const TBill &a, const TBill &b) {
            return a.Cents < b.Cents;
        });
        QStringList whole;
        for (const TBill &bill : std::as_const(expected))
            whole << bill.Number;

        // The grid needs a real size and has to be shown, or there would be no screenful of rows
        // to measure.
        m_form->resize(1000, 700);
        m_form->show();
        Choose(m_form->ComboBoxUnpaid, TBillStatusFilter::UnpaidInsurance);
        QTest::mouseClick(m_form->BitBtnApply, Qt::LeftButton);
        // The sort is changed after the filter is applied, so the handler has to read the bills
        // again with the filter still in force.
        Choose(m_form->ComboBoxSort, TBillStatusFilter::SortBalance,
               &TBillStatusForm::ComboBoxSortChange);
        QCoreApplication::processEvents();
        TTableModel *model = m_form->Model();
        // rowAt() gives the row under the lowest visible pixel, or -1 when the rows end above it.
        // A last row of 19 makes a screen of 20; for -1 all rows of the model are taken.
        const int last = m_form->DBGrid1->rowAt(m_form->DBGrid1->viewport()->height() - 1);
        const int screen = last < 0 ? model->rowCount() : last + 1;
        // Guards the comparison below, which would prove little on a grid that shows only a few
        // rows.
        QVERIFY2(screen >= 10, qPrintable(QString::number(screen)));
        QStringList shown;
        // Reads the cells directly, since Listed() would finish the count first and hide a wrong
        // first window.
        for (int row = 0; row < screen; ++row)
            shown << model->data(model->index(row, ColBill), Qt::DisplayRole).toString().trimmed();
        QCOMPARE(shown, whole.mid(0, screen));
        // The window's cursor must stand on the same bill as the top row, as the bill buttons work
        // from it.
        QCOMPARE(m_form->Bills().FieldByName(QStringLiteral("INVOICE")).AsString().trimmed(),
                 whole.first());
        // Only now is the count finished, to check that the rows past the first screen continue in
        // the same order.
        QCOMPARE(Listed(), whole);
    }

    void paidLevelIsMarked()
    {
        Choose(m_form->ComboBoxSort, TBillStatusFilter::SortBill,
               &TBillStatusForm::ComboBoxSortChange);
        TTableModel *model = m_form->Model();
        const QStringList bills = Listed();
        // Rows are looked up by bill number, so the checks do not depend on the direction of the
        // sort.
        const int row1231 = int(bills.indexOf(QStringLiteral("1231")));
        const int row1230 = int(bills.indexOf(QStringLiteral("1230")));
        // Both bills have status S at the first level; the star comes from INS1_PAID alone, which
        // is set for 1231 and not for 1230.
        QCOMPARE(model->data(model->index(row1231, ColIns1Stat), Qt::DisplayRole).toString(),
                 QStringLiteral("S*"));
        QCOMPARE(model->data(model->index(row1230, ColIns1Stat), Qt::DisplayRole).toString(),
                 QStringLiteral("S"));
        QCOMPARE(model->data(model->index(row1230, ColIns2Stat), Qt::DisplayRole).toString(),
                 QStringLiteral("R"));
        // The patient column shows the full name from the patient's record, not the code P1 that
        // the bill stores.
        QCOMPARE(model->data(model->index(row1230, 1), Qt::DisplayRole).toString(),
                 QStringLiteral("SMITH, ANN"));
    }

    void findThenCreateClaims()
    {
        Choose(m_form->ComboBoxSort, TBillStatusFilter::SortBill,
               &TBillStatusForm::ComboBoxSortChange);
        // The cursor has to follow the typing itself: no Enter and no button comes before the
        // check.
        QTest::keyClicks(m_form->MaskEditFind, QStringLiteral("1234"));
        QCOMPARE(m_form->Bills().FieldByName(QStringLiteral("INVOICE")).AsInteger(), 1234);
        // Calls the handler directly because it returns the window it opened, which a mouse click
        // could not hand back.
        TPrintInsuranceForm *claims = m_form->BitBtnClaimsClick();
        QVERIFY(claims);
        QCOMPARE(claims->ComboBoxReprint->currentText(), QStringLiteral("Reprint All Claims"));
        // Both ends of the range are the bill found, so the claims window is set to this one bill,
        // and to reprinting, so that claims already made are not left out.
        QCOMPARE(claims->MaskEditInvoice1->text(), QStringLiteral("1234"));
        QCOMPARE(claims->MaskEditInvoice2->text(), QStringLiteral("1234"));
        QVERIFY(!claims->EstimateMode);
        claims->close();
        // The window changes no bill.
        QCOMPARE(KeyedRow(*FileForm->Invoice, QStringLiteral("INVOICE"), {1234}).value("BALANCE").toString(),
                 QStringLiteral("0.01"));
    }

    void editBillOpensTransactionEntry()
    {
        Choose(m_form->ComboBoxSort, TBillStatusFilter::SortBill,
               &TBillStatusForm::ComboBoxSortChange);
        QTest::keyClicks(m_form->MaskEditFind, QStringLiteral("1232"));
        TMessageRecorder messages;
        QPointer<TBillingForm> window = m_form->BitBtnEditClick();
        QVERIFY(window);
        // Compares the joined texts rather than a count, so a failure shows what the window said.
        QCOMPARE(Texts(messages).join(u';'), QString());
        QVERIFY(window->BillOpen());
        QCOMPARE(window->BillNumber, qint64(1232));
        QCOMPARE(window->MaskEditPatient->text().trimmed(), QStringLiteral("P1"));
        // Keeps the window from deleting itself on closing, as the test deletes it below. The open
        // bill is abandoned first, so that closing has no unfinished entry to deal with and 1232
        // stays as it was.
        window->ReleaseOnClose = false;
        if (window->BillOpen())
            window->AbandonBill();
        window->close();
        delete window;
    }

    // With no rows there is no current bill for the buttons to act on. The state must follow the
    // list both ways, so Clear has to enable them again.
    void emptyListDisablesTheBillButtons()
    {
        QVERIFY(m_form->BitBtnEdit->isEnabled());
        Type(m_form->EditProvider, QStringLiteral("NOBODY"));
        QTest::mouseClick(m_form->BitBtnApply, Qt::LeftButton);
        QCOMPARE(Listed(), QStringList());
        QVERIFY(!m_form->BitBtnEdit->isEnabled());
        QVERIFY(!m_form->BitBtnClaims->isEnabled());
        QTest::mouseClick(m_form->BitBtnClear, Qt::LeftButton);
        QVERIFY(m_form->BitBtnClaims->isEnabled());
    }

    // Billing history.

    void historyKeysAndOrder()
    {
        ClearRows(*FileForm->BillHistory);
        // The later date is entered first, so the order checked below can only come from the
        // dates, not from the order of entry.
        AddThroughOwnCursor(*FileForm->BillHistory,
                            {{"INVOICE", 1230}, {"DATE", QDate(2024, 3, 3)}, {"DESC", "Second"}});
        AddThroughOwnCursor(*FileForm->BillHistory,
                            {{"INVOICE", 1230}, {"DATE", QDate(2024, 3, 1)}, {"DESC", "First"}});
        AddThroughOwnCursor(*FileForm->BillHistory,
                            {{"INVOICE", 1231}, {"DATE", QDate(2024, 1, 31)}, {"DESC", "Other"}});
        AddThroughOwnCursor(*FileForm->BillHistory, {{"INVOICE", 1232}, {"DESC", "Undated"}});
        {
            // The form must show just the two rows of bill 1230, the older on top.
            std::unique_ptr<TBillHistoryForm> form(OpenHistory(1230));
            TDataGridModel *model = form->DSHistory;
            QCOMPARE(model->rowCount(), 2);
            QCOMPARE(model->data(model->index(0, 3), Qt::DisplayRole).toString().trimmed(),
                     QStringLiteral("First"));
            form->BitBtnCancel->click();
        }
        {
            std::unique_ptr<TBillHistoryForm> form(OpenHistory(1231));
            form->DBGrid1->setFocus();
            form->DBGrid1->setCurrentIndex(form->DSHistory->index(0, 0));
            // Shift+Up must move the date a day forward; 31 January becomes 1 February, so the
            // step also crosses the end of a month.
            QTest::keyClick(form->DBGrid1, Qt::Key_Up, Qt::ShiftModifier);
            form->BitBtnOK->click();
        }
        {
            std::unique_ptr<TBillHistoryForm> form(OpenHistory(1232));
            form->DBGrid1->setFocus();
            form->DBGrid1->setCurrentIndex(form->DSHistory->index(0, 0));
            // The first + has to fill the empty date with today, the second moves it to tomorrow
            // and the - brings it back, so today is what OK must store.
            QTest::keyClicks(form->DBGrid1, QStringLiteral("+"));
            QTest::keyClicks(form->DBGrid1, QStringLiteral("+"));
            QTest::keyClicks(form->DBGrid1, QStringLiteral("-"));
            form->BitBtnOK->click();
        }
        const QList<QVariantMap> rows = HistoryRows();
        // Four rows in all: the keys changed rows in place and added none.
        QCOMPARE(rows.size(), 4);
        for (const QVariantMap &row : rows) {
            if (row.value("DESC").toString() == u"Other")
                QCOMPARE(row.value("DATE").toDate(), QDate(2024, 2, 1));
            if (row.value("DESC").toString() == u"Undated")
                QCOMPARE(row.value("DATE").toDate(), Today());
        }
    }

    void historyNewDeleteCancel()
    {
        ClearRows(*FileForm->BillHistory);
        AddThroughOwnCursor(*FileForm->BillHistory,
                            {{"INVOICE", 1233}, {"DATE", QDate(2024, 4, 11)}, {"DESC", "Claim"}});
        {
            std::unique_ptr<TBillHistoryForm> form(OpenHistory(1233));
            form->BitBtnNew->click();
            QCOMPARE(form->DSHistory->rowCount(), 2);
            // Cancel has to drop the new row, though the grid already shows it; the stored count
            // stays at one.
            form->BitBtnCancel->click();
        }
        QCOMPARE(HistoryRows().size(), 1);
        {
            std::unique_ptr<TBillHistoryForm> form(OpenHistory(1233));
            form->BitBtnNew->click();
            form->BitBtnOK->click();
        }
        QList<QVariantMap> rows = HistoryRows();
        QCOMPARE(rows.size(), 2);
        // The new row takes over the form's bill number and today's date, and comes second because
        // 20 June follows 11 April.
        QCOMPARE(rows.at(0).value("INVOICE").toLongLong(), qint64(1233));
        QCOMPARE(rows.at(1).value("DATE").toDate(), Today());
        {
            std::unique_ptr<TBillHistoryForm> form(OpenHistory(1233));
            TMessageRecorder messages;
            // The answer is set before the click, since the question is asked while the click is
            // being handled.
            messages.Answer(mrNo);
            form->BitBtnDelete->click();
            QCOMPARE(messages.Last().text, QStringLiteral("Delete record?"));
            QCOMPARE(form->DSHistory->rowCount(), 2);
            messages.Answer(mrYes);
            // The form opens on its first row, so the claim of 11 April is the one deleted; the
            // row left has today's date. OK then carries the deletion into the stored rows.
            form->BitBtnDelete->click();
            QCOMPARE(form->DSHistory->rowCount(), 1);
            form->BitBtnOK->click();
        }
        rows = HistoryRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.at(0).value("DATE").toDate(), Today());
    }
};

// Creates the QApplication the windows need, then runs the slots. The .moc is included after the
// class because a class with Q_OBJECT is declared in this source file rather than in a header.
QTEST_MAIN(TstBillManagement)
#include "tst_billmanagement.moc"
