/*
 * Checks the patient ledger against a small set of bills and lines whose amounts and dates are
 * worked out to tell the filters apart. initTestCase adds the rows, fixes today's date and
 * replaces the billing window with a recorder of requests. A test moves the shared patient cursor
 * with OnPatient, hands it to a ledger view or page, works the switches and reads the texts back
 * from the model with Column. The cursor, the rows and the recorded requests are shared, so each
 * test that needs a patient places the cursor itself. Process-wide settings, such as the clock and
 * the billing hook, are put back at the end.
 */
#include "../data/practicefixture.h"

#include "data/tableservices.h"
#include "data/views/tablemodel.h"
#include "framework/dbgrid.h"
#include "framework/dateroutines.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/maskedit.h"
#include "framework/messagerecorder.h"
#include "patients/ledgermodel.h"
#include "patients/ledgerview.h"
#include "patients/patientledger.h"
#include "patients/patientledgerpage.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QtTest>

// Patients "10" (self) and "11" (whose responsible party is patient "10") form a family;
// "100" is another account whose code starts with the family's.
class TstPatientLedger : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TPracticeFixture> m_fixture;
    TFakeFileFormHost m_host;
    std::unique_ptr<TFileForm> m_form;
    // The one patient cursor that the views and pages are given as a raw pointer. It lives for the
    // whole run and so outlasts each view, which is local to its test.
    std::unique_ptr<TTable> m_patient;
    // Record numbers of the tax line and the office visit, noted by AddLine so that a test can
    // select those lines without relying on their position.
    qint64 m_taxLine = 0;
    qint64 m_chargeLine = 0;
    // What the ledger asked billing to open, in order of the clicks; no window appears.
    QList<TBillRequest> m_requests;

    // Rows go in through cursors of their own, so no posting rule of the data module runs.
    qint64 Add(TTable &shared, const QVariantMap &values)
    {
        return AddThroughOwnCursor(shared, values);
    }

    // Adds one ledger line, with more adding to or replacing the given values. It also notes the
    // two lines that editItemOpensTheBillOfTheLine needs: the tax line by the presence of TAXFLAG,
    // the charge by its description, so "Office visit" must stay unique.
    void AddLine(const char *patient, const char *client, int invoice, const QDate &date,
                 const char *type, const char *desc, const char *extended,
                 const QVariantMap &more = {})
    {
        QVariantMap values{{"PATIENT", patient}, {"CLIENT", client}, {"INVOICE", invoice},
                           {"DATE", date}, {"CODE_TYPE", type}, {"DESC", desc},
                           {"EXTENDED", extended}};
        values.insert(more);
        const qint64 recno = Add(*m_form->Tran, values);
        if (more.contains("TAXFLAG"))
            m_taxLine = recno;
        if (QLatin1String(desc) == u"Office visit")
            m_chargeLine = recno;
    }

    // Moves the shared cursor. Views read the patient from it, so a view that is already attached
    // needs OpenTab again after a move.
    void OnPatient(const QString &code)
    {
        QVERIFY(m_patient->FindKey({code}));
    }

    // The shown texts of one column, top to bottom. The column is looked up by field name, so the
    // tests do not depend on the column order.
    static QStringList Column(TLedgerModel *model, const QString &field)
    {
        QStringList texts;
        const int column = model->ColumnOf(field);
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->data(model->index(row, column)).toString();
        return texts;
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<TPracticeFixture>();
        QUIL_REQUIRE_PRACTICE(*m_fixture);
        m_form = m_fixture->Start(m_host);
        QVERIFY(!m_form->Aborted);
        ResetFormRegistry();
        // Today is fixed, so a new plan is dated 06/01/2008 whenever the tests run.
        SetDateClock([] { return QDate(2008, 6, 1); });
        // The hook holds a pointer to this object, so cleanupTestCase must clear it.
        OpenBillingWindow = [this](const TBillRequest &request) { m_requests << request; };

        TTable &patients = *m_form->Patient;
        Add(patients, {{"CODE", "10"}, {"FIRSTNAME", "Ann"}, {"LASTNAME", "Lee"},
                       {"CLIENTTYPE", "S"}, {"CLIENT", "10"}, {"FAMILY_BAL", "40.00"},
                       {"BALANCE", "30.00"}, {"LAST_PDATE", QDate(2008, 2, 1)},
                       {"LAST_PMT", "20.00"}});
        // Bo's own family balance is zero. The $40.00 that the captions show for him can therefore
        // only come from Ann's row.
        Add(patients, {{"CODE", "11"}, {"FIRSTNAME", "Bo"}, {"LASTNAME", "Lee"},
                       {"CLIENTTYPE", "P"}, {"CLIENT", "10"}, {"FAMILY_BAL", "0.00"}});
        Add(patients, {{"CODE", "100"}, {"FIRSTNAME", "Cy"}, {"LASTNAME", "Ray"},
                       {"CLIENTTYPE", "S"}, {"CLIENT", "100"}});
        // A guarantor code that no contact has, and no bills or lines: the case of an unknown
        // responsible party and of an empty ledger.
        Add(patients, {{"CODE", "12"}, {"FIRSTNAME", "Di"}, {"LASTNAME", "Lee"},
                       {"CLIENTTYPE", "G"}, {"CLIENT", "NOSUCH"}});

        TTable &bills = *m_form->Invoice;
        // Bill 1 is Ann's and open, bill 2 hers and paid, bill 3 Bo's and open. Their balances of
        // 30 and 10 make up the family's 40.
        Add(bills, {{"INVOICE", 1}, {"PATIENT", "10"}, {"CLIENT", "10"},
                    {"DATE", QDate(2008, 1, 5)}, {"BALANCE", "30.00"}});
        Add(bills, {{"INVOICE", 2}, {"PATIENT", "10"}, {"CLIENT", "10"},
                    {"DATE", QDate(2008, 4, 1)}, {"BALANCE", "0.00"}});
        Add(bills, {{"INVOICE", 3}, {"PATIENT", "11"}, {"CLIENT", "10"},
                    {"DATE", QDate(2008, 3, 1)}, {"BALANCE", "10.00"}});
        Add(bills, {{"INVOICE", 4}, {"PATIENT", "100"}, {"CLIENT", "100"},
                    {"DATE", QDate(2008, 3, 1)}, {"BALANCE", "5.00"}});

        // The visit of 50 less the payment of 20 leaves the 30 still open on bill 1.
        AddLine("10", "10", 1, QDate(2008, 1, 5), "CH", "Office visit", "50.00");
        AddLine("10", "10", 1, QDate(2008, 1, 5), "CH", "Sales tax", "0.00",
                {{"TAXFLAG", "Y"}});
        AddLine("10", "10", 1, QDate(2008, 2, 1), "PP", "Payment", "-20.00",
                {{"NOTES", "paid cash"}});
        // The extended amount is zero and the 30.00 is in AMOUNT, so a ledger that showed EXTENDED
        // for this line would read $0.00.
        AddLine("10", "10", 2, QDate(2008, 4, 1), "DD", "Deductible", "0.00",
                {{"AMOUNT", "30.00"}});
        AddLine("11", "10", 3, QDate(2008, 3, 1), "CH", "Child visit", "10.00");
        // Code "100" begins with "10", so a family search that compared only the start of the code
        // would bring in this line.
        AddLine("100", "100", 4, QDate(2008, 3, 2), "CH", "Other account", "5.00");
        // Estimates are in a table of their own and must not appear among the ledger lines until
        // the switch is on.
        Add(*m_form->EstimateDetail, {{"PATIENT", "10"}, {"CLIENT", "10"}, {"INVOICE", 7},
                                      {"DATE", QDate(2008, 5, 1)}, {"DESC", "Crown"},
                                      {"EXTENDED", "900.00"}, {"EST_DONE", true},
                                      {"EST_BILLED", false}});

        m_patient = std::make_unique<TTable>();
        CloneTableSettings(*m_patient, *m_form->Patient);
        // OnPatient finds patients by code, which needs this index.
        m_patient->SetIndexName(QStringLiteral("CODE"));
        m_patient->Open();
    }

    // The global hook and clock go first, then the cursor, the file form and last the practice
    // they all read from.
    void cleanupTestCase()
    {
        OpenBillingWindow = nullptr;
        SetDateClock({});
        m_patient.reset();
        ResetFormRegistry();
        m_form.reset();
        m_fixture.reset();
    }

    void linesFollowSwitchesAndDates_data()
    {
        QTest::addColumn<bool>("family");
        QTest::addColumn<bool>("paymentsOnly");
        QTest::addColumn<bool>("unpaid");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("lines");

        const QStringList own = {"Office visit", "Sales tax", "Payment", "Deductible"};
        QTest::newRow("own lines") << false << false << false << "" << "" << own;
        // The start date is included: the payment of 02/01/2008 is kept, the lines of 01/05 drop
        // out.
        QTest::newRow("from a date, no end")
            << false << false << false << "02/01/2008" << "" << QStringList{"Payment", "Deductible"};
        // A date that cannot be read sets no limit on its side, so the January lines stay. The end
        // date still works and leaves out the deductible of 04/01.
        QTest::newRow("unreadable from")
            << false << false << false << "13/45/2008" << "03/01/2008"
            << QStringList{"Office visit", "Sales tax", "Payment"};
        // A reversed range gives an empty list and is not turned round.
        QTest::newRow("from after to") << false << false << false << "05/01/2008" << "01/01/2008"
                                       << QStringList{};
        QTest::newRow("family, payments only")
            << true << true << false << "" << "" << QStringList{"Payment", "Child visit"};
        // Lines are kept by the balance of their bill: the three lines of bill 1 stay, the
        // deductible goes with the paid bill 2.
        QTest::newRow("unpaid bills")
            << false << false << true << "" << "" << QStringList{"Office visit", "Sales tax", "Payment"};
    }

    void linesFollowSwitchesAndDates()
    {
        QFETCH(bool, family);
        QFETCH(bool, paymentsOnly);
        QFETCH(bool, unpaid);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, lines);

        OnPatient(QStringLiteral("10"));
        TLedgerView view(TLedgerView::TMode::Tab);
        view.SetPatient(m_patient.get());
        view.OpenTab();
        view.CheckBoxFamily->setChecked(family);
        view.CheckBoxPayments->setChecked(paymentsOnly);
        view.CheckBoxUnpaid->setChecked(unpaid);
        view.MaskEditLedgerDate1->setText(from);
        view.MaskEditLedgerDate2->setText(to);
        // Called once all the switches and both dates are set, so the list is built from the full
        // combination.
        view.MaskEditLedgerDate1Change();
        QCOMPARE(Column(view.DSLedger, QStringLiteral("DESC")), lines);
        // Editing needs a line to edit, so the button follows whether the list is empty.
        QCOMPARE(view.BitBtnEditItem->isEnabled(), !lines.isEmpty());
    }

    void billsFollowFamilyDatesAndUnpaid()
    {
        OnPatient(QStringLiteral("10"));
        TLedgerView view(TLedgerView::TMode::Tab);
        view.SetPatient(m_patient.get());
        view.CheckBoxSummary->click();
        view.OpenTab();
        // The view itself is never shown, so isVisible would be false for all its children;
        // isVisibleTo tells whether they would appear with it.
        QVERIFY(view.DBGridInvoice->isVisibleTo(&view));
        QVERIFY(!view.PanelLedgerDates->isVisibleTo(&view));
        QVERIFY(!view.CheckBoxPayments->isEnabled());
        QCOMPARE(Column(view.DSInvoice, QStringLiteral("INVOICE")), (QStringList{"1", "2"}));

        view.CheckBoxFamily->click();
        // The family adds Bo's bill 3 but not bill 4, which belongs to account 100.
        QCOMPARE(Column(view.DSInvoice, QStringLiteral("INVOICE")),
                 (QStringList{"1", "2", "3"}));
        QCOMPARE(Column(view.DSInvoice, QStringLiteral("PatientName")),
                 (QStringList{"Ann Lee", "Ann Lee", "Bo Lee"}));
        view.MaskEditLedgerDate1->setText(QStringLiteral("02/01/2008"));
        // The new start date drops bill 1, of 01/05/2008. Setting the text is enough to filter the
        // bills again.
        QCOMPARE(Column(view.DSInvoice, QStringLiteral("INVOICE")), (QStringList{"2", "3"}));
        view.CheckBoxUnpaid->click();
        // Bill 2 has no balance left, so only bill 3 passes both the date and the unpaid switch.
        QCOMPARE(Column(view.DSInvoice, QStringLiteral("INVOICE")), (QStringList{"3"}));
    }

    void linesShowDeductibleNotesAndEstimates()
    {
        OnPatient(QStringLiteral("10"));
        TLedgerView view(TLedgerView::TMode::Tab);
        view.SetPatient(m_patient.get());
        view.OpenTab();
        const int done = view.DSLedger->ColumnOf(QStringLiteral("EST_DONE"));
        QVERIFY(view.DBGridLedger->isColumnHidden(done));
        // Negative amounts are shown in brackets, so -20.00 reads ($20.00). The deductible shows
        // the 30.00 of its AMOUNT.
        QCOMPARE(Column(view.DSLedger, QStringLiteral("EXTENDED")),
                 (QStringList{"$50.00", "$0.00", "($20.00)", "$30.00"}));
        // The star marks a line with notes: the payment has "paid cash", the visit in the row
        // above has none.
        QCOMPARE(Column(view.DSLedger, QStringLiteral("DATE"))[2], u"02/01/2008 *");
        QCOMPARE(Column(view.DSLedger, QStringLiteral("DATE"))[0], u"01/05/2008");
        // The last line is current, and its notes show.
        QCOMPARE(view.DBGridLedger->currentIndex().row(), 3);

        // Payments is switched on first to show that turning on estimates both clears and disables
        // it.
        view.CheckBoxPayments->click();
        view.CheckBoxEstimates->click();
        QVERIFY(!view.CheckBoxPayments->isChecked());
        QVERIFY(!view.CheckBoxPayments->isEnabled());
        QVERIFY(!view.DBGridLedger->isColumnHidden(done));
        QCOMPARE(Column(view.DSLedger, QStringLiteral("DESC")), QStringList{"Crown"});
        QCOMPARE(Column(view.DSLedger, QStringLiteral("EST_DONE")), QStringList{"Yes"});
        QCOMPARE(Column(view.DSLedger, QStringLiteral("EST_BILLED")), QStringList{"No"});

        view.CheckBoxEstimates->click();
        QVERIFY(view.CheckBoxPayments->isEnabled());
        // Payments comes back enabled but not checked again, so all four lines are listed.
        QCOMPARE(view.DSLedger->rowCount(), 4);
    }

    void editItemOpensTheBillOfTheLine()
    {
        OnPatient(QStringLiteral("10"));
        TLedgerView view(TLedgerView::TMode::Tab);
        view.SetPatient(m_patient.get());
        view.OpenTab();
        m_requests.clear();

        view.DBGridLedger->selectRow(view.DSLedger->RowOfRecno(m_chargeLine));
        view.BitBtnEditItem->click();
        view.DBGridLedger->selectRow(view.DSLedger->RowOfRecno(m_taxLine));
        view.BitBtnEditItem->click();
        view.BitBtnNewPlan->click();
        QCOMPARE(m_requests.size(), 3);
        QVERIFY(m_requests[0].OpenExisting);
        QCOMPARE(m_requests[0].OpenBillNo, 1);
        QCOMPARE(m_requests[0].LocateRecNo, m_chargeLine);
        QCOMPARE(m_requests[1].OpenBillNo, 1);
        // The tax line opens its bill too, but with record 0, so no line is looked for; the charge
        // above passes its own record number.
        QCOMPARE(m_requests[1].LocateRecNo, 0);
        QVERIFY(m_requests[2].EstimateMode);
        QVERIFY(!m_requests[2].OpenExisting);
        QCOMPARE(m_requests[2].PatientCode, u"10");
        QCOMPARE(m_requests[2].DateText, u"06/01/2008");
        // The request carries the very cursor that the view was given, not a copy of it.
        QCOMPARE(m_requests[2].CallerDataSet, m_patient.get());

        // A patient without lines has nothing to edit.
        OnPatient(QStringLiteral("12"));
        // The cursor was moved under the view, and opening the tab again makes it read the new
        // patient.
        view.OpenTab();
        QCOMPARE(view.DSLedger->rowCount(), 0);
        QVERIFY(!view.BitBtnEditItem->isEnabled());
    }

    // Editing a line is a right of its own, beside the right to bill.
    void editItemNeedsItsOwnRight()
    {
        // The two employees differ in feature 14 alone, so that feature must be what enables the
        // button.
        AddEmployeeWithFeatures(*m_form->Employee, QStringLiteral("BILLER"), {13});
        AddEmployeeWithFeatures(*m_form->Employee, QStringLiteral("EDITOR"), {13, 14});
        QVERIFY(SetPracticeSecuritySwitch(true));
        // Runs on a failed check too, which returns early; otherwise the remaining tests would run
        // with security on and an employee signed in.
        const auto off = qScopeGuard([] {
            SetPracticeSecuritySwitch(false);
            CurrentEmployee.clear();
        });

        OnPatient(QStringLiteral("10"));
        TLedgerView view(TLedgerView::TMode::Tab);
        view.SetPatient(m_patient.get());
        CurrentEmployee = QStringLiteral("BILLER");
        view.OpenTab();
        // Rules out an empty list as the reason for the disabled button.
        QVERIFY(view.DSLedger->rowCount() > 0);
        QVERIFY(!view.BitBtnEditItem->isEnabled());
        CurrentEmployee = QStringLiteral("EDITOR");
        // The right is looked at when the tab opens, so the change of employee shows after opening
        // it again.
        view.OpenTab();
        QVERIFY(view.BitBtnEditItem->isEnabled());
    }

    // The switches an employee leaves the tab with are kept; leaving it with them as they
    // were does not take the employee row, which another workstation may be editing.
    void ledgerSwitchesAreWrittenOnlyWhenChanged()
    {
        AddEmployeeWithFeatures(*m_form->Employee, QStringLiteral("KEEPER"), {});
        CurrentEmployee = QStringLiteral("KEEPER");
        TTable &employees = *m_form->Employee;
        // The table's own handler is kept, called from the counting one and put back at the end.
        // The counter is a local variable, so the counting handler must not stay on the shared
        // table after the test.
        const TTable::TEvent beforeEdit = employees.BeforeEdit;
        int edits = 0;
        employees.BeforeEdit = [&edits, beforeEdit](TTable &table) {
            ++edits;
            if (beforeEdit)
                beforeEdit(table);
        };
        const auto off = qScopeGuard([&employees, beforeEdit] {
            employees.BeforeEdit = beforeEdit;
            CurrentEmployee.clear();
        });

        TLedgerOptions options = LoadLedgerOptions();
        // A new employee starts with the switches off.
        QVERIFY(!options.Summary && !options.Family);
        SaveLedgerOptions(options);
        QCOMPARE(edits, 0);

        options.Summary = true;
        options.Family = true;
        SaveLedgerOptions(options);
        // Two changed switches are written in a single edit of the employee row.
        QCOMPARE(edits, 1);
        const TLedgerOptions kept = LoadLedgerOptions();
        QVERIFY(kept.Summary && kept.Family && !kept.PaymentsOnly && !kept.UnpaidBills);

        // Saving what was just loaded changes nothing, so the count stays at 1.
        SaveLedgerOptions(kept);
        QCOMPARE(edits, 1);
    }

    void accountCaptionsNameTheResponsibleParty_data()
    {
        QTest::addColumn<QString>("patient");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("family");

        QTest::newRow("self") << "10" << "Self" << "$40.00";
        // Another patient is named with code and name, and the family balance is that of the
        // responsible patient: 40.00 from Ann's row, not Bo's 0.00.
        QTest::newRow("another patient") << "11" << "10, Ann Lee (Patient)" << "$40.00";
        // Without a responsible party on file there is no balance to show, so the text is empty
        // and not $0.00.
        QTest::newRow("missing guarantor") << "12" << "Invalid Guarantor Selected" << "";
    }

    void accountCaptionsNameTheResponsibleParty()
    {
        QFETCH(QString, patient);
        QFETCH(QString, client);
        QFETCH(QString, family);

        OnPatient(patient);
        const TAccountCaptions captions = AccountCaptions(*m_patient);
        QCOMPARE(captions.Client, client);
        QCOMPARE(captions.FamilyBalance, family);
    }

    void ledgerPageShowsBalances()
    {
        OnPatient(QStringLiteral("10"));
        TPatientLedgerPage page;
        page.AttachPatient(m_patient.get());
        page.LoadPage();
        QCOMPARE(page.LabelPatientBalance->text(), u"$30.00");
        // Date and amount of the last payment share one label, with four blanks between them.
        QCOMPARE(page.LabelLastPayment->text(), u"02/01/2008    $20.00");
        QCOMPARE(page.LabelLedgerFamilyBalance->text(), u"$40.00");
        // LoadPage fills the ledger as well as the balances: Ann's own four lines are there
        // without a separate call to OpenTab.
        QCOMPARE(page.LedgerView->DSLedger->rowCount(), 4);
    }
};

QTEST_MAIN(TstPatientLedger)
#include "tst_patientledger.moc"
