/*
 * Opens the ledger form on a seeded family of patients and checks what its embedded view shows and
 * what its buttons ask for. The tests that need a form get it from Open, work its check boxes and
 * buttons with real clicks, read the results from the view's data sets and grids, and hand the
 * form to DiscardWindow. The hook OpenBillingWindow is replaced for the length of each test, so a
 * click that would open billing ends up as an entry in m_requests. The width test needs no form
 * and calls LedgerColumnWidths directly.
 */
#include "billingfixture.h"

#include "framework/dbgrid.h"
#include "patients/ledgermodel.h"
#include "patients/ledgerview.h"
#include "patients/ledgerzoomform.h"
#include "patients/patientledger.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

// The "Patient Ledger" window opened from the patient file's zoom.
class TstLedgerWindow : public QObject
{
    Q_OBJECT

    TBillingFixture m_fx;
    // Filled by the hook set in init and emptied there too, so its size counts the requests of the
    // current test alone.
    QList<TBillRequest> m_requests;

    // G1's family P1 and P2, the guarantor holding a family balance of 150.00; P3's party
    // is P1 and it has no bills. P1 has a charge with notes, a sales-tax line and a payment.
    void Reset()
    {
        TFileForm &files = *m_fx.Form;
        // The four tables are emptied first, so the row counts and descriptions the tests compare
        // come from the rows added below and nothing else.
        for (TTable *table : {files.Patient, files.Contact, files.Invoice, files.Tran})
            m_fx.Clear(*table);
        m_fx.Add(*files.Contact, {{"CODE", "G1"}, {"TYPE", "G"}, {"FAMILY_BAL", Money("150.00")}});
        // P1's own 9.00 differs from the guarantor's 150.00 on purpose: a label reading $9.00
        // would show that the balance came from the wrong record.
        m_fx.Add(*files.Patient, {{"CODE", "P1"}, {"FIRSTNAME", "Ann"}, {"LASTNAME", "Lee"},
                                  {"CLIENTTYPE", "G"}, {"CLIENT", "G1"},
                                  {"FAMILY_BAL", Money("9.00")}});
        m_fx.Add(*files.Patient, {{"CODE", "P2"}, {"FIRSTNAME", "Bo"}, {"LASTNAME", "Lee"},
                                  {"CLIENTTYPE", "G"}, {"CLIENT", "G1"}});
        // Here the balance expected is the patient's own 20.00, which differs both from P1's 9.00
        // and from G1's 150.00, so each wrong source would be noticed.
        m_fx.Add(*files.Patient, {{"CODE", "P3"}, {"FIRSTNAME", "Cy"}, {"LASTNAME", "Lee"},
                                  {"CLIENTTYPE", "P"}, {"CLIENT", "P1"},
                                  {"FAMILY_BAL", Money("20.00")}});
        m_fx.Add(*files.Invoice, {{"INVOICE", 1}, {"PATIENT", "P1"}, {"CLIENT", "G1"},
                                  {"DATE", QDate(2008, 3, 5)}, {"BALANCE", Money("30.00")}});
        // Another patient's bill under the same client G1. Its line must stay out of P1's ledger
        // until the family box is ticked.
        m_fx.Add(*files.Invoice, {{"INVOICE", 2}, {"PATIENT", "P2"}, {"CLIENT", "G1"},
                                  {"DATE", QDate(2008, 3, 6)}, {"BALANCE", Money("10.00")}});
        // Adds a ledger line with the usual values. The extra values go in last and replace a
        // default with the same key; the result of Add is passed on so that a caller can keep the
        // record number.
        const auto line = [&](const char *patient, int invoice, const char *type,
                              const char *desc, const QVariantMap &more = {}) {
            QVariantMap values{{"PATIENT", patient}, {"CLIENT", "G1"}, {"INVOICE", invoice},
                               {"DATE", QDate(2008, 3, 5)}, {"CODE_TYPE", type}, {"DESC", desc}};
            values.insert(more);
            return m_fx.Add(*files.Tran, values);
        };
        line("P1", 1, "CH", "Visit", {{"NOTES", "see chart"}});
        m_taxLine = line("P1", 1, "CH", "Tax", {{"TAXFLAG", "Y"}});
        line("P1", 1, "PP", "Payment");
        line("P2", 2, "CH", "Child visit");
    }
    // Record number of P1's sales-tax line, renewed by each Reset. EditItemAndRights turns it into
    // a grid row with RowOfRecno, so the test does not depend on where the line is sorted.
    qint64 m_taxLine = 0;

    // Gives back a form that is set up for the patient. PatientCode has to be filled before
    // FormSetup, which is given no patient as an argument. The caller ends the form with
    // DiscardWindow.
    TLedgerZoomForm *Open(const char *patient)
    {
        TLedgerZoomForm *window = nullptr;
        CreateLocalisedForm(window);
        window->PatientCode = QLatin1String(patient);
        window->FormSetup();
        return window;
    }

    static QStringList Descriptions(TLedgerView *view)
    {
        QStringList texts;
        // The column is looked up by field name, so a change in column order does not upset the
        // tests. Rows are read from top to bottom, which makes each comparison check the order of
        // the lines as well.
        const int column = view->DSLedger->ColumnOf("DESC");
        for (int row = 0; row < view->DSLedger->rowCount(); ++row)
            texts << view->DSLedger->data(view->DSLedger->index(row, column)).toString();
        return texts;
    }

private slots:
    void init()
    {
        // QSKIP returns from init at once, so without a practice neither the rows nor the hook are
        // set up.
        if (!m_fx.Start())
            QSKIP("no practice for this engine");
        Reset();
        m_requests.clear();
        OpenBillingWindow = [this](const TBillRequest &request) { m_requests << request; };
    }
    void cleanup()
    {
        // The hook's lambda captures this test object, so it must not stay behind in a variable
        // that outlives the test.
        OpenBillingWindow = nullptr;
        m_fx.Stop();
    }

    void CaptionBalancesAndNotes()
    {
        TLedgerZoomForm *window = Open("P1");
        QVERIFY(window->windowTitle().startsWith("Patient Ledger - "));
        QCOMPARE(window->LabelFamilyBalance->text(), QString("$150.00"));
        TLedgerView *view = window->LedgerView;
        QCOMPARE(Descriptions(view), (QStringList{"Visit", "Tax", "Payment"}));
        // Row 0 is the "Visit" line, the one line seeded with NOTES; the star after its date is
        // the sign that notes exist.
        const QModelIndex date = view->DSLedger->index(0, view->DSLedger->ColumnOf("DATE"));
        QVERIFY(view->DSLedger->data(date).toString().endsWith(" *"));
        QVERIFY(view->BitBtnEditItem->isEnabled());
        DiscardWindow(window);
        // A patient whose party is another patient shows its own family balance.
        window = Open("P3");
        QCOMPARE(window->LabelFamilyBalance->text(), QString("$20.00"));
        QCOMPARE(window->LedgerView->DSLedger->rowCount(), 0);
        QCOMPARE(window->LedgerView->DSInvoice->rowCount(), 0);
        // With no line in the ledger there is nothing to edit, so the button is off here, while it
        // was on for P1 with three lines.
        QVERIFY(!window->LedgerView->BitBtnEditItem->isEnabled());
        DiscardWindow(window);
    }

    void FamilySwitchesAndEstimates()
    {
        TLedgerZoomForm *window = Open("P1");
        TLedgerView *view = window->LedgerView;
        // click() is used because it also emits the clicked signal, as a user's click does;
        // setChecked would only emit toggled.
        view->CheckBoxFamily->click();
        QCOMPARE(Descriptions(view), (QStringList{"Visit", "Tax", "Payment", "Child visit"}));
        // Payments only thins out the ledger patient's own lines only.
        view->CheckBoxPayments->click();
        // Of P1's three lines the two charges go and the payment stays. "Child visit" is a charge
        // as well, but it belongs to P2 and is left alone.
        QCOMPARE(Descriptions(view), (QStringList{"Payment", "Child visit"}));
        view->CheckBoxEstimates->click();
        // Showing estimates both disables the payments box and clears its tick, so no payments
        // filter stays active behind a box that cannot be clicked.
        QVERIFY(!view->CheckBoxPayments->isEnabled());
        QVERIFY(!view->CheckBoxPayments->isChecked());
        view->CheckBoxSummary->click();
        // The bill grid's columns share its width equally.
        QTRY_VERIFY(view->DBGridInvoice->width() > 200);
        // Run once the grid has a real width, because the shares are worked out from it.
        view->SizeLedgerColumns();
        // The first column takes what rounding leaves; the last stretches to the edge.
        const int columns = view->DSInvoice->columnCount();
        // Column 1 serves as the measure, since the first and last columns may differ from an
        // equal share.
        const int each = view->DBGridInvoice->columnWidth(1);
        QVERIFY(each > 20);
        for (int column = 2; column + 1 < columns; ++column)
            QCOMPARE(view->DBGridInvoice->columnWidth(column), each);
        // Whole-pixel shares leave less than one pixel for each column. Six columns in 500 pixels,
        // for example, get 83 each and 2 are left over, well within the limit of 6.
        QVERIFY(std::abs(view->DBGridInvoice->columnWidth(0) - each) <= columns);
        view->CheckBoxEstimates->click();
        // Estimates is off again but summary is still ticked, and either of the two is enough to
        // keep the payments box disabled. It comes back only after both are cleared.
        QVERIFY(!view->CheckBoxPayments->isEnabled());
        view->CheckBoxSummary->click();
        QVERIFY(view->CheckBoxPayments->isEnabled());
        DiscardWindow(window);
    }

    // The window opens with every title readable, on the lines, the plans and the bills, and
    // its columns share the width it opened with: the description takes what the fixed
    // columns leave, the amount its own share.
    void ColumnsShowTheirTitles()
    {
        TLedgerZoomForm *window = Open("P1");
        window->show();
        TLedgerView *view = window->LedgerView;
        QTRY_VERIFY(view->DBGridLedger->isVisible());
        // CutColumnTitles lists the titles that do not fit their column, so an empty list is the
        // wanted result and a failure names the columns at fault.
        QCOMPARE(CutColumnTitles(*view->DBGridLedger), QStringList());
        const int viewport = view->DBGridLedger->viewport()->width();
        const int amount = view->DBGridLedger->columnWidth(view->DSLedger->ColumnOf("EXTENDED"));
        // The amount must stay under a fifth of the visible width: in a viewport of 1000 pixels,
        // 199 passes and 200 fails.
        QVERIFY2(amount < viewport / 5,
                 qPrintable(QStringLiteral("amount %1 of %2").arg(amount).arg(viewport)));
        // Estimates use the same grid as the ledger lines, so its titles are measured again in
        // this mode before moving on to the bills.
        view->CheckBoxEstimates->click();
        QCOMPARE(CutColumnTitles(*view->DBGridLedger), QStringList());
        view->CheckBoxEstimates->click();
        view->CheckBoxSummary->click();
        QTRY_VERIFY(view->DBGridInvoice->isVisible());
        QCOMPARE(CutColumnTitles(*view->DBGridInvoice), QStringList());
        DiscardWindow(window);
    }

    void EditItemAndRights()
    {
        TLedgerZoomForm *window = Open("P1");
        TLedgerView *view = window->LedgerView;
        view->DBGridLedger->selectRow(view->DSLedger->RowOfRecno(m_taxLine));
        view->BitBtnEditItem->click();
        QCOMPARE(m_requests.size(), 1);
        QCOMPARE(m_requests[0].OpenBillNo, 1);
        // The request for a tax line names its bill, number 1, but no line to go to: LocateRecNo
        // stays 0 although the selected row has a record number.
        QCOMPARE(m_requests[0].LocateRecNo, 0);
        // The rights are taken away while the window is already open, so the refusal has to come
        // from a check made at the click.
        m_fx.SetRights({});
        TMessageRecorder messages;
        for (QPushButton *button : {view->BitBtnNewBill, view->BitBtnNewPlan, view->BitBtnEditItem}) {
            // Missing rights do not grey the buttons out; each stays enabled and answers with the
            // message.
            QVERIFY(button->isEnabled());
            button->click();
        }
        QCOMPARE(Texts(messages),
                 QStringList(3, "Password clearance does not allow access to this feature."));
        // Still the one request from the tax line above, so none of the three refused clicks
        // reached billing.
        QCOMPARE(m_requests.size(), 1);
        m_fx.SecurityOff();
        DiscardWindow(window);
    }

    void ColumnWidths_data()
    {
        QTest::addColumn<bool>("estimates");
        QTest::addColumn<QStringList>("widths"); // DATE PatientName MOD1 EXTENDED DESC EST_DONE
        // Widths for 1100 pixels. The listed columns take 100 + 125 + 33 + 100 + 234 = 592, and
        // the rest is left to columns not compared here. The plans row adds EST_DONE with 40 and
        // narrows MOD1, the amount and the description.
        QTest::newRow("lines") << false << QStringList{"100", "125", "33", "100", "234", ""};
        QTest::newRow("plans") << true << QStringList{"100", "125", "25", "85", "199", "40"};
    }
    void ColumnWidths()
    {
        QFETCH(bool, estimates);
        QFETCH(QStringList, widths);
        const QHash<QString, int> got = LedgerColumnWidths(1100, estimates);
        QStringList texts;
        // A field that is not in the map becomes an empty text instead of 0, which tells a column
        // that does not exist from one without width.
        for (const char *field : {"DATE", "PatientName", "MOD1", "EXTENDED", "DESC", "EST_DONE"})
            texts << (got.contains(field) ? QString::number(got.value(field)) : QString());
        QCOMPARE(texts, widths);
    }
};

QTEST_MAIN(TstLedgerWindow)
#include "tst_ledgerwindow.moc"
