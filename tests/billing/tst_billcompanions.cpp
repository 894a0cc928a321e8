/*
 * Shows the invoice list, the custom fields window and the print choice to a scripted user and
 * compares what they display, answer and store. One practice engine is started and filled in
 * initTestCase, and the later tests read those rows. Modal windows are answered from callbacks
 * registered on a TDialogRecorder, which has to exist before the call that shows the window. Bill
 * 5 of P1 serves several tests, so the custom fields test cancels its edits instead of posting
 * them.
 */
#include "billingfixture.h"

#include "billing/billingcustomform.h"
#include "billing/billingprintform.h"
#include "billing/invoicelist.h"
#include "data/views/tablemodel.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"
#include "framework/formglobals.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

// The invoice list, the bill's custom fields and the print choice.
class TstBillCompanions : public QObject
{
    Q_OBJECT

private:
    TBillingFixture m_fx;

    // Form 71 has to be ensured before the global InvoiceList is read. The window is shared
    // between tests, so PatientCode and EstimateMode may still hold an earlier test's values;
    // callers set both before showing it.
    TInvoiceList *List()
    {
        EnsureRegisteredForm(71);
        return InvoiceList;
    }

    // Reads the texts through the grid's model, so it sees what the user would see, in row order.
    // Trimming keeps padding of the stored fields out of the comparison; an empty list gives an
    // empty result.
    QStringList Column(TInvoiceList *list, int column)
    {
        QStringList texts;
        QAbstractItemModel *model = list->DBGrid1->model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->data(model->index(row, column)).toString().trimmed();
        return texts;
    }

private slots:
    void initTestCase()
    {
        // A skip raised in initTestCase skips the whole class, so a run without an engine shows
        // skipped tests, not failed ones.
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        TTable &patients = *m_fx.Form->Patient;
        m_fx.Add(patients, {{"CODE", "P1"}, {"LASTNAME", "Smith"}, {"FIRSTNAME", "John"},
                            {"MIDDLE", "Q"}, {"CLIENTTYPE", "S"}, {"CLIENT", "P1"},
                            {"PROVIDER", "DR1"}});
        m_fx.Add(patients, {{"CODE", "P2"}, {"LASTNAME", "Jones"}, {"FIRSTNAME", "Amy"},
                            {"CLIENTTYPE", "S"}, {"CLIENT", "P2"}});
        TTable &bills = *m_fx.Form->Invoice;
        // The bills go in as 5, 9, 7. The expected lists are 9, 5 for P1 and 7, 9, 5 for everyone,
        // so a list left in insertion order fails both.
        m_fx.Add(bills, {{"INVOICE", 5}, {"PATIENT", "P1"}, {"CLIENT", "P1"}, {"CLIENTTYPE", "S"},
                         {"NOTES", "first visit"}, {"DATE", QDate(2008, 1, 2)},
                         {"EMPLOYEE", "DR1"}});
        m_fx.Add(bills, {{"INVOICE", 9}, {"PATIENT", "P1"}, {"CLIENT", "P1"}, {"CLIENTTYPE", "S"},
                         {"NOTES", "follow-up"}, {"DATE", QDate(2008, 2, 2)},
                         {"EMPLOYEE", "DR1"}});
        m_fx.Add(bills, {{"INVOICE", 7}, {"PATIENT", "P2"}, {"CLIENT", "P2"},
                         {"NOTES", "other"}});
        // The estimate's number 3 belongs to no bill, so a list that reads the wrong table shows
        // up at once.
        m_fx.Add(*m_fx.Form->Estimate, {{"INVOICE", 3}, {"PATIENT", "P1"}, {"NOTES", "plan"}});
    }

    void cleanupTestCase() { m_fx.Stop(); }

    void theListShowsOnePatientOrAll_data()
    {
        QTest::addColumn<QString>("patient");
        QTest::addColumn<bool>("estimates");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("second");

        QTest::newRow("one patient") << "P1" << false << QStringList{"9", "5"} << "Notes"
                                     << QStringList{"follow-up", "first visit"};
        // An empty patient code stands for every patient. The second column then carries names in
        // place of notes, and Jones (7) comes before Smith, whose bills keep the higher number
        // first (9, 5).
        QTest::newRow("every patient") << "" << false << QStringList{"7", "9", "5"} << "Name"
                                       << QStringList{"Jones, Amy", "Smith, John Q",
                                                      "Smith, John Q"};
        QTest::newRow("estimates") << "P1" << true << QStringList{"3"} << "Notes"
                                   << QStringList{"plan"};
    }

    void theListShowsOnePatientOrAll()
    {
        QFETCH(QString, patient);
        QFETCH(bool, estimates);
        QFETCH(QStringList, numbers);
        QFETCH(QString, title);
        QFETCH(QStringList, second);
        TInvoiceList *list = List();
        list->PatientCode = patient;
        list->EstimateMode = estimates;
        // No row count can be -1, so the comparison after ShowModal also catches an answer that
        // never ran or stopped early: a failing QCOMPARE in the lambda returns from the lambda,
        // not from the test.
        int rows = -1;
        TDialogRecorder invoiceListShown(TDialogRecorder::OnlyEach);
        invoiceListShown.AnswerEach<TInvoiceList>([&](TInvoiceList &shown) {
            QCOMPARE(Column(&shown, 2), numbers);
            QCOMPARE(Column(&shown, 1), second);
            QCOMPARE(shown.DBGrid1->model()->headerData(1, Qt::Horizontal).toString(), title);
            rows = shown.DBGrid1->model()->rowCount();
            shown.BitBtnCancelClick();
        });
        QCOMPARE(list->ShowModal(), 0);
        QCOMPARE(rows, numbers.size());
        QCOMPARE(list->ResultCode, 0);
        // Cancel still names the row that was current.
        QCOMPARE(QString::number(list->InvoiceNumber), numbers.first());
        // The estimates row went in with true, so this shows that the mode lasts for one showing
        // and has to be set again for the next.
        QVERIFY(!list->EstimateMode);
    }

    void enterChoosesTheRow()
    {
        TInvoiceList *list = List();
        list->PatientCode = QStringLiteral("P1");
        list->EstimateMode = true;
        TDialogRecorder invoiceListShown(TDialogRecorder::OnlyEach);
        invoiceListShown.AnswerEach<TInvoiceList>([](TInvoiceList &shown) {
            shown.DBGrid1->setCurrentIndex(shown.DBGrid1->model()->index(0, 0));
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(shown.DBGrid1, &enter);
        });
        // Set back before the window is shown, so the list reads bills: row 0 of P1 is bill 9,
        // where estimate mode would have offered 3.
        list->EstimateMode = false;
        // A chosen row answers 13, against the 0 that Cancel gives in the test above.
        QCOMPARE(list->ShowModal(), 13);
        QCOMPARE(list->InvoiceNumber, 9);
        QVERIFY(!list->EstimateMode);
    }

    void f7InTheWindowFillsTheBillEdit()
    {
        TBillingForm *window = m_fx.Window();
        window->MaskEditPatient->setText(QStringLiteral("P1"));
        // sendEvent delivers F7 at once and the list opens inside that call, so the answer must be
        // registered first. The list is narrowed by the patient typed into the window: P1 has rows
        // 9 and 5, and row 1 brings back bill 5 with its date and provider.
        TDialogRecorder invoiceListShown(TDialogRecorder::OnlyEach);
        invoiceListShown.AnswerEach<TInvoiceList>([](TInvoiceList &shown) {
            shown.DBGrid1->setCurrentIndex(shown.DBGrid1->model()->index(1, 0));
            shown.BitBtnOKClick();
        });
        QKeyEvent f7(QEvent::KeyPress, Qt::Key_F7, Qt::NoModifier);
        QApplication::sendEvent(window, &f7);
        QCOMPARE(window->MaskEditBill->text(), QStringLiteral("5"));
        QCOMPARE(window->MaskEditDate->text(), QStringLiteral("01/02/2008"));
        QCOMPARE(window->MaskEditProvider->text(), QStringLiteral("DR1"));
        m_fx.Close(window);
    }

    // Takes one bill through three stages: no definitions, five definitions, and the bill held by
    // another session. Grid row n belongs to item n+1 and is stored in CUSTOM n+1, so row 0 writes
    // CUSTOM1 and row 3 writes CUSTOM4. FormShow is called again once the definitions have
    // changed, before rows and masks are checked.
    void customFieldsFollowTheirDefinitions()
    {
        TTable definitions;
        CloneTableSettings(definitions, *m_fx.Form->CustomFields);
        definitions.SetIndexName(QStringLiteral("ITEM"));
        definitions.Open();
        // The twenty empty definitions of bills, as the data module makes them.
        for (int item = 1; item <= TBillingCustomForm::FieldCount; ++item)
            if (!definitions.FindKey({QStringLiteral("BILLING"), item}))
                AddRow(definitions, {{"FILE", "BILLING"}, {"ITEM", item}});
        // Expects the definition row to exist already. A failed QVERIFY leaves just this lambda,
        // so the test is marked failed but carries on with that definition unchanged.
        const auto define = [&](int item, const char *desc, const char *type, int decimals) {
            QVERIFY(definitions.FindKey({QStringLiteral("BILLING"), item}));
            definitions.Edit();
            definitions.FieldByName(QStringLiteral("DESC")).SetAsString(QLatin1String(desc));
            definitions.FieldByName(QStringLiteral("TYPE")).SetAsString(QLatin1String(type));
            definitions.FieldByName(QStringLiteral("DECIMALS")).SetAsInteger(decimals);
            definitions.Post();
        };

        TTable bill;
        CloneTableSettings(bill, *m_fx.Form->Invoice);
        bill.SetIndexName(QStringLiteral("INVOICE"));
        bill.Open();
        QVERIFY(bill.FindKey({5}));

        // Declared after bill, so it is destroyed first and DataSource1 does not outlive the table
        // it points to.
        TBillingCustomForm form;
        form.DataSource1 = &bill;
        form.FormShow();
        // The window itself has not been shown yet, so isVisible would be false for both children;
        // isHidden tells which of them FormShow hid explicitly.
        QVERIFY(form.StringGrid1->isHidden());
        QVERIFY(!form.LabelNone->isHidden());
        QCOMPARE(form.LabelNone->text(), QStringLiteral("** No Custom Fields Defined **"));

        define(1, "Amount", "N", 2);
        define(5, "Seen on", "d", 0);
        // Items 2 to 4 get a type but no description. They still count as rows, with an empty
        // label, because item 5 after them is described.
        define(2, "", "n", 0);
        define(3, "", "p", 0);
        define(4, "", "N", 0);
        form.FormShow();
        QCOMPARE(form.ShownRows(), 5);
        QCOMPARE(form.StringGrid1->item(1, 0)->text().trimmed(), QString());
        QCOMPARE(form.EditMaskOfRow(0), QString());
        QCOMPARE(form.EditMaskOfRow(1), QString());
        QCOMPARE(form.EditMaskOfRow(2), QStringLiteral("!\\(###\\)###-####;1; "));
        // Dates take the mask of the run's short date format.
        QCOMPARE(form.EditMaskOfRow(4), DateEditMask);

        // Typed key by key into the value editor, each keystroke stored.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.StringGrid1->setCurrentCell(0, 1);
        form.StringGrid1->editItem(form.StringGrid1->item(0, 1));
        auto *editor = form.StringGrid1->findChild<TMaskEdit *>();
        QVERIFY(editor);
        // Item 1 is an upper-case N with two decimals: the blank is dropped and "1 2" is stored as
        // 12.00. The next keys extend the same text, giving 1234.00.
        QTest::keyClicks(editor, QStringLiteral("1 2"));
        QCOMPARE(bill.State(), TDataSetState::Edit);
        QCOMPARE(bill.FieldByName(QStringLiteral("CUSTOM1")).AsString(), QStringLiteral("12.00"));
        QTest::keyClicks(editor, QStringLiteral("34"));
        QCOMPARE(bill.FieldByName(QStringLiteral("CUSTOM1")).AsString(), QStringLiteral("1234.00"));
        form.hide();
        // Row 3 is numeric with no decimals, and 12.7 is stored as 0, neither cut to 12 nor
        // rounded to 13.
        form.EditorChanged(3, QStringLiteral("12.7"));
        QCOMPARE(bill.FieldByName(QStringLiteral("CUSTOM4")).AsString(), QStringLiteral("0"));
        // The lower-case n of item 2 keeps the text as typed, unlike the upper-case N of item 1.
        form.EditorChanged(1, QStringLiteral("1 2"));
        QCOMPARE(bill.FieldByName(QStringLiteral("CUSTOM2")).AsString(), QStringLiteral("1 2"));
        // Drops the edits and lets go of the row; otherwise the other session could not take bill
        // 5 below.
        bill.Cancel();

        // Another workstation holds the bill: nothing is stored.
        auto other = m_fx.OtherSession(QStringLiteral("WS2"));
        auto held = m_fx.OtherCursor(*other, *m_fx.Form->Invoice, QStringLiteral("INVOICE"));
        QVERIFY(held->FindKey({5}));
        held->Edit();
        TMessageRecorder messages;
        form.EditorChanged(0, QStringLiteral("99"));
        QCOMPARE(messages.Last().text, QStringLiteral("Billing File in use."));
        QCOMPARE(bill.State(), TDataSetState::Browse);
        held->Cancel();
        // Reads the stored row again: neither the cancelled 1234.00 nor the refused 99 may have
        // reached it.
        bill.Refresh();
        QCOMPARE(bill.FieldByName(QStringLiteral("CUSTOM1")).AsString(), QString());
    }

    void thePrintChoiceAnswersItsButton()
    {
        EnsureRegisteredForm(77);
        QVERIFY(BillingPrintForm);
        // A leftover value is planted so that the 0 after show proves the window resets its
        // answer. Showing it again after Labels, which answers 113, checks that Cancel does not
        // repeat the earlier choice.
        BillingPrintForm->ResultCode = 77;
        BillingPrintForm->show();
        QCOMPARE(BillingPrintForm->ResultCode, 0);
        BillingPrintForm->BitBtnLabels->click();
        QCOMPARE(BillingPrintForm->ResultCode, 113);
        BillingPrintForm->show();
        BillingPrintForm->BitBtnCancel->click();
        QCOMPARE(BillingPrintForm->ResultCode, 0);
    }
};

QTEST_MAIN(TstBillCompanions)
#include "tst_billcompanions.moc"
