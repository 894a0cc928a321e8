/*
 * Drives the transaction entry window through its grid, commands and bill header, then compares
 * stored rows, cell texts, labels and messages with what is expected. One fixture serves the whole
 * run: the patients, codes and fees added at the start stay, while bills and lines are cleared
 * before each test or data row. A test opens a window through one of the helpers, sends keys or
 * calls handlers, and reads results from the window or from the tables. Global switches and hooks
 * that a test sets are put back in the clean-up step, so tests must not rely on each other's
 * order.
 */
#include "billingfixture.h"

#include "framework/chartrenderer.h"
#include "framework/dentalchart.h"
#include "billing/linegrid.h"
#include "patients/patientsforms.h"
#include "patients/recallform.h"
#include "platform/dictationengine.h"
#include "framework/moneytext.h"

#include "framework/datagrid.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>

// The line grid of the transaction entry window, its commands, and the dental chart marks
// of posted lines.
class TstBillingGrid : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests. Patient rows survive from one test to the next, so a test that depends
    // on a patient's totals or charts first sets those fields itself.
    TBillingFixture m_fx;
    // Set by Open or OpenEmptyShown; the other helpers use it without a null check, so one of
    // these two has to run first.
    TBillingForm *m_window = nullptr;

    // With no bill number a new bill is started for the patient. A QVERIFY that fails in a helper
    // returns from the helper alone: the failure is recorded, but the calling test carries on.
    void Open(const QString &patient = QStringLiteral("P1"), const QString &bill = {},
              bool estimate = false)
    {
        m_window = m_fx.Window(estimate);
        QVERIFY(m_fx.Open(m_window, patient, bill));
    }

    QVariantMap Patient(const QString &code)
    {
        return m_fx.Row(*m_fx.Form->Patient, QStringLiteral("CODE"), {code});
    }

    // The cell in the table's current row. CurrentRow() can be negative when there is no current
    // row, and the clamp then gives row 0.
    QModelIndex Cell(int column)
    {
        TTableModel &model = *m_window->DBGrid1->TableModel();
        return model.index(std::max(model.CurrentRow(), 0), column);
    }

    // Keys land where a user's would: in the cell editor when one is open, else in the grid.
    QWidget *GridTarget()
    {
        // focusWidget() is null when no window of the application is active, and the focus may sit
        // outside the grid; both cases fall back to the grid itself.
        QWidget *focus = QApplication::focusWidget();
        TDataGrid *grid = m_window->DBGrid1;
        return focus && (focus == grid || grid->isAncestorOf(focus)) ? focus : grid;
    }
    void Key(Qt::Key key, int times = 1)
    {
        // The target is looked up again for each press, because a key may open or close the cell
        // editor and so move the focus.
        for (int n = 0; n < times; ++n)
            QTest::keyClick(GridTarget(), key);
    }
    // The first character may land on the grid and open an editor; the later ones then go to that
    // editor. Text must stay within Latin-1, since toLatin1() turns other characters into 0.
    void Type(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(GridTarget(), c.toLatin1());
    }
    // The window shown with the bill open and the focus in the grid, on the new line.
    void OpenShown(const QString &patient)
    {
        Open(patient);
        m_window->resize(1000, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // Focus checks and GridTarget() need an active window, so it is activated before the grid
        // takes the focus.
        QApplication::setActiveWindow(m_window);
        m_window->DBGrid1->setFocus();
        // Tests that use this helper count on a new bill starting with one unposted line.
        QCOMPARE(m_window->TableTran->State(), TDataSetState::Insert);
    }
    // From the start date of a new line: the code, then over to the amount, typed when given.
    void TypeLine(const QString &code, const QString &amount)
    {
        QCOMPARE(m_window->DBGrid1->currentIndex().column(), int(linegrid::Date));
        Key(Qt::Key_Return, 3);
        Type(code);
        Key(Qt::Key_Return, 7);
        QCOMPARE(m_window->DBGrid1->currentIndex().column(), int(linegrid::Amount));
        Type(amount);
    }
    // The display text of the current row's cell, which for an unposted line differs from what
    // StoredLines() finds.
    QString Shown(int column)
    {
        return Cell(column).data().toString();
    }
    // The bill's stored lines: code, units, amount and extended.
    QStringList StoredLines()
    {
        TTable lines;
        CloneTableSettings(lines, *m_fx.Form->Tran);
        lines.SetIndexName(QStringLiteral("ITEM"));
        lines.Open();
        // The index is ordered by bill and then item: the lower bound names the bill alone, and
        // the upper one adds an item number above any used here, so the range covers the lines of
        // this one bill.
        lines.SetRange({m_window->BillNumber}, {m_window->BillNumber, 999999999});
        QStringList stored;
        for (lines.First(); !lines.Eof(); lines.Next())
            stored << QStringLiteral("%1 %2 %3 %4")
                          .arg(lines.FieldByName(QStringLiteral("CODE")).AsString().trimmed(),
                               lines.FieldByName(QStringLiteral("UNITS")).AsDecimal().Rescaled(3).ToString(),
                               lines.FieldByName(QStringLiteral("AMOUNT")).AsMoney().ToString(),
                               lines.FieldByName(QStringLiteral("EXTENDED")).AsMoney().ToString());
        return stored;
    }

    // Bill 800 of the patient, two office visits of 12.50 and 30.00 on file, the patient billed.
    void AddBill800(const QString &patient, const QString &clientType, const QString &client)
    {
        m_fx.Add(*m_fx.Form->Invoice, {{"INVOICE", 800}, {"PATIENT", patient},
                                       {"CLIENT", client}, {"CLIENTTYPE", clientType},
                                       {"EMPLOYEE", "DR1"}, {"DATE", QDate(2008, 7, 2)},
                                       {"BILL_PAT", true}, {"CHARGES", Money("42.50")},
                                       {"BALANCE", Money("42.50")}});
        // Counted up inside the loop, so the lines become items 1 and 2.
        int item = 0;
        for (const char *amount : {"12.50", "30.00"})
            m_fx.Add(*m_fx.Form->Tran,
                     {{"INVOICE", 800}, {"ITEM", ++item}, {"PATIENT", patient},
                      {"CLIENT", client}, {"CLIENTTYPE", clientType},
                      {"DATE", QDate(2008, 7, 2)}, {"EMPLOYEE", "DR1"}, {"CODE", "OV"},
                      {"CODE_TYPE", "CH"}, {"AMOUNT", Money(amount)}, {"UNITS", 1},
                      {"EXTENDED", Money(amount)}});
    }

    // A fresh window as the toolbar opens it for staff: empty header, shown and active.
    void OpenEmptyShown()
    {
        m_window = m_fx.Window(false, false);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QApplication::setActiveWindow(m_window);
        QVERIFY(QTest::qWaitForWindowActive(m_window));
    }

    // Three lines of 10 make up the header's 30. The patient's totals are set as well, since
    // posting is bypassed here and nothing else would add the bill to them.
    void AddBill700()
    {
        m_fx.Add(*m_fx.Form->Invoice, {{"INVOICE", 700}, {"PATIENT", "P1"}, {"CLIENT", "P1"},
                                       {"CLIENTTYPE", "S"}, {"EMPLOYEE", "DR1"},
                                       {"DATE", QDate(2008, 7, 1)}, {"CHARGES", Money("30")},
                                       {"BALANCE", Money("30")}});
        for (int item = 1; item <= 3; ++item)
            m_fx.Add(*m_fx.Form->Tran,
                     {{"INVOICE", 700}, {"ITEM", item}, {"PATIENT", "P1"}, {"CLIENT", "P1"},
                      {"CLIENTTYPE", "S"}, {"DATE", QDate(2008, 7, 1)}, {"EMPLOYEE", "DR1"},
                      {"CODE", "OV"}, {"CODE_TYPE", "CH"}, {"AMOUNT", Money("10")},
                      {"UNITS", 1}, {"EXTENDED", Money("10")}});
        // 130 is this bill's 30 on top of 100 from elsewhere, so deleting the bill must leave 100
        // and not zero.
        m_fx.SetFields(*m_fx.Form->Patient, "CODE", {"P1"},
                       {{"CHARGES", Money("130")}, {"BALANCE", Money("130")},
                        {"FAMILY_FEE", Money("130")}, {"FAMILY_BAL", Money("130")}});
    }

private slots:
    // Skipping here skips all the tests of the class. The rows added below are not cleared between
    // tests.
    void initTestCase()
    {
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        m_fx.SetFirm({{"DS_SYNC_ID", 1}});
        RegisterPatientForms();
        TTable &patients = *m_fx.Form->Patient;
        // A patient of client type "S" has its own code as client, which makes it its own
        // responsible party.
        m_fx.Add(patients, {{"CODE", "P1"}, {"LASTNAME", "Smith"}, {"CLIENTTYPE", "S"},
                            {"CLIENT", "P1"}, {"PROVIDER", "DR1"}});
        // The chart tests use this patient; they set its charts before opening a bill.
        m_fx.Add(patients, {{"CODE", "P4"}, {"LASTNAME", "Tooth"}, {"CLIENTTYPE", "S"},
                            {"CLIENT", "P4"}, {"PROVIDER", "DR1"}, {"CP_PATIENT", true}});
        m_fx.Add(*m_fx.Form->FeeSchedule, {{"FEE_CODE", "0"}, {"DESC", "Standard"}});
        m_fx.AddCode("OV", "CH");
        m_fx.AddCode("B", "CH");
        m_fx.AddCode("C", "CH");
        // A compound code: it stands for two units of B and one of C, and entering it yields those
        // lines in place of A.
        m_fx.AddCode("A", "CH", {{"COMPOUND", true}, {"CODE1", "B"}, {"UNITS1", 2}, {"CODE2", "C"},
                            {"UNITS2", 1}});
        m_fx.AddCode("AMAL", "CH", {{"CHART_CODE", 1}});
        m_fx.AddCode("COMPO", "CH", {{"CHART_CODE", 2}});
        m_fx.AddCode("EXTR", "CH", {{"CHART_CODE", 13}});
        // Has the same chart code as COMPO but is left out of the schedule loop below, so the
        // chart test can tell a code with a schedule entry from one without.
        m_fx.AddCode("NOFEE", "CH", {{"CHART_CODE", 2}});
        // These entries carry no amount; that they exist in schedule "0" is what sets these codes
        // apart from NOFEE.
        for (const char *code : {"AMAL", "COMPO", "EXTR"})
            m_fx.Add(*m_fx.Form->FeeDetail, {{"BILL_CODE", code}, {"FEE_CODE", "0"}});
        // P9 has two insurances, both billed; 10000 has a fee of 100.00 and a co-pay of 20.00
        // in the standard schedule, PATONLY the same but is billed to the patient only, FEEONLY
        // has its fee on the code and none in a schedule.
        m_fx.Add(*m_fx.Form->Contact, {{"CODE", "ACME"}, {"COMPANY", "ACME INSURANCE"}});
        m_fx.Add(*m_fx.Form->Contact, {{"CODE", "BETA"}, {"COMPANY", "BETA HEALTH"}});
        m_fx.Add(patients, {{"CODE", "P9"}, {"LASTNAME", "Gray"}, {"CLIENTTYPE", "S"},
                            {"CLIENT", "P9"}, {"PROVIDER", "DR1"}, {"BILL_PAT", true},
                            {"INS1_CODE", "ACME"}, {"INS1_BILL", true}, {"INS2_CODE", "BETA"},
                            {"INS2_BILL", true}});
        // Two families: Tom Grant insures his daughter Lily; the guarantor Gail Hart is
        // responsible for her son Max.
        m_fx.Add(patients, {{"CODE", "TOM"}, {"LASTNAME", "Grant"}, {"FIRSTNAME", "Tom"},
                            {"CLIENTTYPE", "S"}, {"CLIENT", "TOM"}, {"PROVIDER", "DR1"}});
        // Client type "P" points to another patient, here TOM. MAX below uses "G", whose client is
        // a contact, so the two reach their responsible party through different tables.
        m_fx.Add(patients, {{"CODE", "LILY"}, {"LASTNAME", "Grant"}, {"FIRSTNAME", "Lily"},
                            {"CLIENTTYPE", "P"}, {"CLIENT", "TOM"}, {"PROVIDER", "DR1"},
                            {"INS1_CODE", "ACME"}});
        m_fx.Add(*m_fx.Form->Contact, {{"CODE", "GHART"}, {"TYPE", "G"}, {"FIRSTNAME", "Gail"},
                                       {"LASTNAME", "Hart"}});
        m_fx.Add(patients, {{"CODE", "MAX"}, {"LASTNAME", "Hart"}, {"FIRSTNAME", "Max"},
                            {"CLIENTTYPE", "G"}, {"CLIENT", "GHART"}, {"PROVIDER", "DR1"}});
        m_fx.AddCode("10000", "CH", {{"BILL_INS", true}});
        m_fx.AddCode("PATONLY", "CH", {{"BILL_PAT", true}});
        // Deliberately missing from the loop below: its 75 must not turn up as the amount of a
        // line.
        m_fx.AddCode("FEEONLY", "CH", {{"FEE", Money("75")}});
        for (const char *code : {"10000", "PATONLY"})
            m_fx.Add(*m_fx.Form->FeeDetail, {{"BILL_CODE", code}, {"FEE_CODE", "0"},
                                              {"AMOUNT", Money("100")}, {"CO_PAY", Money("20")},
                                              {"DEDUCT", false}});
    }

    // Qt Test calls this even when initTestCase() skipped the run.
    void cleanupTestCase() { m_fx.Stop(); }

    // Runs before each data row too. Turning security off undoes the rights an earlier test set,
    // and clearing bills and lines lets the fixed bill numbers 700 and 800 be added again.
    void init()
    {
        m_fx.SecurityOff();
        m_fx.Clear(*m_fx.Form->Invoice);
        m_fx.Clear(*m_fx.Form->Tran);
    }

    // Runs after a failed test as well, which is why tests may leave global state to it.
    void cleanup()
    {
        if (m_window)
            m_fx.Close(m_window);
        // These four are process-wide. The print hook in particular refers to a list local to its
        // test, so it must be gone before another test can print.
        DentalMode = false;
        SetDictationEngineFactory({});
        SetPrintClaimHook({});
        SetPrintStatementHook({});
    }

    void theDiagnosisColumnTakesOnlyPointers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        // No digit of the input is a pointer, so an empty field is stored.
        QTest::newRow("7") << "7" << "";
        QTest::newRow("13") << "13" << "13";
        // From "0152" the 0 and the 5 go, and 1 and 2 keep their order.
        QTest::newRow("0 and 5 to 9 dropped") << "0152" << "12";
    }

    void theDiagnosisColumnTakesOnlyPointers()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        Open();
        // Writes through the model, past the cell editor. The call has to report success even for
        // "7", where nothing is left to store.
        QVERIFY(m_window->DBGrid1->model()->setData(Cell(linegrid::Diagnosis), typed));
        QCOMPARE(m_window->TableTran->FieldByName(QStringLiteral("DIAG")).AsString().trimmed(),
                 stored);
    }

    void theAmountColumnReadsTypedMoney_data()
    {
        QTest::addColumn<QString>("region");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("thousands") << "en_US" << "1,234.50" << "1234.50";
        QTest::newRow("parentheses") << "en_US" << "($12.00)" << "-12.00";
        QTest::newRow("minus") << "en_US" << "-7.25" << "-7.25";
        // German locales group thousands with a point, so a plain locale conversion could take
        // 12.50 for 1250; the point must still count as the decimal sign.
        QTest::newRow("a region grouping with a point") << "de_DE" << "12.50" << "12.50";
    }

    // The locale and the currency sign belong to the whole process. Both are put back before the
    // first check, because a failing QVERIFY returns at once and would leave them changed for
    // later tests.
    void theAmountColumnReadsTypedMoney()
    {
        QFETCH(QString, region);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        // A default-constructed QLocale is a copy of the current default, which makes it the value
        // to restore.
        const QLocale before;
        const QString sign = CurrencyString;
        CurrencyString = QStringLiteral("$");
        QLocale::setDefault(QLocale(region));
        Open();
        // Kept in a variable so that the result is checked after the restoring lines.
        const bool taken = m_window->DBGrid1->model()->setData(Cell(linegrid::Amount), typed);
        QLocale::setDefault(before);
        CurrencyString = sign;
        QVERIFY(taken);
        QCOMPARE(m_window->TableTran->FieldByName(QStringLiteral("AMOUNT")).AsMoney().ToString(),
                 stored);
    }

    void leavingTheCodeColumnExpandsACompoundCode()
    {
        Open();
        QAbstractItemModel &model = *m_window->DBGrid1->model();
        // Lower case on purpose: "a" has to find the code A.
        QVERIFY(model.setData(Cell(linegrid::Code), QStringLiteral("a")));
        // Called directly, since setting data through the model does not move the grid off the
        // column and would not start the expansion.
        m_window->DBGrid1ColExit(linegrid::Code);
        TTable lines;
        CloneTableSettings(lines, *m_fx.Form->Tran);
        lines.SetIndexName(QStringLiteral("ITEM"));
        lines.Open();
        // The bill's range again, read through a separate table so that stored lines are compared
        // and not the window's own view.
        lines.SetRange({m_window->BillNumber}, {m_window->BillNumber, 999999999});
        QStringList codes;
        for (lines.First(); !lines.Eof(); lines.Next())
            codes << lines.FieldByName(QStringLiteral("CODE")).AsString().trimmed();
        QCOMPARE(codes, (QStringList{"B", "C"}));
        // After the expansion the window's table stands on the last line made.
        QCOMPARE(m_window->TableTran->FieldByName(QStringLiteral("CODE")).AsString().trimmed(),
                 QStringLiteral("C"));
    }

    // A bill typed with the keys: the code's fee fills the amount when the code column is left,
    // Down posts the line (its units, extended and the totals shown at once) and opens the
    // next, Esc drops a new line nobody typed into and gives an edited line back, Insert
    // opens a new line, and "New" finishes a bill of exactly the lines typed.
    void aBillIsTypedWithTheKeys()
    {
        OpenShown(QStringLiteral("P9"));
        // Collects the messages the window gives, so that the last check can prove there were
        // none.
        TMessageRecorder messages;
        // A new line has its units filled in before anything is typed.
        QVERIFY(!Shown(linegrid::Units).isEmpty());
        TypeLine(QStringLiteral("10000"), QString());
        QCOMPARE(Shown(linegrid::Amount), QStringLiteral("100.00"));
        Key(Qt::Key_Down);
        QCOMPARE(StoredLines(), QStringList{QStringLiteral("10000 1.000 100.00 100.00")});
        QCOMPARE(m_window->LabelBillBalance->text(), QStringLiteral("$100.00"));
        QCOMPARE(m_window->TableTran->State(), TDataSetState::Insert);
        // B has no schedule entry, so its amount is typed. The lower-case letter is stored as "B".
        TypeLine(QStringLiteral("b"), QStringLiteral("25"));
        Key(Qt::Key_Down);
        QCOMPARE(m_window->TableTran->State(), TDataSetState::Insert);
        // Two posted lines and the new one, which counts as a row of the grid while it is pending.
        // After Esc the count is 2.
        QCOMPARE(m_window->DSTran->rowCount(), 3);
        Key(Qt::Key_Escape);
        QCOMPARE(m_window->TableTran->State(), TDataSetState::Browse);
        QCOMPARE(m_window->DSTran->rowCount(), 2);
        // The worked case: 100.00 with 20.00 the patient's, primary billed and unpaid.
        QCOMPARE(m_window->LabelInsuranceResp->text(), QStringLiteral("$105.00"));
        QCOMPARE(m_window->LabelPatientResp->text(), QStringLiteral("$20.00"));
        QCOMPARE(m_window->LabelBillBalance->text(), QStringLiteral("$125.00"));

        // Esc in the middle of an edit gives the line back as it was stored.
        const QString before = StoredLines().join(u',');
        Key(Qt::Key_End);
        Key(Qt::Key_Left, 2);
        Type(QStringLiteral("99"));
        // Return takes the typed 99 into the record but does not post it. The state is therefore
        // Edit, and the following Esc cancels the record, not just the cell editor.
        Key(Qt::Key_Return);
        QCOMPARE(m_window->TableTran->State(), TDataSetState::Edit);
        Key(Qt::Key_Escape);
        QCOMPARE(m_window->TableTran->State(), TDataSetState::Browse);
        QCOMPARE(StoredLines().join(u','), before);
        QVERIFY(Shown(linegrid::Amount) != QStringLiteral("99.00"));

        Key(Qt::Key_Insert);
        QCOMPARE(m_window->TableTran->State(), TDataSetState::Insert);
        QCOMPARE(m_window->DSTran->rowCount(), 3);
        QVERIFY(!Shown(linegrid::Units).isEmpty());
        // Rows count from 0, so the new line stands after the two stored ones.
        QCOMPARE(m_window->DBGrid1->currentIndex().row(), 2);
        // The untouched line opened just before must vanish without being stored or causing a
        // message.
        m_window->BitBtnNew->click();
        QVERIFY(!m_window->BillOpen());
        // BillNumber still names the bill after it is finished; StoredLines() and the header
        // lookup below rely on that.
        QCOMPARE(StoredLines(), (QStringList{"10000 1.000 100.00 100.00", "B 1.000 25.00 25.00"}));
        QCOMPARE(m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {m_window->BillNumber})
                     .value("CHARGES").toString(),
                 QStringLiteral("125.00"));
        QCOMPARE(messages.Count(), 0);
    }

    // Tab walks the line's typed cells, from a cell being typed into too: the code typed is
    // taken and its column left (the fee fills the amount), and the keys typed next land in
    // the next cell. Ctrl+Tab leaves the lines at once, and the line stays new for the user
    // to come back to; Shift+Tab walks back, and Ctrl+Shift+Tab leaves backwards.
    void tabWalksTheLine()
    {
        OpenShown(QStringLiteral("P9"));
        TMessageRecorder messages;
        TDataGrid *grid = m_window->DBGrid1;
        // True for the grid itself and for an open cell editor, which is a child of the grid.
        const auto inGrid = [grid] {
            QWidget *focus = QApplication::focusWidget();
            return focus == grid || grid->isAncestorOf(focus);
        };
        // True when an editor is open in the given column: the focus is inside the grid but not on
        // the grid widget.
        const auto typingInto = [grid, &inGrid](int column) {
            return inGrid() && QApplication::focusWidget() != grid
                   && grid->currentIndex().column() == column;
        };
        // From the start date over two columns to the code.
        Key(Qt::Key_Return, 3);
        QCOMPARE(grid->currentIndex().column(), int(linegrid::Code));
        Type(QStringLiteral("10000"));
        QVERIFY(typingInto(linegrid::Code));
        Key(Qt::Key_Tab);
        QVERIFY(typingInto(linegrid::Mod1));
        QCOMPARE(m_window->TableTran->State(), TDataSetState::Insert);
        QCOMPARE(m_window->TableTran->FieldByName(QStringLiteral("CODE")).AsString().trimmed(),
                 QStringLiteral("10000"));
        QCOMPARE(Shown(linegrid::Amount), QStringLiteral("100.00"));
        Type(QStringLiteral("25"));
        // Sent while "25" is still in the editor. The text must reach the record's MOD1 field
        // although the line itself is not posted.
        QTest::keyClick(GridTarget(), Qt::Key_Tab, Qt::ControlModifier);
        QVERIFY(!inGrid());
        QCOMPARE(m_window->TableTran->State(), TDataSetState::Insert);
        QCOMPARE(m_window->TableTran->FieldByName(QStringLiteral("MOD1")).AsString().trimmed(),
                 QStringLiteral("25"));
        QCOMPARE(grid->currentIndex().column(), int(linegrid::Mod1));

        grid->setFocus();
        // Goes straight to the grid, as Ctrl+Tab closed the editor. The current cell was still
        // Mod1, so one step back opens the code for typing.
        QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(typingInto(linegrid::Code));
        QTest::keyClick(GridTarget(), Qt::Key_Backtab, Qt::ShiftModifier | Qt::ControlModifier);
        QVERIFY(!inGrid());
        QCOMPARE(grid->currentIndex().column(), int(linegrid::Code));
        // Leaving the grid twice has posted nothing; the line is still pending.
        QCOMPARE(StoredLines(), QStringList());
        QCOMPARE(messages.Count(), 0);
    }

    // A click on the grid where no line is starts none; the blank new line stays the only
    // one, and leaving it stores nothing.
    void aClickInTheEmptyGridAddsNoLine()
    {
        OpenShown(QStringLiteral("P1"));
        QCOMPARE(m_window->DSTran->rowCount(), 1);
        TDataGrid *grid = m_window->DBGrid1;
        // Five pixels above the bottom edge of the viewport, far below the single row in a window
        // of this height.
        const QPoint below(20, grid->viewport()->height() - 5);
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, below);
        QCOMPARE(m_window->DSTran->rowCount(), 1);
        Key(Qt::Key_Escape);
        QCOMPARE(m_window->DSTran->rowCount(), 0);
        // The same spot is tried again with no rows at all, by single and double click, since
        // either could start an insert or an edit.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, below);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, below);
        QCOMPARE(m_window->DSTran->rowCount(), 0);
        QCOMPARE(m_window->TableTran->State(), TDataSetState::Browse);
        QCOMPARE(StoredLines(), QStringList());
    }

    // What the responsibilities come to for one typed line of a code whose fee is 100.00 with
    // a co-pay of 20.00; a code marked "Bill Patient Only" makes its line the patient's.
    void responsibilitiesOfATypedLine_data()
    {
        QTest::addColumn<QString>("patient");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("insurance");
        QTest::addColumn<QString>("patientResp");
        // The fee is 100.00 in each row. Here the co-pay of 20.00 is the patient's and 80.00 is
        // left for the insurer; in the next two rows the co-pay plays no part and the patient owes
        // it all.
        QTest::newRow("insurance billed") << "P9" << "10000" << "$80.00" << "$20.00";
        QTest::newRow("billed to the patient only") << "P9" << "PATONLY" << "$0.00" << "$100.00";
        QTest::newRow("no insurance") << "P1" << "10000" << "$0.00" << "$100.00";
    }

    void responsibilitiesOfATypedLine()
    {
        QFETCH(QString, patient);
        QFETCH(QString, code);
        QFETCH(QString, insurance);
        QFETCH(QString, patientResp);
        OpenShown(patient);
        TMessageRecorder messages;
        TypeLine(code, QString());
        // Posting the line is what brings the three labels up to date.
        Key(Qt::Key_Down);
        QCOMPARE(m_window->LabelInsuranceResp->text(), insurance);
        QCOMPARE(m_window->LabelPatientResp->text(), patientResp);
        QCOMPARE(m_window->LabelBillBalance->text(), QStringLiteral("$100.00"));
        QCOMPARE(messages.Count(), 0);
    }

    // The fee comes from the patient's fee schedule; a code with no entry there has none,
    // whatever its own FEE says.
    void aCodeWithoutAScheduleEntryHasNoFee()
    {
        OpenShown(QStringLiteral("P1"));
        TMessageRecorder messages;
        // The code carries a FEE of 75. TypeLine leaves the code column, where a fee would be
        // filled in, and the amount still has to read 0.00.
        TypeLine(QStringLiteral("FEEONLY"), QString());
        QCOMPARE(Shown(linegrid::Amount), QStringLiteral("0.00"));
        QCOMPARE(messages.Count(), 0);
    }

    // The lists name the columns that tell the layouts apart, not all columns. In the dental
    // layout Tooth and Surface are shown while columns 10 and 11 are hidden, the reverse of the
    // plain bill; an estimate shows the column before Pos in place of Pos.
    void layouts_data()
    {
        QTest::addColumn<bool>("estimate");
        QTest::addColumn<bool>("items");
        QTest::addColumn<bool>("dental");
        QTest::addColumn<QList<int>>("shown");
        QTest::addColumn<QList<int>>("hidden");
        using namespace linegrid;
        QTest::newRow("bill") << false << false << false
                              << QList<int>{Date, EndDate, Provider, Code, 10, 11, Pos,
                                            Diagnosis, Amount, Units, Extended}
                              << QList<int>{Done, Item, ItemBalance, Billed, Tooth, Surface};
        QTest::newRow("item balances") << false << true << false
                                       << QList<int>{Item, ItemBalance, EndDate}
                                       << QList<int>{Done, Billed};
        QTest::newRow("estimate") << true << false << false
                                  << QList<int>{Date, Done, Billed, Pos - 1}
                                  << QList<int>{EndDate, Item, Pos, ItemBalance};
        QTest::newRow("dental") << false << false << true << QList<int>{Tooth, Surface}
                                << QList<int>{10, 11};
    }

    void layouts()
    {
        QFETCH(bool, estimate);
        QFETCH(bool, items);
        QFETCH(bool, dental);
        QFETCH(QList<int>, shown);
        QFETCH(QList<int>, hidden);
        // Both switches are set before Open(), because the layout under test is the one the window
        // takes on when it opens.
        DentalMode = dental;
        m_fx.SetFirm({{"SHOW_ITEMS", items}});
        Open(QStringLiteral("P1"), {}, estimate);
        // Put back before the checks, so that a failing one cannot leave the changed firm setting
        // to later tests.
        m_fx.SetFirm({{"SHOW_ITEMS", false}});
        for (int column : shown)
            QVERIFY2(!m_window->DBGrid1->isColumnHidden(column), qPrintable(QString::number(column)));
        for (int column : hidden)
            QVERIFY2(m_window->DBGrid1->isColumnHidden(column), qPrintable(QString::number(column)));
    }

    // The two rows differ in right 15 alone, which decides between a refusal and the question that
    // leads to deletion.
    void deletingAWholeBill_data()
    {
        QTest::addColumn<QList<int>>("rights");
        QTest::addColumn<QString>("message");
        QTest::newRow("without right 15")
            << QList<int>{6, 14}
            << "Security clearance does not allow deleting posted transactions.";
        QTest::newRow("with it") << QList<int>{6, 14, 15} << "Delete entire bill?";
    }

    void deletingAWholeBill()
    {
        QFETCH(QList<int>, rights);
        QFETCH(QString, message);
        AddBill700();
        m_fx.SetRights(rights);
        Open(QStringLiteral("P1"), QStringLiteral("700"));
        TMessageRecorder messages;
        // The answer is prepared beforehand because the question is asked inside
        // DeleteBillClick(). Without right 15 the first message is the refusal and the bill stays.
        messages.Answer(mrYes);
        m_window->DeleteBillClick();
        QCOMPARE(messages.Messages().first().text, message);
        const bool deleted = rights.contains(15);
        QCOMPARE(m_fx.Row(*m_fx.Form->Invoice, "INVOICE", {700}).isEmpty(), deleted);
        QCOMPARE(m_window->BillOpen(), !deleted);
        if (deleted) {
            // The deleted bill's 30 comes off the patient's and the family's 130.
            QCOMPARE(Patient("P1").value("CHARGES").toString(), QStringLiteral("100.00"));
            QCOMPARE(Patient("P1").value("FAMILY_BAL").toString(), QStringLiteral("100.00"));
            // The header is back for the next bill. isVisibleTo() judges the edit relative to the
            // window, so the answer does not depend on the window being on screen.
            QVERIFY(m_window->MaskEditPatient->isVisibleTo(m_window));
        } else {
            QCOMPARE(m_window->TableTran->RecordCount(), 3);
        }
    }

    // Each row pairs a command with rights and with the single message that has to stop it.
    void refusedCommands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QList<int>>("rights");
        QTest::addColumn<QString>("message");
        QTest::newRow("delete a line without right 15")
            << "line" << QList<int>{6, 14}
            << "Security clearance does not allow deleting transactions.";
        QTest::newRow("a visit without a visit") << "visit" << QList<int>{6, 14, 15}
                                                 << "No visit on file for this billing.";
        QTest::newRow("the patient without right 6")
            << "patient" << QList<int>{14, 15}
            << "Password clearance does not allow access to this feature.";
        QTest::newRow("voice dictation") << "dictation" << QList<int>{6}
                                         << "Dragon NaturallySpeaking(r) not installed.";
    }

    void refusedCommands()
    {
        QFETCH(QString, command);
        QFETCH(QList<int>, rights);
        QFETCH(QString, message);
        m_fx.SetRights(rights);
        Open();
        // A posted line gives the commands something to act on, and the checks at the end prove
        // that a refusal leaves both line and bill in place.
        QVERIFY(m_fx.Post(m_window, {{"CODE", "OV"}, {"AMOUNT", Money("10")}}));
        TMessageRecorder messages;
        // The last branch takes any other name, so a new data row needs a branch of its own or it
        // will run the dictation command.
        if (command == u"line")
            m_window->DeleteLineClick();
        else if (command == u"visit")
            m_window->BitBtnVisitClick();
        else if (command == u"patient")
            m_window->OpenPatientForm();
        else
            m_window->SpeedButtonDictationClick();
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, message);
        QVERIFY(m_window->BillOpen());
        QCOMPARE(m_window->TableTran->RecordCount(), 1);
    }

    void dictationAddsToTheNotes()
    {
        // Stands in for a speech engine: it hands back fixed text through the reference parameter,
        // so the test needs no speech software.
        struct TEngine : TDictationEngine
        {
            int Dictate(const QString &, QString &text) override
            {
                text = QStringLiteral("dictated");
                return 13;
            }
        };
        SetDictationEngineFactory([] { return std::make_unique<TEngine>(); });
        Open();
        QVERIFY(m_fx.Post(m_window, {{"CODE", "OV"}, {"NOTES", "typed"}}));
        m_window->SpeedButtonDictationClick();
        // The dictated text goes after the existing notes on a new line, separated by CR and LF;
        // what was typed is kept.
        QCOMPARE(m_window->TableTran->FieldByName(QStringLiteral("NOTES")).AsString(),
                 QStringLiteral("typed\r\ndictated"));
    }

    void printing_data()
    {
        QTest::addColumn<bool>("estimate");
        QTest::addColumn<bool>("ledger");
        QTest::newRow("bill") << false << true;
        QTest::newRow("estimate") << true << false;
    }

    void printing()
    {
        QFETCH(bool, estimate);
        QFETCH(bool, ledger);
        QList<TBillPrintRequest> requests;
        // Captures the requests instead of printing. The lambda holds a reference to the local
        // list, so cleanup() has to remove the hook.
        SetPrintStatementHook([&](const TBillPrintRequest &request) { requests << request; });
        Open(QStringLiteral("P1"), {}, estimate);
        QVERIFY(m_fx.Post(m_window, {{"CODE", "OV"}, {"AMOUNT", Money("10")}}));
        // Taken before printing, which finishes the bill.
        const qint64 number = m_window->BillNumber;
        m_window->BitBtnPrintClick();
        QCOMPARE(m_window->MenuPrintLedger->isEnabled(), ledger);
        // Only the state of the menu item is of interest; the menu is hidden and the statement
        // choice is made by a direct call.
        m_window->PopupMenuPrint->hide();
        m_window->PrintClick(TBillPrintRequest::Statement);
        // One request, limited to this bill: both ends of the number range are the same.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].InvoiceFrom, number);
        QCOMPARE(requests[0].InvoiceTo, number);
        QCOMPARE(requests[0].PatientFrom, QStringLiteral("P1"));
        QCOMPARE(requests[0].ClientTo, QStringLiteral("P1"));
        QCOMPARE(requests[0].MinimumBalance, QStringLiteral("0.01"));
        QCOMPARE(requests[0].EstimateMode, estimate);
        // The bill is finished; the bill edit keeps its number.
        QVERIFY(!m_window->BillOpen());
        QCOMPARE(m_window->MaskEditBill->text(), QString::number(number));
    }

    void anEstimatesRecallOpensANewReminder()
    {
        // The third argument opens an estimate. Its patient and client must carry over to the
        // reminder.
        Open(QStringLiteral("P1"), {}, true);
        QVERIFY(m_fx.Post(m_window, {{"CODE", "OV"}, {"AMOUNT", Money("10")}}));
        m_window->BitBtnRecallClick();
        QVERIFY(RecallForm);
        TTable &recall = *RecallForm->TableRecall;
        // Insert means that a new reminder has been started and not yet stored.
        QCOMPARE(recall.State(), TDataSetState::Insert);
        QCOMPARE(recall.FieldByName(QStringLiteral("PATIENT")).AsString().trimmed(),
                 QStringLiteral("P1"));
        QCOMPARE(recall.FieldByName(QStringLiteral("CLIENT")).AsString().trimmed(),
                 QStringLiteral("P1"));
        // The pending insert is dropped first, so the form closes without an unposted record.
        recall.Cancel();
        RecallForm->close();
    }

    void aFinishedBillMarksThePatientsChart()
    {
        DentalMode = true;
        // An otherwise blank chart. Its one earlier mark must survive when the bill's marks are
        // added.
        QString earlier(TDentalChart::Size, u'0');
        earlier[0] = u'1'; // tooth 1 extracted before
        m_fx.SetFields(*m_fx.Form->Patient, "CODE", {"P4"},
                       {{"CHART_PERM", earlier}, {"CHART_PRIM", QVariant()}});
        Open(QStringLiteral("P4"));
        QVERIFY(m_fx.Post(m_window, {{"CODE", "COMPO"}, {"TOOTH", "14"}, {"SURFACE", "MOD"}}));
        // Same chart code as COMPO, but with no schedule entry; tooth 15 must stay unmarked.
        QVERIFY(m_fx.Post(m_window, {{"CODE", "NOFEE"}, {"TOOTH", "15"}, {"SURFACE", "O"}}));
        // Tooth 33 lies beyond the 32 permanent teeth. The line must neither lengthen the
        // permanent chart nor put anything in the primary one.
        QVERIFY(m_fx.Post(m_window, {{"CODE", "COMPO"}, {"TOOTH", "33"}, {"SURFACE", "O"}}));
        // Finishing the bill is the step that writes the chart, so the patient is read after it.
        m_window->BitBtnNewClick();
        const QVariantMap patient = Patient("P4");
        const QString chart = patient.value("CHART_PERM").toString();
        QCOMPARE(chart.size(), TDentalChart::Size);
        QCOMPARE(chart.at(0), QChar(u'1'));
        // Each tooth has 40 characters, so tooth 14 starts at 13 * 40 = 520. The three surfaces of
        // MOD set the characters 10 to 12 of that block. Tooth 15 starts at 560, and its 40
        // characters must all be zero.
        QCOMPARE(chart.mid(520 + 10, 3), QStringLiteral("111"));
        QCOMPARE(chart.mid(560, 40), QString(40, u'0'));
        QVERIFY(patient.value("CHART_PRIM").toString().isEmpty());
        // The bill keeps a picture of the chart it marked, drawn as the chart tab draws it.
        TTable row;
        CloneTableSettings(row, *m_fx.Form->Patient);
        row.SetIndexName(QStringLiteral("CODE"));
        row.Open();
        QVERIFY(row.FindKey({QStringLiteral("P4")}));
        QImage picture;
        QVERIFY(picture.loadFromData(row.FieldByName(QStringLiteral("CHART")).AsBytes()));
        // Images of different pixel formats never compare equal, so the expected drawing is first
        // converted to the format of the loaded picture.
        QCOMPARE(picture, TChartRenderer::DrawChart(TDentalChart::FromText(chart, chart.size()),
                                                    {}, false).convertToFormat(picture.format()));
    }

    void aPatientWithoutMarksKeepsEmptyCharts()
    {
        DentalMode = true;
        m_fx.SetFields(*m_fx.Form->Patient, "CODE", {"P4"},
                       {{"CHART_PERM", QVariant()}, {"CHART_PRIM", QVariant()}});
        Open(QStringLiteral("P4"));
        // Tooth 0 names no tooth. With nothing to mark, the charts must stay empty rather than
        // become a text of zeros.
        QVERIFY(m_fx.Post(m_window, {{"CODE", "COMPO"}, {"TOOTH", "0"}, {"SURFACE", "O"}}));
        m_window->BitBtnNewClick();
        const QVariantMap patient = Patient("P4");
        QVERIFY(patient.value("CHART_PERM").toString().isEmpty());
        QVERIFY(patient.value("CHART_PRIM").toString().isEmpty());
    }

    // The number of a bill on file typed into the empty header and Tab: the bill opens at
    // once, its lines and totals shown and the focus in its grid; the "Bill To" box names who
    // is billed for the patient's share, the responsible party. A number of no bill on file
    // leaves the header for the rest of it, and so does a Tab with nothing typed; another
    // patient's bill is refused as entering the grid refuses it.
    void aBillTypedInTheHeaderOpensOnTab_data()
    {
        QTest::addColumn<QString>("patient");
        QTest::addColumn<QString>("clientType");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("typedPatient");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("billTo"); // empty: the bill stays closed
        QTest::addColumn<QString>("message");
        // Smith has no first name on file, so the last name stands alone in the box.
        QTest::newRow("own bill") << "P1" << "S" << "P1" << "" << "800" << "Smith  Yes" << "";
        // The name comes from another patient row, TOM; for the guarantor's child in the next data
        // row it comes from a contact.
        QTest::newRow("child insured by her father")
            << "LILY" << "P" << "TOM" << "" << "800" << "Tom Grant  Yes" << "";
        QTest::newRow("child of a guarantor")
            << "MAX" << "G" << "GHART" << "" << "800" << "Gail Hart  Yes" << "";
        QTest::newRow("no such bill") << "P1" << "S" << "P1" << "" << "801" << "" << "";
        QTest::newRow("nothing typed") << "P1" << "S" << "P1" << "" << "" << "" << "";
        // The bill is Lily's while P1 is typed as the patient; this is the one row that expects a
        // message.
        QTest::newRow("another patient's bill")
            << "LILY" << "P" << "TOM" << "P1" << "800" << ""
            << "Bill entered does not belong to the patient selected.";
    }

    void aBillTypedInTheHeaderOpensOnTab()
    {
        QFETCH(QString, patient);
        QFETCH(QString, clientType);
        QFETCH(QString, client);
        QFETCH(QString, typedPatient);
        QFETCH(QString, typed);
        QFETCH(QString, billTo);
        QFETCH(QString, message);
        AddBill800(patient, clientType, client);
        OpenEmptyShown();
        TMessageRecorder messages;
        QTest::keyClicks(m_window->MaskEditPatient, typedPatient);
        m_window->MaskEditBill->setFocus();
        QTest::keyClicks(m_window->MaskEditBill, typed);
        QTest::keyClick(m_window->MaskEditBill, Qt::Key_Tab);
        // Checked in all rows, so with no message recorded Last() has to give an empty text.
        QCOMPARE(messages.Last().text, message);
        if (billTo.isEmpty()) {
            QVERIFY(!m_window->BillOpen());
            QVERIFY(!m_window->MaskEditBill->isHidden());
            // A refusal keeps the focus in the bill edit so the number can be corrected. With no
            // message, Tab must have moved on.
            QCOMPARE(QApplication::focusWidget() == m_window->MaskEditBill, !message.isEmpty());
            QVERIFY(QApplication::focusWidget() != m_window->DBGrid1);
            QCOMPARE(m_window->DSTran->rowCount(), 0);
            return;
        }
        QCOMPARE(messages.Count(), 0);
        QVERIFY(m_window->BillOpen());
        // The patient edit was left empty in these rows, so its text has been filled in from the
        // bill.
        QCOMPARE(m_window->MaskEditPatient->text(), patient);
        // The cast gives both sides the same pointer type, which QCOMPARE needs.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_window->DBGrid1));
        QCOMPARE(m_window->DSTran->rowCount(), 2);
        QCOMPARE(m_window->DSTran->index(1, linegrid::Amount).data().toString(),
                 QStringLiteral("30.00"));
        QCOMPARE(m_window->LabelBillBalance->text(), QStringLiteral("$42.50"));
        QCOMPARE(m_window->LabelBillPatient->text(), billTo);
    }

    // The units of a line show on one line from the first opening: the column holds the value
    // whole, and the columns after it stay in sight in a window of the main window's first
    // size.
    void theUnitsShowWhole()
    {
        AddBill800(QStringLiteral("P1"), QStringLiteral("S"), QStringLiteral("P1"));
        // The key matches both lines of the bill, as they share number and date, but one of them
        // is changed: the final list still holds a 1.00000. The five decimals make 1200.50000, a
        // wide value for the column.
        m_fx.SetFields(*m_fx.Form->Tran, "INVOICE", {800, QDate(2008, 7, 2)},
                       {{"UNITS", QVariant::fromValue(*TDecimal::Parse(QStringLiteral("1200.5"), 5))}});
        OpenEmptyShown();
        // Set before the bill opens, because the widths must be right at the first opening.
        m_window->resize(800, 560);
        m_window->MaskEditBill->setFocus();
        QTest::keyClicks(m_window->MaskEditBill, QStringLiteral("800"));
        QTest::keyClick(m_window->MaskEditBill, Qt::Key_Tab);
        QVERIFY(m_window->BillOpen());
        TDataGrid *grid = m_window->DBGrid1;
        QVERIFY(!grid->wordWrap());
        // The style's text margin; together with one pixel it is the room an item view leaves on
        // either side of a cell's text.
        const int margin = grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid);
        QStringList shown;
        for (int row = 0; row < m_window->DSTran->rowCount(); ++row) {
            const QModelIndex cell = m_window->DSTran->index(row, linegrid::Units);
            const QString text = cell.data().toString();
            shown << text;
            QVERIFY2(grid->visualRect(cell).width()
                         >= grid->fontMetrics().horizontalAdvance(text) + 2 * (margin + 1),
                     qPrintable(text));
        }
        // Which of the two lines was changed does not matter, so the texts are sorted before
        // comparing. As text, "1.00000" comes before "1200.50000".
        shown.sort();
        QCOMPARE(shown, (QStringList{"1.00000", "1200.50000"}));
        // All visible columns together fit the viewport, so none has to be scrolled to; hidden
        // sections add nothing to length().
        QVERIFY(grid->horizontalHeader()->length() <= grid->viewport()->width());
    }
};

// Supplies main() and the application object. The moc output is included after it because the
// Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(TstBillingGrid)
#include "tst_billinggrid.moc"
