/*
 * Drives the assessment and plan panel of the visit screen through its own click handlers and real
 * key and mouse events, then checks what reached the practice's tables. A case stores a visit for
 * SMITH, opens it on the plan panel, presses Bill Now or edits a grid, and compares stored rows,
 * windows, messages and focus with expected values. Reference rows such as codes, diagnoses,
 * employees and patients are added once and shared by the cases, while visits, bills, lines,
 * immunizations and problems are cleared before each one. The billing window a case opens is kept
 * in one guarded pointer, so it is closed afterwards even when a check ended the case early.
 */
#include "billrows.h"
#include "emrfixture.h"

#include "billing/diagnosisform.h"
#include "framework/dialogseam.h"
#include "../billing/billingfixture.h"
#include "../billing/gridtyping.h"

#include "billing/billingform.h"
#include "billing/billingforms.h"
#include "billing/guarantorlock.h"
#include "billing/linegrid.h"
#include "framework/datagrid.h"
#include "emr/diagselectform.h"
#include "emr/planworktables.h"
#include "framework/maskedit.h"
#include "framework/localisedform.h"
#include "framework/mdichildform.h"
#include "framework/mainwindowservices.h"
#include "framework/moneytext.h"
#include "patients/alertform.h"
#include "patients/patientform.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <optional>

// The assessment and plan panel and "Create Bill &Now": the visit's diagnosis and
// procedure slots, the pointer dialog, the default procedures, and the bill posted from
// the visit through transaction entry.

namespace {

// VisitA is the visit under test, and the expected "VISIT=30000001" texts below spell its number
// out, so the two must change together. VisitB carries rows that must stay out of VisitA's bill,
// or stands in for a visit of another patient.
constexpr qint64 VisitA = 30000001;
constexpr qint64 VisitB = 30000002;
// One day before the 06/15/2007 that the bills are dated, so an expected line shows whether its
// date came from the visit's DATE_IN or from the day of billing.
const QDate VisitDay(2007, 6, 14);

// Column numbers in the procedure grid, which must match the panel's layout. Columns 2 to 5 take
// modifiers, so PxMod1 + 1 is the second one. Column 6 is passed over when a row is typed with
// Tab, which is why the numbers jump from 2 to 7 and a typed row has eight cells.
enum { PxCpt = 1, PxMod1 = 2, PxUnits = 7, PxProcDiag = 8, PxBill = 9 };

} // namespace

// Qt Test calls initTestCase once, then init, the case and cleanup for each data row, and
// cleanupTestCase at the end. A case that alters a patient's default diagnoses or the main
// window's services has to put them back itself, because init resets just the work tables, SMITH's
// totals and the security rights.
class TstBillNow : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;
    // A QPointer turns null when the window is destroyed by someone else, so CloseBill can test it
    // without touching a dead window. Cases assign it straight after the click, before the checks
    // that could return early.
    QPointer<TBillingForm> m_bill;

    void AddCode(const QString &code, const QVariantMap &more = {})
    {
        // Entries in more replace the defaults of the same name. AMOUNT is then taken out of the
        // map, since the fee is stored in a FeeDetail row and not in the code's own row. When
        // AMOUNT was not given, take returns an invalid value and the fee becomes 25: C2 costs 25,
        // while X, added with AMOUNT 40, costs 40.
        QVariantMap values{{"CODE", code}, {"CODE_TYPE", "CH"}, {"DESC", code + " desc"}};
        values.insert(more);
        const QVariant fee = values.take(QStringLiteral("AMOUNT"));
        m_fx.Add(*m_fx.Form->Code, values);
        m_fx.Add(*m_fx.Form->FeeDetail, {{"BILL_CODE", code}, {"FEE_CODE", "0"},
                                         {"AMOUNT", fee.isValid() ? fee : Money("25")}});
    }

    void GiveImmunization(qint64 visit, const QString &imm, const QString &code, const char *volume)
    {
        // The patient is fixed to SMITH and the day to VisitDay, so the cases vary just the visit,
        // the code billed and the volume. The volume comes in as text, which lets 0.5 or 0.7 reach
        // the money type without passing through a binary fraction.
        m_fx.Add(*m_fx.Form->Immunization,
                 {{"PATIENT", "SMITH"}, {"STATUS", "1"}, {"IMM_CODE", imm}, {"VISIT", visit},
                  {"BILL_CODE", code}, {"VOLUME", Money(volume)}, {"DATE", VisitDay}});
    }

    // The screen on the plan panel of SMITH's visit A, made with the fields given.
    TEMRForm *OpenPlan(const QVariantMap &visit = {}, TEMRForm *form = nullptr)
    {
        // The visit row goes in before the list is opened and searched for it. Pass a form to use
        // a window already made, as the read-only case does. The result is null when the visit
        // can't be reached or the plan panel did not come up; callers check that with QVERIFY,
        // which itself can't be used in a function returning a value.
        m_fx.AddVisit(VisitA, QStringLiteral("SMITH"), visit);
        if (!form)
            form = m_fx.OpenList();
        if (!TEMRFixture::GoToVisit(*form, VisitA))
            return nullptr;
        form->ButtonAssessmentClick();
        return form->CurrentPanel == form->PanelPlan ? form : nullptr;
    }

    // The lines of the bill as "CODE units employee date mod1", in record order.
    QStringList Lines(qint64 bill)
    {
        // A table of its own with the settings of the shared Tran table, so that the index, range
        // and row position set here leave the shared one as it was.
        TTable lines;
        CloneTableSettings(lines, *m_fx.Form->Tran);
        lines.SetIndexName(QStringLiteral("INVOICE"));
        lines.Open();
        // The index runs on from the bill number to the line's date. The lower key stops at the
        // number and the upper one adds the last possible date, which takes in the bill's lines
        // whatever their day.
        lines.SetRange({bill}, {bill, QDate(9999, 12, 31)});
        QStringList texts;
        for (lines.First(); !lines.Eof(); lines.Next()) {
            const auto text = [&lines](const char *name) {
                return lines.FieldByName(QLatin1String(name)).AsString().trimmed();
            };
            // Units go through a double, so a stored 2.00000 reads "2" and 0.50000 reads "0.5". A
            // line without a modifier ends in a space, as in "C2 2 DR1 06/15/2007 ", and the
            // expected texts must keep that space.
            texts << QStringLiteral("%1 %2 %3 %4 %5")
                         .arg(text("CODE"))
                         .arg(lines.FieldByName(QStringLiteral("UNITS")).AsDecimal().ToDouble())
                         .arg(text("EMPLOYEE"), DateToShortText(lines.FieldByName(QStringLiteral("DATE")).AsDate()),
                              text("MOD1"));
        }
        return texts;
    }

    static int BillingWindows()
    {
        // Hidden windows count too, because allWidgets lists widgets whether or not they are
        // shown. Cases compare the number before and after a refused or failed Bill Now to find a
        // billing window left behind unseen.
        int count = 0;
        for (QWidget *widget : QApplication::allWidgets())
            count += qobject_cast<TBillingForm *>(widget) ? 1 : 0;
        return count;
    }

    // Reads the stored visit afresh, not the screen. An empty INVOICE converts to 0, so 0 means
    // the visit has no bill.
    qint64 Invoice() { return m_fx.Visit(VisitA).value("INVOICE").toLongLong(); }

    void CloseBill()
    {
        // ReleaseOnClose is switched off first because the window is deleted here by hand right
        // after close. A bill still open is abandoned before closing. Deleting the window nulls
        // m_bill, so a second call, such as cleanup after a scope guard, does nothing.
        if (m_bill) {
            m_bill->ReleaseOnClose = false;
            if (m_bill->BillOpen())
                m_bill->AbandonBill();
            m_bill->close();
            delete m_bill;
        }
    }

    // Answers the patient alert dialog for the whole run, so it does not stop a case that isn't
    // about it. It is created in initTestCase, after the fixture has started, and reset before the
    // fixture stops.
    std::optional<TDialogRecorder> m_alertFormShown;

private slots:
    void initTestCase()
    {
        // Without an engine there are no tables to work on. A skip inside initTestCase skips the
        // cases as well, so such a run is reported as skipped and not as failed.
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        RegisterBillingForms();
        m_alertFormShown.emplace(TDialogRecorder::OnlyEach);
        m_alertFormShown->AnswerEach<TAlertForm>([](TAlertForm &) {});
        // Fee code 0 links three rows: this schedule, the FeeDetail rows made by AddCode, and
        // SMITH's own FEE_CODE set further down.
        m_fx.Add(*m_fx.Form->FeeSchedule, {{"FEE_CODE", "0"}, {"DESC", "Standard"}});
        // C1 has a modifier XX on its own row. The expected bills show C1 lines with no modifier,
        // or with the 25 entered on the visit, so an XX on a line would mean the code's modifier
        // had leaked in.
        AddCode("C1", {{"MOD1", "XX"}});
        AddCode("C2");
        AddCode("C3");
        AddCode("X", {{"AMOUNT", Money("40")}});
        AddCode("IMA", {{"IMM_COST", "V"}, {"AMOUNT", Money("10")}});
        AddCode("IMB", {{"IMM_COST", "V"}, {"AMOUNT", Money("12")}});
        // Ties the visit type WELL to procedure X through DESC2, which is how a visit of that type
        // gets a 40.00 line without a procedure typed on it.
        m_fx.Add(*m_fx.Form->Lookup, {{"TYPE", "11"}, {"CODE", "WELL"}, {"DESC1", "Well visit"},
                                      {"DESC2", "X"}});
        m_fx.Add(*m_fx.Form->Diagnosis, {{"CODE", "D1"}, {"DESC", "Otitis"}});
        m_fx.Add(*m_fx.Form->Diagnosis, {{"CODE", "D3"}, {"DESC", "Fever"}});
        m_fx.Add(*m_fx.Form->Employee, {{"EMPLOYEE", "SUP"}, {"LASTNAME", "Boss"},
                                        {"ADMIN", PaddedAdmin(QString())}});
        // DR2's supervisor SUP is on file, so DR2's visits can be billed under SUP. DR3 names a
        // supervisor, NOBODY, that has no employee row, which gives the refusal cases their
        // invalid provider.
        m_fx.Add(*m_fx.Form->Employee, {{"EMPLOYEE", "DR2"}, {"LASTNAME", "Junior"},
                                        {"SUPER_DR", "SUP"}, {"ADMIN", PaddedAdmin(QString())}});
        m_fx.Add(*m_fx.Form->Employee, {{"EMPLOYEE", "DR3"}, {"LASTNAME", "Lost"},
                                        {"SUPER_DR", "NOBODY"}, {"ADMIN", PaddedAdmin(QString())}});
        m_fx.Add(*m_fx.Form->Contact, {{"CODE", "GUAR"}, {"TYPE", "G"}, {"COMPANY", "Guarantor"}});
        // Three ways to be answered for: GP by the guarantor GUAR in the Contact table, MOM by
        // herself, and KID by the patient MOM. The refusal cases lock GUAR or MOM and then bill GP
        // or KID.
        m_fx.Add(*m_fx.Form->Patient, {{"CODE", "GP"}, {"LASTNAME", "GP"}, {"FULLNAME", "GP"},
                                       {"CLIENTTYPE", "G"}, {"CLIENT", "GUAR"}});
        m_fx.Add(*m_fx.Form->Patient, {{"CODE", "MOM"}, {"LASTNAME", "MOM"}, {"FULLNAME", "MOM"},
                                       {"CLIENTTYPE", "S"}, {"CLIENT", "MOM"}});
        m_fx.Add(*m_fx.Form->Patient, {{"CODE", "KID"}, {"LASTNAME", "KID"}, {"FULLNAME", "KID"},
                                       {"CLIENTTYPE", "P"}, {"CLIENT", "MOM"}});
        // A co-pay per visit of 7 and an insurance deductible of 100: a new bill starts
        // with 107.
        TBillingFixture().SetFields(*m_fx.Form->Patient, QStringLiteral("CODE"), {"SMITH"},
                                    {{"COPAY", Money("7")}, {"INS1_DED", Money("100")},
                                     {"FEE_CODE", "0"}, {"DIAG1", "D3"}, {"DIAG8", "D1"}});
    }
    void cleanupTestCase()
    {
        m_alertFormShown.reset();
        m_fx.Stop();
    }
    void init()
    {
        // A case that ended early can leave the visit screen open with unsaved edits. It is closed
        // before its tables are emptied, and the recorder takes the messages that closing may
        // raise so that they don't wait for an answer.
        if (EMRForm && EMRForm->isVisible()) {
            TMessageRecorder messages; // what a test left unsaved is said on closing
            TEMRForm *open = EMRForm;
            m_fx.Close(open);
        }
        // The code, diagnosis, employee and patient tables are not cleared, so their rows carry
        // over from case to case. That is why SMITH's running totals need resetting separately
        // below.
        for (TTable *table : {m_fx.Form->Visit, m_fx.Form->Tran, m_fx.Form->Invoice,
                              m_fx.Form->Immunization, m_fx.Form->Problem})
            m_fx.Clear(*table);
        // A bill Bill Now posted moved the patient's totals; each case starts from none.
        TBillingFixture().SetFields(*m_fx.Form->Patient, QStringLiteral("CODE"), {"SMITH"},
                                    {{"CHARGES", Money("0")}, {"PAYMENTS", Money("0")},
                                     {"BALANCE", Money("0")}, {"FAMILY_FEE", Money("0")}});
        // Undoes the restricted rights that one of the refusal cases sets.
        m_fx.SecurityOff();
    }
    // Runs after each data row, also when a failed check returned early from the case.
    void cleanup() { CloseBill(); }

    void billNowPostsTheVisitsCharges_data()
    {
        // The lines column uses the format of Lines(). The deductible starts at 107.00, SMITH's
        // co-pay of 7 plus the insurance deductible of 100.
        QTest::addColumn<QVariantMap>("visit");
        QTest::addColumn<bool>("immunizations");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("deductible");
        const QString today = QStringLiteral("06/15/2007");
        const QString day = DateToShortText(VisitDay);
        // Slot 1 is flagged for billing and slot 3 is not, so C1 alone becomes a line.
        QTest::newRow("bill flags") << QVariantMap{{"CPT1", "C1"}, {"BILL1", true},
                                                   {"CPT3", "C3"}, {"BILL3", false}}
                                    << false << QStringList{"C1 1 DR1 " + today + " "}
                                    << "DR1" << "107.00";
        QTest::newRow("empty bill flag is billed")
            << QVariantMap{{"CPT2", "C2"}, {"UNITS2", 2}} << false
            << QStringList{"C2 2 DR1 " + today + " "} << "DR1" << "107.00";
        // The visit also has immunizations and a visit type tied to X, yet the bill holds just C1
        // and C2. Once a procedure is there to bill, the other two sources are left out.
        QTest::newRow("procedures before immunizations")
            << QVariantMap{{"CPT1", "C1"}, {"CPT2", "C2"}, {"VISIT_TYPE", "WELL"}} << true
            << QStringList{"C1 1 DR1 " + today + " ", "C2 1 DR1 " + today + " "} << "DR1"
            << "107.00";
        // BILL1 is false, so no procedure is left to bill and the charges come from the
        // immunizations, followed by the visit type's X. These lines carry the visit's DATE_IN,
        // 06/14/2007, and not the day of billing.
        QTest::newRow("immunizations then the visit type")
            << QVariantMap{{"CPT1", "C1"}, {"BILL1", false}, {"VISIT_TYPE", "WELL"},
                           {"DATE_IN", VisitDay}}
            << true
            << QStringList{"IMA 0.5 DR1 " + day + " ", "IMB 1 DR1 " + day + " ",
                           "X 1 DR1 " + day + " "}
            << "DR1" << "107.00";
        // A co-pay of 0.0005 counts as none: there is no line for C2 and the deductible stays at
        // 107.00.
        QTest::newRow("co-pay below a tenth of a cent")
            << QVariantMap{{"CPT1", "C1"}, {"COPAY", Money("0.0005")}, {"COPAY_CODE", "C2"}}
            << false << QStringList{"C1 1 DR1 " + today + " "} << "DR1" << "107.00";
        // A code that isn't on file adds no co-pay line, but the co-pay of 15 still brings the
        // deductible down from 107.00 to 7.00. The line and the deductible are therefore decided
        // separately.
        QTest::newRow("co-pay code not on file")
            << QVariantMap{{"CPT1", "C1"}, {"COPAY", Money("15")}, {"COPAY_CODE", "NOPE"}}
            << false << QStringList{"C1 1 DR1 " + today + " "} << "DR1" << "7.00";
        // The line keeps the provider who saw the patient, DR2, while the bill itself goes under
        // the supervisor SUP.
        QTest::newRow("supervising provider")
            << QVariantMap{{"CPT1", "C1"}, {"EMPLOYEE", "DR2"}} << false
            << QStringList{"C1 1 DR2 " + today + " "} << "SUP" << "107.00";
        QTest::newRow("the visit's modifiers stand")
            << QVariantMap{{"CPT1", "C1"}, {"MOD11", "25"}} << false
            << QStringList{"C1 1 DR1 " + today + " 25"} << "DR1" << "107.00";
    }
    void billNowPostsTheVisitsCharges()
    {
        QFETCH(QVariantMap, visit);
        QFETCH(bool, immunizations);
        QFETCH(QStringList, lines);
        QFETCH(QString, provider);
        QFETCH(QString, deductible);
        if (immunizations) {
            // IMA is given twice, with volumes 0.5 and 0.7, and gives one line of 0.5 units: the
            // first one counts and the repeat of the code is dropped. IMB has volume 0 and is
            // billed as 1 unit. HEP belongs to VisitB, so a C3 line would show that immunizations
            // were not limited to the visit.
            GiveImmunization(VisitA, "MMR", "IMA", "0.5");
            GiveImmunization(VisitA, "MMR2", "IMA", "0.7");
            GiveImmunization(VisitA, "VAR", "IMB", "0");
            GiveImmunization(VisitB, "HEP", "C3", "1");
        }
        TEMRForm *form = OpenPlan(visit);
        QVERIFY(form);
        TMessageRecorder messages;
        form->PanelPlan->ButtonPlanBillNowClick();
        m_bill = form->PanelPlan->BillNowWindow;
        QVERIFY(m_bill);
        QVERIFY(m_bill->BillOpen());
        const qint64 bill = m_bill->BillNumber;
        // The number on the window, the number stored on the visit and the number the lines are
        // filed under have to agree, or a later Bill Now could not find this bill again.
        QCOMPARE(Invoice(), bill);
        QCOMPARE(Lines(bill), lines);
        QCOMPARE(m_bill->TableInvoice->FieldByName(QStringLiteral("EMPLOYEE")).AsString().trimmed(), provider);
        QCOMPARE(m_bill->TableInvoice->FieldByName(QStringLiteral("DEDUCTIBLE")).AsString(),
                 deductible);
        // Bill Now takes the visit screen away once the bill is up, so cases that go on with the
        // visit open the list again.
        QVERIFY(!form->isVisible());
    }

    // What a finished Bill Now leaves stored: the bill row with its diagnoses, deductible
    // and totals, its lines, the patient's balances and the visit's billed mark.
    void billNowStoresTheFinishedBill_data()
    {
        QTest::addColumn<QVariantMap>("visit");
        QTest::addColumn<bool>("immunizations");
        QTest::addColumn<QStringList>("stored");
        // Charges are 25.00 for C1, 2 x 25.00 for C2 and 15.00 for the co-pay, 90.00 together. The
        // co-pay is a line of code C3 at the visit's 15.00, not at C3's own fee of 25, and it
        // points at no diagnosis. With a co-pay on the visit, the deductible is 7.00.
        QTest::newRow("procedures and co-pay")
            << QVariantMap{{"CPT1", "C1"}, {"PROCDIAG1", "1"}, {"CPT2", "C2"}, {"UNITS2", 2},
                           {"MOD21", "25"}, {"DIAG1", "D1"}, {"DIAG2", "D3"},
                           {"COPAY", Money("15")}, {"COPAY_CODE", "C3"}}
            << false
            << QStringList{
                "bill PATIENT=SMITH CLIENT=SMITH CLIENTTYPE=S EMPLOYEE=DR1 DATE=06/15/2007 "
                    "VISIT=30000001 DIAG1=D1 DIAG2=D3 DIAG3= DIAG4= DEDUCTIBLE=7.00 CHARGES=90.00 "
                    "PAYMENTS=0.00 TAX=0.00 BALANCE=90.00 COPAY=False",
                "line ITEM=1 PATIENT=SMITH CODE=C1 DATE=06/15/2007 EMPLOYEE=DR1 UNITS=1.00000 "
                    "AMOUNT=25.00 EXTENDED=25.00 DIAG=12 MOD1= MOD2= ITEM_BAL=",
                "line ITEM=2 PATIENT=SMITH CODE=C2 DATE=06/15/2007 EMPLOYEE=DR1 UNITS=2.00000 "
                    "AMOUNT=25.00 EXTENDED=50.00 DIAG=12 MOD1=25 MOD2= ITEM_BAL=",
                "line ITEM=3 PATIENT=SMITH CODE=C3 DATE=06/15/2007 EMPLOYEE=DR1 UNITS=1.00000 "
                    "AMOUNT=15.00 EXTENDED=15.00 DIAG= MOD1= MOD2= ITEM_BAL=",
                "patient CODE=SMITH CHARGES=90.00 PAYMENTS=0.00 BALANCE=90.00 FAMILY_FEE=90.00 "
                    "LAST_DATE=06/15/2007",
                "visit INVOICE=bill BILL_STAT=B"};
        // The bill is dated 06/15/2007 under SUP, while its lines keep the visit's day and DR2.
        // The IMA and IMB lines are expected at 0.00 although those codes have fees of 10 and 12,
        // so the total of 40.00 comes from X alone.
        QTest::newRow("immunizations and the visit type")
            << QVariantMap{{"VISIT_TYPE", "WELL"}, {"DATE_IN", VisitDay}, {"EMPLOYEE", "DR2"}}
            << true
            << QStringList{
                "bill PATIENT=SMITH CLIENT=SMITH CLIENTTYPE=S EMPLOYEE=SUP DATE=06/15/2007 "
                    "VISIT=30000001 DIAG1= DIAG2= DIAG3= DIAG4= DEDUCTIBLE=107.00 CHARGES=40.00 "
                    "PAYMENTS=0.00 TAX=0.00 BALANCE=40.00 COPAY=False",
                "line ITEM=1 PATIENT=SMITH CODE=IMA DATE=06/14/2007 EMPLOYEE=DR2 UNITS=0.50000 "
                    "AMOUNT=0.00 EXTENDED=0.00 DIAG= MOD1= MOD2= ITEM_BAL=",
                "line ITEM=2 PATIENT=SMITH CODE=IMB DATE=06/14/2007 EMPLOYEE=DR2 UNITS=1.00000 "
                    "AMOUNT=0.00 EXTENDED=0.00 DIAG= MOD1= MOD2= ITEM_BAL=",
                "line ITEM=3 PATIENT=SMITH CODE=X DATE=06/14/2007 EMPLOYEE=DR2 UNITS=1.00000 "
                    "AMOUNT=40.00 EXTENDED=40.00 DIAG= MOD1= MOD2= ITEM_BAL=",
                "patient CODE=SMITH CHARGES=40.00 PAYMENTS=0.00 BALANCE=40.00 FAMILY_FEE=40.00 "
                    "LAST_DATE=06/15/2007",
                "visit INVOICE=bill BILL_STAT=B"};
    }
    void billNowStoresTheFinishedBill()
    {
        QFETCH(QVariantMap, visit);
        QFETCH(bool, immunizations);
        QFETCH(QStringList, stored);
        if (immunizations) {
            GiveImmunization(VisitA, "MMR", "IMA", "0.5");
            GiveImmunization(VisitA, "VAR", "IMB", "0");
        }
        TEMRForm *form = OpenPlan(visit);
        QVERIFY(form);
        TMessageRecorder messages;
        form->PanelPlan->ButtonPlanBillNowClick();
        m_bill = form->PanelPlan->BillNowWindow;
        QVERIFY(m_bill);
        const qint64 bill = m_bill->BillNumber;
        // Starting a new bill finishes the one on screen, so the tables are read in their final
        // state.
        m_bill->BitBtnNewClick();
        QCOMPARE(messages.Count(), 0);
        const QVariantMap row = m_fx.Visit(VisitA);
        QStringList found = StoredBill(*m_fx.Form, bill, {"SMITH"});
        // The visit's bill number is written as the word "bill" or "other", so the expected text
        // does not depend on which number the bill was given.
        found << QStringLiteral("visit INVOICE=%1 BILL_STAT=%2")
                     .arg(row.value("INVOICE").toLongLong() == bill ? "bill" : "other",
                          row.value("BILL_STAT").toString());
        QCOMPARE(found, stored);
    }

    // A co-pay taken at the desk and not yet applied is offered before the bill is posted:
    // taken, the visit's lines go onto its bill, whose co-pay mark is cleared.
    void billNowOffersTheUnappliedCoPay_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("taken") << int(mrYes);
        QTest::newRow("declined") << int(mrNo);
    }
    void billNowOffersTheUnappliedCoPay()
    {
        QFETCH(int, answer);
        // A bill that exists before Bill Now is pressed, with its COPAY mark set and no visit. If
        // the offer is accepted, the visit must take over number 5001; if it is declined, the
        // visit must get another number.
        constexpr qint64 CoPayBill = 5001;
        m_fx.Add(*m_fx.Form->Invoice, {{"INVOICE", CoPayBill}, {"PATIENT", "SMITH"},
                                       {"CLIENT", "SMITH"}, {"CLIENTTYPE", "S"},
                                       {"EMPLOYEE", "DR1"}, {"DATE", VisitDay},
                                       {"COPAY", true}});
        TEMRForm *form = OpenPlan({{"CPT1", "C1"}});
        QVERIFY(form);
        TMessageRecorder messages;
        // The answer is lined up before the click, because the question is asked while the click
        // is being handled.
        messages.Answer(answer);
        form->PanelPlan->ButtonPlanBillNowClick();
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text,
                 QStringLiteral("This patient has an unappled co-pay. Do you wish to use it at "
                                "this time?"));
        m_bill = form->PanelPlan->BillNowWindow;
        QVERIFY(m_bill);
        const qint64 bill = Invoice();
        QCOMPARE(bill == CoPayBill, answer == mrYes);
        QCOMPARE(m_bill->BillNumber, bill);
        QCOMPARE(Lines(bill).size(), 1);
        // Bill 5001 is read in both cases. Accepting clears its mark so it isn't offered again,
        // and declining must leave the mark as it was.
        const QVariantMap copay = KeyedRow(*m_fx.Form->Invoice, QStringLiteral("INVOICE"), {CoPayBill});
        QCOMPARE(copay.value("COPAY").toString(),
                 answer == mrYes ? QStringLiteral("False") : QStringLiteral("True"));
        // The co-pay bill taken over belongs to the visit billed, not to none.
        if (answer == mrYes)
            QCOMPARE(copay.value("VISIT").toLongLong(), VisitA);
    }

    // The transaction entry Bill Now leaves on screen shows its column titles, the lines'
    // dates and its check boxes whole.
    void billNowWindowShowsWholeTexts()
    {
        TEMRForm *form = OpenPlan({{"CPT1", "C1"}});
        QVERIFY(form);
        // The window opens in the main window's working area, as at the desk.
        QMdiArea area;
        area.resize(1280, 800);
        area.show();
        TMainWindowServices services = MainWindowServices();
        const TMainWindowServices kept = services;
        services.MdiArea = &area;
        SetMainWindowServices(services);
        // The guard is declared after area, so it runs first when the case ends: the billing
        // window is deleted and the old services are back before the working area goes. In the
        // other order the services would point to a destroyed area.
        const auto restore = qScopeGuard([&] {
            CloseBill();
            SetMainWindowServices(kept);
        });
        TMessageRecorder messages;
        form->PanelPlan->ButtonPlanBillNowClick();
        m_bill = form->PanelPlan->BillNowWindow;
        QVERIFY(m_bill);
        QVERIFY(m_bill->isVisible());
        // Lets the pending layout work run, so the widths measured below are those the window
        // settles on.
        QApplication::processEvents();
        QTableView &grid = *m_bill->DBGrid1;
        const QHeaderView &header = *grid.horizontalHeader();
        const QString date = grid.model()->index(0, linegrid::Date).data().toString();
        QCOMPARE(date, DateToShortText(QDate(2007, 6, 15)));
        // The cell's text with the room the style keeps around it.
        QVERIFY2(grid.columnWidth(linegrid::Date)
                     >= grid.fontMetrics().horizontalAdvance(date)
                            + 2 * grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr,
                                                            &grid) + 2,
                 qPrintable(QString::number(grid.columnWidth(linegrid::Date))));
        // A hidden column reports a width of 0 and would fail, so it is skipped. For the others
        // the header's own size hint is the least width that shows the title whole.
        for (int column = 0; column < grid.model()->columnCount(); ++column)
            if (!grid.isColumnHidden(column))
                QVERIFY2(grid.columnWidth(column) >= header.sectionSizeHint(column),
                         qPrintable(grid.model()->headerData(column, Qt::Horizontal).toString()));
        for (QCheckBox *box : {m_bill->CheckBoxShowItems, m_bill->CheckBoxShowDetail})
            QVERIFY2(box->width() >= box->sizeHint().width(), qPrintable(box->text()));
    }

    void secondBillNowOpensTheBillAndTotalsComeFromTheLines()
    {
        // One C1 at 25 and three C2 at 25 make 100.00, the sum checked at the end against the
        // lines, the patient and the bill.
        TEMRForm *form = OpenPlan({{"CPT1", "C1"}, {"CPT2", "C2"}, {"UNITS2", 3}});
        QVERIFY(form);
        TMessageRecorder messages;
        form->PanelPlan->ButtonPlanBillNowClick();
        m_bill = form->PanelPlan->BillNowWindow;
        QVERIFY(m_bill);
        const qint64 bill = m_bill->BillNumber;
        // Finishes the first bill. The visit should now hold its number and the billed mark B,
        // which the second Bill Now goes by.
        m_bill->BitBtnNewClick();
        QVERIFY(!m_bill->BillOpen());
        CloseBill();
        const QVariantMap stored = m_fx.Visit(VisitA);
        QCOMPARE(stored.value("INVOICE").toLongLong(), bill);
        QCOMPARE(stored.value("BILL_STAT").toString(), QStringLiteral("B"));

        form = m_fx.OpenList();
        QVERIFY(TEMRFixture::GoToVisit(*form, VisitA));
        form->ButtonAssessmentClick();
        QCOMPARE(form->CurrentPanel, form->PanelPlan);
        form->PanelPlan->ButtonPlanBillNowClick();
        m_bill = form->PanelPlan->BillNowWindow;
        QVERIFY(m_bill && m_bill->BillOpen());
        QCOMPARE(m_bill->BillNumber, bill);
        // Still two lines: posting the visit again would have made it four.
        QCOMPARE(Lines(bill).size(), 2);
        QCOMPARE(Invoice(), bill);
        // The same bill is finished a second time. Its charges must not be added to the patient
        // again, which would show as 200.00 against lines worth 100.00.
        m_bill->BitBtnNewClick();

        // The patient's stored totals are the sum of the stored lines.
        TTable lines;
        CloneTableSettings(lines, *m_fx.Form->Tran);
        lines.Open();
        // Adds up the lines straight from the table, with no range set, so a stray line of SMITH's
        // under another bill would also show in the sum.
        TMoney sum;
        for (lines.First(); !lines.Eof(); lines.Next())
            if (lines.FieldByName(QStringLiteral("PATIENT")).AsString().trimmed() == u"SMITH")
                sum += lines.FieldByName(QStringLiteral("EXTENDED")).AsMoney();
        QCOMPARE(sum.ToString(), QStringLiteral("100.00"));
        const QVariantMap patient = KeyedRow(*m_fx.Form->Patient, QStringLiteral("CODE"), {"SMITH"});
        QCOMPARE(patient.value("CHARGES").toString(), sum.ToString());
        // SMITH answers for the family: its family total and the bill's are the same sum.
        QCOMPARE(patient.value("FAMILY_FEE").toString(), sum.ToString());
        QCOMPARE(KeyedRow(*m_fx.Form->Invoice, QStringLiteral("INVOICE"), {bill})
                     .value("CHARGES").toString(),
                 sum.ToString());
    }

    // An engine error on a later line takes back the whole bill: no line, no total and no
    // bill number stays, so Bill Now once the fault is gone posts every charge once.
    void failedLineLeavesNothingBehind()
    {
        TDatabase &db = *m_fx.Form->Tran->Database();
        // A second C3 line anywhere cannot be stored.
        TSecondRowRefused refused(*m_fx.Form->Tran, "CODE", QStringLiteral("C3"));
        // C3 stands in the first and third slots, so the refusal comes after the first C3 and the
        // C1 have gone in. That leaves something to take back, which a failure on the first line
        // would not.
        TEMRForm *form = OpenPlan({{"CPT1", "C3"}, {"CPT2", "C1"}, {"CPT3", "C3"}});
        QVERIFY(form);
        // The state before the failure. The whole patient row is kept, so a change in any of its
        // fields is noticed and not just one in the totals.
        const QVariantMap patient = KeyedRow(*m_fx.Form->Patient, QStringLiteral("CODE"), {"SMITH"});
        const int bills = m_fx.Count(*m_fx.Form->Invoice);
        const int windows = BillingWindows();
        {
            TMessageRecorder messages;
            form->PanelPlan->ButtonPlanBillNowClick();
            QCOMPARE(messages.Count(), 1);
        }
        // Lifted before the checks, so the second Bill Now below meets no refusal and must succeed
        // on the same screen.
        refused.Lift();
        QVERIFY(!form->PanelPlan->BillNowWindow);
        // The pointer on the panel being null doesn't prove the window is gone. The count also
        // catches one that was made, hidden and forgotten.
        QCOMPARE(BillingWindows(), windows);
        QCOMPARE(form->CurrentPanel, form->PanelPlan);
        QCOMPARE(m_fx.Count(*m_fx.Form->Tran), 0);
        QCOMPARE(m_fx.Count(*m_fx.Form->Invoice), bills);
        QCOMPARE(Invoice(), qint64(0));
        QCOMPARE(KeyedRow(*m_fx.Form->Patient, QStringLiteral("CODE"), {"SMITH"}), patient);

        // What transaction entry asks while it starts the bill holds no transaction open.
        m_fx.Add(*m_fx.Form->Recall, {{"PATIENT", "SMITH"}, {"CLIENT", "SMITH"},
                                       {"DATE", QDate(2007, 6, 1)}, {"RCL_TYPE", "B"},
                                       {"DESC", "Bring the card"}});
        int asked = 0;
        // Takes over the alert dialog from the run-wide recorder, to count it and look at the
        // database while it is up. A dialog can wait for as long as the user likes, and an open
        // transaction would hold its locks for that time. QVERIFY leaves just the lambda here, but
        // the failure is still recorded.
        TDialogRecorder alertFormShown(TDialogRecorder::OnlyEach);
        alertFormShown.AnswerEach<TAlertForm>([&](TAlertForm &) {
            ++asked;
            QVERIFY(!db.InTransaction());
        });
        TMessageRecorder messages;
        form->PanelPlan->ButtonPlanBillNowClick();
        // From here on alerts are answered without counting, so asked keeps the number from this
        // one click.
        alertFormShown.AnswerEach<TAlertForm>([](TAlertForm &) {});
        m_fx.Clear(*m_fx.Form->Recall);
        QCOMPARE(asked, 1);
        m_bill = form->PanelPlan->BillNowWindow;
        QVERIFY(m_bill && m_bill->BillOpen());
        // Three lines for the three slots. Lines left over from the failed try would make it five.
        QCOMPARE(Lines(m_bill->BillNumber).size(), 3);
        QCOMPARE(Invoice(), m_bill->BillNumber);
    }

    // The finish's last writes failing (the visit's billed mark) takes back the lines, the
    // totals and the bill too; billed once the fault is gone, the bill is whole.
    void failedFinishLeavesNothingBehind()
    {
        // Another visit billed already: a second billed mark cannot be stored.
        m_fx.AddVisit(VisitB, QStringLiteral("MOM"), {{"BILL_STAT", "B"}});
        // MOM's visit has the mark B already, so setting it on SMITH's visit is the second one and
        // is refused. By then the lines and totals have been written, which makes this a later
        // point of failure than a refused line.
        TSecondRowRefused refused(*m_fx.Form->Visit, "BILL_STAT", QStringLiteral("B"));
        TEMRForm *form = OpenPlan({{"CPT1", "C1"}, {"CPT2", "C2"}});
        QVERIFY(form);
        const QVariantMap patient = KeyedRow(*m_fx.Form->Patient, QStringLiteral("CODE"), {"SMITH"});
        const int windows = BillingWindows();
        {
            TMessageRecorder messages;
            form->PanelPlan->ButtonPlanBillNowClick();
            QCOMPARE(messages.Count(), 1);
        }
        refused.Lift();
        QVERIFY(!form->PanelPlan->BillNowWindow);
        QCOMPARE(BillingWindows(), windows);
        QCOMPARE(m_fx.Count(*m_fx.Form->Tran), 0);
        QCOMPARE(m_fx.Count(*m_fx.Form->Invoice), 0);
        QCOMPARE(Invoice(), qint64(0));
        QCOMPARE(KeyedRow(*m_fx.Form->Patient, QStringLiteral("CODE"), {"SMITH"}), patient);

        TMessageRecorder messages;
        form->PanelPlan->ButtonPlanBillNowClick();
        m_bill = form->PanelPlan->BillNowWindow;
        QVERIFY(m_bill && m_bill->BillOpen());
        QCOMPARE(Lines(m_bill->BillNumber).size(), 2);
        QCOMPARE(m_fx.Visit(VisitA).value("BILL_STAT").toString(), QStringLiteral("B"));
        // C1 and C2 at 25 each. A total of 100.00 would mean the failed try had left its charges
        // on the patient.
        QCOMPARE(KeyedRow(*m_fx.Form->Patient, QStringLiteral("CODE"), {"SMITH"})
                     .value("CHARGES").toString(),
                 QStringLiteral("50.00"));
    }

    // The bill Bill Now posted is the one its window shows, finished: a second Bill Now of
    // the visit opens it again and posts nothing more.
    void billNowShowsTheFinishedBill()
    {
        TEMRForm *form = OpenPlan({{"CPT1", "C1"}, {"DIAG1", "D1"}});
        QVERIFY(form);
        TMessageRecorder messages;
        form->PanelPlan->ButtonPlanBillNowClick();
        m_bill = form->PanelPlan->BillNowWindow;
        QVERIFY(m_bill && m_bill->isVisible());
        const qint64 bill = Invoice();
        QCOMPARE(m_bill->BillNumber, bill);
        QCOMPARE(m_bill->LabelBillNumber->text(), QString::number(bill));
        // The window shows the bill as stored: its number, one line, the balance of 25 and the
        // description of D1, which is Otitis.
        QCOMPARE(m_bill->DBGrid1->model()->rowCount(), 1);
        QCOMPARE(m_bill->LabelBillBalance->text(), MoneyText(*TMoney::Parse(QStringLiteral("25"))));
        QVERIFY(m_bill->LabelDiag[0]->text().contains(QStringLiteral("Otitis")));
        // Closing abandons a bill that is still open, yet the second Bill Now finds the same bill
        // and line. The bill was therefore stored by the click itself and does not hang on how its
        // window is left.
        CloseBill();

        form = m_fx.OpenList();
        QVERIFY(TEMRFixture::GoToVisit(*form, VisitA));
        form->ButtonAssessmentClick();
        form->PanelPlan->ButtonPlanBillNowClick();
        m_bill = form->PanelPlan->BillNowWindow;
        QVERIFY(m_bill);
        QCOMPARE(m_bill->BillNumber, bill);
        QCOMPARE(Lines(bill).size(), 1);
        QCOMPARE(m_fx.Count(*m_fx.Form->Invoice), 1);
        // The recorder has been in place since before the first click, so this covers both Bill
        // Nows.
        QCOMPARE(messages.Count(), 0);
    }

    // A stock item taken below what is on hand is posted all the same and said, as
    // transaction entry says it, once the bill is posted.
    void billNowSaysTheStockRunOut()
    {
        // One on hand and three billed leaves 1 - 3 = -2. The warning names 1.000, the level
        // before the sale, while the stored code row shows -2.00000.
        AddCode("STK", {{"INVENTORY", true}, {"ON_HAND", Money("1")}});
        TEMRForm *form = OpenPlan({{"CPT1", "STK"}, {"UNITS1", 3}});
        QVERIFY(form);
        TMessageRecorder messages;
        QTest::mouseClick(form->PanelPlan->ButtonPlanBillNow, Qt::LeftButton);
        m_bill = form->PanelPlan->BillNowWindow;
        QVERIFY(m_bill);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, QStringLiteral("Inventory level for this item is: 1.000"));
        QCOMPARE(messages.Last().type, mtWarning);
        QCOMPARE(Lines(m_bill->BillNumber), QStringList{"STK 3 DR1 06/15/2007 "});
        QCOMPARE(KeyedRow(*m_fx.Form->Code, QStringLiteral("CODE"), {"STK"})
                     .value("ON_HAND").toString(),
                 QStringLiteral("-2.00000"));
    }

    void billNowRefusals_data()
    {
        QTest::addColumn<QString>("patient");
        QTest::addColumn<QString>("held"); // "G" the guarantor, "P" the responsible patient
        QTest::addColumn<QString>("provider");
        QTest::addColumn<bool>("withoutRight");
        QTest::addColumn<QString>("message");
        const QString inUse = QStringLiteral("Patient or guarantor is in use on another workstation.");
        // In the first two rows another workstation is editing the record of whoever pays: GUAR
        // for GP, MOM for KID. The patient's own row is free, so the refusal must come from
        // looking up the payer.
        QTest::newRow("guarantor held") << "GP" << "G" << "DR1" << false << inUse;
        QTest::newRow("responsible patient held") << "KID" << "P" << "DR1" << false << inUse;
        QTest::newRow("no right to enter transactions")
            << "SMITH" << "" << "DR1" << true
            << "Password clearance does not allow access to this feature.";
        QTest::newRow("supervisor not on file") << "SMITH" << "" << "DR3" << false
                                                << "Invalid provider entered.";
    }
    void billNowRefusals()
    {
        QFETCH(QString, patient);
        QFETCH(QString, held);
        QFETCH(QString, provider);
        QFETCH(bool, withoutRight);
        QFETCH(QString, message);
        m_fx.AddVisit(VisitA, patient, {{"CPT1", "C1"}, {"EMPLOYEE", provider}});
        TEMRForm *form = m_fx.OpenList();
        QVERIFY(TEMRFixture::GoToVisit(*form, VisitA));
        form->ButtonAssessmentClick();
        QCOMPARE(form->CurrentPanel, form->PanelPlan);
        // A change typed on the plan that a refused Bill Now must not have written.
        form->PanelPlan->DBGridProcedure->item(1, PxCpt)->setText(QStringLiteral("C2"));
        // Read after the typing, so it holds the visit as stored, without the C2 that so far
        // stands just in the grid.
        const QVariantMap before = m_fx.Visit(VisitA);

        // A second connection under the holder name WS2 acts as the other workstation. Calling
        // Edit on the payer's row holds that record until Cancel. The row is declared after
        // otherDb and so is destroyed before the database it uses.
        TConnectionParams params = m_fx.Practice->Engine().Params();
        params.Holder = QStringLiteral("WS2");
        TDatabase otherDb(params);
        std::unique_ptr<TTable> row;
        if (!held.isEmpty()) {
            row = std::make_unique<TTable>(&otherDb);
            row->SetTableName(held == u"G" ? m_fx.Form->Contact->TableName()
                                           : m_fx.Form->Patient->TableName());
            row->SetIndexName(QStringLiteral("CODE"));
            row->Open();
            QVERIFY(row->FindKey({held == u"G" ? QStringLiteral("GUAR") : QStringLiteral("MOM")}));
            row->Edit();
        }
        // These rights leave out the one for entering transactions, which is what the expected
        // message is about.
        if (withoutRight)
            m_fx.SetRights({54, 58});
        const int lines = m_fx.Count(*m_fx.Form->Tran);
        const int windows = BillingWindows();
        TMessageRecorder messages;
        form->PanelPlan->ButtonPlanBillNowClick();
        // The other workstation's hold is given up before the checks, so the lock test at the end
        // can find just a lock that Bill Now itself left behind.
        if (row)
            row->Cancel();
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, message);
        QVERIFY(!form->PanelPlan->BillNowWindow);
        QCOMPARE(BillingWindows(), windows);
        QCOMPARE(m_fx.Count(*m_fx.Form->Tran), lines);
        QCOMPARE(Invoice(), qint64(0));
        QCOMPARE(form->CurrentPanel, form->PanelPlan);
        // The row with DR3 is left out of this comparison, so for that refusal the case makes no
        // statement about the stored visit.
        if (provider == u"DR1")
            QCOMPARE(m_fx.Visit(VisitA), before);
        // A refused Bill Now must release what it locked while checking, or the patient would stay
        // in use for other workstations.
        QVERIFY(!IsGuarantorLocked(*form->PanelPlan->TablePatientLockCheck,
                                   *form->PanelPlan->TableClient, patient));
    }

    void plan_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("new procedure row takes the defaults") << "defaults";
        QTest::newRow("pointer dialog OK") << "pointer ok";
        QTest::newRow("pointer dialog cancelled") << "pointer cancel";
        QTest::newRow("cleared code empties its slot") << "cleared";
        QTest::newRow("cancel keeps the stored slots") << "cancel";
        QTest::newRow("procedures keep what was typed") << "procedures";
    }
    void plan()
    {
        QFETCH(QString, step);
        // Diagnoses sit in slots 1 and 3 with slot 2 empty, so the steps also show that pointers
        // go by slot number and not by position in a packed list. The procedure is in slot 2,
        // which leaves slot 1 free for typing.
        TEMRForm *form = OpenPlan({{"DIAG1", "D1"}, {"DIAG3", "D3"}, {"CPT2", "C2"},
                                   {"MOD21", "25"}, {"UNITS2", 2}, {"PROCDIAG2", "1"},
                                   {"BILL2", false}});
        QVERIFY(form);
        QCOMPARE(form->PanelPlan->Plan.TableDiagnosis[1].Code, QString());
        QCOMPARE(form->PanelPlan->Plan.TableDiagnosis[2].Desc, QStringLiteral("Fever"));
        TMessageRecorder messages;
        if (step == u"defaults") {
            form->PanelPlan->DBGridDiagnosis->setCurrentCell(2, 1);
            form->PanelPlan->DBGridProcedure->item(0, PxCpt)->setText(QStringLiteral("C1"));
            const TPlanProcedureRow &row = form->PanelPlan->Plan.TableProcedure[0];
            // The default pointer names each filled diagnosis slot, here 1 and 3, which gives
            // "13". Units default to 1, the row is marked for billing and the description comes
            // from the code's row.
            QCOMPARE(row.ProcDiag, QStringLiteral("13"));
            QCOMPARE(row.Units->ToDouble(), 1.0);
            QCOMPARE(row.Bill, QStringLiteral("True"));
            QCOMPARE(row.Desc, QStringLiteral("C1 desc"));
        } else if (step.startsWith(u"pointer")) {
            form->PanelPlan->DBGridProcedure->item(0, PxCpt)->setText(QStringLiteral("C1"));
            QStringList shown;
            TDialogRecorder dialogs;
            // The dialog lists the filled slots under their own numbers, ticked according to the
            // pointer "13". Unticking the first and pressing OK leaves "3"; Cancel keeps "13".
            // Should some other dialog appear, it is answered with 0 and shown stays empty, so the
            // comparison below fails.
            dialogs.AnswerEvery([&](QDialog &dialog) {
                auto *select = qobject_cast<TDiagSelectForm *>(&dialog);
                if (!select)
                    return 0;
                for (int i = 0; i < select->JvgCheckListBox1->count(); ++i) {
                    QListWidgetItem *item = select->JvgCheckListBox1->item(i);
                    shown << item->text() + (item->checkState() == Qt::Checked ? "+" : "-");
                }
                select->JvgCheckListBox1->item(0)->setCheckState(Qt::Unchecked);
                (step == u"pointer ok" ? select->ButtonOK : select->ButtonCancel)->click();
                return select->result();
            });
            form->PanelPlan->DBGridProcedure->setCurrentCell(0, PxProcDiag);
            form->PanelPlan->DBGridProcedureEditButtonClick();
            QCOMPARE(shown, (QStringList{"1. Otitis+", "3. Fever+"}));
            QCOMPARE(form->PanelPlan->Plan.TableProcedure[0].ProcDiag,
                     step == u"pointer ok" ? QStringLiteral("3") : QStringLiteral("13"));
        } else if (step == u"procedures") {
            form->PanelPlan->DBGridProcedure->item(0, PxCpt)->setText(QStringLiteral("C1"));
            // Going to the procedures may fill in default ones. The C1 typed but not yet stored
            // must survive that, as must the stored C2.
            form->PanelPlan->SpeedButtonPlanCPTClick();
            QCOMPARE(form->PanelPlan->Plan.TableProcedure[0].Cpt, QStringLiteral("C1"));
            QCOMPARE(form->PanelPlan->Plan.TableProcedure[1].Cpt, QStringLiteral("C2"));
        } else if (step == u"cancel") {
            form->PanelPlan->DBGridProcedure->item(0, PxCpt)->setText(QStringLiteral("C1"));
            // Cancel has to drop the typed code in two places: the stored visit must not receive
            // it, and the panel's own copy must be read back.
            form->PanelPlan->ButtonPlanCancelClick();
            QCOMPARE(m_fx.Visit(VisitA).value("CPT1").toString(), QString());
            QCOMPARE(form->PanelPlan->Plan.TableProcedure[0].Cpt, QString());
        } else {
            // Emptying the code has to clear the rest of its slot too. Otherwise a modifier, a
            // unit count or a false bill flag would stay behind for the next code put there. DIAG2
            // was empty from the start and must remain so, while DIAG3 keeps its place and does
            // not move up.
            form->PanelPlan->DBGridProcedure->item(1, PxCpt)->setText(QString());
            form->PanelPlan->ButtonPlanOKClick();
            QCOMPARE(form->CurrentPanel, form->PanelVitals);
            const QVariantMap stored = m_fx.Visit(VisitA);
            for (const char *name : {"CPT2", "MOD21", "UNITS2", "PROCDIAG2", "BILL2", "DIAG2"})
                QCOMPARE(stored.value(name).toString(), QString());
            QCOMPARE(stored.value("DIAG3").toString(), QStringLiteral("D3"));
        }
        QCOMPARE(messages.Count(), 0);
    }

    // Shown on the panel, both grids show their eight rows, and every column of the
    // procedure grid is inside it: the modifiers do not push Description and Units out.
    void planGridsShowEveryRowAndColumn()
    {
        TEMRForm *form = OpenPlan();
        QVERIFY(form);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        // Row 7 is the eighth and last. Its top plus its height must lie within the viewport, or
        // part of it could be reached just by scrolling. The window is shown first, since the
        // positions depend on the finished layout.
        const auto allRowsShown = [](QTableWidget *grid) {
            return grid->isVisible()
                   && grid->rowViewportPosition(7) + grid->rowHeight(7)
                          <= grid->viewport()->height();
        };
        QVERIFY(allRowsShown(form->PanelPlan->DBGridDiagnosis));
        QTest::mouseClick(form->PanelPlan->SpeedButtonPlanCPT, Qt::LeftButton);
        QTableWidget *grid = form->PanelPlan->DBGridProcedure;
        QVERIFY(allRowsShown(grid));
        // The right edge of each column from 0 to PxBill is measured against the viewport, and the
        // failure text names the column's title.
        for (int column = 0; column <= PxBill; ++column) {
            const int right = grid->columnViewportPosition(column) + grid->columnWidth(column);
            QVERIFY2(right <= grid->viewport()->width(),
                     qPrintable(grid->horizontalHeaderItem(column)->text()));
        }
        QVERIFY(grid->columnWidth(PxMod1)
                >= grid->fontMetrics().horizontalAdvance(QStringLiteral("XX")));
    }

    // "Bill" is a tick box, not a word: ticked for a procedure billed (an empty slot is),
    // clear for one not, none in a row without a procedure. Space on it turns it over, and OK
    // keeps that.
    void billColumnIsATickBox()
    {
        // Row 0 has no bill flag and must show ticked, row 1 is flagged false and must show clear,
        // and row 2 has no procedure and so no box. The three states have to differ, since an
        // empty slot is billed.
        TEMRForm *form = OpenPlan({{"CPT1", "C1"}, {"CPT2", "C1"}, {"BILL2", false}});
        QVERIFY(form);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QTest::mouseClick(form->PanelPlan->SpeedButtonPlanCPT, Qt::LeftButton);
        QTableWidget *grid = form->PanelPlan->DBGridProcedure;
        // The tick's state, -1 for none.
        const auto tick = [grid](int row) {
            const QVariant state = grid->model()->index(row, PxBill).data(Qt::CheckStateRole);
            return state.isValid() ? state.toInt() : -1;
        };
        for (int row = 0; row < 8; ++row)
            QCOMPARE(grid->item(row, PxBill)->text(), QString());
        QCOMPARE(tick(0), int(Qt::Checked));
        QCOMPARE(tick(1), int(Qt::Unchecked));
        QCOMPARE(tick(2), -1);

        grid->setFocus();
        grid->setCurrentCell(1, PxBill);
        // Space acts on the current cell, so row 1 goes from clear to ticked and then row 0 from
        // ticked to clear. After OK, BILL1, which was empty, is stored as False.
        QTest::keyClick(grid, Qt::Key_Space);
        QCOMPARE(tick(1), int(Qt::Checked));
        grid->setCurrentCell(0, PxBill);
        QTest::keyClick(grid, Qt::Key_Space);
        QCOMPARE(tick(0), int(Qt::Unchecked));
        form->PanelPlan->ButtonPlanOKClick();
        const QVariantMap stored = m_fx.Visit(VisitA);
        QCOMPARE(stored.value("BILL1").toString(), QStringLiteral("False"));
        QCOMPARE(stored.value("BILL2").toString(), QStringLiteral("True"));
    }

    void typeAheadTakesTheOfferedCode()
    {
        TEMRForm *form = OpenPlan({{"DIAG1", "D1"}, {"DIAG3", "D3"}, {"CPT1", "C2"},
                                   {"PROCDIAG1", "3"}});
        QVERIFY(form);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        // Opens the editor in the row's code cell, types into it and accepts the offer with Tab.
        // The editor is looked up as a child of the grid after editItem has made it. QVERIFY in
        // here leaves just the lambda, so the comparisons after each call still run.
        const auto type = [form](QTableWidget *grid, int row, const QString &text) {
            grid->setFocus();
            grid->setCurrentCell(row, 1);
            grid->editItem(grid->item(row, 1));
            auto *edit = grid->findChild<QLineEdit *>();
            QVERIFY(edit);
            QTest::keyClicks(edit, text);
            QVERIFY(form->AutoFill.PanelAutoFill->isVisible());
            QTest::keyClick(edit, Qt::Key_Tab);
        };
        type(form->PanelPlan->DBGridDiagnosis, 1, QStringLiteral("D"));
        QCOMPARE(form->PanelPlan->Plan.TableDiagnosis[1].Code, QStringLiteral("D1"));
        QCOMPARE(form->PanelPlan->Plan.TableDiagnosis[1].Desc, QStringLiteral("Otitis"));
        form->PanelPlan->SpeedButtonPlanCPTClick();
        // The offered code in a row without a pointer takes the pointer of the row left.
        form->PanelPlan->DBGridProcedure->setCurrentCell(0, PxCpt);
        type(form->PanelPlan->DBGridProcedure, 1, QStringLiteral("C"));
        QCOMPARE(form->PanelPlan->Plan.TableProcedure[1].Cpt, QStringLiteral("C1"));
        // Slots 1 to 3 all hold a diagnosis by now, so the plain default would be "123". Getting
        // "3" shows that the pointer was taken from the procedure row above.
        QCOMPARE(form->PanelPlan->Plan.TableProcedure[1].ProcDiag, QStringLiteral("3"));
    }

    // Tab walks a plan row's typed cells, each text landing in its own cell, and leaves the
    // grid after the row's last (a diagnosis row types only its code), going on through the
    // window to the grid's note; Shift+Tab before the code and Ctrl+Tab leave at once. OK
    // keeps what was typed.
    void tabWalksAPlanRowAndLeaves_data()
    {
        QTest::addColumn<bool>("procedures");
        QTest::addColumn<QStringList>("cells"); // typed, each followed by Tab
        QTest::addColumn<QString>("note");
        QTest::addColumn<QVariantMap>("stored");
        // A diagnosis row has a single typed cell, so one Tab is enough to leave the grid.
        QTest::newRow("diagnoses to the assessment note")
            << false << QStringList{"D3"} << "DBMemoAssessment" << QVariantMap{{"DIAG2", "D3"}};
        // The eight texts go to columns 1 to 5 and 7 to 9 in turn, empty ones being tabbed past.
        // If the description column were a stop, the 2 would miss Units. BILL2 is left untyped and
        // is stored as True from the default that entering C3 sets.
        QTest::newRow("procedures to the plan")
            << true << QStringList{"C3", "25", "", "", "", "2", "1", ""} << "DBMemoPlan"
            << QVariantMap{{"CPT2", "C3"}, {"MOD21", "25"}, {"UNITS2", "2"},
                           {"PROCDIAG2", "1"}, {"BILL2", "True"}};
    }

    void tabWalksAPlanRowAndLeaves()
    {
        QFETCH(bool, procedures);
        QFETCH(QStringList, cells);
        QFETCH(QString, note);
        QFETCH(QVariantMap, stored);
        TEMRForm *form = OpenPlan({{"DIAG1", "D1"}, {"CPT1", "C2"}, {"PROCDIAG1", "1"}});
        QVERIFY(form);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        // Qt reports a focus widget just for the active window, and the checks below depend on it.
        QApplication::setActiveWindow(form->window());
        if (procedures)
            QTest::mouseClick(form->PanelPlan->SpeedButtonPlanCPT, Qt::LeftButton);
        QTableWidget *grid = procedures ? form->PanelPlan->DBGridProcedure
                                        : form->PanelPlan->DBGridDiagnosis;
        // An open cell editor is a descendant of the grid, so focus in it counts as being in the
        // grid.
        const auto inGrid = [grid] {
            QWidget *focus = QApplication::focusWidget();
            return focus == grid || grid->isAncestorOf(focus);
        };
        grid->setFocus();
        grid->setCurrentCell(1, 1);
        for (const QString &cell : std::as_const(cells)) {
            QVERIFY2(inGrid(), qPrintable(cell));
            TypeIntoGrid(grid, cell);
            KeyIntoGrid(grid, Qt::Key_Tab);
        }
        QVERIFY(!inGrid());
        // The grid keeps its place on row 1: leaving by Tab must not move on to the next row,
        // which is what Enter does.
        QCOMPARE(grid->currentRow(), 1);
        int tabs = 1;
        // Walks on from the grid to the note with a bounded number of Tabs, so a broken tab order
        // fails the comparison below instead of looping for good. None of these Tabs may lead back
        // into the grid.
        while (QApplication::focusWidget()->objectName() != note && tabs < 6) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(!inGrid());
            ++tabs;
        }
        QCOMPARE(QApplication::focusWidget()->objectName(), note);

        grid->setFocus();
        grid->setCurrentCell(1, 1);
        // From the row's first typed cell Shift+Tab has nowhere to go within the row, so it leaves
        // the grid. Ctrl+Tab leaves as well, and the current cell stays at row 1, column 1.
        QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(!inGrid());
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Tab, Qt::ControlModifier);
        QVERIFY(!inGrid());
        QCOMPARE(grid->currentRow(), 1);
        QCOMPARE(grid->currentColumn(), 1);

        TMessageRecorder messages;
        QTest::mouseClick(form->PanelPlan->ButtonPlanOK, Qt::LeftButton);
        QCOMPARE(Texts(messages), QStringList());
        const QVariantMap visit = m_fx.Visit(VisitA);
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            QString value = visit.value(it.key()).toString().trimmed();
            // Units are stored with decimals, so they are turned into a plain number to match the
            // "2" that was typed. The field name is put into both sides of the comparison, so a
            // failure says which field differs.
            if (it.key().startsWith(u"UNITS"))
                value = QString::number(visit.value(it.key()).toDouble());
            QCOMPARE(it.key() + u'=' + value, it.key() + u'=' + it.value().toString());
        }
    }

    // Enter takes the cell's text and walks the typed cells as in the other typed grids: on
    // along the row, and past its last typed cell to the next row's first. The editor opens
    // on each cell reached, so the next code goes straight in.
    void enterWalksThePlanGrids()
    {
        TEMRForm *form = OpenPlan({});
        QVERIFY(form);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QApplication::setActiveWindow(form->window());
        TPlanPanel &plan = *form->PanelPlan;
        // Events are run after Enter, so that the editor of the next cell is open before its
        // position is checked.
        const auto typeAndEnter = [](QTableWidget *grid, const QString &text) {
            TypeIntoGrid(grid, text);
            KeyIntoGrid(grid, Qt::Key_Return);
            QCoreApplication::processEvents();
        };
        // Focus has to be on a widget inside the grid and not on the grid itself, which means that
        // an editor is open. The current cell alone would not show that.
        const auto typingInto = [](QTableWidget *grid, int row, int column) {
            QWidget *focus = QApplication::focusWidget();
            return grid->currentRow() == row && grid->currentColumn() == column && focus
                   && focus != grid && grid->isAncestorOf(focus);
        };
        QTableWidget *diagnoses = plan.DBGridDiagnosis;
        diagnoses->setFocus();
        diagnoses->setCurrentCell(0, 1);
        typeAndEnter(diagnoses, QStringLiteral("D1"));
        // A diagnosis row has one typed cell, so Enter goes from row 0 straight to row 1. In the
        // procedures below it goes along the row instead, from the code to the first modifier and
        // on to the second.
        QVERIFY(typingInto(diagnoses, 1, 1));
        typeAndEnter(diagnoses, QStringLiteral("D3"));
        QVERIFY(typingInto(diagnoses, 2, 1));

        QTest::mouseClick(plan.SpeedButtonPlanCPT, Qt::LeftButton);
        QTableWidget *procedures = plan.DBGridProcedure;
        procedures->setFocus();
        procedures->setCurrentCell(0, PxCpt);
        typeAndEnter(procedures, QStringLiteral("C3"));
        QVERIFY(typingInto(procedures, 0, PxMod1));
        typeAndEnter(procedures, QStringLiteral("25"));
        QVERIFY(typingInto(procedures, 0, PxMod1 + 1));

        TMessageRecorder messages;
        QTest::mouseClick(plan.ButtonPlanOK, Qt::LeftButton);
        QCOMPARE(Texts(messages), QStringList());
        const QVariantMap visit = m_fx.Visit(VisitA);
        QCOMPARE(visit.value("DIAG1").toString().trimmed(), QStringLiteral("D1"));
        QCOMPARE(visit.value("DIAG2").toString().trimmed(), QStringLiteral("D3"));
        QCOMPARE(visit.value("CPT1").toString().trimmed(), QStringLiteral("C3"));
        QCOMPARE(visit.value("MOD11").toString().trimmed(), QStringLiteral("25"));
    }

    void diagnosisListFillsTheCell()
    {
        TEMRForm *form = OpenPlan({{"DIAG1", "D1"}});
        QVERIFY(form);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        // What is typed into the cell is where the list starts: "fev" is no code, so it is
        // looked for as a description.
        QString start;
        TDialogRecorder dialogs;
        // The row the list stands on is read before anything moves it, then OK takes that row.
        // "fev" matches the description Fever, so the list starts on D3 and not on the first
        // diagnosis, D1.
        dialogs.Answer([&start](QDialog &shown) {
            auto &list = static_cast<TDiagnosisForm &>(shown);
            list.show();
            start = list.Table1->FieldByName(QStringLiteral("CODE")).AsString();
            list.BitBtnOK->click();
            return list.result();
        });
        QTableWidget *grid = form->PanelPlan->DBGridDiagnosis;
        grid->setFocus();
        grid->setCurrentCell(1, 1);
        grid->editItem(grid->item(1, 1));
        auto *edit = grid->findChild<QLineEdit *>();
        QVERIFY(edit);
        QTest::keyClicks(edit, QStringLiteral("fev"));
        QTest::keyClick(edit, Qt::Key_F5);
        QCOMPARE(dialogs.Count(), 1);
        QCOMPARE(start, QStringLiteral("D3"));
        QCOMPARE(form->PanelPlan->Plan.TableDiagnosis[1].Code, QStringLiteral("D3"));
        QCOMPARE(form->PanelPlan->Plan.TableDiagnosis[1].Desc, QStringLiteral("Fever"));
        // After the pick the grid moves on to the next row, as it does after Enter.
        QCOMPARE(grid->currentRow(), 2);
    }

    void defaultProcedures_data()
    {
        QTest::addColumn<QVariantMap>("visit");
        QTest::addColumn<QStringList>("filled");
        // Here the visit type's X comes before the immunizations, the reverse of the order in
        // which Bill Now posts them when no procedure is entered.
        QTest::newRow("visit type then immunizations")
            << QVariantMap{{"VISIT_TYPE", "WELL"}} << QStringList{"X", "IMA", "IMB", ""};
        // C2 stays in slot 2 and the immunizations go around it: IMA to slot 1, IMB to slot 3.
        QTest::newRow("first empty slot")
            << QVariantMap{{"CPT2", "C2"}} << QStringList{"IMA", "C2", "IMB", ""};
    }
    void defaultProcedures()
    {
        QFETCH(QVariantMap, visit);
        QFETCH(QStringList, filled);
        GiveImmunization(VisitA, "MMR", "IMA", "0.5");
        GiveImmunization(VisitA, "VAR", "IMB", "0");
        // Given at another visit, so C3 must not turn up among the defaults.
        GiveImmunization(VisitB, "HEP", "C3", "1");
        TEMRForm *form = OpenPlan(visit);
        QVERIFY(form);
        const auto shown = [form] {
            QStringList codes;
            for (int n = 0; n < 4; ++n)
                codes << form->PanelPlan->Plan.TableProcedure[size_t(n)].Cpt;
            return codes;
        };
        form->PanelPlan->SpeedButtonPlanCPTClick();
        QVERIFY(form->PanelPlan->GroupBoxCPT->isVisibleTo(form->PanelPlan));
        QCOMPARE(shown(), filled);
        // The defaults take their units from the volume given, 0.5 for IMA. The slot is looked up
        // because IMA lands in a different one in each data row.
        QCOMPARE(form->PanelPlan->Plan.TableProcedure[size_t(filled.indexOf("IMA"))].Units->ToDouble(), 0.5);
        // A second press must not add the same codes to the slots still free.
        form->PanelPlan->SpeedButtonPlanCPTClick();
        QCOMPARE(shown(), filled);
    }

    void unknownCodesKeepThePanel_data()
    {
        QTest::addColumn<int>("grid"); // 0 diagnoses, 1 procedures
        QTest::addColumn<QString>("message");
        QTest::newRow("diagnosis") << 0 << "Invalid diagnosis entered.";
        QTest::newRow("procedure") << 1 << "Invalid CPT code entered: ZZZ.";
    }
    void unknownCodesKeepThePanel()
    {
        QFETCH(int, grid);
        QFETCH(QString, message);
        TEMRForm *form = OpenPlan({{"DIAG1", "D1"}, {"CPT1", "C1"}});
        QVERIFY(form);
        const QVariantMap before = m_fx.Visit(VisitA);
        (grid == 0 ? form->PanelPlan->DBGridDiagnosis : form->PanelPlan->DBGridProcedure)
            ->item(0, 1)->setText(QStringLiteral("ZZZ"));
        TMessageRecorder messages;
        // Tries to leave the panel, which makes it check what was typed. The unknown code must
        // hold the user on the panel and keep the stored visit unchanged.
        form->SpeedButtonCurrentClick();
        QCOMPARE(messages.Last().text, message);
        QCOMPARE(form->CurrentPanel, form->PanelPlan);
        QCOMPARE(m_fx.Visit(VisitA), before);
    }

    void addToProblemList()
    {
        TEMRForm *form = OpenPlan({{"DIAG1", "NOPE"}, {"DIAG2", "D3"}});
        QVERIFY(form);
        TMessageRecorder messages;
        form->PanelPlan->Button4Click();
        QCOMPARE(messages.Last().text, QStringLiteral("Invalid diagnosis entered."));
        // One unknown code stops the whole action: D3 in slot 2 is good but is not added either.
        // Once slot 1 is emptied, a second press adds D3 alone.
        QCOMPARE(m_fx.Count(*m_fx.Form->Problem), 0);
        form->PanelPlan->DBGridDiagnosis->item(0, 1)->setText(QString());
        form->PanelPlan->Button4Click();
        QCOMPARE(m_fx.Count(*m_fx.Form->Problem), 1);
        const QVariantMap problem =
            KeyedRow(*m_fx.Form->Problem, QStringLiteral("PATIENT"), {"P", "SMITH"});
        QCOMPARE(problem.value("DIAGNOSIS").toString(), QStringLiteral("D3"));
        QCOMPARE(problem.value("DESC").toString(), QStringLiteral("Fever"));
    }

    void readDefaultDiagnosis()
    {
        TEMRForm *form = OpenPlan({{"DIAG2", "D1"}});
        QVERIFY(form);
        // SMITH's defaults are D3 in slot 1 and D1 in slot 8. Reading them replaces the whole set,
        // so the D1 the visit had in slot 2 goes and does not merge with them.
        form->PanelPlan->ButtonReadDefaultDxClick();
        QCOMPARE(form->PanelPlan->Plan.TableDiagnosis[0].Code, QStringLiteral("D3"));
        QCOMPARE(form->PanelPlan->Plan.TableDiagnosis[1].Code, QString());
        QCOMPARE(form->PanelPlan->Plan.TableDiagnosis[7].Code, QStringLiteral("D1"));
        form->PanelPlan->ButtonPlanOKClick();
        QCOMPARE(m_fx.Visit(VisitA).value("DIAG1").toString(), QStringLiteral("D3"));

        // A read-only visit takes nothing.
        m_fx.Close(form);
        // The visit is stored again under the same number by the next OpenPlan, so the first one
        // has to go.
        m_fx.Clear(*m_fx.Form->Visit);
        TEMRForm *own = m_fx.NewWindow();
        form = OpenPlan({{"DIAG2", "D1"}, {"VISIT_TYPE", "WELL"}}, own);
        QVERIFY(form);
        // Makes the visit read-only by its age. The reading of defaults and the default
        // procedures, which would otherwise put X in slot 1 for WELL, must then change nothing.
        LockAgedVisit(form, QDateTime(QDate(2007, 1, 1), QTime(0, 0)));
        form->PanelPlan->ButtonReadDefaultDxClick();
        QCOMPARE(form->PanelPlan->Plan.TableDiagnosis[0].Code, QString());
        QCOMPARE(form->PanelPlan->Plan.TableDiagnosis[1].Code, QStringLiteral("D1"));
        form->PanelPlan->SpeedButtonPlanCPTClick();
        QCOMPARE(form->PanelPlan->Plan.TableProcedure[0].Cpt, QString());
        // Saving must still report success on a read-only visit, although nothing is to be stored,
        // or the user could not leave the panel.
        QVERIFY(form->PanelPlan->PanelPlanSave());
        m_fx.Close(own);
    }

    void makeDefaultDiagnosis()
    {
        TEMRForm *form = OpenPlan({{"DIAG1", "D1"}, {"DIAG2", "D3"}});
        QVERIFY(form);
        form->PanelPlan->ButtonMakeDefaultDxClick();
        const QVariantMap patient = KeyedRow(*m_fx.Form->Patient, QStringLiteral("CODE"), {"SMITH"});
        QCOMPARE(patient.value("DIAG1").toString(), QStringLiteral("D1"));
        QCOMPARE(patient.value("DIAG2").toString(), QStringLiteral("D3"));
        // The old default in slot 8 is emptied, so the visit's diagnoses replace the patient's
        // defaults as a set.
        QCOMPARE(patient.value("DIAG8").toString(), QString());
        // Puts SMITH's default diagnoses back, since init does not and readDefaultDiagnosis counts
        // on them.
        TBillingFixture().SetFields(*m_fx.Form->Patient, QStringLiteral("CODE"), {"SMITH"},
                                    {{"DIAG1", "D3"}, {"DIAG2", ""}, {"DIAG8", "D1"}});
    }

    void sendBillLater()
    {
        TEMRForm *form = OpenPlan({{"CPT1", "C1"}});
        QVERIFY(form);
        form->PanelPlan->ButtonPlanBillLaterClick();
        QCOMPARE(form->CurrentPanel, form->PanelCheckInList);
        // The mark is L here and B for a bill already posted.
        QCOMPARE(m_fx.Visit(VisitA).value("BILL_STAT").toString(), QStringLiteral("L"));
    }

    // The patient file open on the patient while the visit is billed: back at the front after
    // the bill's window closed, it shows the balance the bill left, not the one it read before;
    // as a window of its own and in the main window's working area.
    void patientFileShowsTheBalanceBillNowLeft_data()
    {
        QTest::addColumn<bool>("workingArea");
        QTest::newRow("own window") << false;
        QTest::newRow("working area") << true;
    }
    void patientFileShowsTheBalanceBillNowLeft()
    {
        QFETCH(bool, workingArea);
        QMdiArea area;
        const TMainWindowServices kept = MainWindowServices();
        // Declared after area, so the billing window is closed and the services are back before
        // the area is destroyed.
        const auto restore = qScopeGuard([&] {
            CloseBill();
            SetMainWindowServices(kept);
            // The other cases count the patient's charges from their own bills.
            TBillingFixture().SetFields(*m_fx.Form->Patient, QStringLiteral("CODE"), {"SMITH"},
                                        {{"CHARGES", Money("0")}, {"PAYMENTS", Money("0")},
                                         {"BALANCE", Money("0")}});
        });
        if (workingArea) {
            area.resize(1280, 800);
            area.show();
            TMainWindowServices services = kept;
            services.MdiArea = &area;
            SetMainWindowServices(services);
        }
        // Brings a window to the front as a click on it does.
        const auto front = [&](QWidget *window) {
            if (workingArea)
                area.setActiveSubWindow(MdiSubWindowOf(window));
            else
                QApplication::setActiveWindow(window);
        };
        TPatientForm *file = nullptr;
        CreateLocalisedForm(file);
        // In the working area the window belongs to its MDI parent and must not be deleted twice,
        // so the pointer stays empty. As a window of its own it has no such owner and is deleted
        // when the case ends.
        std::unique_ptr<TPatientForm> owned(workingArea ? nullptr : file);
        file->GotoCode = QStringLiteral("SMITH");
        file->FormSetup();
        const QString before = file->LabelBalance->text();
        TEMRForm *form = OpenPlan({{"CPT1", "C1"}, {"CPT2", "X"}});
        QVERIFY(form);
        TMessageRecorder messages;
        form->PanelPlan->ButtonPlanBillNowClick();
        m_bill = form->PanelPlan->BillNowWindow;
        QVERIFY(m_bill);
        // The bill is finished, and its totals stored, as its window closes.
        front(m_bill);
        // The patient file has to lose the front first, because coming back to it is what makes it
        // read the balance again.
        QVERIFY(workingArea ? area.activeSubWindow() != MdiSubWindowOf(file)
                            : !file->isActiveWindow());
        QTest::mouseClick(m_bill->BitBtnClose, Qt::LeftButton);
        TTable patients;
        CloneTableSettings(patients, *m_fx.Form->Patient);
        patients.Open();
        QVERIFY(patients.Locate(QStringLiteral("CODE"), {QStringLiteral("SMITH")}));
        const QString stored =
            MoneyText(patients.FieldByName(QStringLiteral("BALANCE")).AsMoney());
        // C1 and X come to 65. If the stored balance equalled the one shown before, the last
        // comparison would pass even with a label that was not refreshed.
        QVERIFY2(stored != before, qPrintable(stored));
        front(file);
        QCOMPARE(file->LabelBalance->text(), stored);
        file->close();
    }
};

// Supplies main with a QApplication, which the widgets need. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TstBillNow)
#include "tst_billnow.moc"
