/*
 * Tests a claim run from stored templates and bills to its results: report pages, the claim file,
 * and the fields written back to bills, batches and the billing log. Most tests add a template and
 * bills, set up a TClaimRun with Prepare and read the rows afresh afterwards. Runs start in three
 * ways: ProcessClaims with fake prompts, ShowClaimRun with recorded messages, or clicks in the
 * claim window. A second TDatabase plays another workstation. The practice is shared, and init
 * clears bills and templates coded T_ between tests, so test templates need that prefix.
 */
#include "../billing/billingfixture.h"
#include "../reports/recordingdevice.h"
#include "../reports/reportfixture.h"
#include "../data/fixturehelpers.h"
#include "fakeclaimprompts.h"

#include "claims/claimrun.h"
#include "claims/claimrunlock.h"
#include "claims/claimsforms.h"
#include "claims/insurance.h"
#include "claims/printinsuranceform.h"
#include "billing/billingform.h"
#include "billing/billnumbering.h"
#include "data/engine/database.h"
#include "data/engine/errors.h"
#include "data/globals.h"
#include "data/tableservices.h"
#include "framework/dialogseam.h"
#include "framework/formglobals.h"
#include "framework/formregistry.h"
#include "framework/messagerecorder.h"
#include "framework/moneytext.h"
#include "reports/insurancefileform.h"
#include "reports/reportprocessform.h"
#include "shell/mainform.h"
#include "statements/printcustomstatementform.h"
#include "statements/statementsforms.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// Billing writes the run's date on the claim, so printedRunBills can expect exactly 03/05/2024
// from this clock.
QDateTime PinnedNow()
{
    return QDateTime(QDate(2024, 3, 5), QTime(13, 5));
}

// A claim template: the payer and the other payer, each line's code, the total on the last
// page only.
QString PagesTemplate(int maxLines = 6, int detailLines = 2, const char *patientExtra = "")
{
    // The first section prints one line with both payers, the second one line for each service
    // line, the third the charges when the page is the claim's last. The extra text goes inside
    // the patient section, before its end. It is filled in by the last arg call, so a percent mark
    // in it could not be taken for a place of the earlier values.
    return QStringLiteral("[FORMOPTIONS]\nMAXLINES=%1\nDETAILLINES=%2\n[END\n"
                          "[PATIENTINFORMATION]\n[\"PAYER \"+PRIMARY:CODE,0,0,2,,0]"
                          "[\"OTHER \"+SECONDARY:CODE,3,0,2,,0];\n%3[END\n"
                          "[SERVICEDETAIL]\n[DETAIL:CODE,0,0,1,,0];\n[END\n"
                          "[CLAIMTOTAL]\n[IF REPORT:LAST_PAGE=T]\n[{CHARGES},3,0,1,,0];\n[END\n"
                          "[END\n")
        .arg(maxLines)
        .arg(detailLines)
        .arg(QString::fromUtf8(patientExtra));
}

struct TPage
{
    // The page's texts that are not blank, in stored order. Tests rely on that order: the payer
    // comes first and the total last.
    QStringList texts;
    // Counts blank lines too, which makes filler lines measurable although they leave no entry in
    // texts.
    int lineEnds = 0;
};

QList<TPage> Pages(TReportForm &form)
{
    // Starts with one open page; a page end opens the next one, and line ends and texts are
    // credited to the page open at that moment.
    QList<TPage> pages{TPage()};
    for (const TStoredItem &item : StoredItems(form)) {
        if (item.code == picPageEnd)
            pages << TPage();
        else if (item.code == picLineEnd)
            ++pages.last().lineEnds;
        else if (item.code == picText && !item.text.trimmed().isEmpty())
            pages.last().texts << item.text;
    }
    // A page end after the last page leaves an empty entry behind: two pages each closed by a page
    // end give three entries, and the third is dropped. A sole page is kept even when empty, so
    // callers can use first() without asking.
    if (pages.size() > 1 && pages.last().texts.isEmpty())
        pages.removeLast();
    return pages;
}

// Once a claim preview is on screen, clicks one of its buttons as the user does, noting how
// many messages had been shown by then.
class TPreviewClicker
{
public:
    TPreviewClicker(const TMessageRecorder &messages, const char *button)
        : m_messages(messages), m_button(QLatin1String(button))
    {
        // With an interval of 0 the timer fires whenever the event loop runs, so the click comes
        // as soon as the preview is visible, however long the run took to build it.
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }

    bool Clicked = false;
    // Stays at -1 until the click, so that 0 messages before the click differs from no click at
    // all.
    int MessagesBefore = -1;

private:
    void Poll()
    {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *preview = qobject_cast<TInsurance *>(widget);
            // Both the preview and the button must be visible. A report still being built exists
            // as a widget before the user could click in it.
            QPushButton *button =
                preview && preview->isVisible() ? preview->findChild<QPushButton *>(m_button) : nullptr;
            if (!button || !button->isVisible())
                continue;
            // Stopped before the click, because the click may run an event loop of its own, for
            // instance for a question, and a running timer would then click a second time.
            m_timer.stop();
            Clicked = true;
            MessagesBefore = m_messages.Count();
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }

    // Held by reference, so the recorder must be declared before the clicker and outlive it.
    const TMessageRecorder &m_messages;
    QString m_button;
    QTimer m_timer;
};

// A printer that takes no job, as one gone off line does.
class TRefusingDevice : public TRecordingDevice
{
public:
    void BeginDoc() override
    {
        // The call is recorded and the error text set, but the base class's BeginDoc is not
        // called. The tests expect this LastError text word for word in the message the user gets.
        Calls << QStringLiteral("BeginDoc");
        LastError = QStringLiteral("The printer FRONT is off line.");
    }
};

QString NotPrinted(const QString &why)
{
    // The reason comes first, on a line of its own, followed by the same closing sentence for each
    // kind of failure.
    return why + QStringLiteral("\nNothing was printed; the claims stay pending.");
}

int StoredBatch()
{
    // Reads the practice row through a fresh cursor, so the tests compare the stored counter and
    // not a value that an open window or FileForm->Firm may still hold.
    TTable firm;
    CloneTableSettings(firm, *FileForm->Firm);
    firm.Open();
    firm.First();
    return int(firm.FieldByName(QStringLiteral("BATCH")).AsInteger());
}

// The preview on screen, also inside the main window.
TInsurance *PreviewOnScreen()
{
    // Goes through allWidgets and not topLevelWidgets, because a preview shown inside the main
    // window is a child widget and would be missed.
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *report = qobject_cast<TInsurance *>(widget); report && report->isVisible())
            return report;
    return nullptr;
}

void CloseReports()
{
    for (QWidget *widget : QApplication::allWidgets())
        if (qobject_cast<TReportForm *>(widget))
            widget->close();
    // processEvents does not deliver deferred deletions, so they are sent explicitly afterwards.
    // Without that the closed reports would still be found by the next search through the widgets.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// So that the next test opens a fresh claim window.
void CloseClaimWindowAndReports()
{
    // 90 is the number under which the claim window is registered. An open window would be taken
    // over by the next menu command, with the state the last test left in it.
    if (QWidget *window = RegisteredForm(90))
        window->close();
    CloseReports();
}

} // namespace

class TstClaimRun : public QObject
{
    Q_OBJECT

private:
    // Started in initTestCase and stopped in cleanupTestCase. The tests that need a second
    // workstation open another database with this practice's connection parameters.
    TReportPractice m_practice;

    TTable &F(TTable *TFileForm::*table) { return *(FileForm->*table); }

    void AddForm(const QString &code, const QString &text, const QString &type = QStringLiteral("S"))
    {
        // Stores the text as a template row of the report table. Codes should start with T_,
        // because init finds the rows to remove by that prefix.
        AddThroughOwnCursor(*FileForm->ReportHeader,
                            {{"CODE", code}, {"TYPE", type}, {"DESC", code + QStringLiteral(" claims")},
                             {"FORMDATA", text}});
    }

    // A bill due on the levels given, with its lines of 10.00 (charges) and the extra lines.
    void AddBill(qint64 number, const QVariantMap &fields, int charges = 1,
                 const QList<QVariantMap> &extra = {})
    {
        // The common case: bill for patient P1, who is also the guarantor, by provider DR1,
        // pending and unmarked, with no insurance level set. A bill therefore becomes due through
        // the fields the caller adds, usually those from Due.
        QVariantMap row{{"INVOICE", number}, {"PATIENT", "P1"}, {"EMPLOYEE", "DR1"},
                        {"CLIENTTYPE", "P"}, {"CLIENT", "P1"}, {"DATE", QDate(2024, 2, 1)},
                        {"PENDING", "Y"}, {"PRINT_FLAG", "N"}};
        // Values given by the caller replace the defaults of the same name. {"PATIENT", "P2"}
        // changes the patient but leaves CLIENT at P1.
        row.insert(fields);
        AddThroughOwnCursor(*FileForm->Invoice, row);
        // Charges are numbered from 1, and an extra line without an ITEM takes the next number.
        // Two charges and one such line give items 1, 2 and 3. A line that brings its own ITEM
        // keeps it and does not move the count, which is how paperPages puts a payment among the
        // charges.
        int item = 0;
        for (int n = 0; n < charges; ++n)
            AddThroughOwnCursor(*FileForm->Tran,
                                {{"INVOICE", number}, {"ITEM", ++item}, {"CODE", "99213"},
                                 {"EXTENDED", "10.00"}, {"DATE", QDate(2024, 2, 1)}});
        for (QVariantMap line : extra) {
            line.insert(QStringLiteral("INVOICE"), number);
            if (!line.contains(QStringLiteral("ITEM")))
                line.insert(QStringLiteral("ITEM"), ++item);
            AddThroughOwnCursor(*FileForm->Tran, line);
        }
    }

    QVariantMap Bill(qint64 number)
    {
        // Reads the bill's stored row anew at each call. A test that needs the state before and
        // after a step must therefore call it twice and not keep the map.
        return KeyedRow(*FileForm->Invoice, QStringLiteral("INVOICE"), {number});
    }

    static QVariantMap Due(int level)
    {
        // Due(2) gives INS2_CODE = INSB and INS2_BILL = true: the level picks the letter, A for 1,
        // B for 2, C for 3. These are the three insurers added in initTestCase, so higher levels
        // have no insurer on file.
        return {{QStringLiteral("INS%1_CODE").arg(level), QStringLiteral("INS") + QChar(u'A' + level - 1)},
                {QStringLiteral("INS%1_BILL").arg(level), true}};
    }

    static QVariantMap Merged(std::initializer_list<QVariantMap> maps)
    {
        QVariantMap all;
        // Where two maps hold the same key the later one wins, so special values go after Due.
        for (const QVariantMap &map : maps)
            all.insert(map);
        return all;
    }

    // A run of the claim form over the bills, with the clock pinned, printing on a recording
    // device or storing for the preview.
    void Prepare(TClaimRun &run, const QString &form, bool preview)
    {
        // Sets the options for an ordinary run over pending claims. A test that wants another
        // Reprint value, a validation or its own PrepareReport must set it after this call, or it
        // is overwritten here.
        run.Options.FormCode = form;
        run.Options.Preview = preview;
        run.Options.Reprint = 0;
        // The number a run without a claim window bills under; printedRunBills finds it again in
        // the bill, the batch row and the billing log.
        run.BatchNumber = 42;
        run.Engine.Clock = PinnedNow;
        run.PrepareReport = [](TInsurance &report) {
            report.NoPrinterDialog = true;
            report.Controller = std::make_unique<TRecordingDevice>();
        };
    }

    // A previewed run whose update question is answered No without waiting for the preview,
    // which stays open for the test to read.
    static TClaimRunReport RunKeepingPreview(TClaimRun &run)
    {
        TFakeClaimPrompts prompts;
        // Answering No makes the run take its marks back, so the bills stay pending and a later
        // run in the same test can claim them again. The preview is left open in run.LastReport,
        // and the caller ends with ClosePreview.
        prompts.MarkPrinted = false;
        return run.ProcessClaims(prompts);
    }

    // The claim window as staff open it, from the main menu, its runs on the printer named:
    // "platform" (its set-up dialog answered by the test), "refusing" or "recording".
    QPointer<TPrintInsuranceForm> OpenFromMenu(TMainForm &mainForm, const QString &printer)
    {
        // The main window is shown on the first call only, so a test can open the claim window
        // again from the same main window.
        if (!mainForm.isVisible()) {
            mainForm.resize(1000, 800);
            mainForm.show();
        }
        if (!mainForm.RunCommand(QStringLiteral("MenuPrintInsurance")))
            return nullptr;
        // A QPointer becomes null when the window is deleted. The tests use that to tell a window
        // that closed itself after a finished run from one that stayed.
        QPointer<TPrintInsuranceForm> window =
            qobject_cast<TPrintInsuranceForm *>(RegisteredForm(90));
        if (!window)
            return nullptr;
        // The printer name is captured by value, because both functions are called during a later
        // run, after this method has returned. They are set at each opening, since a fresh window
        // has none.
        window->PrepareRun = [printer](TClaimRun &run) {
            run.Engine.Clock = PinnedNow;
            run.PrepareReport = [printer](TInsurance &report) {
                // Two independent choices: "refusing" replaces the device but leaves the printer
                // dialog on, "recording" replaces the device and switches the dialog off, and
                // "platform" changes nothing. This is why the refusing printer still counts one
                // printer dialog in the tests.
                if (printer == u"refusing")
                    report.Controller = std::make_unique<TRefusingDevice>();
                if (printer != u"recording")
                    return;
                report.NoPrinterDialog = true;
                report.Controller = std::make_unique<TRecordingDevice>();
            };
        };
        return window;
    }

    void ClosePreview(TClaimRun &run)
    {
        // A refused run has no report, so the pointer is checked. The deletion is carried out
        // here, so that the report does not outlive the test's run.
        if (run.LastReport)
            run.LastReport->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A field of each of the run's lines the run would put on the claim.
    static QStringList ClaimLineTexts(TClaimRun &run, const char *field)
    {
        QStringList texts;
        // Walks the lines that are in TableTran's range at the time and asks IsClaimLine about the
        // row the cursor stands on. The run's tables must be open, and the options are taken as
        // they are at the call.
        for (run.TableTran->First(); !run.TableTran->Eof(); run.TableTran->Next())
            if (run.IsClaimLine())
                texts << run.TableTran->FieldByName(QLatin1String(field)).AsString();
        return texts;
    }

private slots:
    void initTestCase()
    {
        // Locale, date format and currency sign are fixed because the tests compare printed texts
        // such as "$10.00" and stored dates such as "03/05/2024" literally.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const QString why = m_practice.Start();
        // Skipping here skips the tests of the whole class.
        if (!why.isEmpty())
            QSKIP(qPrintable(why));
        ShortDateFormat = QStringLiteral("MM/dd/yyyy");
        CurrencyString = QStringLiteral("$");
        RegisterClaimForms();
        TFileForm &f = *FileForm;
        AddThroughOwnCursor(*f.Employee, {{"EMPLOYEE", "DR1"}, {"LASTNAME", "Doe"}});
        // A charge, an insurance payment, a patient payment and a discount, each with its own
        // CODE_TYPE. Bill lines refer to these codes, and billsAndLines shows which of them a run
        // admits.
        AddThroughOwnCursor(*f.Code, {{"CODE", "99213"}, {"DESC", "Office visit"},
                                      {"CODE_TYPE", "CH"}});
        AddThroughOwnCursor(*f.Code, {{"CODE", "INSPMT"}, {"DESC", "Insurance payment"},
                                      {"CODE_TYPE", "IP"}});
        AddThroughOwnCursor(*f.Code, {{"CODE", "PATPMT"}, {"DESC", "Patient payment"},
                                      {"CODE_TYPE", "PP"}});
        AddThroughOwnCursor(*f.Code, {{"CODE", "DISC"}, {"DESC", "Discount"},
                                      {"CODE_TYPE", "DD"}});
        for (const char *insurer : {"INSA", "INSB", "INSC"})
            AddThroughOwnCursor(*f.Contact, {{"CODE", insurer}, {"TYPE", "I"},
                                             {"COMPANY", QStringLiteral("Insurer %1").arg(insurer)}});
        // P1 is complete and is the patient AddBill uses by default. P2 has no first name, which
        // the validation test needs. G9 is its own guarantor and has a provider, for the bill
        // entered through transaction entry.
        AddThroughOwnCursor(*f.Patient, {{"CODE", "P1"}, {"FIRSTNAME", "Ann"},
                                         {"LASTNAME", "Smith"}, {"SEX", "F"},
                                         {"BIRTHDATE", QDate(1980, 9, 5)}});
        AddThroughOwnCursor(*f.Patient, {{"CODE", "P2"}, {"LASTNAME", "Jones"}, {"SEX", "M"}});
        AddThroughOwnCursor(*f.Patient, {{"CODE", "G9"}, {"CLIENT", "G9"}, {"CLIENTTYPE", "S"},
                                         {"LASTNAME", "Gray"}, {"PROVIDER", "DR1"}});
    }

    void init()
    {
        // Patients, codes, insurers and providers are not cleared, so a test that adds such rows
        // leaves them for those that follow and should use codes of its own.
        for (TTable *table : {FileForm->Invoice, FileForm->Tran, FileForm->Batch,
                              FileForm->BillHistory, FileForm->Estimate,
                              FileForm->EstimateDetail})
            ClearRows(*table);
        TTable header;
        CloneTableSettings(header, *FileForm->ReportHeader);
        header.Open();
        for (header.First(); !header.Eof();) {
            // Shipped forms such as HCFA1500 stay, since their codes lack the prefix. Delete
            // leaves the cursor on the next row, so Next is called only when nothing was deleted.
            if (header.FieldByName(QStringLiteral("CODE")).AsString().startsWith(u"T_"))
                header.Delete();
            else
                header.Next();
        }
    }

    void cleanupTestCase()
    {
        // Windows still waiting for deletion go before the practice they read from is stopped.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_practice.Stop();
    }

    // Continuation pages per payer level, filler lines and the totals of each page's own
    // lines; payment lines take no service-line place.
    void paperPages_data()
    {
        QTest::addColumn<int>("detailLines");
        // One count for each of the four pages: the two payers' first pages, then their second
        // pages.
        QTest::addColumn<QList<int>>("lineEnds");
        // The patient line, the service lines, the fillers and the total line.
        QTest::newRow("two printed lines each") << 2 << QList<int>{7, 7, 13, 13};
        QTest::newRow("one printed line each") << 1 << QList<int>{8, 8, 9, 9};
    }

    void paperPages()
    {
        QFETCH(int, detailLines);
        QFETCH(QList<int>, lineEnds);
        AddForm(QStringLiteral("T_PAGES"), PagesTemplate(6, detailLines));
        // Seven charges at six lines a page need two pages for each payer: six codes, then one.
        // The payment gets ITEM 3 and so falls among the charges of the first page; if it took a
        // place, that page would hold five codes.
        AddBill(2001, Merged({Due(1), Due(2)}), 7,
                {{{"ITEM", 3}, {"CODE", "INSPMT"}, {"EXTENDED", "-5.00"}}});
        TClaimRun run;
        Prepare(run, QStringLiteral("T_PAGES"), true);
        // The payment has to be admitted, or the test would show nothing about its place on the
        // page.
        run.Options.ShowInsurancePayments = true;
        QCOMPARE(RunKeepingPreview(run).End, TClaimRunEnd::Closed);
        QVERIFY(run.LastReport);
        const QList<TPage> pages = Pages(*run.LastReport);
        QCOMPARE(pages.size(), 4);
        // The first pages of both payers come before the second pages, so the payers alternate and
        // do not run in pairs.
        const QStringList payers{"PAYER INSA", "PAYER INSB", "PAYER INSA", "PAYER INSB"};
        for (int n = 0; n < 4; ++n) {
            const TPage &page = pages[n];
            QCOMPARE(page.texts.first(), payers[n]);
            QCOMPARE(page.texts.count(QStringLiteral("99213")), n < 2 ? 6 : 1);
            // The total is $10.00, the one charge of the second page, and not the 70.00 of the
            // whole bill. On the first two pages the last text is something else.
            QCOMPARE(page.texts.last() == u"$10.00", n >= 2);
            QCOMPARE(page.lineEnds, lineEnds[n]);
        }
        QCOMPARE(run.ClaimsProcessed, 2); // one per payer level, not per page
        ClosePreview(run);
    }

    // The payments of a claim are all its admitted payment lines, also those entered before
    // the first charge (a copay taken at the desk).
    void paymentsBeforeCharges()
    {
        // The template prints the service lines and one line with the payments, so the stored
        // texts are short enough to compare whole.
        AddForm(QStringLiteral("T_PAID"),
                QStringLiteral("[SERVICEDETAIL]\n[DETAIL:CODE,0,0,1,,0];\n[END\n"
                               "[CLAIMTOTAL]\n[\"PAID \"+{PAYMENTS},0,0,2,,0];\n[END\n"));
        // With no automatic charges the extra lines are numbered in the order given: the desk
        // payment is item 1, the charge item 2 and the insurance payment item 3.
        AddBill(2201, Due(1), 0,
                {{{"CODE", "PATPMT"}, {"EXTENDED", "-5.00"}},
                 {{"CODE", "99213"}, {"EXTENDED", "10.00"}},
                 {{"CODE", "INSPMT"}, {"EXTENDED", "-3.00"}}});
        TClaimRun run;
        Prepare(run, QStringLiteral("T_PAID"), true);
        run.Options.ShowPatientPayments = run.Options.ShowInsurancePayments = true;
        RunKeepingPreview(run);
        // The payments -5.00 and -3.00 make -8.00, printed in parentheses. Counting from the first
        // charge onwards would give ($3.00). Only the charge appears as a service line.
        QCOMPARE(StoredTextList(*run.LastReport), (QStringList{"99213", "PAID ($8.00)"}));
        ClosePreview(run);
    }

    // Payer slots, the insurance range and a page break inside a section.
    void paperSlots()
    {
        AddForm(QStringLiteral("T_SLOTS"), PagesTemplate());
        AddForm(QStringLiteral("T_BREAK"), PagesTemplate(6, 2, "A;\n[PAGEBREAK\nB;\n"));
        // Level 2 is empty and level 3 has an insurer that is not to be billed. INSC still fills
        // the place of the other payer, so an empty level in between is passed over.
        AddBill(2002, Merged({Due(1), {{"INS3_CODE", "INSC"}}}));
        AddBill(2003, Merged({Due(1), Due(2)}));
        {
            TClaimRun run;
            Prepare(run, QStringLiteral("T_SLOTS"), true);
            // Reprint 2 together with the same number at both ends selects exactly this bill.
            run.Options.Reprint = 2;
            run.Options.InvoiceFrom = run.Options.InvoiceTo = 2002;
            RunKeepingPreview(run);
            QCOMPARE(Pages(*run.LastReport).first().texts.mid(0, 2),
                     (QStringList{"PAYER INSA", "OTHER INSC"}));
            ClosePreview(run);
        }
        {
            TClaimRun run;
            Prepare(run, QStringLiteral("T_SLOTS"), true);
            // The range takes in level 2 of bill 2003 and nothing else: bill 2002 has INSA and
            // INSC, and level 1 of bill 2003 is INSA. This leaves one page, headed by INSB.
            run.Options.InsuranceFrom = run.Options.InsuranceTo = QStringLiteral("INSB");
            RunKeepingPreview(run);
            const QList<TPage> pages = Pages(*run.LastReport);
            QCOMPARE(pages.size(), 1);
            QCOMPARE(pages.first().texts.first(), QStringLiteral("PAYER INSB"));
            ClosePreview(run);
        }
        {
            TClaimRun run;
            Prepare(run, QStringLiteral("T_BREAK"), true);
            // Level 1 alone makes a single claim of bill 2003, so the one page end counted is not
            // mixed up with pages for the second payer.
            run.Options.InsuranceLevel = 1;
            run.Options.Reprint = 2;
            run.Options.InvoiceFrom = run.Options.InvoiceTo = 2003;
            RunKeepingPreview(run);
            QCOMPARE(StoredPageEnds(*run.LastReport), 1);
            ClosePreview(run);
        }
    }

    // The provider's identifiers are those of its own row for the claim's payer; without
    // one they print blank, never another provider's or another payer's.
    void providerIdentifiers()
    {
        // The two extra lines print the identifier through two different files, INSURANCEID and
        // INSURANCE, which must agree.
        AddForm(QStringLiteral("T_IDS"),
                PagesTemplate(6, 2, "[\"ID \"+INSURANCEID:PROV_ID,0,0,2,,0];\n"
                                    "[\"IDS \"+INSURANCE:PROV_ID,0,0,2,,0];\n"));
        for (const QVariantMap &row : {QVariantMap{{"PROV_CODE", "DR1"}, {"INS_CODE", "INSA"}, {"PROV_ID", "ID-A"}},
                                       QVariantMap{{"PROV_CODE", "DR9"}, {"INS_CODE", "INSB"}, {"PROV_ID", "ID-X"}}})
            AddThroughOwnCursor(*FileForm->InsuranceID, Merged({row, {{"FILE_ID", "E"}}}));
        // Bill 2101 goes to INSA, for which DR1 has a row. Bill 2102 goes to INSB, for which only
        // DR9 has one, so a search by payer alone would print ID-X.
        AddBill(2101, Due(1));
        AddBill(2102, {{"INS1_CODE", "INSB"}, {"INS1_BILL", true}});
        TClaimRun run;
        Prepare(run, QStringLiteral("T_IDS"), true);
        RunKeepingPreview(run);
        QStringList ids;
        for (const TPage &page : Pages(*run.LastReport))
            for (const QString &text : page.texts)
                if (text.startsWith(u"ID"))
                    ids << text.trimmed();
        // The first pair is from bill 2101. In the second pair the label stands alone, because
        // nothing followed it and the trailing blank was trimmed.
        QCOMPARE(ids, (QStringList{"ID ID-A", "IDS ID-A", "ID", "IDS"}));
        ClosePreview(run);
    }

    void payerLevelDue_data()
    {
        QTest::addColumn<QVariantMap>("fields");
        // 0 asks for all levels, 1 to 3 for one of them.
        QTest::addColumn<int>("level");   // Insurance to Print
        // 0 takes pending claims, 1 reprints the unpaid ones, 2 reprints all.
        QTest::addColumn<int>("reprint"); // Print Options
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<bool>("due");
        // A date in INS1_DATE is what marks a level as billed; INS1_BILL stays true afterwards.
        // The rows below add one field at a time to this state.
        const QVariantMap billed{{"INS1_CODE", "INSA"}, {"INS1_BILL", true},
                                 {"INS1_DATE", QDate(2024, 2, 10)}};
        QTest::newRow("pending") << Due(1) << 0 << 0 << "INS1" << true;
        QTest::newRow("not asked for") << Due(1) << 2 << 0 << "INS1" << false;
        QTest::newRow("pending only skips a billed level") << billed << 0 << 0 << "INS1" << false;
        QTest::newRow("unless resubmitted")
            << Merged({billed, {{"INS1_RESUB", true}}}) << 0 << 0 << "INS1" << true;
        QTest::newRow("reprint all unpaid takes a billed level") << billed << 0 << 1 << "INS1"
                                                                 << true;
        QTest::newRow("but not a paid one")
            << Merged({billed, {{"INS1_PAID", true}}}) << 0 << 1 << "INS1" << false;
        QTest::newRow("reprint all claims takes a paid one")
            << Merged({billed, {{"INS1_PAID", true}}}) << 0 << 2 << "INS1" << true;
        // The level is marked to be billed and the widest reprint option is chosen, so the H alone
        // keeps it out.
        QTest::newRow("held is never due")
            << Merged({Due(2), {{"INS2_STAT", "H"}}}) << 0 << 2 << "INS2" << false;
        // An insurer's code without a bill or resubmit flag does not make a level due, even when
        // reprinting everything.
        QTest::newRow("neither bill nor resubmit") << QVariantMap{{"INS3_CODE", "INSC"}} << 0 << 2
                                                   << "INS3" << false;
    }

    void payerLevelDue()
    {
        QFETCH(QVariantMap, fields);
        QFETCH(int, level);
        QFETCH(int, reprint);
        QFETCH(QString, prefix);
        QFETCH(bool, due);
        AddBill(3001, fields);
        TClaimRun run;
        // Prepare is not needed, since nothing is printed: the rule looks at two options and the
        // current bill.
        run.Options.InsuranceLevel = level;
        run.Options.Reprint = reprint;
        run.OpenTables();
        // PayerLevelDue judges the row TableInvoice stands on, so the bill has to be found first.
        // The prefix names the level's fields: INS1 leads to INS1_BILL, INS1_DATE and so on.
        QVERIFY(run.TableInvoice->FindKey({3001}));
        QCOMPARE(run.PayerLevelDue(prefix), due);
    }

    // Which bills and lines a run takes.
    void billsAndLines()
    {
        // One plain charge, then a line of each other kind and a charge flagged BILL_NEVER. The
        // discount and the flagged charge are missing from each of the results expected below.
        AddBill(3101, Due(1), 1,
                {{{"CODE", "INSPMT"}, {"EXTENDED", "-5.00"}},
                 {{"CODE", "PATPMT"}, {"EXTENDED", "-1.00"}},
                 {{"CODE", "DISC"}, {"EXTENDED", "-1.00"}},
                 {{"CODE", "99213"}, {"EXTENDED", "9.00"}, {"BILL_NEVER", true}}});
        AddBill(3102, Merged({Due(1), {{"CLIENTTYPE", "G"}, {"CLIENT", "G1"}}}));
        TClaimRun run;
        run.Options.Reprint = 2;
        run.OpenTables();
        // Opening the tables and loading the filter rows come before the selection and line
        // checks, here by hand because the test asks the run's rules without starting it.
        run.LoadClaimFilterRows();
        QVERIFY(run.TableInvoice->FindKey({3101}));
        QVERIFY(run.BillPassesClaimSelection());
        // Changes the three settings and asks again without reopening anything, so the rules must
        // read their options at each call.
        const auto claimLines = [&](bool insurance, bool patient, bool ansi) {
            run.Options.ShowInsurancePayments = insurance;
            run.Options.ShowPatientPayments = patient;
            run.Engine.Options.ANSI = ansi;
            return ClaimLineTexts(run, "CODE");
        };
        QCOMPARE(claimLines(false, false, false), QStringList{"99213"});
        QCOMPARE(claimLines(true, false, false), (QStringList{"99213", "INSPMT"}));
        QCOMPARE(claimLines(true, true, false), (QStringList{"99213", "INSPMT", "PATPMT"}));
        // In ANSI mode the payments stay out although both options are on.
        QCOMPARE(claimLines(true, true, true), QStringList{"99213"});

        // A reprint with both numbers empty covers every bill; a guarantor bound drops a
        // bill whose guarantor is a patient.
        QVERIFY(run.TableInvoice->FindKey({3102}));
        QVERIFY(run.BillPassesClaimSelection());
        // G1 lies above "A", so bill 3102 passes. Bill 3101 has client type P and is dropped even
        // though P1 is above "A" as well: with a bound set, the type decides first.
        run.Options.GuarantorFrom = QStringLiteral("A");
        QVERIFY(run.BillPassesClaimSelection());
        QVERIFY(run.TableInvoice->FindKey({3101}));
        QVERIFY(!run.BillPassesClaimSelection());
        run.Options.GuarantorFrom.clear();

        // A bill another workstation holds in edit is skipped.
        auto other = std::make_unique<TDatabase>(m_practice.Fixture().Engine().Params());
        TTable held(other.get());
        held.SetTableName(FileForm->Invoice->TableName());
        held.SetIndexName(QStringLiteral("INVOICE"));
        held.Open();
        QVERIFY(held.FindKey({3101}));
        // Edit takes the row's lock. The same check fails while the lock is held and passes after
        // Cancel, so the lock and nothing else makes the difference.
        held.Edit();
        QVERIFY(!run.BillPassesClaimSelection());
        held.Cancel();
        QVERIFY(run.BillPassesClaimSelection());
    }

    void lineFilters_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("field");
        // The position of the operator in its list: 0 is equal to, 1 not equal to, 5 whole word.
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("kept"); // the lines' DESC that pass
        // The value is in small letters and the line in capitals, yet the line "JOHN SMITH" counts
        // as equal and is dropped, so the comparison ignores case.
        QTest::newRow("not equal to") << "Billing Detail" << "DESC" << 1 << "john smith"
                                      << QStringList{"SMITH-JONES", "SMITHSON", "12/25"};
        // The hyphen ends a word, so SMITH-JONES matches. In SMITHSON the letters run on, so it
        // does not.
        QTest::newRow("whole word") << "Billing Detail" << "DESC" << 5 << "SMITH"
                                    << QStringList{"JOHN SMITH", "SMITH-JONES"};
        // Month and day are compared: 12/25 of 2019 and of 2023 both match, 12/24 of 2024 does
        // not. The line whose description is "12/25" passes for its date, since the filter looks
        // at DATE.
        QTest::newRow("date of any year") << "Billing Detail" << "DATE" << 0 << "12/25"
                                          << QStringList{"JOHN SMITH", "12/25"};
        // Only the line "JOHN SMITH" has the logical field set. The other three leave it unset,
        // which counts as not equal to Y.
        QTest::newRow("logical not equal to Y") << "Billing Detail" << "BILL_PAT2" << 1 << "Y"
                                                << QStringList{"SMITH-JONES", "SMITHSON", "12/25"};
        QTest::newRow("logical equal to Y") << "Billing Detail" << "BILL_PAT2" << 0 << "Y"
                                            << QStringList{"JOHN SMITH"};
        QTest::newRow("row without a file is ignored") << "" << "DESC" << 0 << "X"
                                                       << QStringList{"JOHN SMITH", "SMITH-JONES",
                                                                      "SMITHSON", "12/25"};
    }

    void lineFilters()
    {
        QFETCH(QString, file);
        QFETCH(QString, field);
        QFETCH(int, op);
        QFETCH(QString, value);
        QFETCH(QStringList, kept);
        // A logical field of the lines that is no claim rule of its own.
        const QString logical = FileForm->Tran->FindField(QStringLiteral("TAXABLE")).IsValid()
                                    ? QStringLiteral("TAXABLE")
                                    : QStringLiteral("NO_STAT");
        if (field == u"BILL_PAT2")
            field = logical;
        AddBill(3201, Due(1), 0,
                {{{"CODE", "99213"}, {"DESC", "JOHN SMITH"}, {"DATE", QDate(2019, 12, 25)},
                  {"EXTENDED", "1.00"}, {logical, true}},
                 {{"CODE", "99213"}, {"DESC", "SMITH-JONES"}, {"DATE", QDate(2024, 1, 2)},
                  {"EXTENDED", "1.00"}},
                 {{"CODE", "99213"}, {"DESC", "SMITHSON"}, {"DATE", QDate(2024, 12, 24)},
                  {"EXTENDED", "1.00"}},
                 {{"CODE", "99213"}, {"DESC", "12/25"}, {"DATE", QDate(2023, 12, 25)},
                  {"EXTENDED", "1.00"}}});
        TClaimRun run;
        // One filter row is filled; the others stay as a new run has them.
        run.Options.Filters[0] = {file, field, op, value};
        run.OpenTables();
        run.LoadClaimFilterRows();
        // The run is not started, so the test narrows the lines to the bill itself.
        run.TableTran->SetRange({3201}, {3201});
        QCOMPARE(ClaimLineTexts(run, "DESC"), kept);
    }

    // In estimate mode a "Billing Detail" row judges the estimate's own line, not whatever
    // row of the bills' lines the practice happens to stand on.
    void estimateLineFilter()
    {
        // The estimate has a line to keep and one to drop. The bill's only line is also a DROP.
        AddThroughOwnCursor(*FileForm->Estimate, Merged({Due(1), {{"INVOICE", 3251},
                                                                   {"PATIENT", "P1"}}}));
        int item = 0;
        for (const char *desc : {"KEEP", "DROP"})
            AddThroughOwnCursor(*FileForm->EstimateDetail,
                                {{"INVOICE", 3251}, {"ITEM", ++item}, {"CODE", "99213"},
                                 {"DESC", desc}, {"EXTENDED", "1.00"}});
        AddBill(3252, Due(1), 0, {{{"CODE", "99213"}, {"DESC", "DROP"}}});
        // Puts the shared line cursor on the bill's DROP line. If the filter judged that row, the
        // estimate's KEEP line would be refused and the result would be empty.
        FileForm->Tran->First();
        TClaimRun run;
        // Set before OpenTables, after which TableTran holds the estimate's lines and range 3251
        // finds them.
        run.Options.EstimateMode = true;
        run.Options.Filters[0] = {QStringLiteral("Billing Detail"), QStringLiteral("DESC"), 0,
                                  QStringLiteral("keep")};
        run.OpenTables();
        run.LoadClaimFilterRows();
        run.TableTran->SetRange({3251}, {3251});
        QCOMPARE(ClaimLineTexts(run, "DESC"), QStringList{"KEEP"});
    }

    void pendingRule_data()
    {
        QTest::addColumn<QVariantMap>("fields");
        QTest::addColumn<QString>("pending");
        // Level 2 is used in the first three rows and level 3 in the fourth, so a rule that looked
        // at level 1 alone would fail.
        QTest::newRow("to be billed") << Due(2) << "Y";
        QTest::newRow("billed") << Merged({Due(2), {{"INS2_DATE", QDate(2024, 1, 1)}}}) << "N";
        QTest::newRow("paid") << Merged({Due(2), {{"INS2_PAID", true}}}) << "N";
        // The level has a billing date, which would otherwise count as billed, but the resubmit
        // flag makes it pending again.
        QTest::newRow("resubmit") << QVariantMap{{"INS3_RESUB", true},
                                                 {"INS3_DATE", QDate(2024, 1, 1)}}
                                  << "Y";
        QTest::newRow("nothing") << QVariantMap{{"INS1_CODE", "INSA"}} << "N";
    }

    void pendingRule()
    {
        QFETCH(QVariantMap, fields);
        QFETCH(QString, pending);
        // The question mark is neither of the two results, so a Y or N afterwards must have been
        // written by the handler.
        AddBill(3301, Merged({fields, {{"PENDING", "?"}}}));
        TTable bills;
        CloneTableSettings(bills, *FileForm->Invoice);
        bills.Open();
        bills.SetIndexName(QStringLiteral("INVOICE"));
        // The handler runs on Post, so an Edit and Post with no field changed is enough to
        // recompute PENDING.
        bills.BeforePost = TPrintInsuranceForm::TableInvoiceBeforePost;
        QVERIFY(bills.FindKey({3301}));
        bills.Edit();
        bills.Post();
        QCOMPARE(Bill(3301).value("PENDING").toString(), pending);
    }

    // The window shows the next batch's number and uses none up: the run takes it under the
    // claim run lock and only billing uses it. While another workstation runs claims, a run
    // here is refused and takes no number; that station's batch takes the number shown, and
    // this window's run the next one.
    void batchNumbers()
    {
        // The counter holds the last number used, so the window shows 41 + 1 = 42.
        SetFirstRow(*FileForm->Firm, {{"BATCH", 41}, {"INS_FORM", "T_PAGES"}});
        AddForm(QStringLiteral("T_PAGES"), PagesTemplate());
        AddBill(4001, Due(1));
        TMainForm mainForm;
        // Declared after the main window and therefore run before it is destroyed, also when a
        // failed check leaves the test early.
        const auto cleanup = qScopeGuard(CloseClaimWindowAndReports);
        QPointer<TPrintInsuranceForm> window = OpenFromMenu(mainForm, QStringLiteral("recording"));
        QVERIFY(window);
        QCOMPARE(window->LabelBatch->text(), QStringLiteral("42"));
        // Showing the number has not moved the stored counter.
        QCOMPARE(StoredBatch(), 41);

        TDatabase other(m_practice.Fixture().Engine().Params(QStringLiteral("FRONT DESK")));
        TClaimRunLock running(other);
        QVERIFY(running.Take());
        TMessageRecorder messages;
        QTest::mouseClick(window->BitBtnPrint, Qt::LeftButton);
        QCOMPARE(messages.Count(), 1);
        QVERIFY2(messages.Last().text.startsWith(QStringLiteral("Claims are being processed on")),
                 qPrintable(messages.Last().text));
        // The refused run leaves the window open with its button enabled, ready for the second
        // click below.
        QVERIFY(window && window->BitBtnPrint->isEnabled());
        QCOMPARE(StoredBatch(), 41);
        QCOMPARE(CountRows(*FileForm->Batch), 0);
        // The other station bills its batch under 42 and raises the practice's counter.
        TTable batches(&other);
        batches.SetTableName(FileForm->Batch->TableName());
        batches.Open();
        // A finished run elsewhere leaves two traces, a batch row and the raised counter. Both are
        // written here through the other connection while it still holds the run lock.
        batches.Append();
        batches.FieldByName(QStringLiteral("BATCH_NUM")).SetValue(42);
        batches.FieldByName(QStringLiteral("INS_TYPE")).SetValue(1);
        batches.FieldByName(QStringLiteral("STATUS")).SetAsString(QStringLiteral("S"));
        batches.Post();
        TTable firm(&other);
        firm.SetTableName(FileForm->Firm->TableName());
        firm.Open();
        firm.First();
        firm.Edit();
        firm.FieldByName(QStringLiteral("BATCH")).SetValue(42);
        firm.Post();
        running.Release();

        QTest::mouseClick(window->BitBtnPrint, Qt::LeftButton);
        // Still the one message from the refused run: this run went through without a word.
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(Bill(4001).value("INS1_STAT").toString(), QStringLiteral("S"));
        // The window was opened showing 42, but that number is used by now, so the run bills under
        // 43.
        QCOMPARE(Bill(4001).value("BATCH_NUM").toString(), QStringLiteral("43"));
        QCOMPARE(StoredBatch(), 43);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A finished run closes its window; once the deferred deletion is carried out the pointer
        // is null. The next command therefore opens a fresh one, showing 43 + 1.
        QVERIFY(!window);
        window = OpenFromMenu(mainForm, QStringLiteral("recording"));
        QCOMPARE(window->LabelBatch->text(), QStringLiteral("44"));
    }

    // Another workstation holds the practice row throughout: the window opens without a word
    // and its run bills under the number shown; the batch rows keep the number used, so the
    // next window shows the one after it although the practice's counter could not follow.
    void batchNumberWhilePracticeRowHeld()
    {
        SetFirstRow(*FileForm->Firm, {{"BATCH", 50}, {"INS_FORM", "T_PAGES"}});
        AddForm(QStringLiteral("T_PAGES"), PagesTemplate());
        AddBill(4101, Due(1));
        auto other = std::make_unique<TDatabase>(m_practice.Fixture().Engine().Params());
        TTable firm(other.get());
        firm.SetTableName(FileForm->Firm->TableName());
        firm.Open();
        firm.First();
        // The edit stays open until the end of the test, so the counter cannot be written during
        // the run.
        firm.Edit();
        // Attempts to get the held row wait between retries. An empty wait keeps the test quick,
        // and the guard puts the normal one back because the setting is shared by the whole
        // program.
        SetLockRetryWait([](int) {});
        const auto restore = qScopeGuard([] { SetLockRetryWait({}); });
        TMainForm mainForm;
        TMessageRecorder messages;
        QPointer<TPrintInsuranceForm> window = OpenFromMenu(mainForm, QStringLiteral("recording"));
        QVERIFY(window);
        QCOMPARE(window->LabelBatch->text(), QStringLiteral("51"));
        QTest::mouseClick(window->BitBtnPrint, Qt::LeftButton);
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(Bill(4101).value("INS1_STAT").toString(), QStringLiteral("S"));
        QCOMPARE(Bill(4101).value("BATCH_NUM").toString(), QStringLiteral("51"));
        // The counter stayed at 50 while the batch row took 51. The next window shows 52, which
        // the counter alone would not give.
        QCOMPARE(StoredBatch(), 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window);
        window = OpenFromMenu(mainForm, QStringLiteral("recording"));
        QCOMPARE(window->LabelBatch->text(), QStringLiteral("52"));
        firm.Cancel();
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A paper run that prints nothing says why and asks nothing: no claim selected (said
    // before any printer dialog or preview), no printer, a printer that refuses the job. The
    // claims stay pending, no batch number is used, and the window stays for another try.
    void paperRunPrintingNothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("printer");
        QTest::addColumn<bool>("pending");
        // Counts the dialogs shown. The value 0 proves that the missing claims were noticed before
        // the printer was asked for.
        QTest::addColumn<int>("printerDialogs");
        QTest::addColumn<QString>("said");
        const QString none = QStringLiteral("No claims were selected; nothing was printed.");
        QTest::newRow("nothing pending, printed") << "BitBtnPrint"
                                                  << "platform" << false << 0 << none;
        QTest::newRow("nothing pending, previewed") << "BitBtnPreview"
                                                    << "recording" << false << 0 << none;
        // This row expects the platform to offer no printer; on one that does, the message would
        // differ.
        QTest::newRow("no printer")
            << "BitBtnPrint"
            << "platform" << true << 1 << NotPrinted(QStringLiteral("No printer is installed."));
        QTest::newRow("printer refuses the job")
            << "BitBtnPrint"
            << "refusing" << true << 1
            << NotPrinted(QStringLiteral("The printer FRONT is off line."));
    }

    void paperRunPrintingNothing()
    {
        QFETCH(QString, button);
        QFETCH(QString, printer);
        QFETCH(bool, pending);
        QFETCH(int, printerDialogs);
        QFETCH(QString, said);
        SetFirstRow(*FileForm->Firm, {{"BATCH", 60}, {"INS_FORM", "T_PAGES"}});
        AddForm(QStringLiteral("T_PAGES"), PagesTemplate());
        // Sent before: not pending, so never claimed again.
        AddBill(4201,
                Merged({Due(1),
                        {{"INS1_DATE", QDate(2024, 2, 2)}, {"INS1_STAT", "S"}, {"PENDING", "N"}}}));
        // Without this bill the practice has just the one already sent, so the run finds nothing
        // to claim.
        if (pending)
            AddBill(4202, Due(1));
        TMainForm mainForm;
        const auto cleanup = qScopeGuard(CloseClaimWindowAndReports);
        QPointer<TPrintInsuranceForm> window = OpenFromMenu(mainForm, printer);
        QVERIFY(window);
        TDialogRecorder dialogs;
        // The printer dialog is accepted each time, so a run that prints nothing has failed for
        // the printer and not because the user backed out.
        dialogs.AnswerEvery([](QDialog &) { return int(QDialog::Accepted); });
        TMessageRecorder messages;
        QTest::mouseClick(window->findChild<QPushButton *>(button), Qt::LeftButton);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, said);
        QCOMPARE(dialogs.Count(), printerDialogs);
        QVERIFY(!PreviewOnScreen());
        QVERIFY(window && window->isVisible());
        QVERIFY(window->BitBtnPrint->isEnabled() && window->BitBtnPreview->isEnabled());
        // The counter was 60, so 61 is still on offer after the failed run, and no batch row was
        // written.
        QCOMPARE(window->LabelBatch->text(), QStringLiteral("61"));
        QCOMPARE(StoredBatch(), 60);
        QCOMPARE(CountRows(*FileForm->Batch), 0);
        QCOMPARE(Bill(4201).value("INS1_STAT").toString(), QStringLiteral("S"));
        // The pending bill must look as AddBill left it: no status, no date, still pending and
        // without a print mark.
        if (pending) {
            const QVariantMap bill = Bill(4202);
            QVERIFY(bill.value("INS1_STAT").toString().isEmpty());
            QVERIFY(bill.value("INS1_DATE").toString().isEmpty());
            QCOMPARE(bill.value("PENDING").toString(), QStringLiteral("Y"));
            QCOMPARE(bill.value("PRINT_FLAG").toString(), QStringLiteral("N"));
        }
    }

    // Print in the claim preview with no printer, or one that refuses the job: it says so,
    // asks nothing, and the preview stays for another try. Closed then, the run ends
    // unprinted and the window stays; a print that works asks and bills under the number.
    void previewPrintThatFails_data()
    {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<QString>("said");
        QTest::newRow("no printer")
            << "platform" << NotPrinted(QStringLiteral("No printer is installed."));
        QTest::newRow("printer refuses the job")
            << "refusing" << NotPrinted(QStringLiteral("The printer FRONT is off line."));
    }

    void previewPrintThatFails()
    {
        QFETCH(QString, printer);
        QFETCH(QString, said);
        SetFirstRow(*FileForm->Firm, {{"BATCH", 70}, {"INS_FORM", "T_PAGES"}});
        AddForm(QStringLiteral("T_PAGES"), PagesTemplate());
        AddBill(4301, Due(1));
        TMainForm mainForm;
        const auto cleanup = qScopeGuard(CloseClaimWindowAndReports);
        QPointer<TPrintInsuranceForm> window = OpenFromMenu(mainForm, printer);
        QVERIFY(window);
        TDialogRecorder dialogs;
        dialogs.AnswerEvery([](QDialog &) { return int(QDialog::Accepted); });
        TMessageRecorder messages;
        // Clicks Print in the visible preview and lets the events run. It returns null when no
        // preview is up, so the caller can check that before going on.
        const auto printFromPreview = [&] {
            QPointer<TInsurance> preview = PreviewOnScreen();
            if (!preview)
                return preview;
            QTest::mouseClick(preview->findChild<QPushButton *>(QStringLiteral("BitBtnPrint")),
                              Qt::LeftButton);
            QCoreApplication::processEvents();
            return preview;
        };

        QTest::mouseClick(window->BitBtnPreview, Qt::LeftButton);
        QPointer<TInsurance> preview = printFromPreview();
        QVERIFY(preview);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text, said);
        QCOMPARE(messages.Last().type, mtError);
        QVERIFY(preview->isVisible());
        // A second try fails in the same way with one more message, so the first failure left the
        // preview usable.
        printFromPreview();
        QCOMPARE(messages.Count(), 2);
        preview->close();
        // The run ends through the event loop after the preview has closed, so the check is
        // repeated until the window's buttons are back.
        QTRY_VERIFY(window && window->BitBtnPreview->isEnabled());
        // No third message: a preview closed without a successful print ends the run without the
        // question about updating the billings.
        QCOMPARE(messages.Count(), 2);
        QCOMPARE(Bill(4301).value("PRINT_FLAG").toString(), QStringLiteral("N"));
        QVERIFY(Bill(4301).value("INS1_STAT").toString().isEmpty());
        QCOMPARE(Bill(4301).value("PENDING").toString(), QStringLiteral("Y"));
        QCOMPARE(StoredBatch(), 70);
        QCOMPARE(CountRows(*FileForm->Batch), 0);

        // Once a print works, the question comes and the claims are billed.
        QTest::mouseClick(window->BitBtnPreview, Qt::LeftButton);
        preview = printFromPreview();
        QVERIFY(preview);
        QCOMPARE(messages.Count(), 3);
        // The open preview gets a device that takes the job, so the same preview fails once and
        // then prints.
        preview->Controller = std::make_unique<TRecordingDevice>();
        messages.Answer(mrYes);
        printFromPreview();
        // Three failures and then the question make four messages.
        QTRY_COMPARE(messages.Count(), 4);
        QCOMPARE(messages.Last().text,
                 QStringLiteral("Update Insurance billings as having been printed?"));
        QCOMPARE(Bill(4301).value("INS1_STAT").toString(), QStringLiteral("S"));
        // The earlier run that ended unprinted used no number, so this one gets 70 + 1 = 71.
        QCOMPARE(Bill(4301).value("BATCH_NUM").toString(), QStringLiteral("71"));
        QCOMPARE(StoredBatch(), 71);
    }

    // The claim state a printed run leaves, with the billing log.
    void printedRunBills()
    {
        AddForm(QStringLiteral("T_PAGES"), PagesTemplate());
        AddBill(5001, Due(1));
        // Due by resubmission and not for the first time, and with an insurer code that is not on
        // file.
        AddBill(5002, Merged({Due(1), {{"INS1_CODE", "NOFILE"}, {"INS1_RESUB", true},
                                       {"INS1_DATE", QDate(2024, 1, 1)}}}));
        TClaimRun run;
        Prepare(run, QStringLiteral("T_PAGES"), false);
        // The log is off unless asked for; it fills the BillHistory rows read at the end.
        run.Options.BillingLog = true;
        TMessageRecorder messages;
        QCOMPARE(ShowClaimRun(run), TClaimRunEnd::Closed);
        QCOMPARE(messages.Count(), 0);
        // Both claims end in the same state: status S, the clock's date, the resubmit flag
        // cleared, the batch number set, the run's print mark gone and the bill no longer pending.
        for (qint64 number : {5001, 5002}) {
            const QVariantMap bill = Bill(number);
            QCOMPARE(bill.value("INS1_STAT").toString(), QStringLiteral("S"));
            QCOMPARE(bill.value("INS1_DATE").toString(), QStringLiteral("03/05/2024"));
            QCOMPARE(bill.value("INS1_RESUB").toString(), QStringLiteral("False"));
            QCOMPARE(bill.value("BATCH_NUM").toString(), QStringLiteral("42"));
            QCOMPARE(bill.value("PRINT_FLAG").toString(), QStringLiteral("N"));
            QCOMPARE(bill.value("PENDING").toString(), QStringLiteral("N"));
        }
        TTable batches;
        CloneTableSettings(batches, *FileForm->Batch);
        batches.Open();
        // One batch row for the run, although it billed two claims.
        QCOMPARE(batches.RecordCount(), 1);
        batches.First();
        QCOMPARE(batches.FieldByName(QStringLiteral("BATCH_NUM")).AsInteger(), 42);
        QCOMPARE(batches.FieldByName(QStringLiteral("INS_TYPE")).AsInteger(), 1);
        QCOMPARE(batches.FieldByName(QStringLiteral("STATUS")).AsString(), QStringLiteral("S"));
        QCOMPARE(batches.FieldByName(QStringLiteral("EMC_RECV")).AsString(), QStringLiteral("T_PAGES"));
        TTable history;
        CloneTableSettings(history, *FileForm->BillHistory);
        history.Open();
        // Sorted by bill number, so First is 5001 and Next is 5002.
        history.SetIndexName(QStringLiteral("INVOICE"));
        QCOMPARE(history.RecordCount(), 2);
        history.First();
        const auto text = [&history](const char *name) {
            return history.FieldByName(QLatin1String(name)).AsString();
        };
        QCOMPARE((QStringList{text("INVOICE"), text("METHOD"), text("BILL_TYPE"), text("RPT_CODE"),
                              text("DESC"), text("BILL_CODE"), text("BATCH")}),
                 (QStringList{"5001", "P", "1", "T_PAGES", "Insurer INSA", "INSA", "42"}));
        history.Next();
        // With no insurer found for NOFILE, the log row is still written, with description and
        // code blank.
        QCOMPARE((QStringList{text("INVOICE"), text("DESC"), text("BILL_CODE")}),
                 (QStringList{"5002", "", ""}));
    }

    // "Secondary Only" bills level 2 alone; a refused update leaves the claim state and takes
    // the marks back.
    void levelsAndRefusal()
    {
        AddForm(QStringLiteral("T_PAGES"), PagesTemplate());
        AddBill(5101, Merged({Due(1), Due(2)}));
        {
            TClaimRun run;
            Prepare(run, QStringLiteral("T_PAGES"), false);
            // Both levels are due, and the run is limited to the second. The bill stays pending
            // afterwards, because level 1 has yet to be billed.
            run.Options.InsuranceLevel = 2;
            ShowClaimRun(run);
            const QVariantMap bill = Bill(5101);
            QCOMPARE(bill.value("INS2_STAT").toString(), QStringLiteral("S"));
            QVERIFY(bill.value("INS1_DATE").toString().isEmpty());
            QVERIFY(bill.value("INS1_STAT").toString().isEmpty());
            QCOMPARE(bill.value("PENDING").toString(), QStringLiteral("Y"));
        }
        {
            TClaimRun run;
            Prepare(run, QStringLiteral("T_PAGES"), true);
            TMessageRecorder messages;
            messages.Answer(mrNo);
            // The question comes only after the preview has closed, so something must click Close
            // while the test waits. The clicker does that from the event loop.
            TPreviewClicker closer(messages, "BitBtnClose");
            bool ended = false;
            // For a preview the call returns at once with Waiting, and the callback reports the
            // end. QTRY_VERIFY runs the event loop in which click, question and end take place.
            QCOMPARE(ShowClaimRun(run, [&ended](TClaimRunEnd) { ended = true; }),
                     TClaimRunEnd::Waiting);
            QTRY_VERIFY(ended);
            QVERIFY(closer.Clicked);
            QCOMPARE(messages.Last().text,
                     QStringLiteral("Update Insurance billings as having been printed?"));
            const QVariantMap bill = Bill(5101);
            QVERIFY(bill.value("INS1_DATE").toString().isEmpty());
            QVERIFY(bill.value("INS1_STAT").toString().isEmpty());
            QCOMPARE(bill.value("PRINT_FLAG").toString(), QStringLiteral("N"));
            // The run's marks on a bill are PRINT_FLAG and these three flags. After a refusal they
            // are all cleared.
            for (const char *flag : {"FLAG1", "FLAG2", "FLAG3"})
                QCOMPARE(bill.value(flag).toString(), QStringLiteral("False"));
            ClosePreview(run);
        }
    }

    // A previewed run in the window returns from the button at once, its buttons disabled
    // so no second run starts; it asks whether to bill the claims once the user has closed
    // or printed the preview, never before, and bills on the answer. Closed meanwhile, the
    // claim window misses nothing: the question still comes with the preview.
    void previewQuestionAfterPreview_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("windowClosedFirst");
        QTest::newRow("preview closed") << "BitBtnClose" << false;
        QTest::newRow("preview printed") << "BitBtnPrint" << false;
        QTest::newRow("claim window closed, then the preview") << "BitBtnClose" << true;
    }

    void previewQuestionAfterPreview()
    {
        QFETCH(QString, button);
        QFETCH(bool, windowClosedFirst);
        const auto closeReports = [] {
            for (QWidget *widget : QApplication::topLevelWidgets())
                if (qobject_cast<TReportForm *>(widget))
                    widget->close();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        // Reports left over from an earlier test would be found by the search for the visible
        // preview below, so they are closed first and again at the end.
        closeReports();
        const auto cleanup = qScopeGuard(closeReports);
        AddForm(QStringLiteral("T_PAGES"), PagesTemplate());
        AddBill(5201, Due(1));
        QPointer<TPrintInsuranceForm> window = OpenPrintInsuranceForm(false);
        QVERIFY(window);
        window->MaskEditForm->setText(QStringLiteral("T_PAGES"));
        // The form code is the one the run got from the window. Prepare then fixes the clock, the
        // batch number and the recording device.
        window->PrepareRun = [this](TClaimRun &run) { Prepare(run, run.Options.FormCode, true); };
        TMessageRecorder messages;
        messages.Answer(mrYes);
        QTest::mouseClick(window->BitBtnPreview, Qt::LeftButton);
        // Back from the click with the preview up: nothing asked or billed yet.
        QPointer<TInsurance> preview;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *report = qobject_cast<TInsurance *>(widget); report && report->isVisible())
                preview = report;
        QVERIFY(preview);
        QCOMPARE(messages.Count(), 0);
        QVERIFY(Bill(5201).value("INS1_STAT").toString().isEmpty());
        for (QPushButton *run : {window->BitBtnPrint, window->BitBtnPreview, window->ButtonValidate})
            QVERIFY(!run->isEnabled());
        // The window is deleted while its run waits, so the run and its question must not depend
        // on the window being alive.
        if (windowClosedFirst) {
            window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!window);
        }
        auto *done = preview->findChild<QPushButton *>(button);
        QVERIFY(done);
        QTest::mouseClick(done, Qt::LeftButton);
        // Exactly one question, whichever button ended the preview. In the printed case it follows
        // the print, because the recording device accepts the job.
        QTRY_COMPARE(messages.Count(), 1);
        QCOMPARE(messages.Last().text,
                 QStringLiteral("Update Insurance billings as having been printed?"));
        QCOMPARE(Bill(5201).value("INS1_STAT").toString(), QStringLiteral("S"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The run ended: the window closes as after any finished run, and a next run goes.
        QVERIFY(!window);
        // A new bill, since 5201 is no longer pending.
        AddBill(5202, Due(1));
        TClaimRun next;
        Prepare(next, QStringLiteral("T_PAGES"), false);
        QCOMPARE(ShowClaimRun(next), TClaimRunEnd::Closed);
        QCOMPARE(Bill(5202).value("INS1_STAT").toString(), QStringLiteral("S"));
    }

    // Cancel bills what was printed; an error takes the run's marks back; another
    // workstation's marks are left alone.
    void cancelErrorAndOtherRuns()
    {
        AddForm(QStringLiteral("T_PAGES"), PagesTemplate());
        for (qint64 number : {6001, 6002, 6003})
            AddBill(number, Due(1));
        {
            TClaimRun run;
            Prepare(run, QStringLiteral("T_PAGES"), false);
            // AfterBill is called after a bill has been handled. Cancelling there lets 6001 finish
            // and stops the run before 6002, so the first is billed and the other two stay
            // pending.
            run.AfterBill = [&run] {
                QCoreApplication::processEvents();
                if (run.Progress())
                    run.Progress()->CancelButton()->click();
            };
            ShowClaimRun(run);
            QCOMPARE(Bill(6001).value("INS1_STAT").toString(), QStringLiteral("S"));
            for (qint64 number : {6002, 6003}) {
                QVERIFY(Bill(number).value("INS1_STAT").toString().isEmpty());
                QCOMPARE(Bill(number).value("PENDING").toString(), QStringLiteral("Y"));
            }
        }
        // The unknown field is read for bill 6003 only, so the run prints 6002 first and then
        // fails. That leaves marks on a bill that went well, and these must be taken back too.
        AddForm(QStringLiteral("T_FAIL"),
                PagesTemplate(6, 2, "[IF BILL:INVOICE=6003]\n[BILL:NOSUCHFIELD,0,0,1,,0];\n[END\n"));
        {
            TClaimRun run;
            Prepare(run, QStringLiteral("T_FAIL"), false);
            TMessageRecorder messages;
            QCOMPARE(ShowClaimRun(run), TClaimRunEnd::Closed);
            QCOMPARE(messages.Count(), 1);
            QVERIFY(messages.Last().text.contains(QStringLiteral("of T_FAIL")));
            for (qint64 number : {6002, 6003}) {
                QCOMPARE(Bill(number).value("PRINT_FLAG").toString(), QStringLiteral("N"));
                QVERIFY(Bill(number).value("INS1_DATE").toString().isEmpty());
            }
        }
        {
            // The next run, over bill 6003 only, does not bill 6002 (printed by the failed
            // run), nor a bill another workstation's run has marked.
            AddBill(6004, Merged({Due(1), {{"PRINT_FLAG", "Y"}, {"FLAG1", true},
                                           {"PENDING", "N"}}}));
            TClaimRun run;
            Prepare(run, QStringLiteral("T_PAGES"), false);
            run.Options.Reprint = 2;
            run.Options.InvoiceFrom = run.Options.InvoiceTo = 6003;
            ShowClaimRun(run);
            QCOMPARE(Bill(6003).value("INS1_STAT").toString(), QStringLiteral("S"));
            QVERIFY(Bill(6002).value("INS1_DATE").toString().isEmpty());
            const QVariantMap marked = Bill(6004);
            QCOMPARE(marked.value("PRINT_FLAG").toString(), QStringLiteral("Y"));
            QCOMPARE(marked.value("FLAG1").toString(), QStringLiteral("True"));
            QVERIFY(marked.value("INS1_DATE").toString().isEmpty());
        }
        {
            // A refused preview takes back its own marks only.
            TClaimRun run;
            // A run over the pending claims, which now means 6002. It is answered No, and taking
            // its marks back must leave the flags of 6004 as they are.
            Prepare(run, QStringLiteral("T_PAGES"), true);
            RunKeepingPreview(run);
            ClosePreview(run);
            QCOMPARE(Bill(6004).value("PRINT_FLAG").toString(), QStringLiteral("Y"));
            QCOMPARE(Bill(6004).value("FLAG1").toString(), QStringLiteral("True"));
        }
    }

    // A bill held elsewhere when the run bills its claims is refused with the engine's
    // message; the run's other bills are billed all the same.
    void billingPastAHeldBill()
    {
        AddForm(QStringLiteral("T_PAGES"), PagesTemplate());
        AddBill(6101, Due(1));
        AddBill(6102, Due(1));
        auto other = std::make_unique<TDatabase>(m_practice.Fixture().Engine().Params());
        TTable held(other.get());
        held.SetTableName(FileForm->Invoice->TableName());
        held.SetIndexName(QStringLiteral("INVOICE"));
        held.Open();
        TClaimRun run;
        Prepare(run, QStringLiteral("T_PAGES"), false);
        // The first call comes after a bill has been printed and takes 6101 in edit. The state is
        // asked first, so later calls do not move the cursor off the row it holds. The claim is
        // thus printed before the lock gets in the way of billing it.
        run.AfterBill = [&held] {
            if (held.State() != TDataSetState::Edit && held.FindKey({6101}))
                held.Edit();
        };
        TMessageRecorder messages;
        ShowClaimRun(run);
        // Released before the checks, which then read the bill with no lock on it.
        held.Cancel();
        QCOMPARE(messages.Count(), 1);
        const QString said = messages.Last().text;
        // Beginning and end are compared, since the name between them is that of the workstation
        // holding the bill.
        QVERIFY2(said.startsWith(QStringLiteral("Bill 6101 of Ann Smith is in use on "))
                     && said.endsWith(QStringLiteral(
                         ". Its claim was not billed; the next run claims it again.")),
                 qPrintable(said));
        QVERIFY(Bill(6101).value("INS1_STAT").toString().isEmpty());
        QCOMPARE(Bill(6102).value("INS1_STAT").toString(), QStringLiteral("S"));
        QCOMPARE(Bill(6102).value("PRINT_FLAG").toString(), QStringLiteral("N"));
    }

    // A run stopped for its preview holds the claim run lock, so no other workstation's run
    // starts meanwhile. Continued, it asks and bills; dropped unanswered (its window gone
    // with the program), it bills nothing, takes its marks back and gives up the lock.
    void runWaitingForItsPreview_data()
    {
        QTest::addColumn<bool>("continued");
        QTest::newRow("continued") << true;
        QTest::newRow("dropped unanswered") << false;
    }

    void runWaitingForItsPreview()
    {
        QFETCH(bool, continued);
        struct TWaitingPrompts : TFakeClaimPrompts
        {
            // Returning true tells the run that the preview's end will be reported later, so
            // ProcessClaims stops there and returns Waiting.
            bool WaitForPreview(TReportForm *) override { return true; }
        };
        AddForm(QStringLiteral("T_PAGES"), PagesTemplate());
        AddBill(6301, Due(1));
        TDatabase other(m_practice.Fixture().Engine().Params(QStringLiteral("FRONT DESK")));
        auto run = std::make_unique<TClaimRun>();
        Prepare(*run, QStringLiteral("T_PAGES"), true);
        TWaitingPrompts prompts;
        QCOMPARE(run->ProcessClaims(prompts).End, TClaimRunEnd::Waiting);
        QVERIFY(run->Waiting());
        // The question waits for the preview, while the print mark is already on the bill.
        QVERIFY(prompts.Asked.isEmpty());
        QCOMPARE(Bill(6301).value("PRINT_FLAG").toString(), QStringLiteral("Y"));
        {
            TClaimRunLock elsewhere(other);
            // The lock is refused to the other station although no code of the run is being
            // executed: the waiting run object keeps it.
            QVERIFY(!elsewhere.Take());
        }
        if (continued) {
            // Goes on where ProcessClaims stopped: one question, answered through the same
            // prompts, and then the billing.
            QCOMPARE(run->ContinueRun(prompts).End, TClaimRunEnd::Closed);
            QCOMPARE(prompts.Asked, QStringList{QStringLiteral("mark")});
            QCOMPARE(Bill(6301).value("INS1_STAT").toString(), QStringLiteral("S"));
            ClosePreview(*run);
        } else {
            ClosePreview(*run);
            // Destroying the run without continuing it is what has to clear the marks and release
            // the lock.
            run.reset();
            QVERIFY(Bill(6301).value("INS1_STAT").toString().isEmpty());
        }
        QCOMPARE(Bill(6301).value("PRINT_FLAG").toString(), QStringLiteral("N"));
        // Checked for both endings. The lock taken here is given back, so that later tests can run
        // claims.
        TClaimRunLock elsewhere(other);
        QVERIFY(elsewhere.Take());
        elsewhere.Release();
    }

    // While another workstation runs claims a run is refused in plain words and marks,
    // prints and bills nothing; once that run is over it goes.
    void runRefusedWhileAnotherRuns()
    {
        AddForm(QStringLiteral("T_PAGES"), PagesTemplate());
        AddBill(6201, Due(1));
        TDatabase other(m_practice.Fixture().Engine().Params(QStringLiteral("FRONT DESK")));
        // The lock is held through the other connection for the whole first run and released
        // before the second.
        TClaimRunLock running(other);
        QVERIFY(running.Take());
        {
            TClaimRun run;
            Prepare(run, QStringLiteral("T_PAGES"), false);
            TMessageRecorder messages;
            // Stayed means that nothing was done and a claim window would remain open, in contrast
            // to Closed after a finished run.
            QCOMPARE(ShowClaimRun(run), TClaimRunEnd::Stayed);
            QCOMPARE(messages.Count(), 1);
            QCOMPARE(messages.Last().text,
                     QStringLiteral("Claims are being processed on FRONT DESK. Process the "
                                    "claims again when that run has finished."));
            QCOMPARE(run.ClaimsProcessed, 0);
            QCOMPARE(Bill(6201).value("PRINT_FLAG").toString(), QStringLiteral("N"));
            QVERIFY(Bill(6201).value("INS1_STAT").toString().isEmpty());
        }
        running.Release();
        TClaimRun run;
        Prepare(run, QStringLiteral("T_PAGES"), false);
        TMessageRecorder messages;
        QCOMPARE(ShowClaimRun(run), TClaimRunEnd::Closed);
        QCOMPARE(messages.Count(), 0);
        QCOMPARE(Bill(6201).value("INS1_STAT").toString(), QStringLiteral("S"));
    }

    // The run alone, with no window and no message seam: it answers with its report and asks
    // whether to mark a previewed run through its prompts.
    void runReportsWithoutWindow_data()
    {
        QTest::addColumn<bool>("mark");
        QTest::newRow("marked as billed") << true;
        QTest::newRow("marks taken back") << false;
    }

    void runReportsWithoutWindow()
    {
        QFETCH(bool, mark);
        AddForm(QStringLiteral("T_PAGES"), PagesTemplate());
        // Bill 6301 has one level due and 6302 two, which makes the three claims expected in the
        // report.
        AddBill(6301, Due(1));
        AddBill(6302, Merged({Due(1), Due(2)}));
        TClaimRun run;
        Prepare(run, QStringLiteral("T_PAGES"), true);
        TFakeClaimPrompts prompts;
        prompts.MarkPrinted = mark;
        const TClaimRunReport report = run.ProcessClaims(prompts);
        // The question is put exactly once for the run, not for each claim.
        QCOMPARE(prompts.Asked, QStringList{QStringLiteral("mark")});
        QCOMPARE(report.End, TClaimRunEnd::Closed);
        QCOMPARE(report.ClaimsWritten, 3);
        QVERIFY(report.Written);
        QCOMPARE(report.Billed, mark);
        QVERIFY(report.Notes.isEmpty());
        QVERIFY(report.Errors.isEmpty());
        // No summary for a paper run; electronicFile shows the claim count that a file run
        // announces.
        QVERIFY(report.Summary.isEmpty());
        // Both levels of the bill follow the answer together: billed with Yes, empty with No.
        for (const char *level : {"INS1_STAT", "INS2_STAT"})
            QCOMPARE(Bill(6302).value(QLatin1String(level)).toString(),
                     mark ? QStringLiteral("S") : QString());
        QCOMPARE(Bill(6301).value("PENDING").toString(), mark ? QStringLiteral("N") : QStringLiteral("Y"));
        QCOMPARE(Bill(6301).value("PRINT_FLAG").toString(), QStringLiteral("N"));
        // A batch row is written when the claims are billed; taking the marks back leaves none,
        // and the number is not used.
        QCOMPARE(CountRows(*FileForm->Batch) > 0, mark);
        ClosePreview(run);
    }

    // Refused for another workstation's run, the report holds the refusal alone and the
    // run has printed, marked and asked nothing.
    void refusedRunReportsWithoutWindow()
    {
        AddForm(QStringLiteral("T_PAGES"), PagesTemplate());
        AddBill(6401, Due(1));
        TDatabase other(m_practice.Fixture().Engine().Params(QStringLiteral("FRONT DESK")));
        TClaimRunLock running(other);
        QVERIFY(running.Take());
        TClaimRun run;
        Prepare(run, QStringLiteral("T_PAGES"), false);
        TFakeClaimPrompts prompts;
        const TClaimRunReport report = run.ProcessClaims(prompts);
        const QString refusal = QStringLiteral("Claims are being processed on FRONT DESK. "
                                               "Process the claims again when that run has "
                                               "finished.");
        QCOMPARE(report.End, TClaimRunEnd::Stayed);
        QCOMPARE(report.Errors, QStringList{refusal});
        // The refusal appears twice in the report, as an error text and as the only note, so that
        // a caller can read either list.
        QCOMPARE(report.Notes.size(), 1);
        QCOMPARE(report.Notes.first().Kind, TClaimRunNote::Error);
        QCOMPARE(report.Notes.first().Text, refusal);
        QVERIFY(prompts.Asked.isEmpty());
        QCOMPARE(report.ClaimsWritten, 0);
        QVERIFY(!report.Written && !report.Billed);
        // No report was created, so there is no preview to close here.
        QVERIFY(!run.LastReport);
        QCOMPARE(Bill(6401).value("PRINT_FLAG").toString(), QStringLiteral("N"));
        QVERIFY(Bill(6401).value("INS1_STAT").toString().isEmpty());
    }

    void runMessages()
    {
        // A stored form with nothing but a FORMDETAIL section and another type than the claim
        // templates. The run refuses it before marking any bill.
        AddForm(QStringLiteral("T_FORM"), QStringLiteral("[FORMDETAIL]\nX;\n[END"),
                QStringLiteral("False"));
        AddBill(7001, Due(1));
        {
            TClaimRun run;
            Prepare(run, QStringLiteral("T_FORM"), false);
            TMessageRecorder messages;
            QCOMPARE(ShowClaimRun(run), TClaimRunEnd::Stayed);
            QCOMPARE(messages.Last().text, QStringLiteral("Invalid insurance form."));
            QCOMPARE(Bill(7001).value("PRINT_FLAG").toString(), QStringLiteral("N"));
        }
        {
            SetFirstRow(*FileForm->Firm, {{"INS_FORM", "T_FORM"}});
            // Opened for electronic claims, the window has the type preset, a different caption on
            // its print button, and no preview or plain paper.
            TPrintInsuranceForm *window = OpenPrintInsuranceForm(true);
            QVERIFY(window->ElectronicMode);
            QCOMPARE(window->ComboBoxType->currentIndex(), 1);
            QCOMPARE(window->BitBtnPrint->text(), QStringLiteral("&Process Claims"));
            QVERIFY(!window->BitBtnPreview->isEnabled());
            QVERIFY(!window->CheckBoxPlain->isEnabled());
            window->RadioButtonDirectModule->setChecked(true);
            TMessageRecorder messages;
            // With the direct module chosen but none selected, the click ends in a message and no
            // run starts.
            window->BitBtnPrint->click();
            QCOMPARE(messages.Last().text, QStringLiteral("Select a direct module"));
            window->RadioButtonInsForm->setChecked(true);
            window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        {
            // Transaction entry's "Print &Insurance": a fresh window reprinting the bill on
            // paper, whatever the last window was left with.
            SetFirstRow(*FileForm->Firm, {{"INS_FORM", "T_PAGES"}, {"INS_PLAIN", true}});
            // The request gives the same number as both ends of the range, and the window must
            // show it in both fields.
            TBillPrintRequest request;
            request.InvoiceFrom = request.InvoiceTo = 7001;
            request.EstimateMode = true;
            TPrintInsuranceForm *window = OpenClaimsForBill(request);
            QVERIFY(window);
            // The window before this one was electronic, so a mode carried over would show here.
            QVERIFY(!window->ElectronicMode);
            QVERIFY(window->EstimateMode);
            QCOMPARE(window->ComboBoxReprint->currentText(), QStringLiteral("Reprint All Claims"));
            QCOMPARE(window->MaskEditInvoice1->text(), QStringLiteral("7001"));
            QCOMPARE(window->MaskEditInvoice2->text(), QStringLiteral("7001"));
            QCOMPARE(window->MaskEditForm->text(), QStringLiteral("T_PAGES"));
            QVERIFY(window->CheckBoxPlain->isChecked());
            QCOMPARE(window->ComboBoxOp[0]->currentIndex(), -1);
            // A filter row lists the fields by their labels and runs on the field's name.
            window->ComboBoxFile[0]->setCurrentIndex(3);
            // findText needs the label exactly as the list holds it and gives -1 for anything
            // else, which would leave the field unselected.
            window->ComboBoxField[0]->setCurrentIndex(
                window->ComboBoxField[0]->findText(QStringLiteral("Diagnosis Indicatior")));
            window->EditData[0]->setText(QStringLiteral(" j06.9 "));
            const TClaimFilterInput filter = window->RunOptions().Filters[0];
            QCOMPARE(filter.File, QStringLiteral("Billing Detail"));
            QCOMPARE(filter.Field, QStringLiteral("DIAG"));
            // No operator was chosen, and the options pass this on as -1 and do not fall back to
            // the first entry, which is 0.
            QCOMPARE(filter.Op, -1);
            // 2024 is a leap year, so one day up from 02/29 is 03/01. The options must then give
            // the same day as a date.
            window->MaskEditDate1->setText(QStringLiteral("02/29/2024"));
            window->findChild<QToolButton *>(QStringLiteral("SpinButtonUpDate1"))->click();
            QCOMPARE(window->MaskEditDate1->text(), QStringLiteral("03/01/2024"));
            QCOMPARE(window->RunOptions().BillDateFrom, QDate(2024, 3, 1));
            window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    void validation()
    {
        AddForm(QStringLiteral("T_PAGES"), PagesTemplate(6, 2, "[PATIENT:FIRSTNAME,0,0,2,,0];\n"));
        AddBill(1001, Merged({Due(1), {{"PATIENT", "P2"}}}));
        AddBill(1002, Due(1));
        // Validates a range of bills with one rule and returns the report's texts. The four rule
        // lists are parallel, and entry 0 of each makes up the rule that PATIENT FIRSTNAME must
        // not be empty.
        const auto validate = [&](qint64 from, qint64 to) {
            TClaimRun run;
            Prepare(run, QStringLiteral("T_PAGES"), false);
            run.Options.Validation = true;
            run.Options.Reprint = 2;
            run.Options.InvoiceFrom = from;
            run.Options.InvoiceTo = to;
            run.Engine.RuleFiles = {QStringLiteral("PATIENT")};
            run.Engine.RuleFields = {QStringLiteral("FIRSTNAME")};
            run.Engine.RuleOperators = {QStringLiteral("<>")};
            run.Engine.RuleValues = {QString()};
            TMessageRecorder messages;
            ShowClaimRun(run);
            // Read before ClosePreview, which deletes the report.
            const QStringList texts = StoredTextList(*run.LastReport);
            ClosePreview(run);
            return texts;
        };
        const QStringList failing = validate(1001, 1001);
        QVERIFY2(failing.contains(QStringLiteral("** INVALID DATA ** - Billing: 1001, Table Name: "
                                                 "PATIENT, Field Name: FIRSTNAME, Field Value:")),
                 qPrintable(failing.join(u'|')));
        QVERIFY(!failing.join(u'|').contains(QStringLiteral("meet validation")));
        QCOMPARE(validate(1002, 1002),
                 QStringList{QStringLiteral("All claims selected meet validation criteria.")});
        // Validating leaves no trace on the bills: no mark on the failing one and no billing
        // status on the passing one.
        QCOMPARE(Bill(1001).value("PRINT_FLAG").toString(), QStringLiteral("N"));
        QVERIFY(Bill(1002).value("INS1_STAT").toString().isEmpty());
    }

    // A fixed-layout claim file: written into the data folder, the levels queued.
    void electronicFile()
    {
        QTemporaryDir root;
        const QString oldRoot = DataRoot;
        // Claim files are written below DataRoot, so it points to a temporary folder for this
        // test. The path is used as a prefix and needs its closing slash.
        DataRoot = root.path() + u'/';
        AddForm(QStringLiteral("T_FILE"),
                QStringLiteral("[FORMOPTIONS]\nFILE=CLAIMS.TXT\n[END\n[PATIENTINFORMATION]\n"
                               "[\"CLAIM \"+BILL:INVOICE,0,0,2,,0];\n[END"));
        AddBill(8001, Due(1));
        AddBill(8002, Due(1));
        // One electronic run whose file dialog gets the given answer; returns the messages shown.
        // 0 means the dialog was dismissed.
        const auto run = [&](int fileAnswer) {
            TClaimRun claims;
            Prepare(claims, QStringLiteral("T_FILE"), false);
            claims.Options.Electronic = true;
            claims.Options.InsFormCode = QStringLiteral("T_EFORM");
            TDialogRecorder dialogs;
            dialogs.Answer(fileAnswer);
            TMessageRecorder messages;
            ShowClaimRun(claims);
            return messages.Messages();
        };
        // Dismissing the dialog ends the run silently: no message, no file, no mark. The same two
        // bills are therefore still there for the next call.
        QVERIFY(run(0).isEmpty());
        QVERIFY(!QFile::exists(root.filePath(QStringLiteral("CLAIMS.TXT"))));
        QCOMPARE(Bill(8001).value("PRINT_FLAG").toString(), QStringLiteral("N"));
        const auto messages = run(TInsuranceFileForm::OkResult);
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().text, QStringLiteral("2 claim(s) processed."));
        QFile file(root.filePath(QStringLiteral("CLAIMS.TXT")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString written = QString::fromLatin1(file.readAll());
        QVERIFY(written.contains(QStringLiteral("CLAIM 8001")));
        QVERIFY(written.contains(QStringLiteral("CLAIM 8002")));
        // A claim written to a file is queued with Q, where a printed one gets S.
        QCOMPARE(Bill(8002).value("INS1_STAT").toString(), QStringLiteral("Q"));
        TTable batches;
        CloneTableSettings(batches, *FileForm->Batch);
        batches.Open();
        batches.First();
        QCOMPARE(batches.FieldByName(QStringLiteral("STATUS")).AsString(), QStringLiteral("Q"));
        // The batch row of an electronic run names InsFormCode; that of a paper run names the
        // template itself.
        QCOMPARE(batches.FieldByName(QStringLiteral("EMC_RECV")).AsString(), QStringLiteral("T_EFORM"));

        // Escape on "Electronic File" over the existing claim file: the file stays as it
        // was, and nothing is marked or counted.
        AddBill(8003, Due(1));
        // The earlier readAll left the position at the end of the file, so it goes back to the
        // start. The file is closed before the run that may want to replace it.
        file.seek(0);
        const QByteArray before = file.readAll();
        file.close();
        {
            TClaimRun claims;
            Prepare(claims, QStringLiteral("T_FILE"), false);
            claims.Options.Electronic = true;
            TDialogRecorder dialogs;
            // The first dialog is accepted. The second, which appears because the file already
            // exists, is dismissed.
            dialogs.Answer(TInsuranceFileForm::OkResult);
            dialogs.Answer(0);
            TMessageRecorder recorded;
            ShowClaimRun(claims);
            QCOMPARE(dialogs.Count(), 2);
            QCOMPARE(recorded.Count(), 0);
        }
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        file.close();
        QCOMPARE(Bill(8003).value("PRINT_FLAG").toString(), QStringLiteral("N"));
        QVERIFY(Bill(8003).value("INS1_STAT").toString().isEmpty());
        DataRoot = oldRoot;
    }

    // A claim continued onto a second form in the claim file is still one claim.
    void claimsCountedOnce()
    {
        QTemporaryDir root;
        const QString oldRoot = DataRoot;
        DataRoot = root.path() + u'/';
        // With one service line to a form, two charges need two forms for each payer.
        AddForm(QStringLiteral("T_FILE2"),
                QStringLiteral("[FORMOPTIONS]\nFILE=CLAIMS2.TXT\nMAXLINES=1\n[END\n"
                               "[PATIENTINFORMATION]\n[\"CLAIM \"+PRIMARY:CODE,0,0,2,,0];\n[END\n"
                               "[SERVICEDETAIL]\n[DETAIL:CODE,0,0,1,,0];\n[END\n"));
        AddBill(8101, Merged({Due(1), Due(2)}), 2);
        TClaimRun run;
        Prepare(run, QStringLiteral("T_FILE2"), false);
        run.Options.Electronic = true;
        TDialogRecorder dialogs;
        dialogs.Answer(TInsuranceFileForm::OkResult);
        TMessageRecorder messages;
        ShowClaimRun(run);
        // Put back before the checks, since a failed check leaves the function at once and the
        // changed folder would then stay for the tests that follow.
        DataRoot = oldRoot;
        QFile file(root.filePath(QStringLiteral("CLAIMS2.TXT")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Two payers with two forms each make four headings in the file, while the message counts
        // two claims.
        QCOMPARE(QString::fromLatin1(file.readAll()).count(QStringLiteral("CLAIM INS")), 4);
        QCOMPARE(messages.Count(), 1);
        QCOMPARE(messages.Messages().first().text, QStringLiteral("2 claim(s) processed."));
    }

    // The shipped 1500 claim form: each text in its numbered box, measured from the form's
    // top left corner in points (a tenth of an inch across, a sixth down).
    void shippedClaimForm()
    {
        TFileForm &f = *FileForm;
        TTable header;
        CloneTableSettings(header, *f.ReportHeader);
        header.Open();
        header.SetIndexName(QStringLiteral("CODE"));
        // The form must come with the practice's data; the test does not add it.
        QVERIFY(header.FindKey({QStringLiteral("HCFA1500")}));
        QCOMPARE(header.FieldByName(QStringLiteral("TYPE")).AsString(), QStringLiteral("S"));
        header.Close();
        // These rows are not cleared by init, so they are added only when DR5 is missing, and they
        // stay for shippedFormContinues.
        if (KeyedRow(*f.Employee, QStringLiteral("EMPLOYEE"), {QStringLiteral("DR5")}).isEmpty()) {
            AddThroughOwnCursor(*f.Employee, {{"EMPLOYEE", "DR5"}, {"FIRSTNAME", "Jane"},
                                              {"LASTNAME", "Park"}, {"NPI", "1234567893"},
                                              {"TAX_ID", "12-3456789"}});
            AddThroughOwnCursor(*f.InsuranceID, {{"FILE_ID", "E"}, {"PROV_CODE", "DR5"},
                                                 {"INS_CODE", "INSP"}, {"PROV_ID", "PRV-77"}});
            AddThroughOwnCursor(*f.Contact, {{"CODE", "INSP"}, {"TYPE", "I"},
                                             {"COMPANY", "Acme Health"}, {"ADDRESS1", "PO Box 9"},
                                             {"CITY", "Albany"}, {"STATE", "NY"}, {"ZIP", "12201"}});
            AddThroughOwnCursor(*f.Code, {{"CODE", "87880"}, {"CODE_TYPE", "CH"}});
            TTable patients;
            CloneTableSettings(patients, *f.Patient);
            patients.Open();
            patients.SetIndexName(QStringLiteral("CODE"));
            QVERIFY(patients.FindKey({QStringLiteral("P1")}));
            patients.Edit();
            patients.FieldByName(QStringLiteral("ADDRESS1")).SetAsString(QStringLiteral("12 Elm St"));
            patients.FieldByName(QStringLiteral("CITY")).SetAsString(QStringLiteral("Troy"));
            patients.FieldByName(QStringLiteral("STATE")).SetAsString(QStringLiteral("NY"));
            patients.FieldByName(QStringLiteral("ZIP")).SetAsString(QStringLiteral("12180"));
            patients.Post();
        }
        // The insured person is the patient herself, so the same name is expected in two boxes.
        // The two diagnoses are referred to by the lines' DIAG values 1 and 2.
        const QVariantMap bill{{"EMPLOYEE", "DR5"}, {"INS1_CODE", "INSP"}, {"INS1_BILL", true},
                               {"INS1_ID", "XQ123"}, {"INS1_GUAR", "P1"}, {"INS1_GTYPE", "P"},
                               {"DIAG1", "J06.9"}, {"DIAG2", "R50.9"}};
        AddBill(1101, bill, 0,
                {{{"CODE", "99213"}, {"EXTENDED", "100.00"}, {"DIAG", "1"}, {"DATE", QDate(2024, 2, 1)}},
                 {{"CODE", "87880"}, {"EXTENDED", "50.00"}, {"DIAG", "2"}, {"DATE", QDate(2024, 2, 1)}},
                 {{"CODE", "INSPMT"}, {"EXTENDED", "-60.00"}, {"DATE", QDate(2024, 2, 20)}}});
        // Runs the claim and returns its stored texts. With a file name given, PrepareReport
        // replaces the one set by Prepare, the report writes a text file, and the list comes back
        // empty.
        const auto claim = [&](bool plain, const QString &textFile = {}) {
            TClaimRun run;
            Prepare(run, QStringLiteral("HCFA1500"), true);
            run.Options.PlainPaper = plain;
            run.Options.ShowInsurancePayments = true;
            if (!textFile.isEmpty())
                run.PrepareReport = [textFile](TInsurance &report) {
                    report.TextFileMode = true;
                    report.ReplaceTextFile = true;
                    report.TextFileName = textFile;
                };
            RunKeepingPreview(run);
            QList<TStoredItem> items;
            if (run.LastReport && textFile.isEmpty())
                items = StoredTexts(*run.LastReport);
            ClosePreview(run);
            return items;
        };
        const QList<TStoredItem> items = claim(false);
        // Returns each place where the text stands. A text may occur several times, so the check
        // below asks whether the expected box is among them.
        const auto at = [&items](const QString &text) {
            QList<QPoint> places;
            for (const TStoredItem &item : items)
                if (item.text.trimmed() == text)
                    places << QPoint(item.col, item.row);
            return places;
        };
        const auto box = [](int column, int line) {
            return QPoint(NearInt((column - 1) * 7.2), (line - 1) * 12);
        };
        // Names and addresses are expected in capitals although they are stored in mixed case. The
        // total of 150 is 100.00 + 50.00, without the payment of 60.00.
        const struct
        {
            const char *text;
            int column, line;
        } boxes[] = {
            {"ACME HEALTH", 50, 2}, {"PO BOX 9", 50, 3}, {"ALBANY, NY 12201", 50, 4}, // payer
            {"XQ123", 50, 8},                                                     // 1a
            {"SMITH, ANN", 2, 10},                                                // 2
            {"1980", 37, 10},                                                     // 3
            {"SMITH, ANN", 50, 10},                                               // 4
            {"12 ELM ST", 2, 12}, {"TROY", 2, 14},                                // 5
            {"J06.9", 4, 38}, {"R50.9", 17, 38},                                  // 21
            {"99213", 25, 45}, {"1", 45, 45}, {"100", 50, 45},                    // 24D to F
            {"87880", 25, 47}, {"2", 45, 47}, {"50", 50, 47},
            {"12-3456789", 2, 57},                                                // 25
            {"150", 52, 57},                                                      // 28
            {"JANE PARK", 2, 62},                                                 // 31
            {"1234567893", 51, 63}, {"PRV-77", 62, 63},                           // 33a, 33b
        };
        for (const auto &expected : boxes)
            QVERIFY2(at(QLatin1String(expected.text)).contains(box(expected.column, expected.line)),
                     expected.text);
        // The payment line takes no service line.
        QVERIFY(at(QStringLiteral("-60")).isEmpty() && at(QStringLiteral("60")).isEmpty());
        QStringList texts;
        for (const TStoredItem &item : items)
            texts << item.text.trimmed();
        // Two service lines with a from and a to date each give the year four times.
        QCOMPARE(texts.count(QStringLiteral("24")), 4);           // 24A, from and to
        // Once for each of the two service lines and once at the foot of the form.
        QCOMPARE(texts.count(QStringLiteral("1234567893")), 3);   // 24J and 33a
        QVERIFY(texts.contains(QStringLiteral("SMITH, ANN")));
        // The captions belong to the preprinted form, so they are left out here and appear only
        // when the claim is printed on plain paper.
        QVERIFY(!texts.join(u'|').contains(QStringLiteral("PATIENT'S NAME")));
        QStringList plain;
        for (const TStoredItem &item : claim(true))
            plain << item.text;
        QVERIFY(plain.join(u'|').contains(QStringLiteral("2. PATIENT'S NAME")));

        // A fixed-column text file holds the texts at their columns and lines.
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("CLAIM.TXT"));
        claim(false, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"));
        QVERIFY(lines.size() > 57);
        QCOMPARE(lines[9].indexOf(QStringLiteral("SMITH, ANN")), 1);
        QCOMPARE(lines[44].indexOf(QStringLiteral("99213")), 24);
        QCOMPARE(lines[56].indexOf(QStringLiteral("150 00")), 54); // right in its box
    }

    // Eight charge lines continue on a second form, which alone shows the total.
    void shippedFormContinues()
    {
        // DR5 and INSP are added by shippedClaimForm. Qt runs the slots in the order they are
        // declared, so this test has to stay after that one.
        AddBill(1102, {{"EMPLOYEE", "DR5"}, {"INS1_CODE", "INSP"}, {"INS1_BILL", true}}, 8);
        TClaimRun run;
        Prepare(run, QStringLiteral("HCFA1500"), true);
        RunKeepingPreview(run);
        const QList<TPage> pages = Pages(*run.LastReport);
        QCOMPARE(pages.size(), 2);
        QCOMPARE(pages[0].texts.count(QStringLiteral("99213")), 6);
        QCOMPARE(pages[1].texts.count(QStringLiteral("99213")), 2);
        // Six lines of 10.00 would make 60 on the first form, which must not appear. The second
        // shows 20 for its own two lines.
        QVERIFY(!pages[0].texts.contains(QStringLiteral("60")));
        QVERIFY(pages[1].texts.contains(QStringLiteral("20")));
        ClosePreview(run);
    }

    // A UB92 layout with "All Insurance" claims each level in a pass of its own.
    void ub92Passes()
    {
        // Each claim prints one text made of bill number and payer, so the stored list shows the
        // order of the passes directly.
        AddForm(QStringLiteral("T_UB"),
                QStringLiteral("[FORMOPTIONS]\nFORMTYPE=UB92\n[END\n[PATIENTINFORMATION]\n"
                               "[BILL:INVOICE+\" \"+PRIMARY:CODE,0,0,2,,0];\n[END"));
        AddBill(9001, Merged({Due(1), Due(2)}));
        AddBill(9002, Merged({Due(1), Due(2)}));
        TClaimRun run;
        Prepare(run, QStringLiteral("T_UB"), true);
        RunKeepingPreview(run);
        // Both bills for INSA come first, then both for INSB. A run that finished one bill before
        // the next would put 9001 INSB second.
        QCOMPARE(StoredTextList(*run.LastReport),
                 (QStringList{"9001 INSA", "9002 INSA", "9001 INSB", "9002 INSB"}));
        ClosePreview(run);
    }

    // The practice keeps one default form for both run types: switching the type at the
    // keyboard offers a form of that type, never the other's (a paper form for an
    // electronic run, or the other way round); a form the window cannot judge stays.
    void formFollowsTheRunType_data()
    {
        QTest::addColumn<QString>("stored"); // the practice's INS_FORM
        QTest::addColumn<QString>("paper");
        QTest::addColumn<QString>("electronic");
        // HCFA1500 and ANSI837P are the shipped forms offered when the stored one does not fit the
        // run type.
        QTest::newRow("shipped paper form") << "HCFA1500" << "HCFA1500" << "ANSI837P";
        QTest::newRow("shipped X12 form, after an electronic run")
            << "ANSI837P" << "HCFA1500" << "ANSI837P";
        // A FILE line in its options makes an own form count as electronic; T_PAPER has none and
        // counts as paper.
        QTest::newRow("own form writing a file") << "T_FILE" << "HCFA1500" << "T_FILE";
        QTest::newRow("own paper form") << "T_PAPER" << "T_PAPER" << "ANSI837P";
        // T_OTHER has no claim section, and T_GONE below has no row at all. Neither can be
        // assigned to a type, so both keep their place in either mode.
        QTest::newRow("no claim form") << "T_OTHER" << "T_OTHER" << "T_OTHER";
        QTest::newRow("not on file") << "T_GONE" << "T_GONE" << "T_GONE";
    }

    void formFollowsTheRunType()
    {
        QFETCH(QString, stored);
        QFETCH(QString, paper);
        QFETCH(QString, electronic);
        AddForm(QStringLiteral("T_FILE"),
                QStringLiteral("[FORMOPTIONS]\r\nFILE=CLAIMS.TXT\r\n[END]\r\n"
                               "[PATIENTINFORMATION]\r\n[PATIENT:CODE,0,0,2,,0];\r\n[END]\r\n"));
        AddForm(QStringLiteral("T_PAPER"), PagesTemplate());
        AddForm(QStringLiteral("T_OTHER"), QStringLiteral("[FORMDETAIL]\r\n[END]\r\n"));
        SetFirstRow(*FileForm->Firm, {{"INS_FORM", stored}});
        TMessageRecorder messages;
        TPrintInsuranceForm *window = OpenPrintInsuranceForm(false);
        QVERIFY(window);
        // The window is closed even when a check fails, so that the next data row gets a fresh
        // one.
        const auto closed = qScopeGuard([window] {
            window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
        auto *type = window->findChild<QComboBox *>(QStringLiteral("ComboBoxType"));
        auto *form = window->findChild<QLineEdit *>(QStringLiteral("MaskEditForm"));
        auto *insForm = window->findChild<QLineEdit *>(QStringLiteral("MaskEditInsForm"));
        // The window opens for paper, so a stored electronic form has been exchanged before
        // anything is pressed.
        QCOMPARE(form->text(), paper);
        type->setFocus();
        // The second round shows that switching back and forth leads to the same two forms again
        // and does not wear down the practice's own choice.
        for (int round = 0; round < 2; ++round) {
            QTest::keyClick(type, Qt::Key_Down);
            QCOMPARE(type->currentIndex(), 1);
            QCOMPARE(form->text(), electronic);
            QCOMPARE(insForm->text(), electronic);
            QTest::keyClick(type, Qt::Key_Up);
            QCOMPARE(type->currentIndex(), 0);
            QCOMPARE(form->text(), paper);
        }
        QCOMPARE(messages.Count(), 0);
    }

    // The main menu's two claim commands open the one window, each in its own mode; a
    // second command while it is open takes that window over (same batch number), reset.
    void menuCommandsOpenTheWindow_data()
    {
        QTest::addColumn<QStringList>("commands");
        QTest::newRow("paper, then electronic") << QStringList{"MenuPrintInsurance", "MenuCreateClaims"};
        QTest::newRow("electronic, then paper") << QStringList{"MenuCreateClaims", "MenuPrintInsurance"};
    }

    void menuCommandsOpenTheWindow()
    {
        QFETCH(QStringList, commands);
        // The template T_PAGES is not added in this test, so the window cannot judge the code and
        // must show it unchanged in both modes.
        SetFirstRow(*FileForm->Firm, {{"INS_FORM", "T_PAGES"}, {"INS_PLAIN", true}});
        CurrentEmployee = QStringLiteral("DR1");
        // The menu commands depend on the employee's rights, so DR1 is signed on with the two
        // needed here. The guard then turns security off and signs the employee out for the tests
        // that follow.
        QVERIFY(SetEmployeeRights(*FileForm->Employee, QStringLiteral("DR1"), {20, 21}));
        const auto restore = qScopeGuard([] {
            SetPracticeSecuritySwitch(false);
            CurrentEmployee.clear();
        });
        TMainForm mainForm;
        mainForm.resize(1000, 800);
        mainForm.show();
        // Closed before the main window goes, so that the next opening makes a fresh one.
        const auto closeWindow = qScopeGuard([] {
            if (QWidget *window = RegisteredForm(90))
                window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
        TMessageRecorder messages;
        QPointer<TPrintInsuranceForm> opened;
        QString batch;
        for (const QString &command : commands) {
            QVERIFY(mainForm.RunCommand(command));
            auto *window = qobject_cast<TPrintInsuranceForm *>(RegisteredForm(90));
            QVERIFY(window && window->isVisible());
            // Skipped on the first pass. On the second the window must be the same object with the
            // same batch number, while the guarantor and reprint choice set at the end of the
            // first pass are gone.
            if (opened) {
                QCOMPARE(window, opened.data());
                QCOMPARE(window->LabelBatch->text(), batch);
                QVERIFY(window->MaskEditGuarantor1->text().isEmpty());
                QCOMPARE(window->ComboBoxReprint->currentIndex(), 0);
            }
            const bool electronic = command == u"MenuCreateClaims";
            const auto child = [window](const char *name) {
                return window->findChild<QWidget *>(QLatin1String(name));
            };
            QCOMPARE(qobject_cast<QComboBox *>(child("ComboBoxType"))->currentIndex(), electronic ? 1 : 0);
            QCOMPARE(child("PanelElectronic")->isVisible(), electronic);
            QCOMPARE(child("BitBtnPreview")->isEnabled(), !electronic);
            QCOMPARE(qobject_cast<QPushButton *>(child("BitBtnPrint"))->text(),
                     electronic ? QStringLiteral("&Process Claims") : QStringLiteral("&Print Claims"));
            // The practice's plain paper setting is on, but it applies to paper claims only, so
            // the box is clear in electronic mode.
            QCOMPARE(qobject_cast<QCheckBox *>(child("CheckBoxPlain"))->isChecked(), !electronic);
            QCOMPARE(qobject_cast<QLineEdit *>(child("MaskEditForm"))->text(), QStringLiteral("T_PAGES"));
            // Leaves traces in two fields, for the next pass to find them reset.
            window->MaskEditGuarantor1->setText(QStringLiteral("P2"));
            window->ComboBoxReprint->setCurrentIndex(2);
            opened = window;
            batch = window->LabelBatch->text();
        }
        QCOMPARE(messages.Count(), 0);
    }

    // Transaction entry's print menu reaches the claim window and the statement window
    // whichever subsystem set its opener last.
    void billPrintMenuReachesBothWindows_data()
    {
        QTest::addColumn<bool>("claimsLast");
        QTest::newRow("statements registered last") << false;
        QTest::newRow("claims registered last") << true;
    }

    void billPrintMenuReachesBothWindows()
    {
        QFETCH(bool, claimsLast);
        // Claims were registered in initTestCase, so at this point statements are the last. The
        // second data row registers claims once more to turn the order round.
        RegisterStatementForms();
        if (claimsLast)
            RegisterClaimForms();
        SetFirstRow(*FileForm->Firm, {{"INS_FORM", "T_PAGES"}});
        TBillingFixture billing;
        TBillingForm *entry = billing.Window();
        // Closes the entry window first and then the two windows opened from it, 58 for statements
        // and 90 for claims, if they are there.
        const auto closeAll = qScopeGuard([&] {
            billing.Close(entry);
            for (int number : {58, 90})
                if (QWidget *window = RegisteredForm(number))
                    window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        });
        // The bill is entered through the transaction window itself, for G9, so its number is not
        // known beforehand and is read from the window.
        QVERIFY(billing.Open(entry, QStringLiteral("G9")));
        QVERIFY(billing.Post(entry, {{"CODE", "99213"}, {"AMOUNT", Money("10")}}));
        const QString bill = QString::number(entry->BillNumber);

        entry->MenuPrintInsurance->trigger();
        auto *claims = qobject_cast<TPrintInsuranceForm *>(RegisteredForm(90));
        QVERIFY(claims && claims->isVisible());
        QVERIFY(!claims->ElectronicMode);
        QCOMPARE(claims->MaskEditInvoice1->text(), bill);
        // The insurance item must not have opened the statement window as well.
        QVERIFY(!RegisteredForm(58));

        const std::pair<QAction *, bool> statementItems[] = {{entry->MenuPrintStatement, false},
                                                             {entry->MenuPrintLedger, true}};
        // Both items lead to the same window 58, in turn as statement and as ledger. Each mode has
        // its own patient and bill fields, so the check reads the pair that belongs to the mode
        // shown.
        for (const auto &[item, ledger] : statementItems) {
            item->trigger();
            auto *statements = qobject_cast<TPrintCustomStatementForm *>(RegisteredForm(58));
            QVERIFY(statements && statements->isVisible());
            QCOMPARE(statements->LedgerShown(), ledger);
            QCOMPARE((ledger ? statements->MaskEditLPatient1 : statements->MaskEditPatient1)->text(),
                     QStringLiteral("G9"));
            QCOMPARE((ledger ? statements->MaskEditLInvoice1 : statements->MaskEditInvoice1)->text(),
                     bill);
        }
    }
};

QTEST_MAIN(TstClaimRun)
#include "tst_claimrun.moc"
