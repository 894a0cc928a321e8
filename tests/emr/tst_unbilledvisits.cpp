/*
 * Drives the visit list window in its unbilled and approval modes against a test practice and
 * checks both what it shows and what is stored afterwards. A case adds its visits, opens the
 * window through Open, acts on it by button, key or direct call, and then reads the rows back
 * through the fixture or a fresh table. The fixture m_fx lasts for the whole run: patients, codes
 * and employees stay, while visits, bill lines, bills and archive rows are cleared before each
 * case. The window and a bill opened from it sit in guarded pointers, which cleanup uses to close
 * the bill first and the list after it.
 */
#include "billrows.h"
#include "emrfixture.h"

#include "billing/billingform.h"
#include "billing/billingforms.h"
#include "claims/claimsforms.h"
#include "data/views/tablemodel.h"
#include "emr/unbilledvisitsform.h"
#include "emr/visitnamesearch.h"
#include "emr/visitsearchform.h"
#include "framework/dbgrid.h"
#include "framework/dialogseam.h"
#include "framework/maskedit.h"
#include "patients/alertform.h"

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <optional>

// The visit lists: unbilled visits billed or dropped, visits approved or printed, the name
// search, and a visit held by another workstation.

namespace {

// Column numbers handed to the grid's model. They have to follow the order in which the list shows
// its date and its name, or Listed would compare the wrong texts.
enum { ColDate, ColName };

} // namespace

// Qt Test calls the private slots in the order they are declared, with init before and cleanup
// after each, and once per data row where a slot has a _data partner. The methods above the slots
// are helpers that the runner does not call.
class TstUnbilledVisits : public QObject
{
    Q_OBJECT

    TEMRFixture m_fx;
    // Guarded, because the window is deleted through the event loop after it closes. cleanup
    // relies on this pointer turning null to prove that the window is really gone.
    QPointer<TUnbilledVisitsForm> m_form;
    // Set by a case as soon as it has a bill, so that cleanup can close the bill even when a check
    // ends the case early. Deleting the window turns it null again for the next case.
    QPointer<TBillingForm> m_bill;

    // Stores the window in m_form before handing it back, so cleanup finds it whatever the case
    // does next. Listed and GoTo work on m_form too and need a window opened here first.
    TUnbilledVisitsForm *Open(TUnbilledVisitsForm::TMode mode)
    {
        m_form = OpenUnbilledVisits(mode);
        return m_form;
    }

    // The visit numbers the list shows, top to bottom, and the names beside them.
    QStringList Listed(bool names = false)
    {
        // The names come from the model and the visit numbers from the window's table, and the two
        // counts have to agree. If the cursor walks 5 visits while the model has 4 rows, the
        // result is the single entry "grid", which matches no expected list and so fails the
        // caller's comparison.
        TTableModel *model = m_form->Model();
        model->FinishCount();
        QStringList rows;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString name = model->data(model->index(row, ColName), Qt::DisplayRole).toString();
            rows << (names ? name : QString());
        }
        if (names)
            return rows;
        rows.clear();
        TTable &visits = m_form->Visits();
        // The walk below moves the window's own cursor to the end of the list. The place is kept
        // and restored, because the buttons act on the current visit and a call to Listed must not
        // change which one that is.
        const qint64 recno = visits.RecNo();
        for (visits.First(); !visits.Eof(); visits.Next())
            rows << visits.FieldByName(QStringLiteral("VISIT")).AsString().trimmed();
        visits.GotoRecord(recno);
        // The grid shows what the cursor walks.
        return int(rows.size()) == model->rowCount() ? rows : QStringList{QStringLiteral("grid")};
    }

    // Leaves the window's cursor on the visit, so that the next button acts on it. When the visit
    // is not listed the cursor ends past the last row and the result is false, hence the QVERIFY
    // around each call.
    bool GoTo(qint64 visit)
    {
        TTable &visits = m_form->Visits();
        for (visits.First(); !visits.Eof(); visits.Next())
            if (visits.FieldByName(QStringLiteral("VISIT")).AsInteger() == visit)
                return true;
        return false;
    }

    // Reads the stored lines of one bill through a table of its own, so no cursor of the fixture
    // or the window moves. Each text is the code, a space and the line's short date.
    QStringList Lines(qint64 bill)
    {
        TTable lines;
        CloneTableSettings(lines, *m_fx.Form->Tran);
        lines.SetIndexName(QStringLiteral("INVOICE"));
        lines.Open();
        // The lower bound is the bill number alone and the upper one adds a date at the end of the
        // calendar, so the range holds this bill's lines of whatever day and none of the next
        // bill's.
        lines.SetRange({bill}, {bill, QDate(9999, 12, 31)});
        QStringList texts;
        for (lines.First(); !lines.Eof(); lines.Next())
            texts << lines.FieldByName(QStringLiteral("CODE")).AsString().trimmed() + u' '
                         + DateToShortText(lines.FieldByName(QStringLiteral("DATE")).AsDate());
        return texts;
    }

    // Files a patient who is their own client: CLIENT repeats the code. A bill for such a patient
    // names the same code twice, as the stored bill in billNowStoresTheFinishedBill shows, and no
    // second record is needed.
    void AddPatient(const char *code, const char *last, const char *first)
    {
        m_fx.Add(*m_fx.Form->Patient,
                 {{"CODE", code}, {"LASTNAME", last}, {"FIRSTNAME", first},
                  {"FULLNAME", QStringLiteral("%1, %2").arg(last, first)},
                  {"CLIENTTYPE", "S"}, {"CLIENT", code}});
    }

    void CloseBill()
    {
        if (!m_bill)
            return;
        // Switched off before closing, because this method deletes the window itself and the
        // deletion should have one owner.
        m_bill->ReleaseOnClose = false;
        // An unfinished bill is abandoned before the window closes. With no bill open there is
        // nothing to abandon and the call is left out.
        if (m_bill->BillOpen())
            m_bill->AbandonBill();
        m_bill->close();
        delete m_bill;
    }

    // An optional, so that it can be built once the fixture runs and destroyed before the fixture
    // stops, rather than live as long as the test object.
    std::optional<TDialogRecorder> m_alertFormShown;

private slots:
    void initTestCase()
    {
        // The expected texts hold month-first dates and times such as "02:05pm", so the default
        // locale is fixed before a form is built and does not follow the machine's.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // A skip in initTestCase skips the cases of the whole class, so a machine without the
        // engine reports skips and not failures.
        if (!m_fx.Start())
            QSKIP("no practice engine for this run");
        RegisterBillingForms();
        RegisterClaimForms();
        // The empty handler is the answer to each alert window that comes up, so that none of them
        // waits for a user while a bill opens.
        m_alertFormShown.emplace(TDialogRecorder::OnlyEach);
        m_alertFormShown->AnswerEach<TAlertForm>([](TAlertForm &) {});
        // Names for the search to tell apart: SMIDT and Smith share SMI with the patient SMITH
        // used below, one of them in mixed case to show that case is ignored, and JONES shares
        // only the first-name prefix JO.
        AddPatient("SMIDT", "SMIDT", "JOAN");
        AddPatient("SMITHA", "Smith", "ANN");
        AddPatient("JONES", "JONES", "JOHN");
        m_fx.Add(*m_fx.Form->FeeSchedule, {{"FEE_CODE", "0"}, {"DESC", "Standard"}});
        m_fx.Add(*m_fx.Form->Code, {{"CODE", "C1"}, {"CODE_TYPE", "CH"}, {"DESC", "Visit"}});
        // C1 costs 25 under fee code 0. Two units therefore make the 50.00 that
        // billNowStoresTheFinishedBill expects on the bill, its line and the patient.
        m_fx.Add(*m_fx.Form->FeeDetail,
                 {{"BILL_CODE", "C1"}, {"FEE_CODE", "0"},
                  {"AMOUNT", QVariant::fromValue(TMoney::Parse(QStringLiteral("25"))->ToDecimal(2))}});
        m_fx.Add(*m_fx.Form->Diagnosis, {{"CODE", "D1"}, {"DESC", "Otitis"}});
        m_fx.Add(*m_fx.Form->Employee, {{"EMPLOYEE", "DRS"}, {"LASTNAME", "Boss"},
                                        {"ADMIN", PaddedAdmin(QString())}});
        // SUPER_DR makes DRS the supervisor of DR2. A visit seen by DR2 is billed under DRS, while
        // its line keeps DR2.
        m_fx.Add(*m_fx.Form->Employee, {{"EMPLOYEE", "DR2"}, {"LASTNAME", "Junior"},
                                        {"SUPER_DR", "DRS"}, {"ADMIN", PaddedAdmin(QString())}});
    }
    void cleanupTestCase()
    {
        m_alertFormShown.reset();
        m_fx.Stop();
    }
    // Empties the tables the cases count rows in, so that a count of zero lines or bills means
    // that this case stored none. Patients, codes and employees are kept, and so are the patients'
    // totals from bills posted earlier.
    void init()
    {
        for (TTable *table : {m_fx.Form->Visit, m_fx.Form->Tran, m_fx.Form->Invoice,
                              m_fx.Form->Archive})
            m_fx.Clear(*table);
        m_fx.SecurityOff();
        m_fx.UseClock();
    }
    void cleanup()
    {
        CloseBill();
        if (m_form)
            m_form->close();
        // Deferred deletions are normally carried out by a running event loop. Passing null
        // delivers them for every object at once, so the check that follows sees whether the
        // window really went away.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!m_form);
    }

    void nameSearch_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("visits");
        // SMITH is visit 1, SMIDT 2, SMITHA 3 and JONES 4. "SMI, JO" needs both prefixes and drops
        // visit 3, whose patient is ANN; " smi " is trimmed and takes all three; ", jo" leaves the
        // last name open and brings in JONES.
        QTest::newRow("last and first prefix") << "SMI, JO" << QStringList{"1", "2"};
        QTest::newRow("last prefix, case ignored") << " smi " << QStringList{"1", "2", "3"};
        QTest::newRow("first prefix only") << ", jo" << QStringList{"1", "2", "4"};
        QTest::newRow("nobody") << "ZZZ" << QStringList{};
        // Cut to ten and five letters the parts are SMITHXXXXX and ANNAB. Neither begins a name on
        // file, although the patient Smith, ANN begins much the same way.
        QTest::newRow("cut to ten and five")
            << "SMITHXXXXXXXXX, ANNABELLE" << QStringList{};
    }
    void nameSearch()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, visits);
        const QDate day = m_fx.Now.date();
        // TIME_IN holds hour and minute as one number, so 1405 is shown as "02:05pm" behind the
        // date.
        m_fx.AddVisit(1, QStringLiteral("SMITH"), {{"BILL_STAT", "L"}, {"TIME_IN", 1405}});
        m_fx.AddVisit(2, QStringLiteral("SMIDT"), {{"BILL_STAT", "L"}, {"TIME_IN", 1406}});
        m_fx.AddVisit(3, QStringLiteral("SMITHA"), {{"BILL_STAT", "L"}, {"TIME_IN", 1407}});
        m_fx.AddVisit(4, QStringLiteral("JONES"), {{"BILL_STAT", "L"}, {"TIME_IN", 1408}});
        // No patient GONE is on file. The visit is still listed, under the text for a missing
        // patient, but a name search cannot find it.
        m_fx.AddVisit(5, QStringLiteral("GONE"), {{"BILL_STAT", "L"}, {"TIME_IN", 1409}});
        // BILL_STAT N means the visit no longer waits for a bill, so five of the six are listed.
        m_fx.AddVisit(6, QStringLiteral("SMITH"), {{"BILL_STAT", "N"}, {"TIME_IN", 1410}});
        QVERIFY(Open(TUnbilledVisitsForm::UnbilledMode));
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Unbilled Visits"));
        QCOMPARE(m_form->BitBtnFirst->text(), QStringLiteral("&Bill Now..."));
        QCOMPARE(m_form->HelpContext(), 183);
        QCOMPARE(Listed(), (QStringList{"1", "2", "3", "4", "5"}));
        QCOMPARE(Listed(true).at(4), QStringLiteral("** No Patient on File **"));
        TTableModel *model = m_form->Model();
        QCOMPARE(model->data(model->index(0, ColDate), Qt::DisplayRole).toString(),
                 DateToShortText(day) + QStringLiteral(" - 02:05pm"));

        m_form->SetSearchText(search);
        QCOMPARE(Listed(), visits);
        // View All has to empty the stored search as well as refill the list, so both are checked.
        QTest::mouseClick(m_form->BitBtnViewAll, Qt::LeftButton);
        QVERIFY(m_form->Search().IsEmpty());
        QCOMPARE(Listed().size(), 5);
    }

    // As staff search: "Search...", the name typed into the dialog, Enter; Cancel keeps the
    // list as it was.
    void searchTypedIntoItsDialog()
    {
        m_fx.AddVisit(1, QStringLiteral("SMITH"), {{"BILL_STAT", "L"}, {"TIME_IN", 1405}});
        m_fx.AddVisit(2, QStringLiteral("SMIDT"), {{"BILL_STAT", "L"}, {"TIME_IN", 1406}});
        m_fx.AddVisit(3, QStringLiteral("SMITHA"), {{"BILL_STAT", "L"}, {"TIME_IN", 1407}});
        m_fx.AddVisit(4, QStringLiteral("JONES"), {{"BILL_STAT", "L"}, {"TIME_IN", 1408}});
        QVERIFY(Open(TUnbilledVisitsForm::UnbilledMode));
        QCOMPARE(Listed(), (QStringList{"1", "2", "3", "4"}));
        // The click on Search does not return until the modal dialog closes. The typing is
        // therefore queued on a zero timer first and runs inside the dialog's own event loop. The
        // captured references are still valid then, because this lambda has not returned.
        const auto search = [this](const QString &typed, bool confirm) {
            bool seen = false;
            QTimer::singleShot(0, this, [&] {
                // Should no search dialog be active, nothing is typed and seen stays false, which
                // fails the caller's QVERIFY.
                auto *dialog = qobject_cast<TVisitSearchForm *>(QApplication::activeModalWidget());
                if (!dialog)
                    return;
                seen = true;
                auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("Edit1"));
                QTest::keyClicks(edit, typed);
                if (confirm)
                    QTest::keyClick(edit, Qt::Key_Return);
                else
                    QTest::mouseClick(dialog->findChild<QPushButton *>(
                                          QStringLiteral("BitBtnCancel")),
                                      Qt::LeftButton);
            });
            QTest::mouseClick(m_form->findChild<QPushButton *>(QStringLiteral("BitBtnSearch")),
                              Qt::LeftButton);
            return seen;
        };
        // The same text is cancelled first and confirmed next, so the unchanged list can only be
        // the effect of Cancel.
        QVERIFY(search(QStringLiteral("smi, jo"), false));
        QCOMPARE(Listed(), (QStringList{"1", "2", "3", "4"}));
        QVERIFY(search(QStringLiteral("smi, jo"), true));
        QCOMPARE(Listed(), (QStringList{"1", "2"}));
        // A new search replaces the one before it. JONES was not among the two visits just found,
        // so "jon" must have been looked for in the full list.
        QVERIFY(search(QStringLiteral("jon"), true));
        QCOMPARE(Listed(), QStringList{"4"});
    }

    // A common prefix holds more patients than one statement binds values for (999 on the
    // embedded engine): the list still shows exactly their visits, the last patient's too.
    void nameSearchOfManyPatients_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("visits");
        QTest::newRow("last prefix") << "MANY" << QStringList{"11", "12", "13", "14", "15"};
        // Odd patient numbers are called KIM and even ones LEE, so of the five visits only those
        // of M0500 and M1100, 12 and 14, remain.
        QTest::newRow("last and first prefix") << "many, le" << QStringList{"12", "14"};
        QTest::newRow("nobody of them") << "MANY, ZED" << QStringList{};
    }
    void nameSearchOfManyPatients()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, visits);
        constexpr int Patients = 1100;
        // This slot runs once per data row while patients stay for the whole run, so the rows are
        // inserted the first time only. Inserting them again would file each code twice.
        if (m_fx.Count(*m_fx.Form->Patient) < Patients) {
            TTable patients;
            CloneTableSettings(patients, *m_fx.Form->Patient);
            patients.Open();
            const int code = patients.FieldIndex(QStringLiteral("CODE"));
            const int last = patients.FieldIndex(QStringLiteral("LASTNAME"));
            const int first = patients.FieldIndex(QStringLiteral("FIRSTNAME"));
            QList<QVariantList> rows;
            for (int n = 1; n <= Patients; ++n) {
                QVariantList row(patients.FieldCount());
                // Padded to four digits, so that 7 becomes M0007 and the codes sort in the order
                // of their numbers. Fields not set here stay null.
                row[code] = QStringLiteral("M%1").arg(n, 4, 10, QLatin1Char('0'));
                row[last] = QStringLiteral("MANY");
                row[first] = n % 2 ? QStringLiteral("KIM") : QStringLiteral("LEE");
                rows << row;
            }
            patients.InsertRecords(rows);
        }
        // The first, a middle, the last two and one past the first thousand; a visit no
        // longer waiting and a patient of another name stay out.
        m_fx.AddVisit(11, QStringLiteral("M0001"), {{"BILL_STAT", "L"}, {"TIME_IN", 1401}});
        m_fx.AddVisit(12, QStringLiteral("M0500"), {{"BILL_STAT", "L"}, {"TIME_IN", 1402}});
        m_fx.AddVisit(13, QStringLiteral("M1001"), {{"BILL_STAT", "L"}, {"TIME_IN", 1403}});
        m_fx.AddVisit(14, QStringLiteral("M1100"), {{"BILL_STAT", "L"}, {"TIME_IN", 1404}});
        m_fx.AddVisit(15, QStringLiteral("M1099"), {{"BILL_STAT", "L"}, {"TIME_IN", 1405}});
        m_fx.AddVisit(16, QStringLiteral("M0002"), {{"BILL_STAT", "N"}, {"TIME_IN", 1406}});
        m_fx.AddVisit(17, QStringLiteral("JONES"), {{"BILL_STAT", "L"}, {"TIME_IN", 1407}});
        QVERIFY(Open(TUnbilledVisitsForm::UnbilledMode));
        m_form->SetSearchText(search);
        QCOMPARE(Listed(), visits);
    }

    void currentVisitText()
    {
        // D1 has a description on file and NOPE has none, so the text shows D1 with "Otitis" after
        // a tab and leaves NOPE out.
        m_fx.AddVisit(1, QStringLiteral("SMITH"),
                      {{"BILL_STAT", "L"}, {"COMPLAINT", "Ear ache"}, {"DIAG1", "D1"},
                       {"DIAG2", "NOPE"}, {"PLAN", "Drops"}});
        QVERIFY(Open(TUnbilledVisitsForm::UnbilledMode));
        QCOMPARE(m_form->MemoComplaint->toPlainText(),
                 QStringLiteral("Chief Complaint:\nEar ache\nDiagnosis:\nD1\tOtitis"));
        QCOMPARE(m_form->MemoPlan->toPlainText(), QStringLiteral("Drops"));
    }

    void billNowOnAVisitWithABillReopensIt()
    {
        m_fx.Add(*m_fx.Form->Invoice, {{"INVOICE", 3001}, {"PATIENT", "SMITH"},
                                       {"CLIENT", "SMITH"}, {"CLIENTTYPE", "S"},
                                       {"EMPLOYEE", "DR1"}, {"DATE", m_fx.Now.date()}});
        // The visit carries a procedure code as well as a bill number. That is what gives the
        // empty Lines(3001) its meaning: reopening the bill must not post the visit's code to it.
        m_fx.AddVisit(1, QStringLiteral("SMITH"), {{"BILL_STAT", "L"}, {"INVOICE", 3001},
                                                  {"CPT1", "C1"}});
        QVERIFY(Open(TUnbilledVisitsForm::UnbilledMode));
        TMessageRecorder messages;
        m_bill = m_form->BillNow();
        QVERIFY(m_bill);
        QVERIFY(m_bill->BillOpen());
        QCOMPARE(m_bill->BillNumber, qint64(3001));
        QCOMPARE(Lines(3001), QStringList());
        QCOMPARE(m_fx.Visit(1).value("INVOICE").toLongLong(), qint64(3001));
    }

    void billNowPostsUnderTheSupervisor()
    {
        // Not the day the practice's clock shows, so a line that took the system date instead of
        // the visit's would be noticed.
        const QDate dateIn(2007, 6, 11);
        m_fx.AddVisit(1, QStringLiteral("SMITH"), {{"BILL_STAT", "L"}, {"EMPLOYEE", "DR2"},
                                                  {"CPT1", "C1"}, {"DATE_IN", dateIn}});
        QVERIFY(Open(TUnbilledVisitsForm::UnbilledMode));
        const int bills = m_fx.Count(*m_fx.Form->Invoice);
        TMessageRecorder messages;
        m_bill = m_form->BillNow();
        QVERIFY(m_bill);
        const qint64 bill = m_bill->BillNumber;
        QVERIFY(bill > 0);
        QCOMPARE(m_fx.Count(*m_fx.Form->Invoice), bills + 1);
        QCOMPARE(Lines(bill), QStringList{QStringLiteral("C1 ") + DateToShortText(dateIn)});
        QCOMPARE(KeyedRow(*m_fx.Form->Invoice, QStringLiteral("INVOICE"), {bill})
                     .value("EMPLOYEE").toString().trimmed(),
                 QStringLiteral("DRS"));
        QCOMPARE(m_fx.Visit(1).value("INVOICE").toLongLong(), bill);
        // Lines typed next take the system date again.
        QVERIFY(!m_bill->NextLineDate.isValid());
    }

    // What a finished Bill Now leaves stored: the bill under the supervisor with the visit's
    // diagnoses, its line dated the visit's day, the patient's balances, the visit billed.
    void billNowStoresTheFinishedBill()
    {
        const QDate dateIn(2007, 6, 11);
        // Two units at 25.00 give 50.00. Patients are not cleared between cases and no earlier
        // case bills SMITHA, so her totals start from nothing and can be compared as fixed
        // amounts; a case put before this one must not bill her.
        m_fx.AddVisit(1, QStringLiteral("SMITHA"), {{"BILL_STAT", "L"}, {"EMPLOYEE", "DR2"},
                                                   {"CPT1", "C1"}, {"UNITS1", 2},
                                                   {"DIAG1", "D1"}, {"DATE_IN", dateIn}});
        QVERIFY(Open(TUnbilledVisitsForm::UnbilledMode));
        TMessageRecorder messages;
        m_bill = m_form->BillNow();
        QVERIFY(m_bill);
        const qint64 bill = m_bill->BillNumber;
        m_bill->BitBtnNewClick();
        QCOMPARE(messages.Count(), 0);
        const QVariantMap row = m_fx.Visit(1);
        QStringList found = StoredBill(*m_fx.Form, bill, {"SMITHA"});
        // The bill number is drawn while the case runs, so it is reduced to the word "bill" or
        // "other" to keep the expected text fixed.
        found << QStringLiteral("visit INVOICE=%1 BILL_STAT=%2")
                     .arg(row.value("INVOICE").toLongLong() == bill ? "bill" : "other",
                          row.value("BILL_STAT").toString());
        // The bill and its line differ on purpose: the bill names the supervisor DRS and the day
        // of billing, the line names DR2, who saw the visit, and the visit's day. The patient's
        // last date follows the line.
        QCOMPARE(found, (QStringList{
            "bill PATIENT=SMITHA CLIENT=SMITHA CLIENTTYPE=S EMPLOYEE=DRS DATE=06/15/2007 VISIT=1 "
                "DIAG1=D1 DIAG2= DIAG3= DIAG4= DEDUCTIBLE=0.00 CHARGES=50.00 PAYMENTS=0.00 TAX=0.00 "
                "BALANCE=50.00 COPAY=False",
            "line ITEM=1 PATIENT=SMITHA CODE=C1 DATE=06/11/2007 EMPLOYEE=DR2 UNITS=2.00000 "
                "AMOUNT=25.00 EXTENDED=50.00 DIAG=1 MOD1= MOD2= ITEM_BAL=",
            "patient CODE=SMITHA CHARGES=50.00 PAYMENTS=0.00 BALANCE=50.00 FAMILY_FEE=50.00 "
                "LAST_DATE=06/11/2007",
            "visit INVOICE=bill BILL_STAT=B"}));
    }

    // A stock item taken below what is on hand is posted all the same and said once the
    // bill is posted, as transaction entry says it.
    void billNowSaysTheStockRunOut()
    {
        // One on hand less three units leaves -2. The message gives the level before the posting,
        // 1.000, and the stored row the level after it.
        m_fx.Add(*m_fx.Form->Code, {{"CODE", "STK"}, {"CODE_TYPE", "CH"}, {"DESC", "Lens"},
                                    {"INVENTORY", true},
                                    {"ON_HAND", QVariant::fromValue(TDecimal::FromInteger(1))}});
        m_fx.AddVisit(1, QStringLiteral("SMITHA"), {{"BILL_STAT", "L"}, {"CPT1", "STK"},
                                                   {"UNITS1", 3}});
        QVERIFY(Open(TUnbilledVisitsForm::UnbilledMode));
        m_form->show();
        TMessageRecorder messages;
        QTest::mouseClick(m_form->BitBtnFirst, Qt::LeftButton);
        const qint64 bill = m_fx.Visit(1).value("INVOICE").toLongLong();
        // A click returns no bill, so the window is looked up by the number now stored on the
        // visit. Putting it in m_bill lets cleanup close it.
        for (QWidget *widget : QApplication::allWidgets())
            if (auto *window = qobject_cast<TBillingForm *>(widget);
                window && window->BillNumber == bill)
                m_bill = window;
        QVERIFY(m_bill);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, QStringLiteral("Inventory level for this item is: 1.000"));
        QCOMPARE(messages.Last().type, mtWarning);
        QCOMPARE(Lines(bill).size(), 1);
        QCOMPARE(KeyedRow(*m_fx.Form->Code, QStringLiteral("CODE"), {"STK"})
                     .value("ON_HAND").toString(),
                 QStringLiteral("-2.00000"));
    }

    void failedLineLeavesNothingBehind()
    {
        // A second C1 line anywhere cannot be stored.
        TSecondRowRefused refused(*m_fx.Form->Tran, "CODE", QStringLiteral("C1"));
        // Both codes of the visit are C1, so the first line can be stored and the second is
        // refused: the failure comes when the bill is already half posted.
        m_fx.AddVisit(1, QStringLiteral("SMITH"), {{"BILL_STAT", "L"}, {"CPT1", "C1"},
                                                  {"CPT2", "C1"}});
        QVERIFY(Open(TUnbilledVisitsForm::UnbilledMode));
        const int bills = m_fx.Count(*m_fx.Form->Invoice);
        TMessageRecorder messages;
        m_bill = m_form->BillNow();
        // Lifted as soon as BillNow is back, before a failed check can leave the case.
        refused.Lift();
        QVERIFY(!m_bill);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(m_fx.Count(*m_fx.Form->Tran), 0);
        QCOMPARE(m_fx.Count(*m_fx.Form->Invoice), bills);
        QCOMPARE(m_fx.Visit(1).value("INVOICE").toLongLong(), qint64(0));
        // BillNow returned nothing, so a billing window left behind could only be found among all
        // the widgets of the program.
        int windows = 0;
        for (QWidget *widget : QApplication::allWidgets())
            windows += qobject_cast<TBillingForm *>(widget) ? 1 : 0;
        QCOMPARE(windows, 0);
    }

    // The finish's last writes failing (the visit's billed mark) takes the whole bill back:
    // no line, no bill, no total, the visit still unbilled and listed.
    void failedFinishLeavesNothingBehind()
    {
        // The one row allowed to hold B, stored before the refusal is set up. Marking visit 1 as
        // billed would make a second one, and that write fails.
        m_fx.AddVisit(2, QStringLiteral("JONES"), {{"BILL_STAT", "B"}});
        TSecondRowRefused refused(*m_fx.Form->Visit, "BILL_STAT", QStringLiteral("B"));
        m_fx.AddVisit(1, QStringLiteral("SMITHA"), {{"BILL_STAT", "L"}, {"CPT1", "C1"}});
        // The whole row is kept rather than single totals, so a change to any field of the patient
        // shows in the comparison at the end.
        const QVariantMap patient =
            KeyedRow(*m_fx.Form->Patient, QStringLiteral("CODE"), {"SMITHA"});
        QVERIFY(Open(TUnbilledVisitsForm::UnbilledMode));
        TMessageRecorder messages;
        m_bill = m_form->BillNow();
        refused.Lift();
        QVERIFY(!m_bill);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(m_fx.Count(*m_fx.Form->Tran), 0);
        QCOMPARE(m_fx.Count(*m_fx.Form->Invoice), 0);
        QCOMPARE(m_fx.Visit(1).value("INVOICE").toLongLong(), qint64(0));
        QCOMPARE(m_fx.Visit(1).value("BILL_STAT").toString(), QStringLiteral("L"));
        QCOMPARE(KeyedRow(*m_fx.Form->Patient, QStringLiteral("CODE"), {"SMITHA"}), patient);
        QCOMPARE(Listed(), QStringList{QStringLiteral("1")});
    }

    void noBillDropsTheVisit()
    {
        m_fx.AddVisit(1, QStringLiteral("SMITH"), {{"BILL_STAT", "L"}});
        m_fx.AddVisit(2, QStringLiteral("DOE"), {{"BILL_STAT", "L"}});
        QVERIFY(Open(TUnbilledVisitsForm::UnbilledMode));
        QVERIFY(GoTo(1));
        // The second button depends on the mode. Here it drops the visit by setting BILL_STAT to
        // N; in the approval list the same button prints.
        QTest::mouseClick(m_form->BitBtnSecond, Qt::LeftButton);
        QCOMPARE(m_fx.Visit(1).value("BILL_STAT").toString(), QStringLiteral("N"));
        QCOMPARE(Listed(), QStringList{"2"});
    }

    void approveAndPrint()
    {
        // A fixed time of this case's own, so that the approval date and the archive's TIME of
        // 1405 can be compared exactly.
        m_fx.Now = QDateTime(QDate(2024, 3, 5), QTime(14, 5));
        m_fx.UseClock();
        m_fx.AddVisit(1, QStringLiteral("SMITH"), {{"APPR_STAT", "N"}, {"APPR_PROV", "ANN"}});
        m_fx.AddVisit(2, QStringLiteral("DOE"), {{"APPR_STAT", "N"}, {"APPR_PROV", "ANN"},
                                                {"DATE_IN", QDate(2024, 3, 6)}});
        // Waits for another approver, DR1, and so stays off the list, which shows the two visits
        // waiting for ANN.
        m_fx.AddVisit(3, QStringLiteral("DOE"), {{"APPR_STAT", "N"}, {"APPR_PROV", "DR1"}});
        QVERIFY(Open(TUnbilledVisitsForm::ApprovalMode));
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Visit Approval List"));
        QCOMPARE(m_form->BitBtnSecond->text(), QStringLiteral("&Print Visit..."));
        QCOMPARE(m_form->HelpContext(), 153);
        QCOMPARE(Listed(), (QStringList{"1", "2"}));
        {
            // The recorder lives only in this block, so it is gone before the approval below.
            // Printing opens one dialog and must neither approve the visit nor archive it.
            TDialogRecorder dialogs;
            QTest::mouseClick(m_form->BitBtnSecond, Qt::LeftButton);
            QCOMPARE(dialogs.Count(), 1);
        }
        QCOMPARE(Listed(), (QStringList{"1", "2"}));
        QCOMPARE(m_fx.Count(*m_fx.Form->Archive), 0);

        QVERIFY(GoTo(1));
        TMessageRecorder messages;
        QTest::mouseClick(m_form->BitBtnFirst, Qt::LeftButton);
        QCOMPARE(messages.Count(), 0);
        const QVariantMap visit = m_fx.Visit(1);
        QCOMPARE(visit.value("APPR_STAT").toString(), QStringLiteral("Y"));
        QCOMPARE(visit.value("APPR_PROV").toString().trimmed(), QStringLiteral("ANN"));
        QCOMPARE(visit.value("APPR_DATE").toString(), DateToShortText(QDate(2024, 3, 5)));
        const QVariantMap archive = KeyedRow(*m_fx.Form->Archive, QStringLiteral("VISIT"),
                                             {1, QStringLiteral("SMITH")});
        QCOMPARE(archive.value("DATE").toString(), DateToShortText(QDate(2024, 3, 5)));
        QCOMPARE(archive.value("TIME").toInt(), 1405);
        QCOMPARE(archive.value("PROVIDER").toString().trimmed(), QStringLiteral("ANN"));
        QCOMPARE(Listed(), QStringList{"2"});
    }

    // The list opens with every date and name whole (a date with its time, the longest name,
    // a patient gone); made too narrow for its columns, Ctrl+End goes to the last visit and
    // keeps the dates in sight, and Ctrl+Home back to the first.
    void listShowsItsTextsWhole()
    {
        // Every third visit has no patient on file, so the first four rows measured below hold
        // both the longest name and the text for a missing one.
        AddPatient("LONG", "Featherstonehaugh-Worthington", "Maximiliana");
        for (qint64 visit = 1; visit <= 40; ++visit)
            m_fx.AddVisit(visit, QLatin1String(visit % 3 ? "LONG" : "GONE"),
                          {{"BILL_STAT", "L"}, {"TIME_IN", 1200 + visit}});
        QVERIFY(Open(TUnbilledVisitsForm::UnbilledMode));
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form));
        TDBGrid *grid = m_form->DBGrid1;
        const QAbstractItemModel *model = grid->model();
        QStringList cut;
        for (int row = 0; row < 4; ++row)
            for (int column : {ColDate, ColName}) {
                const QString text = model->index(row, column).data().toString();
                if (grid->fontMetrics().horizontalAdvance(text) + 4 > grid->columnWidth(column))
                    cut << text;
            }
        QCOMPARE(cut, QStringList());

        // Twice the date column is too narrow for the date and the longer name together. The
        // scroll bar gets its new range through events, so the check waits for it.
        m_form->resize(grid->columnWidth(ColDate) * 2, m_form->height());
        QTRY_VERIFY(grid->horizontalScrollBar()->maximum() > 0);
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(m_form->Visits().FieldByName(QStringLiteral("VISIT")).AsInteger(), 40);
        // Zero means the grid stands at its left edge, where the dates are. A jump to the last
        // cell of the row would have scrolled them away.
        QCOMPARE(grid->horizontalScrollBar()->value(), 0);
        QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(m_form->Visits().FieldByName(QStringLiteral("VISIT")).AsInteger(), 1);
        QCOMPARE(grid->horizontalScrollBar()->value(), 0);
    }

    void emptyList()
    {
        QVERIFY(Open(TUnbilledVisitsForm::UnbilledMode));
        TMessageRecorder messages;
        // With no current visit each button has to stop at a message of its own. The recorded
        // texts come in the order of the clicks.
        for (QPushButton *button : {m_form->BitBtnFirst, m_form->BitBtnSecond, m_form->BitBtnDetail})
            QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(Texts(messages), (QStringList{"No records on file.", "No records on file.",
                                               "No records on file to view."}));
    }

    void visitHeldElsewhere_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("bill now") << int(TUnbilledVisitsForm::UnbilledMode);
        // Dropping a visit has no mode of its own: -1 opens the unbilled list and has the case
        // call NoBill.
        QTest::newRow("no bill") << -1;
        QTest::newRow("approve") << int(TUnbilledVisitsForm::ApprovalMode);
    }
    void visitHeldElsewhere()
    {
        QFETCH(int, mode);
        // One visit that fits both lists: it waits for a bill through BILL_STAT and for approval
        // through APPR_STAT and APPR_PROV.
        m_fx.AddVisit(1, QStringLiteral("SMITH"), {{"BILL_STAT", "L"}, {"APPR_STAT", "N"},
                                                  {"APPR_PROV", "ANN"}, {"CPT1", "C1"}});
        QVERIFY(Open(mode == int(TUnbilledVisitsForm::ApprovalMode)
                         ? TUnbilledVisitsForm::ApprovalMode
                         : TUnbilledVisitsForm::UnbilledMode));
        const QVariantMap before = m_fx.Visit(1);
        const int bills = m_fx.Count(*m_fx.Form->Invoice);

        TConnectionParams params = m_fx.Practice->Engine().Params();
        // A connection with another holder name makes the lock a foreign one, and the name is what
        // the message to the user must contain.
        params.Holder = QStringLiteral("WS2");
        TDatabase other(params);
        TTable held(&other);
        held.SetTableName(m_fx.Form->Visit->TableName());
        held.SetIndexName(QStringLiteral("VISIT"));
        held.Open();
        QVERIFY(held.FindKey({1}));
        held.Edit();

        TMessageRecorder messages;
        if (mode < 0)
            m_form->NoBill();
        else
            m_form->BitBtnFirstClick();
        // Given up before the checks, since a failed one leaves the case at once.
        held.Cancel();
        QCOMPARE(messages.Count(), 1);
        QVERIFY2(messages.Last().text.contains(QStringLiteral("WS2")),
                 qPrintable(messages.Last().text));
        QCOMPARE(m_fx.Visit(1), before);
        QCOMPARE(m_fx.Count(*m_fx.Form->Invoice), bills);
        QCOMPARE(m_fx.Count(*m_fx.Form->Tran), 0);
        QCOMPARE(m_fx.Count(*m_fx.Form->Archive), 0);
        QCOMPARE(Listed(), QStringList{"1"});
    }
};

QTEST_MAIN(TstUnbilledVisits)
#include "tst_unbilledvisits.moc"
